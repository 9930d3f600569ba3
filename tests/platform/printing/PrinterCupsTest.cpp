// The printer object against the private scheduler: the printer list, selection, documents
// with their paper, orientation, copies and title, text that stays text, abort, refusal.
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <filesystem>
#include <regex>

namespace kx {
namespace {

using kx::test::RunTool;
using kx::test::TempDir;

class PrinterCups : public kx::test::CupsTest {
protected:
    // A printer object of its own, so that no test sees another's selection or settings.
    TPrinter P;
};

struct TPageInfo {
    double Width = 0, Height = 0;
    int Rotation = 0;
};

// Size and rotation of every page of a PDF file.
std::vector<TPageInfo> ReadPages(const std::string& path) {
    const auto info = RunTool("pdfinfo", {"-f", "1", "-l", "999", path});
    std::vector<TPageInfo> pages;
    static const std::regex size(R"(Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+))");
    static const std::regex rot(R"(Page\s+(\d+) rot:\s+(\d+))");
    for (std::sregex_iterator it(info.Output.begin(), info.Output.end(), size), end; it != end; ++it)
        pages.push_back(TPageInfo{std::stod((*it)[2]), std::stod((*it)[3]), 0});
    for (std::sregex_iterator it(info.Output.begin(), info.Output.end(), rot), end; it != end; ++it) {
        const size_t n = std::stoul((*it)[1]);
        if (n >= 1 && n <= pages.size())
            pages[n - 1].Rotation = std::stoi((*it)[2]);
    }
    return pages;
}

std::string JobAttribute(int job, const char* name) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/printers/");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string value;
    if (ipp_attribute_t* attr = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr) {
        char buffer[256];
        ippAttributeString(attr, buffer, sizeof buffer);
        value = buffer;
    }
    ippDelete(response);
    return value;
}

TEST_F(PrinterCups, ListAndDefaultAgreeWithLpstat) {
    const auto lpstat = RunTool("lpstat", {"-p", "-d"});
    ASSERT_EQ(lpstat.ExitCode, 0);
    for (const char* name : {"kx-pdf", "kx-ps", "kx-stopped"}) {
        EXPECT_GE(P.Printers().IndexOf(name), 0) << name;
        EXPECT_NE(lpstat.Output.find(std::string("printer ") + name + " "), std::string::npos);
    }
    // The printers lpstat knows come in the same order. Tests running at the same time add and
    // remove printers of their own, so a name missing from one of the two lists is passed over.
    size_t last = 0;
    for (int i = 0; i < P.Printers().Count(); ++i) {
        const size_t at = lpstat.Output.find("printer " + P.Printers().Strings(i) + " ");
        if (at == std::string::npos)
            continue;
        EXPECT_GE(at, last);
        last = at;
    }
    P.SetPrinterIndex(-1);
    EXPECT_NE(lpstat.Output.find("system default destination: " + P.PrinterName()), std::string::npos);
    EXPECT_EQ(P.PrinterName(), GetDefaultPrinter());
    EXPECT_EQ(P.Printers().Strings(P.PrinterIndex()), P.PrinterName());

    ASSERT_TRUE(P.SetPrinterName("kx-ps"));
    EXPECT_EQ(P.PrinterName(), "kx-ps");
    EXPECT_FALSE(P.SetPrinterName("KX-PS")); // names are exact
    EXPECT_FALSE(P.SetPrinterName("no-such-printer"));
    EXPECT_EQ(P.PrinterName(), "kx-ps");
    EXPECT_THROW(P.SetPrinterIndex(P.Printers().Count()), EPrinter);
    EXPECT_THROW(P.SetPrinter("no-such-printer", "", "", nullptr), EPrinter);

    std::string device, driver, port;
    TDeviceMode* mode = nullptr;
    P.GetPrinter(device, driver, port, mode);
    EXPECT_EQ(device, "kx-ps");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode, &P.DeviceMode()); // the printer object's own block
    EXPECT_NE(port.find("kxfile:"), std::string::npos);
}

// Prints two pages with the paper of the block and returns the job's output file.
std::string PrintTwoPages(TPrinter& p, const std::string& title) {
    p.SetTitle(title);
    p.BeginDoc();
    p.Canvas().Font.SetName("Arial");
    p.Canvas().Font.SetSize(12);
    p.Canvas().TextOut(100, 100, QString::fromStdString(title + " first"));
    p.NewPage();
    p.Canvas().TextOut(100, 100, QString::fromStdString(title + " second"));
    p.EndDoc();
    EXPECT_GT(p.JobId(), 0);
    EXPECT_EQ(kx::test::CupsTest::WaitForJob("kx-pdf", p.JobId()), IPP_JSTATE_COMPLETED);
    return kx::test::CupsTest::JobOutputPath("kx-pdf", p.JobId());
}

