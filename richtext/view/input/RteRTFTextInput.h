// The editing level of the rich-text engine, the last of its class chain: every document lives in
// one, also a document made only to be printed. This part of it holds the edit state that the
// editing operations share, the hooks through which the engine reaches its control, the view
// geometry that the control and the print engine set, and the two fonts the engine owns: the
// default font, which a cleared text takes as its current attribute, and the text font, a live
// view of the current attribute.
//
// The class is split over several sources by concern:
//   RteRTFTextInput.cpp          construction, Clear, fonts, view geometry
//   RteRTFTextInputMove.cpp      cursor moves by character, word, line, page and mode
//   RteRTFTextInputSelect.cpp    marking the selection, block marking, hot text under the mouse
//   RteRTFTextInputEditArea.cpp  confining the cursor to edit fields
//   RteRTFTextInputTyping.cpp    typed characters and the control keys
//   RteRTFTextInputDelete.cpp    deleting the selection, marked characters, paragraphs
//   RteRTFTextInputSpecial.cpp   footnote marks and insert points
//   RteRTFTextInputPar.cpp       paragraph formats, page size
//   RteRTFTextInputTable.cpp     making tables, cell properties, table definitions
//   RteRTFTextInputMerge.cpp     copying paragraphs and characters for a mail merge
//   RteRTFTextInputObjects.cpp   putting objects into the text, the sizing frame's slots
#pragma once

#include "richtext/view/input/RteFont.h"
#include "richtext/view/input/RteParChanges.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The control's edit-box hand-over: the cursor or a key (8 Backspace, 0 a move) leaves the box
// upwards (direction 1) or downwards (0); true when another box took the input over.
using TRteEditBoxLeaveHook = std::function<bool(int direction, char32_t key)>;
// The control's hot-text events: lit at a place with its attribute, or no longer lit.
using TRteActivateHotStyleHook = std::function<void(TAttr* attr, TParagraph* par, TLine* line, int pos)>;
// Lets the owner's style collection set a new paragraph up.
using TRteStyleParHook = std::function<void(TParagraph* par)>;

// Where the cursor returns to when it leaves an edit area.
struct TRteEditReturnPoint {
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;
    bool Forward = true; // the direction of the move
    bool Search = false; // the move may look for the next field
};

// One entry of the text's merge-copy cache: a table definition of the source and its copy here.
struct TRteMergeTableMap {
    int Source = -1;
    int Target = 0;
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
    // The system's beep for a refused key; silent without a widget application.
    void MessageBeep() override;
    // Whether the text is empty; tells the control to refresh its attribute display.
    bool GetCharAttr();

    // ---- cursor movement (RteRTFTextInputMove.cpp) ------------------------------------------------
    // Each moves count steps; extend extends the selection, show scrolls the cursor into view (else
    // only its rectangle is recomputed). Moves stop at the edges of the text.
    virtual void c_up(int count, bool extend, bool show, bool tableMoves);
    virtual void c_down(int count, bool extend, bool show, bool tableMoves);
    virtual void c_left(int count, bool extend, bool show);
    virtual void c_right(int count, bool extend, bool show);
    virtual void c_wordleft(int count, bool extend, bool show);
    virtual void c_wordright(int count, bool extend, bool show);
    // Places the cursor at a point of the view (a click); extend extends the selection.
    bool c_pos(int x, int y, bool extend, bool show) override;
    // The key moves: line and text ends, pages, characters, words, lines, the view's first and last
    // line, the ends of the selection and of the current field.
    void c_move(TRteMoveMode mode, bool extend);
    // The store's placing by position, line or paragraph number; a place after a wrapped line's
    // last character goes to the start of the next line.
    void SetPosition(int flat, int lineNo, int parNo, int posInPar) override;
    // Anchors a selection at the cursor (extend) or ends extending it.
    void c_block_marking(bool extend);

    // ---- selection (RteRTFTextInputSelect.cpp) ----------------------------------------------------
    // Mode false anchors a selection at the place (nil: no selection); mode true moves its end
    // there. Paint repaints the lines whose marks changed.
    void Mark_Selection(TParagraph* par, TLine* line, int pos, bool mode, bool paint) override;
    // The paragraph that paragraph changes skip: the last one of a selection that ends at its very
    // start; nil when there is none.
    TParagraph* IgnorePar();
    // Lights the hot text (a hyperlink, a field) at the place under the mouse; nil unlights.
    void ActivateHotStyle(TParagraph* par, TLine* line, int pos);

