// The rich-text control that forms place: the editor control with the document's life cycle
// (clearing with an optional template, loading and saving files with the last file name kept),
// the page size, scroll bars outside the control that mirror its scrolling, the Tab key's new
// table row, and paragraph and line access.
#pragma once

#include "richtext/view/editor/RteCustomRtfEdit.h"
#include "richtext/view/input/RteObjectEnv.h"

#include <QPointer>
#include <QScrollBar>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

class TRteCustomTextReader;
class TRteCustomTextWriter;
class TRteCustomToolCtrl;
class TRteBasicRulerType;
class TCustomActionList;
class TRteSetModeControl;
class TFindDialog;
class TGraphic;
class TStrings;
class TStrings;
class TRteCustomRichText;
// The kinds of field objects (RteObjectField.h).
enum TRteTextFieldType : int;

// The numbering a paragraph takes through Set_ParNumber.
enum TParNumberStyle : std::uint8_t {
    pnsNone,
    pnsBullet,
    pnsDigit,
    pnsLgLetter,
    pnsLetter,
    pnsLgRoman,
    pnsRoman,
    pnsFinish,
};

// Called for each character of the selection: the editor, the caller's text and value, the place
// (paragraph, line, column), the character and its attribute, which the callback may change.
// Without a selection it runs once with the writing attribute and no place or character.
using TRteCallForCharEvent =
    std::function<void(TRteCustomRichText* editor, const std::string& text, int value, TParagraph* par,
                       TLine* line, int column, char32_t* ch, TAttr* attr)>;
// Called for each paragraph of the selection (or the cursor paragraph).
using TRteCallForParEvent =
    std::function<void(TRteCustomRichText* editor, const std::string& text, int value, TParagraph* par)>;

class TRteCustomRichText : public TRteCustomRtfEdit {
    Q_OBJECT
public:
    explicit TRteCustomRichText(TComponent* owner = nullptr);
    ~TRteCustomRichText() override;

