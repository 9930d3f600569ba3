// TRteObject: the embedded object as the readers, writers and painting of the rich-text engine use
// it. It paints itself into the text (or shows a live control while edited), keeps its settings as
// published properties, saves and loads itself as an object data stream, and writes and reads its
// own RTF and HTML code. The concrete objects (pictures, fields, form controls, the horizontal
// line) derive from it and override what they do differently.
//
// The object data stream is the binary form in which an object is copied and embedded in RTF:
//   2 bytes   marker 3601 (0x0E11)
//   2 bytes   n = length of the class name + 1 (the name is cut to 98 characters)
//   n bytes   the class name and a zero byte
//   ...       the component stream ("TPF0") with the published properties
//   4 bytes   the data's extension (three characters of CurrentExt and zero bytes), all zero when
//             the data are not in the stream
//   rest      the object's own data as SaveToStream writes them
#pragma once

#include "platform/graphics/ComponentStream.h"
#include "richtext/model/objects/EmbeddedControl.h"
#include "richtext/model/store/RteObjectBase.h"

#include "platform/core/Cursors.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsObjects.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

namespace kx {

class TBitmap;
class TGraphic;
class TRtePersistent;
class TRteRTFTextIo;
class TStream;

constexpr std::uint16_t ObjectDataMarker = 3601;
// The clipboard format of an object put on the clipboard as a component.
inline constexpr char RteComponentMimeType[] = "application/x-kestrelix-component";

enum TRteOCurrState { wobLoading, wobChecking, wobPainting, wobClicking, wobDblClicking };

// Asks the application for the data of an object that names them by StreamName; the handler loads
// them (for instance with LoadFromFile) and sets done.
using TRteTextObjectLoadStreamEvent =
    std::function<void(QObject* sender, const std::string& sname, TRteOCurrState state, bool& done)>;
// Where the RTF writer's hexadecimal output takes picture data.
using TRteHexDataWriter = std::function<void(const void* buffer, int count)>;

// Clipboard format numbers of the objects' own clipboard renderings.
enum : int { CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_DIB = 8, CF_ENHMETAFILE = 14 };

// What the HTML reader offers an object while it reads the object's tag and what follows.
class TRteHTMLObjectReader {
public:
    // The text of a parameter of the current tag from its value on ("SRC" of <IMG SRC="a.gif">
    // gives "\"a.gif\""), or nullptr when the tag has no such parameter; names ignore case.
    virtual const char* TagParam(const std::string& name) const = 0;
    // Verbatim mode: blanks, tabs and line ends reach the object as they stand.
    virtual void SetVerbatim(bool on) = 0;

protected:
    ~TRteHTMLObjectReader() = default;
};

class TRteObject : public TRteObjectBase, public TStoredProperties {
    Q_OBJECT
    Q_PROPERTY(int Tag READ GetTag WRITE SetTag)
    Q_PROPERTY(bool UsePageWidth READ GetUsePageWidth WRITE SetUsePageWidth)
    Q_PROPERTY(int WidthTW READ GetWidthTW WRITE SetWidthTW)
    Q_PROPERTY(int HeightTW READ GetHeightTW WRITE SetHeightTW)
    Q_PROPERTY(QString ObjName READ ObjNameProp WRITE SetObjNameProp)
    Q_PROPERTY(int ObjTag READ GetObjTag WRITE SetObjTag)
    Q_PROPERTY(TRteObjectWriteRTFMode WriteRTFMode READ GetWriteRTFMode WRITE SetWriteRTFMode)
    Q_PROPERTY(QString StreamName READ StreamNameProp WRITE SetStreamNameProp)
    Q_PROPERTY(QString Extra READ ExtraProp WRITE SetExtraProp)
public:
    enum TRteObjectWriteRTFMode { wobOnlyStandard, wobOnlyRTF, wobBoth };
    Q_ENUM(TRteObjectWriteRTFMode)

    explicit TRteObject(TComponent* owner);
    ~TRteObject() override;

    // ---- the object's life and editing ----
    void Hide() override;
    void Select(bool value) override;
    virtual void OnExit(QObject* sender);
    virtual void DoChange(QObject* sender);
    // Every error while reading the component data is skipped.
    virtual void OnReaderError(TReader& reader, const std::string& message, bool& handled);
    virtual void BeginLoading() {}
    virtual void BeginWriting() {}
    virtual void Written() {}
    virtual std::string GetText();
    virtual void SetText(const std::string& value);
    // A deep copy through the object data stream; nil when anything fails.
    // The caller owns the copy.
    TRteObject* CreateCopy(TComponent* owner) override;
    // The object's own clipboard rendering: its bytes, with format and palette; empty for none.
    virtual std::string CopyDataToClipboard(int& format, int& palette);
    // Puts the object on the clipboard as a component; false when that failed.
    virtual bool CopyToClipboard();
    // Asks the user for a new caption ("Caption", "?") through the control host.
    virtual void PropertyDialog();
    // The object's control goes into another window.
    virtual void Inserted(QObject* parent);

