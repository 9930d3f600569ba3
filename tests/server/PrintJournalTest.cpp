// The print journal: what it records is read back by the next run; damaged, cut-off or foreign
// files are logged and never make a job count as handed over that was not.
#include "server/PrintJournal.h"
#include "server/CrashNote.h"

#include "../platform/TempMount.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace kx::test {
namespace {

struct Logged {
    std::vector<std::string> Lines;
    PrintJournal::TLog Log() {
        return [this](const std::string& message, const std::string& subject) {
            Lines.push_back(message + " (" + subject + ")");
        };
    }
    std::string All() const {
        std::string all;
        for (const std::string& line : Lines)
            all += line + "\n";
        return all;
    }
};

class PrintJournalTest : public ::testing::Test {
protected:
    std::string Locked(const std::string& name) const {
        const std::string path = Dir / (name + "_kx@lk_TXT");
        if (!std::filesystem::exists(path))
            WriteFileBytes(path, "text of " + name);
        return path;
    }
    std::string Journal() const { return Dir / "kestrelixpro.jnl"; }

    // A journal of three files: a with two jobs and a picture of a sub-folder to move, b printed and still to
    // be moved (its move failed for one reason, then for another), c settled.
    void Record() {
        Logged log;
        PrintJournal journal(Journal(), log.Log());
        journal.Submitted(Locked("a"), 11, {{Dir / "images/pic.png", Dir / "moved", false, "images"}});
        journal.Submitted(Locked("a"), 12, {{Dir / "images/pic.png", Dir / "moved", false, "images"}});
        journal.Submitted(Locked("b"), 13, {});
        journal.Printed(Locked("b"), {"Directory doesn't exist. (/gone)", Locked("b")});
        // The reason the move fails changed: the last one logged is on record.
        journal.MoveFailed(Locked("b"), {"Cannot move the printed file: Read-only file system", Locked("b")});
        journal.Submitted(Locked("c"), 14, {});
        journal.Settled(Locked("c"));
        journal.Subscribed("/run/cups.sock", 7);
        EXPECT_TRUE(log.Lines.empty()) << log.All();
    }

