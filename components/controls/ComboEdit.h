// Edits with an embedded button at their right edge: TCustomComboEdit (the button and an optional
// drop-down popup window), TFileDirEdit (dialog events and dropped files), TDirectoryEdit (folder
// names, with the folder browser) and TFilenameEdit (file names, with the open and save dialogs).
#pragma once

#include "components/controls/KxSpeedButton.h"
#include "platform/core/Exception.h"

#include <QKeyCombination>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace kx {

KX_DECLARE_EXCEPTION(EComboEditError, Exception)

enum TGlyphKind { gkCustom, gkDefault, gkDropDown, gkEllipsis };
enum TPopupAlign { epaRight, epaLeft };

// The edit mask of the class library ("0" a required digit, "9" an optional one, "L" a letter,
// ...; "mask;keep-literals;blank") as a Qt input mask.
std::string TranslateEditMask(const std::string& mask);

class TCustomComboEdit;

// A popup closing up, accepting its value or not.
using TCloseUpEvent = std::function<void(QObject* sender, bool accept)>;

// The button inside a combo edit.
class TEditButton : public TKxSpeedButton {
    Q_OBJECT
public:
    TEditButton(TCustomComboEdit* edit, QWidget* parent);
    void Click() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TCustomComboEdit* FEdit;
    bool FNoAction = false;
};

// The drop-down window of a combo edit; descendants supply its value.
class TPopupWindow : public QWidget {
    Q_OBJECT
public:
    explicit TPopupWindow(TCustomComboEdit* owner);

    virtual QVariant GetValue() = 0;
    virtual void SetValue(const QVariant& value) = 0;
    virtual void CloseUp(bool accept);
    virtual std::string GetPopupText() { return {}; }
    // Shows the window at the screen point without activating it.
    void Show(QPoint origin);
    void Hide();
    // Repaints the edit's text area now.
    void InvalidateEditor();

    TCloseUpEvent OnCloseUp;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    TCustomComboEdit* FEditor;
};

class TCustomComboEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomComboEdit(QWidget* parent = nullptr);
    ~TCustomComboEdit() override;

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    std::string ButtonHint() const { return FButton->toolTip().toStdString(); }
    void SetButtonHint(const std::string& value) { FButton->setToolTip(QString::fromStdString(value)); }
    // The shortcut that acts like a button click (Alt+Down).
    QKeyCombination ClickKey() const { return FClickKey; }
    void SetClickKey(QKeyCombination value) { FClickKey = value; }
    bool DirectInput() const { return FDirectInput; }
    void SetDirectInput(bool value);
    TGlyphKind GlyphKind() const { return FGlyphKind; }
    void SetGlyphKind(TGlyphKind value);
    const TBitmap& Glyph() const { return FButton->Glyph(); }
    // Assigning a glyph makes the kind gkCustom.
    void SetGlyph(const TBitmap* value);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int value);
    int NumGlyphs() const { return FButton->NumGlyphs(); }
    void SetNumGlyphs(int value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // The edit mask in the class library's notation.
    const std::string& EditMask() const { return FEditMask; }
    void SetEditMask(const std::string& value);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }

    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& value) { setText(QString::fromStdString(value)); }

    // Acts as a click of the button.
    void DoClick();
    bool GetPopupVisible() const { return FPopup != nullptr && FPopupVisible; }
    TEditButton* Button() const { return FButton; }
    QWidget* ButtonContainer() const { return FBtnControl; }
    TPopupWindow* Popup() const { return FPopup; }
    // Closes the popup (accepting its value or not).
    void PopupCloseUp(QObject* sender, bool accept);

    std::function<void(QObject*)> OnButtonClick;
    std::function<void(QObject*)> OnChange;

