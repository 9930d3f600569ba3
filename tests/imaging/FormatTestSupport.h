// Helpers of the format tests: running netpbm and ImageMagick through a shell line and loading
// files with a format class.
#pragma once

#include "imaging/DibGraphic.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx::test {

// Runs a shell command line; true when it exits with 0.
bool Shell(const std::string& commandLine);

// Skips the test unless all programs are on the PATH.
#define KX_REQUIRE_TOOLS(...)                                                                                \
    for (const char* tool : {__VA_ARGS__})                                                                   \
        if (!::kx::test::HaveTool(tool))                                                                     \
    GTEST_SKIP() << tool << " is not installed"

template <class T> std::unique_ptr<T> LoadAs(const std::string& path, int index = 1) {
    auto image = std::make_unique<T>();
    TFileStream stream(path, fmOpenRead);
    image->SingleLoadFromStream(stream, index);
    return image;
}

template <class T> void SaveAs(T& image, const std::string& path) {
    TFileStream stream(path, fmCreate);
    image.SaveToStream(stream);
}

// Exact pixel equality with a message naming the first difference.
::testing::AssertionResult SamePixels(const TDibGraphic& a, const TDibGraphic& b);

} // namespace kx::test
