// The engine's start and end, its general settings and profile file, the timer events that start
// the passes, the commands that wait for a pass to end, and the logs.
#include "server/JobEngine.h"

#include "components/services/KxTimerList.h"
#include "components/services/PZListModel.h"
#include "components/services/PrintSet.h"
#include "html/viewer/HtmlViewer.h"
#include "mail/MailMessage.h"
#include "platform/core/Application.h"
#include "platform/core/Component.h"
#include "platform/core/Files.h"
#include "platform/core/FolderLock.h"
#include "platform/core/Registry.h"
#include "platform/core/Stream.h"
#include "platform/printing/OleAutomation.h"
#include "platform/printing/Printer.h"
#include "server/CollectionWatch.h"
#include "server/FolderWatch.h"
#include "server/LocaleInfo.h"
#include "server/ServerLogs.h"
#include "server/SettingsLL.h"

#include <QCoreApplication>
#include <QMessageLogContext>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <unistd.h>

namespace kx {

namespace {

constexpr const char* SettingsKey = "\\SOFTWARE\\Tervox\\KestrelixPro";
// The engine's messages share the main window's section of the language file.
constexpr const char* Section = "frmMain";

// The codecs' warnings (a cut-off JPEG, a damaged PNG chunk), the rich-text print engine's (a
// paper bin that cannot change inside a document), the rich-text pictures' (a metafile cut short)
// and the office program's (a crash tried again) belong in the error log of the job being printed;
// every other message goes where it went before.
JobEngine* CodecLogEngine = nullptr;
QtMessageHandler PreviousMessageHandler = nullptr;

void RouteCodecMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool codec = context.category && (std::strcmp(context.category, "kx.imaging.codecs") == 0 ||
                                            std::strcmp(context.category, "kx.richtext.print") == 0 ||
                                            std::strcmp(context.category, "kx.richtext.pictures") == 0 ||
                                            std::strcmp(context.category, "kx.platform.office") == 0 ||
                                            std::strcmp(context.category, "kx.platform.pictures") == 0);
    const QCoreApplication* app = QCoreApplication::instance();
    if (codec && CodecLogEngine && app && QThread::currentThread() == app->thread()) {
        CodecLogEngine->CodecMessage(text.toStdString());
        return;
    }
    if (PreviousMessageHandler)
        PreviousMessageHandler(type, context, text);
}

} // namespace

