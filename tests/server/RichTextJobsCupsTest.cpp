// Text and RTF jobs printed by the server in this process, headless, through its hidden rich-text
// control on a private PDF printer of the test scheduler. What reached paper is read back from the
// output: pages and their size (pdfinfo), the text of each page and where its words stand
// (pdftotext), the fonts (pdffonts) and the pictures (pdfimages).
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "components/services/PZListModel.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/layout/RteRTFTextPaint.h"
#include "support/PdfPictures.h"

#include <QBuffer>
#include <QImage>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <set>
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
    // The most the job's document store held, by file name.
    std::map<std::string, std::uint64_t> StorePeak;

    bool PrintTXT(const std::string& p, const TJobSettings& s) override {
        const TRteLayoutCounters before = TRteRTFTextPaint::LayoutCounters();
        RteRichText().Memo()->ResetStorePeak();
        const bool printed = JobEngine::PrintTXT(p, s);
        StorePeak[ExtractFileName(CleanFileName(p))] = RteRichText().Memo()->StorePeakBytes();
        return Record(p, printed, before);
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
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

std::vector<TWord> WordsOf(const std::string& pdf) {
    std::vector<TWord> words;
    std::istringstream lines(RunTool("pdftotext", {"-bbox", pdf, "-"}).Output);
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    int page = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<page ") != std::string::npos)
            ++page;
        std::smatch m;
        if (std::regex_search(line, m, word))
            words.push_back({page, m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()),
                             std::stod(m[3].str()), std::stod(m[4].str())});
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

    // Prints a document through the server on the test printer as STEM-pdf.rtf and on the
    // PostScript printer kx-ps as STEM-ps.rtf, with the document's own margins and the settings.
    std::unique_ptr<RecordingEngine> PrintOnPdfAndPs(const std::string& document, const std::string& stem,
                                                     const std::map<int, std::string>& settings) {
        const std::string onPdf = World->Folder("pdf"), onPs = World->Folder("ps");
        DropFile(onPdf + "/" + stem + "-pdf.rtf", document);
        DropFile(onPs + "/" + stem + "-ps.rtf", document);
        auto pdfProfile = Profile("Pdf", onPdf);
        auto psProfile = Profile("Ps", onPs);
        psProfile[sfRtfPrinter] = "kx-ps";
        for (auto* p : {&pdfProfile, &psProfile}) {
            for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
                (*p)[f] = "-1";
            for (const auto& [field, value] : settings)
                (*p)[field] = value;
        }
        return Run({pdfProfile, psProfile});
    }
};

TEST_F(RichTextJobsCups, TextFilesPrintTheirLettersInTheProfilesFont) {
    // UTF-8 and Windows-1252 bytes, NUL bytes as blanks, characters beyond U+FFFF; the profile's
    // font, and Courier New 10 for a profile without one, in its styles.
    const std::string plain = World->Folder("plain"), styled = World->Folder("styled");
    DropFile(plain + "/utf8.txt", "Привет, мир! Grüße aus Zürich, façade, naïve.\n");
    DropFile(plain + "/cp1252.txt", "Caf\xE9 cr\xE8me \xE0 la fran\xE7"
                                    "aise, 5 \x80.\r\n");
    DropFile(plain + "/nul.txt", std::string("left\0right\0\0end\n", 17));
    // Characters beyond U+FFFF, which the profile's face lacks: another face prints them.
    DropFile(plain + "/beyond.txt", "Bold \U0001D400 and \U0001F600 smile.\n");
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
        {"beyond.TXT", "Bold \U0001D400 and \U0001F600 smile.", "LiberationSerif"},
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

// A profile's scaling holds for its own jobs only: one without a scaling (0) prints at 100
// percent, also right after a job printed at 50.
TEST_F(RichTextJobsCups, APageWithoutScalingPrintsFullSizeAfterAScaledJob) {
    const std::string half = World->Folder("half"), full = World->Folder("full");
    for (const auto& [folder, tag] : {std::pair{half, "50"}, std::pair{full, "100"}}) {
        DropFile(folder + "/t" + tag + ".txt", "Measuring\n");
        DropFile(folder + "/r" + tag + ".rtf",
                 R"({\rtf1\ansi{\fonttbl{\f0 Courier New;}}\f0\fs20 Measuring\par})");
    }
    auto scaled = Profile("Half", half);
    scaled[sfTxtResize] = scaled[sfRtfResize] = "50";
    auto plain = Profile("Full", full);
    plain[sfTxtResize] = plain[sfRtfResize] = "0";
    auto engine = Run({scaled, plain});
    // Courier 10 pt: 6 pt a letter at 100 percent.
    const struct {
        const char* File;
        double Width;
    } cases[] = {{"t50.TXT", 27}, {"r50.RTF", 27}, {"t100.TXT", 54}, {"r100.RTF", 54}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = Output(*engine, c.File);
        if (pdf.empty())
            continue;
        std::vector<TWord> words = WordsOf(pdf);
        std::erase_if(words, [](const TWord& w) { return w.Text != "Measuring"; });
        ASSERT_EQ(words.size(), 1u);
        EXPECT_NEAR(words[0].Right - words[0].Left, c.Width, 2);
    }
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
    EXPECT_NE(log.find("PrintRTF (failed: " + in + "/cut_kx@lk_RTF)\r\n"), std::string::npos) << log;
}

// Hand-written documents as word processors write them: every text they hold reaches the paper,
// in its own lines and on its own pages.
// A PNG picture of an RTF document reaches the PDF as the file's pixels, not coded again as JPEG; a
// JPEG picture goes as its file.
TEST_F(RichTextJobsCups, RtfPicturesPrintAsTheirFilesPixels) {
    const std::string in = World->Folder("in");
    QImage bands(120, 40, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 30, 220), qRgb(250, 240, 0),
                            qRgb(0, 0, 0)};
    for (int y = 0; y < bands.height(); ++y)
        for (int x = 0; x < bands.width(); ++x)
            bands.setPixel(x, y, colours[(x / 3 + y / 8) % 5]);
    QImage photo(90, 60, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 2, 100 + y, (x * y) % 200));
    auto coded = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format, 80));
        return bytes;
    };
    const QByteArray png = coded(bands, "PNG"), jpeg = coded(photo, "JPEG");
    DropFile(in + "/picture.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Bands:\\par"
                                  "{\\pict\\pngblip\\picw120\\pich40\\picwgoal3600\\pichgoal1200 " +
                                      png.toHex().toStdString() +
                                      "}\\par Photograph:\\par{\\pict\\jpegblip\\picw90\\pich60 " +
                                      jpeg.toHex().toStdString() + "}\\par}");
    auto engine = Run({Profile("P", in)});

    const std::string pdf = Output(*engine, "picture.RTF");
    ASSERT_FALSE(pdf.empty());
    const auto pictures = test::ReadPdfPictures(pdf);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Kind, "index 4 image");
    EXPECT_EQ(test::PixelDifference(pictures[0].Pixels, bands), 0);
    EXPECT_EQ(pictures[1].Kind, "rgb 8 jpeg");
    EXPECT_TRUE(pictures[1].File == jpeg.toStdString());
}

