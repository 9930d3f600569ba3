// TImageTransform: the base of the image transforms. A transform turns one TDibGraphic into
// another (ApplyOnDest) or changes one in place (Apply), reporting progress as it goes.
#pragma once

#include "imaging/DibGraphic.h"

namespace kx {

class TImageTransform {
public:
    TImageTransform() = default;
    virtual ~TImageTransform() = default;
    TImageTransform(const TImageTransform&) = delete;
    TImageTransform& operator=(const TImageTransform&) = delete;

    virtual const char* ClassName() const { return "TImageTransform"; }

    // Transforms the image in place through a temporary image, which it then takes over; on
    // failure the image is left as it was. The image keeps its own class.
    virtual void Apply(TDibGraphic& graphic);
    // Builds the result in dest (made anew); source is only read and must not be dest. The base
    // raises EImagingError "Method ApplyOnDest not implemented for %s class".
    virtual void ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest);

    TImagingProgressEvent OnProgress;

protected:
    // Starts a report (0%), reports position of min..max, ends it (100%).
    void BeginProgress();
    void Progress(int position, int min, int max);
    void EndProgress();
    // The base Apply: through a temporary image.
    void ApplyThroughCopy(TDibGraphic& graphic);

    std::uint8_t FLastPercent = NoPercent;
};

// Makes dest an image of the given size with the source's format, palette and resolution.
void NewImageLike(const TDibGraphic& source, TDibGraphic& dest, int width, int height);

} // namespace kx
