// An image's pixels as Flate-coded image data for a PDF file, in the image's own depth, so that a
// picture reaches the printer without loss and without growing: black-and-white and grey images as
// grey samples of their own bit depth, other paletted images as indexed colour with their colour
// table, true colour as RGB. Grey and colour rows carry PNG predictors, which Flate codes better.
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/CodedImage.h"

namespace kx {

// The image as it is drawn (its colour table as the drawing takes it: indexes beyond the table are
// black). An empty image raises EImagingError "Graphic is empty"; the coded rows go through the
// allocation limit.
TCodedImage FlateCodedImage(const TDibGraphic& image);

} // namespace kx
