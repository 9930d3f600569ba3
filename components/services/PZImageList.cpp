/*
 * Keeps a list of fixed-size images made from bitmaps, with one colour turned transparent, and
 * draws them by index.
 */
#include "components/services/PZImageList.h"

#include "components/services/PZBackground.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QFile>

namespace kx {

TPZImageList::TPZImageList(int width, int height)
    : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)) {}

int TPZImageList::AddMasked(TBitmap& bitmap, TColor maskColor) {
    // The image starts fully transparent. A source smaller than the list size leaves its uncovered
    // part transparent, and a larger source is clipped.
    QImage image(FWidth, FHeight, QImage::Format_ARGB32);
    image.fill(0);
    const QImage source = bitmap.ToImage().convertToFormat(QImage::Format_RGB32);
    const QRgb key = ToQColor(maskColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < std::min(FHeight, source.height()); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < std::min(FWidth, source.width()); ++x)
            out[x] = (in[x] & 0xFFFFFF) == key ? 0u : (in[x] | 0xFF000000u);
    }
    FImages.push_back(image);
    return Count() - 1;
}

int TPZImageList::LoadBitmap(const std::string& resourceName) {
    QFile file(QStringLiteral(":/") + QString::fromStdString(resourceName));
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound("Resource " + resourceName + " not found");
    const QByteArray dib = file.readAll();
    // The resource holds the DIB without a file header, so a 14-byte header of "BM" and twelve
    // zero bytes is put in front of it.
    std::string bytes("BM");
    bytes.append(12, '\0');
    bytes.append(dib.constData(), size_t(dib.size()));
    TBitmap bitmap;
    bitmap.LoadFromBmp(bytes);
    return AddMasked(bitmap, bitmap.TransparentColor());
}

int TPZImageList::LoadFromFile(const std::string& fileName) {
    TBitmap bitmap;
    bitmap.LoadFromFile(fileName);
    return AddMasked(bitmap, bitmap.TransparentColor());
}

void TPZImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
    // An index out of range draws nothing.
    if (index < 0 || index >= Count())
        return;
    canvas.DrawImage(Bounds(x, y, FWidth, FHeight), FImages[size_t(index)], QRect(0, 0, FWidth, FHeight),
                     SRCCOPY);
}

} // namespace kx
