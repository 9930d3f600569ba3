#include "platform/Spooler.h"

#include "platform/Exception.h"

#include <cups/cups.h>
#include <fstream>
#include <memory>

namespace kx {

namespace {

struct TDestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

std::string LastCupsMessage(const char* fallback) {
    const char* message = cupsLastErrorString();
    return message && *message && cupsLastError() > IPP_STATUS_OK_CONFLICTING ? message : fallback;
}

// Raises EPrinter when the destination is unknown to the scheduler.
void CheckDestination(const std::string& printer) {
    std::unique_ptr<cups_dest_t, TDestFree> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
    if (!dest)
        throw EPrinter(LastCupsMessage("The printer or class does not exist."));
}

} // namespace

int CountQueuedJobs(const std::string& printer) {
    if (printer.empty())
        throw EPrinter("The printer or class does not exist.");
    CheckDestination(printer);
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count > 0 ? count : 0, jobs);
    if (count < 0 || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
        throw EPrinter(LastCupsMessage("The job list cannot be read."));
    return count;
}

std::string GetDefaultPrinter() {
    std::unique_ptr<cups_dest_t, TDestFree> dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    return dest && dest->name ? dest->name : "";
}

void SetDefaultPrinter(const std::string& name) {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const bool match = name == dests[i].name && dests[i].instance == nullptr;
        dests[i].is_default = match ? 1 : 0;
        found = found || match;
    }
    const bool saved = found && cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
    cupsFreeDests(count, dests);
    if (!found)
        throw EPrinter("The printer or class does not exist.");
    if (!saved)
        throw EPrinter(LastCupsMessage("The default printer cannot be saved."));
}

int SubmitPrintFile(const std::string& file, const std::string& printer, const std::string& title,
                    const std::string& format, const TJobOptions& options) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EPrinter("Cannot open file \"" + file + "\" for printing.");
    std::string destination = printer.empty() ? GetDefaultPrinter() : printer;
    if (destination.empty())
        throw EPrinter("No default printer currently selected");

    // Asked first, so that an unknown destination is reported in the scheduler's words.
    CheckDestination(destination);
    cups_option_t* opts = nullptr;
    int count = 0;
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.c_str(), value.c_str(), count, &opts);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, destination.c_str(), title.c_str(), count, opts);
    cupsFreeOptions(count, opts);
    if (job <= 0)
        throw EPrinter(LastCupsMessage("The job was refused."));

    auto refuse = [&](const char* fallback) {
        const std::string message = LastCupsMessage(fallback);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, destination.c_str(), job, 0);
        throw EPrinter(message);
    };
    const std::string docName = title.empty() ? "document" : title;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, destination.c_str(), job, docName.c_str(),
                          format.empty() ? CUPS_FORMAT_AUTO : format.c_str(), 1) != HTTP_STATUS_CONTINUE)
        refuse("The document was refused.");
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got > 0 && cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, size_t(got)) != HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, destination.c_str());
            refuse("The document could not be sent.");
        }
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, destination.c_str()) > IPP_STATUS_OK_CONFLICTING)
        refuse("The document was refused.");
    return job;
}

int PrintFileAsIs(const std::string& file, const std::string& printer, const std::string& title) {
    return SubmitPrintFile(file, printer, title, "", {});
}

} // namespace kx
