/*
 * Tests the POP3 and SMTP clients in two ways. First they run against ScriptedServer, a loopback
 * server that replays fixed replies in timed pieces, to check how listings, split replies,
 * refusals, hang-ups and time-outs are read. Then they run against a real Dovecot POP3 server and
 * an aiosmtpd SMTP server from MailServers.h, and skip when these are missing. Each test makes a
 * client with no owner, points it at a port, calls Connect before any other command, and checks
 * the results together with the client's Talker state.
 */
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"
#include "mail/POP3Client.h"
#include "mail/SMTPClient.h"

#include "mail/MailServers.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::Pop3Server;
using test::SmtpServer;

// Every line gets CR LF, the last one too, so {"a", ""} gives "a\r\n\r\n" and an empty list gives
// an empty string.
std::string Crlf(std::initializer_list<const char*> lines) {
    std::string r;
    for (const char* line : lines)
        r += std::string(line) + "\r\n";
    return r;
}

// A server of our own on loopback that plays a script: a greeting, then for each command line the
// reply of the first entry whose command begins the line. Replies go out in pieces a little apart,
// so that the client sees them in separate reads (it must not matter if they run together). An
// empty piece hangs up.
class ScriptedServer {
public:
    // Command is matched as a prefix of the received line; Pieces are written 30 ms apart, and an
    // empty piece closes the connection instead of writing.
    struct Reply {
        std::string Command;
        std::vector<std::string> Pieces;
    };

    // Port 0 lets the system pick a free port, which Port() reads back once listening.
    ScriptedServer(std::vector<std::string> greeting, std::vector<Reply> replies)
        : FGreeting(std::move(greeting)), FReplies(std::move(replies)) {
        FServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] { Accept(); });
    }

    // The port the system chose in the constructor.
    int Port() const { return FServer.serverPort(); }
    // Every full line received, without its CR LF and in arrival order, including lines that
    // matched no reply.
    const std::vector<std::string>& Commands() const { return FCommands; }

private:
    // Each new connection replaces FSocket, so a client that reconnects is served again. An empty
    // greeting sends nothing, which the time-out test relies on.
    void Accept() {
        FSocket = FServer.nextPendingConnection();
        QObject::connect(FSocket, &QTcpSocket::readyRead, [this] { Read(); });
        Send(FGreeting);
    }

    // Piece i is written after i*30 ms, so {"-ER", "R no such message\r\n"} goes out as "-ER" at
    // once and the rest 30 ms later. The QPointer and the socket as the timer's context keep a
    // timer from touching a socket that is gone.
    void Send(const std::vector<std::string>& pieces) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            QByteArray bytes = QByteArray::fromStdString(pieces[i]);
            QPointer<QTcpSocket> socket = FSocket;
            QTimer::singleShot(static_cast<int>(i) * 30, FSocket, [socket, bytes] {
                if (socket && bytes.isEmpty())
                    socket->disconnectFromHost();
                else if (socket)
                    socket->write(bytes);
            });
        }
    }

    // Bytes pile up in FBuffer until a CR LF completes a line, so a command split over reads is
    // still seen whole; any unfinished tail stays for the next read.
    void Read() {
        FBuffer += FSocket->readAll().toStdString();
        for (size_t end; (end = FBuffer.find("\r\n")) != std::string::npos;) {
            std::string line = FBuffer.substr(0, end);
            FBuffer.erase(0, end + 2);
            FCommands.push_back(line);
            // The first entry whose Command begins the line wins, so a specific entry such as
            // "RETR 1" must come before "RETR". A line that matches nothing gets no reply.
            for (const Reply& reply : FReplies)
                if (line.rfind(reply.Command, 0) == 0) {
                    Send(reply.Pieces);
                    break;
                }
        }
    }

    QTcpServer FServer;
    // The socket comes from nextPendingConnection, so the QTcpServer is its parent and it is not
    // deleted here.
    QTcpSocket* FSocket = nullptr;
    std::vector<std::string> FGreeting;
    std::vector<Reply> FReplies;
    std::vector<std::string> FCommands;
    std::string FBuffer;
};

