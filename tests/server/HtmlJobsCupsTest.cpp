// HTML jobs printed by the server in this process, headless, on a private PDF printer of the test
// scheduler: the profile's margins and page and file texts, the pictures a page names (and what
// becomes of their files), pictures outside the job's folder left alone, and the minimum length.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "platform/core/Files.h"
#include "support/PdfPictures.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::DropFile;
using test::FilesIn;
using test::ReadFileBytes;
using test::ServerWorld;

// A PNG picture of one colour, 60 x 30 pixels.
std::string Picture(QRgb colour) {
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(colour);
    test::TempDir dir;
    image.save(QString::fromStdString(dir / "p.png"), "PNG");
    return ReadFileBytes(dir / "p.png");
}

class HtmlJobsCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-htmljob");

    // A profile whose HTML files print on the test printer on A4 with margins (mm: top, left,
    // right, bottom), the page-number text "HPage:" and the file-name text "FFile:".
    std::map<int, std::string> Profile(const std::string& name, const std::string& folder,
                                       std::array<int, 4> margins = {10, 10, 10, 10}) const {
        auto p = ServerWorld::Profile(name, folder);
        ServerWorld::PrintHtmlOn(p, Out->Name(), margins);
        p[sfHtmlPageText] = "HPage:";
        p[sfHtmlFileText] = "FFile:";
        return p;
    }

    std::unique_ptr<JobEngine> Run(const std::vector<std::map<int, std::string>>& profiles) {
        return test::CollectAndPrint<JobEngine>(*World, profiles);
    }

    std::string Output(const std::string& title) { return test::JobOutput(*Out, title); }
};