TEST_F(RichTextJobsCups, RtfDocumentsPrintAllTheirText) {
    const std::string in = World->Folder("in");
    const std::string head = R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\froman Times New Roman;}}\f0\fs24 )";
    // Paragraphs ended by a backslash before the line end (TextEdit), also CR LF and a lone CR; dashes
    // and quotation marks.
    DropFile(in + "/textedit.rtf",
             head + "\\pard First line\\\nSecond line\\\r\nThird line\\\rFourth line\\\n" +
                 R"(Dashes \emdash\endash{} \_ and \ldblquote double\rdblquote\lquote single\rquote})");
    // A nested table and the fallback text for readers without nested tables.
    DropFile(in + "/nested.rtf", head + R"(\trowd\cellx5000\pard\intbl\itap1 Outer before\par)"
                                        R"(\pard\intbl\itap2 Deep A\nestcell Deep B\nestcell)"
                                        R"({\*\nesttableprops\trowd\cellx2000\cellx4000\nestrow})"
                                        R"({\nonesttables FALLBACK\par})"
                                        R"(\pard\intbl\itap1 Outer after\cell\row\pard Below\par})");
    // Continuous sections stay on the page; a section of the page kind breaks it.
    DropFile(
        in + "/sections.rtf",
        head +
            R"({\header\pard Running head\par}\pard Section one\par\sect\sectd\sbknone\pard Section two\par)"
            R"(\sect\sectd\sbknone\pard Section three\par\sect\sectd\sbkpage\pard Section four\par})");
    // A text box among the text, with the result Word writes for readers without shapes, and an older
    // drawing object's text box.
    DropFile(in + "/textbox.rtf",
             head + R"(\pard Anchor text {\shp{\*\shpinst\shpleft0\shptop0\shpright2000\shpbottom1000)"
                    R"({\sp{\sn shapeType}{\sv 202}}{\shptxt\pard Boxed words\par}})"
                    R"({\shprslt{\*\do\dobxcolumn{\*\dptxbxtext\pard Boxed words\par}}}} goes on\par)"
                    R"({\*\do\dobxcolumn\dptxbx{\dptxbxtext\pard Old box\par}}\pard End\par})");
    // A Word footer "Page {PAGE} of {NUMPAGES}" whose stored results are empty, SECTIONPAGES, and
    // the page number character of older headers.
    const std::string field =
        R"({\field{\*\fldinst {\rtlch\fcs1 \af0 \ltrch\fcs0 \insrsid1 %s \\* MERGEFORMAT }})"
        R"({\fldrslt {\rtlch\fcs1 \af0 \ltrch\fcs0 \lang1024\noproof\insrsid1 }}})";
    auto fieldOf = [&](const std::string& name) {
        std::string f = field;
        f.replace(f.find("%s"), 2, name);
        return f;
    };
    DropFile(in + "/fields.rtf", head + R"({\footer\pard\plain\qc {Page }{)" + fieldOf("PAGE") + "}{ of }{" +
                                     fieldOf("NUMPAGES") + "}{ / }{" + fieldOf("SECTIONPAGES") +
                                     R"(}\par}{\header\pard Sheet \chpgn\par}\pard One\par\page Two\par})");
    auto engine = Run({Profile("P", in)});

    auto linesOf = [](const std::string& pdf, int page) {
        return test::PageLines(test::PdfWords(pdf), page);
    };
    using TLines = std::vector<std::string>;
    struct TCase {
        const char* File;
        std::vector<TLines> Pages;
    } cases[] = {
        {"textedit.RTF",
         {{"First line", "Second line", "Third line", "Fourth line",
           "Dashes \u2014\u2013 \u2011 and \u201cdouble\u201d\u2018single\u2019"}}},
        {"nested.RTF", {{"Outer before", "Deep A", "Deep B", "Outer after", "Below"}}},
        {"sections.RTF",
         {{"Running head", "Section one", "Section two", "Section three"}, {"Running head", "Section four"}}},
        {"textbox.RTF", {{"Anchor text", "Boxed words", "goes on", "Old box", "End"}}},
        {"fields.RTF", {{"Sheet 1", "One", "Page 1 of 2 / 2"}, {"Sheet 2", "Two", "Page 2 of 2 / 2"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = Output(*engine, c.File);
        if (pdf.empty())
            continue;
        ASSERT_EQ(ReadPdfInfo(pdf).Pages, int(c.Pages.size())) << ReadPdfText(pdf);
        for (std::size_t page = 0; page < c.Pages.size(); ++page)
            EXPECT_EQ(linesOf(pdf, int(page) + 1), c.Pages[page]) << "page " << page + 1;
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

// The words of a line with LibreOffice's tab leaders taken out: a word that holds a leader of dots
// becomes the words before and after it. This engine draws no leaders, so the word after one is
// placed by its right edge only (its left edge is not known, NaN).
std::vector<test::TPdfWord> WithoutLeaders(const std::vector<test::TPdfWord>& words) {
    static const std::regex leader(R"(^(.*?)\.{3,}(.*)$)");
    std::vector<test::TPdfWord> out;
    for (const test::TPdfWord& w : words) {
        std::smatch m;
        if (!std::regex_match(w.Text, m, leader)) {
            out.push_back(w);
            continue;
        }
        if (m[1].length() > 0) {
            test::TPdfWord before = w;
            before.Text = m[1];
            before.X2 = std::nan("");
            out.push_back(before);
        }
        if (m[2].length() > 0) {
            test::TPdfWord after = w;
            after.Text = m[2];
            after.X = std::nan("");
            out.push_back(after);
        }
    }
    return out;
}

// Hand-written documents of the ways word processors give headers, footers, sections, footnotes
// beside a footer, page fields and tab stops, printed by the server beside LibreOffice's PDF of each
// (pinned in tests/fixtures/richtext/page-texts.lo, which make-page-texts.sh makes): as many pages,
// each with the words LibreOffice prints on it, no more, in the same order; and each word at
// LibreOffice's place, and where the document is about a footer's letters, of its size, within a few
// points.
TEST_F(RichTextJobsCups, HeadersFootersAndSectionsPrintAsLibreOfficePrintsThem) {
    std::map<std::string, int> theirPages;
    std::map<std::string, std::vector<test::TPdfWord>> theirWords;
    {
        std::ifstream lo(test::FixturePath("richtext/page-texts.lo"));
        for (std::string row; std::getline(lo, row);) {
            std::istringstream fields(row);
            std::string file, page;
            fields >> file >> page;
            if (page == "pages") {
                fields >> theirPages[file];
                continue;
            }
            test::TPdfWord w;
            double height = 0;
            w.Page = std::stoi(page);
            fields >> w.Text >> w.X >> w.Y >> height >> w.X2;
            w.Y2 = w.Y + height;
            theirWords[file].push_back(w);
        }
    }
    struct TCase {
        const char* File;
        double Place; // points a word may stand from LibreOffice's place
        double Size;  // share of LibreOffice's height by which a word's may differ; 0: not compared
    } cases[] = {
        // Word's running texts are its right-page ones, also without facing pages.
        {"right-and-left-heads.rtf", 3, 0},
        // A first page's own footer counts only with a title page; with one, the first page has only
        // its own texts, none when it has none.
        {"first-page-footer-without-title-page.rtf", 3, 0},
        {"title-page-without-its-own-texts.rtf", 3, 0},
        {"facing-pages-with-title-page.rtf", 3, 0},
        // The footnote of a page with a tall odd-page footer stands above the footer.
        {"note-above-tall-footer.rtf", 4, 0},
        // A continuous section's own empty header and footer leave the document's on its pages.
        {"continuous-section-keeps-heads.rtf", 3, 0},
        // A header and a footer whose first paragraph is a rule line drawn as a metafile.
        {"footer-under-rule-picture.rtf", 3, 0},
        // The page count of a small footer is as small as the words around it.
        {"small-page-count-footer.rtf", 3, 0.2},
        // A section end that closes the text, or a page full to its foot, begins no empty page;
        // nor does a page break in an empty paragraph at the text's end, also before the last
        // paragraph mark. One that ends a line of text begins the page the line goes on on.
        {"closing-section-end.rtf", 3, 0},
        {"full-last-page.rtf", 3, 0},
        {"page-break-ends-text.rtf", 3, 0},
        {"page-break-before-last-mark.rtf", 3, 0},
        {"text-then-page-break.rtf", 3, 0},
        // Each section that begins a page prints its own header and footer on its pages, those of
        // the sections before where it gives none, and with a title page only its first-page texts
        // on its first page.
        {"section-heads-on-own-pages.rtf", 3, 0},
        {"sections-facing-pages.rtf", 3, 0},
        // Tab stops beyond the right margin (a table of contents made for wider paper) stand where
        // they are, in the margin: a right tab's number ends there, a left tab's text begins there,
        // a centre tab's is centred on it.
        {"tab-stops-in-right-margin.rtf", 3, 0},
    };
    ASSERT_EQ(theirPages.size(), std::size(cases));
    const std::string in = World->Folder("in");
    for (const TCase& c : cases)
        DropFile(in + "/" + c.File,
                 ReadFileBytes(test::FixturePath(std::string("richtext/page-texts/") + c.File)));
    auto p = Profile("P", in);
    p[sfRtfUsePaperSize] = "0"; // each document on its own paper and margins, as LibreOffice prints it
    for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
        p[f] = "0";
    auto engine = Run({p});

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string name = c.File;
        const std::string pdf = Output(*engine, name.substr(0, name.size() - 3) + "RTF");
        if (pdf.empty())
            continue;
        ASSERT_EQ(ReadPdfInfo(pdf).Pages, theirPages[name]) << ReadPdfText(pdf);
        const auto ours = test::PdfWords(pdf);
        for (int page = 1; page <= theirPages[name]; ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            // The words of the page in reading order.
            auto inOrder = [page](const std::vector<test::TPdfWord>& words) {
                std::vector<test::TPdfWord> all;
                for (const auto& line : test::ReadingLines(words, page))
                    all.insert(all.end(), line.begin(), line.end());
                return all;
            };
            auto text = [](const std::vector<test::TPdfWord>& words) {
                std::string t;
                for (const test::TPdfWord& w : words)
                    t += (t.empty() ? "" : " ") + w.Text;
                return t;
            };
            const std::vector<test::TPdfWord> o = inOrder(ours),
                                              t = WithoutLeaders(inOrder(theirWords[name]));
            ASSERT_EQ(text(o), text(t));
            for (std::size_t i = 0; i < t.size(); ++i) {
                SCOPED_TRACE(t[i].Text);
                if (std::isnan(t[i].X))
                    EXPECT_NEAR(o[i].X2, t[i].X2, c.Place);
                else
                    EXPECT_NEAR(o[i].X, t[i].X, c.Place);
                EXPECT_NEAR(o[i].Y, t[i].Y, c.Place);
                if (c.Size > 0) {
                    const double theirHeight = t[i].Y2 - t[i].Y;
                    EXPECT_NEAR(o[i].Y2 - o[i].Y, theirHeight, theirHeight * c.Size);
                }
            }
        }
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

// A file that does not open as an RTF document (loose groups, as a fragment copied out of one, or
// plain text) is not printed as if its first group were the document: the job fails, the log says
// why and the file stays.
TEST_F(RichTextJobsCups, AFileThatIsNoRtfDocumentFailsItsJob) {
    const std::string in = World->Folder("in");
    DropFile(in + "/fragment.rtf", "{\\pard first group\\par}\n{\\pard second group\\par}\n");
    DropFile(in + "/plain.rtf", "Just a line of text.\n");
    DropFile(in + "/good.rtf", "\r\n  {\\rtf1 Good document\\par}");
    auto engine = Run({Profile("P", in)});
    EXPECT_FALSE(Output(*engine, "good.RTF").empty());
    EXPECT_EQ(FilesIn(in), (std::vector<std::string>{"fragment_kx@lk_RTF", "plain_kx@lk_RTF"}));
    const std::string log = World->ErrorLog();
    for (const char* name : {"fragment_kx@lk_RTF", "plain_kx@lk_RTF"})
        EXPECT_NE(log.find("The text is not an RTF document (error 7) (" + in + "/" + name + ")\r\n"),
                  std::string::npos)
            << log;
    EXPECT_EQ(engine->Submitted.count("fragment.RTF") ? engine->Submitted.at("fragment.RTF") : 0, 0);
}

// The characters of a text without its whitespace, as code points.
std::u32string WithoutBlanks(const std::string& text) {
    std::u32string out;
    for (char32_t c : Utf8ToUtf32(text))
        if (c != U' ' && c != U'\t' && c != U'\n' && c != U'\r' && c != U'\f' && c != 0xA0)
            out.push_back(c);
    return out;
}

// A text without the characters of the private-use area. A symbol font's character there (a Word
// bullet, U+F0B7) has no glyph in the fonts here: LibreOffice prints nothing for it and keeps it
// in its text, we print the empty box of a missing glyph, which reads back as no text.
std::u32string WithoutPrivateUse(const std::u32string& text) {
    std::u32string out;
    for (char32_t c : text)
        if (c < 0xE000 || c > 0xF8FF)
            out.push_back(c);
    return out;
}

// A text without the list marks that begin its lines: bullets and dashes, and numbers and letters
// followed by a full stop or a parenthesis ("1.", "(2)", "iv.", "a)").
std::string WithoutListMarks(const std::string& text) {
    static const std::regex mark(std::string("^[ \t]*(\u2022|\u25e6|\u25aa|\u2013|\u00b7|-|") +
                                 R"(\(?([0-9]{1,3}|[ivxlcdmIVXLCDM]{1,6}|[A-Za-z])[.)])(?=[ \t]|$))");
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        out += std::regex_replace(line, mark, "") + "\n";
    return out;
}

// How alike two texts are, character by character: twice the characters they share in order over
// the characters of both (1 for equal texts). Counted by the differences between them, so that long
// alike texts are quick; texts that differ in more than a quarter of their characters give 0.
double Similarity(const std::u32string& a, const std::u32string& b) {
    const long n = long(a.size()), m = long(b.size());
    if (n + m == 0)
        return 1;
    const long limit = (n + m) / 4 + 1, offset = limit + 1;
    std::vector<long> v(std::size_t(2 * offset + 1), 0);
    for (long d = 0; d <= limit; ++d)
        for (long k = -d; k <= d; k += 2) {
            long x = k == -d || (k != d && v[std::size_t(offset + k - 1)] < v[std::size_t(offset + k + 1)])
                         ? v[std::size_t(offset + k + 1)]
                         : v[std::size_t(offset + k - 1)] + 1;
            long y = x - k;
            while (x < n && y < m && a[std::size_t(x)] == b[std::size_t(y)])
                ++x, ++y;
            v[std::size_t(offset + k)] = x;
            if (x >= n && y >= m)
                return 1.0 - double(d) / double(n + m);
        }
    return 0;
}

// Real documents printed by the server beside LibreOffice's PDF of the same file: as many pages
// (within one) and the same text. The documents are the RTF files of another project's reader tests
// (read where they lie) and the ones in tests/fixtures/richtext/corpus, which LibreOffice wrote.
TEST_F(RichTextJobsCups, RealRtfDocumentsPrintAsLibreOfficePrintsThem) {
    if (RunTool("soffice", {"--version"}).ExitCode != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    // Files that do not reach the mark for a reason of their own, and the bar they keep meanwhile.
    struct TShortfall {
        const char* Reason;
        double Similarity;
        bool TheirsWithinOurs = false; // LibreOffice's text stands in ours, in order, whatever ours adds
    };
    const std::map<std::string, TShortfall> shortfalls = {
        // Not an RTF document: its job fails (LibreOffice prints it as plain text).
        {"tables.rtf", {"no RTF document", -1}},
        // LibreOffice keeps the last two lines of a paragraph together where page 1 ends (widow
        // control), where this engine leaves one line on page 1: body and footnote texts come out
        // in another order; no word is lost.
        {"report-4.rtf", {"widow control", 0.97}},
        // Four cells in rows of one edge: LibreOffice prints the first and drops the others, this
        // engine prints each in a row of its own (the texts then differ by more than a quarter).
        {"table_simple.rtf", {"surplus cells print", 0, true}},
    };
    // LibreOffice leaves out the numbers of old-style lists (\pn) and prints pandoc's list numbers
    // as bullets: the texts of these files are compared without their list marks.
    const std::set<std::string> listMarksAside = {"list_legacy.rtf", "writer.rtf"};
    std::vector<std::pair<std::string, std::string>> files; // name, path
    if (const std::string pandoc = test::CorpusPath("pandoc"); !pandoc.empty())
        for (const auto& e : std::filesystem::directory_iterator(pandoc))
            if (e.path().extension() == ".rtf")
                files.emplace_back(e.path().filename().string(), e.path().string());
    for (const auto& e : std::filesystem::directory_iterator(test::FixturePath("richtext/corpus")))
        if (e.path().extension() == ".rtf")
            files.emplace_back(e.path().filename().string(), e.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 20u);

    const std::string in = World->Folder("in");
    test::TempDir peer;
    std::vector<std::string> args = {"-env:UserInstallation=file://" + (peer / "profile"),
                                     "--headless",
                                     "--convert-to",
                                     "pdf",
                                     "--outdir",
                                     peer / "pdf"};
    for (const auto& [name, path] : files) {
        DropFile(in + "/" + name, ReadFileBytes(path));
        args.push_back(path);
    }
    ASSERT_EQ(RunTool("soffice", args).ExitCode, 0);
    auto p = Profile("P", in);
    p[sfRtfUsePaperSize] = "0"; // each document on its own paper and margins, as LibreOffice prints it
    for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
        p[f] = "0";
    auto engine = Run({p});

    std::ostringstream table;
    table << "file | our pages | LibreOffice pages | similarity\n";
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        const std::string stem = name.substr(0, name.size() - 4);
        const std::string theirs = peer / ("pdf/" + stem + ".pdf");
        if (!std::filesystem::exists(theirs))
            continue; // a file LibreOffice cannot read
        const auto shortfall = shortfalls.find(name);
        const auto job = engine->Submitted.find(stem + ".RTF");
        if (job == engine->Submitted.end() || job->second == 0) {
            table << name << " | - | " << ReadPdfInfo(theirs).Pages << " | -\n";
            EXPECT_TRUE(shortfall != shortfalls.end() && shortfall->second.Similarity < 0)
                << "did not print\n"
                << World->ErrorLog();
            continue;
        }
        const std::string ours = Output(*engine, stem + ".RTF");
        const bool marksAside = listMarksAside.count(name) > 0;
        auto textOf = [&](const std::string& pdf) {
            const std::string text = ReadPdfText(pdf);
            return WithoutPrivateUse(WithoutBlanks(marksAside ? WithoutListMarks(text) : text));
        };
        const std::u32string theirText = textOf(theirs);
        if (theirText.empty()) {
            table << name << " | | | LibreOffice prints no text\n";
            continue; // a file LibreOffice cannot read
        }
        const int ourPages = ReadPdfInfo(ours).Pages, theirPages = ReadPdfInfo(theirs).Pages;
        const double similarity = Similarity(textOf(ours), theirText);
        table << name << " | " << ourPages << " | " << theirPages << " | " << std::fixed
              << std::setprecision(3) << similarity
              << (shortfall != shortfalls.end() ? std::string(" (") + shortfall->second.Reason + ")" : "")
              << "\n";
        EXPECT_NEAR(ourPages, theirPages, 1);
        EXPECT_GE(similarity, shortfall != shortfalls.end() ? shortfall->second.Similarity : 0.98);
        if (shortfall != shortfalls.end() && shortfall->second.TheirsWithinOurs) {
            const std::u32string ourText = textOf(ours);
            std::size_t found = 0;
            for (const char32_t c : ourText)
                found += found < theirText.size() && theirText[found] == c;
            EXPECT_EQ(found, theirText.size()) << "LibreOffice's text, in order, in ours";
        }
    }
    std::cout << table.str();
}

// The lines of a printed page, top to bottom: the tops of their words in points and their text.
struct TLine {
    double Top = 0;
    std::string Text;
};

std::map<int, std::vector<TLine>> LinesOf(const std::vector<TWord>& words) {
    std::map<int, std::vector<TLine>> pages;
    for (const TWord& w : words) {
        std::vector<TLine>& lines = pages[w.Page];
        if (!lines.empty() && std::abs(lines.back().Top - w.Top) < 0.5)
            lines.back().Text += " " + w.Text;
        else
            lines.push_back({w.Top, w.Text});
    }
    return pages;
}

// The lines of LibreOffice's pages that a fixture holds ("PAGE<tab>TOP<tab>TEXT"), by page.
std::map<int, std::vector<TLine>> ReadLines(const std::string& fixture) {
    std::map<int, std::vector<TLine>> pages;
    std::ifstream lines(test::FixturePath(fixture));
    for (std::string row; std::getline(lines, row);) {
        std::istringstream fields(row);
        std::string page, top, text;
        std::getline(fields, page, '\t');
        std::getline(fields, top, '\t');
        std::getline(fields, text);
        pages[std::stoi(page)].push_back({std::stod(top), text});
    }
    return pages;
}

// The first row of ink of each page of a PDF or PostScript file rendered at 72 pixels per inch:
// where its first line stands, in points (PostScript pages go through ps2pdf, whose text poppler
// cannot read back).
std::vector<int> FirstInkRows(const std::string& path) {
    test::TempDir dir;
    std::string pdf = path;
    if (path.ends_with(".ps")) {
        pdf = dir / "pages.pdf";
        RunTool("ps2pdf", {path, pdf});
    }
    RunTool("pdftoppm", {"-r", "72", "-gray", pdf, dir / "page"});
    std::vector<int> rows;
    for (int page = 1;; ++page) {
        // pdftoppm numbers the pages with as many digits as the last one has.
        std::string pgm;
        for (const char* format : {"page-%d.pgm", "page-%02d.pgm", "page-%03d.pgm"}) {
            char name[32];
            std::snprintf(name, sizeof name, format, page);
            if (pgm.empty() && std::filesystem::exists(dir / name))
                pgm = ReadFileBytes(dir / name);
        }
        std::istringstream header(pgm);
        std::string magic;
        int width = 0, height = 0, maxValue = 0;
        header >> magic >> width >> height >> maxValue;
        if (magic != "P5")
            break;
        const size_t start = size_t(header.tellg()) + 1;
        int row = -1;
        for (int y = 0; y < height && row < 0; ++y)
            for (int x = 0; x < width && row < 0; ++x)
                if (start + size_t(y) * size_t(width) + size_t(x) < pgm.size() &&
                    std::uint8_t(pgm[start + size_t(y) * size_t(width) + size_t(x)]) < 128)
                    row = y;
        rows.push_back(row);
    }
    return rows;
}

TEST_F(RichTextJobsCups, ALibreOfficeDocumentKeepsItsPagesAndLinePitchOnEveryPrinter) {
    // Thirty pages of 12 pt Liberation Serif whose page breaks LibreOffice put where 53 lines of
    // 13.80 points fill the text area: lines a fraction of a point taller lose a line a page and
    // print 31 pages. Printed through the server on the PDF printer (unprintable edges of 18 and 36
    // points) and the PostScript printer (12 points), and by the rich-text control on its own: the
    // same pages, each beginning with LibreOffice's first line where LibreOffice put it.
    std::map<int, std::vector<TLine>> theirs = ReadLines("richtext/pages-thirty.lines");
    ASSERT_EQ(theirs.size(), 30u);
    const double theirPitch = (theirs[1][2].Top - theirs[1][0].Top) / 2;
    const std::string document = ReadFileBytes(test::FixturePath("richtext/pages-thirty.rtf"));
    auto engine = PrintOnPdfAndPs(document, "thirty", {{sfRtfUsePaperSize, "0"}});

    // The control alone, on the PDF printer.
    std::string own;
    {
        TRteRichText& rte = engine->RteRichText();
        rte.Clear();
        rte.SetLoadFormat("RTF");
        TStringStream stream(document);
        rte.LoadFromStream(stream);
        ASSERT_TRUE(Printer().SetPrinterName(Out->Name()));
        rte.GetPrintEngine()->PrintTitle = "control alone";
        rte.Print();
        const int job = Printer().JobId();
        ASSERT_EQ(WaitForJob(Out->Name(), job), IPP_JSTATE_COMPLETED);
        own = Out->OutputPath(job);
    }
    const std::string pdf = Output(*engine, "thirty-pdf.RTF");
    struct TCase {
        const char* Name;
        std::string Pdf;
    } cases[] = {{"server on the PDF printer", pdf}, {"control alone", own}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Pdf.empty())
            continue;
        auto ours = LinesOf(WordsOf(c.Pdf));
        EXPECT_EQ(ours.size(), 30u);
        if (ours[1].size() < 40) {
            ADD_FAILURE() << "page 1 has " << ours[1].size() << " lines";
            continue;
        }
        // The pitch of the first lines and across the whole first page.
        EXPECT_NEAR((ours[1][2].Top - ours[1][0].Top) / 2, theirPitch, 0.05);
        EXPECT_NEAR((ours[1].back().Top - ours[1][0].Top) / double(ours[1].size() - 1), theirPitch, 0.05);
        for (const auto& [page, lines] : theirs) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            if (ours[page].empty()) {
                ADD_FAILURE() << "no text";
                continue;
            }
            EXPECT_EQ(ours[page][0].Text, lines[0].Text);
            EXPECT_NEAR(ours[page][0].Top, lines[0].Top, 1);
        }
    }
    // The PostScript printer's pages: as many, each first line where the PDF printer put it.
    const auto it = engine->Submitted.find("thirty-ps.RTF");
    ASSERT_TRUE(it != engine->Submitted.end() && it->second) << World->ErrorLog();
    ASSERT_EQ(WaitForJob("kx-ps", it->second), IPP_JSTATE_COMPLETED);
    const std::string ps = JobOutputPath("kx-ps", it->second);
    EXPECT_EQ(CountPsPages(ps), 30);
    if (!pdf.empty()) {
        EXPECT_EQ(FirstInkRows(ps), FirstInkRows(pdf));
        EXPECT_EQ(FirstInkRows(own), FirstInkRows(pdf));
    }
}

TEST_F(RichTextJobsCups, MarginsInsideThePrintableAreaStayWhereTheDocumentPutsThem) {
    // A landscape document with margins of 1 cm (28.35 points). The PDF printer cannot print 18
    // points at the paper's sides and 36 at its top and bottom; a page turned onto it has those
    // edges turned: 18 at its top and bottom, which the margins clear, and 36 at its left and right,
    // into which they reach. The PostScript printer's edges are 12 points all round.
    const std::string document =
        R"({\rtf1\ansi\landscape\paperw16838\paperh11906\margl567\margr567\margt567\margb567)"
        R"({\fonttbl{\f0 Liberation Serif;}}\f0\fs24 Topmost line of the turned page\par})";
    auto engine = PrintOnPdfAndPs(document, "turned", {{sfRtfOrientation, "1"}});
    // The PDF printer's page comes out on the paper as it stands, the text turned: the page's top
    // margin is the distance from the paper's left edge, its left margin the distance from the
    // paper's bottom edge to where the line begins (the word's lower end).
    const std::string pdf = Output(*engine, "turned-pdf.RTF");
    ASSERT_FALSE(pdf.empty());
    const auto words = WordsOf(pdf);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0].Text, "Topmost");
    EXPECT_NEAR(words[0].Left, 28.35, 1); // where the document puts it
    const std::string box = RunTool("pdftotext", {"-bbox", pdf, "-"}).Output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(box, m, std::regex(R"re(yMax="([0-9.]+)">Topmost<)re")));
    EXPECT_NEAR(841.9 - std::stod(m[1].str()), 36, 1); // moved out of the edge it reached into

    // The control on its own, which keeps every margin, puts the line as far from the top; so does
    // the PostScript printer, whose page stands turned.
    TRteRichText& rte = engine->RteRichText();
    rte.Clear();
    rte.SetLoadFormat("RTF");
    TStringStream stream(document);
    rte.LoadFromStream(stream);
    rte.GetHeader()->SetLandscape(true);
    ASSERT_TRUE(Printer().SetPrinterName(Out->Name()));
    rte.GetPrintEngine()->PrintTitle = "turned by the control";
    rte.Print();
    const int job = Printer().JobId();
    ASSERT_EQ(WaitForJob(Out->Name(), job), IPP_JSTATE_COMPLETED);
    const auto own = WordsOf(Out->OutputPath(job));
    ASSERT_FALSE(own.empty());
    EXPECT_NEAR(own[0].Left, words[0].Left, 0.1);
    const auto it = engine->Submitted.find("turned-ps.RTF");
    ASSERT_TRUE(it != engine->Submitted.end() && it->second) << World->ErrorLog();
    ASSERT_EQ(WaitForJob("kx-ps", it->second), IPP_JSTATE_COMPLETED);
    const std::vector<int> rows = FirstInkRows(JobOutputPath("kx-ps", it->second));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0], words[0].Left, 3);
}

