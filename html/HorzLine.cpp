/*
 * Turns an HR element's tag attributes into the rule's thickness, colour, alignment and shading.
 * The width, thickness and colour are also written into the element's properties. The element's
 * own style is read last, so its foreground colour and text-align override the COLOR and ALIGN
 * attributes.
 */
#include "html/HorzLine.h"

#include "html/StyleList.h"

namespace kx {

THorzLine::THorzLine(TSectionList* aMasterList, TAttributeList& l, TProperties& prop)
    : TSectionBase(aMasterList) {
    for (int i = 0; i < l.Count(); ++i) {
        const TAttribute& a = *l[i];
        switch (a.Symbol) {
        case SizeSy:
            // A SIZE outside 1..20 is ignored and the default thickness of 2 stays.
            if (a.IntValue >= 1 && a.IntValue <= 20)
                VSize = a.IntValue;
            break;
        case WidthSy:
            if (a.IntValue > 0) {
                // A WIDTH whose text has '%' is stored as a percentage string, so 50% gives "50%"
                // and 150% is dropped; without '%' the number is a pixel width.
                if (a.Text.find('%') != std::string::npos) {
                    if (a.IntValue <= 100)
                        prop.Assign(TPropValue(std::to_string(a.IntValue) + "%"), PropIndices::Width);
                } else {
                    prop.Assign(TPropValue(a.IntValue), PropIndices::Width);
                }
            }
            break;
        case ColorSy: {
            TColor c = 0;
            if (ColorFromString(a.Text, false, c)) {
                Color = c;
                prop.Assign(TPropValue(int(c)), PropIndices::Color);
            }
            break;
        }
        case AlignSy: {
            // Only the first ten characters are compared, after lowering ASCII case; "center" or
            // any other value leaves the default centred alignment.
            const std::string s = LowerAscii(a.Text.substr(0, 10));
            if (s == "left")
                Align = JustifyType::Left;
            else if (s == "right")
                Align = JustifyType::Right;
            break;
        }
        case NoShadeSy:
            NoShade = true;
            break;
        default:
            break;
        }
    }
    // The height is assigned after the loop, so it carries the last valid SIZE, or 2 when none was
    // valid.
    prop.Assign(TPropValue(VSize), PropIndices::Height);
    const TColor own = prop.GetOriginalForegroundColor();
    if (own != clNone)
        Color = own;
    // Only a text-align set on the element itself counts here, and it may also choose centred.
    if (prop.OwnProps[TextAlign]) {
        const std::string s = prop.Props[TextAlign].AsText();
        if (s == "left")
            Align = JustifyType::Left;
        else if (s == "right")
            Align = JustifyType::Right;
        else if (s == "center")
            Align = JustifyType::Centered;
    }
}

} // namespace kx
