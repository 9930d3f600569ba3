// HTML forms: the form object that collects its controls, submits them and takes saved data back;
// the base of every form control (attributes, spacing, size requests, events, the protocol of
// submission, reset and saved data); and the per-section list through which the layout finds the
// controls by text position.
#pragma once

#include "html/HtmlUtil.h"
#include "html/StyleProps.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kx {

class TFormControlObj;
class TSectionList;
class TStringList;

class ThtmlForm {
public:
    // Makes a form from a FORM tag's attributes (nullptr for the implicit form of controls outside
    // any FORM); the root's form list owns it.
    static ThtmlForm* Create(TSectionList* aMasterList, const TAttributeList* l);
    ~ThtmlForm();
    ThtmlForm(const ThtmlForm&) = delete;
    ThtmlForm& operator=(const ThtmlForm&) = delete;

    TSectionList* MasterList;
    std::string Method = "Get"; // at most 4 characters
    std::string Action;
    std::string Target;
    std::string EncType;
    TFreeList<TFormControlObj> ControlList;
    int NonHiddenCount = 0;

    void InsertControl(std::unique_ptr<TFormControlObj> ctl);
    void ResetControls();
    // Every control's name=value lines, disabled ones included.
    std::unique_ptr<TStringList> GetFormSubmission();
    // Hands the enabled controls' lines and the clicked button's line to the root's submit event.
    void SubmitTheForm(const std::string& buttonSubmission);
    // Gives saved name=value lines back to the controls of those names.
    void SetFormData(const TStringList& sl);
    void SetSizes(TCanvas& canvas);

private:
    explicit ThtmlForm(TSectionList* aMasterList);
};

class TFormControlObj : public TIDObject {
public:
    // A control at a text position; it belongs to the form being built (a new implicit one when
    // there is none). Hand it to its form with ThtmlForm::InsertControl.
    TFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l);
    ~TFormControlObj() override;

    int YValue = 0;
    bool Active = false;
    std::unique_ptr<TBitmap> PaintBitmap; // picture of the control for printing
    std::unique_ptr<TStringList> AttributeList;
    std::string FTitle;
    int CodePage = 0;
    int Pos;
    TSectionList* MasterList;
    ThtmlForm* MyForm;
    std::string Value;
    std::string FName;
    std::string FID;
    AlignmentType VertAlign = ABottom;
    int HSpaceL = 0;
    int HSpaceR = 0;
    int FHeight = 0;
    int FWidth = 0;
    bool PercentWidth = false;
    bool Disabled = false;
    bool ShowIt = false;
    std::string OnClickMessage;
    std::string OnFocusMessage;
    std::string OnBlurMessage;
    std::string OnChangeMessage;
    bool InTabOrder = false;

    int GetYPosition() override { return YValue; }
    virtual QWidget* GetControl() const { return nullptr; }
    virtual void DoOnChange() {}
    virtual void SaveContents() {}
    // The element's style: spacing from the margins and borders, size requests, vertical alignment.
    virtual void ProcessProperties(TProperties& prop);
    virtual void Draw(TCanvas& /*canvas*/, int /*x*/, int /*y*/) {}
    virtual void ResetToValue() {}
    virtual bool GetSubmission(int /*index*/, std::string& /*s*/) { return false; }
    virtual void SetData(int /*index*/, const std::string& /*v*/) {}
    virtual void SetDataInit() {}
    virtual void SetHeightWidth(TCanvas& /*canvas*/) {}
    // The value of an attribute of the element; empty when absent.
    std::string GetAttribute(const std::string& name) const;
    void EnterEvent();
    void ExitEvent();
    void FormControlClick();
};

// The form controls of one text section in text order (the controls belong to their forms).
class TFormControlList : public std::vector<TFormControlObj*> {
public:
    TFormControlObj* FindControl(int posn) const;
    // Characters from the position to the next control (9999 when none follows).
    int GetControlCountAt(int posn) const;
    // Every control after the position moves back by one.
    void Decrement(int n);
};

} // namespace kx
