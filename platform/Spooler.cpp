/*
 * Submits files to the CUPS scheduler and reports what became of the jobs, turning libcups's
 * last-error status into EPrinter or EPrinterUnavailable. SubmitPrintFile opens the file, resolves
 * the destination (the default printer when none is named), checks it, creates a job and streams
 * the file into it in 64 KiB parts; a failure after the job exists cancels it. GetJobOutcome maps
 * a job's attributes to Printed, Failed or an unchanged state, and WaitForJobOutcome polls it. The
 * error helpers read cupsLastError, so they must run right after the failing call, before another
 * request replaces that status.
 */
#include "platform/Spooler.h"

#include "platform/CupsHandles_p.h"
#include "platform/Files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace kx {

namespace {

bool CupsFailed() {
    // IPP's successful statuses run up to "ok-conflicting"; anything above is an error.
    return cupsLastError() > IPP_STATUS_OK_CONFLICTING;
}

std::string LastCupsMessage(const char* fallback) {
    const char* message = cupsLastErrorString();
    // An empty message, or a last status that was a success, yields the fallback text.
    return message && *message && CupsFailed() ? message : fallback;
}

// The scheduler's last answer says that nothing could reach the destination: it did not
// answer, it does not know the destination, or the destination takes no jobs.
bool DestinationUnavailable() {
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_DEVICE:
        return true;
    default:
        return false;
    }
}

// libcups reports a scheduler that does not answer as an unknown destination; a connection of
// our own tells the two apart.
bool SchedulerAnswers() {
    // Only a connection is tried, with a 5-second limit; no request is sent.
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

[[noreturn]] void RaiseUnavailable(const std::string& printer) {
    if (!SchedulerAnswers())
        throw EPrinterUnavailable("The print scheduler cannot be reached for the printer \"" + printer +
                                  "\" (" + cupsServer() + ").");
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    // A scheduler that answers yet returned no destination and no error status is taken to mean
    // the name is unknown.
    case IPP_STATUS_OK:
        throw EPrinterUnavailable("The printer \"" + printer + "\" does not exist.");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        throw EPrinterUnavailable("The printer \"" + printer + "\" does not accept jobs.");
    default:
        throw EPrinterUnavailable("The print scheduler cannot be reached for the printer \"" + printer +
                                  "\" (" + LastCupsMessage("no answer") + ").");
    }
}

// Raises the error of a failed request: the destination's when it could not be reached,
// otherwise the scheduler's message about the job.
[[noreturn]] void RaiseJobError(const std::string& printer, const char* fallback) {
    if (DestinationUnavailable())
        RaiseUnavailable(printer);
    throw EPrinter(LastCupsMessage(fallback));
}

std::string Text(ipp_t* response, const char* name) {
    // IPP_TAG_ZERO accepts any value tag; only the first value is read, and an absent attribute
    // gives "".
    ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    return text ? text : "";
}

bool HasKeyword(ipp_t* response, const char* name, const char* keyword) {
    ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_KEYWORD);
    return attr && ippContainsString(attr, keyword);
}

} // namespace

void CheckDestination(const std::string& printer) {
    TCupsDest dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
    if (!dest)
        RaiseUnavailable(printer);
    // A destination without this option counts as accepting jobs.
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (accepting && std::strcmp(accepting, "false") == 0)
        throw EPrinterUnavailable("The printer \"" + printer + "\" does not accept jobs.");
}

