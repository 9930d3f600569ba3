// TBitmapGraphic: BMP files. Read through the bitmap codecs, with the platform's bitmap reader
// as a second chance for what the codecs refuse (16 and 32 bits, bit fields, top-down rows);
// written as a Windows BMP of the image as it is held.
#pragma once

#include "imaging/DibGraphic.h"

namespace kx {

class TBitmapGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TBitmapGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override {
        return std::make_unique<TBitmapGraphic>();
    }

    // "BM" at the stream's position.
    bool CanRead(TStream& stream) const override;
    void SingleLoadFromStream(TStream& stream, int index) override;
    void SaveToStream(TStream& stream) override;
};

} // namespace kx
