#include "platform/graphics/Bitmap.h"

#include "platform/core/AllocationBudget.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/DibFormat.h"
#include "platform/graphics/GdiConstants.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace kx {

namespace {

constexpr int ScreenDotsPerMeter = 3780; // 96 pixels per inch

int BitCountOf(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

std::vector<QRgb> DefaultPalette(int bitCount) {
    std::vector<QRgb> p;
    if (bitCount == 1) {
        p = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (bitCount == 4) {
        p = {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
             qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
             qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
             qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    } else if (bitCount == 8) {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(qRgb(r * 51, g * 51, b * 51));
        for (int i = 0; i < 40; ++i) {
            const int v = (i + 1) * 255 / 41;
            p.push_back(qRgb(v, v, v));
        }
    }
    return p;
}

// Finds the nearest palette entry for colours, remembering earlier answers. The colour of the
// last pixel is checked first: rows are mostly runs of one colour.
class TNearestColor {
public:
    explicit TNearestColor(const std::vector<QRgb>& palette) : FPalette(palette) {}
    int operator()(QRgb c) {
        c &= 0xFFFFFF;
        if (c == FLastColor)
            return FLastIndex;
        auto it = FCache.find(c);
        const int index = it != FCache.end() ? it->second : Search(c);
        FLastColor = c;
        FLastIndex = index;
        return index;
    }

private:
    int Search(QRgb c) {
        int best = 0;
        long bestDist = -1;
        for (size_t i = 0; i < FPalette.size(); ++i) {
            const long dr = qRed(FPalette[i]) - qRed(c), dg = qGreen(FPalette[i]) - qGreen(c),
                       db = qBlue(FPalette[i]) - qBlue(c);
            const long d = dr * dr + dg * dg + db * db;
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = int(i);
                if (d == 0)
                    break;
            }
        }
        FCache.emplace(c, best);
        return best;
    }

    const std::vector<QRgb>& FPalette;
    std::unordered_map<QRgb, int> FCache;
    QRgb FLastColor = 0xFFFFFFFF; // no colour: real ones have no alpha here
    int FLastIndex = 0;
};

// The rows of one pixel layout: bits per pixel, and the colour table of the indexed ones.
struct TPixelRows {
    const std::uint8_t* Bits;
    std::size_t Stride;
    int BitCount;
    const std::vector<QRgb>* Palette; // indexed layouts only
};

unsigned IndexAt(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

void PutIndex(std::uint8_t* row, int x, int bits, unsigned v) {
    switch (bits) {
    case 1: {
        const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
        row[x >> 3] = v ? std::uint8_t(row[x >> 3] | mask) : std::uint8_t(row[x >> 3] & ~mask);
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? std::uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F))
                              : std::uint8_t((row[x >> 1] & 0x0F) | (v << 4));
        break;
    default:
        row[x] = std::uint8_t(v);
        break;
    }
}

QRgb ColorAt(const TPixelRows& rows, const std::uint8_t* row, int x) {
    switch (rows.BitCount) {
    case 24:
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32:
        return reinterpret_cast<const QRgb*>(row)[x] | 0xFF000000u;
    default: {
        const unsigned i = IndexAt(row, x, rows.BitCount);
        return i < rows.Palette->size() ? (*rows.Palette)[i] : qRgb(0, 0, 0);
    }
    }
}

void PutColor(std::uint8_t* row, int x, int bits, QRgb c) {
    if (bits == 24) {
        row[3 * x] = std::uint8_t(qBlue(c));
        row[3 * x + 1] = std::uint8_t(qGreen(c));
        row[3 * x + 2] = std::uint8_t(qRed(c));
    } else {
        reinterpret_cast<QRgb*>(row)[x] = c | 0xFF000000u;
    }
}

// Copies the first count pixels of a row of bits per pixel, leaving the rest of the target row.
void CopyPixels(const std::uint8_t* from, std::uint8_t* to, int count, int bits) {
    const std::size_t rowBits = std::size_t(count) * std::size_t(bits);
    if (rowBits >= 8) // an empty row may have no rows to point at
        std::memcpy(to, from, rowBits / 8);
    if (const unsigned rest = unsigned(rowBits % 8)) {
        const std::uint8_t keep = std::uint8_t(0xFF >> rest); // the target's own low bits
        to[rowBits / 8] = std::uint8_t((from[rowBits / 8] & ~keep) | (to[rowBits / 8] & keep));
    }
}

// Converts width x height pixels from one layout into rows of another (a palette of its own for
// the indexed ones). Indexes go through a table of their colours' nearest entries; only true
// colours are looked up pixel by pixel, and only when the target is indexed.
void ConvertPixels(const TPixelRows& from, std::uint8_t* to, std::size_t toStride, int toBits,
                   const std::vector<QRgb>& toPalette, int width, int height) {
    if (from.BitCount == toBits && (toBits > 8 || *from.Palette == toPalette)) {
        const std::size_t bytes = DibRowBytes(width, toBits);
        for (int y = 0; y < height; ++y)
            std::memcpy(to + std::size_t(y) * toStride, from.Bits + std::size_t(y) * from.Stride, bytes);
        return;
    }
    TNearestColor nearest(toPalette);
    if (from.BitCount > 8 && toBits <= 8) {
        // True colour reduced to indexes: each pixel looked up, packed a byte at a time.
        const int perByte = 8 / toBits;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = from.Bits + std::size_t(y) * from.Stride;
            std::uint8_t* out = to + std::size_t(y) * toStride;
            unsigned byte = 0;
            int filled = 0;
            for (int x = 0; x < width; ++x) {
                byte = byte << toBits | unsigned(nearest(ColorAt(from, in, x)));
                if (++filled == perByte) {
                    *out++ = std::uint8_t(byte);
                    byte = 0;
                    filled = 0;
                }
            }
            if (filled > 0)
                *out = std::uint8_t(byte << (toBits * (perByte - filled)));
        }
        return;
    }
    std::vector<unsigned> table;
    if (from.BitCount <= 8 && toBits <= 8)
        for (unsigned i = 0; i < (1u << from.BitCount); ++i)
            table.push_back(unsigned(nearest(i < from.Palette->size() ? (*from.Palette)[i] : qRgb(0, 0, 0))));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = from.Bits + std::size_t(y) * from.Stride;
        std::uint8_t* out = to + std::size_t(y) * toStride;
        for (int x = 0; x < width; ++x) {
            if (!table.empty())
                PutIndex(out, x, toBits, table[IndexAt(in, x, from.BitCount)]);
            else
                PutColor(out, x, toBits, ColorAt(from, in, x));
        }
    }
}

// One row of white pixels in a layout (the nearest entry to white for the indexed ones), with the
// padding after the last pixel left zero.
std::vector<std::uint8_t> WhiteRow(int width, int bits, std::size_t stride,
                                   const std::vector<QRgb>& palette) {
    std::vector<std::uint8_t> row(stride, 0);
    if (bits > 8) {
        std::memset(row.data(), 0xFF, std::size_t(width) * std::size_t(bits / 8));
        return row;
    }
    const unsigned white = unsigned(TNearestColor(palette)(qRgb(255, 255, 255)));
    std::uint8_t pattern = std::uint8_t(white);
    if (bits == 1)
        pattern = white ? 0xFF : 0x00;
    else if (bits == 4)
        pattern = std::uint8_t(white << 4 | white);
    const std::vector<std::uint8_t> full(stride, pattern);
    CopyPixels(full.data(), row.data(), width, bits);
    return row;
}

void PutLE16(std::string& s, unsigned v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
void PutLE32(std::string& s, std::uint32_t v) {
    PutLE16(s, v & 0xFFFF);
    PutLE16(s, v >> 16);
}
std::uint32_t GetLE(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

} // namespace

// The canvas of a bitmap paints on the bitmap's own pixels (32-bit formats) or on a
// true-colour copy that goes back into the bitmap's format when painting ends.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& bitmap) : FBitmap(bitmap) { SetDevice(&bitmap.FWork, 96, 96); }
    bool IsRasterDevice() const override { return true; }

protected:
    QPaintDevice* AcquireDevice() override { return FBitmap.BeginPainting(); }
    void ReleaseDevice() override { FBitmap.EndPainting(); }
    QSize DeviceSize() const override { return {FBitmap.Width(), FBitmap.Height()}; }

private:
    TBitmap& FBitmap;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
    if (FCanvas)
        FCanvas->Release();
    FCanvas.reset();
}

int TBitmap::BitCount() const {
    return BitCountOf(FPixelFormat);
}

// The bytes of a bitmap of that size and format (and of one of its rows), asked of the budget: exactly
// what is made, so that a bitmap without columns or rows has no bytes, however many of the other it
// has.
std::uint64_t TBitmap::CheckBitmapBytes(int width, int height, TPixelFormat format, std::size_t* stride) {
    if (width < 0 || height < 0)
        throw EOutOfResources("Out of system resources");
    const std::size_t rowBytes = width <= 0 ? 0 : DibRowBytes(width, BitCountOf(format));
    const std::uint64_t bytes = height <= 0 ? 0 : AllocationBytes({std::int64_t(rowBytes), height});
    CheckAllocation("bitmap", bytes);
    if (stride)
        *stride = rowBytes;
    return bytes;
}

void TBitmap::Allocate(int width, int height, TPixelFormat format) {
    std::size_t stride = 0;
    const std::uint64_t bytes = CheckBitmapBytes(width, height, format, &stride);
    FWidth = width;
    FHeight = height;
    FPixelFormat = format;
    FStride = stride;
    FBits.assign(std::size_t(bytes), 0);
    if (BitCount() <= 8) {
        if (FPalette.size() != std::size_t(1) << BitCount())
            FPalette = DefaultPalette(BitCount());
    } else {
        FPalette.clear();
    }
}

QImage* TBitmap::BeginPainting() {
    if (Empty())
        return nullptr;
    if (!FWorkActive) {
        // Painting works on a 32-bit copy: one the limit does not allow fails the drawing
        // instead of leaving the bitmap as it was.
        if (BitCount() != 32)
            CheckImageAllocation("bitmap canvas", FWidth, FHeight, 32);
        if (BitCount() == 32)
            FWork = QImage(FBits.data(), FWidth, FHeight, qsizetype(FStride), QImage::Format_RGB32);
        else
            FWork = RgbImage();
        FWork.setDotsPerMeterX(ScreenDotsPerMeter);
        FWork.setDotsPerMeterY(ScreenDotsPerMeter);
        FWorkActive = true;
    }
    return &FWork;
}

void TBitmap::EndPainting() {
    if (!FWorkActive)
        return;
    FWorkActive = false;
    if (BitCount() != 32)
        StoreRgb(FWork);
    FWork = QImage();
}

void TBitmap::FinishDrawing() {
    if (FCanvas)
        FCanvas->Release();
}

TCanvas& TBitmap::Canvas() {
    if (!FCanvas)
        FCanvas = std::make_unique<TBitmapCanvas>(*this);
    return *FCanvas;
}

QImage TBitmap::ToImage() {
    FinishDrawing();
    if (Empty())
        return {};
    BITMAPINFOHEADER h;
    h.biWidth = FWidth;
    h.biHeight = -FHeight;
    h.biBitCount = std::uint16_t(BitCount());
    std::vector<RGBQUAD> colors;
    for (QRgb c : FPalette)
        colors.push_back({std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c)), 0});
    h.biClrUsed = std::uint32_t(colors.size());
    QImage image = DibToImage(h, colors.empty() ? nullptr : colors.data(), FBits.data());
    image.setDotsPerMeterX(ScreenDotsPerMeter);
    image.setDotsPerMeterY(ScreenDotsPerMeter);
    return image;
}

