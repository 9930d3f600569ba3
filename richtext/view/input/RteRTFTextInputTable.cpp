// Tables: turning the cursor paragraph into a grid of cells, the name, command and format of the
// target cells, and the table definitions their rows belong to (left and right edges, name).
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/layout/RteTableRows.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"

#include <array>

namespace kx {

namespace {

// Builds a table at the cursor and edits the cells and table definitions of the target paragraphs.
// MakeTable turns the cursor paragraph into the first cell of a new grid between two undo levels,
// and Set_CellProp writes each target cell's own name, command and format. Set_SameTableForCells
// and Set_TableLeftRight read entries of TableList through ReadTableDef, rewrite them with
// ModifyTable and lay the text out again. Keep is the value of left or right that leaves the
// stored edge as it is.
constexpr int Keep = -1000;

// A table definition's name and values.
struct TTableDef {
    std::string Name;
    TRteTableDefData Data{};
};

// Fills def from entry number of list; a number of 0 or below gives false without reading, so a
// cell with no table definition is skipped.
bool ReadTableDef(TRteList& list, int number, TTableDef& def) {
    return number > 0 && list.Get(def.Name, def.Data.data(), number);
}

} // namespace

// Builds the table with a box border on the cursor paragraph; Set_TableWithoutLines leaves the
// border empty.
void TRteRTFTextInput::Set_Table(int columns, int rows, const int* widths) {
    MakeTable(columns, rows, widths, true);
}

void TRteRTFTextInput::Set_TableWithoutLines(int columns, int rows, const int* widths) {
    MakeTable(columns, rows, widths, false);
}

void TRteRTFTextInput::MakeTable(int columns, int rows, const int* widths, bool lines) {
    // Nothing happens in read-only mode, without a cursor paragraph, inside a cell already, or for
    // a zero or negative count.
    if (ReadOnly || !CPPar || RteIsCell(CPPar) || columns <= 0 || rows <= 0)
        return;
    // The new table definition takes the paragraph's left and right indents.
    NewTable(std::string(), 16, CPPar->IndentLeft, CPPar->IndentRight);
    // Everything up to the closing NewUndolevel forms one undo step.
    NewUndolevel();
    NumberPars();
    UndoBufferSaveTo(CPPar, rteuSetParBorder, rteutChangeBorder);
    // The paragraph becomes the first cell: its whole record comes back on undo.
    UndoBufferSaveTo(CPPar, rteuReplacePar, rteutChangeBorder);
    CPPar->Border.Kind = lines ? TBorderTypes{BlEnabled, BLBox} : TBorderTypes{};
    TParagraph* p = CPPar;
    // Columns are capped at 255; the call may hand back another paragraph in p, and the cursor
    // goes to its start.
    CreateTableCWidth(p, std::min(columns, 255), rows, widths);
    CPPar = p;
    CPLine = p->FirstLine;
    CPPos = 0;
    // Paragraphs are numbered again, as the grid added paragraphs.
    NumberPars();
    ReformatText(true);
    NewUndolevel();
}

void TRteRTFTextInput::Set_CellProp(const std::string& name, const std::string& command, std::uint32_t format,
                                    TRteSetCellProp parts) {
    if (ReadOnly)
        return;
    // Only cells among the targets change, and only the parts flagged in parts; nothing is laid
    // out again.
    for (TParagraph* p : Targets(true)) {
        if (!RteIsCell(p))
            continue;
        TParObjectTable* cell = GetParObjectTable(p);
        if (parts.Has(rtescSetName))
            cell->CellName = name;
        if (parts.Has(rtescSetCom))
            cell->CellCommand = command;
        if (parts.Has(rtescSetFormat))
            cell->CellFormat = format;
    }
}

void TRteRTFTextInput::Set_SameTableForCells(const std::string& name, int left, int right) {
    if (ReadOnly)
        return;
    bool changed = false;
    bool afterText = true; // the next row met fixes the table number
    int table = 0;
    // Each run of consecutive target cells joins the table of its first row: that row's definition
    // is read, edited and kept, and every row of the run gets its number. A non-cell target starts
    // a new run.
    for (TParagraph* p : Targets(true)) {
        if (!RteIsCell(p)) {
            afterText = true;
            continue;
        }
        TParagraph* first = RteRowStart(p);
        if (afterText) {
            afterText = false;
            table = GetParObjectTable(first)->TableNumber;
            TTableDef def;
            // An unreadable definition makes the rest of the run be skipped until the next
            // non-cell target.
            if (!ReadTableDef(*TableList, table, def)) {
                table = 0;
                continue;
            }
            if (left != Keep)
                def.Data[TblLeft] = left;
            if (right != Keep)
                def.Data[TblRight] = right;
            // The name KeepOldValue leaves the stored name.
            if (name != "KeepOldValue")
                def.Name = name;
            ModifyTable(table, def.Name, def.Data[TblLeft], def.Data[TblRight], def.Data[TblThird]);
            changed = true;
        }
        if (table == 0)
            continue;
        // Gives the table number to the row from its first cell on, while the cell has
        // paprIsLeftPar and the next paragraph is a cell.
        for (TParagraph* c = first;; c = c->Next) {
            GetParObjectTable(c)->TableNumber = table;
            if (!c->Props.Has(paprIsLeftPar) || !RteIsCell(c->Next))
                break;
        }
        changed = true;
    }
    if (changed) {
        ReformatAll();
        RePaint();
    }
    // The CellTableChanged flag, the cursor hook and the GUI update come even when nothing
    // changed.
    CellTableChanged = true;
    if (CursorMovedHook)
        CursorMovedHook(this);
    UpdateGUI(rteGuiParAttr);
}

void TRteRTFTextInput::Set_TableLeftRight(bool keepLayout, int left, int right) {
    if (ReadOnly)
        return;
    bool changed = false;
    // Each target cell edits its own table's edges; a table met in several cells is rewritten once
    // per cell with the same values.
    for (TParagraph* p : Targets(true)) {
        if (!RteIsCell(p))
            continue;
        const int table = GetParObjectTable(p)->TableNumber;
        TTableDef def;
        if (!ReadTableDef(*TableList, table, def))
            continue;
        if (left != Keep)
            def.Data[TblLeft] = left;
        if (right != Keep)
            def.Data[TblRight] = right;
        ModifyTable(table, def.Name, def.Data[TblLeft], def.Data[TblRight], def.Data[TblThird]);
        changed = true;
    }
    if (changed) {
        // keepLayout leaves the text unformatted but it is still repainted.
        if (!keepLayout)
            ReformatAll();
        RePaint();
    }
    CellTableChanged = true;
    if (CursorMovedHook)
        CursorMovedHook(this);
    UpdateGUI(rteGuiParAttr);
}

} // namespace kx
