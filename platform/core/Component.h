// The component base of the class library on QObject: a named object owned by another component,
// freed with its owner, with free notification and a registry of component classes by name.
//
// Published properties are declared by the subclasses with Q_PROPERTY and read or written through
// their QMetaObject. Every subclass carries Q_OBJECT, so that ClassName and the class registry see
// its own name.
#pragma once

#include "platform/core/Exception.h"

#include <QFlags>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag { csLoading = 0x1, csDesigning = 0x2, csDestroying = 0x4 };
Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentState)

class TComponent : public QObject {
    Q_OBJECT
public:
    // The owner (also the QObject parent) frees the component with itself.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    // Name of the class without its namespace, e.g. "TComponent".
    std::string ClassName() const;

    // The name is the objectName. Raises EComponentError when it is not an identifier or another
    // component of the same owner already has it (compared without regard to case).
    std::string GetName() const;
    void SetName(const std::string& value);

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    // The owned components in the order they were inserted; raises EListError out of range.
    TComponent* Components(int index) const;
    // The owned component of that name (without regard to case), or null.
    TComponent* FindComponent(const std::string& name) const;

    // Asks for Notification(this component, opRemove) on the other component when this one is
    // destroyed, and the other way round. Components of one owner hear of each other through their
    // owner without asking.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return FComponentState; }
    // For the form reader and the designer: sets the state flags (csDestroying is kept as it is).
    void SetComponentState(TComponentState state);

    // Called when the component has been read completely; clears csLoading.
    virtual void Loaded();

protected:
    // Another component was inserted into or removed from this one, or a component this one asked
    // about is going. The default forwards the notice to every owned component.
    virtual void Notification(TComponent* component, TOperation operation);
    // Marks this component and everything it owns as being destroyed; destructors of subclasses call
    // it first when their own teardown must not trigger events.
    void Destroying();

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void RemoveNotification(TComponent* component);

    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    TComponentState FComponentState;
};

// ---- the class registry -------------------------------------------------------------------------

struct TComponentClassInfo {
    std::string ClassName;
    const QMetaObject* MetaObject = nullptr; // null for a class registered by name and factory only
    std::function<TComponent*(TComponent* owner)> Create;
};
using TComponentClass = std::shared_ptr<const TComponentClassInfo>;

// Name of a class without its namespace.
std::string ClassNameOf(const QMetaObject& meta);

// Registers a factory under a class name. Registering the same class again does nothing; another
// class under a name in use raises EComponentError "A class named %s already exists".
void RegisterClass(const std::string& name, std::function<TComponent*(TComponent* owner)> factory,
                   const QMetaObject* meta = nullptr);
template <class T> void RegisterClass() {
    RegisterClass(
        ClassNameOf(T::staticMetaObject), [](TComponent* owner) -> TComponent* { return new T(owner); },
        &T::staticMetaObject);
}
void UnRegisterClass(const std::string& name);
template <class T> void UnRegisterClass() {
    UnRegisterClass(ClassNameOf(T::staticMetaObject));
}

// Looks a class up without regard to case: FindClass raises EClassNotFound "Class %s not found",
// GetClass returns null.
TComponentClass FindClass(const std::string& name);
TComponentClass GetClass(const std::string& name);

} // namespace kx
