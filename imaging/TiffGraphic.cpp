#include "imaging/TiffGraphic.h"

#include "imaging/CodecBindings_p.h"
#include "imaging/ImageDataCheck.h"
#include "imaging/TiffPageSizes.h"
#include "imaging/TiffSampleBands.h"
#include "imaging/TransformsTone.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace kx {

static_assert(CustomTiffTagCount == 20);

namespace {

bool CompressionAllowed(TImageFormat format, TTiffCompression compression) {
    switch (format) {
    case ifBlackWhite:
        return compression != tcJPEG;
    case ifGray256:
    case ifTrueColor:
        return compression == tcNone || compression == tcPackbits || compression == tcZLib ||
               compression == tcJPEG;
    default:
        return compression == tcNone || compression == tcPackbits || compression == tcZLib;
    }
}

TTiffCompression DefaultCompression(TImageFormat format) {
    return format == ifBlackWhite ? tcGroup4 : tcPackbits;
}

std::uint16_t ToDpi(bool present, float value, int unit) {
    if (!present || !(value > 0))
        return 0;
    const double dpi = (unit == RESUNIT_INCH || unit == RESUNIT_NONE) ? double(value) : double(value) * 2.54;
    return std::uint16_t(std::min<double>(double(Round(std::min(dpi, 1e6))), 65535.0));
}

// Ends an RGBA read however the reading ends.
struct TRgbaImageGuard {
    TIFFRGBAImage* Image;
    ~TRgbaImageGuard() { TIFFRGBAImageEnd(Image); }
};

const std::uint32_t TextTags[9] = {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,
                                   TIFFTAG_MODEL,        TIFFTAG_PAGENAME,         TIFFTAG_SOFTWARE,
                                   TIFFTAG_DATETIME,     TIFFTAG_ARTIST,           TIFFTAG_HOSTCOMPUTER};

} // namespace

std::string TiffCompressionStr(TTiffCompression compression) {
    static const char* const names[] = {
        "None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D", "CCITT Group 4", "ZLib", "JPEG"};
    return compression <= tcJPEG ? names[compression] : std::string();
}

TTiffGraphic::TTiffGraphic() {
    FCompression = tcNone;
    FCustomTags[0].Read = true;
    FCustomTags[0].Write = true;
}

TTiffGraphic::~TTiffGraphic() = default;

std::unique_ptr<TDibGraphic> TTiffGraphic::NewDibInstance() const {
    return std::make_unique<TTiffGraphic>();
}

void TTiffGraphic::Assign(const TGraphic& source) {
    if (&source == this)
        return;
    TDibGraphic::Assign(source);
    if (!IsEmpty())
        FCompression = DefaultCompression(ImageFormat());
    if (const auto* tiff = dynamic_cast<const TTiffGraphic*>(&source))
        FRowsPerStrip = tiff->FRowsPerStrip;
}

void TTiffGraphic::NewImage(int width, int height, TImageFormat format, const TMaxLogPalette* palette,
                            std::uint16_t xDpi, std::uint16_t yDpi) {
    TDibGraphic::NewImage(width, height, format, palette, xDpi, yDpi);
    SetCompression(DefaultCompression(format));
}

void TTiffGraphic::SetCompression(TTiffCompression value) {
    if (!CompressionAllowed(ImageFormat(), value))
        throw EImagingError(TiffCompressionStr(value) + " compression not supported with " +
                            ImageFormatStr(ImageFormat()) + " images");
    FCompression = value;
}

void TTiffGraphic::SetRowsPerStrip(int value) {
    FRowsPerStrip = std::clamp(value, 1, 4096);
}

TCustomTiffTag* TTiffGraphic::GetCustomTiffTag(int index) {
    if (index < 1 || index >= CustomTiffTagCount)
        return nullptr;
    return &FCustomTags[std::size_t(index)];
}

void TTiffGraphic::Progress(int position, int min, int max, bool force) {
    if (force)
        FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, position, min, max, FLastPercent);
}

