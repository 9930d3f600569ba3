// TPrinter: the printer object through which every document reaches paper. Its printer list
// is the CUPS destinations; each selected destination has one settings block (TDeviceMode)
// that the printer-settings code changes and that every document takes its paper,
// orientation, copies, tray, colour and sides from. A document is drawn on the canvas into a
// private PDF spool file at the printer's resolution and handed to CUPS as one job by EndDoc.
#pragma once

#include "platform/core/StringList.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/CodedImage.h"
#include "platform/printing/DeviceMode.h"
#include "platform/printing/SpoolTextRuns.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPdfWriter;

namespace kx {

class TSpoolDevice;

enum TPrinterOrientation { poPortrait, poLandscape };

// Printer escapes answered by Escape.
enum : int { GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13 };

class TPrinter;

// The printer's canvas: a TCanvas on the spool document that answers GetDeviceCaps for the
// page as the printer lays it out (also before a document is open).
class TPrinterCanvas : public TCanvas {
public:
    explicit TPrinterCanvas(TPrinter& printer) : FPrinter(printer) {}
    int GetDeviceCaps(int index) const override;
    bool DrawCodedImage(const TRect& rect, const TCodedImage& image) override;
    bool DrawPictureRows(const TRect& rect, const TPictureRows& picture, const TPictureRows* alpha) override;

protected:
    QImage PictureStandIn(const QImage& picture) override;

private:
    friend class TPrinter;
    // Whether the rectangle is turned round on the page.
    bool Mirrored(const TRect& rect);
    TPrinter& FPrinter;
};

class TPrinter {
public:
    TPrinter();
    // Aborts a document that is still open.
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // ---- destinations ----
    // The CUPS destinations by name, in CUPS order (read on first use and by Refresh).
    TStrings& Printers();
    // Reads the destinations again; the selected one stays selected while it exists.
    void Refresh();
    // The selected destination's place in Printers; -1 only when there are none. Setting -1
    // selects the CUPS default destination; another index outside the list raises EPrinter.
    int PrinterIndex();
    void SetPrinterIndex(int index);
    // The selected destination's name, empty when there is none.
    std::string PrinterName();
    // Selects the destination of that exact name; false (and no change) when it is not listed.
    bool SetPrinterName(const std::string& name);
    // Device, driver and port of the selected destination and its settings block (which stays
    // the printer object's; nullptr when no destination is selected).
    void GetPrinter(std::string& device, std::string& driver, std::string& port, TDeviceMode*& mode);
    // Selects the destination named device; a block given is copied into its settings block.
    // Raises EPrinter for an unknown destination.
    void SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                    const TDeviceMode* mode);
    // The selected destination's settings block, as its driver filled it first.
    TDeviceMode& DeviceMode();
    // What the selected destination offers (as it was at the start of the last document, or when
    // first asked). The reference holds until the next document begins or the list is refreshed.
    const TDestinationInfo& DestinationInfo();

    // ---- the document ----
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title) { FTitle = title; }
    int Copies();
    void SetCopies(int copies);
    TPrinterOrientation Orientation();
    void SetOrientation(TPrinterOrientation orientation);

    // Opens a document; raises EPrinter "Printing in progress" while one is open, and when no
    // destination can be used.
    void BeginDoc();
    // Ends the page and starts the next one; a change of paper or orientation in the settings
    // block since the last page applies to the new page.
    void NewPage();
    // Ends the document and submits it; raises EPrinter with the scheduler's message when the
    // job is refused. The spool file is gone afterwards in every case.
    void EndDoc();
    // Ends the document without submitting anything.
    void Abort();
    bool Printing() const { return FWriter != nullptr; }
    bool Aborted() const { return FAborted; }
    int PageNumber() const { return FPageNumber; }
    // Id of the job the last EndDoc submitted, 0 when none.
    int JobId() const { return FJobId; }
    // The spool file of the open document (empty when none is open).
    const std::string& SpoolFileName() const { return FSpoolFile; }

    TCanvas& Canvas() { return FCanvas; }
    // Draws an image whose data is already coded as a PDF file holds it into the rectangle
    // (logical units of the canvas), as the canvas would draw the decoded image there; the data
    // reaches the spool file as it stands. Raises EPrinter when no document is open.
    void DrawCodedImage(const TRect& rect, TCodedImage image);
    // Printable size of the page in device pixels.
    int PageWidth() { return GetDeviceCaps(HORZRES); }
    int PageHeight() { return GetDeviceCaps(VERTRES); }
    // Device answers for the current (or next) page: HORZRES, VERTRES, LOGPIXELSX/Y,
    // PHYSICALWIDTH/HEIGHT, PHYSICALOFFSETX/Y, HORZSIZE, VERTSIZE, TECHNOLOGY ...
    int GetDeviceCaps(int index);
    // GETPHYSPAGESIZE: the paper in device pixels; GETPRINTINGOFFSET: the top-left corner of the
    // printable area in device pixels. Returns 1, or 0 for another escape.
    int Escape(int escape, TPoint& result);

