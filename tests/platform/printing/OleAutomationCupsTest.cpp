// The word processor's automation stand-in: a document made by LibreOffice prints on the default
// destination through the private scheduler; files the office program cannot read, an office
// program that hangs and a caller that dies all end without a job and without a leftover process.
#include "../../server/PrintedPages.h"
#include "../TempMount.h"
#include "platform/printing/OleAutomation.h"
#include "platform/printing/Spooler.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kx {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Only a hang keeps the office program, or a process that was ended, this long.
bool WaitUntil(const std::function<bool()>& done) {
    return test::WaitUntil(done, test::OfficeStillMs);
}

// Sets an environment variable for one test and gives the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) {
            FHad = true;
            FOld = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (FHad)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    bool FHad = false;
    std::string FOld;
};

// The entries of a folder whose names begin with the prefix.
std::vector<std::filesystem::path> Entries(const std::filesystem::path& dir, const std::string& prefix = "") {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(e.path());
    return found;
}

// A process that is gone, or a zombie that nobody has reaped yet.
bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The printer's output folder.
std::filesystem::path OutputsOf(const test::TestPrinter& printer) {
    return std::filesystem::path(printer.OutputPath(0)).parent_path();
}

class OleAutomationCups : public test::CupsTest {
protected:
    void SetUp() override {
        test::CupsTest::SetUp();
        if (FindOfficeProgram().empty())
            GTEST_SKIP() << "LibreOffice is not installed";
    }
    // Waits for the printer's first job to come out, holding the text.
    static void ExpectFirstJobHolds(const test::TestPrinter& printer, const std::string& text) {
        const auto outDir = OutputsOf(printer);
        ASSERT_TRUE(WaitUntil([&] { return !Entries(outDir, "job-").empty(); }));
        EXPECT_TRUE(WaitUntil([&] {
            return ReadPdfText(Entries(outDir, "job-").front().string()).find(text) != std::string::npos;
        }));
    }
    // The object's private folders land here, so that the test sees what it leaves behind.
    TempDir Tmp;
    ScopedEnv TmpEnv{"TMPDIR", Tmp.Path().string()};
};

TEST_F(OleAutomationCups, PrintsAWriterDocumentOnTheDefaultDestination) {
    test::TestPrinter printer("kx-ole");
    TempDir in;
    // Under its locked job name: no extension.
    const std::string job = in / "letter_kx@lk_DOC";
    std::filesystem::copy_file(test::FixturePath("server/letter.doc"), job);
    {
        auto word = CreateOleObject("Word.Application");
        word->SetVisible(false);
        word->DocumentsOpen(job);
        {
            // A default destination that does not exist: raised as the scheduler's other
            // "not now", so that the server's job waits for it.
            ScopedEnv missing("PRINTER", "kx-no-such-printer");
            EXPECT_THROW(word->PrintOut(), EPrinterUnavailable);
        }
        ScopedEnv printerEnv("PRINTER", printer.Name());
        word->PrintOut();
        word->ActiveDocumentClose();
        EXPECT_FALSE(word->HasActiveDocument());
        word->Quit();
    }
    ExpectFirstJobHolds(printer, "Dear operator");
    EXPECT_EQ(Entries(OutputsOf(printer), "job-").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(job)) << "the document is the caller's";
    // The private profile, the converted PDF and the link are gone with each conversion.
    EXPECT_TRUE(Entries(Tmp.Path(), "kx-office-").empty());
}

TEST_F(OleAutomationCups, FilesTheOfficeProgramCannotReadRaise) {
    test::TestPrinter printer("kx-ole-bad");
    ScopedEnv printerEnv("PRINTER", printer.Name());
    const std::string letter = ReadFileBytes(test::FixturePath("server/letter.doc"));
    // Word marks a password-protected document in its file information block (bit 0x0100 of the
    // flags after the "EC A5" identifier); what follows is not readable without the password.
    std::string locked = letter;
    const size_t fib = locked.find("\xEC\xA5");
    ASSERT_NE(fib, std::string::npos);
    locked[fib + 11] = static_cast<char>(locked[fib + 11] | 0x01);
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Message;
    } cases[] = {
        {"empty file", "", "is empty"},
        {"truncated DOC", letter.substr(0, letter.size() / 3), "the office program cannot read"},
        {"password-protected DOC", locked, "the office program cannot read"},
    };
    TempDir in;
    auto word = CreateOleObject("Word.Application");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = in / "bad_kx@lk_DOC";
        WriteFileBytes(path, c.Bytes);
        word->DocumentsOpen(path);
        try {
            word->PrintOut();
            ADD_FAILURE() << "printed";
        } catch (const EOleError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.Message), std::string::npos) << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
        }
        word->Quit();
        EXPECT_EQ(ReadFileBytes(path), c.Bytes) << "the file stays as it was";
        EXPECT_TRUE(Entries(Tmp.Path(), "kx-office-").empty());
    }
    EXPECT_TRUE(Entries(OutputsOf(printer)).empty());
}

