/*
 * Typed reads and writes of the selected printer's settings block, along with tray and paper
 * lists, inch-to-pixel conversion, ini-file storage and a few helpers for the printer canvas. Most
 * public accessors first call CheckPrinter. When the printer object's index differs from
 * FCachedPrinterIndex, CheckPrinter runs SetDeviceMode, which queries the names and block, sends
 * the block through the driver with every field flagged, then clears dmFields and reloads the tray
 * codes, paper codes and resolution. Field getters and setters then reach the block through
 * Mode(), and each setter ORs its DM_ flag into dmFields. The ini routines call those same getters
 * and setters through one table of member pointers.
 */
#include "components/services/PrintSet.h"

#include "platform/core/Arith.h"
#include "platform/core/IniFile.h"
#include "platform/core/StringList.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"

#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>

#include <cstring>

namespace kx {

namespace {

// SDeviceModeError is raised in two places: by SetDeviceMode when no block was read and it is not
// silent, and by Mode() whenever the last query left FDeviceMode null.
const char* const SDeviceModeError = "Error retrieving DeviceMode";
const char* const SUpdateError = "Error updating printer driver.";
const char* const SBinError = "Error retrieving Bin Source Info";
const char* const SPaperError = "Error retrieving Paper Source Info";

// A name of a capability answer: at most `length` characters, NUL-padded, not always ended.
std::string FixedName(const char* p, int length) {
    // strnlen stops at length, so a name that fills its whole slot without a NUL is cut at the
    // slot edge instead of running into the next one. With length 24, "Upper" plus 19 NULs gives
    // "Upper", and 24 letters with no NUL give all 24.
    return std::string(p, strnlen(p, static_cast<size_t>(length)));
}

} // namespace

TPrintSet::TPrintSet(TComponent* owner) : TComponent(owner) {}

TPrintSet::~TPrintSet() = default;

// ---- reading the selected printer ---------------------------------------------------------------

void TPrintSet::QueryPrinter() {
    // Refreshes FDevice, FDriver, FPort and the FDeviceMode pointer from the printer object. It
    // does not touch FCachedPrinterIndex.
    Printer().GetPrinter(FDevice, FDriver, FPort, FDeviceMode);
}

int TPrintSet::QueryCapabilities(int capability, void* output) {
    // The block is passed only when the last query found one; otherwise the capability is asked
    // with a null block.
    return DeviceCapabilities(FDevice, FPort, capability, output, FDeviceMode ? &Mode() : nullptr);
}

int TPrintSet::QueryDocumentProperties(TDeviceMode* output, const TDeviceMode* input, unsigned mode) {
    return DocumentProperties(FDevice, output, input, mode);
}

void TPrintSet::CheckPrinter() {
    // FCachedPrinterIndex starts at -99, which never equals a real index, so the first accessor
    // always re-reads.
    if (Printer().PrinterIndex() == FCachedPrinterIndex)
        return;
    QueryPrinter();
    // The printer is reselected only when a device name came back. An empty name leaves the
    // printer object as it was.
    if (!FDevice.empty())
        Printer().SetPrinter(FDevice, FDriver, FPort, FDeviceMode);
    SetDeviceMode(false);
}

void TPrintSet::ResetPrinterDialogs() {
    // Unlike CheckPrinter, this does not compare indexes, does not re-read the block and leaves
    // FCachedPrinterIndex unchanged.
    QueryPrinter();
    if (!FDevice.empty())
        Printer().SetPrinter(FDevice, FDriver, FPort, FDeviceMode);
}

void TPrintSet::SetDeviceMode(bool silent) {
    QueryPrinter();
    if (!FDeviceMode) {
        // With no block, the printer object is given its current index again and queried a second
        // time before this counts as a failure.
        Printer().SetPrinterIndex(Printer().PrinterIndex());
        QueryPrinter();
    }
    if (FDeviceMode) {
        // The index is cached before UpdateDeviceMode. UpdateDeviceMode calls CheckPrinter, which
        // now returns at once instead of calling back into SetDeviceMode.
        FCachedPrinterIndex = Printer().PrinterIndex();
        FDeviceMode->dmFields = DM_ALLFIELDS;
        UpdateDeviceMode();
        // Cleared after the driver round trip, so from here dmFields holds only the flags that
        // SetField ORs in for fields changed since this re-read.
        FDeviceMode->dmFields = 0;
        SetBinArray();
        SetPaperArray();
    } else {
        // Nothing was read: the next accessor tries again.
        FCachedPrinterIndex = -99;
        FBinCodes.clear();
        FPaperCodes.clear();
        if (!silent)
            throw EPrinter(SDeviceModeError);
    }
    // The resolution is read on both branches, so even a silent failure leaves InchesOver and
    // InchesDown with current values.
    FDotsPerInchX = Printer().GetDeviceCaps(LOGPIXELSX);
    FDotsPerInchY = Printer().GetDeviceCaps(LOGPIXELSY);
}

void TPrintSet::UpdateDeviceMode() {
    CheckPrinter();
    TDeviceMode& mode = Mode();
    mode.dmFields = DM_ALLFIELDS;
    // With both flags, the driver merges the block's values and writes its complete version back
    // into the same block.
    if (QueryDocumentProperties(&mode, &mode, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
        throw EPrinter(SUpdateError);
}

TDeviceMode& TPrintSet::Mode() {
    // The check is on the pointer from the last query, but the block returned is fetched from the
    // printer object on every call.
    if (!FDeviceMode)
        throw EPrinter(SDeviceModeError);
    // The printer object's block of the selected printer, asked for afresh each time.
    return Printer().DeviceMode();
}

// ---- the fields ---------------------------------------------------------------------------------

int TPrintSet::Field(std::int16_t TDeviceMode::*field) {
    CheckPrinter();
    // The 16-bit field is widened to int, so negative stored values come back negative.
    return Mode().*field;
}

void TPrintSet::SetField(std::int16_t TDeviceMode::*field, std::uint32_t flag, int value) {
    // CheckPrinter runs first so the write lands in the block of the printer selected now, and a
    // later re-read does not overwrite it at once.
    CheckPrinter();
    TDeviceMode& mode = Mode();
    // Only the low 16 bits are kept; 40000 is stored as -25536.
    mode.*field = static_cast<std::int16_t>(value);
    mode.dmFields |= flag;
}

int TPrintSet::GetOrientation() {
    return Field(&TDeviceMode::dmOrientation);
}

void TPrintSet::SetOrientation(int value) {
    SetField(&TDeviceMode::dmOrientation, DM_ORIENTATION, value);
    // Only a value of 2 turns the printer object to landscape. Any other value, for example 3,
    // gives portrait, while the block keeps 3.
    Printer().SetOrientation(value - 1 == 1 ? poLandscape : poPortrait);
    // The printer object's own orientation writes the block too; the value given stays.
    Mode().dmOrientation = static_cast<std::int16_t>(value);
}

int TPrintSet::GetPaperSize() {
    return Field(&TDeviceMode::dmPaperSize);
}

void TPrintSet::SetPaperSize(int value) {
    SetField(&TDeviceMode::dmPaperSize, DM_PAPERSIZE, value);
}

int TPrintSet::GetPaperLength() {
    return Field(&TDeviceMode::dmPaperLength);
}

void TPrintSet::SetPaperLength(int value) {
    SetField(&TDeviceMode::dmPaperLength, DM_PAPERLENGTH, value);
}

int TPrintSet::GetPaperWidth() {
    return Field(&TDeviceMode::dmPaperWidth);
}

void TPrintSet::SetPaperWidth(int value) {
    SetField(&TDeviceMode::dmPaperWidth, DM_PAPERWIDTH, value);
}

int TPrintSet::GetScale() {
    return Field(&TDeviceMode::dmScale);
}

void TPrintSet::SetScale(int value) {
    SetField(&TDeviceMode::dmScale, DM_SCALE, value);
}

int TPrintSet::GetCopies() {
    return Field(&TDeviceMode::dmCopies);
}

void TPrintSet::SetCopies(int value) {
    SetField(&TDeviceMode::dmCopies, DM_COPIES, value);
}

int TPrintSet::GetBin() {
    return Field(&TDeviceMode::dmDefaultSource);
}

void TPrintSet::SetBin(int value) {
    SetField(&TDeviceMode::dmDefaultSource, DM_DEFAULTSOURCE, value);
}

int TPrintSet::GetPrintQuality() {
    return Field(&TDeviceMode::dmPrintQuality);
}

void TPrintSet::SetPrintQuality(int value) {
    SetField(&TDeviceMode::dmPrintQuality, DM_PRINTQUALITY, value);
}

int TPrintSet::GetColor() {
    return Field(&TDeviceMode::dmColor);
}

void TPrintSet::SetColor(int value) {
    SetField(&TDeviceMode::dmColor, DM_COLOR, value);
}

int TPrintSet::GetDuplex() {
    return Field(&TDeviceMode::dmDuplex);
}

void TPrintSet::SetDuplex(int value) {
    SetField(&TDeviceMode::dmDuplex, DM_DUPLEX, value);
}

int TPrintSet::GetYResolution() {
    return Field(&TDeviceMode::dmYResolution);
}

void TPrintSet::SetYResolution(int value) {
    SetField(&TDeviceMode::dmYResolution, DM_YRESOLUTION, value);
}

int TPrintSet::GetTTOption() {
    return Field(&TDeviceMode::dmTTOption);
}

void TPrintSet::SetTTOption(int value) {
    SetField(&TDeviceMode::dmTTOption, DM_TTOPTION, value);
}

// ---- defaults, dialog, names --------------------------------------------------------------------

void TPrintSet::SaveToDefaults() {
    CheckPrinter();
    TDeviceMode& mode = Mode();
    // Without DM_OUT_BUFFER the driver does not write back, so the block stays exactly as it was
    // sent.
    if (QueryDocumentProperties(&mode, &mode, DM_IN_BUFFER | DM_UPDATE) != IDOK)
        throw EPrinter(SUpdateError);
}

void TPrintSet::DriverSetupDialog() {
    CheckPrinter();
    TDeviceMode& mode = Mode();
    // A desktop print dialog is seeded from the block's orientation, copies and colour. Paper,
    // tray and duplex are not seeded.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(FDevice));
    printer.setPageOrientation(mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait);
    printer.setCopyCount(mode.dmCopies);
    printer.setColorMode(mode.dmColor == DMCOLOR_COLOR ? QPrinter::Color : QPrinter::GrayScale);
    QPrintDialog dialog(&printer);
    // Cancelling leaves the block untouched.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Each choice goes through the public setters, so orientation also reaches the printer object
    // and every field gets its DM_ flag.
    SetOrientation(printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE
                                                                                : DMORIENT_PORTRAIT);
    SetCopies(printer.copyCount());
    SetColor(printer.colorMode() == QPrinter::Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME);
    // Long-side duplex maps to vertical and short-side to horizontal. Every other mode, including
    // automatic, becomes simplex.
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
        SetDuplex(DMDUP_VERTICAL);
        break;
    case QPrinter::DuplexShortSide:
        SetDuplex(DMDUP_HORIZONTAL);
        break;
    default:
        SetDuplex(DMDUP_SIMPLEX);
        break;
    }
}

void TPrintSet::SavePrinterAsDefault() {
    CheckPrinter();
    // The per-user default printer names the destination alone; driver and port are the
    // scheduler's business.
    SetDefaultPrinter(FDevice);
}

std::string TPrintSet::GetPrinterName() {
    CheckPrinter();
    return FDevice;
}

std::string TPrintSet::GetPrinterPort() {
    CheckPrinter();
    return FPort;
}

std::string TPrintSet::GetPrinterDriver() {
    CheckPrinter();
    return FDriver;
}

void TPrintSet::SetPort(const std::string& port) {
    CheckPrinter();
    QueryPrinter();
    // The first query keeps the device and driver current for the reselection. The second picks up
    // the port as the printer object now reports it into FPort.
    Printer().SetPrinter(FDevice, FDriver, port, FDeviceMode);
    QueryPrinter();
}

// ---- trays and papers ---------------------------------------------------------------------------

// The codes of one capability, asked for twice: first the count, then the codes.
std::vector<std::int16_t> TPrintSet::ReadCodes(int capability, const char* error) {
    // A count of zero or below, including an error result, gives an empty list rather than an
    // exception. A second answer that disagrees with the first throws. For example, 3 trays need
    // the second call to return 3 as well.
    const int count = QueryCapabilities(capability, nullptr);
    if (count <= 0)
        return {};
    std::vector<std::int16_t> codes(static_cast<size_t>(count));
    if (QueryCapabilities(capability, codes.data()) != count)
        throw EPrinter(error);
    return codes;
}

void TPrintSet::SetBinArray() {
    FBinCodes.clear();
    FBinCodes = ReadCodes(DC_BINS, SBinError);
}

void TPrintSet::SetPaperArray() {
    FPaperCodes.clear();
    FPaperCodes = ReadCodes(DC_PAPERS, SPaperError);
}

std::unique_ptr<TStringList> TPrintSet::GetBinSourceList() {
    CheckPrinter();
    if (FBinCodes.empty())
        return nullptr;
    const int count = static_cast<int>(FBinCodes.size());
    // Tray names must match the tray codes one for one; any other count throws. Each name takes a
    // fixed slot of BinNameLength chars in one buffer.
    if (QueryCapabilities(DC_BINNAMES, nullptr) != count)
        throw EPrinter(SBinError);
    std::vector<char> names(static_cast<size_t>(count) * BinNameLength, '\0');
    if (QueryCapabilities(DC_BINNAMES, names.data()) != count)
        throw EPrinter(SBinError);
    auto list = std::make_unique<TStringList>();
    for (int i = 0; i < count; ++i)
        list->Add(FixedName(names.data() + i * BinNameLength, BinNameLength));
    return list;
}

std::unique_ptr<TStringList> TPrintSet::GetPaperList() {
    CheckPrinter();
    if (FPaperCodes.empty())
        return nullptr;
    const int count = static_cast<int>(FPaperCodes.size());
    auto list = std::make_unique<TStringList>();
    std::vector<char> names;
    // Paper names are optional, unlike tray names. A count mismatch on either call leaves names
    // empty, and each code is named by DefaultPaperName instead.
    if (QueryCapabilities(DC_PAPERNAMES, nullptr) == count) {
        names.assign(static_cast<size_t>(count) * PaperNameLength, '\0');
        if (QueryCapabilities(DC_PAPERNAMES, names.data()) != count)
            names.clear();
    }
    for (int i = 0; i < count; ++i) {
        if (names.empty())
            list->Add(DefaultPaperName(FPaperCodes[static_cast<size_t>(i)]));
        else
            list->Add(FixedName(names.data() + i * PaperNameLength, PaperNameLength));
    }
    return list;
}

std::string TPrintSet::DefaultPaperName(int code) {
    static const char* const names[] = {
        "Letter 8 1/2 x 11 in",
        "Letter Small 8 1/2 x 11 in",
        "Tabloid 11 x 17 in",
        "Ledger 17 x 11 in",
        "Legal 8 1/2 x 14 in",
        "Statement 5 1/2 x 8 1/2 in",
        "Executive 7 1/2 x 10 in",
        "A3 297 x 420 mm",
        "A4 210 x 297 mm",
        "A4 Small 210 x 297 mm",
        "A5 148 x 210 mm",
        "B4 250 x 354",
        "B5 182 x 257 mm",
        "Folio 8 1/2 x 13 in",
        "Quarto 215 x 275 mm",
        "10x14 in",
        "11x17 in",
        "Note 8 1/2 x 11 in",
        "Envelope #9 3 7/8 x 8 7/8 in",
        "Envelope #10 4 1/8 x 9 1/2 in",
        "Envelope #11 4 1/2 x 10 3/8 in",
        "Envelope #12 4 \\276 x 11 in",
        "Envelope #14 5 x 11 1/2 in",
        "C size sheet",
        "D size sheet",
        "E size sheet",
    };
    // Codes 1 to 26 index the table at code - 1, so code 9 gives "A4 210 x 297 mm". DMPAPER_USER
    // has its own name, and every other code is unknown.
    if (code >= 1 && code <= static_cast<int>(std::size(names)))
        return names[code - 1];
    if (code == DMPAPER_USER)
        return "User Defined Size";
    return "Unknown Paper Size";
}

void TPrintSet::SetBinFromList(int index) {
    CheckPrinter();
    // With no codes, any index, even a negative one, is ignored without error.
    if (FBinCodes.empty())
        return;
    if (index < 0 || index >= static_cast<int>(FBinCodes.size()))
        throw EPrinter("Index out of range setting bin.");
    SetBin(FBinCodes[static_cast<size_t>(index)]);
}

void TPrintSet::SetPaperFromList(int index) {
    CheckPrinter();
    if (FPaperCodes.empty())
        return;
    if (index < 0 || index >= static_cast<int>(FPaperCodes.size()))
        throw EPrinter("Index out of range setting paper.");
    SetPaperSize(FPaperCodes[static_cast<size_t>(index)]);
}

int TPrintSet::GetBinIndex() {
    // GetBin calls CheckPrinter, which may reload FBinCodes, so the code must be read before the
    // loop. An empty list also returns 0, the same as a match at the first entry.
    const int bin = GetBin();
    for (size_t i = 0; i < FBinCodes.size(); ++i)
        if (FBinCodes[i] == bin)
            return static_cast<int>(i);
    return 0;
}

int TPrintSet::GetPaperIndex() {
    const int paper = GetPaperSize();
    for (size_t i = 0; i < FPaperCodes.size(); ++i)
        if (FPaperCodes[i] == paper)
            return static_cast<int>(i);
    return 0;
}

// ---- inches -------------------------------------------------------------------------------------

int TPrintSet::InchesOver(double x) {
    // Uses the resolution from the last re-read without checking the printer, so it is 0 before
    // any re-read. At 600 dpi, 1.5 in gives 900.
    return static_cast<int>(Round(FDotsPerInchX * x));
}

int TPrintSet::InchesDown(double y) {
    return static_cast<int>(Round(FDotsPerInchY * y));
}

void TPrintSet::TextOut(double x, double y, const std::string& text) {
    Printer().Canvas().TextOut(InchesOver(x), InchesDown(y), QString::fromStdString(text));
}

void TPrintSet::CustomPageSetup(double width, double length) {
    // The paper size is set to user-defined first, then the dimensions in tenths of a millimetre.
    // One inch is 25.4 mm, or 254 tenths, so 11 in gives 2794.
    SetPaperSize(DMPAPER_USER);
    SetPaperLength(static_cast<int>(Round(length * 254)));
    // The length in inches times the vertical resolution: 11 in at 600 dpi gives 6600.
    SetYResolution(static_cast<int>(Round(length * FDotsPerInchY)));
    SetPaperWidth(static_cast<int>(Round(width * 254)));
}

// ---- ini files ----------------------------------------------------------------------------------

namespace {

// Pairs an ini key with a getter and setter, so saving and reading walk one table with the same
// keys.
struct TStoredField {
    const char* Name;
    int (TPrintSet::*Get)();
    void (TPrintSet::*Set)(int);
};

// Rows are written and applied in this order. Orientation comes first, and its setter also turns
// the printer object.
const TStoredField StoredFields[] = {
    {"Orientation", &TPrintSet::GetOrientation, &TPrintSet::SetOrientation},
    {"PaperSize", &TPrintSet::GetPaperSize, &TPrintSet::SetPaperSize},
    {"PaperLength", &TPrintSet::GetPaperLength, &TPrintSet::SetPaperLength},
    {"PaperWidth", &TPrintSet::GetPaperWidth, &TPrintSet::SetPaperWidth},
    {"Scale", &TPrintSet::GetScale, &TPrintSet::SetScale},
    {"Copies", &TPrintSet::GetCopies, &TPrintSet::SetCopies},
    {"DefaultSource", &TPrintSet::GetBin, &TPrintSet::SetBin},
    {"PrintQuality", &TPrintSet::GetPrintQuality, &TPrintSet::SetPrintQuality},
    {"Color", &TPrintSet::GetColor, &TPrintSet::SetColor},
    {"Duplex", &TPrintSet::GetDuplex, &TPrintSet::SetDuplex},
    {"YResolution", &TPrintSet::GetYResolution, &TPrintSet::SetYResolution},
    {"TTOption", &TPrintSet::GetTTOption, &TPrintSet::SetTTOption},
};

} // namespace

void TPrintSet::SaveToIniFile(const std::string& fileName, const std::string& section) {
    CheckPrinter();
    TIniFile ini(fileName);
    const int index = Printer().PrinterIndex();
    // Takes the name from the printer object's list when it has a valid index, and FDevice
    // otherwise.
    ini.WriteString(section, "PrinterName", index >= 0 ? Printer().Printers()[index] : FDevice);
    ini.WriteString(section, "PrinterPort", FPort);
    for (const TStoredField& f : StoredFields)
        ini.WriteInteger(section, f.Name, (this->*f.Get)());
}

bool TPrintSet::ReadFromIniFile(const std::string& fileName, const std::string& section) {
    CheckPrinter();
    TIniFile ini(fileName);
    // A missing key falls back to FDevice, so the comparison below makes a section without a
    // printer name return false.
    const std::string name = ini.ReadString(section, "PrinterName", FDevice);
    if (name == FDevice)
        return false;
    const int index = Printer().Printers().IndexOf(name);
    if (index < 0)
        return false;
    // Changing the index makes the CheckPrinter inside SetPort re-read the new printer's block
    // before any stored value is applied.
    Printer().SetPrinterIndex(index);
    SetPort(ini.ReadString(section, "PrinterPort", FPort));
    for (const TStoredField& f : StoredFields)
        (this->*f.Set)(ini.ReadInteger(section, f.Name, (this->*f.Get)()));
    return true;
}

// ---- module routines ---------------------------------------------------------------------------

void CanvasTextOutAngle(TCanvas& canvas, int x, int y, int angle, const std::string& text) {
    // The turned copy of the font is in force for this one call only.
    const double previous = canvas.SetTextAngle(angle / 10.0);
    // The previous angle is restored on both the normal and the exception path. The exception is
    // rethrown unchanged.
    try {
        canvas.TextOut(x, y, QString::fromStdString(text));
    } catch (...) {
        canvas.SetTextAngle(previous);
        throw;
    }
    canvas.SetTextAngle(previous);
}

void SetPixelsPerInch() {
    TCanvas& canvas = Printer().Canvas();
    // The point size is read before the resolution changes and applied again afterwards, so it
    // survives the change.
    const int size = canvas.Font.Size();
    canvas.Font.SetPixelsPerInch(Printer().GetDeviceCaps(LOGPIXELSY));
    canvas.Font.SetSize(size);
}

TPoint GetResolution() {
    return TPoint{Printer().GetDeviceCaps(LOGPIXELSX), Printer().GetDeviceCaps(LOGPIXELSY)};
}

void PrintMemo(const QPlainTextEdit& memo, const TRect& rect) {
    // DrawText works on a copy, so nothing it does to the rectangle reaches the caller's.
    TRect r = rect;
    Printer().Canvas().DrawText(memo.toPlainText(), r, DT_EXPANDTABS | DT_WORDBREAK);
}

} // namespace kx
