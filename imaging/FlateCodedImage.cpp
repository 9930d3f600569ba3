#include "imaging/FlateCodedImage.h"

#include "imaging/ImagingError.h"
#include "platform/AllocationBudget.h"
#include "platform/Dib.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace kx {

namespace {

// True when the colour table is the grey ramp of its bit depth: entry i is the grey
// i * 255 / (2^bits - 1), every entry there.
bool IsGreyRamp(const RGBQUAD* colors, int count, int bits) {
    const int full = 1 << bits;
    if (colors == nullptr || count != full)
        return false;
    for (int i = 0; i < full; ++i) {
        const int v = i * 255 / (full - 1);
        if (colors[i].rgbRed != v || colors[i].rgbGreen != v || colors[i].rgbBlue != v)
            return false;
    }
    return true;
}

// A deflate stream into a growing string.
class TDeflater {
public:
    // Level 6 codes about as small as the highest levels do, several times faster; lower levels
    // code text-like pictures several times larger.
    explicit TDeflater(int strategy) {
        if (deflateInit2(&FStream, 6, Z_DEFLATED, 15, 8, strategy) != Z_OK)
            throw EImagingError("Out of memory coding the image");
    }
    ~TDeflater() { deflateEnd(&FStream); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    void Put(const std::uint8_t* data, size_t size) { Run(data, size, Z_NO_FLUSH); }
    std::string Finish() {
        Run(nullptr, 0, Z_FINISH);
        FOut.resize(FUsed);
        return std::move(FOut);
    }

private:
    void Run(const std::uint8_t* data, size_t size, int flush) {
        FStream.next_in = const_cast<Bytef*>(data);
        FStream.avail_in = uInt(size);
        for (;;) {
            if (FOut.size() - FUsed < 1024)
                FOut.resize(std::max<size_t>(FOut.size() * 2, 1 << 16));
            FStream.next_out = reinterpret_cast<Bytef*>(FOut.data() + FUsed);
            FStream.avail_out = uInt(FOut.size() - FUsed);
            const int result = deflate(&FStream, flush);
            FUsed = FOut.size() - FStream.avail_out;
            if (result == Z_STREAM_END ||
                (flush != Z_FINISH && FStream.avail_in == 0 && FStream.avail_out > 0))
                return;
            if (result != Z_OK && result != Z_BUF_ERROR)
                throw EImagingError("The image cannot be coded");
        }
    }
    z_stream FStream{};
    std::string FOut;
    size_t FUsed = 0;
};

// PNG's row filters (None, Sub, Up, Average, Paeth): each row takes the one whose bytes, read as
// signed numbers, add up to the least, as PNG writers choose. The sums are taken over every
// fourth pixel of the row in one pass: that picks the filter a full count picks, or one as good
// (photographs code within a thousandth of the size), for a fraction of the work; then the row is
// filtered once.
class TRowFilter {
public:
    TRowFilter(size_t rowBytes, size_t pixelBytes)
        : FPixel(std::min(pixelBytes, rowBytes)), FPrevious(rowBytes, 0), FOut(rowBytes + 1) {}

    // The row above the next one, when that one is not the row filtered last.
    void SetPrevious(const std::uint8_t* row) { std::memcpy(FPrevious.data(), row, FPrevious.size()); }

    // The filtered row, its filter type first.
    const std::vector<std::uint8_t>& Filter(const std::uint8_t* row) {
        switch (Choose(row)) {
        case 0:
            Apply(0, row, [](int x, int, int, int) { return x; });
            break;
        case 1:
            Apply(1, row, [](int x, int a, int, int) { return x - a; });
            break;
        case 2:
            Apply(2, row, [](int x, int, int b, int) { return x - b; });
            break;
        case 3:
            Apply(3, row, [](int x, int a, int b, int) { return x - (a + b) / 2; });
            break;
        default:
            Apply(4, row, [](int x, int a, int b, int c) { return x - Paeth(a, b, c); });
            break;
        }
        std::memcpy(FPrevious.data(), row, FPrevious.size());
        return FOut;
    }

private:
    static constexpr size_t SampleEvery = 4;

