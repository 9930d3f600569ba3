/*
 * Keeps a doubly linked list of entries between two sentinel entries, with one cursor for stepping
 * through it, and turns the list into a tagged-record byte stream and back. Serialize writes the
 * start marker, the header records from WriteHeader, the header end marker, then each entry's
 * Write records followed by an entry end marker, and the stream end marker. Deserialize empties
 * the list and lets ReadHeader and ReadEntry read records. After each part, any records the hooks
 * left unread are skipped up to that part's marker. An entry's WriteRecord and ReadRecord go
 * through its owning list, so an entry can stream only while it is linked. All reads are
 * bounds-checked against the read size.
 */
#include "server/LinkList.h"

#include <climits>
#include <cstring>
#include <new>

namespace kx {

// ---- QLinkEntry ----

QLinkEntry::~QLinkEntry() {
    // Detach can throw when the count would go negative; a destructor must not let that escape.
    if (FOwner) {
        try {
            FOwner->Detach(this);
        } catch (...) {
            // a destructor cannot report; the entry is gone from the list either way
        }
        FOwner = nullptr;
    }
}

void QLinkEntry::Write() {
    throw ServerError(ServerError::Malformed);
}

void QLinkEntry::Read() {
    throw ServerError(ServerError::Malformed);
}

QLinkEntry* QLinkEntry::NextEntry() const {
    // An entry that is not linked has no FNext and gets nullptr as well.
    if (!FNext || !FNext->FNext)
        return nullptr; // the following one is the tail sentinel
    return FNext;
}

void QLinkEntry::WriteRecord(uint8_t tag, const void* data, int32_t length) {
    // Records live in the owner's buffer or read data; an entry outside a list has nowhere to
    // write.
    if (!FOwner)
        throw ServerError(ServerError::Malformed);
    FOwner->WriteRecord(tag, data, length);
}

bool QLinkEntry::ReadRecord(uint8_t& tag, const uint8_t*& data, int32_t& length) {
    if (!FOwner)
        throw ServerError(ServerError::Malformed);
    return FOwner->ReadRecord(tag, data, length);
}

// ---- QLinkList: the list ----

QLinkList::QLinkList(bool /*reserved*/, bool destroyEntries) : FDestroyEntries(destroyEntries) {
    // The sentinels are never counted. An empty list is head linked straight to tail, and a cursor
    // on the head makes the first Next() return the first entry.
    FHead.FNext = &FTail;
    FTail.FPrev = &FHead;
    FCursor = &FHead;
}

QLinkList::~QLinkList() {
    DestroyAll();
}

void QLinkList::DestroyAll() noexcept {
    try {
        Clear(FDestroyEntries);
    } catch (...) {
        // destroying an entry failed; the list goes away regardless
    }
}

void QLinkList::Append(QLinkEntry* entry) {
    InsertBetween(entry, FTail.FPrev, &FTail);
}

void QLinkList::InsertBetween(QLinkEntry* entry, QLinkEntry* prev, QLinkEntry* next) {
    // An entry lives in one list at a time; linking it twice would corrupt both lists.
    if (!entry || !prev || !next || entry->FOwner || entry->FPrev || entry->FNext)
        throw ServerError(ServerError::Malformed);
    entry->FPrev = prev;
    entry->FNext = next;
    prev->FNext = entry;
    next->FPrev = entry;
    entry->FOwner = this;
    ++FCount;
}

void QLinkList::Unlink(QLinkEntry* entry) {
    // An entry that is not linked is left alone. FOwner is not cleared here; Release and
    // RemoveFrom do that.
    if (!entry || !entry->FPrev || !entry->FNext)
        return;
    if (FCursor == entry)
        FCursor = entry->FPrev; // the next Next() continues after the removed entry
    entry->FPrev->FNext = entry->FNext;
    entry->FNext->FPrev = entry->FPrev;
    entry->FPrev = nullptr;
    entry->FNext = nullptr;
    --FCount;
}

void QLinkList::Detach(QLinkEntry* entry) {
    Unlink(entry);
    // The count is clamped back to zero before throwing, so the list stays usable.
    if (FCount < 0) {
        FCount = 0;
        throw ServerError(ServerError::Malformed);
    }
}

void QLinkList::CheckMember(QLinkEntry* entry) const {
    // The owner check comes first and is cheap; the walk then confirms the entry is really linked,
    // at a cost that grows with the list's length.
    if (entry && entry->FOwner == this)
        for (const QLinkEntry* e = FHead.FNext; e != &FTail; e = e->FNext)
            if (e == entry)
                return;
    throw ServerError(ServerError::Malformed);
}

void QLinkList::Release(QLinkEntry* entry, bool destroy) {
    if (destroy) {
        delete entry; // its destructor unlinks it
        return;
    }
    // With no owner left, the entry may be inserted into a list again, since InsertBetween refuses
    // any entry that still has an owner.
    Unlink(entry);
    entry->ClearOwner();
}

void QLinkList::Remove(QLinkEntry* entry, bool destroy) {
    CheckMember(entry);
    Release(entry, destroy);
}

void QLinkList::RemoveFrom(QLinkEntry* entry, bool destroy) {
    CheckMember(entry);
    // The chain is cut at once, so the list is whole before any entry is deleted.
    QLinkEntry* before = entry->FPrev;
    before->FNext = &FTail;
    FTail.FPrev = before;
    for (QLinkEntry* e = entry; e && e != &FTail;) {
        QLinkEntry* next = e->FNext;
        if (FCursor == e)
            FCursor = before;
        e->FPrev = nullptr;
        e->FNext = nullptr;
        // With its owner and links cleared, a deleted entry's destructor does not call Detach
        // again.
        e->FOwner = nullptr;
        --FCount;
        if (destroy)
            delete e;
        e = next;
    }
}

void QLinkList::Clear(bool destroy) {
    if (FHead.FNext != &FTail)
        RemoveFrom(FHead.FNext, destroy);
}

QLinkEntry* QLinkList::Next() {
    // Only the tail has no FNext, so at the end the cursor stays on the tail and each further call
    // returns nullptr.
    if (FCursor->FNext)
        FCursor = FCursor->FNext;
    return FCursor == &FTail ? nullptr : FCursor;
}

// ---- QLinkList: writing ----

void QLinkList::Reserve(int n) {
    // The sum is taken in long long, so a large n cannot wrap the int length.
    long long needed = static_cast<long long>(FWriteLength) + n;
    if (n < 0 || needed > INT_MAX)
        throw ServerError(ServerError::Malformed);
    if (needed <= FCapacity)
        return;
    // The buffer grows by a quarter. For example, with capacity 8, length 8 and n 5, needed is 13;
    // 8 * 125 / 100 gives 10, which is too small, so n is added to give 15.
    long long capacity = static_cast<long long>(FCapacity) * 125 / 100;
    if (capacity < needed)
        capacity += n;
    if (capacity < needed) // only when the estimate left nothing to grow from
        capacity = needed;
    if (capacity > INT_MAX)
        capacity = INT_MAX;
    // With nothrow, a failed allocation becomes NoMemory and the old buffer stays intact until the
    // copy is made.
    auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
    if (!p)
        throw ServerError(ServerError::NoMemory);
    if (FWriteLength > 0)
        std::memcpy(p, FBuffer.get(), static_cast<size_t>(FWriteLength));
    FBuffer.reset(p);
    FCapacity = static_cast<int>(capacity);
}

void QLinkList::WriteRecord(uint8_t tag, const void* data, int32_t length) {
    // The bound keeps length plus the header size within int. A tag of 0xF0 or above would be read
    // back as a marker.
    if (length < 0 || length > INT_MAX - RecordHeaderSize || tag >= StreamStart)
        throw ServerError(ServerError::Malformed);
    Reserve(length + RecordHeaderSize);
    uint8_t* p = FBuffer.get() + FWriteLength;
    // The length is written low byte first. For example, 300 (0x012C) is stored as 2C 01 00 00.
    auto len = static_cast<uint32_t>(length);
    p[0] = tag;
    p[1] = static_cast<uint8_t>(len);
    p[2] = static_cast<uint8_t>(len >> 8);
    p[3] = static_cast<uint8_t>(len >> 16);
    p[4] = static_cast<uint8_t>(len >> 24);
    if (length > 0)
        std::memcpy(p + RecordHeaderSize, data, static_cast<size_t>(length));
    FWriteLength += length + RecordHeaderSize;
}

void QLinkList::WriteByte(uint8_t marker) {
    Reserve(1);
    FBuffer[FWriteLength++] = marker;
}

int QLinkList::Serialize(const uint8_t*& buffer) {
    FMode = Mode::Writing;
    try {
        // The estimate only sizes the first buffer; Reserve grows it whenever the writes go past
        // it.
        long long estimate =
            HeaderBytes() + static_cast<long long>(HeaderRecords()) * RecordHeaderSize +
            (static_cast<long long>(EntryBytes()) + EntryRecords() * RecordHeaderSize) * FCount + 3;
        if (estimate <= 0)
            estimate = 256;
        if (estimate > INT_MAX)
            throw ServerError(ServerError::NoMemory);
        if (FCapacity < estimate) {
            FBuffer.reset(); // nothing written yet needs keeping
            FCapacity = 0;
            auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(estimate)];
            if (!p)
                throw ServerError(ServerError::NoMemory);
            FBuffer.reset(p);
            FCapacity = static_cast<int>(estimate);
        }
        FWriteLength = 0;
        WriteByte(StreamStart);
        WriteHeader();
        WriteByte(HeaderEnd);
        for (QLinkEntry* e = FHead.FNext; e != &FTail; e = e->FNext) {
            e->Write();
            WriteByte(EntryEnd);
        }
        WriteByte(StreamEnd);
    } catch (...) {
        FMode = Mode::Idle;
        throw ServerError(ServerError::StreamFailed);
    }
    FMode = Mode::Idle;
    buffer = FBuffer.get();
    return FWriteLength;
}

