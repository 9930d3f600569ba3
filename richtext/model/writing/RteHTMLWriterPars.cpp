// The HTML writer's paragraph steps: lists, tables with their rows and cells, headings, P and DIV
// elements, and the paragraph ends that close them.
#include "richtext/model/writing/RteHTMLWriter.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Arith.h"
#include "platform/core/StringList.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

// Null yields false, so IsCell(par->Next) also works at the last paragraph.
bool IsCell(const TParagraph* p) {
    return p && p->Props.Has(paprIsTable);
}

// A cell that no cell of its row joins on the left starts a row; one that none joins on the right
// ends it. A row of one cell carries neither flag and does both.
bool IsRowStart(const TParagraph* p) {
    return IsCell(p) && !p->Props.Has(paprIsRightPar);
}

bool IsRowEnd(const TParagraph* p) {
    return IsCell(p) && !p->Props.Has(paprIsLeftPar);
}

// A covered cell lies under another cell's span; StartCell writes no TD for it, and EndCell has
// none to close.
bool IsCovered(const TParagraph* p) {
    const TParObjectTable* cell = TRteRTFText::FindParObjectTable(p);
    return cell && cell->Covered();
}

bool IsNumbered(const TParagraph* p) {
    return p->NumberStyle != 0 || p->NumberLevel != 0;
}

// Also serves as a marker: StartCell compares the top record's closing text with it to see that a
// table is open with no row open.
constexpr const char* TableClosing = "</table></div>\r\n";

} // namespace

// Any alignment other than center, right or block is written as LEFT.
const char* TRteHTMLWriter::AlignWord(const TParagraph& par) {
    switch (par.Align) {
    case paralCenter:
        return "CENTER";
    case paralRight:
        return "RIGHT";
    case paralBlock:
        return "JUSTIFY";
    default:
        return "LEFT";
    }
}

// Scans every line for an object character whose text object is a horizontal line; lines without
// attributes are skipped.
bool TRteHTMLWriter::HoldsRule(const TParagraph* par) const {
    for (const TLine* l = par->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Len && l->HasAttrs(); ++i)
            if (l->Attrs[std::size_t(i)].Style.Has(afsIsObject) && l->Chars[std::size_t(i)] == RteObjectChar)
                if (const TTextObj* e = FMemo()->TxtObjGet(l->Attrs[std::size_t(i)].ObjectNo);
                    e && dynamic_cast<const TRteOHorzLine*>(e->Obj))
                    return true;
    return false;
}

// A paragraph with no lines, or with a single empty line, is empty; two empty lines do not count
// as empty.
bool TRteHTMLWriter::ParIsEmpty(const TParagraph* par) {
    return !par->FirstLine || (par->FirstLine->Len == 0 && !par->FirstLine->Next);
}

int TRteHTMLWriter::WriteParagraphStart() {
    // Reset so that WriteParagraphEnd closes only what this start opened.
    FParPushed = false;
    TParagraph* par = CurPar;
    if (Options().Has(soOnlyFieldTags))
        return WriteObjectOfPar(par->ParNumber);
    // The first paragraph that is not numbered ends the open lists; so does a table cell, which
    // cannot stand in a list.
    if (!IsNumbered(par) || IsCell(par))
        while (ListDepth > 0 && !ParStack.empty())
            CloseTop();
    ListDepth = std::max(ListDepth, 0);

    int r = 0;
    // Checked in this order, a styled or numbered cell is written as a cell.
    if (IsCell(par))
        r = StartCell(par);
    else if (par->Style >= 1)
        r = StartStyled(par);
    else if (IsNumbered(par))
        r = StartListItem(par);
    else {
        const bool last = !par->Next || par == EndPar;
        std::string p;
        if (par->Border.Kind.Has(BlEnabled)) {
            // A bordered plain paragraph becomes a one-cell table.
            p = "\r\n<table BORDER><td>";
            r = PushParState(psTable, "</td></table>\r\n");
        } else if (!ParIsEmpty(par)) {
            // A P element cannot hold a rule: a paragraph with one is a DIV.
            const bool spaced = (par->SpaceBefore > 5 || par->SpaceAfter > 5) && !HoldsRule(par);
            const char* tag = spaced ? "p" : "div";
            p = std::string("<") + tag;
            if (par->Align != paralLeft)
                p += std::string(" ALIGN=\"") + AlignWord(*par) + "\"";
            p += ">";
            r = PushParState(psTable, std::string("</") + tag + ">\r\n");
        } else if (!last) {
            // An empty paragraph that is not last gets a non-breaking space so it keeps its
            // height; nothing is pushed. An empty last paragraph writes nothing.
            p = par->SpaceAfter != 0 ? "<p>&nbsp;</p>\r\n" : "<div>&nbsp;</div>\r\n";
        }
        // Only a pushed element counts, so the end of an empty paragraph closes nothing.
        FParPushed = r == 0 && !p.empty() && (par->Border.Kind.Has(BlEnabled) || !ParIsEmpty(par));
        if (Emit(p) != 0)
            return 5;
    }
    if (r != 0)
        return r;
    if (Emit(std::string_view()) != 0)
        return 5;
    return WriteObjectOfPar(par->ParNumber);
}