    // Empty document, cursor at 0, no last file name, the template loaded when it exists; not
    // modified afterwards.
    void Clear() override;
    // Loads the template file into the document when one is named and the file exists.
    void LoadTemplate();
    void LoadFromStream(TStream& stream) override;
    void LoadFromStreamWithReader(TStream& stream, TRteCustomTextReader* reader);
    // Text that flows between edit boxes; true when it overflows this box.
    bool LoadFlowTextFromStream(TStream& stream);
    virtual void LoadFromFile(const std::string& name);
    virtual void SaveToFile(const std::string& name);
    virtual void SaveSelectionToStream(TStream& stream);
    void SaveSelectionToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer);
    void SaveToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer);
    void Loaded() override;

    // The finder of find and replace. The control owns the one it makes; SetFinder frees that one
    // and installs the given finder, which the control never frees.
    TRteTextFinder* Finder() const { return FFinder; }
    bool OwnsFinder() const { return FOwnedFinder != nullptr; }
    void SetFinder(TRteTextFinder* finder);

    std::string GetLastFilename() const;
    void SetLastFilename(const std::string& name);
    std::string GetInitialDir() const { return InitialDir; }
    void SetInitialDir(const std::string& dir) { InitialDir = dir; }
    std::string InitialDir;
    std::string TemplateFileName;
    TRteNotifyEventCtl OnChangeLastFilename;
    TRteNotifyEventCtl StartSpellCheck;
    TRteNotifyAttrEvent OnParagraphAttrChange, OnCharacterAttrChange;
    bool HiddenTextState = false;
    bool InsertGraphicAsLink = false;
    std::string LastSearchText;
    bool SearchBackwards = false;
    bool LoadDialogOpen = false;
    // The toolbar's disabled and checked icons, 32 per mask.
    std::array<std::uint32_t, 16> DisabledIcons{}, CheckedIcons{};
    TColor HighLightColor() const { return Memo()->HighLightColor; }
    void SetHighLightColor(TColor c) { Memo()->HighLightColor = c; }
    TColor HighLightTextColor() const { return Memo()->HighLightTextColor; }
    void SetHighLightTextColor(TColor c) { Memo()->HighLightTextColor = c; }

    // Margins and page size in twips; -1000 keeps a value.
    virtual void Set_PageSize(int left, int right, int top, int bottom, int width, int height);
    void SetZooming(int value) override;
    void SetResizing(int value) override;
    void SetFitToWindowHorz(bool on) override;
    void ResizeWin() override;

    // ---- scroll bars outside the control ----------------------------------------------------------------
    QScrollBar* ExternVerScrollBar() const { return FExternV.data(); }
    QScrollBar* ExternHorScrollBar() const { return FExternH.data(); }
    void SetVScroll(QScrollBar* bar);
    void SetHScroll(QScrollBar* bar);
    // The outside bars' scroll handlers: a scroll code and the bar's position.
    void VNowScroll(int code, int position);
    void HNowScroll(int code, int position);
    bool DoSetHScrollRange() override;
    bool DoSetVScrollRange() override;

    // ---- messages and keys ------------------------------------------------------------------------------
    void WMSetFocus() override;
    void WMMove() override;
    void WMVScroll(int code, int position) override;
    void WMUpdateRequest() override;
    // Tab in the last cell of a table's last row adds a row when the edit options ask for it.
    void KeyDown(int& key, TShiftState shift) override;
    // Lets the application handle its pending events while mouse input does not act on the control.
    void ProcessEvents();

    // ---- paragraph and line access
    // --------------------------------------------------------------------------
    TParagraph* GetFirstPar() const;
    TParagraph* GetActivePar() const;
    void SetActivePar(TParagraph* par);
    TLine* GetActiveLine() const;
    void SetActiveLine(TLine* line);
    // The 1-based number of the cursor's paragraph, a table row counting once.
    int GetCPParNr() override;
    void SetCPParNr(int n) override;
    bool Eof() const;
    bool Bof() const;
    int TextBounds(TRect& rect);
    // Top and height (pixels) of a line, or of the whole paragraph for nil; offset: the vertical
    // scroll offset.
    void GetLineYH(TParagraph* par, TLine* line, int& top, int& height, int& offset);
    void ScrollToPosition(int pos, int x, int y);
    void SkipEmptyLines();
    // Removes the blanks and control characters (paragraph ends too) at the start of the text; the
    // cursor keeps its place in the text that remains (0 when it stood among them).
    void DeleteLeadingSpace();

    // ---- the attribute facade and the toolbar's icons
    // ------------------------------------------------------ The attributes at the cursor as properties
    // (CurrAttr); SetCurrAttr assigns another's values.
    TRteSetModeControl* GetCurrAttr() const { return FCurrAttr.get(); }
    TRteSetModeControl* CurrAttr() const { return FCurrAttr.get(); }
    void SetCurrAttr(TRteSetModeControl* source);
    // The linked toolbar (nil: none); the facade shows the attributes on it.
    TRteCustomToolCtrl* RteToolBar() const { return FToolBar; }
    void SetToolBar(TRteCustomToolCtrl* toolbar);
    // Icons by group (a multiple of 256 below 4096) and number: enabled (number <= 0: the whole
    // group), checked; a linked toolbar is told. UpdateIconCheck returns checked.
    void UpdateIcon(int group, int number, bool enabled);
    bool UpdateIconCheck(int group, int number, bool checked);
    // The engine's pending user-interface updates: the facade's character (1) and paragraph (2)
    // updates.
    void UpdateGUI(int kinds) override;

    // ==== hyperlinks, footnotes and pictures =============================================================
    // RteCustomRichTextHyperlinks.cpp, RteCustomRichTextFootnotes.cpp (footnotes and the searches of
    // footnotes and pictures), RteCustomRichTextPictures.cpp. Positions count characters in text
    // order, every paragraph end counting one; a negative position stands for the cursor.

    // ---- hyperlinks typed as addresses --------------------------------------------------------------
    // After a completed word: with rteAutoDetectHyperlinks the cursor line's addresses become links.
    void DoAfterCompleteWordEvent(char32_t& lastChar) override;
    // The addresses ("http://", "www.", "mailto:", a name with "@") of every paragraph, of a
    // paragraph's lines (line nil) or of one line get the hyperlink style; no target is written.
    void CreateHyperlinkFromURL();
    void CreateHyperlinkFromURLInPar(TParagraph* par, TLine* line);

    // ---- reading hyperlinks ---------------------------------------------------------------------------
    // Every link of the text in order: its text, its target, its first position and its length.
    using TRteHyperlinkCallback =
        std::function<void(const std::u32string& text, const std::u32string& url, int position, int length)>;
    void EnumHyperlinks(const TRteHyperlinkCallback& callback);
    // The link at a window point; false when there is none.
    bool ReadHyperLinkFromXY(int x, int y, std::u32string& text, std::u32string& url);
    std::u32string ReadHyperLinkURL(TParagraph* par, TLine* line, int column);
    std::u32string ReadHyperLinkText(TParagraph* par, TLine* line, int column);
    // The hyperlink event of a clicked link: the link's start is the hyperlink position only while
    // the event runs.
    void DoHyperLinkEvent(const std::string& text, const std::string& stamp, int lineNumber) override;

    // ---- changing hyperlinks --------------------------------------------------------------------------
    // At the hyperlink position while an event for a link runs, else at the cursor: the link is
    // replaced by text and url (text losing the styles remove and gaining add), or only its target.
    void ModifyThisHyperlink(const std::u32string& text, const std::u32string& url);
    void ModifyThisHyperlinkStamp(const std::u32string& url);
    void ModifyThisHyperlinkStyle(const std::u32string& text, const std::u32string& url, TWrtStyles add,
                                  TWrtStyles remove);
    // The same at the cursor; false when the cursor is not on link text.
    bool ModifyHyperlink(const std::u32string& text, const std::u32string& url);
    bool ModifyHyperlinkStamp(const std::u32string& url);
    bool ModifyHyperlinkStyle(const std::u32string& text, const std::u32string& url, TWrtStyles add,
                              TWrtStyles remove);
    // The link at the cursor loses its target; its text stays as plain text unless deleteText.
    void DeleteHyperlink(bool deleteText);

    // ---- footnotes ------------------------------------------------------------------------------------
    // A footnote mark typed at the cursor; its identifier, 0 when none was made.
    int FootNoteInsert(char32_t ch, int number, const std::string& text);
    // The footnote by identifier, else by number, else by text (ignoring case); fills all three.
    TFootnote* FootNoteGet(int& id, int& number, std::string& text);
    TFootnote* FootNoteAtCP();
    // One line per footnote mark of the text ("number) " when asked, the mark when asked, the
    // text), its identifier as the line's object. The list is not emptied first.
    void FootnoteGetList(TStrings& list, bool withNumbers, bool withCharacter);
    // The next or previous footnote mark (id 0: any); id and position take its identifier and place.
    bool FootnoteFindNext(int& id, int& position);
    bool FootnoteFindPrior(int& id, int& position);

    // ---- pictures and objects ----------------------------------------------------------------------------
    // The next or previous object character, or the one at the position (id 0: any); object takes
    // the picture named after the id (PicGetObj).
    bool PicFindNext(int& id, int& position, TGraphic*& object);
    bool PicFindPrior(int& id, int& position, TGraphic*& object);
    bool PicAt(int& id, int& position, TGraphic*& object);
    // Inserts an object (or a graphic as a picture) at the cursor, named "_TAG" and the tag unless
    // the tag is 0, of width x height twips (-1: in proportion); its number, 0 when refused.
    int PicTagInsert(TRteObjectSource object, int tag, int width, int height, bool unused = false);
    int PicInsert(TRteObjectSource object, int width, int height);
    // Without an object one is loaded for the file; inserted as a link to the file.
    int PicFileInsert(TRteObjectSource object, const std::string& fileName, int width, int height,
                      int align = 0);
    // An object of the registered class at the cursor; nil when read-only or refused.
    TRteObject* InsertGraphicObject(const std::string& className, int width, int height);
    // Every paragraph holding an object is laid out again.
    void PicRefresh();
    // The size of the object with the number; false when there is none or the change is refused.
    bool PicBounds(int id, int unused, int width, int height);
    // Keeps a handler for clicks on pictures; no operation calls it.
    bool PicClickEvent(int unused1, int unused2, TNotifyEvent handler);
    TNotifyEvent PicClickHandler() const { return FPicClickEvent; }
    // The picture of the object named "_TAG" and the tag; false when it is none.
    bool PicGetObj(int tag, TGraphic*& object);
    // That picture takes a copy of the bitmap, metafile or picture given.
    bool PicExchangeObj(int tag, int unused, const TRteObjectSource& object, int unused2 = 0,
                        int unused3 = 0);

