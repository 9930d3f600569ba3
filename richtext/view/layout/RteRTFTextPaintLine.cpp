// Painting one line: its paint description (text area, the in-line areas of the indents, the page
// areas around it, background and selection), and the drawing in order: backgrounds, page
// decoration, header and footer texts, the desk, the paragraph number, the characters and the
// borders. The characters themselves are in RteRTFTextPaintRuns.cpp.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"
#include "richtext/view/layout/RteTableRows.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QString>
#include <algorithm>

namespace kx {

namespace {

// Whether a paragraph starts a page: by its own break, or its first line carries the break.
bool StartsPage(const TParagraph* p) {
    return p->Props.Has(paprNewPage) || (p->FirstLine && p->FirstLine->Flags.Has(listAutoNewPage));
}

} // namespace

// The desk strip above a line in the framed page view is half the page gap, converted from twips
// to pixels at YPixelsPerInch, and never more than the line's SpaceAbove. For example, a PageGap
// of 720 twips at 96 pixels per inch gives 48, so half is 24, and a SpaceAbove of 30 yields 24. A
// zero or negative resolution is raised to 1 so the conversion still works.
int TRteRTFTextPaint::TopDeskHeight(const TLine* line) const {
    if (!LayoutMargins.Has(rtemaDrawFrame) || !line)
        return 0;
    const int half = MulDiv(Header()->PageGap, std::max(Header()->YPixelsPerInch, 1), 1440) / 2;
    return std::min<int>(line->SpaceAbove, half);
}

// Mirrors TopDeskHeight for the strip below the line, limited by SpaceBelow instead of SpaceAbove.
int TRteRTFTextPaint::BottomDeskHeight(const TLine* line) const {
    if (!LayoutMargins.Has(rtemaDrawFrame) || !line)
        return 0;
    const int half = MulDiv(Header()->PageGap, std::max(Header()->YPixelsPerInch, 1), 1440) / 2;
    return std::min<int>(line->SpaceBelow, half);
}

// Paints one line after a series of early exits. These skip lines that are waiting, suspended, not
// meant for output, hidden with no space below, outside the clip rectangle, or scrolled out of
// view. The remaining lines get their paint description built by SetupLineOpt and are drawn by
// PaintLineWithOpt.
void TRteRTFTextPaint::Paint_line(TParagraph* par, TLine* line) {
    if (!par || !line || !FCanvas || PaintMode.Has(prWait) || LayoutSuspended)
        return;
    if ((NoOutput && !Printing) || SuppressLinePainting)
        return;
    if (par->Props.Has(paprHidden) && line->SpaceBelow == 0)
        return;
    // With a host and no paint in progress (depth 0), the line's screen rectangle is only
    // invalidated, and nothing is drawn now.
    if (FHost && FPaintDepth == 0 && !Printing) {
        // Typing and selecting: the line is painted by the host's next paint event.
        RefreshRect(LineScreenRect(par, line));
        return;
    }
    // ViewTop is converted to twips in TwipsMode, so y is in the same units as line->Y and
    // ScrollY.
    const int viewTop = TwipsMode ? ScreenToTwip(ViewTop) : ViewTop;
    const int y = viewTop + line->Y - ScrollY;
    // The test includes SpaceAbove and SpaceBelow, so a line whose page gap or header area reaches
    // into the clip rectangle is still painted.
    if (ClipOn && (y + line->Height + line->SpaceBelow < ClipRectLogical.Top ||
                   y - line->SpaceAbove > ClipRectLogical.Bottom))
        return;
    if (!PaintMode.Has(prIgnoreHeight) && !Printing) {
        // The lower bound checks against LogHeight relative to the view top. Printing and
        // prIgnoreHeight skip this check.
        if (y + line->Height + line->SpaceBelow < 0 || LogHeight < y - viewTop - line->SpaceAbove)
            return;
    }
    TRtePaintLineOpt opt;
    SetupLineOpt(opt, par, line, y);

    // Plain text is painted through attributes made for the time of painting: every character in
    // the current attribute's font.
    struct TTempAttrs {
        // Set only when the attributes below were made for this paint. The destructor then swaps
        // them out, so the line is left without attributes again on every way out of this
        // function.
        TLine* Line = nullptr;
        ~TTempAttrs() {
            if (Line)
                std::vector<TAttr>().swap(Line->Attrs);
        }
    } temp;
    // The vector is sized to Capacity, but only the first Len entries get measured widths. The
    // rest keep a copy of ActAttr.
    if (!line->HasAttrs() && line->Capacity > 0) {
        SetGlobalVar(ActAttr);
        const TRteFontCacheEntry& font = FontCacheEntry();
        std::vector<TAttr> attrs(line->Capacity, ActAttr);
        const int offset = LeftTextOffset();
        int x = Get_lX_from_Cp(par, line, 0);
        for (int i = 0; i < line->Len; ++i) {
            const char32_t c = line->Chars[std::size_t(i)];
            TAttr& a = attrs[std::size_t(i)];
            const int w =
                c == RteTabChar ? GetNextTabPos(par, line, x - offset, i) + offset - x : FontCharWidth(c);
            a.Width = std::int16_t(w);
            a.Height = std::int16_t(font.LineHeight);
            a.Base = std::int16_t(font.Base);
            x += w;
        }
        line->Attrs = std::move(attrs);
        temp.Line = line;
    }
    PaintLineWithOpt(par, line, opt);
}

// Fills opt in this order: table row flags, the in-line areas, the alignment offset and base line,
// the page areas, the background and the selection.
void TRteRTFTextPaint::SetupLineOpt(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int y) {
    // Table rows: whether the row has a row of its table above or below it.
    if (RteIsCell(par)) {
        TParagraph* first = RteRowStart(par);
        TParagraph* last = RteRowEnd(par);
        // A row counts as first or last when there is no adjacent paragraph, when that paragraph
        // is not a cell, or when a page starts at the boundary. The row borders use these flags.
        opt.FirstRow = !first->Prev || !RteIsCell(first->Prev) || StartsPage(first);
        opt.LastRow = !last->Next || !RteIsCell(last->Next) || StartsPage(last->Next);
    }
    const int x0 = PaintMode.Has(prIgnoreLeftOffset) ? 0 : ScrollX;
    CalcLeftRightArea(opt, x0, y, par, line);
    opt.AlignOffset = AlignOffsetOf(par, line);
    // Cell text is shifted one screen pixel, in logical units, to the right.
    if (RteIsCell(par))
        opt.AlignOffset += ScreenToTwip(1);
    opt.BaseY = y + line->Base;
    // Page areas and desk are built only for the screen when painting is not transparent. When
    // printing, none of those areas are present.
    if (!Printing && !PaintMode.Has(prTransparent))
        SetupPageAreas(opt, par, line, y, x0);

    // The paragraph's background.
    if (par->Props.Has(paprIsMergeCommandStart) || par->Props.Has(paprIsMergeCommandEnd)) {
        opt.BackgroundColor = clBtnFace;
        opt.Present.Include(rtepoBackgroundColor);
    } else if (par->Shading != 0 && !(Printing && PrintOptions.Has(rteIgnoreShading)) &&
               !PaintMode.Has(prAllTransparent)) {
        int index = par->Color;
        // Without 256 colors, an index below 16 is used as its low nibble and a larger one as its
        // high nibble. For example, 0x35 gives 3 and 7 stays 7.
        if (!Use256Colors)
            index = par->Color < 16 ? (par->Color & 0x0F) : (par->Color >> 4);
        opt.BackgroundColor = ShadedColor(index, par->Shading);
        opt.Present.Include(rtepoBackgroundColor);
    }
    SetupSelection(opt, par, line);
}

// Returns the horizontal shift of the text. Centered text gets half the free width, and only when
// that is more than 1; for example, 9 gives 4. Right-aligned text gets all of a positive free
// width. Any other case returns 0.
int TRteRTFTextPaint::AlignOffsetOf(TParagraph* par, TLine* line) {
    const int free = GetWidthOfAlignedPar(par, line);
    if (par->Align == paralCenter && free > 1)
        return free / 2;
    if (par->Align == paralRight && free > 0)
        return free;
    return 0;
}

// Splits the line horizontally. The left in-line area runs from the left border past the picture
// extra and the left indent. The right in-line area runs from the right border back by the right
// indent. The text area is what lies between them. All three share the text's top and bottom,
// without the space above or below.
void TRteRTFTextPaint::CalcLeftRightArea(TRtePaintLineOpt& opt, int x0, int y, TParagraph* par, TLine* line) {
    const int bottom = y + line->Height;
    const int left = x0 + ParBorderLeft(par, true);
    const int leftEnd = left + ParBorderPicExtra(par, line) + GetLeftIndent(par, line);
    const int rightEnd = x0 + ParBorderRight(par, true);
    const int rightStart = rightEnd - GetRightIndent(par);
    opt.SetArea(rtepoLeftInLine, TRect{left, y, leftEnd, bottom});
    opt.SetArea(rtepoRightInLine, TRect{rightStart, y, rightEnd, bottom});
    opt.TextArea = TRect{leftEnd, y, rightStart, bottom};
    opt.SetArea(rtepoTextArea, opt.TextArea);
}

void TRteRTFTextPaint::SetupPageAreas(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int y, int x0) {
    const TTextHeader& h = *Header();
    int spaceBelow = line->SpaceBelow;
    // On a cell's first line, the row's first cell supplies SpaceBelow, so every cell's bottom
    // area ends at the same height.
    if (RteIsCell(par) && line == par->FirstLine) {
        // The cells of a row end their page together.
        TParagraph* first = RteRowStart(par);
        if (first->FirstLine)
            spaceBelow = first->FirstLine->SpaceBelow;
    }
    const int top = y - line->SpaceAbove;
    const int textBottom = y + line->Height;
    const int bottom = textBottom + spaceBelow;
    const int pageLeft = x0 + ScreenToTwip(TextLeft);
    const int viewRight = ViewWidth();
    const bool frame = LayoutMargins.Has(rtemaDrawFrame);
    // With a frame, the page's right edge is its left edge plus the page width in pixels. Without
    // a frame, the page reaches the view's right edge.
    const int pageRight =
        frame ? pageLeft + MulDiv(h.GetPageWidth(), std::max(h.XPixelsPerInch, 1), 1440) : viewRight;
    const int viewLeft = (TwipsMode ? ScreenToTwip(ViewLeft) : ViewLeft) + x0;

    // A right cell of a row gets no left page area, so it does not paint over the cell to its
    // left.
    if (!(RteIsCell(par) && par->Props.Has(paprIsRightPar)))
        opt.SetArea(rtepoLeftArea, TRect{pageLeft, top, opt.Area(rtepoLeftInLine).Left, bottom});
    if (frame)
        opt.SetArea(rtepoLeftDesk, TRect{viewLeft, top, pageLeft, bottom});
    if (line->SpaceAbove > 0) {
        const int desk = TopDeskHeight(line);
        opt.SetArea(rtepoTopArea, TRect{pageLeft, top + desk, pageRight, y});
        if (desk > 0)
            opt.SetArea(rtepoTopDesk, TRect{0, top, 32000, top + desk});
    }
    if (spaceBelow > 0) {
        // The bottom area stops at the desk strip. For example, with spaceBelow 40 and a desk of
        // 24, it ends 24 above the bottom.
        const int desk = std::min(BottomDeskHeight(line), spaceBelow);
        opt.SetArea(rtepoBottomArea, TRect{pageLeft, textBottom, pageRight, bottom - desk});
        if (desk > 0)
            opt.SetArea(rtepoBottomDesk, TRect{0, bottom - desk, 32000, bottom});
        if (LayoutMargins.Has(rtemaPageGap)) {
            TParagraph* next = par->Next;
            const bool autoBreak =
                (line->Next && line->Next->Flags.Has(listAutoNewPage)) ||
                (!line->Next && next && next->FirstLine && next->FirstLine->Flags.Has(listAutoNewPage));
            // A manual break counts only on the paragraph's last line, when the next paragraph
            // starts with paprNewPage. It always gets a dashed line. Automatic breaks and ordinary
            // gaps get dotted and solid lines, or no line when only manual breaks are shown.
            const bool manual = !line->Next && next && next->Props.Has(paprNewPage);
            if (manual)
                opt.GapLineStyle = rteglDashed;
            else if (autoBreak)
                opt.GapLineStyle = LayoutMargins.Has(rtemaOnlyManualPBreaks) ? rteglNoLine : rteglDotted;
            else
                opt.GapLineStyle = LayoutMargins.Has(rtemaOnlyManualPBreaks) ? rteglNoLine : rteglSolid;
        }
    }
    opt.SetArea(rtepoRightArea, TRect{opt.Area(rtepoRightInLine).Right, top, pageRight, bottom});
    if (frame)
        opt.SetArea(rtepoRightDesk, TRect{pageRight, top, std::max(viewRight, pageRight), bottom});
}

// Sets the selected character range of the line in opt, and keeps the line's listIsInverted flag
// in step, which PaintLineWithOpt reads after the characters.
void TRteRTFTextPaint::SetupSelection(TRtePaintLineOpt& opt, TParagraph* par, TLine* line) {
    if (PaintMode.Has(prIgnoreSelections))
        return;
    // While cells are selected, a selected paragraph's line counts as whole, and other lines have
    // no selection. Character selection is not looked at.
    if (SelCellCount > 0) {
        if (par->Props.Has(paprIsSelected)) {
            opt.WholeSelected = opt.PartSelected = true;
            opt.SelStart = 0;
            opt.SelEnd = line->Len;
        }
        return;
    }
    if (!SelPar1 || !SelPar2 || !SelLine1 || !SelLine2)
        return;
    if (!line->Flags.Has(listIsSelected) && !line->Flags.Has(listIsInverted))
        return;
    // A reversed selection swaps its ends, so start always comes first. For example, on the start
    // line with startPos 3 and Len 10 that is not the end line, the result is SelStart 3, SelEnd
    // 10, PartSelected true, and WholeSelected false.
    TLine* startLine = SelReversed ? SelLine2 : SelLine1;
    TLine* endLine = SelReversed ? SelLine1 : SelLine2;
    const int startPos = SelReversed ? SelPos2 : SelPos1;
    const int endPos = SelReversed ? SelPos1 : SelPos2;
    opt.SelStart = line == startLine ? std::clamp(startPos, 0, int(line->Len)) : 0;
    opt.SelEnd = line == endLine ? std::clamp(endPos, 0, int(line->Len)) : line->Len;
    opt.PartSelected = opt.SelStart < opt.SelEnd;
    // The end line is never whole-selected, even when its range covers 0 to Len.
    opt.WholeSelected = opt.SelStart == 0 && opt.SelEnd == line->Len && line != endLine;
    // Selected up to its end: the paragraph end or the rest of the line shows the selection too.
    if (line != endLine || (RteIsCell(par) && !line->Next && opt.SelEnd == line->Len && line != startLine))
        line->Flags.Include(listIsInverted);
    else
        line->Flags.Exclude(listIsInverted);
}

// Picks the first background that applies. An explicit color in opt comes first. Transparent modes
// and paper paint nothing. After that comes DrawBackgr, when it reports that it painted, and
// finally white or the control color.
void TRteRTFTextPaint::FillWithBackground(const TRect& r, const TRtePaintLineOpt& opt, TParagraph* par,
                                          TLine* line) {
    if (r.IsEmpty())
        return;
    if (opt.Present.Has(rtepoBackgroundColor)) {
        FillRect(r, opt.BackgroundColor);
        return;
    }
    if (PaintMode.Has(prTransparent) || PaintMode.Has(prWhiteIsTransparent) || OnPaper())
        return;
    if (DrawBackgr(*FCanvas, r, 0, 0, par, line))
        return;
    FillRect(r, PaintMode.Has(prIgnoreDefaultBKColor) ? clWhite : Color());
}

// Paints the line with a clear brush and pen first. When called with no paragraph or line, it only
// fills the rtepoBackground area, which is how PaintHeaderFooterArea clears space before the
// footer.
void TRteRTFTextPaint::PaintLineWithOpt(TParagraph* par, TLine* line, TRtePaintLineOpt& opt) {
    TCanvas& c = *FCanvas;
    c.Brush.SetColor(Color());
    c.Brush.SetStyle(bsClear);
    c.Pen.SetStyle(psClear);
    SetThisViewPort(false);
    if (!par || !line) {
        if (opt.Present.Has(rtepoBackground))
            FillWithBackground(opt.Area(rtepoBackground), opt, nullptr, nullptr);
        return;
    }
    if (OnDrawText)
        DrawTextEvent(wdtPar, opt.TextArea, par, line, 0, {});
    if (par->Props.Has(paprHasDescription) && par->IndentLeft > 0 && line == par->FirstLine)
        PaintDescription(opt, par, line);

    // The in-line areas (the indents) are plain; the text area carries the paragraph's background.
    const bool wide = FullWidthParBackground || RteIsCell(par);
    TRtePaintLineOpt plain = opt;
    if (!wide)
        plain.Present.Exclude(rtepoBackgroundColor);
    // A line selected as a whole (a selected cell's too) shows the selection over its text area.
    const bool wholeSelected = opt.WholeSelected && !OnPaper() && !opt.HeaderFooter &&
                               !HeaderFooterPainting && !ViewOptions.Has(rteHideSelection);
    // A whole-selected cell line is highlighted across both indents as one rectangle, in place of
    // the three background fills.
    if (wholeSelected && RteIsCell(par)) {
        FillRect(TRect{opt.Area(rtepoLeftInLine).Left, opt.TextArea.Top, opt.Area(rtepoRightInLine).Right,
                       opt.TextArea.Bottom},
                 HighLightColor);
    } else {
        FillWithBackground(opt.Area(rtepoLeftInLine), plain, par, line);
        FillWithBackground(opt.Area(rtepoRightInLine), plain, par, line);
        if (wholeSelected)
            FillRect(opt.TextArea, HighLightColor);
        else
            FillWithBackground(opt.TextArea, opt, par, line);
    }

    if (!OnPaper() && !opt.HeaderFooter && !HeaderFooterPainting && !PaintMode.Has(prTransparent))
        PaintPageDecoration(opt, par, line);
    // Header and footer text is painted from the body's first line of a page (space above) and
    // last line (space below). This never happens in word-wrap mode or when not working on the
    // body.
    if (!OnPaper() && !opt.HeaderFooter && !WordWrap && WorkOn == rteBody) {
        if (line->SpaceAbove > 0 && LayoutMargins.Has(rtemaHeader))
            PaintHeaderFooterArea(true, opt, par, line);
        if (line->SpaceBelow > 0 && LayoutMargins.Has(rtemaFooter))
            PaintHeaderFooterArea(false, opt, par, line);
    }
    if (GetParObjectBand(par))
        PaintBandObject(opt, par, line);
    if (!OnPaper())
        PaintDesk(opt);
    if (line == par->FirstLine && GetNumberExtra(par, line) > 0)
        PaintNumberText(opt, par, line);
    if (line->Flags.Has(listHasWindows) && !PaintMode.Has(prOneLineOnly) && !ObjectsLocked)
        PaintWindowObjects(opt, par, line);
    // PaintRuns returns the x where the painted characters end. The highlight below continues from
    // there.
    const int end = PaintRuns(opt, par, line);

    // Right of the text: a line selected to its end shows the selection up to the text area's end.
    if (line->Flags.Has(listIsInverted) && opt.PartSelected && !OnPaper() && !opt.HeaderFooter &&
        !ViewOptions.Has(rteHideSelection) && end < opt.TextArea.Right)
        FillRect(TRect{end, opt.TextArea.Top, opt.TextArea.Right, opt.TextArea.Bottom}, HighLightColor);
    if (!(OnPaper() && PrintOptions.Has(rteIgnoreBorders)))
        PaintBorders(opt, par, line);
}

// Paints each present, non-empty page area with the background bitmap or event when it draws, and
// otherwise with Color(). The gap line is drawn last, over the bottom area.
void TRteRTFTextPaint::PaintPageDecoration(TRtePaintLineOpt& opt, TParagraph* par, TLine* line) {
    for (TRtePaintLineOptRect r : {rtepoLeftArea, rtepoRightArea, rtepoTopArea, rtepoBottomArea}) {
        if (!opt.Present.Has(r) || opt.Area(r).IsEmpty())
            continue;
        if ((BackgroundBitmap || OnPaintBackground) && DrawBackgr(*FCanvas, opt.Area(r), 0, 0, par, line))
            continue;
        if (OnDrawText)
            DrawTextEvent(wdtPar, opt.Area(r), par, line, 0, {});
        FillRect(opt.Area(r), Color());
    }
    if (opt.Present.Has(rtepoBottomArea) && opt.GapLineStyle != rteglNone)
        PaintGapLine(opt, line);
}

// Draws the page gap line at the middle of the bottom area. When page numbers are shown in the
// gap, it first draws the number right-aligned at the area's end and shortens the line to end
// before the text.
void TRteRTFTextPaint::PaintGapLine(const TRtePaintLineOpt& opt, TLine* line) {
    TCanvas& c = *FCanvas;
    const TRect area = opt.Area(rtepoBottomArea);
    const int y = (area.Top + area.Bottom) / 2;
    int right = area.Right;
    if (ViewOptions.Has(rteShowPageNRinGap)) {
        std::string text;
        if (!LayoutMargins.Has(rtemaOnlyManualPBreaks)) {
            // The number shown is PageNo + 1. The event receives the zero-based PageNo and may
            // change or clear the text; an empty text draws no number.
            text = " " + std::to_string(line->PageNo + 1);
            if (OnPageGapText)
                OnPageGapText(Owner(), line->PageNo, text);
        }
        if (!text.empty()) {
            // The font height is two thirds of the area height, but at most 20 screen pixels. For
            // example, an area 24 high gives 16.
            const int height = std::min(area.Height() * 2 / 3, ScreenToTwip(20));
            c.Font.SetName("Arial");
            c.Font.SetStyle(0);
            c.Font.SetHeight(-std::max(height, 1));
            c.Font.SetColor(rteClWindowText);
            c.Brush.SetStyle(bsClear);
            c.SetBkMode(TRANSPARENT);
            const QString q = QString::fromStdString(text);
            const int w = c.TextWidth(q);
            c.SetTextAlign(TA_RIGHT | TA_BASELINE);
            c.TextOut(area.Right, y + height / 3, q);
            c.SetTextAlign(TA_LEFT | TA_TOP);
            // The font was set directly on the canvas, so the cached font entry is marked unknown
            // and the next character run sets its font again.
            FCanvasFontEntry = -1;
            right = area.Right - w;
        }
    }
    if (opt.GapLineStyle == rteglNoLine)
        return;
    const int width = ScreenToTwip(1);
    if (opt.GapLineStyle == rteglSolid) {
        // A solid line is a filled rectangle one screen pixel high. Dotted and dashed lines use
        // the pen, which is reset to solid afterwards.
        FillRect(TRect{area.Left, y, right, y + width}, rteClWindowText);
        return;
    }
    c.Pen.SetColor(rteClWindowText);
    c.Pen.SetWidth(width);
    c.Pen.SetStyle(opt.GapLineStyle == rteglDotted ? psDot : psDash);
    c.Brush.SetStyle(bsClear);
    c.MoveTo(area.Left, y);
    c.LineTo(right, y);
    c.Pen.SetStyle(psSolid);
}

// Fills the desk areas around the page, then draws the page's edge. The left and top edges are 1
// pixel; the right and bottom edges are 2 pixels, giving a shadow.
void TRteRTFTextPaint::PaintDesk(const TRtePaintLineOpt& opt) {
    const int px = ScreenToTwip(1);
    for (TRtePaintLineOptRect r : {rtepoLeftDesk, rtepoRightDesk, rtepoTopDesk, rtepoBottomDesk}) {
        if (!opt.Present.Has(r) || opt.Area(r).IsEmpty())
            continue;
        const TRect a = opt.Area(r);
        FillRect(a, DeskColor);
        // The page's edge, with a shadow on its right and bottom sides.
        switch (r) {
        case rtepoLeftDesk:
            FillRect(TRect{a.Right - px, a.Top, a.Right, a.Bottom}, rteClWindowText);
            break;
        case rtepoRightDesk:
            FillRect(TRect{a.Left, a.Top, a.Left + 2 * px, a.Bottom}, rteClWindowText);
            break;
        case rtepoTopDesk: {
            const TRect page = opt.Area(rtepoTopArea);
            FillRect(TRect{page.Left - px, a.Bottom - px, page.Right + px, a.Bottom}, rteClWindowText);
            break;
        }
        // Only rtepoBottomDesk reaches this branch. The shadow extends 2 pixels past the page's
        // right edge, to meet the right desk's shadow.
        default: {
            const TRect page = opt.Area(rtepoBottomArea);
            FillRect(TRect{page.Left - px, a.Top, page.Right + 2 * px, a.Top + 2 * px}, rteClWindowText);
            break;
        }
        }
    }
}

// Finds the header or footer text for the line's page, and paints each of its lines above the
// line's text (header) or above the page's bottom edge (footer). The setting decides whether the
// first page is left out, is the only page shown, or is treated like any other.
void TRteRTFTextPaint::PaintHeaderFooterArea(bool header, TRtePaintLineOpt& opt, TParagraph* /*par*/,
                                             TLine* line) {
    const int page = line->PageNo;
    if (PrintHeaderFooter == rterNever || (PrintHeaderFooter == rterNotOnFirstPage && page == 0) ||
        (PrintHeaderFooter == rterOnlyOnFirstPage && page != 0))
        return;
    TRteSpecialTextProperty* text = FindSpecialText(page, header, IsLastPage(page));
    if (!text || text->GetEmpty())
        return;
    const int height = text->CalcHeight();
    TValueScope<TRtePaintLineOpt> keep(opt, opt);
    const TTextHeader& h = *Header();
    const int y = opt.TextArea.Top;
    int top;
    if (header) {
        // The header ends exactly where this line's text area begins.
        top = y - height;
    } else {
        // From the bottom margin line, or higher when the text is too tall to end at the footer
        // distance above the page's edge.
        const int pageBottom = y + line->Height + line->SpaceBelow - BottomDeskHeight(line);
        const int margin = MulDiv(h.GetBottomMargin(), std::max(h.YPixelsPerInch, 1), 1440);
        const int distance = MulDiv(h.GetMarginFooter(), std::max(h.YPixelsPerInch, 1), 1440);
        // Converts margins from twips. At 96 pixels per inch, a bottom margin of 1440 gives 96 and
        // a footer distance of 720 gives 48. A 30-high text then starts at pageBottom - 96, the
        // margin line; a 70-high text starts at pageBottom - 118.
        top = pageBottom - distance - RteMax(margin - distance, height);
        // The space between the line's text and the footer is cleared first, with the background
        // only, through the paragraph-less paint path.
        TRtePaintLineOpt background = opt;
        background.Present = TRtePaintLineOptRects{};
        background.SetArea(rtepoBackground, TRect{opt.Area(rtepoBottomArea).Left, y + line->Height,
                                                  opt.Area(rtepoBottomArea).Right, top});
        PaintLineWithOpt(nullptr, nullptr, background);
    }
    const int x0 = PaintMode.Has(prIgnoreLeftOffset) ? 0 : ScrollX;
    for (TParagraph* p = text->Paragraphs(); p; p = p->Next) {
        // Fields in the header or footer are measured again before painting. Each line takes the
        // body line's page number.
        ReInitializePar(p, nullptr);
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            l->PageNo = line->PageNo;
            TRtePaintLineOpt o;
            o.HeaderFooter = true;
            const int ly = top + l->Y;
            CalcLeftRightArea(o, x0, ly, p, l);
            o.AlignOffset = AlignOffsetOf(p, l);
            o.BaseY = ly + l->Base;
            // Header and footer lines get their own opt with only the in-line and text areas, a
            // text area 2 screen pixels wider, and no page areas, desk or selection.
            o.TextArea.Right += ScreenToTwip(2);
            o.Area(rtepoTextArea) = o.TextArea;
            PaintLineWithOpt(p, l, o);
        }
    }
}

