// Feeds arbitrary bytes to the JPEG pass-through's marker walk as the server prints a JPEG job: a
// file that the walk accepts goes to the printer as it stands, so the walk never reads past the
// file, and what it reports (the whole file, a size of 16 bits on each side, grey, colour or CMYK) is
// what a frame header can say.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_jpeg_coded
//   cp -r tests/fuzz/corpus/jpeg_coded /tmp/jpeg-coded-corpus
//   build-fuzz/tests/kx_fuzz_jpeg_coded /tmp/jpeg-coded-corpus -max_total_time=600
#include "imaging/JpegCodedImage.h"
#include "platform/printing/CodedImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    TCodedImage image;
    if (!ReadJpegCodedImage(file, image))
        return 0;
    if (image.Coding != TCodedImage::jpeg || image.Data != file || image.Width <= 0 || image.Height <= 0 ||
        image.Width > 0xFFFF || image.Height > 0xFFFF ||
        (image.Components != 1 && image.Components != 3 && image.Components != 4) ||
        (image.Inverted && image.Components != 4))
        std::abort();
    return 0;
}
