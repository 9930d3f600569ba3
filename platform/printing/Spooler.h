// The print spooler as the server uses it: the jobs waiting in a destination's queue, the
// user's default printer, handing a finished file to a named destination as a job, and what
// became of a job afterwards.
#pragma once

#include "platform/core/Exception.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kx {

// The scheduler does not answer, or the destination is unknown to it or refuses new jobs: the
// job itself is not at fault and can be handed over again later.
KX_DECLARE_EXCEPTION(EPrinterUnavailable, EPrinter)

// The scheduler's spool has no room for a document now (its disk is full): no job is left of it,
// and it waits. Bytes: the size of the request that sends the document, which CheckSpoolRoom asks
// room for.
class ESpoolFull : public EPrinterUnavailable {
public:
    ESpoolFull(std::string message, std::int64_t bytes)
        : EPrinterUnavailable(std::move(message)), FBytes(bytes) {}
    std::int64_t Bytes() const { return FBytes; }

private:
    std::int64_t FBytes;
};

using TJobOptions = std::vector<std::pair<std::string, std::string>>;

// Number of active jobs (pending, held, processing) in one destination's queue; raises
// EPrinterUnavailable for a destination that does not exist or a scheduler that cannot be asked.
int CountQueuedJobs(const std::string& printer);

// The user's default destination (the per-user choice, else the scheduler's); empty when
// there is none.
std::string GetDefaultPrinter();
// Makes a destination the user's default, as "lpoptions -d" does, so that printing without a
// destination goes there; raises EPrinter for an unknown destination or when it cannot be kept.
void SetDefaultPrinter(const std::string& name);

// Raises EPrinterUnavailable, naming the destination, when the scheduler cannot be reached or
// does not know the destination or does not accept jobs for it. One short request once the
// destination is known; what is known of it is read again when its configuration changed.
void CheckDestination(const std::string& printer);

// Submits a regular file (never through a symbolic link) as one job with the given document
// format ("" lets the scheduler tell the format from the contents) and job options; an empty
// printer means the default destination. Returns the job id once the scheduler has accepted the
// whole document. Raises EPrinterUnavailable when the destination cannot take jobs now (ESpoolFull
// while the scheduler's spool has no room for the document: no job is made until it has), and
// EPrinter with the scheduler's message when the file cannot be read or the job is refused (also
// for a document larger than the scheduler takes at all); no job is left behind then. Right
// after CheckDestination the job costs two requests.
int SubmitPrintFile(const std::string& file, const std::string& printer, const std::string& title,
                    const std::string& format, const TJobOptions& options);

// Asks the scheduler, without making a job, whether its spool can store a document refused for
// want of room (ESpoolFull::Bytes) now; raises ESpoolFull while it cannot. A document beyond what
// the scheduler takes at all is not held back: submitting it says so.
void CheckSpoolRoom(std::int64_t bytes);

// Prints a file as it stands (a PDF file, for example) on a destination or the default one.
int PrintFileAsIs(const std::string& file, const std::string& printer, const std::string& title);

// Called by SubmitPrintFile (on the thread that submits) with the job's number as soon as the
// scheduler has made the job, before its document is sent: what is recorded there is on record
// before anything can print, so a program that ends in between knows at its next start which
// jobs it handed over. When the hook raises, the job is cancelled and the submission raises.
// Process-wide; returns the hook it replaces.
using TJobCreatedHook = std::function<void(int jobId)>;
TJobCreatedHook SetJobCreatedHook(TJobCreatedHook hook);

// The job attribute that carries a job's label. The scheduler keeps it with the job, also across
// its restarts and after the job ended, so that a later run finds the jobs it made for a file
// without a record of its own.
constexpr const char* JobLabelAttribute = "x-kestrelix-job";
// Every job SubmitPrintFile makes from now on carries the label (letters and digits only); empty:
// none. Process-wide; returns the label it replaces.
std::string SetJobLabel(std::string label);

// True when a connection to the scheduler can be made at all.
bool SchedulerReachable();
// The scheduler the process prints through (its socket or host name): job numbers and
// subscriptions are its own.
std::string SchedulerName();

// Cancels a job; false when the scheduler could not be asked or refused.
bool CancelPrintJob(int jobId);

// What became of a submitted job.
enum class TJobState {
    InProgress,     // waiting, held, being processed, or kept on a stopped printer
    Printed,        // completed with at least one page
    Failed,         // refused by the filters, cancelled, aborted, or completed without a page
    Gone,           // the scheduler no longer knows the job (it keeps no history of ended jobs)
    Incomplete,     // made, but its document never arrived: its sender went away while sending
    PrinterDeleted, // cancelled because its printer was deleted; nothing of it printed
};
struct TJobOutcome {
    TJobState State = TJobState::InProgress;
    int Pages = 0;       // impressions completed
    std::string Message; // why it failed, in the scheduler's words where it gave some
};

// Asks the scheduler once; raises EPrinterUnavailable when it cannot be reached.
TJobOutcome GetJobOutcome(int jobId);
// The outcomes of several jobs, asked in one request (a job the scheduler no longer knows is
// asked on its own and is Gone); raises EPrinterUnavailable when it cannot be reached.
std::map<int, TJobOutcome> GetJobOutcomes(const std::vector<int>& jobIds);
// Asks until the job is no longer in progress or timeoutMs has passed (then InProgress).
TJobOutcome WaitForJobOutcome(int jobId, int timeoutMs);

// A job of this user that carries a label, and what became of it.
struct TLabelledJob {
    int Id = 0;
    std::string Label;
    TJobOutcome Outcome;
};
// The jobs of this user that carry a label, ended ones too while the scheduler keeps them, in one
// request. Raises EPrinterUnavailable when the scheduler cannot be reached, EPrinter when it
// refuses the request.
std::vector<TLabelledJob> GetLabelledJobs();

// ---- how jobs ended, told by the scheduler as it happens ----
// A scheduler that forgets ended jobs still reports their ends to a subscription (read by
// asking, notify-pull): each job's end, and each printer deleted.
struct TJobEvent {
    int Sequence = 0;
    int JobId = 0; // 0 for a printer deleted
    std::string Printer;
    // The job's end; PrinterDeleted for a job cancelled by the deletion of its printer.
    TJobOutcome Outcome;
};
// Subscribes to the ends of all jobs and to deleted printers for leaseSeconds; returns the
// subscription's number. Raises EPrinterUnavailable when the scheduler cannot be reached, EPrinter
// when it refuses.
int SubscribeJobEvents(int leaseSeconds);
// Extends the subscription by leaseSeconds; false when the scheduler no longer knows it. Raises
// EPrinterUnavailable when the scheduler cannot be reached.
bool RenewJobEvents(int subscription, int leaseSeconds);
// The events from sequence number `from` on, as many as the scheduler still keeps. Raises
// EPrinterUnavailable when the scheduler cannot be reached, EPrinter when it no longer knows the
// subscription.
std::vector<TJobEvent> GetJobEvents(int subscription, int from);
// Ends the subscription; whatever fails is ignored.
void EndJobEvents(int subscription);

} // namespace kx
