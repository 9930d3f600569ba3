/*
 * Turns colour texts into colours and keeps the document's style sheet as a vector of selector
 * keys, each owning one TProperties, sorted without regard to ASCII case. ColorFromString looks
 * names up by binary search in the sorted name table, otherwise reads an "rgb(...)" form or
 * hexadecimal digits, and remembers its last answer per thread. TStyleList inserts with
 * upper_bound so entries of one key stay adjacent in arrival order, and Find returns the first of
 * them. AddModifyProp edits the first entry of a key in place or adds a new one. Initialize clears
 * the list, rebuilds the default sheet and points DefProp at its "default" entry; SplitSelectorKey
 * breaks keys into tag, class, id and pseudo parts for contextual matching.
 */
#include "html/styles/StyleList.h"

#include "platform/core/Arith.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Must stay sorted by name under CompareKeys, because ColorFromString finds names with
// std::lower_bound; a name placed out of order may never be found.
const TColorName ColorNames[] = {
    {"activeborder", clActiveBorder},
    {"activecaption", clActiveCaption},
    {"aliceblue", 0xFFF8F0},
    {"antiquewhite", 0xD7EBFA},
    {"appworkspace", clAppWorkSpace},
    {"aqua", 0xFFFF00},
    {"aquamarine", 0xD4FF7F},
    {"azure", 0xFFFFF0},
    {"background", clBackground},
    {"beige", 0xDCF5F5},
    {"bisque", 0xC4E4FF},
    {"black", 0x000000},
    {"blanchedalmond", 0xCDEBFF},
    {"blue", 0xFF0000},
    {"blueviolet", 0xE22B8A},
    {"brown", 0x2A2AA5},
    {"burlywood", 0x87B8DE},
    {"buttonface", clBtnFace},
    {"buttonhighlight", clBtnHighlight},
    {"buttonshadow", clBtnShadow},
    {"buttontext", clBtnText},
    {"cadetblue", 0xA09E5F},
    {"captiontext", clCaptionText},
    {"chartreuse", 0x00FF7F},
    {"chocolate", 0x1E69D2},
    {"coral", 0x507FFF},
    {"cornflowerblue", 0xED9564},
    {"cornsilk", 0xDCF8FF},
    {"crimson", 0x3C14DC},
    {"cyan", 0xFFFF00},
    {"darkblue", 0x8B0000},
    {"darkcyan", 0x8B8B00},
    {"darkgoldenrod", 0x0B86B8},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0x6BB7BD},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x2F6B55},
    {"darkorange", 0x008CFF},
    {"darkorchid", 0xCC3299},
    {"darkred", 0x00008B},
    {"darksalmon", 0x7A96E9},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x8B3D48},
    {"darkslategray", 0x4F4F2F},
    {"darkslategrey", 0x4F4F2F},
    {"darkturquoise", 0xD1CE00},
    {"darkviolet", 0xD30094},
    {"deeppink", 0x9314FF},
    {"deepskyblue", 0xFFBF00},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0xFF901E},
    {"firebrick", 0x2222B2},
    {"floralwhite", 0xF0FAFF},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xFFF8F8},
    {"gold", 0x00D7FF},
    {"goldenrod", 0x20A5DA},
    {"gray", 0x808080},
    {"graytext", clGrayText},
    {"green", 0x008000},
    {"greenyellow", 0x2FFFAD},
    {"grey", 0x808080},
    {"highlight", clHighlight},
    {"highlighttext", clHighlightText},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xB469FF},
    {"inactiveborder", clInactiveBorder},
    {"inactivecaption", clInactiveCaption},
    {"inactivecaptiontext", clInactiveCaptionText},
    {"indianred", 0x5C5CCD},
    {"indigo", 0x82004B},
    {"infobackground", clInfoBk},
    {"infotext", clInfoText},
    {"ivory", 0xF0FFFF},
    {"khaki", 0x8CE6F0},
    {"lavender", 0xFAE6E6},
    {"lavenderblush", 0xF5F0FF},
    {"lawngreen", 0x00FC7C},
    {"lemonchiffon", 0xCDFAFF},
    {"lightblue", 0xE6D8AD},
    {"lightcoral", 0x8080F0},
    {"lightcyan", 0xFFFFE0},
    {"lightgoldenrodyellow", 0xD2FAFA},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xC1B6FF},
    {"lightsalmon", 0x7AA0FF},
    {"lightseagreen", 0xAAB220},
    {"lightskyblue", 0xFACE87},
    {"lightslategray", 0x998877},
    {"lightslategrey", 0x998877},
    {"lightsteelblue", 0xDEC4B0},
    {"lightyellow", 0xE0FFFF},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xE6F0FA},
    {"magenta", 0xFF00FF},
    {"maroon", 0x000080},
    {"mediumaquamarine", 0xAACD66},
    {"mediumblue", 0xCD0000},
    {"mediumorchid", 0xD355BA},
    {"mediumpurple", 0xDB7093},
    {"mediumseagreen", 0x71B33C},
    {"mediumslateblue", 0xEE687B},
    {"mediumspringgreen", 0x9AFA00},
    {"mediumturquoise", 0xCCD148},
    {"mediumvioletred", 0x8515C7},
    {"menu", clMenu},
    {"menutext", clMenuText},
    {"midnightblue", 0x701919},
    {"mintcream", 0xFAFFF5},
    {"mistyrose", 0xE1E4FF},
    {"moccasin", 0xB5E4FF},
    {"navajowhite", 0xADDEFF},
    {"navy", 0x800000},
    {"oldlace", 0xE6F5FD},
    {"olive", 0x008080},
    {"olivedrab", 0x238E6B},
    {"orange", 0x00A5FF},
    {"orangered", 0x0045FF},
    {"orchid", 0xD670DA},
    {"palegoldenrod", 0xAAE8EE},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xEEEEAF},
    {"palevioletred", 0x9370DB},
    {"papayawhip", 0xD5EFFF},
    {"peachpuff", 0xB9DAFF},
    {"peru", 0x3F85CD},
    {"pink", 0xCBC0FF},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xE6E0B0},
    {"purple", 0x800080},
    {"red", 0x0000FF},
    {"rosybrown", 0x8F8FBC},
    {"royalblue", 0xE16941},
    {"saddlebrown", 0x13458B},
    {"salmon", 0x7280FA},
    {"sandybrown", 0x60A4F4},
    {"scrollbar", clScrollBar},
    {"seagreen", 0x578B2E},
    {"seashell", 0xEEF5FF},
    {"sienna", 0x2D52A0},
    {"silver", 0xC0C0C0},
    {"skyblue", 0xEBCE87},
    {"slateblue", 0xCD5A6A},
    {"slategray", 0x908070},
    {"slategrey", 0x908070},
    {"snow", 0xFAFAFF},
    {"springgreen", 0x7FFF00},
    {"steelblue", 0xB48246},
    {"tan", 0x8CB4D2},
    {"teal", 0x808000},
    {"thistle", 0xD8BFD8},
    {"threeddarkshadow", cl3DDkShadow},
    {"threedface", clBtnFace},
    {"threedhighlight", cl3DLight},
    {"threedlightshadow", clBtnHighlight},
    {"threedshadow", clBtnShadow},
    {"tomato", 0x4763FF},
    {"transparent", clNone},
    {"turquoise", 0xD0E040},
    {"violet", 0xEE82EE},
    {"wheat", 0xB3DEF5},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"window", clWindow},
    {"windowframe", clWindowFrame},
    {"windowtext", clWindowText},
    {"yellow", 0x00FFFF},
    {"yellowgreen", 0x32CD9A},
};
// Pins the entry count, so adding or removing a name means changing this number as well;
// ColorNameCount reports the same size.
static_assert(sizeof ColorNames / sizeof ColorNames[0] == 176);

