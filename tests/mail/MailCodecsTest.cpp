/*
 * Checks the text and encoding helpers the mail code builds on. These cover trimming and padding,
 * header label and parameter editing, header folding, encoded words, quoted-printable, base64 and
 * uuencode, boundaries, mail dates and MIME types. Each test feeds fixed inputs and compares them
 * with exact outputs, and several send an encoder's output back through its decoder. ZoneScope
 * sets TZ for the length of a C++ scope, so the date tests give the same results on any machine;
 * nested scopes end in reverse order, as locals are destroyed.
 */
#include "mail/MailCodecs.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace kx {
namespace {

// Runs a block with the process in a given time zone.
class ZoneScope {
public:
    // Saves TZ, if it is set, before replacing it; tzset makes the C library read the new value,
    // which the date conversions tested below then see.
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        // FHad tells an unset TZ apart from one set to an empty text, so the destructor can
        // restore either case exactly.
        FHad = old != nullptr;
        if (FHad)
            FOld = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts TZ back as it was, or removes it, then calls tzset again so local time follows the
    // restored value.
    ~ZoneScope() {
        if (FHad)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool FHad = false;
    std::string FOld;
};

TEST(MailCodecs, TextHelpers) {
    // Only blanks are trimmed: a tab inside stays, and a leading tab stays too, as the next case
    // shows.
    EXPECT_EQ(TrimSpace("  a\tb  "), "a\tb");
    EXPECT_EQ(TrimSpace("\tx "), "\tx");
    // PadL fills on the left up to the width; a longer text loses characters on its left, so 12345
    // in three places gives 345.
    EXPECT_EQ(PadL("  7", 3, "0"), "007");
    EXPECT_EQ(PadL("12345", 3, "0"), "345");
    EXPECT_EQ(PadL("7", 3, ""), "  7"); // an empty pad text pads with blanks
    TStringList list;
    list.Add("Received: a");
    list.Add("X-Other: b");
    list.Add("received: c");
    // The upper-case key finds the lower-case line at index 2 when searching from 1; searching
    // from 2 gives -1, as does a null list.
    EXPECT_EQ(SearchStringList(&list, "RECEIVED:", 1), 2);
    EXPECT_EQ(SearchStringList(&list, "Received:", 2), -1);
    EXPECT_EQ(SearchStringList(nullptr, "x", 0), -1);
    // Only the form is checked, not the ranges: a lone number and a first number over 255 both
    // pass, while an empty group between two dots fails.
    EXPECT_TRUE(IsIPAddress("12345"));
    EXPECT_TRUE(IsIPAddress("300.1.2.3"));
    EXPECT_FALSE(IsIPAddress("mail.example.com"));
    EXPECT_FALSE(IsIPAddress("1..2"));
    // Outer blanks go; each reserved character, quote mark, apostrophe and control byte becomes an
    // underscore, while the dot before the extension stays.
    EXPECT_EQ(ValidFileName(" a:b/c*d?\"e<f>g|h'i\x01.txt "), "a_b_c_d__e_f_g_h_i_.txt");
    // Long names leave the lock's room: 255 bytes less "_kx@lk_" and a four-letter type word.
    EXPECT_EQ(ValidFileName(std::string(300, 'x')).size(), 244u);
    // The literal is split so that \x7F is not read together with the b as one longer hex escape;
    // the DEL byte becomes an underscore.
    EXPECT_EQ(ValidFileName("a\x7F"
                            "b"),
              "a_b");
    // Names made only of dots and blanks lose the blanks and have each dot replaced, so neither
    // result is . or .. as a name.
    EXPECT_EQ(ValidFileName(" .. "), "__");
    EXPECT_EQ(ValidFileName("."), "_");
    // A long name is cut between two characters, its extension kept; a "tail" too long to be an
    // extension is cut like the rest.
    std::string euros;
    // Each euro sign is three bytes, so 100 of them make 300 bytes, more than the 244 allowed.
    for (int i = 0; i < 100; ++i)
        euros += "\xE2\x82\xAC";
    EXPECT_EQ(ValidFileName(euros + ".txt"), euros.substr(0, 240) + ".txt");
    // With .txt kept, 240 bytes are left, exactly 80 whole characters. After "a.", 242 bytes would
    // be left, which would split a character, so the cut falls back to 240; after "ab.", 241 falls
    // back to 240 as well.
    EXPECT_EQ(ValidFileName("a." + euros), "a." + euros.substr(0, 240));
    EXPECT_EQ(ValidFileName("ab." + euros), "ab." + euros.substr(0, 240));
}

TEST(MailCodecs, DataLines) {
    std::string text = "one\r\ntwo\r\nthree";
    std::string line;
    // DataLine starts at pos 1 and moves it on; each line keeps its CRLF, the last line has none,
    // and pos becomes -1 once the text is used up.
    int64_t pos = 1;
    DataLine(text, line, pos);
    EXPECT_EQ(line, "one\r\n");
    DataLine(text, line, pos);
    EXPECT_EQ(line, "two\r\n");
    DataLine(text, line, pos);
    EXPECT_EQ(line, "three");
    EXPECT_EQ(pos, -1);

    // DataLinePChar starts from -1 and hands out views without the line end; end is set only on
    // the call after the last line, so the loop stops before adding an empty piece.
    int64_t start = -1;
    bool end = false;
    std::string_view piece;
    std::vector<std::string> got;
    while (true) {
        DataLinePChar(text, start, end, piece);
        if (end)
            break;
        got.emplace_back(piece);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
}

// Label names get a fixed casing with ID in capitals, a blank follows the colon, and runs of
// blanks shrink to one outside quotes; a line with no colon still gets a trailing blank.
TEST(MailCodecs, NormalizeLabel) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"CONTENT-TYPE:   text/plain;   charset=x", "Content-Type: text/plain; charset=x"},
        {"message-id: <a@b>", "Message-ID: <a@b>"},
        {"content-id:<x>", "Content-ID: <x>"},
        {"X-Idea: y", "X-Idea: y"},
        {"Subject: \"a   b\"   c", "Subject: \"a   b\" c"},
        {"NoColon", "Nocolon "},
        // An unclosed quote keeps the rest of the value as it stands.
        {"Subject: x \"never   closed", "Subject: x \"never   closed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeLabel(c.in), c.out) << c.in;
}

TEST(MailCodecs, LabelValuesAndParameters) {
    // The quoted BOUNDARY value holds a semicolon and an equals sign, neither of which may end it;
    // parameter names match regardless of case and surrounding blanks.
    const std::string ct = "Content-Type: multipart/mixed; BOUNDARY=\"a;b=c\"; charset=us-ascii";
    EXPECT_EQ(LabelValue(ct), "multipart/mixed");
    // LabelValue strips the quotes around the main value.
    EXPECT_EQ(LabelValue("Subject: \"quoted\""), "quoted");
    EXPECT_EQ(LabelParamValue(ct, "boundary"), "a;b=c");
    EXPECT_EQ(LabelParamValue(ct, " Charset "), "us-ascii");
    EXPECT_EQ(LabelParamValue(ct, "name"), "");
    EXPECT_EQ(LabelParamValue("Content-Type: a; x=1=2", "x"), "1"); // an unquoted "=" ends the value
    // WriteLabelValue trims the new main value and keeps every parameter after it as written; a
    // line without a colon comes back unchanged.
    EXPECT_EQ(WriteLabelValue(ct, " text/plain "),
              "Content-Type: text/plain; BOUNDARY=\"a;b=c\"; charset=us-ascii");
    EXPECT_EQ(WriteLabelValue("no colon", "x"), "no colon");
    // A missing parameter is added after "; ", while an existing one keeps its place in the line
    // and the trailing semicolon is dropped.
    EXPECT_EQ(WriteLabelParamValue("Content-Type: text/plain", "charset", "utf-8"),
              "Content-Type: text/plain; charset=utf-8");
    EXPECT_EQ(WriteLabelParamValue("Content-Type: text/plain; charset=x; name=y;", "CHARSET", "z"),
              "Content-Type: text/plain; charset=z; name=y");
}

TEST(MailCodecs, WrapHeader) {
    // A 72-character line is the longest left whole; its lone LF becomes CRLF.
    std::string line72 = "Subject: " + std::string(63, 'x');
    ASSERT_EQ(line72.size(), 72u);
    EXPECT_EQ(WrapHeader(line72 + "\n"), line72 + "\r\n");
    // 73 characters: folded at the last blank at or before 72, the blank dropped.
    std::string line73 = "Subject: " + std::string(40, 'a') + " " + std::string(23, 'b');
    EXPECT_EQ(WrapHeader(line73),
              "Subject: " + std::string(40, 'a') + "\r\n\t" + std::string(23, 'b') + "\r\n");
    // A comma stays; a blank inside quotes is no place to fold.
    std::string to = "To: " + std::string(30, 'n') + "," + std::string(40, 'm');
    EXPECT_EQ(WrapHeader(to), "To: " + std::string(30, 'n') + ",\r\n\t" + std::string(40, 'm') + "\r\n");
    // 76 characters whose only blank is quoted, and 108 characters with no break point at all,
    // both stay on one long line.
    std::string quoted = "X: \"" + std::string(30, 'n') + " " + std::string(40, 'm') + "\"";
    EXPECT_EQ(WrapHeader(quoted), quoted + "\r\n");
    std::string solid = "X-Long: " + std::string(100, 'z');
    EXPECT_EQ(WrapHeader(solid), solid + "\r\n");
    // A bare CR and an LF CR pair each count as one line end, and the empty line at the end is
    // dropped.
    EXPECT_EQ(WrapHeader("A: 1\rB: 2\n\rC: 3\r\n\r\n"), "A: 1\r\nB: 2\r\nC: 3\r\n");
}

TEST(MailCodecs, EncodedWords) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"=?iso-8859-1?Q?Caf=E9?=", "Caf\xC3\xA9"},          // converted to UTF-8
        {"=?utf-8?B?w5xuYWw=?= <u@x>", "\xC3\x9Cnal <u@x>"}, // base64 word
        {"=?us-ascii?Q?=41B?=", "AB"},                       // data starting with "=": true end found
        {"=?utf-8?Q?J=c3=bcrgen?=", "J\xC3\xBCrgen"},        // lower-case digits as some mailers write
        {"=?utf-8?Q?a?= =?utf-8?Q?b?=", "ab"},               // blanks between words are not text
        {"=?utf-8?Q?Gr=C3?= =?utf-8?Q?=BC=C3=9Fe?=", "Gr\xC3\xBC\xC3\x9F"
                                                     "e"}, // a character split across words
        {"x =?utf-8?Q?y?= z", "x y z"},
        {"=?utf-8?B?"
         "?=",
         ""},
        {"=?utf-8?X?"
         "?=end",
         "end"},
        {"plain =?broken", "plain =?broken"},
        {"=?us-ascii?Q?a_b?=", "a b"},
    };
    // An empty word and a word in an unknown encoding both vanish, a start with no end stays as
    // text, and an underscore in a Q word is a blank.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeLine7Bit(c.in), c.out) << c.in;
    // Plain ASCII is left alone; other text becomes one Q word in the asked set, with the blank
    // and the question mark escaped as =20 and =3F.
    EXPECT_EQ(EncodeLine7Bit("plain text", "iso-8859-1"), "plain text");
    EXPECT_EQ(EncodeLine7Bit("Caf\xC3\xA9 a?b", "iso-8859-1"), "=?iso-8859-1?Q?Caf=E9=20a=3Fb?=");
    EXPECT_EQ(EncodeLine7Bit("\xE2\x82\xAC", "us-ascii"), "=?utf-8?Q?=E2=82=AC?="); // not in the set: UTF-8
    // Round trips through utf-8 must bring back quotes, underscore and blank unchanged, and text
    // in another script too.
    for (std::string s : {"Gr\xC3\xBC\xC3\x9F"
                          "e \"x\"_y",
                          "\xD0\x9E\xD1\x82"})
        EXPECT_EQ(DecodeLine7Bit(EncodeLine7Bit(s, "utf-8")), s);
}

