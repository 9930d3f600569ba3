// Feeds arbitrary bytes to the JPEG reader as the server does for a JPEG job, then writes the image
// that was read back out; then reads them again as a page does a picture too large for it, whose
// data only the walk of its scans checks.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_jpeg_graphic
//   cp -r tests/fuzz/corpus/jpeg_graphic /tmp/jpeg-corpus
//   build-fuzz/tests/kx_fuzz_jpeg_graphic /tmp/jpeg-corpus -max_total_time=60
#include "imaging/JpegGraphic.h"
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
    TJpegGraphic jpeg;
    try {
        jpeg.SingleLoadFromStream(stream, 0);
        TMemoryStream out;
        jpeg.SaveToStream(out);
    } catch (const Exception&) {
    }
    stream.SetPosition(0);
    TJpegGraphic standIn;
    standIn.SetPixels(TJpegPixels::whereTheyFit);
    standIn.SetMostBytes(1);
    try {
        standIn.SingleLoadFromStream(stream, 0);
    } catch (const Exception&) {
    }
    return 0;
}
