#include "platform/printing/Spooler.h"

#include "platform/core/Files.h"
#include "platform/core/TextCodec.h"
#include "platform/printing/CupsHandles_p.h"
#include "platform/printing/DestinationCache_p.h"
#include "platform/printing/SchedulerSpool_p.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kx {

namespace {

// Raises the error of a failed request: the destination's when it could not be reached (a
// scheduler that went away in the middle of a request answers with no status of its own),
// otherwise the scheduler's message about the job.
[[noreturn]] void RaiseJobError(const std::string& printer, const char* fallback) {
    if (DestinationUnavailable() || !SchedulerReachable())
        RaiseUnavailable(printer);
    throw EPrinter(LastCupsMessage(fallback));
}

TJobCreatedHook& JobCreatedHook() {
    static TJobCreatedHook hook;
    return hook;
}

std::string& JobLabel() {
    static std::string label;
    return label;
}

// Where a job's own requests go.
constexpr const char* JobsResource = "/jobs/";

// The request that sends a job's document as its last. The scheduler holds every byte of a request
// against its limit for one request, the head as well as the document; so the request is made here,
// and the size of the one sent is known to the byte.
TIppMessage SendDocumentRequest(int job, const std::string& name, const std::string& format) {
    TIppMessage request(ippNewRequest(IPP_OP_SEND_DOCUMENT));
    char uri[256];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, name.c_str());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format.c_str());
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "last-document", 1);
    return request;
}

// Reads the scheduler's answer to the document sent; its status, as the last error.
ipp_status_t FinishDocument() {
    const TIppMessage response(cupsGetResponse(CUPS_HTTP_DEFAULT, JobsResource));
    return cupsLastError();
}

} // namespace

TJobCreatedHook SetJobCreatedHook(TJobCreatedHook hook) {
    std::swap(JobCreatedHook(), hook);
    return hook;
}

std::string SetJobLabel(std::string label) {
    std::swap(JobLabel(), label);
    return label;
}

bool SchedulerReachable() {
    return SchedulerAnswers();
}

std::string SchedulerName() {
    const char* name = cupsServer();
    return name ? name : "";
}

bool CancelPrintJob(int jobId) {
    return cupsCancelJob2(CUPS_HTTP_DEFAULT, nullptr, jobId, 0) == IPP_STATUS_OK;
}

void CheckDestination(const std::string& printer) {
    CheckKnownDestination(printer);
}

int CountQueuedJobs(const std::string& printer) {
    if (printer.empty())
        throw EPrinterUnavailable("The printer \"\" does not exist.");
    CheckDestination(printer);
    TCupsJobs jobs;
    jobs.SetCount(cupsGetJobs2(CUPS_HTTP_DEFAULT, jobs.Out(), printer.c_str(), 0, CUPS_WHICHJOBS_ACTIVE));
    if (CupsFailed())
        RaiseJobError(printer, "The job list cannot be read.");
    return jobs.Count();
}

std::string GetDefaultPrinter() {
    TCupsDest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    return dest && dest->name ? dest->name : "";
}

void SetDefaultPrinter(const std::string& name) {
    TCupsDests dests;
    dests.SetCount(cupsGetDests2(CUPS_HTTP_DEFAULT, dests.Out()));
    bool found = false;
    for (cups_dest_t& dest : dests) {
        const bool match = name == dest.name && dest.instance == nullptr;
        dest.is_default = match ? 1 : 0;
        found = found || match;
    }
    if (!found)
        throw EPrinter("The printer or class does not exist.");
    if (cupsSetDests2(CUPS_HTTP_DEFAULT, dests.Count(), dests.Data()) != 0)
        throw EPrinter(LastCupsMessage("The default printer cannot be saved."));
}

