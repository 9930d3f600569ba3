// The object environment's inserts, look-ups, moves, size changes, deletions and checks.
#include "richtext/view/input/RteObjectEnv.h"

#include "richtext/view/input/RteFrameObject.h"
#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteCustomRtfEditClass.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/RteTextPos.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Metafile.h"

#include <QPointer>
#include <QString>

#include <cmath>

namespace kx {

namespace {

// At most 60 characters of extra text.
std::string Extra60(const std::string& s) {
    // The cut is made on the decoded UTF-8 string rather than on its bytes, so a multi-byte
    // character is never split into a broken byte sequence; the 60 counts QString units.
    return QString::fromStdString(s).left(60).toStdString();
}

// A character counts as an object only when the line carries attributes, the character is
// RteObjectChar and its attribute has afsIsObject; HasAttrs is tested first so Attrs is never read
// on a line without attributes, and the caller must keep i within 0 to Len - 1.
bool IsObjectChar(const TLine* l, int i) {
    return l->HasAttrs() && l->Chars[std::size_t(i)] == RteObjectChar &&
           l->Attrs[std::size_t(i)].Style.Has(afsIsObject);
}

// A TRteObject reports its width through GetWidthTW; any other object base is read from its
// WidthTW field. SetSize below writes the same way.
int WidthOf(TRteObjectBase* o) {
    auto* object = dynamic_cast<TRteObject*>(o);
    return object ? object->GetWidthTW() : o->WidthTW;
}

void SetSize(TRteObjectBase* o, int width, int height) {
    if (auto* object = dynamic_cast<TRteObject*>(o)) {
        object->SetWidthTW(width);
        object->SetHeightTW(height);
    } else {
        o->WidthTW = width;
        o->HeightTW = height;
    }
}

} // namespace

// ---- the source of an insert -------------------------------------------------------------------------

TRteObjectBase* TRteObjectSource::ObjectBase() const {
    // Null both when the source holds no component and when its component is not an object base;
    // Object below does the same for TRteObject.
    return dynamic_cast<TRteObjectBase*>(FComponent.get());
}

TRteObject* TRteObjectSource::Object() const {
    return dynamic_cast<TRteObject*>(FComponent.get());
}

// Taking a new component drops the graphic and the picture, so the source afterwards describes the
// new component alone.
void TRteObjectSource::Reset(std::unique_ptr<TComponent> component) {
    FComponent = std::move(component);
    FGraphic = nullptr;
    FPicture = nullptr;
}

// ---- life ----------------------------------------------------------------------------------------------

TRteObjectEnv::TRteObjectEnv(TRteRTFTextInput* engine, TRteCustomRtfEditClass* owner)
    : FEngine(engine), FOwner(owner) {
    // The engine finds its environment through ObjectEnv; the destructor unhooks it again.
    if (FEngine)
        FEngine->ObjectEnv = this;
    // The frame waits hidden and out of sight until an object is framed.
    FFrame = new TRteFrameObject(this);
    FFrame->hide();
    // The place at -1000, -1000 keeps the hidden frame outside any visible area until SetObject
    // and the handle code place it.
    FFrame->setGeometry(-1000, -1000, 100, 100);
    FFrame->SetBorderWidth(4);
}

TRteObjectEnv::~TRteObjectEnv() {
    // Only an engine that still points at this environment is unhooked, so an environment made
    // later for the same engine keeps its link; the current object is cleared with it.
    if (FEngine && FEngine->ObjectEnv == this) {
        FEngine->ObjectEnv = nullptr;
        FEngine->CurrentObject = nullptr;
    }
    // Through the QPointer a frame already destroyed elsewhere yields null, and deleting null does
    // nothing.
    delete FFrame.data();
}

// Only the loaded event and the wrap mode are copied; engine, owner and frame stay those of this
// environment.
void TRteObjectEnv::Assign(const TRteObjectEnv& source) {
    FLoadedEvent = source.FLoadedEvent;
    WrapMode = source.WrapMode;
}

// A new undo level with a reload record of the whole text from the cursor paragraph; kind names
// the operation for the undo list.
void TRteObjectEnv::SaveWholeText(TRteUndoKind kind) {
    FEngine->NewUndolevel();
    FEngine->UndoBufferSaveTo(FEngine->CPPar, rteuReLoadText, kind);
}

// ---- inserting -------------------------------------------------------------------------------------------

int TRteObjectEnv::Insert(TRteObjectSource obj) {
    // The plain insert: no name, no link and tag 0, so name and link come from the object itself.
    return InsertNameLink(std::move(obj), "", "", 0);
}

int TRteObjectEnv::InsertAtXY(TRteObjectSource obj, int x, int y) {
    // The floor of 1 keeps the twip conversion from dividing by zero when the engine has no screen
    // resolution.
    const int ppi = std::max(FEngine->ScreenPPI, 1);
    TValueScope<bool> positioned(PositionedInsert, true);
    // Pixels become twips, 1440 per inch: x = 96 at 96 ppi gives 1440. The three scopes hold the
    // positioned insert only while Insert runs.
    TValueScope<int> insertX(InsertX, MulDiv(x, 1440, ppi));
    TValueScope<int> insertY(InsertY, MulDiv(y, 1440, ppi));
    return Insert(std::move(obj));
}

int TRteObjectEnv::InsertName(TRteObjectSource obj, const std::string& name, int tag) {
    return InsertNameLink(std::move(obj), name, "", tag);
}

int TRteObjectEnv::InsertNameLinkWH(TRteObjectSource obj, const std::string& name, const std::string& link,
                                    int tag, int width, int height) {
    // These values are read and then cleared by InsertNameLink, so they apply to this one insert.
    SizeGiven = true;
    GivenWidth = width;
    GivenHeight = height;
    return InsertNameLink(std::move(obj), name, link, tag);
}

int TRteObjectEnv::InsertNameLink(TRteObjectSource obj, const std::string& name, const std::string& link,
                                  int tag) {
    // The given size serves this insert only.
    struct TOneShot {
        bool& Given;
        // The destructor clears SizeGiven on every way out of the method, the early returns
        // included.
        ~TOneShot() { Given = false; }
    } oneShot{SizeGiven};
    TRteRTFTextInput& m = *FEngine;
    // A refused change returns 0 before any undo record is made.
    if (!ChangeAllowed())
        return 0;
    // The undo record is taken before the text changes, so it holds the text as it was.
    SaveWholeText(rteutInsertObject);
    std::string objName = name, objLink = link;
    // A name or link left empty is taken from the object's own name and stream name.
    if (TRteObject* o = obj.Object()) {
        if (objName.empty())
            objName = o->ObjName;
        if (objLink.empty())
            objLink = o->GetStreamName();
    }
    // An object of that name already in the text is inserted again, taking a given picture.
    TRteObjectBase* target = nullptr;
    // Lookup by name: an empty name never reaches an existing entry.
    TTextObj* existing = objName.empty() ? nullptr : m.TxtObjFind(objName);
    if (existing && existing->Obj) {
        target = existing->Obj;
        // Only an image object takes the new graphic, the source's graphic ahead of its picture's,
        // and only a bitmap or metafile is assigned.
        if (auto* image = dynamic_cast<TRteOImageObject*>(target)) {
            const TGraphic* g = obj.Graphic();
            if (!g && obj.Picture())
                g = obj.Picture()->Graphic();
            if (g && (dynamic_cast<const TBitmap*>(g) || dynamic_cast<const TMetafile*>(g)))
                image->Assign(*g);
        }
        // When the source holds the very object of the text, its ownership is given up without
        // deleting it; any other component it holds is dropped with the source on the next line.
        if (obj.ObjectBase() == target)
            obj.Release().release(); // it is the text's already
        obj = TRteObjectSource();
    } else {
        // For a new object a picture of another graphic kind than bitmap or metafile ends the
        // insert with 0.
        if (const TPicture* p = obj.Picture();
            p && !dynamic_cast<const TBitmap*>(p->Graphic()) && !dynamic_cast<const TMetafile*>(p->Graphic()))
            return 0;
        // A source that is already a TRteObject stays as it is; a graphic becomes an image object,
        // or an exception is thrown.
        MakeEmbeddableObject(obj);
        target = obj.ObjectBase();
    }
    if (!target)
        return 0;
    auto* object = dynamic_cast<TRteObject*>(target);
    // A field object always takes the engine's field size, whatever it had.
    if (dynamic_cast<TRteObjectField*>(target)) {
        int w = 0, h = 0;
        m.FieldObjectSize(w, h);
        SetSize(target, w, h);
    }
    if (object) {
        object->SetObjName(objName);
        object->SetStreamName(objLink);
        // Tag 0 leaves the object's own tag alone.
        if (tag != 0)
            object->SetObjTag(tag);
    }
    if (m.OnTextObjectCheckProperties) {
        // The control wires the object to its events; the check may replace the object.
        TRteObjectBase* checked = target;
        bool callAgain = false;
        m.OnTextObjectCheckProperties(checked, callAgain);
        // A replaced object was disposed of by the handler, so the source must give up its pointer
        // without deleting it; a null replacement ends the insert with 0.
        if (checked != target) {
            if (obj.ObjectBase() == target)
                obj.Release().release(); // the check disposed of it
            target = checked;
            object = dynamic_cast<TRteObject*>(target);
            if (!target)
                return 0;
        }
        // PropsChecked stays false when the handler asks to be called again.
        target->PropsChecked = !callAgain;
    }
    // Given sizes in twips: width 2880 with height -1 for contents of 1440 x 720 gives height
    // lround(720 * 2880 / 1440) = 1440. A side of 0 changes nothing.
    if (SizeGiven && object) {
        const int cw = object->ContentsWidth(), ch = object->ContentsHeight();
        // A side given as -1 follows the other in the contents' proportions; contents without a
        // size leave it alone.
        if (GivenWidth > 0) {
            object->SetWidthTW(GivenWidth);
            if (GivenHeight == -1 && cw != 0)
                object->SetHeightTW(int(std::lround(double(ch) * GivenWidth / cw)));
        }
        if (GivenHeight > 0) {
            object->SetHeightTW(GivenHeight);
            if (GivenWidth == -1 && ch != 0)
                object->SetWidthTW(int(std::lround(double(cw) * GivenHeight / ch)));
        }
    }
    // The size is read only after field sizing, the check and the given size, so the entry gets
    // the final one.
    const int width = WidthOf(target), height = target->HeightTW;
    int number = 0;
    // From here the text owns the object.
    if (obj.ObjectBase() == target)
        obj.Release().release();
    // SetObject receives the object, its size and number, and gives the entry; the number is what
    // the insert returns, 0 meaning nothing was inserted.
    TTextObj* entry = m.SetObject(number, target, width, height);
    if (entry) {
        // With a name the tag argument is stored; without one the object's own tag, or 0 for a
        // non-TRteObject.
        entry->Tag = !objName.empty() ? tag : (object ? object->GetObjTag() : 0);
        entry->Description = object ? Extra60(object->GetExtra()) : std::string();
    }
    // The top offset is reset before the repaint so that the view is drawn from a freshly computed
    // position.
    m.Set_TopOffset(nullptr);
    m.RePaint();
    return number;
}

int TRteObjectEnv::InsertClass(const std::string& className, int width, int height) {
    // A width or height of 0 or less takes the size of the object's contents.
    std::unique_ptr<TRteObject> object = CreateTRteTOClass(FOwner, className);
    TRteObject* raw = object.get();
    raw->SetWidthTW(width > 0 ? width : raw->ContentsWidth());
    raw->SetHeightTW(height > 0 ? height : raw->ContentsHeight());
    // The check inside the insert may dispose of the object; the QPointer shows whether raw may
    // still be touched before it gets the entry number as tag.
    QPointer<TRteObject> alive(raw);
    const int number = Insert(std::move(object));
    if (number != 0 && alive)
        raw->SetTag(number);
    return number;
}

void TRteObjectEnv::MakeEmbeddableObject(TRteObjectSource& obj) {
    // A source that already is a TRteObject is embeddable as it is.
    if (obj.Object())
        return;
    const TGraphic* g = obj.Graphic();
    if (!g && obj.Picture())
        g = obj.Picture()->Graphic();
    const auto* metafile = dynamic_cast<const TMetafile*>(g);
    // Neither a graphic nor a picture graphic of bitmap or metafile kind throws the engine's
    // string resource message; so does an extension that does not yield an image object.
    if (!g || (!dynamic_cast<const TBitmap*>(g) && !metafile))
        throw Exception(RteString(56521));
    // The extension picks the image class: .WMF for a metafile, .BMP for a bitmap.
    std::unique_ptr<TRteObject> object = RteCreateObjectForExtension(FOwner, metafile ? ".WMF" : ".BMP");
    auto* image = dynamic_cast<TRteOImageObject*>(object.get());
    if (!image)
        throw Exception(RteString(56521));
    // A metafile with no units per inch and a side above 1000 is copied with the screen resolution
    // as its inch; the source's own metafile is left unchanged.
    if (metafile && metafile->Inch() == 0 && (metafile->Width() > 1000 || metafile->Height() > 1000)) {
        // A metafile without units per inch is taken as drawn in screen pixels.
        TMetafile copy;
        copy.Assign(*metafile);
        copy.SetInch(std::max(FEngine->ScreenPPI, 1));
        image->Assign(static_cast<const TGraphic&>(copy));
    } else {
        image->Assign(*g);
    }
    // The new image starts at its contents' size in twips.
    image->SetWidthTW(image->ContentsWidth());
    image->SetHeightTW(image->ContentsHeight());
    // The source now owns the image object and forgets its graphic and picture.
    obj.Reset(std::move(object));
}

int TRteObjectEnv::AssignToClone(const TRteObjectSource& obj, const std::string& name) {
    // Returns 0 when the name is unknown, the entry holds no object or the change is refused;
    // otherwise the entry's number.
    TTextObj* e = FEngine->TxtObjFind(name);
    if (!e || !e->Obj || !ChangeAllowed())
        return 0;
    TRteObjectBase* target = e->Obj;
    // An image takes the source's graphic, else the picture of a source image object; other
    // objects copy their data through a memory stream.
    if (auto* image = dynamic_cast<TRteOImageObject*>(target)) {
        const TGraphic* g = obj.Graphic();
        if (!g && obj.Picture())
            g = obj.Picture()->Graphic();
        if (g)
            image->Assign(*g);
        else if (auto* source = dynamic_cast<TRteOImageObject*>(obj.Object());
                 source && source->GetPicture() && image->GetPicture())
            image->GetPicture()->Assign(*source->GetPicture());
    } else if (auto* object = dynamic_cast<TRteObject*>(target); object && obj.Object()) {
        // Objects of other kinds copy their settings.
        TMemoryStream data;
        obj.Object()->SaveData(data);
        // The stream is rewound so LoadData reads the data SaveData has just written from its
        // start.
        data.SetPosition(0);
        object->LoadData(data);
    }
    // The object's size may have changed with its contents, so the entry's bounds are taken again.
    UpdateBounds(target);
    FEngine->RePaint();
    return e->Number;
}

// ---- look-ups ------------------------------------------------------------------------------------------

TRteObjectBase* TRteObjectEnv::Get(int number) {
    // Null both for an unknown number and for an entry without an object.
    TTextObj* e = FEngine->TxtObjGet(number);
    return e ? e->Obj : nullptr;
}

TTextObj* TRteObjectEnv::TextObjectGet(int number) {
    return FEngine->TxtObjGet(number);
}

// A linear search of the entry list; the first entry holding the object wins.
TTextObj* TRteObjectEnv::TextObjectForObj(TRteObjectBase* obj) {
    if (!obj)
        return nullptr;
    for (TTextObj& e : FEngine->TextObjList)
        if (e.Obj == obj)
            return &e;
    return nullptr;
}

TRteObjectBase* TRteObjectEnv::FindName(const std::string& name) {
    return FEngine->ObjectFind(name);
}

void TRteObjectEnv::SetExtra(int number, const std::string& s) {
    // An unknown number is ignored; the text is cut to 60 characters.
    if (TTextObj* e = FEngine->TxtObjGet(number))
        e->Description = Extra60(s);
}

void TRteObjectEnv::SetObjectExtra(TRteObjectBase* obj, int tag, const std::string& s) {
    // Every entry of the object gets the text, or only those with the tag when the tag is not 0.
    for (TTextObj& e : FEngine->TextObjList)
        if (e.Obj == obj && (tag == 0 || e.Tag == tag))
            e.Description = Extra60(s);
}

TTextObj* TRteObjectEnv::TextObjectAtCP() {
    TRteRTFTextInput& m = *FEngine;
    TLine* l = m.CPLine;
    // The cursor must stand on a real object character within the line; the entry is found by the
    // attribute's object number.
    if (!l || m.CPPos < 0 || m.CPPos >= l->Len || !IsObjectChar(l, m.CPPos))
        return nullptr;
    return m.TxtObjGet(l->Attrs[std::size_t(m.CPPos)].ObjectNo);
}

TRteObjectBase* TRteObjectEnv::GetAtCP() {
    TTextObj* e = TextObjectAtCP();
    return e ? e->Obj : nullptr;
}

TTextObj* TRteObjectEnv::TextObjectFindClosing(TTextObj* entry, bool select) {
    // Without an entry the object at the cursor is used.
    if (!entry)
        entry = TextObjectAtCP();
    // Only an opening object whose character the layout has found has a partner.
    if (!entry || !entry->TagFlag1 || entry->TagFlag2 || !entry->LayoutPar || !entry->LayoutLine)
        return nullptr;
    TParagraph* par = entry->LayoutPar;
    TLine* line = entry->LayoutLine;
    int pos = int(entry->LayoutIndex);
    int depth = 1;
    // Walks forward from the opening object, counting depth: opening A, opening B, closing B,
    // closing A go 1, 2, 1, 0, so closing A is found. Entries whose two flags are equal neither
    // open nor close.
    while (RteIncPos(par, line, pos)) {
        // The end-of-line place has no character, so it is skipped along with plain text.
        if (pos >= line->Len || !IsObjectChar(line, pos))
            continue;
        TTextObj* e = FEngine->TxtObjGet(line->Attrs[std::size_t(pos)].ObjectNo);
        if (!e || e == entry || e->TagFlag1 == e->TagFlag2)
            continue;
        depth += e->TagFlag1 ? 1 : -1;
        if (depth == 0) {
            if (select) {
                // Without a selection to extend, it starts at the opening object.
                if (!FEngine->SelPar1)
                    FEngine->Mark_Selection(entry->LayoutPar, entry->LayoutLine, int(entry->LayoutIndex),
                                            false, false);
                FEngine->Mark_Selection(par, line, pos + 1, true, true);
            }
            return e;
        }
    }
    return nullptr;
}

TRteObject* TRteObjectEnv::GetTextObject(int index) {
    // The index counts TRteObject entries only, in list order; other object bases are skipped, as
    // Count skips them too.
    int n = 0;
    for (TTextObj& e : FEngine->TextObjList)
        if (auto* object = dynamic_cast<TRteObject*>(e.Obj)) {
            if (n == index)
                return object;
            ++n;
        }
    return nullptr;
}

int TRteObjectEnv::Count() {
    int n = 0;
    for (TTextObj& e : FEngine->TextObjList)
        if (dynamic_cast<TRteObject*>(e.Obj))
            ++n;
    return n;
}

// ---- sizes and places --------------------------------------------------------------------------------

void TRteObjectEnv::TextObjectBounds(TTextObj* entry, int width, int height) {
    // The size in twips goes to the entry first. A positioned object also takes it itself and is
    // updated and repainted; an object in the text flow has its character marked again with the
    // object attribute, filtered to this entry's number, and the refresh callback runs when set.
    if (!entry)
        return;
    TRteRTFTextInput& m = *FEngine;
    entry->WidthTW = width;
    entry->HeightTW = height;
    m.TxtObjBounds(entry);
    if (entry->Anchor != rteotChar) {
        // The engine takes the object's size again: it must be the new one.
        if (entry->Obj)
            SetSize(entry->Obj, width, height);
        m.UpdateObject(entry->Obj);
        m.RePaint();
        return;
    }
    {
        TValueScope<int> only(m.MarkObjectFilter, entry->Number);
        m.MarkTextWithAttr(TWrtStyles{afsIsObject});
    }
    if (RefreshRequest)
        RefreshRequest();
}

void TRteObjectEnv::UpdateBounds(TRteObjectBase* obj) {
    // A call while an update runs returns at once, so a nested call starts no second pass over the
    // list.
    if (FUpdating)
        return;
    TValueScope<bool> guard(FUpdating, true);
    for (TTextObj& e : FEngine->TextObjList) {
        // A null object updates every entry that holds one.
        if (!e.Obj || (obj && e.Obj != obj))
            continue;
        TextObjectBounds(&e, WidthOf(e.Obj), e.Obj->HeightTW);
    }
}

void TRteObjectEnv::MoveTo(TRteObjectBase* obj, int x, int y) {
    // An object without an entry is not moved.
    MoveTextObjectTo(TextObjectForObj(obj), x, y);
}

void TRteObjectEnv::MoveTextObjectTo(TTextObj* entry, int x, int y) {
    if (!entry)
        return;
    // An object in the text flow is first made paragraph-anchored with its wrap kept; then the
    // offsets are stored.
    if (entry->Anchor == rteotChar)
        ConvertType(entry, rteotPar);
    entry->XOffset = x;
    entry->YOffset = y;
    FEngine->RePaint();
}

void TRteObjectEnv::ConvertType(TTextObj* entry, TTextObjType type) {
    // The entry's wrap is kept; a null entry passes automatic wrap and does nothing.
    ChangePositionMode(entry, type, entry ? entry->Wrap : rtewrAutomatic);
}

void TRteObjectEnv::ChangePositionMode(TTextObj* entry, TTextObjType type, TTextObjWrap wrap) {
    // The frame is hidden even when nothing changes.
    HideFrame();
    if (!entry || (entry->Anchor == type && entry->Wrap == wrap))
        return;
    TRteRTFTextInput& m = *FEngine;
    // An already positioned object changes in place: back into the text flow it is inserted as a
    // character, otherwise the visible part is reformatted.
    if (entry->Anchor != rteotChar) {
        entry->Anchor = type;
        entry->Wrap = wrap;
        if (type != rteotChar)
            m.ReformatVisible();
        else
            m.InsertTxtObject(entry);
    } else {
        // Where the object shows now, as a point of the text (pixels at 100 % zoom).
        int x = 0, y = 0;
        for (const TRteObjectRect& r : m.ObjectRects)
            if (r.Obj == entry) {
                const int zoom = std::max(m.Zooming, 1);
                // Screen pixels become pixels at 100 % zoom: 300 pixels at a zoom of 200 give
                // MulDiv(300, 100, 200) = 150.
                x = MulDiv(m.TwipToScreen(r.X - m.ScrollX) - m.ViewLeft - m.TextLeft - m.PageLeftOffset, 100,
                           zoom);
                y = MulDiv(m.TwipToScreen(r.Y + m.ScrollY) - m.ViewTop, 100, zoom);
            }
        int index = 0;
        // The paragraph index counts from the first paragraph up to the cursor paragraph, where
        // the converted object is anchored.
        for (TParagraph* p = m.FirstPar; p && p != m.CPPar; p = p->Next)
            ++index;
        m.TxtObjConvertType(entry, type, index, entry->XOffset, entry->YOffset, wrap);
        if (m.MoveObjectXYHook)
            m.MoveObjectXYHook(entry, std::max(x, 0), std::max(y, 0));
    }
    // The entry is marked not placed and given the engine's current part (WorkOn).
    entry->Placed = false;
    entry->Part = m.WorkOn;
}

void TRteObjectEnv::HideAll() {
    // Only objects that are being edited hide their windows.
    for (TTextObj& e : FEngine->TextObjList)
        if (auto* object = dynamic_cast<TRteObject*>(e.Obj); object && object->GetEditing())
            object->HideWindow();
}

void TRteObjectEnv::MoveToObject(TRteObjectBase* obj) {
    GotoObject(obj);
}

bool TRteObjectEnv::GotoObject(TRteObjectBase* obj) {
    // Searches the text from its start for the first object character whose entry holds the object
    // and puts the cursor there; true only when the object at the cursor then is that object. An
    // object with no character gives false.
    TRteRTFTextInput& m = *FEngine;
    if (!obj)
        return false;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i) {
                if (!IsObjectChar(l, i))
                    continue;
                TTextObj* e = m.TxtObjGet(l->Attrs[std::size_t(i)].ObjectNo);
                if (!e || e->Obj != obj)
                    continue;
                m.CPPar = p;
                m.CPLine = l;
                m.CPPos = i;
                m.ShowCursor();
                return GetAtCP() == obj;
            }
    return false;
}

