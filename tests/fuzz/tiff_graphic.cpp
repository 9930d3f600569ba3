// Feeds arbitrary bytes to the TIFF reader the way the server prints a fax file: count the pages,
// read each (a few at most) from the stream's start, and write the last page read back out.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_tiff_graphic
//   cp -r tests/fuzz/corpus/tiff_graphic /tmp/tiff-corpus
//   build-fuzz/tests/kx_fuzz_tiff_graphic /tmp/tiff-corpus -max_total_time=60
#include "imaging/TiffGraphic.h"
#include "platform/core/Stream.h"

#include <QLoggingCategory>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules("kx.imaging.codecs=false");
        return true;
    }();
    (void)quiet;
    TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
    TTiffGraphic tiff;
    int pages = 0;
    try {
        pages = tiff.GetImageCount(stream);
    } catch (const Exception&) {
        return 0;
    }
    bool loaded = false;
    for (int page = 1; page <= pages && page <= 4; ++page) {
        try {
            stream.SetPosition(0);
            tiff.SingleLoadFromStream(stream, page);
            loaded = true;
        } catch (const Exception&) {
        }
    }
    if (loaded && !tiff.IsEmpty()) {
        try {
            TMemoryStream out;
            tiff.SaveToStream(out);
        } catch (const Exception&) {
        }
    }
    return 0;
}