// Accepts any USER and PASS, so Point's credentials always log in against a scripted server.
const std::vector<ScriptedServer::Reply> Pop3Login = {{"USER", {"+OK\r\n"}},
                                                      {"PASS", {"+OK Logged in.\r\n"}}};

// The extra replies go after the base ones, and the first prefix match wins, so a base entry
// shadows a later one with the same prefix.
std::vector<ScriptedServer::Reply> With(std::vector<ScriptedServer::Reply> base,
                                        std::initializer_list<ScriptedServer::Reply> more) {
    base.insert(base.end(), more);
    return base;
}

// The clients' time-out with the real servers: a reply that keeps them waiting this long is a hang.
constexpr int ServerSilenceSeconds = test::ServerStillMs / 1000;

// Always uses Pop3Server's credentials; scripted servers accept them through Pop3Login, and
// Dovecot knows them from its password file.
void Point(TPOP3Client& client, int port) {
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    client.SetUserName(Pop3Server::User);
    client.SetPassword(Pop3Server::Password);
}

// ---- the dialogue against servers of our own ----------------------------------------------------

TEST(MailTransport, CommandsNeedConnectionAndLogin) {
    // With no host set, Connect fails, and every command before a connection returns its failure
    // value: false, an empty UIDL or a count of -1.
    TPOP3Client pop(nullptr);
    EXPECT_FALSE(pop.Connect()); // no host
    EXPECT_FALSE(pop.Login());
    EXPECT_FALSE(pop.RetrieveMessage(1));
    EXPECT_FALSE(pop.RetrieveHeader(1, 0));
    EXPECT_FALSE(pop.DeleteMessage(1));
    EXPECT_EQ(pop.GetUIDL(1), "");
    EXPECT_FALSE(pop.Quit());
    EXPECT_EQ(pop.MessageCount(), -1);
    // Also checks the defaults: POP3 port 110, SMTP port 25, and a packet size of 102400.
    EXPECT_EQ(pop.GetPort(), 110);

    TSMTPClient smtp(nullptr);
    EXPECT_FALSE(smtp.Connect());
    EXPECT_FALSE(smtp.SendStringTo("x", "a@b", "c@d"));
    EXPECT_FALSE(smtp.Quit());
    EXPECT_EQ(smtp.GetPort(), 25);
    EXPECT_EQ(smtp.GetPacketSize(), 102400);
}

