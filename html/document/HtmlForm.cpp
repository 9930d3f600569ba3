/*
 * Builds and runs HTML forms: a form comes from a FORM tag, or is made implicitly when a control
 * appears outside one, and the root section list's form list owns it. Each control attaches itself
 * to the root's current form when it is built, joins the root's control list and, with a positive
 * TABINDEX, the tab order; its destructor takes it out of both. Submission walks a form's controls
 * in insertion order, asks each for numbered name=value lines until it declines, and hands the
 * lines to the root's SubmitForm event. TFormControlList lets the layout find a control's size and
 * alignment by its text position.
 */
#include "html/document/HtmlForm.h"

#include "html/document/FormControlWindows.h"
#include "html/document/FormControls.h"
#include "html/document/SectionList.h"
#include "html/styles/StyleValues.h"
#include "html/text/HtmlCharsets.h"
#include "platform/core/Convert.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"

#include <QImage>
#include <QWidget>
#include <algorithm>

namespace kx {

ThtmlForm::ThtmlForm(TSectionList* aMasterList) : MasterList(aMasterList) {}

// Attributes other than the four read here are ignored. The raw pointer returned stays valid for
// as long as the root's form list keeps the form.
ThtmlForm* ThtmlForm::Create(TSectionList* aMasterList, const TAttributeList* l) {
    std::unique_ptr<ThtmlForm> form(new ThtmlForm(aMasterList));
    if (l) {
        for (int i = 0; i < l->Count(); ++i) {
            const TAttribute& a = *(*l)[i];
            switch (a.Symbol) {
            case MethodSy:
                // Keeps at most four characters, so METHOD="POSTED" becomes "POST".
                form->Method = a.Text.substr(0, 4);
                break;
            case ActionSy:
                form->Action = a.Text;
                break;
            case TargetSy:
                form->Target = a.Text;
                break;
            case EncTypeSy:
                form->EncType = a.Text;
                break;
            default:
                break;
            }
        }
    }
    // Taken before the move, because form is empty afterwards.
    ThtmlForm* raw = form.get();
    aMasterList->htmlFormList.Add(std::move(form));
    return raw;
}

// Clears the root's current form only when it is this form, so later controls cannot attach to a
// destroyed form while another current form is left alone.
ThtmlForm::~ThtmlForm() {
    if (MasterList && MasterList->CurrentForm == this)
        MasterList->CurrentForm = nullptr;
}

void ThtmlForm::InsertControl(std::unique_ptr<TFormControlObj> ctl) {
    // The dynamic type decides the count: only controls that are not THiddenFormControlObj add to
    // NonHiddenCount.
    if (!dynamic_cast<const THiddenFormControlObj*>(ctl.get()))
        ++NonHiddenCount;
    ControlList.Add(std::move(ctl));
}

void ThtmlForm::ResetControls() {
    for (int i = 0; i < ControlList.Count(); ++i)
        ControlList[i]->ResetToValue();
}

namespace {

void CollectSubmission(TFormControlObj& ctl, TStringList& list) {
    std::string s;
    for (int index = 0; index < 10000 && ctl.GetSubmission(index, s); ++index) {
        if (!s.empty())
            list.Add(s);
        s.clear();
    }
}

} // namespace

// Disabled controls are included here, unlike in SubmitTheForm.
std::unique_ptr<TStringList> ThtmlForm::GetFormSubmission() {
    auto list = std::make_unique<TStringList>();
    for (int i = 0; i < ControlList.Count(); ++i)
        CollectSubmission(*ControlList[i], *list);
    return list;
}

// Does nothing without a root or a submit handler. The clicked button's line, when given, comes
// after every control's lines, and the list passes to the handler.
void ThtmlForm::SubmitTheForm(const std::string& buttonSubmission) {
    if (!MasterList || !MasterList->SubmitForm)
        return;
    auto list = std::make_unique<TStringList>();
    for (int i = 0; i < ControlList.Count(); ++i)
        if (!ControlList[i]->Disabled)
            CollectSubmission(*ControlList[i], *list);
    if (!buttonSubmission.empty())
        list->Add(buttonSubmission);
    MasterList->SubmitForm(MasterList->EventSender(), Action, Target, EncType, Method, std::move(list));
}

// For each control, SetDataInit runs first. Then every line whose text before the first '='
// matches the control's name in any case is given to it with a running index. For the lines a=1,
// b=2, a=3, the control named A gets SetData(0,"1") and then SetData(1,"3"). Lines without '=' are
// skipped, and the value is everything after the first '=', so "a=x=y" gives "x=y".
void ThtmlForm::SetFormData(const TStringList& sl) {
    for (int i = 0; i < ControlList.Count(); ++i) {
        TFormControlObj& ctl = *ControlList[i];
        ctl.SetDataInit();
        int n = 0;
        for (int j = 0; j < sl.Count(); ++j) {
            const std::string& line = sl[j];
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            if (SameText(line.substr(0, eq), ctl.FName))
                ctl.SetData(n++, line.substr(eq + 1));
        }
    }
}

void ThtmlForm::SetSizes(TCanvas& canvas) {
    for (int i = 0; i < ControlList.Count(); ++i)
        ControlList[i]->SetHeightWidth(canvas);
}

void ThtmlForm::DoRadios(TRadioButtonFormControlObj* radio) {
    // A button without a name has no group, so nothing changes.
    if (!radio || radio->FName.empty())
        return;
    for (int i = 0; i < ControlList.Count(); ++i) {
        auto* other = dynamic_cast<TRadioButtonFormControlObj*>(ControlList[i]);
        if (!other || other == radio || !SameText(other->FName, radio->FName))
            continue;
        // Each other member is unchecked, loses its tab stop and is told of the change; the given
        // button itself is left as it is.
        other->SetChecked(false);
        other->SetTabStop(false);
        other->DoOnChange();
    }
}

void ThtmlForm::AKeyDown(TFormControlObj* sender, int key, TShiftState shift) {
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(sender);
    if (!arrow || !radio) {
        if (MasterList && MasterList->TheOwner)
            MasterList->TheOwner->KeyDown(key, shift);
        return;
    }
    // The group is gathered in form order. Left and Up step to the previous member, and Right and
    // Down step to the next. Movement stops at the ends without wrapping: with A, B, C and the
    // focus on A, Left stays on A.
    std::vector<TRadioButtonFormControlObj*> group;
    for (int i = 0; i < ControlList.Count(); ++i)
        if (auto* r = dynamic_cast<TRadioButtonFormControlObj*>(ControlList[i]);
            r && SameText(r->FName, radio->FName))
            group.push_back(r);
    const auto at = std::find(group.begin(), group.end(), radio);
    if (at == group.end())
        return;
    auto target = at;
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
        if (target != group.begin())
            --target;
    } else if (target + 1 != group.end()) {
        ++target;
    }
    // The focus moves only when the target has a window.
    if (QWidget* window = (*target)->GetControl())
        window->setFocus();
}

