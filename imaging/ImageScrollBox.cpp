/*
 * Holds a loaded image and paints a copy of it resized to the current zoom. A TImageView child of
 * the viewport shows that copy and is moved by the scroll bars. Mouse events from the view, and
 * from the margin around it, are turned into displayed-copy pixels and passed first to the current
 * mouse handler and then to the On... callbacks. Loading goes through a registered image class, or
 * else through the picture loader via a file; a background read-ahead can prepare the next file,
 * which LoadFromFile takes when the names match. Redraw recomputes the zoom, lays out the scroll
 * bars, rebuilds the displayed copy and brackets this with the handler's BeforeResize and
 * AfterResize. Selection calls need the rubber-band handler, and annotation text moves between the
 * annotation handler and a read-only display editor.
 */
#include "imaging/ImageScrollBox.h"

#include "imaging/AnnotationEditing.h"
#include "imaging/Annotations.h"
#include "imaging/FormatConversion.h"
#include "imaging/GraphicRegistry.h"
#include "imaging/TiffGraphic.h"
#include "imaging/TransformsResize.h"
#include "imaging/TransformsTone.h"
#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Graphic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

// The slot the read-ahead threads store into. Each read-ahead has a generation number; a thread
// stores its image only while its generation is still the current one, so a newer read-ahead or
// the box's end makes an older thread drop its result instead of overwriting or leaking.
struct TImageScrollBox::TReadAheadSlot {
    // Guards both Generation and Image; the user-interface thread and every read-ahead thread lock
    // it before touching either.
    std::mutex Mutex;
    // Raised by SetReadAheadFileName and by the destructor; a thread compares it with the value it
    // captured when it started.
    std::uint64_t Generation = 0;
    // The finished read-ahead image. LoadFromFile moves it out, and it is reset whenever a new
    // read-ahead starts.
    std::unique_ptr<TDibGraphic> Image;
};

// One record per read-ahead thread, kept in FReadAheadThreads so the thread can be joined later.
// The thread sets Done as its last step, so JoinFinishedReadAheads joins only threads that are
// about to return.
struct TImageScrollBox::TReadGraphicThread {
    std::thread Thread;
    std::atomic<bool> Done{false};
};

namespace {

// Maps the cursor ids used by the handlers to Qt shapes; any id not listed, crDefault included,
// becomes the arrow.
Qt::CursorShape CursorShape(int cursor) {
    switch (cursor) {
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    case crHandOpened:
        return Qt::OpenHandCursor;
    case crHandClosed:
        return Qt::ClosedHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Every button other than right and middle maps to mbLeft, including the no-button value that
// moves carry.
TMouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

TShiftState ShiftOf(const QMouseEvent* event) {
    TShiftState shift = 0;
    const auto mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        shift |= ssShift;
    if (mods & Qt::AltModifier)
        shift |= ssAlt;
    if (mods & Qt::ControlModifier)
        shift |= ssCtrl;
    // The event's own button is or'ed in because on a release Qt has already removed it from
    // buttons(); this way ssLeft still names the button that was just released.
    const auto buttons = event->buttons() | event->button();
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    if (event->type() == QEvent::MouseButtonDblClick)
        shift |= ssDouble;
    return shift;
}

// Resolution for the annotation display; 96 when no primary screen exists.
int ScreenPixelsPerInch() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInch());
    return 96;
}

// Sets the flag for its lifetime and clears it at scope end, also when an exception leaves. Redraw
// uses it so that resize or show events raised during a redraw return early.
struct TFlagGuard {
    bool& Flag;
    explicit TFlagGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TFlagGuard() { Flag = false; }
};

} // namespace

