// A scheduler that takes no request beyond a size (MaxRequestSize): a document larger than that
// fails its job once, with a line that says why, and keeps its file; it is not handed over again
// on every pass, and the files after it print.
#include "ExactlyOnceCups.h"
#include "platform/printing/Spooler.h"
#include "server/PrintJournal.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class SchedulerLimitCups : public ExactlyOnceCups {
protected:
    // PDF files print as they stand on kx-count, text files as in every exactly-once test.
    void WritePdfWorld() const {
        auto fields = Profile(Moved);
        fields[sfPdfPrinter] = "kx-count";
        fields[sfPdfMoveFolder] = Moved;
        World.WriteSettings();
        World.WriteProfiles({fields});
    }
};

constexpr const char* BeyondTheLimit = "bytes) is larger than the print scheduler takes (its "
                                       "MaxRequestSize); it is not printed (Request Entity Too "
                                       "Large).";

TEST_F(SchedulerLimitCups, DocumentLargerThanTheSchedulerTakesFailsOnceAndKeepsItsFile) {
    CountingScheduler cups({"--max-request-size=32k"});
    WritePdfWorld();
    const std::string large = OnePagePdf("large") + std::string(100 * 1024, '%');
    Drop(In + "/large.pdf", large);
    ServerProcess server(Output());
    const std::string said = std::string(BeyondTheLimit) + " (" + In + "/large_kx@lk_PDF)";
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(said) == 1; })) << World.ErrorLog();
    Drop(1, "next");
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == 1; })) << World.ErrorLog();
    // Passes go by, as files dropped one after another show: the large file is not tried again.
    for (const std::string name : {"later0.txt", "later1.txt"})
        AwaitAPassOver(cups, name);
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == 3 && cups.Queued() == 0; }))
        << World.ErrorLog();
    EXPECT_EQ(Logged(said), 1) << World.ErrorLog();
    EXPECT_EQ(Logged("disk is full"), 0) << World.ErrorLog();
    EXPECT_EQ(cups.Made(), 4);
    ExpectEachOnce(cups.Titles(), 3);
    EXPECT_EQ(ReadFileBytes(In + "/large_kx@lk_PDF"), large);
}

// Documents a hundred bytes or a few below the scheduler's limit, one of them under a long name
// (the name of the job and of its document is the file's): the request that sends one carries
// the document and a head of a few hundred bytes. Each fails once with the true line and keeps
// its file, or prints once; none waits as for a full spool, and none makes a job on every pass.
TEST_F(SchedulerLimitCups, DocumentsAtTheEdgeOfTheLimitFailOnceOrPrintOnce) {
    constexpr std::size_t Limit = 64 * 1024;
    CountingScheduler cups({"--max-request-size=64k"});
    WritePdfWorld();
    const std::string pdf = OnePagePdf("edge");
    const std::string longName(150, 'l');
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"m100", 100}, {"m200", 200}, {"m300", 300}, {longName, 300}};
    for (const auto& [name, margin] : files)
        Drop(In + "/" + name + ".pdf", pdf + std::string(Limit - margin - pdf.size(), '%'));
    ServerProcess server(Output());
    const auto locked = [&](const std::string& name) { return In + "/" + name + "_kx@lk_PDF"; };
    const auto refused = [&](const std::string& name) {
        return Logged(std::string(BeyondTheLimit) + " (" + locked(name) + ")");
    };
    const auto printed = [&](const std::string& name) {
        const std::vector<std::string> moved = MovedNames();
        return int(std::count(moved.begin(), moved.end(), name + ".PDF"));
    };
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        return std::all_of(files.begin(), files.end(),
                           [&](const auto& file) { return refused(file.first) + printed(file.first) > 0; });
    })) << World.ErrorLog();
    // Passes go by, as files dropped one after another show.
    const std::vector<std::string> later = {"later0.txt", "later1.txt", "later2.txt"};
    for (const std::string& name : later)
        AwaitAPassOver(cups, name);
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return cups.Queued() == 0; })) << World.ErrorLog();
    std::map<std::string, int> made;
    for (const TLabelledJob& job : GetLabelledJobs())
        ++made[job.Label];
    int printedFiles = 0;
    for (const auto& [name, margin] : files) {
        const std::string size =
            std::to_string(margin) + " bytes below the limit, " + std::to_string(name.size()) + "-byte name";
        EXPECT_EQ(refused(name) + printed(name), 1) << size << "\n" << World.ErrorLog();
        if (refused(name) == 1) {
            EXPECT_EQ(ReadFileBytes(locked(name)).size(), Limit - margin) << size;
        }
        printedFiles += printed(name);
        EXPECT_LE(made[PrintJournal::JobLabel(locked(name))], 2) << size;
    }
    // Within a hundred bytes no request fits; nor within three hundred under a long name.
    EXPECT_EQ(refused("m100"), 1);
    EXPECT_EQ(refused(longName), 1);
    EXPECT_EQ(Logged("disk is full"), 0) << World.ErrorLog();
    ExpectEachOnce(cups.Titles(), std::size_t(printedFiles) + later.size());
}

} // namespace
} // namespace kx::test
