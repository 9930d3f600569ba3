// The editor control driven as a person drives it: key and mouse events sent to its window, the
// clipboard read and written by the control, undo and redo through their keys, and the selection
// dragged with the mouse.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/editor/RteEditWindow.h"

#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/TextObj.h"

#include "support/TestSupport.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// A shown, focused control of 400 x 220 pixels holding a plain text.
class TInputEdit : public ::testing::Test {
protected:
    // Each call places, shows and focuses the same fixture control and replaces its text. It does
    // not reset EditOptions or ClipboardOptions, so options set by an earlier loop pass stay in
    // force.
    void Open(const std::string& text) {
        Parent.resize(420, 240);
        E.SetParentWidget(&Parent);
        E.SetBounds(0, 0, 400, 220);
        E.SetLoadFormat("ANSI");
        Parent.show();
        E.HandleNeeded();
        E.SetAsString(text);
        // The modified flag is cleared after loading, so a later Modified() check reflects only
        // the test's own input.
        E.SetModified(false);
        E.SetCPPosition(0);
        Parent.activateWindow();
        E.Window()->setFocus();
        // Processing events lets activation and focus take effect before GetFocused is checked;
        // key handling in the tests relies on the focus.
        QApplication::processEvents();
        ASSERT_TRUE(E.GetFocused());
    }
    QWidget* View() { return E.Window()->viewport(); }
    // Only a press is sent, with no release, and sendEvent delivers it at once to the control's
    // window.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(E.Window(), &press);
    }
    // Each character goes as a Key_unknown press carrying the character as its text, so it is
    // inserted by its text, not by a key code.
    void Type(const QString& s) {
        for (QChar c : s)
            Key(Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A release reports no buttons held; a press or move reports the button held. A move's own
        // button is NoButton, as Qt reports moves.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(p), View()->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QApplication::sendEvent(View(), &e);
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
        Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, mods);
    }
    // The view point just inside the character at the text position.
    QPoint At(int position) {
        // GetXYFromPosition fills the character's top-left point and line height. The point is 1
        // pixel right of its left edge and halfway down: with h = 16 that is y + 8. max(h, 2)
        // keeps it at least 1 pixel below the top when h is 0 or 1.
        int x = 0, y = 0, lineNo = 0, parNo = 0, h = 0;
        E.GetXYFromPosition(x, y, position, lineNo, parNo, h);
        return QPoint(x + 1, y + std::max(h, 2) / 2);
    }
    std::u32string Text() { return E.GetTextBuf(); }
    // Each paragraph's characters; a page break before a paragraph shows as "^".
    std::vector<std::u32string> Pars() {
        std::vector<std::u32string> out;
        for (TParagraph* p = E.GetFirstPar(); p; p = p->Next) {
            std::u32string s = p->Props.Has(paprNewPage) ? U"^" : U"";
            for (TLine* l = p->FirstLine; l; l = l->Next)
                s.append(l->Chars.data(), l->Len);
            out.push_back(s);
        }
        return out;
    }
    // Reads the current options, changes one and writes them back, so the other options are kept.
    void SetOption(TRteEditOption o, bool on) {
        TRteEditOptions opts = E.EditOptions();
        if (on)
            opts.Include(o);
        else
            opts.Exclude(o);
        E.SetEditOptions(opts);
    }
    // Each pair is stored as raw data under its type, and the image only when it is not null. The
    // clipboard takes ownership of the released QMimeData.
    static void SetClipboard(const std::vector<std::pair<QString, QByteArray>>& formats,
                             const QImage& image = {}) {
        auto mime = std::make_unique<QMimeData>();
        for (const auto& [type, data] : formats)
            mime->setData(type, data);
        if (!image.isNull())
            mime->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(mime.release());
    }

    QWidget Parent;
    TRteRichText E;
};

// ---- keys
// ---------------------------------------------------------------------------------------------------

