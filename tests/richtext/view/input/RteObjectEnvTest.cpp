// The object environment and its sizing frame on a shown editor: objects put into the text and
// shrunk to the page, sizes given in proportion, the hit test's tolerance, deleting an object
// everywhere at once, the frame's handles, resizing by a handle, and moving by a frame drag.
#include "richtext/view/input/RteObjectEnv.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/input/RteFrameObject.h"

#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/TextObj.h"

#include "platform/graphics/Bitmap.h"

#include <QApplication>
#include <QMouseEvent>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kx {
namespace {

// An object whose contents have no size.
class TEmptyObject : public TRteObject {
public:
    // Both contents sides are zero, so a side derived from the contents proportions has nothing to
    // scale by; the -1 test uses this to show that the given side is kept.
    TEmptyObject() : TRteObject(nullptr) {}
    int ContentsWidth() override { return 0; }
    int ContentsHeight() override { return 0; }
};

// Each test gets a real, shown editor in a 520 x 420 parent, so painting, the object frame and
// mouse events run as they do on screen; object rectangles exist only after Paint.
class TObjectEnv : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before any Picture call, which asks for an object class by the .BMP extension.
        RteObjectsInit();
        Parent.resize(520, 420);
        E.SetParentWidget(&Parent);
        E.SetBounds(0, 0, 500, 400);
        E.SetLoadFormat("ANSI");
        // The parent is shown and the handle made before the text is set, and pending events are
        // processed last, so the window exists and is laid out when a test starts.
        Parent.show();
        E.HandleNeeded();
        // The ANSI load splits at each line feed, giving three paragraphs; the deletion test puts
        // a second object character into paragraph 2.
        E.SetAsString("first line\nsecond line\nthird line");
        E.SetCPPosition(0);
        QApplication::processEvents();
    }
    TRteRTFTextInput& M() { return *E.Memo(); }
    TRteObjectEnv& Env() { return *E.TextObjects(); }
    QWidget* View() { return E.Window()->viewport(); }
    // A picture object of w x h pixels (15 twips each).
    std::unique_ptr<TRteObject> Picture(int w, int h) {
        // dynamic_cast to a reference throws std::bad_cast if the object made for the .BMP
        // extension is not an image object.
        std::unique_ptr<TRteObject> o = RteCreateObjectForExtension(&E, ".BMP");
        TBitmap bitmap;
        bitmap.SetSize(w, h);
        dynamic_cast<TRteOImageObject&>(*o).Assign(static_cast<const TGraphic&>(bitmap));
        // The object takes its contents size at 15 twips a pixel, so Picture(200, 100) measures
        // 3000 x 1500 twips.
        o->SetWidthTW(o->ContentsWidth());
        o->SetHeightTW(o->ContentsHeight());
        return o;
    }
    // The synchronous repaint fills ObjectRects, the painted pixel rectangles that Painted
    // searches; any test that needs an object's place on screen paints first.
    void Paint() {
        E.Refresh();
        View()->repaint();
        QApplication::processEvents();
    }
    // Null when the entry was not painted in the last Paint.
    const TRteObjectRect* Painted(const TTextObj* e) {
        for (const TRteObjectRect& r : M().ObjectRects)
            if (r.Obj == e)
                return &r;
        return nullptr;
    }
    // Counts object characters rather than entries, so one object shown twice counts two.
    int ObjectChars() {
        int n = 0;
        for (TParagraph* p = M().FirstPar; p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next)
                for (int i = 0; i < l->Len; ++i)
                    n += l->Chars[std::size_t(i)] == RteObjectChar;
        return n;
    }
    // A positioned picture, painted and framed.
    TTextObj* FramedPicture(int w, int h) {
        // InsertAtXY places the object at 60,30 and returns its entry number; painting comes
        // before selecting so the frame can go around the painted rectangle.
        const int n = Env().InsertAtXY(Picture(w, h), 60, 30);
        TTextObj* e = M().TxtObjGet(n);
        Paint();
        M().SelectTextObject(e);
        return e;
    }
    TRteFrameObject& Frame() { return *Env().Frame(); }
    void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        // A release holds no buttons, and a move reports no changed button while still holding the
        // given one, which is how a drag looks.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Declared before E, so E is destroyed first, while its parent widget still exists.
    QWidget Parent;
    TRteRichText E;
};