    static unsigned Cost(int filtered) {
        const std::uint8_t b = std::uint8_t(filtered);
        return b < 128 ? b : 256u - b;
    }
    static int Paeth(int a, int b, int c) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }

    // The filter type of the least sum over the sampled pixels.
    std::uint8_t Choose(const std::uint8_t* row) const {
        const size_t n = FPrevious.size(), bpp = FPixel;
        const std::uint8_t* up = FPrevious.data();
        std::array<unsigned long, 5> sums{};
        // The first pixel, which has no left neighbour, and every fourth one after it.
        for (size_t i = 0; i < bpp; ++i) {
            const int x = row[i], b = up[i];
            sums[0] += Cost(x);
            sums[1] += Cost(x);
            sums[2] += Cost(x - b);
            sums[3] += Cost(x - b / 2);
            sums[4] += Cost(x - b);
        }
        for (size_t pixel = bpp * SampleEvery; pixel + bpp <= n; pixel += bpp * SampleEvery)
            for (size_t i = pixel; i < pixel + bpp; ++i) {
                const int x = row[i], a = row[i - bpp], b = up[i], c = up[i - bpp];
                sums[0] += Cost(x);
                sums[1] += Cost(x - a);
                sums[2] += Cost(x - b);
                sums[3] += Cost(x - (a + b) / 2);
                sums[4] += Cost(x - Paeth(a, b, c));
            }
        return std::uint8_t(std::min_element(sums.begin(), sums.end()) - sums.begin());
    }

    // Filters the row into FOut: predict(x, left, up, upper left) gives the filtered byte.
    template <class TPredict> void Apply(std::uint8_t type, const std::uint8_t* row, TPredict predict) {
        const size_t n = FPrevious.size(), bpp = FPixel;
        const std::uint8_t* up = FPrevious.data();
        std::uint8_t* out = FOut.data() + 1;
        FOut[0] = type;
        for (size_t i = 0; i < bpp; ++i)
            out[i] = std::uint8_t(predict(row[i], 0, up[i], 0));
        for (size_t i = bpp; i < n; ++i)
            out[i] = std::uint8_t(predict(row[i], row[i - bpp], up[i], up[i - bpp]));
    }

    size_t FPixel;
    std::vector<std::uint8_t> FPrevious;
    std::vector<std::uint8_t> FOut;
};

// The colours of a true-colour image when it has at most 256, each with its index in the order
// first met.
class TColourTable {
public:
    static constexpr int MaxColours = 256;

    // Adds the colours of the image; false as soon as it has more than MaxColours.
    bool Collect(const TDibGraphic& image) {
        const int width = image.Width();
        std::uint32_t last = ~0u;
        for (int y = 0; y < image.Height(); ++y) {
            const std::uint8_t* p = image.GetScanLine(y);
            for (int x = 0; x < width; ++x, p += 3) {
                const std::uint32_t rgb = Rgb(p);
                if (rgb == last)
                    continue;
                last = rgb;
                if (Find(rgb) < 0) {
                    if (int(FColours.size()) == MaxColours) {
                        // 256 grey levels and one colour more: not grey.
                        FGrey = FBlackAndWhite = false;
                        return false;
                    }
                    Insert(rgb);
                    FGrey = FGrey && p[0] == p[1] && p[1] == p[2];
                    FBlackAndWhite = FBlackAndWhite && (rgb == 0 || rgb == 0xFFFFFF);
                }
            }
        }
        return true;
    }

    int Count() const { return int(FColours.size()); }
    // Every colour collected is a grey level (red, green and blue alike).
    bool Grey() const { return FGrey; }
    // The colours collected are black, white or both.
    bool BlackAndWhite() const { return FBlackAndWhite; }
    std::uint32_t Colour(int index) const { return FColours[size_t(index)]; }
    // The index of a colour in the table.
    int IndexOf(const std::uint8_t* bgr) const { return Find(Rgb(bgr)); }

