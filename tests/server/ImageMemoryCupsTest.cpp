// What a PNG job costs the server in memory, from reading the file to the printed page, measured
// as the process's peak resident memory over the job: pictures that fit the allocation limit
// print at little more than their image (drawn in bands, never converted whole), a picture
// beyond it fails with the "Out of memory" line in the error log, and libpng's 57-byte crash files
// fail with little memory. The limit is lowered so that the bounds are cheap to check. A picture on
// an HTML page, in a mail and in an RTF document is held in its own depth from its file to the
// printer, and one that a page cannot hold so is left out with the pictures' line. A GIF animation
// and a GIF image job cost their first frame.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "bench/PeakMemory.h"
#include "imaging/JpegGraphic.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/printing/Printer.h"
#include "support/GifFiles.h"
#include "support/JpegFiles.h"
#include "support/PictureMessage.h"
#include "support/PngBomb.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cups/cups.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace kx {
namespace {

using test::ServerWorld;

constexpr std::uint64_t Limit = std::uint64_t(256) << 20;
constexpr long MiB = 1024; // in kilobytes

class ImageMemoryCups : public test::CupsTest {
protected:
    ServerWorld World;
    test::TestPrinter Out{"kx-mem"};

    struct TJob {
        long PeakKb = 0; // added over the job
        std::string Pdf; // empty when nothing printed
        std::string Log; // what the job added to the error log
    };

    // The newest job of the test printer (0 when it has none): the job of a page or an RTF document
    // is made by the engine's own printer object.
    int NewestJob() const {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Out.Name().c_str(), 0, CUPS_WHICHJOBS_ALL);
        int newest = 0;
        for (int i = 0; i < n; ++i)
            newest = std::max(newest, jobs[i].id);
        cupsFreeJobs(n, jobs);
        return newest;
    }

    using TProfile = std::map<int, std::string>;
    using TFiles = std::vector<std::pair<std::string, std::string>>;

    // Prints the file on its own, as a server of one profile whose PNG files go to the test
    // printer.
    TJob Print(const std::string& name, const std::string& bytes) {
        return Print(name + "-in", {{name, bytes}}, [this](TProfile& p) { p[sfPngPrinter] = Out.Name(); });
    }

    // Prints the files (name and bytes), dropped into a folder of their own, as a server of one
    // profile that setUp gives its printers.
    TJob Print(const std::string& folderName, const TFiles& files,
               const std::function<void(TProfile&)>& setUp) {
        const std::string folder = World.Folder(folderName);
        for (const auto& [name, bytes] : files)
            test::DropFile(folder + "/" + name, bytes);
        auto profile = ServerWorld::Profile("P", folder);
        setUp(profile);
        const std::size_t logBefore = World.ErrorLog().size();
        const int jobBefore = NewestJob();
        TJob job;
        test::ResetPeak();
        const long start = test::PeakKb();
        test::CollectAndPrint(World, {profile});
        job.PeakKb = test::PeakKb() - start;
        job.Log = World.ErrorLog().substr(logBefore);
        if (const int made = NewestJob(); made != jobBefore && WaitForJob(Out.Name(), made) != 0)
            job.Pdf = Out.OutputPath(made);
        return job;
    }

    // A way a picture file reaches the printer, and the line a picture left out on it has.
    struct TPath {
        const char* Name;
        TFiles Files;
        std::function<void(TProfile&)> SetUp;
        const char* Line;
    };

    // The ways a picture file (name, bytes, the MIME type of a mail's part) reaches a page: beside an
    // HTML page that shows it, as the picture of a mail's page and, when the blip of an RTF picture is
    // given, in an RTF document, shown 6 inches wide.
    std::vector<TPath> PathsOf(const std::string& name, const std::string& bytes, const char* type,
                               const char* blip);
};

int ImagesOn(const std::string& pdf) {
    const std::string list = test::RunTool("pdfimages", {"-list", pdf}).Output;
    int count = 0;
    for (std::size_t at = list.find(" image "); at != std::string::npos; at = list.find(" image ", at + 1))
        ++count;
    return count;
}

// The pictures a PDF draws as pdfimages lists them: size, bits a pixel and coding ("image" for
// pixels the printer coded, "jpeg" for a JPEG file's own data); masks are left out.
struct TListedPicture {
    int Width = 0, Height = 0, Bits = 0;
    std::string Coding;
};
std::vector<TListedPicture> ListedPictures(const std::string& pdf) {
    std::vector<TListedPicture> pictures;
    std::istringstream list(test::RunTool("pdfimages", {"-list", pdf}).Output);
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        // page, number, type, width, height, colour, components, bits, coding, ...
        if (w.size() > 8 && w[2] == "image" && std::isdigit(static_cast<unsigned char>(w[3][0])))
            pictures.push_back({std::stoi(w[3]), std::stoi(w[4]), std::stoi(w[7]), w[8]});
    }
    return pictures;
}

