/*
 * A list box that puts a check box, radio button or check mark in front of each item, and stores
 * each item's check state and enabled flag beside the caller's own item data. Each item's data
 * slot in the inherited list box holds a pointer to a heap-allocated TCheckListBoxItem, or 0 until
 * GetCheckObject first creates one. The GetItemData and SetItemData overrides pass the caller's
 * value through that object, while the delete, reset, destroy and destructor paths free it. In
 * radio mode SetState keeps at most one item checked. States travel through ini or registry
 * sections ("Count", "ItemN"), through a placement storage link, and through the form
 * description's "Strings" list.
 */
#include "components/controls/KxCheckListBox.h"

#include "platform/core/IniFile.h"
#include "platform/core/RegIniFile.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kx {

// The check data of one item, held as its item data.
struct TKxCheckListBox::TCheckListBoxItem {
    intptr_t Data = 0;
    // These defaults match what the getters report for an item that has no object yet: unchecked
    // and enabled.
    TCheckBoxState State = cbUnchecked;
    bool Enabled = true;
};

// The control's link to a placement storage: its save and load are the control's.
class TKxCheckListBox::TStatesLink : public TCustomIniLink {
public:
    explicit TStatesLink(TKxCheckListBox& owner) : FOwner(owner) {}
    void SaveToIni() override { FOwner.IniSave(); }
    void LoadFromIni() override { FOwner.IniLoad(); }

private:
    TKxCheckListBox& FOwner;
};

TKxCheckListBox::TKxCheckListBox(QWidget* parent)
    : TKxCustomListBox(parent), FIniLink(std::make_unique<TStatesLink>(*this)) {
    RecreateWnd(); // the window of this class: always owner-drawn
}

TKxCheckListBox::~TKxCheckListBox() {
    // The link forwards to this control, so it is released before the item objects are freed.
    FIniLink.reset();
    // Deleting a null slot does nothing, so items that never got an object are harmless here.
    for (int i = 0; i < GetItemCount(); ++i)
        delete FindCheckObject(i);
}

std::unique_ptr<TStrings> TKxCheckListBox::CreateItemList() {
    return std::make_unique<TCheckListBoxStrings>(this);
}

TKxCheckListBox::TCheckListBoxItem* TKxCheckListBox::FindCheckObject(int index) const {
    // The slot holds either 0 or the pointer stored by GetCheckObject, so 0 comes back as nullptr.
    return reinterpret_cast<TCheckListBoxItem*>(TKxCustomListBox::GetItemData(index));
}

TKxCheckListBox::TCheckListBoxItem* TKxCheckListBox::GetCheckObject(int index) {
    TCheckListBoxItem* item = FindCheckObject(index);
    // Objects are created only on the first write, so reads on untouched items use the defaults
    // without allocating.
    if (item == nullptr) {
        item = new TCheckListBoxItem;
        TKxCustomListBox::SetItemData(index, reinterpret_cast<intptr_t>(item));
    }
    return item;
}

intptr_t TKxCheckListBox::GetItemData(int index) const {
    const TCheckListBoxItem* item = FindCheckObject(index);
    // Callers see their own value, never the pointer kept in the slot.
    return item != nullptr ? item->Data : 0;
}

void TKxCheckListBox::SetItemData(int index, intptr_t data) {
    TCheckListBoxItem* item = GetCheckObject(index);
    item->Data = data;
    // States packed by DestroyWnd are handed out front first, one per call, whatever the index.
    // The low 16 bits hold the enabled flag and the high bits hold the state. For example, an
    // enabled, checked item was packed as 1 | (1 << 16) = 65537, which gives Enabled true and
    // State cbChecked.
    if (FHaveSavedStates && !FSaveStates.empty()) {
        const uint32_t packed = FSaveStates.front();
        FSaveStates.erase(FSaveStates.begin());
        item->Enabled = (packed & 0xFFFF) != 0;
        item->State = static_cast<TCheckBoxState>(packed >> 16);
    }
}

