// BMP pictures of every kind on the pages of HTML and RTF jobs, printed by the server on a private
// PDF printer of the test scheduler: runs of 8 and 4 bits, 16 bits as 5-5-5 and with 5-6-5 masks.
// Each picture reaches the PDF at its own size and without loss, with exactly the pixels the imaging
// library reads from the same file (pdfimages -png). BMP jobs, pages and documents read one file
// alike; a DIB's colour table never shows as pixels; run-length data that claims far more pixels
// than it can hold is refused at once.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "bench/PeakMemory.h"
#include "imaging/BitmapGraphic.h"
#include "platform/core/Stream.h"
#include "platform/graphics/MetafileRecords.h"
#include "support/BmpFiles.h"
#include "support/PdfPictures.h"

#include <algorithm>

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

    // Prints the files of one folder on the test printer, on A4: HTML pages, RTF documents and WMF
    // files, and BMP files as jobs of their own when asked (else they are the pictures of the pages).
    void Print(const std::map<std::string, std::string>& files, bool bmpJobs = false) {
        const std::string folder = World->Folder("pictures");
        for (const auto& [name, bytes] : files)
            DropFile(folder + "/" + name, bytes);
        auto profile = ServerWorld::Profile("Pictures", folder);
        ServerWorld::PrintHtmlOn(profile, Out->Name(), {10, 10, 10, 10});
        profile[sfRtfPrinter] = Out->Name();
        profile[sfWmfPrinter] = Out->Name();
        if (bmpJobs)
            profile[sfBmpPrinter] = Out->Name();
        for (int f :
             {sfRtfResize, sfRtfOrientation, sfRtfPaperWidth, sfRtfPaperHeight, sfWmfUsePaperSize,
              sfWmfPaperWidth, sfWmfPaperHeight, sfBmpUsePaperSize, sfBmpPaperWidth, sfBmpPaperHeight})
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

// An RTF document of a line of text and pictures that are the DIBs of BMP files: each file less its
// 14-byte header, in hexadecimal.
std::string DibDocument(const std::vector<std::string>& files, const std::string& text = "BMP pictures") {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + text + "\\par\n";
    for (const std::string& file : files) {
        rtf += "{\\pict\\dibitmap0\\picwgoal600\\pichgoal450\n";
        static const char* const digits = "0123456789abcdef";
        for (std::size_t i = 14; i < file.size(); ++i) {
            rtf += digits[std::uint8_t(file[i]) >> 4];
            rtf += digits[std::uint8_t(file[i]) & 15];
            if ((i - 13) % 64 == 0)
                rtf += '\n';
        }
        rtf += "}\\par\n";
    }
    return rtf + "}";
}

// A placeable metafile of width x height units at 96 an inch whose one record (META_STRETCHDIB)
// stretches the DIB of a BMP file (the file less its 14-byte header), of dibWidth x dibHeight
// pixels, over all of it.
std::string StretchDibWmf(const std::string& file, int dibWidth, int dibHeight, int width, int height) {
    test::TWmf records;
    std::string params;
    for (int word : {0x0020, 0x00CC, 0, dibHeight, dibWidth, 0, 0, height, width, 0, 0})
        params += test::LittleEndian(std::uint32_t(word), 2);
    records.RecBytes(0x0F43, params + file.substr(14));
    std::string wmf = std::string("\xD7\xCD\xC6\x9A\0\0\0\0\0\0", 10) +
                      test::LittleEndian(std::uint32_t(width), 2) +
                      test::LittleEndian(std::uint32_t(height), 2) + std::string("\x60\0\0\0\0\0", 6);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum ^= std::uint16_t(std::uint8_t(wmf[i]) | std::uint8_t(wmf[i + 1]) << 8);
    return wmf + test::LittleEndian(sum, 2) + records.Records();
}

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
    const std::vector<std::string> files = PictureFiles();
    Print({{"pictures.rtf", DibDocument(files)}});
    ExpectPictures("pictures.RTF", files);
    EXPECT_EQ(World->ErrorLog(), "");
}

