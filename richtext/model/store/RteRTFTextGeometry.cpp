// The store's paragraph geometry: the horizontal edges of a paragraph's lines (text area, table
// cells, indents, objects beside the text), tab positions, line heights with spacing and borders,
// the recalculation of tab widths and justification, and a few small measures. All results are
// logical units of the layout; twips of the records are converted with the header's resolutions.
//
// Fonts are measured by the layout level: these routines read the measured widths, heights and
// base lines of the characters and the font cache, whose entry for an attribute SetGlobalVar
// makes current.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Arith.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace kx {

namespace {

// The part of a line from index from on up to (not including) the first character that ends
// what a right, decimal or centre tab aligns.
int AlignedTextWidth(TRteRTFTextIo& store, const TLine* line, int from, TTabKind kind) {
    // Returns 0 for a missing line. The sum starts at index from, just after the tab.
    if (!line)
        return 0;
    // A zero decimal character in the header selects DefaultDecimalTabChar.
    const char32_t decimal = store.Header()->DecimalTabChar != 0 ? store.Header()->DecimalTabChar
                                                                 : char32_t(DefaultDecimalTabChar);
    int w = 0;
    for (int i = from; i < line->Len; ++i) {
        const char32_t c = line->Chars[std::size_t(i)];
        // A tab always ends the measured text; a line break ends it for every kind except centre.
        if (c == RteTabChar || (kind != tkCenter && c == RteLineBreakChar))
            break;
        // A decimal tab also stops at its decimal character or a closing bracket, so text is
        // aligned on that character.
        if (kind == tkDecimal && (c == decimal || c == U')' || c == U']' || c == U'}' || c == U'>'))
            break;
        // Uses the measured width from the attribute when the line has attributes, else the font's
        // width of the character.
        w += line->HasAttrs() ? line->Attrs[std::size_t(i)].Width : store.FontCharWidth(c);
    }
    return w;
}

// Word n (0 or 1) of a line's reserved bytes, little-endian.
int LineWord(const TLine* line, int n) {
    // For example, the bytes 0x2C and 0x01 give 300.
    return line->LineReserved[2 * n] | (line->LineReserved[2 * n + 1] << 8);
}

// Whether a paragraph's border has lines, ignoring its finishing mark.
TBorderTypes BorderLines(const TParagraph* p) {
    TBorderTypes k = p->Border.Kind;
    // BlFinish is removed, so two paragraphs with the same lines compare equal whatever their
    // finish marks.
    k.Exclude(BlFinish);
    return k;
}

} // namespace

// Converts twips with the header's X resolution: 720 twips at 96 pixels per inch gives 48. The
// first-line indent applies unless the paragraph has paprHasDescription.
int TRteRTFTextIo::GetLeftIndent(TParagraph* par, TLine* line) const {
    if (!par || NoIndentMark)
        return 0;
    int twips = par->IndentLeft;
    // The line being laid out may not be linked into the paragraph yet: the first line is the
    // one without a predecessor.
    if (line && !line->Prev && !par->Props.Has(paprHasDescription))
        twips += par->IndentFirst;
    return MulDiv(twips, Header()->XPixelsPerInch, 1440);
}

// The leftmost edge any line of the paragraph reaches: with a left indent of 720 and a first-line
// indent of -360, it is 360 twips.
int TRteRTFTextIo::GetMinLeftIndent(TParagraph* par) const {
    if (!par || NoIndentMark)
        return 0;
    int twips = par->IndentLeft;
    if (par->IndentFirst < 0 && !par->Props.Has(paprHasDescription))
        twips += par->IndentFirst;
    return MulDiv(twips, Header()->XPixelsPerInch, 1440);
}

// A negative right indent is written back as 0. In TwipsMode the value comes back unconverted.
int TRteRTFTextIo::GetRightIndent(TParagraph* par) {
    if (!par || NoIndentMark)
        return 0;
    if (par->IndentRight < 0)
        par->IndentRight = 0;
    if (TwipsMode)
        return par->IndentRight;
    return MulDiv(par->IndentRight, Header()->XPixelsPerInch, 1440);
}

