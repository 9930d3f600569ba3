// The GIF file held in memory as a tree of small objects, each reading and writing its own piece
// of the file: the header with the logical screen and the global colour table, the frames
// (TGIFSubImage) with their extensions, local colour tables and pixels, and the trailer. The
// graphic class TGIFImage (GifImage.h) owns the tree.
#pragma once

#include "imaging/codecs/GifColorMap.h"
#include "imaging/codecs/GifTypes.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Geometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TBitmap;
class TCanvas;
class TGraphic;
class TGIFImage;
class TGIFHeader;
class TGIFSubImage;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TStream;

// The common base of the parts of the file.
class TGIFItem {
public:
    explicit TGIFItem(TGIFImage* image) : FImage(image) {}
    virtual ~TGIFItem() = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    TGIFImage* Image() const { return FImage; }
    virtual TGIFVersion GetVersion() const { return gv87a; }
    // Passes the report to the owning image's Warning.
    virtual void Warning(TGIFSeverity severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);

protected:
    TGIFImage* FImage;
};

// An owning list of items in file order.
template <class T> class TGIFList {
public:
    explicit TGIFList(TGIFImage* image) : FImage(image) {}
    virtual ~TGIFList() { Clear(); }
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    TGIFImage* Image() const { return FImage; }
    int Count() const { return int(FItems.size()); }
    T* Items(int index) const { return FItems.at(std::size_t(index)).get(); }
    T* operator[](int index) const { return Items(index); }
    T* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    T* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    int IndexOf(const T* item) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == item)
                return int(i);
        return -1;
    }
    int Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return Count() - 1;
    }
    void Insert(int index, std::unique_ptr<T> item) {
        FItems.insert(FItems.begin() + std::clamp(index, 0, Count()), std::move(item));
    }
    void Exchange(int a, int b) { std::swap(FItems.at(std::size_t(a)), FItems.at(std::size_t(b))); }
    void Move(int from, int to) {
        auto item = std::move(FItems.at(std::size_t(from)));
        FItems.erase(FItems.begin() + from);
        FItems.insert(FItems.begin() + std::clamp(to, 0, Count()), std::move(item));
    }
    // Removes and frees the item.
    void Delete(int index) {
        auto item = std::move(FItems.at(std::size_t(index)));
        FItems.erase(FItems.begin() + index);
        item.reset();
    }
    // Takes the item out of the list; the caller owns it.
    std::unique_ptr<T> Remove(const T* item) {
        const int index = IndexOf(item);
        if (index < 0)
            return nullptr;
        auto owned = std::move(FItems[std::size_t(index)]);
        FItems.erase(FItems.begin() + index);
        return owned;
    }
    // Deletes every item from the front.
    void Clear() {
        while (!FItems.empty())
            Delete(0);
    }
    void SaveToStream(TStream& stream) {
        for (auto& item : FItems)
            item->SaveToStream(stream);
    }
    void Warning(TGIFSeverity severity, const std::string& message);

protected:
    TGIFImage* FImage;
    std::vector<std::unique_ptr<T>> FItems;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* header) : FHeader(header) {}
    ~TGIFGlobalColorMap() override;
    void Changed() override;
    void Warning(TGIFSeverity severity, const std::string& message) override;
    void BuildHistogram(std::vector<std::int64_t>& counts) override;
    void MapImages(const std::vector<int>& map) override;
    // False when the image has no frames.
    bool Optimize() override;

private:
    TGIFHeader* FHeader;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* subImage) : FSubImage(subImage) {}
    ~TGIFLocalColorMap() override;
    void Changed() override;
    void Warning(TGIFSeverity severity, const std::string& message) override;
    void BuildHistogram(std::vector<std::int64_t>& counts) override;
    void MapImages(const std::vector<int>& map) override;

private:
    TGIFSubImage* FSubImage;
};

struct TLogicalScreenDescriptor {
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t PackedFields = 0;
    std::uint8_t BackgroundColorIndex = 0;
    std::uint8_t AspectRatio = 0;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    ~TGIFHeader() override;

    // Empty map, every descriptor byte 0.
    void Clear();
    void Assign(const TGIFHeader& source);
    void Assign(const TGIFColorMap& source);
    // Packed fields from the maps of the image.
    void Prepare();
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    TGIFVersion GetVersion() const override;

