// The undo list and the redo stack of the document store: every record type takes back its change
// exactly (the RTF written before the change equals the RTF after the change and its undo), levels
// group records, records are reused and skipped as the rules say, the backups stay within their
// size limit, and redo brings back what an undo took away.
#include "../writing/WriterTestSupport.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/RteUndo.h"
#include "richtext/model/store/SpecialText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::SetText;
using test::TTexts;

class Undo : public test::TWriterTest {
protected:
    void SetUp() override {
        E.EditOptions.Include(rteActivateUndo);
        E.UndoClock = [this] { return Now; };
    }

    // Three paragraphs, the middle one bold in part and indented; paragraph numbers current.
    void Document() {
        SetText(E, {{U"First paragraph"}, {U"Second ", U"paragraph"}, {U"Third"}});
        Style(1, 0, 6, {afsBold});
        Par(1)->IndentLeft = 360;
        Par(1)->SpaceBefore = 120;
        // A bordered first paragraph that ends its bordered block.
        Par(0)->Border.Kind = TBorderTypes{BlEnabled, BlTop, BLBottom, BlFinish};
        Par(0)->Border.Width = 15;
        E.ReformatText(true);
    }
    std::string Rtf() { return Save("RTF"); }
    // The characters of a paragraph across its lines.
    static std::u32string Text(const TParagraph* p) {
        std::u32string s;
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), l->Len);
        return s;
    }
    int Records() const {
        int n = 0;
        for (TRteUndoList* r = E.UndoList; r; r = r->Next)
            ++n;
        return n;
    }
    int RedoRecords() const {
        int n = 0;
        for (TRteRedoStack* r = E.RedoList; r; r = r->Next)
            ++n;
        return n;
    }
    // Replaces the text of paragraph n by a new text with the current attribute.
    void Retype(int n, const std::u32string& text) {
        TParagraph* p = Par(n);
        E.DeleteTextAt(p, 0, E.GetParLength(p));
        E.InsertTextAt(p, 0, text, &E.ActAttr);
        E.ReformatText(true);
    }

    std::uint32_t Now = 1000;
};

// One change per record type, made after the record was saved; undo must give back the RTF.
struct TUndoCase {
    const char* Name;
    TRteUndoType Type;
    int Par;
    std::function<void(TRteRTFTextIo&)> Change;
};

TEST_F(Undo, EveryRecordTypeRestoresTheTextExactly) {
    const TUndoCase cases[] = {
        {"whole paragraph", rteuReplacePar, 1,
         [](TRteRTFTextIo& e) {
             TParagraph* p = e.GetParagraph(1);
             e.DeleteTextAt(p, 2, 5);
             e.InsertTextAt(p, 0, U"new ", &e.ActAttr);
             p->Align = paralRight;
             p->IndentLeft = 0;
         }},
        {"paragraph text", rteuReplaceParText, 1,
         [](TRteRTFTextIo& e) {
             TParagraph* p = e.GetParagraph(1);
             TAttr bold = e.ActAttr;
             bold.Style.Include(afsItalic);
             e.ChangeAttrAt(p, 3, 8, &bold);
             e.DeleteTextAt(p, 0, 1);
         }},
        {"indents", rteuSetParIndent, 1,
         [](TRteRTFTextIo& e) {
             TParagraph* p = e.GetParagraph(1);
             p->IndentLeft = 1440;
             p->IndentFirst = -200;
             p->IndentRight = 500;
         }},
        {"spacing", rteuSetParSpacing, 1,
         [](TRteRTFTextIo& e) {
             TParagraph* p = e.GetParagraph(1);
             p->SpaceBefore = 0;
             p->SpaceAfter = 240;
             p->SpaceBetween = 360;
         }},
        {"alignment", rteuSetParAlignment, 1,
         [](TRteRTFTextIo& e) { e.GetParagraph(1)->Align = paralCenter; }},
        {"border", rteuSetParBorder, 1,
         [](TRteRTFTextIo& e) {
             TParagraph* p = e.GetParagraph(1);
             p->Border.Kind = TBorderTypes{BlEnabled, BLBox, BlFinish};
             p->Border.Width = 20;
         }},
        {"tabs", rteuSetParTabs, 1,
         [](TRteRTFTextIo& e) {
             const int slot = e.Header()->AddTab(2880, tkRight);
             e.GetParagraph(1)->Tabs = TabBit(slot);
         }},
        {"all paragraph values", rteuSetParProps, 1,
         [](TRteRTFTextIo& e) {
             TParagraph* p = e.GetParagraph(1);
             p->IndentLeft = 0;
             p->SpaceAfter = 100;
             p->Align = paralBlock;
             p->Border.Kind = TBorderTypes{BlEnabled, BlTop, BlFinish};
             p->Tabs = TabBit(e.Header()->AddTab(1000, tkLeft));
         }},
        {"a paragraph that is deleted", rteuInsertPar, 1, [](TRteRTFTextIo& e) { e.DeletePar(1); }},
        {"the first paragraph, deleted", rteuInsertPar, 0, [](TRteRTFTextIo& e) { e.DeletePar(0); }},
        {"whole text", rteuReLoadText, 0,
         [](TRteRTFTextIo& e) {
             e.DeletePar(2);
             e.DeletePar(0);
             TParagraph* p = e.GetParagraph(0);
             e.InsertTextAt(p, 4, U"\U0001F600 more", &e.ActAttr);
             p->Align = paralCenter;
         }},
    };
    for (const TUndoCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Document();
        if (c.Type == rteuReLoadText)
            E.EditOptions.Include(rteStreamUndoOperation);
        else
            E.EditOptions.Exclude(rteStreamUndoOperation);
        const std::string before = Rtf();
        E.UndoBufferSaveTo(Par(c.Par), c.Type, rteutInput);
        ASSERT_EQ(Records(), 1);
        c.Change(E);
        E.ReformatText(true);
        ASSERT_NE(Rtf(), before);
        E.UndoBufferRestoreFrom();
        EXPECT_EQ(Records(), 0);
        EXPECT_EQ(Rtf(), before);
        // A paragraph put back after the bordered one leaves that one's border as it was.
        if (c.Type != rteuReLoadText) {
            EXPECT_EQ(Par(0)->Border.Kind, (TBorderTypes{BlEnabled, BlTop, BLBottom, BlFinish}));
        }
    }
}

