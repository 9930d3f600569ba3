// Breaking a paragraph into lines: its characters, measured before, are poured into new lines that
// fit the paragraph's width, with tabs, hanging spaces, justification, kept line breaks and lines
// that do not wrap; the cursor and the selection move with their characters, and the painter learns
// what changed.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

namespace kx {

namespace {

// The most characters a new line takes: its buffers hold the line and four more, within the
// 16-bit capacity of a line. A kept or unwrapped line that is longer goes on in the next line.
constexpr int RteMaxBreakLength = RteMaxLineCapacity - 4;

constexpr char32_t NoBreakSpace = 160;

// A reading place in the paragraph's old lines.
struct TSource {
    TLine* Line = nullptr;
    int Pos = 0;

    // Moves over line ends; false at the end of the paragraph.
    bool Valid() {
        while (Line && Pos >= Line->Len) {
            Line = Line->Next;
            Pos = 0;
        }
        return Line != nullptr;
    }
    char32_t Char() const { return Line->Chars[std::size_t(Pos)]; }
    TAttr* Attr() const { return Line->HasAttrs() ? &Line->Attrs[std::size_t(Pos)] : nullptr; }
};

// Chinese and Japanese text has no blanks between its words: a line may break between any two of
// its characters. Korean, which sets blanks between words, breaks at them.
bool IsIdeographic(char32_t c) {
    return (c >= 0x2E80 && c <= 0x312F) || (c >= 0x3190 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Characters that do not begin a line (closing marks, small kana, the prolonged sound mark) and
// that do not end one (opening marks), as Japanese and Chinese typesetting keeps them.
bool NoLineStart(char32_t c) {
    static constexpr std::u32string_view marks =
        U"、。，．・：；？！゛゜ヽヾゝゞ々〻ー）〕］｝〉》」』】〙〗〟’”｠»‐゠–〜‼⁇⁈⁉"
        U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ｡｣､･ｰｧｨｩｪｫｬｭｮｯ)]},.:;!?%";
    return marks.find(c) != std::u32string_view::npos || (c >= 0x31F0 && c <= 0x31FF);
}
bool NoLineEnd(char32_t c) {
    static constexpr std::u32string_view marks = U"（〔［｛〈《「『【〘〖〝‘“｟«｢([{";
    return marks.find(c) != std::u32string_view::npos;
}

// Whether a line may end between two characters of Chinese or Japanese text.
bool IdeographicBreak(char32_t before, char32_t after) {
    return (IsIdeographic(before) || IsIdeographic(after)) && before != U' ' && after != U' ' &&
           !NoLineStart(after) && !NoLineEnd(before);
}

// The character offset of a place from the paragraph's start.
int OffsetOf(TLine* first, const TLine* line, int pos) {
    int offset = 0;
    for (TLine* l = first; l && l != line; l = l->Next)
        offset += l->Len;
    return offset + pos;
}

} // namespace

// What breaking a paragraph into lines keeps while it pours the characters into new lines: the
// paragraph's settings, its marks as character offsets, and the reading place in its old lines.
struct TRteRTFTextPaint::TBreakPar {
    TParagraph* Par = nullptr;
    bool Keep = false, Rich = false, Aligned = false, NoWrapPar = false, Dbcs = false, NoWrapAtSpace = false;
    bool Objects = false;
    bool HasChars = false;
    TAttr Fixed;
    bool OldSelected = false, AnchorHere = false, EndHere = false, CursorHere = false;
    int AnchorOffset = 0, EndOffset = 0, CursorOffset = 0;
    TSource Src;
    TLine* KeepLine = nullptr; // the old line whose break a kept line repeats
    int Y = 0;                 // the top of the next new line
};

// One new line's measures while its characters are scanned.
struct TRteRTFTextPaint::TBreakLine {
    int BorderLeft = 0, LeftStart = 0, Avail = 0, PicIndent = 0, KeepLimit = -1, LineHeight = 0;
    long long NoWrap = 0, Limit = 0;
    long long X = 0, BreakX = 0, SpaceSum = 0, SpaceSumBefore = 0;
    int L = 0, Spaces = 0, Trailing = 0, LastBreak = 0, JustifyFrom = 0;
    // The last place between two characters of Chinese or Japanese text: the characters before it
    // and their width.
    int IdeographicTake = 0;
    long long IdeographicX = 0;
    bool ParEnded = false, Wrap = false;
};

