// The server under faults and in folders that other users write into: no link is followed, no
// file is lost or overwritten, no job prints on another printer, and no failure is taken for a
// print.
#include "server/JobEngine.h"

#include "../platform/SecondScheduler.h"
#include "../platform/TempMount.h"
#include "PrintedPages.h"
#include "ServerFixture.h"
#include "components/services/PZListModel.h"
#include "platform/core/Files.h"
#include "platform/core/TextCodec.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "server/SettingsLL.h"

#include <QImage>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::DropFile;
using test::FilesIn;
using test::PrintUntilAnswered;
using test::ReadFileBytes;
using test::ServerWorld;
using test::TempMount;
using test::WriteFileBytes;

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Root reads a folder whatever its mode says; while this lives, the calling thread gives up that
// right (its effective capabilities to override file modes), as a server run by another user has
// none. Nothing changes for a caller that is not root.
class WithoutModeOverride {
public:
    WithoutModeOverride() {
        if (::syscall(SYS_capget, &FHeader, FSaved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        FLowered = ::syscall(SYS_capset, &FHeader, lowered) == 0;
    }
    ~WithoutModeOverride() {
        if (FLowered)
            ::syscall(SYS_capset, &FHeader, FSaved);
    }
    WithoutModeOverride(const WithoutModeOverride&) = delete;
    WithoutModeOverride& operator=(const WithoutModeOverride&) = delete;

private:
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
    bool FLowered = false;
};

class HostileFoldersCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-hostile");
    std::string In = World->Folder("in");
    std::string Moved = World->Folder("moved");

    // PDF, TIFF and JPG jobs of the folder print on the test printer; PDFs move to Moved.
    std::map<int, std::string> Profile() const {
        auto p = ServerWorld::Profile("H", In);
        p[sfPdfPrinter] = Out->Name();
        p[sfPdfMoveFolder] = Moved;
        p[sfPrintLog] = "1";
        return p;
    }
    std::unique_ptr<JobEngine> Start(const std::map<int, std::string>& profile) {
        return World->StartEngine({profile});
    }
    std::vector<std::string> Outputs() const {
        return FilesIn(fs::path(Out->OutputPath(0)).parent_path().string());
    }
};

TEST_F(HostileFoldersCups, LinksAreNeverJobsNorFollowedWhenMovingOrLogging) {
    test::TempDir outside;
    const std::string victim = outside / "victim";
    WriteFileBytes(victim, "outside the folders");
    ASSERT_EQ(::chmod(victim.c_str(), 0444), 0);
    fs::create_symlink(victim, In + "/x.pdf");
    fs::create_symlink(victim, Moved + "/a.PDF");
    fs::create_symlink(victim, In + "/print.log");
    DropFile(In + "/a.pdf", test::OnePagePdf("a"));
    auto engine = Start(Profile());

    for (int pass = 0; pass < 2; ++pass)
        engine->CollectJobs(false);
    ASSERT_EQ(engine->Jobs().Count(), 1);
    EXPECT_EQ(ItemToItemPart(engine->Jobs()[0], 1), "a");
    ASSERT_TRUE(PrintUntilAnswered(*engine));

    // The printed file takes a free name beside the link; the link and its target stay.
    EXPECT_EQ(FilesIn(Moved), (std::vector<std::string>{"a (2).PDF", "a.PDF"}));
    EXPECT_TRUE(fs::is_symlink(Moved + "/a.PDF"));
    EXPECT_EQ(ReadFileBytes(victim), "outside the folders");
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms(0444));
    EXPECT_TRUE(fs::is_symlink(In + "/x.pdf"));
    EXPECT_EQ(Outputs().size(), 1u);
    const std::string log = World->ErrorLog();
    EXPECT_EQ(Occurrences(log, "A symbolic link is not printed. (" + In + "/x.pdf)\r\n"), 1) << log;
    EXPECT_NE(log.find("(" + Moved + "/a.PDF)"), std::string::npos) << log;
    EXPECT_NE(
        log.find("The print log is a symbolic link; no line is written through it. (" + In + "/print.log)"),
        std::string::npos)
        << log;

