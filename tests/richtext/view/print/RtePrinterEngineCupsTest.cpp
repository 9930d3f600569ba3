// The print engine through the private scheduler: which pages of a text reach paper for a page
// list, copies in the loop and by the printer, mirrored margins, header and footer sets and
// events, two texts in one document and the titles of untitled documents.
#include "PrintTestSupport.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"
#include "richtext/view/print/RtePrinterWrapper.h"

#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/printing/Printer.h"
#include "support/CupsTest.h"

#include <QImage>
#include <cups/cups.h>
#include <fstream>
#include <regex>
#include <sstream>

namespace kx {
namespace {

using test::TTestEdit;

// An RTF text of n pages, each saying "Page k", with optional header and footer texts.
std::string PagesRtf(int n, const std::string& extra = {}) {
    // The paper is 11906 by 16838 twips with 1440-twip margins and header and footer distances of
    // 720; `extra` goes in before the font settings, so it can add header or footer groups or
    // override a margin.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1440\\margr1440"
                      "\\margt1440\\margb1440\\headery720\\footery720" +
                      extra + "\\f0\\fs24 ";
    // Every page but the last ends with a paragraph and a page break, and the last one closes the
    // group; for n = 3 the body reads "Page 1\par\page Page 2\par\page Page 3\par}".
    for (int i = 1; i <= n; ++i)
        rtf += "Page " + std::to_string(i) + (i < n ? "\\par\\page " : "\\par}");
    return rtf;
}

// Before each test the fixture selects the "kx-pdf" destination, sets A4 paper and resets the copy
// count to one, because tests change the printer's settings.
class RtePrinterEngineCups : public test::CupsTest {
protected:
    void SetUp() override {
        CupsTest::SetUp();
        // Failing to select the destination stops the test here, before anything is printed.
        ASSERT_TRUE(Printer().SetPrinterName("kx-pdf"));
        Printer().DeviceMode().dmPaperSize = DMPAPER_A4;
        Printer().SetCopies(1);
    }

    static void Load(TTestEdit& e, const std::string& rtf) { test::LoadRtf(e, rtf); }

