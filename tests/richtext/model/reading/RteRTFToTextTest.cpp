#include "richtext/model/reading/RteRTFToText.h"

#include "ReaderTestSupport.h"

#include "platform/core/Stream.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(RteRTFToText, Conversions) {
    struct Case {
        std::string rtf;
        std::string text;
    } cases[] = {
        {R"({\rtf1 {Hello\par World}})", "Hello\r\nWorld"},
        {R"({\rtf1 a\line b\tab c})", "a\nb\tc"},
        {R"({\rtf1 {\fonttbl{\f0 Arial;}}{\*\gen x}{\pict 0102}{\field{\*\fldinst X}{\fldrslt R}}{\footnote F})"
         R"({\header H}{\footer G}T})",
         "RT"},
        {R"({\rtf1 a\{b\}c\\d})", "a{b}c\\d"},
        {R"({\rtf1 a\v hidden\plain b\v c\pard d\v e\v0 f})", "abdf"},
        {R"({\rtf1 caf\'e9\'00 \'80})", "café €"},
        {R"({\rtf1 a\'e)", "a"},
        {R"({\rtf1 a}b)", "ab"},
        {R"({\rtf1 a}}b)", "a"},
        // An escaped brace inside a skipped group opens no group of its own.
        {R"({\rtf1 {\*\x \{ }T})", "T"},
        {R"({\rtf1 {\*\x \} more}T})", "T"},
        // A control word is letters and an optional signed number; only a blank after it is
        // swallowed, so the characters that follow stay text.
        {R"({\rtf1 caf\u233?, na\u239?ve})", "café, naïve"},
        {R"({\rtf1 \u8220"quotes\u8221" and \u8212- dashes})", "“quotes” and — dashes"},
        {R"({\rtf1 \fs24-x \li-360 y})", "-x y"},
        {R"({\rtf1 \uc2\u8364\'80\'80 euro \uc0\u8364 !})", "€ euro €!"},
        {R"({\rtf1 \u-10179?\u-8704? smile})", "😀 smile"},
        {R"({\rtf1 \emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet\~\_\-x})", "—–‘’“”•\u00a0‑x"},
        // Style sheet, document information and list tables never reach the text.
        {R"({\rtf1{\stylesheet{\s1 Heading 1;}}{\info{\title T}{\author A}}{\*\listtable{\list x}}Body})",
         "Body"},
        // The cells of a row are separated by tabs; the row ends the line.
        {R"({\rtf1 \trowd\cellx1\cellx2 \intbl a\cell b\cell\row \trowd\intbl c\par\cell d\cell\row e})",
         "a\tb\r\nc\td\r\ne"},
        // A hyperlink keeps its text, also when its result is marked "\*".
        {R"({\rtf1 see {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt the site}} and )"
         R"({\field{\*\fldinst HYPERLINK "y"}{\*\fldrslt more}}})",
         "see the site and more"},
        // "\'xx" bytes in the code page of the font's character set, also double-byte ones.
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 A;}{\f1\fcharset204 B;}{\f2\fcharset128 C;}})"
         R"(\f1\'c4\'e0 \f2\'93\'fa\'96\'7b \plain\'e9})",
         "Да 日本 é"},
        {R"({\rtf1\ansi\ansicpg1251 \'c4\'e0})", "Да"},
        // Binary data is passed over by its length.
        {"{\\rtf1 a{\\pict\\bin3 }{}}b}", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZERozivRTFToANSI(c.rtf), c.text) << c.rtf;
}

// Letters written by pandoc and by LibreOffice, holding the words that a reader of control words
// up to the next blank used to swallow.
TEST(RteRTFToText, LettersKeepEveryWord) {
    const std::string body = "Dear reader,\r\ncafé, naïve, Größe, ½, €, “quotes” and — dashes.\r\n"
                             "See the site for more; prices –5% apply.\r\nItem\tPrice\r\nTea\t2 €\r\n";
    EXPECT_EQ(ZERozivRTFToANSI(test::ReadFileBytes(test::FixturePath("richtext/letter-pandoc.rtf"))),
              "Letter title\r\n\r\n" + body + "\r\nYours\r\n");
    EXPECT_EQ(ZERozivRTFToANSI(test::ReadFileBytes(test::FixturePath("richtext/letter-libreoffice.rtf"))),
              "Letter title\r\n" + body + "Yours\r\n");
}

