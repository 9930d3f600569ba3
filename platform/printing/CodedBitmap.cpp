/*
 * Draws from the coded picture data when the canvas accepts it, and falls back to ordinary bitmap
 * drawing otherwise.
 */
#include "platform/printing/CodedBitmap.h"

#include "platform/graphics/GdiConstants.h"

namespace kx {

void TCodedBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    // The coded path is tried only for a non-empty, opaque bitmap that has coded data, drawn in
    // plain copy mode; a canvas that refuses it still gets the pixels.
    if (!Empty() && !Transparent() && !FCoded.Data.empty() && canvas.CopyMode == SRCCOPY &&
        canvas.DrawCodedImage(rect, FCoded))
        return;
    TBitmap::Draw(canvas, rect);
}

} // namespace kx