// The inner image control: paints the displayed copy and what the mouse handler shows over it,
// and passes its mouse events to the box in its own (displayed-copy) pixels.
class TImageView : public QWidget {
public:
    // As a child of the viewport, the view is clipped by it and moved within it by PlaceImage.
    // Mouse tracking lets handlers see moves with no button pressed.
    explicit TImageView(TImageScrollBox* box) : QWidget(box->viewport()), FBox(box) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        TDibGraphic& shown = *FBox->FDisplayed;
        if (shown.IsEmpty())
            return;
        // Only the exposed part is copied; the DIB's rows count from the bottom.
        const int h = shown.Height();
        // The exposed rectangle is clipped to the copy. For a copy 200 high with an exposed
        // rectangle at y 50 and height 30, the source rows start at 200 - 50 - 30 = 120.
        const QRect r = event->rect() & QRect(0, 0, shown.Width(), h);
        if (r.isEmpty())
            return;
        TCanvas canvas(this);
        StretchDIBits(canvas, r.x(), r.y(), r.width(), r.height(), r.x(), h - r.y() - r.height(), r.width(),
                      r.height(), shown.Bits(), shown.GetBitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
        // The overlay is drawn after the image on the same canvas, so the handler draws in
        // displayed-copy pixels.
        if (FBox->FMouseHandler)
            FBox->FMouseHandler->GraphicDraw(canvas);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A position relative to the view is already in displayed-copy pixels.
        const QPoint p = e->position().toPoint();
        FBox->ImageMouseDown(ButtonOf(e->button()), ShiftOf(e), p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        FBox->ImageMouseMove(ShiftOf(e), p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        FBox->ImageMouseUp(ButtonOf(e->button()), ShiftOf(e), p.x(), p.y());
    }
    // A double click carries no position to the box.
    void mouseDoubleClickEvent(QMouseEvent*) override { FBox->ImageDblClick(); }

private:
    TImageScrollBox* FBox;
};

TImageScrollBox::TImageScrollBox(QWidget* parent)
    : QAbstractScrollArea(parent), FGraphic(std::make_unique<TDibGraphic>()),
      FDisplayed(std::make_unique<TDibGraphic>()), FResize(std::make_unique<TResizeTransform>()),
      FAntiAlias(std::make_unique<TAntiAliasTransform>()), FReadAhead(std::make_shared<TReadAheadSlot>()),
      FAnnotationDisplay(std::make_unique<TAnnotationsEditor>()) {
    setFrameShape(QFrame::NoFrame);
    // Both bars stay off until LayoutDisplay turns them on; their visibility is read back from
    // this policy.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(100, 100);
    // Created hidden; Redraw shows it once a non-empty image exists.
    FImage = new TImageView(this);
    FImage->hide();
    FAnimationTimer.setSingleShot(false);
    // A repeating timer; AnimateTimer stops and restarts it itself on each tick.
    QObject::connect(&FAnimationTimer, &QTimer::timeout, [this] { AnimateTimer(); });
    // OnBeginScroll and OnEndScroll fire once per slider drag. FScrolling stops a press or release
    // on either bar from firing the same event twice in a row.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        QObject::connect(bar, &QScrollBar::sliderPressed, [this] {
            if (!FScrolling && OnBeginScroll)
                OnBeginScroll(*this);
            FScrolling = true;
        });
        QObject::connect(bar, &QScrollBar::sliderReleased, [this] {
            if (FScrolling && OnEndScroll)
                OnEndScroll(*this);
            FScrolling = false;
        });
    }
    FAnnotationDisplay->SetDisplaySurface(viewport());
    FAnnotationDisplay->SetDisplayResolution(ScreenPixelsPerInch());
    // The annotation editor's offset is the scroll position minus the image's placement. A copy
    // centred at left 40 with scroll 0 gives an x offset of -40.
    FAnnotationDisplay->ScrollOffset = [this] {
        return TPoint{GetHorzPos() - FImageRect.Left, GetVertPos() - FImageRect.Top};
    };
    FAnnotationDisplay->SetVisible(false);
    // Tracking on the viewport lets moves over the margin around the image reach viewportEvent.
    viewport()->setMouseTracking(true);
    SetMouseMode(mmDrag);
}

// The generation is raised under the lock so that any thread finishing later drops its image. The
// loop then joins every thread, running ones included, so destruction waits for loads in progress.
TImageScrollBox::~TImageScrollBox() {
    {
        std::lock_guard lock(FReadAhead->Mutex);
        ++FReadAhead->Generation; // a running read-ahead drops its result
        FReadAhead->Image.reset();
    }
    for (auto& t : FReadAheadThreads)
        if (t->Thread.joinable())
            t->Thread.join();
    FAnimationTimer.stop();
    // The handler is deleted only when the box owns it; SetMouseMode sets ownership for every mode
    // except mmUser.
    if (MouseHandlerOwnership)
        delete FMouseHandler;
    FMouseHandler = nullptr;
    FAnnotationDisplay.reset();
}

// ---- loading and saving ------------------------------------------------------------------------------

void TImageScrollBox::TakeGraphic(std::unique_ptr<TDibGraphic> graphic) {
    // Replaces the image, notifies and redraws with reset, so the handler gets BeforeResize and
    // AfterResize even when the zoom is unchanged.
    FGraphic = std::move(graphic);
    DoNewGraphic(*FGraphic);
    Redraw(true);
}

void TImageScrollBox::LoadFromFile(const std::string& name, int imageIndex) {
    // Animation is off during the load and restarted afterwards. SetAnimated(true) does nothing if
    // the new image has one frame.
    const bool wasAnimated = FAnimated;
    SetAnimated(false);
    std::unique_ptr<TDibGraphic> ready;
    // The read-ahead is used only when its name matches (compared with SameText). If the thread
    // has not finished yet, Image is null and the file is read normally.
    if (!FReadAheadFileName.empty() && SameText(name, FReadAheadFileName)) {
        std::lock_guard lock(FReadAhead->Mutex);
        ready = std::move(FReadAhead->Image);
    }
    if (ready) {
        // Clearing the name makes a later load of the same file read it from disk.
        FReadAheadFileName.clear();
        TakeGraphic(std::move(ready));
    } else {
        TFileStream stream(name, fmOpenRead | fmShareDenyNone);
        LoadFromStream(stream, name, imageIndex);
    }
    // Set only after a load that did not throw; on an exception the old name stays and animation
    // is not restarted.
    FFileName = name;
    if (wasAnimated)
        SetAnimated(true);
}

// When loading throws, FGraphic becomes an empty image and the exception is passed on; no redraw
// happens on that path.
void TImageScrollBox::LoadFromStream(TStream& stream, const std::string& name, int imageIndex) {
    std::unique_ptr<TDibGraphic> loaded;
    try {
        loaded = InternalLoadFromStream(stream, name, imageIndex, true);
    } catch (...) {
        FGraphic = std::make_unique<TDibGraphic>();
        throw;
    }
    TakeGraphic(std::move(loaded));
}

