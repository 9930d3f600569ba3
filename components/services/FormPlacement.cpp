/*
 * Keeps a window's placement and chosen values in the registry or an ini file, and puts them back
 * when the window is shown. SetForm or Loaded hooks the window through TKxWindowHook. FormMessage
 * then sends a non-spontaneous show to RestoreFormPlacement, an accepted close to
 * SaveFormPlacement, and a destroy to a save, but only when nothing was saved since the last
 * restore. Each save or restore opens one storage object with IniNeeded and frees it through
 * TIniScope at the end. While it is open, the virtual SavePlacement/RestorePlacement steps, the
 * links, the TFormStorage properties and the stored values all read and write through that same
 * object. FSaved and FRestored carry state between the show, close and destroy steps.
 */
#include "components/services/FormPlacement.h"

#include "components/controls/StrUtils.h"
#include "components/controls/WindowHook.h"
#include "components/services/PropsStorage.h"
#include "platform/core/Application.h"
#include "platform/core/Convert.h"
#include "platform/core/IniFile.h"
#include "platform/core/RegIniFile.h"

#include <QCloseEvent>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace kx {

// ---- TWinMinMaxInfo ------------------------------------------------------------------------------

void TWinMinMaxInfo::SetValue(int index, int value) {
    // Only the eight slots 0..7 exist. Writing an unchanged value returns before notifying, so the
    // owner does not apply its limits again for nothing.
    if (index < 0 || index >= 8 || FValues[index] == value)
        return;
    FValues[index] = value;
    // MinMaxInfoChanged calls UpdatePlacement, so a new limit reaches a hooked window at once.
    if (FOwner)
        FOwner->MinMaxInfoChanged();
}

void TWinMinMaxInfo::Assign(const TWinMinMaxInfo& source) {
    // All eight values are copied first, then the owner is notified once, whether or not anything
    // changed.
    std::copy(std::begin(source.FValues), std::end(source.FValues), std::begin(FValues));
    if (FOwner)
        FOwner->MinMaxInfoChanged();
}

bool TWinMinMaxInfo::DefaultMinMaxInfo() const {
    // Any nonzero slot counts as a limit, even MaxPosLeft, which UpdatePlacement never applies.
    // For example, MaxPosLeft 5 alone makes UpdatePlacement set the window's own minimum and
    // maximum sizes again.
    return std::all_of(std::begin(FValues), std::end(FValues), [](int v) { return v == 0; });
}

// ---- TIniLink ------------------------------------------------------------------------------------

TIniLink::~TIniLink() {
    SaveNotify = nullptr;
    LoadNotify = nullptr;
}

void TIniLink::SaveToIni() {
    if (SaveNotify)
        SaveNotify(this);
}

void TIniLink::LoadFromIni() {
    if (LoadNotify)
        LoadNotify(this);
}

TFormPlacement* TIniLink::Storage() const {
    // Yields null when the link has no storage or its storage is not a TFormPlacement.
    return dynamic_cast<TFormPlacement*>(LinkStorage());
}

void TIniLink::SetStorage(TFormPlacement* value) {
    TCustomIniLink::SetStorage(value);
}

TIniObject TIniLink::GetIniObject() const {
    // The registry object is checked first. With neither one open, the result is an empty
    // TIniObject.
    if (TRegIniFile* reg = RegIniFile())
        return TIniObject(reg);
    if (TIniFile* ini = IniFile())
        return TIniObject(ini);
    return TIniObject();
}

// ---- TStoredValue(s) -----------------------------------------------------------------------------

void TStoredValue::SetName(const std::string& value) {
    if (FValues) {
        const int other = FValues->IndexOf(value);
        // IndexOf matches without regard to case. Giving an item its own name, or a case variant
        // of it, passes because the match is this item.
        if (other >= 0 && FValues->Items(other) != this)
            throw EStringListError("String list does not allow duplicates");
    }
    FName = value;
}

void TStoredValue::Assign(const TStoredValue& source) {
    FValue = source.FValue;
    FKeyString = source.FKeyString;
    // The name goes through SetName so the duplicate check also applies when copying. If it
    // throws, the two events are not copied.
    SetName(source.FName);
    OnSave = source.OnSave;
    OnRestore = source.OnRestore;
}

