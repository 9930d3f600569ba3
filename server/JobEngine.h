// The print server's job engine: the profiles, the caption translator, the job rows, the timer
// list that drives the collection and printing passes, the busy flags, the general settings, the
// print routines by type and the logs. It needs no window: the main window builds one, shows its
// state and forwards its commands to it; a test drives it on its own. Everything here runs on the
// user-interface thread.
//
// A job is one row of the job list: six TAB-separated columns Type, File, Path, Settings (the
// profile's name), Status and Date/time. Its file on disk is locked by renaming: Path, '/', File,
// the lock marker "_kx@lk_" and Type. The status is "Ok" (to print), "Paused", "Printing" (handed
// to the print scheduler, whose outcome is awaited), "Waiting: " and the reason why the printer
// cannot be reached (tried again on every printing pass), or "Printed: " and the reason why the
// printed file could not be moved (the move is tried again; the file never prints again).
//
// What was handed to the scheduler is kept in the print journal beside the profile file, so that
// a server that is killed asks the scheduler about those jobs at its next start instead of
// printing their files again. No job is handed over without its record: while the journal cannot
// be written, jobs wait. Each job carries a label of its file at the scheduler, so that a locked
// file the journal does not name is printed again only when the scheduler holds no job of it.
//
// One server serves a program folder (its profiles and journal) and a collection folder: it holds
// a lock on each that the kernel releases when the server ends. A second server on the same
// program folder does not start; one that finds a collection folder served by another leaves it
// alone while that one runs, and says so.
//
// The engine works on folders that other users may write into while it runs as root: it takes
// regular files only (a symbolic link is never a job), only once they have stopped changing, and
// it reads, moves and logs without following links.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/FolderLock.h"
#include "platform/graphics/Color.h"
#include "platform/printing/Spooler.h"
#include "server/DynString.h"
#include "server/PrintJournal.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QTimer;

namespace kx {

class CollectionWatch;
struct TCodedImage;
struct TImageShape;
class FolderWatch;
class LocaleInfo;
class SettingsLL;
class SettingsLLEntry;
class TCanvas;
class TComponent;
class TDibGraphic;
class TDibGraphicPrinter;
class THTMLViewer;
class TKxTimerEvent;
class TKxTimerList;
class TMailMessage;
class TMemoryStream;
class TPZStrings;
class TPrintSet;
class TRteRichText;
class TWordApplication;

// The values the settings dialog shows and edits.
struct TGeneralSettings {
    std::string ErrorLogDir;
    double PollSecs = 1;
    double MaxInSpoolers = 0;
    std::string Language;
    std::vector<std::string> ProfileNames; // in list order
};

// The fixed waits of the server, in milliseconds.
struct TServerWaits {
    int MoveRetry = 1000; // between two tries to move a printed file that is busy
    int MoveTries = 60;
    int PrintLogRetry = 500; // between two tries to take a print log
    // Between two looks at the folders that the folder watch reports as unchanged: a file system
    // mounted over a folder tells no watch of its files.
    int QuietFolderCheck = 30000;
};

// The texts of the Status column beyond "Ok" and "Paused".
constexpr const char* StatusPrinting = "Printing";
constexpr const char* StatusWaitingPrefix = "Waiting: ";
constexpr const char* StatusPrintedPrefix = "Printed: ";

// The settings a job's type reads from its profile before it is printed.
struct TJobSettings {
    std::string Printer;
    int Orientation = 0;
    int PaperWidth = 10, PaperHeight = 10; // millimetres
    bool Color = true;
    bool UsePaperSize = true;
    bool Footer = false;
    std::string MoveFolder;
    // TIFF
    std::string SkipPages;
    int PageLimit = -1;
    bool Reverse = false, FixFaxResolution = false, ScaleToPage = true, ScaleToFax = false, NoUpscale = false,
         Sff = false;
    int DeskewMaxAngle = 0, CropMode = 0, CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;
    int FaxWidth = 1728, FaxXResolution = 204, FaxYResolution = 196;
    // RTF and TXT
    int Resizing = 100;
    int MarginTop = 0, MarginBottom = 0, MarginLeft = 0, MarginRight = 0; // twips
    std::string FontName;
    int FontSize = 0;
    bool Bold = false, Italic = false;
    // images
    int PrintMode = 0, ImageWidth = 100, ImageHeight = 100;
    // HTML
    int MinLength = 0;
    bool KeepImages = false, ShortFileName = false;
    std::string FileNameText;
};

class JobEngine {
public:
    // Starts the engine, in this order: the timer list with the collection and printing events,
    // the printer settings, the start printer, the translator, the profile file path, the lock
    // marker, the profiles and general settings (a missing or damaged profile file is written back
    // with the profiles read so far; a failure of that write ends the construction), the language.
    // The timer list is left inactive and no unlock pass runs: the owner does both.
    JobEngine();
    virtual ~JobEngine();
    JobEngine(const JobEngine&) = delete;
    JobEngine& operator=(const JobEngine&) = delete;

