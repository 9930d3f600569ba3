/*
 * Turns BMP, PNG and JPEG files, and GIF files through the animated GIF unit, into bitmaps fitted
 * to the display, with masks where a picture has transparency. GetImageAndMaskFromFile reads a
 * whole file into memory and passes it to GetImageAndMaskFromStream. That function picks the
 * decoder with KindOfImage, builds a mask (AlphaMask and BlackWhereClear for PNG alpha,
 * GetImageMask for the lower-left-corner colour) and hands the picture to PrepareForDisplay. Masks
 * are white where clear and black where opaque, which MaskedImage and DrawMaskedRows both read.
 * TDib holds a bitmap as a bottom-up device-independent bitmap with its colour table.
 */
#include "html/images/ImageLoad.h"

#include "html/images/AnimatedGif.h"
#include "html/images/Dither.h"
#include "html/images/PngImage.h"
#include "imaging/ImageDataCheck.h"
#include "imaging/JpegCodedImage.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/CodedBitmap.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kx {

namespace {

// The mask of a picture's alpha (a byte a pixel, 0 clear): one bit a pixel, white where a pixel is
// clear, when every pixel is clear or opaque; else grey levels, 255 less the alpha, white clear.
std::unique_ptr<TBitmap> AlphaMask(int width, int height, const std::vector<std::uint8_t>& alpha) {
    // True only when each alpha byte is 0 or 255; an empty alpha vector also gives true.
    const bool twoLevels =
        std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 0 || a == 255; });
    auto mask = std::make_unique<TBitmap>();
    std::vector<QRgb> levels;
    // With two levels v takes only 0 and 255, so index 0 is black and index 1 white; otherwise
    // entry i is grey level i.
    for (int v = 0; v < 256; v += twoLevels ? 255 : 1)
        levels.push_back(qRgb(v, v, v));
    mask->SetPixelFormat(twoLevels ? pf1bit : pf8bit);
    mask->SetPalette(levels);
    mask->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = mask->ScanLine(y);
        // Alpha is row-major at width bytes a row, so it must hold at least width x height bytes.
        const std::uint8_t* a = alpha.data() + std::size_t(y) * std::size_t(width);
        if (twoLevels) {
            // The row is zeroed first because only clear pixels set a bit. Pixel x is bit 0x80 >>
            // x%8 of byte x/8; for example, x = 10 sets 0x20 in byte 1.
            std::fill_n(row, (width + 7) / 8, std::uint8_t(0));
            for (int x = 0; x < width; ++x)
                if (a[x] == 0)
                    row[x / 8] = std::uint8_t(row[x / 8] | 0x80 >> (x % 8));
        } else {
            // The level is 255 less the alpha, so alpha 64 gives 191, a mostly clear and nearly
            // white pixel.
            for (int x = 0; x < width; ++x)
                row[x] = std::uint8_t(255 - a[x]);
        }
    }
    return mask;
}

// Makes every clear pixel of a picture (alpha a byte a pixel, 0 clear) black, in the picture's own
// depth: true colour pixel by pixel; a colour table's entry that only clear pixels use becomes black,
// and a clear pixel of an entry that opaque ones use too takes the table's black where it has one.
void BlackWhereClear(TBitmap& picture, const std::vector<std::uint8_t>& alpha) {
    const int width = picture.Width(), height = picture.Height();
    const auto alphaRow = [&](int y) { return alpha.data() + std::size_t(y) * std::size_t(width); };
    if (picture.PixelFormat() == pf24bit) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = picture.ScanLine(y);
            const std::uint8_t* a = alphaRow(y);
            for (int x = 0; x < width; ++x)
                if (a[x] == 0)
                    std::fill_n(row + 3 * x, 3, std::uint8_t(0));
        }
        return;
    }
    // Any palette format other than 1 or 4 bits is read as 8 bits; 24-bit pictures returned above.
    const int bits = picture.PixelFormat() == pf1bit ? 1 : picture.PixelFormat() == pf4bit ? 4 : 8;
    const auto indexAt = [bits](const std::uint8_t* row, int x) {
        // Packed pixels are read from the most significant bits first. With bits 4 and x = 3 this
        // is byte 1 shifted by 8-4-4 = 0, the low nibble; with bits 1 and x = 10 it is byte 1
        // shifted by 5.
        return bits == 8 ? row[x] : (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1 << bits) - 1);
    };
    // Which entries clear pixels use, and which opaque ones.
    std::vector<bool> opaqueUse(std::size_t(1) << bits), clearUse(std::size_t(1) << bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = picture.ScanLine(y);
        const std::uint8_t* a = alphaRow(y);
        for (int x = 0; x < width; ++x)
            (a[x] == 0 ? clearUse : opaqueUse)[std::size_t(indexAt(row, x))] = true;
    }
    std::vector<QRgb> colours = picture.Palette();
    int black = -1;
    // The black index is sought after each rewrite, so an entry just made black can serve as the
    // table's black.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (clearUse[i] && !opaqueUse[i])
            colours[i] = qRgb(0, 0, 0);
        if (black < 0 && (colours[i] & 0xFFFFFF) == 0)
            black = int(i);
    }
    picture.SetPalette(colours);
    // Entries that clear and opaque pixels share are those of grey levels with alpha, held in 8 bits.
    if (bits != 8 || black < 0)
        return;
    // Only 8-bit pictures with a black entry get here; each clear pixel whose entry opaque pixels
    // also use is pointed at that black entry.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.ScanLine(y);
        const std::uint8_t* a = alphaRow(y);
        for (int x = 0; x < width; ++x)
            if (a[x] == 0 && opaqueUse[row[x]])
                row[x] = std::uint8_t(black);
    }
}