std::unique_ptr<TDibGraphic> TImageScrollBox::InternalLoadFromStream(TStream& stream, const std::string& name,
                                                                     int imageIndex, bool progress) {
    // Any selection is cleared first, since its coordinates belong to the old image.
    if (auto* band = dynamic_cast<TRubberbandMouseHandler*>(FMouseHandler))
        band->ClearSelection();
    if (const auto cls = FindDibGraphicClass(name)) {
        std::unique_ptr<TDibGraphic> graphic = cls->Create();
        if (progress)
            graphic->OnProgress = OnReadWriteProgress;
        // Index 0 switches the graphic to multi-load; any other index is stored as ImageIndex and
        // passed to the graphic's loader.
        if (imageIndex == 0) {
            graphic->SetMultiLoad(true);
        } else {
            graphic->ImageIndex = imageIndex;
        }
        graphic->LoadFromStream(stream);
        // Detaches the box's progress callback once loading has finished.
        graphic->OnProgress = nullptr;
        return graphic;
    }
    // Formats of the picture loader only: through a file of the name's type.
    std::uint8_t last = NoPercent;
    // Progress is reported at 0, 25, 90 and 100 percent, and each call is given the last value
    // returned.
    last = DoProgress(this, OnReadWriteProgress, 0, 0, 100, last);
    std::string file = name;
    bool temporary = false;
    // When the name is not an existing file, the stream is copied into a temporary file named from
    // the extension (or from the whole name when there is none), because the picture loader reads
    // from files.
    if (!FileExists(name)) {
        std::string ext = ExtractFileExt(name);
        if (!ext.empty() && ext[0] == '.')
            ext.erase(0, 1);
        file = GetTempFileName("En", ext.empty() ? name : ext);
        temporary = true;
        TFileStream out(file, fmCreate);
        // Rewound so the copy starts at the beginning of the stream wherever the caller left it.
        stream.Seek(0, soBeginning);
        out.CopyFrom(stream, 0);
    }
    // Deletes the temporary file on every exit, exceptions included. Active is true only for a
    // file created here, so a caller's existing file is never removed.
    struct TRemove {
        const std::string& File;
        bool Active;
        ~TRemove() {
            if (Active)
                std::remove(File.c_str());
        }
    } remove{file, temporary};
    last = DoProgress(this, OnReadWriteProgress, 25, 0, 100, last);
    TPicture picture;
    picture.LoadFromFile(file);
    last = DoProgress(this, OnReadWriteProgress, 90, 0, 100, last);
    auto graphic = std::make_unique<TDibGraphic>();
    // A picture with no graphic yields an empty TDibGraphic.
    if (picture.Graphic())
        graphic->Assign(*picture.Graphic());
    DoProgress(this, OnReadWriteProgress, 100, 0, 100, last);
    return graphic;
}

int TImageScrollBox::ImageCountFromFile(const std::string& name) {
    TFileStream stream(name, fmOpenRead | fmShareDenyNone);
    return ImageCountFromStream(stream, name);
}

int TImageScrollBox::ImageCountFromStream(TStream& stream, const std::string& name) {
    const auto cls = FindDibGraphicClass(name);
    // A name with no registered class counts as one image.
    if (!cls)
        return 1;
    return cls->Create()->GetImageCount(stream);
}

namespace {
// Pairs BeginHourglass with EndHourglass, also when saving throws.
struct THourglass {
    THourglass() { BeginHourglass(); }
    ~THourglass() { EndHourglass(); }
};
} // namespace

// Writes a copy in the class registered for ext. A TIFF copy carries the annotation text, and
// OnBeforeSave may change the copy before it is written; FGraphic itself is not modified here.
void TImageScrollBox::SaveToStream(TStream& stream, const std::string& ext) {
    std::unique_ptr<TDibGraphic> graphic = NewDibGraphic(ext);
    THourglass hourglass;
    graphic->Assign(*FGraphic);
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(graphic.get()))
        tiff->SetAnnotationTag(GetAnnotations());
    if (OnBeforeSave)
        OnBeforeSave(*this, *graphic);
    graphic->OnProgress = OnReadWriteProgress;
    graphic->SaveToStream(stream);
}

// Same as SaveToStream, but appends the copy to the stream.
void TImageScrollBox::AppendToStream(TStream& stream, const std::string& ext) {
    std::unique_ptr<TDibGraphic> graphic = NewDibGraphic(ext);
    THourglass hourglass;
    graphic->Assign(*FGraphic);
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(graphic.get()))
        tiff->SetAnnotationTag(GetAnnotations());
    if (OnBeforeSave)
        OnBeforeSave(*this, *graphic);
    graphic->OnProgress = OnReadWriteProgress;
    graphic->AppendToStream(stream);
}

