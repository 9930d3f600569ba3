// The form control kinds: their creation from the element's attributes and style, their windows,
// state, submission lines, saved data and change events. Sizes and printed looks are in
// FormControlDraw.cpp.
#include "html/document/FormControls.h"
#include "platform/core/EventGuard.h"

#include "html/document/FormControlWindows.h"
#include "html/document/ImageObj.h"
#include "html/document/SectionList.h"
#include "html/styles/StyleValues.h"
#include "html/text/HtmlCharsets.h"
#include "platform/core/Convert.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Check boxes and radio buttons: saved data checks the control when it names its value, and a
// checked control submits its name and value.
bool CheckedSubmission(const TFormControlObj& ctl, bool checked, int index, std::string& s) {
    // One line, and only at index 0 of a checked control: name "opt" and value "on" give "opt=on".
    if (index != 0 || !checked)
        return false;
    s = ctl.FName + "=" + ctl.Value;
    return true;
}

void FireChange(TFormControlObj& ctl) {
    TSectionList* root = ctl.MasterList;
    // Without a document root or an ObjectChange handler no change is reported.
    if (root && root->ObjectChange)
        root->ObjectChange(root->EventSender(), &ctl, ctl.OnChangeMessage);
}

// The style's font, and whether the style draws a border of its own (then the window has none).
void TakeStyle(TFormControlObj& ctl, TProperties& prop) {
    // The control font changes only when the style gives one.
    if (auto font = prop.GetFont())
        ctl.ControlFont = *font;
    // OwnBorder is set when the style draws no border, and then the window shows its own frame.
    ctl.OwnBorder = prop.GetBorderStyle() == bssNone;
}

QString ToQString(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// Lines ending with CR LF as the platform's text with LF, and back.
std::u16string WithoutCR(std::u16string s) {
    std::erase(s, u'\r');
    return s;
}

std::u16string WithCRLF(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        // A CR goes before each LF: "a\nb" becomes "a\r\nb".
        if (c == u'\n')
            out += u'\r';
        out += c;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Image

TImageFormControlObj::TImageFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l)
    : TFormControlObj(aMasterList, position, l) {
    auto button = std::make_unique<QPushButton>();
    QObject::connect(button.get(), &QPushButton::clicked, [this] { GuardEvent([this] { ImageClick(); }); });
    InitWindow(std::move(button), 1, 1);
}

void TImageFormControlObj::ProcessProperties(TProperties& prop) {
    TFormControlObj::ProcessProperties(prop);
    // Without an image only the base properties apply; sizes pass to the image only when positive.
    if (!MyImage)
        return;
    if (FHeight > 0)
        MyImage->SpecHeight = FHeight;
    if (FWidth > 0)
        MyImage->SpecWidth = FWidth;
    MyImage->ObjAlign = VertAlign;
}

void TImageFormControlObj::ImageClick() {
    if (QWidget* window = GetControl(); window && window->isEnabled())
        window->setFocus();
    FormControlClick();
    // The click point becomes the submitted position before the form is submitted, because
    // GetSubmission reads XPos and YPos.
    XPos = XTmp;
    YPos = YTmp;
    if (!Disabled && MyForm)
        MyForm->SubmitTheForm("");
}

bool TImageFormControlObj::GetSubmission(int index, std::string& s) {
    // XPos -1 means no click. Index 0 gives x and index 1 gives y: name "map" and a click at 12,
    // 34 give "map.x=12" and "map.y=34"; unnamed, "x=12" and "y=34".
    if (XPos < 0 || index > 1)
        return false;
    const std::string prefix = FName.empty() ? std::string() : FName + ".";
    if (index == 0) {
        s = prefix + "x=" + IntToStr(XPos);
    } else {
        s = prefix + "y=" + IntToStr(YPos);
        // Clearing XPos after the y line means a later submission without a new click sends no
        // position.
        XPos = -1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Hidden

bool THiddenFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0)
        return false;
    s = FName + "=" + Value;
    return true;
}

void THiddenFormControlObj::SetData(int /*index*/, const std::string& v) {
    Value = v;
}

// ---------------------------------------------------------------------------------------------
// Edit

TEditFormControlObj::TEditFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                         const std::string& typ, TProperties& prop)
    : TFormControlObj(aMasterList, position, l) {
    CodePage = prop.CodePage;
    TakeStyle(*this, prop);
    if (const TAttribute* a = l.Find(SizeSy)) {
        // A whole number from 1 up is taken as is; otherwise a text before the separator that is
        // no number gives 20, and a text with no separator leaves EditSize as it was.
        if (a->IntValue >= 1) {
            EditSize = a->IntValue;
        } else {
            // "20, 1" and the like: the number before the first blank or comma.
            const std::size_t stop = a->Text.find_first_of(" ,");
            if (stop != std::string::npos)
                EditSize = StrToIntDef(a->Text.substr(0, stop), 20);
        }
    }
    if (const TAttribute* a = l.Find(MaxLengthSy))
        MaxLength = a->IntValue;
    // The type is matched without regard to ASCII case.
    Password = LowerAscii(typ) == "password";
    FText = Value;
    // The average character width is measured on the screen font and rounded; SetHeightWidth
    // multiplies it by EditSize.
    tmAveCharWidth = static_cast<int>(std::lround(QFontMetricsF(WindowFont(ControlFont)).averageCharWidth()));
    WantsKeyPress = true;
    ClickOnRelease = true;
    auto edit = std::make_unique<QLineEdit>();
    edit->setText(ToQString(Decoded(FText)));
    if (MaxLength > 0)
        edit->setMaxLength(MaxLength);
    if (Password)
        edit->setEchoMode(QLineEdit::Password);
    edit->setFrame(OwnBorder);
    // textEdited fires only for the user's edits, not for setText, so FText follows typing.
    QObject::connect(edit.get(), &QLineEdit::textEdited,
                     [this](const QString& text) { FText = Encoded(text.toStdU16String()); });
    InitWindow(std::move(edit), 120, 20);
}

