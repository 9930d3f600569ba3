// Engine-wide settings and small shared routines of the rich-text engine: defaults set once at start,
// the page-size table with paper matching, unit conversions, and the printer reference device on
// which the layout measures text when a printer exists.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/graphics/Color.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPaintDevice;

namespace kx {

class TCanvas;
class TRteRTFText;

// ---- defaults and switches ---------------------------------------------------------------------------

extern int DefaultFontSize;        // points used for a size of 0
extern char DefaultDecimalTabChar; // the locale's decimal separator
extern char32_t BulletChar;        // character of bullets
extern std::string BulletFont;     // font of bullets
extern TColor rteClWindowText;     // the colour taken as automatic text colour
extern TColor rteMisspelledTextColor;
extern bool RteWordDelimiterArray[256]; // true for every code below 65 that is not a digit
extern int RteFontSizeTranslation[256];
extern int TabsRef[32]; // bit masks, entry i = 2^i
extern int RteInitFontCacheSize;
extern char32_t RteEditFieldStart, RteEditFieldEnd;
extern char32_t RteEditFieldStartAlias, RteEditFieldEndAlias;
extern int RteEditAreaStyle;
extern bool RteReadFromFiler;
extern int UnitSelection;
extern int GlobalValueUnit;
extern bool RteWriteOnlyFirstColor;
extern bool RteDontWriteSpacing;
extern bool RteDontWriteIndents;
extern bool RteLogicalParagraphStartWithSpaces;
// For each character style element the mark that locks it against the paragraph style.
extern TOneWrtStyle RteStyleAttrElementLocking[7];
// Called by the RTF reader for merge-command paragraphs: (engine, paragraph, merge text).
extern std::function<void(TRteRTFText*, TParagraph*, const std::string&)> RteAssignMergePar;

int RteMax(int a, int b);
int RteMin(int a, int b);
// A caption for a group box: leading and trailing blanks and trailing colons removed, one blank
// put before and after.
std::string RteFormatStringForGroupbox(const std::string& s);

// ---- units -------------------------------------------------------------------------------------------

constexpr double RteTwipsPerCm = 566.929;
int RteCentimeterToTwips(double cm); // nearest, halves to even
int RteInchToTwips(double inch);
double RteTwipsToCentimeter(int twips);
double RteTwipsToInch(int twips);

// ---- page sizes --------------------------------------------------------------------------------------

enum TRtePageSettings : std::uint8_t {
    rte_Custom,
    rte_Letter,
    rte_Legal,
    rte_Executive,
    rte_DinA3,
    rte_DinA4,
    rte_DinA5,
    rte_DinA6,
};

struct TRtePageSetting {
    std::int32_t PaperNumber; // Windows paper code, -1 for custom
    bool Centimeters;         // unit of Width and Height: centimetres, else inches
    float Width;
    float Height;
    const char* Name;
};
extern const TRtePageSetting RtePageSettings[8];

// The size of a table entry in twips.
void RtePageSizeTwips(TRtePageSettings entry, int& width, int& height);

// Chooses the table entry for a paper size in twips (portrait terms; no orientation swap is
// tried): returns its paper number (-1 for custom) and stores its index.
using TRteSelectPaperSize = std::function<int(int width, int height, TRtePageSettings& index)>;
int RteMatchPaperSize(int width, int height, TRtePageSettings& index);
extern TRteSelectPaperSize RteSelectPaperSize;

// ---- printer reference device ---------------------------------------------------------------------

// Where the engine finds printers and the device it measures on.
class TRtePrinterSource {
public:
    virtual ~TRtePrinterSource() = default;
    // The installed printers.
    virtual std::vector<std::string> Printers() = 0;
    // Name of the selected printer; empty when none is selected.
    virtual std::string SelectedPrinter() = 0;
    virtual void SelectPrinter(const std::string& name) = 0;
    // A measuring device for the selected printer with its resolution and technology (a GDI
    // technology code; 4 is a character-stream device); nullptr when none can be made.
    virtual std::unique_ptr<QPaintDevice> CreateDevice(int& ppiX, int& ppiY, int& technology) = 0;
};

constexpr int DT_CHARSTREAM = 4;

// The printer source in use; the default one is the process's printer object (Printer()) and
// measures at the selected printer's resolution. Replaceable, e.g. by tests.
extern TRtePrinterSource* RteTPrinter;
// The canvas of the reference device (made on first use; without a device until one is open).
TCanvas* RtePrinterCanvas();
extern QPaintDevice* RtePrinterHDC;
extern std::string RtePrinterName;
extern int PrinterCanvasPX, PrinterCanvasPY;
extern bool FNoPrinterInstalled;
extern bool FRtePrinterCanvasHasHandle;

// Opens the reference device on the selected printer; "none" opens nothing.
void RtePrinterOpen();
void RtePrinterOpenName(const std::string& name);
void RtePrinterClose();

} // namespace kx
