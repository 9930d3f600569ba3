// The helpers of the application utilities that the program itself does not call: finding and
// making forms, the children of a multiple-document form, grid column widths, unique file names,
// broadcasts and the task-bar entries of the program's windows.
#include "components/services/AppUtils.h"

#include "components/controls/StrUtils.h"
#include "components/controls/VclUtils.h"
#include "platform/core/Application.h"
#include "platform/core/Component.h"
#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/IniFile.h"
#include "platform/core/RegIniFile.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>

namespace kx {

// When set, it runs every modal form for ShowDialog, even with no display, and its return value is
// the result tested against 1 and 6.
std::function<int(QWidget& form)> OnShowModalForm;

namespace {

// A function-local static is built on first use, so registration from other files' static
// initialisers finds the map ready.
std::map<std::string, TFormClass>& FormClasses() {
    static std::map<std::string, TFormClass> classes;
    return classes;
}

// The unsigned char cast keeps std::tolower defined for bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QMdiArea* MdiAreaOf(QWidget* form) {
    return form ? form->findChild<QMdiArea*>() : nullptr;
}

bool IsOfClass(const QWidget* form, const TFormClass& formClass) {
    // A class without a meta-object matches no form.
    return formClass.MetaObject && form->metaObject()->inherits(formClass.MetaObject);
}

// Finds a form of the class (and caption) or makes one, a child of the area when one is given.
QWidget* FindOrCreate(const TFormClass& formClass, const std::string& caption, bool restore, QMdiArea* area) {
    QWidget* form = nullptr;
    // The first match in ScreenForms order is used, which can be a form outside the given area.
    for (QWidget* open : ScreenForms())
        if (IsOfClass(open, formClass) && (caption.empty() || open->windowTitle().toStdString() == caption)) {
            form = open;
            break;
        }
    if (form == nullptr) {
        if (!formClass.Create)
            throw EInvalidOperation("Cannot create form");
        form = formClass.Create();
        if (!caption.empty())
            form->setWindowTitle(QString::fromStdString(caption));
        // addSubWindow wraps the form in a QMdiSubWindow, and that wrapper becomes its parent
        // widget.
        if (area)
            area->addSubWindow(form);
    }
    // For a multiple-document child, the sub-window frame is what gets minimised and restored, so
    // it is the one checked.
    QWidget* window = area && form->parentWidget() ? form->parentWidget() : form;
    if (restore && window->isMinimized())
        window->showNormal();
    form->show();
    if (window != form)
        window->show();
    return form;
}

constexpr const char* MdiSection = "MDI Children";

void SaveChildren(QWidget* mainForm, TIniObject storage) {
    QMdiArea* area = MdiAreaOf(mainForm);
    if (area == nullptr)
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    // Erased first so that items from an earlier, longer list do not remain past the new Count.
    IniEraseSection(storage, MdiSection);
    const QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::CreationOrder);
    int count = 0;
    // Only sub-windows that hold a widget are counted, which keeps "Item0".."Item{Count-1}"
    // contiguous.
    for (QMdiSubWindow* child : children)
        if (child->widget())
            IniWriteString(storage, MdiSection, "Item" + std::to_string(count++),
                           ClassNameOf(*child->widget()->metaObject()));
    IniWriteInteger(storage, MdiSection, "Count", count);
}

void RestoreChildren(QWidget* mainForm, TIniObject storage) {
    QMdiArea* area = MdiAreaOf(mainForm);
    if (area == nullptr)
        throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    StartWait();
    // On any exception, including EClassNotFound for an unregistered name, StopWait still runs
    // before the exception is rethrown; children already created stay open.
    try {
        const int count = IniReadInteger(storage, MdiSection, "Count", 0);
        // Walks from the last item down, so "Item0" is shown last.
        for (int i = count - 1; i >= 0; --i) {
            const std::string name = IniReadString(storage, MdiSection, "Item" + std::to_string(i), "");
            if (!name.empty())
                FindOrCreate(FindFormClass(name), "", false, area);
        }
    } catch (...) {
        StopWait();
        throw;
    }
    StopWait();
}

