// Column widths of a table: each column's narrowest and widest useful width and the percentage
// its cells ask for, and the division of the width available among the columns. Percentages are
// tenths of a percent (1000 is the whole table).
#include "html/document/HtmlTable.h"

#include "html/document/SectionList.h"
#include "platform/core/Arith.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace kx {

namespace {

// Adds v[from, from+n), with from clamped into the array and a negative n meaning up to the end;
// e.g. {3,4,5} with from 1 and n 5 gives 4+5 = 9.
int Sum(const IntArray& v, int from = 0, int n = -1) {
    const int size = static_cast<int>(v.size());
    from = std::clamp(from, 0, size);
    const int to = n < 0 ? size : std::min(size, from + n);
    return std::accumulate(v.begin() + from, v.begin() + to, 0);
}

} // namespace

// The distinct column spans of all non-null cells, in ascending order because they come from a
// std::set, so callers handle narrow spans before wide ones.
IntArray ThtmlTable::ColSpans() const {
    std::set<int> spans;
    for (int i = 0; i < Rows.Count(); ++i) {
        const TCellList& row = *Rows[i];
        for (int j = 0; j < row.Count(); ++j)
            if (row[j] && row[j]->ColSpan >= 1)
                spans.insert(row[j]->ColSpan);
    }
    return {spans.begin(), spans.end()};
}

// Spans are walked narrowest first: what a spanning cell needs is spread over columns whose
// single-column needs are already known. Only spans that occur are walked, so a wide span costs
// no empty passes.
template <class Fn> void ThtmlTable::ForCellsOfSpan(int span, Fn fn) {
    for (int i = 0; i < Rows.Count(); ++i) {
        TCellList& row = *Rows[i];
        for (int j = 0; j < row.Count(); ++j)
            if (row[j] && row[j]->ColSpan == span && j < NumCols)
                fn(*row[j], j);
    }
}

// Narrowest and widest widths for absolute layout. Columns are rebuilt only when WidthStamp
// differs from the section list's cycle (0 without a parent). Otherwise the previous MinWidths and
// MaxWidths are summed again.
void ThtmlTable::GetMinMaxAbs(TCanvas& canvas, int& totalMinWidth, int& totalMaxWidth) {
    const int cycle = ParentSectionList ? ParentSectionList->CycleNumber : 0;
    if (WidthStamp != cycle) {
        std::fill(MaxWidths.begin(), MaxWidths.end(), 0);
        std::fill(MinWidths.begin(), MinWidths.end(), 0);
        Heights.clear();
        for (const int span : ColSpans())
            ForCellsOfSpan(span, [&](TCellObj& cell, int j) {
                int mn = 0, mx = 0;
                cell.Cell->MinMaxWidth(canvas, mn, mx);
                mn += cell.HzSpace + CellSpacing;
                mx += cell.HzSpace + CellSpacing;
                const bool pixels = cell.WidthAttr > 0 && !cell.AsPercent;
                const auto uj = static_cast<std::size_t>(j);
                // A single-column cell with a pixel width asks for that width plus its spacing as
                // its widest, but never less than its narrowest.
                if (span == 1) {
                    if (pixels)
                        mx = std::max(mn, cell.WidthAttr + cell.HzSpace + CellSpacing);
                    MinWidths[uj] = std::max(MinWidths[uj], mn);
                    MaxWidths[uj] = std::max(MaxWidths[uj], mx);
                    return;
                }
                if (pixels) {
                    mn = std::max(mn, cell.WidthAttr);
                    mx = std::max(mn, cell.WidthAttr);
                }
                // A span that runs past the last column is cut at the table's edge.
                const int n = std::min(span, NumCols - j);
                // Leaves the columns alone if together they already reach need. If they are all
                // zero, the first column takes all of need. Otherwise each column grows by its
                // share of the shortfall; e.g. 40 and 60 with need 150 become 60 and 90.
                auto spread = [&](IntArray& widths, int need) {
                    const int s = Sum(widths, j, n);
                    if (s >= need)
                        return;
                    if (s <= 0) {
                        widths[uj] = need;
                        return;
                    }
                    for (int k = j; k < j + n; ++k) {
                        auto& w = widths[static_cast<std::size_t>(k)];
                        w += MulDiv(w, need - s, s);
                    }
                };
                spread(MinWidths, mn);
                spread(MaxWidths, mx);
            });
    }
    totalMinWidth = Sum(MinWidths);
    totalMaxWidth = Sum(MaxWidths);
}

