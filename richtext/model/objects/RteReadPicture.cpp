/*
 * Wraps one picture record, as the RTF reader read it, in an object that takes the record's file
 * name and tag and reports the record's shown size.
 */
#include "richtext/model/objects/RteReadPicture.h"

#include <utility>

namespace kx {

TRteRtfObjectHooks RteRtfObjectHooks;

TRteReadPictureObject::TRteReadPictureObject(TRteReadPicture picture)
    : TRteObjectBase(nullptr), Picture(std::move(picture)) {
    FileName = Picture.FileName;
    ObjTag = Picture.ObjTag;
}

int TRteReadPictureObject::ContentsWidth() {
    // A size of 0 or less falls back to the base class's contents size.
    return Picture.WidthTW > 0 ? Picture.WidthTW : TRteObjectBase::ContentsWidth();
}

int TRteReadPictureObject::ContentsHeight() {
    return Picture.HeightTW > 0 ? Picture.HeightTW : TRteObjectBase::ContentsHeight();
}

} // namespace kx
