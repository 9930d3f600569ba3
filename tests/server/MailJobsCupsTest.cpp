// E-mail intake: message files become HTML pages with their header block and their parts saved
// beside them under safe names, and print at once on the private scheduler; messages, pictures
// and attachments go where the profile says.
#include "server/JobEngine.h"

#include "../platform/TempMount.h"
#include "PrintedPages.h"
#include "ServerFixture.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Files.h"
#include "server/MailPage.h"
#include "support/PngBomb.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::DropFile;
using test::FilesIn;
using test::ReadFileBytes;
using test::ServerWorld;
using test::WriteFileBytes;

std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Bytes as base64 in lines.
std::string Base64Lines(const std::string& bytes) {
    const std::string b64 = QByteArray::fromStdString(bytes).toBase64().toStdString();
    std::string lines;
    for (size_t at = 0; at < b64.size(); at += 76)
        lines += b64.substr(at, 76) + "\r\n";
    return lines;
}

// A red PNG picture of 60 x 30 pixels.
std::string RedPng() {
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(qRgb(220, 20, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string RedPngBase64() {
    return Base64Lines(RedPng());
}

TEST(MailPageText, EscapingReplacesEveryOccurrenceOnceAndKeepsRunsOfBlanks) {
    struct TCase {
        const char* Text;
        const char* Escaped;
    } cases[] = {
        {"A & B < C", "A &amp; B &lt; C"},
        {"<<>>&&", "&lt;&lt;&gt;&gt;&amp;&amp;"},
        {"two  blanks,   three", "two &nbsp;blanks, &nbsp;&nbsp;three"},
        {"&lt; stays text", "&amp;lt; stays text"},
        {"", ""},
    };
    for (const TCase& c : cases) {
        DynString text(c.Text);
        HTMLEscape(text);
        EXPECT_STREQ(text.Data(), c.Escaped) << c.Text;
    }
    // A replacement that holds the character is not scanned again.
    DynString text("a-b--");
    ReplaceCharBy(text, '-', "--");
    EXPECT_STREQ(text.Data(), "a--b----");
}

class MailJobsCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-mail");

    // A profile that takes "*.eml" messages and prints HTML on the test printer, on A4.
    std::map<int, std::string> Profile(const std::string& name, const std::string& folder) const {
        auto p = ServerWorld::Profile(name, folder);
        p[sfMailEnabled] = "1";
        p[sfMailPattern] = "*.eml";
        p[sfMailTextBefore] = "<FONT face=Arial><FONT size=2>";
        p[sfMailTextAfter] = "</FONT></FONT>";
        p[sfHtmlPattern] = "*.htm?";
        ServerWorld::PrintHtmlOn(p, Out->Name(), {20, 20, 20, 20});
        return p;
    }

    std::unique_ptr<JobEngine> Engine(const std::vector<std::map<int, std::string>>& profiles) {
        return World->StartEngine(profiles);
    }

    // Collection passes (one message each) until no message file is left in the folder.
    static void TakeAll(JobEngine& engine, const std::string& folder) {
        for (int pass = 0; pass < 30; ++pass) {
            const auto names = FilesIn(folder);
            if (std::none_of(names.begin(), names.end(), [&](const std::string& n) {
                    return n.ends_with(".eml") && fs::is_regular_file(fs::symlink_status(folder + "/" + n));
                }))
                return;
            engine.CollectJobs(false);
        }
        ADD_FAILURE() << "messages left in " << folder;
    }

    std::string Output(const std::string& title) { return test::JobOutput(*Out, title); }

    // The titles of the test printer's jobs.
    std::vector<std::string> Titles() const {
        cups_job_t* jobs = nullptr;
        const int made = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Out->Name().c_str(), 0, CUPS_WHICHJOBS_ALL);
        std::vector<std::string> titles;
        for (int i = 0; i < made; ++i)
            titles.emplace_back(jobs[i].title ? jobs[i].title : "");
        cupsFreeJobs(made, jobs);
        return titles;
    }
};

TEST_F(MailJobsCups, PagesHoldAnEscapedHeaderBlockAndPartsGetSafeUniqueNames) {
    const std::string in = World->Folder("in");
    // Plain text with hostile and encoded header values.
    DropFile(in + "/plain.eml",
             Crlf({"From: \"A <b>B</b>\" <a@example.com>", "To: Anna <anna@example.com>, bob@example.org",
                   "Cc: \"Doe, Jane\" <jane@example.net>, Max <max@example.net>",
                   "Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe_<script>alert(1)</script>?=",
                   "Date: Tue, 14 May 2024 09:30:15 +0200", "", "A & B < C", "two  blanks"}));
    // HTML in ISO 8859-1 whose picture is a "cid:" link (once left quoted-printable), with parts
    // whose names name other places or repeat.
    DropFile(in + "/rel.eml", Crlf({"From: Web <>",
                                    "To: x@example.com",
                                    "Subject: Picture",
                                    "Date: broken",
                                    "Content-Type: multipart/related; boundary=\"B\"",
                                    "",
                                    "--B",
                                    "Content-Type: text/html; charset=iso-8859-1",
                                    "Content-Transfer-Encoding: 8bit",
                                    "",
                                    "<html><BODY class=x><p>Caf\xE9</p><img src=3D\"cid:img1@x\"><img "
                                    "src='cid:img1@x'> </BODY></html>",
                                    "--B",
                                    "Content-Type: image/png; name=\"../pic.png\"",
                                    "Content-ID: <img1@x>",
                                    "",
                                    "png",
                                    "--B",
                                    "Content-Type: application/pdf; name=\"..\"",
                                    "",
                                    "pdf",
                                    "--B",
                                    "Content-Type: application/octet-stream; name=\"notes.txt\"",
                                    "",
                                    "one",
                                    "--B",
                                    "Content-Type: application/octet-stream; name=\"C:\\dir\\notes.txt\"",
                                    "",
                                    "two",
                                    "--B",
                                    "Content-Type: text/csv; name=\"dir/.\"",
                                    "",
                                    "three",
                                    "--B--"}));
    // A link is no message: what it points to is not read, moved or deleted.
    const std::string elsewhere = World->Folder("elsewhere");
    DropFile(elsewhere + "/secret.eml", Crlf({"Subject: secret", "", "text"}));
    fs::create_symlink(elsewhere + "/secret.eml", in + "/link.eml");
    // A message that cannot be read stays locked, for the operator.
    DropFile(in + "/broken.eml", Crlf({"Subject: broken", "", "begin 644 a.bin", "M~~~~", "end"}));
    // Names already taken by the lock of an earlier message that could not be read and by an
    // attachment of the message that took the next name.
    DropFile(in + "/clash_eml", "an earlier message");
    DropFile(in + "/clash_eml (2)_a.txt", "an earlier attachment");
    DropFile(in + "/clash.eml",
             Crlf({"Subject: clash", "Content-Type: multipart/mixed; boundary=\"C\"", "", "--C",
                   "Content-Type: text/plain", "", "body", "--C",
                   "Content-Type: application/octet-stream; name=\"a.txt\"", "", "new", "--C--"}));
    auto profile = Profile("M", in);
    profile[sfHtmlPrinter] = "NONE"; // the pages stay to be read
    profile[sfMailPrintTitle] = "1";
    auto engine = Engine({profile});
    TakeAll(*engine, in);

    const std::string plain = ReadFileBytes(in + "/plain_eml.html");
    const char* plainParts[] = {
        "<TITLE>plain.eml</TITLE>",
        "<BODY><FONT face=Arial><FONT size=2><DIV><H2>M</H2></DIV>",
        "<DIV><STRONG>From:</STRONG> A &lt;b&gt;B&lt;/b&gt; &lt;a@example.com&gt;</DIV>",
        "<DIV><STRONG>To:</STRONG> Anna &lt;anna@example.com&gt;, bob@example.org</DIV>",
        "<DIV><STRONG>CC:</STRONG> Doe, Jane &lt;jane@example.net&gt;, Max &lt;max@example.net&gt;</DIV>",
        "<DIV><STRONG>Sent:</STRONG> Tue, 14 May 2024 09:30:15 +0200</DIV>",
        "<DIV><STRONG>Subject:</STRONG> Gr&#252;&#223;e &lt;script&gt;alert(1)&lt;/script&gt;</DIV><HR></p>",
        "<FONT face=Arial><FONT size=2>A &amp; B &lt; C<BR>two &nbsp;blanks<BR></FONT></FONT>",
        "</FONT></FONT>\r\n</FONT></BODY>",
    };
    for (const char* part : plainParts)
        EXPECT_NE(plain.find(part), std::string::npos) << part << "\n" << plain;
    EXPECT_EQ(plain.find("<script"), std::string::npos);
    EXPECT_EQ(plain.find("Attachments:"), std::string::npos);

    const std::string rel = ReadFileBytes(in + "/rel_eml.html");
    const char* relParts[] = {
        "<BODY class=x><FONT face=Arial><FONT size=2><DIV><H2>M</H2></DIV><DIV><STRONG>From:</STRONG> "
        "Web</DIV>",
        "<DIV><STRONG>Subject:</STRONG> Picture</DIV>",
        "<DIV><STRONG>Attachments:</STRONG> application_pdf.pdf, notes.txt, notes (2).txt, "
        "text_csv.csv</DIV>",
        "<p>Caf&#233;</p><img src=\".rel_eml_files/rel_eml_pic.png\" ><img "
        "src=\".rel_eml_files/rel_eml_pic.png\" "
        "> </FONT></BODY></html>",
    };
    for (const char* part : relParts)
        EXPECT_NE(rel.find(part), std::string::npos) << part << "\n" << rel;
    EXPECT_EQ(rel.find("Sent:"), std::string::npos) << "a date that cannot be read is not shown";

    // Every part lies beside its page under its own name, the picture the page shows in the page's
    // own folder; nothing was written elsewhere, and the earlier file of the lock's name is kept.
    EXPECT_EQ(FilesIn(in), (std::vector<std::string>{
                               ".rel_eml_files", "broken_eml", "clash_eml", "clash_eml (2).html",
                               "clash_eml (2)_a (2).txt", "clash_eml (2)_a.txt", "link.eml", "plain_eml.html",
                               "rel_eml.html", "rel_eml_application_pdf.pdf", "rel_eml_notes (2).txt",
                               "rel_eml_notes.txt", "rel_eml_text_csv.csv"}));
    EXPECT_EQ(FilesIn(in + "/.rel_eml_files"), std::vector<std::string>{"rel_eml_pic.png"});
    EXPECT_EQ(ReadFileBytes(in + "/rel_eml_notes.txt"), "one");
    EXPECT_EQ(ReadFileBytes(in + "/rel_eml_notes (2).txt"), "two");
    EXPECT_EQ(ReadFileBytes(in + "/clash_eml"), "an earlier message");
    EXPECT_EQ(ReadFileBytes(in + "/clash_eml (2)_a.txt"), "an earlier attachment");
    EXPECT_EQ(ReadFileBytes(in + "/clash_eml (2)_a (2).txt"), "new");
    EXPECT_FALSE(fs::exists(fs::path(in).parent_path() / "pic.png"));
    EXPECT_NE(World->ErrorLog().find("UUCODE message format error (" + in + "/broken.eml)"),
              std::string::npos)
        << World->ErrorLog();
    EXPECT_NE(World->ErrorLog().find("A symbolic link is not printed. (" + in + "/link.eml)"),
              std::string::npos);
    EXPECT_EQ(FilesIn(elsewhere), std::vector<std::string>{"secret.eml"});
}

// Messages written by real mail software print at once, each as a page with its header block;
// pictures a page shows go with it, other parts stay beside it and the message goes to its move
// folder under its own name.
TEST_F(MailJobsCups, CorpusMessagesPrintAtOnceWithTheirHeaderBlock) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Texts;     // on the printed page
        std::vector<std::string> PartsLeft; // beside the page afterwards
        bool Picture;                       // the page shows the red picture
    } cases[] = {
        {"py_plain",
         {"From: Jörg Müller <joerg@example.de>", "Subject: Grüße aus München; zweite Hälfte", "Doe, Jane"},
         {},
         false},
        {"py_html_only", {"Subject: Café crème", "Café ouvert"}, {}, false},
        {"py_alternative_attach",
         {"Subject: Отчёт за май", "Attachments: report.bin"},
         {"report.bin"},
         false},
        {"py_related", {"Subject: Picture inside"}, {}, true},
        {"thunderbird_related",
         {"Einladung zum Sommerfest", "das Sommerfest findet am Samstag statt."},
         {},
         true},
        {"uu_blocks",
         {"Attachments: first.bin, second.dat", "Text between the files."},
         {"first.bin", "second.dat"},
         false},
        {"mutt", {"Subject: Mutt sends — two files", "To: Ünal"}, {"notes.txt", "pixel.png"}, false},
    };
    const std::string in = World->Folder("in"), done = World->Folder("done");
    for (const TCase& c : cases)
        DropFile(in + "/" + c.Name + ".eml",
                 ReadFileBytes(test::FixturePath(std::string("mail/") + c.Name + ".eml")));
    auto profile = Profile("M", in);
    profile[sfMailMoveFolder] = done;
    auto engine = Engine({profile});

    // The first pass takes one message and hands its page to the scheduler before it ends.
    engine->CollectJobs(false);
    EXPECT_EQ(engine->JobsInPrint(), 1);
    TakeAll(*engine, in);
    ASSERT_TRUE(test::PrintUntilAnswered(*engine));

    for (const TCase& c : cases) {
        const std::string base = std::string(c.Name) + "_eml";
        const std::string pdf = Output(base + ".HTML");
        ASSERT_FALSE(pdf.empty()) << c.Name << "\n" << World->ErrorLog();
        const std::string text = ReadPdfText(pdf);
        for (const std::string& expected : c.Texts)
            EXPECT_NE(text.find(expected), std::string::npos) << c.Name << ": " << expected << "\n" << text;
        EXPECT_NE(text.find("From:"), std::string::npos) << c.Name;
        EXPECT_EQ(test::CountColours(pdf, 1, 300).Red > 0, c.Picture) << c.Name;
        EXPECT_TRUE(fs::exists(done + "/" + c.Name + ".eml")) << c.Name;
        for (const std::string& part : c.PartsLeft)
            EXPECT_TRUE(fs::exists(in + "/" + base + "_" + part)) << c.Name << ": " << part;
    }
    // Pages and the pictures they showed are gone; what stays is the parts.
    size_t parts = 0;
    for (const TCase& c : cases)
        parts += c.PartsLeft.size();
    EXPECT_EQ(FilesIn(in).size(), parts) << ::testing::PrintToString(FilesIn(in));
    EXPECT_EQ(FilesIn(done).size(), std::size(cases));
}