// What copying a line's characters gave: how many, and the last one with its attribute.
struct TRteRTFTextPaint::TCopied {
    int Count = 0;
    char32_t LastChar = 0;
    TAttr LastAttr;
};

TDoRefresh TRteRTFTextPaint::reformat_par(TParagraph* par, bool compare) {
    if (!par || LayoutLocked || PaintMode.Has(prWait) || LayoutSuspended)
        return refreshNone;
    ++LayoutCounters().ParagraphLayouts;
    par->Props.Exclude(paprMustReformat);
    TLine* const oldFirst = par->FirstLine;
    if (!oldFirst)
        return refreshNone;
    if (!oldFirst->Next && oldFirst->Len == 0) {
        LineHeight(par, oldFirst);
        return refreshNone;
    }
    if (RecalcOnly) {
        recalculate_par(par);
        return refreshNone;
    }
    if (OnWordCheck && !PaintMode.Has(prOnlyPaintLine))
        new_spellcheck_par(par, false);

    TBreakPar b;
    b.Par = par;
    b.Keep = KeepLineBreaks || par->Props.Has(paprPreformat);
    b.Rich = IsRich();
    b.Aligned = par->Align == paralCenter || par->Align == paralRight;
    b.NoWrapPar = par->Props.Has(paprNoWordWrap);
    b.Dbcs = DBCSMode.Has(rtedb_Enabled);
    b.NoWrapAtSpace = b.Dbcs && DBCSMode.Has(rtedb_NoWordWrapAtSpace);
    b.Objects = !TextObjList.empty();

    // The marks of this paragraph, as character offsets; the cursor's line goes with the old lines.
    b.AnchorHere = SelPar1 == par && SelLine1;
    b.EndHere = SelPar2 == par && SelLine2;
    b.CursorHere = CPPar == par && CPLine;
    b.AnchorOffset = b.AnchorHere ? OffsetOf(oldFirst, SelLine1, SelPos1) : 0;
    b.EndOffset = b.EndHere ? OffsetOf(oldFirst, SelLine2, SelPos2) : 0;
    b.CursorOffset = b.CursorHere ? OffsetOf(oldFirst, CPLine, CPPos) : 0;
    TLine* const savedCursorLine = CPLine;
    if (b.CursorHere)
        CPLine = nullptr;

    std::vector<int> pageBreaks;
    int oldTotal = 0, index = 0;
    for (TLine* l = oldFirst; l; l = l->Next, ++index) {
        if (KeepLineBreaks && l->Flags.Has(listAutoNewPage) && pageBreaks.size() < 10)
            pageBreaks.push_back(index);
        b.OldSelected = b.OldSelected || l->Flags.Has(listIsSelected);
        oldTotal += l->Height;
    }

    // The fixed attribute of a paragraph without formatting of its own.
    b.Fixed = oldFirst->HasAttrs() && oldFirst->Len > 0 ? oldFirst->Attrs[0] : par->Attr;
    for (TLine* l = oldFirst; l && !b.HasChars; l = l->Next)
        b.HasChars = l->Len > 0;

    b.Src = TSource{oldFirst, 0};
    b.KeepLine = oldFirst;
    b.Y = oldFirst->Y;
    TLine* newFirst = nullptr;
    try {
        newFirst = BreakIntoLines(b);
    } catch (...) {
        // The paragraph keeps its old lines and stays marked for layout.
        if (b.CursorHere)
            CPLine = savedCursorLine;
        par->Props.Include(paprMustReformat);
        throw;
    }
    PlaceMarks(b, newFirst);
    const TDoRefresh refresh = SettleLines(par, oldFirst, newFirst, oldTotal, compare);

    if (KeepLineBreaks) {
        int i = 0;
        for (TLine* l = newFirst; l; l = l->Next, ++i)
            if (std::find(pageBreaks.begin(), pageBreaks.end(), i) != pageBreaks.end())
                l->Flags.Include(listAutoNewPage);
    }
    for (TLine* l = oldFirst; l;) {
        TLine* next = l->Next;
        FreeLine(l);
        l = next;
    }

    for (TParObject* o = par->ParObjects; o; o = o->Next)
        if (auto* r = dynamic_cast<TParRectObject*>(o)) {
            r->Area[TParRectObject::AreaLeft] = ParBorderLeft(par, true);
            r->Area[TParRectObject::AreaRight] = ParBorderRight(par, true);
        }
    return refresh;
}

