// How the RTF reader builds tables. A row definition (\trowd) gives the cells' right edges (\cellx)
// with their borders, colours, shading and vertical alignment; each \cell then ends a cell
// paragraph, which gets its share of the row in 255ths and the flags that join it to its
// neighbours; \row ends the row. Every row is recorded in the store's table list: its left edge
// (\trleft) and the room the row leaves free at the right of the text, and its gap (\trgaph).
//
// Rows as other writers make them are read so that no cell's text is lost: a row that defines no
// edges shares the text's width equally among its cells, edges given before \trowd are the row's,
// and cells beyond the row's last edge go on, in order, in rows of their own with the same edges.
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Arith.h"

#include <algorithm>

namespace kx {

namespace {

// Tables one load makes in the store; later rows continue the last one. The store numbers a new
// table by scanning its list, so an unbounded count would make reading quadratic.
constexpr int MaxTables = 10000;

// The narrowest column a row without edges is given (twips): half an inch holds a short word.
constexpr int MinColumnTwips = 720;

std::uint8_t CellShading(const std::uint8_t color, const std::uint8_t shading) {
    // A colour without shading shows in full.
    return color != 0 && shading == 0 ? 100 : shading;
}

} // namespace

TRteRtfReader::TCellDef& TRteRtfReader::DefinedCell() {
    if (FRow.CellCount >= RtfMaxCells) {
        // a definition beyond the last cell the reader keeps changes nothing that stays
        FScratchCell = TCellDef{};
        return FScratchCell;
    }
    return FRow.Cells[std::size_t(FRow.CellCount)];
}

TRteRtfReader::TCellDef& TRteRtfReader::FilledCell() {
    return FRow.Cells[std::size_t(std::clamp(FRow.CellIndex, 0, RtfMaxCells - 1))];
}

int TRteRtfReader::RowPadding(int cell, TPadSide side) const {
    const int row = FRow.Pad.Side(side);
    if (side == padTop || side == padBottom) {
        int twips = row;
        for (int i = 0; i < std::min(FRow.CellCount, RtfMaxCells); ++i)
            twips = std::max(twips, FRow.Cells[std::size_t(i)].Pad.Side(side));
        return std::max(twips, 0);
    }
    const int own = FRow.Cells[std::size_t(std::clamp(cell, 0, RtfMaxCells - 1))].Pad.Side(side);
    return own >= 0 ? own : row >= 0 ? row : FRow.TrGaph;
}

void TRteRtfReader::RecordRow() {
    if (!FRow.TableId)
        return;
    // The store keeps the row's left edge and the room at its right, in twips of the text area.
    const long long width = static_cast<long long>(FRow.LargestEdge) - FRow.TrLeft;
    const long long area = TextWidth();
    const int padding = FRow.Pad.Side(padLeft) >= 0 ? FRow.Pad.Side(padLeft) : FRow.TrGaph;
    long long left = static_cast<long long>(FRow.TrLeft) - padding;
    if (FRow.Align == 1)
        left = (area - width) / 2;
    else if (FRow.Align == 2)
        left = area - width;
    const long long free = area - left - width;
    auto clamp = [](long long v) { return int(std::clamp<long long>(v, -RtfMaxRowTwips, RtfMaxRowTwips)); };
    FMemo()->ModifyTable(FRow.TableId, FRow.TableName, clamp(left), clamp(free), FRow.TrGaph);
}

void TRteRtfReader::CloseRow(bool ended) {
    // A row that ends without \row still gives its cells their widths, and its last cell has no
    // neighbour on its right.
    ShareRow();
    if (ended && FRow.CellsDone > 0 && FRow.LastCell) {
        FRow.LastCell->Props.Exclude(paprIsLeftPar);
        FRow.CellsDone = 0;
    }
    if (FRow.Open)
        RecordRow();
    FRow.Open = false;
}

void TRteRtfReader::RowDefinition() {
    if (FRow.Open && !FRow.Ended && FRow.CellsDone > 0) {
        // The row defined again before its end, as Word defines it again after a table nested in
        // one of its cells and in a group just before \row: the row goes on from the cell it is
        // filling, under the edges and cell values given now.
        TRowState row;
        row.TableId = FRow.TableId;
        row.TableName = FRow.TableName;
        row.CellIndex = FRow.CellIndex;
        row.ShareGiven = FRow.ShareGiven;
        row.CellsDone = FRow.CellsDone;
        row.FreeWidth = FRow.FreeWidth;
        row.LastCell = FRow.LastCell;
        row.Shared = FRow.Shared;
        row.Wrapped = FRow.Wrapped;
        FRow = std::move(row);
        FRow.Open = true;
        FRow.Defining = true;
        FInTable = true;
        BorrowEarlyEdges();
        return;
    }
    CloseRow();
    const int lastTable = FRow.TableId;
    FRow = TRowState{};
    if (FNamedTableId) {
        FRow.TableId = FNamedTableId;
        FRow.TableName = FNamedTableName;
    } else if (FTablesMade < MaxTables) {
        FRow.TableId = FMemo()->NewTable(std::string(), 0, 0, 0);
        ++FTablesMade;
    } else {
        FRow.TableId = lastTable;
    }
    FRow.Open = true;
    FRow.Defining = true;
    FInTable = true;
    BorrowEarlyEdges();
}

void TRteRtfReader::OpenRowTable() {
    if (FRow.TableId)
        return;
    if (FTablesMade < MaxTables) {
        FRow.TableId = FMemo()->NewTable(std::string(), 0, 0, 0);
        ++FTablesMade;
    }
    FRow.Open = FRow.TableId != 0;
}

void TRteRtfReader::BorrowEarlyEdges() {
    if (FEarlyEdges.empty())
        return;
    FRow.CellCount = 0;
    FRow.LargestEdge = 0;
    FRow.Edges.fill(0);
    for (const int e : FEarlyEdges) {
        FRow.Edges[std::size_t(++FRow.CellCount)] = e;
        FRow.LargestEdge = std::max(FRow.LargestEdge, e);
    }
    FRow.Borrowed = true;
    FEarlyEdges.clear();
}

void TRteRtfReader::CellEdge(int edge) {
    const int e = std::max(edge, 0);
    if (!FInTable || (FRow.Ended && FRow.CellsDone == 0)) {
        // An edge before the next row's \trowd (or its first cell): that row's, unless it gives its
        // own after \trowd.
        if (int(FEarlyEdges.size()) < RtfMaxCells)
            FEarlyEdges.push_back(e);
        return;
    }
    if (FRow.Borrowed) {
        FRow.Borrowed = false;
        FRow.CellCount = 0;
        FRow.LargestEdge = 0;
        FRow.Edges.fill(0);
    }
    if (FRow.CellCount >= RtfMaxCells)
        return;
    FRow.Edges[std::size_t(++FRow.CellCount)] = e;
    FRow.LargestEdge = std::max(FRow.LargestEdge, e);
}

int TRteRtfReader::RowColumns() const {
    if (FRow.CellCount > 0)
        return FRow.CellCount;
    return std::clamp((TextWidth() - std::max(FRow.TrLeft, 0)) / MinColumnTwips, 1, RtfMaxCells);
}

void TRteRtfReader::ShareRow() {
    TRowState& r = FRow;
    const int n = r.CellsDone;
    if (n == 0 || r.CellCount > 0 || n == r.Shared)
        return;
    // The row's cell paragraphs, the last one ended and those before it.
    std::vector<TParagraph*> cells;
    for (TParagraph* c = r.LastCell; c && int(cells.size()) < n && c->Props.Has(paprIsTable); c = c->Prev)
        cells.push_back(c);
    if (int(cells.size()) != n)
        return;
    std::reverse(cells.begin(), cells.end());
    // Equal columns across the text; a row that carries on a full row's cells keeps its columns (the
    // rows of a table share its width).
    const int columns = r.Wrapped ? std::max(n, RowColumns()) : n;
    r.LargestEdge = std::max(TextWidth(), r.TrLeft + columns * MinColumnTwips);
    int given = 0;
    for (int i = 0; i < n; ++i) {
        const int share = std::clamp(MulDiv(255, i + 1, columns) - given, 1, 255);
        TParObjectTable* cell = FMemo()->GetParObjectTable(cells[std::size_t(i)]);
        cell->CellStart = std::uint8_t(std::min(given, 255));
        cell->CellWidthShare = std::uint8_t(share);
        given = std::min(given + share, 255);
    }
    r.FreeWidth = TextWidth() - r.LargestEdge;
    r.Shared = n;
}

void TRteRtfReader::MergeCell() {
    if (!FInTable || FRow.CellCount < 1 || FRow.CellCount >= RtfMaxCells)
        return;
    // The cell being defined joins the one before it: that cell's edge goes (the next \cellx gives
    // the joined edge) and it takes one more \cell.
    FRow.Cells[std::size_t(FRow.CellCount)] = TCellDef{};
    FRow.Edges[std::size_t(FRow.CellCount)] = 0;
    --FRow.CellCount;
    ++FRow.Cells[std::size_t(FRow.CellCount)].Merge;
    FRow.LargestEdge = 0;
    for (int i = 1; i <= FRow.CellCount; ++i)
        FRow.LargestEdge = std::max(FRow.LargestEdge, FRow.Edges[std::size_t(i)]);
}

void TRteRtfReader::InTableMark() {
    OpenRowTable();
    if (FRow.CellsDone == 0)
        BorrowEarlyEdges();
    const TCellDef& c = FilledCell();
    ParTemplate.Border = c.Border;
    ParTemplate.Color = c.Color;
    ParTemplate.Shading = CellShading(c.Color, c.Shading);
    if (ParagraphReached()) {
        FMemo()->GetParObjectTable(CurPar)->TableNumber = FRow.TableId;
        CurPar->Props.Exclude(paprVertAlCenter);
        CurPar->Props.Exclude(paprVertAlBottom);
        if (c.VertAlign == 1)
            CurPar->Props.Include(paprVertAlCenter);
        else if (c.VertAlign == 2)
            CurPar->Props.Include(paprVertAlBottom);
        CurPar->Border = ParTemplate.Border;
        CurPar->Color = ParTemplate.Color;
        CurPar->Shading = ParTemplate.Shading;
    }
    FInTable = true;
    FRow.Defining = false;
}

void TRteRtfReader::CellEnd() {
    OpenRowTable();
    if (FRow.CellsDone == 0)
        BorrowEarlyEdges();
    FRow.Ended = false;
    TRowState& r = FRow;
    const int i = std::clamp(r.CellIndex, 0, RtfMaxCells - 1);
    const int defined = i < r.CellCount ? r.Edges[std::size_t(i + 1)] : 0;
    const int edge = defined < 1 ? 10 : defined;
    const int share =
        std::clamp(MulDiv(255, edge - r.TrLeft, r.LargestEdge - r.TrLeft) - r.ShareGiven, 1, 255);

    const TCellDef& c = FilledCell();
    TParBorder border = c.Border;
    border.Kind.Include(BlFinish);
    CurPar->Border = ParTemplate.Border = border;
    CurPar->Color = ParTemplate.Color = c.Color;
    CurPar->Shading = ParTemplate.Shading = CellShading(c.Color, c.Shading);

    TParObjectTable* cell = FMemo()->GetParObjectTable(CurPar);
    cell->CellStart = std::uint8_t(r.ShareGiven);
    cell->CellWidthShare = std::uint8_t(share);
    cell->TableNumber = r.TableId;
    r.ShareGiven = std::min(r.ShareGiven + share, 255);
    r.FreeWidth = TextWidth() - r.LargestEdge;
    if (CurPar->IndentRight < 0)
        CurPar->IndentRight = 0;
    FCellPadLeft = RowPadding(i, padLeft);
    FCellPadRight = RowPadding(i, padRight);
    cell->RowHeight = r.Height;
    CurPar->Props.Include(paprIsTable);
    CurPar->Props.Include(paprIsLeftPar);
    if (r.CellsDone > 0)
        CurPar->Props.Include(paprIsRightPar);
    ++r.CellsDone;
    r.LastCell = CurPar;
    r.CellIndex = std::min(i + 1, std::max(r.CellCount - 1, 0));
}

void TRteRtfReader::PadCell() {
    // The padding keeps the text off the cell's edges; the row's top and bottom padding stand above
    // and below it.
    auto add = [](std::int16_t& value, int twips) {
        value = std::int16_t(std::clamp(value + twips, -0x8000, 0x7FFF));
    };
    add(CurPar->IndentLeft, FCellPadLeft);
    add(CurPar->IndentRight, FCellPadRight);
    add(CurPar->SpaceBefore, RowPadding(0, padTop));
    TParObjectTable* cell = FMemo()->GetParObjectTable(CurPar);
    cell->SpaceBelowText = std::clamp(CurPar->SpaceAfter + RowPadding(0, padBottom), 0, 0x7FFF);
}

void TRteRtfReader::RowEnd() {
    if (!FInTable && FRow.CellsDone == 0)
        return;
    ShareRow();
    FRow.Shared = 0;
    FRow.Ended = true;
    FRow.CellIndex = 0;
    FRow.ShareGiven = 0;
    FRow.CellsDone = 0;
    FRow.Defining = false;
    ParTemplate.Border.Kind = TBorderTypes{};
    if (ParagraphReached()) {
        // The row's last cell has no neighbour on its right.
        if (CurPar->Prev && CurPar->Prev->Props.Has(paprIsTable))
            CurPar->Prev->Props.Exclude(paprIsLeftPar);
        CurPar->Border.Kind = TBorderTypes{};
        CurPar->SpaceBefore = 0;
        CurPar->Color = 0;
        CurPar->Shading = 0;
    }
    RecordRow();
}

void TRteRtfReader::EndTableGroup() {
    // The row may go on after the group.
    CloseRow(false);
    FTableBorderSeen = false;
}

void TRteRtfReader::DropCellData(TParagraph* par) {
    // A cell mark (\intbl) after the row's last cell, as pandoc writes it before \row, leaves cell
    // data on the paragraph after the row, which is no cell.
    for (TParObject** link = &par->ParObjects; *link; link = &(*link)->Next)
        if (TParObjectTable* cell = dynamic_cast<TParObjectTable*>(*link)) {
            *link = cell->Next;
            if (FMemo()->CurrentCellObject == cell)
                FMemo()->CurrentCellObject = nullptr;
            delete cell;
            return;
        }
}

void TRteRtfReader::NestedCellEnd() {
    // A table inside a cell is read as the lines of that cell, one line for each nested cell.
    if (Rds != rdsNorm && Rds != rdsHeader && Rds != rdsFooter)
        return;
    FNestedCellsRead = true;
    if (ParagraphReached() && CurLine && CurLine->Len > 0)
        FNestedBreak = true;
}

void TRteRtfReader::AppendCellText(int ch, bool command) {
    TParObjectTable* cell = CurPar ? TRteRTFText::FindParObjectTable(CurPar) : nullptr;
    if (!cell || ch <= 0)
        return;
    std::string& target = command ? cell->CellCommand : cell->CellName;
    if (int(target.size()) < RtfMaxNameLength)
        StoreNarrow(target, ch);
}

} // namespace kx
