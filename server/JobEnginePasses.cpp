// The collection pass (files become locked jobs), the printing pass (jobs are printed, moved or
// deleted), the printer set-up around each job and the moving of printed files.
#include "server/JobEngine.h"

#include "components/services/KxTimerList.h"
#include "components/services/PZListModel.h"
#include "components/services/PrintSet.h"
#include "platform/Application.h"
#include "platform/Convert.h"
#include "platform/Files.h"
#include "platform/OleAutomation.h"
#include "platform/Printer.h"
#include "platform/Spooler.h"
#include "server/PrinterSelect.h"
#include "server/RunProgram.h"
#include "server/SettingsLL.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace kx {

namespace {

// The types in the order a collection pass scans them, with their printer and pattern fields
// (0 for the fixed patterns of PDF and DOC).
struct TTypeScan {
    const char* Word;
    int PrinterField;
    int PatternField;
    const char* FixedPattern;
};
constexpr TTypeScan TypeScans[] = {
    {"TIFF", sfTifPrinter, sfTifPattern, nullptr},
    {"RTF", sfRtfPrinter, sfRtfPattern, nullptr},
    {"TXT", sfTxtPrinter, sfTxtPattern, nullptr},
    {"BMP", sfBmpPrinter, sfBmpPattern, nullptr},
    {"JPG", sfJpgPrinter, sfJpgPattern, nullptr},
    {"PNG", sfPngPrinter, sfPngPattern, nullptr},
    {"GIF", sfGifPrinter, sfGifPattern, nullptr},
    {"WMF", sfWmfPrinter, sfWmfPattern, nullptr},
    {"HTML", sfHtmlPrinter, sfHtmlPattern, nullptr},
    {"PDF", sfPdfPrinter, 0, "*.pdf"},
    {"DOC", sfDocPrinter, 0, "*.doc"},
};

std::string WithDelim(const std::string& folder) {
    return folder.empty() || folder.back() == PathDelim ? folder : folder + PathDelim;
}

void Wait(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int FieldInt(SettingsLLEntry& profile, int field) {
    DynString value;
    profile.GetField(field, value);
    return static_cast<int>(value.ToInt());
}

bool FieldBool(SettingsLLEntry& profile, int field) {
    DynString value;
    profile.GetField(field, value);
    return value.ToBool();
}

std::string FieldStr(SettingsLLEntry& profile, int field) {
    DynString value;
    profile.GetField(field, value);
    return value.Str();
}

// Marks a pass's flag for its whole run, on every way out.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~FlagScope() { FFlag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

// ---- helpers -------------------------------------------------------------------------------------

std::string JobEngine::CleanFileName(const std::string& lockedPath) const {
    std::string clean = lockedPath;
    if (const size_t at = clean.find(FLockMarker); at != std::string::npos)
        clean.replace(at, FLockMarker.size(), ".");
    return clean;
}

std::string JobEngine::LockedPath(const std::string& type, const std::string& file,
                                  const std::string& path) const {
    return WithDelim(path) + file + FLockMarker + type;
}

int JobEngine::FindRow(const std::string& lockedPath) const {
    for (int i = 0; i < FJobs->Count(); ++i)
        if (JobLockedPath(i) == lockedPath)
            return i;
    return -1;
}

bool JobEngine::LockFile(const std::string& name, const std::string& folder, std::string& fileColumn,
                         TDateTime& time, bool unlock, const std::string& typeWord) {
    const std::string source = WithDelim(folder) + name;
    if (unlock) {
        const size_t at = source.find(FLockMarker);
        if (at == std::string::npos)
            return false;
        const std::string plain = source.substr(0, at) + "." + source.substr(at + FLockMarker.size());
        return RenameFile(source, plain);
    }
    const size_t dot = name.rfind('.');
    fileColumn = dot == std::string::npos ? name : name.substr(0, dot);
    for (char& c : fileColumn)
        if (c == '.')
            c = '_';
    const std::string type =
        typeWord.empty() ? (dot == std::string::npos ? "" : name.substr(dot + 1)) : typeWord;
    const int age = FileAge(source);
    time = age == -1 ? TDateTime(0) : FileDateToDateTime(age);
    const std::string locked = WithDelim(folder) + fileColumn + FLockMarker + type;
    if (!FileExists(source) || !RenameFile(source, locked) || !FileExists(locked))
        return false;
    const int attr = FileGetAttr(locked);
    if (attr != -1 && (attr & faReadOnly))
        FileSetAttr(locked, attr & ~faReadOnly);
    return true;
}

bool JobEngine::CountSpoolerJobs(const std::string& printer) {
    try {
        FLastSpoolerCount = CountQueuedJobs(printer);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

int JobEngine::CountAllSpoolerJobs() {
    int total = 0;
    try {
        TStrings& printers = Printer().Printers();
        for (int i = 0; i < printers.Count(); ++i)
            if (CountSpoolerJobs(printers[i]))
                total += FLastSpoolerCount;
    } catch (const Exception&) {
        // The printer list cannot be read: what was counted so far stands.
    }
    FLastSpoolerTotal = total;
    return total;
}

// ---- the collection pass -------------------------------------------------------------------------

void JobEngine::CollectJobs(bool unlockOnly) {
    if (!unlockOnly && FSpoolerLimit != 0 && CountAllSpoolerJobs() > FSpoolerLimit)
        return;
    std::vector<std::string> pendingMoves;
    // No timer fires while the pass pumps messages; on every way out the list runs again.
    FTimerList->SetActive(false);
    struct Restart {
        JobEngine* f;
        ~Restart() { f->ReactivateTimers(); }
    } restart{this};

    DynString value;
    for (QLinkEntry* e = FProfiles->First(); e; e = e->NextEntry()) {
        auto& profile = *static_cast<SettingsLLEntry*>(e);
        const std::string folder = profile.GetField(sfFolder, value);
        const std::string name = profile.GetField(sfName, value);
        if (unlockOnly) {
            TSearchRec rec;
            for (int found = FindFirst(WithDelim(folder) + "*.*", 0, rec); found == 0;
                 found = FindNext(rec)) {
                Status(Tr("txtUnlocking", "Unlocking") + " " + rec.Name, true);
                std::string column;
                TDateTime time = 0;
                LockFile(rec.Name, folder, column, time, true, {});
            }
            FindClose(rec);
            continue;
        }
        if (FieldBool(profile, sfJobFileMode)) {
            CollectJobFile(profile);
            continue;
        }
        if (FieldBool(profile, sfMailEnabled))
            CollectEMail(profile, pendingMoves);
        for (const TTypeScan& scan : TypeScans) {
            if (FieldStr(profile, scan.PrinterField) != "NONE")
                LocalMonitor(profile, scan.PatternField, scan.Word, folder, name);
        }
        DoPendingMoves(pendingMoves);
    }
}

void JobEngine::QueueFile(const std::string& name, const std::string& folder, const std::string& typeWord,
                          const std::string& profileName) {
    std::string column;
    TDateTime time = 0;
    if (!LockFile(name, folder, column, time, false, typeWord))
        return; // tried again by the next pass
    FJobs->Add(typeWord + "\t" + column + "\t" + folder + "\t" + profileName + "\tOk\t" +
               FormatDateTime("c", time, FormatSettings));
}

void JobEngine::LocalMonitor(SettingsLLEntry& profile, int extensionField, const std::string& typeWord,
                             const std::string& folder, const std::string& profileName) {
    std::string pattern;
    if (typeWord == "PDF")
        pattern = "*.pdf";
    else if (typeWord == "DOC")
        pattern = "*.doc";
    else
        pattern = FieldStr(profile, extensionField);
    TSearchRec rec;
    for (int found = FindFirst(WithDelim(folder) + pattern, 0, rec); found == 0; found = FindNext(rec)) {
        Status("Locking " + rec.Name, true);
        QueueFile(rec.Name, folder, typeWord, profileName);
    }
    FindClose(rec);
    Application()->ProcessMessages();
}

bool JobEngine::CollectJobFile(SettingsLLEntry& profile) {
    const std::string folder = FieldStr(profile, sfFolder);
    TSearchRec rec;
    if (FindFirst(WithDelim(folder) + "*.job", 0, rec) != 0)
        return false;
    const std::string jobFile = WithDelim(folder) + rec.Name;
    FindClose(rec);
    DynString text;
    text.ReadFile(jobFile);
    text.NormalizeLines();
    const std::string lines = text.Str();
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        // Listed files are always taken from the collection folder.
        if (const size_t slash = line.find_last_of("/\\"); slash != std::string::npos)
            line.erase(0, slash + 1);
        if (line.empty())
            continue;
        const size_t dot = line.rfind('.');
        const std::string base = dot == std::string::npos ? line : line.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : line.substr(dot);
        for (const TTypeScan& scan : TypeScans) {
            const int patternField =
                scan.FixedPattern ? (std::string(scan.Word) == "PDF" ? -1 : -2) : scan.PatternField;
            if (QueueListedFile(profile, patternField, scan.PrinterField, scan.Word, base, extension, folder))
                break;
        }
    }
    DeleteFile(jobFile);
    return true;
}

bool JobEngine::QueueListedFile(SettingsLLEntry& profile, int extensionField, int printerField,
                                const std::string& typeWord, const std::string& baseName,
                                const std::string& extension, const std::string& folder) {
    std::string pattern = extensionField == -1   ? ".pdf"
                          : extensionField == -2 ? ".doc"
                                                 : FieldStr(profile, extensionField);
    if (!pattern.empty() && pattern[0] == '*')
        pattern.erase(0, 1);
    if (!SameText(pattern, extension))
        return false;
    if (FieldStr(profile, printerField) != "NONE")
        QueueFile(baseName + extension, folder, typeWord, FieldStr(profile, sfName));
    return true;
}

void JobEngine::DoPendingMoves(std::vector<std::string>& moves) {
    for (const std::string& move : moves) {
        const size_t bar = move.find('|');
        if (bar == std::string::npos)
            continue;
        const std::string source = move.substr(0, bar);
        if (FileExists(source))
            MoveFileByCopy(source, move.substr(bar + 1));
    }
    moves.clear();
}

void JobEngine::CollectEMail(SettingsLLEntry&, std::vector<std::string>&) {
    // E-mail intake arrives with the mail-to-page conversion; until then messages stay where they are.
}

// ---- the printing pass ---------------------------------------------------------------------------

void JobEngine::ProcessJobs(bool immediate, bool moveFiles) {
    if (immediate && FPrinting)
        return;
    FlagScope printing(FPrinting);
    TPZStrings& items = *FJobs;
    for (int i = 0; i < items.Count();) {
        if (!immediate && FSpoolerLimit != 0 && CountAllSpoolerJobs() > FSpoolerLimit)
            break;
        const std::string row = items[i];
        const std::string type = ItemToItemPart(row, 0);
        const std::string file = ItemToItemPart(row, 1);
        const std::string path = ItemToItemPart(row, 2);
        if (ItemToItemPart(row, 4) != "Ok") {
            ++i;
            continue;
        }
        SettingsLLEntry* profile = FProfiles->FindByName(ItemToItemPart(row, 3));
        if (!profile) {
            ++i;
            continue;
        }
        FFooter = false;
        std::string moveFolder;
        const std::string locked = LockedPath(type, file, path);
        if (FRemoveRequested.count(locked)) {
            ++i; // removed by the user while this pass ran; it goes when the pass ends
            continue;
        }
        bool skipped = false;
        const bool printed = PrintJob(type, locked, *profile, moveFolder, skipped);

        if (printed) {
            bool keep = false;
            if (!skipped && !moveFolder.empty() && moveFiles && FileExists(locked)) {
                bool moved = false;
                for (int attempt = 0; attempt < Waits.MoveTries && !moved; ++attempt) {
                    moved = MoveToDir(file, WithDelim(path), file, moveFolder, type, true);
                    if (!moved && attempt + 1 < Waits.MoveTries)
                        Wait(Waits.MoveRetry);
                }
                if (!moved) {
                    // The printed file stays locked where it is, for the operator to see.
                    keep = true;
                    WriteErrorLog("Cannot move the printed file to " + moveFolder, locked);
                }
            }
            if (!keep)
                DeleteFile(locked);
        }
        // The list may have changed while the job printed: the row is found again by its file.
        if (const int at = FindRow(locked); at >= 0)
            items.Delete(at);
        else
            ++i;
        if (printed && FieldBool(*profile, sfPrintLog))
            AppendPrintLog(WithDelim(path), CleanFileName(locked));
    }
    if (FSpoolerLimit != 0 && FLastSpoolerTotal > FSpoolerLimit) {
        if (OnStatusColor)
            OnStatusColor(clYellow);
        Status(std::to_string(FLastSpoolerTotal) +
                   Tr("txtTooManySpoolerjobs", " - too many spooler jobs, slowing down.."),
               true);
    }
}

TJobSettings JobEngine::GatherSettings(const std::string& type, SettingsLLEntry& p) {
    TJobSettings s;
    struct TCommon {
        const char* Word;
        int Printer, Orientation, Width, Height, Color, UsePaper, Footer, Move;
    };
    static constexpr TCommon commons[] = {
        {"TIFF", sfTifPrinter, sfTifOrientation, sfTifPaperWidth, sfTifPaperHeight, sfTifColor,
         sfTifUsePaperSize, sfTifFileNameFooter, sfTifMoveFolder},
        {"RTF", sfRtfPrinter, sfRtfOrientation, sfRtfPaperWidth, sfRtfPaperHeight, sfRtfColor,
         sfRtfUsePaperSize, sfRtfFileNameFooter, sfRtfMoveFolder},
        {"TXT", sfTxtPrinter, sfTxtOrientation, sfTxtPaperWidth, sfTxtPaperHeight, 0, sfTxtUsePaperSize,
         sfTxtFileNameFooter, sfTxtMoveFolder},
        {"BMP", sfBmpPrinter, sfBmpOrientation, sfBmpPaperWidth, sfBmpPaperHeight, sfBmpColor,
         sfBmpUsePaperSize, sfBmpFileNameFooter, sfBmpMoveFolder},
        {"JPG", sfJpgPrinter, sfJpgOrientation, sfJpgPaperWidth, sfJpgPaperHeight, sfJpgColor,
         sfJpgUsePaperSize, sfJpgFileNameFooter, sfJpgMoveFolder},
        {"PNG", sfPngPrinter, sfPngOrientation, sfPngPaperWidth, sfPngPaperHeight, sfPngColor,
         sfPngUsePaperSize, sfPngFileNameFooter, sfPngMoveFolder},
        {"GIF", sfGifPrinter, sfGifOrientation, sfGifPaperWidth, sfGifPaperHeight, sfGifColor,
         sfGifUsePaperSize, sfGifFileNameFooter, sfGifMoveFolder},
        {"WMF", sfWmfPrinter, sfWmfOrientation, sfWmfPaperWidth, sfWmfPaperHeight, sfWmfColor,
         sfWmfUsePaperSize, sfWmfFileNameFooter, sfWmfMoveFolder},
        {"HTML", sfHtmlPrinter, sfHtmlOrientation, sfHtmlPaperWidth, sfHtmlPaperHeight, sfHtmlColor,
         sfHtmlUsePaperSize, 0, sfHtmlMoveFolder},
    };
    for (const TCommon& c : commons) {
        if (type != c.Word)
            continue;
        s.Printer = FieldStr(p, c.Printer);
        s.Orientation = FieldInt(p, c.Orientation);
        s.PaperWidth = FieldInt(p, c.Width);
        s.PaperHeight = FieldInt(p, c.Height);
        s.Color = c.Color ? FieldBool(p, c.Color) : true;
        s.UsePaperSize = FieldBool(p, c.UsePaper);
        s.Footer = c.Footer ? FieldBool(p, c.Footer) : false;
        s.MoveFolder = FieldStr(p, c.Move);
    }
    if (type == "TIFF") {
        s.SkipPages = FieldStr(p, sfTifSkipPages);
        s.PageLimit = FieldBool(p, sfTifLimitPages) ? FieldInt(p, sfTifPageLimit) : -1;
        s.Reverse = FieldBool(p, sfTifReverseOrder);
        s.FixFaxResolution = FieldBool(p, sfTifFixFaxResolution);
        s.DeskewMaxAngle = FieldInt(p, sfDeskewMaxAngle);
        s.ScaleToPage = !FieldBool(p, sfTifOriginalSize);
        s.CropMode = FieldBool(p, sfTifCropMode) ? 1 : 0;
        s.CropLeft = FieldInt(p, sfTifCropLeft);
        s.CropTop = FieldInt(p, sfTifCropTop);
        s.CropRight = FieldInt(p, sfTifCropRight);
        s.CropBottom = FieldInt(p, sfTifCropBottom);
        s.ScaleToFax = FieldBool(p, sfTifScaleToFax);
        s.FaxWidth = FieldInt(p, sfFaxWidth);
        s.FaxXResolution = FieldInt(p, sfFaxXResolution);
        s.FaxYResolution = FieldInt(p, sfFaxYResolution);
        s.NoUpscale = FieldBool(p, sfTifNoUpscale);
        s.Sff = FieldBool(p, sfTifIsSff);
    } else if (type == "RTF") {
        s.Resizing = FieldInt(p, sfRtfResize);
        s.MarginTop = FieldInt(p, sfRtfMarginTop) * 100;
        s.MarginBottom = FieldInt(p, sfRtfMarginBottom) * 100;
        s.MarginLeft = FieldInt(p, sfRtfMarginLeft) * 100;
        s.MarginRight = FieldInt(p, sfRtfMarginRight) * 100;
    } else if (type == "TXT") {
        s.Resizing = FieldInt(p, sfTxtResize);
        s.FontName = FieldStr(p, sfTxtFontName);
        s.FontSize = FieldInt(p, sfTxtFontSize);
        s.Bold = FieldBool(p, sfTxtBold);
        s.Italic = FieldBool(p, sfTxtItalic);
    } else if (type == "BMP" || type == "JPG" || type == "PNG" || type == "GIF" || type == "WMF") {
        static constexpr struct {
            const char* Word;
            int Mode, Width, Height;
        } images[] = {{"BMP", sfBmpPrintMode, sfBmpImageWidth, sfBmpImageHeight},
                      {"JPG", sfJpgPrintMode, sfJpgImageWidth, sfJpgImageHeight},
                      {"PNG", sfPngPrintMode, sfPngImageWidth, sfPngImageHeight},
                      {"GIF", sfGifPrintMode, sfGifImageWidth, sfGifImageHeight},
                      {"WMF", sfWmfPrintMode, sfWmfImageWidth, sfWmfImageHeight}};
        for (const auto& image : images) {
            if (type == image.Word) {
                s.PrintMode = FieldInt(p, image.Mode);
                s.ImageWidth = FieldInt(p, image.Width);
                s.ImageHeight = FieldInt(p, image.Height);
            }
        }
    } else if (type == "HTML") {
        s.MinLength = FieldInt(p, sfHtmlMinLength);
        s.KeepImages = FieldBool(p, sfHtmlKeepImages);
        s.FileNameText = FieldStr(p, sfHtmlFileText);
        s.ShortFileName = FieldBool(p, sfHtmlShortFileName);
    }
    return s;
}

bool JobEngine::PrintJob(const std::string& type, const std::string& locked, SettingsLLEntry& profile,
                         std::string& moveFolder, bool& skipped) {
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
        SelectPrinterByName(printer);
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

bool JobEngine::MoveToDir(const std::string& baseName, const std::string& folder,
                          const std::string& targetName, const std::string& moveFolder,
                          const std::string& typeWord, bool withMarker) {
    const std::string source =
        WithDelim(folder) + baseName + (withMarker ? FLockMarker + typeWord : typeWord);
    if (const int attr = FileGetAttr(source); attr != -1 && (attr & faReadOnly))
        FileSetAttr(source, attr & ~faReadOnly);
    if (!DirectoryExists(moveFolder)) {
        WriteErrorLog("Directory doesn't exist.", moveFolder);
        DeleteFile(source);
        return true;
    }
    const std::string target = WithDelim(moveFolder) + targetName + "." + typeWord;
    return MoveFileByCopy(source, target) == 0;
}

// ---- print routines ------------------------------------------------------------------------------

bool JobEngine::RunPrintRoutine(const std::string& path, const std::function<void()>& body,
                                const std::vector<std::pair<std::string, std::string>>& extraLines) {
    FlagScope routine(FInPrintRoutine);
    if (!FileExists(path))
        return true; // nothing to print, nothing logged
    FCurrentJobFileName = CleanFileName(path);
    try {
        body();
        return true;
    } catch (const Exception& e) {
        WriteErrorLog(e.Message(), path);
        for (const auto& [message, subject] : extraLines)
            WriteErrorLog(message, subject);
        return false;
    }
}

namespace {
[[noreturn]] void NoEngine(const char* type) {
    throw EPrintEngineMissing(std::string("No print engine for ") + type + " files in this build");
}
} // namespace

bool JobEngine::PrintRTF(const std::string& path, const TJobSettings&) {
    return RunPrintRoutine(path, [] { NoEngine("RTF"); }, {{"PrintRTF", "failed"}});
}

bool JobEngine::PrintTXT(const std::string& path, const TJobSettings&) {
    return RunPrintRoutine(path, [] { NoEngine("TXT"); }, {{"PrintTXT - exception handler", "failed"}});
}

bool JobEngine::PrintHTML(const std::string& path, const TJobSettings&, SettingsLLEntry&) {
    return RunPrintRoutine(path, [] { NoEngine("HTML"); });
}

bool JobEngine::PrintPDF(const std::string& path, SettingsLLEntry& profile) {
    return PrintOutside(path, FieldStr(profile, sfPdfPrinter), false);
}

bool JobEngine::PrintDOC(const std::string& path, SettingsLLEntry& profile) {
    return PrintOutside(path, FieldStr(profile, sfDocPrinter), true);
}

bool JobEngine::PrintOutside(const std::string& path, const std::string& printerName, bool doc) {
    FCurrentJobFileName = CleanFileName(path);
    // Neither program takes a printer: the profile's printer is the default for the job. When it
    // cannot be made the default (it has gone), the job would land on another printer: it fails.
    try {
        SelectPrinterByName(printerName);
        FPrintSet->SavePrinterAsDefault();
    } catch (const Exception& e) {
        WriteErrorLog(e.Message(), path);
        RestoreStartPrinter();
        return false;
    }
    bool printed = true;
    if (!doc) {
        Wait(Waits.BeforePdf);
        try {
            RunProgram::Run("lp", {"--", RunProgram::GetShortPath(path)});
        } catch (const Exception& e) {
            WriteErrorLog(e.Message(), path);
            printed = false;
        }
        Wait(Waits.AfterPdf);
        RestoreStartPrinter();
        Wait(Waits.AfterPdfRestore);
        return printed;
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
        printed = false;
    } else {
        try {
            FWordApp->SetVisible(false);
            FWordApp->DocumentsOpen(path);
            FWordApp->PrintOut();
            FWordApp->ActiveDocumentClose();
            Wait(Waits.AfterDoc);
        } catch (const Exception& e) {
            WriteErrorLog(e.Message(), path);
            FWordApp->Quit();
            printed = false;
        }
    }
    RestoreStartPrinter();
    return printed;
}

void JobEngine::RestoreStartPrinter() {
    try {
        Printer().SetPrinterIndex(FStartPrinter);
        FPrintSet->SavePrinterAsDefault();
    } catch (const Exception&) {
        // The former default may be gone; the scheduler's default then serves.
    }
}

} // namespace kx
