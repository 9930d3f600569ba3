// The run command (scripts/run.sh) on one user's account: one server serves a user, so the command
// of a second clone (with its own HOME) must not claim an inbox that nothing serves; a second
// command in the same clone takes the first one's place; and a command whose server cannot take
// the user's lock says why instead of waiting for it.
#include "../platform/TempMount.h"
#include "../server/ServerFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

std::string BuildProgram(const char* name) {
    // The test program lives in <build>/tests, the programs in <build>.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

// A clone as far as the run command needs one: its run script, its own HOME, and the programs of
// the test build in its run build folder. The install and build steps stand aside (the build
// script would configure the folder it is given for a run build, the test build too). Its run
// command may be started more than once, each with an output of its own.
class Clone {
public:
    explicit Clone(const std::string& runtime) {
        const auto scripts = FRoot.Path() / "scripts";
        std::filesystem::create_directories(scripts);
        std::filesystem::copy_file(std::filesystem::canonical(test::FixturePath("../../scripts/run.sh")),
                                   scripts / "run.sh");
        for (const char* step : {"install-deps.sh", "build.sh", "cups-scheduler.sh"}) {
            WriteFileBytes(scripts / step, "#!/bin/sh\nexit 0\n");
            std::filesystem::permissions(scripts / step, std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::add);
        }
        std::filesystem::create_directories(FRoot.Path() / "build-run");
        std::filesystem::create_directories(FRoot.Path() / "user");
        for (const char* program : {"kestrelix", "kestrelix-seed"})
            std::filesystem::create_symlink(BuildProgram(program), FRoot.Path() / "build-run" / program);
        FEnv = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"KESTRELIX_HOME", "XDG_CONFIG_HOME", "KX_RUN_BUILD_DIR", "KX_CMAKE_ARGS"})
            FEnv.remove(name);
        FEnv.insert("HOME", QString::fromStdString(FRoot / "user"));
        FEnv.insert("CUPS_SERVERROOT", QString::fromStdString(FRoot / "user"));
        FEnv.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        FEnv.insert("QT_QPA_PLATFORM", "offscreen");
    }
    ~Clone() {
        for (std::size_t n = FCommands.size(); n > 0; --n)
            Stop(int(n - 1));
    }

    // Starts the run command once more; its number.
    int Start() {
        const int n = int(FCommands.size());
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(FEnv);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(QString::fromStdString(OutputPath(n)));
        process->setStandardInputFile(QProcess::nullDevice());
        process->start("bash", {QString::fromStdString(FRoot / "scripts/run.sh")});
        process->waitForStarted(30000);
        FCommands.push_back(std::move(process));
        return n;
    }
    // As a service manager or a shutdown ends it: the command stops its server and ends.
    void Stop(int n = 0) {
        if (Ended(n))
            return;
        Process(n).terminate();
        if (!WaitWhileWorking([&] { return Ended(n); })) {
            Process(n).kill();
            Process(n).waitForFinished(10000);
        }
    }
    QProcess& Process(int n = 0) { return *FCommands.at(std::size_t(n)); }
    // Whether the command ended.
    bool Ended(int n = 0) {
        return Process(n).state() == QProcess::NotRunning || Process(n).waitForFinished(10);
    }
    std::string Root() const { return FRoot.Path().string(); }
    std::string Output(int n = 0) const {
        const std::string path = OutputPath(n);
        return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
    }
    bool Says(const std::string& text, int n = 0) const { return Output(n).find(text) != std::string::npos; }
    // The process id of the server it started; empty until its line was written.
    std::string ServerPid() const {
        const std::string path = FRoot / "run/kestrelix.pid";
        const std::string line = std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
        return line.find('\n') == std::string::npos ? std::string() : line.substr(0, line.find('\n'));
    }
    std::string ErrorLog() const {
        const std::string path = FRoot / "run/home/kestrelix_errors.err";
        return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
    }
    // Waits until the condition holds for as long as the commands and their servers go on with
    // their work (their output, the run folder, the error log); false when nothing of it changed
    // for the still time, as on a hang.
    bool WaitWhileWorking(const std::function<bool()>& condition) const {
        return test::WaitWhileChanging(
            condition,
            [&] {
                std::string mark = ErrorLog();
                for (std::size_t n = 0; n < FCommands.size(); ++n)
                    mark += Output(int(n));
                std::error_code ec;
                for (auto it = std::filesystem::recursive_directory_iterator(FRoot / "run", ec);
                     !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                    mark += "/" + it->path().filename().string();
                return mark;
            },
            test::ServerStillMs);
    }

private:
    std::string OutputPath(int n) const { return FRoot / ("output" + (n == 0 ? "" : std::to_string(n))); }

    test::TempDir FRoot;
    QProcessEnvironment FEnv;
    std::vector<std::unique_ptr<QProcess>> FCommands;
};

class RunCommandCups : public test::CupsTest {
protected:
    // The user's runtime folder, which only the user may enter.
    static std::unique_ptr<test::TempDir> RuntimeFolder() {
        auto runtime = std::make_unique<test::TempDir>();
        std::filesystem::permissions(runtime->Path(), std::filesystem::perms::owner_all);
        return runtime;
    }
    // Whether the lock file in the runtime folder names the server's process.
    static bool LockNames(const std::filesystem::path& runtime, const std::string& pid) {
        const std::string lock = runtime / "kestrelix.lock";
        return !pid.empty() && std::filesystem::exists(lock) && ReadFileBytes(lock).rfind(pid + "\n", 0) == 0;
    }
};

