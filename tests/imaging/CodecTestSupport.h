// Helpers of the codec tests: the fixture images, and pictures decoded by the reference tools
// (tiff2rgba, pngtopnm, djpeg) to hold our decoding against.
#pragma once

#include "imaging/DibGraphic.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace kx::test {

// Path of a file in tests/fixtures/imaging.
std::string ImageFixture(const std::string& name);

// An RGB picture as a reference tool gives it.
struct TRefImage {
    int Width = 0;
    int Height = 0;
    std::vector<TRgb> Pixels; // top row first
    TRgb At(int x, int y) const { return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)]; }
};

// P4, P5 or P6 with any maximum value (16-bit samples give their high byte).
TRefImage ParsePnm(const std::string& bytes);
// Page (1-based) of a TIFF through tiff2rgba.
TRefImage ReferenceTiffPage(const std::string& path, int page);
// pngtopnm with the extra arguments, then the file.
TRefImage ReferencePng(const std::string& path, const std::vector<std::string>& args = {});
// djpeg -pnm.
TRefImage ReferenceJpeg(const std::string& path, const std::string& scale = "1/1");

// A folder of the shared corpus of other projects' files (see test::CorpusPath); empty when it
// is not there.
std::string CorpusFolder(const std::string& name);

// Largest channel difference over all pixels (256 when the sizes differ).
int MaxDifference(const TDibGraphic& image, const TRefImage& reference);

// Loads page (or image) index of a file into a new image of class T.
template <class T> std::unique_ptr<T> LoadImageFile(const std::string& path, int index = 1);

} // namespace kx::test

#include "platform/core/Stream.h"

template <class T> std::unique_ptr<T> kx::test::LoadImageFile(const std::string& path, int index) {
    auto image = std::make_unique<T>();
    kx::TFileStream stream(path, kx::fmOpenRead);
    image->SingleLoadFromStream(stream, index);
    return image;
}
