// The image data chunk: decoding through libpng, which inflates and unfilters the data the chunk
// list has gathered (an interlaced image pass by pass, placed into the bitmap here), and encoding
// with the unit's own filter choice.
#include "html/images/PngChunk.h"
#include "html/images/PngImage.h"
#include "html/images/ZStream.h"
#include "imaging/ImageDataCheck.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"

#include <QLoggingCategory>
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string_view>
#include <zlib.h>

Q_LOGGING_CATEGORY(lcHtmlPng, "kx.html.png")

namespace kx {

namespace {

// What libpng reads: the file rebuilt from the parts the chunk list holds (signature, header,
// palette, all image data as one chunk, end), and the text of a library error.
struct TPngSource {
    std::vector<std::string_view> Parts;
    std::size_t Part = 0;
    std::size_t Offset = 0;
    // Set once libpng has accepted the header and its row size agrees with the unit's: only then
    // do the rows have the layout the unit converts them from.
    bool HeaderAccepted = false;
    // How far the rows came: the pass being read (0 for an image without interlace) and the rows
    // of it read whole.
    int Pass = 0;
    int RowsRead = 0;
    char Message[256] = {};
};

void SourceRead(png_structp png, png_bytep data, size_t length) {
    auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
    while (length > 0) {
        if (source->Part >= source->Parts.size())
            png_error(png, "Read Error");
        const std::string_view part = source->Parts[source->Part];
        const std::size_t n = std::min(length, part.size() - source->Offset);
        std::memcpy(data, part.data() + source->Offset, n);
        data += n;
        length -= n;
        source->Offset += n;
        if (source->Offset == part.size()) {
            ++source->Part;
            source->Offset = 0;
        }
    }
}

void SourceError(png_structp png, png_const_charp message) {
    auto* source = static_cast<TPngSource*>(png_get_error_ptr(png));
    std::snprintf(source->Message, sizeof source->Message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void SourceWarning(png_structp, png_const_charp message) {
    qCDebug(lcHtmlPng) << "libpng:" << (message ? message : "");
}

std::string BE32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Length and type of a chunk with this data; the data and BE32 of ChunkCRC follow it.
std::string ChunkHead(const char* type, std::size_t size) {
    return BE32(static_cast<std::uint32_t>(size)) + std::string(type, 4);
}

std::string ChunkBytes(const char* type, const std::string_view data) {
    return ChunkHead(type, data.size()) + std::string(data) +
           BE32(ChunkCRC(ChunkTypeOf(type), data.data(), data.size()));
}

struct TPngReadGuard {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TPngReadGuard() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

// The seven passes of Adam7: first row, row step, first column, column step.
struct TAdam7Pass {
    int FirstRow, RowStep, FirstColumn, ColumnStep;
};
constexpr TAdam7Pass Adam7[7] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                                 {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};

// The columns (or rows) of a pass in an image of `size` columns (or rows).
int PassCount(int size, int first, int step) {
    return size > first ? (size - first + step - 1) / step : 0;
}

// Where a picture's alpha comes from: its alpha samples (grey or colour with alpha), the alpha of
// each palette entry, or the one colour that is clear (its samples at their own depth).
struct TAlphaSource {
    enum TKind : std::uint8_t { None, Samples, Palette, Key };
    TKind Kind = None;
    int ColorType = 0;
    int Depth = 8;
    std::array<std::uint8_t, 256> PaletteAlpha{}; // entries beyond the tRNS chunk's are opaque
    std::array<std::uint32_t, 3> ClearColour{};   // grey, or red, green and blue
};

// The alpha of the image the chunk decodes: its alpha samples, or a tRNS chunk that comes before
// the image data and fits its colour type.
TAlphaSource AlphaSourceOf(const TChunkIDAT& idat) {
    TAlphaSource source;
    const TChunkIHDR* header = idat.GetIHDR();
    if (!header)
        return source;
    source.ColorType = header->ColorType();
    source.Depth = header->BitDepth();
    if (source.ColorType == 4 || source.ColorType == 6) {
        source.Kind = TAlphaSource::Samples;
        return source;
    }
    const TChunkTRNS* trns = idat.Owner() ? idat.Owner()->Find<TChunkTRNS>() : nullptr;
    if (!trns || trns->GetIndex() > idat.GetIndex())
        return source;
    const std::uint8_t* p = trns->Bytes();
    const auto be16 = [p](int i) { return std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1]; };
    if (source.ColorType == 3) {
        source.Kind = TAlphaSource::Palette;
        source.PaletteAlpha.fill(255);
        std::copy_n(p, std::min(trns->GetSize(), 256), source.PaletteAlpha.begin());
    } else if (source.ColorType == 0 && trns->GetSize() == 2) {
        source.Kind = TAlphaSource::Key;
        source.ClearColour[0] = be16(0);
    } else if (source.ColorType == 2 && trns->GetSize() == 6) {
        source.Kind = TAlphaSource::Key;
        source.ClearColour = {be16(0), be16(1), be16(2)};
    }
    return source;
}

// The alpha of `count` pixels of an unfiltered row (samples as the file packs them) at the columns
// first, first + step, ... of a row of alpha.
void AlphaOfPixels(std::uint8_t* alpha, const std::uint8_t* row, int count, int first, int step,
                   const TAlphaSource& source) {
    const int depth = source.Depth;
    // Sample k of a row of samples of the depth.
    const auto sample = [row, depth](std::size_t k) -> std::uint32_t {
        if (depth == 16)
            return std::uint32_t(row[2 * k]) << 8 | row[2 * k + 1];
        if (depth == 8)
            return row[k];
        const std::size_t perByte = std::size_t(8 / depth);
        return (row[k / perByte] >> (8 - depth * int(k % perByte + 1))) & ((1u << depth) - 1);
    };
    for (int k = 0, x = first; k < count; ++k, x += step) {
        const std::size_t i = std::size_t(k);
        std::uint8_t a = 255;
        switch (source.Kind) {
        case TAlphaSource::Samples: {
            // The alpha sample follows the grey sample, or red, green and blue: its high byte.
            const std::size_t samples = source.ColorType == 4 ? 2 : 4;
            a = std::uint8_t(sample(samples * i + samples - 1) >> (depth == 16 ? 8 : 0));
            break;
        }
        case TAlphaSource::Palette:
            a = source.PaletteAlpha[sample(i) & 0xFF];
            break;
        case TAlphaSource::Key:
            if (source.ColorType == 0)
                a = sample(i) == source.ClearColour[0] ? 0 : 255;
            else
                a = sample(3 * i) == source.ClearColour[0] && sample(3 * i + 1) == source.ClearColour[1] &&
                            sample(3 * i + 2) == source.ClearColour[2]
                        ? 0
                        : 255;
            break;
        default:
            break;
        }
        alpha[x] = a;
    }
}

// Runs libpng over the source, which inflates and unfilters the data, a row at a time into rows
// (one row of rowBytes). A non-interlaced image's row is placed into the image's scan line by
// DecodeNonInterlacedRow; an interlaced image is read pass by pass as libpng gives it without
// de-interlacing, each row of a pass placed into the image's scan line by DecodeInterlacedRow. The
// row's alpha (when alpha is given, a byte a pixel) goes into the alpha's row; a pass without
// columns or rows has no data. Gives false with
// the library's message in the source when the library stopped with an error; rows decoded before
// the error stay. Only trivially destructible objects live in this frame after setjmp.
bool DecodeRows(TPngSource& source, std::uint8_t* rows, std::size_t rowBytes, int height, TPNGImage& image,
                const TChunkIDAT& idat, TChunkGAMA* gamma, std::uint8_t* alpha,
                const TAlphaSource& alphaSource) {
    TPngReadGuard guard;
    guard.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, SourceError, SourceWarning);
    if (!guard.Png) {
        std::snprintf(source.Message, sizeof source.Message, "%s", "out of memory");
        return false;
    }
    guard.Info = png_create_info_struct(guard.Png);
    if (!guard.Info) {
        std::snprintf(source.Message, sizeof source.Message, "%s", "out of memory");
        return false;
    }
    png_structp png = guard.Png;
    png_infop info = guard.Info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &source, SourceRead);
    // The allocation budget has already decided how large an image may be.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "unexpected row size");
    source.HeaderAccepted = true;
    const int width = static_cast<int>(png_get_image_width(png, info));
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_ADAM7) {
        // Each row into the image as it comes: the file's rows are never held whole.
        for (int y = 0; y < height; ++y) {
            png_read_row(png, rows, nullptr);
            idat.DecodeNonInterlacedRow(image.ScanLine(y), rows, int(rowBytes), gamma);
            if (alpha)
                AlphaOfPixels(alpha + std::size_t(y) * std::size_t(width), rows, width, 0, 1, alphaSource);
            source.RowsRead = y + 1;
            image.Progress(psRunning, 100 * (y + 1) / height, true, TRect{0, y, width, y + 1}, "Drawing...");
        }
        return true;
    }
    for (int pass = 0; pass < 7; ++pass) {
        source.Pass = pass;
        source.RowsRead = 0;
        const TAdam7Pass& p = Adam7[pass];
        const int columns = PassCount(width, p.FirstColumn, p.ColumnStep);
        const int passRows = columns > 0 ? PassCount(height, p.FirstRow, p.RowStep) : 0;
        const int passRowBytes = idat.GetBufferWidth(columns);
        for (int i = 0; i < passRows; ++i) {
            png_read_row(png, rows, nullptr);
            const int y = p.FirstRow + i * p.RowStep;
            idat.DecodeInterlacedRow(image.ScanLine(y), rows, pass, passRowBytes, p.FirstColumn, p.ColumnStep,
                                     gamma);
            if (alpha)
                AlphaOfPixels(alpha + std::size_t(y) * std::size_t(width), rows, columns, p.FirstColumn,
                              p.ColumnStep, alphaSource);
            source.RowsRead = i + 1;
        }
        image.Progress(psRunning, 100 * pass / 6, true, TRect{0, 0, width, height}, "Drawing...");
    }
    return true;
}

// The bytes the image data inflates to when it fills every row: each row of each pass with its
// filter byte.
std::uint64_t InflatedBytes(const TChunkIDAT& idat, int width, int height, bool interlaced) {
    if (!interlaced)
        return AllocationBytes({height, std::int64_t(idat.GetBufferWidth(width)) + 1});
    std::uint64_t bytes = 0;
    for (const TAdam7Pass& p : Adam7) {
        const int columns = PassCount(width, p.FirstColumn, p.ColumnStep);
        if (columns > 0)
            bytes += AllocationBytes(
                {PassCount(height, p.FirstRow, p.RowStep), std::int64_t(idat.GetBufferWidth(columns)) + 1});
    }
    return bytes;
}

// The rows from the top that data ending early has given whole: those read before it ended, and
// of an interlaced image only when it ended in the last pass, which completes the rows above its
// own.
int RowsComplete(const TPngSource& source, int height, bool interlaced) {
    if (!interlaced)
        return source.RowsRead;
    return source.Pass == 6 ? std::min(height, 2 * source.RowsRead + 1) : 0;
}

// The bit depths each colour type allows. The bitmap's format, palette and row sizes are all
// made from the depth, so any other header is refused first, with the text libpng gives it.
bool DepthAllowed(int colorType, int depth) {
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
        return depth == 8 || depth == 16;
    }
}

