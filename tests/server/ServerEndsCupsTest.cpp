// What a start finds after the server ended in the middle of its work (a crash, a kill): a file it
// crashed on is taken once more, and given up with one line when it crashes the server again; a
// file it was ended on without a word (a kill from outside) is given up only once that happened
// many times, so that kills that came while it was in work do not give it up; the other files
// print once; a message left locked is finished, its page printed once. The server is ended at a
// chosen point of a chosen file's work, by a kill or a crash (KESTRELIX_END_AT, KESTRELIX_END_WITH).
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

#include <QImage>
#include <csignal>
#include <random>

namespace kx::test {
namespace {

class ServerEndsCups : public ExactlyOnceCups {
protected:
    // A server run that ends by itself at the point of the file's work: killed, or by the signal.
    void RunUntilItEnds(const CountingScheduler& cups, const std::string& endAt,
                        const std::string& signal = {}) const {
        std::map<std::string, std::string> env = {{"KESTRELIX_END_AT", endAt}};
        if (!signal.empty())
            env["KESTRELIX_END_WITH"] = signal;
        ServerProcess server(Output(), {}, env);
        EXPECT_EQ(EndedWhileWorking(server, cups), 128) << endAt << "\n" << World.ErrorLog();
        EXPECT_EQ(server.EndSignal(), signal.empty() ? SIGKILL : SIGSEGV) << World.ErrorLog();
    }
    // Given up with the line: the server is not ended on it again, and every other file prints; a
    // later start leaves it as it is, with the one line that gave it up. A file dropped after each
    // shows passes that went over it: it prints, and so do those four, once each.
    void ExpectGivenUpWhileTheOthersPrint(const CountingScheduler& cups, const std::string& endAt,
                                          const std::string& line) {
        const std::string givenUp = line + " (" + Locked("f2.txt") + ")";
        {
            ServerProcess server(Output(), {}, {{"KESTRELIX_END_AT", endAt}});
            EXPECT_TRUE(WaitWhileWorking(cups, [&] {
                return MovedNames().size() == 4 && Logged(givenUp) == 1;
            })) << World.ErrorLog();
            Drop(1, "after");
            EXPECT_TRUE(WaitWhileWorking(cups, [&] {
                return MovedNames().size() == 5 || server.Ended(0) != -1;
            })) << World.ErrorLog();
            EXPECT_EQ(server.Ended(0), -1) << World.ErrorLog();
        }
        ServerProcess server(Output());
        Drop(1, "later");
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return MovedNames().size() == 6 && cups.Queued() == 0; }))
            << World.ErrorLog();
        EXPECT_EQ(Logged(givenUp), 1) << World.ErrorLog();
        EXPECT_EQ(Logged("not printed again"), 1) << World.ErrorLog();
        EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"f2_kx@lk_TXT", "print.log"}));
        ExpectEachOnce(cups.Titles(), 6);
        EXPECT_EQ(cups.Titles().count("f2.TXT"), 0u);
    }
    static constexpr const char* EndedOnce =
        "The server ended while printing this file; it is tried once more.";
};

TEST_F(ServerEndsCups, AFileTheServerCrashesOnTwiceFailsWithTheCrashLineAndTheOthersPrintOnce) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(5);
    const std::string endAt = "work:f2_kx@lk_TXT";
    RunUntilItEnds(cups, endAt, "SIGSEGV");
    // Taken once more, after the others, the file crashes the server again.
    RunUntilItEnds(cups, endAt, "SIGSEGV");
    EXPECT_EQ(Logged("The server crashed while printing this file; it is tried once more. (" +
                     Locked("f2.txt") + ")"),
              1)
        << World.ErrorLog();
    ExpectGivenUpWhileTheOthersPrint(
        cups, endAt, "The server crashed twice while printing this file; it is not printed again.");
    EXPECT_EQ(Logged("ended"), 0) << World.ErrorLog();
}

