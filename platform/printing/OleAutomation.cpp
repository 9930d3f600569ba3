#include "platform/printing/OleAutomation.h"

#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/StopSignals.h"
#include "platform/printing/Spooler.h"

#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kx {

Q_LOGGING_CATEGORY(lcOffice, "kx.platform.office")

namespace {

// coreutils' "timeout" stands between the server and the office program as a watch: it makes the
// office's process group, and the server's death (a kill included) reaches it as SIGTERM, which it
// passes on to the whole group. The office program's own launcher leaves its worker running when
// only the launcher dies.
constexpr const char* kWatchProgram = "/usr/bin/timeout";

// The private folders of the conversions: the prefix, the server's process id, '-' and six letters.
constexpr const char* kFolderPrefix = "kx-office-";
// A folder named without a process id (as earlier versions named them) is removed once it is older
// than any conversion lasts.
constexpr auto kUnnamedFolderAge = std::chrono::hours(1);

// Room a conversion takes in the temporary folder beside the PDF: the office program's profile
// (half a megabyte when it is made) and the files it keeps while it works.
constexpr std::uintmax_t OfficeRoom = std::uintmax_t(4) << 20;

// The environment of the office program: the server's, with the temporary folder given. The office
// program keeps folders of its own there (lu*.tmp), which a kill leaves behind.
std::vector<std::string> OfficeEnvironment(const std::string& tempFolder) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("TMPDIR=") && !variable.starts_with("TMP=") &&
            !variable.starts_with("TEMP="))
            environment.emplace_back(variable);
    }
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        environment.push_back(std::string(name) + "=" + tempFolder);
    return environment;
}

