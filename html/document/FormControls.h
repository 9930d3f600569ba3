// The kinds of HTML form control. The builder makes them from INPUT, SELECT and TEXTAREA elements
// and hands them their content (the options of a SELECT, the text of a TEXTAREA). Each kind keeps
// its state (value, checked state, options and current item, text) and, on a document with a
// drawing surface, a window control of the platform that shows and edits that state; it sizes
// itself for the layout, draws its look on a printed page, reports its submission lines, takes
// saved data and resets to its initial value.
#pragma once

#include "html/document/HtmlForm.h"
#include "platform/core/StringList.h"

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kx {

class TCellBasic;
class TFormCheckBox;
class TFormRadioButton;
class TImageObj;

// INPUT TYPE=image: the picture is an inline image linked to the control; its window is a 1 x 1
// button that only takes the focus.
class TImageFormControlObj : public TFormControlObj {
public:
    TImageFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l);
    TImageObj* MyImage = nullptr;
    int XPos = -1; // click position; -1: no click
    int YPos = 0;
    int XTmp = 0; // last mouse-down in the image
    int YTmp = 0;
    void ProcessProperties(TProperties& prop) override;
    bool GetSubmission(int index, std::string& s) override;
    // A click on the picture: the click's place is kept for the submission, which follows unless
    // the control is disabled.
    void ImageClick();
};

// INPUT TYPE=hidden: no window, only a name and a value.
class THiddenFormControlObj : public TFormControlObj {
public:
    using TFormControlObj::TFormControlObj;
    bool GetSubmission(int index, std::string& s) override;
    void SetData(int index, const std::string& v) override;
};

// INPUT TYPE=text, password, file, or unknown.
class TEditFormControlObj : public TFormControlObj {
public:
    TEditFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, const std::string& typ,
                        TProperties& prop);
    int EditSize = 15;      // width in characters
    int tmAveCharWidth = 0; // of the control's font
    int MaxLength = 0;
    bool Password = false;
    std::string SavedText;
    // The text the control holds (in the element's code page).
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    QLineEdit* Edit() const;
    void ResetToValue() override { SetText(Value); }
    void SetData(int /*index*/, const std::string& v) override { SetText(v); }
    bool GetSubmission(int index, std::string& s) override;
    void SaveContents() override { SavedText = FText; }
    void DoOnChange() override;
    void SetHeightWidth(TCanvas& canvas) override;
    void Draw(TCanvas& canvas, int x, int y) override;

private:
    std::string FText;
};

// INPUT TYPE=submit, reset, button, and the Browse button of TYPE=file.
class TButtonFormControlObj : public TFormControlObj {
public:
    enum TWhichType { Submit, ResetB, Button, Browse };
    TButtonFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, const std::string& typ,
                          TProperties& prop);
    TWhichType Which = Button;
    std::string Caption;
    TEditFormControlObj* MyEdit = nullptr; // the edit control of a file input
    QPushButton* PushButton() const;
    // The button's action: reset, submit (with its own name=value when it has a name), or the
    // file dialog of the application for a Browse button.
    void ButtonClick();
    void SetHeightWidth(TCanvas& canvas) override;
    void Draw(TCanvas& canvas, int x, int y) override;
};

// INPUT TYPE=checkbox.
class TCheckBoxFormControlObj : public TFormControlObj {
public:
    TCheckBoxFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l);
    bool IsChecked = false; // initial state
    bool WasChecked = false;
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    TFormCheckBox* CheckBox() const;
    void ResetToValue() override { SetChecked(IsChecked); }
    void SetDataInit() override { SetChecked(false); }
    void SetData(int index, const std::string& v) override;
    bool GetSubmission(int index, std::string& s) override;
    void SaveContents() override { WasChecked = FChecked; }
    void DoOnChange() override;
    void Draw(TCanvas& canvas, int x, int y) override;

private:
    bool FChecked = false;
};

// INPUT TYPE=radio.
class TRadioButtonFormControlObj : public TFormControlObj {
public:
    TRadioButtonFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, TCellBasic* cell);
    TCellBasic* MyCell;
    bool IsChecked = false; // initial state
    bool WasChecked = false;
    bool Checked() const;
    void SetChecked(bool value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool value);
    TFormRadioButton* RadioButton() const;
    // A click: the others of the group are unchecked, then the click event.
    void RadioClick();
    void ResetToValue() override { SetChecked(IsChecked); }
    void SetData(int index, const std::string& v) override;
    bool GetSubmission(int index, std::string& s) override;
    void SaveContents() override { WasChecked = Checked(); }
    void DoOnChange() override;
    void Draw(TCanvas& canvas, int x, int y) override;

