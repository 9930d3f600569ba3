// The values of table cells and the table calculation. A cell's value is its text read as a
// number; a formula component may read texts and calculate cells through the three hooks, which
// nothing in the program installs.
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Convert.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <exception>

namespace kx {

// With no hooks installed, GetParValue parses text with StrToFloat and RecalcText does nothing. A
// parse hook decides validity itself, a sheet hook receives the list of "name:=0.0" entries, and a
// cell hook computes each cell that has a command.
TRteCalcParseHook RteCalcParseHook;
TRteCalcSheetHook RteCalcSheetHook;
TRteCalcCellHook RteCalcCellHook;

// Joins the used characters of all lines of the paragraph, converts them to UTF-8 and reads a
// number from them. valid reports whether that worked, and each success increments ValuesRead. A
// null paragraph gives 0 with valid false.
double TRteRTFTextIo::GetParValue(TParagraph* par, bool& valid) {
    valid = false;
    if (!par)
        return 0;
    std::u32string text;
    for (TLine* l = par->FirstLine; l; l = l->Next)
        text.append(l->Chars.data(), l->Len);
    // Only table paragraphs carry a cell format; other paragraphs pass format 0 to the parse hook.
    const TParObjectTable* cell = par->Props.Has(paprIsTable) ? FindParObjectTable(par) : nullptr;
    const std::uint32_t format = cell ? cell->CellFormat : 0;
    double value = 0;
    if (RteCalcParseHook) {
        valid = RteCalcParseHook(this, Utf32ToUtf8(text), value, format);
    } else {
        try {
            value = StrToFloat(Utf32ToUtf8(text));
            valid = true;
        } catch (const EConvertError&) {
            // Text that is not a number, such as empty text, gives 0 and leaves valid false.
            value = 0;
        }
    }
    if (valid)
        ++ValuesRead;
    return value;
}

// A positive n walks n cells to the left of CalcCell, and a negative n walks to the right. If the
// row ends first, the result is 0. For example, n = 2 on a row's third cell reads its first cell.
double TRteRTFTextIo::GetLeftParValue(int n) {
    TParagraph* p = CalcCell;
    for (; p && n > 0; --n)
        p = p->Props.Has(paprIsRightPar) ? p->Prev : nullptr;
    for (; p && n < 0; ++n)
        p = p->Props.Has(paprIsLeftPar) ? p->Next : nullptr;
    bool valid = false;
    return p ? GetParValue(p, valid) : 0;
}

// Reads the cell in CalcCell's column n rows up. A missing row, or a row too short to have that
// column, gives 0. An n of zero or less reads CalcCell itself.
double TRteRTFTextIo::GetPreviousRowValue(int n) {
    if (!CalcCell)
        return 0;
    const int column = GetColNumberInRow(CalcCell);
    TParagraph* row = CalcCell;
    for (; row && n > 0; --n)
        row = MoveToPriorRow(row);
    TParagraph* p = MoveToColInRow(row, column);
    bool valid = false;
    return p ? GetParValue(p, valid) : 0;
}

// Adds the values of all cells whose name matches by CompareText, counting only cells whose text
// gave a number. A count of 0 lets the caller tell "no matching value" apart from a sum that
// happens to be 0.
double TRteRTFTextIo::GetValueForVar(const std::string& name, int& count) {
    count = 0;
    double sum = 0;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        const TParObjectTable* t = p->Props.Has(paprIsTable) ? FindParObjectTable(p) : nullptr;
        if (!t || CompareText(t->CellName, name) != 0)
            continue;
        bool valid = false;
        const double v = GetParValue(p, valid);
        if (valid) {
            sum += v;
            ++count;
        }
    }
    return sum;
}

// First every named cell is declared to the sheet hook as 0.0. Then each cell with a command is
// calculated in text order: its text is replaced by the hook's text and its value is stored.
// CalcCell points at the cell being calculated, so the Get...Value methods read relative to it.
// Returns false if any cell threw.
bool TRteRTFTextIo::RecalcText() {
    if (!RteCalcCellHook)
        return true;
    TStringList sheet;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        if (const TParObjectTable* t = p->Props.Has(paprIsTable) ? FindParObjectTable(p) : nullptr;
            t && !t->CellName.empty())
            sheet.Add(t->CellName + ":=0.0");
    if (RteCalcSheetHook)
        RteCalcSheetHook(this, sheet);
    bool result = true;
    for (TParagraph* p = FirstPar; p; p = p->Next) {
        TParObjectTable* t = p->Props.Has(paprIsTable) ? FindParObjectTable(p) : nullptr;
        if (!t || t->CellCommand.empty())
            continue;
        CalcCell = p;
        try {
            std::string text;
            std::array<std::uint32_t, 2> value = t->CellValue;
            // A hook that returns false leaves this cell's text and stored value unchanged.
            if (!RteCalcCellHook(this, t->CellCommand, text, value, t->CellFormat))
                continue;
            t->CellValue = value;
            // Keeps the attribute of the first character, so the new text written after
            // EmptyParText keeps the cell's existing look.
            if (p->FirstLine->HasAttrs() && p->FirstLine->Len > 0)
                p->Attr = p->FirstLine->Attrs[0];
            EmptyParText(p);
            TLine* last = Get_LastLine(p);
            AppendToLine(p, last, Utf8ToUtf32(text), p->Attr);
        } catch (const std::exception&) {
            // The failing cell is shown to the user as the selection; the others are calculated.
            CPPar = p;
            CPLine = p->FirstLine;
            CPPos = 0;
            p->Props.Include(paprIsSelected);
            SelectedCellCount = 1;
            result = false;
        }
    }
    // Cleared so that value reads after the calculation have no current cell.
    CalcCell = nullptr;
    ReformatText(true);
    return result;
}

} // namespace kx