    // ---- file formats ----
    virtual void WriteRTFCode(TStream& /*stream*/) {}
    virtual void PrepareHTMLCode(const std::string& /*path*/) {}
    virtual void WriteHTMLCode(TStream& /*stream*/, const std::string& /*path*/) {}
    virtual void WriteFileCode(TStream& /*stream*/, const std::string& /*name*/) {}
    // Called by the RTF reader (CurrentIO) with the decoded picture bytes.
    virtual void ReadRTFCode(TStream* /*data*/) {}
    virtual void ReadFileCode(TStream* /*data*/, const std::string& /*name*/) {}
    // The start tag of the object's HTML element; true makes the object the reader's current one
    // (every following tag goes to ReadHTMLCodeProp, every character to ReadHTMLCodeChar).
    virtual bool ReadHTMLCodeStart(const std::string& /*tag*/, TRteHTMLObjectReader& /*reader*/) {
        return false;
    }
    virtual void ReadHTMLCodeChar(char32_t /*ch*/, TRteHTMLObjectReader& /*reader*/) {}
    // A tag inside the element; false ends the element.
    virtual bool ReadHTMLCodeProp(const std::string& /*tag*/, TRteHTMLObjectReader& /*reader*/) {
        return false;
    }

    // ---- control and painting ----
    virtual void SetControl(TEmbeddedControl* /*control*/) {}
    virtual TEmbeddedControl* GetControl() { return nullptr; }
    // A bitmap of the object for the clipboard: the returned bitmap; owner receives it when it was
    // made for the call; data and size give the object's raw data when it has some.
    virtual TBitmap* GetHandle(std::unique_ptr<TGraphic>& owner, const void*& data, int& size);
    // Paints the object onto a given canvas and rectangle.
    virtual void PaintTo(TCanvas& canvas, const TRect& rect);
    virtual void Refresh() { PaintedOnce = false; }
    // The component data (the published properties).
    virtual void SaveData(TStream& stream);
    virtual void LoadData(TStream& stream);
    virtual void SetCaptionAndValue(const std::string& caption, const std::string& value);
    // The object's own data; nothing for an object without data.
    virtual void LoadFromStream(TStream& /*stream*/) {}
    virtual void SaveToStream(TStream& /*stream*/) {}
    virtual int GetClipboardFormat() { return CF_TEXT; }
    virtual std::string GetFilter() { return {}; }
    // Extension of the object's current data, without the dot.
    virtual std::string CurrentExt() { return "???"; }
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromFile(const std::string& fileName);
    virtual void DblClick();
    virtual void Click();
    // The base painting: a snapshot of the object's control.
    void Paint() override;

    // ---- sizes ----
    // Screen pixels through the engine; 16 without an engine.
    int GetWidth();
    int GetHeight();
    int GetWidthTW();
    int GetHeightTW() const { return HeightTW; }
    void SetWidthTW(int value);
    void SetHeightTW(int value);
    bool GetUsePageWidth() const { return FUsePageWidth; }
    void SetUsePageWidth(bool value) { FUsePageWidth = value; }

    // ---- properties ----
    int GetTag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    const std::string& GetObjName() const { return ObjName; }
    void SetObjName(const std::string& value) { ObjName = value; }
    int GetObjTag() const { return ObjTag; }
    void SetObjTag(int value) { ObjTag = value; }
    TRteObjectWriteRTFMode GetWriteRTFMode() const { return FWriteRTFMode; }
    void SetWriteRTFMode(TRteObjectWriteRTFMode value) { FWriteRTFMode = value; }
    const std::string& GetStreamName() const { return FStreamName; }
    void SetStreamName(const std::string& value) { FStreamName = value; }
    const std::string& GetExtra() const { return FExtra; }
    void SetExtra(const std::string& value) { FExtra = value; }
    bool GetAutoFreeObject() const { return FAutoFreeObject; }
    void SetAutoFreeObject(bool value) { FAutoFreeObject = value; }
    bool GetEditing() const { return FEditing; }
    const TFont& GetFont() const { return FFont; }
    TFont& Font() { return FFont; }
    void SetFont(const TFont& value) { FFont.Assign(value); }
    bool GetParentFont() const { return FParentFont; }
    void SetParentFont(bool value);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    bool GetParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor value) { FCursor = value; }
    bool IsFontStored() const { return !FParentFont; }
    bool IsColorStored() const { return !FParentColor; }
    bool SaveBlobData() const { return CopyingToClipboard; }
    void DataChanged() {}
    // Passed to the control, when there is one.
    void SetBounds(int left, int top, int width, int height);
    // Keeps the editor from repainting the text when the control moved.
    void RepaintControl();
    // Shows the object's live control at its place.
    void ShowObject();
    // What the engine's paint pass calls for every visible object.
    void PaintObject();
    void Save(TStream& stream);
    void Load(TStream* stream);
    void OnReadName(TReader& reader, TComponent* component, std::string& name);

