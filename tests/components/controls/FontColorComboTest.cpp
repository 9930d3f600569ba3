/*
 * Tests the font and colour combo boxes by checking their lists, names, values and change events,
 * and by drawing items into a bitmap and reading back single pixels. Two subclasses fix
 * PrinterAvailable to false or true, so the printer lists can be tested without a real printer. A
 * CUPS fixture then repeats the printer check against real printers. FirstMixedCase supplies a
 * family whose upper-case spelling differs from the listed one, which the case-insensitive lookups
 * need.
 */
#include "components/controls/FontColorCombo.h"

#include "platform/printing/Printer.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QFontDatabase>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kx;

namespace {

class TFontBoxNoPrinter : public TFontComboBox {
protected:
    bool PrinterAvailable() const override { return false; }
};

class TFontBoxWithPrinter : public TFontComboBox {
protected:
    bool PrinterAvailable() const override { return true; }
};

// The first family that the box lists in its own face and that has a lower-case letter.
int FirstMixedCase(const TFontComboBox& box) {
    // A name equal to its upper-case form, whether it has no letters or only capitals, is skipped;
    // the function returns -1 when every name is like that.
    for (int i = 0; i < box.count(); ++i) {
        const QString name = box.itemText(i);
        if (name.toUpper() != name)
            return i;
    }
    return -1;
}

} // namespace

TEST(FontComboBox, ScreenListPickAndChange) {
    TFontComboBox box;
    ASSERT_GT(box.count(), 0);
    // Sorted without regard to case, each family once.
    for (int i = 1; i < box.count(); ++i)
        EXPECT_LT(box.itemText(i - 1).compare(box.itemText(i), Qt::CaseInsensitive), 0);
    const int i = FirstMixedCase(box);
    ASSERT_GE(i, 0);
    const std::string spelled = box.itemText(i).toStdString();
    int changes = 0;
    box.OnChange = [&](QObject*) { ++changes; };
    // The upper-cased name is matched without regard to case: the box stores the spelling it
    // lists, selects index i and fires OnChange once.
    box.SetFontName(QString::fromStdString(spelled).toUpper().toStdString());
    EXPECT_EQ(box.FontName(), spelled);
    EXPECT_EQ(box.ItemIndex(), i);
    EXPECT_EQ(changes, 1);
    box.SetFontName(spelled); // same text: nothing
    EXPECT_EQ(changes, 1);
    // In the default style an unknown family clears the name to an empty string and the index to
    // -1.
    box.SetFontName("No Such Family Here");
    EXPECT_EQ(box.FontName(), "");
    EXPECT_EQ(box.ItemIndex(), -1);
    // Other styles show an unknown name as text.
    box.SetStyle(csDropDown);
    box.SetFontName("No Such Family Here");
    EXPECT_EQ(box.FontName(), "No Such Family Here");
}

