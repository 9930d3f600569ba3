/*
 * Reads a GIF file into image descriptors, each holding a frame's place, colour table, extensions
 * and one palette index per pixel. These are then turned into 24-bit bitmaps, either one per frame
 * or a strip with all frames side by side, composed as the animation shows them. LoadFromStream
 * must come first: it copies the stream into memory, walks its blocks, and checks sizes and LZW
 * data against the page-picture limits before anything is decoded. It frees that copy at the end.
 * Extensions read before an image descriptor are attached to that image, and errors are raised as
 * EInvalidGraphicOperation with a "TGif: " text.
 */
#include "html/images/Gif.h"

#include "imaging/ImageDataCheck.h"
#include "imaging/codecs/GifLzw.h"
#include "imaging/codecs/GifTypes.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kx::htmlgif {

namespace {

// Indexed by the error numbers 0 to 26 that GifErrorText accepts.
const char* const ErrorTexts[] = {"no error",
                                  "Invalid GIF Signature Code",
                                  "No Local or Global Color Table for Image",
                                  "Unknown Graphics Extension Type",
                                  "Unknown Graphics Operation Code",
                                  "Invalid Extension Block Size",
                                  "[special message]",
                                  "Invalid Extension Block Terminator",
                                  "Invalid Integer Size",
                                  "No GIF Terminator Found",
                                  "Extension Block Out-Of-Order With Image Data",
                                  "Invalid Image Descriptor Index",
                                  "Invalid LZW Code Size",
                                  "Invalid LZW Data Format",
                                  "LZW Code Overflow",
                                  "Value Out Of Range",
                                  "NIL Pointer assigned",
                                  "Invalid Color Table Size",
                                  "No Image Description",
                                  "Invalid Bitmap Image",
                                  "Invalid Color Table Index",
                                  "Invalid Interlace Pass",
                                  "Invalid Bitmap",
                                  "Too Many Colors In Bitmap",
                                  "Unexpected end of file",
                                  "Animated GIF too large",
                                  "next message"};

// The numbers of those entries that this file raises by name.
enum : int {
    errNoColorTable = 2,
    errUnknownOperation = 4,
    errExtensionSize = 5,
    errExtensionTerminator = 7,
    errIntegerSize = 8,
    errLZWCodeSize = 12,
    errLZWData = 13,
    errOutOfRange = 15,
    errNoImage = 18,
    errEndOfFile = 24
};

[[noreturn]] void SpecialError(const std::string& text) {
    throw EInvalidGraphicOperation("TGif: " + text);
}

// Whether the image data opens with clear codes followed at once by the end code: the LZW data
// is read as codes of the first width until something other than a clear code comes.
bool EndCodeAfterOpeningClear(const std::string& data, int minCodeSize) {
    // Codes are packed low bit first. After a clear code the width is back to its first size, so
    // one fixed width reads all the opening codes. With a minimum code size of 2, codes are 3 bits
    // wide, clear is 4 and end is 5.
    const int width = minCodeSize + 1;
    const unsigned clear = 1u << minCodeSize;
    std::size_t bit = 0;
    auto next = [&](unsigned& code) {
        if (bit + std::size_t(width) > data.size() * 8)
            return false;
        code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            if (std::uint8_t(data[bit / 8]) & (1u << (bit % 8)))
                code |= 1u << i;
        return true;
    };
    unsigned code = 0;
    // Data that does not open with a clear code, or that ends inside the first code, answers
    // false.
    if (!next(code) || code != clear)
        return false;
    while (code == clear)
        if (!next(code))
            return false;
    return code == clear + 1;
}

} // namespace

std::string GifErrorText(int number) {
    // Numbers outside the table give an empty text, so GifError then raises only the "TGif: "
    // prefix.
    if (number < 0 || number > 26)
        return {};
    return ErrorTexts[number];
}

void GifError(int number) {
    SpecialError(GifErrorText(number));
}

TGifImageDescriptor::TGifImageDescriptor() = default;
TGifImageDescriptor::~TGifImageDescriptor() = default;

