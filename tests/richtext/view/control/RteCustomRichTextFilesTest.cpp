// The rich-text control's file dialogs, the close query and the environment component that may
// take loading and saving over. Every dialog is answered by the test.
#include "../periphery/DialogTestSupport.h"
#include "support/TestSupport.h"

#include "richtext/view/periphery/RteFindDialog.h"
#include "richtext/view/periphery/ZERozivEnviroment.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/RteStrings.h"

#include "platform/core/Exception.h"

#include "platform/core/Files.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kx {
namespace {

using test::LoadText;
using test::Pars;

// Answers the file dialogs: a name and a filter index, or a cancel when Name is empty. The
// dialogs asked are kept.
struct TFileAnswer {
    // File name handed back to the control; an empty name makes the hook return false, which the
    // control treats as a cancel.
    std::string Name;
    int FilterIndex = 0; // 0: leave the index the control gave
    // Snapshot of what the control put into the dialog before the answer is written, so a test can
    // check the dialog's starting filter, folder and options.
    struct TAsked {
        TRteFileDialog::TKind Kind;
        int FilterIndex;
        std::string Filter, InitialDir;
        TOpenOptions Options;
    };
    // One entry per dialog call, in call order, whether it was answered or cancelled.
    std::vector<TAsked> Asked;

    explicit TFileAnswer(test::TDialogAnswers&) {
        // Installs the hook in the global RteDialogs; the lambda captures this, so the TFileAnswer
        // must outlive every dialog the control opens while the hook stays installed.
        RteDialogs.FileDialog = [this](TRteFileDialog& d) {
            Asked.push_back({d.Kind, d.FilterIndex, d.Filter, d.InitialDir, d.Options});
            // Recorded first, so a cancelled dialog is counted too.
            if (Name.empty())
                return false;
            d.FileName = Name;
            // Only a nonzero index overrides the control's choice.
            if (FilterIndex)
                d.FilterIndex = FilterIndex;
            return true;
        };
    }
};

// With save format AUTO, the filter picks the extension: "doc" with index 2 is saved as "doc.HTM"
// and starts with "<", and index 4 also gets the RTF extension. A name that already has an
// extension, such as "doc.txt" with index 2, is kept as typed.
TEST(RteRichTextFiles, SaveAsAddsTheChosenFiltersExtensionToANameWithoutOne) {
    struct TCase {
        const char* Name;
        int FilterIndex;
        const char* Saved;
        const char* Starts; // the file's first bytes
    } cases[] = {
        {"doc", 2, "doc.HTM", "<"},      {"doc", 3, "doc.TXT", "Hello"}, {"doc", 1, "doc.RTF", "{\\rtf"},
        {"doc", 4, "doc.RTF", "{\\rtf"}, {"doc.txt", 2, "doc.txt", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " filter " + std::to_string(c.FilterIndex));
        // A fresh folder for each case, so the existence check cannot see a file from an earlier
        // case.
        test::TempDir dir;
        test::TDialogAnswers answers;
        TFileAnswer file(answers);
        file.Name = dir / c.Name;
        file.FilterIndex = c.FilterIndex;
        TRteRichText e;
        LoadText(e, "Hello");
        e.SetSaveFormat("AUTO");
        e.SetModified(true);
        e.InitialDir = dir.Path().string();
        // The "old" value shows that SaveAs overwrites the caller's string with the full path it
        // saved to.
        std::string saved = "old";
        e.SaveAs(saved);
        EXPECT_EQ(saved, dir / c.Saved);
        EXPECT_EQ(e.GetLastFilename(), dir / c.Saved);
        EXPECT_EQ(e.Memo()->LastError, ecOK);
        EXPECT_FALSE(e.Modified());
        ASSERT_TRUE(std::filesystem::exists(dir / c.Saved));
        // rfind(prefix, 0) == 0 is a starts-with check on the file's bytes.
        EXPECT_EQ(test::ReadFileBytes(dir / c.Saved).rfind(c.Starts, 0), 0u);
        ASSERT_EQ(file.Asked.size(), 1u);
        EXPECT_EQ(file.Asked[0].Kind, TRteFileDialog::fdSave);
        EXPECT_EQ(file.Asked[0].InitialDir, dir.Path().string());
        // The save dialog always gets the same filter string, whatever the format.
        EXPECT_EQ(file.Asked[0].Filter, RteString(56501));
    }
}

// Each format maps to a starting filter index; AUTO starts on 1, like RTF, and Load uses the same
// index as SaveAs.
TEST(RteRichTextFiles, TheDialogStartsOnTheFilterOfTheFormat) {
    struct TCase {
        const char* Format;
        int FilterIndex;
    } cases[] = {{"HTML", 2}, {"ANSI", 3}, {"RTF", 1}, {"AUTO", 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format);
        test::TDialogAnswers answers;
        // Name stays empty, so both the save and the load dialog are cancelled and nothing is
        // written; the second entry in Asked is the load.
        TFileAnswer file(answers); // cancels
        TRteRichText e;
        e.SetSaveFormat(c.Format);
        e.SetLoadFormat(c.Format);
        std::string name;
        e.SaveAs(name);
        e.Load();
        ASSERT_EQ(file.Asked.size(), 2u);
        EXPECT_EQ(file.Asked[0].FilterIndex, c.FilterIndex);
        EXPECT_EQ(file.Asked[1].FilterIndex, c.FilterIndex);
        EXPECT_EQ(file.Asked[1].Options, (TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofNoReadOnlyReturn}));
    }
}