TEST_F(HtmlJobsCups, PagesPrintWithTheirPicturesMarginsAndPageAndFileTexts) {
    // Page a: margins of 20 mm top and bottom, 10 mm on the sides, the page number in the header
    // and the full file name in the footer. Page b: 40 mm on top and on the left, the texts the
    // other way round with the short file name, and pictures that stay and are copied to the move
    // folder (which takes the printed page too).
    const std::string a = World->Folder("a"), b = World->Folder("b"), moved = World->Folder("moved");
    const std::string page = "<html><head><title>Own title</title></head><body><p>HELLOHTML</p>"
                             "<img src=\"pic.png\"><img src=\"images/a%20b.png\"></body></html>";
    for (const std::string& folder : {a, b}) {
        fs::create_directories(folder + "/images");
        DropFile(folder + "/pic.png", Picture(qRgb(220, 20, 20)));
        DropFile(folder + "/images/a b.png", Picture(qRgb(20, 20, 220)));
    }
    DropFile(a + "/a.htm", page);
    DropFile(b + "/b.htm", page);
    auto pa = Profile("A", a, {20, 10, 10, 20});
    auto pb = Profile("B", b, {40, 40, 10, 20});
    pb[sfHtmlPageText] = "FPage:";
    pb[sfHtmlFileText] = "HFile:";
    pb[sfHtmlShortFileName] = "1";
    pb[sfHtmlKeepImages] = "1";
    pb[sfHtmlMoveFolder] = moved;
    auto engine = Run({pa, pb});

    // The job carries the file's name, not the page's title.
    const std::string pdfA = Output("a.HTML"), pdfB = Output("b.HTML");
    ASSERT_FALSE(pdfA.empty()) << World->ErrorLog();
    ASSERT_FALSE(pdfB.empty()) << World->ErrorLog();
    EXPECT_EQ(ReadPdfInfo(pdfA).Pages, 1);
    const auto wordsA = test::PdfWords(pdfA), wordsB = test::PdfWords(pdfB);
    const test::TPdfWord* textA = test::FindWord(wordsA, "HELLOHTML");
    const test::TPdfWord* textB = test::FindWord(wordsB, "HELLOHTML");
    ASSERT_TRUE(textA && textB);
    // Millimetres became centimetres: 30 mm more on the left, 20 mm more on top.
    EXPECT_NEAR(textB->X - textA->X, 30 / 25.4 * 72, 1.5);
    EXPECT_NEAR(textB->Y - textA->Y, 20 / 25.4 * 72, 1.5);

    const std::string textOfA = ReadPdfText(pdfA), textOfB = ReadPdfText(pdfB);
    EXPECT_NE(textOfA.find("Page: 1"), std::string::npos) << textOfA;
    EXPECT_NE(textOfA.find("File: " + a + "/a.HTML"), std::string::npos) << textOfA;
    EXPECT_NE(textOfB.find("Page: 1"), std::string::npos) << textOfB;
    EXPECT_NE(textOfB.find("File: b"), std::string::npos) << textOfB;
    EXPECT_EQ(textOfB.find("b.HTML"), std::string::npos) << textOfB;
    EXPECT_EQ(textOfB.find(b + "/"), std::string::npos) << textOfB;
    // Header above the page's text, footer below it.
    const test::TPdfWord* pageA = test::FindWord(wordsA, "Page:");
    const test::TPdfWord* fileA = test::FindWord(wordsA, "File:");
    const test::TPdfWord* pageB = test::FindWord(wordsB, "Page:");
    const test::TPdfWord* fileB = test::FindWord(wordsB, "File:");
    ASSERT_TRUE(pageA && fileA && pageB && fileB);
    EXPECT_LT(pageA->Y, textA->Y);
    EXPECT_GT(fileA->Y, 700);
    EXPECT_LT(fileB->Y, textB->Y);
    EXPECT_GT(pageB->Y, 700);

    // Both pictures reached paper, the one named with "%20" too.
    for (const std::string& pdf : {pdfA, pdfB}) {
        const test::TColours colours = test::CountColours(pdf, 1, 72);
        EXPECT_GT(colours.Red, 500) << pdf;
        EXPECT_GT(colours.Blue, 500) << pdf;
    }
    // Without a move folder the pictures are gone with the page; with leave-images and a move
    // folder they stay and a copy of each went to the move folder, in its sub-folder.
    EXPECT_EQ(FilesIn(a), (std::vector<std::string>{"images"}));
    EXPECT_TRUE(FilesIn(a + "/images").empty());
    EXPECT_EQ(FilesIn(b), (std::vector<std::string>{"images", "pic.png"}));
    EXPECT_EQ(FilesIn(b + "/images"), (std::vector<std::string>{"a b.png"}));
    // The copy of a picture from a sub-folder lands in the same sub-folder of the move folder.
    EXPECT_EQ(FilesIn(moved), (std::vector<std::string>{"b.HTML", "images", "pic.png"}));
    EXPECT_EQ(FilesIn(moved + "/images"), (std::vector<std::string>{"a b.png"}));
}

