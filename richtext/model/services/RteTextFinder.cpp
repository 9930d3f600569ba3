/*
 * Searches the store's paragraphs through a cursor that walks one paragraph's lines and passes
 * over characters with an ignored style. MoveTo turns an absolute position into CurPar, ParStart
 * and PosInPar. Next, Prev and ReplaceAll then call MoveNext or MoveBack, which split the pattern
 * at the wildcard and try one paragraph after another with SearchParForward or SearchParBackward.
 * Literal parts are matched by MatchForward or MatchBackward, and an open wildcard end is matched
 * by RunForward or RunBackward. Found, FoundPos, FoundLen, PosInPar and FoundAttr are the state
 * every method shares. SetFoundText and SetFoundAttr edit the store at CurPar and PosInPar, so
 * they need a match from the last search.
 */
#include "richtext/model/services/RteTextFinder.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteRTFText.h"

#include <QChar>

#include <algorithm>

namespace kx {

namespace {

// A pattern part is cut to this many characters; a wildcard further in is an ordinary character.
constexpr int PatternLimit = 255;
// SearchText keeps at most this many characters, while the search itself uses the whole pattern as
// Split cuts it.
constexpr int SearchTextLimit = 256;
// ReplaceAll asks EscapePressed after this many replacements.
constexpr int EscapePollEvery = 30;
// ToEnd positions past any text.
constexpr int PastTheEnd = 0x0FFFFFFF;

// Case folding used when MatchMode is not rtemtMatchCase, through the platform's lowercase mapping
// of one code point.
char32_t Lower(char32_t c) {
    return char32_t(QChar::toLower(char32_t(c)));
}

} // namespace

// The matching cursor over the characters of one paragraph. Line nil: no character (the walk ran
// off the paragraph's start or end). Pos counts every character of the paragraph.
struct TRteTextFinder::TCursor {
    TLine* Line = nullptr;
    int Index = 0; // in Line
    int Pos = 0;   // in the paragraph

