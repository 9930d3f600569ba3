// The commands of the rich-text control's toolbar: every icon's command on the press and on the
// release, which icons come up again afterwards, the selection boxes, and what a refused change
// or an open update bracket leaves alone.
#include "../periphery/CompanionTestSupport.h"
#include "../periphery/DialogTestSupport.h"

#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteSetModeControl.h"
#include "richtext/view/control/RteTableSelect.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/periphery/RteFindDialog.h"
#include "richtext/view/periphery/ZERozivEnviroment.h"

#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/TextCodec.h"
#include "platform/printing/Printer.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QWidget>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::TIconToolBar;

// A control whose printer dialogs only count.
class TToolEdit : public TRteRichText {
public:
    using TRteRichText::TRteRichText;
    // Counts the call and returns false without opening anything; the 1280/9 case expects exactly
    // one count after its press.
    bool PrintDialog() override {
        ++PrintDialogs;
        return false;
    }
    // Counts the call and returns false without opening anything; the 1280/2 case expects exactly
    // one count after its press.
    bool PrinterSetup() override {
        ++PrinterSetups;
        return false;
    }
    // SpellChecks is raised only by the StartSpellCheck handler that the 768/8 case installs. That
    // handler adds 1 when the sender is this control and 100 otherwise, so a total of 1 proves a
    // single call with the right sender.
    int PrintDialogs = 0, PrinterSetups = 0, SpellChecks = 0;
};

// Appends the first Len characters of each line in order, with no separator, so a paragraph
// wrapped over several lines reads as one string.
std::u32string ParText(const TParagraph* p) {
    std::u32string s;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
        s.append(l->Chars.data(), std::size_t(l->Len));
    return s;
}

// Joins the paragraphs with "|" between them and none after the last. The fixture's document reads
// "first line|second line", and a memo with no paragraphs gives an empty string.
std::u32string Text(TRteCustomRichText& e) {
    std::u32string s;
    for (const TParagraph* p = e.Memo()->FirstPar; p; p = p->Next)
        s += ParText(p) + (p->Next ? U"|" : U"");
    return s;
}

// Reads the style of one character in the first line of the first paragraph. The index must be
// below that line's Attrs size. Indices 0 and 4 are the ends of the selected "first", and 5 is the
// space after it.
bool StyleAt(TRteCustomRichText& e, int index, TOneWrtStyle style) {
    return e.Memo()->FirstPar->FirstLine->Attrs[std::size_t(index)].Style.Has(style);
}

// Counts only paragraphs marked paprIsTable, because i++ runs only after Has succeeds. It returns
// the index-th cell in document order, or nullptr when the table has fewer cells.
TParagraph* Cell(TRteCustomRichText& e, int index) {
    int i = 0;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next)
        if (p->Props.Has(paprIsTable) && i++ == index)
            return p;
    return nullptr;
}

// The number of table paragraphs; right after PutTable's three-by-two table it is 6.
int CellCount(TRteCustomRichText& e) {
    int n = 0;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next)
        n += p->Props.Has(paprIsTable) ? 1 : 0;
    return n;
}

// Dereferences Cell's result directly, so the cell must exist.
bool Side(TRteCustomRichText& e, int cell, TOneBorderType side) {
    return Cell(e, cell)->Border.Kind.Has(side);
}

// A shown control holding "first line" and "second line" (a page break between them) with "first"
// selected, a toolbar linked, and its changes counted.
struct RteRichTextToolBar : ::testing::Test {
    // The parent is sized and shown so that each control Make places in it gets a visible window.
    RteRichTextToolBar() {
        Parent.resize(400, 300);
        Parent.show();
    }
    // The text is loaded only after the bounds and HandleNeeded, and "\r\n" splits it into two
    // paragraphs. The page break is set on the second paragraph and ReformatAll then lays it out
    // again, which gives the pages 0 and 1 that the page icons move between. Modified and Changes
    // are reset last, so none of this setup counts as a change.
    std::unique_ptr<TToolEdit> Make() {
        auto e = std::make_unique<TToolEdit>();
        e->SetParentWidget(&Parent);
        e->SetBounds(0, 0, 380, 280);
        e->HandleNeeded();
        e->SetLoadFormat("ANSI");
        e->SetAsString("first line\r\nsecond line");
        e->Memo()->FirstPar->Next->Props.Include(paprNewPage);
        e->Memo()->ReformatAll();
        e->SetSelPosLen(0, 5);
        e->SetModified(false);
        e->SetToolBar(&Bar);
        e->OnChange = [this](TComponent*) { ++Changes; };
        Changes = 0;
        return e;
    }
    // The cursor in the first of the six cells of a table of two rows of three after the first paragraph.
    static void PutTable(TRteCustomRichText& e) {
        // The cursor goes to position 0 before AddTable, so the table lands relative to the first
        // paragraph. Making cell 0 active is what gives the table icons a current cell to act on.
        e.SetSelPosLen(0, 0);
        e.AddTable(3, 2, false);
        e.SetActivePar(Cell(e, 0));
    }
    // The report is passed by reference. The control either consumes it by setting it to rtetNone,
    // or leaves it as it was. The sender is null and the text empty.
    static void Press(TRteCustomRichText& e, int group, int number, TRteSelNr& selection) {
        e.OnToolBarIconSelection(nullptr, selection, "", group, number, 0);
    }
    // CheckedIcons holds one mask word per group, indexed by group / 256, so 256 is word 1 and
    // 2048 is word 8. The bit comes from TabsRef[number], so number must lie within TabsRef.
    static bool Checked(TRteCustomRichText& e, int group, int number) {
        return (e.CheckedIcons[std::size_t(group / 256)] & std::uint32_t(TabsRef[std::size_t(number)])) != 0;
    }

