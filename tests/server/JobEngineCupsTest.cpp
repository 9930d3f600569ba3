// The job engine on its own, without any window, in this process against the private scheduler:
// settings, collection and printing passes, the timer events' guards and the engine's status
// events.
#include "platform/printing/Spooler.h"
#include "server/JobEngine.h"

#include "ServerFixture.h"
#include "components/services/KxTimerList.h"
#include "components/services/PZListModel.h"
#include "platform/core/Application.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/printing/Printer.h"
#include "richtext/view/print/RtePrinterEngine.h"
#include "server/ServerError.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace kx {
namespace {

using test::DropFile;
using test::FilesIn;
using test::ReadFileBytes;
using test::RunTool;
using test::ScriptedEngine;
using test::ServerWorld;

class JobEngineCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();

    static std::vector<std::string> Rows(const JobEngine& engine) {
        std::vector<std::string> rows;
        for (int i = 0; i < engine.Jobs().Count(); ++i)
            rows.push_back(engine.Jobs()[i]);
        return rows;
    }
    static std::string Part(const std::string& row, int n) { return ItemToItemPart(row, n); }
};

TEST_F(JobEngineCups, AnImageJobIsCollectedPrintedMovedAndLoggedWithoutAWindow) {
    test::TestPrinter out("kx-engine");
    const std::string in = World->Folder("in");
    const std::string moved = World->Folder("moved");
    auto profile = ServerWorld::Profile("E", in);
    profile[sfPngPrinter] = out.Name();
    for (int f : {sfPngUsePaperSize, sfPngPaperWidth, sfPngPaperHeight})
        profile[f] = SettingsFieldDefault(f).value();
    profile[sfPngMoveFolder] = moved;
    profile[sfPrintLog] = "1";
    World->WriteSettings();
    World->WriteProfiles({profile});
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(QString::fromStdString(in + "/scan.png"), "PNG"));
    test::Settle(in + "/scan.png");

    JobEngine engine;
    std::vector<std::string> statuses;
    engine.OnStatus = [&](const std::string& text, bool) { statuses.push_back(text); };
    bool stopPrinting = true;
    engine.OnStopPrinting = [&] { return stopPrinting; };

    engine.MonitorFoldersTimer();
    const auto rows = Rows(engine);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Part(rows[0], 0), "PNG");
    EXPECT_EQ(Part(rows[0], 1), "scan");
    EXPECT_EQ(Part(rows[0], 3), "E");
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"scan_kx@lk_PNG"});
    EXPECT_EQ(statuses, (std::vector<std::string>{"Monitoring folders..", "Locking scan.png"}));

    // The stop box holds the printing pass; once it is cleared the job prints.
    engine.ProcessJobsTimer();
    EXPECT_EQ(engine.Jobs().Count(), 1);
    stopPrinting = false;
    engine.ProcessJobsTimer();
    EXPECT_EQ(Part(engine.Jobs()[0], 4), "Printing"); // handed over, its outcome awaited
    EXPECT_TRUE(test::PrintUntilAnswered(engine));
    EXPECT_EQ(engine.Jobs().Count(), 0);
    EXPECT_FALSE(engine.Busy());
    EXPECT_EQ(World->ErrorLog(), "");
    const int job = Printer().JobId();
    ASSERT_NE(WaitForJob(out.Name(), job), 0);
    EXPECT_NE(ReadFileBytes(out.OutputPath(job)).find("%PDF"), std::string::npos);
    EXPECT_EQ(FilesIn(moved), std::vector<std::string>{"scan.PNG"});
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"print.log"});
    EXPECT_NE(ReadFileBytes(in + "/print.log").find(" " + in + "/scan.PNG\r\n"), std::string::npos);

    // Nothing of this needed a window.
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

TEST_F(JobEngineCups, GeneralSettingsAreReadUntilAValueOfTheWrongType) {
    World->WriteProfiles({});
    {
        TRegistry reg;
        reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true);
        reg.WriteString("ErrorPath", World->Errors());
        reg.WriteInteger("PollSecs", 5);
        reg.WriteInteger("MaxInSpoolers", 7);
    }
    {
        JobEngine engine;
        EXPECT_EQ(engine.MonitorFoldersEvent().GetInterval(), 5000);
        EXPECT_EQ(engine.SpoolerLimit(), 7);
        EXPECT_EQ(engine.ErrorPath(), World->Errors());
    }
    {
        TRegistry reg;
        reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true);
        reg.WriteString("PollSecs", "5");
    }
    JobEngine engine;
    EXPECT_EQ(engine.ErrorPath(), World->Errors());
    EXPECT_EQ(engine.MonitorFoldersEvent().GetInterval(), 1000);
    EXPECT_EQ(engine.SpoolerLimit(), 0); // read after the string: keeps its value
}

