/*
 * Implements modeless find and replace windows whose settings live in members and are copied into
 * the controls by ShowSettings. FShowing is set during that copy so the controls' change signals
 * do not write back. Each button sets the action flags in FOptions before firing its callback. The
 * replace dialog builds on the find window's grid and object names. The shared pair lives in
 * globals that a post routine frees when the application ends.
 */
#include "richtext/view/periphery/RteFindDialog.h"

#include "richtext/model/store/RteStrings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kx {

// Each dialog's destructor clears its own global, so a freed dialog is never handed out again.
TRteFindDialog* FFindDialog = nullptr;
TRteReplaceDialog* FReplaceDialog = nullptr;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Looks a control up by the object name BuildWindow gave it; yields nil when there is no window or
// no such child, and ShowSettings then skips that control.
template <class T> T* Child(QDialog* window, const char* name) {
    return window ? window->findChild<T*>(name) : nullptr;
}

} // namespace

// ---- the find dialog ---------------------------------------------------------------------------------

TFindDialog::TFindDialog(TComponent* owner) : TComponent(owner) {}

TFindDialog::~TFindDialog() {
    if (FWindow) {
        // The window's connections to this component are cut first, so nothing the window emits
        // while it is destroyed reaches this component.
        FWindow->disconnect(this);
        delete FWindow.data();
    }
}

bool TFindDialog::Execute() {
    // Only a QApplication can show widgets; under a bare QCoreApplication, or with none, no window
    // is made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    if (!FWindow) {
        FWindow = new QDialog(nullptr, Qt::Dialog);
        FWindow->setModal(false);
        BuildWindow(*FWindow);
        // Cancel, Escape and the window's close box all end here.
        connect(FWindow.data(), &QDialog::rejected, this, [this] {
            if (OnClose)
                OnClose(this);
        });
    }
    // Settings changed while the window was hidden reach its controls before it shows; on a window
    // that is already visible, Execute only refreshes and raises it.
    ShowSettings();
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
    return true;
}

void TFindDialog::CloseDialog() {
    // A hidden or never-shown dialog is not rejected, so OnClose does not fire for it.
    if (Visible())
        FWindow->reject();
}

bool TFindDialog::Visible() const {
    return FWindow && FWindow->isVisible();
}

void TFindDialog::SetFindText(const std::string& text) {
    FFindText = text;
    ShowSettings();
}

void TFindDialog::SetOptions(TFindOptions options) {
    FOptions = options;
    ShowSettings();
}

// Does not call ShowSettings: the control signals that use it already show the new state.
void TFindDialog::SetOption(TFindOption option, bool on) {
    if (on)
        FOptions.Include(option);
    else
        FOptions.Exclude(option);
}

// The replace flags are cleared so OnFind sees a single action: after Replace All, for example,
// frReplaceAll would otherwise still be set.
void TFindDialog::FindNextClick() {
    SetOption(frFindNext, true);
    SetOption(frReplace, false);
    SetOption(frReplaceAll, false);
    if (OnFind)
        OnFind(this);
}

// Grid layout: row 0 holds the label and edit, rows 1 and 2 the check boxes, row 3 the direction,
// and column 2 the buttons across rows 0 to 3. The replace dialog adds rows 4 to 6 below this.
void TFindDialog::BuildWindow(QDialog& window) {
    window.setWindowTitle(Q(RteString(52100)));
    auto* grid = new QGridLayout(&window);
    auto* label = new QLabel(Q(RteString(52101)), &window);
    auto* edit = new QLineEdit(&window);
    edit->setObjectName("FindEdit");
    label->setBuddy(edit);
    grid->addWidget(label, 0, 0);
    grid->addWidget(edit, 0, 1);

    auto* wholeWord = new QCheckBox(Q(RteString(52102)), &window);
    wholeWord->setObjectName("WholeWord");
    auto* matchCase = new QCheckBox(Q(RteString(52103)), &window);
    matchCase->setObjectName("MatchCase");
    grid->addWidget(wholeWord, 1, 0, 1, 2);
    grid->addWidget(matchCase, 2, 0, 1, 2);

    auto* direction = new QGroupBox(Q(RteString(52104)), &window);
    direction->setObjectName("Direction");
    auto* up = new QRadioButton(Q(RteString(52105)), direction);
    up->setObjectName("Up");
    auto* down = new QRadioButton(Q(RteString(52106)), direction);
    down->setObjectName("Down");
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up);
    directionLayout->addWidget(down);
    grid->addWidget(direction, 3, 0, 1, 2);

    auto* buttons = new QVBoxLayout;
    auto* findNext = new QPushButton(Q(RteString(52107)), &window);
    findNext->setObjectName("FindNext");
    findNext->setDefault(true);
    auto* cancel = new QPushButton(Q(RteString(52001)), &window);
    cancel->setObjectName("Cancel");
    buttons->addWidget(findNext);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 4, 1);

    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!FShowing)
            FFindText = t.toStdString();
    });
    connect(wholeWord, &QCheckBox::toggled, this, [this](bool on) {
        if (!FShowing)
            SetOption(frWholeWord, on);
    });
    connect(matchCase, &QCheckBox::toggled, this, [this](bool on) {
        if (!FShowing)
            SetOption(frMatchCase, on);
    });
    // Only Down is connected: the two radio buttons share a group box and exclude each other, so
    // checking Up toggles Down off and clears frDown.
    connect(down, &QRadioButton::toggled, this, [this](bool on) {
        if (!FShowing)
            SetOption(frDown, on);
    });
    connect(findNext, &QPushButton::clicked, this, [this] { FindNextClick(); });
    // Reject emits rejected, which Execute connected to OnClose.
    connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
}