TEST_F(Undo, AnInsertedParagraphIsRemovedAgain) {
    Document();
    const std::string before = Rtf();
    // After a paragraph was inserted, undo removes it; also when it became the first one.
    E.InsertPar(1, U"inserted", 8, nullptr);
    E.InsertPar(0, U"new first", 9, nullptr);
    E.ReformatText(true);
    E.UndoBufferSaveTo(Par(2), rteuDeletePar, rteutInput);
    E.UndoBufferSaveTo(Par(0), rteuDeletePar, rteutInput);
    EXPECT_EQ(Records(), 2); // never merged into one record
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Rtf(), before);

    // The only paragraph of the text stays.
    SetText(E, {{U"only"}});
    E.UndoBufferSaveTo(Par(0), rteuDeletePar, rteutInput);
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Plain(), TTexts{U"only"});
}

TEST_F(Undo, ATableCellGetsBackItsCellData) {
    SetText(E, {{U"left"}, {U"right"}});
    for (int i = 0; i < 2; ++i) {
        TParagraph* p = Par(i);
        p->Props = TParPropSet{paprIsTable, i == 0 ? paprIsLeftPar : paprIsRightPar};
        TParObjectTable* cell = E.GetParObjectTable(p);
        cell->CellWidthShare = i == 0 ? 100 : 155;
        cell->CellStart = i == 0 ? 0 : 100;
        cell->TableNumber = 1;
    }
    E.ReformatText(true);
    E.UndoBufferSaveTo(Par(1), rteuReplacePar, rteutChangeTable);
    TParObjectTable* cell = TRteRTFText::FindParObjectTable(Par(1));
    cell->CellWidthShare = 55;
    cell->CellStart = 200;
    cell->TableNumber = 3;
    Retype(1, U"changed");
    E.UndoBufferRestoreFrom();
    cell = TRteRTFText::FindParObjectTable(Par(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->CellWidthShare, 155);
    EXPECT_EQ(cell->CellStart, 100);
    EXPECT_EQ(cell->TableNumber, 1);
    EXPECT_EQ(Text(Par(1)), U"right");
}

TEST_F(Undo, LevelsGroupRecords) {
    Document();
    const std::string start = Rtf();
    // Level 0: two paragraphs change.
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutInput);
    Retype(0, U"one");
    E.UndoBufferSaveTo(Par(2), rteuReplaceParText, rteutInput);
    Retype(2, U"three");
    const std::string middle = Rtf();
    // Level 1: the alignment of a paragraph.
    E.NewUndolevel();
    EXPECT_EQ(E.UndoLevel, 1);
    E.UndoBufferSaveTo(Par(1), rteuSetParAlignment, rteutChangeAlignment);
    Par(1)->Align = paralRight;
    // An empty level is not skipped: a second call opens no further level.
    E.NewUndolevel();
    E.NewUndolevel();
    EXPECT_EQ(E.UndoLevel, 2);

    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Rtf(), middle);
    EXPECT_EQ(Records(), 2);
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Rtf(), start);
    EXPECT_EQ(Records(), 0);
    E.UndoBufferRestoreFrom(); // nothing left: nothing happens
    EXPECT_EQ(Rtf(), start);
}