TEST_F(RichTextJobsCups, WordsFacesBreakAsLibreOfficeBreaksThem) {
    // A letter set in Calibri and Cambria: LibreOffice sets them in the metric-compatible Carlito
    // and Caladea, and so does the server, line for line, at LibreOffice's line pitch.
    std::vector<TLine> theirs = ReadLines("richtext/pages-word-faces.lines")[1];
    ASSERT_GT(theirs.size(), 10u);
    const std::string in = World->Folder("in");
    DropFile(in + "/faces.rtf", ReadFileBytes(test::FixturePath("richtext/pages-word-faces.rtf")));
    auto p = Profile("P", in);
    p[sfRtfUsePaperSize] = "0";
    for (int f : {sfRtfMarginTop, sfRtfMarginBottom, sfRtfMarginLeft, sfRtfMarginRight})
        p[f] = "-1";
    auto engine = Run({p});
    const std::string pdf = Output(*engine, "faces.RTF");
    ASSERT_FALSE(pdf.empty());
    const std::string fonts = RunTool("pdffonts", {pdf}).Output;
    EXPECT_NE(fonts.find("Carlito"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Caladea"), std::string::npos) << fonts;
    auto ours = LinesOf(WordsOf(pdf));
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(ours[1].size(), theirs.size());
    // Each line where LibreOffice puts it: within the line gap of the face (Carlito's is 2.4 points),
    // which the engine puts above a line and LibreOffice below it; and the first paragraph's lines
    // stand as far apart as LibreOffice's.
    for (size_t i = 0; i < theirs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i + 1);
        EXPECT_EQ(ours[1][i].Text, theirs[i].Text);
        EXPECT_NEAR(ours[1][i].Top, theirs[i].Top, 3);
    }
    EXPECT_NEAR((ours[1][5].Top - ours[1][0].Top) / 5, (theirs[5].Top - theirs[0].Top) / 5, 0.05);
}

TEST_F(RichTextJobsCups, ChineseJapaneseAndKoreanTextPrintsItsGlyphs) {
    // In the families Windows documents name for these scripts, which fontconfig does not know,
    // and in the profile's Latin face: the glyphs reach the page (read back as characters) in a
    // face that has them.
    const std::string in = World->Folder("in");
    const std::string text = "日本語のテキスト 中文文本 한국어 텍스트";
    DropFile(in + "/cjk.txt", text + "\n");
    DropFile(in + "/cjk.rtf", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fnil\fcharset128 MS Mincho;})"
                              R"({\f1\fnil\fcharset134 SimSun;}{\f2\fnil\fcharset129 Malgun Gothic;}})"
                              R"(\f0\uc1\u26085?\u26412?\u35486?\par)"
                              R"(\f1\u20013?\u25991?\par)"
                              R"(\f2\u54620?\u44397?\u50612?\par})");
    auto engine = Run({Profile("P", in)});
    struct TCase {
        const char* File;
        std::vector<std::string> Texts;
    } cases[] = {{"cjk.TXT", {text}}, {"cjk.RTF", {"日本語", "中文", "한국어"}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = Output(*engine, c.File);
        if (pdf.empty())
            continue;
        for (const std::string& t : c.Texts)
            EXPECT_NE(ReadPdfText(pdf).find(t), std::string::npos) << t << "\n" << ReadPdfText(pdf);
        const std::string fonts = RunTool("pdffonts", {pdf}).Output;
        EXPECT_NE(fonts.find("WenQuanYi"), std::string::npos) << fonts;
    }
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
        // The print routine's own line names the file too.
        const std::string routine = name.ends_with("RTF") ? "PrintRTF" : "PrintTXT - exception handler";
        EXPECT_NE(log.find(routine + " (failed: " + in + "/" + locked + ")\r\n"), std::string::npos) << log;
    }
}