    // One parent and one toolbar serve every control a test makes. Changes is set to zero again by
    // Make and by the case loops.
    QWidget Parent;
    TIconToolBar Bar;
    int Changes = 0;
};

using TCheck = std::function<bool(TToolEdit&)>;

// What becomes of the icon: it stays down, it is shown up again, or the facade shows it as the text
// now is.
enum TAfter { Stays, Up, Follows };

struct TIconCase {
    // Group is a multiple of 256, and the toolbar knows the button as Group + Number, e.g. 768 + 1
    // = 769.
    int Group, Number;
    // Follows skips the mask check, because the icon's state then depends on the text rather than
    // on the press.
    TAfter After;
    bool KeepsSelection; // the report is not consumed
    // Runs after Make and before the press, to put the control into the state the command needs.
    std::function<void(TToolEdit&)> Setup;
    TCheck Done; // the command's effect
};

// One fresh control per case; each entry presses the icon with an rtetIconSel report and checks
// the report, the mask, the toolbar and the effect.
TEST_F(RteRichTextToolBar, EveryIconDown) {
    const auto none = [](TToolEdit&) {};
    // Makes the selected "first" bold straight through the memo, so the 256/1 press must take the
    // bold away again.
    const auto bold = [](TToolEdit& e) { e.Memo()->TextStyle(TWrtStyles{afsBold}, true); };
    const auto table = [](TToolEdit& e) { PutTable(e); };
    // Sets outline style rte_1 and level 2 on the current attribute. From there 2304/3 must reach
    // level 3 and 2304/4 level 1, read from the low four bits of NumberLevel.
    const auto outlined = [](TToolEdit& e) {
        e.CurrAttr()->SetOutlineStyle(rte_1);
        e.CurrAttr()->SetOutlineLevel(2);
    };
    const auto alignIs = [](TParAlign a) {
        return [a](TToolEdit& e) { return e.Memo()->FirstPar->Align == a; };
    };
    // Checks that the style covers exactly the selection: characters 0 and 4 have it and character
    // 5 does not.
    const auto styled = [](TOneWrtStyle s) {
        return [s](TToolEdit& e) { return StyleAt(e, 0, s) && StyleAt(e, 4, s) && !StyleAt(e, 5, s); };
    };
    const TIconCase cases[] = {
        {256, 1, Follows, false, bold, [](TToolEdit& e) { return !StyleAt(e, 0, afsBold); }},
        {256, 2, Stays, false, none, styled(afsBold)},
        {256, 3, Stays, false, none, styled(afsItalic)},
        {256, 4, Stays, false, none, styled(afsUnderline)},
        {256, 5, Stays, false, none, styled(afsHyperLink)},
        {256, 6, Stays, false, none, styled(afsStrikeOut)},
        {256, 7, Stays, false, none, styled(afsSuper)},
        {256, 8, Stays, false, none, styled(afsSub)},
        {256, 9, Stays, false, none, [](TToolEdit& e) { return e.HiddenTextState && StyleAt(e, 0, afsHidden); }},
        {256, 10, Stays, false, none, styled(afsIsRTFCode)},
        {256, 11, Stays, false, none, styled(afsProtected)},
        {512, 1, Follows, true, [](TToolEdit& e) { e.Set_ParAlign(paralCenter); }, alignIs(paralLeft)},
        {512, 2, Stays, true, none, alignIs(paralRight)},
        {512, 3, Stays, true, none, alignIs(paralBlock)},
        {512, 4, Stays, true, none, alignIs(paralCenter)},
        {768, 1, Up, false, none,
         [](TToolEdit& e) {
             // The 768/1 press put "first" on the clipboard without removing it. Pasting it at
             // position 0 therefore gives "firstfirst line".
             e.SetSelPosLen(0, 0);
             e.PasteFromClipboard();
             // Expected: the pasted word plus the untouched original line.
             return Text(e) == U"firstfirst line|second line";
         }},
        {768, 2, Up, false, none, [](TToolEdit& e) { return Text(e) == U" line|second line"; }},
        {768, 3, Up, false,
         [](TToolEdit& e) {
             // Puts "first" on the clipboard, then moves the cursor to position 11. "first line"
             // is 10 characters plus 1 for the paragraph break, so 11 is the start of "second
             // line", where the 768/3 press pastes.
             e.CopyToClipboard();
             e.SetSelPosLen(0, 0);
 e.SetCPPosition(11);
         },
         [](TToolEdit& e) { return Text(e) == U"first line|firstsecond line"; }},
        {768, 4, Stays, false, none, [](TToolEdit& e) { return e.GetSelText().size() == 22; }},
        {768, 5, Stays, false, none, [](TToolEdit& e) { return !e.IsSelected(); }},
        {768, 6, Up, true, none, nullptr},
        {768, 7, Up, true, none, nullptr},
        {768, 8, Up, true,
         [](TToolEdit& e) { e.StartSpellCheck = [&e](TComponent* s) { e.SpellChecks += s == &e ? 1 : 100; }; },
         [](TToolEdit& e) { return e.SpellChecks == 1; }},
        {768, 9, Up, true,
         [](TToolEdit& e) {
             // Cuts "first" to the clipboard and puts the cursor at position 0, so the 768/9 press
             // must paste it back and restore the original text.
             e.CutToClipboard();
             e.SetSelPosLen(0, 0);
         },
         [](TToolEdit& e) { return Text(e) == U"first line|second line"; }},
        {768, 10, Up, false, none, nullptr},
        {1280, 2, Up, false, none, [](TToolEdit& e) { return e.PrinterSetups == 1; }},
        {1280, 3, Stays, true, none, [](TToolEdit& e) { return e.AutoZoom() == rteAutoZoomWidth; }},
        {1280, 4, Stays, true, none, [](TToolEdit& e) { return e.AutoZoom() == rteAutoZoomFullPage; }},
        {1280, 7, Up, false, none, [](TToolEdit& e) { return e.GetPageNumber() == 1; }},
        {1280, 8, Up, false,
         [](TToolEdit& e) {
             e.SetSelPosLen(0, 0);
             e.SetPageNumber(1);
         },
         [](TToolEdit& e) { return e.GetPageNumber() == 0; }},
        {1280, 9, Up, false, none, [](TToolEdit& e) { return e.PrintDialogs == 1; }},
        {1792, 1, Stays, true, none,
         [](TToolEdit& e) { return e.Memo()->FirstPar->Props.Has(parIsProtected); }},
        {1792, 2, Stays, true, none, [](TToolEdit& e) { return e.Memo()->FirstPar->Props.Has(paprKeep); }},
        {2304, 1, Stays, true, none,
         [](TToolEdit& e) {
             // The first paragraph's NumberStyle is turned into a style record through the current
             // attribute; the bullet icon must have given it rte_bullet.
             return e.CurrAttr()->GetNumberStyle(e.Memo()->FirstPar->NumberStyle).Style == rte_bullet;
         }},
        {2304, 2, Stays, true, none,
         [](TToolEdit& e) {
             return e.CurrAttr()->GetNumberStyle(e.Memo()->FirstPar->NumberStyle).Style == rte_1;
         }},
        {2304, 3, Up, true, outlined,
         [](TToolEdit& e) { return (e.Memo()->FirstPar->NumberLevel & 0x0F) == 3; }},
        {2304, 4, Up, true, outlined,
         [](TToolEdit& e) { return (e.Memo()->FirstPar->NumberLevel & 0x0F) == 1; }},
        {2048, 2, Up, false,
         [](TToolEdit& e) {
             // A table whose first cell has all borders set, so the 2048/2 press must remove them;
             // the left, top and bottom sides are checked.
             PutTable(e);
             e.Memo()->SetCellBorders(tsTRUE, tsTRUE, tsTRUE, tsTRUE, tsTRUE);
         },
         [](TToolEdit& e) { return !Side(e, 0, BlLeft) && !Side(e, 0, BlTop) && !Side(e, 0, BLBottom); }},
        {2048, 3, Stays, false, table, [](TToolEdit& e) { return Side(e, 0, BlLeft) && !Side(e, 0, BlTop); }},
        {2048, 4, Stays, false, table, [](TToolEdit& e) { return Side(e, 0, BlTop) && !Side(e, 0, BlLeft); }},
        {2048, 5, Stays, false, table, [](TToolEdit& e) { return Side(e, 0, BLBottom) && !Side(e, 0, BlTop); }},
        {2048, 6, Stays, false, table, [](TToolEdit& e) { return Side(e, 0, BlRight) && !Side(e, 0, BlTop); }},
        {2048, 7, Up, false, table,
         [](TToolEdit& e) {
             // Cells 0 and 2 are selected but cell 3 is not: with three cells per row in document
             // order, that is the whole first row.
             return Cell(e, 0)->Props.Has(paprIsSelected) && Cell(e, 2)->Props.Has(paprIsSelected) &&
                    !Cell(e, 3)->Props.Has(paprIsSelected);
         }},
        {2048, 8, Up, false, table, [](TToolEdit& e) { return CellCount(e) == 9; }},
        {2048, 9, Up, false, table, [](TToolEdit& e) { return CellCount(e) == 3; }},
        {2048, 10, Up, false, table, [](TToolEdit& e) { return CellCount(e) == 4; }},
        {2048, 11, Up, false, table, [](TToolEdit& e) { return CellCount(e) == 8; }},
        {2048, 12, Up, false, table,
         [](TToolEdit& e) {
             // Cells 0 and 3 are selected but cell 1 is not: the first column of the two rows.
             return Cell(e, 0)->Props.Has(paprIsSelected) && Cell(e, 3)->Props.Has(paprIsSelected) &&
                    !Cell(e, 1)->Props.Has(paprIsSelected);
         }},
        {2048, 13, Up, false, table, [](TToolEdit& e) { return CellCount(e) == 7; }},
        {2048, 14, Up, false,
         [](TToolEdit& e) {
             // The whole row is selected before the press, so the command acts on a row;
             // afterwards fewer than the six cells remain.
             PutTable(e);
             e.SelectThisRow();
         },
         [](TToolEdit& e) { return CellCount(e) < 6; }},
        {2048, 15, Up, false, table,
         [](TToolEdit& e) {
             // All four sides of the first cell must be set.
             return Side(e, 0, BlLeft) && Side(e, 0, BlTop) && Side(e, 0, BlRight) && Side(e, 0, BLBottom);
         }},
        {2048, 16, Stays, false,
         [](TToolEdit& e) {
             // With the row selected, the press must set the left side of cell 1 while cell 0 gets
             // neither a left nor a top border.
             PutTable(e);
             e.SelectThisRow();
         },
         [](TToolEdit& e) { return Side(e, 1, BlLeft) && !Side(e, 0, BlLeft) && !Side(e, 0, BlTop); }},
        {2048, 17, Stays, false, table,
         [](TToolEdit& e) {
             // The outer frame: all four sides on the first cell.
             return Side(e, 0, BlLeft) && Side(e, 0, BlTop) && Side(e, 0, BlRight) && Side(e, 0, BLBottom);
         }},
    };
    // The control is rebuilt for each case, so no case sees what an earlier one did.
    for (const TIconCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Group) + "/" + std::to_string(c.Number));
        auto e = Make();
        c.Setup(*e);
        // Cleared after Setup, so edits made by the setup are not counted as the command's
        // changes.
        e->SetModified(false);
        Changes = 0;
        TRteSelNr selection = rtetIconSel;
        Press(*e, c.Group, c.Number, selection);
        // A kept report stays rtetIconSel; a consumed one must come back as rtetNone.
        EXPECT_EQ(selection, c.KeepsSelection ? rtetIconSel : rtetNone);
        if (c.After != Follows) {
            // Stays expects the mask bit set; Up expects it cleared.
            EXPECT_EQ(Checked(*e, c.Group, c.Number), c.After == Stays);
        }
        if (c.After == Up) {
            // Up cases must also have told the toolbar to show the button raised again.
            EXPECT_TRUE(Bar.ShownUp(c.Group + c.Number));
        }
        if (c.Done) {
            // On failure the document text is printed in UTF-8 to show what the command left.
            EXPECT_TRUE(c.Done(*e)) << Utf32ToUtf8(Text(*e));
        }
    }
}

