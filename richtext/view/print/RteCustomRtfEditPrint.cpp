/*
 * Runs the editor control's printing through its own text engine and print engine. Page printing
 * copies the control's header/footer events and name into the engine first. Print_xywh and
 * PrintRect take over the text engine instead. They save the view, switch the engine to the target
 * canvas with printing paint modes, lay the text out for the rectangle's width, paint lines, then
 * restore the saved view and re-lay out for the window. Print_xywh can keep the print layout
 * across calls between a FastPrintInit and a FastPrintExit. The word-attribute methods edit the
 * laid-out lines' attributes and reformat once.
 */
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Arith.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Graphic.h"

#include <QString>
#include <algorithm>

namespace kx {

// The members are built in declaration order: picture, then text engine, then print engine. The
// engine is handed the text engine's pointer at once.
TRteCustomRtfEditPrint::TRteCustomRtfEditPrint(TComponent* owner)
    : TRteCustomRtfEditClass(owner), FBackground(std::make_unique<TPicture>()),
      FMemo(std::make_unique<TRteRTFTextInput>(this)),
      FPrintEngine(std::make_unique<TRtePrinterEngine>(this)) {
    TRtePrinterEngine& e = *FPrintEngine;
    e.KeepPaperSize = false;
    e.PrintHeaderFooterOnLastPage = TRtePrintHeaderFooterOnLastPage{rterHeader, rterFooter};
    e.NumberOfCopies = 1;
    e.RespectPhysicalMargins = true;
    e.Memo = FMemo.get();
}

TRteCustomRtfEditPrint::~TRteCustomRtfEditPrint() {
    Destroying();
    FBackground.reset();
    // The engine goes before the text engine. Its destructor frees its cached paragraph through
    // Memo, which must still exist.
    FPrintEngine.reset();
    FMemo.reset();
}

void TRteCustomRtfEditPrint::SaveToStream(TStream& stream) {
    FMemo->SaveToStream(stream);
}

// ---- printing --------------------------------------------------------------------------------------

void TRteCustomRtfEditPrint::PrepareEngine() {
    // This runs before each page job, so the engine always sees the control's current
    // header/footer events and name.
    TRtePrinterEngine& e = *FPrintEngine;
    e.PrintHeader = PrintHeader;
    e.PrintFooter = PrintFooter;
    e.Memo = FMemo.get();
    e.ControlName = GetName();
}

void TRteCustomRtfEditPrint::PrintPages(int first, int last) {
    HandleNeeded();
    PrepareEngine();
    // Page 0 means the first page. Print() passes 0 and 0xFFFFFF to cover every page.
    if (first == 0)
        first = 1;
    // In 1440 screen-resolution mode the engine uses its special page path.
    if (FMemo->GetScreenResMode() == rm1440)
        FPrintEngine->PrintPagesSpecial(first, last);
    else
        FPrintEngine->PrintPagesNormal(first, last);
}

bool TRteCustomRtfEditPrint::PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int page,
                                               TRtePrintPageMode mode, int zoom) {
    PrepareEngine();
    // The engine may change the canvas's map mode. The mode is recorded here and put back
    // afterwards.
    const int mapMode = canvas ? canvas->GetMapMode() : MM_TEXT;
    const bool result = FPrintEngine->PrintPageOnCanvas(canvas, rect, zoom, mode, page);
    // These keep the engine's zoom and page rectangle after the call, so callers can read them.
    PrintPageZoom = FPrintEngine->Zoom;
    PrintPageRect = FPrintEngine->PageRect;
    if (canvas && canvas->GetMapMode() != mapMode)
        canvas->SetMapMode(mapMode);
    return result;
}

// ---- text through rectangles -----------------------------------------------------------------------

void TRteCustomRtfEditPrint::SaveView() {
    TRteRTFTextInput& m = *FMemo;
    // WordWrap is saved as the fit-to-window state. RestoreView gives it back through
    // SetFitToWindowHorz.
    FSavedFitToWindow = m.WordWrap;
    FSavedPaintMode = m.PaintMode;
    FSavedScrollX = m.ScrollX;
    FSavedScrollY = m.ScrollY;
}

