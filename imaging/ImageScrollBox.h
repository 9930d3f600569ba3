// TImageScrollBox: the scrolling, zooming image view. It owns one full-resolution image and shows
// a zoomed true-colour copy of it, loads and saves images by file extension, animates multi-frame
// images, reads the next file of a series ahead on a background thread, hands mouse input to a
// replaceable mouse handler and shows the image's annotations.
#pragma once

#include "imaging/DibGraphic.h"
#include "imaging/ImageMouseHandlers.h"
#include "imaging/ImagingMisc.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kx {

class TAnnotationsEditor;
class TResizeTransform;
class TAntiAliasTransform;
class TStream;
class TImageView;

enum TZoomMode { zmOriginalSize, zmFullPage, zmFitWidth, zmFitHeight, zmPercent, zmFitToPage };
enum TMouseMode { mmDrag, mmQuickSelect, mmSelect, mmAnnotate, mmUser };

class TImageScrollBox;
using TZoomChangeEvent = std::function<void(TImageScrollBox& sender, float zoom)>;
using TBeforeSaveEvent = std::function<void(TImageScrollBox& sender, TDibGraphic& graphic)>;
using TRedrawEvent = std::function<void(TDibGraphic& graphic)>;
using TNewGraphicEvent = std::function<void(TDibGraphic& graphic)>;
using TQuickSelectEvent =
    std::function<void(TImageScrollBox& sender, TDibGraphic& graphic, const TRect& rect)>;