TEST(RteRichTextFiles, ACancelledSaveGivesTheUserBreakAndKeepsTheDocumentModified) {
    test::TDialogAnswers answers;
    TFileAnswer file(answers);
    TRteRichText e;
    LoadText(e, "text");
    e.SetModified(true);
    // Without a last file name, Save falls back to the save-as dialog.
    e.Save(); // no last file name: the save-as dialog, cancelled
    EXPECT_EQ(file.Asked.size(), 1u);
    EXPECT_EQ(e.Memo()->LastError, ecUserBreak);
    EXPECT_EQ(e.GetLastFilename(), "");
    EXPECT_TRUE(e.Modified());
}

TEST(RteRichTextFiles, SaveWritesToTheLastFileWithoutAsking) {
    test::TempDir dir;
    test::TDialogAnswers answers;
    TFileAnswer file(answers);
    TRteRichText e;
    LoadText(e, "first");
    e.SetSaveFormat("ANSI");
    // A last file name is set, so Save writes straight to it with the ANSI format and asks
    // nothing.
    e.SetLastFilename(dir / "kept.txt");
    e.SetModified(true);
    e.Save();
    EXPECT_TRUE(file.Asked.empty());
    EXPECT_EQ(test::ReadFileBytes(dir / "kept.txt").rfind("first", 0), 0u);
    EXPECT_FALSE(e.Modified());
    // A save that fails passes its error on; the document stays modified.
    e.SetLastFilename(dir / "missing/kept.txt");
    e.SetModified(true);
    // Only the modified flag is checked here, so an exception from the failed save is swallowed.
    try {
        e.Save();
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(e.Modified());
}

// An unmodified document closes without a question even though the scripted answer is Cancel. Yes
// saves to the last file name, No closes unsaved and clears the flag, and Cancel refuses with
// ecUserBreak and keeps the document modified.
TEST(RteRichTextFiles, CanCloseAsksOnlyForAModifiedDocument) {
    struct TCase {
        bool Modified;
        int Answer;
        bool Result;
        bool Asked;
        bool Saved;
        bool StillModified;
        std::uint8_t Error;
    } cases[] = {
        {false, IDCANCEL, true, false, false, false, ecOK},
        {true, IDYES, true, true, true, false, ecOK},
        {true, IDNO, true, true, false, false, ecOK},
        {true, IDCANCEL, false, true, false, true, ecUserBreak},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer);
        test::TempDir dir;
        test::TDialogAnswers answers;
        // The value the message box returns when the control asks.
        answers.Answer = c.Answer;
        TFileAnswer file(answers);
        TRteRichText e;
        LoadText(e, "text");
        e.SetSaveFormat("ANSI");
        e.SetLastFilename(dir / "doc.txt");
        e.SetModified(c.Modified);
        EXPECT_EQ(e.CanClose(), c.Result);
        EXPECT_EQ(answers.Messages.size(), c.Asked ? 1u : 0u);
        if (c.Asked) {
            EXPECT_EQ(answers.Messages[0], "Save changed text?");
            EXPECT_EQ(answers.Buttons[0], rtembYesNoCancel);
        }
        EXPECT_EQ(std::filesystem::exists(dir / "doc.txt"), c.Saved);
        EXPECT_EQ(e.Modified(), c.StillModified);
        EXPECT_EQ(e.Memo()->LastError, c.Error);
    }
}

