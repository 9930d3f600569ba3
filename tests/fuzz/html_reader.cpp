// Fuzzes the HTML reader and writer: the bytes are read as an HTML page (the first byte chooses how
// comments are kept), the document is written as HTML, and that page is read again. Whatever the
// bytes, reading and writing end without a crash, the stores stay sound, and the writer's own page
// reads back.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_html_reader
//   mkdir -p /tmp/corpus-html && cp tests/fuzz/corpus/html_reader/* /tmp/corpus-html/
//   ./build-fuzz/tests/kx_fuzz_html_reader -max_total_time=300 /tmp/corpus-html
#include "../richtext/model/reading/ReaderTestSupport.h"
#include "richtext/model/reading/RteEngineClasses.h"
#include "richtext/model/reading/RteHTMLCharset.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Loads a page into a fresh engine; the store must be sound afterwards, whatever the outcome.
void Load(kx::TRteRTFTextIo& engine, const std::string& page, kx::TStoreHTMLComment comments) {
    engine.HTMLStoreComment = comments;
    engine.TextLoadFormat = "HTML";
    kx::TStringStream in(page);
    engine.LoadFromStream(in);
    if (!kx::test::CheckStore(engine).empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18))
        return 0;
    // Form objects make widgets.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QLoggingCategory::setFilterRules("kx.*=false");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static kx::test::TNoPrinters noPrinters; // no printer queries
    kx::RteTPrinter = &noPrinters;
    kx::RteRegisterEngineClasses(); // the engine loads and saves through its readers and writers
    static kx::TAllocationLimitScope limit(std::uint64_t(64) << 20);
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::size_t consumed = 0;
    if (kx::RteHTMLDecode(bytes, consumed).size() > bytes.size() || consumed > bytes.size())
        std::abort();

    const kx::TStoreHTMLComment modes[] = {kx::shcFootnote, kx::shcHiddenFootnote, kx::shcField, kx::shcOFF};
    kx::TRteRTFTextIo engine;
    Load(engine, bytes, modes[size > 0 ? data[0] % 4 : 0]);
    if (engine.LastError != 0)
        return 0; // a page too large for the allocation limit
    engine.TextSaveFormat = "HTML";
    kx::TStringStream out;
    engine.SaveToStream(out);
    if (engine.LastError != 0)
        std::abort();
    kx::TRteRTFTextIo again;
    Load(again, out.DataString(), kx::shcFootnote);
    if (again.LastError != 0)
        std::abort();
    return 0;
}