    // ---- the outside world; each event is tested before it is called ----
    // The status line: a text, shown at once (painted before the pass goes on) when `now`.
    std::function<void(const std::string& text, bool now)> OnStatus;
    // The status line's background.
    std::function<void(TColor color)> OnStatusColor;
    // The operator's stop boxes: while one answers true, its pass does not start.
    std::function<bool()> OnStopCollecting;
    std::function<bool()> OnStopPrinting;
    // True while the owner needs the main loop's ticks although no pass has work: its window
    // shows the status line, or an event of its own is still to fire. Asked before the loop sleeps.
    std::function<bool()> OnNeedsTicks;

    // ---- the job rows ----
    // The engine keeps a list of its own until a view lends it the list that it shows; the rows
    // already queued move over.
    TPZStrings& Jobs() { return *FJobs; }
    const TPZStrings& Jobs() const { return *FJobs; }
    void UseJobList(TPZStrings& list);
    void SetJobStatus(int index, const std::string& status);
    // Removes the row and deletes its locked file.
    void RemoveJob(int index);
    // Removes the row of a locked path, or every row, once no pass runs: a running pass may be
    // printing the job. The pass leaves the job alone meanwhile, and the row is found again by its
    // file.
    void RemoveJobWhenIdle(const std::string& lockedPath);
    void RemoveAllJobsWhenIdle();
    // The locked path of a row, and the row of a locked path (-1 when none).
    std::string JobLockedPath(int index) const;
    int FindRow(const std::string& lockedPath) const;
    // The order of two rows by a column: the Date/time column as dates, the others byte by byte.
    // A date that cannot be read raises EConvertError.
    int CompareJobs(int index1, int index2, int column) const;

    // ---- settings ----
    // Reads the general settings from the registry and the profiles from the profile file; an
    // unreadable or damaged profile file raises.
    void LoadSettings();
    // Writes the profile list to the profile file.
    void SaveSettings();
    // The general settings as the dialog shows them, and storing the dialog's values (OK): the
    // registry, the profile file, a reload, an empty job list and an unlock pass.
    TGeneralSettings CurrentSettings() const;
    void ApplySettings(const TGeneralSettings& values);
    // While the settings dialog is open no pass starts.
    bool SettingsOpen() const { return FSettingsOpen; }
    void SetSettingsOpen(bool open);

    // ---- passes ----
    // Starts the main loop: the timer list, the watch over the collection folders and, at once,
    // a first collection pass. A file finished in a watched folder (its writer closed it, or it
    // was moved in) wakes a collection pass at once; the timer's pass every poll interval finds
    // what no notification told of. A wake-up that comes while a pass runs is kept for when it
    // ends.
    void Start();
    // The timer events' handlers: a pass unless its stop box is ticked, a pass runs or the
    // settings dialog is open.
    void MonitorFoldersTimer();
    void ProcessJobsTimer();
    // One collection pass, or with unlockOnly the unlock pass over every collection folder.
    void CollectJobs(bool unlockOnly);
    // One printing pass. immediate: skip when a printing pass runs, and ignore the spooler limit.
    void ProcessJobs(bool immediate, bool moveFiles);
    bool Collecting() const { return FCollecting; }
    bool Printing() const { return FPrinting; }
    bool InPrintRoutine() const { return FInPrintRoutine; }
    bool Busy() const { return FCollecting || FPrinting || FInPrintRoutine; }
    // Runs the command now, or after the running pass when one runs.
    void WhenIdle(std::function<void()> command);
    // Pausing stops the whole timer list, and the passes that watched folders would wake, until
    // it is resumed.
    void Pause();
    void Resume();
    bool Paused() const { return FPaused; }
    // While nothing is to be done the main loop sleeps: its timer list stops until a watched
    // folder reports a change, a row is to print, the owner wakes it, or a collection pass is due:
    // one poll interval after the last while a folder is not watched (another machine's share, a
    // folder still missing) or holds a file that is still changing; else with the next look at
    // the quiet folders. The sleep changes nothing that a pass would do: a pass that finds nothing
    // to read is not run.
    bool Asleep() const { return FAsleep; }
    // The timer list ticks again (the owner's window came on screen, a row became printable).
    void WakeUp();

    // The timer list of the main loop, with its collection and printing events; the owner adds
    // its own events to it.
    TKxTimerList& TimerList() { return *FTimerList; }
    TKxTimerEvent& MonitorFoldersEvent() { return *FMonitorFolders; }
    TKxTimerEvent& ProcessJobsEvent() { return *FProcessJobs; }
    TPrintSet& PrintSettings() { return *FPrintSet; }

