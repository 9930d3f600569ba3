#include "components/services/OneInstance.h"

#include "platform/Application.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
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
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(LockPath()));
    lock->setStaleLockTime(0); // only a lock of a process that has ended is stale
    if (lock->tryLock(0)) {
        FLock = std::move(lock);
        return;
    }
    FPreviousInstanceFound = lock->error() == QLockFile::LockFailedError;
}

void TPreviousInstance::Release() {
    if (FLock) {
        FLock->unlock();
        FLock.reset();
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