// Why a picture is refused whose pixels at that many bits exceed the allocation limit.
std::string TooLargeMessage(std::uint32_t width, std::uint32_t height, int bits) {
    return std::string(pngmsg::PNG_ERROR_TOO_LARGE) + " PNG image of " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels takes " + std::to_string(ImageBytes(width, height, bits)) +
           " bytes at " + std::to_string(bits) + " bits a pixel, more than the limit of " +
           std::to_string(AllocationLimit()) + " bytes";
}

// The samples of a pixel of a colour type.
int ChannelsOf(int colorType) {
    return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
}

// The bits a pixel of the bitmap takes, as SetupPixelFormat makes it.
int BitmapBits(const TChunkIHDR& header) {
    const int depth = header.BitDepth();
    switch (header.ColorType()) {
    case 0:
    case 3:
    case 4:
        return depth == 1 ? 1 : depth == 2 || depth == 4 ? 4 : 8;
    default:
        return 24;
    }
}

int Paeth(int left, int up, int upperLeft) {
    const int p = left + up - upperLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upperLeft);
    if (pa <= pb && pa <= pc)
        return left;
    if (pb <= pc)
        return up;
    return upperLeft;
}

// What a row filter predicts a byte from: the byte a pixel step to the left, the byte above and
// the byte above that left one. A filtered byte is the byte less the prediction.
int Predict(int filter, int left, int up, int upperLeft) {
    switch (filter) {
    case efSub:
        return left;
    case efUp:
        return up;
    case efAverage:
        return (left + up) / 2;
    case efPaeth:
        return Paeth(left, up, upperLeft);
    default:
        return 0;
    }
}

