// The rich-text editor control: it wires the text engine to the control, keeps the control's
// edit state (update and screen-lock brackets, the modified flag), moves documents in and out as
// streams and strings in the load and save formats, and prints. The control works without ever
// being shown: its window is created on demand (by printing or refreshing), and a control that has
// none keeps the engine's output off.
//
// The window is a TRteEditWindow (a scroll area); its events arrive here as the handlers named
// after the window messages they stand for (WMPaint, WMSize, WMVScroll, ...).
//
// The class is split over several sources by concern:
//   RteCustomRtfEdit.cpp           construction, formats, documents as streams and strings, changes
//   RteCustomRtfEditProps.cpp      the property surface and the writing attribute
//   RteCustomRtfEditEvents.cpp     the events the engine keeps and raises, and the control's own
//                                  events that the engine raises through it
//   RteCustomRtfEditWindow.cpp     window creation, messages, painting, sizing, zoom and scrolling
//   RteCustomRtfEditPositions.cpp  cursor positions, header and footer texts, measures
#pragma once

#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "platform/core/Cursors.h"
#include "platform/core/Exception.h"
#include "platform/core/InputTypes.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QByteArray;
class QImage;
class QWidget;

namespace kx {

class TStream;
class TMemoryStream;
class TCaret;
class TCharacterAttr;
class TRteRtfStrings;
class TRteObject;
class TRteObjectEnv;
class TRteEditWindow;
class TRteSetModeControl;
class TRteCustomRtfEdit;
class TRteTextFinder;
class TRteCustomStyleCollection;
class TRteRtfStorage;
class TStrings;

// While true, scroll messages are ignored and no change is allowed; nothing in this program sets it.
extern bool Rte_Global_Disable;

// A document that could not be loaded: an unknown reader class or a file the reader refused.
KX_DECLARE_EXCEPTION(ERteLoadError, Exception)

using TRteOnDropFileEvent =
    std::function<void(TComponent* sender, const std::string& fileName, bool& proceed)>;
using TRteNotifyEventCtl = std::function<void(TComponent* sender)>;
using TMouseDownRightEvent =
    std::function<void(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y, int pos,
                       int len, std::string& text, TAttr& atr)>;
using TRteCursorLeavesBoxEvent =
    std::function<void(TComponent* sender, bool up, TComponent*& nextBox, char32_t ch)>;
using TRteFlowTextOutOfBox = std::function<void(TComponent* sender, TMemoryStream& stream)>;
using TRteFlowTextIntoBox = std::function<void(TComponent* sender, TComponent*& source)>;
using TRteOnGetPageGapText = std::function<std::string(TComponent* sender, int pageNumber)>;
using TRteAfterCompleteWordEvent = std::function<void(TComponent* sender, char32_t& lastChar)>;
using TEditStateEvent = std::function<void(TComponent* sender, bool selectionMarked, bool clipboardNotEmpty)>;
using TRteNotifyAttrEvent = std::function<void(TComponent* sender, TRteSetModeControl* attribute)>;
using THyperLinkEvent = std::function<void(TComponent* sender, const std::string& text,
                                           const std::string& stamp, int lineNumber)>;
using TTextObjectMouseEvent = std::function<void(TRteCustomRtfEdit* sender, TTextObj* pobj, TRteObject* obj,
                                                 TMouseButton button, TShiftState shift, int x, int y)>;
using TTextObjectClickEvent =
    std::function<void(TRteCustomRtfEdit* sender, TTextObj* pobj, TRteObject* obj, bool& ignore)>;
using TRteTextObjectEditEvent =
    std::function<void(TComponent* sender, TTextObj* pobj, TRteObject* obj, bool editing)>;
using TTextObjectResizeEvent =
    std::function<void(TRteCustomRtfEdit* sender, TTextObj* pobj, TRteObject* obj)>;
using TRteTextObjectCheckPropertiesEvent = std::function<void(TComponent* sender, bool& callAgain)>;
using TRteActivateHotStyle =
    std::function<void(TComponent* sender, TAttr* pa, TParagraph* par, TLine* lin, int cp)>;
using TRteDeactivateHotStyle = std::function<void(TComponent* sender)>;
using TBeforePasteEvent = std::function<void(TComponent* sender, bool& doIt, TParagraph* par)>;
using TBeforeCopyEvent = std::function<void(TComponent* sender, bool& doIt)>;

enum TRteLayoutMode : std::uint8_t {
    rtelayNormal,
    rtelayPageGap,
    rtelayLayout,
    rtelayFullLayout,
    rtelayShowManualPageBreaks
};

enum TRteAutoZoom : std::uint8_t { rteAutoZoomOff, rteAutoZoomWidth, rteAutoZoomFullPage };

enum TRteClipboardOption : std::uint8_t {
    rtecoDontPasteRTF,
    rtecoDontPasteANSI,
    rtecoPasteHTMLWhenAvailable,
    rtecoDontPasteGraphics,
    rtecoDontCopyRTF,
    rtecoDontCopyANSI,
    rtecoPreserveBorders,
    rtecoPreserveShading,
    rtecoPreserveIndents,
};
using TRteClipboardOptions = TRteSet<TRteClipboardOption, std::uint16_t>;

// Where a dragged thing is over a control.
enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

// The window's style bits as the control asks for them when its window is made.
struct TCreateParams {
    bool Transparent = false; // WS_EX_TRANSPARENT: the parent shows through
    bool AcceptFiles = false; // WS_EX_ACCEPTFILES: files may be dropped
    bool ClipChildren = true; // WS_CLIPCHILDREN
    bool TabStop = true;      // WS_TABSTOP
    bool Border = true;       // WS_BORDER
};

class TRteCustomRtfEdit : public TRteCustomRtfEditPrint {
    Q_OBJECT
public:
    enum TBorderStyle : std::uint8_t { bsNone, bsSingle };
    enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

    explicit TRteCustomRtfEdit(TComponent* owner = nullptr);
    ~TRteCustomRtfEdit() override;

    // ---- copying and streaming -------------------------------------------------------------------
    // Another editor's document and print settings; anything else is refused.
    virtual void Assign(TRteCustomRtfEdit* source);
    // After form streaming: the stored scroll offsets and the default font become current.
    void Loaded() override;

    // ---- formats -----------------------------------------------------------------------------------
    std::string TextLoadFormat() const;
    std::string TextSaveFormat() const;
    void SetLoadFormat(const std::string& name);
    void SetSaveFormat(const std::string& name);
    TRteMemoryFormat MemoryFormat() const;
    void SetMemoryFormat(TRteMemoryFormat format);

    // ---- documents as streams and strings -------------------------------------------------------------
    // Loads with the load format at the stream's position; raises ERteLoadError when the load
    // failed, so that a damaged document is never taken for a loaded one.
    virtual void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) override;
    virtual std::string GetAsString();
    virtual void SetAsString(const std::string& text);
    // The document as a string in the save format; setting loads it with the load format.
    std::string AsString() { return GetAsString(); }
    virtual std::string GetSelectionAsString();
    virtual void SetSelectionAsString(const std::string& text);
    // The stretch of the document on pages first to last in the format; false (and nothing) when
    // the pages hold no paragraph.
    bool GetPagesAsString(int first, int last, std::string& result, const std::string& format);
    void SetTextBuf(const std::string& text);
    void SetSelTextBuf(const std::string& text);
    // A byte buffer loaded with the load format; replaces the document.
    void LoadFromBuffer(const char* buffer, int length);
    // The text as characters; a control that was never laid out is laid out first.
    std::u32string GetTextBuf();
    std::u32string GetSelTextBuf();
    std::u32string GetSelText() { return GetSelTextBuf(); }
    int GetTextLen();
    std::u32string Text() { return GetTextBuf(); }
    void SetText(const std::string& text) { SetTextBuf(text); }
    virtual void SetRtfText(TRteRTFTextIo* source);
    virtual TRteRTFTextIo* GetRtfText() const { return Memo(); }

