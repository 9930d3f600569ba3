// BMP pictures of every kind on the pages of HTML and RTF jobs, printed by the server on a private
// PDF printer of the test scheduler: runs of 8 and 4 bits, 16 bits as 5-5-5 and with 5-6-5 masks.
// Each picture reaches the PDF at its own size and without loss, with exactly the pixels the imaging
// library reads from the same file (pdfimages -png).
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "imaging/BitmapGraphic.h"
#include "platform/Stream.h"
#include "support/BmpFiles.h"
#include "support/PdfPictures.h"

#include <QImage>
#include <gtest/gtest.h>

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

    // The job's PDF holds the four pictures in their order, each 40 x 30 pixels, coded without
    // loss, and with exactly the pixels the imaging library reads from its file.
    void ExpectPictures(const std::string& title, const std::vector<std::string>& files) {
        const std::string pdf = test::JobOutput(*Out, title);
        ASSERT_FALSE(pdf.empty()) << title << " did not print\n" << World->ErrorLog();
        const std::vector<test::TPdfPicture> pictures = test::ReadPdfPictures(pdf);
        ASSERT_EQ(pictures.size(), files.size()) << RunTool("pdfimages", {"-list", pdf}).Output;
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(Kinds[i]->Name);
            EXPECT_EQ(pictures[i].Pixels.size(), QSize(40, 30));
            EXPECT_EQ(pictures[i].Kind.find("jpeg"), std::string::npos) << pictures[i].Kind;
            EXPECT_EQ(test::PixelDifference(pictures[i].Pixels, ImagingDecode(files[i])), 0)
                << pictures[i].Kind;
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
