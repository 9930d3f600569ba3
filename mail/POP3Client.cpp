/*
 * Drives a POP3 dialogue over a TSocketTalk: each command goes through Step, and the talk's events
 * report back through EndOfData and ReceiveData whether the server accepted it. Connect must
 * succeed before Login, and Login before retrieving, deleting or asking for ids; Ready checks this
 * before every command. Login also reads the LIST reply into the message count and a size table
 * from which Retrieve takes the expected size. Disconnection, Quit and Abort all clear the session
 * state through ResetState.
 */
#include "mail/POP3Client.h"

#include "mail/MailMessage.h"
#include "platform/core/Convert.h"
#include "platform/core/StringList.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

const std::string CRLF = "\r\n";
const std::string MultiLineEnd = "\r\n.\r\n";

// The lines of a reply; lines end with CR LF only, so that a lone CR or LF inside a message's
// line stays part of it.
std::vector<std::string> ReplyLines(const std::string& text) {
    // Example: "+OK", CR LF, "1 120", CR LF, ".", CR LF gives the lines +OK, 1 120 and "."; a
    // closing CR LF adds no empty line, and a last piece without one is still a line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(CRLF, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string FirstWord(const std::string& line) {
    return line.substr(0, line.find(' '));
}

bool BeginsWith(const std::string& s, const char* head) {
    return s.rfind(head, 0) == 0;
}

// Trims blanks and control characters from both ends.
std::string TrimControls(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

TPOP3Client::TPOP3Client(TComponent* owner) : TComponent(owner), FTalk(new TSocketTalk(this)) {
    FTalk->OnEndOfData = [this](TComponent*, TSessionState state, const std::string& data, bool& result) {
        EndOfData(state, data, result);
    };
    FTalk->OnReceiveData = [this](TComponent*, TSessionState, const std::string& data, bool& result) {
        ReceiveData(data, result);
    };
    FTalk->OnSocketTalkError = [this](TComponent*, TSessionState, TTalkError) {
        FTalk->CancelKeepingError();
    };
    FTalk->OnDisconnect = [this](TComponent*) { Disconnected(); };
}

TPOP3Client::~TPOP3Client() {
    Destroying();
    // Events are cleared so that nothing from the talk reaches the handlers that capture this once
    // destruction has begun.
    FTalk->ClearEvents();
}

void TPOP3Client::EndOfData(TSessionState state, const std::string& data, bool& serverResult) {
    // Only the states from stConnect to stUIDL and stQuit are judged, by the +OK status; for any
    // other state the result is left as it was.
    if ((state >= stConnect && state <= stUIDL) || state == stQuit)
        serverResult = BeginsWith(data, "+OK");
}

void TPOP3Client::ReceiveData(const std::string&, bool& serverResult) {
    // A refusal is one line: once it is complete nothing more comes, so the wait ends here instead
    // of at the time-out. The whole reply is judged, not the piece just read: a piece in the middle
    // of a retrieved message may well begin with "-ERR".
    const std::string& reply = FTalk->LastResponse;
    if (BeginsWith(reply, "-ERR") && FTalk->ReplyLineComplete()) {
        serverResult = false;
        FTalk->Cancel();
    }
}

void TPOP3Client::Disconnected() {
    ResetState();
}

void TPOP3Client::ResetState() {
    FConnected = false;
    FLoggedIn = false;
    FMessageCount = -1;
    FMessageSizes.clear();
}

bool TPOP3Client::Ready(bool needLogin) const {
    return FConnected && FTalk->SocketConnected() && (!needLogin || FLoggedIn);
}

bool TPOP3Client::Step(const std::string& command, const std::string& waitFor, TSessionState state) {
    return FTalk->Exchange(command, waitFor, state);
}

bool TPOP3Client::Connect() {
    // Returns false while a connection is already recorded, without opening a second one.
    if (FConnected)
        return false;
    FConnected = FTalk->OpenAndGreet(FHost, static_cast<uint16_t>(FPort));
    return FConnected;
}

bool TPOP3Client::Login() {
    if (!Ready(false))
        return false;
    if (Step("USER " + FUserName + CRLF, CRLF, stUser) && Step("PASS " + FPassword + CRLF, CRLF, stPass)) {
        FLoggedIn = true;
        // A failed LIST does not undo the login; the count and sizes then keep the values they
        // had.
        if (Step("LIST" + CRLF, MultiLineEnd, stList))
            ReadListing(FTalk->LastResponse);
    }
    return FLoggedIn;
}

void TPOP3Client::ReadListing(const std::string& reply) {
    std::vector<std::string> lines = ReplyLines(reply);
    FMessageSizes.clear();
    // Status line and closing dot alone mean an empty mailbox. Example: status, "1 120", "2 4500",
    // "." gives count 2 and sizes {0, 120, 4500}.
    if (lines.size() < 3) {
        FMessageCount = 0;
        return;
    }
    // The last listed number, which is the count when nothing was deleted in this session.
    FMessageCount = StrToIntDef(FirstWord(lines[lines.size() - 2]), -1);
    if (FMessageCount <= 0)
        return;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        int number = StrToInt(FirstWord(line));
        // Numbers above the limit are skipped; a line without a size records 0, and the size is
        // read from at most 99 characters after the first blank.
        if (number < 0 || number > MaxListedMessage)
            continue;
        if (FMessageSizes.size() < static_cast<size_t>(number) + 1)
            FMessageSizes.resize(static_cast<size_t>(number) + 1, 0);
        if (number > 0) {
            size_t blank = line.find(' ');
            FMessageSizes[static_cast<size_t>(number)] =
                blank == std::string::npos ? 0 : StrToIntDef(line.substr(blank + 1, 99), 0);
        }
    }
    if (!FMessageSizes.empty())
        FMessageSizes[0] = 0;
}

