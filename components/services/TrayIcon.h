// The notification-area icon: an icon with a tooltip in the desktop's system tray, mouse actions
// on it turned into events, a pop-up menu on a right click, and an animation through the frames
// of an icon list. Where the desktop has no notification area (a headless run, some desktops)
// the component works the same (Active, hint, menu, events) and the icon simply does not show.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/InputTypes.h"

#include <QIcon>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMenu>
class QSystemTrayIcon;
class QTimer;

namespace kx {

class TStream;

// An icon held as its icon file image (the ".ico" format).
class TIcon {
public:
    TIcon() = default;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    bool Empty() const { return FData.empty(); }
    const std::string& Data() const { return FData; }
    // Takes an icon file image; raises EInvalidGraphic "Icon image is not valid" for anything else.
    void LoadFromBytes(const std::string& bytes);
    // Reads the stream from its position to its end.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    // The image written as an icon file image (a null image empties the icon).
    void SetImage(const QImage& image);
    void Assign(const TIcon* source);
    void Clear();
    QIcon ToQIcon() const;

    std::function<void()> OnChange;

private:
    void Changed();
    std::string FData;
};

// An ordered list of owned icons or empty slots.
class TIconList {
public:
    TIconList() = default;
    ~TIconList();
    TIconList(const TIconList&) = delete;
    TIconList& operator=(const TIconList&) = delete;

    // The icon at index; null for an empty slot. Raises EListError out of range.
    TIcon* Get(int index) const;
    int Count() const { return static_cast<int>(FList.size()); }
    int IndexOf(const TIcon* icon) const;
    // Appends a copy (an empty icon for none).
    int Add(const TIcon* icon);
    // Appends the icon itself; none gives an empty slot.
    int AddIcon(std::unique_ptr<TIcon> icon);
    // Appends the icon read from a file or a Qt resource (":/name").
    int AddResource(const std::string& resourceName);
    void LoadResource(const std::vector<std::string>& resourceNames);
    void Insert(int index, const TIcon* icon);
    void InsertResource(int index, const std::string& resourceName);
    // The icon at index becomes a copy of icon; index == Count appends.
    void Put(int index, const TIcon* icon);
    void Delete(int index);
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    void Assign(const TIconList* source);
    void Assign(const TIcon* source);

    void BeginUpdate();
    void EndUpdate();

    // A 32-bit count, then per entry a 32-bit size (0 for an empty slot or icon) and that many
    // bytes of the icon file image; little-endian.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

    std::function<void()> OnChange;

private:
    void Changed();
    void SetUpdateState(bool updating);
    void Hook(TIcon* icon);
    void CheckIndex(int index) const;
    std::vector<std::unique_ptr<TIcon>> FList;
    int FUpdateCount = 0;
};

// The mouse messages of the notification area, as the icon's callback receives them.
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
constexpr unsigned WM_MBUTTONDOWN = 0x0207;
constexpr unsigned WM_MBUTTONUP = 0x0208;
constexpr unsigned WM_MBUTTONDBLCLK = 0x0209;

class TKxTrayIcon;

// The animation of a tray icon: every Interval milliseconds the icon's next frame. A notification-
// area icon may only be changed on the user-interface thread (Qt's widgets and its tray icon are
// not thread-safe), so this "thread" is a timer of the user-interface thread's event loop: its
// frame changes never race with changes of the icon, its hint or its frames made there, and
// nothing needs a lock. It starts suspended; a cleared icon stops it for good.
class TTimerThread {
public:
    explicit TTimerThread(TKxTrayIcon* icon);
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;
    ~TTimerThread();

    void Resume();
    void Suspend();
    bool Suspended() const;
    // Clears the icon reference: no further frame reaches the icon.
    void Terminate();

private:
    void Tick();
    TKxTrayIcon* FIcon;
    std::unique_ptr<QTimer> FTimer;
};

using TTrayMouseEvent =
    std::function<void(TComponent* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TTrayMouseMoveEvent = std::function<void(TComponent* sender, TShiftState shift, int x, int y)>;

class TKxTrayIcon : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ GetActive WRITE SetActive)
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)
    Q_PROPERTY(QString Hint READ HintProp WRITE SetHintProp)
    Q_PROPERTY(bool Animated READ GetAnimated WRITE SetAnimated)
    Q_PROPERTY(int Interval READ GetInterval WRITE SetInterval)
    Q_PROPERTY(bool ShowDesign READ GetShowDesign WRITE SetShowDesign STORED false)

