// A toolbar and a ruler that record what the rich-text control tells them, for the suites of the
// control's links and toolbar commands.
#pragma once

#include "richtext/view/periphery/RteBasicRuler.h"
#include "richtext/view/periphery/RteCustomToolCtrl.h"

#include <map>
#include <string>
#include <vector>

namespace kx::test {

// Icons are recorded by group + number.
class TIconToolBar : public TRteCustomToolCtrl {
public:
    using TRteCustomToolCtrl::TRteCustomToolCtrl;
    void SetFPPaletteEntries(const TRteColorEntry* entries) override { PaletteEntries = entries; }
    void SelectIcon(int, int group, int number) override { Down[group + number] = true; }
    void DeselectIcon(int, int group, int number) override { Down[group + number] = false; }
    void EnableIcon(int, int group, int number, bool enabled) override { Enabled[group + number] = enabled; }
    void UpdateSelection(int kind, const std::string& text, int value) override {
        Boxes[kind] = text.empty() ? std::to_string(value) : text;
    }
    void PerformAll() override {}
    // Whether the icon was last shown down (true), up (false) or not at all (missing).
    bool ShownUp(int icon) const { return Down.count(icon) && !Down.at(icon); }
    bool ShownDown(int icon) const { return Down.count(icon) && Down.at(icon); }

    std::map<int, bool> Down, Enabled;
    std::map<int, std::string> Boxes;
};

// Every call, as a line: "SetRtfEdit", "SetResolution 96", "SetIndent 0 720 0 0", "SetXOffset 12",
// "UpdateIntervall", "SetVPageStart 0 100", "Invalidate", "Repaint".
class TLogRuler : public TRteBasicRulerType {
public:
    using TRteBasicRulerType::TRteBasicRulerType;
    void SetRtfEdit(TRteCustomRichText* editor) override {
        Linked = editor;
        Log.push_back("SetRtfEdit");
    }
    void SetResolution(int ppi) override { Log.push_back("SetResolution " + std::to_string(ppi)); }
    void SetIndent(int first, int left, int right, int table) override {
        Log.push_back("SetIndent " + std::to_string(first) + " " + std::to_string(left) + " " +
                      std::to_string(right) + " " + std::to_string(table));
    }
    void SetXOffset(int x) override {
        XOffset = x;
        Log.push_back("SetXOffset " + std::to_string(x));
    }
    void UpdateIntervall() override { Log.push_back("UpdateIntervall"); }
    void SetVPageStart(int top, int bottom) override {
        PageTop = top;
        PageBottom = bottom;
        Log.push_back("SetVPageStart " + std::to_string(top) + " " + std::to_string(bottom));
    }
    void Invalidate() override { Log.push_back("Invalidate"); }
    void Repaint() override { Log.push_back("Repaint"); }

    bool Logged(const std::string& line) const {
        for (const std::string& l : Log)
            if (l == line)
                return true;
        return false;
    }
    // The last line that starts with the prefix, or "".
    std::string Last(const std::string& prefix) const {
        for (auto it = Log.rbegin(); it != Log.rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return *it;
        return {};
    }

    TRteCustomRichText* Linked = nullptr;
    std::vector<std::string> Log;
    int XOffset = 0, PageTop = 0, PageBottom = 0;
};

} // namespace kx::test
