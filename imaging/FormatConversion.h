// TImageFormatTransform: converts an image into another image format, to a standard palette, a
// palette given by the caller or one chosen from the image, by nearest colour or by error
// diffusion.
#pragma once

#include "imaging/ImageTransform.h"

namespace kx {

class TImageFormatTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TImageFormatTransform"; }
    // Nothing when the image already has ImageFormat.
    void Apply(TDibGraphic& graphic) override;
    // Always converts, also to the same format.
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    TImageFormat ImageFormat = ifTrueColor;
    // The palette of the 16- and 256-colour targets: chosen from the image when OptimizePalette
    // is set, else this one, or the standard palette when it has no entries. It keeps the palette
    // used, for later calls.
    TMaxLogPalette Palette;
    bool OptimizePalette = true;
    bool Dither = true;

protected:
    // The quantizer's progress, as the first half (with dithering) or all of the scale.
    void QuantizeProgress(std::uint8_t percent);

private:
    void Diffuse(const TDibGraphic& source, TDibGraphic& dest);
};

} // namespace kx
