// Feeds arbitrary bytes to the GIF reader the way the print server and the rich-text engine use
// it: load, copy into a raster image (the print path), compose every frame, render the bitmap
// and write the image back.
//
// Build and run (on a copy of the corpus):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_gif
//   cp -r tests/fuzz/corpus/gif /tmp/gif-corpus && build-fuzz/tests/kx_fuzz_gif /tmp/gif-corpus \
//     -max_total_time=60 -rss_limit_mb=2048
#include "imaging/DibGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "imaging/codecs/GifPainter.h"
#include "platform/AllocationBudget.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// No buffer beyond 256 KiB: frames stay small, so that a length field cannot make a run slow.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(1) << 18);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    static std::unique_ptr<QGuiApplication> application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kx_fuzz_gif";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    TGIFImage image;
    image.SetDrawOptions(image.DrawOptions() & ~goAsync);
    try {
        TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        // Damaged files fail with the library's errors; what was read stays usable.
    }
    if (std::int64_t(image.Width()) * image.Height() > (1 << 16) || image.Images().Count() > 64)
        return 0;
    try {
        (void)CoalesceGIFFrames(image);
        if (image.Images().Count() == 1) {
            TDibGraphic dib;
            dib.Assign(image);
        }
        (void)image.GetBitmap();
        TStringStream out;
        image.SaveToStream(out);
    } catch (const Exception&) {
    }
    return 0;
}