TEST(RteRichTextFiles, LoadReplacesTheDocumentWithTheChosenFile) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "in.txt", "loaded one\r\nloaded two");
    test::TDialogAnswers answers;
    TFileAnswer file(answers);
    TRteRichText e;
    LoadText(e, "before");
    e.SetLoadFormat("ANSI");
    // Cursor moved off 0 to show that a successful load resets it.
    e.SetCPPosition(3);

    e.Load(); // cancelled
    EXPECT_EQ(e.Memo()->LastError, ecUserBreak);
    EXPECT_EQ(Pars(e), "before");
    // The flag for an open dialog is cleared again after a cancel as well.
    EXPECT_FALSE(e.LoadDialogOpen);

    file.Name = dir / "in.txt";
    e.Load();
    EXPECT_EQ(e.Memo()->LastError, ecOK);
    // The CR LF in the file splits it into two paragraphs, which Pars joins with "|".
    EXPECT_EQ(Pars(e), "loaded one|loaded two");
    EXPECT_EQ(e.GetCPPosition(), 0);
    EXPECT_FALSE(e.Modified());
    EXPECT_EQ(e.GetLastFilename(), dir / "in.txt");
    // Painting is not left on hold after a load, whether it succeeds or fails.
    EXPECT_FALSE(e.Memo()->PaintHold);
    EXPECT_FALSE(e.LoadDialogOpen);

    // A file that cannot be read gives the end-of-file code.
    file.Name = dir / "absent.txt";
    e.Load();
    EXPECT_EQ(e.Memo()->LastError, ecEndOfFile);
    EXPECT_FALSE(e.Memo()->PaintHold);

    // A read-only control asks nothing.
    e.SetReadOnly(true);
    file.Asked.clear();
    e.Load();
    e.Insert();
    EXPECT_TRUE(file.Asked.empty());
}

TEST(RteRichTextFiles, InsertPutsTheFileAtTheCursorAndKeepsTheDocumentsName) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "part.txt", "XY");
    test::TDialogAnswers answers;
    TFileAnswer file(answers);
    TRteRichText e;
    LoadText(e, "ab");
    e.SetLoadFormat("ANSI");
    e.SetLastFilename(dir / "doc.txt");
    // Cursor between "a" and "b"; the check that follows only pins "a" in front and "XY" somewhere
    // after it.
    e.SetCPPosition(1);
    file.Name = dir / "part.txt";
    e.Insert();
    EXPECT_EQ(e.Memo()->LastError, ecOK);
    EXPECT_NE(Pars(e).find("XY"), std::string::npos);
    EXPECT_EQ(Pars(e).substr(0, 1), "a");
    EXPECT_TRUE(e.Modified());
    // Saving afterwards must not write over the file that was inserted.
    EXPECT_EQ(e.GetLastFilename(), dir / "doc.txt");

    // An empty name cancels, and Insert reports ecUserBreak just as Load does.
    file.Name.clear();
    e.Insert();
    EXPECT_EQ(e.Memo()->LastError, ecUserBreak);
}

TEST(RteRichTextFiles, FiltersBecomeQtFormInBothLetterCases) {
    const auto joined = [](const std::string& filter) {
        // Each "description|patterns" pair becomes "description (patterns)" with ";" turned into
        // spaces. Each extension gets its upper- and lower-case forms next to the one given:
        // "*.Png" gives "*.Png *.PNG *.png". A trailing description with no patterns ("Broken") is
        // dropped.
        return RteQtFilters(filter).join("|").toStdString();
    };
    EXPECT_EQ(joined(RteString(56501)), "RTF files (*.RTF *.rtf)|HTML files (*.HTM *.htm *.HTML *.html)|"
                                        "Text files (*.TXT *.txt)|All files (*)");
    EXPECT_EQ(joined("Pictures|*.Png;*.bmp|Broken"), "Pictures (*.Png *.PNG *.png *.bmp *.BMP)");
    EXPECT_EQ(joined(""), "");
}

