// Fuzzes the writers: the bytes are read as RTF, then the document is saved as RTF and as plain
// text. Whatever the document, saving ends without a crash, the RTF written has balanced groups,
// and the RTF reader reads it back.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_rtf_writer
//   mkdir -p /tmp/corpus-rtfw && cp tests/fuzz/corpus/rtf_writer/* /tmp/corpus-rtfw/
//   ./build-fuzz/tests/kx_fuzz_rtf_writer -max_total_time=60 /tmp/corpus-rtfw
#include "../richtext/model/reading/ReaderTestSupport.h"
#include "richtext/model/reading/RteEngineClasses.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Groups open and close in order and all are closed at the end; escaped braces do not count.
bool Balanced(const std::string& rtf) {
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth < 0) {
            return false;
        }
    }
    return depth == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18))
        return 0;
    static kx::test::TNoPrinters noPrinters; // no printer queries
    kx::RteTPrinter = &noPrinters;
    kx::RteRegisterEngineClasses(); // the engine saves through its writers
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    kx::TRteRTFTextIo engine;
    try {
        kx::TRteRtfReader reader;
        kx::test::LoadWith(engine, reader, bytes);
    } catch (const kx::Exception&) {
        return 0; // a damaged file is refused by the reader
    }
    engine.Header()->StoreOptions.Include(kx::soWordHyperLinkFormat);
    engine.TextSaveFormat = "RTF";
    kx::TStringStream rtf;
    engine.SaveToStream(rtf);
    if (engine.LastError != 0 || !Balanced(rtf.DataString()))
        std::abort();
    engine.TextSaveFormat = "ANSI";
    kx::TStringStream text;
    engine.SaveToStream(text);
    kx::TRteRTFTextIo again;
    kx::TRteRtfReader reader;
    kx::test::LoadWith(again, reader, rtf.DataString());
    return 0;
}
