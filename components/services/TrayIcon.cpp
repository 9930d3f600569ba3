/*
 * Keeps icons as raw icon-file bytes, keeps an ordered list of them that reports edits, and drives
 * a Qt system tray entry from them. TIcon and TIconList report edits through OnChange, and the
 * list batches them between BeginUpdate and EndUpdate. TKxTrayIcon hooks both, so every reported
 * change reaches ChangeIcon, which shows, updates or hides the tray entry. While animated, a Qt
 * timer on the event loop calls Timer, which steps FIconIndex through the list. Qt activation
 * reasons become button messages that Dispatch turns into down, up and click events, opening the
 * popup menu on a right click and triggering its default action on a double click.
 */
#include "components/services/TrayIcon.h"

#include "platform/core/Application.h"
#include "platform/core/Stream.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace kx {

// ---- TIcon ---------------------------------------------------------------------------------------

namespace {

// Only the six header bytes are checked, not the image entries after them. LoadFromBytes relies on
// this check to reject other data.
bool IsIconImage(const std::string& bytes) {
    // The icon file header: reserved 0, type 1, at least one image.
    return bytes.size() >= 6 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0 &&
           (bytes[4] != 0 || bytes[5] != 0);
}

// Assembles the bytes least significant first, the little-endian layout of TIconList's stream
// format; bytes 05 00 00 00 give 5.
uint32_t ReadU32(TStream& stream) {
    unsigned char b[4];
    stream.ReadBuffer(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Inverse of ReadU32: 0x12345678 is written as 78 56 34 12.
void WriteU32(TStream& stream, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    stream.WriteBuffer(b, 4);
}

// QFile opens both plain paths and Qt resource paths (":/name"), so files and resources share this
// path; any open failure becomes EFOpenError naming the file.
std::string ReadResourceBytes(const std::string& name) {
    QFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + name + "\".");
    return file.readAll().toStdString();
}

} // namespace

// An empty string is accepted and empties the icon. Other data must pass the header check before
// FData is replaced, so a rejected load keeps the old image and fires no change.
void TIcon::LoadFromBytes(const std::string& bytes) {
    if (!bytes.empty() && !IsIconImage(bytes))
        throw EInvalidGraphic("Icon image is not valid");
    FData = bytes;
    Changed();
}

// Reads everything from the current position to the end; at the end of the stream this loads an
// empty string and so empties the icon.
void TIcon::LoadFromStream(TStream& stream) {
    LoadFromBytes(stream.ReadString(stream.Size() - stream.Position()));
}

// Writes the bytes with no length prefix; TIconList::SaveToStream writes the size first so that a
// list can be read back.
void TIcon::SaveToStream(TStream& stream) const {
    stream.WriteString(FData);
}

void TIcon::LoadFromFile(const std::string& fileName) {
    LoadFromBytes(ReadResourceBytes(fileName));
}

// Encodes through Qt's ICO writer into an in-memory buffer, then goes through LoadFromBytes so the
// result is header-checked and OnChange fires once. A failed save throws before anything changes.
void TIcon::SetImage(const QImage& image) {
    if (image.isNull()) {
        Clear();
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "ICO"))
        throw EInvalidGraphic("Icon image is not valid");
    LoadFromBytes(bytes.toStdString());
}

// A null source empties the icon; OnChange fires even when the bytes stay the same.
void TIcon::Assign(const TIcon* source) {
    FData = source ? source->FData : std::string();
    Changed();
}

void TIcon::Clear() {
    FData.clear();
    Changed();
}