void TRteCustomRtfEditPrint::RestoreView() {
    TRteRTFTextInput& m = *FMemo;
    // The text engine is held in wait mode while its canvas, sizes and scroll position are
    // switched back. The saved paint mode is set again only as the last step.
    m.PaintMode = TRtePaintMode{prOnlyPaintLine, prWait};
    if (TCanvas* c = m.Canvas())
        c->SetViewportOrgEx(0, 0);
    m.Printing = false;
    SetFitToWindowHorz(FSavedFitToWindow);
    m.ScrollX = FSavedScrollX;
    m.ScrollY = FSavedScrollY;
    m.ScreenWidth = m.LogWidth = ClientWidth();
    m.ScreenHeight = m.LogHeight = ClientHeight();
    // With -1, any width differs from it, so the next Print_xywh lays the text out again.
    FLastPrintWidth = -1;
    m.SetCanvas(ControlCanvas());
    m.PaintMode = FSavedPaintMode;
}

void TRteCustomRtfEditPrint::LayoutForWidth() {
    TRteRTFTextInput& m = *FMemo;
    // A reformat already in progress is not entered again.
    if (m.ReformatBusy)
        return;
    // ReformatBusy stays true while the text is laid out, so a nested call returns at once.
    TValueScope<bool> guard(m.ReformatBusy, true);
    m.CanvasInit();
    m.UpdatePageInfo(false);
    m.ReformatAll();
}

