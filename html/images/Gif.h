// The HTML engine's GIF decoder: it reads a whole GIF87a or GIF89a stream into memory (screen
// descriptor, colour tables, images with the extensions before them) and builds one 24-bit strip
// bitmap holding every frame side by side, composed as the animation shows them, with a mask
// strip for transparent pictures. The pixel data is decompressed by the imaging library's LZW
// decoder; the file structure, the checks and their error numbers, and the composition are this
// unit's own.
#pragma once

#include "platform/core/Exception.h"
#include "platform/graphics/Color.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TBitmap;
class TStream;

namespace htmlgif {

// A numbered decoder error as "TGif: <message>" (EInvalidGraphicOperation).
[[noreturn]] void GifError(int number);
// The message of a decoder error number (0..26).
std::string GifErrorText(int number);

struct TGifDataBlock {
    std::vector<std::uint8_t> Data; // 1..255 bytes
};
using TGifDataBlockList = std::vector<TGifDataBlock>;

struct TGifExtensionGraphic {
    int BlockSize = 0;
    int Disposal = 0; // bits 2-4 of the packed byte
    bool UserInputFlag = false;
    bool TransparentFlag = false;
    int DelayTime = 0; // hundredths of a second
    int TransparentColorIndex = 0;
};

struct TGifExtensionText {
    int BlockSize = 0;
    int XPos = 0, YPos = 0, Width = 0, Height = 0;
    int CellWidth = 0, CellHeight = 0;
    int ForegroundIndex = 0, BackgroundIndex = 0;
    TGifDataBlockList Data;
};

struct TGifExtensionApp {
    int BlockSize = 0;
    std::string Identifier;     // 8 bytes
    std::string Authentication; // 3 bytes
    TGifDataBlockList Data;
};

// One extension block; the member that matches the label is filled.
struct TGifExtension {
    std::uint8_t Label = 0; // 0xF9 graphic control, 0xFE comment, 0x01 plain text, 0xFF application
    TGifExtensionGraphic Graphic;
    TGifDataBlockList Comment;
    TGifExtensionText Text;
    TGifExtensionApp App;
};
using TGifExtensionList = std::vector<std::unique_ptr<TGifExtension>>;

struct TGifScreenDescriptor {
    int Width = 0;
    int Height = 0;
    bool GlobalColorTableFlag = false;
    int ColorResolution = 0; // 1..8
    bool SortFlag = false;
    int GlobalColorTableSize = 0; // 2..256
    int BackgroundColorIndex = 0;
    int AspectRatio = 0;
    int GlobalColorTableIndex = -1;
};

// Entries as colour values: red + 256 x green + 65536 x blue.
struct TGifColorTable {
    int Colors = 0;
    std::array<TColor, 256> Entries{};
};

struct TGifImageDescriptor {
    TGifImageDescriptor();
    ~TGifImageDescriptor();
    int Index = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool LocalColorTableFlag = false;
    bool Interlaced = false;
    bool SortFlag = false;
    int LocalColorTableSize = 0;
    int ColorTableIndex = -1;
    int LZWCodeSize = 0;
    TGifExtensionList ExtensionList;     // read since the previous image
    std::vector<std::uint8_t> PixelList; // Width x Height indices, row by row
    int PixelCount = 0;
    std::unique_ptr<TBitmap> Bitmap; // made on request
};

// Which frames a picture is read for: all of them (to be animated), or its first (all that a
// printed page shows of an animation).
enum TGifFrames { gfAllFrames, gfFirstFrame };

class TGif {
public:
    TGif();
    ~TGif();
    TGif(const TGif&) = delete;
    TGif& operator=(const TGif&) = delete;

    // Decodes the whole stream from its start. Errors raise GifError. Read for its first frame,
    // the picture keeps that frame only: each later one is read and checked as any frame is (a
    // frame that the file ends inside before its last row is the end-of-file error), but not kept.
    void LoadFromStream(TStream& stream, TGifFrames frames = gfAllFrames);

    int GetImageCount() const { return static_cast<int>(FImages.size()); }
    int GetWidth() const { return FScreen.Width; }
    int GetHeight() const { return FScreen.Height; }
    // True when any image's graphic control has its transparent flag.
    bool GetTransparent() const;

    int GetImageLeft(int i) const { return GetImageDescriptor(i)->Left; }
    int GetImageTop(int i) const { return GetImageDescriptor(i)->Top; }
    int GetImageWidth(int i) const { return GetImageDescriptor(i)->Width; }
    int GetImageHeight(int i) const { return GetImageDescriptor(i)->Height; }
    // The graphic control's delay when above 0, else 1 (hundredths of a second).
    int GetImageDelay(int i) const;
    // The disposal method's low two bits; 0 without a graphic control.
    int GetImageDisposal(int i) const;
    // The transparent index, or -1.
    int GetTransparentIndex(int i) const;
    const TGifExtension* FindGraphicExtension(int i) const;
    // Error 15 outside 0..count-1.
    TGifImageDescriptor* GetImageDescriptor(int i) const;
    int LoopCount() const { return FLoopCount; }

    // The strip of every frame composed in 24 bits a pixel, and in mask a new mask strip for a
    // transparent picture (white transparent, black opaque), nullptr otherwise. A strip beyond what
    // a picture on a page may take raises the pictures' line, which names its size.
    std::unique_ptr<TBitmap> GetStripBitmap(std::unique_ptr<TBitmap>& mask) const;

    std::string GetSignature() const { return FSignature; }
    const TGifScreenDescriptor& GetScreenDescriptor() const { return FScreen; }
    int GetColorTableCount() const { return static_cast<int>(FColorTables.size()); }
    // Error 15 outside range.
    const TGifColorTable& GetColorTable(int i) const;
    int GetColorIndex(int i, int x, int y) const;
    // Entries of the image's colour table.
    int GetImageDepth(int i) const;
    // The colour that stands for transparency in the images' own bitmaps.
    static TColor GetTransparentColor() { return TColor(1509157); }
    // First index of the colour in the table, -1 when absent.
    static int FindColorIndex(TColor c, const TGifColorTable& table);
    // Image i's own 24-bit bitmap (transparent with GetTransparentColor when it has transparency).
    TBitmap* GetBitmap(int i);

private:
    void FreeImage();
    void ReadSignature();
    void ReadScreenDescriptor();
    void ReadColorTable(int size, int& index);
    void ReadImageDescriptor();
    void ReadExtension(bool& done);
    void ReadDataBlockList(TGifDataBlockList& list);
    void ReadSourceInteger(int size, int& value);
    void ExtractLoopCount(const TGifDataBlockList& list);
    void LZWDecode(TGifImageDescriptor& image, std::int64_t dataStart);
    void MakeBitmaps();
    std::uint8_t ReadByte();
    void ReadBytes(void* buffer, std::int64_t count);

    std::unique_ptr<TStream> FData; // the whole file while it is read
    std::string FSignature = "------";
    TGifScreenDescriptor FScreen;
    std::vector<TGifColorTable> FColorTables;
    std::vector<std::unique_ptr<TGifImageDescriptor>> FImages;
    TGifExtensionList FExtensions; // read since the last image
    int FLoopCount = -1;
    std::uint64_t FFrameBytes = 0; // the pixels of the frames read
    TGifFrames FFrames = gfAllFrames;
};

} // namespace htmlgif
} // namespace kx
