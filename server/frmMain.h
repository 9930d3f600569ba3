// The print server's main window: it owns the profiles, the caption translator, the job list and
// the timer list that drives the collection and printing passes, and it holds everything the passes
// share. Everything here runs on the user-interface thread.
//
// A job is one row of the job list: six TAB-separated columns Type, File, Path, Settings (the
// profile's name), Status ("Ok" or "Paused") and Date/time. Its file on disk is locked by renaming:
// Path, '/', File, the lock marker "_kx@lk_" and Type.
#pragma once

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "server/DynString.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QColor;
class QLabel;
class QMenu;
class QPushButton;

namespace kx {

class LocaleInfo;
class SettingsLL;
class SettingsLLEntry;
class TComponent;
class TFormStorage;
class TKxTrayIcon;
class TKxTimerEvent;
class TKxTimerList;
class TOneInstance;
class TPZListView;
class TPrintSet;
class TWordApplication;

// A print routine for a type whose engine is not part of this build.
KX_DECLARE_EXCEPTION(EPrintEngineMissing, Exception)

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
    int BeforePdf = 2000;       // after the profile's printer became the default
    int AfterPdf = 5000;        // after the PDF printing program was started
    int AfterPdfRestore = 2000; // after the former default came back
    int AfterDoc = 5000;        // after the word processor closed the document
    int MoveRetry = 1000;       // between two tries to move a printed file
    int MoveTries = 60;
    int PrintLogRetry = 500; // between two tries to take a print log
};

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

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and starts the server, in this order: start printer, translator, profile
    // file path, lock marker, profiles and general settings, language, title, captions, an unlock
    // pass over every collection folder, the job list's sort order, the timer list.
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ---- controls (named as their objectName) ----
    QLabel* sbMain = nullptr;
    QCheckBox* chkStopCollecting = nullptr;
    QCheckBox* chkStopPrinting = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnPauseAll = nullptr;
    QPushButton* btnResume = nullptr;
    QPushButton* btnResumeAll = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnRemoveAll = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnHide = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnHelp = nullptr;
    TPZListView* pzlCurrent = nullptr;
    QMenu* popMenu = nullptr;
    QAction* popClose = nullptr;
    QAction* popPause = nullptr;
    QAction* popResumeprinting = nullptr;
    QAction* popShow = nullptr;
    QAction* popHide = nullptr;
    QAction* popSettings = nullptr;
    QAction* popHelp = nullptr;
    TKxTimerList* kxTmrList = nullptr;
    TKxTimerEvent* tmrMonitorFolders = nullptr;
    TKxTimerEvent* tmrProcessJobs = nullptr;
    TKxTimerEvent* tmrClearStatus = nullptr;
    TKxTimerEvent* Minimize = nullptr;
    TPrintSet* PrintSet = nullptr;
    TOneInstance* OneInstance1 = nullptr;
    // Keeps the window's placement, the two stop check boxes and the job list's sort order.
    TFormStorage* FormStorage1 = nullptr;
    // The icon in the notification area, with popMenu as its menu.
    TKxTrayIcon* KxTrayIcon = nullptr;

    // ---- settings ----
    // Reads the general settings from the registry and the profiles from the profile file; an
    // unreadable or damaged profile file raises.
    void LoadSettings();
    // Writes the profile list to the profile file.
    void SaveSettings();
    // The settings command: the dialog (OnEditSettings) edits the values and the profile list; OK
    // stores them, reloads, clears the job list and runs an unlock pass.
    void btnSettingsClick();
    void popSettingsClick() { btnSettingsClick(); }
    // The general settings as the dialog shows them, and storing the dialog's values (OK).
    TGeneralSettings CurrentSettings() const;
    void ApplySettings(const TGeneralSettings& values);

    // ---- passes ----
    void tmrMonitorFoldersTimer();
    void tmrProcessJobsTimer();
    void tmrClearStatusTimer();
    void MinimizeTimer();
    // One collection pass, or with unlockOnly the unlock pass over every collection folder.
    void CollectJobs(bool unlockOnly);
    // One printing pass. immediate: skip when a printing pass runs, and ignore the spooler limit.
    void ProcessJobs(bool immediate, bool moveFiles);
    bool Collecting() const { return FCollecting; }
    bool Printing() const { return FPrinting; }
    bool InPrintRoutine() const { return FInPrintRoutine; }
    bool Busy() const { return FCollecting || FPrinting || FInPrintRoutine; }

    // ---- job-list commands ----
    void btnPauseClick();
    void btnPauseAllClick();
    void btnResumeClick();
    void btnResumeAllClick();
    void btnRemoveClick();
    void btnRemoveAllClick();
    void pzlCurrentDblClick();
    int pzlCurrentCompareItems(int index1, int index2, int column);
    void SetJobStatus(int index, const std::string& status);
    void RemoveJob(int index);

    // ---- window commands ----
    // Hides the window into the notification area; without one (a headless run, a desktop without
    // a tray) the window is minimised instead, so that the server stays reachable.
    void HideWindow();
    void btnHideClick() { HideWindow(); }
    void popHideClick() { HideWindow(); }
    void popShowClick();
    void KxTrayIconClick() { popShowClick(); }
    void KxTrayIconDblClick() { popShowClick(); }
    void btnCloseClick() { close(); }
    void popCloseClick() { close(); }
    void btnHelpClick();
    void popHelpClick() { btnHelpClick(); }
    void popPauseClick();
    void popResumeprintingClick();

    // ---- logs ----
    // Never throws; a line that cannot be written goes to standard error.
    void WriteErrorLog(const std::string& message, const std::string& subject);
    void AppendPrintLog(const std::string& folder, const std::string& cleanPath);

    // ---- helpers of the passes ----
    // The locked path with its first lock marker replaced by ".".
    std::string CleanFileName(const std::string& lockedPath) const;
    // Path, '/' when missing, File, the lock marker and Type.
    std::string LockedPath(const std::string& type, const std::string& file, const std::string& path) const;
    // Locks (renames) the file, giving its File column and modification time (0 when it cannot be
    // read); unlock renames a locked file back. True when the file was renamed.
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
    bool Paused() const { return FPaused; }
    bool SettingsOpen() const { return FSettingsOpen; }

    // The date and time form of the Date/time column (the user's locale).
    TFormatSettings FormatSettings;
    TServerWaits Waits;

    // ---- seams for the windows and engines that plug in ----
    // The settings dialog: edits the values and the profile list in place; true for OK. Without
    // it the Settings command only says that it is not available.
    std::function<bool(TGeneralSettings& values, SettingsLL& profiles)> OnEditSettings;
    // The preview windows, called with the job's type word and locked path.
    std::function<void(const std::string& type, const std::string& lockedPath)> OnPreview;
    // Questions and messages of the commands. Without a handler a message box asks.
    std::function<bool(const std::string& text, const std::string& title)> OnConfirm;
    std::function<void(const std::string& text, const std::string& title)> OnMessage;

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
    void PrintTIFFPage(class TDibGraphicPrinter& imagePrinter, class TDibGraphic& page,
                       const TJobSettings& s);
    void PrintImage(TDibGraphic& image, const std::string& path, int height, int width, int mode);
    virtual bool PrintHTML(const std::string& path, const TJobSettings& s, SettingsLLEntry& profile);
    virtual bool PrintPDF(const std::string& path, SettingsLLEntry& profile);
    virtual bool PrintDOC(const std::string& path, SettingsLLEntry& profile);
    // E-mail intake of a profile: takes its first waiting message file.
    virtual void CollectEMail(SettingsLLEntry& profile, std::vector<std::string>& pendingMoves);

    // Printer set-up of a job and its undoing.
    void SetPtr(const std::string& printer, int orientation, int width, int height, bool color,
                bool setPaperSize);
    void ReSetPtr();
    bool MoveToDir(const std::string& baseName, const std::string& folder, const std::string& targetName,
                   const std::string& moveFolder, const std::string& typeWord, bool withMarker);

