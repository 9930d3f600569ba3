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
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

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
    // Coalescing, painting and saving work on the screen and on every frame: only small ones
    // go on, so that a damaged file's large frames do not starve the run.
    std::int64_t pixels = std::int64_t(image.Width()) * image.Height();
    for (int i = 0; i < image.Images().Count(); ++i)
        pixels += std::int64_t(image.Images().Images(i)->Width()) * image.Images().Images(i)->Height();
    if (pixels > (1 << 18) || image.Images().Count() > 64)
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
