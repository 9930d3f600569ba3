// Feeds arbitrary bytes to the HTML engine's compression streams: as zlib data they are
// decompressed whole and through a decompression stream read in pieces and seeked; as plain data
// they are compressed and must come back unchanged. Whatever the bytes, decompression ends with
// its error, within the allocation budget.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_html_zstream
//   mkdir -p /tmp/corpus-html-zstream && cp tests/fuzz/corpus/html_zstream/* /tmp/corpus-html-zstream/
//   build-fuzz/tests/kx_fuzz_html_zstream /tmp/corpus-html-zstream \
//     -max_total_time=480 -rss_limit_mb=2048 -malloc_limit_mb=1024
#include "html/images/ZStream.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// No buffer beyond 64 MiB.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(64) << 20);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kx;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::string whole;
    bool wholeOk = false;
    try {
        whole = ZDecompressStr(bytes);
        wholeOk = true;
    } catch (const Exception&) {
    }

    // The stream gives the same bytes, in pieces of odd sizes, as the one-call routine.
    std::string pieces;
    try {
        TStringStream source(bytes);
        TZDecompressionStream z(source);
        std::vector<char> buffer(4099);
        for (std::size_t piece = 1;; piece = piece * 3 % 4099 + 1) {
            const std::int64_t got = z.Read(buffer.data(), std::int64_t(piece));
            if (got <= 0)
                break;
            pieces.append(buffer.data(), std::size_t(got));
            if (pieces.size() > (std::size_t(64) << 20))
                break;
        }
        if (wholeOk && pieces != whole)
            std::abort();
        z.Seek(0, soBeginning);
        z.Seek(std::int64_t(std::min<std::size_t>(pieces.size(), 100000)), soCurrent);
    } catch (const Exception&) {
    }

    for (const TZCompressionLevel level : {zcNone, zcFastest, zcMax}) {
        if (ZDecompressStr(ZCompressStr(bytes, level)) != bytes)
            std::abort();
    }
    TStringStream packed;
    {
        TZCompressionStream z(packed, zcDefault);
        std::size_t at = 0;
        for (std::size_t piece = 7; at < bytes.size(); piece = piece * 5 % 997 + 1) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            z.Write(bytes.data() + at, std::int64_t(n));
            at += n;
        }
    }
    if (ZDecompressStr(packed.DataString()) != bytes)
        std::abort();
    return 0;
}
