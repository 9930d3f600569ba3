// The layout half of text sections: measuring runs of text with their images and controls, the
// preferred widths, and line breaking with floats, spacer lines, half-leading and justification.
#include "html/document/Section.h"

#include "html/document/FontObj.h"
#include "html/document/FormControls.h"
#include "html/document/IndentManager.h"
#include "html/document/SectionList.h"
#include "html/styles/HtTextMeasure.h"
#include "platform/core/Arith.h"
#include "platform/core/Finally.h"

#include <QWidget>
#include <algorithm>

namespace kx {

namespace {

// FmCtl and ImgPan each stand in the buffer for one form control or image, occupying a single
// character.
bool IsObjectMarker(char16_t c) {
    return c == FmCtl || c == ImgPan;
}

// Text runs stop at any marker character, so markers are never measured as glyphs.
bool IsMarker(char16_t c) {
    return IsMarkerChar(c);
}

// Ideographic text (and everything above it) may break between any two characters.
constexpr char16_t WideBreakStart = 0x3000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Measuring

int TSection::RunWidth(TCanvas& canvas, const TFontObj& run, int start, int n) {
    // Uses the parent list's measurer, or the canvas measurer when the section has no parent list.
    ThtTextMeasure& m =
        ParentSectionList ? ParentSectionList->TextMeasure() : ThtTextMeasure::CanvasMeasure();
    return m.TextWidth(canvas, *run.TheFont, Buff() + start, n);
}

// Returns the length of the plain text piece at i. It ends at end, at the end of the font run, or
// before the next marker, and is never less than 1 so callers always advance. For example, with i
// = 10, a run ending at 15, a marker at 13 and end 20, the result is 3.
int TSection::TextRunLength(int i, int end) const {
    const int fontEnd = i + Fonts.GetFontCountAt(i, Len);
    const int stop = std::min(end, fontEnd);
    int k = i;
    while (k < stop && !IsMarker(BuffS[static_cast<std::size_t>(k)]))
        ++k;
    return std::max(1, k - i);
}

// Sums widths over the characters: non-floating images and controls count with their horizontal
// spacing, hard breaks and floating images add nothing, and text is measured one run-and-font
// piece at a time. overhangSign adds (+1) or subtracts (-1) each piece's overhang.
int TSection::MeasureText(TCanvas& canvas, int start, int n, int overhangSign) {
    int w = 0;
    const int end = std::min(start + n, Len);
    // The range is clipped to the buffer, so a negative start or an over-long n are both
    // tolerated.
    int i = std::max(0, start);
    while (i < end) {
        const char16_t c = BuffS[static_cast<std::size_t>(i)];
        if (c == ImgPan) {
            if (const TFloatingObj* obj = Images.FindImage(i); obj && !obj->Floats())
                w += obj->ImageWidth + obj->HSpaceL + obj->HSpaceR;
            ++i;
        } else if (c == FmCtl) {
            if (const TFormControlObj* ctl = FormControls.FindControl(i))
                w += ctl->ControlWidth() + ctl->HSpaceL + ctl->HSpaceR;
            ++i;
        } else if (c == BrkCh) {
            ++i;
        } else {
            const int k = TextRunLength(i, end);
            if (const TFontObj* run = Fonts.GetFontObjAt(i))
                w += RunWidth(canvas, *run, i, k) + overhangSign * run->Overhang;
            i += k;
        }
    }
    return w;
}

// With removeSpaces, trailing spaces and hard breaks are dropped first. For example, "ab" followed
// by two spaces is measured with n = 2 instead of 4.
int TSection::FindTextWidth(TCanvas& canvas, int start, int n, bool removeSpaces) {
    if (removeSpaces)
        while (n > 0 && start + n - 1 < Len &&
               (BuffS[static_cast<std::size_t>(start + n - 1)] == u' ' ||
                BuffS[static_cast<std::size_t>(start + n - 1)] == BrkCh))
            --n;
    return MeasureText(canvas, start, n, 1);
}

int TSection::FindTextWidthA(TCanvas& canvas, int start, int n) {
    return MeasureText(canvas, start, n, -1);
}

// The width of the image or control at i, spacing included. It does not check Floats(), so callers
// skip floating images before asking.
int TSection::InlineObjectWidth(int i) {
    const char16_t c = BuffS[static_cast<std::size_t>(i)];
    if (c == ImgPan) {
        const TFloatingObj* obj = Images.FindImage(i);
        return obj ? obj->ImageWidth + obj->HSpaceL + obj->HSpaceR : 0;
    }
    if (c == FmCtl)
        if (const TFormControlObj* ctl = FormControls.FindControl(i))
            return ctl->ControlWidth() + ctl->HSpaceL + ctl->HSpaceR;
    return 0;
}

// Greedily counts how many characters from start fit in width. The result is cached for one
// (start, width, max) key. A new layout cycle of the parent list invalidates the cache, because
// CycleNumber is part of the key.
int TSection::FindCountThatFits(TCanvas& canvas, int width, int start, int max) {
    const int cycle = ParentSectionList ? ParentSectionList->CycleNumber : 0;
    if (FFitCache.Start == start && FFitCache.Width == width && FFitCache.Max == max &&
        FFitCache.Cycle == cycle)
        return FFitCache.Result;
    ThtTextMeasure& m =
        ParentSectionList ? ParentSectionList->TextMeasure() : ThtTextMeasure::CanvasMeasure();
    // max is clipped to the characters that remain.
    max = std::min(max, Len - start);
    int x = 0, count = 0, i = start;
    while (count < max) {
        const char16_t c = BuffS[static_cast<std::size_t>(i)];
        // A floating image takes no width but still counts as a character. An inline object that
        // would overflow stops the count before it.
        if (IsObjectMarker(c)) {
            const TFloatingObj* obj = c == ImgPan ? Images.FindImage(i) : nullptr;
            if (!obj || !obj->Floats())
                x += InlineObjectWidth(i);
            if (x > width)
                break;
            ++count;
            ++i;
            continue;
        }
        // The piece is limited both by the run and by how many characters are still allowed.
        const int k = std::min(TextRunLength(i, start + max), max - count);
        const TFontObj* run = Fonts.GetFontObjAt(i);
        int extent = 0;
        // FitText reports how many of the k characters fit in the remaining room and their width.
        // Without a font run, the piece is taken whole with no width.
        const int fit = run ? m.FitText(canvas, *run->TheFont, Buff() + i, k, width - x, extent) : k;
        // Reaching max means everything fits, even when the last piece was only partly measured.
        if (count + fit >= max) {
            count = max;
            break;
        }
        count += fit;
        // A piece that only partly fits ends the line.
        if (fit < k)
            break;
        x += extent;
        i += k;
    }
    FFitCache = TFitCache{start, width, max, cycle, count};
    return count;
}

// The line-breaking fit at height y. It also places floating images met before any content through
// the indent manager and reports their height in imgHt. Floats met after content go into nxImages,
// to be placed below the line. The count includes a closing hard break when everything before it
// fits.
int TSection::FindCountThatFits1(TCanvas& canvas, int start, int max, int /*x*/, int y, IndentManager& iMgr,
                                 int& imgHt, std::vector<TFloatingObj*>& nxImages) {
    imgHt = 0;
    max = std::min(max, Len - start);
    if (max <= 0)
        return 0;
    bool lineEmpty = true;

    // A hard break ends the line: the characters before it are fitted, and it goes with them when
    // they all fit.
    int limit = max;
    bool brkLimited = false;
    // For example, with a hard break at offset 2, limit becomes 2 and a full fit returns 3. A
    // break at offset 0 makes a line of just the break.
    for (int k = 0; k < max; ++k)
        if (BuffS[static_cast<std::size_t>(start + k)] == BrkCh) {
            if (k == 0)
                return 1;
            limit = k;
            brkLimited = true;
            break;
        }
    auto result = [&](int count) { return brkLimited && count == limit ? count + 1 : count; };

    // The room is measured at y, where floats may already narrow the line. The section's first
    // line also loses FirstLineIndent.
    const int left = iMgr.LeftIndent(y) + (start == 0 ? FirstLineIndent : 0);
    const int width = iMgr.RightSide(y) - left;

    // A first line that even the widest characters would fill is taken whole.
    ThtTextMeasure& m =
        ParentSectionList ? ParentSectionList->TextMeasure() : ThtTextMeasure::CanvasMeasure();
    // This shortcut applies only to sections without images or controls. It uses the first font's
    // widest character, with 64-bit arithmetic so the product cannot overflow. For example, widest
    // 12 and limit 50 need 600, so a width of 640 takes all 50 without measuring.
    if (start == 0 && Images.Count() == 0 && FormControls.empty() && Fonts.Count() > 0) {
        const int widest = m.MaxCharWidth(*Fonts[0]->TheFont);
        if (widest > 0 && std::int64_t(width) >= std::int64_t(limit) * widest)
            return result(limit);
    }

    int xx = 0, count = 0, i = start;
    while (count < limit) {
        const char16_t c = BuffS[static_cast<std::size_t>(i)];
        if (IsObjectMarker(c)) {
            TFloatingObj* obj = c == ImgPan ? Images.FindImage(i) : nullptr;
            // A floating image is given the line's y. When nothing but floats precedes it, it is
            // placed at once and narrows the room for the rest of the line.
            if (obj && obj->Floats()) {
                obj->DrawYY = y;
                const int h = obj->ImageHeight + obj->VSpaceT + obj->VSpaceB;
                if (lineEmpty) {
                    xx += obj->ImageWidth + obj->HSpaceL + obj->HSpaceR;
                    if (xx > width) {
                        // An oversized float at the line start, with no wider space anywhere
                        // below, is placed anyway as a line of its own. This keeps layout from
                        // stalling on it.
                        if (count == 0 && iMgr.GetNextWiderY(y) == y) {
                            // Nowhere wider below: the float goes here, on a line of its own.
                            iMgr.Update(y, obj);
                            imgHt = std::max(imgHt, h);
                            return 1;
                        }
                        // Otherwise the count stops, so the caller can move down to where the line
                        // is wider.
                        break;
                    }
                    iMgr.Update(y, obj);
                    imgHt = std::max(imgHt, h);
                } else {
                    nxImages.push_back(obj); // placed below this line
                }
                ++count;
                ++i;
                continue;
            }
            // An inline object makes the line non-empty, so later floats wait until below it.
            lineEmpty = false;
            xx += InlineObjectWidth(i);
            if (xx > width)
                break;
            ++count;
            ++i;
            continue;
        }
        const int k = std::min(TextRunLength(i, start + limit), limit - count);
        const TFontObj* run = Fonts.GetFontObjAt(i);
        int extent = 0;
        const int fit = run ? m.FitText(canvas, *run->TheFont, Buff() + i, k, width - xx, extent) : k;
        if (fit == k)
            lineEmpty = false;
        if (count + fit >= limit) {
            count = limit;
            break;
        }
        count += fit;
        if (fit < k)
            break;
        xx += extent;
        i += k;
    }
    return result(count);
}

// ---------------------------------------------------------------------------------------------
// Preferred widths

void TSection::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    // The stored widths are reused only when there are no images, because images are re-measured
    // each time through their own DrawLogic.
    if (StoredMin >= 1 && Images.Count() == 0) {
        min = StoredMin;
        max = StoredMax;
        return;
    }
    min = 0;
    max = 0;
    if (Len == 0)
        return;

