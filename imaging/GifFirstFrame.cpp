/*
 * Renders the first frame of a GIF onto its logical screen at a chosen size, sampling the nearest
 * screen pixel for each output pixel. Pixels outside the frame, transparent ones, and all pixels
 * of a frame with too little data count as paper, which shows as white. A first pass over the
 * sampled pixels finds the indexes in use and an index for the paper, which decide the smallest
 * format and its palette. A second pass writes the indexes, or writes colours when no index is
 * left for the paper.
 */
#include "imaging/GifFirstFrame.h"

#include "imaging/ImagingMisc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kx {

namespace {

// Stands for the paper while the screen's pixels are read: a pixel of no colour of the table.
constexpr int Paper = 256;

} // namespace

void GifFirstFrame(TGIFImage& gif, TDibGraphic& image, int width, int height) {
    const int screenWidth = gif.Width(), screenHeight = gif.Height();
    if (gif.Images().Count() == 0 || screenWidth <= 0 || screenHeight <= 0)
        throw GIFException("The GIF file holds no image");
    TGIFSubImage& frame = *gif.Images()[0];
    const TGIFColorMap& map = frame.ActiveColorMap();
    if (map.Count() == 0)
        throw GIFException(gifmsg::sNoColorTable);
    // This only shrinks: a requested size larger than the screen is held at the screen's size, and
    // one below 1 is held at 1.
    width = std::clamp(width, 1, screenWidth);
    height = std::clamp(height, 1, screenHeight);
    const std::vector<int> columns = NearestPixels(width, screenWidth),
                           rows = NearestPixels(height, screenHeight);

    const int left = frame.Left(), top = frame.Top(), frameWidth = frame.Width(),
              frameHeight = frame.Height();
    // A frame whose data covers less than its whole area is drawn entirely as paper.
    const bool hasPixels = frame.DataSize() >= std::size_t(frameWidth) * std::size_t(frameHeight);
    const int transparent = frame.Transparent() ? frame.TransparentIndex() : -1;
    const auto indexAt = [&](int x, int y) {
        x -= left;
        y -= top;
        if (!hasPixels || x < 0 || y < 0 || x >= frameWidth || y >= frameHeight)
            return Paper;
        const int index = frame.Data()[std::size_t(y) * std::size_t(frameWidth) + std::size_t(x)];
        return index == transparent ? Paper : index;
    };

    // The indexes the image shows, and where the paper shows, an index that stands for it: the
    // transparent index (no pixel shows its colour), else a white entry of the table, else one
    // that no pixel shows.
    std::array<bool, Paper + 1> shown{};
    for (const int y : rows)
        for (const int x : columns)
            shown[std::size_t(indexAt(x, y))] = true;
    int paperIndex = -1;
    if (shown[Paper]) {
        if (transparent >= 0 && transparent < Paper)
            paperIndex = transparent;
        for (int i = 0; i < map.Count() && paperIndex < 0; ++i)
            if (map.Data(i) == TGIFColor{255, 255, 255})
                paperIndex = i;
        for (int i = 0; i < Paper && paperIndex < 0; ++i)
            if (!shown[std::size_t(i)])
                paperIndex = i;
    }
    // The format fits the highest index in use or the paper's index. With indexes 0 to 5 in use
    // and paper showing, and no transparent or white entry, the paper takes index 6, giving 7
    // entries and 16 colours.
    int entries = paperIndex + 1;
    for (int i = 0; i < Paper; ++i)
        if (shown[std::size_t(i)])
            entries = std::max(entries, i + 1);

    // Every index in use, and white, take more than 256 entries only when the paper has none.
    const TImageFormat format = shown[Paper] && paperIndex < 0 ? ifTrueColor
                                : entries <= 2                 ? ifBlackWhite
                                : entries <= 16                ? ifColor16
                                                               : ifColor256;
    TMaxLogPalette palette;
    const auto colourOf = [&](int index) {
        if (index == paperIndex || index == Paper)
            return CWhiteRgb;
        if (index >= map.Count())
            return CBlackRgb;
        const TGIFColor& c = map.Data(index);
        return MakeRgb(c.Red, c.Green, c.Blue);
    };
    if (format != ifTrueColor) {
        // Table entries beyond the GIF's colour map are black, and the paper's entry is white.
        palette.palNumEntries = std::uint16_t(1 << GetBitDepth(format));
        for (int i = 0; i < palette.palNumEntries; ++i) {
            const TRgb c = colourOf(i);
            palette.palPalEntry[std::size_t(i)] = {RgbRed(c), RgbGreen(c), RgbBlue(c), 0};
        }
    }
    // Resolution 0 takes the screen's, which the lines below scale down in proportion and round:
    // 96 dpi with 200 of 800 columns gives (38400 + 800) / 1600 = 24, and never less than 1.
    image.NewImage(width, height, format, &palette, 0, 0);
    // Fewer pixels over the same inches.
    if (width < screenWidth)
        image.SetXDotsPerInch(std::uint16_t(
            std::max<std::int64_t>(1, (std::int64_t(image.GetXDotsPerInch()) * width * 2 + screenWidth) /
                                          (2 * std::int64_t(screenWidth)))));
    if (height < screenHeight)
        image.SetYDotsPerInch(std::uint16_t(
            std::max<std::int64_t>(1, (std::int64_t(image.GetYDotsPerInch()) * height * 2 + screenHeight) /
                                          (2 * std::int64_t(screenHeight)))));

    const TSetPixelFunc setPixel = CSetPixelArray[format];
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetScanLine(y);
        const int sourceY = rows[std::size_t(y)];
        for (int x = 0; x < width; ++x) {
            const int index = indexAt(columns[std::size_t(x)], sourceY);
            // True colour is reached only when all 256 indexes are shown with no transparent or
            // white entry, so colours go in directly, with the paper as white.
            if (format == ifTrueColor)
                setPixel(row, x, colourOf(index));
            else
                setPixel(row, x, std::uint32_t(index == Paper ? paperIndex : index));
        }
    }
}

} // namespace kx
