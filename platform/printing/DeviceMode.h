// The device mode of a printer (the settings block a print job takes its paper, orientation,
// copies, tray, colour and sides from), the "driver" that merges a block with what a CUPS
// destination offers (DocumentProperties), the questions about a destination's papers, trays
// and resolutions (DeviceCapabilities), and the table of paper codes with their PWG media names.
#pragma once

#include "platform/core/DialogResults.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// dmFields flags: which fields of a block carry a value.
enum : std::uint32_t {
    DM_ORIENTATION = 0x1,
    DM_PAPERSIZE = 0x2,
    DM_PAPERLENGTH = 0x4,
    DM_PAPERWIDTH = 0x8,
    DM_SCALE = 0x10,
    DM_COPIES = 0x100,
    DM_DEFAULTSOURCE = 0x200,
    DM_PRINTQUALITY = 0x400,
    DM_COLOR = 0x800,
    DM_DUPLEX = 0x1000,
    DM_YRESOLUTION = 0x2000,
    DM_TTOPTION = 0x4000,
    DM_ALLFIELDS = 0x7F1F,
};

enum : std::int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : std::int16_t { DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2 };
enum : std::int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : std::int16_t { DMRES_DRAFT = -1, DMRES_LOW = -2, DMRES_MEDIUM = -3, DMRES_HIGH = -4 };
enum : std::int16_t { DMTT_BITMAP = 1, DMTT_DOWNLOAD = 2, DMTT_SUBDEV = 3, DMTT_DOWNLOAD_OUTLINE = 4 };

// Paper codes with a fixed meaning; codes above DMPAPER_USER name papers of one destination.
enum : std::int16_t {
    DMPAPER_LETTER = 1,
    DMPAPER_LEGAL = 5,
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_A5 = 11,
    DMPAPER_USER = 256,
};

// DocumentProperties modes and answer.
enum : unsigned { DM_UPDATE = 1, DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4, DM_IN_BUFFER = 8 };

// DeviceCapabilities questions.
enum : int {
    DC_FIELDS = 1,
    DC_PAPERS = 2,
    DC_PAPERSIZE = 3,
    DC_BINS = 6,
    DC_DUPLEX = 7,
    DC_SIZE = 8,
    DC_BINNAMES = 12,
    DC_ENUMRESOLUTIONS = 13,
    DC_PAPERNAMES = 16,
    DC_ORIENTATION = 17,
    DC_COPIES = 18,
    DC_COLORDEVICE = 32,
};
// Characters per name in the DC_PAPERNAMES and DC_BINNAMES answers (NUL-padded, not always ended).
constexpr int PaperNameLength = 64;
constexpr int BinNameLength = 24;

// The settings block of one printer.
struct TDeviceMode {
    std::string dmDeviceName;
    std::uint32_t dmFields = 0;
    std::int16_t dmOrientation = DMORIENT_PORTRAIT;
    std::int16_t dmPaperSize = DMPAPER_LETTER;
    std::int16_t dmPaperLength = 0; // tenths of a millimetre
    std::int16_t dmPaperWidth = 0;  // tenths of a millimetre
    std::int16_t dmScale = 100;
    std::int16_t dmCopies = 1;
    std::int16_t dmDefaultSource = 0; // tray: the destination's media sources numbered from 1
    std::int16_t dmPrintQuality = 600;
    std::int16_t dmColor = DMCOLOR_MONOCHROME;
    std::int16_t dmDuplex = DMDUP_SIMPLEX;
    std::int16_t dmYResolution = 600;
    std::int16_t dmTTOption = DMTT_DOWNLOAD;

    friend bool operator==(const TDeviceMode&, const TDeviceMode&) = default;
};

// ---- paper codes ----