// The run command's printer cannot print the outer 36 pt of A4's height (18 pt of its width). A
// margin inside that edge, or one that leaves less room than the header or footer line takes,
// grows to hold the line: the file name prints above the first text line and the page number
// below the last, on the printable page; a margin that holds the line stays as it is.
TEST_F(HtmlJobsCups, HeaderAndFooterLinesKeepClearOfTheText) {
    constexpr double PrintableTop = 36, PrintableBottom = 842 - 36;
    std::string page = "<html><body>";
    for (int p = 0; p < 60; ++p)
        page += "<p>Paragraph " + std::to_string(p) + " of the page.</p>";
    page += "</body></html>";
    for (int top : {10, 15, 30}) {
        SCOPED_TRACE("margins of " + std::to_string(top) + " mm");
        const std::string in = World->Folder("in" + std::to_string(top));
        const std::string name = "m" + std::to_string(top);
        DropFile(in + "/" + name + ".htm", page);
        auto p = Profile("P", in, {top, 10, 10, top});
        p[sfHtmlPageText] = "FPage:";
        p[sfHtmlFileText] = "HFile:";
        auto engine = Run({p});
        const std::string pdf = Output(name + ".HTML");
        ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
        const auto words = test::PdfWords(pdf);
        const int pages = ReadPdfInfo(pdf).Pages;
        ASSERT_GE(pages, 2);
        for (int n = 1; n <= pages; ++n) {
            SCOPED_TRACE("page " + std::to_string(n));
            const test::TPdfWord *file = nullptr, *number = nullptr;
            for (const test::TPdfWord& w : words) {
                if (w.Page == n && w.Text == "File:")
                    file = &w;
                if (w.Page == n && w.Text == "Page:")
                    number = &w;
            }
            ASSERT_TRUE(file && number);
            double textTop = 1e9, textBottom = 0;
            for (const test::TPdfWord& w : words)
                if (w.Page == n && std::abs(w.Y - file->Y) > 1 && std::abs(w.Y - number->Y) > 1) {
                    textTop = std::min(textTop, w.Y);
                    textBottom = std::max(textBottom, w.Y2);
                }
            EXPECT_GE(file->Y, PrintableTop);
            EXPECT_LE(file->Y2, textTop) << "File: " << file->Y << "-" << file->Y2;
            EXPECT_GE(number->Y, textBottom) << "Page: " << number->Y << "-" << number->Y2;
            EXPECT_LE(number->Y2, PrintableBottom);
            if (top == 30 && n == 1) { // the profile's margin holds the line: the text starts there
                EXPECT_NEAR(textTop, 30 / 25.4 * 72, 4);
            }
        }
    }
}

TEST_F(HtmlJobsCups, PicturesOutsideTheJobsFolderAreNeitherReadNorMovedNorDeleted) {
    const std::string outside = World->Folder("outside");
    const std::string h = World->Folder("h"), k = World->Folder("k"), kMoved = World->Folder("k-moved");
    const std::string secret = Picture(qRgb(220, 20, 20));
    for (const char* name : {"rel.png", "abs.png", "url.png", "x.png"})
        DropFile(outside + "/" + name, secret);
    fs::create_directory_symlink(outside, h + "/link");
    fs::create_directory_symlink(outside, k + "/link");
    DropFile(h + "/other_kx@lk_TIFF", "a queued job's file");
    DropFile(h + "/inside.png", Picture(qRgb(20, 20, 220)));
    const std::string hostile = "<img src=\"../outside/rel.png\"><img src=\"" + outside +
                                "/abs.png\"><img src=\"file://" + outside +
                                "/url.png\"><img src=\"link/x.png\"><img src=\"sub/../../outside/rel.png\">"
                                "<img src=\"other_kx@lk_TIFF\">";
    // h deletes what it reads; k copies what it reads to its move folder, which shows any read
    // of /etc/passwd without harming it.
    DropFile(h + "/h.htm", "<html><body><p>HOSTILE</p>" + hostile + "<img src=\"inside.png\"></body></html>");
    // k's move folder holds a link where a picture's sub-folder would go: nothing is made through it.
    fs::create_directories(k + "/deep/er");
    DropFile(k + "/deep/er/in.png", Picture(qRgb(20, 20, 220)));
    fs::create_directory_symlink(outside, kMoved + "/deep");
    DropFile(k + "/k.htm", "<html><body><p>HOSTILE</p>" + hostile +
                               "<img src=\"/etc/passwd\"><img src=\"deep/er/in.png\"></body></html>");
    struct stat passwdBefore {};
    ASSERT_EQ(::stat("/etc/passwd", &passwdBefore), 0);
    auto ph = Profile("H", h);
    auto pk = Profile("K", k);
    pk[sfHtmlKeepImages] = "1";
    pk[sfHtmlMoveFolder] = kMoved;
    auto engine = Run({ph, pk});

    const std::string pdfH = Output("h.HTML"), pdfK = Output("k.HTML");
    ASSERT_FALSE(pdfH.empty()) << World->ErrorLog();
    ASSERT_FALSE(pdfK.empty()) << World->ErrorLog();
    EXPECT_NE(ReadPdfText(pdfH).find("HOSTILE"), std::string::npos);
    // None of the outside pictures was printed; the inside one was.
    EXPECT_EQ(test::CountColours(pdfH, 1, 72).Red, 0);
    EXPECT_EQ(test::CountColours(pdfK, 1, 72).Red, 0);
    EXPECT_GT(test::CountColours(pdfH, 1, 72).Blue, 500);
    for (const char* name : {"rel.png", "abs.png", "url.png", "x.png"})
        EXPECT_EQ(ReadFileBytes(outside + "/" + name), secret) << name;
    EXPECT_EQ(ReadFileBytes(h + "/other_kx@lk_TIFF"), "a queued job's file");
    EXPECT_FALSE(fs::exists(h + "/inside.png"));
    EXPECT_EQ(FilesIn(kMoved), (std::vector<std::string>{"deep", "in.png", "k.HTML"}));
    EXPECT_FALSE(fs::exists(outside + "/er"));
    struct stat passwdAfter {};
    ASSERT_EQ(::stat("/etc/passwd", &passwdAfter), 0);
    EXPECT_EQ(passwdAfter.st_size, passwdBefore.st_size);
    EXPECT_EQ(passwdAfter.st_mtim.tv_sec, passwdBefore.st_mtim.tv_sec);
    // One line for each page names its pictures, each with why it was not read.
    const std::string named = "../outside/rel.png: outside the job's folder; " + outside +
                              "/abs.png: outside the job's folder; file://" + outside +
                              "/url.png: outside the job's folder; link/x.png: outside the job's folder; "
                              "sub/../../outside/rel.png: outside the job's folder; other_kx@lk_TIFF: "
                              "another job's file";
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("Pictures not printed: " + named + " (" + h + "/h.HTML)\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Pictures not printed: " + named + "; /etc/passwd: outside the job's folder (" + k +
                       "/k.HTML)\r\n"),
              std::string::npos)
        << log;
}