JobEngine::JobEngine() : FormatSettings(TFormatSettings::System()) {
    FComponents = std::make_unique<TComponent>(nullptr);
    // The main loop. Each event is a named component.
    FTimerList = new TKxTimerList(FComponents.get());
    FTimerList->SetName("kxTmrList");
    auto makeEvent = [this](TKxTimerEvent*& event, const char* name, void (JobEngine::*handler)()) {
        const int handle = FTimerList->Add([this, handler](TComponent*) { (this->*handler)(); }, 1000, true);
        event = FTimerList->ItemByHandle(handle);
        event->SetName(name);
    };
    makeEvent(FMonitorFolders, "tmrMonitorFolders", &JobEngine::MonitorFoldersTimer);
    makeEvent(FProcessJobs, "tmrProcessJobs", &JobEngine::ProcessJobsTimer);
    FPrintSet = new TPrintSet(FComponents.get());
    FPrintSet->SetName("PrintSet");
    FOwnJobs = std::make_unique<TPZStrings>(nullptr);
    FJobs = FOwnJobs.get();
    // The busy flags are clear. The printer that is current at start is the default destination
    // (FStartPrinter stays -1): no job has chosen one yet, so the scheduler is not asked for its
    // list of printers before a job needs it.
    // The translator, first in the user's language.
    FLocaleInfo = std::make_unique<LocaleInfo>();
    // Saved printer settings have their initial values; the profile file lies beside the program.
    FProfileFilePath = FLocaleInfo->GetAppDir() + "kestrelixpro.dat";
    FLockMarker = "_kx@lk_";
    // The profile list destroys its profiles with itself.
    FProfiles = std::make_unique<SettingsLL>();
    // One server a program folder: a second one would print the first one's jobs again and write
    // over its journal. It ends before it changes anything there.
    int lockError = 0;
    FProgramLock = TFolderLock::Take(FLocaleInfo->GetAppDir(), lockError);
    if (!FProgramLock && lockError == EWOULDBLOCK) {
        try {
            LoadSettings(); // for the error log's folder
        } catch (...) {
            // The profile file is the other server's to write.
        }
        const std::string message = "Another server runs with this program folder (its profiles and job "
                                    "journal); this one does not start.";
        WriteErrorLog(message, FLocaleInfo->GetAppDir());
        throw EInvalidOperation(message + " (" + FLocaleInfo->GetAppDir() + ")");
    }
    // Settings and profiles; a missing or damaged profile file is written back with the profiles
    // read so far. A failure of that write ends the construction.
    try {
        LoadSettings();
    } catch (...) {
        SaveSettings();
    }
    // The language of the settings.
    FLocaleInfo->Load(FLanguage.c_str());
    // What an earlier run handed to the scheduler and did not see end.
    FJournal = std::make_unique<PrintJournal>(
        FLocaleInfo->GetAppDir() + "kestrelixpro.jnl",
        [this](const std::string& message, const std::string& subject) { WriteErrorLog(message, subject); });
    if (FJournal->Subscription().Scheduler == SchedulerName())
        FSubscription = FJournal->Subscription().Id;
    FWatch = std::make_unique<CollectionWatch>();
    // A document that a killed server was drawing left its spool file behind, and a conversion of
    // the office program its private folder.
    RemoveStaleSpoolFiles();
    RemoveStaleOfficeFolders();
    if (!CodecLogEngine) {
        CodecLogEngine = this;
        PreviousMessageHandler = qInstallMessageHandler(RouteCodecMessages);
    }
}

JobEngine::~JobEngine() {
    // No notification reaches a half-destroyed engine.
    FFolderWatch.reset();
    if (CodecLogEngine == this) {
        qInstallMessageHandler(PreviousMessageHandler);
        CodecLogEngine = nullptr;
    }
    // The timer list must not fire into a half-destroyed engine.
    if (FTimerList)
        FTimerList->SetActive(false);
    if (FWordApp) {
        try {
            FWordApp->Quit();
        } catch (...) {
            // Quitting the word processor may fail; the engine goes all the same.
        }
    }
    FWordApp.reset();
    // With nothing left at the scheduler, its events are no longer wanted.
    if (FSubscription > 0 && FSubmitted.empty())
        EndJobEvents(FSubscription);
    FComponents.reset();
    FProfiles.reset();
    FLocaleInfo.reset();
}

std::string JobEngine::Tr(const std::string& key, const std::string& defaultText) const {
    return FLocaleInfo ? FLocaleInfo->Translate(Section, key, defaultText) : defaultText;
}

void JobEngine::Status(const std::string& text, bool now) {
    if (OnStatus)
        OnStatus(text, now);
}

// ---- settings -------------------------------------------------------------------------------