TEST_F(TObjectEnv, AnObjectLargerThanThePageShrinksToItsTextAreaKeepingItsProportions) {
    struct TCase {
        int PageW, PageH; // the page; margins of 1440 on every side
        int W, H;         // the object, twips
        int ExpectW, ExpectH;
    };
    // Text area: 11880 - 2 x 1440 = 9000 wide and 16000 - 2880 = 13120 high. Too wide: 20000 x
    // 10000 becomes 9000 wide and 10000 x 9000 / 20000 = 4500 high. Too high: 13120 high and 1000
    // x 13120 / 30000 = 437.3 wide, kept as 437. A 2880 page leaves 0 room, and the size stays.
    const TCase cases[] = {
        {11880, 16000, 20000, 10000, 9000, 4500}, // too wide
        {11880, 16000, 1000, 30000, 437, 13120},  // too high
        {11880, 16000, 3000, 1500, 3000, 1500},   // fits
        {2880, 2880, 20000, 10000, 20000, 10000}, // a page without room changes nothing
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.W);
        E.Set_PageSize(1440, 1440, 1440, 1440, c.PageW, c.PageH);
        std::unique_ptr<TRteObject> o = Picture(10, 10);
        o->SetWidthTW(c.W);
        o->SetHeightTW(c.H);
        // Insert puts the object at the cursor as a character, and the size is checked on the
        // entry it returns.
        const int n = Env().Insert(std::move(o));
        const TTextObj* e = M().TxtObjGet(n);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Anchor, rteotChar);
        EXPECT_EQ(e->WidthTW, c.ExpectW);
        EXPECT_EQ(e->HeightTW, c.ExpectH);
    }
    // One object character per case, four cases, and none removed.
    EXPECT_EQ(ObjectChars(), 4);
}

TEST_F(TObjectEnv, AGivenSideOfMinusOneFollowsTheOtherInTheContentsProportions) {
    struct TCase {
        int W, H, ExpectW, ExpectH;
    };
    // Contents of 200 x 100 pixels.
    for (const TCase& c :
         {TCase{1440, -1, 1440, 720}, TCase{-1, 720, 1440, 720}, TCase{600, 900, 600, 900}}) {
        SCOPED_TRACE(c.W);
        // Against the 3000 x 1500 twips contents: 1440 and -1 give 1440 x 1500 / 3000 = 720 high,
        // -1 and 720 give 720 x 3000 / 1500 = 1440 wide, and two given sides are kept as they are.
        const int n = Env().InsertNameLinkWH(Picture(200, 100), "", "", 0, c.W, c.H);
        const TTextObj* e = M().TxtObjGet(n);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->WidthTW, c.ExpectW);
        EXPECT_EQ(e->HeightTW, c.ExpectH);
        EXPECT_FALSE(Env().SizeGiven) << "the size serves one insert";
    }
    // Contents without a size leave the other side alone instead of dividing by zero.
    const int n = Env().InsertNameLinkWH(std::make_unique<TEmptyObject>(), "", "", 0, 1440, -1);
    // An entry number of 0 means nothing was inserted, as the read-only case shows.
    ASSERT_NE(n, 0);
    EXPECT_EQ(M().TxtObjGet(n)->WidthTW, 1440);
}

