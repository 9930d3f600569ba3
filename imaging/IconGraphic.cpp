/*
 * Reads and writes Windows icons through Qt's "ico" image plugin, with TStream on one side and an
 * in-memory QBuffer on the other. CanRead looks only at the first 22 bytes: the directory header
 * and its first entry. Loading checks the rest of the stream against the allocation budget and
 * rejects icons over 1024 pixels before decoding. It then blends the decoded ARGB pixels over
 * BackgroundColor into a true-colour image. Saving copies the image's top-left corner into an
 * opaque SystemIconSize square and lets the plugin encode it.
 */
#include "imaging/IconGraphic.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace kx {

namespace {

[[noreturn]] void InvalidIcon() {
    throw EInvalidGraphic("Icon image is not valid");
}

bool SideOk(std::uint8_t side) {
    // 0 in a directory entry stands for 256; only the usual sizes are taken for icons here.
    return side == 16 || side == 32 || side == 64;
}

} // namespace

bool TIconGraphic::CanRead(TStream& stream) const {
    std::uint8_t h[22];
    // The bytes read are sought back at once, so the stream ends where it started even when fewer
    // than 22 came.
    const std::int64_t n = stream.Read(h, sizeof h);
    stream.Seek(-n, soCurrent);
    if (n != 22)
        return false;
    // These are little-endian 16-bit fields at offsets 2 and 4; bytes 6 and 7 are the first
    // entry's width and height.
    const int type = h[2] | h[3] << 8, count = h[4] | h[5] << 8;
    return type < 2 && count != 0 && SideOk(h[6]) && SideOk(h[7]);
}

void TIconGraphic::SingleLoadFromStream(TStream& stream, int) {
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
    // The icon is everything from the current position to the end of the stream; fewer than six
    // bytes cannot hold the directory header.
    const std::int64_t rest = stream.Size() - stream.Position();
    if (rest < 6)
        InvalidIcon();
    CheckAllocation("icon file", std::uint64_t(rest));
    QByteArray bytes(qsizetype(rest), '\0');
    stream.ReadBuffer(bytes.data(), rest);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    // The size comes from the header before any pixel is decoded, so an oversized icon fails
    // before its pixel memory is taken.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 1024 || size.height() > 1024)
        InvalidIcon();
    QImage icon;
    if (!reader.read(&icon) || icon.isNull())
        InvalidIcon();
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    FLastPercent = DoProgress(this, OnProgress, 95, 0, 100, FLastPercent);
    NewImage(icon.width(), icon.height(), ifTrueColor, nullptr, 0, 0);
    // The icon over the background colour, its transparent parts showing the background.
    const int br = RgbRed(BackgroundColor), bg = RgbGreen(BackgroundColor), bb = RgbBlue(BackgroundColor);
    for (int y = 0; y < icon.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(icon.constScanLine(y));
        std::uint8_t* row = GetScanLine(y);
        for (int x = 0; x < icon.width(); ++x) {
            const int a = qAlpha(in[x]);
            // Alpha blending with rounding: for a = 128, colour 0 over white 255 gives (0 + 255 *
            // 127 + 127) / 255 = 127.
            const int r = (qRed(in[x]) * a + br * (255 - a) + 127) / 255;
            const int g = (qGreen(in[x]) * a + bg * (255 - a) + 127) / 255;
            const int b = (qBlue(in[x]) * a + bb * (255 - a) + 127) / 255;
            SetPixelBc24(row, x, MakeRgb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
        }
    }
    Changed();
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

void TIconGraphic::SaveToStream(TStream& stream) {
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
    // The image at (0, 0), cut or left over but not scaled; the mask is fully opaque.
    QImage icon(SystemIconSize, SystemIconSize, QImage::Format_ARGB32);
    // Pixels the image does not reach stay opaque black. A 20 x 10 image leaves everything right
    // of column 19 and below row 9 black, and a larger image is cut at 32.
    icon.fill(qRgba(0, 0, 0, 255));
    for (int y = 0; y < std::min(Height(), SystemIconSize); ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(icon.scanLine(y));
        for (int x = 0; x < std::min(Width(), SystemIconSize); ++x) {
            const TRgb c = GetRGB(x, y);
            out[x] = qRgba(RgbRed(c), RgbGreen(c), RgbBlue(c), 255);
        }
    }
    FLastPercent = DoProgress(this, OnProgress, 10, 0, 100, FLastPercent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(icon))
        throw EInvalidGraphic("Icon image is not valid");
    stream.WriteBuffer(bytes.constData(), bytes.size());
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

} // namespace kx
