// The real program, started as a child process headless, in a world of its own (program folder,
// per-user settings, runtime folder, CUPS user settings) against the private scheduler.
#include "../platform/TempMount.h"
#include "../server/PrintedPages.h"
#include "../server/ServerFixture.h"

#include "platform/core/Registry.h"
#include "platform/printing/OleAutomation.h"
#include "platform/printing/Spooler.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

namespace kx {
namespace {

using test::FilesIn;
using test::ReadFileBytes;
using test::ServerWorld;
using test::WriteFileBytes;

std::string ProgramPath() {
    // The test program lives in <build>/tests, the server in <build>.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "kestrelix")
        .string();
}

class Server {
public:
    // The environment holds the variables that differ from the test's (a search path, another
    // program folder). Its standard error goes to the test's, or is kept for Errors.
    explicit Server(const std::map<std::string, std::string>& differ = {}, bool keepErrors = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : differ)
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(keepErrors ? QProcess::ForwardedOutputChannel
                                                  : QProcess::ForwardedChannels);
        FProcess.start(QString::fromStdString(ProgramPath()), {});
        FProcess.waitForStarted(30000);
    }
    ~Server() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(10000)) {
                FProcess.kill();
                FProcess.waitForFinished(10000);
            }
        }
    }
    QProcess& Process() { return FProcess; }
    // What it wrote to its standard error, once it ended (when kept).
    std::string Errors() { return FProcess.readAllStandardError().toStdString(); }
    bool Running() const { return FProcess.state() == QProcess::Running; }

private:
    QProcess FProcess;
};

class ServerProgramCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();

    void SetUp() override {
        test::CupsTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(ProgramPath())) << ProgramPath();
    }

    // The output files of a test printer (job-N.pdf).
    static std::vector<std::string> Outputs(const test::TestPrinter& printer) {
        std::vector<std::string> files;
        const auto dir = std::filesystem::path(printer.OutputPath(0)).parent_path();
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".pdf")
                files.push_back(entry.path().string());
        return files;
    }

    // One profile printing the RTF files of the folder "in" on the default printer; the folder.
    std::string RtfProfileFolder() const {
        const std::string in = World->Folder("in");
        auto profile = ServerWorld::Profile("T", in);
        profile[sfRtfPrinter] = "default";
        World->WriteSettings();
        World->WriteProfiles({profile});
        return in;
    }

    // A document cut off in the middle: its job fails, is logged under its locked name, and its
    // file stays locked.
    static void DeliverCutOffRtf(const std::string& path) { WriteFileBytes(path, "{\\rtf1 cut off"); }

    // Waits until the error log holds the text, for as long as the server's work goes on.
    bool Logged(const std::string& text) const {
        return World->WaitWhileWorking([&] { return World->ErrorLog().find(text) != std::string::npos; });
    }
    // Waits until the server ended by itself, for as long as its work in the folders goes on.
    bool EndedWhileWorking(Server& server, const std::vector<std::string>& folders = {}) const {
        return World->WaitWhileWorking(
            [&] {
                return server.Process().state() == QProcess::NotRunning ||
                       server.Process().waitForFinished(10);
            },
            folders);
    }

    static std::string MakePdf(const std::string& text) {
        test::TempDir dir;
        WriteFileBytes(dir / "page.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (" +
                                            text + ") show showpage\n");
        test::RunTool("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", dir / "page.pdf",
                             dir / "page.ps"});
        return ReadFileBytes(dir / "page.pdf");
    }
};

TEST_F(ServerProgramCups, FirstStartCreatesTheProfileFileAndRuns) {
    Server server;
    ASSERT_TRUE(World->WaitWhileWorking([&] { return std::filesystem::exists(World->ProfileFile()); }));
    EXPECT_TRUE(World->WaitWhileWorking(
        [&] { return ReadFileBytes(World->ProfileFile()) == std::string("\xF0\xF2\xF1"); }));
    EXPECT_TRUE(server.Running());
}

