/*
 * Implements the annotation marks and the editor that holds them, plus the text forms they are
 * saved in. Each mark is a widget on the editor's display surface. It keeps its rectangle in image
 * coordinates and turns it into widget geometry through the zoom factor and scroll offset. It
 * turns a resizer drag back into image coordinates the same way. Subclasses render into a bitmap
 * from GetMarkAsBitmap, which DrawMark stretches onto a canvas for painting and for burning into
 * the image. A mark can only be created under a TAnnotationsEditor; its constructor throws
 * otherwise. A mark's destructor removes it from the editor's list, which Delete and Clear rely
 * on. The editor passes its settings on to every mark, saves and loads the parenthesised stored
 * form (pictures go in it as ASCII PNM), and forwards mouse events to its callbacks.
 */
#include "imaging/Annotations.h"

#include "imaging/AnnotationEditing.h"
#include "platform/core/Convert.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kx {

namespace {

// Rounds to the nearest integer, with halves going away from zero as std::lround does: 2.5 gives 3
// and -2.5 gives -3.
int RoundInt(double v) {
    return int(std::lround(v));
}

// Reduces the button that caused the event to the code the editor callbacks receive: right gives
// 1, middle gives 2, and left or any other button gives 0.
int ButtonOf(const QMouseEvent* event) {
    switch (event->button()) {
    case Qt::RightButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    default:
        return 0;
    }
}

// Packs the modifiers and the buttons held into bit flags: Shift 1, Alt 2, Control 4, left held 8,
// right held 16, middle held 32. A left drag with Control held gives 4|8 = 12.
unsigned ShiftOf(const QMouseEvent* event) {
    unsigned shift = 0;
    const auto mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        shift |= 1;
    if (mods & Qt::AltModifier)
        shift |= 2;
    if (mods & Qt::ControlModifier)
        shift |= 4;
    if (event->buttons() & Qt::LeftButton)
        shift |= 8;
    if (event->buttons() & Qt::RightButton)
        shift |= 16;
    if (event->buttons() & Qt::MiddleButton)
        shift |= 32;
    return shift;
}

// A new 24-bit bitmap filled with a colour.
std::unique_ptr<TBitmap> FilledBitmap(int width, int height, TColor color) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    // Sizes below 1 are raised to 1, so a zero-width or inverted mark still gets a bitmap to draw
    // on.
    bitmap->SetSize(std::max(width, 1), std::max(height, 1));
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush.SetStyle(bsSolid);
    canvas.Brush.SetColor(color);
    canvas.FillRect(Rect(0, 0, bitmap->Width(), bitmap->Height()));
    return bitmap;
}

// Pixels of the key colour are then drawn as see-through when the bitmap is drawn.
void MakeTransparent(TBitmap& bitmap, TColor key) {
    bitmap.SetTransparentColor(key);
    bitmap.SetTransparent(true);
}

