// A picture's pixels as Flate-coded image data for a PDF file, without loss and in the picture's
// own depth or less, so that a picture reaches the printer without growing: black-and-white
// pictures as one-bit grey, grey pictures as grey levels, paletted pictures as indexed colour with
// their colour table, true colour as RGB, and a picture of few colours (whatever its depth) as
// indexes of the fewest bits that hold them. Where there is a choice (PNG predictors or none,
// indexes or colour, zlib's runs or its matching), the picture takes the one that codes it
// smallest, measured on a sample of its rows. A picture whose pixels are each clear or opaque
// keeps its alpha as a stencil of one bit a pixel; one with translucent pixels as a soft mask,
// coded the same way as grey levels. The image jobs' pictures and
// the pictures drawn on the printer's pages (HTML and rich-text pages, mail, metafiles) go through
// this one coder.
#pragma once

#include "platform/printing/CodedImage.h"

#include <cstdint>
#include <functional>
#include <vector>

class QImage;

namespace kx {

// The rows of a picture as the coder reads them.
struct TPictureRows {
    int Width = 0;
    int Height = 0;
    // 1, 2, 4 or 8: indexes into Colours, the leftmost pixel in a byte's highest bits; 24: blue,
    // green and red bytes.
    int Bits = 24;
    // The colour of each index as 0xRRGGBB; indexes beyond it are drawn black.
    std::vector<std::uint32_t> Colours;
    // Row y counted from the top; the bytes stay valid until the next call.
    std::function<const std::uint8_t*(int y)> Row;
};

// The picture coded (not empty: at least one pixel). Raises EAllocationLimit when the coded rows
// would not fit the allocation limit, EOutOfMemory when zlib cannot work.
TCodedImage FlateCodedPixels(const TPictureRows& picture);
// A picture coded with its alpha: rows of 1 or 8 bits a pixel, of the picture's size, whose colours'
// grey levels say how much of each pixel covers what lies beneath (0 clear, 255 opaque; indexes
// beyond the colours clear). The alpha becomes the picture's mask: a StencilMask when each pixel is
// clear or opaque, else a SoftMask; a picture whose pixels are all opaque has none.
TCodedImage FlateCodedPixels(const TPictureRows& picture, const TPictureRows& alpha);
// An image coded the same way; one whose pixels are not all opaque with its alpha as its mask (a
// StencilMask when each pixel is clear or opaque, else a SoftMask), its colours white where it is
// clear.
TCodedImage FlateCodedPixels(const QImage& image);

} // namespace kx