    // The text of each page of the last job.
    static std::vector<std::string> PrintedPages() {
        // Waits for the printer's last job to complete before reading its PDF, so this must be
        // called only after the print that produced that job.
        const int job = Printer().JobId();
        EXPECT_EQ(WaitForJob("kx-pdf", job), IPP_JSTATE_COMPLETED);
        const std::string path = JobOutputPath("kx-pdf", job);
        std::vector<std::string> pages;
        const int count = ReadPdfInfo(path).Pages;
        for (int i = 1; i <= count; ++i) {
            std::string t = ReadPdfText(path, i);
            static const std::regex page(R"(Page (\d+))");
            std::smatch m;
            // Takes the first "Page N" number on each sheet, or "-" for a sheet without one; a job
            // of the third and first pages gives {"3", "1"}.
            pages.push_back(std::regex_search(t, m, page) ? m[1].str() : std::string("-"));
        }
        return pages;
    }
};

// Each case prints the five-page text with its own list; a reversed range prints in ascending
// order, an element that is not a number is skipped, and an open range runs to the last page.
TEST_F(RtePrinterEngineCups, PageListsPrintTheirPages) {
    struct TCase {
        const char* List;
        std::vector<std::string> Pages;
    } cases[] = {
        {"1,3-5", {"1", "3", "4", "5"}},
        {"5-3", {"3", "4", "5"}},
        {"x,2", {"2"}},
        {"5-", {"5"}},
        {"3,9,1", {"3", "1"}}, // a page past the text ends only its own element
        {"-5", {"-"}},         // no first page: no page is painted, the document's sheet stays blank
    };
    // Each case builds a new control and prints it as a separate job, titled after its list.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.List);
        TTestEdit e;
        Load(e, PagesRtf(5));
        e.PrintEngine()->PageRange = rterPageList;
        e.PrintEngine()->PageList = c.List;
        e.PrintEngine()->PrintTitle = std::string("list ") + c.List;
        e.Print();
        EXPECT_EQ(PrintedPages(), c.Pages);
    }
}

// One control prints several times, and its engine settings carry over from print to print; that
// is why PageSides is set back to all before the copies.
TEST_F(RtePrinterEngineCups, AllPagesSidesAndCopies) {
    TTestEdit e;
    Load(e, PagesRtf(4));
    e.PrintEngine()->PrintTitle = "all";
    e.Print();
    EXPECT_EQ(PrintedPages(), (std::vector<std::string>{"1", "2", "3", "4"}));

    e.PrintEngine()->PageSides = rtesOdd;
    e.Print();
    EXPECT_EQ(PrintedPages(), (std::vector<std::string>{"1", "3"}));
    e.PrintEngine()->PageSides = rtesEven;
    e.Print();
    EXPECT_EQ(PrintedPages(), (std::vector<std::string>{"2", "4"}));

    // The PDF destination takes copies itself: the driver makes them (uncollated), each page is
    // painted once and the printer's own count comes back after the job.
    e.PrintEngine()->PageSides = rtesAll;
    e.PrintEngine()->NumberOfCopies = 2;
    // Two copies of pages 1 to 2 come out uncollated, as 1, 1, 2, 2.
    e.PrintPages(1, 2);
    EXPECT_TRUE(e.PrintEngine()->DriverCopies);
    EXPECT_EQ(PrintedPages(), (std::vector<std::string>{"1", "1", "2", "2"}));
    EXPECT_EQ(Printer().Copies(), 1);
    // Without a driver count the loop paints every copy.
    Printer().DeviceMode().dmFields &= ~DM_COPIES;
    e.PrintPages(1, 2);
    EXPECT_FALSE(e.PrintEngine()->DriverCopies);
    EXPECT_EQ(PrintedPages(), (std::vector<std::string>{"1", "1", "2", "2"}));
    // Puts the flag back so the printer's device mode is as it was before.
    Printer().DeviceMode().dmFields |= DM_COPIES;
}

// Puts the control into twips resolution on a 96-dpi screen canvas and then prints pages 3 and 1;
// the footer event must fire once for each printed page.
TEST_F(RtePrinterEngineCups, TwipsTextsPrintPageByPageOntoThePrinterCanvas) {
    TTestEdit e;
    Load(e, PagesRtf(3, "{\\header\\pard Top text\\par}"));
    QImage screen(100, 100, QImage::Format_RGB32);
    TCanvas c(&screen, 96, 96);
    e.Memo()->SetCanvas(&c);
    e.Memo()->SetScreenResMode(rm1440);
    int footers = 0;
    e.PrintFooter = [&](TComponent*, TCanvas*, int, int, int, int, int, int) { ++footers; };
    e.PrintEngine()->PageRange = rterPageList;
    e.PrintEngine()->PageList = "3,1";
    e.Print();
    EXPECT_FALSE(e.PrintEngine()->SpecialJobRunning);
    EXPECT_EQ(footers, 2);
    EXPECT_EQ(PrintedPages(), (std::vector<std::string>{"3", "1"}));
    const std::string path = JobOutputPath("kx-pdf", Printer().JobId());
    // The first sheet holds page 3 of the text, which must still carry the header text.
    EXPECT_NE(ReadPdfText(path, 1).find("Top text"), std::string::npos);
    // Left edge of the body at the 1440-twip margin, also on this road.
    const auto boxes = test::RunTool("pdftotext", {"-bbox", path, "-"}).Output;
    std::smatch m;
    static const std::regex word("<word xMin=\"([0-9.]+)\"[^>]*>Page</word>");
    ASSERT_TRUE(std::regex_search(boxes, m, word));
    // The 1440-twip margin is one inch, which is 72 points; 3 points of tolerance allow for
    // rounding.
    EXPECT_NEAR(std::stod(m[1].str()), 72, 3);
    c.Release();
}

// With physical margins ignored, the event rectangles are measured from the paper's edge in
// printer pixels.
TEST_F(RtePrinterEngineCups, EventsGetTheMarginsAndPageNumbers) {
    TTestEdit e;
    Load(e, PagesRtf(2));
    struct TCall {
        int X, Y, W, H, Page, Line;
    };
    std::vector<TCall> headers, footers;
    e.PrintHeader = [&](TComponent* sender, TCanvas* c, int x, int y, int w, int h, int page, int line) {
        EXPECT_EQ(sender, &e);
        headers.push_back({x, y, w, h, page, line});
        c->TextOut(x, y + h / 2, "HeaderEvent");
    };
    e.PrintFooter = [&](TComponent*, TCanvas* c, int x, int y, int w, int h, int page, int line) {
        footers.push_back({x, y, w, h, page, line});
        c->TextOut(x, y, "FooterEvent");
    };
    e.PrintEngine()->RespectPhysicalMargins = false;
    e.Print();
    const auto pages = PrintedPages();
    ASSERT_EQ(headers.size(), 2u);
    ASSERT_EQ(footers.size(), 2u);
    const int dpi = Printer().GetDeviceCaps(LOGPIXELSY);
    // Margins and body are turned into printer pixels; at 300 dpi, `top` is MulDiv(1440, 300,
    // 1440) = 300 and the body of 16838 - 2880 = 13958 twips is about 2908.
    const int top = MulDiv(1440, dpi, 1440), body = MulDiv(16838 - 2880, dpi, 1440);
    for (int i = 0; i < 2; ++i) {
        // The header band runs from the paper's top down to the top margin, and its x equals `top`
        // because the left margin is also 1440 twips; the footer band starts below the top margin
        // plus the body.
        EXPECT_EQ(headers[std::size_t(i)].Y, 0);
        EXPECT_EQ(headers[std::size_t(i)].H, top);
        EXPECT_EQ(headers[std::size_t(i)].X, top);
        EXPECT_EQ(headers[std::size_t(i)].Page, i + 1);
        EXPECT_EQ(footers[std::size_t(i)].Y, top + body);
        EXPECT_EQ(footers[std::size_t(i)].H, top);
        EXPECT_EQ(footers[std::size_t(i)].Page, i + 1);
    }
    // The line value the footer of page 1 receives is the one the header of page 2 receives.
    EXPECT_EQ(headers[0].Line, 0);
    EXPECT_GT(footers[0].Line, 0);
    EXPECT_EQ(headers[1].Line, footers[0].Line);
    const std::string text = ReadPdfText(JobOutputPath("kx-pdf", Printer().JobId()), 2);
    EXPECT_NE(text.find("HeaderEvent"), std::string::npos);
    EXPECT_NE(text.find("FooterEvent"), std::string::npos);
}

// Each case pairs a header and footer mode and an on-last-page set with the expected presence of
// each text on each of the three pages.
TEST_F(RtePrinterEngineCups, HeaderAndFooterTextSets) {
    const std::string hf = "{\\header\\pard Top text\\par}{\\footer\\pard Bottom text\\par}";
    struct TCase {
        TRtePrintHeaderFooter Mode;
        TRtePrintHeaderFooterOnLastPage Last;
        std::vector<bool> Header, Footer; // per page of three
    } cases[] = {
        {rterOnAllPages, {rterHeader, rterFooter}, {true, true, true}, {true, true, true}},
        {rterNotOnFirstPage, {rterHeader, rterFooter}, {false, true, true}, {false, true, true}},
        {rterOnlyOnFirstPage, {rterHeader, rterFooter}, {true, false, false}, {true, false, false}},
        {rterOnAllPages, {}, {true, true, false}, {true, true, false}},
        {rterOnAllPages, {rterFooter}, {true, true, false}, {true, true, true}},
    };
    for (const TCase& c : cases) {
        TTestEdit e;
        Load(e, PagesRtf(3, hf));
        e.PrintEngine()->SetPrintHF(c.Mode);
        e.PrintEngine()->PrintHeaderFooterOnLastPage = c.Last;
        e.Print();
        // The path is taken from the same job id before the wait, so it names this case's job.
        const std::string path = JobOutputPath("kx-pdf", Printer().JobId());
        ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(testing::Message() << "mode " << int(c.Mode) << " page " << p + 1);
            const std::string text = ReadPdfText(path, p + 1);
            EXPECT_EQ(text.find("Top text") != std::string::npos, c.Header[std::size_t(p)]);
            EXPECT_EQ(text.find("Bottom text") != std::string::npos, c.Footer[std::size_t(p)]);
        }
    }
}