protected:
    // The class's own glyph for gkDefault (none here); destroyNeeded tells the caller to free it.
    virtual const TBitmap* GetDefaultBitmap(bool& destroyNeeded);
    virtual void PopupDropDown(bool disableEdit);
    virtual void ShowPopup(QPoint origin);
    virtual void HidePopup();
    virtual bool AcceptPopup(QVariant& value);
    virtual void AcceptValue(const QVariant& value);
    virtual void SetPopupValue(const QVariant& value);
    virtual QVariant GetPopupValue();
    virtual void PopupChange() {}
    virtual bool EditCanModify() const { return !FReadOnly; }
    // What a button action runs: OnButtonClick, then the popup opens or closes.
    virtual void ButtonClick();
    virtual void Change();
    // Makes popup the edit's drop-down window, closing up through PopupCloseUp.
    void SetPopup(TPopupWindow* popup);

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    TPopupAlign FPopupAlign = epaRight;
    int FDefNumGlyphs = 1;
    bool FCreating = true;

private:
    friend class TEditButton;
    void RecreateGlyph();
    void UpdateBtnBounds();
    void SetEditRect();
    void UpdateReadOnly();
    int MinHeight() const;

    TAlignment FAlignment = taLeftJustify;
    QKeyCombination FClickKey{Qt::AltModifier, Qt::Key_Down};
    bool FDirectInput = true;
    TGlyphKind FGlyphKind = gkCustom;
    int FButtonWidth = 21;
    bool FReadOnly = false;
    bool FAutoSelect = true;
    std::string FEditMask;
    QWidget* FBtnControl = nullptr;
    TEditButton* FButton = nullptr;
    TPopupWindow* FPopup = nullptr;
    bool FPopupVisible = false;
    bool FFocused = false;
};

// The combo edit as forms use it.
class TComboEdit : public TCustomComboEdit {
    Q_OBJECT
public:
    using TCustomComboEdit::TCustomComboEdit;
};

// Where the text of a combo edit starts inside its box: the frame and the edit's own left margin
// across, the frame down.
TPoint EditorTextMargins(const TCustomComboEdit& editor);
// For descendants that paint an unfocused combo edit's text themselves. With standardPaint the
// edit paints itself (right-to-left as its layout direction says) and the answer is false.
// Otherwise the box is painted on the canvas: its colour, then the text in the edit's font (grey
// when disabled) at the left margin (left alignment or a shown popup), against the button (right)
// or centred in the room beside the button; the answer is true. Right-to-left edits mirror left
// and right.
bool PaintComboEdit(TCustomComboEdit& editor, const std::string& text, TAlignment alignment,
                    bool standardPaint, TCanvas& canvas);

using TExecOpenDialogEvent = std::function<void(QObject* sender, std::string& name, bool& action)>;

class TFileDirEdit : public TCustomComboEdit {
    Q_OBJECT
public:
    explicit TFileDirEdit(QWidget* parent = nullptr);

    bool AcceptFiles() const { return FAcceptFiles; }
    void SetAcceptFiles(bool value);

    virtual std::string GetLongName() const = 0;
    virtual std::string GetShortName() const = 0;
    // Takes dropped names as a drop onto the edit does: each (at most 255 characters) goes to
    // ReceptFileDir, only the first unless several names are allowed; then OnDropFiles fires.
    void DropFiles(const std::vector<std::string>& names);

    TExecOpenDialogEvent OnBeforeDialog;
    TExecOpenDialogEvent OnAfterDialog;
    std::function<void(QObject*)> OnDropFiles;

protected:
    const TBitmap* GetDefaultBitmap(bool& destroyNeeded) override;
    virtual void ReceptFileDir(const std::string& name) = 0;
    virtual void ClearFileList() {}
    virtual void DoBeforeDialog(std::string& name, bool& action);
    virtual void DoAfterDialog(std::string& name, bool& action);
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    bool FMultipleDirs = false;

private:
    bool FAcceptFiles = false;
};

enum TDirDialogKind { dkVCL, dkWin32 };
using TSelectDirOpts = unsigned;
constexpr TSelectDirOpts sdAllowCreate = 0x1;
constexpr TSelectDirOpts sdPerformCreate = 0x2;
constexpr TSelectDirOpts sdPrompt = 0x4;

