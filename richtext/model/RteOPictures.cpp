/*
 * Registers the picture object classes with their file extensions and chains two hooks that write
 * a bitmap as a GIF or JPEG file for HTML output. TRteOFileImage keeps the loaded bytes of its own
 * format as read. It decodes them through each subclass's NewDecoder into the picture's bitmap and
 * writes the same bytes back on save. Any other stored extension goes through TRteOImage.
 * TRteOGifImage does the same through a TGIFImage it owns.
 */
#include "richtext/model/RteOPictures.h"

#include "richtext/model/RteObjectRegistry.h"

#include "imaging/DcxGraphic.h"
#include "imaging/DibGraphic.h"
#include "imaging/IconGraphic.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PcxGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TgaGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"

#include "platform/Bitmap.h"
#include "platform/Convert.h"
#include "platform/Stream.h"

namespace kx {

// Read at each JPEG load by TRteOJpgImage::Decoded; it changes only the decoded bitmap, not the
// kept bytes.
bool RteLoadJPEGAsGrayscale = false;

namespace {

// The hook installed before each unit's own, which the unit's hook calls for pictures it leaves.
TRteHTMLCreateImageHook GifPredecessor;
TRteHTMLCreateImageHook JpegPredecessor;

// Pixel depth of a bitmap; 15-bit and 16-bit formats both count as 16, and any unlisted format
// counts as 32.
int BitmapBits(const TBitmap& bitmap) {
    switch (bitmap.PixelFormat()) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

void GifHook(TRteOImageObject* sender, const std::string& path, std::string& fileName, const std::string& ext,
             TBitmap* bitmap, bool& done) {
    if (done || !bitmap)
        return;
    const int bits = BitmapBits(*bitmap);
    // A non-GIF extension, or a bitmap of 16 bits or more, is offered to the earlier hook first;
    // when that hook leaves it, or there is none, the picture is still written as GIF.
    if ((UpperCase(ext) != ".GIF" || bits == 16 || bits == 24 || bits == 32) && GifPredecessor) {
        GifPredecessor(sender, path, fileName, ext, bitmap, done);
        if (done)
            return;
    }
    sender->CreateImageFileName(path, ".GIF", fileName);
    TGIFImage gif;
    gif.Assign(*bitmap);
    gif.SaveToFile(fileName);
    done = true;
}

void JpegHook(TRteOImageObject* sender, const std::string& path, std::string& fileName,
              const std::string& ext, TBitmap* bitmap, bool& done) {
    if (done || !bitmap)
        return;
    const std::string upper = UpperCase(ext);
    // An empty extension is taken as JPEG; any other non-JPEG extension goes to the earlier hook
    // first and is written as .JPG if that hook leaves it.
    if (!ext.empty() && upper != ".JPG" && upper != ".JPEG" && JpegPredecessor) {
        JpegPredecessor(sender, path, fileName, ext, bitmap, done);
        if (done)
            return;
    }
    sender->CreateImageFileName(path, upper == ".JPEG" ? ".JPEG" : ".JPG", fileName);
    TJpegGraphic jpeg;
    jpeg.Assign(*bitmap);
    jpeg.SaveToFile(fileName);
    done = true;
}

} // namespace

// JpegHook is installed last and so runs first. For a ".PNG" request it passes to GifHook, which
// passes to the hook installed before both and writes a GIF if that hook leaves the picture.
void RteRegisterPictureClasses() {
    RegisterClass<TRteOGifImage>();
    RteORegisterFileExt("TRteOGifImage", ".GIF");
    GifPredecessor = RteGLHTMLCreateImageEvent;
    RteGLHTMLCreateImageEvent = GifHook;

    RegisterClass<TRteOJpgImage>();
    RteORegisterFileExt("TRteOJpgImage", ".JPG");
    RteORegisterFileExt("TRteOJpgImage", ".JPEG");
    JpegPredecessor = RteGLHTMLCreateImageEvent;
    RteGLHTMLCreateImageEvent = JpegHook;

    RegisterClass<TRteODCXImage>();
    RteORegisterFileExt("TRteODCXImage", ".DCX");
    RegisterClass<TRteOICOImage>();
    RteORegisterFileExt("TRteOICOImage", ".ICO");
    RegisterClass<TRteOPCXImage>();
    RteORegisterFileExt("TRteOPCXImage", ".PCX");
    RegisterClass<TRteOPNGImage>();
    RteORegisterFileExt("TRteOPNGImage", ".PNG");
    RegisterClass<TRteOTGAImage>();
    RteORegisterFileExt("TRteOTGAImage", ".TGA");
    RegisterClass<TRteOTIFImage>();
    RteORegisterFileExt("TRteOTIFImage", ".TIF");
}

// ---- formats that keep their bytes ------------------------------------------------------------------------

TRteOFileImage::TRteOFileImage(TComponent* owner, const char* ownExt) : TRteOImage(owner), FOwnExt(ownExt) {
    StoredExt = ownExt;
}

void TRteOFileImage::LoadFromStream(TStream& stream) {
    if (!IsOwnExt(UpperCase(StoredExt))) {
        FBytes.clear();
        FHasBytes = false;
        TRteOImage::LoadFromStream(stream);
        return;
    }
    FHasBytes = true;
    // Reads everything from the current position to the end; the buffer shrinks to the count
    // actually read, and a negative result leaves it empty.
    const std::int64_t left = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    std::string bytes(std::size_t(left), '\0');
    bytes.resize(std::size_t(std::max<std::int64_t>(0, stream.Read(bytes.data(), left))));
    FBytes = std::move(bytes);
    // The decoder reads a stream of its own over FBytes; Decoded may change the image before it is
    // copied into the bitmap.
    std::unique_ptr<TDibGraphic> decoder = NewDecoder();
    TStringStream file(FBytes);
    decoder->LoadFromStream(file);
    Decoded(*decoder);
    decoder->AssignTo(FPicture->Bitmap());
}

void TRteOFileImage::SaveToStream(TStream& stream) {
    if (!IsOwnExt(UpperCase(StoredExt))) {
        TRteOImage::SaveToStream(stream);
        return;
    }
    // The kept bytes are written as loaded, so a JPEG shown in grey still saves in colour.
    stream.WriteBuffer(FBytes.data(), std::int64_t(FBytes.size()));
}

std::string TRteOFileImage::CurrentExt() {
    return FHasBytes ? std::string(FOwnExt) : TRteOImage::CurrentExt();
}

TRteOJpgImage::TRteOJpgImage(TComponent* owner) : TRteOFileImage(owner, "JPG") {
    FPreferredFormat = ".JPG";
}

std::string TRteOJpgImage::CurrentExt() {
    return FHasBytes ? "JPG" : TRteOImage::CurrentExt();
}

TBitmap* TRteOJpgImage::GetHandle(std::unique_ptr<TGraphic>& owner, const void*& data, int& size) {
    TBitmap* handle = TRteOFileImage::GetHandle(owner, data, size);
    // Besides the bitmap handle, the raw JPEG bytes are exposed; data points into FBytes and stays
    // valid only while FBytes is unchanged.
    if (FHasBytes) {
        data = FBytes.data();
        size = int(FBytes.size());
    }
    return handle;
}

std::unique_ptr<TDibGraphic> TRteOJpgImage::NewDecoder() const {
    return std::make_unique<TJpegGraphic>();
}

void TRteOJpgImage::Decoded(TDibGraphic& image) {
    if (!RteLoadJPEGAsGrayscale || image.IsEmpty())
        return;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const TRgb c = image.GetRGB(x, y);
            // Weights of 30, 59 and 11 percent; pure red (255, 0, 0) becomes 255 * 30 / 100 = 76.
            const auto grey = std::uint8_t((RgbRed(c) * 30 + RgbGreen(c) * 59 + RgbBlue(c) * 11) / 100);
            image.SetRGB(x, y, MakeRgb(grey, grey, grey));
        }
}

std::unique_ptr<TDibGraphic> TRteODCXImage::NewDecoder() const {
    return std::make_unique<TDcxGraphic>();
}
std::unique_ptr<TDibGraphic> TRteOICOImage::NewDecoder() const {
    return std::make_unique<TIconGraphic>();
}
std::unique_ptr<TDibGraphic> TRteOPCXImage::NewDecoder() const {
    return std::make_unique<TPcxGraphic>();
}
std::unique_ptr<TDibGraphic> TRteOPNGImage::NewDecoder() const {
    return std::make_unique<TPngGraphic>();
}
std::unique_ptr<TDibGraphic> TRteOTGAImage::NewDecoder() const {
    return std::make_unique<TTgaGraphic>();
}
std::unique_ptr<TDibGraphic> TRteOTIFImage::NewDecoder() const {
    return std::make_unique<TTiffGraphic>();
}

// ---- GIF ------------------------------------------------------------------------------------------------

TRteOGifImage::TRteOGifImage(TComponent* owner) : TRteOImage(owner), FGif(std::make_unique<TGIFImage>()) {
    StoredExt = "GIF";
    FPreferredFormat = ".GIF";
}

TRteOGifImage::~TRteOGifImage() = default;

void TRteOGifImage::LoadFromStream(TStream& stream) {
    if (UpperCase(StoredExt) != "GIF") {
        TRteOImage::LoadFromStream(stream);
        return;
    }
    FGif->LoadFromStream(stream);
    // A GIF that yields no bitmap leaves the previous bitmap as it was, but its transparency is
    // still taken.
    if (TBitmap* bitmap = FGif->GetBitmap())
        FPicture->Bitmap().Assign(*bitmap);
    Transparent = FGif->GetTransparent();
}

void TRteOGifImage::SaveToStream(TStream& stream) {
    if (UpperCase(StoredExt) != "GIF") {
        TRteOImage::SaveToStream(stream);
        return;
    }
    FGif->SaveToStream(stream);
}

std::string TRteOGifImage::CurrentExt() {
    // "GIF" whenever the owned TGIFImage holds an image, whatever StoredExt says.
    return FGif->GetEmpty() ? TRteOImage::CurrentExt() : "GIF";
}

} // namespace kx
