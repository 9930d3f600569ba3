// Storing and restoring chosen published properties of the components of a form as text values,
// driven by the meta-object information of the properties (Q_PROPERTY: their names, types and
// accessors). The storage does not know where the text goes: it is handed a read, a write and an
// erase callback, which the form storage connects to its registry or ini file object.
//
// Stored items name a component and one of its properties joined by a full stop
// ("chkStopPrinting.Checked"); the value is kept under the component name, "_" and the property
// name ("chkStopPrinting_Checked").
#pragma once

#include <QMetaProperty>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace kx {

class TStrings;
class TStringList;

// The kinds of published properties, named as the class library names them.
enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkInt64,
};
using TTypeKinds = uint32_t;
constexpr TTypeKinds TypeKindBit(TTypeKind kind) {
    return 1u << kind;
}
// Every kind but the unknown one and methods.
constexpr TTypeKinds tkProperties = ~(TypeKindBit(tkUnknown) | TypeKindBit(tkMethod));

TTypeKind PropKind(const QMetaProperty& prop);

// The published properties of an object whose kind passes a filter.
class TPropInfoList {
public:
    TPropInfoList(const QObject* object, TTypeKinds filter);
    int Count() const { return static_cast<int>(FList.size()); }
    const QMetaProperty& Get(int index) const { return FList.at(static_cast<size_t>(index)); }
    // By name without regard to case; null when absent.
    const QMetaProperty* Find(const std::string& name) const;
    void Delete(int index);
    // A property of the same type and name (names without regard to case).
    bool Contains(const QMetaProperty& prop) const;
    // Deletes every property that the other list does not contain.
    void Intersect(const TPropInfoList& list);

private:
    std::vector<QMetaProperty> FList;
};

// "Component.Property"; empty when either part is empty.
std::string CreateStoredItem(const std::string& comp, const std::string& prop);
// Splits at the first "." and trims both parts; true only when both are non-empty.
bool ParseStoredItem(const std::string& item, std::string& comp, std::string& prop);

// The component of that name (without regard to case) among the root's owned components or, for a
// window, among its child objects at any depth; null when there is none.
QObject* FindStoredComponent(const QObject* root, const std::string& name);

using TReadStrEvent =
    std::function<std::string(const std::string& section, const std::string& name, const std::string& def)>;
using TWriteStrEvent =
    std::function<void(const std::string& section, const std::string& name, const std::string& value)>;
using TEraseSectEvent = std::function<void(const std::string& section)>;

// The property lists of the components that stored items name, keyed by component name (without
// regard to case); the lists go with it.
struct TNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using TInfoLists = std::map<std::string, std::unique_ptr<TPropInfoList>, TNameLess>;

class TPropsStorage {
public:
    TPropsStorage();
    virtual ~TPropsStorage() = default;
    TPropsStorage(const TPropsStorage&) = delete;
    TPropsStorage& operator=(const TPropsStorage&) = delete;

    // The object whose properties are read or written at the moment.
    QObject* TargetObject() const { return FObject; }
    void SetTargetObject(QObject* value) { FObject = value; }
    // The component (the form) stored component references are named against; set only while
    // StoreObjectsProps or LoadObjectsProps runs.
    QObject* RootComponent() const { return FOwner; }
    // Put before a property name to make its value name.
    std::string NamePrefix() const { return FPrefix; }
    void SetNamePrefix(const std::string& value) { FPrefix = value; }
    // The section the values go to.
    std::string SectionName() const { return FSection; }
    void SetSectionName(const std::string& value) { FSection = value; }

    // Without ReadCallback every read gives an empty text; without the others nothing is written
    // or erased.
    TReadStrEvent ReadCallback;
    TWriteStrEvent WriteCallback;
    TEraseSectEvent EraseCallback;

    // The separator of fractions in the texts the user's locale writes; taken from the locale when
    // the storage is made.
    char DecimalSeparator() const { return FDecimalSeparator; }
    void SetDecimalSeparator(char value) { FDecimalSeparator = value; }

    // The entries of the list (see UpdateStoredList) stored or loaded from the root's components.
    void StoreObjectsProps(QObject* root, TStrings& list);
    void LoadObjectsProps(QObject* root, TStrings& list);
    // The named properties of the target object; names not found are skipped.
    void StoreProperties(TStrings& properties);
    void LoadProperties(TStrings& properties);
    void StoreAnyProperty(const QMetaProperty& prop);
    void LoadAnyProperty(const QMetaProperty& prop);

