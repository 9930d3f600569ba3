// Stands in for libFuzzer's main in the test suite: runs a fuzz target's LLVMFuzzerTestOneInput
// once over every file of the folders (or the files) it is given, in name order, as libFuzzer
// does with a corpus and -runs=0. A crash, an abort or a sanitizer's report fails the test; the
// file being run is named first, so that the output shows which seed it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const fs::path given(argv[i]);
        if (fs::is_directory(given)) {
            for (const auto& entry : fs::directory_iterator(given))
                if (entry.is_regular_file())
                    seeds.push_back(entry.path());
        } else if (fs::is_regular_file(given)) {
            seeds.push_back(given);
        } else {
            std::fprintf(stderr, "no seed file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(seeds.begin(), seeds.end());
    if (seeds.empty()) {
        std::fprintf(stderr, "usage: %s SEED-FOLDER-OR-FILE...\n", argv[0]);
        return 2;
    }
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", seed.c_str());
            return 2;
        }
        std::fprintf(stderr, "seed %s (%zu bytes)\n", seed.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu seeds ran\n", seeds.size());
    return 0;
}
