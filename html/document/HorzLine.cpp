/*
 * Parses, lays out and paints horizontal rules, and lets a TPage section end a printed page early.
 * The THorzLine constructor reads the element's attributes into its own fields and into the style
 * properties, then lets the style's own colour and text-align override them. DrawLogic places the
 * rule at the current y between the indents and reserves VSize pixels. Draw1 paints it in
 * coordinates shifted by the root list's YOff. TPage draws nothing; when printing, it can move the
 * root list's shared PageBottom up to its own position.
 */
#include "html/document/HorzLine.h"

#include "html/document/IndentManager.h"
#include "html/document/SectionList.h"
#include "html/styles/StyleList.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>

namespace kx {

THorzLine::THorzLine(TSectionList* aMasterList, TAttributeList& l, TProperties& prop)
    : TSectionBase(aMasterList) {
    for (int i = 0; i < l.Count(); ++i) {
        const TAttribute& a = *l[i];
        switch (a.Symbol) {
        case SizeSy:
            // A SIZE outside 1..20 is ignored and VSize keeps its default.
            if (a.IntValue >= 1 && a.IntValue <= 20)
                VSize = a.IntValue;
            break;
        case WidthSy:
            if (a.IntValue > 0) {
                // A WIDTH containing '%' becomes a percentage width if it is at most 100;
                // otherwise the number is a width in pixels.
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
            // Only the first 10 characters are compared, and only left and right are taken here;
            // centered comes only from text-align below.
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
    prop.Assign(TPropValue(VSize), PropIndices::Height);
    // A foreground colour set by the style overrides the COLOR attribute.
    const TColor own = prop.GetOriginalForegroundColor();
    if (own != clNone)
        Color = own;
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

THorzLine::THorzLine(TSectionList* aMasterList, const THorzLine& t)
    : TSectionBase(aMasterList, t), VSize(t.VSize), Color(t.Color), Align(t.Align), NoShade(t.NoShade) {}

std::unique_ptr<TSectionBase> THorzLine::Clone(TSectionList* aMasterList) const {
    return std::make_unique<THorzLine>(aMasterList, *this);
}

void THorzLine::CopyToClipboard() {
    // In copied text a rule becomes an empty line.
    if (ParentSectionList && ParentSectionList->CB)
        ParentSectionList->CB->AddTextCR(u"", 0);
}

int THorzLine::DrawLogic(TCanvas& /*canvas*/, int x, int y, int /*xRef*/, int /*yRef*/, int aWidth,
                         int /*aHeight*/, int /*blHt*/, IndentManager& iMgr, int& maxWidth, int& curs) {
    YDraw = y;
    ContentTop = y;
    DrawTop = y;
    StartCurs = curs;
    // Example: x=10, left indent 30, aWidth=500, right side 400 gives Indent 30 and Width min(480,
    // 370) = 370.
    Indent = std::max(x, iMgr.LeftIndent(y));
    Width = std::min(x + aWidth - Indent, iMgr.RightSide(y) - Indent);
    maxWidth = Width;
    SectionHeight = VSize;
    DrawHeight = VSize;
    ContentBot = y + VSize;
    DrawBot = y + VSize;
    return VSize;
}

int THorzLine::Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int /*x*/, int /*xRef*/,
                     int /*yRef*/) {
    const int result = YDraw + SectionHeight;
    TSectionList* root = ParentSectionList;
    if (!root)
        return result;
    const int yo = YDraw - root->YOff;
    // A rule wholly outside aRect, or starting below the current page's bottom when printing, is
    // skipped, but its bottom is still returned.
    if (yo + SectionHeight < aRect.Top || yo >= aRect.Bottom || (root->Printing && YDraw >= root->PageBottom))
        return result;
    const int left = iMgr.LfEdge + Indent;
    const int right = left + Width - 1;
    const TPen savedPen = canvas.Pen;
    const TBrush savedBrush = canvas.Brush;
    // Without a colour the rule is a bevel: the light pen draws the right and bottom edges, the
    // dark pen the left and top. NoShade or a monochrome printer makes both black; printing or a
    // white background makes the light edge silver.
    if (Color == clNone) {
        TColor light = clBtnHighlight, dark = clBtnShadow;
        const bool monoPrinter = root->Printing && MonochromeDevice(canvas);
        const TColor bg = root->Background;
        const bool whiteBackground = (bg & 0xFFFFFF) == 0xFFFFFF ||
                                     (bg == clWindow && (GetSysColor(COLOR_WINDOW) & 0xFFFFFF) == 0xFFFFFF);
        if (NoShade || monoPrinter) {
            light = clBlack;
            dark = clBlack;
        } else if (root->Printing || whiteBackground) {
            light = clSilver;
        }
        canvas.Pen.SetStyle(psSolid);
        canvas.Pen.SetWidth(1);
        canvas.Pen.SetColor(light);
        canvas.MoveTo(right, yo);
        canvas.LineTo(right, yo + SectionHeight - 1);
        canvas.LineTo(left, yo + SectionHeight - 1);
        canvas.Pen.SetColor(dark);
        canvas.LineTo(left, yo);
        canvas.LineTo(right, yo);
    } else {
        canvas.Brush.SetColor(Color | PaletteRelative);
        canvas.Brush.SetStyle(bsSolid);
        // FillRect excludes its right edge, hence right + 1.
        canvas.FillRect(TRect{left, yo, right + 1, yo + SectionHeight});
    }
    canvas.Brush = savedBrush;
    canvas.Pen = savedPen;
    // Records that something has been drawn on the current page.
    root->FirstPageItem = false;
    return result;
}

std::unique_ptr<TSectionBase> TPage::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TPage>(aMasterList, *this);
}

int TPage::Draw1(TCanvas& /*canvas*/, const TRect& aRect, IndentManager& /*iMgr*/, int /*x*/, int /*xRef*/,
                 int /*yRef*/) {
    TSectionList* root = ParentSectionList;
    if (root && root->Printing)
        root->PageBottom = PageEndAbove(aRect, root->PageBottom);
    return YDraw + SectionHeight;
}

int TPage::PageEndAbove(const TRect& aRect, int bottom) {
    const TSectionList* root = ParentSectionList;
    if (!root)
        return bottom;
    const int yo = YDraw - root->YOff;
    // Example: Top=0, Bottom=1000, YOff=0, YDraw=600, bottom=900 gives 600; with Top=598 the
    // 5-pixel margin fails and 900 is kept.
    return aRect.Top + 5 < yo && yo < aRect.Bottom && YDraw < bottom ? YDraw : bottom;
}

} // namespace kx
