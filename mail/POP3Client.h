// A POP3 mailbox client: logs in, lists the messages with their sizes, retrieves a message whole
// or its head only, deletes messages and asks for their unique ids, one dialogue step at a time.
#pragma once

#include "mail/SocketTalk.h"

#include <QString>

#include <string>

namespace kx {

class TMailMessage;

class TPOP3Client : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString UserName READ UserNameProp WRITE SetUserNameProp)
    Q_PROPERTY(QString Password READ PasswordProp WRITE SetPasswordProp)
    Q_PROPERTY(int Port READ GetPort WRITE SetPort)
    Q_PROPERTY(QString Host READ HostProp WRITE SetHostProp)
    Q_PROPERTY(int TimeOut READ GetTimeOut WRITE SetTimeOut)
    Q_PROPERTY(bool DeleteOnRetrieve READ GetDeleteOnRetrieve WRITE SetDeleteOnRetrieve)

public:
    explicit TPOP3Client(TComponent* owner);
    ~TPOP3Client() override;

    // Opens the connection and waits for the server's greeting.
    bool Connect();
    // USER and PASS, then the listing of messages and sizes.
    bool Login();
    // The whole message n into LastMessage (and into MailMessage when one is assigned).
    bool RetrieveMessage(int number);
    // The head of message n and the first lineCount lines of its body.
    bool RetrieveHeader(int number, int lineCount);
    bool DeleteMessage(int number);
    // The server's unique id of message n; empty when refused.
    std::string GetUIDL(int number);
    bool Quit();
    // Drops the connection at once.
    void Abort();

    const std::string& GetUserName() const { return FUserName; }
    void SetUserName(const std::string& value) { FUserName = value; }
    const std::string& GetPassword() const { return FPassword; }
    void SetPassword(const std::string& value) { FPassword = value; }
    int GetPort() const { return FPort; }
    void SetPort(int value) { FPort = value; }
    const std::string& GetHost() const { return FHost; }
    void SetHost(const std::string& value) { FHost = value; }
    TMailMessage* GetMailMessage() const { return FMailMessage; }
    void SetMailMessage(TMailMessage* value) { FMailMessage = value; }
    int GetTimeOut() const { return FTalk->TimeOut; }
    void SetTimeOut(int value) { FTalk->TimeOut = value; }
    bool GetDeleteOnRetrieve() const { return FDeleteOnRetrieve; }
    void SetDeleteOnRetrieve(bool value) { FDeleteOnRetrieve = value; }
    const TTalkProgressEvent& GetOnProgress() const { return FTalk->OnProgress; }
    void SetOnProgress(TTalkProgressEvent value) { FTalk->OnProgress = std::move(value); }

    bool Connected() const { return FConnected; }
    bool LoggedIn() const { return FLoggedIn; }
    // -1 while not logged in.
    int MessageCount() const { return FMessageCount; }
    // Indexed by message number; element 0 is always 0.
    const TMessageSize& MessageSizes() const { return FMessageSizes; }
    const std::string& LastMessage() const { return FLastMessage; }
    const std::string& LastResponse() const { return FTalk->LastResponse; }
    TSocketTalk& Talker() { return *FTalk; }

    // Highest message number whose size a listing may record; lines beyond it are skipped, so that
    // a server's numbers cannot make the size table grow without bound.
    static constexpr int MaxListedMessage = 1000000;

private:
    bool Ready(bool needLogin) const;
    bool Step(const std::string& command, const std::string& waitFor, TSessionState state);
    void ReadListing(const std::string& reply);
    bool Retrieve(const std::string& command, int number);
    void EndOfData(TSessionState state, const std::string& data, bool& serverResult);
    void ReceiveData(const std::string& data, bool& serverResult);
    void Disconnected();
    void ResetState();

    QString UserNameProp() const { return QString::fromStdString(FUserName); }
    void SetUserNameProp(const QString& value) { FUserName = value.toStdString(); }
    QString PasswordProp() const { return QString::fromStdString(FPassword); }
    void SetPasswordProp(const QString& value) { FPassword = value.toStdString(); }
    QString HostProp() const { return QString::fromStdString(FHost); }
    void SetHostProp(const QString& value) { FHost = value.toStdString(); }

    TSocketTalk* FTalk; // owned as a component
    std::string FUserName;
    std::string FPassword;
    int FPort = 110;
    std::string FHost;
    TMailMessage* FMailMessage = nullptr;
    bool FDeleteOnRetrieve = false;
    bool FConnected = false;
    bool FLoggedIn = false;
    int FMessageCount = -1;
    TMessageSize FMessageSizes;
    std::string FLastMessage;
};

} // namespace kx
