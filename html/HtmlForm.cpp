/*
 * Implements forms and the base form control. A control's constructor joins the root's current
 * form, creating an implicit form when there is none. It also registers the control in the root's
 * control list, in the tab order and by ID, and its destructor removes it again. A form gathers
 * name=value lines by asking each control for entries with rising indexes until the control
 * returns false. It hands these lines to the root's SubmitForm callback and feeds saved lines back
 * by name. TFormControlList finds controls by text position.
 */
#include "html/HtmlForm.h"

#include "html/FormControls.h"
#include "html/SectionList.h"
#include "html/StyleValues.h"
#include "platform/Bitmap.h"
#include "platform/Convert.h"
#include "platform/StringList.h"

#include <QWidget>

namespace kx {

ThtmlForm::ThtmlForm(TSectionList* aMasterList) : MasterList(aMasterList) {}

// METHOD keeps only its first four characters. The root's htmlFormList owns the form, and the
// returned raw pointer stays valid while that list holds it.
ThtmlForm* ThtmlForm::Create(TSectionList* aMasterList, const TAttributeList* l) {
    std::unique_ptr<ThtmlForm> form(new ThtmlForm(aMasterList));
    if (l) {
        for (int i = 0; i < l->Count(); ++i) {
            const TAttribute& a = *(*l)[i];
            switch (a.Symbol) {
            case MethodSy:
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
    ThtmlForm* raw = form.get();
    aMasterList->htmlFormList.Add(std::move(form));
    return raw;
}

// Clears the root's current form when it is this one, so later controls do not join a destroyed
// form.
ThtmlForm::~ThtmlForm() {
    if (MasterList && MasterList->CurrentForm == this)
        MasterList->CurrentForm = nullptr;
}

void ThtmlForm::InsertControl(std::unique_ptr<TFormControlObj> ctl) {
    // Hidden inputs are not counted in NonHiddenCount.
    if (!dynamic_cast<const THiddenFormControlObj*>(ctl.get()))
        ++NonHiddenCount;
    ControlList.Add(std::move(ctl));
}

void ThtmlForm::ResetControls() {
    for (int i = 0; i < ControlList.Count(); ++i)
        ControlList[i]->ResetToValue();
}

namespace {

// Asks for entries 0, 1, 2 and so on until the control returns false, capped at 10000. An entry
// returned with empty text adds no line.
void CollectSubmission(TFormControlObj& ctl, TStringList& list) {
    std::string s;
    for (int index = 0; index < 10000 && ctl.GetSubmission(index, s); ++index) {
        if (!s.empty())
            list.Add(s);
        s.clear();
    }
}

} // namespace

std::unique_ptr<TStringList> ThtmlForm::GetFormSubmission() {
    auto list = std::make_unique<TStringList>();
    for (int i = 0; i < ControlList.Count(); ++i)
        CollectSubmission(*ControlList[i], *list);
    return list;
}

// Does nothing when there is no root or no submit handler. Disabled controls are left out, and the
// clicked button's line comes last.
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

// Each control is first reset by SetDataInit. It then receives every line whose text before the
// first '=' matches its name by SameText, numbered from 0 for that control. For example, lines
// "a=1", "b=2", "a=3" give control a the calls SetData(0,"1") and SetData(1,"3"). Lines without
// '=' are skipped.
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

// ---------------------------------------------------------------------------------------------
// TFormControlObj

TFormControlObj::TFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l)
    : Pos(position), MasterList(aMasterList) {
    // A control outside any FORM joins a form created here, which becomes the current form for the
    // controls that follow.
    if (!MasterList->CurrentForm)
        MasterList->CurrentForm = ThtmlForm::Create(MasterList, nullptr);
    MyForm = MasterList->CurrentForm;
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
            // A TABINDEX below 1 is ignored. InTabOrder records the registration so the destructor
            // removes the control from the tab order.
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
    // All attributes are kept as a string list, which GetAttribute reads by name.
    AttributeList = l.CreateStringList();
    VertAlign = ABottom;
}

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
    ConvInlineMargArray(v, 100, 200, prop.EmSize, prop.ExSize, m);
    const TPropValue& width = v[MI(Width)];
    // A width written with '%' marks the control for a percentage width.
    if (width.IsText() && width.Text().find('%') != std::string::npos)
        PercentWidth = true;
    if (m[MI(MarginLeft)] != IntNull)
        HSpaceL = m[MI(MarginLeft)];
    if (m[MI(MarginRight)] != IntNull)
        HSpaceR = m[MI(MarginRight)];
    // With a border style, the left and right border widths are added to the spacing on top of the
    // margins.
    if (prop.GetBorderStyle() != bssNone) {
        HSpaceL += m[MI(BorderLeftWidth)];
        HSpaceR += m[MI(BorderRightWidth)];
    }
    // A percentage above 100 is dropped: PercentWidth is cleared and FWidth keeps its previous
    // value.
    if (m[MI(Width)] > 0) {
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

void TFormControlObj::EnterEvent() {
    // Copies of the section list ignore focus.
    if (!MasterList || MasterList->IsCopy)
        return;
    Active = true;
    if (MasterList->PPanel)
        MasterList->PPanel->update();
    if (MasterList->ControlEnterEvent)
        MasterList->ControlEnterEvent(this, nullptr);
    if (MasterList->ObjectFocus && !OnFocusMessage.empty())
        MasterList->ObjectFocus(MasterList->EventSender(), this, OnFocusMessage);
    // The contents are saved on entry only when an onchange handler exists; ExitEvent then calls
    // DoOnChange.
    if (!OnChangeMessage.empty())
        SaveContents();
}

void TFormControlObj::ExitEvent() {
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
    for (TFormControlObj* c : *this)
        if (c->Pos == posn)
            return c;
    return nullptr;
}

// The list is in text order, so the first control at or after posn gives the distance. For
// example, with controls at 5 and 12 and posn 7, the result is 5.
int TFormControlList::GetControlCountAt(int posn) const {
    for (TFormControlObj* c : *this)
        if (c->Pos >= posn)
            return c->Pos - posn;
    return 9999;
}

// A control exactly at n keeps its position; only those after n move.
void TFormControlList::Decrement(int n) {
    for (TFormControlObj* c : *this)
        if (c->Pos > n)
            --c->Pos;
}

} // namespace kx
