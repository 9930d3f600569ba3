// PNG pictures with transparency on the pages the server prints (HTML pages, HTML mail, RTF
// documents), on a private PDF printer of the test scheduler: clear and translucent pixels show the
// white paper beneath them, not the colour a file stores under them. What reached paper is read
// back with poppler: the picture's place on the rendered page (pdftoppm) against the file
// composited on white, and the picture coded without loss at its own size (pdfimages). Pages whose
// pictures are only clear or opaque where they are not opaque stay text on a PostScript printer.
#include "server/JobEngine.h"

#include "../platform/graphics/MetafileRecords.h"
#include "PrintedPages.h"
#include "ServerFixture.h"
#include "imaging/PngGraphic.h"
#include "imaging/codecs/GifLzw.h"
#include "platform/core/Stream.h"
#include "support/PdfPictures.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kx {
namespace {

using test::RunTool;
using test::ServerWorld;

// A 40 x 30 red disc with soft edges on clear pixels that the file stores black, whose background
// chunk (white in the fixture) suggests black for a screen.
std::string Logo() {
    std::string png = test::ReadFileBytes(test::FixturePath("pictures/logo-alpha.png"));
    const size_t at = png.find("bKGD");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos)
        return png;
    png.replace(at + 4, 6, 6, '\0');
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at), 10);
    png.replace(at + 10, 4, std::string{char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)});
    return png;
}

// The logo as a browser shows it on white: drawn on white by Qt's PNG reader.
QImage LogoOnWhite() {
    const QImage picture = QImage::fromData(QByteArray::fromStdString(Logo()), "PNG");
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    return out;
}

// The logo as the imaging library reads it for paper (the PNG image jobs' reading).
QImage LogoOnPaper() {
    TStringStream stream(Logo());
    TPngGraphic png;
    png.CompositeOnPaper();
    png.SingleLoadFromStream(stream, 0);
    QImage out(png.Width(), png.Height(), QImage::Format_RGB32);
    for (int y = 0; y < png.Height(); ++y)
        for (int x = 0; x < png.Width(); ++x)
            out.setPixel(x, y, 0xFF000000u | png.GetRGB(x, y));
    return out;
}

// The box of the clearly red pixels of an image; empty when there are none.
QRect RedBox(const QImage& image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The pictures are placed at 96 pixels an inch; the page is rendered at four times that.
constexpr int Zoom = 4;

// The top three inches of the first page (where the pictures are) rendered at 4 x 96 dpi.
QImage RenderedPage(const std::string& pdf) {
    test::TempDir dir;
    RunTool("pdftoppm", {"-r", std::to_string(96 * Zoom), "-f", "1", "-l", "1", "-H",
                         std::to_string(3 * 96 * Zoom), "-singlefile", "-png", pdf, dir / "page"});
    return QImage(QString::fromStdString(dir / "page.png")).convertToFormat(QImage::Format_RGB32);
}

// The ink of an image's area (each channel's distance from white, added up).
std::array<std::int64_t, 3> Ink(const QImage& image, const QRect& area) {
    std::array<std::int64_t, 3> ink{};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            ink[0] += 255 - qRed(p);
            ink[1] += 255 - qGreen(p);
            ink[2] += 255 - qBlue(p);
        }
    return ink;
}

// How far the ink of the picture's place on the rendered page (found by the red disc, with a few
// white pixels round it) lies from the ink of the expected picture, in percent of the picture's
// ink, the channel that lies farthest. Resampling the picture onto the page's pixels moves ink
// about but keeps nearly all of it; clear pixels printed dark add ink.
int InkDifference(const std::string& pdf, const QImage& expected) {
    const QImage page = RenderedPage(pdf);
    const QRect onPage = RedBox(page), inPicture = RedBox(expected);
    EXPECT_FALSE(onPage.isEmpty()) << "no red on the page";
    if (onPage.isEmpty())
        return 100;
    const QRect place = QRect(onPage.topLeft() - inPicture.topLeft() * Zoom, expected.size() * Zoom)
                            .adjusted(-2 * Zoom, -2 * Zoom, 2 * Zoom, 2 * Zoom);
    const auto ours = Ink(page, place.intersected(page.rect())), theirs = Ink(expected, expected.rect());
    const std::int64_t total = theirs[0] + theirs[1] + theirs[2];
    std::int64_t most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(ours[size_t(c)] / (Zoom * Zoom) - theirs[size_t(c)]));
    return int(most * 100 / std::max<std::int64_t>(total, 1));
}

class TransparentPicturesCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-alpha");

    // The profile that prints the files of a folder on a printer, on A4: HTML pages, messages and
    // RTF documents.
    std::map<int, std::string> Profile(const std::string& folder, const std::string& printer) const {
        auto profile = ServerWorld::Profile("Pictures " + printer, World->Folder(folder));
        ServerWorld::PrintHtmlOn(profile, printer, {10, 10, 10, 10});
        profile[sfMailEnabled] = "1";
        profile[sfMailPattern] = "*.eml";
        profile[sfRtfPrinter] = printer;
        for (int f : {sfRtfResize, sfRtfOrientation, sfRtfPaperWidth, sfRtfPaperHeight})
            profile[f] = SettingsFieldDefault(f).value();
        profile[sfRtfUsePaperSize] = "1";
        return profile;
    }

    // Prints the files of one folder on the test printer.
    void Print(const std::map<std::string, std::string>& files) {
        const std::string folder = World->Folder("pictures");
        for (const auto& [name, bytes] : files)
            test::DropFile(folder + "/" + name, bytes);
        test::CollectAndPrint(*World, {Profile("pictures", Out->Name())});
    }

    // The job's PDF holds the logo at its own size, coded without loss (a soft mask of its alpha
    // when it is kept, as the file's alpha exactly), and its page shows it as expected.
    void ExpectLogo(const std::string& title, const QImage& expected, bool softMask) {
        SCOPED_TRACE(title);
        const std::string pdf = test::JobOutput(*Out, title);
        ASSERT_FALSE(pdf.empty()) << title << " did not print\n" << World->ErrorLog();
        const std::vector<test::TPdfPicture> pictures = test::ReadPdfPictures(pdf);
        ASSERT_EQ(pictures.size(), 1u) << RunTool("pdfimages", {"-list", pdf}).Output;
        EXPECT_EQ(pictures[0].Pixels.size(), QSize(40, 30));
        EXPECT_EQ(pictures[0].Kind.find("jpeg"), std::string::npos) << pictures[0].Kind;
        if (softMask) {
            ASSERT_FALSE(pictures[0].Mask.isNull());
            const QImage alpha = QImage::fromData(QByteArray::fromStdString(Logo()), "PNG")
                                     .convertToFormat(QImage::Format_Alpha8);
            ASSERT_EQ(pictures[0].Mask.size(), alpha.size());
            for (int y = 0; y < alpha.height(); ++y)
                ASSERT_EQ(std::memcmp(pictures[0].Mask.constScanLine(y), alpha.constScanLine(y),
                                      size_t(alpha.width())),
                          0)
                    << "row " << y;
        } else {
            EXPECT_EQ(test::PixelDifference(pictures[0].Pixels, expected), 0);
        }
        EXPECT_LE(InkDifference(pdf, expected), 3);
    }
};