QLineEdit* TEditFormControlObj::Edit() const {
    return static_cast<QLineEdit*>(GetControl());
}

void TEditFormControlObj::SetText(const std::string& text) {
    FText = text;
    if (QLineEdit* edit = Edit()) {
        // FText is set first; the window's signals stay blocked while its text changes.
        const QSignalBlocker block(edit);
        edit->setText(ToQString(Decoded(text)));
    }
}

bool TEditFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0)
        return false;
    s = FName + "=" + FText;
    return true;
}

void TEditFormControlObj::DoOnChange() {
    // A change is reported only when the text differs from SavedText.
    if (FText != SavedText)
        FireChange(*this);
}

// ---------------------------------------------------------------------------------------------
// Button

TButtonFormControlObj::TButtonFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                             const std::string& typ, TProperties& prop)
    : TFormControlObj(aMasterList, position, l) {
    CodePage = prop.CodePage;
    TakeStyle(*this, prop);
    // Buttons always use the window's frame, whatever the style says.
    OwnBorder = true;
    const std::string t = LowerAscii(typ);
    // Submit, reset and plain buttons get a default caption when the value is empty; a file button
    // gets the caption Browse... and loses its value, name and id.
    if (t == "submit") {
        Which = Submit;
        if (Value.empty())
            Value = "Submit";
    } else if (t == "reset") {
        Which = ResetB;
        if (Value.empty())
            Value = "Reset";
    } else if (t == "file") {
        Which = Browse;
        Value.clear();
        FName.clear();
        FID.clear();
    } else {
        Which = Button;
        if (Value.empty())
            Value = "Button";
    }
    Caption = Which == Browse ? std::string("Browse...") : Value;
    auto button = std::make_unique<QPushButton>(ToQString(Decoded(Caption)));
    QObject::connect(button.get(), &QPushButton::clicked, [this] { GuardEvent([this] { ButtonClick(); }); });
    InitWindow(std::move(button), 75, 25);
}

QPushButton* TButtonFormControlObj::PushButton() const {
    return static_cast<QPushButton*>(GetControl());
}

