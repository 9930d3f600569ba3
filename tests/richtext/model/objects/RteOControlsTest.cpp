/*
 * Checks the form-control objects (check box, combo box, edit, memo and shape) through their value
 * setters, copies, HTML writing and reading, and painting. Html writes an object's HTML into a
 * string stream. Copy clones through CreateCopy and casts back to the concrete type. HTML reading
 * follows the reader's order: ReadHTMLCodeStart gets the opening tag with the fake reader's
 * parameters, then ReadHTMLCodeChar gets content and ReadHTMLCodeProp gets inner tags, returning
 * false at the element's end tag.
 */
#include "richtext/model/objects/RteOControls.h"

#include "richtext/model/objects/RteObjectRegistry.h"

#include "platform/core/Stream.h"

#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace kx;
using kx::test::FilledImage;

namespace {

std::string Html(TRteObject& o) {
    TStringStream s;
    o.WriteHTMLCode(s, "");
    return s.DataString();
}

template <class T> std::unique_ptr<T> Copy(T& o) {
    // dynamic_cast yields null if the clone has another type, which the callers' ASSERT_TRUE
    // catches.
    return std::unique_ptr<T>(dynamic_cast<T*>(o.CreateCopy(nullptr)));
}

} // namespace

TEST(RteOControls, CheckBoxValues) {
    TRteOCheckBox box(nullptr);
    EXPECT_EQ(box.GetAlignment(), taLeftJustify);
    EXPECT_TRUE(box.WindowControlObject);
    // Checked values are yes in any case, 1, .t., X, ja and True; 0, no, empty and jaja are not,
    // so ja counts only as the whole value.
    for (const char* on : {"yes", "YES", "1", ".t.", "X", "ja", "True"}) {
        box.SetCaptionAndValue("Paid", on);
        EXPECT_TRUE(box.GetChecked()) << on;
        EXPECT_EQ(box.GetCheckbox()->Caption(), "Paid");
        EXPECT_EQ(box.GetText(), on);
    }
    for (const char* off : {"0", "no", "", "jaja"}) {
        box.SetCaptionAndValue("Paid", off);
        EXPECT_FALSE(box.GetChecked()) << off;
    }
    box.SetChecked(true);
    box.SetAlignment(taRightJustify);
    box.SetText("Agreed");
    auto copy = Copy(box);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->GetChecked());
    EXPECT_EQ(copy->GetAlignment(), taRightJustify);
    EXPECT_EQ(copy->GetText(), "Agreed");

    box.SetObjName("ok");
    // The TEXT attribute carries the text set by SetText; the caption is not written.
    EXPECT_EQ(Html(box), "<INPUT NAME=\"ok\" TYPE=CHECKBOX TEXT=\"Agreed\"></INPUT>");
    kx::test::TFakeHtmlReader reader;
    // The values keep their quotes as the tag holds them; the object strips them when it reads the
    // values.
    reader.Params = {{"NAME", "\"agree\""}, {"TEXT", "\"Terms\""}};
    TRteOCheckBox read(nullptr);
    EXPECT_TRUE(read.ReadHTMLCodeStart("input", reader));
    EXPECT_EQ(read.GetObjName(), "agree");
    EXPECT_EQ(read.GetText(), "Terms");
    // Reading the tag also gives the box a HeightTW of 300.
    EXPECT_EQ(read.HeightTW, 300);
    // Inner tags such as B are accepted, and only the /input end tag returns false.
    EXPECT_TRUE(read.ReadHTMLCodeProp("B", reader));
    EXPECT_FALSE(read.ReadHTMLCodeProp("/input", reader));

    // Painted: a filled square for a checked box, at the left with the text after it.
    QImage image = FilledImage(120, 20);
    TCanvas canvas(&image);
    copy->SetColor(clWhite);
    copy->PaintTo(canvas, Rect(0, 0, 120, 20));
    canvas.Release();
    EXPECT_EQ(image.pixel(8, 8), qRgb(0, 0, 0));
    copy->SetChecked(false);
    copy->PaintTo(canvas, Rect(0, 0, 120, 20));
    canvas.Release();
    // Pixel 8,8 lies in the box, black while checked and white once unchecked, while x=1 stays
    // black in both paintings.
    EXPECT_EQ(image.pixel(8, 8), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 8), qRgb(0, 0, 0));
}

