/*
 * Unit tests for the mail part parser. Each test fills a TMailMessage from CR LF text, then checks
 * what the parse produced: header lines, body view, tree of sub-parts, decoded bytes or derived
 * file name. Contents are compared through Decoded, which decodes a part before reading its bytes.
 * Sub-parts are reached through SubPartList and checked against their parent links, while a
 * TMailPart filled without an owning message is expected to throw. The file tests read and write
 * inside a temporary folder from the test support.
 */
#include "mail/MailPart.h"
#include "mail/MailCodecs.h"
#include "mail/MailMessage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Joins lines with CR LF after every line, as a message file reads.
std::string Crlf(std::initializer_list<const char*> lines) {
    // Every line, the last one too, gets its own CR LF, so an empty entry yields the blank line
    // that ends a header.
    std::string r;
    for (const char* line : lines)
        r += std::string(line) + "\r\n";
    return r;
}

// Decodes first and then copies the decoded view into a string, so later changes to the part
// cannot alter the value being compared.
std::string Decoded(TMailPart& part) {
    part.Decode();
    return std::string(part.DecodedView());
}

// The stray continuation has no field before it, so it stays a header line of its own with one
// blank appended. The recased Content-Type and Subject fields each absorb their continuation,
// joined by a single blank, which gives three lines.
TEST(MailPart, HeaderContinuationAndNormalising) {
    TMailMessage msg;
    msg.Fill(
        Crlf({"\tstray continuation", "CONTENT-TYPE: Multipart/Mixed;", "\t boundary=\"b1\"", "subject: one",
              " two", "", "preamble", "--b1", "Content-Type: text/plain", "", "x", "--b1--"}),
        true);
    ASSERT_EQ(msg.HeaderLines().Count(), 3);
    EXPECT_EQ(msg.HeaderLines()[0], "\tstray continuation ");
    EXPECT_EQ(msg.HeaderLines()[1], "Content-Type: Multipart/Mixed; boundary=\"b1\"");
    EXPECT_EQ(msg.HeaderLines()[2], "Subject: one two");
    EXPECT_EQ(msg.GetBoundary(), "b1");
    EXPECT_EQ(msg.SubPartList().Count(), 1); // mixed case still a container
}

// The preamble becomes the container's own body, two delimiters in a row yield no empty part, and
// everything after the closing delimiter is dropped, including a further --xx.
TEST(MailPart, ContainerParsing) {
    TMailMessage msg;
    msg.Fill(Crlf({"Content-Type: multipart/mixed; boundary=\"xx\"", "", "The preamble.", "--xx",
                   "Content-Type: text/plain", "", "first", "--xx", "--xx", "Content-Type: text/html", "",
                   "<b>2</b>", "--xx--", "epilogue", "--xx", "Content-Type: text/plain", "", "not a part"}),
             true);
    ASSERT_EQ(msg.SubPartList().Count(), 2); // two delimiters in a row make no part
    // The preamble keeps its CR LF even though the delimiter line follows it.
    EXPECT_EQ(std::string(msg.BodyView()), "The preamble.\r\n");
    // A part's body loses the CR LF before the next delimiter, so "first" comes back with no line
    // end.
    EXPECT_EQ(Decoded(*msg.SubPartList()[0]), "first");
    EXPECT_EQ(Decoded(*msg.SubPartList()[1]), "<b>2</b>");
    // Each sub-part records the boundary that split it off and the part that holds it.
    EXPECT_EQ(msg.SubPartList()[1]->ParentBoundary(), "xx");
    EXPECT_EQ(msg.SubPartList()[1]->ParentPart(), &msg);
}

// Running to the end of the text without a closing delimiter still closes the last part. That part
// is decoded by its own header, so base64 QUJD gives ABC.
TEST(MailPart, ContainerWithoutClosingDelimiterKeepsItsLastPart) {
    TMailMessage msg;
    msg.Fill(Crlf({"Content-Type: multipart/mixed; boundary=\"xx\"", "", "--xx", "Content-Type: text/plain",
                   "", "one", "--xx", "Content-Type: application/octet-stream",
                   "Content-Transfer-Encoding: base64", "", "QUJD"}),
             true);
    ASSERT_EQ(msg.SubPartList().Count(), 2);
    EXPECT_EQ(Decoded(*msg.SubPartList()[1]), "ABC");
}

