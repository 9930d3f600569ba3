/*
 * Test helpers that run real mail servers on loopback: a Dovecot POP3 server with a maildir in a
 * temporary folder, and a small aiosmtpd script that stores each received message as a file. Each
 * server class writes its configuration or script into its own folder and starts the program
 * through QProcess. It then polls until a greeting arrives on its port or the process ends, and
 * keeps any failure in FError. POP3 messages are added by writing files straight into the maildir.
 * SMTP messages are collected by watching the inbox for .mail files, and Missing names a program
 * that is not installed.
 */
#include "mail/MailServers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace kx::test {

namespace fs = std::filesystem;

namespace {

const char* const DovecotBinary = "/usr/sbin/dovecot";
// The distribution's interpreter, where its packaged aiosmtpd lives (a python3 earlier on the
// PATH may be another installation without it).
const char* const PythonBinary = "/usr/bin/python3";

// Falls back to the numeric id when the user database has no entry.
std::string UserName(uid_t uid) {
    passwd* entry = getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

std::string ReadIfExists(const fs::path& path) {
    std::error_code ec;
    // The error_code overload keeps fs::exists from throwing, so an uncheckable path also reads as
    // empty.
    return fs::exists(path, ec) ? ReadFileBytes(path) : std::string();
}

// Reads the greeting of a server on loopback; true when it begins with the expected text.
bool Greets(int port, const char* expected) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(2000))
        return false;
    QByteArray greeting;
    // Keeps reading until a line end arrives or two seconds pass with no data, which joins a
    // greeting that arrives in pieces.
    while (!greeting.contains('\n') && socket.waitForReadyRead(2000))
        greeting += socket.readAll();
    socket.abort();
    return greeting.startsWith(expected);
}

// Waits until the server process answers, for as long as only a hang takes; false at once when
// the process ends.
bool AnswersWhileRunning(QProcess& process, const std::function<bool()>& answers) {
    bool answered = false;
    WaitUntil(
        [&] {
            // A process that has ended ends the wait with answered still false.
            if (process.state() == QProcess::NotRunning)
                return true;
            answered = answers();
            return answered;
        },
        ServerStillMs, [&] { process.waitForFinished(50); }); // also notices a server that gave up
    return answered;
}

// The test's own servers are asked to end, and killed when they do not.
void StopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Twenty seconds for an orderly end, then a kill with up to five more seconds to reap it.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Each DATA writes the sender, the tab-joined recipients and the raw content to a .part file, then
// renames it to msgNNNNN.mail, so a reader never sees a half-written .mail. The port the system
// picks is published the same way, with port.part renamed to port.
const char* const SmtpScript = R"PY(
import asyncio, os, sys
from aiosmtpd.smtp import SMTP

folder = sys.argv[1]

class Keeper:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(folder, 'msg%05d' % self.count)
        with open(base + '.part', 'wb') as f:
            f.write(envelope.mail_from.encode() + b'\n')
            f.write('\t'.join(envelope.rcpt_tos).encode() + b'\n')
            f.write(envelope.original_content)
        os.rename(base + '.part', base + '.mail')
        return '250 OK'

async def main():
    keeper = Keeper()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(keeper, hostname='kx-test'), '127.0.0.1', 0)
    port = server.sockets[0].getsockname()[1]
    with open(os.path.join(folder, 'port.part'), 'w') as f:
        f.write(str(port))
    os.rename(os.path.join(folder, 'port.part'), os.path.join(folder, 'port'))
    await asyncio.Event().wait()

asyncio.run(main())
)PY";

} // namespace

