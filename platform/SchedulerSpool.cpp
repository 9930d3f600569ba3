#include "platform/SchedulerSpool_p.h"

#include "platform/CupsHandles_p.h"
#include "platform/Spooler.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sys/socket.h>

namespace kx {

namespace {

// A request that sends a document carries it and the head of its operation: the version, the
// charset and language, the printer, the job, the user and the last-document flag take more than
// this even with the shortest names.
constexpr std::int64_t LeastRequestHead = 160;
// How long the scheduler is given to answer a question about sizes.
constexpr int AnswerWithinMs = 10000;

std::mutex Lock;
// The schedulers (by name) whose spool was last found full.
std::set<std::string> FullSpools;

std::string SchedulerKey() {
    const char* name = cupsServer();
    return name ? name : "";
}

THttpConnection Connect() {
    return THttpConnection(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                        AnswerWithinMs, nullptr));
}

// True when the scheduler refuses a request of this many bytes for its size alone. It is asked
// with the head of such a request and no body: a scheduler with a lower limit answers "Request
// Entity Too Large" at once, before it reads or stores anything; any other answer (or none once
// the request ends without its body) means that the size alone is no reason.
bool BeyondRequestLimit(std::int64_t bytes) {
    THttpConnection http = Connect();
    if (!http)
        return false;
    httpClearFields(http.get());
    httpSetField(http.get(), HTTP_FIELD_CONTENT_TYPE, "text/plain");
    httpSetLength(http.get(), size_t(bytes));
    if (httpPost(http.get(), "/") != 0 || httpFlushWrite(http.get()) < 0)
        return false;
    ::shutdown(httpGetFd(http.get()), SHUT_WR);
    http_status_t status = HTTP_STATUS_CONTINUE;
    while (status == HTTP_STATUS_CONTINUE && httpWait(http.get(), AnswerWithinMs))
        status = httpUpdate(http.get());
    return status == HTTP_STATUS_REQUEST_TOO_LARGE;
}

// True when the scheduler can store a document of this many bytes now. It is sent as the data
// of a request that makes no job (a question about the printers): the scheduler stores the data
// of every request in its spool first, and answers "Request Entity Too Large" when its disk
// takes no more.
bool SpoolHasRoom(std::int64_t bytes) {
    THttpConnection http = Connect();
    if (!http)
        return true; // away: the job's own requests tell
    const TIppMessage request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state");
    http_status_t status =
        cupsSendRequest(http.get(), request.get(), "/", ippLength(request.get()) + size_t(bytes));
    static const char zeros[65536] = {};
    for (std::int64_t left = bytes; status == HTTP_STATUS_CONTINUE && left > 0;) {
        const size_t part = size_t(std::min<std::int64_t>(left, std::int64_t(sizeof zeros)));
        status = cupsWriteRequestData(http.get(), zeros, part);
        left -= std::int64_t(part);
    }
    const TIppMessage response(cupsGetResponse(http.get(), "/"));
    // A scheduler that cannot store the data answers so, or ends the connection while it is sent
    // (the data it did not read is lost with it): no room. Any other answer means room, whatever
    // it says about the printers.
    const http_status_t answer = httpGetStatus(http.get());
    return status != HTTP_STATUS_REQUEST_TOO_LARGE && answer >= HTTP_STATUS_OK &&
           answer != HTTP_STATUS_REQUEST_TOO_LARGE;
}

[[noreturn]] void RaiseSpoolFull(const std::string& message) {
    throw EPrinterUnavailable("The print scheduler cannot store the document, its disk is full (" + message +
                              ").");
}

} // namespace

void RaiseRefusedForSize(std::int64_t documentBytes, const std::string& message) {
    if (BeyondRequestLimit(documentBytes + LeastRequestHead))
        throw EPrinter("The document (" + std::to_string(documentBytes) +
                       " bytes) is larger than the print scheduler takes (its MaxRequestSize); it is not "
                       "printed (" +
                       message + ").");
    {
        std::lock_guard<std::mutex> hold(Lock);
        FullSpools.insert(SchedulerKey());
    }
    RaiseSpoolFull(message);
}

void CheckSpoolRoom(std::int64_t documentBytes) {
    const std::string scheduler = SchedulerKey();
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (!FullSpools.count(scheduler))
            return;
    }
    if (!SpoolHasRoom(documentBytes))
        RaiseSpoolFull(httpStatus(HTTP_STATUS_REQUEST_TOO_LARGE));
    std::lock_guard<std::mutex> hold(Lock);
    FullSpools.erase(scheduler);
}

} // namespace kx