    // Ch and Attr need Has(). Attr is nil on a line that keeps no attributes, and every attribute
    // test lets such a character through.
    bool Has() const { return Line != nullptr; }
    char32_t Ch() const { return Line->Chars[std::size_t(Index)]; }
    const TAttr* Attr() const { return Line->HasAttrs() ? &Line->Attrs[std::size_t(Index)] : nullptr; }
};

// The pattern split at its first wildcard. Without one, Prefix is the whole pattern and Suffix is
// empty.
struct TRteTextFinder::TPattern {
    bool Wild = false;
    std::u32string Prefix;
    std::u32string Suffix;
};

// Example with '*': "ab*cd" gives Prefix "ab" and Suffix "cd". "ab*c*d" gives Suffix "c*d", where
// the second '*' reaches CompareChar and matches any one character.
TRteTextFinder::TPattern TRteTextFinder::Split(const std::u32string& text) const {
    TPattern p;
    // Wildcard 0 means none, so no search is made for it.
    const std::size_t k = Wildcard ? text.find(Wildcard) : std::u32string::npos;
    if (k != std::u32string::npos && k < std::size_t(PatternLimit)) {
        p.Wild = true;
        p.Prefix = text.substr(0, k);
        p.Suffix = text.substr(k + 1, PatternLimit);
    } else {
        p.Prefix = text.substr(0, PatternLimit);
    }
    return p;
}

// ---- the cursor
// ----------------------------------------------------------------------------------------------

bool TRteTextFinder::Hidden(const TCursor& c) const {
    const TAttr* a = c.Attr();
    return a && (a->Style.Has(afsHidden) || a->Style.Has(afsIsObject));
}

// Sums line lengths to find the line holding pos. A pos below 0, or at or past the paragraph's
// character count, leaves the cursor empty with Pos still set. A character found there with an
// ignored style is passed over in the search direction. MatchLineY takes the line reached.
TRteTextFinder::TCursor TRteTextFinder::CursorAt(TParagraph* par, int pos, bool backward) {
    TCursor c;
    c.Pos = pos;
    if (!par || pos < 0)
        return c;
    int offset = 0;
    for (TLine* l = par->FirstLine; l; l = l->Next) {
        if (pos < offset + l->Len) {
            c.Line = l;
            c.Index = pos - offset;
            MatchLineY = l->Y;
            break;
        }
        offset += l->Len;
    }
    if (c.Has() && !IgnoredStyles.Empty() && c.Attr() && c.Attr()->Style.Intersects(IgnoredStyles)) {
        if (backward)
            StepBackward(c);
        else
            StepForward(c);
    }
    return c;
}

// Moves one character, jumping over empty lines, and keeps moving while the character reached has
// an ignored style. Pos grows on every step, so skipped characters still count. When the cursor
// runs off the last line it becomes empty and returns false, and Pos stays one past the last
// character. track false leaves MatchLineY alone for the word-end probes.
bool TRteTextFinder::StepForward(TCursor& c, bool track) {
    do {
        if (!c.Line)
            return false;
        ++c.Pos;
        if (++c.Index >= c.Line->Len) {
            TLine* l = c.Line->Next;
            while (l && l->Len == 0)
                l = l->Next;
            if (!l) {
                c.Line = nullptr;
                return false;
            }
            c.Line = l;
            c.Index = 0;
            if (track)
                MatchLineY = l->Y;
        }
    } while (!IgnoredStyles.Empty() && c.Attr() && c.Attr()->Style.Intersects(IgnoredStyles));
    return true;
}

// Mirror of StepForward: it lands on the previous non-empty line's last character, and Pos ends at
// -1 past the start.
bool TRteTextFinder::StepBackward(TCursor& c, bool track) {
    do {
        if (!c.Line)
            return false;
        --c.Pos;
        if (--c.Index < 0) {
            TLine* l = c.Line->Prev;
            while (l && l->Len == 0)
                l = l->Prev;
            if (!l) {
                c.Line = nullptr;
                return false;
            }
            c.Line = l;
            c.Index = l->Len - 1;
            if (track)
                MatchLineY = l->Y;
        }
    } while (!IgnoredStyles.Empty() && c.Attr() && c.Attr()->Style.Intersects(IgnoredStyles));
    return true;
}

// Whether the character before (after) the cursor ends a word; the paragraph's start (end) does.
bool TRteTextFinder::PrevIsWordEnd(const TCursor& c) {
    // The probe steps a copy, so the caller's cursor does not move.
    TCursor p = c;
    return !StepBackward(p, false) || EndAtWordChar(p.Ch());
}

bool TRteTextFinder::NextIsWordEnd(const TCursor& c) {
    TCursor n = c;
    return !StepForward(n, false) || EndAtWordChar(n.Ch());
}

// ---- comparing
// -----------------------------------------------------------------------------------------------

bool TRteTextFinder::EndAtWordChar(char32_t c) {
    // With EndOnlyAtSpace, control characters and the blank end a word, so a tab does and '.' does
    // not. Otherwise the delimiter table decides for the first 256 code points, and no character
    // above them ends a word.
    if (EndOnlyAtSpace)
        return c <= 32;
    return c < 256 && RteWordDelimiterArray[c];
}

// Each item in MatchAttr adds one test, and any failing test fails the character. An empty set or
// a missing attribute matches. The object, insert-point and footnote items test only the text
// character's style and, when FindTag is nonzero, its ObjectNo. Font and size compare text with
// cmpAttr. The colors compare through the store's 256-color or 16-color mode. The style items only
// require the style on the text character, whatever cmpAttr holds.
bool TRteTextFinder::AttributesMatch(const TAttr* textAttr, const TAttr* cmpAttr) const {
    if (MatchAttr.Empty() || !textAttr || !cmpAttr)
        return true;
    const TAttr& t = *textAttr;
    const TAttr& m = *cmpAttr;
    auto marked = [&](TRteMatchAttrItem item, TOneWrtStyle style) {
        return !MatchAttr.Has(item) || (t.Style.Has(style) && (FindTag == 0 || t.ObjectNo == FindTag));
    };
    if (!marked(wmtObject, afsIsObject) || !marked(wmtIsInsertPoint, afsIsInsertpoint) ||
        !marked(wmtIsFootnote, afsIsFootnote))
        return false;
    if (MatchAttr.Has(wmtFont) && t.Font != m.Font)
        return false;
    if (MatchAttr.Has(wmtSize) && t.Size != m.Size)
        return false;
    const bool colors256 = TextStore && TextStore->Use256Colors;
    if (MatchAttr.Has(wmtColor) && (colors256 ? t.TextColorNo != m.TextColorNo
                                              : Color16Text(t.TextColorNo) != Color16Text(m.TextColorNo)))
        return false;
    if (MatchAttr.Has(wmtBkColor) &&
        (colors256 ? t.BKColorNo != m.BKColorNo
                   : Color16Background(t.TextColorNo) != Color16Background(m.TextColorNo)))
        return false;
    const std::pair<TRteMatchAttrItem, TOneWrtStyle> styles[] = {
        {wmtUnderlined, afsUnderline}, {wmtBold, afsBold},           {wmtHidden, afsHidden},
        {wmtItalic, afsItalic},        {wmtHyperlink, afsHyperLink}, {wmtBookmark, afsBookmark}};
    for (const auto& [item, style] : styles)
        if (MatchAttr.Has(item) && !t.Style.Has(style))
            return false;
    return true;
}

// Attributes are tested first, so a wildcard matches any character only when they pass. A p of 0
// is never a wildcard, since Wildcard 0 means none. In rtemtNormal 'A' against 'a' compares 'a'
// with 'a' and matches.
bool TRteTextFinder::CompareChar(char32_t c, char32_t p, const TAttr* textAttr, const TAttr* cmpAttr) {
    const bool ok = AttributesMatch(textAttr, cmpAttr);
    if (ok && p != 0 && p == Wildcard)
        return true;
    if (!ok)
        return false;
    if (MatchMode == rtemtMatchCase)
        return c == p;
    return Lower(c) == Lower(p);
}

// ---- matching forward
// ----------------------------------------------------------------------------------------

bool TRteTextFinder::MatchForward(TCursor& c, const std::u32string& q, int& start, int& end) {
    // Tries each start from c on. On a mismatch the cursor returns to the candidate and moves one
    // character on. start is the first character's Pos and end the Pos after the last, so ignored
    // characters inside count in the length. Example: "cat" in "a cat" from 0 fails at 'a' and at
    // ' ', then matches at 2 with end 5, taken from the emptied cursor's Pos.
    for (;;) {
        bool atWordStart = true;
        if (WholeWord) {
            int skipped = 0;
            while (c.Has() && EndAtWordChar(c.Ch())) {
                ++skipped;
                if (!StepForward(c))
                    break;
            }
            // A word begins here also when the character before the search start ends a word.
            atWordStart = skipped > 0 || (c.Has() && c.Index == 0) || (c.Has() && PrevIsWordEnd(c));
        }
        if (!c.Has())
            return false;
        const TCursor candidate = c;
        // FoundAttr follows each candidate, so after a match it is the first character's
        // attribute.
        FoundAttr = c.Attr() ? *c.Attr() : TAttr{};
        std::size_t k = 0;
        // Off a word start the comparison is skipped, so k stays 0 and the loop moves on by one.
        if (!WholeWord || atWordStart)
            while (k < q.size() && c.Has() && CompareChar(c.Ch(), q[k], c.Attr(), &CmpAttr)) {
                ++k;
                if (!StepForward(c))
                    break;
            }
        bool ok = k == q.size();
        // A whole word must be followed by a word end or by the paragraph's end, where the cursor
        // is empty.
        if (ok && WholeWord && c.Has() && !EndAtWordChar(c.Ch()))
            ok = false;
        if (ok) {
            start = candidate.Pos;
            end = c.Pos;
            return true;
        }
        c = candidate;
        if (!StepForward(c))
            return false;
    }
}

// Takes the run that an open wildcard matches. It first skips what cannot start a run: word ends
// and, with IgnoreHidden, hidden characters in word mode, or else characters failing the attribute
// test. It then takes characters until a word end, a hidden character, or, from the second
// character on, EndChar or failing attributes.
bool TRteTextFinder::RunForward(TCursor& c, int& start, int& end) {
    if (!c.Has())
        return false;
    const bool wordMode = EndChar == U' ' || EndAtWord;
    if (wordMode) {
        while (c.Has() && (EndAtWordChar(c.Ch()) || (IgnoreHidden && Hidden(c))))
            if (!StepForward(c))
                break;
    } else {
        while (c.Has() && !AttributesMatch(c.Attr(), &CmpAttr))
            if (!StepForward(c))
                break;
    }
    if (!c.Has())
        return false;
    start = c.Pos;
    FoundAttr = c.Attr() ? *c.Attr() : TAttr{};
    int taken = 0;
    while (c.Has()) {
        const char32_t ch = c.Ch();
        if (IgnoreHidden && Hidden(c))
            break;
        // An apostrophe inside a word ("don't") belongs to it.
        if (wordMode && EndAtWordChar(ch) && !(ch == U'\'' && taken > 0 && !NextIsWordEnd(c)))
            break;
        if (taken > 0 && ((EndChar != 0 && ch == EndChar) || !AttributesMatch(c.Attr(), &CmpAttr)))
            break;
        ++taken;
        if (!StepForward(c))
            break;
    }
    end = c.Pos;
    return true;
}

// Searches CurPar from PosInPar. Without a wildcard it is a plain match, and a lone wildcard is a
// run. Otherwise the prefix is found, or with an empty prefix the start character is taken, and
// the suffix is searched from there. Example: "a*c" in "xabc" finds 'a' at 1, then 'c' at 3 from
// 2, giving start 1 and end 4. With "*c" the cursor does not move, so "abc" matches from 0.
bool TRteTextFinder::SearchParForward(const TPattern& p, int& start, int& end) {
    TCursor c = CursorAt(CurPar, PosInPar, false);
    if (!p.Wild)
        return MatchForward(c, p.Prefix, start, end);
    if (p.Prefix.empty() && p.Suffix.empty())
        return RunForward(c, start, end);
    int prefixStart = 0;
    if (p.Prefix.empty()) {
        if (!c.Has())
            return false;
        prefixStart = c.Pos;
        FoundAttr = c.Attr() ? *c.Attr() : TAttr{};
    } else {
        int prefixEnd = 0;
        if (!MatchForward(c, p.Prefix, prefixStart, prefixEnd))
            return false;
    }
    // The suffix search overwrites FoundAttr, so it is put back to the match's first character's
    // attribute.
    const TAttr startAttr = FoundAttr;
    int suffixStart = 0;
    const bool ok =
        p.Suffix.empty() ? RunForward(c, suffixStart, end) : MatchForward(c, p.Suffix, suffixStart, end);
    FoundAttr = startAttr;
    // The suffix is searched from the first prefix on: a later prefix cannot find a suffix that
    // this search missed, so one failed suffix search ends the paragraph.
    if (!ok)
        return false;
    start = prefixStart;
    return true;
}

// ---- matching backward
// ---------------------------------------------------------------------------------------

bool TRteTextFinder::MatchBackward(TCursor& c, const std::u32string& q, int& first, int& last) {
    for (;;) {
        bool atWordEnd = true;
        if (WholeWord) {
            int skipped = 0;
            while (c.Has() && EndAtWordChar(c.Ch())) {
                ++skipped;
                if (!StepBackward(c))
                    break;
            }
            // A word ends here also when the character after the search start ends a word.
            atWordEnd = skipped > 0 || (c.Has() && NextIsWordEnd(c));
        }
        if (!c.Has())
            return false;
        const TCursor candidate = c;
        FoundAttr = c.Attr() ? *c.Attr() : TAttr{};
        std::size_t k = q.size();
        int firstPos = c.Pos;
        if (!WholeWord || atWordEnd)
            while (k > 0 && c.Has() && CompareChar(c.Ch(), q[k - 1], c.Attr(), &CmpAttr)) {
                --k;
                firstPos = c.Pos;
                if (!StepBackward(c))
                    break;
            }
        bool ok = k == 0;
        if (ok && WholeWord && c.Has() && !EndAtWordChar(c.Ch()))
            ok = false;
        if (ok) {
            first = firstPos;
            last = candidate.Pos;
            return true;
        }
        c = candidate;
        if (!StepBackward(c))
            return false;
    }
}

// Mirror of RunForward to the left. last is where the run begins and first the leftmost character
// taken. It stops at a word end in word mode, or after the first character at EndChar or failing
// attributes.
bool TRteTextFinder::RunBackward(TCursor& c, int& first, int& last) {
    if (!c.Has())
        return false;
    const bool wordMode = EndChar == U' ' || EndAtWord;
    if (wordMode) {
        while (c.Has() && EndAtWordChar(c.Ch()))
            if (!StepBackward(c))
                break;
    } else {
        while (c.Has() && !AttributesMatch(c.Attr(), &CmpAttr))
            if (!StepBackward(c))
                break;
    }
    if (!c.Has())
        return false;
    last = first = c.Pos;
    FoundAttr = c.Attr() ? *c.Attr() : TAttr{};
    int taken = 0;
    while (c.Has()) {
        const char32_t ch = c.Ch();
        if (wordMode && EndAtWordChar(ch))
            break;
        if (taken > 0 && ((EndChar != 0 && ch == EndChar) || !AttributesMatch(c.Attr(), &CmpAttr)))
            break;
        first = c.Pos;
        ++taken;
        if (!StepBackward(c))
            break;
    }
    return true;
}

bool TRteTextFinder::SearchParBackward(const TPattern& p, int& first, int& last) {
    // The paragraph end is no character: a search from there starts at the last character.
    const int length = TextStore ? TextStore->GetParLength(CurPar) : 0;
    // An empty paragraph gives -1, which CursorAt turns into an empty cursor, so nothing is found
    // there.
    TCursor c = CursorAt(CurPar, std::min(PosInPar, length - 1), true);
    if (!p.Wild)
        return MatchBackward(c, p.Prefix, first, last);
    if (p.Prefix.empty() && p.Suffix.empty())
        return RunBackward(c, first, last);
    int suffixFirst = 0;
    // Example: "a*" in "xab" from 2 takes last 2 ('b'). The prefix search starts on that same
    // character and finds 'a' at 1, so it matches "ab".
    if (p.Suffix.empty()) {
        if (!c.Has())
            return false;
        last = c.Pos;
        FoundAttr = c.Attr() ? *c.Attr() : TAttr{};
    } else if (!MatchBackward(c, p.Suffix, suffixFirst, last)) {
        return false;
    }
    const TAttr endAttr = FoundAttr;
    int prefixLast = 0;
    const bool ok =
        p.Prefix.empty() ? RunBackward(c, first, prefixLast) : MatchBackward(c, p.Prefix, first, prefixLast);
    FoundAttr = endAttr;
    // As forward: an earlier suffix cannot find a prefix that this search missed.
    return ok;
}

// ---- searching
// -----------------------------------------------------------------------------------------------

int TRteTextFinder::MoveTo(int pos) {
    // Adds each paragraph's length plus one for its end, and the first paragraph whose end is at
    // or after pos becomes current. Example with paragraphs of 3 and 4 characters: pos 3 is the
    // first paragraph's end with PosInPar 3, and pos 4 gives ParStart 4 and PosInPar 0.
    if (pos == 0) {
        ToStart();
        return 0;
    }
    Found = false;
    FoundPos = pos;
    FoundLen = 0;
    int start = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        const int length = TextStore ? TextStore->GetParLength(p) : 0;
        if (pos <= start + length) {
            CurPar = p;
            ParStart = start;
            PosInPar = pos - start;
            return ParStart;
        }
        start += length + 1;
    }
    CurPar = nullptr;
    ParStart = start;
    PosInPar = 0;
    return ParStart;
}

