// Header and footer texts, footnotes, bookmarks and fields read from RTF.
#include "RtfReaderTest.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/StringList.h"

#include <map>
#include <memory>

namespace kx {
namespace {

using test::TRtfTest;

class RtfFields : public TRtfTest {
protected:
    // The visible text of a header or footer, or "-" when there is none.
    std::string SpecialText(TRtePagePropertyRange range, bool isHeader) const {
        const TRteSpecialTextProperty* s = E.FindSpecialTextRange(range, isHeader);
        return s ? test::VisibleText(s->Paragraphs()) : "-";
    }
};

// The object classes' field objects, as the hook makes them.
class TFieldObject : public TRteObjectBase {
public:
    TFieldObject() : TRteObjectBase(nullptr) {}
    std::string Type, Mask;
};

TEST_F(RtfFields, HeaderAndFooterTexts) {
    EXPECT_EQ(Load(R"({\rtf1\facingp\titlepg {\header\pard\qc Top {\b line}\par second}{\headerf First})"
                   R"({\footerl Even}{\footerr Odd {\header nested}})"
                   R"({\footer {\field{\*\fldinst PAGE}{\fldrslt 7}} of 9}body})"),
              "body");
    EXPECT_EQ(SpecialText(rteraOnAllPages, true), "Top line\nsecond");
    EXPECT_EQ(SpecialText(rteraOnFirstPage, true), "First");
    EXPECT_EQ(SpecialText(rteraOnEvenPages, false), "Even");
    EXPECT_EQ(SpecialText(rteraOnOddPages, false), "Odd ");
    // The first page has no footer of its own: the running footer leaves it out, and so does the
    // odd pages' one (an empty text of its own).
    EXPECT_EQ(SpecialText(rteraNotOnFirstPage, false), "7 of 9");
    EXPECT_EQ(SpecialText(rteraOnFirstPage, false), "");
    const TParagraph* top = E.FindSpecialTextRange(rteraOnAllPages, true)->Paragraphs();
    EXPECT_EQ(top->Align, paralCenter);
    EXPECT_TRUE(test::Chars(top).at(4).Attr.Style.Has(afsBold));
}

TEST_F(RtfFields, IgnoredHeaders) {
    test::TTestEngine store;
    store.Header()->LoadOptions.Include(loIgnoreHeaderFooter);
    TRteRtfReader reader;
    test::LoadWith(store, reader, R"({\rtf1{\header head}x})");
    EXPECT_EQ(test::VisibleText(store.FirstPar), "x");
    EXPECT_EQ(store.SpecialTextCount(), 0);
}

// Which pages a text prints on, as word processors read the groups: without facing pages the left
// and right texts are the running ones (a right one before a left one), with them the even and odd
// pages'; a first page's own texts count only with a title page, and then the first page has only
// them; a section that goes on on the page of the one before keeps the texts it found, one that
// begins a page has its own from its pages on.
TEST_F(RtfFields, HeaderAndFooterPagesFollowTheDocumentsSettings) {
    const struct {
        const char* Groups;
        std::map<std::string, std::string> Texts; // page range and kind -> text
    } cases[] = {
        {R"({\headerr R}{\footerr F})", {{"all H", "R"}, {"all F", "F"}}},
        {R"({\headerl L})", {{"all H", "L"}}},
        {R"({\headerl L}{\headerr R})", {{"all H", "R"}}},
        {R"({\headerr R}{\headerl L})", {{"all H", "R"}}},
        {R"({\header A}{\headerr R})", {{"all H", "R"}}},
        {R"(\facingp{\headerl L}{\headerr R})", {{"even H", "L"}, {"odd H", "R"}}},
        {R"({\footerf}{\footer Example footer})", {{"all F", "Example footer"}}},
        {R"({\headerf F}{\header A})", {{"all H", "A"}}},
        {R"(\titlepg{\header A}{\footer B})", {{"not first H", "A"}, {"not first F", "B"}}},
        {R"({\header A}\titlepg{\headerf F})", {{"first H", "F"}, {"all H", "A"}}},
        {R"(\facingp\titlepg{\headerr R}{\headerl L})", {{"odd H", "R"}, {"even H", "L"}, {"first H", ""}}},
        {R"(\kxspecialhf\titlepg{\headerf F}{\headerl inner}{\headerr last})",
         {{"first H", "F"}, {"middle H", "inner"}, {"last H", "last"}}},
        // Sections: one that goes on on the same page takes no text's place, not even with a title
        // page; it gives the pages a text where they have none; one that breaks the page has its
        // own texts from its pages on (by its number), a first-page text only with a title page.
        {R"({\header D}x\sect\sectd\sbknone\titlepg{\header E}{\headerf G}{\footer F})",
         {{"all H", "D"}, {"all F", "F"}}},
        {R"({\header D}x\sect\sectd{\header P}y\sect\sectd\sbknone{\header C})",
         {{"all H", "D"}, {"all H 1", "P"}}},
        {R"({\header D}{\headerf G}x\sect\sectd\titlepg{\footer P}y\sect\sectd{\header Q}z)",
         {{"all H", "D"}, {"first H 1", "G"}, {"all F 1", "P"}, {"all H 2", "Q"}}},
        // The first section begins the document: a continuous break before any section end is none.
        {R"(\sbknone{\header D})", {{"all H", "D"}}},
    };
    static const std::map<TRtePagePropertyRange, std::string> names = {
        {rteraOnAllPages, "all"},          {rteraOnOddPages, "odd"},  {rteraOnEvenPages, "even"},
        {rteraOnFirstPage, "first"},       {rteraOnLastPage, "last"}, {rteraNotOnFirstAndLastPages, "middle"},
        {rteraNotOnFirstPage, "not first"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Groups);
        test::TTestEngine store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, std::string(R"({\rtf1 )") + c.Groups + "body}");
        std::map<std::string, std::string> texts;
        for (int i = 0; i < store.SpecialTextCount(); ++i) {
            const TRteSpecialTextProperty* s = store.GetSpecialText(i);
            texts[names.at(s->Range) + (s->IsHeader ? " H" : " F") +
                  (s->Section != 0 ? " " + std::to_string(s->Section) : "")] =
                test::VisibleText(s->Paragraphs());
        }
        EXPECT_EQ(texts, c.Texts);
        EXPECT_EQ(test::CheckStore(store), "");
    }
}

// Facing pages belong to the document that sets them: the next one loaded into the cleared store
// has its right-page header on every page.
TEST_F(RtfFields, FacingPagesEndWithTheirDocument) {
    Load(R"({\rtf1\facingp{\headerr R}x})");
    EXPECT_EQ(SpecialText(rteraOnOddPages, true), "R");
    E.Clear();
    Load(R"({\rtf1{\headerr R}x})");
    EXPECT_EQ(SpecialText(rteraOnAllPages, true), "R");
}

// Thousands of sections with header and footer groups and title pages, and a run of section ends
// with nothing between them, keep the store small: the texts that lose go as they are read. The
// pages of the last section, which has a title page, print its first-page header and its footer,
// and the header of the first section, which it does not replace.
TEST_F(RtfFields, ManySectionsKeepFewTexts) {
    std::string rtf = R"({\rtf1{\header D}{\footer F}x)";
    for (int i = 0; i < 20000; ++i)
        rtf +=
            R"(\sect\sectd\sbknone\titlepg{\header h}{\headerf f}{\footer {\field{\*\fldinst NUMPAGES}{\fldrslt 9}}})";
    for (int i = 0; i < 20000; ++i)
        rtf += R"(\sect\sectd\titlepg{\headerf first}{\footer last})";
    E.ResetStorePeak();
    EXPECT_EQ(Load(rtf + "y}"), "x\ny");
    const TParSectionObject* last = TRteRTFText::FindParSection(E.FirstPar->Next);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->TitlePage);
    auto text = [this](int page, bool header, int section, bool titleStart) {
        const TRteSpecialTextProperty* s = E.FindSectionText(page, header, false, section, titleStart);
        return s ? test::VisibleText(s->Paragraphs()) : "-";
    };
    EXPECT_EQ(text(0, true, 0, false), "D");
    EXPECT_EQ(text(0, false, 0, false), "F");
    EXPECT_EQ(text(1, true, last->Section, true), "first");
    EXPECT_EQ(text(1, false, last->Section, true), "-");
    EXPECT_EQ(text(2, true, last->Section, false), "D");
    EXPECT_EQ(text(2, false, last->Section, false), "last");
    EXPECT_EQ(E.SpecialTextCount(), 4);
    EXPECT_LT(E.StorePeakBytes(), 1u << 20);
}