// The format is known before anything is written, and the image goes to a temporary file beside
// the target that takes the target's name only once it is complete: a save that fails (an
// unregistered extension, a codec error, a full disk) leaves an existing file as it was.
void TImageScrollBox::SaveToFile(const std::string& name) {
    const std::string ext = ExtractFileExt(name);
    (void)NewDibGraphic(ext); // raises for an extension no image class is registered for
    // A fresh name beside the target, created with the usual permissions (the umask applies).
    static std::atomic<unsigned> counter{0};
    std::string temp;
    // Builds a name such as "dir/.scan.tif.4711-0.tmp". O_EXCL creates the file only if it is
    // absent, so EEXIST tries the next counter value and any other error raises. The file is
    // closed at once and reopened below by TFileStream.
    for (int fd = -1; fd < 0;) {
        temp = ExtractFilePath(name) + "." + ExtractFileName(name) + "." + std::to_string(::getpid()) + "-" +
               std::to_string(counter++) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            throw EFCreateError("Cannot create file " + name);
        if (fd >= 0)
            ::close(fd);
    }
    try {
        {
            TFileStream stream(temp, fmCreate);
            SaveToStream(stream, ext);
            // Synced before the rename so the data is on disk before it takes the target's name; a
            // failed sync raises and the temporary file is unlinked.
            if (::fsync(stream.Handle()) != 0)
                throw EWriteError("Stream write error");
        }
        // The new file keeps the permissions of the one it replaces.
        struct stat st {};
        // When the target does not exist, stat fails and the new file keeps 0666 less the umask.
        if (::stat(name.c_str(), &st) == 0)
            ::chmod(temp.c_str(), st.st_mode & 07777);
        // The temporary file sits in the target's directory, so POSIX rename replaces the target
        // in one step.
        if (::rename(temp.c_str(), name.c_str()) != 0)
            throw EFCreateError("Cannot create file " + name);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Recorded only after the rename has succeeded.
    FFileName = name;
}

void TImageScrollBox::AppendToFile(const std::string& name) {
    // Writes into the existing file itself, without the temporary file that SaveToFile uses.
    TFileStream stream(name, fmOpenReadWrite);
    AppendToStream(stream, ExtractFileExt(name));
}

void TImageScrollBox::SetFileName(const std::string& name) {
    // An empty name clears the box; any other name loads image 1 of that file.
    if (name.empty())
        Clear();
    else
        LoadFromFile(name, 1);
}

void TImageScrollBox::SetGraphic(const TGraphic& graphic) {
    // Copies the given graphic, then drops the file name and the annotations (text and display)
    // before notifying.
    FGraphic->Assign(graphic);
    FFileName.clear();
    FAnnotationText.clear();
    FAnnotationDisplay->Clear();
    DoNewGraphic(*FGraphic);
    Redraw(true);
}

void TImageScrollBox::Clear() {
    // Annotations are emptied through SetAnnotations so that an active annotation handler is
    // emptied too. Redraw of the empty image hides the view.
    FGraphic = std::make_unique<TDibGraphic>();
    FFileName.clear();
    SetAnnotations("");
    if (auto* band = dynamic_cast<TRubberbandMouseHandler*>(FMouseHandler))
        band->ClearSelection();
    DoNewGraphic(*FGraphic);
    Redraw(true);
}

bool TImageScrollBox::AssignFromClipboard() {
    const QImage image = QGuiApplication::clipboard()->image();
    // Returns false and leaves the current image untouched when the clipboard holds no image.
    if (image.isNull())
        return false;
    TBitmap bitmap;
    bitmap.AssignImage(image);
    auto graphic = std::make_unique<TDibGraphic>();
    graphic->Assign(bitmap);
    FGraphic = std::move(graphic);
    FFileName.clear();
    FAnnotationText.clear();
    FAnnotationDisplay->Clear();
    DoNewGraphic(*FGraphic);
    Redraw(true);
    return true;
}

void TImageScrollBox::DoNewGraphic(TDibGraphic& graphic) {
    // OnNewGraphic is always given *FGraphic; every caller passes that same object.
    if (OnNewGraphic)
        OnNewGraphic(*FGraphic);
    // A TIFF's annotation tag replaces the annotation text. Other formats leave the text as the
    // caller set it.
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(&graphic))
        SetAnnotations(tiff->GetAnnotationTag());
    // The display editor is not shown in annotate mode, since the annotation handler shows the
    // marks there.
    if (FAlwaysShowAnnotations && FMouseMode != mmAnnotate)
        ShowAnnotations();
}

// Joins and drops only finished threads; unfinished ones stay listed until a later call or the
// destructor.
void TImageScrollBox::JoinFinishedReadAheads() {
    for (auto it = FReadAheadThreads.begin(); it != FReadAheadThreads.end();) {
        if ((*it)->Done.load()) {
            (*it)->Thread.join();
            it = FReadAheadThreads.erase(it);
        } else {
            ++it;
        }
    }
}

// Empties the slot and raises the generation, so older threads discard their results. A thread of
// generation 3 still loading a.tif when b.tif is requested sees generation 4 and drops a.tif.
void TImageScrollBox::SetReadAheadFileName(const std::string& name) {
    FReadAheadFileName = name;
    std::uint64_t generation;
    {
        std::lock_guard lock(FReadAhead->Mutex);
        FReadAhead->Image.reset();
        generation = ++FReadAhead->Generation;
    }
    JoinFinishedReadAheads();
    if (name.empty())
        return;
    // The class is chosen here, on the user-interface thread that owns the registry; an
    // unregistered name reads nothing ahead.
    const auto cls = FindDibGraphicClass(name);
    if (!cls)
        return;
    auto record = std::make_unique<TReadGraphicThread>();
    TReadGraphicThread* self = record.get();
    record->Thread =
        std::thread([slot = FReadAhead, generation, name, graphic = cls->Create(), self]() mutable {
            try {
                // A missing file stores nothing.
                if (FileExists(name)) {
                    TFileStream stream(name, fmOpenRead | fmShareDenyNone);
                    graphic->LoadFromStream(stream);
                    std::lock_guard lock(slot->Mutex);
                    if (slot->Generation == generation)
                        slot->Image = std::move(graphic);
                }
            } catch (...) {
                // A file that cannot be read ahead is simply read again when it is shown.
            }
            // The graphic, when it was not stored, is freed before Done is set.
            graphic.reset();
            self->Done.store(true);
        });
    FReadAheadThreads.push_back(std::move(record));
}

// True once a thread of the current generation has stored its image, until LoadFromFile takes it.
bool TImageScrollBox::ReadAheadReady() const {
    std::lock_guard lock(FReadAhead->Mutex);
    return FReadAhead->Image != nullptr;
}

// ---- display -------------------------------------------------------------------------------------------