// Like GetMinMaxAbs, but also collects each column's percentage. Pixel widths are turned into
// tenths of a percent of theWidth. The result is stamped with the cycle, so later calls in the
// same cycle only add up the stored columns.
void ThtmlTable::GetWidths(TCanvas& canvas, int& totalMinWidth, int& totalMaxWidth, int theWidth) {
    const int cycle = ParentSectionList ? ParentSectionList->CycleNumber : 0;
    if (WidthStamp != cycle) {
        std::fill(MaxWidths.begin(), MaxWidths.end(), 0);
        std::fill(MinWidths.begin(), MinWidths.end(), 0);
        std::fill(Percents.begin(), Percents.end(), 0);
        Heights.clear();
        for (const int span : ColSpans())
            ForCellsOfSpan(span, [&](TCellObj& cell, int j) {
                int pct = 0;
                // A pixel width of 150 in a 600-pixel table becomes 250 (25%). The value is capped
                // at 1000, and it stays 0 when theWidth is not positive.
                if (cell.WidthAttr > 0) {
                    if (cell.AsPercent)
                        pct = cell.WidthAttr;
                    else if (theWidth > 0)
                        pct = std::min(1000, MulDiv(cell.WidthAttr, 1000, theWidth));
                }
                int mn = 0, mx = 0;
                cell.Cell->MinMaxWidth(canvas, mn, mx);
                mn += cell.HzSpace + CellSpacing;
                mx += cell.HzSpace + CellSpacing;
                const auto uj = static_cast<std::size_t>(j);
                // Spans are handled narrowest first, so single-column values are final before any
                // spanning cell is spread over them.
                if (span == 1) {
                    MaxWidths[uj] = std::max(MaxWidths[uj], mx);
                    MinWidths[uj] = std::max(MinWidths[uj], mn);
                    Percents[uj] = std::max(Percents[uj], pct);
                    return;
                }
                const int n = std::min(span, NumCols - j);
                const int end = j + n;
                auto at = [](IntArray& v, int k) -> int& { return v[static_cast<std::size_t>(k)]; };
                const int totMin = Sum(MinWidths, j, n);
                const int totMax = Sum(MaxWidths, j, n);
                int pctTotal = 0, unspec = 0;
                for (int k = j; k < end; ++k) {
                    if (at(Percents, k) > 0)
                        pctTotal += at(Percents, k);
                    else
                        ++unspec;
                }
                const int excessMin = mn - totMin;
                const int excessMax = mx - totMax;
                // A percentage on the spanning cell or on its columns decides how the cell's extra
                // width is shared.
                if (pct > 0 || pctTotal > 0) {
                    // With percentages of 200 and 100 on two columns and a cell asking for 600,
                    // both are scaled to 400 and 200. With a cell of 500 over one column at 200
                    // and two unset columns, each unset column gets 150.
                    const int share = unspec > 0 ? std::max(0, (pct - pctTotal) / unspec) : 0;
                    if (unspec == 0 && pctTotal < pct) {
                        for (int k = j; k < end; ++k)
                            at(Percents, k) = MulDiv(at(Percents, k), pct, pctTotal);
                    } else if (share > 0) {
                        for (int k = j; k < end; ++k)
                            if (at(Percents, k) <= 0)
                                at(Percents, k) = share;
                    }
                    const int denom = std::max(pctTotal, pct);
                    // When some columns have no percentage and the maximum widths are known, extra
                    // narrowest width follows the maximum widths. Otherwise it follows the
                    // percentages.
                    if (excessMin > 0) {
                        for (int k = j; k < end; ++k)
                            at(MinWidths, k) += unspec > 0 && totMax > 0
                                                    ? MulDiv(excessMin, at(MaxWidths, k), totMax)
                                                    : MulDiv(excessMin, at(Percents, k), denom);
                    }
                    if (excessMax > 0)
                        for (int k = j; k < end; ++k)
                            at(MaxWidths, k) += MulDiv(excessMax, at(Percents, k), denom);
                    return;
                }
                // Sets the spanned columns to need, in proportion to their current widths, or
                // evenly if they add up to zero. The rounding shortfall goes to the first column;
                // e.g. need 100 over 3 empty columns gives 34, 33, 33.
                auto scale = [&](IntArray& widths, int need, int total) {
                    for (int k = j; k < end; ++k)
                        at(widths, k) = total == 0 ? need / n : MulDiv(need, at(widths, k), total);
                    const int s = Sum(widths, j, n);
                    if (s < need)
                        at(widths, j) += need - s;
                };
                if (excessMin > 0)
                    scale(MinWidths, mn, totMin);
                if (excessMax > 0)
                    scale(MaxWidths, mx, totMax);
            });
        WidthStamp = cycle;
    }
    totalMinWidth = Sum(MinWidths);
    totalMaxWidth = Sum(MaxWidths);
}