QImage TBitmap::RgbImage() const {
    if (Empty())
        return {};
    QImage image = const_cast<TBitmap*>(this)->ToImage();
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Stores true-colour pixels (same size) in the bitmap's format.
void TBitmap::StoreRgb(const QImage& source) {
    const QImage rgb =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const TPixelRows from{rgb.constBits(), std::size_t(rgb.bytesPerLine()), 32, nullptr};
    ConvertPixels(from, FBits.data(), FStride, BitCount(), FPalette, std::min(FWidth, rgb.width()),
                  std::min(FHeight, rgb.height()));
}

// The new size in the bitmap's own format: kept pixels are copied as they are, new ones are white.
void TBitmap::SetSize(int width, int height) {
    if (width == FWidth && height == FHeight)
        return;
    FinishDrawing();
    // A size beyond the budget leaves the bitmap as it was.
    CheckBitmapBytes(width, height, FPixelFormat, nullptr);
    const std::vector<std::uint8_t> old = std::move(FBits);
    const std::size_t oldStride = FStride;
    const int keptWidth = std::min(std::max(width, 0), FWidth),
              keptRows = std::min(std::max(height, 0), FHeight);
    FBits.clear();
    Allocate(width, height, FPixelFormat);
    if (!Empty()) {
        const std::vector<std::uint8_t> white = WhiteRow(FWidth, BitCount(), FStride, FPalette);
        for (int y = 0; y < FHeight; ++y) {
            std::uint8_t* row = FBits.data() + std::size_t(y) * FStride;
            std::memcpy(row, white.data(), FStride);
            if (y < keptRows)
                CopyPixels(old.data() + std::size_t(y) * oldStride, row, keptWidth, BitCount());
        }
    }
    Changed();
}

// A change of format converts the pixels directly; colours are searched in the new palette only
// where they do not come from a palette already.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == pf15bit || format == pf16bit || format == pfCustom)
        throw EInvalidGraphicOperation("Invalid pixel format");
    if (format == FPixelFormat)
        return;
    FinishDrawing();
    CheckBitmapBytes(FWidth, FHeight, format, nullptr);
    const std::vector<std::uint8_t> old = std::move(FBits);
    const std::vector<QRgb> oldPalette = std::move(FPalette);
    const TPixelRows from{old.data(), FStride, BitCount(), &oldPalette};
    FBits.clear();
    FPalette.clear();
    Allocate(FWidth, FHeight, format);
    if (!Empty())
        ConvertPixels(from, FBits.data(), FStride, BitCount(), FPalette, FWidth, FHeight);
    Changed();
}

