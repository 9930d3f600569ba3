// The layout pass of a table: column widths for the width available, row heights from the cells'
// contents and height requests, and placing each cell's content in its box. Tables inside cells
// place their own cells only while the outermost table places its cells, when their sizes are
// final.
#include "html/document/HtmlTable.h"

#include "html/document/BackgroundTiles.h"
#include "html/document/IndentManager.h"
#include "html/document/SectionList.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/core/Arith.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace kx {

namespace {

// Counts a table's nesting depth on the root for as long as its layout runs.
class TDepthGuard {
public:
    // Counts this table while its layout runs, so DrawLogic reads 1 for an outermost table; a null
    // root is left alone.
    explicit TDepthGuard(TSectionList* root) : FRoot(root) {
        if (FRoot)
            ++FRoot->TableNestLevel;
    }
    ~TDepthGuard() {
        if (FRoot)
            --FRoot->TableNestLevel;
    }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    TSectionList* FRoot;
};

// Sets the root's placing flag for the outermost table's placing of one row; cleared again also
// when the layout raises.
class TPlacingGuard {
public:
    // Only the outermost table sets InLogic2. Nested tables laid out inside its row placing see
    // the flag and both recompute their heights and place their cells.
    TPlacingGuard(TSectionList* root, bool outermost) : FRoot(outermost ? root : nullptr) {
        if (FRoot)
            FRoot->InLogic2 = true;
    }
    ~TPlacingGuard() {
        if (FRoot)
            FRoot->InLogic2 = false;
    }
    TPlacingGuard(const TPlacingGuard&) = delete;
    TPlacingGuard& operator=(const TPlacingGuard&) = delete;

private:
    TSectionList* FRoot;
};

} // namespace

// The x and width arguments are unused: the width comes from the table's width request or from the
// indent manager's room at y. Steps run in order: widths, row heights, cell boxes, then placing.
int ThtmlTable::DrawLogic(TCanvas& canvas, int /*x*/, int y, int /*xRef*/, int /*yRef*/, int /*aWidth*/,
                          int aHeight, int /*blHt*/, IndentManager& iMgr, int& maxWidth, int& curs) {
    TSectionList* root = ParentSectionList;
    TDepthGuard depth(root);
    YDraw = y;
    ContentTop = y;
    DrawTop = y;
    StartCurs = curs;
    // Taken before any cell is laid out, so only a first-line height still zero on entry is set at
    // the end.
    int* firstLine =
        root && root->FirstLineHtPtr && *root->FirstLineHtPtr == 0 ? root->FirstLineHtPtr : nullptr;

    const bool specified = tblWidthAttr > 0;
    int w = specified ? tblWidthAttr : iMgr.RightSide(y) - iMgr.LeftIndent(y);
    // The spacing right of the last column is kept out of the columns' share. For example, 400
    // pixels of room with CellSpacing 2 leaves 398 for the columns, and TableWidth comes back to
    // 400.
    w -= CellSpacing;
    AddDummyCells();
    if (UseAbsolute && !specified) {
        GetWidthsAbs(canvas, w);
    } else {
        int totMin = 0, totMax = 0;
        GetWidths(canvas, totMin, totMax, w);
        // When the room is no more than the sum of the least widths, the columns take their least
        // widths and the table may be wider than the room.
        if (w <= totMin)
            Widths = MinWidths;
        else if (specified)
            TableSpecifiedAndWillFit(w);
        else
            TableNotSpecifiedAndWillFit(totMin, totMax, w);
    }
    TableWidth = CellSpacing + std::accumulate(Widths.begin(), Widths.end(), 0);

    const int level = root ? root->TableNestLevel : 1;
    // Heights are found on the first layout, and again during the outermost table's placing for
    // tables nested up to 4 deep; deeper tables keep the heights they had.
    if (Heights.empty() || (root && root->InLogic2 && level <= 4))
        FindRowHeights(canvas, aHeight);

    // Heights above each row, so that a cell's box over several rows is one subtraction.
    const int r = std::min(Rows.Count(), static_cast<int>(Heights.size()));
    // With Heights {20, 30, 40}, above is {0, 20, 50, 90}; a cell in row 1 spanning 2 rows gets
    // above[3] - above[1] = 70.
    IntArray above(static_cast<std::size_t>(r) + 1, 0);
    for (int i = 0; i < r; ++i)
        above[static_cast<std::size_t>(i) + 1] =
            above[static_cast<std::size_t>(i)] + Heights[static_cast<std::size_t>(i)];
    SectionHeight = 0;
    for (int i = 0; i < r; ++i) {
        TCellList& row = *Rows[i];
        row.RowHeight = Heights[static_cast<std::size_t>(i)];
        row.RowSpanHeight = 0;
        SectionHeight += row.RowHeight;
        for (int j = 0; j < row.Count(); ++j)
            if (TCellObj* cell = row[j]) {
                // A span past the last row is cut at the last row; a RowSpan below 1 makes last
                // fall before i, and the cell's height is 0.
                const int last = std::min(i + cell->RowSpan - 1, r - 1);
                cell->Ht =
                    last < i ? 0
                             : above[static_cast<std::size_t>(last) + 1] - above[static_cast<std::size_t>(i)];
                row.RowSpanHeight = std::max(row.RowSpanHeight, cell->Ht);
            }
        {
            TPlacingGuard placing(root, level == 1);
            // The outermost table always places, because its guard has just set the flag. A nested
            // table places only while an outer table's placing pass runs, once its row heights are
            // final.
            if (!root || root->InLogic2)
                row.DrawLogic2(canvas, y, CellSpacing, curs);
        }
        y += row.RowHeight;
    }
    // The spacing below the last row.
    SectionHeight += CellSpacing;
    TableHeight = SectionHeight;
    // Placing advanced curs over every cell's content.
    Len = curs - StartCurs;
    maxWidth = TableWidth;
    DrawHeight = SectionHeight;
    ContentBot = YDraw + SectionHeight;
    DrawBot = YDraw + DrawHeight;
    // A list item whose first content is this table puts its marker at the table's bottom.
    if (firstLine)
        *firstLine = YDraw + SectionHeight;
    return SectionHeight;
}

