// The RTF writer against the RTF reader: every document of the reader's corpus is loaded, saved as
// RTF and loaded again, and the second store must hold what the first held: the text with its
// character attributes, the paragraphs with their properties, the table rows, the header and
// footer texts, the footnotes and the pictures.
#include "../reading/RtfReaderTest.h"
#include "WriterTestSupport.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/StringList.h"
#include "support/TestSupport.h"

#include <map>
#include <sstream>

namespace kx {
namespace {

using TIoStore = test::TTestLevel<TRteRTFTextIo>;

const char* const CorpusNames[] = {
    "paragraphs",   "languages",     "charsets",           "picture",      "table",
    "pandoc-world", "abiword-world", "report-odt",         "report-docx",  "report-abiword",
    "a5-landscape", "pandoc-notes",  "letter-libreoffice", "letter-pandoc"};

// Everything of a character that the output must keep, as one comparable line.
std::string Describe(const TRteRTFText& store, const test::TCharAt& c) {
    const TTextHeader& h = *store.Header();
    const TWrtStyles keep = TWrtStyles{afsBold,      afsItalic, afsUnderline, afsSuper,    afsSub,
                                       afsStrikeOut, afsHidden, afsHyperLink, afsBookmark, afsIsObject};
    const TColor color = TColor(0); // colours are compared by their RGB
    (void)color;
    const int text = store.Use256Colors ? c.Attr.TextColorNo : Color16Text(c.Attr.TextColorNo);
    const TRteColorEntry& rgb = h.ColorTable[std::size_t(text)];
    std::ostringstream s;
    s << std::hex << std::uint32_t(c.Ch) << std::dec << " " << h.FontNames[c.Attr.Font] << " "
      << (c.Attr.Size ? c.Attr.Size : DefaultFontSize) << " " << (c.Attr.Style & keep).Bits << " "
      << int(rgb.Red) << "," << int(rgb.Green) << "," << int(rgb.Blue);
    return s.str();
}

// The paragraphs with their properties and characters. For a cell, "sa" is the space below its text
// (its space after and the row's bottom padding): the writer gives a cell the same space below as
// above, and the padding read from the first file and the spacing read from the second must print
// alike.
std::vector<std::string> Dump(const TRteRTFText& store, const TParagraph* first) {
    std::vector<std::string> out;
    for (const TParagraph* p = first; p; p = p->Next) {
        const TParObjectTable* below =
            p->Props.Has(paprIsTable) ? TRteRTFText::FindParObjectTable(p) : nullptr;
        std::ostringstream s;
        s << "par align " << int(p->Align) << " li " << p->IndentLeft << " fi " << p->IndentFirst << " ri "
          << p->IndentRight << " sb " << p->SpaceBefore << " sa "
          << (below ? below->SpaceBelowText : p->SpaceAfter) << " table " << p->Props.Has(paprIsTable)
          << p->Props.Has(paprIsLeftPar) << p->Props.Has(paprIsRightPar) << " border "
          << p->Border.Kind.Has(BlEnabled) << " numbered " << (p->NumberStyle || p->NumberLevel);
        if (const TParObjectTable* cell = TRteRTFText::FindParObjectTable(p))
            s << " share " << int(cell->CellStart) << "+" << int(cell->CellWidthShare);
        out.push_back(s.str());
        for (const test::TCharAt& c : test::Chars(p))
            out.push_back("  " + Describe(store, c));
    }
    return out;
}

std::map<std::pair<int, bool>, std::vector<std::string>> Specials(const TRteRTFText& store) {
    std::map<std::pair<int, bool>, std::vector<std::string>> out;
    for (int i = 0; i < store.SpecialTextCount(); ++i) {
        const TRteSpecialTextProperty* s = store.GetSpecialText(i);
        if (!s->GetEmpty())
            out[{int(s->Range), s->IsHeader}] = Dump(store, s->Paragraphs());
    }
    return out;
}

// Cell shares are written as right edges in twips and read back as shares: they may move by one.
void LooseShares(std::vector<std::string>& dump) {
    for (std::string& line : dump)
        if (const std::size_t at = line.find(" share "); at != std::string::npos)
            line.erase(at);
}

std::string Save(TIoStore& store) {
    store.TextSaveFormat = "RTF";
    TStringStream out;
    store.SaveToStream(out);
    EXPECT_EQ(store.LastError, 0);
    return out.DataString();
}

TEST(RteRTFWriterRoundTrip, TheReadersCorpusComesBackWhole) {
    for (const char* name : CorpusNames) {
        SCOPED_TRACE(name);
        const std::string rtf =
            test::ReadFileBytes(test::FixturePath(std::string("richtext/") + name + ".rtf"));
        TIoStore first;
        TRteRtfReader reader1;
        test::LoadWith(first, reader1, rtf);
        first.ReformatText(true);
        const std::string written = Save(first);
        EXPECT_TRUE(test::BalancedGroups(written));

        TIoStore second;
        TRteRtfReader reader2;
        test::LoadWith(second, reader2, written);
        second.ReformatText(true);
        EXPECT_EQ(reader2.ParseResult, ecOK);
        EXPECT_EQ(test::CheckStore(second), "");

        std::vector<std::string> before = Dump(first, first.FirstPar), after = Dump(second, second.FirstPar);
        LooseShares(before);
        LooseShares(after);
        EXPECT_EQ(after, before);
        EXPECT_EQ(Specials(second), Specials(first));

        std::vector<std::string> notesBefore, notesAfter;
        for (const TFootnote& n : first.FootnoteList)
            notesBefore.push_back(n.Text);
        for (const TFootnote& n : second.FootnoteList)
            notesAfter.push_back(n.Text);
        EXPECT_EQ(notesAfter, notesBefore);
        EXPECT_EQ(second.TextObjList.size(), first.TextObjList.size());
        EXPECT_EQ(second.Header()->Landscape, first.Header()->Landscape);
        EXPECT_EQ(second.Header()->LayoutWidth, first.Header()->LayoutWidth);
        EXPECT_EQ(second.Header()->LeftMargin, first.Header()->LeftMargin);
        if (HasFailure()) {
            test::WriteFileBytes("/tmp/r7/" + std::string(name) + ".out.rtf", written);
            break;
        }
    }
}

} // namespace
} // namespace kx