// The icons that open a dialog: find and replace, the file commands, the environment's print and
// the table size picker. Dialogs are answered in place of a person.
TEST_F(RteRichTextToolBar, DialogIconsRunTheirDialogs) {
    // Holds the answers given to message boxes in place of a person; IDCANCEL is set below for the
    // new-document case.
    test::TDialogAnswers answers;
    // Returns the report as the control left it, so each call can be checked inline.
    const auto press = [](TRteCustomRichText& e, int group, int number) {
        TRteSelNr selection = rtetIconSel;
        e.OnToolBarIconSelection(nullptr, selection, "", group, number, 0);
        return selection;
    };

    // Find (768/6) and replace (768/7): the shared dialog opens for this control, the other closes;
    // a read-only control gets no replace dialog. The report stays.
    {
        // Opening replace hides find, so only one of the shared dialogs is visible at a time.
        auto e = Make();
        EXPECT_EQ(press(*e, 768, 6), rtetIconSel);
        EXPECT_TRUE(RteSharedFindDialog()->Visible());
        EXPECT_EQ(RteSharedFindDialog()->Target, e.get());
        EXPECT_EQ(press(*e, 768, 7), rtetIconSel);
        EXPECT_FALSE(RteSharedFindDialog()->Visible());
        EXPECT_TRUE(RteSharedReplaceDialog()->Visible());
        RteSharedReplaceDialog()->CloseDialog();
        // Once the control is read-only, the replace dialog stays closed, yet the icon is still
        // shown up.
        e->SetReadOnly(true);
        press(*e, 768, 7);
        EXPECT_FALSE(RteSharedReplaceDialog()->Visible());
        EXPECT_TRUE(Bar.ShownUp(768 + 7));
    }

    // A temporary directory for this test only, with a plain-text file to open.
    test::TempDir dir;
    const std::string file = dir / "loaded.txt";
    std::ofstream(file) << "from the file";
    // New (1024/2): a changed document whose discarding is refused stays; an unchanged one goes.
    {
        // A modified document plus a cancelled question: New consumes the report but keeps the
        // text.
        auto e = Make();
        e->SetModified(true);
        answers.Answer = IDCANCEL;
        EXPECT_EQ(press(*e, 1024, 2), rtetNone);
        EXPECT_EQ(Text(*e), U"first line|second line");
        // Unmodified, New clears the document to an empty string with no question asked.
        e->SetModified(false);
        press(*e, 1024, 2);
        EXPECT_EQ(Text(*e), U"");
        EXPECT_TRUE(Bar.ShownUp(1024 + 2));
    }
    // Open (1024/3) replaces the document with the chosen file; Save as (1024/4) writes it under
    // the chosen name.
    {
        auto e = Make();
        // Stands in for the file dialog: a save dialog gets the name "saved" without an extension,
        // any other kind gets the prepared file, and every dialog reports success.
        RteDialogs.FileDialog = [&](TRteFileDialog& d) {
            d.FileName = d.Kind == TRteFileDialog::fdSave ? dir / "saved" : file;
            d.FilterIndex = 1;
            return true;
        };
        press(*e, 1024, 3);
        EXPECT_EQ(Text(*e), U"from the file");
        press(*e, 1024, 4);
        // Either letter case of the RTF extension is accepted; only the extension the save path
        // appends is checked.
        EXPECT_TRUE(std::filesystem::exists(dir / "saved.RTF") || std::filesystem::exists(dir / "saved.rtf"));
    }
    // Save and close (1024/5): a document that reached its file is cleared; one whose save was
    // cancelled stays.
    {
        auto e = Make();
        // Every file dialog is cancelled. With no file name yet, the save fails and the text must
        // survive.
        RteDialogs.FileDialog = [](TRteFileDialog&) { return false; };
        press(*e, 1024, 5);
        EXPECT_EQ(Text(*e), U"first line|second line");
        // With a last file name set, save and close reaches that file even though the dialog would
        // still cancel; the document is then cleared.
        e->SetLastFilename(dir / "kept.rtf");
        press(*e, 1024, 5);
        EXPECT_TRUE(std::filesystem::exists(dir / "kept.rtf"));
        EXPECT_EQ(Text(*e), U"");
    }
    // Print (1280/1) goes to the environment's handler when it has one.
    {
        auto e = Make();
        // OnPrint adds 1 only when the sender is the environment and the control is this one,
        // otherwise 100, so a total of 1 means one correct call.
        TZERozivEnviroment environment;
        int printed = 0;
        environment.OnPrint = [&](TComponent* sender, TRteCustomRichText* control) {
            printed += sender == &environment && control == e.get() ? 1 : 100;
        };
        EXPECT_EQ(press(*e, 1280, 1), rtetNone);
        EXPECT_EQ(printed, 1);
    }
    // The table icon (2048/1) opens the size picker; the chosen table goes in.
    {
        auto e = Make();
        e->SetSelPosLen(0, 0);
        int shown = 0;
        // Replaces the picker's modal run: a click at three cells across and two cells down, then
        // mrOk. The inserted table must have 6 cells.
        TRteTableSelect::OnShowModal = [&](TRteTableSelect& form) {
            ++shown;
            const int cell = form.CellSize();
            form.PaintBox1MouseDown(mbLeft, ssLeft, 3 * cell, 2 * cell);
            return int(mrOk);
        };
        EXPECT_EQ(press(*e, 2048, 1), rtetNone);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(CellCount(*e), 6);
        // Run by the control itself, the picker opens below the control's window.
        QPoint at;
        // Second run, this time with the control itself as the sender: it records where the picker
        // was placed and cancels. The hook is static, so it is set back to nullptr before the
        // checks.
        TRteTableSelect::OnShowModal = [&](TRteTableSelect& form) {
            at = form.pos();
            return int(mrCancel);
        };
        TRteSelNr selection = rtetIconSel;
        e->OnToolBarIconSelection(e.get(), selection, "", 2048, 1, 0);
        TRteTableSelect::OnShowModal = nullptr;
        // The picker's top-left must be the bottom-left corner of the control's window, in global
        // coordinates.
        EXPECT_EQ(at, e->Window()->mapToGlobal(QPoint(0, e->Window()->height())));
    }
}

