// THTMLViewer: the control through which everything reaches the HTML engine. It takes a document
// from a file, a string, a string list, a buffer or a stream, hands it to the builder, lays the
// document root out, shows it in a scrolling, double-buffered surface and prints it page by page.
// Layout needs only a measuring canvas at the screen's resolution, so the viewer works hidden and
// on the offscreen platform (the print server never shows it).
#pragma once

#include "html/document/HtmlHost.h"
#include "html/document/SectionList.h"
#include "html/parser/HtmlParser.h"
#include "html/styles/StyleProps.h"
#include "html/viewer/MetaFilePrinter.h"
#include "platform/core/Cursors.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"

#include <QCursor>
#include <QImage>
#include <QScrollBar>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QFrame;
class QPicture;
class QTimer;

namespace kx {

class THTMLViewer;
class TStream;
class TStrings;

enum ThtmlFileType { HTMLType, TextType, ImgType, OtherType };
enum THTMLBorderStyle { htFocused, htNone, htSingle };
enum htOptionEnum {
    htOverLinksActive,
    htNoLinkUnderline,
    htPrintTableBackground,
    htPrintBackground,
    htPrintMonochromeBlack,
    htShowDummyCaret,
    htShowVScroll,
    htNoWheelMouse
};
// A set of htOptionEnum: bit n is value n.
using ThtmlViewerOptions = std::uint8_t;
constexpr ThtmlViewerOptions htOpt(htOptionEnum o) {
    return static_cast<ThtmlViewerOptions>(1u << o);
}
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

using TPagePrinted =
    std::function<void(void* sender, TCanvas& canvas, int numPage, int w, int h, bool& stopPrinting)>;
using ThtmlPagePrinted = std::function<void(void* sender, THTMLViewer* hfViewer, int numPage, bool lastPage,
                                            int& xl, int& xr, bool& stopPrinting)>;
using ThtProgressEvent = std::function<void(void* sender, int stage, int percentDone)>;
using TProcessingEvent = std::function<void(void* sender, bool processingOn)>;
using TMetaRefreshType = std::function<void(void* sender, int delay, const std::string& url)>;
using TParseEvent = std::function<void(void* sender, std::string& source)>;
// The link under the mouse changed (an empty name: no link any more).
using THotSpotEvent = std::function<void(void* sender, const std::string& src)>;
// A link is about to be followed; a handler that sets handled follows it itself.
using THotSpotClickEvent = std::function<void(void* sender, const std::string& src, bool& handled)>;
// A form control's focus, blur or change, with the text of its ONFOCUS, ONBLUR or ONCHANGE attribute.
using ThtObjectEvent = TObjectClickEvent;

// What OnRightClick is told: the link and the image under the mouse (with the point inside the
// image) and the word there.
class TRightClickParameters {
public:
    std::string URL, Target;
    TImageObj* Image = nullptr;
    int ImageX = 0, ImageY = 0;
    std::u16string ClickWord;
};

using TImageClickEvent =
    std::function<void(void* sender, TIDObject* obj, TMouseButton button, TShiftState shift, int x, int y)>;
using TImageOverEvent = std::function<void(void* sender, TIDObject* obj, TShiftState shift, int x, int y)>;
using TRightClickEvent = std::function<void(void* sender, TRightClickParameters& parameters)>;
using TMouseEvent = std::function<void(void* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(void* sender, TShiftState shift, int x, int y)>;
// A handler that sets handled keeps the viewer from scrolling.
using TMouseWheelEvent =
    std::function<void(void* sender, TShiftState shift, int wheelDelta, QPoint mousePos, bool& handled)>;
// A handler may set key to 0 to keep the viewer from acting on it.
using TKeyEvent = std::function<void(void* sender, int& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(void* sender, char16_t& key)>;
// Something dragged within the program (its source object) is dropped on or moved over the
// surface; the over handler says whether it would accept a drop.
using TDragDropEvent = std::function<void(void* sender, QObject* source, int x, int y)>;
using TDragOverEvent = std::function<void(void* sender, QObject* source, int x, int y, bool& accept)>;

// One entry of the history: the reading position (encoded, see GetPosition), the kind of
// document and the values of its forms when it was left.
struct PositionObj {
    int Pos = 0;
    ThtmlFileType FileType = HTMLType;
    std::unique_ptr<TFreeList<TStringList>> FormData;
};

// What GetIDControl finds for an id: the window of a form control, or an image.
struct TIDControl {
    QWidget* Control = nullptr;
    TImageObj* Image = nullptr;
    explicit operator bool() const { return Control || Image; }
};

// The drawing surface: paints through an off-screen image, then copies it in one go, and hands
// its mouse and drag events to the viewer in surface coordinates.
class TPaintPanel : public QWidget {
public:
    TPaintPanel(QWidget* owner, THTMLViewer* viewer);
    // The surface's background: the colour, or the document's background picture tiled.
    void DoBackground(TCanvas& canvas);
    std::function<void()> OnPaint;
    // The off-screen canvas, only while a paint runs.
    TCanvas* Canvas2 = nullptr;
    TColor Color = clBtnFace;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    THTMLViewer* FViewer;
};

// The requests a scroll bar makes of its owner, as the platform numbers them.
enum TScrollRequest {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8
};

// A scroll bar with 32-bit position, page, minimum and maximum.
class T32ScrollBar : public QScrollBar {
public:
    T32ScrollBar(Qt::Orientation orientation, THTMLViewer* viewer, QWidget* parent);
    // A request of the vertical bar: the document moves by a line (16 pixels), a page, to the top
    // or the bottom, or to trackPos while the thumb is dragged.
    void CNVScroll(int request, int trackPos);
    void SetParams(int aPosition, int aPage, int aMin, int aMax);
    void SetPosition(int value);
    void SetMin(int value);
    void SetMax(int value);
    int Position() const { return FPosition; }
    int Page() const { return FPage; }
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    // The step of a page request: the surface height less one line.
    int LargeChange = 0;

private:
    [[maybe_unused]] THTMLViewer* FViewer; // the viewer the bar scrolls
    int FPosition = 0, FPage = 0, FMin = 0, FMax = 0;
};

// A picture asked of the viewer is too tall.
class EExcessiveSizeError : public Exception {
public:
    using Exception::Exception;
};

// The clipboard type under which the "HTML Format" data is kept, header and all.
inline constexpr char HtmlFormatMime[] = "application/x-qt-windows-mime;value=\"HTML Format\"";

// The shape of a class-library cursor id or of one of the engine's cursor slots.
QCursor CursorShape(TCursor cursor);

class THTMLViewer : public QWidget, public THtmlHost {
public:
    explicit THTMLViewer(QWidget* owner = nullptr);
    ~THTMLViewer() override;

    // ---- loading ----
    // The three file loads record a history entry when the file or its kind changes.
    void LoadFromFile(const std::string& name);
    void LoadTextFile(const std::string& name);
    void LoadImageFile(const std::string& name);
    void LoadFromString(const std::string& s, const std::string& reference = {});
    void LoadTextFromString(const std::string& s);
    void LoadStrings(TStrings& strings, const std::string& reference = {});
    void LoadTextStrings(TStrings& strings);
    void LoadFromBuffer(const char* buffer, int bufSize, const std::string& reference = {});
    // The whole stream from its beginning, whatever its position.
    void LoadFromStream(TStream& stream, const std::string& reference = {});
    void LoadString(std::string source, const std::string& reference, ThtmlFileType ft);
    void LoadStream(const std::string& url, TMemoryStream* aStream, ThtmlFileType ft);
    void Reload();
    virtual void Clear();
    void Layout();
    void Reformat();
    bool InsertImage(const std::string& src, TMemoryStream* stream);

    // ---- printing ----
    void Print(int fromPage, int toPage);
    // The name of the print job; empty: the document's title names it.
    std::string PrintTitle;
    // A viewer that is never shown and only prints (the print server's): a loaded document is
    // not laid out for the screen, and Print lays out and draws the document itself instead of a
    // copy of it, so that the document is held once (a document with form controls or panels is
    // still laid out and copied as usual). Should the viewer be shown after all, it lays the
    // document out for the screen first.
    bool PrintOnly = false;
    // A print-only viewer reads an animated GIF for its first frame (shown after all, it does not
    // animate it).
    bool OnlyPrints() const override { return PrintOnly; }
    // The print scheduler's id of the job the last Print handed over; 0 when it handed none.
    int PrintJobId() const { return FPrintJobId; }
    // The smallest scale a document too wide for the paper is shrunk to: below it text would no
    // longer be legible.
    static constexpr double MinimumFitScale = 0.5;
    // The scale the last printed document took (the print scale, or less when it was shrunk to fit
    // the paper's width), and how many logical units of it were still cut at the right margin.
    double PrintFitScale() const { return FPrintFitScale; }
    int PrintCutWidth() const { return FPrintCutWidth; }
    // A hidden viewer for header or footer documents, with this viewer's fonts and colours.
    std::unique_ptr<THTMLViewer> CreateHeaderFooter();

    // ---- device output ----
    // The width (the widest line) and height of the document laid out at formatWidth; 0 x 0 for a
    // width below 1.
    QSize FullDisplaySize(int formatWidth);
    // A picture of width x height of the document laid out at formatWidth, from document row
    // yTop; nullptr while processing, for an empty document, or when drawing fails.
    // EExcessiveSizeError "Vertical Height exceeds 4000" for a taller picture.
    std::unique_ptr<QPicture> MakeMetaFile(int yTop, int formatWidth, int width, int height);
    // The same as a 24-bit bitmap.
    std::unique_ptr<TBitmap> MakeBitmap(int yTop, int formatWidth, int width, int height);
    // One picture per page of width x height; an empty list while processing or for an empty
    // document. Errors pass on after everything made is freed.
    std::vector<std::unique_ptr<QPicture>> MakePagedMetaFiles(int width, int height);
    // Renders every page as Print would into the picture printer and returns the number of
    // pages; with noOutput no text is drawn and the header and footer documents are skipped.
    int PrintPreview(TMetaFilePrinter& mfPrinter, bool noOutput);
    // The pages a print of the document gives on the selected printer. Clears OnPageEvent.
    int NumPrinterPages();

    // ---- display ----
    void DoScrollBars();
    void ScrollTo(int y);
    int GetScrollPos() const { return VScrollBar->Position(); }
    void SetScrollPos(int value);
    int GetScrollBarRange() const;
    int GetHScrollPos() const { return HScrollBar->value(); }
    void SetHScrollPos(int value);
    int GetHScrollBarRange() const;
    // The horizontal bar moved to scrollPos: limited to the scrolling room, the surface redrawn.
    void Scroll(int scrollPos);
    int GetPosition();
    void SetPosition(int value);
    virtual void HTMLPaint();
    // Paints the surface, the frame and both bars again.
    void PaintWindow();
    void BackgroundChange();
    // The frame: shown while focused (htFocused), always (htSingle) or never (htNone).
    void DrawBorder();
    // Backgrounds for device output (the top of the page at aTop) and for printing.
    void DoBackground1(TCanvas& canvas, int aTop, int aWidth, int aHeight, int fullHeight);
    void DoBackground2(TCanvas& canvas, int aLeft, int aTop, int aWidth, int aHeight, TColor bgColor);
    // The palette the control draws with: the engine's palette on screens that need one, else
    // nullptr. Asking repaints the control.
    const TLogPalette* GetPalette();
    // A copy of the engine's palette on screens of 8 bits per pixel (the caller owns it), else
    // nullptr.
    std::unique_ptr<TLogPalette> GetOurPalette() const;
    // On screens of 8 bits per pixel: the engine draws with a copy of value from now on.
    void SetOurPalette(const TLogPalette* value);
    bool Dither() const { return FDither; }
    void SetDither(bool value);
    // The viewer's own mouse cursor over text (a class-library cursor id or one of the engine's
    // slots); an I-beam becomes the engine's text cursor at the next layout.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor value);

    // ---- navigation and history ----
    // Scrolls to the anchor or element of that name ("#" in front allowed); false when the
    // document has none.
    bool PositionTo(std::string dest);
    void AddVisitedLink(const std::string& s);
    // Colours every link of the document whose full name was visited.
    void CheckVisitedLinks();
    int VisitedMaxCount() const { return FVisitedMaxCount; }
    void SetVisitedMaxCount(int value);
    const TStringList& Visited() const { return FVisited; }
    // Records a navigation after the new document is loaded: the document left (its name, title,
    // position, form values and kind) and the new one. Takes the form values.
    void BumpHistory(const std::string& fileName, const std::string& title, int oldPos,
                     std::unique_ptr<TFreeList<TStringList>> oldFormData, ThtmlFileType oldType);
    int HistoryIndex() const { return FHistoryIndex; }
    // Shows history entry value (0 the newest), with its position and form values.
    void SetHistoryIndex(int value);
    // The capacity of the history (0: no history). SetHistoryMaxCount keeps the history in step;
    // the owner of a new viewer may also set the value directly.
    int HistoryMaxCount = 0;
    void SetHistoryMaxCount(int value);
    void ClearHistory();
    const TStringList& History() const { return FHistory; }
    const TStringList& TitleHistory() const { return FTitleHistory; }
    const TFreeList<PositionObj>& PositionHistory() const { return FPositionHistory; }
    // OnHotSpotClick's answer for the hot-spot link (false without a handler).
    virtual bool HotSpotClickHandled();
    // Follows the hot-spot link: an anchor of this document, another HTML file, or a picture.
    void UrlAction();
    // UrlAction from the message loop, once the current event is done.
    void TriggerUrlAction();
    void WMUrlAction();
    // The link that the mouse last covered (what UrlAction follows).
    const std::string& HotSpotUrl() const { return FURL; }
    const std::string& HotSpotTarget() const { return FTarget; }
    void SetHotSpot(const std::string& url, const std::string& target);

    // ---- search, selection and clipboard ----
    // Finds the text from the caret on (backwards with reverse), selects it and scrolls it into
    // view; without matchCase letter case is ignored.
    bool Find(const std::u16string& s, bool matchCase);
    bool FindEx(const std::u16string& s, bool matchCase, bool reverse);
    void SelectAll();
    // Negative when the caret is at the selection's end.
    int GetSelLength() const;
    // A negative length selects backwards from the caret.
    void SetSelLength(int value);
    int GetSelStart() const;
    void SetSelStart(int value);
    void SetCaretPos(int value);
    std::u16string GetSelText();
    int GetSelTextBuf(char16_t* buffer, int bufSize);
    // Document positions and positions in the document source.
    int FindSourcePos(int displayPos);
    int FindDisplayPos(int sourcePos, bool prev);
    bool DisplayPosToXy(int displayPos, int& x, int& y);
    // Puts the selection on the clipboard as text and as an HTML fragment of the source.
    void CopyToClipboard();
    // The "HTML Format" data of the selection: the header with its offsets, then the fragment.
    std::string HtmlClipboardData();

    // ---- input ----
    // The surface's mouse events (surface coordinates): selection, links, panning and hover.
    virtual void HTMLMouseDown(void* sender, TMouseButton button, TShiftState shift, int x, int y);
    virtual void HTMLMouseMove(void* sender, TShiftState shift, int x, int y);
    virtual void HTMLMouseUp(void* sender, TMouseButton button, TShiftState shift, int x, int y);
    // A left double click: the word there becomes the selection.
    void HTMLMouseDblClk(TShiftState shift, int x, int y);
    // The wheel: OnMouseWheel first; unless it handled the wheel or htNoWheelMouse is set, the
    // document scrolls. True when the wheel was handled.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, QPoint mousePos);
    void HTMLMouseWheel(void* sender, TShiftState shift, int wheelDelta, QPoint mousePos);
    // The viewer's keys (Qt key codes), also those a focused link passes on: scrolling, and
    // any key ends panning.
    void KeyDown(int key, TShiftState shift) override;
    // The Enter key on a focused link follows it.
    void LinkAction(const std::string& url, const std::string& target) override;
    // The auto-scroll loop while a selection is dragged beyond the surface or while panning.
    void WMMouseScroll();
    // Extends the selection from the anchor to the point.
    virtual void DoHilite(int x, int y);
    // The root's hit test at a surface point; a found link is a new target the caller owns.
    TguResultSet GetURL(int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                        TImageFormControlObj*& formControl, std::string& aTitle);
    // An image or image-type control at a surface point, with the point inside it.
    bool PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy);
    // The document position of the text at a surface point; -1 when there is no text there.
    int XYToDisplayPos(int x, int y);
    // The character at a document position and the font of its run (nullptr outside text).
    bool GetCharAtPos(int pos, char16_t& ch, const TMyFont*& font);
    // The word under a surface point: st the position before it, en the position after it.
    bool GetWordAtCursor(int x, int y, int& st, int& en, std::u16string& aWord);
    // Mouse moves over a form control: its title (or that of the link under it) becomes the
    // title text; OnMouseMove then fires.
    void ControlMouseMove(TFormControlObj* sender, TShiftState shift, int x, int y) override;
    void SetDragDrop(TDragDropEvent handler);
    const TDragDropEvent& GetDragDrop() const { return OnDragDrop; }
    void SetDragOver(TDragOverEvent handler);
    const TDragOverEvent& GetDragOver() const { return OnDragOver; }
    void HTMLDragDrop(QObject* source, int x, int y);
    void HTMLDragOver(QObject* source, int x, int y, bool& accept);
    // The title of the link or control last under the mouse.
    const std::string& TitleAttr() const { return FTitleAttr; }
    bool Panning() const { return FPanning; }
    bool AutoScrolling() const { return FAutoScrolling; }
    int CaretPos() const { return FCaretPos; }

    // ---- properties ----
    TColor DefBackground() const { return FBackground; }
    void SetDefBackground(TColor value);
    TColor DefFontColor = clBtnText;
    TColor DefHotSpotColor() const { return FHotSpotColor; }
    void SetDefHotSpotColor(TColor value);
    TColor DefVisitedLinkColor() const { return FVisitedColor; }
    void SetDefVisitedLinkColor(TColor value);
    TColor DefOverLinkColor() const { return FOverColor; }
    void SetDefOverLinkColor(TColor value);
    std::string DefFontName = "Times New Roman";
    const std::string& DefPreFontName() const { return FPreFontName; }
    void SetDefPreFontName(const std::string& value);
    int DefFontSize = 12;
    TFontCharset CharSet = DEFAULT_CHARSET;
    int FMarginWidth = 10;
    int FMarginHeight = 5;
    int ImageCacheCount() const { return FImageCacheCount; }
    void SetImageCacheCount(int n);
    bool ViewImages() const { return FSectionList->ShowImages; }
    void SetViewImages(bool value);
    // True forbids text selection. SetNoSelect also drops the selection; the owner of a new
    // viewer may set the value directly.
    bool NoSelect = false;
    void SetNoSelect(bool value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);
    THTMLBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(THTMLBorderStyle value);
    ThtmlViewerOptions htOptions() const { return FOptions; }
    void SetOptions(ThtmlViewerOptions value);
    bool HasOption(htOptionEnum o) const { return (FOptions & htOpt(o)) != 0; }
    const std::string& ServerRoot() const { return FServerRoot; }
    void SetServerRoot(const std::string& value);
    double PrintMarginLeft = 2.0, PrintMarginRight = 2.0, PrintMarginTop = 2.0, PrintMarginBottom = 2.0;
    // The room, in the print's logical units, that the OnPrintHeader and OnPrintFooter handlers
    // draw into from the top of their band: the text area begins at least this far below the top
    // of the printable page and ends at least this far above its bottom, whatever the margins and
    // the printer's unprintable edges leave. 0: the margins alone decide.
    int PrintHeaderHeight = 0, PrintFooterHeight = 0;
    // The fonts of the print canvas are sized at this many logical units to the inch, whatever the
    // printer's resolution: header and footer handlers measure their text at it.
    static constexpr int PrintFontPixelsPerInch = ScreenPixelsPerInch;
    double PrintScale() const { return FPrintScale; }
    void SetPrintScale(double value);
    void SetStringBitmapList(TStringBitmapList* list);
    // Event setters that hand the handler to the document root as well, which fires it.
    void SetOnImageRequest(TGetImageEvent handler);
    void SetOnBitmapRequest(TGetBitmapEvent handler);
    void SetOnImageUnreadable(TImageUnreadableEvent handler);
    void SetOnExpandName(TExpandNameEvent handler);
    void SetOnScript(TScriptEvent handler);
    void SetOnFileBrowse(TFileBrowseEvent handler);
    void SetOnObjectClick(TObjectClickEvent handler);
    void SetOnObjectFocus(ThtObjectEvent handler);
    void SetOnObjectBlur(ThtObjectEvent handler);
    void SetOnObjectChange(ThtObjectEvent handler);
    void SetOnPanelCreate(TPanelCreateEvent handler);
    void SetOnPanelDestroy(TPanelDestroyEvent handler);
    void SetOnPanelPrint(TPanelPrintEvent handler);
    // With a handler the document's forms submit through SubmitForm; without, they do not submit.
    void SetOnFormSubmit(TFormSubmitEvent handler);

    // ---- document state ----
    const std::string& GetTitle() const { return FTitle; }
    // The character set the page declares that no converter knows; empty when none.
    const std::string& UnknownCharset() const { return FParser.UnknownCharset; }
    const std::string& GetBase() const { return FBase; }
    void SetBase(const std::string& value);
    const std::string& GetBaseTarget() const { return FBaseTarget; }
    const std::string& GetCurrentFile() const { return FCurrentFile; }
    ThtmlFileType CurrentFileType() const { return FCurrentFileType; }
    const std::string& DocumentSource() const { return FDocumentSource; }
    bool Processing() const { return FProcessing; }
    void SetProcessing(bool value);
    // A load or layout is filling the document: nothing is painted.
    bool LayoutBusy() const { return FLayoutBusy; }
    int DocHeight() const { return FMaxVertical; }
    int ScrollWidth() const { return FScrollWidth; }
    int ScrollBarWidth() const { return FScrollWidthBar; }
    int PageNumber() const { return FPageNumber; }
    bool BackgroundFixed() const { return FBackgroundFixed; }
    TSectionList& SectionList() { return *FSectionList; }
    std::unique_ptr<TFreeList<TStringList>> GetFormData() { return FSectionList->GetFormcontrolData(); }
    void SetFormData(const TFreeList<TStringList>& list);
    std::vector<TFormControlObj*>& GetFormControlList() { return FSectionList->FormControlList; }
    TIDNameList& GetNameList() { return FSectionList->IDNameList; }
    std::vector<TFontObj*>& GetLinkList() { return FSectionList->LinkList; }
    // The window of the form control with that id, or the image with that id.
    TIDControl GetIDControl(const std::string& id);
    // Whether the block with that id is displayed (false also when there is no such block).
    bool GetIDDisplay(const std::string& id);
    // Shows or hides the block with that id; the caller lays the document out again.
    void SetIDDisplay(const std::string& id, bool value);
    // Puts the picture in the stream in place of the image with that name or id.
    void ReplaceImage(const std::string& nameID, TStream& newImage);
    // Hides the form controls' windows and paints the whole control again.
    void Repaint();
    void HandleMeta(void* sender, const std::string& httpEq, const std::string& name,
                    const std::string& content);
    void htProgressInit();
    void htProgress(int percent) override;
    void htProgressEnd();
    void UpdateImageCache();
    void DoImage(void* sender, const std::string& src, TMemoryStream*& stream);
    // The root's submit callback: keeps the request and hands it to OnFormSubmit from the message
    // loop (WMFormSubmit), so the handler may load another document.
    void SubmitForm(void* sender, const std::string& action, const std::string& target,
                    const std::string& encType, const std::string& method,
                    std::unique_ptr<TStringList> results);
    void WMFormSubmit();
    // A form control or a link took the keyboard focus: it is scrolled into view.
    void FormControlEnterEvent(TFormControlObj* control, TFontObj* link);
    // The hover timer: the mouse left the surface, so the link and image under it are dropped.
    void HTMLTimerTimer();
    QTimer* HoverTimer() const { return FHoverTimer; }

    // THtmlHost
    int MarginWidth() const override { return FMarginWidth; }
    int MarginHeight() const override { return FMarginHeight; }
    std::string HTMLExpandFilename(const std::string& filename) override;

    // ---- events ----
    TGetImageEvent OnImageRequest;
    TGetBitmapEvent OnBitmapRequest;
    TImageUnreadableEvent OnImageUnreadable;
    TPagePrinted OnPrintHeader, OnPrintFooter;
    ThtmlPagePrinted OnPrintHTMLHeader, OnPrintHTMLFooter;
    TPageEvent OnPageEvent;
    ThtProgressEvent OnProgress;
    TProcessingEvent OnProcessing;
    TMetaType OnMeta;
    TMetaRefreshType OnMetaRefresh;
    TIncludeType OnInclude;
    TSoundType OnSoundRequest;
    TLinkType OnLink;
    TParseEvent OnParseBegin;
    TNotifyEvent OnParseEnd;
    TLinkDrawnEvent OnLinkDrawn;
    THotSpotEvent OnHotSpotCovered;
    THotSpotClickEvent OnHotSpotClick;
    TNotifyEvent OnHistoryChange;
    TScriptEvent OnScript;
    TFileBrowseEvent OnFileBrowse;
    TObjectClickEvent OnObjectClick;
    ThtObjectEvent OnObjectFocus, OnObjectBlur, OnObjectChange;
    TPanelCreateEvent OnPanelCreate;
    TPanelDestroyEvent OnPanelDestroy;
    TPanelPrintEvent OnPanelPrint;
    TFormSubmitEvent OnFormSubmit;
    TImageClickEvent OnImageClick;
    TImageOverEvent OnImageOver;
    TRightClickEvent OnRightClick;
    TMouseEvent OnMouseDouble;
    // The class library's input events.
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter, OnExit;

    // The child objects.
    QFrame* BorderPanel;
    TPaintPanel* PaintPanel;
    T32ScrollBar* VScrollBar;
    QScrollBar* HScrollBar;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void VScrollAction(int action);
    // DoEnter and DoExit: the frame follows the focus.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    friend class TPaintPanel;
    // The load of a file without history or refresh event (the history's own loads).
    void LoadFile(const std::string& name, ThtmlFileType ft);
    // A file entry point: the load with its history entry and refresh event.
    void LoadFileWithHistory(const std::string& name, ThtmlFileType ft);
    void InitLoad();
    void SetupAndLogic();
    void DoLogic();
    // A print-only viewer whose document Print lays out and draws itself.
    bool PrintsItself() const;
    void ParseSource(ThtmlFileType ft, const std::string& imageName);
    void FireRefresh();
    void StopSound();
    void PrintHTMLHeaderFooter(bool header, THTMLViewer* hfViewer, TCanvas& canvas, int numPage,
                               bool lastPage, int xLeft, int width, int yOrigin, int height, int pageHeight,
                               bool& stop);
    // What the page loop prints on, the printer or a picture printer: the geometry in device pixels
    // (resolution, printable page, paper and the printable page's offset on it), the canvas of the
    // current page, and the start of the next page.
    struct TPrintDevice {
        int PixelsPerInchX = 0, PixelsPerInchY = 0;
        int PageWidth = 0, PageHeight = 0;
        int PhysicalWidth = 0, PhysicalHeight = 0;
        int OffsetX = 0, OffsetY = 0;
        std::function<TCanvas&()> Canvas;
        std::function<void()> NewPage;
    };
    // Lays the document's copy out at the printable width (at a smaller scale down to
    // MinimumFitScale when it is wider) and prints it page by page from page
    // FPageNumber on: pages before fromPage only find their bottom, pages after toPage are not
    // reached; with noOutput no text is drawn and no header or footer document is made. Each page
    // ends where the last whole line, row or kept block ends, and the pages end when the next one
    // would start at or after the end of the document, or would not move on.
    void PrintPages(TSectionList& copy, const TPrintDevice& device, int fromPage, int toPage, bool noOutput,
                    bool& stop);
    void Tile(TCanvas& canvas, const TRect& r, int x0, int y0, int w, int h, TColor color, bool printer);
    TCanvas& LayoutCanvas() { return FLayoutCanvas; }
    // The full name of a link for the visited list: an anchor of this document after the current
    // file name, any other link expanded.
    std::string LinkFullName(const std::string& url);
    // The first entry from index towards 0 of the run of entries that name the current file.
    int FirstOfSameFileRun(int index, const std::string& file) const;

    std::unique_ptr<TSectionList> FSectionList;
    THtmlParser FParser;
    QImage FLayoutImage{1, 1, QImage::Format_RGB32};
    TCanvas FLayoutCanvas{&FLayoutImage, 96, 96};
    std::unique_ptr<TStringBitmapList> FOwnedCache;
    TColor FBackground = clBtnFace;
    TColor FHotSpotColor = clBlue, FVisitedColor = clPurple, FOverColor = clBlue;
    std::string FPreFontName = "Courier New";
    int FImageCacheCount = 5;
    TScrollStyle FScrollBars = ssBoth;
    THTMLBorderStyle FBorderStyle = htFocused;
    ThtmlViewerOptions FOptions = 0;
    std::string FServerRoot;
    double FPrintScale = 1.0;
    std::string FTitle, FBase, FBaseEx, FBaseTarget, FCurrentFile, FDocumentSource, FRefreshURL;
    ThtmlFileType FCurrentFileType = HTMLType;
    int FRefreshDelay = 0;
    bool FProcessing = false;
    bool FLayoutBusy = false;
    // The document is not laid out for the screen (a print-only load, or the printer's layout).
    bool FScreenLayoutStale = false;
    bool FCreating = true;
    bool FDither = true;
    bool FBackgroundFixed = false;
    TMemoryStream* FImageStream = nullptr;
    int FCaretPos = 0;
    int FSelAnchor = -1;
    int FMaxVertical = 0;
    int FScrollWidth = 0;
    int FScrollWidthBar = 16;
    int FPageNumber = 0;
    int FPrintJobId = 0;
    double FPrintFitScale = 1.0;
    int FPrintCutWidth = 0;
    // History: names, titles and positions, index 0 the newest.
    TStringList FHistory, FTitleHistory;
    TFreeList<PositionObj> FPositionHistory;
    int FHistoryIndex = 0;
    TStringList FVisited; // most recent first
    int FVisitedMaxCount = 50;
    std::string FURL, FTarget; // the hot-spot link
    QTimer* FHoverTimer = nullptr;
    // A form submission waiting for the message loop.
    struct TPendingSubmit {
        std::string Action, Target, EncType, Method;
        std::unique_ptr<TStringList> Results;
    };
    // Requests wait in order: two submissions before the loop runs each reach the handler.
    std::deque<TPendingSubmit> FSubmits;
    bool FInFocusChange = false;
    TCursor FCursor = crDefault;
    // Input state.
    bool FPanning = false;
    int FPanStartY = 0;
    bool FAutoScrolling = false;
    bool FLeftButtonDown = false;
    bool FSelecting = false;
    bool FLinkClicked = false;
    std::string FTitleAttr;
    TDragDropEvent OnDragDrop;
    TDragOverEvent OnDragOver;
    // The document position at a surface point (vertical offset added), with whether it is in text.
    int FindCursorAt(int x, int y, bool& inText);
    void StartAutoScroll();
    void EndPanning();
};

} // namespace kx
