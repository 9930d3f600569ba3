/*
 * Form objects of the rich-text document: a drawn shape, and an edit, combo box, check box and
 * memo, each backed by an embedded control. Each control object makes its control in its
 * constructor, and AdoptControl tags it, parks it off to the left and routes its change events to
 * the object. On screen, PaintWindow hands the control the object's handlers, font and colour,
 * moves it into the editor window and gives it screen bounds. Paint on a plain canvas draws the
 * text itself, and the edit and combo box hide their control first. Items and memo lines stream as
 * CR LF text after the properties. HTML is read through ReadHTMLCodeStart, then ReadHTMLCodeProp
 * for each later tag and ReadHTMLCodeChar for each character.
 */
#include "richtext/model/objects/RteOControls.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/RteStrings.h"

#include "platform/core/Arith.h"
#include "platform/core/Convert.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>

namespace kx {

// A value that also counts as checked in SetCaptionAndValue, compared ignoring case. It sits
// beside the fixed list there and can be changed at run time.
std::string RteCheck_TrueValue = "JA";

namespace {

// Pixels per inch for converting the control's pixel size to twips at 1440 per inch. For example,
// a height of 21 pixels gives MulDiv(21, 1440, 96) = 315 twips.
constexpr int Ppi = 96;
const std::string Q = "\"";

void Put(TStream& stream, const std::string& text) {
    stream.WriteBuffer(text.data(), std::int64_t(text.size()));
}

// Reads from the current position to the end. A short read shrinks the string, and a negative
// count leaves it empty.
std::string RestOf(TStream& stream) {
    const std::int64_t left = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    std::string data(std::size_t(left), '\0');
    data.resize(std::size_t(std::max<std::int64_t>(0, stream.Read(data.data(), left))));
    return data;
}

// The lines of a text as a string list reads them.
std::vector<std::string> LinesOf(const std::string& text) {
    // An ownerless memo serves only to split lines, so they match TEmbeddedMemo::Lines. It never
    // gets a parent, so no widget is made.
    TEmbeddedMemo splitter(nullptr);
    splitter.SetText(text);
    return splitter.Lines();
}

// Every line ends with CR LF, as in TEmbeddedMemo::SetLines, so an empty list gives an empty
// string.
std::string LinesText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Tags compare ignoring case, so "/select" also matches a closing SELECT tag written in capitals.
bool SameTag(const std::string& a, const char* b) {
    return CompareText(a, b) == 0;
}

// Turns one code point into its UTF-8 bytes, for item or memo text that is read one character at a
// time.
std::string Utf8(char32_t ch) {
    return QString::fromUcs4(&ch, 1).toStdString();
}

} // namespace

// ---- shape ----------------------------------------------------------------------------------------------

TRteOShape::TRteOShape(TComponent* owner) : TRteObject(owner) {
    // Changing the pen or the brush repaints the object.
    FBrush.OnChange = [this] { Update(); };
    FPen.OnChange = [this] { Update(); };
}

// Setting the same shape returns early and skips the repaint.
void TRteOShape::SetShape(TShapeType value) {
    if (FShape == value)
        return;
    FShape = value;
    Update();
}

void TRteOShape::Paint() {
    UpdateBoundCanvas();
    if (!Canvas)
        return;
    TCanvas& c = *Canvas;
    const TRect r = Bounds;
    // The background takes the object's colour unless the shape is transparent.
    if (!Transparent) {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(GetColor());
        c.FillRect(r);
    }
    c.Pen.Assign(FPen);
    c.Brush.Assign(FBrush);
    const int w = FPen.Width();
    // The outline is inset by half the pen width and shrunk by the width less one, so the stroke
    // stays inside Bounds. For Bounds 0,0,100,60 and pen 3, x = y = 1, W = 98 and H = 58.
    int x = r.Left + w / 2, y = r.Top + w / 2;
    int W = r.Width() - w + 1, H = r.Height() - w + 1;
    // With pen width 0, W and H come out as the plain width and height of Bounds.
    if (w == 0) {
        --W;
        --H;
    }
    const int S = std::min(W, H);
    // The square kinds centre a side of min(W, H). Continuing the example, S = 58 and x moves by
    // 20 to 21.
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
        x += (W - S) / 2;
        y += (H - S) / 2;
        W = H = S;
    }
    switch (FShape) {
    case stRectangle:
    case stSquare:
        c.Rectangle(x, y, x + W, y + H);
        break;
    case stRoundRect:
    case stRoundSquare:
        // The corner radius is a quarter of the smaller side.
        c.RoundRect(x, y, x + W, y + H, S / 4, S / 4);
        break;
    case stEllipse:
    case stCircle:
        c.Ellipse(x, y, x + W, y + H);
        break;
    }
    if (!Caption.empty()) {
        c.Brush.SetStyle(bsClear);
        // The caption box is inset by half the width of an "A" on each side. The caption is drawn
        // on one line, centred, and cut with an ellipsis.
        const int a = c.TextWidth("A") / 2;
        TRect box = Rect(x + a, y, x + W - a, y + H);
        c.DrawText(QString::fromStdString(Caption), box,
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
}

// ---- the common part of the control objects ---------------------------------------------------------------

void TRteOControlObject::AdoptControl(TEmbeddedControl* control, bool hide) {
    // Left at -1000 keeps the control off the visible area until PaintWindow gives it screen
    // bounds. Exit and change are routed to the object here, and a subclass that wants another
    // change event replaces them afterwards, as the check box does.
    FControl = control;
    control->TagObject = this;
    WindowControlObject = true;
    control->SetBounds(-1000, control->Top(), control->Width(), control->Height());
    if (hide)
        control->Hide();
    control->OnExit = [this](QObject* sender) { OnExit(sender); };
    control->OnChange = [this](QObject* sender) { DoChange(sender); };
}

// Compares all four sides. The combo box overrides this and ignores the height.
bool TRteOControlObject::BoundsDiffer(const TRect& r) const {
    return FControl->Left() != r.Left || FControl->Top() != r.Top || FControl->Width() != r.Width() ||
           FControl->Height() != r.Height();
}

void TRteOControlObject::PaintWindow() {
    if (!FControl)
        return;
    UpdateBoundScreen();
    // The handlers are copied on every paint, so the control always carries the object's current
    // ones. Double click is handed over only when TakesDblClick allows it.
    FControl->OnMouseDown = OnMouseDown;
    FControl->OnMouseMove = OnMouseMove;
    FControl->OnMouseUp = OnMouseUp;
    FControl->OnClick = OnClick;
    if (TakesDblClick())
        FControl->OnDblClick = OnDblClick;
    FControl->SetFont(GetFont());
    FControl->SetColor(GetColor());
    // Reparenting drops the old widget in the control, so it is done only when the editor window
    // differs.
    if (TRteRTFTextIo* io = Io(); io && io->EditorWindow() && FControl->Parent() != io->EditorWindow())
        FControl->SetParent(io->EditorWindow());
    FControl->Show();
    const TRect r = ScreenBounds;
    // Equal bounds only repaint the widget, so it is not moved on every paint.
    if (BoundsDiffer(r))
        FControl->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    else
        FControl->Invalidate();
    RepaintControl();
}

void TRteOControlObject::HideWindow() {
    if (FControl)
        FControl->Hide();
}

void TRteOControlObject::PaintText(const TRect& r, int x, int y, const std::string& text) {
    // Fills with the object's colour. TextRect clips the text to r.
    TCanvas& c = *Canvas;
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(GetColor());
    c.TextRect(r, x, y, QString::fromStdString(text));
}

void TRteOControlObject::ReadNameAndText(TRteHTMLObjectReader& reader, std::string& text) {
    // A NAME parameter clears the incoming text, so only a TEXT parameter supplies it.
    if (const char* p = reader.TagParam("NAME")) {
        ObjName = RteGetString(p);
        text.clear();
    }
    if (const char* p = reader.TagParam("TEXT"))
        text = RteGetString(p);
    // The height is always set to 300 twips, which is 20 pixels at 96 pixels per inch.
    SetHeightTW(300);
}

void TRteOControlObject::ParentToEditor() {
    // Only an object that lies in a text with an editor window gets the editor as parent.
    if (TRteRTFTextIo* io = Io(); FControl && io && TextObj && io->EditorWindow())
        FControl->SetParent(io->EditorWindow());
}

// ---- edit -------------------------------------------------------------------------------------------------

TRteOEdit::TRteOEdit(TComponent* owner) : TRteOControlObject(owner) {
    AdoptControl(new TEmbeddedEdit(this), true);
}

// The caption is ignored; the value becomes the object's text and the control's text.
void TRteOEdit::SetCaptionAndValue(const std::string&, const std::string& value) {
    SetText(value);
    GetEdit()->SetText(value);
}

void TRteOEdit::SetText(const std::string& value) {
    Text = value;
    if (FControl)
        GetEdit()->SetText(value);
}

// A canvas paint hides the live control and draws the text one pixel in from the top-left corner.
void TRteOEdit::Paint() {
    if (!Canvas)
        return;
    if (FControl)
        FControl->Hide();
    PaintText(Bounds, Bounds.Left + 1, Bounds.Top + 1, Text);
}

// Reads bytes up to a NUL or the end of the stream. The NUL is consumed and not stored.
void TRteOEdit::LoadFromStream(TStream& stream) {
    Text.clear();
    char ch = 0;
    while (stream.Read(&ch, 1) == 1 && ch != 0)
        Text += ch;
}

std::string TRteOEdit::GetFilter() {
    return RteString(56520);
}

void TRteOEdit::WriteHTMLCode(TStream& stream, const std::string&) {
    // ObjName and Text are written unescaped between quotes, and the object's stream follows.
    Put(stream, "<INPUT NAME=" + Q + ObjName + Q + " TYPE=text TEXT=" + Q + Text + Q + ">");
    SaveToStream(stream);
    Put(stream, "</INPUT>");
}

bool TRteOEdit::ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) {
    if (!SameTag(tag, "INPUT"))
        return false;
    ReadNameAndText(reader, Text);
    // VALUE, when present, overrides TEXT.
    if (const char* p = reader.TagParam("VALUE"))
        Text = RteGetString(p);
    return false;
}

bool TRteOEdit::ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader&) {
    // Tags keep being read until the closing INPUT.
    return !SameTag(tag, "/INPUT");
}