    // A left-over print.tmp that is a link never brings another file into the print log.
    fs::remove(In + "/print.log");
    WriteFileBytes(In + "/print.log", "earlier line\r\n");
    const std::string secret = outside / "secret";
    WriteFileBytes(secret, "secret");
    fs::create_symlink(secret, In + "/print.tmp");
    engine->AppendPrintLog(In + "/", In + "/b.PDF");
    EXPECT_EQ(ReadFileBytes(In + "/print.log"), "earlier line\r\n");
    EXPECT_EQ(ReadFileBytes(secret), "secret");
}

// A move that cannot be done keeps the printed file, locked where it was; a name the move folder
// holds already is never overwritten.
TEST_F(HostileFoldersCups, AFailedMoveKeepsTheFileAndANameClashTakesAFreeName) {
    WriteFileBytes(Moved + "/clash.PDF", "archived before");
    DropFile(In + "/clash.pdf", test::OnePagePdf("clash"));
    auto engine = Start(Profile());
    engine->CollectJobs(false);
    ASSERT_TRUE(PrintUntilAnswered(*engine));
    EXPECT_EQ(FilesIn(Moved), (std::vector<std::string>{"clash (2).PDF", "clash.PDF"}));
    EXPECT_EQ(ReadFileBytes(Moved + "/clash.PDF"), "archived before");

    struct TCase {
        const char* Name;
        std::function<std::string()> Folder; // the move folder, kept alive by the case
    };
    std::optional<TempMount> mount;
    std::vector<TCase> cases = {
        {"missing", [&] { return fs::path(World->Errors()).parent_path().string() + "/no-such-folder"; }}};
    if (TempMount::Unavailable().empty()) {
        cases.push_back({"full", [&] {
                             mount.emplace(TempMount::Tmpfs(16));
                             return mount->Path();
                         }});
        cases.push_back({"read-only", [&] {
                             mount.emplace(TempMount::ReadOnlyView(World->Folder("ro")));
                             return mount->Path();
                         }});
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        mount.reset();
        auto profile = Profile();
        profile[sfPdfMoveFolder] = c.Folder();
        World->WriteProfiles({profile});
        engine->LoadSettings();
        // Large enough not to fit the small disk.
        DropFile(In + "/big.pdf", test::OnePagePdf(std::string(20000, 'x')) + std::string(64 * 1024, '\n'));
        engine->CollectJobs(false);
        ASSERT_TRUE(PrintUntilAnswered(*engine));
        EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"big_kx@lk_PDF", "print.log"}));
        if (mount) {
            EXPECT_TRUE(FilesIn(mount->Path()).empty());
        }
        fs::remove(In + "/big_kx@lk_PDF");
    }
    if (cases.size() == 1)
        GTEST_SKIP() << "the full and read-only disks need root to mount: " << TempMount::Unavailable();
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("Directory doesn't exist. (" + fs::path(World->Errors()).parent_path().string() +
                       "/no-such-folder)"),
              std::string::npos);
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
    EXPECT_NE(log.find("Read-only file system"), std::string::npos) << log;
}

// A printed file that is busy (here: a mount point, which the kernel refuses to rename) is tried
// again until it can be moved; one that stays busy through every try is kept and logged.
TEST_F(HostileFoldersCups, ABusyFileIsMovedOnceFreeAndKeptWhenItStaysBusy) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << TempMount::Unavailable();
    struct TBusy {
        std::string Path;
        bool Mounted;
        explicit TBusy(std::string path) : Path(std::move(path)) {
            Mounted = ::mount(Path.c_str(), Path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        }
        void Free() {
            if (std::exchange(Mounted, false))
                ::umount2(Path.c_str(), MNT_DETACH);
        }
        ~TBusy() { Free(); }
    };
    auto engine = Start(Profile());
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed after a while" : "busy for good");
        const std::string name = freed ? "freed" : "stuck";
        DropFile(In + "/" + name + ".pdf", test::OnePagePdf(name));
        engine->CollectJobs(false);
        TBusy busy(In + "/" + name + "_kx@lk_PDF");
        ASSERT_TRUE(busy.Mounted);
        // Freed, it is tried until it moves: only a hang outlasts the tries.
        engine->Waits.MoveRetry = 20;
        engine->Waits.MoveTries = freed ? test::ServerStillMs / engine->Waits.MoveRetry : 3;
        std::thread freeing;
        if (freed)
            freeing = std::thread([&busy] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                busy.Free();
            });
        const bool answered = PrintUntilAnswered(*engine);
        if (freeing.joinable())
            freeing.join();
        ASSERT_TRUE(answered);
        const std::vector<std::string> in = FilesIn(In);
        EXPECT_EQ(std::count(in.begin(), in.end(), name + "_kx@lk_PDF"), freed ? 0 : 1);
        const std::vector<std::string> moved = FilesIn(Moved);
        EXPECT_EQ(std::count(moved.begin(), moved.end(), name + ".PDF"), freed ? 1 : 0);
    }
    const std::string log = World->ErrorLog();
    EXPECT_EQ(Occurrences(log, "Cannot move the printed file"), 1) << log;
    EXPECT_NE(log.find("Device or resource busy (" + In + "/stuck_kx@lk_PDF)"), std::string::npos) << log;
}

