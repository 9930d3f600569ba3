/*
 * Loads a TDibGraphic from a stream and saves one to a stream through the codec module, choosing
 * the format by the file name's extension. Loading reads the header, maps its bit count to an
 * image format, checks that the rest of the stream can hold that many pixels, reads the palette,
 * then creates the image and lets the codec fill its pixel memory directly. Saving maps the image
 * format back to a bit count, copies the palette and hands the pixel memory to the codec. Every
 * failure throws EGbmError.
 */
#include "imaging/codecs/GbmBridge.h"

#include "imaging/ImageDataCheck.h"
#include "imaging/codecs/Gbm.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <memory>
#include <utility>

namespace kx {

namespace {

// Passes the codec's percentages on to the graphic's progress event.
TGbmProgress ProgressOf(TDibGraphic& graphic, const TImagingProgressEvent& onProgress) {
    if (!onProgress)
        return {};
    // The lambda keeps references to graphic and onProgress, so it must not outlive the load or
    // save call it is passed to.
    return [&graphic, &onProgress](int percent, void*) { onProgress(&graphic, std::uint8_t(percent)); };
}

} // namespace

// A stream already at position 0 is returned as it is. Otherwise copy receives a memory stream
// holding the bytes from the current position to the end, set to 0; the returned reference lives
// only as long as copy.
TStream& StreamFromStart(TStream& stream, std::unique_ptr<TMemoryStream>& copy) {
    const std::int64_t position = stream.Position();
    if (position == 0)
        return stream;
    copy = std::make_unique<TMemoryStream>();
    const std::int64_t rest = stream.Size() - position;
    if (rest > 0)
        copy->CopyFrom(stream, rest);
    copy->SetPosition(0);
    return *copy;
}

void LoadGraphicWithGbm(TStream& stream, TDibGraphic& graphic, const std::string& fileName,
                        const std::string& options, const TImagingProgressEvent& onProgress) {
    if (onProgress)
        onProgress(&graphic, 0);
    int format = 0;
    if (gbm_guess_filetype(fileName.c_str(), &format) != GBM_ERR_OK)
        throw EGbmError("gbm_guess_filetype failed.");
    // Kept on the heap because TGbm carries a 2000-byte private area.
    auto gbm = std::make_unique<TGbm>();
    const TGbmErr header = gbm_read_header(fileName.c_str(), &stream, format, gbm.get(), options.c_str());
    // A picture without pixels is refused at its header, with the reason every reader gives.
    if (header == GBM_ERR_NO_PIXELS)
        throw EGbmError(NoPixelsReason(gbm->w, gbm->h));
    if (header != GBM_ERR_OK)
        throw EGbmError("gbm_read_header failed.");
    TImageFormat imageFormat;
    // Only 1, 4, 8 and 24 bits have an image format; any other count ends the load.
    switch (gbm->bpp) {
    case 1:
        imageFormat = ifBlackWhite;
        break;
    case 4:
        imageFormat = ifColor16;
        break;
    case 8:
        imageFormat = ifColor256;
        break;
    case 24:
        imageFormat = ifTrueColor;
        break;
    default:
        throw EGbmError("Internal error: Invalid image format");
    }
    // A header can claim any size: the rest of the file must be able to hold the pixels.
    TGbmFormatInfo info;
    gbm_query_filetype(format, &info);
    // The header reader leaves the stream at the pixel data, so Size minus Position is the data
    // available to cover the claimed width and height.
    CheckImageData<EGbmError>(info.ShortName + " image", gbm->w, gbm->h, stream.Size() - stream.Position(),
                              gbm_max_pixels_per_byte(format, gbm.get()));
    TMaxLogPalette palette;
    // Palette entries number 1 << bpp: 2, 16 or 256.
    if (gbm->bpp <= 8) {
        TGbmRgb rgb[256] = {};
        if (gbm_read_palette(&stream, format, gbm.get(), rgb) != GBM_ERR_OK)
            throw EGbmError("gbm_read_header failed.");
        palette.palVersion = 0x0300;
        palette.palNumEntries = std::uint16_t(1 << gbm->bpp);
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[std::size_t(i)] = {rgb[i].r, rgb[i].g, rgb[i].b, 0};
    }
    // The new image's rows use the same bottom-up, four-byte-padded layout as the codec, so
    // gbm_read_data writes into Bits directly.
    graphic.NewImage(gbm->w, gbm->h, imageFormat, gbm->bpp <= 8 ? &palette : nullptr, 0, 0);
    if (gbm_read_data(&stream, format, gbm.get(), graphic.Bits(), ProgressOf(graphic, onProgress), nullptr) !=
        GBM_ERR_OK)
        throw EGbmError("gbm_read_data failed.");
    if (onProgress)
        onProgress(&graphic, 100);
}

void SaveGraphicWithGbm(TStream& stream, TDibGraphic& graphic, const std::string& fileName,
                        const TImagingProgressEvent& onProgress) {
    int format = 0;
    if (gbm_guess_filetype(fileName.c_str(), &format) != GBM_ERR_OK)
        throw EGbmError("gbm_guess_filetype failed.");
    auto gbm = std::make_unique<TGbm>();
    gbm->w = graphic.Width();
    gbm->h = graphic.Height();
    switch (graphic.ImageFormat()) {
    case ifBlackWhite:
        gbm->bpp = 1;
        break;
    case ifGray16:
    case ifColor16:
        gbm->bpp = 4;
        break;
    case ifGray256:
    case ifColor256:
        gbm->bpp = 8;
        break;
    case ifTrueColor:
        gbm->bpp = 24;
        break;
    default:
        throw EGbmError("Internal error: Invalid image format");
    }
    TGbmRgb palette[256] = {};
    // Grey formats copy their palette as well; entries past the palette's count stay black.
    if (graphic.ImageFormat() != ifTrueColor) {
        const TMaxLogPalette* p = std::as_const(graphic).GetPalettePtr();
        for (int i = 0; i < p->palNumEntries && i < 256; ++i)
            palette[i] = {p->palPalEntry[std::size_t(i)].peRed, p->palPalEntry[std::size_t(i)].peGreen,
                          p->palPalEntry[std::size_t(i)].peBlue};
    }
    // IsEmpty is tested first, so an empty graphic never reaches the codec. Options are always
    // empty, so BMP files get the Windows header with four-byte colour entries.
    if (graphic.IsEmpty() || gbm_write(fileName.c_str(), &stream, format, gbm.get(), palette, graphic.Bits(),
                                       "", ProgressOf(graphic, onProgress), nullptr) != GBM_ERR_OK)
        throw EGbmError("gbm_write failed.");
}

} // namespace kx