    // Empties the document; the engine's failure is mended by resetting its paragraph list.
    virtual void Clear();
    void FastClear();

    // ---- change brackets ---------------------------------------------------------------------------
    // Whether the document may change now (false when read-only).
    virtual bool Changing();
    // Sets the modified flag (OnChangeModified once per change of it) and fires OnChange.
    virtual void Changed();
    virtual bool SaveChanging();
    bool Modified() const { return FModified; }
    void SetModified(bool on);
    // Not modified, without OnChangeModified: a cleared or freshly loaded control.
    void ResetModified() { FModified = false; }

    // ---- printing accessors --------------------------------------------------------------------------
    TTextHeader* GetHeader() const;
    void SetHeader(const TTextHeader& header);
    TRteFont& GetDefaultFont() const;
    void SetDefaultFont(TRteFont& font);
    TRtePrinterEngine* GetPrintEngine() const { return PrintEngine(); }
    TRtePrinterEngine* PrintParameter() const { return PrintEngine(); }
    void SetPrintEngine(const TRtePrinterEngine& source);
    virtual bool PrintDialog() { return false; }
    virtual bool PrinterSetup() { return false; }

    // ---- the writing attribute and fonts --------------------------------------------------------------
    // The writing attribute from the cursor, cleaned of the marks a typed character must not take.
    void GetCharAttr();
    // The control's font from the writing attribute.
    void UpdateFontValues();
    // Font, size, style and colour of the font onto the selection or the writing attribute.
    void ApplyFont(TRteFont& font);
    // The control's font (kept for the toolbar and UpdateFontValues).
    TRteFont& Font() { return *FFont; }
    int GetACharset() const;
    int GetCurrCharset() const;
    // A special text style changed: re-layout of the text carrying it, or a repaint.
    void CharAttrChanged(TWrtStyles style, bool reformat);

    // ---- the finder -------------------------------------------------------------------------------------
    // The control's own finder over the engine's text, made with the control (the spelling walk
    // uses it).
    TRteTextFinder* EditFinder() const { return FEditFinder.get(); }

    // ---- dropped files -------------------------------------------------------------------------------
    // A file dropped onto the control: text documents replace the document, any other file
    // becomes an embedded object at the cursor. Nothing unless AcceptFiles.
    void DropFile(const std::string& fileName);

    // ---- cursor positions (RteCustomRtfEditPositions.cpp) ---------------------------------------------
    int GetCPPosition();
    // Negative positions become 0; the writing attribute follows the cursor.
    void SetCPPosition(int position);
    void GetPosition(int& position, int& lineNo, int& parNo, int& offset);
    void SetPosition(int position, int lineNo, int parNo, int offset);
    void MovePosition(TRteMoveMode mode, bool extend);
    // The position of the start of the line with the index (over the whole text) plus offset; -1
    // without such a line.
    int GetPositionOf(int lineIndex, int offset);
    void GetPositionFromXY(int x, int y, int& position, int& lineNo, int& parNo, int& offset);
    void GetXYFromPosition(int& x, int& y, int position, int& lineNo, int& parNo, int& height);
    void GetPointFromParLin(TParagraph* par, TLine* line, TPoint& point, int column);
    void GetLinRect(TParagraph* par, TLine* line, TRect& rect);
    int GetCPLineNr();
    virtual int GetCPParNr();
    void SetCPLineNr(int n);
    virtual void SetCPParNr(int n);
    int GetCursorCol() const;
    void SetCursorCol(int column);
    int CursorCol() const { return GetCursorCol(); }
    int GetCPosInPar() const;
    // Clipped to the end of the paragraph's last line.
    void SetCPosInPar(int offset);
    int GetCPXpos();
    int GetCPYpos();
    int GetXPositionTw();
    int GetYPositionTw();
    void GetYHFromPage(bool any, int& top, int& height);
    int GetPageNumber();
    int GetLineNumber();
    void SetPageNumber(int page);
    int GetPageStart(int page);
    void GetPageStartParLin(int page, TParagraph*& par, TLine*& line);
    bool GetIsLastLine() const;
    void ShowCursor();
    bool CPMoveNext();
    bool CPMoveBack();
    bool CPMoveDownLine();
    bool CPMoveUpLine();
    bool CPMoveDownPar();
    bool CPMoveUpPar();
    std::u32string GetCPLine() const;
    void SetCPLine(const std::u32string& text);
    std::u32string GetCPPar() const;
    void SetCPPar(const std::u32string& text);
    int CPLogicalParagraphStart();
    int CPLogicalParagraphEnd();

    // ---- body, header and footer texts --------------------------------------------------------------------
    TRteWorkOnOptions WorkOnText() const { return Memo()->WorkOn; }
    void SetWorkOnText(TRteWorkOnOptions option);
    TRtePagePropertyRange HeaderFooterTextRange() const { return Memo()->WorkOnRange; }
    void SetHeaderFooterTextRange(TRtePagePropertyRange range);
    void LoadHeaderFromStream(TStream& stream);
    void LoadFooterFromStream(TStream& stream);
    void SaveHeaderToStream(TStream& stream);
    void SaveFooterToStream(TStream& stream);
    // Another engine's document into the header or footer of the current range; only while the
    // body is edited.
    void AssignToHeader(TRteRTFTextIo* text);
    void AssignToFooter(TRteRTFTextIo* text);
    void AssignHeaderTo(TRteRTFTextIo* text);
    void AssignFooterTo(TRteRTFTextIo* text);
    bool CheckForHeader(TRtePagePropertyRange range) const;
    bool CheckForFooter(TRtePagePropertyRange range) const;
    bool CheckForHeaderFooter(bool header, TRtePagePropertyRange range) const;
    void ClearHeaderFooter();
    // Whether the window point lies in a header or footer area; range and area tell which.
    bool GetTextAreaOfXY(int x, int y, TRtePagePropertyRange& range, TRteWorkOnOptions& area);

    // ---- whole-document measures
    // ----------------------------------------------------------------------------
    int CountLines() const;
    int CountWords() const;
    int CountPages() const;
    int GetVertTextSize() const;
    int GetMaxParLength() const;
    int GetMaxParWidth();
    int GetMaxCharHeight() const;
    int GetMinCharHeight() const;
    bool IsEmpty() const;
    bool IsPlainText() const;
    bool IsPlainParProps() const;
    void RecalcText();
    void RefreshFields();

