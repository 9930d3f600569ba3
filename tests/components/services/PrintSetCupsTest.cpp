// The printer-settings component on the private scheduler's printers.
#include "components/services/PrintSet.h"
#include "platform/graphics/GdiConstants.h"

#include "platform/core/IniFile.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QPlainTextEdit>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

using namespace kx;

namespace {

using kx::test::TempDir;

// A printer-settings component that counts its trips to the driver and can make the driver
// answer another number of paper names than paper codes.
class CountingPrintSet : public TPrintSet {
public:
    using TPrintSet::TPrintSet;
    // Counts each pass through QueryDocumentProperties, so a test can tell whether a getter reread
    // the device mode or reused what was cached.
    int DriverCalls = 0;
    // Added only to the count that DC_PAPERNAMES answers when no output buffer is given, so the
    // reported number of names disagrees with the number of paper codes while the names themselves
    // stay the driver's.
    int ExtraPaperNames = 0;

protected:
    int QueryDocumentProperties(TDeviceMode* output, const TDeviceMode* input, unsigned mode) override {
        ++DriverCalls;
        // The call still reaches the base component, so counting changes no result.
        return TPrintSet::QueryDocumentProperties(output, input, mode);
    }
    int QueryCapabilities(int capability, void* output) override {
        // A null output is the size query; filling calls pass through untouched, so only the count
        // is skewed.
        if (capability == DC_PAPERNAMES && ExtraPaperNames != 0 && output == nullptr)
            return TPrintSet::QueryCapabilities(capability, output) + ExtraPaperNames;
        return TPrintSet::QueryCapabilities(capability, output);
    }
};

// Every test works on a printer object of its own, made the process's printer object.
class PrintSetCups : public kx::test::CupsTest {
protected:
    // The base fixture runs first; then P becomes the process's printer object and the one it
    // replaces is kept for TearDown to put back.
    void SetUp() override {
        CupsTest::SetUp();
        Previous = kx::SetPrinter(&P);
    }
    void TearDown() override { kx::SetPrinter(Previous); }

    TPrinter P;
    TPrinter* Previous = nullptr;
    CountingPrintSet PrintSet{nullptr};
};

TEST_F(PrintSetCups, FirstGetterReadsTheDeviceModeOnce) {
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    // -99 is the cached index before any read; it differs from every printer index, including -1
    // for the default, so the first getter always reads.
    EXPECT_EQ(PrintSet.CachedPrinterIndex(), -99);
    const int orientation = PrintSet.GetOrientation();
    EXPECT_EQ(PrintSet.DriverCalls, 1);
    EXPECT_EQ(PrintSet.CachedPrinterIndex(), P.PrinterIndex());
    EXPECT_EQ(orientation, DMORIENT_PORTRAIT);
    PrintSet.GetPaperSize();
    PrintSet.GetPaperWidth();
    EXPECT_EQ(PrintSet.DriverCalls, 1);
    // A fresh read leaves no field flagged, so dmFields is zero until a setter marks one.
    EXPECT_EQ(P.DeviceMode().dmFields, 0u); // nothing marked as set after a re-read
    EXPECT_EQ(PrintSet.GetPrinterName(), "kx-pdf");

    // Another printer selected by index is read at the next accessor.
    ASSERT_TRUE(P.SetPrinterName("kx-ps"));
    // Selecting another printer changes its index; the next accessor sees that the cached index
    // differs and reads again, which makes the second driver call.
    EXPECT_EQ(PrintSet.GetPrinterName(), "kx-ps");
    EXPECT_EQ(PrintSet.DriverCalls, 2);

    // The default printer, selected by index -1.
    P.SetPrinterIndex(-1);
    // Index -1 selects the default printer, and the getter reads its device mode like any other
    // printer's.
    const int def = PrintSet.GetOrientation();
    EXPECT_EQ(PrintSet.GetPrinterName(), GetDefaultPrinter());
    EXPECT_EQ(def, P.DeviceMode().dmOrientation);
}

TEST_F(PrintSetCups, SettersMarkTheFieldsOfThePrinterObjectsBlock) {
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    // Orientation 2 is DMORIENT_LANDSCAPE; each setter writes its value into P's block and ORs in
    // its DM_ flag, giving the five flags checked below.
    PrintSet.SetOrientation(2);
    PrintSet.SetPaperSize(DMPAPER_USER);
    // Width and length are in tenths of a millimetre, so 2100 by 2970 is a 210 by 297 mm sheet.
    PrintSet.SetPaperWidth(2100);
    PrintSet.SetPaperLength(2970);
    PrintSet.SetCopies(2);
    const TDeviceMode& mode = P.DeviceMode();
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(P.Orientation(), poLandscape);
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(mode.dmPaperWidth, 2100);
    EXPECT_EQ(mode.dmPaperLength, 2970);
    EXPECT_EQ(mode.dmFields, DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES);
    EXPECT_EQ(PrintSet.GetPaperWidth(), 2100);
    // The one call is the read made before the first setter; the setters and the later getter add
    // none.
    EXPECT_EQ(PrintSet.DriverCalls, 1); // setters send nothing to the driver

    // The next document takes them: a landscape A4-sized user paper, two copies.
    P.SetTitle("print set");
    P.BeginDoc();
    P.Canvas().TextOut(100, 100, "print set page");
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);
    const auto info = ReadPdfInfo(JobOutputPath("kx-pdf", P.JobId()));
    // Landscape 297 by 210 mm is about 841.9 by 595.3 points, so width and height confirm both the
    // paper and the orientation reached the job.
    EXPECT_NEAR(info.WidthPt, 841.9, 1.5);
    EXPECT_NEAR(info.HeightPt, 595.3, 1.5);

