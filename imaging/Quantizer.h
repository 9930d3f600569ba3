// The palette quantizer: picks a palette of up to 256 colours for an image from a histogram of
// its colours reduced to 15 bits.
#pragma once

#include "imaging/DibGraphic.h"

namespace kx {

// 15-bit colour index: five bits each of red (low), green and blue (high), and back (each
// channel's five bits shifted left by three).
std::uint16_t Rgb24ToRgb15(TRgb rgb);
TRgb Rgb15ToRgb24(std::uint16_t index);

// Fills palette with colors entries (a value above 256 counts as 256) chosen from the image's
// frequent colours: the one nearest to white first, then each time the one farthest from those
// already chosen. Entries past the last colour found are black. Progress goes through the event
// (no sender), lastPercent carried as DoProgress wants it.
void GetOptimizedPalette(const TDibGraphic& graphic, TMaxLogPalette& palette, int colors,
                         const TImagingProgressEvent& onProgress, std::uint8_t& lastPercent);

// The colours of one row of an image, left to right.
void ReadRgbRow(const TDibGraphic& graphic, int y, TRgb* out);

} // namespace kx