TEST_F(TInputEdit, EnterShiftEnterAndCtrlEnterBreakParagraphLineAndPage) {
    // Shift+Enter breaks the line inside the paragraph ("\n"), Enter starts a new paragraph, and
    // Ctrl+Enter starts one marked with a page break.
    Open("");
    Type("ab");
    Key(Qt::Key_Return, Qt::ShiftModifier);
    Type("c");
    Key(Qt::Key_Return);
    Type("d");
    Key(Qt::Key_Return, Qt::ControlModifier);
    Type("e");
    EXPECT_EQ(Pars(), (std::vector<std::u32string>{U"ab\nc", U"d", U"^e"}));
    EXPECT_TRUE(E.Modified());
}

// Typing "ab" after "x" is one undo step: one undo gives back "x". Each case sets all three
// options itself, so nothing leaks from the case before it.
TEST_F(TInputEdit, UndoAndRedoKeysFollowTheirHotkeyOptions) {
    struct TCase {
        const char* Name;
        bool UndoHotkey, RedoHotkey;
        int Key;
        Qt::KeyboardModifiers Mods;
        bool Redo; // the key is pressed after an undo
        std::u32string Expected;
    };
    const TCase cases[] = {
        {"Ctrl+Z undoes", true, false, Qt::Key_Z, Qt::ControlModifier, false, U"x"},
        {"Ctrl+Z without the hotkey does nothing", false, false, Qt::Key_Z, Qt::ControlModifier, false,
         U"xab"},
        {"Alt+Backspace undoes", true, false, Qt::Key_Backspace, Qt::AltModifier, false, U"x"},
        {"Alt+Backspace without the hotkey deletes a character", false, false, Qt::Key_Backspace,
         Qt::AltModifier, false, U"xa"},
        {"Ctrl+Y redoes", true, true, Qt::Key_Y, Qt::ControlModifier, true, U"xab"},
        {"Ctrl+Y without the hotkey does not", true, false, Qt::Key_Y, Qt::ControlModifier, true, U"x"},
        {"Alt+Shift+Backspace redoes", true, true, Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier,
         true, U"xab"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open("x");
        SetOption(rteActivateRedo, true);
        // The undo hotkey is on for the preparatory Ctrl+Z of the redo cases, even when the case
        // itself runs without it.
        SetOption(rteActivateUndoHotkey, c.UndoHotkey || c.Redo);
        SetOption(rteActivateRedoHotkey, c.RedoHotkey);
        // Ctrl+End puts the cursor after "x", so the typing appends.
        Key(Qt::Key_End, Qt::ControlModifier);
        Type("ab");
        if (c.Redo)
            Key(Qt::Key_Z, Qt::ControlModifier);
        // Only now does the undo hotkey take the case's own value, for the key under test.
        SetOption(rteActivateUndoHotkey, c.UndoHotkey);
        Key(c.Key, c.Mods);
        EXPECT_EQ(Text(), c.Expected);
    }
}

// With editing limited to tables, Right still moves the cursor from 0 to 1. Typing, Enter, Delete
// and Ctrl+Enter all leave the text unchanged.
TEST_F(TInputEdit, OutsideATableOnlyMovesWorkWhenEditingIsLimitedToTables) {
    Open("abc");
    SetOption(rteNoEditOutsideTable, true);
    Key(Qt::Key_Right);
    Type("x");
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Text(), U"abc");
    EXPECT_EQ(E.GetCPPosition(), 1);
}

// Shift+Right selects "a" and Ctrl+C copies it. Typing, Delete, Ctrl+X and Ctrl+V then change
// neither the text nor the modified flag.
TEST_F(TInputEdit, AReadOnlyControlMovesAndCopiesButDoesNotChange) {
    Open("abc");
    E.SetReadOnly(true);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a");
    Type("x");
    Key(Qt::Key_Delete);
    Key(Qt::Key_X, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), U"abc");
    EXPECT_FALSE(E.Modified());
}