TLine* TRteRTFTextPaint::BreakIntoLines(TBreakPar& b) {
    TLine* newFirst = nullptr;
    TLine* last = nullptr;
    try {
        for (;;) {
            TLine* nl = MakeNewLine();
            nl->Prev = last;
            if (last)
                last->Next = nl;
            else
                newFirst = nl;
            last = nl;
            nl->Y = b.Y;

            TBreakLine m = StartLine(b, nl);
            ScanLine(b, m);
            EndScan(b, m);
            const TCopied copied = CopyIntoLine(b, m, nl);
            const bool more = b.Src.Valid() && b.Src.Char() != 0;
            Justify(b, m, nl, more);

            if (b.KeepLine)
                b.KeepLine = b.KeepLine->Next;
            b.Y += m.LineHeight;
            if (!more) {
                if (copied.Count > 0 && copied.LastChar == RteLineBreakChar) {
                    // Text that ends with a line feed has an empty line after it.
                    TLine* end = MakeNewLine();
                    end->Prev = nl;
                    nl->Next = end;
                    end->Y = b.Y;
                    MakeNewChars(end, 4);
                    if (b.Rich) {
                        MakeNewAttrs(end, 4);
                        end->Attrs[0] = copied.LastAttr;
                    }
                }
                break;
            }
        }
    } catch (...) {
        for (TLine* l = newFirst; l;) {
            TLine* next = l->Next;
            FreeLine(l);
            l = next;
        }
        throw;
    }
    return newFirst;
}

int TRteRTFTextPaint::PictureIndent(const TBreakPar& b, int height) {
    if (!b.Objects)
        return 0;
    const int right = ParBorderRight(b.Par, false);
    int limitRight = right, leftExtra = 0;
    if (!BorderPicExtra(b.Par, b.Y, limitRight, leftExtra, height))
        return 0;
    return leftExtra + std::max(0, right - limitRight);
}

TRteRTFTextPaint::TBreakLine TRteRTFTextPaint::StartLine(const TBreakPar& b, TLine* nl) {
    TParagraph* const par = b.Par;
    TBreakLine m;
    m.BorderLeft = ParBorderLeft(par, false);
    m.LeftStart = (nl->Prev ? GetNumberExtra(par, nl)
                            : NumberExtra(par, true, b.HasChars, ShowEmptyNumber && b.CursorHere)) +
                  GetLeftIndent(par, nl) + m.BorderLeft;
    m.Avail = ParBorderRight(par, false) - GetRightIndent(par) - m.LeftStart;
    if (m.Avail < 1)
        m.Avail = 16;
    m.NoWrap = b.NoWrapPar ? (long long)INT_MAX - m.Avail : 0;
    m.PicIndent = PictureIndent(b, 1);
    m.Limit = m.Avail + m.NoWrap - m.PicIndent;
    m.KeepLimit = b.Keep && b.KeepLine && b.KeepLine->Next ? b.KeepLine->Len : -1;
    return m;
}