void TKxCheckListBox::DeleteString(int index) {
    // The object is freed and its slot zeroed before the inherited delete runs, so the slot never
    // holds a freed pointer.
    delete FindCheckObject(index);
    TKxCustomListBox::SetItemData(index, 0);
    TKxCustomListBox::DeleteString(index);
}

void TKxCheckListBox::ResetContent() {
    // Each object is freed and its slot zeroed before the inherited reset clears the items.
    for (int i = 0; i < GetItemCount(); ++i) {
        delete FindCheckObject(i);
        TKxCustomListBox::SetItemData(i, 0);
    }
    TKxCustomListBox::ResetContent();
}

void TKxCheckListBox::DestroyWnd() {
    FSaveStates.clear();
    for (int i = 0; i < GetItemCount(); ++i) {
        const TCheckListBoxItem* item = FindCheckObject(i);
        // An item without an object packs as enabled and unchecked, which is the value 1.
        const uint32_t enabled = item == nullptr || item->Enabled ? 1 : 0;
        const uint32_t state = item == nullptr ? 0 : static_cast<uint32_t>(item->State);
        FSaveStates.push_back(enabled | (state << 16));
    }
    // The flag stays false when there were no items, so SetItemData then consumes nothing.
    FHaveSavedStates = !FSaveStates.empty();
    // The inherited saving reads the user's objects through the check data, which goes afterwards.
    std::vector<TCheckListBoxItem*> owned;
    // The pointers are collected while the items are still reachable, so they can be freed after
    // the inherited step.
    for (int i = 0; i < GetItemCount(); ++i)
        owned.push_back(FindCheckObject(i));
    TKxCustomListBox::DestroyWnd();
    for (TCheckListBoxItem* item : owned)
        delete item;
}

void TKxCheckListBox::CreateWnd() {
    TKxCustomListBox::CreateWnd();
    // The saved states are dropped once the inherited creation returns. Only SetItemData calls
    // made during that creation can consume them.
    FSaveStates.clear();
    FHaveSavedStates = false;
    ResetItemHeight();
}

void TKxCheckListBox::ResetItemHeight() {
    if (!HandleAllocated())
        return;
    // Only the standard style, and the owner-drawn fixed style without a drawing event, get a
    // height set here. For example, a font 10 pixels high gives 13, and the fixed style with
    // ItemHeight 20 keeps 20.
    if (Style() == lbStandard || (Style() == lbOwnerDrawFixed && !OnDrawItem())) {
        int h = std::max(QFontMetrics(font()).height(), 13);
        if (Style() == lbOwnerDrawFixed)
            h = std::max(h, ItemHeight());
        SetWindowItemHeight(h);
    }
}

void TKxCheckListBox::changeEvent(QEvent* event) {
    TKxCustomListBox::changeEvent(event);
    // A new font changes the text height, so the item height is computed again.
    if (event->type() == QEvent::FontChange)
        ResetItemHeight();
}

int TKxCheckListBox::GetItemWidth(int index) {
    // The reported width includes the check area in front of the text.
    return TKxCustomListBox::GetItemWidth(index) + CheckAreaWidth();
}

TCheckBoxState TKxCheckListBox::State(int index) const {
    const TCheckListBoxItem* item = FindCheckObject(index);
    const TCheckBoxState state = item != nullptr ? item->State : cbUnchecked;
    // A grayed state kept from check-box mode reads as unchecked in radio mode. It is not cleared
    // when the mode changes.
    if (FCheckKind == ckRadioButtons && state != cbChecked)
        return cbUnchecked;
    return state;
}

bool TKxCheckListBox::Checked(int index) const {
    const TCheckListBoxItem* item = FindCheckObject(index);
    // This reads the raw stored state, so a grayed item is never Checked, whatever the mode.
    return item != nullptr && item->State == cbChecked;
}

bool TKxCheckListBox::GetItemEnabled(int index) const {
    const TCheckListBoxItem* item = FindCheckObject(index);
    return item == nullptr || item->Enabled;
}

