// The registration of the engine's own readers, writers and object classes.
#include "richtext/model/reading/RteEngineClasses.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/reading/RteHTMLReader.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/reading/RteTextReader.h"
#include "richtext/model/store/RteReaderRegistry.h"
#include "richtext/model/writing/RteHTMLWriter.h"
#include "richtext/model/writing/RteRTFWriter.h"
#include "richtext/model/writing/RteTextWriter.h"

#include <mutex>

namespace kx {

void RteRegisterEngineClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RteRegisterClasses<TRteTextReader, TRteRtfReader, TRteTextWriter, TRteRTFWriter, TRteHTMLReader,
                           TRteHTMLWriter>();
        // The embedded-object classes and the reader's object hooks come with them, so that every
        // reader made through the registry hands its pictures and objects to them.
        RteObjectsInit();
        RteInstallReaderHooks();
    });
}

} // namespace kx