    // ---- window (RteCustomRtfEditWindow.cpp) -------------------------------------------------------------
    bool HandleAllocated() const { return FWindow != nullptr; }
    void HandleNeeded() override;
    // The window, nil while there is none; the parent widget it is made in.
    TRteEditWindow* Window() const { return FWindow.data(); }
    QWidget* ParentWidget() const { return FParentWidget.data(); }
    void SetParentWidget(QWidget* parent);
    void RecreateWnd();
    virtual TCreateParams CreateParams() const;
    virtual void CreateWnd();
    virtual void DestroyWnd();
    int ClientWidth() const override;
    int ClientHeight() const override;
    TCanvas* ControlCanvas() override;
    bool GetFocused() const;
    void SetFocus();
    // The nesting of update brackets after the call.
    int SetFastMode(bool on);
    int BeginUpdate() { return SetFastMode(true); }
    int EndUpdate() { return SetFastMode(false); }
    void LockScreen();
    void UnLockScreen(bool restore);
    bool NoScreenOutput() const { return Memo()->NoOutput; }
    void SetNoScreenOutput(bool on);
    virtual void Refresh() { RefreshExt(false); }
    void RefreshExt(bool keep);
    void ReformatAll();
    virtual void Repaint();
    virtual void Invalidate();

    // ---- window messages ----------------------------------------------------------------------------------
    void WMPaint(const TRect* update);
    // True when the background is left as it is.
    bool WMEraseBkgnd();
    void WMSize();
    void WMZoomUpdate();
    virtual void WMUpdateRequest() {}
    virtual void WMSetFocus();
    void WMKillFocus();
    void WMSetText(const std::string& text);
    int WMGetDlgCode() const { return WantTabs ? 135 : 133; }
    void WMDropFiles(const std::vector<std::string>& files, int x, int y);
    void WMInputLangChange(int charset);
    virtual void WMHScroll(int code, int position);
    virtual void WMVScroll(int code, int position);
    virtual void WMMove() {}
    void CMEnter(bool leftButtonDown);
    void CMCtl3DChanged() { Invalidate(); }
    void CMMouseLeave();
    void CMParentColorChanged() {}
    void CNCommand(int notification);
    // The wheel: one line per notch; false (the wheel is not taken as handled).
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    virtual void KeyDown(int& key, TShiftState shift);
    std::function<bool(TShiftState, TPoint)> OnMouseWheelDown, OnMouseWheelUp;
    std::function<void(TComponent*, int&, TShiftState)> OnKeyDown;

    // ---- painting and scrolling
    // -----------------------------------------------------------------------------
    bool DoPaintStart();
    void DoPaintEnd();
    void DoCPChanged();
    virtual bool DoSetVScrollRange();
    virtual bool DoSetHScrollRange();
    void SetScrollBarSize(bool horizontal, int range, int position, int page);
    void ResizeWin() override;
    void ApplyAutoZoom(bool width, bool height);
    void UpdateBackground();
    void ClearBackgroundImage();
    void BackgroundChange(TPicture* sender) override;
    bool WhileScrollEvent() const { return FWhileScrollEvent; }
    void SetWhileScrollEvent(bool on);
    int VScrollShift() const { return FVScrollShift; }
    int VScrollPos() const { return FVScrollPos; }
    int VScrollRange() const { return FVScrollRange; }
    int VScrollPage() const { return FVScrollPage; }
    int HScrollPos() const { return FHScrollPos; }
    int HScrollRange() const { return FHScrollRange; }
    bool SelectOnEntry = false;
    // Changes of the control's size; the window follows.
    void SetBounds(int left, int top, int width, int height);

    // ---- hooks for the rulers and toolbars (filled by the rich-text control) -----------------------------
    // They do nothing at this level.
    virtual void UpdateGUI(int /*kinds*/) {}
    virtual void UpdateVPosition() {}
    virtual void DeleteFocusValues() {}
    // A ruler reports a selection, or a new tab set for the selected paragraphs (value: 1 removes
    // the stops of tabs, 0 adds them).
    virtual void OnRulerSelection(TComponent* /*sender*/, TRteSelNr& /*selection*/,
                                  const std::string& /*text*/, int /*value*/) {}
    virtual void OnTabChange(TComponent* /*sender*/, int /*value*/, TTabSet /*tabs*/) {}
    // A table column was resized with the mouse: the ruler repaints when the focus values are set next.
    bool RulerRepaintRequested = false;
    virtual void DoHyperLinkEvent(const std::string& text, const std::string& stamp, int lineNumber);
    virtual void DoAfterCompleteWordEvent(char32_t& lastChar);
    virtual void DoEditStateEvent(bool selectionMarked, bool clipboardNotEmpty);
    virtual void TextObjectCheckProperties(TRteObjectBase*& object, bool& callAgain);
    virtual void DeleteParSelection();
    // Deletes the selected text.
    virtual void ClearSelection();
    // The text-object events, with the object last passed to one remembered.
    virtual void DoTxtObjMouseMove(TTextObj* pobj, TShiftState shift, int x, int y);
    virtual void DoTxtObjMouseDown(TTextObj* pobj, TMouseButton button, TShiftState shift, int x, int y);
    virtual void DoTxtObjMouseUp(TTextObj* pobj, TMouseButton button, TShiftState shift, int x, int y);
    virtual bool DoTxtObjClick(TTextObj* pobj);
    // The object's characters go and it is put at the position of the paragraph (its index).
    void MoveObjectTo(TTextObj* entry, int paragraph, int position);
    // A positioned object goes to the window point, anchored to the paragraph above it.
    void MoveObjectToXY(TTextObj* entry, int x, int y);