TEST_F(JobEngineCups, JobFileQueuesItsListInOrder) {
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("J", in);
    profile[sfPdfPrinter] = "default";
    profile[sfJobFileMode] = "1";
    World->WriteSettings();
    World->WriteProfiles({profile});
    JobEngine engine;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        DropFile(in + "/" + name, "%PDF");
    DropFile(in + "/list.job", "c.pdf\r\nsub/a.pdf\r\nmissing.pdf\r\n");
    engine.CollectJobs(false);
    const auto rows = Rows(engine);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Part(rows[0], 1), "c");
    EXPECT_EQ(Part(rows[1], 1), "a");
    EXPECT_EQ(FilesIn(in), (std::vector<std::string>{"a_kx@lk_PDF", "b.pdf", "c_kx@lk_PDF"}));
}

// A job whose printer is gone (deleted, or never there) waits in the queue with the reason in its
// Status column, logged once, and prints on that printer, and no other, once it is back. The
// user's default printer is never touched.
TEST_F(JobEngineCups, AJobWaitsForItsPrinterAndPrintsWhenItIsBack) {
    auto printer = std::make_unique<test::TestPrinter>("kx-gone");
    const std::string name = printer->Name();
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("G", in);
    profile[sfPdfPrinter] = name;
    World->WriteSettings();
    World->WriteProfiles({profile});
    JobEngine engine;
    const std::string defaultBefore = GetDefaultPrinter();
    DropFile(in + "/a.pdf", test::OnePagePdf("back again"));
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 1);
    printer.reset(); // the printer goes while its job waits
    const std::string reason = "The printer \"" + name + "\" does not exist.";
    for (int pass = 0; pass < 3; ++pass) {
        engine.ProcessJobs(false, true);
        ASSERT_EQ(engine.Jobs().Count(), 1);
        EXPECT_EQ(Part(engine.Jobs()[0], 4), StatusWaitingPrefix + reason);
    }
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"a_kx@lk_PDF"});
    EXPECT_EQ(World->ErrorLog(), reason + " (" + in + "/a_kx@lk_PDF)\r\n");

    test::TempDir out;
    std::filesystem::permissions(out.Path(), std::filesystem::perms::all);
    ASSERT_EQ(RunTool("lpadmin", {"-p", name, "-E", "-v", "kxfile:" + out.Path().string() + "?ext=pdf", "-P",
                                  "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"})
                  .ExitCode,
              0);
    struct Remove {
        std::string Name;
        ~Remove() { RunTool("lpadmin", {"-x", Name}); }
    } remove{name};
    EXPECT_TRUE(test::PrintUntilAnswered(engine));
    EXPECT_EQ(engine.Jobs().Count(), 0);
    EXPECT_TRUE(FilesIn(in).empty());
    const auto outputs = FilesIn(out.Path().string());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_NE(ReadPdfText(out / outputs[0]).find("back again"), std::string::npos);
    EXPECT_EQ(GetDefaultPrinter(), defaultBefore);
}

class EnginePassesCups : public JobEngineCups {
protected:
    std::string In;
    void SetUp() override {
        JobEngineCups::SetUp();
        In = World->Folder("in");
        World->WriteSettings();
        World->WriteProfiles({ServerWorld::TxtProfile(In)});
    }
};

TEST_F(EnginePassesCups, FailedJobKeepsItsFileAndIsLogged) {
    auto profile = ServerWorld::TxtProfile(In);
    profile[sfRtfPrinter] = "default";
    profile[sfRtfUsePaperSize] = "0";
    World->WriteProfiles({profile});
    JobEngine engine;
    // A document cut off in the middle cannot be printed.
    DropFile(In + "/a.rtf", "{\\rtf1 cut off");
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 1);
    engine.ProcessJobs(false, true);
    EXPECT_EQ(engine.Jobs().Count(), 0);
    // The file stays locked where it was; the next start queues it again.
    EXPECT_EQ(FilesIn(In), std::vector<std::string>{"a_kx@lk_RTF"});
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("The text could not be loaded (error 5) (" + In + "/a_kx@lk_RTF)\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PrintRTF (failed: " + In + "/a_kx@lk_RTF)\r\n"), std::string::npos) << log;
}

