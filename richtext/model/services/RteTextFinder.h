// Find and replace over the document store: TRteTextFinder searches the paragraphs forward or
// backward for a text, with case folding, whole words, one wildcard character that stands for any
// run of characters and conditions on the characters' attributes. A match is reported as an
// absolute position and a length, where every paragraph counts its characters and one position
// for its end; the finder gives and replaces the match's text and attributes and replaces every
// further match. An empty pattern with word-end options makes it a word scanner.
//
// The finder holds pointers into the store: after other changes of the text it must be positioned
// again (ToStart, SetActPos or ToEnd). A match never crosses a paragraph end.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TRteRTFText;
class TTextHeader;

// The attributes a character must match.
enum TRteMatchAttrItem : std::uint8_t {
    wmtFont,
    wmtSize,
    wmtBold,
    wmtUnderlined,
    wmtHidden,
    wmtItalic,
    wmtHyperlink,
    wmtBookmark,
    wmtColor,
    wmtBkColor,
    wmtObject,
    wmtIsInsertPoint,
    wmtIsFootnote,
};
using RteTMatchAttr = TRteSet<TRteMatchAttrItem, std::uint16_t>;

// rtemtNormal compares without regard to case.
enum RteTMatchChar : std::uint8_t { rtemtNormal, rtemtMatchCase };

class TRteTextFinder {
public:
    TRteTextFinder() = default;
    TRteTextFinder(const TRteTextFinder&) = delete;
    TRteTextFinder& operator=(const TRteTextFinder&) = delete;
    virtual ~TRteTextFinder() = default;

    // Positions the finder on an absolute position (the paragraph end counts as its paragraph's
    // last position); 0 goes to the start. Returns the start of the paragraph reached; a position
    // past the end leaves no current paragraph.
    virtual int MoveTo(int pos);
    // Searches forward, respectively backward, from the current paragraph and position.
    virtual void MoveNext(const std::u32string& text);
    virtual void MoveBack(const std::u32string& text);
    // One text character with its attribute against one pattern character.
    virtual bool CompareChar(char32_t c, char32_t p, const TAttr* textAttr, const TAttr* cmpAttr);
    // Whether the character ends a word.
    virtual bool EndAtWordChar(char32_t c);
    // The next match after the last one (or after the position given).
    virtual bool Next(const std::u32string& text);
    // Replaces every further match; returns the number of replacements.
    virtual int ReplaceAll(const std::u32string& findText, const std::u32string& replaceText);
    // The previous match before the last one (or before the position given).
    virtual bool Prev(const std::u32string& text);
    // Forgets the match and resets every option except EndOnlyAtSpace; then ToStart.
    virtual void Clear();

    int GetFoundPos() const { return Found ? FoundPos : 0; }
    int GetFoundLen() const { return Found ? FoundLen : 0; }
    std::u32string GetFoundText() const;
    // Replaces the match by the text, which takes the match's attribute.
    void SetFoundText(const std::u32string& s);
    const TAttr& GetFoundAttr() const { return FoundAttr; }
    // Gives the match's characters the attribute.
    void SetFoundAttr(const TAttr& attr);
    void SetActPos(int pos) { MoveTo(pos); }
    void ToStart();
    void ToEnd();

    TRteRTFText* TextStore = nullptr;
    TTextHeader* Header = nullptr; // not used by the search
    TParagraph* FirstPar = nullptr;
    TParagraph* CurPar = nullptr;
    int ParStart = 0; // absolute position of CurPar's first character
    int PosInPar = 0; // where the next search starts; after a match its first character
    int FoundPos = 0;
    int FoundLen = 0;
    bool Found = false;
    bool Backwards = false;
    std::u32string SearchText; // the last text searched, at most 256 characters
    std::u32string FoundString;
    TAttr FoundAttr;
    RteTMatchAttr MatchAttr;
    TAttr CmpAttr;
    std::uint16_t FindTag = 0; // object or insert-point number the object tests also match when set
    RteTMatchChar MatchMode = rtemtNormal;
    char32_t Wildcard = 0; // none when 0
    char32_t EndChar = 0;  // a run ends at it; a blank also switches on the word-end rules
    bool EndAtWord = false;
    bool EndOnlyAtSpace = false; // word ends are only the characters up to the blank
    bool IgnoreHidden = false;   // runs skip and stop at hidden and object characters
    bool WholeWord = false;
    TWrtStyles IgnoredStyles; // characters with one of these styles count as absent
    bool UseOldValues = false;
    int ReplaceCount = 0;
    int MatchLineY = 0; // Y of the line the matching last started in or entered
    // Polled after every 30th replacement of ReplaceAll; true stops it. A person's Escape key in
    // the editor; nil never stops.
    std::function<bool()> EscapePressed;

private:
    struct TCursor;
    struct TPattern;

    TPattern Split(const std::u32string& text) const;
    TCursor CursorAt(TParagraph* par, int pos, bool backward);
    bool StepForward(TCursor& c, bool track = true);
    bool StepBackward(TCursor& c, bool track = true);
    bool PrevIsWordEnd(const TCursor& c);
    bool NextIsWordEnd(const TCursor& c);
    bool Hidden(const TCursor& c) const;
    bool AttributesMatch(const TAttr* textAttr, const TAttr* cmpAttr) const;
    bool MatchForward(TCursor& c, const std::u32string& q, int& start, int& end);
    bool RunForward(TCursor& c, int& start, int& end);
    bool MatchBackward(TCursor& c, const std::u32string& q, int& first, int& last);
    bool RunBackward(TCursor& c, int& first, int& last);
    bool SearchParForward(const TPattern& p, int& start, int& end);
    bool SearchParBackward(const TPattern& p, int& first, int& last);
};

} // namespace kx
