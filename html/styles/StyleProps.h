// The computed style of one element (TProperties): 57 property values, inheritance from the parent
// element, the cascade that applies the style list and the element's style attribute, the four link
// fonts, and the typed accessors the layout reads.
#pragma once

#include "html/text/HtmlUtil.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsObjects.h"

#include <array>
#include <memory>
#include <string>

namespace kx {

class TStyleList;
class TMyFont;
class TProperties;

// Special integers of the length properties.
constexpr int IntNull = -12345678;       // not given
constexpr int AutoIndicator = -12348765; // "auto"
constexpr int AutoParagraph = -12348766; // paragraph spacing of the default sheet
// The flag that colours from numeric CSS forms carry.
constexpr TColor PaletteRelative = 0x02000000;
// Layout measures on one fixed device.
constexpr int ScreenPixelsPerInch = 96;

enum PropIndices : int {
    FontFamily,
    FontSize,
    FontStyle,
    FontWeight,
    TextAlign,
    TextDecoration,
    LetterSpacing,
    BorderStyle,
    Color,
    BackgroundColor,
    BorderColor,
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginLeft,
    PaddingTop,
    PaddingRight,
    PaddingBottom,
    PaddingLeft,
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderTopColor,
    BorderRightColor,
    BorderBottomColor,
    BorderLeftColor,
    BorderTopStyle,
    BorderRightStyle,
    BorderBottomStyle,
    BorderLeftStyle,
    Width,
    Height,
    TopPos,
    LeftPos,
    Visibility,
    LineHeight,
    BackgroundImage,
    BackgroundPosition,
    BackgroundRepeat,
    BackgroundAttachment,
    VerticalAlign,
    Position,
    ZIndex,
    ListStyleType,
    ListStyleImage,
    Float,
    Clear,
    TextIndent,
    PageBreakBefore,
    PageBreakAfter,
    PageBreakInside,
    TextTransform,
    WordWrap,
    FontVariant,
    BorderCollapse,
    Display,
};
constexpr int PropCount = 57;
// The CSS names of the properties, in PropIndices order.
extern const char* const PropWords[PropCount];

// One property value: never set, Null, an integer, a floating-point number or a text. A block
// keeps a few dozen of them and most are numbers or empty: a text lives apart, so that a value
// takes two words.
class TPropValue {
public:
    enum TKind : std::uint8_t { vEmpty, vNull, vInteger, vDouble, vText };
    TPropValue() = default;
    TPropValue(int v) : FKind(vInteger), FInt(v) {}
    TPropValue(double v) : FKind(vDouble), FDouble(v) {}
    TPropValue(std::string v) : FKind(vText), FText(new std::string(std::move(v))) {}
    TPropValue(const char* v) : FKind(vText), FText(new std::string(v)) {}
    TPropValue(const TPropValue& other) : FKind(other.FKind), FInt(other.FInt) {
        if (FKind == vText)
            FText = new std::string(*other.FText);
        else
            FDouble = other.FDouble;
    }
    TPropValue(TPropValue&& other) noexcept : FKind(other.FKind), FInt(other.FInt) { Take(other); }
    TPropValue& operator=(const TPropValue& other) {
        if (this != &other)
            *this = TPropValue(other);
        return *this;
    }
    TPropValue& operator=(TPropValue&& other) noexcept {
        if (this != &other) {
            Release();
            FKind = other.FKind;
            FInt = other.FInt;
            Take(other);
        }
        return *this;
    }
    ~TPropValue() { Release(); }
    static TPropValue Null() {
        TPropValue v;
        v.FKind = vNull;
        return v;
    }
    TKind Kind() const { return FKind; }
    bool IsEmpty() const { return FKind == vEmpty; }
    bool IsNull() const { return FKind == vNull; }
    bool IsEmptyOrNull() const { return FKind == vEmpty || FKind == vNull; }
    bool IsInt() const { return FKind == vInteger; }
    bool IsDouble() const { return FKind == vDouble; }
    bool IsText() const { return FKind == vText; }
    int Int() const { return FInt; }
    double Double() const { return FKind == vDouble ? FDouble : 0; }
    const std::string& Text() const { return FKind == vText ? *FText : EmptyText(); }
    // An integer, a double rounded, or a text that reads wholly as a number; `fallback` otherwise.
    int AsInt(int fallback = 0) const;
    // A number of any kind, or a text that reads wholly as one; `fallback` otherwise.
    double AsDouble(double fallback = 0) const;
    // The value as text (numbers in decimal; empty for Empty and Null).
    std::string AsText() const;
    bool operator==(const TPropValue& other) const;

private:
    static const std::string& EmptyText();
    void Release() {
        if (FKind == vText)
            delete FText;
        FKind = vEmpty;
        FDouble = 0;
    }
    // Takes the double or the text of `other` (whose kind and integer this already has), leaving
    // it empty.
    void Take(TPropValue& other) {
        if (FKind == vText)
            FText = other.FText;
        else
            FDouble = other.FDouble;
        other.FKind = vEmpty;
        other.FInt = 0;
        other.FDouble = 0;
    }
    TKind FKind = vEmpty;
    int FInt = 0;
    // A double, or the text a text value owns.
    union {
        double FDouble = 0;
        std::string* FText;
    };
};
static_assert(sizeof(TPropValue) == 16);

using TVMarginArray = std::array<TPropValue, LeftPos - BackgroundColor + 1>;
using TMarginArray = std::array<int, LeftPos - BackgroundColor + 1>;
// Index into the margin arrays of a property of the range BackgroundColor..LeftPos.
constexpr std::size_t MI(int prop) {
    return static_cast<std::size_t>(prop - BackgroundColor);
}

// Enumerations of the style model.
enum AlignmentType { ANone, ATop, AMiddle, ABaseline, ABottom, ALeft, ARight, AJustify, ASub, ASuper };
enum BorderStyleType {
    bssNone,
    bssSolid,
    bssInset,
    bssOutset,
    bssGroove,
    bssRidge,
    bssDashed,
    bssDotted,
    bssDouble
};
enum ListBulletType {
    lbBlank,
    lbCircle,
    lbDecimal,
    lbDisc,
    lbLowerAlpha,
    lbLowerRoman,
    lbNone,
    lbSquare,
    lbUpperAlpha,
    lbUpperRoman
};
enum ClearAttrType { clrNone, clLeft, clRight, clAll };
enum PositionType { posStatic, posAbsolute, posRelative };
enum VisibilityType { viInherit, viHidden, viVisible };
enum TextTransformType { txNone, txUpper, txLower, txCaps };
enum FIIndex { LFont, VFont, HLFont, HVFont };

// The background position along one axis.
struct PositionRec {
    enum TPosType { pTop, pCenter, pBottom, pLeft, pRight, PPercent, pDim };
    TPosType PosType = pDim;
    int Value = 0;
    bool RepeatD = false;
    bool Fixed = false;
};
// Index 0 horizontal, 1 vertical.
using PtPositionRec = std::array<PositionRec, 2>;

// One font as the link fonts describe it.
class ThtFontInfo {
public:
    std::string Name;
    double Size = 0;
    TFontStyles Style = 0;
    TColor Color = 0;
    TColor BGColor = clNone;
    TFontCharset CharSet = DEFAULT_CHARSET;
    TPropValue LetterSpacing;
    void Assign(const ThtFontInfo& source) { *this = source; }
};

// The four link fonts: link, visited, link under the mouse, visited under the mouse.
class TFontInfoArray {
public:
    std::array<ThtFontInfo, 4> Ar;
    void Assign(const TFontInfoArray& source) { Ar = source.Ar; }
};

// The open elements of the builder, the document's defaults at index 0; owns its objects.
class TPropStack : public TFreeList<TProperties> {
public:
    // Entry i: 0 is the document's base property set, Last() the innermost open element.
    TProperties* GetProp(int i) const { return Items(i); }
};

class TProperties {
public:
    // `stack` is the property stack the element lives on (ancestors for contextual rules and the
    // place for the temporary objects of the link fonts); may be nullptr.
    explicit TProperties(TPropStack* stack = nullptr);
    ~TProperties();
    TProperties(const TProperties&) = delete;
    TProperties& operator=(const TProperties&) = delete;
    // Property sets are made and freed for every element a page opens: freed blocks are kept for
    // the next ones instead of going back to the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    std::unique_ptr<TMyFont> TheFont;
    bool InLink = false;
    std::string PropTag;
    std::string PropClass;
    std::string PropID;
    std::string PropPseudo;
    std::string PropTitle;
    TProperties* PropStyle = nullptr; // not owned
    // A copy of the element's style attribute that lives as long as this object (PropStyle points
    // to it when the builder pushed the element).
    std::unique_ptr<TProperties> OwnedStyle;
    TColor FontBG = clNone;
    TFontCharset CharSet = DEFAULT_CHARSET;
    int CodePage = 0;
    int EmSize = 0;
    int ExSize = 0;
    std::array<TPropValue, PropCount> Props;
    std::array<bool, PropCount> OwnProps{};
    std::unique_ptr<TFontInfoArray> FIArray;
    int ID;
    TPropStack* PropStack;

