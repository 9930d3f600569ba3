// QLinkList: the server's intrusive doubly linked list with sentinel head and tail entries and one
// iteration cursor, and the tagged-record byte stream that it writes itself into and reads itself
// back from. The profile list, field streams and the language file's sections are built on it.
//
// Stream format (integers little-endian):
//   0xF0, the list header's records, 0xF2, per entry its records and 0xF3, then 0xF1.
//   A record is a tag byte (0x00-0xEF), a signed 32-bit length L and L data bytes.
// Whatever follows the closing 0xF1 is never looked at.
#pragma once

#include "server/ServerError.h"

#include <cstdint>
#include <memory>

namespace kx {

class QLinkList;

class QLinkEntry {
public:
    QLinkEntry() = default;
    // An entry still in a list unlinks itself first.
    virtual ~QLinkEntry();
    QLinkEntry(const QLinkEntry&) = delete;
    QLinkEntry& operator=(const QLinkEntry&) = delete;

    // Appends this entry's records to the owner's stream; the base throws 99.
    virtual void Write();
    // Reads this entry's records from the owner's stream; the base throws 99.
    virtual void Read();

    // The following entry, or nullptr at the end of the list.
    QLinkEntry* NextEntry() const;
    QLinkList* Owner() const { return FOwner; }
    void WriteRecord(uint8_t tag, const void* data, int32_t length);
    bool ReadRecord(uint8_t& tag, const uint8_t*& data, int32_t& length);
    void SetOwner(QLinkList* owner) { FOwner = owner; }
    void ClearOwner() { FOwner = nullptr; }

private:
    friend class QLinkList;
    QLinkList* FOwner = nullptr;
    QLinkEntry* FPrev = nullptr;
    QLinkEntry* FNext = nullptr;
};

class QLinkList {
public:
    // Stream markers; every byte from 0xF0 up met where a record could start is a marker.
    enum : uint8_t { StreamStart = 0xF0, StreamEnd = 0xF1, HeaderEnd = 0xF2, EntryEnd = 0xF3 };
    static constexpr int RecordHeaderSize = 5;

    // The first flag is kept for compatibility and not consulted; with destroyEntries the list
    // destroys its entries when it is destroyed.
    explicit QLinkList(bool reserved = false, bool destroyEntries = false);
    virtual ~QLinkList();
    QLinkList(const QLinkList&) = delete;
    QLinkList& operator=(const QLinkList&) = delete;

    // List operations. The list never copies entries; it owns them only as destroyEntries says.
    void Append(QLinkEntry* entry);
    void InsertBetween(QLinkEntry* entry, QLinkEntry* prev, QLinkEntry* next);
    // Joins the entry's neighbours; the cursor on it moves back to the entry before it.
    void Unlink(QLinkEntry* entry);
    // Unlink that throws 99 when the count would go negative.
    void Detach(QLinkEntry* entry);
    // Throws 99 unless the entry is in this list.
    void CheckMember(QLinkEntry* entry) const;
    void Release(QLinkEntry* entry, bool destroy);
    void Remove(QLinkEntry* entry, bool destroy);
    // Takes out the entry and every entry after it.
    void RemoveFrom(QLinkEntry* entry, bool destroy);
    void Clear(bool destroy);
    void Rewind() { FCursor = &FHead; }
    // Moves the cursor on and returns its entry; nullptr at the end (the cursor stays there).
    QLinkEntry* Next();
    int Count() const { return FCount; }
    QLinkEntry* First() const { return FHead.FNext == &FTail ? nullptr : FHead.FNext; }
    bool DestroysEntries() const { return FDestroyEntries; }

    // Writing a record stream.
    void Reserve(int n);
    void WriteRecord(uint8_t tag, const void* data, int32_t length);
    void WriteByte(uint8_t marker);
    // Writes the whole list and hands out the buffer, which stays owned by the list (valid until
    // the next Serialize or FreeBuffer). Any failure throws 1.
    int Serialize(const uint8_t*& buffer);
    void FreeBuffer();
    int Capacity() const { return FCapacity; }

    // Reading a record stream. Every byte is read only below the read size; a malformed stream
    // throws 99 here.
    bool AtMarker() const;
    bool IsAt(uint8_t marker) const;
    // False at a marker; otherwise hands out the record (data inside the read data) and steps over it.
    bool ReadRecord(uint8_t& tag, const uint8_t*& data, int32_t& length);
    void Skip();
    void SkipTo(uint8_t marker);
    // Empties the list and reads it back from the data, which stays the caller's. Any failure
    // throws 1; the entries read before it stay in the list.
    void Deserialize(const uint8_t* data, int size, bool destroy);

protected:
    // Terms of the write-buffer estimate: data bytes and records of the list's own header and of
    // each entry.
    virtual int HeaderBytes() { return 0; }
    virtual int HeaderRecords() { return 0; }
    virtual int EntryBytes() { return 0; }
    virtual int EntryRecords() { return 0; }
    // The list's own header records.
    virtual void WriteHeader() {}
    virtual void ReadHeader() {}
    // Creates one entry, appends it and lets it read its records; the base throws 99.
    virtual void ReadEntry();

private:
    enum class Mode : uint8_t { Idle, Writing, Reading };
    uint8_t ByteAt(long long pos) const;
    void DestroyAll() noexcept;

    std::unique_ptr<uint8_t[]> FBuffer;
    int FCapacity = 0;
    int FWriteLength = 0;
    const uint8_t* FReadData = nullptr;
    int FReadSize = 0;
    int FReadPos = 0;
    Mode FMode = Mode::Idle;
    QLinkEntry FHead;
    QLinkEntry FTail;
    bool FDestroyEntries;
    int FCount = 0;
    QLinkEntry* FCursor;
};

} // namespace kx