// A new bitmap of the screen's format with the same picture; on a palette screen it takes the
// engine's palette.
std::unique_ptr<TBitmap> ToScreenBitmap(TBitmap& bitmap) {
    // No canvas is given; the DIB is built from the bitmap alone and turned back into a
    // device-format bitmap.
    TDib dib(nullptr, bitmap);
    return dib.CreateDIBmp();
}

// Fits a loaded bitmap to the display: on screens of more than 8 bits a bitmap stays in its own
// depth (a one-bit picture of 16,000 x 16,000 pixels is 32 MB, as a screen bitmap 1 GB), which
// every canvas draws; on palette screens a picture is reduced to the engine's palette.
std::unique_ptr<TBitmap> PrepareForDisplay(std::unique_ptr<TBitmap> bitmap) {
    // A null bitmap, or any bitmap on a screen of more than 8 bits, comes back unchanged.
    if (!bitmap || ColorBits() > 8)
        return bitmap;
    // Palette screens: a non-device bitmap is dithered to the engine's palette, and a
    // device-format one is rebuilt through TDib.
    if (bitmap->PixelFormat() != pfDevice)
        return dither::GetBitmap(bitmap.get());
    return ToScreenBitmap(*bitmap);
}

} // namespace

// The mask's grey level gives how clear a pixel is. At 255 the pixel becomes fully transparent
// black, at 0 it stays opaque, and between them alpha is 255 less the level; grey 191 gives alpha
// 64. Only the area both images cover is changed.
QImage MaskedImage(TBitmap& image, TBitmap& mask) {
    QImage argb = image.ToImage().convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask.ToImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < argb.height() && y < m.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        const auto* mrow = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < argb.width() && x < m.width(); ++x) {
            // A grey mask's level is how clear the pixel is.
            const int clear = qGray(mrow[x]);
            if (clear == 255)
                row[x] = 0;
            else if (clear != 0)
                row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), 255 - clear);
        }
    }
    return argb;
}

// Up to five bytes are copied into a zeroed buffer, so input shorter than that compares against
// zeros. "GIF8" followed by '9' is GIF89; any other fifth byte is plain GIF.
std::uint8_t KindOfImage(const void* start, std::size_t size) {
    std::uint8_t b[5] = {};
    std::memcpy(b, start, std::min<std::size_t>(size, 5));
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8')
        return b[4] == '9' ? ImageKindGif89 : ImageKindGif;
    if (b[0] == 'B' && b[1] == 'M')
        return ImageKindBmp;
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return ImageKindPng;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return ImageKindJpeg;
    return ImageKindNone;
}

// A coded bitmap reports its own picture size when that is positive; otherwise the graphic's width
// is used.
int PictureWidth(const TGraphic& picture) {
    const auto* coded = dynamic_cast<const TCodedBitmap*>(&picture);
    return coded && coded->PictureWidth() > 0 ? coded->PictureWidth() : picture.Width();
}