int SubmitPrintFile(const std::string& file, const std::string& printer, const std::string& title,
                    const std::string& format, const TJobOptions& options) {
    TFileHandle in(OpenRegularFile(file, O_RDONLY));
    if (in.Get() < 0)
        throw EPrinter("Cannot open file \"" + file + "\" for printing. " + OpenErrorText(errno));
    struct stat st {};
    const std::int64_t bytes = ::fstat(in.Get(), &st) == 0 ? std::int64_t(st.st_size) : 0;
    const std::string destination = printer.empty() ? GetDefaultPrinter() : printer;
    if (destination.empty())
        throw EPrinterUnavailable("No default printer currently selected");

    // The destination as the job's own check left it (checked again when that was a while ago):
    // the job then costs the scheduler two requests.
    const std::shared_ptr<TKnownDestination> known = KnownDestination(destination, true);
    cups_dest_t* dest = known->Dest.get();
    cups_dinfo_t* info = known->Info.get();
    TCupsOptions opts;
    for (const auto& [name, value] : options)
        opts.Add(name, value);
    if (!JobLabel().empty())
        opts.Add(JobLabelAttribute, JobLabel());
    // The queue shows the title as the logs show a name: no control character reaches a terminal
    // that lists the jobs, and bytes that are not UTF-8 show as escapes.
    const std::string shownTitle = EscapeControls(title);
    const std::string docName = shownTitle.empty() ? "document" : shownTitle;
    const std::string docFormat = format.empty() ? CUPS_FORMAT_AUTO : format;
    // A spool found full by an earlier document is asked for room before another job is made (the
    // job's number is not known yet, and its digits are left out of the size).
    CheckRememberedSpoolRoom(std::int64_t(ippLength(SendDocumentRequest(0, docName, docFormat).get())) +
                             bytes);
    int job = 0;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &job, shownTitle.c_str(), opts.Count(),
                          opts.Data()) > IPP_STATUS_OK_CONFLICTING ||
        job <= 0) {
        ForgetDestination(destination);
        RaiseJobError(destination, "The job was refused.");
    }
    if (const TJobCreatedHook& hook = JobCreatedHook()) {
        try {
            hook(job);
        } catch (...) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, destination.c_str(), job, 0);
            throw;
        }
    }

    const TIppMessage send = SendDocumentRequest(job, docName, docFormat);
    const std::int64_t requestBytes = std::int64_t(ippLength(send.get())) + bytes;
    // cutOff: the document was cut off without an answer from the scheduler, which is no verdict
    // on the document: the job waits as for a scheduler that is away.
    auto refuse = [&](const char* fallback, bool cutOff = false) {
        const bool unavailable = cutOff || DestinationUnavailable() || !SchedulerReachable();
        const std::string message = LastCupsMessage(fallback);
        // The scheduler answers a document it cannot store (its spool's disk is full) as one too
        // large: the job waits for room, as it does for a scheduler that is away, unless the
        // request is beyond what the scheduler takes at all.
        const bool tooLarge = message == httpStatus(HTTP_STATUS_REQUEST_TOO_LARGE);
        ForgetDestination(destination);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, destination.c_str(), job, 0);
        if (tooLarge)
            RaiseRefusedForSize(bytes, requestBytes, message);
        if (unavailable)
            throw EPrinterUnavailable("The print scheduler cannot take the job for the printer \"" +
                                      destination + "\" (" + message + ").");
        throw EPrinter(message);
    };
    if (cupsSendRequest(CUPS_HTTP_DEFAULT, send.get(), JobsResource, CUPS_LENGTH_VARIABLE) !=
        HTTP_STATUS_CONTINUE)
        refuse("The document was refused.");
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            FinishDocument();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, destination.c_str(), job, 0);
            throw EPrinter("Cannot read file \"" + file + "\" for printing.");
        }
        if (got == 0)
            break;
        const http_status_t sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, size_t(got));
        if (sent != HTTP_STATUS_CONTINUE) {
            // The scheduler may answer before it has read the whole document, as it does when its
            // spool's disk takes no more: that answer ends the request and is the reason, which
            // finishing the document would replace by "No request sent.". A document cut off
            // before the answer was read gets it when the document is finished.
            if (sent < HTTP_STATUS_BAD_REQUEST)
                FinishDocument();
            refuse("The document could not be sent.",
                   sent == HTTP_STATUS_ERROR && cupsLastError() == IPP_STATUS_ERROR_INTERNAL);
        }
    }
    if (FinishDocument() > IPP_STATUS_OK_CONFLICTING)
        refuse("The document was refused.");
    return job;
}