// Down goes to position 6, the start of "second", and Right to 7. Two Shift+Right select positions
// 7 and 8, "ec". Later, from position 2 on the first line, Shift+Up selects back to 0: "fi".
TEST_F(TInputEdit, ShiftArrowsSelectAndShiftUpOnTheFirstLineSelectsToTheStart) {
    Open("first\r\nsecond");
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(E.GetSelTextBuf(), U"ec");
    Key(Qt::Key_Home);
    EXPECT_FALSE(E.IsSelected());
    Key(Qt::Key_Up);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(E.GetSelTextBuf(), U"fi");
    EXPECT_EQ(E.GetCPPosition(), 0);
}

// From the end, Ctrl+Backspace removes "three" but keeps the blank before it. From the start,
// Ctrl+Delete removes "one" with the blank after it.
TEST_F(TInputEdit, CtrlBackspaceAndCtrlDeleteTakeWholeWords) {
    Open("one two three");
    Key(Qt::Key_End);
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(Text(), U"one two ");
    Key(Qt::Key_Home);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Text(), U"two ");
}

// ---- clipboard
// ------------------------------------------------------------------------------------------------

TEST_F(TInputEdit, CopyPutsRichAndPlainTextAndBothDontCopyOptionsLeaveTheClipboardEmpty) {
    Open("hello world");
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), "hello world");
    EXPECT_TRUE(mime->data("text/rtf").startsWith("{\\rtf"));
    EXPECT_TRUE(mime->data("text/rtf").contains("hello world"));

    // With both don't-copy options set, CopyToClipboard leaves no format at all: either no mime
    // data or an empty one.
    E.ClipboardOptions.Include(rtecoDontCopyRTF);
    E.ClipboardOptions.Include(rtecoDontCopyANSI);
    E.CopyToClipboard();
    mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!mime || mime->formats().isEmpty());

    // The whole document is copied whatever the options say.
    E.HideSelection();
    E.CopyTextToClipboard(true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello world");
}

// A document saved with its line breaks says so; a copy for another program does not, as the
// receiver breaks the lines again.
TEST_F(TInputEdit, TheLineBreakMarkIsSavedButNotCopied) {
    Open("hello world");
    // soWordwrapInformation puts \kxformatted1 into the saved RTF. The clipboard RTF keeps page
    // settings such as \paperw but not this mark.
    E.GetHeader()->StoreOptions.Include(soWordwrapInformation);
    E.SetSaveFormat("RTF");
    TMemoryStream saved;
    E.SaveToStream(saved);
    EXPECT_TRUE(std::string(static_cast<const char*>(saved.Memory()), std::size_t(saved.GetSize()))
                    .find("\\kxformatted1") != std::string::npos);
    E.CopyTextToClipboard(true);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->data("text/rtf").contains("\\paperw"));
    EXPECT_FALSE(mime->data("text/rtf").contains("\\kxformatted"));
}

TEST_F(TInputEdit, PasteTakesRichTextBeforeHtmlUnlessHtmlIsAskedFor) {
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 FROMRTF}";
    // The HTML has a header before the markup and text after </html>; neither may reach the
    // document.
    const QByteArray html =
        "Version:0.9\r\nStartHTML:000071\r\n<html><body><p>FROMHTML</p></body></html>trailing";
    // The false pass runs first, because the HTML option set in the true pass is never taken out
    // again.
    for (bool askHtml : {false, true}) {
        SCOPED_TRACE(askHtml);
        Open("");
        if (askHtml)
            E.ClipboardOptions.Include(rtecoPasteHTMLWhenAvailable);
        SetClipboard({{"text/html", html}, {"text/rtf", rtf}, {"text/plain", "FROMTEXT"}});
        Key(Qt::Key_V, Qt::ControlModifier);
        const std::u32string t = Text();
        EXPECT_NE(t.find(askHtml ? U"FROMHTML" : U"FROMRTF"), std::u32string::npos)
            << QString::fromStdU32String(t).toStdString();
        EXPECT_EQ(t.find(U"trailing"), std::u32string::npos);
        EXPECT_EQ(t.find(U"Version"), std::u32string::npos);
        EXPECT_TRUE(E.Modified());
    }
}