    // From the last entry to the first: an entry that does not parse is deleted; with fromForm
    // each entry is bound to the root's component of its name (deleted when there is none),
    // otherwise each bound entry is renamed after its component's current name (deleted when
    // unbound). The bound component is the entry's object.
    static void UpdateStoredList(QObject* root, TStrings& list, bool fromForm);
    // The stored item with the component part replaced by compName (the property part stays).
    static std::string RenameStoredItem(const std::string& item, const std::string& compName);
    // UpdateStoredList (not from the form), then the property list of every distinct component
    // the entries are bound to. None when building fails.
    static std::unique_ptr<TInfoLists> CreateInfoList(QObject* root, TStrings& list);
    static void FreeInfoLists(std::unique_ptr<TInfoLists>& infos) { infos.reset(); }

protected:
    virtual std::string ReadString(const std::string& section, const std::string& item,
                                   const std::string& def);
    virtual void WriteString(const std::string& section, const std::string& item, const std::string& value);
    virtual void EraseSection(const std::string& section);
    virtual std::string GetItemName(const std::string& propName);
    virtual std::unique_ptr<TPropsStorage> CreateStorage();

    // The text of a property of each kind, and the same text applied back. name: the property's
    // name as the stored item spells it (value names are made from it).
    std::string StoreIntegerProperty(const QMetaProperty& prop);
    std::string StoreCharProperty(const QMetaProperty& prop);
    std::string StoreEnumProperty(const QMetaProperty& prop);
    std::string StoreFloatProperty(const QMetaProperty& prop);
    std::string StoreStringProperty(const QMetaProperty& prop);
    std::string StoreSetProperty(const QMetaProperty& prop);
    std::string StoreClassProperty(const QMetaProperty& prop, const std::string& name);
    std::string StoreWCharProperty(const QMetaProperty& prop);
    std::string StoreLStringProperty(const QMetaProperty& prop);
    std::string StoreVariantProperty(const QMetaProperty& prop);
    std::string StoreInt64Property(const QMetaProperty& prop);
    // Writes the lines to their own section; the value itself is empty.
    std::string StoreStringsProperty(const QMetaProperty& prop, const std::string& name);
    std::string StoreComponentProperty(const QMetaProperty& prop);
    void LoadIntegerProperty(const QMetaProperty& prop, const std::string& text);
    void LoadCharProperty(const QMetaProperty& prop, const std::string& text);
    void LoadEnumProperty(const QMetaProperty& prop, const std::string& text);
    void LoadFloatProperty(const QMetaProperty& prop, const std::string& text);
    void LoadStringProperty(const QMetaProperty& prop, const std::string& text);
    void LoadSetProperty(const QMetaProperty& prop, const std::string& text);
    void LoadClassProperty(const QMetaProperty& prop, const std::string& name, const std::string& text);
    void LoadWCharProperty(const QMetaProperty& prop, const std::string& text);
    void LoadLStringProperty(const QMetaProperty& prop, const std::string& text);
    void LoadVariantProperty(const QMetaProperty& prop, const std::string& text);
    void LoadInt64Property(const QMetaProperty& prop, const std::string& text);
    void LoadStringsProperty(const QMetaProperty& prop, const std::string& name);
    void LoadComponentProperty(const QMetaProperty& prop, const std::string& text);

private:
    // Runs the action on every stored property of the list's components.
    void ForEachStoredProperty(QObject* root, TStrings& list,
                               void (TPropsStorage::*action)(const QMetaProperty&, const std::string&));
    void StoreProperty(const QMetaProperty& prop, const std::string& name);
    void LoadProperty(const QMetaProperty& prop, const std::string& name);
    std::string StoreValue(const QMetaProperty& prop, TTypeKind kind, const std::string& name);
    void LoadValue(const QMetaProperty& prop, TTypeKind kind, const std::string& name,
                   const std::string& text);
    // A nested storage for an object-typed property's own properties, prefixed by its value name.
    std::unique_ptr<TPropsStorage> NestedStorage(QObject* object, const std::string& name);
    std::string ListSection(const std::string& name);

    QObject* FObject = nullptr;
    QObject* FOwner = nullptr;
    std::string FPrefix;
    std::string FSection;
    char FDecimalSeparator = '.';
};

} // namespace kx
