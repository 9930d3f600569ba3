// The HTML reader's tables: one pass over the page that gives every table its column count and
// tells whether it holds another table, then rows, cells, spans covered in the rows below, and the
// widths of a row recomputed from its cells' WIDTH values.
//
// Limits: a table has at most MaxColumn + 1 columns and the columns past MaxColumn are never
// covered by a row span; a span covers at most 15 columns and 14 further rows (the span byte's
// nibbles); shares never pass 255; and the cells made to complete rows are counted against the
// page's length, so that a short page cannot make a huge table.
#include "richtext/model/reading/RteHTMLReader.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"
#include "platform/core/StringList.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

constexpr int BorderAll = 61;     // enabled, top, bottom, left, right
constexpr int BorderBox = 67;     // enabled, finish, box
constexpr int BorderSpanned = 55; // enabled, finish, top, left, right
constexpr int BorderLeftSide = 17;
constexpr int BorderRightSide = 33;

TBorderTypes Border(int bits) {
    return TBorderTypes::FromBits(std::uint16_t(bits));
}

// A cell joins the row to its left only when the paragraph before it is a cell open to the right:
// cells past the table's column count (made for spans reaching beyond it) start no broken row.
bool JoinsLeft(const TParagraph* par) {
    return par->Prev && par->Prev->Props.Has(paprIsTable) && par->Prev->Props.Has(paprIsLeftPar);
}

bool IsBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string UpperAscii(const std::u32string& text) {
    std::string out;
    for (char32_t c : text)
        out += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c < 128 ? char(c) : '?';
    return out;
}

} // namespace

// ---- the column pre-scan ------------------------------------------------------------------------------

void TRteHTMLReader::ScanTables() {
    FTablesScanned = true;
    struct TOpen {
        std::size_t Start;
        int Row = 0, Most = 0;
        bool Nested = false;
    };
    std::vector<TOpen> open;
    auto close = [&](const TOpen& t) {
        TTableScan& s = FTableScans[t.Start];
        s.Columns = std::min(std::max(t.Most, t.Row), MaxColumn + 1);
        s.Nested = t.Nested;
    };
    const std::size_t n = FText.size();
    std::size_t i = 0;
    while (i < n) {
        if (FText[i] != '<') {
            ++i;
            continue;
        }
        const std::size_t start = i++;
        // Comments are skipped as the reader skips them.
        if (i + 2 < n && FText[i] == '!' && FText[i + 1] == '-' && FText[i + 2] == '-') {
            i += 3;
            int depth = 1;
            while (i < n && depth > 0) {
                if (FText[i] == '!' && i + 2 < n && FText[i + 1] == '-' && FText[i + 2] == '-') {
                    ++depth;
                    i += 3;
                } else if (FText[i] == '-' && i + 2 < n && FText[i + 1] == '-' && FText[i + 2] == '>') {
                    --depth;
                    i += 3;
                } else {
                    ++i;
                }
            }
            continue;
        }
        std::u32string name;
        while (i < n && FText[i] != '>' && FText[i] != '<' && !IsBlank(FText[i])) {
            if (name.size() < std::size_t(MaxTagName))
                name += FText[i];
            ++i;
        }
        const std::size_t attrs = i;
        while (i < n && FText[i] != '>')
            ++i;
        const std::string tag = UpperAscii(name);
        if (tag.compare(0, 5, "TABLE") == 0) {
            if (!open.empty())
                open.back().Nested = true;
            open.push_back(TOpen{start});
        } else if (tag == "/TABLE") {
            if (!open.empty()) {
                close(open.back());
                open.pop_back();
            }
        } else if (open.empty()) {
        } else if (tag == "TR") {
            TOpen& t = open.back();
            t.Most = std::max(t.Most, t.Row);
            t.Row = 0;
        } else if (tag == "TD" || tag == "TH") {
            const std::string text = UpperAscii(FText.substr(attrs, i - attrs));
            int span = 1;
            if (const std::size_t at = text.find("COLSPAN="); at != std::string::npos)
                span = std::clamp(ReadInteger(text.substr(at + 8), 1), 1, MaxColumnSpan);
            TOpen& t = open.back();
            t.Row = std::min(t.Row + span, MaxColumn + 1);
        }
        if (i < n)
            ++i;
    }
    // Tables the page never closes end with it.
    while (!open.empty()) {
        close(open.back());
        open.pop_back();
    }
}

void TRteHTMLReader::CheckTable() {
    if (!FTablesScanned)
        ScanTables();
    const auto it = FTableScans.find(FTagStart);
    TableColumns = it != FTableScans.end() ? it->second.Columns : 0;
    NestedTable = it != FTableScans.end() && it->second.Nested;
}

// ---- tables, rows, cells ------------------------------------------------------------------------------