private:
    TNotifyEvent FPicClickEvent;
    // The link start to work at: the hyperlink position, else the cursor (fromCursor true).
    void HyperlinkPlace(TParagraph*& par, TLine*& line, int& pos, bool& fromCursor);
    void ReplaceHyperlink(const std::u32string& text, const std::u32string& url, TWrtStyles add,
                          TWrtStyles remove);
    // The footnote or object character search walking forward or backward (or only at the place).
    enum class TSearchKind { Footnote, Picture };
    enum class TSearchWay { Next, Prior, At };
    bool FindMark(TSearchKind kind, TSearchWay way, int& id, int& position);

public:
    // ==== end of hyperlinks, footnotes and pictures ======================================================
    // ==== tables, paragraph formats, selection, clean-up, plain-text export, fields and bookmarks ====
    // RteCustomRichTextTables.cpp (tables), RteCustomRichTextParagraphs.cpp (paragraph formats),
    // RteCustomRichTextSelection.cpp (selecting, walking the selection, font sizes, replacing
    // characters), RteCustomRichTextCleanup.cpp (blanks and empty fields at the text's end),
    // RteCustomRichTextExport.cpp (AsAnsiString), RteCustomRichTextFields.cpp,
    // RteCustomRichTextBookmarks.cpp.

    // ---- the cursor in tables: cell and row numbers from 0 ----
    bool InTable() const;
    int GetTableColCount() const;
    int GetTableRowCount() const;
    int GetTableColNumber() const;
    int GetTableRowNumber() const;
    // To cell n of the cursor's row, or to the cell of the same column in row n; n < 0: nothing.
    void SetTableColNumber(int n);
    void SetTableRowNumber(int n);
    // Twips; the width is given to the selected cells, or to the cursor cell.
    int GetTableCellWidth() const;
    void SetTableCellWidth(int width);
    // To the first cell of the table of that name (ignoring case); false when there is none.
    bool MoveToTable(const std::string& name);

    // ---- building tables ----
    // The rows added between the two belong to a new table definition of that name.
    void BeginTable(const std::string& name, int a, int b, int c);
    void EndTable();
    // A table after the cursor's table or paragraph, one undo step; widths in equal shares of 255,
    // at most 30 columns; nothing for no columns or rows. Captions fill the first row.
    void AddTable(int columns, int rows, bool lines);
    void AddTableWithHeader(int columns, int rows, const std::vector<std::u32string>& captions, bool lines);

    // ---- changing tables: true when they acted ----
    bool InsertRow();
    bool DeleteRow();
    bool DeleteThisRow();
    bool InsertColumn();
    bool DeleteColumn();
    bool DeleteTable();
    bool SplitCells();
    bool CombineCells();
    bool DeleteCells();
    bool BalanceCells(bool first);

    // ---- selecting in tables ----
    void SelectRow();
    void SelectThisRow();
    void SelectColumn();
    void SelectThisColumn();
    // The cursor cell and up to n - 1 cells right of it.
    void SelectCells(int n);
    void SelectTable();
    // The last numeric selected cell becomes the sum of the numeric cells before it; true when
    // cells were selected.
    bool QuickSum(bool useName);

    // ---- paragraph formats (twips; -1000 keeps a value) ----
    void Set_ParAlign(TParAlign align);
    void Set_ParSpacing(int before, int between, int after);
    void Change_ParSpacing(int before, int between, int after);
    void Set_ParIndent(int first, int left, int right);
    void Set_ParMargin(int first, int left, int right);
    // width in points, distance in tenths of a millimetre.
    void Set_ParBorder(TBorderTypes borders, int width, int colour, int distance);
    void Set_ParBorderFinish();
    void Set_ParShading(int shading, int colour);
    // level is taken modulo 9.
    void Set_ParNumber(TParNumberStyle style, int level);

    // ---- selecting ----
    void SelectAll();
    void SelectLine();
    void SelectParagraph();
    void SelectLogicalParagraph();
    // From the start of the sentence at the cursor (or the selection's start) to its end, the
    // full stop, "!", "?" or paragraph end included.
    void SelectSentence();
    void SelectPages(int first, int last);
    void UnselectLastSpace();

    // ---- walking the selection: the number of calls ----
    int CallForCurrentChars(const std::string& text, int value, const TRteCallForCharEvent& callback);
    int CallForCurrentParagraphs(const std::string& text, int value, const TRteCallForParEvent& callback);

    // ---- changing the whole text ----
    // Every character size by delta, when each stays within 1 .. 255; false when not.
    bool ChangeFontSize(int delta, int& smallest);
    // find1 becomes replace1, else find2 replace2, with styles added and removed; a replacement
    // of 0 deletes. Only characters carrying all of onlyStyles count.
    void ReplaceCharacters(char32_t find1, char32_t replace1, char32_t find2, char32_t replace2,
                           TWrtStyles onlyStyles, TWrtStyles addStyles, TWrtStyles removeStyles);
    // Removes blank paragraphs and blanks at the text's end; true when anything went.
    bool DeleteTrailingSpace(bool insertPointsBlank);
    // Removes the paragraphs at the text's end that hold only fields and blanks.
    void DeleteParWithEmptyFields();
    // The text laid out with spaces and line ends at charsPerInch characters per inch (below 1:
    // measured on Courier New).
    std::string AsAnsiString(int charsPerInch);

    // ---- fields ----
    void InputInsertpoint(char32_t ch, int number, const std::u32string& text);
    void InputField(char32_t ch, const std::u32string& text, const std::string& name);
    void InputFieldCommand(char32_t ch, const std::u32string& text, const std::string& name,
                           const std::string& command);
    void InputEditField(const std::string& name, const std::u32string& text, bool select);
    void InputTextFieldName(const std::string& name);
    void InputTextField(TRteTextFieldType kind);
    void InputTagField(const std::string& tag, const std::string& code, bool right, bool left);
    std::string GetFieldName(int number) const;
    std::string ReadFieldCommand(int number) const;
    void GetFields(TStrings& list);
    std::string GetPreviousFieldName(TParagraph* par, TLine* line, int column);
    bool MoveToField(const std::string& name, bool fromStart);
    bool ReadFieldAtCP(std::string& name, std::string& text);
    std::string ReadInsertpointText(char32_t ch, int number);
    std::string ReadFieldText(const std::string& name);
    bool SelectFieldAtCP();
    bool DeleteFieldAtCP();
    void DeleteFields();

    // ---- bookmarks ----
    void InputBookmark(const std::string& name);
    bool SetSelectedTextAsBookmark(const std::string& name);
    bool CanSetAsBookmark(const std::string& name);
    // from: -2 the text's start, other negatives the cursor; to ends after the bookmark's last
    // character.
    bool FindNextBookmark(std::string& name, int& from, int& to);
    bool MoveToBookmark(const std::string& name);
    bool SelectBookmark(const std::string& name, bool wrap);
    bool DeleteBookmarkAtCP();
    void BookmarkGetList(TStrings& list);
    bool OverBookmark(int x, int y, int& number, std::string& name);

