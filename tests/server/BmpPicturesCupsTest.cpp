// BMP pictures of every kind on the pages of HTML and RTF jobs, printed by the server on a private
// PDF printer of the test scheduler: runs of 8 and 4 bits, 16 bits as 5-5-5 and with 5-6-5 masks.
// Each picture reaches the PDF at its own size (pdfimages -list), with the pixels the imaging
// library reads from the same file (pdfimages -png).
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "imaging/BitmapGraphic.h"
#include "platform/Stream.h"
#include "support/BmpFiles.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

namespace kx {
namespace {

using test::DropFile;
using test::RunTool;
using test::ServerWorld;

const test::TBmpKind* const Kinds[] = {&test::BmpRle8, &test::BmpRle4, &test::Bmp555, &test::Bmp565};

// The four pictures, 40 x 30 pixels each, as files.
std::vector<std::string> PictureFiles() {
    std::vector<std::string> files;
    for (const test::TBmpKind* kind : Kinds)
        files.push_back(test::MakeBmp(test::BmpTestPicture(40, 30), *kind));
    return files;
}

// What the imaging library reads from a BMP file.
QImage ImagingDecode(const std::string& file) {
    TStringStream stream(file);
    TBitmapGraphic image;
    image.SingleLoadFromStream(stream, 0);
    QImage out(image.Width(), image.Height(), QImage::Format_RGB32);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            out.setPixel(x, y, 0xFF000000u | image.GetRGB(x, y));
    return out;
}

// One image of a PDF: its size and coding as pdfimages lists them, and its pixels.
struct TPdfImage {
    int Width = 0, Height = 0;
    std::string Encoding;
    QImage Pixels;
};

std::vector<TPdfImage> PdfImages(const std::string& pdf) {
    std::vector<TPdfImage> images;
    std::istringstream lines(RunTool("pdfimages", {"-list", pdf}).Output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.size() >= 9 && f[2] == "image")
            images.push_back({std::stoi(f[3]), std::stoi(f[4]), f[8], {}});
    }
    test::TempDir dir;
    RunTool("pdfimages", {"-png", pdf, dir / "i"});
    for (std::size_t i = 0; i < images.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "i-%03zu.png", i);
        images[i].Pixels.load(QString::fromStdString(dir / name));
        images[i].Pixels = images[i].Pixels.convertToFormat(QImage::Format_RGB32);
    }
    return images;
}

// How far the pixels of two pictures of one size lie apart: the largest difference of a channel, the
// mean difference of the channels, and the largest difference of a channel's mean over a block of
// 10 x 10 pixels (what JPEG coding keeps: it loses detail, not the colour of an area).
struct TDistance {
    int Max = 0;
    double Mean = 0;
    double Blocks = 0;
};

TDistance Distance(const QImage& a, const QImage& b) {
    TDistance d;
    long sum = 0;
    auto channels = [](QRgb c) { return std::array<int, 3>{qRed(c), qGreen(c), qBlue(c)}; };
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const auto p = channels(a.pixel(x, y)), q = channels(b.pixel(x, y));
            for (int c = 0; c < 3; ++c) {
                d.Max = std::max(d.Max, std::abs(p[c] - q[c]));
                sum += std::abs(p[c] - q[c]);
            }
        }
    d.Mean = double(sum) / (3.0 * a.width() * a.height());
    constexpr int Block = 10;
    for (int by = 0; by < a.height(); by += Block)
        for (int bx = 0; bx < a.width(); bx += Block) {
            std::array<long, 3> inA{}, inB{};
            int n = 0;
            for (int y = by; y < std::min(a.height(), by + Block); ++y)
                for (int x = bx; x < std::min(a.width(), bx + Block); ++x, ++n)
                    for (int c = 0; c < 3; ++c) {
                        inA[std::size_t(c)] += channels(a.pixel(x, y))[std::size_t(c)];
                        inB[std::size_t(c)] += channels(b.pixel(x, y))[std::size_t(c)];
                    }
            for (int c = 0; c < 3; ++c)
                d.Blocks =
                    std::max(d.Blocks, std::abs(double(inA[std::size_t(c)] - inB[std::size_t(c)])) / n);
        }
    return d;
}

class BmpPicturesCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-bmp");

    // Prints the files of one folder on the test printer, on A4: HTML pages and RTF documents, and BMP
    // files as jobs of their own when asked (else they are the pictures of the pages).
    void Print(const std::map<std::string, std::string>& files, bool bmpJobs = false) {
        const std::string folder = World->Folder("pictures");
        for (const auto& [name, bytes] : files)
            DropFile(folder + "/" + name, bytes);
        auto profile = ServerWorld::Profile("Pictures", folder);
        ServerWorld::PrintHtmlOn(profile, Out->Name(), {10, 10, 10, 10});
        profile[sfRtfPrinter] = Out->Name();
        if (bmpJobs)
            profile[sfBmpPrinter] = Out->Name();
        for (int f : {sfRtfResize, sfRtfOrientation, sfRtfPaperWidth, sfRtfPaperHeight})
            profile[f] = SettingsFieldDefault(f).value();
        profile[sfRtfUsePaperSize] = "1";
        test::CollectAndPrint(*World, {profile});
    }

    // The job's PDF holds the four pictures in their order, each 40 x 30 pixels and with the pixels
    // the imaging library reads from its file. Pictures coded as JPEG in the PDF are allowed the
    // differences of that coding (its blur of edges: a mean of about 6 here, where a picture upside
    // down, mirrored or with its channels swapped lies more than 30 away), but not a change of the
    // colour of an area; all others, one step a channel.
    void ExpectPictures(const std::string& title, const std::vector<std::string>& files) {
        const std::string pdf = test::JobOutput(*Out, title);
        ASSERT_FALSE(pdf.empty()) << title << " did not print\n" << World->ErrorLog();
        const std::vector<TPdfImage> images = PdfImages(pdf);
        ASSERT_EQ(images.size(), files.size()) << RunTool("pdfimages", {"-list", pdf}).Output;
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(Kinds[i]->Name);
            EXPECT_EQ(images[i].Width, 40);
            EXPECT_EQ(images[i].Height, 30);
            const QImage expected = ImagingDecode(files[i]);
            ASSERT_EQ(images[i].Pixels.size(), expected.size());
            const TDistance d = Distance(images[i].Pixels, expected);
            if (images[i].Encoding == "jpeg") {
                EXPECT_LE(d.Mean, 10.0);
                EXPECT_LE(d.Blocks, 4.0);
            } else {
                EXPECT_LE(d.Max, 1) << images[i].Encoding;
            }
        }
    }
};

TEST_F(BmpPicturesCups, AnHtmlPageShowsEveryKindOfBmp) {
    const std::vector<std::string> files = PictureFiles();
    std::map<std::string, std::string> drop;
    std::string page = "<html><body><p>BMP pictures</p>";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        drop[name] = files[i];
        page += "<img src=\"" + name + "\"> ";
    }
    drop["page.htm"] = page + "</body></html>";
    Print(drop);
    ExpectPictures("page.HTML", files);
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(BmpPicturesCups, AnRtfDocumentShowsEveryKindOfBmp) {
    // Each picture as RTF holds a BMP: the DIB after the file's 14-byte header, in hexadecimal.
    const std::vector<std::string> files = PictureFiles();
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 BMP pictures\\par\n";
    for (const std::string& file : files) {
        rtf += "{\\pict\\dibitmap0\\picw40\\pich30\\picwgoal600\\pichgoal450\n";
        static const char* const digits = "0123456789abcdef";
        for (std::size_t i = 14; i < file.size(); ++i) {
            rtf += digits[std::uint8_t(file[i]) >> 4];
            rtf += digits[std::uint8_t(file[i]) & 15];
            if ((i - 13) % 64 == 0)
                rtf += '\n';
        }
        rtf += "}\\par\n";
    }
    Print({{"pictures.rtf", rtf + "}"}});
    ExpectPictures("pictures.RTF", files);
    EXPECT_EQ(World->ErrorLog(), "");
}

// A BMP job whose runs are cut short fails with the reason in the error log, naming its file, which
// stays; the whole file beside it prints.
TEST_F(BmpPicturesCups, ADamagedBmpJobIsLoggedWithItsReason) {
    const std::string runs = test::MakeBmp(test::BmpTestPicture(40, 30), test::BmpRle8);
    Print({{"cut.bmp", runs.substr(0, runs.size() - 9)}, {"whole.bmp", runs}}, true);
    const std::string folder = World->Folder("pictures");
    EXPECT_FALSE(test::JobOutput(*Out, "whole.BMP").empty()) << World->ErrorLog();
    EXPECT_EQ(test::FilesIn(folder), std::vector<std::string>{"cut_kx@lk_BMP"});
    EXPECT_NE(World->ErrorLog().find("Bitmap image is not valid: the run-length data ends inside a run (" +
                                     folder + "/cut_kx@lk_BMP)"),
              std::string::npos)
        << World->ErrorLog();
}

} // namespace
} // namespace kx