using TRubberbandChangeEvent = std::function<void(const TRect& rect)>;
using TBoxNotifyEvent = std::function<void(TImageScrollBox& sender)>;
using TImageMouseEvent =
    std::function<void(TImageScrollBox& sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TImageMouseMoveEvent = std::function<void(TImageScrollBox& sender, TShiftState shift, int x, int y)>;

class TImageScrollBox : public QAbstractScrollArea {
public:
    explicit TImageScrollBox(QWidget* parent = nullptr);
    ~TImageScrollBox() override;

    // ---- loading and saving (the image class comes from the name's extension) ----
    void LoadFromFile(const std::string& name, int imageIndex = 1);
    void LoadFromStream(TStream& stream, const std::string& name, int imageIndex = 1);
    std::unique_ptr<TDibGraphic> InternalLoadFromStream(TStream& stream, const std::string& name,
                                                        int imageIndex, bool progress);
    int ImageCountFromFile(const std::string& name);
    int ImageCountFromStream(TStream& stream, const std::string& name);
    void SaveToStream(TStream& stream, const std::string& ext);
    void AppendToStream(TStream& stream, const std::string& ext);
    void SaveToFile(const std::string& name);
    void AppendToFile(const std::string& name);
    const std::string& GetFileName() const { return FFileName; }
    void SetFileName(const std::string& name);
    // Copies the graphic (the caller keeps it) and shows it.
    void SetGraphic(const TGraphic& graphic);
    void Clear();
    bool AssignFromClipboard();
    virtual void DoNewGraphic(TDibGraphic& graphic);

    // Reads the file on a background thread so that a later LoadFromFile of it is immediate.
    const std::string& GetReadAheadFileName() const { return FReadAheadFileName; }
    void SetReadAheadFileName(const std::string& name);
    // True when the read-ahead image is complete and waiting.
    bool ReadAheadReady() const;

    // ---- display ----
    TDibGraphic& GetGraphic() { return *FGraphic; }
    TDibGraphic& GetDisplayedGraphic() { return *FDisplayed; }
    TZoomMode GetZoomMode() const { return FZoomMode; }
    void SetZoomMode(TZoomMode mode);
    float GetZoomPercent() const { return FZoomPercent; }
    void SetZoomPercent(float percent);
    bool GetAntiAliased() const { return FAntiAliased; }
    void SetAntiAliased(bool value);
    bool GetCentered() const { return FCentered; }
    void SetCentered(bool value);
    int GetFrameCount() const;
    TDibGraphic& GetFrame(int n) const;
    int GetCurrentFrame() const;
    void SetCurrentFrame(int n);
    bool GetAnimated() const { return FAnimated; }
    void SetAnimated(bool value);
    virtual void Redraw(bool reset);
    // Bounds of the shown image in the unscrolled view after the last redraw.
    const TRect& GetImageRect() const { return FImageRect; }
    int GetHorzPos() const;
    void SetHorzPos(int pos);
    int GetVertPos() const;
    void SetVertPos(int pos);
    bool HorzScrollBarVisible() const;
    bool VertScrollBarVisible() const;
    // The control that shows the displayed copy.
    QWidget* ImageControl() const;
    void SetImageCursor(int cursor);
    int GetImageCursor() const { return FImageCursor; }
    // The cursor shown while a drag is in progress (the class library's screen cursor).
    int GetScreenCursor() const { return FScreenCursor; }
    void SetScreenCursor(int cursor);

    // ---- mouse ----
    TMouseMode GetMouseMode() const { return FMouseMode; }
    void SetMouseMode(TMouseMode mode);
    TMouseHandler* GetMouseHandler() const { return FMouseHandler; }
    void SetMouseHandler(TMouseHandler* handler);
    bool MouseHandlerOwnership = true;
    // The image's mouse events in displayed-copy pixels: the handler first, then the events.
    void ImageMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void ImageMouseMove(TShiftState shift, int x, int y);
    void ImageMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void ImageDblClick();

    // ---- selection (the rubber-band handler must be active) ----
    TRubberbandMouseHandler& Rubberband() const;
    void CopySelectionToClipboard();
    void ExtractSelection(TDibGraphic* graphic);
    void CropToSelection();
    void CopyGraphicIntoSelection(TGraphic& graphic);
    void ZoomToSelection();

    // ---- annotations ----
    std::string GetAnnotations();
    void SetAnnotations(const std::string& text);
    void ShowAnnotations();
    void HideAnnotations();
    bool GetAlwaysShowAnnotations() const { return FAlwaysShowAnnotations; }
    void SetAlwaysShowAnnotations(bool value);
    TAnnotationsEditor& AnnotationDisplay() const { return *FAnnotationDisplay; }
    void AddNote();
    void AddText();
    void AddRectangle();
    void AddLine();
    void AddImage();
    void BurnAnnotations();

    TQuickSelectEvent OnQuickSelect;
    TZoomChangeEvent OnZoomChange;
    TBeforeSaveEvent OnBeforeSave;
    TRedrawEvent OnRedraw;
    TNewGraphicEvent OnNewGraphic;
    TBoxNotifyEvent OnBeginScroll;
    TBoxNotifyEvent OnEndScroll;
    TImageMouseEvent OnImageMouseDown;
    TImageMouseMoveEvent OnImageMouseMove;
    TImageMouseEvent OnImageMouseUp;
    TBoxNotifyEvent OnImageDblClick;
    TRubberbandChangeEvent OnRubberbandChange;
    TImagingProgressEvent OnReadWriteProgress;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class TImageView;
    struct TReadAheadSlot;
    struct TReadGraphicThread;

    void RecalcZoom();
    // The zoomed size of the displayed copy and the scroll bars it needs.
    struct TDisplayLayout {
        int Width;
        int Height;
        bool HBar;
        bool VBar;
    };
    void RedrawBW();
    void RedrawNotBW();
    TDisplayLayout LayoutDisplay();
    void ShowDisplayed(std::unique_ptr<TDibGraphic> displayed, const TDisplayLayout& layout);
    void CenterImage(int w, int h);
    void PlaceImage();
    void AnimateTimer();
    void TakeGraphic(std::unique_ptr<TDibGraphic> graphic);
    int FullClientWidth() const;
    int FullClientHeight() const;
    int ScrollBarExtent() const;
    void JoinFinishedReadAheads();

    TImageView* FImage;
    std::unique_ptr<TDibGraphic> FGraphic;
    std::unique_ptr<TDibGraphic> FDisplayed;
    std::unique_ptr<TResizeTransform> FResize;
    std::unique_ptr<TAntiAliasTransform> FAntiAlias;
    TMouseHandler* FMouseHandler = nullptr;
    TMouseMode FMouseMode = mmUser;
    TZoomMode FZoomMode = zmOriginalSize;
    float FZoomPercent = 100;
    float FLastZoom = 100;
    bool FAntiAliased = false;
    bool FAnimated = false;
    QTimer FAnimationTimer;
    std::string FFileName;
    bool FCentered = false;
    bool FRedrawing = false;
    bool FScrolling = false;
    TRect FImageRect;
    std::string FReadAheadFileName;
    std::shared_ptr<TReadAheadSlot> FReadAhead;
    std::vector<std::unique_ptr<TReadGraphicThread>> FReadAheadThreads;
    std::string FAnnotationText;
    bool FAlwaysShowAnnotations = false;
    std::unique_ptr<TAnnotationsEditor> FAnnotationDisplay;
    int FImageCursor = crDefault;
    int FScreenCursor = crDefault;
};

} // namespace kx