// Converts the samples of `count` pixels of an unfiltered row into the scan line at the columns
// first, first + step, ...: the scan line's packing for bit depths 1, 4 and 8 of grey and palette
// images (2-bit samples v become 4-bit pixels 5 v), the high byte of 16-bit samples, grey without
// alpha, and red, green, blue stored as blue, green, red through the gamma table. Only the pixels
// named are changed, also within a byte.
void ConvertPixels(std::uint8_t* scanLine, const std::uint8_t* row, int count, int first, int step,
                   int colorType, int depth, const std::array<std::uint8_t, 256>* gamma) {
    auto setBits = [scanLine](int x, int bits, int value) {
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        const int mask = ((1 << bits) - 1) << shift;
        std::uint8_t& out = scanLine[x / perByte];
        out = std::uint8_t((out & ~mask) | (value << shift));
    };
    auto sample = [row](int k, int bits) {
        const int perByte = 8 / bits;
        return (row[k / perByte] >> (8 - bits * (k % perByte + 1))) & ((1 << bits) - 1);
    };
    switch (colorType) {
    case 0:
    case 3:
        for (int k = 0, x = first; k < count; ++k, x += step) {
            if (depth == 1 || depth == 4)
                setBits(x, depth, sample(k, depth));
            else if (depth == 2)
                setBits(x, 4, 5 * sample(k, 2));
            else
                scanLine[x] = row[(depth == 16 ? 2 : 1) * k];
        }
        break;
    case 4: {
        const int bytes = depth == 16 ? 4 : 2;
        for (int k = 0, x = first; k < count; ++k, x += step)
            scanLine[x] = row[bytes * k];
        break;
    }
    case 2:
    case 6: {
        const int sampleBytes = depth == 16 ? 2 : 1;
        const int bytes = (colorType == 6 ? 4 : 3) * sampleBytes;
        for (int k = 0, x = first; k < count; ++k, x += step) {
            const std::uint8_t* p = row + std::size_t(bytes) * std::size_t(k);
            std::uint8_t r = p[0], g = p[sampleBytes], b = p[2 * sampleBytes];
            if (gamma) {
                r = (*gamma)[r];
                g = (*gamma)[g];
                b = (*gamma)[b];
            }
            scanLine[3 * x] = b;
            scanLine[3 * x + 1] = g;
            scanLine[3 * x + 2] = r;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

TChunkIDAT::TChunkIDAT(TChunkList* owner) : TChunk(owner) {
    ChunkType = ChunkTypeOf("IDAT");
}

int TChunkIDAT::GetBufferWidth(int width) const {
    const TChunkIHDR* header = GetIHDR();
    const std::int64_t depth = header ? header->BitDepth() : 0;
    const std::int64_t w = width;
    switch (header ? header->ColorType() : 0xFF) {
    case 0:
    case 3:
        return static_cast<int>((depth * w + 7) / 8);
    case 2:
        return static_cast<int>(depth * w * 3 / 8);
    case 4:
        return static_cast<int>(depth * w / 4);
    case 6:
        return static_cast<int>(depth * w / 2);
    default:
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_COLOR_TYPE);
    }
}

int TChunkIDAT::GetBufferWidth() const {
    const TChunkIHDR* header = GetIHDR();
    return GetBufferWidth(header ? static_cast<int>(std::min<std::uint32_t>(header->GetWidth(), 0x7FFFFFFF))
                                 : 0);
}

int TChunkIDAT::GetOffset() const {
    const TChunkIHDR* header = GetIHDR();
    const int depth = header ? header->BitDepth() : 0;
    switch (header ? header->ColorType() : 0) {
    case 2:
        return depth * 3 / 8;
    case 4:
        return depth * 2 / 8;
    case 6:
        return depth * 4 / 8;
    default:
        return 1;
    }
}

void TChunkIDAT::SetupPixelFormat() {
    TPNGImage* image = GetBitmap();
    const TChunkIHDR* header = GetIHDR();
    if (!image || !header)
        return;
    const int depth = header->BitDepth();
    const int colorType = header->ColorType();
    TPixelFormat format = pf24bit;
    std::vector<QRgb> palette;
    if (colorType == 0 || colorType == 3 || colorType == 4) {
        format = depth == 1 ? pf1bit : (depth == 2 || depth == 4) ? pf4bit : pf8bit;
        if (colorType == 3) {
            auto* plte = Owner() ? Owner()->Find<TChunkPLTE>() : nullptr;
            if (!plte)
                RaisePNGError(pngmsg::PNG_ERROR_NO_PALETTE);
            palette = plte->GetPalette();
        } else {
            const int entries = depth >= 8 ? 256 : 1 << depth;
            TChunkGAMA* gamma = GetGAMA();
            for (int i = 0; i < entries; ++i) {
                int level = MulDiv(i, 255, entries - 1);
                if (gamma)
                    level = gamma->DecodeTable()[std::size_t(level)];
                palette.push_back(qRgb(level, level, level));
            }
            if (depth == 2)
                for (int i = 4; i < 16; ++i)
                    palette.push_back(palette[std::size_t(i % 4)]);
        }
        const std::size_t most = format == pf1bit ? 2 : format == pf4bit ? 16 : 256;
        if (palette.size() > most)
            palette.resize(most);
    }
    image->SetSize(0, 0);
    image->SetPixelFormat(format);
    image->SetPalette(palette);
    image->SetSize(static_cast<int>(header->GetWidth()), static_cast<int>(header->GetHeight()));
}

void TChunkIDAT::FilterRow(int filter, std::uint8_t* row, const std::uint8_t* previousRow, int offset,
                           int width) const {
    if (filter < efNone || filter > efPaeth)
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_FILTER_TYPE);
    if (filter == efNone)
        return;
    // Left to right, so that the left bytes are already unfiltered.
    for (int k = 0; k < width; ++k) {
        const int left = k >= offset ? row[k - offset] : 0;
        const int upperLeft = k >= offset ? previousRow[k - offset] : 0;
        row[k] = std::uint8_t(row[k] + Predict(filter, left, previousRow[k], upperLeft));
    }
}

void TChunkIDAT::DecodeNonInterlacedRow(std::uint8_t* scanLine, const std::uint8_t* row, int rowBytes,
                                        TChunkGAMA* gamma) const {
    const TChunkIHDR* header = GetIHDR();
    if (!header)
        return;
    const int depth = header->BitDepth();
    const int colorType = header->ColorType();
    // Whole rows of 1-, 4- and 8-bit grey and palette samples are packed as the scan line is.
    if ((colorType == 0 || colorType == 3) && (depth == 1 || depth == 4 || depth == 8)) {
        std::memcpy(scanLine, row, std::size_t(rowBytes));
        return;
    }
    ConvertPixels(scanLine, row, static_cast<int>(header->GetWidth()), 0, 1, colorType, depth,
                  gamma ? &gamma->DecodeTable() : nullptr);
}

void TChunkIDAT::DecodeInterlacedRow(std::uint8_t* scanLine, const std::uint8_t* row, int pass, int rowBytes,
                                     int firstColumn, int columnStep, TChunkGAMA* gamma) const {
    const TChunkIHDR* header = GetIHDR();
    if (!header || pass < 0 || pass > 6 || columnStep < 1)
        return;
    const int width = static_cast<int>(std::min<std::uint32_t>(header->GetWidth(), 0x7FFFFFFF));
    const int columns = PassCount(width, firstColumn, columnStep);
    // Never more pixels than the row holds.
    if (GetBufferWidth(columns) > rowBytes)
        return;
    ConvertPixels(scanLine, row, columns, firstColumn, columnStep, header->ColorType(), header->BitDepth(),
                  gamma ? &gamma->DecodeTable() : nullptr);
}

void TChunkIDAT::DoAction() {
    TPNGImage* image = GetBitmap();
    const TChunkIHDR* header = GetIHDR();
    if (!image || !header)
        return;
    const int rowBytes = GetBufferWidth(); // refuses unknown colour types
    if (!DepthAllowed(header->ColorType(), header->BitDepth()))
        RaisePNGError("Invalid IHDR data");
    if (header->Interlace() > 1)
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_INTERLACE);
    const std::uint32_t width = header->GetWidth(), height = header->GetHeight();
    if (const std::string reason = NoPixelsReason(width, height); !reason.empty())
        RaisePNGError(reason);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        RaisePNGError(pngmsg::PNG_ERROR_TOO_LARGE);
    const TAlphaSource alphaSource = AlphaSourceOf(*this);
    // The bitmap in its own depth, the alpha and the file's own samples within the allocation limit,
    // as a BMP's: a one-bit picture of 32,768 x 32,768 pixels is 128 MB.
    for (const int bits : {BitmapBits(*header), alphaSource.Kind != TAlphaSource::None ? 8 : 0,
                           header->BitDepth() * ChannelsOf(header->ColorType())})
        if (bits != 0 && !CanAllocateImage(width, height, bits))
            RaisePNGError(TooLargeMessage(width, height, bits));
    // Rows the compressed data cannot fill are refused before anything is sized for them, so that
    // a few bytes claiming a huge picture cost nothing: deflate data expands at most 1,032 times.
    const bool interlaced = header->Interlace() == 1;
    const std::int64_t dataBytes = GetSize();
    const auto shortData = [&] { return ImageDataTooShortMessage("PNG image", width, height, dataBytes); };
    if (InflatedBytes(*this, int(width), int(height), interlaced) >
        AllocationBytes({dataBytes, DeflateMaxBytesPerByte}))
        RaisePNGError(shortData());
    // The bitmap, in its own depth; a picture with transparency counts 40 bits a pixel, what it takes
    // drawn with its alpha on a screen (32) and its alpha, a byte a pixel while it is read.
    if (const int bits = alphaSource.Kind != TAlphaSource::None ? 40 : BitmapBits(*header);
        image->MostBytes() != 0 && ImageBytes(width, height, bits) > image->MostBytes())
        RaisePNGError(PictureTooLargeMessage(
            alphaSource.Kind != TAlphaSource::None ? "PNG image with transparency" : "PNG image", width,
            height, bits, image->MostBytes()));
    SetupPixelFormat();

    // The file as libpng is to see it: the checked header, the palette a palette image needs (at
    // most 256 entries), and the image data of every IDAT chunk as one.
    static const char signature[8] = {char(0x89), 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const std::string ihdr =
        ChunkBytes("IHDR", std::string_view(reinterpret_cast<const char*>(header->Bytes()),
                                            std::min(13, header->GetSize())));
    std::string plte;
    if (header->ColorType() == 3) {
        const TChunk* palette = Owner() ? Owner()->Find<TChunkPLTE>() : nullptr;
        const int size = std::min(palette ? palette->GetSize() / 3 * 3 : 0, 768);
        plte = ChunkBytes(
            "PLTE", std::string_view(palette ? reinterpret_cast<const char*>(palette->Bytes()) : "", size));
    }
    const std::size_t dataSize = static_cast<std::size_t>(GetSize());
    const std::string idatHead = ChunkHead("IDAT", dataSize);
    const std::string idatTail = BE32(ChunkCRC(ChunkTypeOf("IDAT"), Bytes(), dataSize));
    const std::string iend = ChunkBytes("IEND", {});

    TPngSource source;
    source.Parts = {std::string_view(signature, 8),
                    ihdr,
                    plte,
                    idatHead,
                    std::string_view(reinterpret_cast<const char*>(Bytes()), dataSize),
                    idatTail,
                    iend};
    std::erase_if(source.Parts, [](std::string_view part) { return part.empty(); });

    // Rows are placed into the image one by one, pass row by pass row for an interlaced image.
    std::vector<std::uint8_t> rows(std::size_t(rowBytes), 0);
    TChunkGAMA* gamma = GetGAMA();
    // The alpha of a picture with transparency, a byte a pixel beside its bitmap.
    std::vector<std::uint8_t>& alpha = image->FAlpha;
    alpha.clear();
    if (alphaSource.Kind != TAlphaSource::None)
        alpha.assign(std::size_t(width) * std::size_t(height), 255);
    const bool complete = DecodeRows(source, rows.data(), std::size_t(rowBytes), int(height), *image, *this,
                                     gamma, alpha.empty() ? nullptr : alpha.data(), alphaSource);
    const std::string message = source.Message;
    // Image data that ends early is no error when it gave rows: the picture is the rows it gave,
    // not a page of empty ones. Data that gave none is refused.
    const bool dataEnded = !complete && message == "Not enough image data";
    int rowsGiven = int(height);
    if (dataEnded) {
        rowsGiven = RowsComplete(source, int(height), interlaced);
        if (rowsGiven == 0)
            RaisePNGError(shortData());
        image->SetSize(int(width), rowsGiven);
        if (!alpha.empty())
            alpha.resize(std::size_t(width) * std::size_t(rowsGiven));
    }

    // A picture whose pixels all turned out opaque has no alpha.
    if (std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 255; }))
        alpha.clear();
    if (complete || dataEnded)
        return;
    if (message == "bad adaptive filter value")
        RaisePNGError(pngmsg::PNG_ERROR_INVALID_FILTER_TYPE);
    if (message.rfind("IDAT: ", 0) == 0)
        throw EZDecompressionError(ZErrorText(Z_DATA_ERROR));
    RaisePNGError(message);
}