// Whether the PDF holds a picture of width x height pixels of that many bits a pixel (-1: any),
// coded so.
bool HoldsPicture(const std::string& pdf, int width, int height, int bits,
                  const std::string& coding = "image") {
    return std::ranges::any_of(ListedPictures(pdf), [&](const TListedPicture& p) {
        return p.Width == width && p.Height == height && (bits < 0 || p.Bits == bits) && p.Coding == coding;
    });
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        hex += digits[std::uint8_t(bytes[i]) >> 4];
        hex += digits[std::uint8_t(bytes[i]) & 15];
        if (i % 64 == 63)
            hex += "\r\n";
    }
    return hex;
}

std::vector<ImageMemoryCups::TPath> ImageMemoryCups::PathsOf(const std::string& name,
                                                             const std::string& bytes, const char* type,
                                                             const char* blip) {
    const auto html = [this](TProfile& p) { ServerWorld::PrintHtmlOn(p, Out.Name(), {10, 10, 10, 10}); };
    const std::string page = "<html><body><p>Picture</p><img src=\"" + name + "\"></body></html>";
    std::vector<TPath> paths = {
        {"page", {{name, bytes}, {"page.htm", page}}, html, "Pictures not printed: "},
        {"mail",
         {{"scan.eml", test::MessageShowingPicture(type, name, bytes)}},
         [html](TProfile& p) {
             html(p);
             p[sfMailEnabled] = "1";
             p[sfMailPattern] = "*.eml";
         },
         "Pictures not printed: "},
    };
    if (blip) {
        // A DIB is a BMP file without its file header.
        const std::string picture = std::string(blip) == "\\dibitmap0" ? bytes.substr(14) : bytes;
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Picture\\par{\\pict" +
                                std::string(blip) + "\\picwgoal8640\\pichgoal8640\r\n" + Hex(picture) +
                                "}\\par}";
        paths.push_back({"rtf",
                         {{"scan.rtf", rtf}},
                         [this](TProfile& p) { p[sfRtfPrinter] = Out.Name(); },
                         "A picture of the document is not printed: "});
    }
    return paths;
}

// A one-bit picture of 16,000 x 16,000 pixels is a file of 31 KB, and 32 MB held a bit a pixel:
// on an HTML page, in a mail and in an RTF document it prints as that, in its own depth, where it
// once took 4 bytes a pixel twice over (2 GB and 15 seconds). A picture that is larger than a page
// may hold in its own depth (8-bit grey of the same size: 256 MB) is left out with the pictures'
// line.
TEST_F(ImageMemoryCups, OneBitPictureOnPagesInMailAndInRtfPrintsInItsOwnDepth) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    const std::string picture = test::PngBomb({16000, 16000, 1, 0});
    ASSERT_LT(picture.size(), std::size_t(40000));
    const auto html = [this](TProfile& p) { ServerWorld::PrintHtmlOn(p, Out.Name(), {10, 10, 10, 10}); };
    const auto mail = [&html](TProfile& p) {
        html(p);
        p[sfMailEnabled] = "1";
        p[sfMailPattern] = "*.eml";
    };
    const std::string message =
        "From: Scanner <scan@example.com>\r\nSubject: Scan\r\n"
        "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n"
        "--B\r\nContent-Type: text/html\r\n\r\n"
        "<html><body><p>Scan</p><img src=\"cid:scan@x\"></body></html>\r\n"
        "--B\r\nContent-Type: image/png; name=\"scan.png\"\r\nContent-ID: <scan@x>\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        test::Base64Lines(picture) + "--B--\r\n";
    // Shown 6 inches wide, as a page's picture is; then a picture beyond the memory budget (RGBA of
    // 20,000 x 20,000 pixels), which is left out with a line.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Scan\\par{\\pict\\pngblip\\picw16000"
                            "\\pich16000\\picwgoal8640\\pichgoal8640\r\n" +
                            Hex(picture) + "}\\par{\\pict\\pngblip\\picwgoal1440\\pichgoal1440\r\n" +
                            Hex(test::PngBomb({20000, 20000, 8, 6})) + "}\\par}";
    struct TCase {
        const char* Name;
        TFiles Files;
        std::function<void(TProfile&)> SetUp;
        const char* Refused; // the pictures' line, when one is left out
    };
    const TCase cases[] = {
        {"page",
         {{"scan.png", picture},
          {"grey.png", test::PngBomb({16000, 16000, 8, 0})},
          {"page.htm", "<html><body><p>Scan</p><img src=\"scan.png\"><img src=\"grey.png\"></body></html>"}},
         html,
         "Pictures not printed: grey.png: PNG image of 16000 x 16000 pixels takes 256000000 bytes at 8 bits "
         "a "
         "pixel, more than the 134217728 bytes a picture on a page may take ("},
        {"mail", {{"scan.eml", message}}, mail, nullptr},
        {"rtf",
         {{"scan.rtf", rtf}},
         [this](TProfile& p) { p[sfRtfPrinter] = Out.Name(); },
         "A picture of the document is not printed: Out of memory: "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJob job = Print(c.Name, c.Files, c.SetUp);
        ASSERT_FALSE(job.Pdf.empty()) << job.Log;
        EXPECT_TRUE(HoldsPicture(job.Pdf, 16000, 16000, 1))
            << test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
        // (Shown at its own size, the picture is wider than the paper: the page says so too.)
        if (c.Refused)
            EXPECT_NE(job.Log.find(c.Refused), std::string::npos) << job.Log;
        else
            EXPECT_EQ(job.Log.find("Pictures not printed"), std::string::npos) << job.Log;
        // The picture a bit a pixel, a copy of it on its way to the coder, and the coder's rows.
        EXPECT_LT(job.PeakKb, 200 * MiB);
    }
}

// A JPEG of one grey (or colour) throughout: a few bytes for each block of pixels.
std::string PlainJpeg(int width, int height, bool colour) {
    TJpegGraphic jpeg;
    jpeg.NewImage(width, height, colour ? ifTrueColor : ifGray256, nullptr, 0, 0);
    std::memset(jpeg.Bits(), 200, std::size_t(jpeg.RowBytes()) * std::size_t(height));
    jpeg.Quality = 75;
    TStringStream file;
    jpeg.SaveToStream(file);
    return file.DataString();
}

// A BMP of width x height pixels coded as runs of 8 (or 4) bits: each row blank but for a short run
// of its second colour far to its right, as scanners write a page with a margin line. Its colour
// table holds black, white and, up to its entries, greys (as most writers give a picture of 8 bits
// all 256). Its header is of 40 bytes, or of 108 or 124 (whose fields past the 40 are zero).
std::string SparseRunsBmp(int width, int height, int bits = 8, std::uint32_t entries = 2,
                          std::uint32_t header = 40) {
    std::string rows;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 10; ++x)
            rows += std::string("\xFF\0", 2);
        rows += std::string("\x14\x01\0\0", 4);
    }
    rows += std::string("\0\x01", 2);
    std::string bmp = "BM";
    const auto le32 = [&bmp](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += char((v >> (8 * i)) & 0xFF);
    };
    const std::uint32_t offBits = 14 + header + 4 * entries;
    le32(std::uint32_t(offBits + rows.size()));
    le32(0);
    le32(offBits);
    for (const std::uint32_t v : {header, std::uint32_t(width), std::uint32_t(height)})
        le32(v);
    bmp += std::string("\x01\0", 2) + char(bits) + '\0';
    for (const std::uint32_t v : {bits == 4 ? 2u : 1u, std::uint32_t(rows.size()), 2835u, 2835u, entries, 0u})
        le32(v);
    bmp += std::string(header - 40, '\0');
    bmp += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
    for (std::uint32_t i = 2; i < entries; ++i)
        bmp += std::string(3, char(i)) + '\0';
    return bmp + rows;
}

