// The rich-text control's companions: a toolbar, a pair of rulers and an action list shared by two
// controls and bound to whichever took the focus, what the rulers are shown, the icon masks and
// the actions that follow them, the edit-state icons, the deferred update of the user interface,
// the rulers' own calls, and the companions' windows.
#include "../periphery/CompanionTestSupport.h"

#include "richtext/view/control/RteActions.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/periphery/RteFindDialog.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/graphics/Canvas.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace kx {
namespace {

using test::TIconToolBar;
using test::TLogRuler;

std::uint32_t Bit(int number) {
    return std::uint32_t(TabsRef[number]);
}

// Two shown controls side by side in one window, each with two paragraphs on a Letter page.
struct RteRichTextLinks : ::testing::Test {
    RteRichTextLinks() {
        Parent.resize(640, 300);
        Open(*A, 0);
        Open(*B, 320);
        Parent.show();
        A->HandleNeeded();
        B->HandleNeeded();
        QApplication::processEvents();
    }
    void Open(TRteRichText& e, int x) {
        e.SetParentWidget(&Parent);
        e.SetBounds(x, 40, 300, 200);
        e.SetLoadFormat("ANSI");
        e.SetAsString("first line\r\nsecond line");
        e.Set_PageSize(-1000, -1000, -1000, -1000, 12240, 15840);
        e.SetCPPosition(0);
        e.SetModified(false);
    }
    // The focus comes anew, also to the control that holds it already (the first one does after show).
    void Focus(TRteRichText& e) {
        Parent.activateWindow();
        e.Window()->clearFocus();
        e.Window()->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(e.GetFocused());
    }