TEST(MailPart, DelimiterLines) {
    // A boundary that begins another one does not split the other's parts; transport padding is allowed.
    TMailMessage msg;
    // Boundary ab is a prefix of ab_alt, yet the --ab_alt lines do not split the outer container.
    // The blanks after --ab and --ab-- are the allowed padding.
    msg.Fill(Crlf({"Content-Type: multipart/mixed; boundary=\"ab\"", "", "--ab  ",
                   "Content-Type: multipart/alternative; boundary=\"ab_alt\"", "", "--ab_alt",
                   "Content-Type: text/plain", "", "p", "--ab_alt", "Content-Type: text/html", "", "h",
                   "--ab_alt--", "--ab-- ", ""}),
             true);
    // The single outer part is the alternative container, and it holds two parts of its own.
    ASSERT_EQ(msg.SubPartList().Count(), 1);
    ASSERT_EQ(msg.SubPartList()[0]->SubPartList().Count(), 2);
    // A multipart type without a boundary is kept whole.
    TMailMessage bare;
    // With no boundary parameter, the lone -- line is not a delimiter and the body stays exactly
    // as given.
    bare.Fill(Crlf({"Content-Type: multipart/mixed", "", "--", "x"}), true);
    EXPECT_EQ(bare.SubPartList().Count(), 0);
    EXPECT_EQ(std::string(bare.BodyView()), "--\r\nx\r\n");
}

TEST(MailPart, LeavesAndHeaderlessTexts) {
    TMailMessage msg;
    // A forwarded message is a leaf: its own boundaries stay in the body.
    std::string inner =
        Crlf({"Content-Type: multipart/mixed; boundary=\"in\"", "", "--in", "", "x", "--in--"});
    msg.Fill(Crlf({"Content-Type: message/rfc822", ""}) + inner, true);
    EXPECT_EQ(msg.SubPartList().Count(), 0);
    EXPECT_EQ(std::string(msg.BodyView()), inner);

    TMailMessage noHeader;
    // A text that opens with an empty line has an empty header, so the next line is body even
    // though it looks like a field.
    noHeader.Fill("\r\nHeader: not\r\n", true);
    EXPECT_EQ(noHeader.HeaderLines().Count(), 0);
    EXPECT_EQ(std::string(noHeader.BodyView()), "Header: not\r\n");
    // Without a type a part is plain text, and named after that type.
    EXPECT_EQ(noHeader.GetContentType(), "text/plain");
    // The default name is the type with its slash turned into an underscore, plus the extension
    // that goes with that type.
    EXPECT_EQ(noHeader.GetFileName(), "text_plain.txt");

    // The header ends at the first line that is no field: a name with a blank, a line without a
    // colon, or one in 8-bit bytes. A mailbox's envelope line may open a message.
    const struct {
        const char* Text;
        int HeaderLines;
        const char* Body;
    } ends[] = {
        {"Subject: s\r\nThe body: its first line\r\n", 1, "The body: its first line\r\n"},
        {"Subject: s\r\nno colon\r\nX-A: b\r\n", 1, "no colon\r\nX-A: b\r\n"},
        {"Subject: s\r\nGr\xC3\xB6\xC3\x9F"
         "e: x\r\n",
         1,
         "Gr\xC3\xB6\xC3\x9F"
         "e: x\r\n"},
        {"From a@x.org Tue May 14 09:30:15 2024\r\nSubject: s\r\n\r\nbody\r\n", 2, "body\r\n"},
        {"Subject: s\r\nFrom a@x.org Tue May 14 09:30:15 2024\r\n", 1,
         "From a@x.org Tue May 14 09:30:15 2024\r\n"},
        {"Subject: s\r\n  folded: on\r\n:odd\r\nX-Y:z\r\n\r\nbody\r\n", 3, "body\r\n"},
    };
    // In the last case the indented line continues Subject. ":odd" counts as a field despite its
    // empty name, and X-Y:z counts without a blank after the colon, which gives three lines. An
    // envelope line counts as a header line only when it comes first; as the second line, its
    // blanks end the header.
    for (const auto& c : ends) {
        TMailMessage m;
        m.Fill(c.Text, true);
        EXPECT_EQ(m.HeaderLines().Count(), c.HeaderLines) << c.Text;
        EXPECT_EQ(std::string(m.BodyView()), c.Body) << c.Text;
    }

    // A bare TMailPart has no owning message, so Fill throws EMailError, and the message text
    // starts with the part's name.
    TMailPart orphan;
    orphan.SetName("Part1");
    try {
        orphan.Fill("x", true);
        // Reached only when Fill returned without throwing.
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_STREQ(e.what(), "Part1: TMailPart must be owned by a TMailMessage");
    }
}