TEST_F(TransparentPicturesCups, AnHtmlPageAndAMailShowAPngWithAlphaOnWhite) {
    Print({{"page.htm", "<html><body><p><br><br><img src=\"logo.png\"></p></body></html>"},
           {"back.htm", "<html><body><p><br><br></p><div style=\"background-image: url(logo.png); "
                        "background-repeat: no-repeat; width: 120px; height: 60px\"></div></body></html>"},
           {"logo.png", Logo()},
           {"msg.eml", "From: Shop <shop@example.com>\r\nSubject: Logo\r\n"
                       "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
                       "--R\r\nContent-Type: text/html\r\n\r\n"
                       "<html><body><p><br><br><img src=\"cid:logo\"></p></body></html>\r\n"
                       "--R\r\nContent-Type: image/png\r\nContent-ID: <logo>\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" +
                           QByteArray::fromStdString(Logo()).toBase64().toStdString() + "\r\n--R--\r\n"}});
    ExpectLogo("page.HTML", LogoOnWhite(), true);
    ExpectLogo("msg_eml.HTML", LogoOnWhite(), true);
    // As a box's background picture.
    const std::string back = test::JobOutput(*Out, "back.HTML");
    EXPECT_LE(InkDifference(back, LogoOnWhite()), 3);
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(TransparentPicturesCups, AnRtfPngBlipShowsItsClearPartsWhite) {
    // The file as the picture's data, in hexadecimal, in a paragraph of its own below two empty
    // ones. It prints as a PNG job prints the file.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\\par\\par\n"
                      "{\\pict\\pngblip\\picw40\\pich30\\picwgoal600\\pichgoal450\n";
    static const char* const digits = "0123456789abcdef";
    for (const char c : Logo()) {
        rtf += digits[std::uint8_t(c) >> 4];
        rtf += digits[std::uint8_t(c) & 15];
    }
    Print({{"logo.rtf", rtf + "}\\par\n}"}});
    const QImage expected = LogoOnPaper();
    ASSERT_EQ(expected.pixel(0, 0), qRgb(255, 255, 255));
    ExpectLogo("logo.RTF", expected, false);
    EXPECT_EQ(World->ErrorLog(), "");
}

// A 24 x 16 GIF of a red bar on clear pixels (its transparent colour, stored black).
std::string ClearGif() {
    std::string gif = std::string("GIF89a") + char(24) + '\0' + char(16) + '\0' + char(0x81) + '\0' + '\0';
    gif += std::string("\0\0\0\xFF\0\0\0\0\0\0\0\0", 12); // black, red and two unused colours
    gif += std::string("\x21\xF9\x04\x01\0\0\0\0", 8);    // colour 0 transparent
    gif += std::string(",\0\0\0\0", 5) + char(24) + '\0' + char(16) + '\0' + '\0';
    std::vector<std::uint8_t> pixels(24 * 16, 0);
    for (int y = 4; y < 12; ++y)
        for (int x = 2; x < 22; ++x)
            pixels[size_t(y * 24 + x)] = 1;
    TStringStream data;
    EncodeGIFImageData(data, gcLZW, 2, 4, pixels.data(), false, 16, 24);
    return gif + data.DataString() + ";";
}

// What a PostScript printer's job holds, read back through Ghostscript (ps2pdf): the fonts its
// words are drawn in (poppler cannot read the words themselves back: the fonts carry no table of
// their characters), and the width of its widest picture in pixels. A page turned into one
// picture has no fonts, and its picture is as wide as the page.
struct TPostScriptJob {
    int Fonts = 0;
    int WidestPicture = 0;
};

TPostScriptJob ReadPostScript(const std::string& ps) {
    test::TempDir dir;
    const std::string pdf = dir / "job.pdf";
    EXPECT_EQ(RunTool("ps2pdf", {ps, pdf}).ExitCode, 0);
    TPostScriptJob job;
    // Each list has two lines of headings.
    std::istringstream fonts(RunTool("pdffonts", {pdf}).Output);
    std::string line;
    for (int n = 0; std::getline(fonts, line); ++n)
        job.Fonts += n >= 2 && !line.empty();
    std::istringstream list(RunTool("pdfimages", {"-list", pdf}).Output);
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string page, num, type;
        int width = 0;
        if (fields >> page >> num >> type >> width && std::isdigit(static_cast<unsigned char>(page[0])))
            job.WidestPicture = std::max(job.WidestPicture, width);
    }
    return job;
}