// A header group that the file does not close still becomes the header; one that the file gives
// twice for the same pages keeps the second text.
TEST_F(RtfFields, UnclosedAndRepeatedHeaders) {
    Load(R"({\rtf1 x{\header one}{\header two}{\footer cut)");
    EXPECT_EQ(SpecialText(rteraOnAllPages, true), "two");
    EXPECT_EQ(SpecialText(rteraOnAllPages, false), "cut");
    EXPECT_EQ(test::VisibleText(E.FirstPar), "x");
}

TEST_F(RtfFields, Footnotes) {
    EXPECT_EQ(Load(R"({\rtf1 a{\super\chftn}{\*\footnote\pard\plain\s15{\super\chftn}\~ The )"
                   R"({\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt note}}.\par Second.}b)"
                   R"(c{\super\chftn}{\*\footnote\kxfnnr5 \chftn{\pict\pngblip 0102} Other.}d})"),
              "a1bc2d");
    ASSERT_EQ(E.FootnoteList.size(), 2u);
    const TFootnote& f = E.FootnoteList.front();
    EXPECT_EQ(f.Mark, U'1');
    EXPECT_EQ(f.Text, "The note. Second.");
    const TAttr anchor = AttrAt(0, 1);
    EXPECT_TRUE(anchor.Style.Has(afsIsFootnote));
    EXPECT_FALSE(anchor.Style.Has(afsSuper));
    EXPECT_EQ(anchor.ObjectNo, f.Number);
    EXPECT_EQ(E.FootnoteList.back().Value, 5);
    EXPECT_EQ(E.FootnoteList.back().Text, "Other.");
    // Paragraph keywords of a footnote leave the body paragraph alone; its picture stays out.
    EXPECT_EQ(Par(0)->Style, 0);
    EXPECT_TRUE(E.TextObjList.empty());
}

