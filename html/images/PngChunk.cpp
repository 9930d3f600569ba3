/*
 * Reads, holds and writes the chunks of a PNG file. TChunkList::AddStream reads one chunk at a
 * time, checking its length against the stream, its CRC and whether an unknown type may be
 * skipped, and builds the class registered for that type or a plain TChunk. Each chunk keeps its
 * bytes in its own memory stream, and the typed chunks read fields out of those bytes. The chunks
 * find the header as the list's first item and the gamma chunk by search, so IHDR must come first
 * for header-dependent reads. On saving, several chunk classes first rebuild their bytes from the
 * owning TPNGImage, and TChunk::SaveToStream then writes length, type, data and CRC.
 */
#include "html/images/PngChunk.h"

#include "html/images/PngImage.h"
#include "html/images/ZStream.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

namespace kx {

namespace {

// Big-endian, as PNG stores its numbers: bytes 00 00 01 02 give 258.
std::uint32_t GetBE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PutBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::string BE32(std::uint32_t v) {
    std::string s(4, '\0');
    PutBE32(reinterpret_cast<std::uint8_t*>(s.data()), v);
    return s;
}

std::string BE16(unsigned v) {
    return std::string{char(std::uint8_t(v >> 8)), char(std::uint8_t(v))};
}

// Reads exactly n bytes or fails the load as damaged data.
void ReadChecked(TStream& stream, void* buffer, std::int64_t n) {
    // A short read reports the same error as a bad CRC, so a truncated file fails like a damaged
    // one.
    if (stream.Read(buffer, n) != n)
        RaisePNGError(pngmsg::PNG_ERROR_CHUNK_INVALID_CRC);
}

} // namespace

TChunkType ChunkTypeOf(const char* text) {
    return {text[0], text[1], text[2], text[3]};
}

std::uint32_t ChunkCRC(const TChunkType& type, const void* data, std::size_t size) {
    // The CRC covers the four type letters and then the data, but not the length.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), 4);
    if (size > 0)
        crc = crc32_z(crc, static_cast<const Bytef*>(data), size);
    return static_cast<std::uint32_t>(crc);
}

// ---------------------------------------------------------------------------------------------
// TChunkClasses

void TChunkClasses::Add(const TChunkType& chunkType, const TChunkClass& chunkClass) {
    FItems.push_back(std::make_unique<TChunkClassInfo>(TChunkClassInfo{chunkType, chunkClass}));
}

pChunkClassInfo TChunkClasses::GetItem(int index) {
    // Out of range raises rather than returning nullptr.
    if (index < 0 || index >= GetCount())
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_CHUNK_CLASS_INDEX);
    return FItems[std::size_t(index)].get();
}

int TChunkClasses::IndexOfClass(const TChunkClass& chunkClass) const {
    // The first registration for a class wins if it was added more than once.
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->ChunkClass == chunkClass)
            return static_cast<int>(i);
    return -1;
}

int TChunkClasses::IndexOfType(const TChunkType& chunkType) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->ChunkType == chunkType)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TChunk

TChunk::TChunk(TChunkList* owner) : FOwner(owner) {}

TChunk::~TChunk() = default;

void TChunk::Assign(const TChunk& chunk) {
    // Bytes go through SetBytes, so this chunk gets its own copy with its position at 0.
    SetBytes(chunk.DataString());
    ChunkType = chunk.ChunkType;
}

void TChunk::SaveToStream(TStream& stream) {
    const char last = ChunkType[3];
    // Only chunks whose fourth letter is uppercase are written. Others, including tEXt and zTXt as
    // typed here, are silently skipped.
    if (last < 'A' || last > 'Z')
        return;
    const std::string data = DataString();
    stream.WriteString(BE32(static_cast<std::uint32_t>(data.size())));
    stream.WriteBuffer(ChunkType.data(), 4);
    stream.WriteString(data);
    stream.WriteString(BE32(ChunkCRC(ChunkType, data.data(), data.size())));
}

int TChunk::GetIndex() const {
    return FOwner ? FOwner->IndexOfChunk(this) : -1;
}