int TImageScrollBox::ScrollBarExtent() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}
int TImageScrollBox::FullClientWidth() const {
    // Client width inside the frame on both sides, never negative.
    return std::max(0, width() - 2 * frameWidth());
}
int TImageScrollBox::FullClientHeight() const {
    return std::max(0, height() - 2 * frameWidth());
}

int TImageScrollBox::GetHorzPos() const {
    return horizontalScrollBar()->value();
}
void TImageScrollBox::SetHorzPos(int pos) {
    horizontalScrollBar()->setValue(pos);
}
int TImageScrollBox::GetVertPos() const {
    return verticalScrollBar()->value();
}
void TImageScrollBox::SetVertPos(int pos) {
    verticalScrollBar()->setValue(pos);
}
bool TImageScrollBox::HorzScrollBarVisible() const {
    // Read from the policy LayoutDisplay sets, not from the bar widget.
    return horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}
bool TImageScrollBox::VertScrollBarVisible() const {
    return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}
QWidget* TImageScrollBox::ImageControl() const {
    return FImage;
}

void TImageScrollBox::SetImageCursor(int cursor) {
    // The handler's cursor; it is applied only while no screen cursor overrides it.
    FImageCursor = cursor;
    if (FScreenCursor == crDefault)
        FImage->setCursor(CursorShape(cursor));
}

void TImageScrollBox::SetScreenCursor(int cursor) {
    FScreenCursor = cursor;
    // Setting crDefault returns the view to the image cursor.
    FImage->setCursor(CursorShape(cursor == crDefault ? FImageCursor : cursor));
}

void TImageScrollBox::SetZoomMode(TZoomMode mode) {
    if (mode == FZoomMode)
        return;
    FZoomMode = mode;
    // Redraw recomputes the zoom for the new mode.
    Redraw(false);
}

void TImageScrollBox::SetZoomPercent(float percent) {
    // Ignored when already at this percent in zmPercent mode, when there is no image, and for 0.1
    // or less.
    if ((FZoomMode == zmPercent && percent == FZoomPercent) || FGraphic->IsEmpty() || percent <= 0.1f)
        return;
    // FLastZoom keeps the old value, so Redraw sees the zoom as changed.
    FLastZoom = FZoomPercent;
    FZoomPercent = percent;
    FZoomMode = zmPercent;
    if (FMouseHandler)
        FMouseHandler->BeforeResize();
    Redraw(false);
    if (FMouseHandler)
        FMouseHandler->AfterResize();
    if (OnZoomChange)
        OnZoomChange(*this, FZoomPercent);
    FAnnotationDisplay->SetZoomFactor(FZoomPercent);
}

void TImageScrollBox::SetAntiAliased(bool value) {
    if (value == FAntiAliased)
        return;
    FAntiAliased = value;
    // Anti-aliasing affects only black-and-white images, so only those are redrawn.
    if (!FGraphic->IsEmpty() && FGraphic->ImageFormat() == ifBlackWhite)
        Redraw(false);
}

void TImageScrollBox::SetCentered(bool value) {
    if (value == FCentered)
        return;
    FCentered = value;
    if (FMouseHandler)
        FMouseHandler->BeforeResize();
    Redraw(false);
    if (FMouseHandler)
        FMouseHandler->AfterResize();
}

int TImageScrollBox::GetFrameCount() const {
    return FGraphic->GetFrameCount();
}
TDibGraphic& TImageScrollBox::GetFrame(int n) const {
    return FGraphic->GetFrame(n);
}
int TImageScrollBox::GetCurrentFrame() const {
    return FGraphic->CurrentFrame();
}
void TImageScrollBox::SetCurrentFrame(int n) {
    FGraphic->SetCurrentFrame(n);
    // Frames are numbered from 1; each frame change rebuilds the displayed copy with a reset.
    Redraw(true);
}

void TImageScrollBox::SetAnimated(bool value) {
    if (value == FAnimated)
        return;
    if (!value || GetFrameCount() <= 1) {
        FAnimationTimer.stop();
        FAnimated = false;
        return;
    }
    FAnimated = true;
    int w = 0, h = 0;
    // The view grows to the largest frame so that frames of different sizes fit; the interval is
    // at least 1 ms.
    for (int i = 1; i <= GetFrameCount(); ++i) {
        w = std::max(w, GetFrame(i).Width());
        h = std::max(h, GetFrame(i).Height());
    }
    FImage->resize(std::max(w, FImage->width()), std::max(h, FImage->height()));
    FAnimationTimer.start(std::max(1, FGraphic->AnimationInterval));
}

void TImageScrollBox::AnimateTimer() {
    const int count = GetFrameCount();
    if (count < 2)
        return;
    FAnimationTimer.stop();
    // Advances with wrap-around (with 4 frames, 4 goes to 1). The interval is read again after the
    // frame changes.
    int next = GetCurrentFrame() + 1;
    if (next > count)
        next = 1;
    SetCurrentFrame(next);
    FAnimationTimer.start(std::max(1, FGraphic->AnimationInterval));
}