TEST_F(RunCommandCups, ASecondCloneSaysWhichServerRunsAndHowToStopItAndFails) {
    const auto runtime = RuntimeFolder();
    Clone first(runtime->Path().string()), second(runtime->Path().string());

    first.Start();
    const std::string claim = "Drop files into " + first.Root() + "/run/inbox/";
    ASSERT_TRUE(first.WaitWhileWorking([&] { return first.Says(claim) && !first.ServerPid().empty(); }))
        << first.Output();
    const std::string pid = first.ServerPid();
    // Its claim came once its server served: the server holds the user's lock.
    const auto locked = [&] { return LockNames(runtime->Path(), pid); };
    EXPECT_TRUE(locked());
    ASSERT_TRUE(first.WaitWhileWorking(locked)) << first.Output();

    second.Start();
    ASSERT_TRUE(second.WaitWhileWorking([&] { return second.Ended(); })) << second.Output();
    const std::string said = second.Output();
    EXPECT_NE(second.Process().exitCode(), 0) << said;
    EXPECT_EQ(said.find("Drop files into"), std::string::npos) << said;
    const std::string runs = "Another server runs for this user (process " + pid + ", program folder " +
                             first.Root() + "/run/home/)";
    EXPECT_NE(said.find(runs), std::string::npos) << said;
    EXPECT_NE(said.find("kill " + pid), std::string::npos) << said;
    EXPECT_NE(second.ErrorLog().find(runs + ": this start hands over to it and ends (" + second.Root() +
                                     "/run/home/)\r\n"),
              std::string::npos)
        << second.ErrorLog();

    // The first one serves on, until its command is interrupted.
    EXPECT_EQ(first.Process().state(), QProcess::Running) << first.Output();
    EXPECT_TRUE(std::filesystem::exists("/proc/" + pid));
    first.Stop();
    EXPECT_EQ(first.Process().state(), QProcess::NotRunning);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));
}

// A second run command in the same clone ends the first one as an interrupt ends it (its server
// stopped) and serves in its place; once it is stopped, no file of either is left in the way.
TEST_F(RunCommandCups, ASecondRunCommandInTheSameCloneEndsTheFirstAndServes) {
    const auto runtime = RuntimeFolder();
    Clone clone(runtime->Path().string());
    const std::string claim = "Drop files into " + clone.Root() + "/run/inbox/";
    clone.Start();
    ASSERT_TRUE(clone.WaitWhileWorking([&] { return clone.Says(claim) && !clone.ServerPid().empty(); }))
        << clone.Output();
    const std::string first = clone.ServerPid();

    const int second = clone.Start();
    ASSERT_TRUE(clone.WaitWhileWorking([&] {
        return clone.Says(claim, second) && LockNames(runtime->Path(), clone.ServerPid());
    })) << clone.Output(second);
    EXPECT_TRUE(clone.Says("Ending the run command that runs in this clone", second)) << clone.Output(second);
    EXPECT_TRUE(clone.Ended(0)) << clone.Output(0);
    EXPECT_EQ(clone.Process(0).exitCode(), 0) << clone.Output(0);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + first));
    const std::string pid = clone.ServerPid();
    EXPECT_NE(pid, first);
    EXPECT_EQ(clone.Process(second).state(), QProcess::Running) << clone.Output(second);

    clone.Stop(second);
    EXPECT_FALSE(std::filesystem::exists(clone.Root() + "/run/kestrelix.pid"));
    EXPECT_FALSE(std::filesystem::exists("/proc/" + pid));
}

// A runtime folder on a read-only disk: a lock file in it (left by an earlier run) can still be
// locked, and the command serves; without one no lock can be made, and the command ends with a
// non-zero status and the reason. Either way it never waits for lines that cannot be written.
// A runtime folder on a read-only disk: the server locks an earlier run's lock file where there is
// one; where there is none, it cannot take the lock, says why and serves all the same, as a lock
// that cannot be had finds no other server. Either way the run command serves and says so, never
// waiting without a word for a lock file that cannot appear.
TEST_F(RunCommandCups, ARuntimeFolderOnAReadOnlyDiskServesAndSaysWhyWhereTheLockCannotBeTaken) {
    if (!test::TempMount::Unavailable().empty())
        GTEST_SKIP() << "the read-only folder needs root to mount: " << test::TempMount::Unavailable();
    const struct {
        const char* Name;
        bool LockFile;
    } cases[] = {{"a lock file of an earlier run in it", true}, {"no lock file in it", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto runtime = RuntimeFolder();
        if (c.LockFile)
            WriteFileBytes(runtime->Path() / "kestrelix.lock", "");
        const test::TempMount view = test::TempMount::ReadOnlyView(runtime->Path().string());
        ASSERT_TRUE(view.Mounted());
        Clone clone(view.Path());
        clone.Start();
        ASSERT_TRUE(clone.WaitWhileWorking([&] { return clone.Says("Drop files into") || clone.Ended(); }))
            << clone.Output();
        EXPECT_TRUE(clone.Says("Drop files into " + clone.Root() + "/run/inbox/")) << clone.Output();
        EXPECT_EQ(clone.Process().state(), QProcess::Running) << clone.Output();
        const std::string line = "The lock that keeps one server a user cannot be taken (Read-only file "
                                 "system): this start serves without it (" +
                                 view.Path() + "/kestrelix.lock)";
        if (c.LockFile) {
            EXPECT_FALSE(clone.Says("cannot be taken")) << clone.Output();
        } else {
            EXPECT_TRUE(clone.Says(line)) << clone.Output();
            EXPECT_NE(clone.ErrorLog().find(line + "\r\n"), std::string::npos) << clone.ErrorLog();
        }
        clone.Stop();
    }
}

} // namespace
} // namespace kx