// Each row gets a least and a desired height. Spans are handled narrowest first, so a spanning
// cell adds only the shortfall over rows already sized by narrower cells.
void ThtmlTable::FindRowHeights(TCanvas& canvas, int aHeight) {
    const int r = Rows.Count();
    if (r == 0)
        return;
    const auto ur = static_cast<std::size_t>(r);
    const int avail = aHeight - CellSpacing;
    Heights.assign(ur, 0);
    IntArray mins(ur, 0), desired(ur, 0);
    std::vector<bool> heightAsked(ur, false);

    // Row spans narrowest first, as for column spans; only spans that occur are walked.
    std::set<int> spans{1};
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < Rows[i]->Count(); ++j)
            if (const TCellObj* cell = (*Rows[i])[j]; cell && cell->ColSpan >= 1 && cell->RowSpan >= 1)
                spans.insert(cell->RowSpan);
    // Percent height requests are taken of this room, the height less every row's spacing.
    const int cellAvail = std::max(0, avail - r * CellSpacing);
    for (const int span : spans)
        for (int i = 0; i + span <= r; ++i) {
            int d = 0;
            bool s = false, more = false;
            // DrawLogic1 counts only cells whose RowSpan equals span, so mn equal to CellSpacing
            // means no such cell starts at row i.
            const int mn =
                Rows[i]->DrawLogic1(canvas, Widths, span, CellSpacing, cellAvail, d, s, more) + CellSpacing;
            d += CellSpacing;
            const auto ui = static_cast<std::size_t>(i);
            if (span == 1) {
                mins[ui] = mn;
                desired[ui] = d;
                heightAsked[ui] = heightAsked[ui] || s;
                continue;
            }
            if (mn <= CellSpacing)
                continue; // no cell of this span starts here
            const auto n = static_cast<std::size_t>(span);
            for (std::size_t k = ui; k < ui + n; ++k)
                heightAsked[k] = heightAsked[k] || s;
            // Rows 20 and 25 with need 60: the sum 45 is 15 short, so each row gets 7, giving 27
            // and 32, and the last row takes the remaining 1, ending at 33 for a total of 60.
            auto spread = [&](IntArray& v, int need) {
                const int sum = std::accumulate(v.begin() + i, v.begin() + i + span, 0);
                if (sum >= need)
                    return;
                const int each = (need - sum) / span;
                for (std::size_t k = ui; k < ui + n; ++k)
                    v[k] += each;
                v[ui + n - 1] += need - sum - each * span;
            };
            spread(mins, mn);
            spread(desired, d);
        }

    const int totMin = std::accumulate(mins.begin(), mins.end(), 0);
    const int totDes = std::accumulate(desired.begin(), desired.end(), 0);
    const int unspec = static_cast<int>(std::count(heightAsked.begin(), heightAsked.end(), false));
    // When even the least heights do not fit, rows keep them and the table grows past the height
    // given.
    if (totMin >= avail) {
        Heights = mins;
        return;
    }
    if (totDes >= avail) {
        // Between the least and the desired heights, by the same fraction for every row.
        const double f = double(avail - totMin) / double(totDes - totMin);
        int used = 0;
        for (std::size_t i = 0; i + 1 < ur; ++i) {
            Heights[i] = mins[i] + static_cast<int>(Round((desired[i] - mins[i]) * f));
            used += Heights[i];
        }
        Heights[ur - 1] = avail - used;
    } else if (unspec == 0) {
        // Every row asks for a height: all grow in proportion.
        if (totDes <= 0) {
            // With nothing desired, the proportions are undefined, and rows keep their desired
            // heights.
            Heights = desired;
            return;
        }
        const double f = double(avail) / double(totDes);
        int used = 0;
        for (std::size_t i = 0; i + 1 < ur; ++i) {
            Heights[i] = static_cast<int>(Round(desired[i] * f));
            used += Heights[i];
        }
        Heights[ur - 1] = avail - used;
    } else {
        // The rows that ask for no height share what is left.
        Heights = desired;
        // rest is positive here, since the desired total is below the room. For example, 10 over 3
        // rows gives 3, 3 and then 4 for the last.
        const int rest = avail - totDes;
        const int each = rest / unspec;
        int given = 0, seen = 0;
        for (std::size_t i = 0; i < ur; ++i) {
            if (heightAsked[i])
                continue;
            ++seen;
            const int add = seen == unspec ? rest - given : each;
            Heights[i] += add;
            given += add;
        }
    }
}

