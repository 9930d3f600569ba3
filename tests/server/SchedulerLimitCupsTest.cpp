// A scheduler that takes no request beyond a size (MaxRequestSize): a document larger than that
// fails its job once, with a line that says why, and keeps its file; it is not handed over again
// on every pass, and the files after it print.
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using SchedulerLimitCups = ExactlyOnceCups;

TEST_F(SchedulerLimitCups, DocumentLargerThanTheSchedulerTakesFailsOnceAndKeepsItsFile) {
    CountingScheduler cups({"--max-request-size=32k"});
    // PDF files print as they stand on kx-count, text files as in every exactly-once test.
    auto fields = Profile(Moved);
    fields[sfPdfPrinter] = "kx-count";
    fields[sfPdfMoveFolder] = Moved;
    World.WriteSettings();
    World.WriteProfiles({fields});
    const std::string large = OnePagePdf("large") + std::string(100 * 1024, '%');
    Drop(In + "/large.pdf", large);
    ServerProcess server(Output());
    const std::string said =
        "bytes) is larger than the print scheduler takes (its MaxRequestSize); it is not "
        "printed (Request Entity Too Large). (" +
        In + "/large_kx@lk_PDF)";
    EXPECT_TRUE(WaitUntil([&] { return Logged(said) == 1; })) << World.ErrorLog();
    Drop(1, "next");
    EXPECT_TRUE(WaitUntil([&] { return MovedNames().size() == 1; })) << World.ErrorLog();
    // Passes go by: the large file is not tried again.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_EQ(Logged(said), 1) << World.ErrorLog();
    EXPECT_EQ(Logged("disk is full"), 0) << World.ErrorLog();
    EXPECT_EQ(cups.Made(), 2);
    ExpectEachOnce(cups.Titles(), 1);
    EXPECT_EQ(ReadFileBytes(In + "/large_kx@lk_PDF"), large);
}

} // namespace
} // namespace kx::test