TEST_F(TObjectEnv, RefusedChangesAndForeignGraphicsInsertNothing) {
    E.SetReadOnly(true);
    // A read-only editor refuses the insert: 0 comes back and no entry is made.
    EXPECT_EQ(Env().Insert(Picture(10, 10)), 0);
    EXPECT_TRUE(M().TextObjList.empty());
    E.SetReadOnly(false);
    // A bitmap becomes a picture object holding a copy; a component that is no object raises.
    TBitmap bitmap;
    bitmap.SetSize(48, 24);
    // The bitmap's size sets the object's, 48 pixels x 15 = 720 twips; the name and tag are stored
    // with the entry.
    const int n = Env().InsertName(bitmap, "pic", 7);
    ASSERT_NE(n, 0);
    EXPECT_EQ(M().TxtObjGet(n)->WidthTW, 720);
    EXPECT_EQ(Env().FindName("pic"), M().TxtObjGet(n)->Obj);
    EXPECT_EQ(M().TxtObjGet(n)->Tag, 7);
    try {
        // The exception comes from Insert itself; reaching FAIL means a plain component was
        // accepted.
        Env().Insert(std::make_unique<TComponent>(nullptr));
        FAIL() << "only objects go into the text";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot use other objects than of type TRteObject.");
    }
}

TEST_F(TObjectEnv, AClickJustBesideAnObjectStillHitsIt) {
    TTextObj* e = M().TxtObjGet(Env().InsertAtXY(Picture(40, 20), 80, 60));
    ASSERT_TRUE(e);
    // InsertAtXY anchors to the paragraph, unlike Insert's character anchor.
    EXPECT_EQ(e->Anchor, rteotPar);
    Paint();
    const TRteObjectRect* r = Painted(e);
    ASSERT_TRUE(r) << "the positioned object was painted";
    struct TCase {
        int Dx, Dy;
        bool Hit;
    };
    // Each pair probes one side just inside and just outside. Together they put the hit area from
    // X - 1 to X + Width across and from Y - 3 to Y + Height + 2 down.
    const TCase cases[] = {
        {5, -2, true},
        {5, -3, true},
        {5, -4, false}, // above
        {-1, 5, true},
        {-2, 5, false}, // left of it
        {r->Width, 5, true},
        {r->Width + 1, 5, false}, // right of it
        {5, r->Height + 2, true},
        {5, r->Height + 3, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Dx) + "," + std::to_string(c.Dy));
        // TextObjectAtXY takes the same view coordinates as the painted rectangle and gives null
        // off the object.
        EXPECT_EQ(Env().TextObjectAtXY(r->X + c.Dx, r->Y + c.Dy), c.Hit ? e : nullptr);
    }
}

TEST_F(TObjectEnv, DeletingAnObjectTakesEveryCharacterShowingItInOneUndoLevel) {
    const int n = Env().Insert(Picture(20, 10));
    // The same object shown a second time, in another paragraph.
    TAttr a = M().ActAttr;
    a.Style.Include(afsIsObject);
    a.ObjectNo = std::uint16_t(n);
    M().InsertTextAt(M().GetParagraph(2), 0, std::u32string(1, RteObjectChar), &a);
    ASSERT_EQ(ObjectChars(), 2);
    // Undo recording is switched on and the buffer cleared, so the undo kind checked later comes
    // from the deletion alone.
    TRteEditOptions options = E.EditOptions();
    options.Include(rteStreamUndoOperation);
    E.SetEditOptions(options);
    M().UndoBufferClear(nullptr);

    // Selecting the object sets SelectedObjectNo, which the Delete key then acts on.
    M().SelectTextObject(M().TxtObjGet(n));
    ASSERT_EQ(M().SelectedObjectNo, n);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes to the editor's window, the same path a real key press takes.
    QApplication::sendEvent(E.Window(), &del);
    EXPECT_EQ(ObjectChars(), 0);
    EXPECT_TRUE(M().TextObjList.empty());
    EXPECT_EQ(M().SelectedObjectNo, 0);
    EXPECT_EQ(M().GetUndoKind(), rteutDeleteObject);

    // Both characters and the entry return with one Undo; had the deletion taken two levels, the
    // kind afterwards would not be rteutNone.
    E.Undo();
    EXPECT_EQ(ObjectChars(), 2);
    EXPECT_FALSE(M().TextObjList.empty());
    EXPECT_EQ(M().GetUndoKind(), rteutNone) << "one undo took the whole deletion back";
}

