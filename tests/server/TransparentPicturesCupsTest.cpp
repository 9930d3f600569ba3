// PNG pictures with transparency on the pages the server prints (HTML pages, HTML mail, RTF
// documents, PNG jobs), on a private PDF printer of the test scheduler: clear and translucent pixels
// show the white paper beneath them, not the colour a file stores under them. What reached paper is read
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
#include <png.h>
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

// A PNG chunk: its length, type, data and check sum.
std::string PngChunk(const std::string& type, const std::string& data) {
    auto be32 = [](uLong v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string body = type + data;
    return be32(data.size()) + body +
           be32(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
}

// A palette PNG of 24 x 12 pixels at a depth of 1, 2, 4 or 8 bits in sRGB, as optimisers write them:
// stripes of every entry of a palette whose entry 0 is black, with a tRNS chunk of the alphas given
// (after the palette, or before it when asked).
std::string PalettePng(int depth, const std::vector<int>& alpha, bool trnsFirst = false) {
    const int w = 24, h = 12, entries = 1 << depth;
    std::string palette = std::string(3, '\0');
    for (int i = 1; i < entries; ++i)
        palette += std::string{char(37 * i % 256), char((90 + 53 * i) % 256), char((200 + 227 * i) % 256)};
    std::string rows;
    for (int y = 0; y < h; ++y) {
        rows += '\0'; // no filter
        std::string row((w * depth + 7) / 8, '\0');
        for (int x = 0; x < w; ++x) {
            const int index = (x / 2 + y) % entries, bit = x * depth;
            row[std::size_t(bit / 8)] = char(row[std::size_t(bit / 8)] | index << (8 - depth - bit % 8));
        }
        rows += row;
    }
    std::string packed(compressBound(uLong(rows.size())), '\0');
    uLongf size = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             uLong(rows.size()));
    packed.resize(size);
    std::string trns;
    for (int a : alpha)
        trns += char(a);
    const std::string header{0, 0, 0, char(w), 0, 0, 0, char(h), char(depth), 3, 0, 0, 0};
    const std::string plte = PngChunk("PLTE", palette), transparency = PngChunk("tRNS", trns);
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + PngChunk("sRGB", std::string(1, '\0')) +
           (trnsFirst ? transparency + plte : plte + transparency) + PngChunk("IDAT", packed) +
           PngChunk("IEND", "");
}

// A PNG file composited on white by libpng's own simplified reading (in linear light, as the file's
// colour space asks); null when it cannot read the file.
QImage LibpngOnWhite(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return {};
    image.format = PNG_FORMAT_RGB;
    QImage out(int(image.width), int(image.height), QImage::Format_RGB888);
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, out.bits(), out.bytesPerLine(), nullptr)) {
        png_image_free(&image);
        return {};
    }
    return out.convertToFormat(QImage::Format_RGB32);
}

// The one picture of a PDF's first page as poppler's cairo output embeds it in an SVG file: its pixels
// at its own size with their colour table applied (pdfimages writes a picture of one bit in black and
// white, whatever its colours).
QImage SvgPicture(const std::string& pdf) {
    test::TempDir dir;
    RunTool("pdftocairo", {"-svg", "-f", "1", "-l", "1", pdf, dir / "page.svg"});
    const std::string svg = test::ReadFileBytes(dir / "page.svg"), mark = "data:image/png;base64,";
    const std::size_t at = svg.find(mark);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + mark.size(), to = svg.find('"', from);
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(svg.substr(from, to - from))),
                            "PNG");
}