    // ---- logs ----
    // Never throws; a line that cannot be written goes to standard error. Without an error folder
    // the log lies in the program's folder.
    void WriteErrorLog(const std::string& message, const std::string& subject);
    // The folder the error log is written to.
    std::string ErrorLogFolder() const;
    // The folder the stored settings give the error log, read without an engine (by a start that
    // hands over to a running server): their error folder, else the program folder.
    static std::string StoredErrorLogFolder();
    void AppendPrintLog(const std::string& folder, const std::string& cleanPath);
    // A trace hook that the e-mail conversion calls at fixed points, a label and a text each; it
    // does nothing.
    virtual void DebugTrace(const std::string& label, const std::string& text);

    // ---- helpers of the passes ----
    // The locked path with its first lock marker replaced by ".".
    std::string CleanFileName(const std::string& lockedPath) const;
    // Path, '/' when missing, File, the lock marker and Type.
    std::string LockedPath(const std::string& type, const std::string& file, const std::string& path) const;
    // Locks (renames) a regular file, giving its File column and modification time (0 when it
    // cannot be read); unlock renames a locked file back. True when the file was renamed. A link
    // or a FIFO, a name that the job row cannot hold (a control character) and a name too long to
    // be locked are left alone and logged once.
    bool LockFile(const std::string& name, const std::string& folder, std::string& fileColumn,
                  TDateTime& time, bool unlock, const std::string& typeWord);
    bool CountSpoolerJobs(const std::string& printer);
    int LastSpoolerCount() const { return FLastSpoolerCount; }

    // ---- state ----
    const std::string& ErrorPath() const { return FErrorPath; }
    int SpoolerLimit() const { return FSpoolerLimit; }
    const std::string& Language() const { return FLanguage; }
    const std::string& ProfileFilePath() const { return FProfileFilePath; }
    const std::string& LockMarker() const { return FLockMarker; }
    SettingsLL& Profiles() { return *FProfiles; }
    LocaleInfo& Translator() { return *FLocaleInfo; }
    const std::string& CurrentJobFileName() const { return FCurrentJobFileName; }
    // A report of a library the job being printed calls (a codec's warning, the print engine's
    // note): logged for the job's file, with the job's own line when the job fails.
    void CodecMessage(const std::string& text);
    // A text of the main window's section of the language file.
    std::string Tr(const std::string& key, const std::string& defaultText) const;

    // The date and time form of the Date/time column (the user's locale).
    TFormatSettings FormatSettings;
    TServerWaits Waits;

    // ---- print routines by type; each returns whether the job printed ----
    virtual bool PrintTIFF(const std::string& path, const TJobSettings& s);
    virtual bool PrintRTF(const std::string& path, const TJobSettings& s);
    virtual bool PrintTXT(const std::string& path, const TJobSettings& s);
    virtual bool PrintBMP(const std::string& path, const TJobSettings& s);
    virtual bool PrintJPG(const std::string& path, const TJobSettings& s);
    virtual bool PrintPNG(const std::string& path, const TJobSettings& s);
    virtual bool PrintGIF(const std::string& path, const TJobSettings& s);
    virtual bool PrintWMF(const std::string& path, const TJobSettings& s);
    // The image routines' shared steps: the pages of a TIFF or SFF file, one prepared fax page
    // printed on the open document, and one image printed as a document of its own in a print
    // mode (0 original size, 1 full page, 2 width, 3 height, 4 width and height in millimetres,
    // 5 stretched to the page, 6 resized by width and height in percent).
    void PrintTIFFPages(const std::string& path, const TJobSettings& s);
    void PrintTIFFPage(TDibGraphicPrinter& imagePrinter, TDibGraphic& page, const TJobSettings& s);
    // With coded data of the image (as its file holds it), the printer gets that data as it
    // stands, placed and sized as the image would be. With the shape of the file's own pixels, the
    // image (decoded at a reduced scale, or a stand-in beside coded data) prints as that shape.
    void PrintImage(TDibGraphic& image, const std::string& path, int height, int width, int mode,
                    const TCodedImage* coded = nullptr, const TImageShape* fileShape = nullptr);
    // A fax page that only scaling changes, printed from the data as the file codes it.
    void PrintCodedTIFFPage(TDibGraphicPrinter& imagePrinter, const TCodedImage& image, TImageShape shape,
                            const TJobSettings& s);
    // The hidden rich-text control that TXT and RTF jobs print through, made on first use: 185 x
    // 281, never shown, default font Arial 11, zoom and resizing 100, load and save format "AUTO",
    // its print-footer event on RteRichTextPrintFooter.
    TRteRichText& RteRichText();
    // The footer font of the text, HTML and image jobs' header and footer texts: Arial, 8 points,
    // black, no style, drawn without a background.
    static void SetFooterFont(TCanvas& canvas);
    // The rich-text footer: the job's clean path in the footer font at the place the event gives,
    // when the job's profile asks for the file-name footer.
    void RteRichTextPrintFooter(TComponent* sender, TCanvas* prCanvas, int x, int y, int w, int h,
                                int pageNumber, int lineNumber);
    virtual bool PrintHTML(const std::string& path, const TJobSettings& s, SettingsLLEntry& profile);
    // The hidden viewer's handlers while it prints an HTML job: the page-number and file-name
    // texts in the header or footer, and the pictures the page names, read from files inside the
    // job's folder only (an empty stream for any other) and then moved, copied or deleted.
    void HTMLViewerPrintHeader(void* sender, TCanvas& canvas, int numPage, int width, int height, bool& stop);
    void HTMLViewerPrintFooter(void* sender, TCanvas& canvas, int numPage, int width, int height, bool& stop);
    void HTMLViewerImageRequest(void* sender, const std::string& source, TMemoryStream*& stream);
    // A picture that was read but holds none the viewer can show: logged with the page's other
    // unused pictures, and its file stays where it is.
    void HTMLViewerImageUnreadable(const std::string& source, const std::string& reason);
    virtual bool PrintPDF(const std::string& path, SettingsLLEntry& profile);
    virtual bool PrintDOC(const std::string& path, SettingsLLEntry& profile);
    // E-mail intake of a profile: takes its first waiting message file; true when there was one.
    virtual bool CollectEMail(SettingsLLEntry& profile, std::vector<std::string>& pendingMoves);
    // Turns one message file into an HTML page with its parts saved beside it and prints the page
    // at once. ownFolder is the profile's choice to take messages from its e-mail folder.
    void ProcessEMail(SettingsLLEntry& profile, const std::string& fileName,
                      std::vector<std::string>& pendingMoves, int ownFolder);