// Messages whose text sits in a delivery report, under a signature or in a mixed container inside
// another print that text; their addresses print as the message gives them, every one of them;
// attachment names in other character sets are saved as they read; every character set iconv
// knows decodes the text, and a set it does not know is read as Windows-1252 and logged once.
TEST_F(MailJobsCups, EveryMessagePrintsItsTextAndItsAddressesAsGiven) {
    const std::string in = World->Folder("in");
    const std::string alternative =
        Crlf({"Content-Type: multipart/alternative; boundary=\"A\"", "", "--A", "Content-Type: text/plain",
              "", "Signed plain text", "--A", "Content-Type: text/html", "", "<p>Signed <b>HTML</b> text</p>",
              "--A--"});
    DropFile(in + "/report.eml",
             Crlf({"From: MAILER-DAEMON@lvmail01.LL.com (Mail Delivery System)",
                   "To: sender@example.com",
                   "Subject: Undelivered Mail Returned to Sender",
                   "Content-Type: multipart/report; report-type=delivery-status; boundary=\"R\"",
                   "",
                   "--R",
                   "Content-Type: text/plain; charset=us-ascii",
                   "",
                   "Your message could not be delivered to one recipient.",
                   "--R",
                   "Content-Type: message/delivery-status",
                   "",
                   "Reporting-MTA: dns; lvmail01",
                   "",
                   "Final-Recipient: rfc822; nobody@example.org",
                   "Status: 5.1.1",
                   "--R",
                   "Content-Type: message/rfc822",
                   "",
                   "Subject: The original",
                   "",
                   "Original text.",
                   "--R--"}));
    DropFile(
        in + "/signed.eml",
        Crlf({"From: Anna <anna@example.com>, bob@example.org", "To: carl@example.com (Carl  Cook)",
              "Cc: Team: dan@example.com, Eve <eve@example.com>;", "Subject: signed",
              "Content-Type: multipart/signed; protocol=\"application/pgp-signature\"; boundary=\"S\"", "",
              "--S", alternative, "--S", "Content-Type: application/pgp-signature; name=\"signature.asc\"",
              "", "SIGNATURE", "--S--"}));
    DropFile(in + "/nested.eml",
             Crlf({"From: =?koi8-r?B?8NLJ18XU?= <privet@example.ru>",
                   "To: x@example.com",
                   "Subject: nested",
                   "Content-Type: multipart/mixed; boundary=\"O\"",
                   "",
                   "--O",
                   "Content-Type: multipart/mixed; boundary=\"I\"",
                   "",
                   "--I",
                   "Content-Type: text/plain; charset=windows-1251",
                   "Content-Transfer-Encoding: 8bit",
                   "",
                   "\xC0\xF0\xE5\xED\xE4\xE0 \xEF\xF0\xEE\xE4\xE0\xE6\xE0",
                   "--I",
                   "Content-Type: application/pdf",
                   "Content-Disposition: attachment; filename*0*=iso-8859-1''%DC; filename*1*=bersicht.pdf",
                   "",
                   "PDF",
                   "--I--",
                   "--O",
                   "Content-Type: text/csv; name=\"=?koi8-r?B?8NLJ18XU?=.csv\"",
                   "",
                   "a;b",
                   "--O--"}));
    DropFile(in + "/greek.eml",
             Crlf({"From: greek@example.gr", "Subject: greek", "Content-Type: text/html; charset=iso-8859-7",
                   "", "<p>\xC3\xE5\xE9\xDC \xF3\xEF\xF5 \xCA\xFC\xF3\xEC\xE5</p>"}));
    DropFile(in + "/unknown.eml",
             Crlf({"From: odd@example.com", "Subject: odd set",
                   "Content-Type: multipart/alternative; boundary=\"U\"", "", "--U",
                   "Content-Type: text/plain; charset=x-no-such-set", "", "Caf\xE9 one", "--U",
                   "Content-Type: text/html; charset=x-no-such-set", "", "<p>Caf\xE9 two</p>", "--U--"}));
    // Sets known only by iconv, or by another name of Windows-1252, are no unknown sets.
    DropFile(in + "/dos.eml", Crlf({"Subject: dos", "Content-Type: text/plain; charset=ibm866", "",
                                    "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0"}));
    DropFile(in + "/alias.eml", Crlf({"Subject: alias", "Content-Type: text/html; charset=x-cp1252", "",
                                      "<p>Caf\xE9 \x80 three</p>"}));
    auto profile = Profile("M", in);
    auto engine = Engine({profile});
    TakeAll(*engine, in);
    ASSERT_TRUE(test::PrintUntilAnswered(*engine));

    struct TCase {
        const char* Name;
        std::vector<std::string> Texts; // on the printed page
    } cases[] = {
        {"report",
         {"From: MAILER-DAEMON@lvmail01.LL.com (Mail Delivery System)", "To: sender@example.com",
          "Your message could not be delivered to one recipient.", "Attachments: message_delivery-status"}},
        {"signed",
         {"From: Anna <anna@example.com>, bob@example.org", "To: carl@example.com (Carl Cook)",
          "CC: Team: dan@example.com, Eve <eve@example.com>;", "Signed HTML text",
          "Attachments: signature.asc"}},
        {"nested",
         {"From: Привет <privet@example.ru>", "Аренда продажа", "Attachments: Übersicht.pdf, Привет.csv"}},
        {"greek", {"From: greek@example.gr", "Γειά σου Κόσμε"}},
        {"unknown", {"Café two"}},
        {"dos", {"Привет мир"}},
        {"alias", {"Café € three"}},
    };
    for (const TCase& c : cases) {
        const std::string pdf = Output(std::string(c.Name) + "_eml.HTML");
        ASSERT_FALSE(pdf.empty()) << c.Name << "\n" << World->ErrorLog();
        // Runs of blanks as one, as the page shows them.
        std::string text;
        for (const char ch : ReadPdfText(pdf))
            if (!(std::isspace(static_cast<unsigned char>(ch)) && !text.empty() && text.back() == ' '))
                text += std::isspace(static_cast<unsigned char>(ch)) ? ' ' : ch;
        for (const std::string& expected : c.Texts)
            EXPECT_NE(text.find(expected), std::string::npos) << c.Name << ": " << expected << "\n" << text;
    }
    // No readable text was left beside its page as an attachment; the names read as given.
    const std::vector<std::string> left = FilesIn(in);
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.find("text_") != std::string::npos; }),
              0)
        << ::testing::PrintToString(left);
    EXPECT_TRUE(fs::exists(in + "/nested_eml_Übersicht.pdf")) << ::testing::PrintToString(left);
    EXPECT_TRUE(fs::exists(in + "/nested_eml_Привет.csv")) << ::testing::PrintToString(left);
    const std::string log = World->ErrorLog();
    const std::string line =
        "Unknown character set \"x-no-such-set\": the text is read as Windows-1252. (" + in + "/unknown.eml)";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_EQ(log.find("Unknown character set \"ibm866\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Unknown character set \"x-cp1252\""), std::string::npos) << log;
}