    bool IsPropertyStored(const QMetaProperty& property) const override;

    // ---- state ----
    std::string Text;
    bool Transparent = false;
    QPointer<QObject> ParentWindow;
    std::string StoredExt;
    bool DataLoaded = false;
    bool LoadStreamBusy = false;
    TRteTextObjectLoadStreamEvent OnLoadStream;
    TRteMouseEvent OnMouseDown;
    TRteMouseMoveEvent OnMouseMove;
    TRteMouseEvent OnMouseUp;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnChange;
    std::string HTMLFileName;
    bool CopyingToClipboard = false;
    TRtePersistent* CurrentIO = nullptr;
    TRteHexDataWriter HexDataWriter;
    bool PaintGuard = false;
    bool Painted = false;
    bool PaintedOnce = false;
    bool HitTestable = true;
    // The RTF writer embeds the object as object data instead of writing an RTF field.
    bool EmbedAsObjectData = false;

    // The engine's load-and-save level, where the objects' view of the engine lives; nil when the
    // object is in no text or in a bare store.
    TRteRTFTextIo* Io() const;
    // Whether the print engine is printing a page of the object's text.
    bool EnginePrints() const;

protected:
    // Asks OnLoadStream for the data named by StreamName, once, when they are not there yet.
    void AskLoadStream(TRteOCurrState state);
    // The canvas font for painting: the object's font at the engine's resolution.
    void PrepareFont();
    QString ObjNameProp() const { return QString::fromStdString(ObjName); }
    void SetObjNameProp(const QString& v) { ObjName = v.toStdString(); }
    QString StreamNameProp() const { return QString::fromStdString(FStreamName); }
    void SetStreamNameProp(const QString& v) { FStreamName = v.toStdString(); }
    QString ExtraProp() const { return QString::fromStdString(FExtra); }
    void SetExtraProp(const QString& v) { FExtra = v.toStdString(); }
    QString TextProp() const { return QString::fromStdString(const_cast<TRteObject*>(this)->GetText()); }
    void SetTextProp(const QString& v) { SetText(v.toStdString()); }

    bool FEditing = false;

private:
    int FTag = 0;
    bool FUsePageWidth = false;
    TRteObjectWriteRTFMode FWriteRTFMode = wobOnlyStandard;
    std::string FStreamName;
    std::string FExtra;
    bool FAutoFreeObject = false;
    TFont FFont;
    TColor FColor = clWindow;
    bool FParentFont = false;
    bool FParentColor = false;
    TCursor FCursor = crDefault;
};

// The empty placeholder of OLE objects; nothing makes one in this program.
enum TRteOCustomOleObjectType { rteoleUnknown, rteoleRTF, rteoleTXT, rteoleWMF, rteoleBMP };
struct TRteOCustomOleObjectProp {
    TRteOCustomOleObjectType ObjType = rteoleUnknown;
    std::string ClassName;
    std::string Data;
};

class TRteOCustomOleObject : public TRteObject {
    Q_OBJECT
public:
    explicit TRteOCustomOleObject(TComponent* owner) : TRteObject(owner) {}
    virtual TRteObject* GetRteObject() { return nullptr; }
    virtual void SetRteObject(TRteObject* /*object*/) {}
    virtual void GetOleProp(TRteOCustomOleObjectProp& /*prop*/) {}
    virtual void SetOleProp(const TRteOCustomOleObjectProp& /*prop*/) {}
};

// A horizontal rule as wide as the text.
class TRteOHorzLine : public TRteObject {
    Q_OBJECT
public:
    explicit TRteOHorzLine(TComponent* owner);
    void Paint() override;
    void PaintTo(TCanvas& canvas, const TRect& rect) override;
    void WriteHTMLCode(TStream& stream, const std::string& path) override;
};

} // namespace kx