// Decodes on every call; bytes Qt cannot read as ICO give a null QIcon, which Activate then does
// not show.
QIcon TIcon::ToQIcon() const {
    if (FData.empty())
        return QIcon();
    QPixmap pixmap;
    pixmap.loadFromData(reinterpret_cast<const uchar*>(FData.data()), static_cast<uint>(FData.size()), "ICO");
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

void TIcon::Changed() {
    if (OnChange)
        OnChange();
}

// ---- TIconList -----------------------------------------------------------------------------------

namespace {

// Holds a list in its update state for a scope, so that an exception cannot leave it there.
class TIconListUpdate {
public:
    // Nested guards notify only once, when the outermost one ends, because only the last EndUpdate
    // calls Changed.
    explicit TIconListUpdate(TIconList& list) : FList(list) { FList.BeginUpdate(); }
    ~TIconListUpdate() { FList.EndUpdate(); }
    TIconListUpdate(const TIconListUpdate&) = delete;
    TIconListUpdate& operator=(const TIconListUpdate&) = delete;

private:
    TIconList& FList;
};

} // namespace

// Each icon's OnChange captures this list; clearing them and the list's own OnChange keeps any
// call made during teardown from reaching the list or its owner.
TIconList::~TIconList() {
    OnChange = nullptr;
    for (auto& icon : FList)
        if (icon)
            icon->OnChange = nullptr;
}

// Valid range is 0..Count-1; Insert checks its own 0..Count range instead.
void TIconList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Editing an owned icon in place, such as Get(i)->Clear(), then notifies the list's owner. Null
// slots get no hook.
void TIconList::Hook(TIcon* icon) {
    if (icon)
        icon->OnChange = [this] { Changed(); };
}

TIcon* TIconList::Get(int index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)].get();
}

// Compares pointers, not image bytes; a null argument finds the first empty slot.
int TIconList::IndexOf(const TIcon* icon) const {
    for (int i = 0; i < Count(); ++i)
        if (FList[static_cast<size_t>(i)].get() == icon)
            return i;
    return -1;
}

// Always stores a fresh copy, and the caller keeps its icon. Assign fires before Hook, so only
// AddIcon's Changed reaches the owner.
int TIconList::Add(const TIcon* icon) {
    auto copy = std::make_unique<TIcon>();
    copy->Assign(icon);
    return AddIcon(std::move(copy));
}

// The hook is set before the push so later edits notify; a null icon leaves an empty slot. Returns
// the new index, Count-1.
int TIconList::AddIcon(std::unique_ptr<TIcon> icon) {
    Hook(icon.get());
    FList.push_back(std::move(icon));
    Changed();
    return Count() - 1;
}

// The file is loaded before the icon enters the list, so a missing or invalid file throws and
// leaves the list unchanged.
int TIconList::AddResource(const std::string& resourceName) {
    auto icon = std::make_unique<TIcon>();
    icon->LoadFromFile(resourceName);
    return AddIcon(std::move(icon));
}

// One notification for the whole batch. If a name fails, the icons added before it stay, and the
// guard still ends the update state.
void TIconList::LoadResource(const std::vector<std::string>& resourceNames) {
    TIconListUpdate update(*this);
    for (const std::string& name : resourceNames)
        AddResource(name);
}

// index == Count appends: with Count 3, indices 0..3 are allowed.
void TIconList::Insert(int index, const TIcon* icon) {
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    auto copy = std::make_unique<TIcon>();
    copy->Assign(icon);
    Hook(copy.get());
    FList.insert(FList.begin() + index, std::move(copy));
    Changed();
}

// The local icon is only a source: Insert stores its own copy.
void TIconList::InsertResource(int index, const std::string& resourceName) {
    TIcon icon;
    icon.LoadFromFile(resourceName);
    Insert(index, &icon);
}

// Appending at Count first adds a null slot, which then passes CheckIndex and is filled like any
// empty slot. The guard makes the append and the Assign a single notification.
void TIconList::Put(int index, const TIcon* icon) {
    TIconListUpdate update(*this);
    if (index == Count())
        AddIcon(nullptr);
    CheckIndex(index);
    auto& slot = FList[static_cast<size_t>(index)];
    if (!slot) {
        slot = std::make_unique<TIcon>();
        Hook(slot.get());
    }
    slot->Assign(icon);
}

// Erasing destroys the owned icon; a pointer to it taken earlier from Get must not be used
// afterwards.
void TIconList::Delete(int index) {
    CheckIndex(index);
    FList.erase(FList.begin() + index);
    Changed();
}

// Deletes from the end so the remaining indices stay valid; the guard folds Count notifications
// into one.
void TIconList::Clear() {
    TIconListUpdate update(*this);
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

// Swaps ownership of the slots; each hook stays with its icon.
void TIconList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
    Changed();
}

