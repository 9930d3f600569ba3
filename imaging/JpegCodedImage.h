// A JPEG file as coded image data for a PDF file, so that a picture printed unchanged keeps its
// JPEG data in the spool file.
#pragma once

#include "platform/printing/CodedImage.h"

#include <string_view>

namespace kx {

// True when a PDF reader shows the file as the JPEG reader reads it: 8-bit samples, sequential
// or progressive Huffman coding, grey, colour (not the colour a file names by "R", "G", "B"
// components, which PDF readers take for YCbCr) or CMYK (YCCK too, which PDF readers turn into
// CMYK as the file's Adobe marker says; its values inverted after an Adobe marker). False for
// anything else, which is to be printed from its pixels.
bool ReadJpegCodedImage(std::string_view file, TCodedImage& image);

} // namespace kx
