// Bitmap output on printer and metafile canvases: pictures are sent as device-independent images
// stretched into their place (on the printer's pages from their own rows, with the mask as their
// alpha), and elsewhere transparent pictures are clipped through a region made from their mask
// rather than combined pixel by pixel, which a printer cannot do. Every helper absorbs
// its errors: a picture that cannot be converted is simply not printed.
#pragma once

#include <memory>

namespace kx {

class TBitmap;
class TCanvas;

// The whole bitmap stretched to w x h at (x, y).
void PrintBitmap(TCanvas& canvas, int x, int y, int w, int h, TBitmap* bitmap);
// Rows yi .. yi + hi - 1 of the bitmap at their own size at (x, y); newW and newH are not used.
void PrintBitmap1(TCanvas& canvas, int x, int y, int newW, int newH, int yi, int hi, TBitmap* bitmap);
// Rows yi .. yi + hi - 1 with the mask ORed in (transparent parts white), stretched to newW x newH.
void PrintTransparentBitmap1(TCanvas& canvas, int x, int y, int newW, int newH, TBitmap& bitmap,
                             TBitmap& mask, int yi, int hi);
// Rows yi .. yi + hi - 1 stretched to newW x newH at (x, y), drawn only where the mask is not white.
void PrintTransparentBitmap3(TCanvas& canvas, int x, int y, int newW, int newH, TBitmap& bitmap,
                             TBitmap& mask, int yi, int hi);
// A copy of the bitmap whose one-pixel width becomes min(100, w) and whose one-pixel height becomes
// min(100, h), the picture stretched over it: fewer, larger tiles for thin backgrounds.
std::unique_ptr<TBitmap> EnlargeBitmap(TBitmap& bitmap, int w, int h);

} // namespace kx