// Small files of huge pictures on a page, in a mail and in an RTF document, each held within what a
// picture on a page may take in its own depth (128 MB), checked at its header: a JPEG is decoded at
// the largest scale that fits and prints its own data at its own size, a two-colour GIF prints in
// one bit a pixel, a picture beyond the limit (a run-length BMP of 24,000 x 24,000 pixels, a PNG
// with transparency that drawn through its mask takes 40 bits a pixel) is left out with its line
// before it is decoded, and photographs of 40 million pixels keep printing. These once took
// gigabytes and minutes (a grey JPEG of 16,000 x 16,000 pixels 2.2 GB on a page).
TEST_F(ImageMemoryCups, HugePicturesOfEveryKindPrintOrAreLeftOutWithinWhatAPageHolds) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    const test::TempDir photos;
    // A JPEG of several scans without its last one.
    const auto Cut = [](const std::string& jpeg) { return jpeg.substr(0, jpeg.rfind("\xFF\xDA")); };
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Type;    // of the mail's part
        const char* Blip;    // of the RTF picture, nullptr where RTF has none
        int Width, Height;   // printed at, in the PDF
        const char* Coding;  // "jpeg", "image"; nullptr for a picture left out
        const char* Refusal; // its line, when left out (in RTF the pictures of the document are
                             // composed on white: there a PNG with transparency prints)
        long MostKb;         // that a job printing it may add to the server's peak memory
    };
    const TCase cases[] = {
        {"grey.jpg", PlainJpeg(16000, 16000, false), "image/jpeg", "\\jpegblip", 16000, 16000, "jpeg",
         nullptr, 160 * MiB},
        {"photo.jpg", PlainJpeg(7300, 5500, true), "image/jpeg", "\\jpegblip", 7300, 5500, "jpeg", nullptr,
         250 * MiB},
        {"scan.gif", test::BlankGif({8000, 8000}), "image/gif", nullptr, 8000, 8000, "image", nullptr,
         160 * MiB},
        {"runs.bmp", SparseRunsBmp(24000, 24000), "image/bmp", "\\dibitmap0", 0, 0, nullptr,
         "BMP image of 24000 x 24000 pixels takes 576000000 bytes at 8 bits a pixel, more than the 134217728 "
         "bytes a picture on a page may take",
         0},
        {"grey.png", test::PngBomb({11500, 11500, 8, 0}), "image/png", "\\pngblip", 11500, 11500, "image",
         nullptr, 160 * MiB},
        {"alpha.png", test::PngBomb({5500, 5500, 8, 6}), "image/png", "\\pngblip", 5500, 5500, nullptr,
         "PNG image with transparency of 5500 x 5500 pixels takes 151250000 bytes at 40 bits a pixel, more "
         "than the 134217728 bytes a picture on a page may take",
         160 * MiB},
        // Progressive photographs whose coefficients take more than a picture on a page may (144 MB at
        // full-resolution colour, 136 MB at camera colour) print their own data as a baseline one
        // does, their pixels not decoded; one cut short between its scans is left out.
        {"p444.jpg", test::CjpegPhoto(photos.Path(), 6000, 4000, true, "1x1"), "image/jpeg", "\\jpegblip",
         6000, 4000, "jpeg", nullptr, 100 * MiB},
        {"p420.jpg", test::CjpegPhoto(photos.Path(), 8256, 5504, true, "2x2"), "image/jpeg", "\\jpegblip",
         8256, 5504, "jpeg", nullptr, 100 * MiB},
        {"cut.jpg", Cut(test::CjpegPhoto(photos.Path(), 6000, 4000, true, "1x1")), "image/jpeg", "\\jpegblip",
         0, 0, nullptr,
         "JPEG data ends after scan 9, before the picture is complete: the file is truncated or damaged", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.Bytes.size(), std::size_t(4) << 20);
        for (const TPath& path : PathsOf(c.Name, c.Bytes, c.Type, c.Blip)) {
            SCOPED_TRACE(path.Name);
            const TJob job = Print(std::string(c.Name) + "-" + path.Name, path.Files, path.SetUp);
            // The page itself prints either way, its text with the picture or the sign of one left out.
            ASSERT_FALSE(job.Pdf.empty()) << job.Log;
            const bool printed = c.Coding || (path.Name == std::string("rtf") && c.Width > 0);
            if (printed) {
                EXPECT_TRUE(HoldsPicture(job.Pdf, c.Width, c.Height, -1, c.Coding ? c.Coding : "image"))
                    << test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
                EXPECT_EQ(job.Log.find(path.Line), std::string::npos) << job.Log;
                EXPECT_LT(job.PeakKb, c.MostKb);
            } else {
                EXPECT_NE(job.Log.find(path.Line), std::string::npos) << job.Log;
                EXPECT_NE(job.Log.find(c.Refusal), std::string::npos) << job.Log;
                // Refused at its header, before anything was made for its pixels.
                EXPECT_LT(job.PeakKb, 50 * MiB);
            }
        }
    }

    // The run-length BMP's DIB drawn by a metafile of an RTF document (a plain WMF of a
    // META_STRETCHDIB record onto 2,000 x 2,000 units): the metafile prints without it, and the log
    // says so once.
    const std::string dib = SparseRunsBmp(24000, 24000).substr(14);
    std::string wmf;
    const auto le = [&wmf](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wmf += char((v >> (8 * i)) & 0xFF);
    };
    const std::uint32_t recordWords = std::uint32_t(14 + dib.size() / 2);
    for (const std::uint32_t v : {1u, 9u, 0x300u})
        le(v, 2);
    le(std::uint32_t(9 + 5 + recordWords + 3), 4);
    le(0, 2);
    le(recordWords, 4);
    le(0, 2);
    le(5, 4); // META_SETWINDOWEXT
    for (const std::uint32_t v : {0x020Cu, 2000u, 2000u})
        le(v, 2);
    le(recordWords, 4); // META_STRETCHDIB, SRCCOPY
    le(0x0F43, 2);
    le(0x00CC0020, 4);
    for (const std::uint32_t v : {0u, 24000u, 24000u, 0u, 0u, 2000u, 2000u, 0u, 0u})
        le(v, 2);
    wmf += dib;
    le(3, 4); // META_EOF
    le(0, 2);
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Drawing\\par{\\pict\\wmetafile8\\picw2000"
        "\\pich2000\\picwgoal1440\\pichgoal1440\r\n" +
        Hex(wmf) + "}\\par}";
    const TJob job =
        Print("metafile", {{"drawing.rtf", rtf}}, [this](TProfile& p) { p[sfRtfPrinter] = Out.Name(); });
    ASSERT_FALSE(job.Pdf.empty()) << job.Log;
    const std::string line =
        "A picture of a metafile is not printed: DIB of 24000 x 24000 pixels takes 576000000 "
        "bytes at 8 bits a pixel, more than the 134217728 bytes a picture on a page may take";
    ASSERT_NE(job.Log.find(line), std::string::npos) << job.Log;
    EXPECT_EQ(job.Log.find(line, job.Log.find(line) + 1), std::string::npos) << job.Log;
    EXPECT_LT(job.PeakKb, 50 * MiB);
}

