// Picture objects: TRteOImageObject, the picture object in general; TRteOImage, which holds a
// bitmap or a metafile, paints it on screen and paper (transparently when asked), and writes and
// reads it as an RTF picture and an HTML IMG tag; and TRteOPaintBox, whose bitmap the application
// paints in an event. The format classes (GIF, JPEG, PNG, ...) derive from TRteOImage.
#pragma once

#include "richtext/model/objects/RteObject.h"

#include "platform/graphics/Graphic.h"

#include <functional>
#include <memory>
#include <string>

namespace kx {

class TBitmap;
class TMetafile;
class TRteOImageObject;

// Screen resolution of layout and of pictures without one.
constexpr int RteScreenPixelsPerInch = 96;

// Writes a picture as a file for HTML: in the folder path, preferably in the format ext (".GIF",
// ".JPG"; empty for any), returning the file's name in fileName and setting done.
using TRteHTMLCreateImageHook =
    std::function<void(TRteOImageObject* sender, const std::string& path, std::string& fileName,
                       const std::string& ext, TBitmap* bitmap, bool& done)>;
extern TRteHTMLCreateImageHook RteGLHTMLCreateImageEvent;

// The kinds of RTF picture data.
enum TRtePictureKind {
    rtepkWMetafile, // \wmetafile: a Windows metafile after 22 bytes kept free for its placeable header
    rtepkEMFBlip,   // \emfblip: an enhanced metafile
    rtepkDIBitmap,  // \dibitmap: header, colour table and rows of a device-independent bitmap
    rtepkWBitmap,   // \wbitmap: the rows of a device-dependent bitmap
    rtepkBMPFile,   // \wbmpfile: a whole bitmap file
    rtepkPNGBlip,   // \pngblip
    rtepkJPEGBlip,  // \jpegblip
};

// What the RTF reader knows of a picture when it hands its data to the object.
struct TRtePictureProps {
    TRtePictureKind Kind = rtepkWMetafile;
    int PicW = 0, PicH = 0;         // \picw, \pich: the data's own size
    int PicWGoal = 0, PicHGoal = 0; // \picwgoal, \pichgoal: twips
    int ScaleX = 100, ScaleY = 100; // \picscalex, \picscaley: percent
    int BitsPerPixel = 0;           // \wbmbitspixel
    int Planes = 1;                 // \wbmplanes
    int BytesPerRow = 0;            // \wbmwidthbytes
    int MapMode = 0;                // \wmetafile n
    std::string FileName;           // a linked picture (INCLUDEPICTURE)
};

// The reader side of ReadRTFCode: an object reads its picture only while CurrentIO is one of these.
class TRteRTFPictureSource {
public:
    virtual const TRtePictureProps& PictureProps() const = 0;

protected:
    ~TRteRTFPictureSource() = default;
};

// Gives an object an RTF picture as the RTF reader does: the properties and the data bytes (for a
// \wmetafile picture with 22 free bytes in front).
void RteReadRTFPicture(TRteObject& object, const TRtePictureProps& props, const std::string& data);

// The object for an RTF picture, with the picture read into it: an object of the class registered
// for the picture's format (".PNG" for \pngblip, ".JPG" for \jpegblip, ".EMF" and ".WMF" for
// metafiles, ".BMP" for the bitmap kinds; for a linked picture its file's extension, else ".BMP").
// What the RTF reader's picture hook makes of each picture.
std::unique_ptr<TRteObject> RteCreatePictureObject(const TRtePictureProps& props, const std::string& data);

class TRteOImageObject : public TRteObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray Picture READ PictureData WRITE SetPictureData)
public:
    explicit TRteOImageObject(TComponent* owner);

    virtual TPicture* GetPicture() { return nullptr; }
    virtual void SetPicture(const TPicture& /*picture*/) {}
    // The file extension (with the dot) in which the picture should be exported for HTML.
    virtual std::string PreferredFormat() { return FPreferredFormat; }

    // A bitmap or metafile goes into the picture; anything else raises EConvertError.
    virtual void Assign(const TGraphic& source);
    // The picture's size in twips at the screen's resolution; 1001 x 721 without a picture.
    int ContentsWidth() override;
    int ContentsHeight() override;
    void PrepareHTMLCode(const std::string& path) override;
    TBitmap* GetHandle(std::unique_ptr<TGraphic>& owner, const void*& data, int& size) override;
    // A name in the folder path with the prefix "PIC" and the extension ext that no file has yet.
    void CreateImageFileName(const std::string& path, const std::string& ext, std::string& fileName);