int TChunkIDAT::EncodeFilterRow(const std::uint8_t* row, const std::uint8_t* previous,
                                std::array<std::vector<std::uint8_t>, 5>& buffers, int offset,
                                int width) const {
    const TPNGImage* image = GetBitmap();
    const TEncodeFilterSet set = image ? image->Filter() : EncodeFilterBit(efNone);
    for (int f = efNone; f <= efPaeth; ++f) {
        if (!(set & EncodeFilterBit(TEncodeFilter(f))))
            continue;
        std::vector<std::uint8_t>& out = buffers[std::size_t(f)];
        out.resize(std::size_t(width));
        for (int k = 0; k < width; ++k) {
            const int left = k >= offset ? row[k - offset] : 0;
            const int up = previous[k];
            const int upperLeft = k >= offset ? previous[k - offset] : 0;
            out[std::size_t(k)] = std::uint8_t(row[k] - Predict(f, left, up, upperLeft));
        }
    }
    if (set == EncodeFilterBit(efNone))
        return efNone;
    // The filter that ends the most runs of five equal bytes; the earlier one on a tie.
    int best = efNone, bestCount = 0;
    for (int f = efNone; f <= efPaeth; ++f) {
        if (!(set & EncodeFilterBit(TEncodeFilter(f))))
            continue;
        const std::vector<std::uint8_t>& out = buffers[std::size_t(f)];
        int count = 0;
        for (int k = 4; k < width; ++k)
            if (out[std::size_t(k)] == out[std::size_t(k - 1)] &&
                out[std::size_t(k)] == out[std::size_t(k - 2)] &&
                out[std::size_t(k)] == out[std::size_t(k - 3)] &&
                out[std::size_t(k)] == out[std::size_t(k - 4)])
                ++count;
        if (count > bestCount) {
            best = f;
            bestCount = count;
        }
    }
    return best;
}

