// Annotations: marks laid over an image without changing its pixels (stick notes, rectangles,
// lines, texts, pictures). Each mark is a small control on the image view; TAnnotationsEditor
// keeps the list, follows the view's zoom and scrolling, burns the marks into an image and turns
// the list into a compact 8-bit text (the stored form) and back, which the image view keeps per
// image and writes into a TIFF file's annotation tag.
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/core/Component.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace kx {

class TAnnotationsEditor;
class TControlResizer;
class TCanvas;

enum TLineOrientation { loTop, loRight, loTLBR, loBLTR };

using TMarkNotifyEvent = std::function<void(QObject* sender)>;
using TMarkMouseEvent = std::function<void(QObject* sender, int button, unsigned shift, int x, int y)>;

// The base of the marks: a control placed over the image at MarkRect (image pixels at 100%)
// scaled by the zoom factor.
class TGenericMark : public QWidget {
public:
    // The owner must be a TAnnotationsEditor; anything else raises Exception "Invalid Parent for Mark".
    explicit TGenericMark(QObject* owner);
    ~TGenericMark() override;

    TAnnotationsEditor* Editor() const { return FEditor; }
    const TRect& GetMarkRect() const { return FMarkRect; }
    // Takes R cut to DisplayRect (when that is not empty) and places the control.
    virtual void SetMarkRect(const TRect& rect);
    // A new bitmap of the mark's picture, (MarkRect width + 1) by (height + 1).
    virtual std::unique_ptr<TBitmap> GetMarkAsBitmap();
    // Draws the mark's picture stretched to the control's size at (dx, dy).
    virtual void DrawMark(TCanvas& canvas, int dx, int dy);

    void SetDisplayRect(const TRect& rect) { FDisplayRect = rect; }
    const TRect& GetDisplayRect() const { return FDisplayRect; }
    void SetDisplayResolution(int ppi) { FDisplayResolution = ppi; }
    int GetDisplayResolution() const { return FDisplayResolution; }
    void SetZoomFactor(double zoom);
    double GetZoomFactor() const { return FZoomFactor; }
    void SetEditMode(bool value);
    bool GetEditMode() const { return FEditMode; }
    bool GetChanged() const { return FChanged; }
    void SetChanged(bool value) { FChanged = value; }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    // The mark's own visibility (kept in the stored form); the control shows when both this and
    // the editor's visibility are on.
    bool GetMarkVisible() const { return FMarkVisible; }
    void SetMarkVisible(bool value);
    TControlResizer* Resizer() const;
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    // The control's bounds from MarkRect, the zoom and the editor's scroll offset.
    TRect ZoomedRect() const;
    void UpdateBounds();
    void UpdateShown();
    // Places the control (and its resizer) on a display surface, or on none.
    void SetParent(QWidget* surface);

    // The resizer's moved and resized events: the new bounds back into image pixels.
    void MovedOrSized(const TRect& oldBounds, const TRect& newBounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void Repaint() { update(); }

    TColor FColor = 0;

private:
    TAnnotationsEditor* FEditor;
    TRect FDisplayRect;
    int FDisplayResolution = 96;
    TRect FMarkRect;
    double FZoomFactor = 0;
    QPointer<QWidget> FResizer; // the TControlResizer: a child of the surface, deleted with the mark
    bool FEditMode = false;
    bool FChanged = false;
    bool FMarkVisible = true;
    QMenu* FPopupMenu = nullptr;
};

class TStickNoteMark : public TGenericMark {
public:
    explicit TStickNoteMark(QObject* owner);
    std::unique_ptr<TBitmap> GetMarkAsBitmap() override;
    const std::string& GetText() const { return FText; }
    void SetText(const std::string& text);
    TFont& Font() { return FFont; }

private:
    std::string FText = "Stick Note";
    TFont FFont;
};

class TRectangleMark : public TGenericMark {
public:
    explicit TRectangleMark(QObject* owner);
    std::unique_ptr<TBitmap> GetMarkAsBitmap() override;
    void DrawMark(TCanvas& canvas, int dx, int dy) override;
    int GetLineSize() const { return FLineSize; }
    void SetLineSize(int value);
    bool GetHightLight() const { return FHightLight; }
    void SetHightLight(bool value);
    bool GetFilled() const { return FFilled; }
    void SetFilled(bool value);

private:
    int FLineSize = 4;
    bool FHightLight = true;
    bool FFilled = true;
};

class TLineMark : public TGenericMark {
public:
    explicit TLineMark(QObject* owner);
    std::unique_ptr<TBitmap> GetMarkAsBitmap() override;
    int GetLineSize() const { return FLineSize; }
    void SetLineSize(int value);
    TLineOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TLineOrientation value);

private:
    int FLineSize = 4;
    TLineOrientation FOrientation = loTLBR;
};

class TTextMark : public TGenericMark {
public:
    explicit TTextMark(QObject* owner);
    std::unique_ptr<TBitmap> GetMarkAsBitmap() override;
    const std::string& GetText() const { return FText; }
    void SetText(const std::string& text);
    TFont& Font() { return FFont; }

private:
    std::string FText = "Text";
    TFont FFont;
};

class TImageMark : public TGenericMark {
public:
    explicit TImageMark(QObject* owner);
    std::unique_ptr<TBitmap> GetMarkAsBitmap() override;
    // The picture as a packed DIB; empty when the mark has none.
    const std::string& GetDIBHandle() const { return FDib; }
    void SetDIBHandle(std::string dib);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);

private:
    std::string FDib;
    bool FTransparent = false;
};