private:
    // The field walk of SelectFieldAtCP and DeleteFieldAtCP.
    bool WalkFieldAtCP(bool remove);
    // ==== end of tables, paragraph formats, selection, clean-up, export, fields and bookmarks ========
    // ==== rulers, toolbar and actions, and the toolbar's commands =======================================
    // RteCustomRichTextLinks.cpp (the links, the focus values that bind them to the control that took
    // the focus last, the deferred update of the user interface, the ruler's calls),
    // RteCustomRichTextToolBar.cpp (the commands of the toolbar's boxes and icons). Several controls
    // may share one toolbar, one pair of rulers and one action list: whichever took the focus values
    // last is linked (FLastActiveRTFEdit). Every link may be nil.
public:
    // ---- links ----
    // The horizontal ruler: linked at once and shown the cursor paragraph's tab stops and indents.
    TRteBasicRulerType* RteRuler() const { return FRuler; }
    void SetRuler(TRteBasicRulerType* ruler);
    TRteBasicRulerType* RteVertRuler() const { return FVRuler; }
    void SetVRuler(TRteBasicRulerType* ruler);
    // Its TZERozivBasicCustomAction actions follow the icon masks.
    TCustomActionList* GetActionList() const { return FActionList; }
    TCustomActionList* ActionList() const { return FActionList; }
    void SetActionList(TCustomActionList* list);

    // ---- binding to the focused control ----
    // Links the rulers, toolbar and actions to this control and shows its state on them; on taking
    // the focus, after loads, zoom and size changes.
    void SetFocusValues(bool always) override;
    // Unlinks what is linked to this control (it is being destroyed).
    void DeleteFocusValues() override;
    // The horizontal ruler's offset to the page's left edge; the vertical ruler's marks reset.
    void SetRulerXOffset();
    // The vertical ruler's page top and bottom.
    void UpdateVPosition() override;
    // The clipboard icons and the select-all icon follow the selection and the clipboard.
    void DoEditStateEvent(bool selected, bool canPaste) override;

    // ---- what a ruler calls ----
    // Both give the control the focus first when it lacks it and is visible and enabled.
    void OnRulerSelection(TComponent* sender, TRteSelNr& selection, const std::string& text,
                          int value) override;
    // The tab stops of tabs are removed (value 1) or added (value 0) on the selected paragraphs.
    void OnTabChange(TComponent* sender, int value, TTabSet tabs) override;

    // ---- the toolbar's commands ----
    // A selection box's text or value goes to the selection or the writing attribute; a refused
    // change sets LastError to ecNoChangeAllowed.
    void OnToolBarSelection(TComponent* sender, TRteSelNr& selection, const std::string& text,
                            int value) override;
    // An icon went down (rtetIconSel) or came up (rtetIconDeSel): its command runs. Both the press and
    // the release of a table icon (group 2048) run the press command, with the border state on for
    // the press and off for the release.
    void OnToolBarIconSelection(TComponent* sender, TRteSelNr& selection, const std::string& text, int group,
                                int number, int extra) override;

