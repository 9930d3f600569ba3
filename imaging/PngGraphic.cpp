/*
 * Loads and saves PNG through libpng, whose errors jump back with longjmp. Each direction has a
 * function that creates the library's structures, a Body that sets the jump point, and an Inner
 * that does the work. Everything that needs a destructor is kept in TReadState or TWriteState,
 * outside the frames the jump leaves. Loading maps every PNG form onto an image format: 16-bit
 * samples are cut to 8, alpha is composited over a background, gamma is corrected, and rows are
 * read straight into the scan lines. Saving writes grey, palette or RGB with resolution, gamma and
 * optional background and transparency.
 */
#include "imaging/PngGraphic.h"

#include "imaging/CodecBindings_p.h"
#include "imaging/ImageDataCheck.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx {

// What a load shares between the code that sets up libpng and the code that runs between the
// jump point and the end: everything that needs a destructor lives here, so that a jump back
// from the library leaves nothing behind.
struct TPngGraphic::TReadState {
    TPngIo Io;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    // Info is passed only once it has been created. The destructor runs however the load ends, by
    // a jump or by an exception.
    ~TReadState() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

struct TPngGraphic::TWriteState {
    TPngIo Io;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TWriteState() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

namespace {

// There are 0.0254 metres to the inch: 11811 pixels per metre gives 299.9994, rounded to 300.
// Larger values stop at 65535.
std::uint16_t PpmToDpi(png_uint_32 ppm) {
    return std::uint16_t(std::min<std::int64_t>(Round(double(ppm) * 0.0254), 65535));
}

// A colour in the range libpng composites it with: the file's samples for grey and RGB pictures
// (before 16 bits are cut to 8), 8 bits for a palette's colours whatever the file's depth.
png_uint_16 Scaled(std::uint8_t value, int depth, int colorType) {
    // For example, 255 stays 255 for a palette, becomes 65535 at 16 bits and becomes 15 at 4 bits.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        return value;
    if (depth == 16)
        return png_uint_16(value * 257);
    return png_uint_16(depth < 8 ? value >> (8 - depth) : value);
}

const char* const GrayTransparencyMessage = "Gray scale transparent PNG images are not supported.\r"
                                            "Use the ifColor16 or ifColor256 image format instead.";

} // namespace

std::unique_ptr<TDibGraphic> TPngGraphic::NewDibInstance() const {
    return std::make_unique<TPngGraphic>();
}

void TPngGraphic::Progress(int position, int min, int max, bool force) {
    if (force)
        FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, position, min, max, FLastPercent);
}

bool TPngGraphic::CanRead(TStream& stream) const {
    png_byte head[8] = {};
    const std::int64_t got = stream.Read(head, 8);
    // Only what was read is given back, so the position ends where it started.
    if (got > 0)
        stream.Seek(-got, soCurrent);
    return got == 8 && png_sig_cmp(head, 0, 8) == 0;
}

void TPngGraphic::SingleLoadFromStream(TStream& stream, int) {
    Progress(0, 0, 100, true);
    png_byte head[8] = {};
    if (stream.Read(head, 8) != 8 || png_sig_cmp(head, 0, 8) != 0)
        throw EPNGError("PNG file is not valid or corrupted");
    // A picture without pixels is refused at its header, before the library reads it.
    png_byte header[24] = {};
    std::memcpy(header, head, 8);
    // The 16 bytes after the signature are given back after this peek, so the library reads them
    // itself.
    const std::int64_t more = stream.Read(header + 8, 16);
    if (more > 0)
        stream.Seek(-more, soCurrent);
    std::int64_t width = 0, height = 0;
    if (more == 16 && PictureSize(header, sizeof header, width, height))
        if (const std::string reason = NoPixelsReason(width, height); !reason.empty())
            throw EPNGError(reason);
    TReadState state;
    state.Io.Stream = &stream;
    state.Png = CreatePngReadStruct(state.Io);
    if (state.Png == nullptr)
        throw EPNGError("png_create_read_struct failed");
    state.Info = png_create_info_struct(state.Png);
    if (state.Info == nullptr)
        throw EPNGError("png_create_info_struct failed");
    if (!ReadBody(state)) {
        // The library gave up because the allocation limit refused it a buffer.
        if (state.Io.RefusedBytes != 0)
            CheckAllocation("PNG buffer", state.Io.RefusedBytes);
        throw EPNGError(state.Io.Message);
    }
    Progress(100, 0, 100, true);
}

bool TPngGraphic::ReadBody(TReadState& state) {
    // An error inside libpng jumps back here, and SingleLoadFromStream then raises Io's message.
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    ReadInner(state);
    return true;
}

void TPngGraphic::ReadInner(TReadState& state) {
    png_structp png = state.Png;
    png_infop info = state.Info;
    png_set_read_fn(png, &state.Io, PngReadFn);
    png_set_sig_bytes(png, 8);
    // The library is limited by the bytes left in the stream after the signature.
    LimitPngReading(png, state.Io.Stream->Size() - state.Io.Stream->Position());
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    // A header that claims more pixels than the rest of the file can hold fails before the image
    // is made.
    const int fileBits = depth * std::max<int>(png_get_channels(png, info), 1);
    // fileBits is the file's bits per pixel, with at least one channel counted (24 for 8-bit RGB).
    // DeflateMaxBytesPerByte * 8 / fileBits is then the most pixels one compressed byte can yield,
    // and never less than one.
    CheckImageData<EPNGError>("PNG image", width, height,
                              state.Io.Stream->Size() - state.Io.Stream->Position(),
                              std::max<std::int64_t>(DeflateMaxBytesPerByte * 8 / fileBits, 1));

    TImageFormat format = ifTrueColor;
    auto invalidType = [] { throw EPNGError("Invalid color type for bit depth"); };
    // 1-bit grey and palette pictures become black and white; 2- and 4-bit ones become 16 greys or
    // 16 colours; 8 and 16 bits give 256 greys, true colour or 256 colours. Alpha variants share
    // their opaque kind's format because the background is composited in.
    switch (depth) {
    case 1:
        if (colorType != PNG_COLOR_TYPE_GRAY && colorType != PNG_COLOR_TYPE_PALETTE)
            invalidType();
        format = ifBlackWhite;
        break;
    case 2:
    case 4:
        if (colorType == PNG_COLOR_TYPE_GRAY)
            format = ifGray16;
        else if (colorType == PNG_COLOR_TYPE_PALETTE)
            format = ifColor16;
        else
            invalidType();
        break;
    case 8:
    case 16:
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            format = ifGray256;
        else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
            format = ifTrueColor;
        else if (colorType == PNG_COLOR_TYPE_PALETTE && depth == 8)
            format = ifColor256;
        else
            invalidType();
        break;
    default:
        throw EPNGError("Invalid bit depth");
    }

    if (depth == 16)
        png_set_strip_16(png);
    // DIB rows store blue, green, red, while PNG stores red, green, blue.
    if (format == ifTrueColor)
        png_set_bgr(png);

    // An sRGB chunk gives the library the file's colour space as it is read (setting it again only
    // adds a warning to the job's log); other files' gamma is corrected for the screen.
    if (!png_get_valid(png, info, PNG_INFO_sRGB) && depth > 2) {
        double gamma = 0;
        // A missing or zero gAMA value is taken as 0.5.
        FileGamma = png_get_gAMA(png, info, &gamma) && gamma != 0 ? gamma : 0.5;
        png_set_gamma(png, ScreenGamma, FileGamma);
    }

    png_color_16p fileBackground = nullptr;
    // The graphic's own background is used when the file has none or when UseOwnBackground asks
    // for it; it is scaled to the file's samples and given in screen gamma. Otherwise the file's
    // bKGD is used, in file gamma and expanded along with the picture.
    if (!png_get_bKGD(png, info, &fileBackground) || UseOwnBackground) {
        png_color_16 own{};
        own.red = Scaled(RgbRed(BackgroundColor), depth, colorType);
        own.green = Scaled(RgbGreen(BackgroundColor), depth, colorType);
        own.blue = Scaled(RgbBlue(BackgroundColor), depth, colorType);
        // The grey uses weights of 30, 59 and 11 percent: white (255, 255, 255) gives 255, which
        // becomes 65535 at 16 bits.
        own.gray = Scaled(std::uint8_t((RgbRed(BackgroundColor) * 30 + RgbGreen(BackgroundColor) * 59 +
                                        RgbBlue(BackgroundColor) * 11) /
                                       100),
                          depth, colorType);
        png_set_background(png, &own, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    } else {
        png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    }

    std::uint16_t xDpi = 0, yDpi = 0;
    png_uint_32 xPpm = 0, yPpm = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPpm, &yPpm, &unit) && unit == PNG_RESOLUTION_METER) {
        xDpi = PpmToDpi(xPpm);
        yDpi = PpmToDpi(yPpm);
    }