// Icon 5 zooms in and icon 6 zooms out. In runs +20 with a ceiling of 1000: 979 gives 999, while
// 980 and 990 both give 1000. Out runs -20 with a floor of 10: 50 gives 30, while 25, 20 and 10
// all give 10.
TEST_F(RteRichTextToolBar, ZoomInAndOutInSteps) {
    struct TCase {
        int Number, From, To;
    };
    const TCase cases[] = {{5, 990, 1000}, {5, 980, 1000}, {5, 979, 999}, {5, 100, 120},
                           {6, 25, 10},    {6, 20, 10},    {6, 10, 10},   {6, 50, 30}};
    // One control serves every case; each case sets its starting zoom first.
    auto e = Make();
    for (const TCase& c : cases) {
        e->SetZooming(c.From);
        // Makes sure SetZooming accepted the start value, so the step is measured from it.
        ASSERT_EQ(e->Zooming(), c.From);
        TRteSelNr selection = rtetIconSel;
        Press(*e, 1280, c.Number, selection);
        EXPECT_EQ(e->Zooming(), c.To) << c.Number << " from " << c.From;
        EXPECT_EQ(selection, rtetNone);
        EXPECT_TRUE(Bar.ShownUp(1280 + c.Number));
    }
}

// Sub and super exclude each other. Choosing one removes the other's style, clears its mask bit
// and raises its button again.
TEST_F(RteRichTextToolBar, SuperscriptAndSubscriptExcludeEachOther) {
    auto e = Make();
    TRteSelNr selection = rtetIconSel;
    Press(*e, 256, 8, selection);
    EXPECT_TRUE(StyleAt(*e, 0, afsSub));
    selection = rtetIconSel;
    Press(*e, 256, 7, selection);
    EXPECT_TRUE(StyleAt(*e, 0, afsSuper));
    EXPECT_FALSE(StyleAt(*e, 0, afsSub)) << "only superscript is left";
    EXPECT_TRUE(Bar.ShownUp(256 + 8));
    EXPECT_FALSE(Checked(*e, 256, 8));
    selection = rtetIconSel;
    Press(*e, 256, 8, selection);
    EXPECT_TRUE(StyleAt(*e, 0, afsSub));
    EXPECT_FALSE(StyleAt(*e, 0, afsSuper));
    EXPECT_TRUE(Bar.ShownUp(256 + 7));
}