// ---- combo box ----------------------------------------------------------------------------------

TRteOComboBox::TRteOComboBox(TComponent* owner) : TRteOControlObject(owner) {
    AdoptControl(new TRteEmbeddedComboBox(this), true);
}

void TRteOComboBox::SetCaptionAndValue(const std::string&, const std::string& value) {
    SetText(value);
    // In a drop-down list, a value not among the items gives -1, so SetItemIndex clears both the
    // selection and the text.
    const int i = GetCombo()->IndexOfItem(value);
    if (i > 0 || FStyle == csDropDownList) {
        FItemIndex = i;
        GetCombo()->SetItemIndex(i);
    } else {
        GetCombo()->SetText(value);
    }
}

std::string TRteOComboBox::GetText() {
    return GetCombo()->Text();
}

void TRteOComboBox::SetText(const std::string& value) {
    GetCombo()->SetText(value);
}

void TRteOComboBox::SetComboboxStyle(TComboBoxStyle value) {
    FStyle = value;
    GetCombo()->SetStyle(value);
    FStyleApplied = true;
}

int TRteOComboBox::GetItemIndex() {
    FItemIndex = GetCombo()->ItemIndex();
    return FItemIndex;
}

void TRteOComboBox::SetItemIndex(int value) {
    FItemIndex = value;
    // Read with the properties, before the items: LoadFromStream applies it then.
    if (value < int(GetCombo()->Items().size()))
        GetCombo()->SetItemIndex(value);
}

