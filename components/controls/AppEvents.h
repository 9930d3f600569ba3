// Lets several forms each handle the application's global events through an ordinary component,
// and exposes the application's hint and drag settings as properties. All instances share one
// dispatcher, which watches the application's events while at least one instance exists and calls
// the instances newest first, down to the handler the application had before; an instance whose
// Chained is off ends the walk.
//
// What each event is here:
// - OnActivate, OnDeactivate: the application became the active one, or stopped being it.
// - OnException: an exception that reached the application object.
// - OnIdle: the event loop has nothing left to do; done false asks for another call.
// - OnMessage: every event the application delivers; handled keeps it from its receiver.
// - OnHint: the long hint (the status tip) of the control under the mouse changed; the text is in
//   ApplicationHint().
// - OnShowHint: a hint (tool tip) is about to show: the text, whether it shows, where and how long.
// - OnHelp: F1 asked for help on the focused control: HELP_CONTEXT and its window's "HelpContext"
//   property; callHelp (when still true) opens the application's help file.
// - OnMinimize, OnRestore: a window of the program was minimised, or came back from it.
// - OnShortCut: a key is about to be tried as a shortcut; handled swallows it.
// - OnActionExecute: an action is about to run (its shortcut, or its entry chosen in a menu);
//   handled keeps it from running. OnActionUpdate: the actions of the visible windows, when idle.
// - OnPaintIcon: a window of the program was minimised: the handler paints the application's
//   icon on Canvas (the desktop shows that icon for the program).
// - OnSettingsChanged: the desktop's locale, font, colours or theme changed.
// - OnActiveControlChange, OnActiveFormChange: the focused control or the active window changed.
#pragma once

#include "components/controls/WindowHook.h"
#include "platform/core/Component.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Color.h"

#include <QImage>
#include <QPoint>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QWidget;

namespace kx {

enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

// What a hint about to be shown is made of.
struct THintInfo {
    QWidget* HintControl = nullptr;
    TPoint CursorPos{0, 0};       // in the control's coordinates
    TRect CursorRect{0, 0, 0, 0}; // the hint goes when the mouse leaves it (the control's coordinates)
    int HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    int HideTimeout = 0; // milliseconds the hint stays
};

// The help commands of OnHelp.
constexpr int HELP_CONTEXT = 1;

// The application's hint and start-up switches that Qt does not keep itself, one set for the
// process: every component reads and writes these.
struct TAppSettings {
    int HintPause = 500;
    int HintShortPause = 50;
    int HintHidePause = 2500;
    bool ShowHint = true;
    bool HintShortCuts = true;
    // Whether the program shows its main window when it starts (for the program's start-up to read).
    bool ShowMainForm = true;
    // Whether the application takes up the desktop's new locale when it changes.
    bool UpdateFormatSettings = true;
    // Whether a drag starts at once on a press, or only after the mouse moved MouseDragThreshold.
    bool MouseDragImmediate = true;
};
TAppSettings& AppSettings();
// The long hint of the control under the mouse, as OnHint reports it.
const std::string& ApplicationHint();

class TAppEvents : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Chained MEMBER Chained)
    Q_PROPERTY(unsigned HintColor READ GetHintColor WRITE SetHintColor)
    Q_PROPERTY(int HintPause READ GetHintPause WRITE SetHintPause)
    Q_PROPERTY(bool ShowHint READ GetShowHint WRITE SetShowHint)
    Q_PROPERTY(bool UpdateFormatSettings READ GetUpdateFormatSettings WRITE SetUpdateFormatSettings)
    Q_PROPERTY(int HintShortPause READ GetHintShortPause WRITE SetHintShortPause)
    Q_PROPERTY(int HintHidePause READ GetHintHidePause WRITE SetHintHidePause)
    Q_PROPERTY(bool ShowMainForm READ GetShowMainForm WRITE SetShowMainForm)
    Q_PROPERTY(bool UpdateMetricSettings READ GetUpdateMetricSettings WRITE SetUpdateMetricSettings)
    Q_PROPERTY(bool HintShortCuts READ GetHintShortCuts WRITE SetHintShortCuts)
    Q_PROPERTY(int BiDiMode READ BiDiModeProp WRITE SetBiDiModeProp)
    Q_PROPERTY(bool MouseDragImmediate READ GetMouseDragImmediate WRITE SetMouseDragImmediate)
    Q_PROPERTY(int MouseDragThreshold READ GetMouseDragThreshold WRITE SetMouseDragThreshold)
