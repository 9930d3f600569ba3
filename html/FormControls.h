// The kinds of HTML form control. The builder makes them from INPUT, SELECT and TEXTAREA elements
// and hands them their content (the options of a SELECT, the text of a TEXTAREA); the state a
// control starts with (its value, checked state, options and current item, text) is kept here.
#pragma once

#include "html/HtmlForm.h"
#include "platform/StringList.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class TCellBasic;
class TImageObj;

// INPUT TYPE=image: the picture is an inline image linked to the control.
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
    int Size = 15; // width in characters
    int MaxLength = 0;
    bool Password = false;
    std::string Text; // the text the control holds
    std::string SavedText;
    void ResetToValue() override { Text = Value; }
    void SetData(int /*index*/, const std::string& v) override { Text = v; }
    bool GetSubmission(int index, std::string& s) override;
    void SaveContents() override { SavedText = Text; }
};

// INPUT TYPE=submit, reset, button, and the Browse button of TYPE=file.
class TButtonFormControlObj : public TFormControlObj {
public:
    enum TWhichType { Submit, ResetB, Button, Browse };
    TButtonFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, const std::string& typ);
    TWhichType Which = Button;
    std::string Caption;
    TEditFormControlObj* MyEdit = nullptr; // the edit control of a file input
};

// INPUT TYPE=checkbox.
class TCheckBoxFormControlObj : public TFormControlObj {
public:
    TCheckBoxFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l);
    bool IsChecked = false; // initial state
    bool Checked = false;   // current state
    bool WasChecked = false;
    void ResetToValue() override { Checked = IsChecked; }
    void SetDataInit() override { Checked = false; }
    void SetData(int index, const std::string& v) override;
    bool GetSubmission(int index, std::string& s) override;
};

// INPUT TYPE=radio.
class TRadioButtonFormControlObj : public TFormControlObj {
public:
    TRadioButtonFormControlObj(TSectionList* aMasterList, int position, TAttributeList& l, TCellBasic* cell);
    TCellBasic* MyCell;
    bool IsChecked = false; // initial state
    bool Checked = false;   // current state
    bool TabStop = true;
    bool WasChecked = false;
    void ResetToValue() override { Checked = IsChecked; }
    void SetData(int index, const std::string& v) override;
    bool GetSubmission(int index, std::string& s) override;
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
    int ItemIndex = -1;             // the current item
    std::vector<bool> ItemSelected; // the selection of a multiple list
    // Adds an option: its text in the element's code page, its value (the VALUE attribute, else the
    // text), its selected flag and attributes.
    void AddStr(const std::u16string& s, bool selected, std::unique_ptr<TStringList> attr, int codePage);
    void ResetToValue() override;
    bool GetSubmission(int index, std::string& s) override;
};

// SELECT otherwise: a drop-down list.
class TComboFormControlObj : public TListBoxFormControlObj {
public:
    using TListBoxFormControlObj::TListBoxFormControlObj;
    void ResetToValue() override;
    bool GetSubmission(int index, std::string& s) override;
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
    std::string Text;    // the text the control holds
    std::string SavedText;
    // Appends a line of the element's content (with its CR LF).
    void AddStr(const std::string& s) { TheText += s; }
    void ResetToValue() override { Text = TheText; }
    void SetData(int /*index*/, const std::string& v) override { Text = v; }
    bool GetSubmission(int index, std::string& s) override;
};

} // namespace kx
