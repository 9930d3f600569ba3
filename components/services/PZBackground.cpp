/*
 * Draws control backgrounds from BMP images, shaded and tiled or centred. TPZBackgroundBitmap
 * checks a BMP's bytes, keeps its colour table and reference-counted shades, and builds a QImage
 * for each shade it can shade, plus a masked transparent image. The TPZBackgroundBitmaps registry
 * shares one entry among all backgrounds whose bytes are identical. Adding or dropping a shade
 * only marks the registry; the next TPZBackground::Draw rebuilds every entry's images before
 * drawing. Each TPZBackground owns a TBitmap, re-registers its bytes and shades when that bitmap
 * changes, and is keyed in TPZBackgrounds so that their controls can be repainted together.
 */
#include "components/services/PZBackground.h"

#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"

#include <QFile>
#include <QRandomGenerator>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace kx {

// Scales a colour channel and caps it at 255, so a shade above 100 brightens without wrapping: 200
// at shade 150 gives 300, kept as 255.
int ColMulDiv(int value, int numerator, int denominator) {
    return std::min(MulDiv(value, numerator, denominator), 255);
}

// ---- palette ------------------------------------------------------------------------------------

void TPZPalette::Add(std::uint32_t color) {
    // At most 256 entries, as many as an 8-bit index can address. The top byte is dropped, so
    // entries compare as 0x00RRGGBB.
    if (FEntries.size() < 256)
        FEntries.push_back(color & 0xFFFFFF);
}

std::uint32_t TPZPalette::GetEntry(int index) const {
    // Out-of-range indexes read as black (0).
    return index >= 0 && index < Count() ? FEntries[size_t(index)] : 0;
}

void TPZPalette::SetEntry(int index, std::uint32_t color) {
    if (index >= 0 && index < Count())
        FEntries[size_t(index)] = color & 0xFFFFFF;
}

int TPZPalette::Find(std::uint32_t color) const {
    color &= 0xFFFFFF;
    for (int i = 0; i < Count(); ++i)
        if (FEntries[size_t(i)] == color)
            return i;
    return -1;
}