// What the imaging codecs and the rich-text print engine report while a job prints belongs to the
// job: it lands in the error log, not on a terminal nobody reads.
TEST_F(EnginePassesCups, ReportsOfTheEnginesLandInTheErrorLog) {
    JobEngine engine;
    qCWarning(RtePrintLog, "Paper bin 2 asked for inside a print document: the document keeps its settings");
    EXPECT_NE(World->ErrorLog().find(
                  "Paper bin 2 asked for inside a print document: the document keeps its settings"),
              std::string::npos)
        << World->ErrorLog();
}

TEST_F(EnginePassesCups, PrintedJobIsMovedAndLogged) {
    const std::string moved = World->Folder("moved");
    auto profile = ServerWorld::TxtProfile(In);
    profile[sfTxtMoveFolder] = moved;
    World->WriteProfiles({profile});
    ScriptedEngine engine;
    engine.OnTxt = [](const std::string&) { return true; };
    DropFile(In + "/a.b.txt", "hello");
    DropFile(In + "/p.txt", "paused");
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 2);
    engine.SetJobStatus(1, "Paused");
    engine.ProcessJobs(false, true);
    ASSERT_EQ(engine.Jobs().Count(), 1);
    EXPECT_EQ(Part(engine.Jobs()[0], 4), "Paused");
    EXPECT_EQ(FilesIn(moved), std::vector<std::string>{"a_b.TXT"});
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"p_kx@lk_TXT", "print.log"}));
    const std::string log = ReadFileBytes(In + "/print.log");
    EXPECT_NE(log.find(" " + In + "/a_b.TXT\r\n"), std::string::npos) << log;
}

// A long printing pass lets collection passes run between its jobs: a file delivered meanwhile is
// taken, and printed in the same pass.
TEST_F(EnginePassesCups, CollectionRunsBetweenTheJobsOfALongPrintingPass) {
    ScriptedEngine engine;
    std::vector<std::string> printed;
    engine.OnTxt = [&](const std::string& path) {
        printed.push_back(path);
        if (printed.size() == 1)
            DropFile(In + "/late.txt", "delivered while the first job printed");
        return true;
    };
    DropFile(In + "/first.txt", "x");
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 1);
    engine.ProcessJobs(false, true);
    EXPECT_EQ(printed, (std::vector<std::string>{In + "/first_kx@lk_TXT", In + "/late_kx@lk_TXT"}));
    EXPECT_EQ(engine.Jobs().Count(), 0);
}

// Half the poll interval of the watched passes: what happens sooner was not the poll's doing.
constexpr int SoonerThanThePollMs = 30000;

// Lets the event loop run (timers, folder notifications) until the condition holds.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = SoonerThanThePollMs) {
    return test::WaitUntil(condition, timeoutMs, [] { Application()->ProcessMessages(); });
}

// True once the engine's main loop has slept for half a second on end: the notifications of its
// own last changes (a locked file renamed, a printed one deleted) wake it once more.
bool SleepsOn(const JobEngine& engine) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SoonerThanThePollMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!PumpUntil([&] { return engine.Asleep(); }))
            return false;
        if (!PumpUntil([&] { return !engine.Asleep(); }, 500))
            return true;
    }
    return false;
}

// With a poll interval of a minute, only the folder watch can take a file within seconds.
class WatchedPassesCups : public EnginePassesCups {
protected:
    void SetUp() override {
        EnginePassesCups::SetUp();
        World->WriteSettings(60);
    }
    // Writes a file the way a program delivers it: now, and closed.
    void Deliver(const std::string& name, const std::string& text) const {
        test::WriteFileBytes(In + "/" + name, text);
    }
    // The engine's text jobs print by adding their file names to the list.
    static void RecordPrinted(ScriptedEngine& engine, std::vector<std::string>& printed) {
        engine.OnTxt = [&printed](const std::string& path) {
            printed.push_back(ExtractFileName(path));
            return true;
        };
    }
};