// Login itself sends LIST, so the count and sizes are known right after it. Sizes are indexed by
// message number and slot 0 is unused, so "1 10" and "2 20" give {0, 10, 20}.
TEST(MailTransport, ListingIsReadAndBounded) {
    struct Case {
        const char* Name;
        std::vector<std::string> Listing;
        int Count;
        TMessageSize Sizes;
    };
    // A missing number leaves a zero slot ({0, 10, 0, 30}), and an unreadable size reads as 0. A
    // huge number sets the count but does not grow Sizes. A negative number is dropped, leaving
    // the count at 2.
    const Case cases[] = {
        {"empty mailbox", {"+OK 0 messages:\r\n.\r\n"}, 0, {}},
        {"terminator split over reads", {"+OK 2 messages:\r\n1 10\r\n2 20\r\n.", "\r\n"}, 2, {0, 10, 20}},
        {"reply in many pieces", {"+OK\r\n1 1", "0\r", "\n3 30\r\n", ".\r", "\n"}, 3, {0, 10, 0, 30}},
        {"unreadable size", {"+OK\r\n1 junk\r\n.\r\n"}, 1, {0, 0}},
        {"number far beyond any mailbox", {"+OK\r\n1 10\r\n2000000000 5\r\n.\r\n"}, 2000000000, {0, 10}},
        {"negative number", {"+OK\r\n-4 10\r\n2 20\r\n.\r\n"}, 2, {0, 0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh server and client for each case, so no state carries over between cases.
        ScriptedServer server({"+OK ready\r\n"}, With(Pop3Login, {{"LIST", c.Listing}}));
        TPOP3Client pop(nullptr);
        Point(pop, server.Port());
        ASSERT_TRUE(pop.Connect());
        ASSERT_TRUE(pop.Login());
        EXPECT_EQ(pop.MessageCount(), c.Count);
        EXPECT_EQ(pop.MessageSizes(), c.Sizes);
    }

    // A listing line that does not begin with a number is a conversion error.
    ScriptedServer server({"+OK\r\n"}, With(Pop3Login, {{"LIST", {"+OK\r\nx 10\r\n1 5\r\n.\r\n"}}}));
    TPOP3Client pop(nullptr);
    Point(pop, server.Port());
    ASSERT_TRUE(pop.Connect());
    // Login passes on the EConvertError from the listing rather than returning false.
    EXPECT_THROW(pop.Login(), EConvertError);
}

TEST(MailTransport, RefusalsEndTheWaitAtOnce) {
    // A time-out long enough that reaching it would show as a time-out error, not as a slow test.
    ScriptedServer server(
        {"+OK\r\n"},
        With(Pop3Login, {{"LIST", {"+OK\r\n1 40\r\n.\r\n"}},
                         {"RETR 1", {"+OK 40 octets\r\nSubject: a\r\n\r\n", "-ERR is text\r\n", ".\r\n"}},
                         {"RETR", {"-ER", "R no such message\r\n"}}}));
    TPOP3Client pop(nullptr);
    Point(pop, server.Port());
    // Sixty seconds: a client that missed the refusal would fail with teTimeout after a long wait
    // instead of finishing at once.
    pop.SetTimeOut(60);
    std::vector<std::pair<int, int>> progress;
    // Records each (total, current) pair; the total should come from "+OK 40 octets".
    pop.SetOnProgress([&](TComponent* sender, int total, int current) {
        EXPECT_EQ(sender, &pop);
        progress.emplace_back(total, current);
    });
    ASSERT_TRUE(pop.Connect());
    ASSERT_TRUE(pop.Login());

    // A piece inside a message that happens to begin with "-ERR" is message text.
    ASSERT_TRUE(pop.RetrieveMessage(1));
    // LastMessage drops the "+OK" status line and the final ".\r\n". The "-ERR" piece, which
    // arrives 30 ms after the first piece, is kept as a body line.
    EXPECT_EQ(pop.LastMessage(), Crlf({"Subject: a", "", "-ERR is text"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, 40);

    // A multi-line command refused, the refusal split over two reads.
    EXPECT_FALSE(pop.RetrieveMessage(2));
    // A refusal is not a talk error; the session goes back to stNone and the connection stays
    // open.
    EXPECT_EQ(pop.Talker().TalkError, teNoError);
    EXPECT_EQ(pop.Talker().SessionState, stNone);
    EXPECT_TRUE(pop.Connected());

    // SMTP: a permanent failure code ends the step.
    ScriptedServer smtpServer({"220 hi\r\n"}, {{"HELO", {"250 ok\r\n"}},
                                               {"MAIL", {"250 ok\r\n"}},
                                               {"RCPT TO: <a@x>", {"250 ok\r\n"}},
                                               {"RCPT", {"55", "0 no such user\r\n"}}});
    TSMTPClient smtp(nullptr);
    smtp.SetHost("127.0.0.1");
    smtp.SetPort(smtpServer.Port());
    smtp.SetTimeOut(60);
    ASSERT_TRUE(smtp.Connect());
    // The recipients are sorted to a, b, c: a is accepted, b is refused, and c is never tried.
    EXPECT_FALSE(smtp.SendStringTo("Subject: x\r\n\r\nbody\r\n", "me@x", "b@x,a@x,c@x"));
    EXPECT_EQ(smtp.Talker().TalkError, teNoError);
    // Sorted order, and nothing after the refused recipient.
    std::vector<std::string> expected = {"HELO", "MAIL FROM: <me@x>", "RCPT TO: <a@x>", "RCPT TO: <b@x>"};
    // Exactly four commands arrived, so neither DATA nor a third RCPT followed the refusal. HELO's
    // argument is left unchecked.
    ASSERT_EQ(smtpServer.Commands().size(), expected.size());
    EXPECT_EQ(smtpServer.Commands()[0].substr(0, 4), "HELO");
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(smtpServer.Commands()[i], expected[i]);
}

// The greeting's final "220 ready" is itself split between two pieces, so the line can only be
// judged once its CR LF has arrived.
TEST(MailTransport, SmtpRepliesOfSeveralLinesAreReadToTheirLastLine) {
    // The greeting and the HELO reply each come in several lines over several reads; the
    // greeting's later lines must not be taken for the answer to HELO.
    ScriptedServer server({"220-mail.example.com ESMTP\r\n", "220-no spam\r\n220", " ready\r\n"},
                          {{"HELO", {"250-mail.example.com\r\n250-SIZE 1000\r\n", "250 HELP\r\n"}},
                           {"MAIL", {"250 ok\r\n"}},
                           {"RCPT", {"550-no such user\r\n", "550 really\r\n"}},
                           {"QUIT", {"221 bye\r\n"}}});
    TSMTPClient smtp(nullptr);
    smtp.SetHost("127.0.0.1");
    smtp.SetPort(server.Port());
    smtp.SetTimeOut(60);
    ASSERT_TRUE(smtp.Connect());
    // Connect sends HELO and reads the reply through to the line with a space after the code,
    // keeping all three lines as LastResponse.
    EXPECT_EQ(smtp.LastResponse(), "250-mail.example.com\r\n250-SIZE 1000\r\n250 HELP\r\n");
    // A refusal of several lines ends the step at its last line.
    EXPECT_FALSE(smtp.SendStringTo("Subject: x\r\n\r\nbody\r\n", "me@x", "a@x"));
    EXPECT_EQ(smtp.LastResponse(), "550-no such user\r\n550 really\r\n");
    EXPECT_EQ(smtp.Talker().TalkError, teNoError);
    EXPECT_TRUE(smtp.Quit());
    // HELO, MAIL, RCPT and QUIT: no DATA was sent after the refused recipient.
    ASSERT_EQ(server.Commands().size(), 4u);
    EXPECT_EQ(server.Commands()[0].substr(0, 5), "HELO ");
    EXPECT_EQ(server.Commands()[3], "QUIT");
}

TEST(MailTransport, ServerHangingUpEndsTheWait) {
    // The server sends half a message, then hangs up 30 ms later through the empty piece.
    ScriptedServer server({"+OK\r\n"}, With(Pop3Login, {{"LIST", {"+OK\r\n1 10\r\n.\r\n"}},
                                                        {"RETR", {"+OK\r\npart of a mess", ""}}}));
    TPOP3Client pop(nullptr);
    Point(pop, server.Port());
    pop.SetTimeOut(60);
    ASSERT_TRUE(pop.Connect());
    ASSERT_TRUE(pop.Login());
    EXPECT_FALSE(pop.RetrieveMessage(1));
    // The hang-up resets the whole session: connection, login, count, sizes and last message are
    // all cleared, with no time-out recorded.
    EXPECT_EQ(pop.Talker().TalkError, teNoError); // not a time-out
    EXPECT_FALSE(pop.Talker().Waiting);
    EXPECT_FALSE(pop.Connected());
    EXPECT_FALSE(pop.LoggedIn());
    EXPECT_EQ(pop.MessageCount(), -1);
    EXPECT_TRUE(pop.MessageSizes().empty());
    EXPECT_EQ(pop.LastMessage(), "");
    // A new connection may be made.
    EXPECT_TRUE(pop.Connect());
}

TEST(MailTransport, SilentServerTimesOutAndClosedPortFails) {
    // Accepts the connection and never says a word.
    ScriptedServer silent({}, {});
    TPOP3Client pop(nullptr);
    Point(pop, silent.Port());
    pop.SetTimeOut(1);
    EXPECT_FALSE(pop.Connect());
    EXPECT_EQ(pop.Talker().TalkError, teTimeout);
    EXPECT_FALSE(pop.Talker().Waiting);
    // After the time-out nothing is left waiting, and the timer is stopped.
    EXPECT_FALSE(pop.Talker().TimerActive());

    TSMTPClient smtp(nullptr);
    smtp.SetHost("127.0.0.1");
    smtp.SetPort(silent.Port());
    smtp.SetTimeOut(1);
    EXPECT_FALSE(smtp.Connect());
    EXPECT_EQ(smtp.Talker().TalkError, teTimeout);

    // Nobody listens on the port.
    int port = test::FreeLoopbackPort();
    TPOP3Client refused(nullptr);
    Point(refused, port);
    refused.SetTimeOut(30);
    EXPECT_FALSE(refused.Connect());
    EXPECT_EQ(refused.Talker().TalkError, teConnect);
    EXPECT_FALSE(refused.Connected());
}

TEST(MailTransport, HostGivenAsNumbersIsAnAddress) {
    // 2130706433 is 127.0.0.1 written as one number; "localhost" is looked up by name.
    for (const char* host : {"127.0.0.1", "2130706433", "localhost"}) {
        SCOPED_TRACE(host);
        ScriptedServer server({"+OK\r\n"}, {});
        TPOP3Client pop(nullptr);
        pop.SetHost(host);
        pop.SetPort(server.Port());
        pop.SetTimeOut(30);
        EXPECT_TRUE(pop.Connect());
        // Connect refuses while a connection is open; Abort drops it without sending QUIT.
        EXPECT_FALSE(pop.Connect()); // already connected
        pop.Abort();
        EXPECT_FALSE(pop.Connected());
    }
}

TEST(MailTransport, DotStuffing) {
    struct Case {
        std::string Text, Wire;
    };
    // Text without a final CR LF gets one, and a line starting with "." gets another dot ("b."
    // stays as it is). The text always ends with ".\r\n". For example, "a\r\n." turns into
    // "a\r\n..\r\n.\r\n".
    const Case cases[] = {
        {"", ".\r\n"},
        {"a", "a\r\n.\r\n"},
        {"a\r\n", "a\r\n.\r\n"},
        {".\r\n", "..\r\n.\r\n"},
        {".a\r\n..\r\nb.\r\n", "..a\r\n...\r\nb.\r\n.\r\n"},
        {"a\r\n.", "a\r\n..\r\n.\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSMTPClient::DotStuff(c.Text), c.Wire) << c.Text;
}

// ---- POP3 against Dovecot -----------------------------------------------------------------------

class Pop3Dovecot : public ::testing::Test {
protected:
    // A new server is made for each test, so the mailbox starts empty on a port of its own;
    // without Dovecot the test is skipped.
    void SetUp() override {
        std::string missing = Pop3Server::Missing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        Server = std::make_unique<Pop3Server>();
        ASSERT_EQ(Server->Error(), "");
        Point(Client, Server->Port());
        Client.SetTimeOut(ServerSilenceSeconds);
    }

    std::unique_ptr<Pop3Server> Server;
    TPOP3Client Client{nullptr};
};

// Lines that start with dots, and a lone ".", check that the client undoes the server's
// dot-stuffing exactly.
const std::string DottedMessage =
    Crlf({"From: Anna <anna@example.com>", "To: bert@example.com", "Subject: dots", "", ".starts with a dot",
          "..two dots", ".", "ends with a dot.", "last"});
const std::string PlainMessage =
    Crlf({"From: carl@example.com", "Subject: second", "", "line one", "line two", "line three"});

TEST_F(Pop3Dovecot, LoginListRetrieveAndIdentify) {
    Server->AddMessage(DottedMessage);
    Server->AddMessage(PlainMessage);
    ASSERT_TRUE(Client.Connect());
    ASSERT_TRUE(Client.Login());
    EXPECT_TRUE(Client.LoggedIn());
    EXPECT_EQ(Client.MessageCount(), 2);
    // The sizes the test expects are the byte lengths of the CR LF texts that were added.
    EXPECT_EQ(Client.MessageSizes(), (TMessageSize{0, static_cast<int>(DottedMessage.size()),
                                                   static_cast<int>(PlainMessage.size())}));

    TMailMessage msg;
    // With a message attached, each retrieval is also parsed into msg.
    Client.SetMailMessage(&msg);
    ASSERT_TRUE(Client.RetrieveMessage(1));
    EXPECT_EQ(Client.LastMessage(), DottedMessage);
    EXPECT_EQ(msg.GetSubject(), "dots");
    EXPECT_EQ(msg.GetFromAddress(), "anna@example.com");

    // The head and the first line of the body, as the server sends them.
    ASSERT_TRUE(Client.RetrieveHeader(2, 1));
    EXPECT_EQ(Client.LastMessage(), Crlf({"From: carl@example.com", "Subject: second", "", "line one"}));
    EXPECT_EQ(msg.GetSubject(), "second");
    EXPECT_EQ(msg.HeaderLines().Count(), 4);

    std::string id1 = Client.GetUIDL(1), id2 = Client.GetUIDL(2);
    // The test expects Dovecot's ids here to be 16 characters long and different for each message.
    EXPECT_EQ(id1.size(), 16u) << id1;
    EXPECT_NE(id1, id2);

    // There is no message 3; the "-ERR" ends the wait with no talk error.
    EXPECT_FALSE(Client.RetrieveMessage(3)); // "-ERR", at once
    EXPECT_EQ(Client.Talker().TalkError, teNoError);

    EXPECT_TRUE(Client.Quit());
    EXPECT_FALSE(Client.Connected());
    EXPECT_EQ(Client.MessageCount(), -1);
    // Nothing was deleted, so both messages are still stored after QUIT.
    EXPECT_EQ(Server->StoredCount(), 2);
}

TEST_F(Pop3Dovecot, DeleteOnRetrieveRemovesOnlyRetrievedMessages) {
    Server->AddMessage(PlainMessage);
    Server->AddMessage(DottedMessage);
    Client.SetDeleteOnRetrieve(true);
    ASSERT_TRUE(Client.Connect());
    ASSERT_TRUE(Client.Login());
    // A refused retrieval must not mark anything for deletion.
    EXPECT_FALSE(Client.RetrieveMessage(7)); // refused: nothing deleted
    // Messages are numbered in the order added, so number 2 is DottedMessage.
    ASSERT_TRUE(Client.RetrieveMessage(2));
    EXPECT_EQ(Client.LastMessage(), DottedMessage);
    // The retrieval already marked message 2, so the server refuses a second DELE.
    EXPECT_FALSE(Client.DeleteMessage(2)); // already marked
    ASSERT_TRUE(Client.Quit());

    // Deletions are applied on QUIT, and the file may vanish only after the reply, so the test
    // polls.
    EXPECT_TRUE(test::WaitUntil([&] { return Server->StoredCount() == 1; }))
        << Server->StoredCount() << " messages stored; the server's log:\n"
        << Server->Log();

    // What is left is the other message.
    TPOP3Client again(nullptr);
    Point(again, Server->Port());
    ASSERT_TRUE(again.Connect());
    ASSERT_TRUE(again.Login());
    EXPECT_EQ(again.MessageCount(), 1);
    ASSERT_TRUE(again.RetrieveMessage(1));
    EXPECT_EQ(again.LastMessage(), PlainMessage);
}

TEST_F(Pop3Dovecot, WrongPasswordAndEmptyMailbox) {
    Client.SetPassword("wrong");
    ASSERT_TRUE(Client.Connect());
    // A wrong password is refused at once: no time-out, no login, and the connection stays open.
    EXPECT_FALSE(Client.Login());
    EXPECT_EQ(Client.Talker().TalkError, teNoError); // refused, not timed out
    EXPECT_FALSE(Client.LoggedIn());
    EXPECT_EQ(Client.MessageCount(), -1);
    EXPECT_TRUE(Client.Connected());
    EXPECT_FALSE(Client.RetrieveMessage(1)); // needs a login
    // Abort is needed before reconnecting, since Connect refuses while connected.
    Client.Abort();

    Client.SetPassword(Pop3Server::Password);
    ASSERT_TRUE(Client.Connect()) << "talk error " << int(Client.Talker().TalkError) << ", last reply \""
                                  << Client.Talker().LastResponse << "\", the server's log:\n"
                                  << Server->Log();
    ASSERT_TRUE(Client.Login());
    // An empty mailbox gives a count of 0 and empty Sizes, without the unused slot 0.
    EXPECT_EQ(Client.MessageCount(), 0);
    EXPECT_TRUE(Client.MessageSizes().empty());
    EXPECT_TRUE(Client.Quit());
}

// ---- SMTP against a real server -----------------------------------------------------------------

class SmtpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = SmtpServer::Missing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        Server = std::make_unique<SmtpServer>();
        ASSERT_EQ(Server->Error(), "");
        // The name prefixes every EMailError message, for example "Smtp1: MailMessage unassigned".
        Client.SetName("Smtp1");
        Client.SetHost("127.0.0.1");
        Client.SetPort(Server->Port());
        Client.SetTimeOut(ServerSilenceSeconds);
    }

    std::unique_ptr<SmtpServer> Server;
    TSMTPClient Client{nullptr};
};

// The received data's body (after the blank line that ends the header).
std::string BodyOf(const std::string& data) {
    // Cuts at the first blank line: "a\r\n\r\nb" gives "b", and data without a blank line gives an
    // empty string.
    size_t at = data.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : data.substr(at + 4);
}

TEST_F(SmtpServerTest, SendMessageOncePerAddressWithoutBcc) {
    TMailMessage msg;
    msg.SetFrom("Anna", "anna@example.com");
    msg.SetSubject("dots");
    msg.ToList().Add("Bert", "bert@example.com");
    msg.ToList().Add("Bert again", "bert@example.com");
    msg.CcList().Add("", "carl@example.com");
    // Bert appears twice and anna only as Bcc; the envelope must list each address once, sorted.
    msg.BccList().Add("", "anna@example.com");
    msg.SetTextEncoding(et7Bit);
    msg.SetTextPlain(".starts with a dot\n..two\n.\nends with a dot.\nlast");
    // RebuildBody must come before sending; otherwise the send fails with "need rebuild".
    msg.RebuildBody();
    // Copied before sending, so later changes to the message do not affect the comparison.
    const std::string sentBody(msg.BodyView());

    ASSERT_TRUE(Client.Connect());
    ASSERT_TRUE(Client.Connected());
    Client.SetMailMessage(&msg);
    ASSERT_TRUE(Client.SendMessage());
    EXPECT_TRUE(Client.SendMessageJC());

    auto mails = Server->WaitForMessages(2);
    ASSERT_EQ(mails.size(), 2u) << Server->Log();
    const auto& mail = mails[0];
    EXPECT_EQ(mail.From, "anna@example.com");
    EXPECT_EQ(mail.Recipients,
              (std::vector<std::string>{"anna@example.com", "bert@example.com", "carl@example.com"}));
    // On the wire the last line ends with CR LF like every other.
    EXPECT_EQ(BodyOf(mail.Data), sentBody.ends_with("\r\n") ? sentBody : sentBody + "\r\n");
    // Checks that the body has a lone-dot line, so dot-stuffing was really exercised.
    EXPECT_NE(sentBody.find("\r\n.\r\n"), std::string::npos); // the test means what it says
    // The blind copy left no trace in what was sent, and came back into the message.
    EXPECT_EQ(mail.Data.find("Bcc:"), std::string::npos);
    EXPECT_TRUE(msg.LabelExists("Bcc"));
    EXPECT_EQ(msg.BccList().GetAddress(0), "anna@example.com");
    // Each send names the message anew; the last id stays in the message.
    TMailMessage first, second;
    // The two received copies are parsed to compare their ids; the message keeps the id from the
    // second send.
    first.Fill(mail.Data, true);
    second.Fill(mails[1].Data, true);
    EXPECT_NE(first.GetMessageId(), "");
    EXPECT_NE(first.GetMessageId(), second.GetMessageId());
    EXPECT_EQ(second.GetMessageId(), msg.GetMessageId());

    EXPECT_TRUE(Client.Quit());
    EXPECT_FALSE(Client.Connected());
}

TEST_F(SmtpServerTest, LargeTextInPiecesArrivesUnchanged) {
    std::string text = "Subject: big\r\n\r\n";
    // Lines are added until the text reaches 300000 bytes. Lines with i%7==0 start with "." and
    // other lines with i%11==0 start with "..", so 0 and 77 get one dot and 11 gets two.
    for (int i = 0; text.size() < 300000; ++i)
        text += (i % 7 == 0    ? "."
                 : i % 11 == 0 ? ".."
                               : "") +
                std::string("line ") + std::to_string(i) + "\r\n";
    // The text ends with a lone "." line and then a dot line without CR LF, which needs both
    // stuffing and a closing CR LF.
    text += ".\r\n.last";
    ASSERT_TRUE(Client.Connect());
    // Small pieces make the sender report progress many times.
    Client.SetPacketSize(4096);
    std::vector<std::pair<int, int>> progress;
    Client.SetOnProgress([&](TComponent* sender, int total, int current) {
        EXPECT_EQ(sender, &Client);
        progress.emplace_back(total, current);
    });
    // Spaces and a repeated z are dropped; the envelope comes out sorted and unique as y, z.
    ASSERT_TRUE(Client.SendStringTo(text, "a@example.com", "z@example.com, y@example.com,z@example.com"));
    auto mails = Server->WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u) << Server->Log();
    EXPECT_EQ(mails[0].Data, text + "\r\n");
    EXPECT_EQ(mails[0].Recipients, (std::vector<std::string>{"y@example.com", "z@example.com"}));

    ASSERT_GE(progress.size(), 3u);
    const int total = progress.front().first;
    // The total counts the stuffed bytes; current goes from 0 to the total and never falls.
    EXPECT_EQ(total, static_cast<int>(TSMTPClient::DotStuff(text).size()));
    EXPECT_EQ(progress.front().second, 0);
    EXPECT_EQ(progress.back().second, total);
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].first, total);
        EXPECT_GE(progress[i].second, progress[i - 1].second);
    }
    // The piece size applies to one send only.
    EXPECT_EQ(Client.Talker().PacketSize, 0);
}

