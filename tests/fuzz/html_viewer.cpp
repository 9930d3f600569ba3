// Fuzzes what the viewer does with a loaded page beyond building it: the layout with its
// scroll-bar passes, painting, hit tests and cursor lookups at a grid of points, word lookups,
// search both ways, the mapping between source and document positions, the selection's text and
// the "HTML Format" clipboard data, and one picture of the page. Whatever the bytes, none of it
// crashes, reads past a buffer or runs without end.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_html_viewer
//   mkdir -p /tmp/corpus-viewer && cp tests/fuzz/corpus/html_viewer/* /tmp/corpus-viewer/
//   QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ./build-fuzz/tests/kx_fuzz_html_viewer \
//     -max_total_time=300 -max_len=16384 /tmp/corpus-viewer
// (Leak detection is off for the reason html_builder.cpp gives.)
#include "html/viewer/HtmlViewer.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Exception.h"

#include <QApplication>
#include <QPicture>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void EnsureApplication() {
    static QApplication* app = nullptr;
    if (app)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "kx_fuzz_html_viewer";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
}

} // namespace

// No buffer beyond 64 MiB.
const kx::TAllocationLimitScope FuzzAllocationLimit(std::uint64_t(64) << 20);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 14))
        return 0;
    EnsureApplication();
    const std::string text(reinterpret_cast<const char*>(data), size);

    kx::THTMLViewer viewer;
    viewer.resize(320, 240);
    viewer.SetOnImageRequest([](void*, const std::string&, kx::TMemoryStream*& stream) { stream = nullptr; });
    viewer.SetOnExpandName([](void*, const std::string&, std::string& result) { result = "/nonexistent"; });
    viewer.LoadFromString(text);
    viewer.PaintPanel->grab();

    // Points of the surface, as the mouse would give them.
    for (int y = -10; y < 260; y += 23)
        for (int x = -10; x < 340; x += 31) {
            std::unique_ptr<kx::TUrlTarget> url;
            kx::TImageFormControlObj* control = nullptr;
            std::string title;
            (void)viewer.GetURL(x, y, url, control, title);
            kx::TIDObject* obj = nullptr;
            int ix = 0, iy = 0;
            (void)viewer.PtInObject(x, y, obj, ix, iy);
            int st = 0, en = 0;
            std::u16string word;
            (void)viewer.GetWordAtCursor(x, y, st, en, word);
            viewer.HTMLMouseMove(nullptr, 0, x, y);
        }
    try {
        viewer.HTMLMouseDown(nullptr, kx::mbLeft, kx::ssLeft, 20, 20);
        viewer.HTMLMouseMove(nullptr, kx::ssLeft, 200, 180);
        viewer.HTMLMouseUp(nullptr, kx::mbLeft, 0, 200, 180);
    } catch (const kx::EInOutError&) {
        // A click that followed a link to a file that is not there.
    }

    // Positions both ways, over the source and past its ends.
    const int step = static_cast<int>(size / 16) + 1;
    for (int p = -2; p <= static_cast<int>(size) + 2; p += step) {
        const int doc = viewer.FindDisplayPos(p, (p & 1) != 0);
        (void)viewer.FindSourcePos(doc);
        int x = 0, y = 0;
        (void)viewer.DisplayPosToXy(doc, x, y);
    }
    (void)viewer.Find(u"a", false);
    (void)viewer.FindEx(u"e", true, true);
    viewer.SelectAll();
    (void)viewer.GetSelText();
    (void)viewer.HtmlClipboardData();
    viewer.SetSelStart(3);
    viewer.SetSelLength(7);
    (void)viewer.HtmlClipboardData();
    (void)viewer.MakeMetaFile(0, 300, 300, 200);
    return 0;
}