// Files still being written are left until they have stopped changing and nobody writes them.
TEST_F(HostileFoldersCups, AFileIsTakenOnlyOnceItHasStoppedChanging) {
    auto engine = Start(Profile());
    const std::string path = In + "/slow.pdf";
    const std::string pdf = test::OnePagePdf("slow");
    WriteFileBytes(path, pdf.substr(0, 100));
    engine->CollectJobs(false);
    EXPECT_EQ(engine->Jobs().Count(), 0); // just written
    {
        std::ofstream more(path, std::ios::app | std::ios::binary);
        more << pdf.substr(100, 100);
    }
    engine->CollectJobs(false);
    EXPECT_EQ(engine->Jobs().Count(), 0); // grew since the last pass
    {
        // Open for writing: not taken, however long ago it changed.
        TFileHandle writer(::open(path.c_str(), O_WRONLY | O_APPEND));
        ASSERT_TRUE(writer.Valid());
        test::Settle(path);
        engine->CollectJobs(false);
        EXPECT_EQ(engine->Jobs().Count(), 0);
        ASSERT_EQ(::write(writer.Get(), pdf.data() + 200, pdf.size() - 200), ssize_t(pdf.size() - 200));
    }
    engine->CollectJobs(false);
    EXPECT_EQ(engine->Jobs().Count(), 0); // just finished
    engine->CollectJobs(false);
    ASSERT_EQ(engine->Jobs().Count(), 1); // unchanged since the last pass
    ASSERT_TRUE(PrintUntilAnswered(*engine));
    EXPECT_EQ(FilesIn(Moved), std::vector<std::string>{"slow.PDF"});
    EXPECT_EQ(ReadFileBytes(Moved + "/slow.PDF"), pdf);
}

// A job counts as printed only when its pages came out: a PDF of random bytes and a JPEG cut off
// in its rows fail, are logged and keep their files; a JPEG that lacks only its end marker prints,
// and the codec's warning is logged.
TEST_F(HostileFoldersCups, AFileThePrinterRefusesIsAFailureAndCodecWarningsAreLogged) {
    auto profile = Profile();
    profile[sfJpgPrinter] = Out->Name();
    profile[sfJpgPattern] = "*.jpg";
    auto engine = Start(profile);
    std::string random(6000, '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    DropFile(In + "/random.pdf", random);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(QString::fromStdString(In + "/cut.jpg"), "JPEG"));
    const std::string jpeg = ReadFileBytes(In + "/cut.jpg");
    DropFile(In + "/cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
    DropFile(In + "/noend.jpg", jpeg.substr(0, jpeg.size() - 2));
    engine->CollectJobs(false);
    ASSERT_EQ(engine->Jobs().Count(), 3);
    ASSERT_TRUE(PrintUntilAnswered(*engine));
    EXPECT_EQ(engine->Jobs().Count(), 0);
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"cut_kx@lk_JPG", "print.log", "random_kx@lk_PDF"}));
    EXPECT_TRUE(FilesIn(Moved).empty());
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("(" + In + "/random_kx@lk_PDF)\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("the file is truncated or damaged (" + In + "/cut_kx@lk_JPG)\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("libjpeg: "), std::string::npos) << log;
    const std::string printLog = ReadFileBytes(In + "/print.log");
    EXPECT_EQ(printLog.find("random"), std::string::npos) << printLog;
    EXPECT_EQ(printLog.find("cut.JPG"), std::string::npos) << printLog;
    EXPECT_NE(printLog.find("noend.JPG"), std::string::npos) << printLog;
}

