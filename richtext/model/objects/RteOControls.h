// Form-like objects in a rich-text document: a drawn shape, and four objects over a window control
// (a one-line edit, a combo box, a check box, a memo). Each paints a static picture of itself into
// the text (on screen and paper), shows its live control while the user edits it, keeps its value
// in published properties, and writes and reads itself as an HTML form element.
#pragma once

#include "richtext/model/objects/EmbeddedControl.h"
#include "richtext/model/objects/RteObject.h"

#include <string>

namespace kx {

// A text that also means "checked" (besides "1", ".T.", "TRUE", "YES" and "X").
extern std::string RteCheck_TrueValue;

class TRteOShape : public TRteObject {
    Q_OBJECT
    Q_PROPERTY(int Color READ GetColor WRITE SetColor)
    Q_PROPERTY(kx::TBrush Brush READ GetBrush WRITE SetBrush)
    Q_PROPERTY(kx::TPen Pen READ GetPen WRITE SetPen)
    Q_PROPERTY(QString Caption READ CaptionProp WRITE SetCaptionProp)
    Q_PROPERTY(kx::TRteControlTypes::TShapeType Shape READ GetShape WRITE SetShape)
public:
    explicit TRteOShape(TComponent* owner);
    void Paint() override;
    TShapeType GetShape() const { return FShape; }
    void SetShape(TShapeType value);
    const TBrush& GetBrush() const { return FBrush; }
    void SetBrush(const TBrush& value) { FBrush.Assign(value); }
    const TPen& GetPen() const { return FPen; }
    void SetPen(const TPen& value) { FPen.Assign(value); }

    std::string Caption;

private:
    QString CaptionProp() const { return QString::fromStdString(Caption); }
    void SetCaptionProp(const QString& v) { Caption = v.toStdString(); }

    TBrush FBrush;
    TPen FPen;
    TShapeType FShape = stRectangle;
};

// The common part of the objects over a control: the control's events and showing it live.
class TRteOControlObject : public TRteObject {
    Q_OBJECT
public:
    explicit TRteOControlObject(TComponent* owner) : TRteObject(owner) {}
    void SetControl(TEmbeddedControl* control) override { FControl = control; }
    TEmbeddedControl* GetControl() override { return FControl; }
    void PaintWindow() override;
    void HideWindow() override;

protected:
    // Makes the control the object's own: owned, tagged, out of sight, its events the object's.
    void AdoptControl(TEmbeddedControl* control, bool hide);
    // The object's events go to the control; the check box keeps its click for itself.
    virtual bool TakesDblClick() const { return true; }
    // The combo box keeps its own height: only its place and width are compared.
    virtual bool BoundsDiffer(const TRect& r) const;
    // Fills the rectangle with the object's colour and draws a text clipped to it.
    void PaintText(const TRect& r, int x, int y, const std::string& text);
    // The control's parent becomes the editor window, when the object is in a text.
    void ParentToEditor();
    // The NAME and TEXT of a form element's start tag (NAME clears the text); the element is 300
    // twips high.
    void ReadNameAndText(TRteHTMLObjectReader& reader, std::string& text);

    QPointer<TEmbeddedControl> FControl;
};

class TRteOEdit : public TRteOControlObject {
    Q_OBJECT
    Q_PROPERTY(kx::TFont Font READ GetFont WRITE SetFont)
    Q_PROPERTY(int Color READ GetColor WRITE SetColor)
    Q_PROPERTY(QString Text READ TextProp WRITE SetTextProp)
public:
    explicit TRteOEdit(TComponent* owner);
    TEmbeddedEdit* GetEdit() const { return static_cast<TEmbeddedEdit*>(FControl.data()); }
    void SetCaptionAndValue(const std::string& caption, const std::string& value) override;
    std::string GetText() override { return Text; }
    void SetText(const std::string& value) override;
    void Paint() override;
    void LoadFromStream(TStream& stream) override;
    std::string GetFilter() override;
    std::string CurrentExt() override { return {}; }
    void WriteHTMLCode(TStream& stream, const std::string& path) override;
    bool ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) override;
    bool ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader& reader) override;
};

