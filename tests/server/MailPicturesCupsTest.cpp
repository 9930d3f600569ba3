// The pictures an HTML message shows by "cid:" links, with the server's program run as an operator
// runs it, in a profile that prints PNG files and DOC documents too: each message's page prints with
// its logo (read back from the PDF), whether it prints at once, in a later printing pass (a DOC
// printing through the office program as the message is taken) or after a kill; the picture never
// prints as a job of its own and is gone once the page has printed. A message whose page is given
// up stays locked.
#include "ExactlyOnceCups.h"
#include "PrintedPages.h"
#include "support/PdfPictures.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>

namespace kx::test {
namespace {

// The repro message: a page whose logo is the part "pic.png" (inline, a Content-ID), its subject
// changed so that each copy's page tells its own.
std::string Message(const std::string& subject) {
    std::string eml = ReadFileBytes(FixturePath("server/mail-inline-picture.eml"));
    const size_t at = eml.find("Subject: inline-named");
    eml.replace(at, 21, "Subject: " + subject);
    return eml;
}

// The logo of the message, with its alpha.
QImage Logo() {
    const std::string eml = ReadFileBytes(FixturePath("server/mail-inline-picture.eml"));
    const size_t start = eml.find("iVBOR"); // the PNG signature in base64
    const QImage logo = QImage::fromData(
        QByteArray::fromBase64(QByteArray::fromStdString(eml.substr(start, eml.find("--R--") - start))),
        "PNG");
    EXPECT_FALSE(logo.isNull());
    return logo.convertToFormat(QImage::Format_ARGB32);
}

class MailPicturesCups : public ExactlyOnceCups {
protected:
    void SetUp() override {
        ExactlyOnceCups::SetUp();
        Mail = World.Folder("mail");
    }

    // Messages, their pages, PNG files, DOC documents and text files print on kx-count; the
    // messages go to their move folder, the printed files to theirs, pictures are deleted, and the
    // parts that print as no job go to the parts folder when one is given.
    void WriteMailWorld(const std::string& ownMailFolder = "", const std::string& partsFolder = "") const {
        auto fields = Profile(Moved);
        if (!ownMailFolder.empty()) {
            fields[sfMailUseOwnFolder] = "1";
            fields[sfMailFolder] = ownMailFolder;
        }
        fields[sfAttachmentMoveFolder] = partsFolder;
        ServerWorld::PrintHtmlOn(fields, "kx-count", {10, 10, 10, 10});
        fields[sfHtmlPattern] = "*.htm?";
        fields[sfPngPrinter] = "kx-count";
        fields[sfDocPrinter] = "kx-count";
        fields[sfDocMoveFolder] = Moved;
        fields[sfMailEnabled] = "1";
        fields[sfMailPattern] = "*.eml";
        fields[sfMailMoveFolder] = Mail;
        World.WriteSettings();
        World.WriteProfiles({fields});
    }

    // A message "<name>.eml" whose page names it; each with a plain message when asked, and those
    // named with a DOC document, which prints through the office program.
    void DropMessages(const std::vector<std::string>& names, bool withPlain = false,
                      const std::vector<std::string>& withDoc = {}) const {
        for (const std::string& name : names) {
            if (std::find(withDoc.begin(), withDoc.end(), name) != withDoc.end())
                Drop(In + "/" + name + "-letter.doc", ReadFileBytes(FixturePath("server/letter.doc")));
            if (withPlain)
                Drop(In + "/" + name + "-a-plain.eml",
                     "From: a@example.com\r\nSubject: plain " + name + "\r\n\r\nJust text.\r\n");
            Drop(In + "/" + name + ".eml", Message("page " + name));
        }
    }

    // Every message's page came out once with its logo, no picture came out as a job of its own,
    // no line says a picture was not printed, and nothing of the messages is left in the folder.
    void ExpectPagesWithLogos(const CountingScheduler& cups, const std::vector<std::string>& names) const {
        const QImage logo = Logo();
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::string title = name + "_eml.HTML";
            EXPECT_EQ(cups.Titles().count(title) ? cups.Titles().at(title) : 0, 1) << World.ErrorLog();
            const std::string pdf = cups.JobFile(title);
            ASSERT_FALSE(pdf.empty()) << World.ErrorLog();
            const std::vector<TPdfPicture> pictures = ReadPdfPictures(pdf);
            ASSERT_EQ(pictures.size(), 1u) << RunTool("pdfimages", {"-list", pdf}).Output << World.ErrorLog();
            // Its alpha as the file's, and the red logo on the page.
            ASSERT_EQ(pictures[0].Mask.size(), logo.size()) << pictures[0].Kind;
            int most = 0;
            for (int y = 0; y < logo.height(); ++y)
                for (int x = 0; x < logo.width(); ++x)
                    most = std::max(most,
                                    std::abs(qGray(pictures[0].Mask.pixel(x, y)) - qAlpha(logo.pixel(x, y))));
            EXPECT_EQ(most, 0);
            EXPECT_GT(CountColours(pdf, 1, 144).Red, 500);
        }
        for (const auto& [title, count] : cups.Titles())
            EXPECT_EQ(title.find("pic"), std::string::npos) << title;
        EXPECT_EQ(Logged("Pictures not printed"), 0) << World.ErrorLog();
        EXPECT_TRUE(WaitWhileWorking(cups, [&] { return FilesIn(Mail).size() >= names.size(); }))
            << World.ErrorLog();
        for (const std::string& name : names)
            EXPECT_TRUE(std::filesystem::exists(Mail + "/" + name + ".eml")) << name;
        // The part is gone with its page, its folder too; what printed went to its move folder.
        EXPECT_TRUE(
            WaitWhileWorking(cups, [&] { return FilesIn(In) == std::vector<std::string>{"print.log"}; }))
            << ::testing::PrintToString(FilesIn(In)) << World.ErrorLog();
    }