    int floatWidth = 0;
    for (int i = 0; i < Images.Count(); ++i) {
        TFloatingObj* obj = Images[i];
        // Each image is sized with no width or height to base it on. Percentage-width images then
        // contribute nothing.
        obj->DrawLogic(ParentSectionList, canvas, Fonts.GetFontObjAt(obj->Pos), 0, 0);
        if (obj->PercentWidth)
            continue;
        // Float widths add up into floatWidth, which is added to max and sets a floor for min. A
        // break is allowed at the float's position when that position lies inside Brk.
        if (obj->Floats()) {
            floatWidth += obj->ImageWidth + obj->HSpaceL + obj->HSpaceR;
            if (obj->Pos >= 0 && obj->Pos < static_cast<int>(Brk.size()))
                Brk[static_cast<std::size_t>(obj->Pos)] = 'y';
        } else {
            // An inline image's width alone, without its spacing, sets a floor for min.
            min = std::max(min, obj->ImageWidth);
        }
    }
    // Controls of fixed width raise min to their width plus spacing.
    for (const TFormControlObj* ctl : FormControls)
        if (!ctl->PercentWidth)
            min = std::max(min, ctl->ControlWidth() + ctl->HSpaceL + ctl->HSpaceR);

    // The first line's indent widens what starts at the first character.
    auto indented = [this](int start, int w) {
        // Only a piece starting at offset 0 carries the first-line indent. A percentage indent
        // scales the width up: for example, FLPercent 20 turns 80 into 100, so 80 remain after the
        // indent. A fixed indent is added.
        if (start != 0)
            return w;
        if (FLPercent > 0)
            return w * 100 / (100 - FLPercent);
        return w + FirstLineIndent;
    };

