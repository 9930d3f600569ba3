// Targa codec of the bitmap module: colour-mapped, true-colour (16, 24 and 32 bits) and grey
// images, plain or run-length coded; written as colour-mapped 8-bit or true-colour files.
#include "imaging/codecs/GbmFormats_p.h"

#include <algorithm>
#include <vector>

namespace kx::gbmdetail {

namespace {

// Header values kept in the TGbm private area between the three read steps. IdLength is the number
// of ID bytes skipped before the colour map. MapOrigin is the first palette index the map fills.
// MapEntrySize is the width of a map entry in bits. Bit 5 of Descriptor marks top-first rows.
struct TTgaPriv {
    std::int64_t Base;
    int ImageType;
    int Depth;
    int MapOrigin;
    int MapLength;
    int MapEntrySize;
    int IdLength;
    int Descriptor;
};

// Only 8 and 24 bpp are declared. 16- and 32-bit files are read into 24 bpp.
TGbmFormatInfo Query() {
    return {"Targa", "Truevision Targa/Vista bitmap", "TGA VST AFI",
            GBM_FT_R8 | GBM_FT_R24 | GBM_FT_W8 | GBM_FT_W24};
}

// Texts for the Targa-specific codes only; all other codes give nullptr.
const char* Err(TGbmErr code) {
    switch (code) {
    case GBM_ERR_TGA_BAD_BPP:
        return "bits per pixel not 8, 16, 24 or 32";
    case GBM_ERR_TGA_BAD_TYPE:
        return "unsupported compression type for bits per pixel";
    case GBM_ERR_TGA_BAD_PAL:
        return "color map entry size not 24 bits per pixel";
    default:
        return nullptr;
    }
}

// Bytes taken by one colour map entry, which sizes the skip to the pixel data. 15-bit entries take
// 2 bytes. Example: 24 gives 3, and 32 gives 4.
int MapEntryBytes(int entrySize) {
    return (entrySize == 15 ? 16 : entrySize) / 8;
}

// Reads the 18-byte header. Types 1, 2 and 3 are colour-mapped, true-colour and grey. 9, 10 and 11
// are their run-length forms, which share each plain type's checks. Colour-mapped files must be 8
// bits deep with 24-bit map entries.
TGbmErr ReadHeader(const char*, TStream* stream, TGbm* gbm, const char*) {
    TTgaPriv p{};
    p.Base = Seek(stream, 0, 1);
    std::uint8_t h[18];
    if (!ReadExact(stream, h, 18))
        return GBM_ERR_READ;
    p.IdLength = h[0];
    p.ImageType = h[2];
    p.MapOrigin = Get16(h + 3);
    p.MapLength = Get16(h + 5);
    p.MapEntrySize = h[7];
    p.Depth = h[16];
    p.Descriptor = h[17];
    switch (p.ImageType) {
    case 1:
    case 9:
        if (p.Depth != 8)
            return GBM_ERR_TGA_BAD_BPP;
        if (p.MapEntrySize != 24)
            return GBM_ERR_TGA_BAD_PAL;
        break;
    case 2:
    case 10:
        if (p.Depth != 16 && p.Depth != 24 && p.Depth != 32)
            return GBM_ERR_TGA_BAD_BPP;
        break;
    case 3:
    case 11:
        if (p.Depth != 8)
            return GBM_ERR_TGA_BAD_BPP;
        break;
    default:
        return GBM_ERR_TGA_BAD_TYPE;
    }
    // Sizes are unsigned 16-bit, so they range from 1 to 65535 once zero is rejected.
    gbm->w = Get16(h + 12);
    gbm->h = Get16(h + 14);
    if (gbm->w == 0 || gbm->h == 0)
        return GBM_ERR_NO_PIXELS;
    // Each 8-bit type becomes 8 bpp with a palette. 16, 24 and 32 bits all become 24 bpp.
    gbm->bpp = p.Depth == 8 ? 8 : 24;
    StorePriv(gbm, p);
    return GBM_ERR_OK;
}

// Grey types get the ramp 0 to 255. True-colour types need no palette. Colour-mapped types start
// all black and are then filled from the map stored after the ID field.
TGbmErr ReadPalette(TStream* stream, TGbm* gbm, TGbmRgb* palette) {
    const TTgaPriv p = LoadPriv<TTgaPriv>(gbm);
    if (p.ImageType == 3 || p.ImageType == 11) {
        for (int i = 0; i < 256; ++i)
            palette[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
        return GBM_ERR_OK;
    }
    if (p.ImageType != 1 && p.ImageType != 9)
        return GBM_ERR_OK;
    for (int i = 0; i < 256; ++i)
        palette[i] = {0, 0, 0};
    if (Seek(stream, p.Base + 18 + p.IdLength, 0) < 0)
        return GBM_ERR_READ;
    // Three bytes per entry is valid here because ReadHeader accepted only 24-bit entries.
    std::vector<std::uint8_t> map(std::size_t(p.MapLength) * 3);
    if (!ReadExact(stream, map.data(), std::int64_t(map.size())))
        return GBM_ERR_READ;
    // Entries whose position lies past the palette's 256 entries are dropped.
    for (int i = 0; i < p.MapLength && p.MapOrigin + i < 256; ++i)
        palette[p.MapOrigin + i] = {map[std::size_t(3 * i + 2)], map[std::size_t(3 * i + 1)],
                                    map[std::size_t(3 * i)]};
    return GBM_ERR_OK;
}

// Seeks past the header, ID field and colour map, then reads w times h pixels through nextPixel.
// Each pixel is converted to the buffer's 1 or 3 bytes.
TGbmErr ReadData(TStream* stream, TGbm* gbm, std::uint8_t* data, const TGbmProgress& progressHook,
                 void* context) {
    const TTgaPriv p = LoadPriv<TTgaPriv>(gbm);
    TProgressReporter progress(progressHook, context);
    const std::int64_t offset =
        p.Base + 18 + p.IdLength + std::int64_t(p.MapLength) * MapEntryBytes(p.MapEntrySize);
    if (Seek(stream, offset, 0) < 0)
        return GBM_ERR_READ;
    const int in = p.Depth / 8; // bytes per pixel in the file
    const int out = gbm->bpp / 8;
    const std::int64_t stride = GbmRowBytes(gbm->w, gbm->bpp);
    // The buffer is bottom-up. A top-first file sends its row r to buffer row h-1-r, and otherwise
    // file order already matches.
    const bool topDown = (p.Descriptor & 32) != 0;
    const bool rle = p.ImageType >= 9;
    TAheadReader reader(stream);
    std::uint8_t pixel[4] = {};
    int packetLeft = 0;
    bool packetRepeat = false;
    // For run-length files, a count byte gives the packet: the high bit marks a repeat and the low
    // 7 bits plus one give 1 to 128 pixels. A repeat packet reads its pixel once, while a raw
    // packet reads a new pixel on each call. The packet state lives outside the row loop, so a
    // packet can span rows. Example: 0x83 repeats the following pixel 4 times.
    auto nextPixel = [&]() -> bool {
        if (rle) {
            if (packetLeft == 0) {
                const int c = reader.Next();
                if (c < 0)
                    return false;
                packetRepeat = (c & 0x80) != 0;
                packetLeft = (c & 0x7F) + 1;
                if (packetRepeat) {
                    for (int i = 0; i < in; ++i) {
                        const int b = reader.Next();
                        if (b < 0)
                            return false;
                        pixel[i] = std::uint8_t(b);
                    }
                }
            }
            // A packet's pixel is counted off here. Plain files skip this block and read one pixel
            // per call.
            --packetLeft;
            if (packetRepeat)
                return true;
        }
        for (int i = 0; i < in; ++i) {
            const int b = reader.Next();
            if (b < 0)
                return false;
            pixel[i] = std::uint8_t(b);
        }
        return true;
    };
    for (int r = 0; r < gbm->h; ++r) {
        std::uint8_t* row = data + std::int64_t(topDown ? gbm->h - 1 - r : r) * stride;
        for (int x = 0; x < gbm->w; ++x) {
            if (!nextPixel())
                return GBM_ERR_READ;
            std::uint8_t* d = row + x * out;
            if (in == 1) {
                d[0] = pixel[0];
            } else if (in == 2) {
                // A 16-bit pixel is read little-endian as three 5-bit fields, each scaled by 8.
                // Example: 0x7FFF gives 248 in all three bytes.
                const int v = pixel[0] | pixel[1] << 8;
                d[0] = std::uint8_t((v & 31) * 8);
                d[1] = std::uint8_t(((v >> 5) & 31) * 8);
                d[2] = std::uint8_t(((v >> 10) & 31) * 8);
            } else {
                d[0] = pixel[0];
                d[1] = pixel[1];
                d[2] = pixel[2];
            }
        }
        progress.Step(r + 1, gbm->h);
    }
    progress.Report(100);
    return GBM_ERR_OK;
}

// The options "16", "24" and "32" pick the file depth for 24 bpp, and "yup" or "ydown" picks the
// row order. 8 bpp is always written as a colour-mapped type 1 file with 256 entries of 24 bits.
// Files are never run-length coded.
TGbmErr Write(const char*, TStream* stream, const TGbm* gbm, const TGbmRgb* palette, const std::uint8_t* data,
              const char* options, const TGbmProgress& progressHook, void* context) {
    const bool o16 = FindWord(options, "16"), o24 = FindWord(options, "24"), o32 = FindWord(options, "32");
    const bool yup = FindWord(options, "yup"), ydown = FindWord(options, "ydown");
    if (yup && ydown)
        return GBM_ERR_BAD_OPTION;
    if (gbm->w > 0xFFFF || gbm->h > 0xFFFF)
        return GBM_ERR_BAD_SIZE;
    std::uint8_t h[18] = {};
    int depth = 0;
    if (gbm->bpp == 8) {
        // Depth options apply only to true colour, so they are rejected for 8 bpp.
        if (o16 || o24 || o32)
            return GBM_ERR_BAD_OPTION;
        h[1] = 1;
        h[2] = 1;
        Put16(h + 5, 256);
        h[7] = 24;
        depth = 8;
    } else if (gbm->bpp == 24) {
        // At most one depth option is allowed, and with none the depth is 24.
        if (int(o16) + int(o24) + int(o32) > 1)
            return GBM_ERR_BAD_OPTION;
        h[2] = 2;
        depth = o16 ? 16 : (o32 ? 32 : 24);
    } else {
        return GBM_ERR_NOT_SUPP;
    }
    Put16(h + 12, std::uint32_t(gbm->w));
    Put16(h + 14, std::uint32_t(gbm->h));
    h[16] = std::uint8_t(depth);
    // Bit 5 marks top-first rows when "ydown" is given. A 32-bit file declares 8 attribute bits
    // for its fourth byte.
    h[17] = std::uint8_t((ydown ? 32 : 0) | (depth == 32 ? 8 : 0));
    // Built before the header is written, so 0% is reported first.
    TProgressReporter progress(progressHook, context);
    if (!WriteExact(stream, h, 18))
        return GBM_ERR_WRITE;
    if (gbm->bpp == 8) {
        std::uint8_t map[768];
        for (int i = 0; i < 256; ++i) {
            map[3 * i] = palette[i].b;
            map[3 * i + 1] = palette[i].g;
            map[3 * i + 2] = palette[i].r;
        }
        if (!WriteExact(stream, map, 768))
            return GBM_ERR_WRITE;
    }
    const int bytes = depth / 8;
    const std::int64_t stride = GbmRowBytes(gbm->w, gbm->bpp);
    std::vector<std::uint8_t> line(std::size_t(gbm->w) * std::size_t(bytes));
    for (int r = 0; r < gbm->h; ++r) {
        // With "ydown", the buffer's last row (the top of the picture) is written first, matching
        // the descriptor bit.
        const std::uint8_t* row = data + std::int64_t(ydown ? gbm->h - 1 - r : r) * stride;
        for (int x = 0; x < gbm->w; ++x) {
            std::uint8_t* d = line.data() + std::size_t(x) * std::size_t(bytes);
            if (depth == 8) {
                d[0] = row[x];
            } else {
                const std::uint8_t* s = row + 3 * x;
                if (depth == 16) {
                    // Keeps the top 5 bits of each byte, with the first byte lowest. Example: 255,
                    // 128, 0 gives 31 | 16<<5 = 543.
                    const int v = (s[0] >> 3) | (s[1] >> 3) << 5 | (s[2] >> 3) << 10;
                    Put16(d, std::uint32_t(v));
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                    if (depth == 32)
                        d[3] = 255; // opaque
                }
            }
        }
        if (!WriteExact(stream, line.data(), std::int64_t(line.size())))
            return GBM_ERR_WRITE;
        progress.Step(r + 1, gbm->h);
    }
    progress.Report(100);
    return GBM_ERR_OK;
}

// Run-length packets repeat one pixel at most 128 times after a count byte; raw pixels take a
// byte or more each (a byte or more for eight pixels at one bit).
std::int64_t MaxPixelsPerByte(const TGbm* gbm) {
    // Run-length files give 64. Plain files give 8 divided by Depth with a floor of 1, which is 1
    // for every depth ReadHeader accepts.
    const TTgaPriv p = LoadPriv<TTgaPriv>(gbm);
    if (p.ImageType >= 9)
        return 64;
    return std::max(8 / std::max(p.Depth, 1), 1);
}

} // namespace

// Field order must follow TFormatRoutines, because the module reaches the codec through this
// table.
const TFormatRoutines TgaRoutines = {Query, ReadHeader, ReadPalette, ReadData, Write, Err, MaxPixelsPerByte};

} // namespace kx::gbmdetail
