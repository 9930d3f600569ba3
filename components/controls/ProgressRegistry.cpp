/*
 * Keeps a list of control classes together with the names of their maximum, minimum and progress
 * properties. The setters find the newest entry matching the control's class, then write the named
 * property through Qt's meta-object system. They return false when the control is null, its class
 * is not registered, or the property is missing, read-only or not of an integer type.
 */
#include "components/controls/ProgressRegistry.h"

#include <QMetaProperty>
#include <QObject>
#include <QProgressBar>

#include <memory>
#include <utility>
#include <vector>

namespace kx {

namespace {

struct TProgressEntry {
    const QMetaObject* ControlClass;
    // Indexed by PropertyIndex.
    std::string Names[3]; // maximum, minimum, progress
};

enum PropertyIndex { piMax, piMin, piProgress };

// Property names are kept to 63 characters, as the stored entries always were.
std::string Cut(const std::string& name) {
    // A 70-character name keeps only its first 63 characters.
    return name.substr(0, 63);
}

// The registrations in their order. Made on first use, with the progress bar registered.
class TProgressList {
public:
    TProgressList() { Add({&QProgressBar::staticMetaObject, {"maximum", "minimum", "value"}}); }
    void Add(TProgressEntry entry) { FItems.push_back(std::move(entry)); }
    // Removes the entries of the class and of every class that inherits from it.
    void Remove(const QMetaObject* controlClass) {
        // inherits also matches the class itself, so removing a base class removes every subclass
        // registered after it as well.
        std::erase_if(FItems,
                      [&](const TProgressEntry& e) { return e.ControlClass->inherits(controlClass); });
    }
    // The latest entry whose class the control's class is or inherits from.
    const TProgressEntry* Find(const QObject* control) const {
        // The search runs from the newest entry, so a later registration for the same class or a
        // subclass overrides QProgressBar's default names.
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
            if (control->metaObject()->inherits(it->ControlClass))
                return &*it;
        return nullptr;
    }

private:
    std::vector<TProgressEntry> FItems;
};

// The list stays null until it is first used, so unregistering before any registration creates
// nothing.
std::unique_ptr<TProgressList>& ProgressListInstance() {
    static std::unique_ptr<TProgressList> list;
    return list;
}

TProgressList& ProgressList() {
    std::unique_ptr<TProgressList>& list = ProgressListInstance();
    if (!list)
        list = std::make_unique<TProgressList>();
    return *list;
}

const TProgressEntry* FindEntry(const QObject* control) {
    return control == nullptr ? nullptr : ProgressList().Find(control);
}

// Only integer-typed properties are accepted, because the value written is an int; a double
// property makes the setter return false.
bool IsIntegerType(int typeId) {
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool SetProperty(QObject* control, PropertyIndex which, int value) {
    const TProgressEntry* entry = FindEntry(control);
    if (entry == nullptr)
        return false;
    const QMetaObject* meta = control->metaObject();
    const int index = meta->indexOfProperty(entry->Names[which].c_str());
    if (index < 0)
        return false;
    const QMetaProperty property = meta->property(index);
    if (!property.isWritable() || !IsIntegerType(property.metaType().id()))
        return false;
    // The result of the Qt write is returned as is.
    return property.write(control, value);
}

} // namespace

void RegisterProgressControl(const QMetaObject* controlClass, const std::string& maxProp,
                             const std::string& minProp, const std::string& progressProp) {
    if (controlClass == nullptr)
        return;
    ProgressList().Add({controlClass, {Cut(maxProp), Cut(minProp), Cut(progressProp)}});
}

void UnRegisterProgressControl(const QMetaObject* controlClass) {
    if (controlClass == nullptr || !ProgressListInstance())
        return;
    ProgressList().Remove(controlClass);
}

bool SupportsProgressControl(const QObject* control) {
    return FindEntry(control) != nullptr;
}

bool SetProgressMax(QObject* control, int value) {
    return SetProperty(control, piMax, value);
}

bool SetProgressMin(QObject* control, int value) {
    return SetProperty(control, piMin, value);
}

bool SetProgressValue(QObject* control, int value) {
    return SetProperty(control, piProgress, value);
}

} // namespace kx
