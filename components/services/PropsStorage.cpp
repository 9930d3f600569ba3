/*
 * Turns chosen Qt meta-object properties of a form's objects into text values and back, sending
 * every read, write and section erase through the storage's callbacks. StoreObjectsProps and
 * LoadObjectsProps first bind each "Component.Property" list entry to an object and build a
 * property list per component. They then set the target object and value-name prefix for each
 * entry and dispatch by property kind to a per-kind store or load method. Object-typed properties
 * recurse through a nested storage that shares the section and callbacks, string lists get their
 * own section, and component references are written as names. The target object, prefix and root
 * are member state, set by each operation and read by the per-kind methods.
 */
#include "components/services/PropsStorage.h"

#include "components/controls/StrUtils.h"
#include "platform/core/Component.h"
#include "platform/core/Convert.h"
#include "platform/core/StringList.h"

#include <QApplication>
#include <QMetaEnum>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>

namespace kx {

namespace {

// Lists in their own section are read up to this many lines, whatever their stored count says.
constexpr int MaxStoredListCount = 100000;

bool SameName(const QString& a, const std::string& b) {
    // Converts the std::string from UTF-8 and compares without regard to case; every name match in
    // this file goes through it, so "Checked" and "CHECKED" name the same property.
    return a.compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::string Str(const QString& s) {
    return s.toStdString();
}

// The ordinal of an enumeration or set value, whatever its storage size.
int64_t EnumValue(const QVariant& v) {
    const void* data = v.constData();
    // Reads the stored bytes as a signed integer of the metatype's width: 1, 2 or 8 bytes, and 4
    // bytes for any other size.
    switch (v.metaType().sizeOf()) {
    case 1:
        return *static_cast<const int8_t*>(data);
    case 2:
        return *static_cast<const int16_t*>(data);
    case 8:
        return *static_cast<const int64_t*>(data);
    default:
        return *static_cast<const int32_t*>(data);
    }
}

QVariant MakeEnumValue(const QMetaProperty& prop, int64_t value) {
    // The counterpart of EnumValue: it makes a value of the property's own metatype and overwrites
    // it with the number narrowed to that width, so 4 for a 2-byte enum copies the int16 4.
    QVariant v(prop.metaType());
    void* data = v.data();
    switch (prop.metaType().sizeOf()) {
    case 1: {
        const auto x = static_cast<int8_t>(value);
        std::memcpy(data, &x, 1);
        break;
    }
    case 2: {
        const auto x = static_cast<int16_t>(value);
        std::memcpy(data, &x, 2);
        break;
    }
    case 8:
        std::memcpy(data, &value, 8);
        break;
    default: {
        const auto x = static_cast<int32_t>(value);
        std::memcpy(data, &x, 4);
        break;
    }
    }
    return v;
}

// General format with the given number of significant digits, exponents as "1E20" and "1E-5".
std::string FormatGeneral(double value, int precision) {
    // Example: 1e20 with 15 digits formats as "1e+20", which becomes mantissa "1", no sign and
    // exponent "20", giving "1E20"; 1e-5 gives "1e-05" and then "1E-5".
    std::string text = QString::number(value, 'g', precision).toStdString();
    const size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-')
            sign = "-";
        exponent.erase(0, 1);
    }
    // Strips the exponent's leading zeros but keeps its last digit, so "05" becomes "5" and "00"
    // becomes "0".
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + sign + exponent;
}

bool IsComponentType(const QMetaProperty& prop) {
    // True when the property's type derives from QWidget or TComponent; those are stored as
    // references by name, while other QObject types are stored member by member.
    const QMetaObject* meta = prop.metaType().metaObject();
    return meta &&
           (meta->inherits(&QWidget::staticMetaObject) || meta->inherits(&TComponent::staticMetaObject));
}

// The owner of a component as stored references name it: a component's owner, a control's window.
QObject* ComponentOwner(QObject* object) {
    // A top-level widget is its own window, so it has no owner here; objects of neither kind fall
    // back to their QObject parent.
    if (auto* component = qobject_cast<TComponent*>(object))
        return component->Owner();
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->window() != widget ? widget->window() : nullptr;
    return object->parent();
}

bool IsStringKind(TTypeKind kind) {
    // Values of these kinds are written even when their text is empty, so an empty string can
    // overwrite a stored one.
    return kind == tkString || kind == tkLString || kind == tkWString || kind == tkWChar;
}

// Restores the storage's per-operation state however the operation ends.
class TOwnerScope {
public:
    // Sets the storage's root for the operation; the destructor sets it to null rather than to its
    // earlier value, also when the action throws.
    TOwnerScope(QObject*& owner, QObject* root) : FOwner(owner) { FOwner = root; }
    ~TOwnerScope() { FOwner = nullptr; }
    TOwnerScope(const TOwnerScope&) = delete;
    TOwnerScope& operator=(const TOwnerScope&) = delete;

private:
    QObject*& FOwner;
};

} // namespace

TTypeKind PropKind(const QMetaProperty& prop) {
    // Enum and flag properties are checked before the metatype id, which for them matches none of
    // the cases below.
    if (prop.isEnumType())
        return prop.isFlagType() ? tkSet : tkEnumeration;
    switch (prop.metaType().id()) {
    // A bool counts as an enumeration, so it is stored as "True" or "False".
    case QMetaType::Bool:
        return tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tkInteger;
    case QMetaType::Char:
        return tkChar;
    case QMetaType::QChar:
        return tkWChar;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return tkInt64;
    case QMetaType::Float:
    case QMetaType::Double:
        return tkFloat;
    // Both string types share the long-string kind; LoadStringProperty tells them apart again by
    // metatype.
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return tkLString;
    case QMetaType::QVariant:
        return tkVariant;
    // A string list counts as a class, so the class store and load methods route it to its own
    // section.
    case QMetaType::QStringList:
        return tkClass;
    default:
        break;
    }
    // Any other pointer to a QObject subclass is a class property; every remaining type is unknown
    // and is neither stored nor loaded.
    if (prop.metaType().flags() & QMetaType::PointerToQObject)
        return tkClass;
    return tkUnknown;
}

// ---- TPropInfoList -------------------------------------------------------------------------------

TPropInfoList::TPropInfoList(const QObject* object, TTypeKinds filter) {
    if (!object)
        return;
    const QMetaObject* meta = object->metaObject();
    // QObject's own objectName is the component's name, not one of its settings.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        // Unreadable properties are left out even when their kind passes the filter.
        if (prop.isReadable() && (filter & TypeKindBit(PropKind(prop))))
            FList.push_back(prop);
    }
}

