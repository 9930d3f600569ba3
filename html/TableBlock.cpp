/*
 * Builds the box of a TABLE element and the block that holds a caption together with that table,
 * from the style properties and the element's attributes. The TTableBlock constructor lets the
 * base block read the style first. It then applies the attributes wherever style left a value
 * unset, and gives the box an outset border of the table's border width when style sets no border
 * style. Last, it converts the box values, turns a pixel width into a content width and collapses
 * the margins. The caption holder starts from the table block's justification and vertical
 * margins, and can hand its ID back to the table block.
 */
#include "html/TableBlock.h"

#include "html/SectionList.h"
#include "html/StyleList.h"
#include "html/StyleValues.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// The ALIGN of a TABLE: CENTER centres the table, LEFT and RIGHT make it float unless it already does.
void ReadTableAlign(const std::string& text, JustifyType& justify, AlignmentType& floatLR) {
    // The text is compared upper-cased, so "center" and "Center" also centre the table.
    const std::string s = UpperAscii(text);
    if (s == "CENTER")
        justify = JustifyType::Centered;
    else if (s == "LEFT" && floatLR == ANone)
        floatLR = ALeft;
    else if (s == "RIGHT" && floatLR == ANone)
        floatLR = ARight;
}

} // namespace

TTableBlock::TTableBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, ThtmlTable* aTable,
                         TAttributeList& tableAttr, int tableLevel)
    : TBlock(master, prop, anOwnerCell, &tableAttr, TRole::Table), Table(aTable) {
    std::string styleImage;
    // The base block already made BGImage from style, so the BACKGROUND attribute counts only when
    // style gave no image.
    const bool styleGaveImage = prop.GetBackgroundImage(styleImage) && !styleImage.empty();
    for (int i = 0; i < tableAttr.Count(); ++i) {
        const TAttribute& a = *tableAttr[i];
        switch (a.Symbol) {
        case AlignSy:
            ReadTableAlign(a.Text, Justify, FloatLR);
            break;
        case BGColorSy:
            BkGnd = ColorFromString(a.Text, false, BkColor);
            break;
        case BackgroundSy:
            if (!styleGaveImage && !a.Text.empty()) {
                BGImage = std::make_unique<TImageObj>(master, a.Text);
                // An attribute background starts at offset 0 on both axes.
                BGPos[0] = PositionRec{PositionRec::pDim, 0, true, false};
                BGPos[1] = PositionRec{PositionRec::pDim, 0, true, false};
            }
            break;
        case WidthSy:
            if (a.Text.find('%') == std::string::npos) {
                WidthAttr = a.IntValue;
            } else {
                // Percentages are kept per mille: WIDTH="50%" gives 500. A percentage outside
                // 1..100 marks AsPercent but leaves WidthAttr as it was.
                AsPercent = true;
                if (a.IntValue >= 1 && a.IntValue <= 100)
                    WidthAttr = a.IntValue * 10;
            }
            break;
        case HeightSy: {
            const TPropValue& h = MargArrayO[MI(Height)];
            // IntNull marks a height that style left unset; only then does the HEIGHT attribute
            // apply.
            if (h.IsInt() && h.Int() == IntNull)
                MargArrayO[MI(Height)] = TPropValue(a.Text);
            break;
        }
        case HSpaceSy:
            HSpace = std::min(40, std::abs(a.IntValue));
            break;
        case VSpaceSy:
            VSpace = std::min(200, std::abs(a.IntValue));
            break;
        default:
            break;
        }
    }
    {
        const TPropValue& h = MargArrayO[MI(Height)];
        // A nested table (level 2 or deeper) has any percentage height replaced by 0.
        if (tableLevel >= 2 && h.IsText() && h.Text().find('%') != std::string::npos)
            MargArrayO[MI(Height)] = TPropValue(0);
    }
    // If style sets any side's border style, the BORDER width and outset style are not applied.
    bool noCssBorder = true;
    for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i)
        if (MargArrayO[MI(i)].AsInt(0) != bssNone)
            noCssBorder = false;
    if (Table && Table->BorderWidth >= 1 && noCssBorder) {
        for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i)
            MargArrayO[MI(i)] = TPropValue(Table->BorderWidth);
        for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i)
            MargArrayO[MI(i)] = TPropValue(int(bssOutset));
        TableBorder = true;
    }
    int autoCount = 0;
    ConvMargArray(MargArrayO, 100, 100, EmSize, ExSize, BlockBorderStyle, autoCount, MargArray);
    const int cssWidth = MargArray[MI(Width)];
    if (cssWidth > 0) {
        const TPropValue& w = MargArrayO[MI(Width)];
        if (w.IsText() && w.Text().find('%') != std::string::npos) {
            AsPercent = true;
            WidthAttr = std::min(1000, cssWidth * 10);
        } else {
            // A pixel width counts borders and paddings. For example, width 300 with 1-pixel
            // borders and 4-pixel paddings leaves 290 for the content, stored in both arrays.
            WidthAttr = cssWidth;
            const int inner = cssWidth - MargArray[MI(BorderLeftWidth)] - MargArray[MI(BorderRightWidth)] -
                              MargArray[MI(PaddingLeft)] - MargArray[MI(PaddingRight)];
            MargArray[MI(Width)] = inner;
            MargArrayO[MI(Width)] = TPropValue(inner);
            AsPercent = false;
        }
    }
    // The base constructor skips this for tables, so the collapse uses the margins settled above.
    CollapseMargins();
    // ALIGN may have made the table float after the base constructor set the z index, so the check
    // is repeated.
    if (FloatLR != ANone && ZIndex == 0)
        ZIndex = 1;
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell,
                                             TAttributeList& attributes, TTableBlock* aTableBlock)
    : TBlock(master, prop, anOwnerCell, &attributes, TRole::TableAndCaption), TableBlock(aTableBlock),
      Justify(aTableBlock ? aTableBlock->Justify : JustifyType::NoJustify) {
    if (const TAttribute* a = attributes.Find(AlignSy))
        ReadTableAlign(a->Text, Justify, FloatLR);
    if (const TAttribute* id = attributes.Find(IDSy))
        TableID = id->Text;
    if (TableBlock) {
        // The holder takes the table's top and bottom margins.
        MargArray[MI(MarginTop)] = TableBlock->MargArray[MI(MarginTop)];
        MargArray[MI(MarginBottom)] = TableBlock->MargArray[MI(MarginBottom)];
    }
    // This replaces the tag.class value that the base constructor built.
    TagClass = "TableAndCaption.";
}

void TTableAndCaptionBlock::SetCaptionBlock(TBlock* value) {
    CaptionBlock = value;
    // The table block learns it has a caption.
    if (TableBlock)
        TableBlock->HasCaption = true;
}

void TTableAndCaptionBlock::CancelUsage() {
    // Nothing happens when the ID is empty, there is no document root, or there is no table block.
    if (!TableID.empty() && ParentSectionList && TableBlock)
        ParentSectionList->IDNameList.AddObject(TableID, TableBlock);
}

} // namespace kx