    // Max: the widest stretch between hard breaks.
    int pieceStart = 0, widest = 0;
    // The text is split at hard breaks. Only the final piece has its trailing spaces removed. For
    // example, "ab", break, "cd" gives two pieces, and max is the wider one plus floatWidth.
    for (int i = 0; i <= Len; ++i) {
        if (i == Len || BuffS[static_cast<std::size_t>(i)] == BrkCh) {
            const int w = FindTextWidth(canvas, pieceStart, i - pieceStart, i == Len);
            widest = std::max(widest, indented(pieceStart, w));
            pieceStart = i + 1;
        }
    }
    max = widest + floatWidth;

    // Min: the widest word.
    auto brk = [this](int i) { return Brk[static_cast<std::size_t>(i)] == 'y'; };
    auto ch = [this](int i) { return BuffS[static_cast<std::size_t>(i)]; };
    // When words may be broken anywhere, min is the widest single visible character.
    if (BreakWord) {
        for (int i = 0; i < Len; ++i)
            if (!IsMarker(ch(i)) && ch(i) != u' ')
                min = std::max(min, indented(i, FindTextWidth(canvas, i, 1, true)));
    } else {
        // A word ends at a marker, space, hyphen or question mark, or at an ideographic character,
        // but only where Brk allows a break there.
        auto inBreakSet = [](char16_t c) { return IsMarker(c) || c == u' ' || c == u'-' || c == u'?'; };
        int i = 0;
        while (i < Len && ch(i) == u' ')
            ++i;
        while (i < Len) {
            const int wordStart = i;
            // An ideographic character with a break allowed is a word by itself.
            if (ch(i) >= WideBreakStart && brk(i)) {
                ++i;
            } else {
                ++i;
                while (i < Len && !((inBreakSet(ch(i)) || ch(i) >= WideBreakStart) && brk(i)))
                    ++i;
                if (i < Len && (ch(i) == u'-' || ch(i) == u'?'))
                    ++i; // a hyphen or question mark ending the word belongs to it
            }
            // Trailing spaces are not counted in a word's width.
            min = std::max(min, indented(wordStart, FindTextWidth(canvas, wordStart, i - wordStart, true)));
            // Markers and spaces between words are skipped before the next word starts.
            while (i < Len && (IsMarker(ch(i)) || ch(i) == u' '))
                ++i;
        }
    }
    min = std::max(min, floatWidth);
    // The cache is filled here, but the check at the top uses it only for sections without images.
    StoredMin = min;
    StoredMax = max;
}

// A preformatted section is one unbroken line. max is its full width, measured once and then kept
// in StoredMax, and min is that width capped at 2000: a 3000-pixel line reports min 2000.
void TPreFormated::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    if (Len == 0) {
        min = 0;
        max = 0;
        return;
    }
    if (StoredMax == 0)
        StoredMax = FindTextWidth(canvas, 0, Len, false);
    max = StoredMax;
    min = std::min(2000, max);
}

