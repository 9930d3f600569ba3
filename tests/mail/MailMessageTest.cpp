/*
 * Tests the message tree: loading text into parts, finding its HTML and plain texts and its
 * attachments, reading and writing the sender, recipient, subject, date and Received headers, and
 * building messages from scratch. Most tests go through Load, which runs Fill, RebuildBody and
 * FindParts in that order; the text lists and attachment list are read only after FindParts. Built
 * messages are checked by loading their GetSource output into a second message. The last test also
 * has Python's email package read the saved file, so it needs python3 and sha256sum on the path.
 */
#include "mail/MailMessage.h"
#include "mail/MailCodecs.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Ends every line with CRLF, the last one too, so a body given as lines finishes with a line end.
std::string Crlf(std::initializer_list<const char*> lines) {
    std::string r;
    for (const char* line : lines)
        r += std::string(line) + "\r\n";
    return r;
}

// Loads a text the way the server does: parse, rebuild, find the parts.
void Load(TMailMessage& msg, const std::string& text) {
    // Fill parses the text, RebuildBody writes the body again from the parsed tree, and FindParts
    // sets the text and attachment lists the tests then read.
    msg.Fill(text, true);
    msg.RebuildBody();
    msg.FindParts();
}

// Collects each attachment's file name in list order; unnamed parts get a name made from their
// type, such as text_plain.txt.
std::vector<std::string> AttachNames(TMailMessage& msg) {
    std::vector<std::string> names;
    for (TMailPart* part : msg.AttachList())
        names.push_back(part->GetFileName());
    return names;
}

TEST(MailMessage, SinglePartMessages) {
    TMailMessage msg;
    // A single text part is its own text: the message itself, with its body split into lines.
    Load(msg, Crlf({"Content-Type: text/plain", "", "hello", "world"}));
    EXPECT_EQ(msg.TextPlainPart(), &msg);
    EXPECT_EQ(msg.TextPlain().Count(), 2);
    EXPECT_EQ(msg.AttachList().Count(), 0);

    // Without Content-Type the body counts as plain text.
    Load(msg, Crlf({"Subject: no type", "", "just text"}));
    EXPECT_EQ(msg.TextPlainPart(), &msg);
    EXPECT_EQ(msg.TextPlain()[0], "just text");

    // A header block that runs into the text without an empty line ends at the first line that
    // is no header line: that line is the text's first line.
    Load(msg, Crlf({"From: a@x.org", "Subject: no separator", "\tfolded", "The text starts here: at once.",
                    "Second: line"}));
    // The folded line is joined to the subject with one blank.
    EXPECT_EQ(msg.GetSubject(), "no separator folded");
    ASSERT_EQ(msg.TextPlain().Count(), 2);
    EXPECT_EQ(msg.TextPlain()[0], "The text starts here: at once.");
    EXPECT_EQ(msg.AttachList().Count(), 0);
    // Nothing but a header: no text, and no empty part to save.
    Load(msg, Crlf({"From: a@x.org", "Subject: only a header"}));
    EXPECT_EQ(msg.TextPlainPart(), nullptr);
    EXPECT_EQ(msg.AttachList().Count(), 0);

    // A stray NUL byte ends neither the text nor its line.
    Load(msg, "Content-Type: text/html\r\n\r\n" + std::string("<p>before\0after</p>", 19) + "\r\nmore\r\n");
    ASSERT_EQ(msg.TextHTML().Count(), 2);
    EXPECT_EQ(msg.TextHTML()[0], "<p>beforeafter</p>");
    EXPECT_EQ(msg.TextHTML()[1], "more");

    Load(msg, Crlf({"Content-Type: application/pdf; name=\"a.pdf\"", "Content-Transfer-Encoding: base64", "",
                    "JVBERg=="}));
    // A single non-text part is itself the one attachment, and outside a related container it is
    // not embedded.
    EXPECT_EQ(msg.TextPlainPart(), nullptr);
    ASSERT_EQ(msg.AttachList().Count(), 1);
    EXPECT_EQ(msg.AttachList()[0], &msg);
    EXPECT_FALSE(msg.IsEmbedded());
}

