/*
 * Draws a list-view cell as a row of parts laid side by side. TPZDrawParts clips the canvas to the
 * cell and hands each part the same rectangle in turn; each part draws at its left edge and moves
 * that edge past what it drew. GetWidth serves two purposes: it sums a cell's natural width, and
 * MouseDown uses it to locate parts. A part's GetWidth must therefore equal how far its Draw
 * advances.
 */
#include "components/services/LVDrawParts.h"

#include "components/services/PZListView.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QRegion>

namespace kx {

QString ItemText(const std::string& bytes) {
    return QString::fromStdString(EscapeControls(bytes));
}

QString ShortenText(TCanvas& canvas, const QString& text, int width) {
    if (canvas.TextWidth(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int room = width - canvas.TextWidth(dots);
    QString s = text;
    // Characters are code points: a surrogate pair goes as one.
    const auto length = [](const QString& t) { return t.toUcs4().size(); };
    // Each pass drops one code point from the end until the rest fits the room left for the dots.
    // One code point always remains, so a first character wider than the room is kept even though
    // it overflows.
    while (length(s) >= 2 && canvas.TextWidth(s) > room) {
        s.chop(1);
        // chop(1) took the low half of a pair, so its high half goes too.
        if (!s.isEmpty() && s.back().isHighSurrogate())
            s.chop(1);
    }
    // The dots are added only when they fit as well; when one character plus dots is wider than
    // width, that character comes back bare.
    if (canvas.TextWidth(s + dots) <= width)
        s += dots;
    return s;
}

// ---- the image part -----------------------------------------------------------------------------

namespace {

// The image list and index that apply to item index in column, or none.
const TPZImageList* ImageOf(TPZCustomListView* view, int index, int column, int& image) {
    if (column != 0)
        return nullptr;
    // An index outside the items gives no own image, so the view's default image list is used.
    const int own = index >= 0 && index < view->Items().Count() ? view->Items().GetImage(index) : -1;
    if (own != -1 && view->UserImageList()) {
        image = own;
        return view->UserImageList();
    }
    if (view->DefaultImageList()) {
        image = 0;
        return view->DefaultImageList();
    }
    return nullptr;
}

} // namespace

int TLVImagePart::GetWidth(int index, int column) {
    int image = 0;
    const TPZImageList* list = ImageOf(Owner(), index, column, image);
    // 3 pixels each side of the image. Draw advances by the same amount, and MouseDown relies on
    // that.
    return list ? list->Width() + 6 : 0;
}

void TLVImagePart::Draw(int index, int column, TRect& rect, TPZDrawItemState) {
    int image = 0;
    const TPZImageList* list = ImageOf(Owner(), index, column, image);
    if (list == nullptr)
        return;
    // Centred vertically: a row from 10 to 30 with a 16-pixel image gives a top of 10 + 10 - 8 =
    // 12.
    list->Draw(Owner()->Canvas(), rect.Left + 3, rect.Top + (rect.Bottom - rect.Top) / 2 - list->Height() / 2,
               image);
    rect.Left += list->Width() + 6;
}

void TLVImagePart::MouseDown(TMouseButton button, TShiftState shift, const TRect&, int x, int y) {
    Owner()->BackgroundMouseDown(button, shift, x, y);
}

// ---- the text part ------------------------------------------------------------------------------

void TLVLabelPart::Draw(int index, int column, TRect& rect, TPZDrawItemState state) {
    TPZCustomListView* view = Owner();
    TCanvas& c = view->Canvas();
    c.Font = view->Font();
    if (state & diSelected) {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(clHighlight);
        c.Font.SetColor(clHighlightText);
    } else {
        // The row's background shows through.
        c.Brush.SetStyle(bsClear);
    }
    // The handler runs after the selection colours are set, so it can override them for this item.
    if (view->OnSetFont)
        view->OnSetFont(&c, index, state);
    // 6 pixels in from each edge, the 12 that GetWidth adds.
    TRect t = rect;
    t.Left += 6;
    t.Right -= 6;
    const QString text =
        ShortenText(c, ItemText(ItemToItemPart(view->Items().Get(index), column)), t.Width());
    const bool right = view->Columns().GetItem(column)->Alignment() == caRight;
    c.DrawText(text, t,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (right ? unsigned(DT_RIGHT) : unsigned(DT_LEFT)));
    // The label takes the rest of the cell, so any part after it gets a zero-width rectangle.
    rect.Left = rect.Right;
}

int TLVLabelPart::GetWidth(int index, int column) {
    TPZCustomListView* view = Owner();
    TCanvas& c = view->Canvas();
    c.Font = view->Font();
    // The full, unshortened text: the width the cell would need to show it whole.
    return c.TextWidth(ItemText(ItemToItemPart(view->Items().Get(index), column))) + 12;
}

void TLVLabelPart::MouseDown(TMouseButton button, TShiftState shift, const TRect&, int x, int y) {
    Owner()->BackgroundMouseDown(button, shift, x, y);
}

// ---- the list of parts --------------------------------------------------------------------------

TPZDrawPart* TPZDrawParts::Append(std::unique_ptr<TPZDrawPart> part) {
    FItems.push_back(std::move(part));
    return FItems.back().get();
}

TPZDrawPart* TPZDrawParts::InsertPart(int index, std::unique_ptr<TPZDrawPart> part) {
    // Out-of-range indexes insert at the nearest end: -3 inserts first, and an index past the
    // count appends.
    index = std::clamp(index, 0, GetCount());
    return FItems.insert(FItems.begin() + index, std::move(part))->get();
}

void TPZDrawParts::Delete(int index) {
    if (index >= 0 && index < GetCount())
        FItems.erase(FItems.begin() + index);
}

void TPZDrawParts::Clear() {
    while (!FItems.empty())
        Delete(0);
}

void TPZDrawParts::Draw(int index, int column, const TRect& rect, TPZDrawItemState state) {
    TCanvas& c = FOwner->Canvas();
    // Parts advance a copy of the cell rectangle, and the clip keeps their drawing inside the
    // cell.
    const QRegion clip(rect.Left, rect.Top, rect.Width(), rect.Height());
    c.SelectClipRgn(&clip);
    TRect r = rect;
    try {
        for (const auto& part : FItems)
            part->Draw(index, column, r, state);
    } catch (...) {
        // The clip is removed on every exit, including when a part throws.
        c.SelectClipRgn(nullptr);
        throw;
    }
    c.SelectClipRgn(nullptr);
}

int TPZDrawParts::GetWidth(int index, int column) {
    int width = 0;
    for (const auto& part : FItems)
        width += part->GetWidth(index, column);
    return width;
}

bool TPZDrawParts::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    const int index = FOwner->ItemAtPos({x, y});
    if (index < 0)
        return false;
    const TRect row = FOwner->GetItemRect(index);
    // Part rectangles are rebuilt from GetWidth, column by column, each column starting 1 pixel
    // past the previous one's width. With column 0 of width 100 and a 16-pixel image, the image
    // part spans row.Left to row.Left + 22, and column 1 starts at row.Left + 101.
    int left = row.Left;
    for (int j = 0; j < FOwner->Columns().GetCount(); ++j) {
        TRect r = Rect(left, row.Top, left, row.Bottom);
        for (const auto& part : FItems) {
            r.Right = r.Left + part->GetWidth(index, j);
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
                part->MouseDown(button, shift, r, x, y);
                // True only when some part's rectangle holds the point.
                return true;
            }
            r.Left = r.Right;
        }
        left += FOwner->Columns().GetItem(j)->Width() + 1;
    }
    return false;
}

} // namespace kx
