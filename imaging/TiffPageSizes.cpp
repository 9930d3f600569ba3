#include "imaging/TiffPageSizes.h"

#include "imaging/ImagingError.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace kx {

namespace {

constexpr std::uint16_t ImageWidthTag = 256, ImageLengthTag = 257;
constexpr std::uint16_t ShortType = 3, LongType = 4, Long8Type = 16;
// The directories looked at: a chain of more is left to the library, which has its own limit.
constexpr std::size_t MaxDirectories = 65536;

// The directories of a TIFF, one after the other, as the stream holds them.
class TDirectoryWalk {
public:
    explicit TDirectoryWalk(TStream& stream) : FStream(stream) {
        std::uint8_t head[16];
        if (!Read(0, head, 8) || !(head[0] == head[1] && (head[0] == 'I' || head[0] == 'M')))
            return;
        FMotorola = head[0] == 'M';
        const std::uint64_t version = Number(head + 2, 2);
        if (version == 42) {
            FNext = Number(head + 4, 4);
        } else if (version == 43 && Number(head + 4, 2) == 8 && Read(8, head + 8, 8)) {
            FBig = true;
            FNext = Number(head + 8, 8);
        }
    }

    // Reads the next directory's width and length (-1 where it states none); false at the end of
    // the chain, at a directory read before, and where the file cannot hold the directory.
    bool Next(std::int64_t& width, std::int64_t& length) {
        width = length = -1;
        if (FNext == 0 || FSeen.size() >= MaxDirectories || !FSeen.insert(FNext).second)
            return false;
        const std::uint64_t at = FNext;
        const int countBytes = FBig ? 8 : 2, entryBytes = FBig ? 20 : 12, offsetBytes = FBig ? 8 : 4;
        std::uint8_t bytes[20];
        if (!Read(at, bytes, countBytes))
            return false;
        const std::uint64_t count = Number(bytes, countBytes);
        const std::uint64_t size = std::uint64_t(FStream.Size());
        const std::uint64_t entries = at + std::uint64_t(countBytes);
        if (count > (size - std::min(size, entries)) / std::uint64_t(entryBytes))
            return false;
        // Tags come in ascending order: the two sizes are among the first, and a tag out of order
        // ends the look (what follows is the library's to judge), so a directory costs a few reads
        // however many entries it claims.
        std::uint64_t previous = 0;
        for (std::uint64_t i = 0; i < count && (width < 0 || length < 0); ++i) {
            if (!Read(entries + i * std::uint64_t(entryBytes), bytes, entryBytes))
                return false;
            const std::uint64_t tag = Number(bytes, 2), type = Number(bytes + 2, 2);
            if (tag > ImageLengthTag || (i > 0 && tag <= previous))
                break;
            previous = tag;
            if (tag != ImageWidthTag && tag != ImageLengthTag)
                continue;
            const std::uint8_t* value = bytes + 4 + (FBig ? 8 : 4);
            std::int64_t v = -1;
            if (type == ShortType)
                v = std::int64_t(Number(value, 2));
            else if (type == LongType)
                v = std::int64_t(Number(value, 4));
            else if (type == Long8Type && FBig)
                v = std::int64_t(Number(value, 8) & INT64_MAX);
            (tag == ImageWidthTag ? width : length) = v;
        }
        if (!Read(entries + count * std::uint64_t(entryBytes), bytes, offsetBytes))
            FNext = 0;
        else
            FNext = Number(bytes, offsetBytes);
        return true;
    }

private:
    bool Read(std::uint64_t at, std::uint8_t* buffer, int count) {
        if (at > std::uint64_t(INT64_MAX) || FStream.Seek(std::int64_t(at), soBeginning) != std::int64_t(at))
            return false;
        return FStream.Read(buffer, count) == count;
    }

    std::uint64_t Number(const std::uint8_t* p, int bytes) const {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | p[FMotorola ? i : bytes - 1 - i];
        return v;
    }

    TStream& FStream;
    bool FMotorola = false;
    bool FBig = false;
    std::uint64_t FNext = 0;
    std::unordered_set<std::uint64_t> FSeen;
};

} // namespace

void RefuseTiffPagesWithoutPixels(TStream& stream, int first, int last) {
    const std::int64_t position = stream.Position();
    std::string reason;
    {
        TDirectoryWalk walk(stream);
        std::int64_t width = 0, length = 0;
        for (int page = 1; page <= last && reason.empty() && walk.Next(width, length); ++page)
            if (page >= first && width >= 0 && length >= 0)
                reason = NoPixelsReason(width, length);
    }
    stream.SetPosition(position);
    if (!reason.empty())
        throw ETiffError(reason);
}

} // namespace kx