int TRteHTMLWriter::StartCell(TParagraph* par) {
    const TParObjectTable* cell = TRteRTFText::FindParObjectTable(par);
    // The low nibble of CellSpan counts extra columns, e.g. 2 gives COLSPAN=3. Without it, a
    // following cell with half this cell's width share (e.g. 128 then 64) makes the span 2.
    const int nibble = cell ? cell->CellSpan & 15 : 0;
    int span = 1;
    if (nibble != 0) {
        span = nibble + 1;
    } else if (cell && cell->CellWidthShare > 1 && IsCell(par->Next)) {
        const TParObjectTable* next = TRteRTFText::FindParObjectTable(par->Next);
        if (next && next->CellWidthShare == cell->CellWidthShare / 2)
            span = 2;
    }
    std::string p;
    const TParState* top = Top();
    // The top record belongs to a cell, so a table is already open.
    if (top && IsCell(&top->Par)) {
        // A row starts at its first cell, or wherever the open table has no row open.
        if (IsRowStart(par) || top->Closing == TableClosing) {
            p += "<tr>";
            if (int r = PushParState(psTable, "</tr>\r\n"); r != 0)
                return r;
        }
    } else {
        // Opening a new table: its left and right offsets come from the table-list entry with the
        // same number, copied up to the record's size.
        int left = 0, right = 0;
        TRteRTFText* memo = FMemo();
        if (cell && cell->TableNumber != 0 && memo->TableList)
            for (const TRteListEntry* e = memo->TableList->Items(); e; e = e->Next)
                if (e->Number == cell->TableNumber) {
                    TRteTableDefData data{};
                    std::memcpy(data.data(), e->Data.data(), std::min(e->Data.size(), sizeof data));
                    left = data[TblLeft];
                    right = data[TblRight];
                    break;
                }
        const char* border = par->Border.Kind.Has(BlEnabled) ? "1" : "0";
        std::string word = "center", width = "100";
        if (left != 0 || right != 0) {
            const TTextHeader& h = H();
            const int w = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin();
            // A page without room for text gives the table the whole width instead of a division
            // by zero.
            if (w > 0)
                width = std::to_string(std::lround(double(w - left - right) / w * 100.0));
            word = left <= 0 ? "left" : right > 0 ? "center" : "right";
        }
        p += "<div align=\"" + word + "\">\r\n<table BORDER=\"" + border + "\" width = \"" + width + "%\">";
        // The table and then its first row are pushed, so both close after the cell.
        if (int r = PushParState(psTable, TableClosing); r != 0)
            return r;
        p += "<tr>";
        if (int r = PushParState(psTable, "</tr>\r\n"); r != 0)
            return r;
    }
    if (!IsCovered(par)) {
        // The width share on a 0-255 scale becomes a percentage, e.g. 128 gives 50; without a cell
        // record, 255 gives 100%.
        p += "<td WIDTH=" + std::to_string(MulDiv(cell ? cell->CellWidthShare : 255, 100, 255)) + "%";
        if (span > 1)
            p += " COLSPAN=" + std::to_string(span);
        // The high nibble counts extra rows: CellSpan 0x12 gives ROWSPAN=2 and COLSPAN=3.
        if (cell && cell->CellSpan > 15)
            p += " ROWSPAN=" + std::to_string((cell->CellSpan >> 4) + 1);
        const int color = Use256() ? par->Color : Color16Background(par->Color);
        if (color != 0)
            p += " BGCOLOR=" + ColorHex(color);
        if (par->Align != paralLeft)
            p += std::string(" ALIGN=\"") + AlignWord(*par) + "\"";
        p += ">";
        if (ParIsEmpty(par))
            p += "&nbsp;";
        // The cell is pushed last, so EndCell's first CloseTop closes it.
        if (int r = PushParState(psTable, "</td>\r\n"); r != 0)
            return r;
    }
    return Emit(p);
}