    // Printer set-up of a job and its undoing.
    void SetPtr(const std::string& printer, int orientation, int width, int height, bool color,
                bool setPaperSize);
    void ReSetPtr();
    // Moves a printed file into the move folder under the target name and the type word; a name
    // taken there gives the file a free one ("name (2).PDF"). Whatever fails (no such folder, a
    // full or read-only disk) is logged, or given to failure (message and subject) when asked,
    // and the file stays where it is.
    bool MoveToDir(const std::string& baseName, const std::string& folder, const std::string& targetName,
                   const std::string& moveFolder, const std::string& typeWord, bool withMarker,
                   std::pair<std::string, std::string>* failure = nullptr);
    // A file that goes with the job of the locked path (a part of a message beside its page) is
    // moved once that job has printed: now when it has, later when the scheduler confirms it.
    void MoveWhenPrinted(const std::string& lockedPath, const PrintJournal::TAfterPrint& given);
    // How many jobs were handed to the scheduler and await its answer.
    // (A printed file whose move is still to be done awaits nothing of it.)
    int JobsInPrint() const {
        return static_cast<int>(std::count_if(FSubmitted.begin(), FSubmitted.end(),
                                              [](const auto& job) { return !job.second.Printed; }));
    }
    // The print jobs that the job of a locked path was handed over as, awaiting their outcome.
    const std::vector<int>* SubmittedJobs(const std::string& lockedPath) const;

protected:
    // Runs a print routine's body inside the print-routine flag: a missing file prints nothing;
    // a library error is logged with the path (and the extra lines) and the job fails.
    bool RunPrintRoutine(const std::string& path, const std::function<void()>& body,
                         const std::vector<std::pair<std::string, std::string>>& extraLines = {});

private:
    void Status(const std::string& text, bool now);
    void RunDeferredCommands();
    // A collection pass stops the timer list (and any sleep) and starts it again at its end.
    void HoldTimers();
    void ReactivateTimers();
    // After the passes of a tick: the main loop sleeps when nothing is to be done.
    void QueueSleepCheck();
    void SleepWhenIdle();
    // How long the main loop may sleep now; none while anything is to be done.
    std::optional<std::chrono::milliseconds> SleepSpan() const;

