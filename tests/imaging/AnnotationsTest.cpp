/*
 * Tests the annotation marks from several sides: their stored text form and how loading bad text
 * fails, how mark rectangles are clipped and placed under zoom and scrolling, and how marks are
 * burnt into an image. Further tests cover selection and moving through the view's mouse handler,
 * the resizer frame's handle geometry and limits, and the property dialog's round trip of values.
 * Most tests build a TAnnotationsEditor, add marks, and then check either its stored string or the
 * pixels and widget geometry that result.
 */
#include "imaging/Annotations.h"

#include "imaging/AnnotationEditing.h"
#include "imaging/ImageScrollBox.h"
#include "platform/graphics/Canvas.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace kx {
namespace {

// Makes a true-colour picture whose red grows with x (times 7) and green with y (times 5), with
// blue always 200, so a pixel's position can be read back from its colour; for example (2, 1) is
// (14, 5, 200). The caller owns the returned picture.
std::unique_ptr<TDibGraphic> Picture(int w, int h) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetRGB(x, y, MakeRgb(std::uint8_t(x * 7), std::uint8_t(y * 5), 200));
    return image;
}

// An empty editor stores the empty string. In the stored form every number sits in parentheses,
// and each string follows its length, as in "(2)Hi" and "(5)Arial". The first number is the count
// of marks.
TEST(Annotations, StoredFormOfAStickNoteIsExact) {
    TAnnotationsEditor editor;
    EXPECT_EQ(editor.SaveToString(), "");
    TStickNoteMark* note = editor.AddStickNote();
    note->SetMarkRect(Rect(10, 20, 110, 70));
    note->SetText("Hi");
    EXPECT_EQ(editor.SaveToString(), "(1)(1)(10)(20)(110)(70)(1)(65535)(2)Hi(0)(5)Arial(12)(0)(0)(0)(0)");
}

TEST(Annotations, EveryKindOfMarkSurvivesASaveAndLoad) {
    TAnnotationsEditor editor;
    TStickNoteMark* note = editor.AddStickNote();
    note->SetMarkRect(Rect(1, 2, 30, 40));
    note->SetText("a) b\r\nsecond line (2)");
    note->Font().SetStyle(fsBold | fsUnderline);
    TRectangleMark* rect = editor.AddRectangle();
    rect->SetMarkRect(Rect(5, 6, 7, 8));
    rect->SetFilled(false);
    rect->SetLineSize(3);
    rect->SetMarkVisible(false);
    TLineMark* line = editor.AddLine();
    line->SetOrientation(loBLTR);
    line->SetColor(0x123456);
    TTextMark* text = editor.AddText();
    text->SetText("");
    text->Font().SetColor(255);
    editor.AddImage()->SetTransparent(true); // without a picture
    TImageMark* image = editor.AddImage();
    image->SetDIBHandle(Picture(3, 2)->AsDib());
    TMultiLineMark* poly = editor.AddMultiLine(); // has no record: neither written nor counted
    poly->AddPoint(1, 1);

    // The count is 6, not 7, because the multi-line mark is left out.
    const std::string stored = editor.SaveToString();
    EXPECT_EQ(stored.substr(0, 3), "(6)");
    EXPECT_NE(stored.find("(5)(0)(0)(0)(0)(1)(0)(1)(0)"), std::string::npos) << stored;
    // The picture: its byte count, then the same count again as the string's length.
    const std::size_t p3 = stored.find("P3");
    ASSERT_NE(p3, std::string::npos);
    // Searching back from "P3" for "(1)(" finds the start of the two counts. The text between that
    // point and "P3" is, for example, "(57)(57)", from which n is "57".
    const std::size_t open = stored.rfind("(1)(", p3);
    const std::string counts = stored.substr(open + 3, p3 - open - 3);
    const std::string n = counts.substr(1, counts.find(')') - 1);
    EXPECT_EQ(counts, "(" + n + ")(" + n + ")");
    // The picture runs from "P3" to the end of the stored string, so it must be the last thing
    // written and exactly n bytes long.
    EXPECT_EQ(stored.size() - p3, std::size_t(std::stoi(n)));

    TAnnotationsEditor loaded;
    loaded.LoadFromString(stored);
    ASSERT_EQ(loaded.GetCount(), 6);
    // Saving what was loaded gives back the same string, so the round trip loses nothing, the
    // invisible flag and font style included.
    EXPECT_EQ(loaded.SaveToString(), stored);
    auto* note2 = dynamic_cast<TStickNoteMark*>(loaded.GetVisualMark(0));
    ASSERT_NE(note2, nullptr);
    EXPECT_EQ(note2->GetText(), "a) b\r\nsecond line (2)");
    EXPECT_EQ(note2->Font().Style(), fsBold | fsUnderline);
    EXPECT_FALSE(loaded.GetVisualMark(1)->GetMarkVisible());
    auto* image2 = dynamic_cast<TImageMark*>(loaded.GetVisualMark(5));
    ASSERT_NE(image2, nullptr);
    TDibGraphic back;
    back.AssignFromDib(image2->GetDIBHandle().data(), image2->GetDIBHandle().size());
    // The pixel matches Picture's formula at (2, 1), so the picture came back unchanged.
    EXPECT_EQ(back.GetRGB(2, 1), MakeRgb(14, 5, 200));
}

