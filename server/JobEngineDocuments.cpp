// PDF and DOC jobs: a PDF goes to the print scheduler as it stands, a DOC through the word
// processor's automation object; both on the printer the profile names, never changing the user's
// default printer.
#include "server/JobEngine.h"

#include "platform/core/Files.h"
#include "platform/core/StopSignals.h"
#include "platform/printing/OleAutomation.h"
#include "platform/printing/Spooler.h"
#include "server/JobEngineHelpers_p.h"
#include "server/SettingsLL.h"

namespace kx {

using namespace engine;

bool JobEngine::PrintPDF(const std::string& path, SettingsLLEntry& profile) {
    return PrintDocument(path, FieldStr(profile, sfPdfPrinter));
}

bool JobEngine::PrintDocument(const std::string& path, const std::string& printerName) {
    FlagScope routine(FInPrintRoutine);
    FCurrentJobFileName = CleanFileName(path);
    // The scheduler renders the file itself and is given the profile's printer by name; the job
    // counts as printed once the scheduler says its pages came out.
    try {
        const std::string destination = ResolvePrinter(printerName);
        FJobIds.push_back(SubmitPrintFile(path, destination, ExtractFileName(FCurrentJobFileName), "", {}));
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
