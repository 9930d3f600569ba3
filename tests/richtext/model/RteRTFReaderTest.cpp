/*
 * Drives the RTF reader over byte strings and fixture files through LoadWith. It compares the
 * resulting store's text, character attributes and header with expected values, and checks the
 * pictures the reader finishes. LoadRtf is the common path: it loads into a fresh or given engine
 * with a fresh or given TPictureReader, requires the store checker to report nothing, and returns
 * the paragraphs joined by line feeds. TPictureReader overrides MakePicture to record each
 * finished picture's data, name and size, so the picture tests inspect what the reader handed over
 * rather than the store.
 */
#include "richtext/model/RteRTFReader.h"

#include "ReaderTestSupport.h"
#include "platform/AllocationBudget.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kx {
namespace {

using test::LoadWith;
using test::Paragraphs;
using test::Text;
using test::TTestEngine;

// Keeps every picture the reader finishes.
class TPictureReader : public TRteRtfReader {
public:
    // The reader calls this once per finished picture. When no file name is passed, the reader's
    // own PictureFileName is kept instead, which is where the \picfile case reads its name.
    void MakePicture(const std::string& fileName, int width, int height) override {
        Pictures.push_back(PictureData);
        Names.push_back(fileName.empty() ? PictureFileName : fileName);
        Sizes.push_back({width, height});
    }
    std::vector<std::string> Pictures, Names;
    std::vector<std::pair<int, int>> Sizes;
};

// keep lets a test inspect the store afterwards and reader lets it inspect pictures. In every case
// CheckStore must return an empty string, whatever the input was.
std::string LoadRtf(const std::string& bytes, TTestEngine* keep = nullptr, TPictureReader* reader = nullptr) {
    TTestEngine local;
    TTestEngine& store = keep ? *keep : local;
    TPictureReader localReader;
    LoadWith(store, reader ? *reader : localReader, bytes);
    EXPECT_EQ(test::CheckStore(store), "");
    return Text(store);
}

TEST(RteRtfReader, KeywordTable) {
    const auto& table = RteRtfKeywords();
    ASSERT_EQ(table.size(), 256u);
    EXPECT_STREQ(table.front().Name, "plain");
    EXPECT_STREQ(table[21].Name, "'");
    EXPECT_STREQ(table.back().Name, "expndtw");
    // The first entry of a name wins.
    EXPECT_EQ(RteFindRtfKeyword("tab"), &table[22]);
    EXPECT_EQ(RteFindRtfKeyword("tab")->Index, 9);
    EXPECT_EQ(RteFindRtfKeyword("pict")->Index, 3);
    EXPECT_EQ(RteFindRtfKeyword("ldblquote")->Kind, kwdChar);
    EXPECT_EQ(RteFindRtfKeyword("Par"), nullptr);
    EXPECT_EQ(RteFindRtfKeyword("u"), nullptr);
    // Every name finds the first entry that carries it, as a scan from the top would.
    for (const TRTFSymbol& s : table) {
        const auto first = std::find_if(table.begin(), table.end(), [&](const TRTFSymbol& t) {
            return std::string_view(t.Name) == s.Name;
        });
        EXPECT_EQ(RteFindRtfKeyword(s.Name), &*first) << s.Name;
    }
}

TEST(RteRtfReader, ParsingCases) {
    const std::string longWord(35, 'q');
    struct Case {
        std::string rtf;
        std::string text;
    } cases[] = {
        {R"({\rtf1 a\par b})", "a\nb"},
        {R"({\rtf1 a\par b}tail\par more)", "a\nb"},
        {R"({\rtf1 \'e9\'E9})", "éé"},
        {R"({\rtf1 a\'zzb})", "a"},
        {R"({\rtf1 a{\*\unknown hidden text}b})", "ab"},
        {R"({\rtf1 a\unknownword b})", "ab"},
        {R"({\rtf1 a\line b})", "a\nb"},
        {R"({\rtf1 a\tab b})", "a\tb"},
        {"{\\rtf1 a\tb\r\nc}", "a\tbc"},
        {R"({\rtf1 \{x\}\\ \~.})", "{x}\\  ."},
        {R"({\rtf1 \ldblquote x\rdblquote\lquote\rquote\endash\emdash\_\enspace\emspace})",
         "\"x\"''–––\u00a0\u00a0"},
        {"{\\rtf1 x\\" + longWord + " y}", "xy"},
        {R"({\rtf1 a\par b)", "a\nb"},
        {R"(a}b)", "a"},
        {R"({\rtf1 a{\b b}c})", "abc"},
        // Unicode with its fallback characters, also escapes and keywords among them.
        {R"({\rtf1\uc1 \u1046?\u8364\'80 \uc2\u1046\'3f\'3f\uc0\u1046 x})", "Ж€ ЖЖx"},
        {R"({\rtf1 {\uc3 \u1046 abc}d})", "Жd"},
        {R"({\rtf1 \u-10179?\u-8704?})", "😀"},
        {R"({\rtf1 \u1046?\par x})", "Ж\nx"},
        // Code pages of the fonts, else of the document.
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset204 X;}{\f2\fcharset128 Y;}{\f3\fcharset238 Z;}})"
         R"(\f1\'c0\f2\'93\'fa\'83e\f3\'8e\f0\'e9})",
         "А日テŽé"},
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}\f0\'c0{\f5\'c1}})", "АБ"},
        // Binary data never reads as RTF.
        {"{\\rtf1 a{\\*\\blob\\bin4 {}\\\\}b\\bin9999 }", "ab"},
        // Document properties.
        {R"({\rtf1{\info{\title Not read}}x})", "x"},
        // Symbols outside the keyword table: bullets, automatic footnote marks.
        {R"({\rtf1 \bullet\tab a})", "•\ta"},
        {R"({\rtf1 n{\super\chftn}{\*\footnote\chftn\~note} m{\super\chftn}{\*\footnote\chftn more}.})",
         "n1 m2."},
        // A field's visible result, also when marked optional.
        {R"({\rtf1 a {\field{\*\fldinst HYPERLINK "http://x"}{\*\fldrslt link}} b})", "a link b"},
        {R"({\rtf1 a {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt{\ul link}}} b})", "a link b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadRtf(c.rtf), c.text) << c.rtf;
}

// A text without attributes takes the visible text only: no field instruction, no footnote.
TEST(RteRtfReader, PlainStore) {
    TTestEngine store;
    // A plain-text store keeps only visible text: the field result and the automatic footnote mark
    // 1, but neither the instruction nor the note body.
    store.SetMemoryFormat(fmPlainText);
    ASSERT_FALSE(store.IsRich());
    EXPECT_EQ(LoadRtf(R"({\rtf1 a {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} b)"
                      R"({\super\chftn}{\*\footnote\chftn note}.})",
                      &store),
              "a link b1.");
}

TEST(RteRtfReader, HeaderTablesAndAttributes) {
    TTestEngine store;
    // The test later indexes the header's ColorTable with a character's Color to find the red
    // entry.
    store.Use256Colors = true;
    LoadRtf(R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1\fcharset2 Symbol;}}{\colortbl;\red255\green0\blue0;})"
            R"({\title My title}a\b b\b0\f1\fs24\cf1 c\plain d})",
            &store);
    TTextHeader& h = *store.Header();
    EXPECT_EQ(h.Title, "My title");
    // Font indexes are found by name in FontNames instead of assuming the file's \f numbers, and
    // each must be below RteUsableFonts.
    const int arial = int(std::find(h.FontNames.begin(), h.FontNames.end(), "Arial") - h.FontNames.begin());
    const int symbol = int(std::find(h.FontNames.begin(), h.FontNames.end(), "Symbol") - h.FontNames.begin());
    ASSERT_LT(arial, RteUsableFonts);
    ASSERT_LT(symbol, RteUsableFonts);
    EXPECT_EQ(h.FontCharsets[std::size_t(symbol)], 2);
    const TLine* l = store.FirstPar->FirstLine;
    // The four characters are a, b, c and d: b is bold, c carries \f1 \fs24 \cf1 (\fs24 counts
    // half points, so Size is 12), and \plain resets d to Arial and colour 0.
    ASSERT_EQ(l->Length, 4);
    EXPECT_FALSE(l->Attrs[0].Style.Has(afsBold));
    EXPECT_TRUE(l->Attrs[1].Style.Has(afsBold));
    EXPECT_FALSE(l->Attrs[2].Style.Has(afsBold));
    EXPECT_EQ(l->Attrs[2].Font, symbol);
    EXPECT_EQ(l->Attrs[2].Size, 12);
    const TRteColorEntry& red = h.ColorTable[l->Attrs[2].Color];
    EXPECT_EQ(red.Red, 255);
    EXPECT_EQ(red.Green, 0);
    EXPECT_EQ(l->Attrs[3].Font, arial);
    EXPECT_EQ(l->Attrs[3].Color, 0);
}

