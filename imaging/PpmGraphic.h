// TPpmGraphic: the portable pixmap family of netpbm: PBM, PGM and PPM, plain (ASCII) and raw
// (binary), with one- or two-byte samples scaled by the file's maximum value.
#pragma once

#include "imaging/DibGraphic.h"

#include <string>

namespace kx {

enum TPpmMode : std::uint8_t { pmAscii, pmBinary };

class TPpmGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TPpmGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override { return std::make_unique<TPpmGraphic>(); }

    // "P" followed by "1" to "6".
    bool CanRead(TStream& stream) const override;
    // P1/P4 become black and white, P2/P5 256 greys, P3/P6 true colour. Damaged files raise
    // EImagingError "Not a valid PPM file".
    void SingleLoadFromStream(TStream& stream, int index) override;
    // Black and white as PBM, greys as PGM, colours as PPM; ASCII or binary by PpmMode.
    void SaveToStream(TStream& stream) override;

    [[noreturn]] void RaisePPMError(const std::string& message);

    // Set by a load to the kind of file read; chooses the kind written.
    TPpmMode PpmMode = pmAscii;
};

} // namespace kx