// Ended without a word every time it is in work (as the memory killer ends a server that a file
// makes too large): the file is given up after the fifth end, not taken for ever.
TEST_F(ServerEndsCups, AFileTheServerIsEndedOnEveryTimeIsGivenUpAfterFiveEnds) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(5);
    const std::string endAt = "work:f2_kx@lk_TXT";
    for (int run = 0; run < 5; ++run)
        RunUntilItEnds(cups, endAt);
    EXPECT_EQ(Logged(std::string(EndedOnce) + " (" + Locked("f2.txt") + ")"), 1) << World.ErrorLog();
    for (int ends = 2; ends <= 4; ++ends)
        EXPECT_EQ(Logged("The server was ended " + std::to_string(ends) +
                         " times while printing this file; it is tried once more. (" + Locked("f2.txt") +
                         ")"),
                  1)
            << World.ErrorLog();
    ExpectGivenUpWhileTheOthersPrint(
        cups, endAt, "The server was ended 5 times while printing this file; it is not printed again.");
    EXPECT_EQ(Logged("crashed"), 0) << World.ErrorLog();
}

// Kills from outside (a watchdog, an operator's loop) while a drop of small files of every kind
// prints: each kill that comes in a file's work counts against it, but none is given up, and each
// prints once.
TEST_F(ServerEndsCups, KillsFromOutsideGiveUpNoFileAndEachPrintsOnce) {
    CountingScheduler cups;
    auto fields = Profile(Moved);
    for (const auto& [printer, move] : {std::pair{sfRtfPrinter, sfRtfMoveFolder},
                                        {sfTxtPrinter, sfTxtMoveFolder},
                                        {sfPdfPrinter, sfPdfMoveFolder},
                                        {sfPngPrinter, sfPngMoveFolder}}) {
        fields[printer] = "kx-count";
        fields[move] = Moved;
    }
    ServerWorld::PrintHtmlOn(fields, "kx-count", {10, 10, 10, 10});
    fields[sfHtmlPattern] = "*.htm?"; // a message's page left in the folder would print as a page of its own
    fields[sfHtmlMoveFolder] = Moved;
    fields[sfMailEnabled] = "1";
    fields[sfMailPattern] = "*.eml";
    const std::string mail = World.Folder("mail");
    fields[sfMailMoveFolder] = mail;
    World.WriteSettings();
    World.WriteProfiles({fields});
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(QString::fromStdString(World.Folder("staging") + "/picture.png"));
    const std::string png = ReadFileBytes(World.Folder("staging") + "/picture.png");
    const std::string pdf = OnePagePdf("A page of a PDF file.");
    constexpr int EachKind = 20;
    for (int i = 0; i < EachKind; ++i) {
        const std::string n = std::to_string(i);
        Drop(In + "/r" + n + ".rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 Dear reader " + n +
                                         ",\\par a letter of one page.\\par}");
        Drop(In + "/t" + n + ".txt", "Text file " + n + "\n");
        Drop(In + "/p" + n + ".pdf", pdf);
        Drop(In + "/g" + n + ".png", png);
        Drop(In + "/m" + n + ".eml",
             "From: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: Note " + n +
                 "\r\nContent-Type: text/plain\r\n\r\nThe body of note " + n + ".\r\n");
    }
    // Every file came out and went, the messages to their folder.
    const auto through = [&] {
        return cups.Printed() >= 5 * EachKind && LockedFiles() == 0 &&
               FilesIn(mail).size() == std::size_t(EachKind);
    };
    std::mt19937 random(99);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    // Each kill comes once its start has moved the drop on (its work on a file ended), at a random
    // moment of the work after that: up to as long again as the start took to get there, so that a
    // slower or faster machine moves the kills with the work and never lets them all land on one
    // file. Once the drop is through, no kill is left to come in a file's work.
    for (int kill = 0; kill < 40 && !through(); ++kill) {
        const std::uint64_t journal = JournalFile();
        ServerProcess server(Output());
        ASSERT_TRUE(server.AwaitRunning());
        const auto running = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitWhileWorking(cups, [&] { return WorkEndedSince(journal) || through(); }))
            << kill << "\n"
            << World.ErrorLog();
        std::this_thread::sleep_for((std::chrono::steady_clock::now() - running) * share(random));
    } // killed as it goes
    ServerProcess server(Output());
    // Nothing more can come out once the scheduler holds no job.
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return through() && cups.Queued() == 0; })) << World.ErrorLog();
    ExpectEachOnce(cups.Titles(), 5 * EachKind);
    EXPECT_EQ(Logged("not printed again"), 0) << World.ErrorLog();
    // The kills came in the work on files: those were taken once more.
    EXPECT_GT(Logged("while printing this file; it is tried once more."), 0) << World.ErrorLog();
    EXPECT_EQ(LockedFiles(), 0);
}

