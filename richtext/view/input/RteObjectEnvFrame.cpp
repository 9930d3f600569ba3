// The object environment's hit test, the framed (selected) object and the sizing frame's place on
// the editor's view.
#include "richtext/view/input/RteObjectEnv.h"

#include "richtext/view/input/RteFrameObject.h"
#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectField.h"

#include <QAbstractScrollArea>

namespace kx {

namespace {

// Walks the engine's ObjectRects for the rectangle painted for this entry; nil when none belongs
// to it, so the hit test skips such entries and DrawFrame falls back to the object's screen
// bounds.
const TRteObjectRect* PaintedRect(const TRteRTFTextInput& m, const TTextObj* e) {
    for (const TRteObjectRect& r : m.ObjectRects)
        if (r.Obj == e)
            return &r;
    return nullptr;
}

// The view the frame is shown on: the editor window's view port; nil without a window.
QWidget* ViewWidget(TRteRTFTextInput& m) {
    // Any host that is not a scroll area gives nil, the same as having no host.
    auto* area = dynamic_cast<QAbstractScrollArea*>(m.Host());
    return area ? area->viewport() : nullptr;
}

} // namespace

TTextObj* TRteObjectEnv::TextObjectAtXY(int x, int y) {
    TRteRTFTextInput& m = *FEngine;
    // A pixel of tolerance beside an object and three above and below it.
    const int dx = m.ScreenToTwip(1), dy = m.ScreenToTwip(3);
    TTextObj* hit = nullptr;
    // The entries are tried in list order and the first one that qualifies wins, even where later
    // rectangles overlap it.
    for (TTextObj& e : m.TextObjList) {
        const TRteObjectRect* r = PaintedRect(m, &e);
        if (!r || x < r->X - dx || x >= r->X + r->Width + dx || y < r->Y - dy || y >= r->Y + r->Height + dy)
            continue;
        // A positioned entry matches by its rectangle alone; its layout place is cleared because
        // it has no character in a line.
        if (e.Anchor != rteotChar) {
            e.LayoutPar = nullptr;
            e.LayoutLine = nullptr;
            e.LayoutIndex = 0;
            hit = &e;
            break;
        }
        // An in-line object counts only where the line under the point shows it.
        TParagraph* par = nullptr;
        TLine* line = nullptr;
        // The point is shifted by the scroll offsets before the line look-up; a failed look-up, no
        // line, or a line without attributes skips this entry.
        if (!m.Get_Lin_from_Y(par, line, m.ScrollY + y, x - m.ScrollX) || !line || !line->HasAttrs())
            continue;
        // Only the object character carrying this entry's number counts, which keeps two objects
        // with overlapping rectangles apart; the loop stops at the first such character.
        for (int i = 0; i < line->Len && !hit; ++i) {
            const TAttr& a = line->Attrs[std::size_t(i)];
            if (line->Chars[std::size_t(i)] == RteObjectChar && a.Style.Has(afsIsObject) &&
                a.ObjectNo == e.Number) {
                e.LayoutPar = par;
                e.LayoutLine = line;
                e.LayoutIndex = std::uint32_t(i);
                hit = &e;
            }
        }
        if (hit)
            break;
    }
    // The hit object learns its entry, and its AreaName is set to a marker string when the entry
    // has areas and emptied otherwise.
    if (hit && hit->Obj) {
        hit->Obj->TextObj = hit;
        hit->Obj->AreaName = hit->AreaList.empty() ? std::string() : std::string("#UNDEF#");
    }
    return hit;
}

TRteFrameObject* TRteObjectEnv::Frame() const {
    // FFrame is a QPointer, so this is nil once the frame widget has been destroyed.
    return FFrame.data();
}

TRteObjectBase* TRteObjectEnv::GetSelected() {
    return FFramedEntry ? FFramedEntry->Obj : nullptr;
}

void TRteObjectEnv::SetSelected(TRteObjectBase* obj) {
    // An object without an entry gives nil, which hides the frame instead of showing it.
    ShowFrame(TextObjectForObj(obj));
}

bool TRteObjectEnv::GetWindowsActive() const {
    return FEngine->ObjectWindowsActive;
}

void TRteObjectEnv::SetWindowsActive(bool on) {
    // An unchanged value does nothing; a change hides every object and repaints.
    if (FEngine->ObjectWindowsActive == on)
        return;
    FEngine->ObjectWindowsActive = on;
    HideAll();
    FEngine->RePaint();
}

void TRteObjectEnv::ShowFrame(TTextObj* entry) {
    // Framing the entry that is already framed skips the hide, so a visible frame only has its
    // geometry redrawn.
    if (FFramedEntry && entry != FFramedEntry)
        HideFrame();
    if (!entry) {
        FFramedEntry = nullptr;
        return;
    }
    FFramedEntry = entry;
    DrawFrame();
}

void TRteObjectEnv::HideFrame() {
    if (FFrame) {
        FFrame->SetObject(nullptr, nullptr);
        FFrame->hide();
    }
    // These are cleared even when the frame widget no longer exists.
    FFramedEntry = nullptr;
    FEngine->CurrentObject = nullptr;
}

void TRteObjectEnv::DrawFrame() {
    TRteRTFTextInput& m = *FEngine;
    // Nothing is drawn while only one line is being painted or while the view options hide object
    // frames.
    if (!FFrame || !FFramedEntry || m.PaintMode.Has(prOnlyPaintLine) || m.ViewOptions.Has(rteHideObjectFrame))
        return;
    TTextObj* entry = FFramedEntry;
    auto* object = dynamic_cast<TRteObject*>(entry->Obj);
    FFrame->SetObject(object, entry);
    m.CurrentObject = entry->Obj;
    if (entry->Obj)
        entry->Obj->UpdateBoundScreen();
    // Without a window there is nothing to show the frame on.
    QWidget* view = ViewWidget(m);
    if (!view)
        return;
    if (FFrame->parentWidget() != view)
        FFrame->setParent(view);
    // The handles are chosen only when the frame becomes visible and is not being dragged. Side
    // handles follow the width and height resizing options, corners need the keep-ratio option,
    // page-width objects lose width and corner handles, and fields get none.
    if (!FFrame->isVisible() && !FFrame->Moving() && !FFrame->Resizing()) {
        const bool field = dynamic_cast<TRteObjectField*>(entry->Obj) != nullptr;
        const bool pageWidth = object && object->GetUsePageWidth();
        const TRteEditOptions o = m.EditOptions;
        const bool width = o.Has(rteObjectResizingWidth) && !pageWidth && !field;
        const bool height = o.Has(rteObjectResizingHeight) && !field;
        const bool corners = o.Has(rteObjectResizingKeepRatio) && !pageWidth && !field;
        for (TRteObjectEnvIconType i : {ohLeftMiddle, ohRightMiddle})
            FFrame->Icon(i)->setVisible(width);
        for (TRteObjectEnvIconType i : {ohTopMiddle, ohBottomMiddle})
            FFrame->Icon(i)->setVisible(height);
        for (TRteObjectEnvIconType i : {ohTopLeft, ohTopRight, ohBottomRight, ohBottomLeft})
            FFrame->Icon(i)->setVisible(corners);
        FFrame->show();
        FFrame->raise();
    }
    // The object's place on the view as last painted, the border around it.
    TRect r = entry->Obj ? entry->Obj->ScreenBounds : TRect{};
    // The painted rectangle is in twips and is converted to screen units; it takes precedence over
    // ScreenBounds.
    if (const TRteObjectRect* painted = PaintedRect(m, entry))
        r = TRect{m.TwipToScreen(painted->X), m.TwipToScreen(painted->Y),
                  m.TwipToScreen(painted->X + painted->Width), m.TwipToScreen(painted->Y + painted->Height)};
    const int b = FFrame->BorderWidth();
    // The frame surrounds the object by the border width on each side: for example, r from (10,20)
    // to (110,70) with b of 4 gives the geometry (6,16,108,58).
    FFrame->setGeometry(r.Left - b, r.Top - b, r.Width() + 2 * b, r.Height() + 2 * b);
    FFrame->update();
}

void TRteObjectEnv::DetachFrame() {
    // Unparenting keeps the frame widget out of the window's own teardown.
    HideFrame();
    if (FFrame && FFrame->parentWidget())
        FFrame->setParent(nullptr);
}

} // namespace kx