int PrintFileAsIs(const std::string& file, const std::string& printer, const std::string& title) {
    return SubmitPrintFile(file, printer, title, "", {});
}

namespace {

const char* const JobAttributes[] = {"job-id",
                                     "job-state",
                                     "job-state-reasons",
                                     "job-impressions-completed",
                                     "job-printer-state-message",
                                     "job-state-message"};

// What the scheduler said about one job.
struct TJobAnswer {
    int Id = 0;
    int State = IPP_JSTATE_PENDING;
    int Pages = 0;
    bool WithErrors = false;
    bool Incoming = false; // its document has not arrived yet
    std::string PrinterMessage, StateMessage;
    std::string Label;
};

// The jobs of an answer, one per group of job attributes.
std::vector<TJobAnswer> ReadJobAnswers(ipp_t* response) {
    std::vector<TJobAnswer> answers;
    bool inJob = false;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (ippGetGroupTag(a) != IPP_TAG_JOB || name == nullptr) {
            inJob = false;
            continue;
        }
        if (!inJob)
            answers.emplace_back();
        inJob = true;
        TJobAnswer& job = answers.back();
        const std::string_view n = name;
        const ipp_tag_t tag = ippGetValueTag(a);
        if (n == "job-id" && tag == IPP_TAG_INTEGER)
            job.Id = ippGetInteger(a, 0);
        else if (n == "job-state" && tag == IPP_TAG_ENUM)
            job.State = ippGetInteger(a, 0);
        else if (n == "job-impressions-completed" && tag == IPP_TAG_INTEGER)
            job.Pages = ippGetInteger(a, 0);
        else if (n == "job-state-reasons" && tag == IPP_TAG_KEYWORD) {
            job.WithErrors = job.WithErrors || ippContainsString(a, "job-completed-with-errors") ||
                             ippContainsString(a, "document-format-error") ||
                             ippContainsString(a, "document-unprintable-error");
            job.Incoming = job.Incoming || ippContainsString(a, "job-incoming");
        } else if (n == JobLabelAttribute) {
            const char* text = ippGetString(a, 0, nullptr);
            job.Label = text ? text : "";
        } else if (n == "job-printer-state-message" || n == "job-state-message") {
            const char* text = ippGetString(a, 0, nullptr);
            (n == "job-printer-state-message" ? job.PrinterMessage : job.StateMessage) = text ? text : "";
        }
    }
    return answers;
}

TJobOutcome OutcomeOf(const TJobAnswer& job) {
    TJobOutcome outcome;
    outcome.Pages = job.Pages;
    const std::string why = job.PrinterMessage.empty() ? job.StateMessage : job.PrinterMessage;
    switch (job.State) {
    case IPP_JSTATE_COMPLETED:
        if (job.WithErrors || outcome.Pages <= 0) {
            outcome.State = TJobState::Failed;
            outcome.Message = job.WithErrors && !why.empty() ? why : "The job printed no page.";
        } else {
            outcome.State = TJobState::Printed;
        }
        break;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        outcome.State = TJobState::Failed;
        outcome.Message = !why.empty()                       ? why
                          : job.State == IPP_JSTATE_CANCELED ? "The job was cancelled."
                                                             : "The job was aborted.";
        break;
    case IPP_JSTATE_STOPPED:
        // Kept on a stopped printer it waits; stopped because its filters failed it is over.
        if (job.WithErrors) {
            outcome.State = TJobState::Failed;
            outcome.Message = why.empty() ? "The job was refused by the printer's filters." : why;
        }
        break;
    case IPP_JSTATE_HELD:
        // Held until its document has arrived: once its sender is gone, it never will.
        if (job.Incoming) {
            outcome.State = TJobState::Incomplete;
            outcome.Message = "The job's document never arrived.";
        }
        break;
    default:
        break;
    }
    return outcome;
}