private:
    // The client area's top-left in screen coordinates (the control's place without a window).
    TPoint ClientOrigin() const;
    void LinkRuler(TRteBasicRulerType* ruler, TRteCustomRichText* editor);
    void ShowIndentOnRuler();
    // Focus for a ruler's call; never raises.
    void FocusFromRuler();
    // Whether the selection runs from the text's first character to its end.
    bool WholeTextSelected();
    void UpdateActions();
    void InvalidateRulers(bool horizontal, bool vertical);
    // The commands by group; true when the icon is shown up again afterwards.
    bool StyleIconDown(int number, TRteSelNr& selection);
    void StyleIconUp(int number, TRteSelNr& selection);
    bool EditIconDown(int number, TRteSelNr& selection);
    bool FileIconDown(int number, TRteSelNr& selection);
    bool PageIconDown(int number, TRteSelNr& selection);
    bool TableIconDown(TComponent* sender, int number, TThreeState state, TRteSelNr& selection);
    bool OutlineIconDown(int number);
    // A style switched on or off when the control allows a change.
    void GuardedStyle(TWrtStyles style, bool on);

    TRteBasicRulerType* FRuler = nullptr;
    TRteBasicRulerType* FVRuler = nullptr;
    TCustomActionList* FActionList = nullptr;