void QLinkList::FreeBuffer() {
    FBuffer.reset();
    FCapacity = 0;
    FWriteLength = 0;
}

// ---- QLinkList: reading ----

uint8_t QLinkList::ByteAt(long long pos) const {
    // A null read buffer or any position outside the read size throws, so no read goes beyond the
    // data.
    if (!FReadData || pos < 0 || pos >= FReadSize)
        throw ServerError(ServerError::Malformed);
    return FReadData[pos];
}

bool QLinkList::AtMarker() const {
    return ByteAt(FReadPos) >= StreamStart;
}

bool QLinkList::IsAt(uint8_t marker) const {
    return ByteAt(FReadPos) == marker;
}

bool QLinkList::ReadRecord(uint8_t& tag, const uint8_t*& data, int32_t& length) {
    if (AtMarker())
        return false;
    // The whole record and the marker that must follow it lie inside the data.
    if (static_cast<long long>(FReadPos) + RecordHeaderSize > FReadSize)
        throw ServerError(ServerError::Malformed);
    const uint8_t* p = FReadData + FReadPos;
    auto len = static_cast<int32_t>(static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 |
                                    static_cast<uint32_t>(p[3]) << 16 | static_cast<uint32_t>(p[4]) << 24);
    // The record must leave at least one byte after it for a marker. For example, with a read size
    // of 10, a position of 1 and a length of 4, next is 10 and the stream is rejected.
    long long next = static_cast<long long>(FReadPos) + RecordHeaderSize + len;
    // A length with its top bit set becomes negative and is rejected.
    if (len < 0 || next >= FReadSize)
        throw ServerError(ServerError::Malformed);
    tag = p[0];
    data = p + RecordHeaderSize;
    length = len;
    FReadPos = static_cast<int>(next);
    return true;
}

