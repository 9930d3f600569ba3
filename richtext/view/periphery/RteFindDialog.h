// The modeless find and replace dialogs of the rich-text controls. Qt has none, so TFindDialog and
// TReplaceDialog are our own: a window with the text to find (and the replacement), whole word,
// match case and direction, whose buttons report through OnFind, OnReplace and OnClose. The
// settings are plain members as well, so that a program (or a test) drives the dialog without a
// person: set FindText and Options, then press the buttons through FindNextClick, ReplaceClick,
// ReplaceAllClick and CloseDialog.
//
// TRteFindDialog and TRteReplaceDialog are the one pair that all rich-text controls share
// (FFindDialog, FReplaceDialog): made on first use, their events point at the control that used or
// focused them last, and they are freed with the application.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/core/Component.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>

namespace kx {

enum TFindOption : std::uint8_t { frDown, frFindNext, frMatchCase, frReplace, frReplaceAll, frWholeWord };
using TFindOptions = TRteSet<TFindOption, std::uint8_t>;

class TFindDialog;
using TFindDialogEvent = std::function<void(TFindDialog* sender)>;

class TFindDialog : public TComponent {
    Q_OBJECT
public:
    explicit TFindDialog(TComponent* owner = nullptr);
    ~TFindDialog() override;

    // Shows the window without waiting (made on first use) and brings it to the front; false
    // when the program has no windows.
    bool Execute();
    // Hides the window and fires OnClose.
    void CloseDialog();
    bool Visible() const;
    // The window, nil before the first Execute.
    QDialog* Window() const { return FWindow.data(); }

    // Shown in the window while it is open, and taken from it as the person edits it.
    std::string FindText() const { return FFindText; }
    void SetFindText(const std::string& text);
    TFindOptions Options() const { return FOptions; }
    void SetOptions(TFindOptions options);

    // The buttons: "Find Next" (frFindNext) fires OnFind.
    virtual void FindNextClick();

    TFindDialogEvent OnFind, OnClose;

protected:
    // The window's controls; the replace dialog adds its own.
    virtual void BuildWindow(QDialog& window);
    // The window's controls show the settings.
    virtual void ShowSettings();
    void SetOption(TFindOption option, bool on);
    std::string FFindText;
    TFindOptions FOptions;
    QPointer<QDialog> FWindow;
    bool FShowing = false; // the window's controls are being set: their signals change nothing
};

class TReplaceDialog : public TFindDialog {
    Q_OBJECT
public:
    explicit TReplaceDialog(TComponent* owner = nullptr);

    std::string ReplaceText() const { return FReplaceText; }
    void SetReplaceText(const std::string& text);

    // A replace dialog has no direction: its buttons always report frDown, as the platform's
    // replace dialog searches down only. "Find Next" fires OnFind, "Replace" (frReplace) and
    // "Replace All" (frReplaceAll) fire OnReplace.
    void FindNextClick() override;
    void ReplaceClick();
    void ReplaceAllClick();

    TFindDialogEvent OnReplace;

protected:
    void BuildWindow(QDialog& window) override;
    void ShowSettings() override;

private:
    std::string FReplaceText;
};

// The shared pair. Target is the control whose handlers the events call (nil: none).
class TRteFindDialog : public TFindDialog {
    Q_OBJECT
public:
    explicit TRteFindDialog(TComponent* owner = nullptr);
    ~TRteFindDialog() override;
    QPointer<QObject> Target;
};

class TRteReplaceDialog : public TReplaceDialog {
    Q_OBJECT
public:
    explicit TRteReplaceDialog(TComponent* owner = nullptr);
    ~TRteReplaceDialog() override;
    QPointer<QObject> Target;
};

// Nil until first used, and again after the dialog is freed.
extern TRteFindDialog* FFindDialog;
extern TRteReplaceDialog* FReplaceDialog;
// The shared dialogs, made when missing; they are freed when the application ends.
TRteFindDialog* RteSharedFindDialog();
TRteReplaceDialog* RteSharedReplaceDialog();

} // namespace kx