// Animations print their first frame on a page, in a mail and as an image job: films of 640 x 480
// pixels in 150, 500 and 2,000 frames and a screen recording of 30 frames at 1,920 x 1,080, made by
// ImageMagick and gifsicle. Pages and mails once left them out, all their frames side by side in 24
// bits being more than a picture on a page may take ("Animated GIF too large"), and an image job
// decoded every frame (614 MB for 2,000); only the first frame is decoded and held now.
TEST_F(ImageMemoryCups, AnimationsPrintTheirFirstFrameOnAPageInAMailAndAsAnImageJob) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    if (test::RunTool("convert", {"-version"}).ExitCode != 0 ||
        test::RunTool("gifsicle", {"--version"}).ExitCode != 0)
        GTEST_SKIP() << "ImageMagick's convert and gifsicle make the animations";
    const test::TAnimationShape shapes[] = {
        {1920, 1080, 30, true}, {640, 480, 150, false}, {640, 480, 500, false}, {640, 480, 2000, false}};
    const auto html = [this](TProfile& p) { ServerWorld::PrintHtmlOn(p, Out.Name(), {10, 10, 10, 10}); };
    const auto run = [](const std::vector<std::string>& args) {
        return test::RunTool(args[0], std::vector<std::string>(args.begin() + 1, args.end())).ExitCode;
    };
    for (const test::TAnimationShape& shape : shapes) {
        const std::string name = std::to_string(shape.Frames) + "x" + std::to_string(shape.Width);
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string gif = test::ToolAnimation(dir.Path(), shape, run);
        ASSERT_FALSE(gif.empty());
        const std::string page =
            "<html><body><p>Recording</p><img src=\"" + name + ".gif\" width=\"600\"></body></html>";
        const std::string message =
            test::MessageShowingPicture("image/gif", "rec.gif", gif, " width=\"600\"");
        struct TPath {
            const char* Name;
            TFiles Files;
            std::function<void(TProfile&)> SetUp;
        };
        const TPath paths[] = {
            {"page", {{name + ".gif", gif}, {"page.htm", page}}, html},
            {"mail",
             {{"rec.eml", message}},
             [&html](TProfile& p) {
                 html(p);
                 p[sfMailEnabled] = "1";
                 p[sfMailPattern] = "*.eml";
             }},
            {"job",
             {{name + ".gif", gif}},
             [this](TProfile& p) {
                 p[sfGifPrinter] = Out.Name();
                 p[sfGifPrintMode] = "1";
             }},
        };
        for (const TPath& path : paths) {
            SCOPED_TRACE(path.Name);
            const TJob job = Print(name + "-" + path.Name, path.Files, path.SetUp);
            ASSERT_FALSE(job.Pdf.empty()) << job.Log;
            EXPECT_EQ(job.Log, "");
            EXPECT_TRUE(HoldsPicture(job.Pdf, shape.Width, shape.Height, -1))
                << test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
            // The first frame is red; each later one (or the box it changes) blue.
            const test::TColours colours = test::CountColours(job.Pdf, 1, 36);
            EXPECT_GT(colours.Red, 1000);
            EXPECT_EQ(colours.Blue, 0);
            // One frame of at most 2 MB a byte a pixel, and the page around it.
            EXPECT_LT(job.PeakKb, 50 * MiB);
        }
    }
}

