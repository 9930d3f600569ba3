// Fuzzes the job-file reader: whatever the bytes, the names it lists are plain names of the
// collection folder (no folder part, no line end, never empty), and listing them again, one per
// line, gives the same names.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_job_file
//   cp -r tests/fuzz/corpus/job_file /tmp/job-file-corpus
//   build-fuzz/tests/kx_fuzz_job_file /tmp/job-file-corpus -max_total_time=600
#include "server/JobFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto names = kx::ListedFileNames(text);
    std::string again;
    for (const std::string& name : names) {
        if (name.empty() || name.find_first_of("/\\\r\n") != std::string::npos)
            std::abort();
        again += name + "\r\n";
    }
    if (kx::ListedFileNames(again) != names)
        std::abort();
    return 0;
}