    int CountAllSpoolerJobs();
    void LocalMonitor(SettingsLLEntry& profile, int extensionField, const std::string& typeWord,
                      const std::string& folder, const std::string& profileName);
    bool CollectJobFile(SettingsLLEntry& profile);
    bool QueueListedFile(SettingsLLEntry& profile, int extensionField, int printerField,
                         const std::string& typeWord, const std::string& baseName,
                         const std::string& extension, const std::string& folder);
    // True when the file became a job.
    bool QueueFile(const std::string& name, const std::string& folder, const std::string& typeWord,
                   const std::string& profileName);
    // The names of a folder as this pass reads them: once per pass, however many profiles and
    // types look; none when the folder has not changed since a pass read it and left nothing in it.
    struct TFolderListing {
        bool Unchanged = false;
        std::vector<std::string> Names;
        std::vector<bool> Taken; // locked by this pass
    };
    TFolderListing& Listing(const std::string& folder);
    // True when a file of the folder has stopped changing and nobody writes it; otherwise the
    // folder is read again by the next pass.
    bool ReadyToTake(const std::string& folder, const TSearchRec& rec);
    // An entry that a type's pattern matches but that is no file to print: a link (to a file, a
    // folder or nothing) and a FIFO, socket or device get one line while they stay; a folder, or a
    // name gone meanwhile, none.
    void NoteNotAFile(const std::string& path);
    // The entry's search record when it is a file a job can be made of: neither hidden, nor a
    // folder, a link, a FIFO, a socket or a device (those are noted, NoteNotAFile).
    bool CandidateFile(const std::string& folder, const std::string& name, TSearchRec& rec);
    // The folder watch follows the profiles' collection folders.
    void WatchFolders();
    // A file was finished in a watched folder.
    void FolderChanged();
    // A collection pass, or a printing pass, from the event loop as soon as it gets there.
    void QueueCollection();
    void QueueProcessJobs();
    // Runs the pass from the event loop as soon as it gets there, unless one is queued already.
    void QueueOnce(bool& queued, std::function<void()> pass);
    // After a pass: a wake-up that came meanwhile runs its pass.
    void AfterPass();
    void DoPendingMoves(std::vector<std::string>& moves);

    // The stages of ProcessEMail, in their order. The message is fetched from the profile's e-mail
    // folder (when it takes messages from there) and locked; a failure of either is logged once
    // and the message is tried again by the next pass. The later stages raise on failure.
    struct TMailJob;
    bool FetchMessage(TMailJob& job);
    bool LockMessage(TMailJob& job);
    // A locked message's way from its reading to its move (the stages below); an error of a stage
    // is logged and keeps the message locked, and so does a page that failed or was given up.
    void HandleMessage(TMailJob& job, std::vector<std::string>& pendingMoves);
    // Finishes the first message of the profile's folder that is on its way and can go on: one
    // whose page was queued is moved as the profile says once its page printed (kept locked when
    // it failed); one whose page was not is read again, what was written of its page and parts
    // removed first; one noted on its way from the mail folder is locked first. A message whose page
    // waits in the list waits with it. True when there was one.
    bool ResumeMessage(SettingsLLEntry& profile, std::vector<std::string>& pendingMoves);
    // Where the message stands, in the journal.
    void NoteMessage(const TMailJob& job);
    // The free names of a message in the collection folder: its lock, its page and the page's folder.
    bool ChooseLockName(TMailJob& job);
    // Where a message's page stands: left unprinted (the profile prints no HTML), waiting in the
    // list, printed or at the scheduler, or failed or given up (its file kept locked).
    enum class TPageOutcome { Left, Waiting, Printed, Failed };
    TPageOutcome PageOutcome(const TMailJob& job) const;
    void LoadMessage(TMailJob& job);
    void LogUnknownCharset(TMailJob& job, const std::string& charset);
    void NameParts(TMailJob& job);
    void WritePage(TMailJob& job);
    void SaveParts(TMailJob& job);
    void PrintPage(TMailJob& job);
    // Once the page has printed: the pictures it showed go with its job, and those it did not show
    // are saved (SavePictureNotShown).
    void SavePicturesNotShown(TMailJob& job);
    // The page was given up: its pictures go with it, as its job would have taken them.
    void RemoveInlineParts(TMailJob& job);
    // A picture that a message's page did not show is saved with the message's parts that print as
    // no job: moved into the profile's parts folder under its own name (a free one beside a file of
    // that name), else kept where it is. Gives where the picture lies now; error: why it could not
    // be moved into the parts folder, empty when it was or when there is none.
    static std::string SavePictureNotShown(const std::string& file, const std::string& partsFolder,
                                           std::string& error);
    void MoveMessage(TMailJob& job);
    void QueueAttachmentMoves(TMailJob& job, std::vector<std::string>& pendingMoves);

