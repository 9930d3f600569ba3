/*
 * Runs one command-and-reply step at a time over a TCP socket. Talk or ForceState arm a step by
 * clearing the reply, setting Waiting and starting the single-shot time-out, and WaitServer runs
 * the event loop until Waiting drops or ServerResult turns true. Socket signals drive the step
 * from there: SocketRead appends to LastResponse and ends the step once the reply ends with
 * WaitFor, and OnEndOfData then judges the reply. SocketError, TimerExpired and SocketDisconnected
 * end it early. Exchange and OpenAndGreet bundle these calls for the clients.
 */
#include "mail/SocketTalk.h"

#include "mail/MailCodecs.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace kx {

namespace {

// An empty tail matches any string, which is what lets an empty WaitFor end a step on the first
// data.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TSocketTalk::TSocketTalk(TComponent* owner)
    : TComponent(owner), FSocket(std::make_unique<QTcpSocket>()), FTimer(std::make_unique<QTimer>()) {
    FTimer->setSingleShot(true);
    QObject::connect(FTimer.get(), &QTimer::timeout, this, [this] { TimerExpired(); });
    QObject::connect(FSocket.get(), &QTcpSocket::readyRead, this, [this] { SocketRead(); });
    // Clearing the flag once connected makes a later RemoteHostClosedError count as a hang-up
    // rather than a failed connection.
    QObject::connect(FSocket.get(), &QTcpSocket::connected, this, [this] { FConnecting = false; });
    QObject::connect(FSocket.get(), &QTcpSocket::disconnected, this, [this] { SocketDisconnected(); });
    QObject::connect(FSocket.get(), &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError error) { SocketError(error); });
}

TSocketTalk::~TSocketTalk() {
    // Closing the socket must not call back into handlers of a client that is going away.
    FSocket->disconnect(this);
    FTimer->disconnect(this);
    FSocket->abort();
}

// A pending host lookup counts as open, so OpenAndGreet refuses a second open while one is still
// under way.
bool TSocketTalk::SocketOpen() const {
    auto state = FSocket->state();
    return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ConnectingState ||
           state == QAbstractSocket::HostLookupState;
}