// The PAGE and NUMPAGES fields carry a stale result of "1"; printing pages 2, 10 and 11 of eleven
// must show each page's own number and 11.
TEST_F(RtePrinterEngineCups, PageFieldsShowThePageBeingPrinted) {
    // Two-digit numbers need the room the layout keeps for the widest number of the text.
    const std::string footer = "{\\footer\\pard Sheet {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of "
                               "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}} end\\par}";
    TTestEdit e;
    Load(e, PagesRtf(11, footer));
    e.PrintEngine()->PageRange = rterPageList;
    e.PrintEngine()->PageList = "2,10-11";
    e.Print();
    ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    const std::string path = JobOutputPath("kx-pdf", Printer().JobId());
    // There is one sheet for each of the three pages in the list.
    ASSERT_EQ(ReadPdfInfo(path).Pages, 3);
    const char* expected[] = {"Sheet 2 of 11 end", "Sheet 10 of 11 end", "Sheet 11 of 11 end"};
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(ReadPdfText(path, i + 1).find(expected[i]), std::string::npos) << ReadPdfText(path, i + 1);
}

// BeginPrint and EndPrint around both Print calls join them into one job: a's two pages, then b's
// one.
TEST_F(RtePrinterEngineCups, TwoTextsInOneDocumentAndTitles) {
    TTestEdit a, b;
    Load(a, PagesRtf(2));
    Load(b, PagesRtf(1));
    a.PrintEngine()->PrintTitle = "both";
    a.PrintEngine()->BeginPrint();
    a.Print();
    b.Print();
    a.PrintEngine()->EndPrint();
    // Once EndPrint has run, the engine no longer reports that it is printing.
    EXPECT_FALSE(a.PrintEngine()->GetPrinting());
    EXPECT_EQ(PrintedPages(), (std::vector<std::string>{"1", "2", "1"}));

    // Untitled documents are numbered; the page loop takes one number, the document the next.
    RtePrintTitleCounter = 0;
    TTestEdit c;
    Load(c, PagesRtf(1));
    c.Print();
    // After the counter is reset, an untitled print gives the printer the title "Printing 1".
    EXPECT_EQ(Printer().Title(), "Printing 1");
}