// Sets FZoomPercent for each fit mode. For a 2000 x 1000 image in an 800 x 600 client, rx 0.4 and
// ry 0.6 give 40% for full page and fit to page; fit to page also caps the result at 100.
void TImageScrollBox::RecalcZoom() {
    const double iw = FGraphic->Width(), ih = FGraphic->Height();
    const double cw = FullClientWidth(), ch = FullClientHeight();
    switch (FZoomMode) {
    case zmOriginalSize:
        FZoomPercent = 100;
        break;
    case zmFullPage:
    case zmFitToPage: {
        const double rx = cw / iw, ry = ch / ih;
        FZoomPercent = float(100.0 * std::min(rx, ry));
        if (FZoomMode == zmFitToPage && FZoomPercent > 100)
            FZoomPercent = 100;
        break;
    }
    case zmFitWidth: {
        // The width that is left once the vertical scroll bar that this zoom needs is shown.
        double width = cw;
        // For a 1000 x 2000 image in 800 x 600, the fitted height 1600 exceeds 600, so a 16-pixel
        // bar leaves 784 and the zoom is 78.4%.
        if (ih * cw / iw > ch)
            width = std::max(1.0, cw - ScrollBarExtent());
        FZoomPercent = float(100.0 * width / iw);
        break;
    }
    case zmFitHeight:
        FZoomPercent = float(100.0 * ch / ih);
        break;
    case zmPercent:
        break;
    }
}

void TImageScrollBox::Redraw(bool reset) {
    // Skipped while hidden (showEvent redraws) and while a redraw is running.
    if (!isVisible() || FRedrawing)
        return;
    TFlagGuard guard(FRedrawing);
    // An empty image gets an empty copy, no bars and a hidden view.
    if (FGraphic->IsEmpty()) {
        FDisplayed = std::make_unique<TDibGraphic>();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FImage->hide();
        return;
    }
    RecalcZoom();
    const bool changed = FLastZoom != FZoomPercent;
    if (changed && OnZoomChange)
        OnZoomChange(*this, FZoomPercent);
    FLastZoom = FZoomPercent;
    // reset forces BeforeResize and AfterResize even when the zoom did not change.
    if ((reset || changed) && FMouseHandler)
        FMouseHandler->BeforeResize();
    if (FGraphic->ImageFormat() == ifBlackWhite)
        RedrawBW();
    else
        RedrawNotBW();
    if (OnRedraw)
        OnRedraw(*FGraphic);
    if (FImage->isHidden())
        FImage->show();
    if ((reset || changed) && FMouseHandler)
        FMouseHandler->AfterResize();
    FAnnotationDisplay->SetZoomFactor(FZoomPercent);
    FAnnotationDisplay->UpdateMarkBounds();
}

// The displayed copy of a black-and-white image: with AntiAliased a grey copy at the zoomed size
// turned into true colour, else the image resized as any other.
void TImageScrollBox::RedrawBW() {
    if (!FAntiAliased) {
        RedrawNotBW();
        return;
    }
    // Laid out first because LayoutDisplay sets the bars and FResize. The grey copy is made at the
    // zoomed size, then FResize converts it in place to true colour at that same size.
    const TDisplayLayout layout = LayoutDisplay();
    auto displayed = std::make_unique<TDibGraphic>();
    FAntiAlias->Width = layout.Width;
    FAntiAlias->Height = layout.Height;
    FAntiAlias->ApplyOnDest(*FGraphic, *displayed);
    FResize->Apply(*displayed);
    ShowDisplayed(std::move(displayed), layout);
}

// The displayed copy of any other image: the image resized into true colour at the zoomed size.
void TImageScrollBox::RedrawNotBW() {
    const TDisplayLayout layout = LayoutDisplay();
    auto displayed = std::make_unique<TDibGraphic>();
    FResize->ApplyOnDest(*FGraphic, *displayed);
    ShowDisplayed(std::move(displayed), layout);
}

// The zoomed size (at least 1 x 1), the scroll bars that it needs, and the resize transform set
// for it (true colour, no interpolation).
TImageScrollBox::TDisplayLayout TImageScrollBox::LayoutDisplay() {
    // Truncated and at least 1: a 3 x 3 image at 10% gives 0.3, so the copy is 1 x 1.
    const int w = std::max(1, SafeTrunc(FGraphic->Width() * double(FZoomPercent) / 100.0));
    const int h = std::max(1, SafeTrunc(FGraphic->Height() * double(FZoomPercent) / 100.0));
    const int cw = FullClientWidth(), ch = FullClientHeight(), bar = ScrollBarExtent();
    // Each bar takes room from the other direction. With an 800 x 600 client, a 16-pixel bar and a
    // 790 x 700 copy, the vertical bar is needed, which leaves 784 < 790, so the horizontal bar is
    // needed too.
    bool hBar = cw < w, vBar = ch < h;
    if (vBar && !hBar)
        hBar = cw - bar < w;
    if (hBar && !vBar)
        vBar = ch - bar < h;
    setHorizontalScrollBarPolicy(hBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);

    FResize->Width = w;
    FResize->Height = h;
    FResize->ChangeFormat = true;
    FResize->ImageFormat = ifTrueColor;
    FResize->Interpolate = false;
    return {w, h, hBar, vBar};
}

// Shows the new displayed copy: the scroll ranges follow its size, both positions go back to 0,
// the image control is placed (centred when Centered) and repainted.
void TImageScrollBox::ShowDisplayed(std::unique_ptr<TDibGraphic> displayed, const TDisplayLayout& layout) {
    FDisplayed = std::move(displayed);
    const int w = layout.Width, h = layout.Height;
    const int cw = FullClientWidth(), ch = FullClientHeight(), bar = ScrollBarExtent();
    // The visible area excludes the bars. A copy 1200 wide in 784 visible pixels scrolls over
    // 0..416, one page being 784.
    const int vw = cw - (layout.VBar ? bar : 0), vh = ch - (layout.HBar ? bar : 0);
    horizontalScrollBar()->setRange(0, std::max(0, w - vw));
    horizontalScrollBar()->setPageStep(std::max(1, vw));
    verticalScrollBar()->setRange(0, std::max(0, h - vh));
    verticalScrollBar()->setPageStep(std::max(1, vh));
    // Every redraw, zoom changes included, starts at the top-left.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    FImage->resize(w, h);
    if (FCentered)
        CenterImage(w, h);
    else
        FImageRect = Bounds(0, 0, w, h);
    PlaceImage();
    FImage->update();
}

