// Text and RTF jobs printed by the server in this process, headless, through its hidden rich-text
// control on a private PDF printer of the test scheduler. What reached paper is read back from the
// output: pages and their size (pdfinfo), the text of each page and where its words stand
// (pdftotext), the fonts (pdffonts) and the pictures (pdfimages).
#include "server/JobEngine.h"

#include "ServerFixture.h"
#include "components/services/PZListModel.h"
#include "platform/AllocationBudget.h"
#include "platform/Files.h"
#include "platform/GdiConstants.h"
#include "platform/Printer.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace kx {
namespace {

using test::DropFile;
using test::FilesIn;
using test::ReadFileBytes;
using test::RunTool;
using test::ServerWorld;

// The job engine, remembering the print job each text and RTF routine submitted, and how often
// the routine laid text out, by file name.
class RecordingEngine : public JobEngine {
public:
    std::map<std::string, int> Submitted;
    std::map<std::string, TRteLayoutCounters> Layouts;

    bool PrintTXT(const std::string& p, const TJobSettings& s) override {
        const TRteLayoutCounters before = TRteRTFTextPaint::LayoutCounters();
        return Record(p, JobEngine::PrintTXT(p, s), before);
    }
    bool PrintRTF(const std::string& p, const TJobSettings& s) override {
        const TRteLayoutCounters before = TRteRTFTextPaint::LayoutCounters();
        return Record(p, JobEngine::PrintRTF(p, s), before);
    }

private:
    int FLastJob = 0;
    bool Record(const std::string& path, bool printed, const TRteLayoutCounters& before) {
        const int job = Printer().JobId();
        const std::string name = ExtractFileName(CleanFileName(path));
        Submitted[name] = printed && job != FLastJob ? job : 0;
        FLastJob = job;
        const TRteLayoutCounters& after = TRteRTFTextPaint::LayoutCounters();
        Layouts[name] = {after.FullLayouts - before.FullLayouts,
                         after.ParagraphLayouts - before.ParagraphLayouts};
        return printed;
    }
};

// A word of a PDF page and its box, in points from the top-left corner.
struct TWord {
    int Page = 0;
    std::string Text;
    double Left = 0, Top = 0, Right = 0;
};

std::vector<TWord> WordsOf(const std::string& pdf) {
    std::vector<TWord> words;
    std::istringstream lines(RunTool("pdftotext", {"-bbox", pdf, "-"}).Output);
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    int page = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<page ") != std::string::npos)
            ++page;
        std::smatch m;
        if (std::regex_search(line, m, word))
            words.push_back(
                {page, m[4].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str())});
    }
    return words;
}

class RichTextJobsCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-rte");

    // A profile whose text and RTF jobs print on the test printer, with the values of a new
    // profile (A4 portrait, paper size asked for, 100 percent, Courier New 10) unless changed.
    std::map<int, std::string> Profile(const std::string& name, const std::string& folder) const {
        auto p = ServerWorld::Profile(name, folder);
        p[sfTxtPrinter] = p[sfRtfPrinter] = Out->Name();
        for (int f :
             {sfTxtResize, sfRtfResize, sfTxtOrientation, sfRtfOrientation, sfTxtPaperWidth, sfTxtPaperHeight,
              sfRtfPaperWidth, sfRtfPaperHeight, sfTxtFontSize, sfTxtBold, sfTxtItalic})
            p[f] = SettingsFieldDefault(f).value();
        p[sfTxtUsePaperSize] = p[sfRtfUsePaperSize] = "1";
        return p;
    }

    // Collects and prints everything queued; the server is made after the profiles were written.
    std::unique_ptr<RecordingEngine> Run(const std::vector<std::map<int, std::string>>& profiles) {
        return test::CollectAndPrint<RecordingEngine>(*World, profiles);
    }

    // The output of the job that printed the file; a failure (with the error log) when none did.
    std::string Output(const RecordingEngine& engine, const std::string& name) {
        const auto it = engine.Submitted.find(name);
        if (it == engine.Submitted.end() || it->second == 0) {
            ADD_FAILURE() << name << " did not print\n" << World->ErrorLog();
            return {};
        }
        EXPECT_EQ(WaitForJob(Out->Name(), it->second), IPP_JSTATE_COMPLETED) << name;
        return Out->OutputPath(it->second);
    }
};

