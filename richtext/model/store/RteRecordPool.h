// Storage for the store's paragraph and line records, taken from blocks of many records instead of
// one allocation each: a text of many short paragraphs then costs an allocation per block, and its
// records lie close together for the walks over the whole text.
//
// A freed record goes back to its block and is the next one handed out. A block whose records are
// all free goes back to the system, unless it is the pool's only block with room. Each record knows
// its block, so a record may be freed through another pool than the one that made it (paragraphs
// and lines move between stores), and a block outlives its pool while records of it are still in
// use: it goes when the last of them is freed.
//
// Not thread-safe: a pool and the records it made belong to one thread at a time.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace kx {

class TRteRecordPool {
public:
    TRteRecordPool(std::size_t recordSize, std::size_t recordAlign);
    ~TRteRecordPool();
    TRteRecordPool(const TRteRecordPool&) = delete;
    TRteRecordPool& operator=(const TRteRecordPool&) = delete;

    // Uninitialised room for one record; std::bad_alloc when no block can be had.
    void* Take();
    // Gives a record's room back to the block it came from (through whichever pool made it).
    static void Give(void* record) noexcept;

    // A value-initialised record of type T, and its destruction.
    template <class T, class... Args> T* New(Args&&... args) {
        void* room = Take();
        try {
            return ::new (room) T(std::forward<Args>(args)...);
        } catch (...) {
            Give(room);
            throw;
        }
    }
    template <class T> static void Delete(T* record) noexcept {
        if (!record)
            return;
        record->~T();
        Give(record);
    }

    // Blocks held, and records handed out and not yet given back (for tests).
    int BlockCount() const { return FBlockCount; }
    int LiveRecords() const;

private:
    struct TBlock;
    static constexpr std::size_t CellsOffset() noexcept;
    TBlock* NewBlock();
    void LinkRoom(TBlock* b) noexcept;
    void UnlinkRoom(TBlock* b) noexcept;
    void Release(TBlock* b) noexcept;

    std::size_t FCellSize;
    std::size_t FRecordOffset;
    // Every block of the pool, and those of them with a free record.
    TBlock* FBlocks = nullptr;
    TBlock* FRoom = nullptr;
    int FBlockCount = 0;
    // Records of the next block: small at first, so that a small store stays small.
    int FNextCells = 8;
};

} // namespace kx
