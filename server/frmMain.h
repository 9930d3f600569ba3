// The print server's main window: the job list, the stop boxes, the command buttons, the status
// line, the notification-area icon and its menu. The job engine does the work: the window owns
// one, shows its state (the job list view shows the engine's rows) and forwards its members to it.
// Everything here runs on the user-interface thread.
#pragma once

#include "server/JobEngine.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QColor;
class QLabel;
class QMenu;
class QPushButton;

namespace kx {

class TComponent;
class TFormStorage;
class TKxTrayIcon;
class TKxTimerEvent;
class TKxTimerList;
class TOneInstance;
class TPZListView;
class TPrintSet;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and starts the server, in this order: the controls, the job engine (start
    // printer, translator, profile file path, lock marker, profiles and general settings,
    // language), the help file, title, captions, an unlock pass over every collection folder, the
    // job list's sort order, the timer list. A window given an engine uses that one.
    explicit TfrmMain(QWidget* parent = nullptr);
    explicit TfrmMain(std::unique_ptr<JobEngine> engine, QWidget* parent = nullptr);
    ~TfrmMain() override;

    JobEngine& Engine() { return *FEngine; }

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
    // Shows the engine's job rows.
    TPZListView* pzlCurrent = nullptr;
    QMenu* popMenu = nullptr;
    QAction* popClose = nullptr;
    QAction* popPause = nullptr;
    QAction* popResumeprinting = nullptr;
    QAction* popShow = nullptr;
    QAction* popHide = nullptr;
    QAction* popSettings = nullptr;
    QAction* popHelp = nullptr;
    // The engine's timer list and events, with the window's own two events added to it.
    TKxTimerList* kxTmrList = nullptr;
    TKxTimerEvent* tmrMonitorFolders = nullptr;
    TKxTimerEvent* tmrProcessJobs = nullptr;
    TKxTimerEvent* tmrClearStatus = nullptr;
    TKxTimerEvent* Minimize = nullptr;
    // The engine's printer settings.
    TPrintSet* PrintSet = nullptr;
    TOneInstance* OneInstance1 = nullptr;
    // Keeps the window's placement, the two stop check boxes and the job list's sort order.
    TFormStorage* FormStorage1 = nullptr;
    // The icon in the notification area, with popMenu as its menu.
    TKxTrayIcon* KxTrayIcon = nullptr;

    // ---- settings ----
    void LoadSettings() { FEngine->LoadSettings(); }
    void SaveSettings() { FEngine->SaveSettings(); }
    // The settings command: the dialog (OnEditSettings) edits the values and the profile list; OK
    // stores them, reloads, clears the job list and runs an unlock pass.
    void btnSettingsClick();
    void popSettingsClick() { btnSettingsClick(); }
    TGeneralSettings CurrentSettings() const { return FEngine->CurrentSettings(); }
    void ApplySettings(const TGeneralSettings& values) { FEngine->ApplySettings(values); }

    // ---- passes ----
    void tmrMonitorFoldersTimer() { FEngine->MonitorFoldersTimer(); }
    void tmrProcessJobsTimer() { FEngine->ProcessJobsTimer(); }
    void tmrClearStatusTimer();
    void MinimizeTimer();
    void CollectJobs(bool unlockOnly) { FEngine->CollectJobs(unlockOnly); }
    void ProcessJobs(bool immediate, bool moveFiles) { FEngine->ProcessJobs(immediate, moveFiles); }
    bool Collecting() const { return FEngine->Collecting(); }
    bool Printing() const { return FEngine->Printing(); }
    bool InPrintRoutine() const { return FEngine->InPrintRoutine(); }
    bool Busy() const { return FEngine->Busy(); }

    // ---- job-list commands ----
    void btnPauseClick();
    void btnPauseAllClick();
    void btnResumeClick();
    void btnResumeAllClick();
    void btnRemoveClick();
    void btnRemoveAllClick();
    void pzlCurrentDblClick();
    int pzlCurrentCompareItems(int index1, int index2, int column) {
        return FEngine->CompareJobs(index1, index2, column);
    }
    void SetJobStatus(int index, const std::string& status) { FEngine->SetJobStatus(index, status); }
    void RemoveJob(int index) { FEngine->RemoveJob(index); }

    // ---- window commands ----
    // Hides the window into the notification area; without one (a headless run, a desktop without
    // a tray) the window is minimised instead, so that the server stays reachable.
    void HideWindow();
    void btnHideClick() { HideWindow(); }
    void popHideClick() { HideWindow(); }
    void popShowClick();
    void KxTrayIconClick() { popShowClick(); }
    void KxTrayIconDblClick() { popShowClick(); }
    // Closing the window: the timer list stops, and so do the passes that the folder watch would
    // wake. The close event calls it.
    void FormClose();
    void btnCloseClick() { close(); }
    void popCloseClick() { close(); }
    void btnHelpClick();
    void popHelpClick() { btnHelpClick(); }
    void popPauseClick();
    void popResumeprintingClick();

    // ---- logs ----
    void WriteErrorLog(const std::string& message, const std::string& subject) {
        FEngine->WriteErrorLog(message, subject);
    }
    void AppendPrintLog(const std::string& folder, const std::string& cleanPath) {
        FEngine->AppendPrintLog(folder, cleanPath);
    }
    void DebugTrace(const std::string& label, const std::string& text) { FEngine->DebugTrace(label, text); }

    // ---- helpers of the passes ----
    std::string CleanFileName(const std::string& lockedPath) const {
        return FEngine->CleanFileName(lockedPath);
    }
    bool LockFile(const std::string& name, const std::string& folder, std::string& fileColumn,
                  TDateTime& time, bool unlock, const std::string& typeWord) {
        return FEngine->LockFile(name, folder, fileColumn, time, unlock, typeWord);
    }
    bool CountSpoolerJobs(const std::string& printer) { return FEngine->CountSpoolerJobs(printer); }

    // ---- state ----
    const std::string& ErrorPath() const { return FEngine->ErrorPath(); }
    int SpoolerLimit() const { return FEngine->SpoolerLimit(); }
    const std::string& Language() const { return FEngine->Language(); }
    SettingsLL& Profiles() { return FEngine->Profiles(); }
    LocaleInfo& Translator() { return FEngine->Translator(); }
    bool Paused() const { return FEngine->Paused(); }
    bool SettingsOpen() const { return FEngine->SettingsOpen(); }

    // ---- seams for the windows and engines that plug in ----
    // The settings dialog: edits the values and the profile list in place; true for OK. Without
    // it the Settings command only says that it is not available.
    std::function<bool(TGeneralSettings& values, SettingsLL& profiles)> OnEditSettings;
    // The preview windows, called with the job's type word and locked path.
    std::function<void(const std::string& type, const std::string& lockedPath)> OnPreview;
    // Questions and messages of the commands. Without a handler a message box asks.
    std::function<bool(const std::string& text, const std::string& title)> OnConfirm;
    std::function<void(const std::string& text, const std::string& title)> OnMessage;

    // ---- print routines by type and their steps ----
    bool PrintTIFF(const std::string& path, const TJobSettings& s) { return FEngine->PrintTIFF(path, s); }
    bool PrintRTF(const std::string& path, const TJobSettings& s) { return FEngine->PrintRTF(path, s); }
    bool PrintTXT(const std::string& path, const TJobSettings& s) { return FEngine->PrintTXT(path, s); }
    // The hidden rich-text control of text and RTF jobs, and its print-footer handler.
    TRteRichText& RteRichText() { return FEngine->RteRichText(); }
    void RteRichTextPrintFooter(TComponent* sender, TCanvas* prCanvas, int x, int y, int w, int h,
                                int pageNumber, int lineNumber) {
        FEngine->RteRichTextPrintFooter(sender, prCanvas, x, y, w, h, pageNumber, lineNumber);
    }
    bool PrintBMP(const std::string& path, const TJobSettings& s) { return FEngine->PrintBMP(path, s); }
    bool PrintJPG(const std::string& path, const TJobSettings& s) { return FEngine->PrintJPG(path, s); }
    bool PrintPNG(const std::string& path, const TJobSettings& s) { return FEngine->PrintPNG(path, s); }
    bool PrintGIF(const std::string& path, const TJobSettings& s) { return FEngine->PrintGIF(path, s); }
    bool PrintWMF(const std::string& path, const TJobSettings& s) { return FEngine->PrintWMF(path, s); }
    void PrintTIFFPage(TDibGraphicPrinter& imagePrinter, TDibGraphic& page, const TJobSettings& s) {
        FEngine->PrintTIFFPage(imagePrinter, page, s);
    }
    void PrintImage(TDibGraphic& image, const std::string& path, int height, int width, int mode) {
        FEngine->PrintImage(image, path, height, width, mode);
    }
    bool PrintHTML(const std::string& path, const TJobSettings& s, SettingsLLEntry& profile) {
        return FEngine->PrintHTML(path, s, profile);
    }
    bool CollectEMail(SettingsLLEntry& profile, std::vector<std::string>& pendingMoves) {
        return FEngine->CollectEMail(profile, pendingMoves);
    }
    void SetPtr(const std::string& printer, int orientation, int width, int height, bool color,
                bool setPaperSize) {
        FEngine->SetPtr(printer, orientation, width, height, color, setPaperSize);
    }
    void ReSetPtr() { FEngine->ReSetPtr(); }
    bool MoveToDir(const std::string& baseName, const std::string& folder, const std::string& targetName,
                   const std::string& moveFolder, const std::string& typeWord, bool withMarker) {
        return FEngine->MoveToDir(baseName, folder, targetName, moveFolder, typeWord, withMarker);
    }

protected:
    // Whether the window can hide into the notification area: the icon is there and the desktop
    // has a notification area.
    virtual bool CanHideToTray() const;
    // True while a screen shows the status line: the window is displayed, neither hidden in the
    // tray nor minimised. The engine's main loop keeps ticking meanwhile, so that the line shows
    // each pass as it runs.
    virtual bool StatusLineSeen() const;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The destruction's own step: the engine ends the word processor when it was started and
    // frees the profiles and the translator.
    void FormDestroy();
    void BuildControls();
    // Shows the engine's rows and status, lends it the stop boxes, and adds the window's own
    // events to its timer list.
    void ConnectEngine();
    void TranslateCaptions();
    void ReadSortOrder();
    // The start-up hide, once the window has run for the Minimize event's interval since the start
    // (or since printing was resumed), whatever restarted the timer list's periods meanwhile.
    void HideAtStartWhenDue();
    void SetStatus(const std::string& text);
    void SetStatusColor(const QColor& color);
    // True while the window can be seen: neither hidden in the tray nor minimised.
    bool Shown() const;
    std::string Tr(const std::string& key, const std::string& defaultText) const {
        return FEngine->Tr(key, defaultText);
    }
    bool Confirm(const std::string& text, const std::string& title);
    void Message(const std::string& text, const std::string& title);
    // The selected row, or -1 after telling the user that nothing is selected.
    int SelectedJob(const std::string& title);

    std::unique_ptr<TComponent> FComponents; // owner of the window's components
    std::unique_ptr<JobEngine> FEngine;
    std::chrono::steady_clock::time_point FHideFrom;
};

} // namespace kx