// ---- reading ----

bool TTiffGraphic::CanRead(TStream& stream) const {
    unsigned char head[4] = {};
    const std::int64_t got = stream.Read(head, 4);
    if (got > 0)
        stream.Seek(-got, soCurrent);
    if (got != 4)
        return false;
    return (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42);
}

int TTiffGraphic::GetImageCount(TStream& stream) {
    TTiffFile file(stream, omRead);
    return TiffImageCount(file);
}

void TTiffGraphic::SingleLoadFromStream(TStream& stream, int index) {
    Progress(0, 0, 100, true);
    // libtiff counts offsets from the file's start: a TIFF in the middle of a stream is read
    // from a copy of its own.
    TStream* source = &stream;
    TMemoryStream copy;
    const std::int64_t at = stream.Position();
    if (at != 0) {
        const std::int64_t rest = stream.Size() - at;
        if (rest > 0)
            copy.CopyFrom(stream, rest);
        source = &copy;
    }
    source->SetPosition(0);
    {
        TTiffFile file(*source, omRead);
        ReadPage(file, index);
    }
    Progress(100, 0, 100, true);
}

namespace {

// The tags of a page that decide how its pixels are read.
struct TTiffPageTags {
    std::uint32_t Width = 0, Length = 0;
    std::uint16_t Photometric = 0, Compression = COMPRESSION_NONE, Bits = 0, Planar = PLANARCONFIG_CONTIG;
    std::uint16_t Samples = 1;
    std::uint16_t XDpi = 0, YDpi = 0;
    bool Fax = false;
};

// Reads the current page's tags. A page without bits per sample is refused unless it is fax
// coded (then it has one bit); pages without a size are refused too, and LZW pages when the
// codec library has no LZW codec.
TTiffPageTags ReadPageTags(::tiff* tif) {
    TTiffPageTags t;
    std::uint16_t unit = RESUNIT_INCH;
    float xRes = 0, yRes = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.Width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.Length);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.Photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.Compression);
    const bool hasBits = TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.Bits) != 0;
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.Planar);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.Samples);
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes) != 0;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes) != 0;

    t.Fax = t.Compression == COMPRESSION_CCITTRLE || t.Compression == COMPRESSION_CCITTFAX3 ||
            t.Compression == COMPRESSION_CCITTFAX4 || t.Compression == COMPRESSION_CCITTRLEW;
    if (!hasBits) {
        if (!t.Fax)
            RaiseTiffError("Bits per sample not specified");
        t.Bits = 1;
    }
    t.XDpi = ToDpi(hasX, xRes, unit);
    t.YDpi = ToDpi(hasY, yRes, unit);
    // Every libtiff of today decodes LZW; one built without its codec cannot.
    if (t.Compression == COMPRESSION_LZW && !TIFFIsCODECConfigured(COMPRESSION_LZW))
        RaiseLZWCompressionNotSupported();
    if (t.Width == 0 || t.Length == 0)
        RaiseTiffError("Invalid image size");
    return t;
}

// The colour map of a palette page (16-bit entries, or 8-bit ones from writers that store them
// so) as at most 256 entries; false when the page has none.
bool ReadPalette(::tiff* tif, int bits, TMaxLogPalette& palette) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (bits > 16 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return false;
    const int count = std::min(1 << bits, 256);
    const int all = 1 << bits;
    bool wide = false;
    for (int i = 0; i < all && !wide; ++i)
        wide = red[i] > 255 || green[i] > 255 || blue[i] > 255;
    auto value = [wide](std::uint16_t v) { return std::uint8_t(wide ? v * 255 / 65535 : v); };
    palette.palVersion = 0x0300;
    palette.palNumEntries = std::uint16_t(count);
    for (int i = 0; i < count; ++i)
        palette.palPalEntry[std::size_t(i)] = {value(red[i]), value(green[i]), value(blue[i]), 0};
    return true;
}

