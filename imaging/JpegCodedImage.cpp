/*
 * Walks a JPEG file's marker segments up to its first scan and checks that the frame is one a PDF
 * reader shows as the JPEG library does. On success it hands the whole file, unchanged, to the
 * caller's image, together with its size, component count and inversion flag. Until the scan
 * marker decides the result, the walk keeps only the pending frame and the Adobe flag. Any
 * unexpected input returns false and leaves image untouched.
 */
#include "imaging/JpegCodedImage.h"

#include <cstddef>

namespace kx {

bool ReadJpegCodedImage(std::string_view file, TCodedImage& image) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
    auto word = [&](size_t at) { return (unsigned(byte(at)) << 8) | byte(at + 1); };
    if (file.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    TCodedImage frame;
    bool adobe = false; // an Adobe marker, before the first scan as the library reads it
    size_t pos = 2;
    // Each segment needs at least FF, its marker and two length bytes.
    while (pos + 4 <= file.size()) {
        if (byte(pos) != 0xFF)
            return false;
        while (pos < file.size() && byte(pos) == 0xFF)
            ++pos; // fill bytes
        if (pos + 3 > file.size())
            return false;
        const unsigned marker = byte(pos++);
        // TEM and restart markers carry no length, so pos already points at the next marker's FF.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        // An end-of-image marker before any scan means the file has no picture.
        if (marker == 0xD9)
            return false;
        if (marker == 0xDA) {
            // The first scan: the frame header must have come before it.
            if (frame.Width == 0)
                return false;
            frame.Inverted = frame.Components == 4 && adobe;
            frame.Data.assign(file);
            image = std::move(frame);
            return true;
        }
        // The length counts its own two bytes, so a length of 17 at pos 20 puts the next marker at
        // 37.
        const size_t length = word(pos);
        if (length < 2 || pos + length > file.size())
            return false;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // A second frame header is refused.
            if (length < 8 || frame.Width != 0)
                return false;
            const unsigned precision = byte(pos + 2), height = word(pos + 3), width = word(pos + 5),
                           components = byte(pos + 7);
            if (precision != 8 || width == 0 || height == 0 ||
                (components != 1 && components != 3 && components != 4) ||
                length < 8 + 3 * size_t(components))
                return false;
            // Each component spec takes three bytes, so the ids sit at pos + 8, + 11 and + 14.
            if (components == 3 && byte(pos + 8) == 'R' && byte(pos + 11) == 'G' && byte(pos + 14) == 'B')
                return false;
            frame.Coding = TCodedImage::jpeg;
            frame.Width = int(width);
            frame.Height = int(height);
            frame.Components = int(components);
            frame.EncodedByteAlign = false;
        }
        if (marker == 0xEE && length >= 7 && file.compare(pos + 2, 5, "Adobe") == 0)
            adobe = true;
        // Lossless, hierarchical and arithmetic coding: not every PDF reader decodes them.
        if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;
        pos += length;
    }
    return false;
}

} // namespace kx