// One editor is reused for every case. Marks is the count left after loading, even when loading
// throws. For example, "(1)(1)" keeps one mark and still fails, while an unknown kind "(9)" is
// skipped without an error. The last case declares two marks, reads one whole, and ends quietly.
TEST(Annotations, MalformedStoredFormsFailCleanly) {
    TAnnotationsEditor editor;
    const struct {
        const char* Text;
        int Marks;
        const char* Error; // nullptr: no error
    } cases[] = {
        {"", 0, nullptr},
        {"(1)(1)", 1, "Invalid position in ReadInteger"},
        {"(1)(9)", 0, nullptr},
        {"x", 0, "( expected in ReadInteger"},
        {"(1", 0, "Invalid position in ReadInteger"},
        {"(1)(1)(0)(0)(5)(5)(1)(0)(99)abc", 1, "Invalid position in ReadInteger"},
        {"(1)(5)(0)(0)(5)(5)(1)(0)(0)(1)(9)(9)P3 99999 99999 255 1", 1, "Invalid annotation picture"},
        {"(2)(1)(0)(0)(5)(5)(1)(0)(0)(0)(5)Arial(12)(0)(0)(0)(0)(7)", 1, nullptr},
    };
    // A case expects an error exactly when its Error is set. Any other exception type escapes the
    // try and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            editor.LoadFromString(c.Text);
            EXPECT_EQ(c.Error, nullptr);
        } catch (const Exception& e) {
            ASSERT_NE(c.Error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.Error);
        }
        EXPECT_EQ(editor.GetCount(), c.Marks);
    }
    // A non-number inside the parentheses raises EConvertError instead of the parser's own
    // Exception messages.
    EXPECT_THROW(editor.LoadFromString("(1)(1)(0)(0)(1)(x)"), EConvertError);
}

TEST(Annotations, MarksAreCutToTheImageAndFollowTheZoom) {
    QWidget surface;
    surface.resize(500, 500);
    TAnnotationsEditor editor;
    editor.SetDisplaySurface(&surface);
    // The display rect is the image area. Setting a mark's rectangle clips it to this area, so
    // (-5, 10, 120, 90) becomes (0, 10, 100, 80).
    editor.SetDisplayRect(Rect(0, 0, 100, 80));
    TRectangleMark* mark = editor.AddRectangle();
    mark->SetMarkRect(Rect(-5, 10, 120, 90));
    EXPECT_EQ(mark->GetMarkRect(), Rect(0, 10, 100, 80));
    mark->SetMarkRect(Rect(10, 10, 60, 40));
    // At zoom 200 the image rectangle (10, 10, 60, 40) becomes the widget (20, 20) with size 100 x
    // 60.
    editor.SetZoomFactor(200);
    EXPECT_EQ(mark->geometry(), QRect(20, 20, 100, 60));
    // ScrollOffset is only asked for when UpdateMarkBounds runs. It subtracts the offset: 20 - 15
    // = 5 across and 20 - 5 = 15 down.
    editor.ScrollOffset = [] { return TPoint{15, 5}; };
    editor.UpdateMarkBounds();
    EXPECT_EQ(mark->geometry(), QRect(5, 15, 100, 60));
    EXPECT_THROW(TStickNoteMark{&surface}, Exception);
}