// Draws text with word breaks into a rectangle in the given font, its height from points at the
// display resolution.
void DrawMarkText(TCanvas& canvas, const TFont& font, int resolution, const std::string& text, TRect rect) {
    canvas.Font = font;
    // The point size is turned into pixels at the display resolution and set as a negative height,
    // with at least 1 pixel. For example, 12 pt at 96 ppi gives round(12*96/72) = 16, so the
    // height is set to -16.
    canvas.Font.SetHeight(-std::max(1, RoundInt(font.Size() * double(resolution) / 72.0)));
    // A clear brush and the transparent background mode paint only the glyphs, so the bitmap's
    // background shows between them.
    canvas.Brush.SetStyle(bsClear);
    canvas.SetBkMode(TRANSPARENT);
    canvas.DrawText(QString::fromStdString(text), rect, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
}

// ---- stored form ---------------------------------------------------------------------------------

void WriteInteger(std::string& out, long long value) {
    // Each integer is written in decimal between parentheses, so 42 becomes "(42)" and -3 becomes
    // "(-3)".
    out += '(';
    out += std::to_string(value);
    out += ')';
}
void WriteBoolean(std::string& out, bool value) {
    // Booleans are stored as "(1)" or "(0)"; on reading, any non-zero value counts as true.
    WriteInteger(out, value ? 1 : 0);
}
void WriteString(std::string& out, const std::string& value) {
    // A string is its byte length as an integer, followed by the raw bytes with no escaping, so
    // "Arial" becomes "(5)Arial". Because of the length prefix, the text may itself contain
    // parentheses.
    WriteInteger(out, static_cast<long long>(value.size()));
    out += value;
}
void WriteRect(std::string& out, const TRect& r) {
    // The order is Left, Top, Right, Bottom; ReadRect must read in the same order.
    WriteInteger(out, r.Left);
    WriteInteger(out, r.Top);
    WriteInteger(out, r.Right);
    WriteInteger(out, r.Bottom);
}
void WriteFont(std::string& out, const TFont& font) {
    // The font record is colour, name, size, then four style flags in the order italic, underline,
    // strike-out, bold. ReadFont expects exactly this order.
    WriteInteger(out, font.Color());
    WriteString(out, font.Name());
    WriteInteger(out, font.Size());
    WriteBoolean(out, font.Style() & fsItalic);
    WriteBoolean(out, font.Style() & fsUnderline);
    WriteBoolean(out, font.Style() & fsStrikeOut);
    WriteBoolean(out, font.Style() & fsBold);
}
void WriteHeader(std::string& out, const TGenericMark& mark) {
    // Every record starts with this header: the rectangle, the visibility flag and the colour.
    WriteRect(out, mark.GetMarkRect());
    WriteBoolean(out, mark.GetMarkVisible());
    WriteInteger(out, mark.GetColor());
}

// Reads the stored form in sequence from a running position. It keeps a reference to the text, so
// that text must outlive the reader. A malformed field throws, and marks already created by
// LoadFromString stay in the editor.
class TStoredFormReader {
public:
    explicit TStoredFormReader(const std::string& text) : FText(text) {}

    // Needs "(" at the current position, collects every character up to the next ")" and hands
    // them to StrToInt. Reaching the end of the text first throws.
    int ReadInteger() {
        if (FPos >= FText.size())
            throw Exception("Invalid position in ReadInteger");
        if (FText[FPos] != '(')
            throw Exception("( expected in ReadInteger");
        ++FPos;
        std::string digits;
        for (;;) {
            if (FPos >= FText.size())
                throw Exception("Invalid position in ReadInteger");
            const char c = FText[FPos++];
            if (c == ')')
                break;
            digits += c;
        }
        return StrToInt(digits);
    }
    bool ReadBoolean() { return ReadInteger() != 0; }
    // ReadInteger never leaves FPos past the end, so FText.size() - FPos cannot wrap around. A
    // negative length, or one longer than the rest of the text, throws before substr is called.
    std::string ReadString() {
        const int length = ReadInteger();
        // A length beyond the text is malformed input: never read past its end.
        if (length < 0 || std::size_t(length) > FText.size() - FPos)
            throw Exception("Invalid position in ReadInteger");
        std::string result = FText.substr(FPos, std::size_t(length));
        FPos += std::size_t(length);
        return result;
    }
    TRect ReadRect() {
        TRect r;
        r.Left = ReadInteger();
        r.Top = ReadInteger();
        r.Right = ReadInteger();
        r.Bottom = ReadInteger();
        return r;
    }
    void ReadFont(TFont& font) {
        font.SetColor(ReadInteger());
        font.SetName(ReadString());
        font.SetSize(ReadInteger());
        // Only the four stored flags are rebuilt; every other style bit of the font is cleared.
        TFontStyles style = 0;
        if (ReadBoolean())
            style |= fsItalic;
        if (ReadBoolean())
            style |= fsUnderline;
        if (ReadBoolean())
            style |= fsStrikeOut;
        if (ReadBoolean())
            style |= fsBold;
        font.SetStyle(style);
    }
    // Mirrors WriteHeader. SetMarkRect clips to the display rectangle, so the loaded rectangle can
    // come out smaller than the stored one.
    void ReadHeader(TGenericMark& mark) {
        mark.SetMarkRect(ReadRect());
        mark.SetMarkVisible(ReadBoolean());
        mark.SetColor(ReadInteger());
    }

private:
    const std::string& FText;
    std::size_t FPos = 0;
};

// ---- ASCII portable any-map --------------------------------------------------------------------

class TPnmScanner {
public:
    explicit TPnmScanner(const std::string& text) : FText(text) {}
    // Skips whitespace and '#' comments up to the end of their line, which PNM allows anywhere
    // between tokens.
    void SkipSpace() {
        while (FPos < FText.size()) {
            const unsigned char c = static_cast<unsigned char>(FText[FPos]);
            if (c == '#') {
                while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
                    ++FPos;
            } else if (std::isspace(c)) {
                ++FPos;
            } else {
                break;
            }
        }
    }
    // Reads a run of decimal digits and checks the bound after each one, so the value never
    // overflows. With max 65535, "70000" fails at its fifth digit. A missing digit also throws.
    long ReadNumber(long max) {
        SkipSpace();
        if (FPos >= FText.size() || !std::isdigit(static_cast<unsigned char>(FText[FPos])))
            throw EImagingError("Invalid annotation picture");
        long value = 0;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
            value = value * 10 + (FText[FPos++] - '0');
            if (value > max)
                throw EImagingError("Invalid annotation picture");
        }
        return value;
    }
    // One bit of a P1 image: digits need no separators there.
    int ReadBit() {
        SkipSpace();
        if (FPos >= FText.size() || (FText[FPos] != '0' && FText[FPos] != '1'))
            throw EImagingError("Invalid annotation picture");
        return FText[FPos++] - '0';
    }
    // The min keeps the count at zero if Advance has moved FPos past the end.
    std::size_t Remaining() const { return FText.size() - std::min(FPos, FText.size()); }
    std::size_t Pos() const { return FPos; }
    void Advance(std::size_t n) { FPos += n; }

private:
    const std::string& FText;
    std::size_t FPos = 0;
};

} // namespace