// What the first extra sample of a page is: EXTRASAMPLE_ASSOCALPHA (alpha that the samples are
// multiplied by already), EXTRASAMPLE_UNASSALPHA, or 0 for a page without alpha.
int AlphaOf(::tiff* tif) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || kinds == nullptr)
        return 0;
    return kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA ? kinds[0] : 0;
}

// A sample of levels 0 to top composited by its alpha on paper of that level: a sample multiplied
// by its alpha already (premultiplied) or not.
std::uint32_t OnPaper(std::uint32_t sample, std::uint32_t alpha, std::uint32_t top, std::uint32_t paper,
                      bool premultiplied) {
    alpha = std::min(alpha, top);
    const std::uint64_t over = premultiplied ? sample : (std::uint64_t(sample) * alpha + top / 2) / top;
    const std::uint64_t under = (std::uint64_t(paper) * (top - alpha) + top / 2) / top;
    return std::uint32_t(std::min<std::uint64_t>(top, over + under));
}

// How a page's pixels reach the image: grey samples band by band (16-bit grey, grey with alpha),
// fax rows, the library's RGBA reader, or strips copied as they are.
enum class TPixelPath { GreyBands, Fax, Rgba, Strips };

struct TPageLayout {
    TImageFormat Format = ifTrueColor;
    TPixelPath Path = TPixelPath::Strips;
    bool Invert = false;
    bool OwnPalette = false;
    TMaxLogPalette Palette;
    std::size_t ScanBytes = 0;
    int BytesPerPixel = 1;
    bool Tiled = false;
};

// Chooses the image format for the page's samples and the way its pixels are read.
TPageLayout ChoosePageLayout(::tiff* tif, TTiffPageTags& t) {
    TPageLayout l;
    const std::int64_t scan = std::int64_t(TIFFScanlineSize64(tif));
    l.ScanBytes = std::size_t(scan);
    l.BytesPerPixel = std::max<int>(1, int(Round(double(scan) / double(t.Width))));
    l.Tiled = TIFFIsTiled(tif) != 0;
    // Bits per sample and the bytes of a pixel both come from the file: their product may pass int.
    const std::int64_t pixelBits = std::int64_t(t.Bits) * l.BytesPerPixel;
    bool rgba = t.Compression == COMPRESSION_JPEG || l.Tiled || t.Photometric == PHOTOMETRIC_SEPARATED ||
                t.Photometric == PHOTOMETRIC_YCBCR || t.Bits > 8 || t.Planar > 1 ||
                !(pixelBits == 1 || pixelBits == 4 || pixelBits == 8 || pixelBits == 24);
    const bool grey = t.Photometric == PHOTOMETRIC_MINISBLACK || t.Photometric == PHOTOMETRIC_MINISWHITE;
    // Grey read band by band: 16-bit grey, and grey with alpha, which the library's RGBA reader
    // takes from the wrong place in the tiles at a page's right edge when its samples are 8-bit ones
    // side by side.
    bool greyBands = false;
    if (t.Bits == 1 && grey) {
        l.Format = ifBlackWhite;
        l.Invert = t.Photometric == PHOTOMETRIC_MINISWHITE;
    } else if (t.Bits == 4 && grey) {
        l.Format = ifGray16;
        l.Invert = t.Photometric == PHOTOMETRIC_MINISWHITE;
    } else if (t.Bits == 8 && grey) {
        l.Format = ifGray256;
        l.Invert = t.Photometric == PHOTOMETRIC_MINISWHITE;
        greyBands = t.Samples == 2 && AlphaOf(tif) != 0;
    } else if (t.Photometric == PHOTOMETRIC_PALETTE) {
        l.Format = t.Bits < 5 ? ifColor16 : ifColor256;
        l.OwnPalette = ReadPalette(tif, t.Bits, l.Palette);
    } else if (t.Bits == 16 && grey) {
        l.Format = ifGray256;
        l.Invert = t.Photometric == PHOTOMETRIC_MINISWHITE;
        greyBands = t.Samples == 1 || (t.Samples == 2 && AlphaOf(tif) != 0);
    }
    if (greyBands)
        rgba = false;
    // Rows are copied as they are only when the file's pixels are laid out as the image's are;
    // anything else (a one-bit palette, say) goes through the library's RGBA reader.
    if (!rgba && !greyBands && pixelBits != GetBitDepth(l.Format))
        rgba = true;
    // The RGBA reader gives the final colours: nothing to invert after it.
    if (rgba)
        l.Invert = false;
    l.Path = greyBands          ? TPixelPath::GreyBands
             : (t.Fax && !rgba) ? TPixelPath::Fax
             : rgba             ? TPixelPath::Rgba
                                : TPixelPath::Strips;
    return l;
}

