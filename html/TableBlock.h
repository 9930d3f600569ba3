// The two blocks that carry a table in the document: the TABLE element's box (margins, border,
// background, width request, alignment, float) around the table, and the block that holds a
// caption together with the table block.
#pragma once

#include "html/Block.h"
#include "html/HtmlTable.h"

#include <string>

namespace kx {

class TTableBlock : public TBlock {
public:
    // tableLevel is the nesting depth, 1 for an outermost table.
    TTableBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, ThtmlTable* aTable,
                TAttributeList& tableAttr, int tableLevel);
    ThtmlTable* Table; // the first section of the block's cell
    int WidthAttr = 0; // pixels, or per mille with AsPercent
    bool AsPercent = false;
    TColor BkColor = clNone;
    bool BkGnd = false;
    int HSpace = 0;
    int VSpace = 0;
    bool HasCaption = false;
    bool TableBorder = false;
    JustifyType Justify = JustifyType::NoJustify;
    int TableIndent = 0;
};

class TTableAndCaptionBlock : public TBlock {
public:
    TTableAndCaptionBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell,
                          TAttributeList& attributes, TTableBlock* aTableBlock);
    bool TopCaption = true;
    TTableBlock* TableBlock;
    TBlock* CaptionBlock = nullptr;
    JustifyType Justify;
    std::string TableID;

    void SetCaptionBlock(TBlock* value);
    // The table has no caption after all and this block is dropped: the table's id names the table
    // block again.
    void CancelUsage();
};

} // namespace kx
