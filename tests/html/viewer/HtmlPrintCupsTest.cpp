// Printing HTML documents through the private scheduler: the pages that reach the printer, the
// header and footer events, the page range, stopping, and the print scale, read back from the
// PDF output with poppler's tools.
#include "html/viewer/HtmlViewer.h"
#include "platform/core/Arith.h"
#include "platform/core/Exception.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QImage>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <tuple>

namespace kx::test {
namespace {

class HtmlPrintCups : public CupsTest {
protected:
    void SetUp() override {
        CupsTest::SetUp();
        Printer().Refresh();
        ASSERT_TRUE(Printer().SetPrinterName(Target.Name()));
        Viewer.SetDefBackground(clWhite);
        Viewer.PrintMarginLeft = Viewer.PrintMarginRight = 2.0;
        Viewer.PrintMarginTop = Viewer.PrintMarginBottom = 2.0;
        Viewer.SetOptions(htOpt(htPrintTableBackground) | htOpt(htPrintBackground) |
                          htOpt(htPrintMonochromeBlack));
        Viewer.OnPrintHeader = [this](void*, TCanvas& canvas, int page, int, int, bool& stop) {
            Headers.push_back(page);
            canvas.Font.SetHeight(-14);
            canvas.TextOut(10, 10, QString("HEADERMARK%1").arg(page));
            if (page == StopAtHeader)
                stop = true;
        };
        Viewer.OnPrintFooter = [this](void*, TCanvas& canvas, int page, int, int, bool&) {
            Footers.push_back(page);
            canvas.Font.SetHeight(-14);
            canvas.TextOut(10, 10, QString("FOOTERMARK%1").arg(page));
        };
    }

    // The newest job of the test printer, 0 when none was submitted.
    int LastJob() {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Target.Name().c_str(), 0, CUPS_WHICHJOBS_ALL);
        int id = 0;
        for (int i = 0; i < n; ++i)
            id = std::max(id, jobs[i].id);
        cupsFreeJobs(n, jobs);
        return id;
    }

    std::string PrintedPdf() {
        const int job = LastJob();
        if (job == 0)
            return {};
        EXPECT_EQ(WaitForJob(Target.Name(), job), IPP_JSTATE_COMPLETED);
        return Target.OutputPath(job);
    }

    // A document of one box of that height, without margins.
    static std::string Box(int height) {
        return "<body style=\"margin:0\"><div style=\"height:" + std::to_string(height) +
               "px\"></div></body>";
    }

    static std::string Paragraphs(int n) {
        std::string html = "<html><head><title>Report</title></head><body>";
        for (int i = 0; i < n; ++i)
            html += "<p>Line number " + std::to_string(i) + " of the report</p>";
        return html + "</body></html>";
    }

    TestPrinter Target{"kx-html"};
    THTMLViewer Viewer;
    std::vector<int> Headers, Footers;
    int StopAtHeader = 0;
};

TEST_F(HtmlPrintCups, AOnePageDocumentPrintsOnePageWithHeaderAndFooterOnce) {
    Viewer.LoadFromString(Paragraphs(3));
    Viewer.Print(1, 9999);
    EXPECT_EQ(Headers, std::vector<int>{1});
    EXPECT_EQ(Footers, std::vector<int>{1});
    EXPECT_EQ(Viewer.PageNumber(), 1);
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1);
    const std::string text = ReadPdfText(pdf, 1);
    EXPECT_NE(text.find("HEADERMARK1"), std::string::npos) << text;
    EXPECT_NE(text.find("FOOTERMARK1"), std::string::npos) << text;
    EXPECT_NE(text.find("Line number 2"), std::string::npos) << text;
}

