#include "components/controls/ProgressRegistry.h"

#include <QMetaProperty>
#include <QObject>
#include <QProgressBar>

#include <vector>

namespace kx {

namespace {

struct TProgressEntry {
    const QMetaObject* ControlClass;
    std::string Names[3]; // maximum, minimum, progress
};

enum PropertyIndex { piMax, piMin, piProgress };

// Property names are kept to 63 characters, as the stored entries always were.
std::string Cut(const std::string& name) {
    return name.substr(0, 63);
}

std::vector<TProgressEntry>& Entries() {
    static std::vector<TProgressEntry> entries = [] {
        std::vector<TProgressEntry> list;
        list.push_back({&QProgressBar::staticMetaObject, {"maximum", "minimum", "value"}});
        return list;
    }();
    return entries;
}

const TProgressEntry* FindEntry(const QObject* control) {
    if (control == nullptr)
        return nullptr;
    const auto& entries = Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (control->metaObject()->inherits(it->ControlClass))
            return &*it;
    }
    return nullptr;
}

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
    return property.write(control, value);
}

} // namespace

void RegisterProgressControl(const QMetaObject* controlClass, const std::string& maxProp,
                             const std::string& minProp, const std::string& progressProp) {
    if (controlClass == nullptr)
        return;
    Entries().push_back({controlClass, {Cut(maxProp), Cut(minProp), Cut(progressProp)}});
}

void UnRegisterProgressControl(const QMetaObject* controlClass) {
    if (controlClass == nullptr)
        return;
    auto& entries = Entries();
    std::erase_if(entries, [&](const TProgressEntry& e) { return e.ControlClass->inherits(controlClass); });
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