void TStoredValue::Save() {
    // With no collection, or a collection without a placement, nothing is written.
    TFormPlacement* storage = FValues ? FValues->Storage() : nullptr;
    if (!storage)
        return;
    // OnSave works on a copy, so it can change what is written without changing FValue.
    QVariant value = FValue;
    if (OnSave)
        OnSave(this, value);
    // The value is stored as its QVariant text; a value with no text form is stored as an empty
    // string.
    std::string text = value.toString().toStdString();
    if (!FKeyString.empty())
        text = XorEncode(FKeyString, text);
    // WriteString uses the placement's current section, and opens storage for this one write if
    // none is open.
    storage->WriteString(FName, text);
}

void TStoredValue::Restore() {
    TFormPlacement* storage = FValues ? FValues->Storage() : nullptr;
    if (!storage)
        return;
    // The current value, encoded as a save would encode it, is the default, so a missing entry
    // decodes back to the current value.
    std::string def = FValue.toString().toStdString();
    if (!FKeyString.empty())
        def = XorEncode(FKeyString, def);
    std::string text = storage->ReadString(FName, def);
    if (!FKeyString.empty())
        text = XorDecode(FKeyString, text);
    // The restored value is always a string QVariant; OnRestore is the place to convert it back to
    // another type.
    QVariant value(QString::fromStdString(text));
    if (OnRestore)
        OnRestore(this, value);
    FValue = value;
}

TStoredValue* TStoredValues::Add() {
    // The new item has an empty name and is owned by the collection; its pointer is valid until
    // Delete or Clear removes it.
    FItems.push_back(std::make_unique<TStoredValue>(this));
    return FItems.back().get();
}

TStoredValue* TStoredValues::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)].get();
}

