// Text sections as the builder fills them (spaces, line breaks, source positions, case and small
// capitals) and the font runs with their links, hover states and keyboard stops.
#include "html/document/Section.h"
#include "BuilderSupport.h"
#include "html/document/Block.h"
#include "html/document/FontObj.h"
#include "html/document/PanelObj.h"
#include "html/document/TabControl.h"
#include "html/styles/StyleList.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

std::vector<const TSection*> Sections(const TCellBasic& cell) {
    std::vector<const TSection*> out;
    for (int i = 0; i < cell.Count(); ++i) {
        if (const auto* s = dynamic_cast<const TSection*>(cell[i]))
            out.push_back(s);
        else if (const auto* b = dynamic_cast<const TBlock*>(cell[i])) {
            const auto inner = Sections(*b->MyCell);
            out.insert(out.end(), inner.begin(), inner.end());
        }
    }
    return out;
}

TEST(Section, ProcessTextNormalisesSpacesAndBreaks) {
    struct TCase {
        std::u16string In;
        std::string Flags; // one per character; empty: all "y"
        std::u16string Out;
        std::string OutFlags; // empty: all "y"
    } cases[] = {
        {u"  two  spaces", "", u"two spaces ", ""},
        {u"a  b", "ynny", u"a b ", "ynyyy"}, // the first of two blanks without a break goes
        {u"a  b", "yyny", u"a b ", ""},      // otherwise the second
        {u"a \b b", "", u"a\bb ", ""},       // blanks on both sides of a line break
        {u"end\b", "", u"end ", ""},         // a final line break goes
        {u"\b", "", u"\b", ""},              // a section that is only a line break keeps it
        {u"", "", u"", ""},
        {u"x ", "", u"x ", ""},
    };
    TSectionList root;
    root.SetFonts("Times New Roman", "Courier New", 12, clBlack, clBlue, clPurple, clRed, clWhite, false,
                  true, DEFAULT_CHARSET, 5, 10);
    TProperties prop;
    prop.CopyDefault(*root.Styles->DefProp);
    for (const TCase& c : cases) {
        TSection s(&root, nullptr, prop, nullptr, &root, true);
        TokenObj t;
        for (std::size_t i = 0; i < c.In.size(); ++i)
            t.AddUnicodeChar(c.In[i], 100 + static_cast<int>(i));
        s.AddTokenObj(t);
        if (!c.Flags.empty())
            s.Brk = c.Flags;
        s.ProcessText();
        EXPECT_EQ(s.BuffS, c.Out);
        EXPECT_EQ(s.Len, static_cast<int>(c.Out.size()));
        EXPECT_EQ(s.Brk, c.OutFlags.empty() ? std::string(c.Out.size() + 1, 'y') : c.OutFlags);
        EXPECT_FALSE(s.Collecting());
    }

    // Source positions: one run per stretch of consecutive source indexes.
    TSection s(&root, nullptr, prop, nullptr, &root, true);
    TokenObj t;
    for (int i : {10, 11, 12, 20, 21})
        t.AddUnicodeChar(u'a', i);
    s.AddTokenObj(t);
    s.ProcessText();
    ASSERT_EQ(s.PosIndex.Count(), 2);
    EXPECT_EQ(s.GetIndexObj(1)->Pos, 3);
    EXPECT_EQ(s.GetIndexObj(1)->Index, 20);
    EXPECT_EQ(s.BuffS, u"aaaaa ");
}

TEST(Section, CaseAndSmallCapitalsFollowTheStyle) {
    TTestDocument d;
    d.Parse("<p style=\"text-transform: uppercase\">ab\xC3\xA9</p>"
            "<p style=\"font-variant: small-caps\">Ab c</p>");
    const auto sections = Sections(d.Root);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0]->BuffS, u"AB\u00c9 ");
    const TSection& caps = *sections[1];
    EXPECT_EQ(caps.BuffS, u"AB C ");
    // "A" in the element's font; "b", the blank and "c" small; the element's font again after them.
    ASSERT_EQ(caps.Fonts.Count(), 3);
    EXPECT_EQ(caps.Fonts[1]->Pos, 1);
    EXPECT_EQ(caps.Fonts[2]->Pos, 4);
    EXPECT_LT(std::abs(caps.Fonts[1]->TheFont->Height()), std::abs(caps.Fonts[0]->TheFont->Height()));
    EXPECT_EQ(caps.Fonts[2]->TheFont->Height(), caps.Fonts[0]->TheFont->Height());
    EXPECT_EQ(d.Parser.PropStack.Count(), 0);
}

