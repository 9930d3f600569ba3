// Fonts: Windows family names resolve to the metric-compatible faces, symbol-font characters
// become their Unicode equivalents, and the font's size follows the device's resolution.
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontResolver.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Font, WindowsFamiliesResolveToMetricCompatibleFaces) {
    const struct {
        const char* Name;
        const char* Face;
    } cases[] = {{"Arial", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"},
                 {"courier new", "Liberation Mono"},
                 {"MS Sans Serif", "Liberation Sans"},
                 {"Tahoma", "Liberation Sans"},
                 {"Calibri", "Carlito"},
                 {"Cambria", "Caladea"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(ResolveFontFace(k.Name).Family, QString(k.Face));
        QImage image(10, 10, QImage::Format_RGB32);
        TCanvas c(&image, 96, 96);
        c.Font.SetName(k.Name);
        EXPECT_EQ(QFontInfo(c.CurrentQFont()).family(), QString(k.Face));
    }
    // Arial's advance widths in font units, at a size of 2048 pixels per em, where rounding
    // hides no difference.
    QImage image(10, 10, QImage::Format_RGB32);
    TCanvas c(&image, 96, 96);
    c.Font.SetHeight(-2048);
    c.Font.SetName("Arial");
    EXPECT_EQ(c.TextWidth("H"), 1479); // Arial's advance of "H" in font units
    EXPECT_EQ(c.TextWidth("a"), 1139);
}

TEST(Font, ChineseJapaneseAndKoreanFamiliesResolveToAFaceOfTheirScript) {
    // fontconfig knows none of these names and would give a face without their glyphs.
    const struct {
        const char* Name;
        QFontDatabase::WritingSystem Script;
    } cases[] = {
        {"MS Mincho", QFontDatabase::Japanese},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", QFontDatabase::Japanese}, // full-width name
        {"SimSun", QFontDatabase::SimplifiedChinese},
        {"PMingLiU", QFontDatabase::TraditionalChinese},
        {"Malgun Gothic", QFontDatabase::Korean}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString face = ResolveFontFace(k.Name).Family;
        EXPECT_TRUE(QFontDatabase::writingSystems(face).contains(k.Script)) << face.toStdString();
    }
}

TEST(Font, SymbolFontCharactersMapToUnicode) {
    EXPECT_EQ(MapSymbolChar(TSymbolMapping::Wingdings, 0x6C), U'\u25CF');
    EXPECT_EQ(MapSymbolChar(TSymbolMapping::Wingdings, 0xF06C), U'\u25CF');
    EXPECT_EQ(MapSymbolChar(TSymbolMapping::Wingdings, 0xFC), U'\u2714');
    EXPECT_EQ(MapSymbolChar(TSymbolMapping::Symbol, 'a'), U'\u03B1');
    EXPECT_EQ(MapSymbolChar(TSymbolMapping::Symbol, 0xB7), U'\u2022');
    EXPECT_EQ(MapSymbolChar(TSymbolMapping::None, 0x6C), U'l');
    EXPECT_EQ(ResolveFontFace("Wingdings").Mapping, TSymbolMapping::Wingdings);
    EXPECT_EQ(MapSymbolText(TSymbolMapping::Symbol, "pi"), QString::fromUtf8("πι"));
    const auto families = InstalledFontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
}

TEST(Font, SizeAndHeightFollowTheResolution) {
    TFont f;
    f.SetSize(10);
    EXPECT_EQ(f.Height(), -13);
    EXPECT_EQ(f.Size(), 10);
    TFont printer;
    printer.SetPixelsPerInch(600);
    printer.Assign(f); // keeps ten points on the new device
    EXPECT_EQ(printer.Height(), -83);
    EXPECT_EQ(printer.Size(), 10);
    int changes = 0;
    printer.OnChange = [&] { ++changes; };
    printer.SetStyle(fsBold | fsItalic);
    printer.SetStyle(fsBold | fsItalic);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace kx