// A file of the PDF type that holds no PDF header ("%PDF-" within its first 1,024 bytes) is no PDF:
// it fails with a line that names it and is kept, never printed as text. A real PDF prints its page,
// one that a PJL header wraps too. An empty file waits while it may still be written, as any does.
TEST_F(HostileFoldersCups, AFileOfThePdfTypeWithoutAPdfHeaderFailsAndIsKept) {
    const std::string pdf = test::OnePagePdf("a real one");
    const std::string pjl = "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PDF\r\n";
    auto padded = [&](std::size_t at) { return pjl + std::string(at - pjl.size(), ' ') + pdf; };
    const struct {
        const char* Name;
        std::string Bytes;
        bool Prints;
    } cases[] = {
        {"byte", "x", false},
        {"empty", "", false},
        {"text", "Dear customer,\nthis is a letter, not a PDF.\n", false},
        {"pjl1000", padded(1000), true},
        {"pjl1100", padded(1100), false},
        {"real", pdf, true},
    };
    auto engine = Start(Profile());
    // An empty file just made may be a name made ahead of its content: it waits.
    WriteFileBytes(In + "/empty.pdf", "");
    engine->CollectJobs(false);
    EXPECT_EQ(engine->Jobs().Count(), 0);
    for (const auto& c : cases)
        DropFile(In + "/" + c.Name + ".pdf", c.Bytes);
    engine->CollectJobs(false);
    ASSERT_EQ(engine->Jobs().Count(), int(std::size(cases)));
    ASSERT_TRUE(PrintUntilAnswered(*engine));
    EXPECT_EQ(engine->Jobs().Count(), 0);
    const std::vector<std::string> kept = FilesIn(In), moved = FilesIn(Moved);
    const std::string log = World->ErrorLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string locked = std::string(c.Name) + "_kx@lk_PDF";
        EXPECT_EQ(std::count(moved.begin(), moved.end(), std::string(c.Name) + ".PDF"), c.Prints ? 1 : 0);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), locked), c.Prints ? 0 : 1);
        EXPECT_EQ(Occurrences(log, "The file is not a PDF document: it holds no \"%PDF-\" in its first 1024 "
                                   "bytes. (" +
                                       In + "/" + locked + ")\r\n"),
                  c.Prints ? 0 : 1)
            << log;
        if (c.Prints) {
            EXPECT_EQ(ReadFileBytes(Moved + "/" + c.Name + ".PDF"), c.Bytes);
        }
    }
    // Nothing printed as text: each job that came out printed the real PDF's page.
    const auto failing =
        std::count_if(std::begin(cases), std::end(cases), [](const auto& c) { return !c.Prints; });
    const std::vector<std::string> outputs = Outputs();
    EXPECT_EQ(std::ptrdiff_t(outputs.size()), std::ptrdiff_t(std::size(cases)) - failing);
    for (const std::string& output : outputs) {
        const std::string printed = fs::path(Out->OutputPath(0)).parent_path() / output;
        EXPECT_EQ(ReadPdfInfo(printed).Pages, 1) << output;
        EXPECT_NE(ReadPdfText(printed).find("a real one"), std::string::npos) << output;
    }
    EXPECT_EQ(Occurrences(log, "\r\n"), failing) << log;
}