int PictureHeight(const TGraphic& picture) {
    const auto* coded = dynamic_cast<const TCodedBitmap*>(&picture);
    return coded && coded->PictureHeight() > 0 ? coded->PictureHeight() : picture.Height();
}

// Trailing line breaks are dropped first, and then only the last line is kept: "a\nb\n" becomes
// "a\nb" and then "b".
std::string PictureFailure(const std::exception& error) {
    std::string text = error.what();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (const std::size_t end = text.find_last_of("\r\n"); end != std::string::npos)
        text.erase(0, end + 1);
    return text;
}

std::unique_ptr<TBitmap> GetImageAndMaskFromStream(TMemoryStream* stream, Transparency& transparent,
                                                   std::unique_ptr<TBitmap>& mask, std::string* failure) {
    // The mask is cleared before any return, so on failure the caller never keeps an earlier mask.
    mask.reset();
    // A null or empty stream returns nullptr and leaves the failure text untouched.
    if (!stream || stream->Size() <= 0)
        return nullptr;
    const auto fail = [failure](std::string reason) -> std::unique_ptr<TBitmap> {
        if (failure)
            *failure = std::move(reason);
        return nullptr;
    };
    if (stream->Size() < 20)
        return fail(NoKnownPicture);
    stream->SetPosition(0);
    const auto* bytes = static_cast<const std::uint8_t*>(stream->Memory());
    const std::size_t size = std::size_t(stream->Size());
    const std::uint8_t kind = KindOfImage(bytes, size);
    // GIF and unrecognised data are both refused here with NoKnownPicture; GIF is handled by the
    // animated GIF unit.
    if (kind != ImageKindBmp && kind != ImageKindPng && kind != ImageKindJpeg)
        return fail(NoKnownPicture);
    try {
        std::unique_ptr<TBitmap> result;
        std::vector<std::uint8_t> alpha;
        if (kind == ImageKindJpeg) {
            transparent = NotTransp;
            // A picture larger than a page may hold is decoded at the largest scale that fits. On
            // paper the file's own data prints, when a PDF file can hold it as it stands: where even
            // that scale does not fit (or the coefficients of a file of several scans do not), the
            // file's data is only checked and the pixels are a stand-in.
            const std::string_view file(reinterpret_cast<const char*>(bytes), size);
            TCodedImage coded;
            // The file's coded data is kept only on screens of more than 8 bits, and only when it
            // parses as a coded JPEG.
            const bool ownData = ColorBits() > 8 && ReadJpegCodedImage(file, coded);
            TJpegMod jpeg;
            jpeg.SetMostBytes(PagePictureLimit());
            if (ownData)
                jpeg.SetPixels(TJpegPixels::whereTheyFit);
            jpeg.SingleLoadFromStream(*stream, 0);
            if (ColorBits() <= 8) {
                // An 8-bit screen gets a copy of the engine's palette for colour JPEGs. With no
                // palette, Bitmap gives grey JPEGs a grey ramp.
                const auto copy = !jpeg.Grayscale() && ColorBits() == 8 ? CopyPalette(ThePalette()) : nullptr;
                result = jpeg.Bitmap(pf8bit, copy.get());
            } else {
                // In its own depth (grey in 8 bits), with the picture's own size.
                if (!ownData || coded.Width != jpeg.FileWidth() || coded.Height != jpeg.FileHeight()) {
                    coded = TCodedImage{};
                    coded.Width = jpeg.FileWidth();
                    coded.Height = jpeg.FileHeight();
                }
                auto kept = std::make_unique<TCodedBitmap>(std::move(coded));
                MoveInOwnDepth(jpeg, *kept);
                result = std::move(kept);
            }
        } else if (kind == ImageKindPng) {
            // The decoded picture is kept as it is, not copied.
            auto png = std::make_unique<TPNGImage>();
            png->SetMostBytes(PagePictureLimit());
            png->LoadFromStream(*stream);
            // Transparent is set to TPng only when the PNG has alpha; otherwise it keeps the
            // caller's value.
            png->SetTransparent(false);
            alpha = png->TakeAlpha();
            if (!alpha.empty())
                transparent = TPng;
            result = std::move(png);
        } else {
            result = std::make_unique<TBitmap>();
            // The BMP bytes are copied into a string and decoded within the page picture limit.
            result->LoadFromBmp(std::string(reinterpret_cast<const char*>(bytes), size), PagePictureLimit());
        }

        // LLCorner masks the colour of the lower-left pixel (GetImageMask with useColor false).
        if (transparent == LLCorner) {
            mask = GetImageMask(*result, false, 0);
        } else if (transparent == TPng && !alpha.empty()) {
            // The picture stays in its own depth, its mask beside it in one bit a pixel where every
            // pixel is clear or opaque, else in eight.
            mask = AlphaMask(result->Width(), result->Height(), alpha);
            // The mask is built from the untouched alpha first; then the clear pixels are made
            // black in the picture's own depth.
            BlackWhereClear(*result, alpha);
        }
        // Only the picture is fitted to the display; the mask stays in its 1- or 8-bit format.
        return PrepareForDisplay(std::move(result));
    } catch (const std::exception& e) {
        mask.reset();
        // Any decoding exception becomes nullptr, with the last line of its message as the failure
        // text.
        return fail(PictureFailure(e));
    }
}