// A polyline through points in mark coordinates. It has no record in the stored form.
class TMultiLineMark : public TGenericMark {
public:
    explicit TMultiLineMark(QObject* owner);
    std::unique_ptr<TBitmap> GetMarkAsBitmap() override;
    void SetMarkRect(const TRect& rect) override;
    int GetLineSize() const { return FLineSize; }
    void SetLineSize(int value);
    void AddPoint(int x, int y);
    void DeletePoint(int index);
    void ClearPoints();
    TPoint GetPoint(int index) const { return FPoints.at(std::size_t(index)); }
    int GetPointsCount() const { return int(FPoints.size()); }

private:
    int FLineSize = 4;
    std::vector<TPoint> FPoints;
};

class TAnnotationsEditor : public TComponent {
    Q_OBJECT
public:
    explicit TAnnotationsEditor(TComponent* owner = nullptr);
    ~TAnnotationsEditor() override;

    TStickNoteMark* AddStickNote();
    TRectangleMark* AddRectangle();
    TTextMark* AddText();
    TMultiLineMark* AddMultiLine();
    TLineMark* AddLine();
    TImageMark* AddImage();

    TGenericMark* GetVisualMark(int index) const { return FMarks.at(std::size_t(index)); }
    int GetCount() const { return int(FMarks.size()); }
    int FindIndex(const TGenericMark* mark) const;
    void Delete(int index);
    void Clear();
    bool GetChanged() const;

    QWidget* GetDisplaySurface() const { return FSurface; }
    void SetDisplaySurface(QWidget* surface);
    const TRect& GetDisplayRect() const { return FDisplayRect; }
    void SetDisplayRect(const TRect& rect);
    int GetDisplayResolution() const { return FDisplayResolution; }
    void SetDisplayResolution(int ppi);
    double GetZoomFactor() const { return FZoomFactor; }
    void SetZoomFactor(double zoom);
    bool GetEditMode() const { return FEditMode; }
    void SetEditMode(bool value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);
    QMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu);
    void SetAllowEdit(bool value);
    // Where the surface shows the image's origin: the marks are moved by minus this offset (the
    // view's scroll positions less the image's place in it).
    std::function<TPoint()> ScrollOffset;
    TPoint GetScrollOffset() const { return ScrollOffset ? ScrollOffset() : TPoint{}; }
    // Places every mark again (after the view scrolled).
    void UpdateMarkBounds();

    // Every visible mark draws itself onto the canvas at its place in the image at the editor's zoom.
    void BurnIn(TCanvas& canvas);

    std::string SaveToString() const;
    // Clears the editor, then reads the stored form. Malformed text raises Exception; marks read
    // before the fault stay.
    void LoadFromString(const std::string& text);

    TMarkNotifyEvent OnClick;
    TMarkNotifyEvent OnDblClick;
    TMarkMouseEvent OnMouseDown;
    TMarkMouseEvent OnMouseMove;
    TMarkMouseEvent OnMouseUp;

    void ClickPerformed(TGenericMark* mark);
    void DblClickPerformed(TGenericMark* mark);
    void MouseDownPerformed(TGenericMark* mark, int button, unsigned shift, int x, int y);
    void MouseMovePerformed(TGenericMark* mark, int button, unsigned shift, int x, int y);
    void MouseUpPerformed(TGenericMark* mark, int button, unsigned shift, int x, int y);
    // A mark being destroyed leaves the list.
    void MarkDestroyed(TGenericMark* mark);

private:
    template <class T> T* AddMark();

    QWidget* FSurface = nullptr;
    int FDisplayResolution = 96;
    TRect FDisplayRect;
    bool FVisible = true;
    std::vector<TGenericMark*> FMarks; // owned (deleted by the editor)
    double FZoomFactor = 0;
    bool FEditMode = false;
    QMenu* FPopupMenu = nullptr;
};

// The packed DIB of a mark picture from a bitmap and back.
std::string BitmapToDIB(TBitmap& bitmap);
void DIBToBitmap(const std::string& dib, TBitmap& bitmap);

// The picture text of the stored form: an ASCII portable bitmap (P1), greymap (P2) or pixmap (P3)
// by the image's format, and back. Reading is bounded and raises EImagingError on bad text.
std::string DibToAsciiPnm(const TDibGraphic& graphic);
void AsciiPnmToDib(const std::string& text, TDibGraphic& graphic);

} // namespace kx
