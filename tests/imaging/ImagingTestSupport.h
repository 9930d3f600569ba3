// Helpers of the imaging tests: deterministic test images, PNM files for the outside tools
// (netpbm, ImageMagick) and pixel comparisons.
#pragma once

#include "imaging/DibGraphic.h"

#include <memory>
#include <string>
#include <vector>

namespace kx::test {

// An image of the format with a pattern in which neighbouring pixels differ (colour formats use
// their whole palette; black and white a checker of varying period).
std::unique_ptr<TDibGraphic> MakePattern(int width, int height, TImageFormat format);
// A smooth true-colour image: gradients and soft discs, as a photo has them.
std::unique_ptr<TDibGraphic> MakeSmooth(int width, int height);

// PBM (P4) for black and white, PGM (P5) for 256 greys, PPM (P6) for everything else.
void WritePnm(const TDibGraphic& image, const std::string& path);
// P4, P5 or P6 into black and white, 256 greys or true colour.
std::unique_ptr<TDibGraphic> ReadPnm(const std::string& path);

// True when the program can be found on the PATH.
bool HaveTool(const std::string& program);
// Runs a tool whose last argument is the output file, and reads that file back as PNM.
std::unique_ptr<TDibGraphic> RunImageTool(const std::string& program, const std::vector<std::string>& args,
                                          const std::string& output);

// Largest and mean absolute difference of the red, green and blue channels of two images of the
// same size.
struct TDifference {
    int Max = 0;
    double Mean = 0;
};
TDifference CompareRgb(const TDibGraphic& a, const TDibGraphic& b);

} // namespace kx::test