// A message nested thousands of containers deep and one of ten thousand parts become their page and
// their part files in bounded time.
TEST_F(MailJobsCups, HostileMessageShapesStayBounded) {
    const std::string in = World->Folder("in");
    std::string deep = "Subject: deep\r\n";
    for (int i = 0; i < 3000; ++i)
        deep += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                std::to_string(i) + "\r\n";
    DropFile(in + "/deep.eml", deep + "Content-Type: text/plain\r\n\r\nat the bottom\r\n");
    // Ten thousand parts of one name, each with an id; the page shows the last one.
    std::string many = "Subject: many\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
                       "Content-Type: text/html\r\n\r\n<p>the text</p><img src=\"cid:p9999\">\r\n";
    for (int i = 0; i < 10000; ++i)
        many += "--m\r\nContent-Type: image/png\r\nContent-Disposition: inline; filename=same.png\r\n"
                "Content-ID: <p" +
                std::to_string(i) + ">\r\n\r\n" + std::to_string(i) + "\r\n";
    DropFile(in + "/many.eml", many + "--m--\r\n");
    // A character set's name of ten thousand bytes: the text is read as Windows-1252, and the log
    // names the set in a few dozen characters.
    DropFile(in + "/charset.eml", "Subject: charset\r\nContent-Type: text/plain; charset=\"" +
                                      std::string(10000, 'x') + "\"\r\n\r\nCaf\xE9\r\n");
    // Ten thousand header lines and no empty line after them: the header is all the message holds.
    std::string headers = "Subject: headers only\r\n";
    for (int i = 0; i < 10000; ++i)
        headers += "X-Line-" + std::to_string(i) + ": value " + std::to_string(i) + "\r\n";
    DropFile(in + "/headers.eml", headers);
    // A part whose header is a line of a megabyte: the part keeps a name cut to fit.
    DropFile(in + "/bighead.eml",
             "Subject: big header\r\nContent-Type: multipart/mixed; boundary=\"h\"\r\n\r\n"
             "--h\r\nContent-Type: text/plain\r\n\r\nthe text\r\n--h\r\n"
             "Content-Type: application/octet-stream; name=\"" +
                 std::string(1 << 20, 'n') + ".bin\"\r\n\r\nDATA\r\n--h--\r\n");
    auto profile = Profile("M", in);
    profile[sfHtmlPrinter] = "NONE";
    auto engine = Engine({profile});
    TakeAll(*engine, in);
    EXPECT_TRUE(fs::exists(in + "/deep_eml.html"));
    EXPECT_NE(ReadFileBytes(in + "/many_eml.html").find("the text"), std::string::npos);
    EXPECT_NE(ReadFileBytes(in + "/charset_eml.html").find("Caf&#233;"), std::string::npos);
    const std::string log = World->ErrorLog();
    const size_t line = log.find("Unknown character set \"xxx");
    ASSERT_NE(line, std::string::npos) << log.substr(0, 500);
    EXPECT_LT(log.find('\n', line) - line, 200u) << log.substr(line, 500);
    const std::string headersPage = ReadFileBytes(in + "/headers_eml.html");
    EXPECT_NE(headersPage.find("<STRONG>Subject:</STRONG> headers only"), std::string::npos);
    EXPECT_EQ(headersPage.find("Attachments:"), std::string::npos);
    EXPECT_NE(ReadFileBytes(in + "/bighead_eml.html").find("the text"), std::string::npos);
    const std::vector<std::string> names = FilesIn(in);
    const auto cut = std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.starts_with("bighead_eml_nnnn") && n.ends_with("n.bin");
    });
    ASSERT_NE(cut, names.end());
    EXPECT_EQ(ReadFileBytes(in + "/" + *cut), "DATA");
    // The pages, the part below the nesting that is read, the ten thousand parts (the one the page
    // shows in its folder) and the one of the long name.
    EXPECT_EQ(names.size(), 5u + 1u + 9999u + 1u + 1u) << log.substr(0, 500);
    EXPECT_EQ(ReadFileBytes(in + "/.many_eml_files/many_eml_same (10000).png"), "9999");
    EXPECT_NE(
        ReadFileBytes(in + "/many_eml.html").find("<img src=\".many_eml_files/many_eml_same (10000).png\" >"),
        std::string::npos);
}

