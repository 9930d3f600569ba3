// The editing level of the rich-text engine, the last of its class chain: every document lives in
// one, also a document made only to be printed. This part of it holds the edit state that the
// editing operations share, the hooks through which the engine reaches its control, the view
// geometry that the control and the print engine set, and the two fonts the engine owns: the
// default font, which a cleared text takes as its current attribute, and the text font, a live
// view of the current attribute.
#pragma once

#include "richtext/view/RteFont.h"
#include "richtext/view/RteRTFTextPaint.h"

#include <functional>
#include <memory>

namespace kx {

class TRteObjectEnv;
class TRteRTFTextInput;

// Whether the engine lays out in screen pixels or in twips (1440 units per inch).
enum TRteScreenResMode : std::uint8_t { rmNormal, rm1440 };

// Where a programmatic cursor move goes (c_move).
enum TRteMoveMode : std::uint8_t {
    rtemLStart,
    rtemLEnd,
    rtemPagUp,
    rtemPagDown,
    rtemHome,
    rtemEnd,
    rtemCLeft,
    rtemCRight,
    rtemCUp,
    rtemCDown,
    rtemWLeft,
    rtemWRight,
    rtemTopLine,
    rtemBottomLine,
    rtemEndOfSelection,
    rtemStartOfSelection,
    rtemFieldStart,
    rtemFieldEnd,
};

// The control's callbacks that take an argument.
using TRteDeleteCellsHook = std::function<void()>;
using TRteMoveObjectHook = std::function<void(TTextObj* entry, int x, int y)>;
using TRteCursorMovedHook = std::function<void(TRteRTFTextInput* engine)>;
using TRteParNotifyEvent = std::function<void(TComponent* sender, TParagraph* par)>;
// Lets the control change a page's height and margins for one page index (twips).
using TRteMeasurePageEvent =
    std::function<void(TComponent* sender, int page, int& bottomMargin, int& topMargin, int& pageHeight)>;

// Where the cursor returns to when it leaves an edit area.
struct TRteEditReturnPoint {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;
};

class TRteRTFTextInput : public TRteRTFTextPaint {
public:
    explicit TRteRTFTextInput(TComponent* owner = nullptr);
    ~TRteRTFTextInput() override;

    // ---- document -------------------------------------------------------------------------------
    // Empties the text, puts the cursor at its start without a selection and takes the default
    // font as the current attribute.
    void Clear() override;
    // The current attribute from a font: font, size, style, colours; objects and measures stay.
    void ApplyFont(TRteFont& font);
    void Assign(TRteRTFText* source) override;
    void LoadFromStreamWithReader(TStream* stream, TRteCustomTextReader* reader) override;
    void ShowCursor() override;
    // Whether the text is empty; tells the control to refresh its attribute display.
    bool GetCharAttr();
    // Moves the cursor as the mode says; with extend the selection runs from where it started (or
    // from the old cursor) to the new place, else it is removed. False when the cursor could not
    // move.
    bool c_move(TRteMoveMode mode, bool extend);

    // ---- view geometry -----------------------------------------------------------------------------
    void SetLogHeight(int h);
    void SetScreenHeight(int h);
    void SetScreenWidth(int w);
    void SetLogWidth(int w);
    void SetFitToWindowHorz(bool on);
    void SetZooming(int z);
    void SetResizing(int r);
    TRteScreenResMode GetScreenResMode() const { return TwipsMode ? rm1440 : rmNormal; }
    void SetScreenResMode(TRteScreenResMode m);
    void SetPaintMode(TRtePaintMode mode);
    int GetXPixelsPerInch() const;
    int GetYPixelsPerInch() const;
    void SetXPixelsPerInch(int x);
    void SetYPixelsPerInch(int y);
    void UpdateZooming();

    // ---- fonts -------------------------------------------------------------------------------------
    TRteFont& DefaultFont() { return *FDefaultFont; }
    TRteFont& TextFont() { return *FTextFont; }

    // ---- hooks into the control ---------------------------------------------------------------------
    TRteHook CharAttrHook;
    TRteDeleteCellsHook DeleteCellsHook;
    TRteHook SaveChangingHook;
    TRteMoveObjectHook MoveObjectHook, MoveObjectXYHook;
    TRteCursorMovedHook CursorMovedHook;
    TRteParNotifyEvent OnNewParCreatedEvent, OnUpdateParAttr;
    // The control's page-measure event, asked when a page is painted onto a canvas.
    TRteMeasurePageEvent OnMeasurePage;
    // Called by the text's vertical layout with true before it places lines on pages and with
    // false after it (a print preprocessor's hook).
    std::function<void(TRteRTFText* text, bool before)> PageBreakHook;
    int Set_TopOffset(TParagraph* par) override;

    // ---- edit state --------------------------------------------------------------------------------
    TRteObjectEnv* ObjectEnv = nullptr; // made and attached by the control
    TRteEditReturnPoint EditReturnPoint;
    std::uint16_t EditFieldTag = 0;
    bool IgnoreLF = false, IgnoreLFAfterCR = false, InputBusy = false, RenumberPending = false,
         DBCSLeadPending = false;
    int HotStyle = -1;
    bool CellTableChanged = false;
    int MergeTableCache = -1;
    // Set while the resolution changes: no attribute notifications, no re-measuring.
    bool UpdateLock = false;

    // ---- state the print engine sets -----------------------------------------------------------------
    bool ReformatLock = false; // a print job is setting the engine up: no page onto a canvas
    int PrintCurrentPar = -1;  // number + 1 of the paragraph being painted; -1 none
    int PrintFirstPar = -1;    // number of the first paragraph of the page being painted
    bool SuppressHeaderText = false, SuppressFooterText = false;

private:
    std::unique_ptr<TRteFont> FDefaultFont;
    std::unique_ptr<TRteFont> FTextFont;
};

} // namespace kx