class TRteOComboBox : public TRteOControlObject {
    Q_OBJECT
    Q_PROPERTY(kx::TFont Font READ GetFont WRITE SetFont)
    Q_PROPERTY(int Color READ GetColor WRITE SetColor)
    Q_PROPERTY(QString Text READ TextProp WRITE SetTextProp)
    Q_PROPERTY(
        kx::TRteControlTypes::TComboBoxStyle ComboboxStyle READ GetComboboxStyle WRITE SetComboboxStyle)
    Q_PROPERTY(int ItemIndex READ GetItemIndex WRITE SetItemIndex)
public:
    explicit TRteOComboBox(TComponent* owner);
    TRteEmbeddedComboBox* GetCombo() const { return static_cast<TRteEmbeddedComboBox*>(FControl.data()); }
    void SetCaptionAndValue(const std::string& caption, const std::string& value) override;
    std::string GetText() override;
    void SetText(const std::string& value) override;
    TComboBoxStyle GetComboboxStyle() const { return FStyle; }
    void SetComboboxStyle(TComboBoxStyle value);
    int GetItemIndex();
    void SetItemIndex(int value);
    void BeginWriting() override;
    void Written() override;
    int ContentsWidth() override;
    int ContentsHeight() override;
    void Paint() override;
    // The items, one line each.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    std::string GetFilter() override;
    std::string CurrentExt() override { return "TXT"; }
    void WriteHTMLCode(TStream& stream, const std::string& path) override;
    bool ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) override;
    bool ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader& reader) override;
    void ReadHTMLCodeChar(char32_t ch, TRteHTMLObjectReader& reader) override;

protected:
    bool BoundsDiffer(const TRect& r) const override;

private:
    int FItemIndex = -1;
    int FSavedItemIndex = -1;
    bool FStyleApplied = false;
    int FOptionCounter = -1;
    TComboBoxStyle FStyle = csDropDown;
};

class TRteOCheckBox : public TRteOControlObject {
    Q_OBJECT
    Q_PROPERTY(kx::TFont Font READ GetFont WRITE SetFont)
    Q_PROPERTY(int Color READ GetColor WRITE SetColor)
    Q_PROPERTY(QString Text READ TextProp WRITE SetTextProp)
    Q_PROPERTY(bool Checked READ GetChecked WRITE SetChecked)
    Q_PROPERTY(kx::TRteControlTypes::TAlignment Alignment READ GetAlignment WRITE SetAlignment)
public:
    explicit TRteOCheckBox(TComponent* owner);
    TEmbeddedCheckBox* GetCheckbox() const { return static_cast<TEmbeddedCheckBox*>(FControl.data()); }
    void SetCaptionAndValue(const std::string& caption, const std::string& value) override;
    std::string GetText() override { return Text; }
    void SetText(const std::string& value) override;
    bool GetChecked() const;
    void SetChecked(bool value);
    TLeftRight GetAlignment() const;
    void SetAlignment(TLeftRight value);
    int ContentsHeight() override;
    void Paint() override;
    void WriteHTMLCode(TStream& stream, const std::string& path) override;
    bool ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) override;
    bool ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader& reader) override;

protected:
    bool TakesDblClick() const override { return false; }
};

class TRteOMemo : public TRteOControlObject {
    Q_OBJECT
    Q_PROPERTY(kx::TFont Font READ GetFont WRITE SetFont)
    Q_PROPERTY(int Color READ GetColor WRITE SetColor)
public:
    explicit TRteOMemo(TComponent* owner);
    TEmbeddedMemo* GetMemo() const { return static_cast<TEmbeddedMemo*>(FControl.data()); }
    void SetCaptionAndValue(const std::string& caption, const std::string& value) override;
    void Paint() override;
    // The lines of the memo.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    std::string GetFilter() override;
    std::string CurrentExt() override { return "TXT"; }
    void WriteHTMLCode(TStream& stream, const std::string& path) override;
    bool ReadHTMLCodeStart(const std::string& tag, TRteHTMLObjectReader& reader) override;
    bool ReadHTMLCodeProp(const std::string& tag, TRteHTMLObjectReader& reader) override;
    void ReadHTMLCodeChar(char32_t ch, TRteHTMLObjectReader& reader) override;

private:
    // The font size the HTML size of the memo counts with: 10 points for a size below 1.
    int HtmlFontSize() const;
};

} // namespace kx
