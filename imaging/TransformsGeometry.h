// The geometric transforms: flips, rotation by quarter turns and by any angle, shear, cropping
// and the line doubling of low-resolution fax pages.
#pragma once

#include "imaging/ImageTransform.h"

namespace kx {

class TFlipHorizontalTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TFlipHorizontalTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
};

class TFlipVerticalTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TFlipVerticalTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
};

// Turns clockwise on the screen by Angle degrees. Whole multiples of 90 are exact quarter turns;
// any other angle maps every destination pixel back to its nearest source pixel, and what lies
// outside the source takes BackgroundColor. Resolutions are kept as they are.
class TRotateTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TRotateTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    double Angle = 90;
    TRgb BackgroundColor = CWhiteRgb;

protected:
    virtual void Rotate90(const TDibGraphic& source, TDibGraphic& dest);
    virtual void Rotate180(const TDibGraphic& source, TDibGraphic& dest);
    virtual void Rotate270(const TDibGraphic& source, TDibGraphic& dest);
    virtual void RotateArbitrary(const TDibGraphic& source, TDibGraphic& dest);
};

// Shears rows sideways (Horizontal) or columns up and down by Angle degrees, spreading each pixel
// over two neighbouring destination pixels.
class TShearTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TShearTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    bool Horizontal = false;
    double Angle = 0;

protected:
    void ShearX(const TDibGraphic& source, TDibGraphic& dest);
    void ShearY(const TDibGraphic& source, TDibGraphic& dest);
};

enum TCropMode { cmRemoveBorders, cmExtractRect };

// cmRemoveBorders cuts the four values from the sides; cmExtractRect keeps the rectangle they
// give (right and bottom exclusive), cut at the image's edges. An empty or inverted rectangle, or
// one that starts outside the image, raises EImagingError "Invalid crop parameters".
class TCropTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TCropTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    int Top = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;
    TCropMode CropMode = cmRemoveBorders;
};

// Doubles every row: a page scanned at half the vertical resolution gets its proportions back.
// The resolutions are passed on unchanged.
class TLowResFaxTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TLowResFaxTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;
};

} // namespace kx