// The image's coding from the page's compression tag; a coding the class cannot write back
// raises "Unsupported compression tag, N".
TTiffCompression CompressionOf(::tiff* tif, std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return tcNone;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        return tcGroup3_1d;
    case COMPRESSION_CCITTFAX3: {
        std::uint32_t options = 0;
        return TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options) && (options & GROUP3OPT_2DENCODING)
                   ? tcGroup3_2d
                   : tcGroup3_1d;
    }
    case COMPRESSION_CCITTFAX4:
        return tcGroup4;
    case COMPRESSION_JPEG:
        return tcJPEG;
    case COMPRESSION_PACKBITS:
        return tcPackbits;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: // deflate under its registered number, as most tools write it
    // An LZW page is read, and written back with the lossless coding the class writes for every
    // image format.
    case COMPRESSION_LZW:
        return tcZLib;
    default:
        RaiseTiffError("Unsupported compression tag, " + std::to_string(compression));
    }
}

// The page's coded data: the byte counts of its strips or tiles, each at most the file's size.
std::int64_t PageDataBytes(::tiff* tif) {
    const auto fileSize =
        std::int64_t(std::min<toff_t>(TIFFGetSizeProc(tif)(TIFFClientdata(tif)), INT64_MAX / 2));
    const std::uint32_t count = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::int64_t total = 0;
    for (std::uint32_t i = 0; i < count && total < fileSize; ++i)
        total +=
            std::int64_t(std::min<std::uint64_t>(TIFFGetStrileByteCount(tif, i), std::uint64_t(fileSize)));
    return std::min(total, fileSize);
}

// A header can claim any page size; the page's coded data cannot hold more pixels than its coding
// packs into a byte (two-dimensional fax codings, at least a bit for each row). Checked before
// the page is made.
void CheckPageData(::tiff* tif, const TTiffPageTags& t) {
    const std::int64_t bytes = PageDataBytes(tif);
    const std::int64_t bits = std::max<std::int64_t>(std::int64_t(t.Bits) * t.Samples, 1);
    std::int64_t perByte = 0;
    std::uint32_t faxOptions = 0;
    switch (t.Compression) {
    case COMPRESSION_CCITTFAX3:
        if (TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &faxOptions) && (faxOptions & GROUP3OPT_2DENCODING))
            break;
        [[fallthrough]];
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        perByte = 8 * ModifiedHuffmanMaxPixelsPerBit;
        break;
    case COMPRESSION_CCITTFAX4:
        break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        perByte = JpegMaxPixelsPerByte;
        break;
    case COMPRESSION_PACKBITS: // two bytes for a run of 128
        perByte = 64 * 8 / bits;
        break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        perByte = DeflateMaxBytesPerByte * 8 / bits;
        break;
    case COMPRESSION_LZW:
        perByte = LzwMaxBytesPerByte * 8 / bits;
        break;
    default:
        perByte = 8 / bits;
        break;
    }
    const bool fits = perByte > 0
                          ? DataCanHoldImage(t.Width, t.Length, bytes, std::max<std::int64_t>(perByte, 1))
                          : DataCanHoldImage(1, t.Length, bytes, 8);
    if (!fits)
        RaiseTiffError(ImageDataTooShortMessage("TIFF page", t.Width, t.Length, bytes));
}

} // namespace

