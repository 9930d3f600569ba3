// TPcxGraphic: ZSoft PCX files (1, 4, 8 and 24 bits) through the bitmap codecs, with the
// resolution kept in the header's two resolution fields.
#pragma once

#include "imaging/DibGraphic.h"

namespace kx {

class TPcxGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TPcxGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override { return std::make_unique<TPcxGraphic>(); }

    // Manufacturer byte 10, a known version, run-length coding and 1, 2, 4 or 8 bits per pixel.
    bool CanRead(TStream& stream) const override;
    void SingleLoadFromStream(TStream& stream, int index) override;
    // Writes one PCX image at the stream's position and leaves the stream after it.
    void SaveToStream(TStream& stream) override;
};

} // namespace kx