void QLinkList::Skip() {
    uint8_t b = ByteAt(FReadPos);
    // Skip steps over one marker byte, but it stays on the stream end marker so that callers stop
    // there.
    if (b >= StreamStart) {
        if (b != StreamEnd)
            ++FReadPos;
        return;
    }
    uint8_t tag;
    const uint8_t* data;
    int32_t length;
    ReadRecord(tag, data, length);
}

void QLinkList::SkipTo(uint8_t marker) {
    for (;;) {
        uint8_t b = ByteAt(FReadPos);
        // SkipTo passes over records and other markers until it reaches the wanted marker, then
        // steps past it.
        if (b == marker) {
            ++FReadPos;
            return;
        }
        if (b == StreamEnd)
            throw ServerError(ServerError::Malformed);
        Skip(); // always moves on: the only byte it stays on is 0xF1
    }
}

void QLinkList::ReadEntry() {
    throw ServerError(ServerError::Malformed);
}

void QLinkList::Deserialize(const uint8_t* data, int size, bool destroy) {
    FMode = Mode::Reading;
    try {
        // The destroy flag decides whether the old entries are deleted or only unlinked.
        Clear(destroy);
        FReadData = data;
        // Null data gives a read size of zero, so ByteAt(0) throws and the call fails with
        // StreamFailed.
        FReadSize = data ? size : 0;
        FReadPos = 0;
        if (ByteAt(0) != StreamStart)
            throw ServerError(ServerError::Malformed);
        ++FReadPos;
        ReadHeader();
        SkipTo(HeaderEnd);
        // After each ReadEntry, any records that entry did not read are skipped up to its entry
        // end marker.
        while (ByteAt(FReadPos) != StreamEnd) {
            ReadEntry();
            SkipTo(EntryEnd);
        }
        // The cursor is rewound, so Next() starts from the first entry that was read.
        FCursor = &FHead;
    } catch (...) {
        FReadData = nullptr;
        FReadSize = 0;
        FReadPos = 0;
        FMode = Mode::Idle;
        throw ServerError(ServerError::StreamFailed);
    }
    // The data stays the caller's: forget it.
    FReadData = nullptr;
    FReadSize = 0;
    FReadPos = 0;
    FMode = Mode::Idle;
}

} // namespace kx
