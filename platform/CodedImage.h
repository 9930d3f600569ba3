// TCodedImage: image data already coded the way a PDF file holds it (a fax page's CCITT Group 3
// or 4 data, a JPEG file), so that the printer's spool file takes it as it stands instead of
// decoding it and coding the pixels again. The printer draws a small placeholder image where the
// coded image goes; once the spool file is written, EmbedCodedImages puts each coded image in
// place of its placeholder, so that it is drawn with the placeholder's placement.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TCodedImage {
    enum TCoding : std::uint8_t {
        ccittGroup3OneD, // T.4, one-dimensional lines
        ccittGroup3TwoD, // T.4, lines one- or two-dimensional as each line's tag bit says
        ccittGroup4,     // T.6
        jpeg,            // a baseline or progressive JPEG file with 8-bit samples
    };
    TCoding Coding = ccittGroup4;
    int Width = 0; // pixels of the coded data
    int Height = 0;
    int Components = 1;            // jpeg: 1 grey, 3 colour
    bool EncodedByteAlign = false; // CCITT: every line (Group 3: every EOL) ends on a byte boundary
    std::string Data;              // CCITT: bits most significant first; jpeg: the whole file
};

// A coded image and the eight bytes of its placeholder: an 8 x 8 one-bit image whose rows are
// those bytes.
struct TCodedPlaceholder {
    std::array<std::uint8_t, 8> Token{};
    TCodedImage Image;
};

// Rewrites the PDF file that QPdfWriter wrote, with each placeholder's image object replaced by
// its coded image. False (the file unchanged) when the file is not laid out as expected or a
// placeholder is missing.
bool EmbedCodedImages(const std::string& pdfPath, const std::vector<TCodedPlaceholder>& images);

} // namespace kx
