// The interface of a toolbar an application may link to the rich-text control: a custom control
// (RteCompanionControl.h) whose icons, boxes, drawing and user interaction are the concrete
// toolbar's. The program has none of its own; the control and its attribute facade talk to
// whatever implements it (the link may be nil), and the toolbar reports the user's actions through
// the control's OnToolBarSelection and OnToolBarIconSelection.
//
// Toolbar icons are addressed by a group (a multiple of 256 below 4096) and a number in the group;
// the selection boxes by a kind (1 font name, 2 size, 3 colour, 4 background colour, 10 paragraph
// colour, 11 alignment, 12 style name).
#pragma once

#include "richtext/view/periphery/RteCompanionControl.h"

#include <functional>
#include <string>

namespace kx {

class TRteCustomRichText;
struct TRteColorEntry;

class TRteCustomToolCtrl : public TRteCompanionControl {
    Q_OBJECT
public:
    explicit TRteCustomToolCtrl(TComponent* owner = nullptr) : TRteCompanionControl(owner) {}

    // The linked editor (RTFEditChanged is told); nil unlinks.
    virtual void SetRTFedit(TRteCustomRichText* editor) {
        Editor = editor;
        if (RTFEditChanged)
            RTFEditChanged(this);
    }
    // The document's colour table (256 entries), or nil; a toolbar keeps it in PaletteEntries.
    virtual void SetFPPaletteEntries(const TRteColorEntry* entries) = 0;
    virtual void SelectIcon(int reserved, int group, int number) = 0;
    virtual void UpdateEnabledState() {}
    virtual void SetPreviewButtons() {}
    virtual void DeselectIcon(int reserved, int group, int number) = 0;
    virtual void EnableIcon(int reserved, int group, int number, bool enabled) = 0;
    virtual void UpdateSelection(int kind, const std::string& text, int value) = 0;
    virtual void PerformAll() = 0;

    // Fills a colour box (a QComboBox sender) as it drops down: one item for each colour of the
    // palette below 16 or in use, its text and its data the colour's index. Without a palette, or
    // for another sender, nothing happens.
    void OnColorDropDown(QObject* sender);

    TRteCustomRichText* Editor = nullptr;
    // The colour table the toolbar shows; nil when it has none.
    const TRteColorEntry* PaletteEntries = nullptr;
    // The editors linked to the toolbar.
    int UseCount = 0;
    std::function<void(TComponent* sender)> RTFEditChanged;
};

} // namespace kx
