// The modal dialogs the rich-text control shows a person: opening and saving files and pictures, a
// font, printing, the printer set-up and message boxes. Each dialog is a small object with the
// settings the control gives it and the answers it reads back; Execute runs it.
//
// Every dialog goes through RteDialogs first, so that a test (or a program without a person at
// the screen) answers it. Without a handler a Qt dialog is shown when a person can answer; with
// nobody at the screen (Headless) a dialog is cancelled, a message goes to standard error and a
// question is answered Cancel, so that nothing waits and nothing is discarded.
#pragma once

#include "richtext/model/store/RteTypes.h"
#include "richtext/view/input/RteFont.h"

#include <QStringList>

#include <functional>
#include <string>

class QWidget;

namespace kx {

// ---- file dialogs ----------------------------------------------------------------------------------------

enum TOpenOption : std::uint8_t { ofHideReadOnly, ofNoChangeDir, ofNoReadOnlyReturn };
using TOpenOptions = TRteSet<TOpenOption, std::uint8_t>;

// The filters of a Windows filter text ("RTF files (*.rtf)|*.RTF|All files (*.*)|*.*") in Qt's
// form, one per description: "RTF files (*.RTF *.rtf)", "All files (*)". Each pattern is given in
// both letter cases, and "*.*" matches every name, as it does on Windows.
QStringList RteQtFilters(const std::string& filter);

class TRteFileDialog {
public:
    enum TKind : std::uint8_t { fdOpen, fdSave, fdOpenPicture };
    explicit TRteFileDialog(TKind kind, QWidget* parent = nullptr) : Kind(kind), Parent(parent) {}
    virtual ~TRteFileDialog() = default;
    TRteFileDialog(const TRteFileDialog&) = delete;
    TRteFileDialog& operator=(const TRteFileDialog&) = delete;

    // True when a file was chosen: FileName holds it and FilterIndex the filter left selected.
    bool Execute();

    const TKind Kind;
    QWidget* const Parent;
    std::string InitialDir;
    // Windows form (see RteQtFilters); FilterIndex counts the filters from 1.
    std::string Filter;
    int FilterIndex = 1;
    TOpenOptions Options;
    std::string FileName;
};

class TRteOpenDialog : public TRteFileDialog {
public:
    explicit TRteOpenDialog(QWidget* parent = nullptr) : TRteFileDialog(fdOpen, parent) {}
};

class TRteSaveDialog : public TRteFileDialog {
public:
    explicit TRteSaveDialog(QWidget* parent = nullptr) : TRteFileDialog(fdSave, parent) {}
};

class TRteOpenPictureDialog : public TRteFileDialog {
public:
    explicit TRteOpenPictureDialog(QWidget* parent = nullptr) : TRteFileDialog(fdOpenPicture, parent) {}
};

// ---- font dialog -------------------------------------------------------------------------------------

enum TFontDialogDevice : std::uint8_t { fdScreen, fdPrinter, fdBoth };
enum TFontDialogOption : std::uint8_t { fdNoFaceSel, fdNoSizeSel };
using TFontDialogOptions = TRteSet<TFontDialogOption, std::uint8_t>;

class TRteFontDialog {
public:
    explicit TRteFontDialog(QWidget* parent = nullptr) : Parent(parent) {}
    TRteFontDialog(const TRteFontDialog&) = delete;
    TRteFontDialog& operator=(const TRteFontDialog&) = delete;

    // True when a font was confirmed; Font holds it.
    bool Execute();

    QWidget* const Parent;
    TRteFont Font;
    TFontDialogDevice Device = fdScreen;
    // The selection mixes faces, respectively sizes: the dialog starts without one.
    TFontDialogOptions Options;
};

// ---- print dialogs -----------------------------------------------------------------------------------

enum TPrintDialogOption : std::uint8_t { poPageNums };
using TPrintDialogOptions = TRteSet<TPrintDialogOption, std::uint8_t>;
enum TPrintRange : std::uint8_t { prAllPages, prSelection, prPageNums };

class TRtePrintDialog {
public:
    explicit TRtePrintDialog(QWidget* parent = nullptr) : Parent(parent) {}
    TRtePrintDialog(const TRtePrintDialog&) = delete;
    TRtePrintDialog& operator=(const TRtePrintDialog&) = delete;

    // True when printing was confirmed; the process's printer is the one chosen.
    bool Execute();

    QWidget* const Parent;
    TPrintDialogOptions Options;
    TPrintRange PrintRange = prAllPages;
    int MinPage = 0, MaxPage = 0, FromPage = 0, ToPage = 0;
    int Copies = 1;
    bool Collate = false;
};

class TRtePrinterSetupDialog {
public:
    explicit TRtePrinterSetupDialog(QWidget* parent = nullptr) : Parent(parent) {}
    TRtePrinterSetupDialog(const TRtePrinterSetupDialog&) = delete;
    TRtePrinterSetupDialog& operator=(const TRtePrinterSetupDialog&) = delete;

    // True when confirmed; the process's printer is the one chosen.
    bool Execute();

    QWidget* const Parent;
};

// ---- message boxes -----------------------------------------------------------------------------------

enum TRteMessageButtons : std::uint8_t { rtembOK, rtembYesNoCancel };

// A message box over parent with the caption, modal for the application; the id of the button
// that closed it (IDOK, IDYES, IDNO, IDCANCEL of platform/core/DialogResults.h).
int RteMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                  TRteMessageButtons buttons);

// ---- the handlers that answer instead of a person ----------------------------------------------------

struct TRteDialogHandlers {
    std::function<bool(TRteFileDialog&)> FileDialog;
    std::function<bool(TRteFontDialog&)> FontDialog;
    std::function<bool(TRtePrintDialog&)> PrintDialog;
    std::function<bool(TRtePrinterSetupDialog&)> PrinterSetupDialog;
    std::function<int(const std::string& text, const std::string& caption, TRteMessageButtons buttons)>
        MessageBox;
};
extern TRteDialogHandlers RteDialogs;

} // namespace kx