int FreeLoopbackPort() {
    // Listens on port 0 to learn a free port and closes again on return, so another program may
    // take the port before the server binds it; 0 means listen failed.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// ---- POP3 ---------------------------------------------------------------------------------------

std::string Pop3Server::Missing() {
    if (access(DovecotBinary, X_OK) != 0)
        return "Dovecot's POP3 server is not installed (Debian package dovecot-pop3d)";
    return {};
}

Pop3Server::Pop3Server() {
    // Up to three tries; after the last failure FError keeps its reason.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (Start())
            return;
}

Pop3Server::~Pop3Server() {
    if (FProcess)
        StopProcess(*FProcess);
}

std::string Pop3Server::Log() const {
    return ReadIfExists(FDir.Path() / "dovecot.log");
}

bool Pop3Server::Start() {
    // Stopping the previous process first lets a retry reuse the same folder.
    if (FProcess)
        StopProcess(*FProcess);
    FError.clear();
    const fs::path root = FDir.Path();
    // Group and others may read and enter the folder, so server processes running as other users
    // can reach the files inside.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* sub : {"run", "state", "mail"})
        fs::create_directories(root / sub);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(root / "mail" / User / sub);
    // One passwd-file entry with the password stored as PLAIN.
    WriteFileBytes(root / "passwd", std::string(User) + ":{PLAIN}" + Password + "\n");

    // Dovecot refuses to run its login processes or to open mailboxes as root. Run as root, it uses
    // its own unprivileged users from the package and the mailbox belongs to the "dovecot" user; run
    // as anyone else, every process stays that user.
    const bool root_user = geteuid() == 0;
    std::string loginUser, internalUser, internalGroup;
    uid_t mailUid = geteuid();
    gid_t mailGid = getegid();
    if (root_user) {
        passwd* dovecot = getpwnam("dovecot");
        if (!dovecot || !getpwnam("dovenull")) {
            FError = "the users dovecot and dovenull of the dovecot-core package are missing";
            return false;
        }
        loginUser = "dovenull";
        internalUser = "dovecot";
        mailUid = dovecot->pw_uid;
        mailGid = dovecot->pw_gid;
    } else {
        loginUser = internalUser = UserName(geteuid());
        group* own = getgrgid(getegid());
        internalGroup = own ? own->gr_name : std::to_string(getegid());
    }
    FMailUid = mailUid;
    FMailGid = mailGid;
    // The maildir and everything in it go to the mail user. A failing chown is recorded only when
    // running as root.
    for (const auto& entry : fs::recursive_directory_iterator(root / "mail"))
        if (chown(entry.path().c_str(), mailUid, mailGid) != 0 && root_user)
            FError = "cannot hand the mailbox to the mail user";
    if (chown((root / "mail").c_str(), mailUid, mailGid) != 0 && root_user)
        FError = "cannot hand the mailbox to the mail user";

    // The port is picked before the configuration is written. If it is taken in between, no
    // greeting arrives and the constructor tries again.
    FPort = FreeLoopbackPort();
    std::ostringstream conf;
    conf << "base_dir = " << (root / "run").string() << "\n"
         << "state_dir = " << (root / "state").string() << "\n"
         << "log_path = " << (root / "dovecot.log").string() << "\n"
         << "protocols = pop3\n"
         << "listen = 127.0.0.1\n"
         << "ssl = no\n"
         << "disable_plaintext_auth = no\n"
         << "auth_mechanisms = plain\n"
         << "default_login_user = " << loginUser << "\n"
         << "default_internal_user = " << internalUser << "\n"
         << "first_valid_uid = 1\n"
         << "first_valid_gid = 1\n"
         << "mail_location = maildir:" << (root / "mail").string() << "/%u\n"
         << "pop3_uidl_format = %08Xu%08Xv\n"
         << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " << (root / "passwd").string()
         << "\n}\n"
         << "userdb {\n  driver = static\n  args = uid=" << mailUid << " gid=" << mailGid
         << " home=" << (root / "mail").string() << "/%u\n}\n"
         << "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = "
         << FPort << "\n  }\n}\n"
         << "service anvil {\n  chroot =\n}\n";
    // Without root, the internal group and the auth worker's user are also set to the caller's
    // own.
    if (!root_user)
        conf << "default_internal_group = " << internalGroup << "\n"
             << "service auth-worker {\n  user = " << internalUser << "\n}\n";
    WriteFileBytes(root / "dovecot.conf", conf.str());

    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->start(DovecotBinary, {"-F", "-c", QString::fromStdString((root / "dovecot.conf").string())});
    if (!FProcess->waitForStarted(ServerStillMs)) {
        FError = "dovecot did not start";
        return false;
    }
    // Success only once the +OK greeting arrives; otherwise the error carries the process output
    // and the log.
    if (AnswersWhileRunning(*FProcess, [&] { return Greets(FPort, "+OK"); }))
        return true;
    FError =
        "dovecot does not answer: " + FProcess->readAll().toStdString() + ReadIfExists(root / "dovecot.log");
    return false;
}

void Pop3Server::AddMessage(const std::string& text) {
    // Dovecot numbers new messages by the time stamp at the start of the file name.
    ++FAdded;
    // FAdded counts from 1, so the first file is 1700000001.kx1.test and each later message gets a
    // larger stamp.
    fs::path file = FDir.Path() / "mail" / User / "new" /
                    (std::to_string(1700000000 + FAdded) + ".kx" + std::to_string(FAdded) + ".test");
    WriteFileBytes(file, text);
    if (chown(file.c_str(), FMailUid, FMailGid) != 0 && geteuid() == 0)
        FError = "cannot hand a message to the mail user";
}

int Pop3Server::StoredCount() const {
    int count = 0;
    for (const char* sub : {"cur", "new"}) {
        std::error_code ec;
        // Counts entries in cur and new. Through the error code, an absent or unreadable folder
        // counts as zero instead of throwing.
        for (const auto& entry : fs::directory_iterator(FDir.Path() / "mail" / User / sub, ec)) {
            (void)entry;
            ++count;
        }
    }
    return count;
}

// ---- SMTP ---------------------------------------------------------------------------------------

std::string SmtpServer::Missing() {
    if (access(PythonBinary, X_OK) != 0)
        return "python3 is not installed";
    // Runs the interpreter once to see whether the module imports.
    ToolResult probe = RunTool(PythonBinary, {"-c", "import aiosmtpd"});
    if (probe.ExitCode != 0)
        return "aiosmtpd is not installed (Debian package python3-aiosmtpd)";
    return {};
}

SmtpServer::SmtpServer() {
    const fs::path root = FDir.Path();
    fs::create_directories(root / "inbox");
    WriteFileBytes(root / "server.py", SmtpScript);
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->start(PythonBinary, {QString::fromStdString((root / "server.py").string()),
                                   QString::fromStdString((root / "inbox").string())});
    if (!FProcess->waitForStarted(ServerStillMs)) {
        FError = "the SMTP server did not start";
        return;
    }
    // The port is unknown until the script writes its port file. Once that file appears it is
    // read, parsed and removed, and every later try looks for the 220 greeting.
    const bool answers = AnswersWhileRunning(*FProcess, [&] {
        if (FPort == 0) {
            const std::string port = ReadIfExists(root / "inbox" / "port");
            if (port.empty())
                return false;
            FPort = std::stoi(port);
            fs::remove(root / "inbox" / "port");
        }
        return Greets(FPort, "220");
    });
    if (!answers)
        FError = "the SMTP server does not answer: " + Log();
}

std::string SmtpServer::Log() const {
    // readAll consumes the output, so FLog accumulates everything read so far.
    if (FProcess)
        FLog += FProcess->readAll().toStdString();
    return FLog;
}

SmtpServer::~SmtpServer() {
    if (FProcess)
        StopProcess(*FProcess);
}

std::vector<ReceivedMail> SmtpServer::WaitForMessages(size_t count) {
    const fs::path inbox = FDir.Path() / "inbox";
    std::vector<fs::path> files;
    // Goal check: collects the finished .mail files and is satisfied once there are at least
    // count.
    auto look = [&] {
        files.clear();
        for (const auto& entry : fs::directory_iterator(inbox))
            if (entry.path().extension() == ".mail")
                files.push_back(entry.path());
        return files.size() >= count;
    };
    // What the server is writing: its files and their sizes.
    auto mark = [&] {
        std::string seen;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(inbox, ec))
            seen += entry.path().filename().string() + " " + std::to_string(entry.file_size(ec)) + "\n";
        return seen;
    };
    // look is the goal and mark is the snapshot of file names and sizes; events are processed
    // between tries.
    WaitWhileChanging(look, mark, ServerStillMs, [] { QCoreApplication::processEvents(); });
    // The zero-padded counter in the names makes name order the order of arrival.
    std::sort(files.begin(), files.end());
    std::vector<ReceivedMail> mails;
    for (const fs::path& file : files) {
        std::string bytes = ReadFileBytes(file);
        ReceivedMail mail;
        // The script's layout is a sender line, a tab-separated recipients line, then the raw
        // message.
        size_t first = bytes.find('\n');
        size_t second = bytes.find('\n', first + 1);
        mail.From = bytes.substr(0, first);
        std::string recipients = bytes.substr(first + 1, second - first - 1);
        std::istringstream list(recipients);
        for (std::string r; std::getline(list, r, '\t');)
            mail.Recipients.push_back(r);
        mail.Data = bytes.substr(second + 1);
        mails.push_back(std::move(mail));
    }
    return mails;
}

} // namespace kx::test