// Image jobs of small GIF and BMP files of huge pictures print with no more pixels than the page
// shows them with, in the depth of their colours (the GIFs here one bit a pixel), decoding no other
// frame of a GIF: they once took 0.8 to 2 GB, every frame decoded and the first drawn in 24 and 32
// bits a pixel about five times over, and a run-length BMP of 8 bits with a full colour table of
// 24,000 x 24,000 pixels 585 MB (1.1 GB when its runs end before its rows, which keeps the file with
// its line). One that the job's percentages make larger is refused before anything is made for it.
TEST_F(ImageMemoryCups, HugeGifAndBmpJobsPrintAtTheSizeTheirPageShows) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    const std::string runs = SparseRunsBmp(24000, 24000, 8, 256);
    struct TCase {
        const char* Name;
        std::string Bytes;
        int Side;            // of the file's square picture
        int Bits;            // of the printed picture; -1: any
        const char* Refusal; // the line of a file that is kept
        int Percent = 0;     // of its sides, printed resized so (mode 6); 0: full page (mode 1)
    };
    const TCase cases[] = {
        {"frames4-8000.gif", test::BlankGif({8000, 8000, 4}), 8000, 1, nullptr},
        {"side-11584.gif", test::BlankGif({11584, 11584}), 11584, 1, nullptr},
        {"frames2-6000.gif", test::BlankGif({6000, 6000, 2}), 6000, 1, nullptr},
        // As the file of the report: 256 colours in its table, two of them used, rows interlaced.
        {"table256-8000.gif", test::BlankGif({8000, 8000, 1, 256, true}), 8000, 1, nullptr},
        {"runs256-24000.bmp", runs, 24000, -1, nullptr},
        // Its header and colour table, and the runs of all but its last 500 rows.
        {"cut256-24000.bmp", runs.substr(0, 54 + 4 * 256 + 23500 * 24), 24000, -1,
         "Bitmap image is not valid: the run-length data ends after 23500 of 24000 rows"},
        // Made larger by the job, from all its pixels: more than a page's picture may take.
        {"twice256-24000.bmp", runs, 24000, -1,
         "BMP image of 24000 x 24000 pixels takes 576000000 bytes at 8 bits a pixel, more than the "
         "134217728 bytes a picture on a page may take",
         200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.Bytes.size(), std::size_t(800) << 10);
        const bool gif = std::string_view(c.Name).ends_with(".gif");
        const TJob job = Print(c.Name, {{c.Name, c.Bytes}}, [this, gif, &c](TProfile& p) {
            p[gif ? sfGifPrinter : sfBmpPrinter] = Out.Name();
            p[gif ? sfGifPrintMode : sfBmpPrintMode] = c.Percent ? "6" : "1";
            if (c.Percent) {
                p[gif ? sfGifImageWidth : sfBmpImageWidth] = std::to_string(c.Percent);
                p[gif ? sfGifImageHeight : sfBmpImageHeight] = std::to_string(c.Percent);
            }
        });
        // A frame a byte a pixel as it is decoded (at most 128 MB), the printed picture a bit; a BMP's
        // runs and its printed picture.
        EXPECT_LT(job.PeakKb, 160 * MiB);
        if (c.Refusal) {
            EXPECT_TRUE(job.Pdf.empty());
            EXPECT_NE(job.Log.find(c.Refusal), std::string::npos) << job.Log;
            continue;
        }
        ASSERT_FALSE(job.Pdf.empty()) << job.Log;
        EXPECT_EQ(job.Log, "");
        const std::vector<TListedPicture> pictures = ListedPictures(job.Pdf);
        ASSERT_EQ(pictures.size(), 1u) << test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
        // Square, in the bits of its colours, and fewer pixels than the file's, as many as an A4 page
        // is wide.
        EXPECT_EQ(pictures[0].Width, pictures[0].Height);
        if (c.Bits > 0) {
            EXPECT_EQ(pictures[0].Bits, c.Bits);
        }
        EXPECT_LT(pictures[0].Width, c.Side);
        EXPECT_GT(pictures[0].Width, 1000);
    }
}