protected:
    // Whether the window can hide into the notification area: the icon is there and the desktop
    // has a notification area.
    virtual bool CanHideToTray() const;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Runs a print routine's body inside the print-routine flag: a missing file prints nothing;
    // a library error is logged with the path (and the extra lines) and the job fails.
    bool RunPrintRoutine(const std::string& path, const std::function<void()>& body,
                         const std::vector<std::pair<std::string, std::string>>& extraLines = {});

private:
    void BuildControls();
    void TranslateCaptions();
    void ReadSortOrder();
    void SetStatus(const std::string& text);
    void SetStatusColor(const QColor& color);
    std::string Tr(const std::string& key, const std::string& defaultText) const;
    bool Confirm(const std::string& text, const std::string& title);
    void Message(const std::string& text, const std::string& title);
    // Commands that change the job list wait until no pass runs.
    void WhenIdle(std::function<void()> command);
    void RunDeferredCommands();
    void ReactivateTimers();

    int CountAllSpoolerJobs();
    void LocalMonitor(SettingsLLEntry& profile, int extensionField, const std::string& typeWord,
                      const std::string& folder, const std::string& profileName);
    bool CollectJobFile(SettingsLLEntry& profile);
    bool QueueListedFile(SettingsLLEntry& profile, int extensionField, int printerField,
                         const std::string& typeWord, const std::string& baseName,
                         const std::string& extension, const std::string& folder);
    void QueueFile(const std::string& name, const std::string& folder, const std::string& typeWord,
                   const std::string& profileName);
    void DoPendingMoves(std::vector<std::string>& moves);

    TJobSettings GatherSettings(const std::string& type, SettingsLLEntry& profile);
    // Prints one row's job; true when it printed. moveFolder receives the type's move folder.
    bool PrintJob(const std::string& type, const std::string& lockedPath, SettingsLLEntry& profile,
                  std::string& moveFolder, bool& deleteUnprinted);
    bool PrintOutside(const std::string& path, const std::string& printer, bool doc);
    void RestoreStartPrinter();
    int FindRow(const std::string& lockedPath) const;

    std::unique_ptr<TComponent> FComponents; // owner of the components of the window
    std::unique_ptr<SettingsLL> FProfiles;
    std::unique_ptr<LocaleInfo> FLocaleInfo;
    std::unique_ptr<TWordApplication> FWordApp;
    std::vector<std::function<void()>> FDeferred;
    std::set<std::string> FRemoveRequested; // locked paths of jobs the user removed during a pass

    bool FPrinting = false;
    bool FCollecting = false;
    bool FInPrintRoutine = false;
    bool FPaused = false;
    bool FSettingsOpen = false;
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
    std::string FHtmlMoveFolder;
};

} // namespace kx
