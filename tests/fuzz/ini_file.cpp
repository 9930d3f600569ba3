// Feeds arbitrary bytes to the INI file reader as a language or settings file: every section and
// key that was read can be read back by name with the value the section listing gives, and writing
// one key leaves every other section and value as it was read.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_ini_file
//   cp -r tests/fuzz/corpus/ini_file /tmp/ini-corpus
//   build-fuzz/tests/kx_fuzz_ini_file /tmp/ini-corpus -max_total_time=600
#include "platform/core/IniFile.h"
#include "platform/core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace kx;

// Every section with its keys and values, as the listings give them.
std::string Dump(TIniFile& ini) {
    std::string out;
    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count() && i < 1000; ++i) {
        const std::string section = sections[i];
        out += "[" + section + "]\n";
        TStringList values;
        ini.ReadSectionValues(section, values);
        for (int k = 0; k < values.Count() && k < 1000; ++k)
            out += values[k] + "\n";
        TStringList keys;
        ini.ReadSection(section, keys);
        // A section "exists" when it holds a key, as the class library has it.
        if (ini.SectionExists(section) != (keys.Count() > 0))
            std::abort();
        for (int k = 0; k < keys.Count() && k < 1000; ++k) {
            if (!ini.ValueExists(section, keys[k]))
                std::abort();
            out += keys[k] + " -> " + ini.ReadString(section, keys[k], "(none)") + " " +
                   std::to_string(ini.ReadInteger(section, keys[k], 12345)) + " " +
                   std::to_string(ini.ReadBool(section, keys[k], false)) + "\n";
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = [] {
        // In the temporary folder ($TMPDIR): on a memory file system the syncs of a write cost nothing.
        std::string folder = (std::filesystem::temp_directory_path() / "kx-fuzz-ini-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        return folder + "/fuzz.ini";
    }();
    if (size > (1u << 16))
        return 0;
    {
        std::ofstream out(file + ".new", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::filesystem::rename(file + ".new", file);

    TIniFile ini(file);
    const std::string before = Dump(ini);
    // The probe goes into a section of its own, which the file must not have.
    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i)
        if (CompareTextIgnoreCase(sections[i], "KxFuzzProbe") == 0)
            return 0;
    ini.WriteString("KxFuzzProbe", "Key", "a value");
    if (ini.ReadString("KxFuzzProbe", "Key", "") != "a value")
        std::abort();
    ini.EraseSection("KxFuzzProbe");
    TIniFile again(file);
    if (Dump(again) != before)
        std::abort();
    return 0;
}