    // ---- edit areas (RteRTFTextInputEditArea.cpp) -----------------------------------------------
    // Only text between RteEditFieldStart and RteEditFieldEnd can be edited when ProtectedProp has
    // ppAllExceptForEditFields.
    bool EditAreaMode() const { return ProtectedProp.Has(ppAllExceptForEditFields); }
    void c_EditAreaStore(bool forward, bool search);
    // True when the cursor (or the selection being extended) is in a field; otherwise the cursor
    // goes to the next field in the move's direction or back to where it was, and false.
    bool c_EditAreaCheck();
    // 0 outside a field; else 1 just after a field start, 2 on a field end (3 both), 4 inside.
    int c_PosInEditArea(TParagraph* par, TLine* line, int pos);
    int c_InEditArea() { return c_PosInEditArea(CPPar, CPLine, CPPos); }
    // The cursor just after the next field start (nil: from the start of the text) or on the end of
    // the previous field (nil: from the end); 1 when found, -1 when not.
    int c_NextEditArea(TParagraph* par, TLine* line, int pos);
    int c_PrevEditArea(TParagraph* par, TLine* line, int pos);
    bool c_BlockInEditArea();

    // ---- typing (RteRTFTextInputTyping.cpp) --------------------------------------------------------
    // Types the text; only a single character repaints at once.
    virtual void input(const std::u32string& text);
    void ExInput(const std::u32string& text, bool repaint);
    // Processes the characters of the text at the cursor (up to a 0): control keys Backspace (8),
    // form feed (12), Enter (13) and Delete (127), everything else typed. Says what to repaint.
    TDoRefresh SetChar(const std::u32string& text);
    // Whether the character may be typed in edit-area mode (it then joins the field).
    bool MayEnter(char32_t ch);
    // count characters deleted at the cursor; true when one was.
    bool DeleteChar(int count);
    // Puts one character with an attribute at the cursor (a carriage return as a line feed).
    void PutAttrChar(char32_t ch, const TAttr& attr);

    // ---- deleting (RteRTFTextInputDelete.cpp) ----------------------------------------------------
    // Deletes the selection; 0 when there was nothing to delete or protected text stopped it.
    int DeleteSelection() override;
    // Removes the characters marked afsDelete from the paragraph.
    void DeleteMarkedChar(TParagraph* par);
    // Removes everything from the paragraph on: it keeps one empty line, the ones after it go.
    void DeleteFromPar(TParagraph* par);

    // ---- special characters (RteRTFTextInputSpecial.cpp) -----------------------------------------
    // Types ch as the mark of a new footnote; nil when the footnote could not be made.
    TFootnote* SetFootnote(char32_t ch, int value, const std::string& text);
    // Types ch as an insert point of the field tag (or of the named field); with text, its
    // automatic text follows. Returns the tag.
    int SetInsertPoint(char32_t ch, int tag, const std::u32string& text, const std::string& name,
                       const std::string& command);

    // ---- paragraph changes (RteRTFTextInputPar.cpp) -------------------------------------------------
    // Integer arguments of -1000 keep the current value.
    void Set_ParIndent(bool visibleOnly, int first, int left, int right);
    void Set_ParSpacing(bool relative, int before, int between, int after, bool multiple);
    void Set_ParAlign(TParAlign align);
    void Set_ParTabs(TTabSet tabs, bool remove);
    void Set_ParBorder(TBorderTypes kind, int width, int leftColor, int rightColor, int topColor,
                       int bottomColor, int space);
    void Set_ParBorderFinish();
    bool ApplyParChanges(const TParagraph& tmpl, const TRteExtParOptions& options, TRteChangeParTyp changes);
    bool ApplyCharChanges(const TAttr& attr, TAttrWhatSet parts);
    void Set_PageSize(int left, int right, int top, int bottom, int width, int height);

    // ---- tables (RteRTFTextInputTable.cpp) ----------------------------------------------------------
    // The cursor paragraph becomes the first cell of a grid of rows x columns cells (widths in
    // 255ths of the row, nil for equal shares), boxed or without lines.
    void Set_Table(int columns, int rows, const int* widths);
    void Set_TableWithoutLines(int columns, int rows, const int* widths);
    void Set_CellProp(const std::string& name, const std::string& command, std::uint32_t format,
                      TRteSetCellProp parts);
    // The rows of the target cells become one table whose left and right are given.
    void Set_SameTableForCells(const std::string& name, int left, int right);
    void Set_TableLeftRight(bool keepLayout, int left, int right);

