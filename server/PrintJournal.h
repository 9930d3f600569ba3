// The print journal: which print jobs of the scheduler each locked file was handed over as, kept
// in a file beside the profile file so that it outlives the server (a crash, a kill, a power
// loss). At its next start the server asks the scheduler about those jobs instead of printing the
// files again.
//
// One record a line, each with its own checksum: a job handed over (written and flushed to the
// disk before its document is sent), the files to move once the job has printed (the pictures of
// an HTML page, the parts of a message), a job that printed but whose file could not be moved
// (with the reason last logged), a job settled, and the scheduler's subscription to job events. The file only
// grows while the server runs; it is rewritten with the live entries alone at start and when it has grown
// large (a new file, flushed, then renamed over the old one).
//
// A line that cannot be read (cut off by a power loss, damaged) is skipped and logged: what it
// recorded counts as never handed over. A file that is not a journal of this format, or that ends
// before its first line does (empty, cut off), is set aside under a free name, logged, and a new
// journal begun.
//
// The journal also notes what the server works on: a file before its job is laid out and handed
// over (or a message before it is read), and when that work is over (a stop of the server ends the
// work too). A crash appends a line made before the work began (see CrashNote); a file whose work a
// run did not see end without one (the server was killed, the machine lost its power) counts that
// run as an end without a word. Both are counted apart, so that a file the server ends on again and
// again is given up instead of taken at every start, sooner when it crashed the server. A message of the
// e-mail intake is noted from its lock to its move, with the names of its page's parts, so that a start
// finishes a message that a run left locked.
//
// A job is handed over only once its record is on the disk: when it cannot be written (a full or
// read-only disk), the submission is refused and the job waits until the journal can be written
// again. Room on the disk is reserved for a record before it is written, and a file whose record
// did not fit waits until there is room for that record, not just for a short one. A write that
// fails half-way is taken back, so that the next record starts on a line of its own. Each outage
// is logged once, and its end once.
#pragma once

#include "platform/core/Files.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class PrintJournal {
public:
    // Which file a locked path named when it was handed over: a new file of the same name is
    // another job.
    struct TFileId {
        std::uint64_t Device = 0, Inode = 0;
        std::int64_t Size = 0, ModifiedNs = 0;
        friend bool operator==(const TFileId&, const TFileId&) = default;
    };
    // A file to move once the job has printed: into Folder (copied when Copy), or deleted when
    // Folder is empty.
    struct TAfterPrint {
        std::string Source;
        std::string Folder;
        bool Copy = false;
        // The folder inside Folder the file goes to, as it lay inside the job's folder ("images"
        // for a page's "images/a.png"); empty for Folder itself.
        std::string SubFolder;
    };
    struct TEntry {
        std::vector<int> Jobs;
        TFileId File;
        bool Printed = false; // the scheduler said so; only the file's move is left
        std::vector<TAfterPrint> Files;
        // Why the printed file could not be moved, as last logged (message and subject): a
        // restart does not log it again while the reason stays the same.
        std::pair<std::string, std::string> MoveFailure;
    };
    // The scheduler's subscription to job events, and the scheduler it belongs to.
    struct TSubscription {
        std::string Scheduler;
        int Id = 0;
    };
    // What is noted of the work on a file (a locked job file, a locked message).
    struct TWork {
        TFileId File;
        int Ended = 0;        // runs that ended without a word while working on the file
        int Crashed = 0;      // runs that crashed while working on the file
        bool GivenUp = false; // not taken again while it is this file
    };
    // A message of the e-mail intake on its way, by its locked path: the message as it was
    // delivered, whether its page is queued as a job, and the names of its parts beside the page,
    // each with whether the page shows it.
    struct TMessage {
        std::string Delivered;
        bool PageQueued = false;
        std::vector<std::pair<std::string, bool>> Parts;
    };
    using TLog = std::function<void(const std::string& message, const std::string& subject)>;

    // Reads the journal at path (a missing file is an empty journal), keeps the entries whose
    // files are still there as they were handed over, and rewrites it with them. Never raises:
    // what goes wrong is logged.
    PrintJournal(std::string path, TLog log);
    ~PrintJournal();
    PrintJournal(const PrintJournal&) = delete;
    PrintJournal& operator=(const PrintJournal&) = delete;

    const std::string& Path() const { return FPath; }
    // The entries that are not settled, by locked path.
    const std::map<std::string, TEntry>& Entries() const { return FEntries; }
    const TEntry* Find(const std::string& locked) const;
    const TSubscription& Subscription() const { return FSubscription; }

    // The file's identity now; false when it is no regular file.
    static bool ReadFileId(const std::string& path, TFileId& id);
    // Whether the path still names the file of that identity (or lies in a folder that is not there
    // now: a file system not mounted yet).
    static bool StillThere(const std::string& path, const TFileId& id);
    // The label the jobs made for the locked file carry at the scheduler (see JobLabelAttribute):
    // its path and the file's identity, hashed into letters and digits. Empty when the file is
    // not there.
    static std::string JobLabel(const std::string& locked);

    // True when records can be written, for the locked file when one is named: after a failure
    // the journal is tried again (rewritten, or room on its disk reserved for a record as long as
    // the file's last one that did not fit), so that jobs go on by themselves once it can be
    // written.
    bool Writable(const std::string& locked = {});
    // Why the journal cannot be written, as the system says it ("No space left on device").
    std::string Failure() const;

    // The locked file was handed over as the job: on the disk before this returns true. The files
    // to move once it has printed that the entry does not hold yet are recorded with it. False, and
    // nothing recorded, when the record cannot be written: the job must not go on.
    bool Submitted(const std::string& locked, int jobId, const std::vector<TAfterPrint>& files);
    // One more file to move once the job has printed.
    void AfterPrint(const std::string& locked, const TAfterPrint& file);
    // The job printed, and its file is still to be moved; failure is why the move failed.
    void Printed(const std::string& locked, const std::pair<std::string, std::string>& failure);
    // The move of a printed file failed for another reason than before.
    void MoveFailed(const std::string& locked, const std::pair<std::string, std::string>& failure);
    // The job is over (printed and moved, failed, removed, or never handed over after all).
    void Settled(const std::string& locked);
    void Subscribed(const std::string& scheduler, int id);

    // The work on the file begins: noted before anything of it is done. Written without waiting for
    // the disk: a crash of the server leaves it in the file, and only a power loss can take it.
    void WorkBegins(const std::string& path);
    // The work on the file is over, whatever its outcome (handed over, waiting, failed).
    void WorkEnds(const std::string& path);
    // Notes the end of the file's work when it goes out of scope, on every way out.
    struct TWorkScope {
        PrintJournal& Journal;
        const std::string& Path;
        ~TWorkScope() { Journal.WorkEnds(Path); }
    };
    // How many runs ended without a word, and how many crashed, while working on the file (each
    // count stops at the largest int), and whether it was given up.
    int Ended(const std::string& path) const;
    int Crashed(const std::string& path) const;
    bool GivenUp(const std::string& path) const;
    void GiveUp(const std::string& path);
    // The file's job is over for good (or the path names another file now): nothing is noted of it.
    void Forget(const std::string& path);

    // The messages a run left on their way, by their locked paths.
    const std::map<std::string, TMessage>& Messages() const { return FMessages; }
    // Where the message stands now; noted before the step it names is done.
    void MessageAt(const std::string& locked, const TMessage& message);
    // The message went its way (moved or deleted, or kept with its error logged).
    void MessageDone(const std::string& locked);

