// Coordinates of the laid-out text: the line at a y, the x of a character, the character at an x,
// the width of a line and the bounds and height of the text.
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"

#include <algorithm>

namespace kx {

// Walks every line of every paragraph in order and returns the first line whose band, from Y minus
// SpaceAbove to Y plus Height plus SpaceBelow, holds y. In a table row the x must also fall inside
// the cell. The result is always true: with no match the last line walked is returned, and with no
// paragraphs par and line both come back null.
bool TRteRTFTextPaint::Get_Lin_from_Y(TParagraph*& par, TLine*& line, int y, int x) {
    TParagraph* lastPar = FirstPar;
    TLine* lastLine = FirstPar ? FirstPar->FirstLine : nullptr;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            lastPar = p;
            lastLine = l;
            // The very first line also takes any y above it, so a point above the text lands on
            // the first line.
            const bool veryFirst = p == FirstPar && l == p->FirstLine;
            if ((y >= l->Y - l->SpaceAbove || veryFirst) && y <= l->Y + l->Height + l->SpaceBelow) {
                bool inside = true;
                // The cell test runs only for x of 1 or more. A cell with a cell on its left needs
                // x at or right of its left border plus picture extra. A cell with a cell on its
                // right needs x left of its right border.
                if (x >= 1 && p->Props.Has(paprIsTable)) {
                    // In a table the x decides between the cells of the row.
                    if (p->Props.Has(paprIsRightPar))
                        inside = x >= ParBorderLeft(p, true) + ParBorderPicExtra(p, l);
                    if (inside && p->Props.Has(paprIsLeftPar))
                        inside = x < ParBorderRight(p, true);
                }
                if (inside) {
                    par = p;
                    line = l;
                    return true;
                }
            }
            // With x exactly 0 a line is taken as soon as y lies above its Y plus SpaceBelow, even
            // outside its band, so a point in a gap goes to the line below the gap.
            if (x == 0 && y < l->Y + l->SpaceBelow) {
                par = p;
                line = l;
                return true;
            }
        }
    }
    par = lastPar;
    line = lastLine;
    return true;
}

int TRteRTFTextPaint::LineStartX(TParagraph* par, TLine* line, bool minimum) {
    int x = GetNumberExtra(par, line) + GetLeftIndent(par, line) + ParBorderLeft(par, false) +
            ParBorderPicExtra(par, line);
    if (par->Align == paralCenter) {
        const int w = GetWidthOfAlignedPar(par, line);
        if (w > 1)
            x += w / 2;
    } else if (par->Align == paralRight) {
        const int w = GetWidthOfAlignedPar(par, line);
        if (w > 0)
            x += w;
    } else if (minimum && !par->Props.Has(paprIsTable)) {
        // A cell's text may start left of the text area, as its row does.
        x = std::max(x, TwipsMode ? ScreenToTwip(1) : 1);
    }
    return x;
}

// spaceIndex counts the widened spaces walked so far. From JustifyStart on, each space gets
// JustifyWidth, plus 1 for the first JustifyExtra spaces. With JustifyWidth 40 and JustifyExtra 2,
// the first two spaces are 41 wide and later ones 40.
int TRteRTFTextPaint::WalkWidth(TParagraph* par, TLine* line, int i, int x, int& spaceIndex) {
    const char32_t c = line->Chars[std::size_t(i)];
    const bool widened = line->JustifyWidth != 0 && i >= line->JustifyStart;
    auto space = [&](int normal) {
        if (!widened)
            return normal;
        return line->JustifyWidth + (spaceIndex++ < line->JustifyExtra ? 1 : 0);
    };
    if (line->HasAttrs())
        return c == U' ' ? space(line->Attrs[std::size_t(i)].Width) : line->Attrs[std::size_t(i)].Width;
    const bool aligned = par->Align == paralCenter || par->Align == paralRight;
    // A tab in a left or block paragraph reaches the next tab stop. The stop is looked up relative
    // to the text offset and turned back into a width from x. In centred or right paragraphs a tab
    // is as wide as a space.
    if (c == RteTabChar && !aligned) {
        const int offset = LeftTextOffset();
        return GetNextTabPos(par, line, x - offset, i) + offset - x;
    }
    if (c == RteTabChar || c == U' ')
        return space(FontCacheEntry().Widths[32]);
    return FontCharWidth(c);
}