// After the erase, newIndex counts in the shortened list: Move(0, 2) on A,B,C gives B,C,A.
void TIconList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    auto icon = std::move(FList[static_cast<size_t>(curIndex)]);
    FList.erase(FList.begin() + curIndex);
    FList.insert(FList.begin() + newIndex, std::move(icon));
    Changed();
}

// Returning on self-assignment matters because Clear would otherwise empty the source before it is
// copied. Null slots of the source arrive as empty icons through Add, not as null slots.
void TIconList::Assign(const TIconList* source) {
    if (source == this)
        return;
    TIconListUpdate update(*this);
    Clear();
    if (source)
        for (int i = 0; i < source->Count(); ++i)
            Add(source->Get(i));
}

// The list ends with at most one copy of source; null just empties it.
void TIconList::Assign(const TIcon* source) {
    TIconListUpdate update(*this);
    Clear();
    if (source)
        Add(source);
}

void TIconList::BeginUpdate() {
    if (FUpdateCount++ == 0)
        SetUpdateState(true);
}

// Extra calls at 0 are ignored; the call that reaches 0 fires one Changed for everything done
// meanwhile, even if nothing was done.
void TIconList::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        SetUpdateState(false);
}

void TIconList::SetUpdateState(bool updating) {
    if (!updating)
        Changed();
}

// While an update is open, notifications are dropped rather than queued; EndUpdate's single call
// covers them.
void TIconList::Changed() {
    if (FUpdateCount == 0 && OnChange)
        OnChange();
}

// Existing entries are cleared first, and the whole load notifies once. If an icon fails the
// header check, the entries already read stay.
void TIconList::LoadFromStream(TStream& stream) {
    TIconListUpdate update(*this);
    Clear();
    const uint32_t count = ReadU32(stream);
    for (uint32_t i = 0; i < count; ++i) {
        // Read as signed, so 0 and any size of 0x80000000 or more become empty slots.
        const auto size = static_cast<int32_t>(ReadU32(stream));
        if (size < 1) {
            AddIcon(nullptr);
            continue;
        }
        auto icon = std::make_unique<TIcon>();
        icon->LoadFromBytes(stream.ReadString(size)); // never more than the stream holds
        AddIcon(std::move(icon));
    }
}

// Empty slots and empty icons both write size 0 and read back as null slots. Example: a 766-byte
// icon then a null slot writes count 2, size 766, the bytes, then size 0.
void TIconList::SaveToStream(TStream& stream) const {
    WriteU32(stream, static_cast<uint32_t>(Count()));
    for (const auto& icon : FList) {
        if (!icon || icon->Empty()) {
            WriteU32(stream, 0);
            continue;
        }
        WriteU32(stream, static_cast<uint32_t>(icon->Data().size()));
        icon->SaveToStream(stream);
    }
}

// ---- TKxTrayIcon ---------------------------------------------------------------------------------

namespace {

constexpr size_t MaxTipLength = 63;

// The hint's short part (before the first "|"), at most 63 characters, never cut inside one.
std::string ShortTip(const std::string& hint) {
    // Cut at the first '|'; with no '|', find returns npos and the whole hint is kept.
    std::string tip = hint.substr(0, hint.find('|'));
    size_t chars = 0, i = 0;
    while (i < tip.size() && chars < MaxTipLength) {
        const auto c = static_cast<unsigned char>(tip[i]);
        // Sequence length comes from the UTF-8 lead byte, and a stray continuation or invalid byte
        // counts as one character. Example: "é", stored as C3 A9, advances i by 2 and chars by 1.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut short at the end cannot push i past the string.
        i += std::min(len, tip.size() - i);
        ++chars;
    }
    return tip.substr(0, i);
}

// Modifiers are queried when the message is handled, because Qt's activation signal carries only a
// reason.
TShiftState KeyboardShift() {
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    TShiftState shift = 0;
    if (mods & Qt::ShiftModifier)
        shift |= ssShift;
    if (mods & Qt::ControlModifier)
        shift |= ssCtrl;
    if (mods & Qt::AltModifier)
        shift |= ssAlt;
    return shift;
}

} // namespace

// ---- TTimerThread ---------------------------------------------------------------------------------