private:
    friend class TPrinterCanvas;

    // The page as the settings block lays it out.
    struct TPageLayout {
        int Dpi = 600;
        int PaperWidth = 0, PaperLength = 0; // tenths of a millimetre, portrait
        bool Landscape = false;
        double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0; // mm, as oriented
        std::string Media;                                                       // the PWG media name
        bool MediaSupported = true; // the destination has this paper (or takes the custom size)
        friend bool operator==(const TPageLayout&, const TPageLayout&) = default;
    };

    void LoadPrinters();
    int SelectedIndex();
    TPageLayout LayoutFromDeviceMode();
    int LayoutCaps(const TPageLayout& layout, int index) const;
    void ApplyLayout(const TPageLayout& layout);
    void CloseDocument();
    // The image that stands in for a coded image on the page (the same for the same data); the
    // coded image takes its place in the spool file.
    QImage StandIn(TCodedImage image);
    // A picture drawn on the page, coded (once for all its draws in the document) and given its
    // stand-in. A picture that cannot be coded raises, and the document is not submitted.
    QImage PictureStandIn(const QImage& picture);
    // The same for a picture given by its rows (and its alpha), drawn into the rectangle.
    void DrawPictureRows(const TRect& rect, const TPictureRows& picture, const TPictureRows* alpha);
    // Whether the rectangle covers no device pixel: nothing is drawn into it, as the canvas draws
    // no image there.
    bool EmptyOnPage(const TRect& rect);
    // Draws a stand-in into the rectangle (logical units of the canvas).
    void DrawStandIn(const TRect& rect, const QImage& standIn);
    // Puts the coded images into the written spool file and compacts its text; error receives why
    // the file could not be written again (an errno value, 0 for a file not laid out as expected).
    bool FinishSpoolFile(int& error);
    void CheckPrinting(bool value);

    TStringList FPrinters;
    bool FLoaded = false;
    int FIndex = -1; // -1: the default destination, found on demand
    std::map<std::string, TDeviceMode> FModes;
    // What each destination offers, as last read; read again at the start of every document.
    std::map<std::string, std::shared_ptr<const TDestinationInfo>> FInfos;

    std::string FTitle;
    TPrinterCanvas FCanvas;
    std::unique_ptr<TSpoolDevice> FSpoolDevice; // the spool file the writer writes
    std::unique_ptr<QPdfWriter> FWriter;
    std::string FSpoolFile;
    std::string FDocPrinter;
    TPageLayout FDocLayout;
    std::vector<TCodedPlaceholder> FCoded; // coded images of the open document
    // The stand-ins of the open document's pictures, by their pixels and by their coded data.
    std::unordered_map<std::uint64_t, QImage> FStandIns;
    bool FDrawingStandIn = false; // a stand-in is on its way to the page
    std::string FPictureError;    // why a picture of the open document could not be coded
    TSpoolTextRuns FTextRuns;     // text runs of the open document, drawn as marks
    std::vector<TPageLayout> FPages;
    int FPageNumber = 0;
    bool FAborted = false;
    int FJobId = 0;
};

// Removes the spool files that processes which no longer run left behind (a program killed while
// it drew a document); returns how many went.
int RemoveStaleSpoolFiles();

// The process's printer object.
TPrinter& Printer();
// Makes another printer object the process's printer (nullptr: the own one again); returns
// the one it replaces.
TPrinter* SetPrinter(TPrinter* printer);

} // namespace kx
