// HTML forms on a viewer, whose controls have windows: control kinds and sizes, submission lists
// with buttons, image clicks and disabled controls, radio groups, saved data, keys and the
// printed looks of the controls.
#include "html/document/FormControls.h"
#include "LayoutSupport.h"
#include "html/document/FormControlWindows.h"
#include "html/viewer/HtmlViewer.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The viewer is sized to 600 x 400 before each load, which the percentage widths below are
// measured against.
class HtmlForms : public ::testing::Test {
protected:
    void Load(const std::string& html) {
        Viewer.resize(600, 400);
        Viewer.LoadFromString(html);
        // The handler is installed after loading; each submission is kept as "action
        // method:fields", with nothing after the colon when no result list arrives.
        Viewer.SetOnFormSubmit([this](void*, const std::string& action, const std::string&,
                                      const std::string&, const std::string& method,
                                      std::unique_ptr<TStringList> results) {
            Submitted.push_back(action + " " + method + ":" + (results ? results->CommaText() : ""));
        });
    }
    ThtmlForm& Form(int i = 0) { return *Viewer.SectionList().htmlFormList[i]; }
    // dynamic_cast gives null when the control at that index is of another kind, which the tests
    // assert before use.
    template <class T> T* Control(int i, int form = 0) { return dynamic_cast<T*>(Form(form).ControlList[i]); }
    // Reads the fields straight from the form, without OnFormSubmit, so it shows what a submission
    // would hold at this moment.
    std::string Submission(int form = 0) { return Form(form).GetFormSubmission()->CommaText(); }
    // What reached OnFormSubmit once the message loop ran.
    std::vector<std::string> Submits() {
        // Button submissions reach the handler only once queued events run, so the events are
        // processed before the list is read.
        QCoreApplication::processEvents();
        return Submitted;
    }

    THTMLViewer Viewer;
    std::vector<std::string> Submitted;
};

TEST_F(HtmlForms, EditBoxesAreSizedFromTheirCharacterCount) {
    Load("<input name=a><input name=b size=20><input name=c size=\"20, 1\"><input name=d size=x>"
         "<input name=e style=\"width:150%\"><input name=f style=\"width:50%\">");
    // No SIZE gives 15 characters, "20, 1" takes its first number and a SIZE of "x" falls back to
    // 15.
    const struct {
        int index;
        int chars;
    } cases[] = {{0, 15}, {1, 20}, {2, 20}, {3, 15}};
    for (const auto& c : cases) {
        auto* edit = Control<TEditFormControlObj>(c.index);
        ASSERT_NE(edit, nullptr) << c.index;
        EXPECT_EQ(edit->EditSize, c.chars) << c.index;
        ASSERT_GT(edit->tmAveCharWidth, 0);
        // The width is the average character width times the characters plus 23, e.g. 7 pixels and
        // 20 characters give 163.
        EXPECT_EQ(edit->ControlWidth(), edit->tmAveCharWidth * c.chars + 23) << c.index;
        ASSERT_NE(edit->Edit(), nullptr);
        EXPECT_EQ(edit->Edit()->width(), edit->ControlWidth()) << "the window has the control's size";
    }
    // A width of 150% is dropped and the 15-character width is used; 50% follows the line, about
    // half of the 600-pixel viewer.
    auto* wide = Control<TEditFormControlObj>(4);
    EXPECT_FALSE(wide->PercentWidth) << "above 100% the control keeps its own width";
    EXPECT_EQ(wide->ControlWidth(), wide->tmAveCharWidth * 15 + 23);
    auto* half = Control<TEditFormControlObj>(5);
    EXPECT_TRUE(half->PercentWidth);
    EXPECT_GT(half->ControlWidth(), 200) << "half of the line";
    EXPECT_LT(half->ControlWidth(), 320);
}

TEST_F(HtmlForms, SubmitButtonsAddTheirLineAndDisabledControlsStayOut) {
    Load("<form action=go.cgi method=post><input name=user value=ann><input name=off value=x disabled>"
         "<input type=submit><input type=submit name=go value=Send><input type=reset>"
         "<input type=checkbox name=box><input type=checkbox name=tick checked></form>");
    // Controls by index: 0 user, 1 off (disabled), 2 plain submit, 3 named submit, 4 reset, 5 box,
    // 6 tick.
    auto* plain = Control<TButtonFormControlObj>(2);
    auto* named = Control<TButtonFormControlObj>(3);
    ASSERT_TRUE(plain && named);
    EXPECT_EQ(plain->Caption, "Submit");
    EXPECT_EQ(plain->PushButton()->text(), "Submit");
    // The unchecked box is absent, and a checked box with no VALUE gives "on".
    EXPECT_EQ(Submission(), "user=ann,off=x,tick=on") << "every control, disabled ones too";
    // The named button appends go=Send and leaves the disabled control out; the plain button has
    // no name, so it adds no field.
    named->PushButton()->click();
    plain->ButtonClick();
    EXPECT_EQ(Submits(), (std::vector<std::string>{"go.cgi post:user=ann,tick=on,go=Send",
                                                   "go.cgi post:user=ann,tick=on"}));

    // The reset button brings the values back.
    auto* user = Control<TEditFormControlObj>(0);
    // QLineEdit::setText does not emit textEdited, so the test emits it as typing would.
    user->Edit()->setText("bob");
    emit user->Edit()->textEdited("bob");
    EXPECT_EQ(user->Text(), "bob");
    Control<TCheckBoxFormControlObj>(5)->CheckBox()->click();
    EXPECT_EQ(Submission(), "user=bob,off=x,box=on,tick=on");
    // The reset button (index 4) brings back the loaded values, in the control and in its window,
    // and clears the box.
    Control<TButtonFormControlObj>(4)->ButtonClick();
    EXPECT_EQ(Submission(), "user=ann,off=x,tick=on");
    EXPECT_EQ(user->Edit()->text(), "ann");
}

