// How the RTF reader reads pictures, embedded objects and text written with its line breaks. A
// picture's keywords fill the picture state; at the end of its group the picture is handed to the
// object classes (RteRtfObjectHooks), and the object they make is added to the text at the place
// of the picture, sized and anchored as the file says.
#include "richtext/model/reading/RteRTFReader.h"

#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace kx {

namespace {

// The extension of a file name, dot included, in upper case.
std::string UpperExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return ext;
}

bool IsTextDestination(TRDS rds) {
    return rds == rdsNorm || rds == rdsField || rds == rdsHeader || rds == rdsFooter;
}

} // namespace

void TRteRtfReader::PictureProp(int prop, int param) {
    TRteReadPicture& p = Picture;
    switch (prop) {
    case ipropPicWBitmap:
        p.Type = rpWBitmap;
        break;
    case ipropPicType: {
        static const TReadPictureTyp types[] = {rpDiBitmap, rpPNGBitmap, rpJPEGBitmap, rpEMFMetafile};
        p.Type = types[std::clamp(param, 0, 3)];
        break;
    }
    case ipropPicWMetafile:
        p.Type = rpWMetafile;
        p.MapMode = param;
        // Room for the placeable-metafile header, which the picture's object writes.
        if (PictureOpen && p.Data.empty()) {
            p.Data.assign(22, '\0');
            FPictureDataStart = 22;
        }
        break;
    case ipropPicBmpFile:
        p.Type = rpBMPFile;
        break;
    case ipropPicW:
        p.PicW = param;
        break;
    case ipropPicH:
        p.PicH = param;
        break;
    case ipropPicWGoal:
        p.PicWGoal = param;
        break;
    case ipropPicHGoal:
        p.PicHGoal = param;
        break;
    case ipropPicScaleX:
        p.ScaleX = param;
        break;
    case ipropPicScaleY:
        p.ScaleY = param;
        break;
    case ipropPicBitsPixel:
        p.BitsPerPixel = param;
        break;
    case ipropPicPlanes:
        p.Planes = param;
        break;
    case ipropPicWidthBytes:
        p.BytesPerRow = param;
        break;
    case ipropAnchor:
        p.Anchor = param == 1 ? rpaParagraph : param == 2 ? rpaPage : rpaChar;
        break;
    case ipropRelX:
        p.RelX = param;
        break;
    case ipropRelY:
        p.RelY = param;
        break;
    case ipropPicWrap:
        p.Wrap = std::clamp(param, 0, 3);
        break;
    case ipropObjTag:
        p.ObjTag = param;
        break;
    case ipropObjWidth:
        p.ObjWidth = param;
        break;
    case ipropObjHeight:
        p.ObjHeight = param;
        break;
    default:
        break;
    }
}

void TRteRtfReader::ObjectProp(int prop, int param) {
    switch (prop) {
    case ipropObject:
        if (RteActivateOleSupport) {
            ObjClass.clear();
            ObjName.clear();
            ObjData.clear();
            FObjHalf = -1;
            FObjectDepth = Depth;
        }
        break;
    case ipropObjUpdate:
        ObjUpdate = true;
        break;
    case ipropObjW:
        ObjWidth = param;
        break;
    case ipropObjH:
        ObjHeight = param;
        break;
    default:
        // \result: the object's result part, a picture read as any other, follows
        break;
    }
}

TRDS TRteRtfReader::TextDestination() const {
    auto pictureDest = [](TRDS r) { return r == rdsPicture || r == rdsPictureName || r == rdsRteTObject; };
    if (!pictureDest(Rds) && Rds != rdsFldInst)
        return Rds;
    for (auto s = FStack.rbegin(); s != FStack.rend(); ++s)
        if (!pictureDest(s->Rds) && s->Rds != rdsFldInst)
            return s->Rds;
    return rdsNorm;
}