public:
    explicit TKxTrayIcon(TComponent* owner);
    ~TKxTrayIcon() override;

    // Whether the desktop has a notification area at all. Where it has none, a window that hides
    // itself into the icon should minimise instead, so that it stays reachable.
    static bool SystemTrayAvailable();

    void Loaded() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool value);
    void Show() { SetActive(true); }
    void Hide() { SetActive(false); }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    const std::string& GetHint() const { return FHint; }
    void SetHint(const std::string& value);
    TIcon& Icon() { return FIcon; }
    void SetIcon(const TIcon* value) { FIcon.Assign(value); }
    TIconList& Icons() { return FIcons; }
    void SetIconList(const TIconList* value) { FIcons.Assign(value); }
    bool GetAnimated() const { return FAnimated; }
    void SetAnimated(bool value);
    int GetInterval() const { return FInterval; }
    // Milliseconds between animation frames (16 bits).
    void SetInterval(int value);
    // The menu of a right click; forgotten when the menu is destroyed.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
    bool GetShowDesign() const { return FShowDesign; }
    void SetShowDesign(bool value);

    // The icon in the notification area (or the one that would be there without one).
    bool Added() const { return FAdded; }
    int IconIndex() const { return FIconIndex; }
    // The static icon, or the current frame while animated.
    TIcon* GetActiveIcon();
    // The tooltip handed to the notification area: the hint's short part, at most 63 characters.
    const std::string& NotifyTip() const { return FNotifyTip; }

    // One mouse message of the notification area (WM_MOUSEMOVE ... WM_MBUTTONDBLCLK).
    void TrayMessage(unsigned mouseMessage);

    TTrayMouseEvent OnClick;
    std::function<void(TComponent* sender)> OnDblClick;
    TTrayMouseMoveEvent OnMouseMove;
    TTrayMouseEvent OnMouseDown;
    TTrayMouseEvent OnMouseUp;

protected:
    virtual void UpdateNotifyData();
    virtual void DblClick();
    virtual void DoClick(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    bool CheckMenuPopup(int x, int y);
    bool CheckDefaultMenuItem();
    // Ends what the active window (or, with none, the window the icon belongs to) is doing with the
    // mouse before the icon's menu opens: a mouse or keyboard grab is let go and open pop-ups
    // (menus, drop-down lists) close. Nothing while the icon is being destroyed.
    void SendCancelMode();
    void Activate();
    void Deactivate();
    void ChangeIcon();
    void Timer();

private:
    QString HintProp() const { return QString::fromStdString(FHint); }
    void SetHintProp(const QString& value) { SetHint(value.toStdString()); }
    void IconChanged() { ChangeIcon(); }
    void Dispatch(unsigned mouseMessage);
    void TrayActivated(int reason);
    QSystemTrayIcon* Tray();

    bool FActive = true;
    bool FEnabled = true;
    std::string FHint;
    TIcon FIcon;
    TIconList FIcons;
    bool FAnimated = false;
    int FInterval = 150;
    QPointer<QMenu> FPopupMenu;
    bool FShowDesign = false;
    bool FAdded = false;
    unsigned FClicked = 0; // ssLeft / ssRight pressed on the icon and not yet released
    int FIconIndex = -1;
    std::string FNotifyTip;
    QIcon FNotifyIcon;
    std::unique_ptr<QSystemTrayIcon> FTray;
    std::unique_ptr<TTimerThread> FThread; // the animation's, stopped when it ends
    friend class TTimerThread;
};

// ---- shell functions of the unit ----

// How a started program is asked to show its first window.
enum TExecState { esNormal, esMinimized, esMaximized, esHidden };
// The show command of a state: normal 1, minimised 6, maximised 3, hidden 0.
int ExecStateShowCommand(TExecState state);

// The program's about box: "About " and the name as title, the name and the further text inside,
// with the application's window icon (the standard information icon when it has none). Shown as
// the message boxes are: never where nobody can answer.
void WinAbout(const std::string& appName, const std::string& stuff);

// Icon number index of a file (the name cut to 255 characters). An icon file is any picture the
// desktop reads (".ico" with several images, ".png", ".svg", ...); a launcher (".desktop") gives the
// icon its "Icon" entry names; a program or library carries no icons here and gives the icon of
// its file type from the desktop's theme. None when there is no such icon; a file that is none of
// these raises EResNotFound "File specified is not an executable file, dynamic-link library, or
// icon file".
std::unique_ptr<TIcon> IconExtract(const std::string& fileName, int index);

// Opens a file as the desktop does, never through a shell: a program (a path, or a name found on
// PATH) is started with the parameters (split as a command line splits them) in startDir (the
// current folder when empty); any other file is handed to "xdg-open". Above 32 means started; 2
// when the file is not found, 3 when startDir is not a folder, 5 when it cannot be started. The
// initial state is only a wish: a desktop gives no way to tell another program how to show its
// first window, so it is not passed on.
int FileExecute(const std::string& fileName, const std::string& params, const std::string& startDir,
                TExecState initialState);
// Starts it the same way and waits, handling the application's events, until it ends; its exit
// code, -1 when it cannot be started, 259 (still running) when the application ends first, in which
// case the program runs on.
int FileExecuteWait(const std::string& fileName, const std::string& params, const std::string& startDir,
                    TExecState initialState);

} // namespace kx