// Outside tables this is the text area's left edge. In a cell it is the cell's start share of the
// table room: CellStart 85 of 255 in a room of 9000 twips gives 3000, plus offset. The result is
// kept no further left than the negative left margin.
int TRteRTFTextIo::ParBorderLeft(TParagraph* par, bool noExtras) {
    if (!par || NoIndentMark)
        return 0;
    const int xres = Header()->XPixelsPerInch;
    int result;
    const bool cell = par->Props.Has(paprIsTable);
    if (!cell) {
        result = ScreenToTwip(TextLeft + PageLeftOffset);
    } else {
        int room = 0, offset = 0;
        TParObjectTable* t = GetParObjectTable(par);
        TableRoom(t, room, offset);
        int c = t->CellStart * room / 255 + offset;
        // The engine's own gap inside a cell, unless the text keeps its own padding there.
        if (!noExtras && par->Border.Kind.Has(BlEnabled) && par->IndentLeft <= 0)
            c += CellPadding;
        // A row may start left of the text area (by its cells' padding, or its own left edge), never
        // left of the paper.
        result = std::max(-MulDiv(Header()->GetLeftMargin(), xres, 1440),
                          ScreenToTwip(TextLeft) + MulDiv(c, xres, 1440));
    }
    // Set on every call, even when it is not added. A Space of 5 is 360 twips, which is 24 at 96
    // pixels per inch.
    BorderSpacePixels = MulDiv(par->Border.Space * 72, xres, 1440);
    if (!noExtras && (par->Border.Kind.Has(BlEnabled) || cell) && par->Border.Space != 0)
        result += BorderSpacePixels;
    return result;
}

int TRteRTFTextIo::ParBorderRight(TParagraph* par, bool noExtras) {
    if (!par)
        return 0;
    // With NoIndentMark the right side has no limit.
    if (NoIndentMark)
        return INT_MAX;
    const int xres = Header()->XPixelsPerInch;
    int result;
    const bool cell = par->Props.Has(paprIsTable);
    if (!cell) {
        result = ScreenToTwip(TextLeft + PageLeftOffset) + TextWidth;
    } else {
        int room = 0, offset = 0;
        TParObjectTable* t = GetParObjectTable(par);
        TableRoom(t, room, offset);
        // The cell ends at CellStart + CellWidthShare in 255ths of the room. CellPadding is
        // subtracted unless the text keeps its own right indent.
        int c = (t->CellStart + t->CellWidthShare) * room / 255 + offset;
        if (!noExtras && par->IndentRight <= 0)
            c -= CellPadding;
        result = std::max(0, ScreenToTwip(TextLeft) + MulDiv(c, xres, 1440));
    }
    BorderSpacePixels = MulDiv(par->Border.Space * 72, xres, 1440);
    if (!noExtras && (par->Border.Kind.Has(BlEnabled) || cell) && par->Border.Space != 0)
        result += BorderSpacePixels;
    return result;
}

// room is the table width less the left and right margins of its definition, and offset is its
// left margin. Without a definition, room is the whole width. The page offset is scaled by 144000
// over Zooming times ScreenPPI, so with 100 and 96 a value of 96 becomes 1440.
void TRteRTFTextIo::TableRoom(const TParObjectTable* cell, int& room, int& offset) const {
    const int pageOffset =
        PageLeftOffset == 0 ? 0
                            : MulDiv(PageLeftOffset, 144000, std::max(1, Zooming) * std::max(1, ScreenPPI));
    TRteTableDefData def{};
    std::string name;
    if (cell && cell->TableNumber != 0 && TableList->Get(name, def.data(), cell->TableNumber)) {
        room = TableWidthTw - (def[TblLeft] + def[TblRight]);
        offset = def[TblLeft] + pageOffset;
    } else {
        room = TableWidthTw;
        offset = pageOffset;
    }
}