    // ---- view settings ----------------------------------------------------------------------------------
    int Zooming() const;
    virtual void SetZooming(int value);
    int Resizing() const;
    virtual void SetResizing(int value);
    TRteAutoZoom AutoZoom() const { return FAutoZoom; }
    void SetAutoZoom(TRteAutoZoom zoom);
    bool WordWrap() const;
    void SetWordWrap(bool on) { SetFitToWindowHorz(on); }
    void SetFitToWindowHorz(bool on) override;
    TRteScreenResMode ScreenResMode() const { return Memo()->GetScreenResMode(); }
    void SetScreenResMode(TRteScreenResMode mode);
    TRteLayoutMode LayoutMode() const { return FLayoutMode; }
    void SetLayoutMode(TRteLayoutMode mode);
    int XOffset() const { return Memo()->TextLeftBase; }
    void SetXOffset(int value);
    // Half the vertical distance between pages (the header keeps it doubled), pixels.
    int YOffset() const;
    void SetYOffset(int value);
    // The view's scroll offsets in pixels; negative values become 0.
    int TopOffset() const { return FStoredScrollY; }
    void SetTopOffset(int value);
    int LeftOffset() const { return FStoredScrollX; }
    void SetLeftOffset(int value);
    TRteEditBoxModes EditBoxModes() const { return FEditBoxModes; }
    void SetEditBoxModes(TRteEditBoxModes modes);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle bars);
    bool GetHideSelection() const { return FHideSelection; }
    void SetHideSelection(bool on);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle style);
    bool GetAcceptFiles() const { return AcceptFiles; }
    void SetAcceptFiles(bool on);
    TPicture* BackgroundImage() const { return Background(); }
    // A metafile is refused with "Please use only bitmaps"; nil clears the picture.
    void SetBackgroundImage(const TPicture* picture);
    bool BackgroundScrolling() const { return FBackgroundScrolling; }
    void SetBackgroundScrolling(bool on);
    TColor Color() const;
    void SetColor(TColor color);
    TColor ColorDesktop() const { return Memo()->DeskColor; }
    void SetColorDesktop(TColor color);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool on);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int w) { SetBounds(FLeft, FTop, w, FHeight); }
    void SetHeight(int h) { SetBounds(FLeft, FTop, FWidth, h); }

    // ---- properties forwarded to the engine (RteCustomRtfEditProps.cpp) ---------------------------------
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool on) {
        FReadOnly = on;
        Memo()->ReadOnly = on;
    }
    virtual bool GetReadOnly() const { return FReadOnly; }
    bool WYSIWYG() const { return FWYSIWYG; }
    void SetWYSIWYGMode(bool on);
    bool NoBlockMarking() const { return FNoBlockMarking; }
    void SetNoBlockMarking(bool on);
    bool CaretDisabled() const { return FCaretDisabled; }
    void SetCaretDisabled(bool on);
    bool Inserting() const { return Memo()->Inserting; }
    void SetInserting(bool on) { Memo()->Inserting = on; }
    std::string HTMLFilePath() const { return Memo()->HTMLFilePath; }
    void SetHTMLFilePath(const std::string& path) { Memo()->HTMLFilePath = path; }
    TStoreHTMLComment HTMLStoreComment() const { return Memo()->HTMLStoreComment; }
    void SetHTMLStoreComment(TStoreHTMLComment c) { Memo()->HTMLStoreComment = c; }
    TRteHTMLCreateImages HTMLCreateImages() const { return Memo()->HTMLCreateImages; }
    void SetHTMLCreateImages(TRteHTMLCreateImages c) { Memo()->HTMLCreateImages = c; }
    TRteViewOptions ViewOptions() const { return Memo()->ViewOptions; }
    void SetViewOptions(TRteViewOptions options);
    TRteEditOptions EditOptions() const { return Memo()->EditOptions; }
    void SetEditOptions(TRteEditOptions options) { Memo()->EditOptions = options; }
    TProtectProps ProtectedProp() const { return Memo()->ProtectedProp; }
    void SetProtectedProp(TProtectProps p) { Memo()->ProtectedProp = p; }
    TRteWriteBitmapMode WriteBitmapMode() const { return Memo()->WriteBitmapMode; }
    void SetWriteBitmapMode(TRteWriteBitmapMode m) { Memo()->WriteBitmapMode = m; }
    std::uint8_t WriteObjectMode() const { return Memo()->WriteObjectMode; }
    void SetWriteObjectMode(std::uint8_t m) { Memo()->WriteObjectMode = m; }
    // Whether an HTML page's background comes into the engine, and the picture's file name.
    bool BackgroundLoadFromFile() const { return Memo()->BackgroundLoadFromFile; }
    void SetBackgroundLoadFromFile(bool on) { Memo()->BackgroundLoadFromFile = on; }
    std::string BackgroundPath() const { return Memo()->BackgroundPath; }
    void SetBackgroundPath(const std::string& path) { Memo()->BackgroundPath = path; }
    bool BackgroundSaveToFile() const { return Memo()->BackgroundSaveToFile; }
    void SetBackgroundSaveToFile(bool on) { Memo()->BackgroundSaveToFile = on; }
    TRteDBCSMode DBCSMode() const { return FDBCSMode; }
    void SetDBCSMode(TRteDBCSMode mode);
    int MaxLength() const { return Memo()->MaxLength; }
    void SetMaxLength(int n);
    int MaxParMustLength() const { return Memo()->MaxParMustLength; }
    void SetMaxParMustLength(int n);
    int MaxLineLength() const { return Memo()->MaxLineChars; }
    void SetMaxLineLength(int n);
    bool HideInsertpoints() const { return Memo()->HideInsertpoints; }
    void SetHideInsertpoints(bool on);
    bool HideAutomatic() const { return Memo()->HideAutomatic; }
    void SetHideAutomatic(bool on);
    int PageNumberOffset() const { return Memo()->PageNumberOffset; }
    void SetPageNumberOffset(int n) { Memo()->PageNumberOffset = n; }
    std::uint8_t LastError() const { return Memo()->LastError; }
    TRteErrorEvent GetRteErrorEvent() const { return Memo()->OnError; }
    void SetRteErrorEvent(TRteErrorEvent e) { Memo()->OnError = std::move(e); }
    TStringList* BookmarkLabels() const { return Memo()->BookmarkLabels.get(); }
    void SetBookmarkLabels(const TStringList& labels);
    // Colour numbers are whole bytes (true) or their low four bits (false).
    void SetUse256Colors(bool on);
    // The text cursor as it was when the form was loaded; the mouse code goes back to it after
    // showing the hyperlink or object cursor.
    TCursor TextCursor() const { return FTextCursor; }
    TRteFont& TextFont() const { return Memo()->TextFont(); }
    void SetTextFont(TRteFont& font);
    TColor TextColor(int index) const { return Memo()->GetColorTable(index); }
    void SetTextColor(int index, TColor c) { Memo()->SetColorTable(index, c); }
    TRteRTFTextInput* GetMemo() const { return Memo(); }
    void SetMemo(TRteRTFTextIo* source) { Memo()->Assign(source); }
    TRteRtfStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings& lines);
    TCaret* Caret() const;
    // The seven special text attributes.
    TCharacterAttr* InsertPointAttr() const { return Memo()->InsertPointAttr.get(); }
    TCharacterAttr* HiddenTextAttr() const { return Memo()->HiddenTextAttr.get(); }
    TCharacterAttr* AutomaticTextAttr() const { return Memo()->AutomaticTextAttr.get(); }
    TCharacterAttr* HyperlinkTextAttr() const { return Memo()->HyperlinkTextAttr.get(); }
    TCharacterAttr* ProtectedTextAttr() const { return Memo()->ProtectedTextAttr.get(); }
    TCharacterAttr* BookmarkTextAttr() const { return Memo()->BookmarkTextAttr.get(); }
    TCharacterAttr* FieldObjectTextAttr() const { return Memo()->FieldObjectTextAttr.get(); }
    void SetInsertPointAttr(const TCharacterAttr& a);
    void SetHiddenTextAttr(const TCharacterAttr& a);
    void SetAutomaticTextAttr(const TCharacterAttr& a);
    void SetHyperlinkTextAttr(const TCharacterAttr& a);
    void SetProtectedTextAttr(const TCharacterAttr& a);
    void SetBookmarkTextAttr(const TCharacterAttr& a);
    void SetFieldObjectTextAttr(const TCharacterAttr& a);

    // ---- stored properties --------------------------------------------------------------------------------
    bool AcceptFiles = false;
    TCursor Cursor = crIBeam;
    TCursor HyperLinkCursor = crDefault;
    TCursor TextObjectCursor = crArrow;
    bool OneClickHyperlink = false;
    TRteClipboardOptions ClipboardOptions;
    bool WantTabs = true;
    bool TabStop = true;
    bool DragAndDropSupport = true;
    bool ParentFont = false;
    bool ParentColor = false;
    bool Enabled = true;
    TMouseButton PrimaryMouseButton = mbLeft;
    // The writing attribute: a blank or tab before the cursor keeps its own attribute instead of
    // taking the next character's; the special marks (fields, objects, footnotes, protection) stay.
    bool KeepAttrBeforeBlanks = false;
    bool KeepWritingMarks = false;

    // ---- events kept in the control
    // --------------------------------------------------------------------------
    TRteOnDropFileEvent OnDropFile;
    TMouseDownRightEvent OnMouseDownRight;
    TRteNotifyEventCtl OnChange, OnChangeModified, OnChangeZooming, OnWorkOnTextChanged, CtrlTabPressed,
        ShiftTabPressed;
    TRteAfterCompleteWordEvent AfterCompleteWordEvent;
    TEditStateEvent EditStateEvent;
    THyperLinkEvent HyperLinkEvent;
    TTextObjectMouseEvent OnTextObjectMouseMove, OnTextObjectMouseDown, OnTextObjectMouseUp;
    TTextObjectClickEvent OnTextObjectClick;
    TTextObjectResizeEvent OnTextObjectMove;
    TRteTextObjectCheckPropertiesEvent OnTextObjectCheckProperties;
    // Asks for an object's data by its stream name; the state is a TRteOCurrState.
    std::function<void(TComponent* sender, const std::string& name, int state, bool& done)>
        OnTextObjectLoadStreamEvent;
    TRteActivateHotStyle OnActivateHotStyle;
    TRteDeactivateHotStyle OnDeactivateHotStyle;
    TBeforePasteEvent OnBeforePasteEvent;
    TBeforeCopyEvent OnBeforeCopyEvent, OnBeforeCutEvent;

    // ---- the control's events that the engine raises (RteCustomRtfEditEvents.cpp) --------------------
    // Kept in the control; setting one routes the engine's notification to it, and clearing it
    // unroutes it, so that the engine sees no handler where the control has none (a box whose text
    // flows out with nobody to take it keeps its text).
    TRteChangeBoxEvent OnEditBoxChangeWidth() const { return FOnEditBoxChangeWidth; }
    void SetOnEditBoxChangeWidth(TRteChangeBoxEvent e);
    TRteChangeBoxEvent OnEditBoxChangeHeight() const { return FOnEditBoxChangeHeight; }
    void SetOnEditBoxChangeHeight(TRteChangeBoxEvent e);
    TRteFlowTextOutOfBox OnEditBoxTextFlowsOut() const { return FOnEditBoxTextFlowsOut; }
    void SetOnEditBoxTextFlowsOut(TRteFlowTextOutOfBox e);
    // The box that text flows in from, and the box that the cursor (and flowing text) goes on to.
    TRteFlowTextIntoBox OnEditBoxTextFlowsIn;
    TRteCursorLeavesBoxEvent OnEditBoxCursorLeaves;
    TRteOnGetPageGapText OnGetPageGapText() const { return FOnGetPageGapText; }
    void SetOnGetPageGapText(TRteOnGetPageGapText e);
    // The engines of the boxes before and after this one, as the events name them; nil for none.
    TRteRTFTextPaint* PreviousBox();
    TRteRTFTextPaint* NextBox();

    // ---- events stored in the engine and raised by it (the control is their sender) -----------------
    TRteParNotifyEvent OnUpdateParAttr() const { return Memo()->OnUpdateParAttr; }
    void SetOnUpdateParAttr(TRteParNotifyEvent e) { Memo()->OnUpdateParAttr = std::move(e); }
    TRteMeasureCharEvent OnMeasureChar() const { return Memo()->OnMeasureChar; }
    void SetOnMeasureChar(TRteMeasureCharEvent e) { Memo()->OnMeasureChar = std::move(e); }
    TRteDrawBackgroundEvent OnDrawBackground() const { return Memo()->OnPaintBackground; }
    void SetOnDrawBackground(TRteDrawBackgroundEvent e) { Memo()->OnPaintBackground = std::move(e); }
    TRteWordCheckEvent OnSpellCheckWord() const { return Memo()->OnWordCheck; }
    void SetOnSpellCheckWord(TRteWordCheckEvent e) { Memo()->OnWordCheck = std::move(e); }
    TRteMailMergeGetTextEvent OnMailMergeGetText() const { return Memo()->OnMailMergeGetText; }
    void SetOnMailMergeGetText(TRteMailMergeGetTextEvent e) { Memo()->OnMailMergeGetText = std::move(e); }
    // Page n's height and margins (twips), for the layout of pages and for a page drawn onto a
    // canvas alike.
    TRteMeasurePageEvent OnMeasurePage() const { return Memo()->OnMeasurePage; }
    void SetOnMeasurePage(TRteMeasurePageEvent e);
    TRteNotifyEvent SaveForUNDO() const { return Memo()->SaveForUNDO; }
    void SetSaveForUNDO(TRteNotifyEvent e) { Memo()->SaveForUNDO = std::move(e); }
    TRteNotifyUndoChange OnUNDOKindChanged() const { return Memo()->UNDOKindChanged; }
    void SetOnUNDOKindChanged(TRteNotifyUndoChange e) { Memo()->UNDOKindChanged = std::move(e); }
    THTMLCreateImageEvent OnHTMLCreateImageEvent() const { return Memo()->OnHTMLCreateImageEvent; }
    void SetOnHTMLCreateImageEvent(THTMLCreateImageEvent e) { Memo()->OnHTMLCreateImageEvent = std::move(e); }
    TRteTextObjectDestroyEvent OnTextObjectDestroying() const { return Memo()->OnTextObjectDestroyEvent; }
    void SetOnTextObjectDestroying(TRteTextObjectDestroyEvent e) {
        Memo()->OnTextObjectDestroyEvent = std::move(e);
    }
    TRteGetFieldTextEvent OnTextFieldGetText() const { return Memo()->OnTextFieldGetText; }
    void SetOnTextFieldGetText(TRteGetFieldTextEvent e) { Memo()->OnTextFieldGetText = std::move(e); }
    TRteGetFieldBoundsEvent OnTextFieldGetBounds() const { return Memo()->OnTextFieldGetBounds; }
    void SetOnTextFieldGetBounds(TRteGetFieldBoundsEvent e) { Memo()->OnTextFieldGetBounds = std::move(e); }
    TProtectedChangeEvent OnProtectedChange() const { return Memo()->OnProtectedChange; }
    void SetOnProtectedChange(TProtectedChangeEvent e) { Memo()->OnProtectedChange = std::move(e); }
    TRteCaretMovedEvent OnXPosChanged() const { return Memo()->OnXPosChanged; }
    void SetOnXPosChanged(TRteCaretMovedEvent e) { Memo()->OnXPosChanged = std::move(e); }
    TRteCaretMovedEvent OnYPosChanged() const { return Memo()->OnYPosChanged; }
    void SetOnYPosChanged(TRteCaretMovedEvent e) { Memo()->OnYPosChanged = std::move(e); }
    TRteSetGaugeValueEvent OnSetGaugeValue() const { return Memo()->SetGaugeValueEvent; }
    void SetOnSetGaugeValue(TRteSetGaugeValueEvent e) { Memo()->SetGaugeValueEvent = std::move(e); }
    TRteSetStatusStringEvent OnSetStatusString() const { return Memo()->SetStatusString; }
    void SetOnSetStatusString(TRteSetStatusStringEvent e) { Memo()->SetStatusString = std::move(e); }
    TRteParNotifyEvent OnNewParCreatedEvent() const { return Memo()->OnNewParCreatedEvent; }
    void SetOnNewParCreatedEvent(TRteParNotifyEvent e) { Memo()->OnNewParCreatedEvent = std::move(e); }
    // Kept in the control and handed to the engine as well.
    TRteTextObjectSelectEvent OnTextObjectSelect() const { return FOnTextObjectSelect; }
    void SetOnTextObjectSelect(TRteTextObjectSelectEvent e);
    THTMLBitmapRequestEvent OnHTMLBitmapRequest() const { return FOnHTMLBitmapRequest; }
    void SetOnHTMLBitmapRequest(THTMLBitmapRequestEvent e);
    TRteTextObjectEditEvent OnTextObjectEdit() const { return FOnTextObjectEdit; }
    void SetOnTextObjectEdit(TRteTextObjectEditEvent e);

    // The attribute display follows the writing attribute (the rich-text control's facade).
    TRteHook AttrUpdateHook;

    // ==== the object environment (RteCustomRtfEditObjectEnv.cpp) ==========================================
    // The environment through which objects are inserted, selected, framed and deleted; made with
    // the control on its engine, its change query is Changing and its refresh request Refresh.
    TRteObjectEnv* TextObjects() const { return FTextObjects.get(); }
    TRteObjectEnv* GetTextObjects() const { return FTextObjects.get(); }
    // Takes another environment's settings.
    void SetTextObjects(const TRteObjectEnv& source);

