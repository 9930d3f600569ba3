// The shared walk of the writers and the plain-text writer: paragraph separators, hard line
// breaks, table rows, form feeds, selections, hidden text and objects, the shared helpers, and
// failures of the stream.
#include "richtext/model/writing/RteTextWriter.h"

#include "WriterTestSupport.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::SetText;
using test::TWriterTest;

TEST_F(TWriterTest, PlainTextSeparatesParagraphsAndEndsWithNul) {
    SetText(E, {{U"a"}, {U"b"}, {U"c"}});
    // Eight bytes: a, CR, LF, b, CR, LF, c and the closing NUL; the last paragraph gets no CRLF.
    EXPECT_EQ(Save("ANSI"), std::string("a\r\nb\r\nc\0", 8));
    E.Header()->StoreOptions.Include(soNoNULLChar);
    EXPECT_EQ(Save("ANSI"), "a\r\nb\r\nc");
}

TEST_F(TWriterTest, PlainTextWritesUtf8) {
    SetText(E, {{U"Größe € \U0001F600"}});
    E.Header()->StoreOptions.Include(soNoNULLChar);
    EXPECT_EQ(Save("ANSI"), "Größe € \U0001F600");
}

TEST_F(TWriterTest, HardLineBreaksEndEveryLineAndNoParagraph) {
    // The first paragraph holds two lines, so three lines give three CRLFs, the last one included,
    // and the paragraph end adds none.
    SetText(E, {{U"ab", U"cd"}, {U"ef"}});
    E.Header()->StoreOptions = {soHardLineBreaks, soNoNULLChar};
    EXPECT_EQ(Save("ANSI"), "ab\r\ncd\r\nef\r\n");
}

TEST_F(TWriterTest, CellsOfARowAreSeparatedByTabs) {
    SetText(E, {{U"x"}, {U"y"}, {U"z"}, {U"w"}});
    TParagraph* p = E.FirstPar;
    E.Header()->StoreOptions.Include(soNoNULLChar);
    // These flags make x, y and z one row: tabs join its cells and only z, the row's end, gets a
    // CRLF before w.
    p->Props = {paprIsTable, paprIsLeftPar};
    p->Next->Props = {paprIsTable, paprIsLeftPar, paprIsRightPar};
    p->Next->Next->Props = {paprIsTable, paprIsRightPar};
    EXPECT_EQ(Save("ANSI"), "x\ty\tz\r\nw");
}

TEST_F(TWriterTest, NewPageGivesAFormFeedOnlyWhenAsked) {
    SetText(E, {{U"a"}, {U"b"}});
    E.FirstPar->Next->Props.Include(paprNewPage);
    E.Header()->StoreOptions.Include(soNoNULLChar);
    // With soANSIFormfeedCode the form feed follows the CRLF and opens the new page's paragraph.
    EXPECT_EQ(Save("ANSI"), "a\r\nb");
    E.Header()->StoreOptions.Include(soANSIFormfeedCode);
    EXPECT_EQ(Save("ANSI"), "a\r\n\fb");
}

TEST_F(TWriterTest, HiddenTextAndObjectPlaceholdersAreWrittenAsStored) {
    // The literal is split so the escape ends after 01; joined, \x01cd would read cd as more hex
    // digits.
    SetText(E, {{U"ab\x01"
                 U"cd"}});
    Style(0, 0, 2, {afsHidden});
    E.Header()->StoreOptions.Include(soNoNULLChar);
    EXPECT_EQ(Save("ANSI"), "ab\x01"
                            "cd");
}

TEST_F(TWriterTest, ASelectionWritesOnlyItsCharacters) {
    SetText(E, {{U"hello"}, {U"big"}, {U"world"}});
    TStringStream s;
    // From position 2 of the first paragraph to 3 of the third: llo, big and wor, two CRLFs and
    // the NUL make 14 bytes.
    E.SaveSectionToStream("ANSI", E.FirstPar, E.FirstPar->Next->Next, E.FirstPar->FirstLine,
                          E.FirstPar->Next->Next->FirstLine, 2, 3, s);
    EXPECT_EQ(s.DataString(), std::string("llo\r\nbig\r\nwor\0", 14));
}

TEST(RteTextWriter, NothingToWriteGivesSix) {
    TRteTextWriter w;
    TStringStream s;
    w.Init();
    // Without SetMemo there is nothing to walk: the result is 6 and no byte is written.
    EXPECT_EQ(w.WriteText(s), 6);
    EXPECT_EQ(s.DataString(), "");
}

TEST(RteTextWriter, SharedHelpers) {
    TRteTextWriter w;
    char buf[16];
    char* p = buf;
    w.IntToBuffer(p, 100005);
    w.HexToBuffer(p, 171);
    EXPECT_EQ(std::string(buf, p), "100005ab");
    EXPECT_EQ(w.StrToRTFStr("a b{c}\\d"), "a\\'20b\\{c\\}\\\\d");
    // Beyond ASCII: the document's code page, else the character's number.
    EXPECT_EQ(w.StrToRTFStr("ä€\u0416"), "\\'e4\\'80\\u1046?");
    // Past 16 bits the UTF-16 surrogates go out signed: 0xD83D gives 55357 - 65536 = -10179 and
    // 0xDE00 gives 56832 - 65536 = -8704.
    EXPECT_EQ(w.StrToRTFStr("\U0001F600"), "\\u-10179?\\u-8704?");
}

// A stream that takes at most Limit bytes in all.
class TShortStream : public TStringStream {
public:
    explicit TShortStream(std::int64_t limit) : Limit(limit) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        // A write is cut to the room left and reports the bytes taken, 0 once Limit is reached or
        // passed.
        const std::int64_t n = std::min(count, Limit - GetPosition());
        return n > 0 ? TStringStream::Write(buffer, n) : 0;
    }
    std::int64_t Limit;
};

TEST_F(TWriterTest, AShortWriteIsReportedAndStopsTheSave) {
    SetText(E, {{std::u32string(100, U'a')}, {U"b"}});
    for (const char* format : {"ANSI", "RTF"}) {
        SCOPED_TRACE(format);
        TShortStream s(10);
        E.TextSaveFormat = format;
        // The 100 characters overflow 10 bytes in either format: LastError is 5 and exactly 10
        // bytes are taken.
        E.SaveToStream(s);
        EXPECT_EQ(E.LastError, 5);
        EXPECT_EQ(s.GetPosition(), 10);
    }
}

TEST_F(TWriterTest, ReadNextURLTakesTheHiddenTargetOrTheVisibleText) {
    SetText(E, {{U"see site http://x.org end"}});
    Style(0, 4, 4, {afsHyperLink});
    Style(0, 8, 13, {afsHidden});
    TRteTextWriter w;
    w.SetMemo(&E);
    w.CurPar = E.FirstPar;
    w.CurLine = E.FirstPar->FirstLine;
    w.LinePos = 4;
    // From the link at 4, the hidden text after it, positions 8 to 20, is the target, leading
    // space included.
    EXPECT_EQ(w.ReadNextURL(), " http://x.org");
    // SetText rebuilds the paragraphs, so CurPar and CurLine are set again; LinePos stays 4.
    SetText(E, {{U"see site end"}});
    Style(0, 4, 4, {afsHyperLink});
    w.CurPar = E.FirstPar;
    w.CurLine = E.FirstPar->FirstLine;
    EXPECT_EQ(w.ReadNextURL(), "site");
}

} // namespace
} // namespace kx
