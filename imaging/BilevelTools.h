// Tools for black-and-white (ifBlackWhite) pages, the images of faxes and scanned documents:
// skew measurement and deskewing, quarter turns, cropping, removal and detection of dark
// borders, black-pixel counts along rows, columns and lines, and the location of text lines
// and characters. A pixel is black when its bit is 0. Shares are integers in hundredths of a
// percent (0 to 10000); edge thresholds are percentages. A positive skew angle means that text
// lines rise to the right. Images of other formats are left alone: the transforming functions
// return false or 0, the counting functions 0.
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <string>

namespace kx {

// The clock of the skew measurement's time bound, in seconds; an empty one restores the
// steady clock.
using TDeskewClock = std::function<double()>;
void SetDeskewClock(TDeskewClock clock);

// The skew of a page in degrees, from up to 16 blocks of text; 0 when it cannot be measured.
double EnDeskewAngleBW(const TDibGraphic& image, double maxAngle);
// The same, appending lines (each ended by "\r\n") to the two logs.
double EnDeskewAngleBW(const TDibGraphic& image, double maxAngle, std::string& infoLog,
                       std::string& warningLog);
// The skew of the text inside one rectangle (a projection-profile search), 0 when no slope stands out.
double EnDeskewAngleBW(const TDibGraphic& image, const TRect& rect, double maxAngle);

// Rotates the source by an angle (degrees) into the destination, which gets the source's format,
// palette and resolution; with resize the destination is the rotated source's bounding box,
// else the source's size. The background (only its red byte counts: 255 white, else black)
// fills what lies outside the source. The first form measures the angle first; all return the
// angle (0 and the destination untouched when the source is not black and white).
double EnDeskewBW(const TDibGraphic& source, TDibGraphic& dest, bool resize, double maxAngle);
double EnDeskewBW(const TDibGraphic& source, TDibGraphic& dest, bool resize, double angle, double maxAngle);
double EnDeskewBW(const TDibGraphic& source, TDibGraphic& dest, bool resize, TRgb background, double angle,
                  double maxAngle);

// Quarter turns: 90 clockwise, 270 counter-clockwise. The destination keeps the source's palette
// and its horizontal and vertical resolution values (not swapped).
bool EnRotateBW90(const TDibGraphic& source, TDibGraphic& dest);
bool EnRotateBW180(const TDibGraphic& source, TDibGraphic& dest);
bool EnRotateBW270(const TDibGraphic& source, TDibGraphic& dest);
// Copies a rectangle (right and bottom exclusive); an empty one raises EImagingError
// "Invalid crop parameters". Pixels outside the source come out white.
bool EnCropBW(const TDibGraphic& source, const TRect& rect, TDibGraphic& dest);

// Turns border-coloured pixels connected to the image's edges into background, at most
// maxBorderWidth inches deep. The first form takes a white background (dark borders).
void EnBorderCleanup(TDibGraphic& image, double maxBorderWidth);
void EnBorderCleanup(TDibGraphic& image, double maxBorderWidth, TRgb background);
// The rectangle inside solid borders (columns and rows at least 99 % border colour).
void EnFindBordersBW(const TDibGraphic& image, TRgb background, TRect& rect);

int EnNumPixelsInLine(int x1, int y1, int x2, int y2);
int EnNumBlackPixelsInLineBW(const TDibGraphic& image, int x1, int y1, int x2, int y2);
// Black pixels of a row between x1 and x2 inclusive (either order); 0 outside the image.
int EnNumBlackPixelsInRowBW(const TDibGraphic& image, int row, int x1, int x2);
int EnNumBlackPixelsInColBW(const TDibGraphic& image, int column, int y1, int y2);
// First column from x1 up to x2 - 1 whose black share between rows y1 and y2 (inclusive)
// exceeds percent; x2 when none. EnRightEdgeBW searches from x2 - 1 down to x1, x1 when none.
int EnLeftEdgeBW(const TDibGraphic& image, int x1, int y1, int x2, int y2, double percent);
int EnRightEdgeBW(const TDibGraphic& image, int x1, int y1, int x2, int y2, double percent);
int EnPercentBlackPixelsBW(const TDibGraphic& image, const TRect& rect);
int EnPercentBlackPixelsBW(const TDibGraphic& image, const TRect& rect, std::int64_t& blackCount,
                           std::int64_t& pixelCount);
int EnPercentBlackPixelsInLineBW(const TDibGraphic& image, int x1, int y1, int x2, int y2);

// Finds the text line to centre in an area: its rectangle and the vertical and horizontal
// shifts that centre it. False when the area holds no line.
bool EnTextLineDetectionBW(const TDibGraphic& image, const TRect& area, double rowPercent,
                           double columnPercent, TRect& lineRect, int& verticalOffset, int& horizontalOffset);
// Finds the next character of a line from nextLeft on: its rectangle, and nextLeft moved past it.
bool EnTextCharDetectionBW(const TDibGraphic& image, const TRect& lineRect, double rowPercent,
                           double columnPercent, TRect& charRect, int& nextLeft);

} // namespace kx
