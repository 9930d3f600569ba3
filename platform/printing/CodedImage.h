// TCodedImage: image data already coded the way a PDF file holds it (a fax page's CCITT Group 3
// or 4 data, a JPEG file, pixels Flate-coded in their own depth, with their alpha as a stencil or a
// soft mask),
// so that the printer's spool file takes it as it stands instead of decoding it and coding the
// pixels again. The printer draws a small placeholder image where the coded image goes (with a
// mask of its own, of the same kind, when the coded image has one); once the spool file is written,
// each coded image takes the place of its placeholder (EmbedCodedImages), and its mask the place of
// the placeholder's mask, so that it is drawn with the placeholder's placement.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

struct TCodedImage {
    enum TCoding : std::uint8_t {
        ccittGroup3OneD, // T.4, one-dimensional lines
        ccittGroup3TwoD, // T.4, lines one- or two-dimensional as each line's tag bit says
        ccittGroup4,     // T.6
        jpeg,            // a baseline or progressive JPEG file with 8-bit samples, grey, colour or CMYK
        flate,           // rows of samples, zlib-coded
    };
    TCoding Coding = ccittGroup4;
    int Width = 0; // pixels of the coded data
    int Height = 0;
    int Components = 1;            // jpeg, flate: 1 grey (or indexes), 3 colour; jpeg: 4 CMYK
    bool Inverted = false;         // jpeg, CMYK: 0 is full ink (as Adobe's programs write it)
    bool EncodedByteAlign = false; // CCITT: every line (Group 3: every EOL) ends on a byte boundary
    // CCITT: the coding's black runs are the page's white and its white runs black (a page whose
    // pixels count from black, as a TIFF's min-is-black pages do).
    bool BlackIs1 = false;
    int BitsPerComponent = 8; // flate: 1, 2, 4 or 8
    std::string Palette;      // flate: the red, green and blue bytes of each index, or empty
    bool Predicted = false;   // flate: each row begins with the byte of its PNG filter
    std::string Data;         // CCITT: bits most significant first; jpeg: the whole file
    // flate: how much of each pixel covers what lies beneath, as grey levels of the picture's size
    // (0 clear, the highest level opaque), Flate-coded without a colour table; none for an opaque
    // picture and for one whose pixels are each clear or opaque.
    std::shared_ptr<const TCodedImage> SoftMask;
    // flate: for a picture whose pixels are each clear or opaque, which of them are drawn: one bit a
    // pixel of the picture's size, 1 opaque and 0 clear, Flate-coded. A stencil leaves the page
    // what it is (a printer's PostScript draws it as it stands), where a soft mask makes the page
    // transparent (which PostScript knows nothing of: its filters turn such a page into one picture).
    std::shared_ptr<const TCodedImage> StencilMask;
};

// A coded image and the eight bytes of its placeholder: an 8 x 8 one-bit image whose rows are
// those bytes.
struct TCodedPlaceholder {
    std::array<std::uint8_t, 8> Token{};
    TCodedImage Image;
};

} // namespace kx
