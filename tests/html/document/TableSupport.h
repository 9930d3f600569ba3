// Tables in tests: finding the tables and table blocks of a built document, a text picture of a
// table's grid, and a table with column widths set by hand.
#pragma once

#include "LayoutSupport.h"
#include "html/document/HtmlTable.h"
#include "html/document/TableBlock.h"
#include "platform/core/Arith.h"

#include <string>
#include <vector>

namespace kx::test {

// Every table block in document order, those inside table cells included (outer before inner).
inline void CollectTableBlocks(const TCellBasic& cell, std::vector<TTableBlock*>& out) {
    for (TBlock* b : Blocks(cell)) {
        auto* t = dynamic_cast<TTableBlock*>(b);
        if (!t || !t->Table)
            continue;
        out.push_back(t);
        for (int i = 0; i < t->Table->Rows.Count(); ++i) {
            const TCellList& row = *t->Table->Rows[i];
            for (int j = 0; j < row.Count(); ++j)
                if (row[j])
                    CollectTableBlocks(*row[j]->Cell, out);
        }
    }
}

inline std::vector<TTableBlock*> TableBlocks(const TCellBasic& cell) {
    std::vector<TTableBlock*> out;
    CollectTableBlocks(cell, out);
    return out;
}

// The first table of the document (outermost first).
inline ThtmlTable* FindTable(const TCellBasic& cell) {
    const auto blocks = TableBlocks(cell);
    return blocks.empty() ? nullptr : blocks.front()->Table;
}

// The first character of the cell's text.
inline char CellLetter(const TCellObj& c) {
    const auto texts = Texts(*c.Cell);
    return texts.empty() || texts[0]->BuffS.empty() ? '?' : static_cast<char>(texts[0]->BuffS[0]);
}

// Rows separated by "|", entries by blanks: a cell is its first letter followed by its row span
// when that is above 1; "h" and its row span is a placeholder of a column span, "v" one of a row
// span, "-" an empty entry.
inline std::string Grid(const ThtmlTable& t) {
    std::string out;
    for (int i = 0; i < t.Rows.Count(); ++i) {
        if (i > 0)
            out += '|';
        const TCellList& row = *t.Rows[i];
        for (int j = 0; j < row.Count(); ++j) {
            if (j > 0)
                out += ' ';
            const TCellObj* c = row[j];
            if (!c)
                out += '-';
            else if (c->ColSpan == 0)
                out += c->RowSpan == 0 ? std::string("v") : "h" + std::to_string(c->RowSpan);
            else
                out += CellLetter(*c) + (c->RowSpan > 1 ? std::to_string(c->RowSpan) : std::string());
        }
    }
    return out;
}

// A table of as many columns as min has, with these narrowest and widest widths and percentages.
inline ThtmlTable& Columns(TLaidOutDocument& doc, const std::vector<int>& min, const std::vector<int>& max,
                           const std::vector<int>& pct) {
    std::string row;
    for (std::size_t i = 0; i < min.size(); ++i)
        row += "<td>x";
    doc.Parse("<table><tr>" + row + "</table>");
    ThtmlTable& t = *FindTable(doc.Root);
    t.AddDummyCells();
    t.MinWidths = min;
    t.MaxWidths = max;
    t.Percents = pct;
    return t;
}

} // namespace kx::test
