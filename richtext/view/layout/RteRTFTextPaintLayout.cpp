// The layout passes: the whole text from scratch, the paragraphs an edit marked, single paragraphs
// and the header and footer texts, each followed by the vertical placement of the lines. Every pass
// restores the engine's busy flags on every way out, so that a failure leaves the engine usable.
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"

#include <algorithm>

namespace kx {

namespace {

// Sums the heights of the paragraph's lines.
int ParHeight(const TParagraph* p) {
    int h = 0;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
        h += l->Height;
    return h;
}

// Places the paragraph's lines one below the other from y; returns their height.
int StackLines(TParagraph* p, int y) {
    int s = 0;
    for (TLine* l = p->FirstLine; l; l = l->Next) {
        // Each line's Y is absolute, so the next paragraph starts at y plus the returned height.
        l->Y = y + s;
        s += l->Height;
    }
    return s;
}

// Marks the objects of a paragraph that layout does not measure as still in use.
void MarkObjectsUsed(TRteRTFText& store, const TParagraph* p) {
    // Only characters that are the object character and carry afsIsObject count, so
    // TxtObjDeleteUnused keeps their objects.
    for (const TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Len && l->HasAttrs(); ++i)
            if (l->Chars[std::size_t(i)] == RteObjectChar && l->Attrs[std::size_t(i)].Style.Has(afsIsObject))
                store.TxtObjMarkAsUsed(l->Attrs[std::size_t(i)].ObjectNo);
}

} // namespace

bool TRteRTFTextPaint::HasPositionedObjects() {
    // True when the current part has a paragraph-anchored object that text wraps around.
    for (const TTextObj& e : TextObjList)
        if (e.Anchor == rteotPar && e.Wrap != rtewrNone && e.Part == WorkOn)
            return true;
    return false;
}

TRteLayoutCounters& TRteRTFTextPaint::LayoutCounters() {
    // One set of counters for the process, shared by all engines.
    static TRteLayoutCounters counters;
    return counters;
}

// Breaks every paragraph from scratch. While suspended it only marks the layout stale, and it does
// nothing while waiting or while another pass runs.
void TRteRTFTextPaint::ReformatAll() {
    if (LayoutLocked || !HasLayout())
        return;
    InitHiddenTextAttrStyle();
    // Used flags are cleared first, so that objects met during layout are marked again and
    // TxtObjDeleteUnused removes the rest.
    if (!KeepTextObjects)
        TxtObjDeleteUsedFlag();
    ReformatSpecial();
    if (LayoutSuspended)
        LayoutStale = true;
    if (PaintMode.Has(prWait) || LayoutSuspended || DeferTopOffset || LayoutBusy)
        return;
    int count = 0;
    LayoutStale = false;
    // A pass over a text, not over the empty paragraph of a cleared document.
    if (FirstPar && (FirstPar->Next || (FirstPar->FirstLine && FirstPar->FirstLine->Len > 0)))
        ++LayoutCounters().FullLayouts;
    {
        // TValueScope restores LayoutBusy on every way out of this block.
        TValueScope<bool> busy(LayoutBusy, true);
        Header()->ReCalculateTabs();
        // Plain text has one font, the current attribute's: its widths break every line.
        if (!IsRich())
            SetGlobalVar(ActAttr);
        int y = 0;
        for (TParagraph* p = FirstPar; p; p = p->Next) {
            ++count;
            if (p->Props.Has(paprHidden))
                MarkObjectsUsed(*this, p);
            InitializePar(p);
            reformat_par(p, false);
            if (SequentialLayout) {
                const int h = StackLines(p, y);
                // A left paragraph adds no height, so the next paragraph starts at the same y.
                if (!p->Props.Has(paprIsLeftPar)) {
                    y += h;
                    // Sequential layout stops once y passes four view heights: with LogHeight 800,
                    // after y exceeds 3200.
                    if (4 * LogHeight < y && p->Next) {
                        // The rest keeps its old lines, and its objects.
                        for (TParagraph* rest = p->Next; rest; rest = rest->Next)
                            MarkObjectsUsed(*this, rest);
                        break;
                    }
                }
            }
        }
        Set_TopOffset(nullptr);
        if (!KeepTextObjects) {
            for (TTextObj& e : TextObjList)
                if (e.Anchor == rteotPar && e.Part == WorkOn && e.AnchorIndex >= 0 && e.AnchorIndex <= count)
                    e.Used = true;
            TxtObjDeleteUnused();
        }
    }
    // The hooks run after LayoutBusy is restored.
    if (LayoutChangedHook)
        LayoutChangedHook();
    if (CPChangedHook)
        CPChangedHook();
    UpdateGUI(1);
}

// One pass over the paragraphs; true means the scroll range changed the view's width and a pass
// over all paragraphs is needed.
bool TRteRTFTextPaint::ReformatPass(bool measure, bool all, bool objects, int parCount) {
    int y = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        if (objects && p->FirstLine)
            p->FirstLine->Y = y;
        // In sequential layout, paragraphs reaching down to the scroll position are broken even
        // when not marked.
        const bool visible = SequentialLayout && y + ParHeight(p) >= ScrollY;
        if (p->Props.Has(paprMustReformat) || all || visible) {
            if (measure)
                InitializePar(p);
            reformat_par(p, true);
        }
        // The gauge moves only for more than 100 paragraphs, as Reformat opens it only then.
        if (parCount > 100)
            RteGaugeInc(1);
        if (WordWrap || SequentialLayout || objects) {
            const int h = StackLines(p, y);
            if (!p->Props.Has(paprIsLeftPar))
                y += h;
        }
        // Sequential layout stops after a third of a view height below the view: with LogHeight
        // 900, once y passes 1200.
        if (SequentialLayout && LogHeight + LogHeight / 3 < y)
            break;
    }
    // A pass over all paragraphs always returns false, so Reformat runs at most two passes before
    // the object pass.
    if (!all && WordWrap && (VScrollRangeHook || Host())) {
        TextHeight = y;
        TextHeightPixels = TwipToScreen(y);
        // The view's width changed when a scroll bar came or went: everything is broken again.
        return DoSetVScrollRange();
    }
    return false;
}

