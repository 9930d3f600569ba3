// The collection pass (files become locked jobs, job files are read, locked files are queued
// again or unlocked) and the printing pass (each job handed to its printer, its outcome awaited,
// the printed file moved or deleted, the print log).
#include "server/JobEngine.h"

#include "components/services/KxTimerList.h"
#include "components/services/PZListModel.h"
#include "platform/core/Application.h"
#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/FolderLock.h"
#include "platform/core/StopSignals.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "server/CollectionWatch.h"
#include "server/FolderWatch.h"
#include "server/JobEngineHelpers_p.h"
#include "server/JobFile.h"
#include "server/LocaleInfo.h"
#include "server/SettingsLL.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>

namespace kx {

using namespace engine;

namespace {

// The types in the order a collection pass scans them, with their printer and pattern fields
// (0 for the fixed patterns of PDF and DOC).
struct TTypeScan {
    const char* Word;
    int PrinterField;
    int PatternField;
    const char* FixedPattern;
};
constexpr TTypeScan TypeScans[] = {
    {"TIFF", sfTifPrinter, sfTifPattern, nullptr},
    {"RTF", sfRtfPrinter, sfRtfPattern, nullptr},
    {"TXT", sfTxtPrinter, sfTxtPattern, nullptr},
    {"BMP", sfBmpPrinter, sfBmpPattern, nullptr},
    {"JPG", sfJpgPrinter, sfJpgPattern, nullptr},
    {"PNG", sfPngPrinter, sfPngPattern, nullptr},
    {"GIF", sfGifPrinter, sfGifPattern, nullptr},
    {"WMF", sfWmfPrinter, sfWmfPattern, nullptr},
    {"HTML", sfHtmlPrinter, sfHtmlPattern, nullptr},
    {"PDF", sfPdfPrinter, 0, "*.pdf"},
    {"DOC", sfDocPrinter, 0, "*.doc"},
};

} // namespace

// ---- helpers -------------------------------------------------------------------------------------

std::string JobEngine::CleanFileName(const std::string& lockedPath) const {
    std::string clean = lockedPath;
    if (const size_t at = clean.find(FLockMarker); at != std::string::npos)
        clean.replace(at, FLockMarker.size(), ".");
    return clean;
}

std::string JobEngine::LockedPath(const std::string& type, const std::string& file,
                                  const std::string& path) const {
    return WithDelim(path) + file + FLockMarker + type;
}

int JobEngine::FindRow(const std::string& lockedPath) const {
    for (int i = 0; i < FJobs->Count(); ++i)
        if (JobLockedPath(i) == lockedPath)
            return i;
    return -1;
}

bool JobEngine::LockFile(const std::string& name, const std::string& folder, std::string& fileColumn,
                         TDateTime& time, bool unlock, const std::string& typeWord) {
    const std::string source = WithDelim(folder) + name;
    if (unlock) {
        const size_t at = source.find(FLockMarker);
        if (at == std::string::npos || !IsRegularFile(source))
            return false;
        const std::string plain = source.substr(0, at) + "." + source.substr(at + FLockMarker.size());
        return RenameFile(source, plain);
    }
    // Only a regular file is a job: a link would make the server read, move and change whatever
    // it points to.
    if (!IsRegularFile(source)) {
        NoteNotAFile(source);
        return false;
    }
    // The job row is split on TABs; a name with a control character could never be printed.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        if (FWatch->FirstNotice(source))
            WriteErrorLog("The file name holds a control character; the file is not printed.", source);
        return false;
    }
    const size_t dot = name.rfind('.');
    fileColumn = dot == std::string::npos ? name : name.substr(0, dot);
    for (char& c : fileColumn)
        if (c == '.')
            c = '_';
    const std::string type =
        typeWord.empty() ? (dot == std::string::npos ? "" : name.substr(dot + 1)) : typeWord;
    const std::string lockedName = fileColumn + FLockMarker + type;
    if (lockedName.size() > NAME_MAX) {
        if (FWatch->FirstNotice(source))
            WriteErrorLog("The file name is too long to be locked; the file is not printed.", source);
        return false;
    }
    const int age = FileAge(source);
    time = age == -1 ? TDateTime(0) : FileDateToDateTime(age);
    const std::string locked = WithDelim(folder) + lockedName;
    if (!RenameFile(source, locked)) {
        // A folder the server may not change (a read-only mount, no permission) holds files it
        // can never lock: said once, not on every pass.
        if (const int error = errno; error == EROFS || error == EACCES || error == EPERM)
            FolderTrouble(WithDelim(folder), "lock " + std::to_string(error),
                          "The files of the collection folder cannot be locked: " + OpenErrorText(error));
        return false;
    }
    if (const auto trouble = FFolderTrouble.find(WithDelim(folder));
        trouble != FFolderTrouble.end() && trouble->second.starts_with("lock "))
        FFolderTrouble.erase(trouble);
    if (!IsRegularFile(locked)) {
        // The name was given to a link between the look and the rename: it gets its name back.
        RenameFile(locked, source);
        return false;
    }
    const int attr = FileGetAttr(locked);
    if (attr != -1 && (attr & faReadOnly))
        FileSetAttr(locked, attr & ~faReadOnly);
    return true;
}