TEST_F(TObjectEnv, TheFrameShowsTheHandlesTheEditOptionsAllow) {
    TTextObj* e = FramedPicture(40, 20);
    ASSERT_TRUE(Frame().isVisible());
    EXPECT_EQ(Frame().parentWidget(), View());
    const TRteObjectRect* r = Painted(e);
    ASSERT_TRUE(r);
    // Four pixels around the painted rectangle on each side, so the frame is 8 pixels larger each
    // way.
    EXPECT_EQ(Frame().geometry(), QRect(r->X - 4, r->Y - 4, r->Width + 8, r->Height + 8));

    auto shown = [&] {
        std::string s;
        for (int i = 0; i < 8; ++i)
            s += Frame().Icon(TRteObjectEnvIconType(i))->isVisibleTo(&Frame()) ? '1' : '0';
        return s;
    };
    // In handle order: top left, top middle, top right, right middle, bottom right, bottom
    // middle, bottom left, left middle.
    struct TCase {
        TRteEditOptions Options;
        const char* Handles;
    };
    // Read bit i as handle i in the order above. Width alone shows the two side middles (3 and 7),
    // height alone the top and bottom middles (1 and 5), and keep-ratio alone the four corners.
    const TCase cases[] = {
        {{rteObjectResizingWidth, rteObjectResizingHeight, rteObjectResizingKeepRatio}, "11111111"},
        {{rteObjectResizingWidth}, "00010001"},
        {{rteObjectResizingHeight}, "01000100"},
        {{rteObjectResizingKeepRatio}, "10101010"},
        {{}, "00000000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Handles);
        // The frame is hidden before the options change and shown after, so the handles reflect
        // the options in force at ShowFrame.
        Env().HideFrame();
        E.SetEditOptions(c.Options);
        Env().ShowFrame(e);
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_EQ(shown(), c.Handles);
    }
    // Selecting nothing (as a click elsewhere does) takes the frame away for good.
    M().SelectTextObject(e);
    EXPECT_TRUE(Frame().isVisible());
    M().SelectTextObject(nullptr);
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(Env().GetSelected(), nullptr);
    // With rteHideObjectFrame no frame is shown at all.
    Env().HideFrame();
    TRteViewOptions view = E.ViewOptions();
    view.Include(rteHideObjectFrame);
    E.SetViewOptions(view);
    Env().ShowFrame(e);
    EXPECT_FALSE(Frame().isVisible());
}

TEST_F(TObjectEnv, ACornerDragKeepsTheObjectsProportions) {
    TTextObj* e = FramedPicture(80, 40);
    auto* object = dynamic_cast<TRteObject*>(e->Obj);
    ASSERT_TRUE(object);
    const QRect before = Frame().geometry();
    TRteFrameObjectIcon* corner = Frame().Icon(ohBottomRight);
    const QPoint p0(300, 300);
    // Down records the start point, each move resizes only the frame, and the object takes the new
    // size on SizerMouseUp.
    Frame().SizerMouseDown(corner, p0);
    Frame().SizerMouseMove(corner, p0 + QPoint(30, 10));
    // The smaller movement grows both sides, then the width follows the proportions (2 : 1).
    const QRect after = Frame().geometry();
    // The bottom-right handle keeps the top left fixed. The 10-pixel vertical movement wins over
    // the 30-pixel one, and the inner width (the frame minus 8 border pixels) becomes twice the
    // inner height.
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_EQ(after.height(), before.height() + 10);
    EXPECT_EQ(after.width(), 8 + 2 * (after.height() - 8));
    EXPECT_TRUE(Frame().KeepRatio());
    Frame().SizerMouseUp(corner, p0 + QPoint(30, 10));
    // Inner pixels times 15 give the twips.
    EXPECT_EQ(object->GetHeightTW(), (after.height() - 8) * 15);
    EXPECT_EQ(object->GetWidthTW(), 2 * object->GetHeightTW());
    EXPECT_EQ(e->HeightTW, object->GetHeightTW());
}

TEST_F(TObjectEnv, HandleDragsStopAtTheirSmallestSizes) {
    TTextObj* e = FramedPicture(80, 40);
    // The right-middle handle never makes the frame narrower than 16 pixels.
    TRteFrameObjectIcon* right = Frame().Icon(ohRightMiddle);
    // Dragging 200 pixels left clamps the frame at 16 pixels. Taking the 4-pixel border off each
    // side leaves 8 inner pixels, and 8 x 15 = 120 twips.
    Frame().SizerMouseDown(right, QPoint(300, 300));
    Frame().SizerMouseMove(right, QPoint(100, 300));
    EXPECT_EQ(Frame().width(), 16);
    Frame().SizerMouseUp(right, QPoint(100, 300));
    EXPECT_EQ(e->WidthTW, 8 * 15);

    // A horizontal line may become 8 pixels high, and keeps at least 10 twips.
    const int n = Env().InsertAtXY(std::make_unique<TRteOHorzLine>(nullptr), 20, 120);
    TTextObj* line = M().TxtObjGet(n);
    Paint();
    M().SelectTextObject(line);
    ASSERT_TRUE(Frame().isVisible());
    TRteFrameObjectIcon* bottom = Frame().Icon(ohBottomMiddle);
    EXPECT_TRUE(bottom->isVisibleTo(&Frame()));
    EXPECT_FALSE(Frame().Icon(ohRightMiddle)->isVisibleTo(&Frame())) << "a line is as wide as the page";
    // Dragging 200 pixels up clamps the frame at 8 pixels, which leaves no inner height, yet the
    // object's height comes out as 10 twips.
    Frame().SizerMouseDown(bottom, QPoint(300, 300));
    Frame().SizerMouseMove(bottom, QPoint(300, 100));
    EXPECT_EQ(Frame().height(), 8);
    Frame().SizerMouseUp(bottom, QPoint(300, 100));
    EXPECT_EQ(dynamic_cast<TRteObject*>(line->Obj)->GetHeightTW(), 10);
}

TEST_F(TObjectEnv, AFrameDragRightAfterADoubleClickMovesNothing) {
    TTextObj* e = FramedPicture(40, 20);
    std::vector<bool> edits;
    E.SetOnTextObjectEdit([&](TComponent* sender, TTextObj* entry, TRteObject*, bool editing) {
        EXPECT_EQ(sender, &E);
        EXPECT_EQ(entry, e);
        edits.push_back(editing);
    });
    // The first click's press and release come before the time is taken, and the double click
    // after it; the time marks the start of the 300 ms window.
    Send(&Frame(), QEvent::MouseButtonPress, QPoint(10, 10));
    Send(&Frame(), QEvent::MouseButtonRelease, QPoint(10, 10));
    const std::int64_t clicked = TRteFrameObject::NowMs();
    Send(&Frame(), QEvent::MouseButtonDblClick, QPoint(10, 10));
    Send(&Frame(), QEvent::MouseButtonRelease, QPoint(10, 10));
    // The double click hands the object to the edit event once, with editing false.
    EXPECT_EQ(edits, std::vector<bool>{false}) << "a picture does not edit itself";
    EXPECT_FALSE(Frame().isVisible()) << "the double click hides the frame";

    // Dragging the frame within 300 ms moves nothing (as far as this machine got the drag there
    // in time).
    auto drag = [&] {
        // Reselects every time, since the double click hid the frame.
        M().SelectTextObject(e);
        Send(&Frame(), QEvent::MouseButtonPress, QPoint(10, 10));
        Send(&Frame(), QEvent::MouseMove, QPoint(10, 50));
        Send(&Frame(), QEvent::MouseButtonRelease, QPoint(10, 50));
    };
    auto top = [&] {
        Paint();
        const TRteObjectRect* r = Painted(e);
        // Gives -1 when the object was not painted.
        return r ? r->Y : -1;
    };
    const int y0 = top();
    drag();
    // Checked only when the drag came within 300 ms; a slow machine may get there later, and then
    // nothing is asserted.
    if (TRteFrameObject::NowMs() - clicked < 300) {
        EXPECT_EQ(top(), y0);
    }
    // Later the same drag moves the object 40 pixels down.
    QThread::msleep(320);
    drag();
    // The press at y 10 and the release at y 50 give 40 pixels, with one pixel of difference
    // allowed.
    EXPECT_NEAR(top() - y0, 40, 1);
}

TEST_F(TObjectEnv, ARightPressOnTheFrameReachesTheEditorAtItsOwnPoint) {
    FramedPicture(40, 20);
    std::vector<QPoint> presses;
    E.OnMouseDown = [&](TComponent*, TMouseButton button, TShiftState, int x, int y) {
        EXPECT_EQ(button, mbRight);
        presses.emplace_back(x, y);
    };
    const QPoint inFrame(6, 7);
    // The frame's parent is the view, so adding the frame's position to the point inside it gives
    // the view point. A frame at 56,26 with a press at 6,7 reaches OnMouseDown as 62,33.
    Send(&Frame(), QEvent::MouseButtonPress, inFrame, Qt::RightButton);
    Send(&Frame(), QEvent::MouseButtonRelease, inFrame, Qt::RightButton);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0], Frame().pos() + inFrame);
    // A right press does not start moving the frame.
    EXPECT_FALSE(Frame().Moving());
}