private:
    bool FChecked = false; // without a window
    bool FTabStop = true;
};

// One OPTION of a SELECT.
class TOptionObj {
public:
    std::string Value;
    bool Selected = false;
    std::unique_ptr<TStringList> Attributes;
};

// Option texts, each with its option.
class ThtOptionStringList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Strings(int i) const { return FItems[static_cast<std::size_t>(i)].Text; }
    void AddObject(const std::string& text, std::unique_ptr<TOptionObj> option);
    std::string GetValue(int i) const;
    bool GetSelected(int i) const;
    void SetSelected(int i, bool b);
    std::string GetAttribute(int i, const std::string& name) const;

private:
    struct TEntry {
        std::string Text;
        std::unique_ptr<TOptionObj> Option;
    };
    std::vector<TEntry> FItems;
};

// SELECT with MULTIPLE or a SIZE above 1.
class TListBoxFormControlObj : public TFormControlObj {
public:
    TListBoxFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, TProperties& prop);
    int LBSize = -1; // visible rows; -1: not given
    int Longest = 3; // width of the longest option text
    bool Multiple = false;
    ThtOptionStringList TheOptions;
    // Adds an option: its text in the element's code page, its value (the VALUE attribute, else the
    // text), its selected flag and attributes.
    void AddStr(const std::u16string& s, bool selected, std::unique_ptr<TStringList> attr, int codePage);
    // The current item (-1: none) and, for a multiple list, each item's selection.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    bool ItemSelected(int index) const;
    void SetItemSelected(int index, bool value);
    // The first item shown (a list scrolls; 0 after a reset).
    int TopIndex() const;
    QListWidget* ListBox() const;
    void ResetToValue() override;
    bool GetSubmission(int index, std::string& s) override;
    void SetData(int index, const std::string& v) override;
    void SaveContents() override;
    void DoOnChange() override;
    void SetHeightWidth(TCanvas& canvas) override;
    void Draw(TCanvas& canvas, int x, int y) override;

protected:
    // Fills the window's items from the options.
    virtual void RebuildItems();
    // Shows the current item and the selection in the window.
    void ShowState();
    int FItemIndex = -1;
    std::vector<bool> FSelected;
    int FSavedCount = 0;
    std::vector<bool> FSavedSelected; // items 0..50

private:
    TFont FMeasureFont; // the font the option widths are measured in
};

// SELECT otherwise: a drop-down list.
class TComboFormControlObj : public TListBoxFormControlObj {
public:
    TComboFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, TProperties& prop);
    QComboBox* ComboBox() const;
    void ResetToValue() override;
    bool GetSubmission(int index, std::string& s) override;
    void SetData(int index, const std::string& v) override;
    void SaveContents() override;
    void DoOnChange() override;
    void SetHeightWidth(TCanvas& canvas) override;
    void Draw(TCanvas& canvas, int x, int y) override;

protected:
    void RebuildItems() override;

private:
    int FSavedIndex = -1;
};

// TEXTAREA.
class TTextAreaFormControlObj : public TFormControlObj {
public:
    enum TWrapType { wrOff, wrSoft, wrHard };
    TTextAreaFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, TProperties& prop);
    TWrapType Wrap = wrSoft;
    int Rows = 5;
    int Cols = 30;
    std::string TheText; // the initial text
    std::string SavedText;
    // Appends a line of the element's content (with its CR LF).
    void AddStr(const std::string& s) { TheText += s; }
    // The text the control holds (lines end with CR LF).
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);
    // The lines as the control shows them: with hard wrapping, long lines broken where the
    // control breaks them.
    std::vector<std::string> DisplayedLines() const;
    QPlainTextEdit* Memo() const;
    void ResetToValue() override;
    void SetData(int /*index*/, const std::string& v) override { SetText(v); }
    bool GetSubmission(int index, std::string& s) override;
    void SaveContents() override { SavedText = FText; }
    void DoOnChange() override;
    void SetHeightWidth(TCanvas& canvas) override;
    void Draw(TCanvas& canvas, int x, int y) override;

private:
    std::string FText;
};

} // namespace kx
