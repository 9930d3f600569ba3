/*
 * Reads and writes the GIF object model: the logical screen header with its global colour map, the
 * trailer, each kind of extension, and the frames with their local colour maps and pixels. A frame
 * loads in a fixed order: its extension list up to the image separator or trailer, then the
 * 10-byte descriptor, then an optional local map, then the pixel data. Extension classes come from
 * a registry keyed by label, and the application extension then picks a subclass by its 11-byte
 * identification. A graphic control extension ties itself to its frame through FGCE, which also
 * holds the frame's transparency. A change to a colour map resets the palette that depends on it,
 * and remapping a map rewrites the pixel indices of every frame that uses it.
 */
#include "imaging/codecs/GifModel.h"

#include "imaging/codecs/GifImage.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kx {

namespace {

// One byte, or -1 at the end of the stream.
int ReadByte(TStream& stream) {
    std::uint8_t b = 0;
    // -1 cannot be a byte value (0..255), so callers detect the end of the stream by testing for a
    // negative result.
    return stream.Read(&b, 1) == 1 ? b : -1;
}

void WriteByte(TStream& stream, std::uint8_t b) {
    stream.WriteBuffer(&b, 1);
}

// Unlike ReadByte, a short read here is an error and throws out-of-data instead of being reported
// to the caller.
void ReadExactly(TStream& stream, void* buffer, int count) {
    if (stream.Read(buffer, count) != count)
        throw GIFException(gifmsg::sOutOfData);
}

// Little-endian: the bytes {0x34, 0x12} give 0x1234.
std::uint16_t Le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// Writes the low byte first; any bits above 16 are dropped.
void PutLe16(std::uint8_t* p, unsigned v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

// The 11 bytes of an identification as the file holds them.
TGIFApplicationRec ApplicationRecOf(const char* bytes) {
    TGIFApplicationRec rec;
    // The identifier's bytes come first and the authentication's follow right after them, matching
    // the file order.
    std::memcpy(rec.Identifier.data(), bytes, rec.Identifier.size());
    std::memcpy(rec.Authentication.data(), bytes + rec.Identifier.size(), rec.Authentication.size());
    return rec;
}

// Reads an identification; false when the stream holds fewer than 11 bytes.
bool ReadApplicationRec(TStream& stream, TGIFApplicationRec& rec) {
    char bytes[11];
    if (stream.Read(bytes, 11) != 11)
        return false;
    rec = ApplicationRecOf(bytes);
    return true;
}

// A registry of extension classes by key, looked up from the last registration backwards so
// that a later registration wins.
template <class TKey> class TGIFClassList {
public:
    // Starts from the built-in entries; Add appends after them, so a registration overrides a
    // built-in with the same key.
    explicit TGIFClassList(std::vector<std::pair<TKey, TGIFExtensionClass>> items)
        : FItems(std::move(items)) {}
    void Add(const TKey& key, TGIFExtensionClass extensionClass) {
        // The lock covers registrations that can run while another thread calls Find.
        std::lock_guard lock(FLock);
        FItems.push_back({key, extensionClass});
    }
    TGIFExtensionClass Find(const TKey& key) {
        std::lock_guard lock(FLock);
        // Searches newest first, so the most recent registration for a key wins.
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
            if (it->first == key)
                return it->second;
        return nullptr;
    }

private:
    // Serialises Add and Find on FItems.
    std::mutex FLock;
    std::vector<std::pair<TKey, TGIFExtensionClass>> FItems;
};

// Extension classes by label, and application extension classes by their 11-byte
// identification; each made on first use.
using TExtensionList = TGIFClassList<std::uint8_t>;
using TAppExtensionList = TGIFClassList<TGIFApplicationRec>;

TExtensionList& ExtensionList() {
    // A function-local static, built once on the first call; C++ makes that initialisation
    // thread-safe.
    static TExtensionList list({{TGIFTextExtension::Label, &TGIFTextExtension::ClassInfo},
                                {TGIFGraphicControlExtension::Label, &TGIFGraphicControlExtension::ClassInfo},
                                {TGIFCommentExtension::Label, &TGIFCommentExtension::ClassInfo},
                                {TGIFApplicationExtension::Label, &TGIFApplicationExtension::ClassInfo}});
    return list;
}

TAppExtensionList& AppExtensionList() {
    static TAppExtensionList list({{ApplicationRecOf("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassInfo},
                                   {ApplicationRecOf("ANIMEXTS1.0"), &TGIFAppExtNSLoop::ClassInfo}});
    return list;
}

// Returning the class itself means there is no more specific class, and this ends FindExtension's
// search.
TGIFExtensionClass SameClass(TGIFExtensionClass self, TStream&) {
    return self;
}

// Factory stored in a ClassInfo's Create slot. A null Create marks a class that FindExtension
// never hands out.
template <class T> std::unique_ptr<TGIFExtension> Make(TGIFSubImage* subImage) {
    return std::make_unique<T>(subImage);
}

// The application extension tells its subclass from the block size and identification. Every
// answer is a class that can load (an identification that cannot be read, or a block size that
// is not 11, gives the unknown application extension, whose load reports what is wrong).
TGIFExtensionClass FindApplicationSubExtension(TGIFExtensionClass, TStream& stream) {
    // The stream stands just after the extension label. At the end of the stream the result is
    // null, which FindExtension passes on as no class.
    const int blockSize = ReadByte(stream);
    if (blockSize < 0)
        return nullptr;
    TGIFApplicationRec ident;
    // Short-circuit: the identification is read only when the block size is 11.
    if (blockSize != 11 || !ReadApplicationRec(stream, ident))
        return &TGIFUnknownAppExtension::ClassInfo;
    // The lookup compares all 11 bytes, identifier and authentication alike.
    const TGIFExtensionClass found = AppExtensionList().Find(ident);
    return found != nullptr ? found : &TGIFUnknownAppExtension::ClassInfo;
}

} // namespace

// ---- items and lists ----

void TGIFItem::Warning(TGIFSeverity severity, const std::string& message) {
    // With no owning image the warning is dropped.
    if (FImage != nullptr)
        FImage->Warning(this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

void TGIFItem::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

template <class T> void TGIFList<T>::Warning(TGIFSeverity severity, const std::string& message) {
    if (FImage != nullptr)
        FImage->Warning(this, severity, message);
}
// Explicit instantiation, so the Warning member defined in this file exists for both list types
// used elsewhere.
template class TGIFList<TGIFExtension>;
template class TGIFList<TGIFSubImage>;

// ---- colour maps of the header and the frames ----

TGIFGlobalColorMap::~TGIFGlobalColorMap() = default;

// Any change to the global map sets the owning image's palette to null; without an image nothing
// happens.
void TGIFGlobalColorMap::Changed() {
    if (FHeader->Image() != nullptr)
        FHeader->Image()->SetPalette(nullptr);
}

void TGIFGlobalColorMap::Warning(TGIFSeverity severity, const std::string& message) {
    if (FHeader->Image() != nullptr)
        FHeader->Image()->Warning(this, severity, message);
}

// Counts only frames whose active map is this one, that is, frames without a local map of their
// own. Pixel indices at or past counts.size() are ignored.
void TGIFGlobalColorMap::BuildHistogram(std::vector<std::int64_t>& counts) {
    TGIFImage* image = FHeader->Image();
    if (image == nullptr)
        return;
    for (int i = 0; i < image->Images().Count(); ++i) {
        TGIFSubImage* frame = image->Images()[i];
        if (&frame->ActiveColorMap() != this)
            continue;
        for (std::size_t p = 0; p < frame->DataSize(); ++p)
            if (frame->Data()[p] < counts.size())
                ++counts[frame->Data()[p]];
    }
}

namespace {

// Replaces each pixel index p with map[p]; indices past the map's end stay as they are. With map
// {2,0,1}, pixel 0 becomes 2, and a transparent index of 1 becomes 0, so the same colour stays
// transparent.
void MapFrame(TGIFSubImage& frame, const std::vector<int>& map) {
    std::uint8_t* data = frame.Data();
    for (std::size_t p = 0; p < frame.DataSize(); ++p)
        if (data[p] < map.size())
            data[p] = std::uint8_t(map[data[p]]);
    if (frame.Transparent() && frame.GraphicControlExtension() != nullptr) {
        const int index = frame.GraphicControlExtension()->TransparentColorIndex();
        if (index < int(map.size()))
            frame.GraphicControlExtension()->SetTransparentColorIndex(map[std::size_t(index)]);
    }
    // The cached bitmap was rendered from the old indices.
    frame.FreeBitmap();
}

} // namespace

// Remaps every frame that draws with this map. Frames that have a local map are left alone.
void TGIFGlobalColorMap::MapImages(const std::vector<int>& map) {
    TGIFImage* image = FHeader->Image();
    if (image == nullptr)
        return;
    for (int i = 0; i < image->Images().Count(); ++i) {
        TGIFSubImage* frame = image->Images()[i];
        if (&frame->ActiveColorMap() == this)
            MapFrame(*frame, map);
    }
}

bool TGIFGlobalColorMap::Optimize() {
    // With no image or no frames there is nothing to optimise, so it reports false without calling
    // DoOptimize.
    if (FHeader->Image() == nullptr || FHeader->Image()->Images().Count() == 0)
        return false;
    return DoOptimize();
}

TGIFLocalColorMap::~TGIFLocalColorMap() = default;

void TGIFLocalColorMap::Changed() {
    FSubImage->SetPalette(nullptr);
}

void TGIFLocalColorMap::Warning(TGIFSeverity severity, const std::string& message) {
    if (FSubImage->Image() != nullptr)
        FSubImage->Image()->Warning(this, severity, message);
}

void TGIFLocalColorMap::BuildHistogram(std::vector<std::int64_t>& counts) {
    // Counts the pixels of this frame only; indices outside counts are skipped.
    for (std::size_t p = 0; p < FSubImage->DataSize(); ++p)
        if (FSubImage->Data()[p] < counts.size())
            ++counts[FSubImage->Data()[p]];
}

void TGIFLocalColorMap::MapImages(const std::vector<int>& map) {
    MapFrame(*FSubImage, map);
}

// ---- header ----

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), FColorMap(this) {
    // Clear empties the map and zeroes the descriptor, giving a fresh header.
    Clear();
}

TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::Clear() {
    FColorMap.Clear();
    FDescriptor = TLogicalScreenDescriptor{};
}

void TGIFHeader::Assign(const TGIFHeader& source) {
    if (&source == this)
        return;
    FColorMap.Assign(source.FColorMap);
    FDescriptor = source.FDescriptor;
}

void TGIFHeader::Assign(const TGIFColorMap& source) {
    // Clear runs first, so the descriptor is reset as well as the map being replaced.
    Clear();
    FColorMap.Assign(source);
}

TGIFVersion TGIFHeader::GetVersion() const {
    // Uses 89a only when a feature of that version is present (a sorted map or a nonzero aspect
    // ratio), and 87a otherwise. For example, an aspect ratio of 49 gives gv89a.
    return FColorMap.Optimized() || FDescriptor.AspectRatio != 0 ? gv89a : gv87a;
}

void TGIFHeader::Prepare() {
    // Builds the packed byte: bit 7 is the global-map flag, bits 4-6 the colour resolution, bit 3
    // the sort flag and bits 0-2 the size field. With resolution 7 and a 4-bit map that is not
    // sorted: 0x80 | 0x70 | 3 = 0xF3.
    std::uint8_t packed = 0;
    const bool hasMap = FColorMap.Count() > 0;
    if (hasMap) {
        packed |= 0x80;
        if (FColorMap.Optimized())
            packed |= 0x08;
    }
    const int resolution = FImage != nullptr ? FImage->ColorResolution() : ColorResolution();
    packed |= std::uint8_t((resolution & 7) << 4);
    // Without a map, the size field comes from the image's bit depth, or 0 when there is no image.
    const int bits =
        hasMap ? FColorMap.BitsPerPixel() - 1 : (FImage != nullptr ? FImage->BitsPerPixel() - 1 : 0);
    packed |= std::uint8_t(bits & 7);
    FDescriptor.PackedFields = packed;
}

void TGIFHeader::SaveToStream(TStream& stream) {
    // The owning image's version takes precedence over the header's own choice.
    const TGIFVersion version = FImage != nullptr ? FImage->Version() : GetVersion();
    if (version == gvUnknown)
        throw GIFException(gifmsg::sBadVersion);
    // Prepare must run before writing, so the packed byte matches the map as it is now.
    Prepare();
    std::uint8_t bytes[13];
    std::memcpy(bytes, "GIF", 3);
    std::memcpy(bytes + 3, GIFVersions[version].data(), 3);
    PutLe16(bytes + 6, FDescriptor.ScreenWidth);
    PutLe16(bytes + 8, FDescriptor.ScreenHeight);
    bytes[10] = FDescriptor.PackedFields;
    bytes[11] = FDescriptor.BackgroundColorIndex;
    bytes[12] = FDescriptor.AspectRatio;
    stream.WriteBuffer(bytes, 13);
    // Prepare sets this flag only when the map has entries, so an empty map is never written.
    if (FDescriptor.PackedFields & 0x80)
        FColorMap.SaveToStream(stream);
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    const std::int64_t start = stream.Position();
    char signature[6];
    ReadExactly(stream, signature, 6);
    auto isGif = [&] {
        // The comparison is case-insensitive, so "gif" is accepted too. The three version
        // characters are not checked.
        return std::toupper(std::uint8_t(signature[0])) == 'G' &&
               std::toupper(std::uint8_t(signature[1])) == 'I' &&
               std::toupper(std::uint8_t(signature[2])) == 'F';
    };
    if (!isGif()) {
        // Some files carry four bytes of their own before the signature.
        stream.SetPosition(start + 4);
        ReadExactly(stream, signature, 6);
        if (!isGif())
            throw GIFException(gifmsg::sBadSignature);
    }
    std::uint8_t d[7];
    ReadExactly(stream, d, 7);
    FDescriptor.ScreenWidth = Le16(d);
    FDescriptor.ScreenHeight = Le16(d + 2);
    FDescriptor.PackedFields = d[4];
    FDescriptor.BackgroundColorIndex = d[5];
    FDescriptor.AspectRatio = d[6];
    if (FDescriptor.PackedFields & 0x80)
        FColorMap.LoadFromStream(stream, 2 << (FDescriptor.PackedFields & 7));
    else
        FColorMap.Clear();
}

void TGIFHeader::SetBackgroundColorIndex(int index) {
    // An index outside a non-empty map warns and becomes 0. With an empty map any index is kept,
    // truncated to a byte (300 is stored as 44).
    if ((index < 0 || index >= FColorMap.Count()) && FColorMap.Count() > 0) {
        Warning(gsWarning, gifmsg::sBadColorIndex);
        index = 0;
    }
    FDescriptor.BackgroundColorIndex = std::uint8_t(index);
}

TColor TGIFHeader::BackgroundColor() {
    return FColorMap.GetColor(FDescriptor.BackgroundColorIndex);
}

void TGIFHeader::SetBackgroundColor(TColor color) {
    // Stores whatever index AddUnique returns, after the same range check.
    SetBackgroundColorIndex(FColorMap.AddUnique(color));
}

// ---- trailer ----

void TGIFTrailer::SaveToStream(TStream& stream) {
    WriteByte(stream, ';');
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
    // A missing byte at the end of the stream is accepted silently; any byte other than ';' only
    // warns.
    const int b = ReadByte(stream);
    if (b >= 0 && b != ';')
        Warning(gsWarning, gifmsg::sBadTrailer);
}

// ---- extensions ----

const TGIFExtensionClassInfo TGIFExtension::ClassInfo = {"TGIFExtension", nullptr, SameClass};
const TGIFExtensionClassInfo TGIFGraphicControlExtension::ClassInfo = {
    "TGIFGraphicControlExtension", Make<TGIFGraphicControlExtension>, SameClass};
const TGIFExtensionClassInfo TGIFTextExtension::ClassInfo = {"TGIFTextExtension", Make<TGIFTextExtension>,
                                                             SameClass};
const TGIFExtensionClassInfo TGIFCommentExtension::ClassInfo = {"TGIFCommentExtension",
                                                                Make<TGIFCommentExtension>, SameClass};
// Has no factory, so FindExtension can hand it out only through FindApplicationSubExtension's
// answer.
const TGIFExtensionClassInfo TGIFApplicationExtension::ClassInfo = {"TGIFApplicationExtension", nullptr,
                                                                    FindApplicationSubExtension};
const TGIFExtensionClassInfo TGIFUnknownAppExtension::ClassInfo = {"TGIFUnknownAppExtension",
                                                                   Make<TGIFUnknownAppExtension>, SameClass};
const TGIFExtensionClassInfo TGIFUnknownExtension::ClassInfo = {"TGIFUnknownExtension",
                                                                Make<TGIFUnknownExtension>, SameClass};
const TGIFExtensionClassInfo TGIFAppExtNSLoop::ClassInfo = {"TGIFAppExtNSLoop", Make<TGIFAppExtNSLoop>,
                                                            SameClass};

// A null frame leaves the extension without an image, so its warnings are dropped.
TGIFExtension::TGIFExtension(TGIFSubImage* subImage)
    : TGIFItem(subImage != nullptr ? subImage->Image() : nullptr), FSubImage(subImage) {}

void TGIFExtension::SaveToStream(TStream& stream) {
    // The extension introducer '!' followed by this class's label.
    const std::uint8_t head[2] = {'!', GetExtensionType()};
    stream.WriteBuffer(head, 2);
}

void TGIFExtension::LoadFromStream(TStream& stream) {
    std::uint8_t head[2];
    ReadExactly(stream, head, 2);
    if (head[0] != '!')
        throw GIFException(gifmsg::sBadExtensionLabel);
    // Throws when the label read does not match this class, so a wrongly chosen class cannot load
    // another extension's bytes.
    if (head[1] != GetExtensionType())
        throw GIFException(gifmsg::sBadExtensionInstance);
}

// Called with the stream just after '!'. It always returns the stream to that position, so the
// chosen class reads the extension from the start.
TGIFExtensionClass TGIFExtension::FindExtension(TStream& stream) {
    const std::int64_t start = stream.Position();
    const int label = ReadByte(stream);
    TGIFExtensionClass result = nullptr;
    if (label >= 0) {
        result = ExtensionList().Find(std::uint8_t(label));
        const std::int64_t afterLabel = stream.Position();
        // A class may name a more specific one; each is asked from the same place.
        for (int depth = 0; result != nullptr && depth < 8; ++depth) {
            stream.SetPosition(afterLabel);
            TGIFExtensionClass next = result->FindSubExtension(result, stream);
            if (next == result)
                break;
            result = next;
        }
        // A class without a factory, such as the application extension when the stream ends after
        // its label, counts as not found.
        if (result != nullptr && result->Create == nullptr)
            result = nullptr;
    }
    stream.SetPosition(start);
    return result;
}

// Added after the built-ins, so it overrides any earlier class for the same label.
void TGIFExtension::RegisterExtension(std::uint8_t label, TGIFExtensionClass extensionClass) {
    ExtensionList().Add(label, extensionClass);
}

// Graphic control extension.

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {
    // Only the first graphic control extension made for a frame becomes its FGCE; later ones do
    // not replace it.
    if (FSubImage != nullptr && FSubImage->FGCE == nullptr)
        FSubImage->FGCE = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    // Detaches only when it is the frame's registered extension, and drops the transparency and
    // mask that depended on it.
    if (FSubImage != nullptr && FSubImage->FGCE == this) {
        FSubImage->FGCE = nullptr;
        FSubImage->FTransparent = false;
        FSubImage->FreeMask();
    }
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    // Six bytes: block size, packed fields, delay (little-endian), transparent index and
    // terminator, written as stored.
    std::uint8_t r[6] = {
        FGCExtension.BlockSize, FGCExtension.PackedFields, 0, 0, FGCExtension.TransparentColorIndex,
        FGCExtension.Terminator};
    PutLe16(r + 2, FGCExtension.DelayTime);
    stream.WriteBuffer(r, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    // Zero-initialised, so a short read leaves zeros in the fields it missed; this only warns.
    std::uint8_t r[6] = {};
    if (stream.Read(r, 6) != 6)
        Warning(gsWarning, gifmsg::sOutOfData);
    FGCExtension.BlockSize = r[0];
    FGCExtension.PackedFields = r[1];
    FGCExtension.DelayTime = Le16(r + 2);
    FGCExtension.TransparentColorIndex = r[4];
    FGCExtension.Terminator = r[5];
    // Bit 0 is the transparency flag. It can only set the frame's flag here; the frame's Clear
    // resets it before loading.
    if ((r[1] & 1) && FSubImage != nullptr)
        FSubImage->FTransparent = true;
}

void TGIFGraphicControlExtension::SetTransparent(bool value) {
    // Bit 0 of the packed fields. The frame's bitmap and mask are freed because rendering depends
    // on transparency.
    FGCExtension.PackedFields =
        std::uint8_t(value ? FGCExtension.PackedFields | 1 : FGCExtension.PackedFields & ~1);
    if (FSubImage != nullptr) {
        FSubImage->FTransparent = value;
        FSubImage->FreeBitmap();
        FSubImage->FreeMask();
    }
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int index) {
    if (FSubImage != nullptr) {
        const TGIFColorMap& map = FSubImage->ActiveColorMap();
        // Same rule as the background index: out of range warns and becomes 0, and with an empty
        // map the index is kept.
        if ((index < 0 || index >= map.Count()) && map.Count() > 0) {
            Warning(gsWarning, gifmsg::sBadColorIndex);
            index = 0;
        }
    }
    FGCExtension.TransparentColorIndex = std::uint8_t(index);
}

TColor TGIFGraphicControlExtension::TransparentColor() {
    return FSubImage->ActiveColorMap().GetColor(FGCExtension.TransparentColorIndex);
}

void TGIFGraphicControlExtension::SetTransparentColor(TColor color) {
    SetTransparentColorIndex(FSubImage->ActiveColorMap().AddUnique(color));
}

void TGIFGraphicControlExtension::SetUserInput(bool value) {
    // Bit 1 is the user-input flag.
    FGCExtension.PackedFields =
        std::uint8_t(value ? FGCExtension.PackedFields | 2 : FGCExtension.PackedFields & ~2);
}

void TGIFGraphicControlExtension::SetDisposal(TDisposalMethod value) {
    // Disposal is kept in bits 2-4. Disposal 2 gives (packed & ~0x1C) | 0x08.
    FGCExtension.PackedFields = std::uint8_t((FGCExtension.PackedFields & ~0x1C) | ((value & 7) << 2));
}

// Text sub-blocks.

void ReadGIFStrings(TStream& stream, TStringList& strings) {
    // Each sub-block becomes one string. A length of 0, or the end of the stream (-1), stops the
    // loop; a sub-block cut short throws.
    strings.Clear();
    int length = ReadByte(stream);
    while (length > 0) {
        std::string s(std::size_t(length), '\0');
        ReadExactly(stream, s.data(), length);
        strings.Add(s);
        length = ReadByte(stream);
    }
}

void WriteGIFStrings(TStream& stream, const TStringList& strings) {
    for (int i = 0; i < strings.Count(); ++i) {
        const std::string& s = strings.Strings(i);
        // Strings longer than 255 bytes are split, so 600 characters go out as blocks of 255, 255
        // and 90 and read back as three strings. An empty string writes nothing, since a zero
        // length would end the sequence.
        for (std::size_t at = 0; at < s.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, s.size() - at);
            WriteByte(stream, std::uint8_t(n));
            stream.WriteBuffer(s.data() + at, std::int64_t(n));
        }
    }
    WriteByte(stream, 0);
}

void TGIFTextExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    const auto& t = FPlainTextExtension;
    // The 13 bytes are the block size followed by the fields in file order; the aggregate
    // initialiser zeroes the rest first.
    std::uint8_t r[13] = {t.BlockSize};
    PutLe16(r + 1, t.Left);
    PutLe16(r + 3, t.Top);
    PutLe16(r + 5, t.Width);
    PutLe16(r + 7, t.Height);
    r[9] = t.CellWidth;
    r[10] = t.CellHeight;
    r[11] = t.TextFGColorIndex;
    r[12] = t.TextBGColorIndex;
    stream.WriteBuffer(r, 13);
    WriteGIFStrings(stream, FText);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    std::uint8_t r[13];
    ReadExactly(stream, r, 13);
    auto& t = FPlainTextExtension;
    t.BlockSize = r[0];
    t.Left = Le16(r + 1);
    t.Top = Le16(r + 3);
    t.Width = Le16(r + 5);
    t.Height = Le16(r + 7);
    t.CellWidth = r[9];
    t.CellHeight = r[10];
    t.TextFGColorIndex = r[11];
    t.TextBGColorIndex = r[12];
    ReadGIFStrings(stream, FText);
}

TColor TGIFTextExtension::ForegroundColor() {
    // Both text colours resolve through the frame's active map.
    return FSubImage->ActiveColorMap().GetColor(ForegroundColorIndex());
}
void TGIFTextExtension::SetForegroundColor(TColor color) {
    SetForegroundColorIndex(FSubImage->ActiveColorMap().AddUnique(color));
}
TColor TGIFTextExtension::BackgroundColor() {
    return FSubImage->ActiveColorMap().GetColor(BackgroundColorIndex());
}
void TGIFTextExtension::SetBackgroundColor(TColor color) {
    SetBackgroundColorIndex(FSubImage->ActiveColorMap().AddUnique(color));
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    WriteGIFStrings(stream, FText);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    ReadGIFStrings(stream, FText);
}

// Application extensions.

namespace {

// The first characters of the value, a shorter one padded with blanks.
template <std::size_t N> void SetPadded(std::array<char, N>& field, const std::string& value) {
    // Copies the first N characters; anything shorter is padded with blanks and anything longer is
    // cut.
    for (std::size_t i = 0; i < N; ++i)
        field[i] = i < value.size() ? value[i] : ' ';
}

void WriteApplicationRec(TStream& stream, const TGIFApplicationRec& rec) {
    // Writes only the 11 identification bytes; the caller writes the block size before them.
    stream.WriteBuffer(rec.Identifier.data(), std::int64_t(rec.Identifier.size()));
    stream.WriteBuffer(rec.Authentication.data(), std::int64_t(rec.Authentication.size()));
}

} // namespace

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {
    // A new extension starts with an all-blank identification.
    FIdent.Identifier.fill(' ');
    FIdent.Authentication.fill(' ');
}

void TGIFApplicationExtension::SetIdentifier(const std::string& value) {
    SetPadded(FIdent.Identifier, value);
}

void TGIFApplicationExtension::SetAuthentication(const std::string& value) {
    SetPadded(FIdent.Authentication, value);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    // On save the block size is always 11, whatever block size was read.
    WriteByte(stream, 11);
    WriteApplicationRec(stream, FIdent);
    SaveData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    const int blockSize = ReadByte(stream);
    if (blockSize < 0)
        throw GIFException(gifmsg::sOutOfData);
    // Sizes below 10 are rejected. A size of 10 is still read as 11 bytes, so the identification's
    // last byte is also the first byte of the data.
    if (blockSize < 10)
        throw GIFException(gifmsg::sBadBlockSize);
    if (!ReadApplicationRec(stream, FIdent))
        throw GIFException(gifmsg::sOutOfData);
    // A block of 10 bytes steps back one; a larger one skips its surplus.
    stream.Seek(blockSize - 11, soCurrent);
    // The subclass reads its sub-blocks from here.
    LoadData(stream);
}

void TGIFApplicationExtension::RegisterExtension(const std::string& identification,
                                                 TGIFExtensionClass extensionClass) {
    TGIFApplicationRec rec;
    // The first characters go to the identifier and those from the ninth on to the authentication,
    // so "NETSCAPE2.0" becomes "NETSCAPE" and "2.0".
    SetPadded(rec.Identifier, identification);
    SetPadded(rec.Authentication, identification.size() > 8 ? identification.substr(8) : std::string());
    AppExtensionList().Add(rec, extensionClass);
}

void TGIFBlock::SaveToStream(TStream& stream) const {
    // The length byte is the size truncated to a byte; blocks made by loading come from a length
    // byte, so they fit.
    WriteByte(stream, std::uint8_t(FData.size()));
    stream.WriteBuffer(FData.data(), std::int64_t(FData.size()));
}

void TGIFBlock::LoadFromStream(TStream& stream) {
    // The buffer's size was fixed when the block was made; a short read throws.
    ReadExactly(stream, FData.data(), int(FData.size()));
}

void TGIFUnknownAppExtension::SaveData(TStream& stream) {
    // The stored sub-blocks go out as read, followed by the 0 terminator.
    for (const TGIFBlock& block : FBlocks)
        block.SaveToStream(stream);
    WriteByte(stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream& stream) {
    FBlocks.clear();
    // Reads length-prefixed sub-blocks until a 0 length or the end of the stream.
    int length = ReadByte(stream);
    while (length > 0) {
        TGIFBlock block(length);
        block.LoadFromStream(stream);
        FBlocks.push_back(std::move(block));
        length = ReadByte(stream);
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {
    // A new loop extension identifies itself as NETSCAPE 2.0. On load, the identification read
    // from the file replaces this one.
    SetIdentifier("NETSCAPE");
    SetAuthentication("2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
    // The loop sub-block: length 3, id 1, then the loop count in little-endian order.
    std::uint8_t loop[4] = {3, 1, 0, 0};
    PutLe16(loop + 2, FLoops);
    stream.WriteBuffer(loop, 4);
    // The buffer-size sub-block (length 5, id 2, 32-bit little-endian value) is written only when
    // the value is nonzero.
    if (FBufferSize != 0) {
        const std::uint8_t buffer[6] = {5,
                                        2,
                                        std::uint8_t(FBufferSize),
                                        std::uint8_t(FBufferSize >> 8),
                                        std::uint8_t(FBufferSize >> 16),
                                        std::uint8_t(FBufferSize >> 24)};
        stream.WriteBuffer(buffer, 6);
    }
    WriteByte(stream, 0);
}

void TGIFAppExtNSLoop::LoadData(TStream& stream) {
    int length = ReadByte(stream);
    while (length > 0) {
        // 255 bytes are enough, because a sub-block length is a single byte.
        std::uint8_t block[255];
        ReadExactly(stream, block, length);
        // The sub-block id is the low 3 bits of its first byte, so 0x09 counts as 1. Other ids are
        // skipped.
        switch (block[0] & 7) {
        case 1:
            // The length check makes sure the bytes decoded below were actually read in this
            // sub-block.
            if (length < 3)
                throw GIFException(gifmsg::sInvalidData);
            FLoops = Le16(block + 1);
            break;
        case 2:
            if (length < 5)
                throw GIFException(gifmsg::sInvalidData);
            // block[4] is widened to 32 bits before the shift by 24, so a byte of 0x80 or more
            // does not overflow int.
            FBufferSize = std::uint32_t(block[1] | block[2] << 8 | block[3] << 16) | std::uint32_t(block[4])
                                                                                         << 24;
            break;
        default:
            break;
        }
        length = ReadByte(stream);
    }
}

void TGIFUnknownExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    for (const TGIFBlock& block : FBlocks)
        block.SaveToStream(stream);
    WriteByte(stream, 0);
}

void TGIFUnknownExtension::LoadFromStream(TStream& stream) {
    // The base LoadFromStream is not used, because any label is accepted here; the label is kept
    // in FLabel.
    std::uint8_t head[2];
    ReadExactly(stream, head, 2);
    if (head[0] != '!')
        throw GIFException(gifmsg::sBadExtensionLabel);
    FLabel = head[1];
    FBlocks.clear();
    int length = ReadByte(stream);
    while (length > 0) {
        TGIFBlock block(length);
        block.LoadFromStream(stream);
        FBlocks.push_back(std::move(block));
        length = ReadByte(stream);
    }
}

void TGIFExtensionList::LoadFromStream(TStream& stream) {
    // Reads extensions until the image separator ',' or the trailer ';'. The stopping byte is put
    // back so the frame reads it.
    int b = ReadByte(stream);
    if (b < 0)
        return;
    while (b != ',' && b != ';') {
        // Any other byte warns and ends the list; the seek after the loop puts that byte back too.
        if (b != '!') {
            Warning(gsWarning, gifmsg::sBadExtensionLabel);
            break;
        }
        TGIFExtensionClass extensionClass = TGIFExtension::FindExtension(stream);
        if (extensionClass == nullptr) {
            // Extensions of other labels are kept as read, so that a file with one still prints.
            if (stream.Position() >= stream.Size())
                throw GIFException(gifmsg::sOutOfData);
            Warning(gsWarning, gifmsg::sUnknownExtension);
            extensionClass = &TGIFUnknownExtension::ClassInfo;
        }
        // Steps back over '!', which every LoadFromStream expects to read.
        stream.Seek(-1, soCurrent);
        // Create is never null here: FindExtension clears classes without a factory, and the
        // unknown extension has one.
        std::unique_ptr<TGIFExtension> extension = extensionClass->Create(FSubImage);
        extension->LoadFromStream(stream);
        Add(std::move(extension));
        b = ReadByte(stream);
        // At the end of the stream it returns without stepping back.
        if (b < 0)
            return;
    }
    stream.Seek(-1, soCurrent);
}

// ---- frames ----

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), FExtensions(image, this), FColorMap(this) {}

TGIFSubImage::~TGIFSubImage() {
    // Extensions are destroyed first, while the bitmap and mask still exist, because a graphic
    // control extension's destructor calls back into this frame.
    FExtensions.Clear();
    FBitmap.reset();
    FMask.reset();
}

void TGIFSubImage::Clear() {
    // The extensions' destructors already detach a registered FGCE; the explicit reset below
    // covers every case.
    FExtensions.Clear();
    FColorMap.Clear();
    FreeImage();
    FImageDescriptor.Width = 0;
    FImageDescriptor.Height = 0;
    FTransparent = false;
    FGCE = nullptr;
    FreeBitmap();
    FreeMask();
}

bool TGIFSubImage::Empty() const {
    // An empty frame saves only its extensions.
    return FData.empty() || Width() == 0 || Height() == 0;
}

void TGIFSubImage::SetInterlaced(bool value) {
    // Bit 6 of the descriptor's packed fields is the interlace flag.
    FImageDescriptor.PackedFields =
        std::uint8_t(value ? FImageDescriptor.PackedFields | 0x40 : FImageDescriptor.PackedFields & ~0x40);
}

TGIFVersion TGIFSubImage::GetVersion() const {
    // Any extension at all makes the frame need 89a.
    return FColorMap.Optimized() || FExtensions.Count() > 0 ? gv89a : gv87a;
}

// Uses the local map if it has entries, else the image's global map if that has entries, else the
// empty local map. Without an image it is always the local map.
TGIFColorMap& TGIFSubImage::ActiveColorMap() {
    if (FColorMap.Count() > 0 || FImage == nullptr)
        return FColorMap;
    if (FImage->ColorMap().Count() > 0)
        return FImage->ColorMap();
    return FColorMap;
}

int TGIFSubImage::TransparentIndex() const {
    // 0 when the frame has no graphic control extension.
    return FGCE != nullptr ? FGCE->TransparentColorIndex() : 0;
}

int TGIFSubImage::GetBounds(int index) const {
    // Indices 1 to 4 are left, top, width and height; any other index gives 0.
    switch (index) {
    case 1:
        return FImageDescriptor.Left;
    case 2:
        return FImageDescriptor.Top;
    case 3:
        return FImageDescriptor.Width;
    case 4:
        return FImageDescriptor.Height;
    default:
        return 0;
    }
}

void TGIFSubImage::SetBounds(int index, int value) {
    int bounds[4] = {Left(), Top(), Width(), Height()};
    // Indices outside 1..4 are ignored.
    if (index < 1 || index > 4)
        return;
    bounds[index - 1] = value;
    DoSetBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
}

void TGIFSubImage::DoSetBounds(int left, int top, int width, int height) {
    // Each value is clamped to the 16-bit range that the descriptor stores.
    left = std::clamp(left, 0, 0xFFFF);
    top = std::clamp(top, 0, 0xFFFF);
    width = std::clamp(width, 0, 0xFFFF);
    height = std::clamp(height, 0, 0xFFFF);
    const bool resized = width != Width() || height != Height();
    FImageDescriptor.Left = std::uint16_t(left);
    FImageDescriptor.Top = std::uint16_t(top);
    FImageDescriptor.Width = std::uint16_t(width);
    FImageDescriptor.Height = std::uint16_t(height);
    // A change of size discards the pixels and makes a zero-filled buffer of the new size.
    if (resized) {
        FreeBitmap();
        FreeMask();
        FreeImage();
        NewImage();
    }
    if (FImage == nullptr)
        return;
    bool warned = false;
    // Grows the screen to fit the frame, warning only when the screen already had a size. With a
    // screen width of 100, a left of 80 and a width of 40: 120 > 100, so it warns and the width
    // becomes 120.
    if (FImage->Width() < left + width) {
        if (FImage->Width() > 0) {
            Warning(gsWarning, gifmsg::sBadWidth);
            warned = true;
        }
        // left + width can reach 0x1FFFE, hence the cap.
        FImage->SetWidth(std::min(left + width, 0xFFFF));
    }
    if (FImage->Height() < top + height) {
        if (FImage->Height() > 0) {
            Warning(gsWarning, gifmsg::sBadHeight);
            warned = true;
        }
        FImage->SetHeight(std::min(top + height, 0xFFFF));
    }
    // One summary warning follows the per-dimension ones.
    if (warned)
        Warning(gsWarning, gifmsg::sScreenSizeExceeded);
}

std::uint8_t TGIFSubImage::Pixels(int x, int y) {
    // Only x is checked here; Scanline checks y.
    if (x < 0 || x >= Width())
        throw GIFException(gifmsg::sBadPixelCoordinates);
    return Scanline(y)[x];
}

void TGIFSubImage::SetPixels(int x, int y, std::uint8_t value) {
    if (x < 0 || x >= Width())
        throw GIFException(gifmsg::sBadPixelCoordinates);
    Scanline(y)[x] = value;
    // The cached bitmap no longer matches the pixels.
    FreeBitmap();
}

std::uint8_t* TGIFSubImage::Scanline(int y) {
    if (y < 0 || y >= Height())
        throw GIFException(gifmsg::sBadPixelCoordinates);
    NeedImage();
    // The row offset uses size_t, because 65535 × 65535 overflows int.
    return FData.data() + std::size_t(y) * std::size_t(Width());
}

void TGIFSubImage::NeedImage() {
    if (FData.empty())
        NewImage();
    // NewImage leaves the buffer empty for a zero-sized frame, so this throws.
    if (FData.empty())
        throw GIFException(gifmsg::sEmptyImage);
}

void TGIFSubImage::NewImage() {
    FData.clear();
    FRowsRead = -1; // pixels made anew: what a file gave no longer counts
    FSteppedOver = false;
    // The 64-bit product holds 65535 × 65535.
    const std::int64_t size = std::int64_t(Width()) * Height();
    if (size == 0)
        return;
    // The allocation check runs before any memory is taken.
    CheckImageAllocation("GIF frame", Width(), Height(), 8);
    FData.assign(std::size_t(size), 0);
}

void TGIFSubImage::FreeImage() {
    FData.clear();
    FRowsRead = -1;
    FSteppedOver = false;
    // Unlike NewImage's clear, this also releases the buffer's capacity.
    FData.shrink_to_fit();
}

void TGIFSubImage::Prepare() {
    // Without a local map, only the interlace bit and the bits under 0x18 are kept. With a map the
    // byte is rebuilt: a 4-bit, unsorted, interlaced map gives 0x80 | 0x40 | 3 = 0xC3.
    std::uint8_t& packed = FImageDescriptor.PackedFields;
    if (FColorMap.Count() == 0) {
        packed &= 0x40 | 0x10 | 0x08;
    } else {
        packed = std::uint8_t(0x80 | (packed & 0x40) | (FColorMap.Optimized() ? 0x20 : 0) |
                              ((FColorMap.BitsPerPixel() - 1) & 7));
    }
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    FExtensions.SaveToStream(stream);
    if (Empty())
        return;
    Prepare();
    std::uint8_t d[10];
    // The separator is written as stored; a loaded frame keeps the byte it read.
    d[0] = FImageDescriptor.Separator;
    PutLe16(d + 1, FImageDescriptor.Left);
    PutLe16(d + 3, FImageDescriptor.Top);
    PutLe16(d + 5, FImageDescriptor.Width);
    PutLe16(d + 7, FImageDescriptor.Height);
    d[9] = FImageDescriptor.PackedFields;
    stream.WriteBuffer(d, 10);
    FColorMap.SaveToStream(stream);
    Compress(stream);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    // Clear first, so nothing from an earlier load survives.
    Clear();
    FExtensions.LoadFromStream(stream);
    // Peeks at the next byte and steps back, so the descriptor is read from its first byte.
    const int b = ReadByte(stream);
    if (b < 0)
        return;
    stream.Seek(-1, soCurrent);
    // The trailer or a 0 means no frame follows; the stream stays at that byte for the caller.
    if (b == ';' || b == 0)
        return;
    std::uint8_t d[10];
    ReadExactly(stream, d, 10);
    FImageDescriptor.Separator = d[0];
    FImageDescriptor.Left = Le16(d + 1);
    FImageDescriptor.Top = Le16(d + 3);
    FImageDescriptor.Width = Le16(d + 5);
    FImageDescriptor.Height = Le16(d + 7);
    FImageDescriptor.PackedFields = d[9];
    // A zero width or height is replaced by the screen size when there is an image, and warns
    // either way.
    if (FImageDescriptor.Width == 0 || FImageDescriptor.Height == 0) {
        if (FImage != nullptr) {
            FImageDescriptor.Width = std::uint16_t(FImage->Width());
            FImageDescriptor.Height = std::uint16_t(FImage->Height());
        }
        Warning(gsWarning, gifmsg::sScreenSizeExceeded);
    }
    if (FImageDescriptor.PackedFields & 0x80)
        FColorMap.LoadFromStream(stream, 2 << (FImageDescriptor.PackedFields & 7));
    Decompress(stream);
    // With this flag set the bitmap is rendered right after decoding.
    if (GIFImageRenderOnLoad)
        GetBitmap();
}

} // namespace kx