    TGIFGlobalColorMap& ColorMap() { return FColorMap; }
    const TGIFGlobalColorMap& ColorMap() const { return FColorMap; }
    TLogicalScreenDescriptor& Descriptor() { return FDescriptor; }
    const TLogicalScreenDescriptor& Descriptor() const { return FDescriptor; }
    int Width() const { return FDescriptor.ScreenWidth; }
    int Height() const { return FDescriptor.ScreenHeight; }
    int BackgroundColorIndex() const { return FDescriptor.BackgroundColorIndex; }
    // An index beyond a non-empty map warns "Invalid color index" and stores 0.
    void SetBackgroundColorIndex(int index);
    TColor BackgroundColor();
    void SetBackgroundColor(TColor color);
    int AspectRatio() const { return FDescriptor.AspectRatio; }
    void SetAspectRatio(int value) { FDescriptor.AspectRatio = std::uint8_t(value); }
    int BitsPerPixel() const { return FColorMap.BitsPerPixel(); }
    int ColorResolution() const { return FColorMap.BitsPerPixel() - 1; }

private:
    TGIFGlobalColorMap FColorMap;
    TLogicalScreenDescriptor FDescriptor;
};

class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void SaveToStream(TStream& stream) override;
    // A byte other than ";" warns "Invalid Image trailer"; the end of the stream is accepted.
    void LoadFromStream(TStream& stream) override;
};

// A class reference of the extension registries: a name, a factory and the class's way of
// telling a more specific class from the bytes that follow the label.
struct TGIFExtensionClassInfo;
using TGIFExtensionClass = const TGIFExtensionClassInfo*;
struct TGIFExtensionClassInfo {
    const char* Name;
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage* subImage);
    // Positioned after the label; answers this class, another one, or none.
    TGIFExtensionClass (*FindSubExtension)(TGIFExtensionClass self, TStream& stream);
};

class TGIFExtension : public TGIFItem {
public:
    static const TGIFExtensionClassInfo ClassInfo;

    explicit TGIFExtension(TGIFSubImage* subImage);
    TGIFVersion GetVersion() const override { return gv89a; }
    virtual std::uint8_t GetExtensionType() const = 0;
    virtual TGIFExtensionClass ClassType() const = 0;
    TGIFSubImage* SubImage() const { return FSubImage; }
    // "!" and the label.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    // The class for the extension at the stream's position (which is kept), or none.
    static TGIFExtensionClass FindExtension(TStream& stream);
    // A later registration of a label wins.
    static void RegisterExtension(std::uint8_t label, TGIFExtensionClass extensionClass);

protected:
    TGIFSubImage* FSubImage;
};

struct TGIFGCERec {
    std::uint8_t BlockSize = 4;
    std::uint8_t PackedFields = 0;
    std::uint16_t DelayTime = 0;
    std::uint8_t TransparentColorIndex = 0;
    std::uint8_t Terminator = 0;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = 0xF9;
    static const TGIFExtensionClassInfo ClassInfo;

