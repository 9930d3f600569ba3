/*
 * Converts the parsed style values held by TProperties into the pixel counts and enum values the
 * layout works with. LengthConv is the core: it splits a CSS length into a number and a unit, then
 * scales it by ScreenPixelsPerInch, the em or ex size, or a percentage base. The margin-array
 * converters call it once per slot of a TVMarginArray and write the results into a TMarginArray.
 * GetVMarginArray fills such an array from the properties and turns each border-style word into a
 * BorderStyleType number, which BorderWidth reads eight slots past the matching width. GetFont
 * builds TheFont once and caches it, and also sets EmSize and ExSize, which GetLineHeight and
 * GetTextIndent read.
 */
#include "html/styles/StyleValues.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"

#include <QImage>
#include <cmath>

namespace kx {

namespace {

// Listed in BorderStyleType order. BorderStyleFromWord returns the index of the matching word cast
// to the enum, so the two lists must keep the same order.
const char* const BorderStyleWords[] = {"none",  "solid",  "inset",  "outset", "groove",
                                        "ridge", "dashed", "dotted", "double"};

// Matching is exact and case-sensitive, and any word not in the list gives bssNone.
BorderStyleType BorderStyleFromWord(const std::string& s) {
    for (int i = 0; i < 9; ++i)
        if (s == BorderStyleWords[i])
            return static_cast<BorderStyleType>(i);
    return bssNone;
}

// IntNull marks an integer property that was never set; ifNull takes its place.
int IntOr(const TPropValue& v, int ifNull) {
    return v.Int() == IntNull ? ifNull : v.Int();
}

// Border width of one side: none when the side's style is none.
bool BorderWidth(const TVMarginArray& m, int index, int base, int emSize, int exSize, int& result) {
    // The side's style sits eight slots after its width. GetVMarginArray stores it there as a
    // BorderStyleType number.
    const TPropValue& v = m[MI(index)];
    const int style = m[MI(index + 8)].AsInt(0);
    // A style of none forces 0 whatever the width says. Otherwise thin, medium and thick give 2, 4
    // and 6 pixels. Any other text is read as a length that falls back to 4 for an unknown unit,
    // so "2em" with emSize 16 gives 32.
    if (v.IsText()) {
        if (style == bssNone)
            result = 0;
        else if (v.Text() == "thin")
            result = 2;
        else if (v.Text() == "medium")
            result = 4;
        else if (v.Text() == "thick")
            result = 6;
        else
            result = LengthConv(v.Text(), false, base, emSize, exSize, 4);
        return true;
    }
    // An unset integer width becomes 4, unless the style is none.
    if (v.IsInt()) {
        result = style == bssNone ? 0 : IntOr(v, 4);
        return true;
    }
    // Returning false leaves result as it was, so callers keep whatever their output slot already
    // held.
    return false;
}

// A length in pixels as the layout takes it: at most a million pixels (260 metres of screen) either
// way, so that the layout's sums of several lengths stay within int.
int RoundToInt(double v) {
    // NaN and infinity become 0 before the cast, because converting a non-finite double to int is
    // undefined.
    if (!std::isfinite(v))
        return 0;
    // For example, 3e9 is clamped to 1000000 and -5e7 to -1000000.
    const double clamped = std::fmax(-1000000.0, std::fmin(1000000.0, v));
    return static_cast<int>(Round(clamped));
}

} // namespace

// Entries 1 to 7 scale the fixed tables by size/12, so a base of 12 reproduces them. A base of 16
// gives FontSizePoints[3] = 16·12/12 = 16 and FontSizePoints[7] = 16·36/12 = 48. Index 0 keeps its
// initial 0.
void TFontSizeTables::InitializeFontSizes(double size) {
    static const int sizes[7] = {8, 10, 12, 14, 18, 24, 36};
    static const int preSizes[7] = {7, 8, 10, 12, 15, 20, 30};
    for (int i = 1; i <= 7; ++i) {
        FontSizePoints[i] = size * sizes[i - 1] / 12;
        PreFontSizePoints[i] = size * preSizes[i - 1] / 12;
    }
}

// Text without a unit counts as pixels, or as a multiple of base when relative is set. Absolute
// units go through ScreenPixelsPerInch; at 96 pixels per inch, "12pt" gives 12·96/72 = 16. "%"
// takes base·v/100, so "50%" of 640 gives 320. Unit comparison is case-sensitive. An unknown unit
// returns def as it is, without the clamp of RoundToInt.
int LengthConv(const std::string& s, bool relative, int base, int emSize, int exSize, int def) {
    double v = 0;
    std::string unit;
    bool hasUnit = false;
    SplitNumberUnit(s, v, unit, hasUnit);
    const double ppi = ScreenPixelsPerInch;
    double r = 0;
    if (!hasUnit)
        r = relative ? base * v : v;
    else if (unit == "in")
        r = v * ppi;
    else if (unit == "cm")
        r = v * ppi / 2.54;
    else if (unit == "mm")
        r = v * ppi / 25.4;
    else if (unit == "pt")
        r = v * ppi / 72;
    else if (unit == "px")
        r = v;
    else if (unit == "pc")
        r = v * ppi / 6;
    else if (unit == "em")
        r = emSize * v;
    else if (unit == "ex")
        r = exSize * v;
    else if (unit == "%")
        r = base * v / 100;
    else
        return def;
    return RoundToInt(r);
}

// Converts every slot from BackgroundColor through LeftPos in enum order. Height is measured
// against baseHeight and every other slot against baseWidth. autoCount is reset to 0 on entry.
void ConvMargArray(const TVMarginArray& m, int baseWidth, int baseHeight, int emSize, int exSize,
                   BorderStyleType /*bStyle*/, int& autoCount, TMarginArray& m1) {
    autoCount = 0;
    for (int i = BackgroundColor; i <= LeftPos; ++i) {
        const TPropValue& v = m[MI(i)];
        int& out = m1[MI(i)];
        const int base = i == Height ? baseHeight : baseWidth;
        auto conv = [&](int d) { return LengthConv(v.Text(), false, base, emSize, exSize, d); };
        switch (i) {
        // Colours pass through as integers; empty or null values become clNone.
        case BackgroundColor:
        case BorderColor:
            out = v.IsEmptyOrNull() ? clNone : v.AsInt(clNone);
            break;
        // The vertical margins are not touched here; ConvVertMargins is the function that converts
        // them.
        case MarginTop:
        case MarginBottom:
            break;
        case MarginRight:
        case MarginLeft:
            // An "auto" side margin is stored as AutoIndicator and counted. Other text is a length
            // that falls back to 0.
            if (v.IsText()) {
                if (v.Text() == "auto") {
                    out = AutoIndicator;
                    ++autoCount;
                } else {
                    out = conv(0);
                }
            } else {
                out = v.IsInt() ? IntOr(v, 0) : 0;
            }
            break;
        case BorderTopWidth:
        case BorderRightWidth:
        case BorderBottomWidth:
        case BorderLeftWidth: {
            int w = 0;
            if (BorderWidth(m, i, base, emSize, exSize, w))
                out = w;
            break;
        }
        // An unknown unit, an unset integer or a value that is neither text nor integer gives
        // AutoIndicator. Only Width adds to autoCount when it ends up as AutoIndicator.
        case Width:
        case TopPos:
        case LeftPos:
            if (v.IsText())
                out = conv(AutoIndicator);
            else
                out = v.IsInt() ? IntOr(v, AutoIndicator) : AutoIndicator;
            if (i == Width && out == AutoIndicator)
                ++autoCount;
            break;
        default: // paddings, height, side colours and styles
            if (v.IsText()) {
                out = conv(0);
                // A percentage height has the top and bottom border widths and paddings taken off.
                // These come from m1 as written earlier in this same loop, in enum order. For
                // example, 50% of 400 is 200; borders of 2+2 and paddings of 5+5 leave 186.
                if (i == Height && v.Text().find('%') != std::string::npos)
                    out -= m1[MI(BorderTopWidth)] + m1[MI(BorderBottomWidth)] + m1[MI(PaddingTop)] +
                           m1[MI(PaddingBottom)];
            } else {
                out = v.IsInt() ? IntOr(v, 0) : 0;
            }
            break;
        }
    }
}

// An integer equal to AutoParagraph becomes 14 pixels and raises that side's flag. IntNull, and
// values that are neither text nor integer, give 0. Both flags are cleared on every call.
void ConvVertMargins(const TVMarginArray& m, int baseHeight, int emSize, int exSize, TMarginArray& m1,
                     bool& topAuto, bool& bottomAuto) {
    auto one = [&](int index, bool& flag) {
        const TPropValue& v = m[MI(index)];
        flag = false;
        int r = 0;
        if (v.IsText()) {
            r = LengthConv(v.Text(), false, baseHeight, emSize, exSize, 0);
        } else if (v.IsInt()) {
            if (v.Int() == IntNull) {
                r = 0;
            } else if (v.Int() == AutoParagraph) {
                r = 14;
                flag = true;
            } else {
                r = v.Int();
            }
        }
        m1[MI(index)] = r;
    };
    one(MarginTop, topAuto);
    one(MarginBottom, bottomAuto);
}

// Using a base of -100 makes a percentage come out negative, so "10%" gives -10 and the caller can
// tell it apart from pixels. A slot that is unset, or neither text nor integer, gives -1.
void ConvMargArrayForCellPadding(const TVMarginArray& m, int emSize, int exSize, TMarginArray& m1) {
    for (int i = PaddingTop; i <= PaddingLeft; ++i) {
        const TPropValue& v = m[MI(i)];
        if (v.IsText())
            m1[MI(i)] = LengthConv(v.Text(), false, -100, emSize, exSize, 0);
        else if (v.IsInt())
            m1[MI(i)] = IntOr(v, -1);
        else
            m1[MI(i)] = -1;
    }
}

// Vertical margins, and Height too, are measured against baseWidth. Integers are copied raw, so an
// IntNull margin stays IntNull. A value that is neither text nor integer becomes IntNull.
void ConvInlineMargArray(const TVMarginArray& m, int baseWidth, int /*baseHeight*/, int emSize, int exSize,
                         TMarginArray& m1) {
    for (int i = MarginTop; i <= MarginLeft; ++i) {
        const TPropValue& v = m[MI(i)];
        if (v.IsText())
            m1[MI(i)] = LengthConv(v.Text(), false, baseWidth, emSize, exSize, 0);
        else if (v.IsInt())
            m1[MI(i)] = v.Int();
        else
            m1[MI(i)] = IntNull;
    }
    // When BorderWidth returns false, the border slot keeps whatever m1 held before.
    for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i) {
        int w = 0;
        if (BorderWidth(m, i, baseWidth, emSize, exSize, w))
            m1[MI(i)] = w;
    }
    for (int i : {Width, Height}) {
        const TPropValue& v = m[MI(i)];
        if (v.IsText())
            m1[MI(i)] = LengthConv(v.Text(), false, baseWidth, emSize, exSize, AutoIndicator);
        else if (v.IsInt())
            m1[MI(i)] = v.Int();
        else
            m1[MI(i)] = IntNull;
    }
}