TEST_F(Undo, TwoKeystrokesInOneParagraphMakeOneRecord) {
    Document();
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutInput);
    E.InsertTextAt(Par(1), 0, U"a", &E.ActAttr);
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutDeleteText);
    E.InsertTextAt(Par(1), 1, U"b", &E.ActAttr);
    ASSERT_EQ(Records(), 1);
    EXPECT_EQ(E.GetUndoKind(), rteutDeleteText); // the newest kind merged into it

    // Another paragraph, type or level makes a record of its own.
    E.UndoBufferSaveTo(Par(2), rteuReplaceParText, rteutInput);
    E.UndoBufferSaveTo(Par(2), rteuReplacePar, rteutInput);
    E.NewUndolevel();
    E.UndoBufferSaveTo(Par(2), rteuReplacePar, rteutInput);
    EXPECT_EQ(Records(), 4);
    E.UndoBufferClear(E.UndoList->Next); // keeps only the newest
    EXPECT_EQ(Records(), 1);
    E.UndoBufferClear(nullptr);

    const std::string before = Rtf();
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutInput);
    E.InsertTextAt(Par(1), 0, U"xy", &E.ActAttr);
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutInput);
    E.InsertTextAt(Par(1), 0, U"z", &E.ActAttr);
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Rtf(), before); // the state before the first keystroke
}

TEST_F(Undo, RecordsAreMadeOnlyWhenUndoIsOnAndUnlocked) {
    Document();
    E.EditOptions.Exclude(rteActivateUndo);
    E.UndoBufferSaveTo(Par(0), rteuReplacePar, rteutInput);
    E.EditOptions.Include(rteActivateUndo);
    E.UndoLock = 1;
    E.UndoBufferSaveTo(Par(0), rteuReplacePar, rteutInput);
    E.UndoLock = 0;
    E.UndoBufferSaveTo(nullptr, rteuReplacePar, rteutInput);
    // Whole-text requests need the stream mode.
    E.UndoBufferSaveTo(Par(0), rteuReLoadText, rteutInput);
    EXPECT_EQ(Records(), 0);
    // In stream mode every type but paragraph text, indent and alignment is a whole-text record.
    E.EditOptions.Include(rteStreamUndoOperation);
    E.UndoBufferSaveTo(Par(0), rteuSetParAlignment, rteutInput);
    E.UndoBufferSaveTo(Par(0), rteuSetParBorder, rteutInput);
    ASSERT_EQ(Records(), 2);
    EXPECT_EQ(E.UndoList->UndoType, rteuReLoadText);
    EXPECT_EQ(E.UndoList->Next->UndoType, rteuSetParAlignment);
}

TEST_F(Undo, AWholeTextBackupKeepsOffFurtherRecordsFor500Ms) {
    struct TCase {
        std::uint32_t After;
        int Records;
    };
    for (TCase c : {TCase{0, 1}, TCase{499, 1}, TCase{500, 2}, TCase{5000, 2}}) {
        SCOPED_TRACE(c.After);
        Document();
        E.EditOptions.Include(rteStreamUndoOperation);
        E.UndoBufferSaveTo(Par(0), rteuReLoadText, rteutPaste);
        EXPECT_EQ(E.UndoList->Tick, Now);
        Now += c.After;
        E.NewUndolevel();
        E.UndoBufferSaveTo(Par(1), rteuReplacePar, rteutInput);
        EXPECT_EQ(Records(), c.Records);
    }
    // A stream group records once and then nothing until it ends, whatever the clock says.
    Document();
    E.EditOptions.Include(rteStreamUndoOperation);
    E.UndoStreamStart(rteutPaste);
    EXPECT_TRUE(E.InUndoStream);
    Now += 10000;
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutInput);
    EXPECT_EQ(Records(), 1);
    E.UndoStreamEnd();
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutInput);
    EXPECT_EQ(Records(), 2);
    // The group is started while a backup is younger than 500 ms too.
    E.UndoStreamStart(rteutPaste);
    E.UndoStreamEnd();
    EXPECT_EQ(Records(), 3);
}