bool TRteObjectEnv::GotoNext() {
    TRteRTFTextInput& m = *FEngine;
    TParagraph* p = m.CPPar;
    TLine* l = m.CPLine;
    int i = m.CPPos;
    if (!p || !l)
        return false;
    // The cursor place itself is tested first, so an object right at the cursor is found; the
    // cursor takes that character's attribute.
    do {
        if (i < l->Len && IsObjectChar(l, i)) {
            m.CPPar = p;
            m.CPLine = l;
            m.CPPos = i;
            m.ActAttr = l->Attrs[std::size_t(i)];
            m.ShowCursor();
            return true;
        }
    } while (RteIncPos(p, l, i));
    return false;
}

bool TRteObjectEnv::GotoPrior() {
    TRteRTFTextInput& m = *FEngine;
    TParagraph* p = m.CPPar;
    TLine* l = m.CPLine;
    int i = m.CPPos;
    if (!p || !l)
        return false;
    // Steps back before the first test, so an object at the cursor place is skipped.
    while (RteDecPos(p, l, i)) {
        if (i < l->Len && IsObjectChar(l, i)) {
            m.CPPar = p;
            m.CPLine = l;
            m.CPPos = i;
            m.ActAttr = l->Attrs[std::size_t(i)];
            m.ShowCursor();
            return true;
        }
    }
    return false;
}