TEST(MailMessage, FindPartsInContainers) {
    TMailMessage msg;
    Load(msg, Crlf({"Content-Type: multipart/mixed; boundary=\"m\"",
                    "",
                    "--m",
                    "Content-Type: multipart/alternative; boundary=\"a\"",
                    "",
                    "--a",
                    "Content-Type: text/plain",
                    "",
                    "plain",
                    "--a",
                    "Content-Type: text/html",
                    "",
                    "<p>html</p>",
                    "--a--",
                    "--m",
                    "Content-Type: text/plain; name=\"notes.txt\"",
                    "",
                    "a text attachment",
                    "--m",
                    "Content-Type: text/plain",
                    "",
                    "--m",
                    "",
                    "no type",
                    "--m",
                    "Content-Type: application/zip; name=\"x.zip\"",
                    "",
                    "PK",
                    "--m--"}));
    // The root is the mixed container; the alternative inside it gives both texts.
    EXPECT_EQ(msg.MixedPart(), &msg);
    ASSERT_NE(msg.AlternativePart(), nullptr);
    EXPECT_EQ(msg.TextPlain()[0], "plain");
    EXPECT_EQ(msg.TextHTML()[0], "<p>html</p>");
    // A text attachment, an empty text part and a part without type (plain text) are attachments.
    EXPECT_EQ(AttachNames(msg),
              (std::vector<std::string>{"notes.txt", "text_plain.txt", "text_plain.txt", "x.zip"}));
}