// Messages from the profile's own mail folder into a collection folder whose name has a dot: the
// message joins the collection folder, its page prints with its picture and a subject that looks
// like a script printed as text; the message, the page with its picture and the attachments each
// go to their folder.
TEST_F(MailJobsCups, MessagesPicturesAndAttachmentsGoWhereTheProfileSays) {
    const std::string in = World->Folder("in.box"), mailIn = World->Folder("mail.in");
    const std::string done = World->Folder("done"), pages = World->Folder("pages"),
                      att = World->Folder("att");
    DropFile(mailIn + "/msg.eml", Crlf({"From: Shop <shop@example.com>",
                                        "To: x@example.com",
                                        "Subject: <script>alert(1)</script> report",
                                        "Date: Tue, 14 May 2024 09:30:15 +0200",
                                        "Content-Type: multipart/mixed; boundary=\"M\"",
                                        "",
                                        "--M",
                                        "Content-Type: multipart/related; boundary=\"R\"",
                                        "",
                                        "--R",
                                        "Content-Type: text/html",
                                        "",
                                        "<html><body><p>SEE PICTURE</p><img src=\"cid:logo\"></body></html>",
                                        "--R",
                                        "Content-Type: image/png",
                                        "Content-ID: <logo>",
                                        "Content-Transfer-Encoding: base64",
                                        "Content-Disposition: inline; filename=\"logo.png\"",
                                        "",
                                        RedPngBase64(),
                                        "--R--",
                                        "--M",
                                        "Content-Type: application/octet-stream; name=\"../../escape.txt\"",
                                        "",
                                        "attached",
                                        "--M--"}));
    auto profile = Profile("M", in);
    profile[sfMailUseOwnFolder] = "1";
    profile[sfMailFolder] = mailIn;
    profile[sfMailMoveFolder] = done;
    profile[sfHtmlMoveFolder] = pages;
    profile[sfAttachmentMoveFolder] = att;
    auto engine = Engine({profile});
    TakeAll(*engine, mailIn);
    ASSERT_TRUE(test::PrintUntilAnswered(*engine));

    const std::string pdf = Output("msg_eml.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    const std::string text = ReadPdfText(pdf);
    EXPECT_NE(text.find("Subject: <script>alert(1)</script> report"), std::string::npos) << text;
    EXPECT_NE(text.find("Attachments: escape.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("SEE PICTURE"), std::string::npos) << text;
    EXPECT_GT(test::CountColours(pdf, 1, 72).Red, 500);

    EXPECT_TRUE(FilesIn(mailIn).empty());
    EXPECT_TRUE(FilesIn(in).empty()) << ::testing::PrintToString(FilesIn(in));
    EXPECT_EQ(FilesIn(done), std::vector<std::string>{"msg.eml"});
    EXPECT_EQ(FilesIn(pages), (std::vector<std::string>{"msg_eml.HTML", "msg_eml_logo.png"}));
    EXPECT_EQ(FilesIn(att), std::vector<std::string>{"msg_eml_escape.txt"});
    EXPECT_EQ(ReadFileBytes(att + "/msg_eml_escape.txt"), "attached");
    EXPECT_TRUE(World->ErrorLog().empty()) << World->ErrorLog();
}

// The pictures a page shows by "cid:" links, in every shape a sender gives them, in a profile that
// prints PNG and GIF files: each shows on its page and never prints as a job of its own, nothing is
// written outside the collection folder, and the pictures and their folders are gone once the pages
// printed. Two parts of one id: the first is the picture, the other an attachment. A link to no part
// is named in the page's line of pictures not printed.
TEST_F(MailJobsCups, CidPicturesOfEveryShapeShowOnTheirPageAndNeverPrintAsJobs) {
    const std::string in = World->Folder("in"), up = World->Folder("up");
    const std::string red = RedPngBase64();
    const auto part = [&](const std::string& type, const std::string& name) {
        return "--R\r\nContent-Type: " + type + (name.empty() ? "" : "; name=\"" + name + "\"") +
               "\r\nContent-ID: <p1>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + red;
    };
    struct TCase {
        const char* Name;
        std::string Html, Parts;
        std::string Attachments; // the header block's line, when there is one
    } cases[] = {
        {"same_id", "<img src=\"cid:p1\">", part("image/png", "one.png") + part("image/png", "two.dat"),
         "Attachments: two.dat"},
        {"missing", "<img src=\"cid:p1\"><img src=\"cid:nothere\">", part("image/png", "one.png"), ""},
        {"no_name", "<img src=\"cid:p1\">", part("image/png", ""), ""},
        {"other_type", "<img src=\"cid:p1\">", part("image/gif", "logo.gif"), ""},
        {"path", "<img src=\"cid:p1\">", part("image/png", "../up/evil.png"), ""},
        {"twice", "<img src=\"cid:p1\"><p>again</p><img src=\"cid:p1\">", part("image/png", "one.png"), ""},
    };
    for (const TCase& c : cases)
        DropFile(in + "/" + c.Name + ".eml",
                 "Subject: pictures\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n--R\r\n"
                 "Content-Type: text/html\r\n\r\n<p>SEE</p>" +
                     c.Html + "\r\n" + c.Parts + "--R--\r\n");
    auto profile = Profile("M", in);
    profile[sfPngPrinter] = Out->Name();
    profile[sfGifPrinter] = Out->Name();
    auto engine = Engine({profile});
    TakeAll(*engine, in);
    ASSERT_TRUE(test::PrintUntilAnswered(*engine));

    const std::string log = World->ErrorLog();
    std::map<std::string, int> redInk;
    for (const TCase& c : cases) {
        const std::string pdf = Output(std::string(c.Name) + "_eml.HTML");
        ASSERT_FALSE(pdf.empty()) << c.Name << "\n" << log;
        const std::string text = ReadPdfText(pdf);
        redInk[c.Name] = test::CountColours(pdf, 1, 72).Red;
        EXPECT_GT(redInk[c.Name], 500) << c.Name;
        if (!c.Attachments.empty())
            EXPECT_NE(text.find(c.Attachments), std::string::npos) << c.Name << "\n" << text;
        else
            EXPECT_EQ(text.find("Attachments:"), std::string::npos) << c.Name << "\n" << text;
    }
    const std::string unprinted =
        "Pictures not printed: cid:nothere: File does not exist (" + in + "/missing_eml.HTML)";
    EXPECT_NE(log.find(unprinted), std::string::npos) << log;
    EXPECT_EQ(log.find("Pictures not printed"), log.rfind("Pictures not printed")) << log;
    EXPECT_GT(redInk["twice"], redInk["no_name"] * 3 / 2);
    // The pages are the only jobs.
    EXPECT_EQ(Titles().size(), std::size(cases)) << ::testing::PrintToString(Titles());
    // What stays is the attachment that does not print.
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"same_id_eml_two.dat"});
    EXPECT_TRUE(FilesIn(up).empty());
}

// A picture that its message's page cannot show (larger than a page holds, damaged, cut short) is
// saved with the parts that print as no job, as the run command's profile has them: under its own
// name, a free one beside a file of that name, which stays; the page's line names where. The picture
// the page shows prints on it, never as a job of its own, and goes with it; so does the message.
// Without a parts folder the picture stays in the page's own folder, and the line says so.
TEST_F(MailJobsCups, PicturesThePageCannotShowAreSavedWithTheParts) {
    const std::string in = World->Folder("in"), parts = World->Folder("parts"),
                      other = World->Folder("other");
    const std::string red = RedPng();
    std::string damaged = red;
    for (size_t at = 60; at < damaged.size() - 20; ++at)
        damaged[at] = char(damaged[at] ^ 0x5A); // the compressed rows, not the header
    struct TCase {
        const char* Name;
        std::string Picture;
        std::string Folder; // where the message is dropped
    } cases[] = {
        {"large", test::PngBomb({12000, 12000}), in},
        {"damaged", damaged, in},
        {"cut", red.substr(0, red.size() / 2), in},
        {"kept", damaged, other},
    };
    for (const TCase& c : cases)
        DropFile(c.Folder + "/" + c.Name + ".eml",
                 "Subject: pictures\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n--R\r\n"
                 "Content-Type: text/html\r\n\r\n<p>SEE</p><img src=\"cid:shown\"><img src=\"cid:left\">\r\n"
                 "--R\r\nContent-Type: image/png; name=\"logo.png\"\r\nContent-ID: <shown>\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\n" +
                     Base64Lines(red) +
                     "--R\r\nContent-Type: image/png; name=\"photo.png\"\r\nContent-ID: <left>\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\n" +
                     Base64Lines(c.Picture) + "--R--\r\n");
    WriteFileBytes(parts + "/large_eml_photo.png", "an earlier file");
    // The run command's profile: no move folders, the parts folder; the other without one.
    auto profile = Profile("Inbox", in);
    profile[sfAttachmentMoveFolder] = parts;
    auto engine = Engine({profile, Profile("Other", other)});
    TakeAll(*engine, in);
    TakeAll(*engine, other);
    ASSERT_TRUE(test::PrintUntilAnswered(*engine));

    const std::string log = World->ErrorLog();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string page = std::string(c.Name) + "_eml";
        const std::string pdf = Output(page + ".HTML");
        ASSERT_FALSE(pdf.empty()) << log;
        EXPECT_GT(test::CountColours(pdf, 1, 72).Red, 500);
        const std::string saved = c.Folder == other ? other + "/." + page + "_files/" + page + "_photo.png"
                                  : c.Name == std::string("large") ? parts + "/" + page + "_photo (2).png"
                                                                   : parts + "/" + page + "_photo.png";
        ASSERT_TRUE(fs::is_regular_file(saved)) << saved << "\n" << log;
        EXPECT_EQ(ReadFileBytes(saved), c.Picture);
        const size_t line = log.find("Pictures not printed: ." + page + "_files/" + page + "_photo.png: ");
        ASSERT_NE(line, std::string::npos) << log;
        const std::string where = std::string(c.Folder == other ? "(kept as " : "(saved as ") + saved +
                                  ") (" + c.Folder + "/" + page + ".HTML)\r\n";
        EXPECT_EQ(log.substr(log.find('\n', line) + 1 - where.size(), where.size()), where) << log;
    }
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(other), std::vector<std::string>{".kept_eml_files"});
    EXPECT_EQ(FilesIn(parts), (std::vector<std::string>{"cut_eml_photo.png", "damaged_eml_photo.png",
                                                        "large_eml_photo (2).png", "large_eml_photo.png"}));
    EXPECT_EQ(ReadFileBytes(parts + "/large_eml_photo.png"), "an earlier file");
    // The pages are the only jobs.
    EXPECT_EQ(Titles().size(), std::size(cases)) << ::testing::PrintToString(Titles());
}