TTimerThread::TTimerThread(TKxTrayIcon* icon) : FIcon(icon), FTimer(std::make_unique<QTimer>()) {
    // The interval is read now, and Tick reads it again after each frame, so SetInterval takes
    // effect after the next tick.
    FTimer->setInterval(icon->GetInterval());
    // Not started here; Resume starts it.
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
}

TTimerThread::~TTimerThread() = default;

// After Terminate, FIcon is null, so a terminated animation cannot restart.
void TTimerThread::Resume() {
    if (FIcon != nullptr && !FTimer->isActive())
        FTimer->start();
}

void TTimerThread::Suspend() {
    FTimer->stop();
}

bool TTimerThread::Suspended() const {
    return !FTimer->isActive();
}

// The object stays alive so this can be called from inside its own Tick; TKxTrayIcon replaces it
// on the next SetAnimated(true).
void TTimerThread::Terminate() {
    FIcon = nullptr;
    FTimer->stop();
}

// Timer can reach SetAnimated(false) through ChangeIcon, which calls Terminate on this object;
// hence FIcon is checked again afterwards.
void TTimerThread::Tick() {
    // Stopped: the icon is gone or the application is ending.
    if (FIcon == nullptr || Application()->Terminated()) {
        FTimer->stop();
        return;
    }
    if (FIcon->FAnimated)
        FIcon->Timer();
    // The interval is read again before each wait (Timer may have stopped the animation).
    if (FIcon != nullptr)
        FTimer->setInterval(FIcon->GetInterval());
}

// ---- TKxTrayIcon ---------------------------------------------------------------------------------

TKxTrayIcon::TKxTrayIcon(TComponent* owner) : TComponent(owner) {
    // Changes of the static icon and of any frame both lead to ChangeIcon.
    FIcon.OnChange = [this] { IconChanged(); };
    FIcons.OnChange = [this] { IconChanged(); };
}

// Callbacks and the animation go first, so Deactivate and the destruction of the icons run no
// ChangeIcon on a half-destroyed component.
TKxTrayIcon::~TKxTrayIcon() {
    Destroying();
    FEnabled = false;
    FIcon.OnChange = nullptr;
    FIcons.OnChange = nullptr;
    FThread.reset();
    Deactivate();
}

bool TKxTrayIcon::SystemTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Created on first use; the connection has this as its context, so it ends with the component.
QSystemTrayIcon* TKxTrayIcon::Tray() {
    if (!FTray) {
        FTray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(FTray.get(), &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason reason) { TrayActivated(reason); });
    }
    return FTray.get();
}

// An Active value set while loading only takes effect here, and never at design time.
void TKxTrayIcon::Loaded() {
    TComponent::Loaded();
    if (FActive && !(ComponentState() & csDesigning))
        Activate();
}

// At design time only FActive is stored; ShowDesign decides what shows there.
void TKxTrayIcon::SetActive(bool value) {
    if (FActive == value)
        return;
    FActive = value;
    if (ComponentState() & csDesigning)
        return;
    if (value)
        Activate();
    else
        Deactivate();
}

// FShowDesign records whether the icon was actually added, so an empty icon leaves it false.
void TKxTrayIcon::SetShowDesign(bool value) {
    if (!(ComponentState() & csDesigning))
        return;
    if (value)
        Activate();
    else
        Deactivate();
    FShowDesign = FAdded;
}

void TKxTrayIcon::SetHint(const std::string& value) {
    if (FHint == value)
        return;
    FHint = value;
    ChangeIcon();
}

void TKxTrayIcon::SetInterval(int value) {
    // Example: -5 becomes 0 and 70000 becomes 65535.
    FInterval = std::clamp(value, 0, 0xFFFF);
}

// The index is clamped to 0..Count-1, so an index of -1 gives frame 0 and an index past a shrunk
// list gives the last frame. The result is null when that frame is an empty slot.
TIcon* TKxTrayIcon::GetActiveIcon() {
    if (FAnimated && FIcons.Count() > 0)
        return FIcons.Get(std::max(std::min(FIconIndex, FIcons.Count() - 1), 0));
    return &FIcon;
}

void TKxTrayIcon::UpdateNotifyData() {
    const TIcon* icon = GetActiveIcon();
    FNotifyIcon = icon ? icon->ToQIcon() : QIcon();
    FNotifyTip = ShortTip(FHint);
}