void TRteOComboBox::BeginWriting() {
    // Saves the index so that Written can put it back once writing is done.
    FSavedItemIndex = GetCombo()->ItemIndex();
}

void TRteOComboBox::Written() {
    GetCombo()->SetItemIndex(FSavedItemIndex);
}

int TRteOComboBox::ContentsWidth() {
    // Pixel size to twips; a width of 145 gives MulDiv(145, 1440, 96) = 2175.
    return MulDiv(GetCombo()->Width(), 1440, Ppi);
}

int TRteOComboBox::ContentsHeight() {
    return MulDiv(GetCombo()->Height(), 1440, Ppi);
}

void TRteOComboBox::Paint() {
    if (!Canvas)
        return;
    // A canvas paint hides the live control and draws the combo box's current text in its place.
    FControl->Hide();
    PaintText(Bounds, Bounds.Left + 1, Bounds.Top + 1, GetCombo()->Text());
}

void TRteOComboBox::LoadFromStream(TStream& stream) {
    // The index kept in FItemIndex is applied only when it is not negative, after the items have
    // replaced the old list.
    ParentToEditor();
    const int index = FItemIndex;
    GetCombo()->SetItems(LinesOf(RestOf(stream)));
    // The items come after the properties: the index read with them applies now.
    if (index >= 0)
        GetCombo()->SetItemIndex(index);
}