TEST_F(HtmlJobsCups, APageShorterThanTheMinimumGoesUnprintedAndAMissingPictureIsLogged) {
    struct TCase {
        const char* Folder;
        const char* MinLength;
        bool Printed;
    } cases[] = {{"min100", "100", false}, {"min0", "0", true}, {"none", "-1", true}};
    std::vector<std::map<int, std::string>> profiles;
    for (const TCase& c : cases) {
        const std::string folder = World->Folder(c.Folder);
        DropFile(folder + "/tiny.htm", "<p>tiny</p>"); // 11 bytes
        auto p = Profile(c.Folder, folder);
        p[sfHtmlMinLength] = c.MinLength;
        p[sfPrintLog] = "1";
        profiles.push_back(p);
    }
    // Pictures that are not there: one named three times, one in a folder that is not there, a
    // link to a picture in the folder (never read through), and a folder.
    const std::string gone = World->Folder("gone");
    DropFile(gone + "/real.png", Picture(qRgb(220, 20, 20)));
    fs::create_symlink(gone + "/real.png", gone + "/l.png");
    fs::create_directory(gone + "/dir.png");
    DropFile(gone + "/gone.htm", "<p>GONE</p><img src=\"missing.png\"><img src=\"missing.png\">"
                                 "<img src=\"images/none.png\"><img src=\"l.png\"><img src=\"dir.png\">"
                                 "<img src=\"missing.png\">");
    profiles.push_back(Profile("gone", gone));
    auto engine = Run(profiles);

    for (const TCase& c : cases) {
        const std::string folder = World->Folder(c.Folder);
        // Printed or not, the file went and the print log has its line.
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"print.log"})) << c.Folder;
        EXPECT_NE(ReadFileBytes(folder + "/print.log").find(folder + "/tiny.HTML"), std::string::npos);
    }
    EXPECT_EQ(test::JobsByTitle(Out->Name(), "tiny.HTML").size(), 2u);
    const std::string pdf = Output("gone.HTML");
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(ReadPdfText(pdf).find("GONE"), std::string::npos);
    EXPECT_EQ(test::CountColours(pdf, 1, 72).Red, 0);
    const std::string log = World->ErrorLog();
    EXPECT_NE(
        log.find("Pictures not printed: missing.png: File does not exist; images/none.png: File does not "
                 "exist; l.png: a link; dir.png: not a file (" +
                 gone + "/gone.HTML)\r\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("Pictures not printed", log.find("Pictures not printed") + 1), std::string::npos)
        << log;
}

// What a page names but cannot print is logged in one short line: a data: URL (some 20 KB of
// it) by what it is, and a picture without pixels, 0 x 1,000,000,000 in 65 bytes, refused at its
// header and kept; the page prints its text on one page. A style sheet in a list item is read as
// one and not printed.
TEST_F(HtmlJobsCups, PicturesThatCannotPrintAreLoggedShortlyAndStyleSheetsNeverPrint) {
    const std::string in = World->Folder("in");
    // Pixels that do not compress: some 20 KB once written as a data: URL.
    QImage noise(90, 60, QImage::Format_RGB32);
    std::uint32_t random = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            random = random * 1103515245u + 12345u;
            noise.setPixel(x, y, QRgb(random >> 8));
        }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    const std::string data = "data:image/png;base64," + png.toBase64().toStdString();
    ASSERT_GT(data.size(), 20000u);
    const std::string empty = ReadFileBytes(test::FixturePath("html/png/width0-4GB-alloc.png"));
    DropFile(in + "/empty.png", empty);
    DropFile(in + "/page.htm",
             "<html><body><p>BEFORE</p><ul><li>One</li><li><style>.x a { color:red; }</style>"
             "</li></ul><img src=\"" +
                 data +
                 "\"><img src=\"empty.png\"><p>AFTER</p>"
                 "</body></html>");
    auto engine = Run({Profile("P", in)});

    const std::string pdf = Output("page.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    const std::string text = ReadPdfText(pdf);
    for (const char* word : {"BEFORE", "One", "AFTER"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    EXPECT_EQ(text.find("color"), std::string::npos) << text;
    EXPECT_EQ(text.find('>'), std::string::npos) << text;
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1);
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"empty.png"});
    EXPECT_EQ(ReadFileBytes(in + "/empty.png"), empty);
    const std::string line = "Pictures not printed: a data: URL (not shown); empty.png: The picture has no "
                             "pixels: 0 x 1000000000. (" +
                             in + "/page.HTML)\r\n";
    EXPECT_EQ(World->ErrorLog(), line);
    EXPECT_LT(line.size(), 300u);
}