void ThtmlForm::ControlKeyPress(TFormControlObj* sender, char16_t& key) {
    // Only an edit box submits on Enter. The empty button line means no button's name=value is
    // sent, and setting key to 0 keeps the character out of the edit box.
    if (key == u'\r' && dynamic_cast<TEditFormControlObj*>(sender)) {
        SubmitTheForm("");
        key = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// TFormControlObj

TFormControlObj::TFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l)
    : Pos(position), MasterList(aMasterList) {
    // A control outside any FORM makes an implicit form with no attributes. That form becomes
    // current, so the controls that follow share it.
    if (!MasterList->CurrentForm)
        MasterList->CurrentForm = ThtmlForm::Create(MasterList, nullptr);
    MyForm = MasterList->CurrentForm;
    // The destructor erases this entry again, so the root list never holds a destroyed control.
    MasterList->FormControlList.push_back(this);
    for (int i = 0; i < l.Count(); ++i) {
        const TAttribute& a = *l[i];
        switch (a.Symbol) {
        case TitleSy:
            FTitle = a.Text;
            break;
        case NameSy:
            FName = a.Text;
            break;
        case ValueSy:
            Value = a.Text;
            break;
        case OnClickSy:
            OnClickMessage = a.Text;
            break;
        case IDSy:
            FID = a.Text;
            break;
        case OnFocusSy:
            OnFocusMessage = a.Text;
            break;
        case OnBlurSy:
            OnBlurMessage = a.Text;
            break;
        case OnChangeSy:
            OnChangeMessage = a.Text;
            break;
        case DisabledSy:
            Disabled = true;
            break;
        case TabIndexSy:
            // Only TABINDEX values of 1 and above join the explicit tab order. InTabOrder records
            // this, so the destructor removes the entry.
            if (a.IntValue >= 1) {
                MasterList->TabOrderList.AddControl(a.IntValue, this);
                InTabOrder = true;
            }
            break;
        default:
            break;
        }
    }
    if (!FID.empty())
        MasterList->IDNameList.AddObject(FID, this);
    // The whole attribute list is kept as strings, so GetAttribute can answer for attributes that
    // are not read above.
    AttributeList = l.CreateStringList();
    VertAlign = ABottom;
}

// The copy gets no window, no attribute list, no event messages and no entry in the root's lists
// or the tab order. InTabOrder stays false, and erasing the copy's absent pointer from
// FormControlList changes nothing.
TFormControlObj::TFormControlObj(const TFormControlObj& source)
    : TIDObject(source), Pos(source.Pos), MasterList(source.MasterList), MyForm(source.MyForm),
      Value(source.Value), FName(source.FName), FID(source.FID), VertAlign(source.VertAlign),
      HSpaceL(source.HSpaceL), HSpaceR(source.HSpaceR), FHeight(source.FHeight), FWidth(source.FWidth),
      PercentWidth(source.PercentWidth), Disabled(source.Disabled) {}

TFormControlObj::~TFormControlObj() {
    if (MasterList) {
        std::erase(MasterList->FormControlList, this);
        if (InTabOrder)
            MasterList->TabOrderList.Remove(this);
    }
}

std::string TFormControlObj::GetAttribute(const std::string& name) const {
    return AttributeList ? AttributeList->Values(name) : std::string();
}

void TFormControlObj::ProcessProperties(TProperties& prop) {
    TVMarginArray v;
    prop.GetVMarginArray(v);
    TMarginArray m{};
    // Margins are converted with 100 as the width base and 200 as the height base.
    ConvInlineMargArray(v, 100, 200, prop.EmSize, prop.ExSize, m);
    const TPropValue& width = v[MI(Width)];
    if (width.IsText() && width.Text().find('%') != std::string::npos)
        PercentWidth = true;
    // A margin or width that the style does not set leaves the earlier spacing or size unchanged.
    // Border widths add to the spacing only when a border style is given.
    if (m[MI(MarginLeft)] != IntNull)
        HSpaceL = m[MI(MarginLeft)];
    if (m[MI(MarginRight)] != IntNull)
        HSpaceR = m[MI(MarginRight)];
    if (prop.GetBorderStyle() != bssNone) {
        HSpaceL += m[MI(BorderLeftWidth)];
        HSpaceR += m[MI(BorderRightWidth)];
    }
    if (m[MI(Width)] > 0) {
        // A percentage above 100 drops the width request and clears PercentWidth. Any other
        // positive value is kept in FWidth.
        if (PercentWidth && m[MI(Width)] > 100)
            PercentWidth = false;
        else
            FWidth = m[MI(Width)];
    }
    if (m[MI(Height)] > 0)
        FHeight = m[MI(Height)];
    AlignmentType align = ANone;
    if (prop.GetVertAlign(align))
        VertAlign = align;
}

void TFormControlObj::InitWindow(std::unique_ptr<QWidget> window, int width, int height) {
    // The layout size is recorded even when no window can be made, so documents without a drawing
    // surface still lay out the control.
    FControlWidth = width;
    FControlHeight = height;
    if (!MasterList || !MasterList->PPanel || !window)
        return;
    window->setParent(MasterList->PPanel);
    // x of -4000 keeps the window out of sight until drawing moves it into place.
    window->setGeometry(-4000, 0, width, height);
    window->setEnabled(!Disabled);
    window->setFont(WindowFont(ControlFont));
    new TControlEvents(*this, window.get()); // owned by the window
    window->show();
    // The control takes the window only after it is fully set up.
    TheControl = std::move(window);
}

void TFormControlObj::SetControlSize(int width, int height) {
    // Negative sizes are raised to 0.
    FControlWidth = std::max(0, width);
    FControlHeight = std::max(0, height);
    if (TheControl)
        TheControl->resize(FControlWidth, FControlHeight);
}

void TFormControlObj::HideOffScreen() {
    if (TheControl)
        TheControl->move(-4000, TheControl->y());
}

std::u16string TFormControlObj::Decoded(const std::string& text) const {
    return MultibyteToWideString(CodePage, text);
}

std::string TFormControlObj::Encoded(const std::u16string& text) const {
    return WideStringToMultibyte(CodePage, text);
}

void TFormControlObj::HandleMouseMove(TShiftState shift, int x, int y) {
    if (MasterList && MasterList->TheOwner)
        MasterList->TheOwner->ControlMouseMove(this, shift, x, y);
}

void TFormControlObj::EnterEvent() {
    // Controls of a copied list (IsCopy) raise no events and do not become active.
    if (!MasterList || MasterList->IsCopy)
        return;
    Active = true;
    if (MasterList->PPanel)
        MasterList->PPanel->update();
    if (MasterList->ControlEnterEvent)
        MasterList->ControlEnterEvent(this, nullptr);
    if (MasterList->ObjectFocus && !OnFocusMessage.empty())
        MasterList->ObjectFocus(MasterList->EventSender(), this, OnFocusMessage);
    // SaveContents runs under the same condition under which ExitEvent calls DoOnChange: the
    // control has an onchange message.
    if (!OnChangeMessage.empty())
        SaveContents();
}

void TFormControlObj::ExitEvent() {
    // Active is cleared even without a root. The change check runs before the blur event, and the
    // repaint comes last.
    Active = false;
    if (!MasterList)
        return;
    if (!OnChangeMessage.empty())
        DoOnChange();
    if (MasterList->ObjectBlur && !OnBlurMessage.empty())
        MasterList->ObjectBlur(MasterList->EventSender(), this, OnBlurMessage);
    if (MasterList->PPanel)
        MasterList->PPanel->update();
}

void TFormControlObj::FormControlClick() {
    if (MasterList && MasterList->ObjectClick)
        MasterList->ObjectClick(MasterList->EventSender(), this, OnClickMessage);
}

// ---------------------------------------------------------------------------------------------
// TFormControlList

TFormControlObj* TFormControlList::FindControl(int posn) const {
    // Linear search for the first control whose position equals posn exactly; nullptr when there
    // is none.
    for (TFormControlObj* c : *this)
        if (c->Pos == posn)
            return c;
    return nullptr;
}

int TFormControlList::GetHeightAt(int posn, AlignmentType& align) const {
    const TFormControlObj* ctl = FindControl(posn);
    // When no control sits at posn, align is left untouched.
    if (!ctl)
        return -1;
    align = ctl->VertAlign;
    return ctl->ControlHeight();
}

int TFormControlList::GetWidthAt(int posn, int& hSpaceL, int& hSpaceR) const {
    const TFormControlObj* ctl = FindControl(posn);
    if (!ctl)
        return -1;
    hSpaceL = ctl->HSpaceL;
    hSpaceR = ctl->HSpaceR;
    return ctl->ControlWidth();
}

int TFormControlList::GetControlCountAt(int posn) const {
    // Relies on text order: the first control at or after posn gives the distance. With controls
    // at 5 and 12, posn 7 gives 5, and posn 12 gives 0.
    for (TFormControlObj* c : *this)
        if (c->Pos >= posn)
            return c->Pos - posn;
    return 9999;
}

void TFormControlList::Decrement(int n) {
    // Only positions greater than n shift. Controls at 3, 5 and 8 with n 5 become 3, 5 and 7.
    for (TFormControlObj* c : *this)
        if (c->Pos > n)
            --c->Pos;
}

} // namespace kx