TEST_F(HtmlPrintCups, MarginsInsideTheUnprintableEdgeStartTheTextAtThePrintableEdge) {
    // Margins of 2 mm are inside the printer's unprintable edge: the text starts at that edge, not
    // above it where its first line would be cut off.
    Viewer.PrintMarginLeft = Viewer.PrintMarginRight = Viewer.PrintMarginTop = Viewer.PrintMarginBottom = 0.2;
    Viewer.LoadFromString("<body style=\"margin:0\"><p style=\"margin:0\">Topline of the page</p></body>");
    TPrinter& printer = Printer();
    const double edgeX = printer.GetDeviceCaps(PHYSICALOFFSETX) * 72.0 / printer.GetDeviceCaps(LOGPIXELSX);
    const double edgeY = printer.GetDeviceCaps(PHYSICALOFFSETY) * 72.0 / printer.GetDeviceCaps(LOGPIXELSY);
    ASSERT_GT(edgeY, 0.2 / 2.54 * 72) << "the test printer needs an unprintable edge wider than the margins";
    Viewer.Print(1, 9999);
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    const std::string boxes = RunTool("pdftotext", {"-bbox", pdf, "-"}).Output;
    const auto at = boxes.find(">Topline<");
    ASSERT_NE(at, std::string::npos) << boxes;
    const auto tag = boxes.rfind("<word ", at);
    const double xMin = std::stod(boxes.substr(boxes.find("xMin=\"", tag) + 6));
    const double yMin = std::stod(boxes.substr(boxes.find("yMin=\"", tag) + 6));
    EXPECT_GE(xMin, edgeX - 0.5);
    EXPECT_GE(yMin, edgeY - 0.5);
}

TEST_F(HtmlPrintCups, PagesCutBetweenLinesAndARangeBeyondTheDocumentPrintsNothing) {
    Viewer.LoadFromString(Paragraphs(40)); // two pages
    Viewer.Print(1, 9999);
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(ReadPdfInfo(pdf).Pages, 2);
    EXPECT_EQ(Headers, (std::vector<int>{1, 2}));
    // Every line is printed whole on exactly one page.
    const std::string all = ReadPdfText(pdf, 1) + ReadPdfText(pdf, 2);
    for (int i = 0; i < 40; ++i) {
        const std::string line = "Line number " + std::to_string(i) + " of the report";
        const auto at = all.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line;
    }

    const int before = LastJob();
    Headers.clear();
    Viewer.Print(3, 5);
    EXPECT_TRUE(Headers.empty());
    EXPECT_EQ(LastJob(), before) << "the document was aborted, nothing submitted";
}

// The caller learns which scheduler job a print became, so that it can wait for its outcome, and
// may name the job itself; a print that submits nothing reports no job.
TEST_F(HtmlPrintCups, PrintReportsItsJobAndTakesTheCallersTitle) {
    auto jobTitle = [this](int id) {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Target.Name().c_str(), 0, CUPS_WHICHJOBS_ALL);
        std::string title;
        for (int i = 0; i < n; ++i)
            if (jobs[i].id == id)
                title = jobs[i].title;
        cupsFreeJobs(n, jobs);
        return title;
    };
    Viewer.LoadFromString(Paragraphs(3));
    Viewer.Print(1, 9999);
    ASSERT_GT(Viewer.PrintJobId(), 0);
    EXPECT_EQ(Viewer.PrintJobId(), LastJob());
    EXPECT_EQ(jobTitle(Viewer.PrintJobId()), "Report");

    Viewer.PrintTitle = "invoice_0042.HTML";
    Viewer.Print(1, 9999);
    EXPECT_EQ(Viewer.PrintJobId(), LastJob());
    EXPECT_EQ(jobTitle(Viewer.PrintJobId()), "invoice_0042.HTML");
    EXPECT_EQ(WaitForJob(Target.Name(), Viewer.PrintJobId()), IPP_JSTATE_COMPLETED);

    Viewer.Print(3, 5);
    EXPECT_EQ(Viewer.PrintJobId(), 0);
}

TEST_F(HtmlPrintCups, StopPrintingEndsAfterTheCurrentPage) {
    Viewer.LoadFromString(Paragraphs(200));
    StopAtHeader = 2;
    Viewer.Print(1, 9999);
    EXPECT_EQ(Headers, (std::vector<int>{1, 2}));
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 2);
}

TEST_F(HtmlPrintCups, PrintScaleTwoDoublesTheSize) {
    Viewer.LoadFromString(Paragraphs(40));
    Viewer.Print(1, 9999);
    const int pagesAtOne = ReadPdfInfo(PrintedPdf()).Pages;
    Viewer.SetPrintScale(2.0);
    Viewer.Print(1, 9999);
    const int pagesAtTwo = ReadPdfInfo(PrintedPdf()).Pages;
    EXPECT_GE(pagesAtTwo, 2 * pagesAtOne - 1);
    EXPECT_LE(pagesAtTwo, 2 * pagesAtOne + 1);
}