TEST(MailPart, UUEncodedBlocksBecomeAttachments) {
    // The plain message with begin/end blocks is rebuilt as a multipart/mixed container. Part 0
    // holds the text outside the blocks and carries the message's charset, and each block becomes
    // a base64 part named after its begin line.
    TMailMessage msg;
    msg.SetCharset("us-ascii");
    msg.Fill(Crlf({"Subject: files", "", "before", "begin 644 cat.txt", "#0V%T", "`", "end", "between",
                   "begin 600 two.bin", "#0V%T", "#0V%T", "end", "after"}),
             true);
    EXPECT_EQ(msg.GetAttachInfo(), "multipart/mixed");
    ASSERT_EQ(msg.SubPartList().Count(), 3);
    TMailPart& text = *msg.SubPartList()[0];
    EXPECT_EQ(text.GetLabelValue("Content-Type"), "text/plain");
    EXPECT_EQ(text.GetLabelParamValue("Content-Type", "charset"), "us-ascii");
    // Text between and after the blocks is kept.
    EXPECT_EQ(Decoded(text), "before\r\nbetween\r\nafter\r\n");
    TMailPart& first = *msg.SubPartList()[1];
    EXPECT_EQ(Decoded(first), "Cat");
    EXPECT_EQ(first.GetFileName(), "cat.txt");
    EXPECT_EQ(first.GetLabelValue("Content-Type"), "text/plain");
    EXPECT_EQ(first.GetLabelValue("Content-Transfer-Encoding"), "base64");
    // The block's two data lines are joined, so the second attachment decodes to both copies.
    EXPECT_EQ(Decoded(*msg.SubPartList()[2]), "CatCat");
    // The parts built from the blocks are split by the boundary the message now reports as its
    // own.
    EXPECT_EQ(msg.SubPartList()[2]->ParentBoundary(), msg.GetBoundary());

    TMailMessage bad;
    // A begin block whose lines are not uuencode makes Fill throw rather than produce a part.
    EXPECT_THROW(bad.Fill(Crlf({"", "begin 644 x", "this is no uuencode", "end"}), true), EMailError);
}

TEST(MailPart, DecodingByTransferEncoding) {
    struct Case {
        const char* encoding;
        std::string body;
        std::string want;
    } cases[] = {
        {"quoted-printable", "a=3Db=\r\nc", "a=bc"},
        {"Base64", "QUJD\r\n", "ABC"}, // the encoding's name in any case
        {" BASE64 ", "QUJD", "ABC"},
        // One stream: a group split across lines, lines not a multiple of four, a long line.
        {"base64", "QU\r\nJDRA\r\n==", "ABCD"},
        {"base64", std::string(400, 'A'), std::string(300, '\0')}, // one line far longer than 176
        {"x-uuencode", "begin 644 c\r\n#0V%T\r\n`\r\nend\r\n", "Cat"},
        {"8bit", "as is", "as is"},
        {"", "as is", "as is"},
    };
    // The encoding name is matched regardless of case and surrounding blanks. The quoted-printable
    // soft break =CR LF vanishes, so a=3Db=\r\nc gives a=bc. Base64 is read as one stream across
    // lines, so 400 'A' characters give 300 zero bytes, three bytes for every four characters.
    for (const Case& c : cases) {
        TMailMessage msg;
        std::string header =
            c.encoding[0] ? std::string("Content-Transfer-Encoding: ") + c.encoding + "\r\n" : "";
        msg.Fill("Content-Type: application/octet-stream\r\n" + header + "\r\n" + c.body, true);
        EXPECT_EQ(Decoded(msg), c.want) << c.encoding;
    }
    TMailMessage msg;
    // Under the name uucode, data lines without begin and end still decode, and afterwards the
    // header names base64.
    msg.Fill("Content-Type: text/plain\r\nContent-Transfer-Encoding: uucode\r\n\r\n#0V%T\r\n", true);
    EXPECT_EQ(Decoded(msg), "Cat");
    EXPECT_EQ(msg.GetLabelValue("Content-Transfer-Encoding"), "base64"); // relabelled
    msg.SetDecodedBytes("changed");
    msg.Decode(); // a second Decode keeps what is there
    EXPECT_EQ(std::string(msg.DecodedView()), "changed");
}