// Reading a message takes about twice its size: a message for which that passes the memory budget
// fails with the out-of-memory line and stays locked, whole, while a smaller one prints and its
// attachment is saved whole.
TEST_F(MailJobsCups, AMessageBeyondTheMemoryBudgetFailsWithTheOutOfMemoryLineAndKeepsItsFile) {
    const TAllocationLimitScope limit(4 << 20);
    const std::string in = World->Folder("in"), att = World->Folder("att");
    const auto message = [](size_t bytes) {
        std::string data(bytes, '\0');
        for (size_t i = 0; i < bytes; ++i)
            data[i] = char((i * 2654435761u) >> 13);
        const std::string b64 = QByteArray::fromStdString(data).toBase64().toStdString();
        std::string eml = "Subject: large\r\nContent-Type: multipart/mixed; boundary=\"L\"\r\n\r\n--L\r\n"
                          "Content-Type: text/plain\r\n\r\nThe data is attached.\r\n--L\r\n"
                          "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n";
        for (size_t at = 0; at < b64.size(); at += 76)
            eml += b64.substr(at, 76) + "\n"; // lines as a Unix mail program ends them
        return std::pair{data, eml + "--L--\r\n"};
    };
    const auto [smallData, small] = message(1 << 20);
    const auto [largeData, large] = message(2200 << 10);
    ASSERT_LT(large.size(), size_t(4 << 20));
    DropFile(in + "/small.eml", small);
    DropFile(in + "/large.eml", large);
    auto profile = Profile("M", in);
    profile[sfAttachmentMoveFolder] = att;
    auto engine = Engine({profile});
    TakeAll(*engine, in);
    ASSERT_TRUE(test::PrintUntilAnswered(*engine));
    EXPECT_FALSE(Output("small_eml.HTML").empty()) << World->ErrorLog();
    EXPECT_EQ(ReadFileBytes(att + "/small_eml_data.bin"), smallData);
    EXPECT_EQ(Output("large_eml.HTML"), "");
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"large_eml"});
    EXPECT_EQ(ReadFileBytes(in + "/large_eml"), large);
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("Out of memory: e-mail message needs "), std::string::npos) << log;
    EXPECT_NE(log.find("bytes (" + in + "/large.eml)"), std::string::npos) << log;
}