public:
    explicit TAppEvents(TComponent* owner);
    ~TAppEvents() override;

    // When false, dispatch stops after this component.
    bool Chained = true;

    // At run time the getters read the application's current values (Qt's own where Qt keeps
    // them: the tool-tip colour, the layout direction, following the desktop's settings, the
    // drag distance); the setters store the value and give it to the application.
    TColor GetHintColor() const;
    void SetHintColor(TColor value);
    int GetHintPause() const;
    void SetHintPause(int value);
    bool GetShowHint() const;
    void SetShowHint(bool value);
    bool GetUpdateFormatSettings() const;
    void SetUpdateFormatSettings(bool value);
    int GetHintShortPause() const;
    void SetHintShortPause(int value);
    int GetHintHidePause() const;
    void SetHintHidePause(int value);
    bool GetShowMainForm() const;
    void SetShowMainForm(bool value);
    bool GetUpdateMetricSettings() const;
    void SetUpdateMetricSettings(bool value);
    bool GetHintShortCuts() const;
    void SetHintShortCuts(bool value);
    TBiDiMode GetBiDiMode() const;
    void SetBiDiMode(TBiDiMode value);
    bool GetMouseDragImmediate() const;
    void SetMouseDragImmediate(bool value);
    // The distance in pixels a mouse must move before a drag starts.
    int GetMouseDragThreshold() const;
    void SetMouseDragThreshold(int value);

    std::function<void(QAction* action, bool& handled)> OnActionExecute;
    std::function<void(QAction* action, bool& handled)> OnActionUpdate;
    std::function<void(TMessage& msg, bool& handled)> OnShortCut;
    std::function<void(TComponent*)> OnPaintIcon;
    std::function<void(TComponent*)> OnActivate;
    std::function<void(TComponent*)> OnDeactivate;
    // When no handler at all takes an exception, the application shows it.
    std::function<void(TComponent*, const std::exception&)> OnException;
    // Called when the event loop has nothing left to do; setting done to false asks for another call.
    std::function<void(TComponent*, bool& done)> OnIdle;
    // The result is that of the last handler called.
    std::function<bool(int command, intptr_t data, bool& callHelp)> OnHelp;
    std::function<void(TComponent*)> OnHint;
    // Every event of the application; handled keeps it from its receiver.
    std::function<void(TMessage& msg, bool& handled)> OnMessage;
    std::function<void(TComponent*)> OnMinimize;
    std::function<void(TComponent*)> OnRestore;
    std::function<void(std::string& hintStr, bool& canShow, THintInfo& hintInfo)> OnShowHint;
    std::function<void(TComponent*)> OnSettingsChanged;
    std::function<void(TComponent*)> OnActiveControlChange;
    std::function<void(TComponent*)> OnActiveFormChange;

    // The canvas OnPaintIcon paints on while the icon is painted (made when first asked).
    TCanvas& Canvas();

    void Loaded() override;
    // Writes every stored value to the application.
    void UpdateAppProps();

    // Paints the application's icon through OnPaintIcon and gives it to the application.
    virtual void PaintIcon();
    // Sees the events of the program's windows and of the application: a window minimised while
    // OnPaintIcon is assigned paints the icon; a change of the desktop's settings fires
    // OnSettingsChanged. Answers whether the event was handled here.
    virtual bool MessageHook(TMessage& msg);

private:
    bool Designing() const;
    int BiDiModeProp() const { return GetBiDiMode(); }
    void SetBiDiModeProp(int value) { SetBiDiMode(static_cast<TBiDiMode>(value)); }
    void SettingsChanged();

    TColor FHintColor = clInfoBk;
    TAppSettings FStored;
    bool FUpdateMetricSettings = true;
    TBiDiMode FBiDiMode = bdLeftToRight;
    int FMouseDragThreshold = 5;
    std::unique_ptr<TCanvas> FCanvas;
    QImage FIconImage;
};

} // namespace kx