// Hides first, so repeated calls do no harm. With no image nothing shows and FAdded stays false,
// and ChangeIcon tries again when the icon changes. An image Qt cannot decode still sets FAdded
// without showing.
void TKxTrayIcon::Activate() {
    Deactivate();
    const TIcon* icon = GetActiveIcon();
    if (!icon || icon->Empty())
        return;
    FClicked = 0;
    UpdateNotifyData();
    QSystemTrayIcon* tray = Tray();
    tray->setIcon(FNotifyIcon);
    tray->setToolTip(QString::fromStdString(FNotifyTip));
    if (!FNotifyIcon.isNull())
        tray->show();
    FAdded = true;
    if (FAnimated && FThread)
        FThread->Resume();
}

// Pending presses are dropped, so an up arriving after reactivation fires no click.
void TKxTrayIcon::Deactivate() {
    if (FTray)
        FTray->hide();
    FAdded = false;
    FClicked = 0;
    if (FAnimated && FThread)
        FThread->Suspend();
}

// An emptied list ends the animation first. When shown, the tray gets the new frame and tip, or is
// hidden if the frame is empty; when not shown, it is shown if Active, or ShowDesign at design
// time, asks for it.
void TKxTrayIcon::ChangeIcon() {
    if (FIcons.Count() == 0)
        SetAnimated(false);
    if (FAdded) {
        const TIcon* icon = GetActiveIcon();
        if (!icon || icon->Empty()) {
            Deactivate();
        } else {
            UpdateNotifyData();
            Tray()->setIcon(FNotifyIcon);
            Tray()->setToolTip(QString::fromStdString(FNotifyTip));
        }
    } else {
        const bool designing = ComponentState() & csDesigning;
        if ((designing && FShowDesign) || (!designing && FActive))
            Activate();
    }
}

// Animating needs at least one frame. FIconIndex restarts at 0, and ChangeIcon then shows the
// first frame or the static icon.
void TKxTrayIcon::SetAnimated(bool value) {
    value = value && FIcons.Count() > 0;
    if (value == FAnimated)
        return;
    if (value) {
        FThread = std::make_unique<TTimerThread>(this);
        FAnimated = true;
        if (FAdded)
            FThread->Resume();
    } else {
        // Stopped, not freed: this may run inside one of its ticks. A new animation replaces it.
        FAnimated = false;
        FThread->Terminate();
    }
    FIconIndex = 0;
    ChangeIcon();
}

// Wraps around: with 3 frames, index 2 goes to 0.
void TKxTrayIcon::Timer() {
    if ((ComponentState() & csDestroying) || !FAnimated)
        return;
    ++FIconIndex;
    if (FIconIndex >= FIcons.Count())
        FIconIndex = 0;
    ChangeIcon();
}

// Qt reports whole clicks: each becomes the messages the icon would have seen.
void TKxTrayIcon::TrayActivated(int reason) {
    // A double click is emulated as DBLCLK then UP with no down; that UP fires a click only if a
    // left press is still pending in FClicked.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        TrayMessage(WM_LBUTTONDOWN);
        TrayMessage(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::DoubleClick:
        TrayMessage(WM_LBUTTONDBLCLK);
        TrayMessage(WM_LBUTTONUP);
        break;
    case QSystemTrayIcon::Context:
        TrayMessage(WM_RBUTTONDOWN);
        TrayMessage(WM_RBUTTONUP);
        break;
    case QSystemTrayIcon::MiddleClick:
        TrayMessage(WM_MBUTTONDOWN);
        TrayMessage(WM_MBUTTONUP);
        break;
    default:
        break;
    }
}

// A disabled icon ignores all mouse input. Exceptions from the handlers go to the application's
// handler instead of unwinding into Qt's signal delivery.
void TKxTrayIcon::TrayMessage(unsigned mouseMessage) {
    if (!FEnabled)
        return;
    try {
        Dispatch(mouseMessage);
    } catch (const std::exception& e) {
        Application()->HandleException(e);
    }
}