const QMetaProperty* TPropInfoList::Find(const std::string& name) const {
    // Linear search in which the first case-insensitive match wins; the pointer points into the
    // vector, so it stays valid only until the list is changed.
    for (const QMetaProperty& prop : FList)
        if (SameName(QString::fromLatin1(prop.name()), name))
            return &prop;
    return nullptr;
}

void TPropInfoList::Delete(int index) {
    // Out-of-range indices are ignored.
    if (index >= 0 && index < Count())
        FList.erase(FList.begin() + index);
}

bool TPropInfoList::Contains(const QMetaProperty& prop) const {
    return std::any_of(FList.begin(), FList.end(), [&](const QMetaProperty& p) {
        // The metatype must match as well, so a property of the same name but another type counts
        // as absent.
        return p.metaType() == prop.metaType() && qstricmp(p.name(), prop.name()) == 0;
    });
}

void TPropInfoList::Intersect(const TPropInfoList& list) {
    // Walks backwards so that a deletion does not shift the entries still to be visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (!list.Contains(Get(i)))
            Delete(i);
}

// ---- stored items --------------------------------------------------------------------------------

std::string CreateStoredItem(const std::string& comp, const std::string& prop) {
    // Example: "Edit1" and "Text" give "Edit1.Text".
    if (comp.empty() || prop.empty())
        return "";
    return comp + "." + prop;
}

