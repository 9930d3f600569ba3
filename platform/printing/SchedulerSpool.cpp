#include "platform/printing/SchedulerSpool_p.h"

#include "platform/printing/CupsHandles_p.h"
#include "platform/printing/Spooler.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sys/socket.h>

namespace kx {

namespace {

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

// True when the scheduler can store a request of this many bytes now. A request that makes no job
// (a question about the printers) is sent with as many bytes in all, its data zeros: the
// scheduler stores the data of every request in its spool first, and answers "Request Entity Too
// Large" when its disk takes no more (or when the request is beyond its limit).
bool SpoolHasRoom(std::int64_t requestBytes) {
    THttpConnection http = Connect();
    if (!http)
        return true; // away: the job's own requests tell
    const TIppMessage request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state");
    const std::int64_t head = std::int64_t(ippLength(request.get()));
    const std::int64_t data = std::max<std::int64_t>(requestBytes - head, 0);
    http_status_t status = cupsSendRequest(http.get(), request.get(), "/", size_t(head + data));
    static const char zeros[65536] = {};
    for (std::int64_t left = data; status == HTTP_STATUS_CONTINUE && left > 0;) {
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

void RememberSpoolFull(bool full) {
    std::lock_guard<std::mutex> hold(Lock);
    if (full)
        FullSpools.insert(SchedulerKey());
    else
        FullSpools.erase(SchedulerKey());
}

// Remembers the full spool and raises.
[[noreturn]] void RaiseSpoolFull(std::int64_t requestBytes, const std::string& message) {
    RememberSpoolFull(true);
    throw ESpoolFull("The print scheduler cannot store the document, its disk is full (" + message + ").",
                     requestBytes);
}

} // namespace

void RaiseRefusedForSize(std::int64_t documentBytes, std::int64_t requestBytes, const std::string& message) {
    if (BeyondRequestLimit(requestBytes))
        throw EPrinter("The document (" + std::to_string(documentBytes) +
                       " bytes) is larger than the print scheduler takes (its MaxRequestSize); it is not "
                       "printed (" +
                       message + ").");
    RaiseSpoolFull(requestBytes, message);
}

void CheckSpoolRoom(std::int64_t requestBytes) {
    if (SpoolHasRoom(requestBytes)) {
        RememberSpoolFull(false);
        return;
    }
    // A request beyond the scheduler's limit is refused whatever room its spool has: sending it
    // tells so, with the true reason.
    if (!BeyondRequestLimit(requestBytes))
        RaiseSpoolFull(requestBytes, httpStatus(HTTP_STATUS_REQUEST_TOO_LARGE));
}

void CheckRememberedSpoolRoom(std::int64_t requestBytes) {
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (!FullSpools.count(SchedulerKey()))
            return;
    }
    CheckSpoolRoom(requestBytes);
}

} // namespace kx