// Names the job row cannot hold, or that cannot be locked, are logged once and left alone. No name
// forges a log line: each line shows the name with its control characters and the bytes that are
// not UTF-8 escaped, in the error log and in the print log of the names that print, and so does
// the title of each job in the scheduler's queue.
TEST_F(HostileFoldersCups, NamesThatCannotBeJobsAreLoggedOnceAndLeftAlone) {
    auto engine = Start(Profile());
    const std::string control = "The file name holds a control character; the file is not printed.";
    const std::string tooLong = "The file name is too long to be locked; the file is not printed.";
    struct TName {
        std::string Name, Shown, Why; // Why: the refusal; none for a name that prints
    };
    std::vector<TName> names = {
        {std::string(246, 'n') + ".pdf", std::string(246, 'n') + ".pdf", tooLong}, // 250 bytes
        {std::string(251, '\xE9') + ".pdf",
         [] {
             std::string shown;
             for (int i = 0; i < 251; ++i)
                 shown += "\\xe9";
             return shown + ".pdf";
         }(),
         tooLong}, // 255 bytes, none of them UTF-8
        {"a.pdf)\r\nForged line (x.pdf", "a.pdf)\\r\\nForged line (x.pdf", control},
        {"esc\x1b[2J\x1b]0;owned\x07.pdf", "esc\\x1b[2J\\x1b]0;owned\\x07.pdf", control},
        {"del\x7f.pdf", "del\\x7f.pdf", {}},
        {"csi\xC2\x9B"
         "2J.pdf",
         "csi\\u009b2J.pdf",
         {}},
        {"latin\xE9\x9B.pdf", "latin\\xe9\\x9b.pdf", {}},
    };
    for (int c = 1; c < 0x20; ++c) {
        static const char hex[] = "0123456789abcdef";
        const std::string shown = c == '\t'   ? "\\t"
                                  : c == '\n' ? "\\n"
                                  : c == '\r' ? "\\r"
                                              : std::string("\\x") + hex[c >> 4] + hex[c & 15];
        names.push_back({"c" + std::string(1, char(c)) + ".pdf", "c" + shown + ".pdf", control});
    }
    for (const TName& n : names)
        DropFile(In + "/" + n.Name, n.Why.empty() ? test::OnePagePdf("printed") : "%PDF-1.4");
    for (int pass = 0; pass < 3; ++pass)
        engine->CollectJobs(false);
    ASSERT_EQ(engine->Jobs().Count(), 3);
    ASSERT_TRUE(PrintUntilAnswered(*engine));

    // Every line ends with CR LF and holds nothing but visible UTF-8 text.
    const auto expectPlainLines = [](const std::string& log) {
        EXPECT_TRUE(IsValidUtf8(log));
        for (size_t i = 0; i < log.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(log[i]);
            if (c == '\r' && i + 1 < log.size() && log[i + 1] == '\n')
                ++i;
            else
                EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "byte " << int(c) << " at " << i;
        }
    };
    const std::string log = World->ErrorLog();
    expectPlainLines(log);
    EXPECT_EQ(Occurrences(log, "\r\n"), Occurrences(log, "the file is not printed.")) << log;
    const std::string printLog = ReadFileBytes(In + "/print.log");
    expectPlainLines(printLog);
    EXPECT_EQ(Occurrences(printLog, "\r\n"), 3) << printLog;
    for (const TName& n : names) {
        if (n.Why.empty()) {
            EXPECT_EQ(
                Occurrences(printLog, " " + In + "/" + n.Shown.substr(0, n.Shown.size() - 4) + ".PDF\r\n"), 1)
                << n.Shown << "\n"
                << printLog;
            EXPECT_EQ(test::JobsByTitle(Out->Name(), n.Shown.substr(0, n.Shown.size() - 4) + ".PDF").size(),
                      1u)
                << n.Shown;
        } else {
            EXPECT_EQ(Occurrences(log, n.Why + " (" + In + "/" + n.Shown + ")\r\n"), 1) << n.Shown << "\n"
                                                                                        << log;
            EXPECT_TRUE(fs::exists(In + "/" + n.Name)) << n.Shown;
        }
    }
}