int TPZPalette::NearestIndex(std::uint32_t color) const {
    // The distance is the sum of the three channel differences. The first entry with the smallest
    // distance wins ties, and an empty palette gives -1.
    int best = -1;
    int bestDistance = 0;
    const int r = int(color >> 16) & 0xFF, g = int(color >> 8) & 0xFF, b = int(color) & 0xFF;
    for (int i = 0; i < Count(); ++i) {
        const std::uint32_t e = FEntries[size_t(i)];
        const int d =
            std::abs(int(e >> 16) - r) + std::abs(int(e >> 8 & 0xFF) - g) + std::abs(int(e & 0xFF) - b);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// ---- the DIB reader -----------------------------------------------------------------------------

namespace {

constexpr size_t FileHeaderSize = 14;
constexpr size_t InfoHeaderSize = 40;

// Little-endian read of the bytes at at .. at + bytes - 1, taken from the last byte down; the
// caller checks the bounds. The bytes 28 00 00 00 give 40.
std::uint32_t LE(const std::string& s, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | std::uint8_t(s[at + size_t(i)]);
    return v;
}

[[noreturn]] void InvalidBitmap() {
    throw EInvalidGraphic("Invalid bitmap image");
}

// The checked layout of a BMP file: header, colour table and where the rows are.
struct TDibLayout {
    BITMAPINFOHEADER Header;
    int Colors = 0;
    size_t BitsAt = 0;
    size_t BitsSize = 0; // bytes of pixel data the rows need
};

TDibLayout ReadLayout(const std::string& s) {
    // The 14-byte file header's fields are never read. Only the info header after it is read, and
    // it must state its own size as 40.
    if (s.size() < FileHeaderSize + 4 || LE(s, FileHeaderSize, 4) != InfoHeaderSize)
        InvalidBitmap();
    if (s.size() < FileHeaderSize + InfoHeaderSize)
        InvalidBitmap();
    TDibLayout l;
    const size_t h = FileHeaderSize;
    l.Header.biWidth = std::int32_t(LE(s, h + 4, 4));
    l.Header.biHeight = std::int32_t(LE(s, h + 8, 4));
    l.Header.biPlanes = std::uint16_t(LE(s, h + 12, 2));
    l.Header.biBitCount = std::uint16_t(LE(s, h + 14, 2));
    l.Header.biCompression = LE(s, h + 16, 4);
    l.Header.biSizeImage = LE(s, h + 20, 4);
    l.Header.biClrUsed = LE(s, h + 32, 4);
    if (l.Header.biPlanes != 1)
        InvalidBitmap();
    if (l.Header.biCompression != BI_RGB)
        throw EInvalidGraphic("Unsupported bitmap image");
    const int bits = l.Header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        InvalidBitmap();
    // Negative heights, which mean top-down rows, pass. INT32_MIN is refused because its absolute
    // value does not fit.
    if (l.Header.biWidth <= 0 || l.Header.biHeight == 0 || l.Header.biHeight == INT32_MIN)
        InvalidBitmap();
    std::uint32_t colors = l.Header.biClrUsed;
    // Bitmaps of 1, 4 or 8 bits without a count get the full table for their depth; deeper ones
    // get no table.
    if (colors == 0)
        colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    // The colour table and the rows must lie within the file; nothing is read or allocated from
    // sizes the file does not back.
    const size_t rest = s.size() - FileHeaderSize - InfoHeaderSize;
    // Dividing instead of multiplying keeps the check free of overflow: a huge table count is
    // refused rather than wrapped.
    if (colors > rest / 4)
        InvalidBitmap();
    l.Colors = int(colors);
    // The rows are taken to follow the colour table directly; the file header's offset to the
    // pixel data is not used.
    l.BitsAt = FileHeaderSize + InfoHeaderSize + size_t(colors) * 4;
    const size_t rowBytes = DibRowBytes(l.Header.biWidth, bits);
    const size_t rows = size_t(std::abs(l.Header.biHeight));
    // Again a division: all rows must fit in the bytes left after the table.
    if (rowBytes == 0 || rows > (s.size() - l.BitsAt) / rowBytes)
        InvalidBitmap();
    l.BitsSize = rowBytes * rows;
    return l;
}

} // namespace

// ---- shared bitmaps ------------------------------------------------------------------------------

TPZBackgroundBitmap::TPZBackgroundBitmap(std::string bmpFile) : FBytes(std::move(bmpFile)) {
    const TDibLayout l = ReadLayout(FBytes);
    FBitCount = l.Header.biBitCount;
    for (int i = 0; i < l.Colors; ++i) {
        const size_t at = FileHeaderSize + InfoHeaderSize + size_t(i) * 4;
        // Each table entry is four bytes; the first three are read and the fourth is skipped.
        FPalette.Add(LE(FBytes, at, 3)); // blue, green, red bytes: 0x00RRGGBB
    }
}

void TPZBackgroundBitmap::Add(int shade) {
    for (TPZBitmapItem& item : FShades)
        if (item.Shade == shade) {
            ++item.RefCount;
            return;
        }
    // A new shade has no image yet, so the registry is marked and the next draw builds it.
    FShades.push_back({shade, QImage(), 1});
    TPZBackgroundBitmaps::Instance().MarkForUpdate();
}

void TPZBackgroundBitmap::Delete(int shade) {
    for (auto it = FShades.begin(); it != FShades.end(); ++it)
        if (it->Shade == shade) {
            // A shade stays until every Add of it has a matching Delete; a shade never added is
            // ignored.
            if (--it->RefCount == 0) {
                FShades.erase(it);
                TPZBackgroundBitmaps::Instance().MarkForUpdate();
            }
            return;
        }
}

bool TPZBackgroundBitmap::HasShade(int shade) const {
    return std::any_of(FShades.begin(), FShades.end(),
                       [&](const TPZBitmapItem& i) { return i.Shade == shade; });
}

void TPZBackgroundBitmap::GetImage(int shade, bool transparent, const QImage*& image,
                                   const QImage*& mask) const {
    image = nullptr;
    mask = nullptr;
    if (transparent) {
        // Transparent images exist for the unshaded bitmap only.
        if (shade == 100 && !FTransparentImage.isNull()) {
            image = &FTransparentImage;
            mask = &FMaskImage;
        }
        return;
    }
    // Without an image for the shade (not built yet, or not shadeable at this depth), image stays
    // null, and Draw then paints only the colour.
    for (const TPZBitmapItem& item : FShades)
        if (item.Shade == shade && !item.Image.isNull())
            image = &item.Image;
}

QImage TPZBackgroundBitmap::CreateShadedImage(int shade) const {
    return ReadDIB(shade);
}

QImage TPZBackgroundBitmap::ReadDIB(int shade) const {
    // Repeats the header size check, so only the 40-byte header form goes on to ReadWin3DIB.
    if (FBytes.size() < FileHeaderSize + 4 || LE(FBytes, FileHeaderSize, 4) != InfoHeaderSize)
        InvalidBitmap();
    return ReadWin3DIB(shade);
}

QImage TPZBackgroundBitmap::ReadWin3DIB(int shade) const {
    const TDibLayout l = ReadLayout(FBytes);
    std::string bits = FBytes.substr(l.BitsAt, l.BitsSize);
    // An image size in the header that is smaller than the rows leaves the rest black.
    if (l.Header.biSizeImage != 0 && l.Header.biSizeImage < bits.size())
        std::fill(bits.begin() + l.Header.biSizeImage, bits.end(), '\0');
    // Only 8- and 24-bit rows are shaded; other depths are converted unchanged.
    if (FBitCount == 8)
        RemapImage8(shade, bits);
    else if (FBitCount == 24)
        RemapImage24(shade, bits);
    BITMAPINFOHEADER header = l.Header;
    // The header is rewritten with the palette's count, so the converter sees exactly the colours
    // listed below.
    header.biClrUsed = std::uint32_t(FPalette.Count());
    // At least one slot, so data() points at storage even when there is no table.
    std::vector<RGBQUAD> colors(size_t(std::max(FPalette.Count(), 1)));
    for (int i = 0; i < FPalette.Count(); ++i) {
        const std::uint32_t e = FPalette.GetEntry(i);
        // RGBQUAD order: blue, green, red, reserved.
        colors[size_t(i)] = {std::uint8_t(e), std::uint8_t(e >> 8), std::uint8_t(e >> 16), 0};
    }
    QImage image = DibToImage(header, colors.data(), bits.data());
    if (image.isNull())
        throw EOutOfResources("Out of resources");
    return image.convertToFormat(QImage::Format_RGB32);
}

void TPZBackgroundBitmap::RemapImage8(int shade, std::string& bits) const {
    // Each colour shaded, then the nearest colour of the bitmap's own table; the search is made
    // once per source index.
    int cache[256];
    // -1 marks a source index not yet looked up.
    std::fill(std::begin(cache), std::end(cache), -1);
    for (char& c : bits) {
        const auto index = std::uint8_t(c);
        if (cache[index] < 0) {
            std::uint32_t colour = FPalette.GetEntry(index);
            // Shade 50 turns 0x804020 into 0x402010 before the nearest-colour search. At shade 100
            // only the search runs, mapping each index to the first entry of its colour.
            if (shade != 100)
                colour = std::uint32_t(ColMulDiv(int(colour >> 16), shade, 100)) << 16 |
                         std::uint32_t(ColMulDiv(int(colour >> 8 & 0xFF), shade, 100)) << 8 |
                         std::uint32_t(ColMulDiv(int(colour & 0xFF), shade, 100));
            // An empty palette makes the search give -1, which becomes index 0; a pixel index past
            // the table reads as black.
            cache[index] = std::max(FPalette.NearestIndex(colour), 0);
        }
        c = char(cache[index]);
    }
}

void TPZBackgroundBitmap::RemapImage24(int shade, std::string& bits) {
    // Every byte is scaled, blue, green and red alike, and any row padding with them.
    for (char& c : bits)
        c = char(ColMulDiv(std::uint8_t(c), shade, 100));
}

void TPZBackgroundBitmap::CreateTransparentImage() {
    FTransparentImage = CreateShadedImage(100);
    FMaskImage = QImage(FTransparentImage.size(), QImage::Format_RGB32);
    // The transparent colour is the bottom-left pixel, as for an automatic bitmap.
    const QRgb key = FTransparentImage.pixel(0, FTransparentImage.height() - 1) & 0xFFFFFF;
    for (int y = 0; y < FTransparentImage.height(); ++y) {
        auto* image = reinterpret_cast<QRgb*>(FTransparentImage.scanLine(y));
        auto* mask = reinterpret_cast<QRgb*>(FMaskImage.scanLine(y));
        for (int x = 0; x < FTransparentImage.width(); ++x) {
            // A pixel of the key colour gets a white mask and a black image pixel; every other
            // pixel gets a black mask. CopyImage depends on this pair.
            const bool clear = (image[x] & 0xFFFFFF) == key;
            mask[x] = clear ? 0xFFFFFFFFu : 0xFF000000u;
            if (clear)
                image[x] = 0xFF000000u;
        }
    }
}

void TPZBackgroundBitmap::CreateImages() {
    // The transparent image is rebuilt whether or not the bitmap is ever drawn transparent.
    CreateTransparentImage();
    // Only 8- and 24-bit bitmaps can be shaded; the others keep their unshaded image.
    for (TPZBitmapItem& item : FShades)
        if (item.Shade == 100 || FBitCount == 8 || FBitCount == 24)
            item.Image = CreateShadedImage(item.Shade);
}

void TPZBackgroundBitmap::FreeImages() {
    FTransparentImage = QImage();
    FMaskImage = QImage();
    for (TPZBitmapItem& item : FShades)
        item.Image = QImage();
}

TPZBackgroundBitmaps& TPZBackgroundBitmaps::Instance() {
    static TPZBackgroundBitmaps instance;
    return instance;
}

TPZBackgroundBitmap* TPZBackgroundBitmaps::FindBackground(const std::string& bmpFile) const {
    // Bitmaps are matched by their whole byte content, so backgrounds loading the same file share
    // one entry.
    for (const auto& entry : FEntries)
        if (entry->Bytes() == bmpFile)
            return entry.get();
    return nullptr;
}

TPZBackgroundBitmap* TPZBackgroundBitmaps::Add(const std::string& bmpFile, const std::vector<int>& shades) {
    // No bytes means no entry: the background then has no image and paints its colour.
    if (bmpFile.empty())
        return nullptr;
    TPZBackgroundBitmap* entry = FindBackground(bmpFile);
    if (entry == nullptr) {
        FEntries.push_back(std::make_unique<TPZBackgroundBitmap>(bmpFile));
        entry = FEntries.back().get();
    }
    ++entry->FRefCount;
    // Shade 0 is skipped here and in Delete alike, which keeps the two balanced.
    for (int shade : shades)
        if (shade != 0)
            entry->Add(shade);
    return entry;
}

// The caller must pass the same shades it passed to Add. The entry pointer becomes null once the
// last background lets it go, and erasing it destroys the entry.
void TPZBackgroundBitmaps::Delete(TPZBackgroundBitmap*& entry, const std::vector<int>& shades) {
    if (entry == nullptr)
        return;
    for (int shade : shades)
        if (shade != 0)
            entry->Delete(shade);
    if (--entry->FRefCount == 0) {
        const auto it =
            std::find_if(FEntries.begin(), FEntries.end(), [&](const auto& e) { return e.get() == entry; });
        if (it != FEntries.end())
            FEntries.erase(it);
        entry = nullptr;
    }
}

void TPZBackgroundBitmaps::Update() {
    // All images are freed before any is rebuilt, and every entry is rebuilt even when only one
    // gained or lost a shade.
    for (const auto& entry : FEntries)
        entry->FreeImages();
    for (const auto& entry : FEntries)
        entry->CreateImages();
    FNeedsUpdate = false;
}

// ---- backgrounds ---------------------------------------------------------------------------------

TPZBackgrounds& TPZBackgrounds::Instance() {
    static TPZBackgrounds instance;
    return instance;
}

int TPZBackgrounds::Add(TPZBackground* background) {
    // A random key from 1 to 32766 that no registered background holds. The new background is not
    // yet in the list while its key is chosen.
    int key;
    do
        key = int(QRandomGenerator::global()->bounded(1, 32767));
    while (std::any_of(FItems.begin(), FItems.end(), [&](const TPZBackground* b) { return b->FKey == key; }));
    FItems.push_back(background);
    return key;
}

void TPZBackgrounds::Delete(int key) {
    FItems.erase(
        std::remove_if(FItems.begin(), FItems.end(), [&](const TPZBackground* b) { return b->FKey == key; }),
        FItems.end());
}

void TPZBackgrounds::Invalidate() {
    for (TPZBackground* b : FItems)
        if (b->FControl)
            b->FControl->update();
}

TPZBackground::TPZBackground(QWidget* control, TCanvas* canvas, std::initializer_list<int> shades)
    : FBitmap(std::make_unique<TBitmap>()), FControl(control), FCanvas(canvas) {
    FKey = TPZBackgrounds::Instance().Add(this);
    // Only the first 10 shades are kept.
    for (int shade : shades)
        if (FShades.size() < 10)
            FShades.push_back(shade);
    // The hook is cleared again in the destructor.
    FBitmap->OnChange = [this] { BitmapChanged(); };
}

TPZBackground::~TPZBackground() {
    // Unregisters first, so Invalidate no longer reaches this background, then releases its share
    // of the bitmap entry.
    TPZBackgrounds::Instance().Delete(FKey);
    TPZBackgroundBitmaps::Instance().Delete(FEntry, FShades);
    FBitmap->OnChange = nullptr;
}

void TPZBackground::SetBitmap(const TBitmap& value) {
    FBitmap->Assign(value);
}

void TPZBackground::BitmapChanged() {
    TPZBackgroundBitmaps& bitmaps = TPZBackgroundBitmaps::Instance();
    // The old entry is let go before the new one is added. If this background was its only user,
    // the entry is destroyed and built again even when the bytes are unchanged.
    bitmaps.Delete(FEntry, FShades);
    try {
        // During LoadFromStream the loaded bytes are registered as they are; otherwise the bitmap
        // is saved back to BMP bytes.
        if (!FBitmap->Empty())
            FEntry = bitmaps.Add(FSourceBytes ? *FSourceBytes : FBitmap->SaveToBmp(), FShades);
    } catch (...) {
        // A bitmap we cannot read leaves the background without image: it paints the colour.
        FEntry = nullptr;
        // OnChange fires on failure too, so the owner repaints without the image before the error
        // goes up.
        if (OnChange)
            OnChange();
        throw;
    }
    if (OnChange)
        OnChange();
}

void TPZBackground::LoadFromStream(TStream& stream) {
    TMemoryStream data;
    data.LoadFromStream(stream);
    // The whole rest of the stream is taken as the bitmap.
    const std::string bytes(static_cast<const char*>(data.Memory()), size_t(data.Size()));
    // Our own reader judges the bytes first, so that a refused bitmap leaves everything as it was.
    TPZBackgroundBitmap check(bytes);
    // FSourceBytes points at a local string, so it must be null again on every way out of this
    // function.
    FSourceBytes = &bytes;
    try {
        FBitmap->LoadFromBmp(bytes);
    } catch (...) {
        FSourceBytes = nullptr;
        throw;
    }
    FSourceBytes = nullptr;
}

void TPZBackground::LoadBitmap(const std::string& resourceName) {
    QFile file(QStringLiteral(":/") + QString::fromStdString(resourceName));
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound("Resource " + resourceName + " not found");
    const QByteArray dib = file.readAll();
    // The resource holds a DIB without a file header. 14 bytes, "BM" and 12 zeros, are put in
    // front, which suffices because the reader skips the file header's fields.
    std::string bytes("BM");
    bytes.append(12, '\0');
    bytes.append(dib.constData(), size_t(dib.size()));
    TMemoryStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    LoadFromStream(stream);
}

void TPZBackground::SetTransparent(bool value) {
    // No OnChange when the value is unchanged.
    if (value == FTransparent)
        return;
    FTransparent = value;
    if (OnChange)
        OnChange();
}

void TPZBackground::SetStyle(TPZBackgroundStyle value) {
    // No OnChange when the value is unchanged.
    if (value == FStyle)
        return;
    FStyle = value;
    if (OnChange)
        OnChange();
}

void TPZBackground::Draw(const TRect& reference, const TRect& area, int shade, TColor color) {
    // Without a canvas nothing is drawn.
    if (FCanvas == nullptr)
        return;
    TPZBackgroundBitmaps& bitmaps = TPZBackgroundBitmaps::Instance();
    // Shade changes made since the last draw take effect here.
    if (bitmaps.NeedsUpdate())
        bitmaps.Update();
    const QImage* image = nullptr;
    const QImage* mask = nullptr;
    if (FEntry)
        FEntry->GetImage(shade, FTransparent, image, mask);
    // The colour goes under a transparent image, around a centred one, or alone when there is no
    // image for this shade.
    if (FTransparent || FStyle == bsCentered || image == nullptr)
        DrawSolid(area, color);
    if (image == nullptr)
        return;
    if (FStyle == bsTiled)
        DrawTiledBitmap(*image, mask, area);
    else
        DrawCenteredBitmap(*image, mask, area, reference);
}

void TPZBackground::DrawSolid(const TRect& area, TColor color) {
    FCanvas->Brush.SetColor(color);
    FCanvas->FillRect(area);
}

void TPZBackground::CopyImage(const QImage& image, const QImage* mask, const TRect& dest, int sx, int sy) {
    const QRect source(sx, sy, dest.Width(), dest.Height());
    // The mask is ANDed, then the image XORed. A key pixel keeps the screen (AND white, XOR
    // black); any other pixel becomes screen AND black XOR image, which is the image.
    if (FTransparent && mask) {
        FCanvas->DrawImage(dest, *mask, source, SRCAND);
        FCanvas->DrawImage(dest, image, source, SRCINVERT);
    } else {
        FCanvas->DrawImage(dest, image, source, SRCCOPY);
    }
}

void TPZBackground::DrawTiledBitmap(const QImage& image, const QImage* mask, const TRect& area) {
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return;
    // The offsets shift the tile grid.
    QPoint p(area.Left - FOffsetX, area.Top - FOffsetY);
    // Tiles of all controls of one window line up.
    if (FControl && FControl->window() != FControl)
        p = FControl->mapTo(FControl->window(), p);
    // A remainder that is never negative: mod(-5, 32) is 27.
    const auto mod = [](int a, int b) { return (a % b + b) % b; };
    int py = p.y();
    for (int y = area.Top; y < area.Bottom;) {
        const int sy = mod(py, h);
        // Each copy runs to the tile's edge or the area's, whichever comes first: with h 32 and sy
        // 10, the first row is at most 22 high, later ones 32.
        const int rowHeight = std::min(area.Bottom - y, h - sy);
        int px = p.x();
        for (int x = area.Left; x < area.Right;) {
            const int sx = mod(px, w);
            const int width = std::min(area.Right - x, w - sx);
            CopyImage(image, mask, Rect(x, y, x + width, y + rowHeight), sx, sy);
            x += width;
            px += width;
        }
        y += rowHeight;
        py += rowHeight;
    }
}

void TPZBackground::DrawCenteredBitmap(const QImage& image, const QImage* mask, const TRect& area,
                                       const TRect& reference) {
    const int w = image.width(), h = image.height();
    // Image pixel (ix, iy) lands at (area.Left + ix - sx0, area.Top + iy - sy0).
    const int sx0 = area.Left + w / 2 - reference.Width() / 2;
    const int sy0 = area.Top + h / 2 - reference.Height() / 2;
    // Only the image columns and rows that fall inside the area are copied. In the example, ix0 is
    // 0 and ix1 is min(100, 200) = 100, giving a destination from 100 to 200.
    const int ix0 = std::max(sx0, 0), ix1 = std::min(w, sx0 + area.Width());
    const int iy0 = std::max(sy0, 0), iy1 = std::min(h, sy0 + area.Height());
    // An image wholly outside the area draws nothing.
    if (ix0 >= ix1 || iy0 >= iy1)
        return;
    const TRect dest =
        Rect(area.Left + ix0 - sx0, area.Top + iy0 - sy0, area.Left + ix1 - sx0, area.Top + iy1 - sy0);
    CopyImage(image, mask, dest, ix0, iy0);
}

} // namespace kx