int TRteCustomRtfEditPrint::Print_xywh(TCanvas* canvas, int x, int y, int w, int h, int start,
                                       TRtePrintMode mode) {
    TRteRTFTextInput& m = *FMemo;
    // Twips mode cannot be printed this way and raises an exception naming the control.
    if (m.TwipsMode)
        throw Exception(RteString(56528) + GetName());
    // The exit mode ends a fast-print session. It gives back the window view, clears the flag and
    // lays the text out for the window again.
    if (mode == rteFastPrintExit) {
        RestoreView();
        FFastPrint = false;
        LayoutForWidth();
        return 0;
    }
    // The view is saved on session start or on a single call. Inside a session, only a new canvas,
    // when one is given, replaces the current one.
    if (mode == rteFastPrintInit || !FFastPrint) {
        SaveView();
        m.PaintMode = TRtePaintMode{prOnlyPaintLine, prWait};
        m.SetCanvas(canvas);
        SetFitToWindowHorz(true);
        m.ScrollX = m.ScrollY = 0;
    } else if (canvas) {
        m.SetCanvas(canvas);
    }
    if (!m.Canvas())
        return 0;
    // The text is laid out and painted as on paper, from the rectangle's corner.
    m.Printing = true;
    m.WordWrap = true;
    m.ScreenWidth = m.LogWidth = w;
    m.ScreenHeight = m.LogHeight = h;
    TRtePaintMode paint{prOnlyPaintLine, prNoCursor, prNoScrolling, prIgnoreHeight};
    if (Print_xywh_Mode.Has(pmIgnoreZooming))
        paint.Include(prIgnoreZooming);
    if (Print_xywh_Mode.Has(pmUsePaper))
        paint.Include(prUsePaper);
    if (Print_xywh_Mode.Has(pmWhiteTransparent))
        paint.Include(prWhiteIsTransparent);
    if (Print_xywh_Mode.Has(pmAllTransparent)) {
        paint.Include(prTransparent);
        paint.Include(prAllTransparent);
    }
    // Without pmUseBKColor, the text's default background is ignored and the paper is painted
    // instead.
    if (!Print_xywh_Mode.Has(pmUseBKColor)) {
        paint.Include(prIgnoreDefaultBKColor);
        paint.Include(prUsePaper);
    }
    m.PaintMode = paint;
    // Init only lays the text out at this width and paints nothing. Later fast-print calls reuse
    // that layout.
    if (mode == rteFastPrintInit) {
        BackgroundChange(FBackground.get());
        FLayoutChanged = true;
        FFastPrint = true;
        FLastPrintWidth = w;
        LayoutForWidth();
        m.Printing = false;
        return 0;
    }
    // In a session, the layout is redone only when the width changes.
    if (!FFastPrint || w != FLastPrintWidth) {
        LayoutForWidth();
        FLastPrintWidth = w;
    }
    // The viewport origin moves to (x, y), so lines painted at their own coordinates land inside
    // the rectangle.
    m.Canvas()->SetViewportOrgEx(x, y);

    // Where to start: a paragraph, a character position or a line.
    TParagraph* par = m.FirstPar;
    TLine* line = par ? par->FirstLine : nullptr;
    int count = 0;
    const bool byPar = Print_xywh_Mode.Has(pmUseParagraphNumbers);
    const bool byChar = Print_xywh_Mode.Has(pmUseCharacterPosition);
    // The count is in characters, lines or paragraphs. In character mode a paragraph's last line
    // adds 1 for its end. In paragraph mode the count grows only at a paragraph's last line.
    // Example: lines of lengths 10 and 5 in one paragraph give character counts 10, then 16.
    auto advance = [&]() {
        if (byChar)
            count += line->Len + (line->Next ? 0 : 1);
        else if (!byPar || !line->Next)
            ++count;
        line = line->Next;
        if (!line) {
            par = par->Next;
            line = par ? par->FirstLine : nullptr;
        }
    };
    if (byChar) {
        // Whole lines ending at or before start are skipped, so printing starts at the line
        // holding start. Example: lengths 10 and 5 with start 12: the first line brings count to
        // 10, 10+6 > 12 stops, and printing starts at the second line.
        while (par && line && count + line->Len + (line->Next ? 0 : 1) <= start)
            advance();
    } else {
        while (par && line && count < start)
            advance();
    }
    int result = 0;
    if (par && line) {
        bool first = true;
        // Scrolling to the first line's Y puts that line at the rectangle's top.
        m.ScrollY = line->Y;
        while (par && line) {
            // Blank lines are skipped only before the first printed line, and only while another
            // line follows.
            if (first && Print_xywh_Mode.Has(pmSkipBlankLines) && line->Len == 0 &&
                (line->Next || par->Next)) {
                advance();
                if (line)
                    m.ScrollY = line->Y;
                continue;
            }
            const bool startsPage =
                (line == par->FirstLine && par->Props.Has(paprNewPage)) || line->Flags.Has(listAutoNewPage);
            // The first line is always painted even if it is taller than h. Each call therefore
            // makes progress.
            if (!first) {
                // With pmUsePageBreaks only a page-break line ends the rectangle, not its height.
                if (Print_xywh_Mode.Has(pmUsePageBreaks) ? startsPage
                                                         : line->Y + line->Height - m.ScrollY > h)
                    break;
            }
            if (mode != rtePrintCalc)
                m.Paint_line(par, line);
            // The last painted line's bottom is kept in canvas coordinates: the rectangle's y plus
            // its offset from the scroll origin.
            FLastPrintBottom = line->Y + line->Height + y - m.ScrollY;
            first = false;
            advance();
        }
        // The next unprinted line's count is returned as the next call's start. 0 means the text
        // is exhausted.
        result = par && line ? count : 0;
    }
    m.Canvas()->SetViewportOrgEx(0, 0);
    m.Printing = false;
    // A single call gives back the view at once. A fast-print session keeps the print layout until
    // rteFastPrintExit.
    if (!FFastPrint) {
        RestoreView();
        LayoutForWidth();
    }
    return result;
}

// ---- whole paragraphs into a rectangle -------------------------------------------------------------

void TRteCustomRtfEditPrint::BeginPrintRect(int firstPar) {
    FPrintRectCounting = true;
    FPrintRectCounter = firstPar;
}

int TRteCustomRtfEditPrint::EndPrintRect() {
    FPrintRectCounting = false;
    return FPrintRectCounter;
}

