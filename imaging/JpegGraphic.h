// TJpegGraphic: a JPEG file as a TDibGraphic, read and written through libjpeg over a stream.
// Grey files read as 256 greys, every other as true colour (CMYK and YCCK files converted as other
// readers show them, the inverted values of an Adobe file as such); grey and true-colour images can
// be written, baseline or progressive. A picture whose pixels would take more than the image's
// MostBytes is decoded at a reduced scale (half, a quarter or an eighth of its sides, which the
// library does while it decodes, at a fraction of the work), and so is one that prints smaller than
// that (SetPrintSize); the image then keeps the file's own size beside its pixels.
//
// Where the file's own data prints (a PDF holds it as it stands), the pixels may be left undecoded
// (SetPixels): the file's data is then only checked for an end before its picture's, and the image
// is a stand-in of one grey pixel with the file's resolution, StandIn() true.
#pragma once

#include "imaging/DibGraphic.h"

#include <memory>

namespace kx {

using TJpegQuality = std::uint8_t; // 1..100

// What a load does with a picture's pixels.
enum class TJpegPixels : std::uint8_t {
    decoded,      // decodes them, at a reduced scale where MostBytes asks it, or fails
    whereTheyFit, // decodes them where they and the coefficients that a file of several scans keeps
                  // fit MostBytes (at a reduced scale), else only checks the data: a stand-in
    checkedOnly,  // only checks the data: a stand-in
    headerOnly,   // reads the header, for the picture's size and resolution: a stand-in
};

class TJpegGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TJpegGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override;

    // A JFIF file: FF D8 FF E0 and "JFIF" with a zero byte at offset 6. The position is left as
    // it was.
    bool CanRead(TStream& stream) const override;
    // Reads the JPEG at the stream's position (index is ignored). A library error raises
    // Exception with the library's message; the class's own errors raise EJpegError.
    void SingleLoadFromStream(TStream& stream, int index) override;
    // Writes the image at the stream's position; only 256 greys and true colour can be written.
    void SaveToStream(TStream& stream) override;

    // The size in pixels the picture takes where it prints (0: not known): a load decodes at the
    // smallest scale whose pixels still cover it.
    void SetPrintSize(int width, int height) {
        FPrintWidth = width;
        FPrintHeight = height;
    }
    // The picture's own size as the file gives it; the image's size unless it was decoded at a
    // reduced scale.
    int FileWidth() const { return FFileWidth > 0 ? FFileWidth : Width(); }
    int FileHeight() const { return FFileHeight > 0 ? FFileHeight : Height(); }

    void SetPixels(TJpegPixels pixels) { FPixels = pixels; }
    // The last load left the pixels undecoded: the image is one grey pixel.
    bool StandIn() const { return FStandIn; }

    TJpegQuality Quality = 80;
    bool Progressive = false;
    bool OptimizeCoding = false;

private:
    struct TReadState;
    struct TWriteState;
    void Progress(int position, int min, int max, bool force = false);

    int FPrintWidth = 0;
    int FPrintHeight = 0;
    int FFileWidth = 0;
    int FFileHeight = 0;
    TJpegPixels FPixels = TJpegPixels::decoded;
    bool FStandIn = false;
};

} // namespace kx
