/*
 * Turns RTF picture data into picture objects, paints them on screen and paper, and writes them
 * back as RTF, HTML image tags, clipboard data and a stored property. RteCreatePictureObject picks
 * an object by file extension or picture kind and hands it the data through RteReadRTFPicture.
 * RteReadRTFPicture lends the object a temporary CurrentIO so that TRteOImage::ReadRTFCode can
 * find the picture's properties. TRteOImage keeps one TPicture whose graphic is a bitmap or a
 * metafile; ReadRTFCode decodes the kinds it knows into it and sets the object's size in twips,
 * and Paint, WriteRTFCode, WriteHTMLCode and the stream methods read it back. TRteOPaintBox fills
 * the picture's bitmap once through its OnPaint event and then paints as an image.
 */
#include "richtext/model/objects/RteOImage.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/RteReaderRegistry.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/DibFormat.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Metafile.h"

#include <QLoggingCategory>
#include <QMetaProperty>

#include <algorithm>
#include <cstdio>
#include <random>

namespace kx {

// When set, PrepareHTMLCode offers it the picture first; only if it leaves its done flag false
// does PrepareHTMLCode write a picture file of its own.
TRteHTMLCreateImageHook RteGLHTMLCreateImageEvent;

namespace {

// What the reading of a document's pictures has to say, for the log of whoever prints it.
Q_LOGGING_CATEGORY(lcRtePictures, "kx.richtext.pictures")

constexpr int Ppi = RteScreenPixelsPerInch;

void Put(TStream& stream, const std::string& text) {
    stream.WriteBuffer(text.data(), std::int64_t(text.size()));
}

std::string Str(int v) {
    return std::to_string(v);
}

// Reads a little-endian number of the given byte count, starting with the last byte: the bytes
// 0x34, 0x12 with bytes = 2 give 0x1234. The caller makes sure that at + bytes lies within s.
std::uint32_t GetLE(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

// Appends the low bytes of v, lowest first: 0x1234 with bytes = 2 appends 0x34 and then 0x12. Any
// higher bytes are dropped.
void PutLE(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Reads what is left of a stream.
std::string RestOf(TStream& stream) {
    // A position past the end gives a negative count, which is clamped to an empty buffer.
    const std::int64_t left = stream.Size() - stream.Position();
    std::string data(std::size_t(std::max<std::int64_t>(0, left)), '\0');
    // Shrinks the buffer to what the read actually delivered; a negative result leaves it empty.
    data.resize(std::size_t(std::max<std::int64_t>(0, stream.Read(data.data(), std::int64_t(data.size())))));
    return data;
}

// The reader's picture while it hands a picture over.
class TPictureSource : public TRtePersistent, public TRteRTFPictureSource {
public:
    // Keeps a reference, not a copy, so the props must outlive the source; RteReadRTFPicture holds
    // both on its own stack.
    explicit TPictureSource(const TRtePictureProps& props) : FProps(props) {}
    std::string ClassName() const override { return "TRteRtfReader"; }
    const TRtePictureProps& PictureProps() const override { return FProps; }

private:
    const TRtePictureProps& FProps;
};

} // namespace

// Lends the object a picture source as its CurrentIO for a single ReadRTFCode call, with the data
// in a string stream that starts at position 0.
void RteReadRTFPicture(TRteObject& object, const TRtePictureProps& props, const std::string& data) {
    TPictureSource source(props);
    TStringStream stream(data);
    TRtePersistent* former = object.CurrentIO;
    object.CurrentIO = &source;
    // The guard puts the former CurrentIO back when the function leaves, also when ReadRTFCode
    // throws, so the object never keeps a pointer to the dead source.
    struct TRestore {
        TRteObject& O;
        TRtePersistent* Former;
        ~TRestore() { O.CurrentIO = Former; }
    } restore{object, former};
    object.ReadRTFCode(&stream);
}

// The file name's extension wins; otherwise the kind decides, so a PNG blip without a file name
// asks for ".PNG". A kind with no extension here, such as a DIB, or an extension no object is made
// for falls back to ".BMP". The result is null only if even that fails.
std::unique_ptr<TRteObject> RteCreatePictureObject(const TRtePictureProps& props, const std::string& data) {
    std::string ext;
    if (!props.FileName.empty())
        ext = ExtractFileExt(props.FileName);
    else if (props.Kind == rtepkPNGBlip)
        ext = ".PNG";
    else if (props.Kind == rtepkJPEGBlip)
        ext = ".JPG";
    else if (props.Kind == rtepkEMFBlip)
        ext = ".EMF";
    else if (props.Kind == rtepkWMetafile)
        ext = ".WMF";
    std::unique_ptr<TRteObject> obj = ext.empty() ? nullptr : RteCreateObjectForExtension(nullptr, ext);
    if (!obj)
        obj = RteCreateObjectForExtension(nullptr, ".BMP");
    if (obj)
        RteReadRTFPicture(*obj, props, data);
    return obj;
}

// ---- the picture object in general ------------------------------------------------------------------------

TRteOImageObject::TRteOImageObject(TComponent* owner) : TRteObject(owner) {}

// Null when there is no picture or when its graphic is not a bitmap; PictureMetafile does the same
// for metafiles.
TBitmap* TRteOImageObject::PictureBitmap() {
    TPicture* p = GetPicture();
    return p ? dynamic_cast<TBitmap*>(p->Graphic()) : nullptr;
}

TMetafile* TRteOImageObject::PictureMetafile() {
    TPicture* p = GetPicture();
    return p ? dynamic_cast<TMetafile*>(p->Graphic()) : nullptr;
}

// Only a bitmap or a metafile is taken. Anything else, or any graphic when the object has no
// picture, throws EConvertError naming both classes.
void TRteOImageObject::Assign(const TGraphic& source) {
    TPicture* p = GetPicture();
    if (p && (dynamic_cast<const TBitmap*>(&source) || dynamic_cast<const TMetafile*>(&source))) {
        p->SetGraphic(&source);
        return;
    }
    throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
}

// Converts the picture's pixels to twips at the screen resolution. If Ppi is 96, for example, 200
// pixels give 3000 twips. An empty picture falls back to the base size.
int TRteOImageObject::ContentsWidth() {
    TPicture* p = GetPicture();
    if (!p || !p->Graphic() || p->Graphic()->Empty())
        return TRteObject::ContentsWidth();
    return MulDiv(p->Width(), 1440, Ppi);
}

int TRteOImageObject::ContentsHeight() {
    TPicture* p = GetPicture();
    if (!p || !p->Graphic() || p->Graphic()->Empty())
        return TRteObject::ContentsHeight();
    return MulDiv(p->Height(), 1440, Ppi);
}

// Names take the form PIC<hex>.tmp with the extension swapped: u = 0x1A2B and ".BMP" give
// PIC1A2B.BMP in the folder. A random number is tried first, then 1 to 0xFFFF in turn. If every
// name exists, EFCreateError is thrown.
void TRteOImageObject::CreateImageFileName(const std::string& path, const std::string& ext,
                                           std::string& fileName) {
    const std::string folder = path.empty() ? std::string() : IncludeTrailingPathDelimiter(path);
    auto candidate = [&](unsigned u) {
        char name[16];
        std::snprintf(name, sizeof name, "PIC%X.tmp", u & 0xFFFF);
        return ChangeFileExt(folder + name, ext);
    };
    // The first try takes a number of its own choosing, as the system's temporary names do.
    std::random_device random;
    // Falls in 1..0xFFFF, so the random try never gives PIC0.
    const unsigned first = 1 + random() % 0xFFFF;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const std::string name = candidate(u == 0 ? first : u);
        if (!FileExists(name)) {
            fileName = name;
            return;
        }
    }
    throw EFCreateError("No free picture file name in " + folder);
}

// Does nothing when HTMLFileName is already set or the picture is empty. A metafile is offered to
// the hook as a drawn ".GIF" bitmap, and a bitmap in its PreferredFormat. If there is no hook or
// it declines, a BMP, EMF or WMF file is written next to the page.
void TRteOImageObject::PrepareHTMLCode(const std::string& path) {
    RteObjectsInit(); // the picture-file hooks of the formats
    TPicture* p = GetPicture();
    if (!HTMLFileName.empty() || !p || !p->Graphic() || p->Graphic()->Empty())
        return;
    TBitmap* bitmap = PictureBitmap();
    TMetafile* metafile = PictureMetafile();
    bool done = false;
    if (RteGLHTMLCreateImageEvent) {
        if (metafile) {
            TBitmap drawn;
            drawn.SetPixelFormat(pf24bit);
            // The object's twips become screen pixels, with at least one pixel each way so that a
            // zero-sized object still gives a bitmap.
            drawn.SetSize(std::max(1, MulDiv(ContentsWidth(), Ppi, 1440)),
                          std::max(1, MulDiv(ContentsHeight(), Ppi, 1440)));
            // The white fill shows wherever the metafile draws nothing.
            drawn.Canvas().Brush.SetColor(clWhite);
            drawn.Canvas().FillRect(Rect(0, 0, drawn.Width(), drawn.Height()));
            drawn.Canvas().StretchDraw(Rect(0, 0, drawn.Width(), drawn.Height()), *metafile);
            RteGLHTMLCreateImageEvent(this, path, HTMLFileName, ".GIF", &drawn, done);
        } else if (bitmap) {
            RteGLHTMLCreateImageEvent(this, path, HTMLFileName, PreferredFormat(), bitmap, done);
        }
    }
    if (done)
        return;
    std::string name;
    if (bitmap) {
        CreateImageFileName(path, ".BMP", name);
        bitmap->SaveToFile(name);
    } else if (metafile) {
        CreateImageFileName(path, metafile->Enhanced() ? ".EMF" : ".WMF", name);
        metafile->SaveToFile(name);
    } else {
        return;
    }
    // Set only after SaveToFile returned, so a save that throws leaves the name empty.
    HTMLFileName = name;
}

// A bitmap picture is returned as it is, with owner left empty. A metafile is drawn into a new
// 24-bit bitmap of the object's size that owner holds, so the caller must keep owner as long as it
// uses the pointer. data and size are always returned as null and 0.
TBitmap* TRteOImageObject::GetHandle(std::unique_ptr<TGraphic>& owner, const void*& data, int& size) {
    owner.reset();
    data = nullptr;
    size = 0;
    if (TBitmap* bitmap = PictureBitmap())
        return bitmap;
    if (TMetafile* metafile = PictureMetafile()) {
        auto drawn = std::make_unique<TBitmap>();
        drawn->SetPixelFormat(pf24bit);
        drawn->SetSize(std::max(1, MulDiv(WidthTW, Ppi, 1440)), std::max(1, MulDiv(HeightTW, Ppi, 1440)));
        drawn->Canvas().StretchDraw(Rect(0, 0, drawn->Width(), drawn->Height()), *metafile);
        TBitmap* handle = drawn.get();
        owner = std::move(drawn);
        return handle;
    }
    return nullptr;
}

// Layout: one byte with the class name's length (at most 255), the name, a 4-byte little-endian
// length of the graphic's saved bytes, then those bytes. A bitmap starts with 7 followed by
// "TBitmap".
QByteArray TRteOImageObject::PictureData() {
    TPicture* p = GetPicture();
    if (!p || !p->Graphic())
        return {};
    TGraphic* g = p->Graphic();
    TStringStream file;
    g->SaveToStream(file);
    const std::string bytes = file.DataString();
    std::string data;
    const std::string name = g->ClassName();
    data.push_back(char(std::min<std::size_t>(name.size(), 255)));
    data += name.substr(0, 255);
    PutLE(data, std::uint32_t(bytes.size()), 4);
    data += bytes;
    return QByteArray(data.data(), qsizetype(data.size()));
}

// Reverses PictureData. Data cut short, an unknown class name or a graphic that fails to load all
// leave the picture unchanged.
void TRteOImageObject::SetPictureData(const QByteArray& value) {
    // Called by the component reader through the meta-object system: nothing may be thrown here,
    // a picture that cannot be read leaves the picture as it is.
    TPicture* p = GetPicture();
    const std::string data(value.constData(), std::size_t(value.size()));
    if (!p || data.empty())
        return;
    const std::size_t n = std::uint8_t(data[0]);
    // With n = 7 the data must hold at least 12 bytes before the length can be read.
    if (1 + n + 4 > data.size())
        return;
    const std::string name = data.substr(1, n);
    const std::size_t size = GetLE(data, 1 + n, 4);
    // Cannot wrap around: the check above guarantees at least 1 + n + 4 bytes.
    if (size > data.size() - 1 - n - 4)
        return;
    std::unique_ptr<TGraphic> graphic;
    if (name == "TBitmap")
        graphic = std::make_unique<TBitmap>();
    else if (name == "TMetafile")
        graphic = std::make_unique<TMetafile>();
    else
        return;
    try {
        TStringStream bytes(data.substr(1 + n + 4, size));
        graphic->LoadFromStream(bytes);
        // The new graphic replaces the old one only after it has loaded fully.
        p->SetGraphic(std::move(graphic));
    } catch (const Exception&) {
    }
}

// ---- the picture over a bitmap or metafile ----------------------------------------------------------------

TRteOImage::TRteOImage(TComponent* owner) : TRteOImageObject(owner), FPicture(std::make_unique<TPicture>()) {
    // Every change to the picture reaches DoChange; the destructor clears the callback so that no
    // change is reported once the object is gone.
    FPicture->OnChange = [this] { DoChange(this); };
}

TRteOImage::~TRteOImage() {
    FPicture->OnChange = nullptr;
}

// A null graphic clears the picture. A graphic other than a bitmap or metafile goes to the base
// Assign, which throws.
void TRteOImage::Assign(const TPicture& source) {
    const TGraphic* g = source.Graphic();
    if (!g || dynamic_cast<const TBitmap*>(g) || dynamic_cast<const TMetafile*>(g))
        FPicture->SetGraphic(g);
    else
        TRteOImageObject::Assign(*g);
}

// const_cast because GetPicture is not const. A source without a picture leaves this one as it is.
void TRteOImage::Assign(const TRteOImageObject& source) {
    auto& image = const_cast<TRteOImageObject&>(source);
    if (TPicture* p = image.GetPicture())
        FPicture->Assign(*p);
}

// Transparent is stored only when true, and TransparentColor only after Paint has set it away from
// clDefault.
bool TRteOImage::IsPropertyStored(const QMetaProperty& property) const {
    const std::string_view name = property.name();
    if (name == "Transparent")
        return Transparent;
    if (name == "TransparentColor")
        return FTransparentColor != clDefault;
    return TRteOImageObject::IsPropertyStored(property);
}

void TRteOImage::Paint() {
    if (!Canvas)
        return;
    TCanvas& c = *Canvas;
    const TRect r = Bounds;
    // Raster printers and plotters count as paper; EnginePrints tells printing apart from painting
    // on screen.
    const int technology = c.GetDeviceCaps(TECHNOLOGY);
    const bool paper = technology == DT_RASPRINTER || technology == DT_PLOTTER;
    const bool printing = EnginePrints();

    // A metafile is first drawn into a bitmap of the rectangle's size, which is then painted. On
    // paper its records play straight onto the page instead, inside the rectangle: a bitmap of the
    // picture at the printer's resolution takes tens of megabytes (a page-wide picture at 600 dots
    // an inch, and its copies on the way to the page, hundreds), and its text would no longer be text.
    TGraphic* graphic = FPicture->Graphic();
    std::unique_ptr<TBitmap> drawn;
    if (auto* metafile = dynamic_cast<TMetafile*>(graphic); metafile && !metafile->Empty() && paper) {
        DIBPainted = true;
        // The saved DC state takes the clip and brush changes back off after the metafile is
        // played.
        const int saved = c.SaveDC();
        c.IntersectClipRect(r.Left, r.Top, r.Right, r.Bottom);
        // The rectangle is filled white unless the picture is transparent and the engine is not
        // printing.
        if (!Transparent || printing) {
            c.Brush.SetStyle(bsSolid);
            c.Brush.SetColor(clWhite);
            c.FillRect(r);
        }
        metafile->Draw(c, r);
        c.RestoreDC(saved);
        return;
    }
    // On screen a metafile becomes a 24-bit bitmap of the rectangle's size on white, and the steps
    // below treat it as a bitmap.
    if (auto* metafile = dynamic_cast<TMetafile*>(graphic); metafile && !metafile->Empty()) {
        drawn = std::make_unique<TBitmap>();
        drawn->SetPixelFormat(pf24bit);
        drawn->SetSize(std::max(1, r.Width()), std::max(1, r.Height()));
        drawn->Canvas().Brush.SetColor(clWhite);
        drawn->Canvas().FillRect(Rect(0, 0, drawn->Width(), drawn->Height()));
        metafile->Draw(drawn->Canvas(), Rect(0, 0, drawn->Width(), drawn->Height()));
        graphic = drawn.get();
    }
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);

