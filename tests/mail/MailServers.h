// Real mail servers on loopback for the transport tests, each under a folder of its own and on a
// free unprivileged port: Dovecot's POP3 server with one mailbox from a password file, and a small
// SMTP server on aiosmtpd that writes every message it accepts, with its envelope, into a folder.
#pragma once

#include "support/TestSupport.h"

#include <QProcess>

#include <memory>
#include <string>
#include <vector>

namespace kx::test {

// Dovecot serving POP3 for one user; the mailbox is a Maildir the test fills.
class Pop3Server {
public:
    static constexpr const char* User = "alice";
    static constexpr const char* Password = "s3cret";

    // Empty when the server can be used, else why not (binary missing or start failed).
    static std::string Missing();

    Pop3Server();
    ~Pop3Server();
    Pop3Server(const Pop3Server&) = delete;
    Pop3Server& operator=(const Pop3Server&) = delete;

    // Empty when the server answers, else what went wrong (with the server's log).
    const std::string& Error() const { return FError; }
    int Port() const { return FPort; }
    // Puts a message (CR LF lines) into the mailbox; messages are numbered in the order added.
    void AddMessage(const std::string& text);
    // Messages still in the mailbox.
    int StoredCount() const;
    // What the server logged so far, for a failure's message.
    std::string Log() const;

private:
    bool Start();

    TempDir FDir;
    std::unique_ptr<QProcess> FProcess;
    int FPort = 0;
    int FAdded = 0;
    unsigned FMailUid = 0;
    unsigned FMailGid = 0;
    std::string FError;
};

// One message as the SMTP server received it.
struct ReceivedMail {
    std::string From;
    std::vector<std::string> Recipients; // as given in RCPT, in order
    std::string Data;                    // the message data after the server removed dot-stuffing
};

class SmtpServer {
public:
    // Empty when the server can be used, else why not (python3 or aiosmtpd missing).
    static std::string Missing();

    SmtpServer();
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    const std::string& Error() const { return FError; }
    int Port() const { return FPort; }
    // Waits (running the event loop) until at least count messages arrived, for as long as the
    // server goes on writing; returns all received.
    std::vector<ReceivedMail> WaitForMessages(size_t count);
    // What the server printed so far, for a failure's message.
    std::string Log() const;

private:
    TempDir FDir;
    std::unique_ptr<QProcess> FProcess;
    int FPort = 0;
    std::string FError;
    mutable std::string FLog;
};

// A free TCP port on loopback (bound once and released).
int FreeLoopbackPort();

} // namespace kx::test