    TJobSettings GatherSettings(const std::string& type, SettingsLLEntry& profile);
    // Prints one row's job; true when it printed. moveFolder receives the type's move folder.
    bool PrintJob(const std::string& type, const std::string& lockedPath, SettingsLLEntry& profile,
                  std::string& moveFolder, bool& deleteUnprinted);
    // Hands a file (a PDF) to the printer by name as it stands.
    bool PrintDocument(const std::string& path, const std::string& printer);
    // The destination a profile's printer name stands for: the user's default for "default",
    // else the name itself once the scheduler knows it; raises EPrinterUnavailable.
    std::string ResolvePrinter(const std::string& name);
    // Makes the destination of a profile's printer name the current printer; raises
    // EPrinterUnavailable when the scheduler does not know it.
    void SelectDestination(const std::string& name);
    // The work on a file (a job's file, a locked message) begins, noted in the journal first. A
    // file on which a run ended (a crash, a kill) is taken once more, with a line; one on which two
    // runs ended is given up instead: false, with its line, and no pass takes it again while it
    // stays that file.
    bool BeginWork(const std::string& path, const std::string& subject);
    // Hands a row's job to its print routine; its print jobs are then awaited.
    void StartJob(const std::string& type, const std::string& file, const std::string& path,
                  SettingsLLEntry& profile, bool moveFiles);
    // Asks the scheduler what became of a row's print jobs and finishes the job when they ended.
    // True when the row went.
    bool FinishJob(int index, const std::string& locked, bool moveFiles);
    // What the scheduler says of the awaited jobs, asked once a pass: their states, and for the
    // jobs it no longer knows the ends its events told.
    void AskOutcomes();
    TJobOutcome OutcomeOf(int jobId) const;
    // The subscription to job events, made or renewed when due.
    void EnsureSubscription();
    void PullJobEvents();
    // Records the job the scheduler has just made for the job being handed over; raises
    // EPrinterUnavailable when the record cannot be written, so that the job is cancelled there.
    void JournalSubmission(int jobId);
    // Why a job waits while the journal cannot be written.
    std::string JournalWaitReason() const;
    // Before a locked file of an earlier run that the journal does not name is handed over: the
    // jobs the scheduler holds of it (by their label) are awaited instead, and a job whose document
    // never arrived is cancelled. True when the file is to print; false when its jobs are awaited
    // or the scheduler cannot be asked (the row then waits).
    bool NotHeldByScheduler(const std::string& locked);
    // Whether this server serves a collection folder: it holds the folder's lock, or nobody can
    // (a folder not there, a file system without such locks). A folder another server serves is
    // logged once; TakenOver when this server takes a folder that the other served until now.
    // A folder whose lock file was removed or replaced while this server held it is taken back when
    // nobody holds the new one (its queued files ask the scheduler first, LeaveOrAsk), else it is
    // left to the server that does.
    enum class TFolderServed { Refused, Served, TakenOver };
    TFolderServed ServeFolder(const std::string& folder);
    // Whether the lock this server took on the folder (with its delimiter) is still the folder's
    // lock file; true for a folder it never could lock.
    bool HoldsFolder(const std::string& dir) const;
    // Before a file is handed over: whether this server still serves its folder (ServeFolder when
    // the folder's lock file changed). A file of a folder another server serves now loses its row
    // and is left, locked, to that server.
    bool StillServes(const std::string& folder, const std::string& locked);
    // The folder's lock file changed under this server. Taken back: the rows of the folder not yet
    // handed over ask the scheduler before they print (a server that had the folder meanwhile may
    // have handed them over), and rows whose file went are dropped. Left to another server: those
    // rows go, with one line in the error log.
    void LeaveOrAsk(const std::string& dir, bool left);
    // A line for the error log and standard error (an operator who starts a server by hand sees it).
    void Refuse(const std::string& message, const std::string& subject);
    // The end of a job: the printed file moved or deleted, the row gone, the print log. A printed
    // file that cannot be moved keeps its row; only its move is tried again.
    void JobDone(const std::string& type, const std::string& file, const std::string& path, bool printed,
                 bool skipped, const std::string& moveFolder, bool moveFiles, bool printLog,
                 const std::vector<PrintJournal::TAfterPrint>& files);
    // Tries again to move a printed file whose move failed; true when its row went.
    bool MovePrinted(int index, const std::string& locked, bool moveFiles);
    // The job is over: forgotten here and in the journal.
    void Settle(const std::string& locked);
    // Moves, copies or deletes the files that go with a printed job.
    void RunAfterPrint(const std::vector<PrintJournal::TAfterPrint>& files);
    // The move folder of a type in a profile.
    std::string MoveFolderOf(const std::string& type, SettingsLLEntry& profile);
    // A print routine failed: when the scheduler cannot be reached, the job waits (true).
    bool SchedulerAway(const std::string& message);
    // Why a job waits: the reason given, or while the scheduler cannot be reached, that.
    std::string SchedulerWaitReason(const std::string& reason) const;
    // The row waits for its printer; the reason goes to its Status column and, when it changed, to
    // the error log.
    void SetWaiting(const std::string& locked, const std::string& reason);
    // Queues the locked files of a profile's folder as they are (the unlock pass at start and after
    // the settings changed); a file whose type the profile does not print gets its name back.
    void RequeueLocked(SettingsLLEntry& profile, const std::string& folder, const std::string& profileName);
    void AddRow(const std::string& type, const std::string& column, const std::string& folder,
                const std::string& profileName, TDateTime time, const std::string& status);
    // A collection pass between two jobs of a long printing pass, when one is due.
    void CollectWhenDue();
    // Gives the memory a large job left free in the heap back to the system.
    static void GiveBackMemory();

