/*
 * Checks the general helpers by their visible effects: the busy cursor, window switching and
 * placement, gradients, text fitting and cell text. It also covers transparent and disabled bitmap
 * drawing, command-line splitting, error raising, message boxes, module resources, raw memory
 * blocks and variant arrays. Bitmap tests build glyphs pixel by pixel with MakeBitmapOf, draw them
 * onto a TSurface filled with one colour and read the result back with GetPixel. The message box
 * tests answer through the OnShowMessageBox hook, which must be empty when they start and is
 * cleared again after use.
 */
#include "components/controls/VclUtils.h"

#include "platform/core/AllocationBudget.h"
#include "platform/graphics/Bitmap.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPoint>
#include <QPushButton>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace kx;

// StartWait and StopWait nest by count. The wait cursor appears at the first start, and the cursor
// set before it returns only at the matching last stop. Setting crDefault removes the
// application's override cursor entirely.
TEST(VclUtils, NestedWaitRestoresTheOriginalCursor) {
    SetScreenCursor(crDrag);
    StopWait(); // without StartWait: nothing happens
    EXPECT_EQ(GetScreenCursor(), crDrag);
    StartWait();
    StartWait();
    EXPECT_EQ(GetScreenCursor(), WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    StopWait();
    EXPECT_EQ(GetScreenCursor(), WaitCursor);
    StopWait();
    EXPECT_EQ(GetScreenCursor(), crDrag);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragCopyCursor);
    SetScreenCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// SwitchToWindow refuses a disabled window and a null one, and restores a minimized window that it
// switches to.
TEST(VclUtils, SwitchToWindowAndSmallRoutines) {
    QWidget window;
    window.setEnabled(false);
    EXPECT_FALSE(SwitchToWindow(&window, true));
    window.setEnabled(true);
    window.show();
    window.showMinimized();
    EXPECT_TRUE(SwitchToWindow(&window, true));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(SwitchToWindow(nullptr, false));

    // ResStr returns its argument's text as given, including the empty string.
    EXPECT_EQ(ResStr(""), "");
    EXPECT_EQ(ResStr("Line too long"), "Line too long");
    EXPECT_EQ(Max(-1, -1), -1);
    EXPECT_EQ(Min(3, -4), -4);
    // RaiseWin32Error throws EWin32Error carrying the code, with a message that starts with a
    // fixed prefix and the code; code 0 throws nothing.
    try {
        RaiseWin32Error(2);
        FAIL();
    } catch (const EWin32Error& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_EQ(e.Message().rfind("Win32 Error.  Code: 2.\n", 0), 0u);
    }
    EXPECT_NO_THROW(RaiseWin32Error(0));
}

// With three colours on ten pixels each band is 10 / 3 = 3 pixels. The colours step evenly from
// start to end: (0,0,0), (100,50,0), (200,100,0).
TEST(VclUtils, GradientBandsAndRemainder) {
    TBitmap bitmap;
    bitmap.SetSize(1, 10);
    TCanvas& canvas = bitmap.Canvas();
    // Three colours on ten pixels: three bands of three and a one-pixel strip of the end colour.
    GradientFillRect(canvas, TRect{0, 0, 1, 10}, RGB(0, 0, 0), RGB(200, 100, 0), fdTopToBottom, 3);
    const TColor expected[10] = {RGB(0, 0, 0),     RGB(0, 0, 0),    RGB(0, 0, 0),     RGB(100, 50, 0),
                                 RGB(100, 50, 0),  RGB(100, 50, 0), RGB(200, 100, 0), RGB(200, 100, 0),
                                 RGB(200, 100, 0), RGB(200, 100, 0)};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(canvas.GetPixel(0, y), expected[y]) << y;
    // 256 colours on ten pixels: one band per pixel, reversed from the end colour.
    GradientFillRect(canvas, TRect{0, 0, 1, 10}, RGB(0, 0, 0), RGB(90, 90, 90), fdBottomToTop, 256);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(canvas.GetPixel(0, y), RGB(90 - 10 * y, 90 - 10 * y, 90 - 10 * y)) << y;
    // A single colour fills the whole rectangle with the start colour.
    GradientFillRect(canvas, TRect{0, 0, 1, 10}, RGB(7, 8, 9), RGB(90, 90, 90), fdLeftToRight, 1);
    EXPECT_EQ(canvas.GetPixel(0, 5), RGB(7, 8, 9));
}

// MinimizeText keeps the text when it fits. Otherwise it drops characters from the end until the
// rest plus "..." fits. When not even "..." fits, "..." is still returned.
TEST(VclUtils, MinimizeTextShortensUntilItFits) {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    TCanvas& canvas = bitmap.Canvas();
    EXPECT_EQ(MinimizeText("abcdef", canvas, 1000), "abcdef");
    const int dots = canvas.TextWidth("...");
    EXPECT_EQ(MinimizeText("abcdef", canvas, canvas.TextWidth("ab...")), "ab...");
    EXPECT_EQ(MinimizeText("abcdef", canvas, dots), "...");
    EXPECT_EQ(MinimizeText("abcdef", canvas, 0), "...");
    // The average character size of the canvas font is positive in both directions.
    const TPoint size = GetAveCharSize(canvas);
    EXPECT_GT(size.X, 0);
    EXPECT_GT(size.Y, 0);
}

namespace {

// A bitmap of the given size whose pixels are set from a row-major list of colours.
std::unique_ptr<TBitmap> MakeBitmapOf(int width, int height, std::initializer_list<TColor> pixels) {
    // Colours are laid out row by row: entry i goes to column i % width and row i / width.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    int i = 0;
    for (const TColor c : pixels) {
        bitmap->Canvas().SetPixel(i % width, i / width, c);
        ++i;
    }
    return bitmap;
}

// A canvas to draw on, filled with one colour.
struct TSurface {
    // The bitmap owns the pixels; Canvas and At both go through its canvas.
    TBitmap Bitmap;
    TSurface(int width, int height, TColor fill) {
        Bitmap.SetSize(width, height);
        Bitmap.Canvas().Brush.SetColor(fill);
        Bitmap.Canvas().FillRect(Rect(0, 0, width, height));
    }
    TCanvas& Canvas() { return Bitmap.Canvas(); }
    TColor At(int x, int y) { return Bitmap.Canvas().GetPixel(x, y); }
};

} // namespace

// The transparent colour names the pixels that are not copied: clRed leaves both red pixels out,
// clDefault takes the bottom-left pixel's colour (lime), and clNone copies every pixel. The white
// border around the glyph, drawn at (1, 1), stays untouched.
TEST(VclUtilsBitmaps, TransparentDrawingLeavesTheMaskColourOut) {
    // Bottom-left pixel is green: the default transparent colour.
    const auto glyph = MakeBitmapOf(2, 2, {clRed, clBlue, clLime, clRed});
    const struct {
        TColor Transparent;
        TColor Expected[4]; // the four pixels drawn on a white surface
    } cases[] = {
        {clRed, {clWhite, clBlue, clLime, clWhite}},
        {clDefault, {clRed, clBlue, clWhite, clRed}},
        {clNone, {clRed, clBlue, clLime, clRed}},
    };
    for (const auto& c : cases) {
        TSurface s(4, 4, clWhite);
        DrawBitmapTransparent(s.Canvas(), 1, 1, *glyph, c.Transparent);
        SCOPED_TRACE(c.Transparent);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.At(1 + i % 2, 1 + i / 2), c.Expected[i]) << i;
        EXPECT_EQ(s.At(0, 0), clWhite);
        EXPECT_EQ(s.At(3, 3), clWhite);
    }
    // Stretched part: the right column doubled into a 2 x 4 area; red stays out.
    TSurface s(4, 4, clYellow);
    // Rect(1, 0, 2, 2) is the glyph's right column, blue above red, stretched into a 2 x 4 area at
    // the origin. The top two rows show blue, the red lower half stays yellow, and nothing reaches
    // x = 2.
    StretchBitmapRectTransparent(s.Canvas(), 0, 0, 2, 4, Rect(1, 0, 2, 2), *glyph, clRed);
    EXPECT_EQ(s.At(0, 0), clBlue);
    EXPECT_EQ(s.At(1, 1), clBlue);
    EXPECT_EQ(s.At(1, 2), clYellow);
    EXPECT_EQ(s.At(2, 0), clYellow);
    // A monochrome bitmap always leaves white out.
    auto mono = MakeBitmapOf(2, 1, {clBlack, clWhite});
    // Although black is passed as the transparent colour, the monochrome bitmap draws its black
    // pixel and leaves the white one out, so the red surface shows there.
    mono->SetMonochrome(true);
    TSurface m(2, 1, clRed);
    DrawBitmapTransparent(m.Canvas(), 0, 0, *mono, clBlack);
    EXPECT_EQ(m.At(0, 0), clBlack);
    EXPECT_EQ(m.At(1, 0), clRed);
    // From one canvas onto another.
    TSurface t(2, 2, clWhite);
    // Canvas to canvas, lime (the glyph's bottom-left pixel) is left out and the rest is copied.
    StretchBltTransparent(t.Canvas(), 0, 0, 2, 2, glyph->Canvas(), 0, 0, 2, 2, clLime);
    EXPECT_EQ(t.At(0, 0), clRed);
    EXPECT_EQ(t.At(0, 1), clWhite);
    // Through an icon and back: the left-out colour shows the back colour.
    const QIcon icon = CreateIconFromBitmap(*glyph, clRed);
    const auto back = CreateBitmapFromIcon(icon, clYellow);
    ASSERT_EQ(back->Width(), 2);
    EXPECT_EQ(back->Canvas().GetPixel(0, 0), clYellow);
    EXPECT_EQ(back->Canvas().GetPixel(1, 0), clBlue);
    EXPECT_EQ(back->TransparentColor(), clYellow);
    EXPECT_TRUE(back->Transparent());
    // ChangeBitmapColor: the old colour's pixels show the new one, the rest is kept.
    const auto changed = ChangeBitmapColor(*glyph, clRed, clFuchsia);
    EXPECT_EQ(changed->Canvas().GetPixel(0, 0), clFuchsia);
    EXPECT_EQ(changed->Canvas().GetPixel(1, 0), clBlue);
    EXPECT_EQ(changed->Canvas().GetPixel(1, 1), clFuchsia);
}