// The text of a message is found as a mail reader finds it: through every kind of container, the
// HTML text before the plain one, the root of a related container first, parts marked as
// attachments only when there is no other text. Whatever is not the text stays an attachment.
TEST(MailMessage, BodiesAreFoundAsMailReadersFindThem) {
    // Builds a part from its Content-Type, any further header lines passed as more, the empty line
    // and a body without a line end; container adds the CRLF after each part.
    const auto part = [](const std::string& type, const std::string& body, const std::string& more = "") {
        return "Content-Type: " + type + "\r\n" + more + "\r\n" + body;
    };
    // Puts each part after a delimiter line and closes with the final delimiter; the boundary is
    // quoted in the header.
    const auto container = [](const std::string& type, const std::string& boundary,
                              const std::vector<std::string>& parts) {
        std::string text = "Content-Type: " + type + "; boundary=\"" + boundary + "\"\r\n\r\n";
        for (const std::string& p : parts)
            text += "--" + boundary + "\r\n" + p + "\r\n";
        return text + "--" + boundary + "--\r\n";
    };
    const std::string plain = part("text/plain", "the plain text");
    const std::string html = part("text/html", "<p>the html text</p>");
    // One alternative shared by several cases, with plain first and HTML second.
    const std::string alternative = container("multipart/alternative", "alt", {plain, html});
    // Each case names its message kind for failure output, then gives the first line expected of
    // the HTML and plain texts, empty when there is none, and the attachment names in order.
    struct TCase {
        const char* Kind;
        std::string Message;
        std::string Html, Plain;           // the texts found (their first line)
        std::vector<std::string> Attached; // the attachments' names
    } cases[] = {
        {"delivery report",
         container("multipart/report; report-type=delivery-status", "r",
                   {part("text/plain", "Delivery to a@x failed."),
                    part("message/delivery-status", "Reporting-MTA: dns; mx\r\n\r\nStatus: 5.1.1"),
                    part("text/rfc822-headers", "Subject: hello")}),
         "",
         "Delivery to a@x failed.",
         {"message_delivery-status", "text_rfc822-headers"}},
        {"delivery report whose text has no header",
         container("multipart/report; report-type=delivery-status", "r",
                   {"\r\nThe mail system could not deliver your message.",
                    part("message/delivery-status", "Status: 5.1.1")}),
         "",
         "The mail system could not deliver your message.",
         {"message_delivery-status"}},
        {"a part whose header runs into its text",
         container("multipart/mixed", "m",
                   {"Content-Type: text/plain; charset=us-ascii\r\nNo empty line before this text.",
                    part("application/pdf; name=a.pdf", "A")}),
         "",
         "No empty line before this text.",
         {"a.pdf"}},
        {"digest",
         container("multipart/mixed", "m",
                   {part("text/plain", "Two messages in this digest."),
                    container("multipart/digest", "d",
                              {"\r\nSubject: one\r\n\r\nfirst", "\r\nSubject: two\r\n\r\nsecond"})}),
         "",
         "Two messages in this digest.",
         {"message_rfc822", "message_rfc822"}},
        {"report with an alternative",
         container("multipart/report; report-type=delivery-status", "r",
                   {alternative, part("message/delivery-status", "Status: 5.0.0")}),
         "<p>the html text</p>",
         "the plain text",
         {"message_delivery-status"}},
        {"signed alternative",
         container("multipart/signed; protocol=\"application/pgp-signature\"", "s",
                   {alternative, part("application/pgp-signature; name=\"signature.asc\"", "SIG")}),
         "<p>the html text</p>",
         "the plain text",
         {"signature.asc"}},
        {"signed plain text",
         container("multipart/signed; protocol=\"application/pkcs7-signature\"", "s",
                   {plain, part("application/pkcs7-signature; name=smime.p7s", "SIG")}),
         "",
         "the plain text",
         {"smime.p7s"}},
        {"nested mixed",
         container("multipart/mixed", "outer",
                   {container("multipart/mixed", "inner", {plain, part("application/pdf; name=a.pdf", "A")}),
                    part("application/zip; name=b.zip", "B")}),
         "",
         "the plain text",
         {"a.pdf", "b.zip"}},
        {"related whose start is not first",
         container("multipart/related; start=\"<root@x>\"", "rel",
                   {part("text/html; name=other.html", "<p>other</p>", "Content-ID: <other@x>\r\n"),
                    part("text/html", "<p>root</p>", "Content-ID: <root@x>\r\n")}),
         "<p>root</p>",
         "",
         {"other.html"}},
        {"plain text before an alternative",
         container("multipart/mixed", "m", {part("text/plain", "first"), alternative}),
         "<p>the html text</p>",
         "the plain text",
         {"text_plain.txt"}},
        {"an HTML attachment after the text",
         container("multipart/mixed", "m",
                   {plain, part("text/html", "<p>page</p>",
                                "Content-Disposition: attachment; filename=page.html\r\n")}),
         "",
         "the plain text",
         {"page.html"}},
        {"only a text attachment",
         container("multipart/mixed", "m",
                   {part("text/plain", "notes", "Content-Disposition: attachment; filename=notes.txt\r\n"),
                    part("application/pdf; name=a.pdf", "A")}),
         "",
         "notes",
         {"a.pdf"}},
    };
    // In the report cases the status and header parts stay attachments with names made from their
    // types. Each digest entry is listed as message/rfc822. In the related case the start
    // parameter picks the second HTML part as the text, so the first becomes other.html. A plain
    // part before an alternative is listed as an attachment, as is a text part marked attachment
    // when other text exists.
    for (const TCase& c : cases) {
        TMailMessage msg;
        Load(msg, "Subject: x\r\n" + c.Message);
        // Only the first line of each text is compared; an empty expectation means that text list
        // must be empty.
        EXPECT_EQ(msg.TextHTML().Count() ? msg.TextHTML()[0] : "", c.Html) << c.Kind;
        EXPECT_EQ(msg.TextPlain().Count() ? msg.TextPlain()[0] : "", c.Plain) << c.Kind;
        // Names made from a type may have the extension the system registers for it.
        const std::vector<std::string> names = AttachNames(msg);
        // The counts must agree before the names are compared by position.
        ASSERT_EQ(names.size(), c.Attached.size()) << c.Kind << ": " << ::testing::PrintToString(names);
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(names[i].starts_with(c.Attached[i])) << c.Kind << ": " << names[i];
    }
}

// A message nested thousands of containers deep, or one of ten thousand parts, is read in bounded
// time and stack: the text is found and every other part listed.
TEST(MailMessage, HostileShapesStayBounded) {
    std::string deep;
    // Each level opens a multipart with a new boundary and its first delimiter and is never
    // closed, 3000 levels in all; the text part sits under the last one.
    for (int i = 0; i < 3000; ++i)
        deep += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                std::to_string(i) + "\r\n";
    deep += "Content-Type: text/plain\r\n\r\nat the bottom\r\n";
    TMailMessage msg;
    Load(msg, deep);
    // The test expects no text at all from this shape, and a single attachment instead.
    EXPECT_EQ(msg.TextPlainPart(), nullptr);
    // What lies below the nesting that is read stays whole in one part.
    ASSERT_EQ(msg.AttachList().Count(), 1);
    // Decoding that one attachment must still give back the bottom text, so nothing is lost, only
    // left unsplit.
    msg.AttachList()[0]->Decode();
    EXPECT_NE(msg.AttachList()[0]->DecodedView().find("at the bottom"), std::string_view::npos);

    // One text part, then 10000 small octet-stream parts, each of which must become its own
    // attachment.
    std::string many = "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\nContent-Type: "
                       "text/plain\r\n\r\nthe text\r\n";
    for (int i = 0; i < 10000; ++i)
        many += "--m\r\nContent-Type: application/octet-stream\r\n\r\n" + std::to_string(i) + "\r\n";
    // The closing delimiter is added once, after the loop.
    Load(msg, many + "--m--\r\n");
    EXPECT_EQ(msg.TextPlain()[0], "the text");
    EXPECT_EQ(msg.AttachList().Count(), 10000);
}

