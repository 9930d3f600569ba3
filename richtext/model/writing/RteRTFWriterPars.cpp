// The RTF writer's paragraph steps: paragraph starts with their groups, table rows and cells,
// borders, shading, numbering, tabs, alignment, indents and spacing; paragraph and line ends.
#include "richtext/model/writing/RteRTFWriter.h"

#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Component.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kx {

namespace {

// Writes the RTF for each paragraph start, paragraph end and line end. At a paragraph start it
// closes groups the new paragraph no longer shares, then opens groups for keep-with-next, borders,
// tabs, numbering or a table row, then writes alignment, indents and spacing. Open groups are kept
// on a stack of paragraph states (PushParState, PopDownTo, Top), whose top records what was last
// written, so each following paragraph is compared against it. A table row's cells are recorded in
// RowCells, so a following row gets a new definition only when its cells differ.
// WriteParagraphStart runs CloseParagraphGroups, ParagraphGroupWords and ParagraphFormatWords in
// that order, and WriteParagraphEnd can set ParEndSwallowed so that the next start writes nothing.
int ClampToInt(std::int64_t value) {
    return int(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A null paragraph is not a cell, so callers may pass par->Prev or LastPar at the document's first
// paragraph without a check.
bool IsCell(const TParagraph* p) {
    return p && p->Props.Has(paprIsTable);
}

// The last cell of a row: no cell of the row follows it. A row of one cell carries neither joining
// flag and is its own last cell.
bool IsRowEnd(const TParagraph* p) {
    return IsCell(p) && !p->Props.Has(paprIsLeftPar);
}

// Empty means no first line, or a single line of length zero; a paragraph with further lines is
// not empty even if its first line is.
bool ParIsEmpty(const TParagraph* p) {
    return !p->FirstLine || (p->FirstLine->Len == 0 && !p->FirstLine->Next);
}

} // namespace

// Slots are written in increasing order, each with a set bit in par.Tabs; a left tab, or any other
// kind, writes only its \tx position, taken from the header's shared tab table.
void TRteRTFWriter::TabWords(std::string& p, const TParagraph& par) const {
    const TTextHeader& h = H();
    for (int slot = 0; slot < RteTabSlots; ++slot) {
        if (!(par.Tabs & TabBit(slot)))
            continue;
        switch (h.TabKinds[std::size_t(slot)]) {
        case tkRight:
            p += "\\tqr";
            break;
        case tkCenter:
            p += "\\tqc";
            break;
        case tkDecimal:
            p += "\\tqdec";
            break;
        default:
            break;
        }
        p += "\\tx" + std::to_string(h.TabPos[std::size_t(slot)]);
    }
}

// With 256 colours each side's colour number is mapped through ColorMap. Otherwise two 4-bit
// colours are packed per byte: ColorTop holds top (low nibble) and bottom (high nibble), ColorLeft
// holds left and right; e.g. ColorTop 0x52 gives top 2 and bottom 5.
void TRteRTFWriter::SaveBorderAttr(std::string& p, const char* s, bool cell, const TParagraph& par) {
    const TParBorder& b = par.Border;
    int top, bottom, left, right;
    if (Use256()) {
        top = ColorMap[b.ColorTop];
        bottom = ColorMap[b.ColorBottom];
        left = ColorMap[b.ColorLeft];
        right = ColorMap[b.ColorRight];
    } else {
        top = b.ColorTop & 15;
        bottom = b.ColorTop >> 4;
        left = b.ColorLeft & 15;
        right = b.ColorLeft >> 4;
    }
    const struct {
        TOneBorderType Flag;
        const char* CellWord;
        const char* ParWord;
        int Color;
    } sides[] = {{BlTop, "\\clbrdrt", "\\brdrt", top},
                 {BLBottom, "\\clbrdrb", "\\brdrb", bottom},
                 {BlLeft, "\\clbrdrl", "\\brdrl", left},
                 {BlRight, "\\clbrdrr", "\\brdrr", right}};
    // A box border writes all four sides; otherwise only the sides whose flag is set. Each side
    // word is followed by the style word s, and a colour of 0 writes no \brdrcf.
    for (const auto& side : sides) {
        if (!b.Kind.Has(BLBox) && !b.Kind.Has(side.Flag))
            continue;
        p += cell ? side.CellWord : side.ParWord;
        p += s;
        if (side.Color != 0)
            p += "\\brdrcf" + std::to_string(side.Color);
    }
}

// Cells and paragraphs differ: only paragraphs get \brdrbtw\box, \brdrbar and \brdrtablin, and the
// hair word comes before \brdrw for a cell but last for a paragraph.
void TRteRTFWriter::BorderWords(std::string& p, const TParagraph& par, bool cell) {
    const TParBorder& b = par.Border;
    const char* s = b.Kind.Has(BLDouble) ? "\\brdrdb" : "\\brdrs";
    if (!cell && b.Kind.Has(BLBox))
        p += std::string("\\brdrbtw\\box") + s;
    SaveBorderAttr(p, s, cell, par);
    if (!cell) {
        if (b.Kind.Has(BLBar))
            p += "\\brdrbar";
        if (b.Kind.Has(BlTabLines))
            p += "\\brdrtablin";
    } else if (b.Kind.Has(BLHair)) {
        p += "\\brdrhair";
    }
    p += "\\brdrw" + std::to_string(b.Width);
    // Space is multiplied by 20: Space 3 writes \brsp60.
    if (b.Space != 0)
        p += "\\brsp" + std::to_string(b.Space * 20);
    if (b.Kind.Has(BLDot))
        p += "\\brdrdot";
    if (!cell && b.Kind.Has(BLHair))
        p += "\\brdrhair";
}

// Nothing is written when the background maps to colour 0. Setting always skips the ParElement
// checks. The percentage becomes hundredths, e.g. Shading 25 writes \shading7500, and the pattern
// colour is WhiteColor when it is at least 1, else the background itself.
void TRteRTFWriter::ShadingWords(std::string& p, const TParagraph& par, bool always) {
    const int c = MapBackground(par.Color, par.Color);
    if (c == 0)
        return;
    if (always || ParElement(par, rteseShading))
        p += "\\shading" + std::to_string((100 - par.Shading) * 100);
    if (always || ParElement(par, rteseColor))
        p += "\\cbpat" + std::to_string(c) + "\\cfpat" + std::to_string(WhiteColor < 1 ? c : WhiteColor);
    // WriteParagraphEnd compares the next paragraph's colour with this to decide whether to reset
    // the shading.
    LastShadeColor = par.Color;
}

// Collects exactly the cell properties that RowDiffers compares; the width and start shares stay
// at their defaults when the cell has no table object.
TRteRTFWriter::TRowCell TRteRTFWriter::CellRecord(TParagraph* cell) const {
    TRowCell r;
    r.Border = cell->Border;
    if (const TParObjectTable* t = TRteRTFText::FindParObjectTable(cell)) {
        r.WidthShare = t->CellWidthShare;
        r.StartShare = t->CellStart;
    }
    r.SpaceBefore = cell->SpaceBefore;
    r.SpaceBetween = cell->SpaceBetween;
    r.Background = MapBackground(cell->Color, cell->Color);
    r.Shading = cell->Shading;
    r.VertCenter = cell->Props.Has(paprVertAlCenter);
    r.VertBottom = cell->Props.Has(paprVertAlBottom);
    return r;
}

// Walks the cells from first up to the row's last cell. The row differs when it has more cells
// than recorded, when any cell's record differs, or when it has fewer (i < RowCellCount at the
// end).
bool TRteRTFWriter::RowDiffers(TParagraph* first) const {
    int i = 0;
    for (TParagraph* c = first; IsCell(c); c = c->Next) {
        if (i >= RowCellCount || !(CellRecord(c) == RowCells[std::size_t(i)]))
            return true;
        ++i;
        if (IsRowEnd(c))
            break;
    }
    return i < RowCellCount;
}

void TRteRTFWriter::RowDefinition(std::string& p, TParagraph* par) {
    TRteRTFText* memo = FMemo();
    const TParObjectTable* data = TRteRTFText::FindParObjectTable(par);
    const int n = data ? data->TableNumber : 0;
    // The cells of a table follow each other: its definition is looked up once.
    if (n != FTableCacheId) {
        FTableCache = {};
        FTableCacheName.clear();
        if (FTableIndex.empty())
            for (const TRteListEntry* e = memo->TableList->Items(); e; e = e->Next)
                FTableIndex.emplace(e->Number, e);
        if (auto it = FTableIndex.find(n); n != 0 && it != FTableIndex.end()) {
            const TRteListEntry& e = *it->second;
            std::memcpy(FTableCache.data(), e.Data.data(), std::min(e.Data.size(), sizeof FTableCache));
            FTableCacheName = e.Name;
        }
        FTableCacheId = n;
    }
    const TRteTableDefData& tbl = FTableCache;
    const std::string& name = FTableCacheName;
    // The \*\kxtable group is written only when the table number changes, not for every row.
    if (n != LastTableId) {
        p += "{\\*\\kxtable";
        if (tbl[TblLeft] != 0)
            p += "\\tblleft" + std::to_string(tbl[TblLeft]);
        if (tbl[TblRight] != 0)
            p += "\\tblright" + std::to_string(tbl[TblRight]);
        if (!name.empty()) {
            p += ' ';
            AppendText(p, Utf8ToUtf32(name), 1252, true);
        }
        p += "}";
        LastTableId = n;
    }
    const TRteRWLastPar* top = Top();
    // A cell on top of the stack means the row's group is already open, so the paragraph only
    // marks itself as in the table.
    if (top && IsCell(&top->Par)) {
        p += "\\intbl";
        return;
    }
    PushParState(psTable);
    // The gap is Space times 36, e.g. Space 2 writes \trgaph72.
    p += "{\\pard\\trowd\\trgaph" + std::to_string(par->Border.Space * 36);
    Pard();
    p += "\\trleft" + std::to_string(tbl[TblLeft]);
    const TTextHeader& h = H();
    // A document may give any page and margin widths: the row's width and its cells' right edges
    // are reckoned in 64 bits and kept within what a number of the format holds.
    RowWidth = ClampToInt(std::int64_t(h.LayoutWidth) - h.LeftMargin - h.RightMargin);
    RowCellCount = 0;
    for (TParagraph* c = par; IsCell(c); c = c->Next) {
        if (!CellSelection && c->Border.Kind.Has(BlEnabled))
            BorderWords(p, *c, true);
        if (c->Props.Has(paprVertAlCenter))
            p += "\\clvertalc";
        else if (c->Props.Has(paprVertAlBottom))
            p += "\\clvertalb";
        if (c->Color != 0) {
            const int bg = MapBackground(c->Color, c->Color);
            p += "\\clshdng" + std::to_string((100 - c->Shading) * 100) + "\\clcbpat" + std::to_string(bg) +
                 "\\clcfpat" + std::to_string(WhiteColor < 1 ? bg : WhiteColor);
        }
        const TParObjectTable* cd = TRteRTFText::FindParObjectTable(c);
        // A cell's right edge is its start plus width share, out of 255 of the usable row width; 0
        // becomes 1. With TblLeft 100, TblRight 0, RowWidth 9000 and s 128: 100 + 128*8900/255 =
        // 100 + 4467 = \cellx4567.
        int s = cd ? cd->CellStart + cd->CellWidthShare : 0;
        if (s == 0)
            s = 1;
        p += "\\cellx" +
             std::to_string(
                 ClampToInt(tbl[TblLeft] +
                            std::int64_t(s) * (std::int64_t(RowWidth) - tbl[TblRight] - tbl[TblLeft]) / 255));
        // The index is capped at MaxRowCells - 1, so cells beyond the limit overwrite the last
        // slot while the count stays at MaxRowCells.
        RowCells[std::size_t(std::min(RowCellCount, MaxRowCells - 1))] = CellRecord(c);
        RowCellCount = std::min(RowCellCount + 1, MaxRowCells);
        if (IsRowEnd(c))
            break;
    }
    p += "\\intbl";
    // Marking the top state as a cell lets the next cell see the row as open and lets
    // CloseParagraphGroups close it later.
    if (TRteRWLastPar* t = Top())
        t->Par.Props.Include(paprIsTable);
}

// GetNumberText is called for its effect of making CurrentNumberStyle the paragraph's style. The
// numbering group is closed when forced, when there is no style or no remembered one, or when the
// style's bytes differ from the remembered one.
void TRteRTFWriter::CloseChangedNumbering(std::string& p, TParagraph* par, bool always) {
    if (!NumberOpen)
        return;
    TRteRTFTextIo* io = Io();
    const TRteNumberStyleRec* style = nullptr;
    if (io) {
        io->GetNumberText(par);
        style = io->CurrentNumberStyle;
    }
    if (always || !style || !HasLastNumberStyle ||
        std::memcmp(style, &LastNumberStyle, sizeof LastNumberStyle) != 0) {
        PopDownTo(p, psNumber);
        NumberOpen = false;
        HasLastNumberStyle = false;
    }
}

void TRteRTFWriter::WriteNumbering(std::string& p, TParagraph* par, bool cell) {
    TRteRTFTextIo* io = Io();
    // No numbering without an io, when the element is not to be written, when style and level are
    // both 0, or for an empty paragraph.
    if (!io || !ParElement(*par, rteseNumber) || (par->NumberStyle == 0 && par->NumberLevel == 0) ||
        ParIsEmpty(par))
        return;
    const std::string text = io->GetNumberText(par);
    const TRteNumberStyleRec* style = io->CurrentNumberStyle;
    if (!style || !par->FirstLine || !par->FirstLine->HasAttrs())
        return;
    const TStoreOptions o = H().StoreOptions;
    // The \pntext compatibility text is skipped only when NoNumberCompatibilityText is set without
    // OnlyNumberCompatibilityText. A bullet uses its style's font, other numbers the font of the
    // paragraph's first character.
    if (!(o.Has(soNoNumberCompatibilityText) && !o.Has(soOnlyNumberCompatibilityText))) {
        const int font = style->Style == rte_bullet ? style->Font : par->FirstLine->Attrs[0].Font;
        p += "{\\pntext\\f" + std::to_string(font) + " ";
        AppendText(p, Utf8ToUtf32(text), FontCodePage(font), false);
        p += "\\tab}";
    }
    // The numbering definition is written only when it differs from the last one. In a cell no
    // group is opened and no style is remembered, so each numbered cell writes its definition
    // again.
    if (!o.Has(soOnlyNumberCompatibilityText) &&
        (!HasLastNumberStyle || std::memcmp(style, &LastNumberStyle, sizeof LastNumberStyle) != 0)) {
        if (!cell) {
            PushParState(psNumber);
            p += "{";
        }
        SaveNumberStyle(p, *par, *style);
        Plain();
        if (cell) {
            HasLastNumberStyle = false;
        } else {
            NumberOpen = true;
            LastNumberStyle = *style;
            HasLastNumberStyle = true;
        }
    }
    if (MapBackground(par->Color, par->Color) != 0)
        ShadingWords(p, *par, true);
}

// Each step is emitted on its own and any failed Emit returns 5. A paragraph end that was
// swallowed makes this start write nothing, so the two paragraphs run together. Objects anchored
// to the paragraph follow unless it is the first paragraph.
int TRteRTFWriter::WriteParagraphStart() {
    TParagraph* par = CurPar;
    if (ParEndSwallowed) {
        ParEndSwallowed = false;
        return 0;
    }
    std::string p;
    const bool groupStarted = CloseParagraphGroups(p, par);
    if (Emit(p) != 0)
        return 5;
    p.clear();
    ParagraphGroupWords(p, par, groupStarted);
    if (Emit(p) != 0)
        return 5;
    p.clear();
    ParagraphFormatWords(p, par);
    if (!p.empty())
        p += ' ';
    if (Emit(p) != 0)
        return 5;
    if (par->ParNumber != FirstParNumber)
        return WriteObjectOfPar(par->ParNumber);
    return 0;
}

// Returns whether a new \pard group was started. Inside a header or footer the first \pard opens
// no brace.
bool TRteRTFWriter::CloseParagraphGroups(std::string& p, TParagraph* par) {
    bool groupStarted = false;
    if (Stack.empty()) {
        PushParState(psNormal);
        p += InHeaderFooter ? "\\pard" : "{\\pard";
        Pard();
        groupStarted = true;
    }
    // A paragraph without style after one with a style still writes \s0, so the previous style
    // does not carry over.
    if (par->Style > 0 || PrevHadStyle) {
        p += "\\plain\\s" + std::to_string(par->Style > 0 ? par->Style : 0);
        Plain();
        PrevHadStyle = par->Style > 0;
        StyleJustWritten = true;
    }
    // Groups whose property this paragraph no longer shares are closed.
    if (const TRteRWLastPar* top = Top(); top && !CellSelection) {
        const bool topBorder = top->Par.Border.Kind.Has(BlEnabled);
        if ((topBorder &&
             (!par->Border.Kind.Has(BlEnabled) || (LastPar && LastPar->Border.Kind.Has(BlFinish)))) ||
            (!IsCell(&top->Par) && IsCell(par)))
            PopDownTo(p, psBorder);
    }
    if (const TRteRWLastPar* top = Top(); top && IsCell(&top->Par)) {
        // The table group closes when leaving the table, or when a row starts (not a right joining
        // cell) whose cells differ from the recorded row, so a new row definition follows.
        if (!IsCell(par) || (!par->Props.Has(paprIsRightPar) && RowDiffers(par))) {
            PopDownTo(p, psTable);
            RowCellCount = 0;
        }
    }
    if (const TRteRWLastPar* top = Top(); top && top->Par.Tabs != 0 && top->Par.Tabs != par->Tabs)
        PopDownTo(p, psTabs);
    // In a cell the numbering group is always closed.
    CloseChangedNumbering(p, par, IsCell(par));
    if (KeepNOpen && !par->Props.Has(paprKeepN)) {
        if (HasKind(psKeepN)) {
            Pard();
            PopDownTo(p, psKeepN);
            p += "\\pard";
            groupStarted = true;
        }
        KeepNOpen = false;
    }
    if (Stack.empty()) {
        // Closing the groups above reached the bottom: the paragraph opens a group of its own.
        PushParState(psNormal);
        p += "{\\pard";
        Pard();
        groupStarted = true;
    }
    return groupStarted;
}

void TRteRTFWriter::ParagraphGroupWords(std::string& p, TParagraph* par, bool groupStarted) {
    if (par->Props.Has(paprNewPage))
        p += "\\page";
    // Leaving a table resets the shading and counts as a new group, so tabs are written again
    // below.
    if (IsCell(par->Prev) && !IsCell(par)) {
        LastShadeColor = 0;
        Pard();
        p += "\\pard";
        groupStarted = true;
    }

    if (IsCell(par)) {
        RowDefinition(p, par);
        p += "{";
        if (ParElement(*par, rteseTabs))
            TabWords(p, *par);
    } else {
        if (par->Props.Has(paprKeepN) && !KeepNOpen) {
            p += "\\keepn{";
            KeepNOpen = true;
            PushParState(psKeepN);
        }
        // A border group opens when the last paragraph had no border, its border finished, or no
        // border group is open; a following bordered paragraph within the same border writes
        // nothing.
        if (ParElement(*par, rteseBrdLines) && par->Border.Kind.Has(BlEnabled) && !CellSelection &&
            (!LastPar || !LastPar->Border.Kind.Has(BlEnabled) || LastPar->Border.Kind.Has(BlFinish) ||
             !BorderOpen)) {
            BorderOpen = true;
            PushParState(psBorder);
            p += "{";
            BorderWords(p, *par, false);
            if (TRteRWLastPar* t = Top())
                t->Par.Border = par->Border;
        }
        if (!H().StoreOptions.Has(soNoShadingInformation))
            ShadingWords(p, *par, false);
        if (par->Props.Has(paprIsMergeCommandStart) || par->Props.Has(paprIsMergeCommandEnd)) {
            if (TParBandObject* band = FMemo()->GetParObjectBand(par)) {
                p += "{\\*\\kxmergepar{" + MakeStringRTFConform(band->GetAsString()) + "}}";
                p += par->Props.Has(paprIsMergeCommandStart) ? "\\kxmergestart" : "\\kxmergeend";
            }
        }
        if (par->Props.Has(paprKeep))
            p += "\\keep";
        if (par->Props.Has(paprIgnoreParagraphLines))
            p += "\\kxnoparlines";
        if (par->Props.Has(parIsProtected))
            p += "\\kxparprot";
        const TRteRWLastPar* top = Top();
        // Tabs get a group when they differ from the top or a new group began, but only if this
        // paragraph has tabs or must undo the top's tabs.
        if ((top && top->Par.Tabs != par->Tabs) || groupStarted) {
            if (par->Tabs != 0 || (top && top->Par.Tabs != par->Tabs)) {
                PushParState(psTabs);
                p += "{";
                TabWords(p, *par);
                if (TRteRWLastPar* t = Top())
                    t->Par.Tabs = par->Tabs;
            }
        }
    }
    WriteNumbering(p, par, IsCell(par));
    // A blank ends the last control word unless the words end in a brace.
    if (!p.empty() && p.back() != '{' && p.back() != '}')
        p += ' ';
}

void TRteRTFWriter::ParagraphFormatWords(std::string& p, TParagraph* par) {
    TRteRWLastPar* top = Top();
    if (ParElement(*par, rteseAlign)) {
        static const char* const words[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        // Only the low two bits select the word, so any Align value indexes within the four.
        p += words[par->Align & 3];
        if (top)
            top->Par.Align = par->Align;
    }
    if (IsCell(par) && par->Props.Has(paprKeepN))
        p += "\\kxkeepn";
    // An id is also written after a paragraph that had one, so a following paragraph with id 0
    // writes \kxparid0.
    if (par->ParID > 0 || (LastPar && LastPar->ParID > 0))
        p += "\\kxparid" + std::to_string(par->ParID);
    if (par->Props.Has(paprHidden))
        p += "\\kxparhide";
    if (par->Props.Has(paprNoWordWrap))
        p += "\\kxparnowwrap";
    if (!RteDontWriteIndents) {
        if (ParElement(*par, rteseIndentLeft))
            p += "\\li" + std::to_string(par->IndentLeft);
        if (ParElement(*par, rteseIndentFirst))
            p += "\\fi" + std::to_string(par->IndentFirst);
        if (ParElement(*par, rteseIndentRight))
            p += "\\ri" + std::to_string(par->IndentRight);
        if (top) {
            top->Par.IndentLeft = par->IndentLeft;
            top->Par.IndentFirst = par->IndentFirst;
            top->Par.IndentRight = par->IndentRight;
        }
    }
    if (!RteDontWriteSpacing) {
        if (ParElement(*par, rteseSpaceBefore))
            p += "\\sb" + std::to_string(par->SpaceBefore);
        if (ParElement(*par, rteseSpaceBetween)) {
            p += "\\sl";
            // A spacing of 0 writes a bare \sl, with no number and no \slmult.
            if (par->SpaceBetween != 0) {
                p += std::to_string(par->SpaceBetween);
                if (par->Props.Has(paprMultSpacing))
                    p += "\\slmult1";
            }
        }
        if (ParElement(*par, rteseSpaceAfter))
            p += "\\sa" + std::to_string(IsCell(par) ? par->SpaceBefore : par->SpaceAfter);
        if (top) {
            top->Par.SpaceBefore = par->SpaceBefore;
            top->Par.SpaceBetween = par->SpaceBetween;
            top->Par.SpaceAfter = par->SpaceAfter;
        }
    }
    if (par->Props.Has(paprIsOutline))
        p += "\\toc1";
}

// A hook may swallow the end of a non-last, non-cell paragraph; then the next paragraph start
// writes nothing.
int TRteRTFWriter::WriteParagraphEnd() {
    TParagraph* par = CurPar;
    if (RteWriterCheckEndOfPar && par->Next && !IsCell(par) &&
        RteWriterCheckEndOfPar(FMemo()->Owner(), *this, par)) {
        ParEndSwallowed = true;
        return 0;
    }
    std::string p;
    // RTF code does not reach across the paragraph mark.
    CloseRTFCodeGroups(p);
    if (LinkOpen) {
        p += "}}}";
        LinkOpen = false;
    }
    SuppressChars = false;
    WriteFieldEnd(p);
    if (IsCell(par)) {
        if (const TParObjectTable* t = TRteRTFText::FindParObjectTable(par)) {
            if (!t->CellName.empty())
                p += "{\\*\\kxcellname{" + StrToRTFStr(t->CellName) + "}}";
            if (!t->CellCommand.empty())
                p += "{\\*\\kxcellcom{" + StrToRTFStr(t->CellCommand) + "}}";
            if (t->CellFormat != 0)
                p += "\\kxcellfrm" + std::to_string(t->CellFormat);
        }
        // The brace closes the group opened after RowDefinition; the row's last cell also ends the
        // row with \row.
        p += "\\cell}";
        CloseChangedNumbering(p, par, IsCell(LastPar));
        p += IsRowEnd(par) ? "\\row\r\n" : "\r\n";
    } else if (par->Next) {
        if (HiddenOpen) {
            // Between paragraphs \par is written only while MoreParagraphs is set; after hidden
            // text \plain comes first so the mark is not hidden.
            if (MoreParagraphs)
                p += "\\plain\\par\r\n";
            Plain();
            HiddenOpen = false;
        } else if (MoreParagraphs) {
            p += "\\par\r\n";
        }
    }
    // When the next paragraph's shading colour differs, up to two tab or border groups are closed,
    // never the last stack entry, and \pard resets the paragraph.
    if (LastShadeColor != 0 && par->Next && par->Next->Color != LastShadeColor) {
        for (int i = 0; i < 2; ++i) {
            const TRteRWLastPar* top = Top();
            if (!top || (top->Kind != psTabs && top->Kind != psBorder) || Stack.size() < 2)
                break;
            p += '}';
            PopParState();
        }
        p += "\\pard ";
        Pard();
        LastShadeColor = 0;
    }
    Result = std::uint8_t(Emit(p));
    return Result;
}

int TRteRTFWriter::WriteLineEnd() {
    TLine* line = CurLine;
    const TStoreOptions o = H().StoreOptions;
    std::string p;
    // An open field is closed at the end of the document's last line.
    if (!CurPar->Next && !line->Next)
        WriteFieldEnd(p);
    if (o.Has(soWordwrapInformation)) {
        const int res = H().YPixelsPerInch > 0 ? H().YPixelsPerInch : 1440;
        // Line height is converted from pixels to twips with rounding, e.g. 20 pixels at 96 per
        // inch gives (28800 + 48) / 96 = 300; the last line of a paragraph is written negative.
        int height = int((std::int64_t(line->Height) * 1440 + res / 2) / res);
        if (!line->Next)
            height = -height;
        p += "\\kxlin" + std::to_string(height) + " ";
    }
    if (line->Flags.Has(listAutoNewPage) && o.Has(soPagebreakInformation))
        p += "\\kxnpage ";
    // With hard line breaks every line end inside a paragraph is written as a paragraph mark.
    if (o.Has(soHardLineBreaks) && line->Next && MoreParagraphs)
        p += "\\par ";
    return Emit(p);
}

} // namespace kx
