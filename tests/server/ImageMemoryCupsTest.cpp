// What a PNG job costs the server in memory, from reading the file to the printed page, measured
// as the process's peak resident memory over the job: pictures that fit the allocation limit
// print at little more than their image (drawn in bands, never converted whole), a picture
// beyond it fails with the "Out of memory" line in the error log, and libpng's 57-byte crash files
// fail with little memory. The limit is lowered so that the bounds are cheap to check.
#include "server/JobEngine.h"

#include "ServerFixture.h"
#include "bench/PeakMemory.h"
#include "platform/core/AllocationBudget.h"
#include "platform/printing/Printer.h"
#include "support/PngBomb.h"

#include <gtest/gtest.h>

#include <filesystem>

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

    // Prints the file on its own, as a server of one profile whose PNG files go to the test
    // printer.
    TJob Print(const std::string& name, const std::string& bytes) {
        const std::string folder = World.Folder(name + "-in");
        test::DropFile(folder + "/" + name, bytes);
        auto profile = ServerWorld::Profile("P", folder);
        profile[sfPngPrinter] = Out.Name();
        const std::size_t logBefore = World.ErrorLog().size();
        const int jobBefore = Printer().JobId();
        TJob job;
        test::ResetPeak();
        const long start = test::PeakKb();
        test::CollectAndPrint(World, {profile});
        job.PeakKb = test::PeakKb() - start;
        job.Log = World.ErrorLog().substr(logBefore);
        if (Printer().JobId() != jobBefore && WaitForJob(Out.Name(), Printer().JobId()) != 0)
            job.Pdf = Out.OutputPath(Printer().JobId());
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