TEST_F(Undo, TheSizeTrimKeepsTheNewestBackup) {
    Document();
    E.EditOptions.Include(rteStreamUndoOperation);
    E.UndoBufferSaveTo(Par(0), rteuReLoadText, rteutInput);
    const std::int64_t size = E.UndoList->Backup->GetSize();
    ASSERT_GT(size, 100);
    E.MaxUndoBytes = int(size * 2 + size / 2); // room for two backups of this size
    for (int i = 0; i < 3; ++i) {
        Now += 1000;
        E.NewUndolevel();
        E.UndoBufferSaveTo(Par(0), rteuReLoadText, rteutInput);
    }
    EXPECT_EQ(Records(), 2);

    // A single backup above the limit is still kept as the newest; the older ones go.
    E.MaxUndoBytes = 10;
    Now += 1000;
    E.NewUndolevel();
    E.UndoBufferSaveTo(Par(0), rteuReLoadText, rteutInput);
    EXPECT_EQ(Records(), 1);
    ASSERT_NE(E.UndoList->Backup, nullptr);
    EXPECT_EQ(E.UndoList->Backup->GetSize(), size);

    // The redo stack keeps to the same limit.
    E.EditOptions.Include(rteActivateRedo);
    E.MaxUndoBytes = int(size * 2 + size / 2);
    for (int i = 0; i < 4; ++i)
        E.RedoSave();
    EXPECT_EQ(RedoRecords(), 2);
    E.MaxUndoBytes = 10;
    E.RedoSave();
    EXPECT_EQ(RedoRecords(), 1);
}

TEST_F(Undo, NothingIsRecordedOrUndoneWhileAHeaderIsEdited) {
    Document();
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutInput);
    Retype(1, U"changed");
    E.SetWorkOnOptions(rteHeader);
    ASSERT_EQ(E.WorkOn, rteHeader);
    E.UndoBufferSaveTo(E.FirstPar, rteuReplaceParText, rteutInput);
    EXPECT_EQ(Records(), 1);
    E.InsertTextAt(E.FirstPar, 0, U"head", &E.ActAttr);
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(Text(E.FirstPar), U"head");
    E.SetWorkOnOptions(rteBody);
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Text(Par(1)), U"Second paragraph");
}

TEST_F(Undo, AWholeTextUndoKeepsHeaderAndFooterTexts) {
    Document();
    E.SetWorkOnOptions(rteFooter);
    E.InsertTextAt(E.FirstPar, 0, U"page footer", &E.ActAttr);
    E.SetWorkOnOptions(rteBody);
    E.Header()->Title = "Kept title";
    E.EditOptions.Include(rteStreamUndoOperation);
    const std::string before = Rtf();
    E.UndoBufferSaveTo(Par(0), rteuReLoadText, rteutInput);
    E.DeletePar(1);
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Rtf(), before);
    TRteSpecialTextProperty* footer = E.FindSpecialTextRange(rteraOnAllPages, false);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(Text(footer->FirstPar), U"page footer");
    EXPECT_EQ(E.Header()->Title, "Kept title");
}

TEST_F(Undo, RedoBringsBackWhatAnUndoTookAway) {
    Document();
    E.EditOptions.Include(rteActivateRedo);
    // One undo level of two records: the text of the first paragraph and a new second one.
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutInput);
    Retype(0, U"First");
    E.InsertPar(0, U"paragraph", 9, nullptr);
    E.ReformatText(true);
    E.UndoBufferSaveTo(Par(1), rteuDeletePar, rteutInput);
    const std::string edited = Rtf();
    E.CPPar = Par(1);
    E.CPLine = Par(1)->FirstLine;
    E.CPPos = 4;

    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Plain(), (TTexts{U"First paragraph", U"Second paragraph", U"Third"}));
    EXPECT_EQ(RedoRecords(), 1); // one redo step for the one undo step

    E.RedoRestore();
    EXPECT_EQ(Rtf(), edited);
    EXPECT_EQ(RedoRecords(), 0);
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_EQ(E.CPPos, 4);
    E.RedoRestore(); // an empty stack: nothing
    EXPECT_EQ(Rtf(), edited);
}

TEST_F(Undo, ARedoCanBeUndoneInStreamMode) {
    Document();
    E.EditOptions.Include(rteActivateRedo);
    E.EditOptions.Include(rteStreamUndoOperation);
    const std::string before = Rtf();
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutInput);
    Retype(0, U"typed");
    const std::string typed = Rtf();
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Rtf(), before);
    E.RedoRestore();
    EXPECT_EQ(Rtf(), typed);
    EXPECT_EQ(E.GetUndoKind(), rteutRedo);
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(Rtf(), before);
    // A new change empties the redo stack; a redo record's own save does not.
    E.RedoSave();
    ASSERT_EQ(RedoRecords(), 2);
    Now += 1000;
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutInput);
    EXPECT_EQ(RedoRecords(), 0);
}

