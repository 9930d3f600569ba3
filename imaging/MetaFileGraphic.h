// TMetaFileGraphic: Windows and enhanced metafiles, played over BackgroundColor into a
// true-colour image of the metafile's size; saved as an enhanced metafile that draws the image.
#pragma once

#include "imaging/DibGraphic.h"

namespace kx {

class TMetaFileGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TMetaFileGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override {
        return std::make_unique<TMetaFileGraphic>();
    }

    // An enhanced metafile (record type 1 and " EMF" at offset 40) or a placeable one.
    bool CanRead(TStream& stream) const override;
    void SingleLoadFromStream(TStream& stream, int index) override;
    void SaveToStream(TStream& stream) override;

    TRgb BackgroundColor = CWhiteRgb;
};

} // namespace kx