void TRteOComboBox::SaveToStream(TStream& stream) {
    Put(stream, LinesText(GetCombo()->Items()));
}

std::string TRteOComboBox::GetFilter() {
    return RteString(56520);
}

void TRteOComboBox::WriteHTMLCode(TStream& stream, const std::string&) {
    Put(stream, "<SELECT NAME=" + Q + ObjName + Q + " TYPE=text>");
    for (const std::string& item : GetCombo()->Items())
        Put(stream, "<OPTION>" + item + "\n\r");
    Put(stream, "</SELECT>");
}

bool TRteOComboBox::ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) {
    // Clears the items and sets the counter to -1, so the first OPTION raises it to 0. Returning
    // true keeps the reader passing later tags here.
    if (!SameTag(tag, "SELECT"))
        return false;
    std::string text = GetText();
    ReadNameAndText(reader, text);
    SetText(text);
    if (!GetCombo()->Items().empty())
        GetCombo()->ClearItems();
    FOptionCounter = -1;
    return true;
}

bool TRteOComboBox::ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader&) {
    if (SameTag(tag, "OPTION")) {
        // Each OPTION adds an empty item, which the following characters fill.
        GetCombo()->AddItem({});
        ++FOptionCounter;
    }
    return !SameTag(tag, "/select");
}

void TRteOComboBox::ReadHTMLCodeChar(char32_t ch, TRteHTMLObjectReader&) {
    // Characters before the first OPTION find no item (index -1), and AppendToItem drops them.
    GetCombo()->AppendToItem(FOptionCounter, Utf8(ch));
}

bool TRteOComboBox::BoundsDiffer(const TRect& r) const {
    // The height is left out, because the embedded combo box keeps its own height. Comparing it
    // would resize the control on every paint.
    return FControl->Left() != r.Left || FControl->Top() != r.Top || FControl->Width() != r.Width();
}

// ---- check box ----------------------------------------------------------------------------------

TRteOCheckBox::TRteOCheckBox(TComponent* owner) : TRteOControlObject(owner) {
    auto* box = new TEmbeddedCheckBox(this);
    // Left-justified puts the caption at the left and the box at the right edge.
    box->SetAlignment(taLeftJustify);
    AdoptControl(box, true);
    // The click is the check box's change.
    box->OnChange = nullptr;
    box->OnClick = [this](QObject* sender) { DoChange(sender); };
}

void TRteOCheckBox::SetCaptionAndValue(const std::string& caption, const std::string& value) {
    SetText(value);
    GetCheckbox()->SetCaption(caption);
    bool checked = false;
    // Any of these words, or RteCheck_TrueValue, ignoring case, checks the box. For example, "yes"
    // or "x" check it, while "0" or "" do not.
    for (const char* t : {"1", ".T.", "TRUE", "YES", "X"})
        checked = checked || CompareText(value, t) == 0;
    checked = checked || CompareText(value, RteCheck_TrueValue) == 0;
    SetChecked(checked);
}

void TRteOCheckBox::SetText(const std::string& value) {
    // The value is both Text and the caption. SetCaptionAndValue sets the caption after this, so
    // its caption parameter wins.
    Text = value;
    if (FControl)
        GetCheckbox()->SetCaption(value);
}

bool TRteOCheckBox::GetChecked() const {
    return GetCheckbox()->Checked();
}

void TRteOCheckBox::SetChecked(bool value) {
    GetCheckbox()->SetChecked(value);
}

TLeftRight TRteOCheckBox::GetAlignment() const {
    return GetCheckbox()->Alignment();
}

void TRteOCheckBox::SetAlignment(TLeftRight value) {
    GetCheckbox()->SetAlignment(value);
}

int TRteOCheckBox::ContentsHeight() {
    return MulDiv(GetCheckbox()->Height(), 1440, Ppi);
}

void TRteOCheckBox::Paint() {
    if (!Canvas)
        return;
    const TRect r = Bounds;
    // taRightJustify puts the box at the left and the text 16 pixels in. Otherwise the box sits 18
    // pixels from the right, for example at 92..106 when Right is 110.
    const bool boxLeft = GetAlignment() == taRightJustify;
    PaintText(r, boxLeft ? r.Left + 16 : r.Left + 1, r.Top + 1, Text);
    TCanvas& c = *Canvas;
    c.Pen.SetColor(clBlack);
    c.Pen.SetWidth(1);
    c.Pen.SetMode(pmCopy);
    c.Pen.SetStyle(psSolid);
    c.Brush.SetColor(clBlack);
    // The 14-pixel box is filled solid black when checked and left hollow when not.
    c.Brush.SetStyle(GetChecked() ? bsSolid : bsClear);
    const int b = boxLeft ? r.Left + 1 : r.Right - 18;
    c.Rectangle(b, r.Top + 1, b + 14, r.Top + 15);
}