// Centred only along a direction where the copy is smaller than the viewport: viewport 800, copy
// 500 gives left 150. It measures the viewport, whose size already reflects the bars.
void TImageScrollBox::CenterImage(int w, int h) {
    if (FMouseHandler)
        FMouseHandler->BeforeResize();
    const int bw = viewport()->width(), bh = viewport()->height();
    const int top = h < bh ? SafeTrunc((bh - h) / 2.0) : 0;
    const int left = w < bw ? SafeTrunc((bw - w) / 2.0) : 0;
    FImageRect = Bounds(left, top, w, h);
    if (FMouseHandler)
        FMouseHandler->AfterResize();
}

void TImageScrollBox::PlaceImage() {
    // With left 0 and horizontal scroll 416, the view's x becomes -416.
    FImage->move(FImageRect.Left - GetHorzPos(), FImageRect.Top - GetVertPos());
    FAnnotationDisplay->UpdateMarkBounds();
    if (FMouseHandler)
        FMouseHandler->Scrolled();
}

// Called by Qt when a bar's value changes; the deltas are ignored because the place is recomputed
// from the bar values.
void TImageScrollBox::scrollContentsBy(int, int) {
    PlaceImage();
}

void TImageScrollBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A resize redraws so that the fit zooms follow the client size.
    if (!FRedrawing)
        Redraw(false);
}

void TImageScrollBox::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!FRedrawing)
        Redraw(true);
}

bool TImageScrollBox::viewportEvent(QEvent* event) {
    // Presses on the box around the image reach the handler too, in image pixels.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Viewport positions minus the view's position give displayed-copy pixels; in the margin
        // these are negative or beyond the copy's size.
        const QPoint p = e->position().toPoint() - FImage->pos();
        if (event->type() == QEvent::MouseButtonPress)
            ImageMouseDown(ButtonOf(e->button()), ShiftOf(e), p.x(), p.y());
        else if (event->type() == QEvent::MouseMove)
            ImageMouseMove(ShiftOf(e), p.x(), p.y());
        else if (event->type() == QEvent::MouseButtonRelease)
            ImageMouseUp(ButtonOf(e->button()), ShiftOf(e), p.x(), p.y());
        else
            ImageDblClick();
        // Consumed here, so the scroll area's own handling never sees these mouse events.
        return true;
    }
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

// ---- mouse -----------------------------------------------------------------------------------------------

void TImageScrollBox::SetMouseMode(TMouseMode mode) {
    if (mode == FMouseMode)
        return;
    // The leaving annotation handler's text is kept before it is destroyed.
    if (auto* annotation = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        FAnnotationText = annotation->SaveToString();
    switch (mode) {
    case mmDrag:
        SetMouseHandler(new TDragMouseHandler(this));
        break;
    case mmQuickSelect:
        SetMouseHandler(new TQuickSelectMouseHandler(this));
        break;
    case mmSelect:
        SetMouseHandler(new TRubberbandMouseHandler(this));
        break;
    case mmAnnotate:
        // The old handler is removed first, so it is deleted before the new annotation handler is
        // created.
        SetMouseHandler(nullptr);
        SetMouseHandler(new TAnnotationMouseHandler(this));
        break;
    case mmUser:
        // Removes the handler and resets the cursor. Ownership is left as it is for a handler the
        // caller installs itself.
        SetMouseHandler(nullptr);
        SetImageCursor(crDefault);
        break;
    }
    if (mode != mmUser)
        MouseHandlerOwnership = true;
    FMouseMode = mode;
    // A new annotation handler gets the kept text.
    if (auto* annotation = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        annotation->LoadFromString(FAnnotationText);
    if (FAlwaysShowAnnotations && mode != mmAnnotate)
        ShowAnnotations();
    else
        HideAnnotations();
}

// FMouseHandler is null while the old handler is deleted. The view is repainted so the old overlay
// disappears and the new one is drawn.
void TImageScrollBox::SetMouseHandler(TMouseHandler* handler) {
    if (handler == FMouseHandler)
        return;
    TMouseHandler* old = FMouseHandler;
    FMouseHandler = nullptr;
    if (MouseHandlerOwnership)
        delete old;
    FMouseHandler = handler;
    FImage->update();
}

void TImageScrollBox::ImageMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The handler sees each event before the callback does.
    if (FMouseHandler)
        FMouseHandler->MouseDown(button, shift, x, y);
    if (OnImageMouseDown)
        OnImageMouseDown(*this, button, shift, x, y);
}

void TImageScrollBox::ImageMouseMove(TShiftState shift, int x, int y) {
    if (FMouseHandler)
        FMouseHandler->MouseMove(shift, x, y);
    if (OnImageMouseMove)
        OnImageMouseMove(*this, shift, x, y);
}

void TImageScrollBox::ImageMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (FMouseHandler)
        FMouseHandler->MouseUp(button, shift, x, y);
    if (OnImageMouseUp)
        OnImageMouseUp(*this, button, shift, x, y);
}

void TImageScrollBox::ImageDblClick() {
    if (FMouseHandler)
        FMouseHandler->MouseDblClick();
    if (OnImageDblClick)
        OnImageDblClick(*this);
}

// ---- selection -------------------------------------------------------------------------------------------