private:
    void CreateTextObjects();
    std::unique_ptr<TRteObjectEnv> FTextObjects;

public:
    // ==== end of the object environment ==============================================================

    // ==== keyboard, mouse, drag and drop, clipboard and undo
    // ================================================== RteCustomRtfEditInput.cpp (keys, the change
    // protocol, selection, undo), RteCustomRtfEditMouse.cpp (mouse, clicks, text objects under the mouse),
    // RteCustomRtfEditDragDrop.cpp (dragging the selection), RteCustomRtfEditClipboard.cpp (copy, cut,
    // paste).

    // ---- keyboard ----
    // A typed character (after KeyDown let it through); zeroed when it was consumed.
    virtual void KeyPress(char32_t& key);
    std::function<void(TComponent*, char32_t&)> OnKeyPress;
    // The character buffer of the typeahead path; the constructor disables it and nothing enables it.
    bool TypeaheadEnabled() const { return false; }
    // True while AfterCompleteWordEvent runs: the word at the cursor then ends at the cursor.
    bool CompletingWord() const { return FCompletingWord; }
    // The style bit (0 to 31) that marks hyperlink text; a number above 31 never matches.
    int HyperlinkStyleBit = afsHyperLink;
    bool HasHyperlinkStyle(const TWrtStyles& styles) const {
        return HyperlinkStyleBit >= 0 && HyperlinkStyleBit <= 31 &&
               ((styles.Bits >> unsigned(HyperlinkStyleBit)) & 1u);
    }
    void SetHyperlinkStyle(TWrtStyles& styles, bool on) const {
        if (HyperlinkStyleBit < 0 || HyperlinkStyleBit > 31)
            return;
        if (on)
            styles.Include(TOneWrtStyle(HyperlinkStyleBit));
        else
            styles.Exclude(TOneWrtStyle(HyperlinkStyleBit));
    }
    void SetTextCursor(TCursor cursor);

    // ---- mouse ----
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    virtual void Click();
    virtual void DblClick();
    std::function<void(TComponent*, TMouseButton, TShiftState, int, int)> OnMouseDown, OnMouseUp;
    std::function<void(TComponent*, TShiftState, int, int)> OnMouseMove;
    TRteNotifyEventCtl OnClick, OnDblClick;
    // After a handler took the focus away: the queued mouse input is swallowed and the next press
    // only gives the focus back.
    void IgnoreAllMouseEvents();
    // Gives the focus back when the window exists, no update bracket is open and the control is
    // visible and enabled.
    void DoSetFocus();
    // The embedded object at a window point; nil for none.
    TTextObj* TextObjectAtScreenXY(int x, int y);
    // Paragraph, line and character at a window point; false without a line there.
    bool GetLineFromXY(int x, int y, TParagraph*& par, TLine*& line, int& pos);
    bool GetParLinFromXY(int x, int y, TParagraph*& par, TLine*& line, int& pos) {
        return GetLineFromXY(x, y, par, line, pos);
    }
    // The attribute of the character at a window point; the writing attribute past the line's text.
    TAttr GetAttrAtXY(int x, int y);
    bool Selecting() const { return FSelecting; }
    bool FocusPending() const { return FFocusPending; }
    // The next mouse press or release is consumed unhandled (a handler of a link under the mouse
    // moved the cursor, as MoveToBookmark does).
    void SwallowNextMouseEvent() { FSwallowNext = true; }

    // ---- drag and drop ----
    // Whether the window point lies on the selection.
    bool OverMarked(int x, int y);
    void DoDragOver(TComponent* sender, TComponent* source, int x, int y, TDragState state, bool& accept);
    void DoDragDrop(TComponent* sender, TComponent* source, int x, int y);
    std::function<void(TComponent*, TComponent*, int, int, TDragState, bool&)> OnDragOver;
    std::function<void(TComponent*, TComponent*, int, int)> OnDragDrop;
    // The drag of the selection: started by the mouse, moved over controls, dropped or cancelled.
    void BeginDrag(bool immediate);
    bool Dragging() const { return FDragging; }
    void DragMoveTo(const QPoint& globalPos, TShiftState shift);
    void EndDrag(const QPoint& globalPos, bool drop);

    // ---- change protocol and selection ----
    bool IsSelected() const;
    // Drops the selection (with repaint) when there is one.
    virtual void HideSelection();
    bool GetSelPosLen(int& pos, int& len);
    void SetSelPosLen(int pos, int len);
    int SelStart();
    int SelLength();
    void SetSelStart(int pos);
    // 0 or less hides the selection.
    void SetSelLength(int len);

    // ---- clipboard ----
    virtual void CopyToClipboard() { CopyTextToClipboard(false); }
    // The selection, or the whole document, as rich text and as plain text.
    void CopyTextToClipboard(bool all);
    virtual void CutToClipboard();
    virtual void PasteFromClipboard();
    void WMCopy() { CopyToClipboard(); }
    void WMCut();
    void WMPaste();
    void WMClear() { ClearSelection(); }
    // EditStateEvent with whether a selection exists and whether the clipboard holds something to paste.
    void DoEditState();
    bool CutInProgress() const { return FCutInProgress; }
    bool CopyPermitted() const { return FCopyPermitted; }

    // ---- undo and redo ----
    void Undo();
    void Redo();
    // On: suspended once more and the undo store emptied; off: once less, not below 0.
    void SuspendUndo(bool on);
    void ClearUNDOBuffer();

