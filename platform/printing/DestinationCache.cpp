#include "platform/printing/DestinationCache_p.h"

#include "platform/printing/Spooler.h"

#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <mutex>

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;

// A confirmation covers the requests of one job that follow it.
constexpr auto TrustedFor = std::chrono::seconds(2);
// The user's own settings of a destination (lpoptions) change without the scheduler noticing.
constexpr auto KeptFor = std::chrono::seconds(60);
// The scheduler tells configuration times in whole seconds: a destination changed in the last
// seconds may change again within the same second, so its description is not kept yet.
constexpr long SettledAfter = 2;

std::mutex Lock;
// By scheduler and name: a thread may print through another scheduler (cupsSetServer).
std::map<std::string, std::shared_ptr<TKnownDestination>> Known;

std::string KeyOf(const std::string& name) {
    return std::string(cupsServer()) + '\n' + name;
}

// The scheduler's short answer about a destination.
struct TCheck {
    bool Answered = false;
    bool Accepting = true;
    long ConfigTime = -1;
    long Now = 0; // the scheduler's clock
};

TCheck Ask(const TKnownDestination& known, const std::string& name) {
    static const char* const wanted[] = {"printer-config-change-time", "printer-current-time",
                                         "printer-is-accepting-jobs"};
    const char* uri = cupsGetOption("printer-uri-supported", known.Dest->num_options, known.Dest->options);
    char own[1024];
    if (uri == nullptr) {
        httpAssembleURIf(HTTP_URI_CODING_ALL, own, sizeof own, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.c_str());
        uri = own;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    const TIppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    TCheck check;
    if (!response || CupsFailed())
        return check;
    check.Answered = true;
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        check.Accepting = ippGetBoolean(a, 0) != 0;
    if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-config-change-time", IPP_TAG_INTEGER))
        check.ConfigTime = ippGetInteger(a, 0);
    ipp_attribute_t* now = ippFindAttribute(response.get(), "printer-current-time", IPP_TAG_DATE);
    check.Now = now ? long(ippDateToTime(ippGetDate(now, 0))) : long(std::time(nullptr));
    return check;
}

[[noreturn]] void RaiseRefusing(const std::string& name) {
    throw EPrinterUnavailable("The printer \"" + name + "\" does not accept jobs.");
}

// Reads the destination afresh: cupsGetNamedDest (which also reads the user's settings of it)
// and the short check that gives its configuration time.
std::shared_ptr<TKnownDestination> Learn(const std::string& name) {
    auto known = std::make_shared<TKnownDestination>();
    known->Dest.reset(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr));
    if (!known->Dest)
        RaiseUnavailable(name);
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", known->Dest->num_options, known->Dest->options);
    if (accepting && std::strcmp(accepting, "false") == 0)
        RaiseRefusing(name);
    known->CheckedAt = known->LearntAt = Clock::now();
    const TCheck check = Ask(*known, name);
    // A destination that the scheduler does not describe (one it has not set up a queue for yet),
    // or one changed a moment ago, is used once and read again next time.
    if (!check.Answered || check.ConfigTime < 0 || check.Now - check.ConfigTime < SettledAfter)
        return known;
    known->ConfigTime = check.ConfigTime;
    std::lock_guard<std::mutex> hold(Lock);
    Known[KeyOf(name)] = known;
    return known;
}

std::shared_ptr<TKnownDestination> Confirmed(const std::string& name, bool always) {
    const std::string key = KeyOf(name);
    const auto now = Clock::now();
    std::shared_ptr<TKnownDestination> known;
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (auto found = Known.find(key); found != Known.end())
            known = found->second;
        if (known && !always && now - known->CheckedAt < TrustedFor)
            return known;
    }
    if (!known)
        return Learn(name);
    const TCheck check = Ask(*known, name);
    if (check.Answered && !check.Accepting) {
        ForgetDestination(name);
        RaiseRefusing(name);
    }
    if (!check.Answered || check.ConfigTime != known->ConfigTime || now - known->LearntAt > KeptFor) {
        // Gone, changed or old: what was known goes, and the destination is read afresh (which
        // also tells a destination gone from a scheduler that does not answer).
        ForgetDestination(name);
        return Learn(name);
    }
    std::lock_guard<std::mutex> hold(Lock);
    known->CheckedAt = now;
    return known;
}

} // namespace

std::shared_ptr<TKnownDestination> CheckKnownDestination(const std::string& name) {
    return Confirmed(name, true);
}

std::shared_ptr<TKnownDestination> KnownDestination(const std::string& name, bool withInfo) {
    std::shared_ptr<TKnownDestination> known = Confirmed(name, false);
    std::unique_lock<std::mutex> hold(Lock);
    if (withInfo && !known->Info) {
        known->Info.reset(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, known->Dest.get()));
        if (!known->Info) {
            hold.unlock();
            ForgetDestination(name);
            if (DestinationUnavailable())
                RaiseUnavailable(name);
            throw EPrinter(LastCupsMessage("The printer's description cannot be read."));
        }
    }
    return known;
}

std::shared_ptr<const TDestinationInfo> DestinationOffers(const std::string& name) {
    std::shared_ptr<TKnownDestination> known = KnownDestination(name, true);
    std::lock_guard<std::mutex> hold(Lock);
    if (!known->Offers)
        known->Offers = std::make_shared<const TDestinationInfo>(
            DescribeDestination(name, known->Dest.get(), known->Info.get()));
    return known->Offers;
}

void ForgetDestination(const std::string& name) {
    std::lock_guard<std::mutex> hold(Lock);
    Known.erase(KeyOf(name));
}

// ---- the scheduler's answers ----

bool CupsFailed() {
    return cupsLastError() > IPP_STATUS_OK_CONFLICTING;
}

std::string LastCupsMessage(const char* fallback) {
    const char* message = cupsLastErrorString();
    return message && *message && CupsFailed() ? message : fallback;
}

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
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

void RaiseUnavailable(const std::string& printer) {
    if (!SchedulerAnswers())
        throw EPrinterUnavailable("The print scheduler cannot be reached for the printer \"" + printer +
                                  "\" (" + cupsServer() + ").");
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_OK:
        throw EPrinterUnavailable("The printer \"" + printer + "\" does not exist.");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        RaiseRefusing(printer);
    default:
        throw EPrinterUnavailable("The print scheduler cannot be reached for the printer \"" + printer +
                                  "\" (" + LastCupsMessage("no answer") + ").");
    }
}

} // namespace kx
