#include "platform/graphics/Metafile.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/MetafilePlayer.h"

#include <algorithm>
#include <cstdint>

namespace kx {

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t EmfEndRecord = 14;
constexpr std::size_t EmfHeaderSize = 88;
constexpr std::size_t PlaceableSize = 22;
constexpr std::size_t WmfHeaderSize = 18;
constexpr std::size_t WmfEndRecordSize = 6;
constexpr int ScreenPpi = 96;
constexpr int HundredthMmPerInch = 2540;
const char* const InvalidMetafile = "Metafile is not valid";

std::uint16_t U16(const std::string& s, std::size_t at) {
    if (at + 2 > s.size())
        return 0;
    return std::uint16_t(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}
std::int16_t S16(const std::string& s, std::size_t at) {
    return std::int16_t(U16(s, at));
}
std::uint32_t U32(const std::string& s, std::size_t at) {
    return std::uint32_t(U16(s, at)) | std::uint32_t(U16(s, at + 2)) << 16;
}
void Put16(std::string& s, int v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

// Logical units per inch of the fixed mapping modes.
int UnitsPerInch(int mapMode) {
    switch (mapMode) {
    case 2:
        return 254;
    case 3:
        return 2540;
    case 4:
        return 100;
    case 5:
        return 1000;
    case 6:
        return 1440;
    default:
        return 0;
    }
}

// How far the records of a metafile go in its file, each record's size taken as it gives it, up to
// the size its header gives (what follows it is not the metafile's).
struct TRecordWalk {
    bool Ended = false;        // an end record was met
    std::size_t Torn = NoTear; // where a record begins that runs past the end of the file
    // Where a record begins whose size no record has (playback would stop there), and that size.
    std::size_t Damaged = NoTear;
    std::uint64_t DamagedSize = 0;
    static constexpr std::size_t NoTear = std::size_t(-1);
};

TRecordWalk DamagedRecord(std::size_t at, std::uint64_t size) {
    TRecordWalk damaged;
    damaged.Damaged = at;
    damaged.DamagedSize = size;
    return damaged;
}

std::size_t WalkLimit(const std::string& data, std::uint64_t claimed) {
    return claimed > 0 && claimed < data.size() ? std::size_t(claimed) : data.size();
}

// EMF records: a type and a size in bytes, both of 32 bits.
TRecordWalk WalkEmfRecords(const std::string& data, std::uint64_t claimed) {
    const std::size_t limit = WalkLimit(data, claimed);
    std::size_t pos = 0;
    while (pos < limit) {
        const std::size_t left = data.size() - pos;
        if (left < 8 || U32(data, pos + 4) > left)
            return {false, pos};
        if (U32(data, pos) == EmfEndRecord)
            return {true};
        const std::uint32_t size = U32(data, pos + 4);
        if (size < 8 || size % 4 != 0)
            return DamagedRecord(pos, size);
        pos += size;
    }
    return {};
}

// WMF records after the 18-byte header: a size in 16-bit words of 32 bits, then the function.
TRecordWalk WalkWmfRecords(const std::string& data, std::uint64_t claimed) {
    const std::size_t limit = WalkLimit(data, claimed);
    std::size_t pos = WmfHeaderSize;
    while (pos < limit) {
        const std::size_t left = data.size() - pos;
        if (left < 6)
            return {false, pos};
        if (U16(data, pos + 4) == 0)
            return {true};
        const std::uint64_t bytes = std::uint64_t(U32(data, pos)) * 2;
        if (bytes > left)
            return {false, pos};
        if (bytes < 6) // less than a record's size and function
            return DamagedRecord(pos, bytes);
        pos += std::size_t(bytes);
    }
    return {};
}

// A metafile whose file ends before its last record does, or holds less than its header gives, was
// cut short (or is damaged), and so was one with a record whose size no record has:
// its picture would print without what is missing, which nothing shows. One that lacks only its end
// record holds its whole picture. data: the metafile's bytes; claimed:
// the size its header gives (0 when it gives none that can hold it); endSize: the size of its end
// record; extra: bytes of the file before data.
void CheckWhole(const std::string& data, const TRecordWalk& walk, std::uint64_t claimed,
                std::uint64_t endSize, std::size_t extra) {
    if (walk.Ended)
        return;
    if (walk.Damaged != TRecordWalk::NoTear)
        throw EInvalidGraphic("The metafile is cut short or damaged: its record at byte " +
                              std::to_string(walk.Damaged + extra) + " gives a size of " +
                              std::to_string(walk.DamagedSize) + " bytes, which no record has");
    if (walk.Torn == TRecordWalk::NoTear && (claimed <= data.size() || claimed == data.size() + endSize))
        return;
    if (claimed > data.size())
        throw EInvalidGraphic("The metafile is cut short or damaged: it holds " +
                              std::to_string(data.size() + extra) + " of the " +
                              std::to_string(claimed + extra) + " bytes its header gives");
    throw EInvalidGraphic("The metafile is cut short or damaged: its record at byte " +
                          std::to_string(walk.Torn + extra) + " runs past the end of the file");
}

} // namespace

TMetafile::TMetafile() {}

TMetafile::~TMetafile() = default;

int TMetafile::Width() const {
    return MulDiv(FMMWidth, ScreenPpi, HundredthMmPerInch);
}

int TMetafile::Height() const {
    return MulDiv(FMMHeight, ScreenPpi, HundredthMmPerInch);
}

void TMetafile::SetWidth(int width) {
    SetMMWidth(MulDiv(width, HundredthMmPerInch, ScreenPpi));
}

void TMetafile::SetHeight(int height) {
    SetMMHeight(MulDiv(height, HundredthMmPerInch, ScreenPpi));
}

void TMetafile::SetMMWidth(int value) {
    if (value == FMMWidth)
        return;
    FMMWidth = value;
    Changed();
}

void TMetafile::SetMMHeight(int value) {
    if (value == FMMHeight)
        return;
    FMMHeight = value;
    Changed();
}

void TMetafile::SetInch(int value) {
    if (FEnhanced || value == FInch)
        return;
    FInch = value;
    Changed();
}

void TMetafile::Clear() {
    FData.clear();
    FEnhanced = false;
    FMMWidth = FMMHeight = FInch = 0;
    FBounds = TRect();
    Changed();
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    Play(canvas, rect);
}

bool TMetafile::Play(TCanvas& canvas, const TRect& rect) {
    if (Empty())
        return true;
    if (FEnhanced)
        return PlayEmf(canvas, rect, FData);
    return PlayWmf(canvas, rect, FData, FBounds, FInch);
}

void TMetafile::LoadFromStream(TStream& stream) {
    const std::int64_t available = stream.Size() - stream.Position();
    if (available < 4)
        throw EInvalidGraphic(InvalidMetafile);
    CheckAllocation("metafile", std::uint64_t(available));
    std::string data(std::size_t(available), '\0');
    data.resize(std::size_t(stream.Read(data.data(), available)));

    if (U32(data, 0) == PlaceableKey) {
        if (data.size() < PlaceableSize + WmfHeaderSize)
            throw EInvalidGraphic(InvalidMetafile);
        const std::string header = data.substr(0, PlaceableSize);
        LoadWmf(data.substr(PlaceableSize), true, header);
    } else if (U32(data, 0) == 1 && data.size() >= 44 && U32(data, 40) == EmfSignature) {
        // An EMF from its signature on: one whose header record is cut off is cut short. The header
        // gives the file's length, and the palette entries its end record carries.
        const std::uint32_t length = U32(data, 48);
        const std::uint64_t claimed = length >= EmfHeaderSize ? length : 0;
        CheckWhole(data, WalkEmfRecords(data, claimed), claimed, 20 + std::uint64_t(U32(data, 68)) * 4, 0);
        if (data.size() < EmfHeaderSize)
            throw EInvalidGraphic(InvalidMetafile);
        if (length >= EmfHeaderSize && length < data.size())
            data.resize(length);
        const TRect frame{std::int32_t(U32(data, 24)), std::int32_t(U32(data, 28)),
                          std::int32_t(U32(data, 32)), std::int32_t(U32(data, 36))};
        FData = std::move(data);
        FEnhanced = true;
        FBounds = frame;
        FMMWidth = int(std::clamp<std::int64_t>(std::int64_t(frame.Right) - frame.Left, 0, INT32_MAX));
        FMMHeight = int(std::clamp<std::int64_t>(std::int64_t(frame.Bottom) - frame.Top, 0, INT32_MAX));
        FInch = 0;
        Changed();
    } else if ((U16(data, 0) == 1 || U16(data, 0) == 2) && U16(data, 2) == 9) {
        LoadWmf(std::move(data), false, std::string());
    } else {
        throw EInvalidGraphic(InvalidMetafile);
    }
}

void TMetafile::LoadWmf(std::string data, bool placeable, const std::string& header) {
    if (data.size() < WmfHeaderSize || (U16(data, 0) != 1 && U16(data, 0) != 2) || U16(data, 2) != 9)
        throw EInvalidGraphic(InvalidMetafile);
    // The header's size in words.
    const std::uint64_t length = std::uint64_t(U32(data, 6)) * 2;
    const std::uint64_t claimed = length >= WmfHeaderSize ? length : 0;
    CheckWhole(data, WalkWmfRecords(data, claimed), claimed, WmfEndRecordSize, placeable ? PlaceableSize : 0);
    if (length >= WmfHeaderSize && length < data.size())
        data.resize(std::size_t(length));

    TRect bounds;
    int inch = 0;
    if (placeable) {
        // The checksum (exclusive-or of the first ten words) is not checked: files whose
        // writer got it wrong are common and play fine.
        bounds = {S16(header, 6), S16(header, 8), S16(header, 10), S16(header, 12)};
        inch = U16(header, 14);
    } else {
        // Without a placeable header the picture's frame is its window, and its unit that of
        // its mapping mode (twips for the scalable modes).
        int mapMode = 0;
        bool haveOrg = false, haveExt = false;
        TPoint org;
        TSize ext;
        std::size_t pos = WmfHeaderSize;
        while (pos + 6 <= data.size() && !(haveOrg && haveExt && mapMode != 0)) {
            const std::uint32_t words = U32(data, pos);
            const std::uint16_t function = U16(data, pos + 4);
            if (words < 3 || function == 0 || words > (data.size() - pos) / 2)
                break;
            if (function == 0x0103 && mapMode == 0)
                mapMode = U16(data, pos + 6);
            else if (function == 0x020B && !haveOrg) {
                org = {S16(data, pos + 8), S16(data, pos + 6)};
                haveOrg = true;
            } else if (function == 0x020C && !haveExt) {
                ext = {S16(data, pos + 8), S16(data, pos + 6)};
                haveExt = true;
            }
            pos += std::size_t(words) * 2;
        }
        inch = UnitsPerInch(mapMode);
        if (inch == 0)
            inch = mapMode == 1 ? ScreenPpi : 1440;
        if (haveExt)
            bounds = {org.X, org.Y, org.X + ext.cx, org.Y + ext.cy};
    }
    if (bounds.Right < bounds.Left)
        std::swap(bounds.Left, bounds.Right);
    if (bounds.Bottom < bounds.Top)
        std::swap(bounds.Top, bounds.Bottom);
    if (inch <= 0)
        inch = 1440;
    FData = std::move(data);
    FEnhanced = false;
    FBounds = bounds;
    FInch = inch;
    FMMWidth = MulDiv(bounds.Width(), HundredthMmPerInch, inch);
    FMMHeight = MulDiv(bounds.Height(), HundredthMmPerInch, inch);
    Changed();
}

void TMetafile::SaveToStream(TStream& stream) {
    if (Empty())
        return;
    if (FEnhanced) {
        stream.WriteBuffer(FData.data(), std::int64_t(FData.size()));
        return;
    }
    std::string header;
    Put16(header, int(PlaceableKey & 0xFFFF));
    Put16(header, int(PlaceableKey >> 16));
    Put16(header, 0); // no handle
    const int inch = FInch > 0 ? FInch : 1440;
    TRect box = FBounds;
    if (box.IsEmpty())
        box = {0, 0, MulDiv(FMMWidth, inch, HundredthMmPerInch), MulDiv(FMMHeight, inch, HundredthMmPerInch)};
    for (const int v : {box.Left, box.Top, box.Right, box.Bottom})
        Put16(header, std::clamp(v, -32768, 32767));
    Put16(header, std::min(inch, 65535));
    Put16(header, 0);
    Put16(header, 0); // reserved
    int checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= U16(header, i);
    Put16(header, checksum);
    stream.WriteBuffer(header.data(), std::int64_t(header.size()));
    stream.WriteBuffer(FData.data(), std::int64_t(FData.size()));
}

void TMetafile::Assign(const TGraphic& source) {
    const auto* other = dynamic_cast<const TMetafile*>(&source);
    if (other == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this)
        return;
    FData = other->FData;
    FEnhanced = other->FEnhanced;
    FMMWidth = other->FMMWidth;
    FMMHeight = other->FMMHeight;
    FInch = other->FInch;
    FBounds = other->FBounds;
    Changed();
}

} // namespace kx
