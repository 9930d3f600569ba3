/*
 * Reads style sheets from a character function and inline STYLE texts, and turns each declaration
 * into one or more name/value properties. DoStyle runs one TCssParser, whose Run loop dispatches
 * at-rules and rule sets. GetCh feeds the loop characters with comments removed and line ends
 * shown as blanks, and shares a one-character pushback with Run. Each rule's selectors become keys
 * through ContextualKey. Each declaration is lower-cased (url references kept as written),
 * unquoted, expanded from a shorthand by the Expand helpers and stored for every key through
 * AddModifyProp. ParsePropertyStr applies the same expansion to a STYLE text and adds the results
 * to a TProperties.
 */
#include "html/styles/CssParser.h"

#include "html/styles/StyleList.h"
#include "html/styles/StyleProps.h"
#include "html/styles/StyleValues.h"
#include "html/text/HtmlUtil.h"
#include "html/text/UrlSubs.h"

namespace kx {

namespace {

using TRuleCallback = std::function<void(const std::string& name, const std::string& value)>;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Lower case, except the references inside url( ), whose case names files.
std::string LowerKeepingUrls(const std::string& s) {
    // Lower-cases everything, then copies each url( ) argument back from the original, so
    // positions in r and s stay aligned. For example, "Background: URL(Img/A.png)" becomes
    // "background: url(Img/A.png)". An unclosed "url(" restores everything to the end.
    std::string r = LowerAscii(s);
    std::size_t p = 0;
    while ((p = r.find("url(", p)) != std::string::npos) {
        const std::size_t close = r.find(')', p + 4);
        const std::size_t end = close == std::string::npos ? r.size() : close;
        r.replace(p + 4, end - (p + 4), s, p + 4, end - (p + 4));
        p = end;
    }
    return r;
}

// Quotes are removed only when both ends hold the same quote character. "'a'" becomes a, while
// "'a\"" and a lone quote are returned unchanged.
std::string StripQuotes(const std::string& raw) {
    if (raw.size() >= 2 && IsQuote(raw.front()) && raw.back() == raw.front())
        return raw.substr(1, raw.size() - 2);
    return raw;
}

// The order must match TShorthand, because FindShorthand casts the array index to the enum.
const char* const ShorthandNames[] = {"margin",       "padding",       "border-width", "border", "border-top",
                                      "border-right", "border-bottom", "border-left",  "font",   "background",
                                      "list-style",   "border-color",  "border-style"};
enum TShorthand {
    shMargin,
    shPadding,
    shBorderWidth,
    shBorder,
    shBorderTop,
    shBorderRight,
    shBorderBottom,
    shBorderLeft,
    shFont,
    shBackground,
    shListStyle,
    shBorderColor,
    shBorderStyle,
    shNone
};

TShorthand FindShorthand(const std::string& name) {
    // The bound 13 is the length of ShorthandNames.
    for (int i = 0; i < 13; ++i)
        if (name == ShorthandNames[i])
            return static_cast<TShorthand>(i);
    return shNone;
}

// ExpandFont relies on these index ranges: 0 to 1 are font-style, 2 to 5 are font-weight (so
// "normal" counts as a weight), 6 is font-variant, and 7 onward are font-size.
const char* const FontKeywords[] = {"italic",     "oblique", "normal",  "bolder",   "lighter", "bold",
                                    "small-caps", "larger",  "smaller", "xx-small", "x-small", "small",
                                    "medium",     "large",   "x-large", "xx-large"};
const char* const BorderStyleKeywords[] = {"none",   "solid", "dashed", "dotted", "double",
                                           "groove", "inset", "outset", "ridge"};

int FontKeyword(const std::string& w) {
    for (int i = 0; i < 16; ++i)
        if (w == FontKeywords[i])
            return i;
    return -1;
}

bool IsBorderStyleKeyword(const std::string& w) {
    for (const char* k : BorderStyleKeywords)
        if (w == k)
            return true;
    return false;
}

bool IsColor(const std::string& s) {
    // Only whether ColorFromString accepts the text matters here; the colour it produces is
    // discarded.
    TColor c = 0;
    return ColorFromString(s, true, c);
}

// Takes out every url(...) group (or, when none is left, every rgb(...) group).
std::vector<std::string> SplitGroups(std::string& value, int max) {
    // The groups are erased from the caller's string, so later word splitting sees only what is
    // left. All url groups go before any rgb group, and at most max+1 groups are taken. An
    // unclosed group ends the loop and stays in value. For example, "url(a.png) rgb(1,2,3) repeat"
    // yields both groups and leaves "  repeat".
    std::vector<std::string> groups;
    while (static_cast<int>(groups.size()) <= max) {
        std::size_t p = value.find("url(");
        if (p == std::string::npos)
            p = value.find("rgb(");
        if (p == std::string::npos)
            break;
        const std::size_t close = value.find(')', p);
        if (close == std::string::npos)
            break;
        groups.push_back(value.substr(p, close - p + 1));
        value.erase(p, close - p + 1);
    }
    return groups;
}

// Makes the reference of a url() value of a linked sheet absolute.
std::string MakeAbsolute(const std::string& value, const std::string& linkPath) {
    // A reference with a scheme, or any reference when linkPath already has "://", is resolved by
    // Combine or kept. A local reference not starting with "/" gets the link path and one "/" in
    // front. For example, linkPath "styles" and "img/a.png" give "url(styles/img/a.png)".
    std::string ref = ReadURL(TPropValue(value));
    if (linkPath.find("://") != std::string::npos) {
        if (!IsFullURL(ref))
            ref = Combine(linkPath, ref);
    } else if (!IsFullURL(ref)) {
        ref = HTMLToDos(ref);
        if (ref.empty() || ref[0] != '/') {
            std::string base = linkPath;
            if (!base.empty() && base.back() != '/')
                base += '/';
            ref = base + ref;
        }
    }
    return "url(" + ref + ")";
}

// Applies the CSS rule for one to four box values. For example, "1px 2px 3px" gives top 1px, right
// and left 2px, and bottom 3px. SplitWords with max 3 returns at most four words, and an empty
// value sets nothing.
void ExpandBox(TShorthand sh, const std::string& value, const TRuleCallback& cb) {
    static const char* const sides[] = {"top", "right", "bottom", "left"};
    auto name = [sh](int side) -> std::string {
        switch (sh) {
        case shMargin:
            return std::string("margin-") + sides[side];
        case shPadding:
            return std::string("padding-") + sides[side];
        case shBorderWidth:
            return std::string("border-") + sides[side] + "-width";
        case shBorderColor:
            return std::string("border-") + sides[side] + "-color";
        // Only shBorderStyle reaches this default, because Expand sends no other shorthand here.
        default:
            return std::string("border-") + sides[side] + "-style";
        }
    };
    const std::vector<std::string> w = SplitWords(value, 3);
    switch (w.size()) {
    case 1:
        for (int i = 0; i < 4; ++i)
            cb(name(i), w[0]);
        break;
    case 2:
        cb(name(0), w[0]);
        cb(name(2), w[0]);
        cb(name(1), w[1]);
        cb(name(3), w[1]);
        break;
    case 3:
        cb(name(0), w[0]);
        cb(name(1), w[1]);
        cb(name(3), w[1]);
        cb(name(2), w[2]);
        break;
    case 4:
        for (int i = 0; i < 4; ++i)
            cb(name(i), w[static_cast<std::size_t>(i)]);
        break;
    default:
        break;
    }
}

// The parameter n is the shorthand's own name, so each part is named from it. For example,
// "border-left" with "1px solid red" gives border-left-width 1px, border-left-style solid and
// border-left-color red, provided ColorFromString accepts red. Url groups are dropped, and only
// rgb groups that pass IsColor are kept.
void ExpandBorder(const std::string& n, const std::string& value, const TRuleCallback& cb) {
    std::string rest = value;
    for (const std::string& g : SplitGroups(rest, 6))
        if (IsColor(g))
            cb(n + "-color", g);
    for (const std::string& w : SplitWords(rest, 6)) {
        if (IsColor(w)) {
            cb(n + "-color", w);
        } else if (IsBorderStyleKeyword(w)) {
            cb(n + "-style", w);
        } else if (n == "border") {
            cb("border-top-width", w);
            cb("border-right-width", w);
            cb("border-bottom-width", w);
            cb("border-left-width", w);
        } else {
            cb(n + "-width", w);
        }
    }
}

// Receives the value with its quotes, so a quoted family name stays one quoted word. SplitWords
// has already split "12px/14px" into "12px" and "/14px". So "bold 12px/14px arial" gives
// font-weight bold, font-size 12px, line-height 14px and font-family arial. At most seven words
// are read.
void ExpandFont(const std::string& value, const TRuleCallback& cb) {
    for (const std::string& w : SplitWords(value, 6)) {
        if (w.empty())
            continue;
        if (w[0] == '/') {
            cb("line-height", w.substr(1));
            continue;
        }
        const int k = FontKeyword(w);
        if (k >= 0 && k <= 1)
            cb("font-style", w);
        else if (k >= 2 && k <= 5)
            cb("font-weight", w);
        else if (k == 6)
            cb("font-variant", w);
        else if (k >= 7)
            cb("font-size", w);
        else if (IsDigit(w[0]))
            cb("font-size", w);
        else
            cb("font-family", w);
    }
}

// Groups go first: an rgb group becomes the colour, and a url group becomes the image, made
// absolute for a linked sheet. The remaining words are then claimed by three passes in turn, and
// each word is taken by the first pass that matches it.
void ExpandBackground(const std::string& value, const std::string& linkPath, const TRuleCallback& cb) {
    std::string rest = value;
    for (const std::string& g : SplitGroups(rest, 6)) {
        if (g.find("rgb(") != std::string::npos)
            cb("background-color", g);
        else if (g.find("url(") != std::string::npos)
            cb("background-image", linkPath.empty() ? g : MakeAbsolute(g, linkPath));
    }
    std::vector<std::string> w = SplitWords(rest, 6);
    // A taken word is erased in place, so the index advances only past words that are kept.
    auto walk = [&w](const std::function<bool(const std::string&)>& take) {
        for (std::size_t i = 0; i < w.size();) {
            if (take(w[i]))
                w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    };
    walk([&](const std::string& s) {
        if (IsColor(s)) {
            cb("background-color", s);
            return true;
        }
        if (s == "none") {
            cb("background-image", s);
            return true;
        }
        return false;
    });
    walk([&](const std::string& s) {
        if (s.find("repeat") != std::string::npos) {
            cb("background-repeat", s);
            return true;
        }
        return false;
    });
    walk([&](const std::string& s) {
        if (s == "fixed" || s == "scroll") {
            cb("background-attachment", s);
            return true;
        }
        return false;
    });
    // Whatever no pass took is the position, and only the last two such words are used, each
    // followed by a blank. For example, "red no-repeat fixed left top" ends with "left top ".
    if (!w.empty()) {
        std::string pos;
        for (std::size_t i = w.size() >= 2 ? w.size() - 2 : 0; i < w.size(); ++i)
            pos += w[i] + " ";
        cb("background-position", pos);
    }
}

// Every word that is not a url group is reported as list-style-type. In "square inside", both
// words are sent to that name, and the later one is sent last.
void ExpandListStyle(const std::string& value, const std::string& linkPath, const TRuleCallback& cb) {
    for (const std::string& w : SplitWords(value, 6)) {
        if (w.find("url(") != std::string::npos)
            cb("list-style-image", linkPath.empty() ? w : MakeAbsolute(w, linkPath));
        else
            cb("list-style-type", w);
    }
}

// Only font gets the quoted raw value; every other shorthand gets the unquoted one. A non-empty
// link path makes url references absolute.
void Expand(TShorthand sh, const std::string& name, const std::string& raw, const std::string& stripped,
            const std::string& linkPath, const TRuleCallback& cb) {
    switch (sh) {
    case shMargin:
    case shPadding:
    case shBorderWidth:
    case shBorderColor:
    case shBorderStyle:
        ExpandBox(sh, stripped, cb);
        break;
    case shBorder:
    case shBorderTop:
    case shBorderRight:
    case shBorderBottom:
    case shBorderLeft:
        ExpandBorder(name, stripped, cb);
        break;
    case shFont:
        ExpandFont(raw, cb);
        break;
    case shBackground:
        ExpandBackground(stripped, linkPath, cb);
        break;
    case shListStyle:
        ExpandListStyle(stripped, linkPath, cb);
        break;
    case shNone:
        break;
    }
}

// The style-sheet reader of one DoStyle call.
class TCssParser {
public:
    // FGetChar is held by reference, so the parser must not outlive the function DoStyle was
    // given.
    TCssParser(TStyleList& styles, const TGetCharFunc& getChar, std::string linkPath, bool fromLink)
        : FStyles(styles), FGetChar(getChar), FLinkPath(std::move(linkPath)), FFromLink(fromLink) {}

    // The caller's current character is pushed back first. Starting Ch as a blank makes the loop
    // skip blanks and the "<!--" markers around an embedded sheet. In an embedded sheet, "<" ends
    // the run; in a linked sheet, "<" only skips to the next blank. The stop character is returned
    // in upper case.
    char Run(char first) {
        FPushed = first == '\r' || first == '\n' || first == '\t' ? ' ' : first;
        FHavePushed = true;
        Ch = ' ';
        while (Ch == ' ' || Ch == '!' || Ch == '-' || Ch == '<' || Ch == '>')
            GetCh();
        while (Ch != 0 && !(Ch == '<' && !FFromLink)) {
            if (Ch == '@') {
                AtRule();
            } else if (Ch == '<') {
                while (Ch != ' ' && Ch != 0)
                    GetCh();
                SkipWhite();
            } else {
                FSelectors.clear();
                ReadSelectors();
                ReadDeclarations();
            }
            // Skips the blanks and the "-->" pieces between rules.
            while (Ch == ' ' || Ch == '-' || Ch == '>')
                GetCh();
        }
        return UpCaseAscii(Ch);
    }

private:
    // The one pushed character comes back before the reader is called again. A 0 from the reader
    // is the end that ends every loop here.
    char Next() {
        if (FHavePushed) {
            FHavePushed = false;
            return FPushed;
        }
        // Line ends and tabs are blanks, whichever reader supplies the sheet.
        const char c = FGetChar();
        return c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }

    void GetCh() {
        for (;;) {
            Ch = Next();
            if (Ch != '/')
                return;
            const char c2 = Next();
            if (c2 != '*') {
                FPushed = c2;
                FHavePushed = true;
                return;
            }
            // A comment: it ends at "*/", or is cut short by "<" or the end.
            char c = Next();
            for (;;) {
                if (c == 0 || c == '<') {
                    Ch = c;
                    return;
                }
                if (c == '*') {
                    while (c == '*')
                        c = Next();
                    if (c == '/')
                        break;
                    continue;
                }
                c = Next();
            }
            // Read the character after the comment (which may open another one).
        }
    }

    void SkipWhite() {
        while (Ch == ' ')
            GetCh();
    }

    void AtRule() {
        std::string text;
        GetCh();
        while (Ch != 0 && Ch != ';' && Ch != '<' && Ch != '{') {
            text += Ch;
            GetCh();
        }
        if (Ch == ';') {
            GetCh();
            return;
        }
        if (Ch != '{')
            return;
        if (LowerAscii(text).find("screen") != std::string::npos) {
            GetCh();
            SkipWhite();
            while (Ch != 0 && Ch != '<' && Ch != '}') {
                FSelectors.clear();
                ReadSelectors();
                ReadDeclarations();
                SkipWhite();
            }
        } else {
            int depth = 0;
            while (Ch != 0 && Ch != '<') {
                if (Ch == '{') {
                    ++depth;
                } else if (Ch == '}') {
                    if (--depth == 0)
                        break;
                }
                GetCh();
            }
        }
        if (Ch == '}')
            GetCh();
    }

    // A selector may hold letters, digits, blanks and "# - . : _". Any other character ends it,
    // and everything up to "{" is dropped. For example, "H1, div.note p {" gives the keys "h1" and
    // ContextualKey("div.note p"). A "*" gives empty text and adds no key.
    void ReadSelectors() {
        do {
            if (Ch == ',')
                GetCh();
            SkipWhite();
            std::string text;
            while (IsLetter(Ch) || IsDigit(Ch) || Ch == ' ' || Ch == '#' || Ch == '-' || Ch == '.' ||
                   Ch == ':' || Ch == '_') {
                text += Ch;
                GetCh();
            }
            text = LowerAscii(TrimAscii(text));
            if (!text.empty())
                FSelectors.push_back(ContextualKey(text, FStyles));
        } while (Ch == ',');
        while (Ch != '{' && Ch != '<' && Ch != 0)
            GetCh();
    }

    // Each property is stored once for every key in FSelectors. Non-shorthand values get an
    // absolute url only in a linked sheet, where FLinkPath is set. A name without ":" or "="
    // produces nothing, and the characters up to the next name are skipped.
    void ReadDeclarations() {
        if (Ch != '{')
            return;
        GetCh();
        const TRuleCallback cb = [this](const std::string& name, const std::string& value) {
            for (const std::string& sel : FSelectors)
                FStyles.AddModifyProp(sel, name, value);
        };
        do {
            SkipWhite();
            std::string name;
            while (IsLetter(Ch) || IsDigit(Ch) || Ch == '-') {
                name += Ch;
                GetCh();
            }
            name = LowerAscii(TrimAscii(name));
            SkipWhite();
            if (Ch == ':' || Ch == '=') {
                GetCh();
                std::string value;
                while (Ch != 0 && Ch != ';' && Ch != '<' && Ch != '}') {
                    value += Ch;
                    GetCh();
                }
                const std::string raw = LowerKeepingUrls(TrimAscii(value));
                const std::string stripped = StripQuotes(raw);
                const TShorthand sh = FindShorthand(name);
                if (sh != shNone) {
                    Expand(sh, name, raw, stripped, FLinkPath, cb);
                } else {
                    std::string v = stripped;
                    if (!FLinkPath.empty() && v.find("url(") != std::string::npos)
                        v = MakeAbsolute(v, FLinkPath);
                    cb(name, v);
                }
            }
            SkipWhite();
            if (Ch == ';')
                GetCh();
            // Skips to the next character that can start a name, or to the end of the block.
            while (Ch != 0 && Ch != '-' && !IsLetter(Ch) && !IsDigit(Ch) && Ch != '<' && Ch != '}')
                GetCh();
        } while (Ch != 0 && Ch != '<' && Ch != '}');
        if (Ch == '}')
            GetCh();
    }

    TStyleList& FStyles;
    const TGetCharFunc& FGetChar;
    std::string FLinkPath;
    bool FFromLink;
    // Ch is the current character, shared by every reader method. FPushed and FHavePushed are its
    // one-character pushback.
    char Ch = ' ';
    char FPushed = 0;
    bool FHavePushed = false;
    // Holds the keys of the rule being read, and is cleared before each rule.
    std::vector<std::string> FSelectors;
};

} // namespace

// Blank runs become one blank, and a blank after a comma is removed. Splitting happens at blanks
// outside quotes, and a "/" after a word's first character splits that word, with the second part
// keeping the slash. At most max+1 words are returned, and an unclosed quote takes the rest of the
// text. For example, "Arial,  'Times New'  12px/1.2" gives "Arial,'Times New'", "12px" and "/1.2".
std::vector<std::string> SplitWords(const std::string& value, int max) {
    // Single spaces, and no space after the comma of a list.
    std::string s;
    for (char c : TrimAscii(value)) {
        if (c == ' ' && !s.empty() && s.back() == ' ')
            continue;
        if (c == ' ' && !s.empty() && s.back() == ',')
            continue;
        s += c;
    }
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (static_cast<int>(words.size()) <= max && pos < s.size()) {
        std::size_t i = pos;
        while (i < s.size() && s[i] != ' ') {
            if (IsQuote(s[i])) {
                const std::size_t close = s.find(s[i], i + 1);
                i = close == std::string::npos ? s.size() : close + 1;
            } else {
                ++i;
            }
        }
        const std::string word = s.substr(pos, i - pos);
        pos = i + 1;
        const std::size_t slash = word.find('/', 1);
        if (slash != std::string::npos) {
            words.push_back(word.substr(0, slash));
            if (static_cast<int>(words.size()) <= max)
                words.push_back(word.substr(slash));
        } else {
            words.push_back(word);
        }
    }
    return words;
}

// A selector with blanks becomes: the last word, a blank, the number of ancestor words, GetSeqNo's
// text, then the ancestors from nearest to outermost, each followed by a blank. For example,
// "div.note p" gives "p 1", the sequence text, and then "div.note ". Text that is only blanks
// gives an empty key.
std::string ContextualKey(const std::string& selector, TStyleList& styles) {
    if (selector.find(' ') == std::string::npos)
        return selector;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < selector.size()) {
        std::size_t space = selector.find(' ', start);
        if (space == std::string::npos)
            space = selector.size();
        if (space > start)
            parts.push_back(selector.substr(start, space - start));
        start = space + 1;
    }
    if (parts.size() < 2)
        return parts.empty() ? std::string() : parts[0];
    std::string key = parts.back() + " " + std::to_string(parts.size() - 1) + styles.GetSeqNo();
    for (std::size_t i = parts.size() - 1; i-- > 0;)
        key += parts[i] + " ";
    return key;
}

// ch is both input and output: it carries the first character in and the upper-case character the
// sheet stopped at out.
void DoStyle(TStyleList& styles, char& ch, const TGetCharFunc& getChar, const std::string& linkPath,
             bool fromLink) {
    TCssParser parser(styles, getChar, linkPath, fromLink);
    ch = parser.Run(ch);
}

// The whole text is lower-cased once, keeping url references as written. No comments are removed,
// "<" does not stop, a value ends only at ";" or the end, and urls are never made absolute. For
// example, "Color: Red; margin: 0 4px" adds color red, margin-top and margin-bottom 0, and
// margin-right and margin-left 4px.
void ParsePropertyStr(const std::string& text, TProperties& props) {
    const std::string s = LowerKeepingUrls(text);
    std::size_t pos = 0;
    // Reads 0 past the end, which ends every loop, and shows line ends and tabs as blanks, which
    // also go into values that way.
    auto at = [&]() -> char {
        if (pos >= s.size())
            return 0;
        const char c = s[pos];
        return c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    };
    const TRuleCallback cb = [&props](const std::string& name, const std::string& value) {
        props.AddPropertyByName(name, value);
    };
    while (at() != 0) {
        while (at() == ' ')
            ++pos;
        std::string name;
        while (IsLetter(at()) || IsDigit(at()) || at() == '-')
            name += s[pos++];
        name = TrimAscii(name);
        while (at() == ' ')
            ++pos;
        if (at() == ':' || at() == '=') {
            ++pos;
            std::string value;
            while (at() != 0 && at() != ';')
                value += at(), ++pos;
            const std::string raw = TrimAscii(value);
            const std::string stripped = StripQuotes(raw);
            const TShorthand sh = FindShorthand(name);
            if (sh != shNone)
                Expand(sh, name, raw, stripped, std::string(), cb);
            else
                props.AddPropertyByName(name, stripped);
        }
        while (at() == ' ')
            ++pos;
        if (at() == ';')
            ++pos;
        // Skips anything that cannot start a property name, such as a stray character left after a
        // value.
        while (at() != 0 && at() != '-' && !IsLetter(at()) && !IsDigit(at()))
            ++pos;
    }
}

} // namespace kx
