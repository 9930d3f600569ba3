/*
 * Reads TIFF pages for a consumer that can embed CCITT fax data unchanged. ReadPage hands over the
 * raw strip of a single-strip, one-bit fax page with its coding, polarity and resolution. For
 * anything else it answers false, and the caller can decode the page with ReadImage instead. Both
 * work on the one TTiffFile opened at construction, and pages count from 1.
 */
#include "imaging/TiffCodedReader.h"

#include "imaging/CodecBindings_p.h"
#include "imaging/DibGraphic.h"
#include "imaging/TiffGraphic.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"

#include <algorithm>

namespace kx {

namespace {

// A resolution tag in dots per inch, as the page reader gives it; 0 when the file gives none.
std::uint16_t Dpi(bool present, float value, int unit) {
    // The !(value > 0) test also refuses NaN. Centimetres become inches, so 300 per cm gives 762
    // dpi, and the result is capped at 65535.
    if (!present || !(value > 0))
        return 0;
    const double dpi = (unit == RESUNIT_INCH || unit == RESUNIT_NONE) ? double(value) : double(value) * 2.54;
    return std::uint16_t(std::min<double>(double(Round(std::min(dpi, 1e6))), 65535.0));
}

} // namespace

TTiffCodedReader::TTiffCodedReader(TStream& stream)
    : FFile(std::make_unique<TTiffFile>(stream, omRead)), FStreamSize(stream.Size()) {}

TTiffCodedReader::~TTiffCodedReader() = default;

int TTiffCodedReader::PageCount() {
    return TiffImageCount(*FFile);
}

// Decodes through the graphic, with progress forced at 0 and 100 percent around it.
void TTiffCodedReader::ReadImage(int index, TTiffGraphic& page) {
    page.Progress(0, 0, 100, true);
    page.ReadPage(*FFile, index);
    page.Progress(100, 0, 100, true);
}

bool TTiffCodedReader::ReadPage(int index, TTiffCodedPage& page) {
    TIFF* tif = *FFile;
    // libtiff numbers directories from 0.
    if (index < 1 || !TIFFSetDirectory(tif, tdir_t(index - 1)))
        return false;
    std::uint32_t width = 0, length = 0, options = 0;
    // These defaults stay when a tag is missing. With no compression tag the page is not taken.
    std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1, fillOrder = FILLORDER_MSB2LSB;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t unit = RESUNIT_INCH;
    float xRes = 0, yRes = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes) != 0;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes) != 0;
    TCodedImage& image = page.Image;
    if (compression == COMPRESSION_CCITTFAX4) {
        image.Coding = TCodedImage::ccittGroup4;
        image.EncodedByteAlign = false;
    } else if (compression == COMPRESSION_CCITTFAX3) {
        // Without the tag, options stays 0, meaning one-dimensional coding without fill bits.
        TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
        // Uncompressed lines have no counterpart in a PDF file's fax filter.
        if (options & GROUP3OPT_UNCOMPRESSED)
            return false;
        image.Coding =
            (options & GROUP3OPT_2DENCODING) ? TCodedImage::ccittGroup3TwoD : TCodedImage::ccittGroup3OneD;
        image.EncodedByteAlign = (options & GROUP3OPT_FILLBITS) != 0;
    } else {
        return false;
    }
    // The sizes an image could be made with, of white and black pixels; anything else is read (and
    // refused) as an image.
    if (bits != 1 || samples != 1 || TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1 ||
        !CanMakeImage(width, length, 1) ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK))
        return false;
    image.BlackIs1 = photometric == PHOTOMETRIC_MINISBLACK;
    const std::uint64_t size = TIFFGetStrileByteCount(tif, 0);
    // The byte count comes from the file, so it is checked against the stream size and the
    // allocation limit before anything is allocated.
    if (size == 0 || size > std::uint64_t(FStreamSize) || !FitsAllocationLimit(size))
        return false;
    image.Data.resize(size_t(size));
    // The compressed bytes are copied undecoded; a short read refuses the page.
    if (TIFFReadRawStrip(tif, 0, image.Data.data(), tmsize_t(size)) != tmsize_t(size))
        return false;
    // Reversing the bits of each byte puts the data in most-significant-bit-first order.
    if (fillOrder == FILLORDER_LSB2MSB)
        TIFFReverseBits(reinterpret_cast<std::uint8_t*>(image.Data.data()), tmsize_t(size));
    image.Width = int(width);
    image.Height = int(length);
    image.Components = 1;
    page.XDpi = Dpi(hasX, xRes, unit);
    page.YDpi = Dpi(hasY, yRes, unit);
    return true;
}

} // namespace kx