bool TSocketTalk::SocketConnected() const {
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TSocketTalk::TimerActive() const {
    return FTimer->isActive();
}

void TSocketTalk::Open(const std::string& host, uint16_t port) {
    // Set before connecting, so that an error during the lookup or the handshake is reported as
    // teConnect.
    FConnecting = true;
    if (IsIPAddress(host)) {
        // Dotted numbers (or a bare number) are an address, read as the socket library reads one.
        in_addr address{};
        if (inet_aton(host.c_str(), &address) == 0) {
            FConnecting = false;
            Fail(teConnect);
            return;
        }
        // inet_aton returns network byte order and QHostAddress takes a host-order number. For
        // example, "10.1" is read as 10.0.0.1.
        FSocket->connectToHost(QHostAddress(ntohl(address.s_addr)), port);
    } else {
        FSocket->connectToHost(QString::fromStdString(host), port);
    }
}

void TSocketTalk::Close() {
    FConnecting = false;
    FSocket->abort();
}

void TSocketTalk::StartTimer() {
    // A negative TimeOut is clamped to 0, so the timer fires on the next pass of the event loop.
    // The default of 60 gives 60000 ms.
    FTimer->start(std::max(TimeOut, 0) * 1000);
}

void TSocketTalk::StopTimer() {
    FTimer->stop();
}

void TSocketTalk::Talk(const std::string& data, const std::string& waitFor, TSessionState state) {
    WaitFor = waitFor;
    SessionState = state;
    LastResponse.clear();
    TalkError = teNoError;
    Waiting = true;
    ServerResult = false;
    // The timer starts before sending, so a slow send counts against the time-out. SendPiece
    // restarts it for each piece.
    StartTimer();
    SendData(data);
}

// With WaitFor empty, the first data that arrives completes the step. An OnReceiveData handler may
// set WaitFor to keep the step open.
void TSocketTalk::ForceState(TSessionState state) {
    WaitFor.clear();
    LastResponse.clear();
    StartTimer();
    ExpectedSize = 0;
    TalkError = teNoError;
    SessionState = state;
    Waiting = true;
    ServerResult = false;
}

void TSocketTalk::Cancel() {
    StopTimer();
    TalkError = teNoError;
    SessionState = stNone;
    WaitFor.clear();
    ExpectedSize = 0;
    Waiting = false;
    ServerResult = false;
}

void TSocketTalk::CancelKeepingError() {
    TTalkError error = TalkError;
    Cancel();
    TalkError = error;
}

// False when the step failed, timed out, or the end-of-data handler rejected the reply.
bool TSocketTalk::Exchange(const std::string& command, const std::string& waitFor, TSessionState state) {
    Talk(command, waitFor, state);
    WaitServer();
    return ServerResult;
}

bool TSocketTalk::OpenAndGreet(const std::string& host, uint16_t port) {
    if (SocketOpen() || host.empty())
        return false;
    // The state is armed before Open, so that a failure inside Open clears Waiting and WaitServer
    // returns at once. In the other order the wait would last until the time-out.
    ForceState(stConnect);
    Open(host, port);
    WaitServer();
    return ServerResult;
}

bool TSocketTalk::ReplyLineComplete() const {
    return EndsWith(LastResponse, "\r\n");
}

void TSocketTalk::ClearEvents() {
    OnEndOfData = nullptr;
    OnReceiveData = nullptr;
    OnSocketTalkError = nullptr;
    OnDisconnect = nullptr;
    OnProgress = nullptr;
}

void TSocketTalk::WaitServer() {
    // Restarts the time-out if nothing is running it, so a step cannot wait without a limit.
    // ServerResult set by OnReceiveData ends the wait even while Waiting is still true.
    if (Waiting && !ServerResult && !FTimer->isActive())
        StartTimer();
    // The time-out timer, a socket event or a refusal ends each round, so this cannot block for ever.
    while (Waiting && !ServerResult)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Stopping here keeps a leftover time-out from failing the next step.
    StopTimer();
}

void TSocketTalk::Progress(int total, int current) {
    if (OnProgress)
        OnProgress(Owner() ? Owner() : this, total, current);
}

void TSocketTalk::SendData(const std::string& data) {
    const int64_t total = static_cast<int64_t>(data.size());
    // Data goes out in pieces only when PacketSize is positive and smaller than the data. For
    // example, 250000 bytes at 102400 go as 102400, 102400 and 45200, reporting 0, 102400, 204800
    // and 250000.
    if (PacketSize > 0 && PacketSize < total) {
        const int reportTotal = static_cast<int>(std::min<int64_t>(total, INT32_MAX));
        Progress(reportTotal, 0);
        int64_t sent = 0;
        bool complete = true;
        while (sent < total) {
            // Letting events run before each piece allows a reply or an error to end the step,
            // which the Waiting check then sees.
            QCoreApplication::processEvents();
            int64_t size = std::min<int64_t>(PacketSize, total - sent);
            if (!Waiting || !SendPiece(data.data() + sent, size)) {
                complete = false;
                break;
            }
            sent += size;
            Progress(reportTotal, static_cast<int>(std::min<int64_t>(sent, INT32_MAX)));
        }
        if (complete)
            Progress(reportTotal, reportTotal);
    } else {
        if (FSocket->write(data.data(), total) != total)
            Fail(teSend);
    }
    // PacketSize applies to this send only, so a client sets it again before each large send.
    PacketSize = 0;
}

bool TSocketTalk::SendPiece(const char* data, int64_t size) {
    StartTimer();
    if (FSocket->write(data, size) != size) {
        Fail(teSend);
        return false;
    }
    // The piece is on its way once the socket's own buffer is empty. A socket error or the time-out
    // (a server that stopped reading) ends the step and with it this wait.
    while (Waiting && FSocket->bytesToWrite() > 0 && FSocket->state() == QAbstractSocket::ConnectedState)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return Waiting && FSocket->state() == QAbstractSocket::ConnectedState;
}

void TSocketTalk::SocketRead() {
    QByteArray bytes = FSocket->readAll();
    if (bytes.isEmpty())
        return;
    std::string piece(bytes.constData(), static_cast<size_t>(bytes.size()));
    LastResponse += piece;
    TalkError = teNoError;
    // The time-out measures silence between pieces rather than the whole reply; it is restarted
    // below when more is expected.
    StopTimer();
    if (OnReceiveData)
        OnReceiveData(this, SessionState, piece, ServerResult);
    if (ExpectedSize > 0)
        Progress(ExpectedSize, static_cast<int>(std::min<size_t>(LastResponse.size(), INT32_MAX)));
    if (!WaitFor.empty() && !EndsWith(LastResponse, WaitFor)) {
        StartTimer();
        return;
    }
    TalkError = teNoError;
    ExpectedSize = 0;
    WaitFor.clear();
    Waiting = false;
    // The handler sees the whole reply and the step's state, and SessionState is cleared only
    // afterwards.
    if (OnEndOfData)
        OnEndOfData(this, SessionState, LastResponse, ServerResult);
    SessionState = stNone;
}

void TSocketTalk::SocketError(int error) {
    // The server hanging up is the disconnect notification's business, unless it happens while the
    // connection is being made.
    if (static_cast<QAbstractSocket::SocketError>(error) == QAbstractSocket::RemoteHostClosedError &&
        !FConnecting)
        return;
    TTalkError kind = FConnecting ? teConnect : teGeneral;
    FConnecting = false;
    Fail(kind);
}

void TSocketTalk::SocketDisconnected() {
    FConnecting = false;
    // The handler runs before the step state is cleared. TalkError and ServerResult are left as
    // they were.
    if (OnDisconnect)
        OnDisconnect(this);
    StopTimer();
    Waiting = false;
    SessionState = stNone;
    WaitFor.clear();
    ExpectedSize = 0;
    PacketSize = 0;
}

void TSocketTalk::TimerExpired() {
    Fail(teTimeout);
}

void TSocketTalk::Fail(TTalkError error) {
    StopTimer();
    TalkError = error;
    ExpectedSize = 0;
    WaitFor.clear();
    Waiting = false;
    ServerResult = false;
    // Waiting and ServerResult are already cleared, so the handler may cancel the step.
    // SessionState still names the failing step.
    if (OnSocketTalkError)
        OnSocketTalkError(this, SessionState, error);
    SessionState = stNone;
}

} // namespace kx