TEST_F(HtmlForms, EnterInAnEditBoxSubmitsButNotInATextArea) {
    Load("<form action=a><input name=q value=1><textarea name=t>x</textarea></form>");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // Enter in the text area gives no submission but a new line in its text.
    QCoreApplication::sendEvent(Control<TTextAreaFormControlObj>(1)->Memo(), &enter);
    EXPECT_TRUE(Submits().empty());
    QCoreApplication::sendEvent(Control<TEditFormControlObj>(0)->Edit(), &enter);
    const std::vector<std::string> submits = Submits();
    ASSERT_EQ(submits.size(), 1u);
    // A prefix test: the text area's value, changed by that Enter, follows q=1. Without a METHOD
    // the submission uses Get.
    EXPECT_EQ(submits[0].rfind("a Get:q=1,", 0), 0u) << submits[0];
    EXPECT_NE(Control<TTextAreaFormControlObj>(1)->Text().find("\r\n"), std::string::npos)
        << "Enter made a new line in the text area";
}

TEST_F(HtmlForms, AnImageInputSubmitsItsClickPositionOnce) {
    Load("<form action=map><input type=image name=pos src=none.png width=50 height=40></form>");
    auto* image = Control<TImageFormControlObj>(0);
    ASSERT_NE(image, nullptr);
    // XTmp and YTmp are set directly as the click point that ImageClick submits as pos.x and
    // pos.y.
    image->XTmp = 10;
    image->YTmp = 20;
    image->ImageClick();
    EXPECT_EQ(Submits(), (std::vector<std::string>{"map Get:pos.x=10,pos.y=20"}));
    // Afterwards the form's own list holds no position.
    EXPECT_EQ(Submission(), "") << "the position is given once";
}

TEST_F(HtmlForms, RadioGroupsKeepOneCheckedAndOneKeyboardStop) {
    // "r" and "R" form one group (a, b, c) and "s" another (x, y).
    Load("<form><input type=radio name=r value=a checked><input type=radio name=R value=b>"
         "<input type=radio name=r value=c checked><input type=radio name=s value=x>"
         "<input type=radio name=s value=y></form>");
    auto radio = [this](int i) { return Control<TRadioButtonFormControlObj>(i); };
    EXPECT_FALSE(radio(0)->Checked()) << "the last CHECKED of the group wins";
    EXPECT_TRUE(radio(2)->Checked());
    EXPECT_EQ(Submission(), "r=c");
    // Group s has nothing checked, so only its first button is a keyboard stop.
    EXPECT_TRUE(radio(3)->TabStop()) << "only the first of an unchecked group is a keyboard stop";
    EXPECT_FALSE(radio(4)->TabStop());

    int clicks = 0;
    // One click counter confirms a single OnObjectClick for the radio click.
    Viewer.SetOnObjectClick([&](void*, TFormControlObj*, const std::string&) { ++clicks; });
    radio(1)->RadioButton()->click();
    EXPECT_TRUE(radio(1)->Checked());
    EXPECT_FALSE(radio(2)->Checked()) << "the group's name is compared without case";
    EXPECT_EQ(Submission(), "R=b");
    EXPECT_EQ(clicks, 1);

    // Arrow keys move the focus within the group, not beyond its ends.
    Viewer.show();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Right from the first button reaches the "R" button, the same group again without case; from
    // the last it stays, and Up goes back one.
    QCoreApplication::sendEvent(radio(0)->GetControl(), &right);
    EXPECT_EQ(Viewer.focusWidget(), radio(1)->GetControl());
    QCoreApplication::sendEvent(radio(2)->GetControl(), &right);
    EXPECT_EQ(Viewer.focusWidget(), radio(2)->GetControl()) << "the last of the group keeps the focus";
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(radio(2)->GetControl(), &up);
    EXPECT_EQ(Viewer.focusWidget(), radio(1)->GetControl());
    Viewer.hide();
}