TEST_F(RichTextJobsCups, ATextJobsDocumentTakesAFewBytesForEachByteOfText) {
    // A text file's characters all have the job's font; its document keeps no attribute for each
    // of them (once 16 bytes beside the character's 4, about 24 bytes for each byte of a log). What
    // the store counts against the allocation limit stays a small multiple of the file, layout's
    // passes included, and every line still reaches the paper.
    const std::string in = World->Folder("in");
    std::string log, oneLine;
    for (int i = 0; i < 6000; ++i)
        log += "2026-12-13 01:" + std::to_string(10 + i % 50) + " INFO worker-" + std::to_string(i % 16) +
               " request " + std::to_string(i) + " handled in " + std::to_string(i % 997) + " ms\n";
    for (int i = 0; i < 4000; ++i)
        oneLine += "lorem ipsum dolor sit amet " + std::to_string(i) + " ";
    DropFile(in + "/log.txt", log);
    DropFile(in + "/oneline.txt", oneLine);
    auto engine = Run({Profile("P", in)});
    struct TCase {
        const char* File;
        std::size_t Bytes;
        const char* First;
        const char* Last;
    } cases[] = {
        {"log.TXT", log.size(), "request 0 handled in 0 ms", "request 5999 handled in 17 ms"},
        {"oneline.TXT", oneLine.size(), "lorem ipsum dolor sit amet 0", "amet 3999"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string pdf = Output(*engine, c.File);
        if (pdf.empty())
            continue;
        const double perByte = double(engine->StorePeak[c.File]) / double(c.Bytes);
        EXPECT_GT(perByte, 1.0);
        EXPECT_LT(perByte, 12.0);
        const std::string text = ReadPdfText(pdf);
        EXPECT_NE(text.find(c.First), std::string::npos);
        EXPECT_NE(text.find(c.Last), std::string::npos);
    }
    // The log's 6,000 lines at 68 lines a page.
    EXPECT_EQ(ReadPdfInfo(Output(*engine, "log.TXT")).Pages, 89);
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