TEST_F(HtmlPrintCups, NearWhiteTextPrintsGrey) {
    Viewer.OnPrintHeader = nullptr;
    Viewer.OnPrintFooter = nullptr;
    Viewer.LoadFromString("<p><font color=\"#fafafa\" size=7>NEARWHITE NEARWHITE</font></p>");
    Viewer.Print(1, 9999);
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    TempDir dir;
    ASSERT_EQ(RunTool("pdftoppm", {"-r", "50", "-gray", "-png", pdf, dir / "page"}).ExitCode, 0);
    QImage page(QString::fromStdString(dir / "page-1.png"));
    ASSERT_FALSE(page.isNull());
    int darkest = 255;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            darkest = std::min(darkest, qGray(page.pixel(x, y)));
    EXPECT_LT(darkest, 200) << "the text stays readable on white paper";
}

// The height of the text area in the document's unit, from the printer's geometry and the 2 cm
// margins, as the page loop computes it.
int TextAreaHeight() {
    TPrinter& p = Printer();
    const int dy = p.GetDeviceCaps(LOGPIXELSY);
    const int oy = p.GetDeviceCaps(PHYSICALOFFSETY);
    const int ob = std::max(0, p.GetDeviceCaps(PHYSICALHEIGHT) - p.GetDeviceCaps(VERTRES) - oy);
    const int mt = static_cast<int>(2.0 / 2.54 * dy) - oy;
    const int mb = static_cast<int>(2.0 / 2.54 * dy) - ob;
    return MulDiv(p.GetDeviceCaps(VERTRES) - (mb + mt), 96, dy);
}

TEST_F(HtmlPrintCups, ContentEndingExactlyOnThePageBottomGivesNoBlankPage) {
    Viewer.FMarginHeight = 0;
    Viewer.LoadFromString(Box(100));
    const int extra = Viewer.DocHeight() - 100; // what the document adds around the box
    const int height = TextAreaHeight();
    for (const int over : {0, 1}) {
        Headers.clear();
        Viewer.LoadFromString(Box(height - extra + over));
        Viewer.Print(1, 9999);
        const std::string pdf = PrintedPdf();
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1 + over) << over;
        EXPECT_EQ(static_cast<int>(Headers.size()), 1 + over) << over;
    }
}

TEST_F(HtmlPrintCups, HeaderAndFooterDocumentsPrintInTheMarginsOfEveryPage) {
    std::vector<bool> lastPages;
    Viewer.OnPrintHeader = nullptr;
    Viewer.OnPrintFooter = nullptr;
    Viewer.OnPrintHTMLHeader = [](void*, THTMLViewer* hf, int page, bool, int&, int&, bool&) {
        hf->LoadFromString("<p>HTMLHEAD" + std::to_string(page) + "</p>");
    };
    Viewer.OnPrintHTMLFooter = [&](void*, THTMLViewer* hf, int page, bool lastPage, int& xl, int&, bool&) {
        lastPages.push_back(lastPage);
        xl += 100; // the footer may take a narrower band
        hf->LoadFromString("<p>HTMLFOOT" + std::to_string(page) + (lastPage ? " LAST" : "") + "</p>");
    };
    Viewer.LoadFromString(Paragraphs(40));
    Viewer.Print(1, 9999);
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(ReadPdfInfo(pdf).Pages, 2);
    EXPECT_EQ(lastPages, (std::vector<bool>{false, true}));
    for (int page = 1; page <= 2; ++page) {
        const std::string text = ReadPdfText(pdf, page);
        EXPECT_NE(text.find("HTMLHEAD" + std::to_string(page)), std::string::npos) << text;
        EXPECT_NE(text.find("HTMLFOOT" + std::to_string(page)), std::string::npos) << text;
        EXPECT_LT(text.find("HTMLHEAD"), text.find("Line number")) << "the header is above the text";
        EXPECT_GT(text.find("HTMLFOOT"), text.find("Line number")) << "the footer is below it";
    }
    EXPECT_NE(ReadPdfText(pdf, 2).find("LAST"), std::string::npos);

    // A handler that fails loses its header; the page still prints.
    Viewer.OnPrintHTMLHeader = [](void*, THTMLViewer*, int, bool, int&, int&, bool&) {
        throw Exception("broken header");
    };
    Viewer.Print(1, 9999);
    const std::string again = PrintedPdf();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(ReadPdfInfo(again).Pages, 2);
    EXPECT_EQ(ReadPdfText(again, 1).find("HTMLHEAD"), std::string::npos);
    EXPECT_NE(ReadPdfText(again, 1).find("HTMLFOOT1"), std::string::npos);
}