void TRteRTFTextPaint::Reformat(bool measure) {
    if (ReformatBusy || PaintMode.Has(prWait) || LayoutLocked || LayoutSuspended)
        return;
    InitHiddenTextAttrStyle();
    const int count = Count_Par(FirstPar, nullptr);
    const bool objects = HasPositionedObjects();
    // The caller's hold is read before the scope sets it, so cursor, hooks and repaint follow only
    // when the caller was not holding paint.
    const bool hold = PaintHold;
    {
        TValueScope<bool> defer(DeferTopOffset, true);
        TValueScope<bool> paintHold(PaintHold, true);
        TValueScope<bool> busy(ReformatBusy, true);
        // The destructor closes the gauge on every way out, exceptions included.
        struct TGauge {
            TRteRTFTextPaint& E;
            bool On;
            ~TGauge() {
                if (On)
                    E.RteGaugeOut();
            }
        } gauge{*this, count > 100};
        if (gauge.On)
            RteGaugeIn(count);
        if (ReformatPass(measure, false, objects, count))
            ReformatPass(measure, true, objects, count);
        if (measure && objects) {
            // The objects have their places now: the text beside them is broken once more.
            {
                // Placement is forced once here, so that the objects have places before the text
                // beside them is broken again.
                TValueScope<bool> placeNow(DeferTopOffset, false);
                Set_TopOffset(nullptr);
            }
            for (TParagraph* p = FirstPar; p; p = p->Next)
                p->Props.Include(paprMustReformat);
            ReformatPass(false, false, objects, 0);
        }
    }
    // The scopes have restored DeferTopOffset, so the final placement runs unless the caller still
    // defers it.
    Set_TopOffset(nullptr);
    if (!hold) {
        ShowCursor();
        if (CPChangedHook)
            CPChangedHook();
        UpdateGUI(3);
        RePaint();
    }
    if (!EditBoxModes.Empty()) {
        SetTopOffset();
        TestNowTextSize();
    }
}

void TRteRTFTextPaint::ReformatText(bool measure) {
    // The store changed the text: the edit box is tested against it.
    FSizeTestPending = true;
    FSizeTestRequested = true;
    // Without a cursor, it goes to the start of the text.
    if (!CPPar && FirstPar) {
        CPPar = FirstPar;
        CPLine = FirstPar->FirstLine;
        CPPos = 0;
    }
    if (LayoutSuspended)
        LayoutStale = true;
    // The pending flags are already set, so a later pass still tests the size.
    if (LayoutLocked || !FCanvas || PaintMode.Has(prWait) || LayoutSuspended)
        return;
    SetGlobalVar(ActAttr);
    // A call from inside a layout pass skips the relayout but still places, tests and repaints.
    if (!LayoutBusy) {
        TValueScope<bool> busy(LayoutBusy, true);
        if (WordWrap && !PaintMode.Has(prIgnoreFitToWindow))
            ScrollX = 0;
        UpdatePageInfo(false);
        Header()->SortTabs();
        ReformatSpecial();
        Reformat(measure);
    }
    if (!EditBoxModes.Empty()) {
        SetTopOffset();
        // The size test runs at most once for each request.
        if (FSizeTestPending) {
            FSizeTestPending = false;
            TestNowTextSize();
        }
    }
    if (LayoutChangedHook)
        LayoutChangedHook();
    DoSetVScrollRange();
    RePaint();
}

// Breaks par and every paragraph after it, places them and returns the bottom of the last line: Y
// 300 with height 20 gives 320; 0 when nothing was done.
int TRteRTFTextPaint::ReformatAllPar(TParagraph* par) {
    if (!par || LayoutLocked || !HasLayout())
        return 0;
    TParagraph* last = par;
    for (TParagraph* p = par; p; p = p->Next) {
        InitializePar(p);
        reformat_par(p, false);
        last = p;
    }
    Set_TopOffset(par);
    const TLine* l = Get_LastLine(last);
    return l ? l->Y + l->Height : 0;
}

