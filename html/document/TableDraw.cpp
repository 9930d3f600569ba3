// Drawing a table: rows in order with the page-break rules of printed pages (a row that would be
// cut low on the page moves to the next one), and each cell with its background, its content
// clipped to its box, and its frame.
#include "html/document/HtmlTable.h"

#include "html/document/BackgroundTiles.h"
#include "html/document/RaisedRect.h"
#include "html/document/SectionList.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/core/Finally.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QRegion>
#include <algorithm>
#include <climits>
#include <optional>

namespace kx {

namespace {

// Restores a canvas's clip region when the cell's drawing ends, also when it raises.
class TClipGuard {
public:
    explicit TClipGuard(TCanvas& canvas) : FCanvas(canvas), FSaved(canvas.ClipRegion()) {}
    ~TClipGuard() { FCanvas.SelectClipRgn(FSaved ? &*FSaved : nullptr); }
    TClipGuard(const TClipGuard&) = delete;
    TClipGuard& operator=(const TClipGuard&) = delete;
    const std::optional<QRegion>& Saved() const { return FSaved; }

private:
    TCanvas& FCanvas;
    std::optional<QRegion> FSaved;
};

} // namespace

int ThtmlTable::Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int /*xRef*/,
                      int /*yRef*/) {
    TSectionList* root = ParentSectionList;
    const int yOff = root ? root->YOff : 0;
    const int yo = YDraw - yOff;
    const bool beforePageEnd = !root || !root->Printing || YDraw < root->PageBottom;
    if (yo + DrawHeight >= aRect.Top && yo < aRect.Bottom && beforePageEnd)
        DrawTable(canvas, aRect, iMgr, x, YDraw);
    return YDraw + SectionHeight;
}

int ThtmlTable::PageEndAbove(const TRect& aRect, int bottom) {
    TSectionList* root = ParentSectionList;
    if (!root)
        return bottom;
    const int yo = YDraw - root->YOff;
    if (yo + DrawHeight < aRect.Top || yo >= aRect.Bottom || YDraw >= bottom)
        return bottom;
    int end = bottom;
    int y = YDraw;
    for (int i = 0; i < Rows.Count() && y < bottom; ++i) {
        end = std::min(end, Rows[i]->PageEndAbove(aRect, y, root->YOff, CellSpacing, i, bottom));
        y += Rows[i]->RowHeight;
    }
    return end;
}

void ThtmlTable::DrawTable(TCanvas& canvas, const TRect& aRect, IndentManager& /*iMgr*/, int x, int y) {
    DrawX = x;
    DrawY = y;
    TSectionList* root = ParentSectionList;
    if (!root)
        return;
    // The page end is found once, by the outermost table that the page's end crosses, against the
    // end the page has when the table is reached; the rows then judge their rules against that end
    // again, and tables in their cells draw with the end found.
    int asked = 0;
    if (root->Printing && root->PageBottomAsked == 0 && y + SectionHeight > root->PageBottom) {
        asked = root->PageBottom;
        root->PageBottom = PageEndAbove(aRect, asked);
        root->PageBottomAsked = asked;
    }
    TFinally askedEnds([root, asked] {
        if (asked > 0)
            root->PageBottomAsked = 0;
    });
    for (int i = 0; i < Rows.Count(); ++i)
        y = Rows[i]->Draw(canvas, *ParentSectionList, aRect, Widths, x, y, ParentSectionList->YOff,
                          CellSpacing, BorderWidth > 0, BorderColorLight, BorderColorDark, i);
}

TPageRule TCellList::PageRule(const TRect& aRect, int y, int yOffset, int cellSpacing, int myRow,
                              int bottom) const {
    const int yo = y - yOffset;
    const int result = y + RowHeight;
    const int half = cellSpacing / 2;
    const int pageHeight = aRect.Bottom - aRect.Top;
    // Ends the printed page in the spacing above the row; the row is drawn on the next page.
    auto endPageAt = [bottom](int end) { return TPageRule{std::min(bottom, end), false}; };
    const bool notAtTop = aRect.Top < yo;
    if (BreakBefore) {
        if (notAtTop)
            return endPageAt(y + half);
    } else if (KeepIntact) {
        if (notAtTop && ((bottom < y + RowSpanHeight && RowSpanHeight < pageHeight) ||
                         (bottom < result && RowHeight < pageHeight)))
            return endPageAt(y + half);
    } else if (BreakAfter) {
        if (aRect.Top + yOffset < result && result + half < bottom)
            bottom = result + half;
    }
    // A row low on the page that would be cut there, and fits on a page, moves to the next.
    if (yo > aRect.Top + (2 * pageHeight) / 3 && bottom < y + RowSpanHeight && RowSpanHeight < pageHeight)
        return endPageAt(myRow != 0 ? y + half : y);
    return {bottom, true};
}

bool TCellList::CellsReach(const TRect& aRect, int y, int yOffset, int bottom) const {
    const int yo = y - yOffset;
    return !(yo + RowSpanHeight < aRect.Top || yo >= aRect.Bottom || y >= bottom);
}

int TCellList::PageEndAbove(const TRect& aRect, int y, int yOffset, int cellSpacing, int myRow, int bottom) {
    const TPageRule rule = PageRule(aRect, y, yOffset, cellSpacing, myRow, bottom);
    if (!rule.Drawn || !CellsReach(aRect, y, yOffset, rule.Bottom))
        return rule.Bottom;
    int end = rule.Bottom;
    for (int j = 0; j < Count(); ++j)
        if (TCellObj* cell = (*this)[j])
            end = std::min(end, cell->Cell->PageEndAbove(aRect, rule.Bottom));
    return end;
}