TEST_F(HtmlJobsCups, PicturesWhoseDataCannotFillThemPrintAsTheBrokenSignInOneLogLine) {
    // Files of a few bytes whose headers claim millions of pixels (a page of them once printed
    // 1,571 pages, or took minutes and 700 MB): the page prints its text on one page, each such
    // picture as the broken-picture sign, one log line tells why, and their files stay. A sound
    // picture beside them prints and goes as usual.
    const std::string in = World->Folder("in");
    const char* const damaged[] = {"png/tall-5x1507331-empty.png", "png/wide-1048589x11-empty.png",
                                   "png/square-10000-empty.png", "gif/frame-65535x1023.gif"};
    std::string page = "<html><body><p>BEFORE</p>";
    std::vector<std::string> kept;
    for (const char* fixture : damaged) {
        const std::string name = fs::path(fixture).filename().string();
        DropFile(in + "/" + name, ReadFileBytes(test::FixturePath(std::string("html/") + fixture)));
        page += "<img src=\"" + name + "\">";
        kept.push_back(name);
    }
    DropFile(in + "/red.png", Picture(qRgb(220, 20, 20)));
    DropFile(in + "/page.htm", page + "<img src=\"red.png\"><p>AFTER</p></body></html>");
    auto engine = Run({Profile("P", in)});

    const std::string pdf = Output("page.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1);
    const std::string text = ReadPdfText(pdf);
    for (const char* word : {"BEFORE", "AFTER"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    EXPECT_GT(test::CountColours(pdf, 1, 72).Red, 500);
    // Every picture in the PDF holds data, and the page renders without a word from poppler.
    for (const auto& picture : test::ReadPdfPictures(pdf)) {
        EXPECT_FALSE(picture.File.empty()) << picture.Kind;
        EXPECT_FALSE(picture.Pixels.isNull()) << picture.Kind;
    }
    test::TempDir dir;
    const test::ToolResult rendered =
        test::RunTool("sh", {"-c", "pdftoppm -r 30 \"$0\" \"$1\" 2>&1", pdf, dir / "page"});
    EXPECT_EQ(rendered.ExitCode, 0);
    EXPECT_EQ(rendered.Output, "");

    const std::string tooShort = " pixels cannot come from 8 bytes of data: the file is truncated or damaged";
    EXPECT_EQ(World->ErrorLog(), "Pictures not printed: tall-5x1507331-empty.png: PNG image of 5 x 1507331" +
                                     tooShort + "; wide-1048589x11-empty.png: PNG image of 1048589 x 11" +
                                     tooShort + "; square-10000-empty.png: PNG image of 10000 x 10000" +
                                     tooShort +
                                     "; frame-65535x1023.gif: TGif: GIF frame of 65535 x 1023 pixels cannot "
                                     "come from 10 bytes of data: the file is truncated or damaged (" +
                                     in + "/page.HTML)\r\n");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FilesIn(in), kept);
}

// A page's pictures reach the PDF as their files' pixels, none of them coded again as JPEG: sharp
// colour bands, a whole picture 70,000 pixels wide (more than a JPEG can hold), and a black-and-white
// scan kept as 8-bit grey, which goes one bit a pixel; a JPEG photograph goes as its file. The page
// renders without a word from poppler.
TEST_F(HtmlJobsCups, PagePicturesPrintAsTheirFilesPixels) {
    const std::string in = World->Folder("in");
    QImage bands(210, 60, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 30, 220), qRgb(250, 240, 0)};
    for (int y = 0; y < bands.height(); ++y)
        for (int x = 0; x < bands.width(); ++x)
            bands.setPixel(x, y, colours[(x / 5 + y / 20) % 4]);
    test::TempDir made;
    ASSERT_TRUE(bands.save(QString::fromStdString(made / "bands.png"), "PNG"));
    QImage photo(90, 60, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 2, 100 + y, (x * y) % 200));
    ASSERT_TRUE(photo.save(QString::fromStdString(made / "photo.jpg"), "JPEG", 80));
    const std::string wide = test::FixturePath("html/png/picture-70000x4.png");
    const std::string scan = test::FixturePath("imaging/grey8-black-and-white-page.png");
    DropFile(in + "/bands.png", ReadFileBytes(made / "bands.png"));
    DropFile(in + "/wide.png", ReadFileBytes(wide));
    DropFile(in + "/scan.png", ReadFileBytes(scan));
    DropFile(in + "/photo.jpg", ReadFileBytes(made / "photo.jpg"));
    DropFile(in + "/page.htm", "<html><body><p>PICTURES</p><img src=\"bands.png\"><br><img src=\"wide.png\">"
                               "<br><img src=\"scan.png\"><br><img src=\"photo.jpg\"></body></html>");
    auto engine = Run({Profile("P", in)});

    const std::string pdf = Output("page.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    EXPECT_EQ(World->ErrorLog().find("icture"), std::string::npos) << World->ErrorLog();
    const auto pictures = test::ReadPdfPictures(pdf);
    ASSERT_EQ(pictures.size(), 4u);
    const QImage expected[] = {bands, QImage(QString::fromStdString(wide)),
                               QImage(QString::fromStdString(scan))};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pictures[i].Kind.find("jpeg"), std::string::npos) << pictures[i].Kind;
        EXPECT_EQ(test::PixelDifference(pictures[i].Pixels, expected[i]), 0);
    }
    EXPECT_EQ(pictures[2].Kind, "gray 1 image");
    EXPECT_EQ(pictures[3].Kind, "rgb 8 jpeg");
    EXPECT_TRUE(pictures[3].File == ReadFileBytes(made / "photo.jpg"));
    const test::ToolResult rendered =
        test::RunTool("sh", {"-c", "pdftoppm -r 20 -png '" + pdf + "' " + (made / "page") + " 2>&1"});
    EXPECT_EQ(rendered.ExitCode, 0);
    EXPECT_EQ(rendered.Output, "");
}