// For each of the four side icons, a press adds the side and a release (rtetIconDeSel) removes it.
// Both consume the report, both count as a change, and the mask bit ends up cleared.
TEST_F(RteRichTextToolBar, ABorderIconAddsOnThePressAndRemovesOnTheRelease) {
    auto e = Make();
    PutTable(*e);
    for (int number : {3, 4, 5, 6}) {
        // The same number-to-side mapping as the 2048/3 to 2048/6 press cases.
        const TOneBorderType side = number == 3   ? BlLeft
                                    : number == 4 ? BlTop
                                    : number == 5 ? BLBottom
                                                  : BlRight;
        TRteSelNr selection = rtetIconSel;
        Changes = 0;
        Press(*e, 2048, number, selection);
        EXPECT_TRUE(Side(*e, 0, side)) << number;
        EXPECT_EQ(selection, rtetNone);
        selection = rtetIconDeSel;
        Press(*e, 2048, number, selection);
        EXPECT_FALSE(Side(*e, 0, side)) << number;
        EXPECT_EQ(selection, rtetNone);
        EXPECT_EQ(Changes, 2) << "press and release are both changes";
        EXPECT_FALSE(Checked(*e, 2048, number)) << "pressed and released";
    }
    // The outer frame goes on and off as one.
    TRteSelNr selection = rtetIconSel;
    // Pressing and releasing 17 sets and then removes all four sides together.
    Press(*e, 2048, 17, selection);
    selection = rtetIconDeSel;
    Press(*e, 2048, 17, selection);
    for (TOneBorderType side : {BlLeft, BlTop, BlRight, BLBottom})
        EXPECT_FALSE(Side(*e, 0, side));
}

