// The document store of the rich-text engine: a doubly linked list of paragraphs, each owning a
// doubly linked list of lines with their characters and attributes, plus the page header, the lists
// and the settings of one document. It is the root of the engine's class chain; the levels above
// (loading and saving, layout and painting, input) fill its virtual slots. The store never lays
// itself out: every change marks the paragraph with paprMustReformat and the store calls
// ReformatText, which the layout level fills.
//
// The class is split over several sources by concern:
//   RteRTFText.cpp         construction, Clear, allocation, positions and counts, memory format,
//                          progress gauge, font cache
//   RteRTFTextObjects.cpp  the text-object list and the footnotes
//   RteRTFTextAttr.cpp     attributes, protection, the text as a buffer and word by word
//   RteRTFTextEdit.cpp     inserting and deleting characters, strings and paragraphs
//   RteRTFTextTables.cpp   fast appending of paragraphs and table rows, table definitions, tab checks
//   RteRTFTextPages.cpp    header, footer and watermark texts and switching the edited text
//   RteRTFTextUndo.cpp     the undo list and the redo stack
#pragma once

#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRecordPool.h"
#include "richtext/model/store/RteTypes.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/TextObj.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

class TBitmap;
class TCanvas;
class TComponent;
class TParBandObject;
class TParObject;
class TParObjectTable;
class TParSectionObject;
class TRteObjectBase;
class TRteSpecialTextProperty;
class TRteWatermarkProperty;
class TMemoryStream;
class TStream;
class TStringList;
struct TRteRedoStack;
struct TRteUndoList;
struct TParagraphProperty;
struct TParProps;

// One font of the font cache: widths per character (codes 0-256 in the table, others in the map),
// line height and base line; the layout level fills one entry per font and finds it again by the
// attribute's font, size and the style bits that change metrics.
struct TRteFontCacheEntry {
    std::int32_t Widths[257] = {};
    std::int32_t LineHeight = 0;
    std::int32_t Base = 0;
    std::int32_t Charset = -1;   // the font's charset as the header knows it; -1 unknown
    std::int32_t Resolution = 0; // horizontal layout resolution the entry was measured at
    std::uint8_t Font = 0;
    std::uint8_t Size = 0;
    std::uint32_t StyleKey = 0; // the attribute's style restricted to the bits that change metrics
    std::uint64_t LastUse = 0;  // the layout's use counter when the entry was last selected
    bool Modified = false;      // changed by the application's measuring event: never matched again
    std::unordered_map<char32_t, std::int32_t> WideWidths;

    // The width of a character; a code point the layout has not measured takes the blank's width.
    std::int32_t CharWidth(char32_t c) const;
};

// Where the pages of a section that begins a new page start, as the last whole pagination of the
// body found them.
struct TRtePageSection {
    int FirstPage = 0;
    std::int32_t Section = 0;
    bool TitlePage = false; // its first page prints only the first-page texts
};

// One range of the progress gauge.
struct TRteRtfGaugeStack {
    std::int32_t EndValue = 0;
    std::int32_t Value = 0;      // current percentage
    std::int32_t Restrict = 100; // percent of this range given to the next nested range
    std::int32_t Steps = 0;
    std::int32_t LastStep = 0;
    float Factor = 0;             // percent per step
    std::int32_t Granularity = 0; // steps between reports
};

using TRteSetGaugeValueEvent = std::function<void(TComponent* sender, int value)>;
using TRteSetStatusStringEvent = std::function<void(TComponent* sender, TRteStatusItemCont typ,
                                                    const std::string& text, const std::string& value)>;
using TRteErrorEvent = std::function<void(TComponent* sender, TRteError error)>;
using TRteNotifyUndoChange = std::function<void(TComponent* sender, TRteUndoKind kind)>;
// Told which protected text an edit hit: its characters and, for a field, the field's number.
using TProtectedChangeEvent = std::function<void(TRteRTFText* sender, const std::u32string& text, int tag)>;
// Decides alone whether a position is protected, in place of the store's rules.
using TRteProtectionQuery = std::function<bool(TParagraph* par, TLine* line, int pos)>;
// Gets one word of the text; true to go on.
using TRteGetNextWord = std::function<bool(const std::u32string& word)>;
// Whether a character separates words.
using TRteCheckPunctation = std::function<bool(char32_t ch)>;
// Told that an object of the text is about to be freed.
using TRteTextObjectDestroyEvent = std::function<void(TComponent* sender, TRteObjectBase* object)>;
// Lets the application check (and replace) a new or loaded object; callAgain asks to be asked again.
using TTextObjectCheckPropertiesEvent = std::function<void(TRteObjectBase*& sender, bool& callAgain)>;