// A name refused once is not refused in the log again when later passes leave the folder alone
// (nothing changed) and then read it again (something else came); so are links (to a file, to a
// folder, to nothing) and FIFOs, which are left alone, while a folder is no job and no line. A
// folder whose files cannot be locked is said once, not on every pass.
TEST_F(HostileFoldersCups, RefusedNamesAndUnlockableFoldersAreLoggedOnceOverManyPasses) {
    auto engine = Start(Profile());
    engine->Start(); // the folder watch: quiet folders are not read
    WriteFileBytes(World->Folder("elsewhere") + "/x.pdf", "%PDF-1.4");
    fs::create_symlink(World->Folder("elsewhere") + "/x.pdf", In + "/link.pdf");
    fs::create_symlink(World->Folder("elsewhere") + "/gone.pdf", In + "/dangling.pdf");
    fs::create_directory_symlink(World->Folder("elsewhere"), In + "/folder-link.pdf");
    ASSERT_EQ(::mkfifo((In + "/pipe.pdf").c_str(), 0644), 0);
    fs::create_directory(In + "/folder.pdf");
    DropFile(In + "/tab\there.pdf", "%PDF-1.4");
    auto arrive = [&](const std::string& name) {
        const std::string staged = World->Folder("staging") + "/" + name;
        WriteFileBytes(staged, "kept: no printer for TXT");
        fs::rename(staged, In + "/" + name);
    };
    for (int pass = 0; pass < 4; ++pass) {
        engine->CollectJobs(false);
        engine->CollectJobs(false); // quiet: the folder is left alone
        arrive("other" + std::to_string(pass) + ".txt");
    }
    engine->Waits.QuietFolderCheck = 0; // every folder read
    engine->CollectJobs(false);
    std::string log = World->ErrorLog();
    for (const char* link : {"link.pdf", "dangling.pdf", "folder-link.pdf"})
        EXPECT_EQ(Occurrences(log, std::string("A symbolic link is not printed. (") + In + "/" + link + ")"),
                  1)
            << log;
    EXPECT_EQ(Occurrences(log, "A FIFO (named pipe) is not printed. (" + In + "/pipe.pdf)"), 1) << log;
    EXPECT_EQ(Occurrences(log, "folder.pdf"), 0) << log;
    EXPECT_EQ(Occurrences(log, "holds a control character"), 1) << log;
    EXPECT_EQ(engine->Jobs().Count(), 0);

    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "a read-only folder needs root to mount: " << TempMount::Unavailable();
    const std::string source = World->Folder("ro-source");
    DropFile(source + "/a.pdf", "%PDF-1.4");
    DropFile(source + "/b.pdf", "%PDF-1.4");
    const TempMount readOnly = TempMount::ReadOnlyView(source);
    auto profile = Profile();
    profile[sfFolder] = readOnly.Path();
    World->WriteProfiles({profile});
    engine->LoadSettings();
    for (int pass = 0; pass < 4; ++pass)
        engine->CollectJobs(false);
    EXPECT_EQ(engine->Jobs().Count(), 0);
    log = World->ErrorLog();
    EXPECT_EQ(
        Occurrences(log, "The files of the collection folder cannot be locked: Read-only file system (" +
                             readOnly.Path() + "/)"),
        1)
        << log;
}

// A collection folder the server may not read is logged once, naming it, over many passes; the
// other folders print meanwhile, and once it can be read its files print too.
TEST_F(HostileFoldersCups, AnUnreadableCollectionFolderIsLoggedOnceAndTheOthersPrint) {
    const std::string closed = World->Folder("closed");
    DropFile(closed + "/shut.pdf", test::OnePagePdf("shut"));
    DropFile(In + "/open.pdf", test::OnePagePdf("open"));
    auto other = Profile();
    other[sfName] = "Closed";
    other[sfFolder] = closed;
    auto engine = World->StartEngine({Profile(), other});
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    {
        const WithoutModeOverride asAnotherUser;
        if (::faccessat(AT_FDCWD, closed.c_str(), R_OK, AT_EACCESS) == 0) {
            ::chmod(closed.c_str(), 0755);
            GTEST_SKIP() << "this thread reads a folder whatever its mode";
        }
        for (int pass = 0; pass < 4; ++pass)
            engine->CollectJobs(false);
        ASSERT_EQ(engine->Jobs().Count(), 1);
        ASSERT_TRUE(PrintUntilAnswered(*engine)); // its passes do not read the folder either
    }
    EXPECT_EQ(FilesIn(Moved), std::vector<std::string>{"open.PDF"});
    const std::string line = "The collection folder cannot be read: Permission denied (" + closed + "/)";
    EXPECT_EQ(Occurrences(World->ErrorLog(), line), 1) << World->ErrorLog();

    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    engine->CollectJobs(false);
    ASSERT_EQ(engine->Jobs().Count(), 1);
    ASSERT_TRUE(PrintUntilAnswered(*engine));
    EXPECT_EQ(FilesIn(Moved), (std::vector<std::string>{"open.PDF", "shut.PDF"}));
    EXPECT_EQ(Occurrences(World->ErrorLog(), line), 1) << World->ErrorLog();
}

