// TTgaGraphic: Truevision Targa files through the bitmap codecs. A Targa file is always read as
// one image; 8-bit and true-colour images can be written.
#pragma once

#include "imaging/DibGraphic.h"

namespace kx {

class TTgaGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TTgaGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override { return std::make_unique<TTgaGraphic>(); }

    bool CanRead(TStream& stream) const override;
    // One image, whatever ImageIndex and MultiLoad say.
    void LoadFromStream(TStream& stream) override;
    void SingleLoadFromStream(TStream& stream, int index) override;
    // Raises ETgaError "TARGA image must be true color or 8 bit with palette" for 1 and 4 bits.
    void SaveToStream(TStream& stream) override;
};

} // namespace kx