// ---------------------------------------------------------------------------------------------
// Line breaking

// One layout pass of a section: the lines are made from the line start on until every character
// is on a line.
class TSectionLayout {
public:
    // Bottom starts at the section's top. MaxWidth refers to the caller's maxWidth, which an
    // overlong word widens.
    TSectionLayout(TSection& s, TCanvas& canvas, IndentManager& iMgr, int x, int y, int& maxWidth)
        : S(s), Canvas(canvas), IMgr(iMgr), X(x), Y(y), Bottom(y), MaxWidth(maxWidth) {}

    // When preformatted, each pass takes all remaining characters without fitting.
    void Run(bool preformatted);
    int BottomReached() const { return Bottom; }

private:
    char16_t Ch(int i) const { return S.BuffS[static_cast<std::size_t>(i)]; }
    // A 'y' in Brk marks a position where the line may break.
    bool Flag(int i) const { return S.Brk[static_cast<std::size_t>(i)] == 'y'; }
    // Spaces from i on (not beyond the last character).
    int SpacesFrom(int i) const {
        // The count stops at Last, so the buffer is never read past its end. For example, two
        // spaces followed by a letter give 2.
        int n = 0;
        while (i + n <= Last && Ch(i + n) == u' ')
            ++n;
        return n;
    }
    void AddSpacer(int height);
    // The number of characters on the line from P, or -1 when the line moved down (a spacer was
    // added) and is to be tried again; floatsPlaced: floats went into the indent manager for it.
    int DecideBreak(int n, bool floatsPlaced);
    void FinishLine(int n, int imgHt);
    // Computes the line's text height, descent and the extra room above (sb) and below (sa) for n
    // characters from p.
    void VerticalSpace(int p, int n, int& lineHt, int& descent, int& sb, int& sa);

