/*
 * Builds the description of an image's rows that FlateCodedPixels codes: the size, the bit depth,
 * the header's colour table for paletted formats packed as 0x00RRGGBB, and a callback that gives
 * each row, top row first.
 */
#include "imaging/FlateCodedImage.h"

#include "imaging/ImagingError.h"
#include "platform/graphics/Dib.h"
#include "platform/printing/FlateCodedPixels.h"

namespace kx {

TCodedImage FlateCodedImage(const TDibGraphic& image) {
    if (image.IsEmpty())
        throw EImagingError("Graphic is empty");
    TPictureRows picture;
    picture.Width = image.Width();
    picture.Height = image.Height();
    picture.Bits = GetBitDepth(image.ImageFormat());
    if (picture.Bits != 24) {
        const BITMAPINFO* info = image.GetBitmapInfo();
        const RGBQUAD* colors = DibColors(info);
        // True colour skips the table, and a header without a colour table leaves the list empty.
        const int count = colors != nullptr ? DibColorCount(info->bmiHeader) : 0;
        for (int i = 0; i < count; ++i)
            picture.Colours.push_back(std::uint32_t(colors[i].rgbRed) << 16 |
                                      std::uint32_t(colors[i].rgbGreen) << 8 | colors[i].rgbBlue);
    }
    picture.Row = [&image](int y) { return image.GetScanLine(y); };
    return FlateCodedPixels(picture);
}

} // namespace kx