void TTiffGraphic::ReadPage(::tiff* tif, int index) {
    // A page without pixels is refused at its directory, before the library reads it.
    RefuseTiffPagesWithoutPixels(TiffStream(tif), index, index);
    // A page beyond the file's pages is an error, not whatever page the library still holds.
    if (index < 1 || !TIFFSetDirectory(tif, tdir_t(index - 1)))
        RaiseTiffError("TIFFSetDirectory: page " + std::to_string(index) + " not found");

    TTiffPageTags tags = ReadPageTags(tif);
    const TPageLayout layout = ChoosePageLayout(tif, tags);
    const TTiffCompression compression = CompressionOf(tif, tags.Compression);
    CheckPageData(tif, tags);
    NewImage(int(std::min<std::uint32_t>(tags.Width, INT_MAX)),
             int(std::min<std::uint32_t>(tags.Length, INT_MAX)), layout.Format,
             layout.OwnPalette ? &layout.Palette : nullptr, tags.XDpi, tags.YDpi);
    ReadPageTexts(tif);
    FCompression = compression;
    std::uint32_t rowsPerStrip = 0;
    if (TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
        FRowsPerStrip =
            rowsPerStrip == 0xFFFFFFFFu ? Height() : int(std::min<std::uint32_t>(rowsPerStrip, INT_MAX));
    else
        FRowsPerStrip = INT_MAX;

    switch (layout.Path) {
    case TPixelPath::GreyBands:
        ReadGreyBands(tif);
        break;
    case TPixelPath::Fax:
        ReadFaxRows(tif, layout.ScanBytes);
        break;
    case TPixelPath::Rgba:
        ReadRgbaBands(tif, layout.Tiled);
        break;
    case TPixelPath::Strips:
        ReadStrips(tif, layout.ScanBytes, layout.BytesPerPixel);
        break;
    }
    if (layout.Invert) {
        TNegativeTransform negative;
        negative.Apply(*this);
    }
}

// The private text tags that are to be read, and the nine standard ones.
void TTiffGraphic::ReadPageTexts(::tiff* tif) {
    for (int i = 0; i < CustomTiffTagCount; ++i) {
        TCustomTiffTag& tag = FCustomTags[std::size_t(i)];
        tag.Value = tag.Read ? TIFFGetStringField(tif, CustomTiffTagNumber(i)) : std::string();
    }
    std::string* const texts[9] = {&DocumentName, &ImageDescription, &Make,   &Model,       &PageName,
                                   &Software,     &DateTime,         &Artist, &HostComputer};
    for (int i = 0; i < 9; ++i)
        *texts[i] = TIFFGetStringField(tif, TextTags[i]);
}

// Grey of 8 or 16 bits, 16-bit grey keeping its high bytes; grey with alpha is composited on white
// paper first. Tiles, strips and planes alike, band by band.
void TTiffGraphic::ReadGreyBands(::tiff* tif) {
    const int w = Width(), h = Height();
    std::uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK, bits = 16;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    const int alpha = samples == 2 ? AlphaOf(tif) : 0;
    const std::uint32_t top = bits == 8 ? 255 : 65535;
    const int shift = bits == 8 ? 0 : 8;
    // The paper's level before the page is inverted: white is 0 on a page counting from white.
    const std::uint32_t paper = photometric == PHOTOMETRIC_MINISWHITE ? 0 : top;
    const int step = alpha != 0 ? 2 : 1;
    TTiffSampleBands bands(tif, w, h, step);
    for (int y0 = 0; y0 < h; y0 += bands.BandRows()) {
        const std::uint16_t* in = bands.Read(y0);
        const int rows = std::min(bands.BandRows(), h - y0);
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* row = GetScanLine(y0 + r);
            for (int x = 0; x < w; ++x, in += step) {
                std::uint32_t v = in[0];
                if (alpha != 0)
                    v = OnPaper(v, in[1], top, paper, alpha == EXTRASAMPLE_ASSOCALPHA);
                row[x] = std::uint8_t(v >> shift);
            }
        }
        Progress(y0 + rows - 1, 0, h - 1);
    }
}