TChunkIHDR* TChunk::GetIHDR() const {
    if (!FOwner || FOwner->Count() == 0)
        return nullptr;
    // Returns nullptr when the first chunk is not an IHDR, because dynamic_cast fails.
    return dynamic_cast<TChunkIHDR*>(FOwner->GetItem(0));
}

TChunkGAMA* TChunk::GetGAMA() const {
    return FOwner ? FOwner->Find<TChunkGAMA>() : nullptr;
}

TPNGImage* TChunk::GetBitmap() const {
    return FOwner ? FOwner->Owner() : nullptr;
}

void TChunk::SetBytes(const std::string& bytes) {
    // Clearing first means an empty string leaves an empty stream, not the old bytes.
    FData.Clear();
    if (!bytes.empty())
        FData.WriteString(bytes);
    FData.SetPosition(0);
}

std::string TChunk::DataString() const {
    const auto* p = static_cast<const char*>(FData.Memory());
    // The const_cast is needed only because Size is called on a stream reached through a const
    // member.
    return std::string(p, p + const_cast<TMemoryStream&>(FData).Size());
}

// ---------------------------------------------------------------------------------------------
// TChunkIHDR

TChunkIHDR::TChunkIHDR(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("IHDR");
    // The 13 header bytes are width and height (4 each), then five one-byte values reached through
    // GetValue(0..4).
    SetBytes(std::string(13, '\0'));
}

std::uint32_t TChunkIHDR::GetWidth() const {
    return GetSize() >= 4 ? GetBE32(Bytes()) : 0;
}

std::uint32_t TChunkIHDR::GetHeight() const {
    return GetSize() >= 8 ? GetBE32(Bytes() + 4) : 0;
}

void TChunkIHDR::SetWidth(std::uint32_t value) {
    // Growing to 13 bytes first lets a short chunk take a width without writing past its data.
    if (GetSize() < 13)
        Data().SetSize(13);
    PutBE32(static_cast<std::uint8_t*>(Data().Memory()), value);
    // The image is resized only when its size differs. Values above INT_MAX are clamped to
    // 0x7FFFFFFF, because the image takes an int.
    if (TPNGImage* image = GetBitmap(); image && std::uint32_t(image->Width()) != value)
        image->SetWidth(static_cast<int>(std::min<std::uint32_t>(value, 0x7FFFFFFF)));
}

void TChunkIHDR::SetHeight(std::uint32_t value) {
    if (GetSize() < 13)
        Data().SetSize(13);
    PutBE32(static_cast<std::uint8_t*>(Data().Memory()) + 4, value);
    if (TPNGImage* image = GetBitmap(); image && std::uint32_t(image->Height()) != value)
        image->SetHeight(static_cast<int>(std::min<std::uint32_t>(value, 0x7FFFFFFF)));
}

std::uint8_t TChunkIHDR::GetValue(int index) const {
    // Index 0..4 maps to byte 8+index. A missing index or a byte beyond the data reads as 0.
    if (index < 0 || index > 4 || GetSize() <= 8 + index)
        return 0;
    return Bytes()[8 + index];
}

void TChunkIHDR::SetValue(int index, std::uint8_t value) {
    if (index < 0 || index > 4)
        return;
    if (GetSize() < 13)
        Data().SetSize(13);
    static_cast<std::uint8_t*>(Data().Memory())[8 + index] = value;
}

