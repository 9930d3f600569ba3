// The table model: the table section with its rows and column specifications, one row of cells,
// and one table cell with its box values around the cell that holds its content. The builder makes
// them; the layout fills the grid and computes the columns and rows.
#pragma once

#include "html/Cell.h"
#include "html/ImageObj.h"
#include "html/SectionBase.h"
#include "html/StyleProps.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

// One declared column (COL, COLGROUP).
class TColObj {
public:
    int ColWidth = 0; // pixels, or per mille with the percent flag
    bool ColAsPercent = false;
    AlignmentType ColVAlign = ANone;
    std::string ColAlign; // lower case; empty for none
};

// Limits of the spans a cell may ask for (so that the grid stays bounded).
constexpr int MaxColSpan = 1000;
constexpr int MaxRowSpan = 65534;

class TCellObj {
public:
    // A cell of a TD or TH element; with no attributes and properties, a placeholder.
    TCellObj(TSectionList* master, AlignmentType aVAlign, TAttributeList* attr, TProperties* prop);
    ~TCellObj();
    TCellObj(const TCellObj&) = delete;
    TCellObj& operator=(const TCellObj&) = delete;

    int ColSpan = 1;
    int RowSpan = 1;
    int Wd = 0;
    int Ht = 0;
    int VSize = 0;
    int SpecHt = 0;
    int SpecHtPercent = 0;
    int YIndent = 0;
    AlignmentType VAlign;
    int WidthAttr = 0; // pixels, or per mille with AsPercent
    bool AsPercent = false;
    int EmSize = 0;
    int ExSize = 0;
    PtPositionRec PRec{};
    int PadTop = -1, PadRight = -1, PadBottom = -1, PadLeft = -1;
    int BrdTop = 0, BrdRight = 0, BrdBottom = 0, BrdLeft = 0;
    int HzSpace = 0;
    int VrSpace = 0;
    BorderStyleType HasBorderStyle = bssNone;
    std::unique_ptr<TCell> Cell;
    bool NeedDoImageStuff = false;
    std::string BkImageName; // the BACKGROUND attribute or the style's image
    std::unique_ptr<TImageObj> BGImage;
    std::unique_ptr<TBitmap> TiledImage;
    std::unique_ptr<TBitmap> TiledMask;
    std::unique_ptr<TBitmap> FullBG;
    TMarginArray MargArray{};
    TVMarginArray MargArrayO;
    bool NoMask = false;
    bool BreakBefore = false;
    bool BreakAfter = false;
    bool KeepIntact = false;
};

// One row: an owning list of cells (an entry may be nullptr).
class TCellList : public TFreeList<TCellObj> {
public:
    TCellList(TAttributeList* attr, TProperties* prop);
    int RowHeight = 0;
    int SpecRowHeight = 0;
    int SpecRowHeightPercent = 0;
    int RowSpanHeight = 0;
    bool BkGnd = false;
    TColor BkColor = clNone;
    std::string BkImage;
    PtPositionRec APRec{};
    bool BreakBefore = false;
    bool BreakAfter = false;
    bool KeepIntact = false;
    // Appends a cell (nullptr allowed); the row's height request and page breaks pass to it.
    void Add(std::unique_ptr<TCellObj> cellObj);
};

class ThtmlTable : public TSectionBase {
public:
    ThtmlTable(TSectionList* master, TAttributeList& attr, TProperties& prop);
    ~ThtmlTable() override;

    TFreeList<TCellList> Rows;
    bool Initialized = false;
    int BorderWidth = 0;
    int NumCols = 0;
    int TableWidth = 0;
    int tblWidthAttr = 0;
    bool UseAbsolute = false;
    int TableHeight = 0;
    int CellPadding = 1;
    int CellSpacing = 2;
    TColor BorderColorLight = clBtnHighlight;
    TColor BorderColorDark = clBtnShadow;
    int DrawX = 0;
    int DrawY = 0;
    bool BkGnd = false;
    TColor BkColor = clNone;
    std::unique_ptr<TFreeList<TColObj>> ColInfo; // the declared columns; nullptr when none
    int WidthStamp = -1;
    std::vector<int> Widths;
    std::vector<int> MaxWidths;
    std::vector<int> MinWidths;
    std::vector<int> Heights;
    std::vector<int> Percents;

    // Appends a declared column.
    void DoColumns(int width, bool asPercent, AlignmentType vAlign, const std::string& align);
};

} // namespace kx
