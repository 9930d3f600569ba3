#include "imaging/JpegGraphic.h"

#include "imaging/CodecBindings_p.h"
#include "imaging/ImageDataCheck.h"
#include "imaging/JpegScans.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace kx {

namespace {

std::uint16_t Density(int unit, int value) {
    if (unit == 1)
        return std::uint16_t(value);
    if (unit == 2)
        return std::uint16_t(std::min<std::int64_t>(Round(value * 2.54), 65535));
    return 0;
}

// A CMYK row as the library gives it (four bytes a pixel) as blue, green and red. An Adobe file's
// values are inverted (0 full ink), as Adobe's programs write them and other readers take them.
void CmykToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int i = 0; i < 3; ++i) {
            const unsigned ink = inverted ? cmyk[i] : 255u - cmyk[i];
            bgr[2 - i] = std::uint8_t((ink * k + 127) / 255);
        }
    }
}

// The steps between a jump point and its end: only objects without destructors live here, so
// that a jump back from the library leaves nothing behind.
struct TJpegLoader {
    TJpegGraphic& Image;
    TJpegDecompress& D;
    TStream& Stream;
    std::function<void(int, int)> Progress;
    std::uint64_t MostBytes;     // 0: as the allocation limit allows
    int PrintWidth, PrintHeight; // 0: not known
    bool Cmyk = false;           // the library gives CMYK, converted row by row through Through
    bool Inverted = false;       // CMYK values inverted (an Adobe file)
    std::uint8_t* Through = nullptr;

    // The scale (1/1, 1/2, 1/4, 1/8) the library decodes at: the smallest whose pixels still cover
    // the size the picture prints at, and, when that is more than the image may take, the largest
    // that fits it (the image is refused when even an eighth does not).
    unsigned ScaleDenominator(std::int64_t width, std::int64_t height, int bits) const {
        const auto side = [](std::int64_t n, unsigned d) { return (n + d - 1) / d; };
        unsigned d = 1;
        if (PrintWidth > 0 && PrintHeight > 0)
            while (d < 8 && side(width, d * 2) >= PrintWidth && side(height, d * 2) >= PrintHeight)
                d *= 2;
        if (MostBytes != 0)
            while (d < 8 && ImageBytes(side(width, d), side(height, d), bits) > MostBytes)
                d *= 2;
        return d;
    }

    // Reads the header and sets the scale the pixels are decoded at; they follow in ReadFirstBand
    // and ReadRows.
    void ReadHeader(TImageFormat& format, int& width, int& height, std::uint16_t& xDpi, std::uint16_t& yDpi) {
        j_decompress_ptr info = &D.Info;
        jpeg_stream_src(info, Stream);
        jpeg_read_header(info, TRUE);
        const bool grey = info->jpeg_color_space == JCS_GRAYSCALE;
        // The library converts YCCK to CMYK, but neither to RGB: that is done here.
        Cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
        Inverted = Cmyk && info->saw_Adobe_marker;
        info->out_color_space = grey ? JCS_GRAYSCALE : Cmyk ? JCS_CMYK : JCS_RGB;
#ifdef JCS_EXTENSIONS
        // libjpeg-turbo hands out the image's own byte order (blue first) directly.
        if (info->out_color_space == JCS_RGB)
            info->out_color_space = JCS_EXT_BGR;
#endif
        info->scale_num = 1;
        info->scale_denom = ScaleDenominator(info->image_width, info->image_height, grey ? 8 : 24);
        jpeg_calc_output_dimensions(info);
        int components = 0, unit = 0, xDensity = 0, yDensity = 0;
        J_COLOR_SPACE space = JCS_UNKNOWN;
        jpeg_get_info(info, width, height, components, unit, xDensity, yDensity, space);
        if (components == 1)
            format = ifGray256;
        else if (components == 3 || (components == 4 && Cmyk))
            format = ifTrueColor;
        else
            throw EJpegError("Invalid number of samples, " + std::to_string(components));
        xDpi = Density(unit, xDensity);
        yDpi = Density(unit, yDensity);
    }

