// A list box with a check box, radio button or check mark before every item, per-item enabled
// flags, toggling by key and mouse, the states kept in form descriptions ("InternalVersion" and
// "Strings") and saved in an ini file or the registry, also along with a window placement's storage
// (IniStorage).
#pragma once

#include "components/controls/CustomIniLink.h"
#include "components/controls/FormValues.h"
#include "components/controls/KxListBox.h"

#include <memory>
#include <vector>

namespace kx {

class TIniFile;
class TRegIniFile;

enum TCheckKind { ckCheckBoxes, ckRadioButtons, ckCheckMarks };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

using TChangeStateEvent = std::function<void(QObject* sender, int index)>;

// The check list box's item list. Each item's check data (its state and enabled flag) is the
// item's data in the window, and the inherited Exchange and Move move whole items of the window,
// so the checks go with their texts.
class TCheckListBoxStrings : public TKxListBoxStrings {
public:
    using TKxListBoxStrings::TKxListBoxStrings;
};

class TKxCheckListBox : public TKxCustomListBox {
    Q_OBJECT
public:
    explicit TKxCheckListBox(QWidget* parent = nullptr);
    ~TKxCheckListBox() override;

    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value);
    TCheckKind CheckKind() const { return FCheckKind; }
    void SetCheckKind(TCheckKind value);
    int CheckedIndex() const;
    void SetCheckedIndex(int value);
    TCheckBoxState State(int index) const;
    void SetState(int index, TCheckBoxState value);
    bool Checked(int index) const;
    void SetChecked(int index, bool value);
    bool GetItemEnabled(int index) const;
    void SetItemEnabled(int index, bool value);
    // Check boxes and check marks only: every item (or every enabled one) takes the state.
    void ApplyState(TCheckBoxState state, bool enabledOnly);
    void ToggleClickCheck(int index);
    // Width of the check area in front of each item.
    int CheckAreaWidth() const { return 16 + 2; }

    // The states in section "Count", "Item0"...; the section is the control's default section.
    void SaveStates(TIniFile& ini);
    void RestoreStates(TIniFile& ini);
    void SaveStatesReg(TRegIniFile& ini);
    void RestoreStatesReg(TRegIniFile& ini);
    void SaveStatesTo(TIniFile* ini, TRegIniFile* reg, const std::string& section);
    void RestoreStatesFrom(TIniFile* ini, TRegIniFile* reg, const std::string& section);
    // The control's name, prefixed by its window's class name.
    std::string DefaultSection() const;
    // A placement storage that saves and restores the states whenever it saves and restores the
    // placement, in its root section followed by the default section (a control without a name
    // keeps nothing there). Cleared when the storage goes.
    TIniLinkStorage* IniStorage() const;
    void SetIniStorage(TIniLinkStorage* value);

    // Form description: "InternalVersion" (without an ancestor) and "Strings" (when it differs
    // from the ancestor's), each as a property name and its value.
    void WriteProperties(TFormValueWriter& writer, const TKxCheckListBox* ancestor) const;
    // Reads one property written as above; false for a name this control does not define.
    bool ReadProperty(const std::string& name, TFormValueReader& reader);
    // Ends loading: the radio buttons are normalised.
    void Loaded();

    std::function<void(QObject*)> OnClickCheck;
    TChangeStateEvent OnStateChange;

    intptr_t GetItemData(int index) const override;
    void SetItemData(int index, intptr_t data) override;
    void DeleteString(int index) override;
    void ResetContent() override;

protected:
    std::unique_ptr<TStrings> CreateItemList() override;
    void CreateWnd() override;
    void DestroyWnd() override;
    int GetItemWidth(int index) override;
    void DrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
    void CNDrawItem(int index, const TRect& rect, TOwnerDrawState state) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void ClickCheck();
    virtual void ChangeItemState(int index);

private:
    struct TCheckListBoxItem;
    TCheckListBoxItem* FindCheckObject(int index) const;
    TCheckListBoxItem* GetCheckObject(int index);
    void UpdateCheckStates();
    void ResetItemHeight();
    void InvalidateCheck(int index);
    bool IsStoredDifferent(const TKxCheckListBox& ancestor) const;
    void IniSave();
    void IniLoad();

    bool FAllowGrayed = false;
    TCheckKind FCheckKind = ckCheckBoxes;
    bool FInUpdateStates = false;
    bool FLoading = false;
    int FReaderVersion = 0;
    std::vector<uint32_t> FSaveStates;
    bool FHaveSavedStates = false;
    class TStatesLink;
    std::unique_ptr<TStatesLink> FIniLink;
};

} // namespace kx