TRubberbandMouseHandler& TImageScrollBox::Rubberband() const {
    // Every selection call goes through here and raises EImagingError unless select mode's handler
    // is active.
    auto* band = dynamic_cast<TRubberbandMouseHandler*>(FMouseHandler);
    if (!band)
        throw EImagingError("Rubberband mouse handler not active");
    return *band;
}

void TImageScrollBox::CopySelectionToClipboard() {
    Rubberband().CopySelectionToClipBoard();
}

void TImageScrollBox::ExtractSelection(TDibGraphic* graphic) {
    Rubberband().ExtractSelection(graphic);
}

void TImageScrollBox::CropToSelection() {
    TRubberbandMouseHandler& band = Rubberband();
    // Cleared after cropping because the band's coordinates belong to the old image.
    band.CropToSelection();
    band.ClearSelection();
}

void TImageScrollBox::CopyGraphicIntoSelection(TGraphic& graphic) {
    TRubberbandMouseHandler& band = Rubberband();
    TRect r;
    band.GetSourceSelection(r);
    // The graphic is stretched into the selection as mapped to full-image pixels, then the copy is
    // rebuilt.
    FGraphic->Canvas().StretchDraw(r, graphic);
    Redraw(true);
}

void TImageScrollBox::ZoomToSelection() {
    TRubberbandMouseHandler& band = Rubberband();
    if (!band.BandShown())
        throw ERubberbandError("A region is not selected");
    TRect r;
    band.GetSelection(r);
    band.ClearSelection();
    const double z = FZoomPercent;
    // The selection is in displayed pixels at zoom z. Box 800 x 600 at 100% with a 200 x 100
    // selection gives zx 400 and zy 600; the result is the smallest of zy, zx and 1000, so 400.
    const double zx = double(width()) / (r.Right - r.Left + 1) * z;
    const double zy = double(height()) / (r.Bottom - r.Top + 1) * z;
    SetZoomPercent(float(std::min(zy, std::min(1000.0, zx))));
    // f maps old displayed pixels to new ones: 4 in the example, or 1 when SetZoomPercent ignored
    // the value. The positions are set after the zoom, since the redraw resets them to 0.
    const double f = double(FZoomPercent) / z;
    SetHorzPos(SafeTrunc(f * r.Left));
    SetVertPos(SafeTrunc(f * r.Top));
}

// ---- annotations -----------------------------------------------------------------------------------------

std::string TImageScrollBox::GetAnnotations() {
    // Refreshed from an active annotation handler, so the text includes unsaved edits.
    if (auto* annotation = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        FAnnotationText = annotation->SaveToString();
    return FAnnotationText;
}

void TImageScrollBox::SetAnnotations(const std::string& text) {
    if (auto* annotation = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler))
        annotation->LoadFromString(text);
    FAnnotationText = text;
}

void TImageScrollBox::ShowAnnotations() {
    // Nothing is shown for an empty image, empty text or annotate mode. The rectangle is in
    // full-image pixels and the zoom factor scales it; editing is turned off.
    if (FGraphic->IsEmpty() || FAnnotationText.empty() || FMouseMode == mmAnnotate)
        return;
    TAnnotationsEditor& display = *FAnnotationDisplay;
    display.SetDisplayRect(Rect(0, 0, FGraphic->Width(), FGraphic->Height()));
    display.SetVisible(true);
    display.SetZoomFactor(FZoomPercent);
    display.LoadFromString(FAnnotationText);
    display.SetAllowEdit(false);
}

void TImageScrollBox::HideAnnotations() {
    FAnnotationDisplay->SetVisible(false);
}

void TImageScrollBox::SetAlwaysShowAnnotations(bool value) {
    if (value == FAlwaysShowAnnotations)
        return;
    FAlwaysShowAnnotations = value;
    if (value)
        ShowAnnotations();
    else
        HideAnnotations();
}

namespace {
template <class F> void WithAnnotationHandler(TMouseHandler* handler, const TDibGraphic& graphic, F f) {
    // Runs f only with an annotation handler and a non-empty image; otherwise the call does
    // nothing.
    if (auto* annotation = dynamic_cast<TAnnotationMouseHandler*>(handler); annotation && !graphic.IsEmpty())
        f(*annotation);
}
} // namespace

void TImageScrollBox::AddNote() {
    WithAnnotationHandler(FMouseHandler, *FGraphic, [](TAnnotationMouseHandler& h) { h.AddNote(); });
}
void TImageScrollBox::AddText() {
    WithAnnotationHandler(FMouseHandler, *FGraphic, [](TAnnotationMouseHandler& h) { h.AddText(); });
}
void TImageScrollBox::AddRectangle() {
    WithAnnotationHandler(FMouseHandler, *FGraphic, [](TAnnotationMouseHandler& h) { h.AddRectangle(); });
}
void TImageScrollBox::AddLine() {
    WithAnnotationHandler(FMouseHandler, *FGraphic, [](TAnnotationMouseHandler& h) { h.AddLine(); });
}
void TImageScrollBox::AddImage() {
    WithAnnotationHandler(FMouseHandler, *FGraphic, [](TAnnotationMouseHandler& h) { h.AddImage(); });
}

void TImageScrollBox::BurnAnnotations() {
    auto* annotation = dynamic_cast<TAnnotationMouseHandler*>(FMouseHandler);
    if (!annotation)
        return;
    // The image is made true colour before the handler burns the marks into it, whatever format it
    // was loaded in.
    TImageFormatTransform convert;
    convert.ImageFormat = ifTrueColor;
    convert.Apply(*FGraphic);
    annotation->Burn();
}

} // namespace kx
