// Spelling marks: a paragraph is cut into words, each word not yet checked goes to the owner's
// word check, and its characters get the misspelled and hyphenation marks of the answer.
#include "richtext/model/store/RteGlobals.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include <vector>

namespace kx {

namespace {

// A character of a word: where it stands in the paragraph.
struct TWordChar {
    TLine* Line;
    int Index;
    char32_t Char() const { return Line->Chars[std::size_t(Index)]; }
    TAttr& Attr() const { return Line->Attrs[std::size_t(Index)]; }
};

bool Delimiter(char32_t c) {
    // Only codes below 256 are looked up. Any other character is never a delimiter.
    return c < 256 && RteWordDelimiterArray[c];
}

std::u32string TextOf(const std::vector<TWordChar>& word) {
    std::u32string s;
    for (const TWordChar& w : word)
        s += w.Char();
    return s;
}

// Characters after the first 249 of a word are still scanned but not stored, so only that prefix
// is checked.
constexpr std::size_t RteMaxCheckedWord = 249;

} // namespace

// The result is true only when some character's misspelled mark changed. Paragraphs without lines
// or attributes, or any suspended state, are skipped.
bool TRteRTFTextPaint::new_spellcheck_par(TParagraph* par, bool recheck) {
    if (SpellSuspended || PaintMode.Has(prWait) || LayoutSuspended || !par || !par->FirstLine ||
        !par->FirstLine->HasAttrs())
        return false;
    // A paragraph hook replaces the word walk entirely and reports no change.
    if (OnSpellcheckPar) {
        OnSpellcheckPar(Owner(), par);
        return false;
    }
    if (!OnWordCheck)
        return false;

    bool changed = false;
    // Whether the cursor stands in the word or at its end.
    auto cursorIn = [this](const std::vector<TWordChar>& word) {
        if (word.empty() || CPPar == nullptr)
            return false;
        for (const TWordChar& w : word)
            if (w.Line == CPLine && w.Index == CPPos)
                return true;
        const TWordChar& last = word.back();
        return last.Line == CPLine && last.Index + 1 == CPPos;
    };
    auto check = [&](std::vector<TWordChar> word, bool address, bool mail) {
        bool unchecked = false;
        for (const TWordChar& w : word)
            unchecked = unchecked || !w.Attr().Style.Has(afsWasChecked);
        const bool atCursor = cursorIn(word);
        // A word is skipped when every character is already checked, unless recheck is set and the
        // cursor is in it.
        if (!unchecked && !(recheck && atCursor))
            return;
        // Delimiters at both ends and hidden characters at the end are not part of the word.
        while (word.size() > 1 && Delimiter(word.front().Char()))
            word.erase(word.begin());
        while (word.size() > 1 && Delimiter(word.back().Char()))
            word.pop_back();
        while (!word.empty() && word.back().Attr().Style.Has(afsHidden))
            word.pop_back();
        if (word.empty())
            return;
        // Clearing the first character's checked mark makes the word unchecked again, so a later
        // pass sees it.
        if (SpellTypingWord && atCursor) {
            // The word is still being typed: it is checked once it is finished.
            word.front().Attr().Style.Exclude(afsWasChecked);
            SpellRecheckPending = true;
            return;
        }
        // Addresses, mail and hyperlinks skip the check and count as correct with result 1.
        bool correct = address || mail || word.front().Attr().Style.Has(afsHyperLink);
        std::uint8_t positions[8] = {};
        std::uint8_t result = 1;
        if (!correct) {
            result = 0;
            OnWordCheck(Owner(), TextOf(word), positions, result);
        }
        // Bit 1 set means no marks. Otherwise bit 2 marks a misspelling and bit 4 asks for
        // hyphens.
        const bool misspelled = !(result & 1) && (result & 2);
        const bool hyphens = !(result & 1) && (result & 4);
        int next = 0;
        for (std::size_t i = 0; i < word.size(); ++i) {
            TWrtStyles& s = word[i].Attr().Style;
            // Characters of a word at the cursor stay unchecked so they are checked again.
            if (!atCursor)
                s.Include(afsWasChecked);
            s.Exclude(afsHyphen);
            if (s.Has(afsMisSpelled) != misspelled) {
                changed = true;
                if (misspelled)
                    s.Include(afsMisSpelled);
                else
                    s.Exclude(afsMisSpelled);
            }
            // positions holds word indices in ascending order, ended by a zero, at most 8 of them.
            // Example: {3, 6, 0, …} marks characters 3 and 6.
            if (hyphens && next < 8 && positions[next] != 0 && std::size_t(positions[next]) == i) {
                s.Include(afsHyphen);
                ++next;
            }
        }
    };

    std::vector<TWordChar> word;
    std::u32string text; // the word's first characters, to recognise addresses
    bool inWord = false, address = false, mail = false;
    auto finish = [&] {
        if (inWord && !word.empty())
            check(word, address, mail);
        word.clear();
        text.clear();
        inWord = false;
    };
    for (TLine* line = par->FirstLine; line; line = line->Next) {
        if (!line->HasAttrs())
            continue;
        for (int i = 0; i < line->Len; ++i) {
            const char32_t c = line->Chars[std::size_t(i)];
            // A zero character ends the scan of that line. A word is not ended at line changes, so
            // it can span lines.
            if (c == 0)
                break;
            if (!inWord) {
                if (Delimiter(c))
                    continue;
                inWord = true;
                address = mail = false;
            } else {
                // text holds the word's stored characters. "www" before "." or a scheme name
                // before ":" makes the word an address.
                if ((text == U"www" && c == U'.') ||
                    ((text == U"http" || text == U"ftp" || text == U"mailto") && c == U':'))
                    address = true;
                if (c == U'@') {
                    mail = true;
                } else if (Delimiter(c)) {
                    const bool keeps =
                        (c == U'.' && mail) || (address && (c == U'.' || c == U'/' || c == U':'));
                    if (!keeps) {
                        finish();
                        continue;
                    }
                }
            }
            if (word.size() < RteMaxCheckedWord) {
                word.push_back({line, i});
                text += c;
            }
        }
    }
    // The last word of the paragraph is checked after the walk.
    finish();
    return changed;
}

} // namespace kx
