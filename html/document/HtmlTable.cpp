/*
 * Builds the model of an HTML table. The table reads its border, padding, spacing and border
 * colours. Rows read backgrounds, heights and page breaks, and cells read spans, widths, heights,
 * paddings and borders. Each reads the attributes first and then the style, whose values replace
 * the attributes' where the style sets them. AddDummyCells then, once only, turns the rows into a
 * rectangular grid. It inserts placeholder cells (ColSpan 0) to the right of column-spanning cells
 * and below row-spanning ones, paid from a shared budget, applies declared column widths and sizes
 * the per-column arrays. The copy constructors rebuild rows and cells for another section list and
 * carry backgrounds over only when that list prints table backgrounds.
 */
#include "html/document/HtmlTable.h"

#include "html/document/SectionList.h"
#include "html/styles/StyleList.h"
#include "html/styles/StyleValues.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>

namespace kx {

namespace {

// A HEIGHT of a row or cell: a percentage (0 to 100) or pixels.
void ReadHeight(const TAttribute& a, int& pixels, int& percent) {
    // Any '%' makes the value a percentage clamped to 0..100, so 150% gives 100. Otherwise
    // IntValue is taken as pixels unchanged. Only one output is written, so the other keeps its
    // earlier value.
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
            // BORDER without a value means 1; otherwise the value is clamped to 0..100.
            BorderWidth = a.Text.empty() ? 1 : std::clamp(a.IntValue, 0, 100);
            break;
        case CellPaddingSy:
            // Negative padding is ignored, and values above 50 become 50.
            if (a.IntValue >= 0)
                CellPadding = std::min(a.IntValue, 50);
            break;
        case CellSpacingSy:
            // Values from -1 to 40 are accepted, and larger ones become 40.
            if (a.IntValue >= -1)
                CellSpacing = std::min(a.IntValue, 40);
            break;
        case BorderColorSy:
            // BORDERCOLOR sets both shades. A later BORDERCOLORLIGHT or BORDERCOLORDARK in the
            // list overrides one of them.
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
    // A collapsed border model forces -1 whatever CELLSPACING said.
    if (prop.Collapse())
        CellSpacing = -1;
}

ThtmlTable::ThtmlTable(TSectionList* master, const ThtmlTable& t)
    : TSectionBase(master, t), Initialized(t.Initialized), BorderWidth(t.BorderWidth), NumCols(t.NumCols),
      TableWidth(t.TableWidth), tblWidthAttr(t.tblWidthAttr), UseAbsolute(t.UseAbsolute),
      TableHeight(t.TableHeight), CellPadding(t.CellPadding), CellSpacing(t.CellSpacing),
      BorderColorLight(t.BorderColorLight), BorderColorDark(t.BorderColorDark) {
    // Rows are copied through TCellList's copy constructor, which keeps empty cell slots empty.
    for (int i = 0; i < t.Rows.Count(); ++i)
        Rows.Add(std::make_unique<TCellList>(master, *t.Rows[i]));
    // The declared columns are still needed when the grid was not filled yet.
    if (t.ColInfo) {
        ColInfo = std::make_unique<TFreeList<TColObj>>();
        for (int i = 0; i < t.ColInfo->Count(); ++i)
            ColInfo->Add(std::make_unique<TColObj>(*(*t.ColInfo)[i]));
    }
    // The per-column arrays are sized by NumCols but start at zero, not at the source's values. A
    // negative NumCols gives empty arrays.
    const auto n = static_cast<std::size_t>(std::max(0, NumCols));
    Widths.assign(n, 0);
    MaxWidths.assign(n, 0);
    MinWidths.assign(n, 0);
    Percents.assign(n, 0);
    // The table background comes along only when the target list prints table backgrounds.
    if (master && master->PrintTableBackground) {
        BkGnd = t.BkGnd;
        BkColor = t.BkColor;
    }
}

ThtmlTable::~ThtmlTable() = default;

std::unique_ptr<TSectionBase> ThtmlTable::Clone(TSectionList* aMasterList) const {
    return std::make_unique<ThtmlTable>(aMasterList, *this);
}

void ThtmlTable::DoColumns(int width, bool asPercent, AlignmentType vAlign, const std::string& align) {
    // Each call appends one description, so the n-th call describes column n. The list is created
    // on first use, and AddDummyCells drops it once applied.
    if (!ColInfo)
        ColInfo = std::make_unique<TFreeList<TColObj>>();
    auto col = std::make_unique<TColObj>();
    col->ColWidth = width;
    col->ColAsPercent = asPercent;
    col->ColVAlign = vAlign;
    col->ColAlign = align;
    ColInfo->Add(std::move(col));
}

namespace {

// Placeholders count as cells; no rows give 0.
int LongestRow(const TFreeList<TCellList>& rows) {
    int n = 0;
    for (int i = 0; i < rows.Count(); ++i)
        n = std::max(n, rows[i]->Count());
    return n;
}

} // namespace

void ThtmlTable::AddDummyCells() {
    // Initialized makes every later call return at once.
    if (Initialized)
        return;
    // With a parent section list, every table using that list draws on the same PlaceholderBudget.
    // Without one, the budget is a local copy of the maximum and limits this table alone.
    int unbounded = TSectionList::MaxTablePlaceholders;
    int& budget = ParentSectionList ? ParentSectionList->PlaceholderBudget : unbounded;
    const int r = Rows.Count();
    for (int i = 0; i < r; ++i) {
        TCellList& row = *Rows[i];
        // Row backgrounds go into cells before the table's, so a row colour wins over the table
        // colour below.
        row.InitializeRow();
        // Cells are walked from the right, so placeholders inserted after cell j never shift cells
        // that are still to be visited.
        for (int j = row.Count() - 1; j >= 0; --j) {
            TCellObj* cell = row[j];
            if (!cell)
                continue;
            // Gives a cell the table's padding where its own is unset, the row's background image,
            // and at least a 1-pixel border in a bordered table.
            cell->InitializeCell(CellPadding, row.BkImage, row.APRec, BorderWidth > 0);
            // One fixed pixel width on any cell marks the table as using absolute widths.
            if (cell->WidthAttr > 0 && !cell->AsPercent)
                UseAbsolute = true;
            if (BkGnd && !cell->Cell->BkGnd) {
                cell->Cell->BkGnd = true;
                cell->Cell->BkColor = BkColor;
            }
            // A span cannot pass the last row: ROWSPAN 5 in the second of three rows becomes 2.
            cell->RowSpan = std::min(cell->RowSpan, r - i);
            if (cell->ColSpan > 1) {
                // With COLSPAN 4 and 10 placeholders left, 3 are inserted and 7 remain. With only
                // 2 left, the span becomes 3. The placeholders carry the cell's row span when it
                // spans rows, else 1.
                const int n = std::min(cell->ColSpan - 1, std::max(0, budget));
                cell->ColSpan = n + 1;
                budget -= n;
                row.InsertPlaceholders(j + 1, n, cell->RowSpan >= 2 ? cell->RowSpan : 1);
            }
        }
    }
    // Counted after the column placeholders, so the pass below visits every column.
    NumCols = LongestRow(Rows);

    // Positions below a cell that spans rows get placeholders, so that every row lists the
    // columns in the same order.
    for (int c = 0; c < NumCols; ++c)
        for (int i = 0; i < r; ++i) {
            TCellList& row = *Rows[i];
            if (c >= row.Count() || !row[c])
                continue;
            TCellObj& cell = *row[c];
            cell.RowSpan = std::min(cell.RowSpan, r - i);
            // A shorter row below is first padded up to column c, then gets one placeholder at c,
            // pushing the rest right. For a cell in column 2 over a one-cell row, fill is 1: a
            // placeholder is appended (count 2), then one goes at index 2, and the budget drops by
            // 2.
            for (int k = i + 1; k < i + cell.RowSpan; ++k) {
                TCellList& below = *Rows[k];
                const int fill = std::max(0, c - below.Count());
                // Checked before inserting, so a row is never left half-filled.
                if (fill + 1 > budget) {
                    cell.RowSpan = k - i; // the span ends where the placeholders run out
                    break;
                }
                budget -= fill + 1;
                below.InsertPlaceholders(below.Count(), fill, 0);
                below.InsertPlaceholders(c, 1, 0);
            }
        }
    // Recounted, because rows may have grown.
    NumCols = LongestRow(Rows);

    // Declared columns with a positive width replace the widths of their column's cells.
    // UseAbsolute is then recomputed: it becomes true when any cell in the grid, placeholders
    // included, has AsPercent false.
    if (ColInfo) {
        UseAbsolute = false;
        for (int i = 0; i < r; ++i) {
            TCellList& row = *Rows[i];
            for (int j = 0; j < std::min(row.Count(), NumCols); ++j) {
                TCellObj* cell = row[j];
                if (!cell)
                    continue;
                if (j < ColInfo->Count() && (*ColInfo)[j]->ColWidth > 0) {
                    cell->WidthAttr = (*ColInfo)[j]->ColWidth;
                    cell->AsPercent = (*ColInfo)[j]->ColAsPercent;
                }
                if (!cell->AsPercent)
                    UseAbsolute = true;
            }
        }
        ColInfo.reset();
    }

    // The per-column arrays match the final grid width and start at zero.
    const auto n = static_cast<std::size_t>(NumCols);
    Widths.assign(n, 0);
    MaxWidths.assign(n, 0);
    MinWidths.assign(n, 0);
    Percents.assign(n, 0);
    Initialized = true;
}

// ---------------------------------------------------------------------------------------------
// TCellList

TCellList::TCellList(TAttributeList* attr, TProperties* prop) {
    // Row attributes are read first. A style background colour or image then replaces BGCOLOR or
    // BACKGROUND, and the image position is read only when there is an image.
    if (attr) {
        for (int i = 0; i < attr->Count(); ++i) {
            const TAttribute& a = *(*attr)[i];
            switch (a.Symbol) {
            case BGColorSy:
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
        if (bg != clNone) {
            BkGnd = true;
            BkColor = bg;
        }
        std::string image;
        if (prop->GetBackgroundImage(image))
            BkImage = image;
        if (!BkImage.empty())
            prop->GetBackgroundPos(prop->EmSize, prop->ExSize, APRec);
        prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    }
}

void TCellList::Add(std::unique_ptr<TCellObj> cellObj) {
    // The row's page-break flags become the OR of its own flags and those of every added cell. A
    // pixel row HEIGHT only raises a cell's height (row 40 and cell 30 give 40). The row's
    // percentage applies only when the row has no pixel height. Null cells are stored as well.
    if (cellObj) {
        BreakBefore = BreakBefore || cellObj->BreakBefore;
        BreakAfter = BreakAfter || cellObj->BreakAfter;
        KeepIntact = KeepIntact || cellObj->KeepIntact;
        if (SpecRowHeight > 0)
            cellObj->SpecHt = std::max(SpecRowHeight, cellObj->SpecHt);
        else if (SpecRowHeightPercent > 0)
            cellObj->SpecHtPercent = std::max(SpecRowHeightPercent, cellObj->SpecHtPercent);
    }
    TFreeList<TCellObj>::Add(std::move(cellObj));
}

TCellList::TCellList(TSectionList* master, const TCellList& t)
    : BreakBefore(t.BreakBefore), BreakAfter(t.BreakAfter), KeepIntact(t.KeepIntact) {
    // Cells are rebuilt for the new list, and null slots stay null so column positions match. The
    // row's background, image and heights are not copied.
    for (int i = 0; i < t.Count(); ++i)
        TFreeList<TCellObj>::Add(t[i] ? std::make_unique<TCellObj>(master, *t[i]) : nullptr);
}

void TCellList::InitializeRow() {
    // Without a row colour nothing changes; cells with their own colour always keep it.
    if (!BkGnd)
        return;
    for (int i = 0; i < Count(); ++i) {
        TCellObj* cell = (*this)[i];
        if (cell && !cell->Cell->BkGnd) {
            cell->Cell->BkGnd = true;
            cell->Cell->BkColor = BkColor;
        }
    }
}

void TCellList::InsertPlaceholders(int at, int n, int rowSpan) {
    if (n <= 0)
        return;
    // The placeholders' list comes from the row's first non-null entry, or nullptr when the row
    // has none.
    TSectionList* master = nullptr;
    for (int i = 0; i < Count() && !master; ++i)
        if ((*this)[i])
            master = (*this)[i]->Cell->MasterList;
    std::vector<std::unique_ptr<TCellObj>> dummies;
    dummies.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto dummy = std::make_unique<TCellObj>(master, ATop, nullptr, nullptr);
        dummy->ColSpan = 0;
        dummy->RowSpan = rowSpan;
        dummies.push_back(std::move(dummy));
    }
    // An out-of-range position is clamped, so a position past the end appends.
    FItems.insert(FItems.begin() + std::clamp(at, 0, Count()), std::make_move_iterator(dummies.begin()),
                  std::make_move_iterator(dummies.end()));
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
                // Spans of 1 or less keep the defaults; larger spans are capped at MaxColSpan or
                // MaxRowSpan.
                if (a.IntValue > 1)
                    ColSpan = std::min(a.IntValue, MaxColSpan);
                break;
            case RowSpanSy:
                if (a.IntValue > 1)
                    RowSpan = std::min(a.IntValue, MaxRowSpan);
                break;
            case WidthSy:
                // A percentage is stored times ten: 25% gives WidthAttr 250 with AsPercent set.
                // Percentages outside 1..100 and non-positive pixel widths are ignored.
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
        // Only top, middle or bottom from the style replace the vertical alignment.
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
            // A style percentage below 100 is stored times ten, as for the attribute; 100% or more
            // leaves the attribute's width. A positive non-percent style width replaces the
            // attribute's width.
            if (w.IsText() && w.Text().find('%') != std::string::npos) {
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
        // Borders come from the style only when it sets a border style. Otherwise InitializeCell
        // may raise them to 1 in a bordered table.
        HasBorderStyle = prop->GetBorderStyle();
        TMarginArray pads{};
        // A padding still negative when InitializeCell runs takes the table's CELLPADDING.
        ConvMargArrayForCellPadding(MargArrayO, EmSize, ExSize, pads);
        PadTop = pads[MI(PaddingTop)];
        PadRight = pads[MI(PaddingRight)];
        PadBottom = pads[MI(PaddingBottom)];
        PadLeft = pads[MI(PaddingLeft)];
        if (HasBorderStyle != bssNone) {
            BrdTop = MargArray[MI(BorderTopWidth)];
            BrdRight = MargArray[MI(BorderRightWidth)];
            BrdBottom = MargArray[MI(BorderBottomWidth)];
            BrdLeft = MargArray[MI(BorderLeftWidth)];
        }
        prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    }
    // The cell's own image gets its image object here, with the style's position when a style is
    // given. Without its own image, InitializeCell may use the row's image instead.
    if (!BkImageName.empty()) {
        BGImage = std::make_unique<TImageObj>(master, BkImageName);
        if (prop)
            prop->GetBackgroundPos(EmSize, ExSize, PRec);
    }
}

TCellObj::TCellObj(TSectionList* master, const TCellObj& t)
    : ColSpan(t.ColSpan), RowSpan(t.RowSpan), Wd(t.Wd), Ht(t.Ht), VSize(t.VSize), SpecHt(t.SpecHt),
      SpecHtPercent(t.SpecHtPercent), YIndent(t.YIndent), VAlign(t.VAlign), WidthAttr(t.WidthAttr),
      AsPercent(t.AsPercent), EmSize(t.EmSize), ExSize(t.ExSize), PRec(t.PRec), PadTop(t.PadTop),
      PadRight(t.PadRight), PadBottom(t.PadBottom), PadLeft(t.PadLeft), BrdTop(t.BrdTop),
      BrdRight(t.BrdRight), BrdBottom(t.BrdBottom), BrdLeft(t.BrdLeft), HzSpace(t.HzSpace),
      VrSpace(t.VrSpace), HasBorderStyle(t.HasBorderStyle), Cell(std::make_unique<TCell>(master, *t.Cell)),
      BkImageName(t.BkImageName), MargArray(t.MargArray), MargArrayO(t.MargArrayO) {
    // The background colour and image are taken over explicitly only when the target list prints
    // table backgrounds.
    if (master && master->PrintTableBackground) {
        Cell->BkGnd = t.Cell->BkGnd;
        Cell->BkColor = t.Cell->BkColor;
        if (t.BGImage) {
            BGImage = std::make_unique<TImageObj>(master, *t.BGImage);
            NeedDoImageStuff = t.NeedDoImageStuff;
        }
    }
}

TCellObj::~TCellObj() = default;

void TCellObj::InitializeCell(int tablePadding, const std::string& bkImageName, const PtPositionRec& aPRec,
                              bool border) {
    // Sides still negative take the table's padding.
    for (int* pad : {&PadTop, &PadRight, &PadBottom, &PadLeft})
        if (*pad < 0)
            *pad = tablePadding;
    // In a bordered table, a cell without its own border style gets at least 1 pixel on each side.
    if (border && HasBorderStyle == bssNone)
        for (int* brd : {&BrdTop, &BrdRight, &BrdBottom, &BrdLeft})
            *brd = std::max(1, *brd);
    // The padding plus border per axis: padding 2 and border 1 all round give HzSpace and VrSpace
    // of 6 each.
    HzSpace = PadLeft + BrdLeft + BrdRight + PadRight;
    VrSpace = PadTop + BrdTop + BrdBottom + PadBottom;
    // The row's image is used only when the cell has none of its own.
    if (!bkImageName.empty() && !BGImage) {
        BGImage = std::make_unique<TImageObj>(Cell->MasterList, bkImageName);
        PRec = aPRec;
    }
}

} // namespace kx