// Fax rows are decoded one by one by the library and copied as they are.
void TTiffGraphic::ReadFaxRows(::tiff* tif, std::size_t scanBytes) {
    const int h = Height();
    std::vector<std::uint8_t> buffer(scanBytes);
    const std::size_t bytes = std::min(scanBytes, std::size_t(RowBytes()));
    for (int y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, buffer.data(), std::uint32_t(y), 0) < 0)
            RaiseTiffError("TIFFReadScanline");
        std::copy_n(buffer.data(), bytes, GetScanLine(y));
        Progress(y, 0, h - 1);
    }
}

// The library's RGBA reader, band by band (a strip or a row of tiles at a time) instead of into
// one raster of the whole page; pixels with alpha are composited on white.
void TTiffGraphic::ReadRgbaBands(::tiff* tif, bool tiled) {
    const int w = Width(), h = Height();
    Progress(5, 0, 100);
    char message[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 1, message))
        RaiseTiffError("TIFFReadRGBAImage");
    TRgbaImageGuard guard{&image};
    image.req_orientation = ORIENTATION_TOPLEFT;
    // The reader gives colours multiplied by their alpha, but bytes of grey and alpha side by side
    // as the file holds them: multiplied only when the file's alpha is associated.
    const bool premultiplied =
        (image.photometric != PHOTOMETRIC_MINISBLACK && image.photometric != PHOTOMETRIC_MINISWHITE) ||
        image.alpha != EXTRASAMPLE_UNASSALPHA || !image.isContig || image.bitspersample != 8;
    const auto onWhite = [premultiplied](std::uint32_t sample, std::uint32_t alpha) {
        return std::uint8_t(OnPaper(sample, alpha, 255, 255, premultiplied));
    };
    std::uint32_t band = 0;
    if (tiled)
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    const int bandRows = int(std::clamp<std::uint32_t>(band, 1, std::uint32_t(h)));
    CheckAllocation("TIFF band", AllocationBytes({w, bandRows, 4}));
    std::vector<std::uint32_t> raster(std::size_t(w) * std::size_t(bandRows));
    Progress(10, 0, 100);
    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int rows = std::min(bandRows, h - y0);
        image.row_offset = y0;
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), std::uint32_t(w), std::uint32_t(rows)))
            RaiseTiffError("TIFFReadRGBAImage");
        for (int r = 0; r < rows; ++r) {
            const std::uint32_t* in = raster.data() + std::size_t(r) * std::size_t(w);
            if (ImageFormat() == ifTrueColor) {
                std::uint8_t* row = GetScanLine(y0 + r);
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = in[x];
                    row[3 * x] = onWhite(TIFFGetB(p), TIFFGetA(p));
                    row[3 * x + 1] = onWhite(TIFFGetG(p), TIFFGetA(p));
                    row[3 * x + 2] = onWhite(TIFFGetR(p), TIFFGetA(p));
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = in[x];
                    SetRGB(x, y0 + r,
                           MakeRgb(onWhite(TIFFGetR(p), TIFFGetA(p)), onWhite(TIFFGetG(p), TIFFGetA(p)),
                                   onWhite(TIFFGetB(p), TIFFGetA(p))));
                }
            }
        }
        Progress(10 + int(std::int64_t(70) * (y0 + rows) / h), 0, 100);
    }
    Progress(90, 0, 100);
}

