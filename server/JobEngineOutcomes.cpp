// Jobs handed to the print scheduler: each print job the scheduler makes for a locked file is
// recorded in the print journal before its document is sent; a pass then asks the scheduler what
// became of the jobs (their states, and for jobs it no longer knows, the ends that its events
// told), and ends each job once they ended: the printed file moved or deleted with the files that
// go with it, or a failure logged and the file kept. A printed file that cannot be moved keeps its
// row and never prints again; only its move is tried again.
#include "server/JobEngine.h"

#include "components/services/KxTimerList.h"
#include "components/services/PZListModel.h"
#include "platform/core/Files.h"
#include "platform/core/StopSignals.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "server/JobEngineHelpers_p.h"
#include "server/SettingsLL.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace kx {

using namespace engine;

namespace {

// How long the scheduler keeps the subscription without being told that it is still wanted, and
// how often it is told.
constexpr int SubscriptionLease = 24 * 3600;
constexpr auto RenewSubscriptionAfter = std::chrono::hours(1);
// A subscription the scheduler refused is asked for again after this.
constexpr auto SubscribeRetry = std::chrono::minutes(1);

// A file on which the server crashed this often is given up; one on which it was ended without a
// word (killed from outside, a power loss, the memory killer) this often, as such ends are mostly
// not the file's doing.
constexpr int CrashesBeforeGivingUp = 2;
constexpr int EndsBeforeGivingUp = 5;

// The signal KESTRELIX_END_WITH names for the test hook: SIGKILL unless it names another.
int TestEndSignal() {
    const char* value = std::getenv("KESTRELIX_END_WITH");
    const std::string name = value ? value : "";
    static const std::pair<const char*, int> known[] = {{"SIGSEGV", SIGSEGV},
                                                        {"SIGABRT", SIGABRT},
                                                        {"SIGTERM", SIGTERM},
                                                        {"SIGINT", SIGINT},
                                                        {"SIGHUP", SIGHUP}};
    for (const auto& [word, number] : known)
        if (name == word)
            return number;
    return SIGKILL;
}

} // namespace

namespace engine {

void EndIfAsked(const char* point, const std::string& path) {
    static const std::string asked = [] {
        const char* value = std::getenv("KESTRELIX_END_AT");
        return std::string(value ? value : "");
    }();
    if (!asked.empty() && asked == std::string(point) + ":" + ExtractFileName(path))
        ::raise(TestEndSignal());
}

} // namespace engine

bool JobEngine::BeginWork(const std::string& path, const std::string& subject) {
    const int crashed = FJournal->Crashed(path);
    const int ended = FJournal->Ended(path);
    if (crashed >= CrashesBeforeGivingUp || ended >= EndsBeforeGivingUp) {
        WriteErrorLog(crashed >= CrashesBeforeGivingUp
                          ? "The server crashed twice while printing this file; it is not printed again."
                          : "The server was ended " + std::to_string(ended) +
                                " times while printing this file; it is not printed again.",
                      subject);
        FJournal->GiveUp(path);
        return false;
    }
    if ((crashed > 0 || ended > 0) && FTakenAgain.insert(path).second)
        WriteErrorLog(crashed > 0  ? "The server crashed while printing this file; it is tried once more."
                      : ended == 1 ? "The server ended while printing this file; it is tried once more."
                                   : "The server was ended " + std::to_string(ended) +
                                         " times while printing this file; it is tried once more.",
                      subject);
    FJournal->WorkBegins(path);
    EndIfAsked("work", path);
    return true;
}

