#include "server/frmMain.h"

#include "components/services/FormPlacement.h"
#include "components/services/KxTimerList.h"
#include "components/services/OneInstance.h"
#include "components/services/PZListView.h"
#include "components/services/PrintSet.h"
#include "components/services/TrayIcon.h"
#include "platform/Application.h"
#include "platform/Convert.h"
#include "platform/Files.h"
#include "platform/OleAutomation.h"
#include "platform/Printer.h"
#include "platform/Registry.h"
#include "server/LocaleInfo.h"
#include "server/ServerLogs.h"
#include "server/SettingsLL.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

constexpr const char* SettingsKey = "\\SOFTWARE\\Tervox\\KestrelixPro";
constexpr const char* FormStorageKey = "\\Kestrelix\\TfrmMain";
constexpr const char* Section = "frmMain";

// The server's icon in the notification area, drawn here: a printer with a sheet coming out.
QImage ServerIconImage() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white); // the sheet waiting at the top
    p.drawRect(QRectF(9.5, 2.5, 13, 9));
    p.setBrush(QColor(70, 90, 130)); // the body
    p.drawRoundedRect(QRectF(2.5, 10.5, 27, 12), 2, 2);
    p.setBrush(Qt::white); // the printed sheet
    p.drawRect(QRectF(7.5, 18.5, 17, 11));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (double y : {22.5, 25.5})
        p.drawLine(QPointF(10, y), QPointF(22, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 80)); // the ready light
    p.drawEllipse(QRectF(23, 13, 4, 4));
    return image;
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), FormatSettings(TFormatSettings::System()) {
    // 1. The window and its controls.
    BuildControls();
    // 2.-3. The busy flags are clear; the printer that is current now is the one PDF and DOC jobs
    // give back the default to.
    try {
        FStartPrinter = Printer().PrinterIndex();
    } catch (const Exception&) {
        FStartPrinter = -1;
    }
    // 4. The translator, first in the user's language.
    FLocaleInfo = std::make_unique<LocaleInfo>();
    // 5.-6. Saved printer settings have their initial values; the profile file lies beside the program.
    FProfileFilePath = FLocaleInfo->GetAppDir() + "kestrelixpro.dat";
    // 7. The form storage keeps its values under "kestrelix".
    FormStorage1->SetIniFileName("kestrelix");
    // 8. The lock marker.
    FLockMarker = "_kx@lk_";
    // 9. The profile list destroys its profiles with itself.
    FProfiles = std::make_unique<SettingsLL>();
    // 10. Settings and profiles; a missing or damaged profile file is written back with the
    // profiles read so far. A failure of that write ends the construction.
    try {
        LoadSettings();
    } catch (...) {
        SaveSettings();
    }
    // 11.-12. The language of the settings, and its help file.
    FLocaleInfo->Load(FLanguage.c_str());
    Application()->SetHelpFile(FLocaleInfo->GetHelpFile());
    // 13. The running server's title ends with a full stop.
    Application()->SetTitle("Kestrelix Pro.");
    setWindowTitle(QStringLiteral("Kestrelix Pro."));
    // 14. Captions.
    TranslateCaptions();
    // 15. Files locked by an earlier run get their names back and are collected again.
    CollectJobs(true);
    // 16. The job list's sort order.
    ReadSortOrder();
    // 17. The main loop starts.
    kxTmrList->SetActive(true);
}