// The left margin is 2880 twips and the right is 720; with mirroring, the even page takes the
// right margin as its left.
TEST_F(RtePrinterEngineCups, MirroredPagesTakeTheRightMarginAsLeft) {
    TTestEdit e;
    Load(e, PagesRtf(3, "\\margl2880\\margr720"));
    e.PrintEngine()->PageMirror = true; // the printer's unprintable offset is taken off the margins
    e.Print();
    const std::string path = JobOutputPath("kx-pdf", Printer().JobId());
    ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    // Left edge of "Page" on each page, in points, from pdftotext's boxes.
    const auto boxes = test::RunTool("pdftotext", {"-bbox", path, "-"}).Output;
    static const std::regex word("<word xMin=\"([0-9.]+)\"[^>]*>Page</word>");
    std::vector<double> lefts;
    // Collects every "Page" word in the output, one per page, in page order.
    for (std::sregex_iterator it(boxes.begin(), boxes.end(), word), end; it != end; ++it)
        lefts.push_back(std::stod((*it)[1]));
    ASSERT_EQ(lefts.size(), 3u);
    // 2880 twips is two inches, which is 144 points, on the odd pages; the even page at 720 twips
    // gives 36 points.
    EXPECT_NEAR(lefts[0], 144, 3); // 2880 twips
    EXPECT_NEAR(lefts[1], 36, 3);  // 720 twips
    EXPECT_NEAR(lefts[2], 144, 3);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// One word from pdftotext's box output: its 1-based page number, its text, and its left and top
// edges in points.
struct TWord {
    int Page = 0;
    std::string Text;
    double Left = 0, Top = 0;
};

// Numbers the pages by counting "<page " lines and takes the first word match on each line; a word
// seen before any page line would get page 0.
std::vector<TWord> WordsOfPdf(const std::string& path) {
    const std::string html = test::RunTool("pdftotext", {"-bbox", path, "-"}).Output;
    std::vector<TWord> words;
    int page = 0;
    static const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    std::istringstream in(html);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<page ") != std::string::npos)
            ++page;
        std::smatch m;
        if (std::regex_search(line, m, word))
            words.push_back({page, m[3].str(), std::stod(m[1].str()), std::stod(m[2].str())});
    }
    return words;
}

