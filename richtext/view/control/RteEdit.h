// TRteEdit: the rich-text control as a one-line edit field (150 x 22 pixels, text that may not grow
// beyond the box, files in the format their content shows). With NoScrolling the text wraps at the
// box's width and the view never scrolls.
#pragma once

#include "richtext/view/control/RteCustomRichText.h"

namespace kx {

class TRteEdit : public TRteCustomRichText {
    Q_OBJECT
    Q_PROPERTY(bool NoScrolling READ NoScrolling WRITE SetNoScrolling)
public:
    explicit TRteEdit(TComponent* owner = nullptr);

    bool NoScrolling() const { return FNoScrolling; }
    void SetNoScrolling(bool on);

private:
    bool FNoScrolling = false;
};

} // namespace kx
