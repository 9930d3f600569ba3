/*
 * Registers the picture format classes and implements how they load, save and paint their files.
 * Every format but GIF goes through TRteOFileImage: a load in the own format keeps the file's
 * bytes, makes a decoder from the factory, lets the subclass set it up in Decoding, decodes, lets
 * it inspect the result in Decoded, and moves the pixels into the picture's bitmap; saving writes
 * the kept bytes back. The JPEG class also records the file's own size for
 * ContentsWidth/ContentsHeight, can print the file's coded data directly, and can turn its pixels
 * grey. Two HTML picture hooks are chained in front of RteGLHTMLCreateImageEvent so that GIF and
 * JPEG exports are written here.
 */
#include "richtext/model/objects/RteOPictures.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteReaderRegistry.h"

#include "imaging/DcxGraphic.h"
#include "imaging/DibGraphic.h"
#include "imaging/IconGraphic.h"
#include "imaging/JpegCodedImage.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PcxGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TgaGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Convert.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx {

// Read by Decoding, Decoded and PaintCoded: when set, the decoder is not told to decode only where
// the pixels fit, the decoded pixels are greyed, and PaintCoded returns false, so printing uses
// the grey pixels.
bool RteLoadJPEGAsGrayscale = false;

namespace {

// The resolution a picture whose size on the page the document gives is decoded for: as fine as the
// pages of common printers, so that no picture prints coarser than its file holds it. (A JPEG file
// that a PDF can hold reaches the printer as it stands, whatever its pixels were decoded at.)
constexpr int PicturePrintDpi = 1200;

// The hook installed before each unit's own, which the unit's hook calls for pictures it leaves.
TRteHTMLCreateImageHook GifPredecessor;
TRteHTMLCreateImageHook JpegPredecessor;

// Turns a graphic class into a TDecoderFactory; as a plain function without captures, its address
// fits the function pointer type.
template <class T> std::unique_ptr<TDibGraphic> DecoderOf() {
    return std::make_unique<T>();
}

// A PNG picture lies on the document's paper: its transparent parts are white.
std::unique_ptr<TDibGraphic> PngOnPaper() {
    auto png = std::make_unique<TPngGraphic>();
    png->CompositeOnPaper();
    return png;
}

// 16, 24 or 32 bits per pixel: a picture without palette.
bool TrueColour(const TBitmap& bitmap) {
    // Decided by exclusion: any pixel format other than 1, 4 or 8 bits returns true.
    const TPixelFormat f = bitmap.PixelFormat();
    return f != pf1bit && f != pf4bit && f != pf8bit;
}

void GifHook(TRteOImageObject* sender, const std::string& path, std::string& fileName, const std::string& ext,
             TBitmap* bitmap, bool& done) {
    // Another hook already wrote the file, or there are no pixels to encode.
    if (done || !bitmap)
        return;
    // The earlier hook gets the first try when GIF was not asked for or the bitmap has no palette.
    // If it is empty or declines, the picture is still written as GIF; for example, ".GIF" with a
    // 24-bit bitmap and no earlier hook ends up as a GIF file.
    if ((UpperCase(ext) != ".GIF" || TrueColour(*bitmap)) && GifPredecessor) {
        GifPredecessor(sender, path, fileName, ext, bitmap, done);
        if (done)
            return;
    }
    // The name always gets ".GIF", whatever ext was, because this point is reached only after any
    // earlier hook has declined.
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
    // The JPEG hook is installed last, so it runs first and its predecessor is GifHook. Example:
    // ".GIF" goes to GifHook; ".PNG" goes to GifHook, which asks its own predecessor and otherwise
    // writes a GIF; ".JPG", ".JPEG" or an empty ext is written here.
    if (!ext.empty() && upper != ".JPG" && upper != ".JPEG" && JpegPredecessor) {
        JpegPredecessor(sender, path, fileName, ext, bitmap, done);
        if (done)
            return;
    }
    // ".JPEG" keeps that extension; anything else, including an empty ext or one handed back after
    // the predecessor declined, gets ".JPG".
    sender->CreateImageFileName(path, upper == ".JPEG" ? ".JPEG" : ".JPG", fileName);
    // A JPEG picture writes its file as it stands: its pixels may be a reduction of it, or a stand-in.
    if (auto* own = dynamic_cast<TRteOJpgImage*>(sender); own && own->HasBytes()) {
        // SaveToStream writes the kept bytes when StoredExt names JPG or JPEG, and otherwise uses
        // the base class's format.
        TFileStream file(fileName, fmCreate);
        own->SaveToStream(file);
        done = true;
        return;
    }
    // Without kept bytes, the bitmap is encoded anew, so the file holds the pixels as they were
    // decoded.
    TJpegGraphic jpeg;
    jpeg.Assign(*bitmap);
    jpeg.SaveToFile(fileName);
    done = true;
}

} // namespace

