// The print engine of an editor control: its print settings, and the jobs that print the control's
// text page by page through the printer wrapper, with paper size, orientation and paper bins, page
// lists and page sides, copies, header and footer texts and the per-page header and footer events.
// Two roads print: the normal one lays the text out at the printer's resolution and paints its
// lines; the special one (for texts laid out in twips) paints each page onto the printer canvas as
// a page onto a canvas. The same page painter draws previews and thumbnails onto any canvas.
#pragma once

#include "richtext/model/store/RteTypes.h"
#include "richtext/view/layout/RtePaintTypes.h"

#include "platform/graphics/Geometry.h"

#include <QLoggingCategory>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace kx {

class TCanvas;
class TComponent;
class TRteCustomPrintPreprocessor;
class TRteCustomRtfEditPrint;
class TRteRTFTextInput;
class TStrings;

enum TRtePageRange : std::uint8_t { rterAllPages, rterPageList };
enum TRtePageSides : std::uint8_t { rtesAll, rtesEven, rtesOdd };
enum TRtePrintHeaderFooterOnLastPageOpt : std::uint8_t { rterHeader, rterFooter };
using TRtePrintHeaderFooterOnLastPage = TRteSet<TRtePrintHeaderFooterOnLastPageOpt, std::uint8_t>;

// How a page is painted onto a canvas.
enum TRtePrintPageModeItem : std::uint8_t {
    ppmUseBorders,
    ppmPrintFrame,
    ppmStretchWidth,
    ppmStretchHeight,
    ppmIgnoreSelection,
    ppmDrawSmallAsBlock,
    ppmUseEvents,
    ppmInternPrintPageOnly,
};
using TRtePrintPageMode = TRteSet<TRtePrintPageModeItem, std::uint8_t>;

// One element of a page list: a single page (To = 0) or a range; From = 0 is an empty element.
struct TRteNumberStringElement {
    std::int32_t From = 0;
    std::int32_t To = 0;
};
constexpr int RtePageListSize = 20;

// The header and footer events: the rectangle in device pixels, the page from 1 and the lines
// counted from the start of the text.
using TRtePrintEvent = std::function<void(TComponent* sender, TCanvas* prCanvas, int x, int y, int w, int h,
                                          int PageNumber, int LineNumber)>;

// Splits a page list ("1,3-5") into at most capacity elements; returns how many were used.
int RteBreakNumbersStringUp(const std::string& text, TRteNumberStringElement* elements, int capacity);

// ---- process-wide print state ----
// Nesting depth of the open print document.
extern std::int32_t RteIsPrinting;
// A page has been painted: the next page needs a new sheet.
extern bool RteNewNewPage;
// Sheets of the current document.
extern std::int32_t RtePrintPageNumber;
// Numbers the untitled documents.
extern std::int32_t RtePrintTitleCounter;
// The engine switched duplex on: the next bin selection without duplex switches it off.
extern bool RteDuplexSwitchedOn;
// What the engine has to say about the document it prints (a settings change it cannot carry
// out): whoever prints the document decides where it is read.
Q_DECLARE_LOGGING_CATEGORY(RtePrintLog)

class TRtePrinterEngine {
public:
    explicit TRtePrinterEngine(TRteCustomRtfEditPrint* owner = nullptr);
    virtual ~TRtePrinterEngine();
    TRtePrinterEngine(const TRtePrinterEngine&) = delete;
    TRtePrinterEngine& operator=(const TRtePrinterEngine&) = delete;

    // ---- jobs ----
    void PrintPagesNormal(int first, int last);
    void PrintPagesSpecial(int first, int last);
    void SetPagesFilter(int first, int last);
    const std::array<TRteNumberStringElement, RtePageListSize>& GetPageList() const { return FPageList; }

    // ---- the document ----
    void BeginPrintOnPage(int page);
    void BeginPrint() { BeginPrintOnPage(1); }
    void EndPrint();
    bool GetPrinting() const;
    void SetPrinting(bool on);
    bool AbortPrinting() const { return AbortRequested; }

    // ---- printer settings ----
    bool SelectPaperBin(std::uint16_t bin);
    bool UpdatePrinterProperties(std::uint16_t bin, int width, int height, bool landscape);
    void GetPaperBins(TStrings& list);
    int GetPaperInformation(TStrings* list, int paper);
    int GetPaperInformationWH(TStrings* list, int width, int height, int paper);
    void GetPhysicalMargins();

    // ---- properties kept in the text engine ----
    TRtePrintHeaderFooter GetPrintHF() const;
    void SetPrintHF(TRtePrintHeaderFooter value);
    TRtePrintOptions GetPrintOptions() const;
    void SetPrintOptions(TRtePrintOptions value);

    void Assign(const TRtePrinterEngine& source);