// Pictures just under what a page holds in their own depth, from files of a few hundred kilobytes,
// on a page, in a mail and in an RTF document: each is held in its own depth (with a mask of one
// bit a pixel beside a picture whose pixels are each clear or opaque) and reaches the printer's
// coder from its own rows, once however many sheets it reaches, printed at its own size. They once
// took three times their picture and more: held in 24 bits with a mask, or copied into 8 bits a
// pixel for every sheet (a 4-bit PNG of 16,384 x 16,384 pixels 421 MB, its picture 128 MB), or, for
// a GIF whose rows are padded, its indexes copied beside them (11,583 x 11,583 pixels 261 MB). A
// run-length BMP job of two colours is held in one bit a pixel (24,000 x 24,000 pixels once took
// 585 MB).
TEST_F(ImageMemoryCups, PicturesJustUnderWhatAPageHoldsPrintInTheirOwnDepthOnEveryPath) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    // White first: the pictures are blank.
    const auto whiteFirst = [](int entries) {
        return std::string(3, '\xFF') + std::string(3 * (entries - 1), '\0');
    };
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Type; // of the mail's part
        const char* Blip; // of the RTF picture, nullptr where RTF has none
        int Width, Height;
        long PictureKb; // the picture in its own depth, with its mask
    };
    const TCase cases[] = {
        {"palette4.png", test::PngBomb({16384, 16384, 4, 3, false, whiteFirst(16)}), "image/png", "\\pngblip",
         16384, 16384, 128 * MiB},
        {"runs4.bmp", SparseRunsBmp(16000, 16000, 4), "image/bmp", "\\dibitmap0", 16000, 16000, 125000},
        {"runs4-16384.bmp", SparseRunsBmp(16384, 16384, 4), "image/bmp", "\\dibitmap0", 16384, 16384,
         128 * MiB},
        {"runs8.bmp", SparseRunsBmp(11584, 11584), "image/bmp", "\\dibitmap0", 11584, 11584, 128 * MiB},
        {"grey-alpha.png", test::PngBomb({5180, 5180, 8, 4}), "image/png", "\\pngblip", 5180, 5180,
         5180L * 5180 * 9 / 8 / 1024},
        {"palette-clear.png", test::PngBomb({5180, 5180, 8, 3, false, whiteFirst(256), std::string(1, '\0')}),
         "image/png", "\\pngblip", 5180, 5180, 5180L * 5180 * 9 / 8 / 1024},
        {"rgba.png", test::PngBomb({5180, 5180, 8, 6}), "image/png", "\\pngblip", 5180, 5180,
         5180L * 5180 * 25 / 8 / 1024},
        {"rgb.png", test::PngBomb({6688, 6688, 8, 2}), "image/png", "\\pngblip", 6688, 6688, 128 * MiB},
        {"blank.gif", test::BlankGif({11584, 11584, 1, 256}), "image/gif", nullptr, 11584, 11584, 128 * MiB},
        // Rows whose width is no multiple of four are padded where the frame's indexes were decoded.
        {"blank-11583.gif", test::BlankGif({11583, 11583, 1, 256}), "image/gif", nullptr, 11583, 11583,
         128 * MiB},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.Bytes.size(), std::size_t(400) << 10);
        for (const TPath& path : PathsOf(c.Name, c.Bytes, c.Type, c.Blip)) {
            SCOPED_TRACE(path.Name);
            const TJob job = Print(std::string(c.Name) + "-" + path.Name, path.Files, path.SetUp);
            ASSERT_FALSE(job.Pdf.empty()) << job.Log;
            EXPECT_TRUE(HoldsPicture(job.Pdf, c.Width, c.Height, -1))
                << test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
            EXPECT_EQ(job.Log.find(path.Line), std::string::npos) << job.Log;
            // The picture, its file and the coder's rows; what the printed page holds besides.
            EXPECT_LT(job.PeakKb, c.PictureKb + 64 * MiB);
        }
    }

    // Windows' longer headers say nothing more of such pixels (a 124-byte one once took 8 bits).
    for (const std::uint32_t header : {40u, 124u}) {
        SCOPED_TRACE(header);
        const TJob job = Print("runs-job-" + std::to_string(header),
                               {{"runs.bmp", SparseRunsBmp(24000, 24000, 8, 2, header)}},
                               [this](TProfile& p) { p[sfBmpPrinter] = Out.Name(); });
        ASSERT_FALSE(job.Pdf.empty()) << job.Log;
        EXPECT_TRUE(HoldsPicture(job.Pdf, 24000, 24000, -1))
            << test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
        EXPECT_LT(job.PeakKb, 3000L * 24000 / 1024 + 64 * MiB);
    }
}