    // Bytes of the coefficients of the whole image, which the library keeps for a file of
    // several scans (a progressive one) until its last scan; 0 for one scan, decoded band by band.
    std::uint64_t CoefficientBytes() {
        j_decompress_ptr info = &D.Info;
        if (!jpeg_has_multiple_scans(info))
            return 0;
        std::uint64_t total = 0;
        for (int c = 0; c < info->num_components; ++c) {
            const jpeg_component_info& comp = info->comp_info[c];
            const std::int64_t rows = (std::int64_t(comp.height_in_blocks) + comp.v_samp_factor - 1) /
                                      comp.v_samp_factor * comp.v_samp_factor;
            const std::uint64_t bytes = AllocationBytes(
                {std::int64_t(comp.width_in_blocks), rows, DCTSIZE2, std::int64_t(sizeof(JCOEF))});
            total = bytes > UnaffordableBytes - total ? UnaffordableBytes : total + bytes;
        }
        return total;
    }

    // The rows of one band of the data (the library's iMCU row): the first band is decoded
    // before the image is made.
    int BandRows() const {
        return std::min(D.Info.max_v_samp_factor * DCTSIZE, int(D.Info.output_height));
    }

    // A file whose data ran out before its last band (cut off, or cut short inside) is damaged:
    // the library would make up the missing rows as flat grey. Running out in the last band, or
    // after it (a missing end marker), only loses trailing data, and the image is taken.
    void CheckDataEnd() const {
        const int band = D.Error.DataEndBand;
        if (band >= 0 && band + 1 < int(D.Info.total_iMCU_rows))
            throw EJpegError("JPEG data ends at row " +
                             std::to_string(std::int64_t(band) * D.Info.max_v_samp_factor * DCTSIZE) +
                             " of " + std::to_string(D.Info.image_height) +
                             ": the file is truncated or damaged");
    }

    // The next row of the picture into row, as the image holds it.
    void ReadRow(std::uint8_t* row) {
        j_decompress_ptr info = &D.Info;
        JSAMPROW out = Cmyk ? Through : row;
        jpeg_read_scanlines(info, &out, 1);
        if (Cmyk)
            CmykToBgr(Through, row, int(info->output_width), Inverted);
    }

    // Starts decompressing and reads the first band into rows of rowBytes each.
    void ReadFirstBand(std::uint8_t* band, int rows, std::size_t rowBytes) {
        j_decompress_ptr info = &D.Info;
        jpeg_start_decompress(info);
        if (std::size_t(info->output_width) * std::size_t(Cmyk ? 3 : info->output_components) != rowBytes)
            throw EJpegError("Invalid image size");
        CheckDataEnd(); // a file of several scans has been read whole
        while (int(info->output_scanline) < rows) {
            ReadRow(band + std::size_t(info->output_scanline) * rowBytes);
            CheckDataEnd();
        }
    }

    void ReadRows(bool swap) {
        j_decompress_ptr info = &D.Info;
        const int h = int(info->output_height);
        const int bytes = int(info->output_width) * (Cmyk ? 3 : info->output_components);
        while (int(info->output_scanline) < h) {
            const int y = int(info->output_scanline);
            std::uint8_t* row = Image.GetScanLine(y);
            ReadRow(row);
            CheckDataEnd();
            if (swap)
                SwapRBOnScanLine(row, bytes);
            Progress(y, h - 1);
        }
        jpeg_finish_decompress(info);
        CheckDataEnd();
    }

    // Decodes the whole file at an eighth of its sides, each row into the one buffer row (of
    // EighthRowBytes), only to find where its data ends.
    void CheckData(std::uint8_t* row) {
        j_decompress_ptr info = &D.Info;
        info->scale_denom = 8;
        jpeg_calc_output_dimensions(info);
        jpeg_start_decompress(info);
        CheckDataEnd();
        const int h = int(info->output_height);
        while (int(info->output_scanline) < h) {
            const int y = int(info->output_scanline);
            jpeg_read_scanlines(info, &row, 1);
            CheckDataEnd();
            Progress(y, h - 1);
        }
        jpeg_finish_decompress(info);
        CheckDataEnd();
    }
    std::size_t EighthRowBytes() const {
        return (std::size_t(D.Info.image_width) / 8 + 1) * 4;
    }
};

bool LoadHeader(TJpegLoader& loader, TImageFormat& format, int& width, int& height, std::uint16_t& xDpi,
                std::uint16_t& yDpi) {
    if (setjmp(loader.D.Error.Jump))
        return false;
    loader.ReadHeader(format, width, height, xDpi, yDpi);
    return true;
}