    TSection& S;
    TCanvas& Canvas;
    IndentManager& IMgr;
    const int X;
    // Y is the top of the next line, and it only moves down.
    int Y;
    int Bottom; // the lowest point that floats reach
    int& MaxWidth;
    int P = 0;    // the line start
    int Last = 0; // the last character
    // These are floats met after content on the current line, waiting to be placed below it.
    std::vector<TFloatingObj*> NxImages;
};

// Adds a textless line of the given height at P and moves Y and SectionHeight down by it, so the
// next attempt is made lower, where floats may leave more room.
void TSectionLayout::AddSpacer(int height) {
    auto line = std::make_unique<LineRec>();
    line->Start = P;
    line->LineHt = height;
    line->LineImgHt = height;
    line->DrawWidth = IMgr.RightSide(Y) - IMgr.LeftIndent(Y);
    S.Lines.Add(std::move(line));
    S.SectionHeight += height;
    Y += height;
}

void TSectionLayout::Run(bool preformatted) {
    Last = S.Len - 1;
    // Space needed to clear floats pushes the section's first line down before anything is laid
    // out.
    const int clear = IMgr.GetClearSpace(S.ClearAttr, Y);
    if (clear > 0)
        AddSpacer(clear);
    while (P <= Last) {
        NxImages.clear(); // a line tried again collects its floats again
        const int r = Last - P + 1;
        int count = 0, n = r, imgHt = 0;
        if (!preformatted) {
            // n is at least 1, so every pass makes progress even when nothing fits.
            count = S.FindCountThatFits1(Canvas, P, r, X, Y, IMgr, imgHt, NxImages);
            n = std::max(count, 1);
        }
        // Floats placed on this line can reach below it, and Bottom keeps the lowest such point.
        Bottom = std::max(Bottom, Y + imgHt);
        // When nothing fits at Y and the indent widens further down, a spacer moves the line there
        // and the pass repeats. When no wider place exists, the line proceeds with one character.
        if (count == 0) {
            const int wider = IMgr.GetNextWiderY(Y);
            if (wider > Y) {
                AddSpacer(wider - Y);
                continue;
            }
        }
        n = DecideBreak(n, imgHt > 0);
        if (n < 0)
            continue;
        // The clamp keeps a line from claiming characters past the section's end.
        FinishLine(std::min(n, r), imgHt);
    }
}

// Given that n characters fit, chooses where the line really ends. It moves back to an allowed
// break or, for an overlong word, forward to the word's end. Spaces after the break join this line
// so the next line does not start with them.
int TSectionLayout::DecideBreak(int n, bool floatsPlaced) {
    const int r = Last - P + 1;
    if (n >= r)
        return r;
    const int l = P + n - 1; // the last character that fits
    const char16_t lc = Ch(l);
    const char16_t next = Ch(l + 1);
    // A fitting object or space that allows a break ends the line there, together with the spaces
    // that follow.
    if ((IsObjectMarker(lc) || lc == u' ') && Flag(l))
        return n + SpacesFrom(l + 1);
    // A hard break or an ideographic character can end the line as it stands.
    if (lc == BrkCh || lc >= WideBreakStart)
        return n + SpacesFrom(l + 1);
    // When the next character is a space, it and the spaces after it join this line.
    if (next == u' ' && Flag(l))
        return n + 1 + SpacesFrom(l + 2);
    // An object right after the fit starts the next line.
    if (IsObjectMarker(next) && Flag(l))
        return n;

    // Back to the last place where the line may break.
    for (int q = l; q > P; --q) {
        const char16_t c = Ch(q);
        const bool candidate = IsObjectMarker(c) || c == u' ' || c == u'-' || c == u'?' ||
                               c >= WideBreakStart || Ch(q + 1) >= WideBreakStart;
        if (candidate && Flag(q))
            return q - P + 1 + SpacesFrom(q + 1);
    }
    // The scan above stops short of P, so an object at the line start is checked here.
    if (IsObjectMarker(Ch(P)) && Flag(P))
        return 1 + SpacesFrom(P + 1);

    // One word longer than the line.
    if (S.BreakWord)
        return n;
    // No break fits, so the line runs on to the end of the overlong word, plus its trailing spaces
    // and one hard break.
    int q = l;
    for (; q < Last; ++q) {
        const char16_t c = Ch(q);
        const char16_t after = Ch(q + 1);
        const bool end =
            c == u'-' || c == u'?' || IsMarker(after) || after == u' ' || after >= WideBreakStart;
        if (end && Flag(q + 1))
            break;
    }
    int len = q - P + 1;
    len += SpacesFrom(P + len);
    if (P + len <= Last && Ch(P + len) == BrkCh)
        ++len;
    // Lower down the line may be wider; floats already placed for this line stay where they are.
    const int wider = IMgr.GetNextWiderY(Y);
    if (wider > Y && !floatsPlaced) {
        AddSpacer(wider - Y);
        return -1;
    }
    // The overflowing line widens MaxWidth to its own width, without trailing spaces, so the
    // caller can see the overflow.
    MaxWidth = std::max(MaxWidth, S.FindTextWidth(Canvas, P, len, true));
    return len;
}

