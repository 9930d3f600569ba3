// The idle server after a large job: the memory the job's document took goes back to the system
// when the job ends, instead of staying with the server until the next job.
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

using ServerMemoryCups = ExactlyOnceCups;

// The server's resident memory in kilobytes once it is back (as the condition says), waiting for as
// long as it goes on changing by megabytes as the job's end gives it back; as it stands when it
// stayed the same for the still time.
long ResidentOnceBack(const ServerProcess& server, const std::function<bool(long)>& back) {
    long resident = server.ResidentKb();
    WaitWhileChanging([&] { return back(resident = server.ResidentKb()); },
                      [&] { return std::to_string(server.ResidentKb() / 1024); }, ServerStillMs);
    return resident;
}

TEST_F(ServerMemoryCups, LargeTextJobGivesItsMemoryBackWhenItEnds) {
    CountingScheduler cups;
    WriteWorld(Moved);
    ServerProcess server(Output());
    // A small job first: what every job shares (fonts, the printer) is made.
    Drop(1, "small");
    ASSERT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == 1; })) << World.ErrorLog();
    const long before = server.ResidentKb();
    std::string text;
    for (int i = 0; text.size() < (std::size_t(20) << 20); ++i)
        text +=
            "Line " + std::to_string(i) + " of a large log that a program left in the folder overnight.\n";
    Drop(In + "/large.txt", text);
    ASSERT_TRUE(WaitWhileComputing(server, cups, [&] { return MovedNames().size() == 2; }))
        << World.ErrorLog();
    // The document of 20 MB of text took hundreds of megabytes while it was laid out.
    const long after = ResidentOnceBack(server, [&](long resident) { return resident - before < 40 * 1024; });
    EXPECT_LT(after - before, 40 * 1024)
        << "resident before the job " << before << " kB, after it " << after << " kB";
}

// A large HTML page: once it printed, the idle server is back near where it was before it.
TEST_F(ServerMemoryCups, LargeHtmlPageGivesItsMemoryBackWhenItEnds) {
    CountingScheduler cups;
    World.WriteSettings();
    auto profile = Profile(Moved);
    ServerWorld::PrintHtmlOn(profile, "kx-count", {10, 10, 10, 10});
    profile[sfHtmlMoveFolder] = Moved;
    World.WriteProfiles({profile});
    ServerProcess server(Output());
    // A small page first: what every page shares (fonts, the printer, the viewer) is made.
    Drop(In + "/small.htm", "<html><body><p>A small page.</p></body></html>");
    ASSERT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == 1; })) << World.ErrorLog();
    const long before = server.ResidentKb();
    std::string page = "<html><head><title>Nightly report</title></head><body>\n";
    for (int i = 0; page.size() < (std::size_t(16) << 20); ++i)
        page += "<p>Entry <b>" + std::to_string(i) +
                "</b> of the nightly report: a line of text that a program wrote into the page.</p>\n";
    page += "</body></html>\n";
    Drop(In + "/large.htm", page);
    ASSERT_TRUE(WaitWhileComputing(server, cups, [&] { return MovedNames().size() == 2; }))
        << World.ErrorLog();
    const long after =
        ResidentOnceBack(server, [&](long resident) { return resident < before + before / 5; });
    EXPECT_LT(after, before + before / 5)
        << "resident before the page " << before << " kB, after it " << after << " kB";
}

} // namespace
} // namespace kx::test