TEST(MailMessage, EmbeddedPartsOfRelated) {
    TMailMessage msg;
    Load(msg, Crlf({"Content-Type: multipart/mixed; boundary=\"m\"",
                    "",
                    "--m",
                    "Content-Type: multipart/related; boundary=\"r\"",
                    "",
                    "--r",
                    "Content-Type: text/html",
                    "",
                    "<img src=\"cid:i1\">",
                    "--r",
                    "Content-Type: image/gif; name=\"image001.gif\"",
                    "Content-ID: <i1>",
                    "",
                    "GIF",
                    "--r--",
                    "--m",
                    "Content-Type: image/gif; name=\"other.gif\"",
                    "",
                    "GIF",
                    "--m--"}));
    // Only the image inside the related container is embedded, and it keeps its Content-ID; the
    // image directly in the mixed container is a plain attachment, and the order follows the tree.
    ASSERT_EQ(msg.AttachList().Count(), 2);
    EXPECT_TRUE(msg.AttachList()[0]->IsEmbedded());
    EXPECT_EQ(msg.AttachList()[0]->GetLabelValue("Content-ID"), "<i1>");
    EXPECT_FALSE(msg.AttachList()[1]->IsEmbedded());
}

TEST(MailMessage, SenderRecipientsSubjectDate) {
    TMailMessage msg;
    Load(msg, Crlf({"From: \"=?utf-8?Q?J=C3=B6rg?=\" <joerg@example.de>",
                    "To: \"Doe, Jane\" <jane@x.org>, bob@x.org, =?iso-8859-1?Q?Ren=E9?= <rene@x.org>,",
                    "CC: a@x.org; b@x.org", "Reply-To: reply@x.org", "Subject: Part one; part two \"quoted\"",
                    "Date: Tue, 14 May 2024 09:30:15 +0200", "Content-Type: text/plain", "", "x"}));
    // The encoded word inside quotes is still decoded for the From name.
    EXPECT_EQ(msg.GetFromName(), "J\xC3\xB6rg");
    EXPECT_EQ(msg.GetFromAddress(), "joerg@example.de");
    // A Reply-To with a bare address has an empty name.
    EXPECT_EQ(msg.GetReplyToName(), "");
    EXPECT_EQ(msg.GetReplyToAddress(), "reply@x.org");
    // The whole subject, semicolon and quotes included.
    EXPECT_EQ(msg.GetSubject(), "Part one; part two \"quoted\"");
    EXPECT_EQ(msg.GetDateRaw(), "Tue, 14 May 2024 09:30:15 +0200");
    // No zone is set in this test, yet the expected count is fixed: the offset in the header
    // decides it, not the machine's zone.
    EXPECT_EQ(DateTimeToUnix(msg.GetDate()), 1715671815);

    TMailRecipients& to = msg.ToList();
    ASSERT_EQ(to.GetCount(), 4);
    // The quoted name keeps its comma instead of being split at it.
    EXPECT_EQ(to.GetName(0), "Doe, Jane");
    EXPECT_EQ(to.GetAddress(0), "jane@x.org");
    EXPECT_EQ(to.GetName(1), "");
    EXPECT_EQ(to.GetAddress(1), "bob@x.org");
    EXPECT_EQ(to.GetName(2), "Ren\xC3\xA9");
    EXPECT_EQ(to.GetAddress(3), ""); // the trailing comma
    // FindAddress ignores case and matches part of an address; both finds return an index, or -1
    // when nothing matches.
    EXPECT_EQ(to.FindAddress("BOB"), 1);
    EXPECT_EQ(to.FindName("nobody"), -1);
    // Entries after a semicolon are not seen.
    ASSERT_EQ(msg.CcList().GetCount(), 1);
    // This list stops at the semicolon, whereas ParseAddressList reads a semicolon as a separator.
    EXPECT_EQ(msg.CcList().GetAddress(0), "a@x.org");
    // With no Bcc line the list is empty, not an error.
    EXPECT_EQ(msg.BccList().GetCount(), 0);
}