int TRteRTFTextPaint::Get_lX_from_Cp(TParagraph* par, TLine* line, int pos) {
    if (!par || !line || par->Props.Has(paprHidden))
        return 0;
    // Starts at the clamped line start. A pos past the line's end is taken as its end, so the
    // result is the x after the last character.
    int x = LineStartX(par, line, true);
    const int n = std::min(pos, int(line->Len));
    int spaceIndex = 0;
    for (int i = 0; i < n; ++i)
        x += WalkWidth(par, line, i, x, spaceIndex);
    return x;
}

int TRteRTFTextPaint::Get_X_from_Cp(TParagraph* par, TLine* line, int pos) {
    const int x = Get_lX_from_Cp(par, line, pos);
    // The layout works in twips when TwipsMode is set, and the caller gets screen pixels.
    return TwipsMode ? TwipToScreen(x) : x;
}

int TRteRTFTextPaint::Get_Cp_from_LX(TParagraph* par, TLine* line, int x) {
    if (!par || !line)
        return 0;
    int cx = LineStartX(par, line, false);
    int i = 0, spaceIndex = 0;
    const int len = line->Len;
    while (i < len && cx < x) {
        // The width is measured on a copy of spaceIndex, so a space that is not taken does not use
        // up one of the justify extra units.
        int probe = spaceIndex;
        const int w = WalkWidth(par, line, i, cx, probe);
        const bool lead = line->HasAttrs() && line->Attrs[std::size_t(i)].Style.Has(afsDBCSOne);
        // The character is taken when the target lies right of its middle.
        if (cx + w / 2 > x && !lead)
            break;
        spaceIndex = probe;
        cx += w;
        ++i;
    }
    // Zero-width characters and second double-byte halves are skipped, so the position never lands
    // before them.
    if (!CursorOnZeroWidth && line->HasAttrs())
        while (i < len &&
               (line->Attrs[std::size_t(i)].Width == 0 || line->Attrs[std::size_t(i)].Style.Has(afsDBCSTwo)))
            ++i;
    // On a line followed by another line the end position is len minus 1. Only the paragraph's
    // last line allows the position after its last character.
    if (i >= len)
        i = line->Next ? len - 1 : len;
    return std::max(i, 0);
}

int TRteRTFTextPaint::Get_Cp_from_X(TParagraph* par, TLine* line, int x) {
    if (!par || !line)
        return 0;
    int cx = LineStartX(par, line, true) + ViewLeft;
    const int margin = ScreenToTwip(3);
    int i = 0, spaceIndex = 0;
    const int len = line->Len;
    // A click inside the last margin units of a character places the cursor after it. For objects
    // the margin is 0, so the whole width counts. The start adds ViewLeft, so x is taken in view
    // coordinates.
    while (i < len && cx < x) {
        const int w = WalkWidth(par, line, i, cx, spaceIndex);
        const bool object = line->HasAttrs() && line->Chars[std::size_t(i)] == RteObjectChar &&
                            line->Attrs[std::size_t(i)].Style.Has(afsIsObject);
        // A click in the last pixels of a character places the cursor after it.
        if (cx + w - (object ? 0 : margin) >= x)
            break;
        cx += w;
        ++i;
    }
    return std::min(i, len);
}

// Free width beside the line inside the paragraph's borders and indents. It can be negative when
// the line overfills.
int TRteRTFTextPaint::GetWidthOfAlignedPar(TParagraph* par, TLine* line) {
    if (!par)
        return 0;
    int w = ParBorderRight(par, true) - ParBorderLeft(par, false) - Get_LineWidth(line) -
            GetRightIndent(par) - GetLeftIndent(par, line) - GetNumberExtra(par, line);
    if ((par->Border.Kind.Has(BlEnabled) || par->Props.Has(paprIsTable)) && !IgnoreBorderDistances)
        w -= MulDiv(par->Border.Space * 72, Header()->XPixelsPerInch, 1440);
    return w;
}

