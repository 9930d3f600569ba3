// The document root's list of image drawings deferred to the end of a paint: floating images are
// painted after everything else, so that the text and boxes drawn later in the document do not
// cover them.
#pragma once

#include "html/text/HtmlUtil.h"

namespace kx {

class TCanvas;
class TFontObj;
class TImageObj;

struct TImageRec {
    TImageObj* AObj = nullptr;
    TCanvas* ACanvas = nullptr;
    int AX = 0;
    int AY = 0;         // top of the line the image stands in
    int AYBaseLine = 0; // its base line
    TFontObj* AFO = nullptr;
};

class TDrawList : public TFreeList<TImageRec> {
public:
    void AddImage(TImageObj* obj, TCanvas& canvas, int x, int topY, int yBaseline, TFontObj* fo);
    // Has every recorded image draw itself, in the order recorded.
    void DrawImages();
};

} // namespace kx