TEST_F(HtmlPrintCups, ThePreviewCountsThePagesThatPrint) {
    for (const int paragraphs : {3, 40, 120}) {
        Viewer.LoadFromString(Paragraphs(paragraphs));
        bool pageEvents = false;
        Viewer.OnPageEvent = [&](void*, int, bool&) { pageEvents = true; };
        const int counted = Viewer.NumPrinterPages();
        EXPECT_FALSE(Viewer.OnPageEvent) << "counting clears the page event";
        EXPECT_FALSE(pageEvents);
        Headers.clear();
        Viewer.Print(1, 9999);
        const std::string pdf = PrintedPdf();
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(counted, ReadPdfInfo(pdf).Pages) << paragraphs;
        EXPECT_EQ(counted, static_cast<int>(Headers.size())) << paragraphs;
    }

    // A full preview: one picture per page, with the header and footer texts.
    TMetaFilePrinter preview;
    int started = 0;
    preview.OnPageEvent = [&](void*, int, bool&) { ++started; };
    const int pages = Viewer.PrintPreview(preview, false);
    EXPECT_EQ(pages, preview.GetPageNum());
    EXPECT_EQ(started, pages);
    ASSERT_GT(pages, 1);
    EXPECT_FALSE(preview.GetMetaFile(0)->boundingRect().isEmpty());
    EXPECT_EQ(preview.GetMetaFile(pages), nullptr);
}

// The preview pages as the printer does: the same pages, header and footer events and stops,
// including the page that would start exactly at the end of the document.
TEST_F(HtmlPrintCups, ThePreviewPagesAsThePrinterDoes) {
    Viewer.FMarginHeight = 0;
    Viewer.LoadFromString(Box(100));
    const int fill = TextAreaHeight() - (Viewer.DocHeight() - 100);
    struct TCase {
        std::string Html;
        int StopAt;
        int Pages;
    };
    for (const TCase& c : {TCase{Paragraphs(40), 0, 2}, TCase{Paragraphs(200), 2, 2}, TCase{Box(fill), 0, 1},
                           TCase{Box(fill + 1), 0, 2}}) {
        SCOPED_TRACE(c.Html.substr(0, 60));
        Viewer.LoadFromString(c.Html);
        StopAtHeader = c.StopAt;
        Headers.clear();
        Footers.clear();
        Viewer.Print(1, 9999);
        const std::string pdf = PrintedPdf();
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(ReadPdfInfo(pdf).Pages, c.Pages);
        const std::vector<int> printedHeaders = Headers, printedFooters = Footers;

        Headers.clear();
        Footers.clear();
        TMetaFilePrinter preview;
        EXPECT_EQ(Viewer.PrintPreview(preview, false), c.Pages);
        EXPECT_EQ(preview.GetPageNum(), c.Pages);
        EXPECT_EQ(Viewer.PageNumber(), c.Pages);
        EXPECT_EQ(Headers, printedHeaders);
        EXPECT_EQ(Footers, printedFooters);
    }
}

// One word of a printed page, its box in points from the page's top-left corner.
struct TPrintedWord {
    int Page = 0;
    std::string Text;
    double Left = 0, Top = 0, Bottom = 0;
};