int TRteCustomRtfEditPrint::PrintRect(TCanvas* canvas, int zoom, const TRect& rect, int firstPar, int count,
                                      bool measureOnly) {
    TRteRTFTextInput& m = *FMemo;
    if (m.TwipsMode)
        throw Exception(RteString(56528) + GetName());
    if (!canvas)
        return 0;
    if (zoom == 0)
        zoom = m.Zooming;
    // Between BeginPrintRect and EndPrintRect the running counter replaces firstPar. Successive
    // calls then continue where the last one stopped.
    if (FPrintRectCounting)
        firstPar = FPrintRectCounter;
    SaveView();
    TRect clipBefore;
    const bool hadClip = canvas->GetClipBox(clipBefore) != 0 && canvas->ClipRegion().has_value();
    int used = 0;
    // The destructor runs on every return, including the early ones and exceptions. It resets the
    // origin, restores the clip box when one existed, then gives back the view, layout and window
    // size.
    struct TRestoreRect {
        TRteCustomRtfEditPrint& C;
        TCanvas* Canvas;
        bool HadClip;
        TRect ClipBefore;
        ~TRestoreRect() {
            Canvas->SetViewportOrgEx(0, 0);
            if (HadClip) {
                Canvas->SelectClipRgn(nullptr);
                Canvas->IntersectClipRect(ClipBefore.Left, ClipBefore.Top, ClipBefore.Right,
                                          ClipBefore.Bottom);
            } else {
                Canvas->SelectClipRgn(nullptr);
            }
            C.RestoreView();
            C.LayoutForWidth();
            C.ResizeWin();
        }
    } restore{*this, canvas, hadClip, clipBefore};

    m.PaintMode = TRtePaintMode{prOnlyPaintLine, prWait};
    m.SetCanvas(canvas);
    m.Printing = true;
    m.WordWrap = true;
    m.ScreenWidth = m.LogWidth = rect.Width();
    m.ScreenHeight = m.LogHeight = rect.Height();
    m.PaintMode = TRtePaintMode{prOnlyPaintLine, prNoCursor,      prNoScrolling,       prIgnoreHeight,
                                prTransparent,   prIgnoreZooming, prIgnoreFitToWindow, prIgnoreSelections};
    m.Zooming = zoom;
    // The canvas's resolution is scaled by the zoom. For example, 96 pixels per inch at zoom 150
    // becomes 144.
    m.SetXYPixelsPerInch(MulDiv(canvas->GetDeviceCaps(LOGPIXELSX), zoom, 100),
                         MulDiv(canvas->GetDeviceCaps(LOGPIXELSY), zoom, 100));
    LayoutForWidth();
    if (!measureOnly)
        canvas->IntersectClipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    TParagraph* par = m.GetParagraph(firstPar);
    if (!par)
        return 0;
    m.ScrollY = par->FirstLine ? par->FirstLine->Y : 0;
    canvas->SetViewportOrgEx(rect.Left, rect.Top);
    int done = 0;
    // A count of 0 or less means no limit.
    for (TParagraph* p = par; p && (count <= 0 || done < count); p = p->Next) {
        bool fits = true;
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            const bool cell = p->Props.Has(paprIsTable);
            const int bottom = l->Y + l->Height - m.ScrollY;
            // Table-cell paragraphs are not height-checked. The loop stops at the first other
            // paragraph with a line below the rectangle, and that paragraph is not counted as
            // done.
            if (!cell && bottom > rect.Height()) {
                fits = false;
                break;
            }
            if (!measureOnly)
                m.Paint_line(p, l);
            // Left-par paragraphs do not add to the height returned.
            if (!p->Props.Has(paprIsLeftPar))
                used = std::max(used, bottom);
        }
        if (!fits)
            break;
        ++done;
        // Each whole paragraph advances the counter, which EndPrintRect returns.
        if (FPrintRectCounting)
            ++FPrintRectCounter;
    }
    return used;
}

// ---- attributes ------------------------------------------------------------------------------------

