// The builder's table handler: rows, header and data cells, a caption, column groups and columns,
// and whatever stray content stands between them.
#include "html/document/HtmlTable.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"
#include "html/document/TableBlock.h"
#include "html/parser/CellManager.h"
#include "html/parser/HtmlParser.h"
#include "html/styles/StyleValues.h"

#include <algorithm>

namespace kx {

namespace {

// Only the first nine characters count, in any case; "baseline" maps to top, and a missing or
// unknown value gives the fallback.
AlignmentType VAlignOf(const TAttributeList& attrs, AlignmentType fallback) {
    const TAttribute* a = attrs.Find(VAlignSy);
    if (!a)
        return fallback;
    const std::string s = LowerAscii(a->Text.substr(0, 9));
    if (s == "top" || s == "baseline")
        return ATop;
    if (s == "middle")
        return AMiddle;
    if (s == "bottom")
        return ABottom;
    return fallback;
}

// Width is in pixels, or in tenths of a percent when AsPercent is set; Span is at least 1.
struct TColumnSpec {
    int Width = 0;
    bool AsPercent = false;
    AlignmentType VAlign = ANone;
    std::string Align;
    int Span = 1;
};

void ReadColumnAttributes(const TAttributeList& attrs, TColumnSpec& column) {
    for (int i = 0; i < attrs.Count(); ++i) {
        const TAttribute& a = *attrs[i];
        switch (a.Symbol) {
        case AlignSy: {
            const AlignmentType al = AlignmentFromString(a.Text);
            // ALIGN is kept as lowercase text, and only for center, left, right or justify values.
            if (al == AMiddle || al == ALeft || al == ARight || al == AJustify)
                column.Align = LowerAscii(a.Text);
            break;
        }
        case VAlignSy: {
            const AlignmentType al = AlignmentFromString(a.Text);
            if (al == ATop || al == AMiddle || al == ABaseline || al == ABottom)
                column.VAlign = al;
            break;
        }
        case WidthSy:
            // "25%" gives Width 250; a percentage outside 1 to 100 sets AsPercent but leaves Width
            // as it was, from the group or 0.
            if (a.Text.find('%') == std::string::npos) {
                column.Width = a.IntValue;
            } else {
                column.AsPercent = true;
                if (a.IntValue >= 1 && a.IntValue <= 100)
                    column.Width = a.IntValue * 10;
            }
            break;
        case SpanSy:
            column.Span = std::max(1, a.IntValue);
            break;
        default:
            break;
        }
    }
}

} // namespace

// Column attributes count only before the first cell; later COLGROUP and COL tags are consumed and
// ignored. Each COL copies the group's settings with span 1, and its own SPAN, capped at 100,
// repeats the column. A COLGROUP without COLs adds no column.
void THtmlParser::DoColumns(ThtmlTable& table, bool noCellYet) {
    TColumnSpec group;
    if (Sy() == ColGroupSy) {
        if (noCellYet)
            ReadColumnAttributes(Attributes(), group);
        T.SkipBlanks();
        Next();
    }
    while (Sy() == ColSy) {
        if (noCellYet) {
            TColumnSpec col = group;
            col.Span = 1;
            ReadColumnAttributes(Attributes(), col);
            for (int i = 0; i < std::min(col.Span, 100); ++i)
                table.DoColumns(col.Width, col.AsPercent, col.VAlign, col.Align);
        }
        T.SkipBlanks();
        Next();
    }
    if (Sy() == ColGroupEndSy)
        Next();
}

// The table goes together while its tags are read: each row and cell is added once it closes, and
// Finish puts the table (with its caption) into the enclosing cell and gives the parse back the
// state it had before the table.
class THtmlParser::TTableBuilder {
public:
    explicit TTableBuilder(THtmlParser& parser);
    // Takes the current symbol of the table's content.
    void Step();
    // Puts the table into the document; also when a parse error ends the parse inside it, so that
    // nothing refers to a part of the table that is not in the tree.
    void Finish();

private:
    void OpenCell(bool header);
    // The open cell goes into its row. (Its cell is the current one, except when a parse error
    // left the current cell deeper inside it; the cell is kept then too.)
    void CloseCell();
    void OpenRow();
    void CloseRow();
    void DoCaption();
    void DoColumns();
    // Content outside every cell goes before the table, into the enclosing cell.
    void DoStrayContent();
    void PopDownTo(int level);
    static const TSymbSet& CellTerm();

