// HTML forms: the form object that collects its controls, submits them and takes saved data back;
// the base of every form control (attributes, spacing, size requests, events, the protocol of
// submission, reset and saved data); and the per-section list through which the layout finds the
// controls by text position.
#pragma once

#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"
#include "html/text/HtmlUtil.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/GraphicsObjects.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kx {

class TFormControlObj;
class TRadioButtonFormControlObj;
class TSectionList;
class TStringList;

// Form controls hold 8-bit text in their element's code page (this program never sets it).
inline bool UnicodeControls = false;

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
    // Unchecks the other radio buttons of the group of that one (same name, any case).
    void DoRadios(TRadioButtonFormControlObj* radio);
    // A key on a check box or radio button (Qt key codes): the arrow keys move the focus through
    // the radio buttons of a group; other keys go to the viewer.
    void AKeyDown(TFormControlObj* sender, int key, TShiftState shift);
    // A character typed in an edit box or text area: Enter in an edit box submits the form
    // without a button line and is consumed (key becomes 0).
    void ControlKeyPress(TFormControlObj* sender, char16_t& key);

private:
    explicit ThtmlForm(TSectionList* aMasterList);
};

class TFormControlObj : public TIDObject {
public:
    // A control at a text position; it belongs to the form being built (a new implicit one when
    // there is none). Hand it to its form with ThtmlForm::InsertControl.
    TFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l);
    // A copy of the fields from the position through the flags, without a window; the engine
    // makes none (printing shares the controls of the screen document).
    explicit TFormControlObj(const TFormControlObj& source);
    TFormControlObj& operator=(const TFormControlObj&) = delete;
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

    // The style's font for the control, and whether the control draws its own border (the style
    // gives none).
    TFont ControlFont;
    bool OwnBorder = true;
    // The window control; nullptr for a hidden field and on a document without drawing surface.
    std::unique_ptr<QWidget> TheControl;

    int GetYPosition() override { return YValue; }
    virtual QWidget* GetControl() const { return TheControl.get(); }
    // The control's size in the layout (its window's size when it has one).
    int ControlWidth() const { return FControlWidth; }
    int ControlHeight() const { return FControlHeight; }
    void SetControlSize(int width, int height);
    // Moves the window off the visible area (where it waits until drawing places it).
    void HideOffScreen();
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
    // The mouse moved over the window: the viewer shows the control's or the link's title.
    void HandleMouseMove(TShiftState shift, int x, int y);

protected:
    // Takes the window: on the drawing surface, off the visible area, enabled unless the element
    // is disabled, in the style's font, with focus, exit, mouse-move and key handling wired to
    // the control. Nothing without a drawing surface.
    void InitWindow(std::unique_ptr<QWidget> window, int width, int height);
    // The texts of a window: the 8-bit text decoded with the element's code page, and back.
    std::u16string Decoded(const std::string& text) const;
    std::string Encoded(const std::u16string& text) const;
    // Character keys typed into the window go here (the form's Enter handling).
    bool WantsKeyPress = false;
    // A click of the mouse on the window is the control's click (edit boxes, lists, memos).
    bool ClickOnRelease = false;

private:
    friend class TControlEvents;
    int FControlWidth = 0;
    int FControlHeight = 0;
};

// The form controls of one text section in text order (the controls belong to their forms).
class TFormControlList : public std::vector<TFormControlObj*> {
public:
    TFormControlObj* FindControl(int posn) const;
    // The height and vertical alignment of the control at the position; -1 when there is none.
    int GetHeightAt(int posn, AlignmentType& align) const;
    // The width and spacing of the control at the position; -1 when there is none.
    int GetWidthAt(int posn, int& hSpaceL, int& hSpaceR) const;
    // Characters from the position to the next control (9999 when none follows).
    int GetControlCountAt(int posn) const;
    // Every control after the position moves back by one.
    void Decrement(int n);
};

} // namespace kx