TEST_F(PrinterCups, PaperAndOrientationReachTheOutput) {
    struct Case {
        const char* Name;
        int Paper, Width, Length, Orientation;
        double WidthPt, HeightPt; // the output page, as its media box stands
    };
    const Case cases[] = {
        {"A4 portrait", DMPAPER_A4, 0, 0, DMORIENT_PORTRAIT, 595.3, 841.9},
        {"A4 landscape", DMPAPER_A4, 0, 0, DMORIENT_LANDSCAPE, 841.9, 595.3},
        {"Letter", DMPAPER_LETTER, 0, 0, DMORIENT_PORTRAIT, 612, 792},
        {"custom 100 x 150", DMPAPER_USER, 1000, 1500, DMORIENT_PORTRAIT, 283.5, 425.2},
        {"user size of A4", DMPAPER_USER, 2100, 2970, DMORIENT_PORTRAIT, 595.3, 841.9},
    };
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeviceMode& mode = P.DeviceMode();
        mode.dmPaperSize = std::int16_t(c.Paper);
        mode.dmPaperWidth = std::int16_t(c.Width);
        mode.dmPaperLength = std::int16_t(c.Length);
        mode.dmOrientation = std::int16_t(c.Orientation);
        // The device answers follow the block before a document is open.
        const int dpi = P.GetDeviceCaps(LOGPIXELSX);
        EXPECT_EQ(dpi, 600); // kx-pdf's own resolution
        EXPECT_NEAR(P.GetDeviceCaps(PHYSICALWIDTH), c.WidthPt / 72 * dpi, dpi / 72.0);
        TPoint offset;
        ASSERT_EQ(P.Escape(GETPRINTINGOFFSET, offset), 1);
        EXPECT_GT(offset.X, 0); // the printer's margins
        EXPECT_EQ(P.PageWidth(), P.GetDeviceCaps(PHYSICALWIDTH) - 2 * offset.X);

        const std::string out = PrintTwoPages(P, c.Name);
        const auto pages = ReadPages(out);
        ASSERT_EQ(pages.size(), 2u);
        for (const auto& page : pages) {
            EXPECT_NEAR(page.Width, c.WidthPt, 1.5);
            EXPECT_NEAR(page.Height, c.HeightPt, 1.5);
        }
        EXPECT_NE(kx::test::CupsTest::ReadPdfText(out, 2).find(std::string(c.Name) + " second"),
                  std::string::npos);
    }
}

TEST_F(PrinterCups, PaperChangedBetweenPagesAppliesToTheNextPage) {
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    TDeviceMode& mode = P.DeviceMode();
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    P.SetTitle("mixed");
    P.BeginDoc();
    const int portraitWidth = P.PageWidth();
    P.Canvas().TextOut(0, 0, "page one");
    P.SetOrientation(poLandscape);
    EXPECT_EQ(P.PageWidth(), portraitWidth); // the open page keeps its size
    P.NewPage();
    EXPECT_GT(P.PageWidth(), P.PageHeight());
    EXPECT_EQ(P.Canvas().GetDeviceCaps(HORZRES), P.PageWidth());
    P.Canvas().TextOut(0, 0, "page two");
    mode.dmOrientation = DMORIENT_PORTRAIT;
    mode.dmPaperSize = DMPAPER_USER;
    mode.dmPaperWidth = 1000;
    mode.dmPaperLength = 1500;
    P.NewPage();
    P.Canvas().TextOut(0, 0, "page three");
    EXPECT_EQ(P.PageNumber(), 3);
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);
    const std::string out = JobOutputPath("kx-pdf", P.JobId());
    const auto pages = ReadPages(out);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_NEAR(pages[0].Width, 595.3, 1.5);
    EXPECT_NEAR(pages[1].Width, 841.9, 1.5);
    EXPECT_NEAR(pages[1].Height, 595.3, 1.5);
    EXPECT_NEAR(pages[2].Width, 283.5, 1.5);
    EXPECT_NEAR(pages[2].Height, 425.2, 1.5);
    EXPECT_NE(ReadPdfText(out, 3).find("page three"), std::string::npos);
}

