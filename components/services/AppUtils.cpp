/*
 * Works out the default names under which a window or component keeps its settings, and routes
 * every read and write through a TIniObject, which points at a registry-backed ini object, an ini
 * file, or neither. The window-placement record is built on that layer: WritePlacementValues
 * stores a window's state, pixels per inch and restored rectangle, and ReadPlacementValues applies
 * them back. The position entries are written twice, under a name tagged with the screen size and
 * under the plain name, and reading prefers the tagged one. SaveFormPlacement and
 * RestoreFormPlacement open the storage for one call, with the section taken from
 * GetDefaultSection.
 */
#include "components/services/AppUtils.h"

#include "components/controls/StrUtils.h"
#include "components/controls/VclUtils.h"
#include "components/services/FormPlacement.h"
#include "platform/core/Application.h"
#include "platform/core/Component.h"
#include "platform/core/Convert.h"
#include "platform/core/IniFile.h"
#include "platform/core/RegIniFile.h"
#include "platform/core/Registry.h"
#include "platform/core/StringList.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace kx {

// When set, its answer replaces the whole default ini name, extension included.
std::function<std::string()> OnGetDefaultIniName;
// When non-empty, it becomes a key level between "Software" and the program's name.
std::string DefCompanyName;
// The application title is used only when it is non-empty; otherwise the executable's base name is
// used.
bool RegUseAppTitle = false;

namespace {

std::string NameOf(const QObject* object) {
    return object->objectName().toStdString();
}

// Also handles a null object, because qobject_cast returns null for it; OwnerForm relies on this
// when the component has no parent.
bool IsForm(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow();
}

// The window a non-visual component belongs to: its owner or parent when that is a window.
const QWidget* OwnerForm(const QObject* component) {
    const QObject* parent = component->parent();
    return IsForm(parent) ? static_cast<const QWidget*>(parent) : nullptr;
}

// stem() drops the folder and the last extension, so "/opt/app/Editor.bin" gives "Editor".
std::string ExeBaseName() {
    return std::filesystem::path(Application()->ExeName()).stem().string();
}

// Can return null when there is no screen at all, so callers check the result.
QScreen* CurrentScreen(const QWidget* form = nullptr) {
    if (form && form->screen())
        return form->screen();
    return QGuiApplication::primaryScreen();
}

// 64 bytes hold four ints of up to 11 characters each plus three commas.
std::string FourNumbers(int a, int b, int c, int d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d", a, b, c, d);
    return buffer;
}

// Both entries are written so that a later read at another screen size still finds the plain
// entry, which always holds the latest record.
void WritePlacementText(TIniObject obj, const std::string& section, const std::string& name,
                        const std::string& text) {
    IniWriteString(obj, section, name + ScreenSizeTag(), text);
    IniWriteString(obj, section, name, text);
}

// At 1920x1080 "NormPos(1920x1080)" is tried first, then "NormPos".
std::string ReadPlacementText(TIniObject obj, const std::string& section, const std::string& name) {
    std::string text = IniReadString(obj, section, name + ScreenSizeTag(), "");
    if (text.empty())
        text = IniReadString(obj, section, name, "");
    return text;
}

// The normal (restored) rectangle of a window, right and bottom excluded.
QRect NormalRect(const QWidget* form) {
    // The geometry differs from the restored rectangle only in these states. normalGeometry is
    // invalid for a window that was never shown normal, and then the current geometry is used.
    if (form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        const QRect normal = form->normalGeometry();
        if (normal.isValid())
            return normal;
    }
    return form->geometry();
}

// A fixed-size window has equal minimum and maximum sizes.
bool IsSizeable(const QWidget* form) {
    return form->minimumSize() != form->maximumSize();
}

} // namespace