    // png_set_interlace_handling returns the number of passes, and each pass reads every row again
    // so the library can merge that pass's pixels into it.
    int passes = 1;
    if (interlace == PNG_INTERLACE_ADAM7)
        passes = png_set_interlace_handling(png);
    else if (interlace != PNG_INTERLACE_NONE)
        throw EPNGError("Interlace type not valid");
    // All transformations are set before this update, so the row size read below is that of
    // transformed rows.
    png_read_update_info(png, info);

    TMaxLogPalette palette;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &entries, &count) || entries == nullptr)
            throw EPNGError("png_get_PLTE failed");
        // count is kept between 0 and 256 before it goes into palNumEntries and the copy loop.
        count = std::clamp(count, 0, 256);
        palette.palVersion = 0x0300;
        palette.palNumEntries = std::uint16_t(count);
        for (int i = 0; i < count; ++i)
            palette.palPalEntry[std::size_t(i)] = {entries[i].red, entries[i].green, entries[i].blue, 0};
    }
    NewImage(int(width), int(height), format, colorType == PNG_COLOR_TYPE_PALETTE ? &palette : nullptr, xDpi,
             yDpi);

    // Rows are read straight into the image, pass after pass. Two-bit pixels have no image format
    // of their own: their rows take the first half of the four-bit rows and are unpacked in
    // place once every pass has been read.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // A transformed row longer than the image's row would be written past the scan line.
    if (rowBytes > std::size_t(RowBytes()))
        throw EPNGError("PNG file is not valid or corrupted");
    const int h = Height();
    const int total = h * passes;
    int done = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            png_read_row(png, GetScanLine(y), nullptr);
            Progress(done++, 0, total - 1);
        }
    if (depth == 2) {
        // Grey level v is the fifth grey, 5 x v; from the right, so that no packed pixel is
        // overwritten before it is read.
        const int w = Width();
        // Palette indexes keep their values; only grey levels are spread over the 16 greys.
        const int factor = colorType == PNG_COLOR_TYPE_GRAY ? 5 : 1;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = GetScanLine(y);
            for (int x = w - 1; x >= 0; --x) {
                // Pixels pack four to a byte from the high bits: for x = 5 the pixel is read from
                // byte 1, shifted right by 4.
                const int v = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
                SetPixelBc4(row, x, std::uint32_t(v * factor));
            }
        }
    }
}