void JobEngine::LoadSettings() {
    const bool wasActive = FTimerList->GetActive();
    const bool monitorEnabled = FMonitorFolders->GetEnabled();
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        try {
            if (reg.OpenKey(SettingsKey, false)) {
                FErrorPath = reg.ReadString("ErrorPath");
                FMonitorFolders->SetInterval(reg.ReadInteger("PollSecs") * 1000);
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
    // Other patterns or printers may take files that the folders held unchanged: every folder is
    // read again.
    if (FWatch)
        FWatch->ForgetFolders();
    FFoldersChanged = true;
    FTimerList->SetActive(wasActive);
    if (FMonitorFolders->GetEnabled() != monitorEnabled)
        FMonitorFolders->SetEnabled(monitorEnabled);
    // A sleeping main loop looks at the folders again.
    WakeUp();
}

void JobEngine::SaveSettings() {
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

TGeneralSettings JobEngine::CurrentSettings() const {
    TGeneralSettings values;
    values.ErrorLogDir = FErrorPath;
    values.PollSecs = FMonitorFolders->GetInterval() / 1000;
    values.MaxInSpoolers = FSpoolerLimit;
    values.Language = FLanguage;
    DynString name;
    for (QLinkEntry* e = FProfiles->First(); e; e = e->NextEntry())
        values.ProfileNames.push_back(static_cast<SettingsLLEntry*>(e)->GetField(sfName, name));
    return values;
}

void JobEngine::ApplySettings(const TGeneralSettings& values) {
    const bool wasActive = FTimerList->GetActive();
    const bool monitorEnabled = FMonitorFolders->GetEnabled();
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKey(SettingsKey, true)) {
            FErrorPath = values.ErrorLogDir;
            reg.WriteString("ErrorPath", FErrorPath);
            FMonitorFolders->SetInterval(static_cast<int>(values.PollSecs * 1000));
            reg.WriteInteger("PollSecs", static_cast<int>(values.PollSecs));
            FSpoolerLimit = static_cast<int>(values.MaxInSpoolers);
            reg.WriteInteger("MaxInSpoolers", FSpoolerLimit);
            FLanguage = values.Language;
            reg.WriteString("Language", FLanguage);
        }
    }
    FTimerList->SetActive(wasActive);
    if (FMonitorFolders->GetEnabled() != monitorEnabled)
        FMonitorFolders->SetEnabled(monitorEnabled);
    SaveSettings();
    try {
        LoadSettings();
    } catch (...) {
        WriteErrorLog("Cannot read the profile file", FProfileFilePath);
    }
    FJobs->Clear();
    CollectJobs(true);
}

std::string JobEngine::ErrorLogFolder() const {
    // Without a folder of its own the log goes beside the profile file, which the server writes
    // too, never to the file system's root.
    if (!FErrorPath.empty())
        return FErrorPath;
    return FLocaleInfo ? FLocaleInfo->GetAppDir() : ProgramDir();
}

std::string JobEngine::StoredErrorLogFolder() {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    try {
        if (reg.OpenKey(SettingsKey, false))
            if (std::string folder = reg.ReadString("ErrorPath"); !folder.empty())
                return folder;
    } catch (const Exception&) {
        // A value of the wrong type: as if there were none.
    }
    return ProgramDir();
}

// ---- timers ----------------------------------------------------------------------------------

void JobEngine::MonitorFoldersTimer() {
    QueueSleepCheck();
    if ((OnStopCollecting && OnStopCollecting()) || Busy() || FSettingsOpen)
        return;
    FCollecting = true;
    const int rowsBefore = FRowsAdded;
    const bool woken = FWakePending;
    struct Done {
        JobEngine* f;
        ~Done() {
            f->FCollecting = false;
            f->AfterPass();
        }
    } done{this};
    Status(Tr("txtMonitoringFolders", "Monitoring folders.."), true);
    FLastCollection = std::chrono::steady_clock::now();
    CollectJobs(false);
    // New jobs print now, not with the next tick; so do the jobs that wait for the scheduler's
    // answer when files keep coming (each pass starts the timers' periods anew).
    if (FRowsAdded != rowsBefore || (woken && FJobs->Count() > 0))
        QueueProcessJobs();
}

void JobEngine::ProcessJobsTimer() {
    QueueSleepCheck();
    if ((OnStopPrinting && OnStopPrinting()) || Busy() || FSettingsOpen)
        return;
    FPrinting = true;
    struct Done {
        JobEngine* f;
        ~Done() {
            f->FPrinting = false;
            f->AfterPass();
        }
    } done{this};
    Status(Tr("txtProcessingJobs", "Processing jobs.."), false);
    Application()->ProcessMessages();
    ProcessJobs(false, true);
}

void JobEngine::Start() {
    if (!FFolderWatch) {
        FFolderWatch = std::make_unique<FolderWatch>(FLockMarker);
        FFolderWatch->OnFile = [this](const std::string& path, TFolderEvent event) {
            if (event == TFolderEvent::Completed)
                FWatch->MarkCompleted(path);
            else
                FWatch->MarkChanged(path);
        };
        FFolderWatch->OnWake = [this] { FolderChanged(); };
        // A folder whose names changed is read by the next pass: a sleeping main loop wakes.
        FFolderWatch->OnChange = [this] { WakeUp(); };
    }
    WatchFolders();
    FStarted = true;
    if (!FPaused)
        FTimerList->SetActive(true);
    // The first pass runs now, not one poll interval later.
    FolderChanged();
}

void JobEngine::WatchFolders() {
    if (!FFolderWatch)
        return;
    FFoldersChanged = false;
    std::vector<std::string> folders;
    DynString value;
    for (QLinkEntry* e = FProfiles->First(); e; e = e->NextEntry()) {
        const std::string folder = static_cast<SettingsLLEntry*>(e)->GetField(sfFolder, value);
        if (!folder.empty())
            folders.push_back(folder.back() == PathDelim ? folder : folder + PathDelim);
    }
    FFolderWatch->Watch(folders);
}

void JobEngine::FolderChanged() {
    WakeUp();
    FWakePending = true;
    QueueCollection();
}

namespace {

// Runs a pass from the event loop: what escapes it is shown as the timer list shows it.
void RunQueued(const std::function<void()>& pass) {
    try {
        pass();
    } catch (const std::exception& e) {
        Application()->HandleException(e);
    }
}

} // namespace

void JobEngine::QueueOnce(bool& queued, std::function<void()> pass) {
    if (!FStarted || queued)
        return;
    queued = true;
    QTimer::singleShot(0, FComponents.get(), [&queued, pass = std::move(pass)] {
        queued = false;
        RunQueued(pass);
    });
}

void JobEngine::QueueCollection() {
    QueueOnce(FCollectionQueued, [this] {
        // While paused, or while a pass runs, the wake-up waits (Resume, AfterPass).
        if (FWakePending && !FPaused && !Busy())
            MonitorFoldersTimer();
    });
}

void JobEngine::QueueProcessJobs() {
    QueueOnce(FPrintingQueued, [this] {
        if (!FPaused)
            ProcessJobsTimer();
    });
}

void JobEngine::AfterPass() {
    RunDeferredCommands();
    if (FWakePending)
        QueueCollection();
    QueueSleepCheck();
}

void JobEngine::SetSettingsOpen(bool open) {
    FSettingsOpen = open;
    if (!open)
        WakeUp();
    if (!open && FWakePending)
        QueueCollection();
}

void JobEngine::WhenIdle(std::function<void()> command) {
    if (Busy())
        FDeferred.push_back(std::move(command));
    else
        command();
}

void JobEngine::RunDeferredCommands() {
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

void JobEngine::Pause() {
    FPaused = true;
    HoldTimers();
}

void JobEngine::Resume() {
    FPaused = false;
    ReactivateTimers();
    if (FWakePending)
        QueueCollection();
}

// ---- logs ------------------------------------------------------------------------------------

void JobEngine::WriteErrorLog(const std::string& message, const std::string& subject) {
    AppendErrorLogLine(ErrorLogFolder(), message, subject);
}

void JobEngine::GiveBackMemory() {
    // The heap keeps what a document's pages freed for the next pages (see the printer); once the
    // job is over, the idle server need not hold it. Trimming a small heap is not worth its walk.
    constexpr std::size_t Worth = 16 << 20;
    if (mallinfo2().fordblks > Worth)
        malloc_trim(0);
}

void JobEngine::Refuse(const std::string& message, const std::string& subject) {
    WriteErrorLog(message, subject);
    std::fprintf(stderr, "%s\n", ErrorLogLine(message, subject).c_str());
    std::fflush(stderr);
}

void JobEngine::AppendPrintLog(const std::string& folder, const std::string& cleanPath) {
    AppendPrintLogLine(folder, cleanPath, ErrorLogFolder(), Waits.PrintLogRetry);
}

void JobEngine::DebugTrace(const std::string&, const std::string&) {}

} // namespace kx