TEST_F(WatchedPassesCups, AFileDroppedBetweenPollsIsCollectedOnceAtOnce) {
    ScriptedEngine engine;
    std::vector<std::string> printed;
    RecordPrinted(engine, printed);
    // Delivered before the start: the first pass runs at start, not one interval later.
    DropFile(In + "/early.txt", "x");
    engine.Start();
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 1; }));

    // Closed by its writer: complete at once. Moved in whole: complete at once.
    Deliver("closed.txt", "x");
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 2; }));
    test::WriteFileBytes(World->Folder("elsewhere") + "/moved.txt", "x");
    std::filesystem::rename(World->Folder("elsewhere") + "/moved.txt", In + "/moved.txt");
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 3; }));

    // Still open for writing: no pass takes it, the polling one neither; its close does.
    {
        std::ofstream writing(In + "/writing.txt");
        writing << "part one" << std::flush;
        engine.MonitorFoldersTimer();
        PumpUntil([] { return false; }, 300);
        EXPECT_EQ(printed.size(), 3u);
        writing << ", part two";
    }
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 4; }));

    // Later passes, woken or polling, take none of them again.
    Deliver("other.dat", "not a job");
    engine.MonitorFoldersTimer();
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(printed, (std::vector<std::string>{"early_kx@lk_TXT", "closed_kx@lk_TXT", "moved_kx@lk_TXT",
                                                 "writing_kx@lk_TXT"}));
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"other.dat", "print.log"}));
}

// A file that lands while a job prints wakes no pass inside the job; its pass runs once the job
// is done, long before the next poll.
TEST_F(WatchedPassesCups, AWakeUpDuringAJobWaitsForTheJobToEnd) {
    ScriptedEngine engine;
    std::vector<std::string> printed;
    bool collectedInsideAJob = false;
    engine.OnTxt = [&](const std::string& path) {
        printed.push_back(ExtractFileName(path));
        if (printed.size() == 1) {
            Deliver("second.txt", "delivered while the first job printed");
            // The job lets the event loop run, as long print routines do.
            PumpUntil([] { return false; }, 500);
            collectedInsideAJob = engine.Jobs().Count() != 1 || !std::filesystem::exists(In + "/second.txt");
        }
        return true;
    };
    engine.Start();
    Deliver("first.txt", "x");
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 2; }));
    EXPECT_FALSE(collectedInsideAJob);
    EXPECT_EQ(printed[1], "second_kx@lk_TXT");
}

// With nothing to do the engine's main loop sleeps: no tick runs until something happens. A
// paused row keeps nobody awake; a file delivered meanwhile is taken and printed at once, a row
// resumed meanwhile prints at once, and the loop sleeps again.
TEST_F(WatchedPassesCups, AnIdleEngineSleepsAndWakesForAFileOrAResumedRow) {
    // No print log: writing it into the folder would wake the engine too.
    auto profile = ServerWorld::TxtProfile(In);
    profile[sfPrintLog] = "0";
    World->WriteProfiles({profile});
    ScriptedEngine engine;
    std::vector<std::string> printed;
    RecordPrinted(engine, printed);
    DropFile(In + "/held.txt", "x");
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 1);
    engine.SetJobStatus(0, "Paused");
    engine.Start();
    ASSERT_TRUE(SleepsOn(engine));
    EXPECT_FALSE(engine.TimerList().GetActive());

    Deliver("a.txt", "x");
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 1; }));
    ASSERT_TRUE(SleepsOn(engine));
    engine.SetJobStatus(0, "Ok");
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 2; }));
    ASSERT_TRUE(SleepsOn(engine));
    EXPECT_EQ(printed, (std::vector<std::string>{"a_kx@lk_TXT", "held_kx@lk_TXT"}));
    EXPECT_EQ(engine.Jobs().Count(), 0);
}