TfrmMain::~TfrmMain() {
    // The timer list must not fire into a half-destroyed window.
    if (kxTmrList)
        kxTmrList->SetActive(false);
    // The storage goes with the window's components, before the window itself: what it would
    // save when the window is destroyed unclosed, it saves now.
    if (FormStorage1 && FormStorage1->GetActive() && FormStorage1->PlacementRestored() &&
        !FormStorage1->PlacementSaved()) {
        try {
            FormStorage1->SaveFormPlacement();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    if (FWordApp) {
        try {
            FWordApp->Quit();
        } catch (...) {
            // Quitting the word processor may fail; the window goes all the same.
        }
    }
    FWordApp.reset();
    FComponents.reset();
    FProfiles.reset();
    FLocaleInfo.reset();
}

void TfrmMain::BuildControls() {
    setObjectName(QStringLiteral("frmMain"));
    resize(685, 425);
    setMinimumSize(685, 420);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FComponents = std::make_unique<TComponent>(nullptr);

    auto* layout = new QVBoxLayout(this);
    pzlCurrent = new TPZListView(this);
    pzlCurrent->setObjectName(QStringLiteral("pzlCurrent"));
    auto& columns = pzlCurrent->Columns();
    columns.Add("Type", caLeft, 55, csBoth, true);
    columns.Add("File", caLeft, 100, csBoth, true);
    columns.Add("Path", caLeft, 140, csBoth, true);
    columns.Add("Settings", caLeft, 60, csBoth, true);
    columns.Add("Status", caLeft, 70, csBoth, true);
    columns.Add("Date / time", caLeft, 120, csBoth, true);
    pzlCurrent->OnCompareItems = [this](int a, int b, int column) {
        return pzlCurrentCompareItems(a, b, column);
    };
    pzlCurrent->OnDblClick = [this](QObject*) {
        // A file the preview cannot read is reported; the job stays queued.
        try {
            pzlCurrentDblClick();
        } catch (const std::exception& e) {
            Application()->HandleException(e);
        }
    };
    layout->addWidget(pzlCurrent, 1);

    auto makeButton = [this](QPushButton*& button, const char* name, const char* caption,
                             void (TfrmMain::*click)()) {
        button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::fromUtf8(name));
        connect(button, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    };
    auto* checks = new QHBoxLayout;
    chkStopCollecting = new QCheckBox(QStringLiteral("Stop collecting"), this);
    chkStopCollecting->setObjectName(QStringLiteral("chkStopCollecting"));
    chkStopPrinting = new QCheckBox(QStringLiteral("Stop printing"), this);
    chkStopPrinting->setObjectName(QStringLiteral("chkStopPrinting"));
    checks->addWidget(chkStopCollecting);
    checks->addWidget(chkStopPrinting);
    checks->addStretch(1);
    layout->addLayout(checks);

    auto* jobButtons = new QHBoxLayout;
    makeButton(btnPause, "btnPause", "&Pause File", &TfrmMain::btnPauseClick);
    makeButton(btnPauseAll, "btnPauseAll", "Pause All", &TfrmMain::btnPauseAllClick);
    makeButton(btnResume, "btnResume", "&Resume File", &TfrmMain::btnResumeClick);
    makeButton(btnResumeAll, "btnResumeAll", "Resume All", &TfrmMain::btnResumeAllClick);
    makeButton(btnRemove, "btnRemove", "Remove File", &TfrmMain::btnRemoveClick);
    makeButton(btnRemoveAll, "btnRemoveAll", "Remove All", &TfrmMain::btnRemoveAllClick);
    for (QPushButton* b : {btnPause, btnPauseAll, btnResume, btnResumeAll, btnRemove, btnRemoveAll})
        jobButtons->addWidget(b);
    layout->addLayout(jobButtons);

    auto* windowButtons = new QHBoxLayout;
    makeButton(btnSettings, "btnSettings", "&Settings", &TfrmMain::btnSettingsClick);
    makeButton(btnHide, "btnHide", "&Hide", &TfrmMain::btnHideClick);
    makeButton(btnClose, "btnClose", "&Close", &TfrmMain::btnCloseClick);
    makeButton(btnHelp, "btnHelp", "&Help", &TfrmMain::btnHelpClick);
    for (QPushButton* b : {btnSettings, btnHide, btnClose, btnHelp})
        windowButtons->addWidget(b);
    layout->addLayout(windowButtons);

    sbMain = new QLabel(QStringLiteral("Idle"), this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setAutoFillBackground(true);
    layout->addWidget(sbMain);

    // The pop-up menu of the notification-area icon; the icon shows it once it is plugged in.
    popMenu = new QMenu(this);
    popMenu->setObjectName(QStringLiteral("popMenu"));
    auto makeAction = [this](QAction*& action, const char* name, const char* caption,
                             void (TfrmMain::*click)()) {
        action = popMenu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, [this, click] { (this->*click)(); });
    };
    makeAction(popClose, "popClose", "&Close", &TfrmMain::popCloseClick);
    makeAction(popPause, "popPause", "&Pause printing", &TfrmMain::popPauseClick);
    makeAction(popResumeprinting, "popResumeprinting", "&Resume printing", &TfrmMain::popResumeprintingClick);
    makeAction(popShow, "popShow", "Show", &TfrmMain::popShowClick);
    makeAction(popHide, "popHide", "Hide", &TfrmMain::popHideClick);
    makeAction(popSettings, "popSettings", "Settings && About", &TfrmMain::popSettingsClick);
    makeAction(popHelp, "popHelp", "&Help", &TfrmMain::popHelpClick);
    popPause->setCheckable(true);
    popResumeprinting->setCheckable(true);
    popResumeprinting->setChecked(true);

    // The main loop. Each event is a named component of the window.
    kxTmrList = new TKxTimerList(FComponents.get());
    kxTmrList->SetName("kxTmrList");
    auto makeEvent = [this](TKxTimerEvent*& event, const char* name, int interval, bool cycled,
                            void (TfrmMain::*handler)()) {
        const int handle =
            kxTmrList->Add([this, handler](TComponent*) { (this->*handler)(); }, interval, cycled);
        event = kxTmrList->ItemByHandle(handle);
        event->SetName(name);
    };
    makeEvent(tmrMonitorFolders, "tmrMonitorFolders", 1000, true, &TfrmMain::tmrMonitorFoldersTimer);
    makeEvent(tmrProcessJobs, "tmrProcessJobs", 1000, true, &TfrmMain::tmrProcessJobsTimer);
    makeEvent(tmrClearStatus, "tmrClearStatus", 1000, true, &TfrmMain::tmrClearStatusTimer);
    makeEvent(Minimize, "Minimize", 4000, false, &TfrmMain::MinimizeTimer);

    PrintSet = new TPrintSet(FComponents.get());
    PrintSet->SetName("PrintSet");
    // The window's placement and chosen values live in the registry store; they come back each
    // time the window is shown and are kept when it closes.
    FormStorage1 = new TFormStorage(FComponents.get());
    FormStorage1->SetName("FormStorage1");
    FormStorage1->SetUseRegistry(true);
    {
        TStringList props;
        props.SetCommaText("chkStopCollecting.Checked,chkStopPrinting.Checked,pzlCurrent.SortedColumn,"
                           "pzlCurrent.SortedDirection");
        FormStorage1->SetStoredProps(props);
    }
    FormStorage1->SetForm(this);

    KxTrayIcon = new TKxTrayIcon(FComponents.get());
    KxTrayIcon->SetName("KxTrayIcon");
    KxTrayIcon->SetHint("Kestrelix Pro");
    KxTrayIcon->SetPopupMenu(popMenu);
    KxTrayIcon->OnClick = [this](TComponent*, TMouseButton, TShiftState, int, int) { KxTrayIconClick(); };
    KxTrayIcon->OnDblClick = [this](TComponent*) { KxTrayIconDblClick(); };
    KxTrayIcon->Icon().SetImage(ServerIconImage());

    OneInstance1 = new TOneInstance(FComponents.get());
    OneInstance1->SetName("OneInstance1");
    OneInstance1->OnShowRequest = [this] { popShowClick(); };
}

std::string TfrmMain::Tr(const std::string& key, const std::string& defaultText) const {
    return FLocaleInfo ? FLocaleInfo->Translate(Section, key, defaultText) : defaultText;
}

void TfrmMain::TranslateCaptions() {
    static const char* const columnKeys[] = {"pzlCurrent.Type",   "pzlCurrent.File",
                                             "pzlCurrent.Path",   "pzlCurrent.Settings",
                                             "pzlCurrent.Status", "pzlCurrent.DateTime"};
    auto& columns = pzlCurrent->Columns();
    for (int i = 0; i < columns.GetCount() && i < 6; ++i)
        columns[i]->SetName(Tr(columnKeys[i], columns[i]->Name()));
    auto translate = [this](QAbstractButton* control) {
        const std::string name = control->objectName().toStdString();
        control->setText(QString::fromStdString(Tr(name, control->text().toStdString())));
    };
    for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{
             chkStopCollecting, chkStopPrinting, btnPause, btnPauseAll, btnResume, btnResumeAll, btnRemove,
             btnRemoveAll, btnSettings, btnHide, btnClose, btnHelp})
        translate(control);
    const std::pair<QAction*, const char*> items[] = {{popClose, "popMenu.Close"},
                                                      {popPause, "popMenu.Pauseprinting"},
                                                      {popResumeprinting, "popMenu.Resumeprinting"},
                                                      {popShow, "popMenu.Show"},
                                                      {popHide, "popMenu.Hide"},
                                                      {popSettings, "popMenu.Settings"},
                                                      {popHelp, "popMenu.Help"}};
    for (const auto& [action, key] : items)
        action->setText(QString::fromStdString(Tr(key, action->text().toStdString())));
}

void TfrmMain::ReadSortOrder() {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    try {
        if (!reg.OpenKeyReadOnly(FormStorageKey))
            return;
        const int column = StrToInt(reg.ReadString("pzlCurrent_SortedColumn"));
        const TPZListViewSortedDir direction =
            reg.ReadString("pzlCurrent_SortedDirection") == "sdAscending" ? sdAscending : sdDescending;
        pzlCurrent->SetSortedColumn(column);
        pzlCurrent->SetSortedDirection(direction);
    } catch (const std::exception&) {
        // A missing or unreadable sort order leaves the list as it is.
    }
}

// ---- settings -------------------------------------------------------------------------------

void TfrmMain::LoadSettings() {
    const bool wasActive = kxTmrList->GetActive();
    const bool monitorEnabled = tmrMonitorFolders->GetEnabled();
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        try {
            if (reg.OpenKey(SettingsKey, false)) {
                FErrorPath = reg.ReadString("ErrorPath");
                tmrMonitorFolders->SetInterval(reg.ReadInteger("PollSecs") * 1000);
                FSpoolerLimit = reg.ReadInteger("MaxInSpoolers");
                FLanguage = reg.ReadString("Language");
            }
        } catch (const Exception&) {
            // A value that is missing or of the wrong type ends the reading; the rest keep theirs.
        }
    }
    std::ifstream file(FProfileFilePath, std::ios::binary);
    if (!file)
        throw EFOpenError("Cannot open file \"" + FProfileFilePath + "\"");
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    FProfiles->Deserialize(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()),
                           true);
    kxTmrList->SetActive(wasActive);
    if (tmrMonitorFolders->GetEnabled() != monitorEnabled)
        tmrMonitorFolders->SetEnabled(monitorEnabled);
}

