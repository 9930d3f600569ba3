// The paint layer of the rich-text engine: the third level of the engine's class chain, above the
// document store. It binds the store to a canvas (a window's, the printer's, a bitmap's), decides in
// which logical units layout happens and how they map to device pixels, turns character attributes
// into fonts through a cache of measured fonts, and lays the paragraphs out in lines. Painting the
// lines, scrolling and the caret build on it.
//
// Layout needs only a measuring canvas, never a window: the printer's reference device or any
// canvas at the wanted resolution. Every width comes from the font cache, filled through the
// layer's text measure (RteTextMeasure.h), per code point and unhinted.
//
// The class is split over several sources by concern:
//   RteRTFTextPaint.cpp        construction, canvas, resolutions, mapping, page info, small hooks
//   RteRTFTextPaintCoords.cpp  lines at a y, characters at an x, line widths and text bounds
//   RteRTFTextPaintFonts.cpp   attribute to canvas, the font cache, attribute changes, colours
//   RteRTFTextPaintMeasure.cpp measuring paragraphs, number widths, hidden styles
//   RteRTFTextPaintBreak.cpp   breaking a paragraph into lines
//   RteRTFTextPaintLayout.cpp  the whole-text, incremental and paragraph-level layout passes
//   RteRTFTextPaintCells.cpp   table cell widths
//   RteRTFTextPaintSpell.cpp   spelling marks
#pragma once

#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/view/layout/RtePaintTypes.h"
#include "richtext/view/layout/RteTextMeasure.h"
#include "richtext/view/layout/RteViewHost.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QRegion;

namespace kx {

class TBitmap;
class TCanvas;
class TCharacterAttr;
class TRteObjectField;
class TRteRTFTextPaint;
struct TEXTMETRIC;

// The engine's version texts.
extern const char* const ZERozivVersion;
extern const int ZERozivDataVersion;
// The full-screen double buffer that all engines of the process share while they paint.
TBitmap& RteDoubleBuffer();

// How the layer paints and lays out; bit n of the set is member n.
enum TRteOnePaintMode : std::uint8_t {
    prIntersectClip,
    prOnlyPaintLine, // printing: white background, only the lines are painted
    prIgnoreFitToWindow,
    prIgnoreZooming,
    prNoCursor,
    prNoScrolling,
    prTransparent,
    prHideAutoNewPage,
    prHideManualPage,
    prShowHidden,
    prWait, // nothing is laid out or painted
    prIgnoreLeftOffset,
    prIgnoreSelections,
    prIgnoreHyperlinks,
    prIgnoreHeight,
    prIgnoreDefaultBKColor,
    prWhiteIsTransparent,
    prHideHalfLines,
    prUsePageBreaks,
    prIgnoreBKColor,
    prOneLineOnly,
    prLimitHorz,
    prDontChangeClipping,
    prIgnoreParagraphFormat,
    prUsePaper,
    prAllTransparent,
};
using TRtePaintMode = TRteSet<TRteOnePaintMode, std::uint32_t>;

// What breaking a paragraph changed, for the painter: nothing, some lines (flagged listMustPaint),
// the paragraph (line heights changed) or everything below it (the paragraph's height changed).
enum TDoRefresh : std::uint8_t { refreshNone, refreshSomeLin, refreshPar, refreshAll };

// The double-byte switches of the control's DBCSMode. Text is kept per code point, so no character
// is a lead byte unless the DBCS event says so.
enum TRteDBCSModeItem : std::uint8_t {
    rtedb_Enabled,
    rtedb_OnlyNotANSIChar,
    rtedb_CalcCharWidth,
    rtedb_NoWordWrapAtSpace,
};
using TRteDBCSMode = TRteSet<TRteDBCSModeItem, std::uint8_t>;

// The control's edit-box modes, copied into the engine.
enum TRteEditBoxMode : std::uint8_t {
    rteemLimitTextHeight,
    rteemLimitTextWidth,
    rteemAutoSizeWidth,
    rteemAutoSizeHeight,
    rteemCheckCursorMovement,
    rteemCheckTextFlow,
};
using TRteEditBoxModes = TRteSet<TRteEditBoxMode, std::uint8_t>;

// Lets the application change a font's measures once they are taken: widths of codes 0-256,
// line height, base line and the font's charset.
using TRteMeasureFontEvent =
    std::function<void(TRteRTFTextPaint* memo, const std::string& fontname, int& fontcharset, int& height,
                       int& base, std::int32_t (&widths)[257], const TEXTMETRIC& metrics)>;
// Asked after every font selection; clearing ignore scales the entry's widths and heights.
using TRteMeasureCharEvent = std::function<void(TComponent* sender, bool& ignore, double& widthMul,
                                                double& heightMul, const TAttr& pa)>;
// Renews the spelling marks of a paragraph in place of the layer's own word walk.
using TRteSpellcheckParEvent = std::function<void(TComponent* sender, TParagraph* par)>;
// Checks one word. result bit 0: correct; bit 1: misspelled; bit 2: positions holds up to 8
// increasing hyphenation positions (index in the word; 0 ends the list).
using TRteWordCheckEvent = std::function<void(TComponent* sender, const std::u32string& word,
                                              std::uint8_t (&positions)[8], std::uint8_t& result)>;
// Whether a character is the first half of a double-byte pair.
using TRteDBCSLeadByteEvent =
    std::function<void(TComponent* sender, bool& isLead, char32_t ch, const TAttr& attr, int charset)>;

// The control's callbacks; an unset one is skipped.
using TRteHook = std::function<void()>;
// Told that the text height changed; true when the view's width changed because of it (a scroll
// bar came or went), so that the text must be broken again.
using TRteVScrollRangeHook = std::function<bool()>;

// What SetCanvasAttr decided for the painter beyond the canvas's font, brush and pen.
struct TRteCanvasAttrState {
    bool Underline = false;
    bool DoubleUnderline = false;
    bool SuperScript = false;
    bool SubScript = false;
    bool MisSpelled = false;        // a wavy line in rteMisspelledTextColor
    bool SpecialBackground = false; // a special style gave the background colour
    bool HotUnderline = false;
    TColor UnderlineColor = clBlack; // the pen colour
    int FontPixelSize = 0;           // the font's character height in logical units
};

// How often texts were laid out in this process: whole texts (a pass of ReformatAll over every
// paragraph) and single paragraphs broken into lines. Benchmarks and tests read them.
struct TRteLayoutCounters {
    std::uint64_t FullLayouts = 0;
    std::uint64_t ParagraphLayouts = 0;
};

class TRteRTFTextPaint : public TRteRTFTextIo {
public:
    explicit TRteRTFTextPaint(TComponent* owner = nullptr);
    ~TRteRTFTextPaint() override;

