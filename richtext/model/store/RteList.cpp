/*
 * A doubly linked list of numbered entries, each with a name, a command text and a zero-filled
 * data block of the list's fixed size. New entries are always put at the front, so every scan
 * meets the newest entry first, and each lookup by number walks the whole chain. Callers may
 * number entries themselves (AddTag) or leave it to the list: one above the highest number, or,
 * for AddData, an existing entry with equal bytes. Every removal goes through FreeEntry, which
 * unlinks the entry before OnDestroyData sees its block.
 */
#include "richtext/model/store/RteList.h"

#include "platform/core/StringList.h"

#include <cstring>

namespace kx {

bool FRteT_UseMergeFields = false;

TRteList::TRteList(int dataSize) : FDataSize(dataSize) {}

// Clear can throw from OnDestroyData; the destructor swallows that so it never throws.
TRteList::~TRteList() {
    try {
        Clear();
    } catch (...) {
    }
}

int TRteList::Count() const {
    int n = 0;
    for (TRteListEntry* e = FItems; e; e = e->Next)
        ++n;
    return n;
}

TRteListEntry* TRteList::NewEntry(int number, const std::string& name, const std::string& com,
                                  const void* data) {
    auto* e = new TRteListEntry;
    e->Name = name;
    e->Com = com;
    e->Number = number;
    // A missing data pointer still leaves a block of FDataSize zero bytes.
    if (FDataSize > 0) {
        e->Data.assign(std::size_t(FDataSize), 0);
        if (data)
            std::memcpy(e->Data.data(), data, std::size_t(FDataSize));
    }
    // Prepending is what puts the newest entry first in every walk.
    e->Next = FItems;
    if (FItems)
        FItems->Prev = e;
    FItems = e;
    return e;
}

// Unlinks and frees one entry; the data event hears of it first.
void TRteList::FreeEntry(TRteListEntry* e) {
    if (e->Prev)
        e->Prev->Next = e->Next;
    else
        FItems = e->Next;
    if (e->Next)
        e->Next->Prev = e->Prev;
    // The guard deletes the entry even if OnDestroyData throws; the entry is already unlinked by
    // then, so the chain stays whole.
    struct TDeleter {
        TRteListEntry* E;
        ~TDeleter() { delete E; }
    } deleter{e};
    if (OnDestroyData && !e->Data.empty())
        OnDestroyData(e->Data.data());
}

int TRteList::NextNumber() {
    int highest = 0;
    for (TRteListEntry* e = FItems; e; e = e->Next)
        if (e->Number > highest)
            highest = e->Number;
    // Gaps are not reused: numbers 1 and 4 give 5, and an empty list gives 1.
    FLastNumber = highest + 1;
    return FLastNumber;
}

bool TRteList::ModifyData(const char* name, const void* data, int number) {
    TRteListEntry* e = GetTree(number);
    if (!e)
        return false;
    // Copies the entry's full block size, so data must hold DataSize bytes.
    if (!e->Data.empty() && data)
        std::memcpy(e->Data.data(), data, e->Data.size());
    if (name)
        e->Name = name;
    return true;
}

void TRteList::Delete(int number) {
    if (TRteListEntry* e = GetTree(number))
        FreeEntry(e);
}

void TRteList::Clear() {
    // Each FreeEntry call removes the head, so the loop ends when the chain is empty.
    FLastNumber = 0;
    while (FItems)
        FreeEntry(FItems);
}

void TRteList::AddTag(int number, const std::string& name, const void* data) {
    AddTagCom(number, name, std::string(), data);
}

// The number is not checked for duplicates; lookups then find the newest entry with it.
void TRteList::AddTagCom(int number, const std::string& name, const std::string& com, const void* data) {
    NewEntry(number, name, com, data);
}

// Example: entries 1 and 2, with data equal to entry 2's bytes, returns 2; with no match, a new
// entry 3 is made.
int TRteList::AddData(const std::string& name, const void* data) {
    if (NoAdd)
        return FLastNumber;
    int highest = 0;
    for (TRteListEntry* e = FItems; e; e = e->Next) {
        if (e->Number > highest)
            highest = e->Number;
        FLastNumber = highest;
        if (data && !e->Data.empty() && std::memcmp(e->Data.data(), data, e->Data.size()) == 0)
            return e->Number;
    }
    FLastNumber = highest + 1;
    NewEntry(FLastNumber, name, std::string(), data);
    return FLastNumber;
}

bool TRteList::Get(std::string& name, void* data, int number) {
    TRteListEntry* e = GetTree(number);
    if (!e)
        return false;
    if (data && !e->Data.empty())
        std::memcpy(data, e->Data.data(), e->Data.size());
    name = e->Name;
    return true;
}

bool TRteList::Get(int number, std::string& name, std::string& com) {
    TRteListEntry* e = GetTree(number);
    if (!e)
        return false;
    name = e->Name;
    com = e->Com;
    return true;
}

int TRteList::AddCom(const std::string& name, const std::string& com, const void* data) {
    if (NoAdd)
        return FLastNumber;
    int n = NextNumber();
    NewEntry(n, name, com, data);
    return n;
}

int TRteList::Add(const std::string& name, const void* data) {
    return AddCom(name, std::string(), data);
}

void TRteList::ModifyString(int number, const std::string& name) {
    if (TRteListEntry* e = GetTree(number))
        e->Name = name;
}

void TRteList::ModifyCom(int number, const std::string& com) {
    if (TRteListEntry* e = GetTree(number))
        e->Com = com;
}

// On a match, name is overwritten with the stored spelling, which may differ in case.
bool TRteList::Find(std::string& name, void* data, int& number) {
    for (TRteListEntry* e = FItems; e; e = e->Next)
        if (CompareTextIgnoreCase(e->Name, name) == 0) {
            if (data && !e->Data.empty())
                std::memcpy(data, e->Data.data(), e->Data.size());
            name = e->Name;
            number = e->Number;
            return true;
        }
    return false;
}

void TRteList::Assign(const TRteList& source) {
    if (&source == this)
        return;
    Clear();
    // The block size comes from the source, so entries of any size copy whole; the Used and
    // Suspended marks start cleared.
    FDataSize = source.FDataSize;
    // The source is newest first; adding at the front in reverse keeps its order.
    std::vector<const TRteListEntry*> entries;
    for (const TRteListEntry* e = source.FItems; e; e = e->Next)
        entries.push_back(e);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        NewEntry((*it)->Number, (*it)->Name, (*it)->Com, (*it)->Data.empty() ? nullptr : (*it)->Data.data());
}

// The sweep runs in three steps: clear every mark, SetUsedFlag each number still referenced, then
// DeleteUnused.
void TRteList::DeleteUsedFlags() {
    for (TRteListEntry* e = FItems; e; e = e->Next)
        e->Used = false;
}

// Marks every entry carrying the number, while SetSuspended marks only the newest.
void TRteList::SetUsedFlag(int number) {
    for (TRteListEntry* e = FItems; e; e = e->Next)
        if (e->Number == number)
            e->Used = true;
}

void TRteList::DeleteUnused() {
    TRteListEntry* e = FItems;
    while (e) {
        // The next link is read first because FreeEntry deletes e.
        TRteListEntry* next = e->Next;
        if (!e->Used)
            FreeEntry(e);
        e = next;
    }
}

void TRteList::ClearSuspendedFlag() {
    for (TRteListEntry* e = FItems; e; e = e->Next)
        e->Suspended = false;
}

void TRteList::SetSuspended(int number) {
    if (TRteListEntry* e = GetTree(number))
        e->Suspended = true;
}

std::string TRteList::GetString(int number) const {
    TRteListEntry* e = GetTree(number);
    // A suspended entry reads like a missing one: empty text.
    if (!e || e->Suspended)
        return {};
    return e->Name;
}

std::string TRteList::GetCom(int number) const {
    // Command texts stay hidden until merge fields are switched on globally.
    if (!FRteT_UseMergeFields)
        return {};
    TRteListEntry* e = GetTree(number);
    if (!e || e->Suspended)
        return {};
    return e->Com;
}

// The pointer refers to the entry's own block and stays valid only until that entry is freed.
bool TRteList::GetPtr(void*& data, int number) {
    TRteListEntry* e = GetTree(number);
    if (!e)
        return false;
    data = e->Data.empty() ? nullptr : e->Data.data();
    return true;
}

TRteListEntry* TRteList::GetTree(int number) const {
    for (TRteListEntry* e = FItems; e; e = e->Next)
        if (e->Number == number)
            return e;
    return nullptr;
}

int TRteList::FindString(const std::string& name) const {
    for (TRteListEntry* e = FItems; e; e = e->Next)
        if (CompareTextIgnoreCase(e->Name, name) == 0)
            return e->Number;
    // Gives 0 when no name matches.
    return 0;
}

void TRteList::GetStringList(TStrings& strings) const {
    // The guard pairs BeginUpdate with EndUpdate even if an add throws.
    strings.BeginUpdate();
    struct TEnd {
        TStrings& S;
        ~TEnd() { S.EndUpdate(); }
    } end{strings};
    strings.Clear();
    for (TRteListEntry* e = FItems; e; e = e->Next)
        if (!e->Name.empty())
            strings.AddObject(e->Name, reinterpret_cast<void*>(static_cast<std::intptr_t>(e->Number)));
}

// ---- numbering styles --------------------------------------------------------------------------------

TRteNumberStyleList::TRteNumberStyleList() : TRteList(int(sizeof(TRteNumberStyleRec))) {}

int TRteNumberStyleList::FindNumberStyle(TRteNumberStyle type) const {
    for (TRteListEntry* e = FItems; e; e = e->Next)
        if (!e->Data.empty() && e->Data[0] == type)
            return e->Number;
    return 0;
}

std::uint8_t TRteNumberStyleList::AddStyle(const TRteNumberStyleRec& style) {
    // The number is cut to its low byte, so entry 256 would come back as 0.
    return std::uint8_t(AddData(std::string(), &style));
}

TRteNumberStyleRec* TRteNumberStyleList::FindStyle(int number) {
    TRteListEntry* e = GetTree(number);
    // Only a block of exactly the record's size is handed out.
    if (e && e->Data.size() == sizeof(TRteNumberStyleRec))
        return reinterpret_cast<TRteNumberStyleRec*>(e->Data.data());
    // The scratch record is shared, so each miss overwrites what an earlier miss returned.
    FScratch = TRteNumberStyleRec{};
    // The double modulo keeps negatives in range: -3 gives 7.
    FScratch.Style = std::uint8_t(((number % 10) + 10) % 10);
    return &FScratch;
}

} // namespace kx