// Writes the picture as plain-text PNM: P1 for black and white, P2 for the grey formats, P3
// otherwise. Every type except P1 gets a maximum value of 255. Samples are separated by spaces,
// with a line break after every 16th. A 4x2 colour picture starts with "P3\n4 2\n255\n".
std::string DibToAsciiPnm(const TDibGraphic& graphic) {
    const int w = graphic.GetWidth();
    const int h = graphic.GetHeight();
    const TImageFormat format = graphic.ImageFormat();
    const bool bw = format == ifBlackWhite;
    const bool gray = format == ifGray16 || format == ifGray256;
    std::string out = bw ? "P1\n" : gray ? "P2\n" : "P3\n";
    out += std::to_string(w) + " " + std::to_string(h) + "\n";
    if (!bw)
        out += "255\n";
    int onLine = 0;
    auto put = [&](int value) {
        out += std::to_string(value);
        if (++onLine == 16) {
            out += '\n';
            onLine = 0;
        } else {
            out += ' ';
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TRgb c = graphic.GetRGB(x, y);
            const int r = RgbRed(c), g = RgbGreen(c), b = RgbBlue(c);
            if (bw) {
                // Dark pixels become 1. The luminance weights are 30/59/11, so (200,100,50) gives
                // (6000+5900+550)/100 = 124, which is below 128 and is written as 1.
                put((r * 30 + g * 59 + b * 11) / 100 < 128 ? 1 : 0);
            } else if (gray) {
                // Only the red channel is written as the grey level.
                put(r);
            } else {
                put(r);
                put(g);
                put(b);
            }
        }
    }
    out += '\n';
    return out;
}

// Builds the picture in a local graphic and assigns it only at the end, so a throw leaves the
// target graphic as it was. Width and height are limited to 2^20, and the maximum value to 65535.
void AsciiPnmToDib(const std::string& text, TDibGraphic& graphic) {
    if (text.size() < 2 || text[0] != 'P' || (text[1] != '1' && text[1] != '2' && text[1] != '3'))
        throw EImagingError("Invalid annotation picture");
    const char kind = text[1];
    TPnmScanner scan(text);
    // Steps over the two-character magic number that was checked above.
    scan.Advance(2);
    const long w = scan.ReadNumber(1 << 20);
    const long h = scan.ReadNumber(1 << 20);
    const long maxValue = kind == '1' ? 1 : scan.ReadNumber(65535);
    const long samples = kind == '3' ? 3 : 1;
    // Every sample takes at least one character of the text: that bounds the image's size.
    if (w <= 0 || h <= 0 || maxValue <= 0 ||
        double(w) * double(h) * double(samples) > double(scan.Remaining()))
        throw EImagingError("Invalid annotation picture");
    // P2 always goes to the 256-level grey format, whatever maximum value it declares.
    const TImageFormat format = kind == '1' ? ifBlackWhite : kind == '2' ? ifGray256 : ifTrueColor;
    TDibGraphic result;
    result.NewImage(int(w), int(h), format, nullptr, 0, 0);
    // Rescales a sample to 0..255 and clamps values above the maximum. With maximum 1023, the
    // sample 512 gives 512*255/1023 = 127.
    auto scale = [&](long v) { return std::uint32_t(std::min(v, maxValue) * 255 / maxValue); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (kind == '1') {
                // A 1 bit is stored as palette index 0, and a 0 bit as index 1.
                result.SetPaletteIndex(x, y, scan.ReadBit() ? 0 : 1);
            } else if (kind == '2') {
                // The scaled grey level is used directly as the palette index.
                result.SetPaletteIndex(x, y, scale(scan.ReadNumber(65535)));
            } else {
                const std::uint32_t r = scale(scan.ReadNumber(65535));
                const std::uint32_t g = scale(scan.ReadNumber(65535));
                const std::uint32_t b = scale(scan.ReadNumber(65535));
                result.SetRGB(x, y, MakeRgb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
            }
        }
    }
    graphic.Assign(result);
}

// Drops the 14-byte BITMAPFILEHEADER of the saved .bmp, leaving the info header, palette and
// pixels. If the output is 14 bytes or shorter, the result is empty.
std::string BitmapToDIB(TBitmap& bitmap) {
    const std::string file = bitmap.SaveToBmp();
    return file.size() > 14 ? file.substr(14) : std::string();
}

// Puts a file header back in front of the DIB: "BM", then the total size as four little-endian
// bytes, then eight zero bytes. A 1000-byte DIB therefore gets a size of 1014.
void DIBToBitmap(const std::string& dib, TBitmap& bitmap) {
    std::string file = "BM";
    const std::uint32_t size = std::uint32_t(dib.size() + 14);
    for (int i = 0; i < 4; ++i)
        file += char((size >> (8 * i)) & 0xFF);
    file.append(8, '\0'); // reserved words and a bits offset of 0
    file += dib;
    bitmap.LoadFromBmp(file);
}

// ---- TGenericMark --------------------------------------------------------------------------------

namespace {
// Only a TAnnotationsEditor can own a mark; any other owner, including null, throws.
TAnnotationsEditor* EditorOf(QObject* owner) {
    auto* editor = dynamic_cast<TAnnotationsEditor*>(owner);
    if (!editor)
        throw Exception("Invalid Parent for Mark");
    return editor;
}
} // namespace

