// How the RTF reader's pictures, stored objects and fields become embedded objects: the reader hands
// each one over through its object hooks, which RteRegisterEngineClasses fills with these routines.
#include "richtext/model/reading/RteEngineClasses.h"

#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/objects/RteReadPicture.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/graphics/Bitmap.h"

#include <exception>

namespace kx {

namespace {

TRtePictureKind KindOf(TReadPictureTyp type) {
    switch (type) {
    case rpWMetafile:
        return rtepkWMetafile;
    case rpEMFMetafile:
        return rtepkEMFBlip;
    case rpDiBitmap:
        return rtepkDIBitmap;
    case rpWBitmap:
        return rtepkWBitmap;
    case rpBMPFile:
        return rtepkBMPFile;
    case rpPNGBitmap:
        return rtepkPNGBlip;
    case rpJPEGBitmap:
        return rtepkJPEGBlip;
    }
    return rtepkDIBitmap;
}

TRtePictureProps PropsOf(const TRteReadPicture& picture) {
    TRtePictureProps p;
    p.Kind = KindOf(picture.Type);
    p.PicW = picture.PicW;
    p.PicH = picture.PicH;
    p.PicWGoal = picture.PicWGoal;
    p.PicHGoal = picture.PicHGoal;
    p.ScaleX = picture.ScaleX;
    p.ScaleY = picture.ScaleY;
    p.BitsPerPixel = picture.BitsPerPixel;
    p.Planes = picture.Planes != 0 ? picture.Planes : 1;
    p.BytesPerRow = picture.BytesPerRow;
    p.MapMode = picture.MapMode;
    p.FileName = picture.FileName;
    return p;
}

} // namespace

void RteInstallReaderHooks() {
    TRteRtfObjectHooks& hooks = RteRtfObjectHooks;
    // A picture whose object cannot be made is left out of the text; the reading goes on.
    hooks.CreatePicture = [](TRteRtfReader&, const TRteReadPicture& picture) -> TRteObjectBase* {
        try {
            return RteCreatePictureObject(PropsOf(picture), picture.Data).release();
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    hooks.ReadObject = [](TRteRtfReader& reader, const std::string& data, int& tag, std::string& name,
                          int& width, int& height) -> TRteObjectBase* {
        return RteReadObjectData(reader.FMemo(), data, tag, name, width, height).release();
    };
    // The document's background picture (a BMP file) becomes the text's background picture when the
    // text takes backgrounds from what it loads; one that cannot be read is left out by the reader.
    // It shows behind the text on screen; printed pages get no background.
    hooks.LoadBackground = [](TRteRTFText& text, const TRteReadPicture& picture) {
        auto* io = dynamic_cast<TRteRTFTextIo*>(&text);
        if (!io || !io->BackgroundLoadFromFile)
            return;
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromBmp(picture.Data);
        io->BackgroundBitmap = std::move(bitmap);
        io->DrawObjectBackground = true;
        io->BackgroundKeep = 1;
    };
    // A field becomes a field object when its text can be computed: by the field object itself (page
    // numbers, page count, date, time, paragraph number) or by the editor's OnTextFieldGetText. Any
    // other field keeps the result text the file gives, which a field object could only show as
    // "<TYPE>".
    hooks.CreateField = [](TRteRtfReader& reader, const std::string& type, const std::string& mask,
                           const std::string& objectName) -> TRteObjectBase* {
        const auto* io = dynamic_cast<const TRteRTFTextIo*>(reader.FMemo());
        if (!RteFieldHasOwnText(type) && !(io && io->OnTextFieldGetText))
            return nullptr;
        return RteCreateFieldObject(type, mask, objectName).release();
    };
}

} // namespace kx
