// Feeds arbitrary bytes to the HTML engine's GIF unit as a page's picture goes through it: the
// decoder reads the file and every image's own bitmap is made, then the animated picture composes
// its strip, draws each frame, steps the animation and makes the first frame and its mask.
// Whatever the bytes, the unit ends with its numbered errors, within the allocation budget.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_html_gif
//   mkdir -p /tmp/corpus-html-gif && cp tests/fuzz/corpus/html_gif/* /tmp/corpus-html-gif/
//   ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/kx_fuzz_html_gif /tmp/corpus-html-gif \
//     -max_total_time=480 -rss_limit_mb=2048 -malloc_limit_mb=1024
#include "FuzzApplication.h"
#include "html/images/AnimatedGif.h"
#include "html/images/Gif.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// No buffer beyond 64 MiB.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(64) << 20);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    using namespace kx::htmlgif;
    fuzz::EnsureApplication("kx_fuzz_html_gif");
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    {
        TGif gif;
        try {
            TStringStream stream(bytes);
            gif.LoadFromStream(stream);
        } catch (const Exception&) {
            return 0;
        }
        // The images' own bitmaps, only for small files of few frames so that a damaged file's
        // large frames do not starve the run.
        std::int64_t pixels = 0;
        for (int i = 0; i < gif.GetImageCount(); ++i) {
            pixels += std::int64_t(gif.GetImageWidth(i)) * gif.GetImageHeight(i);
            (void)gif.GetImageDelay(i);
            (void)gif.GetImageDisposal(i);
            (void)gif.GetTransparentIndex(i);
            (void)gif.GetImageDepth(i);
        }
        if (pixels <= (1 << 18) && gif.GetImageCount() <= 64) {
            for (int i = 0; i < gif.GetImageCount(); ++i) {
                try {
                    TBitmap* bitmap = gif.GetBitmap(i);
                    if (bitmap && gif.GetImageWidth(i) > 0 && gif.GetImageHeight(i) > 0)
                        (void)gif.GetColorIndex(i, gif.GetImageWidth(i) - 1, gif.GetImageHeight(i) - 1);
                } catch (const Exception&) {
                }
            }
        }
    }

    TStringStream stream(bytes);
    bool nonAnimated = false;
    std::unique_ptr<TGIFImage> image = CreateAGifFromStream(nonAnimated, stream);
    if (!image)
        return 0;
    if (std::int64_t(image->Width()) * image->Height() > (1 << 18) || image->NumFrames() > 64)
        return 0;
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(32, 32);
    const TGIFImage copy(*image);
    for (int frame = 1; frame <= image->NumFrames() + 1; ++frame) {
        image->SetCurrentFrame(frame);
        image->Draw(target.Canvas(), nullptr, nullptr, 0, 0, 32, 32);
    }
    image->SetCurrentFrame(0);
    // Each check comes a longer while after the last than any frame's delay (65,535 hundredths of a
    // second at most), so that the animation steps through its frames and passes however fast the
    // machine runs.
    image->SetAnimate(true, 0);
    for (std::uint32_t check = 1; check <= std::uint32_t(image->NumFrames()) * 3; ++check)
        image->CheckTime(nullptr, check * 1000000);
    (void)image->GetMaskedBitmap();
    (void)image->GetMask();
    return 0;
}