    // ---- canvas, resolution and mapping ----------------------------------------------------------------
    // A new canvas is initialised (CanvasInit); nil stops all layout and painting (prWait).
    void SetCanvas(TCanvas* canvas);
    TCanvas* Canvas() const { return FCanvas; }
    // A second canvas whose font follows the canvas font and on which widths are measured, with
    // factors for its widths and heights; nil removes it.
    void SetReferenceCanvas(TCanvas* canvas, double widthFactor = 1.0, double heightFactor = 1.0);
    // The measure of text; nil goes back to the canvas's own. The owner keeps it alive.
    void SetTextMeasure(TRteTextMeasure* measure);
    TRteTextMeasure& TextMeasure() const;
    // Clears the font cache and takes the canvas's technology and resolutions.
    void CanvasInit();
    // The effective resolution, the header's resolutions and the zoomed screen resolution.
    void UpdateResolution();
    // The header's resolutions (0: the layout or screen resolution), scaled by Zooming; lays the
    // text out again when they changed.
    void SetXYPixelsPerInch(int x, int y);
    // The anisotropic mapping of TwipsMode on the canvas (effective-resolution units per inch).
    void SetThisViewPort(bool force) override;
    void SetNormalViewPort(TCanvas& dc);
    void SetCompatibleViewport(TCanvas& dc);
    // The background colour: white while printing lines, else the control's colour.
    TColor Color() const;
    void Clear() override;
    void UpdateClipRect();

