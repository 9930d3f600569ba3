// The run command (scripts/run.sh) from two clones of the project, each with its own HOME, on one
// user's account: one server serves a user, so the second clone's command must not claim an inbox
// that nothing serves.
#include "../server/ServerFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kx {
namespace {

using test::ReadFileBytes;
using test::WaitUntil;
using test::WriteFileBytes;

std::string BuildProgram(const char* name) {
    // The test program lives in <build>/tests, the programs in <build>.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

// A clone as far as the run command needs one: its run script, its own HOME, and the programs of
// the test build in its run build folder. The install and build steps stand aside (the build
// script would configure the folder it is given for a run build, the test build too).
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"KESTRELIX_HOME", "XDG_CONFIG_HOME", "KX_RUN_BUILD_DIR", "KX_CMAKE_ARGS"})
            env.remove(name);
        env.insert("HOME", QString::fromStdString(FRoot / "user"));
        env.insert("CUPS_SERVERROOT", QString::fromStdString(FRoot / "user"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.setStandardOutputFile(QString::fromStdString(FRoot / "output"));
        FProcess.setStandardInputFile(QProcess::nullDevice());
    }
    ~Clone() { Stop(); }

    void Start() {
        FProcess.start("bash", {QString::fromStdString(FRoot / "scripts/run.sh")});
        FProcess.waitForStarted(30000);
    }
    // As a service manager or a shutdown ends it: the command stops its server and ends.
    void Stop() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(60000)) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    QProcess& Process() { return FProcess; }
    std::string Root() const { return FRoot.Path().string(); }
    std::string Output() const {
        const std::string path = FRoot / "output";
        return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
    }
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

private:
    test::TempDir FRoot;
    QProcess FProcess;
};

class RunCommandCups : public test::CupsTest {};

TEST_F(RunCommandCups, ASecondCloneSaysWhichServerRunsAndHowToStopItAndFails) {
    test::TempDir runtime;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
    Clone first(runtime.Path().string()), second(runtime.Path().string());

    first.Start();
    const std::string claim = "Drop files into " + first.Root() + "/run/inbox/";
    ASSERT_TRUE(WaitUntil(
        [&] { return first.Output().find(claim) != std::string::npos && !first.ServerPid().empty(); },
        120000))
        << first.Output();
    const std::string pid = first.ServerPid();
    // Its claim came once its server served: the server holds the user's lock.
    const auto locked = [&] {
        const std::string lock = runtime / "kestrelix.lock";
        return std::filesystem::exists(lock) && ReadFileBytes(lock).rfind(pid + "\n", 0) == 0;
    };
    EXPECT_TRUE(locked());
    ASSERT_TRUE(WaitUntil(locked)) << first.Output();

    second.Start();
    ASSERT_TRUE(second.Process().waitForFinished(120000)) << second.Output();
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
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists("/proc/" + pid); }));
}

} // namespace
} // namespace kx