// What the office program reads is printed, whatever the name says: a text or another word
// processor's file saved as .doc prints as the office program converts it, under the title the
// caller gives the job.
TEST_F(OleAutomationCups, WhatTheOfficeProgramReadsPrintsUnderTheCallersTitle) {
    test::TestPrinter printer("kx-ole-other");
    ScopedEnv printerEnv("PRINTER", printer.Name());
    TempDir in;
    const std::string path = in / "notes_kx@lk_DOC";
    WriteFileBytes(path, "Dear operator, this letter is plain text saved under a .doc name.\n");
    auto word = CreateOleObject("Word.Application");
    word->DocumentsOpen(path);
    word->JobTitle = "notes.doc";
    word->PrintOut();
    word->Quit();
    ExpectFirstJobHolds(printer, "Dear operator");
    EXPECT_EQ(test::JobsByTitle(printer.Name(), "notes.doc").size(), 1u);
}

// An office program that crashes now and then is given one more try; one that crashes every time
// fails the document with its exit code.
TEST_F(OleAutomationCups, AnOfficeProgramThatCrashedIsTriedOnceMore) {
    test::TestPrinter printer("kx-ole-crash");
    ScopedEnv printerEnv("PRINTER", printer.Name());
    TempDir dir;
    WriteFileBytes(dir / "a_kx@lk_DOC", "{\\rtf1 Dear operator, the second try printed this.}");
    for (const bool always : {false, true}) {
        SCOPED_TRACE(always ? "crashes every time" : "crashes once");
        const std::string program = dir / (always ? "always" : "once");
        const std::string marker = dir / "crashed";
        WriteFileBytes(program, "#!/bin/sh\n"
                                "if " +
                                    std::string(always ? "true" : "[ ! -e '" + marker + "' ]") +
                                    "; then touch '" + marker +
                                    "'; kill -ABRT $$; fi\n"
                                    "exec '" +
                                    FindOfficeProgram() + "' \"$@\"\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        TWordApplication word(program);
        word.DocumentsOpen(dir / "a_kx@lk_DOC");
        if (always) {
            try {
                word.PrintOut();
                ADD_FAILURE() << "printed";
            } catch (const EOleError& e) {
                EXPECT_NE(std::string(e.what()).find("exit code 134"), std::string::npos) << e.what();
            }
            continue;
        }
        word.PrintOut();
        EXPECT_TRUE(std::filesystem::exists(marker));
        ExpectFirstJobHolds(printer, "second try");
    }
}

// An office program that fails for want of room in the temporary folder (it fills the disk
// there and ends with an exit code of its own) has not failed on the document: the document
// waits, and the office program is not started again until the disk has more room than it had.
TEST_F(OleAutomationCups, AnOfficeProgramFailingForWantOfRoomLetsTheDocumentWait) {
    if (!test::TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << test::TempMount::Unavailable();
    test::TestPrinter printer("kx-ole-room");
    ScopedEnv printerEnv("PRINTER", printer.Name());
    const test::TempMount tmp = test::TempMount::Tmpfs(8 * 1024);
    ASSERT_TRUE(tmp.Mounted());
    ScopedEnv tmpEnv("TMPDIR", tmp.Path());
    tmp.Fill("filler", 6 * 1024);
    TempDir dir;
    WriteFileBytes(dir / "a_kx@lk_DOC", "{\\rtf1 Dear operator, there was room at last.}");
    // Fills the disk of its output folder, until a marker says there is room: then it is the
    // office program.
    const std::string program = dir / "office";
    WriteFileBytes(program, "#!/bin/sh\n"
                            "echo run >> '" +
                                dir / "runs" +
                                "'\n"
                                "if [ -e '" +
                                dir / "room" + "' ]; then exec '" + FindOfficeProgram() +
                                "' \"$@\"; fi\n"
                                "while [ $# -gt 1 ] && [ \"$1\" != --outdir ]; do shift; done\n"
                                "head -c 100000000 /dev/zero > \"$2/filler\"\n"
                                "exit 77\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto runs = [&] {
        const std::string lines = ReadFileBytes(dir / "runs");
        return std::count(lines.begin(), lines.end(), '\n');
    };
    TWordApplication word(program);
    word.DocumentsOpen(dir / "a_kx@lk_DOC");
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            word.PrintOut();
            ADD_FAILURE() << "printed";
        } catch (const EPrinterUnavailable& e) {
            EXPECT_NE(
                std::string(e.what()).find("The disk of the temporary folder " + tmp.Path() + " is full"),
                std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(Entries(tmp.Path(), "kx-office-").empty());
    }
    EXPECT_EQ(runs(), 1) << "tried again without more room";
    std::filesystem::remove(tmp / "filler");
    WriteFileBytes(dir / "room", "");
    word.PrintOut();
    EXPECT_EQ(runs(), 2);
    EXPECT_TRUE(Entries(tmp.Path(), "kx-office-").empty());
    ExpectFirstJobHolds(printer, "room at last");
}

// A stand-in for the office program that never finishes: it notes its own process and a child's
// in a file, then waits for the child.
std::string MakeHangingOffice(const TempDir& dir) {
    const std::string program = dir / "soffice";
    WriteFileBytes(program, "#!/bin/sh\n"
                            "echo $$ >> '" +
                                dir / "pids" +
                                "'\n"
                                "sleep 300 &\n"
                                "echo $! >> '" +
                                dir / "pids" +
                                "'\n"
                                "wait\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

std::vector<pid_t> Pids(const TempDir& dir) {
    std::vector<pid_t> pids;
    std::ifstream in(dir / "pids");
    for (pid_t pid = 0; in >> pid;)
        pids.push_back(pid);
    return pids;
}

TEST(OleAutomation, AHangingOfficeProgramIsStoppedWithItsProcesses) {
    TempDir dir;
    TempDir tmp;
    ScopedEnv tmpEnv("TMPDIR", tmp.Path().string());
    WriteFileBytes(dir / "a.doc", "{\\rtf1 hello}");
    {
        TWordApplication word(MakeHangingOffice(dir));
        word.PrintTimeoutMs = 1500;
        word.DocumentsOpen(dir / "a.doc");
        // Given up after the time-out set, not the default one.
        try {
            word.PrintOut();
            ADD_FAILURE() << "a hanging office program printed";
        } catch (const EOleError& e) {
            EXPECT_NE(std::string(e.what()).find("did not finish"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("within 2 s"), std::string::npos) << e.what();
        }
        const std::vector<pid_t> pids = Pids(dir);
        ASSERT_EQ(pids.size(), 2u);
        for (pid_t pid : pids)
            EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); })) << pid;
        EXPECT_TRUE(Entries(tmp.Path(), "kx-office-").empty()) << "a failed conversion leaves nothing";
    }
}

TEST(OleAutomation, OfficeProcessesEndWithTheServer) {
    TempDir dir;
    TempDir tmp;
    WriteFileBytes(dir / "a.doc", "{\\rtf1 hello}");
    const std::string office = MakeHangingOffice(dir);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        // The dying server: prints with a long time-out and is killed while it waits.
        setenv("TMPDIR", tmp.Path().c_str(), 1);
        try {
            TWordApplication word(office);
            word.PrintTimeoutMs = 120000;
            word.DocumentsOpen(dir / "a.doc");
            word.PrintOut();
        } catch (...) {
        }
        _exit(0);
    }
    ASSERT_TRUE(WaitUntil([&] { return Pids(dir).size() == 2; }));
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    for (pid_t pid : Pids(dir))
        EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); })) << pid;

    // The killed server's private folder is left; the next start removes it, and only what no
    // running conversion uses: a folder of a process that runs stays, and so does one named as an
    // earlier version named them while a conversion may still use it.
    const std::vector<std::filesystem::path> left = Entries(tmp.Path(), "kx-office-");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].filename().string().rfind("kx-office-" + std::to_string(server) + "-", 0), 0u);
    const std::filesystem::path live = tmp / ("kx-office-" + std::to_string(getpid()) + "-Ab12Cd");
    const std::filesystem::path unnamedOld = tmp / "kx-office-q7Rt2x";
    const std::filesystem::path unnamedNew = tmp / "kx-office-Zz9Yy8";
    for (const auto& folder : {live, unnamedOld, unnamedNew})
        std::filesystem::create_directories(folder / "user");
    std::filesystem::last_write_time(unnamedOld,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    ScopedEnv tmpEnv("TMPDIR", tmp.Path().string());
    EXPECT_EQ(RemoveStaleOfficeFolders(), 2);
    std::vector<std::string> kept;
    for (const auto& folder : Entries(tmp.Path(), "kx-office-"))
        kept.push_back(folder.filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{live.filename().string(), unnamedNew.filename().string()}));
}

} // namespace
} // namespace kx