// Each error must be raised before any command goes out, so the dialogue is left ready for the
// next send.
TEST_F(SmtpServerTest, ErrorsBeforeAnythingIsSent) {
    ASSERT_TRUE(Client.Connect());
    TMailMessage stale;
    stale.SetFrom("", "a@example.com");
    stale.ToList().Add("", "b@example.com");
    // The text is set but never rebuilt, which gives the "need rebuild" case.
    stale.SetTextPlain("not rebuilt");
    TMailMessage ready;
    // Rebuilt but without recipients; " , " holds no address once split on the comma.
    ready.SetTextPlain("x");
    ready.RebuildBody();

    struct Case {
        TMailMessage* Message;
        std::string Destinations;
        const char* Error;
    };
    const Case cases[] = {
        {nullptr, "b@example.com", "Smtp1: MailMessage unassigned"},
        {&stale, "b@example.com", "Smtp1: MailMessage need rebuild"},
        {&ready, " , ", "Smtp1: No recipients to send message"},
    };
    // Each case must throw EMailError whose message carries the component's name.
    for (const Case& c : cases) {
        Client.SetMailMessage(c.Message);
        try {
            Client.SendMessageTo("a@example.com", c.Destinations);
            ADD_FAILURE() << "no error for " << c.Error;
        } catch (const EMailError& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
    Client.SetMailMessage(nullptr);
    EXPECT_THROW(Client.SendMessage(), EMailError);

    // The dialogue is untouched: the next send goes through and is the only message received.
    ASSERT_TRUE(Client.SendStringTo("Subject: ok\r\n\r\nfine\r\n", "a@example.com", "b@example.com"));
    auto mails = Server->WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u) << Server->Log();
    EXPECT_EQ(BodyOf(mails[0].Data), "fine\r\n");
}

} // namespace
} // namespace kx
