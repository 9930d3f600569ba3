// Free helpers of the form storage: the default names under which a window keeps its settings,
// a thin layer that reads and writes values through either kind of storage object (a
// registry-backed ini object or an ini file), and the window-placement record (where a window
// was, its size and its state) with its rules for writing and reading it back.
#pragma once

#include <functional>
#include <string>

class QObject;
class QWidget;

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

} // namespace kx