// The header is rebuilt from the image before writing. Value 2 (compression) and value 3 (filter)
// are 0, and value 4 is the interlace flag.
void TChunkIHDR::SaveToStream(TStream& stream) {
    if (TPNGImage* image = GetBitmap()) {
        SetValue(2, 0);
        SetValue(3, 0);
        SetValue(4, image->Interlaced() ? 1 : 0);
        SetWidth(std::uint32_t(image->Width()));
        SetHeight(std::uint32_t(image->Height()));
        switch (image->PixelFormat()) {
        case pf1bit:
            SetValue(0, 1);
            SetValue(1, 3);
            break;
        case pf4bit:
            SetValue(0, 4);
            SetValue(1, 3);
            break;
        case pf8bit:
            SetValue(0, 8);
            SetValue(1, 3);
            break;
        default:
            // Any format other than 1, 4 or 8 bits converts the image itself to pf24bit. It is
            // then written with depth 8 and colour type 2, while the palette formats use colour
            // type 3.
            image->SetPixelFormat(pf24bit);
            SetValue(0, 8);
            SetValue(1, 2);
            break;
        }
    }
    TChunk::SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------
// TChunkPLTE

TChunkPLTE::TChunkPLTE(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("PLTE");
}

TChunkPLTE::~TChunkPLTE() = default;

const std::vector<QRgb>& TChunkPLTE::GetPalette() {
    FPalette.clear();
    // A length that is not a multiple of three raises; an empty chunk gives an empty palette.
    if (GetSize() % 3 != 0)
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_PLTE);
    // A longer palette than 256 entries is cut to what an image can index.
    const int entries = std::min(GetSize() / 3, 256);
    TChunkGAMA* gamma = GetGAMA();
    const std::uint8_t* p = Bytes();
    for (int i = 0; i < entries; ++i, p += 3) {
        int r = p[0], g = p[1], b = p[2];
        // With a gAMA chunk, each stored sample goes through its decode table before it becomes a
        // colour.
        if (gamma) {
            const auto& table = gamma->DecodeTable();
            r = table[std::size_t(r)];
            g = table[std::size_t(g)];
            b = table[std::size_t(b)];
        }
        FPalette.push_back(qRgb(r, g, b));
    }
    const TChunkIHDR* header = GetIHDR();
    // Example: a 2-bit image with 3 entries grows to 4 with black, then entries 4..15 copy 0..3,
    // giving 16. With 5 to 15 entries, the resize first cuts the palette to 4.
    if (header && header->BitDepth() == 2 && FPalette.size() < 16) {
        // Two-bit samples are shown as four-bit pixels 5 x v: entries 0-3 repeat three times.
        FPalette.resize(4, qRgb(0, 0, 0));
        for (int i = 4; i < 16; ++i)
            FPalette.push_back(FPalette[std::size_t(i % 4)]);
    }
    return FPalette;
}