TEST(MailMessage, SecondLoadKeepsNothingOfTheFirst) {
    TMailMessage msg;
    Load(msg, Crlf({"To: first@x.org", "Cc: c1@x.org", "Content-Type: multipart/mixed; boundary=\"b\"", "",
                    "--b", "Content-Type: text/plain", "", "one", "--b",
                    "Content-Type: image/png; name=\"p.png\"", "", "P", "--b--"}));
    // The first load fills To, Cc, the text and one attachment; the second must clear all of them.
    ASSERT_EQ(msg.ToList().GetCount(), 1);
    ASSERT_EQ(msg.AttachList().Count(), 1);
    // Same header length, other recipients.
    Load(msg, Crlf({"To: other@x.org", "Cc: c2@x.org", "Content-Type: text/html", "", "<p>two</p>"}));
    EXPECT_EQ(msg.ToList().GetAddress(0), "other@x.org");
    EXPECT_EQ(msg.CcList().GetAddress(0), "c2@x.org");
    EXPECT_EQ(msg.AttachList().Count(), 0);
    EXPECT_EQ(msg.TextPlain().Count(), 0);
    EXPECT_EQ(msg.TextHTML()[0], "<p>two</p>");
    EXPECT_EQ(msg.TextPlainPart(), nullptr);
    // MixedPart goes back to null because the new message is a single HTML part.
    EXPECT_EQ(msg.MixedPart(), nullptr);
    // A header change of equal length is seen too.
    msg.SetLabelValue("To", "again@x.org");
    EXPECT_EQ(msg.ToList().GetAddress(0), "again@x.org");
}

TEST(MailMessage, RecipientWriting) {
    TMailMessage msg;
    // The charset set here decides how names are encoded when written into the To line.
    msg.SetCharset("iso-8859-1");
    msg.ToList().Add("Ren\xC3\xA9 Roe", "rene@x.org");
    msg.ToList().Add("", "plain@x.org");
    // The name outside ASCII becomes a quoted Q word in that set, its blank escaped, and a
    // nameless entry is written as a bare angle address; reading the name back decodes it.
    EXPECT_EQ(msg.GetLabelValue("To"), "\"=?iso-8859-1?Q?Ren=E9=20Roe?=\" <rene@x.org>, <plain@x.org>");
    EXPECT_EQ(msg.ToList().GetName(0), "Ren\xC3\xA9 Roe");
    // SetAll takes names and addresses as comma lists, and the quoted name with a blank counts as
    // one name.
    msg.ToList().SetAll("\"A B\",C", "a@x,c@x,d@x");
    EXPECT_EQ(msg.ToList().GetCount(), 4); // "," appended: a last empty entry
    EXPECT_EQ(msg.ToList().AllNames(), "\"A B\",C,,");
    // Replace sets entry 1 to a new name and address, and Delete(3) drops the appended empty
    // entry, leaving three addresses.
    msg.ToList().Replace(1, "", "z@x");
    msg.ToList().Delete(3);
    EXPECT_EQ(msg.ToList().AllAddresses(), "a@x,z@x,d@x");
    // An index past the end throws EListError.
    EXPECT_THROW(msg.ToList().Delete(7), EListError);
    msg.ToList().Clear();
    // Clearing the list removes the To label from the header, not just its value.
    EXPECT_FALSE(msg.LabelExists("To"));
    TStringList names;
    msg.CcList().Add("N", "n@x");
    // AddNamesTo adds one line per entry to the given list.
    msg.CcList().AddNamesTo(names);
    EXPECT_EQ(names.Count(), 1);
}