TEST(Section, ImagesAndPanelsTakeTheirAttributes) {
    TTestDocument d;
    d.Parse("<img src=a.gif align=left usemap=\"#Nav\" border=0 width=50% height=0 alt=Photo vspace=-7>"
            "<img src=b.gif hspace=99 width=150% style=\"vertical-align: top; margin-left: 4px\">"
            "<panel name=p align=right width=40% height=0 type=t>");
    const auto sections = Sections(d.Root);
    ASSERT_EQ(sections.size(), 1u);
    const TImageObjList& images = sections[0]->Images;
    ASSERT_EQ(images.Count(), 3);
    const auto* a = dynamic_cast<const TImageObj*>(images[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ObjAlign, ALeft);
    EXPECT_EQ(a->HSpaceL, 3); // a float without HSPACE
    EXPECT_EQ(a->VSpaceT, 7);
    EXPECT_EQ(a->VSpaceB, 7);
    EXPECT_TRUE(a->UseMap);
    EXPECT_EQ(a->MapName, "NAV");
    EXPECT_TRUE(a->NoBorder);
    EXPECT_TRUE(a->PercentWidth);
    EXPECT_EQ(a->SpecWidth, 50);
    EXPECT_EQ(a->SpecHeight, 1);
    EXPECT_EQ(a->ImageTitle, "Photo");
    const auto* b = dynamic_cast<const TImageObj*>(images[1]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ObjAlign, ATop);
    EXPECT_EQ(b->HSpaceL, 4);  // the style's margin
    EXPECT_EQ(b->HSpaceR, 40); // HSPACE, at most 40
    EXPECT_FALSE(b->PercentWidth);
    const auto* p = dynamic_cast<const TPanelObj*>(images[2]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ObjAlign, ARight);
    EXPECT_EQ(p->HSpaceL, 3);
    EXPECT_TRUE(p->PercentWidth);
    EXPECT_EQ(p->SpecWidth, 40);
    EXPECT_EQ(p->SpecHeight, 1);
    EXPECT_EQ(p->NaturalHeight, 1);
    EXPECT_EQ(p->PanelType, "t");
    EXPECT_EQ(d.Root.PanelList.size(), 1u);
}

TEST(FontList, FindsRunsByPosition) {
    TSectionList root;
    TSection s(&root, nullptr, *std::make_unique<TProperties>(), nullptr, &root, true);
    TFontList& fonts = s.Fonts; // one run at 0
    fonts.Add(std::make_unique<TFontObj>(&s, std::make_unique<TMyFont>(), 5));
    fonts.Add(std::make_unique<TFontObj>(&s, std::make_unique<TMyFont>(), 6));
    int oh = 0;
    EXPECT_EQ(fonts.GetFontAt(5, oh), fonts[1]->TheFont.get());
    EXPECT_EQ(fonts.GetFontAt(4, oh), fonts[0]->TheFont.get());
    EXPECT_EQ(fonts.GetFontCountAt(2, 20), 3);
    EXPECT_EQ(fonts.GetFontCountAt(7, 20), 13); // the last run: the rest of the text
    // Removing the only character of the one-character run at 5 removes that run.
    fonts.Decrement(5, &root);
    ASSERT_EQ(fonts.Count(), 2);
    EXPECT_EQ(fonts[1]->Pos, 5);
}

TEST(FontList, ALinkSplitIntoRunsHoversAsAWhole) {
    TTestDocument d;
    d.Parse("<a href=u>a<b>b</b>c</a> d");
    ASSERT_EQ(d.Root.LinkList.size(), 3u);
    TFontObj* middle = d.Root.LinkList[1];
    middle->SetAllHovers(d.Root.LinkList, true);
    for (TFontObj* run : d.Root.LinkList) {
        EXPECT_TRUE(run->Hover);
        EXPECT_EQ(run->TheFont->Color() & 0xFFFFFF, clRed); // the over-link colour
    }
    middle->SetAllHovers(d.Root.LinkList, false);
    EXPECT_EQ(d.Root.LinkList[0]->TheFont->Color() & 0xFFFFFF, clBlue);
    d.Root.LinkList[2]->SetVisited(true);
    EXPECT_EQ(d.Root.LinkList[2]->TheFont->Color() & 0xFFFFFF, clPurple);
}

TEST(FontList, LinksGetOneKeyboardStopEach) {
    QWidget surface;
    TTestDocument d(&surface);
    d.Parse("<a href=one tabindex=3>a<b>b</b></a> <a href=two>c</a> <a name=x>no link</a>");
    ASSERT_EQ(d.Root.LinkList.size(), 3u);
    EXPECT_TRUE(d.Root.LinkList[0]->TabControl);
    EXPECT_FALSE(d.Root.LinkList[1]->TabControl); // the same link
    EXPECT_TRUE(d.Root.LinkList[2]->TabControl);
    ASSERT_EQ(d.Root.TabOrderList.Count(), 1);
    EXPECT_EQ(d.Root.TabOrderList.Items(0).Key, "00003000");
    EXPECT_EQ(d.Root.TabOrderList.Items(0).Link, d.Root.LinkList[0]);

    // Enter follows the focused link; other keys go to the owner's own key handling.
    ThtTabcontrol& stop = *d.Root.LinkList[2]->TabControl;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&stop, &enter);
    QCoreApplication::sendEvent(&stop, &down);
    EXPECT_EQ(d.Host.Actions, std::vector<std::string>{"two|"});
    EXPECT_EQ(d.Host.Keys, std::vector<int>{Qt::Key_Down});

    // Entering and leaving the stop marks every run of its link active.
    d.Root.LinkList[0]->EnterEvent();
    EXPECT_TRUE(d.Root.LinkList[1]->Active);
    d.Root.LinkList[0]->ExitEvent();
    EXPECT_FALSE(d.Root.LinkList[1]->Active);
}

TEST(FontList, DroppedSectionsLeaveTheDocumentsLists) {
    TTestDocument d;
    d.Parse("<a href=empty></a><p id=gone></p><a href=kept>k</a>");
    ASSERT_EQ(d.Root.LinkList.size(), 1u);
    EXPECT_EQ(d.Root.LinkList[0]->GetURL(), "kept");
    int i = 0;
    EXPECT_TRUE(d.Root.IDNameList.Find("gone", i)); // the paragraph block stays
}

} // namespace
} // namespace kx::test