void TButtonFormControlObj::ButtonClick() {
    // The click event comes before the action in every case.
    FormControlClick();
    switch (Which) {
    case ResetB:
        if (MyForm)
            MyForm->ResetControls();
        break;
    case Submit:
        if (MyForm)
            MyForm->SubmitTheForm(FName.empty() ? std::string() : FName + "=" + Value);
        break;
    case Browse:
        // Browsing needs a FileBrowse handler and a linked edit with a window; the handler gets
        // the edit's text, may replace it, and the edit takes whatever comes back.
        if (MasterList && MasterList->FileBrowse && MyEdit && MyEdit->Edit()) {
            std::string s = MyEdit->Text();
            MasterList->FileBrowse(MasterList->EventSender(), MyEdit, s);
            MyEdit->SetText(s);
        }
        break;
    case Button:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Check box

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l)
    : TFormControlObj(aMasterList, position, l) {
    if (Value.empty())
        Value = "on";
    VertAlign = ABaseline;
    // IsChecked keeps the markup's initial state; FChecked follows the user.
    IsChecked = l.Find(CheckedSy) != nullptr;
    FChecked = IsChecked;
    auto box = std::make_unique<TFormCheckBox>(nullptr);
    box->setChecked(FChecked);
    QObject::connect(box.get(), &QCheckBox::clicked, [this](bool checked) {
        // FChecked takes the new state before the click event, so handlers see it.
        FChecked = checked;
        GuardEvent([this] { FormControlClick(); });
    });
    // Arrow keys go to the form's key handler with this control as source.
    box->OnKeyDown = [this](int key, TShiftState shift) {
        if (MyForm)
            MyForm->AKeyDown(this, key, shift);
    };
    InitWindow(std::move(box), 13, 13);
}

TFormCheckBox* TCheckBoxFormControlObj::CheckBox() const {
    return static_cast<TFormCheckBox*>(GetControl());
}

void TCheckBoxFormControlObj::SetChecked(bool value) {
    FChecked = value;
    if (TFormCheckBox* box = CheckBox()) {
        // The window's signals stay blocked while its state is set.
        const QSignalBlocker block(box);
        box->setChecked(value);
    }
}

void TCheckBoxFormControlObj::SetData(int /*index*/, const std::string& v) {
    // Saved data only checks: a value matching without regard to case checks the box, and nothing
    // here unchecks it.
    if (SameText(v, Value))
        SetChecked(true);
}

bool TCheckBoxFormControlObj::GetSubmission(int index, std::string& s) {
    return CheckedSubmission(*this, FChecked, index, s);
}

void TCheckBoxFormControlObj::DoOnChange() {
    // Reported only when the state differs from WasChecked.
    if (FChecked != WasChecked)
        FireChange(*this);
}

// ---------------------------------------------------------------------------------------------
// Radio button

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionList* aMasterList, int position,
                                                       TAttributeList& l, TCellBasic* cell)
    : TFormControlObj(aMasterList, position, l), MyCell(cell) {
    VertAlign = ABaseline;
    IsChecked = l.Find(CheckedSy) != nullptr;
    auto radio = std::make_unique<TFormRadioButton>(nullptr);
    radio->OnKeyDown = [this](int key, TShiftState shift) {
        if (MyForm)
            MyForm->AKeyDown(this, key, shift);
    };
    // The window calls OnClick when it is checked with clicks enabled, which runs RadioClick.
    radio->OnClick = [this] { RadioClick(); };
    InitWindow(std::move(radio), 13, 14);
    // The buttons of the group made before this one: a checked one unchecks them; an unchecked
    // one is a keyboard stop only when it is the first of its group.
    bool first = true;
    // ControlList holds the controls made so far, and a group member is any other radio button
    // whose name matches without regard to case. With three buttons named a, the second checked:
    // the first ends unchecked without a stop, the second checked with one, the third without.
    for (int i = 0; i < MyForm->ControlList.Count(); ++i) {
        auto* other = dynamic_cast<TRadioButtonFormControlObj*>(MyForm->ControlList[i]);
        if (!other || other == this || !SameText(other->FName, FName))
            continue;
        first = false;
        if (IsChecked) {
            other->IsChecked = false;
            other->SetChecked(false);
            other->SetTabStop(false);
        }
    }
    SetTabStop(IsChecked || first);
    // The initial state, without the click a user's check would make.
    if (TFormRadioButton* window = RadioButton()) {
        window->ClicksDisabled = true;
        window->SetChecked(IsChecked);
        window->ClicksDisabled = false;
        // CreateWnd shows the flag even when the window's SetChecked changed nothing because the
        // value was unchanged or Tab was held.
        window->CreateWnd();
    }
    FChecked = IsChecked;
}

