// TPNGImage: the HTML engine's PNG picture, a bitmap that keeps the file's chunks. Loading reads and
// checks the chunks itself (signature, CRCs, order, palette, the types it knows) and lets libpng
// inflate, unfilter and de-interlace the image data; the samples then become a 1-, 4-, 8- or 24-bit
// bitmap with the file's palette or grey levels and its gamma, and the file's transparency (alpha
// samples, or the tRNS chunk's palette alphas or clear colour) becomes the picture's alpha beside
// the bitmap. Saving writes the chunks with its own row filters through a compression stream.
#pragma once

#include "html/images/PngChunk.h"
#include "imaging/codecs/GifTypes.h"
#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

// Every error of the unit, as "Portable Network Graphics format handler error\r\n\r\n" and the
// message.
KX_DECLARE_EXCEPTION(EPNGImageException, Exception)

namespace pngmsg {
inline constexpr const char* PNG_ERROR_INVALID_HEADER =
    "Invalid Portable Graphics Network image, it has an invalid file header.";
inline constexpr const char* PNG_ERROR_INVALID_CHUNK_INDEX =
    "The chunk index especified is out of the range.";
inline constexpr const char* PNG_ERROR_INVALID_CHUNK_CLASS_INDEX =
    "The chunk class index especified is  out of range.";
inline constexpr const char* PNG_ERROR_CHUNK_INVALID_CRC =
    "Can't read the PNG image, it has corrupted data. ";
inline constexpr const char* PNG_ERROR_IHDR_NOT_FIRST =
    "This PNG image is invalid, the IHDR chunk is either not present or it isn't the first chunk.";
inline constexpr const char* PNG_ERROR_NO_IDAT =
    "The current image being loaded has no data and could not be loaded.";
inline constexpr const char* PNG_ERROR_INVALID_PLTE =
    "The current image being loaded has an invalid palette!";
inline constexpr const char* PNG_ERROR_INVALID_COLOR_TYPE =
    "Could not read the image because it has an unknown color type.";
inline constexpr const char* PNG_ERROR_INVALID_FILTER_TYPE =
    "The image could not be loaded because it uses an unknown set of filter types.";
inline constexpr const char* PNG_ERROR_INVALID_INTERLACE = "The image has an unknown interlace method.";
inline constexpr const char* PNG_ERROR_UNKOWN_CRITICAL_CHUNK =
    "The currently being loaded image contains critical(s) chunk(s) not reconized by the decoder.";
inline constexpr const char* PNG_ERROR_NO_PALETTE =
    "The current image requeries a palette but it is not avaliable.";
inline constexpr const char* PNG_INVALID_COLOR_TYPE =
    "The transparent color can only be read from an RGB image (color type 2).";
inline constexpr const char* CHUNK_NOT_CHILD =
    "The especified chunk is not inside the chunk list containing the "
    "method being used. The funcion could not be completed.";
inline constexpr const char* TIME_CORRUPTED =
    "Could not get informations on the tIME chunk because it is corrupted.";
// An image whose bitmap would exceed the allocation budget.
inline constexpr const char* PNG_ERROR_TOO_LARGE = "The image is too large to be loaded.";
} // namespace pngmsg

// Raises EPNGImageException with the unit's frame around the message.
[[noreturn]] void RaisePNGError(const std::string& message);

enum TEncodeFilter { efNone, efSub, efUp, efAverage, efPaeth };
// A set of filters, bit n for value n.
using TEncodeFilterSet = std::uint8_t;
constexpr TEncodeFilterSet EncodeFilterBit(TEncodeFilter f) {
    return TEncodeFilterSet(1u << f);
}

// (sender, stage, percent, redraw now, rectangle, message)
using TPNGProgressEvent = std::function<void(TPNGImage* sender, TProgressStage stage, int percentDone,
                                             bool redrawNow, const TRect& rect, const std::string& msg)>;

class TPNGImage : public TBitmap {
public:
    TPNGImage();
    ~TPNGImage() override;

    const char* ClassName() const override { return "TPNGImage"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TPNGImage>(); }

    // An empty image: header (0 x 0, bit depth 2, colour type 3), image data and end chunks; the
    // bitmap's palette removed.
    void Clear();
    TEncodeFilterSet Filter() const { return FFilter; }
    // Stores the set with efNone added.
    void SetFilter(TEncodeFilterSet value);
    // Non-interlaced only; kept for writing.
    bool Interlaced() const { return FInterlaced; }

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // From another PNG image: its chunks (copied by class), filter set and interlace flag; then
    // the bitmap part.
    void Assign(const TGraphic& source) override;

    TChunkList& Chunks() { return *FChunkList; }
    const TChunkList& Chunks() const { return *FChunkList; }

    // How much of what lies beneath each pixel covers, a byte a pixel row by row from the top (0
    // clear, 255 opaque), as the last load found it: the file's alpha samples (their high byte),
    // the alpha of each palette entry, or the one clear colour of a grey or colour picture, from a
    // tRNS chunk before the image data. Empty when every pixel is opaque.
    const std::vector<std::uint8_t>& Alpha() const { return FAlpha; }
    // Hands the alpha over, leaving none.
    std::vector<std::uint8_t> TakeAlpha() { return std::move(FAlpha); }

    // The most bytes the bitmap may take (0: as the allocation limit allows): a picture whose
    // bitmap would take more is refused at its header, before anything is made for it.
    std::uint64_t MostBytes() const { return FMostBytes; }
    void SetMostBytes(std::uint64_t bytes) { FMostBytes = bytes; }

    static void RegisterChunkClass(const TChunkClass& chunkClass, const TChunkType& chunkType);

    TPNGProgressEvent OnProgress;
    void Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect,
                  const std::string& msg);

private:
    friend class TChunkIDAT; // decoding fills the alpha
    TEncodeFilterSet FFilter;
    bool FInterlaced = false;
    std::unique_ptr<TChunkList> FChunkList;
    std::vector<std::uint8_t> FAlpha;
    std::uint64_t FMostBytes = 0;
};

// Registers the unit's chunk classes and the picture format "PNG" once (every PNG object does it
// first).
void RegisterPNGImage();

} // namespace kx