TEST(Annotations, BurnInDrawsHighlightsNotesAndLines) {
    TAnnotationsEditor editor;
    // The pixels checked below lie at the marks' own image coordinates.
    editor.SetZoomFactor(100);
    TDibGraphic image;
    image.NewImage(200, 100, ifTrueColor, nullptr, 96, 96);
    image.Fill(CWhiteRgb);
    for (int y = 0; y < 100; ++y)
        image.SetRGB(25, y, CBlackRgb); // a black column under the highlight
    TRectangleMark* highlight = editor.AddRectangle();
    // Colours are written with red in the low byte, so 0x00FFFF reads back as (255, 255, 0) and
    // 0x0000FF as (255, 0, 0).
    highlight->SetColor(0x00FFFF); // yellow
    highlight->SetMarkRect(Rect(10, 10, 40, 40));
    TRectangleMark* box = editor.AddRectangle();
    box->SetHightLight(false);
    box->SetColor(0x0000FF); // red, opaque
    box->SetMarkRect(Rect(20, 50, 30, 60));
    TStickNoteMark* note = editor.AddStickNote();
    note->SetText("");
    note->SetMarkRect(Rect(100, 10, 180, 90));
    TLineMark* line = editor.AddLine();
    line->SetOrientation(loTLBR);
    line->SetLineSize(1);
    line->SetMarkRect(Rect(50, 50, 90, 90));
    TRectangleMark* hidden = editor.AddRectangle();
    hidden->SetMarkRect(Rect(0, 90, 10, 100));
    hidden->SetHightLight(false);
    hidden->SetMarkVisible(false);

    editor.BurnIn(image.Canvas());
    EXPECT_EQ(image.GetRGB(15, 15), MakeRgb(255, 255, 0));  // white under the highlight turns yellow
    EXPECT_EQ(image.GetRGB(25, 15), CBlackRgb);             // black shows through it
    EXPECT_EQ(image.GetRGB(25, 55), MakeRgb(255, 0, 0));    // the opaque box covers it
    EXPECT_EQ(image.GetRGB(120, 30), MakeRgb(255, 255, 0)); // the note
    // (179, 89) is the last pixel inside the note's rectangle (100, 10, 180, 90), where its shadow
    // is drawn.
    EXPECT_EQ(image.GetRGB(179, 89), CBlackRgb);            // its shadow
    EXPECT_EQ(image.GetRGB(70, 70), MakeRgb(0, 0, 128));    // the navy line
    // (85, 55) lies inside the line's rectangle but off its top-left to bottom-right diagonal, so
    // the pixel stays white. (70, 70) lies on that diagonal.
    EXPECT_EQ(image.GetRGB(85, 55), CWhiteRgb);             // the line's key colour is transparent
    EXPECT_EQ(image.GetRGB(5, 95), CWhiteRgb);              // hidden marks are not burnt
}

// Burning a lime mark onto a black-and-white page turns the page into true colour. The marks are
// then gone from the view, so its annotations string is empty. (2, 2) lies outside the default
// rectangle, which starts at (5, 5).
TEST(Annotations, BurningThroughTheViewMakesATrueColourImage) {
    TImageScrollBox view;
    view.resize(300, 300);
    view.show();
    TDibGraphic page;
    page.NewImage(200, 200, ifBlackWhite, nullptr, 200, 200);
    page.Fill(CWhiteRgb);
    view.SetGraphic(page);
    view.SetMouseMode(mmAnnotate);
    view.AddRectangle(); // highlight, lime, at (5, 5)-(200, 200)
    view.BurnAnnotations();
    EXPECT_EQ(view.GetGraphic().ImageFormat(), ifTrueColor);
    EXPECT_EQ(view.GetGraphic().GetRGB(50, 50), MakeRgb(0, 255, 0));
    EXPECT_EQ(view.GetGraphic().GetRGB(2, 2), CWhiteRgb);
    EXPECT_EQ(view.GetAnnotations(), "");
}

