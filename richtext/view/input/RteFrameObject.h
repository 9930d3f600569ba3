// The sizing frame that the object environment lays around the selected embedded object: a child
// window of the editor's view that shows the object inside a hatched border, with eight sizing
// handles. Dragging a handle resizes the object (a corner keeps its proportions), dragging the
// frame moves the object to another place of the text or of the page, and a double click asks the
// object to edit itself. The result goes back to the engine and the control through the
// environment.
//
// Handle drags and frame drags take screen coordinates, as the mouse reports them; a drag ends
// with one whole-text undo record.
#pragma once

#include "platform/core/InputTypes.h"

#include <QPoint>
#include <QWidget>

#include <array>
#include <cstdint>

namespace kx {

class TRteFrameObject;
class TRteObject;
class TRteObjectEnv;
struct TParagraph;
struct TTextObj;

// The eight handles, in the order the frame keeps them.
enum TRteObjectEnvIconType : std::uint8_t {
    ohTopLeft,
    ohTopMiddle,
    ohTopRight,
    ohRightMiddle,
    ohBottomRight,
    ohBottomMiddle,
    ohBottomLeft,
    ohLeftMiddle,
};
// Parts of a frame's border; no code of the frame uses them.
enum TRteObjectEnvHitType : std::uint8_t {
    ohLeft,
    ohRight,
    ohTop,
    ohBottom,
    ohLeftMid,
    ohHMiddle,
    ohVMiddle
};
using TRteObjectEnvHitBorders = std::uint8_t; // a set of TRteObjectEnvHitType, bit n is member n

// One sizing handle: 7 x 7 pixels, a box in the window colour. Its modes say which axes it changes:
// 0 none, 1 this axis, -1 a corner (both together).
class TRteFrameObjectIcon : public QWidget {
public:
    static constexpr int Size = 7;

    TRteFrameObjectIcon(TRteFrameObject* frame, TRteObjectEnvIconType index);

    TRteObjectEnvIconType Index() const { return FIndex; }
    int HMode() const { return FHMode; }
    int VMode() const { return FVMode; }
    TRteFrameObject* Frame() const { return FFrame; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TRteFrameObject* FFrame;
    TRteObjectEnvIconType FIndex;
    int FHMode, FVMode;
};

class TRteFrameObject : public QWidget {
public:
    explicit TRteFrameObject(TRteObjectEnv* env);
    ~TRteFrameObject() override;

    // ---- state --------------------------------------------------------------------------------------
    TRteObject* Object() const { return FObject; }
    TTextObj* Entry() const { return FEntry; }
    void SetObject(TRteObject* object, TTextObj* entry);
    TRteObjectEnv* Environment() const { return FEnv; }
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width) { FBorderWidth = width; }
    TRteFrameObjectIcon* Icon(TRteObjectEnvIconType index) const { return FIcons[index]; }
    bool Resizing() const { return FResizing; }
    bool Moving() const { return FMoving; }
    bool KeepRatio() const { return FKeepRatio; }
    // Where a moved character object would be dropped: paragraph and character offset in it.
    TParagraph* TargetPar() const { return FTargetPar; }
    int TargetOffset() const { return FTargetOffset; }

    // Places the handles on the frame's edges and corners.
    void AlignIcons();
    // The frame's size follows the window's, never below twice the border; the handles follow.
    void WMSize();
    // The background is never erased: the frame paints all of itself.
    bool WMEraseBkgnd() const { return true; }
    // The hatched border, the object inside it and the outline.
    void Paint();

    // ---- mouse on the frame (frame coordinates), and on a handle (screen coordinates) -------------
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void DblClick();
    void SizerMouseDown(TRteFrameObjectIcon* icon, QPoint screen);
    void SizerMouseMove(TRteFrameObjectIcon* icon, QPoint screen);
    void SizerMouseUp(TRteFrameObjectIcon* icon, QPoint screen);

    // The milliseconds of the clock that the double-click guard reads.
    static std::int64_t NowMs();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // The place under the frame's top left corner becomes the drop target; the view scrolls when
    // the frame leaves it.
    void FollowTarget();
    // The frame's object position as the control's MoveObjectToXY takes it: pixels from the text
    // area's left edge and from the top of the text, at 100 % zoom.
    QPoint TextPoint() const;
    // The object's width / height in twips; 0 when it has no height.
    double ObjectRatio() const;

    TRteObjectEnv* FEnv;
    TRteObject* FObject = nullptr;
    TTextObj* FEntry = nullptr;
    int FBorderWidth = 4;
    std::array<TRteFrameObjectIcon*, 8> FIcons{};
    bool FResizing = false;
    bool FMoving = false;
    bool FKeepRatio = false;
    double FRatio = 0;
    bool FEdgeMoved = false;
    bool FAligning = false;
    QSize FStartSize;
    QPoint FLastPoint;
    bool FIgnoreNextMove = false;
    TParagraph* FTargetPar = nullptr;
    int FTargetOffset = 0;
    std::int64_t FDblClickTime = 0;
};

} // namespace kx