    // Waits until every title came out, for as long as the server's work goes on (a DOC document
    // shows nothing while the office program converts it), and until nothing more can come out:
    // nothing is left in the folder, and the scheduler holds no job.
    void AwaitTitles(const CountingScheduler& cups, int titles) const {
        EXPECT_TRUE(WaitWhileWorking(
            cups,
            [&] {
                return cups.Printed() >= titles && FilesIn(In) == std::vector<std::string>{"print.log"} &&
                       cups.Queued() == 0;
            },
            OfficeStillMs))
            << cups.Printed() << "\n"
            << World.ErrorLog();
    }

    std::string Mail;
};

TEST_F(MailPicturesCups, AMessagesLogoPrintsOnItsPageAloneAndWhileADocumentPrints) {
    CountingScheduler cups;
    WriteMailWorld();
    ServerProcess server(Output());
    DropMessages({"alone"});
    AwaitTitles(cups, 1);
    ExpectPagesWithLogos(cups, {"alone"});
    // Dropped with a DOC and a plain message: a printing pass runs as the message is taken.
    DropMessages({"busy"}, true, {"busy"});
    AwaitTitles(cups, 4);
    ExpectPagesWithLogos(cups, {"alone", "busy"});
    EXPECT_EQ(cups.Printed(), 4) << ::testing::PrintToString(cups.Titles());
}

// Ten messages dropped at once, each with a plain message, and three DOC documents among them:
// while the office program converts the documents, messages are taken between them, and the
// others while the pages before them print.
TEST_F(MailPicturesCups, TenMessagesDroppedAmongOtherJobsAndDocumentsPrintTheirLogosOnce) {
    CountingScheduler cups;
    WriteMailWorld();
    ServerProcess server(Output());
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i)
        names.push_back("m" + std::to_string(i));
    DropMessages(names, true, {"m0", "m4", "m8"});
    AwaitTitles(cups, 23);
    ExpectPagesWithLogos(cups, names);
    EXPECT_EQ(cups.Printed(), 23) << ::testing::PrintToString(cups.Titles());
}

// Killed between the page's writing and its printing (as its job's work begins, and as its parts
// are about to be written): the next start prints the page with its logo.
TEST_F(MailPicturesCups, APageThatPrintsAfterAKillShowsItsLogo) {
    CountingScheduler cups;
    WriteMailWorld();
    DropMessages({"k1"}, true, {"k1"});
    {
        ServerProcess killed(Output(), {}, {{"KESTRELIX_END_AT", "work:k1_eml_kx@lk_HTML"}});
        EXPECT_EQ(EndedWhileWorking(killed, cups, OfficeStillMs), 128) << World.ErrorLog();
    }
    Drop(In + "/k2.eml", Message("page k2"));
    {
        ServerProcess killed(Output(), {}, {{"KESTRELIX_END_AT", "page:k2.eml"}});
        EXPECT_EQ(EndedWhileWorking(killed, cups, OfficeStillMs), 128) << World.ErrorLog();
    }
    ServerProcess server(Output());
    AwaitTitles(cups, 4);
    ExpectPagesWithLogos(cups, {"k1", "k2"});
    EXPECT_EQ(cups.Printed(), 4) << ::testing::PrintToString(cups.Titles());
}

// Killed after a message left the profile's own mail folder for the collection folder and before
// its lock: the collection folder is not scanned for messages then, so the next start finishes it
// from its note in the journal, and it prints once with its logo.
TEST_F(MailPicturesCups, AMessageKilledOnItsWayFromTheMailFolderPrintsAfterTheNextStart) {
    CountingScheduler cups;
    const std::string own = World.Folder("own");
    WriteMailWorld(own);
    Drop(own + "/w.eml", Message("page w"));
    {
        ServerProcess killed(Output(), {}, {{"KESTRELIX_END_AT", "fetched:w.eml"}});
        EXPECT_EQ(EndedWhileWorking(killed, cups), 128) << World.ErrorLog();
    }
    ASSERT_EQ(FilesIn(In), std::vector<std::string>{"w.eml"});
    ServerProcess server(Output());
    AwaitTitles(cups, 1);
    ExpectPagesWithLogos(cups, {"w"});
    EXPECT_TRUE(FilesIn(own).empty());
    EXPECT_EQ(cups.Printed(), 1) << ::testing::PrintToString(cups.Titles());
}

