// The view of one address field of a message ("To", "Cc" or "Bcc") as two parallel lists of
// display names and addresses. The lists are read again from the header whenever the message's
// header changed since they were last read or written.
#pragma once

#include "platform/core/StringList.h"

#include <cstdint>
#include <string>

namespace kx {

class TMailMessage;

class TMailRecipients {
public:
    TMailRecipients(TMailMessage* message, std::string label);
    TMailRecipients(const TMailRecipients&) = delete;
    TMailRecipients& operator=(const TMailRecipients&) = delete;

    const std::string& Label() const { return FLabel; }

    int GetCount();
    // Raise EStringListError for an index outside the list.
    std::string GetName(int index);
    std::string GetAddress(int index);
    void SetName(int index, const std::string& name);
    void SetAddress(int index, const std::string& address);
    // First entry that begins with the text, ignoring case; -1 when none.
    int FindName(const std::string& text);
    int FindAddress(const std::string& text);
    // The lists as comma text.
    std::string AllNames();
    std::string AllAddresses();
    void SetAll(const std::string& names, const std::string& addresses);
    void AddNamesTo(TStrings& list);
    void AddAddressesTo(TStrings& list);
    void Add(const std::string& name, const std::string& address);
    void Replace(int index, const std::string& name, const std::string& address);
    void Delete(int index);
    void Clear();

private:
    void Refresh();
    void Write();

    TMailMessage* FMessage;
    std::string FLabel;
    TStringList FNames;
    TStringList FAddresses;
    bool FRead = false;
    uint64_t FHeaderVersion = 0;
};

} // namespace kx