// Gives the paragraph's left edge and width on screen. A cell uses its share of the table room,
// and since offset already holds the page offset, PageLeftOffset is taken off again.
void TRteRTFTextIo::GetParScreenXW(TParagraph* par, int& x, int& w) {
    if (!par || !par->Props.Has(paprIsTable)) {
        x = TextLeft;
        w = TwipToScreen(TextWidth);
        return;
    }
    int room = 0, offset = 0;
    const TParObjectTable* t = GetParObjectTable(par);
    TableRoom(t, room, offset);
    const int start = t->CellStart * room / 255;
    x = start + offset;
    w = (t->CellStart + t->CellWidthShare) * room / 255 - start;
    auto toScreen = [this](int twips) {
        return TwipsMode ? TwipToScreen(twips) : MulDiv(twips, Header()->XPixelsPerInch, 1440);
    };
    x = toScreen(x) + TextLeft - PageLeftOffset;
    w = toScreen(w);
}

// Left room taken by wrapped objects, for one line or for the whole paragraph (its lines' heights
// summed from the first line's Y). Centred and right-aligned paragraphs and cells get none, and
// the right limit found is not returned.
int TRteRTFTextIo::ParBorderPicExtra(TParagraph* par, TLine* line) {
    if (!par || par->Props.Has(paprIsTable) || par->Align == paralCenter || par->Align == paralRight)
        return 0;
    int top, height;
    if (line) {
        top = line->Y;
        height = line->Height;
    } else {
        top = par->FirstLine ? par->FirstLine->Y : 0;
        height = 0;
        for (TLine* l = par->FirstLine; l; l = l->Next)
            height += l->Height;
    }
    int right = ParBorderRight(par, false), left = 0;
    BorderPicExtra(par, top, right, left, height);
    return left;
}

// Looks at objects anchored to a paragraph that wrap and belong to the part WorkOn. Each anchor is
// found by ParNumber, and objects outside top to top + height are skipped. Returns true once any
// such object has an anchor with lines, whether or not it overlaps.
bool TRteRTFTextIo::BorderPicExtra(TParagraph* par, int top, int& rightLimit, int& leftExtra, int height) {
    if (!par || par->Props.Has(paprIsTable))
        return false;
    const int xres = Header()->XPixelsPerInch, yres = Header()->YPixelsPerInch;
    const int pageOffset =
        PageLeftOffset == 0 ? 0
                            : MulDiv(PageLeftOffset, 144000, std::max(1, Zooming) * std::max(1, ScreenPPI));
    bool found = false;
    for (const TTextObj& e : TextObjList) {
        if (e.Anchor != rteotPar || e.Wrap == rtewrNone || e.Part != WorkOn)
            continue;
        const TParagraph* anchor = FirstPar;
        while (anchor && anchor->ParNumber != e.AnchorIndex)
            anchor = anchor->Next;
        if (!anchor || !anchor->FirstLine)
            continue;
        found = true;
        const int objTop = anchor->FirstLine->Y + MulDiv(e.YOffset, yres, 1440);
        const int objBottom = objTop + MulDiv(e.HeightTW, yres, 1440);
        if (objBottom < top || objTop > top + height)
            continue;
        // Automatic wrap puts the object on the left when less room lies left of it than right of
        // it: with a width of 9000, XOffset 1000 and WidthTW 3000, 1000 is less than 5000, so
        // left.
        const bool left = e.Wrap == rtewrLeft ||
                          (e.Wrap == rtewrAutomatic && e.XOffset < TableWidthTw - e.XOffset - e.WidthTW);
        // The left room is the object's right edge less the paragraph's left indent plus a 50-twip
        // gap. The right limit ends 50 twips before the object and is narrowed only when it is at
        // least 1.
        if (left)
            leftExtra = std::max(leftExtra, MulDiv(e.WidthTW + e.XOffset - par->IndentLeft + 50, xres, 1440));
        else if (rightLimit >= 1)
            rightLimit = std::min(rightLimit, MulDiv(pageOffset + e.XOffset - 50, xres, 1440));
    }
    return found;
}

