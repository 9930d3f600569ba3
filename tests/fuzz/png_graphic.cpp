// Feeds arbitrary bytes to the PNG reader as the server does for a PNG job, then writes the image
// that was read back out.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_png_graphic
//   cp -r tests/fuzz/corpus/png_graphic /tmp/png-corpus
//   build-fuzz/tests/kx_fuzz_png_graphic /tmp/png-corpus -max_total_time=60
#include "imaging/PngGraphic.h"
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
    TPngGraphic png;
    try {
        png.SingleLoadFromStream(stream, 0);
        TMemoryStream out;
        png.SaveToStream(out);
    } catch (const Exception&) {
    }
    return 0;
}