class TRteRTFText {
    // The blocks the paragraph and line records come from: first, so that they go last.
    TRteRecordPool FParPool{sizeof(TParagraph), alignof(TParagraph)};
    TRteRecordPool FLinePool{sizeof(TLine), alignof(TLine)};

public:
    // owner: the editor control, the Sender of the engine's events; may be nil.
    explicit TRteRTFText(TComponent* owner = nullptr);
    TRteRTFText(const TRteRTFText&) = delete;
    TRteRTFText& operator=(const TRteRTFText&) = delete;
    virtual ~TRteRTFText();

    // ---- slots the levels above fill -------------------------------------------------------------------
    // Gives the character at a position an attribute, measured in the font cache. The store's own
    // version does nothing in an engine made by the constructor; the layout level replaces it.
    virtual void SetCharAttr(TLine* line, int pos, const TAttr& attr, TAttrWhatSet changes);
    // Tells OnProtectedChange which protected text an edit hit: the whole paragraph's first line,
    // or the run of characters with the same protection (an insert point with its automatic text
    // as one field). pos ends after the run.
    virtual void ProtectedChange(TParagraph*& par, TLine*& line, int& pos, bool wholePar);
    virtual int DrawBackgr(TCanvas& canvas, const TRect& rect, int x, int y, TParagraph* par, TLine* line);
    virtual bool ReadChar(TAttr& attr, char32_t& ch, TParagraph*& par);
    virtual bool WriteChar(TAttr& attr, char32_t ch, TParagraph*& par);
    virtual std::string GetNumberText(TParagraph* par);
    // The store's version takes the whole attribute as the current one.
    virtual void SetActAttr(const TAttr& attr, TAttrWhatSet changes);
    virtual void ReformatText(bool all);
    virtual void ReformatAll() {}
    virtual void RePaint() {}
    // Empties the document to one empty paragraph and resets lists, header and caches.
    virtual void Clear();
    virtual std::string LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    virtual void SaveSelectionToStream(TStream& stream);
    virtual int DeleteSelection() { return 0; }
    virtual void UpdatePageInfo(bool /*changed*/) {}
    virtual void SetThisViewPort(bool /*on*/) {}
    // Replaces the text of paragraph n (the last one when n is beyond the end) by count characters
    // of text, each with attr (ActAttr when nil), and reformats; the paragraph keeps one line as
    // long as the text fits into one.
    virtual void PutPar(int n, const char32_t* text, int count, const TAttr* attr);
    // SetBufferAt with the string and no attribute.
    virtual int SetStringAt(TParagraph* par, TLine* line, int pos, int replaceLen, std::u32string_view text);
    virtual void UpdateObject(TRteObjectBase* /*object*/) {}
    virtual void SelectTextObject(TTextObj* /*entry*/) {}
    virtual void TxtObjSelect(int /*number*/, bool /*select*/, bool /*show*/) {}
    virtual int UpdateObjectBoundScreen(TRteObjectBase* /*object*/) { return 0; }
    virtual int UpdateObjectBoundCanvas(TRteObjectBase* /*object*/) { return 0; }
    // Reports one status item to SetStatusString.
    virtual void UpdateStatus(TRteStatusItemCont item);
    // Whether the owning editor control has its window; the control level answers.
    virtual bool WindowExists() const { return false; }
    // Sounds the beep of a key the text refuses; the input level gives it its sound.
    virtual void MessageBeep() {}