void JobEngine::StartJob(const std::string& type, const std::string& file, const std::string& path,
                         SettingsLLEntry& profile, bool moveFiles) {
    FFooter = false;
    FUnavailable.clear();
    FJobIds.clear();
    FJobFiles.clear();
    FJournaled.clear();
    const std::string locked = LockedPath(type, file, path);
    // A server never hands over a file of a folder that another one serves now.
    if (!StillServes(path, locked))
        return;
    if (FAskScheduler.count(locked) && !NotHeldByScheduler(locked))
        return;
    // No job goes to the scheduler without its record: while the journal cannot be written, the
    // file waits (and goes on by itself once it can).
    if (!FJournal->Writable(locked)) {
        SetWaiting(locked, JournalWaitReason());
        return;
    }
    if (!BeginWork(locked, locked)) {
        // Failed for good: the file stays where it is, under its locked name.
        Settle(locked);
        if (const int at = FindRow(locked); at >= 0)
            FJobs->Delete(at);
        return;
    }
    const PrintJournal::TWorkScope work{*FJournal, locked};
    FHandingOver = locked;
    FFolderChanged = false;
    FCurrentJobPath = locked;
    const int lastDocument = Printer().JobId();
    std::string moveFolder;
    bool skipped = false;
    bool printed = false;
    {
        // Each job the scheduler makes for this file is on record before its document is sent,
        // and carries the file's label, by which a later run finds it without the record.
        struct Hook {
            TJobCreatedHook Previous;
            std::string PreviousLabel;
            ~Hook() {
                SetJobCreatedHook(std::move(Previous));
                SetJobLabel(std::move(PreviousLabel));
            }
        } hook{SetJobCreatedHook([this](int jobId) { JournalSubmission(jobId); }),
               SetJobLabel(PrintJournal::JobLabel(locked))};
        printed = PrintJob(type, locked, profile, moveFolder, skipped);
    }
    if (FFolderChanged) {
        // Its job was cancelled before its document went: the file is tried again once the folder
        // is this server's again, or left to the one that serves it now.
        StillServes(path, locked);
        return;
    }
    if (const int document = Printer().JobId();
        document > 0 && document != lastDocument &&
        std::find(FJobIds.begin(), FJobIds.end(), document) == FJobIds.end())
        FJobIds.push_back(document);
    const bool handedOver = FUnavailable.empty() && printed && !FJobIds.empty();
    if (!handedOver && StopRequested()) {
        // The stop cut the work short: the file stays locked, its row and whatever is on record of
        // it as they are, and the next start prints it. The stop is no fault of the file's.
        WriteErrorLog("The server was stopped while printing this file; it prints after the next start.",
                      locked);
        return;
    }
    if (!handedOver) {
        // Nothing is awaited: what was recorded was refused or cancelled.
        if (!FJournaled.empty())
            Settle(locked);
        if (!FUnavailable.empty())
            SetWaiting(locked, SchedulerWaitReason(FUnavailable));
        else
            JobDone(type, file, path, printed, skipped, moveFolder, moveFiles, FieldBool(profile, sfPrintLog),
                    FJobFiles);
        return;
    }
    for (const int job : FJobIds)
        if (std::find(FJournaled.begin(), FJournaled.end(), job) == FJournaled.end())
            FJournal->Submitted(locked, job, FJobFiles);
    // Handed over: the job counts as printed once the scheduler says its pages came out.
    TSubmitted& submitted = FSubmitted[locked];
    submitted.Jobs = FJobIds;
    submitted.MoveFolder = moveFolder;
    submitted.Skipped = skipped;
    submitted.Files = FJobFiles;
    FOutcomes.Asked = false; // the rows after this one are asked about afresh
    if (const int at = FindRow(locked); at >= 0)
        SetJobStatus(at, StatusPrinting);
}

void JobEngine::JournalSubmission(int jobId) {
    // The last moment before a file is handed over: the lock file of its folder, looked at before
    // the file was laid out, may have been removed since, and another server may have taken the
    // folder and its locked files. That server asks the scheduler before it prints one of them, and
    // finds any job made before this look. Once a job of the file is at the scheduler, its others
    // follow it.
    if (FJournaled.empty() && !HoldsFolder(ExtractFilePath(FHandingOver))) {
        FFolderChanged = true;
        throw EPrinterUnavailable("The lock file of the collection folder was removed or replaced.");
    }
    EnsureSubscription();
    if (!FJournal->Submitted(FHandingOver, jobId, FJobFiles))
        throw EPrinterUnavailable(JournalWaitReason());
    FJournaled.push_back(jobId);
    EndIfAsked("submitted", FHandingOver);
}

std::string JobEngine::JournalWaitReason() const {
    return "The job journal cannot be written: " + FJournal->Failure() + ".";
}