// Later paragraphs are searched from their start. On a match PosInPar moves to its first
// character. When no paragraph matches, CurPar ends nil and Found false.
void TRteTextFinder::MoveNext(const std::u32string& text) {
    Found = false;
    const TPattern p = Split(text);
    while (CurPar) {
        int start = 0, end = 0;
        if (SearchParForward(p, start, end)) {
            FoundLen = end - start;
            FoundPos = ParStart + start;
            PosInPar = start;
            Found = true;
            return;
        }
        ParStart += (TextStore ? TextStore->GetParLength(CurPar) : 0) + 1;
        PosInPar = 0;
        CurPar = CurPar->Next;
    }
}

// Earlier paragraphs are searched from their last character. first and last are both character
// positions, hence the + 1 in the length.
void TRteTextFinder::MoveBack(const std::u32string& text) {
    Found = false;
    const TPattern p = Split(text);
    while (CurPar) {
        int first = 0, last = 0;
        if (SearchParBackward(p, first, last)) {
            FoundPos = ParStart + first;
            PosInPar = first;
            FoundLen = last - first + 1;
            Found = true;
            return;
        }
        CurPar = CurPar->Prev;
        if (CurPar) {
            const int length = TextStore ? TextStore->GetParLength(CurPar) : 0;
            ParStart -= length + 1;
            PosInPar = length - 1;
        } else {
            ParStart = 0;
        }
    }
}