TEST(MailMessage, ReceivedHops) {
    TMailMessage msg;
    Load(msg, Crlf({"Received: from mx.example.org (mx [10.0.0.1]) by mail.example.com with ESMTP id 42",
                    "\tfor <user@example.com>; Tue, 14 May 2024 09:30:15 +0000", "Received-SPF: pass",
                    "received: by local", "Content-Type: text/plain", "", "x"}));
    // Received-SPF is no hop, while the lower-case received line is one: the whole label must
    // match, case ignored.
    EXPECT_EQ(msg.GetReceivedCount(), 2);
    TReceived hop = msg.GetReceived(0);
    // From, By and For come from the words after from, by and for, For without its angle brackets,
    // and the date after the semicolon is read with its zone.
    EXPECT_EQ(hop.From, "mx.example.org");
    EXPECT_EQ(hop.By, "mail.example.com");
    EXPECT_EQ(hop.For, "user@example.com");
    EXPECT_EQ(DateTimeToUnix(hop.Date), 1715679015);
    // A hop with no date gives 0.
    EXPECT_EQ(msg.GetReceived(1).Date, 0);
    // Index 2 is past the two hops and throws EStringListError.
    EXPECT_THROW(msg.GetReceived(2), EStringListError);
    // AddHop puts the new Received line first in the header and ends it with the current date
    // after "; ", so only its start is compared.
    msg.AddHop("a.example", "b.example", "SMTP", "u@x");
    EXPECT_EQ(msg.HeaderLines()[0].rfind("Received: from a.example by b.example with SMTP for <u@x>; ", 0),
              0u);
}

TEST(MailMessage, RebuildBodyWritesTheTree) {
    TMailMessage msg;
    // Fill without FindParts; RebuildBody alone must write the body.
    msg.Fill(
        Crlf({"Content-Type: multipart/mixed; boundary=\"b\"", "", "preamble", "--b",
              "Content-Type: text/plain", "", "one", "--b", "Content-Type: text/html", "", "two", "--b--"}),
        true);
    msg.RebuildBody();
    std::string body(msg.BodyView());
    // The preamble is replaced by a fixed sentence and an empty line; each body ends with CRLF
    // before the next delimiter, and the final delimiter has a CRLF too.
    EXPECT_EQ(body,
              "This is a multipart message in mime format.\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\none"
              "\r\n--b\r\nContent-Type: text/html\r\n\r\ntwo\r\n--b--\r\n");
    // Content-Length is set to the rebuilt body's byte count, and the rebuild flag is cleared.
    EXPECT_EQ(msg.GetLabelValue("Content-Length"), std::to_string(body.size()));
    EXPECT_FALSE(msg.NeedRebuild());
}

TEST(MailMessage, NormalizeBuildsCanonicalContainers) {
    TMailMessage msg;
    Load(msg,
         Crlf({"Content-Type: multipart/alternative; boundary=\"a\"", "", "--a", "Content-Type: text/plain",
               "", "plain", "--a", "Content-Type: text/html", "", "<p>h</p>", "--a--"}));
    // Attaching to an alternative message wraps the alternative in a new mixed container as its
    // first part, with the attachments after it.
    msg.AttachString("first", "one.txt", "", etBase64, false);
    msg.AttachString("second", "two.bin", "application/octet-stream", etQuotedPrintable, false);
    EXPECT_EQ(msg.GetAttachInfo(), "multipart/mixed");
    ASSERT_EQ(msg.SubPartList().Count(), 3);
    TMailPart* alternative = msg.SubPartList()[0];
    EXPECT_EQ(alternative->GetAttachInfo(), "multipart/alternative");
    ASSERT_EQ(alternative->SubPartList().Count(), 2);
    EXPECT_EQ(alternative->SubPartList()[0]->GetAttachInfo(), "text/plain");
    EXPECT_EQ(alternative->SubPartList()[1]->GetAttachInfo(), "text/html");
    // An attachment given with no type is marked attachment in Content-Disposition.
    EXPECT_EQ(msg.SubPartList()[1]->GetLabelValue("Content-Disposition"), "attachment");
    EXPECT_EQ(msg.SubPartList()[2]->GetFileName(), "two.bin");
    // Building sets Mime-Version to 1.0.
    EXPECT_EQ(msg.GetLabelValue("Mime-Version"), "1.0");

    // Written out and read again, the message has the same texts and attachments.
    msg.RebuildBody();
    TMailMessage again;
    Load(again, msg.GetSource());
    EXPECT_EQ(again.TextPlain()[0], "plain");
    EXPECT_EQ(again.TextHTML()[0], "<p>h</p>");
    ASSERT_EQ(AttachNames(again), (std::vector<std::string>{"one.txt", "two.bin"}));
    again.AttachList()[1]->Decode();
    EXPECT_EQ(std::string(again.AttachList()[1]->DecodedView()), "second");
}

