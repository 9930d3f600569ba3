// The rich-text control's pictures and other embedded objects: inserted with a tag, a size or from
// a file through the object environment, found by position, resized, and their pictures read and
// exchanged by tag. Objects inserted with a tag are named "_TAG" and the tag in decimal.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/reading/RteRTFReader.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Metafile.h"

#include <QPointer>

namespace kx {

namespace {

// Objects inserted with a nonzero tag get this name, and PicGetObj and PicExchangeObj find them
// again by the same name: tag 42 gives "_TAG42".
std::string TagName(int tag) {
    return "_TAG" + std::to_string(tag);
}

} // namespace

// ---- finding ---------------------------------------------------------------------------------------------

bool TRteCustomRichText::PicFindNext(int& id, int& position, TGraphic*& object) {
    // FindMark fills id and position from the next picture mark. The object is then looked up by
    // treating id as a tag. PicGetObj's result is not checked, so object keeps whatever it held
    // before when no tagged image matches.
    if (!FindMark(TSearchKind::Picture, TSearchWay::Next, id, position))
        return false;
    PicGetObj(id, object);
    return true;
}

bool TRteCustomRichText::PicFindPrior(int& id, int& position, TGraphic*& object) {
    // This is the same lookup as PicFindNext, using the prior picture mark.
    if (!FindMark(TSearchKind::Picture, TSearchWay::Prior, id, position))
        return false;
    PicGetObj(id, object);
    return true;
}

bool TRteCustomRichText::PicAt(int& id, int& position, TGraphic*& object) {
    // This is the same lookup as PicFindNext, using the picture mark at the position.
    if (!FindMark(TSearchKind::Picture, TSearchWay::At, id, position))
        return false;
    PicGetObj(id, object);
    return true;
}

// ---- inserting -------------------------------------------------------------------------------------------

int TRteCustomRichText::PicTagInsert(TRteObjectSource object, int tag, int width, int height,
                                     bool /*unused*/) {
    // An empty source, or a control that refuses changes, inserts nothing and returns 0 without
    // reporting a change.
    if (!object.Assigned() || !Changing())
        return 0;
    // Tag 0 inserts an unnamed object. The tag and the size are passed to the engine, and the
    // engine's object number is what callers get back.
    const int number = TextObjects()->InsertNameLinkWH(
        std::move(object), tag != 0 ? TagName(tag) : std::string(), "", tag, width, height);
    Changed();
    return number;
}

int TRteCustomRichText::PicInsert(TRteObjectSource object, int width, int height) {
    const int number = PicTagInsert(std::move(object), 0, width, height, false);
    Changed();
    return number;
}

int TRteCustomRichText::PicFileInsert(TRteObjectSource object, const std::string& fileName, int width,
                                      int height, int /*align*/) {
    // Without a given object, one is loaded from the file. A width or height of 0 or below takes
    // the loaded contents' own width or height.
    if (!object.Assigned()) {
        RteObjectsInit();
        std::unique_ptr<TRteObject> loaded = TextObjects()->LoadObjectFromFile(fileName, false);
        // A file that cannot be loaded returns 0 before any change is reported.
        if (!loaded)
            return 0;
        if (width <= 0)
            width = loaded->ContentsWidth();
        if (height <= 0)
            height = loaded->ContentsHeight();
        object = TRteObjectSource(std::move(loaded));
    }
    int number = 0;
    // A loaded object is still inserted only if the control allows a change. The file name is
    // stored as the object's link.
    if (object.Assigned() && Changing())
        number = TextObjects()->InsertNameLinkWH(std::move(object), "", fileName, 0, width, height);
    Changed();
    return number;
}

TRteObject* TRteCustomRichText::InsertGraphicObject(const std::string& className, int width, int height) {
    TRteRTFTextInput& m = *Memo();
    // A read-only control returns null and leaves LastError alone. Otherwise a refused change sets
    // ecNoChangeAllowed.
    if (ReadOnly())
        return nullptr;
    if (!Changing()) {
        m.LastError = ecNoChangeAllowed;
        return nullptr;
    }
    RteObjectsInit();
    std::unique_ptr<TRteObject> object = CreateTRteTOClass(this, className);
    object->SetWriteRTFMode(TRteObject::wobOnlyRTF);
    object->Font().SetStyle(0);
    object->SetParentColor(false);
    object->SetParentFont(false);
    // A width or height of 0 or below keeps the object's own size.
    if (width > 0)
        object->SetWidthTW(width);
    if (height > 0)
        object->SetHeightTW(height);
    // The QPointer keeps watching the object after ownership moves into the text store. If the
    // object is destroyed during insertion, the returned pointer is null. An object number of 0
    // also yields null.
    QPointer<TRteObject> inserted(object.get());
    const int number = TextObjects()->Insert(std::move(object));
    Changed();
    return number != 0 ? inserted.data() : nullptr;
}

// ---- sizes and pictures ----------------------------------------------------------------------------------

void TRteCustomRichText::PicRefresh() {
    Memo()->MarkTextWithAttr(TWrtStyles{afsIsObject});
    Refresh();
}

bool TRteCustomRichText::PicBounds(int id, int /*unused*/, int width, int height) {
    TRteRTFTextInput& m = *Memo();
    // Here id is the engine's text-object number, not a tag as in PicGetObj.
    TTextObj* e = m.TxtObjGet(id);
    bool done = false;
    if (e && Changing()) {
        // Only a TRteObject gets its own size set. The entry's stored size and bounds are updated
        // for every kind of object.
        if (auto* object = dynamic_cast<TRteObject*>(e->Obj)) {
            object->SetWidthTW(width);
            object->SetHeightTW(height);
        }
        e->WidthTW = width;
        e->HeightTW = height;
        m.TxtObjBounds(e);
        done = true;
    }
    Changed();
    return done;
}

bool TRteCustomRichText::PicClickEvent(int /*unused1*/, int /*unused2*/, TNotifyEvent handler) {
    FPicClickEvent = std::move(handler);
    return true;
}

bool TRteCustomRichText::PicGetObj(int tag, TGraphic*& object) {
    // Only image objects count. An image without a picture still returns true, with object set to
    // null.
    auto* image = dynamic_cast<TRteOImageObject*>(Memo()->ObjectFind(TagName(tag)));
    if (!image)
        return false;
    TPicture* picture = image->GetPicture();
    object = picture ? picture->Graphic() : nullptr;
    return true;
}

bool TRteCustomRichText::PicExchangeObj(int tag, int /*unused*/, const TRteObjectSource& object,
                                        int /*unused2*/, int /*unused3*/) {
    auto* image = dynamic_cast<TRteOImageObject*>(Memo()->ObjectFind(TagName(tag)));
    bool done = false;
    // The exchange needs a tagged image that has a picture. Only a bitmap or a metafile replaces
    // that picture. Any other graphic, or a source with none, leaves the picture as it is, and
    // true is still returned.
    if (image && image->GetPicture()) {
        // The source's own graphic is used first, and its picture's graphic only when it has none.
        const TGraphic* g = object.Graphic();
        if (!g && object.Picture())
            g = object.Picture()->Graphic();
        if (g && (dynamic_cast<const TBitmap*>(g) || dynamic_cast<const TMetafile*>(g)))
            image->GetPicture()->SetGraphic(g);
        done = true;
    }
    Changed();
    return done;
}

} // namespace kx