// Selection by character positions, each paragraph end counting one; a negative position or
// length, or a length of 0, leaves no selection (and never a selection running backwards).
TEST_F(TInputEdit, SelectionByPositionsTakesOnlyARealRange) {
    // Positions in "abc\ndef": a0 b1 c2, paragraph end 3, d4 e5 f6. {2, 3} takes c, the end and d.
    // {5, 99} is cut to e and f, length 2.
    Open("abc\ndef");
    struct TCase {
        int Pos, Len;
        bool Selected;
        int SelPos, SelLen;
    } const cases[] = {
        {1, 2, true, 1, 2},  {2, 3, true, 2, 3}, // across the paragraph end
        {5, 99, true, 5, 2},                     // beyond the text: to its end
        {2, 0, false, 0, 0}, {-1, 2, false, 0, 0}, {2, -1, false, 0, 0}, {-3, -3, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pos) + "," + std::to_string(c.Len));
        // Setting a selection first means every case without a selection must actively clear it.
        E.SetSelPosLen(1, 1); // an earlier selection is always replaced
        E.SetSelPosLen(c.Pos, c.Len);
        int pos = 0, len = 0;
        EXPECT_EQ(E.GetSelPosLen(pos, len), c.Selected);
        if (c.Selected) {
            EXPECT_EQ(pos, c.SelPos);
            EXPECT_EQ(len, c.SelLen);
        }
        // SelLength is 0 whenever nothing is selected.
        EXPECT_EQ(E.SelLength(), c.SelLen);
    }
}

TEST_F(TInputEdit, PasteStopsAtAZeroByteAndReplacesTheSelection) {
    Open("keep THIS end");
    // Positions 5 to 8 are "THIS". Of the 11 clipboard bytes, only "new", before the zero byte, is
    // pasted in its place.
    E.SetSelPosLen(5, 4);
    SetClipboard({{"text/plain", QByteArray("new\0garbage", 11)}});
    E.PasteFromClipboard();
    EXPECT_EQ(Text(), U"keep new end");
    // Plain text is not taken when it is refused.
    E.ClipboardOptions.Include(rtecoDontPasteANSI);
    SetClipboard({{"text/plain", "more"}});
    E.PasteFromClipboard();
    EXPECT_EQ(Text(), U"keep new end");
}

TEST_F(TInputEdit, APastedPictureLargerThanThePageShrinksToItsTextArea) {
    Open("");
    const TTextHeader& h = *E.GetHeader();
    // The room is the page less its margins, in twips.
    const int roomW = h.LayoutWidth - h.GetLeftMargin() - h.GetRightMargin();
    const int roomH = h.LayoutHeight - h.GetTopMargin() - h.GetBottomMargin();
    struct TCase {
        // 1440 twips per inch over 96 pixels per inch is 15 twips a pixel, so 48 x 24 pixels gives
        // 720 x 360. The 2000 x 1000 picture keeps its 2:1 ratio at the room's width, and the 100
        // x 3000 one keeps 1:30 at the room's height. A tolerance of 1 allows for rounding.
        int W, H;     // pixels at 96 per inch
        int TwW, TwH; // expected twips
    };
    const TCase cases[] = {
        {48, 24, 720, 360},             // small: its own size
        {2000, 1000, roomW, roomW / 2}, // too wide: the width fits
        {100, 3000, roomH / 30, roomH}, // too tall: the height fits
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.W);
        E.Clear();
        QImage image(c.W, c.H, QImage::Format_RGB32);
        image.fill(Qt::blue);
        SetClipboard({}, image);
        E.PasteFromClipboard();
        ASSERT_EQ(E.Memo()->TextObjList.size(), 1u);
        const TTextObj& o = E.Memo()->TextObjList.front();
        EXPECT_NEAR(o.WidthTW, c.TwW, 1);
        EXPECT_NEAR(o.HeightTW, c.TwH, 1);
        TLine* l = E.GetFirstPar()->FirstLine;
        ASSERT_EQ(l->Len, 1);
        EXPECT_EQ(l->Chars[0], RteObjectChar);
    }
    // Pictures are not taken when refused.
    E.Clear();
    // The image from the last case is still on the clipboard, so only the option keeps it out.
    E.ClipboardOptions.Include(rtecoDontPasteGraphics);
    E.PasteFromClipboard();
    EXPECT_TRUE(E.Memo()->TextObjList.empty());
}

