#include "components/services/OneInstance.h"

#include "platform/core/Application.h"
#include "platform/core/Files.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kx {

std::string DefaultApplicationTitle() {
    std::string name = ExtractFileName(Application()->ExeName());
    if (const size_t dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

std::string InstanceRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && DirectoryExists(runtime))
        return ExcludeTrailingPathDelimiter(runtime);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestrelix-runtime-" + std::to_string(::getuid()));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    return folder.string();
}

TPreviousInstance& TPreviousInstance::Instance() {
    static TPreviousInstance instance;
    return instance;
}

TPreviousInstance::~TPreviousInstance() {
    Release();
}

std::string TPreviousInstance::LockPath() const {
    return InstanceRuntimeFolder() + "/" + FName + ".lock";
}

std::string TPreviousInstance::SocketPath() const {
    return InstanceRuntimeFolder() + "/" + FName + ".sock";
}

void TPreviousInstance::Check(const std::string& name) {
    if (FChecked)
        return;
    FChecked = true;
    FName = name.empty() ? DefaultApplicationTitle() : name;
    if (FName.empty())
        FName = "kestrelix";
    // The lock is the kernel's lock on the file, not the file itself: nothing is written to disk
    // and waited for at start, and a lock of a process that has ended is free again.
    const std::string path = LockPath();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A lock file that cannot be written (another user's, on a read-only disk) can still be locked;
    // its lines then name no one. Where there is none, why it could not be made is the reason.
    if (const int error = errno; fd < 0 && (error == EACCES || error == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        errno = fd < 0 && errno == ENOENT ? error : errno;
    }
    if (fd < 0) {
        FLockFailure = std::strerror(errno);
        return;
    }
    int result;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) {
        // Whose lock it is, for a later start and for a person who looks: the process id and the
        // program folder, a line each.
        const std::string holder = std::to_string(::getpid()) + "\n" + ProgramDir() + "\n";
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, holder.data(), holder.size(), 0) < 0) {
            // The lines are only information.
        }
        FLockFd = fd;
        return;
    }
    FPreviousInstanceFound = errno == EWOULDBLOCK;
    if (!FPreviousInstanceFound)
        FLockFailure = std::strerror(errno);
    ::close(fd);
}

std::string TPreviousInstance::Holder() const {
    // A holder that has just taken the lock writes its lines a moment later; until then the file
    // is empty or still names an instance that has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        std::ifstream file(LockPath());
        std::string pid, folder;
        std::getline(file, pid);
        std::getline(file, folder);
        const bool number =
            !pid.empty() && pid.size() < 10 && pid.find_first_not_of("0123456789") == std::string::npos;
        const pid_t process = number ? static_cast<pid_t>(std::stol(pid)) : 0;
        if (process > 0 && (::kill(process, 0) == 0 || errno == EPERM))
            return "process " + pid + (folder.empty() ? std::string() : ", program folder " + folder);
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TPreviousInstance::Release() {
    // The file stays: a later start that opened it already must find the lock it takes on it.
    if (FLockFd >= 0) {
        ::close(FLockFd);
        FLockFd = -1;
    }
}

bool PreviousInstanceFound() {
    TPreviousInstance::Instance().Check();
    return TPreviousInstance::Instance().PreviousInstanceFound();
}

TOneInstance::TOneInstance(TComponent* owner) : TComponent(owner) {
    TPreviousInstance& previous = TPreviousInstance::Instance();
    if (!previous.Checked())
        return; // a program that does not guard itself (a test) neither hands over nor listens
    if (previous.PreviousInstanceFound()) {
        HandOver();
        Application()->Terminate();
        return;
    }
    // We hold the lock, so a socket left at the path belongs to an instance that has ended.
    const QString path = QString::fromStdString(previous.SocketPath());
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return;
    connect(server.get(), &QLocalServer::newConnection, this, &TOneInstance::Answer);
    FServer = std::move(server);
}

TOneInstance::~TOneInstance() {
    if (FServer) {
        FServer->close();
        FServer.reset();
    }
}

void TOneInstance::Answer() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine().trimmed();
            if (request == "show" && OnShowRequest)
                OnShowRequest();
            socket->write("ok\n");
            socket->flush();
        });
    }
}

bool TOneInstance::HandOver(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(TPreviousInstance::Instance().SocketPath()));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("show\n");
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine().trimmed() == "ok";
}

} // namespace kx