// The lock of a message takes a free name beside whatever has its name, a folder too; when no
// name is left the message stays as delivered, the error log says so once, and the messages
// behind it are taken all the same.
TEST_F(MailJobsCups, AMessageWhoseLockNameIsTakenTakesAFreeOneOrIsLoggedOnce) {
    const std::string in = World->Folder("in");
    fs::create_directory(in + "/dir_eml");
    DropFile(in + "/dir.eml", Crlf({"Subject: beside a folder", "", "text"}));
    auto profile = Profile("M", in);
    profile[sfHtmlPrinter] = "NONE";
    auto engine = Engine({profile});
    TakeAll(*engine, in);
    EXPECT_EQ(FilesIn(in), (std::vector<std::string>{"dir_eml", "dir_eml (2).html"}));
    EXPECT_TRUE(World->ErrorLog().empty()) << World->ErrorLog();

    DropFile(in + "/full.eml", Crlf({"Subject: no name left", "", "text"}));
    WriteFileBytes(in + "/full_eml", "");
    for (int n = 2; n <= 1000; ++n)
        WriteFileBytes(in + "/full_eml (" + std::to_string(n) + ")", "");
    DropFile(in + "/later.eml", Crlf({"Subject: behind it", "", "text"}));
    DropFile(in + "/last.eml", Crlf({"Subject: behind it too", "", "text"}));
    for (int pass = 0; pass < 3; ++pass)
        engine->CollectJobs(false);
    EXPECT_EQ(ReadFileBytes(in + "/full.eml"), Crlf({"Subject: no name left", "", "text"}));
    EXPECT_TRUE(fs::exists(in + "/later_eml.html"));
    EXPECT_TRUE(fs::exists(in + "/last_eml.html"));
    EXPECT_FALSE(fs::exists(in + "/later.eml"));
    const std::string line =
        "The message cannot be locked: no free name is left for it. (" + in + "/full.eml)";
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

// A message whose part cannot be written (the disk is full) is logged with a line that names the
// message file as well as the part, and stays locked.
TEST_F(MailJobsCups, AFailureWhileSavingPartsNamesTheMessage) {
    if (!test::TempMount::Unavailable().empty())
        GTEST_SKIP() << "the full disk needs root to mount: " << test::TempMount::Unavailable();
    const test::TempMount disk = test::TempMount::Tmpfs(64);
    ASSERT_TRUE(disk.Mounted());
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data += std::string(36, char('a' + i % 26)) + "\r\n";
    DropFile(disk / "big.eml",
             Crlf({"Subject: big", "Content-Type: multipart/mixed; boundary=\"B\"", "", "--B",
                   "Content-Type: text/plain", "", "body", "--B",
                   "Content-Type: application/octet-stream; name=\"big.bin\"", "", data + "--B--"}));
    auto profile = Profile("M", disk.Path());
    profile[sfHtmlPrinter] = "NONE";
    auto engine = Engine({profile});
    engine->CollectJobs(false);
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("No space left on device (" + disk / "big_eml_big.bin" + " of the message " +
                       disk / "big.eml" + ")"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(disk / "big_eml"));
}

// The conversion calls its trace hook at fixed points, in the order of its steps.
TEST_F(MailJobsCups, TheTraceHookIsCalledAtTheConversionsFixedPoints) {
    struct TracingEngine : JobEngine {
        std::vector<std::pair<std::string, std::string>> Trace;
        void DebugTrace(const std::string& label, const std::string& text) override {
            Trace.emplace_back(label, text);
        }
    };
    const std::string in = World->Folder("in");
    DropFile(
        in + "/cc.eml",
        Crlf({"From: a@example.com", "To: b@example.com", "Cc: Carl <c@example.com>", "Subject: traced",
              "Content-Type: multipart/mixed; boundary=\"T\"", "", "--T", "Content-Type: text/plain", "",
              "body", "--T", "Content-Type: application/octet-stream; name=\"a.bin\"", "", "data", "--T--"}));
    auto engine = World->StartEngine<TracingEngine>({Profile("M", in)});
    engine->CollectJobs(false);

    std::vector<std::string> labels;
    for (const auto& [label, text] : engine->Trace)
        labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string>{"if(Msg->CcList->Count)", "if(bNotHTML)",
                                                "header output:", "final output:",
                                                "for(iPart = 0; iPart < Msg->AttachList->Count; iPart++)",
                                                "LocalMonitor(pE, SettingsLLEntry::HTMLExtn, ..",
                                                "ProcessJobs(true, true);", "ProcessJobs(true, true);"}));
    ASSERT_EQ(engine->Trace.size(), 8u);
    EXPECT_EQ(engine->Trace[0].second, "Carl &lt;c@example.com&gt;");
    EXPECT_NE(engine->Trace[3].second.find("<DIV><STRONG>CC:</STRONG> Carl &lt;c@example.com&gt;</DIV>"),
              std::string::npos);
    EXPECT_EQ(engine->Trace[4].second, in + "/cc_eml_a.bin");
    EXPECT_EQ(engine->Trace[6].second, "before");
    EXPECT_EQ(engine->Trace[7].second, "after");
}