void TChunkPLTE::SaveToStream(TStream& stream) {
    TPNGImage* image = GetBitmap();
    // The chunk's bytes are not written as stored; they are rebuilt from the image's palette, and
    // nothing is written without one.
    if (!image || image->Palette().empty())
        return;
    TChunkGAMA* gamma = GetGAMA();
    std::string data;
    for (QRgb c : image->Palette()) {
        int r = qRed(c), g = qGreen(c), b = qBlue(c);
        // The encode table reverses the decode done in GetPalette, so saved samples carry the
        // file's gamma again.
        if (gamma) {
            const auto& table = gamma->EncodeTable();
            r = table[std::size_t(r)];
            g = table[std::size_t(g)];
            b = table[std::size_t(b)];
        }
        data += char(r);
        data += char(g);
        data += char(b);
    }
    SetBytes(data);
    TChunk::SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------
// TChunkGAMA

TChunkGAMA::TChunkGAMA(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("gAMA");
    // A new chunk holds the value 1, in the 1/100000 units that DoAction reads.
    SetBytes(BE32(1));
}

std::uint32_t TChunkGAMA::GetValue() const {
    return GetSize() >= 4 ? GetBE32(Bytes()) : 0;
}

void TChunkGAMA::SetValue(std::uint32_t value) {
    SetBytes(BE32(value));
    // Changing the value drops the cached tables, so the next lookup rebuilds them.
    FReady = false;
}

void TChunkGAMA::DoAction() {
    // Exponent is 1/(g/100000 x 2.2). g=100000 gives about 0.4545, so sample 64 decodes to about
    // 136. g=45455 gives an exponent near 1, so samples stay about the same.
    const std::uint32_t g = GetValue();
    // Encode entries hit by no decoded value stay 0. Where two inputs decode to the same value,
    // the later input wins.
    FEncode.fill(0);
    for (int i = 0; i < 256; ++i) {
        // A gamma of 0 would divide by zero: such a file is shown without correction.
        const double v = g == 0 ? i : std::pow(i / 255.0, 1.0 / (g / 100000.0 * 2.2)) * 255.0;
        FDecode[std::size_t(i)] = std::uint8_t(std::clamp<long>(std::lround(v), 0, 255));
        FEncode[FDecode[std::size_t(i)]] = std::uint8_t(i);
    }
    FReady = true;
}

void TChunkGAMA::Assign(const TChunk& chunk) {
    TChunk::Assign(chunk);
    if (const auto* other = dynamic_cast<const TChunkGAMA*>(&chunk)) {
        // Tables and readiness are copied with the bytes, so a copied chunk does not rebuild its
        // tables.
        FDecode = other->FDecode;
        FEncode = other->FEncode;
        FReady = other->FReady;
    }
}

const std::array<std::uint8_t, 256>& TChunkGAMA::DecodeTable() {
    if (!FReady)
        DoAction();
    return FDecode;
}

const std::array<std::uint8_t, 256>& TChunkGAMA::EncodeTable() {
    if (!FReady)
        DoAction();
    return FEncode;
}

// ---------------------------------------------------------------------------------------------
// TChunkTRNS

TChunkTRNS::TChunkTRNS(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("tRNS");
}

std::uint32_t TChunkTRNS::GetRGBColor() const {
    const TChunkIHDR* header = GetIHDR();
    // Only a truecolour header (colour type 2) has a single transparent RGB colour; other types,
    // or no header, raise.
    if (!header || header->ColorType() != 2)
        RaisePNGError(pngmsg::PNG_INVALID_COLOR_TYPE);
    if (GetSize() < 6)
        RaisePNGError(pngmsg::PNG_ERROR_CHUNK_INVALID_CRC);
    const std::uint8_t* p = Bytes();
    const bool wide = header->BitDepth() == 16;
    // Each sample takes two bytes. At depth 16 the high byte is used, otherwise the low byte. Red
    // lands in the lowest byte: 00 FF 00 80 00 10 at depth 8 gives 0x1080FF.
    auto sample = [&](int i) -> std::uint32_t { return wide ? p[2 * i] : p[2 * i + 1]; };
    return sample(0) | sample(1) << 8 | sample(2) << 16;
}

void TChunkTRNS::SaveToStream(TStream& stream) {
    const TChunkIHDR* header = GetIHDR();
    TPNGImage* image = GetBitmap();
    if (!header || !image || header->ColorType() != 2)
        return;
    const std::uint32_t c = static_cast<std::uint32_t>(image->TransparentColor());
    // The image's colour is written back as three two-byte samples, red first, each holding one
    // byte.
    SetBytes(BE16(c & 0xFF) + BE16((c >> 8) & 0xFF) + BE16((c >> 16) & 0xFF));
    TChunk::SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------
// TChunkTEXT and TChunkZTXT

namespace {

// The keyword (up to the first zero byte) and where the rest starts.
std::string Keyword(const std::string& data, std::size_t& rest) {
    const std::size_t zero = data.find('\0');
    // Without a zero byte the whole data is the keyword, and the rest starts at the end, so it is
    // empty.
    if (zero == std::string::npos) {
        rest = data.size();
        return data;
    }
    rest = zero + 1;
    return data.substr(0, zero);
}

} // namespace

TChunkTEXT::TChunkTEXT(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("tEXt");
    // Two zero bytes make an empty keyword and an empty text, each ended by its zero.
    SetBytes(std::string(2, '\0'));
}

std::string TChunkTEXT::GetValue(int index) const {
    const std::string data = DataString();
    std::size_t rest = 0;
    const std::string keyword = Keyword(data, rest);
    if (index == 0)
        return keyword;
    if (index != 1)
        return {};
    // The text ends at the next zero byte if there is one, or at the end of the data.
    std::string text = data.substr(rest);
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos)
        text.erase(zero);
    return text;
}

void TChunkTEXT::SetValue(int index, const std::string& value) {
    if (index != 0 && index != 1)
        return;
    // Changing one part keeps the other by reading it back first.
    const std::string keyword = index == 0 ? value : GetValue(0);
    const std::string text = index == 1 ? value : GetValue(1);
    SetBytes(keyword + '\0' + text + '\0');
}

TChunkZTXT::TChunkZTXT(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("zTXt");
}

std::string TChunkZTXT::GetValue(int index) const {
    const std::string data = DataString();
    std::size_t rest = 0;
    const std::string keyword = Keyword(data, rest);
    if (index == 0)
        return keyword;
    // Data with no byte after the keyword's zero has no compression-method byte and gives an empty
    // text.
    if (index != 1 || rest + 1 > data.size())
        return {};
    // The compressed text follows the compression-method byte. The whole text comes back (within
    // the allocation budget), however much smaller its compressed form is.
    TStringStream compressed(data.substr(rest + 1));
    TZDecompressionStream z(compressed);
    std::string text;
    char buffer[4096];
    for (;;) {
        const std::int64_t got = z.Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        // The budget is checked before each append, so an oversized text stops the read before it
        // grows past the budget.
        CheckAllocation("PNG text", text.size() + std::size_t(got));
        text.append(buffer, std::size_t(got));
    }
    return text;
}

void TChunkZTXT::SetValue(int index, const std::string& value) {
    if (index != 0 && index != 1)
        return;
    const std::string keyword = index == 0 ? value : GetValue(0);
    const std::string text = index == 1 ? value : GetValue(1);
    TStringStream out;
    // The second zero byte is the compression-method byte, 0 for zlib, which GetValue skips.
    out.WriteString(keyword + '\0' + '\0');
    {
        TZCompressionStream z(out, zcDefault);
        z.WriteString(text);
    }
    SetBytes(out.DataString());
}

// ---------------------------------------------------------------------------------------------
// TChunkTIME

TChunkTIME::TChunkTIME(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("tIME");
    // A new chunk holds the current time.
    SetDateTime(Now());
}

TDateTime TChunkTIME::GetDateTime() const {
    // Exactly 7 bytes: a two-byte year, then month, day, hour, minute and second.
    if (GetSize() != 7)
        RaisePNGError(pngmsg::TIME_CORRUPTED);
    const std::uint8_t* p = Bytes();
    int year = p[0] << 8 | p[1];
    // A year of 0 is read as 2000.
    if (year == 0)
        year = 2000;
    const int month = p[2], day = p[3], hour = p[4], minute = p[5], second = p[6];
    // Any field out of range, including a day past the month's end, raises rather than producing a
    // wrong date.
    if (month < 1 || month > 12 || day < 1 || year > 9999 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        RaisePNGError(pngmsg::TIME_CORRUPTED);
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, 0));
}