    // The server puts the remembered values back in its own order.
    PrintSet.SetOrientation(1);
    EXPECT_EQ(P.Orientation(), poPortrait);
    EXPECT_EQ(PrintSet.GetOrientation(), 1);
}

TEST_F(PrintSetCups, PaperAndTrayLists) {
    ASSERT_TRUE(P.SetPrinterName("kx-ps"));
    auto papers = PrintSet.GetPaperList();
    ASSERT_NE(papers, nullptr);
    ASSERT_GT(papers->Count(), 0);
    const int codes = papers->Count();

    // A driver that reports another number of names: the fixed names of the codes instead.
    PrintSet.ExtraPaperNames = 1;
    auto fixed = PrintSet.GetPaperList();
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(fixed->Count(), codes);
    for (int i = 0; i < codes; ++i) {
        PrintSet.SetPaperFromList(i);
        EXPECT_EQ((*fixed)[i], TPrintSet::DefaultPaperName(PrintSet.GetPaperSize()));
    }
    EXPECT_NE(fixed->IndexOf("A4 210 x 297 mm"), -1);
    // An index equal to the count or below zero throws EPrinter instead of picking a paper.
    EXPECT_THROW(PrintSet.SetPaperFromList(codes), EPrinter);
    EXPECT_THROW(PrintSet.SetPaperFromList(-1), EPrinter);

    auto bins = PrintSet.GetBinSourceList();
    ASSERT_NE(bins, nullptr);
    ASSERT_GE(bins->Count(), 2);
    PrintSet.SetBinFromList(1);
    // List position 1 maps to tray number 2, and GetBinIndex maps it back to 1.
    EXPECT_EQ(PrintSet.GetBin(), 2); // trays are numbered from 1
    EXPECT_EQ(PrintSet.GetBinIndex(), 1);
    EXPECT_THROW(PrintSet.SetBinFromList(bins->Count()), EPrinter);

    // A printer without trays has no list.
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    // Without trays there is no list, and the bin index reads as 0.
    EXPECT_EQ(PrintSet.GetBinSourceList(), nullptr);
    EXPECT_EQ(PrintSet.GetBinIndex(), 0);
}

TEST(PrintSet, DefaultPaperNames) {
    EXPECT_EQ(TPrintSet::DefaultPaperName(1), "Letter 8 1/2 x 11 in");
    EXPECT_EQ(TPrintSet::DefaultPaperName(9), "A4 210 x 297 mm");
    EXPECT_EQ(TPrintSet::DefaultPaperName(22), "Envelope #12 4 \\276 x 11 in");
    EXPECT_EQ(TPrintSet::DefaultPaperName(26), "E size sheet");
    // 256 is DMPAPER_USER; 27 and 0 fall outside the known codes and share the unknown name.
    EXPECT_EQ(TPrintSet::DefaultPaperName(256), "User Defined Size");
    EXPECT_EQ(TPrintSet::DefaultPaperName(27), "Unknown Paper Size");
    EXPECT_EQ(TPrintSet::DefaultPaperName(0), "Unknown Paper Size");
}

TEST_F(PrintSetCups, IniFileRoundTrip) {
    TempDir dir;
    const std::string ini = dir / "printer.ini";
    ASSERT_TRUE(P.SetPrinterName("kx-ps"));
    PrintSet.SetOrientation(2);
    PrintSet.SetCopies(3);
    // Writes the printer name and the settings under the given section, as the two reads below
    // check.
    PrintSet.SaveToIniFile(ini, "Printer");
    EXPECT_EQ(TIniFile(ini).ReadString("Printer", "PrinterName", ""), "kx-ps");
    EXPECT_EQ(TIniFile(ini).ReadInteger("Printer", "Copies", 0), 3);

    // Reading returns false when the named printer is already selected, true when it switches and
    // applies the stored orientation and copies, and false for a name no printer has.
    EXPECT_FALSE(PrintSet.ReadFromIniFile(ini, "Printer")); // already selected
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    EXPECT_TRUE(PrintSet.ReadFromIniFile(ini, "Printer"));
    EXPECT_EQ(P.PrinterName(), "kx-ps");
    EXPECT_EQ(PrintSet.GetOrientation(), 2);
    EXPECT_EQ(PrintSet.GetCopies(), 3);

    TIniFile(ini).WriteString("Printer", "PrinterName", "no-such-printer");
    EXPECT_FALSE(PrintSet.ReadFromIniFile(ini, "Printer"));
}