private:
    // Runs an application mouse handler with the in-event flag set; a focus lost meanwhile makes
    // the control ignore the mouse until the next press gives the focus back.
    void CallMouseHandler(const std::function<void()>& handler);
    // The engine's units of a window point.
    int EngineX(int x) const;
    int EngineY(int y) const;
    void ShowMouseCursor(TCursor cursor);
    void MouseDownRightWord(TMouseButton button, TShiftState shift, int x, int y);
    bool MouseMoveColumnResize(TShiftState shift, int x, int y);
    void TypeCharacter(char32_t key, bool shiftHeld);
    void KeyBackspace(TShiftState shift);
    bool KeyTab(TShiftState shift);
    void KeyDelete(TShiftState shift);
    bool OutsideTableLocked() const;
    void ObjectClick(TTextObj* entry);
    // The data an object names by its stream name: from the application's handlers or the file.
    void LoadObjectData(TRteObject& object);
    // Saves the selection as RTF into the stream (save format "RTF" meanwhile).
    void SaveSelectionAsRtf(TMemoryStream& stream);
    // Reads the bytes with the reader class at the cursor as pasted (or dropped) text.
    void ReadAtCursor(TMemoryStream& stream, const std::string& readerClass, TRteUndoKind kind = rteutPaste);
    void PasteGraphic(const QImage& image);
    void PasteComponent(const QByteArray& data);

    bool FCompletingWord = false;
    TShiftState FLastKeyShift = 0; // of the last KeyDown, for the KeyPress that follows it
    bool FSelecting = false;
    QPoint FPressPoint;
    TMouseButton FPressButton = mbLeft;
    bool FPressDouble = false;
    TShiftState FLastShift = 0;
    QPoint FMousePoint;
    bool FDragArmed = false;
    QPoint FDragOrigin;
    bool FDragAccepted = false;
    bool FDragging = false;
    QPointer<QWidget> FDragTarget;
    bool FInEvent = false;
    bool FIgnoreMouse = false;
    bool FFocusPending = false;
    bool FSwallowNext = false;
    std::int64_t FLastObjectClick = -1000000;
    TParagraph* FColumnResizePar = nullptr;
    bool FColumnResizing = false;
    int FResizeX = 0;
    int FResizeWidth = 0;
    bool FOutsidePage = false;
    bool FKeyInEngine = false;      // Backspace or Delete is being processed
    bool FSkipNextSnapshot = false; // the Delete key already took the edit-box snapshot
    bool FCutInProgress = false;
    bool FCopyPermitted = true;
    TTextObj* FPressObject = nullptr;

