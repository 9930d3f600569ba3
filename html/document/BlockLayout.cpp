// The layout of block boxes: content widths with "auto" margins, preferred widths, placing the box
// with its floats and positions, the stacking order of the content, and the layout of list items,
// rule holders and the body.
#include "html/document/BackgroundTiles.h"
#include "html/document/Block.h"

#include "html/document/HorzLine.h"
#include "html/document/IndentManager.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"
#include "html/document/TableBlock.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>

namespace kx {

namespace {

// Sets a pointer for as long as the guard lives; cleared also when layout raises.
class THookGuard {
public:
    // The destructor clears the hook instead of restoring an earlier value, so the pointer is null
    // once the guard ends.
    THookGuard(int*& hook, int* value) : FHook(hook) { FHook = value; }
    ~THookGuard() { FHook = nullptr; }
    THookGuard(const THookGuard&) = delete;
    THookGuard& operator=(const THookGuard&) = delete;

private:
    int*& FHook;
};

// Makes the block the current owner of the indent manager's records; the previous owner comes
// back at the end.
class TOwnerGuard {
public:
    // Saves the current owner before replacing it, so the destructor puts back exactly what was
    // there.
    TOwnerGuard(IndentManager& iMgr, const void* owner) : FIMgr(iMgr), FSaved(iMgr.CurrentID) {
        iMgr.CurrentID = owner;
    }
    ~TOwnerGuard() { FIMgr.CurrentID = FSaved; }
    TOwnerGuard(const TOwnerGuard&) = delete;
    TOwnerGuard& operator=(const TOwnerGuard&) = delete;

private:
    IndentManager& FIMgr;
    const void* FSaved;
};

bool IsPercentText(const TPropValue& v) {
    return v.IsText() && v.Text().find('%') != std::string::npos;
}

// Widths of both sides' borders and paddings.
int SideExtras(const TMarginArray& m) {
    return m[MI(BorderLeftWidth)] + m[MI(BorderRightWidth)] + m[MI(PaddingLeft)] + m[MI(PaddingRight)];
}

} // namespace

// Resolves the content width and any "auto" horizontal margins from autoCount, the number of autos
// found by ConvMargArray. The width is never below the cell's minimum width mn. The margins are
// written back into MargArray.
int TBlock::FindWidth(TCanvas& canvas, int aWidth, int /*aHeight*/, int autoCount) {
    int mn = 0, mx = 0;
    MyCell->MinMaxWidth(canvas, mn, mx);
    TMarginArray& m = MargArray;
    const int bp = SideExtras(m);
    int& ml = m[MI(MarginLeft)];
    int& mr = m[MI(MarginRight)];
    int w = m[MI(Width)];
    const int absLeft = Positioning == posAbsolute ? LeftP : 0;
    const bool autoWidth = w == AutoIndicator;
    // The lambda reads ml and mr when it is called, so it sees margins that were just zeroed.
    auto rest = [&] { return std::max(mn, aWidth - bp - ml - mr - absLeft); };
    switch (autoCount) {
    case 0:
        w = std::max(mn, w);
        break;
    case 1:
        if (autoWidth) {
            w = rest();
        } else {
            w = std::max(w, mn);
            // With a fixed width, an auto right margin takes the leftover (0 for floats), and an
            // auto left margin takes what remains after the right one. Example: aWidth=500, bp=20,
            // ml=10, w=200 gives mr=270.
            if (mr == AutoIndicator)
                mr = FloatLR != ANone ? 0 : std::max(0, aWidth - bp - ml - w);
            if (ml == AutoIndicator)
                ml = std::max(0, aWidth - bp - mr - w);
        }
        break;
    case 2:
        if (autoWidth) {
            if (ml == AutoIndicator)
                ml = 0;
            else
                mr = 0;
            w = rest();
        } else {
            w = std::max(w, mn);
            // Two auto margins around a fixed width centre it. Example: (500-200-20)/2 gives 140
            // on each side.
            ml = mr = std::max(0, aWidth - w - bp) / 2;
        }
        break;
    default:
        ml = mr = 0;
        w = rest();
        break;
    }
    // An "auto" the counting did not foresee counts as 0.
    if (ml == AutoIndicator)
        ml = 0;
    if (mr == AutoIndicator)
        mr = 0;
    return w;
}

// Converts the original margins against a width of 0 and a height of 400, with auto and null
// values counting as 0. Example: mn=50, mx=300, no width, 10 on each side gives min=70 and
// max=320. A fixed width makes max equal to min.
void TBlock::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    if (DisplayNone) {
        min = 0;
        max = 0;
        return;
    }
    int mn = 0, mx = 0;
    MyCell->MinMaxWidth(canvas, mn, mx);
    TMarginArray m{};
    int autoCount = 0;
    ConvMargArray(MargArrayO, 0, 400, EmSize, ExSize, BlockBorderStyle, autoCount, m);
    auto value = [](int v) { return v == AutoIndicator || v == IntNull ? 0 : v; };
    const int l = value(m[MI(MarginLeft)]) + m[MI(BorderLeftWidth)] + m[MI(PaddingLeft)];
    const int r = value(m[MI(MarginRight)]) + m[MI(BorderRightWidth)] + m[MI(PaddingRight)];
    const int w = value(m[MI(Width)]);
    min = std::max(mn, w) + l + r;
    max = w > 0 ? min : std::max(mx, w) + l + r;
}

