// An image's pixels as Flate-coded image data for a PDF file, without loss and in the image's own
// depth or less, so that a picture reaches the printer without growing: black-and-white pictures
// as one-bit grey, grey pictures as grey levels, other paletted images as indexed colour with their
// colour table, true colour as RGB, or as indexes when it has few colours. Where there is a choice
// (PNG predictors or none, indexes or colour, zlib's runs or its matching), the picture takes the
// one that codes it smallest, measured on a sample of its rows.
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/CodedImage.h"

namespace kx {

// The image as it is drawn (its colour table as the drawing takes it: indexes beyond the table are
// black). An empty image raises EImagingError "Graphic is empty"; the coded rows go through the
// allocation limit.
TCodedImage FlateCodedImage(const TDibGraphic& image);

} // namespace kx