void TChunkTIME::SetDateTime(TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    // The year goes out big-endian in two bytes. The other fields are one byte each, as DecodeDate
    // and DecodeTime gave them.
    SetBytes(BE16(unsigned(year)) + char(month) + char(day) + char(hour) + char(minute) + char(second));
}

// ---------------------------------------------------------------------------------------------
// TChunkList

TChunkList::TChunkList(TPNGImage* owner) : FOwner(owner) {}

TChunkList::~TChunkList() {
    Clear();
}

void TChunkList::Clear() {
    // Chunks are destroyed from last to first.
    while (!FList.empty())
        FList.pop_back();
}

TChunk* TChunkList::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_CHUNK_INDEX);
    return FList[std::size_t(index)].get();
}

void TChunkList::Move(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= GetCount())
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_CHUNK_INDEX);
    auto chunk = std::move(FList[std::size_t(curIndex)]);
    FList.erase(FList.begin() + curIndex);
    // The target is clamped after the erase. With 5 chunks, moving 0 to 9 gives index 4, the end;
    // a negative target gives 0.
    FList.insert(FList.begin() + std::clamp(newIndex, 0, GetCount()), std::move(chunk));
}

void TChunkList::Remove(TChunk* chunk) {
    const int i = IndexOfChunk(chunk);
    // A chunk from another list, or none, raises. Removing a chunk destroys it.
    if (i < 0)
        RaisePNGError(pngmsg::CHUNK_NOT_CHILD);
    FList.erase(FList.begin() + i);
}