// Each hook stores the event as it stands before replacing it, so the order of these blocks
// decides the chain: JPEG's hook ends up outermost and calls GIF's, which calls whatever was
// installed before.
void RteRegisterPictureClasses() {
    RegisterClass<TRteOGifImage>();
    RteORegisterFileExt("TRteOGifImage", ".GIF");
    GifPredecessor = RteGLHTMLCreateImageEvent;
    RteGLHTMLCreateImageEvent = GifHook;

    RegisterClass<TRteOJpgImage>();
    // Both extensions map to the JPEG class; IsOwnExt accepts both in their dotless, upper-case
    // stored form.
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

TRteOFileImage::TRteOFileImage(TComponent* owner, const char* ownExt, TDecoderFactory decoder)
    : TRteOImage(owner), FOwnExt(ownExt), FDecoder(decoder) {
    // StoredExt starts as the own format, so the first LoadFromStream of a new object decodes the
    // file instead of handing it to the base class.
    StoredExt = ownExt;
}

void TRteOFileImage::LoadFromStream(TStream& stream) {
    // StoredExt is compared upper-cased, so "png" taken from a file name counts. A load in another
    // format drops the bytes, so SaveToStream and CurrentExt follow the base class afterwards.
    if (!IsOwnExt(UpperCase(StoredExt))) {
        FBytes.clear();
        FHasBytes = false;
        TRteOImage::LoadFromStream(stream);
        return;
    }
    FHasBytes = true;
    // Takes everything from the current position to the end. A position past the end gives zero
    // bytes instead of a negative size, and the string is shrunk to what Read actually returned.
    const std::int64_t left = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    std::string bytes(std::size_t(left), '\0');
    bytes.resize(std::size_t(std::max<std::int64_t>(0, stream.Read(bytes.data(), left))));
    FBytes = std::move(bytes);
    std::unique_ptr<TDibGraphic> decoder = FDecoder();
    // A picture that would take more than a picture on a page may is refused at its header.
    decoder->SetMostBytes(PagePictureLimit());
    // Order of the steps: Decoding sees the decoder before it reads, and Decoded sees the image
    // before MoveInOwnDepth takes its pixels.
    Decoding(*decoder);
    // The decoder reads from a stream over the kept bytes, so FBytes keeps the file exactly as it
    // was read.
    TStringStream file(FBytes);
    decoder->LoadFromStream(file);
    Decoded(*decoder);
    MoveInOwnDepth(*decoder, FPicture->Bitmap());
}

void TRteOFileImage::SaveToStream(TStream& stream) {
    if (!IsOwnExt(UpperCase(StoredExt))) {
        TRteOImage::SaveToStream(stream);
        return;
    }
    // Writes exactly the bytes that were read, so the object data carry the file unchanged.
    stream.WriteBuffer(FBytes.data(), std::int64_t(FBytes.size()));
}

std::string TRteOFileImage::CurrentExt() {
    // FOwnExt is dotless, e.g. "PNG"; Save writes it as the object data's extension.
    return FHasBytes ? std::string(FOwnExt) : TRteOImage::CurrentExt();
}

TRteOJpgImage::TRteOJpgImage(TComponent* owner) : TRteOFileImage(owner, "JPG", DecoderOf<TJpegGraphic>) {
    FPreferredFormat = ".JPG";
}

std::string TRteOJpgImage::CurrentExt() {
    // Reports "JPG" also for a file loaded as "JPEG", so it is written back under "JPG", which
    // IsOwnExt accepts again.
    return FHasBytes ? "JPG" : TRteOImage::CurrentExt();
}

TBitmap* TRteOJpgImage::GetHandle(std::unique_ptr<TGraphic>& owner, const void*& data, int& size) {
    // The base class's handle is kept, and only data and size are pointed into FBytes. They stay
    // valid only while FBytes is not replaced, for example by the next load.
    TBitmap* handle = TRteOFileImage::GetHandle(owner, data, size);
    if (FHasBytes) {
        data = FBytes.data();
        size = int(FBytes.size());
    }
    return handle;
}

int TRteOJpgImage::ContentsWidth() {
    TBitmap* bitmap = PictureBitmap();
    // Twips = file pixels × 1440 / 96; a file 960 pixels wide gives 14400 twips (ten inches), even
    // when its bitmap was decoded smaller. Without kept bytes or with an empty bitmap, the base
    // class's size applies.
    return FHasBytes && bitmap && !bitmap->Empty() ? MulDiv(FFileWidth, 1440, RteScreenPixelsPerInch)
                                                   : TRteOFileImage::ContentsWidth();
}

int TRteOJpgImage::ContentsHeight() {
    TBitmap* bitmap = PictureBitmap();
    return FHasBytes && bitmap && !bitmap->Empty() ? MulDiv(FFileHeight, 1440, RteScreenPixelsPerInch)
                                                   : TRteOFileImage::ContentsHeight();
}

void TRteOJpgImage::Decoding(TDibGraphic& image) {
    // Where the file's own data prints, a picture whose pixels do not fit what a picture on a page
    // may take is only checked, its pixels a stand-in.
    TCodedImage coded;
    if (FHasBytes && !RteLoadJPEGAsGrayscale && ReadJpegCodedImage(FBytes, coded))
        static_cast<TJpegGraphic&>(image).SetPixels(TJpegPixels::whereTheyFit);
    // The size the document gives the picture, at the resolution of the printer's pages.
    const auto* source = dynamic_cast<const TRteRTFPictureSource*>(CurrentIO);
    // CurrentIO is a picture source only while RTF is being read; a load from a file or from
    // object data decodes without a print size.
    if (!source)
        return;
    TRtePictureProps p = source->PictureProps();
    // The goal size in twips is scaled by the percentage, and a scale of 0 counts as 100. Example:
    // \picwgoal 2880 at \picscalex 50 gives 1440 twips, and 1440 × 1200 / 1440 gives 1200 pixels
    // to decode.
    const int width = MulDiv(p.PicWGoal, p.ScaleX != 0 ? p.ScaleX : 100, 100);
    const int height = MulDiv(p.PicHGoal, p.ScaleY != 0 ? p.ScaleY : 100, 100);
    // A missing goal (0) leaves the decoder at its own size.
    if (width > 0 && height > 0)
        static_cast<TJpegGraphic&>(image).SetPrintSize(MulDiv(width, PicturePrintDpi, 1440),
                                                       MulDiv(height, PicturePrintDpi, 1440));
}

void TRteOJpgImage::Decoded(TDibGraphic& image) {
    const auto& jpeg = static_cast<const TJpegGraphic&>(image);
    // Recorded before the grey step and also for an empty image: ContentsWidth/Height and the size
    // check in PaintCoded rely on these values.
    FFileWidth = jpeg.FileWidth();
    FFileHeight = jpeg.FileHeight();
    if (!RteLoadJPEGAsGrayscale || image.IsEmpty())
        return;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const TRgb c = image.GetRGB(x, y);
            // A weighted sum whose weights add up to 100, so white stays 255. Pure red (255, 0, 0)
            // becomes 255 × 30 / 100 = 76, i.e. (76, 76, 76).
            const auto grey = std::uint8_t((RgbRed(c) * 30 + RgbGreen(c) * 59 + RgbBlue(c) * 11) / 100);
            image.SetRGB(x, y, MakeRgb(grey, grey, grey));
        }
}

