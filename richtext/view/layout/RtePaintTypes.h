// The records and events of painting the laid-out text: what one line's painting covers (its text
// area and the page areas around it), the draw-text event that takes runs, borders and objects over
// instead of the canvas, the print options the painter obeys, and the scroll-bar codes.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TCanvas;
class TComponent;
class TRteObjectBase;
class TRteRTFTextPaint;
class TStream;
struct TTextObj;

// The areas a line's painting covers; bit n of a set is member n.
enum TRtePaintLineOptRect : std::uint8_t {
    rtepoTextArea,
    rtepoLeftInLine,
    rtepoRightInLine,
    rtepoLeftArea,
    rtepoRightArea,
    rtepoTopArea,
    rtepoBottomArea,
    rtepoLeftDesk,
    rtepoRightDesk,
    rtepoTopDesk,
    rtepoBottomDesk,
    rtepoBackgroundColor,
    rtepoNumberText,
    rtepoBackground,
};
using TRtePaintLineOptRects = TRteSet<TRtePaintLineOptRect, std::uint16_t>;
constexpr int RtePaintLineOptRectCount = rtepoBackground + 1;

// How a page gap is drawn.
enum TRteGapLineStyle : std::uint8_t {
    rteglNone = 0,
    rteglDotted = 1,
    rteglDashed = 2,
    rteglSolid = 3,
    rteglNoLine = 5
};

// What one line's painting covers, in logical units of the canvas.
struct TRtePaintLineOpt {
    TRect TextArea;
    int AlignOffset = 0;       // x shift of centred and right-aligned text
    bool HeaderFooter = false; // a header or footer text is being painted
    int BaseY = 0;             // y of the base line
    std::array<TRect, RtePaintLineOptRectCount> Areas{};
    TRteGapLineStyle GapLineStyle = rteglNone;
    TColor BackgroundColor = clNone; // paragraph shading (rtepoBackgroundColor)
    bool WholeSelected = false, PartSelected = false;
    int SelStart = 0, SelEnd = 0;
    std::u32string NumberText; // at most 40 characters
    int BulletFont = -1;       // font-table index of the bullet font, -1 none
    TRtePaintLineOptRects Present;
    bool FirstRow = false, LastRow = false; // no row of the same table above / below

    TRect& Area(TRtePaintLineOptRect r) { return Areas[std::size_t(r)]; }
    const TRect& Area(TRtePaintLineOptRect r) const { return Areas[std::size_t(r)]; }
    void SetArea(TRtePaintLineOptRect r, const TRect& rect) {
        Areas[std::size_t(r)] = rect;
        Present.Include(r);
    }
};

// What the draw-text event is handed.
enum TRteDrawTextEventMode : std::uint8_t {
    wdtChar,
    wdtPar,
    wdtObj,
    wdtHLine,
    wdtVLine,
    wdtHBLine,
    wdtVRLine,
    wdtStartLine,
    wdtEndLine,
    wdtFootNote,
    wdtUnderline,
};

// Style bits of TRteDrawTextEventPar.
enum : int {
    rtedtItalic = 1,
    rtedtBold = 2,
    rtedtUnderline = 4,
    rtedtSubscript = 8,
    rtedtSuperscript = 16,
    rtedtStrikeOut = 32,
};

struct TRteDrawTextEventPar {
    TRteDrawTextEventMode Mode = wdtChar;
    TRect Rect; // logical units of the canvas
    std::u32string Text;
    std::string FontName;
    int FontHeight = 0;
    TColor Color = clBlack;
    int Charset = 0;
    int Style = 0; // rtedt... bits
    TParAlign Align = paralLeft;
    TBorderTypes Border;
    // Where the run starts: its paragraph, line and character index.
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;
    int ObjectNo = 0; // the run's object, bookmark or field number
    TRteObjectBase* Object = nullptr;
    int ObjectWidthTW = 0, ObjectHeightTW = 0;
};

// Takes a run, paragraph background, border line or positioned object over instead of the canvas.
using TRteDrawTextEvent = std::function<void(TRteRTFTextPaint* sender, const TRteDrawTextEventPar& par)>;
// Paints the background of a paragraph's rectangle; offx and offy are the scroll offsets in pixels.
using TRteDrawBackgroundEvent = std::function<void(TComponent* sender, TCanvas& canvas, const TRect& r,
                                                   int offx, int offy, TParagraph* par, TLine* lin)>;
// The text shown in the gap after a page (from 0); preset to " " and the page's number.
using TRtePageGapTextEvent = std::function<void(TComponent* sender, int page, std::string& text)>;
// The edit box wants a new size; clearing change refuses it.
using TRteChangeBoxEvent =
    std::function<void(TComponent* sender, int& newWidth, int& newHeight, bool& change)>;
// Text that flowed out of an edit box, as RTF, for the next box.
using TRteTextFlowEvent = std::function<void(TComponent* sender, TStream& rtf)>;
// The caret moved to a new pixel x or y.
using TRteCaretMovedEvent = std::function<void(TComponent* sender, int value)>;

// What the paint layer leaves out while it prints.
enum TRtePrintOption : std::uint8_t {
    rteIgnoreBorders,
    rteIgnoreShading,
    rteIgnoreText,
    rteIgnoreGraphics,
    rteDoNotChangePrinterDefaults,
};
using TRtePrintOptions = TRteSet<TRtePrintOption, std::uint8_t>;

// The requests of a scroll bar.
enum TScrollCode : std::uint8_t {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll,
};

// A scroll bar's values: the range beyond the view, the position and the page, all shifted right
// by Shift so that the range fits 15 bits.
struct TRteScrollRange {
    int Range = 0;
    int Position = 0;
    int Page = 1;
    int Shift = 0;
};

// One in-line object as it was last painted, for the control's mouse hit tests: logical units
// including the scroll offsets.
struct TRteObjectRect {
    TTextObj* Obj = nullptr;
    int X = 0, Y = 0, Width = 0, Height = 0;
};
constexpr int RteMaxObjectRects = 30;

} // namespace kx