void TRteObjectEnv::Update(TRteObjectBase* obj) {
    if (!obj)
        return;
    // Only a TRteObject refreshes itself; the engine's update runs for any object base.
    if (auto* object = dynamic_cast<TRteObject*>(obj))
        object->Refresh();
    FEngine->UpdateObject(obj);
}

bool TRteObjectEnv::UpdateName(const std::string& name) {
    // An empty name passes null to the engine's update and returns true; an unknown name returns
    // false.
    if (name.empty()) {
        FEngine->UpdateObject(nullptr);
        return true;
    }
    TRteObjectBase* obj = FindName(name);
    if (!obj)
        return false;
    Update(obj);
    return true;
}

// ---- deleting and checking -------------------------------------------------------------------------------

bool TRteObjectEnv::RemoveObjectChars(int number) {
    // Number 0 removes every object character; each character is marked for deletion and then
    // deleted paragraph by paragraph. True when any went; the caller reformats.
    TRteRTFTextInput& m = *FEngine;
    bool any = false;
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        bool marked = false;
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i)
                if (IsObjectChar(l, i) && (number == 0 || l->Attrs[std::size_t(i)].ObjectNo == number)) {
                    l->Attrs[std::size_t(i)].Style.Include(afsDelete);
                    marked = true;
                }
        if (marked) {
            m.DeleteMarkedChar(p);
            m.MarkForReformat(p);
            any = true;
        }
    }
    return any;
}

