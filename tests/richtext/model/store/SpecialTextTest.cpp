#include "richtext/model/store/SpecialText.h"

#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace kx::test;

namespace {

class PageTexts : public TStoreTest {
protected:
    // A header or footer text of one paragraph holding text.
    TRteSpecialTextProperty* Add(TRtePagePropertyRange range, bool isHeader, const std::u32string& text) {
        TRteSpecialTextProperty* s = E.CreateSpecialText(range, isHeader);
        TParagraph* p = nullptr;
        E.NewParagraph(p, int(text.size()));
        TLine* l = p->FirstLine;
        E.AppendToLine(p, l, text, E.ActAttr);
        s->SetFirstPar(p);
        return s;
    }

    // The text chosen for each page, "-" for none.
    std::vector<std::u32string> Chosen(int pages, bool isHeader, int lastPage) {
        std::vector<std::u32string> r;
        for (int page = 0; page < pages; ++page) {
            TRteSpecialTextProperty* s = E.FindSpecialText(page, isHeader, page == lastPage);
            r.push_back(s ? ParText(s->FirstPar) : U"-");
        }
        return r;
    }
};

} // namespace

TEST_F(PageTexts, TheTextForAPage) {
    // First page and all pages.
    Add(rteraOnAllPages, true, U"all");
    Add(rteraOnFirstPage, true, U"first");
    EXPECT_EQ(Chosen(3, true, 2), (TTexts{U"first", U"all", U"all"}));
    EXPECT_EQ(Chosen(2, false, 1), (TTexts{U"-", U"-"}));

    // Every page but the first.
    E.FreeSpecialTexts();
    Add(rteraNotOnFirstPage, true, U"running");
    EXPECT_EQ(Chosen(3, true, 2), (TTexts{U"-", U"running", U"running"}));

    // Odd pages only: page indexes 0 and 2 are the odd page numbers.
    E.FreeSpecialTexts();
    Add(rteraOnOddPages, false, U"odd");
    EXPECT_EQ(Chosen(3, false, 2), (TTexts{U"odd", U"-", U"odd"}));
    Add(rteraOnEvenPages, false, U"even");
    EXPECT_EQ(Chosen(3, false, 2), (TTexts{U"odd", U"even", U"odd"}));

    // Last page and the pages between first and last.
    SetText(E, {{U"page one"}, {U"page two"}, {U"page three"}}); // clearing frees the texts
    EXPECT_EQ(E.SpecialTextCount(), 0);
    Par(1)->Props.Include(paprNewPage);
    Par(2)->Props.Include(paprNewPage);
    E.PageCountValid = false;
    Add(rteraOnLastPage, false, U"last");
    Add(rteraNotOnFirstAndLastPages, false, U"middle");
    EXPECT_EQ(Chosen(3, false, 2), (TTexts{U"-", U"middle", U"last"}));

    // A document of one page shows its last-page footer, and its first-page header.
    SetText(E, {{U"single page"}});
    E.PageCountValid = false;
    Add(rteraOnLastPage, false, U"last");
    Add(rteraOnAllPages, true, U"all");
    EXPECT_EQ(Chosen(1, false, -1), TTexts{U"last"});
    EXPECT_EQ(Chosen(1, true, -1), TTexts{U"-"}); // no first-page header: none
    Add(rteraOnFirstPage, true, U"first");
    EXPECT_EQ(Chosen(1, true, -1), TTexts{U"first"});

    // Lookups by index and range.
    EXPECT_EQ(E.SpecialTextCount(), 3);
    EXPECT_EQ(E.GetSpecialText(3), nullptr);
    EXPECT_EQ(E.GetSpecialText(-1), nullptr);
    EXPECT_EQ(E.FindSpecialTextRange(rteraOnFirstPage, false), nullptr);
    EXPECT_EQ(E.CreateSpecialText(rteraOnLastPage, false), E.GetSpecialText(0));
    E.DeleteSpecialText(0);
    E.DeleteSpecialText(9);
    EXPECT_EQ(E.SpecialTextCount(), 2);
}