// A part saved beside its page is a job of the collection folder like any other: however long its
// name was, the saved name leaves room for the lock, and the part prints.
TEST_F(MailJobsCups, AnAttachmentWithAVeryLongNamePrints) {
    const std::string in = World->Folder("in");
    DropFile(in + "/long.eml", Crlf({"Subject: long", "Content-Type: multipart/mixed; boundary=\"C\"", "",
                                     "--C", "Content-Type: text/plain", "", "body", "--C",
                                     "Content-Type: text/plain; name=\"" + std::string(300, 'n') + ".txt\"",
                                     "", "LONG NAMED TEXT", "--C--"}));
    auto profile = Profile("M", in);
    profile[sfHtmlPrinter] = "NONE";
    profile[sfTxtPrinter] = Out->Name();
    auto engine = Engine({profile});
    TakeAll(*engine, in);
    // The part as saved, or already locked ("_kx@lk_TXT" in place of its ".txt").
    std::string part, stem;
    for (const std::string& name : FilesIn(in))
        if (name.find(std::string(100, 'n')) != std::string::npos)
            part = name;
    if (part.ends_with(".txt"))
        stem = part.substr(0, part.size() - 4);
    else if (part.ends_with("_kx@lk_TXT"))
        stem = part.substr(0, part.size() - 10);
    ASSERT_GT(stem.size(), 200u) << ::testing::PrintToString(FilesIn(in));

    // Locked once it has settled, printed and deleted (the profile has no move folder for text).
    EXPECT_TRUE(
        test::WaitWhileChanging([&] { return FilesIn(in) == std::vector<std::string>{"long_eml.html"}; },
                                [&] {
                                    return ::testing::PrintToString(FilesIn(in)) +
                                           std::to_string(engine->JobsInPrint()) + World->ErrorLog();
                                },
                                test::ServerStillMs,
                                [&] {
                                    engine->CollectJobs(false);
                                    engine->ProcessJobs(false, true);
                                }))
        << World->ErrorLog() << ::testing::PrintToString(FilesIn(in));
    const std::string pdf = Output(stem + ".TXT");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    EXPECT_NE(ReadPdfText(pdf).find("LONG NAMED TEXT"), std::string::npos);
    EXPECT_EQ(World->ErrorLog().find("too long to be locked"), std::string::npos) << World->ErrorLog();
}

TEST_F(MailJobsCups, ChineseJapaneseAndKoreanBodiesPrintTheirGlyphs) {
    // Without a face of their script the characters print as empty boxes (and read back as
    // nothing); with one, they are on the page and the face is in the document.
    const std::string in = World->Folder("in");
    const std::string body = "日本語の本文 中文正文 한국어 본문";
    DropFile(in + "/cjk.eml",
             Crlf({"From: Mei <mei@example.com>", "To: x@example.com", "Subject: CJK",
                   "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit", "", body}));
    auto engine = Engine({Profile("M", in)});
    TakeAll(*engine, in);
    ASSERT_TRUE(test::PrintUntilAnswered(*engine));
    const std::string pdf = Output("cjk_eml.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    EXPECT_NE(ReadPdfText(pdf).find(body), std::string::npos) << ReadPdfText(pdf);
    const std::string fonts = test::RunTool("pdffonts", {pdf}).Output;
    EXPECT_NE(fonts.find("WenQuanYi"), std::string::npos) << fonts;
}

} // namespace
} // namespace kx