void TStoredValues::Delete(int index) {
    // An index out of range is ignored. Deleting destroys the item.
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

int TStoredValues::IndexOf(const std::string& name) const {
    // Linear search without regard to case; the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[static_cast<size_t>(i)]->Name(), name))
            return i;
    return -1;
}

TStoredValue* TStoredValues::GetValue(const std::string& name) const {
    const int i = IndexOf(name);
    return i >= 0 ? FItems[static_cast<size_t>(i)].get() : nullptr;
}

QVariant TStoredValues::GetStoredValue(const std::string& name) const {
    const TStoredValue* item = GetValue(name);
    return item ? item->Value() : QVariant();
}

void TStoredValues::SetStoredValue(const std::string& name, const QVariant& value) {
    TStoredValue* item = GetValue(name);
    if (!item) {
        // SetName cannot find a duplicate here, since GetValue just found no item with this name.
        item = Add();
        item->SetName(name);
    }
    item->SetValue(value);
}

void TStoredValues::SaveValues() {
    for (auto& item : FItems)
        item->Save();
}

void TStoredValues::RestoreValues() {
    for (auto& item : FItems)
        item->Restore();
}

// ---- TFormPlacement ------------------------------------------------------------------------------

namespace {

// Frees the placement's storage object however an operation ends.
class TIniScope {
public:
    explicit TIniScope(std::function<void()> free) : FFree(std::move(free)) {}
    // Runs when the scope ends, also when an exception leaves it, so the storage object is freed
    // after a failed read or write.
    ~TIniScope() { FFree(); }
    TIniScope(const TIniScope&) = delete;
    TIniScope& operator=(const TIniScope&) = delete;

private:
    std::function<void()> FFree;
};

// Any value not listed, including prCurrentUser, maps to HKEY_CURRENT_USER.
HKEY RootKeyOf(TFormPlacement::TPlacementRegRoot root) {
    switch (root) {
    case TFormPlacement::prLocalMachine:
        return HKEY_LOCAL_MACHINE;
    case TFormPlacement::prCurrentConfig:
        return HKEY_CURRENT_CONFIG;
    case TFormPlacement::prClassesRoot:
        return HKEY_CLASSES_ROOT;
    case TFormPlacement::prUsers:
        return HKEY_USERS;
    case TFormPlacement::prDynData:
        return HKEY_DYN_DATA;
    default:
        return HKEY_CURRENT_USER;
    }
}

void ShowError(const std::exception& e) {
    // Errors from show, close and destroy handling go to the application's handler instead of
    // leaving the window's event handling.
    Application()->HandleException(e);
}

} // namespace

// FWinMinMaxInfo gets this placement as owner, so its setters reach UpdatePlacement.
TFormPlacement::TFormPlacement(TComponent* owner) : TComponent(owner), FWinMinMaxInfo(this) {}

TFormPlacement::~TFormPlacement() {
    Destroying();
    // The hook goes before the storage, so no window message reaches this object once teardown
    // starts.
    UnhookForm();
    IniFree();
    ClearLinks();
}

void TFormPlacement::SetForm(QWidget* form) {
    if (FForm == form)
        return;
    UnhookForm();
    FForm = form;
    // The section name is captured now, while the window is whole.
    FDefaultSection = form ? GetDefaultSection(form) : std::string();
    // While loading or designing, hooking waits; Loaded does it once loading ends.
    if (form && !(ComponentState() & (csLoading | csDesigning)))
        HookForm();
}

void TFormPlacement::Loaded() {
    // Read before the base Loaded runs, so the check reflects whether this call ends a load.
    const bool loading = ComponentState() & csLoading;
    TComponent::Loaded();
    if (loading && FForm && !(ComponentState() & csDesigning)) {
        FDefaultSection = GetDefaultSection(FForm);
        HookForm();
    }
}

void TFormPlacement::HookForm() {
    // A second call does nothing, so hooks never stack.
    if (!FForm || FSizeHook)
        return;
    // Recorded before UpdatePlacement may remove the button, so it can be given back later.
    FHadMaximizeButton = FForm->windowFlags() & Qt::WindowMaximizeButtonHint;
    FSizeHook = new TKxWindowHook(this);
    FSizeHook->BeforeMessage = [this](TComponent*, TMessage& msg, bool&) { FormMessage(msg, true); };
    FSizeHook->AfterMessage = [this](TComponent*, TMessage& msg, bool&) { FormMessage(msg, false); };
    FSizeHook->SetWinControl(FForm);
    // Applies the limits as soon as the window is hooked.
    UpdatePlacement();
}

void TFormPlacement::UnhookForm() {
    if (FSizeHook) {
        // The window is detached before the hook is deleted.
        FSizeHook->SetWinControl(nullptr);
        delete FSizeHook;
        FSizeHook = nullptr;
    }
}

// Show: restore before the window's own handling. Close: save after it, when the window agreed
// to close. Destroy: save when nothing was saved since the last restore.
void TFormPlacement::FormMessage(TMessage& msg, bool before) {
    // Destroy is handled only in the before phase, so it saves once.
    if (msg.Msg == WM_DESTROY) {
        if (before)
            FormDestroy();
        return;
    }
    if (!msg.Event)
        return;
    // Spontaneous shows come from the window system, for example un-minimising. Only shows the
    // application makes restore the placement.
    if (before && msg.Event->type() == QEvent::Show && !msg.Event->spontaneous())
        FormShow();
    else if (!before && msg.Event->type() == QEvent::Close)
        FormCloseQuery(msg.Event->isAccepted());
}

void TFormPlacement::FormShow() {
    if (!FActive)
        return;
    try {
        RestoreFormPlacement();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormPlacement::FormCloseQuery(bool canClose) {
    if (!canClose || !FActive || !FForm)
        return;
    try {
        SaveFormPlacement();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormPlacement::FormDestroy() {
    // FSaved is set by each save and cleared by each restore, so destroy saves only when the
    // window was not saved since it was last shown.
    if (!FActive || FSaved)
        return;
    // SavePlacement writes this flag as "Visible", so the value is true only for a save made at
    // destroy.
    FSavingAtDestroy = true;
    try {
        SaveFormPlacement();
    } catch (const std::exception& e) {
        ShowError(e);
    }
    FSavingAtDestroy = false;
}

std::string TFormPlacement::GetIniFileName() const {
    // An explicit name wins. In design state the set value is returned even when empty; otherwise
    // a default key or ini name is chosen by FUseRegistry.
    if (!FIniFileName.empty() || (ComponentState() & csDesigning))
        return FIniFileName;
    return FUseRegistry ? GetDefaultIniRegKey() : GetDefaultIniName();
}

std::string TFormPlacement::GetIniSection() const {
    if (!FIniSection.empty() || (ComponentState() & csDesigning))
        return FIniSection;
    // FDefaultSection is empty when no window was ever set.
    return FDefaultSection;
}

void TFormPlacement::IniNeeded(bool readOnly) {
    // Calls nested inside a save or restore reuse the open object instead of opening another.
    if (IsStorageOpen())
        return;
    if (FUseRegistry) {
        const HKEY root = RootKeyOf(FRegistryRoot);
        // For the current-user root the read-only choice goes to the constructor; other roots open
        // with false and pass it to SwitchRoot.
        if (root == HKEY_CURRENT_USER) {
            FRegIniFile = std::make_unique<TRegIniFile>(GetIniFileName(), !readOnly);
        } else {
            FRegIniFile = std::make_unique<TRegIniFile>(GetIniFileName(), false);
            FRegIniFile->SwitchRoot(root, !readOnly);
        }
    } else {
        FIniFile = std::make_unique<TIniFile>(IniFilePath(GetIniFileName()));
    }
}

void TFormPlacement::IniFree() {
    FRegIniFile.reset();
    FIniFile.reset();
}

TIniObject TFormPlacement::GetIniFile() const {
    if (FRegIniFile)
        return TIniObject(FRegIniFile.get());
    if (FIniFile)
        return TIniObject(FIniFile.get());
    return TIniObject();
}

std::string TFormPlacement::DoReadString(const std::string& section, const std::string& ident,
                                         const std::string& def) {
    // Inside an operation the open object is used. Otherwise one is opened read-only just for this
    // call and freed when it returns.
    if (IsStorageOpen())
        return IniReadString(GetIniFile(), section, ident, def);
    IniNeeded(true);
    TIniScope scope([this] { IniFree(); });
    return IniReadString(GetIniFile(), section, ident, def);
}

void TFormPlacement::DoWriteString(const std::string& section, const std::string& ident,
                                   const std::string& value) {
    if (IsStorageOpen()) {
        IniWriteString(GetIniFile(), section, ident, value);
        return;
    }
    // Opened with writing allowed, and freed at the end of this call.
    IniNeeded(false);
    TIniScope scope([this] { IniFree(); });
    IniWriteString(GetIniFile(), section, ident, value);
}

std::string TFormPlacement::ReadString(const std::string& ident, const std::string& def) {
    return DoReadString(GetIniSection(), ident, def);
}

void TFormPlacement::WriteString(const std::string& ident, const std::string& value) {
    DoWriteString(GetIniSection(), ident, value);
}

int TFormPlacement::ReadInteger(const std::string& ident, int def) {
    // A missing entry returns IntToStr(def), which parses back to def; stored text such as "abc"
    // also yields def.
    return StrToIntDef(ReadString(ident, IntToStr(def)), def);
}

void TFormPlacement::WriteInteger(const std::string& ident, int value) {
    WriteString(ident, IntToStr(value));
}

void TFormPlacement::EraseSections() {
    // With storage open, the scope below would free the object that the running save or restore
    // still uses.
    if (IsStorageOpen())
        return;
    IniNeeded(false);
    TIniScope scope([this] { IniFree(); });
    const std::string section = GetIniSection();
    TStringList sections;
    IniReadSections(GetIniFile(), sections);
    for (int i = 0; i < sections.Count(); ++i) {
        const std::string& name = sections[i];
        // With section "Main", this erases "Main", "Main.Grid" and "Main\Cols", but not "MainX".
        if (name == section || IsWild(name, section + ".*", false) || IsWild(name, section + "\\*", false))
            IniEraseSection(GetIniFile(), name);
    }
}

void TFormPlacement::Save() {
    // Called while the storage is open, so a handler can use ReadString and WriteString on that
    // same object.
    if (OnSavePlacement)
        OnSavePlacement(this);
}

void TFormPlacement::Restore() {
    if (OnRestorePlacement)
        OnRestorePlacement(this);
}

void TFormPlacement::SavePlacement() {
    // Window values are written only when fpState or fpPosition is chosen.
    if (FForm && (FOptions & (fpState | fpPosition))) {
        WritePlacementValues(FForm, GetIniFile(), GetIniSection());
        IniWriteBool(GetIniFile(), GetIniSection(), "Visible", FSavingAtDestroy);
    }
    // The focused widget is saved by its objectName, which RestoreFormPlacement later looks up.
    if (FForm && (FOptions & fpActiveControl) && FForm->focusWidget())
        IniWriteString(GetIniFile(), GetIniSection(), "ActiveControl",
                       FForm->focusWidget()->objectName().toStdString());
    // Links are notified while the storage is open, so a TIniLink's GetIniObject returns it.
    NotifyLinks(lnSave);
}

void TFormPlacement::RestorePlacement() {
    if (FForm)
        ReadPlacementValues(FForm, GetIniFile(), GetIniSection(), FOptions & fpState, FOptions & fpPosition);
    NotifyLinks(lnLoad);
}

void TFormPlacement::SaveFormPlacement() {
    // A window that was never shown has nothing of its own to keep.
    if (!FRestored && FActive)
        return;
    IniNeeded(false);
    TIniScope scope([this] { IniFree(); });
    // The version is written before the rest; RestoreFormPlacement compares it before reading
    // anything.
    IniWriteInteger(GetIniFile(), GetIniSection(), "FormVersion", FVersion);
    SavePlacement();
    Save();
    // Set only when nothing threw, so after a failed save the destroy handler tries again.
    FSaved = true;
}

void TFormPlacement::RestoreFormPlacement() {
    // Cleared so that destroy saves unless a close saves after this show.
    FSaved = false;
    {
        IniNeeded(true);
        TIniScope scope([this] { IniFree(); });
        // A missing entry reads as 0. With FVersion 0 restoring always runs; with FVersion 2 and a
        // stored 1 the old values are ignored.
        if (IniReadInteger(GetIniFile(), GetIniSection(), "FormVersion", 0) >= FVersion) {
            RestorePlacement();
            // Set before the Restore handler runs, so PlacementRestored is true inside it.
            FRestored = true;
            Restore();
            if (FForm && (FOptions & fpActiveControl)) {
                const std::string name = IniReadString(GetIniFile(), GetIniSection(), "ActiveControl", "");
                auto* control = qobject_cast<QWidget*>(FindStoredComponent(FForm, name));
                // The control is focused only when it accepts focus and is enabled.
                if (control && control->focusPolicy() != Qt::NoFocus && control->isEnabled())
                    control->setFocus();
            }
        }
        // Set even when the version check skipped restoring, so the next close saves and writes
        // the new version.
        FRestored = true;
    }
    // Runs after the restored size is applied, so with PreventResize the restored size is the one
    // fixed.
    UpdatePlacement();
}

void TFormPlacement::SetPreventResize(bool value) {
    if (FPreventResize == value)
        return;
    FPreventResize = value;
    // Captured only when prevention turns on, so lifting it later gives back the button the window
    // had.
    if (FForm && !(ComponentState() & csDesigning) && value)
        FHadMaximizeButton = FForm->windowFlags() & Qt::WindowMaximizeButtonHint;
    UpdatePlacement();
}

// The limits are the window's own minimum and maximum sizes while they apply; the window's own
// sizes come back when they are lifted. The maximised size and position have no counterpart here.
void TFormPlacement::UpdatePlacement() {
    if (!FForm || !FSizeHook || (ComponentState() & (csLoading | csDesigning)))
        return;
    // Limits apply when resizing is prevented or any MinMaxInfo value is set.
    const bool limits = FPreventResize || !FWinMinMaxInfo.DefaultMinMaxInfo();
    // The window's own sizes are kept once, on first use, so applying limits again does not
    // overwrite them.
    if (limits && !FLimitsApplied) {
        FFormMinSize = FForm->minimumSize();
        FFormMaxSize = FForm->maximumSize();
        FLimitsApplied = true;
    }
    if (!limits) {
        if (FLimitsApplied) {
            FForm->setMinimumSize(FFormMinSize);
            FForm->setMaximumSize(FFormMaxSize);
            FLimitsApplied = false;
        }
    } else if (FPreventResize) {
        FForm->setFixedSize(FForm->size());
    } else {
        const TWinMinMaxInfo& m = FWinMinMaxInfo;
        // A zero value falls back to the window's own limit. With MinTrackWidth 300,
        // MinTrackHeight 0 and an own minimum of 100x80, the minimum becomes 300x80.
        FForm->setMinimumSize(m.MinTrackWidth() ? m.MinTrackWidth() : FFormMinSize.width(),
                              m.MinTrackHeight() ? m.MinTrackHeight() : FFormMinSize.height());
        FForm->setMaximumSize(m.MaxTrackWidth() ? m.MaxTrackWidth() : FFormMaxSize.width(),
                              m.MaxTrackHeight() ? m.MaxTrackHeight() : FFormMaxSize.height());
    }
    // Changing a shown window's buttons would hide it; the fixed size keeps it from growing anyway.
    if (!FForm->isVisible()) {
        // The maximise button shows only when resizing is allowed and the window had the button
        // when hooked.
        const bool maximize = !FPreventResize && FHadMaximizeButton;
        if (bool(FForm->windowFlags() & Qt::WindowMaximizeButtonHint) != maximize)
            FForm->setWindowFlag(Qt::WindowMaximizeButtonHint, maximize);
    }
}

// ---- TFormStorage --------------------------------------------------------------------------------

TFormStorage::TFormStorage(TComponent* owner) : TFormPlacement(owner), FStoredValues(this) {}

TFormStorage::~TFormStorage() {
    // Called first so that a destroyed signal arriving now makes ComponentGone return early.
    Destroying();
    for (auto& c : FBindings)
        QObject::disconnect(c);
}

void TFormStorage::SetForm(QWidget* form) {
    TFormPlacement::SetForm(form);
    // During loading, Loaded binds the properties instead.
    if (!(ComponentState() & csLoading))
        BindStoredProps();
}

void TFormStorage::Loaded() {
    TFormPlacement::Loaded();
    BindStoredProps();
}

void TFormStorage::SetStoredProps(const TStrings& value) {
    FStoredProps.Assign(value);
    if (!(ComponentState() & csLoading))
        BindStoredProps();
}

void TFormStorage::BindStoredProps() {
    // Old connections are dropped first, so each object has at most one.
    for (auto& c : FBindings)
        QObject::disconnect(c);
    FBindings.clear();
    if (!FForm || (ComponentState() & csDesigning))
        return;
    TPropsStorage::UpdateStoredList(FForm, FStoredProps, true);
    std::vector<QObject*> bound;
    for (int i = 0; i < FStoredProps.Count(); ++i) {
        auto* object = static_cast<QObject*>(FStoredProps.Objects(i));
        // An object named by several entries is connected only once.
        if (object && std::find(bound.begin(), bound.end(), object) == bound.end()) {
            bound.push_back(object);
            FBindings.push_back(QObject::connect(object, &QObject::destroyed, this,
                                                 [this, object] { ComponentGone(object); }));
        }
    }
}

// A component that goes takes its entries with it, unless the storage itself is going.
void TFormStorage::ComponentGone(QObject* object) {
    if (ComponentState() & csDestroying)
        return;
    // The loop runs backwards, so deleting an entry does not shift entries not yet visited.
    for (int i = FStoredProps.Count() - 1; i >= 0; --i)
        if (FStoredProps.Objects(i) == object)
            FStoredProps.Delete(i);
}

void TFormStorage::SaveProperties() {
    TPropsStorage storage;
    storage.SetSectionName(GetIniSection());
    // Writes go through DoWriteString, which reuses the storage that SaveFormPlacement has open.
    storage.WriteCallback = [this](const std::string& s, const std::string& n, const std::string& v) {
        DoWriteString(s, n, v);
    };
    // Erasing uses GetIniFile directly, so it needs storage already open, as it is during
    // SavePlacement.
    storage.EraseCallback = [this](const std::string& s) { IniEraseSection(GetIniFile(), s); };
    storage.StoreObjectsProps(FForm, FStoredProps);
}

void TFormStorage::RestoreProperties() {
    TPropsStorage storage;
    storage.SetSectionName(GetIniSection());
    storage.ReadCallback = [this](const std::string& s, const std::string& n, const std::string& d) {
        return DoReadString(s, n, d);
    };
    try {
        storage.LoadObjectsProps(FForm, FStoredProps);
    } catch (...) {
    }
}

void TFormStorage::SavePlacement() {
    // The placement, then the properties, then the values, all written through the one storage
    // opened by SaveFormPlacement.
    TFormPlacement::SavePlacement();
    SaveProperties();
    FStoredValues.SaveValues();
}

void TFormStorage::RestorePlacement() {
    TFormPlacement::RestorePlacement();
    // Set before the properties so that a window shown by a restored property saves normally.
    MarkRestored();
    RestoreProperties();
    FStoredValues.RestoreValues();
}

} // namespace kx