std::vector<TPrintedWord> PrintedWords(const std::string& pdf) {
    const std::string boxes = RunTool("pdftotext", {"-bbox", pdf, "-"}).Output;
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<TPrintedWord> words;
    int page = 0;
    std::size_t pageAt = boxes.find("<page ");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator();
         ++it) {
        while (pageAt != std::string::npos && pageAt < static_cast<std::size_t>(it->position())) {
            ++page;
            pageAt = boxes.find("<page ", pageAt + 1);
        }
        words.push_back({page, (*it)[4], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    }
    return words;
}

// The word numbered n.
std::string Token(int n) {
    return QString("k%1").arg(n, 4, 10, QChar('0')).toStdString();
}

// A page of many pages with every kind of section the page loop cuts between: headings,
// paragraphs, lists in lists, preformatted lines and rules, table rows, blocks kept together and
// chapters that start a new page. Every word is a numbered token, numbered in reading order.
std::string LongPage(int& tokens) {
    tokens = 0;
    std::string html = "<html><body>";
    auto add = [&](const char* before, int count, const char* gap, const char* after) {
        html += before;
        for (int i = 0; i < count; ++i)
            html += (i ? gap : "") + Token(tokens++);
        html += after;
    };
    for (int i = 0; i < 48; ++i) {
        switch (i % 6) {
        case 0:
            add("<h3>", 2, " ", "</h3>");
            add("<p>", 40 + i, " ", "</p>");
            break;
        case 1:
            add("<ul><li>", 3, " ", "<ol>");
            add("<li>", 4, " ", "</li>");
            add("<li>", 30, " ", "</li></ol></li></ul>");
            break;
        case 2:
            add("<pre>", 6, "\n", "</pre><hr>");
            break;
        case 3:
            html += "<table border=1>";
            for (int r = 0; r < 8; ++r) {
                add("<tr><td>", 2, " ", "</td>");
                add("<td>", 2, " ", "</td></tr>");
            }
            html += "</table>";
            break;
        case 4:
            add("<div style=\"page-break-inside:avoid\">", 14, "<br>", "</div>");
            break;
        default:
            if (i % 4 == 1)
                add("<h3 style=\"page-break-before:always\">", 2, " ", "</h3>");
            else
                add("<p>", 25, " ", "</p>");
            break;
        }
    }
    return html + "</body></html>";
}

// A long page is cut into pages between lines, rows and kept blocks: every word reaches the
// paper once, in reading order, inside the text area; none is lost or printed twice at a page
// edge.
TEST_F(HtmlPrintCups, ALongPagePrintsEveryLineOnceInOrderBetweenThePageEdges) {
    int tokens = 0;
    Viewer.LoadFromString(LongPage(tokens));
    const int counted = Viewer.NumPrinterPages();
    Viewer.Print(1, 9999);
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    const PdfInfo info = ReadPdfInfo(pdf);
    ASSERT_GE(info.Pages, 8);
    EXPECT_EQ(info.Pages, counted);

    std::vector<TPrintedWord> words = PrintedWords(pdf);
    std::erase_if(words,
                  [](const TPrintedWord& w) { return !std::regex_match(w.Text, std::regex("k[0-9]{4}")); });
    std::sort(words.begin(), words.end(), [](const TPrintedWord& a, const TPrintedWord& b) {
        return std::tie(a.Page, a.Top, a.Left) < std::tie(b.Page, b.Top, b.Left);
    });
    std::vector<std::string> read, expected;
    for (const TPrintedWord& w : words)
        read.push_back(w.Text);
    for (int i = 0; i < tokens; ++i)
        expected.push_back(Token(i));
    const auto [r, e] = std::mismatch(read.begin(), read.end(), expected.begin(), expected.end());
    EXPECT_TRUE(r == read.end() && e == expected.end())
        << "printed " << (r == read.end() ? "nothing more" : *r) << " where "
        << (e == expected.end() ? "nothing" : *e) << " belongs, after " << (r - read.begin())
        << " words in order";

    const double margin = 2.0 / 2.54 * 72;
    for (const TPrintedWord& w : words) {
        EXPECT_GE(w.Top, margin - 1) << w.Text << " on page " << w.Page;
        EXPECT_LE(w.Bottom, info.HeightPt - margin + 1) << w.Text << " on page " << w.Page;
    }
}

// The print server's viewer prints the document itself instead of a copy, without a layout for the
// screen: the paper must show the same words at the same places as a viewer that copies, and the
// viewer, once shown, is laid out for the screen as the other one is.
TEST_F(HtmlPrintCups, APrintOnlyViewerPrintsWhatACopyPrintsAndLaysOutForTheScreenWhenShown) {
    int tokens = 0;
    const std::string withForm =
        "<p>Search</p><form><input name=q size=20><input type=submit value=\"Search ...\"></form>"
        "<ul><li>Main Menu</li><li>Developer Menu</li></ul>";
    const std::string documents[] = {LongPage(tokens),
                                     "<table bgcolor=black cellspacing=1><tr><td bgcolor=white><ul><li>one "
                                     "item</li></ul><pre>code  line</pre></td><td>cell</td></tr></table>",
                                     withForm};
    for (const std::string& html : documents) {
        auto printed = [&](bool printOnly, int& docHeight) {
            THTMLViewer viewer;
            viewer.resize(640, 480);
            viewer.PrintOnly = printOnly;
            viewer.SetDefBackground(clWhite);
            viewer.SetOptions(Viewer.htOptions());
            viewer.LoadFromString(html);
            viewer.Print(1, 9999);
            viewer.show();
            docHeight = viewer.DocHeight();
            std::vector<std::tuple<int, std::string, double, double>> words;
            for (const TPrintedWord& w : PrintedWords(PrintedPdf()))
                words.emplace_back(w.Page, w.Text, w.Left, w.Top);
            return words;
        };
        int copyHeight = 0, ownHeight = 0;
        const auto copied = printed(false, copyHeight);
        const auto own = printed(true, ownHeight);
        EXPECT_FALSE(own.empty()) << html.substr(0, 60);
        EXPECT_EQ(own, copied) << html.substr(0, 60);
        EXPECT_EQ(ownHeight, copyHeight) << html.substr(0, 60);
        EXPECT_GT(ownHeight, 0);
    }
}

TEST_F(HtmlPrintCups, APicturePrinterDropsATrailingPageThatWasNeverDrawnOn) {
    TMetaFilePrinter printer;
    printer.SetUnits(unCentimeters);
    EXPECT_DOUBLE_EQ(printer.ConvFactor(), 2.54);
    printer.BeginDoc();
    EXPECT_EQ(printer.PixelsPerInchX(), Printer().GetDeviceCaps(LOGPIXELSX));
    printer.GetCanvas().TextOut(100, 100, "page one");
    printer.NewPage();
    EXPECT_EQ(printer.GetPageNum(), 2);
    printer.EndDoc();
    EXPECT_EQ(printer.GetPageNum(), 1);
    printer.BeginDoc();
    printer.Abort();
    EXPECT_EQ(printer.GetPageNum(), 0);
}

TEST_F(HtmlPrintCups, FormControlsPrintTheirLooksWithTheirValues) {
    Viewer.OnPrintHeader = nullptr;
    Viewer.OnPrintFooter = nullptr;
    Viewer.LoadFromString("<form><p>Name <input name=n value=FIELDTEXT size=20></p>"
                          "<p><select name=s><option>first<option selected>CHOICETEXT</select></p>"
                          "<p><textarea name=t rows=2>AREATEXT\nsecond line</textarea></p>"
                          "<p><input type=checkbox checked> <input type=submit value=Send></p></form>");
    Viewer.Print(1, 9999);
    const std::string pdf = PrintedPdf();
    ASSERT_FALSE(pdf.empty());
    const std::string text = ReadPdfText(pdf, 1);
    for (const char* shown : {"Name", "FIELDTEXT", "CHOICETEXT", "AREATEXT", "second line"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(text.find("first"), std::string::npos) << "a drop-down list prints its current item only";
}

TEST_F(HtmlPrintCups, APrinterThatCannotBeginKeepsItsOwnError) {
    Viewer.LoadFromString(Paragraphs(3));
    // The process printer names a destination that is then removed.
    {
        TestPrinter gone{"kx-gone"};
        Printer().Refresh();
        ASSERT_TRUE(Printer().SetPrinterName(gone.Name()));
    }
    try {
        Viewer.Print(1, 9999);
        FAIL() << "no error";
    } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "Printer selected is not valid");
    }
}

} // namespace
} // namespace kx::test
