/*
 * Checks the store's global string loader, its small conversion routines and constant tables, and
 * the printer reference that layout measures on. Every string lookup goes through the replaceable
 * RteLoadStr, and GlobalLanguage picks the language; the test sets it back to 0. The printer tests
 * swap RteTPrinter for a fake source, or install a CUPS-backed TPrinter with SetPrinter. Each
 * fixture's TearDown closes the printer and puts the previous source back, so later tests find the
 * global state as it was.
 */
#include "richtext/model/store/RteGlobals.h"
#include "platform/graphics/GdiConstants.h"
#include "richtext/model/store/RteStrings.h"

#include "platform/graphics/Canvas.h"
#include "platform/printing/Printer.h"

#include "support/CupsTest.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace kx;

TEST(RteStrings, EnglishTableThroughTheReplaceableLoader) {
    EXPECT_EQ(RteString(56503), "Ready");
    EXPECT_EQ(RteString(56536), "Text-Reader class not found ");
    EXPECT_EQ(RteString(52028), "&Landscape");
    // Id 56514 has no text in the table, so it comes back empty rather than failing; the same
    // holds for rteutInsertObject below.
    EXPECT_EQ(RteString(56514), "");
    EXPECT_EQ(RteUndoString(rteutPaste), "Paste");
    EXPECT_EQ(RteUndoString(rteutInput), "Input");
    EXPECT_EQ(RteUndoString(rteutInsertObject), "");
    // Another language adds 200 per index; a text the language lacks comes in English, an id
    // without any text stays empty.
    GlobalLanguage = 200;
    EXPECT_EQ(RteString(56529), "Text wurde nicht gefunden");
    EXPECT_EQ(RteString(56503), "Ready");
    EXPECT_EQ(RteUndoString(rteutPaste), "Paste");
    EXPECT_EQ(RteString(56514), "");
    GlobalLanguage = 1600;
    EXPECT_EQ(RteString(56529), "Text nebyl nalezen");
    // Back to English, so that later lookups and later tests do not depend on the language.
    GlobalLanguage = 0;
    // The loader can be replaced.
    const TRteLoadStr saved = RteLoadStr;
    RteLoadStr = [](int id, std::string& text) { text = "#" + std::to_string(id); };
    EXPECT_EQ(RteString(56529), "#56529");
    RteLoadStr = saved;
    // Once the loader is restored, the English table answers again.
    EXPECT_EQ(RteString(56529), "Text not found");
}

TEST(RteGlobals, SmallRoutinesAndTables) {
    // From the three cases: blanks are trimmed, one trailing colon is dropped and one blank goes
    // on each side, so an empty input gives two blanks.
    EXPECT_EQ(RteFormatStringForGroupbox("  Word: "), " Word ");
    EXPECT_EQ(RteFormatStringForGroupbox("Word :"), " Word  ");
    EXPECT_EQ(RteFormatStringForGroupbox(""), "  ");
    EXPECT_EQ(RteMax(-3, 2), 2);
    EXPECT_EQ(RteMin(-3, 2), -3);
    // 21 cm / 2.54 × 1440 twips per inch = 11905.5, rounded to 11906; 29.7 cm gives 16837.8,
    // rounded to 16838; 8.5 inches × 1440 = 12240.
    EXPECT_EQ(RteCentimeterToTwips(21.0), 11906);
    EXPECT_EQ(RteCentimeterToTwips(29.7), 16838);
    EXPECT_EQ(RteInchToTwips(8.5), 12240);
    EXPECT_NEAR(RteTwipsToCentimeter(11906), 21.0, 0.001);
    // 720 twips / 1440 per inch is exactly 0.5, so an exact double comparison holds.
    EXPECT_DOUBLE_EQ(RteTwipsToInch(720), 0.5);
    // Indexed by character code: the blank (32) and '@' (64) separate words, while the digit '5'
    // (53) and 'A' (65) do not.
    EXPECT_TRUE(RteWordDelimiterArray[32]);
    EXPECT_TRUE(RteWordDelimiterArray[64]);
    EXPECT_FALSE(RteWordDelimiterArray[53]);
    EXPECT_FALSE(RteWordDelimiterArray[65]);
    EXPECT_EQ(TabsRef[5], 32);
    EXPECT_EQ(RteFontSizeTranslation[12], 12);
    EXPECT_EQ(DefaultFontSize, 10);
    EXPECT_EQ(BulletFont, "WingDings");
    EXPECT_STREQ(RtePageSettings[rte_DinA4].Name, "DIN A4 210 x 297 mm");
    EXPECT_EQ(RteStyleAttrElementLocking[rteseFontBGColor], afsParStyleBGColor);
}