// Without UseOldValues the finder is placed just after the last match. MoveTo also sets FoundLen
// to 0, so the step below adds the match length only when UseOldValues kept it.
bool TRteTextFinder::Next(const std::u32string& text) {
    if (!UseOldValues)
        MoveTo(PosInPar + ParStart + FoundLen);
    if (!CurPar || text.empty())
        return false;
    PosInPar += FoundLen;
    Found = false;
    Backwards = false;
    SearchText = text.substr(0, SearchTextLimit);
    MoveNext(text);
    return Found;
}

bool TRteTextFinder::Prev(const std::u32string& text) {
    // Nothing lies before the start of the text: the finder stays there instead of moving to -1.
    if (!UseOldValues && PosInPar + ParStart <= 0) {
        Found = false;
        return false;
    }
    const int old = PosInPar;
    // With UseOldValues this decrement is the new start. A result of -1 gives an empty cursor, so
    // the search goes on in the previous paragraph.
    PosInPar = PosInPar - 1;
    if (!UseOldValues)
        MoveTo(old + ParStart - 1);
    if (!CurPar || text.empty())
        return false;
    Found = false;
    Backwards = true;
    SearchText = text.substr(0, SearchTextLimit);
    MoveBack(text);
    return Found;
}

// Alternates MoveNext and SetFoundText from after the last match, and ReplaceCount counts the same
// replacements as the result.
int TRteTextFinder::ReplaceAll(const std::u32string& findText, const std::u32string& replaceText) {
    if (!CurPar)
        return 0;
    if (!UseOldValues)
        MoveTo(PosInPar + ParStart + FoundLen);
    if (findText.empty())
        return 0;
    PosInPar += FoundLen;
    Found = false;
    Backwards = false;
    ReplaceCount = 0;
    SearchText = findText.substr(0, SearchTextLimit);
    int count = 0;
    for (;;) {
        MoveNext(findText);
        if (!Found)
            break;
        const int matched = FoundLen;
        SetFoundText(replaceText);
        // The search goes on after the replacement, so that a replacement holding the search text
        // is not found again; after an empty match it moves on by one more, so that it ends.
        PosInPar += FoundLen;
        if (matched == 0)
            ++PosInPar;
        ++ReplaceCount;
        ++count;
        if (count % EscapePollEvery == 0 && EscapePressed && EscapePressed())
            break;
    }
    return count;
}