void TPngGraphic::SaveToStream(TStream& stream) {
    // A grey image with transparency is refused before any library structure is made.
    if (IsEmpty())
        throw EImagingError("Graphic is empty");
    const TImageFormat format = ImageFormat();
    const bool grey = format == ifBlackWhite || format == ifGray16 || format == ifGray256;
    if (WriteTransparency && grey)
        throw EPNGError(GrayTransparencyMessage);
    Progress(0, 0, 100, true);
    TWriteState state;
    state.Io.Stream = &stream;
    state.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.Io, PngErrorFn, PngWarningFn);
    if (state.Png == nullptr)
        throw EPNGError("png_create_write_struct failed");
    state.Info = png_create_info_struct(state.Png);
    if (state.Info == nullptr)
        throw EPNGError("png_create_info_struct failed");
    // As in loading, a jump from the library turns into an exception carrying Io's message.
    if (!WriteBody(state))
        throw EPNGError(state.Io.Message);
    Progress(100, 0, 100, true);
}

bool TPngGraphic::WriteBody(TWriteState& state) {
    if (setjmp(png_jmpbuf(state.Png)))
        return false;
    WriteInner(state);
    return true;
}

void TPngGraphic::WriteInner(TWriteState& state) {
    png_structp png = state.Png;
    png_infop info = state.Info;
    png_set_write_fn(png, &state.Io, PngWriteFn, PngFlushFn);

    const TImageFormat format = ImageFormat();
    // True colour is written as three 8-bit samples; other formats are written at their own depth
    // as grey or palette.
    const int depth = format == ifTrueColor ? 8 : GetBitDepth(format);
    int colorType = PNG_COLOR_TYPE_GRAY;
    if (format == ifColor16 || format == ifColor256)
        colorType = PNG_COLOR_TYPE_PALETTE;
    else if (format == ifTrueColor)
        colorType = PNG_COLOR_TYPE_RGB;
    const int w = Width(), h = Height();
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colorType,
                 Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    // The palette is also read for grey formats: the indexes found through it are what stand for
    // the background and the transparent colour.
    const TMaxLogPalette* palette = static_cast<const TDibGraphic&>(*this).GetPalettePtr();
    // Palette entries nearest the two colours; found before any library call, so that no object
    // with a destructor is alive when the library jumps back.
    int backgroundIndex = 0, transparentIndex = 0;
    if (format != ifTrueColor) {
        TRgbToPaletteConverter converter(palette);
        backgroundIndex = converter.GetIndex(BackgroundColor);
        transparentIndex = converter.GetIndex(TransparentColor);
    }
    // The count is no more than the depth can address: 16 at 4 bits.
    const int paletteCount = std::min<int>(palette->palNumEntries, 1 << depth);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color entries[256];
        for (int i = 0; i < paletteCount; ++i) {
            const TPaletteEntry& e = palette->palPalEntry[std::size_t(i)];
            entries[i] = {e.peRed, e.peGreen, e.peBlue};
        }
        png_set_PLTE(png, info, entries, paletteCount);
    }
    // 300 dpi is written as 300 / 0.0254, which rounds to 11811 pixels per metre.
    png_set_pHYs(png, info, png_uint_32(Round(GetXDotsPerInch() / 0.0254)),
                 png_uint_32(Round(GetYDotsPerInch() / 0.0254)), PNG_RESOLUTION_METER);
    png_set_gAMA(png, info, FileGamma);

    if (WriteBackground) {
        png_color_16 background{};
        if (format == ifTrueColor) {
            background.red = RgbRed(BackgroundColor);
            background.green = RgbGreen(BackgroundColor);
            background.blue = RgbBlue(BackgroundColor);
        } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
            background.index = png_byte(backgroundIndex);
        } else {
            // For grey images, the palette index nearest the background is written as the grey
            // level.
            background.gray = png_uint_16(backgroundIndex);
        }
        png_set_bKGD(png, info, &background);
    }
    if (WriteTransparency) {
        if (format == ifTrueColor) {
            png_color_16 transparent{};
            transparent.red = RgbRed(TransparentColor);
            transparent.green = RgbGreen(TransparentColor);
            transparent.blue = RgbBlue(TransparentColor);
            png_set_tRNS(png, info, nullptr, 0, &transparent);
        } else {
            png_byte alpha[256];
            // Every entry is opaque except the one nearest TransparentColor. The count written
            // never exceeds the palette's entries, and is at most 16 for 16-colour images.
            std::fill(alpha, alpha + 256, png_byte(255));
            alpha[transparentIndex] = 0;
            png_set_tRNS(png, info, alpha, std::min(format == ifColor16 ? 16 : 256, paletteCount), nullptr);
        }
    }
    // pcLow gives level 1, pcHigh gives 9, and anything else gives 5.
    png_set_compression_level(png, CompressionLevel == pcLow ? 1 : CompressionLevel == pcHigh ? 9 : 5);
    png_write_info(png, info);
    // Set after png_write_info, so it reorders only the rows handed over below.
    if (format == ifTrueColor)
        png_set_bgr(png);
    // With interlacing, every row is handed over once in each of the passes the library returns.
    const int passes = Interlaced ? png_set_interlace_handling(png) : 1;
    const int total = h * passes;
    int done = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            png_write_row(png, static_cast<const TDibGraphic&>(*this).GetScanLine(y));
            Progress(done++, 0, total - 1);
        }
    png_write_end(png, info);
}

} // namespace kx
