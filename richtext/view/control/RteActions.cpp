/*
 * Implements the action, the action list and the toolbar-icon action. An action and its list keep
 * each other in step: SetActionList leaves the old list's vector and joins the new one, an
 * action's destructor leaves its list, and a list's destructor clears each action's back pointer.
 * The icon action follows its editor by free notification, so a removed editor unlinks itself.
 */
#include "richtext/view/control/RteActions.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/view/control/RteCustomRichText.h"

#include <algorithm>
#include <string>

namespace kx {

// ---- the class library's action and action list ---------------------------------------------------

TCustomAction::TCustomAction(TComponent* owner) : TComponent(owner) {}

TCustomAction::~TCustomAction() {
    SetActionList(nullptr);
}

void TCustomAction::SetActionList(TCustomActionList* list) {
    if (list == FActionList)
        return;
    if (FActionList) {
        std::vector<TCustomAction*>& a = FActionList->FActions;
        // Erase-remove drops every entry for this action, so the old list no longer refers to it.
        a.erase(std::remove(a.begin(), a.end(), this), a.end());
    }
    FActionList = list;
    if (list)
        list->FActions.push_back(this);
}

bool TCustomAction::Update() {
    if (FActionList && FActionList->OnUpdate) {
        bool handled = false;
        FActionList->OnUpdate(this, handled);
        if (handled)
            return true;
    }
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    return true;
}

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {}

TCustomActionList::~TCustomActionList() {
    Destroying();
    // Only the back pointers are cleared here; the actions themselves are not destroyed by the
    // list.
    for (TCustomAction* a : FActions)
        a->FActionList = nullptr;
}

TCustomAction* TCustomActionList::Actions(int index) const {
    if (index < 0 || index >= ActionCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FActions[std::size_t(index)];
}

// ---- an action for a toolbar icon of the rich-text control ---------------------------------------

TZERozivBasicCustomAction::TZERozivBasicCustomAction(TComponent* owner) : TCustomAction(owner) {}

TZERozivBasicCustomAction::~TZERozivBasicCustomAction() {
    SetRtfEdit(nullptr);
}

void TZERozivBasicCustomAction::SetRtfEdit(TRteCustomRichText* editor) {
    if (editor == FRtfEdit)
        return;
    // The notification from the old editor is dropped before the new editor is linked, so only the
    // current editor can reach this action.
    if (FRtfEdit)
        RemoveFreeNotification(FRtfEdit);
    FRtfEdit = editor;
    if (editor)
        FreeNotification(editor);
}

void TZERozivBasicCustomAction::Notification(TComponent* component, TOperation operation) {
    TCustomAction::Notification(component, operation);
    // The link is cleared when the linked editor is removed, so Update never reaches a destroyed
    // editor.
    if (operation == opRemove && component && component == FRtfEdit)
        FRtfEdit = nullptr;
}

bool TZERozivBasicCustomAction::Update() {
    // The mask index is IconGroup / 256, so group 512 reads mask 2. The bit comes from the TabsRef
    // table at IconNumber. Enabled means the bit is clear in DisabledIcons, and Checked means it
    // is set in CheckedIcons.
    const int mask = IconGroup / 256;
    if (!FRtfEdit || IconGroup < 0 || mask >= int(FRtfEdit->DisabledIcons.size()) || IconNumber < 0 ||
        IconNumber >= 32) {
        TCustomAction::Update();
        return false;
    }
    const std::uint32_t bit = std::uint32_t(TabsRef[std::size_t(IconNumber)]);
    Enabled = (FRtfEdit->DisabledIcons[std::size_t(mask)] & bit) == 0;
    Checked = (FRtfEdit->CheckedIcons[std::size_t(mask)] & bit) != 0;
    return true;
}

} // namespace kx
