/*
 * Links an editor control to a style collection that keeps a list of its linked controls, and
 * keeps that list and the control's pointer in step.
 */
#include "richtext/model/store/RteCustomRtfEditClass.h"

#include "richtext/model/store/RteStyleCollection.h"

#include <algorithm>

namespace kx {

TRteCustomRtfEditClass::TRteCustomRtfEditClass(TComponent* owner) : TComponent(owner) {}

TRteCustomRtfEditClass::~TRteCustomRtfEditClass() {
    // Unlinking here leaves the collection's list with no pointer to a destroyed control.
    SetStyleCollection(nullptr);
}

void TRteCustomRtfEditClass::SetStyleCollection(TRteCustomStyleCollection* collection) {
    if (FStyleCollection) {
        auto& list = FStyleCollection->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FStyleCollection = collection;
    if (collection) {
        collection->FreeNotification(this);
        auto& list = collection->FControls;
        // Guards against a second entry when the list already holds this control.
        if (std::find(list.begin(), list.end(), this) == list.end())
            list.push_back(this);
    }
}

void TRteCustomRtfEditClass::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The collection is being freed and its list with it: only the pointer is dropped here.
    if (operation == opRemove && component && component == FStyleCollection)
        FStyleCollection = nullptr;
}

} // namespace kx