bool JobEngine::NotHeldByScheduler(const std::string& locked) {
    if (!FLabelled.Asked) {
        try {
            FLabelled.Jobs = GetLabelledJobs();
        } catch (const EPrinterUnavailable& e) {
            SetWaiting(locked, SchedulerWaitReason(e.Message())); // asked again by the next pass
            return false;
        } catch (const Exception& e) {
            // A scheduler that does not tell its jobs holds none that could be told apart.
            WriteErrorLog(e.Message(), locked);
            FLabelled.Jobs.clear();
        }
        FLabelled.Asked = true;
    }
    FAskScheduler.erase(locked);
    const std::string label = PrintJournal::JobLabel(locked);
    std::vector<int> held;
    for (const TLabelledJob& job : FLabelled.Jobs) {
        if (label.empty() || job.Label != label)
            continue;
        switch (job.Outcome.State) {
        case TJobState::Incomplete:
            // Made by a run that ended before it sent the document, it would stay empty for good. The
            // server this one took the folder from may be sending it still: it then fails its job, and
            // the file is this server's to print.
            CancelPrintJob(job.Id);
            WriteErrorLog(
                "The job " + std::to_string(job.Id) +
                    (FFoldersTakenOver.count(ExtractFilePath(locked))
                         ? " of the server that served this collection folder before has no document "
                           "yet; it is cancelled, and this server prints the file."
                         : " of an earlier run never got its document; it is cancelled."),
                locked);
            break;
        case TJobState::InProgress:
        case TJobState::Printed:
            held.push_back(job.Id);
            break;
        default:
            break; // ended without printing: the file prints again
        }
    }
    if (held.empty())
        return true;
    // The jobs are awaited as if this run had handed them over.
    EnsureSubscription();
    for (const int job : held)
        FJournal->Submitted(locked, job, {});
    TSubmitted& submitted = FSubmitted[locked];
    submitted.Jobs = held;
    if (const int at = FindRow(locked); at >= 0) {
        SettingsLLEntry* profile = FProfiles->FindByName(ItemToItemPart((*FJobs)[at], 3));
        if (profile)
            submitted.MoveFolder = MoveFolderOf(ItemToItemPart((*FJobs)[at], 0), *profile);
        SetJobStatus(at, StatusPrinting);
    }
    FOutcomes.Asked = false;
    return false;
}

void JobEngine::EnsureSubscription() {
    // The scheduler tells how jobs ended even when it keeps no history of them: a subscription
    // to their ends, made before the first job is handed over and kept from run to run.
    const auto now = std::chrono::steady_clock::now();
    try {
        if (FSubscription > 0) {
            if (now - FSubscriptionRenewed < RenewSubscriptionAfter)
                return;
            if (RenewJobEvents(FSubscription, SubscriptionLease)) {
                FSubscriptionRenewed = now;
                return;
            }
            FSubscription = 0; // forgotten by the scheduler
            FEventSequence = 0;
        }
        if (now < FNextSubscribeTry)
            return;
        FSubscription = SubscribeJobEvents(SubscriptionLease);
        FSubscriptionRenewed = now;
        FEventSequence = 0;
        FJournal->Subscribed(SchedulerName(), FSubscription);
    } catch (const Exception&) {
        // Without events a job the scheduler forgets counts as printed; asked again later.
        FNextSubscribeTry = now + SubscribeRetry;
    }
}

void JobEngine::AskOutcomes() {
    if (FOutcomes.Asked)
        return;
    // One request for every awaited job, not one per job and pass.
    std::vector<int> awaited;
    for (const auto& [path, job] : FSubmitted)
        if (!job.Printed)
            awaited.insert(awaited.end(), job.Jobs.begin(), job.Jobs.end());
    FOutcomes = {};
    FOutcomes.Asked = true;
    try {
        FOutcomes.Jobs = GetJobOutcomes(awaited);
        // The states first: a job gone from the scheduler had its end reported before it went,
        // and a cancelled one may have been cancelled by the deletion of its printer.
        if (std::any_of(FOutcomes.Jobs.begin(), FOutcomes.Jobs.end(), [](const auto& job) {
                return job.second.State == TJobState::Gone || job.second.State == TJobState::Failed;
            }))
            PullJobEvents();
        else if (FSubscription > 0)
            EnsureSubscription();
    } catch (const EPrinterUnavailable&) {
        FOutcomes.Away = true; // asked again on the next pass
    }
}