int CountQueuedJobs(const std::string& printer) {
    // An empty name is reported as a nonexistent printer instead of being asked for.
    if (printer.empty())
        throw EPrinterUnavailable("The printer \"\" does not exist.");
    CheckDestination(printer);
    TCupsJobs jobs;
    // Only active jobs of the destination are listed: pending, held or processing ones.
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
        // Only the entry without an instance can become the default; every other entry is cleared,
        // so at most one is left default.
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
    // The file is opened before any scheduler request, so an unreadable file is reported without a
    // job being created.
    TFileHandle in(OpenRegularFile(file, O_RDONLY));
    if (in.Get() < 0)
        throw EPrinter("Cannot open file \"" + file + "\" for printing. " + OpenErrorText(errno));
    const std::string destination = printer.empty() ? GetDefaultPrinter() : printer;
    if (destination.empty())
        throw EPrinterUnavailable("No default printer currently selected");

    // Asked first, so that an unknown or refusing destination is told apart from a refused file.
    CheckDestination(destination);
    TCupsOptions opts;
    for (const auto& [name, value] : options)
        opts.Add(name, value);
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, destination.c_str(), title.c_str(), opts.Count(), opts.Data());
    // A job number of 0 or less means the scheduler refused to create it.
    if (job <= 0)
        RaiseJobError(destination, "The job was refused.");

    auto refuse = [&](const char* fallback) {
        // The status is read before cupsCancelJob2, whose own request would replace the last
        // error.
        const bool unavailable = DestinationUnavailable();
        const std::string message = LastCupsMessage(fallback);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, destination.c_str(), job, 0);
        if (unavailable)
            throw EPrinterUnavailable("The print scheduler cannot take the job for the printer \"" +
                                      destination + "\" (" + message + ").");
        throw EPrinter(message);
    };
    const std::string docName = title.empty() ? "document" : title;
    // An empty format lets the scheduler detect the type; the final 1 marks this as the job's only
    // document.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, destination.c_str(), job, docName.c_str(),
                          format.empty() ? CUPS_FORMAT_AUTO : format.c_str(), 1) != HTTP_STATUS_CONTINUE)
        refuse("The document was refused.");
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The open document request is closed before the cancel request is sent on the same
            // default connection.
            cupsFinishDocument(CUPS_HTTP_DEFAULT, destination.c_str());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, destination.c_str(), job, 0);
            throw EPrinter("Cannot read file \"" + file + "\" for printing.");
        }
        if (got == 0)
            break;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, size_t(got)) != HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, destination.c_str());
            refuse("The document could not be sent.");
        }
    }
    // cupsFinishDocument returns an IPP status, so the same success range as CupsFailed applies.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, destination.c_str()) > IPP_STATUS_OK_CONFLICTING)
        refuse("The document was refused.");
    return job;
}

int PrintFileAsIs(const std::string& file, const std::string& printer, const std::string& title) {
    return SubmitPrintFile(file, printer, title, "", {});
}

TJobOutcome GetJobOutcome(int jobId) {
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-impressions-completed",
                                         "job-printer-state-message", "job-state-message"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[256];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    // cupsDoRequest frees the request, so only the response is held here.
    const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    TJobOutcome outcome;
    if (!response || CupsFailed()) {
        // A job the scheduler no longer knows is reported as failed instead of as an unreachable
        // scheduler.
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            outcome.State = TJobState::Failed;
            outcome.Message = "The print scheduler no longer knows the job " + std::to_string(jobId) + ".";
            return outcome;
        }
        throw EPrinterUnavailable("The print scheduler cannot be reached (" + LastCupsMessage("no answer") +
                                  ").");
    }
    ipp_t* r = response.get();
    ipp_attribute_t* state = ippFindAttribute(r, "job-state", IPP_TAG_ENUM);
    // A response without a state is treated as pending, which leaves the outcome's state as
    // constructed.
    const int value = state ? ippGetInteger(state, 0) : IPP_JSTATE_PENDING;
    ipp_attribute_t* pages = ippFindAttribute(r, "job-impressions-completed", IPP_TAG_INTEGER);
    outcome.Pages = pages ? ippGetInteger(pages, 0) : 0;
    std::string why = Text(r, "job-printer-state-message");
    if (why.empty())
        why = Text(r, "job-state-message");
    const bool withErrors = HasKeyword(r, "job-state-reasons", "job-completed-with-errors") ||
                            HasKeyword(r, "job-state-reasons", "document-format-error") ||
                            HasKeyword(r, "job-state-reasons", "document-unprintable-error");
    switch (value) {
    case IPP_JSTATE_COMPLETED:
        // A completed job counts only with at least one page and no error reason; for example, 0
        // pages and no reasons gives "The job printed no page."
        if (withErrors || outcome.Pages <= 0) {
            outcome.State = TJobState::Failed;
            outcome.Message = withErrors && !why.empty() ? why : "The job printed no page.";
        } else {
            outcome.State = TJobState::Printed;
        }
        break;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        outcome.State = TJobState::Failed;
        outcome.Message = !why.empty()                   ? why
                          : value == IPP_JSTATE_CANCELED ? "The job was cancelled."
                                                         : "The job was aborted.";
        break;
    case IPP_JSTATE_STOPPED:
        // Kept on a stopped printer it waits; stopped because its filters failed it is over.
        if (withErrors) {
            outcome.State = TJobState::Failed;
            outcome.Message = why.empty() ? "The job was refused by the printer's filters." : why;
        }
        break;
    default:
        break;
    }
    return outcome;
}

TJobOutcome WaitForJobOutcome(int jobId, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(20);
    for (;;) {
        TJobOutcome outcome = GetJobOutcome(jobId);
        // At the deadline the latest outcome is returned even when the job is still running.
        if (outcome.State != TJobState::InProgress || std::chrono::steady_clock::now() >= deadline)
            return outcome;
        std::this_thread::sleep_for(pause);
        // Pauses grow 20, 40, 80, 160 ms, then stay at 250 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

} // namespace kx