// ReplaceCount, MatchLineY, TextStore and EscapePressed keep their values.
void TRteTextFinder::Clear() {
    FoundPos = 0;
    FoundLen = 0;
    Found = false;
    Backwards = false;
    SearchText.clear();
    FoundString.clear();
    FoundAttr = TAttr{};
    MatchAttr = RteTMatchAttr{};
    FindTag = 0;
    MatchMode = rtemtNormal;
    Wildcard = 0;
    EndChar = 0;
    EndAtWord = false;
    IgnoreHidden = false;
    WholeWord = false;
    UseOldValues = false;
    CmpAttr = TAttr{};
    IgnoredStyles = TWrtStyles{};
    ToStart();
}

// ---- the match
// -----------------------------------------------------------------------------------------------

std::u32string TRteTextFinder::GetFoundText() const {
    // Reads FoundLen characters at PosInPar of CurPar and cuts the string to the count GetTextAt
    // gives back.
    if (!Found || !TextStore || FoundLen <= 0)
        return {};
    std::u32string s(std::size_t(FoundLen) + 1, U'\0');
    const int n = TextStore->GetTextAt(CurPar, PosInPar, FoundLen, s.data());
    s.resize(std::size_t(n));
    return s;
}

// Edits CurPar at PosInPar, so it needs the match of the last search. FoundLen then becomes the
// new text's length, which ReplaceAll steps over, while FoundPos is left as it was.
void TRteTextFinder::SetFoundText(const std::u32string& s) {
    if (!Found || !TextStore || !CurPar)
        return;
    TextStore->DeleteTextAt(CurPar, PosInPar, FoundLen);
    TextStore->InsertTextAt(CurPar, PosInPar, s, &FoundAttr);
    FoundLen = int(s.size());
    FoundString = s;
}

void TRteTextFinder::SetFoundAttr(const TAttr& attr) {
    if (!Found || !TextStore || !CurPar)
        return;
    TextStore->ChangeAttrAt(CurPar, PosInPar, FoundLen, &attr);
    FoundAttr = attr;
}

// Takes FirstPar from the store again, so that a changed first paragraph is seen.
void TRteTextFinder::ToStart() {
    Found = false;
    FoundPos = 0;
    FoundLen = 0;
    if (TextStore)
        FirstPar = TextStore->FirstPar;
    CurPar = FirstPar;
    ParStart = 0;
    PosInPar = 0;
}

// MoveTo past every paragraph leaves CurPar nil and ParStart at the sum of all lengths plus one
// per paragraph end.
void TRteTextFinder::ToEnd() {
    if (TextStore)
        FirstPar = TextStore->FirstPar;
    SetActPos(PastTheEnd);
}

} // namespace kx
