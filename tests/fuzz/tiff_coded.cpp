// Feeds arbitrary bytes to the fax pass-through's reader as the server prints a TIFF job whose
// pages go to the printer as the file codes them: the pages are counted, then each (a few at most)
// is asked for as coded data. A page the reader gives is one strip of CCITT data of the page's
// size, no more bytes than the file holds, and the image reader agrees on the page's size.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_tiff_coded
//   cp -r tests/fuzz/corpus/tiff_coded /tmp/tiff-coded-corpus
//   build-fuzz/tests/kx_fuzz_tiff_coded /tmp/tiff-coded-corpus -max_total_time=600 -rss_limit_mb=2048
#include "imaging/TiffCodedReader.h"
#include "imaging/TiffGraphic.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <QLoggingCategory>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// No buffer beyond 64 MiB.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(64) << 20);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules("kx.imaging.codecs=false");
        return true;
    }();
    (void)quiet;
    TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
    int pages = 0;
    try {
        TTiffGraphic probe;
        pages = probe.GetImageCount(stream);
    } catch (const Exception&) {
        return 0;
    }
    try {
        TTiffCodedReader reader(stream);
        for (int n = 1; n <= pages && n <= 4; ++n) {
            TTiffCodedPage page;
            if (!reader.ReadPage(n, page))
                continue;
            const TCodedImage& image = page.Image;
            if (image.Width <= 0 || image.Height <= 0 || image.Data.empty() || image.Data.size() > size ||
                image.Coding == TCodedImage::jpeg)
                std::abort();
            // The pixels as the image reader reads them (when it can): the same page size.
            TTiffGraphic decoded;
            try {
                stream.SetPosition(0);
                decoded.SingleLoadFromStream(stream, n);
            } catch (const Exception&) {
                continue;
            }
            if (decoded.Width() != image.Width || decoded.Height() != image.Height)
                std::abort();
        }
        // A page beyond the file's pages is no page.
        TTiffCodedPage beyond;
        if (reader.ReadPage(pages + 1, beyond) || reader.ReadPage(0, beyond))
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