TFormRadioButton* TRadioButtonFormControlObj::RadioButton() const {
    return static_cast<TFormRadioButton*>(GetControl());
}

bool TRadioButtonFormControlObj::Checked() const {
    const TFormRadioButton* window = RadioButton();
    // The window's flag wins while there is a window.
    return window ? window->GetChecked() : FChecked;
}

void TRadioButtonFormControlObj::SetChecked(bool value) {
    FChecked = value;
    // Checking through the window can fire OnClick and so RadioClick; the window ignores the
    // request while Tab is held.
    if (TFormRadioButton* window = RadioButton())
        window->SetChecked(value);
}

void TRadioButtonFormControlObj::SetTabStop(bool value) {
    FTabStop = value;
    if (QWidget* window = GetControl())
        window->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TRadioButtonFormControlObj::RadioClick() {
    // The form handles the group before the click event is reported.
    if (MyForm)
        MyForm->DoRadios(this);
    FormControlClick();
}

void TRadioButtonFormControlObj::SetData(int /*index*/, const std::string& v) {
    if (SameText(v, Value))
        SetChecked(true);
}

bool TRadioButtonFormControlObj::GetSubmission(int index, std::string& s) {
    return CheckedSubmission(*this, Checked(), index, s);
}

void TRadioButtonFormControlObj::DoOnChange() {
    if (Checked() != WasChecked)
        FireChange(*this);
}

// ---------------------------------------------------------------------------------------------
// Options

void ThtOptionStringList::AddObject(const std::string& text, std::unique_ptr<TOptionObj> option) {
    FItems.push_back(TEntry{text, std::move(option)});
}

std::string ThtOptionStringList::GetValue(int i) const {
    // An index out of range gives an empty value here, false or no change in the next two
    // accessors, and an empty attribute.
    if (i < 0 || i >= Count())
        return std::string();
    return FItems[static_cast<std::size_t>(i)].Option->Value;
}

bool ThtOptionStringList::GetSelected(int i) const {
    if (i < 0 || i >= Count())
        return false;
    return FItems[static_cast<std::size_t>(i)].Option->Selected;
}

void ThtOptionStringList::SetSelected(int i, bool b) {
    if (i >= 0 && i < Count())
        FItems[static_cast<std::size_t>(i)].Option->Selected = b;
}

std::string ThtOptionStringList::GetAttribute(int i, const std::string& name) const {
    if (i < 0 || i >= Count())
        return std::string();
    const TOptionObj& o = *FItems[static_cast<std::size_t>(i)].Option;
    // An option without attributes gives an empty string.
    return o.Attributes ? o.Attributes->Values(name) : std::string();
}

// ---------------------------------------------------------------------------------------------
// List box

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                               TProperties& prop)
    : TFormControlObj(aMasterList, position, l) {
    CodePage = prop.CodePage;
    TakeStyle(*this, prop);
    // The style font is kept for AddStr, which measures each option as it is added.
    FMeasureFont = ControlFont;
    if (const TAttribute* a = l.Find(SizeSy))
        LBSize = a->IntValue;
    Multiple = l.Find(MultipleSy) != nullptr;
    ClickOnRelease = true;
    auto list = std::make_unique<QListWidget>();
    list->setSelectionMode(Multiple ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
    if (!OwnBorder)
        list->setFrameShape(QFrame::NoFrame);
    QObject::connect(list.get(), &QListWidget::itemSelectionChanged, [this] {
        QListWidget* box = ListBox();
        if (!box)
            return;
        // Items past FSelected's size are not recorded.
        FItemIndex = box->currentRow();
        for (int i = 0; i < box->count() && i < static_cast<int>(FSelected.size()); ++i)
            FSelected[static_cast<std::size_t>(i)] = box->item(i)->isSelected();
    });
    InitWindow(std::move(list), 100, 60);
}

QListWidget* TListBoxFormControlObj::ListBox() const {
    // qobject_cast gives null when the window is not a list widget, as for the combo box, so
    // list-box-only paths then do nothing.
    return qobject_cast<QListWidget*>(GetControl());
}

void TListBoxFormControlObj::AddStr(const std::u16string& s, bool selected, std::unique_ptr<TStringList> attr,
                                    int codePage) {
    std::string text = WideStringToMultibyte(codePage, s);
    // An empty text becomes one blank, so the option still has a row.
    if (text.empty())
        text = " ";
    auto option = std::make_unique<TOptionObj>();
    const int v = attr ? attr->IndexOfName("Value") : -1;
    // The value is the Value attribute when there is one, else the option's text.
    option->Value = v >= 0 ? attr->ValueFromIndex(v) : text;
    option->Selected = selected;
    option->Attributes = std::move(attr);
    TheOptions.AddObject(text, std::move(option));
    // Measured on the screen in the control's font.
    const QString shown = ToQString(MultibyteToWideString(codePage, text));
    // Longest only grows: it keeps the widest option measured on the screen font, rounded up to a
    // whole pixel.
    Longest = std::max(Longest, static_cast<int>(std::ceil(
                                    QFontMetricsF(WindowFont(FMeasureFont)).horizontalAdvance(shown))));
}

void TListBoxFormControlObj::RebuildItems() {
    if (QListWidget* box = ListBox()) {
        // Signals are blocked so that clearing and refilling the window does not overwrite
        // FItemIndex and FSelected.
        const QSignalBlocker block(box);
        box->clear();
        for (int i = 0; i < TheOptions.Count(); ++i)
            box->addItem(ToQString(Decoded(TheOptions.Strings(i))));
    }
}

bool TListBoxFormControlObj::ItemSelected(int index) const {
    // In single mode FItemIndex alone says what is selected; in multiple mode FSelected does.
    if (!Multiple)
        return index >= 0 && index == FItemIndex;
    return index >= 0 && index < static_cast<int>(FSelected.size()) &&
           FSelected[static_cast<std::size_t>(index)];
}

void TListBoxFormControlObj::ShowState() {
    QListWidget* box = ListBox();
    if (!box)
        return;
    const QSignalBlocker block(box);
    // In multiple mode only the current row moves and each item then takes its own flag; in single
    // mode the current row is also the only selection.
    box->setCurrentRow(FItemIndex,
                       Multiple ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
    if (Multiple)
        for (int i = 0; i < box->count(); ++i)
            box->item(i)->setSelected(ItemSelected(i));
}

void TListBoxFormControlObj::SetItemSelected(int index, bool value) {
    // FSelected has a slot per option only after ResetToValue; indexes outside it are ignored.
    if (index < 0 || index >= static_cast<int>(FSelected.size()))
        return;
    FSelected[static_cast<std::size_t>(index)] = value;
    ShowState();
}

void TListBoxFormControlObj::SetItemIndex(int index) {
    FItemIndex = index;
    ShowState();
}

int TListBoxFormControlObj::TopIndex() const {
    // The item at the viewport's top-left corner, or 0 with no items.
    if (const QListWidget* box = ListBox())
        if (const QListWidgetItem* top = box->itemAt(0, 0))
            return box->row(top);
    return 0;
}

void TListBoxFormControlObj::ResetToValue() {
    RebuildItems();
    const int n = TheOptions.Count();
    FSelected.assign(static_cast<std::size_t>(n), false);
    int current = -1;
    // The last selected option becomes current and is marked in FSelected only in multiple mode;
    // with options 1 and 3 selected, FItemIndex is 3. With none selected the first becomes
    // current, or -1 for an empty list.
    for (int i = 0; i < n; ++i)
        if (TheOptions.GetSelected(i)) {
            current = i;
            FSelected[static_cast<std::size_t>(i)] = Multiple;
        }
    FItemIndex = current < 0 && n > 0 ? 0 : current;
    ShowState();
    if (QListWidget* box = ListBox())
        box->scrollToTop();
}

bool TListBoxFormControlObj::GetSubmission(int index, std::string& s) {
    if (index < 0 || index >= TheOptions.Count())
        return false;
    // Called for each option index: an unselected option returns true with an empty line so the
    // caller goes on, and an index past the last option returns false.
    s = ItemSelected(index) ? FName + "=" + TheOptions.GetValue(index) : std::string();
    return true;
}

void TListBoxFormControlObj::SetData(int index, const std::string& v) {
    // Index 0 starts a new set of saved values, resetting the current item to the first and
    // clearing multiple selections; each value then adds the options it matches, and in single
    // mode the last match wins.
    if (index == 0) {
        FItemIndex = TheOptions.Count() > 0 ? 0 : -1;
        if (Multiple)
            std::fill(FSelected.begin(), FSelected.end(), false);
    }
    for (int i = 0; i < TheOptions.Count(); ++i)
        if (SameText(TheOptions.GetValue(i), v)) {
            if (!Multiple)
                FItemIndex = i;
            else if (i < static_cast<int>(FSelected.size()))
                FSelected[static_cast<std::size_t>(i)] = true;
        }
    ShowState();
    if (QListWidget* box = ListBox())
        box->scrollToTop();
}

void TListBoxFormControlObj::SaveContents() {
    FSavedCount = TheOptions.Count();
    // Slots for indexes 0 to 50 are kept, 51 in all.
    FSavedSelected.assign(51, false);
    for (int i = 0; i <= 50 && i < FSavedCount; ++i)
        FSavedSelected[static_cast<std::size_t>(i)] = ItemSelected(i);
}

void TListBoxFormControlObj::DoOnChange() {
    bool changed = FSavedCount != TheOptions.Count();
    // A change is a different option count or a different selection among the first 51 options;
    // later options are not compared.
    for (int i = 0; !changed && i <= 50 && i < TheOptions.Count(); ++i)
        changed = i < static_cast<int>(FSavedSelected.size()) &&
                  FSavedSelected[static_cast<std::size_t>(i)] != ItemSelected(i);
    if (changed)
        FireChange(*this);
}

// ---------------------------------------------------------------------------------------------
// Combo box

TComboFormControlObj::TComboFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                           TProperties& prop)
    : TListBoxFormControlObj(aMasterList, position, l, prop) {
    // The list box the list made gives way to a drop-down list.
    TheControl.reset();
    // A combo box reports its click on activation, when the user picks an item, not on mouse
    // release.
    ClickOnRelease = false;
    auto combo = std::make_unique<QComboBox>();
    combo->setEditable(false);
    // FItemIndex follows every index change of the window.
    QObject::connect(combo.get(), &QComboBox::currentIndexChanged, [this](int index) { FItemIndex = index; });
    QObject::connect(combo.get(), &QComboBox::activated,
                     [this](int) { GuardEvent([this] { FormControlClick(); }); });
    // The default height is the font's height rounded plus 8, so 15.2 pixels gives 23.
    const int height = static_cast<int>(std::lround(QFontMetricsF(WindowFont(ControlFont)).height())) + 8;
    InitWindow(std::move(combo), 100, height);
}

QComboBox* TComboFormControlObj::ComboBox() const {
    return qobject_cast<QComboBox*>(GetControl());
}

void TComboFormControlObj::RebuildItems() {
    if (QComboBox* combo = ComboBox()) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (int i = 0; i < TheOptions.Count(); ++i)
            combo->addItem(ToQString(Decoded(TheOptions.Strings(i))));
    }
}

