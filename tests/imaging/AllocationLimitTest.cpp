// Every image reader asks the allocation limit before it makes the image a file's header asks
// for, and libpng's own buffers count against it too: under a small limit each fails with the
// one out-of-memory error, under the usual one the same file reads.
#include "imaging/ImagingTestSupport.h"

#include "imaging/BitmapGraphic.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PcxGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/PpmGraphic.h"
#include "imaging/TgaGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "platform/AllocationBudget.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

// A 64 x 64 file of the reader's format, written by the library itself.
template <class T> std::string WrittenAs(TImageFormat format) {
    T writer;
    writer.Assign(*test::MakePattern(64, 64, format));
    TStringStream out;
    writer.SaveToStream(out);
    return out.DataString();
}

template <class T> void Read(TStream& in) {
    T reader;
    reader.LoadFromStream(in);
}

TEST(AllocationLimit, ImageReadersAskBeforeMakingTheImage) {
    struct TCase {
        const char* Name;
        std::string File;
        std::function<void(TStream&)> Read;
        // The buffer refused: the whole file for BMP, libpng's own first buffer (its inflate
        // window) for PNG, else the image.
        const char* Buffer;
    };
    const TCase cases[] = {
        {"BMP", WrittenAs<TBitmapGraphic>(ifTrueColor), Read<TBitmapGraphic>, "bitmap file"},
        {"PCX", WrittenAs<TPcxGraphic>(ifColor256), Read<TPcxGraphic>, "image"},
        {"Targa", WrittenAs<TTgaGraphic>(ifTrueColor), Read<TTgaGraphic>, "image"},
        {"PPM", WrittenAs<TPpmGraphic>(ifTrueColor), Read<TPpmGraphic>, "image"},
        {"PNG", WrittenAs<TPngGraphic>(ifTrueColor), Read<TPngGraphic>, "PNG buffer"},
        {"JPEG", WrittenAs<TJpegGraphic>(ifTrueColor), Read<TJpegGraphic>, "image"},
        {"TIFF", WrittenAs<TTiffGraphic>(ifTrueColor), Read<TTiffGraphic>, "image"},
        {"GIF", WrittenAs<TGIFImage>(ifColor16), Read<TGIFImage>, "GIF frame"},
    };
    for (const TCase& c : cases) {
        TStringStream whole(c.File);
        ASSERT_NO_THROW(c.Read(whole)) << c.Name;
        TStringStream in(c.File);
        TAllocationLimitScope limit(4000); // a 64 x 64 image at 8 bits or more is larger
        try {
            c.Read(in);
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const EAllocationLimit& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string("Out of memory: ") + c.Buffer + " needs ", 0),
                      0u)
                << c.Name << ": " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.Name << ": " << e.what();
        }
    }
}

} // namespace
} // namespace kx