TEST_F(ServerProgramCups, PdfJobsPrintOnTheProfilesPrinterAndAreMoved) {
    test::TestPrinter printer("kx-srv-pdf");
    const std::string in = World->Folder("in");
    const std::string moved = World->Folder("moved");
    auto profile = ServerWorld::Profile("PdfProfile", in);
    profile[sfPdfPrinter] = printer.Name();
    profile[sfPdfMoveFolder] = moved;
    profile[sfPrintLog] = "1";
    World->WriteSettings();
    World->WriteProfiles({profile});
    const std::string before = GetDefaultPrinter();
    const std::string pdf = MakePdf("Kestrelix hot folder page");
    ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);

    Server server;
    const auto working = [&](const std::function<bool()>& condition) {
        return World->WaitWhileWorking(
            condition, {in, moved, std::filesystem::path(printer.OutputPath(0)).parent_path()});
    };
    WriteFileBytes(in + "/report.v1.pdf", pdf);
    // Locked under its job name while it waits and prints.
    EXPECT_TRUE(working([&] {
        const auto files = FilesIn(in);
        return std::find(files.begin(), files.end(), "report_v1_kx@lk_PDF") != files.end() ||
               std::filesystem::exists(moved + "/report_v1.PDF");
    }));
    ASSERT_TRUE(working([&] { return std::filesystem::exists(moved + "/report_v1.PDF"); }))
        << World->ErrorLog();
    EXPECT_EQ(ReadFileBytes(moved + "/report_v1.PDF"), pdf);
    ASSERT_TRUE(working([&] { return !Outputs(printer).empty(); }));
    const std::string out = Outputs(printer).front();
    EXPECT_TRUE(
        working([&] { return ReadPdfText(out).find("Kestrelix hot folder page") != std::string::npos; }));
    const std::string log = ReadFileBytes(in + "/print.log");
    EXPECT_NE(log.find(" " + in + "/report_v1.PDF\r\n"), std::string::npos) << log;
    // The waits after the job give the former default printer back.
    EXPECT_TRUE(working([&] { return GetDefaultPrinter() == before; })) << GetDefaultPrinter();

    // Without a move folder the printed file is deleted.
    profile.erase(sfPdfMoveFolder);
    server.Process().terminate();
    EXPECT_TRUE(EndedWhileWorking(server, {in}));
    World->WriteProfiles({profile});
    Server again;
    WriteFileBytes(in + "/second.pdf", pdf);
    EXPECT_TRUE(working([&] { return Outputs(printer).size() == 2; })) << World->ErrorLog();
    EXPECT_TRUE(working([&] { return FilesIn(in) == std::vector<std::string>{"print.log"}; }));
}

TEST_F(ServerProgramCups, DocJobPrintsThroughTheWordProcessor) {
    if (FindOfficeProgram().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    test::TestPrinter printer("kx-srv-doc");
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("DocProfile", in);
    profile[sfDocPrinter] = printer.Name();
    World->WriteSettings();
    World->WriteProfiles({profile});
    // A real .doc file, made by the office program (tests/fixtures/server/make_fixtures.sh).
    const std::string letter = test::FixturePath("server/letter.doc");
    Server server;
    std::filesystem::copy_file(letter, in + "/letter.doc");
    // The office program shows nothing of its work while it converts.
    const auto working = [&](const std::function<bool()>& condition) {
        return World->WaitWhileWorking(
            condition, {in, std::filesystem::path(printer.OutputPath(0)).parent_path()}, test::OfficeStillMs);
    };
    ASSERT_TRUE(working([&] { return !Outputs(printer).empty(); })) << World->ErrorLog();
    const std::string out = Outputs(printer).front();
    EXPECT_TRUE(working([&] { return ReadPdfText(out).find("Dear operator") != std::string::npos; }));
    EXPECT_TRUE(working([&] { return FilesIn(in).empty(); }));
    // The queue shows the file's name, not the locked one.
    EXPECT_EQ(test::JobsByTitle(printer.Name(), "letter.DOC").size(), 1u);
    // The printer was named to the word processor: the user's default printer was never set.
    EXPECT_FALSE(std::filesystem::exists(World->Home() + "/lpoptions"));
    EXPECT_FALSE(std::filesystem::exists(World->Home() + "/.cups/lpoptions"));
}

TEST_F(ServerProgramCups, DocJobWithoutWordProcessorFailsAndKeepsTheFile) {
    test::TestPrinter printer("kx-srv-noword");
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("DocProfile", in);
    profile[sfDocPrinter] = printer.Name();
    World->WriteSettings();
    World->WriteProfiles({profile});
    // A search path without the office program.
    test::TempDir bin;
    Server server({{"PATH", bin.Path().string()}});
    WriteFileBytes(in + "/a.doc", "not really a document");
    ASSERT_TRUE(Logged("Unable to find Word application."));
    EXPECT_NE(World->ErrorLog().find("Unable to find Word application. (" + in + "/a_kx@lk_DOC)\r\n"),
              std::string::npos);
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"a_kx@lk_DOC"});
}