TEST_F(TInputEdit, ARefusedCutLeavesTextAndClipboardAlone) {
    Open("abc");
    SetClipboard({{"text/plain", "before"}});
    E.SetSelPosLen(0, 2);
    bool asked = false;
    // The handler refuses the cut. After it is cleared, Shift+Delete cuts "ab", leaving "c" and
    // putting "ab" on the clipboard.
    E.OnBeforeCutEvent = [&](TComponent*, bool& doIt) {
        asked = true;
        doIt = false;
    };
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Text(), U"abc");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    E.OnBeforeCutEvent = nullptr;
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Text(), U"c");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ab");
}

TEST_F(TInputEdit, PasteIntoAReadOnlyControlDoesNothing) {
    Open("abc");
    E.SetReadOnly(true);
    SetClipboard({{"text/plain", "x"}});
    E.PasteFromClipboard();
    // Shift+Insert is refused as well as the direct call.
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Text(), U"abc");
}

TEST_F(TInputEdit, UndoStaysSuspendedUntilEverySuspensionEnded) {
    Open("x");
    Type("a");
    ASSERT_NE(E.Memo()->UndoList, nullptr);
    // Suspensions are counted. The first one drops the undo store. After two suspensions and one
    // end, typing still records nothing. The third end finds the count at 0, and UndoLock stays 0.
    E.SuspendUndo(true);
    EXPECT_EQ(E.Memo()->UndoList, nullptr) << "suspending empties the store";
    E.SuspendUndo(true);
    E.SuspendUndo(false);
    Key(Qt::Key_Return);
    Type("b");
    EXPECT_EQ(E.Memo()->UndoList, nullptr);
    E.SuspendUndo(false);
    E.SuspendUndo(false);
    EXPECT_EQ(E.Memo()->UndoLock, 0);
    Type("c");
    EXPECT_NE(E.Memo()->UndoList, nullptr);
}

// ---- mouse
// ----------------------------------------------------------------------------------------------------

TEST_F(TInputEdit, AClickPlacesTheCursorADragSelectsAndShiftClickExtends) {
    // A press at 1 dragged to 4 selects positions 1 to 3, "bcd". Shift+click at 6 extends from the
    // same anchor to "bcdef".
    Open("abcdefgh");
    Click(At(3));
    EXPECT_EQ(E.GetCPPosition(), 3);
    EXPECT_FALSE(E.IsSelected());
    Mouse(QEvent::MouseButtonPress, At(1), Qt::LeftButton);
    Mouse(QEvent::MouseMove, At(4), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(4), Qt::LeftButton);
    EXPECT_EQ(E.GetSelTextBuf(), U"bcd");
    Click(At(6), Qt::ShiftModifier);
    EXPECT_EQ(E.GetSelTextBuf(), U"bcdef");
}