// Lays out the box at y: it resolves margins, offsets and width, places the content by floats and
// list markers, and lays out the cell between temporary indents. Floats then go into the indent
// manager. It returns the height taken in the flow, which is 0 for floats and absolute blocks.
int TBlock::DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                      IndentManager& iMgr, int& maxWidth, int& curs) {
    if (DisplayNone) {
        SectionHeight = DrawHeight = ContentBot = DrawBot = 0;
        maxWidth = 0;
        return 0;
    }
    const int xGiven = x;
    YDraw = y;
    ClearAddon = iMgr.GetClearSpace(ClearAttr, y);
    StartCurs = curs;
    maxWidth = aWidth;

    int autoCount = 0;
    ConvMargArray(MargArrayO, aWidth, aHeight, EmSize, ExSize, BlockBorderStyle, autoCount, MargArray);
    TMarginArray& m = MargArray;
    TopP = m[MI(TopPos)];
    LeftP = m[MI(LeftPos)];
    if (Positioning == posRelative) {
        // An "auto" offset leaves the block where the flow puts it.
        if (TopP == AutoIndicator)
            TopP = 0;
        if (LeftP == AutoIndicator)
            LeftP = 0;
    } else if (Positioning == posAbsolute) {
        if (TopP == AutoIndicator)
            TopP = 0;
        if (LeftP == AutoIndicator)
            LeftP = 0;
        // An absolute block is placed by its offsets; its y is measured from the reference point.
        x = LeftP;
        y = TopP + yRef;
    }

    NewWidth = FindWidth(canvas, aWidth, aHeight, autoCount);
    // The cell keeps this indent manager; DrawTheList treats a cell without one as not laid out.
    MyCell->IMgr = &iMgr;
    TOwnerGuard owner(iMgr, this);
    const int bp = SideExtras(m);
    // A percentage width is limited to the room left after the margins, borders and paddings.
    if (IsPercentText(MargArrayO[MI(Width)]))
        NewWidth = std::min(NewWidth, aWidth - m[MI(MarginLeft)] - m[MI(MarginRight)] - bp);

    const int t = ClearAddon + y;
    // A negative top margin pulls the drawing top up.
    DrawTop = m[MI(MarginTop)] > 0 ? t : t + m[MI(MarginTop)];
    // A left float starts after any left float already at t. A right float ends at the right side,
    // or at aWidth, less its right margin, padding and border.
    if (FloatLR == ALeft)
        Indent = std::max(x, iMgr.LeftIndent(t)) + m[MI(MarginLeft)] + m[MI(PaddingLeft)] +
                 m[MI(BorderLeftWidth)] - x;
    else if (FloatLR == ARight)
        Indent = std::min(aWidth, iMgr.RightSide(t) - x) -
                 (m[MI(MarginRight)] + m[MI(PaddingRight)] + m[MI(BorderRightWidth)]) - NewWidth;
    else
        Indent = m[MI(MarginLeft)] + m[MI(PaddingLeft)] + m[MI(BorderLeftWidth)];
    x += Indent;
    if (IsListBlock) {
        // Room for the markers of the list's items.
        const int markerEdge = iMgr.LeftIndent(t) + 35;
        if (x < markerEdge) {
            const int d = markerEdge - x;
            Indent += d;
            NewWidth = std::max(0, NewWidth - d);
            x = markerEdge;
        }
    }

    ContentTop = t + m[MI(MarginTop)] + m[MI(PaddingTop)] + m[MI(BorderTopWidth)];
    // The indent records hold only during the cell's layout and are freed below.
    const int lr = iMgr.SetLeftIndent(x, ContentTop);
    const int rr = iMgr.SetRightIndent(x + NewWidth, ContentTop);
    ContentLeft = x;
    const int heightValue = m[MI(Height)];
    // The offered height is the explicit height, otherwise aHeight, otherwise blHt.
    const int offered = heightValue > 0 ? heightValue : (aHeight > 0 ? aHeight : blHt);

    // A relative block lays its content out shifted down by TopP and passes that top on as the
    // reference. An absolute block passes its padding-box corner.
    int yIn = ContentTop, xRefIn = xRef, yRefIn = yRef;
    if (Positioning == posRelative) {
        yIn = ContentTop + TopP;
        yRefIn = yIn;
    } else if (Positioning == posAbsolute) {
        xRefIn = LeftP + xRef + m[MI(MarginLeft)] + m[MI(BorderLeftWidth)];
        yRefIn = TopP + yRef + m[MI(MarginTop)] + m[MI(BorderTopWidth)];
    }
    int scrollWidth = 0;
    MyCell->DoLogicX(canvas, x, yIn, xRefIn, yRefIn, NewWidth, heightValue, offered, scrollWidth, curs);
    Len = curs - StartCurs;
    maxWidth = scrollWidth + m[MI(MarginLeft)] + m[MI(MarginRight)] + bp;
    // Positioned blocks drop the right margin and measure from LeftP instead of the given x.
    if (Positioning != posStatic)
        maxWidth = maxWidth - m[MI(MarginRight)] + LeftP - xGiven;

    // The TopP shift is taken back out, because the cell was laid out shifted. An explicit height
    // is the minimum.
    ClientContentBot = std::max(ContentTop, MyCell->tcContentBot - (Positioning == posRelative ? TopP : 0));
    if (ClientContentBot - ContentTop < heightValue)
        ClientContentBot = ContentTop + heightValue;
    ContentBot = ClientContentBot + m[MI(PaddingBottom)] + m[MI(BorderBottomWidth)] + m[MI(MarginBottom)];
    // DrawBot includes content that overflows the cell but not the bottom margin.
    DrawBot = std::max(ClientContentBot, MyCell->tcDrawBot) + m[MI(PaddingBottom)] + m[MI(BorderBottomWidth)];
    const int result = ContentBot - y;

    LayoutBackgroundImage(ParentSectionList, canvas, BGImage, NeedDoImageStuff);

    SectionHeight = result;
    iMgr.FreeLeftIndentRec(lr);
    iMgr.FreeRightIndentRec(rr);

    int flowHeight = result;
    if (FloatLR != ANone || Positioning == posAbsolute) {
        // Floats and absolutely positioned blocks take no room in the flow.
        DrawHeight = Positioning == posAbsolute ? 0 : result;
        if (FloatLR == ALeft)
            iMgr.UpdateBlock(
                y, x + NewWidth + m[MI(PaddingRight)] + m[MI(BorderRightWidth)] + m[MI(MarginRight)],
                DrawBot - y, ALeft);
        else if (FloatLR == ARight)
            iMgr.UpdateBlock(y, NewWidth + m[MI(MarginLeft)] + m[MI(MarginRight)] + bp, DrawBot - y, ARight);
        SectionHeight = 0;
        flowHeight = 0;
    } else {
        // A flow block's drawing height reaches down to any floats still below it.
        DrawHeight = std::max(result, iMgr.ImageBottom() - y);
    }
    // The stacking order is built only once, from the first layout.
    if (DrawList.empty())
        DrawSort();
    return flowHeight;
}

