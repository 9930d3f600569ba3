// The line-oriented command and reply dialogue under the POP3 and SMTP clients: one step sends a
// command over a TCP socket and waits, running the event loop, until the reply ends with the
// awaited terminator, the server refuses, the socket fails or the reply time-out runs out.
#pragma once

#include "platform/core/Component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTcpSocket;
class QTimer;

namespace kx {

enum TSessionState : uint8_t {
    stNone,
    stConnect,
    stUser,
    stPass,
    stStat,
    stList,
    stRetr,
    stDele,
    stUIDL,
    stHelo,
    stMail,
    stRcpt,
    stData,
    stSendData,
    stQuit
};

// The first six match the socket's error kinds; teTimeout is a reply that did not come in time.
enum TTalkError : uint8_t {
    teGeneral,
    teSend,
    teReceive,
    teConnect,
    teDisconnect,
    teAccept,
    teTimeout,
    teNoError
};

// Message sizes of a POP3 listing, indexed by message number.
using TMessageSize = std::vector<int>;

// Sending or receiving progress: total and current byte counts; the sender is the client component
// that owns the talker. (The mail parser's own progress event has a different sender.)
using TTalkProgressEvent = std::function<void(TComponent* sender, int total, int current)>;
// A reply is complete; the handler decides whether the server accepted the step.
using TEndOfDataEvent =
    std::function<void(TComponent* sender, TSessionState state, const std::string& data, bool& serverResult)>;
// A piece of a reply arrived.
using TReceiveDataEvent =
    std::function<void(TComponent* sender, TSessionState state, const std::string& data, bool& serverResult)>;
using TSocketTalkErrorEvent = std::function<void(TComponent* sender, TSessionState state, TTalkError error)>;
using TTalkNotifyEvent = std::function<void(TComponent* sender)>;

class TSocketTalk : public TComponent {
    Q_OBJECT
public:
    explicit TSocketTalk(TComponent* owner);
    ~TSocketTalk() override;

    // Starts one step: clears the reply, arms the time-out and sends the data. waitFor is the
    // terminator that ends the reply (CR LF, or CR LF "." CR LF for a multi-line reply).
    void Talk(const std::string& data, const std::string& waitFor, TSessionState state);
    // Runs the event loop while a reply is awaited and the server has not accepted the step.
    void WaitServer();
    // Prepares to receive without sending (the server's greeting): any data completes the step.
    void ForceState(TSessionState state);
    // Ends the step in progress: nothing is awaited any more.
    void Cancel();
    // One whole step for a client: sends the command, waits for the reply and tells whether the
    // server accepted it.
    bool Exchange(const std::string& command, const std::string& waitFor, TSessionState state);
    // Connects and waits for the server's greeting (a stConnect step); true when the server
    // accepted. False at once when the socket is already open or no host is given.
    bool OpenAndGreet(const std::string& host, uint16_t port);
    // Ends the step after a socket error or a time-out, keeping the error kind readable so that a
    // client's caller can tell a time-out from a refusal.
    void CancelKeepingError();
    // The last reply is complete up to its CR LF.
    bool ReplyLineComplete() const;
    // Clears every event, for a client that is going away.
    void ClearEvents();

    int TimeOut = 60; // seconds
    std::string WaitFor;
    std::string LastResponse;
    int ExpectedSize = 0;
    int PacketSize = 0;
    TTalkError TalkError = teNoError;
    TSessionState SessionState = stNone;
    bool Waiting = false;
    bool ServerResult = false;

    // Connects the socket: a host given as dotted numbers (or one bare number) is taken as an
    // address, anything else as a host name to look up. Failure reports through the error event.
    void Open(const std::string& host, uint16_t port);
    // Drops the connection at once.
    void Close();
    QTcpSocket& Socket() { return *FSocket; }
    // The socket is connected (or still connecting).
    bool SocketOpen() const;
    // The socket is connected.
    bool SocketConnected() const;
    // Whether the time-out timer is running.
    bool TimerActive() const;

    TTalkProgressEvent OnProgress;
    TEndOfDataEvent OnEndOfData;
    TSocketTalkErrorEvent OnSocketTalkError;
    TReceiveDataEvent OnReceiveData;
    TTalkNotifyEvent OnDisconnect;

private:
    void StartTimer();
    void StopTimer();
    void SendData(const std::string& data);
    // Writes one piece and waits until the socket has passed it on, or the step failed.
    bool SendPiece(const char* data, int64_t size);
    void Progress(int total, int current);
    void SocketRead();
    void SocketError(int error);
    void SocketDisconnected();
    void TimerExpired();
    // A socket error or a time-out: the step ends with the error kind.
    void Fail(TTalkError error);

    std::unique_ptr<QTcpSocket> FSocket;
    std::unique_ptr<QTimer> FTimer;
    bool FConnecting = false;
};

} // namespace kx