TEST_F(RtfFields, Bookmarks) {
    EXPECT_EQ(Load(R"({\rtf1 a{\*\bkmkstart mark}b\plain c{\*\bkmkend mark}d\par{\*\bkmkstart other}e)"
                   R"({\*\bkmkend other}{\*\bkmkstart Mark}f{\*\bkmkend mark}})"),
              "abcd\nef");
    ASSERT_EQ(E.BookmarkLabels->Count(), 2);
    EXPECT_EQ(E.BookmarkLabels->Get(0), "mark");
    EXPECT_EQ(E.BookmarkLabels->Get(1), "other");
    EXPECT_EQ(test::TextWith(Par(0), afsBookmark), "bc");
    EXPECT_EQ(AttrAt(0, 2).ObjectNo, 0);
    EXPECT_EQ(test::TextWith(Par(1), afsBookmark), "ef");
    EXPECT_EQ(AttrAt(1, 0).ObjectNo, 1);
    EXPECT_EQ(AttrAt(1, 1).ObjectNo, 0); // names are compared ignoring case
}

TEST_F(RtfFields, FieldKinds) {
    EXPECT_EQ(
        Load(
            R"({\rtf1{\fonttbl{\f0 Arial;}}{\field{\*\fldinst HYPERLINK "http://x.org/" \\o "tip"}{\fldrslt word}}.\par)"
            R"(\f0{\field{\*\fldinst SYMBOL 183 \\f "Symbol" \\s 10}{\fldrslt dropped}}x\par)"
            R"({\field{\*\fldinst MERGEFIELD Name}{\fldrslt <Name>}}\par)"
            R"({\field{\*\fldinst REF target \\h}{\fldrslt abcdefghij}}\par)"
            R"({\field{\*\fldinst  PAGE \\* ARABIC}{\fldrslt 3}}})"),
        "word.\n\xc2\xb7x\n<Name>\n<target>\n3");
    EXPECT_EQ(test::TextWith(Par(0), afsHyperLink), "word");
    EXPECT_EQ(test::TextWith(Par(0), afsHidden), "http://x.org/");
    EXPECT_FALSE(AttrAt(0, 6).Style.Has(afsHyperLink));
    // The symbol is stored by its code in its font; the text after it is in the font before.
    EXPECT_EQ(test::Chars(Par(1)).at(0).Ch, U'\u00b7');
    EXPECT_EQ(AttrAt(1, 0).Font, FontSlot("Symbol"));
    EXPECT_NE(AttrAt(1, 1).Font, FontSlot("Symbol"));
    // A merge field starts at an insert point; its text is automatic text of that point.
    const int name = E.InsertPointList->FindString("Name");
    ASSERT_NE(name, 0);
    EXPECT_TRUE(AttrAt(2, 0).Style.Has(afsIsInsertpoint));
    EXPECT_EQ(AttrAt(2, 0).ObjectNo, name);
    EXPECT_TRUE(AttrAt(2, 3).Style.Has(afsAutomatic));
    EXPECT_EQ(AttrAt(2, 3).ObjectNo, name);
    // A reference shows its name and makes no insert point.
    EXPECT_EQ(E.InsertPointList->FindString("target"), 0);
    EXPECT_TRUE(test::TextWith(Par(3), afsIsInsertpoint).empty());
}

