// TCodedBitmap: a bitmap decoded from a picture file, at the file's own size or at a reduced scale
// (a JPEG decoded at the scale it prints at, or at the largest that a picture on a page may take),
// that knows the picture's own size and, when a PDF file can hold the file's data as it stands (a
// JPEG file), keeps that data beside the pixels. On a device that keeps such data (the printer's
// spool file) the picture is drawn from the file's own data, elsewhere from the pixels. The pixels
// are the decoded picture, or a stand-in of one grey pixel for a picture too large to decode whose
// data prints: they are not to be changed afterwards.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/printing/CodedImage.h"

namespace kx {

class TCodedBitmap : public TBitmap {
public:
    // coded.Width and coded.Height are the picture's own size; coded.Data is empty when the file's
    // data cannot be printed as it stands.
    explicit TCodedBitmap(TCodedImage coded) : FCoded(std::move(coded)) {}

    const TCodedImage& Coded() const { return FCoded; }
    // The picture's own size, which the pixels may be a reduction of.
    int PictureWidth() const { return FCoded.Width; }
    int PictureHeight() const { return FCoded.Height; }
    void Draw(TCanvas& canvas, const TRect& rect) override;

private:
    TCodedImage FCoded;
};

} // namespace kx
