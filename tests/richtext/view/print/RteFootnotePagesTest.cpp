// Footnotes at the foot of their pages, printed onto an image: which page holds which footnote
// lines, the text going on to the next page, and the bounds a hostile text meets.
#include "PrintTestSupport.h"

#include "richtext/view/input/RteRTFTextInput.h"

#include "platform/core/Arith.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kx {
namespace {

using test::TImageWrapper;
using test::TTestEdit;

class RteFootnotePages : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = RteTPrinterWrapper;
        RteTPrinterWrapper = &W;
    }
    void TearDown() override { RteTPrinterWrapper = FSaved; }

    // The footnote text printed on each page, its lines joined by blanks.
    static std::vector<std::string> NotesByPage(TRteRTFTextInput& m) {
        std::vector<std::string> pages;
        for (const TRteFootnoteArea& a : m.FootnoteAreas) {
            std::u32string text;
            for (const TRteFootnoteLine& l : a.Lines)
                text += (text.empty() ? U"" : U" ") + l.Text;
            pages.push_back(QString::fromStdU32String(text).toStdString());
        }
        return pages;
    }

    // Every one of the notes' sentences "Sentence1 " to "SentenceN " stands on the pages once:
    // nothing lost, nothing twice.
    static void ExpectEachSentenceOnce(const std::vector<std::string>& pages, int sentences) {
        std::string all;
        for (const std::string& p : pages)
            all += p + " ";
        for (int i = 1; i <= sentences; ++i) {
            const std::string word = "Sentence" + std::to_string(i) + " ";
            const size_t at = all.find(word);
            EXPECT_NE(at, std::string::npos) << word;
            EXPECT_EQ(all.find(word, at + 1), std::string::npos) << word;
        }
    }

    TImageWrapper W;

private:
    TRtePrinterWrapper* FSaved = nullptr;
};

// A text of n lines of body, with a footnote (its mark raised) after the lines named.
std::string Body(int n, const std::map<int, std::string>& notes) {
    std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margt1440\\margb1440\\f0\\fs24 ";
    for (int i = 1; i <= n; ++i) {
        rtf += "Line " + std::to_string(i);
        if (const auto it = notes.find(i); it != notes.end())
            rtf +=
                "{\\super\\chftn}{\\*\\footnote\\pard\\plain\\f0\\fs24{\\super\\chftn} " + it->second + "}";
        rtf += "\\par ";
    }
    return rtf + "}";
}

TEST_F(RteFootnotePages, AFootnoteStandsOnThePageOfItsMarkAndALongOneGoesOn) {
    // 40 lines of 12 points fill most of a letter page (9 inches of text): a note at line 3 stays
    // on page 1; a note of 120 sentences at line 70 starts below it and goes on over the next
    // pages, every word of it printed.
    std::string longNote;
    for (int i = 1; i <= 120; ++i)
        longNote += "Sentence" + std::to_string(i) + " of the long note. ";
    TTestEdit e;
    test::LoadRtf(e, Body(90, {{3, "Firstnote text."}, {70, longNote}}));
    e.Print();
    TRteRTFTextInput& m = *e.Memo();
    const std::vector<std::string> pages = NotesByPage(m);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[0].rfind("1 Firstnote text.", 0), 0u) << pages[0];
    int markPage = -1;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        if (m.GetParText(p).rfind(U"Line 70", 0) == 0 && m.GetParText(p).size() <= 8)
            markPage = p->FirstLine->PageNo;
    ASSERT_GE(markPage, 0);
    ASSERT_GT(pages.size(), std::size_t(markPage + 1));
    EXPECT_EQ(pages[std::size_t(markPage)].rfind("2 Sentence1 ", 0), 0u) << pages[std::size_t(markPage)];
    EXPECT_EQ(pages[std::size_t(markPage)].find("Sentence120"), std::string::npos);
    // It goes on over the pages that follow (at most half of each while their own text goes on).
    std::string after;
    for (std::size_t k = std::size_t(markPage) + 1; k < pages.size(); ++k)
        after += pages[k];
    EXPECT_NE(after.find("Sentence120 of the long note."), std::string::npos);
    ExpectEachSentenceOnce(pages, 120);
}