    std::unique_ptr<TComponent> FComponents; // owner of the timer list, its events and the printer settings
    TKxTimerList* FTimerList = nullptr;
    TKxTimerEvent* FMonitorFolders = nullptr;
    TKxTimerEvent* FProcessJobs = nullptr;
    TPrintSet* FPrintSet = nullptr;
    std::unique_ptr<TPZStrings> FOwnJobs;
    TPZStrings* FJobs = nullptr;
    std::unique_ptr<SettingsLL> FProfiles;
    std::unique_ptr<LocaleInfo> FLocaleInfo;
    std::unique_ptr<TWordApplication> FWordApp;
    std::vector<std::function<void()>> FDeferred;
    std::set<std::string> FRemoveRequested; // locked paths of jobs the user removed during a pass
    // What a collection pass remembers of files it saw but did not take.
    std::unique_ptr<CollectionWatch> FWatch;
    std::unique_ptr<FolderWatch> FFolderWatch;
    std::map<std::string, TFolderListing> FListings; // of the running collection pass
    // Collection folders that cannot be read or written, with what was logged of them: each
    // trouble is logged once, and again when it changes.
    std::map<std::string, std::string> FFolderTrouble;
    void FolderTrouble(const std::string& folder, const std::string& trouble, const std::string& message);
    int FRowsAdded = 0;
    // Per job handed to the scheduler (by locked path): the print jobs, the move folder, whether
    // the file was only skipped, whether the scheduler said it printed (its move failed), the
    // files that go with it once printed, and the last move failure logged.
    struct TSubmitted {
        std::vector<int> Jobs;
        std::string MoveFolder;
        bool Skipped = false;
        bool Printed = false;
        std::vector<PrintJournal::TAfterPrint> Files;
        std::pair<std::string, std::string> MoveFailure;
        std::chrono::steady_clock::time_point NextMoveTry{};
    };
    std::map<std::string, TSubmitted> FSubmitted;
    std::unique_ptr<PrintJournal> FJournal;
    // The program folder's lock, and the collection folders' (by folder with its delimiter); the
    // folders another server serves, each logged once, with the lock file that refused this one.
    std::shared_ptr<TFolderLock> FProgramLock;
    std::map<std::string, std::shared_ptr<TFolderLock>> FFolderLocks;
    std::map<std::string, TFolderLock::TIdentity> FRefusedFolders;
    // Locked files of an earlier run that the journal does not name: the scheduler is asked about
    // them before they print. What it holds is asked once a printing pass.
    std::set<std::string> FAskScheduler;
    // Collection folders this server took from another one that served them (their locked files
    // are that server's, not an earlier run's).
    std::set<std::string> FFoldersTakenOver;
    // Files taken once more after a run ended on them, each said once.
    std::set<std::string> FTakenAgain;
    struct TLabelled {
        bool Asked = false;
        std::vector<TLabelledJob> Jobs;
    } FLabelled;
    // The job being handed over, the files that go with it once printed, and its print jobs
    // recorded in the journal.
    std::string FHandingOver;
    // The folder of the file being handed over had its lock file changed before the first job was
    // handed over: that job was cancelled, and the file is not handed over by this attempt.
    bool FFolderChanged = false;
    std::vector<PrintJournal::TAfterPrint> FJobFiles;
    std::vector<int> FJournaled;
    // The subscription to job events: its number (0: none), when it was last renewed, when a
    // failed subscription is tried again, the last event read, and the ends of awaited jobs that
    // events told (the first end a job had counts).
    int FSubscription = 0;
    std::chrono::steady_clock::time_point FSubscriptionRenewed{};
    std::chrono::steady_clock::time_point FNextSubscribeTry{};
    int FEventSequence = 0;
    std::map<int, TJobOutcome> FJobEvents;
    // What the scheduler said about the awaited print jobs: asked in one request when a printing
    // pass first needs it, and again after a job was handed over meanwhile.
    struct TOutcomes {
        bool Asked = false;
        bool Away = false; // the scheduler did not answer
        std::map<int, TJobOutcome> Jobs;
    };
    TOutcomes FOutcomes;
    // Set by a print routine whose printer could not be reached: the job waits.
    std::string FUnavailable;
    // The documents the scheduler's spool had no room for (by locked path), each with the size of
    // the request that sends it: while the spool stays full, a pass only asks it for room for them;
    // a document is laid out again once there is.
    std::map<std::string, std::int64_t> FSpoolRoomWanted;
    // A print routine met a destination that cannot take the job now: the job waits, and a
    // document that found no room in the scheduler's spool is remembered by its size.
    void WaitForPrinter(const EPrinterUnavailable& e);
    // Before a job is laid out: false (and the job waits) while the scheduler's spool still has no
    // room for the document it had none for.
    bool SpoolHasRoomFor(const std::string& locked);
    // The print jobs the current job was handed over as.
    std::vector<int> FJobIds;
    std::chrono::steady_clock::time_point FLastCollection{};

