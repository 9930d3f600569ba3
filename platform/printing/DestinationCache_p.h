// What the process knows of the scheduler's destinations, so that a job costs the scheduler as few
// questions as it must: one short check that the destination is still there and takes jobs, then
// the job itself. The long description of a destination (its papers, trays, resolutions: a large
// answer that libcups reads in small pieces) is asked once and kept until the scheduler reports a
// change of the destination's configuration, or for a minute at most (the user's own settings for
// a destination change without the scheduler knowing). Shared by the spooler, the device-mode
// driver and the printer object; private to the platform layer.
#pragma once

#include "platform/printing/CupsHandles_p.h"
#include "platform/printing/DeviceMode.h"

#include <chrono>
#include <memory>
#include <string>

namespace kx {

struct TKnownDestination {
    TCupsDest Dest;                                  // as cupsGetNamedDest describes it
    TCupsDestInfo Info;                              // cupsCopyDestInfo's answer, once asked
    std::shared_ptr<const TDestinationInfo> Offers;  // what DeviceMode reads from Info, once read
    std::chrono::steady_clock::time_point CheckedAt; // when the scheduler last confirmed it
    std::chrono::steady_clock::time_point LearntAt;  // when Dest was read
    long ConfigTime = -1;                            // the destination's configuration time
};

// Asks the scheduler whether the destination exists and takes jobs (one short request once the
// destination is known), and forgets what was known of it when its configuration changed. Raises
// EPrinterUnavailable as CheckDestination does.
std::shared_ptr<TKnownDestination> CheckKnownDestination(const std::string& name);

// The destination as known, confirmed with the scheduler when the last confirmation is older
// than a moment (a job's own check covers the job); withInfo: with its long description read.
// Raises EPrinterUnavailable when the destination cannot be used, EPrinter when its description
// cannot be read.
std::shared_ptr<TKnownDestination> KnownDestination(const std::string& name, bool withInfo);

// What a destination offers, read once and kept as KnownDestination keeps it.
std::shared_ptr<const TDestinationInfo> DestinationOffers(const std::string& name);

// Forgets a destination (after a request about it failed, or after its user settings were
// changed): the next use asks the scheduler afresh.
void ForgetDestination(const std::string& name);

// ---- the scheduler's answers (shared by the spooler calls) ----

// The last request failed.
bool CupsFailed();
// The scheduler's message about the last request, or fallback.
std::string LastCupsMessage(const char* fallback);
// The last answer says that nothing could reach the destination (unknown, refusing, no answer).
bool DestinationUnavailable();
// True when a connection to the scheduler can be made.
bool SchedulerAnswers();
// Raises EPrinterUnavailable naming the destination and why, from the last answer.
[[noreturn]] void RaiseUnavailable(const std::string& printer);

// Reads what a destination offers out of libcups' description of it (in DeviceMode.cpp).
TDestinationInfo DescribeDestination(const std::string& name, cups_dest_t* dest, cups_dinfo_t* info);

} // namespace kx