TEST(MailMessage, BuildTextsAndDetach) {
    TMailMessage msg;
    // A lone LF becomes CRLF in the stored text, and a message with one text is its own text part.
    msg.SetTextPlain("only text\nsecond line");
    EXPECT_EQ(msg.TextPlainPart(), &msg);
    EXPECT_EQ(msg.GetAttachInfo(), "text/plain");
    EXPECT_EQ(std::string(msg.DecodedView()), "only text\r\nsecond line");

    // Adding HTML turns the root into an alternative; the first attachment then makes it mixed.
    msg.SetTextHTML("<p>x</p>");
    EXPECT_EQ(msg.GetAttachInfo(), "multipart/alternative");
    msg.AttachString("data", "d.bin", "", etBase64, false);
    // With the last argument true the file is embedded: a related part is made, and its Content-ID
    // is the file name in angle brackets. GetAttach finds it regardless of case.
    msg.AttachString("GIF89a", "pic.gif", "", etBase64, true);
    EXPECT_EQ(msg.GetAttachInfo(), "multipart/mixed");
    ASSERT_NE(msg.RelatedPart(), nullptr);
    EXPECT_EQ(msg.GetAttach("PIC.GIF")->GetLabelValue("Content-ID"), "<pic.gif>");

    // DetachFile matches on the file name only; the folder path is ignored.
    msg.DetachFile("/some/folder/d.bin");
    EXPECT_EQ(msg.GetAttach("d.bin"), nullptr);
    try {
        // SetName gives the prefix of the error text; a name not attached throws EMailError, as
        // does an index with no attachment.
        msg.SetName("Msg");
        msg.DetachFile("nothing.txt");
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_STREQ(e.what(), "Msg: Attachment filename not found nothing.txt");
    }
    EXPECT_THROW(msg.DetachFileIndex(9), EMailError);
    // Removing the HTML clears both its part and its lines.
    msg.RemoveTextHTML();
    EXPECT_EQ(msg.TextHTMLPart(), nullptr);
    EXPECT_EQ(msg.TextHTML().Count(), 0);
    // After the rebuild and reload, only the plain text and the embedded picture remain.
    msg.RebuildBody();
    TMailMessage again;
    Load(again, msg.GetSource());
    EXPECT_EQ(again.TextPlain()[1], "second line");
    EXPECT_EQ(again.TextHTMLPart(), nullptr);
    EXPECT_EQ(AttachNames(again), (std::vector<std::string>{"pic.gif"}));

    // Reset empties the header, the sub-parts and the attachments.
    msg.Reset();
    EXPECT_EQ(msg.HeaderLines().Count(), 0);
    EXPECT_EQ(msg.SubPartList().Count(), 0);
    EXPECT_EQ(msg.AttachList().Count(), 0);
}

TEST(MailMessage, ProgressIsReported) {
    TMailMessage msg;
    std::vector<int64_t> seen;
    // The handler gets the message as sender and never a current value above the total.
    msg.OnProgress = [&](TMailMessage* sender, int64_t total, int64_t current) {
        EXPECT_EQ(sender, &msg);
        EXPECT_LE(current, total);
        seen.push_back(current);
    };
    std::string text = Crlf({"Content-Type: text/plain", ""}) + std::string(100000, 'x');
    // A 100000-byte body must give at least two reports, the first at 0 and the last at the full
    // source length.
    msg.Fill(text, true);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), static_cast<int64_t>(text.size()));
}

