// The second level of the text engine: loading and saving through the registered readers and
// writers (the format chosen by name, file extension or content), flat positions, page queries and
// the selection, copying texts between engines, character access and numbering. The layout, paint
// and input levels of the editor control derive from it.
//
// The class is split over several sources by concern:
//   RteRTFTextIo.cpp         construction, Clear, the load and save layer, files, the "Data" property
//   RteRTFTextPositions.cpp  flat positions, page queries, the selection buffer, object selection
//   RteRTFTextCopy.cpp       copying texts, Assign, header and footer texts to and from other engines
//   RteRTFTextChars.cpp      character access, attribute application, numbering, paragraph editing
//   RteRTFTextCells.cpp      table cell operations
//   RteRTFTextGeometry.cpp   paragraph edges, tab positions, line heights, vertical placement
//   RteRTFTextMerge.cpp      mail merge
#pragma once

#include "richtext/model/store/RteFootnoteArea.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/RteReaderRegistry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace kx {

class TGraphic;
class TRteCustomStyleCollection;
class TRteMMInsertTextContents;
class TRteObjectBase;
class TRteRTFTextIo;
class TStrings;
class TStringList;

// Asked before loaded or pasted paragraphs are taken; clearing doIt refuses them.
using TRteBeforePasteEvent = std::function<void(TComponent* sender, bool& doIt, TParagraph* firstPar)>;
using TRteNotifyEvent = std::function<void(TComponent* sender)>;
// Told that an embedded object was selected or deselected.
using TRteTextObjectSelectEvent =
    std::function<void(TComponent* sender, TTextObj* entry, TRteObjectBase* object, bool selected)>;
// Declares one binary property of a component stream: its name, how it is read and written, and
// whether it has anything to write. The class library's filer answers it.
using TRteDefineBinaryProperty =
    std::function<void(const std::string& name, const std::function<void(TStream&)>& read,
                       const std::function<void(TStream&)>& write, bool hasData)>;

// The text of a field object, from the application: done = true takes it.
using TRteGetFieldTextEvent =
    std::function<std::string(TComponent* sender, TRteObjectBase* field, bool& done)>;
// The size of a field object, from the application: width, height and base line (-1 when untouched).
using TRteGetFieldBoundsEvent =
    std::function<void(TComponent* sender, TRteObjectBase* field, int& width, int& height, int& base)>;
// Writes a picture for HTML: the handler stores it under path and returns its name in fileName.
using THTMLCreateImageEvent =
    std::function<void(TComponent* sender, TRteObjectBase* object, const std::string& path,
                       std::string& fileName, TGraphic* graphic)>;
// Gives the HTML reader the picture a page names (src); the handler leaves bitmap empty for none.
using THTMLBitmapRequestEvent =
    std::function<void(TComponent* sender, const std::string& src, std::unique_ptr<TGraphic>& bitmap)>;

// Members of the change set of SetThisAttr.
enum : int {
    rteSetFont = 0x0001,
    rteSetSize = 0x0002,
    rteSetSizeInc = 0x0004,
    rteSetSizeDec = 0x0008,
    rteSetColor = 0x0010,
    rteSetBKColor = 0x0020,
    rteSetStyleAdd = 0x0040,
    rteSetStyleCopy = 0x0080,
    rteSetStyleCopyVisible = 0x0100,
    rteSetStyleCopyBasic = 0x0200,
    rteSetStyleRemove = 0x0400,
};

// A registered reader or writer made by class name. An unknown name raises "Class %s not found",
// a class of the other kind "Incorrect IO Class :" followed by the name.
std::unique_ptr<TRteCustomTextReader> RteMakeReader(const std::string& name);
std::unique_ptr<TRteCustomTextWriter> RteMakeWriter(const std::string& name);

// The pending user-interface updates the layout level carries out.
enum : int { rteGuiCharAttr = 1, rteGuiParAttr = 2, rteGuiEditState = 4, rteGuiRulerOffset = 8 };

// Asks the application for the contents of one merge field: the field's name and the object through
// which the handler sees the field and gives its contents.
using TRteMailMergeGetTextEvent =
    std::function<void(TComponent* sender, const std::string& fieldName, TRteMMInsertTextContents& contents)>;

