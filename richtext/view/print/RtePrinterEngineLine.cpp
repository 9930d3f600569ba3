// One-line printing: a stretch of the text copied into a private one-line paragraph, measured at a
// zoom on any canvas and painted into a rectangle.
#include "richtext/view/print/RtePrinterEngine.h"

#include "richtext/model/store/ValueScope.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>

namespace kx {

void TRtePrinterEngine::Initialize(TCanvas* canvas, int pos, int count, int zoom) {
    if (!Memo || !canvas)
        return;
    TRteRTFTextInput& m = *Memo;
    // A zero zoom takes the text engine's current zoom.
    if (zoom == 0)
        zoom = m.Zooming;
    // The previous cached paragraph is released before a new one replaces it.
    if (FLinePar) {
        TParagraph* p = FLinePar;
        m.FreeParagraphData(p);
        FLinePar = nullptr;
    }
    TParagraph* par = nullptr;
    m.NewParagraph(par, std::max(count, 1));
    FLinePar = par;
    TLine* line = par->FirstLine;
    // The characters from pos on; a paragraph end inside becomes a blank while two characters remain.
    int flat = 0, taken = 0;
    std::vector<char32_t> chars;
    std::vector<TAttr> attrs;
    for (TParagraph* p = m.FirstPar; p && taken < count; p = p->Next)
        for (TLine* l = p->FirstLine; l && taken < count; l = l->Next) {
            // The last line of a paragraph counts one more position, the paragraph end; flat
            // counts positions across the whole text.
            const int len = l->Len + (l->Next ? 0 : 1);
            for (int i = 0; i < len && taken < count; ++i, ++flat) {
                if (flat < pos)
                    continue;
                const bool end = i >= l->Len;
                // With fewer than two characters still wanted, the paragraph end is not taken, and
                // the loop goes on with the next paragraph.
                if (end && count - taken < 2)
                    break;
                chars.push_back(end ? U' ' : l->Chars[std::size_t(i)]);
                attrs.push_back(l->HasAttrs() ? l->Attrs[std::size_t(std::min(i, l->Len - 1 < 0 ? 0 : i))]
                                              : m.ActAttr);
                ++taken;
            }
        }
    // Room for the characters plus two positions, one of them the terminator written below.
    m.ReAllocLine(line, int(chars.size()) + 2);
    // Every position first gets the current attribute, so positions past the copied ones still
    // hold a valid one.
    line->Attrs.assign(std::size_t(line->Capacity), m.ActAttr);
    std::copy(chars.begin(), chars.end(), line->Chars.begin());
    std::copy(attrs.begin(), attrs.end(), line->Attrs.begin());
    line->Len = std::uint16_t(chars.size());
    line->Chars[line->Len] = 0;

    // Every character's width in its font, and the line's height and base line, at the zoom.
    TCanvas* saved = m.Canvas();
    const TRtePaintMode savedMode = m.PaintMode;
    m.SetCanvas(canvas);
    m.PaintMode = TRtePaintMode{prOnlyPaintLine};
    int width = 0, height = 0, base = 0;
    // Example: a character 10 pixels wide at a zoom of 150 gets a width of 15. The line's height
    // and base line are the largest over its characters.
    for (int i = 0; i < line->Len; ++i) {
        TAttr& a = line->Attrs[std::size_t(i)];
        m.SetGlobalVar(a);
        const TRteFontCacheEntry& f = m.FontCacheEntry();
        a.Width = std::int16_t(MulDiv(m.FontCharWidth(line->Chars[std::size_t(i)]), zoom, 100));
        a.Height = std::int16_t(MulDiv(f.LineHeight, zoom, 100));
        a.Base = std::int16_t(MulDiv(f.Base, zoom, 100));
        width += a.Width;
        height = std::max<int>(height, a.Height);
        base = std::max<int>(base, a.Base);
    }
    line->Height = std::uint16_t(height);
    line->Base = std::uint16_t(base);
    m.PaintMode = TRtePaintMode{prWait};
    m.SetCanvas(saved);
    m.PaintMode = savedMode;
    // These values key the cache that MeasureLine checks.
    FLineCanvas = canvas;
    FLinePos = pos;
    FLineCount = count;
    FLineWidth = width;
    FLineZoom = zoom;
}

int TRtePrinterEngine::MeasureLine(TCanvas* canvas, int pos, int count, int zoom, TRect& rect) {
    // A zero zoom accepts whatever zoom the cache was built with; any other change of canvas,
    // position or count rebuilds it.
    if (canvas != FLineCanvas || pos != FLinePos || count != FLineCount || !FLinePar ||
        (zoom != 0 && zoom != FLineZoom))
        Initialize(canvas, pos, count, zoom);
    // If the cache could not be built, the rectangle is left as it is and its left edge is
    // returned.
    if (!FLinePar)
        return rect.Left;
    rect.Bottom = rect.Top + FLinePar->FirstLine->Height;
    rect.Right = rect.Left + FLineWidth;
    return rect.Right;
}

void TRtePrinterEngine::PaintLine(TCanvas* canvas, int pos, int count, int zoom, const TRect& rect) {
    TRect r = rect;
    // This call rebuilds the cache when needed; the clip below uses the caller's rectangle.
    MeasureLine(canvas, pos, count, zoom, r);
    if (!Memo || !FLinePar || !canvas)
        return;
    TRteRTFTextInput& m = *Memo;
    TLine* line = FLinePar->FirstLine;
    TCanvas* saved = m.Canvas();
    const TRtePaintMode savedMode = m.PaintMode;
    const int savedScrollX = m.ScrollX, savedScrollY = m.ScrollY;
    const int savedTextWidth = m.TextWidth;
    const bool savedPrinting = m.Printing;
    const int savedX = m.Header()->XPixelsPerInch, savedY = m.Header()->YPixelsPerInch;
    m.PaintMode = TRtePaintMode{prWait};
    m.SetCanvas(canvas);
    // The zoom takes effect here, through the header's pixels per inch at the zoom; the values are
    // put back after painting.
    m.Header()->XPixelsPerInch = MulDiv(canvas->GetDeviceCaps(LOGPIXELSX), FLineZoom, 100);
    m.Header()->YPixelsPerInch = MulDiv(canvas->GetDeviceCaps(LOGPIXELSY), FLineZoom, 100);
    m.TextWidth = rect.Width();
    m.ScrollX = m.ScrollY = 0;
    m.Printing = true;
    m.PaintMode = TRtePaintMode{prOnlyPaintLine,     prTransparent,           prIgnoreZooming,
                                prIgnoreFitToWindow, prIgnoreParagraphFormat, prIgnoreHeight};
    // Clipped to the rectangle, with the origin moved to its corner, so the line painted at Y = 0
    // lands inside it.
    canvas->IntersectClipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    canvas->SetViewportOrgEx(rect.Left, rect.Top);
    line->Y = 0;
    m.Paint_line(FLinePar, line);
    canvas->SetViewportOrgEx(0, 0);
    // The clip and the origin are reset before the engine's own state is restored.
    canvas->SelectClipRgn(nullptr);
    m.PaintMode = TRtePaintMode{prWait};
    m.Printing = savedPrinting;
    m.Header()->XPixelsPerInch = savedX;
    m.Header()->YPixelsPerInch = savedY;
    m.TextWidth = savedTextWidth;
    m.ScrollX = savedScrollX;
    m.ScrollY = savedScrollY;
    m.SetCanvas(saved);
    m.PaintMode = savedMode;
    if (Owner)
        Owner->ResizeWin();
}

} // namespace kx