TEST_F(HtmlForms, ListsShowAtMostEightRowsAndSubmitEverySelectedOption) {
    std::string options;
    // Twelve options with o3 and o7 selected.
    for (int i = 0; i < 12; ++i)
        options += "<option" + std::string(i == 3 || i == 7 ? " selected" : "") + ">o" + std::to_string(i);
    Load("<form><select name=m multiple>" + options + "</select><select name=one size=3>" + options +
         "</select><select name=e></select><select name=d><option>x<option selected>y</select></form>");
    auto* multiple = Control<TListBoxFormControlObj>(0);
    ASSERT_NE(multiple, nullptr);
    // MULTIPLE without SIZE shows 8 rows; SIZE=3 gives 3 rows; a select with neither becomes a
    // combo box.
    EXPECT_EQ(multiple->LBSize, 8);
    QImage image(10, 10, QImage::Format_RGB32);
    TCanvas canvas(&image, 96, 96);
    // The canvas uses the control's font to measure the text height the list's height is built
    // from: 8 rows plus 4.
    canvas.Font.Assign(multiple->ControlFont);
    EXPECT_EQ(multiple->ControlHeight(), canvas.TextHeight("A") * 8 + 4);
    EXPECT_EQ(multiple->ControlWidth(),
              QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + multiple->Longest + 10);
    EXPECT_EQ(multiple->ListBox()->count(), 12);
    EXPECT_EQ(Submission(), "m=o3,m=o7,one=o7,d=y") << "an empty list submits nothing";
    multiple->ListBox()->item(9)->setSelected(true);
    // After row 9 is selected the fields are m=o3, m=o7, m=o9, so o9 is the third, in list order.
    EXPECT_EQ(Form().GetFormSubmission()->Strings(2), "m=o9");
    EXPECT_EQ(Control<TListBoxFormControlObj>(1)->LBSize, 3);
    EXPECT_NE(Control<TComboFormControlObj>(3)->ComboBox(), nullptr);
    EXPECT_EQ(Control<TComboFormControlObj>(3)->ComboBox()->currentText(), "y");
}

TEST_F(HtmlForms, SavedDataGoesBackToTheControlsOfEachName) {
    Load("<form><select name=m multiple><option>a<option>b<option>c</select><input name=t value=old>"
         "<input type=checkbox name=k value=yes checked></form>");
    TStringList saved;
    saved.Add("m=a");
    saved.Add("m=c");
    saved.Add("t=new");
    // Values are applied by name: m selects a and c, t takes "new", and k, absent from the list,
    // ends unchecked.
    Form().SetFormData(saved);
    EXPECT_EQ(Submission(), "m=a,m=c,t=new") << "the check box was cleared first";
    EXPECT_EQ(Control<TEditFormControlObj>(1)->Edit()->text(), "new");

    // Back and forth through the viewer's own form data.
    auto data = Viewer.GetFormData();
    ASSERT_NE(data, nullptr);
    Form().ResetControls();
    EXPECT_EQ(Submission(), "t=old,k=yes");
    Viewer.SetFormData(*data);
    EXPECT_EQ(Submission(), "m=a,m=c,t=new");
}

TEST_F(HtmlForms, AHardWrappedTextAreaSubmitsItsVisibleLines) {
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
    Load("<form><textarea name=h cols=12 wrap=hard>" + words + "</textarea><textarea name=s cols=12>" +
         words + "</textarea></form>");
    auto* hard = Control<TTextAreaFormControlObj>(0);
    // The lines as the hard-wrapped area shows them; putting them together unchanged gives the
    // text back, so each line keeps the blanks of its break.
    const std::vector<std::string> lines = hard->DisplayedLines();
    ASSERT_GT(lines.size(), 2u);
    std::string joined, rebuilt;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += (i ? "\r\n" : "") + lines[i];
        rebuilt += lines[i];
    }
    EXPECT_EQ(rebuilt, words) << "the lines are the text, broken";
    std::string h, s;
    ASSERT_TRUE(hard->GetSubmission(0, h));
    // Hard wrapping submits the displayed lines joined by CR LF.
    EXPECT_EQ(h, "h=" + joined);
    ASSERT_TRUE(Control<TTextAreaFormControlObj>(1)->GetSubmission(0, s));
    EXPECT_EQ(s, "s=" + words) << "soft wrapping submits the text as typed";
}

TEST_F(HtmlForms, TabIndexesOrderTheKeyboardStops) {
    // TABINDEX 1 comes first, then the two with TABINDEX 2 in document order: b, a, c.
    Load("<input name=a tabindex=2><input name=b tabindex=1><input name=c tabindex=2>");
    Viewer.show();
    QWidget* a = Control<TEditFormControlObj>(0)->GetControl();
    QWidget* b = Control<TEditFormControlObj>(1)->GetControl();
    QWidget* c = Control<TEditFormControlObj>(2)->GetControl();
    EXPECT_EQ(b->nextInFocusChain(), a);
    EXPECT_EQ(a->nextInFocusChain(), c);
    Viewer.hide();
}

} // namespace
} // namespace kx::test
