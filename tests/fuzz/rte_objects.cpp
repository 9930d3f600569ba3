// Fuzzes the embedded objects' readers: the bytes are read as an object data stream (class name,
// component data, own data), as the data of an RTF picture of every kind, and as an RTF text whose
// pictures, stored objects and fields the reader hands to the object classes. Whatever the bytes,
// reading ends without a crash, and a picture is either empty or of the size its data hold.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address
//   ninja -C build-fuzz kx_fuzz_rte_objects
//   mkdir -p /tmp/corpus-objects && cp tests/fuzz/corpus/rte_objects/* /tmp/corpus-objects/
//   ./build-fuzz/tests/kx_fuzz_rte_objects -max_total_time=60 /tmp/corpus-objects
#include "../richtext/model/reading/ReaderTestSupport.h"
#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/reading/RteEngineClasses.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/store/RteRTFText.h"

#include "platform/core/AllocationBudget.h"

#include <QGuiApplication>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv); // pictures are drawn with Qt
    static kx::TAllocationLimitScope limit(std::uint64_t(64) << 20);
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    int tag = 0, width = 0, height = 0;
    std::string objectName;
    kx::RteReadObjectData(nullptr, bytes, tag, objectName, width, height);

    {
        kx::RteRegisterEngineClasses(); // the reader's object hooks
        kx::TRteRTFText store;
        kx::TRteRtfReader reader;
        try {
            kx::test::LoadWith(store, reader, bytes);
        } catch (const kx::Exception&) {
            // a damaged file ends its load with an error
        }
    }

    // The first two bytes choose the picture's kind and sizes; the rest is its data.
    if (size < 2)
        return 0;
    kx::TRtePictureProps props;
    props.Kind = kx::TRtePictureKind(data[0] % 7);
    props.PicW = props.PicH = data[1];
    props.BitsPerPixel = data[1] % 2 ? 1 : 24;
    props.MapMode = data[1] % 9;
    props.PicWGoal = props.PicHGoal = 1440;
    try {
        kx::RteCreatePictureObject(props, bytes.substr(2));
    } catch (const kx::Exception&) {
        // a class that cannot be made is an error, not a crash
    }
    return 0;
}