// One server a user: a second start, with the first one's program folder or with its own (another
// clone, another settings folder), hands over to the running one, says so on its standard error
// and in its error log, naming the running one's process and program folder, and ends.
TEST_F(ServerProgramCups, SecondStartLeavesTheRunningServerAloneAndSaysWhichServerRuns) {
    const std::string in = RtfProfileFolder();
    Server first;
    DeliverCutOffRtf(in + "/a.rtf");
    ASSERT_TRUE(Logged("a_kx@lk_RTF"));
    ASSERT_EQ(FilesIn(in), std::vector<std::string>{"a_kx@lk_RTF"});
    const std::string runs = "Another server runs for this user (process " +
                             std::to_string(first.Process().processId()) + ", program folder " +
                             World->Home() + "/): this start hands over to it and ends";

    test::TempDir other;
    std::filesystem::create_directories(other / "home");
    const struct {
        const char* Name;
        std::map<std::string, std::string> Env;
        std::string ProgramFolder, ErrorLog;
    } starts[] = {
        {"the same program folder", {}, World->Home() + "/", World->Errors() + "/kestrelix_errors.err"},
        // Without an error folder of its own the log lies in its program folder.
        {"a program folder of its own",
         {{"KESTRELIX_HOME", other / "home"},
          {"XDG_CONFIG_HOME", other / "config"},
          {"HOME", other / "home"}},
         other / "home/",
         other / "home/kestrelix_errors.err"},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.Name);
        Server second(start.Env, true);
        ASSERT_TRUE(EndedWhileWorking(second));
        EXPECT_EQ(second.Process().exitCode(), 0);
        const std::string line = runs + " (" + start.ProgramFolder + ")";
        const std::string errors = second.Errors();
        EXPECT_NE(errors.find(line + "\n"), std::string::npos) << errors;
        const std::string log =
            std::filesystem::exists(start.ErrorLog) ? ReadFileBytes(start.ErrorLog) : std::string();
        EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
    }
    // Nothing of its own was begun in the other program folder.
    EXPECT_EQ(FilesIn(other / "home"), std::vector<std::string>{"kestrelix_errors.err"});
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"a_kx@lk_RTF"});
    EXPECT_TRUE(first.Running());
}

