// The two blocks that carry a table in the document: the TABLE element's box (margins, border,
// background, width request, alignment, float) around the table, and the block that holds a
// caption together with the table block.
#pragma once

#include "html/document/Block.h"
#include "html/document/HtmlTable.h"

#include <string>

namespace kx {

class TTableBlock : public TBlock {
public:
    // tableLevel is the nesting depth, 1 for an outermost table.
    TTableBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, ThtmlTable* aTable,
                TAttributeList& tableAttr, int tableLevel);
    TTableBlock(TSectionList* master, const TTableBlock& t);
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // Lays the block out from the left edge the floats leave (unless it floats itself).
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    void MinMaxWidth(TCanvas& canvas, int& min, int& max) override;
    // The table takes the position list's place of the block.
    void AddSectionsToList() override;
    // The raised frame of a table with a BORDER; a CSS border otherwise.
    void DrawBlockBorder(TCanvas& canvas, const TRect& oRect, const TRect& iRect) override;
    // The table's width for the width available; centres or right-aligns the block with its margin.
    int FindWidth(TCanvas& canvas, int aWidth, int aHeight, int autoCount) override;
    // The width of a table under or over a caption, paddings and borders included; extMarg is the
    // captioned block's side margins.
    int FindWidth1(TCanvas& canvas, int aWidth, int extMarg);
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

private:
    // The table's narrowest and widest widths.
    void TableMinMax(TCanvas& canvas, int& min, int& max);
    // The width of a table without a width request in a room of aWidth less ls and rs.
    int NaturalWidth(TCanvas& canvas, int aWidth, int ls, int rs);
    // Asks the table for a width request; the result is the width it can take.
    int RequestWidth(TCanvas& canvas, int request);
};

class TTableAndCaptionBlock : public TBlock {
public:
    TTableAndCaptionBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell,
                          TAttributeList& attributes, TTableBlock* aTableBlock);
    TTableAndCaptionBlock(TSectionList* master, const TTableAndCaptionBlock& t);
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // As wide as the table or the caption, whichever is wider; the table is centred in it.
    int FindWidth(TCanvas& canvas, int aWidth, int aHeight, int autoCount) override;
    void MinMaxWidth(TCanvas& canvas, int& min, int& max) override;
    int FindDocPos(int sourcePos, bool prev) override;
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
