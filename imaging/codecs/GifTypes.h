// Shared types of the GIF unit: its exception, the texts of its errors and warnings, colours,
// versions, disposal methods and the option sets of drawing, reduction and optimisation.
#pragma once

#include "platform/core/Exception.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kx {

// Every error of the GIF unit.
KX_DECLARE_EXCEPTION(GIFException, EInvalidGraphic)

enum TGIFVersion : std::uint8_t { gvUnknown, gv87a, gv89a };
// The three characters of a version after "GIF" in a file's header.
using TGIFVersionRec = std::array<char, 3>;
// The text of each version; gvUnknown has none (it cannot be saved).
inline constexpr std::array<TGIFVersionRec, 3> GIFVersions = {
    {{'\0', '\0', '\0'}, {'8', '7', 'a'}, {'8', '9', 'a'}}};
enum TGIFSeverity : std::uint8_t { gsInfo, gsWarning, gsError };

// One entry of a colour table as the file stores it.
struct TGIFColor {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TGIFColor&, const TGIFColor&) = default;
};

// What happens to a frame's area before the next frame is drawn. The field values 4 to 7 have no
// name; they are kept as read and drawn as dmNone.
enum TDisposalMethod : std::uint8_t { dmNone, dmNoDisposal, dmBackground, dmPrevious };

enum TGIFCompression : std::uint8_t { gcLZW, gcRLE };

enum TColorReduction : std::uint8_t {
    rmNone,
    rmWindows20,
    rmWindows256,
    rmWindowsGray,
    rmMonochrome,
    rmGrayScale,
    rmNetscape,
    rmQuantize,
    rmQuantizeWindows,
    rmPalette
};

enum TDitherMode : std::uint8_t {
    dmNearest,
    dmFloydSteinberg,
    dmStucki,
    dmSierra,
    dmJaJuNI,
    dmSteveArche,
    dmBurkes
};

// Drawing options, a set of bits.
enum TGIFDrawOption : std::uint16_t {
    goAsync = 1 << 0,           // animate on a thread of its own
    goTransparent = 1 << 1,     // honour frame transparency
    goAnimate = 1 << 2,         // step through the frames
    goLoop = 1 << 3,            // repeat the animation
    goLoopContinously = 1 << 4, // ignore the loop count
    goValidateCanvas = 1 << 5,  // stop when the canvas goes away
    goDirectDraw = 1 << 6,      // animate straight onto the caller's canvas
    goClearOnLoop = 1 << 7,     // clear to the background when a pass starts again
    goTile = 1 << 8,            // repeat the logical screen over the rectangle
    goDither = 1 << 9,          // render frames through the web palette
    goAutoDither = 1 << 10      // ... only on palette devices
};
using TGIFDrawOptions = std::uint16_t;

enum TGIFOptimizeOption : std::uint8_t {
    ooCrop = 1 << 0,
    ooMerge = 1 << 1,
    ooCleanup = 1 << 2,
    ooColorMap = 1 << 3,
    ooReduceColors = 1 << 4
};
using TGIFOptimizeOptions = std::uint8_t;

// Priority of animation threads; kept for the callers, Linux threads of one process share one.
enum TThreadPriority : std::uint8_t {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

// Stage of a progress report.
enum TProgressStage : std::uint8_t { psStarting, psRunning, psEnding };

// (sender, severity, message)
using TGIFWarning =
    std::function<void(const void* sender, TGIFSeverity severity, const std::string& message)>;

// The texts of the unit.
namespace gifmsg {
inline constexpr const char* sOutOfData = "Premature end of data";
inline constexpr const char* sTooManyColors = "Color table overflow";
inline constexpr const char* sBadColorIndex = "Invalid color index";
inline constexpr const char* sBadVersion = "Unsupported GIF version";
inline constexpr const char* sBadSignature = "Invalid GIF signature";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
inline constexpr const char* sBadExtensionLabel = "Invalid extension introducer";
inline constexpr const char* sBadExtensionInstance =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sBadBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* sBadBlock = "Unknown GIF block type";
inline constexpr const char* sBadTrailer = "Invalid Image trailer";
inline constexpr const char* sInvalidData = "Invalid GIF data";
inline constexpr const char* sBadHeight = "Image height too small for contained frames";
inline constexpr const char* sBadWidth = "Image width too small for contained frames";
inline constexpr const char* sScreenSizeExceeded = "Image exceeds Logical Screen size";
inline constexpr const char* sBadPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* sEmptyImage = "Image is empty";
inline constexpr const char* sEmptyColorMap = "Color table is empty";
inline constexpr const char* sUnsupportedClass = "Object type not supported for operation";
inline constexpr const char* sFailedPaste = "Failed to store GIF on clipboard";
inline constexpr const char* sNoColorTable = "No global or local color table defined";
inline constexpr const char* sInvalidBitSize = "Invalid Bits Per Pixel value";
inline constexpr const char* sInvalidReduction = "Invalid reduction method";
inline constexpr const char* sInvalidBitmapList = "Invalid bitmap list";
inline constexpr const char* sInvalidPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* sBadDimension = "Invalid image dimensions";
inline constexpr const char* sNoDIB = "Image has no DIB";
inline constexpr const char* sOutOfMemDIB = "Failed to allocate memory for GIF DIB";
inline constexpr const char* sInvalidStream = "Invalid stream operation";
inline constexpr const char* sInvalidColor = "Color not in color table";
inline constexpr const char* sDecodeTooFewBits = "Decoder bit buffer under-run";
inline constexpr const char* sDecodeCircular = "Circular decoder table entry";
inline constexpr const char* sUnsupportedClipboard = "Unsupported clipboard format";
inline constexpr const char* sGIFImageFile = "GIF Image";
inline constexpr const char* sProgressLoading = "Loading...";
inline constexpr const char* sProgressSaving = "Saving...";
inline constexpr const char* sProgressConverting = "Converting...";
inline constexpr const char* sProgressRendering = "Rendering...";
inline constexpr const char* sProgressCopying = "Copying...";
inline constexpr const char* sProgressOptimizing = "Optimizing...";
} // namespace gifmsg

} // namespace kx
