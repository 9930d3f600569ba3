// BMP codec of the bitmap module: OS/2 1.x, OS/2 2.x and Windows headers, uncompressed and
// RLE4/RLE8 rows; written as Windows or OS/2 1.1 files.
#include "imaging/codecs/GbmFormats_p.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/DibFormat.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kx::gbmdetail {

namespace {

struct TBmpPriv {
    std::int64_t Base;       // stream position of the file's start; pixel offsets count from it
    std::int64_t HeaderBase; // stream position of the "BM" header
    std::uint32_t OffBits;
    std::uint32_t CbFix;
    std::uint32_t Compression;
    bool Inv;
    bool InvB;
    TGbmRgb Colors[256];                   // as the platform's DIB reader reads the colour table
    int DataBits;                          // of the pixel data, which runs may hold in fewer bits (bpp)
    std::array<std::uint8_t, 256> Indexes; // each index of the runs as it is held
};

TGbmFormatInfo Query() {
    return {"Bitmap", "OS/2 1.1, 1.2, 2.0 / Windows 3.0 bitmap", "BMP VGA BGA RLE DIB RL4 RL8",
            GBM_FT_R1 | GBM_FT_R4 | GBM_FT_R8 | GBM_FT_R24 | GBM_FT_W1 | GBM_FT_W4 | GBM_FT_W8 | GBM_FT_W24};
}

const char* Err(TGbmErr code) {
    switch (code) {
    case GBM_ERR_BMP_PLANES:
        return "number of bitmap planes is not 1";
    case GBM_ERR_BMP_BITCOUNT:
        return "bit count not 1, 4, 8 or 24";
    case GBM_ERR_BMP_CBFIX:
        return "cbFix bad";
    case GBM_ERR_BMP_COMP:
        return "compression type not uncompressed, RLE4 or RLE8";
    case GBM_ERR_BMP_OFFSET:
        return "less bitmaps in file than index requested";
    case GBM_ERR_BMP_RLE:
        return "run-length data damaged or cut short";
    default:
        return nullptr;
    }
}

bool ValidBits(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

TGbmErr ReadHeader(const char*, TStream* stream, TGbm* gbm, const char* options) {
    TBmpPriv p{};
    p.Inv = FindWord(options, "inv");
    p.InvB = FindWord(options, "invb");
    p.Base = Seek(stream, 0, 1);
    p.HeaderBase = p.Base;
    std::uint8_t sig[2];
    if (!ReadExact(stream, sig, 2))
        return GBM_ERR_READ;
    if (sig[0] == 'B' && sig[1] == 'A') {
        // A bitmap array: the first bitmap's header follows the array header.
        std::uint8_t skip[12];
        if (!ReadExact(stream, skip, 12) || !ReadExact(stream, sig, 2))
            return GBM_ERR_READ;
        p.HeaderBase += 14;
    }
    if (sig[0] != 'B' || sig[1] != 'M')
        return GBM_ERR_BAD_MAGIC;
    std::uint8_t h[16];
    if (!ReadExact(stream, h, 16))
        return GBM_ERR_READ;
    p.OffBits = Get32(h + 8);
    p.CbFix = Get32(h + 12);
    if (p.CbFix == 12) {
        std::uint8_t f[8];
        if (!ReadExact(stream, f, 8))
            return GBM_ERR_READ;
        gbm->w = Get16(f);
        gbm->h = Get16(f + 2);
        if (gbm->w == 0 || gbm->h == 0)
            return GBM_ERR_NO_PIXELS;
        if (Get16(f + 4) != 1)
            return GBM_ERR_BMP_PLANES;
        gbm->bpp = Get16(f + 6);
        if (!ValidBits(gbm->bpp))
            return GBM_ERR_BMP_BITCOUNT;
    } else {
        // Windows' version 4 and 5 headers (108 and 124 bytes) add masks and colour space fields to
        // the 40 bytes read here, which mean nothing to pixels of 1, 4, 8 and 24 bits.
        if (!((p.CbFix >= 16 && p.CbFix <= 64 && p.CbFix % 4 == 0) || p.CbFix == 42 || p.CbFix == 46 ||
              p.CbFix == 108 || p.CbFix == 124))
            return GBM_ERR_BMP_CBFIX;
        std::uint8_t f[64] = {};
        if (!ReadExact(stream, f, std::min<std::int64_t>(p.CbFix, 64) - 4))
            return GBM_ERR_READ;
        const auto w = std::int32_t(Get32(f)), ht = std::int32_t(Get32(f + 4));
        if (w == 0 || ht == 0) {
            gbm->w = w;
            gbm->h = ht < 0 ? int(std::min<std::int64_t>(-std::int64_t(ht), INT32_MAX)) : ht;
            return GBM_ERR_NO_PIXELS;
        }
        if (Get16(f + 8) != 1)
            return GBM_ERR_BMP_PLANES;
        gbm->bpp = Get16(f + 10);
        if (!ValidBits(gbm->bpp))
            return GBM_ERR_BMP_BITCOUNT;
        // Top-down (negative height) bitmaps are left to other readers.
        if (w <= 0 || ht <= 0)
            return GBM_ERR_BAD_SIZE;
        gbm->w = w;
        gbm->h = ht;
        p.Compression = p.CbFix >= 20 ? Get32(f + 12) : 0;
        const bool ok = p.Compression == 0 || (p.Compression == 1 && gbm->bpp == 8) ||
                        (p.Compression == 2 && gbm->bpp == 4);
        if (!ok)
            return GBM_ERR_BMP_COMP;
    }
    // The colour table as the platform's DIB reader reads it from the same file, so that a BMP job
    // shows the colours a page or a document shows: the table ends where the pixels start, and a
    // file whose pixel offset says nothing of the kind is left to the platform's reader.
    const std::int64_t fileSize = stream->Size() - p.HeaderBase;
    const std::int64_t offBits = std::int64_t(p.OffBits) - (p.HeaderBase - p.Base);
    const std::uint64_t pixelsAt =
        offBits < 0 || fileSize < 0
            ? 0
            : BmpPixelOffset(std::uint32_t(offBits), p.CbFix, std::uint64_t(fileSize));
    if (pixelsAt == 0)
        return GBM_ERR_BMP_OFFSET;
    // The reader looks no further than the header, masks and 256 colour entries.
    std::vector<std::uint8_t> info(std::min<std::size_t>(std::size_t(pixelsAt) - 14, p.CbFix + 12 + 4 * 256));
    if (Seek(stream, p.HeaderBase + 14, 0) < 0 || !ReadExact(stream, info.data(), std::int64_t(info.size())))
        return GBM_ERR_READ;
    TDibFormat format;
    if (!ReadDibFormat(info, format, DIB_RGB_COLORS, TDibPixels::AtEndOfInfo).empty())
        return GBM_ERR_BMP_CBFIX;
    for (std::size_t i = 0; i < format.Colors.size(); ++i)
        p.Colors[i] = {std::uint8_t(qRed(format.Colors[i])), std::uint8_t(qGreen(format.Colors[i])),
                       std::uint8_t(qBlue(format.Colors[i]))};
    // Runs may claim a huge picture in a small file: held in the bits of its colour table, a picture
    // of two colours takes an eighth of its eight bits.
    p.DataBits = gbm->bpp;
    if (format.RunLength())
        gbm->bpp = RunTableBits(format, p.Indexes);
    StorePriv(gbm, p);
    // The data the pixels come from follows.
    if (Seek(stream, p.Base + p.OffBits, 0) < 0)
        return GBM_ERR_READ;
    return GBM_ERR_OK;
}

TGbmErr ReadPalette(TStream*, TGbm* gbm, TGbmRgb* palette) {
    const TBmpPriv p = LoadPriv<TBmpPriv>(gbm);
    if (gbm->bpp == 24)
        return GBM_ERR_OK;
    std::copy_n(p.Colors, std::size_t(1) << gbm->bpp, palette);
    if (gbm->bpp == 1 && !p.Inv)
        std::swap(palette[0], palette[1]);
    return GBM_ERR_OK;
}

// Run-length rows of 4 or 8 bits, decoded by the platform's reader of DIB data from the rest of the
// file: every write stays inside the row and the image, whatever the counts, escapes and deltas say.
TGbmErr DecodeRle(TStream* stream, const TGbm* gbm, const TBmpPriv& p, std::uint8_t* data,
                  TProgressReporter& progress) {
    const std::int64_t rest = stream->Size() - stream->Position();
    if (rest < 0 || !FitsAllocationLimit(std::uint64_t(rest)))
        return GBM_ERR_READ;
    std::vector<std::uint8_t> runs(static_cast<std::size_t>(rest));
    if (!ReadExact(stream, runs.data(), rest))
        return GBM_ERR_READ;
    TDibFormat format;
    format.Width = gbm->w;
    format.Height = gbm->h;
    format.BitCount = p.DataBits;
    format.Compression = p.Compression == 2 ? BI_RLE4 : BI_RLE8;
    // The image's rows are stored bottom-up, as the runs code them: its top row is the last in memory.
    const std::int64_t stride = GbmRowBytes(gbm->w, gbm->bpp);
    const std::string reason = DecodeDibRuns(format, runs, data + stride * (gbm->h - 1), -stride, gbm->bpp,
                                             p.Indexes, [&](int rows) { progress.Step(rows, gbm->h); });
    return reason.empty() ? GBM_ERR_OK : GBM_ERR_BMP_RLE;
}

TGbmErr ReadData(TStream* stream, TGbm* gbm, std::uint8_t* data, const TGbmProgress& progressHook,
                 void* context) {
    const TBmpPriv p = LoadPriv<TBmpPriv>(gbm);
    TProgressReporter progress(progressHook, context);
    if (Seek(stream, p.Base + p.OffBits, 0) < 0)
        return GBM_ERR_READ;
    const std::int64_t stride = GbmRowBytes(gbm->w, gbm->bpp);
    TGbmErr rc = GBM_ERR_OK;
    if (p.Compression == 0) {
        for (int y = 0; y < gbm->h; ++y) {
            if (!ReadExact(stream, data + std::int64_t(y) * stride, stride))
                return GBM_ERR_READ;
            progress.Step(y + 1, gbm->h);
        }
    } else if (p.Compression == 1 || p.Compression == 2) {
        rc = DecodeRle(stream, gbm, p, data, progress);
        if (rc != GBM_ERR_OK)
            return rc;
    } else {
        return GBM_ERR_BMP_COMP;
    }
    if (p.InvB)
        for (std::int64_t i = 0; i < stride * gbm->h; ++i)
            data[i] = std::uint8_t(~data[i]);
    progress.Report(100);
    return GBM_ERR_OK;
}

int Brightness(const TGbmRgb& c) {
    return 30 * c.r + 60 * c.g + 10 * c.b;
}

TGbmErr Write(const char*, TStream* stream, const TGbm* gbm, const TGbmRgb* palette, const std::uint8_t* data,
              const char* options, const TGbmProgress& progressHook, void* context) {
    const bool os2 = FindWord(options, "1.1");
    const bool win = FindWord(options, "win") || FindWord(options, "2.0");
    if (os2 && win)
        return GBM_ERR_BAD_OPTION;
    if (!ValidBits(gbm->bpp))
        return GBM_ERR_NOT_SUPP;
    if (os2 && (gbm->w > 0xFFFF || gbm->h > 0xFFFF))
        return GBM_ERR_BAD_SIZE;
    const bool inv = FindWord(options, "inv");
    bool invb = FindWord(options, "invb");
    if (gbm->bpp == 1) {
        const bool darker0 = Brightness(palette[0]) < Brightness(palette[1]);
        if (FindWord(options, "darkfg") && darker0)
            invb = !invb;
        if (FindWord(options, "lightfg") && !darker0)
            invb = !invb;
    }
    TProgressReporter progress(progressHook, context);
    const int colors = gbm->bpp == 24 ? 0 : 1 << gbm->bpp;
    const int entry = os2 ? 3 : 4;
    const std::int64_t stride = GbmRowBytes(gbm->w, gbm->bpp);
    const std::int64_t imageSize = stride * gbm->h;
    const std::uint32_t offBits = std::uint32_t((os2 ? 26 : 54) + entry * colors);

    std::vector<std::uint8_t> head(offBits, 0);
    head[0] = 'B';
    head[1] = 'M';
    Put32(&head[2], std::uint32_t(offBits + imageSize));
    Put32(&head[10], offBits);
    if (os2) {
        Put32(&head[14], 12);
        Put16(&head[18], std::uint32_t(gbm->w));
        Put16(&head[20], std::uint32_t(gbm->h));
        Put16(&head[22], 1);
        Put16(&head[24], std::uint32_t(gbm->bpp));
    } else {
        Put32(&head[14], 40);
        Put32(&head[18], std::uint32_t(gbm->w));
        Put32(&head[22], std::uint32_t(gbm->h));
        Put16(&head[26], 1);
        Put16(&head[28], std::uint32_t(gbm->bpp));
        Put32(&head[34], std::uint32_t(imageSize));
    }
    if (!WriteExact(stream, head.data(), os2 ? 26 : 54))
        return GBM_ERR_WRITE;
    progress.Report(5);
    std::vector<std::uint8_t> table(std::size_t(colors * entry), 0);
    for (int i = 0; i < colors; ++i) {
        TGbmRgb c = palette[i];
        if (gbm->bpp == 1)
            c = ((i == 0) != inv) ? TGbmRgb{0, 0, 0} : TGbmRgb{255, 255, 255};
        std::uint8_t* e = table.data() + i * entry;
        e[0] = c.b;
        e[1] = c.g;
        e[2] = c.r;
    }
    if (!WriteExact(stream, table.data(), std::int64_t(table.size())))
        return GBM_ERR_WRITE;
    progress.Report(10);
    if (!invb) {
        if (!WriteExact(stream, data, imageSize))
            return GBM_ERR_WRITE;
    } else {
        std::vector<std::uint8_t> block(1024);
        for (std::int64_t done = 0; done < imageSize;) {
            const std::int64_t n = std::min<std::int64_t>(1024, imageSize - done);
            for (std::int64_t i = 0; i < n; ++i)
                block[std::size_t(i)] = std::uint8_t(~data[done + i]);
            if (!WriteExact(stream, block.data(), n))
                return GBM_ERR_WRITE;
            done += n;
        }
    }
    progress.Report(100);
    return GBM_ERR_OK;
}

// Uncompressed rows hold 8 / bits pixels a byte; run-length data what the platform's DIB reader
// allows it.
std::int64_t MaxPixelsPerByte(const TGbm* gbm) {
    const TBmpPriv p = LoadPriv<TBmpPriv>(gbm);
    if (p.Compression == 1 || p.Compression == 2) // RLE8, RLE4
        return RleMaxPixelsPerByte;
    return std::max(8 / std::max(gbm->bpp, 1), 1);
}

} // namespace

const TFormatRoutines BmpRoutines = {Query, ReadHeader, ReadPalette, ReadData, Write, Err, MaxPixelsPerByte};

} // namespace kx::gbmdetail