    // Registers itself with the frame when the frame has no graphic control extension yet.
    explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
    // Clears the frame's reference and transparency when it names this extension.
    ~TGIFGraphicControlExtension() override;
    std::uint8_t GetExtensionType() const override { return Label; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    bool Transparent() const { return (FGCExtension.PackedFields & 0x01) != 0; }
    void SetTransparent(bool value);
    int TransparentColorIndex() const { return FGCExtension.TransparentColorIndex; }
    // An index beyond a non-empty active map warns "Invalid color index" and stores 0.
    void SetTransparentColorIndex(int index);
    TColor TransparentColor();
    void SetTransparentColor(TColor color);
    int Delay() const { return FGCExtension.DelayTime; }
    void SetDelay(int value) { FGCExtension.DelayTime = std::uint16_t(value); }
    bool UserInput() const { return (FGCExtension.PackedFields & 0x02) != 0; }
    void SetUserInput(bool value);
    TDisposalMethod Disposal() const { return TDisposalMethod((FGCExtension.PackedFields >> 2) & 7); }
    void SetDisposal(TDisposalMethod value);
    const TGIFGCERec& Record() const { return FGCExtension; }

private:
    TGIFGCERec FGCExtension;
};

struct TGIFPlainTextExtensionRec {
    std::uint8_t BlockSize = 12;
    std::uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::uint8_t CellWidth = 0, CellHeight = 0;
    std::uint8_t TextFGColorIndex = 0, TextBGColorIndex = 0;
};

// Reads text sub-blocks into a list, one string per sub-block; writes each string cut into
// sub-blocks of at most 255 bytes.
void ReadGIFStrings(TStream& stream, TStringList& strings);
void WriteGIFStrings(TStream& stream, const TStringList& strings);

class TGIFTextExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = 0x01;
    static const TGIFExtensionClassInfo ClassInfo;
    using TGIFExtension::TGIFExtension;
    std::uint8_t GetExtensionType() const override { return Label; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    TGIFPlainTextExtensionRec& Record() { return FPlainTextExtension; }
    // The text grid on the logical screen, the character cell and the colour indexes.
    int Left() const { return FPlainTextExtension.Left; }
    int Top() const { return FPlainTextExtension.Top; }
    int Width() const { return FPlainTextExtension.Width; }
    int Height() const { return FPlainTextExtension.Height; }
    void SetLeft(int value) { FPlainTextExtension.Left = std::uint16_t(value); }
    void SetTop(int value) { FPlainTextExtension.Top = std::uint16_t(value); }
    void SetWidth(int value) { FPlainTextExtension.Width = std::uint16_t(value); }
    void SetHeight(int value) { FPlainTextExtension.Height = std::uint16_t(value); }
    int CharWidth() const { return FPlainTextExtension.CellWidth; }
    int CharHeight() const { return FPlainTextExtension.CellHeight; }
    void SetCharWidth(int value) { FPlainTextExtension.CellWidth = std::uint8_t(value); }
    void SetCharHeight(int value) { FPlainTextExtension.CellHeight = std::uint8_t(value); }
    int ForegroundColorIndex() const { return FPlainTextExtension.TextFGColorIndex; }
    int BackgroundColorIndex() const { return FPlainTextExtension.TextBGColorIndex; }
    void SetForegroundColorIndex(int value) { FPlainTextExtension.TextFGColorIndex = std::uint8_t(value); }
    void SetBackgroundColorIndex(int value) { FPlainTextExtension.TextBGColorIndex = std::uint8_t(value); }
    // The colours at the indexes in the frame's active map; setting one adds it when it is new.
    TColor ForegroundColor();
    void SetForegroundColor(TColor color);
    TColor BackgroundColor();
    void SetBackgroundColor(TColor color);
    TStringList& Text() { return FText; }

private:
    TGIFPlainTextExtensionRec FPlainTextExtension;
    TStringList FText;
};

class TGIFCommentExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = 0xFE;
    static const TGIFExtensionClassInfo ClassInfo;
    using TGIFExtension::TGIFExtension;
    std::uint8_t GetExtensionType() const override { return Label; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    TStringList& Text() { return FText; }

private:
    TStringList FText;
};

// Identification of an application extension: 8 characters and a 3-character code, 11 bytes in
// the file.
using TGIFIdentifierCode = std::array<char, 8>;
using TGIFAuthenticationCode = std::array<char, 3>;
struct TGIFApplicationRec {
    TGIFIdentifierCode Identifier{};
    TGIFAuthenticationCode Authentication{};
    friend bool operator==(const TGIFApplicationRec&, const TGIFApplicationRec&) = default;
};
static_assert(sizeof(TGIFApplicationRec) == 11);

class TGIFApplicationExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = 0xFF;
    static const TGIFExtensionClassInfo ClassInfo;