TEST(RteRtfReader, PageBreaksAndPageLayout) {
    TTestEngine store;
    // \page and \sect each start a paragraph marked paprNewPage; the paper size and left margin
    // reach the header with the file's numbers unchanged.
    EXPECT_EQ(LoadRtf(R"({\rtf1\paperw11906\paperh16838\margl1134 a\par\page b\sect c})", &store), "a\nb\nc");
    const TParagraph* b = store.FirstPar->Next;
    EXPECT_TRUE(b->Props.Has(paprNewPage));
    EXPECT_TRUE(b->Next->Props.Has(paprNewPage));
    EXPECT_EQ(store.Header()->LayoutWidth, 11906);
    EXPECT_EQ(store.Header()->LayoutHeight, 16838);
    EXPECT_EQ(store.Header()->LeftMargin, 1134);
}

TEST(RteRtfReader, Pictures) {
    TPictureReader reader;
    LoadRtf(
        R"({\rtf1 {\*\shppict{\pict\pngblip 0102}}{\nonshppict{\pict\wmetafile8\picwgoal100\pichgoal50 0a0B0c}})"
        R"({\pict\pngblip 010203}{\pict\jpegblip\bin5 )" +
            std::string("\0{}\\\xff", 5) + "}{\\picfile \"C:\\\\\\\\pic.png\"})",
        nullptr, &reader);
    // The \shppict group is passed over, so the first picture is the \nonshppict metafile with
    // \picwgoal and \pichgoal as its size. Hex digits decode in either case, \bin5 takes five raw
    // bytes including braces and backslash, and the fourth entry is the \picfile name with its
    // escaped backslashes reduced to one.
    ASSERT_EQ(reader.Pictures.size(), 4u);
    EXPECT_EQ(reader.Pictures[0], "\x0a\x0b\x0c");
    EXPECT_EQ(reader.Sizes[0], (std::pair<int, int>{100, 50}));
    EXPECT_EQ(reader.Pictures[1], "\x01\x02\x03");
    EXPECT_EQ(reader.Pictures[2], std::string("\0{}\\\xff", 5));
    EXPECT_EQ(reader.Names[3], "C:\\pic.png");
}

