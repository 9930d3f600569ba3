// Free helpers of the form storage: the default names under which a window keeps its settings,
// a thin layer that reads and writes values through either kind of storage object (a
// registry-backed ini object or an ini file), and the window-placement record (where a window
// was, its size and its state) with its rules for writing and reading it back.
#pragma once

#include <QEvent>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;
class QTableView;
class QWidget;
struct QMetaObject;

namespace kx {

class TIniFile;
class TRegIniFile;
class TStrings;

// The storage object: a registry-backed ini object or an ini file. With neither, reads give
// their defaults and writes do nothing.
struct TIniObject {
    TIniObject() = default;
    TIniObject(TRegIniFile* reg) : Reg(reg) {}
    TIniObject(TIniFile* ini) : Ini(ini) {}
    TIniObject(TRegIniFile& reg) : Reg(&reg) {}
    TIniObject(TIniFile& ini) : Ini(&ini) {}
    TRegIniFile* Reg = nullptr;
    TIniFile* Ini = nullptr;
};

// Module settings; the program leaves them at their defaults.
extern std::function<std::string()> OnGetDefaultIniName;
extern std::string DefCompanyName;
extern bool RegUseAppTitle;

// A window: its class name ("TfrmMain"). A control: the class name of its window followed by the
// control's name. Anything else: its name, after its window's class name and "." when a window
// owns it. Empty for none.
std::string GetDefaultSection(const QObject* component);
// OnGetDefaultIniName's answer, else the executable's file name with the extension ".INI".
std::string GetDefaultIniName();
// "Software\" + (DefCompanyName + "\" when set) + the executable's base name (or the title).
std::string GetDefaultIniRegKey();
// The ini name of the first form placement on the control's window, else the default name of
// the kind asked for; the section is GetDefaultSection(control).
void GetDefaultIniData(const QObject* control, std::string& iniFileName, std::string& section,
                       bool useRegistry);
// Where an ini file without a folder is kept: the per-user configuration folder of the program.
std::string IniFilePath(const std::string& fileName);

// The storage-object layer.
std::string IniReadString(TIniObject obj, const std::string& section, const std::string& ident,
                          const std::string& def);
// An ini file keeps a value enclosed in quotes by wrapping it in one more pair of double quotes,
// since the ini reader strips one pair.
void IniWriteString(TIniObject obj, const std::string& section, const std::string& ident,
                    const std::string& value);
int IniReadInteger(TIniObject obj, const std::string& section, const std::string& ident, int def);
void IniWriteInteger(TIniObject obj, const std::string& section, const std::string& ident, int value);
bool IniReadBool(TIniObject obj, const std::string& section, const std::string& ident, bool def);
void IniWriteBool(TIniObject obj, const std::string& section, const std::string& ident, bool value);
void IniEraseSection(TIniObject obj, const std::string& section);
void IniDeleteKey(TIniObject obj, const std::string& section, const std::string& ident);
void IniReadSections(TIniObject obj, TStrings& strings);

// Line breaks as the two characters "\n" and back; longer than 4096 characters raises "Line too long".
std::string StrToIniStr(const std::string& text);
std::string IniStrToStr(const std::string& text);

// The "(WIDTHxHEIGHT)" tag of the current screen size, appended to the placement's position names.
std::string ScreenSizeTag();
// The screen's logical pixels per inch (96 without a screen).
int ScreenPixelsPerInch();

// The window-placement record: "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos" and "NormPos"
// (each position tagged with the screen size, then plain).
void WritePlacementValues(QWidget* form, TIniObject obj, const std::string& section);
void ReadPlacementValues(QWidget* form, TIniObject obj, const std::string& section, bool loadState,
                         bool loadPosition);
void WriteFormPlacementReg(QWidget* form, TRegIniFile& reg, const std::string& section);
void WriteFormPlacement(QWidget* form, TIniFile& ini, const std::string& section);
void ReadFormPlacementReg(QWidget* form, TRegIniFile& reg, const std::string& section, bool loadState,
                          bool loadPosition);
void ReadFormPlacement(QWidget* form, TIniFile& ini, const std::string& section, bool loadState,
                       bool loadPosition);
// Opens a storage of the name (registry under the current user, or an ini file), writes or reads
// the record in the section named after the form's class, and closes it.
void SaveFormPlacement(QWidget* form, const std::string& iniFileName, bool useRegistry);
void RestoreFormPlacement(QWidget* form, const std::string& iniFileName, bool useRegistry);

// ---- forms, multiple-document children, grids, files and the application window ----

// A form class: its meta-object (a form is of the class when it inherits it) and how the
// application makes a new form of it.
struct TFormClass {
    const QMetaObject* MetaObject = nullptr;
    std::function<QWidget*()> Create;
};
template <class T> TFormClass FormClass() {
    return TFormClass{&T::staticMetaObject, [] { return new T(); }};
}
// Form classes are found by their class names (without namespace) when children are restored.
void RegisterFormClass(const TFormClass& formClass);
// Raises EClassNotFound "Class %s not found" for a name that is not registered.
const TFormClass& FindFormClass(const std::string& className);

// The open forms in the screen's order: the top-level windows, each followed by the windows of
// its multiple-document areas.
std::vector<QWidget*> ScreenForms();
// The first open form of the class or a class derived from it; none.
QWidget* FindForm(const TFormClass& formClass);
// The first open form of the class whose caption is the caption (any caption when empty); when
// there is none, a new one (captioned when a caption is given). With restore, a minimised form is
// restored; the form is shown.
QWidget* FindOrCreateForm(const TFormClass& formClass, const std::string& caption, bool restore);
QWidget* FindShowForm(const TFormClass& formClass, const std::string& caption);
// Makes a form, shows it modally and frees it; true when it closed with OK (1) or Yes (6). A
// dialog's result is its own; any other form's is its "ModalResult" property. Where nobody can
// answer (no display), the form is not shown and the answer is false, unless OnShowModalForm
// runs it.
bool ShowDialog(const TFormClass& formClass);
extern std::function<int(QWidget& form)> OnShowModalForm;
// Makes the form into reference when reference is empty; returns it.
QWidget* InstantiateForm(const TFormClass& formClass, QWidget*& reference);

// The section "MDI Children" of a multiple-document form (one holding a QMdiArea): "Count" and
// "Item0", "Item1", ... with the class names of its child forms. Restoring shows a child of each
// class, the last first, under the wait cursor. A form without such an area raises
// EInvalidOperation "Cannot create form. No MDI forms are currently active".
void SaveMDIChildren(QWidget* mainForm, TIniFile& ini);
void SaveMDIChildrenReg(QWidget* mainForm, TRegIniFile& reg);
void RestoreMDIChildren(QWidget* mainForm, TIniFile& ini);
void RestoreMDIChildrenReg(QWidget* mainForm, TRegIniFile& reg);

// The column widths of a grid (a table view) as "Item0", "Item1", ... in the grid's default
// section; restoring keeps a column's width when its value is missing.
void SaveGridLayout(QTableView* grid, TIniFile& ini);
void SaveGridLayoutReg(QTableView* grid, TRegIniFile& reg);
void RestoreGridLayout(QTableView* grid, TIniFile& ini);
void RestoreGridLayoutReg(QTableView* grid, TRegIniFile& reg);

// The first name made from the mask with 0, 1, 2, ... for its one number ("%d", "%3d", "%.3d";
// "%%" is a percent sign) that no file in the folder has. A mask without exactly one such number
// raises EConvertError.
std::string GetUniqueFileNameInDir(const std::string& folder, const std::string& nameMask);
// Sends the event to every open form.
void AppBroadcast(QEvent::Type message, int wParam, intptr_t lParam);
// The event AppBroadcast sends, with its two parameters.
class TBroadcastEvent : public QEvent {
public:
    TBroadcastEvent(QEvent::Type type, int wParam, intptr_t lParam)
        : QEvent(type), WParam(wParam), LParam(lParam) {}
    int WParam;
    intptr_t LParam;
};
// The program's windows show in the desktop's task bar (appOnly: only the main window, which is
// raised; otherwise every top-level window) or not.
void AppTaskbarIcons(bool appOnly);

} // namespace kx
