// The viewer's input: mouse presses, moves and releases on the surface turn into text selection,
// link following, hover feedback and the application's image and right-click events; the middle
// button pans, the wheel and the keys scroll, and dragging beyond the surface scrolls on its own.
#include "html/document/FontObj.h"
#include "html/document/FormControls.h"
#include "html/document/Section.h"
#include "html/document/TabControl.h"
#include "html/styles/HtmlDrawing.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/core/EventGuard.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <cstdlib>

namespace kx {

namespace {

// Every button other than right and middle maps to mbLeft, including back, forward and no button
// at all.
TMouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

// Adds the held mouse buttons to the keyboard state. On a release, Qt's buttons() no longer holds
// the released button, so a left release carries no ssLeft.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = ShiftStateOf(modifiers);
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// '0'..'9', 'A'..'Z', 'a'..'z' and every code from 192 up.
bool IsWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 192;
}

// The tick of the last auto-scroll step, shared by every viewer.
std::chrono::steady_clock::time_point& LastAutoScrollTick() {
    // A function-local static, shared by every viewer and value-initialised to the clock's epoch.
    // Because of that, the first 100 ms check in WMMouseScroll passes at once; WMMouseScroll also
    // resets it to the epoch on each entry.
    static std::chrono::steady_clock::time_point tick{};
    return tick;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The surface's events

void TPaintPanel::mousePressEvent(QMouseEvent* event) {
    GuardEvent([&] {
        // position() is fractional; toPoint() rounds it to the surface's integer pixel grid.
        const QPoint p = event->position().toPoint();
        FViewer->HTMLMouseDown(this, ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()),
                               p.x(), p.y());
    });
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* event) {
    GuardEvent([&] {
        const QPoint p = event->position().toPoint();
        FViewer->HTMLMouseMove(this, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* event) {
    GuardEvent([&] {
        const QPoint p = event->position().toPoint();
        FViewer->HTMLMouseUp(this, ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()),
                             p.x(), p.y());
    });
}

void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    GuardEvent([&] {
        // Only left double-clicks go on, which is why HTMLMouseDblClk itself reports mbLeft to
        // OnMouseDouble.
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint p = event->position().toPoint();
        FViewer->HTMLMouseDblClk(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
    });
}

void TPaintPanel::dragEnterEvent(QDragEnterEvent* event) {
    GuardEvent([&] {
        // HTMLDragOver sets accept back to false first, so with no OnDragOver handler every drag
        // is refused.
        bool accept = false;
        const QPoint p = event->position().toPoint();
        FViewer->HTMLDragOver(event->source(), p.x(), p.y(), accept);
        if (accept)
            event->acceptProposedAction();
    });
}

void TPaintPanel::dragMoveEvent(QDragMoveEvent* event) {
    GuardEvent([&] {
        bool accept = false;
        const QPoint p = event->position().toPoint();
        FViewer->HTMLDragOver(event->source(), p.x(), p.y(), accept);
        if (accept)
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void TPaintPanel::dropEvent(QDropEvent* event) {
    GuardEvent([&] {
        const QPoint p = event->position().toPoint();
        FViewer->HTMLDragDrop(event->source(), p.x(), p.y());
        // The drop is always accepted. Drops reach the surface only after SetDragDrop or
        // SetDragOver has turned on setAcceptDrops.
        event->acceptProposedAction();
    });
}

// ---------------------------------------------------------------------------------------------
// Looking up what is under a point

int THTMLViewer::FindCursorAt(int x, int y, bool& inText) {
    int xr = 0, yr = 0, caretHt = 0;
    inText = false;
    // Surface y becomes document y by adding YOff. The caret coordinates and height are thrown
    // away. A negative result means no cursor position; inText tells whether the point lies on
    // text.
    return FSectionList->FindCursor(LayoutCanvas(), x, y + FSectionList->YOff, xr, yr, caretHt, inText);
}

TguResultSet THTMLViewer::GetURL(int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                                 TImageFormControlObj*& formControl, std::string& aTitle) {
    return FSectionList->GetURL(LayoutCanvas(), x, y + FSectionList->YOff, urlTarg, formControl, aTitle);
}

bool THTMLViewer::PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) {
    // Points off the surface, as when dragging beyond its edges, never hit an object. A hit that
    // yields a null object also counts as a miss.
    if (x < 0 || y < 0 || x >= PaintPanel->width() || y >= PaintPanel->height())
        return false;
    return FSectionList->PtInObject(x, y + FSectionList->YOff, obj, ix, iy) && obj;
}

int THTMLViewer::XYToDisplayPos(int x, int y) {
    bool inText = false;
    const int pos = FindCursorAt(x, y, inText);
    // Points that map to a position but not onto text also give -1.
    return pos >= 0 && inText ? pos : -1;
}

bool THTMLViewer::GetCharAtPos(int pos, char16_t& ch, const TMyFont*& font) {
    TIDObject* obj = nullptr;
    font = nullptr;
    // font stays null when the object is no TSection or has no font run there. The run is looked
    // up by the offset from the section's StartCurs.
    if (!FSectionList->GetChAtPos(pos, ch, obj))
        return false;
    if (auto* section = dynamic_cast<TSection*>(obj))
        if (const TFontObj* run = section->Fonts.GetFontObjAt(pos - section->StartCurs))
            font = run->TheFont.get();
    return true;
}

// The returned st is one before the word's first position and en is one past its last. For "a cat"
// with a click on position 3 ('a'): en goes 3→5 collecting "at", and st goes 2→1 prepending 'c'.
// The word is "cat", st=1, en=5.
bool THTMLViewer::GetWordAtCursor(int x, int y, int& st, int& en, std::u16string& aWord) {
    aWord.clear();
    bool inText = false;
    const int pos = FindCursorAt(x, y, inText);
    if (pos < 0)
        return false;
    // The caret moves to the clicked position even when the click is not on a word, and even when
    // the call fails.
    FCaretPos = pos;
    if (!inText)
        return false;
    en = pos;
    st = pos - 1;
    char16_t ch = 0;
    TIDObject* first = nullptr;
    // A click on a space or punctuation yields no word.
    if (!FSectionList->GetChAtPos(en, ch, first) || !IsWordChar(ch))
        return false;
    // A character of another section than the first counts as a space.
    auto wordCharAt = [&](int p, char16_t& c) {
        TIDObject* obj = nullptr;
        return FSectionList->GetChAtPos(p, c, obj) && obj == first && IsWordChar(c);
    };
    // A do-while, since the character at en was already checked above.
    do {
        aWord += ch;
        ++en;
    } while (wordCharAt(en, ch));
    // st >= 0 stops the backward scan at the document's start, leaving st at -1.
    while (st >= 0 && wordCharAt(st, ch)) {
        aWord.insert(aWord.begin(), ch);
        --st;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void THTMLViewer::EndPanning() {
    // Clearing FAutoScrolling as well lets the WMMouseScroll loop exit on its next check. The
    // cursor goes back to the viewer's own.
    FPanning = false;
    FAutoScrolling = false;
    PaintPanel->setCursor(CursorShape(FCursor));
}

void THTMLViewer::StartAutoScroll() {
    // The flag is set before queuing, so further moves do not queue a second loop. The queued call
    // runs WMMouseScroll from the event loop once this handler has returned.
    FAutoScrolling = true;
    QMetaObject::invokeMethod(
        this, [this] { WMMouseScroll(); }, Qt::QueuedConnection);
}

void THTMLViewer::HTMLMouseDown(void* /*sender*/, TMouseButton button, TShiftState shift, int x, int y) {
    // OnMouseDown fires for every press, including one that only ends panning.
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
    setFocus();
    FLinkClicked = false;
    if (FPanning) {
        EndPanning();
        return;
    }
    // The middle button starts panning unless wheel handling is off. FPanStartY is the line that
    // later pan distances are measured from.
    if (button == mbMiddle && !HasOption(htNoWheelMouse)) {
        FPanning = true;
        FPanStartY = y;
        PaintPanel->setCursor(HtmlCursor(UpDownCursor));
        return;
    }
    // A right press does nothing more here; right clicks are handled on release.
    if (button != mbLeft)
        return;
    FLeftButtonDown = true;
    FSelecting = true;
    bool inText = false;
    // A negative anchor leaves the selection untouched. FSelecting is still set, but DoHilite
    // ignores a negative anchor.
    FSelAnchor = FindCursorAt(x, y, inText);
    if (FSelAnchor >= 0) {
        TSectionList& root = *FSectionList;
        // A repaint is needed only to clear an existing selection or to show a shift-extended one.
        if (root.SelB != root.SelE || (shift & ssShift))
            PaintPanel->update();
        if (shift & ssShift) {
            // The selection is extended from the previous caret, which is not moved. Caret 10 and
            // a shift-click at 4 give SelB 4 and SelE 10, and a further shift-click extends from
            // 10 again.
            root.SelB = std::min(FCaretPos, FSelAnchor);
            root.SelE = std::max(FCaretPos, FSelAnchor);
        } else {
            root.SelB = root.SelE = FSelAnchor;
            FCaretPos = FSelAnchor;
        }
    }
    // Paired with LButtonDown(false) in HTMLMouseUp on a plain left release.
    FSectionList->LButtonDown(true);
}

void THTMLViewer::HTMLMouseMove(void* /*sender*/, TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
    if (FPanning) {
        // While panning, a move only checks distance. Past 20 pixels from the start line the
        // scroll loop takes over, and nothing else happens on the move.
        if (!FAutoScrolling && std::abs(y - FPanStartY) > 20)
            StartAutoScroll();
        return;
    }
    // Cursor rule: a link or form control gives LinkCursor. An object under the point with image
    // handlers set gives an arrow unless on a link. Text gives FCursor. Anything else gives an
    // arrow.
    TCursor cur = crArrow;
    FTitleAttr.clear();
    std::unique_ptr<TUrlTarget> urlTarg;
    TImageFormControlObj* formControl = nullptr;
    std::string title;
    const TguResultSet found = GetURL(x, y, urlTarg, formControl, title);
    std::string url, target;
    if ((found & guUrl) && urlTarg) {
        cur = LinkCursor;
        url = urlTarg->Url;
        target = urlTarg->Target;
    }
    if (found & guControl)
        cur = LinkCursor;
    if (found & guTitle)
        FTitleAttr = title;
    TIDObject* obj = nullptr;
    int ix = 0, iy = 0;
    if ((OnImageClick || OnImageOver) && PtInObject(x, y, obj, ix, iy)) {
        if (cur != LinkCursor)
            cur = crArrow;
        if (OnImageOver)
            OnImageOver(this, obj, shift, ix, iy);
    } else if (XYToDisplayPos(x, y) >= 0 && cur != LinkCursor) {
        cur = FCursor;
    }
    PaintPanel->setCursor(CursorShape(cur));
    // The hover timer runs only while the pointer is on a link or the document reports an active
    // image.
    if (cur == LinkCursor || FSectionList->ActiveImage)
        FHoverTimer->start();
    else
        FHoverTimer->stop();
    // OnHotSpotCovered fires only on a change. Leaving a link fires it with an empty URL.
    if (url != FURL || target != FTarget) {
        FURL = url;
        FTarget = target;
        if (OnHotSpotCovered)
            OnHotSpotCovered(this, url);
    }
    if (shift & ssLeft) {
        // Dragging with the left button at or beyond the viewer's top or bottom edge starts
        // scrolling on its own.
        if (!FAutoScrolling && (y <= 0 || y >= height()))
            StartAutoScroll();
        if (!NoSelect)
            DoHilite(x, y);
    }
}

void THTMLViewer::HTMLMouseUp(void* /*sender*/, TMouseButton button, TShiftState shift, int x, int y) {
    if (FPanning) {
        // A middle click without moving keeps panning on; the next press ends it.
        if (button != mbMiddle || y != FPanStartY)
            EndPanning();
        return;
    }
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
    TIDObject* obj = nullptr;
    int ix = 0, iy = 0;
    bool onObject = false;
    // Hit testing for objects is done only when a handler will use it.
    if (OnImageClick || OnRightClick) {
        onObject = PtInObject(x, y, obj, ix, iy);
        if (onObject && OnImageClick)
            OnImageClick(this, obj, button, shift, ix, iy);
    }
    if (button == mbRight && OnRightClick) {
        // The right-click parameters gather the image, link and word under the point.
        // GetWordAtCursor also moves the caret there.
        TRightClickParameters parameters;
        if (onObject)
            if (auto* image = dynamic_cast<TImageObj*>(obj)) {
                parameters.Image = image;
                parameters.ImageX = ix;
                parameters.ImageY = iy;
            }
        std::unique_ptr<TUrlTarget> urlTarg;
        TImageFormControlObj* formControl = nullptr;
        std::string title;
        if ((GetURL(x, y, urlTarg, formControl, title) & guUrl) && urlTarg) {
            parameters.URL = urlTarg->Url;
            parameters.Target = urlTarg->Target;
        }
        int st = 0, en = 0;
        GetWordAtCursor(x, y, st, en, parameters.ClickWord);
        // The hover timer is paused during the handler and restarted only if it had been running.
        const bool hovering = FHoverTimer->isActive();
        FHoverTimer->stop();
        OnRightClick(this, parameters);
        if (hovering)
            FHoverTimer->start();
    }
    // A shift release returns here, so a shift-click neither finishes the highlight nor follows a
    // link.
    if (button != mbLeft || (shift & ssShift))
        return;
    FAutoScrolling = false;
    // The selection is settled at the release point before FSelecting is cleared, which makes
    // DoHilite ignore later moves.
    DoHilite(x, y);
    FSelecting = false;
    FSectionList->LButtonDown(false);
    // A release whose press did not start here follows no link. That covers a press that ended
    // panning, and a release after a double click, since Qt delivers that second press as a
    // double-click event.
    const bool pressedHere = FLeftButtonDown;
    FLeftButtonDown = false;
    if (!pressedHere || FSectionList->SelB < FSectionList->SelE)
        return; // a drag that selected text follows no link
    std::unique_ptr<TUrlTarget> urlTarg;
    TImageFormControlObj* formControl = nullptr;
    std::string title;
    const TguResultSet found = GetURL(x, y, urlTarg, formControl, title);
    if (found & guControl) {
        // Checked before the URL, so a form control's image click wins over a link at the same
        // point.
        formControl->ImageClick();
    } else if ((found & guUrl) && urlTarg) {
        FURL = urlTarg->Url;
        FTarget = urlTarg->Target;
        // Only the first link of the same LinkId that owns a tab control is considered.
        // FInFocusChange is true only during that setFocus call.
        for (TFontObj* link : FSectionList->LinkList)
            if (link->UrlTarget.LinkId == urlTarg->LinkId && link->TabControl) {
                if (link->TabControl->window() && link->TabControl->isEnabled() &&
                    link->TabControl->focusPolicy() != Qt::NoFocus) {
                    FInFocusChange = true;
                    link->TabControl->setFocus();
                    FInFocusChange = false;
                }
                break;
            }
        // This makes a double click that follows do nothing; it is cleared by the next press.
        FLinkClicked = true;
        // This runs now, unlike LinkAction, which queues it.
        UrlAction();
    }
}

void THTMLViewer::HTMLMouseDblClk(TShiftState shift, int x, int y) {
    // Marks the button down even when the double click then does nothing.
    FSectionList->LButtonDown(true);
    if (FProcessing || FLinkClicked)
        return;
    if (!NoSelect) {
        int st = 0, en = 0;
        std::u16string word;
        if (GetWordAtCursor(x, y, st, en, word)) {
            // The word found spans st+1 up to en; in the "cat" example that is SelB 2 and SelE 5.
            FSectionList->SelB = st + 1;
            FSectionList->SelE = en;
            FCaretPos = st + 1;
        }
        PaintPanel->update();
    }
    if (OnMouseDouble)
        OnMouseDouble(this, mbLeft, shift, x, y);
}

void THTMLViewer::DoHilite(int x, int y) {
    if (!FSelecting || FSelAnchor < 0)
        return;
    // y is held to 0..height(), so a drag above or below selects up to the visible edge.
    y = std::max(0, std::min(y, height()));
    bool inText = false;
    const int pos = FindCursorAt(x, y, inText);
    if (pos < 0)
        return;
    if (!NoSelect) {
        FSectionList->SelB = std::min(FSelAnchor, pos);
        FSectionList->SelE = std::max(FSelAnchor, pos);
        PaintPanel->update();
    }
    // The caret follows the pointer even when selecting is off.
    FCaretPos = pos;
}

void THTMLViewer::ControlMouseMove(TFormControlObj* sender, TShiftState shift, int x, int y) {
    if (sender) {
        // The control's own title wins. Otherwise the document's title under the point is used,
        // with the control-relative x and y shifted by the control's position in its parent.
        FTitleAttr = sender->FTitle;
        if (FTitleAttr.empty())
            if (QWidget* window = sender->GetControl()) {
                std::unique_ptr<TUrlTarget> urlTarg;
                TImageFormControlObj* formControl = nullptr;
                std::string title;
                if (GetURL(window->x() + x, window->y() + y, urlTarg, formControl, title) & guTitle)
                    FTitleAttr = title;
            }
    }
    // OnMouseMove gets the coordinates relative to the control, not the surface.
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

// ---------------------------------------------------------------------------------------------
// Auto-scrolling and panning

void THTMLViewer::WMMouseScroll() {
    GuardEvent([&] {
        using namespace std::chrono;
        QPoint pt = PaintPanel->mapFromGlobal(QCursor::pos());
        // Resetting to the epoch makes the first step happen without waiting 100 ms.
        LastAutoScrollTick() = steady_clock::time_point{};
        auto running = [&] {
            // Selecting continues only while the left button is down and the pointer is at or
            // above the top, or below the bottom. Panning continues while it is more than 20
            // pixels from its start line.
            const bool selecting = FAutoScrolling && FLeftButtonDown && (pt.y() <= 0 || pt.y() > height());
            return selecting || (FPanning && std::abs(pt.y() - FPanStartY) > 20);
        };
        while (running()) {
            const auto now = steady_clock::now();
            if (now - LastAutoScrollTick() > milliseconds(100)) {
                LastAutoScrollTick() = now;
                int pos = VScrollBar->Position();
                if (!FPanning) {
                    // More than 15 pixels outside the edge scrolls 128 units per step; nearer
                    // scrolls 16.
                    if (pt.y() < -15)
                        pos -= 8 * 16;
                    else if (pt.y() <= 0)
                        pos -= 16;
                    else if (pt.y() > height() + 15)
                        pos += 8 * 16;
                    else
                        pos += 16;
                } else {
                    const int d = pt.y() - FPanStartY;
                    // Pan steps by distance d from the start line: below -60 gives -32, -60..-21
                    // gives -8, -20..20 gives 0, 21..60 gives 8, and above 60 gives 32. For d=45,
                    // 8 units scroll down every 100 ms.
                    const int step = d < -60 ? -32 : d < -20 ? -8 : d > 60 ? 32 : d <= 20 ? 0 : 8;
                    pos += step;
                    if (step < 0)
                        PaintPanel->setCursor(HtmlCursor(UpOnlyCursor));
                    else if (step > 0)
                        PaintPanel->setCursor(HtmlCursor(DownOnlyCursor));
                }
                // When the document is shorter than the surface the upper bound goes negative, and
                // the outer max keeps the position at 0.
                pos = std::max(0, std::min(pos, FMaxVertical - PaintPanel->height()));
                FSectionList->SetYOffset(pos);
                VScrollBar->SetPosition(pos);
                // Extends the selection to the pointer as the text moves under it; this does
                // nothing while panning without a selection in progress.
                DoHilite(pt.x(), pt.y());
                PaintPanel->update();
                pt = PaintPanel->mapFromGlobal(QCursor::pos());
            }
            // The loop sees the button's release and the end of panning through the messages.
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
            pt = PaintPanel->mapFromGlobal(QCursor::pos());
        }
        // Cleared so that a later drag or pan move can start the loop again. Panning that drifted
        // back within 20 pixels stays on, with the up-down cursor.
        FAutoScrolling = false;
        if (FPanning)
            PaintPanel->setCursor(HtmlCursor(UpDownCursor));
    });
}

// ---------------------------------------------------------------------------------------------
// Wheel and keys

bool THTMLViewer::DoMouseWheel(TShiftState shift, int wheelDelta, QPoint mousePos) {
    bool handled = false;
    // OnMouseWheel may claim the wheel. Otherwise the built-in scroll runs unless wheel handling
    // is off, and an unhandled wheel event is ignored so it goes on to the parent.
    if (OnMouseWheel)
        OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (!handled && !HasOption(htNoWheelMouse)) {
        HTMLMouseWheel(this, shift, wheelDelta, mousePos);
        handled = true;
    }
    return handled;
}

void THTMLViewer::HTMLMouseWheel(void* /*sender*/, TShiftState /*shift*/, int wheelDelta,
                                 QPoint /*mousePos*/) {
    const int lines = QApplication::wheelScrollLines();
    int pos = GetScrollPos();
    // With a lines setting, each event scrolls a fixed 16×lines, whatever the delta's size: 3
    // lines give 48. Without one, half the delta is used, so 120 scrolls 60 up.
    if (lines > 0)
        pos += wheelDelta > 0 ? -16 * lines : 16 * lines;
    else
        pos -= wheelDelta / 2;
    SetScrollPos(pos);
}

void THTMLViewer::wheelEvent(QWheelEvent* event) {
    GuardEvent([&] {
        const QPoint p = event->position().toPoint();
        // Only the vertical wheel delta is used.
        if (DoMouseWheel(ShiftOf(event->modifiers(), event->buttons()), event->angleDelta().y(), p))
            event->accept();
        else
            event->ignore();
    });
}

void THTMLViewer::keyPressEvent(QKeyEvent* event) {
    GuardEvent([&] {
        int key = event->key();
        const TShiftState shift = ShiftStateOf(event->modifiers());
        if (OnKeyDown)
            OnKeyDown(this, key, shift);
        // KeyDown is skipped when key is 0.
        if (key != 0)
            KeyDown(key, shift);
        if (OnKeyPress && !event->text().isEmpty()) {
            // Only the text's first UTF-16 unit reaches OnKeyPress.
            char16_t c = event->text().at(0).unicode();
            OnKeyPress(this, c);
        }
    });
}

void THTMLViewer::keyReleaseEvent(QKeyEvent* event) {
    GuardEvent([&] {
        int key = event->key();
        if (OnKeyUp)
            OnKeyUp(this, key, ShiftStateOf(event->modifiers()));
    });
}

void THTMLViewer::KeyDown(int key, TShiftState shift) {
    // Any Shift, Alt or Ctrl disables the built-in keys.
    if (shift & (ssShift | ssAlt | ssCtrl))
        return;
    if (FPanning) {
        // Any plain key ends panning and scrolls nothing.
        EndPanning();
        return;
    }
    const int old = VScrollBar->Position();
    int pos = old;
    bool vertical = true;
    switch (key) {
    case Qt::Key_PageUp:
        pos -= VScrollBar->LargeChange;
        break;
    case Qt::Key_PageDown:
        pos += VScrollBar->LargeChange;
        break;
    case Qt::Key_End:
        pos = FMaxVertical;
        break;
    case Qt::Key_Home:
        pos = 0;
        break;
    case Qt::Key_Up:
        pos -= 16;
        break;
    case Qt::Key_Down:
        pos += 16;
        break;
    default:
        vertical = false;
        break;
    }
    if (vertical) {
        // Home, End and every other step are clamped to 0..FMaxVertical minus the surface height.
        pos = std::max(0, std::min(pos, FMaxVertical - PaintPanel->height()));
        VScrollBar->SetPosition(pos);
        FSectionList->SetYOffset(pos);
        // Only an exact 16-unit move without a fixed background shifts the painted pixels. A
        // clamped smaller move, or a page move, repaints everything.
        if (FBackgroundFixed || std::abs(pos - old) != 16)
            PaintPanel->update();
        else
            PaintPanel->scroll(0, old - pos);
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        Scroll(HScrollBar->value() + (key == Qt::Key_Left ? -15 : 15));
}

void THTMLViewer::LinkAction(const std::string& url, const std::string& target) {
    SetHotSpot(url, target);
    // The action is queued, so UrlAction runs from the event loop after the caller returns.
    TriggerUrlAction();
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void THTMLViewer::SetDragDrop(TDragDropEvent handler) {
    OnDragDrop = std::move(handler);
    // Drops are accepted while either handler is set, and refused once both are cleared.
    PaintPanel->setAcceptDrops(OnDragDrop || OnDragOver);
}

void THTMLViewer::SetDragOver(TDragOverEvent handler) {
    OnDragOver = std::move(handler);
    PaintPanel->setAcceptDrops(OnDragDrop || OnDragOver);
}

void THTMLViewer::HTMLDragDrop(QObject* source, int x, int y) {
    if (OnDragDrop)
        OnDragDrop(this, source, x, y);
}

void THTMLViewer::HTMLDragOver(QObject* source, int x, int y, bool& accept) {
    // Reset first, so with no handler the drag is refused.
    accept = false;
    if (OnDragOver)
        OnDragOver(this, source, x, y, accept);
}

} // namespace kx