    bool FPrinting = false;
    bool FCollecting = false;
    bool FInPrintRoutine = false;
    bool FPaused = false;
    bool FSettingsOpen = false;
    bool FStarted = false;
    bool FFoldersChanged = true; // the profiles' folders are to be watched anew
    bool FWakePending = false;   // a watched folder asked for a collection pass
    // This pass reads the times of folders the watch reports as quiet too (see CollectJobs).
    bool FCheckQuietFolders = true;
    std::chrono::steady_clock::time_point FLastQuietCheck{};
    bool FCollectionQueued = false;
    bool FPrintingQueued = false;
    // The main loop's sleep: the timer that ends it with a collection pass.
    QTimer* FWakeTimer = nullptr;
    bool FAsleep = false;
    bool FSleepCheckQueued = false;
    std::string FErrorPath;
    int FSpoolerLimit = 0;
    int FLastSpoolerCount = 0;
    int FLastSpoolerTotal = 0;
    std::string FLanguage;
    std::string FProfileFilePath;
    std::string FLockMarker;
    int FStartPrinter = -1;
    int FSavedOrientation = 1, FSavedPaperSize = 5, FSavedPaperWidth = 1270, FSavedPaperLength = 2286;
    bool FFooter = false;
    bool FLandscapeHeader = false; // the page header's landscape flag for the rich-text engine
    std::string FCurrentJobFileName;
    std::string FCurrentJobPath; // the locked path of the job being printed
    // The libraries' reports while a print routine runs.
    bool FGatherCodecNotes = false;
    std::vector<std::string> FCodecNotes;
    std::string FHtmlMoveFolder;
    // What the HTML viewer's handlers need of the job being printed.
    struct THtmlJob {
        std::string PageText, FileText, ServerRoot;
        std::string OwnFolder;   // the page's own pictures' folder, as its real path
        std::string PartsFolder; // where the pictures of its own folder that it cannot show are saved
        bool KeepImages = false, ShortFileName = false;
        // The pictures the page named that could not be used, each once, with the reason, and the
        // file of one that lies in the page's own folder.
        struct TUnusedPicture {
            std::string Name, Reason, File;
        };
        std::vector<TUnusedPicture> UnusedPictures;
        // The file each picture read was taken from, by the name the page gives it.
        std::map<std::string, std::string> PictureFiles;
    } FHtmlJob;
    void NotePictureUnused(const std::string& source, const std::string& reason,
                           const std::string& file = {});
    // The job's error-log lines about its page: an unknown character set, the pictures it could
    // not use, and a width cut at the paper's edge.
    void ReportHtmlJob(const THTMLViewer& viewer);
    // The viewer and the stream that answers its picture requests are made for each HTML job and
    // freed with it: the page's document, source and pictures (hundreds of megabytes for a large
    // page) do not stay with the idle server. The message is made for each message and released
    // once it is handled.
    std::unique_ptr<THTMLViewer> FHTMLViewer;
    std::unique_ptr<TMailMessage> FMsg;
    std::unique_ptr<TMemoryStream> FImageStream;
    THTMLViewer& HTMLViewer();
    // The page-number and file-name texts of an HTML page's header ('H') or footer ('F'), empty
    // when the profile puts neither there; drawn PageLineInset from the top-left of its band, in
    // the footer font. Its room is what the band must hold of it (0 without a line).
    static constexpr int PageLineInset = 10;
    std::string HtmlPageLine(char position, int numPage) const;
    void DrawHtmlPageLine(TCanvas& canvas, char position, int numPage);
    int HtmlPageLineRoom(char position);
    TRteRichText* FRteRichText = nullptr; // owned by FComponents
    // The page of a rich-text job: orientation, the profile's paper, then printing.
    // documentTextArea: the width of the text area the document was laid out for (twips); its
    // tables keep their widths on the job's page. 0 for a text, which has no tables.
    void PrintRichTextPage(TRteRichText& rte, const TJobSettings& s, bool paperFromPrinter,
                           int documentTextArea = 0);
};

} // namespace kx