TEST_F(ImageMemoryCups, PngBombsPrintOrFailWithinTwiceTheLimit) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    TAllocationLimitScope limit(Limit);
    struct TCase {
        const char* Name;
        test::TPngBombShape Shape;
        long ImageKb; // 0: beyond the limit
    };
    const TCase cases[] = {
        // Its 32-bit form is beyond the limit: a page was once printed blank.
        {"grey-12000.png", {12000, 12000, 8, 0}, 144000000 / 1024},
        {"rgb-8000.png", {8000, 8000, 8, 2}, 192000000 / 1024},
        {"rgba16-12000.png", {12000, 12000, 16, 6}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJob job = Print(c.Name, test::PngBomb(c.Shape));
        EXPECT_LT(job.PeakKb, long(2 * Limit / 1024));
        if (c.ImageKb != 0) {
            ASSERT_FALSE(job.Pdf.empty()) << job.Log;
            EXPECT_GT(ImagesOn(job.Pdf), 0);
            // The image, and bands of 32 MB on their way to the page.
            EXPECT_LT(job.PeakKb, c.ImageKb + 128 * MiB);
        } else {
            EXPECT_TRUE(job.Pdf.empty());
            EXPECT_NE(job.Log.find("Out of memory: image needs 432000000 bytes"), std::string::npos)
                << job.Log;
            EXPECT_LT(job.PeakKb, 50 * MiB);
        }
    }
}

TEST_F(ImageMemoryCups, LibpngCrashFilesFailWithLittleMemory) {
    const std::string folder = test::CorpusPath("pngbad");
    if (folder.empty())
        GTEST_SKIP() << "the corpus of damaged PNGs is not there";
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    // A first job sets up what every job shares (the printer, its fonts).
    Print("warm.png", test::PngBomb({16, 16, 8, 2}));
    for (const char* chunk : {"tEXt", "iTXt", "zTXt", "sCAL", "sPLT", "pCAL"}) {
        const std::string name = std::string("huge_") + chunk + "_chunk.png";
        SCOPED_TRACE(name);
        const TJob job = Print(name, test::ReadFileBytes(folder + "/" + name));
        EXPECT_TRUE(job.Pdf.empty());
        // One line, naming the locked file: libpng's warning and the error it ended in.
        const std::string locked =
            World.Folder(name + "-in") + "/" + name.substr(0, name.size() - 4) + "_kx@lk_PNG";
        EXPECT_EQ(job.Log, "libpng: " + std::string(chunk) + ": chunk data is too large; Read Error (" +
                               locked + ")\r\n");
        EXPECT_LT(job.PeakKb, 50 * MiB);
    }
}

