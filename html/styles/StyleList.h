// The document's style sheet (TStyleList): selector keys with one TProperties each, sorted without
// regard to case with duplicates accepted; the default style sheet; and ColorFromString, the one place
// where colour texts become colours, with its table of colour names.
#pragma once

#include "html/styles/StyleProps.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TStyleList {
public:
    // `master` is the document root that owns the list; it may be nullptr.
    explicit TStyleList(void* master = nullptr);
    ~TStyleList();
    TStyleList(const TStyleList&) = delete;
    TStyleList& operator=(const TStyleList&) = delete;

    void* MasterList;
    int SeqNo = 10;
    TProperties* DefProp = nullptr;
    // The default point size of the document, set by Initialize.
    double DefPointSize = 12.0;
    // Set when a rule names ":hover": links under the mouse are highlighted.
    bool LinksActive = false;

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Strings(int i) const { return FItems[static_cast<std::size_t>(i)].Key; }
    TProperties* Objects(int i) const { return FItems[static_cast<std::size_t>(i)].Prop.get(); }
    // Binary search: true when found; index is the first match or the insertion place.
    bool Find(const std::string& key, int& index) const;
    int IndexOf(const std::string& key) const;

    void Clear();
    std::string GetSeqNo();
    int AddObject(const std::string& key, std::unique_ptr<TProperties> prop);
    TProperties* AddDuplicate(const std::string& key, const TProperties& prop);
    void ModifyLinkColor(const std::string& pseudo, TColor color);
    void AddModifyProp(const std::string& selector, const std::string& prop, const std::string& value);
    void Initialize(const std::string& fontName, const std::string& preFontName, double pointSize,
                    TColor color, TColor hotspot, TColor linkVisitedColor, TColor linkActiveColor,
                    bool linkUnderline, TFontCharset charSet, int marginHeight, int marginWidth);

private:
    struct TEntry {
        std::string Key;
        std::unique_ptr<TProperties> Prop;
    };
    std::vector<TEntry> FItems;
};

// A colour text (a name, "#rgb", "#rrggbb", "rgb(r, g, b)") to a colour. With needHash, hexadecimal
// digits without a "#" are no colour.
bool ColorFromString(const std::string& s, bool needHash, TColor& color);

// One simple selector of a key: tag, class, id and pseudo-class.
struct TSelectorPart {
    std::string Tag, Class, ID, Pseudo;
};
// Splits a selector key at its spaces (at most 10 parts; the digits that count the ancestors are
// dropped) and each part into its four fields.
std::vector<TSelectorPart> SplitSelectorKey(std::string_view key);
// Keys are equal without regard to ASCII case.
bool SameSelectorKey(std::string_view a, std::string_view b);

// The colour-name table: names and values, sorted by name.
struct TColorName {
    const char* Name;
    TColor Color;
};
int ColorNameCount();
const TColorName& ColorNameAt(int i);

} // namespace kx