void TKxCheckListBox::InvalidateCheck(int index) {
    InvalidateItem(index);
}

void TKxCheckListBox::SetState(int index, TCheckBoxState value) {
    CheckIndex(index);
    // An unchanged state returns early, except during UpdateCheckStates, which needs the radio
    // pass below to run on an item that is already checked.
    if (State(index) == value && !FInUpdateStates)
        return;
    if (FCheckKind == ckRadioButtons && value == cbUnchecked && Checked(index))
        return; // the checked radio button stays checked
    GetCheckObject(index)->State = value;
    // Checking a radio item unchecks every other checked item, so at most one stays checked.
    if (FCheckKind == ckRadioButtons && value == cbChecked)
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != index && Checked(i)) {
                GetCheckObject(i)->State = cbUnchecked;
                InvalidateCheck(i);
            }
    InvalidateCheck(index);
    // FLoading is set while a form description is read, and it suppresses the change event.
    if (!FLoading)
        ChangeItemState(index);
}

void TKxCheckListBox::SetChecked(int index, bool value) {
    SetState(index, value ? cbChecked : cbUnchecked);
}

void TKxCheckListBox::SetItemEnabled(int index, bool value) {
    CheckIndex(index);
    if (GetItemEnabled(index) == value)
        return;
    GetCheckObject(index)->Enabled = value;
    InvalidateItem(index);
}

int TKxCheckListBox::CheckedIndex() const {
    // Returns -1 outside radio mode, or when no radio item is checked.
    if (FCheckKind == ckRadioButtons)
        for (int i = 0; i < GetItemCount(); ++i)
            if (Checked(i))
                return i;
    return -1;
}

void TKxCheckListBox::SetCheckedIndex(int value) {
    if (FCheckKind == ckRadioButtons && GetItemCount() > 0)
        SetState(std::min(std::max(value, 0), GetItemCount() - 1), cbChecked);
}

void TKxCheckListBox::SetAllowGrayed(bool value) {
    // Only ToggleClickCheck reads this flag, so existing grayed states remain after it is turned
    // off.
    FAllowGrayed = value;
}

void TKxCheckListBox::SetCheckKind(TCheckKind value) {
    if (value == FCheckKind)
        return;
    FCheckKind = value;
    UpdateCheckStates();
    update();
}

void TKxCheckListBox::UpdateCheckStates() {
    if (FCheckKind != ckRadioButtons || GetItemCount() == 0)
        return;
    // With nothing checked the index is -1, so item 0 becomes checked. If items 1 and 3 were
    // checked in check-box mode, re-setting item 1 unchecks item 3; FInUpdateStates gets it past
    // the early return in SetState.
    int index = CheckedIndex();
    FInUpdateStates = true;
    SetState(std::max(index, 0), cbChecked);
    FInUpdateStates = false;
}

void TKxCheckListBox::ApplyState(TCheckBoxState state, bool enabledOnly) {
    // Bulk setting does nothing in radio mode.
    if (FCheckKind == ckRadioButtons)
        return;
    for (int i = 0; i < GetItemCount(); ++i)
        if (!enabledOnly || GetItemEnabled(i))
            SetState(i, state);
}

void TKxCheckListBox::ToggleClickCheck(int index) {
    if (index < 0 || index >= GetItemCount() || !GetItemEnabled(index))
        return;
    // The cycle is as follows. Unchecked goes to grayed (when AllowGrayed is set and not in radio
    // mode) or else to checked. Grayed goes to checked. Checked goes to unchecked, which SetState
    // refuses for the checked radio item.
    switch (State(index)) {
    case cbUnchecked:
        SetState(index, FAllowGrayed && FCheckKind != ckRadioButtons ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(index, cbUnchecked);
        break;
    case cbGrayed:
        SetState(index, cbChecked);
        break;
    }
    // OnClickCheck fires for every valid, enabled index, even when SetState changed nothing.
    ClickCheck();
}

void TKxCheckListBox::ClickCheck() {
    if (OnClickCheck)
        OnClickCheck(this);
}

void TKxCheckListBox::ChangeItemState(int index) {
    if (OnStateChange)
        OnStateChange(this, index);
}

void TKxCheckListBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text == " ") {
        // An ItemIndex of -1, meaning no current item, is rejected by ToggleClickCheck.
        ToggleClickCheck(ItemIndex());
        event->accept();
        return;
    }
    if (text == "+" || text == "-") {
        // Every enabled item is set; in radio mode ApplyState does nothing, yet OnClickCheck still
        // fires.
        ApplyState(text == "+" ? cbChecked : cbUnchecked, true);
        ClickCheck();
        event->accept();
        return;
    }
    TKxCustomListBox::keyPressEvent(event);
}

