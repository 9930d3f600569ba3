// The table model: the table section with its rows and column specifications, one row of cells,
// and one table cell with its box values around the cell that holds its content. The builder makes
// them; the layout fills the grid and computes the columns and rows.
#pragma once

#include "html/document/Cell.h"
#include "html/document/ImageObj.h"
#include "html/document/SectionBase.h"
#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"
#include "platform/graphics/Color.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class IndentManager;
class TCanvas;

// Per column or per row integers of a table: widths, heights, percentages.
using IntArray = std::vector<int>;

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
    // A copy for another document root; the background only when that root prints table
    // backgrounds.
    TCellObj(TSectionList* master, const TCellObj& t);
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

    // Fills the paddings not given with the table's, gives the cell a frame of at least 1 pixel in
    // a bordered table (unless CSS styles its border), and takes the row's background image.
    void InitializeCell(int tablePadding, const std::string& bkImageName, const PtPositionRec& aPRec,
                        bool border);
    // Places the content at its vertical alignment in the box the row heights gave.
    void DrawLogic2(TCanvas& canvas, int y, int cellSpacing, int& curs);
    // Paints the background, the content (clipped to the box) and the frame.
    void Draw(TCanvas& canvas, const TRect& aRect, int x, int y, int cellSpacing, bool border, TColor light,
              TColor dark);
};

// One row: an owning list of cells (an entry may be nullptr).
class TCellList : public TFreeList<TCellObj> {
public:
    TCellList(TAttributeList* attr, TProperties* prop);
    // A copy for another document root: the page breaks and a copy of every cell.
    TCellList(TSectionList* master, const TCellList& t);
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
    // Cells without a background of their own take the row's colour.
    void InitializeRow();
    // Lays out the content of the cells that span `span` rows at the column widths; returns the
    // tallest of them. desired gets the height the row would like, heightAsked whether a cell asks for a
    // height, more whether a cell spans more rows than `span`.
    int DrawLogic1(TCanvas& canvas, const IntArray& widths, int span, int cellSpacing, int aHeight,
                   int& desired, bool& heightAsked, bool& more);
    void DrawLogic2(TCanvas& canvas, int y, int cellSpacing, int& curs);
    // Inserts n placeholders at index at, each spanning rowSpan rows.
    void InsertPlaceholders(int at, int n, int rowSpan);
    // Draws the row at y unless a printed page must end before it; returns the y below the row.
    int Draw(TCanvas& canvas, TSectionList& master, const TRect& aRect, const IntArray& widths, int x, int y,
             int yOffset, int cellSpacing, bool border, TColor light, TColor dark, int myRow);
    // For the row at y on a printed page that ends at bottom: its page-break rules, then what its
    // cells would cut (TSectionBase::PageEndAbove).
    int PageEndAbove(const TRect& aRect, int y, int yOffset, int cellSpacing, int myRow, int bottom);

private:
    // The row's page-break rules (break before, keep together, break after, a row low on the page
    // that fits on the next one).
    TPageRule PageRule(const TRect& aRect, int y, int yOffset, int cellSpacing, int myRow, int bottom) const;
    // Whether the cells of the row at y reach the page.
    bool CellsReach(const TRect& aRect, int y, int yOffset, int bottom) const;
};

class ThtmlTable : public TSectionBase {
public:
    ThtmlTable(TSectionList* master, TAttributeList& attr, TProperties& prop);
    // A copy for another document root: the rows, the grid and the table's settings; widths and
    // heights are computed again.
    ThtmlTable(TSectionList* master, const ThtmlTable& t);
    ~ThtmlTable() override;

    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // Column widths for the width the indent manager leaves, row heights, and (while the outermost
    // table places its cells) the cells' contents.
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    // What the rows that reach the page would make of its end: each row's page-break rules judged
    // against bottom (a kept row that bottom would cut goes to the next page, with the rows that its
    // cells span), and the lines of the cells that the page's edge would cut. The rows above the
    // highest of these places stay on the page: their lines that start above it print whole.
    int PageEndAbove(const TRect& aRect, int bottom) override;
    void MinMaxWidth(TCanvas& canvas, int& min, int& max) override;
    // Points are answered by the cell whose box holds them (nothing between cells); the other
    // questions go through the cells in row order.
    TguResultSet GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                        TImageFormControlObj*& formControl, std::string& aTitle) override;
    bool PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) override;
    int FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) override;
    int FindString(int from, const std::u16string& toFind, bool matchCase) override;
    int FindStringR(int from, const std::u16string& toFind, bool matchCase) override;
    int FindSourcePos(int docPos) override;
    int FindDocPos(int sourcePos, bool prev) override;
    bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) override;
    bool GetChAtPos(int pos, char16_t& ch, TIDObject*& obj) override;
    void CopyToClipboard() override;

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
    IntArray Widths;
    IntArray MaxWidths;
    IntArray MinWidths;
    IntArray Heights;
    IntArray Percents;

    // Appends a declared column.
    void DoColumns(int width, bool asPercent, AlignmentType vAlign, const std::string& align);
    // Fills the grid once: spans are clipped to the rows there are, positions covered by a span
    // get placeholders, cells get the table's padding, border and background, declared columns
    // give their widths to their cells.
    void AddDummyCells();
    // Per column, the narrowest and widest width when cells ask for pixel widths; returns the sums.
    void GetMinMaxAbs(TCanvas& canvas, int& totalMinWidth, int& totalMaxWidth);
    // Column widths for a width w between the sums of the narrowest and the widest widths.
    void GetWidthsAbs(TCanvas& canvas, int w);
    // Per column, the narrowest and widest width and the percentage asked for, pixel requests
    // taken as parts of theWidth; returns the sums.
    void GetWidths(TCanvas& canvas, int& totalMinWidth, int& totalMaxWidth, int theWidth);
    // Column widths of a table with a width of its own, theWidth above the sum of narrowest widths.
    void TableSpecifiedAndWillFit(int theWidth);
    // Column widths of a table without a width of its own, theWidth above the sum of narrowest widths.
    void TableNotSpecifiedAndWillFit(int totalMinWidth, int totalMaxWidth, int theWidth);
    // The row heights for the column widths; aHeight is the height of the enclosing box.
    void FindRowHeights(TCanvas& canvas, int aHeight);
    // Draws the rows with their top at y. A printed page whose end crosses the table ends where
    // PageEndAbove places it, so that each line prints whole on one page and a kept row moves only
    // itself and the rows its cells span.
    void DrawTable(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int y);

private:
    // The content of the cell whose box holds the point; nullptr between cells and outside.
    TCell* CellAtPoint(int x, int y);
    // fn(cell content) for the cells in row order (rows and cells reversed when backwards) until
    // it returns true; true when it did.
    template <class Fn> bool AnyCell(bool backwards, Fn fn);
    // Calls fn(cell, column) for every owner of columns (a column span of 1 or more) with the
    // given column span.
    template <class Fn> void ForCellsOfSpan(int span, Fn fn);
    // The column spans that occur, in increasing order.
    IntArray ColSpans() const;
};

} // namespace kx