// Sets every cell's width from the columns it spans, with the span cut at the column count. Only
// cells whose RowSpan equals span are laid out; the result is the tallest content plus vertical
// space. A pixel height request raises that result, while a percent request raises only desired.
// more reports cells spanning further rows.
int TCellList::DrawLogic1(TCanvas& canvas, const IntArray& widths, int span, int cellSpacing, int aHeight,
                          int& desired, bool& heightAsked, bool& more) {
    int max = 0;
    desired = 0;
    heightAsked = false;
    more = false;
    const int cols = static_cast<int>(widths.size());
    for (int j = 0; j < Count(); ++j) {
        TCellObj* cell = (*this)[j];
        if (!cell || cell->ColSpan < 1)
            continue;
        const int last = std::min(cols, j + cell->ColSpan);
        cell->Wd = 0;
        for (int k = j; k < last; ++k)
            cell->Wd += widths[static_cast<std::size_t>(k)];
        if (cell->RowSpan == span) {
            // A percent request is taken of aHeight; for example, 50 percent of 300 is 150.
            const int h = cell->SpecHt > 0          ? cell->SpecHt
                          : cell->SpecHtPercent > 0 ? MulDiv(cell->SpecHtPercent, aHeight, 100)
                                                    : 0;
            int scrollWidth = 0, curs = 0;
            // Laid out at y 0 with a throwaway cursor, to measure the content height only.
            cell->VSize = cell->Cell->DoLogic(canvas, 0, cell->Wd - cell->HzSpace - cellSpacing,
                                              std::max(0, h - cell->VrSpace), 0, scrollWidth, curs);
            max = std::max(max, cell->VSize + cell->VrSpace);
            if (cell->SpecHt > 0) {
                max = std::max({max, cell->VSize, cell->SpecHt});
                heightAsked = true;
            } else if (cell->SpecHtPercent > 0) {
                desired = std::max(desired, h);
                heightAsked = true;
            }
        } else if (cell->RowSpan > span) {
            more = true;
        }
    }
    desired = std::max(desired, max);
    return max;
}

void TCellList::DrawLogic2(TCanvas& canvas, int y, int cellSpacing, int& curs) {
    for (int j = 0; j < Count(); ++j)
        if (TCellObj* cell = (*this)[j])
            cell->DrawLogic2(canvas, y, cellSpacing, curs);
}

void TCellObj::DrawLogic2(TCanvas& canvas, int y, int cellSpacing, int& curs) {
    TSectionList* root = Cell->MasterList;
    if (Cell->Count() > 0) {
        // Ht 100, VSize 60, VrSpace 10 and spacing 2 leave 28: middle alignment puts the content
        // 14 lower, bottom and baseline 28. Any other alignment keeps the YIndent already set.
        const int dif = Ht - VSize - VrSpace - cellSpacing;
        switch (VAlign) {
        case ATop:
            YIndent = 0;
            break;
        case AMiddle:
            YIndent = dif / 2;
            break;
        case ABaseline:
        case ABottom:
            YIndent = dif;
            break;
        default:
            break;
        }
        int scrollWidth = 0;
        // The real layout at the cell's final place, which also numbers the cell's cursor
        // positions.
        Cell->DoLogic(canvas, y + cellSpacing + PadTop + BrdTop + YIndent, Wd - HzSpace - cellSpacing,
                      Ht - VrSpace - cellSpacing, 0, scrollWidth, curs);
    }
    // Runs for cells without content too, so their backgrounds are prepared.
    LayoutBackgroundImage(root, canvas, BGImage, NeedDoImageStuff);
}

} // namespace kx