TEST_F(RichTextJobsCups, TextFilesPrintTheirLettersInTheProfilesFont) {
    // UTF-8 and Windows-1252 bytes, NUL bytes as blanks; the profile's font, and Courier New 10 for
    // a profile without one, in its styles.
    const std::string plain = World->Folder("plain"), styled = World->Folder("styled");
    DropFile(plain + "/utf8.txt", "Привет, мир! Grüße aus Zürich, façade, naïve.\n");
    DropFile(plain + "/cp1252.txt", "Caf\xE9 cr\xE8me \xE0 la fran\xE7"
                                    "aise, 5 \x80.\r\n");
    DropFile(plain + "/nul.txt", std::string("left\0right\0\0end\n", 17));
    DropFile(styled + "/styled.txt", "Bold and italic letters.\n");
    auto serif = Profile("Serif", plain);
    serif[sfTxtFontName] = "Times New Roman";
    serif[sfTxtFontSize] = "12";
    auto mono = Profile("Mono", styled);
    mono[sfTxtFontName] = "";
    mono[sfTxtFontSize] = "0";
    mono[sfTxtBold] = mono[sfTxtItalic] = "1";
    auto engine = Run({serif, mono});

    struct TCase {
        const char* File;
        const char* Text;
        const char* Font;
    } cases[] = {
        {"utf8.TXT", "Привет, мир! Grüße aus Zürich, façade, naïve.", "LiberationSerif"},
        {"cp1252.TXT", "Café crème à la française, 5 €.", "LiberationSerif"},
        {"nul.TXT", "left right end", "LiberationSerif"},
        {"styled.TXT", "Bold and italic letters.", "LiberationMono-BoldItalic"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = Output(*engine, c.File);
        if (pdf.empty())
            continue;
        EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1);
        EXPECT_NE(ReadPdfText(pdf).find(c.Text), std::string::npos) << "[" << ReadPdfText(pdf) << "]";
        const std::string fonts = RunTool("pdffonts", {pdf}).Output;
        EXPECT_NE(fonts.find(std::string(c.Font) + " "), std::string::npos) << fonts;
    }
    // A printed job's file went once the scheduler had its pages.
    EXPECT_TRUE(FilesIn(plain).empty());
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(RichTextJobsCups, FormFeedsBreakPagesAndTheFileNameStandsInTheFooter) {
    const std::string in = World->Folder("in");
    DropFile(in + "/feed.txt", "first page\fsecond page\r\n\fthird page\n");
    DropFile(in + "/plain.rtf", R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 One\par\page Two\par})");
    auto p = Profile("P", in);
    p[sfTxtFileNameFooter] = p[sfRtfFileNameFooter] = "1";
    auto engine = Run({p});

    const std::string feed = Output(*engine, "feed.TXT");
    ASSERT_FALSE(feed.empty());
    ASSERT_EQ(ReadPdfInfo(feed).Pages, 3);
    const char* texts[] = {"first page", "second page", "third page"};
    for (int page = 1; page <= 3; ++page) {
        const std::string text = ReadPdfText(feed, page);
        EXPECT_NE(text.find(texts[page - 1]), std::string::npos) << text;
        EXPECT_NE(text.find(in + "/feed.TXT"), std::string::npos) << text;
    }
    // The footer stands at the bottom of the page, below the text.
    for (const TWord& w : WordsOf(feed)) {
        if (w.Text.find("feed.TXT") != std::string::npos) {
            EXPECT_GT(w.Top, 800) << w.Text;
        }
    }
    const std::string rtf = Output(*engine, "plain.RTF");
    ASSERT_FALSE(rtf.empty());
    ASSERT_EQ(ReadPdfInfo(rtf).Pages, 2);
    EXPECT_NE(ReadPdfText(rtf, 2).find(in + "/plain.RTF"), std::string::npos);
}

