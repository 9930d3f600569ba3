// The paint level's own part: construction, the canvas and its resolution, the double buffer, the
// page information and the texts of a paragraph.
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "richtext/model/reading/RteEngineClasses.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QString>
#include <algorithm>

namespace kx {

const char* const ZERozivVersion = "3.12";
const int ZERozivDataVersion = 307;

// Function-local static: built on first call and shared by every caller in the process until exit.
TBitmap& RteDoubleBuffer() {
    static TBitmap buffer;
    return buffer;
}

TRteRTFTextPaint::TRteRTFTextPaint(TComponent* owner) : TRteRTFTextIo(owner) {
    // The view's engines load and save through the engine's own readers and writers.
    RteRegisterEngineClasses();
    // The lambda captures this, which is why the destructor clears the callback before the layer
    // goes away.
    Header()->OnPageInfoChanged = [this](bool changed) { UpdatePageInfo(changed); };
    BackgroundColor = clWindow;
    // Starts at the unzoomed screen resolution until UpdateResolution runs.
    ZoomedScreenRes = ScreenPPI;
}

TRteRTFTextPaint::~TRteRTFTextPaint() {
    // The header must not call back into a layer that is going.
    Header()->OnPageInfoChanged = nullptr;
    FCaret.reset();
}

// ---- canvas and resolution -----------------------------------------------------------------------------

void TRteRTFTextPaint::SetCanvas(TCanvas* canvas) {
    // The same canvas again returns early, so the font cache is neither cleared nor rebuilt.
    if (canvas == FCanvas)
        return;
    FCanvas = canvas;
    // A nil canvas replaces every paint mode bit with prWait alone.
    if (canvas)
        CanvasInit();
    else
        PaintMode = TRtePaintMode{prWait};
}

void TRteRTFTextPaint::SetReferenceCanvas(TCanvas* canvas, double widthFactor, double heightFactor) {
    FReferenceCanvas = canvas;
    FReferenceWidthFactor = widthFactor;
    FReferenceHeightFactor = heightFactor;
    // Cached widths were measured on the old device or factors, so they are dropped.
    ClearFontCache();
}

void TRteRTFTextPaint::SetTextMeasure(TRteTextMeasure* measure) {
    FMeasure = measure;
    ClearFontCache();
}

TRteTextMeasure& TRteRTFTextPaint::TextMeasure() const {
    // With no measure set, the canvas's shared measure is used.
    return FMeasure ? *FMeasure : TRteTextMeasure::CanvasMeasure();
}

void TRteRTFTextPaint::CanvasInit() {
    // The cache is cleared even when the checks below return early.
    ClearFontCache();
    if (!FCanvas || PaintMode.Has(prWait))
        return;
    DeviceTechnology = FCanvas->GetDeviceCaps(TECHNOLOGY);
    UpdateResolution();
    // The default line height: "A" in the plain attribute at 100 percent.
    const int zoom = Zooming;
    Zooming = 100;
    TAttr plain;
    SetCanvasAttr(&plain, nullptr);
    TEXTMETRIC tm;
    if (TextMeasure().GetTextMetrics(*FCanvas, tm))
        DefaultLineHeight = tm.tmHeight;
    Zooming = zoom;
    Set_TopOffset(nullptr);
}

void TRteRTFTextPaint::UpdateResolution() {
    if (TwipsMode) {
        // Clamped to avoid dividing by zero in the MulDiv below.
        if (Zooming <= 0)
            Zooming = 1;
        // A higher zoom gives fewer units per displayed inch: LayoutRes 1440 at Zooming 200 gives
        // 720.
        EffectiveRes = PaintMode.Has(prIgnoreZooming) ? LayoutRes : MulDiv(LayoutRes, 100, Zooming);
        TwipsRes = EffectiveRes;
        LogHeight = ScreenToTwip(ScreenHeight);
        LogWidth = ScreenToTwip(ScreenWidth);
        SetXYPixelsPerInch(EffectiveRes, EffectiveRes);
    } else if (FCanvas) {
        SetXYPixelsPerInch(FCanvas->GetDeviceCaps(LOGPIXELSX), FCanvas->GetDeviceCaps(LOGPIXELSY));
    }
    // For example, ScreenPPI 96 at Zooming 150 gives 144; a zoom of 0 or less keeps ScreenPPI.
    ZoomedScreenRes = Zooming <= 0 ? ScreenPPI : ScreenPPI * Zooming / 100;
}

void TRteRTFTextPaint::SetXYPixelsPerInch(int x, int y) {
    TTextHeader& h = *Header();
    // A 0 argument means the fallback: LayoutRes in TwipsMode, else ScreenPPI.
    const int fallback = TwipsMode ? LayoutRes : ScreenPPI;
    if (x == 0)
        x = fallback;
    if (y == 0)
        y = fallback;
    if (!PaintMode.Has(prIgnoreZooming)) {
        const int zoom = std::max(Zooming, 1);
        // Zoom scaling with a floor of 1: x 96 at Zooming 125 becomes 120.
        x = std::max(MulDiv(x, zoom, 100), 1);
        y = std::max(MulDiv(y, zoom, 100), 1);
    }
    x = std::max(x, 1);
    y = std::max(y, 1);
    // Compared with the zoomed values, before they are stored.
    const bool changed = x != h.XPixelsPerInch || y != h.YPixelsPerInch;
    h.XPixelsPerInch = x;
    h.YPixelsPerInch = y;
    h.FontPixelsPerInch = y;
    // In TwipsMode fonts use LayoutRes and X is forced equal to Y; EffectiveRes is derived as in
    // UpdateResolution.
    if (TwipsMode) {
        EffectiveRes =
            PaintMode.Has(prIgnoreZooming) ? LayoutRes : MulDiv(LayoutRes, 100, std::max(Zooming, 1));
        TwipsRes = EffectiveRes;
        h.FontPixelsPerInch = LayoutRes;
        if (FCanvas)
            FCanvas->Font.SetPixelsPerInch(h.YPixelsPerInch);
        h.XPixelsPerInch = h.YPixelsPerInch;
    } else if (FCanvas && !PrintingToDevice) {
        FCanvas->Font.SetPixelsPerInch(y);
    }
    // Under prWait the header keeps the new values, but tabs, layout and page info are not
    // renewed.
    if (PaintMode.Has(prWait))
        return;
    if (h.XPixelsPerInch == 0)
        h.XPixelsPerInch = 96;
    h.ReCalculateTabs();
    h.RecalcLayout();
    UpdatePageInfo(false);
    // A full reformat runs only on a real change outside TwipsMode, and never from inside a
    // running layout pass.
    if (changed && !LayoutBusy && !TwipsMode)
        ReformatAll();
}

void TRteRTFTextPaint::SetThisViewPort(bool force) {
    if (!TwipsMode)
        return;
    TCanvas* dc = Printing && PrintingCanvas ? PrintingCanvas : FCanvas;
    if (!dc)
        return;
    // An existing anisotropic mapping is kept unless forced; the printing canvas is always mapped
    // again.
    if (dc->GetMapMode() == MM_ANISOTROPIC && !force && !(Printing && PrintingCanvas))
        return;
    SetCompatibleViewport(*dc);
}

void TRteRTFTextPaint::SetNormalViewPort(TCanvas& dc) {
    if (TwipsMode && !PrintingToDevice)
        dc.SetMapMode(MM_TEXT);
}

void TRteRTFTextPaint::SetCompatibleViewport(TCanvas& dc) {
    if (!TwipsMode)
        return;
    dc.SetMapMode(MM_ANISOTROPIC);
    // Window EffectiveRes against viewport LOGPIXELS: with 1440 and 96, 15 logical units make one
    // pixel, and logical 0,0 lands at PageOrigin.
    dc.SetWindowExtEx(EffectiveRes, EffectiveRes);
    dc.SetWindowOrgEx(0, 0);
    dc.SetViewportExtEx(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
    dc.SetViewportOrgEx(PageOrigin.X, PageOrigin.Y);
}

TColor TRteRTFTextPaint::Color() const {
    return PaintMode.Has(prOnlyPaintLine) ? clWhite : BackgroundColor;
}

void TRteRTFTextPaint::Clear() {
    ActAttr = TAttr{};
    ObjectRects.clear();
    HotSpots.clear();
    // Colour-table entries are marked unused before the store is cleared; the hook is told
    // afterwards.
    for (TRteColorEntry& c : Header()->ColorTable)
        c.Used = 0;
    TRteRTFTextIo::Clear();
    if (LayoutChangedHook)
        LayoutChangedHook();
}

void TRteRTFTextPaint::UpdateClipRect() {
    // Only a nonzero left or top turns clipping on; a rectangle at the origin counts as off.
    ClipOn = ClipRect.Left != 0 || ClipRect.Top != 0;
    if (TwipsMode)
        ClipRectLogical = TRect{ScreenToTwip(ClipRect.Left), ScreenToTwip(ClipRect.Top),
                                ScreenToTwip(ClipRect.Right), ScreenToTwip(ClipRect.Bottom)};
    else
        ClipRectLogical = ClipRect;
}

// ---- page info ----------------------------------------------------------------------------------------

void TRteRTFTextPaint::UpdatePageInfo(bool force) {
    TTextHeader& h = *Header();
    // The page's margins on screen, at the zoom.
    auto marginPixels = [this](int twips) { return MulDiv(twips, ScreenPPI * Zooming, 144000); };
    int left = TextLeftBase, right = TextRightBase, pageLeft = 0;
    if (Printing) {
        left = right = 0;
    } else {
        // WordWrap doubles the base offsets and ignores the page margins; otherwise a margin
        // counts only when its LayoutMargins flag is set.
        if (WordWrap)
            left = 2 * TextLeftBase;
        else if (LayoutMargins.Has(rtemaLeft))
            pageLeft = marginPixels(h.GetLeftMargin());
        if (WordWrap)
            right = 2 * TextRightBase;
        else if (LayoutMargins.Has(rtemaRight))
            right = marginPixels(h.GetRightMargin()) + TextRightBase;
    }
    TextLeft = left;
    PageLeftOffset = pageLeft;
    TextRightOffset = right;

    int logical, twips;
    if (WordWrap) {
        // The view's logical width less the side offsets, converted to twips at the header's Y
        // resolution.
        logical = LogWidth - ScreenToTwip(left + pageLeft + right);
        twips = MulDiv(logical, 1440, std::max(h.YPixelsPerInch, 1));
    } else {
        twips = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin();
        // Without WordWrap the page sets the width, and the logical width is the header's text
        // width less 2 screen pixels.
        logical = h.TextWidthPixels - ScreenToTwip(2);
    }
    // In TwipsMode, the twips width at the zoomed screen resolution; otherwise the logical width
    // itself.
    const int pixels = TwipsMode ? MulDiv(twips, ScreenPPI * std::max(Zooming, 1), 144000) : logical;
    if (logical != TextWidth || pixels != LayoutWidthPixels) {
        TextWidth = logical;
        TableWidthTw = twips;
        LayoutWidthPixels = pixels;
        if (LayoutBusy) {
            // A pass is running and lays out only what is marked: everything is, at the new width.
            for (TParagraph* p = FirstPar; p; p = p->Next)
                p->Props.Include(paprMustReformat);
        } else {
            // KeepTextObjects is held true for this reformat, so layout neither marks nor deletes
            // text objects.
            TValueScope<bool> keep(KeepTextObjects, true);
            ReformatAll();
        }
    }
    // Stored even when nothing changed.
    TableWidthTw = twips;
    UpdateClipRect();
    // The forced reformat runs even when the width change above has just reformatted.
    if (force) {
        ReformatAll();
        RePaint();
    }
}

std::u32string TRteRTFTextPaint::GetParText(TParagraph* par) {
    std::u32string s;
    if (!par)
        return s;
    if (par->NumberStyle != 0 || par->NumberLevel != 0)
        s = QString::fromStdString(GetNumberText(par) + " ").toStdU32String();
    for (TLine* l = par->FirstLine; l; l = l->Next)
        s.append(l->Chars.data(), l->Len);
    return s;
}

std::string TRteRTFTextPaint::GetParDescription(TParagraph* par) {
    // A nil paragraph gives an empty description.
    return par ? std::to_string(par->ParNumber) : std::string();
}

} // namespace kx