protected:
    // The picture's graphic when it holds a bitmap or a metafile.
    TBitmap* PictureBitmap();
    TMetafile* PictureMetafile();

    std::string FPreferredFormat;

private:
    // The picture in the component data: the graphic's class name and its file.
    QByteArray PictureData();
    void SetPictureData(const QByteArray& data);
};

class TRteOImage : public TRteOImageObject {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileNameProp WRITE SetFileNameProp)
    Q_PROPERTY(bool Transparent READ GetTransparent WRITE SetTransparent)
    Q_PROPERTY(int TransparentColor READ GetTransparentColor WRITE SetTransparentColor)
public:
    explicit TRteOImage(TComponent* owner);
    ~TRteOImage() override;

    TPicture* GetPicture() override { return FPicture.get(); }
    void SetPicture(const TPicture& picture) override { FPicture->Assign(picture); }

    using TRteOImageObject::Assign;
    void Assign(const TPicture& source);
    void Assign(const TRteOImageObject& source);

    void Paint() override;
    void Show() override {}
    void Hide() override {}
    std::string CopyDataToClipboard(int& format, int& palette) override;
    void WriteRTFCode(TStream& stream) override;
    void WriteHTMLCode(TStream& stream, const std::string& path) override;
    void ReadRTFCode(TStream* data) override;
    bool ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) override;
    // By StoredExt: "BMP" reads a bitmap, "WMF" or "EMF" a metafile; anything else nothing.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    std::string GetFilter() override;
    std::string CurrentExt() override;
    bool IsPropertyStored(const QMetaProperty& property) const override;

    bool GetTransparent() const { return Transparent; }
    void SetTransparent(bool value) { Transparent = value; }
    TColor GetTransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor value) { FTransparentColor = value; }

protected:
    // Draws the picture on paper into r as the printer codes it: the bitmap's rows in their own
    // depth (or, in a class that keeps it, the data a PDF file holds as it stands: the picture's own
    // file); false on other devices, and the picture is drawn from its pixels.
    virtual bool PaintCoded(TCanvas& canvas, const TRect& r);

    std::unique_ptr<TPicture> FPicture;

private:
    QString FileNameProp() const { return QString::fromStdString(FileName); }
    void SetFileNameProp(const QString& v) { FileName = v.toStdString(); }
    void ReadDIBitmap(const std::string& data);
    void ReadWBitmap(const TRtePictureProps& p, const std::string& data);
    void ReadWMetafile(const TRtePictureProps& p, std::string data);

    TColor FTransparentColor = clDefault;
};

// A picture that the application paints in OnPaint.
class TRteOPaintBox : public TRteOImage {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ GetStretch WRITE SetStretch)
    Q_PROPERTY(kx::TFont Font READ GetFont WRITE SetFont)
    Q_PROPERTY(int Color READ GetColor WRITE SetColor)
public:
    explicit TRteOPaintBox(TComponent* owner) : TRteOImage(owner) {}

    void Paint() override;
    // The picture's bitmap canvas (the picture becomes a bitmap first).
    TCanvas& GetCanvas();
    bool GetStretch() const { return FStretch; }
    void SetStretch(bool value) { FStretch = value; }

    TNotifyEvent OnPaint;
    // Set while OnPaint runs.
    bool InPaintEvent = false;

private:
    bool FStretch = false;
};

} // namespace kx