public:
    // ==== end of rulers, toolbar and actions, and the toolbar's commands ================================

public:
    // ==== find, replace and the standard dialogs =========================================================
    // RteCustomRichTextDialogs.cpp. The dialogs are those of RteFindDialog.h (shared by all controls)
    // and RteCommonDialogs.h (answered through RteDialogs when nobody is at the screen); the
    // environment component (ZERozivEnviroment.h) may take loading and saving over. File operations
    // report through LastError: ecOK, ecUserBreak for a cancelled dialog, ecNoChangeAllowed for a
    // refused change, ecEndOfFile for a load or save-as that failed.

    // ---- searching ----
    // The finder pointed at this control's text, continuing no earlier search; nil without one.
    TRteTextFinder* GetFinder();
    // The shared find (replace) dialog shown for this control; an open replace (find) dialog closes.
    void FindDialog();
    void ReplaceDialog();
    // The dialogs' events: a search from the cursor in the dialog's direction whose match is
    // selected ("Text not found" otherwise), and a replacement of the selection or of every match.
    void OnFind(TFindDialog* sender);
    void OnReplace(TFindDialog* sender);
    void OnFindClose(TFindDialog* sender);
    // The shared dialogs' events go to this control, or no longer (when they went here).
    // SetFocusValues and DeleteFocusValues call them.
    void LinkFindDialogs();
    void UnlinkFindDialogs();
    // From the text's start (end, backward); the match is selected and scrolled into view.
    bool Find(const std::string& text, bool backward);
    // The last Find again, from the cursor.
    bool FindNext();
    // A message box over the control with the application's title.
    void ShowMessage(const std::string& text);

    // ---- files ----
    // A file chosen by the person replaces the document.
    void Load();
    // A file chosen by the person is inserted at the cursor; the last file name stays.
    void Insert();
    // Saves under a chosen name (an extension by the chosen filter when it has none); fileName
    // takes the name, empty when nothing was saved.
    void SaveAs(std::string& fileName);
    // Saves under the last file name, or asks for one.
    void Save();
    // Whether the document may be discarded: a changed one is saved, kept or given up as the
    // person answers.
    bool CanClose();

    // ---- pictures, font and printing ----
    // A picture file chosen by the person inserted at the cursor (as a link after
    // InsertGraphicAsLinkDialog); nil when none was.
    TRteObject* InsertGraphicDialog(const std::string& filter);
    TRteObject* InsertGraphicAsLinkDialog(const std::string& filter);
    // A font chosen by the person applied to the selection or the writing attribute.
    bool FontSelect();
    // The pages and copies chosen by the person printed; true when something was printed.
    bool PrintDialog() override;
    // The printer chosen by the person; a WYSIWYG text is laid out again for another printer.
    bool PrinterSetup() override;

private:
    // Points the finder at the engine, its header and its first paragraph.
    void PrepareFinder();
    // Selects a match and puts the cursor at its end (forward) or start.
    void SelectMatch(int position, int length, bool forward);
    // ==== end of find, replace and the standard dialogs ===================================================

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TRteSetModeControl> FCurrAttr;
    TRteCustomToolCtrl* FToolBar = nullptr;
    std::unique_ptr<TRteTextFinder> FOwnedFinder;
    TRteTextFinder* FFinder = nullptr;
    QPointer<QScrollBar> FExternV, FExternH;
};

// The control that most recently took the focus values; nil when none or when it went.
extern TRteCustomRichText* FLastActiveRTFEdit;
TRteCustomRichText* ActiveRTFEdit(TRteCustomRichText* edit);
bool AssignedActiveRTFEdit(TRteCustomRichText* edit);

// The published rich-text control.
class TRteRichText : public TRteCustomRichText {
    Q_OBJECT
public:
    using TRteCustomRichText::TRteCustomRichText;
};

} // namespace kx