TEST(RteRtfReader, BadInputStopsCleanly) {
    TTestEngine store;
    TRteRtfReader reader;
    // An \fs value beyond the int range throws EConvertError and sets ErrorCode 5, and the store
    // must still pass the checker.
    EXPECT_THROW(LoadWith(store, reader, R"({\rtf1 a\fs99999999999 b})"), EConvertError);
    EXPECT_EQ(reader.ErrorCode, 5);
    EXPECT_EQ(test::CheckStore(store), "");

    // Deep nesting keeps no unbounded state and still reads the text.
    const std::string deep = std::string(200000, '{') + "a" + std::string(200000, '}');
    EXPECT_EQ(LoadRtf(deep), "a");
    // A lone trailing backslash ends the text. The NUL case gives an explicit length of 11 so that
    // the literal keeps its NUL byte, which also ends the text.
    EXPECT_EQ(LoadRtf(R"({\rtf1 a\)"), "a");
    EXPECT_EQ(LoadRtf(std::string("{\\rtf1 a\0b}", 11)), "a");
}

TEST(RteRtfReader, PictureDataStaysWithinTheAllocationLimit) {
    const std::string pictures[] = {"{\\pict\\pngblip " + std::string(3000, 'a') + "}",
                                    "{\\pict\\jpegblip\\bin1500 " + std::string(1500, 'x') + "}"};
    for (const std::string& picture : pictures) {
        TStringStream stream("{\\rtf1 a" + picture + " b}");
        // A limit of 1000 bytes is below both the 1500 bytes that the 3000 hex digits decode to
        // and the 1500 binary bytes. Loading must therefore throw EAllocationLimit before any
        // picture is finished.
        TAllocationLimitScope limit(1000);
        TTestEngine store;
        TPictureReader reader;
        EXPECT_THROW(LoadWith(store, reader, "", &stream), EAllocationLimit) << picture.substr(0, 20);
        EXPECT_TRUE(reader.Pictures.empty());
        EXPECT_EQ(test::CheckStore(store), "");
    }
}