// Strips whose pixels are laid out as the image's rows, copied strip by strip (24-bit pixels
// turned from RGB into the image's BGR).
void TTiffGraphic::ReadStrips(::tiff* tif, std::size_t scanBytes, int bytesPerPixel) {
    const int w = Width(), h = Height();
    std::uint32_t stripRows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &stripRows);
    const int perStrip = int(std::clamp<std::uint32_t>(stripRows, 1, std::uint32_t(h)));
    CheckAllocation("TIFF strip", AllocationBytes({std::int64_t(scanBytes), perStrip}));
    std::vector<std::uint8_t> buffer(scanBytes * std::size_t(perStrip));
    const std::size_t bytes = std::min(scanBytes, std::size_t(RowBytes()));
    for (int y0 = 0; y0 < h; y0 += perStrip) {
        const int rows = std::min(perStrip, h - y0);
        const tstrip_t strip = TIFFComputeStrip(tif, std::uint32_t(y0), 0);
        if (TIFFReadEncodedStrip(tif, strip, buffer.data(), tmsize_t(scanBytes * std::size_t(rows))) < 0)
            RaiseTiffError("TIFFReadEncodedStrip");
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* in = buffer.data() + std::size_t(r) * scanBytes;
            std::uint8_t* row = GetScanLine(y0 + r);
            if (bytesPerPixel == 3) {
                for (int x = 0; x < w; ++x) {
                    row[3 * x] = in[3 * x + 2];
                    row[3 * x + 1] = in[3 * x + 1];
                    row[3 * x + 2] = in[3 * x];
                }
            } else {
                std::copy_n(in, bytes, row);
            }
        }
        Progress(y0, 0, h);
    }
}

// ---- writing ----

void TTiffGraphic::SaveToStream(TStream& stream) {
    if (stream.Position() != 0) {
        // Offsets inside a TIFF count from its own start: build it apart, then copy it in.
        TMemoryStream memory;
        SaveToStream(memory);
        memory.SetPosition(0);
        stream.CopyFrom(memory, memory.Size());
        return;
    }
    Progress(0, 0, 100, true);
    {
        TTiffFile file(stream, omWrite);
        WritePage(file);
    }
    Progress(100, 0, 100, true);
}

void TTiffGraphic::AppendToStream(TStream& stream) {
    if (stream.Size() == 0) {
        SaveToStream(stream);
        return;
    }
    stream.SetPosition(0);
    Progress(0, 0, 100, true);
    {
        TTiffFile file(stream, omAppend);
        WritePage(file);
    }
    Progress(100, 0, 100, true);
}