    void Inherit(const TProperties& parent);
    void Combine(TStyleList& styles, const std::string& tag, const std::string& aClass, const std::string& id,
                 const std::string& pseudo, const std::string& aTitle, TProperties* aProp);
    void Update(TProperties& source, TStyleList& styles, int index);
    // Sets a property from the element's own markup unless a rule already set it here.
    void Assign(const TPropValue& value, int index);
    void Copy(const TProperties& source);
    void CopyDefault(const TProperties& source);
    void CalcLinkFontInfo(TStyleList& styles, int index);
    void GetSingleFontInfo(ThtFontInfo& font) const;
    void GetFontInfo(TFontInfoArray& ar) const;
    void AssignCharSet(int cs);
    void AssignUTF8();
    void SetFontBG();
    void AddPropertyByIndex(int index, const std::string& propValue);
    void AddPropertyByName(const std::string& propName, const std::string& propValue);

    // Typed accessors.
    void GetVMarginArray(TVMarginArray& m) const;
    bool GetBackgroundImage(std::string& s) const;
    void GetBackgroundPos(int emSize, int exSize, PtPositionRec& p) const;
    bool GetVertAlign(AlignmentType& align) const;
    bool GetFloat(AlignmentType& align) const;
    bool GetClear(ClearAttrType& clr) const;
    ListBulletType GetListStyleType() const;
    std::string GetListStyleImage() const;
    PositionType GetPosition() const;
    VisibilityType GetVisibility() const;
    int GetZIndex() const;
    bool DisplayNone() const;
    bool Collapse() const;
    int GetLineHeight(int nHeight) const;
    int GetTextIndent(bool& pc) const;
    TextTransformType GetTextTransform() const;
    std::string GetFontVariant() const;
    void GetPageBreaks(bool& before, bool& after, bool& inside) const;
    TColor GetBackgroundColor() const;
    TColor GetOriginalForegroundColor() const;
    BorderStyleType GetBorderStyle() const;
    bool BorderStyleNotBlank() const;
    // A new font for this element (the caller owns it); built once and cached.
    std::unique_ptr<TMyFont> GetFont();

private:
    void MergeProps(const TProperties& source, double defaultSize);
    void ApplyExactKey(TStyleList& styles, const std::string& key, double defaultSize);
    bool MatchContextual(TStyleList& styles, int entry, const std::string& tag, const std::string& aClass,
                         const std::string& id, const std::string& pseudo, double defaultSize);
    int StackIndex() const;
};

// Font-size text to points; relative sizes against the parent's size, keywords against the default.
double FontSizeConv(const std::string& str, double parentSize, double defaultSize);
// The first installed font of a CSS font-family list; empty when none is installed.
std::string ReadFontName(const std::string& s);
// The index of a CSS property name; false when the name is none of PropWords.
bool FindPropIndex(const std::string& name, int& index);
// Splits the number and unit of a CSS length ('2em' -> 2, "em"); no unit when the whole text is a number.
void SplitNumberUnit(const std::string& s, double& value, std::string& unit, bool& hasUnit);
// The text read as a number in whole ("12", "-1.5", "2e3"); false otherwise.
bool ReadWholeNumber(const std::string& s, double& value);

} // namespace kx