void TComboFormControlObj::ResetToValue() {
    RebuildItems();
    int current = -1;
    // The last selected option becomes current, else the first; an empty list gives -1, and the
    // window takes it with signals blocked.
    for (int i = 0; i < TheOptions.Count(); ++i)
        if (TheOptions.GetSelected(i))
            current = i;
    if (current < 0 && TheOptions.Count() > 0)
        current = 0;
    FItemIndex = current;
    if (QComboBox* combo = ComboBox()) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(current);
    }
}

bool TComboFormControlObj::GetSubmission(int index, std::string& s) {
    // A single line, and only with a valid current item.
    if (index != 0 || FItemIndex < 0 || FItemIndex >= TheOptions.Count())
        return false;
    s = FName + "=" + TheOptions.GetValue(FItemIndex);
    return true;
}

void TComboFormControlObj::SetData(int /*index*/, const std::string& v) {
    // Every match sets the current item, so the last match wins; no match keeps it.
    for (int i = 0; i < TheOptions.Count(); ++i)
        if (SameText(TheOptions.GetValue(i), v)) {
            FItemIndex = i;
            if (QComboBox* combo = ComboBox()) {
                const QSignalBlocker block(combo);
                combo->setCurrentIndex(i);
            }
        }
}

void TComboFormControlObj::SaveContents() {
    // The current index is the state DoOnChange compares against.
    FSavedIndex = FItemIndex;
}

