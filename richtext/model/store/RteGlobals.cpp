/*
 * Defines the engine-wide settings, lookup tables, unit conversions, paper-size helpers and the
 * shared printer reference device. A static object fills the tables when this unit's statics are
 * initialized. Paper matching converts each table entry to twips and compares it within a
 * tolerance. The reference device lives in file-local owners. RtePrinterOpenName closes any open
 * device, asks the current TRtePrinterSource for a new one, attaches it to the lazily made canvas
 * and publishes it through RtePrinterHDC and RtePrinterName; RtePrinterClose detaches it, frees it
 * and clears those globals.
 */
#include "richtext/model/store/RteGlobals.h"

#include "platform/core/Arith.h"
#include "platform/core/Convert.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"

#include <QImage>

#include <cmath>
#include <cstdlib>

namespace kx {

int DefaultFontSize = 10;
// Read once when this unit's statics are initialized; a later change of the locale separator is
// not picked up.
char DefaultDecimalTabChar = DecimalSeparator();
char32_t BulletChar = 108;
std::string BulletFont = "WingDings";
TColor rteClWindowText = 0;
TColor rteMisspelledTextColor = 255;
int RteInitFontCacheSize = 50;
char32_t RteEditFieldStart = 171, RteEditFieldEnd = 187;
char32_t RteEditFieldStartAlias = 0, RteEditFieldEndAlias = 0;
int RteEditAreaStyle = 7;
bool RteReadFromFiler = false;
int UnitSelection = 0;
int GlobalValueUnit = 0;
bool RteWriteOnlyFirstColor = false;
bool RteDontWriteSpacing = false;
bool RteDontWriteIndents = false;
bool RteLogicalParagraphStartWithSpaces = false;
TOneWrtStyle RteStyleAttrElementLocking[7] = {afsParStyleBold,   afsParStyleItalic, afsParStyleUnderline,
                                              afsParStyleFont,   afsParStyleSize,   afsParStyleColor,
                                              afsParStyleBGColor};
std::function<void(TRteRTFText*, TParagraph*, const std::string&)> RteAssignMergePar;

bool RteWordDelimiterArray[256];
int RteFontSizeTranslation[256];
int TabsRef[32];

namespace {

struct TTablesInit {
    // Runs when this unit's statics are initialized, filling all three tables in one pass.
    TTablesInit() {
        for (int i = 0; i < 256; ++i) {
            // Example: 32 is a delimiter, 48 to 57 are not, and 65 and every code above it are
            // not.
            RteWordDelimiterArray[i] = i < 65 && !(i >= '0' && i <= '9');
            // Starts as the identity mapping: size i translates to i.
            RteFontSizeTranslation[i] = i;
        }
        for (int i = 0; i < 32; ++i)
            TabsRef[i] = int(1u << i);
    }
} TablesInit;

} // namespace

int RteMax(int a, int b) {
    return a > b ? a : b;
}
int RteMin(int a, int b) {
    return a < b ? a : b;
}

// Blanks are trimmed before colons, so a blank in front of a colon survives. Example: "Name :"
// becomes " Name  ", while "  Size: " becomes " Size ".
std::string RteFormatStringForGroupbox(const std::string& s) {
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ')
        ++first;
    std::string r = s.substr(first);
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    while (!r.empty() && r.back() == ':')
        r.pop_back();
    return " " + r + " ";
}

// ---- units -------------------------------------------------------------------------------------------

int RteCentimeterToTwips(double cm) {
    // Example: 29.7 cm is 16837.79 twips, rounded to 16838; 1 cm gives 567.
    return int(Round(cm * RteTwipsPerCm));
}
int RteInchToTwips(double inch) {
    // Example: 8.5 in gives 12240 twips.
    return int(Round(inch * 1440.0));
}
double RteTwipsToCentimeter(int twips) {
    return twips / RteTwipsPerCm;
}
double RteTwipsToInch(int twips) {
    return twips / 1440.0;
}

// ---- page sizes --------------------------------------------------------------------------------------

const TRtePageSetting RtePageSettings[8] = {
    {-1, true, 21.0f, 29.0f, "Custom"},
    {1, false, 8.5f, 11.0f, "Letter 8 1/2 x 11 in"},
    {5, false, 8.5f, 14.0f, "Legal 8 1/2 x 14 in"},
    {7, false, 7.25f, 10.5f, "Executive 7.25 x 10.5 in"},
    {8, true, 29.7f, 42.0f, "DIN A3 297 x 420 mm"},
    {9, true, 21.0f, 29.7f, "DIN A4 210 x 297 mm"},
    {11, true, 14.8f, 21.0f, "DIN A5 148 x 210 mm"},
    {70, true, 10.5f, 14.8f, "DIN A6 105 x 148 mm"},
};

// entry is used as a table index without a range check, so it must be one of the eight enum
// values. Example: rte_DinA4 gives 21.0 cm -> 11906 and 29.7 cm -> 16838 twips.
void RtePageSizeTwips(TRtePageSettings entry, int& width, int& height) {
    const TRtePageSetting& e = RtePageSettings[entry];
    if (e.Centimeters) {
        width = RteCentimeterToTwips(e.Width);
        height = RteCentimeterToTwips(e.Height);
    } else {
        width = RteInchToTwips(e.Width);
        height = RteInchToTwips(e.Height);
    }
}

int RteMatchPaperSize(int width, int height, TRtePageSettings& index) {
    // Some producers write A4 as 29.6 cm high.
    const int near297 = RteCentimeterToTwips(29.6);
    // Example: a height of 16781 twips (29.6 cm) lies within 10 of near297 and becomes 16838,
    // which then matches A4. A 29.6 cm width is snapped the same way.
    if (std::abs(width - near297) <= 10)
        width = RteCentimeterToTwips(29.7);
    if (std::abs(height - near297) <= 10)
        height = RteCentimeterToTwips(29.7);
    // Entries are tried from rte_DinA6 down to rte_Letter, and each needs both sides within 29
    // twips. The custom entry is never compared; it is only the fallback.
    for (int i = rte_DinA6; i >= rte_Letter; --i) {
        int w = 0, h = 0;
        RtePageSizeTwips(TRtePageSettings(i), w, h);
        if (std::abs(w - width) < 30 && std::abs(h - height) < 30) {
            index = TRtePageSettings(i);
            return RtePageSettings[i].PaperNumber;
        }
    }
    index = rte_Custom;
    return RtePageSettings[rte_Custom].PaperNumber;
}

// A replaceable hook that starts out as RteMatchPaperSize.
TRteSelectPaperSize RteSelectPaperSize = RteMatchPaperSize;

// ---- printer reference device ---------------------------------------------------------------------

namespace {

// The process's printer object: its destinations, its selection, and a measuring device at the
// selected printer's resolution (the printer draws its documents at that resolution too).
class TDefaultPrinterSource : public TRtePrinterSource {
public:
    std::vector<std::string> Printers() override {
        TStrings& list = Printer().Printers();
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i)
            names.push_back(list[i]);
        return names;
    }
    std::string SelectedPrinter() override {
        std::string device, driver, port;
        TDeviceMode* mode = nullptr;
        // Only the device name is used; driver, port and mode are discarded.
        Printer().GetPrinter(device, driver, port, mode);
        return device;
    }
    void SelectPrinter(const std::string& name) override { Printer().SetPrinterName(name); }
    std::unique_ptr<QPaintDevice> CreateDevice(int& ppiX, int& ppiY, int& technology) override {
        TPrinter& printer = Printer();
        ppiX = printer.GetDeviceCaps(LOGPIXELSX);
        ppiY = printer.GetDeviceCaps(LOGPIXELSY);
        technology = printer.GetDeviceCaps(TECHNOLOGY);
        // A zero or negative resolution yields no device, and RtePrinterOpenName then leaves
        // nothing attached.
        if (ppiX <= 0 || ppiY <= 0)
            return nullptr;
        // The 1x1 image only carries the resolution, as dots per metre = ppi / 0.0254. Example:
        // 600 ppi gives 23622.
        auto image = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
        image->setDotsPerMeterX(int(std::lround(ppiX / 0.0254)));
        image->setDotsPerMeterY(int(std::lround(ppiY / 0.0254)));
        return image;
    }
};

TDefaultPrinterSource DefaultPrinterSource;
// The device before the canvas, so that the canvas lets go of the device first at exit.
std::unique_ptr<QPaintDevice> PrinterDevice;
std::unique_ptr<TCanvas> PrinterCanvas;

} // namespace