class TDirectoryEdit;
// Runs the folder dialog for the edit, starting at folder; on success folder is the chosen one.
using TFolderDialogFunc = std::function<bool(TDirectoryEdit& edit, std::string& folder)>;

class TDirectoryEdit : public TFileDirEdit {
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);

    TDirDialogKind DialogKind() const { return FDialogKind; }
    void SetDialogKind(TDirDialogKind value) { FDialogKind = value; }
    const std::string& DialogText() const { return FDialogText; }
    void SetDialogText(const std::string& value) { FDialogText = value; }
    TSelectDirOpts DialogOptions() const { return FDialogOptions; }
    void SetDialogOptions(TSelectDirOpts value) { FDialogOptions = value; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& value) { FInitialDir = value; }
    bool MultipleDirs() const { return FMultipleDirs; }
    void SetMultipleDirs(bool value) { FMultipleDirs = value; }

    std::string GetLongName() const override;
    std::string GetShortName() const override;

    // The folder dialog of every directory edit (Qt's folder dialog unless replaced; tests and
    // unattended runs put their own in). An empty function restores the default.
    static void SetFolderDialog(TFolderDialogFunc dialog);

protected:
    void ButtonClick() override;
    void ReceptFileDir(const std::string& name) override;

private:
    TDirDialogKind FDialogKind = dkVCL;
    std::string FDialogText;
    TSelectDirOpts FDialogOptions = 0;
    std::string FInitialDir;
};

enum TFileDialogKind { dkOpen, dkSave, dkOpenPicture, dkSavePicture };
enum TFileEditStyle { fsEdit, fsComboBox };
using TOpenOptions = unsigned;
constexpr TOpenOptions ofReadOnly = 0x1;
constexpr TOpenOptions ofOverwritePrompt = 0x2;
constexpr TOpenOptions ofHideReadOnly = 0x4;
constexpr TOpenOptions ofAllowMultiSelect = 0x200;

class TFilenameEdit;
// Runs the file dialog for the edit; on success fileName is the chosen file.
using TFileDialogFunc = std::function<bool(TFilenameEdit& edit, std::string& fileName)>;

class TFilenameEdit : public TFileDirEdit {
    Q_OBJECT
public:
    explicit TFilenameEdit(QWidget* parent = nullptr);

    TFileDialogKind DialogKind() const { return FDialogKind; }
    void SetDialogKind(TFileDialogKind value) { FDialogKind = value; }
    std::string DefaultExt;
    TFileEditStyle FileEditStyle = fsEdit;
    std::string Filter = "All files (*.*)|*.*";
    int FilterIndex = 1;
    std::string InitialDir;
    std::vector<std::string> HistoryList;
    std::string DialogTitle = "Browse";
    TOpenOptions DialogOptions() const { return FDialogOptions; }
    // The multi-select option also lets the edit take several names.
    void SetDialogOptions(TOpenOptions value);
    // The names the dialog or a drop gave (with several names allowed).
    const std::vector<std::string>& Files() const { return FFiles; }

    // The file named by the text: the text when it is an existing file, else its program part
    // read as a command line.
    std::string FileName() const;
    // Raises EComboEditError "Invalid file name - %s" for a name whose file part is not valid.
    void SetFileName(const std::string& value);

    std::string GetLongName() const override;
    std::string GetShortName() const override;

    static void SetFileDialog(TFileDialogFunc dialog);

protected:
    void ButtonClick() override;
    void ReceptFileDir(const std::string& name) override;
    void ClearFileList() override { FFiles.clear(); }

private:
    void SetTextName(const std::string& name);

    TFileDialogKind FDialogKind = dkOpen;
    TOpenOptions FDialogOptions = ofHideReadOnly;
    std::string FDialogFileName;
    std::vector<std::string> FFiles;
};

} // namespace kx
