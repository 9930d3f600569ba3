// PCX codec of the bitmap module: 1 bit, 16 colours in one plane of 4 bits or four planes of
// 1 bit, 256 colours with the palette at the end of the file, and 24 bits in three planes.
#include "imaging/codecs/GbmFormats_p.h"

#include <algorithm>
#include <vector>

namespace kx::gbmdetail {

namespace {

// Header values that ReadHeader keeps in the TGbm private area for ReadPalette and ReadData. Base
// is the stream position where the PCX data starts, and every later seek is made from it.
// BitsPerPlane and Planes choose how a line is unpacked. BytesPerLine is the coded width of one
// plane. Trunc comes from the "trunc" option and stops a run from carrying over into the next
// line.
struct TPcxPriv {
    std::int64_t Base;
    int BitsPerPlane;
    int Planes;
    int BytesPerLine;
    bool Trunc;
};

// Declares reading and writing at 1, 4, 8 and 24 bits per pixel, along with the format's name,
// description and extensions.
TGbmFormatInfo Query() {
    return {"PCX", "ZSoft PC Paintbrush Image format", "PCX PCC",
            GBM_FT_R1 | GBM_FT_R4 | GBM_FT_R8 | GBM_FT_R24 | GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8 | GBM_FT_W24};
}

// Only the four PCX-specific codes get text here; every other code gives nullptr, so the shared
// messages cover it.
const char* Err(TGbmErr code) {
    switch (code) {
    case GBM_ERR_PCX_BAD_VERSION:
        return "version number not 4 or 5";
    case GBM_ERR_PCX_BAD_ENCMODE:
        return "encoding mode not 1";
    case GBM_ERR_PCX_BAD_BITS:
        return "unsupported bpp/plane / plane combination";
    case GBM_ERR_PCX_BAD_TRAILER:
        return "corrupt file trailer";
    default:
        return nullptr;
    }
}

// Reads the fixed 128-byte header from the current position. It checks the magic byte 10, the
// version and encoding mode 1, then turns the bits-per-plane and plane pair into bpp, size and
// coded line width.
TGbmErr ReadHeader(const char*, TStream* stream, TGbm* gbm, const char* options) {
    TPcxPriv p{};
    // An offset of 0 from the current position gives the current position, so a PCX image held
    // inside a larger stream is read from where it begins.
    p.Base = Seek(stream, 0, 1);
    std::uint8_t h[128];
    if (!ReadExact(stream, h, 128))
        return GBM_ERR_READ;
    if (h[0] != 10)
        return GBM_ERR_BAD_MAGIC;
    if (h[1] == 4 || h[1] > 5)
        return GBM_ERR_PCX_BAD_VERSION;
    if (h[2] != 1)
        return GBM_ERR_PCX_BAD_ENCMODE;
    p.BitsPerPlane = h[3];
    p.Planes = h[65];
    // Only the layouts the decoder knows: each fixes how many bytes a pixel takes in the image
    // row, so any other pair of bits and planes would write past it.
    if (p.BitsPerPlane == 1 && p.Planes == 1)
        gbm->bpp = 1;
    else if ((p.BitsPerPlane == 1 && p.Planes == 4) || (p.BitsPerPlane == 4 && p.Planes == 1))
        gbm->bpp = 4;
    else if (p.BitsPerPlane == 8 && p.Planes == 1)
        gbm->bpp = 8;
    else if (p.BitsPerPlane == 8 && p.Planes == 3)
        gbm->bpp = 24;
    else
        return GBM_ERR_PCX_BAD_BITS;
    // Corners are signed 16-bit values and the size includes both ends. For example, xmin 0 and
    // xmax 639 give a width of 640.
    const int xmin = std::int16_t(Get16(h + 4)), ymin = std::int16_t(Get16(h + 6));
    const int xmax = std::int16_t(Get16(h + 8)), ymax = std::int16_t(Get16(h + 10));
    // A difference of exactly -1 passes this test but gives a size of 0, which is then reported as
    // GBM_ERR_NO_PIXELS rather than a bad size.
    if (xmax - xmin < -1 || ymax - ymin < -1)
        return GBM_ERR_BAD_SIZE;
    gbm->w = xmax - xmin + 1;
    gbm->h = ymax - ymin + 1;
    if (gbm->w == 0 || gbm->h == 0)
        return GBM_ERR_NO_PIXELS;
    // ReadData decodes exactly BytesPerLine times Planes bytes for each line, whatever the width
    // asks for.
    p.BytesPerLine = Get16(h + 66);
    p.Trunc = FindWord(options, "trunc");
    StorePriv(gbm, p);
    return GBM_ERR_OK;
}

// 1 bpp always gets black then white. 4 bpp takes the 16 RGB triples stored in the header at
// offset 16. 8 bpp takes the 769-byte trailer. 24 bpp needs no palette.
TGbmErr ReadPalette(TStream* stream, TGbm* gbm, TGbmRgb* palette) {
    const TPcxPriv p = LoadPriv<TPcxPriv>(gbm);
    switch (gbm->bpp) {
    case 1:
        palette[0] = {0, 0, 0};
        palette[1] = {255, 255, 255};
        break;
    case 4: {
        std::uint8_t h[48];
        if (Seek(stream, p.Base + 16, 0) < 0 || !ReadExact(stream, h, 48))
            return GBM_ERR_READ;
        for (int i = 0; i < 16; ++i)
            palette[i] = {h[3 * i], h[3 * i + 1], h[3 * i + 2]};
        break;
    }
    case 8: {
        std::uint8_t t[769];
        // This seek is relative to the stream's end, not to Base, so the trailer is found only
        // when the stream ends where the image ends. The marker byte must be 12.
        if (Seek(stream, -769, 2) < 0 || !ReadExact(stream, t, 769))
            return GBM_ERR_READ;
        if (t[0] != 12)
            return GBM_ERR_PCX_BAD_TRAILER;
        for (int i = 0; i < 256; ++i)
            palette[i] = {t[1 + 3 * i], t[2 + 3 * i], t[3 + 3 * i]};
        break;
    }
    default:
        break;
    }
    return GBM_ERR_OK;
}

// Decodes run-length lines. A byte of 192 or more holds a count in its low six bits and is
// followed by the value to repeat. Any other byte stands for itself.
TGbmErr ReadData(TStream* stream, TGbm* gbm, std::uint8_t* data, const TGbmProgress& progressHook,
                 void* context) {
    const TPcxPriv p = LoadPriv<TPcxPriv>(gbm);
    TProgressReporter progress(progressHook, context);
    // The coded lines start right after the 128-byte header.
    if (Seek(stream, p.Base + 128, 0) < 0)
        return GBM_ERR_READ;
    TAheadReader in(stream);
    const std::int64_t stride = GbmRowBytes(gbm->w, gbm->bpp);
    const std::size_t lineBytes = std::size_t(p.BytesPerLine) * std::size_t(p.Planes);
    std::vector<std::uint8_t> line(lineBytes);
    // Example: a run of 10 with 4 bytes left in the line fills those 4 and leaves 6 for the start
    // of the next line, unless Trunc clears it.
    int runLeft = 0, runValue = 0; // a run carried over from the previous line
    for (int y = 0; y < gbm->h; ++y) {
        std::size_t n = 0;
        if (p.Trunc)
            runLeft = 0;
        while (n < lineBytes) {
            if (runLeft > 0) {
                const std::size_t take = std::min<std::size_t>(std::size_t(runLeft), lineBytes - n);
                std::fill_n(line.begin() + std::ptrdiff_t(n), take, std::uint8_t(runValue));
                n += take;
                runLeft -= int(take);
                continue;
            }
            const int b = in.Next();
            if (b < 0)
                return GBM_ERR_READ;
            // Example: 197 followed by 7 gives five bytes of 7. A count byte of exactly 192 gives
            // a run of 0, so nothing is written and the next byte is read.
            if (b >= 192) {
                runValue = in.Next();
                if (runValue < 0)
                    return GBM_ERR_READ;
                runLeft = b & 63;
            } else {
                line[n++] = std::uint8_t(b);
            }
        }
        // Lines come top first; the buffer is bottom-up.
        std::uint8_t* row = data + std::int64_t(gbm->h - 1 - y) * stride;
        // The row is zeroed first because the four-plane path ORs nibbles into it and any bytes
        // past the decoded data must read as 0.
        std::fill_n(row, stride, std::uint8_t(0));
        const std::size_t bpl = std::size_t(p.BytesPerLine);
        if (p.Planes == 1) {
            // With a single plane the coded bytes already pack 1, 4 or 8 bits per pixel as the
            // buffer does, so they are copied directly, clipped to the stride.
            std::copy_n(line.begin(), std::min<std::size_t>(bpl, std::size_t(stride)), row);
        } else if (p.Planes == 4) {
            // Bit x of plane k becomes bit k of pixel x, and even pixels go to the high nibble.
            // Example: for x = 3 with plane bits 1,0,1,0, v is 5 and is ORed into the low nibble
            // of row[1].
            const std::size_t usable = std::min<std::size_t>(bpl * 8, std::size_t(gbm->w));
            for (std::size_t x = 0; x < usable; ++x) {
                int v = 0;
                for (int k = 0; k < 4; ++k)
                    v |= ((line[std::size_t(k) * bpl + x / 8] >> (7 - x % 8)) & 1) << k;
                row[x / 2] |= std::uint8_t((x & 1) ? v : v << 4);
            }
        } else {
            // The three planes are interleaved into pixels with the third plane first, then the
            // second, then the first.
            const std::size_t usable = std::min<std::size_t>(bpl, std::size_t(gbm->w));
            for (std::size_t x = 0; x < usable; ++x) {
                row[3 * x] = line[2 * bpl + x];
                row[3 * x + 1] = line[bpl + x];
                row[3 * x + 2] = line[x];
            }
        }
        // Clears the bits past the width in the last byte of a 1-bit row. Example: with w = 10,
        // row[1] is masked with 0xC0, which keeps its 2 pixels.
        if (gbm->bpp == 1 && gbm->w % 8 != 0 && std::size_t(gbm->w / 8) < std::size_t(stride))
            row[gbm->w / 8] &= std::uint8_t(0xFF << (8 - gbm->w % 8));
        progress.Step(y + 1, gbm->h);
    }
    progress.Report(100);
    return GBM_ERR_OK;
}

// Weighted sum of the components. It is used only to compare the two entries of a 1-bit palette.
int Brightness(const TGbmRgb& c) {
    return 30 * c.r + 60 * c.g + 10 * c.b;
}

// Runs of up to 63 equal bytes; single bytes below 192 stand for themselves.
void EncodeRuns(const std::uint8_t* bytes, std::size_t n, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 63 && bytes[i + run] == bytes[i])
            ++run;
        // A lone byte of 192 or more must go out as a run of one, because otherwise the reader
        // would take it as a count. Example: 200 is written as 193 then 200.
        if (run > 1 || bytes[i] >= 192)
            out.push_back(std::uint8_t(192 + run));
        out.push_back(bytes[i]);
        i += run;
    }
}