void TRteObjectEnv::DeleteSelected() {
    TRteRTFTextInput& m = *FEngine;
    // Without a selected object number nothing happens; afterwards the selection is cleared and
    // the visible part reformatted.
    if (m.SelectedObjectNo == 0)
        return;
    DeleteObject(m.TxtObjGet(m.SelectedObjectNo));
    m.SelectedObjectNo = 0;
    m.ReformatVisible();
}

void TRteObjectEnv::DeleteAllInPar() {
    // Only the cursor paragraph's object characters are removed, and the whole text is
    // reformatted.
    TRteRTFTextInput& m = *FEngine;
    TParagraph* p = m.CPPar;
    if (!p)
        return;
    bool marked = false;
    for (TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Len; ++i)
            if (IsObjectChar(l, i)) {
                l->Attrs[std::size_t(i)].Style.Include(afsDelete);
                marked = true;
            }
    if (!marked)
        return;
    m.DeleteMarkedChar(p);
    m.MarkForReformat(p);
    m.ReformatText(true);
}

void TRteObjectEnv::Delete(TRteObjectBase* obj) {
    DeleteObject(TextObjectForObj(obj));
}

void TRteObjectEnv::DeleteObject(TTextObj* entry) {
    // The frame is hidden first, even for a null entry.
    HideFrame();
    if (!entry)
        return;
    TRteRTFTextInput& m = *FEngine;
    SaveWholeText(rteutDeleteObject);
    // A selection naming this entry, by number or by pointer, is cleared so nothing points at the
    // deleted entry.
    if (m.SelectedObjectNo == entry->Number || m.SelectedTextObj == entry) {
        m.SelectedObjectNo = 0;
        m.SelectedObject = nullptr;
        m.SelectedTextObj = nullptr;
    }
    // Number and anchor are read before TxtObjDelete so that nothing of the entry is used after
    // it.
    const int number = entry->Number;
    const bool positioned = entry->Anchor != rteotChar;
    m.TxtObjDelete(number);
    // A positioned object has no character, so a repaint is enough; an object in the flow loses
    // its characters and the text is reformatted.
    if (positioned)
        m.RePaint();
    if (RemoveObjectChars(number))
        m.ReformatText(true);
}

