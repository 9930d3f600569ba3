// Keeping a window's placement (position, size, state) and chosen values in the registry or an
// ini file: TFormPlacement saves the placement when the window closes and restores it each time
// the window is shown; TFormStorage adds chosen published properties of the window's components
// (StoredProps, "Component.Property" entries) and named values (StoredValues).
//
// A window is a QWidget; the placement watches its show, close and destroy events through a
// window hook, and runs after the window's own close handling, so that a close the window refuses
// saves nothing.
#pragma once

#include "components/controls/CustomIniLink.h"
#include "components/services/AppUtils.h"
#include "platform/core/Component.h"
#include "platform/core/StringList.h"

#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kx {

class TFormPlacement;
class TFormStorage;
class TIniFile;
class TKxWindowHook;
class TRegIniFile;
struct TMessage;

// Size and position limits of a window; 0 means not set.
class TWinMinMaxInfo {
public:
    enum TIndex {
        MaxPosLeftIndex,
        MaxPosTopIndex,
        MaxSizeHeightIndex,
        MaxSizeWidthIndex,
        MaxTrackHeightIndex,
        MaxTrackWidthIndex,
        MinTrackHeightIndex,
        MinTrackWidthIndex,
    };
    explicit TWinMinMaxInfo(TFormPlacement* owner = nullptr) : FOwner(owner) {}

    int GetValue(int index) const { return index >= 0 && index < 8 ? FValues[index] : 0; }
    // A change makes the owner placement apply its limits again.
    void SetValue(int index, int value);
    void Assign(const TWinMinMaxInfo& source);
    // No limit set.
    bool DefaultMinMaxInfo() const;

    int MaxPosLeft() const { return FValues[MaxPosLeftIndex]; }
    void SetMaxPosLeft(int v) { SetValue(MaxPosLeftIndex, v); }
    int MaxPosTop() const { return FValues[MaxPosTopIndex]; }
    void SetMaxPosTop(int v) { SetValue(MaxPosTopIndex, v); }
    int MaxSizeHeight() const { return FValues[MaxSizeHeightIndex]; }
    void SetMaxSizeHeight(int v) { SetValue(MaxSizeHeightIndex, v); }
    int MaxSizeWidth() const { return FValues[MaxSizeWidthIndex]; }
    void SetMaxSizeWidth(int v) { SetValue(MaxSizeWidthIndex, v); }
    int MaxTrackHeight() const { return FValues[MaxTrackHeightIndex]; }
    void SetMaxTrackHeight(int v) { SetValue(MaxTrackHeightIndex, v); }
    int MaxTrackWidth() const { return FValues[MaxTrackWidthIndex]; }
    void SetMaxTrackWidth(int v) { SetValue(MaxTrackWidthIndex, v); }
    int MinTrackHeight() const { return FValues[MinTrackHeightIndex]; }
    void SetMinTrackHeight(int v) { SetValue(MinTrackHeightIndex, v); }
    int MinTrackWidth() const { return FValues[MinTrackWidthIndex]; }
    void SetMinTrackWidth(int v) { SetValue(MinTrackWidthIndex, v); }

private:
    TFormPlacement* FOwner;
    int FValues[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// Lets another component keep its own values in a placement's storage.
class TIniLink : public TCustomIniLink {
public:
    TIniLink() = default;
    ~TIniLink() override;

    void SaveToIni() override;
    void LoadFromIni() override;

    TFormPlacement* Storage() const;
    // Moves the link from its placement to another (or to none).
    void SetStorage(TFormPlacement* value);
    // The placement's open storage object; none without a placement or between operations.
    TIniObject GetIniObject() const;

    // Fired by SaveToIni and LoadFromIni.
    std::function<void(TIniLink* sender)> SaveNotify;
    std::function<void(TIniLink* sender)> LoadNotify;
};

class TStoredValue;
class TStoredValues;
using TStoredValueEvent = std::function<void(TStoredValue* sender, QVariant& value)>;

// A named value kept in the storage, optionally scrambled under KeyString.
class TStoredValue {
public:
    explicit TStoredValue(TStoredValues* values = nullptr) : FValues(values) {}

    const std::string& Name() const { return FName; }
    // Raises EStringListError "String list does not allow duplicates" when another item of the
    // collection has the name (without regard to case).
    void SetName(const std::string& value);
    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& value) { FValue = value; }
    const std::string& KeyString() const { return FKeyString; }
    void SetKeyString(const std::string& value) { FKeyString = value; }

    void Assign(const TStoredValue& source);
    std::string GetDisplayName() const { return FName; }
    void SetDisplayName(const std::string& value) { SetName(value); }

    void Save();
    void Restore();

    TStoredValueEvent OnSave;
    TStoredValueEvent OnRestore;

private:
    TStoredValues* FValues;
    std::string FName;
    QVariant FValue;
    std::string FKeyString;
};

class TStoredValues {
public:
    explicit TStoredValues(TFormPlacement* storage = nullptr) : FStorage(storage) {}
    TStoredValues(const TStoredValues&) = delete;
    TStoredValues& operator=(const TStoredValues&) = delete;