TEST_F(RichTextJobsCups, OrientationAndPaperOfTheProfileReachThePage) {
    // A text line longer than the page is wide: in landscape more of it stands on one line.
    std::string longLine;
    for (int i = 1; i <= 40; ++i)
        longLine += "w" + std::to_string(100 + i) + " ";
    struct TCase {
        const char* Name;
        int Orientation, Width, Height;
        const char* UsePaper;
        double PageWidth, PageHeight; // points, as the page is laid out
    } cases[] = {
        {"a4", 0, 210, 297, "1", 595, 842},
        {"a4landscape", 1, 210, 297, "1", 842, 595},
        {"a5", 0, 148, 210, "1", 420, 595},
        {"custom", 0, 100, 150, "1", 283, 425},
    };
    std::vector<std::map<int, std::string>> profiles;
    for (const TCase& c : cases) {
        const std::string in = World->Folder(c.Name);
        DropFile(in + "/" + c.Name + ".txt", longLine + "\n");
        // A document of Letter paper printed on the profile's.
        DropFile(in + "/" + c.Name + ".rtf",
                 R"({\rtf1\ansi\paperw12240\paperh15840{\fonttbl{\f0 Arial;}}\f0 Paper of the profile\par})");
        auto p = Profile(c.Name, in);
        p[sfTxtOrientation] = p[sfRtfOrientation] = std::to_string(c.Orientation);
        p[sfTxtPaperWidth] = p[sfRtfPaperWidth] = std::to_string(c.Width);
        p[sfTxtPaperHeight] = p[sfRtfPaperHeight] = std::to_string(c.Height);
        p[sfTxtUsePaperSize] = p[sfRtfUsePaperSize] = c.UsePaper;
        profiles.push_back(p);
    }
    auto engine = Run(profiles);
    for (const TCase& c : cases) {
        for (const char* type : {".TXT", ".RTF"}) {
            SCOPED_TRACE(std::string(c.Name) + type);
            const std::string pdf = Output(*engine, c.Name + std::string(type));
            if (pdf.empty())
                continue;
            const test::PdfInfo info = ReadPdfInfo(pdf);
            EXPECT_NEAR(info.WidthPt, c.PageWidth, 2);
            EXPECT_NEAR(info.HeightPt, c.PageHeight, 2);
            if (std::string(type) != ".TXT")
                continue;
            // The first line is as wide as the page across (less the margins of 450 twips), in
            // words of five characters of 6 points; a landscape page comes out turned onto the
            // paper. No word is lost past the page's edge.
            const std::string text = ReadPdfText(pdf);
            std::istringstream firstLine(text.substr(0, text.find('\n')));
            int words = 0;
            for (std::string w; firstLine >> w;)
                ++words;
            EXPECT_NEAR(words, std::floor((c.PageWidth - 45 + 6) / 30), 1) << text;
            std::istringstream all(text);
            int count = 0;
            for (std::string w; all >> w;)
                ++count;
            EXPECT_EQ(count, 40) << text;
        }
    }
}

TEST_F(RichTextJobsCups, TextStaysInsideThePrintersPrintableArea) {
    // The test printer cannot print the outer half inch at top and bottom; a text job's fixed top
    // margin (500 twips, 25 points) would put its first line there, where a printer cuts it off.
    TPrinter& printer = Printer();
    printer.Refresh();
    ASSERT_TRUE(printer.SetPrinterName(Out->Name()));
    const double edge = printer.GetDeviceCaps(PHYSICALOFFSETY) * 72.0 / printer.GetDeviceCaps(LOGPIXELSY);
    ASSERT_GT(edge, 25.5) << "the test printer needs an unprintable edge wider than the text margin";
    const std::string in = World->Folder("in");
    DropFile(in + "/top.txt", "Topmost line\n");
    auto engine = Run({Profile("P", in)});
    const std::string pdf = Output(*engine, "top.TXT");
    ASSERT_FALSE(pdf.empty());
    const auto words = WordsOf(pdf);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0].Text, "Topmost");
    EXPECT_GE(words[0].Top, edge - 0.5);
}

TEST_F(RichTextJobsCups, RtfMarginsComeFromTheProfileWhereItSetsThem) {
    const std::string own = World->Folder("own"), set = World->Folder("set");
    const std::string rtf =
        R"({\rtf1\ansi\margl2880\margr1440\margt2160{\fonttbl{\f0 Arial;}}\f0 Marked text\par})";
    DropFile(own + "/own.rtf", rtf);
    DropFile(set + "/set.rtf", rtf);
    auto keep = Profile("Own", own);
    for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
        keep[f] = "-1";
    auto given = Profile("Set", set);
    given[sfRtfMarginLeft] = "10"; // millimetres, as the profile editor shows them: 28.3 points
    given[sfRtfMarginTop] = "0";   // the document's
    auto engine = Run({keep, given});
    struct TCase {
        const char* File;
        double Left, Top; // points
    } cases[] = {{"own.RTF", 144, 108}, {"set.RTF", 28.3, 108}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = Output(*engine, c.File);
        if (pdf.empty())
            continue;
        const auto words = WordsOf(pdf);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0].Text, "Marked");
        EXPECT_NEAR(words[0].Left, c.Left, 3);
        EXPECT_NEAR(words[0].Top, c.Top, 6);
    }
}

