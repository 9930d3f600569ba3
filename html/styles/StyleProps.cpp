/*
 * Implements property values and the property sets of styled elements. PropWords maps each
 * property index to its CSS name; number helpers read values independently of the locale, and
 * FontSizeConv turns size texts into points. A TProperties is built for an element by Inherit from
 * its parent, then Combine, which merges matching TStyleList entries in a fixed order, then
 * contextual rules, then the inline set last, recording in OwnProps what the element set itself.
 * For links, CalcLinkFontInfo places temporary sets for the visited and hover states on the
 * property stack to fill the font-info array. Blocks of exactly the class size come from a shared,
 * mutex-guarded free list.
 */
#include "html/styles/StyleProps.h"

#include "html/styles/StyleList.h"
#include "html/styles/StyleValues.h"
#include "html/text/HtmlCharsets.h"
#include "platform/core/Arith.h"
#include "platform/graphics/FontResolver.h"

#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace kx {

// Indexed by property number: the position of a name here is the index FindPropIndex returns, so
// this order must match the property enumeration and PropCount.
const char* const PropWords[PropCount] = {
    "font-family",
    "font-size",
    "font-style",
    "font-weight",
    "text-align",
    "text-decoration",
    "letter-spacing",
    "border-style",
    "color",
    "background-color",
    "border-color",
    "margin-top",
    "margin-right",
    "margin-bottom",
    "margin-left",
    "padding-top",
    "padding-right",
    "padding-bottom",
    "padding-left",
    "border-top-width",
    "border-right-width",
    "border-bottom-width",
    "border-left-width",
    "border-top-color",
    "border-right-color",
    "border-bottom-color",
    "border-left-color",
    "border-top-style",
    "border-right-style",
    "border-bottom-style",
    "border-left-style",
    "width",
    "height",
    "top",
    "left",
    "visibility",
    "line-height",
    "background-image",
    "background-position",
    "background-repeat",
    "background-attachment",
    "vertical-align",
    "position",
    "z-index",
    "list-style-type",
    "list-style-image",
    "float",
    "clear",
    "text-indent",
    "page-break-before",
    "page-break-after",
    "page-break-inside",
    "text-transform",
    "word-wrap",
    "font-variant",
    "border-collapse",
    "display",
};

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

// The length of the number at the start of s (after blanks): sign, digits, fraction, exponent.
std::size_t NumberPrefix(const std::string& s, std::size_t start) {
    // Returns the end of an optional sign, digits, an optional fraction and an exponent, or start
    // when no digit was read. An exponent counts only with at least one digit, so "1.5em" ends at
    // 3 and "1e3" at 3; "5." keeps its point and ".5" is accepted, but "." or "-" alone return
    // start.
    std::size_t i = start;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const std::size_t digitsStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    bool digits = i > digitsStart;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j;
        if (j > i + 1 || digits) {
            digits = digits || j > i + 1;
            i = j;
        }
    }
    if (!digits)
        return start;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        const std::size_t expStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j;
        if (j > expStart)
            i = j;
    }
    return i;
}

// Empty or unreadable text gives 0 rather than an error.
double ToDouble(const std::string& s) {
    if (s.empty())
        return 0;
    // Locale-independent: the decimal separator is always '.'.
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    return in.fail() ? 0 : v;
}

// How Inherit treats each property: copy the parent's value, keep the child's own value, or reset
// it to IntNull.
enum TInherit { inhCopy, inhKeep, inhReset };

TInherit InheritKind(int i) {
    // The contiguous range from MarginTop to LeftPos always resets and is never inherited.
    if (i >= MarginTop && i <= LeftPos)
        return inhReset;
    switch (i) {
    case BorderStyle:
    case BackgroundColor:
    case BorderColor:
    case BackgroundImage:
    case BackgroundPosition:
    case BackgroundRepeat:
    case BackgroundAttachment:
    case Position:
    case Float:
    case Clear:
    case PageBreakBefore:
    case PageBreakAfter:
    case PageBreakInside:
    case BorderCollapse:
    case Display:
        return inhKeep;
    default:
        return inhCopy;
    }
}

// The properties that MergeProps also pushes into the link font-info entries.
bool IsFontProp(int i) {
    switch (i) {
    case FontFamily:
    case FontSize:
    case FontStyle:
    case FontWeight:
    case TextDecoration:
    case LetterSpacing:
    case Color:
    case BackgroundColor:
        return true;
    default:
        return false;
    }
}

bool Contains(const std::string& s, const char* what) {
    return s.find(what) != std::string::npos;
}