void TKxCheckListBox::mousePressEvent(QMouseEvent* event) {
    TKxCustomListBox::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    const int index = ItemAtPos(p, true);
    // A negative index means the press hit no item.
    if (index < 0)
        return;
    const TRect r = ItemRect(index);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The check area is the CheckAreaWidth (18) pixels at the item's leading edge. With Left 0 in
    // left-to-right layout, x from 0 to 17 toggles; in right-to-left layout it is the 18 pixels
    // just before Right.
    const bool inCheck = rtl ? p.x() >= r.Right - CheckAreaWidth() && p.x() < r.Right
                             : p.x() >= r.Left && p.x() < r.Left + CheckAreaWidth();
    if (inCheck)
        ToggleClickCheck(index);
}

void TKxCheckListBox::CNDrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    // The check area is drawn by DrawItem; the inherited drawing gets the rest of the item.
    TRect r = rect;
    if (layoutDirection() == Qt::RightToLeft)
        r.Right -= CheckAreaWidth();
    else
        r.Left += CheckAreaWidth();
    TKxCustomListBox::CNDrawItem(index, r, state);
}

void TKxCheckListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (index < GetItemCount()) {
        // The box spans the CheckAreaWidth strip in front of rect's leading edge, which is the
        // strip that CNDrawItem cuts off.
        TRect box = rtl ? Rect(rect.Right, rect.Top, rect.Right + CheckAreaWidth(), rect.Bottom)
                        : Rect(rect.Left - CheckAreaWidth(), rect.Top, rect.Left, rect.Bottom);
        // The canvas colours are saved so the text drawing below gets them back.
        const TColor textColor = FCanvas.Font.Color();
        const TColor brush = FCanvas.Brush.Color();
        FCanvas.Brush.SetColor(clWindow);
        FCanvas.FillRect(box);
        // The glyph is 11 pixels, centred in the box. For example, a box from Left 0 to Right 18
        // and from Top 0 to Bottom 16 gives x = (0+18-11)/2 = 3 and y = (16-11)/2 = 2.
        const int s = 11, x = (box.Left + box.Right - s) / 2, y = (box.Top + box.Bottom - s) / 2;
        const bool enabled = GetItemEnabled(index);
        FCanvas.Pen.SetColor(enabled ? clBlack : clGray);
        FCanvas.Brush.SetColor(State(index) == cbGrayed ? clBtnFace : clWindow);
        // Check marks draw no frame, only the inner square below.
        if (FCheckKind == ckRadioButtons)
            FCanvas.Ellipse(x, y, x + s, y + s);
        else if (FCheckKind == ckCheckBoxes)
            FCanvas.Rectangle(x, y, x + s, y + s);
        // Checked and grayed items both show a 5-pixel inner square, which is 11 minus 3 on each
        // side.
        if (State(index) != cbUnchecked) {
            FCanvas.Brush.SetColor(enabled ? clBlack : clGray);
            FCanvas.FillRect(Rect(x + 3, y + 3, x + s - 3, y + s - 3));
        }
        FCanvas.Brush.SetColor(brush);
        FCanvas.Font.SetColor(textColor);
        // A disabled item's text colour depends on whether the item is selected.
        if (!enabled)
            FCanvas.Font.SetColor((state & odSelected) ? clInactiveCaptionText : clGrayText);
    }
    if (Style() == lbStandard && OnDrawItem()) {
        // The standard style draws its text itself even with a drawing event.
        TDrawItemEvent saved = OnDrawItem();
        // The handler is removed only for the inherited call and is put back afterwards.
        SetOnDrawItem(nullptr);
        TKxCustomListBox::DrawItem(index, rect, state);
        SetOnDrawItem(saved);
    } else {
        TKxCustomListBox::DrawItem(index, rect, state);
    }
}

