#include "platform/printing/CodedBitmap.h"

#include "platform/graphics/GdiConstants.h"

namespace kx {

void TCodedBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (!Empty() && !Transparent() && canvas.CopyMode == SRCCOPY && FCoded.Width == Width() &&
        FCoded.Height == Height() && canvas.DrawCodedImage(rect, FCoded))
        return;
    TBitmap::Draw(canvas, rect);
}

} // namespace kx
