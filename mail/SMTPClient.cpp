#include "mail/SMTPClient.h"

#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "platform/core/StringList.h"

#include <QHostInfo>
#include <QTcpSocket>

namespace kx {

namespace {

const std::string CRLF = "\r\n";

bool BeginsWith(const std::string& s, const char* head) {
    return s.rfind(head, 0) == 0;
}

// The reply code each step expects from the server.
const char* ExpectedCode(TSessionState state) {
    switch (state) {
    case stConnect:
        return "220";
    case stHelo:
    case stMail:
    case stRcpt:
    case stSendData:
        return "250";
    case stData:
        return "354";
    case stQuit:
        return "221";
    default:
        return nullptr;
    }
}

} // namespace

TSMTPClient::TSMTPClient(TComponent* owner) : TComponent(owner), FTalk(new TSocketTalk(this)) {
    FTalk->OnEndOfData = [this](TComponent*, TSessionState state, const std::string& data, bool& result) {
        EndOfData(state, data, result);
    };
    FTalk->OnReceiveData = [this](TComponent*, TSessionState, const std::string&, bool& result) {
        ReceiveData(result);
    };
    FTalk->OnSocketTalkError = [this](TComponent*, TSessionState, TTalkError) {
        FTalk->CancelKeepingError();
    };
    FTalk->OnDisconnect = [this](TComponent*) { FConnected = false; };
}

TSMTPClient::~TSMTPClient() {
    Destroying();
    FTalk->ClearEvents();
}

void TSMTPClient::EndOfData(TSessionState state, const std::string& data, bool& serverResult) {
    const char* code = ExpectedCode(state);
    serverResult = code != nullptr && BeginsWith(data, code);
}

void TSMTPClient::ReceiveData(bool& serverResult) {
    const std::string& reply = FTalk->LastResponse;
    // A reply of several lines ("220-first", "220-second", "220 last") may arrive over several reads,
    // the greeting too, which is awaited without a terminator. The talker ends a step once the reply
    // ends with WaitFor: until the final line is in, the terminator is one longer than everything
    // received, so the step goes on (and its time-out restarts); then it is the final line's CR LF.
    const bool complete = ReplyComplete(reply);
    FTalk->WaitFor = complete ? CRLF : reply + CRLF;
    // A complete reply with a permanent failure code (500 and above) ends the step at once.
    if (!complete || reply.size() < 5)
        return;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return;
        code = code * 10 + (reply[i] - '0');
    }
    if (code > 499) {
        serverResult = false;
        FTalk->Cancel();
    }
}

bool TSMTPClient::ReplyComplete(const std::string& reply) {
    if (reply.size() < 2 || reply.compare(reply.size() - 2, 2, CRLF) != 0)
        return false;
    const size_t end = reply.size() - 2;
    const size_t before = end == 0 ? std::string::npos : reply.rfind(CRLF, end - 1);
    const size_t start = before == std::string::npos ? 0 : before + 2;
    // Every line but the last has a hyphen after its code.
    return !(end - start >= 4 && reply[start + 3] == '-');
}

bool TSMTPClient::Ready() const {
    return FConnected && FTalk->SocketConnected();
}

bool TSMTPClient::Step(const std::string& command, TSessionState state) {
    return FTalk->Exchange(command, CRLF, state);
}

void TSMTPClient::Fail(const char* message) const {
    throw EMailError(GetName() + ": " + message);
}

bool TSMTPClient::Connect() {
    if (FConnected || !FTalk->OpenAndGreet(FHost, static_cast<uint16_t>(FPort)))
        return false;
    std::string self = QHostInfo::localHostName().toStdString();
    if (self.empty())
        self = "localhost";
    FConnected = Step("HELO " + self + CRLF, stHelo);
    return FConnected;
}

bool TSMTPClient::SendMessage() {
    if (!FMailMessage)
        Fail("MailMessage unassigned");
    std::string destinations;
    for (TMailRecipients* list :
         {&FMailMessage->ToList(), &FMailMessage->CcList(), &FMailMessage->BccList()}) {
        std::string addresses = list->AllAddresses();
        if (addresses.empty())
            continue;
        if (!destinations.empty())
            destinations += ",";
        destinations += addresses;
    }
    return SendMessageTo(FMailMessage->GetFromAddress(), destinations);
}

bool TSMTPClient::SendMessageTo(const std::string& from, const std::string& destinations) {
    if (!Ready())
        return false;
    if (!FMailMessage)
        Fail("MailMessage unassigned");
    if (FMailMessage->NeedRebuild())
        Fail("MailMessage need rebuild");
    return Dialogue(nullptr, from, destinations);
}

bool TSMTPClient::SendStringTo(const std::string& text, const std::string& from,
                               const std::string& destinations) {
    if (!Ready())
        return false;
    return Dialogue(&text, from, destinations);
}

bool TSMTPClient::Dialogue(const std::string* text, const std::string& from,
                           const std::string& destinations) {
    TStringList given;
    given.SetCommaText(destinations);
    TStringList recipients;
    recipients.SetSorted(true);
    recipients.SetDuplicates(dupIgnore);
    for (int i = 0; i < given.Count(); ++i) {
        std::string address = TrimSpace(given[i]);
        if (!address.empty())
            recipients.Add(address);
    }
    if (recipients.Count() == 0)
        Fail("No recipients to send message");

    if (!Step("MAIL FROM: <" + from + ">" + CRLF, stMail))
        return false;
    for (int i = 0; i < recipients.Count(); ++i)
        if (!Step("RCPT TO: <" + recipients[i] + ">" + CRLF, stRcpt))
            return false;

    if (text) {
        if (!Step("DATA" + CRLF, stData))
            return false;
        FTalk->PacketSize = FPacketSize;
        return Step(DotStuff(*text), stSendData);
    }

    FMailMessage->SetMessageId(FTalk->Socket().localAddress().toString().toStdString());
    TStringList saved;
    saved.Assign(FMailMessage->HeaderLines());
    // The blind copies must not see each other: the header goes out without "Bcc" and gets it back
    // afterwards, whatever the outcome.
    struct Restore {
        TMailMessage& Message;
        const TStringList& Header;
        ~Restore() { Message.HeaderLines().Assign(Header); }
    } restore{*FMailMessage, saved};
    while (FMailMessage->LabelExists("Bcc"))
        FMailMessage->SetLabelValue("Bcc", "");
    if (!Step("DATA" + CRLF, stData))
        return false;
    FTalk->PacketSize = FPacketSize;
    return Step(DotStuff(FMailMessage->GetSource()), stSendData);
}

std::string TSMTPClient::DotStuff(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 8);
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t end = text.find(CRLF, lineStart);
        size_t next = end == std::string::npos ? text.size() : end + 2;
        if (text[lineStart] == '.')
            out += '.';
        out.append(text, lineStart, next - lineStart);
        lineStart = next;
    }
    // The end-of-data line follows the text's last line; a last line without its CR LF gets one.
    if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, CRLF) != 0))
        out += CRLF;
    out += "." + CRLF;
    return out;
}

bool TSMTPClient::Quit() {
    if (!Ready())
        return false;
    if (!Step("QUIT" + CRLF, stQuit))
        return false;
    FTalk->Close();
    FConnected = false;
    return true;
}

void TSMTPClient::Abort() {
    FTalk->Close();
    FConnected = false;
}

} // namespace kx