// Negative z-indexes come first, in ascending order, then zero in document order, then positives
// in ascending order. Inserting before the first larger value keeps ties in document order.
// Example: 2, -1, 0, 1, -3 gives -3, -1, 0, 1, 2.
void TBlock::DrawSort() {
    std::vector<TSectionBase*> negative, flow, positive;
    auto insert = [](std::vector<TSectionBase*>& list, TSectionBase* s) {
        auto it = std::find_if(list.begin(), list.end(),
                               [s](const TSectionBase* e) { return e->ZIndex > s->ZIndex; });
        list.insert(it, s);
    };
    for (int i = 0; i < MyCell->Count(); ++i) {
        TSectionBase* s = (*MyCell)[i];
        if (s->ZIndex < 0)
            insert(negative, s);
        else if (s->ZIndex == 0)
            flow.push_back(s);
        else
            insert(positive, s);
        if (auto* section = dynamic_cast<TSection*>(s))
            section->OwnerBlock = this;
    }
    DrawList = std::move(negative);
    DrawList.insert(DrawList.end(), flow.begin(), flow.end());
    DrawList.insert(DrawList.end(), positive.begin(), positive.end());
}

// ---------------------------------------------------------------------------------------------
// List items

int TBlockLI::DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                        IndentManager& iMgr, int& maxWidth, int& curs) {
    // A marker image that fails to load is dropped, so Draw1 falls back to the list style.
    if (Image) {
        Image->DrawLogic(ParentSectionList, canvas, nullptr, 100, 0);
        if (Image->Image == &ErrorBitMap())
            Image.reset();
    }
    FirstLineHt = 0;
    if (!ParentSectionList)
        return TBlock::DrawLogic(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr, maxWidth, curs);
    // While the content is laid out, the section list's FirstLineHtPtr points at FirstLineHt;
    // Draw1 draws the marker at that y. The guard clears the pointer even if layout throws.
    THookGuard hook(ParentSectionList->FirstLineHtPtr, &FirstLineHt);
    return TBlock::DrawLogic(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr, maxWidth, curs);
}