// Black pixels are drawn in the shadow colour, and with the flag a copy one pixel down and right
// is first drawn in the highlight colour. Because the outline is a diagonal, each highlight lands
// on the next outline pixel or outside the bitmap, so every checked pixel is gray or silver.
TEST(VclUtilsBitmaps, DisabledGlyphIsEmbossed) {
    // Black outline pixels at (1,1), (2,2) and the corner (3,3); white elsewhere.
    const TColor W = clWhite, K = clBlack;
    const auto glyph = MakeBitmapOf(4, 4, {W, W, W, W, W, K, W, W, W, W, K, W, W, W, W, K});
    const auto with = CreateDisabledBitmapEx(*glyph, clBlack, clSilver, clAqua, clGray, true);
    const auto without = CreateDisabledBitmapEx(*glyph, clBlack, clSilver, clAqua, clGray, false);
    ASSERT_EQ(with->Width(), 4);
    ASSERT_EQ(with->Height(), 4);
    TCanvas& a = with->Canvas();
    EXPECT_EQ(a.GetPixel(1, 1), clGray);   // shadow over the outline pixel
    EXPECT_EQ(a.GetPixel(2, 2), clGray);   // shadow drawn after the highlight wins
    EXPECT_EQ(a.GetPixel(3, 2), clSilver); // back colour
    EXPECT_EQ(a.GetPixel(0, 0), clSilver);
    EXPECT_EQ(a.GetPixel(3, 3), clGray);
    // The highlight one pixel down and right; the corner pixel's highlight falls outside.
    EXPECT_EQ(a.GetPixel(1, 2), clSilver);
    TCanvas& b = without->Canvas();
    EXPECT_EQ(b.GetPixel(2, 2), clGray);
    // A lone black corner pixel lets the highlight at (1, 1) show. CreateDisabledBitmap takes its
    // colours from the system button palette, and without the highlight flag that pixel keeps the
    // back colour.
    const auto single = MakeBitmapOf(3, 3, {K, W, W, W, W, W, W, W, W});
    const auto lit = CreateDisabledBitmap(*single, clBlack);
    EXPECT_EQ(lit->Canvas().GetPixel(0, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(lit->Canvas().GetPixel(1, 1), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(lit->Canvas().GetPixel(2, 2), ColorToRGB(clBtnFace));
    const auto unlit = CreateDisabledBitmapEx(*single, clBlack, clSilver, clAqua, clGray, false);
    EXPECT_EQ(unlit->Canvas().GetPixel(1, 1), clSilver);
}

// AssignBitmapCell copies cell Index of a Columns x Rows grid, counted row by row. Index 5 with
// four columns is column 1, row 1, coloured 1 * 4 + 1 = 5. A column or row count of 0 counts as 1,
// a negative index as 0, and the strip's transparency settings carry over to each cell.
TEST(VclUtilsBitmaps, BitmapCellsPatternsAndShade) {
    // An 8 x 4 strip of a 4 x 2 grid of 2 x 2 cells, cell i coloured RGB(i, 0, 0).
    TBitmap strip;
    strip.SetSize(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            strip.Canvas().SetPixel(x, y, RGB((y / 2) * 4 + x / 2, 0, 0));
    strip.SetTransparentColor(clFuchsia);
    strip.SetTransparent(true);
    const struct {
        int Columns, Rows, Index;
        int Width, Height;
        TColor TopLeft;
    } cases[] = {
        {4, 2, 5, 2, 2, RGB(5, 0, 0)},  // column 1, row 1
        {4, 2, -3, 2, 2, RGB(0, 0, 0)}, // a negative index is 0
        {0, 2, 0, 8, 2, RGB(0, 0, 0)},  // no columns: one column
        {4, 0, 3, 2, 4, RGB(3, 0, 0)},  // no rows: one row
    };
    for (const auto& c : cases) {
        TBitmap cell;
        AssignBitmapCell(strip, cell, c.Columns, c.Rows, c.Index);
        SCOPED_TRACE(testing::Message() << c.Columns << "x" << c.Rows << " #" << c.Index);
        EXPECT_EQ(cell.Width(), c.Width);
        EXPECT_EQ(cell.Height(), c.Height);
        EXPECT_EQ(cell.Canvas().GetPixel(0, 0), c.TopLeft);
        EXPECT_EQ(cell.TransparentColor(), clFuchsia);
        EXPECT_TRUE(cell.Transparent());
    }
    // A graphic that is not a bitmap is drawn over silver.
    // Paints one red pixel two to the right of its origin.
    struct TOther : TGraphic {
        const char* ClassName() const override { return "TOther"; }
        std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TOther>(); }
        int Width() const override { return 4; }
        int Height() const override { return 2; }
        void SetWidth(int) override {}
        void SetHeight(int) override {}
        bool Empty() const override { return false; }
        void Draw(TCanvas& canvas, const TRect& rect) override {
            canvas.SetPixel(rect.Left + 2, rect.Top, clRed);
        }
        void LoadFromStream(TStream&) override {}
        void SaveToStream(TStream&) override {}
    } other;
    TBitmap cell;
    // Cell 1 of a 2 x 1 grid is the right half, starting at x = 2, so the graphic's red pixel
    // there lands at the cell's (0, 0). A source that is not a bitmap gives a cell that is not
    // transparent.
    AssignBitmapCell(other, cell, 2, 1, 1);
    EXPECT_EQ(cell.Canvas().GetPixel(0, 0), clRed);
    EXPECT_EQ(cell.Canvas().GetPixel(1, 0), clSilver);
    EXPECT_FALSE(cell.Transparent());

    // The result is an 8 x 8 checkerboard: pixels with even x + y take the second colour (blue),
    // odd ones the first (red).
    const auto pattern = CreateTwoColorsBrushPattern(clRed, clBlue);
    ASSERT_EQ(pattern->Width(), 8);
    EXPECT_EQ(pattern->Canvas().GetPixel(0, 0), clBlue);
    EXPECT_EQ(pattern->Canvas().GetPixel(1, 0), clRed);
    EXPECT_EQ(pattern->Canvas().GetPixel(7, 7), clBlue);
    EXPECT_EQ(pattern->Canvas().GetPixel(6, 7), clRed);

    // The hatch darkens the pixels whose x + y is 3 modulo 4 inside the rectangle only.
    TSurface s(10, 10, clYellow);
    ShadeRect(s.Canvas(), Rect(1, 2, 9, 8));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 1 && x < 9 && y >= 2 && y < 8;
            EXPECT_EQ(s.At(x, y), inside && (x + y) % 4 == 3 ? clBlack : clYellow) << x << "," << y;
        }
}

namespace {

// Left and right ends of the dark pixels in the rows top..bottom-1, or (-1, -1).
std::pair<int, int> InkColumns(TCanvas& canvas, int width, int top, int bottom) {
    int left = -1, right = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            if (qGray(ToQColor(canvas.GetPixel(x, y)).rgb()) < 100) {
                // left starts at -1, so the first ink pixel found sets it directly and later ones
                // can only lower it.
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

} // namespace

// WriteText fills the whole cell with the brush and places the text by its margins. Left text
// starts within six pixels, right text ends past 190 of 200, and centred ink is centred within 3
// pixels of 100.
TEST(VclUtilsText, CellTextIsAlignedAndWrapped) {
    const TRect cell = Rect(0, 0, 200, 40);
    for (const TAlignment alignment : {taLeftJustify, taRightJustify, taCenter}) {
        TSurface s(200, 40, clWhite);
        TCanvas& c = s.Canvas();
        c.Font.SetName("Arial");
        c.Font.SetHeight(-12);
        c.Brush.SetColor(clYellow);
        WriteText(c, cell, 2, 2, "IIII", alignment, false);
        const auto [left, right] = InkColumns(c, 200, 0, 40);
        SCOPED_TRACE(alignment);
        ASSERT_GE(left, 0);
        EXPECT_EQ(s.At(199, 39), clYellow); // the cell is filled with the brush
        if (alignment == taLeftJustify)
            EXPECT_LT(left, 6);
        else if (alignment == taRightJustify)
            EXPECT_GT(right, 190);
        else
            EXPECT_NEAR((left + right) / 2, 100, 3);
    }
    // Word wrap goes through the scratch bitmap: two lines in a narrow cell, on the brush colour.
    TSurface s(60, 60, clWhite);
    TCanvas& c = s.Canvas();
    c.Font.SetName("Arial");
    c.Font.SetHeight(-12);
    c.Brush.SetColor(clAqua);
    // The narrow cell forces "WWWW WWWW" onto two lines, so ink must appear in the band below the
    // 2-pixel top margin and again in the band below it.
    DrawCellText(c, Rect(0, 0, 60, 60), "WWWW WWWW", taCenter, vaTopJustify);
    const int lineHeight = c.TextHeight("W");
    EXPECT_GE(InkColumns(c, 60, 0, 2 + lineHeight).first, 0);
    EXPECT_GE(InkColumns(c, 60, 2 + lineHeight, 2 + 2 * lineHeight).first, 0);
    EXPECT_EQ(s.At(59, 59), clAqua);
    // Bottom alignment puts the single line at the bottom of the cell.
    TSurface b(100, 60, clWhite);
    b.Canvas().Font.SetHeight(-12);
    DrawCellText(b.Canvas(), Rect(0, 0, 100, 60), "IIII", taLeftJustify, vaBottomJustify);
    // No ink above the last text-height band, and ink inside it, show that the single line sits at
    // the bottom.
    EXPECT_LT(InkColumns(b.Canvas(), 100, 0, 60 - b.Canvas().TextHeight("W")).first, 0);
    EXPECT_GE(InkColumns(b.Canvas(), 100, 60 - b.Canvas().TextHeight("W"), 60).first, 0);
}

// Quotes group blanks into one program name and are removed from it, even in mid-word as in a"b
// c"d. Empty quotes vanish. The parameters keep non-empty quotes but have runs of blanks and tabs
// collapsed to one space. An unterminated quote runs to the end of the line.
TEST(VclUtilsStrings, CommandLinesAndSmallRoutines) {
    const struct {
        const char* Line;
        const char* Exe;
        const char* Params;
    } cases[] = {
        {"prog a b", "prog", "a b"},
        {"\"/opt/my tools/x\" \"a b\"  c", "/opt/my tools/x", "\"a b\" c"},
        {"  \"\"prog\tx  ", "prog", "x"},
        {"a\"b c\"d e \"\" f", "ab cd", "e f"},
        {"", "", ""},
        {"\"unterminated arg", "unterminated arg", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start non-empty, so the empty-line case shows that they are overwritten,
        // not appended to.
        std::string exe = "x", params = "y";
        SplitCommandLine(c.Line, exe, params);
        EXPECT_EQ(exe, c.Exe) << c.Line;
        EXPECT_EQ(params, c.Params) << c.Line;
    }
    std::string exe, params;
    // A program name longer than 255 characters is cut to 255, and the parameters still follow.
    SplitCommandLine(std::string(300, 'a') + " b", exe, params);
    EXPECT_EQ(exe, std::string(255, 'a'));
    EXPECT_EQ(params, "b");

    // DropT removes a leading T or t only when more characters follow it.
    EXPECT_EQ(DropT("TForm"), "Form");
    EXPECT_EQ(DropT("tab"), "ab");
    EXPECT_EQ(DropT("T"), "T");
    EXPECT_EQ(DropT("Form"), "Form");
    // AnsiUpperFirstChar uppercases the first letter and lowercases the rest, non-ASCII letters
    // included.
    EXPECT_EQ(AnsiUpperFirstChar("hELLO wORLD"), "Hello world");
    EXPECT_EQ(AnsiUpperFirstChar("ÉLAN"), "Élan");
    EXPECT_EQ(AnsiUpperFirstChar(""), "");
    setenv("KX_VCLUTILS_TEST", "value", 1);
    EXPECT_EQ(GetEnvVar("KX_VCLUTILS_TEST"), "value");
    unsetenv("KX_VCLUTILS_TEST");
    EXPECT_EQ(GetEnvVar("KX_VCLUTILS_TEST"), "");
    EXPECT_TRUE(CompareMem("abcdefg", "abcdefg", 7));
    EXPECT_FALSE(CompareMem("abcdefg", "abcdefh", 7));

    // Rect(1, 2, 11, 7) is 10 x 5, and PointInRect counts the right and bottom edges as inside.
    const TRect r = Rect(1, 2, 11, 7);
    EXPECT_EQ(WidthOf(r), 10);
    EXPECT_EQ(HeightOf(r), 5);
    EXPECT_TRUE(PointInRect({11, 7}, r)); // edges included
    EXPECT_FALSE(PointInRect({12, 7}, r));
    // A five-pointed star drawn in one stroke: its centre is inside by winding.
    const TPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    EXPECT_TRUE(PointInPolyRgn({50, 50}, star));
    EXPECT_FALSE(PointInPolyRgn({0, 0}, star));
    // Dialog units convert to pixels and back without loss for these values.
    EXPECT_EQ(PixelsToDialogUnitsX(DialogUnitsToPixelsX(400)), 400);
    EXPECT_EQ(PixelsToDialogUnitsY(DialogUnitsToPixelsY(800)), 800);

    // The extreme helpers take a whole array, and duplicated values do not change the result.
    const int ints[] = {3, -7, 9, 9, -7};
    EXPECT_EQ(MaxInteger(ints), 9);
    EXPECT_EQ(MinInteger(ints), -7);
    const std::int64_t big[] = {-(std::int64_t(1) << 40), 5};
    EXPECT_EQ(MinInt64(big), -(std::int64_t(1) << 40));
    const TDateTime dates[] = {45000.5, 45001.25};
    EXPECT_EQ(MaxDateTime(dates), 45001.25);
    int a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
}

// ResourceNotFound throws with the resource's name or number in the message. Since no resources
// are bundled, DefineCursor throws and MakeBitmap returns null.
TEST(VclUtils, ErrorsAndSystem) {
    try {
        ResourceNotFound("KX_GLYPH");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Resource KX_GLYPH not found");
    }
    try {
        ResourceNotFound(1234);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Resource 1234 not found");
    }
    EXPECT_THROW(DefineCursor("KX_HANDCUR"), Exception);
    EXPECT_EQ(MakeBitmap("KX_GLYPH"), nullptr);

    SetScreenCursor(crHourGlass);
    // NotImplemented resets the screen cursor to crDefault before it throws EAbort.
    EXPECT_THROW(NotImplemented(), EAbort);
    EXPECT_EQ(GetScreenCursor(), crDefault);

    try {
        // A library that cannot be loaded raises EWin32Error with code 126, while the C library
        // loads and is freed. RegisterServer returns false for both libraries.
        LoadDLL("libkx-not-there.so");
        FAIL();
    } catch (const EWin32Error& e) {
        EXPECT_EQ(e.ErrorCode, 126);
        EXPECT_EQ(e.Message().rfind("Win32 Error.  Code: 126.\n", 0), 0u);
    }
    void* libc = LoadDLL("libc.so.6");
    EXPECT_NE(libc, nullptr);
    FreeDLL(libc);
    EXPECT_FALSE(RegisterServer("libc.so.6"));
    EXPECT_FALSE(RegisterServer("libkx-not-there.so"));
    EXPECT_EQ(GetWindowsVersion().rfind("Windows", 0), 0u);
}

TEST(VclUtils, WindowsPlacementAndMessages) {
    QWidget window;
    window.setWindowTitle("Kx Utility Probe");
    window.resize(200, 100);
    // FindPrevInstance matches the title without regard to case and the class by the widget's
    // class name. An empty class matches any class, but two empty arguments match nothing.
    EXPECT_EQ(FindPrevInstance("", ""), nullptr);
    EXPECT_EQ(FindPrevInstance("QWidget", "kx utility probe"), &window);
    EXPECT_EQ(FindPrevInstance("", "Kx Utility Probe"), &window);
    EXPECT_EQ(FindPrevInstance("QLabel", "Kx Utility Probe"), nullptr);
    EXPECT_EQ(WindowClassName(&window), "QWidget");

    // ShowWinNoAnimate returns whether the window was visible before the call: false when showing
    // a hidden window, true when hiding a visible one.
    EXPECT_FALSE(ShowWinNoAnimate(&window, SW_SHOW));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(ShowWinNoAnimate(&window, SW_HIDE));
    EXPECT_FALSE(window.isVisible());
    // ActivatePrevInstance finds the hidden window by title and shows it again; an unknown title
    // gives false.
    EXPECT_TRUE(ActivatePrevInstance("", "Kx Utility Probe"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(ActivatePrevInstance("", "No Such Window"));

    CenterWindow(&window);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = window.frameGeometry();
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 1);
    const TRect work = ScreenWorkArea();
    EXPECT_GT(WidthOf(work), 0);

    // A child larger than its parent stays at 0.
    QWidget child(&window);
    child.resize(50, 20);
    CenterControl(&child);
    // For the 200 x 100 parent: (200 - 50) / 2 = 75 and (100 - 20) / 2 = 40. A 300-wide child
    // would give -50, so x is held at 0.
    EXPECT_EQ(child.pos(), QPoint(75, 40));
    child.resize(300, 20);
    CenterControl(&child);
    EXPECT_EQ(child.pos(), QPoint(0, 40));

    // Posted events of the kind are dropped, others are delivered.
    struct TCounter : QObject {
        int Seen = 0;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User || e->type() == QEvent::Type(QEvent::User + 1))
                ++Seen;
            return QObject::event(e);
        }
    } counter;
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::Type(QEvent::User + 1)));
    // KillMessage removes the pending User event before Delay(0) lets the queue run, so only the
    // User + 1 event reaches the counter.
    KillMessage(&counter, QEvent::User);
    Delay(0);
    EXPECT_EQ(counter.Seen, 1);
}

// CopyParentImage paints what lies under the control: the parent's red background and the siblings
// created before it, but not those created after it. The control sits at (10, 10), so the
// surface's (5, 5) is the parent's (15, 15), inside the earlier blue sibling. The surface's (18,
// 18) is the parent's (28, 28), inside the later sibling yet still red.
TEST(VclUtils, CopyParentImagePaintsTheBackgroundAndEarlierSiblings) {
    QWidget parent;
    parent.resize(60, 60);
    parent.setAutoFillBackground(true);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, Qt::red);
    parent.setPalette(red);
    QWidget before(&parent);
    before.setGeometry(0, 0, 20, 20);
    before.setAutoFillBackground(true);
    QPalette blue = before.palette();
    blue.setColor(QPalette::Window, Qt::blue);
    before.setPalette(blue);
    QWidget control(&parent);
    control.setGeometry(10, 10, 20, 20);
    QWidget after(&parent);
    after.setGeometry(25, 25, 20, 20);
    after.setAutoFillBackground(true);
    after.setPalette(blue);
    parent.show();

    TSurface s(20, 20, clWhite);
    CopyParentImage(&control, s.Canvas());
    EXPECT_EQ(s.At(5, 5), clBlue);  // the earlier sibling shows through
    EXPECT_EQ(s.At(15, 5), clRed);  // the parent's background
    EXPECT_EQ(s.At(18, 18), clRed); // a later sibling is not painted
    TSurface none(2, 2, clWhite);
    CopyParentImage(&parent, none.Canvas()); // no parent: nothing happens
    CopyParentImage(nullptr, none.Canvas());
    EXPECT_EQ(none.At(0, 0), clWhite);
}

// With no hook set, each box returns the answer of its escape button. That is Cancel where there
// is one, No for Yes/No, Abort for Abort/Retry/Ignore and OK for a lone OK. Yes plus All gives
// IDCANCEL.
TEST(VclUtilsMessages, NobodyToAnswerGivesTheEscapeButton) {
    ASSERT_FALSE(OnShowMessageBox);
    const std::pair<unsigned, int> boxes[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONHAND, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_YESNOCANCEL | MB_DEFBUTTON1, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_RETRYCANCEL, IDCANCEL},
    };
    for (const auto& [flags, expected] : boxes)
        EXPECT_EQ(MsgBox("Caption", "Text", flags), expected) << flags;
    const std::pair<TMsgDlgButtons, int> dialogs[] = {
        {MsgDlgButtons({mbOK}), IDOK},
        {MsgDlgButtons({mbYes, mbNo}), IDNO},
        {MsgDlgButtons({mbYes, mbNo, mbCancel}), IDCANCEL},
        {MsgDlgButtons({mbAbort, mbRetry, mbIgnore}), IDABORT},
        {MsgDlgButtons({mbYes, mbAll}), IDCANCEL},
    };
    for (const auto& [buttons, expected] : dialogs)
        EXPECT_EQ(MsgDlg("Text", mtConfirmation, buttons, 0), expected) << buttons;
}