// What no notification announces is found by the next poll, however long the engine has slept:
// a folder made after the start (not watched yet), a file that came by a hard link (no writer
// closed it), a file system mounted over a watched folder (the watch sees the folder beneath; the
// next look at the quiet folders finds it).
TEST_F(EnginePassesCups, ASleepingEngineStillPollsWhatTheWatchCannotTell) {
    // Polls two seconds apart: each sleep ends with the pass that is due.
    World->WriteSettings(2);
    const std::string later = World->Folder("later") + "/in";
    const std::string outside = World->Folder("outside") + "/linked.txt";
    DropFile(outside, "x");
    auto other = ServerWorld::TxtProfile(later);
    other[sfName] = "L";
    World->WriteProfiles({ServerWorld::TxtProfile(In), other});
    ScriptedEngine engine;
    std::vector<std::string> printed;
    engine.OnTxt = [&printed](const std::string& path) {
        printed.push_back(path);
        return true;
    };
    engine.Start();
    struct TMount {
        std::string At;
        bool Mounted = false;
        ~TMount() {
            if (Mounted)
                ::umount2(At.c_str(), MNT_DETACH);
        }
    } mount{In};
    struct TCase {
        const char* Name;
        std::function<void()> Deliver;
        std::string Printed;
        int QuietFolderCheck = 30000;
    };
    std::vector<TCase> cases = {
        {"a folder made after the start",
         [&] {
             std::filesystem::create_directory(later);
             DropFile(later + "/new.txt", "x");
         },
         later + "/new_kx@lk_TXT"},
        {"a hard link", [&] { std::filesystem::create_hard_link(outside, In + "/linked.txt"); },
         In + "/linked_kx@lk_TXT"},
    };
    if (::geteuid() == 0)
        cases.push_back({"a file system mounted over the folder",
                         [&] {
                             mount.Mounted =
                                 ::mount("tmpfs", In.c_str(), "tmpfs", 0, "size=1024k,mode=0777") == 0;
                             ASSERT_TRUE(mount.Mounted) << std::strerror(errno);
                             DropFile(In + "/mounted.txt", "x");
                         },
                         In + "/mounted_kx@lk_TXT", 1500});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        printed.clear();
        engine.Waits.QuietFolderCheck = c.QuietFolderCheck;
        engine.WakeUp();
        ASSERT_TRUE(SleepsOn(engine));
        c.Deliver();
        ASSERT_TRUE(PumpUntil([&] { return !printed.empty(); }));
        EXPECT_EQ(printed, std::vector<std::string>{c.Printed});
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting over a folder needs root";
}

// A pattern that takes more after the settings changed finds files in a folder that has not
// changed since it was read.
TEST_F(WatchedPassesCups, NewPatternsFindFilesOfAnUnchangedFolder) {
    ScriptedEngine engine;
    int printed = 0;
    engine.OnTxt = [&](const std::string&) { return ++printed > 0; };
    DropFile(In + "/notes.log", "x");
    // The folder's times are trusted to show changes once they lie two seconds back.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    engine.CollectJobs(false);
    engine.CollectJobs(false);
    EXPECT_EQ(engine.Jobs().Count(), 0);
    auto profile = ServerWorld::TxtProfile(In);
    profile[sfTxtPattern] = "*.log";
    World->WriteProfiles({profile});
    engine.LoadSettings();
    engine.CollectJobs(false);
    EXPECT_EQ(engine.Jobs().Count(), 1);
}

// A watched folder that reported nothing is not looked at by the polling pass; a folder moved
// away and made anew under its name is another folder, read by the next pass.
TEST_F(WatchedPassesCups, AFolderReplacedUnderItsNameIsReadAgain) {
    ScriptedEngine engine;
    std::vector<std::string> printed;
    RecordPrinted(engine, printed);
    engine.Start();
    PumpUntil([] { return false; }, 300);
    engine.MonitorFoldersTimer();
    std::filesystem::rename(In, In + ".old");
    std::filesystem::create_directory(In);
    DropFile(In + "/replaced.txt", "x");
    engine.MonitorFoldersTimer();
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 1; }));
    // The new folder is the one watched from now on.
    Deliver("later.txt", "x");
    ASSERT_TRUE(PumpUntil([&] { return printed.size() == 2; }));
    EXPECT_EQ(printed, (std::vector<std::string>{"replaced_kx@lk_TXT", "later_kx@lk_TXT"}));
}

