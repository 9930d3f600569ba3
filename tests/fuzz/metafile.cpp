// Fuzzes the metafile loader and both record players: whatever the bytes, loading either fails
// with EInvalidGraphic or gives a metafile that plays onto a small image without crashing,
// reading past its data or running away with memory or time. The same bytes are also played
// directly as WMF records and as an EMF, so that the players see streams the loader would
// refuse.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-fuzz kx_fuzz_metafile
//   mkdir -p /tmp/corpus-metafile && cp tests/fuzz/corpus/metafile/* /tmp/corpus-metafile/
//   QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ./build-fuzz/tests/kx_fuzz_metafile \
//     -max_total_time=60 -max_len=65536 /tmp/corpus-metafile
// (Leak detection is off because fontconfig keeps, by design, a cache entry for every new font
// family name that a fuzzed font record asks for; it reports those as leaks.)
#include "platform/graphics/Metafile.h"
#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/MetafilePlayer.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Fonts need the application object. It lives for the whole run and is never destroyed:
// taking it down among the exit handlers would race Qt's own static objects.
void EnsureApplication() {
    static QGuiApplication* app = nullptr;
    if (app)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "kx_fuzz_metafile";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    EnsureApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    kx::TCanvas canvas(&image, 96, 96);

    kx::TMetafile metafile;
    kx::TStringStream stream(bytes);
    try {
        metafile.LoadFromStream(stream);
        metafile.Play(canvas, kx::Rect(0, 0, 64, 48));
        kx::TStringStream out;
        metafile.SaveToStream(out);
    } catch (const kx::EInvalidGraphic&) {
    }
    kx::PlayWmf(canvas, kx::Rect(0, 0, 64, 48), bytes, kx::Rect(0, 0, 1000, 750), 1440);
    kx::PlayEmf(canvas, kx::Rect(64, 48, 0, 0), bytes);
    canvas.Release();
    return 0;
}