// Draws the paragraph's description text in the left indent on its first line. The text starts at
// the left in-line area, sits on the line's base line, and is clipped where the text area begins.
// It uses the first character's attribute, or the paragraph's when the line is empty.
void TRteRTFTextPaint::PaintDescription(TRtePaintLineOpt& opt, TParagraph* par, TLine* line) {
    const std::string text = GetParDescription(par);
    if (text.empty() || !line->HasAttrs())
        return;
    TAttr a = line->Len > 0 ? line->Attrs[0] : par->Attr;
    TValueScope<bool> field(MeasuringFieldObject, true);
    SetCanvasAttr(&a, par);
    TCanvas& c = *FCanvas;
    c.SetBkMode(TRANSPARENT);
    c.SetTextAlign(TA_LEFT | TA_BASELINE);
    const TRect box{opt.Area(rtepoLeftInLine).Left, opt.TextArea.Top, opt.TextArea.Left, opt.TextArea.Bottom};
    c.ExtTextOut(box.Left, opt.BaseY, ETO_CLIPPED, &box, QString::fromStdString(text));
    c.SetTextAlign(TA_LEFT | TA_TOP);
}

// Paints the band object over the full view width in screen pixels. The normal view port is used
// while painting, and TRestore's destructor sets this view's port back on every way out.
void TRteRTFTextPaint::PaintBandObject(TRtePaintLineOpt& opt, TParagraph* par, TLine* line) {
    TParBandObject* band = GetParObjectBand(par);
    if (!band)
        return;
    TCanvas& c = *FCanvas;
    SetNormalViewPort(c);
    struct TRestore {
        TRteRTFTextPaint& E;
        ~TRestore() { E.SetThisViewPort(true); }
    } restore{*this};
    const int px = TwipsMode ? TwipToScreen(1) : 1;
    TRect r{0, TwipsMode ? TwipToScreen(opt.TextArea.Top) : opt.TextArea.Top, ViewWidth() * px,
            TwipsMode ? TwipToScreen(opt.TextArea.Bottom) : opt.TextArea.Bottom};
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(Color());
    c.Font.SetColor(rteClWindowText);
    // The font size in points becomes pixels at ScreenPPI, then is scaled by Resizing percent. For
    // example, 9 points at 96 PPI gives 12, and at Resizing 150 gives 18.
    c.Font.SetHeight(-MulDiv(MulDiv(MergeCommandFontSize, ScreenPPI, 72), Resizing, 100));
    FCanvasFontEntry = -1;
    if (line->SpaceAbove > 0)
        FillWithBackground(opt.Area(rtepoTopArea), opt, par, line);
    band->Paint(c, r, par);
}

} // namespace kx
