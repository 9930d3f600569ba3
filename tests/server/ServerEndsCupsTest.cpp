// What a start finds after the server ended in the middle of its work (a crash, a kill): a file it
// ended on is taken once more, and given up with one line when it ends the server again, while the
// other files print once; a message left locked is finished, its page printed once. The server is
// ended at a chosen point of a chosen file's work, as a kill ends it (KESTRELIX_END_AT).
#include "ExactlyOnceCups.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

class ServerEndsCups : public ExactlyOnceCups {
protected:
    // A server run that ends by itself, as a kill ends it, at the point of the file's work.
    void RunUntilItEnds(const std::string& endAt) const {
        ServerProcess server(Output(), {}, {{"KESTRELIX_END_AT", endAt}});
        EXPECT_EQ(server.Ended(90000), 128) << endAt << "\n" << World.ErrorLog();
    }
    static constexpr const char* EndedTwice =
        "The server ended twice while printing this file; it is not printed again.";
    static constexpr const char* EndedOnce =
        "The server ended while printing this file; it is tried once more.";
};

TEST_F(ServerEndsCups, AFileTheServerEndsOnTwiceFailsWithOneLineAndTheOthersPrintOnce) {
    CountingScheduler cups;
    WriteWorld(Moved);
    Drop(5);
    const std::string endAt = "work:f2_kx@lk_TXT";
    RunUntilItEnds(endAt);
    // Taken once more, the file ends the server again.
    RunUntilItEnds(endAt);
    EXPECT_EQ(Logged(std::string(EndedOnce) + " (" + Locked("f2.txt") + ")"), 1) << World.ErrorLog();
    {
        // Given up: the server is not ended on it again, and every other file prints.
        ServerProcess server(Output(), {}, {{"KESTRELIX_END_AT", endAt}});
        EXPECT_TRUE(WaitUntil([&] { return MovedNames().size() == 4; }, 90000)) << World.ErrorLog();
        EXPECT_EQ(server.Ended(2000), -1) << World.ErrorLog();
    }
    // A later start leaves it as it is.
    ServerProcess server(Output());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(Logged(std::string(EndedTwice) + " (" + Locked("f2.txt") + ")"), 1) << World.ErrorLog();
    EXPECT_EQ(Logged("The server ended"), 2) << World.ErrorLog();
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"f2_kx@lk_TXT", "print.log"}));
    ExpectEachOnce(cups.Titles(), 4);
    EXPECT_EQ(cups.Titles().count("f2.TXT"), 0u);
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
    EXPECT_EQ(Logged(EndedTwice), 0) << World.ErrorLog();
}

} // namespace
} // namespace kx::test
