/*
 * Keeps the collection's list of linked editor controls consistent with the controls' own links.
 * The destructor clears the back-pointer of each control that still points here. A removal
 * notification drops the departing control from the list. The style operations themselves are left
 * to derived classes.
 */
#include "richtext/model/store/RteStyleCollection.h"

#include "richtext/model/store/RteCustomRtfEditClass.h"

#include <algorithm>

namespace kx {

TRteCustomStyleCollection::TRteCustomStyleCollection(TComponent* owner) : TComponent(owner) {}

TRteCustomStyleCollection::~TRteCustomStyleCollection() {
    // The controls forget the collection before its list goes; the free notification that follows
    // then finds nothing linked.
    for (TRteCustomRtfEditClass* control : FControls)
        if (control->FStyleCollection == this)
            control->FStyleCollection = nullptr;
    FControls.clear();
}

void TRteCustomStyleCollection::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Erases every entry equal to the removed component, so a control listed twice leaves
    // entirely; any other component matches nothing.
    if (operation == opRemove && component)
        FControls.erase(std::remove_if(FControls.begin(), FControls.end(),
                                       [&](TRteCustomRtfEditClass* c) {
                                           return static_cast<TComponent*>(c) == component;
                                       }),
                        FControls.end());
}

} // namespace kx
