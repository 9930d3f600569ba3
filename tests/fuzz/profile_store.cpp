// Fuzzes the profile file reader (record stream and field text) and the language-file parser.
// Whatever the bytes, reading must not crash, and what was read must write back and read back
// to the very same bytes.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_profile_store
//   mkdir -p /tmp/corpus && cp tests/fuzz/corpus/profile_store/* /tmp/corpus/
//   ./build-fuzz/tests/kx_fuzz_profile_store -max_total_time=60 /tmp/corpus
#include "server/LocaleInfo.h"
#include "server/SettingsLL.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Serialized(kx::SettingsLL& list) {
    const uint8_t* buffer = nullptr;
    int n = list.Serialize(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    kx::SettingsLL list;
    try {
        list.Deserialize(data, static_cast<int>(size), true);
    } catch (const kx::ServerError& e) {
        if (e.Code() != kx::ServerError::StreamFailed)
            std::abort();
    }
    // The profiles read (also those before a damage) write a stream that reads back unchanged.
    std::string first = Serialized(list);
    kx::SettingsLL again;
    again.Deserialize(reinterpret_cast<const uint8_t*>(first.data()), static_cast<int>(first.size()), true);
    if (again.Count() != list.Count() || Serialized(again) != first)
        std::abort();

    std::string_view text(reinterpret_cast<const char*>(data), size);
    kx::IDFieldSeparatorStream fields(true);
    fields.Parse(text);
    kx::DynString written;
    fields.Write(written);
    kx::IDFieldSeparatorStream reparsed(true);
    if (reparsed.Parse(written.Str()) != fields.Count())
        std::abort();

    kx::IndexedIniData ini;
    ini.Parse(text);
    ini.GetValue("frmMain", "btnPause", 0);
    return 0;
}