TEST(MailCodecs, QuotedPrintable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a=3Db", "a=b"},      {"=3D41", "=41"}, // a decoded "=" is not decoded again
        {"x=e9y", "x=e9y"},    {"end=", "end"},       {"end=A", "end=A"},
        {"ab=\r\ncd", "abcd"}, {"ab=\n\rcd", "abcd"}, {"ab=\ncd", "abcd"},
        {"=4=\r\n1", "A"},     {"a = b", "a = b"},    {"", ""},
    };
    // Lower-case hex digits are no escape here, unlike in encoded words. A trailing = is a soft
    // break and vanishes, while one before a lone letter stays. A soft break may even fall inside
    // an escape, as in =4=CRLF1.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out) << c.in;

    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>(i % 7 == 0 ? 0xE9 : 'a' + i % 26);
    text += "\r\nline with trailing blank \r\nend";
    std::string body = EncodeQuotedPrintable(text, false);
    size_t start = 0;
    // Each line between CRLFs, the last one too, must be at most 76 characters.
    while (start < body.size()) {
        size_t stop = body.find("\r\n", start);
        if (stop == std::string::npos)
            stop = body.size();
        EXPECT_LE(stop - start, 76u);
        start = stop + 2;
    }
    EXPECT_NE(body.find("blank=20\r\n"), std::string::npos); // blanks at a line end survive transport
    EXPECT_EQ(DecodeQuotedPrintable(body), text);
    // With the second argument true, blank, underscore and quote are escaped as well as the equals
    // sign.
    EXPECT_EQ(EncodeQuotedPrintable("a b_c\"=", true), "a=20b=5Fc=22=3D");
}