TEST(RteRtfReader, StreamStandsAfterClosingBrace) {
    TTestEngine store;
    TRteRtfReader reader;
    TStringStream stream("{\\rtf1 x}rest");
    LoadWith(store, reader, "", &stream);
    // {\rtf1 x} is 9 bytes long, so the stream must stand right after the closing brace with rest
    // still unread.
    EXPECT_EQ(stream.GetPosition(), 9);
}

// Files written by LibreOffice, pandoc and AbiWord, and an old-style file with code-page fonts: the
// store's text is the text LibreOffice's own export gives.
TEST(RteRtfReader, RealFiles) {
    // LibreOffice numbers the AbiWord file's numbered paragraphs from their list definitions; the
    // file's own list texts hold only blanks there, and the store keeps numbering as a paragraph
    // property, not as text.
    const std::map<std::string, std::vector<std::string>> listNumbers = {
        {"abiword-world", {"1. One", "2. Два", "1. The note"}}};
    // Each fixture's .txt holds the expected text; both sides pass through NormalizeSpace, so line
    // breaks and runs of blanks do not count.
    for (const char* name :
         {"paragraphs", "languages", "table", "picture", "charsets", "pandoc-world", "abiword-world"}) {
        const std::string rtf =
            test::ReadFileBytes(test::FixturePath(std::string("richtext/") + name + ".rtf"));
        std::string txt = test::NormalizeSpace(
            test::ReadFileBytes(test::FixturePath(std::string("richtext/") + name + ".txt")));
        if (auto it = listNumbers.find(name); it != listNumbers.end())
            for (const std::string& numbered : it->second) {
                const std::size_t at = txt.find(numbered);
                ASSERT_NE(at, std::string::npos) << numbered;
                // This erases the number up to and including its first blank: for "1. One", find('
                // ') is 2, so 3 bytes go and One remains.
                txt.erase(at, numbered.find(' ') + 1);
            }
        TPictureReader reader;
        const std::string text = LoadRtf(rtf, nullptr, &reader);
        EXPECT_EQ(test::NormalizeSpace(text), txt) << name;
        // Matching text is not enough; the reader must also finish each real file with ecOK.
        EXPECT_EQ(reader.ParseResult, ecOK) << name;
        if (std::string(name) == "picture") {
            ASSERT_EQ(reader.Pictures.size(), 1u);
            // The placeable-free metafile of the picture group that programs without shapes read.
            const std::string& wmf = reader.Pictures[0];
            // At least 19 bytes are needed so that the header bytes read below exist.
            ASSERT_GT(wmf.size(), 18u);
            EXPECT_EQ(wmf.substr(0, 4), std::string("\x01\x00\x09\x00", 4));
            // Bytes 6 to 9 form a little-endian 32-bit count of 16-bit words, which must equal the
            // data exactly: size equals words times two.
            const std::uint32_t words = std::uint8_t(wmf[6]) | std::uint8_t(wmf[7]) << 8 |
                                        std::uint8_t(wmf[8]) << 16 |
                                        std::uint32_t(std::uint8_t(wmf[9])) << 24;
            EXPECT_EQ(wmf.size(), words * 2u);
        }
    }
}

} // namespace
} // namespace kx