// libcups reads HOME (and, for root, the server root that keeps lpoptions) once per thread: the
// user's settings are pointed at a folder of the test and the calls run on a thread of their own.
template <typename F> void WithUserSettingsIn(const TempDir& dir, F body) {
    const char* home = getenv("HOME");
    // Whether each variable existed is kept apart from its value, so one that was absent is unset
    // afterwards instead of being left set to an empty string.
    const std::string savedHome = home ? home : "";
    const char* root = getenv("CUPS_SERVERROOT");
    const std::string savedRoot = root ? root : "";
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("CUPS_SERVERROOT", dir.Path().c_str(), 1);
    // A fresh thread makes libcups read the changed variables; joining before restoring keeps the
    // worker from seeing the old ones.
    std::thread worker(body);
    worker.join();
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (root)
        setenv("CUPS_SERVERROOT", savedRoot.c_str(), 1);
    else
        unsetenv("CUPS_SERVERROOT");
}

TEST_F(PrintSetCups, SavePrinterAsDefaultChangesTheUsersDefault) {
    TempDir home;
    std::string before, after;
    // An ASSERT inside the lambda only returns from the lambda, so a failed selection leaves
    // before and after as read so far.
    WithUserSettingsIn(home, [&] {
        before = GetDefaultPrinter();
        ASSERT_TRUE(P.SetPrinterName("kx-ps"));
        PrintSet.SavePrinterAsDefault();
        after = GetDefaultPrinter();
    });
    EXPECT_EQ(before, "kx-pdf");
    EXPECT_EQ(after, "kx-ps");
    // Back on this thread with the variables restored, the test user's default is unchanged.
    EXPECT_EQ(GetDefaultPrinter(), "kx-pdf"); // the test's own user keeps the default
}

// The extent of the pixels that are not white.
QRect InkBounds(const QImage& image) {
    // Starts empty and stays empty for an all-white image; the alpha byte is masked off before
    // comparing with white.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(PrintSet, TextTurnedByAnAngleLeavesTheCanvasAsItWas) {
    const struct {
        int angle; // tenths of a degree
        bool upright;
    } cases[] = {{0, false}, {900, true}, {2700, true}, {1800, false}};
    for (const auto& c : cases) {
        TBitmap bitmap;
        bitmap.SetSize(200, 200);
        TCanvas& canvas = bitmap.Canvas();
        canvas.Brush.SetColor(clWhite);
        canvas.FillRect(TRect{0, 0, 200, 200});
        canvas.Font.SetName("Liberation Sans");
        canvas.Font.SetHeight(-16);
        CanvasTextOutAngle(canvas, 100, 100, c.angle, "Turned text");
        // The canvas's own text angle must be back at zero after each turned output.
        EXPECT_EQ(canvas.GetTextAngle(), 0.0) << c.angle;
        const QRect ink = InkBounds(bitmap.ToImage());
        ASSERT_FALSE(ink.isEmpty()) << c.angle;
        EXPECT_EQ(ink.height() > ink.width(), c.upright) << c.angle;
    }
}

TEST_F(PrintSetCups, MemoAndTurnedTextPrint) {
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    const TPoint dpi = GetResolution();
    EXPECT_EQ(dpi.X, P.GetDeviceCaps(LOGPIXELSX));
    EXPECT_EQ(dpi.Y, P.GetDeviceCaps(LOGPIXELSY));
    P.BeginDoc();
    P.Canvas().Font.SetName("Liberation Sans");
    P.Canvas().Font.SetSize(12);
    // Called after BeginDoc, it gives the font the printer's vertical resolution while its point
    // size stays 12.
    SetPixelsPerInch();
    EXPECT_EQ(P.Canvas().Font.PixelsPerInch(), dpi.Y);
    EXPECT_EQ(P.Canvas().Font.Size(), 12);
    QPlainTextEdit memo;
    memo.setPlainText("Memo\tline one\nThe second line of the memo is long enough to be broken between words "
                      "somewhere inside the narrow rectangle.");
    // The rectangle is two inches wide and four tall, narrow enough that the long memo line must
    // wrap.
    PrintMemo(memo, TRect{dpi.X, dpi.Y, dpi.X * 3, dpi.Y * 5});
    CanvasTextOutAngle(P.Canvas(), dpi.X * 5, dpi.Y * 6, 900, "Upwards");
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);
    // Words from both memo lines and the turned text must all reach the PDF's text.
    const std::string text = ReadPdfText(JobOutputPath("kx-pdf", P.JobId()));
    EXPECT_NE(text.find("line one"), std::string::npos) << text;
    EXPECT_NE(text.find("rectangle."), std::string::npos) << text;
    EXPECT_NE(text.find("Upwards"), std::string::npos) << text;
}

} // namespace
