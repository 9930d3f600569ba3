// The print spooler as the server uses it: the jobs waiting in a destination's queue, the
// user's default printer, and handing a finished file to a destination as a job.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kx {

using TJobOptions = std::vector<std::pair<std::string, std::string>>;

// Number of active jobs (pending, held, processing) in one destination's queue; raises
// EPrinter for a destination that does not exist or a scheduler that cannot be asked.
int CountQueuedJobs(const std::string& printer);

// The user's default destination (the per-user choice, else the scheduler's); empty when
// there is none.
std::string GetDefaultPrinter();
// Makes a destination the user's default, as "lpoptions -d" does, so that printing without a
// destination goes there; raises EPrinter for an unknown destination or when it cannot be kept.
void SetDefaultPrinter(const std::string& name);

// Submits a file as one job with the given document format ("" lets the scheduler tell the
// format from the contents) and job options; an empty printer means the default destination.
// Returns the job id; raises EPrinter with the scheduler's message when the job is refused,
// and leaves no job behind then.
int SubmitPrintFile(const std::string& file, const std::string& printer, const std::string& title,
                    const std::string& format, const TJobOptions& options);

// Prints a file as it stands (a PDF file, for example) on a destination or the default one.
int PrintFileAsIs(const std::string& file, const std::string& printer, const std::string& title);

} // namespace kx