void TRteRTFTextPaint::ReformatSpecial() {
    // The scope sets 0 now and restores the caller's value on return; while a text is laid out the
    // value is 1 for a header and 2 otherwise.
    TValueScope<std::uint8_t> kind(SpecialText, 0);
    for (int i = 0; i < SpecialTextCount(); ++i) {
        TRteSpecialTextProperty* t = GetSpecialText(i);
        if (!t)
            continue;
        SpecialText = t->IsHeader ? 1 : 2;
        ReformatAllPar(t->Paragraphs());
    }
}

void TRteRTFTextPaint::ReformatVisible() {
    // Paragraphs overlapping the view from ScrollY to one view height below are marked.
    const int top = ScrollY, bottom = ScrollY + LogHeight;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        const TLine* first = p->FirstLine;
        const TLine* last = Get_LastLine(p);
        if (first && last && last->Y + last->Height >= top && first->Y <= bottom)
            p->Props.Include(paprMustReformat);
    }
    ReformatText(true);
}

// Breaks again the paragraphs beside the positioned objects around par; true when any was broken.
bool TRteRTFTextPaint::ReformatParagraphsWithGraphics(TParagraph* par) {
    if (!par || !par->FirstLine)
        return false;
    const TTextHeader& h = *Header();
    // The lowest bottom of the positioned objects beside par, in twips from its first line.
    int bottom = 0;
    for (const TTextObj& e : TextObjList) {
        if (e.Anchor != rteotPar || e.Wrap == rtewrNone)
            continue;
        // Objects anchored at par count only when placed and in the current part; objects of
        // earlier paragraphs count regardless.
        if (e.AnchorIndex == par->ParNumber) {
            if (e.Placed && e.Part == WorkOn)
                bottom = std::max(bottom, e.YOffset + e.HeightTW);
        } else if (e.AnchorIndex < par->ParNumber) {
            const TParagraph* anchor = FirstPar;
            while (anchor && anchor->ParNumber != e.AnchorIndex)
                anchor = anchor->Next;
            if (!anchor || !anchor->FirstLine)
                continue;
            // The anchor's distance in twips: 96 pixels above par at 96 pixels per inch is -1440,
            // so an object at YOffset 2000 and 500 high ends at 1060.
            const int above =
                MulDiv(anchor->FirstLine->Y - par->FirstLine->Y, 1440, std::max(h.YPixelsPerInch, 1));
            bottom = std::max(bottom, above + e.YOffset + e.HeightTW);
        }
    }
    if (bottom <= 0)
        return false;
    // The limit in pixels: 1060 twips at 96 pixels per inch gives 71 below par's first line.
    const int limit = par->FirstLine->Y + MulDiv(bottom, h.YPixelsPerInch, 1440);
    bool any = false;
    for (TParagraph* p = par; p && p->FirstLine && p->FirstLine->Y <= limit; p = p->Next) {
        reformat_par(p, true);
        // Placement follows each paragraph, as the next paragraph's Y, checked against the limit,
        // depends on it.
        Set_TopOffset(nullptr);
        any = true;
    }
    return any;
}

int TRteRTFTextPaint::SetStringAt(TParagraph* par, TLine* line, int pos, int replaceLen,
                                  std::u32string_view text) {
    const int result = TRteRTFTextIo::SetStringAt(par, line, pos, replaceLen, text);
    // Inside a layout pass only the store changes; the pass breaks the paragraph itself.
    if (LayoutBusy)
        return result;
    InitializePar(par);
    if (!DeferTopOffset) {
        reformat_par(par, false);
        Set_TopOffset(nullptr);
    }
    return result;
}

void TRteRTFTextPaint::SetTopOffset() {
    UpdateResolution();
    Header()->UpdatePageInfo();
    // Placement is forced here even while deferred: header and footer texts first, then the body.
    TValueScope<bool> placeNow(DeferTopOffset, false);
    for (int i = 0; i < SpecialTextCount(); ++i)
        if (TRteSpecialTextProperty* t = GetSpecialText(i))
            Set_TopOffset(t->Paragraphs());
    Set_TopOffset(nullptr);
}

int TRteRTFTextPaint::Set_TopOffset(TParagraph* par) {
    // Returns 0 without placing while locked, deferred, waiting or suspended.
    if (LayoutLocked || !HasLayout() || DeferTopOffset || PaintMode.Has(prWait) || LayoutSuspended)
        return 0;
    const int height = TRteRTFTextIo::Set_TopOffset(par);
    if (!par) {
        // Only the body's placement is the text height; header and footer texts have their own.
        TextHeight = height;
        TextHeightPixels = TwipToScreen(height);
        if (!PaintMode.Has(prNoScrolling)) {
            DoSetVScrollRange();
            DoSetHScrollRange();
        }
    }
    return height;
}

} // namespace kx
