// An image's pixels as Flate-coded image data for a PDF file, without loss and in the image's own
// depth or less (the platform's one coder of pictures for the printer, FlateCodedPixels).
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/printing/CodedImage.h"

namespace kx {

// The image as it is drawn (its colour table as the drawing takes it: indexes beyond the table are
// black). An empty image raises EImagingError "Graphic is empty"; the coded rows go through the
// allocation limit.
TCodedImage FlateCodedImage(const TDibGraphic& image);

} // namespace kx