// A 24-bit DIB that carries a colour table of two (green) entries before its pixels, 8 x 4 pixels, left
// half red, right half blue: in an RTF document's picture and in a metafile's STRETCHDIB record it
// prints its own pixels, not its table's bytes.
TEST_F(BmpPicturesCups, ATrueColourDibWithAColourTablePrintsItsOwnPixels) {
    const std::string file = test::ReadFileBytes(test::FixturePath("imaging/rgb24-table2.bmp"));
    Print({{"dib.rtf", DibDocument({file}, "")}, {"dib.wmf", StretchDibWmf(file, 8, 4, 80, 40)}});
    const std::vector<QRgb> picture = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000,
                                       0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF};
    for (const char* title : {"dib.RTF", "dib.WMF"}) {
        SCOPED_TRACE(title);
        const std::string pdf = test::JobOutput(*Out, title);
        ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
        const std::vector<QRgb> cells = test::PictureCells(pdf, 8, 4);
        ASSERT_EQ(cells.size(), 32u);
        for (std::size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ(cells[i], picture[i % 8]) << "pixel " << i % 8 << ", " << i / 8;
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

// BMP files that the imaging library's reader once printed and the platform's refused: an OS/2 core
// header with 16 of its 256 colour entries before the pixels, a 16-byte OS/2 2.x header, and a
// biClrUsed of 305,402,420 (before 256 entries, and before 252). Each prints its own pixels as a BMP
// job, on an HTML page and in an RTF document (the DIB without the file's header, which says where the
// pixels start: a table whose header names no length that can be trusted holds the entries before
// the pixels at the DIB's end).
TEST_F(BmpPicturesCups, BmpJobsPagesAndDocumentsReadAFileAlike) {
    const QImage picture = test::BmpTestPicture(40, 30);
    // A core header names no table length: a BMP file says where its pixels start, and a document's
    // packed picture ends with them.
    const test::TBmpKind kinds[] = {
        {"core header, 16 of 256 entries", 8, 0, {}, false, 12, -1, 16},
        {"OS/2 2.x header of 16 bytes", 8, 0, {}, false, 16},
        {"biClrUsed 305,402,420", 8, 0, {}, false, 40, 305402420, 256},
        {"biClrUsed 305,402,420, 252 entries", 8, 0, {}, false, 40, 305402420, 252},
    };
    std::map<std::string, std::string> drop;
    std::string page = "<html><body><p>BMP pictures</p>";
    std::vector<std::string> inDocument;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const std::string name = "k" + std::to_string(i);
        const std::string file = test::MakeBmp(picture, kinds[i]);
        drop[name + ".bmp"] = file; // a job of its own
        drop[name + ".pic"] = file; // the page's
        page += "<img src=\"" + name + ".pic\"> ";
        inDocument.push_back(file);
    }
    drop["page.htm"] = page + "</body></html>";
    drop["pictures.rtf"] = DibDocument(inDocument);
    Print(drop, true);

    const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
    auto expect = [&](const std::string& title, std::size_t count) {
        SCOPED_TRACE(title);
        const std::string pdf = test::JobOutput(*Out, title);
        ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
        const std::vector<test::TPdfPicture> pictures = test::ReadPdfPictures(pdf);
        ASSERT_EQ(pictures.size(), count) << RunTool("pdfimages", {"-list", pdf}).Output;
        for (const test::TPdfPicture& p : pictures)
            EXPECT_EQ(test::PixelDifference(p.Pixels, expected), 0) << p.Kind;
    };
    for (std::size_t i = 0; i < std::size(kinds); ++i)
        expect("k" + std::to_string(i) + ".BMP", 1);
    expect("page.HTML", std::size(kinds));
    expect("pictures.RTF", std::size(kinds));
    EXPECT_EQ(World->ErrorLog(), "");
}

// DIBs whose colour count (biClrUsed) is damaged but small: more entries than the bit count uses and
// fewer than the DIB holds, before a table of the entries the bit count uses (or as many as the count
// says, or a short one before runs or before pixels with padding after them). Each prints its own
// pixels as a BMP job, on an HTML page, in an RTF document and in a metafile's STRETCHDIB record (a
// WMF job): a count over 2^bits says nothing of where the pixels start, and the header's image size
// does.
TEST_F(BmpPicturesCups, DamagedColourCountsReadAlikeEverywhere) {
    const test::TBmpKind kinds[] = {
        {"1 bit, biClrUsed 3", 1, 0, {}, false, 40, 3, 2},
        {"4 bits, biClrUsed 20", 4, 0, {}, false, 40, 20, 16},
        {"8 bits, biClrUsed 1,000", 8, 0, {}, false, 40, 1000, 256},
        {"4 bits, biClrUsed 20 before 20 entries", 4, 0, {}, false, 40, 20, 20},
        {"runs of 8 bits, biClrUsed 1,000 before 16 entries", 8, 1, {}, false, 40, 1000, 16},
        {"runs of 4 bits, biClrUsed 20 before 8 entries", 4, 2, {}, false, 40, 20, 8},
        {"8 bits, biClrUsed 1,000 before 16 entries, padded pixels", 8, 0, {}, false, 40, 1000, 16, false, 4},
    };
    std::map<std::string, std::string> drop;
    std::string page = "<html><body><p>BMP pictures</p>";
    std::vector<std::string> inDocument;
    std::vector<QImage> pictures;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const std::string name = "c" + std::to_string(i);
        // As many colours as the table holds, at most 16.
        pictures.push_back(test::BmpTestPicture(
            80, 60,
            kinds[i].BitCount == 1 ? 2 : int(std::clamp<std::int64_t>(kinds[i].TableEntries, 2, 16))));
        // Black and white at one bit: a one-bit picture of the PDF is read back as its bits.
        if (kinds[i].BitCount == 1)
            pictures.back().setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        const std::string file = test::MakeBmp(pictures.back(), kinds[i]);
        drop[name + ".bmp"] = file;
        drop[name + ".pic"] = file;
        drop[name + ".wmf"] = StretchDibWmf(file, 80, 60, 80, 60);
        page += "<img src=\"" + name + ".pic\"> ";
        inDocument.push_back(file);
    }
    drop["page.htm"] = page + "</body></html>";
    drop["pictures.rtf"] = DibDocument(inDocument);
    Print(drop, true);

    auto expect = [&](const std::string& title, const std::vector<std::size_t>& shown) {
        SCOPED_TRACE(title);
        const std::string pdf = test::JobOutput(*Out, title);
        ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
        const std::vector<test::TPdfPicture> printed = test::ReadPdfPictures(pdf);
        ASSERT_EQ(printed.size(), shown.size()) << RunTool("pdfimages", {"-list", pdf}).Output;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(kinds[shown[i]].Name);
            EXPECT_EQ(test::PixelDifference(printed[i].Pixels, pictures[shown[i]]), 0) << printed[i].Kind;
        }
    };
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        expect("c" + std::to_string(i) + ".BMP", {i});
        expect("c" + std::to_string(i) + ".WMF", {i});
        all.push_back(i);
    }
    expect("page.HTML", all);
    expect("pictures.RTF", all);
    EXPECT_EQ(World->ErrorLog(), "");
}