// Returns the first set stop in TabOrder beyond x; stops at position 0 do not count. Otherwise it
// takes the next default multiple: x 120 with a default of 50 gives 150, and a stop beyond
// TextWidthPixels gives back x.
int TRteRTFTextIo::GetFirstTabPos(int x, TParagraph* par) {
    const TTextHeader& h = *Header();
    if (par)
        for (int i = 0; i < RteTabSlots; ++i) {
            const int slot = h.TabOrder[std::size_t(i)];
            if ((par->Tabs & TabBit(slot)) != 0 && h.TabPos[std::size_t(slot)] != 0 &&
                h.TabPixels[std::size_t(slot)] > x)
                return h.TabPixels[std::size_t(slot)];
        }
    // Without a default tab there is no next stop.
    if (h.DefaultTabPixels <= 0)
        return x;
    const int next = (x / h.DefaultTabPixels + 1) * h.DefaultTabPixels;
    return next > h.TextWidthPixels ? x : next;
}

// Returns the last set stop left of x met in TabOrder. When set stops exist but none lies left of
// x, it returns -1. Default stops: x 120 gives 100, and x 105 gives 50, so a stop within 10 of x
// is passed over.
int TRteRTFTextIo::GetPrevTabPos(int x, TParagraph* par) {
    const TTextHeader& h = *Header();
    int last = -1;
    bool any = false;
    if (par)
        for (int i = 0; i < RteTabSlots; ++i) {
            const int slot = h.TabOrder[std::size_t(i)];
            if ((par->Tabs & TabBit(slot)) == 0 || h.TabPos[std::size_t(slot)] == 0)
                continue;
            any = true;
            if (h.TabPixels[std::size_t(slot)] < x)
                last = h.TabPixels[std::size_t(slot)];
        }
    if (last >= 0)
        return last;
    // Without a default tab there is no previous stop either.
    if (any || h.DefaultTabPixels <= 0)
        return -1;
    return std::max((x - 10) / h.DefaultTabPixels * h.DefaultTabPixels, 0);
}