void TTiffGraphic::WritePage(::tiff* tif) {
    if (IsEmpty())
        throw EImagingError("Graphic is empty");
    // A transform may have changed the format under a coding it cannot take.
    const TTiffCompression coding =
        CompressionAllowed(ImageFormat(), FCompression) ? FCompression : DefaultCompression(ImageFormat());
    std::uint16_t tag = COMPRESSION_NONE;
    int rowsPerStrip = FRowsPerStrip;
    switch (coding) {
    case tcNone:
        tag = COMPRESSION_NONE;
        break;
    case tcPackbits:
        tag = COMPRESSION_PACKBITS;
        break;
    case tcGroup3_1d:
    case tcGroup3_2d:
        tag = COMPRESSION_CCITTFAX3;
        break;
    case tcGroup4:
        tag = COMPRESSION_CCITTFAX4;
        break;
    case tcZLib:
        tag = COMPRESSION_DEFLATE;
        break;
    case tcJPEG:
        tag = COMPRESSION_JPEG;
        rowsPerStrip = 8;
        break;
    }
    const bool faxCoding = coding == tcGroup3_1d || coding == tcGroup3_2d || coding == tcGroup4;
    if (rowsPerStrip > 0)
        TIFFSetIntField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
    TIFFSetIntField(tif, TIFFTAG_COMPRESSION, tag);
    if (tag == COMPRESSION_CCITTFAX3)
        TIFFSetIntField(tif, TIFFTAG_GROUP3OPTIONS, coding == tcGroup3_2d ? GROUP3OPT_2DENCODING : 0);
    if (coding == tcJPEG && JpegQuality > 0)
        TIFFVSetIntField(tif, TIFFTAG_JPEGQUALITY, std::min<int>(JpegQuality, 100));
    TIFFSetIntField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);

    for (int i = 0; i < CustomTiffTagCount; ++i) {
        const TCustomTiffTag& custom = FCustomTags[std::size_t(i)];
        if (custom.Write && !custom.Value.empty())
            TIFFSetPCharField(tif, CustomTiffTagNumber(i), custom.Value);
    }
    const std::string* const texts[9] = {&DocumentName, &ImageDescription, &Make,   &Model,       &PageName,
                                         &Software,     &DateTime,         &Artist, &HostComputer};
    for (int i = 0; i < 9; ++i)
        if (!texts[i]->empty())
            TIFFSetPCharField(tif, TextTags[i], *texts[i]);
    if (Software.empty())
        TIFFSetPCharField(tif, TIFFTAG_SOFTWARE, "Kestrelix Image Library");
    if (DateTime.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
        TIFFSetPCharField(tif, TIFFTAG_DATETIME, text);
    }

    TIFFSetIntField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetFloatField(tif, TIFFTAG_XRESOLUTION, double(GetXDotsPerInch()));
    TIFFSetFloatField(tif, TIFFTAG_YRESOLUTION, double(GetYDotsPerInch()));
    TIFFSetIntField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(Width()));
    TIFFSetIntField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(Height()));

    const TImageFormat format = ImageFormat();
    switch (format) {
    case ifBlackWhite:
        TIFFSetIntField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetIntField(tif, TIFFTAG_PHOTOMETRIC,
                        faxCoding ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        break;
    case ifGray16:
    case ifGray256:
        TIFFSetIntField(tif, TIFFTAG_BITSPERSAMPLE, format == ifGray16 ? 4 : 8);
        TIFFSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetIntField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case ifColor16:
    case ifColor256: {
        const int bits = format == ifColor16 ? 4 : 8;
        TIFFSetIntField(tif, TIFFTAG_BITSPERSAMPLE, std::uint32_t(bits));
        TIFFSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetIntField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // The library takes 2^bits entries per channel; x257 maps 255 to 65535, so that the map
        // reads back as the palette it came from.
        const std::size_t entries = std::size_t(1) << bits;
        std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
        const TMaxLogPalette* palette = static_cast<const TDibGraphic&>(*this).GetPalettePtr();
        const std::size_t count = std::min<std::size_t>(palette->palNumEntries, entries);
        for (std::size_t i = 0; i < count; ++i) {
            red[i] = std::uint16_t(palette->palPalEntry[i].peRed * 257);
            green[i] = std::uint16_t(palette->palPalEntry[i].peGreen * 257);
            blue[i] = std::uint16_t(palette->palPalEntry[i].peBlue * 257);
        }
        TIFFSetColorMap(tif, red.data(), green.data(), blue.data());
        break;
    }
    case ifTrueColor:
        TIFFSetIntField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetIntField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    }

    const int h = Height();
    const std::size_t bytes = std::size_t(RowBytes());
    std::vector<std::uint8_t> row(bytes);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* image = GetScanLine(y);
        if (format == ifBlackWhite && faxCoding) {
            for (std::size_t i = 0; i < bytes; ++i)
                row[i] = std::uint8_t(~image[i]);
        } else {
            std::copy_n(image, bytes, row.data());
            if (format == ifTrueColor)
                SwapRBOnScanLine(row.data(), Width() * 3);
        }
        if (TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == -1)
            RaiseTiffError("TIFFWriteScanLine");
        Progress(y, 0, h - 1);
    }
    if (!TIFFWriteDirectory(tif))
        RaiseTiffError("TIFFWriteDirectory");
}

} // namespace kx