// Keys compare without regard to ASCII case.
int CompareKeys(std::string_view a, std::string_view b) {
    // Lexicographic over lower-cased bytes compared as unsigned char values; when one key is a
    // prefix of the other the shorter sorts first, e.g. "Ab" against "abc" gives -1 and "RED"
    // against "red" gives 0.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(LowCaseAscii(a[i]));
        const unsigned char cb = static_cast<unsigned char>(LowCaseAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Accepts one to eight hexadecimal digits of either case and nothing else, so an empty text fails,
// as does any leftover "#" or blank.
bool IsHexText(const std::string& s) {
    if (s.empty() || s.size() > 8)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Reads one rgb() argument as 0 to 255. Text with "%" has every "%" removed and is scaled from
// 0–100; other text must be an optional sign followed only by digits, under ten characters, or it
// counts as 0. E.g. " 300 " clamps to 255, "-5" gives 0, and "12.5" or "" give 0.
int ReadRgbComponent(const std::string& text) {
    std::string s = TrimAscii(text);
    double v = 0;
    const std::size_t pct = s.find('%');
    if (pct != std::string::npos) {
        s.erase(std::remove(s.begin(), s.end(), '%'), s.end());
        if (!ReadWholeNumber(TrimAscii(s), v))
            v = 0;
        // value × 2.55, computed as × 255 / 100 so that 50% is exactly 127.5 and rounds to 128
        v = static_cast<double>(Round(v * 255 / 100));
    } else {
        std::size_t i = 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        bool ok = i < s.size();
        for (std::size_t j = i; j < s.size(); ++j)
            ok = ok && s[j] >= '0' && s[j] <= '9';
        // stod is reached only after the digit check, and the length limit keeps an all-digit text
        // within range, so this call does not throw.
        v = ok && s.size() < 10 ? std::stod(s) : 0;
    }
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// The last text ColorFromString resolved, with its colour. The starting key is a single NUL
// character, so an ordinary first lookup misses.
struct TColorCache {
    std::string Text = std::string(1, '\0');
    TColor Color = 0;
    bool BareHex = false; // read without a "#", so no colour where one is needed
};

TColorCache& ColorCache() {
    // thread_local gives each thread its own cache, so concurrent calls need no lock and never see
    // another thread's entry.
    thread_local TColorCache cache;
    return cache;
}

} // namespace

int ColorNameCount() {
    return static_cast<int>(std::size(ColorNames));
}

// No range check: i must lie in 0 to ColorNameCount() - 1.
const TColorName& ColorNameAt(int i) {
    return ColorNames[i];
}

// Trims and lower-cases the text, then tries in turn the per-thread cache, a colour name, an
// rgb(...) form and hexadecimal digits; each success is stored in the cache. Returns false,
// leaving color unchanged, for an empty or blank text, a malformed rgb form, bad hex digits, or
// bare digits when needHash is set.
bool ColorFromString(const std::string& text, bool needHash, TColor& color) {
    if (text.empty())
        return false;
    const std::string s = LowerAscii(TrimAscii(text));
    TColorCache& cache = ColorCache();
    // A cached bare-hex result is not reused when a "#" is required: "ff0000" accepted earlier
    // with needHash false is read again here and rejected at the needHash check.
    if (s == cache.Text && !(needHash && cache.BareHex)) {
        color = cache.Color;
        return true;
    }
    // A blank text never equals a cached key, since only non-empty texts are cached, and so always
    // reaches this check.
    if (s.empty())
        return false;
    // Names are tried only when the text neither starts with "#" nor contains "rgb("; a word that
    // is not a name, such as "bad", falls through to the hex reading below and becomes "bbaadd"
    // when no "#" is needed.
    if (s[0] != '#' && s.find("rgb(") == std::string::npos) {
        const auto it = std::lower_bound(
            std::begin(ColorNames), std::end(ColorNames), s,
            [](const TColorName& c, const std::string& n) { return CompareKeys(c.Name, n) < 0; });
        // lower_bound lands on the first name not below s, so equality must still be checked.
        // Found names are cached with BareHex cleared, which keeps them valid when a "#" is
        // required.
        if (it != std::end(ColorNames) && CompareKeys(it->Name, s) == 0) {
            color = it->Color;
            cache.Text = s;
            cache.Color = color;
            cache.BareHex = false;
            return true;
        }
    }
    TColor result = 0;
    bool bareHex = false;
    // Any "rgb" in the text selects this form. The arguments are the text between the first "("
    // and the first ")" of the rest, and the ")" must not come before the "(".
    const std::size_t rgb = s.find("rgb");
    if (rgb != std::string::npos) {
        const std::string rest = s.substr(rgb + 3);
        const std::size_t open = rest.find('(');
        const std::size_t close = rest.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return false;
        const std::string inner = TrimAscii(std::string_view(rest).substr(open + 1, close - open - 1));
        // Up to three comma-separated arguments; missing ones stay empty and read as 0, and
        // everything after the second comma, further commas included, lands in the third.
        std::string parts[3];
        const std::size_t c1 = inner.find(',');
        if (c1 == std::string::npos) {
            parts[0] = inner;
        } else {
            parts[0] = inner.substr(0, c1);
            const std::size_t c2 = inner.find(',', c1 + 1);
            if (c2 == std::string::npos) {
                parts[1] = inner.substr(c1 + 1);
            } else {
                parts[1] = inner.substr(c1 + 1, c2 - c1 - 1);
                parts[2] = inner.substr(c2 + 1);
            }
        }
        // Red goes to the low byte, green to the middle and blue to the high byte: "rgb(255, 0,
        // 128)" gives 255 + 0·256 + 128·65536. PaletteRelative is or-ed into every parsed result,
        // unlike the values taken from the name table.
        result = TColor(ReadRgbComponent(parts[0]) + ReadRgbComponent(parts[1]) * 256 +
                        ReadRgbComponent(parts[2]) * 65536) |
                 PaletteRelative;
    } else {
        std::string hex = s;
        // The last "#" marks where the digits start, so "x#0f0" reads "0f0". A text without any
        // "#" is bare digits, refused when needHash is set.
        const std::size_t hash = hex.rfind('#');
        if (hash == std::string::npos) {
            if (needHash)
                return false;
            bareHex = true;
        } else {
            hex = hex.substr(hash + 1);
        }
        hex = TrimAscii(hex);
        // Short forms double each digit, so "#abc" becomes "aabbcc"; a four-digit text is not
        // expanded and is read as given.
        if (hex.size() >= 1 && hex.size() <= 3) {
            std::string doubled;
            for (char c : hex)
                doubled += std::string(2, c);
            hex = doubled;
        }
        if (!IsHexText(hex))
            return false;
        // At most eight digits pass IsHexText, so stoul stays in range; only the low 24 bits are
        // kept.
        const unsigned v = static_cast<unsigned>(std::stoul(hex, nullptr, 16)) & 0xFFFFFFu;
        // Swaps the outer bytes so red ends in the low byte as in the rgb branch: "#aabbcc" gives
        // 0xCCBBAA before PaletteRelative.
        result = TColor(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF)) | PaletteRelative;
    }
    color = result;
    cache.Text = s;
    cache.Color = result;
    cache.BareHex = bareHex;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TStyleList

TStyleList::TStyleList(void* master) : MasterList(master) {}

TStyleList::~TStyleList() = default;

// Binary search that relies on FItems staying sorted under CompareKeys, which AddObject maintains;
// with duplicate keys lower_bound returns the first of the run. Keys compare without case, so "P"
// finds "p".
bool TStyleList::Find(const std::string& key, int& index) const {
    const auto it =
        std::lower_bound(FItems.begin(), FItems.end(), key,
                         [](const TEntry& e, const std::string& k) { return CompareKeys(e.Key, k) < 0; });
    index = static_cast<int>(it - FItems.begin());
    return it != FItems.end() && CompareKeys(it->Key, key) == 0;
}

// Gives -1 when the key is absent, otherwise the index of its first entry.
int TStyleList::IndexOf(const std::string& key) const {
    int i = 0;
    return Find(key, i) ? i : -1;
}

// Drops every entry together with its TProperties, which leaves DefProp dangling, hence its reset;
// SeqNo restarts at 10.
void TStyleList::Clear() {
    FItems.clear();
    DefProp = nullptr;
    SeqNo = 10;
}

// Returns the current number and then advances it, so after Clear the calls give "10", "11" and so
// on.
std::string TStyleList::GetSeqNo() {
    return std::to_string(SeqNo++);
}

// Takes ownership; prop must not be null, because its PropTag is set to the key before insertion.
// Returns the new entry's index, which later insertions may shift.
int TStyleList::AddObject(const std::string& key, std::unique_ptr<TProperties> prop) {
    prop->PropTag = key;
    // Duplicates go after the entries of the same key, in the order they came.
    const auto it =
        std::upper_bound(FItems.begin(), FItems.end(), key,
                         [](const std::string& k, const TEntry& e) { return CompareKeys(k, e.Key) < 0; });
    // Inserting may move entries within the vector, but each TProperties keeps its heap address,
    // so pointers handed out earlier stay valid while their entry exists.
    const auto pos = FItems.insert(it, TEntry{key, std::move(prop)});
    return static_cast<int>(pos - FItems.begin());
}

// Adds a fresh TProperties under key holding a copy of prop's property values only, as
// TProperties::Copy copies; later changes to prop do not reach the copy. The returned pointer is
// owned by the list.
TProperties* TStyleList::AddDuplicate(const std::string& key, const TProperties& prop) {
    auto p = std::make_unique<TProperties>();
    p->Copy(prop);
    TProperties* raw = p.get();
    AddObject(key, std::move(p));
    return raw;
}

// Looks up the entries keyed "::" + pseudo, such as "::hover", and recolours only the first of
// them; nothing happens when the key is absent.
void TStyleList::ModifyLinkColor(const std::string& pseudo, TColor color) {
    const int i = IndexOf("::" + pseudo);
    if (i >= 0)
        Objects(i)->Props[Color] = TPropValue(color);
}

// Applies one declaration to the first entry of selector, or to a new entry that is added once the
// change is made; property names not in PropWords are ignored. Values are handled as in
// TProperties::AddPropertyByIndex, except that an unreadable colour leaves Color unchanged here
// instead of setting 0.
void TStyleList::AddModifyProp(const std::string& selector, const std::string& prop,
                               const std::string& value) {
    int index = 0;
    if (!FindPropIndex(prop, index))
        return;
    const int existing = IndexOf(selector);
    std::unique_ptr<TProperties> created;
    TProperties* target = existing >= 0 ? Objects(existing) : nullptr;
    // A new entry is built off the list and added only at the end, so IndexOf above and the link
    // lookups below never see it half-filled.
    if (!target) {
        created = std::make_unique<TProperties>();
        target = created.get();
    }
    auto& props = target->Props;
    TColor color = 0;
    switch (index) {
    case BorderStyle:
        props[BorderStyle] = value;
        // The shorthand also writes every side style from BorderTopStyle to BorderLeftStyle, which
        // relies on those four indices being contiguous.
        for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i)
            props[static_cast<std::size_t>(i)] = value;
        break;
    case Color:
        if (ColorFromString(value, false, color)) {
            // Link colours cascade: a ":link" colour also recolours the "::hover" and "::visited"
            // entries, and a ":visited" colour recolours "::hover". A rule for the more specific
            // state must therefore come later to keep its own colour.
            if (selector == ":link") {
                ModifyLinkColor("hover", color);
                ModifyLinkColor("visited", color);
            } else if (selector == ":visited") {
                ModifyLinkColor("hover", color);
            }
            props[Color] = TPropValue(color);
        }
        break;
    case BackgroundColor:
        // An unreadable background becomes clNone rather than keeping the old value.
        props[BackgroundColor] = TPropValue(ColorFromString(value, false, color) ? color : clNone);
        break;
    case BorderColor:
        if (ColorFromString(value, false, color)) {
            props[BorderColor] = TPropValue(color);
            for (int i = BorderTopColor; i <= BorderLeftColor; ++i)
                props[static_cast<std::size_t>(i)] = TPropValue(color);
        }
        break;
    case BorderTopColor:
    case BorderRightColor:
    case BorderBottomColor:
    case BorderLeftColor:
        if (ColorFromString(value, false, color))
            props[static_cast<std::size_t>(index)] = TPropValue(color);
        break;
    case BorderTopStyle:
    case BorderRightStyle:
    case BorderBottomStyle:
    case BorderLeftStyle:
        props[static_cast<std::size_t>(index)] = value;
        // A side set to "none" leaves the shorthand alone; any other side style also becomes the
        // shorthand value.
        if (value != "none")
            props[BorderStyle] = value;
        break;
    case Visibility:
        // Stored as 2 for visible and 1 for hidden, the same numbering the default entry uses; any
        // other word changes nothing.
        if (value == "visible")
            props[Visibility] = TPropValue(2);
        else if (value == "hidden")
            props[Visibility] = TPropValue(1);
        break;
    case TextTransform:
        props[TextTransform] = TPropValue(value == "uppercase"   ? int(txUpper)
                                          : value == "lowercase" ? int(txLower)
                                                                 : int(txNone));
        break;
    case WordWrap:
        // Only "break-word" is kept; any other text becomes "normal".
        props[WordWrap] = TPropValue(value == "break-word" ? value : std::string("normal"));
        break;
    case FontVariant:
        if (value == "small-caps" || value == "normal")
            props[FontVariant] = value;
        break;
    default:
        props[static_cast<std::size_t>(index)] = value;
        break;
    }
    // AddObject also sets the new entry's PropTag to the selector.
    if (created)
        AddObject(selector, std::move(created));
    // Any selector containing ":hover", contextual ones included, turns LinksActive on; this
    // method only ever sets it.
    if (selector.find(":hover") != std::string::npos)
        LinksActive = true;
    // Rules for "a" are repeated on "::link", the entry Combine applies first for anchors with a
    // pseudo-class; the recursion ends because "::link" is not "a".
    if (selector == "a")
        AddModifyProp("::link", prop, value);
}

namespace {

// The default style sheet, entry by entry: each entry is added empty and given its values.
TProperties* AddEntry(TStyleList& list, const std::string& key) {
    // Returns the entry's TProperties so the caller can fill it in right after insertion.
    auto p = std::make_unique<TProperties>();
    TProperties* raw = p.get();
    list.AddObject(key, std::move(p));
    return raw;
}

// No range check on index; the value is stored in whatever kind it was built as: int, double or
// text.
void Set(TProperties* p, int index, TPropValue v) {
    p->Props[static_cast<std::size_t>(index)] = std::move(v);
}

// Link colours are stored with PaletteRelative or-ed in, as ColorFromString does for parsed
// colours. The "null" entry is added with no values.
void AddLinkDefaults(TStyleList& list, TColor hotspot, TColor linkVisitedColor, TColor linkActiveColor,
                     bool linkUnderline) {
    TProperties* p = AddEntry(list, "::link");
    Set(p, Color, int(hotspot | PaletteRelative));
    Set(p, TextDecoration, linkUnderline ? "underline" : "none");
    p = AddEntry(list, "::visited");
    Set(p, Color, int(linkVisitedColor | PaletteRelative));
    p = AddEntry(list, "::hover");
    Set(p, Color, int(linkActiveColor | PaletteRelative));
    AddEntry(list, "null");
}

void AddBlockDefaults(TStyleList& list, const std::string& preFontName, double pointSize) {
    TProperties* p = AddEntry(list, "pre");
    Set(p, FontFamily, preFontName);
    // The pre font is ten twelfths of the base size, so 12 points gives 10.
    Set(p, FontSize, pointSize * 10.0 / 12.0);
    Set(p, FontStyle, "none");
    Set(p, FontWeight, "normal");
    Set(p, TextDecoration, "none");

    p = AddEntry(list, "p");
    Set(p, MarginTop, AutoParagraph);
    Set(p, MarginBottom, AutoParagraph);
    // SplitSelectorKey drops the leading digits of a second word, so this key matches as p with an
    // ancestor pre and zeroes the top margin of paragraphs inside pre.
    p = AddEntry(list, "p 11pre");
    Set(p, MarginTop, 0);

    // Each list tag gets its own entry with identical values.
    for (const char* kind : {"ul", "ol", "menu", "dir"}) {
        p = AddEntry(list, kind);
        Set(p, MarginLeft, 35);
        Set(p, ListStyleType, "blank");
        Set(p, MarginTop, AutoParagraph);
        Set(p, MarginBottom, AutoParagraph);
    }
    p = AddEntry(list, "dl");
    Set(p, MarginLeft, 0);
    Set(p, MarginTop, 0);
    Set(p, MarginBottom, 0);
    Set(p, ListStyleType, "none");
    p = AddEntry(list, "dd");
    Set(p, MarginLeft, 40);
    Set(p, MarginTop, 0);
    Set(p, MarginBottom, 0);
    p = AddEntry(list, "blockquote");
    Set(p, MarginLeft, 35);
    Set(p, MarginTop, AutoParagraph);
    Set(p, MarginBottom, 14);
}

void AddInlineDefaults(TStyleList& list, const std::string& preFontName) {
    TProperties* p = AddEntry(list, "code");
    Set(p, FontFamily, preFontName);
    Set(p, FontSize, "0.833em");
    // Copies are taken after the values are set, so tt, kbd and samp start identical to code and
    // are independent of it afterwards.
    for (const char* k : {"tt", "kbd", "samp"})
        list.AddDuplicate(k, *p);
    p = AddEntry(list, "b");
    Set(p, FontWeight, "bold");
    for (const char* k : {"strong", "th"})
        list.AddDuplicate(k, *p);
    p = AddEntry(list, "sup");
    Set(p, FontSize, "75%");
    Set(p, VerticalAlign, "super");
    p = AddEntry(list, "sub");
    Set(p, FontSize, "75%");
    Set(p, VerticalAlign, "sub");
    p = AddEntry(list, "big");
    Set(p, FontSize, "1.25em");
    p = AddEntry(list, "small");
    Set(p, FontSize, "0.75em");
    p = AddEntry(list, "table");
    Set(p, TextAlign, "none");
    p = AddEntry(list, "i");
    Set(p, FontStyle, "italic");
    for (const char* k : {"em", "cite", "var", "address"})
        list.AddDuplicate(k, *p);
    p = AddEntry(list, "u");
    Set(p, TextDecoration, "underline");
    p = AddEntry(list, "s");
    Set(p, TextDecoration, "line-through");
    list.AddDuplicate("strike", *p);
    p = AddEntry(list, "center");
    Set(p, TextAlign, "center");
    list.AddDuplicate("caption", *p);
}

void AddFormControlDefaults(TStyleList& list, const std::string& preFontName, TColor color) {
    TProperties* p = AddEntry(list, "input");
    Set(p, FontFamily, "Arial Unicode MS, Arial");
    Set(p, FontSize, "10pt");
    Set(p, FontStyle, "none");
    Set(p, FontWeight, "normal");
    Set(p, TextAlign, "left");
    Set(p, TextDecoration, "none");
    Set(p, Color, int(color));
    list.AddDuplicate("select", *p);
    // textarea differs from input only in its font family; setting it on the copy leaves input and
    // select unchanged.
    TProperties* textarea = list.AddDuplicate("textarea", *p);
    Set(textarea, FontFamily, preFontName);
}

void AddRuleAndHeadingDefaults(TStyleList& list, double pointSize) {
    TProperties* p = AddEntry(list, "hr");
    Set(p, MarginLeft, 0);
    Set(p, MarginRight, 0);
    Set(p, MarginTop, 10);
    Set(p, MarginBottom, 10);

    // Heading sizes scale with the base size: at 12 points h1 to h6 get 24, 18, 14, 12, 10 and 8,
    // and at 15 points h1 gets 15 / 12 × 24 = 30.
    const int headingSizes[6] = {24, 18, 14, 12, 10, 8};
    for (int i = 0; i < 6; ++i) {
        p = AddEntry(list, "h" + std::to_string(i + 1));
        Set(p, FontSize, pointSize / 12.0 * headingSizes[i]);
        Set(p, MarginTop, 19);
        Set(p, MarginBottom, 19);
        Set(p, FontWeight, "bold");
    }
}

} // namespace

// Rebuilds the whole default sheet. Clear runs first, so a second call also discards any rules
// added since the last one. The order of the calls below does not decide list order, because
// AddObject sorts. DefPointSize becomes the base that Combine resolves relative font sizes
// against.
void TStyleList::Initialize(const std::string& fontName, const std::string& preFontName, double pointSize,
                            TColor color, TColor hotspot, TColor linkVisitedColor, TColor linkActiveColor,
                            bool linkUnderline, TFontCharset charSet, int marginHeight, int marginWidth) {
    Clear();
    DefPointSize = pointSize;
    TProperties* p = AddEntry(*this, "default");
    Set(p, FontFamily, fontName);
    Set(p, FontSize, pointSize);
    Set(p, FontStyle, "none");
    Set(p, FontWeight, "normal");
    Set(p, TextAlign, "left");
    Set(p, TextDecoration, "none");
    Set(p, TextTransform, int(txNone));
    Set(p, WordWrap, "normal");
    Set(p, FontVariant, "normal");
    Set(p, Color, int(color));
    Set(p, MarginTop, marginHeight);
    Set(p, MarginBottom, marginHeight);
    Set(p, MarginLeft, marginWidth);
    Set(p, MarginRight, marginWidth);
    Set(p, Visibility, 2);
    Set(p, LetterSpacing, 0);
    // AssignCharSet also sets the code page, which CopyDefault later copies along with the
    // charset.
    p->AssignCharSet(charSet);
    // DefProp points into the list and stays valid until the next Clear.
    DefProp = p;

    AddLinkDefaults(*this, hotspot, linkVisitedColor, linkActiveColor, linkUnderline);
    AddBlockDefaults(*this, preFontName, pointSize);
    AddInlineDefaults(*this, preFontName);
    AddFormControlDefaults(*this, preFontName, color);
    AddRuleAndHeadingDefaults(*this, pointSize);
}

// ---------------------------------------------------------------------------------------------
// Selector keys

bool SameSelectorKey(std::string_view a, std::string_view b) {
    return CompareKeys(a, b) == 0;
}

// Splits on single spaces; runs of spaces give empty words, which are skipped. At most ten words
// are kept, and the tenth takes the whole remainder after trimming, spaces included.
std::vector<TSelectorPart> SplitSelectorKey(std::string_view key) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < key.size() && words.size() < 10) {
        std::size_t space = key.find(' ', start);
        if (words.size() == 9 || space == std::string_view::npos)
            space = key.size();
        std::string w = TrimAscii(key.substr(start, space - start));
        if (!w.empty())
            words.push_back(std::move(w));
        start = space + 1;
    }
    // Only the second word loses its leading digits: "p 11pre" gives "p" and "pre", while digits
    // on later words stay.
    if (words.size() > 1) {
        std::size_t d = 0;
        while (d < words[1].size() && words[1][d] >= '0' && words[1][d] <= '9')
            ++d;
        words[1].erase(0, d);
    }
    std::vector<TSelectorPart> parts;
    parts.reserve(words.size());
    // Fields are cut from the right in the order ":", "#", ".", so "a.b#c:hover" gives tag a,
    // class b, id c and pseudo hover, while "a#c.b" gives tag a and id "c.b" with no class.
    for (std::string& w : words) {
        TSelectorPart p;
        std::size_t c = w.find(':');
        if (c != std::string::npos) {
            p.Pseudo = w.substr(c + 1);
            w.erase(c);
        }
        c = w.find('#');
        if (c != std::string::npos) {
            p.ID = w.substr(c + 1);
            w.erase(c);
        }
        c = w.find('.');
        if (c != std::string::npos) {
            p.Class = w.substr(c + 1);
            w.erase(c);
        }
        p.Tag = std::move(w);
        parts.push_back(std::move(p));
    }
    return parts;
}

} // namespace kx