TEST_F(PageTexts, WatermarksForPages) {
    TRteWatermarkProperty* all = E.CreateWatermark(rteraOnAllPages);
    TRteWatermarkProperty* even = E.CreateWatermark(rteraOnEvenPages);
    EXPECT_EQ(E.FindWatermark(0), all);
    EXPECT_EQ(E.FindWatermark(1), even);
    TRteWatermarkProperty* first = E.CreateWatermark(rteraOnFirstPage);
    EXPECT_EQ(E.FindWatermark(0), first);
    EXPECT_EQ(E.CreateWatermark(rteraOnAllPages), all);
    EXPECT_EQ(E.WatermarkCount(), 3);

    // A bitmap is no longer bound to pages; a metafile keeps its range; nil frees the pictures.
    TBitmap bitmap;
    bitmap.SetWidth(4);
    bitmap.SetHeight(3);
    all->SetWatermark(&bitmap, 1, 2);
    ASSERT_NE(all->Bitmap, nullptr);
    EXPECT_EQ(all->Bitmap->Width(), 4);
    EXPECT_EQ(all->Range, rteraIgnored);
    EXPECT_EQ(all->Mode, 1);
    EXPECT_EQ(all->Position, 2);
    TMetafile metafile;
    even->SetWatermark(&metafile, 0, 0);
    EXPECT_NE(even->Metafile, nullptr);
    EXPECT_EQ(even->Range, rteraOnEvenPages);
    even->SetWatermark(nullptr, 0, 0);
    EXPECT_EQ(even->Metafile, nullptr);
    EXPECT_EQ(E.FindWatermark(2), nullptr); // the bitmap no longer counts for pages
    E.DeleteWatermark(0);
    EXPECT_EQ(E.GetWatermark(0), even);
    E.FreeWatermarks();
    EXPECT_EQ(E.WatermarkCount(), 0);
    EXPECT_EQ(E.FindWatermark(0), nullptr);
}

TEST_F(PageTexts, EditingAHeaderText) {
    SetText(E, {{U"body"}});
    E.CPPos = 2;
    TParagraph* body = E.FirstPar;
    TTextObj* entry = E.TxtObjAdd(nullptr);
    const int calls = E.ReformatCalls;
    E.WorkOnRange = rteraOnFirstPage;
    E.SetWorkOnOptions(rteHeader);
    EXPECT_EQ(E.WorkOn, rteHeader);
    EXPECT_NE(E.FirstPar, body);
    EXPECT_EQ(E.CPPar, E.FirstPar);
    EXPECT_EQ(E.CPPos, 0);
    EXPECT_EQ(entry->PaintY, -1000);
    EXPECT_GT(E.ReformatCalls, calls);
    TRteSpecialTextProperty* header = E.FindSpecialTextRange(rteraOnFirstPage, true);
    ASSERT_NE(header, nullptr);
    E.SetWorkOnOptions(rteHeader); // the second time nothing happens
    EXPECT_EQ(E.SpecialTextCount(), 1);

    // Edits that replace the text's first paragraph are kept.
    E.InsertPar(0, U"x", 1, nullptr);
    E.InsertPar(0, U"new first", 9, nullptr);
    EXPECT_EQ(header->Paragraphs(), E.FirstPar);
    EXPECT_FALSE(header->GetEmpty());

    // On to the footer: the header keeps its text.
    E.SetWorkOnOptions(rteFooter);
    EXPECT_EQ(ParText(header->FirstPar), U"new first");
    EXPECT_TRUE(E.FindSpecialTextRange(rteraOnFirstPage, false)->GetEmpty());
    E.SetWorkOnOptions(rteBody);
    EXPECT_EQ(E.FirstPar, body);
    EXPECT_EQ(E.CPPos, 2);
    EXPECT_EQ(Texts(), TTexts{U"body"});
    EXPECT_TRUE(E.HasHeaderOrFooter());
    header->Range = rteraIgnored;
    EXPECT_FALSE(E.HasHeaderOrFooter()); // the footer is empty

    // Freeing a text while it is being edited gives the store its body back first.
    E.SetWorkOnOptions(rteFooter);
    E.FreeSpecialTexts();
    EXPECT_EQ(E.WorkOn, rteBody);
    EXPECT_EQ(E.FirstPar, body);

    // Clearing the store while a text is edited.
    E.SetWorkOnOptions(rteHeader);
    E.Clear();
    EXPECT_EQ(E.WorkOn, rteBody);
    EXPECT_EQ(E.SpecialTextCount(), 0);
    E.KeepPageTexts = true;
    E.SetWorkOnOptions(rteHeader);
    E.Clear();
    EXPECT_EQ(E.SpecialTextCount(), 1);
    E.KeepPageTexts = false;

    // The store goes while a text is edited: every paragraph is freed once.
    auto other = std::make_unique<TTestEngine>();
    other->SetWorkOnOptions(rteFooter);
    other.reset();
}