TGif::TGif() = default;
TGif::~TGif() = default;

// Returns to the state before any load, so a failed or repeated load keeps nothing of the last
// one; -1 is the loop count when no NETSCAPE block has been read.
void TGif::FreeImage() {
    FSignature = "------";
    FScreen = TGifScreenDescriptor{};
    FColorTables.clear();
    FImages.clear();
    FExtensions.clear();
    FLoopCount = -1;
    FFrameBytes = 0;
    FData.reset();
}

std::uint8_t TGif::ReadByte() {
    std::uint8_t b = 0;
    ReadBytes(&b, 1);
    return b;
}

void TGif::ReadBytes(void* buffer, std::int64_t count) {
    // Every field read past the end of the data is the end-of-file error, never a made-up value.
    if (FData->Read(buffer, count) != count)
        GifError(errEndOfFile);
}

// Two-byte integers are little-endian, so bytes 0x34 0x12 give 0x1234; sizes other than 1 or 2
// raise the invalid-integer-size error.
void TGif::ReadSourceInteger(int size, int& value) {
    if (size == 1) {
        value = ReadByte();
    } else if (size == 2) {
        std::uint8_t b[2];
        ReadBytes(b, 2);
        value = b[0] | b[1] << 8;
    } else {
        GifError(errIntegerSize);
    }
}

// Reads from position 0 of the stream whatever its current position, after the allocation check
// has allowed a buffer of the stream's whole size.
void TGif::LoadFromStream(TStream& stream, TGifFrames frames) {
    FreeImage();
    FFrames = frames;
    stream.SetPosition(0);
    CheckAllocation("GIF file", std::uint64_t(std::max<std::int64_t>(stream.Size(), 0)));
    auto data = std::make_unique<TMemoryStream>();
    data->CopyFrom(stream, 0);
    data->SetPosition(0);
    FData = std::move(data);

    ReadSignature();
    ReadScreenDescriptor();
    bool done = false;
    // 0x2C opens an image, 0x21 an extension, and 0x3B is the trailer. A zero byte or the end of
    // the data also ends the file, so a missing trailer is accepted; any other byte is the
    // unknown-operation error.
    while (!done) {
        std::uint8_t code = 0;
        if (FData->Read(&code, 1) != 1)
            code = 0; // the data has ended
        switch (code) {
        case 0:
        case 0x3B:
            done = true;
            break;
        case 0x2C:
            ReadImageDescriptor();
            break;
        case 0x21:
            ReadExtension(done);
            break;
        default:
            GifError(errUnknownOperation);
        }
    }
    // A file with only extensions, or one that ends after the screen descriptor, is refused. The
    // memory copy is then let go, along with any extensions after the last image.
    if (FImages.empty())
        GifError(errNoImage);
    FData.reset();
    FExtensions.clear();
}

void TGif::ReadSignature() {
    char s[6];
    ReadBytes(s, 6);
    FSignature.assign(s, 6);
    std::string upper = FSignature;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The comparison ignores case, so "gif89a" passes, while FSignature keeps the bytes as read.
    if (upper != "GIF87A" && upper != "GIF89A")
        GifError(1);
}

void TGif::ReadScreenDescriptor() {
    ReadSourceInteger(2, FScreen.Width);
    ReadSourceInteger(2, FScreen.Height);
    // A picture without pixels is refused at its header, before anything is sized for it.
    if (const std::string reason = NoPixelsReason(FScreen.Width, FScreen.Height); !reason.empty())
        SpecialError(reason);
    const int packed = ReadByte();
    // In the packed byte, bit 7 marks a global table and bits 4-6 hold the colour resolution less
    // one. Bit 3 is the sort flag, and bits 0-2 hold n for a table of 2^(n+1) colours, so n = 7
    // gives 256.
    FScreen.GlobalColorTableFlag = packed & 0x80;
    FScreen.ColorResolution = ((packed >> 4) & 7) + 1;
    FScreen.SortFlag = packed & 0x08;
    FScreen.GlobalColorTableSize = 1 << ((packed & 7) + 1);
    ReadSourceInteger(1, FScreen.BackgroundColorIndex);
    ReadSourceInteger(1, FScreen.AspectRatio);
    if (FScreen.GlobalColorTableFlag)
        ReadColorTable(FScreen.GlobalColorTableSize, FScreen.GlobalColorTableIndex);
}