void SaveGrid(QTableView* grid, TIniObject storage) {
    // The section is the grid's window class followed by the grid's name, as GetDefaultSection
    // builds it.
    const std::string section = GetDefaultSection(grid);
    for (int i = 0; i < grid->horizontalHeader()->count(); ++i)
        IniWriteInteger(storage, section, "Item" + std::to_string(i), grid->columnWidth(i));
}

void RestoreGrid(QTableView* grid, TIniObject storage) {
    const std::string section = GetDefaultSection(grid);
    for (int i = 0; i < grid->horizontalHeader()->count(); ++i)
        grid->setColumnWidth(
            i, IniReadInteger(storage, section, "Item" + std::to_string(i), grid->columnWidth(i)));
}

} // namespace

void RegisterFormClass(const TFormClass& formClass) {
    if (formClass.MetaObject)
        FormClasses()[Lower(ClassNameOf(*formClass.MetaObject))] = formClass;
}

const TFormClass& FindFormClass(const std::string& className) {
    const auto it = FormClasses().find(Lower(className));
    if (it == FormClasses().end())
        throw EClassNotFound("Class " + className + " not found");
    return it->second;
}

std::vector<QWidget*> ScreenForms() {
    std::vector<QWidget*> forms;
    // Without a widget application there are no top-level widgets to list.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return forms;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Popups and tooltips are transient, so they are not treated as forms.
        if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        forms.push_back(window);
        for (QMdiArea* area : window->findChildren<QMdiArea*>())
            for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder))
                if (child->widget())
                    forms.push_back(child->widget());
    }
    return forms;
}

QWidget* FindForm(const TFormClass& formClass) {
    for (QWidget* form : ScreenForms())
        if (IsOfClass(form, formClass))
            return form;
    return nullptr;
}

QWidget* FindOrCreateForm(const TFormClass& formClass, const std::string& caption, bool restore) {
    return FindOrCreate(formClass, caption, restore, nullptr);
}

QWidget* FindShowForm(const TFormClass& formClass, const std::string& caption) {
    return FindOrCreateForm(formClass, caption, true);
}

bool ShowDialog(const TFormClass& formClass) {
    // The unique_ptr deletes the form on every return, whatever the result.
    std::unique_ptr<QWidget> form(formClass.Create ? formClass.Create() : nullptr);
    if (!form)
        return false;
    int result = 2; // cancel
    if (OnShowModalForm) {
        result = OnShowModalForm(*form);
    } else if (!Headless()) {
        if (auto* dialog = qobject_cast<QDialog*>(form.get())) {
            result = dialog->exec();
        } else {
            // Any other form runs modally until it is hidden; its result is its "ModalResult".
            form->setWindowModality(Qt::ApplicationModal);
            // Deleting on close would destroy the form while the unique_ptr still owns it.
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            QEventLoop loop;
            // Ends the local loop when the form is hidden; returning false lets the hide proceed
            // as usual.
            struct Closer : QObject {
                QEventLoop* Loop;
                bool eventFilter(QObject*, QEvent* e) override {
                    if (e->type() == QEvent::Hide)
                        Loop->quit();
                    return false;
                }
            } closer;
            closer.Loop = &loop;
            form->installEventFilter(&closer);
            form->show();
            loop.exec();
            form->removeEventFilter(&closer);
            // A form that never set "ModalResult" counts as cancelled (2).
            result = form->property("ModalResult").isValid() ? form->property("ModalResult").toInt() : 2;
        }
    }
    return result == 1 || result == 6;
}

QWidget* InstantiateForm(const TFormClass& formClass, QWidget*& reference) {
    // An existing reference is returned as it is, and nothing new is made.
    if (reference == nullptr && formClass.Create)
        reference = formClass.Create();
    return reference;
}

void SaveMDIChildren(QWidget* mainForm, TIniFile& ini) {
    SaveChildren(mainForm, TIniObject(ini));
}
void SaveMDIChildrenReg(QWidget* mainForm, TRegIniFile& reg) {
    SaveChildren(mainForm, TIniObject(reg));
}
void RestoreMDIChildren(QWidget* mainForm, TIniFile& ini) {
    RestoreChildren(mainForm, TIniObject(ini));
}
void RestoreMDIChildrenReg(QWidget* mainForm, TRegIniFile& reg) {
    RestoreChildren(mainForm, TIniObject(reg));
}

