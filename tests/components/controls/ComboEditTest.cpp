/*
 * Tests the combo edits: how TDirectoryEdit picks where its folder dialog starts, remembers
 * InitialDir, joins several folders and takes dropped names; button glyphs and layout; where
 * PaintComboEdit places text; the popup of TCustomComboEdit; edit mask translation; and how
 * TFilenameEdit quotes names and uses its file dialog. The real dialogs are swapped for callbacks
 * through the static SetFolderDialog and SetFileDialog hooks. Each test then drives DoClick and
 * checks what the dialog started with and what the edit shows afterwards. Key and Click send
 * synthetic events straight to a widget, synchronously.
 */
#include "components/controls/ComboEdit.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace kx;

namespace {

// Sends only a key press. sendEvent delivers it at once, so its effect is visible when this
// returns.
void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
}

// A press and then a release at (3,3) inside the widget, the release with no buttons held, make
// one left click.
void Click(QWidget* w) {
    const QPointF p(3, 3);
    QMouseEvent down(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// Stands in for the person at the folder dialog: records where it opened and answers.
struct FakeFolderDialog {
    std::vector<std::string> StartedAt;
    std::string Answer;
    bool Accept = true;

    // The hook is static and captures this, so the destructor removes it before the object goes.
    // The dialog gets the start folder in folder; on accept it replaces that with Answer and
    // returns true.
    FakeFolderDialog() {
        TDirectoryEdit::SetFolderDialog([this](TDirectoryEdit&, std::string& folder) {
            StartedAt.push_back(folder);
            if (Accept)
                folder = Answer;
            return Accept;
        });
    }
    ~FakeFolderDialog() { TDirectoryEdit::SetFolderDialog(nullptr); }
};

// A popup whose value is a fixed text.
class TTextPopup : public TPopupWindow {
public:
    using TPopupWindow::TPopupWindow;
    // GetValue is what the edit takes when the popup is accepted. SetValue records in Given what
    // the edit passes when it opens the popup.
    QString Value = "picked";
    QVariant Given;
    QVariant GetValue() override { return Value; }
    void SetValue(const QVariant& value) override { Given = value; }
};

class TPopupEdit : public TCustomComboEdit {
public:
    // Pop is kept so the tests can read what the edit gave the popup.
    explicit TPopupEdit(QWidget* parent = nullptr) : TCustomComboEdit(parent) {
        Pop = new TTextPopup(this);
        Pop->resize(50, 40);
        SetPopup(Pop);
    }
    TTextPopup* Pop;
};

} // namespace

// The dialog starts at the root when both the text and InitialDir are empty, at the remembered
// InitialDir for an empty text, at the root for a missing folder, and at the text itself when it
// is an existing folder. An accepted folder that exists becomes InitialDir.
TEST(DirectoryEdit, DialogStartAndInitialDir) {
    kx::test::TempDir dir;
    const std::string a = dir / "a", b = dir / "b";
    std::filesystem::create_directory(a);
    std::filesystem::create_directory(b);
    FakeFolderDialog dialog;
    TDirectoryEdit e;
    dialog.Answer = a;
    e.DoClick(); // empty, no InitialDir: the root
    EXPECT_EQ(e.Text(), a);
    EXPECT_EQ(e.InitialDir(), a);
    e.SetText("");
    dialog.Answer = b;
    e.DoClick(); // empty again: the folder chosen last
    // A path that does not exist starts the dialog at the root, not at InitialDir.
    e.SetText(dir / "missing");
    e.DoClick();
    e.SetText(b);
    e.DoClick();
    EXPECT_EQ(dialog.StartedAt, (std::vector<std::string>{"/", a, "/", b}));
    EXPECT_EQ(e.InitialDir(), b);
    // A chosen folder that does not exist is written, but not remembered.
    dialog.Answer = dir / "gone";
    e.DoClick();
    EXPECT_EQ(e.Text(), dialog.Answer);
    EXPECT_EQ(e.InitialDir(), b);
}

// Cancelling keeps the text. OnAfterDialog sees the chosen name and can veto it. OnBeforeDialog
// sees the current text and can keep the dialog shut, which StartedAt not growing shows.
TEST(DirectoryEdit, CancelAndDialogEvents) {
    FakeFolderDialog dialog;
    TDirectoryEdit e;
    e.SetText("/tmp");
    dialog.Accept = false;
    e.DoClick();
    EXPECT_EQ(e.Text(), "/tmp");
    dialog.Accept = true;
    dialog.Answer = "/usr";
    bool refuse = true;
    e.OnAfterDialog = [&](QObject*, std::string& name, bool& action) {
        EXPECT_EQ(name, "/usr");
        action = !refuse;
    };
    e.DoClick();
    // '/usr' was chosen, but OnAfterDialog set action false, so '/tmp' stays.
    EXPECT_EQ(e.Text(), "/tmp");
    e.OnBeforeDialog = [&](QObject*, std::string& name, bool& action) {
        EXPECT_EQ(name, "/tmp");
        action = false;
    };
    const size_t opened = dialog.StartedAt.size();
    e.DoClick();
    EXPECT_EQ(dialog.StartedAt.size(), opened);
    // OnButtonClick fires first, also when the dialog is refused.
    int buttonClicks = 0;
    e.OnButtonClick = [&](QObject*) { ++buttonClicks; };
    // OnBeforeDialog still refuses, so the dialog stays shut, yet the button click is counted.
    e.DoClick();
    EXPECT_EQ(buttonClicks, 1);
}

// Without MultipleDirs the choice replaces the text; with it, the choice is appended after a ';'.
// Empty entries are dropped from the long and short names, so '/a;;/b' reads as '/a;/b'.
TEST(DirectoryEdit, MultipleDirs) {
    FakeFolderDialog dialog;
    dialog.Answer = "/usr";
    TDirectoryEdit e;
    e.SetText("/tmp");
    e.DoClick();
    EXPECT_EQ(e.Text(), "/usr");
    e.SetMultipleDirs(true);
    e.SetText("/tmp");
    e.DoClick();
    EXPECT_EQ(e.Text(), "/tmp;/usr");
    e.SetText("/a;/b;/c");
    e.setSelection(3, 3); // ";/b"
    // The selected entry is removed before the chosen folder is appended, so '/a;/b;/c' becomes
    // '/a;/c;/usr'.
    e.DoClick();
    EXPECT_EQ(e.Text(), "/a;/c;/usr");
    e.SetText("/a;;/b");
    EXPECT_EQ(e.GetLongName(), "/a;/b");
    EXPECT_EQ(e.GetShortName(), "/a;/b");
}

// ReadOnly blocks both DoClick and the button. DirectInput off blocks typing but not the dialog.
// Alt+Down opens the dialog like the button does. Return is left to the form's default button.
TEST(DirectoryEdit, ReadOnlyDirectInputAndKeys) {
    FakeFolderDialog dialog;
    dialog.Answer = "/usr";
    QDialog form;
    auto* e = new TDirectoryEdit(&form);
    auto* ok = new QPushButton("OK", &form);
    ok->setDefault(true);
    int okClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; });
    form.show();

    e->SetReadOnly(true);
    e->DoClick();
    Click(e->Button());
    EXPECT_TRUE(dialog.StartedAt.empty());
    e->SetReadOnly(false);

    e->SetDirectInput(false);
    Key(e, Qt::Key_X, "x");
    EXPECT_EQ(e->Text(), "");
    Click(e->Button());
    EXPECT_EQ(e->Text(), "/usr");
    e->SetDirectInput(true);

    e->SetText("");
    Key(e, Qt::Key_Down, {}, Qt::AltModifier);
    // The button click with DirectInput off was the first opening and Alt+Down the second.
    EXPECT_EQ(dialog.StartedAt.size(), 2u);
    EXPECT_EQ(e->Text(), "/usr");

    // The edit does not consume Return, so the form's default OK button is clicked once.
    Key(e, Qt::Key_Return, "\r");
    EXPECT_EQ(okClicks, 1);
}

