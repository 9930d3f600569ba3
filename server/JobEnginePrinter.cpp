// One job on its printer: the type's print routine between the printer set-up and its undoing,
// the destination a profile's printer name stands for, the frame every print routine runs in and
// the font of the footers.
#include "server/JobEngine.h"

#include "components/services/PrintSet.h"
#include "platform/core/Files.h"
#include "platform/core/StopSignals.h"
#include "platform/graphics/Canvas.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "server/JobEngineHelpers_p.h"
#include "server/SettingsLL.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace kx {

using namespace engine;

bool JobEngine::PrintJob(const std::string& type, const std::string& locked, SettingsLLEntry& profile,
                         std::string& moveFolder, bool& skipped) {
    if (!SpoolHasRoomFor(locked))
        return false;
    if (type == "PDF") {
        const bool printed = PrintPDF(locked, profile);
        moveFolder = FieldStr(profile, sfPdfMoveFolder);
        return printed;
    }
    if (type == "DOC") {
        const bool printed = PrintDOC(locked, profile);
        moveFolder = FieldStr(profile, sfDocMoveFolder);
        return printed;
    }
    static const char* const known[] = {"TIFF", "RTF", "TXT", "BMP", "JPG", "PNG", "GIF", "WMF", "HTML"};
    if (std::find_if(std::begin(known), std::end(known), [&](const char* w) { return type == w; }) ==
        std::end(known)) {
        WriteErrorLog("Unknown job type " + type, locked);
        return false;
    }
    const TJobSettings s = GatherSettings(type, profile);
    if (type == "HTML") {
        // A page shorter than the profile's minimum is not worth printing: it goes unprinted.
        struct stat info {};
        if (s.MinLength >= 0 && ::stat(locked.c_str(), &info) == 0 && info.st_size < s.MinLength) {
            skipped = true;
            return true;
        }
        FHtmlMoveFolder = s.MoveFolder;
    }
    FFooter = s.Footer;
    moveFolder = s.MoveFolder;
    SetPtr(s.Printer, s.Orientation, s.PaperWidth, s.PaperHeight, s.Color, s.UsePaperSize);
    if (!FUnavailable.empty())
        return false; // the job waits for its printer
    struct Restore {
        JobEngine* f;
        ~Restore() { f->ReSetPtr(); }
    } restore{this};
    if (type == "TIFF")
        return PrintTIFF(locked, s);
    if (type == "RTF")
        return PrintRTF(locked, s);
    if (type == "TXT")
        return PrintTXT(locked, s);
    if (type == "BMP")
        return PrintBMP(locked, s);
    if (type == "JPG")
        return PrintJPG(locked, s);
    if (type == "PNG")
        return PrintPNG(locked, s);
    if (type == "GIF")
        return PrintGIF(locked, s);
    if (type == "WMF")
        return PrintWMF(locked, s);
    return PrintHTML(locked, s, profile);
}

void JobEngine::SetPtr(const std::string& printer, int orientation, int width, int height, bool color,
                       bool setPaperSize) {
    try {
        // The job goes to the printer its profile names and to no other: an unknown printer
        // makes the job wait instead of printing on the default one.
        SelectDestination(printer);
        FSavedOrientation = FPrintSet->GetOrientation();
        FSavedPaperSize = FPrintSet->GetPaperSize();
        FSavedPaperWidth = FPrintSet->GetPaperWidth();
        FSavedPaperLength = FPrintSet->GetPaperLength();
        FPrintSet->SetOrientation(orientation == 0 ? 1 : 2);
        FLandscapeHeader = orientation != 0;
        if (setPaperSize) {
            FPrintSet->SetPaperSize(256);
            FPrintSet->SetPaperWidth(width * 10);
            FPrintSet->SetPaperLength(height * 10);
        }
    } catch (const EPrinterUnavailable& e) {
        FUnavailable = e.Message();
    } catch (const Exception& e) {
        WriteErrorLog(e.Message(), printer);
        char subject[512];
        std::snprintf(
            subject, sizeof subject,
            "SetPtr - Printer = %s, Orientation = %d, Width = %d, Height = %d, Color = %d, SetPaperSize = %d",
            printer.c_str(), orientation, width, height, color ? 1 : 0, setPaperSize ? 1 : 0);
        WriteErrorLog("SetPtr", subject);
    }
}