void TRteOCheckBox::WriteHTMLCode(TStream& stream, const std::string&) {
    // The check mark is not in the tag; the object's stream follows it.
    Put(stream, "<INPUT NAME=" + Q + ObjName + Q + " TYPE=CHECKBOX TEXT=" + Q + Text + Q + "></INPUT>");
    SaveToStream(stream);
}

bool TRteOCheckBox::ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) {
    if (!SameTag(tag, "INPUT"))
        return false;
    ReadNameAndText(reader, Text);
    return true;
}

bool TRteOCheckBox::ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader&) {
    return !SameTag(tag, "/INPUT");
}

// ---- memo ---------------------------------------------------------------------------------------

TRteOMemo::TRteOMemo(TComponent* owner) : TRteOControlObject(owner) {
    // Unlike the other controls, the memo's control is not hidden on adoption.
    AdoptControl(new TEmbeddedMemo(this), false);
}

void TRteOMemo::SetCaptionAndValue(const std::string&, const std::string& value) {
    GetMemo()->SetText(value);
}

void TRteOMemo::Paint() {
    if (!Canvas)
        return;
    TCanvas& c = *Canvas;
    const TRect r = Bounds;
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(GetColor());
    c.FillRect(r);
    const int lineHeight = std::max(1, c.TextHeight("A"));
    c.Brush.SetStyle(bsClear);
    int top = r.Top;
    for (const std::string& line : GetMemo()->Lines()) {
        // Stops before a line would cross the bottom of Bounds. TextRect clips each line to
        // Bounds.
        if (top + lineHeight >= r.Bottom)
            break;
        c.TextRect(r, r.Left, top, QString::fromStdString(line));
        top += lineHeight;
    }
}

void TRteOMemo::LoadFromStream(TStream& stream) {
    ParentToEditor();
    GetMemo()->SetLines(LinesOf(RestOf(stream)));
}

void TRteOMemo::SaveToStream(TStream& stream) {
    Put(stream, LinesText(GetMemo()->Lines()));
}

std::string TRteOMemo::GetFilter() {
    return RteString(56520);
}

int TRteOMemo::HtmlFontSize() const {
    const int size = GetFont().Size();
    // A size below 1 counts as 10.
    return size < 1 ? 10 : size;
}

void TRteOMemo::WriteHTMLCode(TStream& stream, const std::string&) {
    const int size = HtmlFontSize();
    // Twips per row and column are size*28 and size*7. At size 10, a height of 2800 gives 10 rows
    // and a width of 1400 gives 20 columns. Integer division rounds down, and reading multiplies
    // back.
    const int rows = HeightTW / (size * 28);
    const int cols = WidthTW / (size * 7);
    Put(stream, "<TEXTAREA NAME=" + Q + ObjName + Q + " ROWS=" + std::to_string(rows) +
                    " COLS=" + std::to_string(cols) + Q + ">");
    SaveToStream(stream);
    Put(stream, "</TEXTAREA>");
}

bool TRteOMemo::ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) {
    if (!SameTag(tag, "TEXTAREA"))
        return false;
    const int size = HtmlFontSize();
    if (const char* p = reader.TagParam("NAME"))
        ObjName = RteGetString(p);
    if (const char* p = reader.TagParam("ROWS"))
        SetHeightTW(RteGetInt(p) * size * 28);
    if (const char* p = reader.TagParam("COLS"))
        SetWidthTW(RteGetInt(p) * size * 7);
    // The text is cleared so that the characters append from empty. Verbatim mode stays on until
    // ReadHTMLCodeProp meets the closing TEXTAREA tag.
    GetMemo()->SetText({});
    reader.SetVerbatim(true);
    return true;
}

bool TRteOMemo::ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader& reader) {
    if (SameTag(tag, "/TEXTAREA")) {
        reader.SetVerbatim(false);
        return false;
    }
    return true;
}

void TRteOMemo::ReadHTMLCodeChar(char32_t ch, TRteHTMLObjectReader&) {
    // Each character is appended to the memo text as UTF-8.
    GetMemo()->AppendText(Utf8(ch));
}

} // namespace kx