void TBitmap::SetMonochrome(bool value) {
    if (value == Monochrome())
        return;
    SetPixelFormat(value ? pf1bit : pfDevice);
}

void TBitmap::SetPalette(const std::vector<QRgb>& palette) {
    FinishDrawing();
    if (BitCount() > 8)
        return;
    // The indexes stay; they now name the new colours.
    FPalette = palette;
    FPalette.resize(std::size_t(1) << BitCount(), qRgb(0, 0, 0));
    Changed();
}

std::uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= FHeight)
        throw EInvalidGraphicOperation("Scan line index out of range");
    FinishDrawing();
    return FBits.data() + std::size_t(row) * FStride;
}

TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault)
        return FTransparentColor;
    if (Empty())
        return clDefault;
    // The bottom-left pixel, read in the bitmap's own format.
    const_cast<TBitmap*>(this)->FinishDrawing();
    const TPixelRows rows{FBits.data(), FStride, BitCount(), &FPalette};
    return FromQRgb(ColorAt(rows, rows.Bits + std::size_t(FHeight - 1) * FStride, 0));
}

void TBitmap::SetTransparentColor(TColor color) {
    FTransparentColor = color;
    FTransparentMode = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty())
        return;
    if (&canvas == FCanvas.get()) {
        // Drawing a bitmap on itself goes through a copy.
        const QImage copy = ToImage();
        canvas.DrawImage(rect, copy, copy.rect(), canvas.CopyMode);
        return;
    }
    if (Transparent()) {
        const QRgb key = ToQColor(TransparentColor()).rgb() & 0xFFFFFF;
        QImage argb = RgbImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if ((row[x] & 0xFFFFFF) == key)
                    row[x] = 0;
        }
        canvas.DrawImage(rect, argb, argb.rect(), SRCCOPY);
        return;
    }
    // On the printer's pages the picture goes to the coder in its own depth, coded once however
    // many sheets it reaches.
    if (canvas.CopyMode == SRCCOPY && canvas.DrawPictureRows(rect, PictureRows(), nullptr))
        return;
    // A picture of one or eight bits a pixel is drawn from its own rows, which a page may draw on
    // each of its sheets: never converted or copied whole for a drawing.
    const QImage image = FPixelFormat == pf1bit || FPixelFormat == pf8bit ? RowsView() : ToImage();
    canvas.DrawImage(rect, image, image.rect(), canvas.CopyMode);
}