// Default source. It may be set to another source or to nullptr, which RtePrinterOpenName reports
// as no printer installed.
TRtePrinterSource* RteTPrinter = &DefaultPrinterSource;
QPaintDevice* RtePrinterHDC = nullptr;
std::string RtePrinterName;
int PrinterCanvasPX = 0, PrinterCanvasPY = 0;
bool FNoPrinterInstalled = false;
bool FRtePrinterCanvasHasHandle = false;

TCanvas* RtePrinterCanvas() {
    // Made on the first call and kept until exit. It has no device until RtePrinterOpenName
    // attaches one.
    if (!PrinterCanvas)
        PrinterCanvas = std::make_unique<TCanvas>();
    return PrinterCanvas.get();
}

void RtePrinterClose() {
    try {
        // The canvas is detached only when a device was attached, and before the device is freed
        // below, so it never points at a freed device.
        if (PrinterCanvas && FRtePrinterCanvasHasHandle)
            PrinterCanvas->SetDevice(nullptr);
    } catch (...) {
        // closing the reference device never fails the caller
    }
    // These are cleared even when detaching threw.
    FRtePrinterCanvasHasHandle = false;
    PrinterDevice.reset();
    RtePrinterHDC = nullptr;
    RtePrinterName.clear();
}

void RtePrinterOpen() {
    RtePrinterOpenName("");
}

