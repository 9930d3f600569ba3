// A tiny file never makes a huge page: every reader checks the size a header claims against what
// the file's data can hold before it makes the image, and fails with a clear error using little
// memory. The two files that fuzzing found (an SFF page 28,930 pixels wide and a JPEG of 116
// million pixels in 457 bytes) and one small damaged file per reader.
#include "CodecTestSupport.h"
#include "bench/PeakMemory.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PcxGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "imaging/codecs/Sff.h"
#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

using namespace kx::test;

std::string Le16(int v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}

// The JPEG that fuzzing found with a wider frame (23,104 x 10,037: 700 MB of pixels).
std::string WiderJpeg() {
    std::string s = ReadFileBytes(ImageFixture("jpeg-slow-116mpx.jpg"));
    const std::size_t frame = s.find("\xFF\xC0");
    s[frame + 7] = char(0x5A); // width 0x5A40
    return s;
}

// A real PNG whose header claims 16,000 x 16,000 pixels (768 MB), its checksum made to match.
std::string HugePng() {
    std::string s = ReadFileBytes(ImageFixture("rgb8.png"));
    PutBe32(s, 16, 16000);
    PutBe32(s, 20, 16000);
    PutBe32(s, 29, Crc32(s.substr(12, 17)));
    return s;
}

// A group 4 page of 16 blank rows whose header claims 4,000.
std::string TallFaxTiff() {
    TTiffGraphic page;
    page.NewImage(1728, 16, ifBlackWhite, nullptr, 204, 196);
    page.SetCompression(tcGroup4);
    page.SetRowsPerStrip(4096);
    TStringStream out;
    page.SaveToStream(out);
    std::string s = out.DataString();
    const std::size_t ifd = std::uint8_t(s[4]) | std::uint8_t(s[5]) << 8 | std::uint8_t(s[6]) << 16;
    const int entries = std::uint8_t(s[ifd]) | std::uint8_t(s[ifd + 1]) << 8;
    for (int i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + 12 * std::size_t(i);
        if (std::uint8_t(s[at]) == 0x01 && std::uint8_t(s[at + 1]) == 0x01) // ImageLength, 257
            s.replace(at + 8, 2, Le16(4000));
    }
    return s;
}

// A GIF of one 8,000 x 8,000 frame with two bytes of image data.
std::string HugeGif() {
    return "GIF89a" + Le16(8000) + Le16(8000) + std::string("\x80\x00\x00", 3) +
           std::string("\0\0\0\xFF\xFF\xFF", 6) + "," + Le16(0) + Le16(0) + Le16(8000) + Le16(8000) +
           std::string(1, '\0') + std::string("\x02\x02\x44\x01\x00;", 6);
}

// A PCX header claiming 30,000 x 30,000 pixels at one bit (112 MB), then a few bytes.
std::string HugePcx() {
    std::string s(128, '\0');
    s[0] = 0x0A;
    s[1] = 5;
    s[2] = 1;
    s[3] = 1;
    s.replace(8, 4, Le16(29999) + Le16(29999));
    s[65] = 1;
    s.replace(66, 2, Le16(3750));
    return s + std::string(64, char(0xC1));
}

template <class T> void LoadFrom(const std::string& bytes) {
    TStringStream in(bytes);
    T image;
    image.LoadFromStream(in);
}

void DecodeSffPages(const std::string& path) {
    TSFFFile file;
    file.SetFilename(path);
    for (int i = 0; i < file.GetPageCount(); ++i)
        (void)file.GetGraphics(i)->Width();
}

TEST(ImageDataLimits, TinyFilesThatClaimHugePagesFailAtOnceWithLittleMemory) {
    struct TCase {
        const char* Name;
        std::function<void()> Load;
        std::string Message; // the start of the error's message
    };
    const TCase cases[] = {
        {"SFF page 28,930 pixels wide with two-byte lines",
         [] { DecodeSffPages(ImageFixture("sff-slow-47mpx.sff")); }, "Vorzeitiges BitStreamEnde"},
        {"JPEG of 116 million pixels in 457 bytes",
         [] { LoadFrom<TJpegGraphic>(ReadFileBytes(ImageFixture("jpeg-slow-116mpx.jpg"))); },
         "JPEG image of 11584 x 10037 pixels cannot come from 457 bytes of data: the file is truncated or "
         "damaged"},
        {"JPEG of 232 million pixels", [] { LoadFrom<TJpegGraphic>(WiderJpeg()); },
         "JPEG image of 23104 x 10037 pixels cannot come from 457 bytes of data"},
        {"PNG", [] { LoadFrom<TPngGraphic>(HugePng()); },
         "PNG image of 16000 x 16000 pixels cannot come from "},
        {"TIFF fax page", [] { LoadFrom<TTiffGraphic>(TallFaxTiff()); },
         "ETiffError TIFF page of 1728 x 4000 pixels cannot come from "},
        {"GIF", [] { LoadFrom<TGIFImage>(HugeGif()); },
         "GIF frame of 8000 x 8000 pixels cannot come from 2 bytes"},
        {"PCX", [] { LoadFrom<TPcxGraphic>(HugePcx()); },
         "PCX image of 30000 x 30000 pixels cannot come from 64 bytes"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetPeak();
        const long before = PeakKb();
        try {
            c.Load();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().substr(0, c.Message.size()), c.Message) << e.Message();
        }
        EXPECT_LT(PeakKb() - before, 16 * 1024);
    }
}

} // namespace
} // namespace kx
