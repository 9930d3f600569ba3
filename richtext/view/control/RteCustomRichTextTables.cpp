// The rich-text control's tables: where the cursor stands in a table, building tables row by row,
// inserting and deleting rows, columns, cells and whole tables, selecting in tables and the quick
// sum over selected cells. A table is a run of cell paragraphs; a row runs from a cell without
// paprIsRightPar through the cells with paprIsLeftPar.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteCustomRichTextScopes_p.h"
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/layout/RteTableRows.h"
#include "richtext/view/periphery/RteBasicRuler.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteList.h"

#include <QString>
#include <algorithm>
#include <array>
#include <tuple>

namespace kx {

namespace {

// A row holds at most this many cells when a table is built.
constexpr int MaxTableColumns = 30;

bool SameText(const std::string& a, const std::string& b) {
    // Both names go through QString and are compared without regard to case.
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The cursor to the start of the paragraph.
void CursorTo(TRteRTFTextInput& m, TParagraph* par) {
    m.CPPar = par;
    // The line and position are reset too, so no line of another paragraph stays in the cursor.
    m.CPLine = par->FirstLine;
    m.CPPos = 0;
}

// Every cell of the row of the cell.
template <class F> void ForEachCellOfRow(TParagraph* cell, F f) {
    // The walk starts at the row's first cell and follows Next while the cell has paprIsLeftPar
    // and the next paragraph is a cell. The row's last cell lacks paprIsLeftPar.
    for (TParagraph* c = RteRowStart(cell);; c = c->Next) {
        f(c);
        if (!c->Props.Has(paprIsLeftPar) || !RteIsCell(c->Next))
            break;
    }
}

// After rows or a table were deleted: an empty paragraph left in their place goes with the
// delete character. The engine removes whole rows itself, so where nothing was left the delete
// character would take the first character of the text after them instead: it is not typed then.
bool LeftEmptyParagraph(const TRteRTFTextInput& m) {
    const TParagraph* p = m.CPPar;
    // The test is met by a non-cell cursor paragraph with exactly one empty line and a paragraph
    // after it.
    return p && !RteIsCell(p) && p->Next && p->FirstLine && !p->FirstLine->Next && p->FirstLine->Len == 0;
}

bool HasBottomLine(const TParagraph* cell) {
    // A bottom line only counts when the border is enabled.
    return cell->Border.Kind.Has(BlEnabled) && cell->Border.Kind.Has(BLBottom);
}

// A cell holds no letters: every character codes below the at sign.
bool IsNumericCell(const TParagraph* par) {
    // Digits, spaces, signs and separators pass, while letters, coded at the at sign or above,
    // fail. An empty cell counts as numeric.
    for (const TLine* l = par->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Len; ++i)
            if (l->Chars[std::size_t(i)] >= U'@')
                return false;
    return true;
}

} // namespace

// ---- the cursor in tables
// ----------------------------------------------------------------------------------

bool TRteCustomRichText::InTable() const {
    return RteIsCell(Memo()->CPPar);
}

int TRteCustomRichText::GetTableColCount() const {
    return Memo()->GetTableColCount(Memo()->CPPar);
}

int TRteCustomRichText::GetTableRowCount() const {
    return Memo()->GetTableRowCount(Memo()->CPPar);
}

int TRteCustomRichText::GetTableColNumber() const {
    return Memo()->GetColNumberInRow(Memo()->CPPar);
}

int TRteCustomRichText::GetTableRowNumber() const {
    return Memo()->GetRowNumberInTable(Memo()->CPPar);
}

void TRteCustomRichText::SetTableColNumber(int n) {
    TRteRTFTextInput& m = *Memo();
    // A negative column is ignored, and a column the engine cannot move to leaves the cursor where
    // it is.
    if (n < 0)
        return;
    if (TParagraph* cell = m.MoveToColInRow(m.CPPar, n)) {
        CursorTo(m, cell);
        ShowCursor();
    }
}

void TRteCustomRichText::SetTableRowNumber(int n) {
    TRteRTFTextInput& m = *Memo();
    if (n < 0 || !InTable())
        return;
    // The cursor's column is kept, so the cursor lands in the same column of the target row.
    const int column = m.GetColNumberInRow(m.CPPar);
    // A row beyond the table's last is no row.
    if (n >= m.GetTableRowCount(m.CPPar))
        return;
    if (TParagraph* cell = m.MoveToColInRow(m.MoveToRowInTable(m.CPPar, n), column)) {
        CursorTo(m, cell);
        ShowCursor();
    }
}

int TRteCustomRichText::GetTableCellWidth() const {
    return Memo()->GetTableCellWidth(Memo()->CPPar);
}

void TRteCustomRichText::SetTableCellWidth(int width) {
    TRteRTFTextInput& m = *Memo();
    if (!Changing())
        return;
    // If cells are selected, every one gets the width; otherwise only the cursor cell does. The
    // whole text is then reformatted.
    if (m.SelectedCellCount > 0) {
        for (TParagraph* p = m.FirstPar; p; p = p->Next)
            if (p->Props.Has(paprIsSelected))
                m.SetTableCellWidth(p, width);
    } else {
        m.SetTableCellWidth(m.CPPar, width);
    }
    m.ReformatAll();
    m.RePaint();
    Changed();
}

bool TRteCustomRichText::MoveToTable(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        // Only cells without paprIsRightPar are looked at, which by the row rule are the first
        // cells of rows.
        if (!RteIsCell(p) || p->Props.Has(paprIsRightPar))
            continue;
        const TParObjectTable* t = TRteRTFText::FindParObjectTable(p);
        // A table number of 0 has no list entry to match.
        if (!t || t->TableNumber == 0)
            continue;
        std::string entry, command;
        // The first table whose list entry matches the name, ignoring case, takes the cursor to
        // its cell.
        if (m.TableList->Get(t->TableNumber, entry, command) && SameText(entry, name)) {
            CursorTo(m, p);
            ShowCursor();
            return true;
        }
    }
    return false;
}

// ---- building tables
// ----------------------------------------------------------------------------------------

void TRteCustomRichText::BeginTable(const std::string& name, int a, int b, int c) {
    TRteList& list = *Memo()->TableList;
    // Open is false while NewTable runs and is set true afterwards. It stays true until EndTable
    // clears it.
    list.Open = false;
    NewTable(name, a, b, c);
    list.Open = true;
}

void TRteCustomRichText::EndTable() {
    Memo()->TableList->Open = false;
}

void TRteCustomRichText::AddTable(int columns, int rows, bool lines) {
    // The stream makes the whole build one undo step. AddTableWithHeader opens none itself.
    TRteUndoStream stream(*Memo(), rteutChangeTable);
    // The single empty caption leaves the first cell of the first row empty.
    AddTableWithHeader(columns, rows, {std::u32string()}, lines);
}

void TRteCustomRichText::AddTableWithHeader(int columns, int rows,
                                            const std::vector<std::u32string>& captions, bool lines) {
    TRteRTFTextInput& m = *Memo();
    // No columns would divide by zero; no rows make no table.
    if (columns < 1 || rows < 1 || !m.CPPar)
        return;
    // The table goes after the cursor's table; a text that ends with a table takes none.
    while (RteIsCell(m.CPPar) && m.CPPar->Next)
        CursorTo(m, m.CPPar->Next);
    if (RteIsCell(m.CPPar))
        return;
    // Any selection is cleared before building.
    m.Mark_Selection(nullptr, nullptr, 0, false, false);
    if (!m.CPPar->Next) {
        // A paragraph follows the new table.
        m.ExInput(U"\r", false);
        m.c_left(1, false, false);
    }
    struct TRowUndo {
        bool& Flag;
        ~TRowUndo() { Flag = false; }
    } rowUndo{m.UndoTableBuild};
    m.UndoTableBuild = true;
    m.NewUndolevel();
    // The cursor paragraph is saved at a new undo level before NewTable changes it.
    m.UndoBufferSaveTo(m.CPPar, rteuReplacePar, rteutChangeTable);
    NewTable("", 0, 0, 0);

    const int count = std::min(columns, MaxTableColumns);
    // Widths share 255 units. For 7 columns, 255/7 is 36 with 3 left over, so the first three
    // cells get 37 and the rest 36, and 3×37 + 4×36 = 255.
    const int width = 255 / count;
    for (int row = 1; row <= rows; ++row) {
        // The cells are zero-initialised on each row, so nothing from the previous row carries
        // over.
        std::array<TParProps, MaxTableColumns> cells{};
        int remainder = 255 % count;
        for (int j = 0; j < count; ++j) {
            TParProps& c = cells[std::size_t(j)];
            c.Attr = m.ActAttr;
            // The first cells take the rest of 255 one unit each, so that the widths add up.
            c.CellWidth = width + (remainder > 0 ? 1 : 0);
            if (remainder > 0)
                --remainder;
            if (lines) {
                // Every cell gets top and left lines. Only the last row gets bottom lines and only
                // the last column gets right lines, so each inner line belongs to one cell.
                c.Border.Kind = TBorderTypes{BlEnabled, BlTop, BlLeft};
                if (row == rows)
                    c.Border.Kind.Include(BLBottom);
                if (j == count - 1)
                    c.Border.Kind.Include(BlRight);
            }
            // Captions fill the first row only, and cells beyond the captions given stay empty.
            if (row == 1 && std::size_t(j) < captions.size())
                c.Text = captions[std::size_t(j)];
        }
        // FastAddTable is called once per row with exactly count cells.
        FastAddTable(count, cells.data());
    }
    m.ReformatText(true);
    m.Set_TopOffset(nullptr);
    MovePosition(rtemCRight, false);
    m.RePaint();
    Changed();
}

// ---- changing tables
// ------------------------------------------------------------------------------------------

bool TRteCustomRichText::InsertRow() {
    TRteRTFTextInput& m = *Memo();
    if (!InTable() || !Changing())
        return false;
    {
        // The lock and the stream sit in their own scope, so the screen is unlocked and the undo
        // step closed before Changed is reported.
        TRteScreenLock lock(*this, false);
        TRteUndoStream stream(m, rteutChangeTable);
        TParagraph* cell = m.CPPar;
        m.InsertRow(cell, true);
        // The row that was last no longer closes the table: the new row below it carries the line.
        if (HasBottomLine(cell))
            ForEachCellOfRow(cell, [](TParagraph* c) { c->Border.Kind.Exclude(BLBottom); });
    }
    Changed();
    return true;
}

bool TRteCustomRichText::DeleteRow() {
    TRteRTFTextInput& m = *Memo();
    if (!InTable() || !Changing())
        return false;
    TRteScreenLock lock(*this, false);
    HideSelection();
    TRteUndoStream stream(m, rteutChangeTable);
    TParagraph* cell = m.CPPar;
    // The last row takes its bottom line away with it: the row above closes the table now.
    if (HasBottomLine(cell) && !RteIsCell(RteRowEnd(cell)->Next)) {
        TParagraph* above = RteRowStart(cell)->Prev;
        if (RteIsCell(above))
            ForEachCellOfRow(above, [](TParagraph* c) { c->Border.Kind.Include(BLBottom); });
    }
    // The cursor's row is selected and a new undo level opened before deleting.
    m.SelectThisRow(cell, 1);
    m.NewUndolevel();
    // Only a successful delete types the delete character, invalidates the ruler and reports a
    // change. True is returned either way.
    if (m.DeleteSelectedRow()) {
        if (LeftEmptyParagraph(m))
            m.ExInput(std::u32string(1, char32_t(127)), false);
        if (TRteBasicRulerType* ruler = FCurrAttr->Ruler())
            ruler->Invalidate();
        Changed();
    }
    return true;
}

bool TRteCustomRichText::DeleteThisRow() {
    TRteRTFTextInput& m = *Memo();
    if (!InTable())
        return false;
    {
        TRteUpdateBracket update(*this);
        // This runs inside one update bracket. The paragraph the cursor stands on after the
        // deletion loses all its borders.
        m.SelectThisRow(m.CPPar, 1);
        m.DeleteSelectedRow();
        if (m.CPPar)
            m.CPPar->Border.Kind = TBorderTypes{};
    }
    // The delete character is typed only after the update bracket has closed.
    if (LeftEmptyParagraph(m))
        InputString(std::u32string(1, char32_t(127)));
    Changed();
    return true;
}

bool TRteCustomRichText::InsertColumn() {
    TRteRTFTextInput& m = *Memo();
    if (!InTable())
        return false;
    {
        // Column changes unlock the screen with restore set, unlike the row changes.
        TRteScreenLock lock(*this, true);
        TRteUndoStream stream(m, rteutChangeTable);
        // The cursor's column is selected first, then split through SplitCells, which saves the
        // cursor paragraph for undo.
        m.SelectThisColumn(m.CPPar);
        SplitCells();
        HideSelection();
    }
    ShowCursor();
    return true;
}

bool TRteCustomRichText::DeleteColumn() {
    TRteRTFTextInput& m = *Memo();
    if (!InTable())
        return false;
    {
        TRteScreenLock lock(*this, true);
        HideSelection();
        TRteUndoStream stream(m, rteutChangeTable);
        m.SelectThisColumn(m.CPPar);
        DeleteCells();
        HideSelection();
    }
    ShowCursor();
    return true;
}

bool TRteCustomRichText::DeleteTable() {
    TRteRTFTextInput& m = *Memo();
    if (!InTable())
        return false;
    // Whether DoPaintStart succeeded decides whether DoPaintEnd runs when DeleteTable leaves.
    // Started is initialised from E, which is declared before it, so the member order matters.
    struct TPaintBracket {
        TRteCustomRichText& E;
        bool Started = E.DoPaintStart();
        ~TPaintBracket() {
            if (Started)
                E.DoPaintEnd();
        }
    } paint{*this};
    {
        TRteScreenLock lock(*this, false);
        // The whole table is selected before the undo stream opens, and ClearSelection then
        // removes it.
        SelectTable();
        TRteUndoStream stream(m, rteutChangeTable);
        ClearSelection();
        // The paragraph the cursor lands on after the table is gone loses all its borders.
        if (m.CPPar)
            m.CPPar->Border.Kind = TBorderTypes{};
        if (LeftEmptyParagraph(m))
            InputString(std::u32string(1, char32_t(127)));
    }
    ShowCursor();
    return true;
}

bool TRteCustomRichText::SplitCells() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar)
        return false;
    // This saves the cursor paragraph at a new undo level, then runs the engine's operation of the
    // same name. CombineCells and DeleteCells follow the same order.
    m.NewUndolevel();
    m.UndoBufferSaveTo(m.CPPar, rteuReplacePar, rteutChangeTable);
    m.SplitCells();
    Changed();
    return true;
}