// A runtime folder on a read-only disk. Without a lock file in it no lock can be made: nothing
// would keep a second server of the user away, so a start says why, on its standard error and in
// its error log, and ends. A lock file left there by an earlier start can still be locked: one
// server serves, and a second start hands over to it.
TEST_F(ServerProgramCups, ARuntimeFolderOnAReadOnlyDiskKeepsToOneServerOrTheStartSaysWhyAndServes) {
    if (!test::TempMount::Unavailable().empty())
        GTEST_SKIP() << "the read-only folder needs root to mount: " << test::TempMount::Unavailable();
    const std::string in = RtfProfileFolder();
    test::TempDir runtime;
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
    {
        // No lock file can be made: the start says why, on its standard error and in its error log,
        // and serves, as a lock that cannot be had finds no other server.
        const test::TempMount view = test::TempMount::ReadOnlyView(runtime.Path().string());
        ASSERT_TRUE(view.Mounted());
        Server server({{"XDG_RUNTIME_DIR", view.Path()}}, true);
        DeliverCutOffRtf(in + "/b.rtf");
        ASSERT_TRUE(Logged("b_kx@lk_RTF"));
        EXPECT_TRUE(server.Running());
        server.Process().terminate();
        ASSERT_TRUE(EndedWhileWorking(server, {in}));
        const std::string line = "The lock that keeps one server a user cannot be taken (Read-only file "
                                 "system): this start serves without it (" +
                                 view.Path() + "/kestrelix.lock)";
        const std::string errors = server.Errors();
        EXPECT_NE(errors.find(line + "\n"), std::string::npos) << errors;
        EXPECT_NE(World->ErrorLog().find(line + "\r\n"), std::string::npos) << World->ErrorLog();
        for (const std::string& name : FilesIn(in))
            std::filesystem::remove(in + "/" + name);
    }
    WriteFileBytes(runtime / "kestrelix.lock", "");
    const test::TempMount view = test::TempMount::ReadOnlyView(runtime.Path().string());
    ASSERT_TRUE(view.Mounted());
    Server first({{"XDG_RUNTIME_DIR", view.Path()}});
    DeliverCutOffRtf(in + "/a.rtf");
    ASSERT_TRUE(Logged("a_kx@lk_RTF"));
    Server second({{"XDG_RUNTIME_DIR", view.Path()}}, true);
    ASSERT_TRUE(EndedWhileWorking(second, {in}));
    EXPECT_EQ(second.Process().exitCode(), 0);
    const std::string errors = second.Errors();
    EXPECT_NE(errors.find("Another server runs for this user"), std::string::npos) << errors;
    EXPECT_TRUE(first.Running());
}

TEST_F(ServerProgramCups, AKilledServerLeavesNoLockThatKeepsTheNextStartOut) {
    const std::string in = RtfProfileFolder();
    {
        Server first;
        DeliverCutOffRtf(in + "/a.rtf");
        ASSERT_TRUE(Logged("a_kx@lk_RTF"));
        // Killed: it cannot give up its lock or remove its files.
        first.Process().kill();
        ASSERT_TRUE(EndedWhileWorking(first));
    }
    Server next;
    DeliverCutOffRtf(in + "/b.rtf");
    ASSERT_TRUE(Logged("b_kx@lk_RTF"));
    EXPECT_TRUE(next.Running());
}

TEST_F(ServerProgramCups, WithoutADesktopTheWindowStillTakesItsStoredStopPrintingBox) {
    const std::string in = RtfProfileFolder();
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\Kestrelix\\TfrmMain", true));
        reg.WriteString("chkStopPrinting_Checked", "True");
    }
    Server server;
    DeliverCutOffRtf(in + "/a.rtf");
    // Collected, so the window is up and its passes run; never printed, else its job would fail in
    // the printing pass after its collection, which came before a later file's collection.
    ASSERT_TRUE(World->WaitWhileWorking(
        [&] { return FilesIn(in) == std::vector<std::string>{"a_kx@lk_RTF"}; }, {in}));
    DeliverCutOffRtf(in + "/b.rtf");
    ASSERT_TRUE(World->WaitWhileWorking(
        [&] {
            return FilesIn(in) == std::vector<std::string>{"a_kx@lk_RTF", "b_kx@lk_RTF"};
        },
        {in}));
    EXPECT_EQ(World->ErrorLog().find("a_kx@lk_RTF"), std::string::npos) << World->ErrorLog();
    EXPECT_TRUE(server.Running());
}

} // namespace
} // namespace kx