// Loads the fixture text from a file and compares each reference word with the word of the same
// text on the same page in this PDF that lies nearest to it, within 3 points each way.
TEST_F(RtePrinterEngineCups, LibreOfficeHeadersAndFootersWhereLibreOfficePrintsThem) {
    TTestEdit e;
    {
        TFileStream file(test::FixturePath("richtext/print-headers.rtf"), fmOpenRead);
        e.Memo()->TextLoadFormat = "RTF";
        e.Memo()->LoadFromStream(file);
    }
    e.PrintEngine()->PrintTitle = "LibreOffice headers";
    e.Print();
    ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    const auto ours = WordsOfPdf(JobOutputPath("kx-pdf", Printer().JobId()));

    std::ifstream ref(test::FixturePath("richtext/print-headers.words"));
    std::vector<TWord> theirs;
    // Reads whitespace-separated page, word, left and top values until one fails to parse, so each
    // reference word is a single token.
    for (TWord w; ref >> w.Page >> w.Text >> w.Left >> w.Top;)
        theirs.push_back(w);
    ASSERT_FALSE(theirs.empty());
    for (const TWord& t : theirs) {
        SCOPED_TRACE(testing::Message() << "page " << t.Page << " " << t.Text);
        // The same word on the same page nearest to LibreOffice's place.
        auto it = ours.end();
        // Nearness is the sum of the horizontal and vertical distances; because the comparison is
        // strict, the first of two equally near words is kept.
        for (auto o = ours.begin(); o != ours.end(); ++o)
            if (o->Page == t.Page && o->Text == t.Text &&
                (it == ours.end() || std::abs(o->Top - t.Top) + std::abs(o->Left - t.Left) <
                                         std::abs(it->Top - t.Top) + std::abs(it->Left - t.Left)))
                it = o;
        ASSERT_NE(it, ours.end());
        EXPECT_NEAR(it->Left, t.Left, 3);
        EXPECT_NEAR(it->Top, t.Top, 3);
    }
}

// A footer that leaves room between the body and its distance from the paper's edge stands on
// that distance: its last line ends there, whether it has one line or three, where LibreOffice
// puts it (its PDF of the same text: tops 791.9 and 764.3, 778.1, 791.9 points).
TEST_F(RtePrinterEngineCups, FootersEndTheirDistanceAboveThePapersEdge) {
    const struct {
        const char* Footer;
        std::vector<double> Tops;
    } cases[] = {
        {"{\\pard\\plain\\f0\\fs24 Foot1\\par}", {791.9}},
        {"{\\pard\\plain\\f0\\fs24 Foot1\\par\\pard\\plain\\f0\\fs24 Foot2\\par"
         "\\pard\\plain\\f0\\fs24 Foot3\\par}",
         {764.3, 778.1, 791.9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Footer);
        TTestEdit e;
        // The bottom margin of 2880 twips leaves room between the body and the 720-twip footer
        // distance, so the footer's last line must end at that distance.
        Load(e,
             std::string("{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Liberation Serif;}}\\paperw11906\\paperh16838"
                         "\\margl1440\\margr1440\\margt1440\\margb2880\\footery720{\\footer ") +
                 c.Footer + "}\\pard\\plain\\f0\\fs24 Body text\\par}");
        e.PrintEngine()->PrintTitle = "Footer distance";
        e.Print();
        ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
        std::vector<double> tops;
        for (const TWord& w : WordsOfPdf(JobOutputPath("kx-pdf", Printer().JobId())))
            if (w.Text.rfind("Foot", 0) == 0)
                tops.push_back(w.Top);
        ASSERT_EQ(tops.size(), c.Tops.size());
        for (size_t i = 0; i < tops.size(); ++i)
            EXPECT_NEAR(tops[i], c.Tops[i], 2.0) << i;
    }
}

} // namespace
} // namespace kx
