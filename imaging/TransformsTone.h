// Transforms of tone rather than geometry: black-and-white anti-aliasing, 3 x 3 convolution
// filters (sharpen, smooth, edge, emboss), negative, contrast, brightness, gamma and conversion to
// grey, and the hue/saturation/lightness conversions they use.
#pragma once

#include "imaging/ImageTransform.h"

#include <array>

namespace kx {

// Shrinks a black-and-white image into 256 greys, each grey the share of white in the block of
// source pixels it covers. Other formats are copied unchanged.
class TAntiAliasTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TAntiAliasTransform"; }
    void Apply(TDibGraphic& graphic) override;
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    int Width = 0;  // 0: the source's
    int Height = 0; // 0: the source's
};

// A 3 x 3 kernel over red, green and blue into a true-colour image; the outer ring of pixels is
// copied unchanged. Images narrower or lower than 3 pixels are copied.
class TConvolutionTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TConvolutionTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    std::array<std::int8_t, 9> Kernel = {0, 0, 0, 0, 1, 0, 0, 0, 0}; // row by row from the top left
    std::int8_t Divisor = 1;

protected:
    void Convolve(const TDibGraphic& source, TDibGraphic& dest);
};

class TSharpenTransform : public TConvolutionTransform {
public:
    TSharpenTransform();
    const char* ClassName() const override { return "TSharpenTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    std::uint8_t Strength = 10; // 0..100
};

class TSmoothTransform : public TConvolutionTransform {
public:
    TSmoothTransform();
    const char* ClassName() const override { return "TSmoothTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    std::uint8_t Strength = 20; // 0..100
};

class TEdgeTransform : public TConvolutionTransform {
public:
    TEdgeTransform();
    const char* ClassName() const override { return "TEdgeTransform"; }
};

class TEmbossTransform : public TConvolutionTransform {
public:
    TEmbossTransform();
    const char* ClassName() const override { return "TEmbossTransform"; }
};

// Inverts every colour; paletted colour images invert their palette and keep their indexes.
class TNegativeTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TNegativeTransform"; }
    void Apply(TDibGraphic& graphic) override;
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

private:
    // The 16- and 256-colour case: the image is made anew with the inverted palette and its
    // pixel data unchanged.
    void ApplyToPaletteDib(TDibGraphic& graphic);
};

class TContrastTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TContrastTransform"; }
    void Apply(TDibGraphic& graphic) override;
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
    void SetFactor(int value); // bounded to 0..100

    bool Increase = true;
    int Factor = 5;
};

class TBrightnessTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TBrightnessTransform"; }
    void Apply(TDibGraphic& graphic) override;
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
    void SetPercent(double value); // bounded to -100..100

    double Percent = 5.0;
};

// Each channel c becomes 255 * (c / 255) ^ (1 / Gamma), in a true-colour image.
class TGammaTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TGammaTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
    void SetGamma(double value); // bounded to 0.1..7

    double Gamma = 1.0;
};

// Weighted sum of red, green and blue into a 16- or 256-grey image.
class TConvertToGrayTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TConvertToGrayTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
    void SetRedFactor(double value); // each bounded to 0..1
    void SetGreenFactor(double value);
    void SetBlueFactor(double value);
    // ifGray16 or ifGray256; any other format raises EImagingError "Not a gray scale image format".
    void SetGrayFormat(TImageFormat format);

    double RedFactor = 0.299;
    double GreenFactor = 0.587;
    double BlueFactor = 0.114;
    TImageFormat GrayFormat = ifGray256;
};

// Hue (0..1, -1 for none), saturation and lightness (0..1) of a colour, and back.
void HSLToRGB(float h, float s, float l, TRgb& rgb);
void RGBToHSL(TRgb rgb, float& h, float& s, float& l);

} // namespace kx
