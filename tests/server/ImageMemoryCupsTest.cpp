// What a PNG job costs the server in memory, from reading the file to the printed page, measured
// as the process's peak resident memory over the job: pictures that fit the allocation limit
// print at little more than their image (drawn in bands, never converted whole), a picture
// beyond it fails with the "Out of memory" line in the error log, and libpng's 57-byte crash files
// fail with little memory. The limit is lowered so that the bounds are cheap to check. A picture on
// an HTML page, in a mail and in an RTF document is held in its own depth from its file to the
// printer, and one that a page cannot hold so is left out with the pictures' line.
#include "server/JobEngine.h"

#include "ServerFixture.h"
#include "bench/PeakMemory.h"
#include "platform/core/AllocationBudget.h"
#include "platform/printing/Printer.h"
#include "support/PngBomb.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <cups/cups.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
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
};

int ImagesOn(const std::string& pdf) {
    const std::string list = test::RunTool("pdfimages", {"-list", pdf}).Output;
    int count = 0;
    for (std::size_t at = list.find(" image "); at != std::string::npos; at = list.find(" image ", at + 1))
        ++count;
    return count;
}

// Whether the PDF holds a picture of width x height pixels of one bit a pixel.
bool HoldsOneBitPicture(const std::string& pdf, int width, int height) {
    std::istringstream list(test::RunTool("pdfimages", {"-list", pdf}).Output);
    for (std::string line; std::getline(list, line);) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        // page, number, type, width, height, colour, components, bits, ...
        if (w.size() > 7 && w[3] == std::to_string(width) && w[4] == std::to_string(height) && w[7] == "1")
            return true;
    }
    return false;
}

std::string Base64Lines(const std::string& bytes) {
    const std::string b64 = QByteArray::fromStdString(bytes).toBase64().toStdString();
    std::string lines;
    for (std::size_t at = 0; at < b64.size(); at += 76)
        lines += b64.substr(at, 76) + "\r\n";
    return lines;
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
        Base64Lines(picture) + "--B--\r\n";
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
        EXPECT_TRUE(HoldsOneBitPicture(job.Pdf, 16000, 16000))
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

} // namespace
} // namespace kx