TEST_F(PageTexts, WorkingOnATextLocksTheEditor) {
    SetText(E, {{U"body"}});
    E.CPPos = 3;
    TParagraph* body = E.FirstPar;
    TRteSpecialTextProperty* a = Add(rteraOnAllPages, true, U"A");
    TRteSpecialTextProperty* b = Add(rteraOnAllPages, false, U"B");
    a->SetWorkOnText(true);
    EXPECT_TRUE(E.EditorLocked);
    EXPECT_EQ(E.FirstPar, a->FirstPar);
    EXPECT_EQ(E.CPPos, 0);
    E.SetWorkOnOptions(rteHeader); // the locked editor does not switch texts
    EXPECT_EQ(E.WorkOn, rteBody);
    try {
        b->SetWorkOnText(true);
        FAIL() << "a second text got the editor";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Editor is already locked!");
    }
    EXPECT_FALSE(b->WorkOnText);
    b->SetWorkOnText(false); // does not take the lock of the other text
    EXPECT_TRUE(E.EditorLocked);
    EXPECT_EQ(E.FirstPar, a->FirstPar);

    // The edited text, also with a new first paragraph, goes back to its property.
    E.InsertPar(0, U"0", 1, nullptr);
    a->SetWorkOnText(false);
    EXPECT_FALSE(E.EditorLocked);
    EXPECT_EQ(E.FirstPar, body);
    EXPECT_EQ(E.CPPos, 3);
    EXPECT_EQ(ParText(a->FirstPar), U"0");
    EXPECT_EQ(ParText(a->FirstPar->Next), U"A");

    // A text without paragraphs gets an empty one; freeing a locked text unlocks the editor.
    TRteSpecialTextProperty* c = E.CreateSpecialText(rteraOnFirstPage, true);
    c->SetWorkOnText(true);
    EXPECT_TRUE(E.Empty());
    E.DeleteSpecialText(2);
    EXPECT_FALSE(E.EditorLocked);
    EXPECT_EQ(E.FirstPar, body);
}

TEST_F(PageTexts, HeightOfAText) {
    TRteSpecialTextProperty* s = E.CreateSpecialText(rteraOnAllPages, true);
    EXPECT_EQ(s->CalcHeight(), 0);
    s->SetEmpty(false);
    EXPECT_TRUE(s->GetEmpty());
    // A line, then a table row of three cells that counts once, then two lines.
    TParagraph* first = nullptr;
    E.NewParagraph(first, 4);
    TLine* l = first->FirstLine;
    E.AppendToLine(first, l, U"top", E.ActAttr);
    first->FirstLine->Height = 100;
    TParagraph* p = first;
    for (int i = 0; i < 3; ++i) {
        E.NewParagraph(p, 4);
        p->Props.Include(paprIsTable);
        if (i < 2)
            p->Props.Include(paprIsLeftPar);
        if (i > 0)
            p->Props.Include(paprIsRightPar);
        p->FirstLine->Height = std::uint16_t(50 + i);
    }
    E.NewParagraph(p, 4);
    p->Props = {};
    p->FirstLine->Height = 10;
    TLine* second = p->FirstLine;
    E.NewLine(second, 4);
    second->Height = 20;
    s->SetFirstPar(first);
    EXPECT_EQ(s->CalcHeight(), 100 + 50 + 10 + 20);
    EXPECT_EQ(s->Height, 180);
    s->SetEmpty(true);
    EXPECT_TRUE(s->GetEmpty());
    EXPECT_EQ(s->CalcHeight(), 0);
}