    // The plain screen case: an opaque picture is stretched into the rectangle. Text alignment is
    // set to 0 for the draw and put back to baseline with the current position afterwards. This is
    // the only path that leaves DIBPainted false.
    if (!paper && !Transparent && graphic && !graphic->Empty()) {
        c.SetTextAlign(0);
        c.StretchDraw(r, *graphic);
        c.SetTextAlign(TA_BASELINE | TA_UPDATECP);
        DIBPainted = false;
        return;
    }
    if (bitmap && !bitmap->Empty()) {
        DIBPainted = true;
        // HALFTONE smooths the stretch. The old mode is restored only if it is nonzero, since 0
        // means the call failed.
        const int oldMode = c.SetStretchBltMode(HALFTONE);
        if (Transparent && !paper && !printing) {
            // The bottom-right pixel decides the transparent colour, which is also kept for the
            // stored TransparentColor property.
            FTransparentColor = bitmap->Canvas().GetPixel(bitmap->Width() - 1, bitmap->Height() - 1);
            bitmap->SetTransparentColor(FTransparentColor);
            bitmap->SetTransparent(true);
            c.StretchDraw(r, *bitmap);
            bitmap->SetTransparent(false);
        } else {
            std::uint32_t rop = SRCCOPY;
            if (!Transparent || printing) {
                c.Brush.SetStyle(bsSolid);
                c.Brush.SetColor(clWhite);
                c.FillRect(r);
            } else {
                // On paper white lets the background through.
                rop = SRCAND;
            }
            // Only an opaque copy may take the coded path. For a screen metafile PictureBitmap is
            // null, so PaintCoded declines and the drawn bitmap goes through StretchDIBits.
            if (rop == SRCCOPY && PaintCoded(c, r)) {
                if (oldMode != 0)
                    c.SetStretchBltMode(oldMode);
                return;
            }
            // Dropping the 14-byte file header leaves a DIB. The pixel offset at byte 10 counts
            // from the start of the file, so 14 is taken off it to count from the start of the
            // DIB.
            const std::string bmp = bitmap->SaveToBmp();
            const std::string dib = bmp.substr(14);
            const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
            const std::size_t offBits = GetLE(bmp, 10, 4) - 14;
            StretchDIBits(c, r.Left, r.Top, r.Width(), r.Height(), 0, 0, bitmap->Width(), bitmap->Height(),
                          dib.data() + offBits, info, DIB_RGB_COLORS, rop);
        }
        if (oldMode != 0)
            c.SetStretchBltMode(oldMode);
        return;
    }
    // No picture: a box with the object's description or name.
    DIBPainted = true;
    c.SetTextAlign(0);
    c.Pen.SetStyle(psSolid);
    c.Pen.SetColor(clWindow);
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(clWindow);
    c.FillRect(r);
    // Fallback order: the text object's description, then the object's name, then "<Graphic>".
    std::string text = TextObj ? TextObj->Description : std::string();
    if (text.empty())
        text = ObjName;
    if (text.empty())
        text = "<Graphic>";
    c.TextOut(r.Left + 1, r.Top + 1, QString::fromStdString(text));
    c.SetTextAlign(TA_BASELINE | TA_UPDATECP);
}

// Returns false when there is no bitmap or the canvas declines, and Paint then falls back to
// StretchDIBits.
bool TRteOImage::PaintCoded(TCanvas& canvas, const TRect& r) {
    // The bitmap's rows as they are, through the printer's one coder: nothing is converted or copied
    // whole on the way to the page.
    TBitmap* bitmap = PictureBitmap();
    return bitmap && !bitmap->Empty() && canvas.DrawPictureRows(r, bitmap->PictureRows(), nullptr);
}

// A bitmap goes out as CF_DIB, a BMP without its 14-byte file header. A metafile goes out as its
// saved bytes, its format chosen by whether it is enhanced. When there is no picture or saving
// fails, format is 0 and the data are empty.
std::string TRteOImage::CopyDataToClipboard(int& format, int& palette) {
    palette = 0;
    try {
        if (TBitmap* bitmap = PictureBitmap()) {
            format = CF_DIB;
            return bitmap->SaveToBmp().substr(14);
        }
        if (TMetafile* metafile = PictureMetafile()) {
            format = metafile->Enhanced() ? CF_ENHMETAFILE : CF_METAFILEPICT;
            TStringStream s;
            metafile->SaveToStream(s);
            return s.DataString();
        }
    } catch (...) {
    }
    format = 0;
    return {};
}

// Whatever the base class writes wins; this method writes only when the stream has not moved.
void TRteOImage::WriteRTFCode(TStream& stream) {
    const std::int64_t start = stream.Position();
    TRteOImageObject::WriteRTFCode(stream);
    if (stream.Position() != start)
        return;
    // A linked picture is written as an INCLUDEPICTURE field instead of its data. Each backslash
    // becomes four, so C:\a is written as C:\\\\a.
    const std::string link = !FileName.empty() ? FileName : GetStreamName();
    if (!link.empty() && !FRteIgnoreObjStreamNames) {
        std::string escaped;
        for (char ch : link)
            escaped += ch == '\\' ? std::string("\\\\\\\\") : std::string(1, ch);
        // Written whole: a cut would break the name or the closing braces.
        Put(stream, "\r{\\field{\\*\\fldinst{INCLUDEPICTURE \"" + escaped + "\" MERGEFORMAT}}}");
        return;
    }
    TGraphic* graphic = FPicture->Graphic();
    if (!graphic || graphic->Empty())
        return;
    // A picture anchored to a paragraph also carries its offsets and wrap mode.
    if (TextObj && TextObj->Anchor == rteotPar)
        Put(stream, "{\\pict\\ppar\\relx" + Str(TextObj->XOffset) + "\\rely" + Str(TextObj->YOffset) +
                        "\\picwrap" + Str(int(TextObj->Wrap)));
    else
        Put(stream, "{\\pict");
    if (TMetafile* metafile = PictureMetafile()) {
        TStringStream saved;
        metafile->SaveToStream(saved);
        const std::string bytes = saved.DataString();
        // Twips to hundredths of a millimetre: 1440 twips, one inch, give 2540.
        const std::string sizes = "\\picw" + Str(MulDiv(WidthTW, 254, 144)) + "\\pich" +
                                  Str(MulDiv(HeightTW, 254, 144)) + "\\picwgoal" + Str(WidthTW) +
                                  "\\pichgoal" + Str(HeightTW) + "\r\n";
        if (metafile->Enhanced()) {
            // An enhanced metafile cannot be turned back into the old format: it goes as it is.
            Put(stream, ("\\emfblip" + sizes).substr(0, 200));
            if (HexDataWriter)
                HexDataWriter(bytes.data(), int(bytes.size()));
        } else {
            // The first 22 bytes of the saved metafile are left out; ReadWMetafile rebuilds a
            // header in that same room when reading.
            Put(stream, ("\\wmetafile8" + sizes).substr(0, 200));
            if (HexDataWriter && bytes.size() > 22)
                HexDataWriter(bytes.data() + 22, int(bytes.size() - 22));
        }
    } else if (TBitmap* bitmap = PictureBitmap()) {
        const std::string bmp = bitmap->SaveToBmp();
        // Width, height, planes and bits per pixel come from the info header that follows the
        // 14-byte file header.
        const int w = std::int32_t(GetLE(bmp, 18, 4));
        const int h = std::int32_t(GetLE(bmp, 22, 4));
        const int planes = int(GetLE(bmp, 26, 2));
        const int bits = int(GetLE(bmp, 28, 2));
        const int gw = MulDiv(bitmap->Width(), 1440, Ppi);
        const int gh = MulDiv(bitmap->Height(), 1440, Ppi);
        // Row bytes without padding: a width of 10 at 24 bits gives 30. The scale is the object's
        // size against the natural size, so an object twice as wide as its picture gives picscalex
        // 200.
        const std::string words = "\\dibitmap0\\wbmbitspixel" + Str(bits) + "\\wbmplanes" + Str(planes) +
                                  "\\wbmwidthbytes" + Str((w * bits + 7) / 8) + "\\picw" + Str(w) + "\\pich" +
                                  Str(h) + "\\picscalex" + Str(MulDiv(WidthTW, 100, gw)) + "\\picscaley" +
                                  Str(MulDiv(HeightTW, 100, gh)) + "\\picwgoal" + Str(gw) + "\\pichgoal" +
                                  Str(gh) + "\r\n";
        Put(stream, words.substr(0, 200));
        if (HexDataWriter)
            HexDataWriter(bmp.data() + 14, int(bmp.size() - 14));
    }
    Put(stream, "}");
}

// The name comes from HTMLFileName, then FileName, then the stream name, then the writer's image
// setting. With no name nothing is written. WIDTH and HEIGHT are in screen pixels. Any exception
// is caught before the single write, so the tag is written whole or not at all.
void TRteOImage::WriteHTMLCode(TStream& stream, const std::string& path) {
    try {
        if (HTMLFileName.empty())
            HTMLFileName = !FileName.empty() ? FileName : GetStreamName();
        if (TRteRTFTextIo* io = Io(); HTMLFileName.empty() && io && TextObj) {
            switch (io->HTMLCreateImages) {
            case rteciCreateImageEvent:
                if (io->OnHTMLCreateImageEvent)
                    io->OnHTMLCreateImageEvent(io->Owner(), this, path, HTMLFileName, FPicture->Graphic());
                break;
            case rteciCreateImages:
                PrepareHTMLCode(path);
                break;
            case rteciDontCreateImages:
                break;
            }
        }
        if (HTMLFileName.empty())
            return;
        const std::string q = "\"";
        std::string tag = "<IMG SRC=" + q + RtePathRelative(path, HTMLFileName) + q + " WIDTH=" + q +
                          Str(MulDiv(WidthTW, Ppi, 1440)) + q + " HEIGHT=" + q +
                          Str(MulDiv(HeightTW, Ppi, 1440)) + q;
        if (TextObj && !TextObj->Description.empty())
            tag += " ALT=" + q + TextObj->Description + q;
        if (TextObj && TextObj->Anchor == rteotPar && RTFEngine) {
            const TTextHeader& h = *RTFEngine->Header();
            const int x = TextObj->XOffset;
            // Right-aligned when less room is left to the right of the picture than to its left.
            // With 9000 twips of text width, x = 6000 and a width of 2000, only 1000 twips remain
            // on the right, so the result is "right".
            const bool right = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin() - x - WidthTW < x;
            tag += " ALIGN=" + q + (right ? "right" : "left") + q;
        }
        tag += ">";
        Put(stream, tag);
    } catch (...) {
        // the tag ends here
    }
}

// Takes SRC as the file and stream name, ALT cut to 60 characters, and WIDTH and HEIGHT in pixels
// turned into twips. It always returns false.
bool TRteOImage::ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) {
    if (CompareText(tag, "IMG") != 0)
        return false;
    FileName = RteGetString(reader.TagParam("SRC"));
    SetStreamName(FileName);
    if (TextObj)
        TextObj->Description = RteGetString(reader.TagParam("ALT")).substr(0, 60);
    SetWidthTW(0);
    SetHeightTW(0);
    SetWidthTW(MulDiv(RteGetInt(reader.TagParam("WIDTH")), 1440, Ppi));
    SetHeightTW(MulDiv(RteGetInt(reader.TagParam("HEIGHT")), 1440, Ppi));
    return false;
}