// Writes a version 5 header, then the run-coded lines top first (the buffer is bottom-up), then
// the 256-colour trailer for 8 bpp. The 4-bit form is written as one plane of 4 bits, and 24 bits
// as three planes of 8.
TGbmErr Write(const char*, TStream* stream, const TGbm* gbm, const TGbmRgb* palette, const std::uint8_t* data,
              const char*, const TGbmProgress& progressHook, void* context) {
    if (gbm->bpp != 1 && gbm->bpp != 4 && gbm->bpp != 8 && gbm->bpp != 24)
        return GBM_ERR_NOT_SUPP;
    if (gbm->w > 0x10000 || gbm->h > 0x10000)
        return GBM_ERR_BAD_SIZE;
    TProgressReporter progress(progressHook, context);
    const int bitsPerPlane = gbm->bpp == 24 ? 8 : gbm->bpp;
    const int planes = gbm->bpp == 24 ? 3 : 1;
    // The line width is rounded up to an even byte count. Example: 11 pixels at 8 bits give 11, so
    // 12 is written. 13 pixels at 1 bit give 2.
    int bpl = (bitsPerPlane * gbm->w + 7) / 8;
    bpl += bpl & 1;
    std::uint8_t h[128] = {};
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = std::uint8_t(bitsPerPlane);
    // The stored corners are the largest coordinates, while the smallest coordinates stay 0 from
    // the zeroed header.
    Put16(h + 8, std::uint32_t(gbm->w - 1));
    Put16(h + 10, std::uint32_t(gbm->h - 1));
    if (gbm->bpp == 4)
        for (int i = 0; i < 16; ++i) {
            h[16 + 3 * i] = palette[i].r;
            h[17 + 3 * i] = palette[i].g;
            h[18 + 3 * i] = palette[i].b;
        }
    h[65] = std::uint8_t(planes);
    Put16(h + 66, std::uint32_t(bpl));
    Put16(h + 68, 1);
    if (!WriteExact(stream, h, 128))
        return GBM_ERR_WRITE;
    // Read 1-bit PCX data is always black at 0 and white at 1. If entry 1 is darker than entry 0,
    // the bits are inverted so the file shows the same picture.
    const bool invert = gbm->bpp == 1 && Brightness(palette[1]) < Brightness(palette[0]);
    const std::int64_t stride = GbmRowBytes(gbm->w, gbm->bpp);
    // Plane bytes past the width stay 0, so the even-padding byte is always zero in the 24-bit
    // path.
    std::vector<std::uint8_t> plane(std::size_t(bpl), 0);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < gbm->h; ++y) {
        const std::uint8_t* row = data + std::int64_t(gbm->h - 1 - y) * stride;
        out.clear();
        if (gbm->bpp == 24) {
            // c runs 2, 1, 0, so the buffer's third byte of each pixel forms the first plane,
            // matching the reader's interleave.
            for (int c = 2; c >= 0; --c) {
                std::fill(plane.begin(), plane.end(), std::uint8_t(0));
                for (int x = 0; x < gbm->w; ++x)
                    plane[std::size_t(x)] = row[3 * x + c];
                EncodeRuns(plane.data(), plane.size(), out);
            }
        } else {
            std::copy_n(row, bpl, plane.begin());
            if (invert)
                for (auto& b : plane)
                    b = std::uint8_t(~b);
            EncodeRuns(plane.data(), plane.size(), out);
        }
        if (!WriteExact(stream, out.data(), std::int64_t(out.size())))
            return GBM_ERR_WRITE;
        progress.Step(y + 1, gbm->h);
    }
    // Trailer in the same layout ReadPalette expects: marker 12, then 256 RGB triples.
    if (gbm->bpp == 8) {
        std::uint8_t t[769];
        t[0] = 12;
        for (int i = 0; i < 256; ++i) {
            t[1 + 3 * i] = palette[i].r;
            t[2 + 3 * i] = palette[i].g;
            t[3 + 3 * i] = palette[i].b;
        }
        if (!WriteExact(stream, t, 769))
            return GBM_ERR_WRITE;
    }
    progress.Report(100);
    return GBM_ERR_OK;
}

// A run of at most 63 bytes in two bytes of data.
std::int64_t MaxPixelsPerByte(const TGbm* gbm) {
    // Returns 256 divided by bpp, with a floor of 1. That is 256 at 1 bpp, 32 at 8 bpp and 10 at
    // 24 bpp.
    return std::max(32 * 8 / std::max(gbm->bpp, 1), 1);
}

} // namespace

// Field order must follow TFormatRoutines, because the module calls the codec only through this
// table.
const TFormatRoutines PcxRoutines = {Query, ReadHeader, ReadPalette, ReadData, Write, Err, MaxPixelsPerByte};

} // namespace kx::gbmdetail
