/*
 * Implements the setters and copies of the canvas tools. Each setter compares the new value with
 * the stored one and, only when they differ, stores it and calls Changed, which bumps the version
 * and then fires OnChange. The base's copy does nothing, so a copy-constructed tool gets the
 * values but starts at version 1 with no handler. Assignment copies the values, keeps its own
 * event and counts as one change.
 */
#include "platform/graphics/GraphicsObjects.h"

#include "platform/core/Arith.h"

namespace kx {

// The version grows before the event fires, so a handler already sees the new count.
void TGraphicsObject::Changed() {
    ++FVersion;
    if (OnChange)
        OnChange();
}

TFont::TFont() = default;

TFont::TFont(const TFont& other)
    : TGraphicsObject(other), FName(other.FName), FHeight(other.FHeight), FStyle(other.FStyle),
      FColor(other.FColor), FCharset(other.FCharset), FPitch(other.FPitch),
      FPixelsPerInch(other.FPixelsPerInch) {}

// Example: a source at 96 ppi with Height -16 has Size 12; assigned to a font at 120 ppi it gets
// Height -MulDiv(12, 120, 72) = -20.
TFont& TFont::operator=(const TFont& other) {
    if (this == &other)
        return *this;
    // The height is taken as a size when the resolutions differ, so that the font keeps its
    // size in points on the new device.
    if (other.FPixelsPerInch != FPixelsPerInch)
        FHeight = -MulDiv(other.Size(), FPixelsPerInch, 72);
    else
        FHeight = other.FHeight;
    FName = other.FName;
    FStyle = other.FStyle;
    FColor = other.FColor;
    FCharset = other.FCharset;
    FPitch = other.FPitch;
    // Called even when every value was already equal.
    Changed();
    return *this;
}

// An empty name is ignored and the current name stays.
void TFont::SetName(const std::string& name) {
    if (name.empty() || name == FName)
        return;
    FName = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == FHeight)
        return;
    FHeight = height;
    Changed();
}

// Height -16 at 96 ppi gives 12 points; a positive cell height gives a negative size.
int TFont::Size() const {
    return -MulDiv(FHeight, 72, FPixelsPerInch);
}

// 12 points at 96 ppi store Height -16 through SetHeight, so an unchanged height fires nothing.
void TFont::SetSize(int points) {
    SetHeight(-MulDiv(points, FPixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles style) {
    if (style == FStyle)
        return;
    FStyle = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == FColor)
        return;
    FColor = color;
    Changed();
}

void TFont::SetCharset(TFontCharset charset) {
    if (charset == FCharset)
        return;
    FCharset = charset;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch == FPitch)
        return;
    FPitch = pitch;
    Changed();
}

// Values of 0 or less are ignored, which keeps the divisor of Size positive; no change fires since
// Height stays.
void TFont::SetPixelsPerInch(int ppi) {
    if (ppi > 0)
        FPixelsPerInch = ppi;
}

TPen::TPen(const TPen& other)
    : TGraphicsObject(other), FColor(other.FColor), FWidth(other.FWidth), FStyle(other.FStyle),
      FMode(other.FMode) {}

TPen& TPen::operator=(const TPen& other) {
    if (this == &other)
        return *this;
    FColor = other.FColor;
    FWidth = other.FWidth;
    FStyle = other.FStyle;
    FMode = other.FMode;
    Changed();
    return *this;
}

void TPen::SetColor(TColor color) {
    if (color == FColor)
        return;
    FColor = color;
    Changed();
}

// Negative widths are stored as 0.
void TPen::SetWidth(int width) {
    if (width < 0)
        width = 0;
    if (width == FWidth)
        return;
    FWidth = width;
    Changed();
}

void TPen::SetStyle(TPenStyle style) {
    if (style == FStyle)
        return;
    FStyle = style;
    Changed();
}

void TPen::SetMode(TPenMode mode) {
    if (mode == FMode)
        return;
    FMode = mode;
    Changed();
}

TBrush::TBrush(const TBrush& other)
    : TGraphicsObject(other), FColor(other.FColor), FStyle(other.FStyle), FBitmap(other.FBitmap) {}

TBrush& TBrush::operator=(const TBrush& other) {
    if (this == &other)
        return *this;
    FColor = other.FColor;
    FStyle = other.FStyle;
    FBitmap = other.FBitmap;
    Changed();
    return *this;
}

void TBrush::SetColor(TColor color) {
    // A colour makes a clear brush solid again.
    if (color == FColor && FStyle != bsClear)
        return;
    FColor = color;
    if (FStyle == bsClear)
        FStyle = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style == FStyle)
        return;
    FStyle = style;
    Changed();
}

// Only the pointer is compared, so new pixels in the same bitmap fire nothing here.
void TBrush::SetBitmap(TBitmap* bitmap) {
    if (bitmap == FBitmap)
        return;
    FBitmap = bitmap;
    Changed();
}

} // namespace kx