// Copies the popup menu, display rectangle and resolution from the editor when the mark is
// created. The widget has no parent until SetParent. No background is filled before paintEvent.
TGenericMark::TGenericMark(QObject* owner) : QWidget(nullptr), FEditor(EditorOf(owner)) {
    FPopupMenu = FEditor->GetPopupMenu();
    FDisplayRect = FEditor->GetDisplayRect();
    FDisplayResolution = FEditor->GetDisplayResolution();
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

// FResizer is only ever set in SetEditMode, to a TControlResizer, so the downcast matches what was
// stored.
TControlResizer* TGenericMark::Resizer() const {
    return static_cast<TControlResizer*>(FResizer.data());
}

// Removing the mark from the editor's list here is what lets Delete and Clear shrink that list
// with a plain delete.
TGenericMark::~TGenericMark() {
    delete FResizer;
    FEditor->MarkDestroyed(this);
}

// Scales image coordinates by zoom/100: at 150, a left edge of 10 becomes 15.
TRect TGenericMark::ZoomedRect() const {
    const double z = FZoomFactor / 100.0;
    return Rect(RoundInt(FMarkRect.Left * z), RoundInt(FMarkRect.Top * z), RoundInt(FMarkRect.Right * z),
                RoundInt(FMarkRect.Bottom * z));
}

// Places the widget at the zoomed rectangle minus the scroll offset, at least 1x1. A zoomed left
// edge of 300 with a scroll X of 100 puts the widget at x = 200. In edit mode the resizer follows.
void TGenericMark::UpdateBounds() {
    TRect r = ZoomedRect();
    const TPoint shift = FEditor->GetScrollOffset();
    setGeometry(r.Left - shift.X, r.Top - shift.Y, std::max(r.Width(), 1), std::max(r.Height(), 1));
    if (FEditMode && FResizer)
        Resizer()->UpdatePosFromTargetControl();
}

// Clips to the display rectangle unless it is empty. With a display right edge of 800, a right
// edge of 900 becomes 800. The widget geometry is then updated and a repaint is requested.
void TGenericMark::SetMarkRect(const TRect& rect) {
    TRect r = rect;
    if (!FDisplayRect.IsEmpty()) {
        r.Left = std::max(r.Left, FDisplayRect.Left);
        r.Top = std::max(r.Top, FDisplayRect.Top);
        r.Right = std::min(r.Right, FDisplayRect.Right);
        r.Bottom = std::min(r.Bottom, FDisplayRect.Bottom);
    }
    FMarkRect = r;
    UpdateBounds();
    update();
}

void TGenericMark::SetZoomFactor(double zoom) {
    FZoomFactor = zoom;
    UpdateBounds();
}

// The resizer is made the first time edit mode turns on while the mark has a parent; later calls
// only reposition it and show or hide it. If there is no parent at that moment, no resizer is
// made.
void TGenericMark::SetEditMode(bool value) {
    if (value == FEditMode)
        return;
    FEditMode = value;
    if (value && !FResizer && parentWidget()) {
        FResizer = new TControlResizer(parentWidget());
        Resizer()->SetMovable(true);
        Resizer()->SetResizable(true);
        Resizer()->SetBoxColor(0xFF0000);
        Resizer()->PopupMenu = FPopupMenu;
        // The resizer reports its frame, which is the mark grown by the box size on every side.
        auto inner = [this](const TRect& r) {
            const int b = FResizer ? Resizer()->GetBoxSize() : 0;
            return Rect(r.Left + b, r.Top + b, r.Right - b, r.Bottom - b);
        };
        Resizer()->OnMoved = [this, inner](QObject*, const TRect& o, const TRect& n) {
            MovedOrSized(inner(o), inner(n));
        };
        Resizer()->OnResized = [this, inner](QObject*, const TRect& o, const TRect& n) {
            MovedOrSized(inner(o), inner(n));
        };
        Resizer()->SetTargetControl(this);
    }
    if (FResizer) {
        Resizer()->UpdatePosFromTargetControl();
        FResizer->setVisible(value && isVisible());
    }
}

// Flags the mark as changed, then maps widget bounds back to image coordinates by adding the
// scroll offset and dividing by zoom/100. At zoom 200 with scroll X 50, a left edge of 150 gives
// (150+50)*0.5 = 100. With a zoom of zero or below, only the flag is set.
void TGenericMark::MovedOrSized(const TRect&, const TRect& newBounds) {
    FChanged = true;
    if (FZoomFactor <= 0)
        return;
    const TPoint shift = FEditor->GetScrollOffset();
    const double f = 100.0 / FZoomFactor;
    SetMarkRect(Rect(RoundInt((newBounds.Left + shift.X) * f), RoundInt((newBounds.Top + shift.Y) * f),
                     RoundInt((newBounds.Right + shift.X) * f), RoundInt((newBounds.Bottom + shift.Y) * f)));
}

// Moves the mark and its resizer to the new surface together, then refreshes geometry and
// visibility.
void TGenericMark::SetParent(QWidget* surface) {
    setParent(surface);
    if (FResizer)
        FResizer->setParent(surface);
    UpdateBounds();
    UpdateShown();
}

void TGenericMark::SetColor(TColor color) {
    if (color != FColor) {
        FColor = color;
        update();
    }
}

void TGenericMark::SetMarkVisible(bool value) {
    FMarkVisible = value;
    UpdateShown();
}

// The mark is shown only when it is marked visible, the editor is visible and it has a parent. Its
// resizer additionally needs edit mode.
void TGenericMark::UpdateShown() {
    const bool shown = FMarkVisible && FEditor->GetVisible() && parentWidget();
    setVisible(shown);
    if (FResizer)
        FResizer->setVisible(shown && FEditMode);
}

// The bitmap is one pixel larger than the image-coordinate rectangle in each direction, so a
// 100x50 rectangle gives 101x51. Subclasses take their drawing size from it.
std::unique_ptr<TBitmap> TGenericMark::GetMarkAsBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(FMarkRect.Width() + 1, FMarkRect.Height() + 1);
    return bitmap;
}