// Gives page n (from 0) its own height and top and bottom margins, twips.
using TRteMeasurePageEvent =
    std::function<void(TComponent* sender, int page, int& height, int& marginTop, int& marginBottom)>;
// Told by the vertical layout that it starts (true) and ends (false) placing lines on pages.
using TRtePageBreakHook = std::function<void(TRteRTFTextIo* engine, bool before)>;

// The hooks through which a formula component takes part in table calculation; none is installed
// by the program itself, so that a cell's value is then its text read as a number.
// Reads a cell's text as a number in the cell's format; true when it is one.
using TRteCalcParseHook =
    std::function<bool(TRteRTFTextIo* engine, const std::string& text, double& value, std::uint32_t format)>;
// Gets one line "name:=0.0" per named cell before the cells are calculated.
using TRteCalcSheetHook = std::function<void(TRteRTFTextIo* engine, TStringList& lines)>;
// Calculates a cell's command: its text and its value (two words kept in the cell data); true when
// the cell takes them.
using TRteCalcCellHook =
    std::function<bool(TRteRTFTextIo* engine, const std::string& command, std::string& text,
                       std::array<std::uint32_t, 2>& value, std::uint32_t format)>;
extern TRteCalcParseHook RteCalcParseHook;
extern TRteCalcSheetHook RteCalcSheetHook;
extern TRteCalcCellHook RteCalcCellHook;

class TRteRTFTextIo : public TRteRTFText {
public:
    explicit TRteRTFTextIo(TComponent* owner = nullptr);
    ~TRteRTFTextIo() override;

    // ---- the class library's persistent interface -------------------------------------------------
    // Declares the binary property "Data", stored only when the document is not empty.
    virtual void DefineProperties(const TRteDefineBinaryProperty& define);
    // Copies another engine: header, insert-point names, body and (unless the load options say
    // otherwise) its header and footer texts. Raises for a nil source or one of another class.
    virtual void Assign(TRteRTFText* source);

    // ---- slots of the store -------------------------------------------------------------------------
    bool ReadChar(TAttr& attr, char32_t& ch, TParagraph*& par) override;
    bool WriteChar(TAttr& attr, char32_t ch, TParagraph*& par) override;
    std::string GetNumberText(TParagraph* par) override;
    void Clear() override;
    std::string LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void SaveSelectionToStream(TStream& stream) override;
    void SelectTextObject(TTextObj* entry) override;
    void TxtObjSelect(int number, bool markStart, bool markEnd) override;
    // Undo backups are RTF whatever the save and load formats; a restore loads as a paste does, so
    // that the header's title, subject and comment stay.
    void BackupText(std::unique_ptr<TMemoryStream>& s) override;
    void RestoreText(TMemoryStream* s) override;

