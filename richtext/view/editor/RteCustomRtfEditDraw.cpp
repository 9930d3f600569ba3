// The editor control drawing its document's lines onto another canvas (a report, a label, a page
// of the program's own), line by line from an index, within an end index and a height, so that a
// caller can spread the text over several places; and the mapping helpers such a caller needs.
// Only an engine that works in twips can draw elsewhere: its layout does not depend on the device.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/store/RteStrings.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>

namespace kx {

namespace {

// The line with the index over the whole text; false when there is none.
bool LineAt(TRteRTFTextInput& m, int index, TParagraph*& par, TLine*& line) {
    if (index < 0)
        return false;
    int n = 0;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next, ++n)
            if (n == index) {
                par = p;
                line = l;
                return true;
            }
    return false;
}

void NextLine(TParagraph*& par, TLine*& line) {
    line = line->Next;
    if (!line) {
        par = par->Next;
        line = par ? par->FirstLine : nullptr;
    }
}

} // namespace

int TRteCustomRtfEdit::Draw(TCanvas& canvas, int x, int y, int startLine, int endLine, int maxHeight) {
    TRteRTFTextInput& m = *Memo();
    if (!m.TwipsMode)
        throw Exception(RteString(56528) + GetName());
    if (m.Busy || m.LayoutBusy || m.ReformatBusy || m.ReformatLock)
        return 0;
    HandleNeeded();

    // What drawing changes in the engine comes back on every way out.
    struct TRestore {
        TRteRTFTextInput& M;
        TCanvas& Target;
        TCanvas* Canvas = M.Canvas();
        TCanvas* PrintingCanvas = M.PrintingCanvas;
        bool Printing = M.Printing;
        int ScrollX = M.ScrollX, ScrollY = M.ScrollY;
        int ViewLeft = M.ViewLeft, ViewTop = M.ViewTop;
        TPoint Origin = M.PageOrigin;
        TRtePaintMode Mode = M.PaintMode;
        int Zoom = M.Zooming;
        bool Foreign = M.ForeignCanvas;
        bool Clip = M.ClipOn;
        ~TRestore() {
            Target.SetMapMode(MM_TEXT);
            Target.SetViewportOrgEx(0, 0);
            Target.SetTextAlign(0);
            M.PaintMode = TRtePaintMode{prWait};
            M.Zooming = Zoom;
            M.Printing = Printing;
            M.PrintingCanvas = PrintingCanvas;
            M.UpdateResolution();
            M.SetCanvas(Canvas);
            M.ScrollX = ScrollX;
            M.ScrollY = ScrollY;
            M.ViewLeft = ViewLeft;
            M.ViewTop = ViewTop;
            M.PageOrigin = Origin;
            M.ForeignCanvas = Foreign;
            M.ClipOn = Clip;
            M.PaintMode = Mode;
        }
    } restore{m, canvas};

    m.PaintMode = TRtePaintMode{prWait};
    m.SetCanvas(&canvas);
    m.ForeignCanvas = true;
    // The window's clip rectangle has nothing to do with the canvas drawn on.
    m.ClipOn = false;
    m.Zooming = 100;
    m.Printing = true;
    m.PrintingCanvas = &canvas;
    m.ViewLeft = m.ViewTop = 0;
    m.ScrollX = 0;
    m.UpdateResolution();
    m.PageOrigin = TPoint{MulDiv(x, canvas.GetDeviceCaps(LOGPIXELSX), 1440),
                          MulDiv(y, canvas.GetDeviceCaps(LOGPIXELSY), 1440)};
    m.PaintMode =
        TRtePaintMode{prOnlyPaintLine,    prHideAutoNewPage,    prHideManualPage, prIgnoreLeftOffset,
                      prIgnoreSelections, prWhiteIsTransparent, prUsePaper};
    m.SetCompatibleViewport(canvas);

    TParagraph* par = nullptr;
    TLine* line = nullptr;
    if (!LineAt(m, startLine, par, line))
        return -1;
    const int top = line->Y;
    m.ScrollY = top;
    int index = startLine;
    FDrawHeight = 0;
    for (bool first = true; par && line; first = false) {
        if (endLine > 0 && index >= endLine)
            break;
        // The first line is always drawn, so that a caller going on from the result moves on.
        if (!first && maxHeight > 0 && line->Y + line->Height - top > maxHeight)
            break;
        m.Paint_line(par, line);
        FDrawHeight = line->Y + line->Height - top;
        NextLine(par, line);
        ++index;
    }
    m.PaintObjStack(nullptr, true);
    return par && line ? index : 0;
}

int TRteCustomRtfEdit::DrawWidth() {
    TRteRTFTextInput& m = *Memo();
    int width = 0;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            width = std::max(width, m.Get_lX_from_Cp(p, l, l->Len));
    return width;
}

void TRteCustomRtfEdit::SetCompatibleViewport(TCanvas& canvas) {
    Memo()->SetCompatibleViewport(canvas);
}

void TRteCustomRtfEdit::SetNormalViewport(TCanvas& canvas) {
    Memo()->SetNormalViewPort(canvas);
}

int TRteCustomRtfEdit::GetCompatibleFontSize(int size) const {
    return -(size * 1440 / std::max(Memo()->ScreenPPI, 1));
}

void TRteCustomRtfEdit::SetCompatibleFontSize(TCanvas& canvas, int size) {
    const int height = GetCompatibleFontSize(size);
    if (canvas.Font.Height() != height)
        canvas.Font.SetHeight(height);
}

} // namespace kx
