// The owner-painted push button of the control library: a glyph and an optional caption, with up,
// down, latched, disabled and inactive (flat, mouse away) looks, radio groups among the buttons of
// one parent, auto-repeat while held and an attached drop-down menu. The image of each look is
// derived from one source bitmap by TKxButtonGlyph and kept in image lists that every glyph of the
// same size shares (TGlyphList, TGlyphCache).
#pragma once

#include "components/controls/KxTimer.h"
#include "components/controls/VclUtils.h"
#include "platform/graphics/Bitmap.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

enum TKxButtonState { rbsUp, rbsDisabled, rbsDown, rbsExclusive, rbsInactive };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum TKxDropDownMenuPos { dmpBottom, dmpRight };
// The number of images side by side in a glyph bitmap: 1 to 5 (up, disabled, down, latched,
// inactive).
using TKxNumGlyphs = int;

// Images of one size in numbered slots; a deleted slot is reused by the next image added.
class TGlyphList {
public:
    TGlyphList(int width, int height);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Adds the image; set pixels of the monochrome mask (or pixels of the mask colour) are
    // transparent. Returns the slot.
    int Add(const QImage& image, const QImage& mask);
    int AddMasked(const QImage& image, TColor maskColor);
    void Delete(int index);
    // Slots in use.
    int Count() const { return FCount; }
    // Whether the slot holds an image.
    bool HasImage(int index) const {
        return index >= 0 && index < static_cast<int>(FUsed.size()) && FUsed[index];
    }
    // The image of a slot, with transparency.
    const QImage& Image(int index) const { return FImages.at(index); }

private:
    int AllocateIndex();

    int FWidth;
    int FHeight;
    std::vector<QImage> FImages;
    std::vector<bool> FUsed;
    int FCount = 0;
};

// The lists of the whole library, one per image size.
class TGlyphCache {
public:
    // The list for that size, made when there is none.
    TGlyphList* GetList(int width, int height);
    // Takes a list back; it is freed when no slot of it is in use.
    void ReturnList(TGlyphList* list);
    bool Empty() const { return FLists.empty(); }
    int ListCount() const { return static_cast<int>(FLists.size()); }

private:
    std::vector<std::unique_ptr<TGlyphList>> FLists;
};

// The library's cache: made by the first glyph object that needs it, freed with the last glyph
// object once it holds no list; null when there is none.
TGlyphCache* GlyphCache();

class TKxButtonGlyph {
public:
    TKxButtonGlyph();
    ~TKxButtonGlyph();
    TKxButtonGlyph(const TKxButtonGlyph&) = delete;
    TKxButtonGlyph& operator=(const TKxButtonGlyph&) = delete;

    const TBitmap& Glyph() const { return FOriginal; }
    // Copies the bitmap (none clears it); a bitmap whose width is a multiple of its height holds
    // width / height images (one when that exceeds 5).
    void SetGlyph(const TBitmap* value);
    TKxNumGlyphs NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(TKxNumGlyphs value);
    TColor TransparentColor() const { return FTransparentColor; }
    bool WordWrap = false;
    TAlignment Alignment = taCenter;
    std::function<void()> OnChange;

    // Forgets every derived image.
    void Invalidate();
    // The slot of the state's image in the shared list, built when missing; -1 without a glyph.
    int CreateButtonGlyph(TKxButtonState state);
    // The same from image index of an image list (an action's images) instead of the glyph: the
    // down look is the up one, the disabled look embossed on the button face, the inactive look
    // greyed on the button face.
    int CreateImageGlyph(TKxButtonState state, const TGlyphList& images, int index);
    TGlyphList* GlyphList() const { return FGlyphList; }

