// Feeds arbitrary bytes to the HTML engine's PNG unit as a page's picture goes through it: the PNG
// image is read (its chunks checked, the pixels made a bitmap), saved and read back, and the bytes
// go through the viewer's picture loading (kind by signature, mask for the transparency kinds,
// preparation for the screen) and, for small pictures, the colour reduction to a 256-colour
// palette. Whatever the bytes, the unit ends with its own errors, within the allocation budget.
// The chunks' CRCs are put right before most of that, so that mutated files get past the CRC
// check to the chunks' contents and the pixels; the bytes as given are read once as well.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_html_png
//   mkdir -p /tmp/corpus-html-png && cp tests/fuzz/corpus/html_png/* /tmp/corpus-html-png/
//   ASAN_OPTIONS=detect_leaks=0 build-fuzz/tests/kx_fuzz_html_png /tmp/corpus-html-png \
//     -max_total_time=480 -rss_limit_mb=2048 -malloc_limit_mb=1024
#include "FuzzApplication.h"
#include "html/images/Dither.h"
#include "html/images/ImageLoad.h"
#include "html/images/PngImage.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bytes with the CRC of every whole chunk after the signature made right.
std::string WithCrcsMended(std::string bytes) {
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t length =
            std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3];
        if (length > bytes.size() - at - 12)
            break;
        const std::uint32_t crc =
            kx::ChunkCRC(kx::ChunkTypeOf(reinterpret_cast<const char*>(p + 4)), p + 8, length);
        unsigned char* out = reinterpret_cast<unsigned char*>(bytes.data() + at + 8 + length);
        out[0] = static_cast<unsigned char>(crc >> 24);
        out[1] = static_cast<unsigned char>(crc >> 16);
        out[2] = static_cast<unsigned char>(crc >> 8);
        out[3] = static_cast<unsigned char>(crc);
        at += length + 12;
    }
    return bytes;
}

} // namespace

// No buffer beyond 64 MiB.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(64) << 20);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    fuzz::EnsureApplication("kx_fuzz_html_png");
    const std::string given(reinterpret_cast<const char*>(data), size);
    try {
        TPNGImage png;
        TStringStream stream(given);
        png.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    const std::string bytes = WithCrcsMended(given);

    bool loaded = false;
    TPNGImage png;
    try {
        TStringStream stream(bytes);
        png.LoadFromStream(stream);
        loaded = true;
    } catch (const Exception&) {
    }
    // What was read is written again, and the unit reads its own file back.
    if (loaded && std::int64_t(png.Width()) * png.Height() <= (1 << 20)) {
        TMemoryStream out;
        png.SaveToStream(out);
        out.SetPosition(0);
        TPNGImage again;
        try {
            again.LoadFromStream(out);
        } catch (const Exception&) {
            std::abort();
        }
        if (again.Width() != png.Width() || again.Height() != png.Height())
            std::abort();
    }

    for (const Transparency kind : {NotTransp, LLCorner}) {
        TMemoryStream stream;
        stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        stream.SetPosition(0);
        Transparency transparent = kind;
        std::unique_ptr<TBitmap> mask;
        std::unique_ptr<TBitmap> bitmap = GetImageAndMaskFromStream(&stream, transparent, mask);
        if (bitmap && std::int64_t(bitmap->Width()) * bitmap->Height() <= (1 << 16)) {
            try {
                (void)dither::ReduceColors(*bitmap, dither::rmNetscape, dither::dmFloydSteinberg);
                (void)dither::ReduceColors(*bitmap, dither::rmQuantizeWindows, dither::dmNearest);
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}