void RtePrinterOpenName(const std::string& name) {
    try {
        if (!RteTPrinter) {
            FNoPrinterInstalled = true;
            return;
        }
        const std::vector<std::string> printers = RteTPrinter->Printers();
        // Recomputed on every open. Returning here with no printers leaves a previously opened
        // device in place, because the close below is not reached.
        FNoPrinterInstalled = printers.empty();
        TCanvas* canvas = RtePrinterCanvas();
        if (printers.empty() || !canvas)
            return;
        // The old device is closed before the selection, so every later early return leaves no
        // device open.
        RtePrinterClose();
        // "none" in any letter case keeps the device closed; PrinterCanvasPX and PrinterCanvasPY
        // keep their old values.
        if (CompareTextIgnoreCase(name, "none") == 0)
            return;
        if (!name.empty()) {
            // Only an exact, case-sensitive name match changes the selection. An unknown name
            // keeps the current printer.
            for (const std::string& p : printers)
                if (p == name) {
                    RteTPrinter->SelectPrinter(p);
                    break;
                }
        }
        const std::string device = RteTPrinter->SelectedPrinter();
        if (device.empty()) {
            FNoPrinterInstalled = true;
            return;
        }
        int px = 0, py = 0, technology = 0;
        std::unique_ptr<QPaintDevice> dc = RteTPrinter->CreateDevice(px, py, technology);
        if (!dc)
            return;
        PrinterCanvasPX = px;
        PrinterCanvasPY = py;
        // The resolution is stored even for a character-stream device. Its device is dropped when
        // dc leaves scope, and nothing is attached.
        if (technology == DT_CHARSTREAM)
            return; // a character-stream device cannot measure text
        // PrinterDevice keeps the device alive while the canvas and RtePrinterHDC refer to it.
        PrinterDevice = std::move(dc);
        RtePrinterHDC = PrinterDevice.get();
        RtePrinterName = device;
        canvas->SetDevice(RtePrinterHDC, px, py);
        FRtePrinterCanvasHasHandle = true;
    } catch (...) {
        // Any exception from the source or the canvas is reported as no printer installed.
        FNoPrinterInstalled = true;
    }
}

} // namespace kx