bool TRteOJpgImage::PaintCoded(TCanvas& canvas, const TRect& r) {
    const TBitmap* bitmap = PictureBitmap();
    TCodedImage coded;
    // Every condition must hold, and they are checked in this order: the coded frame must have the
    // size recorded at the last load. If any fails, false is returned and the caller draws from
    // the pixels.
    return FHasBytes && !RteLoadJPEGAsGrayscale && bitmap && !bitmap->Empty() &&
           ReadJpegCodedImage(FBytes, coded) && coded.Width == FFileWidth && coded.Height == FFileHeight &&
           canvas.DrawCodedImage(r, coded);
}

TRteODCXImage::TRteODCXImage(TComponent* owner) : TRteOFileImage(owner, "DCX", DecoderOf<TDcxGraphic>) {}
TRteOICOImage::TRteOICOImage(TComponent* owner) : TRteOFileImage(owner, "ICO", DecoderOf<TIconGraphic>) {}
TRteOPCXImage::TRteOPCXImage(TComponent* owner) : TRteOFileImage(owner, "PCX", DecoderOf<TPcxGraphic>) {}
// PNG uses PngOnPaper rather than DecoderOf, so its transparent parts are composited onto white.
TRteOPNGImage::TRteOPNGImage(TComponent* owner) : TRteOFileImage(owner, "PNG", PngOnPaper) {}
TRteOTGAImage::TRteOTGAImage(TComponent* owner) : TRteOFileImage(owner, "TGA", DecoderOf<TTgaGraphic>) {}
TRteOTIFImage::TRteOTIFImage(TComponent* owner) : TRteOFileImage(owner, "TIF", DecoderOf<TTiffGraphic>) {}

// ---- GIF ------------------------------------------------------------------------------------------------

TRteOGifImage::TRteOGifImage(TComponent* owner) : TRteOImage(owner), FGif(std::make_unique<TGIFImage>()) {
    // The GIF keeps no raw bytes: FGif is the only source, and it is encoded anew on save.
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
    // When FGif yields no bitmap, the picture's bitmap is left unchanged.
    if (TBitmap* bitmap = FGif->GetBitmap())
        FPicture->Bitmap().Assign(*bitmap);
    // The transparency flag follows the loaded file.
    Transparent = FGif->GetTransparent();
}

void TRteOGifImage::SaveToStream(TStream& stream) {
    if (UpperCase(StoredExt) != "GIF") {
        TRteOImage::SaveToStream(stream);
        return;
    }
    // Writes FGif's content, not FPicture's bitmap.
    FGif->SaveToStream(stream);
}

std::string TRteOGifImage::CurrentExt() {
    // An empty FGif means nothing was loaded as GIF, so the base class's format applies and a held
    // bitmap or metafile is saved as such.
    return FGif->GetEmpty() ? TRteOImage::CurrentExt() : "GIF";
}

} // namespace kx