bool ParseStoredItem(const std::string& item, std::string& comp, std::string& prop) {
    // Only the first dot splits, so "Edit1.Font.Size" gives component "Edit1" and property
    // "Font.Size".
    const size_t dot = item.find('.');
    if (dot == std::string::npos)
        return false;
    comp = Trim(item.substr(0, dot));
    prop = Trim(item.substr(dot + 1));
    return !comp.empty() && !prop.empty();
}

QObject* FindStoredComponent(const QObject* root, const std::string& name) {
    if (!root || name.empty())
        return nullptr;
    // The component's own FindComponent is asked first; when the root is no component or that
    // finds nothing, all descendants are searched and the first one findChildren returns with the
    // name wins.
    if (const auto* component = qobject_cast<const TComponent*>(root))
        if (TComponent* found = component->FindComponent(name))
            return found;
    for (QObject* child : root->findChildren<QObject*>())
        if (SameName(child->objectName(), name))
            return child;
    return nullptr;
}

// ---- TPropsStorage -------------------------------------------------------------------------------

TPropsStorage::TPropsStorage() : FDecimalSeparator(kx::DecimalSeparator()) {}

std::string TPropsStorage::ReadString(const std::string& section, const std::string& item,
                                      const std::string& def) {
    // Without a read callback the default is not returned either, so a load then sees empty texts.
    return ReadCallback ? ReadCallback(section, item, def) : std::string();
}

void TPropsStorage::WriteString(const std::string& section, const std::string& item,
                                const std::string& value) {
    if (WriteCallback)
        WriteCallback(section, item, value);
}

void TPropsStorage::EraseSection(const std::string& section) {
    if (EraseCallback)
        EraseCallback(section);
}

std::string TPropsStorage::GetItemName(const std::string& propName) {
    // Example: with prefix "Edit1_" the property "Font" is named "Edit1_Font"; a nested storage
    // takes that as its prefix, so Font's "Size" becomes "Edit1_FontSize".
    return FPrefix + propName;
}

std::unique_ptr<TPropsStorage> TPropsStorage::CreateStorage() {
    // Nested storages are made through this, so a subclass that overrides it is used for
    // object-typed properties too.
    return std::make_unique<TPropsStorage>();
}

void TPropsStorage::UpdateStoredList(QObject* root, TStrings& list, bool fromForm) {
    // Walks backwards so that deleting an entry does not skip the one after it.
    for (int i = list.Count() - 1; i >= 0; --i) {
        std::string comp, prop;
        if (!ParseStoredItem(list[i], comp, prop)) {
            list.Delete(i);
        } else if (fromForm) {
            // The bound object is kept as the entry's object; the other methods cast it back to
            // QObject.
            if (QObject* found = FindStoredComponent(root, comp))
                list.PutObject(i, found);
            else
                list.Delete(i);
        } else if (auto* object = static_cast<QObject*>(list.Objects(i))) {
            // Example: an entry "OldName.Checked" bound to an object now named "chkStop" becomes
            // "chkStop.Checked", and the object is bound to the new text again.
            list.Put(i, RenameStoredItem(list[i], Str(object->objectName())));
            list.PutObject(i, object);
        } else {
            list.Delete(i);
        }
    }
}

std::string TPropsStorage::RenameStoredItem(const std::string& item, const std::string& compName) {
    std::string comp, prop;
    if (!ParseStoredItem(item, comp, prop))
        return item;
    return CreateStoredItem(compName, prop);
}

bool TNameLess::operator()(const std::string& a, const std::string& b) const {
    // Case-insensitive order, so the map keeps one entry per component name however it is spelled.
    return CompareTextIgnoreCase(a, b) < 0;
}