TEST(MailPart, EncodingRoundTrips) {
    TMailMessage msg;
    std::string data = "line one\r\nline two \xE9\r\n";
    for (TEncodingType et : {etBase64, etQuotedPrintable, etNoEncoding, et7Bit}) {
        // Refilling with an empty text/plain part resets the message before each round.
        msg.Fill("Content-Type: text/plain\r\n\r\n", true);
        msg.SetDecodedBytes(data);
        msg.Encode(et);
        // GetSource serialises the encoded part, and parsing it again tests the full round trip.
        msg.Fill(msg.GetSource(), true);
        EXPECT_EQ(Decoded(msg), data) << int(et);
    }
    // The last round used et7Bit, so the header names 7bit; encoding with etNoEncoding then
    // deletes the header.
    EXPECT_EQ(msg.GetLabelValue("Content-Transfer-Encoding"), "7bit");
    msg.Encode(etNoEncoding);
    EXPECT_FALSE(msg.LabelExists("Content-Transfer-Encoding"));
}

TEST(MailPart, HeaderFields) {
    TMailMessage msg;
    msg.Fill(Crlf({"Content-Type: text/plain; name=\"a;b.txt\"", "X-Quoted: 'ab'", "X-Short: \"\"", ""}),
             true);
    // Field names match regardless of case, and the value stops before the first parameter's
    // semicolon.
    EXPECT_EQ(msg.GetLabelValue("content-type"), "text/plain");
    // Parameter names also match regardless of case, and a semicolon inside quotes does not end
    // the value.
    EXPECT_EQ(msg.GetLabelParamValue("Content-Type", "NAME"), "a;b.txt");
    // Single quotes around the whole value are stripped.
    EXPECT_EQ(msg.GetLabelValue("X-Quoted"), "ab");
    EXPECT_EQ(msg.GetLabelValue("X-Missing"), "");
    // A field whose value is an empty quoted string still exists.
    EXPECT_TRUE(msg.LabelExists("x-short"));
    EXPECT_FALSE(msg.LabelParamExists("Content-Type", "charset"));
    // The new parameter is appended after name. Replacing the value afterwards leaves every
    // parameter where it was.
    msg.SetLabelParamValue("Content-Type", "charset", "\"utf-8\"");
    msg.SetLabelValue("Content-Type", "text/html");
    EXPECT_EQ(msg.HeaderLines()[0], "Content-Type: text/html; name=\"a;b.txt\"; charset=\"utf-8\"");
    msg.SetLabelValue("X-New", "1");
    // A new field goes after the three existing ones, at index 3.
    EXPECT_EQ(msg.HeaderLines()[3], "X-New: 1");
    // Setting an empty value removes the field.
    msg.SetLabelValue("X-Quoted", "");
    EXPECT_FALSE(msg.LabelExists("X-Quoted"));
}