// Releasing each icon must undo its setting, whether the setting came from an earlier press or
// straight from the memo.
TEST_F(RteRichTextToolBar, EveryIconUp) {
    struct TCase {
        int Group, Number;
        std::function<void(TToolEdit&)> Setup;
        TCheck Done;
    };
    // Sets the style through the memo with NoProtectionCheck set to true for the duration of the
    // scope, then expects the release to clear it at character 0.
    const auto styleOff = [](int number, TOneWrtStyle s) {
        return TCase{256, number,
                     [s](TToolEdit& e) {
                         TValueScope<bool> unchecked(e.Memo()->NoProtectionCheck, true);
                         e.Memo()->TextStyle(TWrtStyles{s}, true);
                     },
                     [s](TToolEdit& e) { return !StyleAt(e, 0, s); }};
    };
    // A zoom of 150 that releasing 1280/3 or 1280/4 must bring back to 100.
    const auto zoomed = [](TToolEdit& e) { e.SetZooming(150); };
    const TCase cases[] = {
        styleOff(2, afsBold),
        styleOff(3, afsItalic),
        styleOff(4, afsUnderline),
        styleOff(5, afsHyperLink),
        styleOff(6, afsStrikeOut),
        styleOff(7, afsSuper),
        styleOff(8, afsSub),
        styleOff(9, afsHidden),
        styleOff(10, afsIsRTFCode),
        styleOff(11, afsProtected),
        {768, 4, [](TToolEdit& e) { e.SelectAll(); }, [](TToolEdit& e) { return !e.IsSelected(); }},
        {768, 5, nullptr, [](TToolEdit& e) { return !e.IsSelected(); }},
        {1280, 3, zoomed, [](TToolEdit& e) { return e.Zooming() == 100; }},
        {1280, 4, zoomed, [](TToolEdit& e) { return e.Zooming() == 100; }},
        {1792, 1, [](TToolEdit& e) { e.Memo()->FirstPar->Props.Include(parIsProtected); },
         [](TToolEdit& e) { return !e.Memo()->FirstPar->Props.Has(parIsProtected); }},
        {1792, 2, [](TToolEdit& e) { e.Memo()->FirstPar->Props.Include(paprKeep); },
         [](TToolEdit& e) { return !e.Memo()->FirstPar->Props.Has(paprKeep); }},
        {2304, 7, [](TToolEdit& e) { e.CurrAttr()->SetOutlineStyle(rte_1); },
         [](TToolEdit& e) { return e.Memo()->FirstPar->NumberStyle == 0; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Group) + "/" + std::to_string(c.Number));
        auto e = Make();
        // Setup may be null, as in the 768/5 case.
        if (c.Setup)
            c.Setup(*e);
        // Every case here is a release report, never a press.
        TRteSelNr selection = rtetIconDeSel;
        Press(*e, c.Group, c.Number, selection);
        EXPECT_TRUE(c.Done(*e));
    }

    // An icon without a command only toggles its mask bit.
    auto e = Make();
    // Icons whose release has no command: the report must come back unchanged and the mask bit
    // must follow it. The text and the change count must not move.
    const std::u32string before = Text(*e);
    for (TRteSelNr s : {rtetIconSel, rtetIconDeSel})
        for (auto [group, number] : {std::pair{256, 12}, std::pair{512, 5}, std::pair{768, 11},
                                     std::pair{1536, 1}, std::pair{1792, 3}}) {
            TRteSelNr selection = s;
            Press(*e, group, number, selection);
            EXPECT_EQ(selection, s) << group << "/" << number;
            EXPECT_EQ(Checked(*e, group, number), s == rtetIconSel) << group << "/" << number;
        }
    EXPECT_EQ(Text(*e), before);
    EXPECT_EQ(Changes, 0);
}