void JobEngine::PullJobEvents() {
    if (FSubscription > 0)
        EnsureSubscription();
    if (FSubscription <= 0)
        return;
    std::set<int> awaited;
    for (const auto& [path, job] : FSubmitted)
        awaited.insert(job.Jobs.begin(), job.Jobs.end());
    try {
        for (const TJobEvent& event : GetJobEvents(FSubscription, FEventSequence + 1)) {
            FEventSequence = std::max(FEventSequence, event.Sequence);
            // The first end counts: a printed job that is purged later was still printed.
            if (event.JobId > 0 && awaited.count(event.JobId))
                FJobEvents.try_emplace(event.JobId, event.Outcome);
        }
    } catch (const EPrinterUnavailable&) {
        throw;
    } catch (const Exception&) {
        FSubscription = 0; // the scheduler forgot it: the next job makes a new one
        FEventSequence = 0;
    }
}

TJobOutcome JobEngine::OutcomeOf(int jobId) const {
    const auto answer = FOutcomes.Jobs.find(jobId);
    const TJobOutcome outcome = answer != FOutcomes.Jobs.end() ? answer->second : TJobOutcome{};
    if (outcome.State != TJobState::Gone && outcome.State != TJobState::Failed)
        return outcome;
    // A job the scheduler forgot ended as its events told; a cancelled job whose printer was
    // deleted printed nothing and prints again.
    const auto event = FJobEvents.find(jobId);
    if (event == FJobEvents.end() ||
        (outcome.State == TJobState::Failed && event->second.State != TJobState::PrinterDeleted))
        return outcome;
    return event->second;
}

bool JobEngine::FinishJob(int index, const std::string& locked, bool moveFiles) {
    const std::string row = (*FJobs)[index];
    const auto submitted = FSubmitted.find(locked);
    if (submitted == FSubmitted.end()) {
        SetJobStatus(index, "Ok"); // nothing of it is at the scheduler
        return false;
    }
    if (submitted->second.Printed)
        return MovePrinted(index, locked, moveFiles);
    AskOutcomes();
    if (FOutcomes.Away)
        return false; // the scheduler is away: asked again on the next pass
    std::string failure;
    std::vector<std::string> notes; // why it prints again, or counts as printed
    std::vector<int> incomplete;
    bool inProgress = false, printed = false, again = false;
    for (const int job : submitted->second.Jobs) {
        const TJobOutcome outcome = OutcomeOf(job);
        const std::string number = std::to_string(job);
        switch (outcome.State) {
        case TJobState::InProgress:
            inProgress = true;
            break;
        case TJobState::Printed:
            printed = true;
            break;
        case TJobState::Gone:
            // Forgotten, and its end was never told (events lost with a restart of the
            // scheduler, or never subscribed to): it may have printed or not. The file is kept,
            // neither moved nor deleted as printed.
            if (failure.empty())
                failure = "The print scheduler no longer knows the job " + number +
                          " and no end of it was reported; whether it printed cannot be known, and the "
                          "file is kept.";
            break;
        case TJobState::Incomplete:
            again = true;
            incomplete.push_back(job);
            notes.push_back("The document of the job " + number +
                            " never reached the print scheduler; the file prints again.");
            break;
        case TJobState::PrinterDeleted:
            again = true;
            notes.push_back("The printer was deleted before the job " + number +
                            " printed; the file prints again once the printer is there.");
            break;
        case TJobState::Failed:
            if (failure.empty())
                failure = outcome.Message;
            break;
        }
    }
    if (failure.empty() && inProgress)
        return false;
    // The file's jobs ended: the server that serves its folder now finishes it, and only that one.
    if (!StillServes(ItemToItemPart(row, 2), locked))
        return true;
    for (const int job : incomplete)
        CancelPrintJob(job);
    for (const std::string& note : notes)
        WriteErrorLog(note, locked);
    if (failure.empty() && again && !printed) {
        // Nothing of it printed: the file is handed over afresh.
        Settle(locked);
        SetJobStatus(index, "Ok");
        return false;
    }
    if (failure.empty() && again)
        failure = "Only a part of the job printed.";
    if (!failure.empty())
        WriteErrorLog(failure, locked);
    const TSubmitted done = submitted->second;
    SettingsLLEntry* profile = FProfiles->FindByName(ItemToItemPart(row, 3));
    JobDone(ItemToItemPart(row, 0), ItemToItemPart(row, 1), ItemToItemPart(row, 2), failure.empty(),
            done.Skipped, done.MoveFolder, moveFiles, profile && FieldBool(*profile, sfPrintLog), done.Files);
    return FindRow(locked) < 0;
}