int TRteRTFTextPaint::Get_LineWidth(TLine* line) {
    if (!line)
        return 0;
    // pending holds the width of spaces and tabs not yet followed by a visible character. Trailing
    // blanks never reach x: "ab  " measures only a and b.
    int x = 0, pending = 0;
    if (line->HasAttrs()) {
        for (int i = 0; i < line->Len; ++i) {
            const char32_t c = line->Chars[std::size_t(i)];
            const TAttr& a = line->Attrs[std::size_t(i)];
            if (a.Style.Has(afsHidden) && !PaintMode.Has(prShowHidden))
                continue;
            if (c == RteTabChar || c == U' ') {
                pending += a.Width;
            } else if (c == RteLineBreakChar) {
                pending = 0;
            } else {
                x += pending + a.Width;
                pending = 0;
            }
        }
        // Spaces typed at the end of a table cell count, so that the cursor shows after them.
        if (line == CPLine && !line->Next && CPPar && CPPar->Props.Has(paprIsTable) && CPPos >= line->Len)
            x += pending;
        return x;
    }
    for (int i = 0; i < line->Len; ++i) {
        const char32_t c = line->Chars[std::size_t(i)];
        if (c == RteTabChar || c == U' ') {
            pending += FontCacheEntry().Widths[32];
        } else {
            const int w = FontCharWidth(c);
            // Without attributes, a zero-width character does not commit the pending blanks.
            if (w > 0) {
                x += pending + w;
                pending = 0;
            }
        }
    }
    return x;
}

int TRteRTFTextPaint::GetTextBounds(TRect& rect) {
    rect.Left = ViewLeft;
    rect.Top = ViewTop;
    int widest = 0;
    TLine* lastLine = nullptr;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            int w = Get_LineWidth(l);
            if (p->Align == paralCenter) {
                const int free = GetWidthOfAlignedPar(p, l);
                if (free > 1)
                    w += free / 2;
            } else if (p->Align == paralRight || p->Align == paralBlock) {
                w += GetWidthOfAlignedPar(p, l);
            }
            widest = std::max(widest, w);
            lastLine = l;
        }
    // The width is in layout units and is converted, then the text and page left offsets are
    // added. The bottom is the end of the last line of the last paragraph.
    rect.Right = rect.Left + TwipToScreen(widest) + TextLeft + PageLeftOffset;
    rect.Bottom = rect.Top + (lastLine ? TwipToScreen(lastLine->Y + lastLine->Height) : 0);
    return rect.Bottom;
}

int TRteRTFTextPaint::GetTextHeight() {
    TParagraph* p = FirstPar;
    while (p && p->Next)
        p = p->Next;
    const TLine* l = p ? Get_LastLine(p) : nullptr;
    // Also caches the height in layout units and in pixels; Overflows reads TextHeight.
    TextHeight = l ? l->Y + l->Height : 0;
    TextHeightPixels = TwipToScreen(TextHeight);
    return TextHeightPixels;
}

// Lines are numbered from 0 across all paragraphs, and from and to are both included. A from past
// the last line gives 0.
int TRteRTFTextPaint::GetTextHeightFromTo(int from, int to) {
    int n = 0, top = 0, bottom = 0;
    bool started = false;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next, ++n) {
            if (n < from)
                continue;
            if (n > to)
                return bottom - top;
            if (!started) {
                started = true;
                top = bottom = l->Y;
            }
            // A line that starts above the current bottom, such as another cell of the same row,
            // does not extend it, even if it ends lower.
            if (l->Y >= bottom)
                bottom = l->Y + l->Height;
        }
    return started ? bottom - top : 0;
}

} // namespace kx