TEST_F(RichTextJobsCups, ATableKeepsItsWidthWhenTheProfileNarrowsTheTextArea) {
    // A table 2200 twips wide on a page whose text area is 9638 twips; the profile's margins of 45
    // mm leave 6804. Laid out as the document's text area less the room the table left at its
    // right, the table would get no width at all and print one letter a line.
    const std::string in = World->Folder("in");
    DropFile(in + "/table.rtf",
             R"({\rtf1\ansi\paperw11906\paperh16838\margl1134\margr1134{\fonttbl{\f0 Arial;}}\f0\fs20 )"
             R"(Before\par\trowd\cellx1000\cellx2200\pard\intbl Item\cell Price\cell\row\pard After\par})");
    auto p = Profile("P", in);
    for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
        p[f] = "45";
    auto engine = Run({p});
    const std::string pdf = Output(*engine, "table.RTF");
    ASSERT_FALSE(pdf.empty());
    std::map<std::string, TWord> at;
    for (const auto& w : WordsOf(pdf)) {
        std::cerr << "WORD " << w.Text << " " << w.Left << " " << w.Top << "\n";
        at[w.Text] = w;
    }
    ASSERT_TRUE(at.count("Item") && at.count("Price"));
    EXPECT_NEAR(at["Item"].Top, at["Price"].Top, 1);
    // The second cell starts 1000 twips (50 points) after the first.
    EXPECT_NEAR(at["Price"].Left - at["Item"].Left, 50, 6);
}

TEST_F(RichTextJobsCups, RtfFromLibreOfficeAndPandocPrintAsManyPagesAsLibreOffice) {
    const std::string in = World->Folder("in");
    std::map<std::string, int> theirs;
    std::ifstream list(test::FixturePath("server/rich-text-jobs.pages"));
    for (std::string name; list >> name;)
        list >> theirs[name];
    ASSERT_EQ(theirs.size(), 2u);
    for (const auto& [name, pages] : theirs)
        DropFile(in + "/" + name, ReadFileBytes(test::FixturePath("server/" + name)));
    // The same document cut off in the middle: logged, kept, and the others print.
    const std::string whole = ReadFileBytes(test::FixturePath("server/jobs-libreoffice.rtf"));
    DropFile(in + "/cut.rtf", whole.substr(0, whole.size() / 2));
    auto p = Profile("P", in);
    p[sfRtfUsePaperSize] = "0"; // each document on its own paper, as LibreOffice prints it
    for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
        p[f] = "0";
    auto engine = Run({p});

    for (const auto& [name, pages] : theirs) {
        SCOPED_TRACE(name);
        std::string upper = name.substr(0, name.size() - 3) + "RTF";
        const std::string pdf = Output(*engine, upper);
        if (pdf.empty())
            continue;
        EXPECT_NEAR(ReadPdfInfo(pdf).Pages, pages, 1);
        const std::string text = ReadPdfText(pdf);
        const std::string images = RunTool("pdfimages", {"-list", pdf}).Output;
        EXPECT_NE(images.find(" image "), std::string::npos) << "the picture printed\n" << images;
        if (name == "jobs-libreoffice.rtf") {
            // Headers, the first page's own, and the page fields of the footer.
            EXPECT_NE(ReadPdfText(pdf, 1).find("Kestrelix job report"), std::string::npos);
            EXPECT_NE(ReadPdfText(pdf, 2).find("Report continued"), std::string::npos);
            const int count = ReadPdfInfo(pdf).Pages;
            for (int page = 1; page <= count; ++page)
                EXPECT_NE(ReadPdfText(pdf, page).find("Page " + std::to_string(page) + " of " +
                                                      std::to_string(count)),
                          std::string::npos)
                    << ReadPdfText(pdf, page);
        } else {
            EXPECT_NE(text.find("Jobs of the night"), std::string::npos);
        }
        EXPECT_NE(text.find("printed"), std::string::npos) << "the table's cells";
    }
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"cut_kx@lk_RTF"});
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("The text could not be loaded (error 5) (" + in + "/cut_kx@lk_RTF)\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PrintRTF (failed)\r\n"), std::string::npos) << log;
}