void TfrmMain::SaveSettings() {
    const uint8_t* bytes = nullptr;
    const int length = FProfiles->Serialize(bytes);
    // An existing file is written over from its start without being shortened: its reader stops
    // at the list's end marker.
    const int fd = ::open(FProfileFilePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + FProfileFilePath + "\"");
    int done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(fd, bytes + done, static_cast<size_t>(length - done), done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<int>(put);
    }
    ::close(fd);
    FProfiles->FreeBuffer();
    if (done != length)
        throw EWriteError("Cannot write file \"" + FProfileFilePath + "\"");
}

TGeneralSettings TfrmMain::CurrentSettings() const {
    TGeneralSettings values;
    values.ErrorLogDir = FErrorPath;
    values.PollSecs = tmrMonitorFolders->GetInterval() / 1000;
    values.MaxInSpoolers = FSpoolerLimit;
    values.Language = FLanguage;
    DynString name;
    for (QLinkEntry* e = FProfiles->First(); e; e = e->NextEntry())
        values.ProfileNames.push_back(static_cast<SettingsLLEntry*>(e)->GetField(sfName, name));
    return values;
}

void TfrmMain::btnSettingsClick() {
    // The dialog edits the profile list in place: it must not open while a pass uses the list.
    if (Busy() || FSettingsOpen) {
        if (!FSettingsOpen)
            WhenIdle([this] { btnSettingsClick(); });
        return;
    }
    if (!OnEditSettings) {
        Message("The settings dialog is not available in this build.", "Information");
        return;
    }
    TGeneralSettings values = CurrentSettings();
    FSettingsOpen = true;
    btnSettings->setEnabled(false);
    struct Reset {
        TfrmMain* f;
        ~Reset() {
            f->FSettingsOpen = false;
            f->btnSettings->setEnabled(true);
        }
    } reset{this};
    if (OnEditSettings(values, *FProfiles)) {
        ApplySettings(values);
    } else {
        try {
            LoadSettings();
        } catch (...) {
            WriteErrorLog("Cannot read the profile file", FProfileFilePath);
        }
    }
}