void TKxTrayIcon::Dispatch(unsigned mouseMessage) {
    // Coordinates are the cursor's screen position when the message is handled.
    const QPoint pos = QCursor::pos();
    const int x = pos.x(), y = pos.y();
    const TShiftState shift = KeyboardShift();
    switch (mouseMessage) {
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    case WM_LBUTTONDOWN:
        MouseDown(mbLeft, shift | ssLeft, x, y);
        // The matching up fires a click only if this down was recorded here.
        FClicked |= ssLeft;
        break;
    case WM_LBUTTONUP:
        if (FClicked & ssLeft) {
            FClicked &= ~unsigned(ssLeft);
            // The click comes before MouseUp; for the right button DoClick may open the popup menu
            // instead.
            DoClick(mbLeft, shift | ssLeft, x, y);
        }
        MouseUp(mbLeft, shift | ssLeft, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        // The default menu action or OnDblClick runs first, then a down flagged ssDouble.
        DblClick();
        MouseDown(mbLeft, shift | ssDouble, x, y);
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, shift | ssRight, x, y);
        FClicked |= ssRight;
        break;
    case WM_RBUTTONUP:
        if (FClicked & ssRight) {
            FClicked &= ~unsigned(ssRight);
            DoClick(mbRight, shift | ssRight, x, y);
        }
        MouseUp(mbRight, shift | ssRight, x, y);
        break;
    case WM_RBUTTONDBLCLK:
        MouseDown(mbRight, shift | ssDouble, x, y);
        break;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, shift | ssMiddle, x, y);
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, shift | ssMiddle, x, y);
        break;
    case WM_MBUTTONDBLCLK:
        MouseDown(mbMiddle, shift | ssDouble, x, y);
        break;
    default:
        break;
    }
}

void TKxTrayIcon::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TKxTrayIcon::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TKxTrayIcon::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TKxTrayIcon::DoClick(TMouseButton button, TShiftState shift, int x, int y) {
    // With a usable menu, a right click opens it and OnClick does not fire.
    if (button == mbRight && CheckMenuPopup(x, y))
        return;
    if (OnClick)
        OnClick(this, button, shift, x, y);
}

void TKxTrayIcon::DblClick() {
    if (CheckDefaultMenuItem())
        return;
    if (OnDblClick)
        OnDblClick(this);
}

// Requires an active, non-design component and a menu that still exists, since QPointer becomes
// null once the menu is deleted. Grabs and popups end first so the menu can take the mouse.
bool TKxTrayIcon::CheckMenuPopup(int x, int y) {
    if ((ComponentState() & csDesigning) || !FActive || !FPopupMenu)
        return false;
    SendCancelMode();
    FPopupMenu->popup(QPoint(x, y));
    return true;
}

void TKxTrayIcon::SendCancelMode() {
    if (ComponentState() & csDestroying)
        return;
    QWidget* form = QApplication::activeWindow();
    // Without an active window, walks up the QObject parents to the first widget and uses its
    // window.
    for (QObject* o = parent(); form == nullptr && o != nullptr; o = o->parent())
        if (auto* widget = qobject_cast<QWidget*>(o))
            form = widget->window();
    // Whatever was popped up closes, and the form lets go of the mouse and the keyboard.
    for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr;) {
        // Closing one popup can leave another active, so the active popup is read again after each
        // close.
        popup->close();
        QWidget* next = QApplication::activePopupWidget();
        popup = next != popup ? next : nullptr; // one that refuses to close stays
    }
    // With no form found, any grabber is released.
    const auto ofForm = [form](QWidget* grabber) { return form == nullptr || grabber->window() == form; };
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && ofForm(grabber))
        grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber(); grabber && ofForm(grabber))
        grabber->releaseKeyboard();
}

// Fires the default action only if it is enabled and still one of the menu's actions; returning
// true keeps OnDblClick from firing.
bool TKxTrayIcon::CheckDefaultMenuItem() {
    if ((ComponentState() & csDesigning) || !FActive || !FPopupMenu || FPopupMenu->actions().isEmpty())
        return false;
    QAction* item = FPopupMenu->defaultAction();
    if (!item || !item->isEnabled() || !FPopupMenu->actions().contains(item))
        return false;
    item->trigger();
    return true;
}

} // namespace kx