    // ---- a page onto a canvas ----
    bool PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int zoom, TRtePrintPageMode mode, int page);
    bool PrintPageOnCanvasNormal(TCanvas* canvas, const TRect& rect, int zoom, TRtePrintPageMode mode,
                                 int page);

    // ---- one-line printing ----
    // Copies count characters from a text position into the one-line cache and measures them on
    // the canvas at the zoom (0: the text engine's).
    void Initialize(TCanvas* canvas, int pos, int count, int zoom);
    // The line's rectangle from its top-left corner; returns the right edge.
    int MeasureLine(TCanvas* canvas, int pos, int count, int zoom, TRect& rect);
    void PaintLine(TCanvas* canvas, int pos, int count, int zoom, const TRect& rect);

    // ---- settings ----
    bool PrintDuplex = false;
    bool DuplexActive = false;
    bool DriverCopies = false;
    std::int32_t NumberOfCopies = 1;
    std::int32_t SavedCopies = 0;
    TRtePageRange PageRange = rterAllPages;
    std::string PageList;
    TRtePageSides PageSides = rtesAll;
    bool PageMirror = false;
    bool RespectPhysicalMargins = true;
    bool SpecialJobRunning = false;
    std::int32_t PhysicalOffsetX = 0, PhysicalOffsetY = 0; // twips
    std::string PrintTitle;
    TRtePrintHeaderFooterOnLastPage PrintHeaderFooterOnLastPage{rterHeader, rterFooter};
    std::int32_t LastLineBottom = 0; // device pixels
    std::uint16_t PaperBinFirstPage = 0, PaperBinOtherPages = 0, CurrentPaperBin = 0;
    bool NoHeaderOnFirstPage = false;
    TRteCustomPrintPreprocessor* Preprocessor = nullptr;
    bool AbortRequested = false;
    bool PrintPageFrame = false;
    TRtePrintEvent PrintHeader, PrintFooter;
    TRteRTFTextInput* Memo = nullptr;
    std::string ControlName;
    bool KeepPaperSize = false;
    TRteCustomRtfEditPrint* Owner = nullptr;
    // Results of PrintPageOnCanvas: the zoom in percent and the page's rectangle.
    int Zoom = 100;
    TRect PageRect;

private:
    // The document title: PrintTitle, else the text's file name or "Printing" with the counter.
    std::string NextTitle();
    TComponent* Sender() const;
    // Paints page index p on the printer (normal road); true when the text goes on after it.
    bool PaintPage(int p);
    // The sheet step before a page: the paper bin and a new sheet.
    void StartSheet(int p);
    // The page loop over the page list; pageStep prints one page index and says whether to go on.
    void RunPageLoop(const std::function<bool(int)>& pageStep, bool raiseSheet);
    // Lays out and paints a header (header) or footer text for page number P; returns its
    // height F in logical units, or -1 when none was painted. The vertical offset is set by place.
    int PaintSpecialText(bool header, int page, const std::function<int(int)>& place);
    bool HeaderFooterWanted(bool header, int page);
    // The header/footer events with the canvas prepared for them.
    void FireEvent(const TRtePrintEvent& event, TCanvas* canvas, int x, int y, int w, int h, int page,
                   int line);
    // Paints the body lines of one page from (par, line); returns false when the text ended.
    bool PaintBody(TParagraph*& par, TLine*& line, int& lineCounter, int originY);
    // The page's footnotes below a short rule, at the foot of its text; top is where the page's
    // text starts on the canvas.
    void PaintFootnotes(int page, int top);
    // The page painter of a page onto a canvas.
    // Paints page index p with the geometry set up by the road: events, texts, body lines.
    bool PaintOnePage(int p, int leftOrigin, int afterPageValue);
    void SetOrigin(int x, int y);
    // The title, the document (or a deeper level of it), the first-sheet mark and the margins the
    // printer cannot print on.
    void OpenJob(int first);
    // Runs a job; the tear-down runs on every way out, and a failure to close the document comes
    // after it.
    void RunJob(const std::function<void()>& body, const std::function<std::exception_ptr()>& tearDown);
    // EndPrint in a job's tear-down: a failure to close is kept for after the tear-down.
    std::exception_ptr EndPrintCatching();

    std::array<TRteNumberStringElement, RtePageListSize> FPageList{};
    int FPageCount = 0;
    bool FFirstSheet = false;
    // Geometry of the running job, device pixels (logical units on the normal road).
    int FXres = 0, FYres = 0;
    int FOriginX = 0, FOriginY = 0;
    int FBodyWidth = 0, FBodyHeight = 0; // device pixels
    int FBodyHeightLog = 0;              // logical units
    int FDevYres = 0, FLogYres = 0;      // device pixels and logical units per displayed inch
    int FDocUnitsPerInch = 0;            // logical units per inch of the document
    int FEventX = 0, FHeaderH = 0, FFooterY = 0, FFooterH = 0;
    bool FUseEvents = false;
    bool FLastPage = false;
    std::function<void(int)> FSheetStep;
    TCanvas* FCanvas = nullptr;
    // Where the pages after the last one painted begin, while a normal job lays the text out once
    // and nothing changes it: pages FromPage..ToPage start at Line, the LineCounter-th line.
    struct TKnownStart {
        int FromPage = 1, ToPage = 0;
        TParagraph* Par = nullptr;
        TLine* Line = nullptr;
        int LineCounter = 0;
    };
    TKnownStart FKnownStart;
    bool FCacheStarts = false;
    // The one-line cache.
    TParagraph* FLinePar = nullptr;
    int FLinePos = -1, FLineCount = 0, FLineWidth = 0, FLineZoom = 0;
    TCanvas* FLineCanvas = nullptr;
};

} // namespace kx