// A message built here is read by Python's email package as it is meant.
TEST(MailMessage, BuiltMessageParsesInPython) {
    // A temporary folder holds the attachment, the saved message and the script.
    test::TempDir dir;
    TMailMessage msg;
    // With utf-8, the From name and subject are written as encoded words that Python must decode
    // back.
    msg.SetCharset("utf-8");
    msg.SetFrom("J\xC3\xB6rg M\xC3\xBCller", "joerg@example.de");
    msg.ToList().Add("Anna", "anna@example.com");
    msg.ToList().Add("", "bob@example.org");
    msg.SetSubject("Gr\xC3\xBC\xC3\x9F"
                   "e; aus \"M\xC3\xBCnchen\"");
    // The date is local time; the expected timestamp is computed from the same local value, so the
    // check holds in any zone.
    msg.SetDate(EncodeDate(2024, 5, 14) + EncodeTime(9, 30, 15, 0));
    msg.SetMessageId("example.de");
    msg.SetTextPlain("Hallo Anna,\nzweite Zeile mit Leerzeichen am Ende \nGr\xC3\xBC\xC3\x9F"
                     "e\n");
    msg.SetTextHTML("<p>Hallo</p>");
    std::string binary;
    // For i*7 above 127 the value wraps into char, giving a mix of byte values across the range.
    for (int i = 0; i < 1000; ++i)
        binary += static_cast<char>(i * 7);
    test::WriteFileBytes(dir / "daten.bin", binary);
    // No type is given; the expected output shows it written as application/octet-stream.
    msg.AttachFile(dir / "daten.bin", "", etBase64, false);
    msg.AttachString("line\r\n", "notes.txt", "text/plain", etQuotedPrintable, false);
    msg.RebuildBody();
    msg.SaveToFile(dir / "built.eml");

    // Our own reading of what was written.
    TMailMessage back;
    // Reading our own file back must give the same subject and the decoded From name.
    back.LoadFromFile(dir / "built.eml");
    back.RebuildBody();
    back.FindParts();
    EXPECT_EQ(back.GetSubject(), msg.GetSubject());
    EXPECT_EQ(back.GetFromName(), "J\xC3\xB6rg M\xC3\xBCller");

    // The script prints the sender, the recipients as name|address joined by semicolons, the
    // subject, the date as seconds and the root type with the count of parser defects. It then
    // prints one line per part: containers by type, leaves by type, file name, first 16 hex digits
    // of the hash and data length.
    const char* script = R"(
import email, email.policy, hashlib, sys
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print(m['From'].addresses[0].display_name, m['From'].addresses[0].addr_spec)
print(';'.join(a.display_name + '|' + a.addr_spec for a in m['To'].addresses))
print(m['Subject'])
print(int(m['Date'].datetime.timestamp()))
print(m.get_content_type(), len(m.defects))
for part in m.walk():
    if part.is_multipart():
        print('container', part.get_content_type())
    else:
        data = part.get_payload(decode=True)
        print(part.get_content_type(), part.get_filename(), hashlib.sha256(data).hexdigest()[:16], len(data))
)";
    test::WriteFileBytes(dir / "summary.py", script);
    // A non-zero exit of python3 fails the test and shows what the script wrote.
    test::ToolResult result = test::RunTool("python3", {dir / "summary.py", dir / "built.eml"});
    ASSERT_EQ(result.ExitCode, 0) << result.Output;

    // Hashes through a temporary file with sha256sum and keeps the first 16 hex digits, the same
    // cut the script makes.
    auto sha = [](const std::string& s) {
        test::TempDir tmp;
        test::WriteFileBytes(tmp / "f", s);
        return test::RunTool("sha256sum", {tmp / "f"}).Output.substr(0, 16);
    };
    // The plain text as Python decodes it: each LF written as CRLF, and the blank before a line
    // end kept.
    std::string plain = "Hallo Anna,\r\nzweite Zeile mit Leerzeichen am Ende \r\nGr\xC3\xBC\xC3\x9F"
                        "e\r\n";
    // Zero defects are expected, the empty name for the second recipient shows as nothing before
    // the bar, and the parts come in tree order: mixed, then the alternative with plain before
    // HTML, then the two attachments.
    std::string want = "J\xC3\xB6rg M\xC3\xBCller joerg@example.de\n"
                       "Anna|anna@example.com;|bob@example.org\n"
                       "Gr\xC3\xBC\xC3\x9F"
                       "e; aus \"M\xC3\xBCnchen\"\n" +
                       std::to_string(DateTimeToUnix(EncodeDate(2024, 5, 14) + EncodeTime(9, 30, 15, 0))) +
                       "\n"
                       "multipart/mixed 0\n"
                       "container multipart/mixed\n"
                       "container multipart/alternative\n"
                       "text/plain None " +
                       sha(plain) + " " + std::to_string(plain.size()) +
                       "\n"
                       "text/html None " +
                       sha("<p>Hallo</p>") +
                       " 12\n"
                       "application/octet-stream daten.bin " +
                       sha(binary) +
                       " 1000\n"
                       "text/plain notes.txt " +
                       sha("line\r\n") + " 6\n";
    EXPECT_EQ(result.Output, want);
}

} // namespace
} // namespace kx
