// Compressing a text into another control: lines joined into flowing paragraphs, runs of blanks
// squeezed to one, paragraph breaks kept where an empty paragraph precedes an indented one, and
// table cells never joined.
#include "../periphery/DialogTestSupport.h"

#include "richtext/view/editor/RteCompressRTFText.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::Pars;

// The destination's paragraphs, table cells marked with a leading "#".
std::string Shown(TRteCustomRtfEdit& e) {
    std::string s;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next) {
        if (p->Props.Has(paprIsTable))
            s += "#";
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i)
                s += l->Chars[std::size_t(i)] == 160 ? '~' : char(l->Chars[std::size_t(i)]);
        if (p->Next)
            s += "|";
    }
    return s;
}

TEST(RteCompressRTFText, JoinsLinesAndSqueezesBlanks) {
    struct TCase {
        const char* Text;
        const char* Compressed;
    } cases[] = {
        {"word   word", "word word"},
        {"   lead", "lead"},
        {"one\r\ntwo\r\nthree", "onetwothree"}, // no separator is added
        {"one \r\n  two", "one two"},           // blanks meeting at a join
        // An empty paragraph before one indented by three blanks is a break: it stays, with the end
        // of the paragraph before it and the indent.
        {"a  b\r\nc\r\n\r\n   indented  text", "a bc||   indented text"},
        {"a\r\n\r\n\xC2\xA0\xC2\xA0\xC2\xA0x", "a||~~~x"},
        // Not a break: an indent of only three blanks, or one of two.
        {"a\r\n\r\n   ", "a "},
        {"a\r\n\r\n  xy", "a xy"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TRteRichText source, destination;
        test::LoadText(source, c.Text);
        test::LoadText(destination, "old text");
        RteCompressRTFText(&source, &destination);
        EXPECT_EQ(Shown(destination), c.Compressed);
    }
}

TEST(RteCompressRTFText, TableCellsAreNeverJoined) {
    TRteRichText source, destination;
    source.SetLoadFormat("RTF");
    source.SetAsString(
        "{\\rtf1\\ansi\\pard before\\par"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl one  cell\\cell\\pard\\intbl two\\cell\\row"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl three\\cell\\pard\\intbl four\\cell\\row"
        "\\pard after\\par last}");
    ASSERT_EQ(Shown(source), "before|#one  cell|#two|#three|#four|after|last");
    RteCompressRTFText(&source, &destination);
    EXPECT_EQ(Shown(destination), "before|#one cell|#two|#three|#four|afterlast");
}

TEST(RteCompressRTFText, NoRtfParagraphsKeepTheirPlace) {
    struct TCase {
        int Options;
        const char* Compressed;
    } cases[] = {
        {0, "a|bc"},  // nothing joins into the marked paragraph
        {1, "a|b|c"}, // and with bit 0 it keeps its own end
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        TRteRichText source, destination;
        test::LoadText(source, "a\r\nb\r\nc");
        source.Memo()->FirstPar->Next->Props.Include(paprNoRTF);
        RteCompressRTFText(&source, &destination, 0, false, c.Options);
        EXPECT_EQ(Shown(destination), c.Compressed);
    }
}

TEST(RteCompressRTFText, WithoutBothControlsNothingHappens) {
    TRteRichText e;
    test::LoadText(e, "a  b");
    RteCompressRTFText(&e, nullptr);
    RteCompressRTFText(nullptr, &e);
    EXPECT_EQ(Pars(e), "a  b");
}

} // namespace
} // namespace kx