TEST_F(RtfFields, FieldObjectsOfTheObjectClasses) {
    test::TObjectHooksScope hooks;
    RteRtfObjectHooks.CreateField = [](TRteRtfReader&, const std::string& type, const std::string& mask,
                                       const std::string&) {
        auto* o = new TFieldObject;
        o->Type = type;
        o->Mask = mask;
        return o;
    };
    EXPECT_EQ(
        Load(
            R"({\rtf1 {\field{\*\fldinst PAGE \\* ARABIC}{\fldrslt 3}}/{\field{\*\fldinst PAGE}{\fldrslt 4}}})"),
        "\x01/\x01");
    ASSERT_EQ(E.TextObjList.size(), 1u);
    const TTextObj& e = E.TextObjList.front();
    EXPECT_EQ(e.Obj->ObjName, "#PAGEFIELD");
    EXPECT_EQ(static_cast<TFieldObject*>(e.Obj)->Mask, "ARABIC");
    EXPECT_EQ(AttrAt(0, 0).ObjectNo, e.Number);
    EXPECT_TRUE(AttrAt(0, 2).Style.Has(afsIsObject));
    EXPECT_EQ(AttrAt(0, 2).ObjectNo, e.Number);
}

// A field object shows its value in the look of the result the file gives (a page count in a small
// footer is as small as the words around it), else in the look of its instruction.
TEST_F(RtfFields, AFieldObjectTakesTheLookItsValueWasWrittenIn) {
    test::TObjectHooksScope hooks;
    RteRtfObjectHooks.CreateField = [](TRteRtfReader&, const std::string&, const std::string&,
                                       const std::string&) { return new TFieldObject; };
    EXPECT_EQ(Load(R"({\rtf1\fs24 a{\field{\*\fldinst {\fs12 PAGE }}{\fldrslt {\fs40\b 3}}})"
                   R"(b{\field{\*\fldinst {\fs12 NUMPAGES }}{\fldrslt }}c\chpgn d})"),
              "a\x01"
              "b\x01"
              "c\x01"
              "d");
    EXPECT_EQ(AttrAt(0, 1).Size, 20);
    EXPECT_TRUE(AttrAt(0, 1).Style.Has(afsBold));
    EXPECT_TRUE(AttrAt(0, 1).Style.Has(afsIsObject));
    EXPECT_EQ(AttrAt(0, 3).Size, 6);
    EXPECT_FALSE(AttrAt(0, 3).Style.Has(afsBold));
    EXPECT_EQ(AttrAt(0, 5).Size, 12);
    EXPECT_EQ(AttrAt(0, 6).Size, 12);
}

TEST_F(RtfFields, MergeFieldDetection) {
    const auto saved = RteDetectMergeField;
    RteDetectMergeField = [](std::string& text, char& marker, bool& accepted) {
        accepted = text.rfind("DATE", 0) == 0;
        text = "date";
        marker = '#';
    };
    std::string text;
    try {
        text = Load(R"({\rtf1 {\field{\*\fldinst  DATE \\@ "d.M.yyyy" }{\fldrslt 1.2.2024}}x})");
    } catch (...) {
    }
    RteDetectMergeField = saved;
    EXPECT_EQ(text, "#x");
    EXPECT_TRUE(AttrAt(0, 0).Style.Has(afsIsInsertpoint));
    EXPECT_EQ(AttrAt(0, 0).ObjectNo, E.InsertPointList->FindString("date"));
}

// A text without attributes keeps only the visible results.
TEST_F(RtfFields, PlainStoreKeepsResultsOnly) {
    E.SetMemoryFormat(fmPlainText);
    EXPECT_EQ(Load(R"({\rtf1 a {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} b{\header h})"
                   R"({\super\chftn}{\*\footnote\chftn note}.{\pict\pngblip 01}})"),
              "a link b1.");
    EXPECT_TRUE(E.FootnoteList.empty());
    EXPECT_TRUE(E.TextObjList.empty());
}

} // namespace
} // namespace kx