TEST(FontComboBox, PrinterFonts) {
    TFontBoxNoPrinter none;
    none.SetDevice(fdPrinter);
    // With no printer, the printer list is empty and no name can be selected from it.
    EXPECT_EQ(none.count(), 0);
    none.SetFontName("Liberation Sans");
    EXPECT_EQ(none.FontName(), "");

    TFontBoxWithPrinter printer;
    printer.SetDevice(fdPrinter);
    ASSERT_GT(printer.count(), 0);
    for (int i = 0; i < printer.count(); ++i) {
        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(printer.itemText(i)));
        // Each printer family must be an outline font and carry the TRUETYPE_FONTTYPE flag.
        EXPECT_TRUE(printer.ItemFlags(i) & TRUETYPE_FONTTYPE);
    }
    // Both: a family of screen and printer is listed once.
    const int printerCount = printer.count();
    printer.SetDevice(fdBoth);
    EXPECT_GE(printer.count(), printerCount);
    // If a case-insensitive search finds the same index as a case-sensitive one, then no earlier
    // entry differs from this family only in case.
    EXPECT_EQ(printer.findText("Liberation Sans", Qt::MatchFixedString),
              printer.findText("Liberation Sans", Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

TEST(FontComboBox, ResetKeepsNameAndOptionsFilter) {
    TFontComboBox box;
    const int i = FirstMixedCase(box);
    ASSERT_GE(i, 0);
    const std::string name = box.itemText(i).toStdString();
    box.SetFontName(name);
    int changes = 0;
    box.OnChange = [&](QObject*) { ++changes; };
    // Reset rebuilds the list, keeps the selected name and fires no OnChange.
    box.Reset();
    EXPECT_EQ(box.FontName(), name);
    EXPECT_EQ(changes, 0);
    box.SetOptions(foFixedPitchOnly);
    for (int k = 0; k < box.count(); ++k)
        EXPECT_TRUE(QFontDatabase::isFixedPitch(box.itemText(k))) << box.itemText(k).toStdString();
}

TEST(FontComboBox, ItemHeightAndDrawing) {
    TFontComboBox box;
    QFont tiny = box.font();
    tiny.setPixelSize(6);
    box.setFont(tiny);
    // A 6-pixel font is expected to give an item height of 11, while a 30-pixel font must follow
    // FontItemHeight.
    EXPECT_EQ(box.ItemHeight(), 11);
    QFont big = box.font();
    big.setPixelSize(30);
    box.setFont(big);
    EXPECT_EQ(box.ItemHeight(), FontItemHeight(big));

    // An outline font's item: the mark at left + 2, vertically centred, then the name.
    const int i = box.findText("Liberation Sans", Qt::MatchFixedString);
    ASSERT_GE(i, 0);
    TBitmap b;
    b.SetSize(200, 20);
    box.DrawItem(b.Canvas(), i, Rect(0, 0, 200, 20), false);
    const TColor window = ColorToRGB(clWindow);
    // The corner outside the mark keeps the window colour, so the background is filled first.
    EXPECT_EQ(b.Canvas().GetPixel(0, 0), window);
    EXPECT_EQ(b.Canvas().GetPixel(2 + 8, 4 + 4), clBlack); // the second T of the mark
    EXPECT_EQ(b.Canvas().GetPixel(2 + 0, 4 + 0), window);  // magenta is transparent
    bool text = false;
    // The name is searched for in columns 28 to 119, to the right of the mark; any pixel that
    // differs from the window colour counts as text.
    for (int x = 28; x < 120 && !text; ++x)
        for (int y = 0; y < 20 && !text; ++y)
            text = b.Canvas().GetPixel(x, y) != window;
    EXPECT_TRUE(text);
}

TEST(FontComboBox, ModuleGlyphs) {
    test::TempDir module;
    QImage arrow(20, 12, QImage::Format_RGB32);
    arrow.fill(Qt::magenta);
    // The image is saved as a BMP under the resource name inside the temporary directory, so
    // LoadModuleGlyph can find it there by name.
    ASSERT_TRUE(arrow.save(QString::fromStdString(module / "TRUETYPE_FNT"), "BMP"));
    const std::unique_ptr<TBitmap> glyph = LoadModuleGlyph("TRUETYPE_FNT", module.Path().string());
    EXPECT_EQ(glyph->Width(), 20);
    EXPECT_EQ(glyph->Height(), 12);
    try {
        LoadModuleGlyph("NO_SUCH_FNT", module.Path().string());
        FAIL() << "a missing glyph raises";
    } catch (const EResNotFound& e) {
        // The exception text must contain the name of the missing resource.
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_FNT"), std::string::npos);
    }
    // The form without a directory also raises EResNotFound.
    EXPECT_THROW(LoadModuleGlyph("NO_SUCH_FNT"), EResNotFound) << "the program carries no such resource";
}

TEST(ColorComboBox, ListAndValue) {
    TColorComboBox box;
    // By default there are 16 standard colours, starting with Black, with Gray at index 7, and
    // black is selected at index 0.
    EXPECT_EQ(box.count(), 16);
    EXPECT_EQ(box.itemText(0).toStdString(), "Black");
    EXPECT_EQ(box.itemText(7).toStdString(), "Gray");
    EXPECT_EQ(box.ColorValue(), clBlack);
    EXPECT_EQ(box.ItemIndex(), 0);
    // The None and Default entries are added after the 16 standard colours, at indexes 16 and 17.
    box.SetOptions(coIncludeDefault | coIncludeNone);
    EXPECT_EQ(box.count(), 18);
    EXPECT_EQ(box.itemText(16).toStdString(), "None");
    EXPECT_EQ(box.itemText(17).toStdString(), "Default");
    // Names replace the defaults by position, and an empty string keeps the default name, so index
    // 1 stays Maroon.
    box.SetColorNames({"Schwarz", "", "Grün"});
    EXPECT_EQ(box.itemText(0).toStdString(), "Schwarz");
    EXPECT_EQ(box.itemText(1).toStdString(), "Maroon");
    EXPECT_EQ(box.itemText(2).toStdString(), "Grün");

    int changes = 0;
    box.OnChange = [&](QObject*) { ++changes; };
    box.SetColorValue(clRed);
    EXPECT_EQ(box.Text(), "Red");
    EXPECT_EQ(changes, 1);
    box.SetColorValue(clRed);
    EXPECT_EQ(changes, 1);
    // A colour that is not listed leaves no item selected, yet ColorValue still returns it.
    box.SetColorValue(RGB(1, 2, 3));
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.ColorValue(), RGB(1, 2, 3));
    box.SetStyle(csDropDown);
    box.SetColorValue(RGB(4, 5, 6));
    // In drop-down style an unlisted colour is shown as hex text: RGB(4, 5, 6) gives "$00"
    // followed by the bytes 06, 05 and 04, in the order blue, green, red.
    EXPECT_EQ(box.Text(), "$00060504");
    EXPECT_EQ(box.ColorValue(), RGB(4, 5, 6));
}

TEST(ColorComboBox, Swatches) {
    TColorComboBox box;
    TBitmap b;
    b.SetSize(100, 16);
    const int navy = box.findText("Navy"), yellow = box.findText("Yellow");
    box.DrawItem(b.Canvas(), navy, Rect(0, 0, 100, 16), false);
    EXPECT_EQ(b.Canvas().GetPixel(2, 2), clNavy); // frame in the colour itself
    EXPECT_EQ(b.Canvas().GetPixel(10, 8), clNavy);
    // Past the swatch, at x = 24, the item keeps the window colour.
    EXPECT_EQ(b.Canvas().GetPixel(24, 8), ColorToRGB(clWindow));
    box.DrawItem(b.Canvas(), navy, Rect(0, 0, 100, 16), true);
    // When selected, the frame of the dark navy swatch turns white, while the yellow swatch below
    // gets a black frame at both corners.
    EXPECT_EQ(b.Canvas().GetPixel(2, 2), clWhite);
    box.DrawItem(b.Canvas(), yellow, Rect(0, 0, 100, 16), true);
    EXPECT_EQ(b.Canvas().GetPixel(2, 2), clBlack);
    EXPECT_EQ(b.Canvas().GetPixel(23, 13), clBlack);
    EXPECT_EQ(b.Canvas().GetPixel(10, 8), clYellow);
    box.SetDisplayNames(false);
    box.DrawItem(b.Canvas(), navy, Rect(0, 0, 100, 16), false);
    // Without names the swatch spans the item, so pixels at x = 90 and 96 are navy.
    EXPECT_EQ(b.Canvas().GetPixel(90, 8), clNavy);
    EXPECT_EQ(b.Canvas().GetPixel(96, 8), clNavy);
}

class FontComboCups : public kx::test::CupsTest {};

TEST_F(FontComboCups, PrinterFontsAreTheOutlineFamilies) {
    // The printer list is refreshed first, and the test needs at least one printer.
    Printer().Refresh();
    ASSERT_GT(Printer().Printers().Count(), 0);
    TFontComboBox box;
    box.SetDevice(fdPrinter);
    EXPECT_GE(box.findText("Liberation Sans"), 0);
    for (int i = 0; i < box.count(); ++i)
        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(box.itemText(i)));
}
