// The idle server after a large job: the memory the job's document took goes back to the system
// when the job ends, instead of staying with the server until the next job.
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using ServerMemoryCups = ExactlyOnceCups;

TEST_F(ServerMemoryCups, LargeTextJobGivesItsMemoryBackWhenItEnds) {
    CountingScheduler cups;
    WriteWorld(Moved);
    ServerProcess server(Output());
    // A small job first: what every job shares (fonts, the printer) is made.
    Drop(1, "small");
    ASSERT_TRUE(WaitUntil([&] { return MovedNames().size() == 1; }, 90000)) << World.ErrorLog();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = server.ResidentKb();
    std::string text;
    for (int i = 0; text.size() < (std::size_t(20) << 20); ++i)
        text +=
            "Line " + std::to_string(i) + " of a large log that a program left in the folder overnight.\n";
    Drop(In + "/large.txt", text);
    ASSERT_TRUE(WaitUntil([&] { return MovedNames().size() == 2; }, 300000)) << World.ErrorLog();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long after = server.ResidentKb();
    // The document of 20 MB of text took hundreds of megabytes while it was laid out.
    EXPECT_LT(after - before, 40 * 1024)
        << "resident before the job " << before << " kB, after it " << after << " kB";
}

} // namespace
} // namespace kx::test