    // ---- allocation and freeing ------------------------------------------------------------------------
    // The bytes the document's paragraphs, lines, characters and attributes hold. The whole store
    // counts as one buffer against the allocation limit: a paragraph, line or character buffer
    // that would take it beyond the limit raises the limit's "Out of memory" error instead.
    std::uint64_t StoreBytes() const { return FStoreBytes; }
    // The most the store held since it was made or since ResetStorePeak: what a document needed
    // at its largest, layout's passes included.
    std::uint64_t StorePeakBytes() const { return FStorePeak; }
    void ResetStorePeak() { FStorePeak = FStoreBytes; }
    TParagraph* MakeNewPar();
    TLine* MakeNewLine();
    void MakeNewChars(TLine* line, int n);
    void MakeNewAttrs(TLine* line, int n);
    // A line with room for n characters (capacity NewLineCapacity(n)), linked after the given line;
    // the argument then points to the new line.
    void NewLine(TLine*& line, int n);
    // The capacity of a line asked for n characters: n + 4, at least 8, at most RteMaxLineCapacity.
    static int NewLineCapacity(int n) { return std::min(n > 7 ? n + 4 : 8, RteMaxLineCapacity); }
    // A reader fills a line up to all but this many places of its capacity, then goes on in a new line.
    static constexpr int ReaderLineMargin = 3;
    // The characters a line that a reader fills still takes.
    static int FillRoom(const TLine& line) {
        return std::max(0, line.Capacity - ReaderLineMargin - line.Len);
    }
    // The request to NewLine for a line that a reader fills with `chars` characters before it is
    // full (0 when the smallest line takes them).
    static int LineRequestFor(int chars);
    // A reader's characters into the line it fills: as many of the n given as the line takes before
    // it is full, each with attr (when the line keeps attributes), the terminator after them;
    // returns how many it took.
    static int FillLine(TLine& line, const std::uint8_t* chars, int n, const TAttr& attr);
    static int FillLine(TLine& line, const char32_t* chars, int n, const TAttr& attr);
    // Resizes a line's buffers to n rounded up to even; false for a nil line.
    bool ReAllocLine(TLine* line, int n);
    // A paragraph with one line for n characters, linked after the given one (taking over its
    // format) or standing alone; the argument then points to the new paragraph.
    void NewParagraph(TParagraph*& par, int n);
    void CopyParData(TParagraph* dest, TParagraph* source, TLine* line, TRteRTFText* engine);
    void DestroyLineData(TLine* line);
    // Frees a line with its buffers (not unlinked).
    void FreeLine(TLine* line);
    void FreeParagraphExtraData(TParagraph* par);
    void FreeParagraphData(TParagraph*& par);
    // Frees the paragraph with its lines and relinks its neighbours; the argument moves on to the
    // following paragraph.
    void FreeParagraph(TParagraph*& par);
    // Frees the paragraph and all paragraphs after it.
    void DestroyPar(TParagraph* par);
    void DelLine(TParagraph* par, TLine* line);
    // Appends characters with one attribute to a line, growing it; what the line cannot hold
    // continues in further lines of the same paragraph. The argument ends on the last line written.
    void AppendToLine(TParagraph* par, TLine*& line, std::u32string_view text, const TAttr& attr);
    void MarkForReformat(TParagraph* par);

    // ---- positions and counts -------------------------------------------------------------------------
    int GetCPPosition() const;
    void SetCPPosition(int n);
    bool Eof() const;
    bool Bof() const;
    void UnReadChar();
    int Count_Par(TParagraph* from, TParagraph* to) const;
    int Count_Char(TParagraph* par) const;
    TLine* Get_LastLine(TParagraph* par) const;
    int GetParLength(TParagraph* par) const;
    int GetParLen(int n) const;
    int GetParCount() const;
    int GetLineCount() const;
    int GetWordCount() const;
    int GetPageCount() const;
    bool IsLastPage(int page);
    bool Empty() const;
    int GetPar(int n, char32_t* buf, int max) const;
    int GetTextAt(TParagraph* par, int pos, int count, char32_t* buf) const;
    TParagraph* GetParagraph(int n) const;

    // ---- memory format ----------------------------------------------------------------------------------
    void SetMemoryFormat(TRteMemoryFormat format);
    bool IsRich() const { return FHeader->RichMode; }

    // ---- text objects (RteRTFTextObjects.cpp) -------------------------------------------------------------
    // A new entry at the end of the list, numbered 1 + the highest number, holding the object.
    TTextObj* TxtObjAdd(TRteObjectBase* obj);
    // The entry with the number; nil for 0 or when none.
    TTextObj* TxtObjGet(int number);
    // The first entry whose object has the name (ignoring case); nil when none.
    TTextObj* TxtObjFind(const std::string& name);
    TRteObjectBase* ObjectFind(const std::string& name);
    // Frees the entry and then its object (TxtObjDestroy); false for 0 or when not found.
    bool TxtObjDelete(int number);
    // Frees an object that at most one entry refers to, unless its destroying event keeps it; the
    // entry then refers to no object.
    void TxtObjDestroy(TRteObjectBase* obj);
    // Clears the used mark of the character-anchored entries of the edited text part.
    void TxtObjDeleteUsedFlag();
    void TxtObjMarkAsUsed(int number);
    // Deletes the unused character-anchored entries of the edited text part and the
    // paragraph-anchored entries beyond the last paragraph, with their objects.
    void TxtObjDeleteUnused();
    // Deletes the paragraph-anchored entries of the edited text part on paragraph n.
    void TxtObjDeleteInPar(int n);
    // Frees every object (unless its destroying event keeps it) and every entry.
    void TxtObjDeleteAll();
    // Moves paragraph anchors from paragraph n on by one: up after an insertion, down after a
    // deletion.
    void TxtObjIncAllParobjFromPar(int n, bool insert);
    // Fills a missing size in twips (the object's, or 32) and the size in pixels.
    void TxtObjBounds(TTextObj* e);
    // Anchors a character object to its paragraph or page instead: its character becomes a blank.
    void TxtObjConvertType(TTextObj* e, TTextObjType anchor, int index, int x, int y, TTextObjWrap wrap);
    // Lets every object that has not yet done so check its properties (OnTextObjectCheckProperties).
    void TxtObjCheckProperties();
    void TxtObjClearGraphicIDs();
    void TxtObjInitWriting();