public:
    // ==== end of keyboard, mouse, drag and drop, clipboard and undo ======================================
    // ==== programmatic text, merge, hyperlinks, tables, spelling and drawing ========================
    // RteCustomRtfEditText.cpp (the writing attribute, typing, words, paragraph strings),
    // RteCustomRtfEditFast.cpp (paragraph building without layout), RteCustomRtfEditMerge.cpp,
    // RteCustomRtfEditHyperlinks.cpp (hyperlinks and the click selection), RteCustomRtfEditTables.cpp
    // (tables, tab stops, font and style numbers), RteCustomRtfEditSpell.cpp, RteCustomRtfEditDraw.cpp.

    // ---- the writing attribute ------------------------------------------------------------------------
    void GetWritingMode(TAttr& attr) const;
    // Inside an update bracket only the writing attribute; otherwise also the selection.
    void SetWritingMode(const TAttr& attr);
    // The attribute and the character at the cursor (the writing attribute and 13 at a line's end).
    TAttr CPAttr();
    char32_t CPChar();

    // ---- typing -------------------------------------------------------------------------------------
    // Typed as a program types: hidden text is kept. Inside an update bracket text without a
    // paragraph or page break goes straight in at the cursor, without Changing.
    void InputString(const std::u32string& text);
    void InputText(const std::u32string& text);
    // count paragraph breaks.
    void InputLines(int count);
    // Replaces the selection (an empty text only deletes it) and selects the new text.
    void SetSelText(const std::u32string& text);
    // With the attribute, or the writing attribute for nil.
    void InsertTextAtCP(const std::u32string& text, const TAttr* attr = nullptr);
    void DeleteTextAtCP(int count);
    // Empties the cursor paragraph.
    void DeleteParagraphText();
    // Removes the characters marked afsDelete from the cursor paragraph, or from every paragraph.
    void DeleteMarkedCharInPar();
    void DeleteMarkedCharInAllPar();
    bool ReadChar(TAttr& attr, char32_t& ch, TParagraph*& par);
    bool WriteChar(TAttr& attr, char32_t ch, TParagraph*& par);
    // A toolbar's or another box's input: focus (at the end, or at position 0), the cursor to the
    // end (0xFFFFFF) or to the position, then ch typed unless 0 (a Backspace into an empty document
    // is dropped).
    void _SetFocusAndInput(bool atEnd, int position, char32_t ch) override;
    // The document in the save format; cleared afterwards when asked. The rectangle is not used.
    void _SaveRectToStream(const TRect& rect, TStream& stream, bool clear) override;

    // ---- words ---------------------------------------------------------------------------------------
    // The word around the cursor (only up to it while AfterCompleteWordEvent runs).
    std::u32string GetCPWord();
    // Replaces the word around the cursor by another.
    void SetCPWord(const std::u32string& word);

    // ---- paragraph strings -----------------------------------------------------------------------------
    void InsertParText(int index, const std::u32string& text);
    void PutParText(int index, const std::u32string& text);
    // Paragraph index into the buffer, zero-terminated; the characters copied.
    int GetParText(int index, char32_t* buffer, int size);

    // ---- paragraphs built without Changing, undo or layout (the caller refreshes) ------------------------
    void FastInputText(TParProps* props);
    void FastAddText(TParProps* props);
    // A table row of columns cells described by props[0 .. columns - 1]; one column: a paragraph.
    void FastAddTable(int columns, TParProps* props);
    void FastResetAttr();
    void FastResetParagraph();
    void FastSetPageBreak(bool on);
    // The cursor's next paragraph (a following table cell is reused); returns its first line.
    TLine* FastInputParagraph();
    bool FastInsertParagraph();
    bool FastMoveParagraph(TParagraph* target, bool after);
    bool FastDeleteParagraph();
    bool FastDeleteLine();
    // Another document appended (all of it, or its cursor line); raises for the control itself.
    void FastAppendText(TRteCustomRtfEdit* source);
    bool FastAppendActiveLine(TRteCustomRtfEdit* source);
    void FastAppendTextWithParID(TRteCustomRtfEdit* source, int id);
    // The paragraph id (-1: the source's) and protection that appended paragraphs take.
    void FastAppendTextParID(int id, bool protect);
    // Outline levels, page layout, fonts and colours of another document.
    void FastCopyProperties(TRteRTFTextIo* source);
    void FastCopyProperties(TRteCustomRtfEdit* source);
    void FastCopyProperties(TRteRtfStorage* source);

    // ---- mail merge ------------------------------------------------------------------------------------
    // The fields are filled through the engine's OnMailMergeGetText.
    void MergeText();
    void FastMergeText();
    // Only the fields with that insert-point character (0: any) and number.
    void FastMergeTextFor(char32_t fieldChar, int fieldNumber);
    void MergeTextFor(char32_t fieldChar, int fieldNumber);
    // Only the fields of a known name.
    void FastMergeTextForName(const std::string& name);
    void MergeTextForName(const std::string& name);
    // Asks for every field (or those of one name) without changing the text.
    void MergeEnumFields(const std::string& name = std::string());
    // Called by a merge handler: false starts copying text out of the merge, true ends it.
    void MergeCopyText(bool copy);
    // Placeholders written as startToken name endToken become insert points of that name; the
    // next free field number.
    int ReplaceTokens(const std::u32string& startToken, const std::u32string& endToken);

    // ---- hyperlinks ------------------------------------------------------------------------------------
    // Types the visible text as link text followed by the target as hidden text.
    void InputHyperlink(const std::u32string& text, const std::u32string& target);
    // The link under the cursor; false when the cursor is not on link text.
    bool ReadHyperlink(std::u32string& text, std::u32string& target);
    bool InternReadHyperlink(int position, TParagraph* par, TLine* line, std::u32string& text,
                             std::u32string& target);
    // The start of the link read last, its reference word and its window point.
    TParagraph* HyperlinkPar() const { return FHyperlinkPar; }
    TLine* HyperlinkLine() const { return FHyperlinkLine; }
    int HyperlinkPos() const { return FHyperlinkPos; }
    int HyperlinkRef() const { return FHyperlinkRef; }
    TPoint HyperlinkPoint() const { return FHyperlinkPoint; }
    void SetHyperlinkStart(TParagraph* par, TLine* line, int pos);
    // A double click (or, with OneClickHyperlink, a click) at the view point: an object shown or
    // selected, a link followed, or the word, number, field or protected run selected; true when
    // the click was consumed. doubleClick: the mouse code's double-click state.
    bool select_pos(int x, int y, bool doubleClick = true);
    // Called when select_pos selected a unit: the mouse code moves its recorded press point by
    // delta, so that the release is not taken for a click at the press point.
    virtual void ShiftPressPoint(int delta) { FPressPoint.rx() += delta; }

    // ---- tables, tab stops, font and style numbers ----------------------------------------------------
    // The cursor paragraph becomes a table (nothing inside one); widths in 255ths, nil: equal.
    void CreateTable(int rows, int columns, const int* widths, bool withLines);
    void CreateExtTable(int rows, int columns, const int* widths, bool withLines, int distance, int unused,
                        int colour);
    int NewTable(const std::string& name, int a, int b, int c);
    void GetCellNames(TStrings& list);
    void GetCellCommands(TStrings& list);
    // Adds a stop (mode 0) or removes it (mode 1) on the selected paragraphs; tkAll removes all.
    bool SetTabPos(int position, TTabKind kind, int mode);
    int GetFontNr(const std::string& name);
    std::string GetFontName(int number) const;
    int GetStyleNrForName(const std::string& name, bool unused = false);
    std::string GetStyleNameForNr(int number) const;

    // ---- the spelling walk of an outside checker ------------------------------------------------------
    virtual void Spell_FromStart();
    virtual void Spell_FromCursorPos();
    // The next word; false (and an empty word) at the end.
    virtual bool Spell_GetNextWord(std::u32string& word);
    virtual void Spell_SelectWord();
    // y: the window y just below the cursor line.
    virtual void Spell_SelectWordXY(int& x, int& y);
    virtual int Spell_TopPosition();
    virtual void Spell_ReplaceWord(const std::u32string& word);

    // ---- drawing lines onto another canvas (twips engines only) -------------------------------------------
    // Lines from startLine at (x, y) twips, up to endLine (0: no limit) and within maxHeight twips
    // (0: none); -1 when startLine does not exist, else the next line to draw or 0 at the end.
    int Draw(TCanvas& canvas, int x, int y, int startLine, int endLine = 0, int maxHeight = 0);
    // The height the last Draw used (twips).
    int DrawHeight() const { return FDrawHeight; }
    // The largest right end of a laid-out line (engine units).
    int DrawWidth();
    void SetCompatibleViewport(TCanvas& canvas);
    void SetNormalViewport(TCanvas& canvas);
    int GetCompatibleFontSize(int size) const;
    void SetCompatibleFontSize(TCanvas& canvas, int size);

