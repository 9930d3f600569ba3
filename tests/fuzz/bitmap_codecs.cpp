// Feeds arbitrary bytes to the BMP, PCX, Targa, DCX, icon and PPM readers. The first byte
// chooses the reader, the rest is the file. Images whose header asks for more than 4 million
// pixels are skipped, so that a run spends its time in the decoders and not in allocation.
//
// Build and run (on a copy of the corpus):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=address \
//     -DCMAKE_CXX_COMPILER_LAUNCHER=ccache && ninja -C build-fuzz kx_fuzz_bitmap_codecs
//   cp -r tests/fuzz/corpus/bitmap_codecs /tmp/bc && build-fuzz/tests/kx_fuzz_bitmap_codecs /tmp/bc \
//     -max_total_time=60
#include "imaging/BitmapGraphic.h"
#include "imaging/DcxGraphic.h"
#include "imaging/IconGraphic.h"
#include "imaging/PpmGraphic.h"
#include "imaging/TgaGraphic.h"
#include "imaging/codecs/Gbm.h"
#include "platform/Stream.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace kx;

bool SmallEnough(const std::string& file, const char* name) {
    TStringStream s(file);
    int format = 0;
    TGbm gbm;
    if (gbm_guess_filetype(name, &format) != 0 || gbm_read_header(name, &s, format, &gbm, "") != 0)
        return true; // refused early anyway
    return std::int64_t(gbm.w) * gbm.h <= (1 << 22);
}

template <class T> void Load(const std::string& file, int index = 1) {
    T image;
    TStringStream s(file);
    try {
        if (image.CanRead(s))
            s.SetPosition(0);
        image.SingleLoadFromStream(s, index);
        if (!image.IsEmpty()) {
            (void)image.GetRGB(image.Width() - 1, image.Height() - 1);
            TMemoryStream out;
            image.SaveToStream(out);
        }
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
    if (size < 1)
        return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        if (SmallEnough(file, "f.bmp"))
            Load<TBitmapGraphic>(file);
        break;
    case 1:
        if (SmallEnough(file, "f.pcx"))
            Load<TPcxGraphic>(file);
        break;
    case 2:
        if (SmallEnough(file, "f.tga"))
            Load<TTgaGraphic>(file);
        break;
    case 3: {
        TDcxGraphic dcx;
        TStringStream s(file);
        try {
            const int count = dcx.GetImageCount(s);
            for (int i = 1; i <= count && i <= 4; ++i) {
                TStringStream whole(file);
                TMemoryStream page;
                dcx.CheckHeader(whole);
                dcx.GetPcxStream(whole, page, i);
                page.SetPosition(0);
                const std::string bytes(static_cast<const char*>(page.Memory()), std::size_t(page.Size()));
                if (SmallEnough(bytes, "f.pcx"))
                    Load<TDcxGraphic>(file, i);
            }
        } catch (const Exception&) {
        }
        break;
    }
    case 4:
        Load<TIconGraphic>(file);
        break;
    default:
        Load<TPpmGraphic>(file);
        break;
    }
    return 0;
}
