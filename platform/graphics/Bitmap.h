// TBitmap: a picture in memory with a pixel format (1, 4, 8, 24 or 32 bits per pixel), a
// colour table for the indexed formats, rows that can be read and written directly (each
// padded to four bytes, as in a DIB) and a canvas to draw on. Loads and saves BMP files.
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Graphic.h"
#include "platform/printing/FlateCodedPixels.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;

    const char* ClassName() const override { return "TBitmap"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TBitmap>(); }

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int width) override { SetSize(width, FHeight); }
    void SetHeight(int height) override { SetSize(FWidth, height); }
    // New pixels are white; kept pixels keep their place from the top-left corner.
    void SetSize(int width, int height);
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }

    // pfDevice is the screen's format, kept as 32 bits per pixel. A change converts the
    // pixels; the 15- and 16-bit formats are not supported (EInvalidGraphicOperation).
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return FPixelFormat == pf1bit; }
    void SetMonochrome(bool value);
    // Colour table of the indexed formats (entries as 0xAARRGGBB).
    const std::vector<QRgb>& Palette() const { return FPalette; }
    void SetPalette(const std::vector<QRgb>& palette);

    // Address of a row (0 is the top row); drawing is finished first.
    std::uint8_t* ScanLine(int row);
    std::size_t BytesPerScanLine() const { return FStride; }

    TCanvas& Canvas();

    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode) { FTransparentMode = mode; }

    void Draw(TCanvas& canvas, const TRect& rect) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void Assign(const TGraphic& source) override;

    // Takes over the rows of a picture of 1, 4, 8 or 24 bits a pixel without copying them: height
    // rows of DibRowBytes(width, bits) bytes, the bottom row first as a DIB holds them (they are put
    // in order in place) unless topDown says they are in order already, and the colours of the
    // indexed formats.
    void TakeDibRows(int width, int height, TPixelFormat format, const std::vector<QRgb>& palette,
                     std::vector<std::uint8_t>&& rows, bool topDown = false);
    // Takes over the picture of another bitmap (its size, format, colours and rows) without copying
    // it; the other is left empty.
    void TakePixels(TBitmap& other);

    // BMP file bytes; damaged or unsupported files raise EInvalidGraphic. A picture that would take
    // more than mostBytes (0: as the allocation limit allows) is refused before it is decoded
    // (EAllocationLimit, with PictureTooLargeMessage).
    void LoadFromBmp(const std::string& bytes, std::uint64_t mostBytes = 0);
    std::string SaveToBmp();

    // The pixels as an image: Format_Mono or Format_Indexed8 for the indexed formats (with
    // their colour table), else Format_RGB32.
    QImage ToImage();
    // Takes the pixels of an image, keeping the bitmap's pixel format (nearest palette
    // colours for the indexed formats).
    void AssignImage(const QImage& image);
    // The rows as the printer's coder reads them: those of 1, 4, 8 and 24 bits as they stand, with
    // their colour table, 32-bit pixels as 24 a row at a time. Valid while the bitmap stays as it
    // is.
    TPictureRows PictureRows();

private:
    friend class TBitmapCanvas;
    int BitCount() const;
    // Bytes of the bits of a bitmap of that size and format, checked against the allocation budget
    // (raises EAllocationLimit beyond it); stride, when given, receives a row's bytes.
    static std::uint64_t CheckBitmapBytes(int width, int height, TPixelFormat format, std::size_t* stride);
    void Allocate(int width, int height, TPixelFormat format);
    void FinishDrawing();
    QImage* BeginPainting();
    void EndPainting();
    void StoreRgb(const QImage& rgb32);
    // The rows of a one- or eight-bit bitmap as an image that shares them (valid while the bitmap
    // stays as it is).
    QImage RowsView();
    QImage RgbImage() const;

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    std::vector<QRgb> FPalette;
    std::vector<std::uint8_t> FBits; // top-down rows
    std::size_t FStride = 0;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    std::unique_ptr<TCanvas> FCanvas;
    QImage FWork; // the pixels the canvas paints on, while it paints
    bool FWorkActive = false;
};

} // namespace kx