void TfrmMain::ApplySettings(const TGeneralSettings& values) {
    const bool wasActive = kxTmrList->GetActive();
    const bool monitorEnabled = tmrMonitorFolders->GetEnabled();
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(SettingsKey, true)) {
            FErrorPath = values.ErrorLogDir;
            reg.WriteString("ErrorPath", FErrorPath);
            tmrMonitorFolders->SetInterval(static_cast<int>(values.PollSecs * 1000));
            reg.WriteInteger("PollSecs", static_cast<int>(values.PollSecs));
            FSpoolerLimit = static_cast<int>(values.MaxInSpoolers);
            reg.WriteInteger("MaxInSpoolers", FSpoolerLimit);
            FLanguage = values.Language;
            reg.WriteString("Language", FLanguage);
        }
    }
    kxTmrList->SetActive(wasActive);
    if (tmrMonitorFolders->GetEnabled() != monitorEnabled)
        tmrMonitorFolders->SetEnabled(monitorEnabled);
    SaveSettings();
    try {
        LoadSettings();
    } catch (...) {
        WriteErrorLog("Cannot read the profile file", FProfileFilePath);
    }
    pzlCurrent->Items().Clear();
    CollectJobs(true);
}

// ---- timers ----------------------------------------------------------------------------------

void TfrmMain::tmrMonitorFoldersTimer() {
    if (chkStopCollecting->isChecked() || Busy() || FSettingsOpen)
        return;
    FCollecting = true;
    struct Done {
        TfrmMain* f;
        ~Done() {
            f->FCollecting = false;
            f->RunDeferredCommands();
        }
    } done{this};
    SetStatus(Tr("txtMonitoringFolders", "Monitoring folders.."));
    sbMain->repaint();
    CollectJobs(false);
}

