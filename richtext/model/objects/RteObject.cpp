// TRteObject: the object's life and editing, copies and the clipboard, painting, its component
// data and files, its sizes and properties, the object data stream; and the horizontal line.
#include "richtext/model/objects/RteObject.h"

#include "richtext/model/objects/EmbeddedControl.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QMimeData>

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Resets a flag when the scope ends, also on exceptions.
struct TFlagReset {
    bool& Flag;
    bool Value;
    ~TFlagReset() { Flag = Value; }
};

// The extension of a file name without its dot, at most four characters.
std::string StoredExtOf(const std::string& fileName) {
    // Example: "photo.jpeg" gives ".jpeg" and then "jpeg"; longer extensions are cut to four
    // characters, and the case is kept.
    std::string ext = ExtractFileExt(fileName);
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    return ext.substr(0, 4);
}

// A description restored from object data is cut to this length.
constexpr std::size_t MaxDescription = 60;
// The class name written by Save is cut to 98 characters, so with its terminating zero the length
// is at most 99, under the limit of 100 that Load accepts.
constexpr std::size_t MaxClassName = 98;

} // namespace

TRteObject::TRteObject(TComponent* owner) : TRteObjectBase(owner) {
    FCursor = crDefault;
    FColor = clWindow;
    FParentFont = false;
    FParentColor = false;
    Transparent = false;
    // The default size is 1440 × 720 twips, one inch by half an inch.
    SetWidthTW(1440);
    SetHeightTW(720);
    HitTestable = true;
    // Setting the sizes fixed them; the first LoadFromFile takes the contents' size.
    SizeFixed = false;
}

TRteObject::~TRteObject() = default;

void TRteObject::Hide() {
    FEditing = false;
}

void TRteObject::Select(bool value) {
    // The first call finds the object's TTextObj by a linear search of the engine's list; it is
    // cached after that.
    if (!TextObj && RTFEngine)
        for (TTextObj& e : RTFEngine->TextObjList)
            if (e.Obj == this) {
                TextObj = &e;
                break;
            }
    TRteObjectBase::Select(value);
}

void TRteObject::OnExit(QObject*) {
    Hide();
}

void TRteObject::DoChange(QObject* sender) {
    // While the object is being edited its control shows itself, so there is no repaint; OnChange
    // fires either way.
    if (!FEditing)
        Update();
    if (OnChange)
        OnChange(sender);
}

void TRteObject::OnReaderError(TReader&, const std::string&, bool& handled) {
    // Every reader error is marked handled, so LoadData reads on past unknown or bad properties.
    handled = true;
}

std::string TRteObject::GetText() {
    return Text;
}

void TRteObject::SetText(const std::string& value) {
    Text = value;
}

TRteRTFTextIo* TRteObject::Io() const {
    return dynamic_cast<TRteRTFTextIo*>(RTFEngine);
}

bool TRteObject::EnginePrints() const {
    const TRteRTFTextIo* io = Io();
    // True only while a TRteRTFTextIo engine prints a page; false for any other engine and without
    // one.
    return io && io->PrintingPage;
}

TRteObject* TRteObject::CreateCopy(TComponent* owner) {
    try {
        TMemoryStream stream;
        // The copy is made by class name and filled by a Save/Load round trip. Any exception along
        // the way, including from creating the class, returns nullptr.
        std::unique_ptr<TRteObject> copy = CreateTRteTOClass(owner, ClassName());
        Save(stream);
        stream.SetPosition(0);
        copy->RTFEngine = RTFEngine;
        copy->Load(&stream);
        copy->FileName = FileName;
        copy->ObjTag = ObjTag;
        copy->ObjName = ObjName;
        copy->OnDestroying = OnDestroying;
        // The sizes are copied last, so they override anything Load set.
        copy->WidthTW = WidthTW;
        copy->HeightTW = HeightTW;
        return copy.release();
    } catch (...) {
        return nullptr;
    }
}

std::string TRteObject::CopyDataToClipboard(int& format, int& palette) {
    format = 0;
    palette = 0;
    return {};
}