TEST(MailCodecs, Base64) {
    // 57 bytes fill exactly one base64 line: 57 / 3 × 4 = 76 characters, plus CRLF makes the 78
    // returned. The 58th byte starts a second line, one byte padded to AQ==.
    std::string data57(57, '\x5A'), data58(58, '\x01');
    TStringStream src57(data57), dst;
    EXPECT_EQ(EncodeBASE64(dst, src57), 78);
    std::string line = dst.DataString();
    EXPECT_EQ(line.size(), 78u);
    EXPECT_EQ(line.substr(76), "\r\n");
    std::string two = EncodeBASE64(data58);
    EXPECT_EQ(two.substr(78), "AQ==\r\n");
    // Empty input gives empty output, without a lone CRLF.
    EXPECT_EQ(EncodeBASE64(std::string()), "");

    std::string out;
    // The line decoder returns the byte count and ignores the CRLF at the end.
    EXPECT_EQ(DecodeLineBASE64(line, out), 57);
    EXPECT_EQ(out, data57);
    EXPECT_EQ(DecodeLineBASE64("QQ==", out), 1);
    EXPECT_EQ(out, "A");
    // Groups split across lines, lines not a multiple of four, blanks and other noise.
    EXPECT_EQ(DecodeBASE64("SGVsb\r\nG8sIH\r\ndvcmxk\r\n IQ==\r\n"), "Hello, world!");
    // A fixed seed gives the same random bytes on every run; 10000 bytes make many full lines and
    // a short last one.
    std::mt19937 gen(7);
    std::string random(10000, '\0');
    for (char& c : random)
        c = static_cast<char>(gen());
    EXPECT_EQ(DecodeBASE64(EncodeBASE64(random)), random);
}