TEST(VclUtilsMessages, BoxesAndAnswersMapToTheirResults) {
    struct Seen {
        QString Title, Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton Default = QMessageBox::NoButton;
    } seen;
    QMessageBox::StandardButton press = QMessageBox::NoButton;
    QString pressText; // a button of the box's own, by its text
    // The hook receives the fully built box, records what the box shows, and returns the button to
    // press, or null to close without one.
    OnShowMessageBox = [&](QMessageBox& box) -> QAbstractButton* {
        seen = {box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton};
        // pressText reaches a button that has no standard id, which box.button cannot return.
        if (!pressText.isEmpty())
            for (QAbstractButton* b : box.buttons())
                if (b->text() == pressText)
                    return b;
        return box.button(press);
    };
    using SB = QMessageBox;
    struct BoxCase {
        unsigned Flags;
        QMessageBox::StandardButton Press;
        int Expected;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton Default;
        QMessageBox::Icon Icon;
    };
    // Hand, exclamation and asterisk map to the critical, warning and information icons.
    // MB_DEFBUTTON2 and MB_DEFBUTTON3 pick the second or third button, and with only two buttons
    // MB_DEFBUTTON3 leaves the first as default.
    const BoxCase boxes[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, SB::Yes, IDYES, SB::Yes | SB::No | SB::Cancel,
         SB::No, SB::Question},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_DEFBUTTON3, SB::Ignore, IDIGNORE,
         SB::Abort | SB::Retry | SB::Ignore, SB::Ignore, SB::Critical},
        {MB_RETRYCANCEL | MB_ICONEXCLAMATION, SB::Retry, IDRETRY, SB::Retry | SB::Cancel, SB::Retry,
         SB::Warning},
        {MB_OKCANCEL | MB_ICONASTERISK | MB_DEFBUTTON3, SB::Ok, IDOK, SB::Ok | SB::Cancel, SB::Ok,
         SB::Information},
        // Closed without a button: its escape button.
        {MB_YESNO, SB::NoButton, IDNO, SB::Yes | SB::No, SB::Yes, SB::NoIcon},
    };
    for (const BoxCase& c : boxes) {
        press = c.Press;
        EXPECT_EQ(MsgBox("Caption", "Text", c.Flags), c.Expected) << c.Flags;
        EXPECT_EQ(seen.Title, "Caption");
        EXPECT_EQ(seen.Text, "Text");
        EXPECT_EQ(seen.Buttons, c.Buttons) << c.Flags;
        EXPECT_EQ(seen.Default, c.Default) << c.Flags;
        EXPECT_EQ(seen.Icon, c.Icon) << c.Flags;
    }

    struct DlgCase {
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        QMessageBox::StandardButton Press;
        int Expected;
        const char* Title;
        QMessageBox::StandardButton Default;
    };
    // The dialog type sets the title. Defaults are OK where OK is offered, Retry for
    // Abort/Retry/Ignore and Yes for confirmations. YesToAll and NoToAll return their mr codes,
    // not ID codes.
    const DlgCase dialogs[] = {
        {mtWarning, MsgDlgButtons({mbOK, mbCancel}), SB::Cancel, IDCANCEL, "Warning", SB::Ok},
        {mtError, MsgDlgButtons({mbAbort, mbRetry, mbIgnore}), SB::Abort, IDABORT, "Error", SB::Retry},
        {mtInformation, MsgDlgButtons({mbOK}), SB::Ok, IDOK, "Information", SB::Ok},
        {mtConfirmation, MsgDlgButtons({mbYes, mbNo, mbYesToAll, mbNoToAll}), SB::YesToAll, mrYesToAll,
         "Confirm", SB::Yes},
        {mtConfirmation, MsgDlgButtons({mbYes, mbNo, mbNoToAll}), SB::NoToAll, mrNoToAll, "Confirm", SB::Yes},
        {mtConfirmation, MsgDlgButtons({mbYes, mbNo}), SB::No, IDNO, "Confirm", SB::Yes},
    };
    for (const DlgCase& c : dialogs) {
        press = c.Press;
        EXPECT_EQ(MsgDlg("Question?", c.Type, c.Buttons, 7), c.Expected) << c.Title;
        EXPECT_EQ(seen.Title, c.Title);
        EXPECT_EQ(seen.Text, "Question?");
        EXPECT_EQ(seen.Default, c.Default) << c.Title;
    }
    // "All" has no standard button of its own.
    press = SB::NoButton;
    pressText = QMessageBox::tr("&All");
    EXPECT_EQ(MsgDlg("Replace?", mtConfirmation, MsgDlgButtons({mbYes, mbAll, mbNo}), 0), mrAll);
    // Clearing the hook matters because the lambda refers to this test's locals, which are gone
    // once it ends.
    OnShowMessageBox = nullptr;
}