TEST(MailPart, FileNames) {
    struct Case {
        const char* header;
        const char* name;
    } cases[] = {
        {"Content-Type: application/pdf; name=\"=?utf-8?Q?Bericht_M=C3=A4rz?=\"", "Bericht M\xC3\xA4rz.pdf"},
        {"Content-Disposition: attachment; filename=\"a:b.txt\"", "a_b.txt"},
        {"Content-Disposition: attachment; filename*=UTF-8''%C3%9Cbersicht.pdf", "\xC3\x9C"
                                                                                 "bersicht.pdf"},
        {"Content-Disposition: attachment; filename*0=\"long\"; filename*1=\"name.txt\"", "longname.txt"},
        // Names in other character sets: encoded words, the extended form with its continuations,
        // and 8-bit bytes read in the part's own set (or as ANSI text without one).
        {"Content-Type: application/pdf; name=\"=?koi8-r?B?8NLJ18XU?=.pdf\"",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2"
         "\xD0\xB5\xD1\x82.pdf"},
        {"Content-Disposition: attachment; filename*0*=iso-8859-1''%DC; filename*1*=bersicht.pdf",
         "\xC3\x9C"
         "bersicht.pdf"},
        {"Content-Type: application/pdf; name=\"\xDC"
         "bersicht.pdf\"",
         "\xC3\x9C"
         "bersicht.pdf"},
        {"Content-Type: text/plain; charset=koi8-r; name=\"\xF0\xD2\xC9\xD7\xC5\xD4.txt\"",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"},
        {"Content-ID: <img1@x>", "_img1@x_"},
        {"Content-Type: image/png", "image_png.png"},
        {"X-None: 1", "text_plain.txt"}, // without a type a part is plain text
    };
    // Each header is parsed on its own with a one-byte body. Encoded words and the extended forms
    // are decoded and their continuations joined. A colon becomes an underscore, Content-ID's
    // angle brackets become underscores, and a bare type gives type_subtype with its extension.
    for (const Case& c : cases) {
        TMailMessage msg;
        msg.Fill(std::string(c.header) + "\r\n\r\nx", true);
        EXPECT_EQ(msg.GetFileName(), c.name) << c.header;
    }
}

// Names a sender chooses never make a part's file land elsewhere or under a folder's name, and
// a long name keeps its characters whole and its extension.
TEST(MailPart, HostileFileNamesBecomeSafeNames) {
    // 300 bytes, longer than the 240-byte stem limit, to force the cut.
    const std::string longStem(300, 'x');
    std::string umlauts;
    for (int i = 0; i < 200; ++i)
        umlauts += "\xC3\xA4"; // 400 bytes of "ä"
    struct Case {
        std::string header;
        std::string name;
    } cases[] = {
        {"Content-Type: application/pdf; name=\"../../etc/passwd\"", "passwd.pdf"},
        {"Content-Disposition: attachment; filename=\"C:\\Users\\me\\report.pdf\"", "report.pdf"},
        {"Content-Type: image/png; name=\"..\"", "image_png.png"},
        {"Content-Type: image/png; name=\".\"", "image_png.png"},
        {"Content-Type: text/plain; name=\"dir/\"", "text_plain.txt"},
        {"Content-Disposition: attachment; filename*=UTF-8''..%2F..%2Fboot.ini", "boot.ini"},
        {"Content-Disposition: attachment; filename*=UTF-8''..", "text_plain.txt"},
        {"Content-Type: application/pdf; name=\"=?utf-8?Q?..=2F..=2Fx.pdf?=\"", "x.pdf"},
        {"Content-Type: application/pdf; name=\"=?utf-8?B?Li4=?=\"", "application_pdf.pdf"},
        {"Content-ID: <..>", "_.._"},
        {"Content-Type: text/plain; name=\"a\x7F"
         "b.txt\"",
         "a_b.txt"},
        // Long names keep the room that the server's lock adds to a name.
        {"Content-Type: text/plain; name=\"" + longStem + ".txt\"", std::string(240, 'x') + ".txt"},
        {"Content-Type: text/plain; name=\"" + umlauts + ".pdf\"", umlauts.substr(0, 240) + ".pdf"},
        {"Content-Type: text/plain; name=\"x" + umlauts + ".pdf\"", "x" + umlauts.substr(0, 238) + ".pdf"},
    };
    // A name keeps only what follows its last slash or backslash. A name that is only dots, or
    // that ends in a slash, falls back to the type's name, and control bytes become underscores.
    // The stem is cut to 240 bytes without splitting a two-byte character: after one x, 238 umlaut
    // bytes fit but 239 would not.
    for (const Case& c : cases) {
        TMailMessage msg;
        msg.Fill(c.header + "\r\n\r\nx", true);
        EXPECT_EQ(msg.GetFileName(), c.name) << c.header;
    }
    // A uuencoded block's "begin" line names its file the same way.
    TMailMessage uu;
    uu.Fill("Subject: uu\r\n\r\ntext\r\nbegin 644 ../../evil.sh\r\n#86)C\r\n`\r\nend\r\n", true);
    // The text before the block and the block itself make two parts.
    ASSERT_EQ(uu.SubPartList().Count(), 2);
    EXPECT_EQ(uu.SubPartList()[1]->GetFileName(), "evil.sh");
}

TEST(MailPart, SourceAndFiles) {
    test::TempDir dir;
    TMailMessage msg;
    // A 90-byte field: "Subject: " is 9 bytes, then 50 a's, a blank and 30 b's.
    std::string longSubject = "Subject: " + std::string(50, 'a') + " " + std::string(30, 'b');
    msg.Fill(longSubject + "\r\nContent-Type: text/plain\r\n\r\nbody\r\n", true);
    // GetSource folds the long field at its blank, which becomes CR LF and a tab.
    EXPECT_EQ(msg.GetSource(), "Subject: " + std::string(50, 'a') + "\r\n\t" + std::string(30, 'b') +
                                   "\r\nContent-Type: text/plain\r\n\r\nbody\r\n");
    // Files with LF line ends read as CR LF lines.
    test::WriteFileBytes(dir / "lf.eml", "Subject: x\nContent-Type: text/plain\n\nline\nlast");
    msg.LoadFromFile(dir / "lf.eml");
    // The last line had no line end and still gets CR LF.
    EXPECT_EQ(std::string(msg.BodyView()), "line\r\nlast\r\n");
    msg.SaveToFile(dir / "out.eml");
    EXPECT_EQ(test::ReadFileBytes(dir / "out.eml"),
              "Subject: x\r\nContent-Type: text/plain\r\n\r\nline\r\nlast\r\n");
    TStringStream stream("Content-Type: text/plain\r\n\r\nraw\n");
    msg.LoadFromStream(stream);
    // A stream is taken as it is, so its lone LF stays.
    EXPECT_EQ(std::string(msg.BodyView()), "raw\n");
    // The stream starts out longer than the source; afterwards it must hold the source and nothing
    // more.
    TStringStream out("something much longer than the source");
    msg.SaveToStream(out);
    EXPECT_EQ(out.DataString(), msg.GetSource());
    EXPECT_THROW(msg.LoadFromFile(dir / "missing.eml"), EStreamError);
}

TEST(MailPart, DeepNestingIsBounded) {
    std::string text;
    // 5000 containers, each opening the next inside its first part.
    for (int i = 0; i < 5000; ++i)
        text += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                std::to_string(i) + "\r\n";
    TMailMessage msg;
    msg.Fill(text, true);
    int depth = 0;
    // Walks down through first sub-parts, counting levels; the parse must stop nesting by depth
    // 64.
    for (TMailPart* p = &msg; p->SubPartList().Count() > 0; p = p->SubPartList()[0])
        ++depth;
    EXPECT_LE(depth, 64);
}

TEST(MailPart, RemoveDetachesFromParent) {
    TMailMessage msg;
    msg.Fill(Crlf({"Content-Type: multipart/mixed; boundary=\"b\"", "", "--b", "", "one", "--b", "", "two",
                   "--b--"}),
             true);
    TMailPart* first = msg.SubPartList()[0];
    // Remove hands the part to the caller, clears its parent link and drops it from the parent's
    // list. The top message has no parent, so its Remove returns null.
    std::unique_ptr<TMailPart> owned = first->Remove();
    EXPECT_EQ(owned.get(), first);
    EXPECT_EQ(first->ParentPart(), nullptr);
    EXPECT_EQ(msg.SubPartList().Count(), 1);
    EXPECT_EQ(msg.Remove(), nullptr);
}

} // namespace
} // namespace kx
