// The commands of the rich-text control's toolbar: what its selection boxes (font name, size,
// colours, paragraph colour, alignment, style name) and its icons do. Icons are addressed by a group
// and a number:
//   256 character styles          512 paragraph alignment       768 editing and clipboard
//   1024 files                    1280 printing, zoom, pages    1792 paragraph protection, keeping
//   2048 tables and cell borders  2304 bullets, numbering and outline level
// A command that leaves no state behind shows its icon up again afterwards; the style and border
// icons follow the text through the attribute facade instead. A command that changes the text runs
// only when the control allows a change, and is reported as one.
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/control/RteTableSelect.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/periphery/RteCompanionControl.h"
#include "richtext/view/periphery/ZERozivEnviroment.h"

#include <algorithm>

namespace kx {

namespace {

// The groups are multiples of 256, so group / 256 in OnToolBarIconSelection gives each group its
// own word of CheckedIcons: 256 gives 1, 2304 gives 9.
constexpr int GroupStyles = 256, GroupAlign = 512, GroupEdit = 768, GroupFiles = 1024, GroupPages = 1280,
              GroupProtect = 1792, GroupTables = 2048, GroupOutline = 2304;

// The character style of the icons 256/2 to 256/11; an empty set for the others.
TWrtStyles StyleOfIcon(int number) {
    // Icon 1, plain text, is not listed here; StyleIconDown passes it the empty set directly.
    switch (number) {
    case 2:
        return TWrtStyles{afsBold};
    case 3:
        return TWrtStyles{afsItalic};
    case 4:
        return TWrtStyles{afsUnderline};
    case 5:
        return TWrtStyles{afsHyperLink};
    case 6:
        return TWrtStyles{afsStrikeOut};
    case 7:
        return TWrtStyles{afsSuper};
    case 8:
        return TWrtStyles{afsSub};
    case 9:
        return TWrtStyles{afsHidden};
    case 10:
        return TWrtStyles{afsIsRTFCode};
    case 11:
        return TWrtStyles{afsProtected};
    default:
        return TWrtStyles{};
    }
}

} // namespace

// ---- the selection boxes ---------------------------------------------------------------------------------

void TRteCustomRichText::OnToolBarSelection(TComponent* /*sender*/, TRteSelNr& selection,
                                            const std::string& text, int value) {
    // Nothing runs while updates are held back. A selection already set to rtetNone is ignored,
    // and every handled box sets it to rtetNone at the end.
    if (FUpdateCount > 0 || selection == rtetNone)
        return;
    TRteRTFTextInput& m = *Memo();
    // A refused change is left in the engine's LastError as ecNoChangeAllowed, and neither the
    // attribute update nor Changed() runs.
    if (!Changing() || ReadOnly()) {
        m.LastError = ecNoChangeAllowed;
        return;
    }
    // The writing attribute at the cursor is read into a, edited for the one box, and written back
    // with a mask naming just the edited property.
    TAttr a;
    GetWritingMode(a);
    TAttrWhatSet mask;
    // Sizes and 256-colour numbers take one byte: value 300 becomes 255 and -5 becomes 0.
    const std::uint8_t byte = std::uint8_t(std::clamp(value, 0, 255));
    switch (selection) {
    case rtetName: {
        TTextHeader& h = *m.Header();
        // The current font's charset is looked up with its number capped at RteUsableFonts - 1.
        // The new name is added to the header's font table with that charset, and the result is
        // the new font number.
        const int font =
            h.AddFontNameCharset(text, h.FontCharsets[std::min<std::size_t>(a.Font, RteUsableFonts - 1)]);
        // A full font table keeps the font.
        if (font >= 0 && font < RteUsableFonts) {
            a.Font = std::uint8_t(font);
            mask.Include(awFontNr);
        }
        break;
    }
    case rtetSize:
        a.Size = byte;
        mask.Include(awFontSize);
        break;
    case rtetColor:
        // In 16-colour mode one byte holds both colours, text in the low nibble and background in
        // the high one: TextColorNo 0x3A with value 5 gives 0x35.
        a.TextColorNo = m.Use256Colors ? byte : std::uint8_t((a.TextColorNo & 0xF0) | (value & 0x0F));
        mask.Include(awFontColor);
        break;
    case rtetBkColor:
        // With 16 colours the background goes into the high nibble of TextColorNo, so 0x3A with
        // value 5 gives 0x5A; with 256 colours it has its own byte.
        if (m.Use256Colors)
            a.BKColorNo = byte;
        else
            a.TextColorNo = std::uint8_t((a.TextColorNo & 0x0F) | ((value & 0x0F) << 4));
        mask.Include(awFontBKColor);
        break;
    case rtetParColor:
        // Paragraph colour, alignment and style go through paragraph setters, so the mask stays
        // empty for them. A paragraph without shading is given shading 100 along with the colour.
        if (value != FCurrAttr->GetParColor() && Changing()) {
            const int shading = FCurrAttr->GetParShading();
            Set_ParShading(shading != 0 ? shading : 100, value);
        }
        break;
    case rtetParAlign: {
        // Box values 0..3 map to left, center, right, block; values outside 0..3 change nothing.
        // The alignment icons use another order.
        static constexpr TParAlign Aligns[] = {paralLeft, paralCenter, paralRight, paralBlock};
        if (value >= 0 && value <= 3)
            Set_ParAlign(Aligns[value]);
        break;
    }
    case rtetStyleNames:
        // The name goes to the attribute facade, where an empty name sets style 0.
        FCurrAttr->SetStyleName(text);
        break;
    default:
        break;
    }
    // This runs for every box, with an empty mask for the paragraph boxes.
    m.SetActAttr(a, mask);
    selection = rtetNone;
    Changed();
}

// ---- the icons --------------------------------------------------------------------------------------------

void TRteCustomRichText::OnToolBarIconSelection(TComponent* sender, TRteSelNr& selection,
                                                const std::string& /*text*/, int group, int number,
                                                int /*extra*/) {
    if (FUpdateCount > 0 || selection == rtetNone)
        return;
    // CheckedIcons holds one 32-bit word per group. The icon's bit taken from TabsRef is flipped
    // on every press and every release; a group or number out of range leaves the words alone.
    const int mask = group / 256;
    if (group >= 0 && mask < int(CheckedIcons.size()) && number >= 0 && number < 32)
        CheckedIcons[std::size_t(mask)] ^= std::uint32_t(TabsRef[std::size_t(number)]);
    // A table icon runs its command on the press and on the release: the borders go on with the
    // press and off with the release.
    TThreeState state = tsFALSE;
    // After this, a table event always takes the press path below, whether it came as a press or a
    // release.
    if (group == GroupTables) {
        state = selection == rtetIconSel ? tsTRUE : tsFALSE;
        selection = rtetIconSel;
    }
    TRteRTFTextInput& m = *Memo();
    bool reset = false;
    if (selection == rtetIconSel) {
        switch (group) {
        case GroupStyles:
            reset = StyleIconDown(number, selection);
            break;
        case GroupAlign: {
            // Icons 1..4 are left, right, block, center, unlike the box order. No reset is asked
            // for, so the icon keeps its check.
            static constexpr TParAlign Aligns[] = {paralLeft, paralRight, paralBlock, paralCenter};
            if (number >= 1 && number <= 4 && Changing()) {
                m.Set_ParAlign(Aligns[number - 1]);
                Changed();
            }
            break;
        }
        case GroupEdit:
            reset = EditIconDown(number, selection);
            break;
        case GroupFiles:
            reset = FileIconDown(number, selection);
            break;
        case GroupPages:
            reset = PageIconDown(number, selection);
            break;
        case GroupProtect:
            // Icon 1 protects the paragraph and icon 2 keeps it together. The release path below
            // turns the same flag off again, so each icon works as a switch.
            if ((number == 1 || number == 2) && Changing()) {
                if (number == 1)
                    FCurrAttr->SetParProtect(true);
                else
                    FCurrAttr->SetParKeep(true);
                Changed();
            }
            break;
        case GroupTables:
            reset = TableIconDown(sender, number, state, selection);
            break;
        case GroupOutline:
            reset = OutlineIconDown(number);
            break;
        default:
            break;
        }
    } else if (selection == rtetIconDeSel) {
        switch (group) {
        case GroupStyles:
            StyleIconUp(number, selection);
            break;
        case GroupEdit:
            // Releasing select-all (4) or deselect (5) empties the selection.
            if (number == 4 || number == 5) {
                SetSelPosLen(0, 0);
                selection = rtetNone;
            }
            break;
        case GroupPages:
            // Releasing either auto-zoom icon sets the zoom back to 100.
            if (number == 3 || number == 4)
                SetZooming(100);
            break;
        case GroupProtect:
            if ((number == 1 || number == 2) && Changing()) {
                if (number == 1)
                    FCurrAttr->SetParProtect(false);
                else
                    FCurrAttr->SetParKeep(false);
                Changed();
            }
            break;
        case GroupOutline:
            // Releasing a bullet or numbering icon removes the numbering and reads the character
            // attributes at the cursor again.
            if (Changing()) {
                Set_ParNumber(pnsNone, 0);
                GetCharAttr();
                Changed();
            }
            break;
        default:
            break;
        }
    }
    // Only a handler that returns true clears the icon's check, and that is how one-shot commands
    // show their icon up again.
    if (reset)
        UpdateIconCheck(group, number, false);
}

// Turns one style set on or off in the engine and reports the change; without permission nothing
// happens.
void TRteCustomRichText::GuardedStyle(TWrtStyles style, bool on) {
    if (!Changing())
        return;
    Memo()->TextStyle(style, on);
    Changed();
}

// Always returns false, so the style icons' checks are never cleared here. A known number also
// sets selection to rtetNone, while an unknown number leaves it as it was.
bool TRteCustomRichText::StyleIconDown(int number, TRteSelNr& selection) {
    switch (number) {
    case 1: // plain text: every style goes
        GuardedStyle(TWrtStyles{}, true);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 10:
    case 11:
        GuardedStyle(StyleOfIcon(number), true);
        break;
    case 7:
    case 8: {
        // Superscript and subscript exclude each other.
        const int other = number == 7 ? 8 : 7;
        // The opposite icon is unchecked even when the change is refused.
        UpdateIconCheck(GroupStyles, other, false);
        if (Changing()) {
            // The other position style is removed before the new one is set.
            Memo()->TextStyle(StyleOfIcon(other), false);
            Memo()->TextStyle(StyleOfIcon(number), true);
            Changed();
        }
        break;
    }
    case 9:
        if (Changing()) {
            // Hidden text flips on every press. The state is tracked in HiddenTextState rather
            // than by the icon, and it is kept when the change is refused.
            Memo()->TextStyle(TWrtStyles{afsHidden}, !HiddenTextState);
            HiddenTextState = !HiddenTextState;
            Changed();
        }
        break;
    default:
        return false;
    }
    selection = rtetNone;
    return false;
}

// Releasing icons 2..10 removes their style. For icon 1 and unknown numbers, selection is left as
// it was.
void TRteCustomRichText::StyleIconUp(int number, TRteSelNr& selection) {
    if (number >= 2 && number <= 10) {
        GuardedStyle(StyleOfIcon(number), false);
    } else if (number == 11) {
        if (Changing()) {
            // NoProtectionCheck is raised for this block so that text marked protected can have
            // that mark taken away.
            TValueScope<bool> unchecked(Memo()->NoProtectionCheck, true);
            Memo()->TextStyle(TWrtStyles{afsProtected}, false);
            Changed();
        }
    } else {
        return;
    }
    selection = rtetNone;
}

// Returns true, and so unchecks the icon, for every known command except select-all and deselect.
// Find, replace, spell check and undo (6..9) return without setting selection to rtetNone.
bool TRteCustomRichText::EditIconDown(int number, TRteSelNr& selection) {
    switch (number) {
    case 1:
        CopyToClipboard();
        break;
    case 2:
        // Cut and paste change the text and so need permission; copy does not.
        if (Changing()) {
            CutToClipboard();
            Changed();
        }
        break;
    case 3:
        if (Changing()) {
            PasteFromClipboard();
            Changed();
        }
        break;
    case 4:
        SelectAll();
        selection = rtetNone;
        return false;
    case 5:
        SetSelPosLen(0, 0);
        selection = rtetNone;
        return false;
    case 6:
        FindDialog();
        return true;
    case 7:
        if (!ReadOnly())
            ReplaceDialog();
        return true;
    case 8:
        // Spell checking runs only when a handler is set and the control is writable, but the icon
        // is unchecked either way.
        if (StartSpellCheck && !ReadOnly())
            StartSpellCheck(this);
        return true;
    case 9:
        Undo();
        return true;
    case 10:
        // Icon 10 does nothing but end the event.
        break;
    default:
        return false;
    }
    selection = rtetNone;
    return true;
}

// Icon 2 clears the text only when CanClose agrees. Unknown numbers, icon 1 among them, return
// false and leave selection as it was.
bool TRteCustomRichText::FileIconDown(int number, TRteSelNr& selection) {
    switch (number) {
    case 2:
        if (CanClose())
            Clear();
        break;
    case 3:
        Load();
        break;
    case 4: {
        std::string name;
        SaveAs(name);
        break;
    }
    case 5:
        // Only a document that reached its file is cleared.
        Save();
        if (LastError() == ecOK)
            Clear();
        break;
    default:
        return false;
    }
    selection = rtetNone;
    return true;
}

// The auto-zoom icons switch between their mode and off, and they return false so they stay
// checked. The release path then resets the zoom to 100.
bool TRteCustomRichText::PageIconDown(int number, TRteSelNr& selection) {
    TRteRTFTextInput& m = *Memo();
    switch (number) {
    case 1:
        // A print handler in the environment takes the place of the control's own printing.
        if (FZERozivEnviroment && FZERozivEnviroment->OnPrint)
            FZERozivEnviroment->OnPrint(FZERozivEnviroment, this);
        else
            Print();
        break;
    case 2:
        PrinterSetup();
        break;
    case 3:
        SetAutoZoom(AutoZoom() == rteAutoZoomWidth ? rteAutoZoomOff : rteAutoZoomWidth);
        return false;
    case 4:
        SetAutoZoom(AutoZoom() == rteAutoZoomFullPage ? rteAutoZoomOff : rteAutoZoomFullPage);
        return false;
    case 5:
        // Zoom in adds 20 up to 1000: 100 becomes 120 and 985 becomes 1000.
        SetZooming(Zooming() >= 980 ? 1000 : Zooming() + 20);
        m.ShowCursor();
        break;
    case 6:
        // Zoom out subtracts 20 down to 10: 100 becomes 80 and 25 becomes 10.
        SetZooming(std::max(Zooming() - 20, 10));
        m.ShowCursor();
        break;
    case 7:
        // Paging forward also asks the engine to put the cursor line at the top.
        m.PutCursorLineOnTop = true;
        SetPageNumber(GetPageNumber() + 1);
        break;
    case 8:
        SetPageNumber(GetPageNumber() - 1);
        break;
    case 9:
        PrintDialog();
        break;
    default:
        return false;
    }
    selection = rtetNone;
    return true;
}

// Without permission it returns false and leaves selection, the check and Changed() untouched. The
// border icons 3..6, 16 and 17 pass state and return false, so their check is kept. Every other
// known command returns true and its icon is unchecked.
bool TRteCustomRichText::TableIconDown(TComponent* sender, int number, TThreeState state,
                                       TRteSelNr& selection) {
    if (!Changing())
        return false;
    TRteRTFTextInput& m = *Memo();
    constexpr TThreeState I = tsIgnore, T = tsTRUE, F = tsFALSE;
    bool reset = true;
    switch (number) {
    case 1:
        if (Changing()) {
            // The picker opens below the sender's window when the sender is a control with one
            // (a toolbar, or a rich-text control running the command), else at the mouse.
            QWidget* anchor = nullptr;
            if (const auto* bar = dynamic_cast<TRteCompanionControl*>(sender))
                anchor = bar->Window();
            else if (const auto* edit = dynamic_cast<TRteCustomRtfEdit*>(sender))
                anchor = edit->Window();
            RteCreateTableForm(ParentWidget(), anchor, this);
            m.RePaint();
        }
        break;
    case 2:
        // The arguments go left, top, right, bottom, inner. Icon 2 removes every line and icon 15
        // sets every line.
        m.SetCellBorders(F, F, F, F, F);
        break;
    case 3:
        m.SetCellBorders(state, I, I, I, I);
        reset = false;
        break;
    case 4:
        m.SetCellBorders(I, state, I, I, I);
        reset = false;
        break;
    case 5:
        // Icon 5 is the bottom line and icon 6 the right one, which are the fourth and third
        // arguments.
        m.SetCellBorders(I, I, I, state, I);
        reset = false;
        break;
    case 6:
        m.SetCellBorders(I, I, state, I, I);
        reset = false;
        break;
    case 7:
        if (Changing())
            SelectThisRow();
        break;
    case 8:
        if (Changing()) {
            InsertRow();
            ShowCursor();
        }
        break;
    case 9:
        if (Changing()) {
            DeleteRow();
            ShowCursor();
        }
        break;
    case 10:
        if (Changing())
            DeleteColumn();
        break;
    case 11:
        if (Changing())
            InsertColumn();
        break;
    case 12:
        SelectThisColumn();
        break;
    case 13:
        if (Changing())
            SplitCells();
        break;
    case 14:
        if (Changing())
            CombineCells();
        break;
    case 15:
        m.SetCellBorders(T, T, T, T, T);
        break;
    case 16:
        // Icon 16 touches only the inner lines, and icon 17 all four outer ones.
        m.SetCellBorders(I, I, I, I, state);
        reset = false;
        break;
    case 17:
        m.SetCellBorders(state, state, state, state, I);
        reset = false;
        break;
    default:
        reset = false;
        break;
    }
    selection = rtetNone;
    // This runs for every number once permission was given, unknown numbers included.
    Changed();
    return reset;
}

// Bullets (1) and numbering (2) keep their check, while level up (3) and level down (4) are
// unchecked. The return value is the same when the change is refused or the number is unknown.
bool TRteCustomRichText::OutlineIconDown(int number) {
    if (number < 1 || number > 4 || !Changing())
        return number == 3 || number == 4;
    switch (number) {
    case 1:
        FCurrAttr->SetOutlineStyle(rte_bullet);
        break;
    case 2:
        FCurrAttr->SetOutlineStyle(rte_1);
        break;
    case 3:
        FCurrAttr->IncOutlineLevel();
        break;
    default:
        FCurrAttr->DecOutlineLevel();
        break;
    }
    Changed();
    return number == 3 || number == 4;
}

} // namespace kx