// Pictures that are only clear or opaque (the sign of a picture not printed, a GIF's transparent
// colour, a metafile's icon drawn through its mask) keep their alpha as a stencil mask, not as a
// soft mask: a PostScript printer's filter then keeps the page's words as text instead of turning
// the page into one picture. A PNG with levels of alpha keeps its soft mask of 8 bits.
TEST_F(TransparentPicturesCups, PagesWithClearOrOpaquePicturesStayTextOnAPostScriptPrinter) {
    std::string icon;
    static const char* const digits = "0123456789abcdef";
    for (const char c : test::IconWmf(0, test::SrcInvert)) {
        icon += digits[std::uint8_t(c) >> 4];
        icon += digits[std::uint8_t(c) & 15];
    }
    const std::map<std::string, std::string> files = {
        {"onoff-remote.htm", "<html><body><h1>Heading of the page</h1><p>A paragraph before the picture.</p>"
                             "<p><img src=\"http://example.invalid/logo.png\" alt=\"logo\"></p>"
                             "<p>Every word of this page stays text.</p></body></html>"},
        {"onoff-gif.htm", "<html><body><p>Words beside a GIF <img src=\"clear.gif\"> with a clear colour.</p>"
                          "</body></html>"},
        {"clear.gif", ClearGif()},
        {"onoff-icon.rtf",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 An icon of an object:\\par\n"
         "{\\pict\\wmetafile8\\picw1270\\pich1270\\picwgoal1440\\pichgoal1440\n" +
             icon + "}\\par Words after the icon.\\par}"},
        {"onoff-alpha.htm", "<html><body><p>Words beside <img src=\"logo.png\"> a picture with alpha.</p>"
                            "</body></html>"},
        {"logo.png", Logo()},
    };
    for (const char* folder : {"pdf", "ps"})
        for (const auto& [name, bytes] : files)
            test::DropFile(World->Folder(folder) + "/" + name, bytes);
    test::CollectAndPrint(*World, {Profile("pdf", Out->Name()), Profile("ps", "kx-ps")});

    const struct {
        const char* Title;
        const char* Mask; // the mask of the page's picture, as pdfimages lists it
    } pages[] = {
        {"onoff-remote.HTML", "mask"},
        {"onoff-gif.HTML", "mask"},
        {"onoff-icon.RTF", "mask"},
        {"onoff-alpha.HTML", "smask"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.Title);
        const std::string pdf = test::JobOutput(*Out, page.Title);
        ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
        const auto pictures = test::ReadPdfPictures(pdf);
        ASSERT_EQ(pictures.size(), 1u) << RunTool("pdfimages", {"-list", pdf}).Output;
        EXPECT_EQ(pictures[0].MaskType, page.Mask);
        if (page.Mask == std::string("smask")) {
            // Levels between clear and opaque: a byte a pixel.
            const QImage& mask = pictures[0].Mask;
            bool between = false;
            for (int y = 0; y < mask.height(); ++y)
                for (int x = 0; x < mask.width(); ++x)
                    between = between || (mask.scanLine(y)[x] > 0 && mask.scanLine(y)[x] < 255);
            EXPECT_TRUE(between);
        }

        const int job = test::JobByTitle("kx-ps", page.Title);
        ASSERT_NE(job, 0);
        ASSERT_EQ(WaitForJob("kx-ps", job), IPP_JSTATE_COMPLETED);
        const TPostScriptJob ps = ReadPostScript(JobOutputPath("kx-ps", job));
        if (page.Mask == std::string("mask")) {
            // Text, and no picture of the page: the picture is at most a few hundred pixels wide.
            EXPECT_GE(ps.Fonts, 1);
            EXPECT_LT(ps.WidestPicture, 400);
        }
    }
    // The icon (an inch, 6 pixels of the rendered page a pixel of its own) prints as a white page
    // with a black outline: its top edge is the first long dark run on the page.
    test::TempDir dir;
    RunTool("pdftoppm", {"-r", "96", "-f", "1", "-l", "1", "-singlefile", "-gray",
                         test::JobOutput(*Out, "onoff-icon.RTF"), dir / "icon"});
    const QImage rendered = QImage(QString::fromStdString(dir / "icon.pgm"));
    auto dark = [&rendered](int x, int y) { return qGray(rendered.pixel(x, y)) < 100; };
    int top = -1, left = 0, right = 0;
    for (int y = 0; y < rendered.height() && top < 0; ++y)
        for (int x = 0, run = 0; x < rendered.width(); ++x) {
            run = dark(x, y) ? run + 1 : 0;
            if (run == 50) {
                top = y;
                left = x - 49;
                for (right = x; right + 1 < rendered.width() && dark(right + 1, y);)
                    ++right;
                break;
            }
        }
    ASSERT_GE(top, 0) << "no outline";
    EXPECT_NEAR(right - left + 1, 60, 2);
    const int middle = top + 40;
    EXPECT_TRUE(dark(left + 2, middle) && dark(right - 2, middle)) << "the outline's sides";
    EXPECT_FALSE(dark((left + right) / 2, middle)) << "inside the page";
    EXPECT_FALSE(dark(left - 6, middle) || dark(right + 6, middle)) << "round the page";
    // The remote picture is named, once on each printer.
    const std::string log = World->ErrorLog();
    EXPECT_EQ(log.find("Pictures not printed: http://example.invalid/logo.png"), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

} // namespace
} // namespace kx