// Below the total narrowest width the columns keep their narrowest widths and overflow w. At or
// above the total widest width they keep their widest. In between, each column moves linearly from
// its minimum toward its maximum; e.g. min {50,50}, max {150,250}, w 250 gives 100 and 150.
void ThtmlTable::GetWidthsAbs(TCanvas& canvas, int w) {
    int totMin = 0, totMax = 0;
    GetMinMaxAbs(canvas, totMin, totMax);
    if (w < totMin) {
        Widths = MinWidths;
        return;
    }
    if (w >= totMax) {
        Widths = MaxWidths;
        return;
    }
    Widths.resize(MinWidths.size());
    for (std::size_t i = 0; i < Widths.size(); ++i)
        Widths[i] = MinWidths[i] + MulDiv(MaxWidths[i] - MinWidths[i], w - totMin, totMax - totMin);
    // Rounding: one pixel per column from the left until the widths add up.
    int excess = Sum(Widths) - w;
    // Only one pass, so each column moves by at most one pixel. Shrinking skips columns whose
    // minimum and maximum are equal.
    for (std::size_t i = 0; i < Widths.size() && excess != 0; ++i) {
        if (excess < 0) {
            ++Widths[i];
            ++excess;
        } else if (MinWidths[i] < MaxWidths[i]) {
            --Widths[i];
            --excess;
        }
    }
}

// The absolute path is used only when UseAbsolute is set and the table has no width attribute. The
// cell spacing is added once for the outer edge, and the table's width attribute is a floor for
// both results.
void ThtmlTable::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    AddDummyCells();
    int mn = 0, mx = 0;
    if (!UseAbsolute || tblWidthAttr != 0)
        GetWidths(canvas, mn, mx, tblWidthAttr);
    else
        GetMinMaxAbs(canvas, mn, mx);
    min = std::max(mn + CellSpacing, tblWidthAttr);
    max = std::max(mx + CellSpacing, tblWidthAttr);
}

// Gives percentage columns their share of theWidth and gives the other columns their narrowest
// widths. It then hands out or takes back the difference and puts any rounding remainder in one
// column. A percentage column whose share is below its narrowest width is fixed at that width and
// takes no further part.
void ThtmlTable::TableSpecifiedAndWillFit(int theWidth) {
    const std::size_t n = MinWidths.size();
    Widths.assign(n, 0);
    std::vector<bool> fixed(n, false);
    int pctSum = 0, unspec = 0, slack = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int p = Percents[i];
        if (p > 0) {
            const int w = MulDiv(theWidth, p, 1000);
            if (w > MinWidths[i]) {
                Widths[i] = w;
                pctSum += p;
            } else {
                Widths[i] = MinWidths[i];
                fixed[i] = true;
            }
        } else {
            Widths[i] = MinWidths[i];
            ++unspec;
            slack += std::max(0, MaxWidths[i] - MinWidths[i]);
        }
    }
    int excess = Sum(Widths) - theWidth;
    auto growing = [&](std::size_t i) { return Percents[i] > 0 && !fixed[i]; };
    if (excess < 0) {
        if (unspec > 0) {
            // Leftover room follows each unset column's range between narrowest and widest width,
            // if those ranges add up to at least a quarter of the room. Otherwise the room is
            // split evenly; e.g. 400 pixels of room with 80 of slack gives each column an equal
            // part.
            const bool bySlack = slack > 0 && slack >= -excess / 4;
            for (std::size_t i = 0; i < n; ++i)
                if (Percents[i] <= 0)
                    Widths[i] += bySlack ? MulDiv(-excess, std::max(0, MaxWidths[i] - MinWidths[i]), slack)
                                         : -excess / unspec;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                if (growing(i))
                    Widths[i] += MulDiv(-excess, Percents[i], pctSum);
        }
    } else if (excess > 0) {
        // Columns that would fall below their narrowest width keep it; the others give up the
        // excess in proportion to their percentages.
        for (int pass = 0; pass < 4; ++pass) {
            // Each fixed column leaves the percentage pool and gives up what it had above its
            // minimum, which can push other columns below theirs. The loop stops after four passes
            // or when a pass fixes nothing.
            bool fixedAny = false;
            for (std::size_t i = 0; i < n; ++i)
                if (growing(i) && Widths[i] - MulDiv(excess, Percents[i], pctSum) < MinWidths[i]) {
                    fixed[i] = true;
                    fixedAny = true;
                    pctSum -= Percents[i];
                    excess -= Widths[i] - MinWidths[i];
                    Widths[i] = MinWidths[i];
                }
            if (!fixedAny)
                break;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (growing(i))
                Widths[i] -= MulDiv(excess, Percents[i], pctSum);
    }
    excess = Sum(Widths) - theWidth;
    // Any remaining surplus comes off the first column that is not fixed. A shortfall, or an exact
    // fit, goes to column 0.
    if (excess > 0) {
        for (std::size_t i = 0; i < n; ++i)
            if (!fixed[i]) {
                Widths[i] -= excess;
                break;
            }
    } else if (n > 0) {
        Widths[0] -= excess;
    }
}