void TfrmMain::tmrProcessJobsTimer() {
    if (chkStopPrinting->isChecked() || Busy() || FSettingsOpen)
        return;
    FPrinting = true;
    struct Done {
        TfrmMain* f;
        ~Done() {
            f->FPrinting = false;
            f->RunDeferredCommands();
        }
    } done{this};
    SetStatus(Tr("txtProcessingJobs", "Processing jobs.."));
    Application()->ProcessMessages();
    ProcessJobs(false, true);
}

void TfrmMain::tmrClearStatusTimer() {
    SetStatusColor(palette().color(QPalette::Button));
    sbMain->setText(QString());
    sbMain->repaint();
}

void TfrmMain::MinimizeTimer() {
    HideWindow();
}

void TfrmMain::SetStatus(const std::string& text) {
    sbMain->setText(QString::fromStdString(text));
}

void TfrmMain::SetStatusColor(const QColor& color) {
    QPalette p = sbMain->palette();
    p.setColor(QPalette::Window, color);
    sbMain->setPalette(p);
}

void TfrmMain::WhenIdle(std::function<void()> command) {
    if (Busy())
        FDeferred.push_back(std::move(command));
    else
        command();
}

void TfrmMain::RunDeferredCommands() {
    if (Busy())
        return;
    std::vector<std::function<void()>> commands;
    commands.swap(FDeferred);
    for (auto& command : commands) {
        try {
            command();
        } catch (const std::exception& e) {
            Application()->HandleException(e);
        }
    }
}

void TfrmMain::ReactivateTimers() {
    if (!FPaused)
        kxTmrList->SetActive(true);
}

// ---- window commands ---------------------------------------------------------------------------

bool TfrmMain::CanHideToTray() const {
    return KxTrayIcon->Added() && TKxTrayIcon::SystemTrayAvailable();
}

void TfrmMain::HideWindow() {
    if (!isVisible())
        return;
    if (CanHideToTray()) {
        // Showing the window again restores what the storage holds: it keeps what is on screen
        // now, so that a stop box ticked before hiding is still ticked when the window comes back.
        try {
            FormStorage1->SaveFormPlacement();
        } catch (const std::exception& e) {
            WriteErrorLog(e.what(), "FormStorage1");
        }
        hide();
    } else {
        showMinimized();
    }
}

void TfrmMain::popShowClick() {
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TfrmMain::btnHelpClick() {
    const std::string help = Application()->GetHelpFile();
    if (!help.empty() && FileExists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help)));
}

void TfrmMain::popPauseClick() {
    FPaused = true;
    kxTmrList->SetActive(false);
    popPause->setChecked(true);
    popResumeprinting->setChecked(false);
}

void TfrmMain::popResumeprintingClick() {
    FPaused = false;
    kxTmrList->SetActive(true);
    popPause->setChecked(false);
    popResumeprinting->setChecked(true);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    kxTmrList->SetActive(false);
    event->accept();
    Application()->Terminate();
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        btnHelpClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmMain::Confirm(const std::string& text, const std::string& title) {
    if (OnConfirm)
        return OnConfirm(text, title);
    // Nobody can answer a question without a display: the answer is No.
    if (Headless())
        return false;
    return QMessageBox::question(this, QString::fromStdString(title), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TfrmMain::Message(const std::string& text, const std::string& title) {
    if (OnMessage) {
        OnMessage(text, title);
        return;
    }
    SetStatus(text);
    if (Headless())
        return;
    // Not modal: nothing in the server waits for a person.
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(title),
                                QString::fromStdString(text), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---- logs ------------------------------------------------------------------------------------

void TfrmMain::WriteErrorLog(const std::string& message, const std::string& subject) {
    AppendErrorLogLine(FErrorPath, message, subject);
}

void TfrmMain::AppendPrintLog(const std::string& folder, const std::string& cleanPath) {
    AppendPrintLogLine(folder, cleanPath, FErrorPath, Waits.PrintLogRetry);
}

} // namespace kx