private:
    void InputChars(const std::u32string& text, bool textMode);
    void FastAppendSelfCheck(TRteCustomRtfEdit* source);
    void SelectUnitAt(TParagraph* par, TLine* line, int pos);
    TParagraph* FHyperlinkPar = nullptr;
    TLine* FHyperlinkLine = nullptr;
    int FHyperlinkPos = 0;
    int FHyperlinkRef = 0;
    TPoint FHyperlinkPoint;
    // Where GetCPWord's word starts and whether a delimiter stood before it.
    int FWordStart = 0;
    bool FWordAfterDelimiter = false;
    bool FSpellFromCursor = false;
    bool FSpellWordsFound = false; // the walk found a word since it started
    int FDrawHeight = 0;
    // ==== end of programmatic text, merge, hyperlinks, tables, spelling and drawing ==================

    // ==== the plain editor variant (RteEdit.h) ==========================================================
protected:
    // The paint modes the engine takes when the window is made.
    TRtePaintMode& WndPaintMode() { return FWndPaintMode; }
    // ==== end of the plain editor variant =================================================================

protected:
    bool SelectionOnly() const { return FSelectionOnly; }
    bool Designing() const { return (ComponentState() & csDesigning) != 0; }
    int FUpdateCount = 0;
    bool FZoomUpdatePending = false;
    bool FZoomByAuto = false;
    int FVScrollShift = 0, FVScrollRange = 0, FVScrollPos = 0, FVScrollPage = 1;
    int FHScrollRange = 0, FHScrollPos = 0;
    TTextObj* FLastTextObject = nullptr;
    bool FForwardOnly = false;
    // GetAsString is saving into a string: loads and saves then leave the last file name alone.
    bool SavingToString() const { return FSavingToString; }

private:
    void RouteChangeBox();
    void CheckReaderClass() const;
    void InstallRunTimeHooks(bool on);
    void SetAttrHook(TCharacterAttr* attr, bool on);
    void SetSpecialAttr(TCharacterAttr* target, const TCharacterAttr& source);
    void SetPaintModeWait(bool on);

    QPointer<TRteEditWindow> FWindow;
    QPointer<QWidget> FParentWidget;
    std::unique_ptr<TRteRtfStrings> FLines;
    std::unique_ptr<TRteTextFinder> FEditFinder;
    TCursor FTextCursor = crIBeam;
    TRteMemoryFormat FMemoryFormat = fmRichText; // the value set while designing
    bool FCaretDisabled = false;
    bool FSavingToString = false; // GetAsString is saving
    TRteChangeBoxEvent FOnEditBoxChangeWidth, FOnEditBoxChangeHeight;
    TRteFlowTextOutOfBox FOnEditBoxTextFlowsOut;
    TRteOnGetPageGapText FOnGetPageGapText;
    TRteTextObjectSelectEvent FOnTextObjectSelect;
    THTMLBitmapRequestEvent FOnHTMLBitmapRequest;
    TRteTextObjectEditEvent FOnTextObjectEdit;
    std::unique_ptr<TRteFont> FFont;
    bool FModified = false;
    bool FInModifiedEvent = false;
    bool FSelectionOnly = false;
    bool FReadOnly = false;
    bool FWYSIWYG = true;
    bool FNoBlockMarking = false;
    bool FTransparent = false;
    bool FHideSelection = true;
    bool FVisible = true;
    bool FBackgroundScrolling = true;
    bool FSuppressErase = false;
    bool FResizing = false;
    bool FVScrollShown = false;
    bool FWhileScrollEvent = false;
    bool FDeferredHHide = false;
    bool FFocusLostInEvent = false;
    bool FChangeNotifyBlocked = false;
    TRteDBCSMode FDBCSMode;
    TScrollStyle FScrollBars = ssNone;
    TBorderStyle FBorderStyle = bsSingle;
    TRteAutoZoom FAutoZoom = rteAutoZoomOff;
    int FLeft = 0, FTop = 0, FWidth = 100, FHeight = 100;
    int FLockCount = 0;
    int FLockScrollX = 0, FLockScrollY = 0;
    bool FLockNoOutput = false;
    int FNoOutputScrollX = 0, FNoOutputScrollY = 0;
    int FStoredScrollX = 0, FStoredScrollY = 0;
    TRteEditBoxModes FEditBoxModes;
    TRteLayoutMode FLayoutMode = rtelayNormal;
    bool FLockBeforeUpdate = false;
    bool FSuspendedBeforeUpdate = false; // a caller's deferred layout outlasts the update
    TRtePaintMode FWndPaintMode;         // the paint mode the engine takes when the window is made
};

} // namespace kx
