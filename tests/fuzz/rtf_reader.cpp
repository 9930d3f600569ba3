// Fuzzes the rich-text readers: the bytes are read as RTF (into an empty rich and an empty plain
// document), as plain text, through the RTF-to-text converter and as an OLE object header. Whatever
// the bytes, reading ends without a crash and leaves a sound store.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_rtf_reader
//   mkdir -p /tmp/corpus-rtf && cp tests/fuzz/corpus/rtf_reader/* /tmp/corpus-rtf/
//   ./build-fuzz/tests/kx_fuzz_rtf_reader -max_total_time=60 /tmp/corpus-rtf
#include "../richtext/model/reading/ReaderTestSupport.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/reading/RteRTFToText.h"
#include "richtext/model/reading/RteTextReader.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void Load(kx::TRteCustomTextReader& reader, const std::string& bytes, bool plain) {
    kx::TRteRTFText store;
    if (plain)
        store.SetMemoryFormat(kx::fmPlainText);
    try {
        kx::test::LoadWith(store, reader, bytes);
    } catch (const kx::Exception&) {
        // a damaged file ends its load with an error; the store stays sound
    }
    for (kx::TParagraph* p = store.FirstPar; p; p = p->Next)
        for (kx::TLine* l = p->FirstLine; l; l = l->Next)
            if (l->Len >= l->Capacity || l->Chars[l->Len] != 0)
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    static kx::test::TNoPrinters noPrinters; // no printer queries
    kx::RteTPrinter = &noPrinters;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        kx::TRteRtfReader reader;
        Load(reader, bytes, false);
    }
    {
        kx::TRteRtfReader reader;
        Load(reader, bytes, true);
    }
    {
        kx::TRteTextReader reader;
        Load(reader, bytes, false);
    }
    (void)kx::ZERozivRTFToANSI(bytes);
    kx::TRteRTFOLEHeader header;
    (void)kx::RteLoadOLEHead(header, data, size);
    return 0;
}