TEST_F(Undo, ARedoPutsTheCursorClampedToTheLine) {
    SetText(E, {{U"long first line"}, {U"short"}});
    E.ReformatText(true);
    E.EditOptions.Include(rteActivateRedo);
    E.CPPar = Par(1);
    E.CPLine = Par(1)->FirstLine;
    E.CPPos = 3;
    E.RedoSave();
    E.RedoList->CursorPos = 40;
    E.RedoRestore();
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_EQ(E.CPPos, 5);
    // A paragraph number past the end stops at the last paragraph.
    E.RedoSave();
    E.RedoList->CursorPar = 9;
    E.RedoList->CursorPos = 2;
    E.RedoRestore();
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_EQ(E.CPPos, 2);
}

TEST_F(Undo, UndoPutsBackTheCursorAndOffsetOfTheRecord) {
    Document();
    E.CPPar = Par(1);
    E.CPLine = Par(1)->FirstLine->Next;
    E.CPPos = 3; // "Second " + 3
    E.TopOffset = 77;
    E.UndoBufferSaveTo(Par(1), rteuReplaceParText, rteutInput);
    E.CPPar = Par(0);
    E.CPLine = Par(0)->FirstLine;
    E.CPPos = 0;
    E.TopOffset = 0;
    Retype(1, U"x");
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_EQ(E.GetCPPosition(), 16 + 10);
    EXPECT_EQ(E.TopOffset, 77);

    // Rows being built keep no cursor.
    E.InTableBuild = true;
    E.UndoBufferSaveTo(Par(2), rteuReplaceParText, rteutInput);
    E.InTableBuild = false;
    EXPECT_EQ(E.UndoList->CursorPos, 0);
    EXPECT_EQ(E.UndoList->TopOffset, 0);
}

TEST_F(Undo, TheKindEventReportsChanges) {
    Document();
    std::vector<TRteUndoKind> kinds;
    E.UNDOKindChanged = [&](TComponent*, TRteUndoKind k) { kinds.push_back(k); };
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutInput);
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutInput); // same kind: no event
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutPaste);
    E.NewUndolevel();
    E.UndoBufferSaveTo(Par(1), rteuSetParIndent, rteutChangeIndent);
    E.UndoBufferRestoreFrom();
    E.UndoBufferRestoreFrom();
    EXPECT_EQ(kinds,
              (std::vector<TRteUndoKind>{rteutInput, rteutPaste, rteutChangeIndent, rteutPaste, rteutNone}));
    EXPECT_EQ(RteUndoString(rteutPaste), "Paste");

    // Clearing the text empties the list and reports it.
    kinds.clear();
    E.UndoBufferSaveTo(Par(0), rteuReplaceParText, rteutInput);
    E.Clear();
    EXPECT_EQ(Records(), 0);
    EXPECT_EQ(E.UndoLevel, 0);
    EXPECT_EQ(kinds, (std::vector<TRteUndoKind>{rteutInput, rteutNone}));
}

// An engine whose saving fails, as a full disk or a broken writer would.
class TFailingSave : public test::TIoTestEngine {
public:
    void SaveToStream(TStream&) override { throw Exception("save failed"); }
};

TEST(UndoFailures, AFailedBackupLeavesNoRecordThatWouldWipeTheText) {
    TFailingSave e;
    SetText(e, {{U"text"}});
    e.EditOptions = TRteEditOptions{rteActivateUndo, rteStreamUndoOperation, rteActivateRedo};
    EXPECT_THROW(e.UndoBufferSaveTo(e.FirstPar, rteuReLoadText, rteutInput), Exception);
    EXPECT_EQ(e.UndoList, nullptr);
    // A stream group starts all the same.
    e.UndoStreamStart(rteutPaste);
    EXPECT_TRUE(e.InUndoStream);
    EXPECT_EQ(e.UndoList, nullptr);
    e.UndoStreamEnd();
    EXPECT_THROW(e.RedoSave(), Exception);
    EXPECT_EQ(e.RedoList, nullptr);
    EXPECT_EQ(e.TextSaveFormat, "AUTO");
    EXPECT_FALSE(e.SavingForUndo);
    EXPECT_EQ(test::CheckStore(e), "");
}

} // namespace
} // namespace kx
