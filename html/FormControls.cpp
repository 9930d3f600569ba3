/*
 * Form controls built from a tag's attributes. Each kind sets up its state in its constructor and
 * may take saved data through SetData. GetSubmission(index, s) reports one name=value entry per
 * index and returns false once the index is past what the control has. List and combo boxes keep
 * their options in ThtOptionStringList and derive ItemIndex and ItemSelected from the options'
 * Selected flags in ResetToValue.
 */
#include "html/FormControls.h"

#include "html/HtmlCharsets.h"
#include "html/ImageObj.h"
#include "html/SectionList.h"
#include "platform/Convert.h"

#include <QWidget>
#include <cctype>

namespace kx {

namespace {

// Check boxes and radio buttons: saved data checks the control when it names its value, and a
// checked control submits its name and value.
void SetCheckedData(const TFormControlObj& ctl, bool& checked, const std::string& v) {
    // SetCheckedData only ever sets checked to true; data that doesn't match leaves the current
    // state as it is.
    if (SameText(v, ctl.Value))
        checked = true;
}

bool CheckedSubmission(const TFormControlObj& ctl, bool checked, int index, std::string& s) {
    // A control submits only as index 0 and only when checked, so an unchecked box contributes
    // nothing.
    if (index != 0 || !checked)
        return false;
    s = ctl.FName + "=" + ctl.Value;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Image

TImageFormControlObj::TImageFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l)
    : TFormControlObj(aMasterList, position, l) {}

// Height and width apply to the image only when positive, so unset sizes keep the image's own
// spec.
void TImageFormControlObj::ProcessProperties(TProperties& prop) {
    TFormControlObj::ProcessProperties(prop);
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
    // The click position in XTmp/YTmp becomes the submitted position. The form is submitted only
    // when the control isn't disabled and belongs to a form.
    XPos = XTmp;
    YPos = YTmp;
    if (!Disabled && MyForm)
        MyForm->SubmitTheForm("");
}

bool TImageFormControlObj::GetSubmission(int index, std::string& s) {
    // XPos below 0 means no click to report. For example, FName "go" with a click at 12,7 gives
    // "go.x=12" for index 0 and "go.y=7" for index 1; with an empty name these are "x=12" and
    // "y=7".
    if (XPos < 0 || index > 1)
        return false;
    const std::string prefix = FName.empty() ? std::string() : FName + ".";
    if (index == 0) {
        s = prefix + "x=" + IntToStr(XPos);
    } else {
        s = prefix + "y=" + IntToStr(YPos);
        // Resetting XPos after the y entry means each click is reported once.
        XPos = -1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Hidden

bool THiddenFormControlObj::GetSubmission(int index, std::string& s) {
    // A single entry is sent even when Value is empty.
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
    // A Size of 1 or more is taken as is. Otherwise the text before the first space or comma is
    // parsed, with 20 as the fallback. For example, "abc,2" gives 20; text with no space or comma
    // leaves Size unchanged.
    if (const TAttribute* a = l.Find(SizeSy)) {
        if (a->IntValue >= 1) {
            Size = a->IntValue;
        } else {
            const std::size_t stop = a->Text.find_first_of(" ,");
            if (stop != std::string::npos)
                Size = StrToIntDef(a->Text.substr(0, stop), 20);
        }
    }
    if (const TAttribute* a = l.Find(MaxLengthSy))
        MaxLength = a->IntValue;
    // The type is compared in lower case, so "PASSWORD" also counts.
    Password = LowerAscii(typ) == "password";
    Text = Value;
}

bool TEditFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0)
        return false;
    s = FName + "=" + Text;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Button

TButtonFormControlObj::TButtonFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                             const std::string& typ)
    : TFormControlObj(aMasterList, position, l) {
    // File inputs lose their value, name and id and are captioned "Browse...". Submit, reset and
    // plain buttons get a default Value when none is given, and that Value becomes their caption.
    const std::string t = LowerAscii(typ);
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
}

// ---------------------------------------------------------------------------------------------
// Check box

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l)
    : TFormControlObj(aMasterList, position, l) {
    // A check box with no value submits "on".
    if (Value.empty())
        Value = "on";
    VertAlign = ABaseline;
    IsChecked = l.Find(CheckedSy) != nullptr;
    Checked = IsChecked;
}

void TCheckBoxFormControlObj::SetData(int /*index*/, const std::string& v) {
    SetCheckedData(*this, Checked, v);
}

bool TCheckBoxFormControlObj::GetSubmission(int index, std::string& s) {
    return CheckedSubmission(*this, Checked, index, s);
}

// ---------------------------------------------------------------------------------------------
// Radio button

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionList* aMasterList, int position,
                                                       TAttributeList& l, TCellBasic* cell)
    : TFormControlObj(aMasterList, position, l), MyCell(cell) {
    VertAlign = ABaseline;
    IsChecked = l.Find(CheckedSy) != nullptr;
    bool first = true;
    // Only radios created earlier in the same form and with the same name (compared with SameText)
    // are seen here. A checked radio unchecks them, so the last checked one in a group wins. For
    // example, radios a, b (checked) and c: a starts as a tab stop, b takes the check and the tab
    // stop from a, and c is neither.
    for (int i = 0; i < MyForm->ControlList.Count(); ++i) {
        auto* other = dynamic_cast<TRadioButtonFormControlObj*>(MyForm->ControlList[i]);
        if (!other || other == this || !SameText(other->FName, FName))
            continue;
        first = false;
        if (IsChecked) {
            other->IsChecked = false;
            other->Checked = false;
            other->TabStop = false;
        }
    }
    TabStop = IsChecked || first;
    Checked = IsChecked;
}