namespace {

// Printers the tests choose, measured on an image of a resolution the tests choose.
class TFakePrinters : public TRtePrinterSource {
public:
    std::vector<std::string> Printers() override { return Names; }
    std::string SelectedPrinter() override { return Selected; }
    void SelectPrinter(const std::string& name) override { Selected = name; }
    // Each call is counted in Created and reports different X and Y resolutions, so a test can
    // tell the two apart; the 4×4 image serves as the paint device.
    std::unique_ptr<QPaintDevice> CreateDevice(int& ppiX, int& ppiY, int& technology) override {
        ++Created;
        ppiX = 300;
        ppiY = 600;
        technology = Technology;
        return std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
    }

    std::vector<std::string> Names;
    std::string Selected;
    int Technology = 2;
    int Created = 0;
};

class PrinterReference : public ::testing::Test {
protected:
    void SetUp() override { RteTPrinter = &Fake; }
    void TearDown() override {
        RtePrinterClose();
        RteTPrinter = Saved;
        // Reset because several tests leave the flag set after an open that found nothing.
        FNoPrinterInstalled = false;
    }

    // Initialised when the fixture is built, before SetUp replaces RteTPrinter, so it holds the
    // source that TearDown restores.
    TRtePrinterSource* Saved = RteTPrinter;
    TFakePrinters Fake;
};

} // namespace

TEST_F(PrinterReference, OpensTheSelectedPrinter) {
    Fake.Names = {"kx-pdf", "kx-ps"};
    Fake.Selected = "kx-pdf";
    RtePrinterOpen();
    EXPECT_FALSE(FNoPrinterInstalled);
    ASSERT_NE(RtePrinterHDC, nullptr);
    EXPECT_EQ(RtePrinterName, "kx-pdf");
    // 300 and 600 come straight from the fake's CreateDevice, which shows that X and Y are kept
    // apart.
    EXPECT_EQ(PrinterCanvasPX, 300);
    EXPECT_EQ(PrinterCanvasPY, 600);
    EXPECT_TRUE(FRtePrinterCanvasHasHandle);
    EXPECT_EQ(RtePrinterCanvas()->PixelsPerInchY(), 600);

    RtePrinterOpenName("kx-ps");
    EXPECT_EQ(RtePrinterName, "kx-ps");
    RtePrinterOpenName("unknown"); // keeps the selected printer
    EXPECT_EQ(RtePrinterName, "kx-ps");
    // Closing drops the device and forgets the name.
    RtePrinterClose();
    EXPECT_EQ(RtePrinterHDC, nullptr);
    EXPECT_EQ(RtePrinterName, "");
}

TEST_F(PrinterReference, NothingToMeasureOn) {
    // No printers at all.
    RtePrinterOpen();
    EXPECT_TRUE(FNoPrinterInstalled);
    EXPECT_EQ(RtePrinterHDC, nullptr);
    // "none" opens nothing.
    Fake.Names = {"kx-pdf"};
    Fake.Selected = "kx-pdf";
    // Upper case still counts as none, and Created stays 0, so no device is even requested.
    RtePrinterOpenName("NONE");
    EXPECT_EQ(RtePrinterHDC, nullptr);
    EXPECT_EQ(Fake.Created, 0);
    // No printer selected.
    Fake.Selected.clear();
    RtePrinterOpen();
    EXPECT_TRUE(FNoPrinterInstalled);
    // A character-stream device is not used, though its resolution is read.
    Fake.Selected = "kx-pdf";
    Fake.Technology = DT_CHARSTREAM;
    // The fake reports the character-stream technology: the resolution is taken over, but no
    // canvas handle is kept.
    RtePrinterOpen();
    EXPECT_EQ(RtePrinterHDC, nullptr);
    EXPECT_EQ(PrinterCanvasPX, 300);
    EXPECT_FALSE(FRtePrinterCanvasHasHandle);
}

namespace {

class PrinterReferenceCups : public kx::test::CupsTest {
protected:
    void SetUp() override {
        CupsTest::SetUp();
        // SetPrinter hands back the printer it replaces, and TearDown puts that one back.
        Saved = SetPrinter(&P);
    }
    void TearDown() override {
        RtePrinterClose();
        SetPrinter(Saved);
    }

    TPrinter P;
    TPrinter* Saved = nullptr;
};

} // namespace

TEST_F(PrinterReferenceCups, MeasuresOnThePrinterObject) {
    RtePrinterOpenName("kx-ps");
    EXPECT_FALSE(FNoPrinterInstalled);
    ASSERT_NE(RtePrinterHDC, nullptr);
    EXPECT_EQ(RtePrinterName, "kx-ps");
    EXPECT_EQ(P.PrinterName(), "kx-ps");
    // The canvas resolution must match the printer object's own device caps, not a fixed value.
    EXPECT_EQ(PrinterCanvasPX, P.GetDeviceCaps(LOGPIXELSX));
    EXPECT_EQ(PrinterCanvasPY, P.GetDeviceCaps(LOGPIXELSY));
    EXPECT_GT(PrinterCanvasPX, 0);
    EXPECT_EQ(RtePrinterCanvas()->PixelsPerInchX(), PrinterCanvasPX);
    // Lower-case none also releases the open device.
    RtePrinterOpenName("none");
    EXPECT_EQ(RtePrinterHDC, nullptr);
}