void TRteRtfReader::MakePicture(const std::string& fileName, int width, int height) {
    TRteRTFText* memo = FMemo();
    // A text without attributes keeps no objects, and a picture outside the text has no place.
    if (!memo->IsRich() || !IsTextDestination(TextDestination()))
        return;
    if (Picture.ScaleX != 0)
        width = MulDiv(width, Picture.ScaleX, 100);
    if (Picture.ScaleY != 0)
        height = MulDiv(height, Picture.ScaleY, 100);
    // A size that cannot be shown on any page is refused before anything is made for it.
    if (width < 0 || height < 0 || width > RtfMaxPictureTwips || height > RtfMaxPictureTwips)
        return;
    TRteReadPicture picture = Picture;
    picture.WidthTW = width;
    picture.HeightTW = height;
    const TRteRtfObjectHooks& hooks = RteRtfObjectHooks;
    auto create = [&]() -> TRteObjectBase* {
        return hooks.CreatePicture ? hooks.CreatePicture(*this, picture) : new TRteReadPictureObject(picture);
    };

    const std::string name = fileName.empty() ? Picture.FileName : fileName;
    if (!name.empty()) {
        picture.FileName = name;
        picture.Extension = UpperExtension(name);
        AddObject(create(), false, width, height, picture);
        return;
    }
    if (PictureIsObject) {
        // An object of this engine, with its own data; the picture that stands for it in other
        // readers follows and is skipped.
        if (!hooks.ReadObject)
            return;
        TRteObjectBase* read = nullptr;
        int tag = 0, w = 0, h = 0;
        std::string objName;
        try {
            read = hooks.ReadObject(*this, Picture.Data, tag, objName, w, h);
        } catch (...) {
            read = nullptr; // an object that cannot be read is left out
        }
        if (!read)
            return;
        if (read->ObjName.empty())
            read->ObjName = objName;
        FObjectJustRead = true;
        FSkipNextPicture = true;
        TTextObj* existing = objName.empty() ? nullptr : memo->TxtObjFind(objName);
        if (existing && existing->Obj) {
            delete read;
            AddObject(existing->Obj, true, w, h, picture);
        } else {
            AddObject(read, false, w, h, picture);
        }
        return;
    }
    if (PictureIsBackground) {
        if (hooks.LoadBackground) {
            try {
                hooks.LoadBackground(*memo, picture);
            } catch (...) {
                // a background that cannot be read is left out
            }
        }
        return;
    }
    picture.Extension = picture.Type == rpWMetafile ? ".WMF" : ".BMP";
    if (RteActivateOleSupport && FObjectDepth >= 0) {
        picture.ClassName = RteOleSupportClassName;
        picture.ObjData = ObjData;
        picture.ObjClass = ObjClass;
        picture.ObjName = ObjName;
    }
    AddObject(create(), false, width, height, picture);
}

void TRteRtfReader::AddObject(TRteObjectBase* obj, bool shared, int width, int height,
                              const TRteReadPicture& picture) {
    if (!obj)
        return;
    std::unique_ptr<TRteObjectBase> owned(shared ? nullptr : obj);
    if (FObjectsAdded >= RtfMaxObjects)
        return;
    TRteRTFText* memo = FMemo();
    obj->RTFEngine = memo;
    TTextObj* e = memo->TxtObjAdd(obj);
    owned.release();
    ++FObjectsAdded;
    if (width != 0 || height != 0) {
        e->WidthTW = width;
        e->HeightTW = height;
        if (!shared) {
            obj->WidthTW = width;
            obj->HeightTW = height;
        }
    } else if (!shared) {
        e->WidthTW = obj->WidthTW = obj->ContentsWidth();
        e->HeightTW = obj->HeightTW = obj->ContentsHeight();
    }
    e->Part = !FSpecialOpen ? rteBody : FSpecialIsHeader ? rteHeader : rteFooter;
    if (picture.Anchor != rpaChar) {
        e->Anchor = picture.Anchor == rpaParagraph ? rteotPar : rteotPage;
        e->AnchorIndex = picture.Anchor == rpaParagraph ? ParCounter : FPageCount;
        e->XOffset = picture.RelX;
        e->YOffset = picture.RelY;
        e->Wrap = TTextObjWrap(std::clamp(picture.Wrap, 0, 3));
        return;
    }
    TAttr a = CurAttr;
    a.ObjectNo = e->Number;
    if (TextDestination() == rdsField && FFieldKind == fkMerge)
        a.Style.Include(afsAutomatic);
    FRow.Defining = false;
    TextPrinted = true;
    StoreText(RteObjectChar, a);
}

void TRteRtfReader::FormattedProp(int prop, int param) {
    switch (prop) {
    case ipropFormatted: {
        // The engine's own form data take no line breaks from the text.
        const auto* io = dynamic_cast<const TRteRTFTextIo*>(FMemo());
        if (param == 0 || Header->LoadOptions.Has(soIgnoreWordwrapInformation) ||
            (io && io->ReadingFormData)) {
            LineCapacity = 60;
            WordwrapInfoMode = 0;
            FFormatted = false;
        } else {
            LineCapacity = 400;
            WordwrapInfoMode = 1;
            FFormatted = true;
        }
        break;
    }
    case ipropLineInfo: {
        // The height of the line just written, negative after a paragraph's last line.
        if (!FFormatted || !ParagraphReached() || !CurLine)
            break;
        const auto height =
            std::uint16_t(std::min<long long>(std::llabs(static_cast<long long>(param)), 0xFFFF));
        CurLine->LineReserved[0] = std::uint8_t(height & 0xFF);
        CurLine->LineReserved[1] = std::uint8_t(height >> 8);
        FMemo()->ReAllocLine(CurLine, CurLine->Len + 2);
        CurLine->Flags.Include(listPreformatted);
        if (param > 0) {
            FMemo()->NewLine(CurLine, LineCapacity);
            LineCount = 0;
        }
        break;
    }
    case ipropLineNewPage:
        if (ParagraphReached() && CurLine)
            CurLine->Flags.Include(listAutoNewPage);
        break;
    default:
        break;
    }
}

} // namespace kx