// After a crash the locked files print again, whatever the masks make of their names; the spool
// file of a killed job is removed.
TEST_F(HostileFoldersCups, AfterACrashEveryLockedFilePrintsWhateverTheMask) {
    auto profile = Profile();
    profile[sfTifPrinter] = Out->Name();
    profile[sfTifPattern] = "*.tif";
    profile[sfJpgPrinter] = Out->Name();
    profile[sfJpgPattern] = "*.jpeg";
    for (int f : {sfTifUsePaperSize, sfTifPaperWidth, sfTifPaperHeight, sfJpgUsePaperSize, sfJpgPaperWidth,
                  sfJpgPaperHeight, sfFaxWidth, sfFaxXResolution, sfFaxYResolution})
        profile[f] = SettingsFieldDefault(f).value();
    DropFile(In + "/fax07.tif", ReadFileBytes(test::FixturePath("imaging/fax-g4-fine.tif")));
    DropFile(In + "/photo.jpeg", ReadFileBytes(test::FixturePath("imaging/colour.jpg")));
    {
        auto crashed = Start(profile);
        crashed->CollectJobs(false);
        ASSERT_EQ(crashed->Jobs().Count(), 2);
    } // ends without printing
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"fax07_kx@lk_TIFF", "photo_kx@lk_JPG"}));

    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string spool =
        fs::temp_directory_path().string() + "/kx-spool-" + std::to_string(gone) + "-a.pdf";
    WriteFileBytes(spool, "%PDF-");

    auto engine = Start(profile);
    engine->CollectJobs(true); // the unlock pass of a start
    EXPECT_FALSE(fs::exists(spool));
    ASSERT_EQ(engine->Jobs().Count(), 2);
    ASSERT_TRUE(PrintUntilAnswered(*engine));
    EXPECT_EQ(engine->Jobs().Count(), 0);
    EXPECT_TRUE(FilesIn(In).empty() || FilesIn(In) == std::vector<std::string>{"print.log"})
        << World->ErrorLog();
    EXPECT_EQ(Outputs().size(), 2u);
}

// A scheduler that stops keeps the job queued, with the reason shown; once the scheduler is
// back the job prints, without a restart of the server.
TEST_F(HostileFoldersCups, AJobWaitsForAStoppedSchedulerAndPrintsWhenItIsBack) {
    test::SecondScheduler scheduler;
    struct UseScheduler {
        explicit UseScheduler(const std::string& socket) { cupsSetServer(socket.c_str()); }
        ~UseScheduler() { CupsTest::UsePrivateScheduler(); }
    } use(scheduler.Socket());
    auto profile = Profile();
    profile[sfPdfPrinter] = "kx-pdf";
    auto engine = Start(profile);
    DropFile(In + "/late.pdf", test::OnePagePdf("late"));
    engine->CollectJobs(false);
    ASSERT_EQ(engine->Jobs().Count(), 1);
    scheduler.Stop();
    engine->ProcessJobs(false, true);
    ASSERT_EQ(engine->Jobs().Count(), 1);
    const std::string status = ItemToItemPart(engine->Jobs()[0], 4);
    EXPECT_EQ(status.rfind(std::string(StatusWaitingPrefix) + "The print scheduler cannot be reached", 0), 0u)
        << status;
    scheduler.Start();
    ASSERT_TRUE(PrintUntilAnswered(*engine));
    EXPECT_EQ(engine->Jobs().Count(), 0);
    EXPECT_EQ(FilesIn(Moved), std::vector<std::string>{"late.PDF"});
}

// A job for a printer the scheduler does not know waits for it and prints nowhere else.
TEST_F(HostileFoldersCups, AnUnknownPrinterMakesTheJobWaitAndPrintsNothingElsewhere) {
    auto profile = Profile();
    profile[sfTifPrinter] = "kx-never-there";
    profile[sfTifPattern] = "*.tif";
    DropFile(In + "/a.tif", ReadFileBytes(test::FixturePath("imaging/fax-g4-fine.tif")));
    auto engine = Start(profile);
    engine->CollectJobs(false);
    const int lastJob = Printer().JobId();
    engine->ProcessJobs(false, true);
    ASSERT_EQ(engine->Jobs().Count(), 1);
    EXPECT_EQ(ItemToItemPart(engine->Jobs()[0], 4),
              std::string(StatusWaitingPrefix) + "The printer \"kx-never-there\" does not exist.");
    EXPECT_EQ(Printer().JobId(), lastJob);
    EXPECT_EQ(FilesIn(In), std::vector<std::string>{"a_kx@lk_TIFF"});
}

// Without an error folder the log lies beside the profile file, never at the root.
TEST_F(HostileFoldersCups, TheErrorLogDefaultsToTheProgramsFolder) {
    World->WriteProfiles({});
    JobEngine engine;
    ASSERT_TRUE(engine.ErrorPath().empty());
    engine.WriteErrorLog("message", "subject");
    EXPECT_EQ(ReadFileBytes(World->Home() + "/kestrelix_errors.err"), "message (subject)\r\n");
}

} // namespace
} // namespace kx