TEST_F(RichTextJobsCups, ATextOrRtfJobLaysItsDocumentOutOnce) {
    // Loading the file and setting the job's font, margins, paper, orientation and resolution one
    // by one once laid the whole text out at each step: a text job 21 times. Each job is laid out
    // once, for its printer's page, whatever the profile sets; its pages stay as they were.
    const std::string portrait = World->Folder("portrait"), landscape = World->Folder("landscape");
    std::string text;
    for (int page = 1; page <= 3; ++page) {
        for (int line = 1; line <= 40; ++line)
            text += "Page " + std::to_string(page) + " line " + std::to_string(line) +
                    ": the same words stand on every line of the page.\n";
        if (page < 3)
            text += "\f";
    }
    DropFile(portrait + "/pages.txt", text);
    DropFile(landscape + "/turned.txt", text);
    DropFile(portrait + "/report.rtf", ReadFileBytes(test::FixturePath("server/jobs-libreoffice.rtf")));
    auto upright = Profile("Portrait", portrait);
    auto turned = Profile("Landscape", landscape);
    turned[sfTxtOrientation] = "2";
    turned[sfTxtFontSize] = "12";
    auto engine = Run({upright, turned});
    struct TCase {
        const char* File;
        int Pages; // 0: as many as LibreOffice gives, checked elsewhere
    } cases[] = {{"pages.TXT", 3}, {"turned.TXT", 0}, {"report.RTF", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = Output(*engine, c.File);
        if (pdf.empty())
            continue;
        EXPECT_EQ(engine->Layouts[c.File].FullLayouts, 1u);
        if (c.Pages) {
            EXPECT_EQ(ReadPdfInfo(pdf).Pages, c.Pages);
        }
        EXPECT_GT(ReadPdfInfo(pdf).Pages, 1);
    }
    // A text's paragraphs (a line each, and one a page for the form feed) are broken into lines
    // about once each, not once a step.
    EXPECT_LT(engine->Layouts["pages.TXT"].ParagraphLayouts, 2u * 3u * 42u);
    const std::string turnedText = ReadPdfText(Output(*engine, "turned.TXT"));
    EXPECT_NE(turnedText.find("Page 3 line 40: the same words"), std::string::npos) << turnedText;
}

TEST_F(RichTextJobsCups, ADocumentBeyondTheAllocationLimitFailsAndKeepsItsFile) {
    // The document store of a text or RTF job counts against the one allocation limit, as an
    // image does: a text too large for it fails with the "Out of memory" line and keeps its
    // file, instead of growing without bound; a small one beside it prints.
    const std::string in = World->Folder("in");
    std::string lines, oneLine, rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 )";
    for (int i = 0; i < 20000; ++i) {
        lines += "Line " + std::to_string(i) + " of a log that is too large for the limit.\n";
        oneLine += "words of one long line ";
        rtf += "A paragraph " + std::to_string(i) + "\\par ";
    }
    rtf += "}";
    DropFile(in + "/lines.txt", lines);
    DropFile(in + "/oneline.txt", oneLine);
    DropFile(in + "/large.rtf", rtf);
    DropFile(in + "/small.txt", "A small text prints.\n");
    std::unique_ptr<RecordingEngine> engine;
    {
        // Each file is well inside the limit; its document is not.
        TAllocationLimitScope limit(std::uint64_t(2) << 20);
        engine = Run({Profile("P", in)});
    }
    const std::string small = Output(*engine, "small.TXT");
    ASSERT_FALSE(small.empty());
    EXPECT_NE(ReadPdfText(small).find("A small text prints."), std::string::npos);
    EXPECT_EQ(FilesIn(in),
              (std::vector<std::string>{"large_kx@lk_RTF", "lines_kx@lk_TXT", "oneline_kx@lk_TXT"}));
    const std::string log = World->ErrorLog();
    for (const auto& [name, locked] :
         std::map<std::string, std::string>{{"large.RTF", "large_kx@lk_RTF"},
                                            {"lines.TXT", "lines_kx@lk_TXT"},
                                            {"oneline.TXT", "oneline_kx@lk_TXT"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(engine->Submitted[name], 0);
        const std::size_t end = log.find(" (" + in + "/" + locked + ")\r\n");
        ASSERT_NE(end, std::string::npos) << log;
        const std::size_t start = log.rfind('\n', end) + 1;
        EXPECT_EQ(log.substr(start, 37), "Out of memory: rich-text store needs ")
            << log.substr(start, end - start);
    }
}

TEST_F(RichTextJobsCups, TheHiddenControlAsTheServerHoldsIt) {
    World->WriteSettings();
    World->WriteProfiles({});
    JobEngine engine;
    TRteRichText& rte = engine.RteRichText();
    EXPECT_EQ(&rte, &engine.RteRichText());
    EXPECT_EQ(rte.Width(), 185);
    EXPECT_EQ(rte.Height(), 281);
    EXPECT_FALSE(rte.HandleAllocated());
    EXPECT_EQ(rte.GetDefaultFont().GetName(), "Arial");
    EXPECT_EQ(rte.GetDefaultFont().GetSize(), 11);
    EXPECT_EQ(rte.Zooming(), 100);
    EXPECT_EQ(rte.Resizing(), 100);
    EXPECT_EQ(rte.TextLoadFormat(), "AUTO");
    EXPECT_EQ(rte.TextSaveFormat(), "AUTO");
    EXPECT_TRUE(bool(rte.PrintFooter));
}

} // namespace
} // namespace kx
