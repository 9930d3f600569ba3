// The input level's own part: construction, clearing and loading, the beep of a refused key, and
// the view geometry: sizes, zooming, resolution and paint mode.
#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/store/ValueScope.h"

#include "platform/core/Application.h"

#include <algorithm>

namespace kx {

TRteRTFTextInput::TRteRTFTextInput(TComponent* owner)
    : TRteRTFTextPaint(owner), FDefaultFont(std::make_unique<TRteFont>()),
      FTextFont(std::make_unique<TRteFont>()) {
    FDefaultFont->Clear();
    FTextFont->Clear();
    // Linked only now, so that neither Clear touched the current attribute.
    FTextFont->Link(this);
}

TRteRTFTextInput::~TRteRTFTextInput() {
    // The text font is unlinked from the engine before the unique_ptr members free it.
    FTextFont->Link(nullptr);
}

// ---- document ---------------------------------------------------------------------------------------

void TRteRTFTextInput::MessageBeep() {
    SystemBeep();
}

// After the base clear, the selection, scrolling, hot text and merge cache go back to their empty
// states. The cursor lands at position 0 of the first paragraph's first line, or on nil when the
// text has no paragraph.
void TRteRTFTextInput::Clear() {
    TRteRTFTextPaint::Clear();
    SelPar1 = SelPar2 = nullptr;
    SelLine1 = SelLine2 = nullptr;
    SelPos1 = SelPos2 = 0;
    ScrollY = 0;
    CursorX = CursorY = 0;
    MergeTableCache = -1;
    MergeTables.clear();
    SelExtending = false;
    HotPar = nullptr;
    HotStyle = -1;
    SaveForUndoPar = nullptr;
    CPPar = FirstPar;
    CPLine = FirstPar ? FirstPar->FirstLine : nullptr;
    CPPos = 0;
    // The default font becomes the current attribute, so a cleared text types in it.
    ApplyFont(*FDefaultFont);
}

// Only font, size, style and colours of ActAttr change. A missing colour, or one with no match in
// the colour table, becomes index 0.
void TRteRTFTextInput::ApplyFont(TRteFont& font) {
    TTextHeader& h = *Header();
    TAttr& a = ActAttr;
    a.Font = std::uint8_t(h.AddFontNameCharset(font.GetName(), -1));
    a.Size = std::uint8_t(std::clamp(font.GetSize(), 0, 255));
    a.Style = font.GetStyle();
    const TColor color = font.GetColor();
    int index = -1;
    if (color == RteNoColor || !h.FindMatchingColor(color, Use256Colors, true, index))
        index = 0;
    // In 16-colour mode TextColorNo packs the text colour in its low nibble and the background in
    // its high nibble: 0x3A with index 5 gives 0x35.
    a.TextColorNo = std::uint8_t(Use256Colors ? index : ((a.TextColorNo & 0xF0) | (index & 0x0F)));
    const TColor back = font.GetBKColor();
    // The background changes only when the font uses one and it matches; continuing the example
    // above, index 2 turns 0x35 into 0x25.
    if (font.UseBKColor && back != RteNoColor && h.FindMatchingColor(back, Use256Colors, true, index)) {
        if (Use256Colors)
            a.BKColorNo = std::uint8_t(index);
        else
            a.TextColorNo = std::uint8_t((a.TextColorNo & 0x0F) | ((index & 0x0F) << 4));
    }
}

void TRteRTFTextInput::Assign(TRteRTFText* source) {
    TRteRTFTextPaint::Assign(source);
    ShowCursor();
    RePaint();
}

void TRteRTFTextInput::LoadFromStreamWithReader(TStream* stream, TRteCustomTextReader* reader) {
    TRteRTFTextPaint::LoadFromStreamWithReader(stream, reader);
    GetCharAttr();
}

void TRteRTFTextInput::ShowCursor() {
    TRteRTFTextPaint::ShowCursor();
}

bool TRteRTFTextInput::GetCharAttr() {
    // The hook is skipped for an empty text, while painting waits and during an update lock; the
    // result is the emptiness either way.
    const bool empty = Empty();
    if (!empty && !PaintMode.Has(prWait) && !UpdateLock && CharAttrHook)
        CharAttrHook();
    return empty;
}

int TRteRTFTextInput::Set_TopOffset(TParagraph* par) {
    if (!PageBreakHook)
        return TRteRTFTextPaint::Set_TopOffset(par);
    // The hook brackets the base layout with true and false, and the height the base layout
    // returns is passed through unchanged.
    PageBreakHook(this, true);
    const int height = TRteRTFTextPaint::Set_TopOffset(par);
    PageBreakHook(this, false);
    return height;
}

// ---- view geometry ------------------------------------------------------------------------------------

void TRteRTFTextInput::SetLogHeight(int h) {
    if (h == LogHeight)
        return;
    LogHeight = h;
    // In twips mode, SetScreenHeight recomputes LogHeight from the converted pixel value, so the
    // stored value is h after a round trip through screen units.
    SetScreenHeight(TwipsMode ? TwipToScreen(h) : h);
}

void TRteRTFTextInput::SetScreenHeight(int h) {
    // There is no early return here, so calling this with the current height recomputes LogHeight
    // for the present mode.
    ScreenHeight = h;
    LogHeight = TwipsMode ? ScreenToTwip(h) : h;
}

void TRteRTFTextInput::SetScreenWidth(int w) {
    if (w == ScreenWidth)
        return;
    ScreenWidth = w;
    SetLogWidth(TwipsMode ? ScreenToTwip(w) : w);
    UpdatePageInfo(false);
}

void TRteRTFTextInput::SetLogWidth(int w) {
    // With word wrap on and the layout width differing from LogWidth, the same width still relays
    // the text.
    const bool pending = WordWrap && !PaintMode.Has(prIgnoreFitToWindow) && LayoutWidthPixels != LogWidth;
    if (w == LogWidth && !pending)
        return;
    ScreenWidth = TwipsMode ? TwipToScreen(w) : w;
    LogWidth = w;
    if (WordWrap && !PaintMode.Has(prIgnoreFitToWindow))
        UpdatePageInfo(false);
    else
        Set_TopOffset(nullptr);
    // Once the text fits the window, a view scrolled left (negative ScrollX) is scrolled back.
    if (LogWidth >= TextWidth && ScrollX < 0)
        scroll_right(-ScrollX);
}

void TRteRTFTextInput::SetFitToWindowHorz(bool on) {
    // The call is skipped when the wrap state is unchanged and either wrap is off or the text
    // already has the window width.
    if (on == WordWrap && (!WordWrap || TextWidth == LogWidth))
        return;
    WordWrap = on;
    if (!PaintMode.Has(prIgnoreFitToWindow))
        ScrollX = 0;
    UpdatePageInfo(true);
}

void TRteRTFTextInput::SetZooming(int z) {
    // A zoom below 1 is refused.
    if (z < 1 || z == Zooming)
        return;
    {
        // UpdateLock is set for the resolution update, which suppresses attribute notifications
        // and re-measuring.
        TValueScope<bool> lock(UpdateLock, true);
        Zooming = z;
        UpdateResolution();
    }
    Header()->UpdatePageInfo();
    ShowCursor();
    RePaint();
}

void TRteRTFTextInput::SetResizing(int r) {
    // A factor below 1 is refused; a change empties the font cache because cached measures depend
    // on it.
    if (r < 1 || r == Resizing)
        return;
    Resizing = r;
    ClearFontCache();
    ReformatAll();
    RePaint();
}

void TRteRTFTextInput::SetScreenResMode(TRteScreenResMode m) {
    if (m == GetScreenResMode())
        return;
    // Twips mode lays out, measures and stores everything at 1440 units per inch; screen mode
    // gives the header the screen's pixels per inch.
    if (m == rm1440) {
        LayoutRes = EffectiveRes = TwipsRes = 1440;
        TwipsMode = true;
    } else {
        TwipsMode = false;
        Header()->XPixelsPerInch = Header()->YPixelsPerInch = ScreenPPI;
    }
    // This recomputes LogHeight for the new mode before the canvas and layout are rebuilt.
    SetScreenHeight(ScreenHeight);
    SetScreenWidth(ScreenWidth);
    CanvasInit();
    ReformatAll();
    MoveObjects();
    RePaint();
}

void TRteRTFTextInput::SetPaintMode(TRtePaintMode mode) {
    // Leaving prWait counts as resuming. Switching prIgnoreZooming on matters only when the zoom
    // is not 100.
    const bool resume = PaintMode.Has(prWait) && !mode.Has(prWait);
    const bool unzoom = !PaintMode.Has(prIgnoreZooming) && mode.Has(prIgnoreZooming) && Zooming != 100;
    PaintMode = mode;
    if (resume) {
        // The canvas is measured again.
        Header()->XPixelsPerInch = Header()->YPixelsPerInch = 0;
        CanvasInit();
        UpdatePageInfo(true);
    } else if (unzoom) {
        ReformatAll();
    }
    if (!mode.Has(prWait))
        RePaint();
}

int TRteRTFTextInput::GetXPixelsPerInch() const {
    return Header()->XPixelsPerInch;
}

int TRteRTFTextInput::GetYPixelsPerInch() const {
    return Header()->YPixelsPerInch;
}

void TRteRTFTextInput::SetXPixelsPerInch(int x) {
    // Values of 0 or below, and unchanged values, are ignored.
    if (x > 0 && x != Header()->XPixelsPerInch)
        SetXYPixelsPerInch(x, Header()->YPixelsPerInch);
}

void TRteRTFTextInput::SetYPixelsPerInch(int y) {
    if (y > 0 && y != Header()->YPixelsPerInch)
        SetXYPixelsPerInch(Header()->XPixelsPerInch, y);
}

void TRteRTFTextInput::UpdateZooming() {
    // This works only in twips mode with no update lock and no wait; every paragraph is then
    // initialized again.
    if (!TwipsMode || UpdateLock || PaintMode.Has(prWait))
        return;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        InitializePar(p);
}

} // namespace kx