TPictureRows TBitmap::PictureRows() {
    FinishDrawing();
    TPictureRows rows;
    rows.Width = FWidth;
    rows.Height = FHeight;
    rows.Bits = std::min(BitCount(), 24);
    for (const QRgb c : FPalette)
        rows.Colours.push_back(c & 0xFFFFFF);
    if (BitCount() == 32)
        rows.Row = [this, bgr = std::vector<std::uint8_t>(std::size_t(FWidth) * 3)](int y) mutable {
            const std::uint8_t* p = FBits.data() + std::size_t(y) * FStride;
            for (std::size_t i = 0; i < bgr.size(); i += 3, p += 4)
                std::memcpy(bgr.data() + i, p, 3);
            return bgr.data();
        };
    else
        rows.Row = [this](int y) { return FBits.data() + std::size_t(y) * FStride; };
    return rows;
}

QImage TBitmap::RowsView() {
    FinishDrawing();
    QImage image(FBits.data(), FWidth, FHeight, qsizetype(FStride),
                 FPixelFormat == pf1bit ? QImage::Format_Mono : QImage::Format_Indexed8);
    QList<QRgb> colours(FPalette.begin(), FPalette.end());
    colours.resize(qsizetype(1) << BitCount(), qRgb(0, 0, 0));
    image.setColorTable(colours);
    image.setDotsPerMeterX(ScreenDotsPerMeter);
    image.setDotsPerMeterY(ScreenDotsPerMeter);
    return image;
}