    // ---- coordinates ----------------------------------------------------------------------------------
    // The paragraph and line at logical (x, y); past the end the last line. Always true.
    bool Get_Lin_from_Y(TParagraph*& par, TLine*& line, int y, int x);
    int Get_Y_from_Lin(const TLine* line) const { return line ? line->Y : 0; }
    // Logical x of character position pos of a line.
    int Get_lX_from_Cp(TParagraph* par, TLine* line, int pos);
    // The same in screen pixels.
    int Get_X_from_Cp(TParagraph* par, TLine* line, int pos);
    // The position nearest to logical x (for vertical cursor moves).
    int Get_Cp_from_LX(TParagraph* par, TLine* line, int x);
    // The position under a pointer at x (for clicks).
    int Get_Cp_from_X(TParagraph* par, TLine* line, int x);
    // The free width of a line in its paragraph.
    int GetWidthOfAlignedPar(TParagraph* par, TLine* line);
    // Width of the line's text without trailing spaces and tabs.
    int Get_LineWidth(TLine* line);
    // The text's rectangle in pixels; returns its bottom.
    int GetTextBounds(TRect& rect);
    // Bottom of the text in screen pixels (also kept, with the logical value).
    int GetTextHeight();
    // Height of the lines numbered from .. to, counted over the whole text.
    int GetTextHeightFromTo(int from, int to);
    virtual std::u32string GetParText(TParagraph* par);
    virtual std::string GetParDescription(TParagraph* par);

    // ---- the host window ------------------------------------------------------------------------------
    // The window that shows the view (nil: none); the engine keeps a caret on it.
    void SetHost(TRteViewHost* host);
    TRteViewHost* Host() const { return FHost; }
    TCaret* Caret() const { return FCaret.get(); }
    // The host's paint event: paints the rectangle (pixels; nil: the whole view). Everything the
    // view paints on a window is painted from here.
    void PaintEvent(const TRect* update);
    // Whether a paint event (or a print job) is painting now.
    bool InPaintEvent() const { return FPaintDepth > 0; }