// A dropped file contributes its folder with a trailing '/', while a folder stays as it is.
// Without MultipleDirs only the first name is taken; with it, every name is joined with ';'.
// OnDropFiles fires once for the drop.
TEST(DirectoryEdit, DroppedNames) {
    kx::test::TempDir dir;
    const std::string file = dir / "x.txt";
    kx::test::WriteFileBytes(file, "x");
    TDirectoryEdit e;
    e.SetAcceptFiles(true);
    int drops = 0;
    e.OnDropFiles = [&](QObject*) { ++drops; };
    e.DropFiles({file, "/usr"});
    EXPECT_EQ(e.Text(), dir.Path().string() + "/");
    EXPECT_EQ(drops, 1);
    e.SetMultipleDirs(true);
    e.SetText("");
    e.DropFiles({"/usr", file});
    EXPECT_EQ(e.Text(), "/usr;" + dir.Path().string() + "/");
}

// The directory edit has a 14x12 default glyph and a 21-pixel button placed 2 pixels in from the
// right and top (x = 120 - 21 - 2 = 97, height 21 - 4 = 17). Its right text margin of 23 keeps the
// text clear of the button. A TComboEdit starts with an empty custom glyph.
TEST(ComboEdit, ButtonGlyphsAndLayout) {
    TDirectoryEdit e;
    e.resize(120, 21);
    e.show();
    EXPECT_EQ(e.GlyphKind(), gkDefault);
    EXPECT_EQ(e.Glyph().Width(), 14);
    EXPECT_EQ(e.Glyph().Height(), 12);
    EXPECT_EQ(e.ButtonWidth(), 21);
    EXPECT_EQ(e.ButtonContainer()->geometry(), QRect(120 - 21 - 2, 2, 21, 17));
    EXPECT_EQ(e.textMargins().right(), 23);

    TComboEdit c;
    c.resize(100, 21);
    c.show();
    EXPECT_EQ(c.GlyphKind(), gkCustom);
    EXPECT_TRUE(c.Glyph().Empty());
    c.SetGlyphKind(gkEllipsis);
    // The ellipsis glyph is 15x4, with three dots two pixels wide on row 1 at columns 1-2, 6-7 and
    // 11-12.
    const TBitmap& dots = c.Glyph();
    ASSERT_EQ(dots.Width(), 15);
    ASSERT_EQ(dots.Height(), 4);
    TBitmap copy;
    copy.Assign(dots);
    std::string row;
    for (int x = 0; x < 15; ++x)
        row += copy.Canvas().GetPixel(x, 1) == clBlack ? '#' : '.';
    EXPECT_EQ(row, ".##...##...##..");
    // Widening the button to 30 widens the glyph to 24 as well.
    c.SetButtonWidth(30);
    EXPECT_EQ(c.ButtonContainer()->width(), 30);
    EXPECT_EQ(c.Glyph().Width(), 24);
}