// Renders at image scale and stretches to the zoomed size at (dx, dy). Painting passes 0,0, and
// BurnIn passes the zoomed position.
void TGenericMark::DrawMark(TCanvas& canvas, int dx, int dy) {
    const TRect r = ZoomedRect();
    auto bitmap = GetMarkAsBitmap();
    canvas.CopyMode = SRCCOPY;
    canvas.StretchDraw(Bounds(dx, dy, r.Width(), r.Height()), *bitmap);
}

// An exception thrown while drawing is caught and ignored.
void TGenericMark::paintEvent(QPaintEvent*) {
    try {
        TCanvas canvas(this);
        DrawMark(canvas, 0, 0);
    } catch (...) {
        // A mark that cannot be drawn stays unpainted; the view goes on.
    }
}

void TGenericMark::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FEditor->MouseDownPerformed(this, ButtonOf(event), ShiftOf(event), p.x(), p.y());
}

void TGenericMark::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FEditor->MouseMovePerformed(this, ButtonOf(event), ShiftOf(event), p.x(), p.y());
}

// The mouse-up event always goes out, and a click follows only for a left release that ends inside
// the mark.
void TGenericMark::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FEditor->MouseUpPerformed(this, ButtonOf(event), ShiftOf(event), p.x(), p.y());
    if (event->button() == Qt::LeftButton && rect().contains(p))
        FEditor->ClickPerformed(this);
}

void TGenericMark::mouseDoubleClickEvent(QMouseEvent*) {
    FEditor->DblClickPerformed(this);
}

// The mark is reported as clicked before the menu opens, so menu actions act on this mark. Without
// a menu, nothing happens.
void TGenericMark::contextMenuEvent(QContextMenuEvent* event) {
    if (FPopupMenu) {
        FEditor->ClickPerformed(this);
        FPopupMenu->popup(event->globalPos());
    }
}

// ---- the mark classes ----------------------------------------------------------------------------

namespace {
// Default font for note and text marks: Arial, 12 pt, black.
void ArialFont(TFont& font) {
    font.SetName("Arial");
    font.SetSize(12);
    font.SetColor(clBlack);
}
} // namespace

TStickNoteMark::TStickNoteMark(QObject* owner) : TGenericMark(owner) {
    FColor = 0xFFFF;
    ArialFont(FFont);
}

void TStickNoteMark::SetText(const std::string& text) {
    if (text != FText) {
        FText = text;
        update();
    }
}

// Fills with a key colour chosen to differ from FColor and makes it transparent. It then draws a
// black shadow offset by b, which is 2.5% of the width, and the note face with its text on top. A
// width of 201 gives b = round(5.025) = 5.
std::unique_ptr<TBitmap> TStickNoteMark::GetMarkAsBitmap() {
    auto base = TGenericMark::GetMarkAsBitmap();
    const int w = base->Width(), h = base->Height();
    const TColor key = FColor == 0x808080 ? clWhite : TColor(0x808080);
    auto bitmap = FilledBitmap(w, h, key);
    MakeTransparent(*bitmap, key);
    TCanvas& canvas = bitmap->Canvas();
    const int b = RoundInt(0.025 * w);
    canvas.Brush.SetColor(clBlack);
    canvas.FillRect(Rect(b, b, w, h));
    canvas.Brush.SetColor(FColor);
    canvas.FillRect(Rect(0, 0, w - b, h - b));
    DrawMarkText(canvas, FFont, GetDisplayResolution(), FText, Rect(0, 0, w - b, h - b));
    return bitmap;
}

TRectangleMark::TRectangleMark(QObject* owner) : TGenericMark(owner) {
    FColor = 0xFF00;
}

void TRectangleMark::SetLineSize(int value) {
    if (value != FLineSize) {
        FLineSize = value;
        update();
    }
}
void TRectangleMark::SetHightLight(bool value) {
    if (value != FHightLight) {
        FHightLight = value;
        update();
    }
}
void TRectangleMark::SetFilled(bool value) {
    if (value != FFilled) {
        FFilled = value;
        update();
    }
}

// A filled rectangle is a solid block with no transparency. An outline is drawn with the pen over
// a transparent key chosen to differ from the colour.
std::unique_ptr<TBitmap> TRectangleMark::GetMarkAsBitmap() {
    auto base = TGenericMark::GetMarkAsBitmap();
    const int w = base->Width(), h = base->Height();
    if (FFilled)
        return FilledBitmap(w, h, FColor);
    const TColor key = FColor == clWhite ? clBlack : clWhite;
    auto bitmap = FilledBitmap(w, h, key);
    MakeTransparent(*bitmap, key);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush.SetStyle(bsClear);
    canvas.Pen.SetColor(FColor);
    canvas.Pen.SetWidth(FLineSize);
    canvas.Rectangle(0, 0, w, h);
    return bitmap;
}

void TRectangleMark::DrawMark(TCanvas& canvas, int dx, int dy) {
    const TRect r = ZoomedRect();
    auto bitmap = GetMarkAsBitmap();
    // A highlight lets the image show through: white takes the mark's colour, dark stays dark.
    canvas.CopyMode = FHightLight ? TCopyMode(SRCAND) : TCopyMode(SRCCOPY);
    canvas.StretchDraw(Bounds(dx, dy, r.Width(), r.Height()), *bitmap);
    canvas.CopyMode = SRCCOPY;
}