// One run of the office program in a process group of its own, with its output in a file and its
// temporary files in the folder given. The group is killed when the run is abandoned (time-out, an
// error, destruction), so no office process outlives it.
class TOfficeRun {
public:
    TOfficeRun(const std::vector<std::string>& command, const std::string& outputFile,
               const std::string& tempFolder, int timeoutMs) {
        std::vector<std::string> args;
        if (::access(kWatchProgram, X_OK) == 0) {
            // The watch's own limit lies beyond ours: it only matters when the server is gone.
            const int seconds = timeoutMs / 1000 + 10;
            args = {kWatchProgram, "--kill-after=5", std::to_string(seconds)};
        }
        args.insert(args.end(), command.begin(), command.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = OfficeEnvironment(tempFolder);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0) {
            if (out >= 0)
                ::close(out);
            if (in >= 0)
                ::close(in);
            throw EOleError("Word.Application: the office program cannot be started");
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
                ::signal(sig, SIG_DFL);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(in);
        if (pid < 0)
            throw EOleError("Word.Application: the office program cannot be started");
        // Also here, so that a kill right after the start reaches the whole group.
        ::setpgid(pid, pid);
        FPid = pid;
    }

    ~TOfficeRun() { Stop(); }
    TOfficeRun(const TOfficeRun&) = delete;
    TOfficeRun& operator=(const TOfficeRun&) = delete;

    // Waits for the end; false when the time ran out or the program stops (the run is then stopped).
    bool Wait(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (FPid > 0) {
            siginfo_t info{};
            // Seen without reaping: the group keeps its number while its leader is a zombie, so
            // the kill below reaches only processes of this run.
            if (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == FPid) {
                // A run ended by a signal reports 128 and its number, as a shell does.
                FExited = info.si_code == CLD_EXITED;
                FExitCode = FExited ? info.si_status : 128 + info.si_status;
                Stop();
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline || StopRequested()) {
                Stop();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    bool Succeeded() const { return FExited && FExitCode == 0; }
    int ExitCode() const { return FExitCode; }

private:
    // Kills what is left of the group and reaps the leader.
    void Stop() {
        if (FPid <= 0)
            return;
        ::kill(-FPid, SIGKILL);
        ::kill(FPid, SIGKILL);
        while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
    }

    pid_t FPid = -1;
    bool FExited = false;
    int FExitCode = -1;
};

// The office program's private folder for one conversion: its profile (of our own, so that
// another office instance of the user, or of another server, neither takes the document over nor
// hands its state to us), its temporary folder, the link through which it reads the document and
// the PDF it writes.
// It goes with everything in it once the conversion is over, done or failed: no conversion
// leaves anything in the temporary folder, and none finds the state of an earlier one.
class TOfficeFolder {
public:
    // raiseNoRoom is called when the temporary folder's disk has no room for the folder.
    explicit TOfficeFolder(const std::function<void()>& raiseNoRoom) {
        // Named after the process, so that a start removes what a killed server left behind.
        std::string pattern = (std::filesystem::temp_directory_path() /
                               (kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX"))
                                  .string();
        if (!::mkdtemp(pattern.data())) {
            if (errno == ENOSPC || errno == EDQUOT)
                raiseNoRoom();
            throw EOleError("Word.Application: cannot create the office profile");
        }
        FPath = pattern;
    }
    ~TOfficeFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TOfficeFolder(const TOfficeFolder&) = delete;
    TOfficeFolder& operator=(const TOfficeFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// The room on the disk of the temporary folder that a program may still take; the most there is
// when it cannot be told.
std::uintmax_t FreeRoom(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    return ec ? std::numeric_limits<std::uintmax_t>::max() : space.available;
}

// The office program's own words on a failure ("Error: source file could not be loaded").
std::string OfficeError(const std::string& outputFile) {
    std::ifstream in(outputFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Error", 0) == 0)
            return line;
    return {};
}

} // namespace

int RemoveStaleOfficeFolders() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        return 0;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        // Only a folder of this user's, never a link: the temporary folder is everyone's.
        if (name.rfind(kFolderPrefix, 0) != 0 || ::lstat(it->path().c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const std::string rest = name.substr(std::strlen(kFolderPrefix));
        const bool unnamed = rest.size() == 6 && rest.find('-') == std::string::npos;
        const auto age =
            std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
        if (LeftByEndedProcess(name, kFolderPrefix) || (unnamed && age > kUnnamedFolderAge))
            stale.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& folder : stale) {
        std::error_code error;
        removed += fs::remove_all(folder, error) > 0 && !error ? 1 : 0;
    }
    return removed;
}

std::string FindOfficeProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice")).toStdString();
}

std::unique_ptr<TWordApplication> CreateOleObject(const std::string& className) {
    if (!SameText(className, "Word.Application"))
        throw EOleSysError("Invalid class string");
    std::string program = FindOfficeProgram();
    if (program.empty())
        throw EOleSysError("Invalid class string");
    return std::make_unique<TWordApplication>(std::move(program));
}

TWordApplication::TWordApplication(std::string program) : FProgram(std::move(program)) {}

void TWordApplication::DocumentsOpen(const std::string& path) {
    if (!FileExists(path) || ::access(path.c_str(), R_OK) != 0)
        throw EOleError("Word.Application: cannot open the document " + path);
    FDocument = ExpandFileName(path);
}

std::string TWordApplication::ConvertToPdf(const std::filesystem::path& work) {
    // The office program tells the format by the name's extension first; the job's locked name
    // has none, so it sees the document through a link named "job.doc" and writes "job.pdf".
    const std::filesystem::path link = work / "documents" / "job.doc";
    const std::filesystem::path outDir = work / "pdf";
    const std::filesystem::path pdf = outDir / "job.pdf";
    const std::filesystem::path temp = work / "tmp";
    std::error_code ec;
    std::filesystem::create_directories(link.parent_path(), ec);
    std::filesystem::create_directories(outDir, ec);
    std::filesystem::create_directories(temp, ec);
    std::filesystem::create_symlink(FDocument, link, ec);
    if (ec)
        throw EOleError("Word.Application: cannot open the document " + FDocument);

    const std::string profileUrl =
        QUrl::fromLocalFile(QString::fromStdString((work / "user").string())).toString().toStdString();
    const std::string output = (work / "office.log").string();
    bool finished = false;
    bool succeeded = false;
    int exitCode = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        TOfficeRun office({FProgram, "-env:UserInstallation=" + profileUrl, "--headless", "--norestore",
                           "--nologo", "--nodefault", "--nolockcheck", "--convert-to", "pdf", "--outdir",
                           outDir.string(), link.string()},
                          output, temp.string(), PrintTimeoutMs);
        finished = office.Wait(PrintTimeoutMs);
        succeeded = office.Succeeded();
        exitCode = office.ExitCode();
        // The office program that crashed (ended by a signal: 128 and its number) gets one more
        // try: it does so now and then on a busy machine.
        const bool crashed = finished && !succeeded && exitCode > 128;
        if (!crashed || attempt == 2)
            break;
        qCWarning(lcOffice, "The office program crashed on %s (exit code %d); it is tried once more.",
                  FDocument.c_str(), exitCode);
        std::filesystem::remove(pdf, ec);
    }
    if (!finished)
        throw EOleError("Word.Application: the office program did not finish " + FDocument + " within " +
                        std::to_string((PrintTimeoutMs + 999) / 1000) + " s and was stopped");
    const std::string said = OfficeError(output);
    if (!succeeded)
        throw EOleError("Word.Application: the office program failed on " + FDocument + " (exit code " +
                        std::to_string(exitCode) + ")" + (said.empty() ? "" : ": " + said));
    // The office program ends without error also when it could not load the document.
    if (!std::filesystem::is_regular_file(pdf, ec) || std::filesystem::file_size(pdf, ec) == 0)
        throw EOleError("Word.Application: the office program cannot read " + FDocument +
                        (said.empty() ? "" : ": " + said));
    return pdf.string();
}

void TWordApplication::PrintOut() {
    if (FDocument.empty())
        throw EOleError("Word.Application: no document is open");
    // What the office program opens is its to decide (a WordPerfect or a text file named .doc
    // prints as it reads it); an empty file holds no document.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(FDocument, sizeError);
    if (size == 0 && !sizeError)
        throw EOleError("Word.Application: " + FDocument + " is empty: it holds no document");

    // The conversion needs room in the temporary folder: for the office program's profile and its
    // own files, and for the PDF, about as large as the document. Without it the office program
    // fails in ways of its own (an exit code, a PDF it "cannot" write); the document is not at
    // fault and waits, as a job does for a full spool, until the disk has room. A disk on which a
    // conversion failed for want of room is not tried again before it has more room than then.
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    const std::uintmax_t needed = OfficeRoom + (sizeError ? 0 : size);
    const auto raiseNoRoom = [&] {
        throw EPrinterUnavailable(
            "The disk of the temporary folder " + temp.string() + " is full: the office program needs " +
            std::to_string((needed + (1u << 20) - 1) >> 20) + " MB there to convert the document.");
    };
    const std::uintmax_t room = FreeRoom(temp);
    if (room < needed || (FRoomLacking > 0 && room <= FRoomLacking))
        raiseNoRoom();
    const TOfficeFolder work(raiseNoRoom);
    std::string pdf;
    try {
        pdf = ConvertToPdf(work.Path());
    } catch (const EOleError&) {
        // Measured before the office program's files go with the folder: they took what there was.
        if (FreeRoom(temp) < needed) {
            // A room that could not be told before is no mark to wait for.
            FRoomLacking = room == std::numeric_limits<std::uintmax_t>::max() ? 0 : room;
            raiseNoRoom();
        }
        throw;
    }
    FRoomLacking = 0;
    try {
        // The empty name is the user's default destination.
        // The format is named: the scheduler would otherwise type the PDF by its title's extension.
        FLastJobId =
            SubmitPrintFile(pdf, FActivePrinter, JobTitle.empty() ? ExtractFileName(FDocument) : JobTitle,
                            "application/pdf", {});
    } catch (const EPrinterUnavailable&) {
        throw; // the job waits (a printer away, no room, no record of it): not a failure of its own
    } catch (const Exception& e) {
        throw EOleError("Word.Application: printing failed: " + e.Message());
    }
}

void TWordApplication::ActiveDocumentClose() {
    if (FDocument.empty())
        throw EOleError("Word.Application: no document is open");
    FDocument.clear();
}

void TWordApplication::Quit() {
    FDocument.clear();
}

} // namespace kx