// Only BMP, WMF and EMF are read here; any other stored extension leaves the picture as it is.
void TRteOImage::LoadFromStream(TStream& stream) {
    const std::string ext = UpperCase(StoredExt);
    if (ext == "BMP") {
        FPicture->Bitmap().LoadFromStream(stream);
    } else if (ext == "WMF" || ext == "EMF") {
        auto metafile = std::make_unique<TMetafile>();
        metafile->LoadFromStream(stream);
        FPicture->SetGraphic(std::move(metafile));
    }
}

void TRteOImage::SaveToStream(TStream& stream) {
    const std::string ext = UpperCase(StoredExt);
    if (ext == "BMP") {
        if (TBitmap* bitmap = PictureBitmap())
            bitmap->SaveToStream(stream);
    } else if (ext == "WMF" || ext == "EMF") {
        if (TMetafile* metafile = PictureMetafile())
            metafile->SaveToStream(stream);
    }
}

std::string TRteOImage::GetFilter() {
    return RteString(56518);
}

// Empty when the picture holds neither a bitmap nor a metafile.
std::string TRteOImage::CurrentExt() {
    if (PictureBitmap())
        return "BMP";
    if (TMetafile* metafile = PictureMetafile())
        return metafile->Enhanced() ? "EMF" : "WMF";
    return {};
}