// The columns of a painted combo edit that hold ink (pixels other than the top-left one's colour).
std::pair<int, int> InkColumns(TBitmap& face) {
    TCanvas& c = face.Canvas();
    const TColor background = c.GetPixel(0, 0);
    int first = -1, last = -1;
    // Scans column by column and leaves each column at its first ink pixel. first and last end up
    // as the leftmost and rightmost inked columns, or -1 when there is none.
    for (int x = 0; x < face.Width(); ++x)
        for (int y = 0; y < face.Height(); ++y)
            if (c.GetPixel(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// room is the width left of the button. Left-justified text starts 1 to 3 pixels in,
// right-justified text ends 5 to 8 pixels before room, and centred text starts within 3 pixels of
// (room - ink) / 2.
TEST(ComboEdit, PaintComboEditPlacesTheTextBesideTheButton) {
    TComboEdit c;
    c.resize(160, 21);
    c.show();
    EXPECT_EQ(EditorTextMargins(c), (TPoint{1, 1}));
    const int room = 160 - c.ButtonContainer()->width();
    auto paint = [&](TAlignment alignment) {
        TBitmap face;
        face.SetSize(160, 21);
        EXPECT_TRUE(PaintComboEdit(c, "WWW", alignment, false, face.Canvas()));
        return InkColumns(face);
    };
    const auto [left, leftEnd] = paint(taLeftJustify);
    const int ink = leftEnd - left;
    EXPECT_GE(left, 1);
    EXPECT_LE(left, 3);
    const auto [right, rightEnd] = paint(taRightJustify);
    EXPECT_LE(rightEnd, room - 5);
    EXPECT_GE(rightEnd, room - 8);
    const auto [centre, centreEnd] = paint(taCenter);
    EXPECT_LE(std::abs(centre - (room - ink) / 2), 3);

    // Right to left, left and right change places; the standard paint is the edit's own.
    c.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(paint(taLeftJustify).second, rightEnd);
    TBitmap untouched;
    untouched.SetSize(160, 21);
    untouched.Canvas().Brush.SetColor(clRed);
    untouched.Canvas().FillRect(Rect(0, 0, 160, 21));
    // With the last argument true it returns false and draws nothing, so the canvas stays all red
    // and InkColumns finds no column.
    EXPECT_FALSE(PaintComboEdit(c, "WWW", taLeftJustify, true, untouched.Canvas()));
    EXPECT_EQ(InkColumns(untouched).first, -1);
}

// Alt+Down opens the popup, hands the text to SetValue and makes the edit read-only. Return takes
// GetValue's 'picked' and closes. Escape closes and keeps the text. DoClick opens the popup on one
// call and closes it on the next, taking the value.
TEST(ComboEdit, PopupOpensWithAltDownAndEnterAccepts) {
    TPopupEdit e;
    e.SetText("before");
    Key(&e, Qt::Key_Down, {}, Qt::AltModifier);
    EXPECT_TRUE(e.GetPopupVisible());
    EXPECT_EQ(e.Pop->Given.toString(), "before");
    EXPECT_TRUE(e.isReadOnly()); // typing is off while it is open
    Key(&e, Qt::Key_Return, "\r");
    EXPECT_FALSE(e.GetPopupVisible());
    EXPECT_EQ(e.Text(), "picked");
    EXPECT_FALSE(e.isReadOnly());
    // Escape closes without taking the value; the button toggles.
    e.SetText("kept");
    e.DoClick();
    EXPECT_TRUE(e.GetPopupVisible());
    Key(&e, Qt::Key_Escape, "\x1b");
    EXPECT_EQ(e.Text(), "kept");
    e.DoClick();
    e.DoClick();
    EXPECT_FALSE(e.GetPopupVisible());
    EXPECT_EQ(e.Text(), "picked");
}

// Each case maps mask;save;blank to a QLineEdit mask: '0' and '9' swap, 'L' becomes 'A', 'c'/'C'
// become 'x'/'X', 'a'/'A' become 'n'/'N', and '!' is dropped while '<>' becomes '!'. Letters that
// are literal in the source but special to Qt, like H and N, get a backslash. The save field is
// dropped and the blank is kept, or '_' when none is given. An empty mask stays empty.
TEST(ComboEdit, EditMaskTranslation) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"!99/99/0000;1;_", "00/00/9999;_"},
        {"000-LLL;0; ", "999-AAA; "},
        {">cC<aA\\0", ">xX<nN\\0;_"},
        {"<>H\\\\N", "!\\H\\\\\\N;_"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(TranslateEditMask(from), to) << from;
    TComboEdit e;
    // '0' turns into '9', and the translation is what the edit's inputMask holds.
    e.SetEditMask("00;1;_");
    EXPECT_EQ(e.inputMask(), "99;_");
}

// SetFileName quotes a name with a space and throws EComboEditError for one with '|'. FileName
// reads a quoted text whole, but an unquoted one only up to its first space. The dialog starts at
// the current name with InitialDir set to that name's folder; afterwards the chosen name is quoted
// and its folder becomes InitialDir.
TEST(FilenameEdit, NamesAndDialog) {
    TFilenameEdit e;
    e.SetFileName("/tmp/my file.txt");
    EXPECT_EQ(e.Text(), "\"/tmp/my file.txt\"");
    EXPECT_EQ(e.FileName(), "/tmp/my file.txt");
    EXPECT_THROW(e.SetFileName("/tmp/a|b"), EComboEditError);
    e.SetText("/usr/bin/ls -l");
    EXPECT_EQ(e.FileName(), "/usr/bin/ls");

    std::string started;
    TFilenameEdit::SetFileDialog([&](TFilenameEdit& edit, std::string& name) {
        started = name;
        EXPECT_EQ(edit.InitialDir, "/usr/bin/");
        name = "/tmp/chosen one.txt";
        return true;
    });
    e.DoClick();
    // The hook is static and its lambda captures locals, so it is cleared before they go out of
    // scope.
    TFilenameEdit::SetFileDialog(nullptr);
    EXPECT_EQ(started, "/usr/bin/ls");
    EXPECT_EQ(e.Text(), "\"/tmp/chosen one.txt\"");
    EXPECT_EQ(e.InitialDir, "/tmp/");
    EXPECT_EQ(e.DialogTitle, "Browse");
    EXPECT_EQ(e.Filter, "All files (*.*)|*.*");
}