// Line height and descent are the maxima of the font runs that overlap the line, unless the line
// holds no text. LineHeight then splits its difference from the text height above and below. For
// example, 20 against 15 gives sb 2 and sa 3, and 12 against 15 gives -1 and -2, so a smaller line
// height pulls the lines closer. Inline images and controls can then only enlarge sb or sa.
void TSectionLayout::VerticalSpace(int p, int n, int& lineHt, int& descent, int& sb, int& sa) {
    lineHt = 0;
    descent = 0;
    // A line that is only a hard break is treated as text, so an empty line still gets its font's
    // height.
    bool textless = !(n == 1 && Ch(p) == BrkCh);
    for (int i = p; textless && i < p + n; ++i) {
        const char16_t c = Ch(i);
        // Markers, and a space that is the section's last character, do not make a line count as
        // text.
        if (!(IsMarker(c) || (c == u' ' && i == Last)))
            textless = false;
    }
    if (!textless) {
        int index = 0;
        // index is the font run at p. Every run starting before the line's end is included from
        // there on.
        S.Fonts.GetFontObjAt(p, index);
        for (int k = std::max(0, index); k < S.Fonts.Count() && S.Fonts[k]->Pos < p + n; ++k) {
            lineHt = std::max(lineHt, S.Fonts[k]->FontHeight);
            descent = std::max(descent, S.Fonts[k]->Descent);
        }
    }
    sb = sa = 0;
    if (S.LineHeight >= 0) {
        const int d = S.LineHeight - lineHt;
        sb = d / 2;
        sa = d - sb;
    }
    for (int i = p; i < p + n; ++i) {
        const char16_t c = Ch(i);
        if (c == ImgPan) {
            TFloatingObj* obj = S.Images.FindImage(i);
            if (!obj)
                continue;
            // Every image on the line, floating or not, is given the line's top as its y.
            obj->DrawYY = Y;
            if (auto* image = dynamic_cast<TImageObj*>(obj); image && image->MyFormControl)
                image->MyFormControl->YValue = Y;
            if (obj->Floats())
                continue;
            const int h = obj->ImageHeight + obj->VSpaceT + obj->VSpaceB;
            // A top-aligned image hangs below the text line: sa = h - lineHt. A middle one splits
            // its excess, so h 30 with lineHt 14 gives 8 above and 8 below. By default it sits on
            // the baseline, so h 30, descent 4 and lineHt 16 need sb 18 above.
            switch (obj->ObjAlign) {
            case ATop:
                sa = std::max(sa, h - lineHt);
                break;
            case AMiddle: {
                // An image-only line takes its text height from the font at the line start, so the
                // middle split has something to centre on.
                if (lineHt == 0)
                    if (const TFontObj* run = S.Fonts.GetFontObjAt(p)) {
                        lineHt = run->FontHeight;
                        descent = run->Descent;
                    }
                const int m = (h - lineHt) / 2;
                sa = std::max(sa, m);
                sb = std::max(sb, h - lineHt - m);
                break;
            }
            default: // on the base line
                sb = std::max(sb, h + descent - lineHt);
                break;
            }
        } else if (c == FmCtl) {
            TFormControlObj* ctl = S.FormControls.FindControl(i);
            if (!ctl)
                continue;
            const int h = ctl->ControlHeight();
            switch (ctl->VertAlign) {
            case ATop:
                sa = std::max(sa, h - lineHt);
                break;
            case AMiddle: {
                const int m = (h - lineHt) / 2;
                sa = std::max(sa, m);
                sb = std::max(sb, h - lineHt - m);
                break;
            }
            case ABaseline:
                sb = std::max(sb, h + descent - lineHt);
                break;
            // A control with any other alignment has its bottom at the line's bottom.
            default:
                sb = std::max(sb, h - lineHt);
                break;
            }
            // Only the live list, not a copy, records the control's y.
            if (S.ParentSectionList && !S.ParentSectionList->IsCopy)
                ctl->YValue = Y;
        }
    }
}

