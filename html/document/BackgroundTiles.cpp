/*
 * Builds a box's background tiles in stages and cuts them up for painting. LayoutBackgroundImage
 * asks for the image during layout and sets a flag. PrepareBackgroundTiles waits while the image
 * is still the default placeholder, then calls DoImageStuff. DoImageStuff computes tile positions
 * on each axis with TilesAlong, paints a copy of the picture at each one into tiledImage, and,
 * unless the tiles are opaque, paints a grey-level mask. At paint time, TileBand cuts out a band
 * of rows and turns the mask levels into alpha.
 */
#include "html/document/BackgroundTiles.h"

#include "html/document/ImageObj.h"
#include "html/document/SectionList.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/graphics/Bitmap.h"

#include <QPainter>
#include <algorithm>

namespace kx {

namespace {

// The start of the first tile along one axis for a box of size and an image of size n.
int StartOf(const PositionRec& p, int size, int n) {
    int start = 0;
    switch (p.PosType) {
    case PositionRec::pTop:
    case PositionRec::pLeft:
        start = 0;
        break;
    case PositionRec::pCenter:
        // Example: size 200 and image 50 give a start of 75; a 50% position also gives (200 − 50)
        // × 50 / 100 = 75. The 64-bit product keeps large sizes from overflowing.
        start = size / 2 - n / 2;
        break;
    case PositionRec::pRight:
    case PositionRec::pBottom:
        start = size - n;
        break;
    case PositionRec::PPercent:
        start = static_cast<int>(std::int64_t(size - n) * p.Value / 100);
        break;
    case PositionRec::pDim:
        start = p.Value;
        break;
    }
    // A start of −n lies fully left of the box, and size lies just past its far edge.
    return std::clamp(start, -n, size);
}

// The positions of the tiles along one axis.
std::vector<int> TilesAlong(const PositionRec& p, int size, int n) {
    std::vector<int> out;
    int start = StartOf(p, size, n);
    // A position that does not repeat, or an image with no size, gets exactly one tile.
    if (!p.RepeatD || n <= 0) {
        out.push_back(start);
        return out;
    }
    // The start moves back by whole image sizes until it is at or left of 0, so the tiles cover
    // the box from its first pixel. Example: start 75, n 50, size 200 gives tiles at −25, 25, 75,
    // 125 and 175.
    while (start > 0)
        start -= n;
    for (int v = start; v < size; v += n)
        out.push_back(v);
    return out;
}

// The picture of the image object as pixels.
QImage PictureOf(TGraphic& g) {
    QImage image;
    if (auto* bmp = dynamic_cast<TBitmap*>(&g)) {
        // RGB32 has no alpha, so transparency comes only from the mask. A graphic that is not a
        // bitmap is first drawn into a bitmap of its own size.
        image = bmp->ToImage().convertToFormat(QImage::Format_RGB32);
    } else {
        TBitmap b;
        b.SetSize(g.Width(), g.Height());
        g.Draw(b.Canvas(), TRect{0, 0, g.Width(), g.Height()});
        image = b.ToImage().convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

// An image one pixel wide or high is first stretched over the span it must cover (at most 100
// pixels), so that few copies are needed.
QImage Enlarged(const QImage& image, int w, int h) {
    int nw = image.width(), nh = image.height();
    // Example: a 1×20 image for a box 300 wide becomes 100×20; for a box 50 wide it becomes 50×20.
    if (nw == 1)
        nw = std::clamp(w, 1, 100);
    if (nh == 1)
        nh = std::clamp(h, 1, 100);
    if (nw == image.width() && nh == image.height())
        return image;
    return image.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

void DoImageStuff(int w, int h, TImageObj& bgImage, const PtPositionRec& prec,
                  std::unique_ptr<TBitmap>& tiledImage, std::unique_ptr<TBitmap>& tiledMask, bool& noMask) {
    // Sizes below 1 become 1, so no image is ever empty.
    w = std::max(1, w);
    h = std::max(1, h);
    // Without an image, the tiles, the mask and noMask stay as they were.
    if (!bgImage.Image)
        return;
    // The tiles are opaque only with no mask and repetition on both axes.
    noMask = !bgImage.Mask && prec[0].RepeatD && prec[1].RepeatD;
    QImage picture = Enlarged(PictureOf(*bgImage.Image), w, h);
    QImage mask;
    if (bgImage.Mask)
        mask = Enlarged(bgImage.Mask->ToImage().convertToFormat(QImage::Format_RGB32), w, h)
                   .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int iw = picture.width(), ih = picture.height();

    QImage tiles(w, h, QImage::Format_RGB32);
    // Black where no tile falls; the mask starts white, meaning fully transparent until a tile
    // covers it.
    tiles.fill(Qt::black);
    QImage tileMask;
    if (!noMask) {
        tileMask = QImage(w, h, QImage::Format_RGB32);
        tileMask.fill(Qt::white);
    }
    {
        QPainter p(&tiles);
        // The mask painter starts only when a mask is built. Both painters end when this scope
        // closes, before the images are copied out.
        QPainter pm;
        if (!noMask)
            pm.begin(&tileMask);
        // Rows come from the vertical position (prec[1]) and columns from the horizontal one
        // (prec[0]).
        for (int y : TilesAlong(prec[1], h, ih))
            for (int x : TilesAlong(prec[0], w, iw)) {
                p.drawImage(x, y, picture);
                if (noMask)
                    continue;
                if (!mask.isNull())
                    pm.drawImage(x, y, mask);
                else
                    pm.fillRect(x, y, iw, ih, Qt::black);
            }
    }
    if (!tiledImage)
        tiledImage = std::make_unique<TBitmap>();
    tiledImage->SetPixelFormat(pf24bit);
    tiledImage->SetSize(w, h);
    tiledImage->AssignImage(tiles);
    if (noMask) {
        // Opaque tiles drop any mask left from an earlier build.
        tiledMask.reset();
        return;
    }
    // Grey levels: a picture's partly transparent pixels stay partly transparent.
    if (!tiledMask)
        tiledMask = std::make_unique<TBitmap>();
    std::vector<QRgb> grey;
    // An 8-bit mask with a 256-entry grey palette keeps each level from 0 to 255.
    for (int v = 0; v < 256; ++v)
        grey.push_back(qRgb(v, v, v));
    tiledMask->SetPixelFormat(pf8bit);
    tiledMask->SetPalette(grey);
    tiledMask->SetSize(w, h);
    tiledMask->AssignImage(tileMask);
}

void LayoutBackgroundImage(TSectionList* root, TCanvas& canvas, std::unique_ptr<TImageObj>& bgImage,
                           bool& needDoImageStuff) {
    if (!bgImage || !root || !root->ShowImages)
        return;
    bgImage->DrawLogic(root, canvas, nullptr, 100, 0);
    // An image that failed is dropped, so no tiles are ever built for it.
    if (bgImage->Image == &ErrorBitMap())
        bgImage.reset();
    else
        needDoImageStuff = true;
}

void PrepareBackgroundTiles(std::unique_ptr<TImageObj>& bgImage, bool& needDoImageStuff, int w, int h,
                            const PtPositionRec& prec, std::unique_ptr<TBitmap>& tiledImage,
                            std::unique_ptr<TBitmap>& tiledMask, bool& noMask) {
    if (!needDoImageStuff || !bgImage)
        return;
    // needDoImageStuff stays set, so a later call tries again once the image arrives.
    if (bgImage->Image == &DefBitMap())
        return; // still coming
    // The flag is cleared before building, so a failed build is not retried.
    needDoImageStuff = false;
    if (!bgImage->Image || bgImage->Image == &ErrorBitMap()) {
        bgImage.reset();
        return;
    }
    try {
        DoImageStuff(w, h, *bgImage, prec, tiledImage, tiledMask, noMask);
    } catch (...) {
        // If building throws anything, the box is left with no background image and no tiles.
        bgImage.reset();
        tiledImage.reset();
        tiledMask.reset();
    }
}

QImage TileBand(TBitmap& tiledImage, TBitmap* tiledMask, bool noMask, int row, int height) {
    const QImage tiles = tiledImage.ToImage().convertToFormat(QImage::Format_RGB32);
    // Example: for tiles 100 high, row 90 and height 30 give a band of 10 rows.
    row = std::clamp(row, 0, tiles.height());
    height = std::clamp(height, 0, tiles.height() - row);
    QImage band = tiles.copy(0, row, tiles.width(), height);
    if (noMask || !tiledMask)
        return band;
    const QImage mask = tiledMask->ToImage().convertToFormat(QImage::Format_RGB32);
    // ARGB32 carries the alpha worked out from the mask.
    band = band.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < band.height() && row + y < mask.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(band.scanLine(y));
        const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(row + y));
        for (int x = 0; x < band.width() && x < mask.width(); ++x) {
            // The mask's level is how clear the pixel is.
            const int clear = qGray(m[x]);
            // White is fully transparent, black stays opaque, and a grey level g gives alpha 255 −
            // g (level 64 gives 191).
            if (clear == 255)
                line[x] = qRgba(0, 0, 0, 0);
            else if (clear != 0)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - clear);
        }
    }
    return band;
}

} // namespace kx