// ---------------------------------------------------------------------------------------------
// Rule holder

int THRBlock::FindWidth(TCanvas& /*canvas*/, int aWidth, int /*aHeight*/, int /*autoCount*/) {
    // Auto margins count as 0. An explicit width is capped at the room available; otherwise the
    // rule takes all of it, but never less than 15. Alignment adds the leftover to the left
    // margin. Example: 500 wide, 20 of extras, 200 centred gives 140.
    TMarginArray& m = MargArray;
    if (Positioning == posAbsolute)
        Align = JustifyType::Left;
    for (int i : {MarginLeft, MarginRight})
        if (m[MI(i)] == AutoIndicator)
            m[MI(i)] = 0;
    const int extras = m[MI(MarginLeft)] + m[MI(MarginRight)] + SideExtras(m);
    const int available = aWidth - extras;
    const int w = m[MI(Width)] > 0 ? std::min(m[MI(Width)], available) : std::max(15, available);
    if (Align != JustifyType::Left) {
        const int leftover = aWidth - w - extras;
        if (leftover > 0) {
            if (Align == JustifyType::Right)
                m[MI(MarginLeft)] += leftover;
            else if (Align == JustifyType::Centered)
                m[MI(MarginLeft)] += leftover / 2;
        }
    }
    if (MyHRule && ParentSectionList && !ParentSectionList->IsCopy)
        MyHRule->VSize = m[MI(Height)];
    return w;
}

// ---------------------------------------------------------------------------------------------
// Body

int TBodyBlock::DrawLogic(TCanvas& canvas, int /*x*/, int y, int /*xRef*/, int /*yRef*/, int aWidth,
                          int aHeight, int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
    YDraw = y;
    StartCurs = curs;
    int autoCount = 0;
    ConvMargArray(MargArrayO, aWidth, aHeight, EmSize, ExSize, BlockBorderStyle, autoCount, MargArray);
    TMarginArray& m = MargArray;
    for (int i : {MarginLeft, MarginRight})
        if (m[MI(i)] == AutoIndicator)
            m[MI(i)] = 0;
    // The body's width comes from the indent manager's width, not from aWidth, and its content
    // starts at x0 whatever x is given.
    NewWidth = iMgr.Width - (m[MI(MarginLeft)] + m[MI(MarginRight)] + SideExtras(m));
    const int x0 = m[MI(MarginLeft)] + m[MI(PaddingLeft)] + m[MI(BorderLeftWidth)];
    DrawTop = m[MI(MarginTop)];
    const int lr = iMgr.SetLeftIndent(x0, y);
    const int rr = iMgr.SetRightIndent(x0 + NewWidth, y);
    ContentTop = m[MI(MarginTop)] + y + m[MI(PaddingTop)] + m[MI(BorderTopWidth)];
    ContentLeft = x0;
    MyCell->IMgr = &iMgr;
    int scrollWidth = 0;
    // The cell is offered aHeight less the top and bottom margins.
    MyCell->DoLogicX(canvas, x0, ContentTop, 0, 0, NewWidth, aHeight - m[MI(MarginTop)] - m[MI(MarginBottom)],
                     blHt, scrollWidth, curs);
    Len = curs - StartCurs;
    const int e = std::max(ContentTop, MyCell->tcContentBot);
    ContentBot = e + m[MI(PaddingBottom)] + m[MI(BorderBottomWidth)] + m[MI(MarginBottom)];
    DrawBot = std::max(e, MyCell->tcDrawBot) + m[MI(PaddingBottom)] + m[MI(BorderBottomWidth)];
    // The body counts as visible everywhere.
    MyCell->tcDrawTop = 0;
    MyCell->tcContentBot = 999000;
    // The section height runs from y down to DrawBot plus the bottom margin.
    SectionHeight = DrawBot + m[MI(MarginBottom)] - y;
    iMgr.FreeLeftIndentRec(lr);
    iMgr.FreeRightIndentRec(rr);
    DrawHeight = std::max(SectionHeight, iMgr.ImageBottom() - y);
    // The reported width is never less than the indent manager's width.
    maxWidth = std::max(iMgr.Width, std::max(scrollWidth, NewWidth) + m[MI(MarginLeft)] + m[MI(MarginRight)]);
    if (DrawList.empty())
        DrawSort();
    return SectionHeight;
}

} // namespace kx
