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
    void RunUntilItEnds(const std::string& endAt, const std::string& signal = {}) const {
        std::map<std::string, std::string> env = {{"KESTRELIX_END_AT", endAt}};
        if (!signal.empty())
            env["KESTRELIX_END_WITH"] = signal;
        ServerProcess server(Output(), {}, env);
        EXPECT_EQ(server.Ended(90000), 128) << endAt << "\n" << World.ErrorLog();
        EXPECT_EQ(server.EndSignal(), signal.empty() ? SIGKILL : SIGSEGV) << World.ErrorLog();
    }
    // Given up with the line: the server is not ended on it again, and every other file prints; a
    // later start leaves it as it is, with the one line that gave it up.
    void ExpectGivenUpWhileTheOthersPrint(const std::string& endAt, const std::string& line) {
        const std::string givenUp = line + " (" + Locked("f2.txt") + ")";
        {
            ServerProcess server(Output(), {}, {{"KESTRELIX_END_AT", endAt}});
            EXPECT_TRUE(WaitUntil([&] { return MovedNames().size() == 4 && Logged(givenUp) == 1; }, 90000))
                << World.ErrorLog();
            EXPECT_EQ(server.Ended(2000), -1) << World.ErrorLog();
        }
        ServerProcess server(Output());
        ASSERT_TRUE(server.AwaitRunning());
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(Logged(givenUp), 1) << World.ErrorLog();
        EXPECT_EQ(Logged("not printed again"), 1) << World.ErrorLog();
        EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"f2_kx@lk_TXT", "print.log"}));
    }
    static constexpr const char* EndedOnce =
        "The server ended while printing this file; it is tried once more.";
};

TEST_F(ServerEndsCups, AFileTheServerCrashesOnTwiceFailsWithTheCrashLineAndTheOthersPrintOnce) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(5);
    const std::string endAt = "work:f2_kx@lk_TXT";
    RunUntilItEnds(endAt, "SIGSEGV");
    // Taken once more, after the others, the file crashes the server again.
    RunUntilItEnds(endAt, "SIGSEGV");
    EXPECT_EQ(Logged("The server crashed while printing this file; it is tried once more. (" +
                     Locked("f2.txt") + ")"),
              1)
        << World.ErrorLog();
    ExpectGivenUpWhileTheOthersPrint(
        endAt, "The server crashed twice while printing this file; it is not printed again.");
    EXPECT_EQ(Logged("ended"), 0) << World.ErrorLog();
    ExpectEachOnce(cups.Titles(), 4);
    EXPECT_EQ(cups.Titles().count("f2.TXT"), 0u);
}

// Ended without a word every time it is in work (as the memory killer ends a server that a file
// makes too large): the file is given up after the fifth end, not taken for ever.
TEST_F(ServerEndsCups, AFileTheServerIsEndedOnEveryTimeIsGivenUpAfterFiveEnds) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(5);
    const std::string endAt = "work:f2_kx@lk_TXT";
    for (int run = 0; run < 5; ++run)
        RunUntilItEnds(endAt);
    EXPECT_EQ(Logged(std::string(EndedOnce) + " (" + Locked("f2.txt") + ")"), 1) << World.ErrorLog();
    for (int ends = 2; ends <= 4; ++ends)
        EXPECT_EQ(Logged("The server was ended " + std::to_string(ends) +
                         " times while printing this file; it is tried once more. (" + Locked("f2.txt") +
                         ")"),
                  1)
            << World.ErrorLog();
    ExpectGivenUpWhileTheOthersPrint(
        endAt, "The server was ended 5 times while printing this file; it is not printed again.");
    EXPECT_EQ(Logged("crashed"), 0) << World.ErrorLog();
    ExpectEachOnce(cups.Titles(), 4);
}

// Kills from outside about half a second apart (a watchdog, an operator's loop) while a drop of small
// files of every kind prints: each kill that comes in a file's work counts against it, but none is
// given up, and each prints once.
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
    fields[sfMailMoveFolder] = World.Folder("mail");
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
    std::mt19937 random(99);
    std::uniform_int_distribution<int> after(300, 700);
    // Each kill comes a while after the program runs, however long the machine takes to load it.
    for (int kill = 0; kill < 40; ++kill) {
        ServerProcess server(Output());
        ASSERT_TRUE(server.AwaitRunning());
        std::this_thread::sleep_for(std::chrono::milliseconds(after(random)));
    } // killed as it goes
    ServerProcess server(Output());
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return cups.Printed() >= 5 * EachKind && LockedFiles() == 0; }))
        << World.ErrorLog();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ExpectEachOnce(cups.Titles(), 5 * EachKind);
    EXPECT_EQ(Logged("not printed again"), 0) << World.ErrorLog();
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
    RunUntilItEnds("locked:x.eml");
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"x_eml"}));
    RunUntilItEnds("page:x.eml");
    // Cut off as a kill in the middle of its writing leaves it.
    const std::string page = In + "/x_eml.html";
    ASSERT_TRUE(std::filesystem::exists(page)) << World.ErrorLog();
    std::filesystem::resize_file(page, std::filesystem::file_size(page) / 2);
    RunUntilItEnds("submitted:x_eml_kx@lk_HTML");
    EXPECT_EQ(cups.Incoming(), 1);

    ServerProcess server(Output());
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(mail).size() == 1 && cups.Printed() == 1; }, 90000))
        << World.ErrorLog();
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(In) == std::vector<std::string>{"print.log"}; }, 30000))
        << World.ErrorLog();
    std::this_thread::sleep_for(std::chrono::seconds(2));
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