void TBitmap::AssignImage(const QImage& image) {
    FinishDrawing();
    if (image.isNull()) {
        Allocate(0, 0, FPixelFormat);
        Changed();
        return;
    }
    Allocate(image.width(), image.height(), FPixelFormat);
    StoreRgb(image);
    Changed();
}

void TBitmap::Assign(const TGraphic& source) {
    const auto* other = dynamic_cast<const TBitmap*>(&source);
    if (other == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this)
        return;
    const_cast<TBitmap*>(other)->FinishDrawing();
    FinishDrawing();
    FWidth = other->FWidth;
    FHeight = other->FHeight;
    FPixelFormat = other->FPixelFormat;
    FPalette = other->FPalette;
    FBits = other->FBits;
    FStride = other->FStride;
    FTransparentColor = other->FTransparentColor;
    FTransparentMode = other->FTransparentMode;
    SetTransparent(other->Transparent());
    Changed();
}

void TBitmap::TakeDibRows(int width, int height, TPixelFormat format, const std::vector<QRgb>& palette,
                          std::vector<std::uint8_t>&& rows, bool topDown) {
    std::size_t stride = 0;
    const std::uint64_t bytes = CheckBitmapBytes(width, height, format, &stride);
    if (format == pfDevice || format == pf32bit || rows.size() != bytes)
        throw EInvalidGraphicOperation("The rows do not fit the bitmap");
    FinishDrawing();
    FBits = std::move(rows);
    FWidth = width;
    FHeight = height;
    FPixelFormat = format;
    FStride = stride;
    FPalette = palette;
    if (BitCount() <= 8)
        FPalette.resize(std::size_t(1) << BitCount(), qRgb(0, 0, 0));
    else
        FPalette.clear();
    // Bottom-up rows top-down, a pair of rows at a time.
    for (int top = 0, bottom = height - 1; !topDown && top < bottom; ++top, --bottom) {
        std::uint8_t* row = FBits.data() + std::size_t(top) * stride;
        std::swap_ranges(row, row + stride, FBits.data() + std::size_t(bottom) * stride);
    }
    Changed();
}

void TBitmap::TakePixels(TBitmap& other) {
    if (&other == this)
        return;
    other.FinishDrawing();
    FinishDrawing();
    FWidth = std::exchange(other.FWidth, 0);
    FHeight = std::exchange(other.FHeight, 0);
    FPixelFormat = other.FPixelFormat;
    FPalette = other.FPalette;
    FBits = std::move(other.FBits);
    other.FBits.clear();
    FStride = std::exchange(other.FStride, 0);
    Changed();
    other.Changed();
}

