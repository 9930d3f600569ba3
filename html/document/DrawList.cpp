/*
 * Records image draws with their canvas and position, then replays them in the order recorded,
 * skipping records with a null object or canvas.
 */
#include "html/document/DrawList.h"

#include "html/document/ImageObj.h"

namespace kx {

void TDrawList::AddImage(TImageObj* obj, TCanvas& canvas, int x, int topY, int yBaseline, TFontObj* fo) {
    Add(std::make_unique<TImageRec>(TImageRec{obj, &canvas, x, topY, yBaseline, fo}));
}

void TDrawList::DrawImages() {
    for (int i = 0; i < Count(); ++i) {
        const TImageRec& r = *(*this)[i];
        if (r.AObj && r.ACanvas)
            r.AObj->Draw(*r.ACanvas, r.AX, r.AY, r.AYBaseLine, r.AFO);
    }
}

} // namespace kx