TLineMark::TLineMark(QObject* owner) : TGenericMark(owner) {
    FColor = 0x800000;
}

void TLineMark::SetLineSize(int value) {
    if (value != FLineSize) {
        FLineSize = value;
        update();
    }
}
void TLineMark::SetOrientation(TLineOrientation value) {
    if (value != FOrientation) {
        FOrientation = value;
        update();
    }
}

// The line is drawn over a transparent key. The top and right orientations are inset by the
// resizer's box size, or by 5 when there is no resizer. The diagonals run corner to corner.
std::unique_ptr<TBitmap> TLineMark::GetMarkAsBitmap() {
    auto base = TGenericMark::GetMarkAsBitmap();
    const int w = base->Width(), h = base->Height();
    const TColor key = FColor == clWhite ? clBlack : clWhite;
    auto bitmap = FilledBitmap(w, h, key);
    MakeTransparent(*bitmap, key);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Pen.SetColor(FColor);
    canvas.Pen.SetWidth(FLineSize);
    const int o = Resizer() ? Resizer()->GetBoxSize() : 5;
    switch (FOrientation) {
    case loTop:
        canvas.MoveTo(0, o);
        canvas.LineTo(w, o);
        break;
    case loRight:
        canvas.MoveTo(w - o, 0);
        canvas.LineTo(w - o, h);
        break;
    case loTLBR:
        canvas.MoveTo(0, 0);
        canvas.LineTo(w, h);
        break;
    case loBLTR:
        canvas.MoveTo(0, h);
        canvas.LineTo(w, 0);
        break;
    }
    return bitmap;
}

TTextMark::TTextMark(QObject* owner) : TGenericMark(owner) {
    FColor = 0xFFFF;
    ArialFont(FFont);
}

void TTextMark::SetText(const std::string& text) {
    if (text != FText) {
        FText = text;
        update();
    }
}

// The key colour is chosen against the font colour. The bitmap's transparent colour is then set to
// the mark colour.
std::unique_ptr<TBitmap> TTextMark::GetMarkAsBitmap() {
    auto base = TGenericMark::GetMarkAsBitmap();
    const int w = base->Width(), h = base->Height();
    const TColor key = FFont.Color() == clWhite ? clBlack : clWhite;
    auto bitmap = FilledBitmap(w, h, key);
    DrawMarkText(bitmap->Canvas(), FFont, GetDisplayResolution(), FText, Rect(0, 0, w, h));
    bitmap->SetTransparentColor(FColor);
    return bitmap;
}

TImageMark::TImageMark(QObject* owner) : TGenericMark(owner) {
    FColor = 0;
}

void TImageMark::SetDIBHandle(std::string dib) {
    FDib = std::move(dib);
    update();
}

void TImageMark::SetTransparent(bool value) {
    if (value != FTransparent) {
        FTransparent = value;
        update();
    }
}

// A stored DIB is decoded at its own size and stretched by DrawMark to the zoomed rectangle.
// Without one, the base-size bitmap is filled with FColor. The transparency flag applies in both
// cases.
std::unique_ptr<TBitmap> TImageMark::GetMarkAsBitmap() {
    std::unique_ptr<TBitmap> bitmap;
    if (!FDib.empty()) {
        bitmap = std::make_unique<TBitmap>();
        DIBToBitmap(FDib, *bitmap);
    } else {
        bitmap = TGenericMark::GetMarkAsBitmap();
        TCanvas& canvas = bitmap->Canvas();
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(FColor);
        canvas.FillRect(Rect(0, 0, bitmap->Width() - 1, bitmap->Height() - 1));
    }
    bitmap->SetTransparent(FTransparent);
    return bitmap;
}

TMultiLineMark::TMultiLineMark(QObject* owner) : TGenericMark(owner) {
    FColor = 0x800000;
}

void TMultiLineMark::SetLineSize(int value) {
    if (value != FLineSize) {
        FLineSize = value;
        update();
    }
}

// Points are in the mark bitmap's own pixel coordinates, which Polyline uses as they are.
void TMultiLineMark::AddPoint(int x, int y) {
    FPoints.push_back({x, y});
    update();
}

void TMultiLineMark::DeletePoint(int index) {
    if (index >= 0 && index < int(FPoints.size())) {
        FPoints.erase(FPoints.begin() + index);
        update();
    }
}

void TMultiLineMark::ClearPoints() {
    FPoints.clear();
    update();
}

// Before the rectangle is clipped, the points are scaled by the ratio of the requested size to the
// old one. Widening from 100 to 200 moves a point at x = 30 to x = 60. When the old rectangle is
// empty, scaling is skipped.
void TMultiLineMark::SetMarkRect(const TRect& rect) {
    const TRect old = GetMarkRect();
    if (old.Width() > 0 && old.Height() > 0) {
        const double fx = double(rect.Width()) / old.Width();
        const double fy = double(rect.Height()) / old.Height();
        for (TPoint& p : FPoints)
            p = {RoundInt(p.X * fx), RoundInt(p.Y * fy)};
    }
    TGenericMark::SetMarkRect(rect);
}

std::unique_ptr<TBitmap> TMultiLineMark::GetMarkAsBitmap() {
    auto base = TGenericMark::GetMarkAsBitmap();
    const TColor key = FColor == clWhite ? clBlack : clWhite;
    auto bitmap = FilledBitmap(base->Width(), base->Height(), key);
    MakeTransparent(*bitmap, key);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Pen.SetColor(FColor);
    canvas.Pen.SetWidth(FLineSize);
    if (!FPoints.empty())
        canvas.Polyline(FPoints);
    return bitmap;
}