// ---- pictures and font ----

TEST(RteRichTextFiles, APictureChosenByThePersonIsInsertedAtTheCursor) {
    test::TempDir dir;
    // A real 8 by 6 PNG on disk, so the insert has a readable picture.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir / "red.png")));
    test::TDialogAnswers answers;
    TFileAnswer file(answers);
    TRteRichText e;
    LoadText(e, "ab");
    e.SetCPPosition(1);

    // Cancelled: no object comes back and the document stays unmodified.
    EXPECT_EQ(e.InsertGraphicDialog("Pictures|*.png"), nullptr); // cancelled
    EXPECT_FALSE(e.Modified());
    ASSERT_EQ(file.Asked.size(), 1u);
    EXPECT_EQ(file.Asked[0].Kind, TRteFileDialog::fdOpenPicture);
    EXPECT_EQ(file.Asked[0].Filter, "Pictures|*.png");
    EXPECT_EQ(file.Asked[0].Options, TOpenOptions{ofNoChangeDir});

    file.Name = dir / "red.png";
    // The link variant sets InsertGraphicAsLink for this one insertion; the object then writes in
    // mode wobBoth, and the flag is reset afterwards.
    TRteObject* object = e.InsertGraphicAsLinkDialog("Pictures|*.png");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetWriteRTFMode(), TRteObject::wobBoth);
    EXPECT_FALSE(e.InsertGraphicAsLink) << "the link flag lasts for one picture";
    // InitialDir moves to the picture's folder, so the next dialog starts there.
    EXPECT_EQ(e.InitialDir, ExtractFilePath(dir / "red.png"));
    EXPECT_TRUE(e.Modified());
    EXPECT_EQ(Pars(e), std::string("a\x01") + "b"); // the object character

    e.SetReadOnly(true);
    file.Asked.clear();
    EXPECT_EQ(e.InsertGraphicDialog("Pictures|*.png"), nullptr);
    EXPECT_TRUE(file.Asked.empty());
}

TEST(RteRichTextFiles, TheFontDialogStartsBlankForWhatTheSelectionMixesAndAppliesTheChoice) {
    test::TDialogAnswers answers;
    TFontDialogOptions asked;
    bool confirm = false;
    // The hook always fills in Courier New at size 14; confirm alone decides whether the control
    // applies it.
    RteDialogs.FontDialog = [&](TRteFontDialog& d) {
        asked = d.Options;
        d.Font.SetName("Courier New");
        d.Font.SetSize(14);
        return confirm;
    };
    TRteRichText e;
    e.SetLoadFormat("RTF");
    // "a" is in Arial at \fs20 and "b" in Times New Roman at \fs28; RTF counts these sizes in half
    // points, so 10 and 14 points.
    e.SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\f0\\fs20 a\\f1\\fs28 b}");
    e.SelectAll();
    EXPECT_FALSE(e.FontSelect());
    // A selection with mixed faces and sizes opens the dialog with no face and no size
    // preselected.
    EXPECT_EQ(asked, (TFontDialogOptions{fdNoFaceSel, fdNoSizeSel}));

    confirm = true;
    EXPECT_TRUE(e.FontSelect());
    EXPECT_TRUE(e.Modified());
    TRteBlockAttribute block;
    e.Memo()->GetBlockAttr(block, true);
    EXPECT_FALSE(block.FontDiffers);
    EXPECT_FALSE(block.SizeDiffers);
    // After the choice is applied, face and size are uniform, so the next dialog gets no blanking
    // options.
    EXPECT_TRUE(e.FontSelect());
    EXPECT_EQ(asked, TFontDialogOptions{});
}

// ---- the environment component ----