    static std::uint32_t Rgb(const std::uint8_t* bgr) {
        return std::uint32_t(bgr[2]) << 16 | bgr[1] << 8 | bgr[0];
    }

private:
    static constexpr std::uint32_t Empty = ~0u;
    struct TSlot {
        std::uint32_t Key = Empty;
        std::uint8_t Index = 0;
    };
    // Four times as many places as colours: short probes.
    static constexpr size_t Slots = 4 * MaxColours;

    static size_t Hash(std::uint32_t rgb) { return (rgb * 2654435761u) >> 22; }
    int Find(std::uint32_t rgb) const {
        for (size_t i = Hash(rgb);; i = (i + 1) % Slots) {
            if (FSlots[i].Key == rgb)
                return FSlots[i].Index;
            if (FSlots[i].Key == Empty)
                return -1;
        }
    }
    void Insert(std::uint32_t rgb) {
        size_t i = Hash(rgb);
        while (FSlots[i].Key != Empty)
            i = (i + 1) % Slots;
        FSlots[i] = {rgb, std::uint8_t(FColours.size())};
        FColours.push_back(rgb);
    }

    std::array<TSlot, Slots> FSlots{};
    std::vector<std::uint32_t> FColours;
    bool FGrey = true;
    bool FBlackAndWhite = true;
};

// One way of coding a picture's rows: the image's values in the PDF file (its Data left empty),
// what each row's samples are, and how zlib codes them.
struct TRowCoding {
    TCodedImage Head;
    size_t RowBytes = 0;
    size_t PixelBytes = 1; // the predictors' distance to the left neighbour
    int Strategy = Z_DEFAULT_STRATEGY;
    // Bytes the coding adds beside its data in the spool file: the colour table, in hexadecimal.
    size_t Extra = 0;
    // A slower coding is kept only when it codes this many sixteenths smaller than a faster one.
    int Handicap = 0;
    // The samples of row y; the bytes stay until the next call.
    std::function<const std::uint8_t*(int y)> Row;
};

// Codings are compared on the first rows of every band of 128 rows: a sixteenth of a tall picture,
// at least 8 rows.
constexpr int SampleRows = 8;
constexpr int SampleBand = 128;
// A picture of up to this much row data is coded every way and keeps the smallest.
constexpr size_t WholeComparison = 16 * 1024;

// The rows coded: all of them, or only those of the sample.
std::string Deflate(const TRowCoding& coding, int height, bool sampled) {
    TDeflater deflater(coding.Strategy);
    TRowFilter filter(coding.Head.Predicted ? coding.RowBytes : 0, coding.PixelBytes);
    for (int y = 0; y < height; ++y) {
        if (sampled && y % SampleBand == SampleRows) {
            y += SampleBand - SampleRows - 1;
            continue;
        }
        // A band of the sample is filtered as it is in the whole picture.
        if (sampled && coding.Head.Predicted && y > 0 && y % SampleBand == 0)
            filter.SetPrevious(coding.Row(y - 1));
        const std::uint8_t* row = coding.Row(y);
        if (coding.Head.Predicted) {
            const std::vector<std::uint8_t>& filtered = filter.Filter(row);
            deflater.Put(filtered.data(), filtered.size());
        } else {
            deflater.Put(row, coding.RowBytes);
        }
    }
    return deflater.Finish();
}

// The picture as the coding that codes it smallest, a faster coding kept unless a slower one
// gains its handicap. A small picture is coded every way; a larger one is compared on a sample of
// its rows and then coded the way chosen.
TCodedImage Smallest(std::vector<TRowCoding>& codings, int height) {
    size_t rowBytes = 0;
    for (const TRowCoding& coding : codings)
        rowBytes = std::max(rowBytes, coding.RowBytes);
    CheckAllocation("image data for the printer", AllocationBytes({std::int64_t(rowBytes) + 1, height}));
    const bool whole = codings.size() == 1 || (rowBytes + 1) * size_t(height) <= WholeComparison;
    const int sampled = height / SampleBand * SampleRows + std::min(height % SampleBand, SampleRows);
    size_t best = 0;
    double bestCost = 0;
    std::string bestData;
    for (size_t i = 0; i < codings.size(); ++i) {
        std::string data = Deflate(codings[i], height, !whole);
        const double size = whole ? double(data.size()) : double(data.size()) * height / sampled;
        const double cost = (size + double(codings[i].Extra)) * (16 + codings[i].Handicap) / 16;
        if (i == 0 || cost < bestCost) {
            best = i;
            bestCost = cost;
            bestData = std::move(data);
        }
    }
    TCodedImage coded = std::move(codings[best].Head);
    coded.Data = whole ? std::move(bestData) : Deflate(codings[best], height, false);
    return coded;
}

TCodedImage CodedHead(const TDibGraphic& image, int components, int bits, bool predicted) {
    TCodedImage head;
    head.Coding = TCodedImage::flate;
    head.Width = image.Width();
    head.Height = image.Height();
    head.Components = components;
    head.BitsPerComponent = bits;
    head.Predicted = predicted;
    return head;
}

// Samples of a byte or more with PNG predictors, coded by zlib as runs (fast, and as small as
// anything for photographs and scans) or by its filtered-data matching (pictures drawn by a
// program, whose rows repeat patterns).
void AddPredicted(std::vector<TRowCoding>& codings, TCodedImage head, size_t rowBytes,
                  const std::function<const std::uint8_t*(int)>& row) {
    const size_t pixel = size_t(head.Components * head.BitsPerComponent / 8);
    codings.push_back({head, rowBytes, pixel, Z_RLE, 0, 0, row});
    codings.push_back({std::move(head), rowBytes, pixel, Z_FILTERED, 0, 1, row});
}

// A 24-bit image's rows as red, green and blue (the image keeps blue, green, red).
std::function<const std::uint8_t*(int)> RgbRows(const TDibGraphic& image) {
    return [&image, rgb = std::vector<std::uint8_t>(size_t(image.Width()) * 3)](int y) mutable {
        const std::uint8_t* row = image.GetScanLine(y);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = row[i + 2];
            rgb[i + 1] = row[i + 1];
            rgb[i + 2] = row[i];
        }
        return rgb.data();
    };
}

