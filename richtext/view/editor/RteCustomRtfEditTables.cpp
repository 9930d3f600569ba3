// The editor control's tables and tab stops (as the table size picker and the ruler use them), and
// the numbers of fonts and paragraph styles in the document.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/store/TextHeader.h"

#include "platform/core/StringList.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace kx {

void TRteCustomRtfEdit::CreateTable(int rows, int columns, const int* widths, bool withLines) {
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    // withLines chooses Set_Table or Set_TableWithoutLines; both take columns before rows.
    if (withLines)
        m.Set_Table(columns, rows, widths);
    else
        m.Set_TableWithoutLines(columns, rows, widths);
    m.ReformatText(true);
    m.ShowCursor();
    m.RePaint();
    Changed();
}

void TRteCustomRtfEdit::CreateExtTable(int rows, int columns, const int* widths, bool withLines, int distance,
                                       int /*unused*/, int colour) {
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    // A paragraph already in a table keeps its border and spacing.
    if (TParagraph* p = m.CPPar; p && !p->Props.Has(paprIsTable)) {
        // The cells take these from the paragraph they are made of.
        const int c = std::clamp(Use256Colors ? colour : colour * 17, 0, 255);
        p->Border.ColorLeft = p->Border.ColorTop = p->Border.ColorRight = p->Border.ColorBottom =
            std::uint8_t(c);
        // The border space is the distance divided by 56.69 and rounded, e.g. 567 gives 10;
        // SpaceBetween takes the distance clamped to 16 bits.
        p->Border.Space = std::uint8_t(std::clamp(int(std::lround(distance / 56.69)), 0, 255));
        p->SpaceBetween = std::int16_t(std::clamp(distance, -32768, 32767));
    }
    CreateTable(rows, columns, widths, withLines);
}

int TRteCustomRtfEdit::NewTable(const std::string& name, int a, int b, int c) {
    return Memo()->NewTable(name, a, b, c);
}

void TRteCustomRtfEdit::GetCellNames(TStrings& list) {
    Memo()->GetCellCommandNames(false, list);
}

void TRteCustomRtfEdit::GetCellCommands(TStrings& list) {
    Memo()->GetCellCommandNames(true, list);
}

bool TRteCustomRtfEdit::SetTabPos(int position, TTabKind kind, int mode) {
    if (!Changing())
        return false;
    TRteRTFTextInput& m = *Memo();
    TTextHeader& h = *m.Header();
    bool result = false;
    // tkAll sets every tab of the header on the paragraphs, whatever the position.
    if (kind == tkAll) {
        m.Set_ParTabs(h.AllTabs(), true);
        m.UpdateGUI(rteGuiParAttr);
        result = true;
    } else {
        // The text width in twips: as laid out, or from the page before any layout.
        int width = m.TableWidthTw;
        // e.g. page 12240 with margins of 1800 each gives 8640, so only positions 1 to 8639 are
        // added.
        if (width <= 0)
            width = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin();
        if (position > 0 && position < width) {
            h.AddTab(position, kind);
            // A TabSet of 0 sets nothing and the result stays false.
            if (h.TabSet != 0) {
                m.Set_ParTabs(h.TabSet, mode != 0);
                m.UpdateGUI(rteGuiParAttr);
                result = true;
            }
        }
    }
    // Changed() runs whenever Changing() allowed the call, even when no tab was set.
    Changed();
    return result;
}

// ---- font and style numbers -------------------------------------------------------------------------------

int TRteCustomRtfEdit::GetFontNr(const std::string& name) {
    return Memo()->Header()->AddFontName(name);
}

std::string TRteCustomRtfEdit::GetFontName(int number) const {
    if (number < 0 || number >= RteFontSlots)
        return {};
    return Memo()->Header()->FontNames[std::size_t(number)];
}

int TRteCustomRtfEdit::GetStyleNrForName(const std::string& name, bool /*unused*/) {
    TStringList& names = *Memo()->ParStyleNames;
    // Names are stored lower-cased and numbered from 1; an unknown name is appended, e.g. with
    // ["normal"] "Heading" adds "heading" and returns 2.
    const std::string lower = QString::fromStdString(name).toLower().toStdString();
    for (int i = 0; i < names.Count(); ++i)
        if (names.Strings(i) == lower)
            return i + 1;
    names.Add(lower);
    return names.Count();
}

std::string TRteCustomRtfEdit::GetStyleNameForNr(int number) const {
    const TStringList& names = *Memo()->ParStyleNames;
    // Numbers are 1-based; anything outside 1..Count gives an empty string.
    if (number < 1 || number > names.Count())
        return {};
    return names.Strings(number - 1);
}

} // namespace kx