// Image jobs of JPEG files whose pictures are huge print no finer than the printer prints them: a
// file whose own data the PDF carries is checked, not decoded (a grey picture of 32,000 x 32,000
// pixels in 18 MB once took 1.1 GB, a progressive one of 16,000 x 16,000 pixels in 1.7 MB 769 MB),
// one that must be printed from its pixels (arithmetic coding) is decoded at the scale that still
// covers its place on the page, and photographs keep printing at their full size from their own data.
TEST_F(ImageMemoryCups, HugeJpegImageJobsPrintWithinWhatTheirPageTakes) {
    if (!test::ResetPeak())
        GTEST_SKIP() << "the system keeps no peak that can be reset";
    const test::TempDir dir;
    const auto jpegtran = [&dir](const std::string& jpeg, const std::string& option) {
        test::WriteFileBytes(dir / "in.jpg", jpeg);
        return test::RunTool("jpegtran", {option, dir / "in.jpg"}).Output;
    };
    const std::string grey = test::GreyJpeg(32000, 32000);
    struct TCase {
        const char* Name;
        std::string Bytes;
        int Width, Height;  // of the picture in the PDF
        const char* Coding; // "jpeg" for the file's own data
        long MostKb;
    };
    const TCase cases[] = {
        {"grey.jpg", grey, 32000, 32000, "jpeg", 300 * MiB},
        {"progressive.jpg", jpegtran(test::GreyJpeg(16000, 16000), "-progressive"), 16000, 16000, "jpeg",
         300 * MiB},
        // Printed full page on A4 at the printer's 300 dots an inch: a quarter of its sides covers it.
        {"arithmetic.jpg", jpegtran(grey, "-arithmetic"), 8000, 8000, "image", 300 * MiB},
        {"photo.jpg", test::CjpegPhoto(dir.Path(), 8256, 5504, false, "2x2", 6), 8256, 5504, "jpeg",
         300 * MiB},
        {"photo444.jpg", test::CjpegPhoto(dir.Path(), 8256, 5504, true, "1x1", 6), 8256, 5504, "jpeg",
         300 * MiB},
        // Its data checked as before, without its pixels: kept with the line that says where it ends.
        {"cut.jpg", grey.substr(0, grey.size() / 2), 0, 0, nullptr, 50 * MiB},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJob job = Print(c.Name, {{c.Name, c.Bytes}}, [this](TProfile& p) {
            p[sfJpgPrinter] = Out.Name();
            p[sfJpgPrintMode] = "1";
        });
        EXPECT_LT(job.PeakKb, c.MostKb);
        if (!c.Coding) {
            EXPECT_TRUE(job.Pdf.empty());
            EXPECT_NE(job.Log.find("of 32000: the file is truncated or damaged"), std::string::npos)
                << job.Log;
            continue;
        }
        ASSERT_FALSE(job.Pdf.empty()) << job.Log;
        // (Pixels in as few bits as their colours need.)
        EXPECT_TRUE(
            HoldsPicture(job.Pdf, c.Width, c.Height, c.Coding == std::string("jpeg") ? 8 : -1, c.Coding))
            << test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
    }
}

// A CMYK JPEG (Adobe's, inverted, as CMYK or YCCK) prints on a page, in a mail, in an RTF document and
// as an image job with its own data, drawn by the PDF's reader in the colours other readers show.
TEST_F(ImageMemoryCups, CmykJpegsPrintTheirOwnDataInTheirColoursOnEveryPath) {
    const std::string picture = test::CmykJpeg(600, 400, true, true),
                      plain = test::CmykJpeg(600, 400, false, false);
    const auto html = [this](TProfile& p) { ServerWorld::PrintHtmlOn(p, Out.Name(), {10, 10, 10, 10}); };
    const std::string message = test::MessageShowingPicture("image/jpeg", "proof.jpg", picture);
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Proof\\par{\\pict\\jpegblip\\picwgoal6000"
        "\\pichgoal4000\r\n" +
        Hex(picture) + "}\\par}";
    struct TCase {
        const char* Name;
        TFiles Files;
        std::function<void(TProfile&)> SetUp;
    };
    const TCase cases[] = {
        {"page",
         {{"proof.jpg", picture},
          {"page.htm", "<html><body><p>Proof</p><img src=\"proof.jpg\"></body></html>"}},
         html},
        {"mail",
         {{"proof.eml", message}},
         [&html](TProfile& p) {
             html(p);
             p[sfMailEnabled] = "1";
             p[sfMailPattern] = "*.eml";
         }},
        {"rtf", {{"proof.rtf", rtf}}, [this](TProfile& p) { p[sfRtfPrinter] = Out.Name(); }},
        {"job", {{"proof.jpg", picture}}, [this](TProfile& p) { p[sfJpgPrinter] = Out.Name(); }},
        {"plain job", {{"plain.jpg", plain}}, [this](TProfile& p) { p[sfJpgPrinter] = Out.Name(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TJob job = Print(std::string("cmyk-") + c.Name, c.Files, c.SetUp);
        ASSERT_FALSE(job.Pdf.empty()) << job.Log;
        EXPECT_EQ(job.Log.find("not printed"), std::string::npos) << job.Log;
        const std::string list = test::RunTool("pdfimages", {"-list", job.Pdf}).Output;
        EXPECT_TRUE(HoldsPicture(job.Pdf, 600, 400, 8, "jpeg")) << list;
        EXPECT_NE(list.find(" cmyk "), std::string::npos) << list;
        // The page as a reader shows it: the picture's left half red, its right half green (each as
        // the reader turns the inks into light), nowhere black.
        const std::string png = World.Folder("renders") + "/" + c.Name;
        ASSERT_EQ(test::RunTool("pdftoppm", {"-r", "50", "-png", "-singlefile", job.Pdf, png}).ExitCode, 0);
        const QImage page =
            QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
        int red = 0, green = 0, dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
                green += qGreen(p) > 120 && qRed(p) < 110 && qBlue(p) < 130;
                dark += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        // Half the picture is 300 x 400 pixels at 96 an inch, some 20,000 at 50 an inch.
        EXPECT_GT(red, 5000);
        EXPECT_GT(green, 5000);
        EXPECT_LT(dark, 2000);
    }
}

} // namespace
} // namespace kx