TEST_F(TObjectEnv, PairedObjectsFindTheirPartnerAtTheSameDepth) {
    // Opening and closing tags: [a [b b] a].
    auto tag = [&](bool opening) {
        auto field = std::make_unique<TRteTagField>(nullptr);
        // An opening tag has its corners on the right and a closing tag on the left; the four are
        // inserted in the order a, b, b, a.
        field->SetBoxOpt(opening ? TRteTagField::rtefoCornersRight : TRteTagField::rtefoCornersLeft);
        return Env().Insert(std::move(field));
    };
    const int a1 = tag(true), b1 = tag(true), b2 = tag(false), a2 = tag(false);
    M().ReformatAll();
    EXPECT_EQ(Env().TextObjectFindClosing(M().TxtObjGet(a1), false), M().TxtObjGet(a2));
    // The inner b pairs with its own closing tag, not with a's, and passing true also leaves a
    // selection, as the next check shows.
    EXPECT_EQ(Env().TextObjectFindClosing(M().TxtObjGet(b1), true), M().TxtObjGet(b2));
    EXPECT_TRUE(M().Selected());
    EXPECT_EQ(Env().TextObjectFindClosing(M().TxtObjGet(b2), false), nullptr)
        << "a closing tag has no partner";
}

TEST_F(TObjectEnv, ClearingZoomingAndLeavingTheBodyTakeTheFrameAway) {
    // Clearing frees the framed object: a frame left behind would point at freed memory.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"zoom", [&] { E.SetZooming(150); }},
        {"header", [&] { E.SetWorkOnText(rteHeader); }},
        {"clear", [&] { E.Clear(); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        // Each case starts from the body, since the header case leaves the editor working on the
        // header.
        E.SetWorkOnText(rteBody);
        FramedPicture(40, 20);
        ASSERT_TRUE(Frame().isVisible());
        act();
        // Each action must both hide the frame and drop the framed entry.
        EXPECT_FALSE(Frame().isVisible());
        EXPECT_EQ(Env().FramedEntry(), nullptr);
    }
}

} // namespace
} // namespace kx
