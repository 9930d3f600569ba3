// Feeds arbitrary server answers to the POP3 and SMTP clients as a mail server on loopback gives
// them: the bytes are the server's replies, one after another, separated by zero bytes (each gets
// the line end, or for a listing or message the closing "." line, that a reply ends with). A POP3
// session (greeting, login, listing, unique id, message, header, delete, quit) and then an SMTP
// session (greeting, HELO, sender, recipient, data, quit) take them in turn; when they run out the
// server hangs up. Whatever the answers, the clients end each step with a result or one of their
// own errors, within their bounds.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_mail_answers
//   cp -r tests/fuzz/corpus/mail_answers /tmp/mail-answers-corpus
//   build-fuzz/tests/kx_fuzz_mail_answers /tmp/mail-answers-corpus -max_total_time=600 -max_len=4096
#include "FuzzApplication.h"
#include "mail/POP3Client.h"
#include "mail/SMTPClient.h"
#include "platform/core/AllocationBudget.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A server on loopback that answers each command (and each message's data) with the next reply.
class AnsweringServer {
public:
    AnsweringServer() {
        if (!FServer.listen(QHostAddress::LocalHost, 0))
            std::abort();
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] { Accept(); });
    }
    int Port() const { return FServer.serverPort(); }
    void Script(std::vector<std::string> replies) {
        FReplies = std::move(replies);
        FNext = 0;
    }

private:
    void Accept() {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            if (FSocket)
                FSocket->deleteLater();
            FSocket = socket;
            FBuffer.clear();
            FInData = false;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
            Answer("\r\n"); // the greeting
        }
    }

    void Read(QTcpSocket* socket) {
        if (socket != FSocket)
            return;
        FBuffer += socket->readAll().toStdString();
        for (;;) {
            if (FInData) {
                const size_t end = FBuffer.find("\r\n.\r\n");
                if (end == std::string::npos)
                    return;
                FBuffer.erase(0, end + 5);
                FInData = false;
                Answer("\r\n");
                continue;
            }
            const size_t end = FBuffer.find("\r\n");
            if (end == std::string::npos)
                return;
            const std::string command = FBuffer.substr(0, end);
            FBuffer.erase(0, end + 2);
            const bool listing = command.rfind("LIST", 0) == 0 || command.rfind("RETR", 0) == 0 ||
                                 command.rfind("TOP", 0) == 0;
            FInData = command.rfind("DATA", 0) == 0;
            Answer(listing ? "\r\n.\r\n" : "\r\n");
        }
    }

    // The next reply with its ending; none left, the server hangs up. A client that waits for more
    // than a reply holds is let go by the server hanging up soon after.
    void Answer(const std::string& ending) {
        QPointer<QTcpSocket> socket = FSocket;
        if (FNext >= FReplies.size()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(QByteArray::fromStdString(FReplies[FNext++] + ending));
        const std::size_t answered = FNext;
        QTimer::singleShot(50, socket, [this, socket, answered] {
            if (socket && socket == FSocket && FNext == answered)
                socket->disconnectFromHost();
        });
    }

    QTcpServer FServer;
    QPointer<QTcpSocket> FSocket;
    std::vector<std::string> FReplies;
    std::size_t FNext = 0;
    std::string FBuffer;
    bool FInData = false;
};

} // namespace

// No buffer beyond 64 MiB.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(64) << 20);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    if (size > 1 << 16)
        return 0;
    fuzz::EnsureApplication("kx_fuzz_mail_answers");
    static AnsweringServer server;
    std::vector<std::string> replies(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            replies.emplace_back();
        else
            replies.back() += char(data[i]);
    }
    server.Script(replies);

    try {
        TPOP3Client pop(nullptr);
        pop.SetHost("127.0.0.1");
        pop.SetPort(server.Port());
        pop.SetUserName("user");
        pop.SetPassword("secret");
        pop.SetTimeOut(5);
        if (pop.Connect() && pop.Login()) {
            (void)pop.GetUIDL(1);
            (void)pop.RetrieveMessage(1);
            (void)pop.RetrieveHeader(1, 3);
            (void)pop.DeleteMessage(1);
        }
        pop.Quit();
        pop.Abort();
    } catch (const Exception&) {
    }
    try {
        TSMTPClient smtp(nullptr);
        smtp.SetHost("127.0.0.1");
        smtp.SetPort(server.Port());
        smtp.SetTimeOut(5);
        if (smtp.Connect())
            (void)smtp.SendStringTo("Subject: x\r\n\r\n.dotted\r\nbody", "a@example.com", "b@example.com");
        smtp.Quit();
        smtp.Abort();
    } catch (const Exception&) {
    }
    return 0;
}