bool TPOP3Client::Retrieve(const std::string& command, int number) {
    FLastMessage.clear();
    // The listed size of the message, or 0 when number has no entry in the table.
    FTalk->ExpectedSize =
        number > 0 && static_cast<size_t>(number) < FMessageSizes.size() ? FMessageSizes[number] : 0;
    if (!Step(command, MultiLineEnd, stRetr))
        return false;
    std::vector<std::string> lines = ReplyLines(FTalk->LastResponse);
    // Status line and the closing "." are not part of the message; the server doubled the dot of
    // every line that begins with one, and one of them goes.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Example: a received line "..end" becomes ".end".
        if (!line.empty() && line[0] == '.')
            FLastMessage.append(line, 1);
        else
            FLastMessage += line;
        FLastMessage += CRLF;
    }
    return true;
}

bool TPOP3Client::RetrieveMessage(int number) {
    if (!Ready(true))
        return false;
    if (!Retrieve("RETR " + IntToStr(number) + CRLF, number))
        return false;
    if (FMailMessage) {
        FMailMessage->Reset();
        FMailMessage->Fill(FLastMessage, true);
    }
    // Deletion follows only a successful retrieval, and its outcome does not change the result.
    if (FDeleteOnRetrieve)
        DeleteMessage(number);
    return true;
}

bool TPOP3Client::RetrieveHeader(int number, int lineCount) {
    if (!Ready(true))
        return false;
    if (!Retrieve("TOP " + IntToStr(number) + " " + IntToStr(lineCount) + CRLF, number))
        return false;
    if (FMailMessage) {
        FMailMessage->Reset();
        TStrings& header = FMailMessage->HeaderLines();
        TStringsUpdate update(header);
        // Every returned line, including the empty separator and the requested body lines, goes
        // into the header lines.
        for (const std::string& line : ReplyLines(FLastMessage))
            header.Add(line);
    }
    return true;
}

bool TPOP3Client::DeleteMessage(int number) {
    if (!Ready(true))
        return false;
    return Step("DELE " + IntToStr(number) + CRLF, CRLF, stDele);
}

std::string TPOP3Client::GetUIDL(int number) {
    if (!Ready(true))
        return {};
    if (!Step("UIDL " + IntToStr(number) + CRLF, CRLF, stUIDL))
        return {};
    const std::string& reply = FTalk->LastResponse;
    std::string key = IntToStr(number) + " ";
    // Example: for number 3 the reply "+OK 3 abc" yields abc, the text after the key "3 ", with
    // the closing CR LF trimmed.
    size_t at = reply.find(key);
    if (at == std::string::npos)
        return {};
    return TrimControls(reply.substr(at + key.size()));
}

bool TPOP3Client::Quit() {
    if (!Ready(false))
        return false;
    // When QUIT is refused the connection and state stay as they were; Abort closes without
    // sending anything.
    if (!Step("QUIT" + CRLF, CRLF, stQuit))
        return false;
    FTalk->Close();
    ResetState();
    return true;
}

void TPOP3Client::Abort() {
    FTalk->Close();
    ResetState();
}

} // namespace kx