    // ---- slots of this level ------------------------------------------------------------------------
    virtual void ReadData(TStream& stream);
    virtual void WriteData(TStream& stream);
    // The room a paragraph's number takes before its first line; the layout level measures it.
    virtual int GetNumberExtra(TParagraph* /*par*/, TLine* /*line*/) { return 0; }
    // Makes an attribute's font current in the font cache; the paint level does it.
    virtual void SetGlobalVar(const TAttr& /*attr*/) {}
    // Redraws an object's frame; the layout level does it.
    virtual void UpdateObjectFrame(TTextObj* /*entry*/) {}
    // Sets the selection start (markEnd false) or end; no paragraph removes the selection. The
    // input level does it.
    virtual void Mark_Selection(TParagraph* /*par*/, TLine* /*line*/, int /*pos*/, bool /*markEnd*/,
                                bool /*flag*/) {}
    // Writes the whole document through the writer; 0 or the writer's result, 5 without a writer.
    virtual std::uint8_t SaveToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer);
    // Writes the selection through the writer; 0 without a selection.
    virtual std::uint8_t SaveSelectionToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer);
    // Loads the stream from its position through the reader: an empty document is replaced, any
    // other gets the text inserted at the cursor. Reader errors reach the caller.
    virtual void LoadFromStreamWithReader(TStream* stream, TRteCustomTextReader* reader);
    virtual void SaveExtraToStream(TRtePagePropertyRange range, bool isHeader, TStream& stream);
    virtual void LoadExtraFromStream(TRtePagePropertyRange range, bool isHeader, TStream& stream);
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromFile(const std::string& fileName);
    // The cursor as flat position, line number, paragraph number and position in the paragraph.
    virtual void GetPosition(int& flat, int& lineNo, int& parNo, int& posInPar);
    virtual void SetPosition(int flat, int lineNo, int parNo, int posInPar);
    // Places the lines on pages from the paragraph on (nil: all, then also numbering the paragraphs
    // and counting pages) and answers the bottom of the last line placed.
    virtual int Set_TopOffset(TParagraph* from);
    // Whether the owning editor control has a style collection linked; the control level answers.
    virtual bool HasStyleCollection() const { return GetStyleCollection() != nullptr; }
    // The style collection linked to the owning editor control; nil without one or without such an
    // owner.
    virtual TRteCustomStyleCollection* GetStyleCollection() const;

    // ---- saving -------------------------------------------------------------------------------------------
    // Writes a stretch in the named format; nil paragraphs stand for the start and the end.
    void SaveSectionToStream(const std::string& format, TParagraph* firstPar, TParagraph* lastPar,
                             TLine* firstLine, TLine* lastLine, int firstPos, int lastPos, TStream& stream);
    std::uint8_t SaveSectionToStreamWithWriter(TParagraph* firstPar, TParagraph* lastPar, TLine* firstLine,
                                               TLine* lastLine, int firstPos, int lastPos, TStream& stream,
                                               TRteCustomTextWriter* writer);
    // Counts font and size use for the writer's defaults and marks the colours in use.
    void CalculateDefaultFontsAndCheckColors(TRteCustomTextWriter* writer);

    // ---- positions, pages, selection (RteRTFTextPositions.cpp) ----------------------------------------
    int GetCpPosition();
    void InternGetPosition(int& flat, int& lineNo, int& parNo, int& posInPar, TParagraph* par, TLine* line,
                           int pos);
    bool InternSetPosition(int flat, int lineNo, int parNo, int posInPar, TParagraph*& par, TLine*& line,
                           int& pos);
    // Where page n (from 0) starts: paragraph and line (nil past the last page) and flat position;
    // answers the number of lines passed.
    int GetPageStart(int n, TParagraph*& par, TLine*& line, int& flat);
    // Characters from the line up to the next page start, paragraph ends counting one.
    int GetPageLength(TParagraph* par, TLine* line);
    int GetPageNumber();
    int GetLineNumber();
    bool Selected() const;
    // Copies the selection (CR between paragraphs) into the buffers, at most max entries; answers the
    // count. Without buffers it only counts.
    int GetSelectionBuf(char32_t* buf, TAttr* attrs, int max);

    // ---- copying texts (RteRTFTextCopy.cpp) ------------------------------------------------------------
    // Maps the source's fonts, tab stops and colours into this header; identity without a source.
    void CreateMapTables(TRteRTFText* source);
    // Appends the paragraphs of CopySource from the paragraph (whole paragraphs without a line, the
    // one line with one, the whole row when the line starts a table row).
    void FastAppendText(TParagraph* par, TLine* line);
    // Appends the source's cursor line and moves its cursor on; false when it has no next paragraph.
    bool FastAppendActiveLine(TRteRTFTextIo* source);
    // Makes the source's body the header or footer text of the range; no source removes it.
    void AssignToExtra(TRtePagePropertyRange range, bool isHeader, TRteRTFTextIo* source);
    // Makes the header or footer text of the range the target's body.
    void AssignFromExtra(TRtePagePropertyRange range, bool isHeader, TRteRTFTextIo* target);

    // ---- characters, numbering, paragraph editing (RteRTFTextChars.cpp) -----------------------------
    // Applies the parts of source that the change set names (rteSetFont ...) to attr; with a
    // character, measures it in the font cache and raises the line's height and base.
    void SetThisAttr(TLine* line, TAttr& attr, int changes, const TAttr& source, const char32_t* ch);
    // The automatic text that follows the first insert point with the number (and the character,
    // unless 0).
    std::string ReadInsertpointText(char32_t ch, int number);
    void RenumberText();
    bool DeleteLine();
    bool DeleteParagraph();
    bool MoveParagraph(TParagraph* target, bool after);

    // ---- table cells (RteRTFTextCells.cpp) ----------------------------------------------------------
    // A row is addressed by any of its cells. The walks answer nil, 0 or -1 for paragraphs that are
    // not cells.
    // The first cell of the row above, of the row below; nil at the table's ends.
    TParagraph* MoveToPriorRow(TParagraph* cell) const;
    TParagraph* MoveToNextRow(TParagraph* cell) const;
    // Cell n (from 0) of the cell's row; nil when the row is shorter or n < 0.
    TParagraph* MoveToColInRow(TParagraph* cell, int n) const;
    // Cells left of the cell in its row.
    int GetColNumberInRow(TParagraph* cell) const;
    int GetTableColCount(TParagraph* cell) const;
    int GetTableRowCount(TParagraph* cell) const;
    int GetRowNumberInTable(TParagraph* cell) const;
    // The first cell of row n (from 0; n <= 0 the first row) of the cell's table.
    TParagraph* MoveToRowInTable(TParagraph* cell, int n) const;
    // The cell's width in twips; TableWidthTw for other paragraphs.
    int GetTableCellWidth(TParagraph* par);
    // Moves the cursor to the cell of the same column in the row above (up) or below, or into the
    // paragraph before or after the table; false when there is none.
    bool MoveOneRow(bool up);
    // Selects the block of cells whose columns lie between those of the two cells, over their rows;
    // false when they are not cells of one table.
    bool SelectCells(TParagraph* cell1, TParagraph* cell2);
    void ClearAllSelectionFlags();
    // With a cell selection: clears it and deletes the selection (DeleteSelection); true.
    bool DeleteSelectedRow();
    // Empties every selected paragraph (protected ones stay when the protection covers selected
    // text too) and takes the special styles off its attributes.
    void EmptySelectedParagraphs();
    // Splits a cell into two halves (a plain paragraph first becomes a one-cell table); with
    // moveText the text goes into the new right half.
    void SplitCell(TParagraph* par, bool moveText);
    // Merges a cell with its right neighbour (a row's last cell with its left one).
    void DeleteCell(TParagraph* cell);
    // Split, merge, or empty and merge the selected cells (the cursor cell without a selection),
    // then lay the text out again.
    void SplitCells();
    void CombineCells();
    void DeleteCells();
    // Gives the cell the width in twips; the cells to its right give or take the difference.
    void SetTableCellWidth(TParagraph* cell, int twips);
    // Appends an empty copy of the cell's row after it. The second argument is not used.
    void InsertRow(TParagraph* cell, bool after);
    // Deals the lines of the cells from this one to the row's end out again in even heights.
    void TableBalanceText(TParagraph* cell);
    // Appends the distinct cell names (or cell commands) of the document to the list.
    void GetCellCommandNames(bool commands, TStrings& list);
    // Sets (tsTRUE) or clears (tsFALSE) the sides of the selected cells' borders, inner the lines
    // between them; without a cell selection the sides of the selected paragraphs.
    void SetCellBorders(TThreeState left, TThreeState top, TThreeState right, TThreeState bottom,
                        TThreeState inner);

    // ---- cell values (RteRTFTextCellValues.cpp) -------------------------------------------------------
    // The paragraph's text read as a number; valid tells whether it was one.
    double GetParValue(TParagraph* par, bool& valid);
    // The value of the cell n places left of CalcCell (n < 0: right) in its row; 0 when none.
    double GetLeftParValue(int n);
    // The value of the cell in CalcCell's column n rows above; 0 when none.
    double GetPreviousRowValue(int n);
    // The sum of the valid values of the cells with the name (ignoring case) and their number.
    double GetValueForVar(const std::string& name, int& count);
    // Lets the installed calculation fill the cells that have a command; true without one, false
    // when a cell's calculation failed (that cell is then selected).
    bool RecalcText();

    int SelectedCellCount = 0;      // cells marked paprIsSelected by a cell selection; 0: none
    TParagraph* CalcCell = nullptr; // the cell being calculated
    int ValuesRead = 0;             // valid cell values read

    // ---- paragraph geometry (RteRTFTextGeometry.cpp) ---------------------------------------------------
    // Measures the layout asks while it breaks lines, in logical units; they read the layout values
    // below, which the layout level sets, and the font cache, which its SetGlobalVar fills.
    // Left indent of a line (with the first-line indent on a paragraph's first line).
    int GetLeftIndent(TParagraph* par, TLine* line) const;
    // The left indent with a negative first-line indent taken in.
    int GetMinLeftIndent(TParagraph* par) const;
    // Right indent of the paragraph (a negative one is first set to 0).
    int GetRightIndent(TParagraph* par);
    // Left and right edge of the paragraph's text: the text area, or a table cell's share of it;
    // noExtras leaves out the cell padding and the border space.
    int ParBorderLeft(TParagraph* par, bool noExtras);
    int ParBorderRight(TParagraph* par, bool noExtras);
    // The paragraph's left edge and width on the screen, pixels.
    void GetParScreenXW(TParagraph* par, int& x, int& w);
    // The extra left indent that positioned objects beside a line (the whole paragraph for nil)
    // cause; 0 for table cells and centred or right-aligned paragraphs.
    int ParBorderPicExtra(TParagraph* par, TLine* line);
    // Whether positioned objects lie beside the paragraph between top and top + height; they push
    // leftExtra up and pull rightLimit in.
    bool BorderPicExtra(TParagraph* par, int top, int& rightLimit, int& leftExtra, int height);
    // The paragraph's first tab stop after x, else the next default stop (x itself beyond the text
    // width).
    int GetFirstTabPos(int x, TParagraph* par);
    // The paragraph's last tab stop before x, else the default stop before x - 10; -1 when none.
    int GetPrevTabPos(int x, TParagraph* par);
    // The end of a tab that starts at x (from the paragraph's left edge) on the line whose character
    // charIndex it is: the paragraph's next tab stop by its kind, the hanging indent, or the next
    // multiple of the default tab. Sets HalfWidthTab for right and decimal stops. A stop beyond the
    // paragraph's right edge (a table of contents made for wider paper) stands where it is, into the
    // page's right margin but not past the paper's edge; TabReach then tells how far its line may go.
    int GetNextTabPos(TParagraph* par, TLine* line, int x, int charIndex);
    // The line's height and base line from its characters (or its font when empty) with the
    // paragraph's spacing, spaces and border space; true when the height changed.
    bool LineHeight(TParagraph* par, TLine* line);
    // The height line spacing adds to a line of the given height; height and base follow it.
    int CalcSpaceBetween(TParagraph* par, int& height, int& spacing, int& base);
    // The paragraph's extra height beyond its text (spaces, border, line spacing); answers the last
    // part computed.
    int CalcParExtraSpace(TParagraph* par, int& extra);
    // Recomputes tab widths and justification of the paragraph's lines without breaking them again.
    void recalculate_par(TParagraph* par);
    // Makes the cells of the cell's row as tall as the tallest one (free space in SpaceAfter);
    // answers that height, 0 for other paragraphs.
    int CheckTableRowHeight(TParagraph* cell);
    // The bottom of the text plus one pixel, logical units.
    int GetAllTextHeight() const;
    // The colour-table entry tinted toward white: white at 0 percent, itself at 100.
    TColor ShadedColor(int colorIndex, int percent) const;
    // Y of the first line of paragraph n (ParNumber); 0 when none.
    int GetYFromPar(int n) const;

    // Footnotes at the foot of the page (RteRTFTextFootnotes.cpp). The pagination gives every page
    // the lines of the footnotes whose marks it holds, and carries those that do not fit on to
    // the next page; the printer paints them below a short rule.
    // The font a footnote prints in: its own, else that of the paragraph holding its mark.
    TAttr FootnoteAttr(const TFootnote& note, const TParagraph* par) const;
    // A footnote's text with its mark in front, broken into lines of the given width.
    std::vector<TRteFootnoteLine> FootnoteLines(const TFootnote& note, const TAttr& attr, int width);
    // The room above a page's first footnote line that holds the rule, pixels.
    int FootnoteRuleHeight(const TRteFootnoteLine& first) const;
    // By page index, as the last whole pagination left them.
    std::vector<TRteFootnoteArea> FootnoteAreas;

    // Layout values the geometry reads.
    int TextLeft = 0;          // x of the text area's left edge, screen pixels
    int PageLeftOffset = 0;    // the page's left margin on screen, pixels (0 without page layout)
    int TextWidth = 0;         // width the text is broken to, logical units
    int TableWidthTw = 0;      // the same width in twips, the room of tables
    int CellLineHeight = -1;   // line height of an empty table cell without attributes; 16 when negative
    bool NoIndentMark = false; // the paragraph is laid out without indents
    int BorderSpacePixels = 0; // border space of the last paragraph measured
    bool HalfWidthTab = false; // the last tab measured was a right or decimal one
    // The paper's right edge from the paragraph's left edge when the last tab measured went to a
    // stop beyond the paragraph's right edge, else -1: the line may reach it.
    int TabReach = -1;
    bool HasAlignedTabs = false;
    TTabKind LastTabKind = tkLeft;
    TRteViewOptions ViewOptions;
    TRteLayoutMargins LayoutMargins;
    int Zooming = 100;             // percent
    int Resizing = 100;            // percent the fonts are scaled by
    bool DrawingObjects = false;   // the paint level draws objects: no hanging-indent tab
    bool EmbeddedText = false;     // the engine holds an embedded object's text: empty lines take
                                   // the font cache as it stands
    bool WordwrapInfoMode = false; // the text carries its line heights (LineReserved, twips)

    // ---- vertical layout and pagination (RteRTFTextPagination.cpp) -------------------------------------
    // Set_TopOffset (a slot above) places the lines on pages. It reads these and the header's page.
    TRtePrintHeaderFooter PrintHeaderFooter = rterOnAllPages;
    bool KeepPageFlags = false; // the print engine prints: the page-break marks of the lines stay
    bool Reformatting = false;  // the layout level reformats: no placement
    int PageCount = 0;          // pages of the last whole layout; 1 in the normal view
    int HalfPageGap = 0;        // pixels
    int PageGapPixels = 0;
    // Lets the application give page n its own height and margins (twips); asked by the layout of
    // pages and when a page is drawn onto a canvas.
    TRteMeasurePageEvent OnMeasurePage;
    // The hook of an attached print preprocessor: true before the lines are placed, false after.
    TRtePageBreakHook PageBreakHook;

    // ---- mail merge (RteRTFTextMerge.cpp) ---------------------------------------------------------------
    // Replaces the contents of every merge field that passes the field filter by what
    // OnMailMergeGetText gives; nothing while Busy, only the layout without a handler.
    void MergeText();
    // Merges one paragraph; par ends on the last paragraph the merge left (RTF or HTML contents add
    // paragraphs). becameEmpty: a field asked for deletion and nothing is left. false: aborted, or
    // a paragraph without attributes (plain text, where no field can stand).
    bool MergeParagraph(TParagraph*& par, bool& becameEmpty);
    // Asks OnMailMergeGetText for the fields of the paragraph (only field number n when n >= 0)
    // without changing the text; false when a handler aborted.
    bool MergeParagraphNoChange(TParagraph* par, int fieldNumber);
    // The same for every paragraph, for the fields of that name only (nothing for an unknown name),
    // or for every field with an empty name.
    void MergeTextNoChange(const std::string& fieldName);
    // While a merge runs: false starts copying (the merge-copy counter goes up), true ends it.
    void MergeCopyText(bool copy);

    // The field filter: an insert point's character and number; 0 matches every one.
    char32_t MergeFieldChar = 0;
    int MergeFieldNumber = 0;
    TAttr MergeFieldAttr;    // the attribute of the insert point being merged
    int MergePageStarts = 0; // page starts met by the last merge
    // Above 0, paragraphs are copied out rather than kept: MergeCopyText(false) raises it, (true)
    // lowers it; 0 at the start of every MergeText.
    int MergeCopyCount = 0;
    TRteMailMergeGetTextEvent OnMailMergeGetText;

    // ---- loading and saving state -------------------------------------------------------------------
    std::string TextLoadFormat = "AUTO";
    std::string TextSaveFormat = "AUTO";
    // 0 after a successful load or save, 5 after a failure, 6 while a load through a given reader
    // runs or after it failed; otherwise the reader's or writer's result.
    std::uint8_t LastError = 0;
    std::string FileExtension; // upper case with its dot, only while a file is loaded or saved
    std::string LastFilePath;  // folder of the last file loaded, with its delimiter
    std::string SaveFileName;
    bool SavingToFile = false;
    std::string HTMLFilePath;
    TStoreHTMLComment HTMLStoreComment = shcFootnote;
    TRteWriteBitmapMode WriteBitmapMode = wbmBMPFile;
    bool HideInsertpoints = false;
    bool Pasting = false;
    bool DropMode = false;
    bool PreserveBorders = false, PreserveShading = false, PreserveIndents = false;
    TRteBeforePasteEvent BeforePasteEvent;
    bool KeepCursorAfterLoad = false; // one-shot: the next whole-document load leaves the cursor
    bool LayoutLocked = false;        // the layout and paint levels neither reformat nor repaint
    TRteNotifyEvent SaveForUNDO;
    // While not rteutNone, a load that inserts records the inserted paragraphs for undo.
    TRteUndoKind InsertUndoKind = rteutNone;
    // What the RTF writer takes from the levels above: the header and footer print mode of the print
    // engine, whether the background picture is saved with the text and is one to keep (1), and how
    // embedded objects are written (a TRteObjectWriteRTFModeGlobal).
    int HeaderFooterPrintMode = 0;
    bool BackgroundSaveToFile = false;
    int BackgroundKeep = 0;
    // The HTML reader takes a page's background (colour or picture) into the engine; the picture's
    // file name, which the HTML writer names again.
    bool BackgroundLoadFromFile = false;
    std::string BackgroundPath;
    THTMLBitmapRequestEvent OnHTMLBitmapRequest;
    std::uint8_t WriteObjectMode = 0;
    // The editor control's clipboard-copy flags, handed to writers.
    bool CopyDontCopyProtected = false;
    bool CopyCellSelection = false;
    bool CopyForClipboard = false; // the text is being saved for the clipboard
    bool ReadingFormData = false;  // the "Data" property is being read
    bool PrintingPage = false;     // set by the print engine while it prints a page
    bool PrintShowsHidden = false;
    int PendingGuiFlags = 0; // rteGui... updates the layout level owes the user interface

    // ---- selection of objects ------------------------------------------------------------------------
    TRteObjectBase* SelectedObject = nullptr;
    TTextObj* SelectedTextObj = nullptr;
    int SelectedObjectNo = 0;
    TRteTextObjectSelectEvent OnTextObjectSelect;

    // ---- copying ---------------------------------------------------------------------------------------
    TRteRTFTextIo* CopySource = nullptr; // the engine being copied from, only during a copy
    bool Assigning = false;
    bool AppendNewParagraph = false; // appending starts a new paragraph even after an empty one
    int AppendParID = 0;             // ParID of appended paragraphs when >= 0; else the source's
    bool AppendProtected = false;    // appended paragraphs get or lose parIsProtected
    std::array<int, RteFontSlots> FontMap{};
    std::array<int, RteTabSlots> TabMap{}; // -1: the source slot has no stop here
    std::array<int, RteColorEntries> ColorMap{};

    // ---- characters and numbering -----------------------------------------------------------------------
    int CellPadding = 25;                             // twips inside a table cell
    bool SpecialInsertion = false;                    // the editor control inserts a special character
    TRteNotifyEvent RenumberEvent;                    // replaces RenumberText when set
    bool LegalNumbering = false;                      // outline paragraphs are numbered with all upper levels
    TRteNumberStyleRec* CurrentNumberStyle = nullptr; // the style GetNumberText used last

    // ---- what the embedded objects ask of the engine ---------------------------------------------------
    // The print engine, the layout and paint levels and the editor control keep these; the objects
    // read them (PrintingPage tells that a page is being printed).
    int PrintedPageNumber = 0;           // the page being printed, from 1
    int PrintedPageCount = 0;            // the number of pages being printed
    int CurrentPageNumber = 1;           // the page of the cursor, from 1
    int PageNumberOffset = 0;            // added to every page number that fields show
    bool PaintObjectsAsPictures = false; // objects with a control paint as pictures too
    TRteHTMLCreateImages HTMLCreateImages = rteciCreateImages;
    TRteGetFieldTextEvent OnTextFieldGetText;
    TRteGetFieldBoundsEvent OnTextFieldGetBounds;
    THTMLCreateImageEvent OnHTMLCreateImageEvent;
    // The editor control's window (a QWidget); the control level answers, the engine alone has none.
    virtual QObject* EditorWindow() const { return nullptr; }
    // Two of the paint level's paint modes, which decide how objects paint: only one line is
    // painted (prOnlyPaintLine), selections are not shown (prIgnoreSelections). The paint level
    // answers from its modes; the engine alone paints neither way.
    virtual bool PaintsOnlyLine() const { return false; }
    virtual bool PaintIgnoresSelections() const { return false; }

