/*
 * Implements the shell helper and the exact pixel comparison of the format tests.
 */
#include "FormatTestSupport.h"

#include "ImagingTestSupport.h"
#include "support/TestSupport.h"

namespace kx::test {

bool Shell(const std::string& commandLine) {
    // Standard error is thrown away so tool messages stay out of the log; only the exit code
    // counts.
    const ToolResult r = RunTool("sh", {"-c", commandLine + " 2>/dev/null"});
    return r.ExitCode == 0;
}

::testing::AssertionResult SamePixels(const TDibGraphic& a, const TDibGraphic& b) {
    // Sizes are checked first so the loop never reads outside the smaller image; after that the
    // first differing pixel in row order is reported in hex.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure()
               << "sizes " << a.Width() << "x" << a.Height() << " and " << b.Width() << "x" << b.Height();
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetRGB(x, y) != b.GetRGB(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") " << std::hex
                                                     << a.GetRGB(x, y) << " vs " << b.GetRGB(x, y);
    return ::testing::AssertionSuccess();
}

} // namespace kx::test
