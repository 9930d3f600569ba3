// Raised and sunken frames in the document's and the device's colours.
#include "html/document/RaisedRect.h"

#include "html/document/SectionList.h"
#include "html/styles/HtmlDrawing.h"
#include "html/text/HtmlUtil.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>

namespace kx {

void RaisedRect(const TSectionList& sectionList, TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised,
                int w) {
    TColor light = clBtnHighlight, dark = clBtnShadow;
    // When printing in black only on a monochrome device, both edges are black.
    if (sectionList.Printing && sectionList.PrintMonoBlack && MonochromeDevice(canvas)) {
        light = clBlack;
        dark = clBlack;
    } else {
        const TColor bg = sectionList.Background;
        // The top byte of the colour is masked off. The system window colour counts as white when
        // that colour is white. On a white background, or whenever printing, the light edge
        // becomes silver.
        const bool whiteBackground = (bg & 0xFFFFFF) == 0xFFFFFF ||
                                     (bg == clWindow && (GetSysColor(COLOR_WINDOW) & 0xFFFFFF) == 0xFFFFFF);
        if (sectionList.Printing || whiteBackground)
            light = clSilver;
    }
    RaisedRectColor(sectionList, canvas, x1, y1, x2, y2, light, dark, raised, w);
}

void RaisedRectColor(const TSectionList& /*sectionList*/, TCanvas& canvas, int x1, int y1, int x2, int y2,
                     TColor light, TColor dark, bool raised, int w) {
    // A one-pixel frame is drawn light on the left and top and dark on the right and bottom when
    // raised, and the other way round when sunken. The vertical span is first kept within
    // -200..5000.
    if (w == 1) {
        y1 = std::max(y1, -200);
        y2 = std::min(y2, 5000);
        const TPen saved = canvas.Pen;
        canvas.Pen.SetStyle(psSolid);
        canvas.Pen.SetWidth(1);
        canvas.Pen.SetColor(raised ? light : dark);
        canvas.MoveTo(x1, y2);
        canvas.LineTo(x1, y1);
        canvas.LineTo(x2, y1);
        canvas.Pen.SetColor(raised ? dark : light);
        canvas.LineTo(x2, y2);
        canvas.LineTo(x1, y2);
        canvas.Pen = saved;
        return;
    }
    const htColorArray colors =
        raised ? htColors(light, light, dark, dark) : htColors(dark, dark, light, light);
    // Wider frames fill the ring between the two rectangles. For x1 10 and w 3, the outer left is
    // 8 and the inner left is 11, so the left band covers 8 to 10.
    DrawBorder(canvas, TRect{x1 - w + 1, y1 - w + 1, x2 + w, y2 + w}, TRect{x1 + 1, y1 + 1, x2, y2}, colors,
               htStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone, false);
}

} // namespace kx