// A module's pictures are the files under its resource root, named by name or by id; whatever
// cannot be had gives nothing: no file, no picture, the system's own pictures, the program's
// resources (it carries none).
TEST(VclUtilsResources, ModulePicturesComeFromTheirResourceRoot) {
    test::TempDir module;
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(200, 10, 10));
    // The picture is saved once by file name and once under the bare number 7, which the numeric
    // overload loads. A trailing slash on the root is accepted.
    ASSERT_TRUE(picture.save(QString::fromStdString(module / "logo.png"), "PNG"));
    ASSERT_TRUE(picture.save(QString::fromStdString(module / "7"), "PNG"));
    test::WriteFileBytes(module / "notes.txt", "not a picture");

    for (const auto& bitmap : {MakeModuleBitmap(module.Path().string(), "logo.png"),
                               MakeModuleBitmap(module.Path().string() + "/", 7)}) {
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), 6);
        EXPECT_EQ(bitmap->Height(), 4);
        EXPECT_EQ(bitmap->ToImage().pixel(2, 2), qRgb(200, 10, 10));
    }
    EXPECT_FALSE(MakeModuleIcon(module.Path().string(), "logo.png").isNull());
    EXPECT_FALSE(MakeModuleIcon(module.Path().string(), 7).isNull());
    // A missing file, a file that is not a picture and an empty name each give a null bitmap and
    // an empty icon.
    for (const std::string& name : {std::string("missing.png"), std::string("notes.txt"), std::string()}) {
        EXPECT_EQ(MakeModuleBitmap(module.Path().string(), name), nullptr) << name;
        EXPECT_TRUE(MakeModuleIcon(module.Path().string(), name).isNull()) << name;
    }
    // An empty root finds nothing, and so do the lookups in the program's own resources.
    EXPECT_EQ(MakeModuleBitmap("", "logo.png"), nullptr);
    EXPECT_EQ(MakeBitmap("logo.png"), nullptr);
    EXPECT_EQ(MakeBitmapID(7), nullptr);
    EXPECT_TRUE(MakeIcon("logo.png").isNull());
}

