// Feeds arbitrary bytes to the registry's store file reader as the program finds the file at its
// start: every key and value that was read can be walked and read as its type says, and a change
// (a key and value written, then deleted again) leaves every other key and value as it was read.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_registry_store
//   cp -r tests/fuzz/corpus/registry_store /tmp/registry-corpus
//   build-fuzz/tests/kx_fuzz_registry_store /tmp/registry-corpus -max_total_time=600
#include "platform/core/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kx;

constexpr const char* Probe = "\\KxFuzzProbe";

// Every key (to a depth and a count that bound the walk) and value of the roots, as text.
void Walk(TRegistry& reg, const std::string& path, int depth, int& keys, std::string& out) {
    if (depth > 24 || ++keys > 2000 || !reg.OpenKeyReadOnly("\\" + path))
        return;
    out += "[" + path + "]\n";
    for (const std::string& name : reg.GetValueNames()) {
        out += name + "=";
        try {
            switch (reg.GetDataType(name)) {
            case rdString:
            case rdExpandString:
                out += "s:" + reg.ReadString(name);
                break;
            case rdInteger:
                out += "i:" + std::to_string(reg.ReadInteger(name));
                break;
            case rdBinary: {
                std::vector<char> data(std::size_t(std::max(reg.GetDataSize(name), 0)));
                out +=
                    "b:" + std::string(data.data(),
                                       std::size_t(reg.ReadBinaryData(name, data.data(), int(data.size()))));
                break;
            }
            default:
                std::abort(); // a value that is listed has a type
            }
        } catch (const ERegistryException& e) {
            out += std::string("error:") + e.what();
        }
        out += "\n";
    }
    for (const std::string& key : reg.GetKeyNames()) {
        Walk(reg, path.empty() ? key : path + "\\" + key, depth + 1, keys, out);
        reg.OpenKeyReadOnly("\\" + path);
    }
}

std::string Dump() {
    std::string out;
    for (HKEY root :
         {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG}) {
        TRegistry reg;
        reg.SetRootKey(root);
        int keys = 0;
        out += "root " + std::to_string(root) + "\n";
        Walk(reg, "", 0, keys, out);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string store = [] {
        // In the temporary folder ($TMPDIR): on a memory file system the syncs of a write cost nothing.
        std::string folder = (std::filesystem::temp_directory_path() / "kx-fuzz-registry-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        const std::string path = RegistryStorePath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }();
    if (size > (1u << 16))
        return 0;
    // A new file each time (written beside the store and renamed over it), as another process
    // leaves it.
    {
        std::ofstream out(store + ".new", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::filesystem::rename(store + ".new", store);

    const std::string before = Dump();
    {
        TRegistry probe;
        if (probe.KeyExists(Probe))
            return 0;
        if (!probe.OpenKey(Probe, true))
            std::abort();
        probe.WriteString("Value", "written\nand read");
        probe.WriteInteger("Number", -7);
        if (probe.ReadString("Value") != "written\nand read" || probe.ReadInteger("Number") != -7)
            std::abort();
        probe.CloseKey();
        if (!probe.DeleteKey(Probe))
            std::abort();
    }
    if (Dump() != before)
        std::abort();
    return 0;
}
