// The print engine's page loops: the normal road that lays the text out at the printer's
// resolution, the special road that paints pages laid out in twips onto the printer canvas, and
// the page painter both use: header event, header text, body lines, footer text, footer event.
#include "richtext/view/print/RtePrinterEngine.h"

#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/print/RteCustomPrintPreprocessor.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"
#include "richtext/view/print/RtePrinterWrapper.h"

#include "platform/core/Arith.h"
#include "platform/core/StopSignals.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <algorithm>
#include <exception>

namespace kx {

namespace {

// How many pages the line begins: one for a paragraph's first line with a page break, one for a
// line the layout put on a new page.
int PageStartsAt(const TParagraph* p, const TLine* l) {
    // Each term is 0 or 1, so the count runs from 0 to 2; PaintOnePage reads it as how many page
    // numbers begin at this line, and a line carrying both marks starts two of them.
    return int(l == p->FirstLine && p->Props.Has(paprNewPage)) + int(l->Flags.Has(listAutoNewPage));
}

// Whether the line begins a page.
bool BeginsPage(const TParagraph* p, const TLine* l) {
    return PageStartsAt(p, l) > 0;
}

// Steps to the next line, crossing into the next paragraph's first line when the paragraph ends;
// past the last paragraph both p and l become null, so callers loop while p && l.
void Advance(TParagraph*& p, TLine*& l) {
    l = l->Next;
    if (!l) {
        p = p->Next;
        l = p ? p->FirstLine : nullptr;
    }
}

// Whether no page begins after the line.
bool IsLastPageFrom(TParagraph* p, TLine* l) {
    // p and l are copies, so the caller's position does not move; the search begins at the line
    // after the given one, which may itself begin a page.
    for (Advance(p, l); p && l; Advance(p, l))
        if (BeginsPage(p, l))
            return false;
    return true;
}

} // namespace

// ---- the page loop ---------------------------------------------------------------------------------

void TRtePrinterEngine::RunPageLoop(const std::function<bool(int)>& pageStep, bool raiseSheet) {
    // Elements with From 0 are skipped, and To 0 makes an element a single page: {3,0} prints page
    // 3, while {3,5} with rtesOdd prints 3 and 5. j counts from 1, and pageStep receives j - 1.
    for (const TRteNumberStringElement& e : FPageList) {
        if (e.From == 0)
            continue;
        const int to = e.To == 0 ? e.From : e.To;
        for (int j = e.From; j <= to; ++j) {
            if ((PageSides == rtesOdd && j % 2 == 0) || (PageSides == rtesEven && j % 2 != 0))
                continue;
            // The count is at least 1, so a page-count field never shows 0 when the layout
            // reported no pages.
            Memo->PrintedPageCount = std::max(FPageCount, 1);
            Memo->PrintedPageNumber = j;
            // A stop of the program ends the document here (the printer hands nothing over then).
            if (AbortPrinting() || RteTPrinterWrapper->Aborted() || StopRequested())
                return;
            // A page past the text ends this element of the list; the next element still prints.
            if (!pageStep(j - 1))
                break;
            // Only the normal road passes true: after its step, the next StartSheet is told to
            // start a printer page, and the sheet counter rises once more.
            if (raiseSheet) {
                RteNewNewPage = true;
                ++RtePrintPageNumber;
            }
        }
    }
}

// With either paper bin set, the job's first sheet keeps the bin it has, and later sheets select
// the first-page bin for index 0 and the other bin for all other indexes.
void TRtePrinterEngine::StartSheet(int p) {
    bool restarted = false;
    if (PaperBinFirstPage != 0 || PaperBinOtherPages != 0) {
        if (FFirstSheet)
            FFirstSheet = false;
        else
            restarted = SelectPaperBin(p == 0 ? PaperBinFirstPage : PaperBinOtherPages);
    }
    // When SelectPaperBin returns true, NewPage is not called and RteNewNewPage stays set for the
    // next sheet.
    if (RteNewNewPage && !restarted) {
        RteNewNewPage = false;
        RteTPrinterWrapper->NewPage();
    }
}

// ---- origin and events ---------------------------------------------------------------------------------

void TRtePrinterEngine::SetOrigin(int x, int y) {
    // The origin is kept so that FireEvent can restore it; in twips mode the memo rebuilds the
    // viewport from PageOrigin, otherwise the canvas origin is moved directly.
    FOriginX = x;
    FOriginY = y;
    if (Memo->TwipsMode) {
        Memo->PageOrigin = TPoint{x, y};
        Memo->SetCompatibleViewport(*FCanvas);
    } else {
        FCanvas->SetViewportOrgEx(x, y);
    }
}

// Does nothing for an empty event. Otherwise the handler gets the canvas at the paper's corner, in
// device units, with left-aligned text and a solid white brush, and afterwards SetOrigin puts the
// page origin back.
void TRtePrinterEngine::FireEvent(const TRtePrintEvent& event, TCanvas* canvas, int x, int y, int w, int h,
                                  int page, int line) {
    if (!event)
        return;
    canvas->SetTextAlign(0);
    if (Memo->TwipsMode)
        canvas->SetMapMode(MM_TEXT);
    canvas->SetViewportOrgEx(0, 0);
    canvas->Brush.SetStyle(bsSolid);
    canvas->Brush.SetColor(clWhite);
    event(Sender(), canvas, x, y, w, h, page, line);
    SetOrigin(FOriginX, FOriginY);
}

// ---- header and footer texts -----------------------------------------------------------------------

bool TRtePrinterEngine::HeaderFooterWanted(bool header, int page) {
    // page is the layout's zero-based page: rterNotOnFirstPage passes pages 1 and up, and
    // rterOnlyOnFirstPage passes page 0 only.
    const TRtePrintHeaderFooter hf = GetPrintHF();
    if (!(hf == rterOnAllPages || (hf == rterNotOnFirstPage && page > 0) ||
          (hf == rterOnlyOnFirstPage && page == 0)))
        return false;
    if (header ? Memo->SuppressHeaderText : Memo->SuppressFooterText)
        return false;
    if (Memo->WorkOn != rteBody)
        return false;
    // NoHeaderOnFirstPage affects only the header, never the footer.
    return !(header && page == 0 && NoHeaderOnFirstPage);
}

// Returns -1 when the page has no special text or it is empty; otherwise it returns the text's
// laid-out height. place receives that height and returns the ScrollY to paint with, and each line
// is drawn at its Y minus that value, so place decides where the block lands.
int TRtePrinterEngine::PaintSpecialText(bool header, int page, const std::function<int(int)>& place) {
    TRteRTFTextInput& m = *Memo;
    TRteSpecialTextProperty* text = m.FindSpecialText(page, header, FLastPage);
    if (!text || text->GetEmpty())
        return -1;
    TParagraph* first = text->Paragraphs();
    int height;
    {
        // The header marker 1 or footer marker 2 holds only while the block's paragraphs are
        // reformatted; the block's closing brace ends it.
        TValueScope<std::uint8_t> kind(m.SpecialText, std::uint8_t(header ? 1 : 2));
        height = m.ReformatAllPar(first);
    }
    const int saved = m.ScrollY;
    m.ScrollY = place(height);
    TValueScope<bool> painting(m.HeaderFooterPainting, true);
    for (TParagraph* p = first; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            m.Paint_line(p, l);
    // The body's scroll position comes back, so the body and footnotes paint with their own
    // offset.
    m.ScrollY = saved;
    return height;
}

// ---- body lines ------------------------------------------------------------------------------------

bool TRtePrinterEngine::PaintBody(TParagraph*& par, TLine*& line, int& lineCounter, int originY) {
    // Paints from par/line to the end of the text or to the next line that begins a page,
    // whichever comes first. par and line are left at that stopping line, so the caller's cache
    // can start the next page there; the result is true only when a page break stopped it.
    TRteRTFTextInput& m = *Memo;
    TParagraph* lastPar = nullptr;
    TLine* lastLine = nullptr;
    bool goesOn = false;
    for (TParagraph* p = par; p && line;) {
        TLine* l = line;
        // lastLine is null for the page's first line, so that line is always painted even though
        // it begins a page.
        if (lastLine && BeginsPage(p, l)) {
            goesOn = true;
            break;
        }
        m.PrintCurrentPar = p->ParNumber + 1;
        // The preprocessor gets the line's y on the page and may change it, and ScrollY is derived
        // again from the new y: with Y 5000 and ScrollY 4000, y is 1000; moving it to 1100 makes
        // ScrollY 3900, which also moves every later line on the page.
        if (Preprocessor) {
            int y = l->Y - m.ScrollY;
            Preprocessor->BeforePrintLine(m.Get_lX_from_Cp(p, l, 0), y, p, l);
            m.ScrollY = l->Y - y;
        }
        m.Paint_line(p, l);
        if (Preprocessor) {
            int y = l->Y - m.ScrollY;
            Preprocessor->AfterPrintLine(m.Get_lX_from_Cp(p, l, l->Len), y, p, l);
            m.ScrollY = l->Y - y;
        }
        // Turns the line's bottom from layout units into device rows. In the normal road both
        // resolutions are equal, so this only adds originY.
        LastLineBottom = originY + MulDiv(l->Y + l->Height - m.ScrollY, FDevYres, FLogYres);
        ++lineCounter;
        lastPar = p;
        lastLine = l;
        Advance(p, line);
        par = p;
    }
    // -1 marks that no body paragraph is being printed, once the page body is done.
    m.PrintCurrentPar = -1;
    if (Preprocessor && lastLine)
        Preprocessor->AfterPrintLastLine(m.Get_lX_from_Cp(lastPar, lastLine, lastLine->Len),
                                         lastLine->Y - m.ScrollY, lastPar, lastLine);
    m.PaintObjStack(nullptr, true);
    return goesOn;
}

// ---- footnotes ---------------------------------------------------------------------------------------

void TRtePrinterEngine::PaintFootnotes(int page, int top) {
    // page indexes FootnoteAreas directly; a negative or too large index, a missing canvas or an
    // area without lines draws nothing. top is the header's shift of the body.
    TRteRTFTextInput& m = *Memo;
    if (page < 0 || std::size_t(page) >= m.FootnoteAreas.size() || !FCanvas)
        return;
    const TRteFootnoteArea& area = m.FootnoteAreas[std::size_t(page)];
    if (area.Lines.empty())
        return;
    TCanvas& c = *FCanvas;
    int y = top + area.Top;
    // The rule: half a point thick, a quarter of the text's width, in the middle of its room.
    c.Pen.SetStyle(psSolid);
    c.Pen.SetColor(clBlack);
    // 10 twips is half a point; at 600 dpi MulDiv gives 4 pixels, and the pen is never thinner
    // than 1.
    c.Pen.SetWidth(std::max(MulDiv(10, FXres, 1440), 1));
    c.MoveTo(0, y + area.Rule / 2);
    c.LineTo(m.TextWidth / 4, y + area.Rule / 2);
    y += area.Rule;
    for (const TRteFootnoteLine& line : area.Lines) {
        TAttr a = line.Attr;
        m.SetCanvasAttr(&a, nullptr);
        c.SetBkMode(TRANSPARENT);
        // Baseline alignment puts each note at its line's top plus line.Base, and y then moves
        // down by the line's full height.
        c.SetTextAlign(TA_LEFT | TA_BASELINE);
        c.TextOut(0, y + line.Base, QString::fromStdU32String(line.Text));
        y += line.Height;
    }
}

// ---- the page painter ------------------------------------------------------------------------------

bool TRtePrinterEngine::PaintOnePage(int p, int leftOrigin, int afterPageValue) {
    // p is the zero-based page asked for, leftOrigin the left edge after mirroring, and
    // afterPageValue is handed to the preprocessor's AfterPrintPage. The result is true while more
    // pages follow this one.
    TRteRTFTextInput& m = *Memo;
    const TTextHeader& h = *m.Header();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int lineCounter = 0;
    // The page starts counted up to the page's first line, when known: a job printing its pages in
    // order then finds each page where the one before it ended, instead of walking the text from
    // its start for every page.
    int startsBefore = -1;
    // Cache hit: the previous page ended at a line where pages FromPage to ToPage begin.
    if (FKnownStart.Par && p >= FKnownStart.FromPage && p <= FKnownStart.ToPage) {
        par = FKnownStart.Par;
        line = FKnownStart.Line;
        lineCounter = FKnownStart.LineCounter;
        startsBefore = FKnownStart.ToPage;
    } else {
        int flat = 0;
        lineCounter = m.GetPageStart(p, par, line, flat);
        // The found line is trusted as a cache base only when it begins exactly one page, or none
        // for page 0, so that the page numbers counted from it stay correct.
        if (par && line && PageStartsAt(par, line) == (p == 0 ? 0 : 1))
            startsBefore = p;
    }
    // The cache is used once; it is set again below only if this page ends at a page break.
    FKnownStart = {};
    // Past the text's last page stand the pages of footnotes going on, when the layout made any.
    const bool notesOnly = !par || !line;
    // Without trailing note pages, pages is 0, so a page past the text ends the loop at once.
    const int pages = m.TrailingNotePages > 0 ? m.GetPageCount() : 0;
    if (notesOnly && p >= pages)
        return false;
    // A page of notes is last when no note page follows; a text page is last when no page begins
    // after its first line and there are no trailing note pages.
    FLastPage = notesOnly ? p + 1 >= pages : IsLastPageFrom(par, line) && pages == 0;
    LastLineBottom = FOriginY;
    if (FSheetStep)
        FSheetStep(p);
    // P, the page the layout gave the line, chooses the header, footer and footnotes; p only
    // counts for events and the sheet.
    const int P = notesOnly ? p : line->PageNo;
    if (!notesOnly)
        m.PrintFirstPar = par->ParNumber;
    if (Preprocessor)
        Preprocessor->BeforePrintPage(P);
    const int eventX = FEventX;
    if (FUseEvents)
        FireEvent(PrintHeader, FCanvas, eventX, 0, FBodyWidth, FHeaderH, p + 1, lineCounter);
    // The header event ran at the paper's corner; the header text and body use the left origin
    // from mirroring.
    SetOrigin(leftOrigin, FOriginY);
    const int upi = FDocUnitsPerInch;
    const bool last = FLastPage;

    // The header text and the shift it gives the body.
    int shift = 0;
    if (HeaderFooterWanted(true, P) && (!last || PrintHeaderFooterOnLastPage.Has(rterHeader))) {
        const bool inMargins = h.PrintHeaderFooterInPageMargins;
        // The room between MarginHeader and the top margin, in the document's units; with a
        // 1440-twip top margin, a 720-twip MarginHeader and 1440 units per inch, room is 720.
        const int room = MulDiv(h.GetTopMargin() - h.GetMarginHeader(), upi, 1440);
        const int f = PaintSpecialText(true, P, [&](int) { return inMargins ? room : 0; });
        if (f >= 0)
            shift = inMargins ? std::max(f - room, 0) : f + MulDiv(h.GetMarginHeader(), upi, 1440);
    }

    bool goesOn = false;
    if (notesOnly) {
        m.ScrollY = -shift;
    } else {
        // The page's first line is painted shift below the origin: with Y 30000 and shift 180,
        // ScrollY is 29820.
        m.ScrollY = line->Y - shift;
        goesOn = PaintBody(par, line, lineCounter, FOriginY);
    }
    PaintFootnotes(P, shift);
    // Example: this page was found as page 4 and stopped at a line starting one page, so k is 1
    // and the cache covers page 5; with k 2 it covers pages 5 and 6.
    if (goesOn && FCacheStarts && startsBefore >= 0 && par && line) {
        // The lines in between begin no page: the pages after startsBefore up to the starts this
        // line carries all begin here.
        const int k = PageStartsAt(par, line);
        FKnownStart = {startsBefore + 1, startsBefore + k, par, line, lineCounter};
    }

    if (HeaderFooterWanted(false, P) && (!last || PrintHeaderFooterOnLastPage.Has(rterFooter))) {
        const bool inMargins = h.PrintHeaderFooterInPageMargins;
        const int body = FBodyHeightLog;
        PaintSpecialText(false, P, [&](int f) {
            // In the margins the footer ends MarginFooter above the paper's edge, and rises into
            // the body only when it is taller than the room below it.
            const int room = MulDiv(h.GetBottomMargin() - h.GetMarginFooter(), upi, 1440);
            // Each line paints at Y minus ScrollY, so the footer's top lands at body minus bottom.
            // Outside the margins, a 600-unit footer with a 9000-unit body spans 8400 to 9000. In
            // the margins it ends room below the body, which is MarginFooter above the paper's
            // edge.
            const int bottom = inMargins ? f - room : f;
            return bottom - body;
        });
    }
    if (FUseEvents)
        FireEvent(PrintFooter, FCanvas, eventX, FFooterY, FBodyWidth, FFooterH, p + 1, lineCounter);
    if (Preprocessor)
        Preprocessor->AfterPrintPage(afterPageValue);
    // More follows when the body stopped at a page break, or when note pages remain after p.
    return goesOn || p + 1 < pages;
}

bool TRtePrinterEngine::PaintPage(int p) {
    TRteRTFTextInput& m = *Memo;
    const TTextHeader& h = *m.Header();
    // When the driver makes the copies, each page is painted once; otherwise NumberOfCopies times,
    // and never fewer than once.
    const int copies = std::max(DriverCopies ? 1 : NumberOfCopies, 1);
    bool result = false;
    // Page-number fields show the page being printed, and objects paint as on paper.
    TValueScope<bool> printing(m.PrintingPage, true);
    // The page loop has set the number and count; a page painted outside it takes its own.
    TValueScope<int> current(m.PrintedPageNumber, m.PrintedPageNumber > 0 ? m.PrintedPageNumber : p + 1);
    TValueScope<int> total(m.PrintedPageCount, m.PrintedPageCount > 0 ? m.PrintedPageCount : FPageCount);
    int left = FOriginX;
    if (PageMirror)
        left = MulDiv((p % 2 ? h.GetRightMargin() : h.GetLeftMargin()) - PhysicalOffsetX, FXres, 1440);
    const int top = FOriginY;
    for (int copy = 0; copy < copies; ++copy) {
        // Each copy starts from the same top and left.
        FOriginY = top;
        FEventX = left;
        result = PaintOnePage(p, left, RtePrintPageNumber);
        if (PrintPageFrame) {
            FCanvas->Pen.SetWidth(MulDiv(20, FXres, 1440));
            FCanvas->Pen.SetColor(clBlack);
            FCanvas->Pen.SetStyle(psDash);
            FCanvas->Brush.SetStyle(bsClear);
            // The frame outlines the body at the current origin, TextWidth across and FBodyHeight
            // down.
            FCanvas->Rectangle(0, 0, m.TextWidth, FBodyHeight);
            FCanvas->Pen.SetStyle(psSolid);
        }
        // Each copy asks for a new sheet and is counted on its own.
        RteNewNewPage = true;
        ++RtePrintPageNumber;
    }
    return result;
}

// The title is set before the job begins. FFirstSheet keeps the job's first sheet in its bin, and
// the physical margins are read only after the job is open.
void TRtePrinterEngine::OpenJob(int first) {
    RteTPrinterWrapper->SetTitle(NextTitle());
    BeginPrintOnPage(first);
    FFirstSheet = true;
    if (RespectPhysicalMargins)
        GetPhysicalMargins();
}

// tearDown runs exactly once. When body throws, body's exception is rethrown and the failure
// tearDown returns is dropped; otherwise the failure from EndPrint is rethrown after every restore
// has run.
void TRtePrinterEngine::RunJob(const std::function<void()>& body,
                               const std::function<std::exception_ptr()>& tearDown) {
    try {
        body();
    } catch (...) {
        tearDown();
        throw;
    }
    if (std::exception_ptr failure = tearDown())
        std::rethrow_exception(failure);
}

// Turns a failure of EndPrint into a value, so tear-down goes on restoring the memo after it.
std::exception_ptr TRtePrinterEngine::EndPrintCatching() {
    try {
        EndPrint();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// ---- the normal road -----------------------------------------------------------------------------------

void TRtePrinterEngine::PrintPagesNormal(int first, int last) {
    if (!Memo)
        return;
    TRteRTFTextInput& m = *Memo;
    TTextHeader& h = *m.Header();
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    m.Printing = true;
    AbortRequested = false;
    SetPagesFilter(first, last);

    // The memo's view state is saved so tearDown can put it all back; its order of restores
    // matters.
    const TRtePaintMode savedMode = m.PaintMode;
    const bool savedWrap = m.WordWrap;
    const int savedScrollY = m.ScrollY, savedScrollX = m.ScrollX;
    TCanvas* const savedCanvas = m.Canvas();
    TCanvas* const savedPrintingCanvas = m.PrintingCanvas;
    const int savedWidth = m.ScreenWidth, savedHeight = m.ScreenHeight;
    const int savedLogWidth = m.LogWidth, savedLogHeight = m.LogHeight;
    const int savedViewLeft = m.ViewLeft, savedViewTop = m.ViewTop;
    const bool savedPrintingPage = m.PrintingPage;
    const int savedZoom = m.Zooming;
    m.PrintingPage = false;
    PhysicalOffsetX = PhysicalOffsetY = 0;
    m.ClearFontCache();
    // Reformatting stays locked until the printer geometry is complete.
    m.ReformatLock = true;
    // EndPrint runs in tear-down only once OpenJob has returned.
    bool opened = false;

    auto tearDown = [&]() {
        std::exception_ptr endFailure;
        FCacheStarts = false;
        FKnownStart = {};
        m.PrintingPage = savedPrintingPage;
        m.Printing = false;
        // The printer canvas's origin is cleared before the memo gives the canvas back.
        if (FCanvas)
            FCanvas->SetViewportOrgEx(0, 0);
        m.PrintingCanvas = savedPrintingCanvas;
        m.SetCanvas(savedCanvas);
        m.PrintingToDevice = false;
        if (opened)
            endFailure = EndPrintCatching();
        m.ReformatLock = false;
        // prWait holds while sizes and scrolls are restored; the saved mode is set after them, and
        // CanvasInit runs only for a saved canvas whose mode lacks prWait.
        m.PaintMode = TRtePaintMode{prWait};
        m.Zooming = savedZoom;
        m.WordWrap = savedWrap;
        m.ViewLeft = savedViewLeft;
        m.ViewTop = savedViewTop;
        m.ScreenWidth = savedWidth;
        m.ScreenHeight = savedHeight;
        m.LogWidth = savedLogWidth;
        m.LogHeight = savedLogHeight;
        m.ScrollY = savedScrollY;
        m.ScrollX = savedScrollX;
        m.PaintMode = savedMode;
        m.ClearFontCache();
        if (savedCanvas && !savedMode.Has(prWait))
            m.CanvasInit();
        m.Set_TopOffset(nullptr);
        PhysicalOffsetX = PhysicalOffsetY = 0;
        FCanvas = nullptr;
        if (Owner)
            Owner->ResizeWin();
        m.RePaint();
        return endFailure;
    };

    auto body = [&]() {
        OpenJob(first);
        opened = true;
        TCanvas* pc = w.GetCanvas();
        FCanvas = pc;
        // Fonts are sized at the printer's vertical resolution, not the screen's.
        pc->Font.SetPixelsPerInch(pc->GetDeviceCaps(LOGPIXELSY));

        // The set-up below changes resolution, sizes and page geometry step by step; the text is
        // laid out once, when all of them are set, also where the caller defers layout around
        // the print (the pages need it). The caller's state comes back with the last page.
        TValueScope<bool> suspended(m.LayoutSuspended, true);
        m.PaintMode = TRtePaintMode{prOnlyPaintLine, prWait};
        m.PrintingCanvas = pc;
        m.SetCanvas(pc);
        m.PrintingToDevice = true;
        m.WordWrap = false;
        m.Zooming = 100;
        m.ViewLeft = m.ViewTop = 0;
        m.PaintMode = TRtePaintMode{prOnlyPaintLine, prIgnoreFitToWindow,    prIgnoreZooming,
                                    prNoCursor,      prNoScrolling,          prIgnoreSelections,
                                    prIgnoreHeight,  prIgnoreDefaultBKColor, prUsePaper};
        m.UpdateResolution();
        FXres = h.XPixelsPerInch;
        FYres = h.YPixelsPerInch;
        // All vertical resolutions are the printer's, so PaintBody's MulDiv leaves rows unchanged,
        // and header rooms come out in printer pixels.
        FDevYres = FLogYres = FDocUnitsPerInch = FYres;
        // Twips to pixels: a 1440-twip top margin at 600 dpi gives 600 rows.
        FHeaderH = MulDiv(h.GetTopMargin(), FYres, 1440);
        FOriginX = MulDiv(h.GetLeftMargin() - PhysicalOffsetX, FXres, 1440);
        FOriginY = MulDiv(h.GetTopMargin() - PhysicalOffsetY, FYres, 1440);
        // The page as laid out: in landscape the paper turned, its long side across.
        FBodyHeight = FBodyHeightLog =
            MulDiv(h.LayoutHeight - h.GetTopMargin() - h.GetBottomMargin(), FYres, 1440);
        FBodyWidth = MulDiv(h.LayoutWidth - h.GetRightMargin() - h.GetLeftMargin(), FXres, 1440);
        // The footer event area starts right below the body and is as tall as the bottom margin.
        FFooterY = FOriginY + FBodyHeight;
        FFooterH = MulDiv(h.GetBottomMargin(), FYres, 1440);
        m.ScreenHeight = m.LogHeight = FBodyHeight;
        m.ScreenWidth = m.LogWidth = FBodyWidth;
        PageRect = TRect{0, 0, h.PageWidthPixels, h.PageHeightPixels};
        m.UpdatePageInfo(false);
        if (Preprocessor)
            Preprocessor->SetGeometry(pc, FXres, FYres, FOriginX, FOriginY, FBodyWidth, FBodyHeight);
        // Order: unlock reformatting, set up the canvas, lift the suspension, then lay out once
        // with every size in place.
        m.ReformatLock = false;
        m.CanvasInit();
        m.LayoutSuspended = false;
        m.ReformatAll();
        m.ScrollX = 0;
        // Read after the layout, since the page count depends on it.
        FPageCount = m.GetPageCount();
        FCacheStarts = true;
        FUseEvents = true;
        FSheetStep = [this](int p) { StartSheet(p); };
        RunPageLoop([this](int p) { return PaintPage(p); }, true);
    };
    RunJob(body, tearDown);
}

// ---- the special road ----------------------------------------------------------------------------------

void TRtePrinterEngine::PrintPagesSpecial(int first, int last) {
    if (!Memo)
        return;
    TRteRTFTextInput& m = *Memo;
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    AbortRequested = false;
    SetPagesFilter(first, last);
    const bool savedWrap = m.WordWrap;
    const int savedScrollY = m.ScrollY, savedScrollX = m.ScrollX;
    const bool savedLock = m.UpdateLock;
    PhysicalOffsetX = PhysicalOffsetY = 0;
    m.UpdateLock = true;
    m.WordWrap = false;
    // The text is laid out without word wrap before the job, and laid out again in tear-down after
    // the wrap setting is restored.
    m.ReformatAll();
    bool opened = false;

    auto tearDown = [&]() {
        std::exception_ptr endFailure;
        if (opened)
            endFailure = EndPrintCatching();
        // SpecialJobRunning is true only from the page loop's start until tear-down.
        SpecialJobRunning = false;
        m.PrintingToDevice = false;
        m.PrintingCanvas = nullptr;
        m.WordWrap = savedWrap;
        m.ScrollY = savedScrollY;
        m.ScrollX = savedScrollX;
        m.ReformatAll();
        m.UpdateLock = savedLock;
        m.RePaint();
        PhysicalOffsetX = PhysicalOffsetY = 0;
        return endFailure;
    };

    auto body = [&]() {
        OpenJob(first);
        opened = true;
        m.ScrollX = 0;
        TCanvas* pc = w.GetCanvas();
        m.PrintingToDevice = true;
        m.PrintingCanvas = pc;
        FPageCount = m.GetPageCount();
        SpecialJobRunning = true;
        RunPageLoop(
            [this, pc](int p) {
                // A page past the count, never less than 1, ends the current element of the page
                // list.
                if (p >= std::max(FPageCount, 1))
                    return false;
                const int copies = std::max(DriverCopies ? 1 : NumberOfCopies, 1);
                bool result = false;
                for (int copy = 0; copy < copies; ++copy) {
                    const TRect rect{0, 0, RteTPrinterWrapper->PageWidth(), RteTPrinterWrapper->PageHeight()};
                    // A sheet is started before each copy, and each copy is painted on the whole
                    // printer page, using borders and events.
                    StartSheet(p);
                    result =
                        PrintPageOnCanvas(pc, rect, 0, TRtePrintPageMode{ppmUseBorders, ppmUseEvents}, p);
                    RteNewNewPage = true;
                    ++RtePrintPageNumber;
                }
                return result;
            },
            false);
    };
    RunJob(body, tearDown);
}

} // namespace kx
