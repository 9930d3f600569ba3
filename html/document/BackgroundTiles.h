// The background tiles of a box (a block or a table cell): its background image placed and
// repeated over the padding box as the background position says, with a mask where the tiles leave
// the box transparent. Built once per layout and reused for every paint.
#pragma once

#include "html/styles/StyleProps.h"

#include <QImage>
#include <memory>

namespace kx {

class TBitmap;
class TCanvas;
class TImageObj;
class TSectionList;

// Builds the tiles for a box of w x h pixels. tiledImage gets the image copied to every tile
// position (black elsewhere); unless the tiles are opaque (no mask and repeated both ways),
// tiledMask gets white where the box stays transparent and black where the image covers it (grey
// where a partly transparent pixel of the image covers it partly).
void DoImageStuff(int w, int h, TImageObj& bgImage, const PtPositionRec& prec,
                  std::unique_ptr<TBitmap>& tiledImage, std::unique_ptr<TBitmap>& tiledMask, bool& noMask);

// Asks for a box's background image at layout (when the root shows images): an image that failed
// is dropped, any other waits for its tiles to be built.
void LayoutBackgroundImage(TSectionList* root, TCanvas& canvas, std::unique_ptr<TImageObj>& bgImage,
                           bool& needDoImageStuff);
// Builds the tiles of a box of w x h pixels once its image has come, and clears needDoImageStuff:
// nothing while the image is still coming; an image that failed, or tiles that cannot be built,
// leave the box without a background image.
void PrepareBackgroundTiles(std::unique_ptr<TImageObj>& bgImage, bool& needDoImageStuff, int w, int h,
                            const PtPositionRec& prec, std::unique_ptr<TBitmap>& tiledImage,
                            std::unique_ptr<TBitmap>& tiledMask, bool& noMask);
// Rows row .. row + height - 1 of the tiles as an image to draw over what is there: transparent
// where the mask is white, partly so where it is grey.
QImage TileBand(TBitmap& tiledImage, TBitmap* tiledMask, bool noMask, int row, int height);

} // namespace kx
