/*
 * Builds the table model from parsed attributes and style properties: the table's border, padding,
 * spacing and border colours; each row's background, height request and page breaks; and each
 * cell's spans, width, height, padding, borders and background image. Attributes are read first
 * and properties after, so a style value can replace the attribute's value for the same field. As
 * cells are added through TCellList::Add, the row passes its height request to them and gathers
 * their page-break flags. Declared columns go into a list that is created on first use.
 */
#include "html/HtmlTable.h"

#include "html/SectionList.h"
#include "html/StyleList.h"
#include "html/StyleValues.h"
#include "platform/Bitmap.h"

#include <algorithm>

namespace kx {

namespace {

// A HEIGHT of a row or cell: a percentage (0 to 100) or pixels.
void ReadHeight(const TAttribute& a, int& pixels, int& percent) {
    // A '%' anywhere in the text makes it a percentage and only percent is written: "50%" gives 50
    // and "150%" is clamped to 100. Otherwise only pixels is written, so "40" gives 40.
    if (a.Text.find('%') != std::string::npos)
        percent = std::clamp(a.IntValue, 0, 100);
    else
        pixels = a.IntValue;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ThtmlTable

ThtmlTable::ThtmlTable(TSectionList* master, TAttributeList& attr, TProperties& prop) : TSectionBase(master) {
    for (int i = 0; i < attr.Count(); ++i) {
        const TAttribute& a = *attr[i];
        TColor c = 0;
        switch (a.Symbol) {
        case BorderSy:
            // A BORDER with empty text means a 1-pixel border; otherwise the value is clamped to
            // 0..100, so 250 gives 100.
            BorderWidth = a.Text.empty() ? 1 : std::clamp(a.IntValue, 0, 100);
            break;
        case CellPaddingSy:
            // Negative padding is ignored and the default of 1 stays; values above 50 become 50.
            if (a.IntValue >= 0)
                CellPadding = std::min(a.IntValue, 50);
            break;
        case CellSpacingSy:
            // -1 is accepted along with non-negative values, the same value the collapse rule
            // below sets; values above 40 become 40.
            if (a.IntValue >= -1)
                CellSpacing = std::min(a.IntValue, 40);
            break;
        case BorderColorSy:
            // Sets both edge colours. Attributes apply in list order, so a BORDERCOLORLIGHT or
            // BORDERCOLORDARK that comes later overrides one of them, and one that comes earlier
            // is overwritten.
            if (ColorFromString(a.Text, false, c)) {
                BorderColorLight = c;
                BorderColorDark = c;
            }
            break;
        case BorderColorLightSy:
            if (ColorFromString(a.Text, false, c))
                BorderColorLight = c;
            break;
        case BorderColorDarkSy:
            if (ColorFromString(a.Text, false, c))
                BorderColorDark = c;
            break;
        default:
            break;
        }
    }
    // A collapsing border model forces spacing to -1, whatever CELLSPACING said.
    if (prop.Collapse())
        CellSpacing = -1;
}

ThtmlTable::~ThtmlTable() = default;

void ThtmlTable::DoColumns(int width, bool asPercent, AlignmentType vAlign, const std::string& align) {
    // The list is created on the first declared column, so ColInfo stays nullptr for a table that
    // declares none.
    if (!ColInfo)
        ColInfo = std::make_unique<TFreeList<TColObj>>();
    auto col = std::make_unique<TColObj>();
    col->ColWidth = width;
    col->ColAsPercent = asPercent;
    col->ColVAlign = vAlign;
    col->ColAlign = align;
    ColInfo->Add(std::move(col));
}

// ---------------------------------------------------------------------------------------------
// TCellList

TCellList::TCellList(TAttributeList* attr, TProperties* prop) {
    if (attr) {
        for (int i = 0; i < attr->Count(); ++i) {
            const TAttribute& a = *(*attr)[i];
            switch (a.Symbol) {
            case BGColorSy:
                // BkGnd takes the parse result, so a colour string that does not parse clears the
                // flag.
                BkGnd = ColorFromString(a.Text, false, BkColor);
                break;
            case BackgroundSy:
                BkImage = a.Text;
                break;
            case HeightSy:
                ReadHeight(a, SpecRowHeight, SpecRowHeightPercent);
                break;
            default:
                break;
            }
        }
    }
    if (prop) {
        const TColor bg = prop->GetBackgroundColor();
        // A style background colour other than clNone replaces the BGCOLOR attribute's colour.
        if (bg != clNone) {
            BkGnd = true;
            BkColor = bg;
        }
        std::string image;
        if (prop->GetBackgroundImage(image))
            BkImage = image;
        // The background position is read only when there is an image, from either the BACKGROUND
        // attribute or the style.
        if (!BkImage.empty())
            prop->GetBackgroundPos(prop->EmSize, prop->ExSize, APRec);
        prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    }
}

void TCellList::Add(std::unique_ptr<TCellObj> cellObj) {
    if (cellObj) {
        // These flags only accumulate: once any cell asks for a break or to stay intact, the row
        // keeps that flag.
        BreakBefore = BreakBefore || cellObj->BreakBefore;
        BreakAfter = BreakAfter || cellObj->BreakAfter;
        KeepIntact = KeepIntact || cellObj->KeepIntact;
        // A pixel row height takes precedence over a percentage one. The cell keeps the larger of
        // its own value and the row's, so a row height of 30 and a cell height of 20 give the cell
        // 30.
        if (SpecRowHeight > 0)
            cellObj->SpecHt = std::max(SpecRowHeight, cellObj->SpecHt);
        else if (SpecRowHeightPercent > 0)
            cellObj->SpecHtPercent = std::max(SpecRowHeightPercent, cellObj->SpecHtPercent);
    }
    // A null cell is still appended and holds its place in the row.
    TFreeList<TCellObj>::Add(std::move(cellObj));
}

// ---------------------------------------------------------------------------------------------
// TCellObj

TCellObj::TCellObj(TSectionList* master, AlignmentType aVAlign, TAttributeList* attr, TProperties* prop)
    : VAlign(aVAlign), Cell(std::make_unique<TCell>(master)) {
    if (attr) {
        for (int i = 0; i < attr->Count(); ++i) {
            const TAttribute& a = *(*attr)[i];
            switch (a.Symbol) {
            case BGColorSy:
                Cell->BkGnd = ColorFromString(a.Text, false, Cell->BkColor);
                break;
            case BackgroundSy:
                BkImageName = a.Text;
                break;
            case ColSpanSy:
                // Spans of 1 or less keep the default of 1; larger spans are capped so the grid
                // stays bounded.
                if (a.IntValue > 1)
                    ColSpan = std::min(a.IntValue, MaxColSpan);
                break;
            case RowSpanSy:
                if (a.IntValue > 1)
                    RowSpan = std::min(a.IntValue, MaxRowSpan);
                break;
            case WidthSy:
                // A pixel width must be positive. A percentage from 1 to 100 is stored per mille,
                // so 25% gives WidthAttr 250 with AsPercent set. An out-of-range value leaves the
                // earlier width.
                if (a.Text.find('%') == std::string::npos) {
                    if (a.IntValue > 0) {
                        WidthAttr = a.IntValue;
                        AsPercent = false;
                    }
                } else if (a.IntValue >= 1 && a.IntValue <= 100) {
                    WidthAttr = a.IntValue * 10;
                    AsPercent = true;
                }
                break;
            case HeightSy:
                ReadHeight(a, SpecHt, SpecHtPercent);
                break;
            default:
                break;
            }
        }
    }
    if (prop) {
        AlignmentType align = ANone;
        // Only top, middle or bottom from the style replaces the vertical alignment passed in.
        if (prop->GetVertAlign(align) && (align == ATop || align == AMiddle || align == ABottom))
            VAlign = align;
        (void)prop->GetFont();
        prop->GetVMarginArray(MargArrayO);
        EmSize = prop->EmSize;
        ExSize = prop->ExSize;
        int autoCount = 0;
        ConvMargArray(MargArrayO, 100, 100, EmSize, ExSize, bssNone, autoCount, MargArray);
        const int cssWidth = MargArray[MI(Width)];
        if (cssWidth > 0) {
            const TPropValue& w = MargArrayO[MI(Width)];
            if (w.IsText() && w.Text().find('%') != std::string::npos) {
                // A style percentage of 100 or more is ignored, and any WIDTH attribute stays.
                if (cssWidth < 100) {
                    WidthAttr = cssWidth * 10;
                    AsPercent = true;
                }
            } else {
                WidthAttr = cssWidth;
                AsPercent = false;
            }
        }
        if (MargArray[MI(Height)] > 0)
            SpecHt = MargArray[MI(Height)];
        const TColor bg = prop->GetBackgroundColor();
        if (bg != clNone) {
            Cell->BkGnd = true;
            Cell->BkColor = bg;
        }
        std::string image;
        if (prop->GetBackgroundImage(image))
            BkImageName = image;
        HasBorderStyle = prop->GetBorderStyle();
        TMarginArray pads{};
        ConvMargArrayForCellPadding(MargArrayO, EmSize, ExSize, pads);
        PadTop = pads[MI(PaddingTop)];
        PadRight = pads[MI(PaddingRight)];
        PadBottom = pads[MI(PaddingBottom)];
        PadLeft = pads[MI(PaddingLeft)];
        // Border widths count only when the style gives a border style; otherwise they stay 0.
        if (HasBorderStyle != bssNone) {
            BrdTop = MargArray[MI(BorderTopWidth)];
            BrdRight = MargArray[MI(BorderRightWidth)];
            BrdBottom = MargArray[MI(BorderBottomWidth)];
            BrdLeft = MargArray[MI(BorderLeftWidth)];
        }
        prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    }
    // The image object is made only after both the attribute and the style have set the name. Its
    // position comes from the style when there is one.
    if (!BkImageName.empty()) {
        BGImage = std::make_unique<TImageObj>(master, BkImageName);
        if (prop)
            prop->GetBackgroundPos(EmSize, ExSize, PRec);
    }
}

TCellObj::~TCellObj() = default;

} // namespace kx
