// Assigns the cells of a table to the columns that COL elements declare, so that a cell can take its
// column's alignment. One string per row, one character per declared column: "o" free, "x" taken.
#pragma once

#include "platform/core/StringList.h"

namespace kx {

class TCellObj;
class ThtmlTable;

class TCellManager : public TStringList {
public:
    explicit TCellManager(ThtmlTable* table) : Table(table) {}
    ThtmlTable* Table;
    // The first free column of a row; -1 when the row is full.
    int FindColNum(int row);
    // Marks the columns the cell covers in its rows; a span that runs past the free columns of a
    // row is reduced by what did not fit.
    void AddCell(int row, TCellObj* cellObj);

private:
    void AddRowsTo(int count);
};

} // namespace kx