bool TRteCustomRichText::CombineCells() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar)
        return false;
    m.NewUndolevel();
    m.UndoBufferSaveTo(m.CPPar, rteuReplacePar, rteutChangeTable);
    m.CombineCells();
    Changed();
    return true;
}

bool TRteCustomRichText::DeleteCells() {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar)
        return false;
    m.NewUndolevel();
    m.UndoBufferSaveTo(m.CPPar, rteuReplacePar, rteutChangeTable);
    m.DeleteCells();
    Changed();
    return true;
}

bool TRteCustomRichText::BalanceCells(bool first) {
    TRteRTFTextInput& m = *Memo();
    if (!InTable())
        return false;
    // With first set, the cursor goes to the start of its row before the row's text is balanced.
    if (first)
        CursorTo(m, RteRowStart(m.CPPar));
    m.TableBalanceText(m.CPPar);
    return true;
}

// ---- selecting in tables
// --------------------------------------------------------------------------------------

void TRteCustomRichText::SelectRow() {
    Memo()->SelectThisRow(Memo()->CPPar, 1);
}

void TRteCustomRichText::SelectThisRow() {
    SelectRow();
}

void TRteCustomRichText::SelectColumn() {
    Memo()->SelectThisColumn(Memo()->CPPar);
}

void TRteCustomRichText::SelectThisColumn() {
    SelectColumn();
}

