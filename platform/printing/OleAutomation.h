// The word processor's automation object "Word.Application" as the server drives it: open a
// document, print it on the default printer, close it and quit. LibreOffice in headless mode does
// the work: it converts the document to PDF in a private folder of the temporary folder, made for
// the one conversion and removed with it, and the PDF goes to the user's default CUPS destination
// as a job (office builds without CUPS print nothing themselves). Without LibreOffice the object
// cannot be created, as when no word processor answers the class name.
#pragma once

#include "platform/core/Exception.h"

#include <QLoggingCategory>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kx {

// What the office program's runs have to say beyond an error (a crash that was tried again).
Q_DECLARE_LOGGING_CATEGORY(lcOffice)

KX_DECLARE_EXCEPTION(EOleError, Exception)
KX_DECLARE_EXCEPTION(EOleSysError, EOleError)

class TWordApplication {
public:
    // The office program that answers the object: the first "soffice" on the search path, or
    // another program taking the same arguments.
    explicit TWordApplication(std::string program);
    TWordApplication(const TWordApplication&) = delete;
    TWordApplication& operator=(const TWordApplication&) = delete;

    // The office program never shows a window; the property is kept for the caller.
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }

    // Documents.Open: the document becomes the active one; raises EOleError when it cannot be read.
    void DocumentsOpen(const std::string& path);
    // ActivePrinter: the destination PrintOut prints on; empty for the user's default destination.
    const std::string& GetActivePrinter() const { return FActivePrinter; }
    void SetActivePrinter(const std::string& value) { FActivePrinter = value; }

    // PrintOut: prints the active document on the active printer and returns when the scheduler
    // has accepted the job (LastJobId tells which). Raises EOleError without an active document,
    // for a file that is empty or that the office program cannot read, when the office program
    // fails or runs longer than PrintTimeoutMs (it is stopped then, with every process it
    // started), and when the scheduler refuses the job. Raises EPrinterUnavailable (the document
    // can be printed later) when the destination cannot take jobs now, and when the temporary
    // folder's disk has no room for the conversion (then the office program is not started
    // again before the disk has more room than when it last failed for want of it).
    void PrintOut();
    // ActiveDocument.Close; raises EOleError without an active document.
    void ActiveDocumentClose();
    // Quit: closes the document; the object can still open the next one.
    void Quit();

    bool HasActiveDocument() const { return !FDocument.empty(); }
    // The scheduler's id of the job the last PrintOut submitted (0 before the first).
    int LastJobId() const { return FLastJobId; }
    const std::string& Program() const { return FProgram; }
    // The name the job carries in the printer's queue; empty for the document's own file name.
    std::string JobTitle;
    // Milliseconds the office program may take for one document (its first start builds its
    // profile, which takes a while).
    int PrintTimeoutMs = 180000;

private:
    // Converts the active document into a PDF file of the conversion's private folder and
    // returns its path.
    std::string ConvertToPdf(const std::filesystem::path& work);

    std::string FProgram;
    std::string FDocument;
    // The room the temporary folder's disk had before a conversion that failed for want of room;
    // 0 when the last conversion did not.
    std::uintmax_t FRoomLacking = 0;
    std::string FActivePrinter;
    int FLastJobId = 0;
    bool FVisible = true;
};

// Removes the conversions' private folders (kx-office-*) that no running conversion uses: those
// a server that no longer runs made (a killed one leaves its folder), and those of an earlier
// version's naming once they are older than any conversion lasts. Returns how many went.
int RemoveStaleOfficeFolders();

// Path of the office program, empty when none is installed.
std::string FindOfficeProgram();

// Creates the automation object of the class. Only "Word.Application" is known; an unknown class,
// or no office program to answer it, raises EOleSysError "Invalid class string".
std::unique_ptr<TWordApplication> CreateOleObject(const std::string& className);

} // namespace kx