    // ---- footnotes ---------------------------------------------------------------------------------------
    TFootnote* FootnoteAdd(char32_t mark, int value, const std::string& text);
    TFootnote* FootnoteGet(int number);
    bool FootnoteDelete(int number);
    void FootnotesClear();
    // Counts bytes of a footnote's text against the allocation limit as a reader fills it.
    void ChargeFootnoteText(std::uint64_t bytes);

    // ---- attributes, protection and text queries (RteRTFTextAttr.cpp) ----------------------------------
    // Gives count characters of a paragraph from pos the attribute (keeping each one's size when
    // the attribute's size is 0).
    void ChangeAttrAt(TParagraph* par, int pos, int count, const TAttr* attr);
    // The width of a character in the current font of the font cache; the layout level measures
    // the code points beyond the table when they are first asked for.
    virtual int FontCharWidth(char32_t c) { return FontCacheEntry().CharWidth(c); }
    // Whether every character carries the same attribute.
    bool IsPlainText() const;
    // The attributes shared by the selection (or those at the cursor); fill starts afresh. Also
    // takes the first character's attribute as the current one.
    void GetBlockAttr(TRteBlockAttribute& b, bool fill);
    // Marks for layout every paragraph holding a character with one of the styles (objects limited
    // to MarkObjectFilter); true when one was marked.
    bool MarkTextWithAttr(TWrtStyles styles);
    // Whether the position may not be edited.
    bool IsProtected(TParagraph* par, TLine* line, int pos);
    // Copies the text (CR LF between paragraphs, only CR when attributes are copied too) and its
    // attributes, at most max entries; returns the count. Both buffers nil: only counts.
    int GetBuf(char32_t* buf, TAttr* attrs, int max);
    // Hands every word of the text to OnGetNextWord until it answers false.
    void EnumWords();

    // ---- inserting and deleting (RteRTFTextEdit.cpp) ----------------------------------------------------
    // Inserts the text at the cursor, every character with the attribute; the cursor ends after it.
    void InsertTextAtCP(std::u32string_view text, const TAttr& attr);
    // Inserts the text at a position of the paragraph with the attribute (InsertAttr when nil).
    void InsertTextAt(TParagraph* par, int pos, std::u32string_view text, const TAttr* attr);
    // Inserts or overwrites one character with ActAttr; false when refused (protected position,
    // covered table cell, full line).
    bool PutCharAt(TParagraph* par, TLine* line, int pos, char32_t c);
    // Replaces replaceLen characters at pos by count characters of data, with the attribute (the
    // one at pos when nil); returns the change of the length.
    int SetBufferAt(TParagraph* par, TLine* line, int pos, int replaceLen, const char32_t* data, int count,
                    const TAttr* attr);
    // Deletes count characters of a paragraph from pos; the emptied lines stay for the layout.
    void DeleteTextAt(TParagraph* par, int pos, int count);
    // Deletes one character, or at a line's end joins the next line or paragraph.
    bool DeleteCharAt(TParagraph* par, TLine* line, int pos);
    // Whether the paragraph after par can join it: never into or out of a table cell, whose
    // paragraph end is the cell's end.
    static bool CanJoinNextParagraph(const TParagraph* par);
    // Deletes from (par1, line1, start) to (par2, line2, end); nil paragraphs stand for the start
    // and the end of the text. The cursor keeps its absolute position.
    void DeleteSection(TParagraph* par1, TParagraph* par2, TLine* line1, TLine* line2, int start, int end);
    // Splits the paragraph at the position; false at a protected position.
    bool BreakParagraphAt(TParagraph* par, TLine* line, int pos);
    // Pastes a standalone chain of paragraphs at (par, line, pos), which then point behind it.
    bool InsertParAt(TParagraph*& par, TLine*& line, int& pos, TParagraph* chain);
    // Inserts a paragraph with the text before the first paragraph (n = 0) or after paragraph n.
    void InsertPar(int n, const char32_t* text, int count, const TAttr* attr);
    void DeletePar(int n);