    QWidget Parent;
    std::unique_ptr<TRteRichText> A = std::make_unique<TRteRichText>(), B = std::make_unique<TRteRichText>();
};

TEST_F(RteRichTextLinks, TheSharedToolbarFollowsTheFocus) {
    TIconToolBar bar;
    A->SetToolBar(&bar);
    B->SetToolBar(&bar);
    EXPECT_EQ(bar.UseCount, 2);
    EXPECT_EQ(bar.Editor, B.get()) << "linking links at once";

    Focus(*A);
    EXPECT_EQ(bar.Editor, A.get());
    EXPECT_EQ(FLastActiveRTFEdit, A.get());
    EXPECT_EQ(bar.PaletteEntries, A->GetHeader()->ColorTable.data());
    // The shared find dialog, opened for the first control, reports to the one with the focus.
    A->FindDialog();
    EXPECT_EQ(RteSharedFindDialog()->Target, A.get());
    Focus(*B);
    EXPECT_EQ(bar.Editor, B.get());
    EXPECT_EQ(bar.PaletteEntries, B->GetHeader()->ColorTable.data());
    EXPECT_EQ(RteSharedFindDialog()->Target, B.get());
    RteSharedFindDialog()->CloseDialog();

    // The first control goes: the toolbar stays with the second.
    A.reset();
    EXPECT_EQ(bar.Editor, B.get());
    EXPECT_EQ(bar.PaletteEntries, B->GetHeader()->ColorTable.data());
    EXPECT_EQ(bar.UseCount, 1);
    EXPECT_EQ(FLastActiveRTFEdit, B.get());

    // The last one goes: the toolbar is released.
    B.reset();
    EXPECT_EQ(bar.Editor, nullptr);
    EXPECT_EQ(bar.PaletteEntries, nullptr);
    EXPECT_EQ(bar.UseCount, 0);
    EXPECT_EQ(FLastActiveRTFEdit, nullptr);
}

TEST(RteToolBarColours, TheColourBoxListsTheBasicAndTheUsedColours) {
    std::array<TRteColorEntry, RteColorEntries> palette{};
    palette[20].Used = 1;
    TIconToolBar bar;
    QComboBox box;
    box.addItem("old");
    bar.OnColorDropDown(&box);
    EXPECT_EQ(box.count(), 1) << "without a palette the box stays as it is";
    bar.SetFPPaletteEntries(palette.data());
    QWidget notABox;
    bar.OnColorDropDown(&notABox);
    bar.OnColorDropDown(&box);
    ASSERT_EQ(box.count(), 17);
    EXPECT_EQ(box.itemText(15), "15");
    EXPECT_EQ(box.itemText(16), "20");
    EXPECT_EQ(box.itemData(16).toInt(), 20);
}

TEST_F(RteRichTextLinks, RulersShowTheCursorParagraphOfTheFocusedControl) {
    // The second paragraph of A is indented and has a tab stop.
    A->SetCPPosition(12);
    A->Set_ParIndent(0, 720, 360);
    ASSERT_TRUE(A->SetTabPos(1440, tkLeft, 0));
    TTabSet tabs = A->Memo()->CPPar->Tabs;
    ASSERT_NE(tabs, 0u);

    TLogRuler ruler, vertical;
    A->SetRuler(&ruler);
    EXPECT_EQ(ruler.Linked, A.get());
    EXPECT_EQ(ruler.Header, A->GetHeader());
    EXPECT_TRUE(ruler.Logged("UpdateIntervall"));
    EXPECT_TRUE(ruler.Logged("SetIndent 0 720 360 0"));
    EXPECT_FALSE(ruler.Last("SetXOffset").empty());
    EXPECT_EQ(A->GetHeader()->TabSet, tabs) << "the ruler shows the paragraph's stops";
    EXPECT_EQ(A->CurrAttr()->Ruler(), &ruler);

    // B takes the focus with the rulers: they show B, the vertical ruler's marks are reset.
    B->SetRuler(&ruler);
    B->SetVRuler(&vertical);
    vertical.VMark1 = vertical.VMark2 = 5;
    ruler.Log.clear();
    Focus(*B);
    EXPECT_EQ(ruler.Linked, B.get());
    EXPECT_EQ(ruler.Header, B->GetHeader());
    EXPECT_TRUE(ruler.Logged("SetResolution 96"));
    EXPECT_TRUE(ruler.Logged("SetIndent 0 0 0 0"));
    EXPECT_EQ(ruler.PageWidth, 816) << "8.5 inches at 96 pixels per inch";
    int x = 0, w = 0;
    B->Memo()->GetParScreenXW(B->Memo()->CPPar, x, w);
    EXPECT_EQ(ruler.ParLeft, x);
    EXPECT_EQ(ruler.ParWidth, w);
    EXPECT_EQ(vertical.Editor, B.get());
    EXPECT_EQ(vertical.Header, B->GetHeader());
    EXPECT_EQ(vertical.VMark1, 0);
    EXPECT_EQ(vertical.VMark2, 0);

    // Zooming halves the page on the ruler and repaints both rulers.
    ruler.Log.clear();
    vertical.Log.clear();
    B->SetZooming(50);
    EXPECT_EQ(ruler.PageWidth, 408);
    EXPECT_TRUE(ruler.Logged("Invalidate"));
    EXPECT_TRUE(vertical.Logged("Invalidate"));

    // A goes: the rulers that show B keep B's header.
    A.reset();
    EXPECT_EQ(ruler.Header, B->GetHeader());
    EXPECT_EQ(ruler.Linked, B.get());
    // B goes: they are released.
    B.reset();
    EXPECT_EQ(ruler.Header, nullptr);
    EXPECT_EQ(ruler.Linked, nullptr);
    EXPECT_EQ(vertical.Header, nullptr);
}

TEST_F(RteRichTextLinks, ATableCellShowsItsTableAndNoStops) {
    A->SetCPPosition(0);
    A->AddTable(2, 1, true);
    TParagraph* cell = A->Memo()->FirstPar->Next;
    ASSERT_TRUE(cell && cell->Props.Has(paprIsTable));
    cell->Tabs = 1; // a stop the ruler does not show in a cell
    A->SetActivePar(cell);
    TLogRuler ruler;
    A->SetRuler(&ruler);
    EXPECT_EQ(A->GetHeader()->TabSet, 0u);
    const int table = TRteRTFText::FindParObjectTable(cell)->TableNumber;
    EXPECT_NE(table, 0);
    EXPECT_EQ(ruler.Last("SetIndent"), "SetIndent 0 0 0 " + std::to_string(table));
}

TEST_F(RteRichTextLinks, ALinkThatGoesIsForgotten) {
    auto ruler = std::make_unique<TLogRuler>();
    auto vertical = std::make_unique<TLogRuler>();
    auto bar = std::make_unique<TIconToolBar>();
    auto list = std::make_unique<TCustomActionList>();
    A->SetRuler(ruler.get());
    A->SetVRuler(vertical.get());
    A->SetToolBar(bar.get());
    A->SetActionList(list.get());
    ruler.reset();
    vertical.reset();
    bar.reset();
    list.reset();
    EXPECT_EQ(A->RteRuler(), nullptr);
    EXPECT_EQ(A->RteVertRuler(), nullptr);
    EXPECT_EQ(A->RteToolBar(), nullptr);
    EXPECT_EQ(A->ActionList(), nullptr);
    EXPECT_EQ(A->CurrAttr()->Ruler(), nullptr);
    EXPECT_EQ(A->CurrAttr()->VRuler(), nullptr);
    // Nothing is left that the control could reach.
    Focus(*A);
    A->Memo()->UpdateGUI(rteGuiCharAttr | rteGuiParAttr | rteGuiEditState | rteGuiRulerOffset);
    A->UpdateGUI(0);
}

// A form that owns the controls and their companions frees them in either order of creation; a
// companion freed before the form is forgotten by both controls, though components of one owner
// hear of each other through the owner only.
TEST(RteRichTextLinksOwned, AFormFreesControlsAndCompanionsInAnyOrder) {
    for (bool companionsFirst : {true, false}) {
        SCOPED_TRACE(companionsFirst ? "companions first" : "controls first");
        auto form = std::make_unique<TComponent>(nullptr);
        TRteRichText* a = nullptr;
        TRteRichText* b = nullptr;
        const auto controls = [&] {
            a = new TRteRichText(form.get());
            b = new TRteRichText(form.get());
        };
        if (!companionsFirst)
            controls();
        auto* ruler = new TLogRuler(form.get());
        auto* bar = new TIconToolBar(form.get());
        auto* list = new TCustomActionList(form.get());
        auto* action = new TZERozivBasicCustomAction(form.get());
        action->SetActionList(list);
        if (companionsFirst)
            controls();
        for (TRteRichText* e : {a, b}) {
            e->SetRuler(ruler);
            e->SetVRuler(ruler);
            e->SetToolBar(bar);
            e->SetActionList(list);
            e->SetFocusValues(false);
        }
        EXPECT_EQ(action->RtfEdit(), b);
        EXPECT_EQ(bar->UseCount, 2);

        delete b;
        EXPECT_EQ(action->RtfEdit(), nullptr);
        EXPECT_EQ(bar->Editor, nullptr);
        delete ruler;
        delete list;
        EXPECT_EQ(a->RteRuler(), nullptr);
        EXPECT_EQ(a->RteVertRuler(), nullptr);
        EXPECT_EQ(a->ActionList(), nullptr);
        a->SetFocusValues(false);
        a->UpdateGUI(0);
        EXPECT_EQ(bar->Editor, a);
        form.reset();
    }
}

TEST_F(RteRichTextLinks, IconMasks) {
    TIconToolBar bar;
    A->SetToolBar(&bar);
    // A whole group off disables icons 0 to 15 only.
    A->UpdateIcon(2048, 0, false);
    EXPECT_EQ(A->DisabledIcons[8], 0xFFFFu);
    EXPECT_FALSE(bar.Enabled[2048]);
    A->UpdateIcon(2048, 0, true);
    EXPECT_EQ(A->DisabledIcons[8], 0u);
    A->UpdateIcon(2048, 20, false);
    A->UpdateIcon(2048, 3, false);
    EXPECT_EQ(A->DisabledIcons[8], Bit(20) | Bit(3));
    A->UpdateIcon(2048, 20, true);
    EXPECT_EQ(A->DisabledIcons[8], Bit(3));

    EXPECT_TRUE(A->UpdateIconCheck(512, 31, true));
    EXPECT_EQ(A->CheckedIcons[2] & Bit(31), Bit(31));
    EXPECT_TRUE(bar.ShownDown(512 + 31));
    EXPECT_FALSE(A->UpdateIconCheck(512, 31, false));
    EXPECT_EQ(A->CheckedIcons[2] & Bit(31), 0u);
    EXPECT_TRUE(bar.ShownUp(512 + 31));
}

TEST_F(RteRichTextLinks, ActionsFollowTheIconsOfTheFocusedControl) {
    TCustomActionList list;
    int defaults = 0;
    list.OnUpdate = [&](TCustomAction*, bool& handled) {
        ++defaults;
        handled = true;
    };
    struct TCase {
        int Group, Number;
        bool Linked; // the action takes the masks
    };
    const TCase cases[] = {{768, 1, true}, {2048, 31, true}, {4096, 1, false}, {768, 32, false}};
    std::vector<std::unique_ptr<TZERozivBasicCustomAction>> actions;
    for (const TCase& c : cases) {
        actions.push_back(std::make_unique<TZERozivBasicCustomAction>());
        actions.back()->IconGroup = c.Group;
        actions.back()->IconNumber = c.Number;
        actions.back()->SetActionList(&list);
    }
    TCustomAction plain;
    plain.SetActionList(&list);
    ASSERT_EQ(list.ActionCount(), 5);

    A->SetActionList(&list);
    B->SetActionList(&list);
    Focus(*A);
    for (auto& a : actions)
        EXPECT_EQ(a->RtfEdit(), A.get()) << "the focus values link the list's actions";

    A->UpdateIcon(768, 1, false);
    A->UpdateIcon(2048, 31, true);
    A->UpdateIconCheck(2048, 31, true);
    defaults = 0;
    A->UpdateGUI(0);
    EXPECT_FALSE(actions[0]->Enabled);
    EXPECT_FALSE(actions[0]->Checked);
    EXPECT_TRUE(actions[1]->Enabled);
    EXPECT_TRUE(actions[1]->Checked);
    EXPECT_EQ(defaults, 2) << "icons beyond the masks are left to the list's default update";
    EXPECT_FALSE(actions[2]->Update());

    // B's masks come with B's focus; A going unlinks nothing of B's.
    Focus(*B);
    EXPECT_EQ(actions[0]->RtfEdit(), B.get());
    B->UpdateGUI(0);
    EXPECT_FALSE(actions[1]->Checked) << "B's mask, not A's";
    EXPECT_NE(A->CheckedIcons[8] & Bit(31), 0u);
    A.reset();
    EXPECT_EQ(actions[0]->RtfEdit(), B.get());
    B.reset();
    EXPECT_EQ(actions[0]->RtfEdit(), nullptr);
    EXPECT_FALSE(actions[0]->Update());

    // An action that goes leaves its list, a list that goes leaves its actions.
    actions[3].reset();
    EXPECT_EQ(list.ActionCount(), 4);
    {
        TCustomActionList shortLived;
        plain.SetActionList(&shortLived);
    }
    EXPECT_EQ(plain.ActionList(), nullptr);
}

TEST_F(RteRichTextLinks, TheEditStateShowsTheClipboardIconsAndTheWholeTextSelection) {
    TIconToolBar bar;
    A->SetToolBar(&bar);
    int events = 0;
    A->EditStateEvent = [&](TComponent*, bool, bool) { ++events; };

    A->SelectAll();
    A->UpdateGUI(0);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(A->CurrAttr()->Selected());
    EXPECT_TRUE(bar.ShownDown(768 + 4)) << "the whole text is selected";
    for (int icon : {1, 2, 5})
        EXPECT_TRUE(bar.Enabled[768 + icon]) << icon;

    struct TCase {
        int Pos, Len;
        bool Whole;
    };
    // "first line" CR "second line": 22 characters in all.
    for (const TCase& c :
         {TCase{0, 22, true}, TCase{0, 21, false}, TCase{1, 21, false}, TCase{3, 4, false}}) {
        A->SetSelPosLen(c.Pos, c.Len);
        A->DoEditStateEvent(A->IsSelected(), false);
        EXPECT_EQ(bar.ShownDown(768 + 4), c.Whole) << c.Pos << " " << c.Len;
    }

    // Nothing selected: copy, cut and unselect are off.
    A->SetSelPosLen(0, 0);
    A->DoEditStateEvent(false, true);
    for (int icon : {1, 2, 5})
        EXPECT_FALSE(bar.Enabled[768 + icon]) << icon;
    EXPECT_TRUE(bar.Enabled[768 + 3]) << "something to paste";
    EXPECT_NE(A->DisabledIcons[3] & Bit(1), 0u);

    // Inside an update bracket nothing is reported.
    events = 0;
    A->BeginUpdate();
    A->DoEditStateEvent(true, true);
    A->EndUpdate();
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(bar.Enabled[768 + 1]);

    // Without a toolbar or actions the masks stay, the event and the facade still hear it.
    A->SetToolBar(nullptr);
    A->DoEditStateEvent(true, false);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(A->CurrAttr()->Selected());
    EXPECT_NE(A->DisabledIcons[3] & Bit(1), 0u);
}

TEST_F(RteRichTextLinks, TheDeferredUpdateShowsZoomAndThePageOnTheVerticalRuler) {
    TIconToolBar bar;
    TLogRuler vertical;
    A->SetToolBar(&bar);
    A->SetVRuler(&vertical);

    A->SetAutoZoom(rteAutoZoomWidth);
    EXPECT_TRUE(bar.ShownDown(1280 + 3));
    EXPECT_TRUE(bar.ShownUp(1280 + 4));
    A->SetAutoZoom(rteAutoZoomOff);
    EXPECT_TRUE(bar.ShownUp(1280 + 3));
    A->SetZooming(100);

    // Without page layout the ruler spans the view.
    A->UpdateGUI(0);
    EXPECT_EQ(vertical.PageTop, 0);
    EXPECT_EQ(vertical.PageBottom, A->Memo()->ScreenHeight);

    // With page layout it spans the page in pixels, also when the engine works in twips.
    for (TRteScreenResMode mode : {rmNormal, rm1440}) {
        A->SetScreenResMode(mode);
        A->SetLayoutMode(rtelayLayout);
        A->UpdateGUI(0);
        EXPECT_EQ(vertical.PageBottom - vertical.PageTop, 1056) << "11 inches, mode " << int(mode);
        A->SetLayoutMode(rtelayNormal);
    }

    // The pending flags are taken: a second update has nothing more to do for the text.
    TLogRuler ruler;
    A->SetRuler(&ruler);
    A->Memo()->UpdateGUI(rteGuiRulerOffset);
    ruler.Log.clear();
    A->UpdateGUI(0);
    EXPECT_TRUE(ruler.Logged("SetXOffset " + std::to_string(ruler.XOffset)));
    EXPECT_EQ(A->Memo()->PendingGuiFlags, 0);
    ruler.Log.clear();
    A->UpdateGUI(0);
    EXPECT_FALSE(ruler.Logged("SetXOffset " + std::to_string(ruler.XOffset)));
}

TEST_F(RteRichTextLinks, TheRulerOffsetFollowsTheControl) {
    TLogRuler ruler;
    ruler.SetParentWidget(&Parent);
    ruler.SetBounds(0, 0, 640, 30);
    ruler.HandleNeeded();
    A->SetRuler(&ruler);
    Focus(*A);
    const int before = ruler.XOffset;
    EXPECT_GT(before, 0) << "the page starts right of the ruler's edge";
    A->SetBounds(30, 40, 300, 200);
    QApplication::processEvents();
    EXPECT_EQ(ruler.XOffset, before + 30);
    ruler.SetBounds(10, 0, 630, 30);
    QApplication::processEvents();
    A->SetRulerXOffset();
    EXPECT_EQ(ruler.XOffset, before + 20);
}

TEST_F(RteRichTextLinks, WhatARulerCalls) {
    Focus(*B);
    // A ruler of A gives A the focus.
    TRteSelNr selection = rtetParagraph;
    A->OnRulerSelection(nullptr, selection, "", 0);
    EXPECT_TRUE(A->GetFocused());
    EXPECT_EQ(selection, rtetNone);

    // A new tab set goes to the cursor paragraph, and is taken away again.
    const TTabSet stop = TTabSet(1) << A->GetHeader()->AddTab(2880, tkLeft);
    A->OnTabChange(nullptr, 0, stop);
    EXPECT_EQ(A->Memo()->CPPar->Tabs, stop);
    EXPECT_TRUE(A->Modified());
    A->OnTabChange(nullptr, 1, stop);
    EXPECT_EQ(A->Memo()->CPPar->Tabs, 0u);

    // A read-only control takes no tabs; inside an update bracket the selection stays.
    A->SetReadOnly(true);
    A->OnTabChange(nullptr, 0, stop);
    EXPECT_EQ(A->Memo()->CPPar->Tabs, 0u);
    selection = rtetParagraph;
    A->BeginUpdate();
    A->OnRulerSelection(nullptr, selection, "", 0);
    A->EndUpdate();
    EXPECT_EQ(selection, rtetParagraph);

    // A hidden control does not take the focus and leaves the report.
    Focus(*B);
    A->SetVisible(false);
    A->OnRulerSelection(nullptr, selection, "", 0);
    EXPECT_FALSE(A->GetFocused());
    EXPECT_EQ(selection, rtetParagraph);
}

// A ruler that paints its client area red and records the mouse.
class TRedRuler : public TLogRuler {
public:
    using TLogRuler::TLogRuler;
    TPoint Pressed{-1, -1};
    TMouseButton Button = mbMiddle;

protected:
    void Paint(TCanvas& canvas) override {
        canvas.Brush.SetColor(clRed);
        canvas.FillRect(TRect{0, 0, Width(), Height()});
    }
    void MouseDown(TMouseButton button, TShiftState, int x, int y) override {
        Button = button;
        Pressed = TPoint{x, y};
        throw Exception("a ruler's own fault stays in the ruler");
    }
};

TEST_F(RteRichTextLinks, CompanionsPaintAndHearTheMouseInTheirWindows) {
    TRedRuler ruler;
    TIconToolBar bar;
    EXPECT_FALSE(ruler.HandleAllocated()) << "no window until one is needed";
    for (TRteCompanionControl* c : std::initializer_list<TRteCompanionControl*>{&ruler, &bar}) {
        c->SetParentWidget(&Parent);
        c->HandleNeeded();
    }
    ruler.SetBounds(0, 0, 200, 30);
    bar.SetBounds(200, 0, 100, 30);
    QApplication::processEvents();
    const QImage shot = Parent.grab(QRect(0, 0, 300, 30)).toImage();
    EXPECT_EQ(QColor(shot.pixel(100, 15)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(250, 15)), ToQColor(clBtnFace))
        << "the default painting fills the background";
    const TPoint origin = ruler.ClientOrigin();
    const QPoint global = Parent.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(origin.X, global.x());
    EXPECT_EQ(origin.Y, global.y());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 7), ruler.Window()->mapToGlobal(QPointF(12, 7)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ruler.Window(), &press);
    EXPECT_EQ(ruler.Button, mbLeft);
    EXPECT_EQ(ruler.Pressed.X, 12);
    EXPECT_EQ(ruler.Pressed.Y, 7);

    ruler.SetVisible(false);
    EXPECT_FALSE(ruler.Window()->isVisible());
}

} // namespace
} // namespace kx