void SaveGridLayout(QTableView* grid, TIniFile& ini) {
    SaveGrid(grid, TIniObject(ini));
}
void SaveGridLayoutReg(QTableView* grid, TRegIniFile& reg) {
    SaveGrid(grid, TIniObject(reg));
}
void RestoreGridLayout(QTableView* grid, TIniFile& ini) {
    RestoreGrid(grid, TIniObject(ini));
}
void RestoreGridLayoutReg(QTableView* grid, TRegIniFile& reg) {
    RestoreGrid(grid, TIniObject(reg));
}

std::string GetUniqueFileNameInDir(const std::string& folder, const std::string& nameMask) {
    // The mask is a file name with one number in it ("%d", "%3d", "%.3d"; "%%" is a percent sign);
    // nothing else of a format is taken from it.
    static const std::regex piece("%%|%(\\.?)([0-9]{0,3})d|%");
    std::string prefix, suffix, spec;
    int numbers = 0;
    bool bad = false;
    std::size_t at = 0;
    for (auto it = std::sregex_iterator(nameMask.begin(), nameMask.end(), piece);
         it != std::sregex_iterator(); ++it) {
        // Text before the number collects in prefix, and text after it in suffix.
        std::string& text = numbers ? suffix : prefix;
        text += nameMask.substr(at, std::size_t(it->position()) - at);
        at = std::size_t(it->position() + it->length());
        if (it->str() == "%%") {
            text += '%';
        } else if (it->str() == "%" || ++numbers > 1) {
            bad = true;
        } else {
            spec = (*it)[1].str() + (*it)[2].str();
        }
    }
    (numbers ? suffix : prefix) += nameMask.substr(at);
    if (bad || numbers != 1)
        throw EConvertError("Format '" + nameMask + "' invalid or incompatible with argument");
    // "%3d" pads with spaces ("  7"), while "%.3d" pads with zeros ("007").
    const bool precision = !spec.empty() && spec[0] == '.';
    const std::string digits = precision ? spec.substr(1) : spec;
    const int width = digits.empty() ? 0 : std::stoi(digits);
    const std::string dir = IncludeTrailingPathDelimiter(folder.empty() ? "." : folder);
    // "log%.3d.txt" tries "log000.txt", then "log001.txt" and so on; a file or a folder of that
    // name makes a number taken.
    for (long long i = 0;; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, precision ? "%.*lld" : "%*lld", width, i);
        const std::string name = prefix + number + suffix;
        if (!FileExists(dir + name) && !DirectoryExists(dir + name))
            return name;
    }
}

void AppBroadcast(QEvent::Type message, int wParam, intptr_t lParam) {
    for (QWidget* form : ScreenForms()) {
        // The event is sent synchronously, so the stack object is finished with before the next
        // form.
        TBroadcastEvent event(message, wParam, lParam);
        QCoreApplication::sendEvent(form, &event);
    }
}

void AppTaskbarIcons(bool appOnly) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    // When no window is active, the first visible normal top-level window counts as the main one.
    QWidget* main = QApplication::activeWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (main == nullptr)
        for (QWidget* w : windows)
            if (w->isVisible() && w->windowType() == Qt::Window) {
                main = w;
                break;
            }
    for (QWidget* w : windows) {
        const Qt::WindowType type = w->windowType();
        // The property marks windows this function turned into tool windows, so only those are
        // turned back; the program's own tool windows are skipped.
        const bool ours = w->property("kxTaskbarHidden").toBool();
        if (type != Qt::Window && !(type == Qt::Tool && ours))
            continue;
        // A tool window has no entry of its own in the task bar.
        const bool hide = appOnly && w != main;
        // Skipped when the window already has the wanted flag.
        if (hide == (type == Qt::Tool))
            continue;
        const bool visible = w->isVisible();
        // Changing window flags hides the widget in Qt, so a window that was visible is shown
        // again.
        w->setWindowFlag(Qt::Tool, hide);
        w->setProperty("kxTaskbarHidden", hide);
        if (visible)
            w->show();
    }
    if (appOnly && main) {
        // Raised and activated last, after the other windows have moved out of the task bar.
        main->raise();
        main->activateWindow();
    }
}

} // namespace kx