// Memory blocks know their size and are zero-filled wherever they grow; pointers move by bytes,
// entries within one array, overlapping or not.
TEST(VclUtilsMemory, BlocksAndMoves) {
    // GetMemoSize reports the requested size. Growing keeps the old bytes and zero-fills only the
    // new tail, while shrinking keeps the leading bytes.
    void* block = AllocMemo(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetMemoSize(block), 16);
    EXPECT_TRUE(std::all_of(static_cast<char*>(block), static_cast<char*>(block) + 16,
                            [](char c) { return c == 0; }));
    std::memcpy(block, "0123456789abcdef", 16);
    block = ReallocMemo(block, 40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetMemoSize(block), 40);
    EXPECT_EQ(std::string(static_cast<char*>(block), 16), "0123456789abcdef");
    EXPECT_EQ(std::string(static_cast<char*>(block) + 16, 24), std::string(24, '\0'));
    block = ReallocMemo(block, 4);
    EXPECT_EQ(std::string(static_cast<char*>(block), GetMemoSize(block)), "0123");
    // FreeMemo takes the pointer by reference and sets it to null, so a second call on it does
    // nothing.
    FreeMemo(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(GetMemoSize(nullptr), 0);
    FreeMemo(block); // freeing nothing is harmless
    // Zero and negative sizes allocate nothing. ReallocMemo from null allocates, and ReallocMemo
    // to 0 frees the block.
    EXPECT_EQ(AllocMemo(0), nullptr);
    EXPECT_EQ(AllocMemo(-5), nullptr);
    void* grown = ReallocMemo(nullptr, 8);
    EXPECT_EQ(GetMemoSize(grown), 8);
    EXPECT_EQ(ReallocMemo(grown, 0), nullptr); // frees it
    {
        // Inside this scope requests above 1000 bytes fail. A failed grow returns null but leaves
        // the old block and its size in place, so it must still be freed.
        TAllocationLimitScope limit(1000);
        EXPECT_EQ(AllocMemo(1001), nullptr);
        void* small = AllocMemo(1000);
        EXPECT_NE(small, nullptr);
        EXPECT_EQ(ReallocMemo(small, 5000), nullptr); // cannot grow: kept as it was
        EXPECT_EQ(GetMemoSize(small), 1000);
        FreeMemo(small);
    }

    // StrPAlloc copies all three bytes, the embedded zero included, and adds a terminating zero.
    const std::unique_ptr<char[]> copy = StrPAlloc(std::string("a\0b", 3));
    EXPECT_EQ(std::string(copy.get(), 4), std::string("a\0b\0", 4));
    std::string text = "text";
    EXPECT_EQ(StringToPChar(text)[4], '\0');

    // HugeMove takes the destination index, then the source index, then a count of entries, and
    // copies correctly in either overlap direction. Moving entries 0..4 to 2..6 gives
    // 0,1,0,1,2,3,4,7.
    std::int32_t entries[] = {0, 1, 2, 3, 4, 5, 6, 7};
    HugeMove(entries, 2, 0, 5); // overlapping, forwards
    EXPECT_EQ(std::vector<std::int32_t>(entries, entries + 8),
              (std::vector<std::int32_t>{0, 1, 0, 1, 2, 3, 4, 7}));
    HugeMove(entries, 0, 3, 4); // overlapping, backwards
    EXPECT_EQ(std::vector<std::int32_t>(entries, entries + 8),
              (std::vector<std::int32_t>{1, 2, 3, 4, 2, 3, 4, 7}));
    // HugeInc and HugeDec move by bytes. 12 bytes is three 4-byte entries, which lands on the
    // value 4, and 8 bytes back is entries[1].
    void* p = entries;
    HugeInc(p, 12);
    EXPECT_EQ(p, HugeOffset(entries, 12));
    EXPECT_EQ(*static_cast<std::int32_t*>(p), 4);
    HugeDec(p, 8);
    EXPECT_EQ(p, &entries[1]);
    char bytes[] = "abcdef";
    // HMemCpy copies overlapping bytes as if through a buffer: "abcd" moved one place right gives
    // "aabcdf".
    HMemCpy(bytes + 1, bytes, 4);
    EXPECT_STREQ(bytes, "aabcdf");
}

// The reference is cleared before the object goes, so that the object's destructor finds it empty.
TEST(VclUtilsMemory, FreeAndNilClearsTheReferenceFirst) {
    struct TWatched {
        TWatched** Ref;
        bool* SawNil;
        // Records whether the caller's reference was already null when the destructor ran.
        ~TWatched() { *SawNil = *Ref == nullptr; }
    };
    TWatched* object = nullptr;
    bool sawNil = false;
    object = new TWatched{&object, &sawNil};
    // FreeAndNil takes the pointer by reference, which lets it clear the pointer before deleting
    // the object.
    FreeAndNil(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(sawNil);
    FreeAndNil(object); // nothing to free
}

// MakeVariant gives an invalid variant for no values, the value itself for one, and a variant list
// for more. MaxOf and MinOf compare int, double and float values with each other, order strings,
// and give an invalid variant for an empty list.
TEST(VclUtilsVariants, ArraysAndTheirExtremes) {
    const std::vector<QVariant> none,
        one = {QVariant(5)},
        several = {QVariant(2), QVariant(7.5), QVariant(7), QVariant(-1), QVariant(7.5f)};
    EXPECT_FALSE(MakeVariant(none).isValid());
    EXPECT_EQ(MakeVariant(one), QVariant(5));
    EXPECT_EQ(MakeVariant(several).toList().size(), 5);
    EXPECT_EQ(MakeVariant(several).typeId(), QMetaType::QVariantList);

    // The first of equal values wins: 7.5 as a double, not as the float that follows.
    EXPECT_EQ(MaxOf(several).typeId(), QMetaType::Double);
    EXPECT_EQ(MaxOf(several).toDouble(), 7.5);
    EXPECT_EQ(MinOf(several), QVariant(-1));
    const std::vector<QVariant> ties = {QVariant(3), QVariant(3.0)};
    EXPECT_EQ(MaxOf(ties).typeId(), QMetaType::Int);
    EXPECT_EQ(MinOf(ties).typeId(), QMetaType::Int);
    EXPECT_EQ(MaxOf(std::vector<QVariant>{QVariant("apple"), QVariant("pear")}), QVariant("pear"));
    EXPECT_FALSE(MaxOf(none).isValid());
    // Values without an order between them cannot be compared.
    EXPECT_THROW(MaxOf(std::vector<QVariant>{QVariant(QPoint(1, 1)), QVariant(QPoint(2, 2))}), EVariantError);
}
