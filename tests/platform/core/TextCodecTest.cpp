/*
 * Tests the text conversions: reading bytes of unknown encoding as UTF-8 with a Windows-1252
 * fallback, escaping control characters for display, converting among UTF-8, UTF-16 and UTF-32,
 * normalising charset names, converting to and from named charsets with a lossless flag, and
 * mapping code page numbers and single characters of code pages. The tables pair input bytes with
 * the expected UTF-8, and most cases also check the way back.
 */
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(TextCodec, DecodeAnsiKeepsUtf8AndTakesOtherBytesAsWindows1252) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    // Each valid UTF-8 sequence is kept. Forms that UTF-8 forbids, such as overlong sequences,
    // encoded surrogates, values past U+10FFFF and a sequence cut off at the end, are not taken as
    // UTF-8, so each of their bytes is mapped on its own.
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                                       // valid UTF-8 stays
        {"\x80", "\xE2\x82\xAC"},                                             // euro sign
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // unassigned bytes
        {"\x9F", "\xC5\xB8"},                                                 // Y with diaeresis
        {"\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},                                 // mixed on one line
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                     // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                     // encoded surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},     // beyond U+10FFFF
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},                                 // cut-off sequence at the end
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                             // four-byte character
    };
    for (const Case& c : cases) {
        const std::string decoded = DecodeAnsi(c.bytes);
        EXPECT_EQ(decoded, c.text) << c.bytes;
        EXPECT_TRUE(IsValidUtf8(decoded));
        // The round trips through Utf8ToUtf32 and Utf8ToUtf16 must equal DecodeAnsi's result, so
        // those converters treat invalid bytes the same way and do not produce U+FFFD.
        EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(c.bytes)), decoded);
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.bytes)), decoded);
    }
    // A byte that does not begin a complete sequence makes the text invalid, while empty text
    // counts as valid.
    EXPECT_FALSE(IsValidUtf8("caf\xE9"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    EXPECT_TRUE(IsValidUtf8(""));
}

// A name taken from a file shows in a log line or a window as one line of visible characters:
// every control character and every byte that is not UTF-8 as an escape, all else as it was.
TEST(TextCodec, EscapedTextHoldsNoControlCharacterAndKeepsTheRest) {
    const struct {
        std::string Bytes;
        std::string Shown;
    } cases[] = {
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"esc\x1b[31mred", "esc\\x1b[31mred"},
        {std::string("nul\0!", 5), "nul\\x00!"},
        {"bell\x07\x7f", "bell\\x07\\x7f"},
        {"csi\xC2\x9B"
         "2J",
         "csi\\u009b2J"}, // C1 control as UTF-8
        {"raw\x9B"
         "2J caf\xE9",
         "raw\\x9b2J caf\\xe9"}, // bytes that are not UTF-8
        {"\xC3", "\\xc3"},       // a sequence cut off
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"C:\\dir\\n.txt", "C:\\dir\\n.txt"}, // a backslash is kept: escaping twice changes nothing
    };
    for (const auto& c : cases) {
        const std::string shown = EscapeControls(c.Bytes);
        EXPECT_EQ(shown, c.Shown) << c.Bytes;
        // Escaping a second time changes nothing because a backslash is never escaped.
        EXPECT_EQ(EscapeControls(shown), shown);
    }
    // Every control character, every byte value.
    for (int b = 0; b < 256; ++b) {
        const std::string shown = EscapeControls(std::string(1, char(b)));
        EXPECT_TRUE(IsValidUtf8(shown)) << b;
        for (const char c : shown)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << b;
        EXPECT_EQ(shown.size() == 1, b >= 0x20 && b < 0x7F) << b;
    }
}

