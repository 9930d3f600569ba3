#include "platform/printing/FlateCodedPixels.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Exception.h"

#include <QImage>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {

namespace {

using TRows = std::function<const std::uint8_t*(int y)>;

// The index of pixel x in a row of indexes of that many bits.
int IndexAt(const std::uint8_t* row, int x, int bits) {
    if (bits == 8)
        return row[x];
    const int perByte = 8 / bits;
    return (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
}

// True when the colour table is the grey ramp of its bit depth: entry i is the grey
// i * 255 / (2^bits - 1), every entry there.
bool IsGreyRamp(const std::vector<std::uint32_t>& colours, int bits) {
    const int full = 1 << bits;
    if (int(colours.size()) != full)
        return false;
    for (int i = 0; i < full; ++i) {
        const std::uint32_t v = std::uint32_t(i * 255 / (full - 1));
        if (colours[size_t(i)] != (v << 16 | v << 8 | v))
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
            throw EOutOfMemory("Out of memory coding the image");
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
                throw EOutOfMemory("The image cannot be coded");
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

// The colours of a picture when it has at most 256, each with its index in the order first met.
class TColourTable {
public:
    static constexpr int MaxColours = 256;

    // Adds a colour (0xRRGGBB) unless it is there; false when it would be one more than
    // MaxColours.
    bool Add(std::uint32_t rgb) {
        if (Find(rgb) >= 0)
            return true;
        if (int(FColours.size()) == MaxColours) {
            // 256 grey levels and one colour more: not grey.
            FGrey = FBlackAndWhite = false;
            return false;
        }
        Insert(rgb);
        FGrey = FGrey && (rgb >> 16) == (rgb & 0xFF) && ((rgb >> 8) & 0xFF) == (rgb & 0xFF);
        FBlackAndWhite = FBlackAndWhite && (rgb == 0 || rgb == 0xFFFFFF);
        return true;
    }

    // Adds the colours of a true-colour picture; false as soon as it has more than MaxColours.
    bool Collect(const TPictureRows& picture) {
        std::uint32_t last = ~0u;
        for (int y = 0; y < picture.Height; ++y) {
            const std::uint8_t* p = picture.Row(y);
            for (int x = 0; x < picture.Width; ++x, p += 3) {
                const std::uint32_t rgb = Rgb(p);
                if (rgb == last)
                    continue;
                last = rgb;
                if (!Add(rgb))
                    return false;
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
    // The index of a colour in the table; -1 when it is not there.
    int IndexOf(std::uint32_t rgb) const { return Find(rgb); }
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

// The colours that the pixels of an indexed picture use, through its colour table (palette, one
// entry for every index), in the order of their indexes; false as soon as there are more than
// limit.
bool CollectUsed(const TPictureRows& picture, const std::vector<std::uint32_t>& palette, int limit,
                 TColourTable& table) {
    std::array<bool, 256> seen{};
    TColourTable met;
    const auto see = [&](int index) {
        if (seen[size_t(index)])
            return true;
        seen[size_t(index)] = true;
        return met.Add(palette[size_t(index)]) && met.Count() <= limit;
    };
    // A row's whole bytes are looked into once for each value they take: the indexes of a byte
    // seen before are known.
    const int bits = picture.Bits, perByte = 8 / bits, wholeBytes = picture.Width / perByte;
    std::array<bool, 256> seenByte{};
    for (int y = 0; y < picture.Height; ++y) {
        const std::uint8_t* row = picture.Row(y);
        for (int i = 0; i < wholeBytes; ++i) {
            if (seenByte[row[i]])
                continue;
            seenByte[row[i]] = true;
            for (int k = 0; k < perByte; ++k)
                if (!see(IndexAt(row + i, k, bits)))
                    return false;
        }
        for (int x = wholeBytes * perByte; x < picture.Width; ++x)
            if (!see(IndexAt(row, x, bits)))
                return false;
    }
    for (size_t index = 0; index < palette.size(); ++index)
        if (seen[index])
            table.Add(palette[index]);
    return true;
}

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
    TRows Row;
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

TCodedImage CodedHead(const TPictureRows& picture, int components, int bits, bool predicted) {
    TCodedImage head;
    head.Coding = TCodedImage::flate;
    head.Width = picture.Width;
    head.Height = picture.Height;
    head.Components = components;
    head.BitsPerComponent = bits;
    head.Predicted = predicted;
    return head;
}

// Samples of a byte or more with PNG predictors, coded by zlib as runs (fast, and as small as
// anything for photographs and scans) or by its filtered-data matching (pictures drawn by a
// program, whose rows repeat patterns).
void AddPredicted(std::vector<TRowCoding>& codings, TCodedImage head, size_t rowBytes, const TRows& row) {
    const size_t pixel = size_t(head.Components * head.BitsPerComponent / 8);
    codings.push_back({head, rowBytes, pixel, Z_RLE, 0, 0, row});
    codings.push_back({std::move(head), rowBytes, pixel, Z_FILTERED, 0, 1, row});
}

// A true-colour picture's rows as red, green and blue (the rows hold blue, green, red).
TRows RgbRows(const TPictureRows& picture) {
    return [&picture, rgb = std::vector<std::uint8_t>(size_t(picture.Width) * 3)](int y) mutable {
        const std::uint8_t* row = picture.Row(y);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = row[i + 2];
            rgb[i + 1] = row[i + 1];
            rgb[i + 2] = row[i];
        }
        return rgb.data();
    };
}

// A true-colour picture of grey pixels as its levels, one byte a pixel.
TRows GreyRows(const TPictureRows& picture) {
    return [&picture, grey = std::vector<std::uint8_t>(size_t(picture.Width))](int y) mutable {
        const std::uint8_t* row = picture.Row(y);
        for (size_t x = 0; x < grey.size(); ++x)
            grey[x] = row[x * 3];
        return grey.data();
    };
}

// Grey levels of a byte, with predictors or as they are (which codes pictures of large even
// areas smaller: a rendered page, a gradient).
void AddGrey(std::vector<TRowCoding>& codings, const TPictureRows& picture, const TRows& row) {
    const size_t rowBytes = size_t(picture.Width);
    AddPredicted(codings, CodedHead(picture, 1, 8, true), rowBytes, row);
    codings.push_back({CodedHead(picture, 1, 8, false), rowBytes, 1, Z_DEFAULT_STRATEGY, 0, 1, row});
}

// A picture of at most 256 colours (the table) as indexes of the fewest bits that hold them (1,
// 2, 4 or 8), rows unfiltered; a picture of black and white only as one-bit grey. An indexed
// picture gives its colour table (palette, one entry for every index).
TRowCoding IndexedCoding(const TPictureRows& picture, const TColourTable& table,
                         const std::vector<std::uint32_t>& palette) {
    const int count = table.Count();
    const int bits = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    const bool blackAndWhite = table.BlackAndWhite();
    const int width = picture.Width;
    const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
    TRowCoding coding{CodedHead(picture, 1, bits, false), rowBytes, 1, Z_DEFAULT_STRATEGY, 0, 1, {}};
    // The sample each colour of the table is written as.
    std::array<std::uint8_t, TColourTable::MaxColours> sample{};
    for (int i = 0; i < count; ++i)
        sample[size_t(i)] = std::uint8_t(blackAndWhite ? (table.Colour(i) == 0 ? 0 : 1) : i);
    if (!blackAndWhite) {
        // The colours there are: no index beyond them is written.
        std::string& colours = coding.Head.Palette;
        colours.assign(size_t(count) * 3, '\0');
        for (int i = 0; i < count; ++i) {
            const std::uint32_t rgb = table.Colour(i);
            colours[size_t(i) * 3] = char(rgb >> 16);
            colours[size_t(i) * 3 + 1] = char(rgb >> 8);
            colours[size_t(i) * 3 + 2] = char(rgb);
        }
        coding.Extra = colours.size() * 2;
    }
    // An indexed picture's samples by its own indexes.
    std::array<std::uint8_t, 256> byIndex{};
    for (size_t i = 0; i < palette.size() && i < byIndex.size(); ++i) {
        const int at = table.IndexOf(palette[i]);
        byIndex[i] = at < 0 ? 0 : sample[size_t(at)];
    }
    // An indexed picture's byte of indexes as the samples they are written as: as many bits as the
    // byte holds pixels times the bits of a sample, which are never more than the picture's own.
    std::array<std::uint8_t, 256> byByte{};
    if (picture.Bits != 24)
        for (int b = 0; b < 256; ++b) {
            const std::uint8_t byte = std::uint8_t(b);
            for (int k = 0; k < 8 / picture.Bits; ++k)
                byByte[size_t(b)] = std::uint8_t(byByte[size_t(b)] << bits |
                                                 byIndex[size_t(IndexAt(&byte, k, picture.Bits))]);
        }
    coding.Row = [&picture, &table, sample, byIndex, byByte, bits, width,
                  packed = std::vector<std::uint8_t>(rowBytes)](int y) mutable {
        std::fill(packed.begin(), packed.end(), std::uint8_t(0));
        const int perByte = 8 / bits;
        const std::uint8_t* p = picture.Row(y);
        auto put = [&](int x, int value) {
            packed[size_t(x / perByte)] |= std::uint8_t(value << (8 - bits * (x % perByte + 1)));
        };
        if (picture.Bits != 24) {
            // Whole bytes of indexes a byte at a time, the samples gathered until a byte is full.
            const int inPerByte = 8 / picture.Bits, wholeBytes = width / inPerByte;
            const int sampleBits = inPerByte * bits;
            std::uint8_t* out = packed.data();
            unsigned pending = 0;
            int pendingBits = 0;
            for (int i = 0; i < wholeBytes; ++i) {
                pending = pending << sampleBits | byByte[size_t(p[i])];
                if ((pendingBits += sampleBits) == 8) {
                    *out++ = std::uint8_t(pending);
                    pending = 0;
                    pendingBits = 0;
                }
            }
            if (pendingBits > 0)
                *out = std::uint8_t(pending << (8 - pendingBits));
            for (int x = wholeBytes * inPerByte; x < width; ++x)
                put(x, byIndex[size_t(IndexAt(p, x, picture.Bits))]);
            return packed.data();
        }
        std::uint32_t lastRgb = ~0u;
        int lastIndex = 0;
        for (int x = 0; x < width; ++x, p += 3) {
            const std::uint32_t rgb = TColourTable::Rgb(p);
            if (rgb != lastRgb) {
                lastRgb = rgb;
                lastIndex = sample[size_t(table.IndexOf(p))];
            }
            put(x, lastIndex);
        }
        return packed.data();
    };
    return coding;
}

TCodedImage TrueColourCoded(const TPictureRows& picture) {
    std::vector<TRowCoding> codings;
    // A true-colour picture of few colours (a GIF drawn on white, a chart kept in 24 bits) may
    // spool as the palette picture it is, two colours (black and white among them) as one bit a
    // pixel; a grey one as grey levels.
    TColourTable table;
    const bool few = table.Collect(picture);
    if (few && table.Count() <= 2) {
        codings.push_back(IndexedCoding(picture, table, {}));
        return Smallest(codings, picture.Height);
    }
    // A grey picture of more than 16 levels takes a byte a pixel either way, and as levels it
    // needs no colour table. Up to 16 colours, indexes take half a byte a pixel or less: colour,
    // at three bytes a pixel, does not code smaller.
    if (few && (!table.Grey() || table.Count() <= 16))
        codings.push_back(IndexedCoding(picture, table, {}));
    if (table.Grey())
        AddGrey(codings, picture, GreyRows(picture));
    else if (!few || table.Count() > 16)
        AddPredicted(codings, CodedHead(picture, 3, 8, true), size_t(picture.Width) * 3, RgbRows(picture));
    return Smallest(codings, picture.Height);
}

TCodedImage IndexedCoded(const TPictureRows& picture) {
    const int bits = picture.Bits;
    const size_t full = size_t(1) << bits;
    // Indexes beyond the colour table are drawn black.
    std::vector<std::uint32_t> palette(full, 0);
    std::copy_n(picture.Colours.begin(), std::min(full, picture.Colours.size()), palette.begin());
    const bool grey = IsGreyRamp(picture.Colours, bits);
    std::vector<TRowCoding> codings;
    // A picture stored in more bits than its colours need (a black-and-white scan kept as 8-bit
    // grey) may code as indexes of fewer bits; two colours always go as one bit a pixel.
    TColourTable used;
    std::optional<TRowCoding> fewer;
    if (bits > 1 && CollectUsed(picture, palette, 1 << (bits / 2), used)) {
        if (used.Count() <= 2) {
            codings.push_back(IndexedCoding(picture, used, palette));
            return Smallest(codings, picture.Height);
        }
        fewer = IndexedCoding(picture, used, palette);
    }
    if (grey && bits == 8) {
        AddGrey(codings, picture, picture.Row);
    } else {
        // Indexes and grey levels as they are.
        const size_t rowBytes = (size_t(picture.Width) * size_t(bits) + 7) / 8;
        codings.push_back(
            {CodedHead(picture, 1, bits, false), rowBytes, 1, Z_DEFAULT_STRATEGY, 0, 0, picture.Row});
        if (!grey) {
            std::string& colours = codings.back().Head.Palette;
            colours.assign(full * 3, '\0');
            for (size_t i = 0; i < full; ++i) {
                colours[i * 3] = char(palette[i] >> 16);
                colours[i * 3 + 1] = char(palette[i] >> 8);
                colours[i * 3 + 2] = char(palette[i]);
            }
            codings.back().Extra = colours.size() * 2;
        }
    }
    // Fewer bits replace the picture's own coding only when they code smaller by their handicap.
    if (fewer)
        codings.push_back(std::move(*fewer));
    return Smallest(codings, picture.Height);
}

// A picture's alpha as its mask: a stencil of one bit a pixel when every pixel is clear or opaque,
// else a soft mask of a byte a pixel (grey levels, never indexed); none when every pixel is opaque.
// The alpha's rows are indexes into its colours, whose grey level is each index's alpha (one for
// every index).
void AddAlphaMask(TCodedImage& coded, const TPictureRows& alpha) {
    std::vector<TRowCoding> codings;
    TColourTable levels;
    if (CollectUsed(alpha, alpha.Colours, 2, levels) && levels.BlackAndWhite()) {
        if (levels.Count() == 1 && levels.Colour(0) != 0)
            return;
        // Black and white levels: 0 clear, 1 opaque.
        codings.push_back(IndexedCoding(alpha, levels, alpha.Colours));
        coded.StencilMask = std::make_shared<const TCodedImage>(Smallest(codings, alpha.Height));
        return;
    }
    if (alpha.Bits == 8 && IsGreyRamp(alpha.Colours, 8)) {
        AddGrey(codings, alpha, alpha.Row);
    } else {
        // Indexes of other levels, a row at a time.
        AddGrey(codings, alpha,
                [&alpha, levels = std::vector<std::uint8_t>(size_t(alpha.Width))](int y) mutable {
                    const std::uint8_t* row = alpha.Row(y);
                    for (size_t x = 0; x < levels.size(); ++x)
                        levels[x] = std::uint8_t(alpha.Colours[size_t(IndexAt(row, int(x), alpha.Bits))]);
                    return levels.data();
                });
    }
    coded.SoftMask = std::make_shared<const TCodedImage>(Smallest(codings, alpha.Height));
}

// An image with an alpha channel whose pixels are not all opaque (as ARGB32, not premultiplied):
// its colours, white where a pixel is clear (what shows there where the mask is not followed),
// and its alpha as its mask.
TCodedImage TranslucentCoded(const QImage& image) {
    TPictureRows colours;
    colours.Width = image.width();
    colours.Height = image.height();
    colours.Row = [&image, bgr = std::vector<std::uint8_t>(size_t(image.width()) * 3)](int y) mutable {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (size_t x = 0, i = 0; i < bgr.size(); ++x, i += 3) {
            const QRgb c = qAlpha(p[x]) == 0 ? 0xFFFFFFFFu : p[x];
            bgr[i] = std::uint8_t(qBlue(c));
            bgr[i + 1] = std::uint8_t(qGreen(c));
            bgr[i + 2] = std::uint8_t(qRed(c));
        }
        return bgr.data();
    };
    TPictureRows alpha;
    alpha.Width = image.width();
    alpha.Height = image.height();
    alpha.Bits = 8;
    for (std::uint32_t v = 0; v < 256; ++v)
        alpha.Colours.push_back(v << 16 | v << 8 | v);
    alpha.Row = [&image, levels = std::vector<std::uint8_t>(size_t(image.width()))](int y) mutable {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (size_t x = 0; x < levels.size(); ++x)
            levels[x] = std::uint8_t(qAlpha(p[x]));
        return levels.data();
    };
    TCodedImage coded = FlateCodedPixels(colours);
    AddAlphaMask(coded, alpha);
    return coded;
}

// Every pixel of an ARGB32 image opaque.
bool Opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(p[x]) != 255)
                return false;
    }
    return true;
}

} // namespace

TCodedImage FlateCodedPixels(const TPictureRows& picture) {
    if (picture.Width <= 0 || picture.Height <= 0)
        throw EInvalidGraphicOperation("The picture has no pixels");
    if (picture.Bits == 24)
        return TrueColourCoded(picture);
    if (picture.Bits != 1 && picture.Bits != 2 && picture.Bits != 4 && picture.Bits != 8)
        throw EInvalidGraphicOperation("Pixels of " + std::to_string(picture.Bits) + " bits cannot be coded");
    return IndexedCoded(picture);
}

TCodedImage FlateCodedPixels(const TPictureRows& picture, const TPictureRows& alpha) {
    if (alpha.Width != picture.Width || alpha.Height != picture.Height ||
        (alpha.Bits != 1 && alpha.Bits != 8))
        throw EInvalidGraphicOperation("The alpha does not fit the picture");
    TCodedImage coded = FlateCodedPixels(picture);
    // Every index has a level: those beyond the colours are clear, as they are drawn black.
    TPictureRows levels = alpha;
    levels.Colours.resize(size_t(1) << alpha.Bits, 0);
    for (std::uint32_t& level : levels.Colours)
        level = (level & 0xFF) * 0x010101u;
    AddAlphaMask(coded, levels);
    return coded;
}

TCodedImage FlateCodedPixels(const QImage& source) {
    QImage image = source;
    if (image.hasAlphaChannel()) {
        if (image.format() != QImage::Format_ARGB32) {
            CheckImageAllocation("image for the printer", image.width(), image.height(), 32);
            image = image.convertToFormat(QImage::Format_ARGB32);
        }
        if (image.width() > 0 && image.height() > 0 && !Opaque(image))
            return TranslucentCoded(image);
    }
    TPictureRows picture;
    picture.Width = image.width();
    picture.Height = image.height();
    auto colours = [&picture](const QList<QRgb>& table) {
        for (const QRgb c : table)
            picture.Colours.push_back(c & 0xFFFFFF);
    };
    switch (image.format()) {
    case QImage::Format_MonoLSB:
        image = image.convertToFormat(QImage::Format_Mono);
        [[fallthrough]];
    case QImage::Format_Mono:
        picture.Bits = 1;
        colours(image.colorTable());
        // Drawn as Qt draws a one-bit image without a whole colour table: 0 black, 1 white.
        if (picture.Colours.empty())
            picture.Colours.push_back(0);
        if (picture.Colours.size() == 1)
            picture.Colours.push_back(0xFFFFFF);
        break;
    case QImage::Format_Indexed8:
        picture.Bits = 8;
        colours(image.colorTable());
        break;
    case QImage::Format_Grayscale8:
        picture.Bits = 8;
        for (std::uint32_t v = 0; v < 256; ++v)
            picture.Colours.push_back(v << 16 | v << 8 | v);
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    default:
        CheckImageAllocation("image for the printer", picture.Width, picture.Height, 32);
        image = image.convertToFormat(QImage::Format_RGB32);
        break;
    }
    if (picture.Bits != 24) {
        picture.Row = [&image](int y) { return image.constScanLine(y); };
    } else {
        picture.Row = [&image, bgr = std::vector<std::uint8_t>(size_t(picture.Width) * 3)](int y) mutable {
            const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (size_t x = 0, i = 0; i < bgr.size(); ++x, i += 3) {
                bgr[i] = std::uint8_t(qBlue(p[x]));
                bgr[i + 1] = std::uint8_t(qGreen(p[x]));
                bgr[i + 2] = std::uint8_t(qRed(p[x]));
            }
            return bgr.data();
        };
    }
    return FlateCodedPixels(picture);
}

} // namespace kx
