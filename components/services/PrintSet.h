// The printer-settings component: typed access to the settings block (device mode) of the printer
// selected in the process's printer object, and making that printer the user's default printer.
//
// It owns no block of its own: the setters change the printer object's block, which the next
// document takes its paper, orientation and the rest from. A change of the selected printer is
// seen by comparing the printer object's index at every accessor; the first accessor after a
// change re-reads the block through the printer's driver, together with its paper and tray lists
// and its resolution.
#pragma once

#include "platform/core/Component.h"
#include "platform/graphics/Geometry.h"
#include "platform/printing/DeviceMode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace kx {

class TCanvas;
class TStringList;

class TPrintSet : public TComponent {
    Q_OBJECT
public:
    explicit TPrintSet(TComponent* owner);
    ~TPrintSet() override;

    // The fields of the block, 16-bit each; a setter only stores the field and marks it set.
    int GetOrientation();
    // Also turns the printer object's own orientation (1 portrait, 2 landscape).
    void SetOrientation(int value);
    int GetPaperSize();
    void SetPaperSize(int value);
    int GetPaperLength(); // tenths of a millimetre
    void SetPaperLength(int value);
    int GetPaperWidth(); // tenths of a millimetre
    void SetPaperWidth(int value);
    int GetScale();
    void SetScale(int value);
    int GetCopies();
    void SetCopies(int value);
    int GetBin();
    void SetBin(int value);
    int GetPrintQuality();
    void SetPrintQuality(int value);
    int GetColor();
    void SetColor(int value);
    int GetDuplex();
    void SetDuplex(int value);
    int GetYResolution();
    void SetYResolution(int value);
    int GetTTOption();
    void SetTTOption(int value);

    // Re-reads the block when the printer object's printer index differs from the one last read.
    void CheckPrinter();
    // The re-read itself: the block goes through the driver and the paper and tray lists and the
    // resolution are read again. Without a block it raises "Error retrieving DeviceMode" unless
    // silent.
    void SetDeviceMode(bool silent);
    // Sends the block to the driver and takes back the driver's complete version of it.
    void UpdateDeviceMode();
    // Makes the block the printer's default settings for the user.
    void SaveToDefaults();
    // The settings dialog for the printer (the print dialog of the desktop); its choices go into
    // the block.
    void DriverSetupDialog();
    // Reads the selected printer's names and selects it again, without comparing the index.
    void ResetPrinterDialogs();
    // Makes the selected printer the user's default printer.
    void SavePrinterAsDefault();

    std::string GetPrinterName();
    std::string GetPrinterPort();
    std::string GetPrinterDriver();
    void SetPort(const std::string& port);

    // The printer's tray and paper codes.
    void SetBinArray();
    void SetPaperArray();
    // New lists owned by the caller; null when the printer has no trays / papers.
    std::unique_ptr<TStringList> GetBinSourceList();
    std::unique_ptr<TStringList> GetPaperList();
    // The fixed English name of a paper code.
    static std::string DefaultPaperName(int code);
    void SetBinFromList(int index);
    void SetPaperFromList(int index);
    // Index of the block's tray / paper in the printer's list; 0 when not found.
    int GetBinIndex();
    int GetPaperIndex();

    // Inches to printer pixels, and text placed in inches on the printer's canvas.
    int InchesOver(double x);
    int InchesDown(double y);
    void TextOut(double x, double y, const std::string& text);
    // A user-defined paper of width x length inches.
    void CustomPageSetup(double width, double length);

    void SaveToIniFile(const std::string& fileName, const std::string& section);
    // Selects the stored printer and applies the stored values; false when the stored printer is
    // not installed or already selected.
    bool ReadFromIniFile(const std::string& fileName, const std::string& section);

    // The printer object's index at the last re-read; -99 before the first and after a failed one.
    int CachedPrinterIndex() const { return FCachedPrinterIndex; }

protected:
    // The driver's answers; tests replace them.
    virtual int QueryCapabilities(int capability, void* output);
    virtual int QueryDocumentProperties(TDeviceMode* output, const TDeviceMode* input, unsigned mode);

private:
    void QueryPrinter();
    TDeviceMode& Mode();
    int Field(std::int16_t TDeviceMode::*field);
    void SetField(std::int16_t TDeviceMode::*field, std::uint32_t flag, int value);
    std::vector<std::int16_t> ReadCodes(int capability, const char* error);

    std::string FDevice;
    std::string FDriver;
    std::string FPort;
    TDeviceMode* FDeviceMode = nullptr; // the printer object's block at the last query; null when none
    int FCachedPrinterIndex = -99;
    std::vector<std::int16_t> FBinCodes;
    std::vector<std::int16_t> FPaperCodes;
    int FDotsPerInchX = 0;
    int FDotsPerInchY = 0;
};

// Module routines around the printer object's canvas.

// Draws text at (x, y) with the canvas font turned by angle tenths of a degree (counter-clockwise);
// the canvas's own font and text angle are as before afterwards.
void CanvasTextOutAngle(TCanvas& canvas, int x, int y, int angle, const std::string& text);
// Gives the printer canvas's font the printer's vertical resolution, keeping its point size.
void SetPixelsPerInch();
// The printer's horizontal and vertical resolution in dots per inch.
TPoint GetResolution();
// Draws the memo's text into the rectangle of the printer canvas (a document must be begun), with
// tabs expanded and lines broken between words.
void PrintMemo(const QPlainTextEdit& memo, const TRect& rect);

} // namespace kx