void TRadioButtonFormControlObj::SetData(int /*index*/, const std::string& v) {
    SetCheckedData(*this, Checked, v);
}

bool TRadioButtonFormControlObj::GetSubmission(int index, std::string& s) {
    return CheckedSubmission(*this, Checked, index, s);
}

// ---------------------------------------------------------------------------------------------
// Options

void ThtOptionStringList::AddObject(const std::string& text, std::unique_ptr<TOptionObj> option) {
    // Items are appended in call order; duplicate texts are kept.
    FItems.push_back(TEntry{text, std::move(option)});
}

std::string ThtOptionStringList::GetValue(int i) const {
    // Out-of-range indexes give an empty value or false, and SetSelected ignores them.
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
    return o.Attributes ? o.Attributes->Values(name) : std::string();
}

// ---------------------------------------------------------------------------------------------
// List box and combo box

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                               TProperties& prop)
    : TFormControlObj(aMasterList, position, l) {
    CodePage = prop.CodePage;
    if (const TAttribute* a = l.Find(SizeSy))
        LBSize = a->IntValue;
    Multiple = l.Find(MultipleSy) != nullptr;
}

void TListBoxFormControlObj::AddStr(const std::u16string& s, bool selected, std::unique_ptr<TStringList> attr,
                                    int codePage) {
    // Empty option text becomes a single space. Without a Value attribute the option's value is
    // that text, so such an option submits " ".
    std::string text = WideStringToMultibyte(codePage, s);
    if (text.empty())
        text = " ";
    auto option = std::make_unique<TOptionObj>();
    const int v = attr ? attr->IndexOfName("Value") : -1;
    option->Value = v >= 0 ? attr->ValueFromIndex(v) : text;
    option->Selected = selected;
    option->Attributes = std::move(attr);
    TheOptions.AddObject(text, std::move(option));
}

void TListBoxFormControlObj::ResetToValue() {
    const int n = TheOptions.Count();
    // ItemIndex ends on the last selected option, or on 0 when none is selected and there are
    // options. For example, with options 1 and 2 both selected, ItemIndex is 2. ItemSelected stays
    // all false unless Multiple is set.
    ItemSelected.assign(static_cast<std::size_t>(n), false);
    ItemIndex = -1;
    for (int i = 0; i < n; ++i) {
        if (Multiple)
            ItemSelected[static_cast<std::size_t>(i)] = TheOptions.GetSelected(i);
        if (TheOptions.GetSelected(i))
            ItemIndex = i;
    }
    if (ItemIndex < 0 && n > 0)
        ItemIndex = 0;
}

bool TListBoxFormControlObj::GetSubmission(int index, std::string& s) {
    // Each option has an index. Unchosen options return true with an empty s, and false comes only
    // past the last option.
    if (index < 0 || index >= TheOptions.Count())
        return false;
    const bool chosen = Multiple ? (static_cast<std::size_t>(index) < ItemSelected.size() &&
                                    ItemSelected[static_cast<std::size_t>(index)])
                                 : index == ItemIndex;
    s = chosen ? FName + "=" + TheOptions.GetValue(index) : std::string();
    return true;
}

void TComboFormControlObj::ResetToValue() {
    ItemIndex = -1;
    for (int i = 0; i < TheOptions.Count(); ++i)
        if (TheOptions.GetSelected(i))
            ItemIndex = i;
    if (ItemIndex < 0 && TheOptions.Count() > 0)
        ItemIndex = 0;
}

bool TComboFormControlObj::GetSubmission(int index, std::string& s) {
    // ItemIndex stays below 0 only when there are no options, so a combo with options always
    // submits exactly one entry.
    if (index != 0 || ItemIndex < 0)
        return false;
    s = FName + "=" + TheOptions.GetValue(ItemIndex);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text area

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l,
                                                 TProperties& prop)
    : TFormControlObj(aMasterList, position, l) {
    CodePage = prop.CodePage;
    // Wrap values other than "off" or "hard" leave Wrap unchanged.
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
}

bool TTextAreaFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0)
        return false;
    // The current Text is submitted as one entry, even when empty.
    s = FName + "=" + Text;
    return true;
}

} // namespace kx