void TRteCustomRichText::SelectCells(int n) {
    TRteRTFTextInput& m = *Memo();
    if (!InTable())
        return;
    TParagraph* last = m.CPPar;
    // The selection takes up to n cells from the cursor cell rightwards and stops at the row's
    // end. An n of 1 or less selects only the cursor cell.
    for (int i = 1; i < n && last->Props.Has(paprIsLeftPar) && RteIsCell(last->Next); ++i)
        last = last->Next;
    m.SelectCells(m.CPPar, last);
    m.RePaint();
}

void TRteCustomRichText::SelectTable() {
    TRteRTFTextInput& m = *Memo();
    if (!InTable())
        return;
    TParagraph* first = m.CPPar;
    // The first and last cells are found by walking while the neighbours are cells, so tables with
    // no paragraph between them count as one.
    while (RteIsCell(first->Prev))
        first = first->Prev;
    TParagraph* last = m.CPPar;
    while (RteIsCell(last->Next))
        last = last->Next;
    TLine* lastLine = m.Get_LastLine(last);
    m.Mark_Selection(first, first->FirstLine, 0, false, false);
    m.Mark_Selection(last, lastLine, lastLine->Len, true, true);
    m.WholeTableSelected = true;
}

bool TRteCustomRichText::QuickSum(bool useName) {
    TRteRTFTextInput& m = *Memo();
    // With no selected cells a change is still reported, false is returned and no undo level is
    // opened.
    if (m.SelectedCellCount <= 0) {
        Changed();
        return false;
    }
    m.NewUndolevel();
    m.UndoBufferSaveTo(m.CPPar, rteuReplacePar, rteutChangeTable);

    std::string name;
    bool stopped = false;
    if (useName)
        for (TParagraph* p = m.FirstPar; p; p = p->Next) {
            if (!p->Props.Has(paprIsSelected))
                continue;
            const TParObjectTable* t = m.GetParObjectTable(p);
            // The name comes from the first selected cell's CellName, or from its CellCommand when
            // that is empty. A later selected cell with a different CellName stops the search, and
            // a generated name is used instead.
            if (name.empty()) {
                name = !t->CellName.empty() ? t->CellName : t->CellCommand;
            } else if (!SameText(t->CellName, name)) {
                stopped = true;
                break;
            }
        }
    if (!useName || stopped || name.empty())
        for (int i = 0;; ++i) {
            name = "QUICKSUM" + std::to_string(i);
            if (!m.FindCellName(name))
                break;
        }

    bool any = false;
    TParagraph* previous = nullptr;
    // previous trails one numeric cell behind, so every numeric selected cell except the last gets
    // the name as its CellName. A cell whose CellCommand equals the name loses that command.
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        if (!p->Props.Has(paprIsSelected))
            continue;
        any = true;
        // Non-numeric selected cells are skipped but still make the result true.
        if (!IsNumericCell(p))
            continue;
        if (previous) {
            TParObjectTable* t = m.GetParObjectTable(previous);
            t->CellName = name;
            if (SameText(t->CellCommand, name))
                t->CellCommand.clear();
        }
        previous = p;
    }
    if (previous) {
        // The last numeric cell shows the sum of the cells named before it.
        TParObjectTable* t = m.GetParObjectTable(previous);
        t->CellCommand = name;
        if (SameText(t->CellName, name))
            t->CellName.clear();
        for (TLine* l = previous->FirstLine; l; l = l->Next) {
            // Every line of the sum cell is emptied, but the lines themselves stay.
            l->Len = 0;
            l->Chars[0] = 0;
        }
        // Places inside the emptied cell go to its start.
        for (auto [par, line, pos] :
             {std::tie(m.CPPar, m.CPLine, m.CPPos), std::tie(m.SelPar1, m.SelLine1, m.SelPos1),
              std::tie(m.SelPar2, m.SelLine2, m.SelPos2)})
            if (par == previous) {
                line = previous->FirstLine;
                pos = 0;
            }
        m.MarkForReformat(previous);
    }
    // The text is recalculated before it is reformatted and repainted.
    RecalcText();
    m.ReformatText(true);
    m.RePaint();
    Changed();
    // The result is true whenever a selected cell exists, even if none of them is numeric.
    return any;
}

} // namespace kx
