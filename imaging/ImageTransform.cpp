/*
 * The base transform's default behaviour: Apply fills a temporary image through ApplyOnDest, which
 * the graphic then takes over; the progress calls keep the last reported percentage so that each
 * report fires only when it changes; and NewImageLike prepares a destination image.
 */
#include "imaging/ImageTransform.h"

namespace kx {

void TImageTransform::Apply(TDibGraphic& graphic) {
    ApplyThroughCopy(graphic);
}

void TImageTransform::ApplyThroughCopy(TDibGraphic& graphic) {
    TDibGraphic temporary;
    ApplyOnDest(graphic, temporary);
    graphic.Assign(temporary);
}

void TImageTransform::ApplyOnDest(const TDibGraphic&, TDibGraphic&) {
    throw EImagingError(std::string("Method ApplyOnDest not implemented for ") + ClassName() + " class");
}

void TImageTransform::BeginProgress() {
    // Reset to NoPercent first so that the opening 0% report always fires, whatever the previous
    // run left behind.
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
}

void TImageTransform::Progress(int position, int min, int max) {
    FLastPercent = DoProgress(this, OnProgress, position, min, max, FLastPercent);
}

void TImageTransform::EndProgress() {
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

void NewImageLike(const TDibGraphic& source, TDibGraphic& dest, int width, int height) {
    // Resolutions are clamped into 16 bits, e.g. 70000 becomes 65535 and a negative value 0.
    auto dpi = [](int v) { return std::uint16_t(std::clamp(v, 0, 65535)); };
    dest.NewImage(width, height, source.ImageFormat(),
                  source.ImageFormat() == ifTrueColor ? nullptr : source.GetPalettePtr(),
                  dpi(source.GetXDotsPerInch()), dpi(source.GetYDotsPerInch()));
}

} // namespace kx
