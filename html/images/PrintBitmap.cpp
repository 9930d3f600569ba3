#include "html/images/PrintBitmap.h"

#include "html/images/ImageLoad.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/CodedBitmap.h"

#include <QPainter>
#include <algorithm>
#include <vector>

namespace kx {

namespace {

// Rows yi .. yi + hi - 1 of an image (the whole image when they are all of it).
QImage Rows(const QImage& image, int yi, int hi) {
    if (yi == 0 && hi == image.height())
        return image;
    return image.copy(0, yi, image.width(), hi);
}

// The image with the mask ORed in: white wherever the mask is white.
QImage OrMask(const QImage& image, const QImage& mask) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    const QImage m = mask.convertToFormat(QImage::Format_RGB32);
    const int h = std::min(out.height(), m.height());
    const int w = std::min(out.width(), m.width());
    for (int yy = 0; yy < h; ++yy) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(yy));
        const auto* mrow = reinterpret_cast<const QRgb*>(m.constScanLine(yy));
        for (int xx = 0; xx < w; ++xx)
            row[xx] |= mrow[xx];
    }
    return out;
}

} // namespace

void PrintBitmap(TCanvas& canvas, int x, int y, int w, int h, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty())
        return;
    try {
        // A picture that keeps its file's data (a JPEG, whose pixels may be a stand-in for it) prints
        // that data.
        if (auto* coded = dynamic_cast<TCodedBitmap*>(bitmap); coded && canvas.CopyMode == SRCCOPY) {
            coded->Draw(canvas, TRect{x, y, x + w, y + h});
            return;
        }
        // The printer's pages take the picture from its own rows.
        if (canvas.DrawPictureRows(TRect{x, y, x + w, y + h}, bitmap->PictureRows(), nullptr))
            return;
        const QImage image = bitmap->ToImage();
        canvas.DrawImage(TRect{x, y, x + w, y + h}, image, image.rect(), SRCCOPY);
    } catch (const std::exception&) {
        // Not printed.
    }
}

void PrintBitmap1(TCanvas& canvas, int x, int y, int /*newW*/, int /*newH*/, int yi, int hi,
                  TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty() || hi <= 0)
        return;
    try {
        const QImage image = bitmap->ToImage();
        const QRect source(0, yi, image.width(), hi);
        canvas.DrawImage(TRect{x, y, x + image.width(), y + hi}, image, source, SRCCOPY);
    } catch (const std::exception&) {
    }
}

void PrintTransparentBitmap1(TCanvas& canvas, int x, int y, int newW, int newH, TBitmap& bitmap,
                             TBitmap& mask, int yi, int hi) {
    if (bitmap.Empty() || hi <= 0)
        return;
    try {
        const QImage work = OrMask(Rows(bitmap.ToImage(), yi, hi), Rows(mask.ToImage(), yi, hi));
        canvas.DrawImage(TRect{x, y, x + newW, y + newH}, work, work.rect(), SRCCOPY);
    } catch (const std::exception&) {
    }
}

void PrintTransparentBitmap3(TCanvas& canvas, int x, int y, int newW, int newH, TBitmap& bitmap,
                             TBitmap& mask, int yi, int hi) {
    if (bitmap.Empty() || hi <= 0 || bitmap.Width() <= 0)
        return;
    try {
        // The whole picture goes to the printer's coder from its own rows, the mask as its alpha.
        if (yi == 0 && hi == bitmap.Height() &&
            DrawMaskedRows(canvas, TRect{x, y, x + newW, y + newH}, bitmap, mask))
            return;
        const QImage maskRows = Rows(mask.ToImage(), yi, hi).convertToFormat(QImage::Format_RGB32);
        const QImage work = OrMask(Rows(bitmap.ToImage(), yi, hi), maskRows);
        // The opaque part of the picture as runs of non-white mask pixels, mapped to the device
        // through the picture's stretch and the canvas's mapping. Runs are gathered in batches so
        // that a large mask never builds one huge list.
        const double sx = static_cast<double>(newW) / bitmap.Width();
        const double sy = static_cast<double>(newH) / hi;
        const QTransform toDevice = QTransform(sx, 0, 0, sy, x, y) * canvas.MappingTransform();
        QRegion region;
        std::vector<QRect> batch;
        batch.reserve(100);
        auto flush = [&] {
            if (batch.empty())
                return;
            QRegion part;
            part.setRects(batch.data(), static_cast<int>(batch.size()));
            region += toDevice.map(part);
            batch.clear();
        };
        for (int row = 0; row < maskRows.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(maskRows.constScanLine(row));
            for (int col = 0; col < maskRows.width();) {
                if ((p[col] & 0xFFFFFF) == 0xFFFFFF) {
                    ++col;
                    continue;
                }
                const int start = col;
                while (col < maskRows.width() && (p[col] & 0xFFFFFF) != 0xFFFFFF)
                    ++col;
                batch.emplace_back(start, row, col - start, 1);
                if (batch.size() >= 2000)
                    flush();
            }
        }
        flush();
        if (region.isEmpty())
            return;
        const std::optional<QRegion> previous = canvas.ClipRegion();
        if (previous)
            region &= *previous;
        canvas.SelectClipRgn(&region);
        canvas.DrawImage(TRect{x, y, x + newW, y + newH}, work, work.rect(), SRCCOPY);
        canvas.SelectClipRgn(previous ? &*previous : nullptr);
    } catch (const std::exception&) {
    }
}

std::unique_ptr<TBitmap> EnlargeBitmap(TBitmap& bitmap, int w, int h) {
    auto result = std::make_unique<TBitmap>();
    const int newW = bitmap.Width() == 1 ? std::clamp(w, 1, 100) : bitmap.Width();
    const int newH = bitmap.Height() == 1 ? std::clamp(h, 1, 100) : bitmap.Height();
    const QImage source = bitmap.ToImage().convertToFormat(QImage::Format_RGB32);
    result->SetPixelFormat(pf24bit);
    result->AssignImage(source.scaled(newW, newH, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return result;
}

} // namespace kx