// ---- TAnnotationsEditor ----------------------------------------------------------------------------

TAnnotationsEditor::TAnnotationsEditor(TComponent* owner) : TComponent(owner) {}

TAnnotationsEditor::~TAnnotationsEditor() {
    Clear();
}

// The order matters: the mark joins the list, gets its parent, then its zoom, then edit mode. Edit
// mode can only make a resizer once a parent is set. Visibility comes last.
template <class T> T* TAnnotationsEditor::AddMark() {
    auto* mark = new T(this);
    FMarks.push_back(mark);
    mark->SetParent(FSurface);
    mark->SetZoomFactor(FZoomFactor);
    mark->SetEditMode(FEditMode);
    mark->UpdateShown();
    return mark;
}

TStickNoteMark* TAnnotationsEditor::AddStickNote() {
    return AddMark<TStickNoteMark>();
}
TRectangleMark* TAnnotationsEditor::AddRectangle() {
    return AddMark<TRectangleMark>();
}
TTextMark* TAnnotationsEditor::AddText() {
    return AddMark<TTextMark>();
}
TMultiLineMark* TAnnotationsEditor::AddMultiLine() {
    return AddMark<TMultiLineMark>();
}
TLineMark* TAnnotationsEditor::AddLine() {
    return AddMark<TLineMark>();
}
TImageMark* TAnnotationsEditor::AddImage() {
    return AddMark<TImageMark>();
}

// Returns -1 when the mark is not in the list.
int TAnnotationsEditor::FindIndex(const TGenericMark* mark) const {
    const auto it = std::find(FMarks.begin(), FMarks.end(), mark);
    return it == FMarks.end() ? -1 : int(it - FMarks.begin());
}

// Called from each mark's destructor; a mark that is not in the list is ignored.
void TAnnotationsEditor::MarkDestroyed(TGenericMark* mark) {
    const auto it = std::find(FMarks.begin(), FMarks.end(), mark);
    if (it != FMarks.end())
        FMarks.erase(it);
}

