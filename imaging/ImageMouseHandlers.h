// The mouse handlers of the image view: each takes every mouse event of the view's image, in
// pixels of the displayed (zoomed) copy. Dragging moves the view, quick select crops the shown
// copy to a band, and the rubber band keeps a selection with grab handles that the view copies,
// crops or extracts. What a handler shows over the image it paints when the image is painted.
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/core/Cursors.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsObjects.h"

#include <QTimer>

#include <memory>

namespace kx {

class TImageScrollBox;
class TCanvas;

// The view's own hand cursors, next to the class library's ids.
constexpr TCursor crHandOpened = 100;
constexpr TCursor crHandClosed = 101;

KX_DECLARE_EXCEPTION(ERubberbandError, Exception)

class TMouseHandler {
public:
    explicit TMouseHandler(TImageScrollBox* box) : FBox(box) {}
    virtual ~TMouseHandler() = default;
    TMouseHandler(const TMouseHandler&) = delete;
    TMouseHandler& operator=(const TMouseHandler&) = delete;

    virtual void BeforeResize() {}
    virtual void AfterResize() {}
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseDblClick() {}
    // The view scrolled or moved its image.
    virtual void Scrolled() {}
    // Called whenever the displayed copy is painted: draws what the handler shows over it (canvas
    // in the copy's pixels).
    virtual void GraphicDraw(TCanvas& canvas);

    TImageScrollBox* ScrollBox() const { return FBox; }
    bool IsMouseDown() const { return FMouseDown; }

protected:
    TImageScrollBox* FBox;
    bool FMouseDown = false;
};

class TDragMouseHandler : public TMouseHandler {
public:
    explicit TDragMouseHandler(TImageScrollBox* box);
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;

private:
    int FOldCursor = crDefault;
    int FX = 0;
    int FY = 0;
};

class TQuickSelectMouseHandler : public TMouseHandler {
public:
    explicit TQuickSelectMouseHandler(TImageScrollBox* box);
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void GraphicDraw(TCanvas& canvas) override;

private:
    TPoint BoundXY(int x, int y) const;
    int FStartX = 0, FStartY = 0, FEndX = 0, FEndY = 0;
};

// Of type int, so that any number converted to it is a value the routines below can refuse.
enum TGrabHandle : int {
    ghTopLeft,
    ghTop,
    ghTopRight,
    ghRight,
    ghBottomRight,
    ghBottom,
    ghBottomLeft,
    ghLeft,
    ghInside
};
enum TBandMovement { bmAllDirections, bmTopBottom, bmLeftRight, bmInside };

// Raise Exception "Invalid GrabHandle, ..." for a value outside the enumeration.
TBandMovement GrabHandleToBandMovement(TGrabHandle handle);
int GrabHandleToCursor(TGrabHandle handle);

class TRubberbandMouseHandler : public TMouseHandler {
public:
    explicit TRubberbandMouseHandler(TImageScrollBox* box);
    ~TRubberbandMouseHandler() override;

    void BeforeResize() override;
    void AfterResize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void GraphicDraw(TCanvas& canvas) override;

    bool GetAnimated() const { return FTimer.isActive(); }
    void SetAnimated(bool value);
    int GetAnimationInterval() const { return FTimer.interval(); }
    void SetAnimationInterval(int ms) { FTimer.setInterval(ms); }
    int GetGripSize() const { return FGripSize; }
    void SetGripSize(int value);
    bool GetShowGrips() const { return FShowGrips; }
    void SetShowGrips(bool value);
    TColor GetGripColor() const { return FGripColor; }
    void SetGripColor(TColor value);
    TColor GetForegroundColor() const { return FPenColor; }
    void SetForegroundColor(TColor value);
    TColor GetBackgroundColor() const { return FBrushColor; }
    void SetBackgroundColor(TColor value);
    TPenStyle GetLineStyle() const { return FLineStyle; }
    // Solid, dash, dot, dash-dot and dash-dot-dot; anything else raises EImagingError
    // "Invalid rubberband line style".
    void SetLineStyle(TPenStyle value);
    TPenMode GetLineMode() const { return FLineMode; }
    void SetLineMode(TPenMode value);

    bool BandShown() const { return FBandShown; }
    // The band as stored: (X2, Y2) is the corner being dragged.
    TRect RawBand() const { return Rect(FX1, FY1, FX2, FY2); }
    // The band, normalised; none raises ERubberbandError "A region is not selected".
    void GetSelection(TRect& rect) const;
    double GetXFactor() const;
    double GetYFactor() const;
    // The selection in pixels of the full image.
    void GetSourceSelection(TRect& rect) const;
    // Sets a band (displayed-copy pixels) as if it had been drawn.
    void SetSelection(const TRect& rect);
    void ClearSelection();
    void CopySelectionToClipBoard();
    void ExtractSelection(TDibGraphic* graphic);
    void CropToSelection();

    // Which part of the band a point (displayed-copy pixels) is on; false when none.
    bool MouseOnGrabHandle(int x, int y, TGrabHandle& handle) const;

private:
    void DrawBand(TCanvas& canvas);
    void RemoveBand();
    void ShowBand();
    void Changed();
    TPoint BoundXY(int x, int y) const;
    void AnimationTick();

    int FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
    bool FBandShown = false;
    TBandMovement FMovement = bmAllDirections;
    TGrabHandle FGrabHandle = ghBottomRight;
    int FOldWidth = 0, FOldHeight = 0;
    bool FRestore = false;
    QTimer FTimer;
    TColor FKeptForeground = clWhite;
    TColor FKeptBackground = 0x800000;
    TColor FPenColor = clWhite;
    TColor FBrushColor = 0x800000;
    TPenStyle FLineStyle = psDot;
    TPenMode FLineMode = pmCopy;
    int FLastX = 0, FLastY = 0;
    bool FShowGrips = false;
    int FGripSize = 6;
    TColor FGripColor = 0x800000;
};

} // namespace kx