// Returns where the text after the tab at charIndex starts. Along the way it sets HalfWidthTab,
// TabReach, LastTabKind and HasAlignedTabs.
int TRteRTFTextIo::GetNextTabPos(TParagraph* par, TLine* line, int x, int charIndex) {
    HalfWidthTab = false;
    TabReach = -1;
    if (!par)
        return x;
    const TTextHeader& h = *Header();
    // The hanging indent of a first line acts as a tab stop when no tab came before on the line.
    int hanging = -1;
    // Only the first line qualifies, with a negative first-line indent and a non-zero left indent,
    // and not while DrawingObjects.
    if (line && !line->Prev && par->IndentFirst < 0 && par->IndentLeft != 0 && !DrawingObjects) {
        const int a = MulDiv(par->IndentLeft, h.XPixelsPerInch, 1440);
        bool tabBefore = false;
        for (int i = 0; i < charIndex && i < line->Len; ++i)
            tabBefore = tabBefore || line->Chars[std::size_t(i)] == RteTabChar;
        if (a >= x && !tabBefore)
            hanging = a;
    }
    // The paragraph's width between its borders, less the right indent.
    const int rightEdge = ParBorderRight(par, false) - ParBorderLeft(par, false) - GetRightIndent(par);
    for (int i = 0; i < RteTabSlots; ++i) {
        const int slot = h.TabOrder[std::size_t(i)];
        if ((par->Tabs & TabBit(slot)) == 0 || h.TabPos[std::size_t(slot)] == 0)
            continue;
        const int stop = h.TabPixels[std::size_t(slot)];
        if (stop <= x)
            continue;
        // The hanging position wins when a set stop lies at or beyond it.
        if (hanging >= 0 && stop >= hanging && hanging > x)
            return hanging;
        const TTabKind kind = h.TabKinds[std::size_t(slot)];
        LastTabKind = kind;
        int at = stop; // where the tab's text is aligned
        if (stop > rightEdge) {
            if (ViewOptions.Has(rteDontIgnoreTabsInRightMargin))
                break;
            // Word processors keep a stop that lies in the right margin where it is, so that a table
            // of contents made for wider paper keeps its numbers apart from their titles; the
            // paper's edge is as far as it goes. A table cell ends at its own edge.
            const long long margin =
                TwipsMode ? h.RightMargin : MulDiv(h.RightMargin, h.XPixelsPerInch, 1440);
            const long long paper = par->Props.Has(paprIsTable)
                                        ? rightEdge
                                        : (long long)ParBorderRight(par, false) - ParBorderLeft(par, false) +
                                              std::max(0LL, margin);
            // When the paper reaches no further than the edge (always in a cell), the tab does not
            // move and x is returned.
            if (paper <= rightEdge)
                return x;
            at = int(std::min<long long>(stop, paper));
            TabReach = int(std::min<long long>(paper, INT_MAX));
        }
        int end = at;
        // Right and decimal tabs end their text at the stop: a stop at 300 with 80 of aligned text
        // gives 220. A centre tab gives 300 - 40 = 260.
        if (kind == tkRight || kind == tkDecimal) {
            HasAlignedTabs = true;
            HalfWidthTab = true;
            end = at - AlignedTextWidth(*this, line, charIndex + 1, kind);
        } else if (kind == tkCenter) {
            end = at - AlignedTextWidth(*this, line, charIndex + 1, kind) / 2;
        }
        if (end > x)
            return end;
        // An aligned text too wide for the stop: the next stop is tried.
        HalfWidthTab = false;
        TabReach = -1;
    }
    if (hanging >= 0 && hanging > x)
        return hanging;
    // Without a set stop the next default multiple is used; a default of zero or less returns 0.
    if (h.DefaultTabPixels <= 0)
        return 0;
    return (x / h.DefaultTabPixels + 1) * h.DefaultTabPixels;
}

// Returns what is added to height, and spacing receives the line pitch. In multiple mode 240 means
// single: 360 on a height of 20 gives a spacing of 30 and adds 10, and when centred the base also
// moves down 5. Values below 240 are raised and stored back.
int TRteRTFTextIo::CalcSpaceBetween(TParagraph* par, int& height, int& spacing, int& base) {
    if (!par || par->SpaceBetween == 0)
        return 0;
    const bool center = ViewOptions.Has(rteCenterLinesVertically);
    // A line spacing above the line's height makes the line that tall.
    auto atLeast = [&] {
        if (spacing <= height)
            return 0;
        if (center)
            base += (spacing - height) / 2;
        const int added = spacing - height;
        height = spacing;
        return added;
    };
    if (par->Props.Has(paprMultSpacing)) {
        if (par->SpaceBetween < 240)
            par->SpaceBetween = 240;
        spacing = MulDiv(par->SpaceBetween, height, 240);
        return atLeast();
    }
    spacing = MulDiv(par->SpaceBetween, Header()->YPixelsPerInch, 1440);
    if (spacing >= 1)
        return atLeast();
    if (spacing == 0)
        return 0;
    // A negative spacing is an exact line height.
    spacing = -spacing;
    if (center)
        base -= (height - spacing) / 2;
    // For example, -300 twips at 96 pixels per inch is 20. With a height of 24 this returns -4,
    // and when centred the base moves up by 2.
    const int added = spacing - height;
    height = std::max(spacing, 0);
    base = std::max(base, 0);
    return added;
}

