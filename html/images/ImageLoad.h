// How the HTML engine turns the bytes of a picture into a bitmap ready for the screen or the printer,
// with a mask for its transparent pixels: monochrome (white transparent, black opaque), or, for a
// picture whose pixels may be partly transparent, grey levels (how clear each pixel is, white
// clear); the kind by signature, BMP, JPEG (through the imaging library) and PNG (through the
// engine's PNG unit), the transparency kinds, the preparation for the display's colour depth, mask
// making and masked drawing, and TDib, a device-independent copy of a bitmap. GIF pictures go to
// the GIF unit.
#pragma once

#include "html/text/HtmlUtil.h"
#include "imaging/JpegGraphic.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TCanvas;
class TMemoryStream;

// The kinds KindOfImage tells.
enum : std::uint8_t {
    ImageKindNone = 0,
    ImageKindBmp = 1,
    ImageKindGif = 2,   // "GIF8" not followed by "9"
    ImageKindGif89 = 3, // "GIF89"
    ImageKindPng = 4,
    ImageKindJpeg = 5
};

// The kind of picture by its first bytes; bytes beyond size count as 0.
std::uint8_t KindOfImage(const void* start, std::size_t size);

// A new bitmap of a BMP, JPEG or PNG in the stream (nullptr for anything else, for fewer than
// 20 bytes or when decoding fails; nothing escapes). transparent asks for LLCorner and tells
// NotTransp (JPEG) or TPng (a PNG with transparent pixels: alpha samples, or a tRNS chunk's palette
// alphas or clear colour); mask gets the mask when one was made, the picture then black where
// it is clear. The bitmap keeps its own depth (reduced to the engine's palette on palette
// screens), as a PNG's mask does (one bit a pixel where every pixel is clear or opaque, else
// eight), within what a picture on a page may take (PagePictureLimit), checked at the header
// before anything is decoded: a BMP or PNG that would take more is refused, a JPEG is decoded at
// the largest scale that fits (keeping its own size, PictureWidth) and refused when even an eighth
// of its sides does not. A picture with transparency counts 40 bits a pixel: the 32 it takes drawn
// with its alpha on a screen, and its alpha.
// When nullptr comes back for a stream with bytes, failure (when given) tells why in one line.
std::unique_ptr<TBitmap> GetImageAndMaskFromStream(TMemoryStream* stream, Transparency& transparent,
                                                   std::unique_ptr<TBitmap>& mask,
                                                   std::string* failure = nullptr);
// The size a picture shows at: its file's own size, also when its pixels were decoded at a reduced
// scale (a JPEG larger than a page may hold).
int PictureWidth(const TGraphic& picture);
int PictureHeight(const TGraphic& picture);
// Why a picture could not be read, in one line for a log: the last line of the error's message
// (the decoders' own text, without the frame some put around it).
std::string PictureFailure(const std::exception& error);
// What a stream that holds no picture of a known kind is.
inline constexpr const char* NoKnownPicture = "not a picture of a known kind";
// The same from a file read whole; nullptr when the file does not exist.
std::unique_ptr<TBitmap> GetImageAndMaskFromFile(const std::string& fileName, Transparency& transparent,
                                                 std::unique_ptr<TBitmap>& mask);
// A file's picture without its mask; a GIF gives its first frame.
std::unique_ptr<TBitmap> GetImageFromFile(const std::string& fileName);
// The mask of the pixels of colour (useColor) or of the lower-left pixel's colour; nullptr on
// failure.
std::unique_ptr<TBitmap> GetImageMask(TBitmap& image, bool useColor, TColor color);
// Draws image through mask into (x, y, w, h): the destination shows where the mask is white, and
// through the picture as much as a grey mask's level says. On the printer's pages the picture goes
// in its own depth with the mask as its alpha. Nothing is drawn on a monochrome device.
void FinishTransparentBitmap(TCanvas& canvas, TBitmap& image, TBitmap& mask, int x, int y, int w, int h);
// Draws image through mask into the rectangle, as FinishTransparentBitmap does, from their own rows
// on a device that codes pictures itself (the printer's pages); false, drawing nothing, elsewhere
// and for a mask of another size or of more than 8 bits.
bool DrawMaskedRows(TCanvas& canvas, const TRect& rect, TBitmap& image, TBitmap& mask);
// The picture with the mask as alpha: fully clear where the mask is white, 255 less the level of
// a grey mask elsewhere.
QImage MaskedImage(TBitmap& image, TBitmap& mask);
// The transparent colour a GIF89 file gives right after its global colour table.
bool TransparentGIF(const std::string& fileName, TColor& color);

// A device-independent copy of a bitmap: header, colour table (8 bits or fewer) and bottom-up rows.
class TDib {
public:
    // Raises EOutOfMemory when no row can be read, EAbort when the bits cannot be had.
    TDib(TCanvas* dc, TBitmap& bitmap);
    ~TDib();
    TDib(const TDib&) = delete;
    TDib& operator=(const TDib&) = delete;

    void InitializeBitmapInfoHeader(TBitmap& bitmap);
    void Allocate(std::size_t size);
    void DeAllocate();
    void GetDIBX(TCanvas* dc, TBitmap& bitmap, const TLogPalette* palette);
    void DrawDIB(TCanvas& dc, int x, int y, int w, int h, std::uint32_t rop);
    // A new bitmap of the screen's format from the copy.
    std::unique_ptr<TBitmap> CreateDIBmp();

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(FInfo.data()); }
    std::size_t InfoSize() const { return FInfo.size(); }
    const std::uint8_t* Bits() const { return FBits.data(); }
    std::size_t BitsSize() const { return FBits.size(); }

private:
    std::vector<std::uint8_t> FInfo;
    std::vector<std::uint8_t> FBits;
};

// The imaging library's JPEG picture with its decoded pixels reachable as a bitmap.
class TJpegMod : public TJpegGraphic {
public:
    // The decoded picture as a bitmap of this pixel format (pf24bit, or pf8bit in the palette's
    // nearest colours).
    std::unique_ptr<TBitmap> Bitmap(TPixelFormat format, const TLogPalette* palette) const;
    bool Grayscale() const;
};

} // namespace kx