TEST_F(TInputEdit, ADragOfTheSelectionMovesItAndWithCtrlCopiesIt) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        Open("abc def");
        E.SetSelPosLen(0, 3);
        const Qt::KeyboardModifiers mods = copy ? Qt::ControlModifier : Qt::NoModifier;
        // The press is inside the selection "abc". Moving 8 pixels starts a drag. The drop lands
        // 10 pixels past the last character, at the text's end. Without Ctrl "abc" moves; with
        // Ctrl it is copied.
        Mouse(QEvent::MouseButtonPress, At(1), Qt::LeftButton);
        Mouse(QEvent::MouseMove, At(1) + QPoint(8, 0), Qt::LeftButton, mods);
        ASSERT_TRUE(E.Dragging());
        const QPoint end = At(6) + QPoint(10, 0);
        Mouse(QEvent::MouseMove, end, Qt::LeftButton, mods);
        Mouse(QEvent::MouseButtonRelease, end, Qt::LeftButton, mods);
        EXPECT_FALSE(E.Dragging());
        EXPECT_EQ(Text(), copy ? U"abc defabc" : U" defabc");
        EXPECT_TRUE(E.Modified());
        // One undo step takes the whole drop back.
        E.Undo();
        EXPECT_EQ(Text(), U"abc def");
    }
}

TEST_F(TInputEdit, APressOnTheSelectionWithoutMovingPlacesTheCursor) {
    Open("abc def");
    E.SetSelPosLen(0, 3);
    // Pressing and releasing inside the selection without moving starts no drag, drops the
    // selection and leaves the cursor at 2.
    Click(At(2));
    EXPECT_FALSE(E.Dragging());
    EXPECT_FALSE(E.IsSelected());
    EXPECT_EQ(E.GetCPPosition(), 2);
}

TEST_F(TInputEdit, AModalDialogOpenedOnPressLeavesTheControlUsable) {
    Open("abcdefgh");
    int presses = 0;
    // Only the first press opens the dialog. Three presses are sent in all, but the handler must
    // run only twice, so one of them does not reach it.
    E.OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, int, int) {
        if (++presses > 1)
            return;
        QDialog dialog(&Parent);
        // The zero-delay timer, tied to the dialog, fires inside exec's event loop and accepts the
        // dialog, so exec returns by itself.
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        dialog.exec();
    };
    Mouse(QEvent::MouseButtonPress, At(2), Qt::LeftButton);
    // The release went to the dialog.
    EXPECT_FALSE(E.Selecting());
    EXPECT_TRUE(E.FocusPending());
    Mouse(QEvent::MouseMove, At(5), Qt::LeftButton);
    EXPECT_FALSE(E.IsSelected());
    // The next press only gives the focus back: it starts no selection. The one after it works
    // as always.
    Mouse(QEvent::MouseButtonPress, At(6), Qt::LeftButton);
    EXPECT_FALSE(E.FocusPending());
    EXPECT_FALSE(E.Selecting());
    Mouse(QEvent::MouseMove, At(3), Qt::LeftButton);
    EXPECT_FALSE(E.IsSelected());
    Mouse(QEvent::MouseButtonRelease, At(3), Qt::LeftButton);
    Mouse(QEvent::MouseButtonPress, At(6), Qt::LeftButton);
    Mouse(QEvent::MouseMove, At(3), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(3), Qt::LeftButton);
    EXPECT_EQ(E.GetSelTextBuf(), U"def");
    EXPECT_EQ(presses, 2);
}

TEST_F(TInputEdit, TheRightButtonHandsTheWordUnderTheMouseToTheApplication) {
    Open("say helo there");
    // The right press lands in "helo" (positions 4 to 7). The handler gets its start and length.
    // Writing "hello" into text replaces the word in the document and marks it modified.
    E.OnMouseDownRight = [&](TComponent*, TMouseButton button, TShiftState, int, int, int pos, int len,
                             std::string& text, TAttr&) {
        EXPECT_EQ(button, mbRight);
        EXPECT_EQ(pos, 4);
        EXPECT_EQ(len, 4);
        EXPECT_EQ(text, "helo");
        text = "hello";
    };
    Mouse(QEvent::MouseButtonPress, At(5), Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(5), Qt::RightButton);
    EXPECT_EQ(Text(), U"say hello there");
    EXPECT_TRUE(E.Modified());
}