TEST_F(HtmlJobsCups, ChineseJapaneseAndKoreanTextPrintsItsGlyphs) {
    // Text in the families Windows pages name for these scripts (which fontconfig does not know)
    // and in a Latin family prints with a face that has the glyphs.
    const std::string in = World->Folder("in");
    DropFile(in + "/cjk.htm", "<html><head><meta charset=\"utf-8\"></head><body>"
                              "<p style=\"font-family: 'MS Mincho'\">日本語の段落</p>"
                              "<p style=\"font-family: SimSun\">中文段落</p>"
                              "<p style=\"font-family: 'Malgun Gothic'\">한국어 단락</p>"
                              "<p style=\"font-family: Arial\">Latin 与 漢字</p></body></html>");
    auto engine = Run({Profile("P", in)});
    const std::string pdf = Output("cjk.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    const std::string text = ReadPdfText(pdf);
    for (const char* line : {"日本語の段落", "中文段落", "한국어 단락", "Latin 与 漢字"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const std::string fonts = test::RunTool("pdffonts", {pdf}).Output;
    EXPECT_NE(fonts.find("WenQuanYi"), std::string::npos) << fonts;
}

TEST_F(HtmlJobsCups, ALongTextPageTakesAsManyPagesAsChromium) {
    // Paragraphs of 16 px Liberation Serif on A4 with margins of 10 mm: lines of 18 px, as Chromium
    // sets them (not 20), so the page count stays within 5 percent of Chromium's.
    if (test::RunTool("chromium", {"--version"}).ExitCode != 0)
        GTEST_SKIP() << "chromium is not installed";
    const char* words[] = {"printer", "folder", "job",  "page",  "server", "queue", "letter", "report",
                           "table",   "line",   "word", "paper", "margin", "font",  "glyph",  "metric"};
    std::uint32_t seed = 5;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::string html =
        "<html><head><meta charset=\"utf-8\"><style>@page { size: A4; margin: 10mm } "
        "body { font-family: 'Liberation Serif'; font-size: 16px; margin: 0 }</style></head><body>";
    for (int p = 0; p < 150; ++p) {
        html += "<p>";
        for (int w = 0, n = 30 + int(next() % 90); w < n; ++w)
            html += std::string(words[next() % 16]) + " ";
        html += "</p>\n";
    }
    html += "</body></html>";
    const std::string in = World->Folder("in");
    DropFile(in + "/long.htm", html);
    test::TempDir peer;
    DropFile(peer / "long.html", html);
    const auto chromium = test::RunTool(
        "chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                     "--print-to-pdf=" + (peer / "long.pdf"), "file://" + (peer / "long.html")});
    ASSERT_EQ(chromium.ExitCode, 0) << chromium.Output;
    const int theirs = ReadPdfInfo(peer / "long.pdf").Pages;
    ASSERT_GT(theirs, 10);

    auto p = Profile("P", in);
    p[sfHtmlPageText] = p[sfHtmlFileText] = "";
    auto engine = Run({p});
    const std::string pdf = Output("long.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    const int ours = ReadPdfInfo(pdf).Pages;
    EXPECT_NEAR(ours, theirs, std::max(1.0, theirs * 0.05)) << "ours " << ours << ", Chromium's " << theirs;
}

} // namespace
} // namespace kx