// Sends a press and then a release at the widget-local point. The release carries NoButton because
// no button is still held after it.
void Click(QWidget* w, int x, int y) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), w->mapToGlobal(QPointF(x, y)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

TEST(AnnotationHandler, ClickingSelectsDeletingForgets) {
    TImageScrollBox view;
    view.resize(400, 400);
    view.show();
    view.SetGraphic(*Picture(300, 300));
    view.SetMouseMode(mmAnnotate);
    view.AddNote();
    view.AddLine();
    auto* handler = dynamic_cast<TAnnotationMouseHandler*>(view.GetMouseHandler());
    ASSERT_NE(handler, nullptr);
    TGenericMark* note = handler->Editor().GetVisualMark(0);
    TGenericMark* line = handler->Editor().GetVisualMark(1);
    Click(note, 3, 3);
    EXPECT_TRUE(note->GetEditMode());
    EXPECT_FALSE(line->GetEditMode());
    ASSERT_NE(note->Resizer(), nullptr);
    // The selected mark's resizer frame draws its boxes in 0xFF0000.
    EXPECT_EQ(note->Resizer()->GetBoxColor(), 0xFF0000);
    Click(line, 20, 20);
    EXPECT_FALSE(note->GetEditMode());
    EXPECT_TRUE(line->GetEditMode());
    Click(view.ImageControl(), 250, 250); // the image: nothing is selected
    EXPECT_FALSE(line->GetEditMode());
    EXPECT_EQ(handler->SelectedMark(), nullptr);

    // The note is selected again before deleting, so the deletion removes the note and leaves one
    // mark. Nothing is then selected, so PropertiesDialog never reaches ShowModal, and the stub
    // keeps a real modal dialog from opening.
    Click(note, 3, 3);
    handler->DeleteAnnotation();
    EXPECT_EQ(handler->Editor().GetCount(), 1);
    int shown = 0;
    handler->ShowModal = [&](TAnnotationsPropertyDialog&) { return ++shown; };
    handler->PropertiesDialog();
    EXPECT_EQ(shown, 0);

    // Moving a selected mark with its frame changes its rectangle in image pixels.
    Click(line, 20, 20);
    TControlResizer* frame = line->Resizer();
    const TRect before = line->GetMarkRect();
    // The drag moves by (30, 20) from the press point, and the same offset is added to all four
    // edges of the mark's rectangle.
    frame->MovePress(10, 10);
    frame->MoveDrag(40, 30);
    frame->MoveRelease(40, 30);
    EXPECT_EQ(line->GetMarkRect(),
              Rect(before.Left + 30, before.Top + 20, before.Right + 30, before.Bottom + 20));
    EXPECT_TRUE(line->GetChanged());
}

// The frame is the target grown by 5 on each side, so (100, 100, 50, 40) becomes (95, 95, 60, 50).
// Its 5 x 5 handles sit on the frame's corners and edge midpoints; for example, the right handle's
// top is 95 + 25 - 3 = 117.
TEST(ControlResizer, HandlesAndResizingLimits) {
    QWidget parent;
    parent.resize(400, 400);
    QWidget target(&parent);
    target.setGeometry(100, 100, 50, 40);
    parent.show();
    TControlResizer resizer(&parent);
    resizer.show();
    resizer.SetTargetControl(&target);
    EXPECT_EQ(resizer.Bounds(), Bounds(95, 95, 60, 50));
    EXPECT_EQ(resizer.HandleBounds(TControlResizer::hTopLeft), Bounds(93, 93, 5, 5));
    EXPECT_EQ(resizer.HandleBounds(TControlResizer::hBottomRight), Bounds(152, 142, 5, 5));
    EXPECT_EQ(resizer.HandleBounds(TControlResizer::hRight), Bounds(152, 117, 5, 5));
    ASSERT_NE(resizer.Handle(TControlResizer::hTop), nullptr);
    EXPECT_EQ(resizer.Handle(TControlResizer::hTop)->geometry(), QRect(122, 93, 5, 5));

    TRect resized;
    resizer.OnResized = [&](QObject*, const TRect&, const TRect& n) { resized = n; };
    // Pressing at (2, 2) and releasing at (22, 12) moves the bottom-right corner by (20, 10). The
    // frame ends at (175, 155) and the target grows to 70 x 50.
    resizer.ResizePress(TControlResizer::hBottomRight, 2, 2);
    resizer.ResizeRelease(22, 12);
    EXPECT_EQ(resizer.Bounds(), Rect(95, 95, 175, 155));
    EXPECT_EQ(target.geometry(), QRect(100, 100, 70, 50));
    EXPECT_EQ(resized, resizer.Bounds());
    // Dragging the top-left handle past the opposite corner ends at the minimum size.
    resizer.ResizePress(TControlResizer::hTopLeft, 2, 2);
    resizer.ResizeDrag(500, 500);
    EXPECT_EQ(resizer.FeedbackRect(), Rect(167, 147, 175, 155));
    resizer.ResizeRelease(500, 500);
    EXPECT_EQ(resizer.Bounds(), Rect(167, 147, 175, 155));
    EXPECT_EQ(resizer.FeedbackRect(), TRect{});
    // The right handle only widens.
    resizer.ResizePress(TControlResizer::hRight, 2, 2);
    resizer.ResizeRelease(32, 50);
    EXPECT_EQ(resizer.Bounds(), Rect(167, 147, 205, 155));
}

// SetValues fills the controls from a mark and chooses the tab for its kind, while GetValues
// writes the edited controls back. A new rectangle's pen shows 4, and a new note's text shows
// "Stick Note".
TEST(AnnotationDialog, ValuesGoInAndComeOut) {
    TAnnotationsEditor editor;
    TAnnotationsPropertyDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Annotation Properties");

    TRectangleMark* rect = editor.AddRectangle();
    rect->SetMarkRect(Rect(10, 20, 110, 70));
    dialog.SetValues(*rect);
    EXPECT_EQ(dialog.EditLeft->text(), "10");
    EXPECT_EQ(dialog.EditBottom->text(), "70");
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.TabSheetRectangle);
    EXPECT_EQ(dialog.EditRectanglePen->text(), "4");
    dialog.EditRight->setText("150");
    dialog.EditRectanglePen->setText("9");
    dialog.SetShapeColor(0x0000FF);
    dialog.GetValues(*rect);
    EXPECT_EQ(rect->GetMarkRect(), Rect(10, 20, 150, 70));
    EXPECT_EQ(rect->GetLineSize(), 9);
    EXPECT_EQ(rect->GetColor(), 0x0000FF);

    TStickNoteMark* note = editor.AddStickNote();
    note->Font().SetStyle(fsBold | fsItalic);
    dialog.SetValues(*note);
    EXPECT_EQ(dialog.EditFont->text(), "Arial, 12, Bold, Italic");
    EXPECT_EQ(dialog.MemoText->toPlainText(), "Stick Note");
    dialog.MemoText->setPlainText("changed");
    dialog.GetValues(*note);
    EXPECT_EQ(note->GetText(), "changed");

    TLineMark* line = editor.AddLine();
    dialog.SetValues(*line);
    EXPECT_EQ(dialog.LineIndex(), int(loTLBR));
    dialog.SetLineIndex(loRight);
    dialog.GetValues(*line);
    EXPECT_EQ(line->GetOrientation(), loRight);

    // Pictures larger than the mark are made to fit it; smaller ones are kept as they are.
    TImageMark* image = editor.AddImage();
    image->SetMarkRect(Rect(10, 10, 200, 200));
    // The mark's rectangle is 190 x 190, so a 1000 x 800 picture is stored as 190 x 190, while a
    // 100 x 100 one stays as it is. SetValues runs first on each pass so the dialog starts from
    // the mark's current state.
    for (const auto& [w, h, ew, eh] : {std::tuple{1000, 800, 190, 190}, {100, 100, 100, 100}}) {
        dialog.SetValues(*image);
        dialog.SetPicture(Picture(w, h).get());
        dialog.GetValues(*image);
        TDibGraphic stored;
        stored.AssignFromDib(image->GetDIBHandle().data(), image->GetDIBHandle().size());
        EXPECT_EQ(stored.Width(), ew);
        EXPECT_EQ(stored.Height(), eh);
    }
    dialog.ButtonClearClick();
    dialog.GetValues(*image);
    EXPECT_TRUE(image->GetDIBHandle().empty());

    dialog.SetValues(*rect);
    dialog.EditTop->setText("");
    // An empty edge field cannot be converted, so GetValues throws EConvertError.
    EXPECT_THROW(dialog.GetValues(*rect), EConvertError);
    EXPECT_EQ(AnnotationPictureFilter().substr(0, 19), "All (*.pbm *.pgm *.");
}

} // namespace
} // namespace kx
