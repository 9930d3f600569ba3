// Find and replace of the rich-text control: the shared modeless dialogs and their buttons, the
// searches they run from the cursor, replacing one match or all of them, and the programmatic
// Find and FindNext.
#include "../periphery/DialogTestSupport.h"

#include "richtext/view/periphery/RteFindDialog.h"

#include "richtext/model/services/RteTextFinder.h"
#include "richtext/model/store/RteStrings.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

using test::LoadText;
using test::Pars;
using test::Selection;

// A replace dialog of the test's own with the given texts and options.
struct TReplaceRequest {
    TReplaceDialog Dialog;
    TReplaceRequest(const std::string& find, const std::string& replace, TFindOptions options) {
        Dialog.SetFindText(find);
        Dialog.SetReplaceText(replace);
        Dialog.SetOptions(options);
    }
};

TEST(RteRichTextFind, TheFindDialogSearchesFromTheCursorInItsDirection) {
    struct TStep {
        TFindOptions Options;
        std::pair<int, int> Match; // selected afterwards
        int Cursor;
        bool NotFound;
    };
    struct TCase {
        const char* Name;
        const char* Find;
        int Start;
        std::vector<TStep> Steps;
    } cases[] = {
        // A failed search leaves cursor and selection as they were and says so.
        {"forward",
         "one",
         0,
         {{{frDown}, {0, 3}, 3, false},
          {{frDown}, {8, 3}, 11, false},
          {{frDown}, {12, 3}, 15, false},
          {{frDown}, {12, 3}, 15, true}}},
        {"backward", "one", 11, {{{}, {8, 3}, 8, false}, {{}, {0, 3}, 0, false}, {{}, {0, 3}, 0, true}}},
        {"case", "ONE", 0, {{{frDown, frMatchCase}, {12, 3}, 15, false}}},
        {"no case", "ONE", 0, {{{frDown}, {0, 3}, 3, false}}},
        {"whole word", "on", 0, {{{frDown, frWholeWord}, {-1, -1}, 0, true}}},
        {"wildcard", "t*o", 0, {{{frDown}, {4, 3}, 7, false}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TDialogAnswers answers;
        TRteRichText e;
        LoadText(e, "one two one ONE");
        e.SetCPPosition(c.Start);
        TFindDialog dialog;
        dialog.SetFindText(c.Find);
        int failures = 0;
        for (const TStep& s : c.Steps) {
            dialog.SetOptions(s.Options);
            e.OnFind(&dialog);
            failures += s.NotFound;
            EXPECT_EQ(Selection(e), s.Match);
            EXPECT_EQ(e.GetCPPosition(), s.Cursor);
            EXPECT_EQ(int(answers.Messages.size()), failures);
        }
        EXPECT_EQ(e.LastSearchText, c.Find);
        for (const std::string& m : answers.Messages)
            EXPECT_EQ(m, "Text not found");
    }
}

TEST(RteRichTextFind, TheMessageComesInTheChosenLanguage) {
    test::TDialogAnswers answers;
    TRteRichText e;
    LoadText(e, "abc");
    TFindDialog dialog;
    dialog.SetFindText("x");
    dialog.SetOptions({frDown});
    GlobalLanguage = 200;
    e.OnFind(&dialog);
    GlobalLanguage = 0;
    ASSERT_EQ(answers.Messages.size(), 1u);
    EXPECT_EQ(answers.Messages[0], "Text wurde nicht gefunden");
}

// The dialogs' captions are component texts like every other: they come through the replaceable
// loader, so a program that localizes the components localizes these windows too.
TEST(RteRichTextFind, TheDialogsTakeTheirCaptionsFromTheStringLoader) {
    const TRteLoadStr english = RteLoadStr;
    RteLoadStr = [english](int id, std::string& text) {
        english(id, text);
        text = "[" + text + "]";
    };
    TReplaceDialog replace;
    ASSERT_TRUE(replace.Execute());
    QDialog* window = replace.Window();
    EXPECT_EQ(window->windowTitle(), "[Replace]");
    QStringList texts;
    for (const auto* label : window->findChildren<QLabel*>())
        texts << label->text();
    for (const auto* button : window->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const auto* box : window->findChildren<QGroupBox*>())
        texts << box->title();
    RteLoadStr = english;
    replace.CloseDialog();
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts)
        EXPECT_TRUE(text.startsWith('[') && text.endsWith(']')) << text.toStdString();
    EXPECT_TRUE(texts.contains("[Re&place with:]"));
    EXPECT_TRUE(texts.contains("[&Find Next]"));
    EXPECT_TRUE(texts.contains("[Cancel]"));
}

TEST(RteRichTextFind, TheSharedDialogsReplaceEachOtherAndReportToTheirControl) {
    test::TDialogAnswers answers;
    TRteRichText e;
    LoadText(e, "alpha beta alpha");
    e.SetCPPosition(0);
    e.ReplaceDialog();
    ASSERT_NE(FReplaceDialog, nullptr);
    EXPECT_TRUE(FReplaceDialog->Visible());
    EXPECT_EQ(FReplaceDialog->Options(), TFindOptions{});

    e.FindDialog();
    ASSERT_NE(FFindDialog, nullptr);
    EXPECT_FALSE(FReplaceDialog->Visible()) << "the replace dialog closes first";
    EXPECT_TRUE(FFindDialog->Visible());
    EXPECT_EQ(FFindDialog->Options(), TFindOptions{frDown});

    // The person types into the window and presses "Find Next".
    QDialog* window = FFindDialog->Window();
    ASSERT_NE(window, nullptr);
    window->findChild<QLineEdit*>("FindEdit")->setText("beta");
    window->findChild<QPushButton*>("FindNext")->click();
    EXPECT_EQ(Selection(e), std::make_pair(6, 4));
    EXPECT_TRUE(FFindDialog->Options().Has(frFindNext));

    // Opening the replace dialog closes the find dialog; "Replace All" reaches the control.
    e.HideSelection();
    e.SetCPPosition(0);
    e.ReplaceDialog();
    EXPECT_FALSE(FFindDialog->Visible());
    QDialog* replace = FReplaceDialog->Window();
    replace->findChild<QLineEdit*>("FindEdit")->setText("alpha");
    replace->findChild<QLineEdit*>("ReplaceEdit")->setText("gamma");
    replace->findChild<QPushButton*>("ReplaceAll")->click();
    EXPECT_EQ(Pars(e), "gamma beta gamma");
    replace->findChild<QPushButton*>("Cancel")->click();
    EXPECT_FALSE(FReplaceDialog->Visible());
}

TEST(RteRichTextFind, TheDialogsFollowTheirControlAndLetGoOfItWhenItGoes) {
    test::TDialogAnswers answers;
    auto first = std::make_unique<TRteRichText>();
    TRteRichText second;
    LoadText(*first, "one");
    LoadText(second, "two one");
    second.SetCPPosition(0);
    first->FindDialog();
    second.LinkFindDialogs(); // the second control takes the focus values
    first.reset();            // destroying the first leaves the dialog with the second
    FFindDialog->SetFindText("one");
    FFindDialog->FindNextClick();
    EXPECT_EQ(Selection(second), std::make_pair(4, 3));

    auto third = std::make_unique<TRteRichText>();
    LoadText(*third, "one");
    third->LinkFindDialogs();
    third.reset(); // the dialog's control is gone: pressing its button does nothing
    EXPECT_FALSE(FFindDialog->OnFind);
    FFindDialog->FindNextClick();
    FFindDialog->CloseDialog();
}

TEST(RteRichTextFind, ReplaceReplacesTheMatchAndGoesOnAfterTheReplacement) {
    test::TDialogAnswers answers;
    TRteRichText e;
    LoadText(e, "cat dog cat");
    TReplaceRequest r("cat", "cats", {frDown});
    e.OnReplace(&r.Dialog);
    EXPECT_EQ(Pars(e), "cats dog cat");
    EXPECT_EQ(Selection(e), std::make_pair(0, 4)) << "the replacement is selected";
    EXPECT_EQ(e.GetCPPosition(), 4);
    EXPECT_TRUE(e.Modified());
    // The next press finds the next match, not the one inside the replacement.
    e.OnReplace(&r.Dialog);
    EXPECT_EQ(Pars(e), "cats dog cats");
    EXPECT_EQ(e.GetCPPosition(), 13);
    // Nothing left to replace: nothing changes and the cursor goes to the start.
    e.HideSelection();
    e.OnReplace(&r.Dialog);
    EXPECT_EQ(Pars(e), "cats dog cats");
    EXPECT_EQ(e.GetCPPosition(), 0);
}

TEST(RteRichTextFind, ReplaceWithoutAMatchOrSelectionMovesTheCursorToTheStart) {
    test::TDialogAnswers answers;
    TRteRichText e;
    LoadText(e, "some text");
    e.SetCPPosition(5);
    TReplaceRequest r("absent", "x", {frDown});
    e.OnReplace(&r.Dialog);
    EXPECT_EQ(Pars(e), "some text");
    EXPECT_EQ(e.GetCPPosition(), 0);
    EXPECT_FALSE(e.Modified());
    EXPECT_TRUE(answers.Messages.empty());
}

// The replace dialog's own buttons, pressed as a person would: it has no direction and searches
// down; a selection that is not the match of the dialog's text is never overwritten.
TEST(RteRichTextFind, TheReplaceDialogsButtonsSearchDownAndReplaceOnlyMatches) {
    test::TDialogAnswers answers;
    TRteRichText e;
    LoadText(e, "cat dog cat dog cat");
    e.SetCPPosition(0);
    e.ReplaceDialog();
    TRteReplaceDialog& d = *FReplaceDialog;
    d.SetFindText("dog");
    d.FindNextClick();
    EXPECT_EQ(Selection(e), std::make_pair(4, 3)) << "Find Next searches down";
    EXPECT_TRUE(answers.Messages.empty());

    // The match of another text, still selected, is not replaced; the next press searches from the
    // start.
    d.SetFindText("cat");
    d.SetReplaceText("cow");
    d.ReplaceClick();
    EXPECT_EQ(Pars(e), "cat dog cat dog cat");
    d.ReplaceClick();
    EXPECT_EQ(Pars(e), "cow dog cat dog cat");
    d.ReplaceClick();
    EXPECT_EQ(Pars(e), "cow dog cow dog cat");
    d.ReplaceClick();
    EXPECT_EQ(Pars(e), "cow dog cow dog cow");
    // No match left: the replacement still selected stays, nothing else changes, the cursor goes
    // to the start.
    d.SetReplaceText("horse");
    d.ReplaceClick();
    EXPECT_EQ(Pars(e), "cow dog cow dog cow");
    EXPECT_EQ(e.GetCPPosition(), 0);

    // Text the person selected is replaced only when it is what the finder found.
    e.SetSelPosLen(4, 3);
    d.SetFindText("absent");
    d.ReplaceClick();
    EXPECT_EQ(Pars(e), "cow dog cow dog cow");
    d.CloseDialog();
}

TEST(RteRichTextFind, ReplaceAllReplacesFromTheCursorAndMarksTheDocumentChanged) {
    struct TCase {
        const char* Find;
        const char* Replace;
        TFindOptions Options;
        int Start;
        const char* Result;
    } cases[] = {
        {"a", "xy", {frDown}, 0, "xy b xy|b xy"},
        // A fresh finder holds no match: the first one is replaced first, then every match from
        // the cursor (now after it) on.
        {"a", "xy", {frDown}, 5, "xy b xy|b xy"},
        {"A", "z", {frDown, frMatchCase}, 0, "a b a|b a"},
        {"a", "aa", {frDown}, 0, "aa b aa|b aa"}, // a replacement that holds the text is not searched again
        {"a", "", {frDown}, 0, " b |b "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Find) + " -> " + c.Replace);
        test::TDialogAnswers answers;
        TRteRichText e;
        LoadText(e, "a b a\r\nb a");
        e.SetCPPosition(c.Start);
        TReplaceRequest r(c.Find, c.Replace, c.Options | TFindOptions{frReplaceAll});
        e.OnReplace(&r.Dialog);
        EXPECT_EQ(Pars(e), c.Result);
        EXPECT_EQ(Selection(e), std::make_pair(-1, -1)) << "the selection is removed";
        EXPECT_EQ(e.Modified(), std::string(c.Result) != "a b a|b a");
    }
}