// Builds the LineRec for n characters from P and sets its indent from the justification. It then
// moves Y down by the line's full height, places deferred floats just below it, and advances P.
void TSectionLayout::FinishLine(int n, int imgHt) {
    int lineHt = 0, descent = 0, sb = 0, sa = 0;
    VerticalSpace(P, n, lineHt, descent, sb, sa);
    // Font runs on the line learn its y only in the live list, not in a copy.
    if (S.ParentSectionList && !S.ParentSectionList->IsCopy) {
        int index = 0;
        S.Fonts.GetFontObjAt(P, index);
        for (int k = std::max(0, index); k < S.Fonts.Count() && S.Fonts[k]->Pos < P + n; ++k)
            S.Fonts[k]->AssignY(Y);
    }

    auto line = std::make_unique<LineRec>();
    line->Start = P;
    line->LineHt = lineHt;
    line->Ln = n;
    line->Descent = descent;
    line->FirstDraw = S.ParentSectionList && S.ParentSectionList->Inlines().Count() > 0;
    // The last line of the section is never stretched.
    const bool lastLine = P + n > Last;
    const int right = IMgr.RightSide(Y);
    const int left = IMgr.LeftIndent(Y) + (P == 0 ? S.FirstLineIndent : 0);
    switch (S.Justify) {
    case JustifyType::Centered:
        // For example, with left 0, right 400, text 100 wide and X 0, a centred line gets indent
        // 150.
        line->LineIndent = (left + right - S.FindTextWidth(Canvas, P, n, true)) / 2 - X;
        break;
    case JustifyType::Right:
        line->LineIndent = right - X - S.FindTextWidth(Canvas, P, n, true);
        break;
    case JustifyType::FullJustify:
        line->LineIndent = left - X;
        if (!lastLine) {
            // Extra is the pixels still free on the line. Spaces counts the spaces before its last
            // character, so a trailing space never takes a share, and JustifiedWidth later hands
            // Extra to these spaces.
            line->Extra = right - left - S.FindTextWidth(Canvas, P, n, true);
            for (int i = P; i < P + n - 1; ++i)
                if (Ch(i) == u' ' || Ch(i) == NbSpace)
                    ++line->Spaces;
        }
        break;
    default:
        line->LineIndent = left - X;
        break;
    }
    line->DrawWidth = right - left;
    line->SpaceBefore += sb;
    line->SpaceAfter = sa;
    S.SectionHeight += lineHt + sa + line->SpaceBefore;
    Y += lineHt + sa + sb;
    // LineImgHt is at least as tall as any float placed at this line's start.
    line->LineImgHt = std::max(lineHt + sa + sb, imgHt);
    // Deferred floats start at the new Y, right below the line, and the line's image height and
    // Bottom grow to cover them.
    for (TFloatingObj* obj : NxImages) {
        IMgr.Update(Y, obj);
        obj->DrawYY = Y;
        const int h = obj->ImageHeight + obj->VSpaceT + obj->VSpaceB;
        line->LineImgHt = std::max(line->LineImgHt, lineHt + sa + sb + h);
        Bottom = std::max(Bottom, Y + h);
    }
    NxImages.clear();
    S.Lines.Add(std::move(line));
    P += n;
}

