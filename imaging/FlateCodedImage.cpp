#include "imaging/FlateCodedImage.h"

#include "imaging/ImagingError.h"
#include "platform/AllocationBudget.h"
#include "platform/Dib.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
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
    explicit TDeflater(int strategy) {
        // Level 6 codes about as small as the highest levels do, several times faster.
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
// signed numbers, add up to the least, as PNG writers choose.
class TRowFilter {
public:
    TRowFilter(size_t rowBytes, size_t pixelBytes) : FPixel(pixelBytes), FPrevious(rowBytes, 0) {
        for (auto& candidate : FCandidates)
            candidate.assign(rowBytes + 1, 0);
    }
    // The filtered row, its filter type first.
    const std::vector<std::uint8_t>& Filter(const std::uint8_t* row) {
        const size_t n = FPrevious.size(), bpp = std::min(FPixel, n);
        const std::uint8_t* up = FPrevious.data();
        auto paeth = [](int a, int b, int c) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        };
        // Each filter in a loop of its own: the first pixel has no left neighbour.
        for (size_t type = 0; type < FCandidates.size(); ++type) {
            std::uint8_t* out = FCandidates[type].data() + 1;
            FCandidates[type][0] = std::uint8_t(type);
            switch (type) {
            case 0:
                std::memcpy(out, row, n);
                break;
            case 1:
                std::memcpy(out, row, bpp);
                for (size_t i = bpp; i < n; ++i)
                    out[i] = std::uint8_t(row[i] - row[i - bpp]);
                break;
            case 2:
                for (size_t i = 0; i < n; ++i)
                    out[i] = std::uint8_t(row[i] - up[i]);
                break;
            case 3:
                for (size_t i = 0; i < bpp; ++i)
                    out[i] = std::uint8_t(row[i] - up[i] / 2);
                for (size_t i = bpp; i < n; ++i)
                    out[i] = std::uint8_t(row[i] - (row[i - bpp] + up[i]) / 2);
                break;
            default:
                for (size_t i = 0; i < bpp; ++i)
                    out[i] = std::uint8_t(row[i] - up[i]);
                for (size_t i = bpp; i < n; ++i)
                    out[i] = std::uint8_t(row[i] - paeth(row[i - bpp], up[i], up[i - bpp]));
                break;
            }
        }
        size_t best = 0;
        unsigned long bestSum = ~0ul;
        for (size_t type = 0; type < FCandidates.size(); ++type) {
            unsigned long sum = 0;
            const std::uint8_t* out = FCandidates[type].data() + 1;
            for (size_t i = 0; i < n; ++i)
                sum += unsigned(std::abs(int(std::int8_t(out[i]))));
            if (sum < bestSum)
                bestSum = sum, best = type;
        }
        std::memcpy(FPrevious.data(), row, n);
        return FCandidates[best];
    }

private:
    size_t FPixel;
    std::vector<std::uint8_t> FPrevious;
    std::array<std::vector<std::uint8_t>, 5> FCandidates;
};

} // namespace

TCodedImage FlateCodedImage(const TDibGraphic& image) {
    if (image.IsEmpty())
        throw EImagingError("Graphic is empty");
    const int width = image.Width(), height = image.Height();
    const int bits = GetBitDepth(image.ImageFormat());
    const BITMAPINFO* info = image.GetBitmapInfo();
    const RGBQUAD* colors = DibColors(info);
    const int colorCount = bits <= 8 ? DibColorCount(info->bmiHeader) : 0;

    TCodedImage coded;
    coded.Coding = TCodedImage::flate;
    coded.Width = width;
    coded.Height = height;
    coded.BitsPerComponent = bits == 24 ? 8 : bits;
    coded.Components = bits == 24 ? 3 : 1;
    const bool grey = bits == 24 || IsGreyRamp(colors, colorCount, bits);
    if (!grey) {
        // Indexes beyond the colour table are drawn black.
        coded.Palette.assign(size_t(3) << bits, '\0');
        for (int i = 0; i < colorCount && i < (1 << bits); ++i) {
            coded.Palette[size_t(i) * 3] = char(colors[i].rgbRed);
            coded.Palette[size_t(i) * 3 + 1] = char(colors[i].rgbGreen);
            coded.Palette[size_t(i) * 3 + 2] = char(colors[i].rgbBlue);
        }
    }
    // Predictors help samples of a byte or more that are levels, not indexes.
    coded.Predicted = grey && bits >= 8;

    const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
    CheckAllocation("image data for the printer", AllocationBytes({std::int64_t(rowBytes) + 1, height}));
    TDeflater deflater(coded.Predicted ? Z_FILTERED : Z_DEFAULT_STRATEGY);
    TRowFilter filter(rowBytes, size_t(std::max(bits / 8, 1)));
    std::vector<std::uint8_t> rgb(bits == 24 ? rowBytes : 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = image.GetScanLine(y);
        if (bits == 24) {
            // The image keeps blue, green, red.
            for (size_t i = 0; i < rowBytes; i += 3) {
                rgb[i] = row[i + 2];
                rgb[i + 1] = row[i + 1];
                rgb[i + 2] = row[i];
            }
            row = rgb.data();
        }
        if (coded.Predicted) {
            const std::vector<std::uint8_t>& filtered = filter.Filter(row);
            deflater.Put(filtered.data(), filtered.size());
        } else {
            deflater.Put(row, rowBytes);
        }
    }
    coded.Data = deflater.Finish();
    return coded;
}

} // namespace kx