    void DrawButtonGlyph(TCanvas& canvas, TPoint pos, TKxButtonState state);
    // Draws image index of the list in the look of the state: the inactive look through
    // CreateImageGlyph, the disabled look embossed, the others as the list holds them.
    void DrawButtonImage(TCanvas& canvas, TPoint pos, TKxButtonState state, const TGlyphList& images,
                         int index);
    void DrawButtonText(TCanvas& canvas, const std::string& caption, TRect textBounds, TKxButtonState state,
                        unsigned flags);
    void DrawPopupMark(TCanvas& canvas, int x, int y, TKxButtonState state);
    std::string MinimizeCaption(TCanvas& canvas, const std::string& caption, int width);
    // With an image list and an index it holds, the glyph is that image.
    void CalcButtonLayout(TCanvas& canvas, const TRect& client, std::string& caption, TButtonLayout layout,
                          int margin, int spacing, bool popupMark, TPoint& glyphPos, TRect& textBounds,
                          unsigned flags, const TGlyphList* images = nullptr, int imageIndex = -1);
    // The whole face: glyph (image imageIndex of the list when it holds one), caption and drop-down
    // mark. Returns the caption's rectangle.
    TRect DrawEx(TCanvas& canvas, const TRect& client, const std::string& caption, TButtonLayout layout,
                 int margin, int spacing, bool popupMark, TKxButtonState state, unsigned flags,
                 const TGlyphList* images, int imageIndex);
    // DrawEx without an image list.
    TRect Draw(TCanvas& canvas, const TRect& client, const std::string& caption, TButtonLayout layout,
               int margin, int spacing, bool popupMark, TKxButtonState state, unsigned flags) {
        return DrawEx(canvas, client, caption, layout, margin, spacing, popupMark, state, flags, nullptr, -1);
    }
    // A colour turned grey for the inactive look (the transparent and button-face colours stay).
    TColor MapColor(TColor color) const;

private:
    void GlyphChanged();

    TBitmap FOriginal;
    TGlyphList* FGlyphList = nullptr;
    std::array<int, 5> FIndexs{-1, -1, -1, -1, -1};
    // The image list image the cached images were made from; none when they are the glyph's.
    const TGlyphList* FImagesFrom = nullptr;
    int FImageIndex = -1;
    TColor FTransparentColor = RGB(255, 0, 255);
    int FNumGlyphs = 1;
};

class TKxSpeedButton : public QWidget {
    Q_OBJECT
public:
    explicit TKxSpeedButton(QWidget* parent = nullptr);
    ~TKxSpeedButton() override;