// A missing file, or any exception while reading it, gives nullptr with no failure text.
std::unique_ptr<TBitmap> GetImageAndMaskFromFile(const std::string& fileName, Transparency& transparent,
                                                 std::unique_ptr<TBitmap>& mask) {
    mask.reset();
    try {
        if (!FileExists(fileName))
            return nullptr;
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        // The file's size is checked against the allocation budget before the whole file is read
        // into memory.
        CheckAllocation("picture file", std::uint64_t(std::max<std::int64_t>(file.Size(), 0)));
        TMemoryStream stream;
        stream.LoadFromStream(file);
        return GetImageAndMaskFromStream(&stream, transparent, mask);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<TBitmap> GetImageFromFile(const std::string& fileName) {
    try {
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        CheckAllocation("picture file", std::uint64_t(std::max<std::int64_t>(file.Size(), 0)));
        TMemoryStream stream;
        stream.LoadFromStream(file);
        const std::uint8_t kind = KindOfImage(stream.Memory(), std::size_t(stream.Size()));
        // GIFs are decoded as one still picture, and a copy of the GIF's masked bitmap is
        // returned. Other kinds go through the stream loader, and their mask is dropped.
        if (kind == ImageKindGif || kind == ImageKindGif89) {
            bool nonAnimated = true;
            auto gif = htmlgif::CreateAGifFromStream(nonAnimated, stream);
            if (!gif || !gif->GetMaskedBitmap())
                return nullptr;
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->Assign(*gif->GetMaskedBitmap());
            return bitmap;
        }
        Transparency transparent = NotTransp;
        std::unique_ptr<TBitmap> mask;
        return GetImageAndMaskFromStream(&stream, transparent, mask);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The key is either the given colour or the pixel at (0, height-1). Pixels equal to it in RGB,
// ignoring alpha, become 1 (white, clear) and all others 0 (black, opaque). An empty image, or any
// exception, gives nullptr.
std::unique_ptr<TBitmap> GetImageMask(TBitmap& image, bool useColor, TColor color) {
    try {
        if (image.Empty())
            return nullptr;
        const QImage rgb = image.ToImage().convertToFormat(QImage::Format_RGB32);
        const QRgb key = useColor ? qRgb(GetRValue(color), GetGValue(color), GetBValue(color))
                                  : rgb.pixel(0, rgb.height() - 1);
        QImage m(rgb.size(), QImage::Format_Mono);
        m.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < rgb.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x)
                m.setPixel(x, y, (row[x] & 0xFFFFFF) == (key & 0xFFFFFF) ? 1 : 0);
        }
        auto mask = std::make_unique<TBitmap>();
        mask->SetPixelFormat(pf1bit);
        mask->SetPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        mask->AssignImage(m);
        return mask;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void FinishTransparentBitmap(TCanvas& canvas, TBitmap& image, TBitmap& mask, int x, int y, int w, int h) {
    // Nothing is drawn on devices of one bit a pixel or less (bits times planes).
    if (canvas.GetDeviceCaps(BITSPIXEL) * canvas.GetDeviceCaps(PLANES) <= 1)
        return;
    // On the printer's pages the picture goes to the coder in its own depth, with the mask as its
    // alpha.
    if (DrawMaskedRows(canvas, TRect{x, y, x + w, y + h}, image, mask))
        return;
    // Fallback path: the picture is merged with its mask into ARGB and drawn with COLORONCOLOR
    // stretching. The earlier stretch mode is restored afterwards.
    const QImage argb = MaskedImage(image, mask);
    const int mode = canvas.SetStretchBltMode(COLORONCOLOR);
    canvas.DrawImage(TRect{x, y, x + w, y + h}, argb, argb.rect(), SRCCOPY);
    canvas.SetStretchBltMode(mode);
}

bool DrawMaskedRows(TCanvas& canvas, const TRect& rect, TBitmap& image, TBitmap& mask) {
    // False unless the mask matches the image's size and is in 1 or 8 bits; the caller then uses
    // the ARGB path.
    if (mask.Width() != image.Width() || mask.Height() != image.Height() ||
        (mask.PixelFormat() != pf1bit && mask.PixelFormat() != pf8bit))
        return false;
    // The mask's white is clear, its black opaque.
    TPictureRows alpha = mask.PictureRows();
    // Each mask palette entry becomes an opacity level repeated in three bytes: white (grey 255)
    // gives 0, black gives 0xFFFFFF.
    for (std::uint32_t& level : alpha.Colours)
        level = std::uint32_t(255 - qGray(level)) * 0x010101u;
    return canvas.DrawPictureRows(rect, image.PictureRows(), &alpha);
}

bool TransparentGIF(const std::string& fileName, TColor& color) {
    try {
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        // The first 790 bytes are read and the stream position is put back. The largest global
        // table ends at 13 + 768 = 781, so the graphic control's index byte at offset 6 past it
        // still falls inside the buffer.
        std::uint8_t b[790] = {};
        const std::int64_t position = file.Position();
        file.Read(b, sizeof b);
        file.SetPosition(position);
        if (KindOfImage(b, sizeof b) != ImageKindGif89)
            return false;
        // The table holds 3 << (n+1) bytes, where n is the low three bits of byte 10; n = 7 gives
        // 768 bytes (256 entries).
        const std::size_t table = 3u << ((b[10] & 7) + 1);
        const std::uint8_t* p = b + 13 + table;
        // Only a graphic control extension placed directly after the global table counts, and only
        // with bit 0 (the transparent flag) of its packed byte set.
        if (p[0] != 0x21 || p[1] != 0xF9 || !(p[3] & 1))
            return false;
        // The transparent index at offset 6 selects a three-byte red, green, blue entry of the
        // global table starting at byte 13.
        const std::uint8_t* entry = b + 13 + 3 * std::size_t(p[6]);
        color = RGB(entry[0], entry[1], entry[2]);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TDib

TDib::TDib(TCanvas* dc, TBitmap& bitmap) {
    // The header is built first, because its image size sets the buffer size. If filling fails,
    // both buffers are freed and the exception is rethrown.
    InitializeBitmapInfoHeader(bitmap);
    Allocate(reinterpret_cast<const BITMAPINFOHEADER*>(FInfo.data())->biSizeImage);
    try {
        GetDIBX(dc, bitmap, nullptr);
    } catch (...) {
        DeAllocate();
        throw;
    }
}

TDib::~TDib() {
    DeAllocate();
}

void TDib::InitializeBitmapInfoHeader(TBitmap& bitmap) {
    int bits = 32;
    switch (bitmap.PixelFormat()) {
    case pf1bit:
        bits = 1;
        break;
    case pf4bit:
        bits = 4;
        break;
    case pf8bit:
        bits = 8;
        break;
    case pf24bit:
        bits = 24;
        break;
    default:
        break;
    }
    BITMAPINFOHEADER header;
    header.biWidth = bitmap.Width();
    header.biHeight = bitmap.Height();
    header.biPlanes = 1;
    // Formats other than 1, 4, 8 and 24 bits fall to 32 and are stored as 24 bits.
    header.biBitCount = std::uint16_t(bits == 16 || bits == 32 ? 24 : bits);
    header.biSizeImage = std::uint32_t(
        std::min<std::uint64_t>(ImageBytes(header.biWidth, header.biHeight, header.biBitCount), 0xFFFFFFFFu));
    // Up to 8 bits, the header is followed by 4 << bits bytes of colour table; 8 bits gives 1024
    // bytes, 256 RGBQUADs.
    FInfo.assign(sizeof header + (bits <= 8 ? std::size_t(4) << bits : 0), 0);
    std::memcpy(FInfo.data(), &header, sizeof header);
}

void TDib::Allocate(std::size_t size) {
    // A size beyond the allocation limit aborts with EAbort; otherwise the buffer is zero-filled.
    if (!FitsAllocationLimit(size))
        throw EAbort("");
    FBits.assign(size, 0);
}

void TDib::DeAllocate() {
    FBits.clear();
    // shrink_to_fit releases the pixel memory rather than only emptying the vector.
    FBits.shrink_to_fit();
    FInfo.clear();
}

void TDib::GetDIBX(TCanvas*, TBitmap& bitmap, const TLogPalette* palette) {
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(FInfo.data());
    const int bits = header->biBitCount;
    const int height = header->biHeight;
    const std::size_t rowBytes = DibRowBytes(header->biWidth, bits);
    // A non-positive height, a zero stride or a buffer too small for height rows raises
    // EOutOfMemory.
    if (height <= 0 || rowBytes == 0 || FBits.size() < rowBytes * std::size_t(height))
        throw EOutOfMemory("Out of memory");
    TBitmap copy;
    copy.Assign(bitmap);
    copy.SetPixelFormat(bits == 1 ? pf1bit : bits == 4 ? pf4bit : bits == 8 ? pf8bit : pf24bit);
    // The bitmap is converted to the header's depth, then its rows are stored bottom-up: row y
    // goes to DIB row height-1-y. Each copy is capped at the smaller of the two strides.
    for (int y = 0; y < height; ++y)
        std::memcpy(FBits.data() + std::size_t(height - 1 - y) * rowBytes, copy.ScanLine(y),
                    std::min(rowBytes, copy.BytesPerScanLine()));
    if (bits <= 8) {
        // A given palette takes precedence over the copy's palette. At most 1 << bits entries are
        // written, in blue, green, red order, and biClrUsed always claims the full table.
        const std::vector<QRgb>& colors = palette ? palette->Entries : copy.Palette();
        auto* table = reinterpret_cast<RGBQUAD*>(FInfo.data() + sizeof(BITMAPINFOHEADER));
        for (std::size_t i = 0; i < colors.size() && i < (std::size_t(1) << bits); ++i)
            table[i] = {std::uint8_t(qBlue(colors[i])), std::uint8_t(qGreen(colors[i])),
                        std::uint8_t(qRed(colors[i])), 0};
        header->biClrUsed = std::uint32_t(1) << bits;
    }
}

void TDib::DrawDIB(TCanvas& dc, int x, int y, int w, int h, std::uint32_t rop) {
    const BITMAPINFOHEADER& header = Info()->bmiHeader;
    // The whole DIB is stretched onto the given rectangle with the given raster operation.
    StretchDIBits(dc, x, y, w, h, 0, 0, header.biWidth, header.biHeight, FBits.data(), Info(), DIB_RGB_COLORS,
                  rop);
}

std::unique_ptr<TBitmap> TDib::CreateDIBmp() {
    const BITMAPINFOHEADER& header = Info()->bmiHeader;
    const QImage image = DibToImage(header, DibColors(Info()), FBits.data());
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pfDevice);
    bitmap->AssignImage(image);
    // On 8-bit screens the device bitmap takes a copy of the engine's palette.
    if (ColorBits() == 8)
        if (const auto palette = CopyPalette(ThePalette()))
            bitmap->SetPalette(palette->Entries);
    return bitmap;
}

// ---------------------------------------------------------------------------------------------
// TJpegMod

bool TJpegMod::Grayscale() const {
    // Both 256- and 16-level grey formats count as greyscale.
    return ImageFormat() == ifGray256 || ImageFormat() == ifGray16;
}

std::unique_ptr<TBitmap> TJpegMod::Bitmap(TPixelFormat format, const TLogPalette* palette) const {
    const QImage image = DibToImage(GetBitmapInfoHeader(), DibColors(GetBitmapInfo()), Bits());
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    // A given palette takes precedence; otherwise a grey JPEG gets a 256-level grey ramp. The
    // palette is set before the image is assigned.
    if (format == pf8bit) {
        if (palette)
            bitmap->SetPalette(palette->Entries);
        else if (Grayscale()) {
            std::vector<QRgb> greys;
            for (int i = 0; i < 256; ++i)
                greys.push_back(qRgb(i, i, i));
            bitmap->SetPalette(greys);
        }
    }
    bitmap->AssignImage(image);
    return bitmap;
}

} // namespace kx
