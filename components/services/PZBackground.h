// The background painter of the job list view and of the bitmap buttons: a solid colour, or a
// bitmap tiled across the area or centred in it, optionally transparent, optionally brightened or
// darkened by a percentage ("shade"). All backgrounds share one registry of prepared bitmaps, so
// that identical bitmaps are prepared once per shade. The bitmaps are read by our own reader of
// the device-independent bitmap layout, which takes only the 40-byte information header without
// compression.
#pragma once

#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kx {

class TCanvas;
class TStream;

// A bitmap resource of the program that does not exist.

// value * numerator / denominator, rounded as MulDiv rounds, never above 255.
int ColMulDiv(int value, int numerator, int denominator);

// A colour table of at most 256 entries, each 0x00RRGGBB.
class TPZPalette {
public:
    void Add(std::uint32_t color); // ignored when full
    void Clear() { FEntries.clear(); }
    int Count() const { return static_cast<int>(FEntries.size()); }
    std::uint32_t GetEntry(int index) const;
    void SetEntry(int index, std::uint32_t color);
    // First entry equal to the colour, or -1.
    int Find(std::uint32_t color) const;
    // The entry with the smallest sum of red, green and blue differences; the first on ties; -1
    // for an empty table.
    int NearestIndex(std::uint32_t color) const;

private:
    std::vector<std::uint32_t> FEntries;
};

// One distinct bitmap, shared by every background that shows it, with its prepared images.
class TPZBackgroundBitmap {
public:
    // Takes the BMP file bytes (a 14-byte file header, then the DIB). The information header must
    // be 40 bytes with one plane ("Invalid bitmap image") and uncompressed ("Unsupported bitmap
    // image"); both raise EInvalidGraphic.
    explicit TPZBackgroundBitmap(std::string bmpFile);

    const std::string& Bytes() const { return FBytes; }
    const TPZPalette& Palette() const { return FPalette; }
    int BitCount() const { return FBitCount; }
    int RefCount() const { return FRefCount; }

    // One more / one less user of a shade.
    void Add(int shade);
    void Delete(int shade);
    bool HasShade(int shade) const;
    // The image of a shade (none when not prepared); with transparent, the 100 % image with the
    // transparent pixels blacked out and its mask (white where transparent), none for other shades.
    void GetImage(int shade, bool transparent, const QImage*& image, const QImage*& mask) const;
    void CreateImages();
    void FreeImages();

private:
    friend class TPZBackgroundBitmaps;
    // One prepared shade of the bitmap and the number of backgrounds that use it.
    struct TPZBitmapItem {
        int Shade;
        QImage Image;
        int RefCount;
    };
    QImage CreateShadedImage(int shade) const;
    // The image of a shade read from the bitmap's own bytes: the information header must be the
    // 40-byte one ("Invalid bitmap image"); 8-bit rows are remapped within the bitmap's colours,
    // 24-bit rows shaded byte by byte.
    QImage ReadDIB(int shade) const;
    QImage ReadWin3DIB(int shade) const;
    void RemapImage8(int shade, std::string& bits) const;
    static void RemapImage24(int shade, std::string& bits);
    void CreateTransparentImage();

    std::string FBytes;
    TPZPalette FPalette;
    int FBitCount = 0;
    TColor FTransparentColor = clDefault;
    QImage FTransparentImage;
    QImage FMaskImage;
    std::vector<TPZBitmapItem> FShades;
    int FRefCount = 0;
};

// The process-wide registry of shared bitmaps (user-interface thread only).
class TPZBackgroundBitmaps {
public:
    static TPZBackgroundBitmaps& Instance();
    // The entry for these bytes (a new one, or the one with byte-identical bytes) with one more
    // user for every non-zero shade; none for empty bytes.
    TPZBackgroundBitmap* Add(const std::string& bmpFile, const std::vector<int>& shades);
    // One user less of every non-zero shade; the last user frees the entry and entry becomes none.
    void Delete(TPZBackgroundBitmap*& entry, const std::vector<int>& shades);
    TPZBackgroundBitmap* FindBackground(const std::string& bmpFile) const;
    // Prepares the images of every entry again when shades were added or removed.
    void Update();
    bool NeedsUpdate() const { return FNeedsUpdate; }
    void MarkForUpdate() { FNeedsUpdate = true; }
    int Count() const { return static_cast<int>(FEntries.size()); }

private:
    std::vector<std::unique_ptr<TPZBackgroundBitmap>> FEntries;
    bool FNeedsUpdate = false;
};

enum TPZBackgroundStyle { bsTiled, bsCentered };

class TPZBackground {
public:
    // control: the widget whose client area is painted (tiles line up across the controls of one
    // window); canvas: the canvas painting happens on. At most 10 shades are kept; 0 is no shade.
    TPZBackground(QWidget* control, TCanvas* canvas, std::initializer_list<int> shades);
    ~TPZBackground();
    TPZBackground(const TPZBackground&) = delete;
    TPZBackground& operator=(const TPZBackground&) = delete;

    int Key() const { return FKey; }
    TPZBackgroundBitmap* Entry() const { return FEntry; }

    TBitmap& Bitmap() { return *FBitmap; }
    void SetBitmap(const TBitmap& value);
    // Loads BMP file bytes into Bitmap; the background reads these very bytes, so a layout it does
    // not take is refused even where the bitmap class could convert it.
    void LoadFromStream(TStream& stream);
    // Loads the program's bitmap resource of that name (a Qt resource ":/NAME" holding the DIB
    // without file header).
    void LoadBitmap(const std::string& resourceName);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TPZBackgroundStyle Style() const { return FStyle; }
    void SetStyle(TPZBackgroundStyle value);
    void SetOffset(int x, int y) {
        FOffsetX = x;
        FOffsetY = y;
    }
    TCanvas* Canvas() const { return FCanvas; }
    void SetCanvas(TCanvas* canvas) { FCanvas = canvas; }

    // Paints area, a piece of reference (the whole area of the painted part of the control), in
    // the given shade; the colour where no image shows.
    void Draw(const TRect& reference, const TRect& area, int shade, TColor color);
    void DrawSolid(const TRect& area, TColor color);
    void DrawTiledBitmap(const QImage& image, const QImage* mask, const TRect& area);
    void DrawCenteredBitmap(const QImage& image, const QImage* mask, const TRect& area,
                            const TRect& reference);

    // After Bitmap, Transparent or Style changed.
    std::function<void()> OnChange;

private:
    void BitmapChanged();
    void CopyImage(const QImage& image, const QImage* mask, const TRect& dest, int sx, int sy);

    int FKey = 0;
    TPZBackgroundBitmap* FEntry = nullptr;
    std::unique_ptr<TBitmap> FBitmap;
    bool FTransparent = false;
    TPZBackgroundStyle FStyle = bsTiled;
    std::vector<int> FShades;
    QWidget* FControl;
    TCanvas* FCanvas;
    int FOffsetX = 0;
    int FOffsetY = 0;
    const std::string* FSourceBytes = nullptr; // the bytes being loaded, while LoadFromStream runs

    friend class TPZBackgrounds;
};

// The live backgrounds of the process, each known by a key from 1 to 32766.
class TPZBackgrounds {
public:
    static TPZBackgrounds& Instance();
    int Add(TPZBackground* background);
    void Delete(int key);
    // Repaints the client area of every registered background's control.
    void Invalidate();
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    std::vector<TPZBackground*> FItems;
};

} // namespace kx
