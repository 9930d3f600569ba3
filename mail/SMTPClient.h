// An SMTP client: greets the server and sends a message, or a ready text, to a sorted list of
// distinct recipients.
#pragma once

#include "mail/SocketTalk.h"

#include <QString>

#include <string>

namespace kx {

class TMailMessage;

class TSMTPClient : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Port READ GetPort WRITE SetPort)
    Q_PROPERTY(QString Host READ HostProp WRITE SetHostProp)
    Q_PROPERTY(int TimeOut READ GetTimeOut WRITE SetTimeOut)
    Q_PROPERTY(int PacketSize READ GetPacketSize WRITE SetPacketSize)

public:
    explicit TSMTPClient(TComponent* owner);
    ~TSMTPClient() override;

    // Opens the connection, waits for the greeting and says HELO.
    bool Connect();
    // Sends MailMessage from its sender to its To, Cc and Bcc addresses.
    bool SendMessage();
    bool SendMessageJC() { return SendMessage(); }
    // Sends MailMessage from an address to a comma-separated list of addresses.
    bool SendMessageTo(const std::string& from, const std::string& destinations);
    // Sends a ready text (header and body) from an address to a comma-separated list of addresses.
    bool SendStringTo(const std::string& text, const std::string& from, const std::string& destinations);
    bool Quit();
    // Drops the connection at once.
    void Abort();

    int GetPort() const { return FPort; }
    void SetPort(int value) { FPort = value; }
    const std::string& GetHost() const { return FHost; }
    void SetHost(const std::string& value) { FHost = value; }
    int GetTimeOut() const { return FTalk->TimeOut; }
    void SetTimeOut(int value) { FTalk->TimeOut = value; }
    TMailMessage* GetMailMessage() const { return FMailMessage; }
    void SetMailMessage(TMailMessage* value) { FMailMessage = value; }
    // Bytes per piece when the message data is sent.
    int GetPacketSize() const { return FPacketSize; }
    void SetPacketSize(int value) { FPacketSize = value; }
    const TTalkProgressEvent& GetOnProgress() const { return FTalk->OnProgress; }
    void SetOnProgress(TTalkProgressEvent value) { FTalk->OnProgress = std::move(value); }

    bool Connected() const { return FConnected; }
    const std::string& LastResponse() const { return FTalk->LastResponse; }
    TSocketTalk& Talker() { return *FTalk; }

    // The DATA payload for a text: every line that begins with "." gets a second dot, and the
    // end-of-data line "." follows the last line.
    static std::string DotStuff(const std::string& text);

private:
    bool Ready() const;
    bool Step(const std::string& command, TSessionState state);
    // MAIL FROM, one RCPT TO per distinct address in sorted order, DATA and the text. With a
    // message, the text is taken after the message id is renewed and "Bcc" is left out.
    bool Dialogue(const std::string* text, const std::string& from, const std::string& destinations);
    void Fail(const char* message) const;
    void EndOfData(TSessionState state, const std::string& data, bool& serverResult);
    void ReceiveData(bool& serverResult);
    // True when the reply ends with its final line (the one without a hyphen after the code).
    static bool ReplyComplete(const std::string& reply);

    QString HostProp() const { return QString::fromStdString(FHost); }
    void SetHostProp(const QString& value) { FHost = value.toStdString(); }

    TSocketTalk* FTalk; // owned as a component
    int FPort = 25;
    std::string FHost;
    TMailMessage* FMailMessage = nullptr;
    int FPacketSize = 102400;
    bool FConnected = false;
};

} // namespace kx