// Commands that must not touch the text: those pressed inside an update bracket, those given an
// empty report, and the guarded ones on a read-only control.
TEST_F(RteRichTextToolBar, RefusedAndHeldCommandsLeaveTheText) {
    auto e = Make();
    // An open update bracket or an empty report: nothing at all, not even the mask.
    TRteSelNr selection = rtetIconSel;
    // Inside the update bracket the press does nothing at all: the report is kept and no mask bit
    // is set.
    e->BeginUpdate();
    Press(*e, 256, 2, selection);
    e->EndUpdate();
    EXPECT_EQ(selection, rtetIconSel);
    EXPECT_FALSE(Checked(*e, 256, 2));
    // An rtetNone report also sets no mask bit and applies no bold.
    selection = rtetNone;
    Press(*e, 256, 2, selection);
    EXPECT_FALSE(Checked(*e, 256, 2));
    EXPECT_FALSE(StyleAt(*e, 0, afsBold));

    // A read-only control refuses: the guarded commands are skipped, the others run.
    e->SetReadOnly(true);
    // Bold, cut, align right, add row, bullet and paragraph protection are each refused on a
    // read-only control. The text, the style, the alignment, the protection and the change count
    // all stay as they were.
    for (auto [group, number] : {std::pair{256, 2}, std::pair{768, 2}, std::pair{512, 2}, std::pair{2048, 8},
                                 std::pair{2304, 1}, std::pair{1792, 1}}) {
        selection = rtetIconSel;
        Press(*e, group, number, selection);
    }
    EXPECT_EQ(Text(*e), U"first line|second line");
    EXPECT_FALSE(StyleAt(*e, 0, afsBold));
    EXPECT_EQ(e->Memo()->FirstPar->Align, paralLeft);
    EXPECT_FALSE(e->Memo()->FirstPar->Props.Has(parIsProtected));
    EXPECT_EQ(Changes, 0);
    selection = rtetIconSel;
    // Zoom still runs while read-only: 100 plus one step of 20 is 120.
    Press(*e, 1280, 5, selection);
    EXPECT_EQ(e->Zooming(), 120) << "zoom is no change of the text";
}

