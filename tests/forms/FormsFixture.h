// The configuration windows in this process, headless, against the private scheduler (their
// printer boxes list its printers), in a world of their own: program folder, per-user settings and
// CUPS user settings in a temporary folder. Every box and modal run is answered by the test.
#pragma once

#include "../server/ServerFixture.h"
#include "forms/FormDialogs.h"
#include "server/DynString.h"
#include "server/SettingsLL.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

struct Shown {
    std::string Text;
    std::string Title;
};

class FormsCups : public CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::vector<Shown> Messages;
    std::vector<Shown> Questions;
    bool Answer = true;

    // Boxes are recorded; questions get Answer; modal runs call the handler (Cancel without one).
    TFormDialogs Dialogs(std::function<int(QDialog&)> modal = {}) {
        TFormDialogs d;
        d.OnMessage = [this](const std::string& text, const std::string& title, QMessageBox::Icon) {
            Messages.push_back({text, title});
        };
        d.OnConfirm = [this](const std::string& text, const std::string& title) {
            Questions.push_back({text, title});
            return Answer;
        };
        d.OnShowModal = modal ? modal : [](QDialog&) { return mrCancel; };
        d.OnHelp = [](int) {};
        return d;
    }

    static std::map<int, std::string> FieldsOf(SettingsLLEntry& entry) {
        std::map<int, std::string> fields;
        DynString value;
        int number = 0;
        entry.Fields().Rewind();
        while (entry.Fields().NextField(number, value))
            fields[number] = value.Str();
        return fields;
    }
    static std::vector<int> FieldOrder(SettingsLLEntry& entry) {
        std::vector<int> order;
        DynString value;
        int number = 0;
        entry.Fields().Rewind();
        while (entry.Fields().NextField(number, value))
            order.push_back(number);
        return order;
    }
    static std::unique_ptr<SettingsLLEntry> Entry(const std::map<int, std::string>& fields) {
        auto entry = std::make_unique<SettingsLLEntry>();
        for (const auto& [number, value] : fields)
            entry->SetField(number, value.c_str());
        return entry;
    }
    static std::string Name(SettingsLLEntry& entry) {
        DynString value;
        return entry.GetField(sfName, value);
    }

    // A left-button click as the user makes it, through the widget's own mouse handling, near the
    // left edge (where a check box or radio button has its mark).
    static void Click(QWidget* widget) {
        const QPointF at(std::min(8, widget->width() / 2), widget->height() / 2.0);
        const QPointF global = widget->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
};

} // namespace kx::test