// Returns true when the height changed or the paragraph's font had to be made current.
bool TRteRTFTextIo::LineHeight(TParagraph* par, TLine* line) {
    if (!par || !line)
        return false;
    if (par->Props.Has(paprHidden)) {
        line->Height = 0;
        return true;
    }
    const TTextHeader& hd = *Header();
    bool result = false;
    int h = 0, b = 0;
    // Lines that start or end a merge command get a fixed band height.
    if (par->Props.Has(paprIsMergeCommandStart) || par->Props.Has(paprIsMergeCommandEnd)) {
        h = b = MulDiv(MergeBandHeightTw, hd.YPixelsPerInch, 1440);
    } else if (IsRich() && line->HasAttrs()) {
        if (line->Len > 0) {
            int below = 0;
            // Blanks and hidden characters are skipped. Heights 20 (base 16) and 24 (base 18) give
            // h 24 and a largest descent of 6, so b is 18.
            for (int i = 0; i < line->Len; ++i) {
                const TAttr& a = line->Attrs[std::size_t(i)];
                if (line->Chars[std::size_t(i)] == U' ' || a.Style.Has(afsHidden))
                    continue;
                h = std::max<int>(h, a.Height);
                below = std::max(below, a.Height - a.Base);
            }
            b = h - below;
        } else if (par->Attr.Size != 0 && par->Attr.Font < RteUsableFonts) {
            if (!EmbeddedText) {
                try {
                    SetGlobalVar(par->Attr);
                } catch (...) {
                    // a font that cannot be made leaves the current one
                }
            }
            h = FontCacheEntry().LineHeight;
            b = FontCacheEntry().Base;
            result = true;
        } else if (par->Props.Has(paprIsTable)) {
            // An empty cell uses CellLineHeight, or 16 when that is negative.
            h = b = CellLineHeight < 0 ? 16 : CellLineHeight;
        }
    }
    // Plain text, or no height found, falls back to the current font cache entry.
    if (h < 1 || !IsRich()) {
        h = FontCacheEntry().LineHeight;
        b = FontCacheEntry().Base;
    }
    int spacing = 0;
    CalcSpaceBetween(par, h, spacing, b);
    // Space before goes onto the first line's height and base; space after goes onto the last
    // line's height only.
    if (!line->Prev) {
        const int before = MulDiv(par->SpaceBefore, hd.YPixelsPerInch, 1440);
        h = std::max(h + before, 0);
        b = std::max(b + before, 0);
    }
    if (!line->Next)
        h = std::max(h + MulDiv(par->SpaceAfter, hd.YPixelsPerInch, 1440), 0);
    // A paragraph made of one empty line gets no border space.
    const bool onlyEmpty = !line->Prev && !line->Next && line->Len == 0;
    if (par->Border.Kind.Has(BlEnabled) && par->Border.Space != 0 && !onlyEmpty) {
        const int s = MulDiv(par->Border.Space * 72, hd.XPixelsPerInch, 1440);
        const TBorderTypes kind = BorderLines(par);
        const bool boxed = par->Border.Kind.Has(BLBox);
        const bool cell = par->Props.Has(paprIsTable);
        // Top border space is added only where the border begins: at the first paragraph, in a
        // cell, after a finished border, or after a paragraph with different border lines.
        if (!line->Prev && (par->Border.Kind.Has(BlTop) || boxed) &&
            (!par->Prev || cell || par->Prev->Border.Kind.Has(BlFinish) || BorderLines(par->Prev) != kind)) {
            h += s;
            b += s;
        }
        if (!line->Next && (par->Border.Kind.Has(BLBottom) || boxed) &&
            (!par->Next || cell || par->Border.Kind.Has(BlFinish) || BorderLines(par->Next) != kind))
            h += s;
    }
    if (WordwrapInfoMode)
        ApplyStoredHeight(par, line, h);
    // Clamped because height and base are stored in 16 bits.
    h = std::clamp(h, 0, 0xFFFF);
    b = std::clamp(b, 0, 0xFFFF);
    result = result || line->Height != h;
    line->Height = std::uint16_t(h);
    line->Base = std::uint16_t(b);
    return result;
}