// Lays out the section with its top at y. It resets the lines, sizes images and percentage
// controls for the available width and runs one layout pass. SectionHeight covers the text lines,
// and DrawHeight also covers floats hanging below them. curs advances by Len so the next section
// numbers its positions on from this one.
int TSection::DrawLogic(TCanvas& canvas, int x, int y, int /*xRef*/, int /*yRef*/, int aWidth, int aHeight,
                        int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
    YDraw = y;
    ContentTop = y;
    DrawTop = y;
    StartCurs = curs;
    Lines.Clear();
    SectionHeight = 0;
    // An empty section is only as tall as the space needed to clear floats.
    if (Len == 0) {
        const int h = iMgr.GetClearSpace(ClearAttr, y);
        DrawHeight = SectionHeight = h;
        ContentBot = DrawBot = y + h;
        maxWidth = 0;
        TextWidth = 0;
        return h;
    }
    // A percentage first-line indent is taken from aWidth: 5% of 600 gives 30.
    if (FLPercent != 0)
        FirstLineIndent = aWidth * FLPercent / 100;
    TextWidth = iMgr.RightSide(y) - x;
    // w is the room between the indents at y, never more than aWidth.
    const int w = std::min(iMgr.RightSide(y) - iMgr.LeftIndent(y), aWidth);
    maxWidth = w;
    for (int i = 0; i < Images.Count(); ++i) {
        TFloatingObj* obj = Images[i];
        // Images get the section's width, and the block height blHt when no height is given.
        obj->DrawLogic(ParentSectionList, canvas, Fonts.GetFontObjAt(obj->Pos), w,
                       aHeight != 0 ? aHeight : blHt);
        maxWidth = std::max(maxWidth, obj->ImageWidth);
    }
    for (TFormControlObj* ctl : FormControls) {
        if (ctl->PercentWidth) {
            // A percentage control takes FWidth percent of w, at most w minus its spacing and at
            // least 10. For example, 50% of 300 gives 150, while w = 12 with 4 pixels of spacing
            // gives 6, raised to 10.
            const int ww =
                std::max(10, std::min(MulDiv(ctl->FWidth, w, 100), w - ctl->HSpaceL - ctl->HSpaceR));
            ctl->SetControlSize(ww, ctl->ControlHeight());
        }
        maxWidth = std::max(maxWidth, ctl->ControlWidth());
    }

    TSectionLayout layout(*this, canvas, iMgr, x, y, maxWidth);
    // A preformatted section is recognised by its dynamic type, and its lines are then never
    // fitted.
    layout.Run(dynamic_cast<TPreFormated*>(this) != nullptr);
    const int bottom = layout.BottomReached();
    curs = StartCurs + Len;

    TSectionList* root = ParentSectionList;
    // The first line's baseline, YDraw + LineHt + SpaceBefore - Descent, is recorded once, only
    // while the target is still 0.
    if (root && root->FirstLineHtPtr && Lines.Count() > 0 && *root->FirstLineHtPtr == 0) {
        const LineRec& first = *Lines[0];
        *root->FirstLineHtPtr = YDraw + first.LineHt + first.SpaceBefore - first.Descent;
    }
    // Floats can reach below the last line, so DrawHeight is the larger of the two.
    DrawHeight = std::max(bottom - YDraw, SectionHeight);
    ContentBot = YDraw + SectionHeight;
    DrawBot = YDraw + DrawHeight;

    // Progress is reported on every 50th section, at most once per cycle, and only for the live
    // list. For example, with ProgressStart 20, section 100 of 400 reports 20 + 100 * 80 / 400 =
    // 40.
    if (root && !root->IsCopy && SectionNumber % 50 == 0 && ThisCycle != root->CycleNumber &&
        root->SectionCount > 0 && root->TheOwner)
        root->TheOwner->htProgress(root->ProgressStart +
                                   SectionNumber * (100 - root->ProgressStart) / root->SectionCount);
    if (root)
        ThisCycle = root->CycleNumber;
    return SectionHeight;
}

// An empty preformatted section is still one line of its first font high.
int TPreFormated::DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight,
                            int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
    if (Len == 0) {
        ContentTop = y;
        YDraw = y;
        DrawTop = y;
        StartCurs = curs;
        Lines.Clear();
        SectionHeight = DrawHeight = Fonts.Count() > 0 ? Fonts[0]->FontHeight : 0;
        ContentBot = DrawBot = y + SectionHeight;
        maxWidth = 0;
        return SectionHeight;
    }
    int result = 0;
    {
        // One line, never broken: laid out as wide as it is.
        const int savedWidth = iMgr.Width;
        iMgr.Width = 32000;
        // TFinally puts the indent manager's Width back when the block ends, even if layout
        // throws.
        TFinally restore([&iMgr, savedWidth] { iMgr.Width = savedWidth; });
        result = TSection::DrawLogic(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr, maxWidth, curs);
    }
    int mn = 0;
    // maxWidth becomes the text's full width, which is MinMaxWidth's max and is cached in
    // StoredMax.
    MinMaxWidth(canvas, mn, maxWidth);
    return result;
}

} // namespace kx