TEST(RteOControls, ComboBoxValues) {
    TRteOComboBox combo(nullptr);
    combo.GetCombo()->SetItems({"a", "b", "c"});
    // b matches item 1 and selects it.
    combo.SetCaptionAndValue("", "b");
    EXPECT_EQ(combo.GetItemIndex(), 1);
    combo.SetItemIndex(-1);
    combo.SetCaptionAndValue("", "a"); // index 0 only sets the text
    EXPECT_EQ(combo.GetItemIndex(), -1);
    EXPECT_EQ(combo.GetText(), "a");
    // With csDropDownList the value selects its matching item (c at index 2), and an unknown value
    // gives -1.
    combo.SetComboboxStyle(csDropDownList);
    combo.SetCaptionAndValue("", "c");
    EXPECT_EQ(combo.GetItemIndex(), 2);
    combo.SetCaptionAndValue("", "zz");
    EXPECT_EQ(combo.GetItemIndex(), -1);
    EXPECT_EQ(combo.CurrentExt(), "TXT");

    // Items, style and selection travel with the object.
    combo.SetItemIndex(1);
    auto copy = Copy(combo);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetCombo()->Items(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(copy->GetComboboxStyle(), csDropDownList);
    EXPECT_EQ(copy->GetItemIndex(), 1);
    EXPECT_EQ(copy->GetText(), "b");

    combo.SetObjName("size");
    // Each OPTION is followed by LF CR, and the combo writes TYPE=text.
    EXPECT_EQ(Html(combo),
              "<SELECT NAME=\"size\" TYPE=text><OPTION>a\n\r<OPTION>b\n\r<OPTION>c\n\r</SELECT>");

    // Read from a SELECT element: each OPTION starts an item, characters fill it.
    kx::test::TFakeHtmlReader reader;
    reader.Params = {{"NAME", "\"colour\""}};
    TRteOComboBox read(nullptr);
    read.GetCombo()->SetItems({"old"});
    // Starting a SELECT discards the old items.
    ASSERT_TRUE(read.ReadHTMLCodeStart("SELECT", reader));
    EXPECT_TRUE(read.GetCombo()->Items().empty());
    read.ReadHTMLCodeChar(U'x', reader); // before the first option: nowhere
    for (const std::u32string option : {U"red", U"gr\u00fcn"}) {
        EXPECT_TRUE(read.ReadHTMLCodeProp("option", reader));
        for (char32_t ch : option)
            read.ReadHTMLCodeChar(ch, reader);
    }
    EXPECT_FALSE(read.ReadHTMLCodeProp("/SELECT", reader));
    EXPECT_EQ(read.GetObjName(), "colour");
    // Characters arrive as UTF-32 and are stored as UTF-8: ü becomes the two bytes C3 BC.
    EXPECT_EQ(read.GetCombo()->Items(), (std::vector<std::string>{"red", "gr\xc3\xbcn"}));

    // The embedded combo box keeps its height and sits at the bottom of its rectangle.
    TRteEmbeddedComboBox box(nullptr);
    ASSERT_EQ(box.Height(), 21);
    // In a 30-pixel rectangle the combo stays 21 high and its top moves down by 9 (100 + 30 − 21 =
    // 109). A 15-pixel rectangle is shorter than 21, so the box takes all of it.
    box.SetBounds(5, 100, 80, 30);
    EXPECT_EQ(box.Top(), 109);
    EXPECT_EQ(box.Height(), 21);
    box.SetBounds(5, 100, 80, 15);
    EXPECT_EQ(box.Top(), 100);
    EXPECT_EQ(box.Height(), 15);
}

TEST(RteOControls, EditAndMemo) {
    TRteOEdit edit(nullptr);
    edit.SetObjName("name");
    edit.SetCaptionAndValue("Name", "Bob");
    EXPECT_EQ(edit.GetEdit()->Text(), "Bob");
    EXPECT_EQ(Html(edit), "<INPUT NAME=\"name\" TYPE=text TEXT=\"Bob\"></INPUT>");
    // The stream holds a NUL after Alice, and the loaded text ends at that NUL.
    TStringStream value(std::string("Alice\0rest", 10));
    edit.LoadFromStream(value);
    EXPECT_EQ(edit.GetText(), "Alice");
    EXPECT_EQ(edit.GetFilter(), "Textfiles (*.TXT)|*.TXT");
    kx::test::TFakeHtmlReader reader;
    reader.Params = {{"NAME", "\"city\""}, {"VALUE", "\"Oslo\""}};
    // For an INPUT the edit takes its name from NAME and its text from VALUE.
    EXPECT_FALSE(edit.ReadHTMLCodeStart("INPUT", reader));
    EXPECT_EQ(edit.GetObjName(), "city");
    EXPECT_EQ(edit.GetText(), "Oslo");

    TRteOMemo memo(nullptr);
    memo.SetWidthTW(2800);
    memo.SetHeightTW(1120);
    memo.Font().SetSize(10);
    memo.SetObjName("notes");
    memo.SetCaptionAndValue("", "one\r\ntwo");
    // With a 10-point font, 2800 by 1120 is written as 40 columns and 4 rows, and reading ROWS=4
    // COLS=40 below gives the same size back. Each line ends with CR LF inside the TEXTAREA.
    EXPECT_EQ(Html(memo), "<TEXTAREA NAME=\"notes\" ROWS=4 COLS=40\">one\r\ntwo\r\n</TEXTAREA>");
    // A font size below 1 counts as 10 points.
    memo.Font().SetHeight(0);
    EXPECT_EQ(Html(memo).substr(0, 37), "<TEXTAREA NAME=\"notes\" ROWS=4 COLS=40");
    auto copy = Copy(memo);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetMemo()->Lines(), (std::vector<std::string>{"one", "two"}));

    TRteOMemo read(nullptr);
    read.Font().SetSize(10);
    reader.Params = {{"NAME", "\"text\""}, {"ROWS", "4"}, {"COLS", "40"}};
    ASSERT_TRUE(read.ReadHTMLCodeStart("textarea", reader));
    // A TEXTAREA switches the reader to verbatim so that line feeds reach ReadHTMLCodeChar; its
    // end tag switches verbatim off again.
    EXPECT_TRUE(reader.Verbatim);
    EXPECT_EQ(read.WidthTW, 2800);
    EXPECT_EQ(read.HeightTW, 1120);
    for (char32_t ch : std::u32string(U"a b\nc"))
        read.ReadHTMLCodeChar(ch, reader);
    EXPECT_TRUE(read.ReadHTMLCodeProp("B", reader));
    EXPECT_FALSE(read.ReadHTMLCodeProp("/TEXTAREA", reader));
    EXPECT_FALSE(reader.Verbatim);
    // The line feed splits the lines, and the B tag adds no text.
    EXPECT_EQ(read.GetMemo()->Lines(), (std::vector<std::string>{"a b", "c"}));

    // Painted line by line while the lines fit.
    QImage image = FilledImage(100, 60, Qt::red);
    TCanvas canvas(&image);
    read.SetColor(clWhite);
    read.PaintTo(canvas, Rect(0, 0, 100, 60));
    canvas.Release();
    // The red image turning white at 90,55 shows the white Color painted down to the rectangle's
    // lower right.
    EXPECT_EQ(image.pixel(90, 55), qRgb(255, 255, 255));
}