std::string TKxCheckListBox::DefaultSection() const {
    const QWidget* form = window();
    // A control that is its own window uses its name alone.
    if (form == nullptr || form == this)
        return objectName().toStdString();
    std::string cls = form->metaObject()->className();
    const std::string::size_type colon = cls.rfind(':');
    // Everything up to the last ':' is dropped. For example, class "app::TMainForm" with name
    // "List1" gives "TMainFormList1".
    if (colon != std::string::npos)
        cls = cls.substr(colon + 1);
    return cls + objectName().toStdString();
}

void TKxCheckListBox::SaveStatesTo(TIniFile* ini, TRegIniFile* reg, const std::string& section) {
    if (ini != nullptr) {
        // The section is erased first, so "ItemN" keys from an earlier, longer list do not remain.
        ini->EraseSection(section);
        // When both targets are given, only the ini file is written.
        ini->WriteInteger(section, "Count", GetItemCount());
        for (int i = 0; i < GetItemCount(); ++i)
            ini->WriteInteger(section, "Item" + std::to_string(i), State(i));
    } else if (reg != nullptr) {
        reg->EraseSection(section);
        reg->WriteInteger(section, "Count", GetItemCount());
        for (int i = 0; i < GetItemCount(); ++i)
            reg->WriteInteger(section, "Item" + std::to_string(i), State(i));
    }
}

void TKxCheckListBox::RestoreStatesFrom(TIniFile* ini, TRegIniFile* reg, const std::string& section) {
    auto read = [&](const std::string& ident, int def) {
        // When both sources are given, the ini file is read.
        return ini != nullptr ? ini->ReadInteger(section, ident, def) : reg->ReadInteger(section, ident, def);
    };
    if (ini == nullptr && reg == nullptr)
        return;
    // The count is clamped to the current items. A stored 5 with 3 items restores items 0 to 2,
    // and a missing "Count" restores nothing.
    const int count = std::min(read("Count", 0), GetItemCount());
    for (int i = 0; i < count; ++i) {
        const int v = read("Item" + std::to_string(i), 0);
        // Values outside the three states restore as unchecked.
        SetState(i, v >= cbUnchecked && v <= cbGrayed ? static_cast<TCheckBoxState>(v) : cbUnchecked);
        // In radio mode reading stops at the first checked item, so later stored states are not
        // applied.
        if (FCheckKind == ckRadioButtons && Checked(i))
            break;
    }
}

void TKxCheckListBox::SaveStates(TIniFile& ini) {
    SaveStatesTo(&ini, nullptr, DefaultSection());
}
void TKxCheckListBox::RestoreStates(TIniFile& ini) {
    RestoreStatesFrom(&ini, nullptr, DefaultSection());
}
void TKxCheckListBox::SaveStatesReg(TRegIniFile& ini) {
    SaveStatesTo(nullptr, &ini, DefaultSection());
}
void TKxCheckListBox::RestoreStatesReg(TRegIniFile& ini) {
    RestoreStatesFrom(nullptr, &ini, DefaultSection());
}

TIniLinkStorage* TKxCheckListBox::IniStorage() const {
    return FIniLink->LinkStorage();
}

void TKxCheckListBox::SetIniStorage(TIniLinkStorage* value) {
    FIniLink->SetStorage(value);
}

