// TIconGraphic: Windows icon files. The icon is drawn over BackgroundColor into a true-colour
// image; saving makes an icon of the system's icon size from the image's top-left corner.
#pragma once

#include "imaging/DibGraphic.h"

namespace kx {

class TIconGraphic : public TDibGraphic {
public:
    // Width and height of the icons that SaveToStream writes.
    static constexpr int SystemIconSize = 32;

    const char* ClassName() const override { return "TIconGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override { return std::make_unique<TIconGraphic>(); }

    // An icon directory (type below 2, some images) whose first entry is 16, 32 or 64 pixels square.
    bool CanRead(TStream& stream) const override;
    void SingleLoadFromStream(TStream& stream, int index) override;
    void SaveToStream(TStream& stream) override;

    TRgb BackgroundColor = CWhiteRgb;
};

} // namespace kx