// A message with a second picture that its page cannot show (cut short), killed as its page's job is
// made at the scheduler: the next start prints the page once with its logo and saves the picture once,
// in the parts folder, with a line saying so; the message goes to its move folder.
TEST_F(MailPicturesCups, APictureThePageCannotShowIsSavedOnceAfterAKillWhileThePagePrints) {
    CountingScheduler cups;
    const std::string parts = World.Folder("parts");
    WriteMailWorld({}, parts);
    using namespace std::string_literals;
    const std::string cut = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x40\0\0\0\x40\x08\x02\0\0\0"s;
    std::string eml = Message("page s");
    eml.replace(eml.find("<p>Regards"), 0, "<img src=\"cid:cut\">");
    eml.replace(eml.find("--R--"), 0,
                "--R\r\nContent-Type: image/png; name=\"cut.png\"\r\nContent-ID: <cut>\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n" +
                    QByteArray::fromStdString(cut).toBase64().toStdString() + "\r\n");
    Drop(In + "/s.eml", eml);
    {
        ServerProcess killed(Output(), {}, {{"KESTRELIX_END_AT", "submitted:s_eml_kx@lk_HTML"}});
        EXPECT_EQ(EndedWhileWorking(killed, cups), 128) << World.ErrorLog();
    }
    ServerProcess server(Output());
    AwaitTitles(cups, 1);
    EXPECT_EQ(cups.Printed(), 1) << ::testing::PrintToString(cups.Titles());
    EXPECT_EQ(cups.Titles().count("s_eml.HTML"), 1u) << ::testing::PrintToString(cups.Titles());
    EXPECT_GT(CountColours(cups.JobFile("s_eml.HTML"), 1, 144).Red, 500);
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return FilesIn(Mail).size() == 1; })) << World.ErrorLog();
    EXPECT_TRUE(std::filesystem::exists(Mail + "/s.eml"));
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return FilesIn(In) == std::vector<std::string>{"print.log"}; }))
        << ::testing::PrintToString(FilesIn(In)) << World.ErrorLog();
    ASSERT_EQ(FilesIn(parts), std::vector<std::string>{"s_eml_cut.png"}) << World.ErrorLog();
    EXPECT_EQ(ReadFileBytes(parts + "/s_eml_cut.png"), cut);
    // One line names where it lies: the page's, or, when the message went on before the page printed
    // again, the message's.
    EXPECT_EQ(Logged(parts + "/s_eml_cut.png"), 1) << World.ErrorLog();
}

// The server crashes twice on the page's job: the page is given up, and its message stays locked
// with a line, not moved; its picture goes, as the page never prints.
TEST_F(MailPicturesCups, AMessageWhosePageIsGivenUpStaysLocked) {
    CountingScheduler cups;
    WriteMailWorld();
    DropMessages({"g"});
    for (int run = 0; run < 2; ++run) {
        ServerProcess crashed(
            Output(), {}, {{"KESTRELIX_END_AT", "work:g_eml_kx@lk_HTML"}, {"KESTRELIX_END_WITH", "SIGSEGV"}});
        EXPECT_EQ(EndedWhileWorking(crashed, cups), 128) << World.ErrorLog();
        EXPECT_EQ(crashed.EndSignal(), SIGSEGV);
    }
    ServerProcess server(Output());
    const std::string line = "The page of the message did not print; the message stays locked. (" + In +
                             "/g.eml, locked as " + In + "/g_eml)";
    // The line is written as the page is given up; its pictures go after it.
    const std::vector<std::string> locked{"g_eml", "g_eml_kx@lk_HTML"};
    EXPECT_TRUE(WaitWhileWorking(cups, [&] { return Logged(line) == 1 && FilesIn(In) == locked; }))
        << ::testing::PrintToString(FilesIn(In)) << World.ErrorLog();
    EXPECT_TRUE(FilesIn(Mail).empty());
    EXPECT_EQ(cups.Printed(), 0);
    // Passes go by, as a message dropped later and printed shows: the message stays as it is,
    // with its one line.
    Drop(In + "/later.eml", "From: a@example.com\r\nSubject: later\r\n\r\nJust text.\r\n");
    EXPECT_TRUE(WaitWhileWorking(cups,
                                 [&] {
                                     return FilesIn(Mail).size() == 1 && cups.Queued() == 0 &&
                                            FilesIn(In) == std::vector<std::string>{
                                                               "g_eml", "g_eml_kx@lk_HTML", "print.log"};
                                 }))
        << ::testing::PrintToString(FilesIn(In)) << World.ErrorLog();
    EXPECT_EQ(Logged(line), 1) << World.ErrorLog();
    EXPECT_EQ(FilesIn(Mail), std::vector<std::string>{"later.eml"});
    EXPECT_EQ(cups.Titles(), (std::map<std::string, int>{{"later_eml.HTML", 1}}));
}

} // namespace
} // namespace kx::test