TEST(MailCodecs, UUDecode) {
    std::string out;
    // The first character gives the byte count as its code less 32: # is 35, so 3 bytes; a
    // backquote means none.
    EXPECT_EQ(DecodeLineUUCODE("#0V%T", out), 3);
    EXPECT_EQ(out, "Cat");
    EXPECT_EQ(DecodeLineUUCODE("", out), 0);
    EXPECT_EQ(DecodeLineUUCODE("`", out), 0);
    // A count beyond the characters present never writes past the output: missing bits are 0.
    EXPECT_EQ(DecodeLineUUCODE("_", out), 63);
    EXPECT_EQ(out, std::string(63, '\0'));
    // Characters past the count are ignored.
    EXPECT_EQ(DecodeLineUUCODE("#0V%T" + std::string(200, '!'), out), 3);
    EXPECT_EQ(out, "Cat");
    // Lower-case letters lie outside the uuencode range and throw EMailError, as does ~, with a
    // fixed message text.
    EXPECT_THROW(DecodeLineUUCODE("#0v%t", out), EMailError);
    try {
        DecodeLineUUCODE("~", out);
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_STREQ(e.what(), "UUCODE message format error");
    }
    TMemoryStream stream;
    // Empty lines are skipped and the backquote line ends the data; the call returns true and the
    // stream holds the bytes of both lines.
    EXPECT_TRUE(DecodeUUCODE("#0V%T\r\n\r\n#0V%T\r\n`", stream));
    EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), stream.Size()), "CatCat");
}