void TRteObjectEnv::CheckAllObjects() {
    // Without a check handler nothing is checked. Each object character is checked in turn with
    // the cursor standing on it and UpdateLock held.
    HideFrame();
    TRteRTFTextInput& m = *FEngine;
    if (!m.OnTextObjectCheckProperties)
        return;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i) {
                if (!IsObjectChar(l, i))
                    continue;
                TAttr& a = l->Attrs[std::size_t(i)];
                TTextObj* e = m.TxtObjGet(a.ObjectNo);
                if (!e || !e->Obj)
                    continue;
                m.CPPar = p;
                m.CPLine = l;
                m.CPPos = i;
                TValueScope<bool> lock(m.UpdateLock, true);
                TRteObjectBase* obj = e->Obj;
                // The object knows its entry while it is checked, and the entry's slot, so that an
                // object freed by the check clears it.
                QPointer<TRteObjectBase> alive(obj);
                TTextObj* former = obj->TextObj;
                obj->TextObj = e;
                obj->EntrySlot = &e->Obj;
                struct TRestore {
                    QPointer<TRteObjectBase>& Alive;
                    TTextObj* Former;
                    TTextObj* Entry;
                    // On leaving each step the object, if still alive, forgets the slot and gets
                    // back its former entry, but only where they still are the ones set here.
                    ~TRestore() {
                        if (!Alive)
                            return;
                        if (Alive->EntrySlot == &Entry->Obj)
                            Alive->EntrySlot = nullptr;
                        if (Alive->TextObj == Entry)
                            Alive->TextObj = Former;
                    }
                } restore{alive, former, e};
                bool callAgain = false;
                TRteObjectBase* checked = obj;
                m.OnTextObjectCheckProperties(checked, callAgain);
                // A null result, or an entry slot cleared during the check, turns the character
                // into a blank without object attribute or number, and its paragraph is
                // reformatted; otherwise the entry takes the result, which may be a replacement.
                if (!checked || !e->Obj) {
                    // A removed object leaves a blank behind.
                    e->Obj = nullptr;
                    l->Chars[std::size_t(i)] = U' ';
                    a.Style.Exclude(afsIsObject);
                    a.ObjectNo = 0;
                    m.MarkForReformat(p);
                } else {
                    e->Obj = checked;
                }
            }
    // The cursor ends at the start of the text.
    m.CPPar = m.FirstPar;
    m.CPLine = m.FirstPar ? m.FirstPar->FirstLine : nullptr;
    m.CPPos = 0;
}

// ---- files ---------------------------------------------------------------------------------------------

std::unique_ptr<TRteObject> TRteObjectEnv::LoadObjectFromFile(const std::string& fileName, bool keepName) {
    // A null result is passed on; only a loaded object gets the file name when keepName is set.
    std::unique_ptr<TRteObject> object = RteLoadObjectFromFile(FOwner, fileName, false);
    if (object && keepName)
        object->SetFilename(fileName);
    return object;
}

std::unique_ptr<TRteObject> TRteObjectEnv::CreateObjectForExtension(const std::string& ext) {
    // Creation is forwarded with this environment's owner.
    return RteCreateObjectForExtension(FOwner, ext);
}

} // namespace kx