// Each entry sends one selection-box report to a fresh control with "first" selected, then checks
// the first character's attribute or the first paragraph.
TEST_F(RteRichTextToolBar, SelectionBoxes) {
    struct TCase {
        const char* Name;
        TRteSelNr Selection;
        std::string Text;
        int Value;
        bool Colors256;
        TCheck Done;
    };
    // Copies the attribute of character 0, which lies inside the selection.
    const auto attr = [](TToolEdit& e) { return e.Memo()->FirstPar->FirstLine->Attrs[0]; };
    // The 16-colour entries show that only the value's low four bits land in TextColorNo: 0x1B
    // leaves 0x0B. A background value of 5 goes into the high nibble of TextColorNo rather than
    // into BKColorNo. Alignment value 7 leaves the paragraph left-aligned.
    const TCase cases[] = {
        {"font", rtetName, "Courier New", 0, true,
         [&](TToolEdit& e) { return e.GetFontName(attr(e).Font) == "Courier New"; }},
        {"size", rtetSize, "", 18, true, [&](TToolEdit& e) { return attr(e).Size == 18; }},
        {"colour of 256", rtetColor, "", 200, true, [&](TToolEdit& e) { return attr(e).TextColorNo == 200; }},
        {"colour of 16", rtetColor, "", 0x1B, false,
         [&](TToolEdit& e) { return (attr(e).TextColorNo & 0x0F) == 0x0B; }},
        {"background of 256", rtetBkColor, "", 77, true,
         [&](TToolEdit& e) { return attr(e).BKColorNo == 77; }},
        {"background of 16", rtetBkColor, "", 5, false,
         [&](TToolEdit& e) { return (attr(e).TextColorNo >> 4) == 5; }},
        {"paragraph colour", rtetParColor, "", 3, true,
         [](TToolEdit& e) { return e.Memo()->FirstPar->Color == 3 && e.Memo()->FirstPar->Shading == 100; }},
        {"centred", rtetParAlign, "", 1, true,
         [](TToolEdit& e) { return e.Memo()->FirstPar->Align == paralCenter; }},
        {"justified", rtetParAlign, "", 3, true,
         [](TToolEdit& e) { return e.Memo()->FirstPar->Align == paralBlock; }},
        {"no alignment", rtetParAlign, "", 7, true,
         [](TToolEdit& e) { return e.Memo()->FirstPar->Align == paralLeft; }},
        {"style name", rtetStyleNames, "Quote", 0, true,
         [](TToolEdit& e) { return e.Memo()->FirstPar->Style == e.GetStyleNrForName("quote"); }},
        {"page", rtetPage, "", 2, true, [&](TToolEdit& e) { return attr(e).Size != 2; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto e = Make();
        // The colour mode is set before the report, because the 16- and 256-colour cases store the
        // value differently.
        e->Memo()->Use256Colors = c.Colors256;
        TRteSelNr selection = c.Selection;
        e->OnToolBarSelection(nullptr, selection, c.Text, c.Value);
        EXPECT_EQ(selection, rtetNone);
        // At least one change per report; the alignment value 7 case is held to exactly one below.
        EXPECT_GE(Changes, 1) << "every report is a change";
        EXPECT_TRUE(c.Done(*e));
        if (c.Selection == rtetParAlign && c.Value == 7) {
            EXPECT_EQ(Changes, 1) << "nothing to align, still a change";
        }
    }

    // A read-only control reports the refusal and keeps the report.
    auto e = Make();
    // A read-only control must set ecNoChangeAllowed, leave the report as rtetSize, keep the old
    // size and fire no change.
    e->SetReadOnly(true);
    TRteSelNr selection = rtetSize;
    e->OnToolBarSelection(nullptr, selection, "", 30);
    EXPECT_EQ(e->LastError(), ecNoChangeAllowed);
    EXPECT_EQ(selection, rtetSize);
    EXPECT_NE(attr(*e).Size, 30);
    EXPECT_EQ(Changes, 0);
}

// The print icon prints the document on the current printer.
struct RteRichTextToolBarCups : test::CupsTest {};

TEST_F(RteRichTextToolBarCups, ThePrintIconPrints) {
    // Prints through the CUPS queue that the fixture provides. The control here has neither a
    // parent widget nor an environment print handler.
    ASSERT_TRUE(Printer().SetPrinterName("kx-pdf"));
    TIconToolBar bar;
    TToolEdit e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("printed from the toolbar");
    e.SetToolBar(&bar);
    // The job id before the press; a different id afterwards shows that a new job was created.
    const int before = Printer().JobId();
    TRteSelNr selection = rtetIconSel;
    e.OnToolBarIconSelection(nullptr, selection, "", 1280, 1, 0);
    EXPECT_EQ(selection, rtetNone);
    EXPECT_TRUE(bar.ShownUp(1280 + 1));
    ASSERT_NE(Printer().JobId(), before);
    // The job must complete, and page 0 of its PDF output must contain the document's text.
    EXPECT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    EXPECT_NE(ReadPdfText(JobOutputPath("kx-pdf", Printer().JobId()), 0).find("printed from the toolbar"),
              std::string::npos);
}

} // namespace
} // namespace kx
