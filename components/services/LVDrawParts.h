// The draw parts of the job list view: each cell of a row is drawn by a list of parts, one after
// the other from the cell's left edge (the view's standard list: an image, then the text).

#pragma once

#include "components/services/PZListModel.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Geometry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kx {

class TPZCustomListView;
class TCanvas;

// One part of a cell.
class TPZDrawPart {
public:
    explicit TPZDrawPart(TPZCustomListView* owner) : FOwner(owner) {}
    virtual ~TPZDrawPart() = default;
    TPZDrawPart(const TPZDrawPart&) = delete;
    TPZDrawPart& operator=(const TPZDrawPart&) = delete;

    TPZCustomListView* Owner() const { return FOwner; }

    // Draws the part of item index in column at rect.Left and moves rect.Left past what it drew.
    virtual void Draw(int index, int column, TRect& rect, TPZDrawItemState state) = 0;
    // A press within the part's rectangle.
    virtual void MouseDown(TMouseButton button, TShiftState shift, const TRect& rect, int x, int y) = 0;
    // The width the part needs for item index in column.
    virtual int GetWidth(int index, int column) = 0;

private:
    TPZCustomListView* FOwner;
};

// The item's image in the first column: its own image from the user image list, else the view's
// item picture; 3 pixels of margin left and right.
class TLVImagePart : public TPZDrawPart {
public:
    using TPZDrawPart::TPZDrawPart;
    void Draw(int index, int column, TRect& rect, TPZDrawItemState state) override;
    void MouseDown(TMouseButton button, TShiftState shift, const TRect& rect, int x, int y) override;
    int GetWidth(int index, int column) override;
};

// The cell's text: the item's part for the column, 6 pixels in from both edges, shortened with
// "..." when it does not fit.
class TLVLabelPart : public TPZDrawPart {
public:
    using TPZDrawPart::TPZDrawPart;
    void Draw(int index, int column, TRect& rect, TPZDrawItemState state) override;
    void MouseDown(TMouseButton button, TShiftState shift, const TRect& rect, int x, int y) override;
    int GetWidth(int index, int column) override;
};

// The owned, ordered list of parts of a view.
class TPZDrawParts {
public:
    explicit TPZDrawParts(TPZCustomListView* owner) : FOwner(owner) {}

    template <class T> T* Add() { return static_cast<T*>(Append(std::make_unique<T>(FOwner))); }
    template <class T> T* Insert(int index) {
        return static_cast<T*>(InsertPart(index, std::make_unique<T>(FOwner)));
    }
    // An index outside the list is ignored.
    void Delete(int index);
    void Clear();
    TPZDrawPart* GetItem(int index) const { return FItems.at(size_t(index)).get(); }
    int GetCount() const { return static_cast<int>(FItems.size()); }

    // Draws every part in order into the cell, clipped to it.
    void Draw(int index, int column, const TRect& rect, TPZDrawItemState state);
    // Sum of the parts' widths.
    int GetWidth(int index, int column);
    // Hands a press in the rows to the part under it; false when no part is there.
    bool MouseDown(TMouseButton button, TShiftState shift, int x, int y);

private:
    TPZDrawPart* Append(std::unique_ptr<TPZDrawPart> part);
    TPZDrawPart* InsertPart(int index, std::unique_ptr<TPZDrawPart> part);

    TPZCustomListView* FOwner;
    std::vector<std::unique_ptr<TPZDrawPart>> FItems;
};

// Shortens text so that it fits into width on the canvas: characters are removed from its end and
// "..." appended when that fits; at least one character always remains.
QString ShortenText(TCanvas& canvas, const QString& text, int width);
// An item text (UTF-8 bytes) as it is shown, as the logs show it: a file's name, say, whose control
// characters show as escapes ("\n", "\x1b", "\u009b") instead of breaking or hiding the row's text,
// and whose bytes that are not UTF-8 show as "\xHH".
QString ItemText(const std::string& bytes);

} // namespace kx