// ---- reading RTF pictures -------------------------------------------------------------------------------

void TRteOImage::ReadRTFCode(TStream* data) {
    // Works only while CurrentIO is a picture source, as RteReadRTFPicture lends it; otherwise it
    // does nothing.
    const auto* source = dynamic_cast<const TRteRTFPictureSource*>(CurrentIO);
    if (!source || !data)
        return;
    TRtePictureProps p = source->PictureProps();
    // Scales are percentages: a goal of 1440 at picscalex 50 becomes 720.
    if (p.ScaleX != 0)
        p.PicWGoal = MulDiv(p.PicWGoal, p.ScaleX, 100);
    if (p.ScaleY != 0)
        p.PicHGoal = MulDiv(p.PicHGoal, p.ScaleY, 100);
    // A linked picture only takes its name and size; no data are read.
    if (!p.FileName.empty()) {
        SetStreamName(p.FileName);
        SetWidthTW(p.PicWGoal);
        SetHeightTW(p.PicHGoal);
        return;
    }
    // The whole stream is read from its start, and the position is put back for whoever reads it
    // next.
    data->SetPosition(0);
    const std::string bytes = RestOf(*data);
    data->SetPosition(0);
    try {
        switch (p.Kind) {
        case rtepkWBitmap:
            ReadWBitmap(p, bytes);
            break;
        case rtepkDIBitmap:
            ReadDIBitmap(bytes);
            break;
        case rtepkWMetafile:
            ReadWMetafile(p, bytes);
            break;
        case rtepkBMPFile:
            FPicture->Bitmap().LoadFromBmp(bytes, PagePictureLimit());
            // A size given in pixels wins; otherwise the decoded picture's own size is used.
            if (p.PicW > 0 && p.PicH > 0) {
                SetWidthTW(MulDiv(p.PicW, 1440, Ppi));
                SetHeightTW(MulDiv(p.PicH, 1440, Ppi));
            } else {
                SetWidthTW(ContentsWidth());
                SetHeightTW(ContentsHeight());
            }
            break;
        case rtepkPNGBlip:
        case rtepkJPEGBlip:
        // StoredExt selects the format, and the virtual LoadFromStream of the object's own class
        // decodes it.
        case rtepkEMFBlip: {
            // Through the class of the format: the object made for the picture decodes it.
            StoredExt = p.Kind == rtepkPNGBlip ? "PNG" : p.Kind == rtepkJPEGBlip ? "JPG" : "EMF";
            TStringStream s(bytes);
            LoadFromStream(s);
            break;
        }
        }
    } catch (const EAllocationLimit& e) {
        // A picture larger than the memory budget allows stays empty; the log of whoever prints the
        // document says so.
        qCWarning(lcRtePictures, "A picture of the document is not printed: %s", e.what());
    } catch (const Exception& e) {
        // A picture that cannot be decoded (one cut short or damaged) stays empty too; the object keeps
        // its size, and the log says why its picture is missing.
        if (p.Kind == rtepkWMetafile || p.Kind == rtepkEMFBlip)
            qCWarning(lcRtePictures, "A metafile picture of the document is not printed: %s", e.what());
        else
            qCWarning(lcRtePictures, "A picture of the document is not printed: %s", e.what());
    } catch (...) {
        // A picture that cannot be decoded stays empty; the object keeps its size.
    }
}