// The fixed English name of a paper code ("A4 210 x 297 mm"; 256 "User Defined Size"; any
// other unknown code "Unknown Paper Size").
std::string PaperCodeName(int code);
// PWG media name of a paper code ("iso_a4_210x297mm"), empty for an unknown code.
std::string PaperCodeToPwg(int code);
// Paper code of a PWG media name, by name, else by its size (either way round, 1 mm apart at
// most); 0 when no code has that paper.
int PwgToPaperCode(const std::string& pwg);
// Portrait width and length of a paper code in tenths of a millimetre; false for unknown codes.
bool PaperCodeSize(int code, int& width, int& length);
// PWG name of a custom size given in tenths of a millimetre: "custom_100x150mm_100x150mm".
std::string CustomMediaName(int width, int length);

// ---- what a destination offers ----

// One paper of a destination; sizes and margins in hundredths of a millimetre, portrait.
struct TMediaInfo {
    std::string Name; // PWG media name
    std::string Text; // the destination's name for it
    int Width = 0;
    int Length = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TDestinationInfo {
    std::string Name;
    std::string MakeAndModel;
    std::string DeviceUri;
    std::vector<TMediaInfo> Media; // without the borderless variants
    TMediaInfo DefaultMedia;
    // Custom sizes the destination takes (hundredths of a millimetre); none when the maxima are 0.
    int CustomMinWidth = 0, CustomMaxWidth = 0, CustomMinLength = 0, CustomMaxLength = 0;
    std::vector<std::string> Sources; // media-source keywords; tray n is Sources[n - 1]
    int DefaultSource = 0;            // tray number, 0 when the destination names no trays
    std::vector<TPoint> Resolutions;  // dots per inch, x and y
    int DefaultResolution = 600;
    bool ColorSupported = false;
    bool ColorDefault = false;
    bool DuplexSupported = false;
    int MaxCopies = 9999;
    bool LandscapeDefault = false;

    // The destination's paper whose PWG name is given, or nullptr.
    const TMediaInfo* FindMedia(const std::string& name) const;
    // The destination's paper of that portrait size (1 mm apart at most), or nullptr.
    const TMediaInfo* FindMediaBySize(int width, int length) const;
    bool TakesCustomSize(int width, int length) const;
    // Paper codes of Media, in the same order: a code of the table, else DMPAPER_USER + 1 + index.
    std::vector<int> PaperCodes() const;
};

// What a destination offers, as CUPS describes it; read once and kept until the scheduler reports
// a change of the destination (or for a minute). Raises EPrinter (EPrinterUnavailable for an
// unknown or refusing destination) when it cannot be read.
TDestinationInfo ReadDestinationInfo(const std::string& name);

// The settings block of a destination as its driver fills it: its defaults, with every field
// of the given block that carries a flag in dmFields and that the destination can honour. A
// paper the destination does not have falls back to its default paper; a user-defined size
// (code 256) is kept. The result carries every flag.
TDeviceMode MergeDeviceMode(const TDestinationInfo& info, const TDeviceMode* input);

// ---- the driver calls ----

// Fills output (DM_OUT_BUFFER) with the destination's block merged with input (DM_IN_BUFFER),
// and with DM_UPDATE keeps the merged settings as the user's defaults for that destination (as
// lpoptions does). There is no settings dialog: DM_IN_PROMPT shows nothing. Returns IDOK, the
// size of a block for mode 0, or -1 for an unknown destination.
int DocumentProperties(const std::string& device, TDeviceMode* output, const TDeviceMode* input,
                       unsigned mode);

// Answers one question about a destination; output may be nullptr to ask for the count.
//   DC_PAPERS         std::int16_t codes          DC_PAPERNAMES  PaperNameLength chars each
//   DC_PAPERSIZE      TPoint, tenths of a mm      DC_BINS        std::int16_t codes (1..n)
//   DC_BINNAMES       BinNameLength chars each    DC_ENUMRESOLUTIONS  std::int32_t x, y pairs
//   DC_COPIES, DC_DUPLEX, DC_COLORDEVICE, DC_ORIENTATION, DC_FIELDS, DC_SIZE: the value itself
// Returns the number of entries (or the value), -1 for an unknown destination or question.
int DeviceCapabilities(const std::string& device, const std::string& port, int capability, void* output,
                       const TDeviceMode* mode = nullptr);

} // namespace kx