    TempDir Dir;
};

TEST_F(PrintJournalTest, NextRunReadsWhatWasHandedOverAndForgetsWhatEnded) {
    Record();
    Logged log;
    PrintJournal journal(Journal(), log.Log());
    EXPECT_TRUE(log.Lines.empty()) << log.All();
    ASSERT_EQ(journal.Entries().size(), 2u);
    const PrintJournal::TEntry* a = journal.Find(Locked("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Jobs, (std::vector<int>{11, 12}));
    EXPECT_FALSE(a->Printed);
    ASSERT_EQ(a->Files.size(), 1u);
    EXPECT_EQ(a->Files[0].Source, Dir / "images/pic.png");
    EXPECT_EQ(a->Files[0].Folder, Dir / "moved");
    EXPECT_EQ(a->Files[0].SubFolder, "images");
    const PrintJournal::TEntry* b = journal.Find(Locked("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Printed);
    EXPECT_EQ(b->MoveFailure.first, "Cannot move the printed file: Read-only file system");
    EXPECT_EQ(b->MoveFailure.second, Locked("b"));
    EXPECT_EQ(journal.Find(Locked("c")), nullptr);
    EXPECT_EQ(journal.Subscription().Scheduler, "/run/cups.sock");
    EXPECT_EQ(journal.Subscription().Id, 7);
    // Rewritten with the live entries alone: c's records are gone from the file, and b's reason
    // outlives the rewrite.
    EXPECT_EQ(ReadFileBytes(Journal()).find("c_kx@lk_TXT"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(Journal()).find("/gone"), std::string::npos);
    Logged again;
    const PrintJournal next(Journal(), again.Log());
    ASSERT_NE(next.Find(Locked("b")), nullptr);
    EXPECT_EQ(next.Find(Locked("b"))->MoveFailure, b->MoveFailure);
}

TEST_F(PrintJournalTest, FileGoneOrReplacedSinceIsNoLongerAwaited) {
    Record();
    std::filesystem::remove(Locked("b"));
    // A new file under a's locked name (another delivery) is another job.
    std::filesystem::remove(Locked("a"));
    WriteFileBytes(Dir / "a_kx@lk_TXT", "a new delivery of another length");
    Logged log;
    PrintJournal journal(Journal(), log.Log());
    EXPECT_TRUE(journal.Entries().empty());
}

TEST_F(PrintJournalTest, DamagedOrCutOffLinesCountAsNeverHandedOver) {
    struct TCase {
        const char* Name;
        std::function<std::string(const std::string&)> Damage;
        bool AKept, BKept;
    };
    // The records of a come first, b's last.
    const TCase cases[] = {
        {"cut off in the last line (power loss while writing)",
         [](const std::string& j) { return j.substr(0, j.size() - 5); }, true, false},
        {"a byte changed in a's first record",
         [](const std::string& j) {
             std::string d = j;
             d[d.find("a_kx@lk_TXT") + 2] ^= 0x20;
             return d;
         },
         true, true},
        {"zeros over b's records (a block never written)",
         [](const std::string& j) {
             std::string d = j;
             const std::size_t at = d.find("b_kx@lk_TXT");
             const std::size_t from = d.rfind('\n', at) + 1;
             std::fill(d.begin() + std::ptrdiff_t(from), d.end(), '\0');
             return d;
         },
         true, false},
        {"a foreign line in the middle",
         [](const std::string& j) {
             std::string d = j;
             d.insert(d.find('\n') + 1, "garbage without a checksum\n");
             return d;
         },
         true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Journal());
        Logged writing;
        {
            PrintJournal journal(Journal(), writing.Log());
            journal.Submitted(Locked("a"), 21, {});
            journal.Submitted(Locked("a"), 22, {});
            journal.Submitted(Locked("b"), 23, {});
        }
        WriteFileBytes(Journal(), c.Damage(ReadFileBytes(Journal())));
        Logged log;
        PrintJournal journal(Journal(), log.Log());
        ASSERT_EQ(log.Lines.size(), 1u) << log.All();
        EXPECT_NE(log.Lines[0].find("cannot be read (cut off or damaged)"), std::string::npos) << log.All();
        EXPECT_NE(log.Lines[0].find(Journal()), std::string::npos) << log.All();
        EXPECT_EQ(journal.Find(Locked("a")) != nullptr, c.AKept);
        EXPECT_EQ(journal.Find(Locked("b")) != nullptr, c.BKept);
        // What is left is on record again for the run after.
        Logged again;
        PrintJournal next(Journal(), again.Log());
        EXPECT_TRUE(again.Lines.empty()) << again.All();
        EXPECT_EQ(next.Entries().size(), journal.Entries().size());
    }
}

TEST_F(PrintJournalTest, ForeignOlderOrHeaderlessFileIsSetAsideAndANewJournalBegun) {
    const char* const foreign = "not one of this program's";
    // The server writes the first line with the file: one that ends before it is damaged.
    const char* const headerless = "is empty or ends before its first line";
    const std::pair<std::string, const char*> cases[] = {
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), foreign},
        {"KXJOURNAL 0\nS\tx\t1\n", foreign},
        {std::string(200000, 'x'), foreign},
        {"", headerless},
        {"KXJOUR", headerless},
    };
    for (const auto& [bytes, said] : cases) {
        SCOPED_TRACE(bytes.substr(0, 12));
        for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
            std::filesystem::remove(entry.path());
        WriteFileBytes(Journal(), bytes);
        Logged log;
        {
            PrintJournal journal(Journal(), log.Log());
            EXPECT_TRUE(journal.Entries().empty());
            journal.Submitted(Locked("a"), 31, {});
        }
        ASSERT_EQ(log.Lines.size(), 1u) << log.All();
        EXPECT_NE(log.Lines[0].find(said), std::string::npos) << log.All();
        EXPECT_EQ(ReadFileBytes(Journal() + ".unused"), bytes);
        // The new journal works.
        Logged again;
        PrintJournal next(Journal(), again.Log());
        EXPECT_TRUE(again.Lines.empty()) << again.All();
        ASSERT_NE(next.Find(Locked("a")), nullptr);
        EXPECT_EQ(next.Find(Locked("a"))->Jobs, std::vector<int>{31});
    }
}

// A run that ends while working on a file counts against that file, and only that file: the one
// whose work it began last. The counts outlive the rewrite at start; a file given up stays so; a
// file whose job is over, or that went, is forgotten; a note cut off by the end is no note.
TEST_F(PrintJournalTest, WorkARunDidNotSeeEndCountsAgainstItsFile) {
    auto run = [&](const std::function<void(PrintJournal&)>& work) {
        Logged log;
        PrintJournal journal(Journal(), log.Log());
        work(journal);
        return log.Lines;
    };
    auto ended = [&](const std::string& name) {
        Logged log;
        const PrintJournal journal(Journal(), log.Log());
        return journal.GivenUp(Locked(name)) ? -1 : journal.Ended(Locked(name));
    };
    run([&](PrintJournal& j) {
        j.WorkBegins(Locked("a"));
        j.WorkEnds(Locked("a"));
        j.WorkBegins(Locked("b"));
        j.Submitted(Locked("b"), 41, {}); // handed over before the end: still its work
    });
    EXPECT_EQ(ended("a"), 0);
    EXPECT_EQ(ended("b"), 1);
    // The same file again, and the end comes again: twice; a file whose work ended once more
    // keeps its count until its job is over.
    run([&](PrintJournal& j) {
        j.WorkBegins(Locked("c"));
        j.WorkEnds(Locked("c"));
        j.WorkBegins(Locked("b"));
    });
    EXPECT_EQ(ended("b"), 2);
    EXPECT_EQ(ended("c"), 0);
    {
        Logged log;
        const PrintJournal journal(Journal(), log.Log());
        ASSERT_NE(journal.Find(Locked("b")), nullptr); // its job stays awaited as ever
    }
    run([&](PrintJournal& j) {
        j.GiveUp(Locked("b"));
        j.WorkBegins(Locked("d"));
        j.WorkEnds(Locked("d"));
        j.WorkBegins(Locked("e"));
        j.WorkEnds(Locked("e"));
    });
    EXPECT_EQ(ended("b"), -1);
    EXPECT_EQ(ended("d"), 0);
    // A note cut off by the end (a power loss while it was written) is skipped with the line of
    // every damaged record; what was noted before it stands.
    run([&](PrintJournal& j) {
        j.WorkBegins(Locked("f"));
        j.WorkEnds(Locked("f"));
        j.WorkBegins(Locked("g"));
    });
    const std::string whole = ReadFileBytes(Journal());
    WriteFileBytes(Journal(), whole.substr(0, whole.size() - 20));
    const std::vector<std::string> lines = run([&](PrintJournal& j) {
        EXPECT_EQ(j.Ended(Locked("g")), 0);
        EXPECT_TRUE(j.GivenUp(Locked("b")));
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1 line that cannot be read (cut off or damaged)"), std::string::npos)
        << lines[0];
    EXPECT_EQ(ended("g"), 0);
    EXPECT_EQ(ended("b"), -1);
    // Forgotten once its job is over, or once the file is gone or another.
    run([&](PrintJournal& j) {
        j.WorkBegins(Locked("h"));
        j.Forget(Locked("h"));
        j.WorkBegins(Locked("i"));
    });
    EXPECT_EQ(ended("h"), 0);
    EXPECT_EQ(ended("i"), 1);
    std::filesystem::remove(Locked("i"));
    WriteFileBytes(Dir / "i_kx@lk_TXT", "another delivery under the same name");
    std::filesystem::remove(Locked("b"));
    EXPECT_EQ(ended("i"), 0);
    EXPECT_EQ(ended("b"), 0);
}

// A line as the journal writes it: its checksum, then its fields (none of which needs escaping).
std::string JournalLine(const std::vector<std::string>& fields) {
    std::string payload;
    for (const std::string& field : fields)
        payload += (payload.empty() ? "" : "\t") + field;
    char sum[16];
    std::snprintf(
        sum, sizeof sum, "%08lX ",
        crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.data()), payload.size()));
    return sum + payload + "\n";
}

std::vector<std::string> FileIdFields(const std::string& path) {
    PrintJournal::TFileId id;
    EXPECT_TRUE(PrintJournal::ReadFileId(path, id));
    return {std::to_string(id.Device), std::to_string(id.Inode), std::to_string(id.Size),
            std::to_string(id.ModifiedNs)};
}

// A crash (a fault signal) in a file's work leaves the line made when the work began, and the
// process still ends with the signal; it counts apart from a run that ended without a word. A crash
// line cut off (a power loss right after the crash) leaves an end without a word.
TEST_F(PrintJournalTest, CrashesCountApartFromEndsWithoutAWord) {
    auto crashIn = [&](const std::string& locked) {
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            CrashNote::Install();
            PrintJournal journal(Journal(), [](const std::string&, const std::string&) {});
            journal.WorkBegins(locked);
            ::raise(SIGSEGV);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    };
    auto counts = [&](const std::string& name) {
        Logged log;
        const PrintJournal journal(Journal(), log.Log());
        EXPECT_TRUE(log.Lines.empty()) << log.All();
        return std::pair{journal.Crashed(Locked(name)), journal.Ended(Locked(name))};
    };
    crashIn(Locked("a"));
    EXPECT_EQ(counts("a"), std::pair(1, 0));
    crashIn(Locked("a"));
    {
        Logged log;
        PrintJournal journal(Journal(), log.Log());
        journal.WorkBegins(Locked("b")); // and the run ends without a word
    }
    EXPECT_EQ(counts("a"), std::pair(2, 0));
    EXPECT_EQ(counts("b"), std::pair(0, 1));
    {
        Logged log;
        PrintJournal journal(Journal(), log.Log());
        journal.WorkBegins(Locked("c"));
        journal.WorkEnds(Locked("c")); // a stop: the work ended
    }
    EXPECT_EQ(counts("c"), std::pair(0, 0));
    {
        Logged log;
        PrintJournal journal(Journal(), log.Log());
        journal.WorkBegins(Locked("d"));
    }
    const std::string crash = JournalLine({"C", Locked("d")});
    WriteFileBytes(Journal(), ReadFileBytes(Journal()) + crash.substr(0, crash.size() / 2));
    Logged log;
    {
        const PrintJournal journal(Journal(), log.Log());
        EXPECT_EQ(journal.Crashed(Locked("d")), 0);
        EXPECT_EQ(journal.Ended(Locked("d")), 1);
        EXPECT_EQ(journal.Crashed(Locked("a")), 2);
    }
    ASSERT_EQ(log.Lines.size(), 1u) << log.All();
    EXPECT_NE(log.Lines[0].find("1 line that cannot be read (cut off or damaged)"), std::string::npos);
    EXPECT_EQ(counts("d"), std::pair(0, 1));
}

// Lines with a valid checksum that claim the most ends an int holds, or note work on no file at
// all: the counts stop where they are, and the notes of no file are dropped, not written back.
TEST_F(PrintJournalTest, EndCountsStopAtTheLargestIntAndNotesOfNoFileAreDropped) {
    const std::string a = Locked("a"), b = Locked("b");
    std::vector<std::string> endedA = {"K", a, "2147483647"}, crashedB = {"C", b, "2147483647"};
    for (const std::string& field : FileIdFields(a))
        endedA.push_back(field);
    for (const std::string& field : FileIdFields(b))
        crashedB.push_back(field);
    std::vector<std::string> workA = {"W", a}, workB = {"W", b}, workNone = {"W", ""};
    for (const std::string& field : FileIdFields(a))
        workA.push_back(field);
    for (const std::string& field : FileIdFields(b))
        workB.push_back(field);
    for (const std::string& field : FileIdFields(a))
        workNone.push_back(field);
    std::vector<std::string> endedNone = endedA, crashedNone = crashedB;
    endedNone[1] = crashedNone[1] = "";
    std::string journal = "KXJOURNAL 1\n" + JournalLine(endedA) + JournalLine(crashedB) +
                          JournalLine(endedNone) + JournalLine(crashedNone) +
                          JournalLine({"G", "", "1", "2", "3", "4"}) + JournalLine(workB) +
                          JournalLine({"C", b}) + JournalLine(workA);
    WriteFileBytes(Journal(), journal + JournalLine(workNone));
    for (int run = 0; run < 2; ++run) {
        Logged log;
        const PrintJournal read(Journal(), log.Log());
        EXPECT_TRUE(log.Lines.empty()) << log.All();
        EXPECT_EQ(read.Ended(a), INT_MAX);
        EXPECT_EQ(read.Crashed(b), INT_MAX);
        EXPECT_EQ(read.Ended(""), 0);
        EXPECT_EQ(read.Crashed(""), 0);
        EXPECT_FALSE(read.GivenUp(""));
        EXPECT_EQ(ReadFileBytes(Journal()).find("\t\t"), std::string::npos) << ReadFileBytes(Journal());
    }
}

// A file that waits for its printer begins and ends its work on every pass, for days perhaps, while
// no file settles: the journal stays small, and what it notes of other files stands.
TEST_F(PrintJournalTest, WorkOfAFileThatWaitsPassAfterPassKeepsTheJournalSmall) {
    {
        Logged log;
        PrintJournal journal(Journal(), log.Log());
        journal.Submitted(Locked("a"), 21, {});
        journal.WorkBegins(Locked("b")); // a run ends on b
    }
    Logged log;
    {
        PrintJournal journal(Journal(), log.Log());
        for (int pass = 0; pass < 50000; ++pass) {
            journal.WorkBegins(Locked("w"));
            journal.WorkEnds(Locked("w"));
        }
        journal.WorkBegins(Locked("w")); // and one on w
    }
    EXPECT_LT(std::filesystem::file_size(Journal()), 1024u * 1024);
    const PrintJournal journal(Journal(), log.Log());
    EXPECT_TRUE(log.Lines.empty()) << log.All();
    ASSERT_NE(journal.Find(Locked("a")), nullptr);
    EXPECT_EQ(journal.Find(Locked("a"))->Jobs, std::vector<int>{21});
    EXPECT_EQ(journal.Ended(Locked("b")), 1);
    EXPECT_EQ(journal.Ended(Locked("w")), 1);
}

// A message on its way is read back where it stands, with its parts, until it went its way (or
// its locked file went).
TEST_F(PrintJournalTest, MessagesOnTheirWayAreReadBackUntilDone) {
    const std::string x = Dir / "x_eml", y = Dir / "y_eml", z = Dir / "z_eml";
    for (const std::string& path : {x, y, z})
        WriteFileBytes(path, "From: a\r\n\r\nbody");
    {
        Logged writing;
        PrintJournal journal(Journal(), writing.Log());
        journal.MessageAt(x, {Dir / "x.eml", false, {}});
        journal.MessageAt(x, {Dir / "x.eml", true, {{"logo.png", true}, {"notes\tof x.txt", false}}});
        journal.MessageAt(y, {Dir / "y.eml", false, {{"a.pdf", false}}});
        journal.MessageAt(z, {Dir / "z.eml", false, {}});
        journal.MessageDone(z);
    }
    std::filesystem::remove(y);
    Logged log;
    const PrintJournal journal(Journal(), log.Log());
    EXPECT_TRUE(log.Lines.empty()) << log.All();
    ASSERT_EQ(journal.Messages().size(), 1u);
    const PrintJournal::TMessage& message = journal.Messages().at(x);
    EXPECT_EQ(message.Delivered, Dir / "x.eml");
    EXPECT_TRUE(message.PageQueued);
    EXPECT_EQ(message.Parts,
              (std::vector<std::pair<std::string, bool>>{{"logo.png", true}, {"notes\tof x.txt", false}}));
}

TEST(PrintJournalDiskTest, RecordThatDoesNotFitIsRefusedAndLeavesNoCutLine) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    const TempMount disk = TempMount::Tmpfs(64);
    ASSERT_TRUE(disk.Mounted());
    const std::string journal = disk / "kestrelixpro.jnl";
    auto locked = [&](int i) {
        const std::string path = disk / ("f" + std::to_string(i) + "_kx@lk_TXT");
        if (!std::filesystem::exists(path))
            WriteFileBytes(path, "text");
        return path;
    };
    Logged log;
    int recorded = 0;
    {
        PrintJournal j(journal, log.Log());
        for (int i = 0; i < 4; ++i)
            locked(i);
        disk.Fill("filler", 0);
        // Records go in while the journal's last block has room, then none.
        int job = 1;
        while (j.Submitted(locked(job % 4), job, {}))
            ++job;
        recorded = job - 1;
        EXPECT_GT(recorded, 0);
        EXPECT_EQ(j.Failure(), "No space left on device");
        EXPECT_FALSE(j.Writable());
        ASSERT_EQ(log.Lines.size(), 1u) << log.All();
        EXPECT_NE(
            log.Lines[0].find("The job journal cannot be written: No space left on device; no job is handed "
                              "over until it can be."),
            std::string::npos)
            << log.All();
        // The refused job is not on record; with room again, the next one is.
        ASSERT_NE(j.Find(locked(job % 4)), nullptr);
        EXPECT_EQ(j.Find(locked(job % 4))->Jobs.back(), job - 4);
        std::filesystem::remove(disk / "filler");
        EXPECT_TRUE(j.Writable());
        EXPECT_TRUE(j.Submitted(locked(0), 1000, {}));
    }
    Logged again;
    const PrintJournal next(journal, again.Log());
    EXPECT_TRUE(again.Lines.empty()) << again.All();
    int jobs = 0;
    for (const auto& [path, entry] : next.Entries())
        jobs += int(entry.Jobs.size());
    EXPECT_EQ(jobs, recorded + 1);
}

TEST(PrintJournalDiskTest, RecordLongerThanTheRoomLeftWaitsForItsOwnRoom) {
    if (!TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << TempMount::Unavailable();
    const TempMount disk = TempMount::Tmpfs(128);
    ASSERT_TRUE(disk.Mounted());
    const std::string journal = disk / "kestrelixpro.jnl";
    auto locked = [&](const std::string& name) {
        const std::string path = disk / (name + "_kx@lk_HTML");
        if (!std::filesystem::exists(path))
            WriteFileBytes(path, "<p>" + name);
        return path;
    };
    // A page with many pictures to move once it has printed: a record of about 12 KB.
    std::vector<PrintJournal::TAfterPrint> pictures;
    for (int i = 0; i < 60; ++i)
        pictures.push_back({disk / ("pictures/picture-" + std::to_string(i) + std::string(120, 'x') + ".png"),
                            disk / "moved", false, "pictures"});
    const std::string longPage = locked("long"), shortPage = locked("short");
    Logged log;
    {
        PrintJournal j(journal, log.Log());
        disk.Fill("filler", 4);
        EXPECT_FALSE(j.Submitted(longPage, 1, pictures));
        ASSERT_EQ(log.Lines.size(), 1u) << log.All();
        // Room for a short record is no room for this one: the page is not handed over again
        // while it cannot be recorded, and the outage is not logged again.
        EXPECT_FALSE(j.Writable(longPage));
        EXPECT_FALSE(j.Writable(longPage));
        EXPECT_EQ(j.Failure(), "No space left on device");
        // A short record fits, and ends the outage.
        EXPECT_TRUE(j.Writable(shortPage));
        EXPECT_TRUE(j.Submitted(shortPage, 2, {}));
        ASSERT_EQ(log.Lines.size(), 2u) << log.All();
        EXPECT_EQ(log.Lines[1], "The job journal can be written again. (" + journal + ")");
        EXPECT_FALSE(j.Writable(longPage));
        // With room again the page's record is reserved before it is written: a disk that fills
        // in between takes nothing of it.
        std::filesystem::remove(disk / "filler");
        EXPECT_TRUE(j.Writable(longPage));
        disk.Fill("filler", 0);
        EXPECT_TRUE(j.Submitted(longPage, 3, pictures));
        EXPECT_EQ(log.Lines.size(), 2u) << log.All();
    }
    std::filesystem::remove(disk / "filler");
    Logged again;
    const PrintJournal next(journal, again.Log());
    EXPECT_TRUE(again.Lines.empty()) << again.All();
    ASSERT_NE(next.Find(longPage), nullptr);
    EXPECT_EQ(next.Find(longPage)->Jobs, std::vector<int>{3});
    EXPECT_EQ(next.Find(longPage)->Files.size(), pictures.size());
    ASSERT_NE(next.Find(shortPage), nullptr);
    EXPECT_EQ(next.Find(shortPage)->Jobs, std::vector<int>{2});
}

} // namespace
} // namespace kx::test