void TRteCustomRtfEditPrint::ChangeAttr(const TAttr& attr, TWhatToChange what) {
    // The style changes are exclusive here: add wins over subtract, and subtract over replace.
    TAttrWhatSet parts;
    if (what.Has(wtcFont))
        parts.Include(awFontNr);
    if (what.Has(wtcSize))
        parts.Include(awFontSize);
    if (what.Has(wtcColor))
        parts.Include(awFontColor);
    if (what.Has(wtcBKColor))
        parts.Include(awFontBKColor);
    if (what.Has(wtcAddStyle))
        parts.Include(awFontStyleAdd);
    else if (what.Has(wtcSubStyle))
        parts.Include(awFontStyleSub);
    else if (what.Has(wtcStyle))
        parts.Include(awFontStyleReplace);
    FMemo->SetActAttr(attr, parts);
}

namespace {

bool IsWordBoundary(char32_t c) {
    // Every code point up to 33, space included, counts as a boundary, as does the listed
    // punctuation.
    if (c <= 33)
        return true;
    switch (c) {
    case '(':
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

char32_t Folded(char32_t c) {
    // The code point is case-folded and the fold's first code point taken. If the fold is empty,
    // the character itself is kept.
    return QString::fromUcs4(&c, 1).toCaseFolded().toUcs4().value(0, c);
}

} // namespace

void TRteCustomRtfEditPrint::ChangeAttrOfWord(const std::u32string& word, const TAttr& attr,
                                              TWhatToChange what) {
    TRteRTFTextInput& m = *FMemo;
    // Only the first 256 characters of the word are searched for.
    const std::u32string w = word.substr(0, 256);
    if (w.empty())
        return;
    bool changed = false;
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            if (!l->HasAttrs())
                continue;
            const int n = l->Len, len = int(w.size());
            // Matches are looked for inside one line only, with a boundary or the line's edge on
            // each side. Lines without attribute arrays are skipped.
            for (int i = 0; i + len <= n; ++i) {
                if (i > 0 && !IsWordBoundary(l->Chars[std::size_t(i - 1)]))
                    continue;
                if (i + len < n && !IsWordBoundary(l->Chars[std::size_t(i + len)]))
                    continue;
                bool same = true;
                for (int k = 0; same && k < len; ++k)
                    same = Folded(l->Chars[std::size_t(i + k)]) == Folded(w[std::size_t(k)]);
                if (!same)
                    continue;
                for (int k = i; k < i + len; ++k) {
                    TAttr& a = l->Attrs[std::size_t(k)];
                    if (what.Has(wtcFont))
                        a.Font = attr.Font;
                    if (what.Has(wtcSize))
                        a.Size = attr.Size;
                    // Unlike ChangeAttr, replacing the style wins over add and subtract here.
                    if (what.Has(wtcStyle))
                        a.Style = attr.Style;
                    else if (what.Has(wtcAddStyle))
                        a.Style = a.Style | attr.Style;
                    else if (what.Has(wtcSubStyle))
                        a.Style = a.Style - attr.Style;
                    if (Use256Colors) {
                        if (what.Has(wtcColor))
                            a.TextColorNo = attr.TextColorNo;
                        if (what.Has(wtcBKColor))
                            a.BKColorNo = attr.BKColorNo;
                    } else {
                        // Without 256 colours, TextColorNo holds the text colour in its low nibble
                        // and the background in its high one. Both come from attr.TextColorNo.
                        // Example: 0x3A with attr 0x5C becomes 0x3C for the colour, or 0x5A for
                        // the background.
                        if (what.Has(wtcColor))
                            a.TextColorNo = std::uint8_t((a.TextColorNo & 0xF0) | (attr.TextColorNo & 0x0F));
                        if (what.Has(wtcBKColor))
                            a.TextColorNo = std::uint8_t((a.TextColorNo & 0x0F) | (attr.TextColorNo & 0xF0));
                    }
                }
                // Affected paragraphs are marked, and the text is reformatted and repainted once
                // after the whole search.
                p->Props.Include(paprMustReformat);
                changed = true;
            }
        }
    if (changed) {
        m.ReformatText(true);
        m.RePaint();
    }
}

} // namespace kx