// A non-zero word 0 of LineReserved is a stored height in twips that replaces h. The carry goes
// into word 1: 250 twips at 96 pixels per inch is 16.667, plus a carry of 500 gives 17.167, so h
// is 17 and 167 is stored.
void TRteRTFTextIo::ApplyStoredHeight(TParagraph* par, TLine* line, int& h) {
    const int twips = LineWord(line, 0);
    if (twips == 0)
        return;
    // The fraction of a pixel that rounding left is carried on from line to line, in thousandths.
    const TLine* prev = line->Prev;
    if (!prev && par->Prev)
        prev = Get_LastLine(par->Prev);
    const double y =
        double(twips) * Header()->YPixelsPerInch / 1440.0 + (prev ? LineWord(prev, 1) : 0) / 1000.0;
    h = int(y);
    const std::int64_t rest = Round((y - h) * 1000.0);
    line->LineReserved[2] = std::uint8_t(rest & 0xFF);
    line->LineReserved[3] = std::uint8_t((rest >> 8) & 0xFF);
}

// extra sums space before, space after (not for cells), border space and the spacing of every line
// but the last. The return is the last amount added.
int TRteRTFTextIo::CalcParExtraSpace(TParagraph* par, int& extra) {
    extra = 0;
    if (!par)
        return 0;
    const int yres = Header()->YPixelsPerInch;
    int last = MulDiv(par->SpaceBefore, yres, 1440);
    if (!par->Props.Has(paprIsTable))
        last += MulDiv(par->SpaceAfter, yres, 1440);
    extra = last;
    if (par->Border.Kind.Has(BlEnabled) && par->Border.Space != 0) {
        last = MulDiv(par->Border.Space * 72, yres, 1440);
        extra += last;
    }
    if (par->SpaceBetween != 0) {
        if (par->Props.Has(paprMultSpacing) && par->SpaceBetween < 240)
            par->SpaceBetween = 240;
        for (TLine* l = par->FirstLine; l && l->Next; l = l->Next) {
            if (par->Props.Has(paprMultSpacing)) {
                // In multiple mode the added space is spacing × height / 240 less the height: 360
                // on a line of 20 adds 10.
                last = std::max(MulDiv(par->SpaceBetween, l->Height, 240) - l->Height, 0);
            } else {
                const int spacing = MulDiv(par->SpaceBetween, yres, 1440);
                // An absolute spacing counts only when it is negative or taller than the line.
                last = spacing < 0 || spacing > l->Height ? spacing : 0;
            }
            extra += last;
        }
    }
    return last;
}

// Sets tab widths and the justification fields for each line that has attributes.
void TRteRTFTextIo::recalculate_par(TParagraph* par) {
    if (!par)
        return;
    for (TLine* line = par->FirstLine; line; line = line->Next) {
        if (!line->HasAttrs())
            continue;
        const int left = ParBorderLeft(par, false), right = ParBorderRight(par, false);
        const int ind = GetNumberExtra(par, line) + GetLeftIndent(par, line);
        const int pic = ParBorderPicExtra(par, line);
        // Room for the text between the borders, less the right indent, the number and left
        // indents, and the room of wrapped objects.
        const int room = right - GetRightIndent(par) - ind - left - pic;
        const bool aligned = par->Align == paralCenter || par->Align == paralRight;
        int s = 0, blanks = 0, blankWidth = 0, marked = 0, markedWidth = 0;
        line->JustifyStart = 0;
        for (int i = 0; i < line->Len; ++i) {
            const char32_t c = line->Chars[std::size_t(i)];
            TAttr& a = line->Attrs[std::size_t(i)];
            if (c == 0)
                break;
            if (par->Props.Has(paprNoWordWrap) && s > room)
                a.Width = 0;
            // In centred and right-aligned paragraphs tab widths are left as they are.
            if (c == RteTabChar) {
                if (!aligned)
                    a.Width =
                        std::int16_t(std::max(GetNextTabPos(par, line, ind + pic + s, i) - s - ind - pic, 0));
                // Justification starts after the last tab, so the blank counters start again
                // there.
                line->JustifyStart = std::uint16_t(i + 1);
                blanks = blankWidth = marked = markedWidth = 0;
            } else if (c == RteLineBreakChar) {
                a.Width = 0;
                line->JustifyStart = 0;
                marked = markedWidth = 0;
            } else if (c == U' ') {
                ++blanks;
                blankWidth += a.Width;
            } else {
                // marked counts the blanks up to the last non-blank character, so trailing blanks
                // are not stretched.
                marked = blanks;
                markedWidth = blankWidth;
            }
            s += a.Width;
        }
        const bool justify =
            par->Align == paralBlock && (line->Next || par->Props.Has(paprApplyJustified)) && marked > 1;
        if (justify) {
            // For example, with room 500, s 460, markedWidth 20 and 4 marked blanks, extra is 60,
            // so each blank gets 15 with 0 left over; an extra of 62 gives 15 with 2 left over.
            const int extra = std::max(room + markedWidth - s, 0);
            line->JustifyWidth = std::uint16_t(extra / marked);
            line->JustifyExtra = std::uint16_t(extra % marked);
        } else {
            line->JustifyStart = 0;
            line->JustifyWidth = 0;
            line->JustifyExtra = 0;
        }
    }
}