TEST(RteRichTextFind, ReplaceAllOnAReadOnlyControlChangesNothing) {
    test::TDialogAnswers answers;
    TRteRichText e;
    LoadText(e, "a a");
    e.SetReadOnly(true);
    TReplaceRequest r("a", "b", {frDown, frReplaceAll});
    e.OnReplace(&r.Dialog);
    EXPECT_EQ(Pars(e), "a a");
    EXPECT_FALSE(e.Modified());
}

TEST(RteRichTextFind, FindAndFindNextSearchTheWholeTextThenGoOnFromTheCursor) {
    TRteRichText e;
    LoadText(e, "red green red\r\nred");
    e.SetCPPosition(10);
    ASSERT_TRUE(e.Find("red", false)); // from the start, wherever the cursor is
    EXPECT_EQ(Selection(e), std::make_pair(0, 3));
    EXPECT_EQ(e.GetCPPosition(), 3);
    ASSERT_TRUE(e.FindNext());
    EXPECT_EQ(Selection(e), std::make_pair(10, 3));
    ASSERT_TRUE(e.FindNext());
    EXPECT_EQ(Selection(e), std::make_pair(14, 3));
    EXPECT_FALSE(e.FindNext());

    ASSERT_TRUE(e.Find("RED", true)); // from the end backward; case as the finder is set
    EXPECT_EQ(Selection(e), std::make_pair(14, 3));
    EXPECT_EQ(e.GetCPPosition(), 14);
    EXPECT_TRUE(e.SearchBackwards);
    ASSERT_TRUE(e.FindNext());
    EXPECT_EQ(Selection(e), std::make_pair(10, 3));
    EXPECT_FALSE(e.Find("blue", false));

    // Without a finder nothing is searched.
    e.SetFinder(nullptr);
    EXPECT_FALSE(e.Find("red", false));
    EXPECT_FALSE(e.FindNext());
    EXPECT_EQ(e.GetFinder(), nullptr);
}

TEST(RteRichTextFind, GetFinderPointsTheFinderAtTheTextAndEndsAContinuedSearch) {
    TRteRichText e;
    LoadText(e, "x");
    TRteTextFinder& f = *e.Finder();
    f.UseOldValues = true;
    ASSERT_EQ(e.GetFinder(), &f);
    EXPECT_FALSE(f.UseOldValues);
    EXPECT_EQ(f.TextStore, e.Memo());
    EXPECT_EQ(f.Header, e.Memo()->Header());
    EXPECT_EQ(f.FirstPar, e.Memo()->FirstPar);
}

} // namespace
} // namespace kx