// Another server on the folder of EnginePassesCups: it removes the folder's lock file and holds
// a new one, as a server started while the lock file was gone does.
class FolderTakenCups : public EnginePassesCups {
protected:
    void SetUp() override {
        EnginePassesCups::SetUp();
        auto profile = ServerWorld::TxtProfile(In);
        profile[sfTxtPrinter] = Printer.Name();
        World->WriteProfiles({profile});
    }
    void TearDown() override { LetGo(); }
    void TakeTheFolder() {
        const std::string lockFile = In + "/" + TFolderLock::LockFileName;
        std::filesystem::remove(lockFile);
        Other = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(Other, 0) << std::strerror(errno);
        ASSERT_EQ(::flock(Other, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    }
    // The other server ends.
    void LetGo() {
        if (Other >= 0)
            ::close(Other);
        Other = -1;
    }
    // The text of each document that came out, in no order.
    std::multiset<std::string> PrintedTexts() const {
        const std::string outDir = std::filesystem::path(Printer.OutputPath(0)).parent_path().string();
        std::multiset<std::string> texts;
        for (const std::string& name : FilesIn(outDir))
            texts.insert(ReadPdfText(outDir + "/" + name).find("alpha") != std::string::npos ? "alpha"
                                                                                             : "beta");
        return texts;
    }

    test::TestPrinter Printer{"kx-taken"};
    int Other = -1;
};

// The folder is taken by the other server while a job of it is laid out: the job made for it at
// the scheduler is cancelled before its document goes, the folder's queued rows go, and their
// files stay locked for that server. Once it let the folder go, this server takes the folder and
// its files again and prints each once.
TEST_F(FolderTakenCups, WhileAJobIsLaidOutTheFolderIsLeftToTheOtherServer) {
    struct LockTakenEngine : JobEngine {
        std::function<void()> BeforeTxt;
        bool PrintTXT(const std::string& path, const TJobSettings& s) override {
            if (BeforeTxt)
                std::exchange(BeforeTxt, nullptr)();
            return JobEngine::PrintTXT(path, s);
        }
    };
    LockTakenEngine engine;
    engine.BeforeTxt = [&] { TakeTheFolder(); };
    DropFile(In + "/a.txt", "alpha");
    DropFile(In + "/b.txt", "beta");
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 2);
    engine.ProcessJobs(false, true);
    ASSERT_GE(Other, 0);
    EXPECT_EQ(engine.Jobs().Count(), 0);
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"a_kx@lk_TXT", "b_kx@lk_TXT"}));
    EXPECT_EQ(
        World->ErrorLog(),
        "The lock file of this collection folder was removed or replaced, and another server serves the "
        "folder now; this one leaves the folder and its files, those at the print scheduler too, to that "
        "one. (" +
            In + "/)\r\n")
        << World->ErrorLog();
    engine.CollectJobs(false);
    EXPECT_EQ(engine.Jobs().Count(), 0); // still the other's

    LetGo();
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 2);
    EXPECT_TRUE(test::PrintUntilAnswered(engine));
    EXPECT_EQ(FilesIn(In), std::vector<std::string>{"print.log"});
    EXPECT_EQ(PrintedTexts(), (std::multiset<std::string>{"alpha", "beta"}));
}

// The other server took the folder while this one waited with queued files, handed one of them
// over and ended: this server takes the folder back, and asks the scheduler before it prints what
// it had queued, so that file is awaited, not printed again.
TEST_F(FolderTakenCups, TakenBackTheQueuedFilesAskTheSchedulerFirst) {
    JobEngine engine;
    DropFile(In + "/a.txt", "alpha");
    DropFile(In + "/b.txt", "beta");
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 2);
    TakeTheFolder();
    const std::string previous = SetJobLabel(PrintJournal::JobLabel(In + "/b_kx@lk_TXT"));
    PrintFileAsIs(In + "/b_kx@lk_TXT", Printer.Name(), "b.TXT");
    SetJobLabel(previous);
    LetGo();

    EXPECT_TRUE(test::PrintUntilAnswered(engine));
    EXPECT_EQ(FilesIn(In), std::vector<std::string>{"print.log"});
    EXPECT_EQ(PrintedTexts(), (std::multiset<std::string>{"alpha", "beta"}));
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(EnginePassesCups, AnExceptionLeavingAPassDoesNotStopTheServer) {
    ScriptedEngine engine;
    engine.OnTxt = [](const std::string&) -> bool { throw ServerError(ServerError::BadPosition); };
    DropFile(In + "/a.txt", "x");
    engine.CollectJobs(false);
    ASSERT_EQ(engine.Jobs().Count(), 1);
    EXPECT_THROW(engine.ProcessJobsTimer(), ServerError);
    EXPECT_FALSE(engine.Busy());
    // The next tick prints again.
    int calls = 0;
    engine.OnTxt = [&](const std::string&) { return ++calls > 0; };
    engine.ProcessJobsTimer();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(engine.Jobs().Count(), 0);

    // A collection pass that fails half-way starts the timer list again.
    engine.OnMail = [] { throw ServerError(ServerError::NoMemory); };
    auto profile = ServerWorld::Profile("T", In);
    profile[sfMailEnabled] = "1";
    World->WriteProfiles({profile});
    engine.LoadSettings();
    EXPECT_THROW(engine.MonitorFoldersTimer(), ServerError);
    EXPECT_FALSE(engine.Busy());
    EXPECT_TRUE(engine.TimerList().GetActive());
}

} // namespace
} // namespace kx
