#include "server/frmMain.h"

#include "components/services/FormPlacement.h"
#include "components/services/KxTimerList.h"
#include "components/services/LVDrawParts.h"
#include "components/services/OneInstance.h"
#include "components/services/PZListView.h"
#include "components/services/TrayIcon.h"
#include "platform/core/Application.h"
#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Color.h"
#include "server/LocaleInfo.h"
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
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace kx {

namespace {

constexpr const char* FormStorageKey = "\\Kestrelix\\TfrmMain";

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

// False for a server without a desktop: no screen shows its windows.
bool WindowsDisplayed() {
    static const bool displayed = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                                  QGuiApplication::platformName() != QLatin1String("minimal");
    return displayed;
}

// Gives the status line its panel's whole area whenever the panel's size changes; owned by the
// line.
class TStatusPanelSizer : public QObject {
public:
    explicit TStatusPanelSizer(QLabel* line) : QObject(line), FLine(line) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            FLine->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QLabel* FLine;
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : TfrmMain(nullptr, parent) {}

TfrmMain::TfrmMain(std::unique_ptr<JobEngine> engine, QWidget* parent) : QWidget(parent) {
    // The window and its controls.
    BuildControls();
    // The engine: start printer, translator, profile file path, lock marker, profiles and general
    // settings, language.
    FEngine = engine ? std::move(engine) : std::make_unique<JobEngine>();
    ConnectEngine();
    // The form storage keeps its values under "kestrelix".
    FormStorage1->SetIniFileName("kestrelix");
    // The help file of the language.
    Application()->SetHelpFile(FEngine->Translator().GetHelpFile());
    // The running server's title ends with a full stop.
    Application()->SetTitle("Kestrelix Pro.");
    setWindowTitle(QStringLiteral("Kestrelix Pro."));
    TranslateCaptions();
    // Files locked by an earlier run get their names back and are collected again.
    FEngine->CollectJobs(true);
    // The job list's sort order.
    ReadSortOrder();
    // The main loop starts.
    FEngine->Start();
    FHideFrom = std::chrono::steady_clock::now();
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
    FormDestroy();
    FComponents.reset();
}

void TfrmMain::FormDestroy() {
    FEngine.reset();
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

    // The status line changes every second: it lies in a panel of one line's height that the
    // window's layout sizes, so that a new text does not lay out the whole window again.
    auto* statusPanel = new QWidget(this);
    sbMain = new QLabel(QStringLiteral("Idle"), statusPanel);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    // Status texts are plain: a new text is not examined for markup.
    sbMain->setTextFormat(Qt::PlainText);
    sbMain->setAutoFillBackground(true);
    statusPanel->setFixedHeight(sbMain->sizeHint().height());
    statusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusPanel->installEventFilter(new TStatusPanelSizer(sbMain));
    layout->addWidget(statusPanel);
    // Without a desktop no screen shows the line: it keeps its text but is never drawn.
    if (!WindowsDisplayed())
        statusPanel->hide();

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

void TfrmMain::ConnectEngine() {
    FEngine->UseJobList(pzlCurrent->Items());
    FEngine->OnStatus = [this](const std::string& text, bool now) {
        SetStatus(text);
        if (now && Shown())
            sbMain->repaint();
    };
    FEngine->OnStatusColor = [this](TColor color) { SetStatusColor(ToQColor(color)); };
    FEngine->OnStopCollecting = [this] { return chkStopCollecting->isChecked(); };
    FEngine->OnStopPrinting = [this] { return chkStopPrinting->isChecked(); };
    // The main loop may sleep once the window has hidden itself and nobody sees its status line.
    FEngine->OnNeedsTicks = [this] { return (Minimize && Minimize->GetEnabled()) || StatusLineSeen(); };
    PrintSet = &FEngine->PrintSettings();
    // The main loop: the engine's two passes, then the window's status reset and start-up hide.
    kxTmrList = &FEngine->TimerList();
    tmrMonitorFolders = &FEngine->MonitorFoldersEvent();
    tmrProcessJobs = &FEngine->ProcessJobsEvent();
    auto makeEvent = [this](TKxTimerEvent*& event, const char* name, int interval, bool cycled,
                            void (TfrmMain::*handler)()) {
        const int handle =
            kxTmrList->Add([this, handler](TComponent*) { (this->*handler)(); }, interval, cycled);
        event = kxTmrList->ItemByHandle(handle);
        event->SetName(name);
    };
    makeEvent(tmrClearStatus, "tmrClearStatus", 1000, true, &TfrmMain::tmrClearStatusTimer);
    makeEvent(Minimize, "Minimize", 4000, false, &TfrmMain::MinimizeTimer);
    kxTmrList->OnTimers = [this](TComponent*, int) { HideAtStartWhenDue(); };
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

void TfrmMain::btnSettingsClick() {
    // The dialog edits the profile list in place: it must not open while a pass uses the list.
    if (Busy() || SettingsOpen()) {
        if (!SettingsOpen())
            FEngine->WhenIdle([this] { btnSettingsClick(); });
        return;
    }
    if (!OnEditSettings) {
        Message("The settings dialog is not available in this build.", "Information");
        return;
    }
    TGeneralSettings values = CurrentSettings();
    FEngine->SetSettingsOpen(true);
    btnSettings->setEnabled(false);
    struct Reset {
        TfrmMain* f;
        ~Reset() {
            f->FEngine->SetSettingsOpen(false);
            f->btnSettings->setEnabled(true);
        }
    } reset{this};
    if (OnEditSettings(values, Profiles())) {
        ApplySettings(values);
    } else {
        try {
            LoadSettings();
        } catch (...) {
            WriteErrorLog("Cannot read the profile file", FEngine->ProfileFilePath());
        }
    }
}

// ---- timers and status line ----------------------------------------------------------------------

void TfrmMain::tmrClearStatusTimer() {
    // A status line that is clear already stays as it is: the idle server does no work for it.
    const QColor face = palette().color(QPalette::Button);
    if (sbMain->text().isEmpty() && sbMain->palette().color(QPalette::Window) == face)
        return;
    SetStatusColor(face);
    sbMain->setText(QString());
}

bool TfrmMain::Shown() const {
    // Painting a window that is hidden in the tray or minimised shows nothing to anyone; it is
    // painted when it comes back.
    return isVisible() && !isMinimized();
}

bool TfrmMain::StatusLineSeen() const {
    return WindowsDisplayed() && Shown();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FEngine)
        FEngine->WakeUp();
}

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Back from minimised: the status line is seen again.
    if (FEngine && event->type() == QEvent::WindowStateChange)
        FEngine->WakeUp();
}

void TfrmMain::HideAtStartWhenDue() {
    // Every collection pass restarts the periods of the timer list's events: with passes less
    // than four seconds apart the start-up hide would never come due by itself.
    if (!Minimize->GetEnabled() || std::chrono::steady_clock::now() - FHideFrom <
                                       std::chrono::milliseconds(Minimize->GetInterval() - 50))
        return;
    Minimize->SetEnabled(false);
    MinimizeTimer();
}

void TfrmMain::MinimizeTimer() {
    HideWindow();
}

void TfrmMain::SetStatus(const std::string& text) {
    // The line names files ("Locking " and a name): a name shows as the window's rows show it.
    const QString line = ItemText(text);
    if (sbMain->text() != line)
        sbMain->setText(line);
}

void TfrmMain::SetStatusColor(const QColor& color) {
    if (sbMain->palette().color(QPalette::Window) == color)
        return;
    QPalette p = sbMain->palette();
    p.setColor(QPalette::Window, color);
    sbMain->setPalette(p);
}

// ---- job-list commands ---------------------------------------------------------------------------

int TfrmMain::SelectedJob(const std::string& title) {
    const int index = pzlCurrent->ItemIndex();
    if (index < 0 || index >= pzlCurrent->Items().Count()) {
        Message(Tr("txtNothingSelected", "Nothing selected"), title);
        return -1;
    }
    return index;
}

void TfrmMain::btnPauseClick() {
    if (const int index = SelectedJob(""); index >= 0)
        SetJobStatus(index, "Paused");
}

void TfrmMain::btnResumeClick() {
    if (const int index = SelectedJob(""); index >= 0)
        SetJobStatus(index, "Ok");
}

void TfrmMain::btnPauseAllClick() {
    for (int i = 0; i < FEngine->Jobs().Count(); ++i)
        SetJobStatus(i, "Paused");
}

void TfrmMain::btnResumeAllClick() {
    for (int i = 0; i < FEngine->Jobs().Count(); ++i)
        SetJobStatus(i, "Ok");
}

void TfrmMain::btnRemoveClick() {
    const int index = SelectedJob("Information");
    if (index < 0)
        return;
    // The job is known by its file from here on: the list may change while the user answers.
    const std::string locked = FEngine->JobLockedPath(index);
    if (!Confirm(Tr("txtRemoveFile", "Remove File?"), "Confirmation"))
        return;
    FEngine->RemoveJobWhenIdle(locked);
}

void TfrmMain::btnRemoveAllClick() {
    if (!Confirm(Tr("txtRemoveAllFiles", "Remove all Files?"), "Confirmation"))
        return;
    FEngine->RemoveAllJobsWhenIdle();
}

void TfrmMain::pzlCurrentDblClick() {
    const int index = pzlCurrent->ItemIndex();
    if (index < 0 || index >= pzlCurrent->Items().Count())
        return;
    const std::string row = pzlCurrent->Items()[index];
    const std::string status = ItemToItemPart(row, 4);
    if (status != "Ok" && status != "Paused")
        return;
    // The preview windows plug in through OnPreview; without them a double click shows nothing.
    if (OnPreview)
        OnPreview(ItemToItemPart(row, 0), FEngine->JobLockedPath(index));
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
    FEngine->Pause();
    popPause->setChecked(true);
    popResumeprinting->setChecked(false);
}

void TfrmMain::popResumeprintingClick() {
    FEngine->Resume();
    FHideFrom = std::chrono::steady_clock::now();
    popPause->setChecked(false);
    popResumeprinting->setChecked(true);
}

void TfrmMain::FormClose() {
    FEngine->Pause();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FormClose();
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

} // namespace kx