// ---- small measures
// ----------------------------------------------------------------------------------------

int TRteRTFTextIo::CheckTableRowHeight(TParagraph* cell) {
    // A row runs back over paprIsRightPar paragraphs to its first cell and forward while a cell
    // has paprIsLeftPar.
    if (!cell || !cell->Props.Has(paprIsTable))
        return 0;
    TParagraph* first = cell;
    while (first->Props.Has(paprIsRightPar) && first->Prev)
        first = first->Prev;
    int yres = Header()->YPixelsPerInch;
    if (yres <= 0)
        yres = 96;
    // A cell's own height is its lines without the free space below its text.
    auto content = [yres](const TParagraph* p) {
        int h = 0;
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            h += l->Height;
        // A cell's content height leaves out its SpaceAfter, converted to pixels, which is the
        // padding this function sets.
        return p->SpaceAfter > 0 ? h - MulDiv(p->SpaceAfter, yres, 1440) : h;
    };
    auto next = [](TParagraph* p) { return p->Props.Has(paprIsLeftPar) ? p->Next : nullptr; };
    int tallest = 0;
    for (TParagraph* p = first; p; p = next(p))
        tallest = std::max(tallest, content(p));
    for (TParagraph* p = first; p; p = next(p))
        p->SpaceAfter = std::int16_t(std::min(MulDiv(tallest - content(p), 1440, yres), 0x7FFF));
    return tallest;
}

// The bottom of the last paragraph's last line plus ScreenToTwip(1), or just that when there is no
// text.
int TRteRTFTextIo::GetAllTextHeight() const {
    const TParagraph* p = FirstPar;
    while (p && p->Next)
        p = p->Next;
    const TLine* l = p ? Get_LastLine(const_cast<TParagraph*>(p)) : nullptr;
    return (l ? l->Y + l->Height : 0) + ScreenToTwip(1);
}

// The color index is clamped into the table. Each component is moved toward 255: percent 100 keeps
// the color, 0 gives white, and 20 percent on a component of 0 gives 204.
TColor TRteRTFTextIo::ShadedColor(int colorIndex, int percent) const {
    const TRteColorEntry& c =
        Header()->ColorTable[std::size_t(std::clamp(colorIndex, 0, RteColorEntries - 1))];
    // A shading beyond 0 to 100 percent would give components outside 0 to 255.
    const int share = std::clamp(percent, 0, 100);
    auto tint = [share](int component) { return 255 - MulDiv(share, 255 - component, 100); };
    return RGB(tint(c.Red), tint(c.Green), tint(c.Blue));
}

// Returns the Y of the first line of the paragraph whose ParNumber is n, or 0 when there is none
// or it has no lines.
int TRteRTFTextIo::GetYFromPar(int n) const {
    for (const TParagraph* p = FirstPar; p; p = p->Next)
        if (p->ParNumber == n)
            return p->FirstLine ? p->FirstLine->Y : 0;
    return 0;
}

} // namespace kx