void TFindDialog::ShowSettings() {
    if (!FWindow)
        return;
    FShowing = true;
    // The text is set only when it differs, so an unchanged text is not written back into the
    // edit.
    if (auto* edit = Child<QLineEdit>(FWindow, "FindEdit"); edit && edit->text() != Q(FFindText))
        edit->setText(Q(FFindText));
    if (auto* box = Child<QCheckBox>(FWindow, "WholeWord"))
        box->setChecked(FOptions.Has(frWholeWord));
    if (auto* box = Child<QCheckBox>(FWindow, "MatchCase"))
        box->setChecked(FOptions.Has(frMatchCase));
    if (auto* down = Child<QRadioButton>(FWindow, "Down"))
        down->setChecked(FOptions.Has(frDown));
    if (auto* up = Child<QRadioButton>(FWindow, "Up"))
        up->setChecked(!FOptions.Has(frDown));
    FShowing = false;
}

// ---- the replace dialog ------------------------------------------------------------------------------

TReplaceDialog::TReplaceDialog(TComponent* owner) : TFindDialog(owner) {}

void TReplaceDialog::SetReplaceText(const std::string& text) {
    FReplaceText = text;
    ShowSettings();
}

// Direction is hidden in this window, so frDown is forced before the shared Find Next step.
void TReplaceDialog::FindNextClick() {
    SetOption(frDown, true);
    TFindDialog::FindNextClick();
}

// Among the action flags, only frReplace ends up set, with frDown on.
void TReplaceDialog::ReplaceClick() {
    SetOption(frDown, true);
    SetOption(frFindNext, false);
    SetOption(frReplace, true);
    SetOption(frReplaceAll, false);
    if (OnReplace)
        OnReplace(this);
}

void TReplaceDialog::ReplaceAllClick() {
    SetOption(frDown, true);
    SetOption(frFindNext, false);
    SetOption(frReplace, false);
    SetOption(frReplaceAll, true);
    if (OnReplace)
        OnReplace(this);
}

void TReplaceDialog::BuildWindow(QDialog& window) {
    TFindDialog::BuildWindow(window);
    window.setWindowTitle(Q(RteString(52108)));
    // A replace dialog searches forward: it has no direction.
    if (auto* direction = window.findChild<QGroupBox*>("Direction"))
        direction->hide();
    // Relies on the layout being the QGridLayout that TFindDialog::BuildWindow installed; the
    // replace row goes below it and the two buttons go into column 2 under Find Next and Cancel.
    auto* grid = static_cast<QGridLayout*>(window.layout());
    auto* label = new QLabel(Q(RteString(52109)), &window);
    auto* edit = new QLineEdit(&window);
    edit->setObjectName("ReplaceEdit");
    label->setBuddy(edit);
    grid->addWidget(label, 4, 0);
    grid->addWidget(edit, 4, 1);
    auto* replace = new QPushButton(Q(RteString(52110)), &window);
    replace->setObjectName("Replace");
    auto* replaceAll = new QPushButton(Q(RteString(52111)), &window);
    replaceAll->setObjectName("ReplaceAll");
    grid->addWidget(replace, 5, 2);
    grid->addWidget(replaceAll, 6, 2);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!FShowing)
            FReplaceText = t.toStdString();
    });
    connect(replace, &QPushButton::clicked, this, [this] { ReplaceClick(); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { ReplaceAllClick(); });
}

void TReplaceDialog::ShowSettings() {
    TFindDialog::ShowSettings();
    // Set again because the base call cleared it on return.
    FShowing = true;
    if (auto* edit = Child<QLineEdit>(FWindow, "ReplaceEdit"); edit && edit->text() != Q(FReplaceText))
        edit->setText(Q(FReplaceText));
    FShowing = false;
}

// ---- the shared pair ---------------------------------------------------------------------------------

TRteFindDialog::TRteFindDialog(TComponent* owner) : TFindDialog(owner) {}

TRteFindDialog::~TRteFindDialog() {
    // Cleared only when the global points at this dialog, so freeing some other TRteFindDialog
    // leaves the shared one registered.
    if (FFindDialog == this)
        FFindDialog = nullptr;
}

TRteReplaceDialog::TRteReplaceDialog(TComponent* owner) : TReplaceDialog(owner) {}

TRteReplaceDialog::~TRteReplaceDialog() {
    if (FReplaceDialog == this)
        FReplaceDialog = nullptr;
}

namespace {

// Ensures the post routine is added once per application; it is reset after running, so a later
// application can register it again.
bool FreeRegistered = false;

// The shared dialogs go with the application, while their windows can still be destroyed.
void FreeSharedDialogs() {
    // Runs when the application object is destroyed. Each destructor clears its global, and
    // deleting a dialog that was never made deletes null.
    delete FFindDialog;
    delete FReplaceDialog;
    FreeRegistered = false;
}

void FreeWithApplication() {
    if (!FreeRegistered) {
        qAddPostRoutine(FreeSharedDialogs);
        FreeRegistered = true;
    }
}

} // namespace

TRteFindDialog* RteSharedFindDialog() {
    if (!FFindDialog) {
        FreeWithApplication();
        // Made without an owner: only the post routine frees it.
        FFindDialog = new TRteFindDialog();
    }
    return FFindDialog;
}

TRteReplaceDialog* RteSharedReplaceDialog() {
    if (!FReplaceDialog) {
        FreeWithApplication();
        FReplaceDialog = new TRteReplaceDialog();
    }
    return FReplaceDialog;
}

} // namespace kx