int TRteHTMLWriter::StartListItem(TParagraph* par) {
    TRteNumberStyleRec style{};
    style.Style = rte_1;
    // Called before io->CurrentNumberStyle is read. Without an I/O object or a style, the list is
    // numbered with rte_1.
    FMemo()->GetNumberText(par);
    if (TRteRTFTextIo* io = Io(); io && io->CurrentNumberStyle)
        style = *io->CurrentNumberStyle;
    // Level 0 keeps the current list level.
    const int level = par->NumberLevel != 0 ? par->NumberLevel : ListLevel;
    std::string p;
    // The whole record is compared, so a change in any field counts as a new style.
    if (std::memcmp(&style, &ListStyle, sizeof style) != 0) {
        if (level > 0 && level < ListLevel) {
            // Each close restores the saved level, walking ListLevel back to the target. The LI
            // that held the inner list is then closed as well.
            while (ListLevel != level && !ParStack.empty())
                CloseTop();
            // The item that held the closed list ends with it.
            if (!ParStack.empty() && ParStack.back().Kind == psList)
                CloseTop();
        }
        // A new list opens when the level changes or the paragraph names a style.
        if (ListLevel != level || par->NumberStyle != 0) {
            // A list inside a list stands in an item of its own.
            if (ListDepth > 0) {
                p += "<li>";
                if (int r = PushParState(psList, "</li>\r\n"); r != 0)
                    return r;
            }
            std::string closing;
            if (style.Style == rte_bullet) {
                p += "<ul>";
                closing = "</ul>\r\n";
            } else {
                const char* letter = nullptr;
                switch (TRteNumberStyle(style.Style)) {
                case rte_lg_a:
                    letter = "A";
                    break;
                case rte_a:
                    letter = "a";
                    break;
                case rte_lg_i:
                    letter = "I";
                    break;
                case rte_i:
                    letter = "i";
                    break;
                case rte_1:
                    letter = "1";
                    break;
                default:
                    break;
                }
                p += letter ? std::string("<ol TYPE=") + letter + ">" : std::string("<ol>");
                closing = "</ol>\r\n";
            }
            // The record saves the old level before ListLevel and ListDepth change, so closing it
            // restores them.
            if (int r = PushParState(psListDef, closing); r != 0)
                return r;
            ListLevel = level;
            ++ListDepth;
        }
        ListStyle = style;
    }
    const bool empty = ParIsEmpty(par);
    // An empty item becomes a DIV pushed as psTable, so it is not counted as a list item.
    p += empty ? "<div>" : "<li>";
    const int r = PushParState(empty ? psTable : psList, empty ? "</div>\r\n" : "</li>\r\n");
    FParPushed = r == 0;
    if (Emit(p) != 0)
        return 5;
    return r;
}

int TRteHTMLWriter::StartStyled(TParagraph* par) {
    const TStringList* names = FMemo()->ParStyleNames.get();
    // Style numbers are 1-based into the names. An out-of-range number yields an empty name, which
    // is written like a plain paragraph.
    const std::string name = names && par->Style - 1 < names->Count() ? names->Get(par->Style - 1) : "";
    std::string p;
    int r = 0;
    // A two-character name starting with h or H is used as the element, e.g. "H2" becomes "<H2
    // ALIGN=...>". IsHeading then keeps character elements out of it.
    if (name.size() == 2 && (name[0] == 'h' || name[0] == 'H') &&
        std::isalnum(static_cast<unsigned char>(name[1]))) {
        p = "<" + name + " ALIGN=\"" + AlignWord(*par) + "\">";
        r = PushParState(psTable, "</" + name + ">\r\n");
        if (r == 0)
            ParStack.back().IsHeading = true;
        FParPushed = r == 0;
    } else if (!ParIsEmpty(par) && HoldsRule(par)) {
        p = "<div>";
        r = PushParState(psTable, "</div>\r\n");
        FParPushed = r == 0;
    } else if (!ParIsEmpty(par)) {
        p = par->Align != paralLeft ? std::string("<p ALIGN=\"") + AlignWord(*par) + "\">" : "<p>\r\n";
        r = PushParState(psTable, "</p>\r\n");
        FParPushed = r == 0;
    } else if (par->Next && par != EndPar) {
        p = par->SpaceAfter != 0 ? "<p>&nbsp;</p>\r\n" : "<div>&nbsp;</div>\r\n";
    }
    if (Emit(p) != 0)
        return 5;
    return r;
}

// Closes in the reverse order of StartCell: the cell if one was written, the row at a row end, and
// the table when no new row follows.
int TRteHTMLWriter::EndCell(TParagraph* par) {
    if (!IsCovered(par))
        CloseTop(); // the cell
    if (IsRowEnd(par)) {
        CloseTop(); // the row
        if (!par->Next || !IsRowStart(par->Next))
            CloseTop(); // the table
    }
    return Emit(std::string_view());
}

int TRteHTMLWriter::WriteParagraphEnd() {
    // The link and character elements are closed first, so they end inside the paragraph's
    // element.
    FinishLink();
    CloseAttrStates();
    TParagraph* par = CurPar;
    int r = 0;
    if (!Options().Has(soOnlyFieldTags)) {
        if (IsCell(par))
            r = EndCell(par);
        else if (par->Next && FParPushed)
            r = CloseTop();
    }
    FParPushed = false;
    if (r == 0)
        r = Emit(std::string_view());
    Result = std::uint8_t(r);
    return r;
}

} // namespace kx
