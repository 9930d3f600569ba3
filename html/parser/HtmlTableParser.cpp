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
    TCellBasic* const outerCell = CurrentCell;
    const TFontStyles savedStyle = CurrentStyle;
    const bool savedNoBreak = NoBreak;
    const int savedListLevel = ListLevel;
    CurrentCell = nullptr;

    const std::string align = TopProp().Props[TextAlign].AsText();
    const JustifyType justify = align == "center"  ? JustifyType::Centered
                                : align == "right" ? JustifyType::Right
                                                   : JustifyType::NoJustify;
    std::unique_ptr<TAttributeList> tableAttrs = Attributes().Clone();
    const bool tablePushed = PushElement("table", tableAttrs.get());
    auto table = std::make_unique<ThtmlTable>(DocRoot, *tableAttrs, TopProp());
    ThtmlTable* const tablePtr = table.get();
    auto tableBlock =
        std::make_unique<TTableBlock>(DocRoot, TopProp(), outerCell, tablePtr, *tableAttrs, TableDepth);
    if (tableBlock->Justify != JustifyType::Centered && tableBlock->FloatLR != ALeft &&
        tableBlock->FloatLR != ARight)
        tableBlock->Justify = justify;
    tableBlock->MyCell->Add(std::move(table));
    auto captionAndTable =
        std::make_unique<TTableAndCaptionBlock>(DocRoot, TopProp(), outerCell, *tableAttrs, tableBlock.get());

    std::unique_ptr<TCellList> row;
    std::unique_ptr<TCellObj> cellObj;
    std::unique_ptr<TBlock> captionBlock;
    bool topCaption = true;
    std::unique_ptr<TCellManager> cellManager;
    bool noCellYet = true;
    AlignmentType rowAlign = AMiddle;
    int rowLevel = PropStack.Count() - 1;
    static const TSymbSet cellTerm{TableEndSy, TDSy,      TDEndSy,      TRSy,  TREndSy,   THSy,
                                   THEndSy,    CaptionSy, CaptionEndSy, ColSy, ColGroupSy};

    auto popDownTo = [this](int level) {
        while (PropStack.Count() > level + 1 && PropStack.Count() > 1)
            PropStack.Delete(PropStack.Count() - 1);
    };
    // The open cell goes into its row. (Its cell is the current one, except when a parse error left
    // the current cell deeper inside it; the cell is kept then too.)
    auto closeCell = [&] {
        if (CurrentCell)
            CloseSection();
        if (cellObj && row) {
            cellObj->Cell->CheckLastBottomMargin();
            TCellObj* raw = cellObj.get();
            row->Add(std::move(cellObj));
            if (cellManager)
                cellManager->AddCell(tablePtr->Rows.Count(), raw);
        }
        cellObj.reset();
        CurrentCell = nullptr;
    };
    auto closeRow = [&] {
        if (!row)
            return;
        closeCell();
        tablePtr->Rows.Add(std::move(row));
        popDownTo(rowLevel);
    };
    // Puts the table into the document; also when a parse error ends the parse inside it, so that
    // nothing refers to a part of the table that is not in the tree.
    auto finishTable = [&] {
        if (InLink)
            CloseLink(false);
        closeCell();
        closeRow();
        DropSection();
        CurrentCell = outerCell;
        if (captionBlock) {
            captionAndTable->TopCaption = topCaption;
            captionAndTable->SetCaptionBlock(captionBlock.get());
            TBlockCell& cell = *captionAndTable->MyCell;
            TTableBlock* tb = tableBlock.get();
            if (topCaption) {
                cell.Add(std::move(captionBlock));
                cell.Add(std::move(tableBlock));
            } else {
                cell.Add(std::move(tableBlock));
                cell.Add(std::move(captionBlock));
            }
            tb->OwnerCell = &cell;
            outerCell->Add(std::move(captionAndTable));
        } else {
            captionAndTable->CancelUsage();
            captionAndTable.reset();
            outerCell->Add(std::move(tableBlock));
        }
        if (tablePushed)
            PopAProp("table");
        CurrentStyle = savedStyle;
        NoBreak = savedNoBreak;
        ListLevel = savedListLevel;
        --TableDepth;
    };

    try {
        Next();
        while (Sy() != TableEndSy && Sy() != EofSy && Sy() != CaptionEndSy) {
            const long long before = T.SymbolsRead;
            switch (Sy()) {
            case TDSy:
            case THSy: {
                const bool header = Sy() == THSy;
                noCellYet = false;
                if (InLink)
                    CloseLink(false);
                CurrentStyle = savedStyle;
                ListLevel = 0;
                if (!row) {
                    rowAlign = AMiddle;
                    rowLevel = PropStack.Count() - 1;
                    PushNewProp("tr", "", "", "", "", nullptr);
                    row = std::make_unique<TCellList>(nullptr, &TopProp());
                } else {
                    closeCell();
                    popDownTo(rowLevel + 1);
                }
                TAttributeList& attrs = Attributes();
                PushElement(header ? "th" : "td", &attrs);
                AlignmentType vAlign = VAlignOf(attrs, rowAlign);
                if (cellManager) {
                    const int col = cellManager->FindColNum(tablePtr->Rows.Count());
                    if (col >= 0 && tablePtr->ColInfo && col < tablePtr->ColInfo->Count()) {
                        const TColObj& colInfo = *(*tablePtr->ColInfo)[col];
                        // The column's alignment is a default that the cell's own ALIGN replaces.
                        if (!colInfo.ColAlign.empty())
                            TopProp().Props[TextAlign] = TPropValue(colInfo.ColAlign);
                        if (colInfo.ColVAlign != ANone)
                            vAlign = colInfo.ColVAlign;
                    }
                }
                ApplyAlign(ReadAlign());
                if (TopProp().Props[TextAlign].AsText() == "none")
                    TopProp().Props[TextAlign] = TPropValue(header ? "center" : "left");
                cellObj = std::make_unique<TCellObj>(DocRoot, vAlign, &attrs, &TopProp());
                CurrentCell = cellObj->Cell.get();
                const TAttribute* width = attrs.Find(WidthSy);
                NoBreak = attrs.Find(NoWrapSy) && (!width || width->Text.find('%') != std::string::npos);
                T.SkipBlanks();
                Next();
                DoBody(cellTerm);
                break;
            }
            case TDEndSy:
            case THEndSy:
                closeCell();
                Next();
                break;
            case TRSy: {
                if (InLink)
                    CloseLink(false);
                closeRow();
                rowLevel = PropStack.Count() - 1;
                TAttributeList& attrs = Attributes();
                PushElement("tr", &attrs);
                ApplyAlign(ReadAlign());
                row = std::make_unique<TCellList>(&attrs, &TopProp());
                rowAlign = VAlignOf(attrs, AMiddle);
                Next();
                break;
            }
            case TREndSy:
                if (InLink)
                    CloseLink(false);
                closeRow();
                Next();
                break;
            case CaptionSy: {
                if (InLink)
                    CloseLink(false);
                CurrentStyle = savedStyle;
                NoBreak = false;
                closeCell();
                TAttributeList& attrs = Attributes();
                const TAttribute* a = attrs.Find(AlignSy);
                topCaption = !(a && LowerAscii(a->Text) == "bottom");
                const bool pushed = PushElement("caption", &attrs);
                if (!captionBlock)
                    captionBlock = std::make_unique<TBlock>(DocRoot, TopProp(), outerCell, &attrs);
                CurrentCell = captionBlock->MyCell.get();
                Next();
                DoBody(cellTerm);
                CloseSection();
                if (pushed)
                    PopAProp("caption");
                CurrentCell = nullptr;
                if (Sy() == CaptionEndSy)
                    Next();
                break;
            }
            case ColGroupSy:
            case ColSy:
                DoColumns(*tablePtr, noCellYet);
                if (!cellManager && tablePtr->ColInfo && tablePtr->ColInfo->Count() > 0)
                    cellManager = std::make_unique<TCellManager>(tablePtr);
                break;
            case CommandSy:
                Next();
                break;
            default: {
                if (Sy() == TextSy && T.TextToken().Count() == 1 && T.TextToken().Unit(0) == u' ') {
                    Next();
                    break;
                }
                // Content outside every cell goes before the table, into the enclosing cell.
                TCellBasic* saved = CurrentCell;
                CurrentCell = outerCell;
                DoBody(cellTerm);
                CloseSection();
                CurrentCell = saved;
                break;
            }
            }
            if (T.SymbolsRead == before && Sy() != EofSy && Sy() != TableEndSy && Sy() != CaptionEndSy)
                Next();
        }
    } catch (...) {
        finishTable();
        throw;
    }
    finishTable();
    Next();
}

} // namespace kx
