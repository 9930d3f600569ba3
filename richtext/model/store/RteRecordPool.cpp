#include "richtext/model/store/RteRecordPool.h"

#include <algorithm>
#include <cassert>

namespace kx {

namespace {

constexpr std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

// The largest block asked for, in bytes: well under the size at which the system allocator maps
// memory of its own for a request.
constexpr std::size_t MaxBlockBytes = 16 * 1024;

} // namespace

// A block: this header, then its cells. A cell is the address of its block, then the record; a
// free record holds the next free record of its block.
struct TRteRecordPool::TBlock {
    struct TLinks {
        TBlock* Prev = nullptr;
        TBlock* Next = nullptr;
    };
    TRteRecordPool* Owner = nullptr; // nil once the pool is gone while records of the block live on
    TLinks All;                      // every block of the pool
    TLinks Room;                     // the blocks with a free record
    void* Free = nullptr;
    int Live = 0;  // records handed out
    int Used = 0;  // cells handed out at least once
    int Cells = 0; // cells of the block
    bool InRoom = false;
};

namespace {

template <class Block, class Links> void PushFront(Block*& head, Block* b, Links Block::*links) {
    (b->*links).Prev = nullptr;
    (b->*links).Next = head;
    if (head)
        (head->*links).Prev = b;
    head = b;
}

template <class Block, class Links> void Unlink(Block*& head, Block* b, Links Block::*links) {
    Links& l = b->*links;
    if (l.Prev)
        (l.Prev->*links).Next = l.Next;
    else
        head = l.Next;
    if (l.Next)
        (l.Next->*links).Prev = l.Prev;
    l = Links{};
}

} // namespace

// Where a block's cells begin.
constexpr std::size_t TRteRecordPool::CellsOffset() noexcept {
    return RoundUp(sizeof(TBlock), alignof(std::max_align_t));
}

TRteRecordPool::TRteRecordPool(std::size_t recordSize, std::size_t recordAlign) {
    assert(recordAlign <= alignof(std::max_align_t) && recordSize >= sizeof(void*));
    const std::size_t align = std::max(recordAlign, alignof(void*));
    FRecordOffset = RoundUp(sizeof(TBlock*), align);
    FCellSize = RoundUp(FRecordOffset + recordSize, align);
}

TRteRecordPool::~TRteRecordPool() {
    for (TBlock* b = FBlocks; b;) {
        TBlock* next = b->All.Next;
        if (b->Live == 0) {
            b->~TBlock();
            ::operator delete(b);
        } else {
            // Records of it still live in another store: the block goes with the last of them.
            b->Owner = nullptr;
        }
        b = next;
    }
}

TRteRecordPool::TBlock* TRteRecordPool::NewBlock() {
    const int cells = FNextCells;
    void* memory = ::operator new(CellsOffset() + std::size_t(cells) * FCellSize);
    TBlock* b = ::new (memory) TBlock;
    b->Owner = this;
    b->Cells = cells;
    PushFront(FBlocks, b, &TBlock::All);
    ++FBlockCount;
    const int most = int(std::max<std::size_t>(8, (MaxBlockBytes - CellsOffset()) / FCellSize));
    FNextCells = std::min(FNextCells * 2, most);
    return b;
}

void TRteRecordPool::LinkRoom(TBlock* b) noexcept {
    PushFront(FRoom, b, &TBlock::Room);
    b->InRoom = true;
}

void TRteRecordPool::UnlinkRoom(TBlock* b) noexcept {
    Unlink(FRoom, b, &TBlock::Room);
    b->InRoom = false;
}

void TRteRecordPool::Release(TBlock* b) noexcept {
    if (b->InRoom)
        UnlinkRoom(b);
    Unlink(FBlocks, b, &TBlock::All);
    --FBlockCount;
    b->~TBlock();
    ::operator delete(b);
}

void* TRteRecordPool::Take() {
    if (!FRoom)
        LinkRoom(NewBlock());
    TBlock* b = FRoom;
    void* record;
    if (b->Free) {
        record = b->Free;
        b->Free = *static_cast<void**>(record);
    } else {
        char* cell = reinterpret_cast<char*>(b) + CellsOffset() + std::size_t(b->Used) * FCellSize;
        ++b->Used;
        record = cell + FRecordOffset;
        *reinterpret_cast<TBlock**>(static_cast<char*>(record) - sizeof(TBlock*)) = b;
    }
    ++b->Live;
    if (!b->Free && b->Used == b->Cells)
        UnlinkRoom(b);
    return record;
}

void TRteRecordPool::Give(void* record) noexcept {
    if (!record)
        return;
    TBlock* b = *reinterpret_cast<TBlock**>(static_cast<char*>(record) - sizeof(TBlock*));
    *static_cast<void**>(record) = b->Free;
    b->Free = record;
    --b->Live;
    TRteRecordPool* pool = b->Owner;
    if (!pool) {
        if (b->Live == 0) {
            b->~TBlock();
            ::operator delete(b);
        }
        return;
    }
    if (!b->InRoom)
        pool->LinkRoom(b);
    // An empty block goes back unless the pool would be left without room.
    if (b->Live == 0 && (pool->FRoom != b || b->Room.Next))
        pool->Release(b);
}

int TRteRecordPool::LiveRecords() const {
    int n = 0;
    for (const TBlock* b = FBlocks; b; b = b->All.Next)
        n += b->Live;
    return n;
}

} // namespace kx