    // ---- fast append and tables (RteRTFTextTables.cpp) ----------------------------------------------------
    // Applies the fields the mask selects.
    void ApplyPProp(TParagraph* par, const TParagraphProperty& p);
    // Appends the text as a new last line of the paragraph.
    void FastInputText(TParagraph*& par, TParProps& p);
    // Appends a paragraph (or fills the empty only paragraph); par ends on it.
    void FastAddText(TParagraph*& par, TParProps& p);
    // Appends a table row of n cells; par ends on its last cell. Returns InTableBuild as it was.
    bool FastAddTable(TParagraph*& par, int n, TParProps* p);
    // Turns the paragraph and new successors into rows x n empty cells (widths: 255ths of the row,
    // or nil for equal shares); par ends on the paragraph after the grid.
    void CreateTableCWidth(TParagraph*& par, int n, int rows, const int* widths);
    // Removes the joining of the paragraph's row; par ends on the row's last cell.
    void DeleteTable(TParagraph*& par);
    // A table definition: its data block holds TblLeft, TblRight and TblThird, taken from the
    // arguments in the order (third, left, right). Returns its number.
    int NewTable(const std::string& name, int third, int left, int right);
    // Replaces a definition's name (cut to 100 characters) and data, taken in the order
    // (left, right, third); a missing number changes nothing.
    void ModifyTable(int number, const std::string& name, int left, int right, int third);
    // The paragraph's cell data, made when missing; it also becomes CurrentCellObject.
    TParObjectTable* GetParObjectTable(TParagraph* par);
    // The paragraph's cell data when it has one.
    static TParObjectTable* FindParObjectTable(const TParagraph* par);
    // The mark of a section that begins its pages at the paragraph, or nil.
    static TParSectionObject* FindParSection(const TParagraph* par);
    // The first paragraph whose cell has the name (ignoring case); nil when none.
    TParagraph* FindCellName(const std::string& name) const;
    // The band object of a merge-command paragraph; nil otherwise.
    TParBandObject* GetParObjectBand(TParagraph* par) const;
    // Puts the object (taken over) first in the paragraph's list.
    void InsertParObject(TParagraph* par, TParObject* obj);
    // Frees the header's tab slots that no paragraph uses; called when the tab table is full.
    void DoCheckTabs();
    // Whether the line is the paragraph's first and the paragraph uses the one tab stop of the
    // header, a decimal one.
    bool UseAutoTab(TParagraph* par, TLine* line) const;

    // ---- header, footer and watermark texts (RteRTFTextPages.cpp) ---------------------------------------
    TRteSpecialTextProperty* AddSpecialText();
    TRteWatermarkProperty* AddWatermark();
    // The first text of that range, kind and section; a new one when none.
    TRteSpecialTextProperty* CreateSpecialText(TRtePagePropertyRange range, bool isHeader, int section = 0);
    TRteWatermarkProperty* CreateWatermark(TRtePagePropertyRange range);
    TRteSpecialTextProperty* FindSpecialTextRange(TRtePagePropertyRange range, bool isHeader) const;
    TRteWatermarkProperty* FindWatermarkRange(TRtePagePropertyRange range) const;
    // The header or footer text for a page (counted from 0), or nil: that of the page's section as
    // the last pagination placed the sections (PageSections).
    TRteSpecialTextProperty* FindSpecialText(int page, bool isHeader, bool isLastPage);
    // The same for a page of the given section; titleStart: the page is the first of a section with
    // a title page, which prints only first-page texts. A text of the page's range from a later
    // section before it takes the place of an earlier one; within a section the text for the page
    // alone, then for its side, then for more pages comes first.
    TRteSpecialTextProperty* FindSectionText(int page, bool isHeader, bool isLastPage, int section,
                                             bool titleStart);
    // The section of a page and whether the page is the first of a section with a title page.
    std::pair<int, bool> SectionOfPage(int page) const;
    // The watermark for a page, or nil.
    TRteWatermarkProperty* FindWatermark(int page) const;
    TRteSpecialTextProperty* GetSpecialText(int i) const;
    TRteWatermarkProperty* GetWatermark(int i) const;
    int SpecialTextCount() const { return int(FSpecialTexts.size()); }
    int WatermarkCount() const { return int(FWatermarks.size()); }
    void DeleteSpecialText(int i);
    void DeleteWatermark(int i);
    void FreeSpecialTexts();
    void FreeWatermarks();
    // Whether a header or footer text with a page range has text.
    bool HasHeaderOrFooter() const;
    // Switches editing between the body and the header or footer text of WorkOnRange.
    // Nothing while a text locked the editor (SetWorkOnText).
    void SetWorkOnOptions(TRteWorkOnOptions w);

    // ---- undo and redo (RteRTFTextUndo.cpp) -------------------------------------------------------------
    // Undo works on the body text only: nothing is recorded or undone while a header or footer text
    // is edited.
    // Records the state of a paragraph before a change of the given type; the kind is what the user
    // did. Needs rteActivateUndo; with rteStreamUndoOperation most types become a whole-text backup.
    void UndoBufferSaveTo(TParagraph* par, TRteUndoType type, TRteUndoKind kind);
    // Takes back every record of the newest undo level.
    void UndoBufferRestoreFrom();
    // Frees the record and all older ones; nil (or the newest record) empties the list, resets
    // UndoLevel and empties the redo stack.
    void UndoBufferClear(TRteUndoList* list);
    // Starts a new undo level when the current one holds records.
    void NewUndolevel();
    // The kind of the newest record; rteutNone when the list is empty.
    TRteUndoKind GetUndoKind() const;
    // With rteStreamUndoOperation: one whole-text record, then none until UndoStreamEnd.
    void UndoStreamStart(TRteUndoKind kind);
    void UndoStreamEnd();
    // With rteActivateRedo: pushes a whole-text backup with the cursor.
    void RedoSave();
    // Restores the newest redo backup; the redo itself can be undone.
    void RedoRestore();
    // Frees the redo record and all older ones; nil (or the newest) empties the stack.
    void RedoBufferClear(TRteRedoStack* record);
    // The whole text as RTF into s (made, or emptied first).
    virtual void BackupText(std::unique_ptr<TMemoryStream>& s);
    // Empties the text and loads the backup back as RTF (only empties it without one).
    virtual void RestoreText(TMemoryStream* s);