// True for an int of at least 600, a whole double of at least 600, or a text reading as such, so
// "700" and 600.0 count but "650.5" and "bold" do not.
bool WholeNumberAtLeast600(const TPropValue& v) {
    if (v.IsInt())
        return v.Int() >= 600;
    if (v.IsDouble())
        return v.Double() >= 600 && v.Double() == std::floor(v.Double());
    if (v.IsText()) {
        double d = 0;
        return ReadWholeNumber(v.Text(), d) && d == std::floor(d) && d >= 600;
    }
    return false;
}

// A font size value in points: a number already is one; a text is converted.
double SizeOf(const TPropValue& v, double parentSize, double defaultSize) {
    // Text is resolved against parentSize, e.g. "2em" with a 10-point parent gives 20.
    if (v.IsDouble())
        return v.Double();
    if (v.IsInt())
        return v.Int();
    return FontSizeConv(v.AsText(), parentSize, defaultSize);
}

// Atomic, so sets created on different threads still get distinct IDs.
std::atomic<int> NextPropertiesID{0};

} // namespace

// Leading spaces are skipped, then the rest must be a number with nothing after it: "  12" gives
// 12 and true, while "12 ", "12px" and an empty text give false and leave value unchanged.
bool ReadWholeNumber(const std::string& s, double& value) {
    std::size_t start = 0;
    while (start < s.size() && s[start] == ' ')
        ++start;
    const std::size_t end = NumberPrefix(s, start);
    if (end == start || end != s.size())
        return false;
    value = ToDouble(s.substr(start));
    return true;
}

// Splits a length into number and unit after leading spaces. A bare number has no unit; an empty
// or all-space text gives 0 with no unit; otherwise the unit is the trimmed rest, so "1.5em" gives
// 1.5 and "em", and "large" gives 0 with unit "large".
void SplitNumberUnit(const std::string& s, double& value, std::string& unit, bool& hasUnit) {
    std::size_t start = 0;
    while (start < s.size() && s[start] == ' ')
        ++start;
    std::size_t stop = NumberPrefix(s, start);
    if (stop == s.size() && stop > start) {
        value = ToDouble(s.substr(start));
        unit.clear();
        hasUnit = false;
        return;
    }
    if (stop == start && start == s.size()) {
        value = 0;
        unit.clear();
        hasUnit = false;
        return;
    }
    // When the number prefix read an exponent and text follows it, the value is cut before the "e"
    // and the exponent joins the unit; a whole-string number such as "1e2" has already returned
    // 100 above.
    const std::size_t e = s.find_first_of("eE");
    if (e != std::string::npos && e < stop)
        stop = e;
    value = ToDouble(s.substr(start, stop - start));
    unit = TrimAscii(std::string_view(s).substr(stop));
    hasUnit = true;
}

const std::string& TPropValue::EmptyText() {
    static const std::string empty;
    return empty;
}

// Doubles are rounded, and text must be a whole-string number; magnitudes of 2e9 or more, NaN,
// infinities and any other kind give fallback, keeping the int conversion in range.
int TPropValue::AsInt(int fallback) const {
    switch (FKind) {
    case vInteger:
        return FInt;
    case vDouble:
        return std::isfinite(FDouble) && std::fabs(FDouble) < 2e9 ? static_cast<int>(Round(FDouble))
                                                                  : fallback;
    case vText: {
        double d = 0;
        if (ReadWholeNumber(*FText, d) && std::fabs(d) < 2e9)
            return static_cast<int>(Round(d));
        return fallback;
    }
    default:
        return fallback;
    }
}

double TPropValue::AsDouble(double fallback) const {
    switch (FKind) {
    case vInteger:
        return FInt;
    case vDouble:
        return FDouble;
    case vText: {
        double d = 0;
        return ReadWholeNumber(*FText, d) ? d : fallback;
    }
    default:
        return fallback;
    }
}

// Doubles print with the classic locale and the default stream precision, so 10.0 gives "10" and
// one third gives "0.333333".
std::string TPropValue::AsText() const {
    switch (FKind) {
    case vInteger:
        return std::to_string(FInt);
    case vDouble: {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << FDouble;
        return out.str();
    }
    case vText:
        return *FText;
    default:
        return {};
    }
}