    TAlignment Alignment() const { return FGlyph->Alignment; }
    void SetAlignment(TAlignment value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value);
    bool AllowTimer() const { return FAllowTimer; }
    void SetAllowTimer(bool value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    QMenu* DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu* value);
    TKxDropDownMenuPos MenuPosition() const { return FMenuPosition; }
    void SetMenuPosition(TKxDropDownMenuPos value) { FMenuPosition = value; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    const TBitmap& Glyph() const { return FGlyph->Glyph(); }
    void SetGlyph(const TBitmap* value);
    bool GrayedInactive() const { return FGrayedInactive; }
    void SetGrayedInactive(bool value);
    int InitPause() const { return FInitPause; }
    void SetInitPause(int value) { FInitPause = value; }
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    bool MarkDropDown() const { return FMarkDropDown; }
    void SetMarkDropDown(bool value);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }
    TKxNumGlyphs NumGlyphs() const { return FGlyph->NumGlyphs(); }
    // Values above 5 become 5.
    void SetNumGlyphs(TKxNumGlyphs value);
    int RepeatInterval() const { return FRepeatInterval; }
    void SetRepeatInterval(int value) { FRepeatInterval = value; }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    TButtonStyle Style() const { return FStyle; }
    void SetStyle(TButtonStyle value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    bool WordWrap() const { return FGlyph->WordWrap; }
    void SetWordWrap(bool value);

    TKxButtonState State() const { return FState; }
    TKxButtonGlyph& ButtonGlyph() { return *FGlyph; }
    bool MouseInControl() const { return FMouseInControl; }
    // The repeat timer: none until a press with AllowTimer.
    TKxTimer* RepeatTimer() const { return FRepeatTimer.get(); }
    // One expiry of the repeat timer (the timer calls it; tests call it to stand in for time).
    void TimerExpired();

    // The action the button shows and runs: its text, enabled state, hint and visibility, its
    // checked state for a grouped button and its icon while the button has no glyph; a click
    // without OnClick triggers it. Follows every change of the action; none unlinks.
    QAction* Action() const { return FAction; }
    void SetAction(QAction* action);

    // Gives the parent dialog the ModalResult (a non-zero one ends it) and fires OnClick (or,
    // without one, triggers the action).
    virtual void Click();
    // A click by code: shows the button pressed for 20 ms.
    void ButtonClick();
    // Drops the menu down as a press does; true when a menu was shown.
    bool CheckBtnMenuDropDown();
    TPoint GetDropDownMenuPos() const;
    void UpdateTracking();
    // Paints the whole button, as the screen shows it, into the bitmap.
    void PaintFace(TBitmap& bitmap);

    std::function<void(QObject*)> OnClick;
    std::function<void(QObject*)> OnDblClick;
    std::function<void(QObject*)> OnMouseEnter;
    std::function<void(QObject*)> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // Draws glyph and caption into the face rectangle.
    virtual void PaintGlyph(TCanvas& canvas, const TRect& rect, TKxButtonState state, bool drawMark);
    virtual void MouseEnter();
    virtual void MouseLeave();
    // Takes over the action's state; with checkDefaults only where the button still has its
    // default (no caption, enabled, no hint, visible, up).
    virtual void ActionChange(QAction* sender, bool checkDefaults);

private:
    friend class TEditButton;
    void ButtonPressed(TKxSpeedButton* sender);
    void UpdateExclusive();
    void DoMouseUp(int x, int y);
    bool Inside(int x, int y) const;
    void GlyphChanged();

    std::unique_ptr<TKxButtonGlyph> FGlyph;
    std::string FCaption;
    bool FAllowAllUp = false;
    bool FAllowTimer = false;
    int FGroupIndex = 0;
    bool FDown = false;
    QPointer<QMenu> FDropDownMenu;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionLink;
    QMetaObject::Connection FCheckedLink;
    TKxDropDownMenuPos FMenuPosition = dmpBottom;
    bool FFlat = false;
    bool FGrayedInactive = true;
    int FInitPause = 500;
    TButtonLayout FLayout = blGlyphTop;
    int FMargin = -1;
    bool FMarkDropDown = true;
    int FModalResult = 0;
    int FRepeatInterval = 100;
    int FSpacing = 1;
    TButtonStyle FStyle = bsAutoDetect;
    bool FTransparent = false;
    TKxButtonState FState = rbsUp;
    bool FDragging = false;
    bool FCaptured = false;
    bool FMouseInControl = false;
    bool FMenuTracking = false;
    int FShortcutId = 0;
    TBitmap FDrawImage;
    std::unique_ptr<TKxTimer> FRepeatTimer;
};

// A free-standing button picture drawn with the glyph machinery.
class TButtonImage {
public:
    TButtonImage();
    ~TButtonImage();

    TKxNumGlyphs NumGlyphs() const { return FGlyph->NumGlyphs(); }
    void SetNumGlyphs(TKxNumGlyphs value) { FGlyph->SetNumGlyphs(value); }
    bool WordWrap() const { return FGlyph->WordWrap; }
    void SetWordWrap(bool value) { FGlyph->WordWrap = value; }
    const TBitmap& Glyph() const { return FGlyph->Glyph(); }
    void SetGlyph(const TBitmap* value) { FGlyph->SetGlyph(value); }
    TAlignment Alignment() const { return FGlyph->Alignment; }
    void SetAlignment(TAlignment value) { FGlyph->Alignment = value; }
    std::string Caption;
    TSize ButtonSize{24, 23};

    void Invalidate() { FGlyph->Invalidate(); }
    // The button picture at (x, y), never pressed: frames, then the face with the glyph (image
    // imageIndex of the list when it holds one) and the caption in the font (the canvas's own
    // without one). The canvas's font and brush colour are kept.
    void DrawEx(TCanvas& canvas, int x, int y, int margin, int spacing, TButtonLayout layout,
                const TFont* font, const TGlyphList* images, int imageIndex, unsigned flags);
    void Draw(TCanvas& canvas, int x, int y, int margin, int spacing, TButtonLayout layout, const TFont* font,
              unsigned flags) {
        DrawEx(canvas, x, y, margin, spacing, layout, font, nullptr, -1, flags);
    }

private:
    std::unique_ptr<TKxButtonGlyph> FGlyph;
};

} // namespace kx
