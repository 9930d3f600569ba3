// The first frame of a GIF as an image job prints it: the picture's logical screen on white paper
// with the frame at its place, in the depth of the frame's colour table and at no more pixels than
// the printer prints it at.
#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/codecs/GifImage.h"

namespace kx {

// Makes image the first frame of the GIF (which must have been decoded) drawn on white: its
// transparent pixels and the part of the screen it does not cover are white, an index past its
// colour table black. The image takes 1, 4 or 8 bits a pixel, as the colours of the pixels it shows
// and white (where it shows white) need, and 24 bits only when those are more than 256. It holds
// width x height pixels (at most the screen's): each the screen's pixel nearest to its centre,
// none blended, and its resolution is the screen's scaled alike, so that it keeps its size in
// inches. Raises GIFException for a frame without colours and the image's own errors
// (EOutOfResources, EAllocationLimit) for an image it cannot make.
void GifFirstFrame(TGIFImage& gif, TDibGraphic& image, int width, int height);

} // namespace kx