// Kinds must match, so int 1 and double 1.0 differ; values of any other kind compare equal by kind
// alone.
bool TPropValue::operator==(const TPropValue& other) const {
    if (FKind != other.FKind)
        return false;
    switch (FKind) {
    case vInteger:
        return FInt == other.FInt;
    case vDouble:
        return FDouble == other.FDouble;
    case vText:
        return *FText == *other.FText;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Free functions

double FontSizeConv(const std::string& str, double parentSize, double defaultSize) {
    // Converts to points. A bare number counts as pixels: at 96 pixels per inch "16" gives 16 × 72
    // / 96 = 12. em, ex, % and smaller/larger scale parentSize; the size keywords scale
    // defaultSize, "large" at 12 giving 18; an unknown unit gives defaultSize.
    double v = 0;
    std::string unit;
    bool hasUnit = false;
    SplitNumberUnit(str, v, unit, hasUnit);
    const double ppi = ScreenPixelsPerInch;
    if (!hasUnit)
        return v * 72 / ppi;
    if (unit == "in")
        return v * 72;
    if (unit == "cm")
        return v * 72 / 2.54;
    if (unit == "mm")
        return v * 72 / 25.4;
    if (unit == "pt")
        return v;
    if (unit == "px")
        return v * 72 / ppi;
    if (unit == "pc")
        return v * 12;
    if (unit == "em")
        return parentSize * v;
    if (unit == "ex")
        return parentSize * v / 2;
    if (unit == "%")
        return parentSize * v / 100;
    if (unit == "smaller")
        return parentSize * 0.75;
    if (unit == "larger")
        return parentSize * 1.25;
    if (unit == "xx-small")
        return defaultSize / 1.5;
    if (unit == "x-small")
        return defaultSize / 1.2;
    if (unit == "small")
        return defaultSize;
    if (unit == "medium")
        return defaultSize * 1.2;
    if (unit == "large")
        return defaultSize * 1.5;
    if (unit == "x-large")
        return defaultSize * 2;
    if (unit == "xx-large")
        return defaultSize * 3;
    return defaultSize;
}

namespace {

// Lower-cased installed families, read once.
const std::set<std::string>& InstalledFamilies() {
    // call_once runs the fill a single time for the whole run; if no QGuiApplication exists at
    // that first call, the set stays empty and every later FontInstalled check fails.
    static std::once_flag once;
    static std::set<std::string> families;
    std::call_once(once, [] {
        if (!QGuiApplication::instance())
            return;
        for (const std::string& f : InstalledFontFamilies())
            families.insert(LowerAscii(f));
    });
    return families;
}

// Compares without case against the installed families; failing that, a name counts as installed
// when ResolveFontFace maps it to a different family that is installed.
bool FontInstalled(const std::string& name) {
    if (name.empty())
        return false;
    const auto& families = InstalledFamilies();
    if (families.empty())
        return false;
    if (families.count(LowerAscii(name)))
        return true;
    // A Windows family with an installed stand-in (Arial, Times New Roman, Courier New ...).
    const std::string standIn = ResolveFontFace(name).Family.toStdString();
    return LowerAscii(standIn) != LowerAscii(name) && families.count(LowerAscii(standIn));
}

} // namespace

// Walks the comma-separated list in order and returns the first installed family, or an empty
// string. Generic names are mapped before quotes are stripped, so a quoted "serif" is looked up as
// the word serif. The loop runs while start <= size, so a trailing empty item is also checked and
// fails.
std::string ReadFontName(const std::string& s) {
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        if (comma == std::string::npos)
            comma = s.size();
        std::string item = TrimAscii(std::string_view(s).substr(start, comma - start));
        const std::string lower = LowerAscii(item);
        if (lower == "serif")
            item = "Times New Roman";
        else if (lower == "monospace")
            item = "Courier New";
        else if (lower == "sans-serif")
            item = "Arial";
        else if (lower == "cursive")
            item = "Lucida Handwriting";
        if (!item.empty() && (item.front() == '"' || item.front() == '\''))
            item.erase(0, 1);
        if (!item.empty() && (item.back() == '"' || item.back() == '\''))
            item.pop_back();
        if (FontInstalled(item))
            return item;
        start = comma + 1;
    }
    return {};
}

// Exact, case-sensitive linear search over PropWords; index is left unchanged when the name is
// unknown.
bool FindPropIndex(const std::string& name, int& index) {
    for (int i = 0; i < PropCount; ++i) {
        if (name == PropWords[i]) {
            index = i;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TProperties

namespace {

// Freed property-set blocks, ready for reuse. The pool lives for the whole run (it is never
// destroyed, so property sets freed during the program's exit still find it).
class TPropertiesPool {
public:
    // Only blocks of exactly sizeof(TProperties) are pooled; a larger request, as for a derived
    // class, goes straight to the global operator new.
    void* Take(std::size_t size) {
        if (size == sizeof(TProperties)) {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FBlocks.empty()) {
                void* p = FBlocks.back();
                FBlocks.pop_back();
                return p;
            }
        }
        return ::operator new(size);
    }
    void Give(void* p, std::size_t size) {
        if (size == sizeof(TProperties)) {
            std::lock_guard<std::mutex> lock(FLock);
            // At most 256 freed blocks are kept; beyond that, memory goes back to the global heap.
            if (FBlocks.size() < 256) {
                FBlocks.push_back(p);
                return;
            }
        }
        ::operator delete(p);
    }

private:
    std::mutex FLock;
    std::vector<void*> FBlocks;
};

TPropertiesPool& Pool() {
    static TPropertiesPool* pool = new TPropertiesPool;
    return *pool;
}

} // namespace

// Class-specific allocation routes every TProperties through the pool; the sized operator delete
// below gets the same size back, which decides whether the block is pooled.
void* TProperties::operator new(std::size_t size) {
    return Pool().Take(size);
}

void TProperties::operator delete(void* p, std::size_t size) {
    if (p)
        Pool().Give(p, size);
}

// Properties from MarginTop to LeftPos start as IntNull, which MergeProps treats as unset in that
// range, and ZIndex starts at 0.
TProperties::TProperties(TPropStack* stack) : ID(NextPropertiesID++), PropStack(stack) {
    for (int i = MarginTop; i <= LeftPos; ++i)
        Props[static_cast<std::size_t>(i)] = TPropValue(IntNull);
    Props[ZIndex] = TPropValue(0);
}

TProperties::~TProperties() = default;

// Linear search from the top of the stack; -1 when there is no stack or this set is not on it.
int TProperties::StackIndex() const {
    if (!PropStack)
        return -1;
    for (int i = PropStack->Count() - 1; i >= 0; --i)
        if (PropStack->GetProp(i) == this)
            return i;
    return -1;
}

void TProperties::Inherit(const TProperties& parent) {
    // Under a span every property is copied from the parent except BorderStyle, which keeps the
    // child's value, so the keep and reset rules do not apply.
    const bool span = parent.PropTag == "span";
    for (int i = 0; i < PropCount; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (span && i != BorderStyle) {
            Props[k] = parent.Props[k];
            continue;
        }
        switch (InheritKind(i)) {
        case inhCopy:
            Props[k] = parent.Props[k];
            break;
        case inhKeep:
            break;
        case inhReset:
            Props[k] = TPropValue(IntNull);
            break;
        }
    }
    FontBG = parent.FontBG;
    CharSet = parent.CharSet;
    CodePage = parent.CodePage;
    PropTitle = parent.PropTitle;
    InLink = parent.InLink;
    // Link font info follows the element only inside a link; the array is created on demand and
    // copied from the parent when the parent has one.
    if (InLink) {
        if (!FIArray)
            FIArray = std::make_unique<TFontInfoArray>();
        if (parent.FIArray)
            FIArray->Assign(*parent.FIArray);
    }
    EmSize = parent.EmSize;
    // ExSize is always half of EmSize, matching FontSizeConv's ex.
    ExSize = EmSize / 2;
}

// Copies every non-empty, non-null property of source over this set and marks it as owned. Inside
// a link each font property is also applied to every entry of the font-info array, so the normal,
// visited and hover fonts all follow the rule.
void TProperties::MergeProps(const TProperties& source, double defaultSize) {
    for (int i = 0; i < PropCount; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const TPropValue& v = source.Props[k];
        if (v.IsEmptyOrNull())
            continue;
        if (IsFontProp(i)) {
            OwnProps[k] = true;
            Props[k] = v;
            if (InLink && FIArray) {
                for (ThtFontInfo& f : FIArray->Ar) {
                    switch (i) {
                    case FontFamily: {
                        const std::string name = ReadFontName(v.AsText());
                        if (!name.empty())
                            f.Name = name;
                        break;
                    }
                    case FontSize:
                        // Each entry resolves relative sizes against its own current size, so
                        // "1.5em" on a 10-point entry gives 15.
                        f.Size = SizeOf(v, f.Size, defaultSize);
                        break;
                    case FontStyle: {
                        const std::string s = v.AsText();
                        if (s == "italic" || s == "oblique")
                            f.Style |= fsItalic;
                        else if (s == "normal")
                            f.Style &= TFontStyles(~fsItalic);
                        break;
                    }
                    case FontWeight: {
                        const std::string s = v.AsText();
                        // Text containing "bold", such as "bolder", sets bold and text containing
                        // "normal" clears it; otherwise a numeric weight of 600 or more sets bold,
                        // and lighter numbers leave the flag as it was.
                        if (Contains(s, "bold"))
                            f.Style |= fsBold;
                        else if (Contains(s, "normal"))
                            f.Style &= TFontStyles(~fsBold);
                        else if (WholeNumberAtLeast600(v))
                            f.Style |= fsBold;
                        break;
                    }
                    case TextDecoration: {
                        const std::string s = v.AsText();
                        if (s == "underline")
                            f.Style |= fsUnderline;
                        else if (s == "line-through")
                            f.Style |= fsStrikeOut;
                        else if (s == "none")
                            f.Style &= TFontStyles(~(fsUnderline | fsStrikeOut));
                        break;
                    }
                    case LetterSpacing:
                        f.LetterSpacing = v;
                        break;
                    case Color:
                        f.Color = v.AsInt(f.Color);
                        break;
                    case BackgroundColor:
                        f.BGColor = v.AsInt(f.BGColor);
                        break;
                    default:
                        break;
                    }
                }
            }
        } else if (i >= MarginTop && i <= LeftPos) {
            // In the MarginTop to LeftPos range an int is copied only when it is not IntNull,
            // while text and other non-int kinds are always copied.
            if (v.IsText() || (v.IsInt() && v.Int() != IntNull)) {
                Props[k] = v;
                OwnProps[k] = true;
            } else if (!v.IsInt()) {
                Props[k] = v;
                OwnProps[k] = true;
            }
        } else {
            Props[k] = v;
            OwnProps[k] = true;
        }
    }
}

// Merges every entry of exactly key, first to last, so among duplicate keys the entry added later
// wins; nothing happens when key is absent.
void TProperties::ApplyExactKey(TStyleList& styles, const std::string& key, double defaultSize) {
    int i = 0;
    if (!styles.Find(key, i))
        return;
    MergeProps(*styles.Objects(i), defaultSize);
    for (++i; i < styles.Count() && SameSelectorKey(styles.Strings(i), key); ++i)
        MergeProps(*styles.Objects(i), defaultSize);
}

// Tests one contextual entry against this element and merges it when it applies. Returns false
// only when the key's first part shares neither tag, class nor pseudo-class with the element,
// which makes Combine stop scanning that prefix; every other outcome returns true, merged or not.
bool TProperties::MatchContextual(TStyleList& styles, int entry, const std::string& tag,
                                  const std::string& aClass, const std::string& id, const std::string& pseudo,
                                  double defaultSize) {
    const std::vector<TSelectorPart> parts = SplitSelectorKey(styles.Strings(entry));
    if (parts.empty())
        return false;
    const TSelectorPart& first = parts[0];
    if (first.Tag != tag && first.Class != aClass && first.Pseudo != pseudo)
        return false;
    auto matches = [](const TSelectorPart& p, const std::string& t, const std::string& c,
                      const std::string& i, const std::string& ps) {
        return (p.Tag.empty() || p.Tag == t) && (p.Class.empty() || p.Class == c) &&
               (p.ID.empty() || p.ID == i) && (p.Pseudo.empty() || p.Pseudo == ps);
    };
    // The first part must fully match the element; each later part must then match ancestors on
    // the stack, nearest first and in order, skipping ancestors that do not fit. With "p 11pre", a
    // p merges once a pre is found above it. The walk stops at stack index 1, so index 0 is never
    // tested.
    if (parts.size() > 1 && matches(first, tag, aClass, id, pseudo) && PropStack) {
        int own = StackIndex();
        // A set not yet on the stack treats every current stack entry as its ancestor.
        if (own < 0)
            own = PropStack->Count();
        std::size_t k = 1;
        for (int j = own - 1; j >= 1; --j) {
            const TProperties* a = PropStack->GetProp(j);
            if (matches(parts[k], a->PropTag, a->PropClass, a->PropID, a->PropPseudo)) {
                ++k;
                if (k == parts.size()) {
                    MergeProps(*styles.Objects(entry), defaultSize);
                    break;
                }
            }
        }
    }
    return true;
}

// Merges the style rules for one element into this set, which normally already holds the inherited
// values. Entries are applied from general to specific, each later ApplyExactKey overriding
// earlier ones, then contextual rules, then the inline set aProp, which therefore wins over all of
// them.
void TProperties::Combine(TStyleList& styles, const std::string& tag, const std::string& aClass,
                          const std::string& id, const std::string& pseudo, const std::string& aTitle,
                          TProperties* aProp) {
    const double defaultSize = styles.DefPointSize;
    const TPropValue& fs = Props[FontSize];
    // Relative font sizes resolve against the font size present before merging, the inherited one
    // when Inherit ran first, or DefPointSize when it is not a positive double.
    const double parentSize = fs.IsDouble() && fs.Double() > 0 ? fs.Double() : defaultSize;
    // For the hover and visited passes made by CalcLinkFontInfo, plain tag and class rules are
    // skipped, since those temporary sets inherit them from a set that was already combined.
    const bool normal = pseudo != "hover" && pseudo != "visited";
    const std::string& T = tag;
    const std::string& C = aClass;
    const std::string& I = id;
    const std::string& P = pseudo;

    // Anchors with a pseudo-class start from the "::" entries of the default sheet, so every later
    // rule overrides them.
    if (T == "a" && !P.empty())
        ApplyExactKey(styles, "::" + P, defaultSize);
    if (normal)
        ApplyExactKey(styles, T, defaultSize);
    if (!P.empty())
        ApplyExactKey(styles, ":" + P, defaultSize);
    if (!C.empty() && normal) {
        ApplyExactKey(styles, "." + C, defaultSize);
        ApplyExactKey(styles, T + "." + C, defaultSize);
    }
    if (!P.empty())
        ApplyExactKey(styles, T + ":" + P, defaultSize);
    if (!C.empty() && !P.empty()) {
        ApplyExactKey(styles, "." + C + ":" + P, defaultSize);
        ApplyExactKey(styles, T + "." + C + ":" + P, defaultSize);
    }
    if (!I.empty()) {
        ApplyExactKey(styles, "#" + I, defaultSize);
        ApplyExactKey(styles, T + "#" + I, defaultSize);
        if (!C.empty())
            ApplyExactKey(styles, "." + C + "#" + I, defaultSize);
        if (!P.empty()) {
            ApplyExactKey(styles, "#" + I + ":" + P, defaultSize);
            ApplyExactKey(styles, T + "#" + I + ":" + P, defaultSize);
        }
        if (!C.empty())
            ApplyExactKey(styles, T + "." + C + "#" + I, defaultSize);
        ApplyExactKey(styles, "." + C + "#" + I + ":" + P, defaultSize);
        ApplyExactKey(styles, T + "." + C + "#" + I + ":" + P, defaultSize);
    }

    // Contextual rules: keys that begin with the tag, the class and the pseudo-class.
    const std::string prefixes[3] = {T, "." + C, ":" + P};
    // Find positions each prefix at the first key not below it, and the scan continues while keys
    // begin with that prefix; this prefix test is case-sensitive.
    for (const std::string& prefix : prefixes) {
        int i = 0;
        styles.Find(prefix, i);
        for (; i < styles.Count(); ++i) {
            const std::string& key = styles.Strings(i);
            if (key.compare(0, prefix.size(), prefix) != 0)
                break;
            if (!MatchContextual(styles, i, T, C, I, P, defaultSize))
                break;
        }
    }

    if (aProp)
        MergeProps(*aProp, defaultSize);

    // A size still in text form is converted to points here, so descendants inherit a double and
    // resolve their own relative sizes against it.
    if (Props[FontSize].IsText())
        Props[FontSize] = TPropValue(FontSizeConv(Props[FontSize].Text(), parentSize, defaultSize));

    PropTag = T;
    PropClass = C;
    PropID = I;
    PropPseudo = P;
    PropStyle = aProp;
    // An empty title keeps the one copied by Inherit.
    if (!aTitle.empty())
        PropTitle = aTitle;

    // Becoming a link computes the normal, visited and hover fonts; StackIndex is -1 when this set
    // is not on the stack yet, and CalcLinkFontInfo then works on a scratch stack.
    if (P == "link") {
        if (!FIArray)
            FIArray = std::make_unique<TFontInfoArray>();
        CalcLinkFontInfo(styles, StackIndex());
        InLink = true;
    }
}

// Fills the link font array: LFont from this set, then for each state a temporary set that
// inherits and runs Combine with that pseudo-class: VFont from visited, HVFont from hover over
// visited, HLFont from hover over this set. The temporaries never use "link", so Combine does not
// call back here.
void TProperties::CalcLinkFontInfo(TStyleList& styles, int index) {
    if (!FIArray)
        FIArray = std::make_unique<TFontInfoArray>();
    SetFontBG();
    GetSingleFontInfo(FIArray->Ar[LFont]);

    // Temporaries go onto the real stack directly above this set only when index really points at
    // it; otherwise they go onto a local stack with no PropStack, so their contextual rules never
    // merge.
    const bool onStack =
        PropStack && index >= 0 && index < PropStack->Count() && PropStack->GetProp(index) == this;
    // Temporary objects above this one on the stack, so that contextual rules see the ancestors.
    TPropStack scratch;
    TPropStack* stack = onStack ? PropStack : &scratch;
    const int base = onStack ? index : -1;
    auto push = [&](int at, const TProperties& parent, const char* pseudo) {
        auto obj = std::make_unique<TProperties>(onStack ? PropStack : nullptr);
        TProperties* raw = obj.get();
        if (onStack)
            stack->Insert(at, std::move(obj));
        else
            stack->Add(std::move(obj));
        raw->Inherit(parent);
        raw->Combine(styles, PropTag, PropClass, PropID, pseudo, PropTitle, PropStyle);
        raw->SetFontBG();
        return raw;
    };
    auto drop = [&](TProperties* obj) {
        const int i = stack->IndexOf(obj);
        if (i >= 0)
            stack->Delete(i);
    };

    // visitedHover sits above visited, so its contextual matching sees visited as its parent; both
    // are removed before hover takes the slot just above this set.
    TProperties* visited = push(base + 1, *this, "visited");
    visited->GetSingleFontInfo(FIArray->Ar[VFont]);
    TProperties* visitedHover = push(base + 2, *visited, "hover");
    visitedHover->GetSingleFontInfo(FIArray->Ar[HVFont]);
    drop(visitedHover);
    drop(visited);
    TProperties* hover = push(base + 1, *this, "hover");
    hover->GetSingleFontInfo(FIArray->Ar[HLFont]);
    drop(hover);
}

// Refreshes from source the values this set did not set itself and discards the cached font. The
// link font array is then copied from a link source, dropped along with InLink when this set is
// not itself a link, or recomputed when it is.
void TProperties::Update(TProperties& source, TStyleList& styles, int index) {
    for (int i = 0; i < PropCount; ++i)
        if (!OwnProps[static_cast<std::size_t>(i)])
            Props[static_cast<std::size_t>(i)] = source.Props[static_cast<std::size_t>(i)];
    TheFont.reset();
    if (FIArray) {
        if (source.InLink && source.FIArray) {
            FIArray->Assign(*source.FIArray);
        } else if (PropPseudo != "link") {
            FIArray.reset();
            InLink = false;
        } else {
            CalcLinkFontInfo(styles, index);
        }
    }
}

void TProperties::Assign(const TPropValue& value, int index) {
    const std::size_t k = static_cast<std::size_t>(index);
    // Out-of-range indices and properties this set already owns are left alone, so Assign only
    // fills gaps, and the first Assign to an index wins.
    if (index < 0 || index >= PropCount || OwnProps[k])
        return;
    Props[k] = value;
    OwnProps[k] = true;
    if (InLink && FIArray) {
        // Only family, size and colour reach the link font entries here, and the family is stored
        // as written, not passed through ReadFontName.
        for (ThtFontInfo& f : FIArray->Ar) {
            if (index == FontFamily)
                f.Name = value.AsText();
            else if (index == FontSize)
                f.Size = value.AsDouble(f.Size);
            else if (index == Color)
                f.Color = value.AsInt(f.Color);
        }
    }
}

// Copies property values only; OwnProps, tag, charset and font info stay as they were.
void TProperties::Copy(const TProperties& source) {
    Props = source.Props;
}

void TProperties::CopyDefault(const TProperties& source) {
    Props = source.Props;
    AssignCharSet(source.CharSet);
    PropTag = "default";
}

// Rebuilds the style flags from scratch rather than adding to font.Style. Size and family keep
// font's values when the property is not numeric or names no installed family, and colour falls
// back to 0.
void TProperties::GetSingleFontInfo(ThtFontInfo& font) const {
    font.BGColor = FontBG;
    font.Color = Props[Color].AsInt(0);
    font.Size = Props[FontSize].AsDouble(font.Size);
    font.CharSet = CharSet;
    font.LetterSpacing = Props[LetterSpacing];
    TFontStyles style = 0;
    const TPropValue& weight = Props[FontWeight];
    if ((weight.IsText() && Contains(weight.Text(), "bold")) || WholeNumberAtLeast600(weight))
        style |= fsBold;
    const std::string fontStyle = Props[FontStyle].AsText();
    if (fontStyle == "italic" || fontStyle == "oblique")
        style |= fsItalic;
    const std::string decoration = Props[TextDecoration].AsText();
    if (decoration == "underline")
        style |= fsUnderline;
    else if (decoration == "line-through")
        style |= fsStrikeOut;
    font.Style = style;
    const std::string name = ReadFontName(Props[FontFamily].AsText());
    if (!name.empty())
        font.Name = name;
}

void TProperties::GetFontInfo(TFontInfoArray& ar) const {
    if (FIArray)
        ar.Assign(*FIArray);
}

void TProperties::AssignCharSet(int cs) {
    // ISO 8859-2 maps to EASTEUROPE_CHARSET with code page 28592; for any other set the code page
    // changes only when CharsetToCodePage knows that set.
    if (cs == CharsetIso8859_2) {
        CharSet = EASTEUROPE_CHARSET;
        CodePage = 28592;
    } else {
        // Every font here covers every script: the set realised is the set asked for.
        CharSet = static_cast<TFontCharset>(cs);
        int cp = 0;
        if (CharsetToCodePage(CharSet, cp))
            CodePage = cp;
    }
    // Keeps every link font entry on the same charset as the set.
    if (FIArray)
        for (ThtFontInfo& f : FIArray->Ar)
            f.CharSet = CharSet;
}

// Sets only the code page and the charset; link font entries keep their previous charset.
void TProperties::AssignUTF8() {
    CodePage = CP_UTF8;
    CharSet = ANSI_CHARSET;
}

// FontBG changes only for an int background this set assigned itself, so inherited backgrounds
// keep the FontBG copied by Inherit.
void TProperties::SetFontBG() {
    if (Props[BackgroundColor].IsInt() && OwnProps[BackgroundColor])
        FontBG = Props[BackgroundColor].Int();
}

// Unknown property names are ignored.
void TProperties::AddPropertyByName(const std::string& propName, const std::string& propValue) {
    int index = 0;
    if (FindPropIndex(propName, index))
        AddPropertyByIndex(index, propValue);
}

// Turns one declaration text into stored values. Colours differ by property: an unreadable Color
// becomes 0, an unreadable BackgroundColor becomes clNone, and unreadable border colours leave the
// old values. Other properties keep their text, apart from the keyword properties handled below.
void TProperties::AddPropertyByIndex(int index, const std::string& propValue) {
    TColor color = 0;
    switch (index) {
    case BorderStyle:
        Props[BorderStyle] = propValue;
        for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i)
            Props[static_cast<std::size_t>(i)] = propValue;
        break;
    case Color:
        Props[Color] = TPropValue(ColorFromString(propValue, false, color) ? color : 0);
        break;
    case BackgroundColor:
        Props[BackgroundColor] = TPropValue(ColorFromString(propValue, false, color) ? color : clNone);
        break;
    case BorderColor:
        if (ColorFromString(propValue, false, color)) {
            Props[BorderColor] = TPropValue(color);
            for (int i = BorderTopColor; i <= BorderLeftColor; ++i)
                Props[static_cast<std::size_t>(i)] = TPropValue(color);
        }
        break;
    case BorderTopColor:
    case BorderRightColor:
    case BorderBottomColor:
    case BorderLeftColor:
        if (ColorFromString(propValue, false, color))
            Props[static_cast<std::size_t>(index)] = TPropValue(color);
        break;
    case BorderTopStyle:
    case BorderRightStyle:
    case BorderBottomStyle:
    case BorderLeftStyle:
        Props[static_cast<std::size_t>(index)] = propValue;
        if (propValue != "none")
            Props[BorderStyle] = propValue;
        break;
    case Visibility:
        if (propValue == "visible")
            Props[Visibility] = TPropValue(2);
        else if (propValue == "hidden")
            Props[Visibility] = TPropValue(1);
        break;
    case TextTransform:
        Props[TextTransform] = TPropValue(propValue == "uppercase"   ? int(txUpper)
                                          : propValue == "lowercase" ? int(txLower)
                                                                     : int(txNone));
        break;
    case WordWrap:
        Props[WordWrap] = TPropValue(propValue == "break-word" ? propValue : std::string("normal"));
        break;
    case FontVariant:
        if (propValue == "small-caps" || propValue == "normal")
            Props[FontVariant] = propValue;
        break;
    default:
        // Guards the array write against indices outside 0 to PropCount - 1.
        if (index >= 0 && index < PropCount)
            Props[static_cast<std::size_t>(index)] = propValue;
        break;
    }
}

} // namespace kx