// Example: a window of class TfrmMain gives "TfrmMain", its control "btnOk" gives "TfrmMainbtnOk"
// with no dot, and a non-visual "timer1" whose parent is that window gives "TfrmMain.timer1".
std::string GetDefaultSection(const QObject* component) {
    if (!component)
        return "";
    if (IsForm(component))
        return ClassNameOf(*component->metaObject());
    if (const auto* control = qobject_cast<const QWidget*>(component)) {
        if (const QWidget* form = control->window(); form && form != control)
            return ClassNameOf(*form->metaObject()) + NameOf(control);
        // Reached by a widget that is its own window() without being a window, so the name is
        // built from its parent's name instead.
        return (control->parent() ? NameOf(control->parent()) : std::string()) + NameOf(control);
    }
    const QWidget* form = OwnerForm(component);
    if (form)
        return ClassNameOf(*form->metaObject()) + "." + NameOf(component);
    return NameOf(component);
}

std::string GetDefaultIniName() {
    if (OnGetDefaultIniName)
        return OnGetDefaultIniName();
    // An executable named "Editor" gives "Editor.INI".
    return ExeBaseName() + ".INI";
}

// With DefCompanyName "Co" and executable "Editor" the key is "Software\Co\Editor".
std::string GetDefaultIniRegKey() {
    std::string name;
    if (RegUseAppTitle)
        name = Application()->GetTitle();
    if (name.empty())
        name = ExeBaseName();
    if (!DefCompanyName.empty())
        name = DefCompanyName + "\\" + name;
    return "Software\\" + name;
}

void GetDefaultIniData(const QObject* control, std::string& iniFileName, std::string& section,
                       bool useRegistry) {
    // Cleared first so that an empty name after the search means no form placement supplied one.
    iniFileName.clear();
    const auto* widget = qobject_cast<const QWidget*>(control);
    const QWidget* form = widget ? widget->window() : (control ? OwnerForm(control) : nullptr);
    if (form) {
        // findChildren searches all descendants, and only the first placement found is used.
        for (const TFormPlacement* placement : form->findChildren<TFormPlacement*>()) {
            iniFileName = placement->GetIniFileName();
            break;
        }
    }
    section = GetDefaultSection(control);
    if (iniFileName.empty())
        iniFileName = useRegistry ? GetDefaultIniRegKey() : GetDefaultIniName();
}

// A name containing '/' is taken as a path unchanged. Otherwise the file goes beside the registry
// store, and its folder is created first, with errors reported into ec rather than raised.
std::string IniFilePath(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos)
        return fileName;
    const std::filesystem::path folder = std::filesystem::path(RegistryStorePath()).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (folder / fileName).string();
}

std::string IniReadString(TIniObject obj, const std::string& section, const std::string& ident,
                          const std::string& def) {
    // The registry object is checked first, so it wins when both are set.
    if (obj.Reg)
        return obj.Reg->ReadString(section, ident, def);
    if (obj.Ini)
        return obj.Ini->ReadString(section, ident, def);
    return def;
}

void IniWriteString(TIniObject obj, const std::string& section, const std::string& ident,
                    const std::string& value) {
    if (obj.Reg) {
        obj.Reg->WriteString(section, ident, value);
    } else if (obj.Ini) {
        // For example 'abc' in single quotes is stored as "'abc'" in double quotes. A
        // one-character value is never wrapped, because both ends are the same character.
        const bool quoted = value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                                  (value.front() == '\'' && value.back() == '\''));
        obj.Ini->WriteString(section, ident, quoted ? "\"" + value + "\"" : value);
    }
}

int IniReadInteger(TIniObject obj, const std::string& section, const std::string& ident, int def) {
    if (obj.Reg)
        return obj.Reg->ReadInteger(section, ident, def);
    if (obj.Ini)
        return obj.Ini->ReadInteger(section, ident, def);
    return def;
}

void IniWriteInteger(TIniObject obj, const std::string& section, const std::string& ident, int value) {
    if (obj.Reg)
        obj.Reg->WriteInteger(section, ident, value);
    else if (obj.Ini)
        obj.Ini->WriteInteger(section, ident, value);
}

