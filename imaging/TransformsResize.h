// Resizing: by the drawing device (nearest pixel, or smoothed for large true-colour images) or
// by separable filtered resampling with one of six filters.
#pragma once

#include "imaging/ImageTransform.h"

namespace kx {

enum TInterpolationFilter { ifTriangle, ifHermite, ifBell, ifBSpline, ifLanczos3, ifMitchell };

// A resampling filter: its function of the distance and the distance beyond which it is 0.
using TFilterFunction = float (*)(float x);
struct TFilterInfo {
    TFilterFunction Function;
    float Support;
};
const TFilterInfo& FilterInfo(TInterpolationFilter filter);

// Resizes to Width by Height, optionally into another ImageFormat. The result keeps the source's
// resolution (an image without one gets the screen's). A width or height of 0 or less raises
// EImagingError "Invalid resize parameters".
class TResizeTransform : public TImageTransform {
public:
    const char* ClassName() const override { return "TResizeTransform"; }
    void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) override;

    int Width = 300;
    int Height = 200;
    bool Interpolate = false;
    bool ChangeFormat = false;
    TImageFormat ImageFormat = ifTrueColor;
    TInterpolationFilter Filter = ifTriangle;
};

// Resamples source into dest (already made at its new size) with a filter, in two passes. Raises
// EImagingError "Source graphic too small" for an empty source and "Destination graphic too small"
// for a destination narrower or lower than 2 pixels. Progress goes to the transform's event.
void ResampleImage(const TDibGraphic& source, TDibGraphic& dest, TFilterFunction filter, float support,
                   const std::function<void(int position, int max)>& progress = {});

} // namespace kx