bool LoadFirstBand(TJpegLoader& loader, std::uint8_t* band, int rows, std::size_t rowBytes) {
    if (setjmp(loader.D.Error.Jump))
        return false;
    loader.ReadFirstBand(band, rows, rowBytes);
    return true;
}

bool LoadRows(TJpegLoader& loader, bool swap) {
    if (setjmp(loader.D.Error.Jump))
        return false;
    loader.ReadRows(swap);
    return true;
}

bool CheckData(TJpegLoader& loader, std::uint8_t* row) {
    if (setjmp(loader.D.Error.Jump))
        return false;
    loader.CheckData(row);
    return true;
}

struct TJpegSaver {
    const TJpegGraphic& Image;
    TJpegCompress& C;
    TStream& Stream;
    std::vector<std::uint8_t>& Row;
    std::function<void(int, int)> Progress;

    void Write() {
        j_compress_ptr info = &C.Info;
        const bool grey = Image.ImageFormat() == ifGray256;
        const int w = Image.Width(), h = Image.Height();
        J_COLOR_SPACE space = grey ? JCS_GRAYSCALE : JCS_RGB;
        bool swap = !grey;
#ifdef JCS_EXTENSIONS
        if (!grey) {
            space = JCS_EXT_BGR;
            swap = false;
        }
#endif
        jpeg_stream_dest(info, Stream);
        jpeg_set_info(info, w, h, grey ? 1 : 3, 1, Image.GetXDotsPerInch(), Image.GetYDotsPerInch(), space,
                      std::clamp<int>(Image.Quality, 1, 100), Image.Progressive, Image.OptimizeCoding);
        jpeg_start_compress(info, TRUE);
        const std::size_t bytes = std::size_t(w) * (grey ? 1 : 3);
        for (int y = 0; y < h; ++y) {
            std::memcpy(Row.data(), Image.GetScanLine(y), bytes);
            if (swap)
                SwapRBOnScanLine(Row.data(), int(bytes));
            JSAMPROW row = Row.data();
            jpeg_write_scanlines(info, &row, 1);
            Progress(y, h - 1);
        }
        jpeg_finish_compress(info);
    }
};

bool SaveBody(TJpegSaver& saver) {
    if (setjmp(saver.C.Error.Jump))
        return false;
    saver.Write();
    return true;
}

} // namespace

std::unique_ptr<TDibGraphic> TJpegGraphic::NewDibInstance() const {
    return std::make_unique<TJpegGraphic>();
}

void TJpegGraphic::Progress(int position, int min, int max, bool force) {
    if (force)
        FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, position, min, max, FLastPercent);
}

bool TJpegGraphic::CanRead(TStream& stream) const {
    unsigned char head[20] = {};
    const std::int64_t got = stream.Read(head, 20);
    if (got > 0)
        stream.Seek(-got, soCurrent);
    return got == 20 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE0 &&
           std::memcmp(head + 6, "JFIF", 5) == 0;
}