    // ---- mail merge (RteRTFTextInputMerge.cpp) ----------------------------------------------------
    // Starts a paragraph after the cursor paragraph in the format of a paragraph of source.
    void mrgInputParagraph(TRteRTFTextMergeParam& param, TParagraph* srcPar, TRteRTFTextIo* source,
                           TRteMergeParFlags flags, const TParagraphProperty* property);
    // Measures the next character or word (text from pos of the line); false when the line no
    // longer fits the height left.
    bool mrgCheckSize(TRteRTFTextMergeParam& param, TLine* line, int pos);
    int mrgExtraSpace();
    // Appends one character of source with its attribute to the cursor line.
    void mrgInputChar(TRteRTFTextIo* source, TRteRTFTextMergeParam& param, const TAttr& attr, char32_t ch);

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
    TRteEditBoxLeaveHook EditBoxLeaveHook;
    TRteActivateHotStyleHook ActivateHotStyleHook;
    TRteHook DeactivateHotStyleHook;
    TRteStyleParHook StyleParHook;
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
    int HotStyle = -1; // the mark of the special style lit in HotPar; -1 none
    bool CellTableChanged = false;
    int MergeTableCache = -1; // -1: no merge copy ran since Clear
    std::vector<TRteMergeTableMap> MergeTables;
    // Set while the resolution changes: no attribute notifications, no re-measuring.
    bool UpdateLock = false;
    // The control's properties mirrored here.
    bool ReadOnly = false;
    bool NoBlockMarking = false;
    bool FastMode = false;                // the control's update bracket is open
    bool ProgrammaticInsert = false;      // the control inserts text (InputText, SetSelText, ...)
    bool SelExtending = false;            // a cursor move extends the selection
    bool SelectionChanged = false;        // the selection was marked since the control last looked
    bool WholeTableSelected = false;      // the control's SelectTable made the cell selection
    bool Typing = false;                  // SetChar runs: moves keep second halves of double-byte pairs
    bool DeletingSelection = false;       // DeleteSelection runs
    TParagraph* SaveForUndoPar = nullptr; // the paragraph SaveForUNDO was last fired for

    // ==== embedded objects (RteRTFTextInputObjects.cpp) ===================================================
    // Puts an object into the text as a new entry of width x height twips (0: the object's own
    // size): at the cursor as an object character, or positioned on the cursor paragraph when the
    // object environment asks for a positioned insert. number takes the entry's number. nil for no
    // object; anything that is no text object raises message 56521.
    TTextObj* SetObject(int& number, TComponent* obj, int width, int height);
    // Types the entry's object character at the cursor, the object shrunk to the page's text area
    // first (keeping its proportions).
    void InsertTxtObject(TTextObj* entry);
    // Anchors the entry to the paragraph and lays the text out again around it.
    void InsertTxtObjectAtPar(TTextObj* entry, TParagraph* par);
    // The sizing frame shows the entry (nil hides it); nothing without an object environment.
    void UpdateObjectFrame(TTextObj* entry) override;
    // A visible sizing frame moves with the text: dx to the right, dy upwards.
    void ScrollFrame(int dx, int dy) override;
    // The size, twips, that a field object is inserted with: one line of the writing attribute.
    void FieldObjectSize(int& width, int& height);
    // The object the sizing frame shows; nil when none.
    TRteObjectBase* CurrentObject = nullptr;
    // Whether objects with a window of their own show it (the environment's WindowsActive).
    bool ObjectWindowsActive = true;
    // The control that owns the engine, beside the engine's owner; cleared when it goes.
    TComponent* OwnerControl = nullptr;
    // The control's object-edit event: a double click on the sizing frame asks the object to edit
    // itself and tells whether it does.
    std::function<void(TComponent* sender, TTextObj* entry, TRteObjectBase* object, bool editing)>
        OnTextObjectEdit;
    // ==== end of embedded objects ===================================================================

    // ---- state the print engine sets -----------------------------------------------------------------
    bool ReformatLock = false; // a print job is setting the engine up: no page onto a canvas
    int PrintCurrentPar = -1;  // number + 1 of the paragraph being painted; -1 none
    int PrintFirstPar = -1;    // number of the first paragraph of the page being painted
    bool SuppressHeaderText = false, SuppressFooterText = false;

private:
    // ---- moves ----
    // What every move does first; false when the move must do nothing (no cursor in this mode).
    bool BeginMove(bool forward, bool search);
    // What every move does after the cursor changed: the edit-area check (false: the move was
    // undone), the extend step, the attribute notification, and showing the cursor.
    bool FinishMove(bool extend, bool show);
    // Whether the cursor may not stand on the character at the position: zero width, or a second
    // half of a double-byte pair unless those are kept.
    bool SkipsChar(TLine* line, int pos, bool keepSecondHalves) const;
    void PageMove(bool down, bool extend);
    // The view's first or last line (rtemTopLine, rtemBottomLine).
    void ViewLineMove(bool bottom);
    // The start (after its RteEditFieldStart) or the end (on its RteEditFieldEnd) of the field
    // around the cursor; nothing outside a field.
    void FieldMove(bool toEnd);

