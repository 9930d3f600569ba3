// TCodedBitmap: a bitmap decoded from a picture file whose data a PDF file can hold as it stands
// (a JPEG file), with that data kept beside the pixels. On a device that keeps such data (the
// printer's spool file) the picture is drawn from the file's own data, elsewhere from the pixels.
// The pixels are the decoded picture: they are not to be changed afterwards.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/printing/CodedImage.h"

namespace kx {

class TCodedBitmap : public TBitmap {
public:
    explicit TCodedBitmap(TCodedImage coded) : FCoded(std::move(coded)) {}

    const TCodedImage& Coded() const { return FCoded; }
    void Draw(TCanvas& canvas, const TRect& rect) override;

private:
    TCodedImage FCoded;
};

} // namespace kx