TEST(RteRTFToText, SameWordsAsUnrtf) {
    if (test::RunTool("unrtf", {"--version"}).ExitCode < 0)
        GTEST_SKIP() << "unrtf is not installed";
    // unrtf shows a hyperlink's target where the document shows its text.
    const std::vector<std::string> target = {"http", "example", "com"};
    const struct {
        const char* file;
        std::vector<std::string> linkText;
    } files[] = {
        {"paragraphs.rtf", {}},         {"table.rtf", {}},
        {"letter-libreoffice.rtf", {}}, {"letter-pandoc.rtf", {"the", "site"}},
        {"pandoc-world.rtf", {"link"}},
    };
    for (const auto& f : files) {
        const std::string path = test::FixturePath(std::string("richtext/") + f.file);
        std::string unrtf = test::RunTool("unrtf", {"--nopict", "--text", path}).Output;
        // Its own header ends with a line of dashes.
        const std::size_t body = unrtf.find("-----------------\n");
        ASSERT_NE(body, std::string::npos) << f.file;
        std::vector<std::string> expected = test::AsciiWords(unrtf.substr(body + 18));
        if (!f.linkText.empty()) {
            auto at = std::search(expected.begin(), expected.end(), target.begin(), target.end());
            ASSERT_NE(at, expected.end()) << f.file;
            at = expected.erase(at, at + std::ptrdiff_t(target.size()));
            expected.insert(at, f.linkText.begin(), f.linkText.end());
        }
        EXPECT_EQ(test::AsciiWords(ZERozivRTFToANSI(test::ReadFileBytes(path))), expected) << f.file;
    }
}

TEST(RteRTFToText, HexHelpers) {
    std::uint8_t out[4] = {};
    EXPECT_EQ(RteHexToBin2("4a 4B", out, 4), 2);
    EXPECT_EQ(out[0], 0x4A);
    EXPECT_EQ(out[1], 0x4B);
    EXPECT_EQ(RteHexToBin2("4a4", out, 4), 1);
    EXPECT_EQ(RteHexToBin2("0102030405", out, 2), 2);
    char hex[4] = {};
    const std::uint8_t in[2] = {0xAB, 0x05};
    RteBinToHex(in, hex, 2);
    EXPECT_EQ(std::string(hex, 4), "AB05");
    EXPECT_TRUE(FRteT_IsHexChar['f']);
    EXPECT_FALSE(FRteT_IsHexChar['g']);
    EXPECT_EQ(FRteT_HexCharValue['C'], 12);
}

TEST(RteRTFToText, OleHeader) {
    TRteRTFOLEHeader h;
    h.Version = 0x0501;
    h.Format = 2;
    h.ClassNameLen = 8;
    h.ClassName = "Package";
    h.DataSize = 1234;
    TMemoryStream s;
    RteWriteOLEHead(h, s);
    ASSERT_EQ(s.GetSize(), 32);
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    TRteRTFOLEHeader r;
    EXPECT_EQ(RteLoadOLEHead(r, p, 32), p + 32);
    EXPECT_EQ(r.ClassName, "Package");
    EXPECT_EQ(r.DataSize, 1234u);
    EXPECT_EQ(r.Version, 0x0501u);

    // Every length is checked against the bytes there are.
    for (std::size_t size : {0, 11, 19, 31})
        EXPECT_EQ(RteLoadOLEHead(r, p, size), nullptr) << size;
    std::string bad(static_cast<const char*>(s.Memory()), 32);
    bad[8] = '\xff'; // class name length far beyond the buffer
    EXPECT_EQ(RteLoadOLEHead(r, reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()), nullptr);

    // A class-name length of 0 is an empty name.
    std::string empty(24, '\0');
    empty[20] = 7;
    EXPECT_NE(RteLoadOLEHead(r, reinterpret_cast<const std::uint8_t*>(empty.data()), empty.size()), nullptr);
    EXPECT_EQ(r.ClassName, "");
    EXPECT_EQ(r.DataSize, 7u);
}

TEST(RteRTFToText, AttribHelpers) {
    TAttr a[4];
    for (int i = 0; i < 4; ++i)
        a[i].Font = std::uint8_t(i);
    AttribCopy(a, 1, a, 0, 3); // overlapping
    EXPECT_EQ(a[1].Font, 0);
    EXPECT_EQ(a[3].Font, 2);
    AttribCopy(a, 0, nullptr, 0, 2);
    AttribCopy(a, 0, a, 3, 0);
    EXPECT_EQ(a[0].Font, 0);
    EXPECT_EQ(AttribPtr(nullptr, 3), nullptr);
    EXPECT_EQ(AttribPtr(a, 2), &a[2]);
}

} // namespace
} // namespace kx