    THtmlParser& P;
    TCellBasic* const FOuterCell;
    const TFontStyles FSavedStyle;
    const bool FSavedNoBreak;
    const int FSavedListLevel;
    std::unique_ptr<TAttributeList> FTableAttrs;
    bool FTablePushed = false;
    ThtmlTable* FTable = nullptr;
    std::unique_ptr<TTableBlock> FTableBlock;
    std::unique_ptr<TTableAndCaptionBlock> FCaptionAndTable;
    std::unique_ptr<TCellList> FRow;
    std::unique_ptr<TCellObj> FCellObj;
    std::unique_ptr<TBlock> FCaptionBlock;
    bool FTopCaption = true;
    std::unique_ptr<TCellManager> FCellManager;
    bool FNoCellYet = true;
    AlignmentType FRowAlign = AMiddle;
    int FRowLevel = 0;
};

// Saves the enclosing cell, style, NoBreak and list level for Finish, and clears the current cell
// so content outside cells is noticed.
THtmlParser::TTableBuilder::TTableBuilder(THtmlParser& parser)
    : P(parser), FOuterCell(parser.CurrentCell), FSavedStyle(parser.CurrentStyle),
      FSavedNoBreak(parser.NoBreak), FSavedListLevel(parser.ListLevel) {
    P.CurrentCell = nullptr;
    const std::string align = P.TopProp().Props[TextAlign].AsText();
    const JustifyType justify = align == "center"  ? JustifyType::Centered
                                : align == "right" ? JustifyType::Right
                                                   : JustifyType::NoJustify;
    FTableAttrs = P.Attributes().Clone();
    FTablePushed = P.PushElement("table", FTableAttrs.get());
    auto table = std::make_unique<ThtmlTable>(P.DocRoot, *FTableAttrs, P.TopProp());
    FTable = table.get();
    FTableBlock =
        std::make_unique<TTableBlock>(P.DocRoot, P.TopProp(), FOuterCell, FTable, *FTableAttrs, P.TableDepth);
    // The enclosing text alignment sets the table's justification only when the table is neither
    // centered nor floated left or right.
    if (FTableBlock->Justify != JustifyType::Centered && FTableBlock->FloatLR != ALeft &&
        FTableBlock->FloatLR != ARight)
        FTableBlock->Justify = justify;
    FTableBlock->MyCell->Add(std::move(table));
    FCaptionAndTable = std::make_unique<TTableAndCaptionBlock>(P.DocRoot, P.TopProp(), FOuterCell,
                                                               *FTableAttrs, FTableBlock.get());
    // FRowLevel is the index of the "table" entry, below any row entry.
    FRowLevel = P.PropStack.Count() - 1;
}

// These end cell, caption and stray content, so Step sees them.
const TSymbSet& THtmlParser::TTableBuilder::CellTerm() {
    static const TSymbSet cellTerm{TableEndSy, TDSy,      TDEndSy,      TRSy,  TREndSy,   THSy,
                                   THEndSy,    CaptionSy, CaptionEndSy, ColSy, ColGroupSy};
    return cellTerm;
}

void THtmlParser::TTableBuilder::Step() {
    switch (P.Sy()) {
    // A cell end tag is optional: OpenCell and CloseRow close an open cell themselves.
    case TDSy:
    case THSy:
        OpenCell(P.Sy() == THSy);
        break;
    case TDEndSy:
    case THEndSy:
        CloseCell();
        P.Next();
        break;
    case TRSy:
        OpenRow();
        break;
    case TREndSy:
        if (P.InLink)
            P.CloseLink(false);
        CloseRow();
        P.Next();
        break;
    case CaptionSy:
        DoCaption();
        break;
    case ColGroupSy:
    case ColSy:
        DoColumns();
        break;
    case CommandSy:
        P.Next();
        break;
    default:
        DoStrayContent();
        break;
    }
}

// A cell outside any TR opens an implicit row with a bare "tr" property; otherwise the previous
// cell is closed and the stack is popped back to the row's entry. The cell's VALIGN falls back to
// the row's, and a column VALIGN replaces both.
void THtmlParser::TTableBuilder::OpenCell(bool header) {
    FNoCellYet = false;
    if (P.InLink)
        P.CloseLink(false);
    P.CurrentStyle = FSavedStyle;
    P.ListLevel = 0;
    if (!FRow) {
        FRowAlign = AMiddle;
        FRowLevel = P.PropStack.Count() - 1;
        P.PushNewProp("tr", "", "", "", "", nullptr);
        FRow = std::make_unique<TCellList>(nullptr, &P.TopProp());
    } else {
        CloseCell();
        PopDownTo(FRowLevel + 1);
    }
    TAttributeList& attrs = P.Attributes();
    P.PushElement(header ? "th" : "td", &attrs);
    AlignmentType vAlign = VAlignOf(attrs, FRowAlign);
    if (FCellManager) {
        const int col = FCellManager->FindColNum(FTable->Rows.Count());
        if (col >= 0 && FTable->ColInfo && col < FTable->ColInfo->Count()) {
            const TColObj& colInfo = *(*FTable->ColInfo)[col];
            // The column's alignment is a default that the cell's own ALIGN replaces.
            if (!colInfo.ColAlign.empty())
                P.TopProp().Props[TextAlign] = TPropValue(colInfo.ColAlign);
            if (colInfo.ColVAlign != ANone)
                vAlign = colInfo.ColVAlign;
        }
    }
    P.ApplyAlign(P.ReadAlign());
    // Without any alignment, header cells are centered and data cells are left-aligned.
    if (P.TopProp().Props[TextAlign].AsText() == "none")
        P.TopProp().Props[TextAlign] = TPropValue(header ? "center" : "left");
    FCellObj = std::make_unique<TCellObj>(P.DocRoot, vAlign, &attrs, &P.TopProp());
    P.CurrentCell = FCellObj->Cell.get();
    const TAttribute* width = attrs.Find(WidthSy);
    // NOWRAP counts only without WIDTH or with a percent width: "nowrap width=50%" sets NoBreak,
    // "nowrap width=200" does not.
    P.NoBreak = attrs.Find(NoWrapSy) && (!width || width->Text.find('%') != std::string::npos);
    P.T.SkipBlanks();
    P.Next();
    P.DoBody(CellTerm());
}

void THtmlParser::TTableBuilder::CloseCell() {
    if (P.CurrentCell)
        P.CloseSection();
    if (FCellObj && FRow) {
        FCellObj->Cell->CheckLastBottomMargin();
        TCellObj* raw = FCellObj.get();
        FRow->Add(std::move(FCellObj));
        // The row index is the number of rows already added, since this row joins the table only
        // in CloseRow.
        if (FCellManager)
            FCellManager->AddCell(FTable->Rows.Count(), raw);
    }
    FCellObj.reset();
    P.CurrentCell = nullptr;
}

void THtmlParser::TTableBuilder::OpenRow() {
    if (P.InLink)
        P.CloseLink(false);
    CloseRow();
    // The row's "tr" entry goes at FRowLevel + 1, which OpenCell pops back to.
    FRowLevel = P.PropStack.Count() - 1;
    TAttributeList& attrs = P.Attributes();
    P.PushElement("tr", &attrs);
    P.ApplyAlign(P.ReadAlign());
    FRow = std::make_unique<TCellList>(&attrs, &P.TopProp());
    FRowAlign = VAlignOf(attrs, AMiddle);
    P.Next();
}

void THtmlParser::TTableBuilder::CloseRow() {
    if (!FRow)
        return;
    CloseCell();
    FTable->Rows.Add(std::move(FRow));
    // Removes the row's entry and everything above it.
    PopDownTo(FRowLevel);
}

void THtmlParser::TTableBuilder::DoCaption() {
    if (P.InLink)
        P.CloseLink(false);
    P.CurrentStyle = FSavedStyle;
    P.NoBreak = false;
    CloseCell();
    TAttributeList& attrs = P.Attributes();
    const TAttribute* a = attrs.Find(AlignSy);
    // The last CAPTION's ALIGN decides: only "bottom", in any case, puts the caption below the
    // table.
    FTopCaption = !(a && LowerAscii(a->Text) == "bottom");
    const bool pushed = P.PushElement("caption", &attrs);
    // A second CAPTION reuses the first block, so its content is appended.
    if (!FCaptionBlock)
        FCaptionBlock = std::make_unique<TBlock>(P.DocRoot, P.TopProp(), FOuterCell, &attrs);
    P.CurrentCell = FCaptionBlock->MyCell.get();
    P.Next();
    P.DoBody(CellTerm());
    P.CloseSection();
    if (pushed)
        P.PopAProp("caption");
    P.CurrentCell = nullptr;
    if (P.Sy() == CaptionEndSy)
        P.Next();
}

void THtmlParser::TTableBuilder::DoColumns() {
    P.DoColumns(*FTable, FNoCellYet);
    // The cell manager appears once the table has column information, so cells opened before that
    // are not registered.
    if (!FCellManager && FTable->ColInfo && FTable->ColInfo->Count() > 0)
        FCellManager = std::make_unique<TCellManager>(FTable);
}

void THtmlParser::TTableBuilder::DoStrayContent() {
    // A single-space text between table tags is skipped.
    if (P.Sy() == TextSy && P.T.TextToken().Count() == 1 && P.T.TextToken().Unit(0) == u' ') {
        P.Next();
        return;
    }
    TCellBasic* saved = P.CurrentCell;
    // Stray content goes into the enclosing cell; the table is added there only in Finish, so this
    // content ends up before the table.
    P.CurrentCell = FOuterCell;
    P.DoBody(CellTerm());
    P.CloseSection();
    P.CurrentCell = saved;
}

// Keeps level + 1 entries and never fewer than one: with FRowLevel 4, PopDownTo(5) keeps six
// entries, up to the row's entry at index 5.
void THtmlParser::TTableBuilder::PopDownTo(int level) {
    while (P.PropStack.Count() > level + 1 && P.PropStack.Count() > 1)
        P.PropStack.Delete(P.PropStack.Count() - 1);
}

void THtmlParser::TTableBuilder::Finish() {
    if (P.InLink)
        P.CloseLink(false);
    CloseCell();
    CloseRow();
    P.DropSection();
    P.CurrentCell = FOuterCell;
    if (FCaptionBlock) {
        FCaptionAndTable->TopCaption = FTopCaption;
        FCaptionAndTable->SetCaptionBlock(FCaptionBlock.get());
        TBlockCell& cell = *FCaptionAndTable->MyCell;
        TTableBlock* tb = FTableBlock.get();
        // The caption and the table go into the combined block in caption order, and the table
        // block's owner becomes that block's cell.
        if (FTopCaption) {
            cell.Add(std::move(FCaptionBlock));
            cell.Add(std::move(FTableBlock));
        } else {
            cell.Add(std::move(FTableBlock));
            cell.Add(std::move(FCaptionBlock));
        }
        tb->OwnerCell = &cell;
        FOuterCell->Add(std::move(FCaptionAndTable));
    } else {
        // Without a caption the combined block is released and the table block goes directly into
        // the enclosing cell.
        FCaptionAndTable->CancelUsage();
        FCaptionAndTable.reset();
        FOuterCell->Add(std::move(FTableBlock));
    }
    if (FTablePushed)
        P.PopAProp("table");
    P.CurrentStyle = FSavedStyle;
    P.NoBreak = FSavedNoBreak;
    P.ListLevel = FSavedListLevel;
    // Matches the increment in DoTable.
    --P.TableDepth;
}

void THtmlParser::DoTable() {
    ++TableDepth;
    if (TableDepth > MaxTableDepth || !CurrentCell) {
        // Too deep: the tag is ignored and the table's content stays in the enclosing cell.
        Next();
        --TableDepth;
        return;
    }
    if (InLink)
        CloseLink(false);
    CloseSection();
    TTableBuilder table(*this);
    try {
        Next();
        // /TABLE, the end of input or /CAPTION ends the table; the last Next consumes it.
        while (Sy() != TableEndSy && Sy() != EofSy && Sy() != CaptionEndSy) {
            const long long before = T.SymbolsRead;
            table.Step();
            // If Step read no symbol, Next is forced, except for the symbols that end the loop.
            if (T.SymbolsRead == before && Sy() != EofSy && Sy() != TableEndSy && Sy() != CaptionEndSy)
                Next();
        }
    } catch (...) {
        table.Finish();
        throw;
    }
    table.Finish();
    Next();
}

} // namespace kx