// Scanning the characters the line can take, from the reading place on.
void TRteRTFTextPaint::ScanLine(const TBreakPar& b, TBreakLine& m) {
    TParagraph* const par = b.Par;
    const bool keep = b.Keep, rich = b.Rich, aligned = b.Aligned, dbcs = b.Dbcs, objects = b.Objects;
    const bool noWrapAtSpace = b.NoWrapAtSpace;
    const int leftStart = m.LeftStart, borderLeft = m.BorderLeft, avail = m.Avail, keepLimit = m.KeepLimit;
    const long long noWrap = m.NoWrap;
    long long& limit = m.Limit;
    int& lineHeight = m.LineHeight;
    int& picIndent = m.PicIndent;
    long long &x = m.X, &breakX = m.BreakX, &spaceSum = m.SpaceSum, &spaceSumBefore = m.SpaceSumBefore;
    int &l = m.L, &spaces = m.Spaces, &trailing = m.Trailing, &lastBreak = m.LastBreak;
    int& justifyFrom = m.JustifyFrom;
    bool &parEnded = m.ParEnded, &wrap = m.Wrap;
    auto pictureIndent = [&](int height) { return PictureIndent(b, height); };
    TSource scan = b.Src;
    HalfWidthTab = false;
    char32_t previous = 0; // the last character that takes room
    // How far the line may go past its limit after a tab to a stop in the page's right margin.
    long long reach = 0;
    for (;;) {
        if (!keep && x > std::max(limit, reach)) {
            wrap = true;
            break;
        }
        if (keepLimit >= 0 && l >= keepLimit)
            break;
        if (MaxLineChars > 0 && l >= MaxLineChars) {
            wrap = true;
            break;
        }
        if (l >= RteMaxBreakLength)
            break;
        if (!scan.Valid()) {
            parEnded = true;
            break;
        }
        const char32_t c = scan.Char();
        if (c == 0) {
            parEnded = true;
            break;
        }
        TAttr* a = rich ? scan.Attr() : nullptr;
        const bool hidden = a && a->Style.Intersects(HiddenStyleMask);
        long long w;
        if (dbcs && a && (a->Style.Has(afsDBCSOne) || a->Style.Has(afsDBCSTwo))) {
            w = a->Width;
        } else if (c == RteTabChar && aligned) {
            w = a ? a->Width : FontCacheEntry().Widths[32];
        } else if (c == RteTabChar) {
            const int rel = leftStart - borderLeft;
            w = std::max<long long>(0, GetNextTabPos(par, scan.Line, int(rel + x), scan.Pos) - x - rel);
            if (TabReach >= 0)
                reach = std::max<long long>(reach, (long long)TabReach - rel + 1);
            if (a)
                a->Width = std::int16_t(std::min<long long>(w, 0x7FFF));
        } else {
            w = a ? a->Width : FontCharWidth(c);
        }
        if (!hidden && !dbcs) {
            if (l > 0 && IdeographicBreak(previous, c)) {
                m.IdeographicTake = l;
                m.IdeographicX = x;
            }
            previous = c;
        }
        if (a && a->Height > lineHeight) {
            lineHeight = a->Height;
            if (objects) {
                picIndent = pictureIndent(lineHeight);
                limit = avail + noWrap - picIndent;
            }
        }

        if (!keep && !hidden) {
            const long long edge = std::max(limit, reach);
            const bool over = HalfWidthTab ? x + w / 2 >= edge : x + w >= edge;
            if (over) {
                if (noWrapAtSpace) {
                    // The line ends exactly here, space or not.
                    lastBreak = justifyFrom = 0;
                    wrap = true;
                    break;
                }
                if (c != U' ' && c != RteTabChar) {
                    wrap = true;
                    break;
                }
                // A space or tab hangs over the edge.
            }
        }

        if (!hidden) {
            if (c == RteTabChar && !aligned) {
                breakX = x;
                x += rich ? w : std::max<long long>(w, 1);
                spaces = trailing = 0;
                spaceSum = spaceSumBefore = 0;
                lastBreak = l;
                justifyFrom = l + 1;
            } else if (c == U' ' || c == RteTabChar) {
                ++spaces;
                breakX = x;
                spaceSumBefore = spaceSum;
                spaceSum += w;
                x += w;
                trailing = l > 0 && lastBreak == l - 1 ? trailing + 1 : 1;
                lastBreak = l;
            } else if (c == NoBreakSpace) {
                x += a ? w : FontCacheEntry().Widths[32];
            } else {
                x += a ? w : std::max<long long>(w, 0);
            }
        }
        ++l;
        ++scan.Pos;
        if (c == RteLineBreakChar) {
            lastBreak = justifyFrom = 0;
            spaces = trailing = 0;
            spaceSum = spaceSumBefore = 0;
            break;
        }
    }
}

