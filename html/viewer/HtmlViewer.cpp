/*
 * A Qt widget that shows an HTML, text or image document built into a section list, with scroll
 * bars, link hover, form submission and history. Every load fills FDocumentSource, runs InitLoad
 * (cache, clear, fonts), ParseSource, then SetupAndLogic, which takes the parser's title and base
 * and lays out through DoLogic, which sizes the scroll bars. FProcessing refuses re-entrant loads
 * and layouts, and FLayoutBusy marks layout in progress. Property setters mirror their values into
 * the section list, which has to exist before any setter runs. Signals and queued calls reach the
 * viewer inside GuardEvent.
 */
#include "html/viewer/HtmlViewer.h"
#include "platform/core/EventGuard.h"

#include "html/document/Block.h"
#include "html/document/FontObj.h"
#include "html/document/FormControls.h"
#include "html/document/ImageObj.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/core/Exception.h"
#include "platform/core/Finally.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kx {

namespace {

// The name before the first "#" and the anchor after it.
void SplitReference(const std::string& reference, std::string& name, std::string& anchor) {
    // Without "#", hash is npos: the name is the whole reference and the anchor stays empty;
    // "a.htm#top" gives "a.htm" and "top".
    const auto hash = reference.find('#');
    name = reference.substr(0, hash);
    anchor = hash == std::string::npos ? std::string() : reference.substr(hash + 1);
}

std::string FullPath(const std::string& name) {
    if (name.empty())
        return name;
    // On a filesystem error the name comes back unchanged; otherwise it is made absolute and
    // lexically normal, so two spellings of the same file compare equal as FCurrentFile.
    std::error_code ec;
    const auto p = std::filesystem::absolute(name, ec);
    return ec ? name : p.lexically_normal().string();
}

// An image file is shown by parsing a one-tag document that names it, so its pixels arrive through
// the usual image request.
std::string ImageElement(const std::string& name) {
    return "<img src=\"" + name + "\">";
}

// The hourglass while a load or a change of the images runs; the cursor before comes back after.
class THourGlass {
public:
    // Only a GUI application has a cursor to override; FSet records whether one was set, so the
    // destructor restores only what this object pushed.
    THourGlass() : FSet(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (FSet)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~THourGlass() {
        if (FSet)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the override cursor a second time.
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

private:
    bool FSet;
};

} // namespace

THTMLViewer::THTMLViewer(QWidget* owner) : QWidget(owner) {
    resize(150, 150);
    setFocusPolicy(Qt::StrongFocus);
    BorderPanel = new QFrame(this);
    BorderPanel->setFrameShape(QFrame::NoFrame);
    BorderPanel->setGeometry(0, 0, 150, 150);
    // The paint panel sits one pixel inside the border frame and draws through HTMLPaint.
    PaintPanel = new TPaintPanel(this, this);
    PaintPanel->move(1, 1);
    PaintPanel->OnPaint = [this] { HTMLPaint(); };
    VScrollBar = new T32ScrollBar(Qt::Vertical, this, this);
    VScrollBar->setSingleStep(16);
    VScrollBar->hide();
    VScrollBar->setFocusPolicy(Qt::NoFocus);
    // The width reserved for the vertical bar in DoLogic is at least 1.
    FScrollWidthBar = std::max(1, VScrollBar->sizeHint().width());
    HScrollBar = new QScrollBar(Qt::Horizontal, this);
    HScrollBar->setSingleStep(15);
    HScrollBar->hide();
    HScrollBar->setFocusPolicy(Qt::NoFocus);
    HScrollBar->resize(FScrollWidthBar, HScrollBar->height());
    // The horizontal bar scrolls by value directly; the vertical bar's actions go through
    // VScrollAction so that they reach CNVScroll.
    connect(HScrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { GuardEvent([&] { Scroll(value); }); });
    connect(VScrollBar, &QScrollBar::actionTriggered, this,
            [this](int action) { GuardEvent([&] { VScrollAction(action); }); });
    // The section list must exist before the setters below, which all write into it.
    FSectionList = std::make_unique<TSectionList>(this, PaintPanel);
    FSectionList->ControlEnterEvent = [this](TFormControlObj* control, TFontObj* link) {
        FormControlEnterEvent(control, link);
    };
    FSectionList->OnBackgroundChange = [this] { BackgroundChange(); };
    FSectionList->ShowImages = true;

    SetDefBackground(clBtnFace);
    SetDefHotSpotColor(clBlue);
    SetDefOverLinkColor(clBlue);
    SetDefVisitedLinkColor(clPurple);
    SetDefPreFontName("Courier New");
    SetImageCacheCount(5);
    // During construction SetOptions pushes the flags even when they equal the current value,
    // because FCreating is still true.
    SetOptions(htOpt(htPrintTableBackground) | htOpt(htPrintMonochromeBlack));
    FDither = true;
    FHoverTimer = new QTimer(this);
    FHoverTimer->setInterval(200);
    connect(FHoverTimer, &QTimer::timeout, this, [this] { GuardEvent([this] { HTMLTimerTimer(); }); });
    // From here on SetScrollBars lays out, SetProcessing fires OnProcessing, and show and resize
    // events act.
    FCreating = false;
}

// A request of the vertical bar as the platform reports it.
void THTMLViewer::VScrollAction(int action) {
    // Each slider action maps to a CNVScroll request; any other action, such as dragging, is sent
    // as a thumb track with the slider's position.
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        VScrollBar->CNVScroll(SB_LINEDOWN, 0);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        VScrollBar->CNVScroll(SB_LINEUP, 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        VScrollBar->CNVScroll(SB_PAGEDOWN, 0);
        break;
    case QAbstractSlider::SliderPageStepSub:
        VScrollBar->CNVScroll(SB_PAGEUP, 0);
        break;
    case QAbstractSlider::SliderToMinimum:
        VScrollBar->CNVScroll(SB_TOP, 0);
        break;
    case QAbstractSlider::SliderToMaximum:
        VScrollBar->CNVScroll(SB_BOTTOM, 0);
        break;
    default:
        VScrollBar->CNVScroll(SB_THUMBTRACK, VScrollBar->sliderPosition());
        break;
    }
}

THTMLViewer::~THTMLViewer() {
    // With an owned cache, the sections are cleared while the cache still exists (that member
    // outlives this body), and the list's pointer to it is dropped before the list is destroyed.
    if (FOwnedCache) {
        FSectionList->Clear();
        FSectionList->BitmapList = nullptr;
    }
    FSectionList.reset();
}

// ---------------------------------------------------------------------------------------------
// Properties

void THTMLViewer::SetDefBackground(TColor value) {
    // Ignored while a load or layout runs.
    if (FProcessing)
        return;
    FBackground = value;
    FSectionList->SetBackground(value);
    PaintPanel->Color = value;
    update();
}

void THTMLViewer::SetDefHotSpotColor(TColor value) {
    FHotSpotColor = value;
    FSectionList->HotSpotColor = value;
}

void THTMLViewer::SetDefVisitedLinkColor(TColor value) {
    FVisitedColor = value;
    FSectionList->LinkVisitedColor = value;
}

void THTMLViewer::SetDefOverLinkColor(TColor value) {
    FOverColor = value;
    FSectionList->LinkActiveColor = value;
}

void THTMLViewer::SetDefPreFontName(const std::string& value) {
    // The section list's name is compared without case and the viewer's own exactly; the section
    // list keeps at most 32 characters.
    if (UpperAscii(value) == UpperAscii(FSectionList->PreFontName) && value == FPreFontName)
        return;
    FPreFontName = value;
    FSectionList->PreFontName = value.substr(0, 32);
}

void THTMLViewer::SetImageCacheCount(int n) {
    // Clamped to 0..20, so 25 becomes 20; a cache created later in InitLoad takes this count.
    n = std::clamp(n, 0, 20);
    if (n == FImageCacheCount)
        return;
    FImageCacheCount = n;
    if (FSectionList->BitmapList)
        FSectionList->BitmapList->SetCacheCount(n);
}

void THTMLViewer::SetPrintScale(double value) {
    FPrintScale = value > 4 ? 4.0 : value < 0.25 ? 0.25 : value;
}

void THTMLViewer::SetServerRoot(const std::string& value) {
    // Only one trailing separator is dropped: "C:\root\" becomes "C:\root".
    std::string s = TrimAscii(value);
    if (!s.empty() && (s.back() == '\\' || s.back() == '/'))
        s.pop_back();
    FServerRoot = s;
}

void THTMLViewer::SetBase(const std::string& value) {
    FBase = value;
    // FBaseEx keeps the caller's base so that SetupAndLogic can fall back to it when a document
    // names no base of its own.
    FBaseEx = value;
}

void THTMLViewer::SetOptions(ThtmlViewerOptions value) {
    if (value == FOptions && !FCreating)
        return;
    FOptions = value;
    FSectionList->LinksActive = HasOption(htOverLinksActive);
    // Either option turns on the printing of table backgrounds.
    FSectionList->PrintTableBackground = HasOption(htPrintTableBackground) || HasOption(htPrintBackground);
    FSectionList->PrintMonoBlack = HasOption(htPrintMonochromeBlack);
    FSectionList->ShowDummyCaret = HasOption(htShowDummyCaret);
}

void THTMLViewer::SetScrollBars(TScrollStyle value) {
    if (value == FScrollBars)
        return;
    FScrollBars = value;
    if (!FCreating)
        Layout();
}

void THTMLViewer::SetProcessing(bool value) {
    if (value == FProcessing)
        return;
    FProcessing = value;
    if (OnProcessing && !FCreating)
        OnProcessing(this, value);
}

void THTMLViewer::SetStringBitmapList(TStringBitmapList* list) {
    // The pointer is replaced before the owned cache is freed, so the section list never points at
    // freed memory.
    FSectionList->BitmapList = list;
    FOwnedCache.reset();
}

void THTMLViewer::SetOnImageRequest(TGetImageEvent handler) {
    // The viewer's copy is taken before the move, which empties the handler; the section list gets
    // the moved one. The setters below follow the same order.
    OnImageRequest = handler;
    FSectionList->GetImage = std::move(handler);
}

void THTMLViewer::SetOnBitmapRequest(TGetBitmapEvent handler) {
    OnBitmapRequest = handler;
    FSectionList->GetBitmap = std::move(handler);
}

void THTMLViewer::SetOnImageUnreadable(TImageUnreadableEvent handler) {
    OnImageUnreadable = handler;
    FSectionList->ImageUnreadable = std::move(handler);
}

void THTMLViewer::SetOnExpandName(TExpandNameEvent handler) {
    // Only the viewer keeps this handler; the member HTMLExpandFilename consults it.
    OnExpandName = std::move(handler);
}

void THTMLViewer::SetOnScript(TScriptEvent handler) {
    OnScript = handler;
    FSectionList->ScriptEvent = std::move(handler);
}

void THTMLViewer::SetOnFileBrowse(TFileBrowseEvent handler) {
    OnFileBrowse = handler;
    FSectionList->FileBrowse = std::move(handler);
}

void THTMLViewer::SetOnObjectClick(TObjectClickEvent handler) {
    OnObjectClick = handler;
    FSectionList->ObjectClick = std::move(handler);
}

void THTMLViewer::SetOnObjectFocus(ThtObjectEvent handler) {
    OnObjectFocus = handler;
    FSectionList->ObjectFocus = std::move(handler);
}

void THTMLViewer::SetOnObjectBlur(ThtObjectEvent handler) {
    OnObjectBlur = handler;
    FSectionList->ObjectBlur = std::move(handler);
}

void THTMLViewer::SetOnObjectChange(ThtObjectEvent handler) {
    OnObjectChange = handler;
    FSectionList->ObjectChange = std::move(handler);
}

void THTMLViewer::SetOnPanelCreate(TPanelCreateEvent handler) {
    OnPanelCreate = handler;
    FSectionList->PanelCreateEvent = std::move(handler);
}

void THTMLViewer::SetOnPanelDestroy(TPanelDestroyEvent handler) {
    OnPanelDestroy = handler;
    FSectionList->PanelDestroyEvent = std::move(handler);
}

void THTMLViewer::SetOnPanelPrint(TPanelPrintEvent handler) {
    OnPanelPrint = handler;
    FSectionList->PanelPrintEvent = std::move(handler);
}

void THTMLViewer::SetOnFormSubmit(TFormSubmitEvent handler) {
    OnFormSubmit = std::move(handler);
    // The section list reaches the queued SubmitForm only while a handler is set.
    if (OnFormSubmit)
        FSectionList->SubmitForm = [this](void* sender, const std::string& action, const std::string& target,
                                          const std::string& encType, const std::string& method,
                                          std::unique_ptr<TStringList> results) {
            SubmitForm(sender, action, target, encType, method, std::move(results));
        };
    else
        FSectionList->SubmitForm = nullptr;
}

void THTMLViewer::SetNoSelect(bool value) {
    if (value == NoSelect)
        return;
    NoSelect = value;
    // Turning selection off clears both selection ends to -1 and repaints; turning it back on
    // restores nothing.
    if (value) {
        FSectionList->SelB = -1;
        FSectionList->SelE = -1;
        Repaint();
    }
}

void THTMLViewer::SetFormData(const TFreeList<TStringList>& list) {
    // The click handler is taken out while the control values are set, so filling the controls
    // does not fire it, and then put back.
    auto saved = std::move(FSectionList->ObjectClick);
    FSectionList->ObjectClick = nullptr;
    FSectionList->SetFormcontrolData(list);
    FSectionList->ObjectClick = std::move(saved);
}

std::string THTMLViewer::HTMLExpandFilename(const std::string& filename) {
    // The handler receives the name and may rewrite result, which starts as the name.
    if (OnExpandName) {
        std::string result = filename;
        OnExpandName(this, filename, result);
        return result;
    }
    if (filename.empty() || filename[0] == '/' || filename.find("://") != std::string::npos)
        return filename;
    // A relative name resolves against the folder of the current document.
    if (!FCurrentFile.empty())
        return (std::filesystem::path(FCurrentFile).parent_path() / filename).lexically_normal().string();
    return filename;
}

// OnProgress gets stage 0 at the start, 1 with a percentage, and 2 with 100 at the end.
void THTMLViewer::htProgressInit() {
    if (OnProgress)
        OnProgress(this, 0, 0);
}

void THTMLViewer::htProgress(int percent) {
    if (OnProgress)
        OnProgress(this, 1, percent);
}

void THTMLViewer::htProgressEnd() {
    if (OnProgress)
        OnProgress(this, 2, 100);
}

void THTMLViewer::UpdateImageCache() {
    if (FSectionList->BitmapList)
        FSectionList->BitmapList->BumpAndCheck();
}

void THTMLViewer::DoImage(void* /*sender*/, const std::string& /*src*/, TMemoryStream*& stream) {
    // Every image request during LoadStream's image case receives FImageStream, whatever the
    // source name.
    stream = FImageStream;
}

void THTMLViewer::StopSound() {
    if (OnSoundRequest)
        OnSoundRequest(this, "", 0, true);
}

void THTMLViewer::HandleMeta(void* /*sender*/, const std::string& httpEq, const std::string& name,
                             const std::string& content) {
    if (OnMeta)
        OnMeta(this, httpEq, name, content);
    // OnMeta sees every meta tag; a refresh is recorded only when OnMetaRefresh exists and the tag
    // reads as a refresh, and it fires later through FireRefresh.
    int delay = 0;
    std::string url;
    if (OnMetaRefresh && ReadMetaRefresh(httpEq, content, delay, url)) {
        FRefreshDelay = delay;
        FRefreshURL = url;
    }
}

void THTMLViewer::FireRefresh() {
    // The loads reset FRefreshDelay to 0, so a page without a refresh tag never fires the previous
    // page's refresh.
    if (FRefreshDelay > 0 && OnMetaRefresh)
        OnMetaRefresh(this, FRefreshDelay, FRefreshURL);
}

// ---------------------------------------------------------------------------------------------
// Loading

void THTMLViewer::InitLoad() {
    // A cache is created on the first load when none was supplied with SetStringBitmapList.
    if (!FSectionList->BitmapList) {
        FOwnedCache = std::make_unique<TStringBitmapList>();
        FOwnedCache->SetCacheCount(FImageCacheCount);
        FSectionList->BitmapList = FOwnedCache.get();
    }
    FSectionList->Clear();
    UpdateImageCache();
    FSectionList->SetFonts(DefFontName, FPreFontName, DefFontSize, DefFontColor, FHotSpotColor, FVisitedColor,
                           FOverColor, FBackground, HasOption(htOverLinksActive),
                           !HasOption(htNoLinkUnderline), CharSet, FMarginHeight, FMarginWidth);
}

void THTMLViewer::ParseSource(ThtmlFileType ft, const std::string& imageName) {
    // Sound is stopped before an HTML parse; only HTML gets the include, sound, meta and link
    // handlers. Any other type is parsed as an image tag naming imageName.
    if (ft == HTMLType) {
        StopSound();
        FParser.ParseHTMLString(
            FDocumentSource, *FSectionList, OnInclude, OnSoundRequest,
            [this](void* sender, const std::string& h, const std::string& n, const std::string& c) {
                HandleMeta(sender, h, n, c);
            },
            OnLink);
    } else if (ft == TextType) {
        FParser.ParseTextString(FDocumentSource, *FSectionList);
    } else {
        FParser.ParseHTMLString(ImageElement(imageName), *FSectionList);
    }
}

void THTMLViewer::SetupAndLogic() {
    FTitle = FParser.Title;
    FBaseTarget = FParser.BaseTarget;
    // A base given by the document overrides the one set with SetBase.
    FBase = !FParser.Base.empty() ? FParser.Base : FBaseEx;
    if (OnParseEnd)
        OnParseEnd(this);
    FLayoutBusy = true;
    TFinally done([this] { FLayoutBusy = false; });
    FSectionList->GetBackgroundBitmap();
    if (PrintsItself()) {
        // Print lays the document out for the paper; a layout for the screen would only be
        // thrown away.
        FScreenLayoutStale = true;
        return;
    }
    DoLogic();
}

void THTMLViewer::LoadFile(const std::string& reference, ThtmlFileType ft) {
    if (FProcessing || reference.empty())
        return;
    // The hourglass and, through the TFinally below, the progress end and processing reset cover
    // the whole call, the throws included.
    const THourGlass wait;
    std::string name, anchor;
    SplitReference(reference, name, anchor);
    FRefreshDelay = 0;
    SetProcessing(true);
    TFinally done([this] {
        htProgressEnd();
        SetProcessing(false);
    });
    // A missing file throws before anything is cleared, so the shown document stays.
    if (!std::filesystem::exists(name))
        throw EInOutError("Can't locate file: " + name);
    // Progress during a load starts at 75, against 0 for a plain Layout.
    FSectionList->ProgressStart = 75;
    htProgressInit();
    FLayoutBusy = true;
    std::exception_ptr failure;
    const std::string oldFile = FCurrentFile;
    try {
        InitLoad();
        FCaretPos = 0;
        FSelAnchor = -1;
        // FCurrentFile is set before the parse, so HTMLExpandFilename resolves the document's
        // relative names against its folder.
        FCurrentFile = FullPath(name);
        FCurrentFileType = ft;
        if (ft == HTMLType || ft == TextType) {
            // The whole file is read as bytes; image types keep an empty source.
            std::ifstream in(name, std::ios::binary);
            FDocumentSource.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            FDocumentSource.clear();
        }
        if (OnParseBegin)
            OnParseBegin(this, FDocumentSource);
        ParseSource(ft, name);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever was built is laid out, also after a failed parse.
    try {
        SetupAndLogic();
        CheckVisitedLinks();
        // A found anchor sets the position; otherwise the view goes to the top only for a
        // different file, so reloading the same file keeps its scroll position.
        if (!(!anchor.empty() && PositionTo(anchor)) && FCurrentFile != oldFile) {
            ScrollTo(0);
            HScrollBar->setValue(0);
        }
    } catch (...) {
        // The first failure, from the parse or the layout, is the one rethrown after the repaint.
        if (!failure)
            failure = std::current_exception();
    }
    FLayoutBusy = false;
    PaintPanel->update();
    if (failure)
        std::rethrow_exception(failure);
}

void THTMLViewer::LoadFileWithHistory(const std::string& name, ThtmlFileType ft) {
    if (FProcessing || name.empty())
        return;
    // The old document's state is captured before LoadFile replaces it.
    const std::string oldFile = FCurrentFile;
    const std::string oldTitle = FTitle;
    const int oldPos = GetPosition();
    const ThtmlFileType oldType = FCurrentFileType;
    // The form values of the document left go with its history entry; a load that fails or
    // stays on the same document drops them.
    auto oldFormData = GetFormData();
    LoadFile(name, ft);
    // History is bumped only when the file or type changed; a throw from LoadFile skips both this
    // and the refresh.
    if (oldFile != FCurrentFile || oldType != FCurrentFileType)
        BumpHistory(oldFile, oldTitle, oldPos, std::move(oldFormData), oldType);
    FireRefresh();
}

void THTMLViewer::LoadFromFile(const std::string& name) {
    LoadFileWithHistory(name, HTMLType);
}

void THTMLViewer::LoadTextFile(const std::string& name) {
    LoadFileWithHistory(name, TextType);
}

void THTMLViewer::LoadImageFile(const std::string& name) {
    LoadFileWithHistory(name, ImgType);
}

// Unlike LoadFile, a throw here skips the layout and propagates once the TFinally has run.
void THTMLViewer::LoadString(std::string source, const std::string& reference, ThtmlFileType ft) {
    if (FProcessing)
        return;
    SetProcessing(true);
    FRefreshDelay = 0;
    std::string name, anchor;
    SplitReference(reference, name, anchor);
    FLayoutBusy = true;
    TFinally done([this] {
        htProgressEnd();
        SetProcessing(false);
        FLayoutBusy = false;
    });
    const std::string oldFile = FCurrentFile;
    FCurrentFile = FullPath(name);
    FCurrentFileType = ft;
    FSectionList->ProgressStart = 75;
    htProgressInit();
    InitLoad();
    FCaretPos = 0;
    FSelAnchor = -1;
    StopSound();
    FDocumentSource = std::move(source);
    if (OnParseBegin)
        OnParseBegin(this, FDocumentSource);
    // Any type other than HTMLType is parsed as text.
    ParseSource(ft == HTMLType ? HTMLType : TextType, name);
    SetupAndLogic();
    CheckVisitedLinks();
    // With an empty reference FCurrentFile is empty, so the view returns to the top on every load.
    if (!(!anchor.empty() && PositionTo(anchor)) && (FCurrentFile != oldFile || FCurrentFile.empty())) {
        ScrollTo(0);
        HScrollBar->setValue(0);
    }
    PaintPanel->update();
}

void THTMLViewer::LoadFromString(const std::string& s, const std::string& reference) {
    LoadString(s, reference, HTMLType);
    FireRefresh();
}

void THTMLViewer::LoadTextFromString(const std::string& s) {
    LoadString(s, "", TextType);
}

void THTMLViewer::LoadStrings(TStrings& strings, const std::string& reference) {
    LoadFromString(strings.Text(), reference);
}

void THTMLViewer::LoadTextStrings(TStrings& strings) {
    LoadString(strings.Text(), "", TextType);
}

void THTMLViewer::LoadFromBuffer(const char* buffer, int bufSize, const std::string& reference) {
    // A null buffer or a size of 0 or less loads an empty document.
    LoadFromString(buffer && bufSize > 0 ? std::string(buffer, static_cast<std::size_t>(bufSize))
                                         : std::string(),
                   reference);
}

void THTMLViewer::LoadFromStream(TStream& stream, const std::string& reference) {
    // The page is read once into the document source, which the parse reads.
    stream.SetPosition(0);
    LoadString(stream.ReadString(stream.Size()), reference, HTMLType);
    FireRefresh();
}

void THTMLViewer::LoadStream(const std::string& url, TMemoryStream* aStream, ThtmlFileType ft) {
    // A null stream is ignored.
    if (FProcessing || !aStream)
        return;
    SetProcessing(true);
    FRefreshDelay = 0;
    FLayoutBusy = true;
    {
        TFinally done([this] {
            htProgressEnd();
            FLayoutBusy = false;
            SetProcessing(false);
        });
        FSectionList->ProgressStart = 75;
        htProgressInit();
        InitLoad();
        FCaretPos = 0;
        FSelAnchor = -1;
        if (ft == ImgType || ft == OtherType)
            FDocumentSource.clear();
        else
            FDocumentSource.assign(static_cast<const char*>(aStream->Memory()),
                                   static_cast<std::size_t>(aStream->Size()));
        if (OnParseBegin)
            OnParseBegin(this, FDocumentSource);
        if (ft == HTMLType || ft == TextType) {
            ParseSource(ft, url);
            SetupAndLogic();
        } else {
            // For an image, the image request is routed to DoImage, which hands back aStream for
            // the generated image tag; the caller's handler is restored when this block ends, also
            // on a throw.
            TGetImageEvent saved = OnImageRequest;
            TFinally restore([this, &saved] { SetOnImageRequest(saved); });
            SetOnImageRequest([this](void* sender, const std::string& src, TMemoryStream*& stream) {
                DoImage(sender, src, stream);
            });
            FImageStream = aStream;
            ParseSource(ImgType, url);
            SetupAndLogic();
        }
        ScrollTo(0);
        HScrollBar->setValue(0);
        PaintPanel->update();
        // The URL is stored as given and only after the parse.
        FCurrentFile = url;
    }
    FireRefresh();
}

void THTMLViewer::Reload() {
    if (FCurrentFile.empty())
        return;
    // The same file and type reach LoadFileWithHistory, so no history entry is added; the saved
    // position is restored afterwards. Types other than HTML and text are reloaded as images.
    const int pos = GetPosition();
    const std::string file = FCurrentFile;
    if (FCurrentFileType == HTMLType)
        LoadFromFile(file);
    else if (FCurrentFileType == TextType)
        LoadTextFile(file);
    else
        LoadImageFile(file);
    SetPosition(pos);
}

void THTMLViewer::Clear() {
    if (FProcessing)
        return;
    // Only an owned cache is emptied; a cache supplied with SetStringBitmapList keeps its images.
    // The fonts are reset so the empty view uses the defaults.
    FHoverTimer->stop();
    FSectionList->Clear();
    if (FOwnedCache)
        FOwnedCache->Clear();
    FSectionList->SetFonts(DefFontName, FPreFontName, DefFontSize, DefFontColor, FHotSpotColor, FVisitedColor,
                           FOverColor, FBackground, HasOption(htOverLinksActive),
                           !HasOption(htNoLinkUnderline), CharSet, FMarginHeight, FMarginWidth);
    FBase.clear();
    FBaseEx.clear();
    FBaseTarget.clear();
    FTitle.clear();
    VScrollBar->SetMax(0);
    VScrollBar->hide();
    VScrollBar->resize(VScrollBar->width(), PaintPanel->height());
    HScrollBar->hide();
    FCaretPos = 0;
    FSelAnchor = -1;
    FMaxVertical = 0;
    FScrollWidth = 0;
    StopSound();
    update();
}

bool THTMLViewer::PrintsItself() const {
    // Form controls and panels are windows whose sizes and places the screen's layout sets and a
    // printed copy takes over: a document with them is printed from a copy.
    return PrintOnly && FSectionList->FormControlList.empty() && FSectionList->PanelList.empty();
}

void THTMLViewer::DoLogic() {
    FLayoutBusy = true;
    FScreenLayoutStale = false;
    TFinally done([this] { FLayoutBusy = false; });
    // Two pixels are taken for the border unless there is none.
    const int b2 = FBorderStyle == htNone ? 0 : 2;
    const int wFull = width() - b2;
    auto layoutAt = [this, b2](int w) {
        FScrollWidth = 0;
        int curs = 0;
        FMaxVertical = FSectionList->DoLogic(LayoutCanvas(), 0, w, height() - b2, 0, FScrollWidth, curs);
    };
    // Without a vertical bar allowed the layout uses the full width; a forced bar, or a source of
    // 10000 characters or more, reserves the bar's width without a trial layout.
    if (FScrollBars != ssVertical && FScrollBars != ssBoth) {
        layoutAt(wFull);
    } else if (HasOption(htShowVScroll) || FDocumentSource.size() >= 10000) {
        layoutAt(wFull - FScrollWidthBar);
    } else {
        layoutAt(wFull);
        const bool horz = FScrollBars == ssBoth;
        // A vertical bar is needed when the content is taller than the client, or when a
        // horizontal bar is allowed, would cover content, and the content is wider than the given
        // width. With height 400, b2 2 and bar 16, content 390 high needs no bar unless it is also
        // too wide.
        auto needed = [&](int widthForHorz) {
            return FMaxVertical > height() - b2 ||
                   (horz && FMaxVertical >= height() - b2 - FScrollWidthBar && widthForHorz < FScrollWidth);
        };
        if (needed(width() - FScrollWidthBar - b2)) {
            layoutAt(wFull - FScrollWidthBar);
            // If the narrower layout needs no bar at full width, the layout is redone at full
            // width.
            if (!needed(width() - b2))
                layoutAt(wFull);
        }
    }
    DoScrollBars();
    // The I-beam is set again through TextCursor after layout.
    if (FCursor == crIBeam)
        SetCursor(TextCursor);
}

void THTMLViewer::Layout() {
    if (FProcessing)
        return;
    SetProcessing(true);
    TFinally done([this] {
        htProgressEnd();
        SetProcessing(false);
    });
    // The scroll position survives the layout.
    const int pos = GetPosition();
    FSectionList->ProgressStart = 0;
    htProgressInit();
    DoLogic();
    SetPosition(pos);
}

void THTMLViewer::Reformat() {
    Layout();
    update();
    // The mouse "moves" where it is, so that its cursor shape follows the new layout.
    QCursor::setPos(QCursor::pos());
}

QCursor CursorShape(TCursor cursor) {
    switch (cursor) {
    case crIBeam:
        return QCursor(Qt::IBeamCursor);
    case crHourGlass:
        return QCursor(Qt::WaitCursor);
    case crHandPoint:
        return QCursor(Qt::PointingHandCursor);
    default:
        return HtmlCursor(cursor); // the engine's slots; the arrow for anything else
    }
}

void THTMLViewer::SetCursor(TCursor value) {
    FCursor = value;
    setCursor(CursorShape(value));
}

void THTMLViewer::SetViewImages(bool value) {
    // Nothing happens when the value is unchanged or a load runs; a layout is done only when
    // sections exist, and the position is kept.
    if (value == FSectionList->ShowImages || FProcessing)
        return;
    const THourGlass wait;
    SetProcessing(true);
    TFinally done([this] { SetProcessing(false); });
    FSectionList->ShowImages = value;
    if (FSectionList->Count() > 0) {
        FSectionList->GetBackgroundBitmap();
        const int pos = GetPosition();
        DoLogic();
        SetPosition(pos);
        update();
    }
}

bool THTMLViewer::InsertImage(const std::string& src, TMemoryStream* stream) {
    // Returns false only when busy; the layout is redone only when the section list reports that
    // the image changes it.
    if (FProcessing)
        return false;
    SetProcessing(true);
    TFinally done([this] { SetProcessing(false); });
    bool reformat = false;
    FSectionList->InsertImage(src, stream, reformat);
    FSectionList->GetBackgroundBitmap();
    if (reformat && FSectionList->Count() > 0) {
        const int pos = GetPosition();
        DoLogic();
        SetPosition(pos);
    }
    update();
    return true;
}

void THTMLViewer::ReplaceImage(const std::string& nameID, TStream& newImage) {
    int i = 0;
    if (!FSectionList->IDNameList.Find(nameID, i))
        return;
    auto* image = dynamic_cast<TImageObj*>(FSectionList->IDNameList.Objects(i));
    if (!image)
        return;
    // A layout is needed only when the image's size was unknown before; a known size keeps the
    // layout as it is.
    const bool sizeKnown = image->ImageKnown;
    image->ReplaceImage(newImage);
    if (!sizeKnown && FSectionList->Count() > 0) {
        FSectionList->GetBackgroundBitmap();
        const int pos = GetPosition();
        DoLogic();
        SetPosition(pos);
    }
}

TIDControl THTMLViewer::GetIDControl(const std::string& id) {
    TIDControl result;
    int i = 0;
    // An unknown ID, or an object that is neither a form control nor an image, leaves both fields
    // at their defaults.
    if (!FSectionList->IDNameList.Find(id, i))
        return result;
    TIDObject* object = FSectionList->IDNameList.Objects(i);
    if (auto* control = dynamic_cast<TFormControlObj*>(object))
        result.Control = control->GetControl();
    else if (auto* image = dynamic_cast<TImageObj*>(object))
        result.Image = image;
    return result;
}

bool THTMLViewer::GetIDDisplay(const std::string& id) {
    int i = 0;
    // False for an unknown ID or a non-block object.
    if (!FSectionList->IDNameList.Find(id, i))
        return false;
    auto* block = dynamic_cast<TBlock*>(FSectionList->IDNameList.Objects(i));
    return block && !block->DisplayNone;
}

void THTMLViewer::SetIDDisplay(const std::string& id, bool value) {
    int i = 0;
    if (!FSectionList->IDNameList.Find(id, i))
        return;
    auto* block = dynamic_cast<TBlock*>(FSectionList->IDNameList.Objects(i));
    // An unknown ID, a non-block or an unchanged value does nothing. Controls are hidden before
    // the change, and no layout runs here.
    if (!block || block->DisplayNone == !value)
        return;
    FSectionList->HideControls();
    block->DisplayNone = !value;
}

void THTMLViewer::SubmitForm(void* /*sender*/, const std::string& action, const std::string& target,
                             const std::string& encType, const std::string& method,
                             std::unique_ptr<TStringList> results) {
    // Without a handler the submit is dropped. Requests queue in order, and each queued call
    // delivers one of them after the current event has finished.
    if (!OnFormSubmit)
        return;
    FSubmits.push_back(TPendingSubmit{action, target, encType, method, std::move(results)});
    QMetaObject::invokeMethod(
        this, [this] { WMFormSubmit(); }, Qt::QueuedConnection);
}

void THTMLViewer::WMFormSubmit() {
    GuardEvent([&] {
        if (FSubmits.empty())
            return;
        // A handler may load another document or submit again: the request is taken out first.
        TPendingSubmit request = std::move(FSubmits.front());
        FSubmits.pop_front();
        if (OnFormSubmit)
            OnFormSubmit(this, request.Action, request.Target, request.EncType, request.Method,
                         std::move(request.Results));
    });
}

void THTMLViewer::FormControlEnterEvent(TFormControlObj* control, TFontObj* link) {
    const int clientHeight = PaintPanel->height();
    const int pos = GetScrollPos();
    if (control) {
        // A control above the view, or within 20 px of its bottom, is centred: client 400, pos
        // 1000, y 1390 > 1380 scrolls to 1190.
        const int y = control->YValue;
        if (y < pos || y > pos + clientHeight - 20)
            SetScrollPos(y - clientHeight / 2);
    } else if (link && !FInFocusChange) {
        const int y = link->YValue;
        if (y < pos)
            SetScrollPos(y);
        else if (y > pos + clientHeight - 30)
            SetScrollPos(y - clientHeight / 2);
    }
    update();
    PaintPanel->update();
}

void THTMLViewer::HTMLTimerTimer() {
    // The 200 ms timer does nothing while the mouse is over the paint panel; once it leaves, the
    // actives are cancelled, the timer stops, and a shown hover URL is cleared with an empty
    // OnHotSpotCovered.
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    if (under == PaintPanel)
        return;
    FSectionList->CancelActives();
    FHoverTimer->stop();
    if (!FURL.empty()) {
        FURL.clear();
        FTarget.clear();
        if (OnHotSpotCovered)
            OnHotSpotCovered(this, "");
    }
}

void THTMLViewer::Repaint() {
    // Every form control's window is hidden before the redraw.
    FSectionList->HideControls();
    for (TFormControlObj* ctl : FSectionList->FormControlList)
        if (QWidget* window = ctl->GetControl())
            window->hide();
    BorderPanel->setFrameShape(QFrame::NoFrame);
    update();
    PaintPanel->update();
}

void THTMLViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A screen layout skipped for a document that prints itself is done when the widget is shown.
    if (FScreenLayoutStale && !FCreating)
        GuardEvent([&] { Layout(); });
}

void THTMLViewer::resizeEvent(QResizeEvent* event) {
    GuardEvent([&] {
        QWidget::resizeEvent(event);
        BorderPanel->setGeometry(0, 0, width(), height());
        if (FCreating)
            return;
        // During a load only the bars are updated, since Layout would return at once while
        // processing.
        if (FProcessing)
            DoScrollBars();
        else
            Layout();
        // A document shorter than the panel goes back to the top; otherwise the view scrolls again
        // to the bar's position, which may have been clamped.
        if (FMaxVertical < PaintPanel->height())
            SetPosition(0);
        else
            ScrollTo(VScrollBar->Position());
        // For maximum 1000 and width 600, hMax is 400, so a value of 500 is reduced to 400.
        const int hMax = std::max(0, HScrollBar->maximum() - PaintPanel->width());
        if (HScrollBar->value() > hMax)
            HScrollBar->setValue(hMax);
    });
}

} // namespace kx