bool TRteObject::CopyToClipboard() {
    // The flag is true only during the copy; the reset sets it back to false on every return and
    // on exceptions.
    CopyingToClipboard = true;
    TFlagReset reset{CopyingToClipboard, false};
    try {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // Without a GUI application there is no clipboard.
        if (!app)
            return false;
        TMemoryStream stream;
        // The clipboard gets only what WriteRootComponent writes, not Save's header and file part.
        TWriter writer(stream, 4096);
        writer.WriteRootComponent(*this);
        auto mime = std::make_unique<QMimeData>();
        mime->setData(RteComponentMimeType,
                      QByteArray(static_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
        // setMimeData takes ownership of the data, hence release.
        QGuiApplication::clipboard()->setMimeData(mime.release());
        return true;
    } catch (...) {
        return false;
    }
}

void TRteObject::PropertyDialog() {
    // Only where a user sits at the editor: without a control host nothing is asked.
    TRteControlHost* host = RteControlHost();
    if (!host)
        return;
    if (std::string text = GetText(); host->AskText(ParentWindow.data(), "Caption", "?", text))
        SetText(text);
}

void TRteObject::Inserted(QObject* parent) {
    TEmbeddedControl* control = GetControl();
    // Reparents only when there is a control and the parent is new to both the object and the
    // control.
    if (!control || !parent || parent == ParentWindow.data() || parent == control->Parent())
        return;
    control->Hide();
    ParentWindow = parent;
    control->SetParent(parent);
}

TBitmap* TRteObject::GetHandle(std::unique_ptr<TGraphic>& owner, const void*& data, int& size) {
    data = nullptr;
    size = 0;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    // Pixels at 96 per inch, at least 1 each way: the default 1440 × 720 twips gives 96 × 48. data
    // and size stay empty, so only the painted bitmap is offered.
    bitmap->SetSize(std::max(1, MulDiv(WidthTW, 96, 1440)), std::max(1, MulDiv(HeightTW, 96, 1440)));
    PaintTo(bitmap->Canvas(), Rect(0, 0, bitmap->Width(), bitmap->Height()));
    TBitmap* handle = bitmap.get();
    owner = std::move(bitmap);
    return handle;
}

void TRteObject::PaintTo(TCanvas& canvas, const TRect& rect) {
    // Canvas, Bounds and NoCanvasBounds are restored at scope end, even if Paint throws, so the
    // object's screen painting state is unaffected.
    struct TRestore {
        TRteObject& O;
        TCanvas* Canvas;
        TRect Bounds;
        bool NoBounds;
        ~TRestore() {
            O.Canvas = Canvas;
            O.Bounds = Bounds;
            O.NoCanvasBounds = NoBounds;
        }
    } restore{*this, Canvas, Bounds, NoCanvasBounds};
    // Code that checks NoCanvasBounds, such as PaintObject, then keeps the rect given instead of
    // recomputing the bounds.
    NoCanvasBounds = true;
    Canvas = &canvas;
    Bounds = rect;
    Paint();
}

void TRteObject::SaveData(TStream& stream) {
    // The description goes into FExtra before writing so that it travels with the component data;
    // LoadData copies it back.
    if (TextObj)
        FExtra = TextObj->Description;
    TWriter writer(stream, 512);
    writer.WriteRootComponent(*this);
}

void TRteObject::LoadData(TStream& stream) {
    try {
        TReader reader(stream, 512);
        reader.OnError = [this](TReader& r, const std::string& message, bool& handled) {
            OnReaderError(r, message, handled);
        };
        reader.ReadRootComponent(*this);
    } catch (...) {
        // what was read so far stays
    }
    if (TextObj)
        TextObj->Description = FExtra.substr(0, MaxDescription);
}

void TRteObject::SetCaptionAndValue(const std::string& caption, const std::string&) {
    SetText(caption);
}

void TRteObject::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    // StoredExt is set before SaveToStream because subclasses choose their format by it.
    StoredExt = StoredExtOf(fileName);
    SaveToStream(stream);
}

void TRteObject::LoadFromFile(const std::string& fileName) {
    if (fileName.empty())
        return;
    {
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        StoredExt = StoredExtOf(fileName);
        LoadFromStream(stream);
    }
    // Only while no size was set since construction: any SetWidthTW/SetHeightTW, including the one
    // here, sets SizeFixed, so later loads keep the size.
    if (!SizeFixed) {
        SetWidthTW(ContentsWidth());
        SetHeightTW(ContentsHeight());
        if (TextObj) {
            TextObj->WidthTW = WidthTW;
            TextObj->HeightTW = HeightTW;
        }
    }
}

void TRteObject::AskLoadStream(TRteOCurrState state) {
    // Asks only when there is a stream name, names are not ignored, the data is not loaded yet, a
    // handler exists and no request is already running, which blocks re-entry from inside the
    // handler.
    if (FStreamName.empty() || FRteIgnoreObjStreamNames || DataLoaded || !OnLoadStream || LoadStreamBusy)
        return;
    LoadStreamBusy = true;
    TFlagReset reset{LoadStreamBusy, false};
    // The handler reports success by setting DataLoaded through the reference.
    OnLoadStream(this, FStreamName, state, DataLoaded);
}

void TRteObject::DblClick() {
    AskLoadStream(wobDblClicking);
    Select(false);
    ShowObject();
}

void TRteObject::Click() {
    if (!TextObj)
        return;
    AskLoadStream(wobClicking);
    // Toggles the selection.
    Select(!TextObj->Selected);
    Update();
}

void TRteObject::Paint() {
    TEmbeddedControl* control = GetControl();
    if (!control || !Canvas)
        return;
    // The control is moved to x = -1000 before it is made visible, so it paints outside the
    // window's view; it is hidden again at the end.
    control->SetBounds(-1000, control->Top(), control->Width(), control->Height());
    control->SetVisible(true);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(std::max(1, control->Width()), std::max(1, control->Height()));
    TCanvas& c = bitmap.Canvas();
    c.Font.SetName("Arial");
    c.Font.SetSize(10);
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(RTFEngine ? RTFEngine->BackgroundColor : clWhite);
    c.FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
    control->PaintControl(c);
    // Stretched into Bounds, so the control's pixel size and the object's size may differ.
    Canvas->StretchDraw(Bounds, bitmap);
    Canvas->Brush.SetStyle(bsClear);
    control->SetVisible(false);
}

int TRteObject::GetWidth() {
    // Without an engine there is a fixed 16 pixels.
    if (!RTFEngine)
        return 16;
    // A header resolution of 0 or less falls back to 96: 2880 twips at 96 ppi is 192 pixels.
    const int ppi = RTFEngine->Header()->XPixelsPerInch > 0 ? RTFEngine->Header()->XPixelsPerInch : 96;
    return MulDiv(GetWidthTW(), ppi, 1440);
}

int TRteObject::GetHeight() {
    if (!RTFEngine)
        return 16;
    const int ppi = RTFEngine->Header()->YPixelsPerInch > 0 ? RTFEngine->Header()->YPixelsPerInch : 96;
    return MulDiv(HeightTW, ppi, 1440);
}

int TRteObject::GetWidthTW() {
    // With UsePageWidth the width is recomputed on every read: 12240 − 1440 − 1440 − 10 = 9350
    // twips for a letter page with one-inch margins.
    if (FUsePageWidth && RTFEngine) {
        const TTextHeader& h = *RTFEngine->Header();
        WidthTW = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin() - 10;
    }
    return WidthTW;
}

void TRteObject::SetWidthTW(int value) {
    // With UsePageWidth set, the value is ignored and SizeFixed stays as it was.
    if (FUsePageWidth)
        return;
    WidthTW = value;
    // An explicit size fixes it, so LoadFromFile no longer takes the contents' size.
    SizeFixed = true;
}

void TRteObject::SetHeightTW(int value) {
    HeightTW = value;
    SizeFixed = true;
}

void TRteObject::SetParentFont(bool value) {
    if (FParentFont == value)
        return;
    FParentFont = value;
    Update();
}

void TRteObject::SetColor(TColor value) {
    if (FColor == value)
        return;
    FColor = value;
    Update();
}

void TRteObject::SetParentColor(bool value) {
    if (FParentColor == value)
        return;
    FParentColor = value;
    Update();
}

void TRteObject::SetBounds(int left, int top, int width, int height) {
    if (TEmbeddedControl* control = GetControl())
        control->SetBounds(left, top, width, height);
}

void TRteObject::RepaintControl() {
    // A child window moved inside the editor exposes only what it uncovered; the editor's text
    // stays as it was, so there is nothing to keep from repainting here.
    if (!Io() || !Io()->EditorWindow())
        return;
}

void TRteObject::ShowObject() {
    if (!ParentWindow || UpdateBoundScreen() == 0)
        return;
    FEditing = true;
    Show();
}

void TRteObject::PrepareFont() {
    if (!Canvas)
        return;
    int r = 96;
    if (RTFEngine) {
        RTFEngine->SetThisViewPort(true);
        if (RTFEngine->TwipsMode)
            r = RTFEngine->ScreenPPI;
        else if (RTFEngine->Header()->YPixelsPerInch > 0)
            r = RTFEngine->Header()->YPixelsPerInch;
    }
    int size = FFont.Size();
    if (size < 1)
        size = 10;
    // Points to pixels: 10 pt at 96 ppi is 13 pixels (MulDiv rounds 13.33). A font size below 1
    // counts as 10.
    const int pixels = MulDiv(size, r, 72);
    Canvas->Font.Assign(FFont);
    if (Canvas->Font.Height() != -pixels)
        Canvas->Font.SetHeight(-pixels);
}

void TRteObject::PaintObject() {
    // PaintGuard blocks re-entry, for example from Paint calling back into painting.
    if (PaintGuard)
        return;
    TRteRTFTextIo* engine = Io();
    const bool onlyLine = engine && engine->PaintsOnlyLine();
    const bool ignoreSelections = engine && engine->PaintIgnoresSelections();
    if (engine && TextObj && engine->SelectedTextObj == TextObj && !onlyLine) {
        // The editor's object environment draws the selected object with its frame.
        UpdateBoundCanvas();
        return;
    }
    // From here on, every exit clears the guard and sets Painted, including the early return on a
    // zero bound.
    struct TDone {
        TRteObject& O;
        ~TDone() {
            O.PaintGuard = false;
            O.Painted = true;
        }
    } done{*this};
    PaintGuard = true;
    AskLoadStream(wobPainting);
    if (!NoCanvasBounds && UpdateBoundCanvas() == 0)
        return;
    const bool selected = TextObj && TextObj->Selected;
    // Three cases: a selected object is painted with its frame; when printing, painting objects as
    // pictures or painting only a line, it is painted plainly; otherwise its window paints it.
    if (selected && !ignoreSelections && !onlyLine) {
        PrepareFont();
        Paint();
        DrawFrame();
    } else if ((engine && (engine->PrintingPage || engine->PaintObjectsAsPictures)) || onlyLine) {
        PrepareFont();
        Paint();
    } else {
        PaintWindow();
    }
}

void TRteObject::Save(TStream& stream) {
    BeginWriting();
    // n counts the terminating zero, which c_str supplies, so the name is written with it.
    std::string name = ClassName().substr(0, MaxClassName);
    const std::uint16_t marker = ObjectDataMarker;
    const auto n = std::uint16_t(name.size() + 1);
    // The header is the marker and then the name length, each as two bytes, low byte first.
    const std::uint8_t head[4] = {std::uint8_t(marker & 0xFF), std::uint8_t(marker >> 8),
                                  std::uint8_t(n & 0xFF), std::uint8_t(n >> 8)};
    stream.WriteBuffer(head, 4);
    stream.WriteBuffer(name.c_str(), n);
    SaveData(stream);
    char ext[4] = {};
    // The picture is written only when the object has no external stream name to use; otherwise
    // four zero bytes tell Load to ask for the stream.
    if (FStreamName.empty() || FRteIgnoreObjStreamNames) {
        StoredExt = CurrentExt();
        // At most three characters go in, and the fourth byte stays zero: "PNG" is written as 'P',
        // 'N', 'G', 0.
        std::memcpy(ext, StoredExt.data(), std::min<std::size_t>(StoredExt.size(), 3));
        stream.WriteBuffer(ext, 4);
        SaveToStream(stream);
        DataWritten = true;
    } else {
        stream.WriteBuffer(ext, 4);
    }
    Written();
}

void TRteObject::Load(TStream* stream) {
    if (!stream)
        return;
    // Always reads from the start, so the stream must begin with this object's data.
    stream->SetPosition(0);
    BeginLoading();
    std::uint8_t head[4] = {};
    stream->Read(head, 4);
    const int marker = head[0] | (head[1] << 8);
    const int n = head[2] | (head[3] << 8);
    std::string name;
    // The name is read only when the marker matches and the length is under 100; re-assigning from
    // c_str cuts it at the first zero.
    if (marker == ObjectDataMarker && n < 100) {
        name.assign(std::size_t(n), '\0');
        name.resize(std::size_t(std::max<std::int64_t>(0, stream->Read(name.data(), n))));
        name = name.c_str();
    }
    // Component data is applied only when the stored class name matches this class, ignoring case.
    if (!name.empty() && CompareTextIgnoreCase(name, ClassName()) == 0)
        LoadData(*stream);
    char ext[4] = {};
    stream->Read(ext, 4);
    // Forces a terminator, so at most three characters of the extension are used.
    ext[3] = 0;
    StoredExt = ext;
    // An empty extension means Save wrote no picture; the data then counts as loaded or is asked
    // for through the stream name.
    if (!StoredExt.empty()) {
        LoadFromStream(*stream);
        DataLoaded = true;
    } else if (FStreamName.empty() || FRteIgnoreObjStreamNames) {
        DataLoaded = true;
    } else {
        AskLoadStream(wobLoading);
    }
    Loaded();
}

void TRteObject::OnReadName(TReader&, TComponent*, std::string& name) {
    // Clearing the name leaves components read from the data unnamed.
    name.clear();
}

bool TRteObject::IsPropertyStored(const QMetaProperty& property) const {
    const std::string_view name = property.name();
    if (name == "Tag" && property.metaType().id() == QMetaType::Int)
        return FTag != 0;
    if (name == "UsePageWidth")
        return FUsePageWidth;
    if (name == "Font")
        return IsFontStored();
    if (name == "Color")
        return IsColorStored();
    if (name == "Picture")
        return SaveBlobData();
    // String properties are stored only when they are not empty; properties not listed above are
    // always stored.
    if (property.metaType().id() == QMetaType::QString)
        return !property.read(this).toString().isEmpty();
    return true;
}

// ---- the horizontal line --------------------------------------------------------------------------------

TRteOHorzLine::TRteOHorzLine(TComponent* owner) : TRteObject(owner) {
    // The line spans the page width between the margins and is 40 twips high.
    SetUsePageWidth(true);
    SetHeightTW(40);
}

void TRteOHorzLine::Paint() {
    UpdateBoundCanvas();
    if (!Canvas)
        return;
    Canvas->Brush.SetStyle(bsSolid);
    Canvas->Brush.SetColor(clBlack);
    Canvas->FillRect(Bounds);
}

void TRteOHorzLine::PaintTo(TCanvas& canvas, const TRect& rect) {
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(clBlack);
    canvas.FillRect(rect);
}

void TRteOHorzLine::WriteHTMLCode(TStream& stream, const std::string&) {
    const int h = HeightTW;
    // Twips to points, rounded: (h + 10) / 20, so 40 twips gives SIZE=2; heights under 30 twips
    // give a plain <hr>.
    const std::string code = h < 30 ? "<hr>\r\n" : "<hr SIZE=" + std::to_string((h + 10) / 20) + ">\r\n";
    stream.WriteBuffer(code.data(), std::int64_t(code.size()));
}

} // namespace kx