// Matching ignores ASCII case. "absmiddle" and "center" both count as middle, and any other word
// gives ANone.
AlignmentType AlignmentFromString(const std::string& str) {
    const std::string s = LowerAscii(str);
    if (s == "top")
        return ATop;
    if (s == "middle" || s == "absmiddle" || s == "center")
        return AMiddle;
    if (s == "left")
        return ALeft;
    if (s == "right")
        return ARight;
    if (s == "bottom")
        return ABottom;
    if (s == "baseline")
        return ABaseline;
    if (s == "justify")
        return AJustify;
    return ANone;
}

// Takes the text after the first "url(" up to the first ')'; without a ')', the rest of the text
// is kept. When the result is longer than two characters and starts with a quote, its first and
// last characters are dropped, so url('a.png') gives a.png.
std::string ReadURL(const TPropValue& v) {
    if (!v.IsText())
        return {};
    const std::size_t p = v.Text().find("url(");
    if (p == std::string::npos)
        return {};
    std::string s = v.Text().substr(p + 4);
    const std::size_t close = s.find(')');
    if (close != std::string::npos)
        s.erase(close);
    if (s.size() > 2 && (s[0] == '"' || s[0] == '\'')) {
        s.pop_back();
        s.erase(0, 1);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// TMyFont

void TMyFont::AssignToCanvas(TCanvas& canvas) const {
    canvas.Font = *this;
    canvas.SetTextCharacterExtra(CharExtra);
}

// ---------------------------------------------------------------------------------------------
// TProperties accessors

void TProperties::GetVMarginArray(TVMarginArray& m) const {
    // Style slots that are not text become 0. Every other slot is copied unchanged.
    for (int i = BackgroundColor; i <= LeftPos; ++i) {
        const TPropValue& v = Props[static_cast<std::size_t>(i)];
        if (i >= BorderTopStyle && i <= BorderLeftStyle)
            m[MI(i)] = TPropValue(v.IsText() ? int(BorderStyleFromWord(v.Text())) : 0);
        else
            m[MI(i)] = v;
    }
}

// "none" returns true with s empty, meaning no image was asked for. Other text returns true only
// when ReadURL finds a reference, so s is cleared when it does not. Non-text values return false
// and leave s as it was.
bool TProperties::GetBackgroundImage(std::string& s) const {
    const TPropValue& v = Props[BackgroundImage];
    if (!v.IsText())
        return false;
    if (v.Text() == "none") {
        s.clear();
        return true;
    }
    s = ReadURL(v);
    return !s.empty();
}

// The value is split at its first space into at most two words. k is the axis the next word fills:
// 0 for horizontal, 1 for vertical. A word "left" or "right" seen second moves the first word's
// value to the vertical axis, so "10px left" puts 10px on the vertical axis and left on the
// horizontal one. A "top" or "bottom" seen first sets k to -1 so the following word lands on axis
// 0: "top 20%" gives horizontal 20 and vertical top.
void TProperties::GetBackgroundPos(int emSize, int exSize, PtPositionRec& p) const {
    const TPropValue& pos = Props[BackgroundPosition];
    if (pos.IsText()) {
        const std::string s = TrimAscii(pos.Text());
        std::string words[2];
        int count = 1;
        const std::size_t space = s.find(' ');
        if (space != std::string::npos) {
            words[0] = s.substr(0, space);
            words[1] = TrimAscii(std::string_view(s).substr(space));
            count = 2;
        } else {
            words[0] = s;
        }
        int k = 0; // 0 horizontal, 1 vertical
        bool firstWentToHorizontal = true;
        for (int w = 0; w < count; ++w) {
            const std::string& word = words[w];
            PositionRec& r = p[static_cast<std::size_t>(k)];
            r.PosType = PositionRec::pDim;
            bool valueWanted = true;
            if (word == "center") {
                r.PosType = PositionRec::pCenter;
            } else if (word.find('%') != std::string::npos) {
                r.PosType = PositionRec::PPercent;
            } else if (word == "left" || word == "right") {
                if (k == 1)
                    p[1] = p[0];
                p[0].PosType = word == "left" ? PositionRec::pLeft : PositionRec::pRight;
                valueWanted = false;
            } else if (word == "top" || word == "bottom") {
                p[1].PosType = word == "top" ? PositionRec::pTop : PositionRec::pBottom;
                valueWanted = false;
                if (w == 0)
                    firstWentToHorizontal = false;
                if (k == 0)
                    k = -1; // the next word goes to the horizontal axis again
            }
            // A percentage is converted with base 100, so "20%" stores 20, the number itself. A
            // dimension such as "10px" stores 10. Keywords store no value.
            if (valueWanted && k >= 0) {
                PositionRec& t = p[static_cast<std::size_t>(k)];
                if (t.PosType == PositionRec::PPercent || t.PosType == PositionRec::pDim)
                    t.Value = LengthConv(word, false, 100, emSize, exSize, 0);
            }
            ++k;
        }
        // With a single word, the other axis is centred: "top" centres the horizontal axis, while
        // "left" or "30%" centres the vertical one.
        if (count == 1)
            p[firstWentToHorizontal ? 1 : 0].PosType = PositionRec::pCenter;
    } else {
        p[0].PosType = PositionRec::pDim;
        p[0].Value = 0;
        p[1].PosType = PositionRec::pDim;
        p[1].Value = 0;
    }
    // Repeat is on for both axes unless no-repeat, repeat-x or repeat-y turns one or both axes
    // off.
    p[0].RepeatD = true;
    p[1].RepeatD = true;
    const TPropValue& rep = Props[BackgroundRepeat];
    if (rep.IsText()) {
        const std::string r = TrimAscii(rep.Text());
        if (r == "no-repeat") {
            p[0].RepeatD = false;
            p[1].RepeatD = false;
        } else if (r == "repeat-x") {
            p[1].RepeatD = false;
        } else if (r == "repeat-y") {
            p[0].RepeatD = false;
        }
    }
    const TPropValue& att = Props[BackgroundAttachment];
    const bool fixed = att.IsText() && TrimAscii(att.Text()) == "fixed";
    p[0].Fixed = fixed;
    p[1].Fixed = fixed;
}

// "text-top" counts as top. Matching is case-sensitive, and an unrecognised word returns false and
// leaves align unchanged.
bool TProperties::GetVertAlign(AlignmentType& align) const {
    const TPropValue& v = Props[VerticalAlign];
    if (!v.IsText())
        return false;
    const std::string& s = v.Text();
    if (s == "top" || s == "text-top")
        align = ATop;
    else if (s == "middle")
        align = AMiddle;
    else if (s == "baseline")
        align = ABaseline;
    else if (s == "bottom")
        align = ABottom;
    else if (s == "sub")
        align = ASub;
    else if (s == "super")
        align = ASuper;
    else
        return false;
    return true;
}

// Only left, right and none are accepted; anything else, including non-text, returns false and
// leaves align unchanged.
bool TProperties::GetFloat(AlignmentType& align) const {
    const TPropValue& v = Props[Float];
    if (!v.IsText())
        return false;
    if (v.Text() == "left")
        align = ALeft;
    else if (v.Text() == "right")
        align = ARight;
    else if (v.Text() == "none")
        align = ANone;
    else
        return false;
    return true;
}

// "both" maps to clAll. An unrecognised or non-text value returns false and leaves clr unchanged.
bool TProperties::GetClear(ClearAttrType& clr) const {
    const TPropValue& v = Props[Clear];
    if (!v.IsText())
        return false;
    if (v.Text() == "left")
        clr = clLeft;
    else if (v.Text() == "right")
        clr = clRight;
    else if (v.Text() == "both")
        clr = clAll;
    else if (v.Text() == "none")
        clr = clrNone;
    else
        return false;
    return true;
}

ListBulletType TProperties::GetListStyleType() const {
    // Listed in ListBulletType order, because the index of the matched word is cast to the enum.
    // Unknown and non-text values give lbBlank.
    static const char* const words[] = {"blank",       "circle", "decimal", "disc",        "lower-alpha",
                                        "lower-roman", "none",   "square",  "upper-alpha", "upper-roman"};
    const TPropValue& v = Props[ListStyleType];
    if (v.IsText())
        for (int i = 0; i < 10; ++i)
            if (v.Text() == words[i])
                return static_cast<ListBulletType>(i);
    return lbBlank;
}

std::string TProperties::GetListStyleImage() const {
    return ReadURL(Props[ListStyleImage]);
}

// Any value other than "absolute" or "relative" gives posStatic.
PositionType TProperties::GetPosition() const {
    const TPropValue& v = Props[Position];
    if (v.IsText()) {
        if (v.Text() == "absolute")
            return posAbsolute;
        if (v.Text() == "relative")
            return posRelative;
    }
    return posStatic;
}

VisibilityType TProperties::GetVisibility() const {
    const TPropValue& v = Props[Visibility];
    // Visibility is stored as an integer, and only the value 1 means hidden.
    return v.IsInt() && v.Int() == 1 ? viHidden : viVisible;
}

int TProperties::GetZIndex() const {
    const TPropValue& v = Props[ZIndex];
    if (v.IsText()) {
        // A text that is no whole number reads as its leading integer, else 0.
        return static_cast<int>(std::strtol(v.Text().c_str(), nullptr, 10));
    }
    return v.AsInt(0);
}

bool TProperties::DisplayNone() const {
    return Props[Display].IsText() && Props[Display].Text() == "none";
}

bool TProperties::Collapse() const {
    return Props[BorderCollapse].IsText() && Props[BorderCollapse].Text() == "collapse";
}

// Returns -1 when the value is not text. When ReadWholeNumber accepts the text, it is a factor of
// nHeight: "2" with nHeight 15 gives 30. Otherwise it is a relative length based on EmSize, so
// "150%" with EmSize 16 gives 24, and an unknown unit gives -1.
int TProperties::GetLineHeight(int nHeight) const {
    const TPropValue& v = Props[LineHeight];
    if (!v.IsText())
        return -1;
    double d = 0;
    if (ReadWholeNumber(v.Text(), d))
        return RoundToInt(nHeight * d);
    return LengthConv(v.Text(), true, EmSize, EmSize, ExSize, -1);
}

// A percentage returns its number with pc set, so "5%" gives 5. Any other text uses base 0 with
// relative off, so a bare number counts as pixels.
int TProperties::GetTextIndent(bool& pc) const {
    const TPropValue& v = Props[TextIndent];
    pc = false;
    if (!v.IsText())
        return 0;
    if (v.Text().find('%') != std::string::npos) {
        pc = true;
        return LengthConv(v.Text(), true, 100, 0, 0, 0);
    }
    return LengthConv(v.Text(), false, 0, EmSize, ExSize, 0);
}

TextTransformType TProperties::GetTextTransform() const {
    const TPropValue& v = Props[TextTransform];
    // Only integers inside the TextTransformType range are cast; anything else gives txNone.
    if (v.IsInt() && v.Int() >= txNone && v.Int() <= txCaps)
        return static_cast<TextTransformType>(v.Int());
    return txNone;
}

std::string TProperties::GetFontVariant() const {
    const TPropValue& v = Props[FontVariant];
    return v.IsText() ? v.Text() : std::string("normal");
}

void TProperties::GetPageBreaks(bool& before, bool& after, bool& inside) const {
    before = Props[PageBreakBefore].IsText() && Props[PageBreakBefore].Text() == "always";
    after = Props[PageBreakAfter].IsText() && Props[PageBreakAfter].Text() == "always";
    inside = Props[PageBreakInside].IsText() && Props[PageBreakInside].Text() == "avoid";
}

TColor TProperties::GetBackgroundColor() const {
    const TPropValue& v = Props[BackgroundColor];
    // A colour counts only when OwnProps is true for it; otherwise the result is clNone.
    return v.IsInt() && OwnProps[BackgroundColor] ? v.Int() : clNone;
}

TColor TProperties::GetOriginalForegroundColor() const {
    const TPropValue& v = Props[Color];
    return v.IsInt() && OwnProps[Color] ? v.Int() : clNone;
}

BorderStyleType TProperties::GetBorderStyle() const {
    const TPropValue& v = Props[BorderStyle];
    return v.IsText() ? BorderStyleFromWord(v.Text()) : bssNone;
}

bool TProperties::BorderStyleNotBlank() const {
    // True for any text, including words BorderStyleFromWord does not know.
    return Props[BorderStyle].IsText();
}

// The font is built only on the first call and cached in TheFont. Every call returns a fresh copy
// that the caller owns, so changing the copy leaves the cache unchanged.
std::unique_ptr<TMyFont> TProperties::GetFont() {
    if (!TheFont) {
        ThtFontInfo info;
        GetSingleFontInfo(info);
        auto font = std::make_unique<TMyFont>();
        if (!info.Name.empty())
            font->SetName(info.Name);
        // Converts points to pixels and stores the result negated: 12 points at 96 pixels per inch
        // gives 16, stored as -16.
        font->SetHeight(-RoundToInt(ScreenPixelsPerInch * info.Size / 72));
        font->SetStyle(info.Style);
        font->bgColor = info.BGColor;
        font->SetColor(info.Color);
        font->SetCharset(info.CharSet);

        // Fonts are measured on one fixed 96 pixels-per-inch device.
        thread_local QImage device(1, 1, QImage::Format_ARGB32);
        // thread_local gives each thread its own one-pixel image and canvas. Release is called
        // once the metrics have been read.
        thread_local TCanvas canvas(&device, ScreenPixelsPerInch, ScreenPixelsPerInch);
        canvas.Font = *font;
        TEXTMETRIC tm;
        canvas.GetTextMetrics(tm);
        canvas.Release();
        // For example, tmHeight 19 with internal leading 3 gives EmSize 16 and ExSize 8. Both must
        // be set before the letter spacing below, which is converted with them.
        EmSize = tm.tmHeight - tm.tmInternalLeading;
        ExSize = EmSize / 2;
        font->tmHeight = tm.tmHeight;
        font->tmDescent = tm.tmDescent;
        font->tmExternalLeading = tm.tmExternalLeading;
        font->tmMaxCharWidth = tm.tmMaxCharWidth;
        font->tmAveCharWidth = tm.tmAveCharWidth;
        font->tmCharset = info.CharSet;

        // An integer spacing is used directly. "normal", or a value that is neither text nor
        // integer, gives 0. Other text is a length relative to EmSize.
        const TPropValue& ls = info.LetterSpacing;
        if (ls.IsInt())
            font->CharExtra = ls.Int();
        else if (!ls.IsText() || ls.Text() == "normal")
            font->CharExtra = 0;
        else
            font->CharExtra = LengthConv(ls.Text(), false, EmSize, EmSize, ExSize, 0);
        TheFont = std::move(font);
    }
    return std::make_unique<TMyFont>(*TheFont);
}

} // namespace kx