TEST(TextCodec, UnicodeFormsConvert) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8ToUtf32(text), (std::u32string{U'A', 0xE9, 0x20AC, 0x1F600}));
    // 0x1F600 lies above U+FFFF, so UTF-16 needs the surrogate pair 0xD83D 0xDE00.
    EXPECT_EQ(Utf8ToUtf16(text), (std::u16string{u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    // A single invalid byte becomes the code point of the same value, not U+FFFD.
    EXPECT_EQ(Utf8ToUtf32("\xE9"), std::u32string(1, 0xE9));
    // Values that are no characters become U+FFFD.
    EXPECT_EQ(Utf32ToUtf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // A low surrogate with nothing before it and a high surrogate at the end each become U+FFFD,
    // and the x between them is kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDE00, u'x', 0xD83D}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(TextCodec, CharsetNamesNormalise) {
    struct Case {
        const char* name;
        const char* canonical;
    };
    // Names are trimmed of blanks and quotes, matched without regard to case and mapped from their
    // aliases, and some multi-byte sets are given CP names. Any unknown name, the empty one
    // included, becomes WINDOWS-1252.
    const Case cases[] = {
        {"utf-8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {" \"utf-8\" ", "UTF-8"},
        {"us-ascii", "US-ASCII"},
        {"ISO-8859-1", "ISO-8859-1"},
        {"iso_8859-1", "ISO-8859-1"},
        {"Latin1", "ISO-8859-1"},
        {"iso-8859-2", "ISO-8859-2"},
        {"iso-8859-15", "ISO-8859-15"},
        {"windows-1252", "WINDOWS-1252"},
        {"cp1252", "WINDOWS-1252"},
        {"x-cp1250", "WINDOWS-1250"},
        {"Windows-1251", "WINDOWS-1251"},
        {"koi8-r", "KOI8-R"},
        {"Shift_JIS", "CP932"},
        {"gb2312", "CP936"},
        {"Big5", "CP950"},
        {"euc-kr", "CP949"},
        {"EUC-JP", "EUC-JP"},
        {"UTF-16LE", "UTF-16LE"},
        {"x-unknown-set", "WINDOWS-1252"},
        {"", "WINDOWS-1252"},
        {"ISO-8859-7", "ISO-8859-7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeCharsetName(c.name), c.canonical) << c.name;
    }
}

TEST(TextCodec, CharsetsConvertBothWays) {
    struct Case {
        const char* charset;
        const char* bytes;
        const char* text;
    };
    // Each case must decode to the text and encode back to exactly the same bytes. A set that is
    // not known is read and written as Windows-1252.
    const Case cases[] = {
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"windows-1250", "\x8E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD\x20\x6B\xF9\xF2", "Žluťoučký kůň"},
        {"windows-1253", "\xC5\xEB\xEB\xDC\xE4\xE1", "Ελλάδα"},
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"iso-8859-15", "\xA4\x75\x72\x6F\x20\xBD", "€uro œ"},
        {"iso-8859-2", "\xA3\xF3\x64\xBC", "Łódź"},
        {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA\xB1", "日本語ｱ"},
        {"gb2312", "\xD6\xD0\xCE\xC4", "中文"},
        {"big5", "\xA4\xA4\xA4\xE5", "中文"},
        {"euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
        {"iso-2022-jp", "\x1B\x24\x42\x46\x7C\x4B\x5C\x1B\x28\x42", "日本"},
        {"windows-1252", "\x80\x81 caf\xE9", "€\xC2\x81 café"},
        {"utf-8", "caf\xC3\xA9", "café"},
        {"no-such-set", "\x80 caf\xE9", "€ café"}, // unknown sets are read as Windows-1252
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf8(c.bytes, c.charset), c.text) << c.charset;
        // Starting from false proves that FromUtf8 sets the flag to true when every character has
        // a byte form.
        bool lossless = false;
        EXPECT_EQ(FromUtf8(c.text, c.charset, &lossless), c.bytes) << c.charset;
        EXPECT_TRUE(lossless) << c.charset;
    }
}

TEST(TextCodec, UndecodableAndUnencodableCharacters) {
    // A byte that no character of a multi-byte set starts with, and one cut off at the end.
    EXPECT_EQ(ToUtf8("a\x80"
                     "b\x93",
                     "shift_jis"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // ASCII-labelled text with stray 8-bit bytes still prints them.
    EXPECT_EQ(ToUtf8("caf\xE9", "us-ascii"), "café");

    // Starting from true proves that FromUtf8 clears the flag. Each character with no byte form
    // becomes one '?', one per character and not per UTF-8 byte, so "Привет €" gives six '?', a
    // blank and one '?'.
    bool lossless = true;
    EXPECT_EQ(FromUtf8("Привет €", "iso-8859-1", &lossless), "?????? ?");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(FromUtf8("café", "us-ascii", &lossless), "caf?");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(FromUtf8("a😀b", "shift_jis", &lossless), "a?b");
    EXPECT_FALSE(lossless);
    // A stateful set returns to ASCII before the '?', so that the text reads back.
    const std::string jis = FromUtf8("日😀本", "iso-2022-jp", &lossless);
    EXPECT_FALSE(lossless);
    // Reading the result back gives "日?本", so the '?' was written in ASCII mode and the set then
    // switched back for the final character.
    EXPECT_EQ(ToUtf8(jis, "iso-2022-jp"), "日?本");
    // A conversion with nothing lost sets the flag back to true rather than leaving it as it was.
    FromUtf8("plain", "iso-8859-1", &lossless);
    EXPECT_TRUE(lossless);
}

TEST(TextCodec, CodePageNumbers) {
    struct Case {
        int codePage;
        const char* name;
    };
    const Case names[] = {{1250, "WINDOWS-1250"}, {1252, "WINDOWS-1252"}, {1258, "WINDOWS-1258"},
                          {874, "WINDOWS-874"},   {932, "CP932"},         {936, "CP936"},
                          {949, "CP949"},         {950, "CP950"},         {437, "IBM437"},
                          {850, "IBM850"},        {65001, "UTF-8"},       {28591, "ISO-8859-1"},
                          {20866, "KOI8-R"},      {10000, "MACINTOSH"},   {12345678, "WINDOWS-1252"}};
    for (const Case& c : names) {
        // An unknown number such as 12345678 gives WINDOWS-1252.
        EXPECT_EQ(CodePageToCharsetName(c.codePage), c.name) << c.codePage;
    }
    // An unknown RTF charset number such as 99 gives 1252, and 2 gives 0, the page that
    // DecodeCodePageByte treats as a symbol font.
    const int rtf[][2] = {{0, 1252},   {1, 1252},   {2, 0},      {77, 10000}, {128, 932},
                          {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {161, 1253},
                          {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
                          {204, 1251}, {222, 874},  {238, 1250}, {255, 437},  {99, 1252}};
    for (const auto& c : rtf) {
        EXPECT_EQ(RtfCharsetToCodePage(c[0]), c[1]) << c[0];
    }
}

TEST(TextCodec, SingleBytesOfCodePages) {
    EXPECT_EQ(DecodeCodePageByte(1251, 0xC0), U'\u0410');
    EXPECT_EQ(DecodeCodePageByte(1252, 0x80), U'\u20AC');
    EXPECT_EQ(DecodeCodePageByte(1252, 0x81), U'\u0081');
    EXPECT_EQ(DecodeCodePageByte(1253, 0xC1), U'\u0391');
    EXPECT_EQ(DecodeCodePageByte(1258, 0xD2), U'\u0309'); // a combining mark, given out on its own
    EXPECT_EQ(DecodeCodePageByte(437, 0xB0), U'\u2591');
    EXPECT_EQ(DecodeCodePageByte(932, 'A'), U'A');
    EXPECT_EQ(DecodeCodePageByte(932, 0xB1), U'\uFF71');
    EXPECT_EQ(DecodeCodePageByte(932, 0x93), U'\0');   // lead byte: needs the next one
    EXPECT_EQ(DecodeCodePageByte(0, 0x41), U'\uF041'); // symbol font

    std::string out;
    // Each success appends bytes to out. The double-byte page adds two bytes for one character, so
    // four characters leave five bytes.
    EXPECT_TRUE(EncodeCodePageChar(1251, U'\u0410', out));
    EXPECT_TRUE(EncodeCodePageChar(1251, U'\u20AC', out));
    EXPECT_TRUE(EncodeCodePageChar(932, U'\u65E5', out));
    EXPECT_TRUE(EncodeCodePageChar(0, U'\uF041', out));
    EXPECT_EQ(out, "\xC0\x88\x93\xFA\x41");
    EXPECT_FALSE(EncodeCodePageChar(1252, U'\u0416', out));
    // A character the page lacks, or a plain 'A' on the symbol page, makes the call return false.
    EXPECT_FALSE(EncodeCodePageChar(932, U'\U0001F600', out));
    EXPECT_FALSE(EncodeCodePageChar(0, U'A', out));
    EXPECT_EQ(out, "\xC0\x88\x93\xFA\x41"); // nothing added by a failure

    // Every byte of the single-byte pages reads back as itself.
    for (int codePage : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 437, 850, 866, 10000}) {
        // On each single-byte page, every byte must decode to a character that encodes back to
        // exactly that byte. So no byte is left undefined, and no two bytes share a character,
        // since one of them could not then come back as itself.
        for (int b = 0; b < 256; ++b) {
            std::string bytes;
            ASSERT_TRUE(EncodeCodePageChar(codePage, DecodeCodePageByte(codePage, (unsigned char)b), bytes))
                << codePage << " " << b;
            ASSERT_EQ(bytes, std::string(1, char(b))) << codePage << " " << b;
        }
    }
}

} // namespace
} // namespace kx
