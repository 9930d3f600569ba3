// THTMLViewer: the control through which everything reaches the HTML engine. It takes a document
// from a file, a string, a string list, a buffer or a stream, hands it to the builder, lays the
// document root out, shows it in a scrolling, double-buffered surface and prints it page by page.
// Layout needs only a measuring canvas at the screen's resolution, so the viewer works hidden and
// on the offscreen platform (the print server never shows it).
#pragma once

#include "html/HtmlHost.h"
#include "html/HtmlParser.h"
#include "html/SectionList.h"
#include "platform/Canvas.h"

#include <QImage>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QFrame;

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
using TPageEvent = std::function<void(void* sender, int numPage, bool& stopPrinting)>;
using ThtProgressEvent = std::function<void(void* sender, int stage, int percentDone)>;
using TProcessingEvent = std::function<void(void* sender, bool processingOn)>;
using TMetaRefreshType = std::function<void(void* sender, int delay, const std::string& url)>;
using TParseEvent = std::function<void(void* sender, std::string& source)>;

// The drawing surface: paints through an off-screen image, then copies it in one go.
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

private:
    THTMLViewer* FViewer;
};

// A scroll bar with 32-bit position, page, minimum and maximum.
class T32ScrollBar : public QScrollBar {
public:
    T32ScrollBar(Qt::Orientation orientation, THTMLViewer* viewer, QWidget* parent);
    void SetParams(int aPosition, int aPage, int aMin, int aMax);
    void SetPosition(int value);
    void SetMin(int value);
    void SetMax(int value);
    int Position() const { return FPosition; }
    int Page() const { return FPage; }
    int Min() const { return FMin; }
    int Max() const { return FMax; }

private:
    [[maybe_unused]] THTMLViewer* FViewer; // the viewer the bar scrolls
    int FPosition = 0, FPage = 0, FMin = 0, FMax = 0;
};

class THTMLViewer : public QWidget, public THtmlHost {
public:
    explicit THTMLViewer(QWidget* owner = nullptr);
    ~THTMLViewer() override;

    // ---- loading ----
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
    void LoadString(const std::string& source, const std::string& reference, ThtmlFileType ft);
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
    // The print scheduler's id of the job the last Print handed over; 0 when it handed none.
    int PrintJobId() const { return FPrintJobId; }
    // A hidden viewer for header or footer documents, with this viewer's fonts and colours.
    std::unique_ptr<THTMLViewer> CreateHeaderFooter();

    // ---- display ----
    void DoScrollBars();
    void ScrollTo(int y);
    int GetScrollPos() const { return VScrollBar->Position(); }
    void SetScrollPos(int value);
    int GetScrollBarRange() const;
    int GetHScrollPos() const { return HScrollBar->value(); }
    void SetHScrollPos(int value);
    int GetHScrollBarRange() const;
    int GetPosition();
    void SetPosition(int value);
    virtual void HTMLPaint();
    void BackgroundChange();
    // Backgrounds for device output (the top of the page at aTop) and for printing.
    void DoBackground1(TCanvas& canvas, int aTop, int aWidth, int aHeight, int fullHeight);
    void DoBackground2(TCanvas& canvas, int aLeft, int aTop, int aWidth, int aHeight, TColor bgColor);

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
    int VisitedMaxCount = 50;
    int HistoryMaxCount = 0;
    int ImageCacheCount() const { return FImageCacheCount; }
    void SetImageCacheCount(int n);
    bool ViewImages() const { return FSectionList->ShowImages; }
    void SetViewImages(bool value);
    bool NoSelect = false;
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
    double PrintScale() const { return FPrintScale; }
    void SetPrintScale(double value);
    void SetStringBitmapList(TStringBitmapList* list);
    void SetOnImageRequest(TGetImageEvent handler);
    void SetOnBitmapRequest(TGetBitmapEvent handler);
    void SetOnExpandName(TExpandNameEvent handler);

    // ---- document state ----
    const std::string& GetTitle() const { return FTitle; }
    const std::string& GetBase() const { return FBase; }
    void SetBase(const std::string& value);
    const std::string& GetBaseTarget() const { return FBaseTarget; }
    const std::string& GetCurrentFile() const { return FCurrentFile; }
    ThtmlFileType CurrentFileType() const { return FCurrentFileType; }
    const std::string& DocumentSource() const { return FDocumentSource; }
    bool Processing() const { return FProcessing; }
    void SetProcessing(bool value);
    int DocHeight() const { return FMaxVertical; }
    int ScrollWidth() const { return FScrollWidth; }
    int ScrollBarWidth() const { return FScrollWidthBar; }
    int PageNumber() const { return FPageNumber; }
    TSectionList& SectionList() { return *FSectionList; }
    std::unique_ptr<TFreeList<TStringList>> GetFormData() { return FSectionList->GetFormcontrolData(); }
    void SetFormData(const TFreeList<TStringList>& list);
    std::vector<TFormControlObj*>& GetFormControlList() { return FSectionList->FormControlList; }
    TIDNameList& GetNameList() { return FSectionList->IDNameList; }
    std::vector<TFontObj*>& GetLinkList() { return FSectionList->LinkList; }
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

    // THtmlHost
    int MarginWidth() const override { return FMarginWidth; }
    int MarginHeight() const override { return FMarginHeight; }
    std::string HTMLExpandFilename(const std::string& filename) override;

    // ---- events ----
    TGetImageEvent OnImageRequest;
    TGetBitmapEvent OnBitmapRequest;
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

    // The child objects.
    QFrame* BorderPanel;
    TPaintPanel* PaintPanel;
    T32ScrollBar* VScrollBar;
    QScrollBar* HScrollBar;
    bool BackgroundFixed = false;
    bool Dither = true;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadFile(const std::string& name, ThtmlFileType ft);
    void InitLoad();
    void SetupAndLogic();
    void DoLogic();
    void ParseSource(ThtmlFileType ft, const std::string& imageName);
    void FireRefresh();
    void StopSound();
    void PrintHTMLHeaderFooter(bool header, THTMLViewer* hfViewer, TCanvas& canvas, int numPage,
                               bool lastPage, int xLeft, int width, int yOrigin, int height, int pageHeight,
                               bool& stop);
    void Tile(TCanvas& canvas, const TRect& r, int x0, int y0, int w, int h, TColor color, bool printer);
    TCanvas& LayoutCanvas() { return FLayoutCanvas; }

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
    bool FCreating = true;
    TMemoryStream* FImageStream = nullptr;
    int FCaretPos = 0;
    int FSelAnchor = -1;
    int FMaxVertical = 0;
    int FScrollWidth = 0;
    int FScrollWidthBar = 16;
    int FPageNumber = 0;
    int FPrintJobId = 0;
};

} // namespace kx