    // ---- gauge, status, errors ----------------------------------------------------------------------------
    int RteGaugeIn(int steps);
    void RteGaugeInc(int step);
    void RteGaugeOut();
    void RteGaugeReset();
    void RteGaugeRestrictSub(int percent);
    const std::vector<TRteRtfGaugeStack>& GaugeStack() const { return FGauge; }
    void Error(TRteError e);

    // ---- font cache and units ----------------------------------------------------------------------------
    void SetFontCache(int n);
    // Empties the font cache; the layout level also forgets what it kept of the entries.
    virtual void ClearFontCache();
    TRteFontCacheEntry& FontCacheEntry() { return FFontCache[std::size_t(FontCacheCurrent)]; }
    // Entry i (0 to the capacity - 1) of the font cache.
    TRteFontCacheEntry& FontCacheAt(int i) { return FFontCache[std::size_t(i)]; }
    int FontCacheCount() const { return int(FFontCache.size()); }
    int ScreenToTwip(int n) const;
    int TwipToScreen(int n) const;

    void InitOutlineStyles();

    TTextHeader* Header() const { return FHeader.get(); }
    TComponent* Owner() const { return FOwner; }

    // ---- text
    // ------------------------------------------------------------------------------------------------
    TParagraph* FirstPar = nullptr;
    TParagraph* CPPar = nullptr;
    TLine* CPLine = nullptr;
    int CPPos = 0;
    TParagraph* SelPar1 = nullptr;
    TLine* SelLine1 = nullptr;
    int SelPos1 = 0;
    TParagraph* SelPar2 = nullptr;
    TLine* SelLine2 = nullptr;
    int SelPos2 = 0;
    bool SelReversed = false;
    std::uint8_t SelMode = 0;
    int SelValue = 0;
    TAttr ActAttr;
    TAttr InsertAttr;
    TAttr DefaultAttr; // the attribute of a cleared text
    int DefaultLineHeight = 16;
    bool BulkDelete = false;
    bool NoBorderInherit = false; // one-shot: the next NewParagraph takes no border

    // ---- options
    // ----------------------------------------------------------------------------------------------
    bool Inserting = true;
    TProtectProps ProtectedProp;
    TRteEditOptions EditOptions;
    bool Use256Colors = false;
    bool ProtectInsertpointsAlways = false; // insert points stay protected in insert mode too
    bool IgnoreProtection = false;
    bool NoProtectionCheck = false;
    bool NoProtectedChangeEvent = false;
    bool HiddenParsEditable = false; // when off, hidden paragraphs count as protected
    int MarkObjectFilter = 0;        // object number MarkTextWithAttr is limited to; 0 = all

    // ---- lists
    // ------------------------------------------------------------------------------------------------
    std::unique_ptr<TRteList> TableList;       // table definitions (TRteTableDefData)
    std::unique_ptr<TRteList> InsertPointList; // merge fields (8-byte data)
    std::unique_ptr<TRteNumberStyleList> NumberStyles;
    std::unique_ptr<TStringList> BookmarkLabels;
    // The names of the paragraph styles in use, in lower case; a paragraph's Style is the position
    // of its style's name + 1 (0: no style). Readers add the names they meet.
    std::unique_ptr<TStringList> ParStyleNames;
    std::unique_ptr<TBitmap> BackgroundBitmap;
    // The embedded objects in the order they were added; see TextObj.h.
    std::list<TTextObj> TextObjList;
    std::list<TFootnote> FootnoteList;

    // ---- the special attribute sets ----------------------------------------------------------------------
    std::unique_ptr<TCharacterAttr> InsertPointAttr, HiddenTextAttr, AutomaticTextAttr, HyperlinkTextAttr,
        ProtectedTextAttr, BookmarkTextAttr, FieldObjectTextAttr;

    // Outline styles of levels 1-9 (index 0 unused) and their indents.
    std::array<TRteNumberStyleRec, 10> OutlineStyles{};
    std::array<int, 10> OutlineIndents{};