    explicit TGIFApplicationExtension(TGIFSubImage* subImage);
    std::uint8_t GetExtensionType() const override { return Label; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    std::string Identifier() const { return std::string(FIdent.Identifier.data(), 8); }
    // The first 8 characters, padded with blanks.
    void SetIdentifier(const std::string& value);
    std::string Authentication() const { return std::string(FIdent.Authentication.data(), 3); }
    void SetAuthentication(const std::string& value);
    const TGIFApplicationRec& Identification() const { return FIdent; }

    // Registers the class of an application extension by its 11-byte identification.
    static void RegisterExtension(const std::string& identification, TGIFExtensionClass extensionClass);

protected:
    virtual void SaveData(TStream& stream) = 0;
    virtual void LoadData(TStream& stream) = 0;

private:
    TGIFApplicationRec FIdent{};
};

// One data sub-block kept as read.
class TGIFBlock {
public:
    explicit TGIFBlock(int size) : FData(std::size_t(size), '\0') {}
    int Size() const { return int(FData.size()); }
    const std::string& Data() const { return FData; }
    std::string& Data() { return FData; }
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    std::string FData;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClassInfo ClassInfo;
    using TGIFApplicationExtension::TGIFApplicationExtension;
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    const std::vector<TGIFBlock>& Blocks() const { return FBlocks; }
    std::vector<TGIFBlock>& Blocks() { return FBlocks; }

protected:
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

private:
    std::vector<TGIFBlock> FBlocks;
};

// The "NETSCAPE2.0" (or "ANIMEXTS1.0") loop extension.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClassInfo ClassInfo;
    explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    int Loops() const { return FLoops; }
    void SetLoops(int value) { FLoops = std::uint16_t(value); }
    std::uint32_t BufferSize() const { return FBufferSize; }
    void SetBufferSize(std::uint32_t value) { FBufferSize = value; }

protected:
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

private:
    std::uint16_t FLoops = 0;
    std::uint32_t FBufferSize = 0;
};