bool IniReadBool(TIniObject obj, const std::string& section, const std::string& ident, bool def) {
    // Stored as 1 or 0; any non-zero value reads back as true.
    return IniReadInteger(obj, section, ident, def ? 1 : 0) != 0;
}

void IniWriteBool(TIniObject obj, const std::string& section, const std::string& ident, bool value) {
    IniWriteInteger(obj, section, ident, value ? 1 : 0);
}

void IniEraseSection(TIniObject obj, const std::string& section) {
    if (obj.Reg)
        obj.Reg->EraseSection(section);
    else if (obj.Ini)
        obj.Ini->EraseSection(section);
}

void IniDeleteKey(TIniObject obj, const std::string& section, const std::string& ident) {
    if (obj.Reg)
        obj.Reg->DeleteKey(section, ident);
    else if (obj.Ini)
        obj.Ini->DeleteKey(section, ident);
}

void IniReadSections(TIniObject obj, TStrings& strings) {
    if (obj.Reg)
        obj.Reg->ReadSections(strings);
    else if (obj.Ini)
        obj.Ini->ReadSections(strings);
}

namespace {
// Applied to the escaped text on write and to the stored text on read.
constexpr size_t MaxIniLine = 4096;

void CheckIniLine(const std::string& text) {
    if (text.size() > MaxIniLine)
        throw EInvalidOperation(ResStr("Line too long"));
}
} // namespace

// "a\r\nb" becomes "a\\nb", while "a\n\nb" gives two breaks, because only two different break
// characters pair up.
std::string StrToIniStr(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF or LF CR is one break.
            if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c)
                ++i;
            out += "\\n";
        } else {
            out += c;
        }
    }
    CheckIniLine(out);
    return out;
}

std::string IniStrToStr(const std::string& text) {
    CheckIniLine(text);
    // Every stored "\\n" comes back as "\r\n", whatever break the text had before.
    return ReplaceStr(text, "\\n", "\r\n");
}

std::string ScreenSizeTag() {
    // Always the primary screen, even when the form is on another one, so the tag matches between
    // writing and reading on the same desktop.
    const QScreen* screen = CurrentScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(0, 0);
    return "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
}

