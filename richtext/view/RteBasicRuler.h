// The interface of a ruler an application may link to the rich-text control, horizontal or
// vertical. The program has none of its own; the control and its attribute facade write the
// ruler's fields and call its operations (the links may be nil), and the ruler draws from them.
#pragma once

#include "platform/Component.h"

namespace kx {

class TTextHeader;
class TRteCustomRichText;

class TRteBasicRulerType : public TComponent {
public:
    explicit TRteBasicRulerType(TComponent* owner = nullptr) : TComponent(owner) {}

    virtual void SetRtfEdit(TRteCustomRichText* editor) = 0;
    // The engine's screen pixels per inch.
    virtual void SetResolution(int pixelsPerInch) = 0;
    // The cursor paragraph's indents (twips) and, in a table cell, its table's number (else 0).
    virtual void SetIndent(int first, int left, int right, int table) = 0;
    // Pixels from the ruler's left edge to the page's.
    virtual void SetXOffset(int x) = 0;
    virtual void UpdateIntervall() = 0;
    virtual void SetVPageStart(int top, int bottom) = 0;
    // The ruler paints itself again.
    virtual void Invalidate() {}

    TTextHeader* Header = nullptr;
    TRteCustomRichText* Editor = nullptr; // the vertical ruler's editor
    int TextAreaLeft = 0, PageWidth = 0;  // pixels
    int ParLeft = 0, ParWidth = 0;        // the cursor paragraph on the screen, pixels
    int CellWidth = 0;                    // a table cell's width share (255ths of its row)
    int VMark1 = 0, VMark2 = 0;
};

} // namespace kx