void JobEngine::JobDone(const std::string& type, const std::string& file, const std::string& path,
                        bool printed, bool skipped, const std::string& moveFolder, bool moveFiles,
                        bool printLog, const std::vector<PrintJournal::TAfterPrint>& files) {
    const std::string locked = LockedPath(type, file, path);
    FJournal->Forget(locked); // its job is over: what a run that ended on it left noted too
    if (printed) {
        RunAfterPrint(files);
        std::pair<std::string, std::string> failure;
        if (!skipped && !moveFolder.empty() && moveFiles && IsRegularFile(locked) &&
            !MoveToDir(file, WithDelim(path), file, moveFolder, type, true, &failure)) {
            // Printed: the file never prints again. It stays locked where it is, for the
            // operator to see, and only its move is tried again.
            WriteErrorLog(failure.first, failure.second);
            TSubmitted& job = FSubmitted[locked];
            job.Printed = true;
            job.MoveFolder = moveFolder;
            job.Files.clear();
            job.MoveFailure = failure;
            job.NextMoveTry =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(FMonitorFolders->GetInterval());
            FJournal->Printed(locked, failure);
            if (const int at = FindRow(locked); at >= 0)
                SetJobStatus(at, PrintedStatus(failure.first));
            if (printLog)
                AppendPrintLog(WithDelim(path), CleanFileName(locked));
            return;
        }
        DeleteFile(locked); // without effect when it was moved
    }
    Settle(locked);
    // The list may have changed while the job printed: the row is found again by its file.
    if (const int at = FindRow(locked); at >= 0)
        FJobs->Delete(at);
    if (printed && printLog)
        AppendPrintLog(WithDelim(path), CleanFileName(locked));
}

bool JobEngine::MovePrinted(int index, const std::string& locked, bool moveFiles) {
    TSubmitted& job = FSubmitted.at(locked);
    const auto now = std::chrono::steady_clock::now();
    if (now < job.NextMoveTry)
        return false;
    // Tried again with each collection pass, not with every tick.
    job.NextMoveTry = now + std::chrono::milliseconds(FMonitorFolders->GetInterval());
    const std::string row = (*FJobs)[index];
    const std::string type = ItemToItemPart(row, 0);
    const std::string file = ItemToItemPart(row, 1);
    const std::string path = ItemToItemPart(row, 2);
    if (!StillServes(path, locked))
        return true; // the server that serves the folder now moves it
    std::pair<std::string, std::string> failure;
    if (moveFiles && !job.MoveFolder.empty() && IsRegularFile(locked) &&
        !MoveToDir(file, WithDelim(path), file, job.MoveFolder, type, true, &failure)) {
        // Logged once, and again only when the reason changes.
        if (failure != job.MoveFailure) {
            WriteErrorLog(failure.first, failure.second);
            job.MoveFailure = failure;
            FJournal->MoveFailed(locked, failure);
            SetJobStatus(index, PrintedStatus(failure.first));
        }
        return false;
    }
    DeleteFile(locked); // without effect when it was moved
    Settle(locked);
    FJobs->Delete(index);
    return true;
}

void JobEngine::Settle(const std::string& locked) {
    if (const auto found = FSubmitted.find(locked); found != FSubmitted.end()) {
        for (const int job : found->second.Jobs)
            FJobEvents.erase(job);
        FSubmitted.erase(found);
    }
    FJournal->Settled(locked);
}