void TGif::ReadColorTable(int size, int& index) {
    TGifColorTable table;
    // Each entry is read as three bytes (red, green, blue) into a TColor with red in its low byte;
    // the index returned is the table's position in FColorTables.
    table.Colors = std::clamp(size, 0, 256);
    for (int i = 0; i < table.Colors; ++i) {
        std::uint8_t rgb[3];
        ReadBytes(rgb, 3);
        table.Entries[std::size_t(i)] = TColor(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
    }
    FColorTables.push_back(table);
    index = static_cast<int>(FColorTables.size()) - 1;
}

void TGif::ReadImageDescriptor() {
    auto image = std::make_unique<TGifImageDescriptor>();
    TGifImageDescriptor& d = *image;
    // Index is GetImageCount() taken before this image is added. The reference d stays valid after
    // the move, because only the pointer moves; a dropped frame is freed with image when the
    // function returns.
    d.Index = GetImageCount();
    // A later frame of a picture read for its first frame is read and checked, then dropped.
    const bool keep = FFrames == gfAllFrames || FImages.empty();
    if (keep)
        FImages.push_back(std::move(image));
    // The extensions read since the last image belong to this one.
    d.ExtensionList = std::move(FExtensions);
    FExtensions.clear();

    ReadSourceInteger(2, d.Left);
    ReadSourceInteger(2, d.Top);
    ReadSourceInteger(2, d.Width);
    ReadSourceInteger(2, d.Height);
    if (const std::string reason = NoPixelsReason(d.Width, d.Height); !reason.empty())
        SpecialError(reason);
    const int packed = ReadByte();
    // Same layout as the screen's packed byte, except that interlace is bit 6 and the sort flag is
    // bit 5.
    d.LocalColorTableFlag = packed & 0x80;
    d.Interlaced = packed & 0x40;
    d.SortFlag = packed & 0x20;
    d.LocalColorTableSize = 1 << ((packed & 7) + 1);
    if (d.LocalColorTableFlag)
        ReadColorTable(d.LocalColorTableSize, d.ColorTableIndex);
    else
        d.ColorTableIndex = FScreen.GlobalColorTableIndex;
    // A frame with neither a local nor a global table is refused.
    if (d.ColorTableIndex < 0)
        GifError(errNoColorTable);

    // The code size byte and the data sub-blocks, checked before anything is decoded.
    const std::int64_t dataStart = FData->Position();
    // Decoding later starts again at this code size byte, whose position is held in dataStart.
    d.LZWCodeSize = ReadByte();
    std::string lzw;
    bool terminated = false;
    // When the data ends at a length byte, the list simply ends without its terminator; a block
    // that the data ends inside raises the end-of-file error from ReadBytes.
    for (;;) {
        std::uint8_t length = 0;
        if (FData->Read(&length, 1) != 1)
            break;
        if (length == 0) {
            terminated = true;
            break;
        }
        const std::size_t at = lzw.size();
        lzw.resize(at + length);
        ReadBytes(lzw.data() + at, length);
    }
    const std::int64_t dataEnd = FData->Position();
    // Codes may be at most 12 bits wide, so the minimum code size may be at most 11.
    if (d.LZWCodeSize + 1 > 12)
        GifError(errLZWCodeSize);
    if (d.LZWCodeSize == 0 || EndCodeAfterOpeningClear(lzw, d.LZWCodeSize))
        GifError(errLZWData);
    // A frame larger than its data can describe is damaged: refused before it is made, so that a
    // few bytes claiming a huge frame cost nothing.
    if (!LzwDataCanFillFrame(d.Width, d.Height, std::int64_t(lzw.size()), d.LZWCodeSize))
        SpecialError(ImageDataTooShortMessage("GIF frame", d.Width, d.Height, std::int64_t(lzw.size())));
    if (!keep) {
        // Not kept: a frame whose data ends with its terminator is whole. One that the file ends
        // inside is decoded to tell a frame short of rows from one that lacks only its terminator,
        // then dropped; it counts for no frame kept.
        if (!terminated) {
            const std::uint64_t kept = FFrameBytes;
            LZWDecode(d, dataStart);
            FFrameBytes = kept;
        }
        return;
    }
    LZWDecode(d, dataStart);
    // The decoder may stop before the data's last sub-block, so reading resumes after the blocks
    // walked above.
    FData->SetPosition(dataEnd);
}

void TGif::LZWDecode(TGifImageDescriptor& image, std::int64_t dataStart) {
    // The frame's pixel buffer is checked against the allocation limit first.
    CheckAllocation("GIF frame", AllocationBytes({image.Width, image.Height}));
    // A byte a pixel of every frame is held until the picture is composed: within what a picture
    // on a page may take, one frame and all of them together.
    const std::uint64_t limit = PagePictureLimit();
    if (ImageBytes(image.Width, image.Height, 8) > limit)
        SpecialError(PictureTooLargeMessage("GIF frame", image.Width, image.Height, 8, limit));
    // FFrameBytes totals every frame decoded so far, so each new frame is checked both alone and
    // together with all the earlier ones.
    FFrameBytes += AllocationBytes({image.Width, image.Height});
    if (FFrameBytes > limit)
        SpecialError("Animated GIF of " + std::to_string(GetImageCount()) + " frames up to this one takes " +
                     std::to_string(FFrameBytes) + " bytes at 8 bits a pixel, more than the " +
                     std::to_string(limit) + " bytes a picture on a page may take");
    // Read for its first frame, a picture whose frame does not fill its screen is composed on the
    // screen as the strip's one cell is: that is checked here too, before the frame is decoded.
    const bool fills =
        image.Left == 0 && image.Top == 0 && image.Width == FScreen.Width && image.Height == FScreen.Height;
    if (FFrames == gfFirstFrame && image.Index == 0 && !fills) {
        const auto control =
            std::ranges::find_if(image.ExtensionList, [](const std::unique_ptr<TGifExtension>& ext) {
                return ext->Label == 0xF9;
            });
        // A graphic control extension with the transparent flag makes the composed screen 32 bits
        // a pixel instead of 24.
        const bool transparent = control != image.ExtensionList.end() && (*control)->Graphic.TransparentFlag;
        const int bits = transparent ? 32 : 24;
        if (ImageBytes(FScreen.Width, FScreen.Height, bits) > PagePictureBytes)
            SpecialError(
                PictureTooLargeMessage("GIF image", FScreen.Width, FScreen.Height, bits, PagePictureBytes));
    }
    // With room for the padding of a bitmap's rows, which a picture of one frame is moved apart to
    // where it lies (see TGIFImage).
    image.PixelList.reserve(DibRowBytes(image.Width, 8) * std::size_t(image.Height));
    // The indices start at 0, so any pixel the decoder leaves unwritten reads as index 0.
    image.PixelList.assign(std::size_t(image.Width) * std::size_t(image.Height), 0);
    image.PixelCount = static_cast<int>(image.PixelList.size());
    // Back to the code size byte that the decoder reads first.
    FData->SetPosition(dataStart);
    try {
        DecodeGIFImageData(*FData, image.PixelList.data(), image.Width, image.Height, image.Interlaced, {});
    } catch (const GIFException& e) {
        // The data has been checked block by block, so running out of it here is the end-of-file
        // error; anything else the decoder refuses is damaged LZW data.
        GifError(std::string(e.Message()) == gifmsg::sOutOfData ? errEndOfFile : errLZWData);
    }
}

// Stops without error at a zero length or at the end of the data; a block that the data ends
// inside raises the end-of-file error.
void TGif::ReadDataBlockList(TGifDataBlockList& list) {
    for (;;) {
        std::uint8_t length = 0;
        if (FData->Read(&length, 1) != 1 || length == 0)
            return;
        TGifDataBlock block;
        block.Data.resize(length);
        ReadBytes(block.Data.data(), length);
        list.push_back(std::move(block));
    }
}

// The NETSCAPE block's first sub-block is 3 bytes, a lead byte followed by the loop count low byte
// first, so bytes 1, 5, 0 give 5. Any other size leaves the count as it was.
void TGif::ExtractLoopCount(const TGifDataBlockList& list) {
    if (!list.empty() && list.front().Data.size() == 3)
        FLoopCount = list.front().Data[1] | list.front().Data[2] << 8;
}

void TGif::ReadExtension(bool& done) {
    (void)done;
    auto ext = std::make_unique<TGifExtension>();
    ext->Label = ReadByte();
    switch (ext->Label) {
    case 0xF9: {
        TGifExtensionGraphic& g = ext->Graphic;
        // The graphic control block must be exactly 4 bytes followed by a zero terminator; any
        // other size or terminator is refused.
        g.BlockSize = ReadByte();
        if (g.BlockSize != 4)
            GifError(errExtensionSize);
        const int packed = ReadByte();
        // Disposal sits in bits 2-4, user input in bit 1 and the transparent flag in bit 0; the
        // delay is in hundredths of a second.
        g.Disposal = (packed >> 2) & 7;
        g.UserInputFlag = packed & 2;
        g.TransparentFlag = packed & 1;
        ReadSourceInteger(2, g.DelayTime);
        ReadSourceInteger(1, g.TransparentColorIndex);
        if (ReadByte() != 0)
            GifError(errExtensionTerminator);
        break;
    }
    case 0xFE:
        // Comment text is kept as its sub-blocks.
        ReadDataBlockList(ext->Comment);
        break;
    case 0x01: {
        TGifExtensionText& t = ext->Text;
        t.BlockSize = ReadByte();
        // Plain text has a 12-byte header giving the grid's place and size, the cell size and the
        // two colours, followed by the text sub-blocks.
        if (t.BlockSize != 12)
            GifError(errExtensionSize);
        ReadSourceInteger(2, t.XPos);
        ReadSourceInteger(2, t.YPos);
        ReadSourceInteger(2, t.Width);
        ReadSourceInteger(2, t.Height);
        ReadSourceInteger(1, t.CellWidth);
        ReadSourceInteger(1, t.CellHeight);
        ReadSourceInteger(1, t.ForegroundIndex);
        ReadSourceInteger(1, t.BackgroundIndex);
        ReadDataBlockList(t.Data);
        break;
    }
    case 0xFF: {
        TGifExtensionApp& a = ext->App;
        a.BlockSize = ReadByte();
        // An application block has 11 bytes, an 8-byte identifier and a 3-byte authentication
        // code, followed by its data sub-blocks; only a NETSCAPE identifier is read for a loop
        // count.
        if (a.BlockSize != 11)
            GifError(errExtensionSize);
        char id[8], auth[3];
        ReadBytes(id, 8);
        ReadBytes(auth, 3);
        a.Identifier.assign(id, 8);
        a.Authentication.assign(auth, 3);
        ReadDataBlockList(a.Data);
        if (a.Identifier == "NETSCAPE")
            ExtractLoopCount(a.Data);
        break;
    }
    default: {
        char text[40];
        // The label is printed in hex, so label 0x2A gives "unknown extension: 002A"; an extension
        // with any label not handled above stops the load.
        std::snprintf(text, sizeof text, "unknown extension: %.4X", unsigned(ext->Label));
        SpecialError(text);
    }
    }
    // Held until the next image descriptor takes it.
    FExtensions.push_back(std::move(ext));
}

// ---------------------------------------------------------------------------------------------
// Queries

TGifImageDescriptor* TGif::GetImageDescriptor(int i) const {
    // Out-of-range indices raise the value-out-of-range error.
    if (i < 0 || i >= GetImageCount())
        GifError(errOutOfRange);
    return FImages[std::size_t(i)].get();
}

const TGifExtension* TGif::FindGraphicExtension(int i) const {
    // The image's first graphic control extension, or nullptr when it has none.
    for (const auto& ext : GetImageDescriptor(i)->ExtensionList)
        if (ext->Label == 0xF9)
            return ext.get();
    return nullptr;
}

// True when any frame has the transparent flag set.
bool TGif::GetTransparent() const {
    for (int i = 0; i < GetImageCount(); ++i)
        if (const TGifExtension* g = FindGraphicExtension(i); g && g->Graphic.TransparentFlag)
            return true;
    return false;
}

int TGif::GetImageDelay(int i) const {
    const TGifExtension* g = FindGraphicExtension(i);
    // A frame without a graphic control extension, or with a delay of 0, is given 1.
    return g && g->Graphic.DelayTime > 0 ? g->Graphic.DelayTime : 1;
}

int TGif::GetImageDisposal(int i) const {
    const TGifExtension* g = FindGraphicExtension(i);
    // Only the low two bits are kept, so disposals 4 to 7 fold onto 0 to 3 (5 becomes 1); a frame
    // without a graphic control extension gets 0.
    return g ? g->Graphic.Disposal & 3 : 0;
}

int TGif::GetTransparentIndex(int i) const {
    const TGifExtension* g = FindGraphicExtension(i);
    // -1 when the frame has no transparency, a value that matches no palette index.
    return g && g->Graphic.TransparentFlag ? g->Graphic.TransparentColorIndex : -1;
}

const TGifColorTable& TGif::GetColorTable(int i) const {
    if (i < 0 || i >= GetColorTableCount())
        GifError(errOutOfRange);
    return FColorTables[std::size_t(i)];
}

int TGif::GetColorIndex(int i, int x, int y) const {
    const TGifImageDescriptor* d = GetImageDescriptor(i);
    if (x < 0 || y < 0 || x >= d->Width || y >= d->Height)
        GifError(errOutOfRange);
    // Row-major: pixel (x, y) is at y × width + x.
    return d->PixelList[std::size_t(y) * std::size_t(d->Width) + std::size_t(x)];
}

// The depth is the colour count of the image's table (for example 256), not a number of bits.
int TGif::GetImageDepth(int i) const {
    return GetColorTable(GetImageDescriptor(i)->ColorTableIndex).Colors;
}

// Compares whole TColor values within the table's colour count; the first match wins, and -1 means
// none matched.
int TGif::FindColorIndex(TColor c, const TGifColorTable& table) {
    for (int i = 0; i < table.Colors; ++i)
        if (table.Entries[std::size_t(i)] == c)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

TBitmap* TGif::GetBitmap(int i) {
    TGifImageDescriptor* d = GetImageDescriptor(i);
    // The first request builds the bitmaps for every frame at once.
    if (!d->Bitmap)
        MakeBitmaps();
    return d->Bitmap.get();
}

void TGif::MakeBitmaps() {
    for (int i = 0; i < GetImageCount(); ++i) {
        TGifImageDescriptor& d = *FImages[std::size_t(i)];
        if (d.Bitmap)
            continue;
        // A copy of the table, so the transparent entry is replaced with the transparent colour
        // only here. A transparent index outside the table's colours is ignored.
        TGifColorTable table = GetColorTable(d.ColorTableIndex);
        const int transparent = GetTransparentIndex(i);
        const bool hasTransparency = transparent >= 0 && transparent < table.Colors;
        if (hasTransparency)
            table.Entries[std::size_t(transparent)] = GetTransparentColor();
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(d.Width, d.Height);
        for (int y = 0; y < d.Height; ++y) {
            std::uint8_t* row = bitmap->ScanLine(y);
            for (int x = 0; x < d.Width; ++x) {
                const TColor c =
                    table.Entries[d.PixelList[std::size_t(y) * std::size_t(d.Width) + std::size_t(x)]];
                // TColor has red in its low byte, and the rows are stored blue, green, red.
                row[3 * x] = std::uint8_t(c >> 16);
                row[3 * x + 1] = std::uint8_t(c >> 8);
                row[3 * x + 2] = std::uint8_t(c);
            }
        }
        // The bitmap is told its transparent colour only when the frame has one.
        if (hasTransparency) {
            bitmap->SetTransparentColor(GetTransparentColor());
            bitmap->SetTransparent(true);
        }
        d.Bitmap = std::move(bitmap);
    }
}

// Each frame gets a cell the size of the screen, and cell i begins at x = i × screen width: five
// frames of a 100-wide screen make a 500-wide strip, with frame 3 starting at x 300. The mask is
// built only when some frame is transparent; otherwise it stays null.
std::unique_ptr<TBitmap> TGif::GetStripBitmap(std::unique_ptr<TBitmap>& mask) const {
    mask.reset();
    const int count = GetImageCount();
    const int screenWidth = FScreen.Width, screenHeight = FScreen.Height;
    const bool transparent = GetTransparent();
    // The strip in 24 bits a pixel, and a byte a pixel of mask while it is composed, within what a
    // picture on a page may take (the allocation limit when lower decides below).
    const std::int64_t stripWidth = std::int64_t(screenWidth) * count;
    if (ImageBytes(stripWidth, screenHeight, transparent ? 32 : 24) > PagePictureBytes)
        SpecialError(PictureTooLargeMessage(
            count == 1 ? std::string("GIF image")
                       : "Animated GIF of " + std::to_string(count) + " frames side by side",
            stripWidth, screenHeight, transparent ? 32 : 24, PagePictureBytes));
    // Checked at 32 bits a pixel whether the picture is transparent or not.
    CheckImageAllocation("GIF strip", stripWidth, screenHeight, 32);

    auto strip = std::make_unique<TBitmap>();
    strip->SetPixelFormat(pf24bit);
    strip->SetSize(static_cast<int>(stripWidth), screenHeight);
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(screenHeight));
    for (int y = 0; y < screenHeight; ++y) {
        rows[std::size_t(y)] = strip->ScanLine(y);
        // The strip starts black everywhere.
        std::memset(rows[std::size_t(y)], 0, std::size_t(stripWidth) * 3);
    }
    // One byte per pixel while composing: 1 transparent (white), 0 opaque.
    std::vector<std::uint8_t> maskBytes(transparent ? std::size_t(stripWidth) * std::size_t(screenHeight) : 0,
                                        1);
    // The mask byte of pixel (x, y) in the given cell, using the strip's row-major layout.
    auto maskAt = [&](int cell, int x, int y) -> std::uint8_t& {
        return maskBytes[std::size_t(y) * std::size_t(stripWidth) +
                         std::size_t(cell) * std::size_t(screenWidth) + std::size_t(x)];
    };

    for (int i = 0; i < count; ++i) {
        const TGifImageDescriptor& d = *FImages[std::size_t(i)];
        const TGifColorTable& table = GetColorTable(d.ColorTableIndex);
        const int transparentIndex = GetTransparentIndex(i);
        const int disposal = GetImageDisposal(i);
        // The frame's rectangle cut to the logical screen: parts outside it are not drawn.
        const int x0 = std::max(d.Left, 0), y0 = std::max(d.Top, 0);
        const int x1 = std::min(d.Left + d.Width, screenWidth), y1 = std::min(d.Top + d.Height, screenHeight);
        const std::size_t cellX = std::size_t(i) * std::size_t(screenWidth);

        // A frame to be disposed to the previous picture: what its area held before it was drawn.
        std::vector<std::uint8_t> savedColor, savedMask;
        // Saving is needed only for a frame that has a following one and whose clipped area is not
        // empty; both colours and, with transparency, mask bytes are saved.
        const bool restore = disposal == 3 && i + 1 < count && x0 < x1 && y0 < y1;
        if (restore)
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = rows[std::size_t(y)] + (cellX + std::size_t(x0)) * 3;
                savedColor.insert(savedColor.end(), p, p + std::size_t(x1 - x0) * 3);
                if (transparent)
                    for (int x = x0; x < x1; ++x)
                        savedMask.push_back(maskAt(i, x, y));
            }

        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row = rows[std::size_t(y)];
            // pixels points at the frame's own row, and x - d.Left turns a screen column into a
            // frame column.
            const std::uint8_t* pixels = d.PixelList.data() + std::size_t(y - d.Top) * std::size_t(d.Width);
            for (int x = x0; x < x1; ++x) {
                const int index = pixels[x - d.Left];
                std::uint8_t* p = row + (cellX + std::size_t(x)) * 3;
                // A transparent pixel leaves the cell as the previous frame left it. Only in the
                // first frame, where nothing came before, is it set black and see-through.
                if (index == transparentIndex) {
                    if (i == 0) {
                        p[0] = p[1] = p[2] = 0;
                        if (transparent)
                            maskAt(i, x, y) = 1;
                    }
                    continue;
                }
                const TColor c = table.Entries[std::size_t(index)];
                p[0] = std::uint8_t(c >> 16);
                p[1] = std::uint8_t(c >> 8);
                p[2] = std::uint8_t(c);
                if (transparent)
                    maskAt(i, x, y) = 0;
            }
        }
        // After the last frame nothing is copied on. Otherwise the whole cell is copied into the
        // next one; disposal 2 then acts only through the mask, so the frame's area turns
        // see-through in the next cell while its colours stay, and disposal 3 puts back the saved
        // area.
        if (i + 1 >= count)
            break;
        // Every frame starts from the picture the one before left (nothing to copy on a screen
        // without width, whose mask has no bytes).
        for (int y = 0; screenWidth > 0 && y < screenHeight; ++y) {
            std::uint8_t* row = rows[std::size_t(y)];
            // Cells lie side by side in each row, so cell i+1 begins screenWidth × 3 bytes after
            // cell i.
            std::memmove(row + cellX * 3 + std::size_t(screenWidth) * 3, row + cellX * 3,
                         std::size_t(screenWidth) * 3);
            if (transparent)
                std::memmove(&maskAt(i + 1, 0, y), &maskAt(i, 0, y), std::size_t(screenWidth));
        }
        // Only the part of the frame on the screen has mask bytes to clear.
        if (transparent && disposal == 2 && x0 < x1)
            for (int y = y0; y < y1; ++y)
                std::memset(&maskAt(i + 1, x0, y), 1, std::size_t(x1 - x0));
        if (restore) {
            std::size_t c = 0, m = 0;
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* p =
                    rows[std::size_t(y)] + (cellX + std::size_t(screenWidth) + std::size_t(x0)) * 3;
                std::memcpy(p, savedColor.data() + c, std::size_t(x1 - x0) * 3);
                c += std::size_t(x1 - x0) * 3;
                if (transparent)
                    for (int x = x0; x < x1; ++x)
                        maskAt(i + 1, x, y) = savedMask[m++];
            }
        }
    }

    // The mask is packed at 1 bit a pixel, highest bit first, with a set bit meaning palette entry
    // 1, white, for see-through: pixel 10 of a row sets 0x20 in byte 1.
    if (transparent) {
        auto maskBitmap = std::make_unique<TBitmap>();
        maskBitmap->SetPixelFormat(pf1bit);
        maskBitmap->SetPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        maskBitmap->SetSize(static_cast<int>(stripWidth), screenHeight);
        for (int y = 0; y < screenHeight; ++y) {
            std::uint8_t* row = maskBitmap->ScanLine(y);
            std::memset(row, 0, maskBitmap->BytesPerScanLine());
            // Not &maskBytes[...]: a screen without width has no mask bytes to index.
            const std::uint8_t* m = maskBytes.data() + std::size_t(y) * std::size_t(stripWidth);
            for (std::int64_t x = 0; x < stripWidth; ++x)
                if (m[x])
                    row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        }
        mask = std::move(maskBitmap);
    }
    return strip;
}

} // namespace kx::htmlgif
