// Feeds arbitrary bytes to the SFF reader: the file is scanned into pages and every page is
// decoded, under the program's own allocation limit; a single page is also read from memory.
//
// Build and run (on a copy of the corpus):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_sff
//   cp -r tests/fuzz/corpus/sff /tmp/sff && build-fuzz/tests/kx_fuzz_sff /tmp/sff -max_total_time=60
#include "imaging/codecs/Sff.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace kx;

void Decode(TSFFGraphic& page) {
    try {
        (void)page.Width();
        (void)page.GetResolutionVertical();
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const std::string path = "/tmp/kx_fuzz_sff_" + std::to_string(getpid()) + ".sff";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        TFileStream out(path, fmCreate);
        out.WriteString(bytes);
    }
    try {
        TSFFFile file;
        file.SetFilename(path);
        for (int i = 0; i < file.GetPageCount(); ++i)
            Decode(*file.GetGraphics(i));
    } catch (const Exception&) {
    }
    try {
        TStringStream s(bytes);
        TSFFGraphic page;
        page.LoadFromStream(s);
        Decode(page);
        TStringStream stored;
        page.WriteData(stored);
        stored.SetPosition(0);
        TSFFGraphic again;
        again.ReadData(stored);
        Decode(again);
    } catch (const Exception&) {
    }
    return 0;
}