// At least one character per line, a double-byte pair whole; a wrapped line goes back to its last
// break point.
void TRteRTFTextPaint::EndScan(const TBreakPar& b, TBreakLine& m) {
    const bool rich = b.Rich;
    long long &x = m.X, &breakX = m.BreakX, &spaceSum = m.SpaceSum, &spaceSumBefore = m.SpaceSumBefore;
    int &l = m.L, &trailing = m.Trailing, &lastBreak = m.LastBreak, &justifyFrom = m.JustifyFrom;
    const bool parEnded = m.ParEnded, wrap = m.Wrap;
    const TSource& src = b.Src;
    if (l < 2 && !parEnded) {
        TSource first = src;
        const bool lead = first.Valid() && rich && first.Attr() && first.Attr()->Style.Has(afsDBCSOne);
        l = std::max(l, lead ? 2 : 1);
    }
    // Back to the last break point: after the space or tab, or between two characters of Chinese
    // or Japanese text when that comes later.
    const int spaceTake = lastBreak > 1 ? lastBreak + 1 : justifyFrom > 1 ? justifyFrom + 1 : 0;
    if (wrap && !parEnded && !HalfWidthTab && m.IdeographicTake > spaceTake && m.IdeographicTake <= l) {
        l = m.IdeographicTake;
        x = m.IdeographicX;
    } else if (wrap && !parEnded && !HalfWidthTab) {
        if (lastBreak > 1) {
            l = lastBreak + 1;
            x = breakX;
            spaceSum = spaceSumBefore;
        } else if (justifyFrom > 1) {
            l = justifyFrom + 1;
            x = breakX;
        }
    }
    HalfWidthTab = false;
    // Only spaces that end the line trail it: a line that ends in a word (the paragraph's
    // last line, a word cut at the edge) widens all its spaces.
    if (lastBreak != l - 1)
        trailing = 0;
}

// Copying the line's characters into the new line; objects learn their place in it.
TRteRTFTextPaint::TCopied TRteRTFTextPaint::CopyIntoLine(TBreakPar& b, TBreakLine& m, TLine* nl) {
    TParagraph* const par = b.Par;
    const bool rich = b.Rich, noWrapPar = b.NoWrapPar;
    const int leftStart = m.LeftStart, avail = m.Avail;
    const TAttr& fixed = b.Fixed;
    TSource& src = b.Src;
    int& l = m.L;
    MakeNewChars(nl, l + 4);
    if (rich)
        MakeNewAttrs(nl, l + 4);
    long long copiedWidth = 0;
    int copied = 0;
    char32_t lastChar = 0;
    TAttr lastAttr = fixed;
    for (int k = 0; k < l && src.Valid(); ++k) {
        const char32_t c = src.Char();
        if (c == 0)
            break;
        TAttr a = rich && src.Attr() ? *src.Attr() : TAttr{};
        if (c == RteObjectChar && a.Style.Has(afsIsObject)) {
            if (TTextObj* e = TxtObjGet(a.ObjectNo); e && e->Obj) {
                e->Obj->PosX = int(leftStart + copiedWidth);
                e->Obj->PosY = src.Line->Y;
                e->LayoutPar = par;
                e->LayoutLine = nl;
                e->LayoutIndex = std::uint32_t(copied);
                nl->Flags.Include(listHasObjects);
                if (e->Obj->WindowControlObject)
                    nl->Flags.Include(listHasWindows);
            }
        }
        nl->Chars[std::size_t(copied)] = c;
        if (rich) {
            if (noWrapPar && copiedWidth > avail)
                a.Width = 0;
            if (par->Props.Has(paprNoRTF) && a.Width != 0)
                RteCopyCharFormat(a, fixed, Use256Colors);
            nl->Attrs[std::size_t(copied)] = a;
            copiedWidth += a.Width;
        } else {
            copiedWidth += std::max(FontCharWidth(c), 0);
        }
        lastChar = c;
        lastAttr = a;
        ++copied;
        ++src.Pos;
        // A double-byte pair stays together.
        if (k == l - 1 && rich && a.Style.Has(afsDBCSOne) && src.Valid())
            ++l;
    }
    nl->Len = std::uint16_t(copied);
    return TCopied{copied, lastChar, lastAttr};
}

// Justification of block-aligned lines: the free width shared among the spaces that do not trail.
void TRteRTFTextPaint::Justify(const TBreakPar& b, const TBreakLine& m, TLine* nl, bool more) {
    TParagraph* const par = b.Par;
    const int trailing = m.Trailing, spaces = m.Spaces, justifyFrom = m.JustifyFrom, avail = m.Avail;
    const int picIndent = m.PicIndent;
    const long long spaceSum = m.SpaceSum, x = m.X;
    if ((!more && !par->Props.Has(paprApplyJustified)) || trailing >= spaces || par->Align != paralBlock) {
        nl->JustifyStart = nl->JustifyWidth = nl->JustifyExtra = 0;
    } else {
        const long long freeWidth = std::max<long long>(0, spaceSum + avail - picIndent - x);
        const int n = spaces - trailing;
        nl->JustifyStart = std::uint16_t(justifyFrom);
        nl->JustifyWidth = std::uint16_t(std::min<long long>(freeWidth / n, 0xFFFF));
        nl->JustifyExtra = std::uint16_t(freeWidth % n);
    }
}