TEST(RteEnviroment, OnlyOneAtATimeAndItsDialogsAndSwitch) {
    {
        // Constructing the environment registers it in the global FZERozivEnviroment; a second one
        // throws and leaves the global pointing at the first.
        TZERozivEnviroment env;
        EXPECT_EQ(FZERozivEnviroment, &env);
        try {
            TZERozivEnviroment second;
            ADD_FAILURE() << "a second environment was made";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Only one FZERozivEnviroment is allowed!");
        }
        EXPECT_EQ(FZERozivEnviroment, &env);

        env.SetIgnoreObjStreamNames(true);
        EXPECT_TRUE(FRteIgnoreObjStreamNames);
        // The property setter and SetIgnoreObjStreamNames both write the same global flag.
        env.setProperty("IgnoreObjStreamNames", false);
        EXPECT_FALSE(FRteIgnoreObjStreamNames);

        int loaded = 0;
        // SetOnPropertiesLoaded stores its handler in OnLoaded.
        env.SetOnPropertiesLoaded([&](TComponent*, TRteCustomRichText*) { ++loaded; });
        ASSERT_TRUE(env.OnLoaded);
        env.OnLoaded(&env, nullptr);
        EXPECT_EQ(loaded, 1);

        test::TDialogAnswers answers;
        TRteRichText e;
        // The control opens the shared dialogs, and the environment hands back the same global
        // instances.
        e.FindDialog();
        EXPECT_EQ(env.FindDialog(), FFindDialog);
        e.ReplaceDialog();
        EXPECT_EQ(env.ReplaceDialog(), FReplaceDialog);
        FReplaceDialog->CloseDialog();
    }
    // The destructor clears the global, and that is what allows a new environment.
    EXPECT_EQ(FZERozivEnviroment, nullptr);
    TZERozivEnviroment again; // after the first one went, a new one is allowed
    EXPECT_EQ(FZERozivEnviroment, &again);
}

TEST(RteEnviroment, ControlsReportTheirLifeToIt) {
    TZERozivEnviroment env;
    std::vector<std::string> events;
    // AfterCreate fires from the control's constructor, with the environment as sender; the order
    // expected is created, loaded, cleared.
    env.AfterCreate = [&](TComponent* s, TRteCustomRichText*) {
        EXPECT_EQ(s, &env);
        events.push_back("created");
    };
    env.OnLoaded = [&](TComponent*, TRteCustomRichText*) { events.push_back("loaded"); };
    env.OnClear = [&](TComponent*, TRteCustomRichText*) { events.push_back("cleared"); };
    TRteRichText e;
    e.Loaded();
    e.Clear();
    EXPECT_EQ(events, (std::vector<std::string>{"created", "loaded", "cleared"}));
}

TEST(RteEnviroment, ItMayTakeLoadingAndSavingOver) {
    test::TempDir dir;
    test::TDialogAnswers answers;
    TFileAnswer file(answers);
    file.Name = dir / "asked.txt";
    TZERozivEnviroment env;
    bool take = true;
    std::vector<std::string> events;
    auto handler = [&](const char* name) {
        // name is copied because handler's parameter ends when handler returns; take and events
        // are captured by reference and outlive the control's calls.
        return [&, name](TComponent*, TRteCustomRichText* c, bool& abort) {
            EXPECT_NE(c, nullptr);
            events.push_back(name);
            // Setting abort tells the control the environment did the work, so the control opens
            // no dialog. take is read at call time, so changing it later changes the answer.
            abort = take;
        };
    };
    env.OnLoad = handler("load");
    env.OnSave = handler("save");
    env.OnSaveAs = handler("saveas");
    TRteRichText e;
    LoadText(e, "x");
    e.SetSaveFormat("ANSI");
    e.SetLoadFormat("ANSI");
    std::string name = "old";
    e.Load();
    e.Save();
    e.SaveAs(name);
    EXPECT_EQ(events, (std::vector<std::string>{"load", "save", "saveas"}));
    EXPECT_TRUE(file.Asked.empty());
    // A SaveAs taken over by the environment leaves the caller's name empty.
    EXPECT_EQ(name, "");

    // Left to the control, the dialogs run.
    take = false;
    events.clear();
    e.SaveAs(name);
    EXPECT_EQ(events, (std::vector<std::string>{"saveas"}));
    EXPECT_EQ(name, dir / "asked.txt");
    EXPECT_EQ(file.Asked.size(), 1u);
}

} // namespace
} // namespace kx
