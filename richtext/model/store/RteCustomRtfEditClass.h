// The abstract base of the editor controls: the operations that rulers and toolbars call on an
// editor, and the control's link to an application's paragraph style collection. The text engine's
// store asks its owning control for that collection when it writes a style sheet.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/InputTypes.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <string>

namespace kx {

class TRteCustomStyleCollection;
class TStream;

// What a toolbar or ruler reports to its editor: a selection box's new value (font name, size,
// colours, page, paragraph, paragraph colour, alignment, style name) or an icon that went down
// (rtetIconSel) or came up (rtetIconDeSel). The editor sets it to rtetNone once it took the report.
enum TRteSelNr : std::uint8_t {
    rtetNone,
    rtetName,
    rtetSize,
    rtetColor,
    rtetBkColor,
    rtetTyp,
    rtetIconSel,
    rtetIconDeSel,
    rtetPage,
    rtetParagraph,
    rtetParColor,
    rtetParAlign,
    rtetStyleNames,
};

class TRteCustomRtfEditClass : public TComponent {
    Q_OBJECT
public:
    explicit TRteCustomRtfEditClass(TComponent* owner = nullptr);
    // Leaves the linked collection's list of controls.
    ~TRteCustomRtfEditClass() override;

    // ---- what rulers and toolbars call ---------------------------------------------------------------
    // A toolbar's or another box's input: the focus, the cursor to the end or to the position, then
    // the character typed unless 0.
    virtual void _SetFocusAndInput(bool atEnd, int position, char32_t ch) = 0;
    // The document (the rectangle is not used) into the stream; cleared afterwards when asked.
    virtual void _SaveRectToStream(const TRect& rect, TStream& stream, bool clear) = 0;
    // An icon of a group (a multiple of 256) went down or came up; text and extra are not used.
    virtual void OnToolBarIconSelection(TComponent* sender, TRteSelNr& selection, const std::string& text,
                                        int group, int number, int extra) = 0;
    // A selection box of the toolbar took a new text or value.
    virtual void OnToolBarSelection(TComponent* sender, TRteSelNr& selection, const std::string& text,
                                    int value) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    // The window's size and canvas follow the control.
    virtual void ResizeWin() = 0;
    // Shows the writing attribute and paragraph in the rulers and toolbars; nothing here.
    virtual void SetFocusValues(bool /*always*/) {}

    // ---- the style collection ------------------------------------------------------------------------
    // The application's paragraph styles; nil (the default) when none is linked. Not owned.
    TRteCustomStyleCollection* RteStyleCollection() const { return FStyleCollection; }
    // Leaves the old collection's list of controls and joins the new one's (nil unlinks); the link
    // ends by itself when the collection is freed.
    void SetStyleCollection(TRteCustomStyleCollection* collection);

    // ---- mouse ---------------------------------------------------------------------------------------
    // The window's mouse handling; nothing is added at this level.
    virtual void MouseDown(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {}
    virtual void MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {}
    virtual void MouseMove(TShiftState /*shift*/, int /*x*/, int /*y*/) {}

protected:
    // A linked collection that is freed is forgotten.
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TRteCustomStyleCollection;
    TRteCustomStyleCollection* FStyleCollection = nullptr;
};

} // namespace kx