void JobEngine::NoteNotAFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const char* message = nullptr;
    switch (fs::symlink_status(path, error).type()) {
    case fs::file_type::symlink:
        message = "A symbolic link is not printed.";
        break;
    case fs::file_type::fifo:
        message = "A FIFO (named pipe) is not printed.";
        break;
    case fs::file_type::socket:
        message = "A socket is not printed.";
        break;
    case fs::file_type::block:
    case fs::file_type::character:
        message = "A device file is not printed.";
        break;
    default:
        return; // a folder, a file, or nothing any more
    }
    if (!error && FWatch->FirstNotice(path))
        WriteErrorLog(message, path);
}

bool JobEngine::CountSpoolerJobs(const std::string& printer) {
    try {
        FLastSpoolerCount = CountQueuedJobs(printer);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

int JobEngine::CountAllSpoolerJobs() {
    int total = 0;
    try {
        TStrings& printers = Printer().Printers();
        for (int i = 0; i < printers.Count(); ++i)
            if (CountSpoolerJobs(printers[i]))
                total += FLastSpoolerCount;
    } catch (const Exception&) {
        // The printer list cannot be read: what was counted so far stands.
    }
    FLastSpoolerTotal = total;
    return total;
}

// ---- the collection pass -------------------------------------------------------------------------

void JobEngine::CollectJobs(bool unlockOnly) {
    if (StopRequested())
        return; // the server stops: no file is taken now
    if (!unlockOnly && FSpoolerLimit != 0 && CountAllSpoolerJobs() > FSpoolerLimit)
        return;
    std::vector<std::string> pendingMoves;
    // No timer fires while the pass pumps messages; on every way out the list runs again.
    HoldTimers();
    struct Restart {
        JobEngine* f;
        ~Restart() { f->ReactivateTimers(); }
    } restart{this};
    if (!unlockOnly && FFolderWatch) {
        // What the folders reported so far is part of this pass; a wake-up from now on asks for
        // the next one.
        FFolderWatch->Drain();
        // Folders that were missing, or went, are watched as soon as they are there.
        if (FFoldersChanged || !FFolderWatch->Complete())
            WatchFolders();
    }
    if (!unlockOnly)
        FWakePending = false;
    // Now and then the quiet folders' times are read all the same: a file system mounted over a
    // folder, or a folder replaced in a way no notification tells of, is found that way.
    const auto now = std::chrono::steady_clock::now();
    FCheckQuietFolders = now - FLastQuietCheck >= std::chrono::milliseconds(Waits.QuietFolderCheck);
    if (FCheckQuietFolders)
        FLastQuietCheck = now;
    FWatch->BeginPass(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
    FListings.clear();
    struct Forget {
        JobEngine* f;
        ~Forget() { f->FListings.clear(); }
    } forget{this};

    DynString value;
    for (QLinkEntry* e = FProfiles->First(); e; e = e->NextEntry()) {
        auto& profile = *static_cast<SettingsLLEntry*>(e);
        const std::string folder = profile.GetField(sfFolder, value);
        const std::string name = profile.GetField(sfName, value);
        const TFolderServed served = ServeFolder(folder);
        if (served == TFolderServed::Refused)
            continue; // another server's
        if (unlockOnly || served == TFolderServed::TakenOver) {
            // What the other server left locked is this one's now.
            if (served == TFolderServed::TakenOver)
                FFoldersTakenOver.insert(WithDelim(folder));
            RequeueLocked(profile, folder, name);
            if (unlockOnly)
                continue;
        }
        if (FieldBool(profile, sfJobFileMode)) {
            CollectJobFile(profile);
            continue;
        }
        if (FieldBool(profile, sfMailEnabled))
            CollectEMail(profile, pendingMoves);
        // A folder that has not changed since a pass read it has nothing for any type.
        if (!Listing(folder).Unchanged) {
            for (const TTypeScan& scan : TypeScans) {
                if (FieldStr(profile, scan.PrinterField) != "NONE")
                    LocalMonitor(profile, scan.PatternField, scan.Word, folder, name);
            }
        }
        DoPendingMoves(pendingMoves);
    }
    if (!unlockOnly)
        FWatch->EndPass();
}

void JobEngine::RequeueLocked(SettingsLLEntry& profile, const std::string& folder,
                              const std::string& profileName) {
    // The files were locked by an earlier run (or before the settings changed). Each is queued
    // under its locked name, so that it prints whatever the profile's pattern; giving it a plain
    // name back would give it its type word as extension, which the pattern may not match.
    std::vector<std::string> names;
    TSearchRec rec;
    for (int found = FindFirst(WithDelim(folder) + "*", 0, rec); found == 0; found = FindNext(rec))
        if ((rec.Attr & faSymLink) == 0 && rec.Name.find(FLockMarker) != std::string::npos)
            names.push_back(rec.Name);
    FindClose(rec);
    // A file a run ended on waits behind the others: a kill from outside that came while it was in
    // work comes at another file's work next time, and the others are not held up by one that
    // ends the server.
    std::stable_partition(names.begin(), names.end(), [&](const std::string& name) {
        const std::string locked = WithDelim(folder) + name;
        return FJournal->Ended(locked) == 0 && FJournal->Crashed(locked) == 0;
    });
    for (const std::string& name : names) {
        Status(Tr("txtUnlocking", "Unlocking") + " " + name, true);
        const size_t at = name.find(FLockMarker);
        const std::string column = name.substr(0, at);
        const std::string type = name.substr(at + FLockMarker.size());
        const auto scan = std::find_if(std::begin(TypeScans), std::end(TypeScans),
                                       [&](const TTypeScan& t) { return type == t.Word; });
        const std::string locked = WithDelim(folder) + name;
        if (scan != std::end(TypeScans) && FieldStr(profile, scan->PrinterField) != "NONE") {
            // A file given up (runs ended on it) stays as it is, and so does its row's absence.
            if (FindRow(locked) >= 0 || FJournal->GivenUp(locked))
                continue;
            // A file an earlier run handed over is not printed again: its jobs are awaited, or
            // only its move is left.
            if (const PrintJournal::TEntry* earlier = FJournal->Find(locked);
                earlier && !FSubmitted.count(locked)) {
                TSubmitted& job = FSubmitted[locked];
                job.Jobs = earlier->Jobs;
                job.Printed = earlier->Printed;
                job.MoveFailure = earlier->MoveFailure; // logged already
                job.Files = earlier->Files;
                job.MoveFolder = MoveFolderOf(type, profile);
            }
            // A file the journal does not name may still be held by the scheduler (a journal set
            // aside or cut off, a server that ended before it wrote the record, another server's
            // file): the scheduler is asked before it prints.
            if (!FJournal->Find(locked) && !FSubmitted.count(locked) && FAskScheduler.insert(locked).second)
                FLabelled = {}; // an answer given before the file was queued may lack its jobs
            const auto submitted = FSubmitted.find(locked);
            const std::string status = submitted == FSubmitted.end() ? "Ok"
                                       : submitted->second.Printed
                                           ? PrintedStatus(submitted->second.MoveFailure.first)
                                           : StatusPrinting;
            const int age = FileAge(locked);
            AddRow(type, column, folder, profileName, age == -1 ? TDateTime(0) : FileDateToDateTime(age),
                   status);
            continue;
        }
        std::string unused;
        TDateTime time = 0;
        LockFile(name, folder, unused, time, true, {});
    }
}

void JobEngine::AddRow(const std::string& type, const std::string& column, const std::string& folder,
                       const std::string& profileName, TDateTime time, const std::string& status) {
    ++FRowsAdded;
    FJobs->Add(type + "\t" + column + "\t" + folder + "\t" + profileName + "\t" + status + "\t" +
               FormatDateTime("c", time, FormatSettings));
}

bool JobEngine::QueueFile(const std::string& name, const std::string& folder, const std::string& typeWord,
                          const std::string& profileName) {
    std::string column;
    TDateTime time = 0;
    if (!LockFile(name, folder, column, time, false, typeWord))
        return false; // tried again by the next pass
    // The locked name was free, so whatever was known of a file of that name (printed, its move
    // still to do, and removed since) is over: this is another file.
    const std::string locked = LockedPath(typeWord, column, folder);
    FAskScheduler.erase(locked);
    FJournal->Forget(locked);
    FSpoolRoomWanted.erase(locked);
    if (FSubmitted.count(locked) || FJournal->Find(locked)) {
        Settle(locked);
        if (const int at = FindRow(locked); at >= 0)
            FJobs->Delete(at);
    }
    AddRow(typeWord, column, folder, profileName, time, "Ok");
    return true;
}

JobEngine::TFolderListing& JobEngine::Listing(const std::string& folder) {
    const std::string dir = WithDelim(folder);
    auto [it, added] = FListings.try_emplace(dir);
    TFolderListing& listing = it->second;
    if (!added)
        return listing;
    // A watched local folder that reported nothing since a pass read it is as that pass left it:
    // the idle server does not even look at it.
    if (!FCheckQuietFolders && FFolderWatch && FFolderWatch->Quiet(dir) && FWatch->FolderSettled(dir)) {
        listing.Unchanged = true;
        return listing;
    }
    // The folder's times are read before its names: a name that comes later changes them.
    TFolderStamp stamp;
    if (!ReadFolderStamp(dir, stamp) || FWatch->FolderUnchanged(dir, stamp)) {
        listing.Unchanged = true; // a missing folder matches nothing either
        return listing;
    }
    const bool local = OnLocalFileSystem(dir);
    FWatch->FolderRead(dir, stamp, local);
    // Every change from now on is reported (the notifications of a pass are read at its start).
    if (FFolderWatch && local)
        FFolderWatch->MarkRead(dir);
    if (!ReadFolderNames(dir, listing.Names)) {
        const int error = errno;
        FolderTrouble(dir,
                      "read " + std::to_string(error) + " " + std::to_string(stamp.ModifiedNs) + " " +
                          std::to_string(stamp.ChangedNs),
                      "The collection folder cannot be read: " + OpenErrorText(error));
    } else if (const auto trouble = FFolderTrouble.find(dir);
               trouble != FFolderTrouble.end() && trouble->second.starts_with("read ")) {
        FFolderTrouble.erase(trouble);
    }
    listing.Taken.assign(listing.Names.size(), false);
    return listing;
}

JobEngine::TFolderServed JobEngine::ServeFolder(const std::string& folder) {
    if (folder.empty())
        return TFolderServed::Served; // no folder, no files
    const std::string dir = WithDelim(folder);
    std::shared_ptr<TFolderLock>& lock = FFolderLocks[dir];
    if (lock && lock->Covers(dir))
        return TFolderServed::Served;
    // Held until its lock file was removed or replaced: another server may serve the folder now.
    const bool changed = lock != nullptr;
    int error = 0;
    // The lock file names the program folder of the server that holds it: the next one can tell an
    // earlier run of its own from another server.
    lock = TFolderLock::Take(dir, error, FLocaleInfo->GetAppDir());
    if (!lock && error != EWOULDBLOCK)
        return TFolderServed::Served; // not there (it matches nothing), or not lockable: as ever
    if (changed) {
        LeaveOrAsk(dir, !lock);
        return lock ? TFolderServed::Served : TFolderServed::Refused;
    }
    if (const auto refused = FRefusedFolders.find(dir); lock && refused != FRefusedFolders.end()) {
        // The lock of the file that refused this server was let go: its holder ended (or no longer
        // serves the folder). A lock on another file says only that the file was removed or
        // replaced: its holder may still run, and finds the folder served by this one.
        const bool sameFile = refused->second == lock->Identity();
        FRefusedFolders.erase(refused);
        WriteErrorLog(sameFile ? "The server that served this collection folder ended or let it go; this one "
                                 "serves it now."
                               : "The lock file of this collection folder was removed or replaced while "
                                 "another server held it; this one serves the folder now.",
                      dir);
        return TFolderServed::TakenOver;
    }
    if (lock) {
        // Served before by another server, which ended (perhaps just after it started) before this
        // one came: its locked files and their jobs are that server's, not an earlier run's.
        if (!lock->PreviousHolder().empty() && lock->PreviousHolder() != FLocaleInfo->GetAppDir())
            FFoldersTakenOver.insert(dir);
        return TFolderServed::Served;
    }
    // The file that refuses this server now: a holder that made the file anew holds that one.
    const auto [refused, first] = FRefusedFolders.try_emplace(dir);
    refused->second = TFolderLock::LockFileIdentity(dir);
    if (first)
        Refuse("Another server serves this collection folder; this one leaves it alone while that one runs.",
               dir);
    return TFolderServed::Refused;
}

bool JobEngine::HoldsFolder(const std::string& dir) const {
    if (FRefusedFolders.count(dir))
        return false;
    const auto held = FFolderLocks.find(dir);
    return held == FFolderLocks.end() || !held->second || held->second->Covers(dir);
}

bool JobEngine::StillServes(const std::string& folder, const std::string& locked) {
    const std::string dir = WithDelim(folder);
    if (HoldsFolder(dir) || (!FRefusedFolders.count(dir) && ServeFolder(dir) == TFolderServed::Served))
        return true;
    if (const int at = FindRow(locked); at >= 0)
        FJobs->Delete(at);
    FAskScheduler.erase(locked);
    return false;
}

void JobEngine::LeaveOrAsk(const std::string& dir, bool left) {
    for (int i = FJobs->Count() - 1; i >= 0; --i) {
        const std::string row = (*FJobs)[i];
        const std::string locked = JobLockedPath(i);
        if (WithDelim(ItemToItemPart(row, 2)) != dir)
            continue; // another folder's
        if (left) {
            // Every file of the folder is the other server's now, those at the scheduler too: it
            // asks the scheduler about them and awaits their jobs, so that each printed file is
            // moved once and logged once.
            FAskScheduler.erase(locked);
            if (FSubmitted.count(locked))
                Settle(locked);
            FJobs->Delete(i);
        } else if (FSubmitted.count(locked)) {
            continue; // at the scheduler already: awaited as ever
        } else if (!IsRegularFile(locked)) {
            FAskScheduler.erase(locked);
            FJobs->Delete(i);
        } else {
            FAskScheduler.insert(locked);
        }
    }
    FLabelled = {}; // asked afresh
    if (!left) {
        FFoldersTakenOver.insert(dir); // another server may have had it meanwhile
        return;
    }
    FRefusedFolders[dir] = TFolderLock::LockFileIdentity(dir);
    Refuse("The lock file of this collection folder was removed or replaced, and another server serves the "
           "folder now; this one leaves the folder and its files, those at the print scheduler too, to that "
           "one.",
           dir);
}

void JobEngine::FolderTrouble(const std::string& folder, const std::string& trouble,
                              const std::string& message) {
    std::string& logged = FFolderTrouble[folder];
    if (logged == trouble)
        return;
    logged = trouble;
    WriteErrorLog(message, folder);
}

bool JobEngine::CandidateFile(const std::string& folder, const std::string& name, TSearchRec& rec) {
    // Ordinary files only: hidden names and folders are no jobs and need no line.
    if (GetSearchRec(WithDelim(folder), name, 0, rec) && (rec.Attr & faSymLink) == 0)
        return true;
    if (name[0] != '.')
        NoteNotAFile(WithDelim(folder) + name);
    return false;
}

bool JobEngine::ReadyToTake(const std::string& folder, const TSearchRec& rec) {
    // A file still being written is taken by a later pass, once it has stopped changing.
    const std::string dir = WithDelim(folder);
    const std::string path = dir + rec.Name;
    const int64_t intervalNs = int64_t(FMonitorFolders->GetInterval()) * 1000000;
    if (!FWatch->Settled(path, rec.Size, rec.ModifiedNs, intervalNs) || IsOpenForWriting(path)) {
        FWatch->FolderPending(dir);
        return false;
    }
    return true;
}

void JobEngine::LocalMonitor(SettingsLLEntry& profile, int extensionField, const std::string& typeWord,
                             const std::string& folder, const std::string& profileName) {
    TFolderListing& listing = Listing(folder);
    if (listing.Unchanged)
        return; // nothing came or went since a pass read the folder and took all it could
    std::string pattern;
    if (typeWord == "PDF")
        pattern = "*.pdf";
    else if (typeWord == "DOC")
        pattern = "*.doc";
    else
        pattern = FieldStr(profile, extensionField);
    const TFileMask mask(pattern);
    const std::string dir = WithDelim(folder);
    for (size_t i = 0; i < listing.Names.size(); ++i) {
        const std::string& name = listing.Names[i];
        if (listing.Taken[i] || name.find(FLockMarker) != std::string::npos || !mask.Matches(name))
            continue; // taken by an earlier type, or already a job
        TSearchRec rec;
        if (!CandidateFile(folder, name, rec) || !ReadyToTake(folder, rec))
            continue;
        Status("Locking " + name, true);
        if (QueueFile(name, folder, typeWord, profileName))
            listing.Taken[i] = true;
        else if (!FWatch->Noticed(dir + name))
            FWatch->FolderPending(dir); // the rename failed: tried again by the next pass
    }
    Application()->ProcessMessages();
}

bool JobEngine::CollectJobFile(SettingsLLEntry& profile) {
    const std::string folder = FieldStr(profile, sfFolder);
    TFolderListing& listing = Listing(folder);
    if (listing.Unchanged)
        return false;
    const TFileMask mask("*.job");
    std::string jobFile;
    for (const std::string& name : listing.Names) {
        TSearchRec rec;
        if (!mask.Matches(name) || !CandidateFile(folder, name, rec))
            continue;
        // The first job file is taken once it is complete: a list read half-written would lose
        // its rest when the file is deleted.
        if (!ReadyToTake(folder, rec))
            return false;
        jobFile = WithDelim(folder) + name;
        break;
    }
    if (jobFile.empty())
        return false;
    // The job file goes whatever it lists: the folder is read again by the next pass.
    FWatch->FolderPending(WithDelim(folder));
    DynString text;
    text.ReadFile(jobFile);
    for (const std::string& line : ListedFileNames(text.Str())) {
        const size_t dot = line.rfind('.');
        const std::string base = dot == std::string::npos ? line : line.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : line.substr(dot);
        for (const TTypeScan& scan : TypeScans) {
            const int patternField =
                scan.FixedPattern ? (std::string(scan.Word) == "PDF" ? -1 : -2) : scan.PatternField;
            if (QueueListedFile(profile, patternField, scan.PrinterField, scan.Word, base, extension, folder))
                break;
        }
    }
    DeleteFile(jobFile);
    return true;
}

bool JobEngine::QueueListedFile(SettingsLLEntry& profile, int extensionField, int printerField,
                                const std::string& typeWord, const std::string& baseName,
                                const std::string& extension, const std::string& folder) {
    std::string pattern = extensionField == -1   ? ".pdf"
                          : extensionField == -2 ? ".doc"
                                                 : FieldStr(profile, extensionField);
    if (!pattern.empty() && pattern[0] == '*')
        pattern.erase(0, 1);
    if (!SameText(pattern, extension))
        return false;
    if (FieldStr(profile, printerField) != "NONE")
        QueueFile(baseName + extension, folder, typeWord, FieldStr(profile, sfName));
    return true;
}

// ---- the printing pass ---------------------------------------------------------------------------

void JobEngine::ProcessJobs(bool immediate, bool moveFiles) {
    if (immediate && FPrinting)
        return;
    FlagScope printing(FPrinting);
    FOutcomes = {};
    FLabelled = {};
    TPZStrings& items = *FJobs;
    for (int i = 0; i < items.Count();) {
        // A stop ends the pass after the job in work: the jobs not begun wait for the next start.
        if (StopRequested())
            break;
        const std::string row = items[i];
        const std::string type = ItemToItemPart(row, 0);
        const std::string file = ItemToItemPart(row, 1);
        const std::string path = ItemToItemPart(row, 2);
        const std::string status = ItemToItemPart(row, 4);
        const std::string locked = LockedPath(type, file, path);
        if (FRemoveRequested.count(locked)) {
            ++i; // removed by the user while this pass ran; it goes when the pass ends
            continue;
        }
        if (status == StatusPrinting || (status != "Paused" && FSubmitted.count(locked))) {
            // The immediate pass prints a converted message's page; the scheduler is asked about
            // the jobs handed over before by the regular passes.
            if (immediate || !FinishJob(i, locked, moveFiles))
                ++i;
            continue;
        }
        if (status != "Ok" && status.rfind(StatusWaitingPrefix, 0) != 0) {
            ++i;
            continue;
        }
        if (!immediate && FSpoolerLimit != 0 && CountAllSpoolerJobs() > FSpoolerLimit)
            break;
        SettingsLLEntry* profile = FProfiles->FindByName(ItemToItemPart(row, 3));
        if (!profile) {
            ++i;
            continue;
        }
        StartJob(type, file, path, *profile, moveFiles);
        // The row stays while its print jobs are awaited or its printer is away; else it went.
        if (const int at = FindRow(locked); at >= 0)
            i = at + 1;
        if (!immediate)
            CollectWhenDue();
    }
    // What the pass's documents freed goes back to the system once the pass is over, not after each
    // job: the next picture would only take the same pages again from the kernel.
    GiveBackMemory();
    if (FSpoolerLimit != 0 && FLastSpoolerTotal > FSpoolerLimit) {
        if (OnStatusColor)
            OnStatusColor(clYellow);
        Status(std::to_string(FLastSpoolerTotal) +
                   Tr("txtTooManySpoolerjobs", " - too many spooler jobs, slowing down.."),
               true);
    }
}

void JobEngine::CollectWhenDue() {
    // Due when a watched folder asked for a pass, or one poll interval after the last.
    const auto now = std::chrono::steady_clock::now();
    if (FCollecting || FSettingsOpen || FPaused || (OnStopCollecting && OnStopCollecting()) ||
        (!FWakePending && now - FLastCollection < std::chrono::milliseconds(FMonitorFolders->GetInterval())))
        return;
    FLastCollection = now;
    FlagScope collecting(FCollecting);
    CollectJobs(false);
}

} // namespace kx
