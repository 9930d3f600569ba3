// TJpegGraphic: a JPEG file as a TDibGraphic, read and written through libjpeg over a stream.
// Grey files read as 256 greys, every other as true colour; grey and true-colour images can be
// written, baseline or progressive.
#pragma once

#include "imaging/DibGraphic.h"

#include <memory>

namespace kx {

using TJpegQuality = std::uint8_t; // 1..100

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

    TJpegQuality Quality = 80;
    bool Progressive = false;
    bool OptimizeCoding = false;

private:
    struct TReadState;
    struct TWriteState;
    void Progress(int position, int min, int max, bool force = false);
};

} // namespace kx