// An RTF document of a PNG picture at its own size (15 twips a pixel), in hexadecimal, in a paragraph
// of its own below two empty ones.
std::string PngBlipDocument(const std::string& png, int width, int height) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\\par\\par\n"
                      "{\\pict\\pngblip\\picw" +
                      std::to_string(width) + "\\pich" + std::to_string(height) + "\\picwgoal" +
                      std::to_string(width * 15) + "\\pichgoal" + std::to_string(height * 15) + "\n";
    static const char* const digits = "0123456789abcdef";
    for (const char c : png) {
        rtf += digits[std::uint8_t(c) >> 4];
        rtf += digits[std::uint8_t(c) & 15];
    }
    return rtf + "}\\par\n}";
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

    // Prints the files of one folder on the test printer: HTML pages, messages and RTF documents,
    // and PNG files as jobs of their own (at their own size) when asked (else they are the pictures
    // of the pages).
    void Print(const std::map<std::string, std::string>& files, bool pngJobs = false) {
        const std::string folder = World->Folder("pictures");
        for (const auto& [name, bytes] : files)
            test::DropFile(folder + "/" + name, bytes);
        auto profile = Profile("pictures", Out->Name());
        if (pngJobs) {
            profile[sfPngPrinter] = Out->Name();
            for (int f : {sfPngUsePaperSize, sfPngPaperWidth, sfPngPaperHeight, sfPngPrintMode})
                profile[f] = SettingsFieldDefault(f).value();
        }
        test::CollectAndPrint(*World, {profile});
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
    // It prints as a PNG job prints the file.
    Print({{"logo.rtf", PngBlipDocument(Logo(), 40, 30)}});
    const QImage expected = LogoOnPaper();
    ASSERT_EQ(expected.pixel(0, 0), qRgb(255, 255, 255));
    ExpectLogo("logo.RTF", expected, false);
    EXPECT_EQ(World->ErrorLog(), "");
}

// Palette PNGs of every depth with a tRNS chunk, as PNG jobs and in RTF documents: their clear and
// translucent pixels print as the file composited on white, whatever the depth. So do files whose
// tRNS chunk the PNG library passes over (longer than the palette, or before it: opaque, with a line
// in the error log), and one whose entries are all clear.
TEST_F(TransparentPicturesCups, PalettePngsWithTransparencyPrintOnWhiteAtEveryDepth) {
    struct TCase {
        std::string Name;
        std::string Png;
    };
    std::vector<TCase> cases;
    for (int depth : {1, 2, 4, 8}) {
        // Partly clear: 0, 85, 170, 255, 84, ... for the first (at most 16) entries; the rest opaque.
        std::vector<int> partly;
        for (int i = 0; i < std::min(1 << depth, 16); ++i)
            partly.push_back(i * 85 % 256);
        cases.push_back({"one" + std::to_string(depth), PalettePng(depth, {0})});
        cases.push_back({"partly" + std::to_string(depth), PalettePng(depth, partly)});
    }
    cases.push_back({"longtrns", PalettePng(2, {0, 128, 255, 255, 0, 0})});
    cases.push_back({"trnsfirst", PalettePng(2, {0, 128}, true)});
    cases.push_back({"allclear", PalettePng(2, {0, 0, 0, 0})});
    std::map<std::string, std::string> files;
    for (const TCase& c : cases) {
        files[c.Name + ".png"] = c.Png;
        files[c.Name + ".rtf"] = PngBlipDocument(c.Png, 24, 12);
    }
    Print(files, true);
    for (const TCase& c : cases) {
        const QImage expected = LibpngOnWhite(c.Png);
        ASSERT_EQ(expected.size(), QSize(24, 12));
        for (const std::string& title : {c.Name + ".PNG", c.Name + ".RTF"}) {
            SCOPED_TRACE(title);
            const std::string pdf = test::JobOutput(*Out, title);
            ASSERT_FALSE(pdf.empty()) << title << " did not print\n" << World->ErrorLog();
            const std::vector<test::TPdfPicture> pictures = test::ReadPdfPictures(pdf);
            ASSERT_EQ(pictures.size(), 1u) << RunTool("pdfimages", {"-list", pdf}).Output;
            EXPECT_LE(test::PixelDifference(SvgPicture(pdf), expected), 8) << pictures[0].Kind;
        }
    }
    // The chunks the library passes over are named in the error log, with the file.
    const std::string log = World->ErrorLog(), folder = World->Folder("pictures");
    const std::pair<const char*, const char*> passedOver[] = {{"longtrns", "invalid"},
                                                              {"trnsfirst", "out of place"}};
    for (const auto& [name, reason] : passedOver)
        for (const char* type : {"PNG", "RTF"})
            EXPECT_NE(log.find(std::string("libpng: tRNS: ") + reason + " (" + folder + "/" + name +
                               "_kx@lk_" + type + ")\r\n"),
                      std::string::npos)
                << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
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