TEST(MailCodecs, Boundary) {
    // Fifty draws check the shape only: the word boundary, then eight capital hex digits.
    for (int i = 0; i < 50; ++i) {
        std::string b = GenerateBoundary();
        ASSERT_EQ(b.size(), 16u);
        EXPECT_EQ(b.substr(0, 8), "boundary");
        EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF", 8), std::string::npos);
    }
}

TEST(MailCodecs, MailDates) {
    // UTC0 makes local time equal UTC, so each offset is simply taken off: 09:30:15 at +0200 is
    // 07:30:15, and at -0130 it is 11:00:15.
    ZoneScope zone("UTC0");
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
    };
    // Two-digit years up to 49 go to the 2000s and from 50 to the 1900s; a day of 0, empty text, a
    // cut-off text and an offset of 25 hours all give 0.
    struct Case {
        const char* text;
        TDateTime want;
    } cases[] = {
        {"Tue, 14 May 2024 09:30:15 +0200", at(2024, 5, 14, 7, 30, 15)},
        {"14 May 2024 09:30:15 -0130", at(2024, 5, 14, 11, 0, 15)},
        {"Tue, 14 May 2024 09:30 +0200", at(2024, 5, 14, 7, 30, 0)}, // no seconds, zone still found
        {"1 Jan 49 00:00:00 GMT", at(2049, 1, 1, 0, 0, 0)},
        {"1 Jan 50 00:00:00 EST", at(1950, 1, 1, 0, 0, 0)},    // zone names give offset 0
        {"5 Foo 2024 10:00:00 GMT", at(2024, 1, 5, 10, 0, 0)}, // an unknown month is January
        {"0 Jan 2024 10:00:00 GMT", 0},
        {"", 0},
        {"Mon, 1", 0},
        {"1 Jan 2024 10:00:00 +2500", 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MailDateToDateTime(c.text), c.want, 1e-7) << c.text;
    // Under UTC0 the bias is zero and the written date ends in GMT rather than a numeric offset.
    EXPECT_EQ(GetTimeZoneBias(), 0);
    EXPECT_EQ(DateTimeToMailDate(at(2024, 5, 14, 7, 30, 15)), "Tue, 14 May 2024 07:30:15 GMT");
}

TEST(MailCodecs, MailDatesInOtherZones) {
    // A POSIX TZ rule with summer time, so the offset written depends on the date: +0200 in July,
    // +0100 in January.
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    TDateTime summer = EncodeDate(2024, 7, 1) + EncodeTime(12, 0, 0, 0);
    TDateTime winter = EncodeDate(2024, 1, 15) + EncodeTime(12, 0, 0, 0);
    // The time separator is always a colon, and the zone is the one in effect at that date.
    EXPECT_EQ(DateTimeToMailDate(summer), "Mon, 01 Jul 2024 12:00:00 +0200");
    EXPECT_EQ(DateTimeToMailDate(winter), "Mon, 15 Jan 2024 12:00:00 +0100");
    // Reading turns an offset date into local time: 11:00 UTC is 12:00 here in winter.
    EXPECT_NEAR(MailDateToDateTime("Mon, 15 Jan 2024 11:00:00 +0000"), winter, 1e-7);
    EXPECT_NEAR(MailDateToDateTime(DateTimeToMailDate(summer)), summer, 1e-7);
    // A second scope inside the first; it ends first, putting the CET rule back before the outer
    // scope restores the original TZ.
    ZoneScope west("EST5");
    EXPECT_EQ(DateTimeToMailDate(winter), "Mon, 15 Jan 2024 12:00:00 -0500");
}

TEST(MailCodecs, MimeTypes) {
    // Extensions match regardless of case; a dot in a folder name is not taken for one, and
    // unknown extensions fall back to application/octet-stream.
    EXPECT_EQ(GetMimeType("report.PDF"), "application/pdf");
    EXPECT_EQ(GetMimeType("/tmp/x.y/noext"), "application/octet-stream");
    EXPECT_EQ(GetMimeType("file.unknownext"), "application/octet-stream");
    // GetMimeExtension ignores case too and gives an empty text for an unknown type.
    EXPECT_EQ(GetMimeExtension("TEXT/PLAIN"), ".txt");
    EXPECT_EQ(GetMimeExtension("image/png"), ".png");
    EXPECT_EQ(GetMimeExtension("x-not/a-type"), "");
}

} // namespace
} // namespace kx