void TRteHTMLReader::DoTable(const TRteHTSym& row, bool closing) {
    const bool cell = row.Kind == htdPar;
    if (cell) {
        if (!closing && InTable)
            CellStart(row.P2 == 2);
        else if (!closing)
            ApplyAlign(CurPar, true, row.P2 == 2 ? paralCenter : paralLeft);
        return;
    }
    if (row.P1 == 0) {
        if (!closing)
            TableStart();
        else if (InTable)
            TableEnd();
    } else if (!closing) {
        if (InTable)
            RowStart();
    } else if (InTable && WidthSeen) {
        RowEnd();
    }
}

void TRteHTMLReader::TableStart() {
    TableColumns = 0;
    InTable = false;
    RowSpans = {};
    ColumnIndex = 0;
    NestedTable = false;
    CheckTable();
    if (NestedTable) {
        // A table that holds another one is not built; the innermost tables are.
        SkipNextBreak = true;
        return;
    }
    const std::string* border = Attr("border");
    TableBorder = border && *border != "0" && CompareTextIgnoreCase(*border, "NO") != 0;
    TColor color = 0;
    const std::string* bg = Attr("bgcolor");
    TableColor = bg && ParseColor(*bg, color) ? ColorIndex(color) : 0;
    if (TableColumns < 1) {
        if (TableBorder)
            CurPar->Border.Kind = Border(BorderAll);
        return;
    }
    InTable = true;
    ColumnShare = 255 / TableColumns;
    RunningStart = 0;
}

void TRteHTMLReader::EmptyCell(bool covered) {
    const int column = ColumnIndex;
    GetNewParagraph();
    TParagraph* par = CurPar;
    par->Props = TParPropSet{paprIsTable, paprMustReformat};
    if (TableBorder) {
        par->Border.Kind = Border(BorderBox);
        par->Border.Space = 1;
    }
    par->SpaceBefore = 57;
    par->IndentLeft = 100;
    par->IndentRight = 0;
    if (TableColumns < 2)
        par->Props.Exclude(paprIsTable);
    if (TableColumns >= 2 && column > 0 && JoinsLeft(par))
        par->Props.Include(paprIsRightPar);
    if (column < TableColumns - 1)
        par->Props.Include(paprIsLeftPar);
    ++ColumnIndex;
    TParObjectTable* data = FMemo()->GetParObjectTable(par);
    data->CellWidthShare = std::uint8_t(std::min(ColumnShare, 255));
    data->CellSpan = 0;
    data->CellStart = std::uint8_t(std::min(RunningStart, 255));
    RunningStart = std::min(RunningStart + data->CellWidthShare, 255);
    if (covered) {
        data->CellSpan = std::uint8_t(TParObjectTable::RteCellCovered << 4);
        par->Border.Kind = {};
        if (TableBorder) {
            int bits = 0;
            if (column == 0)
                bits |= BorderLeftSide;
            if (column == TableColumns - 1)
                bits |= BorderRightSide;
            par->Border.Kind = Border(bits);
        }
        if (column <= MaxColumn && RowSpans[std::size_t(column)] > 0)
            --RowSpans[std::size_t(column)];
    }
}

void TRteHTMLReader::CompleteRow() {
    // Where text is ignored (a HEAD inside the table) no paragraph can be made for a cell.
    while (ColumnIndex < TableColumns && FFillCells < FText.size() + MaxFillExtra && !IgnoreText) {
        ++FFillCells;
        EmptyCell(ColumnIndex <= MaxColumn && RowSpans[std::size_t(ColumnIndex)] > 0);
    }
    // A row the page's budget leaves short ends at its last cell.
    if (ColumnIndex < TableColumns && CurPar->Props.Has(paprIsTable))
        CurPar->Props.Exclude(paprIsLeftPar);
}

void TRteHTMLReader::RowStart() {
    if (ColumnIndex > 0)
        CompleteRow();
    ColumnIndex = 0;
    RunningStart = 0;
}