// An out-of-range index throws EListError naming the index.
void TAnnotationsEditor::Delete(int index) {
    if (index < 0 || index >= int(FMarks.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    delete FMarks[std::size_t(index)]; // the mark takes itself off the list
}

// Each delete removes the mark from FMarks through its destructor, which is what ends the loop.
void TAnnotationsEditor::Clear() {
    while (!FMarks.empty())
        delete FMarks.back();
}

// True if any mark reports a change; false for an empty list.
bool TAnnotationsEditor::GetChanged() const {
    return std::any_of(FMarks.begin(), FMarks.end(), [](const TGenericMark* m) { return m->GetChanged(); });
}

// Passing the current surface does nothing; otherwise every mark is moved to the new one.
void TAnnotationsEditor::SetDisplaySurface(QWidget* surface) {
    if (surface == FSurface)
        return;
    FSurface = surface;
    for (TGenericMark* mark : FMarks)
        mark->SetParent(surface);
}

void TAnnotationsEditor::SetDisplayRect(const TRect& rect) {
    FDisplayRect = rect;
    for (TGenericMark* mark : FMarks)
        mark->SetDisplayRect(rect);
}

void TAnnotationsEditor::SetDisplayResolution(int ppi) {
    FDisplayResolution = ppi;
    for (TGenericMark* mark : FMarks)
        mark->SetDisplayResolution(ppi);
}

// An unchanged zoom returns early, so marks are not relaid out.
void TAnnotationsEditor::SetZoomFactor(double zoom) {
    if (zoom == FZoomFactor)
        return;
    FZoomFactor = zoom;
    for (TGenericMark* mark : FMarks)
        mark->SetZoomFactor(zoom);
}

void TAnnotationsEditor::SetEditMode(bool value) {
    FEditMode = value;
    for (TGenericMark* mark : FMarks)
        mark->SetEditMode(value);
}

void TAnnotationsEditor::SetVisible(bool value) {
    FVisible = value;
    for (TGenericMark* mark : FMarks)
        mark->UpdateShown();
}

void TAnnotationsEditor::SetPopupMenu(QMenu* menu) {
    if (menu == FPopupMenu)
        return;
    FPopupMenu = menu;
    for (TGenericMark* mark : FMarks)
        mark->SetPopupMenu(menu);
}

// Only enables or disables the mark widgets, and is not stored for marks added later.
void TAnnotationsEditor::SetAllowEdit(bool value) {
    for (TGenericMark* mark : FMarks)
        mark->setEnabled(value);
}

void TAnnotationsEditor::UpdateMarkBounds() {
    for (TGenericMark* mark : FMarks)
        mark->UpdateBounds();
}

// Visible marks are drawn at their zoomed positions with no scroll offset, so the canvas must be
// at the current zoom scale. At zoom 100, marks land on their image coordinates.
void TAnnotationsEditor::BurnIn(TCanvas& canvas) {
    for (TGenericMark* mark : FMarks) {
        if (!mark->GetMarkVisible())
            continue;
        const TRect r = mark->ZoomedRect();
        mark->DrawMark(canvas, r.Left, r.Top);
    }
}

// The layout is: a count, then for each mark a type code (1 note, 2 rectangle, 3 line, 4 text, 5
// image), the header, and that type's fields. With nothing to store, the result is empty. An image
// record holds a transparency flag, a has-picture flag, and, when there is a picture, its byte
// count and the PNM text.
std::string TAnnotationsEditor::SaveToString() const {
    std::vector<TGenericMark*> stored;
    // Multi-line marks have no record, so they are not counted: the text always loads back.
    for (TGenericMark* mark : FMarks)
        if (!dynamic_cast<TMultiLineMark*>(mark))
            stored.push_back(mark);
    std::string out;
    if (stored.empty())
        return out;
    WriteInteger(out, static_cast<long long>(stored.size()));
    for (TGenericMark* mark : stored) {
        if (auto* note = dynamic_cast<TStickNoteMark*>(mark)) {
            WriteInteger(out, 1);
            WriteHeader(out, *mark);
            WriteString(out, note->GetText());
            WriteFont(out, note->Font());
        } else if (auto* rect = dynamic_cast<TRectangleMark*>(mark)) {
            WriteInteger(out, 2);
            WriteHeader(out, *mark);
            WriteBoolean(out, rect->GetHightLight());
            WriteBoolean(out, rect->GetFilled());
            WriteInteger(out, rect->GetLineSize());
        } else if (auto* line = dynamic_cast<TLineMark*>(mark)) {
            WriteInteger(out, 3);
            WriteHeader(out, *mark);
            WriteInteger(out, line->GetLineSize());
            WriteInteger(out, line->GetOrientation());
        } else if (auto* text = dynamic_cast<TTextMark*>(mark)) {
            WriteInteger(out, 4);
            WriteHeader(out, *mark);
            WriteString(out, text->GetText());
            WriteFont(out, text->Font());
        } else if (auto* image = dynamic_cast<TImageMark*>(mark)) {
            WriteInteger(out, 5);
            WriteHeader(out, *mark);
            WriteBoolean(out, image->GetTransparent());
            if (image->GetDIBHandle().empty()) {
                WriteInteger(out, 0);
            } else {
                TDibGraphic picture;
                const std::string& dib = image->GetDIBHandle();
                picture.AssignFromDib(dib.data(), dib.size());
                const std::string pnm = DibToAsciiPnm(picture);
                WriteInteger(out, 1);
                WriteInteger(out, static_cast<long long>(pnm.size()));
                WriteString(out, pnm);
            }
        }
    }
    return out;
}

// Clears the editor first, so an empty text leaves no marks. A read error throws partway through
// and keeps the marks loaded so far.
void TAnnotationsEditor::LoadFromString(const std::string& text) {
    Clear();
    if (text.empty())
        return;
    TStoredFormReader reader(text);
    const int count = reader.ReadInteger();
    for (int i = 0; i < count; ++i) {
        const int code = reader.ReadInteger();
        switch (code) {
        case 1: {
            TStickNoteMark* mark = AddStickNote();
            reader.ReadHeader(*mark);
            mark->SetText(reader.ReadString());
            reader.ReadFont(mark->Font());
            break;
        }
        case 2: {
            TRectangleMark* mark = AddRectangle();
            reader.ReadHeader(*mark);
            mark->SetHightLight(reader.ReadBoolean());
            mark->SetFilled(reader.ReadBoolean());
            mark->SetLineSize(reader.ReadInteger());
            break;
        }
        case 3: {
            TLineMark* mark = AddLine();
            reader.ReadHeader(*mark);
            mark->SetLineSize(reader.ReadInteger());
            const int orientation = reader.ReadInteger();
            // Out-of-range orientations are clamped to 0..3 rather than rejected.
            mark->SetOrientation(TLineOrientation(std::clamp(orientation, 0, 3)));
            break;
        }
        case 4: {
            TTextMark* mark = AddText();
            reader.ReadHeader(*mark);
            mark->SetText(reader.ReadString());
            reader.ReadFont(mark->Font());
            break;
        }
        case 5: {
            TImageMark* mark = AddImage();
            reader.ReadHeader(*mark);
            mark->SetTransparent(reader.ReadBoolean());
            if (reader.ReadBoolean()) {
                // Read and thrown away.
                reader.ReadInteger(); // the byte count; the string carries its own length
                const std::string pnm = reader.ReadString();
                TDibGraphic picture;
                AsciiPnmToDib(pnm, picture);
                mark->SetDIBHandle(picture.AsDib());
            }
            break;
        }
        default:
            // An unknown record cannot be skipped (its length is not known): what follows would
            // be misread, so reading ends here.
            return;
        }
    }
}

// Each of these forwards an event to its callback when one is set, and otherwise does nothing.
void TAnnotationsEditor::ClickPerformed(TGenericMark* mark) {
    if (OnClick)
        OnClick(mark);
}
void TAnnotationsEditor::DblClickPerformed(TGenericMark* mark) {
    if (OnDblClick)
        OnDblClick(mark);
}
void TAnnotationsEditor::MouseDownPerformed(TGenericMark* mark, int button, unsigned shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(mark, button, shift, x, y);
}
void TAnnotationsEditor::MouseMovePerformed(TGenericMark* mark, int button, unsigned shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(mark, button, shift, x, y);
}
void TAnnotationsEditor::MouseUpPerformed(TGenericMark* mark, int button, unsigned shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(mark, button, shift, x, y);
}

} // namespace kx
