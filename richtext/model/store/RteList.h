// Numbered lists of named entries with a command text and an optional fixed-size data block: the
// document store keeps its table definitions, merge fields and numbering styles in them. Entries
// are numbered from 1; the newest entry comes first in every scan.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

class TStrings;

// While false, GetCom answers an empty text.
extern bool FRteT_UseMergeFields;

struct TRteListEntry {
    std::vector<std::uint8_t> Data; // DataSize bytes, or empty when the list keeps no data
    std::string Name;
    std::string Com;
    std::int32_t Number = 0;
    bool Used = false;
    TRteListEntry* Next = nullptr;
    TRteListEntry* Prev = nullptr;
    bool Suspended = false;
};

class TRteList {
public:
    // Called with an entry's data block before the entry is freed.
    using TRteDestroyData = std::function<void(void* data)>;

    explicit TRteList(int dataSize);
    TRteList(const TRteList&) = delete;
    TRteList& operator=(const TRteList&) = delete;
    virtual ~TRteList();

    // The first entry with the number gets the data copied over its block and, when name is given,
    // the name (empty for none); false when there is no such entry.
    virtual bool ModifyData(const char* name, const void* data, int number);
    virtual void Delete(int number);
    virtual void Clear();
    virtual void AddTag(int number, const std::string& name, const void* data);
    virtual void AddTagCom(int number, const std::string& name, const std::string& com, const void* data);
    // The number of an entry whose data equals data byte for byte, else of a new entry.
    virtual int AddData(const std::string& name, const void* data);
    // Data copied out (when data is not nil) and name of the entry; false when missing.
    virtual bool Get(std::string& name, void* data, int number);
    // Name and command of the entry; false when missing.
    virtual bool Get(int number, std::string& name, std::string& com);
    virtual int AddCom(const std::string& name, const std::string& com, const void* data);
    virtual int Add(const std::string& name, const void* data);
    virtual void ModifyString(int number, const std::string& name);
    virtual void ModifyCom(int number, const std::string& com);
    // The newest entry whose name equals name ignoring case: data, stored name and number.
    virtual bool Find(std::string& name, void* data, int& number);

    // Copies the entries of another list in their order (not the used and suspended marks).
    void Assign(const TRteList& source);
    void DeleteUsedFlags();
    void SetUsedFlag(int number);
    void DeleteUnused();
    void ClearSuspendedFlag();
    void SetSuspended(int number);
    std::string GetString(int number) const;
    std::string GetCom(int number) const;
    bool GetPtr(void*& data, int number);
    TRteListEntry* GetTree(int number) const;
    int FindString(const std::string& name) const;
    // Every entry with a name, newest first, with its number as the object.
    void GetStringList(TStrings& strings) const;

    TRteListEntry* Items() const { return FItems; }
    int DataSize() const { return FDataSize; }
    int LastNumber() const { return FLastNumber; }
    int Count() const;

    bool NoAdd = false; // while set, adding adds nothing and answers LastNumber
    // The table list: open while an editor builds the rows of its newest table (BeginTable to
    // EndTable).
    bool Open = false;
    TRteDestroyData OnDestroyData;

protected:
    TRteListEntry* NewEntry(int number, const std::string& name, const std::string& com, const void* data);
    void FreeEntry(TRteListEntry* e);
    int NextNumber();

    TRteListEntry* FItems = nullptr;
    int FDataSize = 0;
    int FLastNumber = 0;
};

// The numbering styles of a document, one TRteNumberStyleRec per entry.
class TRteNumberStyleList : public TRteList {
public:
    TRteNumberStyleList();

    // The number of the first entry whose style has that numbering type, 0 when none.
    int FindNumberStyle(TRteNumberStyle type) const;
    // The number of an entry holding an equal record, else of a new entry; numbers are bytes.
    std::uint8_t AddStyle(const TRteNumberStyleRec& style);
    // The record of an entry; when missing, a blank scratch record whose type is number mod 10.
    TRteNumberStyleRec* FindStyle(int number);

private:
    TRteNumberStyleRec FScratch;
};

} // namespace kx