TEST(RteOControls, ShapeGeometry) {
    TRteOShape shape(nullptr);
    shape.SetShape(stSquare);
    shape.SetColor(clRed);
    TPen pen;
    pen.SetWidth(1);
    shape.SetPen(pen);
    QImage image = FilledImage(100, 60);
    {
        TCanvas canvas(&image);
        shape.PaintTo(canvas, Rect(0, 0, 100, 60));
    }
    // In a 100 by 60 rectangle the square is 60 wide and centred: columns 20 and 79 are its black
    // pen and 50 its white inside. Columns 19 and 80, outside the square, show the red Color.
    EXPECT_EQ(image.pixel(19, 30), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(20, 30), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 30), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(79, 30), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(80, 30), qRgb(255, 0, 0));

    // Pen, brush, shape and caption travel with the object.
    TBrush brush;
    brush.SetColor(clYellow);
    brush.SetStyle(bsCross);
    shape.SetBrush(brush);
    pen.SetColor(clBlue);
    pen.SetWidth(3);
    shape.SetPen(pen);
    shape.SetShape(stEllipse);
    shape.Caption = "Stop";
    auto copy = Copy(shape);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetShape(), stEllipse);
    EXPECT_EQ(copy->GetPen().Color(), clBlue);
    EXPECT_EQ(copy->GetPen().Width(), 3);
    EXPECT_EQ(copy->GetBrush().Color(), clYellow);
    EXPECT_EQ(copy->GetBrush().Style(), bsCross);
    // The Color set before the copy also survives the copy.
    EXPECT_EQ(copy->GetColor(), clRed);
    EXPECT_EQ(copy->Caption, "Stop");
}