void JobEngine::ReSetPtr() {
    try {
        FPrintSet->SetOrientation(FSavedOrientation);
        FPrintSet->SetPaperSize(FSavedPaperSize);
        FPrintSet->SetPaperWidth(FSavedPaperWidth);
        FPrintSet->SetPaperLength(FSavedPaperLength);
    } catch (const Exception& e) {
        WriteErrorLog(e.Message(), "");
        WriteErrorLog("ReSetPtr", "failed");
    }
}

void JobEngine::SelectDestination(const std::string& name) {
    const std::string destination = ResolvePrinter(name);
    TPrinter& current = Printer();
    if (!current.SetPrinterName(destination)) {
        current.Refresh(); // a printer added since the list was read
        if (!current.SetPrinterName(destination))
            throw EPrinterUnavailable("The printer \"" + name + "\" does not exist.");
    }
}

std::string JobEngine::ResolvePrinter(const std::string& name) {
    if (name == "default") {
        const std::string destination = GetDefaultPrinter();
        if (destination.empty())
            throw EPrinterUnavailable("There is no default printer.");
        return destination;
    }
    CheckDestination(name);
    return name;
}

bool JobEngine::RunPrintRoutine(const std::string& path, const std::function<void()>& body,
                                const std::vector<std::pair<std::string, std::string>>& extraLines) {
    FlagScope routine(FInPrintRoutine);
    if (!IsRegularFile(path)) {
        if (!IsSymbolicLink(path))
            return true; // nothing to print, nothing logged
        WriteErrorLog("A symbolic link is not printed.", path);
        return false;
    }
    FCurrentJobFileName = CleanFileName(path);
    FCurrentJobPath = path;
    // What the libraries report meanwhile goes with the job's own line when it fails (a codec's
    // warning and the error it ends in are one trouble of one file), else on lines of its own.
    FCodecNotes.clear();
    FGatherCodecNotes = true;
    struct Notes {
        JobEngine* f;
        const std::string& Path;
        ~Notes() {
            f->FGatherCodecNotes = false;
            for (const std::string& note : f->FCodecNotes)
                f->WriteErrorLog(note, Path);
            f->FCodecNotes.clear();
        }
    } notes{this, path};
    try {
        body();
        return true;
    } catch (const EPrinterUnavailable& e) {
        WaitForPrinter(e);
        return false;
    } catch (const Exception& e) {
        if (StopRequested()) {
            FCodecNotes.clear(); // what went wrong is the stop's doing
            return false;
        }
        if (SchedulerAway(e.Message()))
            return false;
        std::string line;
        for (const std::string& note : FCodecNotes)
            line += note + "; ";
        FCodecNotes.clear();
        WriteErrorLog(line + e.Message(), path);
        for (const auto& [message, subject] : extraLines)
            WriteErrorLog(message, subject);
        return false;
    }
}

void JobEngine::WaitForPrinter(const EPrinterUnavailable& e) {
    FUnavailable = e.Message();
    if (const auto* full = dynamic_cast<const ESpoolFull*>(&e))
        FSpoolRoomWanted[FCurrentJobPath] = full->Bytes();
}

bool JobEngine::SpoolHasRoomFor(const std::string& locked) {
    // A long document takes long to lay out, and the spool may stay full for hours: while it does,
    // each pass asks for room for the document as it was, and lays it out only once there is room.
    const auto wanted = FSpoolRoomWanted.find(locked);
    if (wanted == FSpoolRoomWanted.end())
        return true;
    const std::int64_t bytes = wanted->second;
    FSpoolRoomWanted.erase(wanted);
    if (!IsRegularFile(locked))
        return true; // gone meanwhile: its print routine tells
    try {
        CheckSpoolRoom(bytes);
        return true;
    } catch (const ESpoolFull& e) {
        FUnavailable = e.Message();
        FSpoolRoomWanted[locked] = bytes;
        return false;
    }
}

void JobEngine::CodecMessage(const std::string& text) {
    // A note heard again (a picture drawn on every sheet) is one trouble of the job.
    if (FGatherCodecNotes) {
        if (std::find(FCodecNotes.begin(), FCodecNotes.end(), text) == FCodecNotes.end())
            FCodecNotes.push_back(text);
    } else
        WriteErrorLog(text, FCurrentJobPath);
}

void JobEngine::SetFooterFont(TCanvas& canvas) {
    canvas.Font.SetName("Arial");
    canvas.Font.SetSize(8);
    canvas.Font.SetStyle(0);
    canvas.Font.SetColor(clBlack);
    canvas.Brush.SetStyle(bsClear);
}

} // namespace kx
