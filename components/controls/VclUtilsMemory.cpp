// The utility library's resource pictures, memory blocks and variant helpers.
#include "components/controls/VclUtils.h"

#include "platform/core/AllocationBudget.h"

#include <QImage>
#include <QPartialOrdering>

#include <cstdlib>
#include <cstring>
#include <new>

namespace kx {

// ---- pictures of a module ----

namespace {

// The file of a module's resource; the empty module (the system's own pictures) has none.
std::string ResourcePath(const std::string& module, const std::string& name) {
    // An empty module or name goes to ResourceNotFound; otherwise one slash joins them, so "icons"
    // and "icons/" with "ok" both give "icons/ok".
    if (module.empty() || name.empty())
        ResourceNotFound(name);
    return module.back() == '/' ? module + name : module + "/" + name;
}

QImage LoadResourceImage(const std::string& module, const std::string& name) {
    QImage image(QString::fromStdString(ResourcePath(module, name)));
    if (image.isNull())
        ResourceNotFound(name);
    return image;
}

} // namespace

std::unique_ptr<TBitmap> MakeModuleBitmap(const std::string& module, const std::string& name) {
    // Any std::exception thrown while loading or assigning the picture ends as a null pointer
    // instead of leaving this function.
    try {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->AssignImage(LoadResourceImage(module, name));
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TBitmap> MakeModuleBitmap(const std::string& module, int id) {
    return MakeModuleBitmap(module, std::to_string(id));
}

QIcon MakeModuleIcon(const std::string& module, const std::string& name) {
    try {
        // Read once to know that it is a picture; the icon keeps every size the file holds.
        (void)LoadResourceImage(module, name);
        return QIcon(QString::fromStdString(ResourcePath(module, name)));
    } catch (const std::exception&) {
        return {};
    }
}

QIcon MakeModuleIcon(const std::string& module, int id) {
    return MakeModuleIcon(module, std::to_string(id));
}

std::unique_ptr<char[]> StrPAlloc(const std::string& s) {
    // One extra byte holds the terminator; copying size()+1 bytes from c_str() brings it along,
    // embedded zero bytes included.
    auto copy = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(copy.get(), s.c_str(), s.size() + 1);
    return copy;
}

// ---- memory blocks ----

namespace {

// Each block starts with its size; the caller's bytes follow, aligned as malloc aligns.
constexpr std::size_t BlockHeader = alignof(std::max_align_t);

// A size must be positive, the header plus the size must not overflow size_t, and the size must
// pass FitsAllocationLimit.
bool Affordable(std::int64_t size) {
    return size > 0 && std::uint64_t(size) <= SIZE_MAX - BlockHeader &&
           FitsAllocationLimit(std::uint64_t(size));
}

char* Start(void* block) {
    return static_cast<char*>(block) - BlockHeader;
}

// Stores the size in the header and returns the address just past it, the one that Start and
// GetMemoSize step back from.
void* Body(void* start, std::int64_t size) {
    std::memcpy(start, &size, sizeof size);
    return static_cast<char*>(start) + BlockHeader;
}

} // namespace

void* AllocMemo(std::int64_t size) {
    if (!Affordable(size))
        return nullptr;
    // calloc zeroes the whole block; where alignof(max_align_t) is 16, AllocMemo(10) asks for 26
    // bytes and returns start + 16.
    void* start = std::calloc(1, BlockHeader + std::size_t(size));
    return start ? Body(start, size) : nullptr;
}

void* ReallocMemo(void* block, std::int64_t size) {
    // A null block acts as a new allocation and a size of zero or less as a free, so one call
    // covers create, grow, shrink and release.
    if (block == nullptr)
        return AllocMemo(size);
    if (size <= 0) {
        FreeMemo(block);
        return nullptr;
    }
    if (!Affordable(size))
        return nullptr;
    // Read before realloc, since the header may move along with the block.
    const std::int64_t old = GetMemoSize(block);
    void* start = std::realloc(Start(block), BlockHeader + std::size_t(size));
    // When realloc fails, the old block is left as it was and the caller still holds it.
    if (start == nullptr)
        return nullptr;
    // Only the grown bytes are cleared, keeping calloc's all-zero rule: going from 4 to 10 bytes,
    // body bytes 4..9 become zero.
    if (size > old)
        std::memset(static_cast<char*>(start) + BlockHeader + old, 0, std::size_t(size - old));
    return Body(start, size);
}

// The pointer is set to null through the reference, so freeing the same variable again does
// nothing.
void FreeMemo(void*& block) {
    if (block != nullptr)
        std::free(Start(block));
    block = nullptr;
}

// The block must come from AllocMemo or ReallocMemo; null counts as size 0.
std::int64_t GetMemoSize(const void* block) {
    if (block == nullptr)
        return 0;
    std::int64_t size = 0;
    std::memcpy(&size, static_cast<const char*>(block) - BlockHeader, sizeof size);
    return size;
}

void HMemCpy(void* dest, const void* source, std::int64_t count) {
    // memmove allows overlapping ranges; a zero or negative count copies nothing.
    if (count > 0)
        std::memmove(dest, source, std::size_t(count));
}

// ---- variants ----

QVariant MakeVariant(std::span<const QVariant> values) {
    // Several values become a list, one is returned as it is, and none gives an invalid QVariant.
    if (values.size() > 1)
        return QVariantList(values.begin(), values.end());
    if (values.size() == 1)
        return values.front();
    return {};
}

namespace {

// The value that wins: the first of equal ones, the later one only when it compares as wanted.
QVariant Extreme(std::span<const QVariant> values, QPartialOrdering wanted) {
    if (values.empty())
        return {};
    // compare(v, result) is Greater when v is larger, so MaxOf replaces on larger and MinOf on
    // smaller; for 3, 5, 5 MaxOf keeps the first 5.
    QVariant result = values.front();
    for (const QVariant& v : values.subspan(1)) {
        const QPartialOrdering order = QVariant::compare(v, result);
        if (order == QPartialOrdering::Unordered)
            throw EVariantError("Invalid variant operation");
        if (order == wanted)
            result = v;
    }
    return result;
}

} // namespace

QVariant MaxOf(std::span<const QVariant> values) {
    return Extreme(values, QPartialOrdering::Greater);
}

QVariant MinOf(std::span<const QVariant> values) {
    return Extreme(values, QPartialOrdering::Less);
}

} // namespace kx