void TChunkIDAT::EncodeImage() {
    TPNGImage* image = GetBitmap();
    const TChunkIHDR* header = GetIHDR();
    Data().Clear();
    if (!image || !header)
        return;
    const int width = GetBufferWidth(image->Width());
    const int offset = GetOffset();
    const bool rgb = image->PixelFormat() == pf24bit;
    TChunkGAMA* gamma = GetGAMA();
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width)),
        previous(static_cast<std::size_t>(width), 0);
    std::array<std::vector<std::uint8_t>, 5> buffers;
    {
        TZCompressionStream z(Data(), zcDefault);
        for (int y = 0; y < image->Height(); ++y) {
            const std::uint8_t* line = image->ScanLine(y);
            if (rgb) {
                for (int x = 0; x + 2 < width; x += 3) {
                    std::uint8_t r = line[x + 2], g = line[x + 1], b = line[x];
                    if (gamma) {
                        const auto& table = gamma->EncodeTable();
                        r = table[r];
                        g = table[g];
                        b = table[b];
                    }
                    raw[std::size_t(x)] = r;
                    raw[std::size_t(x + 1)] = g;
                    raw[std::size_t(x + 2)] = b;
                }
            } else if (width > 0) {
                // An image without columns has no row bytes (and possibly no buffers at all).
                std::memcpy(raw.data(), line, std::size_t(width));
            }
            const int filter = EncodeFilterRow(raw.data(), previous.data(), buffers, offset, width);
            const std::uint8_t filterByte = std::uint8_t(filter);
            z.WriteBuffer(&filterByte, 1);
            if (width > 0)
                z.WriteBuffer(buffers[std::size_t(filter)].data(), width);
            previous.swap(raw);
        }
    }
    Data().SetPosition(0);
}

void TChunkIDAT::SaveToStream(TStream& stream) {
    EncodeImage();
    TChunk::SaveToStream(stream);
}

} // namespace kx
