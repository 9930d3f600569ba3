/*
 * Keeps one address field of a message as two parallel lists of display names and addresses,
 * always of equal length. Each reading method first calls Refresh, which parses the field again
 * only when the message's HeaderVersion has moved since the lists were last read or written. Each
 * changing method refreshes, edits the lists and calls Write, which rebuilds the whole field and
 * records the version it produced, so that its own write causes no re-read. SetAll and Clear
 * replace the lists without reading the field first.
 */
#include "mail/MailRecipients.h"

#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"

#include <utility>

namespace kx {

namespace {

// Only ASCII letters are folded to lower case; an empty prefix matches any string, so FindName("")
// gives 0 when the list has entries.
bool BeginsWithIgnoringCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

int FindPrefix(const TStringList& list, const std::string& text) {
    for (int i = 0; i < list.Count(); ++i)
        if (BeginsWithIgnoringCase(list[i], text))
            return i;
    return -1;
}

} // namespace

TMailRecipients::TMailRecipients(TMailMessage* message, std::string label)
    : FMessage(message), FLabel(std::move(label)) {}

void TMailRecipients::Refresh() {
    if (FRead && FHeaderVersion == FMessage->HeaderVersion())
        return;
    FNames.Clear();
    FAddresses.Clear();
    std::string value = TrimSpace(FMessage->GetLabelValue(FLabel));
    bool quoted = false, addressMode = false;
    std::string name, address;
    auto endEntry = [&] {
        if (addressMode) {
            FNames.Add(DecodeLine7Bit(TrimSpace(name)));
            FAddresses.Add(TrimSpace(address));
        } else {
            FNames.Add("");
            FAddresses.Add(TrimSpace(name));
        }
        name.clear();
        address.clear();
        addressMode = false;
    };
    for (char c : value) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ',' || c == ';')) {
            endEntry();
            continue;
        }
        if (!addressMode) {
            if (quoted)
                name += c;
            else if (c == '<')
                addressMode = true;
            else if (c != '>')
                name += c;
        } else if (!quoted && c != ' ' && c != '<' && c != '>') {
            address += c;
        }
    }
    // An empty field gives no entries; otherwise the text after the last separator is closed as an
    // entry.
    if (!value.empty())
        endEntry();
    FRead = true;
    FHeaderVersion = FMessage->HeaderVersion();
}

void TMailRecipients::Write() {
    std::string value;
    for (int i = 0; i < FAddresses.Count(); ++i) {
        if (i > 0)
            value += ", ";
        std::string name = TrimSpace(i < FNames.Count() ? FNames[i] : std::string());
        std::string address = TrimSpace(FAddresses[i]);
        // A named entry becomes "name" <address>, with the name encoded in the message's charset
        // by EncodeLine7Bit, which Refresh undoes with DecodeLine7Bit; an unnamed one becomes
        // <address>. With no entries the value is empty and SetLabelValue deletes the field.
        if (!name.empty())
            value += "\"" + EncodeLine7Bit(name, FMessage->Charset()) + "\" <" + address + ">";
        else
            value += "<" + address + ">";
    }
    FMessage->SetLabelValue(FLabel, value);
    FRead = true;
    FHeaderVersion = FMessage->HeaderVersion();
}

int TMailRecipients::GetCount() {
    Refresh();
    return FAddresses.Count();
}

std::string TMailRecipients::GetName(int index) {
    Refresh();
    return FNames[index];
}

std::string TMailRecipients::GetAddress(int index) {
    Refresh();
    return FAddresses[index];
}

void TMailRecipients::SetName(int index, const std::string& name) {
    Refresh();
    FNames.Put(index, name);
    Write();
}

void TMailRecipients::SetAddress(int index, const std::string& address) {
    Refresh();
    FAddresses.Put(index, address);
    Write();
}

int TMailRecipients::FindName(const std::string& text) {
    Refresh();
    return FindPrefix(FNames, text);
}

int TMailRecipients::FindAddress(const std::string& text) {
    Refresh();
    return FindPrefix(FAddresses, text);
}

std::string TMailRecipients::AllNames() {
    Refresh();
    return FNames.CommaText();
}

std::string TMailRecipients::AllAddresses() {
    Refresh();
    return FAddresses.CommaText();
}

void TMailRecipients::SetAll(const std::string& names, const std::string& addresses) {
    // Whatever the header held is discarded, not read. Names are padded with empty ones or cut to
    // the number of addresses, so the lists stay parallel.
    FNames.SetCommaText(names + ",");
    FAddresses.SetCommaText(addresses + ",");
    while (FNames.Count() < FAddresses.Count())
        FNames.Add("");
    while (FNames.Count() > FAddresses.Count())
        FNames.Delete(FNames.Count() - 1);
    Write();
}

void TMailRecipients::AddNamesTo(TStrings& list) {
    Refresh();
    list.AddStrings(FNames);
}

void TMailRecipients::AddAddressesTo(TStrings& list) {
    Refresh();
    list.AddStrings(FAddresses);
}

void TMailRecipients::Add(const std::string& name, const std::string& address) {
    Refresh();
    FNames.Add(name);
    FAddresses.Add(address);
    Write();
}

void TMailRecipients::Replace(int index, const std::string& name, const std::string& address) {
    Refresh();
    FNames.Put(index, name);
    FAddresses.Put(index, address);
    Write();
}

void TMailRecipients::Delete(int index) {
    Refresh();
    (void)FAddresses[index]; // an index outside the list raises before anything changes
    FNames.Delete(index);
    FAddresses.Delete(index);
    Write();
}

void TMailRecipients::Clear() {
    FNames.Clear();
    FAddresses.Clear();
    Write();
}

} // namespace kx