void TBitmap::LoadFromBmp(const std::string& s, std::uint64_t mostBytes) {
    auto invalid = [](const std::string& reason) {
        throw EInvalidGraphic("Bitmap image is not valid: " + reason);
    };
    if (s.size() < 14 + 4 || s[0] != 'B' || s[1] != 'M')
        invalid("the file does not start with a bitmap header");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    // The info block (header, masks, colour table) ends where the file header says the pixels start;
    // without a sensible offset the pixels follow the colour table, as in a packed DIB.
    const std::uint64_t pixelsAt = BmpPixelOffset(GetLE(s, 10, 4), GetLE(s, 14, 4), s.size());
    const std::span<const std::uint8_t> info(bytes + 14, (pixelsAt != 0 ? pixelsAt : s.size()) - 14);
    // A picture without pixels is refused with the reason every reader gives.
    std::int64_t width = 0, height = 0;
    if (PictureSize(bytes, s.size(), width, height))
        if (std::string reason = NoPixelsReason(width, height); !reason.empty())
            throw EInvalidGraphic(reason);
    TDibFormat format;
    if (std::string reason = ReadDibFormat(info, format, DIB_RGB_COLORS,
                                           pixelsAt != 0 ? TDibPixels::AtEndOfInfo : TDibPixels::AfterTable);
        !reason.empty())
        invalid(reason);
    const std::size_t start = pixelsAt != 0 ? std::size_t(pixelsAt) : 14 + format.InfoBytes;
    const std::span<const std::uint8_t> pixels(bytes + start, s.size() - start);
    // The picture is sized only once the file is known to hold its pixels.
    if (std::string reason = CheckDibData(format, pixels.size()); !reason.empty())
        invalid(reason);
    CheckPictureBytes("BMP image", format.Width, format.Height, format.RowBitCount(), mostBytes);
    TPixelFormat pixelFormat = pf32bit;
    switch (format.RowBitCount()) {
    case 1:
        pixelFormat = pf1bit;
        break;
    case 4:
        pixelFormat = pf4bit;
        break;
    case 8:
        pixelFormat = pf8bit;
        break;
    case 24:
        pixelFormat = pf24bit;
        break;
    default:
        break;
    }
    FinishDrawing();
    FPalette = format.Colors;
    Allocate(format.Width, format.Height, pixelFormat);
    if (std::string reason = DecodeDibPixels(format, pixels, FBits.data(), std::ptrdiff_t(FStride));
        !reason.empty()) {
        Allocate(0, 0, FPixelFormat);
        invalid(reason);
    }
    Changed();
}

std::string TBitmap::SaveToBmp() {
    FinishDrawing();
    const int bits = BitCount();
    const std::size_t colors = bits <= 8 ? FPalette.size() : 0;
    const std::size_t offBits = 14 + 40 + colors * 4;
    const std::size_t image = FStride * std::size_t(FHeight);
    std::string s;
    s.reserve(offBits + image);
    s += "BM";
    PutLE32(s, std::uint32_t(offBits + image));
    PutLE32(s, 0);
    PutLE32(s, std::uint32_t(offBits));
    PutLE32(s, 40);
    PutLE32(s, std::uint32_t(FWidth));
    PutLE32(s, std::uint32_t(FHeight));
    PutLE16(s, 1);
    PutLE16(s, unsigned(bits));
    PutLE32(s, BI_RGB);
    PutLE32(s, std::uint32_t(image));
    PutLE32(s, 0);
    PutLE32(s, 0);
    PutLE32(s, std::uint32_t(colors));
    PutLE32(s, 0);
    for (std::size_t i = 0; i < colors; ++i) {
        const QRgb c = FPalette[i];
        s.push_back(char(qBlue(c)));
        s.push_back(char(qGreen(c)));
        s.push_back(char(qRed(c)));
        s.push_back(0);
    }
    for (int y = FHeight - 1; y >= 0 && FStride > 0; --y)
        s.append(reinterpret_cast<const char*>(FBits.data() + std::size_t(y) * FStride), FStride);
    return s;
}

} // namespace kx