[[noreturn]] void RaiseSchedulerAway() {
    throw EPrinterUnavailable("The print scheduler cannot be reached (" + LastCupsMessage("no answer") +
                              ").");
}

} // namespace

TJobOutcome GetJobOutcome(int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[256];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(JobAttributes)), nullptr, JobAttributes);
    const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response || CupsFailed()) {
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            TJobOutcome outcome;
            outcome.State = TJobState::Gone;
            outcome.Message = "The print scheduler no longer knows the job " + std::to_string(jobId) + ".";
            return outcome;
        }
        RaiseSchedulerAway();
    }
    const std::vector<TJobAnswer> answers = ReadJobAnswers(response.get());
    return OutcomeOf(answers.empty() ? TJobAnswer{} : answers.front());
}

std::map<int, TJobOutcome> GetJobOutcomes(const std::vector<int>& jobIds) {
    std::map<int, TJobOutcome> outcomes;
    // A few hundred jobs a request keeps each request and its answer small.
    constexpr size_t PerRequest = 256;
    for (size_t from = 0; from < jobIds.size(); from += PerRequest) {
        const size_t count = std::min(PerRequest, jobIds.size() - from);
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-ids", int(count), &jobIds[from]);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(JobAttributes)), nullptr, JobAttributes);
        const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
        // No answer at all: the scheduler is away. A refusal (one job the scheduler no longer
        // knows fails the whole request) leaves the jobs to be asked one by one below.
        if (!response)
            RaiseSchedulerAway();
        if (CupsFailed())
            continue;
        for (const TJobAnswer& job : ReadJobAnswers(response.get()))
            if (job.Id > 0)
                outcomes[job.Id] = OutcomeOf(job);
    }
    // Jobs missing from the answers (forgotten by the scheduler, or a scheduler that does not
    // take a list of jobs) are asked on their own.
    for (const int id : jobIds)
        if (!outcomes.count(id))
            outcomes[id] = GetJobOutcome(id);
    return outcomes;
}

std::vector<TLabelledJob> GetLabelledJobs() {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    std::vector<const char*> attributes(std::begin(JobAttributes), std::end(JobAttributes));
    attributes.push_back(JobLabelAttribute);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(attributes.size()),
                  nullptr, attributes.data());
    const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response)
        RaiseSchedulerAway();
    if (CupsFailed() && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) // not found: no job at all
        throw EPrinter(LastCupsMessage("The job list cannot be read."));
    std::vector<TLabelledJob> jobs;
    for (const TJobAnswer& job : ReadJobAnswers(response.get()))
        if (job.Id > 0 && !job.Label.empty())
            jobs.push_back({job.Id, job.Label, OutcomeOf(job)});
    return jobs;
}

// ---- job events ----

namespace {

ipp_t* SubscriptionRequest(ipp_op_t operation, int subscription) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (subscription > 0)
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscription);
    return request;
}

// One event of an answer, as its group of attributes tells it.
struct TEventAnswer {
    int Sequence = 0;
    std::string Event, Printer, Text;
    TJobAnswer Job;
};