void JobEngine::RunAfterPrint(const std::vector<PrintJournal::TAfterPrint>& files) {
    namespace fs = std::filesystem;
    for (const PrintJournal::TAfterPrint& file : files) {
        if (!IsRegularFile(file.Source) || (file.Folder.empty() && file.Copy))
            continue;
        // The file was named by its real path when it was read: a folder on the way that became
        // a link since leads elsewhere, and is not followed.
        std::error_code error;
        const fs::path folder = fs::path(file.Source).parent_path();
        if (fs::canonical(folder, error) != folder) {
            WriteErrorLog("The folder of the file has become a link; the file is neither moved nor deleted.",
                          file.Source);
            continue;
        }
        if (file.Folder.empty()) {
            DeleteFile(file.Source);
            continue;
        }
        // A picture from a sub-folder of the job's folder goes to the same sub-folder of the move
        // folder, made as needed inside it and never outside it (a link there is not followed).
        fs::path into = file.Folder;
        if (!file.SubFolder.empty() && fs::is_directory(into, error)) {
            // One folder at a time: a link or a file on the way ends the walk before anything is
            // made beyond it, and the picture then goes to the move folder itself.
            fs::path sub = into;
            bool inside = true;
            for (const fs::path& part : fs::path(file.SubFolder).lexically_normal()) {
                if (part.empty() || part == "." || part == ".." || part.is_absolute()) {
                    inside = false;
                    break;
                }
                sub /= part;
                const fs::file_status status = fs::symlink_status(sub, error);
                if (status.type() == fs::file_type::not_found)
                    fs::create_directory(sub, error);
                else if (status.type() != fs::file_type::directory)
                    error = std::make_error_code(std::errc::not_a_directory);
                if (error) {
                    inside = false;
                    break;
                }
            }
            if (inside)
                into = sub;
        }
        const std::string target = (into / ExtractFileName(file.Source)).string();
        const std::string done = file.Copy ? CopyRegularFile(file.Source, target, TNameClash::FreeName)
                                           : MoveRegularFile(file.Source, target, TNameClash::FreeName);
        if (done.empty())
            WriteErrorLog("Cannot move the picture to " + file.Folder + ": " + OpenErrorText(errno),
                          file.Source);
    }
    // A page's own folder goes with its last picture.
    for (const PrintJournal::TAfterPrint& file : files)
        if (const fs::path folder = fs::path(file.Source).parent_path();
            IsPageFilesFolder(folder.filename().string()) && !IsRegularFile(file.Source))
            ::rmdir(folder.c_str());
}

void JobEngine::MoveWhenPrinted(const std::string& lockedPath, const PrintJournal::TAfterPrint& given) {
    // Named by its real path, as the pictures a page shows are.
    PrintJournal::TAfterPrint file = given;
    std::error_code error;
    const std::filesystem::path source(given.Source);
    if (const auto folder = std::filesystem::canonical(source.parent_path(), error); !error)
        file.Source = (folder / source.filename()).string();
    const auto found = FSubmitted.find(lockedPath);
    if (found != FSubmitted.end() && !found->second.Printed) {
        found->second.Files.push_back(file);
        FJournal->AfterPrint(lockedPath, file);
        return;
    }
    RunAfterPrint({file});
}

std::string JobEngine::MoveFolderOf(const std::string& type, SettingsLLEntry& profile) {
    if (type == "PDF")
        return FieldStr(profile, sfPdfMoveFolder);
    if (type == "DOC")
        return FieldStr(profile, sfDocMoveFolder);
    return GatherSettings(type, profile).MoveFolder;
}

bool JobEngine::SchedulerAway(const std::string& message) {
    // A scheduler that went away while the job was laid out or sent leaves errors of every kind
    // behind; the job is not at fault and waits for the scheduler.
    if (SchedulerReachable())
        return false;
    FUnavailable = message;
    return true;
}

std::string JobEngine::SchedulerWaitReason(const std::string& reason) const {
    // Whatever step met a scheduler that went away (the check of the printer, the layout, the
    // sending), the row says the same, so that one outage is one line of the file's.
    if (SchedulerReachable())
        return reason;
    return "The print scheduler cannot be reached (" + SchedulerName() + ").";
}

void JobEngine::SetWaiting(const std::string& locked, const std::string& reason) {
    std::string text = reason;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    const int at = FindRow(locked);
    if (at < 0)
        return;
    const std::string status = StatusWaitingPrefix + text;
    // Logged when the reason changes, not on every pass that tries again.
    if (ItemToItemPart((*FJobs)[at], 4) != status) {
        WriteErrorLog(text, locked);
        SetJobStatus(at, status);
    }
}

const std::vector<int>* JobEngine::SubmittedJobs(const std::string& lockedPath) const {
    const auto found = FSubmitted.find(lockedPath);
    return found == FSubmitted.end() ? nullptr : &found->second.Jobs;
}

} // namespace kx