std::unique_ptr<TInfoLists> TPropsStorage::CreateInfoList(QObject* root, TStrings& list) {
    try {
        // This also renames entries in the caller's list, so their texts follow the bound
        // components' current names.
        UpdateStoredList(root, list, false);
        auto infos = std::make_unique<TInfoLists>();
        for (int i = 0; i < list.Count(); ++i) {
            auto* object = static_cast<QObject*>(list.Objects(i));
            if (!object)
                continue;
            // operator[] inserts an empty slot the first time a name is seen, and the list is
            // built only then, so entries naming the same component share one list.
            std::unique_ptr<TPropInfoList>& info = (*infos)[Str(object->objectName())];
            if (!info)
                info = std::make_unique<TPropInfoList>(object, tkProperties);
        }
        return infos;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TPropsStorage::ForEachStoredProperty(QObject* root, TStrings& list,
                                          void (TPropsStorage::*action)(const QMetaProperty&,
                                                                        const std::string&)) {
    // A null result ends the operation before the root is set.
    std::unique_ptr<TInfoLists> infos = CreateInfoList(root, list);
    if (!infos)
        return;
    TOwnerScope scope(FOwner, root);
    for (int i = 0; i < list.Count(); ++i) {
        std::string comp, propName;
        if (!ParseStoredItem(list[i], comp, propName))
            continue;
        auto* object = static_cast<QObject*>(list.Objects(i));
        if (!object)
            continue;
        FObject = object;
        // The prefix is the component name plus "_", so the entry "chkStop.Checked" is kept under
        // "chkStop_Checked" in the section.
        FPrefix = Str(object->objectName());
        const auto info = infos->find(FPrefix);
        if (info == infos->end())
            continue;
        FPrefix += "_";
        // Properties that the component does not publish are skipped without notice.
        if (const QMetaProperty* prop = info->second->Find(propName))
            (this->*action)(*prop, propName);
    }
    // FObject and FPrefix keep the last entry's values after the loop.
    FreeInfoLists(infos);
}

void TPropsStorage::StoreObjectsProps(QObject* root, TStrings& list) {
    ForEachStoredProperty(root, list, &TPropsStorage::StoreProperty);
}

void TPropsStorage::LoadObjectsProps(QObject* root, TStrings& list) {
    ForEachStoredProperty(root, list, &TPropsStorage::LoadProperty);
}

void TPropsStorage::StoreProperties(TStrings& properties) {
    // The caller sets the target, section and prefix first; with no target the list is empty and
    // nothing happens.
    const TPropInfoList info(FObject, tkProperties);
    for (int i = 0; i < properties.Count(); ++i)
        if (const QMetaProperty* prop = info.Find(properties[i]))
            StoreAnyProperty(*prop);
}

void TPropsStorage::LoadProperties(TStrings& properties) {
    const TPropInfoList info(FObject, tkProperties);
    for (int i = 0; i < properties.Count(); ++i)
        if (const QMetaProperty* prop = info.Find(properties[i]))
            LoadAnyProperty(*prop);
}

void TPropsStorage::StoreAnyProperty(const QMetaProperty& prop) {
    // The value name uses the property's own spelling from the meta-object.
    StoreProperty(prop, prop.name());
}

void TPropsStorage::LoadAnyProperty(const QMetaProperty& prop) {
    LoadProperty(prop, prop.name());
}

void TPropsStorage::StoreProperty(const QMetaProperty& prop, const std::string& name) {
    if (!FObject)
        return;
    const TTypeKind kind = PropKind(prop);
    const std::string text = StoreValue(prop, kind, name);
    // An empty text is skipped for non-string kinds, so a null char, an enum value with no key, a
    // nested object or a string list writes nothing under this name.
    if (text.empty() && !IsStringKind(kind))
        return;
    WriteString(FSection, GetItemName(name), Trim(text));
}

void TPropsStorage::LoadProperty(const QMetaProperty& prop, const std::string& name) {
    if (!FObject)
        return;
    // One property's failure (a bad number, a refused value) never stops the others.
    try {
        const TTypeKind kind = PropKind(prop);
        // The current value's text is the default, so a missing item reads back as the current
        // value and the property stays as it is; class kinds get an empty default.
        const std::string def = kind == tkClass ? std::string() : StoreValue(prop, kind, name);
        std::string text;
        // Nothing is read when a non-string kind's current text is empty; the char and enumeration
        // loaders then ignore the empty text.
        if (!def.empty() || IsStringKind(kind) || kind == tkClass)
            text = Trim(ReadString(FSection, GetItemName(name), def));
        LoadValue(prop, kind, name, text);
    } catch (...) {
    }
}

std::string TPropsStorage::StoreValue(const QMetaProperty& prop, TTypeKind kind, const std::string& name) {
    // Kinds without a case give an empty text, which StoreProperty then skips.
    switch (kind) {
    case tkInteger:
        return StoreIntegerProperty(prop);
    case tkChar:
        return StoreCharProperty(prop);
    case tkEnumeration:
        return StoreEnumProperty(prop);
    case tkFloat:
        return StoreFloatProperty(prop);
    case tkString:
        return StoreStringProperty(prop);
    case tkSet:
        return StoreSetProperty(prop);
    case tkClass:
        return StoreClassProperty(prop, name);
    case tkWChar:
        return StoreWCharProperty(prop);
    case tkLString:
    case tkWString:
        return StoreLStringProperty(prop);
    case tkVariant:
        return StoreVariantProperty(prop);
    case tkInt64:
        return StoreInt64Property(prop);
    default:
        return "";
    }
}

std::string TPropsStorage::StoreIntegerProperty(const QMetaProperty& prop) {
    return std::to_string(prop.read(FObject).toLongLong());
}

std::string TPropsStorage::StoreCharProperty(const QMetaProperty& prop) {
    const char c = prop.read(FObject).value<char>();
    // A null char gives an empty text, which StoreProperty does not write.
    return c ? std::string(1, c) : std::string();
}

std::string TPropsStorage::StoreStringProperty(const QMetaProperty& prop) {
    return Str(prop.read(FObject).toString());
}

std::string TPropsStorage::StoreWCharProperty(const QMetaProperty& prop) {
    const QChar c = prop.read(FObject).value<QChar>();
    // Wide chars count as strings, so a null QChar does write an empty value.
    return c.isNull() ? std::string() : Str(QString(c));
}

std::string TPropsStorage::StoreLStringProperty(const QMetaProperty& prop) {
    return StoreStringProperty(prop);
}

std::string TPropsStorage::StoreVariantProperty(const QMetaProperty& prop) {
    // Stored as its string conversion, so the variant's type is not kept; LoadVariantProperty
    // writes it back as a string.
    return Str(prop.read(FObject).toString());
}

std::string TPropsStorage::StoreInt64Property(const QMetaProperty& prop) {
    const QVariant value = prop.read(FObject);
    // Unsigned 64-bit values are converted on their own, so 9223372036854775808 is written as that
    // rather than as a negative number.
    if (prop.metaType().id() == QMetaType::ULongLong)
        return std::to_string(value.toULongLong());
    return std::to_string(value.toLongLong());
}

std::string TPropsStorage::StoreEnumProperty(const QMetaProperty& prop) {
    const QVariant value = prop.read(FObject);
    if (prop.metaType().id() == QMetaType::Bool)
        return value.toBool() ? "True" : "False";
    // The key is looked up by value; a value with no key gives an empty text, which is not
    // written.
    const char* key = prop.enumerator().valueToKey(static_cast<int>(EnumValue(value)));
    return key ? key : "";
}

std::string TPropsStorage::StoreFloatProperty(const QMetaProperty& prop) {
    const QVariant value = prop.read(FObject);
    // Float values get 7 significant digits and doubles 15, so 1.0/3 as a double gives
    // "0.333333333333333".
    const int precision = prop.metaType().id() == QMetaType::Float ? 7 : 15;
    // Stored texts always use "." so that they read back under any locale.
    return ReplaceStr(FormatGeneral(value.toDouble(), precision), std::string(1, FDecimalSeparator), ".");
}

std::string TPropsStorage::StoreSetProperty(const QMetaProperty& prop) {
    const QMetaEnum meta = prop.enumerator();
    const int64_t value = EnumValue(prop.read(FObject));
    std::string text;
    // Only bits 0 to 31 are examined. Each set bit is named by the first key whose value is
    // exactly that bit, and bits with no such key are dropped: keys A=1, B=2, C=4 and the value 5
    // give "[A,C]", and 0 gives "[]".
    for (int bit = 0; bit < 32; ++bit) {
        if (!(value & (int64_t(1) << bit)))
            continue;
        for (int k = 0; k < meta.keyCount(); ++k) {
            if (static_cast<uint32_t>(meta.value(k)) == (1u << bit)) {
                text += (text.empty() ? "" : ",") + std::string(meta.key(k));
                break;
            }
        }
    }
    return "[" + text + "]";
}

std::string TPropsStorage::StoreClassProperty(const QMetaProperty& prop, const std::string& name) {
    // String lists go to their own section, references to components are stored by name, and any
    // other object is stored member by member.
    if (prop.metaType().id() == QMetaType::QStringList)
        return StoreStringsProperty(prop, name);
    if (IsComponentType(prop))
        return StoreComponentProperty(prop);
    // The nested value names start with this property's value name; a null object stores nothing.
    if (QObject* object = prop.read(FObject).value<QObject*>()) {
        auto storage = NestedStorage(object, name);
        TStringList names;
        const TPropInfoList info(object, tkProperties);
        for (int i = 0; i < info.Count(); ++i)
            names.Add(info.Get(i).name());
        storage->StoreProperties(names);
    }
    // The nested values are already written, so the property's own item stays empty and
    // StoreProperty skips it.
    return "";
}

std::string TPropsStorage::StoreComponentProperty(const QMetaProperty& prop) {
    QObject* object = prop.read(FObject).value<QObject*>();
    if (!object)
        return "(null)";
    std::string text = Str(object->objectName());
    QObject* owner = ComponentOwner(object);
    // A component owned by the root is written by its bare name; any other owner qualifies it, as
    // in "OtherForm.Button1".
    if (owner && owner != FOwner) {
        std::string ownerName = Str(owner->objectName());
        if (ownerName.empty()) {
            // An unnamed owner is named after its class without a leading "T", so an unnamed owner
            // of class TMainForm gives "MainForm.Button1".
            ownerName = ClassNameOf(*owner->metaObject());
            if (!ownerName.empty() && ownerName[0] == 'T')
                ownerName.erase(0, 1);
        }
        text = ownerName + "." + text;
    }
    return text;
}

std::string TPropsStorage::ListSection(const std::string& name) {
    // Example: section "Options" and value name "lstRecent_Items" give the section
    // "Options.lstRecent_Items".
    return FSection + "." + GetItemName(name);
}

std::string TPropsStorage::StoreStringsProperty(const QMetaProperty& prop, const std::string& name) {
    const QStringList lines = prop.read(FObject).toStringList();
    const std::string section = ListSection(name);
    // Erasing first removes ItemN values left over from a longer earlier list.
    EraseSection(section);
    // An empty list leaves the section erased with no Count, which loads back as no change.
    if (lines.isEmpty())
        return "";
    // Example: the lines "a" and "b" are written as Count=2, Item0=a, Item1=b.
    WriteString(section, "Count", std::to_string(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        WriteString(section, "Item" + std::to_string(i), Str(lines[i]));
    return "";
}

std::unique_ptr<TPropsStorage> TPropsStorage::NestedStorage(QObject* object, const std::string& name) {
    auto storage = CreateStorage();
    // The nested storage targets the member object but shares the root, section, separator and all
    // three callbacks of this one.
    storage->FObject = object;
    storage->FOwner = FOwner;
    storage->FPrefix = GetItemName(name);
    storage->FSection = FSection;
    storage->FDecimalSeparator = FDecimalSeparator;
    storage->ReadCallback = ReadCallback;
    storage->WriteCallback = WriteCallback;
    storage->EraseCallback = EraseCallback;
    return storage;
}

void TPropsStorage::LoadValue(const QMetaProperty& prop, TTypeKind kind, const std::string& name,
                              const std::string& text) {
    switch (kind) {
    case tkInteger:
        LoadIntegerProperty(prop, text);
        break;
    case tkChar:
        LoadCharProperty(prop, text);
        break;
    case tkEnumeration:
        LoadEnumProperty(prop, text);
        break;
    case tkFloat:
        LoadFloatProperty(prop, text);
        break;
    case tkString:
        LoadStringProperty(prop, text);
        break;
    case tkSet:
        LoadSetProperty(prop, text);
        break;
    case tkClass:
        LoadClassProperty(prop, name, text);
        break;
    case tkWChar:
        LoadWCharProperty(prop, text);
        break;
    case tkLString:
    case tkWString:
        LoadLStringProperty(prop, text);
        break;
    case tkVariant:
        LoadVariantProperty(prop, text);
        break;
    case tkInt64:
        LoadInt64Property(prop, text);
        break;
    default:
        break;
    }
}

void TPropsStorage::LoadIntegerProperty(const QMetaProperty& prop, const std::string& text) {
    // Unparsable text gives 0; the write converts the int to the property's own integer type.
    prop.write(FObject, QVariant(StrToIntDef(text, 0)));
}

void TPropsStorage::LoadCharProperty(const QMetaProperty& prop, const std::string& text) {
    // Only the first byte is used; an empty text leaves the property unchanged.
    if (!text.empty())
        prop.write(FObject, QVariant::fromValue(text[0]));
}

void TPropsStorage::LoadStringProperty(const QMetaProperty& prop, const std::string& text) {
    // Byte arrays take the bytes as they are, while other strings are read as UTF-8.
    if (prop.metaType().id() == QMetaType::QByteArray)
        prop.write(FObject, QVariant(QByteArray::fromStdString(text)));
    else
        prop.write(FObject, QVariant(QString::fromStdString(text)));
}

void TPropsStorage::LoadWCharProperty(const QMetaProperty& prop, const std::string& text) {
    const QString s = QString::fromStdString(text);
    // Writes the first UTF-16 unit of the UTF-8 text; an empty text changes nothing.
    if (!s.isEmpty())
        prop.write(FObject, QVariant::fromValue(s.at(0)));
}

void TPropsStorage::LoadLStringProperty(const QMetaProperty& prop, const std::string& text) {
    LoadStringProperty(prop, text);
}

void TPropsStorage::LoadVariantProperty(const QMetaProperty& prop, const std::string& text) {
    prop.write(FObject, QVariant(QString::fromStdString(text)));
}

void TPropsStorage::LoadInt64Property(const QMetaProperty& prop, const std::string& text) {
    // Unparsable text gives 0.
    prop.write(FObject, QVariant(static_cast<qlonglong>(StrToInt64Def(text, 0))));
}

void TPropsStorage::LoadEnumProperty(const QMetaProperty& prop, const std::string& text) {
    if (prop.metaType().id() == QMetaType::Bool) {
        // Texts other than True and False, in any case, leave the property unchanged.
        if (SameName("False", text))
            prop.write(FObject, QVariant(false));
        else if (SameName("True", text))
            prop.write(FObject, QVariant(true));
        return;
    }
    // The first name from the lowest value up.
    const QMetaEnum meta = prop.enumerator();
    // When several keys match without regard to case, the lowest value wins: with "Red"=1 and
    // "RED"=3, "red" picks 1. No match leaves the property unchanged.
    int best = -1;
    for (int k = 0; k < meta.keyCount(); ++k)
        if (SameName(QString::fromLatin1(meta.key(k)), text) &&
            (best < 0 || meta.value(k) < meta.value(best)))
            best = k;
    if (best >= 0)
        prop.write(FObject, MakeEnumValue(prop, meta.value(best)));
}

void TPropsStorage::LoadFloatProperty(const QMetaProperty& prop, const std::string& text) {
    // The stored "." is turned into the locale's separator before parsing, so "1.5" under ","
    // becomes "1,5" and reads as 1.5.
    const double value =
        StrToFloat(ReplaceStr(text, ".", std::string(1, FDecimalSeparator)), FDecimalSeparator);
    if (prop.metaType().id() == QMetaType::Float)
        prop.write(FObject, QVariant(static_cast<float>(value)));
    else
        prop.write(FObject, QVariant(value));
}

void TPropsStorage::LoadSetProperty(const QMetaProperty& prop, const std::string& text) {
    const QMetaEnum meta = prop.enumerator();
    // Example: "[A, C]" splits into the words A and C, giving 1|4 = 5 with keys A=1 and C=4.
    const TCharSet delims = MakeCharSet(" ,[]");
    int64_t value = 0;
    const int words = WordCount(text, delims);
    for (int n = 1; n <= words; ++n) {
        const std::string word = ExtractWord(n, text, delims);
        for (int k = 0; k < meta.keyCount(); ++k) {
            const auto v = static_cast<uint32_t>(meta.value(k));
            // Only single members count; combined names of the type are not members.
            if (v != 0 && (v & (v - 1)) == 0 && SameName(QString::fromLatin1(meta.key(k)), word)) {
                value |= v;
                break;
            }
        }
    }
    // The new value replaces the old one, so unknown words are dropped and "[]" clears every
    // member.
    prop.write(FObject, MakeEnumValue(prop, value));
}

void TPropsStorage::LoadClassProperty(const QMetaProperty& prop, const std::string& name,
                                      const std::string& text) {
    // String lists are read from their own section, and the text of the property's own item is not
    // used.
    if (prop.metaType().id() == QMetaType::QStringList) {
        LoadStringsProperty(prop, name);
        return;
    }
    if (IsComponentType(prop)) {
        LoadComponentProperty(prop, text);
        return;
    }
    // Member values are read under names that start with this property's value name; a null object
    // loads nothing.
    if (QObject* object = prop.read(FObject).value<QObject*>()) {
        auto storage = NestedStorage(object, name);
        TStringList names;
        const TPropInfoList info(object, tkProperties);
        for (int i = 0; i < info.Count(); ++i)
            names.Add(info.Get(i).name());
        storage->LoadProperties(names);
    }
}

void TPropsStorage::LoadStringsProperty(const QMetaProperty& prop, const std::string& name) {
    const std::string section = ListSection(name);
    // A missing, negative or unparsable Count leaves the property unchanged, and 250000 is cut to
    // 100000.
    const int count = std::min(StrToIntDef(Trim(ReadString(section, "Count", "0")), 0), MaxStoredListCount);
    if (count <= 0)
        return;
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString::fromStdString(ReadString(section, "Item" + std::to_string(i), "")));
    // The loaded lines replace the whole list.
    prop.write(FObject, QVariant(lines));
}

void TPropsStorage::LoadComponentProperty(const QMetaProperty& prop, const std::string& text) {
    // A missing item reads as empty here, since class kinds have an empty default, so the
    // reference stays as it is.
    if (text.empty())
        return;
    QObject* found = nullptr;
    if (!SameName("(null)", text)) {
        // "MainForm.Button1" gives the owner name "MainForm" and the name "Button1"; a bare
        // "Button1" is looked up in the root.
        const size_t dot = text.find('.');
        const std::string ownerName = dot == std::string::npos ? std::string() : text.substr(0, dot);
        const std::string name = dot == std::string::npos ? text : text.substr(dot + 1);
        QObject* owner = nullptr;
        if (ownerName.empty()) {
            // Outside StoreObjectsProps and LoadObjectsProps the root is null, so a bare name then
            // changes nothing.
            owner = FOwner;
        } else {
            // Only top-level widgets are searched for a named owner, by object name.
            for (QWidget* form : QApplication::topLevelWidgets())
                if (SameName(form->objectName(), ownerName)) {
                    owner = form;
                    break;
                }
        }
        if (!owner)
            return;
        // A name the owner does not have leaves found null, so the property is set to null.
        found = FindStoredComponent(owner, name);
        // A component of another class than the property's cannot be assigned.
        if (found && !found->metaObject()->inherits(prop.metaType().metaObject()))
            return;
    }
    // The variant holds the pointer itself, typed as the property's metatype.
    QVariant value(prop.metaType(), &found);
    prop.write(FObject, value);
}

} // namespace kx