std::vector<TEventAnswer> ReadEventAnswers(ipp_t* response) {
    std::vector<TEventAnswer> events;
    bool inEvent = false;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (ippGetGroupTag(a) != IPP_TAG_EVENT_NOTIFICATION || name == nullptr) {
            inEvent = false;
            continue;
        }
        if (!inEvent)
            events.emplace_back();
        inEvent = true;
        TEventAnswer& event = events.back();
        const std::string_view n = name;
        const ipp_tag_t tag = ippGetValueTag(a);
        auto text = [&] {
            const char* value = ippGetString(a, 0, nullptr);
            return std::string(value ? value : "");
        };
        if (n == "notify-sequence-number" && tag == IPP_TAG_INTEGER)
            event.Sequence = ippGetInteger(a, 0);
        else if (n == "notify-subscribed-event" && tag == IPP_TAG_KEYWORD)
            event.Event = text();
        else if (n == "printer-name")
            event.Printer = text();
        else if (n == "notify-text")
            event.Text = text();
        else if (n == "notify-job-id" && tag == IPP_TAG_INTEGER)
            event.Job.Id = ippGetInteger(a, 0);
        else if (n == "job-state" && tag == IPP_TAG_ENUM)
            event.Job.State = ippGetInteger(a, 0);
        else if (n == "job-impressions-completed" && tag == IPP_TAG_INTEGER)
            event.Job.Pages = ippGetInteger(a, 0);
        else if (n == "job-state-reasons" && tag == IPP_TAG_KEYWORD)
            event.Job.WithErrors = ippContainsString(a, "job-completed-with-errors") ||
                                   ippContainsString(a, "document-format-error") ||
                                   ippContainsString(a, "document-unprintable-error");
    }
    return events;
}

} // namespace

int SubscribeJobEvents(int leaseSeconds) {
    ipp_t* request = SubscriptionRequest(IPP_OP_CREATE_JOB_SUBSCRIPTIONS, 0);
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    static const char* const events[] = {"job-completed", "printer-deleted"};
    ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", int(std::size(events)),
                  nullptr, events);
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", leaseSeconds);
    const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response && !SchedulerReachable())
        RaiseSchedulerAway();
    ipp_attribute_t* id =
        response ? ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER) : nullptr;
    if (CupsFailed() || id == nullptr)
        throw EPrinter(LastCupsMessage("The print scheduler refused the subscription to job events."));
    return ippGetInteger(id, 0);
}

bool RenewJobEvents(int subscription, int leaseSeconds) {
    ipp_t* request = SubscriptionRequest(IPP_OP_RENEW_SUBSCRIPTION, subscription);
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", leaseSeconds);
    const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response && !SchedulerReachable())
        RaiseSchedulerAway();
    return response && !CupsFailed();
}

std::vector<TJobEvent> GetJobEvents(int subscription, int from) {
    ipp_t* request = SubscriptionRequest(IPP_OP_GET_NOTIFICATIONS, 0);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", subscription);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", std::max(1, from));
    const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response)
        RaiseSchedulerAway();
    if (CupsFailed())
        throw EPrinter(
            LastCupsMessage("The print scheduler no longer knows the subscription to job events."));
    std::vector<TJobEvent> events;
    for (TEventAnswer& answer : ReadEventAnswers(response.get())) {
        if (answer.Sequence < from)
            continue;
        TJobEvent event;
        event.Sequence = answer.Sequence;
        event.Printer = answer.Printer;
        if (answer.Event == "printer-deleted") {
            // The jobs the deletion cancelled were reported just before it: none of them printed.
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (it->JobId > 0 && it->Printer == answer.Printer &&
                    it->Outcome.State == TJobState::Failed && it->Outcome.Pages == 0)
                    it->Outcome.State = TJobState::PrinterDeleted;
            events.push_back(event);
            continue;
        }
        if (answer.Job.Id <= 0)
            continue;
        answer.Job.StateMessage = answer.Text;
        event.JobId = answer.Job.Id;
        event.Outcome = OutcomeOf(answer.Job);
        events.push_back(event);
    }
    return events;
}

void EndJobEvents(int subscription) {
    const TIppMessage response(
        cupsDoRequest(CUPS_HTTP_DEFAULT, SubscriptionRequest(IPP_OP_CANCEL_SUBSCRIPTION, subscription), "/"));
}

TJobOutcome WaitForJobOutcome(int jobId, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(20);
    for (;;) {
        TJobOutcome outcome = GetJobOutcome(jobId);
        if (outcome.State != TJobState::InProgress || std::chrono::steady_clock::now() >= deadline)
            return outcome;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

} // namespace kx