// The marks go to the lines that hold their characters now.
void TRteRTFTextPaint::PlaceMarks(const TBreakPar& b, TLine* newFirst) {
    TParagraph* const par = b.Par;
    const bool oldSelected = b.OldSelected, anchorHere = b.AnchorHere, endHere = b.EndHere;
    const bool cursorHere = b.CursorHere;
    const int anchorOffset = b.AnchorOffset, endOffset = b.EndOffset, cursorOffset = b.CursorOffset;
    if (oldSelected && par != SelPar1 && par != SelPar2)
        for (TLine* l = newFirst; l; l = l->Next)
            l->Flags.Include(listIsSelected);
    auto place = [newFirst](int offset, TLine*& line, int& pos, bool cursor) {
        int start = 0;
        for (TLine* l = newFirst; l; l = l->Next) {
            if (offset <= start + l->Len || !l->Next) {
                line = l;
                pos = offset - start;
                break;
            }
            start += l->Len;
        }
        if (cursor && pos >= line->Len && line->Next) {
            line = line->Next;
            pos = 0;
        }
        pos = std::clamp(pos, 0, int(line->Len));
    };
    if (anchorHere)
        place(anchorOffset, SelLine1, SelPos1, false);
    if (endHere)
        place(endOffset, SelLine2, SelPos2, false);
    if (cursorHere)
        place(cursorOffset, CPLine, CPPos, true);
    if (anchorHere || endHere) {
        const bool anchorFirst = !SelReversed;
        TParagraph* startPar = anchorFirst ? SelPar1 : SelPar2;
        TParagraph* endPar = anchorFirst ? SelPar2 : SelPar1;
        TLine* from = startPar == par ? (anchorFirst ? SelLine1 : SelLine2) : newFirst;
        TLine* to = endPar == par ? (anchorFirst ? SelLine2 : SelLine1) : nullptr;
        if ((startPar == par || endPar == par) && from)
            for (TLine* l = from; l; l = l->Next) {
                l->Flags.Include(listIsSelected);
                if (l == to)
                    break;
            }
    }
}

// Heights and places of the new lines, which become the paragraph's; with compare, what of them
// must be painted anew.
TDoRefresh TRteRTFTextPaint::SettleLines(TParagraph* par, TLine* oldFirst, TLine* newFirst, int oldTotal,
                                         bool compare) {
    int top = oldFirst->Y;
    int newTotal = 0;
    for (TLine* l = newFirst; l; l = l->Next) {
        l->Y = top;
        LineHeight(par, l);
        top += l->Height;
        newTotal += l->Height;
    }

    par->FirstLine = newFirst;
    TDoRefresh refresh = refreshNone;
    if (compare) {
        if (par->Props.Has(paprIsTable)) {
            Set_TopOffset(nullptr);
            newTotal = 0;
            for (TLine* l = newFirst; l; l = l->Next)
                newTotal += l->Height;
        }
        if (newTotal == oldTotal && newFirst->Height == oldFirst->Height) {
            for (TLine *o = oldFirst, *n = newFirst; o && n; o = o->Next, n = n->Next) {
                n->Flags.Exclude(listMustPaint);
                if (n->Height != o->Height) {
                    refresh = refreshPar;
                    break;
                }
                bool same = n->Len == o->Len && n->JustifyWidth == o->JustifyWidth;
                for (int i = 0; same && i < n->Len; ++i) {
                    same = n->Chars[std::size_t(i)] == o->Chars[std::size_t(i)] &&
                           (!n->HasAttrs() || !o->HasAttrs() ||
                            n->Attrs[std::size_t(i)].Width == o->Attrs[std::size_t(i)].Width);
                }
                if (!same) {
                    n->Flags.Include(listMustPaint);
                    refresh = refreshSomeLin;
                }
                n->PageNo = o->PageNo;
                n->SpaceAbove = o->SpaceAbove;
                n->SpaceBelow = o->SpaceBelow;
            }
        } else {
            refresh = refreshAll;
        }
    }
    return refresh;
}

} // namespace kx