private:
    void Read();
    // Writes the live entries to a new file that replaces the journal.
    void Rewrite();
    // Writes the live entries anew once most of the file's lines are over.
    void CompactWhenMostlyOver();
    // Appends lines; flushed to the disk when durable. False when they are not all in the file:
    // a part that was written is taken back.
    bool Append(const std::string& lines, bool durable);
    // Reserves room on the disk for bytes more at the end of the file (what a file system cannot
    // reserve, it is asked whether it has); false, with the reason kept, when there is none.
    bool Reserve(std::size_t bytes);
    void Fail(const std::string& what, int error);
    // A write went in: the end of an outage is logged.
    void Recovered();
    // Sets a file that is no journal aside; false when it cannot be.
    bool SetAside(const std::string& why);
    static std::string Line(const std::vector<std::string>& fields);
    std::string EntryLines(const std::string& locked, const TEntry& entry) const;
    static std::string PrintedLines(const std::string& locked, const TEntry& entry);
    static std::string WorkLine(const char* type, const std::string& path, const TWork& work);
    static std::string MessageLine(const std::string& locked, const TMessage& message);
    // Reads one line of work notes or messages; false when it is none of them.
    bool ReadNote(const std::vector<std::string>& fields, std::vector<std::string>& open);

    std::string FPath;
    TLog FLog;
    TFileHandle FFile;       // appended to; closed when the file must be rewritten
    std::uint64_t FSize = 0; // bytes in the file, all of them whole lines
    std::map<std::string, TEntry> FEntries;
    std::map<std::string, TWork> FWork;
    std::string FWorking; // the file whose work this run has begun and not ended
    std::map<std::string, TMessage> FMessages;
    TSubscription FSubscription;
    std::size_t FRecords = 0; // lines in the file
    bool FFailed = false;     // a write failed and was logged, and none went in since
    int FError = 0;           // why the last write failed
    // The records of locked files that did not fit, by their length: such a file is handed over
    // again once its record fits.
    std::map<std::string, std::size_t> FTooLong;
    bool FUnusable = false; // a file not ours is in the way
};

} // namespace kx