// An extension of a label that no class is registered for: its label and data sub-blocks are
// kept and written back as read.
class TGIFUnknownExtension : public TGIFExtension {
public:
    static const TGIFExtensionClassInfo ClassInfo;
    using TGIFExtension::TGIFExtension;
    std::uint8_t GetExtensionType() const override { return FLabel; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void SetLabel(std::uint8_t label) { FLabel = label; }
    const std::vector<TGIFBlock>& Blocks() const { return FBlocks; }

private:
    std::uint8_t FLabel = 0;
    std::vector<TGIFBlock> FBlocks;
};

class TGIFExtensionList : public TGIFList<TGIFExtension> {
public:
    TGIFExtensionList(TGIFImage* image, TGIFSubImage* subImage) : TGIFList(image), FSubImage(subImage) {}
    TGIFExtension* Extensions(int index) const { return Items(index); }
    // Reads extensions up to the next image or trailer.
    void LoadFromStream(TStream& stream);

private:
    TGIFSubImage* FSubImage;
};

struct TImageDescriptor {
    std::uint8_t Separator = ',';
    std::uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::uint8_t PackedFields = 0;
};

// The transparency mask of a rendered frame: one bit per pixel, set where the pixel is
// transparent, rows of ((Width + 15) / 16) * 2 bytes, the first pixel in bit 7.
struct TGIFMask {
    int Width = 0;
    int Height = 0;
    int RowBytes = 0;
    std::vector<std::uint8_t> Bits;
    bool Get(int x, int y) const {
        return (Bits[std::size_t(y) * std::size_t(RowBytes) + std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    ~TGIFSubImage() override;

    // Extensions deleted, local map cleared, pixels freed, size 0, opaque, caches dropped.
    void Clear();
    // True unless there are pixels and width and height are above 0.
    bool Empty() const;

    // The bounds by index: 1 Left, 2 Top, 3 Width, 4 Height (any other index reads 0 and sets
    // nothing). Setting one keeps the other three.
    int GetBounds(int index) const;
    void SetBounds(int index, int value);
    int Left() const { return GetBounds(1); }
    int Top() const { return GetBounds(2); }
    int Width() const { return GetBounds(3); }
    int Height() const { return GetBounds(4); }
    void SetLeft(int value) { SetBounds(1, value); }
    void SetTop(int value) { SetBounds(2, value); }
    void SetWidth(int value) { SetBounds(3, value); }
    void SetHeight(int value) { SetBounds(4, value); }
    // Stores the bounds (new zeroed pixels when the size changed) and enlarges the logical
    // screen when the frame reaches beyond it.
    void DoSetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {Left(), Top(), Left() + Width(), Top() + Height()}; }
    void SetBoundsRect(const TRect& r) {
        DoSetBounds(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
    }
    TRect ClientRect() const { return {0, 0, Width(), Height()}; }
    bool Interlaced() const { return (FImageDescriptor.PackedFields & 0x40) != 0; }
    void SetInterlaced(bool value);
    TImageDescriptor& Descriptor() { return FImageDescriptor; }
    const TImageDescriptor& Descriptor() const { return FImageDescriptor; }

    TGIFVersion GetVersion() const override;
    int ColorResolution() const { return FColorMap.BitsPerPixel() - 1; }
    int BitsPerPixel() const { return FColorMap.BitsPerPixel(); }
    TGIFLocalColorMap& ColorMap() { return FColorMap; }
    const TGIFLocalColorMap& ColorMap() const { return FColorMap; }
    // The local map when it has entries, else the global map when it has entries, else the
    // (empty) local map.
    TGIFColorMap& ActiveColorMap();
    TGIFExtensionList& Extensions() { return FExtensions; }
    const TGIFExtensionList& Extensions() const { return FExtensions; }
    // The first graphic control extension made for the frame, or none.
    TGIFGraphicControlExtension* GraphicControlExtension() const { return FGCE; }
    bool Transparent() const { return FTransparent; }
    // The transparent index of the graphic control extension (0 without one).
    int TransparentIndex() const;

    // Pixel access: coordinates outside the frame raise "Invalid pixel coordinates", a frame
    // without pixels "Image is empty".
    std::uint8_t Pixels(int x, int y);
    void SetPixels(int x, int y, std::uint8_t value);
    std::uint8_t* Scanline(int y);
    std::uint8_t* Data() { return FData.data(); }
    const std::uint8_t* Data() const { return FData.data(); }
    std::size_t DataSize() const { return FData.size(); }
    void NeedImage();
    // New zeroed pixels of Width x Height (none when that is 0).
    void NewImage();
    void FreeImage();

    void Prepare();
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    // Reads the image data (code size byte, sub-blocks, terminator) into the pixels; a later frame
    // of an image that decodes its first frame only steps over its data instead and has no pixels.
    void Decompress(TStream& stream);
    // The rows the image data gave when the frame was read: below Height() when the data ended
    // early (a file cut short), the other rows then showing the fill; Height() for a frame that
    // was not read from a file. A frame stepped over whose data ends with its terminator counts
    // all its rows; one that the file ends inside was decoded to count them.
    int RowsRead() const { return FRowsRead < 0 ? Height() : FRowsRead; }
    bool SteppedOver() const { return FSteppedOver; }
    // Writes the pixels as image data with the image's compression.
    void Compress(TStream& stream);

    // Bitmaps of the frame: an 8-bit bitmap with the frame's palette and, for a transparent
    // frame, a mask. Both are caches.
    TBitmap* GetBitmap();
    void SetBitmap(TBitmap* bitmap);
    bool HasBitmap() const { return FBitmap != nullptr; }
    void SetHasBitmap(bool value);
    void FreeBitmap();
    bool HasMask();
    const TGIFMask* Mask() const { return FMask.get(); }
    void FreeMask();
    const TMaxLogPalette* GetPalette();
    void SetPalette(std::unique_ptr<TMaxLogPalette> palette);

    // Copies another frame, a bitmap, a TPicture's graphic or any other graphic into the frame.
    void Assign(const TGIFSubImage* source);
    void Assign(const TGraphic& source);
    void AssignTo(TBitmap& dest);

    // The frame's place inside rect when the logical screen is stretched to rect.
    TRect ScaleRect(const TRect& rect) const;
    void Draw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);
    void StretchDraw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile);
    // The frame's pixels as an image with alpha 0 where transparent (when doTransparent).
    QImage ToImage(bool doTransparent);

    // Optimisation: transparent borders cut off; pixels that repeat the previous frame made
    // transparent.
    void Crop();
    void Merge(TGIFSubImage* previous);

private:
    friend class TGIFGraphicControlExtension;
    friend class TGIFImage;
    void RenderPlain();
    void RenderDithered();
    void AssignFromBitmap(TBitmap& bitmap, bool transparent, TColor transparentColor);
    void TransparencyFromMask(const std::vector<std::uint8_t>& mask);

    TGIFExtensionList FExtensions;
    TGIFLocalColorMap FColorMap;
    TImageDescriptor FImageDescriptor;
    std::vector<std::uint8_t> FData;
    int FRowsRead = -1; // -1: not read from a file
    bool FSteppedOver = false;
    bool FTransparent = false;
    TGIFGraphicControlExtension* FGCE = nullptr;
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TGIFMask> FMask;
    bool FNeedMask = true;
    std::unique_ptr<TMaxLogPalette> FPalette;
};

class TGIFImageList : public TGIFList<TGIFSubImage> {
public:
    using TGIFList::TGIFList;
    TGIFSubImage* Images(int index) const { return Items(index); }
};

} // namespace kx
