/*
 * Sets up the rich-text control as a one-line edit field and switches its no-scrolling mode,
 * keeping the engine's paint mode and the window's paint mode in step with each other and with
 * fitting to the window's width.
 */
#include "richtext/view/control/RteEdit.h"

namespace kx {

TRteEdit::TRteEdit(TComponent* owner) : TRteCustomRichText(owner) {
    WndPaintMode().Include(prOneLineOnly);
    SetBounds(0, 0, 150, 22);
    SetEditBoxModes(TRteEditBoxModes{rteemLimitTextHeight});
    SetSaveFormat("AUTO");
    SetLoadFormat("AUTO");
}

void TRteEdit::SetNoScrolling(bool on) {
    TRtePaintMode& engine = Memo()->PaintMode;
    for (TRteOnePaintMode mode : {prNoScrolling, prLimitHorz}) {
        if (on) {
            engine.Include(mode);
            WndPaintMode().Include(mode);
        } else {
            engine.Exclude(mode);
            WndPaintMode().Exclude(mode);
        }
    }
    SetFitToWindowHorz(on);
    FNoScrolling = on;
}

} // namespace kx