    TFormPlacement* Storage() const { return FStorage; }
    void SetStorage(TFormPlacement* value) { FStorage = value; }
    TStoredValue* Add();
    int Count() const { return static_cast<int>(FItems.size()); }
    TStoredValue* Items(int index) const;
    void Delete(int index);
    void Clear() { FItems.clear(); }
    int IndexOf(const std::string& name) const;
    TStoredValue* GetValue(const std::string& name) const;
    // The value of the item; a null QVariant when there is no such item.
    QVariant GetStoredValue(const std::string& name) const;
    // Adds an item when there is none of that name.
    void SetStoredValue(const std::string& name, const QVariant& value);
    void SaveValues();
    void RestoreValues();

private:
    TFormPlacement* FStorage;
    std::vector<std::unique_ptr<TStoredValue>> FItems;
};

class TFormPlacement : public TComponent, public TIniLinkStorage {
    Q_OBJECT
public:
    enum TPlacementOption { fpState = 0x1, fpPosition = 0x2, fpActiveControl = 0x4 };
    Q_DECLARE_FLAGS(TPlacementOptions, TPlacementOption)
    Q_FLAG(TPlacementOptions)
    enum TPlacementRegRoot {
        prCurrentUser,
        prLocalMachine,
        prCurrentConfig,
        prClassesRoot,
        prUsers,
        prDynData
    };
    Q_ENUM(TPlacementRegRoot)

private:
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive)
    Q_PROPERTY(QString IniFileName READ IniFileNameProp WRITE SetIniFileNameProp)
    Q_PROPERTY(QString IniSection READ IniSectionProp WRITE SetIniSectionProp)
    Q_PROPERTY(TPlacementOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(bool PreventResize READ GetPreventResize WRITE SetPreventResize)
    Q_PROPERTY(TPlacementRegRoot RegistryRoot READ GetRegistryRoot WRITE SetRegistryRoot)
    Q_PROPERTY(bool UseRegistry READ GetUseRegistry WRITE SetUseRegistry)
    Q_PROPERTY(int Version READ GetVersion WRITE SetVersion)

public:
    explicit TFormPlacement(TComponent* owner);
    ~TFormPlacement() override;

    // The window whose placement is kept. Outside loading, setting it hooks the window at once;
    // while loading, Loaded does.
    QWidget* Form() const { return FForm; }
    virtual void SetForm(QWidget* form);
    void Loaded() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    // The registry key (below the root key) or the ini file name; the default when empty.
    std::string GetIniFileName() const;
    void SetIniFileName(const std::string& value) { FIniFileName = value; }
    // The section; the window's class name when empty.
    std::string GetIniSection() const;
    void SetIniSection(const std::string& value) { FIniSection = value; }
    const std::string& IniSectionAsSet() const { return FIniSection; }
    TWinMinMaxInfo& MinMaxInfo() { return FWinMinMaxInfo; }
    void SetMinMaxInfo(const TWinMinMaxInfo& value) { FWinMinMaxInfo.Assign(value); }
    TPlacementOptions GetOptions() const { return FOptions; }
    void SetOptions(TPlacementOptions value) { FOptions = value; }
    bool GetPreventResize() const { return FPreventResize; }
    void SetPreventResize(bool value);
    TPlacementRegRoot GetRegistryRoot() const { return FRegistryRoot; }
    void SetRegistryRoot(TPlacementRegRoot value) { FRegistryRoot = value; }
    bool GetUseRegistry() const { return FUseRegistry; }
    void SetUseRegistry(bool value) { FUseRegistry = value; }
    int GetVersion() const { return FVersion; }
    void SetVersion(int value) { FVersion = value; }

    std::function<void(TFormPlacement* sender)> OnSavePlacement;
    std::function<void(TFormPlacement* sender)> OnRestorePlacement;

    void SaveFormPlacement();
    void RestoreFormPlacement();
    // One value of the section, through the open storage or one opened for this call.
    std::string ReadString(const std::string& ident, const std::string& def);
    void WriteString(const std::string& ident, const std::string& value);
    int ReadInteger(const std::string& ident, int def);
    void WriteInteger(const std::string& ident, int value);
    // The same for any section.
    virtual std::string DoReadString(const std::string& section, const std::string& ident,
                                     const std::string& def);
    virtual void DoWriteString(const std::string& section, const std::string& ident,
                               const std::string& value);
    // Erases the section and its ".*" and "\*" subsections; nothing while a storage is open.
    void EraseSections();
    // The open storage object (none between operations).
    TIniObject GetIniFile() const;
    bool IsStorageOpen() const { return FRegIniFile || FIniFile; }

    TIniFile* LinkIniFile() const override { return FIniFile.get(); }
    TRegIniFile* LinkRegIniFile() const override { return FRegIniFile.get(); }
    std::string LinkSection() const override { return FIniSection; }

    bool PlacementRestored() const { return FRestored; }
    bool PlacementSaved() const { return FSaved; }

    // Applies the size limits and the resize prevention to the window.
    void UpdatePlacement();

protected:
    virtual void SavePlacement();
    virtual void RestorePlacement();
    virtual void Save();
    virtual void Restore();
    // The window's own handlers as the placement sees them.
    void FormShow();
    void FormCloseQuery(bool canClose);
    void FormDestroy();
    virtual void HookForm();
    void UnhookForm();
    void IniNeeded(bool readOnly);
    void IniFree();
    void MarkRestored() { FRestored = true; }

    QPointer<QWidget> FForm;
    bool FSavingAtDestroy = false;

private:
    friend class TWinMinMaxInfo;
    QString IniFileNameProp() const { return QString::fromStdString(FIniFileName); }
    void SetIniFileNameProp(const QString& v) { FIniFileName = v.toStdString(); }
    QString IniSectionProp() const { return QString::fromStdString(FIniSection); }
    void SetIniSectionProp(const QString& v) { FIniSection = v.toStdString(); }
    void MinMaxInfoChanged() { UpdatePlacement(); }
    void FormMessage(TMessage& msg, bool before);

    bool FActive = true;
    std::string FIniFileName;
    std::string FIniSection;
    TWinMinMaxInfo FWinMinMaxInfo;
    TPlacementOptions FOptions = TPlacementOptions(fpState | fpPosition);
    bool FPreventResize = false;
    TPlacementRegRoot FRegistryRoot = prCurrentUser;
    bool FUseRegistry = false;
    int FVersion = 0;

    std::unique_ptr<TRegIniFile> FRegIniFile;
    std::unique_ptr<TIniFile> FIniFile;
    bool FSaved = false;
    bool FRestored = false;
    bool FHadMaximizeButton = true;
    // The window's class name, taken while the window is whole (a window being destroyed no
    // longer knows its own class).
    std::string FDefaultSection;
    // The hook on the window's messages, owned by the placement: it hands the window's show, close
    // and destruction to FormMessage, and the size limits and the resize prevention go with it.
    TKxWindowHook* FSizeHook = nullptr;
    // The window's own size limits, put back when the placement's limits are lifted.
    bool FLimitsApplied = false;
    QSize FFormMinSize, FFormMaxSize;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFormPlacement::TPlacementOptions)

class TFormStorage : public TFormPlacement {
    Q_OBJECT
public:
    explicit TFormStorage(TComponent* owner);
    ~TFormStorage() override;

    void SetForm(QWidget* form) override;
    void Loaded() override;

    // "Component.Property" entries; each is bound to its component of the window.
    const TStrings& StoredProps() const { return FStoredProps; }
    // Copies the list and binds its entries when the window is known.
    void SetStoredProps(const TStrings& value);
    TStoredValues& StoredValues() { return FStoredValues; }
    QVariant GetStoredValue(const std::string& name) const { return FStoredValues.GetStoredValue(name); }
    void SetStoredValue(const std::string& name, const QVariant& value) {
        FStoredValues.SetStoredValue(name, value);
    }

    void SaveProperties();
    void RestoreProperties();

protected:
    void SavePlacement() override;
    void RestorePlacement() override;

private:
    void BindStoredProps();
    void ComponentGone(QObject* object);

    TStringList FStoredProps;
    TStoredValues FStoredValues;
    std::vector<QMetaObject::Connection> FBindings;
};

} // namespace kx