int ScreenPixelsPerInch() {
    const QScreen* screen = CurrentScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

void WritePlacementValues(QWidget* form, TIniObject obj, const std::string& section) {
    const Qt::WindowStates state = form->windowState();
    // ShowCmd codes: 1 normal, 2 minimised, 3 maximised; ReadPlacementValues switches on these
    // values.
    int showCmd = 1;
    if (state & Qt::WindowMinimized)
        showCmd = 2;
    else if (state & Qt::WindowMaximized)
        showCmd = 3;
    // Minimised from the maximised state: restoring brings it back maximised.
    const int flags = (state & Qt::WindowMinimized) && (state & Qt::WindowMaximized) ? 2 : 0;
    const QRect normal = NormalRect(form);
    IniWriteInteger(obj, section, "Flags", flags);
    IniWriteInteger(obj, section, "ShowCmd", showCmd);
    IniWriteInteger(obj, section, "PixelsPerInch", ScreenPixelsPerInch());
    // The desktop keeps no minimised or maximised positions of its own: written as not set.
    WritePlacementText(obj, section, "MinMaxPos", FourNumbers(-1, -1, -1, -1));
    // Right and bottom are exclusive: a window at (100,50) sized 800x600 gives "100,50,900,650".
    WritePlacementText(obj, section, "NormPos",
                       FourNumbers(normal.left(), normal.top(), normal.left() + normal.width(),
                                   normal.top() + normal.height()));
}

void ReadPlacementValues(QWidget* form, TIniObject obj, const std::string& section, bool loadState,
                         bool loadPosition) {
    // With neither flag set the form is left untouched, and update is not called either.
    if (!form || (!loadState && !loadPosition))
        return;
    // Commas and spaces both separate, so "100, 50, 900, 650" parses the same as the form without
    // spaces.
    const TCharSet delims = MakeCharSet(", ");
    if (loadPosition) {
        bool found = false;
        const std::string minMax = ReadPlacementText(obj, section, "MinMaxPos");
        if (!minMax.empty())
            found = true; // the positions themselves have no counterpart on this desktop
        // The current geometry supplies the value for any word that is missing or not a number.
        const QRect current = form->geometry();
        int left = current.left(), top = current.top();
        int right = current.left() + current.width(), bottom = current.top() + current.height();
        const std::string norm = ReadPlacementText(obj, section, "NormPos");
        if (!norm.empty()) {
            found = true;
            left = StrToIntDef(ExtractWord(1, norm, delims), left);
            top = StrToIntDef(ExtractWord(2, norm, delims), top);
            right = StrToIntDef(ExtractWord(3, norm, delims), right);
            bottom = StrToIntDef(ExtractWord(4, norm, delims), bottom);
        }
        // A record written at another screen resolution places nothing.
        if (IniReadInteger(obj, section, "PixelsPerInch", ScreenPixelsPerInch()) != ScreenPixelsPerInch())
            found = false;
        if (found) {
            // A fixed-size window takes only the position; its size stays as it is.
            if (!IsSizeable(form)) {
                right = left + current.width();
                bottom = top + current.height();
            }
            // An empty or inverted rectangle is ignored rather than applied.
            if (right > left && bottom > top)
                form->setGeometry(left, top, right - left, bottom - top);
        }
    }
    if (loadState) {
        const int showCmd = IniReadInteger(obj, section, "ShowCmd", 0);
        // Only the minimised and maximised bits are cleared; other bits such as full-screen are
        // kept.
        Qt::WindowStates state = form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        switch (showCmd) {
        case 2:
        case 6:
        case 7:
            // Recorded as normal; the window is minimised once the show that restores it is over.
            form->setWindowState(state);
            // Queued so that it runs from the event loop, after the current call and any show that
            // follows it.
            QMetaObject::invokeMethod(form, &QWidget::showMinimized, Qt::QueuedConnection);
            form->update();
            return;
        case 3:
            state |= Qt::WindowMaximized;
            break;
        default:
            break;
        }
        // Set only on a change, which avoids a needless state-change cycle on the window.
        if (form->windowState() != state)
            form->setWindowState(state);
    }
    form->update();
}

void WriteFormPlacementReg(QWidget* form, TRegIniFile& reg, const std::string& section) {
    WritePlacementValues(form, TIniObject(reg), section);
}

void WriteFormPlacement(QWidget* form, TIniFile& ini, const std::string& section) {
    WritePlacementValues(form, TIniObject(ini), section);
}

void ReadFormPlacementReg(QWidget* form, TRegIniFile& reg, const std::string& section, bool loadState,
                          bool loadPosition) {
    ReadPlacementValues(form, TIniObject(reg), section, loadState, loadPosition);
}

void ReadFormPlacement(QWidget* form, TIniFile& ini, const std::string& section, bool loadState,
                       bool loadPosition) {
    ReadPlacementValues(form, TIniObject(ini), section, loadState, loadPosition);
}

// A registry name is used as the key as given, while an ini name goes through IniFilePath. The
// storage object closes when the branch ends.
void SaveFormPlacement(QWidget* form, const std::string& iniFileName, bool useRegistry) {
    const std::string section = GetDefaultSection(form);
    if (useRegistry) {
        TRegIniFile reg(iniFileName);
        WriteFormPlacementReg(form, reg, section);
    } else {
        TIniFile ini(IniFilePath(iniFileName));
        WriteFormPlacement(form, ini, section);
    }
}

void RestoreFormPlacement(QWidget* form, const std::string& iniFileName, bool useRegistry) {
    const std::string section = GetDefaultSection(form);
    if (useRegistry) {
        TRegIniFile reg(iniFileName);
        ReadFormPlacementReg(form, reg, section, true, true);
    } else {
        TIniFile ini(IniFilePath(iniFileName));
        ReadFormPlacement(form, ini, section, true, true);
    }
}

} // namespace kx