TEST_F(RteFootnotePages, ManyFootnotesAndOneInsideAnotherAreBounded) {
    // 100,000 footnotes in one paragraph, and a footnote written inside a footnote: the text loads,
    // lays out and prints, and every footnote prints its text once, in the order of the marks,
    // also past the 65535th; the inner footnote's text stands in the outer one's.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Inner{\\super\\chftn}{\\*\\footnote "
                      "outer text {\\super\\chftn}{\\*\\footnote inner text}}\\par ";
    for (int i = 0; i < 100000; ++i)
        rtf += "x{\\super\\chftn}{\\*\\footnote n" + std::to_string(i + 1) + "}";
    rtf += "\\par}";
    TTestEdit e;
    test::LoadRtf(e, rtf);
    e.Print();
    EXPECT_GT(W.Pages, 1);
    TRteRTFTextInput& m = *e.Memo();
    const std::vector<std::string> pages = NotesByPage(m);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages[0].rfind("1 outer text inner text", 0), 0u) << pages[0];
    EXPECT_EQ(W.Pages, int(m.FootnoteAreas.size()));
    int next = 1;
    for (const TRteFootnoteArea& a : m.FootnoteAreas)
        for (const TRteFootnoteLine& l : a.Lines) {
            const std::string text = QString::fromStdU32String(l.Text).toStdString();
            if (next <= 100000 && text.ends_with(" n" + std::to_string(next)))
                ++next;
        }
    EXPECT_EQ(next, 100001);
}

// The page index of the paragraph that starts with the text, and of the footnote lines that hold it.
int PageOfPar(TRteRTFTextInput& m, const std::u32string& start) {
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        if (m.GetParText(p).starts_with(start))
            return p->FirstLine->PageNo;
    return -1;
}
int PageOfNote(TRteRTFTextInput& m, const std::u32string& text) {
    for (std::size_t i = 0; i < m.FootnoteAreas.size(); ++i)
        for (const TRteFootnoteLine& l : m.FootnoteAreas[i].Lines)
            if (l.Text.find(text) != std::u32string::npos)
                return int(i);
    return -1;
}

TEST_F(RteFootnotePages, AFootnoteGoesWithItsMarkWhenTheMarkMovesToTheNextPage) {
    // A mark in a table row, in a paragraph that keeps with the next one and in one that keeps its
    // lines together, after any number of lines before it: where the row or the chain moves on to
    // the next page, its footnote goes with it.
    const std::string longLine(60, 'w');
    const struct {
        const char* Name;
        std::string Rtf;
    } cases[] = {
        {"row", "\\trowd\\cellx4000\\cellx8000\\pard\\intbl Mark{\\super\\chftn}{\\*\\footnote Note text.}"
                "\\cell Other\\cell\\row\\pard After\\par "},
        {"keep with next",
         "\\pard\\keepn Mark{\\super\\chftn}{\\*\\footnote Note text.}\\par\\pard Tail\\par "},
        {"keep together", "\\pard\\keep Mark{\\super\\chftn}{\\*\\footnote Note text.}" + longLine + " " +
                              longLine + " " + longLine + "\\par\\pard Tail\\par "},
    };
    for (const auto& c : cases)
        for (int before = 30; before <= 48; ++before) {
            SCOPED_TRACE(std::string(c.Name) + " after " + std::to_string(before) + " lines");
            std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margt1440"
                              "\\margb1440\\f0\\fs24 ";
            for (int i = 1; i <= before; ++i)
                rtf += "Line " + std::to_string(i) + "\\par ";
            TTestEdit e;
            test::LoadRtf(e, rtf + c.Rtf + "}");
            e.Print();
            TRteRTFTextInput& m = *e.Memo();
            const int page = PageOfPar(m, U"Mark");
            ASSERT_GE(page, 0);
            EXPECT_EQ(PageOfNote(m, U"Note text."), page);
        }
}

TEST_F(RteFootnotePages, FootnotesThatDoNotFitAtTheEndGoOnToPagesOfTheirOwn) {
    // The last line's footnote needs several pages: it goes on over pages that hold footnotes only,
    // each within its page's room, every word printed once, and those pages print.
    std::string note;
    for (int i = 1; i <= 400; ++i)
        note += "Sentence" + std::to_string(i) + " of the note. ";
    TTestEdit e;
    test::LoadRtf(e, Body(3, {{3, note}}));
    e.Print();
    TRteRTFTextInput& m = *e.Memo();
    const std::vector<std::string> pages = NotesByPage(m);
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(W.Pages, int(pages.size()));
    const TTextHeader& h = *m.Header();
    const int room = MulDiv(h.LayoutHeight - h.TopMargin - h.BottomMargin, h.YPixelsPerInch, 1440);
    for (const TRteFootnoteArea& a : m.FootnoteAreas) {
        int bottom = a.Top + a.Rule;
        for (const TRteFootnoteLine& l : a.Lines)
            bottom += l.Height;
        EXPECT_LE(bottom, room);
        EXPECT_GE(a.Top, 0);
    }
    ExpectEachSentenceOnce(pages, 400);
}

} // namespace
} // namespace kx