private:
    TParagraph* LastParagraph() const;
    // The reader class name chosen for a load.
    std::string ReaderClassFor(TStream& stream);
    // The writer class name chosen for a save of the kind given.
    enum class TSaveKind { Document, Selection, Section };
    std::string WriterClassFor(const std::string& format, bool useExtension, TSaveKind kind);
    // Creates the named writer, runs the save and frees it.
    void SaveWith(const std::string& className,
                  const std::function<std::uint8_t(TRteCustomTextWriter*)>& save);
    // Hands the writer the engine's settings and the whole document as range.
    void GiveWriterSettings(TRteCustomTextWriter& writer);
    // The two parts of LoadFromStreamWithReader.
    void LoadWholeDocument(TStream& stream, TRteCustomTextReader& reader);
    void LoadLockedDocument(TStream& stream, TRteCustomTextReader& reader);
    void InsertAtCursor(TStream& stream, TRteCustomTextReader& reader);
    void FinishLoad(bool wholeDocument);

    // FastAppendText from the text part src of CopySource into the text part dst of this engine.
    void AppendText(TParagraph* par, TLine* line, TRteWorkOnOptions src, TRteWorkOnOptions dst);
    // A source character's attribute in this engine: fonts and colours mapped, references carried.
    TAttr MapAttr(const TAttr& a) const;
    void CarryReference(TAttr& a, char32_t ch);
    // This engine's object for a source entry's object: one of the same name here, or a copy.
    TRteObjectBase* ObjectFor(const TTextObj& source);
    void CopyParagraphFormat(TParagraph* dest, const TParagraph* src, int cellStart);
    void CopyParObjects(int srcIndex, int dstIndex, TRteWorkOnOptions src, TRteWorkOnOptions dst);
    // Copies a header or footer text of another engine (its text part given) into this body.
    void AppendPageText(TRteRTFTextIo* source, TParagraph* first, TRteWorkOnOptions part);

    // The room of a cell's table and its offset from the page's left edge, twips.
    void TableRoom(const TParObjectTable* cell, int& room, int& offset) const;
    // Empties every line of a paragraph; marks on them go to their line's start.
    void EmptyParText(TParagraph* par);
    // Marks whose line now belongs to one of the paragraphs from first to last take that paragraph.
    void RehomeMarksIn(TParagraph* first, TParagraph* last);
    // The paragraphs a border change without a cell selection works on.
    void SelectedParRange(TParagraph*& first, TParagraph*& last) const;

    // The numbering style a paragraph is numbered in.
    TRteNumberStyleRec* NumberStyleOf(TParagraph* par);

    // The height a line stored in twips (WordwrapInfoMode) replaces h, the rounding carried on.
    void ApplyStoredHeight(TParagraph* par, TLine* line, int& h);

    // A vertical layout is running: nested ones leave the page-break hook alone.
    bool FPlacing = false;

    // Memo of FastAppendText: the last source table translated and its number here (-1: none).
    int FCopyTableFrom = -1;
    int FCopyTableTo = 0;
};

} // namespace kx