TEST_F(TInputEdit, ADoubleClickSelectsTheWordAndAClickOnLinkTextFollowsTheLink) {
    // The text is 14 characters long, so the link "site" starts at 14. A double click at 5, inside
    // "two", selects positions 4 to 7, "two ".
    Open("one two three ");
    E.SetCPPosition(14);
    E.InputHyperlink(U"site", U"http://example.org/");
    Mouse(QEvent::MouseButtonPress, At(5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonDblClick, At(5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(5), Qt::LeftButton);
    EXPECT_EQ(E.GetSelTextBuf(), U"two "); // a word is selected with the blank after it

    std::vector<std::string> followed;
    E.HyperLinkEvent = [&](TComponent*, const std::string& text, const std::string& target, int) {
        followed.push_back(text + " " + target);
    };
    E.OneClickHyperlink = true;
    // With OneClickHyperlink set, one click at 15, inside "site", is enough to call HyperLinkEvent
    // with the link's text and target.
    Click(At(15));
    EXPECT_EQ(followed, std::vector<std::string>{"site http://example.org/"});

    // The right button on link text: the whole link is the control's link start while the
    // application's handler runs, and forgotten afterwards.
    int startSeen = -1;
    E.OnMouseDownRight = [&](TComponent*, TMouseButton, TShiftState, int, int, int, int, std::string&,
                             TAttr&) { startSeen = E.HyperlinkPar() ? E.HyperlinkPos() : -1; };
    Mouse(QEvent::MouseButtonPress, At(16), Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(16), Qt::RightButton);
    EXPECT_EQ(startSeen, 14);
    EXPECT_EQ(E.HyperlinkPar(), nullptr);
}

TEST_F(TInputEdit, DraggingACellBorderResizesTheColumnAsOneUndoStep) {
    Open("");
    E.SetLoadFormat("RTF");
    // A two-row table with cell borders at 2000 and 4000 twips. first is cell "a", first->Next is
    // "b", and first->Next->Next is "c", the cell below "a".
    E.SetAsString(
        "{\\rtf1 \\trowd\\cellx2000\\cellx4000 a\\cell b\\cell\\row \\trowd\\cellx2000\\cellx4000 c\\cell "
        "d\\cell\\row}");
    E.Refresh();
    TRteRTFTextInput& m = *E.Memo();
    TParagraph* first = E.GetFirstPar();
    TParagraph* below = first->Next->Next;
    ASSERT_TRUE(first->Props.Has(paprIsLeftPar));
    auto share = [&](TParagraph* p) { return int(m.GetParObjectTable(p)->CellWidthShare); };
    const int before = share(first);
    int left = 0, width = 0;
    m.GetParScreenXW(first, left, width);
    // The border point is the right edge of the first cell. Its y is the line's twip position less
    // the scroll, turned into pixels, plus 3 to land inside the row.
    const QPoint border(left + width, m.TwipToScreen(first->FirstLine->Y - m.ScrollY) + 3);
    Mouse(QEvent::MouseMove, border, Qt::NoButton);
    EXPECT_EQ(View()->cursor().shape(), Qt::SplitHCursor);
    Mouse(QEvent::MouseButtonPress, border, Qt::LeftButton);
    // Dragging the border 40 pixels right widens the cell. The cell below gets the same share, and
    // a single Undo restores both.
    Mouse(QEvent::MouseMove, border + QPoint(40, 0), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, border + QPoint(40, 0), Qt::LeftButton);
    EXPECT_GT(share(first), before);
    EXPECT_EQ(share(below), share(first)) << "the whole column follows";
    EXPECT_TRUE(E.Modified());
    E.Undo();
    first = E.GetFirstPar();
    EXPECT_EQ(share(first), before);
    EXPECT_EQ(share(first->Next->Next), before);
}

// ---- embedded objects ------------------------------------------------------------------------------------

TEST_F(TInputEdit, ASecondClickOnAnObjectWithinHalfASecondIsADoubleClick) {
    Open("ab");
    // The picture is pasted between "a" and "b", becoming the only text object.
    E.SetCPPosition(1);
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    SetClipboard({}, image);
    E.PasteFromClipboard();
    ASSERT_EQ(E.Memo()->TextObjList.size(), 1u);
    TTextObj& entry = E.Memo()->TextObjList.front();
    auto* object = dynamic_cast<TRteObject*>(entry.Obj);
    ASSERT_TRUE(object);
    // The object asks for its data on every click; the state tells a click from a double click.
    object->SetStreamName("picture");
    std::vector<int> states;
    E.OnTextObjectLoadStreamEvent = [&](TComponent*, const std::string& name, int state, bool&) {
        EXPECT_EQ(name, "picture");
        states.push_back(state);
    };
    std::vector<bool> selected;
    E.SetOnTextObjectSelect([&](TComponent*, TTextObj* e, TRteObjectBase*, bool on) {
        EXPECT_EQ(e, &entry);
        selected.push_back(on);
    });
    // Refreshing and processing events lay the object out on the screen before the hit test.
    E.Refresh();
    QApplication::processEvents();
    // At(1) is the object's left edge; 3 more pixels put the click inside it, as the hit test
    // confirms.
    const QPoint on = At(1) + QPoint(3, 0);
    ASSERT_EQ(E.TextObjectAtScreenXY(on.x(), on.y()), &entry);
    Click(on);
    Click(on);
    EXPECT_EQ(states, (std::vector<int>{wobClicking, wobDblClicking}));
    // The object in the text selects itself on a click and lets go on the double click; the
    // control reports each click after it.
    EXPECT_EQ(selected, (std::vector<bool>{true, true, false, true}));
}

TEST_F(TInputEdit, AnObjectNamingAFileGetsItsPictureWhenItIsChecked) {
    Open("ab");
    test::TempDir dir;
    const std::string file = dir / "pic.bmp";
    QImage image(30, 15, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(file), "BMP"));
    // Each call makes an image object, passes it to the engine's object list and has its
    // properties checked, which loads the picture. It returns the picture's pixel width, or 0 when
    // there is no picture, no graphic or only an empty one.
    auto check = [&](const std::string& streamName) {
        std::unique_ptr<TRteObject> o = RteCreateObjectForExtension(&E, ".BMP");
        o->SetStreamName(streamName);
        TRteObject* raw = o.get();
        E.Memo()->TxtObjAdd(o.release());
        E.Memo()->TxtObjCheckProperties();
        TPicture* p = dynamic_cast<TRteOImageObject*>(raw)->GetPicture();
        return p && p->Graphic() && !p->Graphic()->Empty() ? p->Graphic()->Width() : 0;
    };
    EXPECT_EQ(check(file), 30) << "read from the file";
    // A bare file name is looked for in the HTML folder. A name found nowhere gives 0 until the
    // handler below supplies a 7 x 3 bitmap.
    E.SetHTMLFilePath(dir.Path().string() + "/");
    EXPECT_EQ(check("pic.bmp"), 30) << "found in the HTML folder";
    EXPECT_EQ(check("missing.bmp"), 0);
    E.SetOnHTMLBitmapRequest([](TComponent*, const std::string& src, std::unique_ptr<TGraphic>& g) {
        EXPECT_EQ(src, "asked.bmp");
        auto b = std::make_unique<TBitmap>();
        b->SetSize(7, 3);
        g = std::move(b);
    });
    EXPECT_EQ(check("asked.bmp"), 7) << "given by the application";
}

} // namespace
} // namespace kx
