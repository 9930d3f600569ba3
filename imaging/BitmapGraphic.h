// TBitmapGraphic: BMP files. Read through the bitmap codecs, with the platform's bitmap reader
// as a second chance for what the codecs refuse (16 and 32 bits, bit fields, top-down rows);
// written as a Windows BMP of the image as it is held.
#pragma once

#include "imaging/DibGraphic.h"

#include <cstdint>

namespace kx {

// What the header of a BMP file says of the picture a load holds, read without its pixels.
struct TBmpPictureShape {
    int Width = 0, Height = 0;
    // Bits a pixel as a load holds the picture: 1, 4 or 8 for indexes (a run-length picture in the
    // bits of its colour table), 24 for colours.
    int Bits = 0;
    std::uint16_t XDpi = 0, YDpi = 0; // 0: the file gives none
};

class TBitmapGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TBitmapGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override {
        return std::make_unique<TBitmapGraphic>();
    }

    // "BM" at the stream's position.
    bool CanRead(TStream& stream) const override;
    void SingleLoadFromStream(TStream& stream, int index) override;

    // The picture a load of the BMP file at the stream's position holds, from the file's header;
    // false for a file whose header only a load reads (a bitmap array, a pixel offset outside the
    // file, a header the platform's DIB reader refuses), which a load reads or refuses as it does.
    static bool ReadShape(TStream& stream, TBmpPictureShape& shape);
    // Loads the picture of a BMP file that ReadShape reads as width x height of its pixels (at most
    // its own), each the file's pixel nearest to its centre, in the bits a load holds it in, its rows
    // decoded one at a time: a picture too large to be held whole is never held at its own size (of
    // the file only run-length data is read whole). The image takes the screen's resolution: the
    // caller gives it the one it is printed at. A file cut short or damaged is refused as a load
    // refuses it (EInvalidGraphic with the reason).
    void SampledLoadFromStream(TStream& stream, int width, int height);
    void SaveToStream(TStream& stream) override;
};

} // namespace kx