// A 24-bit image of grey pixels as its levels, one byte a pixel.
std::function<const std::uint8_t*(int)> GreyRows(const TDibGraphic& image) {
    return [&image, grey = std::vector<std::uint8_t>(size_t(image.Width()))](int y) mutable {
        const std::uint8_t* row = image.GetScanLine(y);
        for (size_t x = 0; x < grey.size(); ++x)
            grey[x] = row[x * 3];
        return grey.data();
    };
}

// The image's own rows.
std::function<const std::uint8_t*(int)> OwnRows(const TDibGraphic& image) {
    return [&image](int y) { return image.GetScanLine(y); };
}

// Grey levels of a byte, with predictors or as they are (which codes pictures of large even
// areas smaller: a rendered page, a gradient).
void AddGrey(std::vector<TRowCoding>& codings, const TDibGraphic& image,
             const std::function<const std::uint8_t*(int)>& row) {
    const size_t rowBytes = size_t(image.Width());
    AddPredicted(codings, CodedHead(image, 1, 8, true), rowBytes, row);
    codings.push_back({CodedHead(image, 1, 8, false), rowBytes, 1, Z_DEFAULT_STRATEGY, 0, 1, row});
}

// A true-colour image of at most 256 colours as indexes of the fewest bits that hold them (1, 2,
// 4 or 8), rows unfiltered; a picture of black and white only as one-bit grey.
TRowCoding IndexedCoding(const TDibGraphic& image, const TColourTable& table) {
    const int count = table.Count();
    const int bits = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    const bool blackAndWhite = table.BlackAndWhite();
    const int width = image.Width();
    const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
    TRowCoding coding{CodedHead(image, 1, bits, false), rowBytes, 1, Z_DEFAULT_STRATEGY, 0, 1, {}};
    // The sample each colour of the table is written as.
    std::array<std::uint8_t, TColourTable::MaxColours> sample{};
    for (int i = 0; i < count; ++i)
        sample[size_t(i)] = std::uint8_t(blackAndWhite ? (table.Colour(i) == 0 ? 0 : 1) : i);
    if (!blackAndWhite) {
        // The colours there are: no index beyond them is written.
        std::string& palette = coding.Head.Palette;
        palette.assign(size_t(count) * 3, '\0');
        for (int i = 0; i < count; ++i) {
            const std::uint32_t rgb = table.Colour(i);
            palette[size_t(i) * 3] = char(rgb >> 16);
            palette[size_t(i) * 3 + 1] = char(rgb >> 8);
            palette[size_t(i) * 3 + 2] = char(rgb);
        }
        coding.Extra = palette.size() * 2;
    }
    coding.Row = [&image, &table, sample, bits, width,
                  packed = std::vector<std::uint8_t>(rowBytes)](int y) mutable {
        std::fill(packed.begin(), packed.end(), std::uint8_t(0));
        const int perByte = 8 / bits;
        const std::uint8_t* p = image.GetScanLine(y);
        std::uint32_t lastRgb = ~0u;
        int lastIndex = 0;
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t rgb = TColourTable::Rgb(p);
            if (rgb != lastRgb) {
                lastRgb = rgb;
                lastIndex = sample[size_t(table.IndexOf(p))];
            }
            const int shift = 8 - bits * (x % perByte + 1);
            packed[size_t(x / perByte)] |= std::uint8_t(lastIndex << shift);
        }
        return packed.data();
    };
    return coding;
}

} // namespace