void TRteHTMLReader::CellStart(bool header) {
    if (IgnoreText)
        return; // no paragraph to make the cell of: the current one stays as it is
    if (ColumnIndex <= MaxColumn && RowSpans[std::size_t(ColumnIndex)] > 0) {
        CurPar->Border.Kind.Exclude(BlRight);
        while (ColumnIndex <= MaxColumn && RowSpans[std::size_t(ColumnIndex)] > 0 &&
               FFillCells < FText.size() + MaxFillExtra) {
            ++FFillCells;
            EmptyCell(true);
        }
    }
    // After a line end the current paragraph becomes the cell, unless it holds text or is a cell
    // already: a break at the end of a cell's text does not take the next cell into it.
    if (CurPar->Props.Has(paprIsTable))
        ReuseParagraph = false; // an empty cell is a cell all the same
    if (!SkipNextBreak || LineHoldsText() || CurPar->Props.Has(paprIsTable))
        GetNewParagraph();
    SkipNextBreak = false;
    TParagraph* par = CurPar;
    const int first = ColumnIndex;
    if (TableBorder) {
        par->Border.Kind = Border(TableColumns < 2 ? BorderAll : BorderBox);
        par->Border.Space = 1;
    }
    par->SpaceBefore = 57;
    par->IndentLeft = 100;
    par->IndentRight = 0;
    if (TableColumns < 2) {
        par->Props.Exclude(paprIsTable);
        par->Props.Exclude(paprIsLeftPar);
        par->Props.Exclude(paprIsRightPar);
    } else {
        par->Props = TParPropSet{paprIsTable, paprMustReformat};
        if (ColumnIndex > 0 && JoinsLeft(par))
            par->Props.Include(paprIsRightPar);
    }
    TParObjectTable* data = FMemo()->GetParObjectTable(par);
    data->CellSpan = 0;
    if (const std::string* width = Attr("width")) {
        WidthSeen = true;
        int value = ReadInteger(*width, 1);
        if (width->find('%') != std::string::npos)
            value = -value;
        data->CellFormat = std::uint32_t(value);
    } else {
        data->CellFormat = 0;
    }
    const bool use256 = FMemo()->Use256Colors;
    // In 16-colour mode a paragraph's background colour is its high nibble, as everywhere else.
    auto setColor = [&](int index) { par->Color = std::uint8_t(use256 ? index : (index & 0x0F) << 4); };
    TColor color = 0;
    if (const std::string* bg = Attr("bgcolor"); bg && ParseColor(*bg, color)) {
        setColor(ColorIndex(color));
        par->Shading = 100;
    } else {
        setColor(TableColor);
        if (TableColor != 0)
            par->Shading = 100;
    }
    int share = ColumnShare;
    const std::string* colspan = Attr("colspan");
    if (colspan && ColumnIndex < TableColumns) {
        const int n = std::clamp(ReadInteger(*colspan, 1), 1, MaxColumnSpan);
        share = std::min(n * ColumnShare, 255);
        ColumnIndex += n;
        data->CellSpan = std::uint8_t(n - 1);
    } else {
        ++ColumnIndex;
    }
    if (const std::string* rowspan = Attr("rowspan")) {
        const int rows = std::min(ReadInteger(*rowspan, 1) - 1, 14);
        if (rows > 0) {
            data->CellSpan = std::uint8_t((data->CellSpan & 0x0F) | (rows << 4));
            for (int c = first; c < ColumnIndex && c <= MaxColumn; ++c)
                RowSpans[std::size_t(c)] = rows;
            par->Border.Kind = Border(BorderSpanned);
        }
    }
    if (TableColumns > 1 && ColumnIndex < TableColumns)
        par->Props.Include(paprIsLeftPar);
    par->Align = header ? paralCenter : paralLeft;
    data->CellWidthShare = std::uint8_t(share);
    data->CellStart = std::uint8_t(std::min(RunningStart, 255));
    RunningStart = std::min(RunningStart + share, 255);
    if ((data->CellSpan & 0x0F) >= TableColumns) {
        par->Props.Exclude(paprIsLeftPar);
        par->Props.Exclude(paprIsRightPar);
        par->Props.Exclude(paprIsTable);
    }
    ApplyAlign(par, true, header ? paralCenter : paralLeft);
}

void TRteHTMLReader::RowEnd() {
    std::vector<TParagraph*> cells;
    for (TParagraph* p = CurPar; p; p = p->Prev) {
        cells.insert(cells.begin(), p);
        if (!p->Props.Has(paprIsRightPar) || cells.size() > std::size_t(MaxColumn + 1))
            break;
    }
    const int textWidth = Header->TextWidthPixels;
    std::vector<int> percent(cells.size());
    int total = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        TParObjectTable* data = FMemo()->GetParObjectTable(cells[i]);
        const auto format = std::int32_t(data->CellFormat);
        int p;
        if (format < 0)
            p = -format;
        else if (format > 0 && textWidth > 0)
            p = MulDiv(format, 100, textWidth);
        else
            // No WIDTH, or a width in pixels with no text width to measure it against: the cell
            // keeps its share.
            p = MulDiv(data->CellWidthShare, 100, 255);
        percent[i] = std::clamp(p, 0, 100000);
        total += percent[i];
    }
    if (total != 0) {
        int running = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            TParObjectTable* data = FMemo()->GetParObjectTable(cells[i]);
            data->CellStart = std::uint8_t(std::min(running, 255));
            int width = cells[i]->Props.Has(paprIsLeftPar) ? MulDiv(percent[i], 255, total) : 255 - running;
            width = std::clamp(width, 0, 255 - std::min(running, 255));
            data->CellWidthShare = std::uint8_t(width);
            running += width;
            data->CellFormat = 0;
        }
    }
    WidthSeen = false;
}

void TRteHTMLReader::TableEnd() {
    if (CurPar->Border.Kind.Has(BlEnabled))
        CurPar->Border.Kind.Include(BlFinish);
    if (ColumnIndex > 0)
        CompleteRow();
    TableColumns = 0;
    InTable = false;
    if (IgnoreText) {
        TableBorder = false;
        return;
    }
    GetNewParagraph();
    TParagraph* par = CurPar;
    if (TableBorder)
        par->Border.Kind = {};
    par->Shading = 0;
    par->Color = 0;
    par->Tabs = 0;
    par->Props = TParPropSet{paprMustReformat};
    TableBorder = false;
}

} // namespace kx
