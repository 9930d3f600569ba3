// The editor control's object environment: made on the engine with the control, its change query
// and refresh request routed to the control, and the engine's object-edit event.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/view/input/RteObjectEnv.h"

#include "richtext/model/objects/RteObject.h"

namespace kx {

void TRteCustomRtfEdit::CreateTextObjects() {
    FTextObjects = std::make_unique<TRteObjectEnv>(Memo(), this);
    FTextObjects->ChangeQuery = [this] { return Changing(); };
    FTextObjects->RefreshRequest = [this] { Refresh(); };
}

void TRteCustomRtfEdit::SetTextObjects(const TRteObjectEnv& source) {
    if (FTextObjects && &source != FTextObjects.get())
        FTextObjects->Assign(source);
}

void TRteCustomRtfEdit::SetOnTextObjectEdit(TRteTextObjectEditEvent e) {
    FOnTextObjectEdit = std::move(e);
    // The engine's copy raises the control's event with the control as sender.
    if (!FOnTextObjectEdit) {
        Memo()->OnTextObjectEdit = nullptr;
        return;
    }
    Memo()->OnTextObjectEdit = [this](TComponent*, TTextObj* entry, TRteObjectBase* object, bool editing) {
        if (FOnTextObjectEdit)
            FOnTextObjectEdit(this, entry, dynamic_cast<TRteObject*>(object), editing);
    };
}

} // namespace kx