    // ---- units and layout values ------------------------------------------------------------------------
    int ScreenPPI = 96;
    bool TwipsMode = false;
    int TwipsRes = 1440;          // logical units per inch in TwipsMode, which ScreenToTwip uses
    int CursorX = 0, CursorY = 0; // kept by the layout level
    int MergeBandHeightTw = 283;  // twips
    int MergeCommandFontSize = 11;
    int MergeCommandIndent = -360;
    bool DrawObjectBackground = false; // objects paint their background through DrawBackgr
    TColor BackgroundColor = clWhite;
    std::string LastFileName;
    int MaxUndoBytes = 1000000;

    // ---- flags
    // ------------------------------------------------------------------------------------------------
    bool ExtendedEngine = false;
    bool Busy = false;
    bool Restoring = false;     // Clear keeps the header and the undo list
    bool KeepPageTexts = false; // Clear keeps the header and footer texts and the font names
    TRteWorkOnOptions WorkOn = rteBody;
    bool NoGauge = false;
    bool KeepFontCache = false;
    bool PlainCopy = false; // the memory format as the store keeps it: true when plain
    // The store is plain because its conversion to rich text ran out of memory (Make_RichText), not
    // by choice; cleared when a conversion succeeds or the text is made plain on purpose. Its RTF
    // then names only the font the text shows in.
    bool PlainFallback = false;
    bool PageCountValid = false;
    int CachedPageCount = 0;
    // Pages after the text's last one that hold only footnotes going on (the pagination's).
    int TrailingNotePages = 0;
    // The sections that begin pages, in page order, as the last whole pagination of the body found
    // them; pages before the first belong to section 0.
    std::vector<TRtePageSection> PageSections;
    bool InTableBuild = false;                    // rows are being built: undo records keep no cursor
    bool UndoTableBuild = false;                  // FastAddTable records undo steps
    bool KeepLastCellWidth = false;               // a row's last cell is not stretched to the row's end
    TParObjectTable* CurrentCellObject = nullptr; // the cell data GetParObjectTable answered last
    TRtePagePropertyRange WorkOnRange = rteraOnAllPages; // the text SetWorkOnOptions switches to
    bool EditorLocked = false; // a header or footer text works on the store (SetWorkOnText)
    int FontCacheCurrent = 0;  // index of the current entry
    int FontCacheUsed = 0;     // entries in use

    // ---- undo and redo ------------------------------------------------------------------------------------
    TRteUndoList* UndoList = nullptr; // newest record first, owned
    int UndoLevel = 0;
    TRteRedoStack* RedoList = nullptr; // newest record first, owned
    int UndoLock = 0;                  // records are made only while it is 0 or less
    bool UndoGrouping = false;         // UndoStreamStart is saving
    bool InUndoStream = false;         // between UndoStreamStart and UndoStreamEnd
    bool SavingForUndo = false;        // BackupText is saving
    int TopOffset = 0;                 // the view's vertical offset, kept by the layout level
    // Milliseconds for the rule that a whole-text backup younger than 500 ms takes no further
    // record; the system's tick counter when nil.
    std::function<std::uint32_t()> UndoClock;

    // ---- events
    // -----------------------------------------------------------------------------------------------
    TRteSetGaugeValueEvent SetGaugeValueEvent;
    TRteSetStatusStringEvent SetStatusString;
    TRteErrorEvent OnError;
    TRteNotifyUndoChange UNDOKindChanged;
    TProtectedChangeEvent OnProtectedChange;
    TRteProtectionQuery OnProtectionQuery;
    TRteGetNextWord OnGetNextWord;
    TRteCheckPunctation OnCheckPunctation;
    TRteTextObjectDestroyEvent OnTextObjectDestroyEvent;
    TTextObjectCheckPropertiesEvent OnTextObjectCheckProperties;

private:
    friend class TRteSpecialTextProperty;