    // ---- painting (RteRTFTextPaintView.cpp, RteRTFTextPaintLine.cpp, RteRTFTextPaintRuns.cpp) ----------
    // Paints the whole view; with a host outside its paint event, marks it for painting instead.
    virtual void Paint();
    // Empties the object rectangles and the hot spots, then Paint; nothing while painting is held.
    void RePaint() override;
    // Paints a rectangle given in pixels.
    void Paint_Rec(int x, int y, int w, int h);
    // Paints the lines that cross a logical rectangle and fills the rest below them.
    void Paint_lRec(int x, int y, int w, int h);
    // Sets up one line's paint description and paints it; with a host outside its paint event the
    // line's rectangle is marked for painting instead.
    void Paint_line(TParagraph* par, TLine* line);
    // Paints one line as described (nil par and line: only the page background of the record).
    void PaintLineWithOpt(TParagraph* par, TLine* line, TRtePaintLineOpt& opt);
    // The text area and the in-line areas of a line at x0 (the scroll offset) and y.
    void CalcLeftRightArea(TRtePaintLineOpt& opt, int x0, int y, TParagraph* par, TLine* line);
    // The header (header true) or footer text of the page that the line starts or ends.
    void PaintHeaderFooterArea(bool header, TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    // The pixel rectangle a line covers on the view, page areas included.
    TRect LineScreenRect(TParagraph* par, TLine* line);
    // Tiles the background picture into a rectangle and calls the paint-background event; true when
    // a picture was drawn.
    int DrawBackgr(TCanvas& canvas, const TRect& rect, int offx, int offy, TParagraph* par,
                   TLine* line) override;

    // ---- objects (RteRTFTextPaintObjects.cpp) ------------------------------------------------------------
    // Positioned objects of the edited text part: with a region, they cut themselves out of it;
    // painted now (now), or only the opaque ones in front of the text.
    void PaintObjStack(QRegion* region, bool now);
    void PaintObjStackOfText(QRegion* region, bool now, TRteWorkOnOptions kind);
    // Draws one object (its text object entry) into dest.
    void StretchDraw(const TRect& dest, const TRect& src, int w, int h, TTextObj* obj);
    // Moves the window controls of the objects to their places.
    void MoveObjects();
    void UpdateObject(TRteObjectBase* object) override;
    int UpdateObjectBoundScreen(TRteObjectBase* object) override;
    int UpdateObjectBoundCanvas(TRteObjectBase* object) override;
    // Renews the spelling marks of the cursor paragraph and repaints its lines when a mark changed.
    void ReSpellCheckPar(bool force);
    // The bookmark name of a run handed to the draw-text event, and the target of its hyperlink.
    std::string _InternReadBookmark(const TRteDrawTextEventPar& par) const;
    std::u32string _InternReadHyperlinkURL(const TRteDrawTextEventPar& par) const;

    // ---- scrolling (RteRTFTextPaintScroll.cpp) -----------------------------------------------------------
    // Scroll by d pixels towards the end / the start of the text, and horizontally.
    void scroll_up(int d);
    void scroll_down(int d);
    void scroll_left(int d);
    void scroll_right(int d);
    void VNowScroll(TScrollCode code, int pos);
    void HNowScroll(TScrollCode code, int pos);
    // Called before every scroll with the distance; the input level uses it.
    virtual void ScrollFrame(int /*dx*/, int /*dy*/) {}
    // The scroll bars' values: vertical shifted so that the range fits 15 bits.
    TRteScrollRange CalcVScrollRange();
    TRteScrollRange CalcHScrollRange();
    // The scroll ranges changed: the control's hooks, else the host's bars. The vertical answer is
    // whether the view's width changed with it.
    bool DoSetVScrollRange();
    void DoSetHScrollRange();

    // ---- caret and cursor (RteRTFTextPaintCursor.cpp) ----------------------------------------------------
    // Brings the cursor into view and updates the caret.
    virtual void ShowCursor();
    // Recomputes the caret and tells the control.
    virtual void CheckCursor();
    // The caret's height, width and y.
    void Calc_CursorYH();
    // Places the cursor at a view point (logical); false while printing.
    virtual bool c_pos(int x, int y, bool clearSel, bool show);
    // Moves the cursor forward over zero-width characters (unless it may stand on them).
    void c_update();
    // A block of 2 pixels at a position painted after the text in colour; nil par or line removes it.
    void SetCursorRect(TParagraph* par, TLine* line, int pos, TColor colour);
    // Adds GUI update kinds (1 layout, 3 cursor and attributes, 4 edit state, 8 horizontal
    // scroll); the first pending kind posts an update to the host.
    void UpdateGUI(int kinds);
    void EditState() { UpdateGUI(rteGuiEditState); }
    // The pending kinds, emptied: what the host's deferred update carries out.
    int TakeGuiUpdate();

    // ---- selection (RteRTFTextPaintSelect.cpp) -----------------------------------------------------------
    bool GetSelPosLen(int& pos, int& len);
    void SetSelPos(int pos);
    void SetSelLen(int len);
    // Selects len characters from the absolute position pos (0: no selection).
    void SetSelPosLen(int pos, int len);
    // Selects pages first .. last - 1 (counted from 1; equal: that page).
    void SetSelectedPages(int first, int last);
    void GetSectionPages(int first, int last);
    void SelectThisRow(TParagraph* par, int count);
    void SelectThisColumn(TParagraph* par);

    // ---- page info and edit boxes (RteRTFTextPaint.cpp, RteRTFTextPaintEditBox.cpp) ----------------------
    // Text offsets and layout width from the page and the view; lays out again when the width
    // changed, and always with force.
    void UpdatePageInfo(bool force) override;
    // Whether a typed character still fits the paragraph and text length limits.
    bool MayTypeCharacter(char32_t ch, int extra);
    // The edit-box size test; true when the text overflows its box.
    virtual bool TestNowTextSize();
    // Makes or frees the shadow store of the edit-box modes and runs a size test.
    void UpdateEditBoxMode();
    // Asks for a size test at the next layout (an edit changed the text).
    void RequestSizeTest() { FSizeTestRequested = true; }
    // Keeps the text, cursor and current attribute as they are before a change, for
    // rteemLimitTextHeight to take back.
    void SaveEditBoxState();
    // Writes the text beyond the box's height (from its first line that does not fit) as RTF, and
    // deletes it here; false when everything fits.
    bool TakeOverflow(TStream& rtf);

    // ---- fonts ---------------------------------------------------------------------------------------
    // The special style (insert point, hidden, hyperlink, ...) the attribute is shown in, or nil.
    TCharacterAttr* GetSpecialTextStyle(const TAttr& attr) const;
    // Canvas font, brush and pen for the attribute (nil: CurrentAttr) in a paragraph.
    void SetCanvasAttr(TAttr* attr, TParagraph* par);
    // The steps of SetCanvasAttr: colours and background, then styles and size.
    TColor SetCanvasColors(const TAttr& a, TCharacterAttr* special, bool hot, bool paper);
    int SetCanvasStyles(const TAttr& a, TCharacterAttr* special, bool hot, bool paper, bool merge,
                        TColor& pen);
    // Makes the attribute's font current in the font cache, measuring it when it is new, and sets
    // the canvas for it.
    void SetGlobalVar(const TAttr& attr) override;
    int FontCharWidth(char32_t c) override;
    void ClearFontCache() override;
    void SetCharAttr(TLine* line, int index, const TAttr& attr, TAttrWhatSet parts) override;
    // Applies the parts of attr to the selection (cells or characters) and to CurrentAttr, then
    // lays out and repaints.
    void SetActAttr(const TAttr& attr, TAttrWhatSet parts) override;
    // Adds or removes styles of the selection; an empty set replaces the style by none.
    void TextStyle(TWrtStyles style, bool on);
    void SetColorTable(int index, TColor color);
    TColor GetColorTable(int index) const;

    // ---- layout --------------------------------------------------------------------------------------
    static TRteLayoutCounters& LayoutCounters();
    void ReformatAll() override;
    void ReformatText(bool measure) override;
    // Re-breaks the paragraphs marked paprMustReformat (all after a width change).
    void Reformat(bool measure);
    TDoRefresh ReformatPar(TParagraph* par) { return reformat_par(par, true); }
    // Measures and breaks par and all after it; returns the bottom of the last line.
    int ReformatAllPar(TParagraph* par);
    // Lays out the header and footer texts.
    void ReformatSpecial();
    void ReformatVisible();
    // Re-breaks the paragraphs from par on that lie beside positioned objects; true when one was.
    bool ReformatParagraphsWithGraphics(TParagraph* par);
    // Measures one paragraph: every character's width, height and base line.
    void InitializePar(TParagraph* par);
    // Re-measures the field objects of a line (all lines for nil), then recalculate_par.
    void ReInitializePar(TParagraph* par, TLine* line);
    // Breaks one paragraph into lines; with compare it tells what changed.
    TDoRefresh reformat_par(TParagraph* par, bool compare = false);
    int SetStringAt(TParagraph* par, TLine* line, int pos, int replaceLen, std::u32string_view text) override;
    // Resolutions, page info and the vertical layout of every text.
    void SetTopOffset();
    int Set_TopOffset(TParagraph* par) override;
    void InitHiddenTextAttrStyle();
    void DBCSIsDBCSLeadByte(bool& isLead, char32_t ch, const TAttr& attr, int charset);
    int GetNumberExtra(TParagraph* par, TLine* line) override;
    // Sets a table cell to a new width by moving its right border; the change in logical units.
    int Set_CellWidth(TParagraph* par, int newWidth, bool wholeColumn);
    // Renews the spelling marks of a paragraph; true when a misspelled mark changed.
    bool new_spellcheck_par(TParagraph* par, bool recheck);
    bool spellcheck_par(TParagraph* par) { return new_spellcheck_par(par, false); }

    // ---- state -----------------------------------------------------------------------------------------
    int LayoutRes = 1440;                  // units per inch in TwipsMode
    TPoint PageOrigin;                     // device pixels where the twips mapping puts logical 0, 0
    int EffectiveRes = 1440;               // logical units per displayed inch in TwipsMode
    int ZoomedScreenRes = 96;              // screen resolution at the zoom
    int DeviceTechnology = 0;              // of the canvas
    int ScreenWidth = 0, ScreenHeight = 0; // view size, pixels
    int LogWidth = 0, LogHeight = 0;       // view size, logical units
    int ViewLeft = 0, ViewTop = 0;         // the text area inside the control, pixels
    int ScrollX = 0, ScrollY = 0;          // logical
    TRtePaintMode PaintMode;
    bool PrintingToDevice = false; // the print engine paints on the printer
    bool Printing = false;         // a print job runs: the mapping goes to PrintingCanvas
    TCanvas* PrintingCanvas = nullptr;
    bool ForeignCanvas = false; // the control draws into another canvas
    TColor DeskColor = clBtnShadow;
    TColor HighLightColor = clHighlight, HighLightTextColor = clHighlightText;
    int TextHeight = 0, TextHeightPixels = 0;
    bool WYSIWYG = false; // measure on the printer's reference device when one is open

    bool WordWrap = false;                   // break lines at the view's width instead of the page's
    int TextLeftBase = 0, TextRightBase = 0; // pixels beside the text, set by the control
    int TextRightOffset = 0;                 // pixels right of the text
    int LayoutWidthPixels = 0;
    TRect ClipRect;        // the store's clip rectangle, pixels
    TRect ClipRectLogical; // the same in logical units
    bool ClipOn = false;

    bool LayoutSuspended = false;
    // A layout pass was skipped while layout was suspended: the lines may not match the text.
    bool LayoutStale = false;
    bool PaintHold = false;
    bool LayoutBusy = false;
    bool ReformatBusy = false;
    bool DeferTopOffset = false;
    bool SequentialLayout = false; // engines of embedded texts stack lines and stop early
    bool KeepLineBreaks = false;   // the text carries its own word wrap: every paragraph keeps its lines
    bool RecalcOnly = false;       // breaking only recalculates tab widths and justification
    int MaxLineChars = 0;          // characters per line; 0 = no limit
    TRteDBCSMode DBCSMode;
    TRteEditBoxModes EditBoxModes;
    bool HideAutomatic = false;
    TWrtStyles HiddenStyleMask;
    std::uint8_t SpecialText = 0;   // 1 while a header text, 2 while a footer text is laid out
    bool CursorOnZeroWidth = false; // the cursor may stand on zero-width characters
    bool ShowEmptyNumber = false;   // an empty numbered cursor line shows its number
    bool IgnoreBorderDistances = false;
    bool KeepTextObjects = false;          // layout neither marks nor deletes text objects
    int& SelCellCount = SelectedCellCount; // the store's count of selected cells, under the painter's name
    bool AttrLock = false;                 // attribute changes are refused
    bool CellResizing = false;             // a table cell's width is being changed
    int MaxLength = 0, MaxParMustLength = 0;
    bool SpellSuspended = false;
    bool SpellTypingWord = false; // the word at the cursor is being typed: it is not checked yet
    bool SpellRecheckPending = false;

    // Font state for SetCanvasAttr.
    TRteCanvasAttrState CanvasAttrState;
    TParagraph* HotPar = nullptr; // the paragraph under the mouse that the control marked hot
    int HighlightedObjectNo = 0;  // a field shown in the highlight colour
    TColor HighlightFieldColor = clHighlight;
    int OneTimeFontHeight = 0; // replaces the next font height once
    bool MeasuringNumberText = false;
    bool MeasuringFieldObject = false;

    // Painting and the view.
    bool NoOutput = false;             // painting is off (the control shows nothing)
    bool SuppressLinePainting = false; // the control paints no single lines now
    bool HeaderFooterPainting = false; // a print road paints header or footer lines
    TRtePrintOptions PrintOptions;
    bool BackgroundScrolling = true;               // the background picture scrolls with the text
    bool ZoomBackground = false;                   // the background picture's tiles follow the zoom
    int RulerDragX = -1;                           // x of a ruler drag line on the view, pixels; -1 none
    int PrintRangeFirst = -1, PrintRangeLast = -1; // paragraphs a print job paints; -1 none
    int SmallTextBlock = 0;                        // text below this height (logical) is drawn as a block
    bool PostGuiAlways = false;                    // every UpdateGUI posts to the host
    bool PutCursorLineOnTop = false;               // one-shot: ShowCursor puts the cursor line at the top
    bool Scrolling = false;                        // a scroll runs: objects are not painted in the text pass
    bool ObjectsLocked = false;                    // window-control objects are not drawn with the lines
    bool FullWidthParBackground = false;           // paragraph backgrounds span the whole line
    int CaretWidth = 0;                            // caret width in insert mode, pixels; 0: one
    int CursorHeight = 16, CursorWidth = 1;        // the caret, logical units
    std::vector<TRteObjectRect> ObjectRects;       // in-line objects as last painted, at most 30
    std::vector<TRect> HotSpots; // hyperlink areas the control tracks; emptied with each full paint
    // The block painted after the text by SetCursorRect.
    TParagraph* CursorRectPar = nullptr;
    TLine* CursorRectLine = nullptr;
    int CursorRectPos = 0;
    TColor CursorRectColor = clBlack;

    // Hooks and events.
    TRteHook PaintStartHook, PaintEndHook, CPChangedHook, HScrollRangeHook, LayoutChangedHook;
    TRteHook ParChangeHook;
    TRteVScrollRangeHook VScrollRangeHook;
    TRteDrawTextEvent OnDrawText;
    TRteDrawBackgroundEvent OnPaintBackground;
    TRtePageGapTextEvent OnPageGapText;
    TRteChangeBoxEvent OnChangeBox;
    TRteTextFlowEvent OnTextFlowOut;
    TRteCaretMovedEvent OnXPosChanged, OnYPosChanged;
    TRteMeasureFontEvent OnMeasureFont;
    TRteMeasureCharEvent OnMeasureChar;
    TRteSpellcheckParEvent OnSpellcheckPar;
    TRteWordCheckEvent OnWordCheck;
    TRteDBCSLeadByteEvent OnDBCSLeadByte;

    // The engine that keeps the text before a change for the edit-box modes.
    std::unique_ptr<TRteRTFTextIo> EditBoxShadow;

protected:
    // Whether the layer can lay out at all: it has a canvas.
    bool HasLayout() const { return FCanvas != nullptr; }
    // Whether a layout entry must do nothing now.
    bool LayoutStopped() const { return LayoutLocked || LayoutSuspended || PaintMode.Has(prWait); }

private:
    // Where the font cache measures: a reference canvas, the canvas, the printer's reference
    // canvas at the canvas's resolution, or at the printer's own resolution scaled back.
    enum class TMeasureDevice { Reference, Canvas, Printer, PrinterScaled };
    TMeasureDevice MeasureDevice() const;
    TCanvas* PrepareMeasureCanvas(TMeasureDevice device);
    // Widths of first..last in the canvas font, measured where the cache measures.
    bool MeasureWidths(char32_t first, char32_t last, int* widths);
    // Measures the entry in slot for the attribute (its canvas font is set first).
    void MeasureFont(int slot, const TAttr& attr);
    void ApplyMeasureCharEvent(TRteFontCacheEntry& e, const TAttr& a);
    // SetThisAttr with the parts of an attribute change.
    void ApplyParts(TLine* line, TAttr& attr, TAttrWhatSet parts, const TAttr& src, const char32_t* ch);
    void ProbeCharset(int font);
    // Measures one paragraph's lines (InitializePar without its guards).
    void MeasurePar(TParagraph* par);
    void MeasureObject(TParagraph* par, TLine* line, int index, TAttr& a);
    void MeasureField(TRteObjectField& field, TAttr& a);
    // The number-extra rule with the line's facts given.
    int NumberExtra(TParagraph* par, bool firstLine, bool hasChars, bool cursorLine);
    // The width character i adds at x while a line is walked for coordinates; spaceIndex counts
    // the widened spaces passed.
    int WalkWidth(TParagraph* par, TLine* line, int i, int x, int& spaceIndex);
    int LineStartX(TParagraph* par, TLine* line, bool minimum);
    int LeftTextOffset() const { return ScreenToTwip(TextLeft + PageLeftOffset); }
    bool HasPositionedObjects();
    // The steps of reformat_par (RteRTFTextPaintBreak.cpp): the new lines made from the old ones,
    // each started (its room), scanned (how many characters it takes), ended at a break point,
    // filled and justified; then the marks placed and the lines settled.
    struct TBreakPar;
    struct TBreakLine;
    struct TCopied;
    TLine* BreakIntoLines(TBreakPar& b);
    // The room that objects beside the paragraph take from a line of that height.
    int PictureIndent(const TBreakPar& b, int height);
    TBreakLine StartLine(const TBreakPar& b, TLine* nl);
    void ScanLine(const TBreakPar& b, TBreakLine& m);
    void EndScan(const TBreakPar& b, TBreakLine& m);
    TCopied CopyIntoLine(TBreakPar& b, TBreakLine& m, TLine* nl);
    void Justify(const TBreakPar& b, const TBreakLine& m, TLine* nl, bool more);
    void PlaceMarks(const TBreakPar& b, TLine* newFirst);
    TDoRefresh SettleLines(TParagraph* par, TLine* oldFirst, TLine* newFirst, int oldTotal, bool compare);
    // One walk of Reformat over the paragraphs (all: every one is broken again); true when the
    // view's width changed under it.
    bool ReformatPass(bool measure, bool all, bool objects, int parCount);

    TCanvas* FCanvas = nullptr;
    TCanvas* FReferenceCanvas = nullptr;
    double FReferenceWidthFactor = 1.0, FReferenceHeightFactor = 1.0;
    TRteTextMeasure* FMeasure = nullptr;
    std::vector<TFont> FEntryFonts; // the canvas font each cache entry was measured in
    int FCanvasFontEntry = -1;      // the entry whose font is on the canvas; -1 unknown
    bool FMeasuring = false;
    bool FSizeTestPending = false;
    TParagraph* FLastTextStylePar = nullptr;

    // ---- painting and the view ----
    // One paint pass: the double buffer, the clip region and the hooks, undone on every way out.
    void PaintRectPass(int x, int y, int w, int h);
    // The page areas, background, selection and plain-text attributes of Paint_line.
    void SetupLineOpt(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int y);
    void SetupPageAreas(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int y, int x0);
    void SetupSelection(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    // The x shift of a centred or right-aligned line: half or all of its free width.
    int AlignOffsetOf(TParagraph* par, TLine* line);
    // The brush, font and pen of a run or an area fill.
    void SetRunColors(const TRtePaintLineOpt& opt, const TAttr& a, bool selected);
    void PaintPageDecoration(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    void PaintGapLine(const TRtePaintLineOpt& opt, TLine* line);
    void PaintDesk(const TRtePaintLineOpt& opt);
    void PaintNumberText(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    void PaintDescription(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    void PaintBandObject(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    void PaintWindowObjects(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    // The characters of a line in runs, with their marks and lines; returns the x after the text.
    int PaintRuns(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    void PaintOneRun(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int from, int to, int x,
                     const std::vector<int>& advances, bool selected);
    void PaintEndMark(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int x);
    void PaintBorders(TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    void PaintObjectChar(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int index, int x);
    void PaintField(TRtePaintLineOpt& opt, TRteObjectField& field, TParagraph* par, TAttr a, int x);
    void FillRect(const TRect& r, TColor color);
    // Fills with the line's background: its shading, nothing on paper or when transparent, the
    // background picture, or the view's colour.
    void FillWithBackground(const TRect& r, const TRtePaintLineOpt& opt, TParagraph* par, TLine* line);
    // Whether the painting goes to paper (or a page image): no selection, no page decoration.
    bool OnPaper() const { return Printing || PaintMode.Has(prOnlyPaintLine) || PaintMode.Has(prUsePaper); }
    void DrawTextEvent(TRteDrawTextEventMode mode, const TRect& r, TParagraph* par, TLine* line, int pos,
                       std::u32string text);
    // The widths of the page gap above a page-starting line and below a page-ending one that the
    // desk takes, logical.
    int TopDeskHeight(const TLine* line) const;
    int BottomDeskHeight(const TLine* line) const;
    // The logical width of the view: the host's client width, else LogWidth.
    int ViewWidth() const;
    // Adds an in-line object's rectangle to the table of at most 30.
    void RecordObjectRect(TTextObj* obj, int x, int y, int w, int h);
    void PaintPlaceholder(const TRect& r, TTextObj* obj);
    // Paints or, outside a paint event, marks a pixel rectangle of the view.
    void RefreshRect(const TRect& pixels);
    void RefreshAll();
    // The caret follows the cursor on the host.
    void UpdateCaret();
    // Blits the view by (dx, dy) pixels and paints the uncovered strip (all when too far).
    void ScrollView(int dx, int dy, bool full);
    // Moves the text right by dl logical units (left when negative) and repaints what it uncovered.
    void ScrollHorizontally(int dl);
    bool VScrollAllowed() const;

    TRteViewHost* FHost = nullptr;
    std::unique_ptr<TCaret> FCaret;
    int FPaintDepth = 0;
    bool FGuiPostMissed = false;
    int FLastCaretX = -1, FLastCaretY = -1;
    bool FSizeTestRequested = false;
    bool FSizeTestRunning = false;
    bool FFlowInProgress = false;
    int FSavedCPPos = 0;
    TAttr FSavedAttr;
    bool FSelPosGiven = false, FSelLenGiven = false;
    int FSelPos = 0, FSelLen = 0;
    bool FFullScreenBuffer = false; // the view is painted through RteDoubleBuffer
    bool FRegionClip = false;       // positioned objects cut themselves out of the clip
};

// Defers the layout of a text over a set-up of many steps (a document loaded; fonts, margins,
// paper and resolution set one by one): while it lives no step lays the text out, and printing
// lays it out once, for the printer's page. At its end a text left stale is laid out once.
class TRteLayoutDeferral {
public:
    explicit TRteLayoutDeferral(TRteRTFTextPaint& engine) : FEngine(engine), FSaved(engine.LayoutSuspended) {
        engine.LayoutSuspended = true;
    }
    ~TRteLayoutDeferral() {
        FEngine.LayoutSuspended = FSaved;
        if (FSaved || !FEngine.LayoutStale)
            return;
        try {
            FEngine.ReformatAll();
        } catch (...) {
            // The text stays stale; the next layout that is asked for catches up.
        }
    }
    TRteLayoutDeferral(const TRteLayoutDeferral&) = delete;
    TRteLayoutDeferral& operator=(const TRteLayoutDeferral&) = delete;

private:
    TRteRTFTextPaint& FEngine;
    bool FSaved;
};

} // namespace kx