void TComboFormControlObj::DoOnChange() {
    if (FSavedIndex != FItemIndex)
        FireChange(*this);
}

// ---------------------------------------------------------------------------------------------
// Text area

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                                 TProperties& prop)
    : TFormControlObj(aMasterList, position, l) {
    CodePage = prop.CodePage;
    TakeStyle(*this, prop);
    // A wrap other than off or hard leaves the default.
    for (int i = 0; i < l.Count(); ++i) {
        const TAttribute& a = *l[i];
        if (a.Symbol == ColsSy)
            Cols = a.IntValue;
        else if (a.Symbol == RowsSy)
            Rows = a.IntValue;
        else if (a.Symbol == WrapSy) {
            const std::string w = LowerAscii(a.Text);
            if (w == "off")
                Wrap = wrOff;
            else if (w == "hard")
                Wrap = wrHard;
        }
    }
    WantsKeyPress = true;
    ClickOnRelease = true;
    auto memo = std::make_unique<QPlainTextEdit>();
    memo->setLineWrapMode(Wrap == wrOff ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // The vertical bar always shows and the horizontal one only without wrapping, as
    // SetHeightWidth counts them.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Wrap == wrOff ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (!OwnBorder)
        memo->setFrameShape(QFrame::NoFrame);
    // The window's text is stored with CR LF line ends, encoded to the control's bytes.
    QObject::connect(memo.get(), &QPlainTextEdit::textChanged, [this] {
        if (QPlainTextEdit* m = Memo())
            FText = Encoded(WithCRLF(m->toPlainText().toStdU16String()));
    });
    InitWindow(std::move(memo), 200, 80);
}

QPlainTextEdit* TTextAreaFormControlObj::Memo() const {
    return qobject_cast<QPlainTextEdit*>(GetControl());
}

void TTextAreaFormControlObj::SetText(const std::string& text) {
    FText = text;
    if (QPlainTextEdit* memo = Memo()) {
        const QSignalBlocker block(memo);
        // FText keeps the text as given; the window gets it without CRs, with its signals blocked
        // so that textChanged does not overwrite FText.
        memo->setPlainText(ToQString(WithoutCR(Decoded(text))));
    }
}

void TTextAreaFormControlObj::ResetToValue() {
    // Back to the initial text, with the cursor at the start.
    SetText(TheText);
    if (QPlainTextEdit* memo = Memo())
        memo->moveCursor(QTextCursor::Start);
}

bool TTextAreaFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0)
        return false;
    // Hard wrap sends the lines as the window breaks them, joined with CR LF, so a paragraph
    // wrapped onto two lines goes as two; other modes send the stored text.
    if (Wrap == wrHard) {
        std::string joined;
        const std::vector<std::string> lines = DisplayedLines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            joined += (i > 0 ? "\r\n" : "") + lines[i];
        s = FName + "=" + joined;
    } else {
        s = FName + "=" + FText;
    }
    return true;
}

void TTextAreaFormControlObj::DoOnChange() {
    if (FText != SavedText)
        FireChange(*this);
}

} // namespace kx
