// Editing annotations on the image view: the annotation mouse handler (select, move, resize,
// delete and add marks, burn them into the image), the "Annotation Properties" dialog, and the
// control resizer, a frame with eight grab handles laid over the selected mark.
#pragma once

#include "imaging/Annotations.h"
#include "imaging/ImageMouseHandlers.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kx {

KX_DECLARE_EXCEPTION(EAnnotationError, Exception)

using TControlResizerEvent =
    std::function<void(QObject* sender, const TRect& oldBounds, const TRect& newBounds)>;

class TResizerHandle;
class TResizerFeedback;

// A frame over a target control on the same parent, with eight square handles that resize it and
// a body that moves it; dragging shows nested focus rectangles as feedback.
class TControlResizer : public QWidget {
public:
    enum THandle { hTopLeft, hBottomLeft, hBottomRight, hTopRight, hTop, hLeft, hBottom, hRight };

    explicit TControlResizer(QWidget* parent);
    ~TControlResizer() override;

    QWidget* GetTargetControl() const { return FTarget; }
    void SetTargetControl(QWidget* control);
    void UpdatePosFromTargetControl();
    void UpdateTargetControl();
    int GetBoxSize() const { return FBoxSize; }
    void SetBoxSize(int value);
    TColor GetBoxColor() const { return FBoxColor; }
    void SetBoxColor(TColor value);
    int GetLineSize() const { return FLineSize; }
    void SetLineSize(int value) { FLineSize = value; }
    int GetMinWidth() const { return FMinWidth; }
    void SetMinWidth(int value) { FMinWidth = value; }
    int GetMinHeight() const { return FMinHeight; }
    void SetMinHeight(int value) { FMinHeight = value; }
    bool GetResizable() const { return FResizable; }
    void SetResizable(bool value) { FResizable = value; }
    bool GetMovable() const { return FMovable; }
    void SetMovable(bool value) { FMovable = value; }
    // The handle widgets (made on first show), in the order of THandle.
    QWidget* Handle(THandle h) const;
    // Where a handle sits for the frame's current bounds.
    TRect HandleBounds(THandle h) const;
    TRect Bounds() const;
    // The feedback rectangle while dragging (left, top, right, bottom); empty otherwise.
    TRect FeedbackRect() const { return FDragging ? FFeedback : TRect{}; }

    void ShowHandles();
    void HideHandles();

    TControlResizerEvent OnResizing;
    TControlResizerEvent OnResized;
    TControlResizerEvent OnMoving;
    TControlResizerEvent OnMoved;
    QMenu* PopupMenu = nullptr;

    // The drag protocol, in pixels relative to the frame (moving) or to the handle (resizing).
    void MovePress(int x, int y);
    void MoveDrag(int x, int y);
    void MoveRelease(int x, int y);
    void ResizePress(THandle h, int x, int y);
    void ResizeDrag(int x, int y);
    void ResizeRelease(int x, int y);

protected:
    virtual void Resized();
    virtual void Moved();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class TResizerHandle;
    void AlignHandles();
    void StartFeedback();
    void DrawFeedback();
    void EndFeedback();
    TRect ResizedRect(int x, int y, bool minimum) const;

    QPointer<QWidget> FTarget;
    int FBoxSize = 5;
    TColor FBoxColor = 0;
    int FLineSize = 2;
    int FMinWidth = 8;
    int FMinHeight = 8;
    bool FResizable = true;
    bool FMovable = true;
    bool FMoving = false;
    bool FResizing = false;
    bool FUpdating = false;
    bool FDragging = false;
    std::array<QPointer<TResizerHandle>, 8> FHandles{};
    QPointer<TResizerFeedback> FFeedbackWidget;
    TRect FFeedback;
    THandle FHandle = hBottomRight;
    int FPressX = 0;
    int FPressY = 0;
    TRect FOldBounds;
};

class TAnnotationsPropertyDialog;

class TAnnotationMouseHandler : public TMouseHandler {
public:
    explicit TAnnotationMouseHandler(TImageScrollBox* box);
    ~TAnnotationMouseHandler() override;

    void BeforeResize() override {}
    void AfterResize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton, TShiftState, int, int) override {}
    void MouseMove(TShiftState, int, int) override {}
    void Scrolled() override;

    virtual void PropertiesDialog();
    virtual void DeleteAnnotation();
    virtual void AnnotationClick(QObject* sender);

    void AddNote();
    void AddText();
    void AddRectangle();
    void AddLine();
    void AddImage();
    void Burn();
    std::string SaveToString() const;
    void LoadFromString(const std::string& text);

    TAnnotationsEditor& Editor() const { return *FEditor; }
    TGenericMark* SelectedMark() const { return FSelected; }
    QMenu* PopupMenu() const { return FMenu.get(); }
    // Shows the dialog; replaceable so that the dialog can be answered without a user.
    std::function<int(TAnnotationsPropertyDialog& dialog)> ShowModal;

private:
    void ImageScrollBoxNewGraphic(TDibGraphic& graphic);
    TRect AddRect(int left, int top, int right, int bottom) const;

    std::unique_ptr<TAnnotationsEditor> FEditor;
    std::unique_ptr<QMenu> FMenu;
    QPointer<TGenericMark> FSelected;
    std::function<void(TDibGraphic&)> FSavedNewGraphic;
};

// Name, size and styles of a font: "Arial, 12, Bold, Italic".
std::string FontDescription(const TFont& font);

class TAnnotationsPropertyDialog : public QDialog {
public:
    explicit TAnnotationsPropertyDialog(QWidget* parent = nullptr);
    ~TAnnotationsPropertyDialog() override;

    void SetValues(TGenericMark& mark);
    // A non-numeric entry raises EConvertError; the values applied before it stay.
    void GetValues(TGenericMark& mark);

    void ButtonFontClick();
    void ButtonLoadClick();
    void ButtonClearClick();
    void ColorButtonClick();

    // The colour the colour shape shows, the font dialog's font, and the picture the image shows.
    TColor ShapeColor() const { return FColor; }
    void SetShapeColor(TColor color);
    TFont& DialogFont() { return FFont; }
    TDibGraphic& Picture() { return *FPicture; }
    void SetPicture(const TDibGraphic* picture);
    void LoadPicture(const std::string& fileName);
    int LineIndex() const;
    void SetLineIndex(int index);

    QLineEdit* EditTop;
    QLineEdit* EditLeft;
    QLineEdit* EditRight;
    QLineEdit* EditBottom;
    QFrame* ColorShape;
    QPushButton* ColorButton;
    QCheckBox* CheckBoxVisible;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QStackedWidget* PageControl;
    QWidget* TabSheetText;
    QLineEdit* EditFont;
    QPushButton* ButtonFont;
    QPlainTextEdit* MemoText;
    QWidget* TabSheetRectangle;
    QLineEdit* EditRectanglePen;
    QCheckBox* CheckBoxRectangleHightLight;
    QCheckBox* CheckBoxRectangleFilled;
    QWidget* TabSheetLine;
    QLineEdit* EditLinePen;
    QGroupBox* LineRG;
    std::array<QRadioButton*, 4> LineItems{};
    QWidget* TabSheetImage;
    QLabel* Image;
    QPushButton* ButtonLoad;
    QPushButton* ButtonClear;
    QCheckBox* TransparentImageCB;

private:
    void ShowFontDescription();
    void ShowPicture();

    TColor FColor = 0;
    TFont FFont;
    std::unique_ptr<TDibGraphic> FPicture;
};

// The file filter of the dialog's picture chooser.
std::string AnnotationPictureFilter();

} // namespace kx
