/*
 * Keeps a tree of components in which each owner holds its owned components in insertion order and
 * deletes them with itself, plus a mutual list of free-notification partners, so that a component
 * being destroyed tells each partner through Notification. Insertion and removal run through the
 * owner's InsertComponent and RemoveComponent, which notify the owner's whole subtree. A
 * process-wide registry, guarded by a mutex, maps upper-cased class names to shared records
 * holding a factory and an optional meta-object, so classes are found without regard to case.
 */
#include "platform/core/Component.h"

#include <QMetaObject>

#include <algorithm>
#include <map>
#include <mutex>

namespace kx {

namespace {

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A name starts with an ASCII letter or underscore and goes on with letters, digits or
// underscores: "Edit_2" passes, "2Edit" and "my edit" fail.
bool IsValidIdent(const std::string& name) {
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !alpha(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

} // namespace

TComponent::TComponent(TComponent* owner) : QObject(owner) {
    if (owner)
        owner->InsertComponent(this);
}

// Tells everyone concerned that this component goes, frees what it owns, and leaves its owner.
TComponent::~TComponent() {
    Destroying();
    // Each partner is popped before it is told, and it drops this component from its own list
    // first, so the partner no longer lists this component when its Notification runs.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        other->RemoveNotification(this);
        other->Notification(this, opRemove);
    }
    // Each child's destructor ends in RemoveComponent on this owner, which erases it from
    // FComponents; that shrinking is what ends the loop.
    while (!FComponents.empty())
        delete FComponents.back();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

std::string TComponent::ClassName() const {
    return ClassNameOf(*metaObject());
}

std::string TComponent::GetName() const {
    return objectName().toStdString();
}

// An empty name is allowed and clears the name. The duplicate check is skipped when only the case
// changes, so renaming "Button1" to "BUTTON1" succeeds although FindComponent would find this very
// component.
void TComponent::SetName(const std::string& value) {
    const std::string current = GetName();
    if (value == current)
        return;
    if (!value.empty() && !IsValidIdent(value))
        throw EComponentError("'" + value + "' is not a valid component name");
    if (FOwner && !value.empty() && !SameText(current, value) && FOwner->FindComponent(value))
        throw EComponentError("A component named " + value + " already exists");
    setObjectName(QString::fromStdString(value));
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FComponents[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->GetName(), name))
            return c;
    return nullptr;
}

// The link is made in both directions by recursion: A.FreeNotification(B) adds B and calls
// B.FreeNotification(A), which adds A and calls A.FreeNotification(B), which stops at the
// duplicate check. Siblings under one owner are skipped because the owner's Notification already
// reaches them.
void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    if (FOwner && component->FOwner == FOwner)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) != FFreeNotifies.end())
        return;
    FFreeNotifies.push_back(component);
    component->FreeNotification(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component)
        return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) {
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component),
                        FFreeNotifies.end());
}

// The csDestroying bit comes from the current state, not from the argument: passing csLoading to a
// destroying component yields csLoading | csDestroying, and no caller can clear it.
void TComponent::SetComponentState(TComponentState state) {
    FComponentState = (state & ~TComponentState(csDestroying)) | (FComponentState & csDestroying);
}

void TComponent::Loaded() {
    FComponentState &= ~TComponentState(csLoading);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // A handler may free components of this owner: walk by index and stay inside the list.
    int i = ComponentCount() - 1;
    while (i >= 0) {
        FComponents[static_cast<size_t>(i)]->Notification(component, operation);
        --i;
        // A handler may have freed several components, leaving i past the end. E.g. with five
        // components, a handler at index 4 that frees three leaves i = 3 but only two entries, so
        // i becomes 1.
        if (i >= ComponentCount())
            i = ComponentCount() - 1;
    }
}

// The flag check makes this idempotent, so the base destructor's call does nothing after a
// subclass destructor has already called it.
void TComponent::Destroying() {
    if (FComponentState & csDestroying)
        return;
    FComponentState |= csDestroying;
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::InsertComponent(TComponent* component) {
    FComponents.push_back(component);
    component->FOwner = this;
    if (FComponentState & csDesigning)
        component->FComponentState |= csDesigning;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
    component->FOwner = nullptr;
    Notification(component, opRemove);
}

// ---- the class registry -------------------------------------------------------------------------

namespace {

struct TClassRegistry {
    std::mutex Lock;
    std::map<std::string, TComponentClass> Classes; // by upper-cased name
};

TClassRegistry& Registry() {
    static TClassRegistry registry;
    return registry;
}

} // namespace

std::string ClassNameOf(const QMetaObject& meta) {
    std::string name = meta.className();
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// operator[] leaves an empty slot for a new name, which the last line fills. A taken name is
// accepted again only with the same non-null meta-object, so a factory-only class registered twice
// raises EComponentError.
void RegisterClass(const std::string& name, std::function<TComponent*(TComponent* owner)> factory,
                   const QMetaObject* meta) {
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    auto& entry = registry.Classes[UpperCase(name)];
    if (entry) {
        if (meta && entry->MetaObject == meta)
            return;
        throw EComponentError("A class named " + name + " already exists");
    }
    entry = std::make_shared<const TComponentClassInfo>(TComponentClassInfo{name, meta, std::move(factory)});
}

void UnRegisterClass(const std::string& name) {
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    registry.Classes.erase(UpperCase(name));
}

TComponentClass GetClass(const std::string& name) {
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    auto it = registry.Classes.find(UpperCase(name));
    return it == registry.Classes.end() ? nullptr : it->second;
}

TComponentClass FindClass(const std::string& name) {
    TComponentClass found = GetClass(name);
    if (!found)
        throw EClassNotFound("Class " + name + " not found");
    return found;
}

} // namespace kx