    // ---- selection ----
    // Mark_Selection's extension: the end to the place, a cell block or a character range.
    void ExtendSelection(TParagraph* par, TLine* line, int pos, bool painting);
    bool ParagraphInText(const TParagraph* par) const;

    // ---- typing ----
    TDoRefresh TypeChar(char32_t ch, bool more, TDoRefresh r);
    // Enter (or the paragraph break of a form feed); stop when the text no longer fits its box.
    TDoRefresh TypeEnter(bool formFeed, bool& stop);
    void EnterAtTextStart();
    bool EnterSplit(bool formFeed);
    TDoRefresh TypeFormFeed();
    TDoRefresh TypeBackspace(bool& stop);
    TDoRefresh TypeDelete(bool& stop);
    TDoRefresh DeleteInLine();
    TDoRefresh DeleteEmptyLine();
    TDoRefresh ResetLastParagraph();
    // Fires SaveForUNDO once per paragraph (again for a selection).
    void FireSaveForUndo();
    // Removes afsWasChecked from the characters before and at the cursor.
    void UncheckAtCursor();
    // Repaints the cursor paragraph's changed lines directly (refreshSomeLin, refreshPar).
    void PaintCursorPar(TDoRefresh r);
    // Whether the place is protected against deleting, without telling OnProtectedChange.
    bool IsProtectedNoEvent(TParagraph* par, TLine* line, int pos);
    bool SelectionExists() const;
    // Numbers the paragraphs in text order: undo records find their paragraphs by these numbers.
    void NumberPars();

    // ---- deleting the selection ----
    struct TPlace {
        TParagraph* Par;
        TLine* Line;
        int Pos;
    };
    // The first protected place of the selection from a to e; false when there is none.
    bool FirstProtected(const TPlace& a, const TPlace& e, TPlace& found);
    void DeleteInOneParagraph(const TPlace& a, const TPlace& e);
    // Across paragraphs: joins the end paragraph into the anchor paragraph, freeing those
    // between; with tables partly covered, keeps their rows and removes only whole rows.
    void DeleteAcrossParagraphs(const TPlace& a, const TPlace& e);
    // Its steps: which paragraphs stay, go or are emptied; the undo records; the text the kept ones
    // lose; freeing and joining.
    struct TDeletePlan;
    TDeletePlan PlanDeletion(const TPlace& a, const TPlace& e) const;
    void SaveDeletionUndo(const TDeletePlan& plan, const TPlace& a);
    void CutKeptText(const TDeletePlan& plan, const TPlace& a, const TPlace& e);
    void FreeDeletedParagraphs(const TDeletePlan& plan, const TPlace& a, const TPlace& e);

    // ---- paragraph changes ----
    // The paragraphs a paragraph change works on: the selected cells, the selected paragraphs but
    // IgnorePar, or the cursor paragraph.
    enum class TTargets { Cells, Selection, Cursor };
    TTargets TargetKind();
    std::vector<TParagraph*> Targets(bool withIgnored = false);
    // The cursor paragraph laid out again at once, then the vertical layout.
    void RelayCursorPar();
    // The paragraph's first tab stop after x, else the default grid's (twips); -1 when none.
    int TabAfter(int x, TParagraph* par) const;
    // The paragraph's last tab stop before x, else the default grid's; -1 when none.
    int TabBefore(int x, TParagraph* par) const;
    // One outline level up or down, or the indent to the next or previous tab stop.
    void ChangeOutlineLevel(TParagraph* p, bool up);
    // The steps of ApplyParChanges for one paragraph.
    void ApplyParFormat(TParagraph* p, const TParagraph& tmpl, TRteChangeParTyp changes);
    void ApplyParNumbering(TParagraph* p, const TParagraph& tmpl, TRteChangeParTyp changes);
    void ApplyParBorder(TParagraph* p, const TParagraph& tmpl, const TRteExtParOptions& options,
                        TRteChangeParTyp changes);

    // ---- tables ----
    void MakeTable(int columns, int rows, const int* widths, bool lines);

    bool FInsertingSpecial = false; // a footnote mark or insert point is being typed
    bool FNoUndoPosition = false;
    bool FMoveGuard = false; // c_left/c_right/word moves call c_up/c_down: no second return point
    bool FPageBreakTyped = false;
    bool FLayoutPending = false; // characters were put without the run being laid out

    std::unique_ptr<TRteFont> FDefaultFont;
    std::unique_ptr<TRteFont> FTextFont;
};

} // namespace kx