void TKxCheckListBox::IniSave() {
    // A control without a name, or a storage with neither file, saves nothing.
    if (objectName().isEmpty() || (FIniLink->IniFile() == nullptr && FIniLink->RegIniFile() == nullptr))
        return;
    SaveStatesTo(FIniLink->IniFile(), FIniLink->RegIniFile(), FIniLink->GetRootSection() + DefaultSection());
}

void TKxCheckListBox::IniLoad() {
    if (objectName().isEmpty() || (FIniLink->IniFile() == nullptr && FIniLink->RegIniFile() == nullptr))
        return;
    RestoreStatesFrom(FIniLink->IniFile(), FIniLink->RegIniFile(),
                      FIniLink->GetRootSection() + DefaultSection());
}

bool TKxCheckListBox::IsStoredDifferent(const TKxCheckListBox& ancestor) const {
    // When the counts differ, the lists are different exactly when this control has items. When
    // both lists are empty, they are not different.
    if (ancestor.GetItemCount() != GetItemCount() || GetItemCount() == 0)
        return GetItemCount() > 0;
    // Texts are compared without regard to case, and states and enabled flags must match exactly.
    for (int i = 0; i < GetItemCount(); ++i)
        if (QString::fromStdString(GetItemText(i))
                    .compare(QString::fromStdString(ancestor.GetItemText(i)), Qt::CaseInsensitive) != 0 ||
            State(i) != ancestor.State(i) || GetItemEnabled(i) != ancestor.GetItemEnabled(i))
            return true;
    return false;
}

void TKxCheckListBox::WriteProperties(TFormValueWriter& writer, const TKxCheckListBox* ancestor) const {
    if (ancestor == nullptr) {
        writer.WritePropName("InternalVersion");
        // Version 202 tells ReadProperty that each item carries an integer state followed by an
        // enabled boolean.
        writer.WriteInteger(202);
    }
    // Without an ancestor, "Strings" is written only for a non-empty list.
    const bool store = ancestor != nullptr ? IsStoredDifferent(*ancestor) : GetItemCount() > 0;
    if (!store)
        return;
    writer.WritePropName("Strings");
    writer.WriteListBegin();
    for (int i = 0; i < GetItemCount(); ++i) {
        writer.WriteString(GetItemText(i));
        writer.WriteInteger(State(i));
        writer.WriteBoolean(GetItemEnabled(i));
    }
    writer.WriteListEnd();
}

bool TKxCheckListBox::ReadProperty(const std::string& name, TFormValueReader& reader) {
    if (name == "InternalVersion") {
        FReaderVersion = reader.ReadInteger();
        return true;
    }
    if (name != "Strings")
        return false;
    TStringsUpdate update(Items());
    // FLoading suppresses OnStateChange during the read, and the catch clears it again before
    // rethrowing.
    FLoading = true;
    try {
        Items().Clear();
        reader.ReadListBegin();
        while (!reader.EndOfList()) {
            const int index = Items().Add(reader.ReadString());
            int state;
            bool enabled;
            // From version 202 on, each item is read as string, state integer and enabled boolean.
            // Earlier versions read a checked boolean and an enabled boolean. When a version above
            // 0 was read, an integer state follows and replaces the boolean. A description without
            // "InternalVersion" leaves the version at 0.
            if (FReaderVersion >= 202) {
                state = reader.ReadInteger();
                enabled = reader.ReadBoolean();
            } else {
                state = reader.ReadBoolean() ? cbChecked : cbUnchecked;
                enabled = reader.ReadBoolean();
                if (FReaderVersion > 0)
                    state = reader.ReadInteger();
            }
            // An out-of-range state is read as unchecked.
            SetState(index, state >= cbUnchecked && state <= cbGrayed ? static_cast<TCheckBoxState>(state)
                                                                      : cbUnchecked);
            SetItemEnabled(index, enabled);
        }
        reader.ReadListEnd();
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    // Normalisation runs after FLoading is cleared, so a state it changes fires OnStateChange.
    UpdateCheckStates();
    return true;
}

void TKxCheckListBox::Loaded() {
    UpdateCheckStates();
}

} // namespace kx
