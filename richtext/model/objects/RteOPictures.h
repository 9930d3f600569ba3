// The picture objects of the other picture file formats: each decodes its file through the imaging
// library into the object's bitmap, which is what is painted and written to RTF, and (except GIF)
// keeps the file's bytes as they were read, so that its object data carry the file unchanged.
#pragma once

#include "richtext/model/objects/RteOImage.h"

#include <memory>
#include <string>

namespace kx {

class TDibGraphic;
class TGIFImage;

// JPEG pictures are decoded in grey when set.
extern bool RteLoadJPEGAsGrayscale;

// Registers the format classes with their extensions and installs the HTML picture hooks (GIF
// first, then JPEG, each calling the one before it); part of RteObjectsInit.
void RteRegisterPictureClasses();

// The common part of the formats that keep the file's bytes: a load in the own format keeps the
// bytes and decodes them into the picture's bitmap; a load in another format (a bitmap or
// metafile) drops them; saving in the own format writes the bytes back unchanged.
class TRteOFileImage : public TRteOImage {
    Q_OBJECT
public:
    // A new decoder of the format (the imaging library's graphic class).
    using TDecoderFactory = std::unique_ptr<TDibGraphic> (*)();

    TRteOFileImage(TComponent* owner, const char* ownExt, TDecoderFactory decoder);
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    std::string CurrentExt() override;

    // The file's bytes; empty when the picture was not loaded in the own format.
    const std::string& FileBytes() const { return FBytes; }
    bool HasBytes() const { return FHasBytes; }

protected:
    // Whether StoredExt names the own format.
    virtual bool IsOwnExt(const std::string& upperExt) const { return upperExt == FOwnExt; }
    // Called with the decoder before it reads the file.
    virtual void Decoding(TDibGraphic& /*image*/) {}
    // Called with the decoded image before it goes into the bitmap.
    virtual void Decoded(TDibGraphic& /*image*/) {}

    const char* FOwnExt;
    TDecoderFactory FDecoder;
    std::string FBytes;
    bool FHasBytes = false;
};

class TRteOJpgImage : public TRteOFileImage {
    Q_OBJECT
public:
    explicit TRteOJpgImage(TComponent* owner);
    std::string CurrentExt() override;
    // The bitmap, and the JPEG file's bytes when they are kept.
    TBitmap* GetHandle(std::unique_ptr<TGraphic>& owner, const void*& data, int& size) override;
    // The picture's own size, also when its pixels were decoded at a reduced scale.
    int ContentsWidth() override;
    int ContentsHeight() override;

protected:
    bool IsOwnExt(const std::string& upperExt) const override {
        return upperExt == "JPG" || upperExt == "JPEG";
    }
    // A picture whose printed size the document gives is decoded at the scale it prints at.
    void Decoding(TDibGraphic& image) override;
    void Decoded(TDibGraphic& image) override;
    // The JPEG file as it is, when the picture shows as the file holds it.
    bool PaintCoded(TCanvas& canvas, const TRect& r) override;

private:
    int FFileWidth = 0; // the file's own size, 0 before a load in the own format
    int FFileHeight = 0;
};

class TRteODCXImage : public TRteOFileImage {
    Q_OBJECT
public:
    explicit TRteODCXImage(TComponent* owner);
};

class TRteOICOImage : public TRteOFileImage {
    Q_OBJECT
public:
    explicit TRteOICOImage(TComponent* owner);
};

class TRteOPCXImage : public TRteOFileImage {
    Q_OBJECT
public:
    explicit TRteOPCXImage(TComponent* owner);
};

class TRteOPNGImage : public TRteOFileImage {
    Q_OBJECT
public:
    explicit TRteOPNGImage(TComponent* owner);
};

class TRteOTGAImage : public TRteOFileImage {
    Q_OBJECT
public:
    explicit TRteOTGAImage(TComponent* owner);
};

class TRteOTIFImage : public TRteOFileImage {
    Q_OBJECT
public:
    explicit TRteOTIFImage(TComponent* owner);
};

// A GIF picture: the GIF image is kept for the object's lifetime and written back encoded anew.
class TRteOGifImage : public TRteOImage {
    Q_OBJECT
public:
    explicit TRteOGifImage(TComponent* owner);
    ~TRteOGifImage() override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    std::string CurrentExt() override;
    void Paint() override { TRteOImage::Paint(); }
    TGIFImage* GetImageObj() { return FGif.get(); }

private:
    std::unique_ptr<TGIFImage> FGif;
};

} // namespace kx