int TCellList::Draw(TCanvas& canvas, TSectionList& master, const TRect& aRect, const IntArray& widths, int x,
                    int y, int yOffset, int cellSpacing, bool border, TColor light, TColor dark, int myRow) {
    const int result = y + RowHeight;
    if (master.Printing) {
        const TPageRule rule = PageRule(aRect, y, yOffset, cellSpacing, myRow, master.RulesBottom());
        master.PageBottom = std::min(master.PageBottom, rule.Bottom);
        if (!rule.Drawn)
            return result;
    }
    if (!CellsReach(aRect, y, yOffset, master.Printing ? master.PageBottom : INT_MAX))
        return result;
    const int cols = static_cast<int>(widths.size());
    for (int j = 0; j < Count(); ++j) {
        if (TCellObj* cell = (*this)[j])
            cell->Draw(canvas, aRect, x, y, cellSpacing, border, light, dark);
        if (j < cols)
            x += widths[static_cast<std::size_t>(j)];
    }
    return result;
}

void TCellObj::Draw(TCanvas& canvas, const TRect& aRect, int x, int y, int cellSpacing, bool border,
                    TColor light, TColor dark) {
    TSectionList* root = Cell->MasterList;
    if (!root)
        return;
    const int yo = y - root->YOff;
    const TRect box{x + cellSpacing, yo + cellSpacing, x + Wd, yo + Ht};
    const TRect inner{box.Left + BrdLeft, box.Top + BrdTop, box.Right - BrdRight, box.Bottom - BrdBottom};
    if (box.Top > aRect.Bottom)
        return;
    const int ft = std::max(inner.Top, aRect.Top - 2);
    const int fh = std::min(inner.Bottom - ft, aRect.Bottom - ft);
    const int tileRow = std::max(0, aRect.Top - inner.Top - 2);

    try {
        PrepareBackgroundTiles(BGImage, NeedDoImageStuff, Wd - cellSpacing, Ht - cellSpacing, PRec,
                               TiledImage, TiledMask, NoMask);
        const bool showImage =
            BGImage && !NeedDoImageStuff && TiledImage && BGImage->Image != &DefBitMap() && root->ShowImages;
        if (Cell->BkGnd && fh > 0) {
            const TBrush saved = canvas.Brush;
            canvas.Brush.SetColor(Cell->BkColor | PaletteRelative);
            canvas.Brush.SetStyle(bsSolid);
            if (HasBorderStyle != bssNone)
                canvas.FillRect(TRect{inner.Left, ft, inner.Right + (BrdRight > 0 ? 1 : 0),
                                      ft + fh + (BrdBottom > 0 ? 1 : 0)});
            else
                canvas.FillRect(
                    TRect{inner.Left - (border ? 1 : 0), ft - (border ? 1 : 0), inner.Right, ft + fh});
            canvas.Brush = saved;
        }
        if (showImage && fh > 0) {
            const QImage tiles = TileBand(*TiledImage, TiledMask.get(), NoMask, tileRow, fh);
            if (!tiles.isNull())
                canvas.DrawImage(TRect{inner.Left, ft, inner.Left + tiles.width(), ft + tiles.height()},
                                 tiles, tiles.rect(), SRCCOPY);
        }
    } catch (...) {
        // A background that cannot be painted leaves the cell without it.
        BGImage.reset();
        TiledImage.reset();
        TiledMask.reset();
    }

    if (Cell->Count() > 0 && yo < aRect.Bottom + 200 && yo + Ht >= -199) {
        TClipGuard clip(canvas);
        try {
            TPoint corners[2] = {{box.Left, std::max(-32000, box.Top)},
                                 {box.Right, std::min(32000, box.Bottom)}};
            canvas.LPtoDP(corners, 2);
            if (root->Printing) {
                // Device rounding must not shave the first and last pixel columns of the content.
                corners[0].X -= 1;
                corners[0].Y -= 1;
                corners[1].X += 1;
            }
            QRegion region(
                QRect(QPoint(corners[0].X, corners[0].Y), QPoint(corners[1].X - 1, corners[1].Y - 1)));
            if (clip.Saved())
                region = region.intersected(*clip.Saved());
            canvas.SelectClipRgn(&region);
            Cell->Draw(canvas, aRect, Wd - HzSpace - cellSpacing, x + cellSpacing + PadLeft + BrdLeft,
                       y + PadTop + BrdTop + YIndent, 1000, 1000);
        } catch (...) {
            // The painting of this cell's content ends here; the rest of the table is drawn.
        }
    }
    Cell->DrawYY = y;

    if (HasBorderStyle != bssNone) {
        const TMarginArray& m = MargArray;
        const bool thinSolid = BrdTop == 1 && BrdRight == 1 && BrdBottom == 1 && BrdLeft == 1;
        bool plain = thinSolid;
        for (int i = 0; i < 4 && plain; ++i)
            plain =
                m[MI(BorderTopStyle + i)] == bssSolid && m[MI(BorderTopColor + i)] == m[MI(BorderTopColor)];
        if (plain)
            RaisedRectColor(*root, canvas, box.Left, box.Top, box.Right - 1, box.Bottom - 1,
                            m[MI(BorderTopColor)], m[MI(BorderTopColor)], false, 1);
        else
            DrawBorder(canvas, box, inner, m, Cell->BkColor, root->Printing);
    } else if (border && Cell->Count() > 0) {
        if (light == clBtnHighlight && dark == clBtnShadow)
            RaisedRect(*root, canvas, box.Left, box.Top, box.Right - 1, box.Bottom - 1, false, 1);
        else
            RaisedRectColor(*root, canvas, box.Left, box.Top, box.Right - 1, box.Bottom - 1, light, dark,
                            false, 1);
    }
}

} // namespace kx
