// PDF and DOC jobs: a PDF goes to the print scheduler as it stands, a DOC through the word
// processor's automation object; both on the printer the profile names, never changing the user's
// default printer.
#include "server/JobEngine.h"

#include "platform/core/Files.h"
#include "platform/core/StopSignals.h"
#include "platform/core/Stream.h"
#include "platform/printing/OleAutomation.h"
#include "platform/printing/Spooler.h"
#include "server/JobEngineHelpers_p.h"
#include "server/SettingsLL.h"

namespace kx {

using namespace engine;

namespace {

// Readers take a PDF whose header ("%PDF-") starts within its first bytes, after a printer
// language's job header (PJL) for one.
constexpr std::size_t PdfHeaderWithin = 1024;

// Whether the file holds a PDF header where readers look for it; true when it cannot be opened, as
// the scheduler then says why.
bool HoldsPdfHeader(const std::string& path) {
    static const std::string header = "%PDF-";
    std::string head(PdfHeaderWithin + header.size() - 1, '\0');
    try {
        TFileStream file(path, fmOpenRead | fmNoFollow);
        head.resize(std::size_t(file.Read(head.data(), std::int64_t(head.size()))));
    } catch (const EFOpenError&) {
        return true;
    }
    return head.find(header) != std::string::npos;
}

} // namespace

bool JobEngine::PrintPDF(const std::string& path, SettingsLLEntry& profile) {
    return PrintDocument(path, FieldStr(profile, sfPdfPrinter));
}

bool JobEngine::PrintDocument(const std::string& path, const std::string& printerName) {
    FlagScope routine(FInPrintRoutine);
    FCurrentJobFileName = CleanFileName(path);
    // A file without a PDF header (text, an empty file) is none, and the scheduler would print it as
    // text: it fails, and is kept.
    if (!HoldsPdfHeader(path)) {
        WriteErrorLog("The file is not a PDF document: it holds no \"%PDF-\" in its first " +
                          std::to_string(PdfHeaderWithin) + " bytes.",
                      path);
        return false;
    }
    // The scheduler renders the file itself, as a PDF whatever comes before its header, and is given
    // the profile's printer by name; the job counts as printed once the scheduler says its pages
    // came out.
    try {
        const std::string destination = ResolvePrinter(printerName);
        FJobIds.push_back(
            SubmitPrintFile(path, destination, ExtractFileName(FCurrentJobFileName), "application/pdf", {}));
        return true;
    } catch (const EPrinterUnavailable& e) {
        WaitForPrinter(e);
    } catch (const Exception& e) {
        if (!SchedulerAway(e.Message()))
            WriteErrorLog(e.Message(), path);
    }
    return false;
}

bool JobEngine::PrintDOC(const std::string& path, SettingsLLEntry& profile) {
    FlagScope routine(FInPrintRoutine);
    FCurrentJobFileName = CleanFileName(path);
    // The word processor is given the profile's printer by name, so the user's default printer is
    // never changed; the job counts as printed once the scheduler says its pages came out.
    std::string destination;
    try {
        destination = ResolvePrinter(FieldStr(profile, sfDocPrinter));
    } catch (const EPrinterUnavailable& e) {
        WaitForPrinter(e);
        return false;
    } catch (const Exception& e) {
        WriteErrorLog(e.Message(), path);
        return false;
    }
    // The word processor, started on the first DOC job, serves the later ones too.
    if (!FWordApp) {
        try {
            FWordApp = CreateOleObject("Word.Application");
        } catch (const Exception&) {
            FWordApp.reset();
        }
    }
    if (!FWordApp) {
        WriteErrorLog("Unable to find Word application.", path);
        return false;
    }
    try {
        FWordApp->SetVisible(false);
        FWordApp->SetActivePrinter(destination);
        // The queue shows the file's own name, as for every other type, not the locked one.
        FWordApp->JobTitle = ExtractFileName(FCurrentJobFileName);
        FWordApp->DocumentsOpen(path);
        FWordApp->PrintOut();
        FJobIds.push_back(FWordApp->LastJobId());
        FWordApp->ActiveDocumentClose();
        return true;
    } catch (const EPrinterUnavailable& e) {
        WaitForPrinter(e); // the job waits
        FWordApp->ActiveDocumentClose();
        return false;
    } catch (const Exception& e) {
        // A conversion a stop of the server ended is no failure of the document.
        if (!StopRequested() && !SchedulerAway(e.Message()))
            WriteErrorLog(e.Message(), path);
        FWordApp->Quit();
        return false;
    }
}

} // namespace kx