// An RLE8 file of 16 KB claiming 8,000 x 8,000 pixels, all of them end-of-row escapes, once made a page
// of minutes and 700 MB: the page prints at once with the picture left out, in one line of the log.
TEST_F(BmpPicturesCups, RunLengthDataClaimingFarMorePixelsThanItCanHoldIsRefusedAtOnce) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    const std::string bomb = test::ReadFileBytes(test::FixturePath("imaging/rle8-sparse-8000x8000.bmp"));
    const long before = test::PeakKb();
    Print({{"bomb.bmp", bomb},
           {"page.htm", "<html><body><p>BEFORE</p><img src=\"bomb.bmp\"><p>AFTER</p></body></html>"}});
    // Refused at its header, the picture is never made: what the page adds at the peak shows it,
    // on a machine of any speed.
    const long peakMb = (test::PeakKb() - before) / 1024;
    EXPECT_LT(peakMb, 300);
    const std::string pdf = test::JobOutput(*Out, "page.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    const std::string text = ReadPdfText(pdf);
    EXPECT_NE(text.find("AFTER"), std::string::npos) << text;
    const std::string folder = World->Folder("pictures");
    EXPECT_EQ(World->ErrorLog(),
              "Pictures not printed: bomb.bmp: Bitmap image is not valid: a picture of 8000 x 8000 "
              "pixels cannot come from 16002 bytes of run-length data (" +
                  folder + "/page.HTML)\r\n");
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