// Shares theWidth among the columns of a table without a width of its own. It changes Percents,
// MinWidths and MaxWidths in place, and those changes stay until GetWidths rebuilds them in a new
// cycle.
void ThtmlTable::TableNotSpecifiedAndWillFit(int totalMinWidth, int totalMaxWidth, int theWidth) {
    const std::size_t n = MinWidths.size();
    Widths.assign(n, 0);
    if (n == 0)
        return;
    int totMin = totalMinWidth, totMax = totalMaxWidth;
    const int w = theWidth;
    const int pctTotal = Sum(Percents);
    // The natural width nw is the widest of two things: what each percentage column needs for its
    // widest content at its share, and what the other columns need in the share left to them. E.g.
    // a 250 column with maximum 100 needs 400, and 300 pixels of other columns in the remaining
    // 750 also need 400.
    if (pctTotal > 0 && pctTotal <= 1000) {
        int nonPctMax = 0, maxNeeded = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (Percents[i] < 1)
                nonPctMax += MaxWidths[i];
            else
                maxNeeded = std::max(maxNeeded, MulDiv(MaxWidths[i], 1000, Percents[i]));
        }
        const int w2 =
            pctTotal < 1000 ? MulDiv(nonPctMax, 1000, 1000 - pctTotal) : (nonPctMax > 0 ? 30000 : 0);
        const int nw = std::max(maxNeeded, w2);
        if (nw <= w) {
            // The natural widths fit.
            const int restW = MulDiv(nw, 1000 - pctTotal, 1000);
            // The table takes nw, which can be less than w. Unset columns share what the
            // percentages leave, by their widest widths.
            for (std::size_t i = 0; i < n; ++i)
                Widths[i] = Percents[i] > 0  ? MulDiv(nw, Percents[i], 1000)
                            : nonPctMax == 0 ? 0
                                             : MulDiv(MaxWidths[i], restW, nonPctMax);
            return;
        }
        // Percentages shrink until the columns that keep one fit beside the others' narrowest
        // widths; a column whose share falls below its narrowest width loses its percentage.
        // Avail falls by at least one each round, so the rounds end.
        int limit = 0x0FFFFFFF;
        for (;;) {
            int fixedWidth = 0, pctW = 0;
            bool anyPct = false;
            for (std::size_t i = 0; i < n; ++i)
                if (Percents[i] <= 0)
                    fixedWidth += MinWidths[i];
            for (std::size_t i = 0; i < n; ++i) {
                if (Percents[i] <= 0)
                    continue;
                const int cw = MulDiv(w, Percents[i], 1000);
                if (cw < MinWidths[i]) {
                    Percents[i] = 0;
                    fixedWidth += MinWidths[i];
                } else {
                    pctW += cw;
                    anyPct = true;
                }
            }
            if (!anyPct)
                break;
            // The columns that keep a percentage are pinned to their share by setting min = max,
            // so the interpolation below leaves them exactly there.
            if (fixedWidth + pctW <= w) {
                for (std::size_t i = 0; i < n; ++i)
                    if (Percents[i] > 0)
                        MinWidths[i] = MaxWidths[i] = MulDiv(w, Percents[i], 1000);
                totMin = Sum(MinWidths);
                totMax = Sum(MaxWidths);
                break;
            }
            int avail = w - fixedWidth;
            if (avail >= limit)
                avail = limit - 1;
            for (std::size_t i = 0; i < n; ++i)
                if (Percents[i] > 0)
                    Percents[i] = MulDiv(Percents[i], avail, pctW);
            limit = avail;
        }
    }
    // With no range to spread over, every column gets an equal part of the extra. Otherwise the
    // columns interpolate as in GetWidthsAbs. The rounding remainder goes to the first column with
    // the widest range.
    std::size_t roundCol = 0;
    if (totMax == totMin) {
        for (std::size_t i = 0; i < n; ++i)
            Widths[i] = MinWidths[i] + (w - totMin) / static_cast<int>(n);
    } else {
        int widest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int d = MaxWidths[i] - MinWidths[i];
            Widths[i] = MinWidths[i] + MulDiv(d, w - totMin, totMax - totMin);
            if (d > widest) {
                widest = d;
                roundCol = i;
            }
        }
    }
    Widths[roundCol] += w - Sum(Widths);
}

} // namespace kx