// A message locked when the server ended, its page cut off when it ended again, and its page's job
// at the scheduler without its document when it ended a third time: the next start finishes the
// message, which leaves no name of it behind, and its page prints once.
TEST_F(ServerEndsCups, AMessageLeftLockedIsFinishedAndItsPagePrintsOnce) {
    CountingScheduler cups;
    auto fields = Profile(Moved);
    ServerWorld::PrintHtmlOn(fields, "kx-count", {10, 10, 10, 10});
    fields[sfHtmlPattern] = "*.htm?"; // a page left in the folder would print as a page of its own
    fields[sfHtmlMoveFolder] = Moved;
    fields[sfMailEnabled] = "1";
    fields[sfMailPattern] = "*.eml";
    const std::string mail = World.Folder("mail"), parts = World.Folder("parts");
    fields[sfMailMoveFolder] = mail;
    fields[sfAttachmentMoveFolder] = parts;
    World.WriteSettings();
    World.WriteProfiles({fields});
    Drop(In + "/x.eml", "From: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: Kept once\r\n"
                        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                        "--b1\r\nContent-Type: text/plain\r\n\r\nThe body of the message.\r\n"
                        "--b1\r\nContent-Type: application/octet-stream; name=\"notes.dat\"\r\n"
                        "Content-Disposition: attachment; filename=\"notes.dat\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n\r\nbm90ZXMK\r\n--b1--\r\n");
    RunUntilItEnds(cups, "locked:x.eml");
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"x_eml"}));
    RunUntilItEnds(cups, "page:x.eml");
    // Cut off as a kill in the middle of its writing leaves it.
    const std::string page = In + "/x_eml.html";
    ASSERT_TRUE(std::filesystem::exists(page)) << World.ErrorLog();
    std::filesystem::resize_file(page, std::filesystem::file_size(page) / 2);
    RunUntilItEnds(cups, "submitted:x_eml_kx@lk_HTML");
    EXPECT_EQ(cups.Incoming(), 1);

    ServerProcess server(Output());
    // Nothing more comes out once nothing is left in the folder and the scheduler holds no job.
    EXPECT_TRUE(WaitWhileWorking(cups, [&] {
        return FilesIn(mail).size() == 1 && cups.Printed() == 1 &&
               FilesIn(In) == std::vector<std::string>{"print.log"} && cups.Queued() == 0;
    })) << World.ErrorLog();
    EXPECT_EQ(FilesIn(mail), (std::vector<std::string>{"x.eml"}));
    EXPECT_EQ(FilesIn(parts), (std::vector<std::string>{"x_eml_notes.dat"}));
    ExpectEachOnce(cups.Titles(), 1);
    EXPECT_EQ(cups.Queued(), 0);
    // The message's reading and the page's print were each tried once more, with a line.
    EXPECT_EQ(Logged(EndedOnce), 2) << World.ErrorLog();
    EXPECT_EQ(Logged("not printed again"), 0) << World.ErrorLog();
}

} // namespace
} // namespace kx::test
