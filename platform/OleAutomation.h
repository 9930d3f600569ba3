// The word processor's automation object "Word.Application" as the server drives it: open a
// document, print it on the default printer, close it and quit. LibreOffice in headless mode does
// the work ("soffice --headless -p FILE" prints on the user's default destination). Without
// LibreOffice the object cannot be created, as when no word processor answers the class name.
#pragma once

#include "platform/Exception.h"

#include <memory>
#include <string>

namespace kx {

KX_DECLARE_EXCEPTION(EOleError, Exception)
KX_DECLARE_EXCEPTION(EOleSysError, EOleError)

class TWordApplication {
public:
    // The office program that answers the object: the first "soffice" on the search path.
    explicit TWordApplication(std::string program);
    // Closes the open document and removes the private office profile.
    ~TWordApplication();
    TWordApplication(const TWordApplication&) = delete;
    TWordApplication& operator=(const TWordApplication&) = delete;

    // The office program never shows a window; the property is kept for the caller.
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }

    // Documents.Open: the document becomes the active one; raises EOleError when it cannot be read.
    void DocumentsOpen(const std::string& path);
    // PrintOut: prints the active document on the user's default printer and returns when the
    // office program has handed it over; raises EOleError without an active document or when the
    // office program fails.
    void PrintOut();
    // ActiveDocument.Close; raises EOleError without an active document.
    void ActiveDocumentClose();
    // Quit: closes the document; the object can still open the next one.
    void Quit();

    bool HasActiveDocument() const { return !FDocument.empty(); }
    const std::string& Program() const { return FProgram; }
    // Milliseconds a print may take before it counts as failed (the first start of the office
    // program builds its profile, which takes a while).
    int PrintTimeoutMs = 180000;

private:
    std::string ProfileDir();

    std::string FProgram;
    std::string FDocument;
    std::string FProfileDir; // private office profile, made on first use
    bool FVisible = true;
};

// Path of the office program, empty when none is installed.
std::string FindOfficeProgram();

// Creates the automation object of the class. Only "Word.Application" is known; an unknown class,
// or no office program to answer it, raises EOleSysError "Invalid class string".
std::unique_ptr<TWordApplication> CreateOleObject(const std::string& className);

} // namespace kx
