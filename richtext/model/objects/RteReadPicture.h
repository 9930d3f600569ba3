// What the RTF reader hands to the engine's object classes: the state of one picture as it was read
// (kind, sizes, placement, the bytes exactly as they stood in the file), and the hooks through which
// the object classes make objects of pictures, picture files, engine objects and fields.
//
// Until an object class library fills the hooks, the reader keeps each picture as a
// TRteReadPictureObject holding this record, so that nothing read is lost and the object classes can
// take the pictures over; a field without a field object shows its result text.
#pragma once

#include "richtext/model/store/RteObjectBase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TRteRTFText;
class TRteRtfReader;

// Kinds of picture data.
enum TReadPictureTyp : std::uint8_t {
    rpWMetafile,   // \wmetafile: a Windows metafile after 22 bytes kept free for its placeable header
    rpEMFMetafile, // \emfblip
    rpDiBitmap,    // \dibitmap: a device-independent bitmap without file header
    rpWBitmap,     // \wbitmap: a device-dependent bitmap
    rpBMPFile,     // \wbmpfile, \kxbackbmp: a whole bitmap file
    rpPNGBitmap,   // \pngblip
    rpJPEGBitmap,  // \jpegblip
};

// What the anchoring keywords ask for.
enum TReadPictureAnchor : std::uint8_t { rpaChar, rpaParagraph, rpaPage };

struct TRteReadPicture {
    TReadPictureTyp Type = rpWMetafile;
    std::int32_t PicW = 0, PicH = 0;         // \picw, \pich: the data's own size
    std::int32_t PicWGoal = 0, PicHGoal = 0; // \picwgoal, \pichgoal: twips
    std::int32_t ScaleX = 0, ScaleY = 0;     // \picscalex, \picscaley: percent, 0 when not given
    std::int32_t BitsPerPixel = 0, Planes = 0, BytesPerRow = 0;
    std::int32_t MapMode = 0; // \wmetafile n
    std::string FileName;     // \picfile, INCLUDEPICTURE
    std::string Data;         // the bytes as read
    // Placement of a picture anchored to its paragraph or page.
    TReadPictureAnchor Anchor = rpaChar;
    std::int32_t RelX = 0, RelY = 0;
    std::int32_t Wrap = 0; // 0-3, as TTextObjWrap
    // An engine object's tag and size (\kxobjtag, \kxobjw, \kxobjh).
    std::int32_t ObjTag = 0, ObjWidth = 0, ObjHeight = 0;
    // The shown size in twips (the goal sizes scaled), 0 when the file gives none.
    std::int32_t WidthTW = 0, HeightTW = 0;
    // The object class the picture calls for: the extension of the class's data (".WMF" for
    // metafiles, ".BMP" for every other kind, the file's own for a picture file), or the OLE class
    // for an OLE object.
    std::string Extension;
    std::string ClassName;
    // An OLE object's data, class and name (read only with RteActivateOleSupport).
    std::string ObjData, ObjClass, ObjName;
};

// A picture kept as read, for the object classes to take over.
class TRteReadPictureObject : public TRteObjectBase {
public:
    explicit TRteReadPictureObject(TRteReadPicture picture);

    int ContentsWidth() override;
    int ContentsHeight() override;

    TRteReadPicture Picture;
};

// The object classes' side of reading RTF. Every hook is optional.
struct TRteRtfObjectHooks {
    // A picture, a picture file (Picture.FileName set) or an OLE object: the object that shows it,
    // or nil to leave it out. The reader adds the object to the text, sizes and anchors it. The
    // reader's own picture state stays readable during the call. Unassigned: a
    // TRteReadPictureObject.
    std::function<TRteObjectBase*(TRteRtfReader& reader, const TRteReadPicture& picture)> CreatePicture;
    // An engine object stored by this engine (\zeroziv data): the object with its tag, name and
    // size, or nil when the data cannot be read. Unassigned: engine objects are left out.
    std::function<TRteObjectBase*(TRteRtfReader& reader, const std::string& data, int& tag, std::string& name,
                                  int& width, int& height)>
        ReadObject;
    // The text's background picture (\kxbackbmp), a whole bitmap file. Unassigned: not loaded.
    std::function<void(TRteRTFText& text, const TRteReadPicture& picture)> LoadBackground;
    // A field object for a field type other than the ones the reader knows, given its type, mask
    // and the object name "#" + type + "FIELD"; nil leaves the field's result text in place.
    // Unassigned: the result text stays.
    std::function<TRteObjectBase*(TRteRtfReader& reader, const std::string& type, const std::string& mask,
                                  const std::string& objectName)>
        CreateField;
};

// The hooks in force; set once at start-up by the object classes.
extern TRteRtfObjectHooks RteRtfObjectHooks;

} // namespace kx