TEST_F(PrinterCups, CopiesAndTitleReachTheJob) {
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    P.DeviceMode().dmPaperSize = DMPAPER_A4;
    P.DeviceMode().dmOrientation = DMORIENT_PORTRAIT;
    P.SetCopies(2);
    const std::string out = PrintTwoPages(P, "Copies and title");
    EXPECT_EQ(JobAttribute(P.JobId(), "job-name"), "Copies and title");
    EXPECT_EQ(JobAttribute(P.JobId(), "copies"), "2");
    EXPECT_EQ(ReadPages(out).size(), 4u); // the PDF printer makes the copies itself
    P.SetCopies(1);
}

TEST_F(PrinterCups, PostScriptPrinterGetsPagesAndTray) {
    ASSERT_TRUE(P.SetPrinterName("kx-ps"));
    // A copy: the next document re-reads the destination, which replaces what the reference showed.
    const std::vector<std::string> sources = P.DestinationInfo().Sources;
    ASSERT_GE(sources.size(), 2u);
    P.DeviceMode().dmDefaultSource = 2;
    P.SetTitle("tray");
    P.BeginDoc();
    P.Canvas().TextOut(10, 10, "tray test");
    P.NewPage();
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-ps", P.JobId()), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(CountPsPages(JobOutputPath("kx-ps", P.JobId())), 2);
    EXPECT_EQ(JobAttribute(P.JobId(), "media-source"), sources[1]);
}

TEST_F(PrinterCups, AbortLeavesNoJobAndNoSpoolFile) {
    ASSERT_TRUE(P.SetPrinterName("kx-stopped"));
    // Other tests queue jobs on the stopped printer at the same time: look for this one's title.
    const std::string title = "aborted-" + std::to_string(getpid());
    P.SetTitle(title);
    P.BeginDoc();
    const std::string spool = P.SpoolFileName();
    EXPECT_TRUE(std::filesystem::exists(spool));
    P.Canvas().TextOut(0, 0, "never printed");
    EXPECT_THROW(P.BeginDoc(), EPrinter); // "Printing in progress"
    P.Abort();
    EXPECT_TRUE(P.Aborted());
    EXPECT_FALSE(P.Printing());
    EXPECT_EQ(P.PageNumber(), 0);
    EXPECT_FALSE(std::filesystem::exists(spool));
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "kx-stopped", 0, CUPS_WHICHJOBS_ALL);
    bool submitted = false;
    for (int i = 0; i < count; ++i)
        submitted = submitted || title == jobs[i].title;
    cupsFreeJobs(count, jobs);
    EXPECT_FALSE(submitted);
    EXPECT_THROW(P.EndDoc(), EPrinter); // "Printer is not currently printing"
}

TEST_F(PrinterCups, DeletedDestinationRefusesTheJob) {
    TempDir dir;
    const std::string name = "kx-gone-" + std::to_string(getpid());
    const auto added =
        RunTool("lpadmin", {"-p", name, "-E", "-v", "kxfile:" + dir.Path().string() + "?ext=pdf", "-P",
                            "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"});
    ASSERT_EQ(added.ExitCode, 0);
    P.Refresh();
    ASSERT_TRUE(P.SetPrinterName(name));
    P.BeginDoc();
    const std::string spool = P.SpoolFileName();
    P.Canvas().TextOut(0, 0, "to nowhere");
    ASSERT_EQ(RunTool("lpadmin", {"-x", name}).ExitCode, 0);
    try {
        P.EndDoc();
        ADD_FAILURE() << "a job for a deleted printer was accepted";
    } catch (const EPrinter& e) {
        EXPECT_NE(std::string(e.what()).find("not exist"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(P.Printing());
    EXPECT_FALSE(std::filesystem::exists(spool));
}

// A destination changed while the process runs is laid out as it is now from the next document on.
TEST_F(PrinterCups, ADestinationChangedBetweenDocumentsIsReadAgain) {
    kx::test::TestPrinter printer("kx-redone");
    P.Refresh();
    ASSERT_TRUE(P.SetPrinterName(printer.Name()));
    P.BeginDoc();
    P.Abort();
    EXPECT_TRUE(P.DestinationInfo().Sources.empty());
    // Another driver: the PostScript one has trays.
    ASSERT_EQ(RunTool("lpadmin", {"-p", printer.Name(), "-m", "drv:///sample.drv/generic.ppd"}).ExitCode, 0);
    CheckDestination(printer.Name()); // the job's check
    P.BeginDoc();
    P.Abort();
    EXPECT_GE(P.DestinationInfo().Sources.size(), 2u);
}

} // namespace
} // namespace kx