    // A place in the text that edits keep pointing at the same character: the cursor and the two
    // selection ends.
    struct TMark {
        TParagraph*& Par;
        TLine*& Line;
        int& Pos;
    };
    std::array<TMark, 3> Marks();
    // Marks on line after pos move to (par, to, their position - pos + shift).
    void MoveMarks(TLine* line, int pos, TParagraph* par, TLine* to, int shift);
    // Marks on one of the paragraph's lines take the paragraph; positions stay within their lines.
    void RehomeMarks(TParagraph* par);
    // The two ways of InsertParAt: into a table cell, where the chain's paragraphs become lines of
    // the one cell; and between paragraphs, where the chain's first paragraph continues the split one.
    bool InsertParIntoCell(TParagraph* par, TLine*& line, int& pos, TParagraph* chain);
    bool InsertParBetween(TParagraph*& par, TLine*& line, int& pos, TParagraph* chain);
    // A new line after line holding the characters from pos on; line ends at pos.
    TLine* SplitLine(TParagraph* par, TLine* line, int pos);
    // The line of a paragraph that holds pos, which becomes the index within it. A position at a
    // line's end belongs to that line unless endToNext; beyond the paragraph: nil.
    static TLine* LineAt(TParagraph* par, int& pos, bool endToNext);
    // Appends characters, each with its entry of attrs or else attr, continuing in further lines.
    void AppendRun(TParagraph* par, TLine*& line, std::u32string_view text, const TAttr& attr,
                   const TAttr* attrs);
    // Replaces a paragraph's text by one run of characters, each with attr (ActAttr when nil).
    void ReplaceParText(TParagraph* par, const char32_t* text, int count, const TAttr* attr);
    // ProtectedChange on a copy of the place.
    void TellProtected(TParagraph* par, TLine* line, int pos, bool wholePar);
    // Removes a character from a line.
    void RemoveChar(TParagraph* par, TLine* line, int pos);
    void JoinNextLine(TParagraph* par, TLine* line);
    void JoinNextParagraph(TParagraph* par, TLine* line, int pos);
    // The lines of next (the paragraph after par) follow par's lines; next's record is freed.
    void AppendParagraph(TParagraph* par, TParagraph* next);
    // The text object entry's object is freed or given up: it no longer refers to the entry.
    void DetachObject(TTextObj& e);
    // Asks the object's destroying event and frees the object when allowed.
    void DestroyObject(TRteObjectBase* obj);
    std::list<TTextObj>::iterator FindEntry(int number);
    // Unlinks and frees an entry; its object goes too unless another entry still shows it.
    std::list<TTextObj>::iterator EraseEntry(std::list<TTextObj>::iterator it);
    // Object and text of a description, as FastAddText and FastAddTable take them.
    std::u32string DescriptionText(TParProps& p);
    void FillDescriptionLine(TParagraph* par, const TParProps& p, const std::u32string& text, bool cell);
    // Stores the edited header or footer text back and gives the store its body again.
    void LeaveSpecialTexts();
    // Undo helpers (RteRTFTextUndo.cpp).
    std::uint32_t UndoNow() const;
    TParagraph* UndoSnapshot(TParagraph* par);
    void FreeUndoRecord(TRteUndoList* r);
    void RestoreUndoRecord(TRteUndoList& r);
    void ReplaceLinesFromSnapshot(TParagraph* target, TParagraph* snapshot);
    void TrimUndoBackups();
    void TrimRedoBackups();
    // The cursor at paragraph n (stopping at the last) and position pos in it (clamped).
    void PlaceCursor(int n, int pos);
    int CursorPosInPar() const;
    void StoreBackSpecialText();

    bool Make_RichText();
    void Make_PlainText();
    void ForgetParagraph(TParagraph* par);
    void ForgetLine(TLine* line, TParagraph* par);
    void GaugeEvent(int value);
    // Counts bytes more (raising when the store would pass the allocation limit) or fewer.
    void ChargeStore(std::uint64_t bytes);
    // Counts the bytes of several allocations made together (a record and its buffers) with one
    // look at the limit; refused as charging them in turn would refuse, counting none of them.
    void ChargeStoreInTurn(std::initializer_list<std::uint64_t> parts);
    void ReleaseStore(std::uint64_t bytes);
    template <class T> T* NewRecord(TRteRecordPool& pool);
    template <class Char> static int FillLineWith(TLine& line, const Char* chars, int n, const TAttr& attr);

    std::uint64_t FStoreBytes = 0;
    std::uint64_t FStorePeak = 0;

    TComponent* FOwner = nullptr;
    std::unique_ptr<TTextHeader> FHeader;
    std::vector<TRteFontCacheEntry> FFontCache;
    std::vector<TRteRtfGaugeStack> FGauge;
    std::vector<std::unique_ptr<TRteSpecialTextProperty>> FSpecialTexts;
    // The header and footer texts by kind and range, each in the order of their sections (and of the
    // list within a section) with its place in the list; made anew once a text came or went.
    struct TSpecialTextEntry {
        TRteSpecialTextProperty* Text;
        int Place;
    };
    std::map<std::pair<bool, TRtePagePropertyRange>, std::vector<TSpecialTextEntry>> FSpecialTextIndex;
    bool FSpecialTextIndexValid = false;
    // The text of that kind and range of the latest section up to section, or nil.
    const TSpecialTextEntry* LatestSpecialText(bool isHeader, TRtePagePropertyRange range, int section);
    std::vector<std::unique_ptr<TRteWatermarkProperty>> FWatermarks;
    // While a header or footer text is edited: that text and the body it replaced.
    TRteSpecialTextProperty* FEditedText = nullptr;
    TParagraph* FBodyFirstPar = nullptr;
    TParagraph* FBodyCPPar = nullptr;
    TLine* FBodyCPLine = nullptr;
    int FBodyCPPos = 0;
    // The text that locked the editor through SetWorkOnText.
    TRteSpecialTextProperty* FLockedText = nullptr;
};

} // namespace kx