TChunk* TChunkList::AddItem(std::unique_ptr<TChunk> chunk) {
    FList.push_back(std::move(chunk));
    return FList.back().get();
}

TChunk* TChunkList::AddClass(const TChunkClass& chunkClass) {
    std::unique_ptr<TChunk> chunk = chunkClass.Make(this);
    TChunkClasses& registry = ChunkClasses();
    // A registered class gets its registered type. An unregistered one keeps whatever type Make
    // gave it.
    if (const int i = registry.IndexOfClass(chunkClass); i >= 0)
        chunk->ChunkType = registry.GetItem(i)->ChunkType;
    return AddItem(std::move(chunk));
}

int TChunkList::IndexOfClass(const TChunkClass& chunkClass) const {
    for (std::size_t i = 0; i < FList.size(); ++i) {
        const TChunk& chunk = *FList[i];
        // Only the exact dynamic type matches; a subclass of chunkClass does not.
        if (std::type_index(typeid(chunk)) == chunkClass.Type)
            return static_cast<int>(i);
    }
    return -1;
}

int TChunkList::IndexOfChunk(const TChunk* chunk) const {
    for (std::size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == chunk)
            return static_cast<int>(i);
    return -1;
}

TChunk* TChunkList::AddStream(TStream& stream) {
    std::uint8_t head[8];
    ReadChecked(stream, head, 8);
    const std::uint32_t length = GetBE32(head);
    const TChunkType type = {char(head[4]), char(head[5]), char(head[6]), char(head[7])};

    TChunkClasses& registry = ChunkClasses();
    const int classIndex = registry.IndexOfType(type);
    // Bit 5 clear in the first letter (uppercase) marks a critical chunk, and an unregistered one
    // fails the load. An unregistered ancillary chunk is kept as a plain TChunk.
    if (classIndex < 0 && !(type[0] & 0x20))
        RaisePNGError(pngmsg::PNG_ERROR_UNKOWN_CRITICAL_CHUNK);
    // A length beyond the data that follows is damage, found before anything is allocated.
    const std::int64_t left = stream.Size() - stream.Position();
    // The data and its 4 CRC bytes must fit in what remains. Example: with 100 bytes left, a
    // length of 97 needs 101 and fails.
    if (length > 0x7FFFFFFFu || std::int64_t(length) + 4 > left)
        RaisePNGError(pngmsg::PNG_ERROR_CHUNK_INVALID_CRC);
    CheckAllocation("PNG chunk", length);

    std::unique_ptr<TChunk> chunk = classIndex >= 0 ? registry.GetItem(classIndex)->ChunkClass.Make(this)
                                                    : std::make_unique<TChunk>(this);
    chunk->ChunkType = type;
    std::string data(length, '\0');
    ReadChecked(stream, data.data(), length);
    chunk->SetBytes(data);

    std::uint8_t crc[4];
    ReadChecked(stream, crc, 4);
    if (GetBE32(crc) != ChunkCRC(type, data.data(), data.size()))
        RaisePNGError(pngmsg::PNG_ERROR_CHUNK_INVALID_CRC);

    // Every later IDAT is appended to the first one already in the list. The new chunk is then
    // discarded and the first is returned, so the list holds one IDAT with all the image data.
    if (dynamic_cast<TChunkIDAT*>(chunk.get())) {
        if (TChunkIDAT* first = Find<TChunkIDAT>()) {
            CheckAllocation("PNG image data", std::uint64_t(first->GetSize()) + length);
            first->Data().Seek(0, soEnd);
            first->Data().WriteString(data);
            // The position goes back to 0 so that the merged data reads from its start.
            first->Data().SetPosition(0);
            return first;
        }
    }
    return AddItem(std::move(chunk));
}

} // namespace kx
