// A server started with SIGHUP or SIGINT ignored (nohup, a service manager, a background command of
// a script) keeps them ignored, as daemons do: a closed terminal or an interrupt of the shell that
// started it does not end it. SIGTERM stops it all the same.
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kx::test {
namespace {

class ServerHangUpsCups : public ExactlyOnceCups {};

TEST_F(ServerHangUpsCups, AStopSignalIgnoredAtTheStartStaysIgnoredAndSigtermStillStops) {
    CountingScheduler cups;
    WriteWorld(Moved);
    std::size_t printed = 0;
    for (const int ignored : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(ignored == SIGHUP ? "SIGHUP" : "SIGINT");
        const std::string name = ignored == SIGHUP ? "hup" : "int";
        ServerProcess server(Output(), {}, {}, {ignored});
        // A file printed: the server runs, its stop handler long set.
        Drop(1, name + "-before");
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == printed + 1; }))
            << World.ErrorLog();
        server.Send(ignored);
        // It goes on printing.
        Drop(1, name + "-after");
        int ended = -1;
        EXPECT_TRUE(WaitWhileWorking(cups, [&] {
            ended = server.Ended(0);
            return ended != -1 || MovedNames().size() == printed + 2;
        })) << World.ErrorLog();
        ASSERT_EQ(ended, -1) << "ended by the signal it was started with ignored";
        EXPECT_EQ(MovedNames().size(), printed + 2) << World.ErrorLog();
        printed += 2;
        server.Send(SIGTERM);
        EXPECT_EQ(EndedWhileWorking(server, cups), 0) << World.ErrorLog();
    }
    ExpectMovedEachOnce(cups, printed);
    EXPECT_EQ(Logged("stopped"), 0) << World.ErrorLog();
}

} // namespace
} // namespace kx::test
