// Feeds arbitrary bytes to the BMP (whole, and read a row at a time at a reduced size), PCX, Targa,
// DCX, icon and PPM readers. The first byte chooses the reader, the rest is the file. The program's own
// allocation limit holds: images whose header asks for more, or for more than the file's data can hold, are
// refused by the readers themselves.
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
#include "platform/core/Stream.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace kx;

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
    case 0: {
        Load<TBitmapGraphic>(file);
        // A BMP image job too large to be held whole reads its rows one at a time, sampled.
        TStringStream s(file);
        TBmpPictureShape shape;
        try {
            if (TBitmapGraphic::ReadShape(s, shape) && shape.Width > 0 && shape.Height > 0) {
                s.SetPosition(0);
                TBitmapGraphic sampled;
                sampled.SampledLoadFromStream(s, int((std::int64_t(shape.Width) + 1) / 2),
                                              int((std::int64_t(shape.Height) + 2) / 3));
            }
        } catch (const Exception&) {
        }
        break;
    }
    case 1:
        Load<TPcxGraphic>(file);
        break;
    case 2:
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