void TJpegGraphic::SingleLoadFromStream(TStream& stream, int) {
    Progress(0, 0, 100, true);
    FFileWidth = FFileHeight = 0;
    FStandIn = false;
    const std::int64_t start = stream.Position();
    const std::int64_t dataBytes = std::max<std::int64_t>(stream.Size() - start, 0);
    TJpegDecompress d;
    // The library's working memory stays within the allocation limit.
    d.Info.mem->max_memory_to_use = long(std::min<std::uint64_t>(AllocationLimit(), LONG_MAX));
    TJpegLoader loader{
        *this,       d,           stream,      [this](int y, int last) { Progress(y, 0, last); },
        MostBytes(), FPrintWidth, FPrintHeight};
    TImageFormat format = ifTrueColor;
    int width = 0, height = 0;
    std::uint16_t xDpi = 0, yDpi = 0;
    if (!LoadHeader(loader, format, width, height, xDpi, yDpi))
        throw Exception(d.Error.Message);
    const std::int64_t fileWidth = d.Info.image_width, fileHeight = d.Info.image_height;
    // A damaged header can claim any size: the file must have the data for it.
    CheckImageData<EJpegError>("JPEG image", fileWidth, fileHeight, dataBytes, JpegMaxPixelsPerByte);
    // A file of several scans keeps the coefficients of the whole picture, whatever the scale.
    const std::uint64_t coefficients = loader.CoefficientBytes();
    const bool coefficientsFit = MostBytes() == 0 || coefficients <= MostBytes();
    const bool pixelsFit = MostBytes() == 0 || ImageBytes(width, height, GetBitDepth(format)) <= MostBytes();
    const bool standIn = FPixels == TJpegPixels::checkedOnly || FPixels == TJpegPixels::headerOnly ||
                         (FPixels == TJpegPixels::whereTheyFit && !(coefficientsFit && pixelsFit));
    // The scans of a file of several are walked for a file cut short between them (which the library
    // takes for a whole one); where the library decodes them, it tells a cut inside one by its rows.
    const auto checkScans = [&](bool decoded) {
        if (coefficients == 0)
            return;
        const std::int64_t at = stream.Position();
        stream.SetPosition(start);
        const TJpegScans scans = WalkJpegScans(stream);
        stream.SetPosition(at);
        CheckJpegScansEnd(scans, decoded);
    };
    if (standIn) {
        // The file's data is checked by decoding it at an eighth, row by row, where the library
        // can keep its coefficients; else by the walk of its scans alone.
        if (FPixels != TJpegPixels::headerOnly) {
            if (coefficientsFit) {
                CheckAllocation("JPEG coefficients", coefficients);
                std::vector<std::uint8_t> row(loader.EighthRowBytes());
                if (!CheckData(loader, row.data()))
                    throw Exception(d.Error.Message);
            }
            checkScans(coefficientsFit);
        }
        NewImage(1, 1, format, nullptr, xDpi, yDpi);
        std::memset(Bits(), 0xC0, std::size_t(RowBytes()));
        FStandIn = true;
        FFileWidth = int(fileWidth);
        FFileHeight = int(fileHeight);
        Progress(100, 0, 100, true);
        return;
    }
    // Before anything is allocated for the pixels: the image must fit the allocation limit and
    // what it may take.
    CheckPictureBytes("JPEG image", width, height, GetBitDepth(format), MostBytes());
    CheckImageAllocation("image", width, height, GetBitDepth(format));
    CheckAllocation("JPEG coefficients", coefficients);
    if (!coefficientsFit)
        throw EAllocationLimit("The coefficients of a JPEG image of " + std::to_string(fileWidth) + " x " +
                               std::to_string(fileHeight) + " pixels in several scans take " +
                               std::to_string(coefficients) + " bytes, more than the " +
                               std::to_string(MostBytes()) + " bytes a picture on a page may take");
    bool swap = format == ifTrueColor && !loader.Cmyk;
#ifdef JCS_EXTENSIONS
    swap = false;
#endif
    // CMYK rows pass through a row of the library's own four bytes a pixel.
    std::vector<std::uint8_t> through(loader.Cmyk ? std::size_t(width) * 4 : 0);
    loader.Through = through.data();
    // The first band is decoded apart: a file whose data ends there fails before the image is made.
    const std::size_t rowBytes = std::size_t(width) * (format == ifTrueColor ? 3 : 1);
    const int bandRows = loader.BandRows();
    std::vector<std::uint8_t> band(rowBytes * std::size_t(bandRows));
    if (!LoadFirstBand(loader, band.data(), bandRows, rowBytes))
        throw Exception(d.Error.Message);
    checkScans(true);
    NewImage(width, height, format, nullptr, xDpi, yDpi);
    for (int y = 0; y < bandRows; ++y) {
        std::uint8_t* row = GetScanLine(y);
        std::memcpy(row, band.data() + std::size_t(y) * rowBytes, rowBytes);
        if (swap)
            SwapRBOnScanLine(row, int(rowBytes));
    }
    band = {};
    if (!LoadRows(loader, swap))
        throw Exception(d.Error.Message);
    FFileWidth = int(fileWidth);
    FFileHeight = int(fileHeight);
    Progress(100, 0, 100, true);
}

void TJpegGraphic::SaveToStream(TStream& stream) {
    if (IsEmpty())
        throw EImagingError("Graphic is empty");
    const TImageFormat format = ImageFormat();
    if ((format != ifGray256 && format != ifTrueColor))
        throw EJpegError("JPEG image must be gray scale or true color");
    Progress(0, 0, 100, true);
    TJpegCompress c;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(RowBytes()));
    TJpegSaver saver{*this, c, stream, row, [this](int y, int last) { Progress(y, 0, last); }};
    if (!SaveBody(saver))
        throw Exception(c.Error.Message);
    Progress(100, 0, 100, true);
}

} // namespace kx
