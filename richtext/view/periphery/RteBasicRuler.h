// The interface of a ruler an application may link to the rich-text control, horizontal or
// vertical: a panel (RteCompanionControl.h) whose drawing and user interaction are the concrete
// ruler's. The program has none of its own; the control and its attribute facade write the
// ruler's fields and call its operations (the links may be nil), and the ruler draws from them.
// A concrete ruler takes the calls in any order and with nil arguments.
#pragma once

#include "richtext/view/periphery/RteCompanionControl.h"

namespace kx {

class TTextHeader;
class TRteCustomRichText;

class TRteBasicRulerType : public TRteCompanionControl {
    Q_OBJECT
public:
    explicit TRteBasicRulerType(TComponent* owner = nullptr) : TRteCompanionControl(owner) {}

    // The linked editor: set when linked and when the editor takes the focus; nil releases.
    virtual void SetRtfEdit(TRteCustomRichText* editor) = 0;
    // The engine's screen pixels per inch.
    virtual void SetResolution(int pixelsPerInch) = 0;
    // The cursor paragraph's indents (twips) and, in a table cell, its table's number (else 0).
    virtual void SetIndent(int first, int left, int right, int table) = 0;
    // Pixels from the ruler's left edge to the page's.
    virtual void SetXOffset(int x) = 0;
    virtual void UpdateIntervall() = 0;
    // The top and bottom of the page shown, pixels (the vertical ruler).
    virtual void SetVPageStart(int top, int bottom) = 0;

    TTextHeader* Header = nullptr;        // the linked engine's header: its tab stops and page
    TRteCustomRichText* Editor = nullptr; // the vertical ruler's editor
    int TextAreaLeft = 0, PageWidth = 0;  // pixels
    int ParLeft = 0, ParWidth = 0;        // the cursor paragraph on the screen, pixels
    int CellWidth = 0;                    // a table cell's width share (255ths of its row)
    // Marks of the vertical ruler; the control only resets them.
    int VMark1 = 0, VMark2 = 0;
};

} // namespace kx