// A 14-byte file header is put in front of the DIB: "BM", the total size, a zero reserved field
// and the pixel offset, 14 + InfoBytes. With InfoBytes of 40 the pixels start at byte 54.
void TRteOImage::ReadDIBitmap(const std::string& data) {
    // The data are a DIB: the header with its colour table or masks, then the pixels, of any kind a BMP
    // file holds. As a BMP file they are read by the picture's bitmap, which checks every size the
    // header gives against them; a picture that does not fit stays empty.
    TDibFormat format;
    if (std::string reason =
            ReadDibFormat({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, format);
        !reason.empty())
        throw EInvalidGraphic("Bitmap image is not valid: " + reason);
    std::string bmp = "BM";
    PutLE(bmp, std::uint32_t(14 + data.size()), 4);
    PutLE(bmp, 0, 4);
    PutLE(bmp, std::uint32_t(14 + format.InfoBytes), 4);
    bmp += data;
    FPicture->Bitmap().LoadFromBmp(bmp, PagePictureLimit());
    SetWidthTW(MulDiv(FPicture->Width(), 1440, Ppi));
    SetHeightTW(MulDiv(FPicture->Height(), 1440, Ppi));
}

// The row length is BytesPerRow when it is given, otherwise the minimum rounded up to even. A
// width of 9 at 24 bits gives a minimum of 27 and a row of 28; a width of 10 at 1 bit gives 2 and
// 2. Only the minimum bytes of each row are copied, so padding is dropped.
void TRteOImage::ReadWBitmap(const TRtePictureProps& p, const std::string& data) {
    // The rows of a device bitmap, top row first: one plane of 1, 24 or 32 bits per pixel.
    const int bits = p.BitsPerPixel * std::max(1, p.Planes);
    if (std::string reason = NoPixelsReason(std::max(0, p.PicW), std::max(0, p.PicH)); !reason.empty())
        throw EInvalidGraphic(reason);
    if (bits != 1 && bits != 24 && bits != 32)
        throw EInvalidGraphic("Bitmap image is not valid: a device bitmap of " + std::to_string(bits) +
                              " bits a pixel");
    // Counted in 64 bits so that large widths and heights cannot overflow the size checks.
    const std::uint64_t minRow = (std::uint64_t(p.PicW) * std::uint64_t(bits) + 7) / 8;
    const std::uint64_t row = p.BytesPerRow > 0 ? std::uint64_t(p.BytesPerRow) : ((minRow + 1) / 2) * 2;
    if (row < minRow || row * std::uint64_t(p.PicH) > data.size())
        throw EInvalidGraphic("Bitmap image is not valid: its rows need " +
                              std::to_string(std::max(row, minRow) * std::uint64_t(p.PicH)) +
                              " bytes, its data hold " + std::to_string(data.size()));
    // The memory budget is checked before the bitmap is sized.
    CheckPictureBytes("Bitmap", p.PicW, p.PicH, bits, PagePictureLimit());
    TBitmap& b = FPicture->Bitmap();
    b.SetPixelFormat(bits == 1 ? pf1bit : bits == 24 ? pf24bit : pf32bit);
    // One-bit pixels are 0 for black and 1 for white.
    if (bits == 1)
        b.SetPalette({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    b.SetSize(p.PicW, p.PicH);
    for (int y = 0; y < p.PicH; ++y)
        std::copy_n(data.data() + std::size_t(row) * std::size_t(y), std::size_t(minRow), b.ScanLine(y));
    SetWidthTW(MulDiv(p.PicW, 1440, Ppi));
    SetHeightTW(MulDiv(p.PicH, 1440, Ppi));
}

void TRteOImage::ReadWMetafile(const TRtePictureProps& p, std::string data) {
    if (data.size() < 22)
        return;
    // The placeable header in the 22 bytes the reader kept free. Its 16-bit box holds the size in
    // hundredths of a millimetre; a larger picture keeps its size with a coarser unit.
    int w = std::max(0, p.PicW), h = std::max(0, p.PicH), inch = 2540;
    // Halving keeps the ratio of size to unit. A width of 70000 and a height of 1000 at 2540
    // become 35000, 500 at 1270, then 17500, 250 at 635.
    while (w > 32767 || h > 32767) {
        w /= 2;
        h /= 2;
        inch /= 2;
    }
    std::string header;
    PutLE(header, 0x9AC6CDD7u, 4);
    PutLE(header, 0, 2);
    PutLE(header, 0, 2);
    PutLE(header, 0, 2);
    PutLE(header, std::uint32_t(w), 2);
    PutLE(header, std::uint32_t(h), 2);
    PutLE(header, std::uint32_t(inch), 2);
    PutLE(header, 0, 4);
    // The check value is the XOR of the first ten 16-bit words, added as the eleventh so that the
    // header is exactly 22 bytes.
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i)
        sum ^= std::uint16_t(GetLE(header, std::size_t(i) * 2, 2));
    PutLE(header, sum, 2);
    data.replace(0, 22, header);
    auto metafile = std::make_unique<TMetafile>();
    TStringStream s(data);
    metafile->LoadFromStream(s);
    metafile->SetMMWidth(p.PicW);
    metafile->SetMMHeight(p.PicH);
    FPicture->SetGraphic(std::move(metafile));
    // With MM_TWIPS the size is taken as it is; MM_ANISOTROPIC counts in hundredths of a
    // millimetre (2540 becomes 1440); any other mode counts pixels at 96 a inch, scaled to Ppi.
    switch (p.MapMode) {
    case MM_TWIPS:
        SetWidthTW(p.PicW);
        SetHeightTW(p.PicH);
        break;
    case MM_ANISOTROPIC:
        SetWidthTW(MulDiv(p.PicW, 144, 254));
        SetHeightTW(MulDiv(p.PicH, 144, 254));
        break;
    default:
        SetWidthTW(MulDiv(p.PicW, Ppi, 96));
        SetHeightTW(MulDiv(p.PicH, Ppi, 96));
        break;
    }
}

// ---- the paint box ----------------------------------------------------------------------------------------

void TRteOPaintBox::Paint() {
    // OnPaint runs only until the first paint; later paints show the bitmap it drew.
    if (OnPaint && !PaintedOnce) {
        TBitmap& bitmap = FPicture->Bitmap();
        UpdateBoundScreen();
        const int w = ScreenBounds.Width(), h = ScreenBounds.Height();
        // The bitmap takes the on-screen size unless it stretches a picture it already has; a
        // zero-sized screen rectangle never resizes it.
        if (!(FStretch && bitmap.Width() > 0 && bitmap.Height() > 0) && w > 0 && h > 0 &&
            (bitmap.Width() != w || bitmap.Height() != h))
            bitmap.SetSize(w, h);
        const bool former = InPaintEvent;
        InPaintEvent = true;
        // InPaintEvent is true during OnPaint and gets its former value back even when OnPaint
        // throws.
        struct TRestore {
            bool& Flag;
            bool Value;
            ~TRestore() { Flag = Value; }
        } restore{InPaintEvent, former};
        OnPaint(this);
        PaintedOnce = true;
    }
    TRteOImage::Paint();
}

// Gives OnPaint the canvas of the picture's own bitmap, so that what it draws becomes the picture.
TCanvas& TRteOPaintBox::GetCanvas() {
    return FPicture->Bitmap().Canvas();
}

} // namespace kx