TCodedImage FlateCodedImage(const TDibGraphic& image) {
    if (image.IsEmpty())
        throw EImagingError("Graphic is empty");
    const int width = image.Width(), height = image.Height();
    const int bits = GetBitDepth(image.ImageFormat());
    std::vector<TRowCoding> codings;
    if (bits == 24) {
        // A true-colour picture of few colours (a GIF drawn on white, a chart kept in 24 bits)
        // may spool as the palette picture it is, black and white as one bit a pixel; a grey one
        // as grey levels.
        TColourTable table;
        const bool few = table.Collect(image);
        if (few && table.BlackAndWhite()) {
            codings.push_back(IndexedCoding(image, table));
            return Smallest(codings, height);
        }
        // A grey picture of more than 16 levels takes a byte a pixel either way, and as levels it
        // needs no colour table. Up to 16 colours, indexes take half a byte a pixel or less:
        // colour, at three bytes a pixel, does not code smaller.
        if (few && (!table.Grey() || table.Count() <= 16))
            codings.push_back(IndexedCoding(image, table));
        if (table.Grey())
            AddGrey(codings, image, GreyRows(image));
        else if (!few || table.Count() > 16)
            AddPredicted(codings, CodedHead(image, 3, 8, true), size_t(width) * 3, RgbRows(image));
        return Smallest(codings, height);
    }
    const BITMAPINFO* info = image.GetBitmapInfo();
    const RGBQUAD* colors = DibColors(info);
    const int colorCount = DibColorCount(info->bmiHeader);
    const bool grey = IsGreyRamp(colors, colorCount, bits);
    const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
    if (grey && bits == 8) {
        AddGrey(codings, image, OwnRows(image));
        return Smallest(codings, height);
    }
    // Indexes and grey levels of less than a byte, rows as they are.
    TRowCoding coding{
        CodedHead(image, 1, bits, false), rowBytes, 1, Z_DEFAULT_STRATEGY, 0, 0, OwnRows(image)};
    if (!grey) {
        // Indexes beyond the colour table are drawn black.
        coding.Head.Palette.assign(size_t(3) << bits, '\0');
        for (int i = 0; i < colorCount && i < (1 << bits); ++i) {
            coding.Head.Palette[size_t(i) * 3] = char(colors[i].rgbRed);
            coding.Head.Palette[size_t(i) * 3 + 1] = char(colors[i].rgbGreen);
            coding.Head.Palette[size_t(i) * 3 + 2] = char(colors[i].rgbBlue);
        }
    }
    codings.push_back(std::move(coding));
    return Smallest(codings, height);
}

} // namespace kx
