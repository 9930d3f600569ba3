// TPpmGraphic: plain and raw PBM, PGM and PPM of netpbm, 16-bit samples, the maximum value,
// what is written, and damaged files.
#include "imaging/PpmGraphic.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "imaging/GraphicRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Any error the loader raises reaches the caller, which is how RefusesDamagedFiles sees the
// exception.
std::unique_ptr<TPpmGraphic> Parse(const std::string& text) {
    auto image = std::make_unique<TPpmGraphic>();
    TStringStream s(text);
    image->SingleLoadFromStream(s, 1);
    return image;
}

// Returns the exact bytes written, so a test can compare the header text or parse the output
// again.
std::string Save(TPpmGraphic& image) {
    TStringStream s;
    image.SaveToStream(s);
    return s.DataString();
}

} // namespace

TEST(PpmGraphic, ReadsNetpbmFilesOfEveryKind) {
    KX_REQUIRE_TOOLS("pnmtoplainpnm", "pamdepth");
    TempDir dir;
    const struct {
        TImageFormat Format;
        const char* Name;
    } sources[] = {{ifBlackWhite, "a.pbm"}, {ifGray256, "a.pgm"}, {ifTrueColor, "a.ppm"}};
    for (const auto& src : sources) {
        auto image = MakePattern(29, 7, src.Format);
        WritePnm(*image, dir / src.Name);
        // Each pattern is read four ways: as written (raw), converted to plain text, with samples
        // raised to a maximum of 65535, and both. The 65535 forms are skipped for PBM, which has
        // no maximum value.
        const std::string lines[] = {std::string("cat ") + dir / src.Name,
                                     std::string("pnmtoplainpnm ") + dir / src.Name,
                                     std::string("pamdepth 65535 ") + dir / src.Name,
                                     std::string("pamdepth 65535 ") + dir / src.Name + " | pnmtoplainpnm"};
        for (const std::string& line : lines) {
            if (src.Format == ifBlackWhite && line.find("65535") != std::string::npos)
                continue;
            ASSERT_TRUE(Shell(line + " > " + dir / "in"));
            auto ours = LoadAs<TPpmGraphic>(dir / "in");
            // A file counts as plain exactly when its command line has "plain" in it; every other
            // file must come back as raw.
            EXPECT_EQ(ours->PpmMode, line.find("plain") != std::string::npos ? pmAscii : pmBinary) << line;
            EXPECT_EQ(ours->ImageFormat(), src.Format) << line;
            EXPECT_TRUE(SamePixels(*ours, *image)) << line;
        }
    }
}

TEST(PpmGraphic, AppliesTheMaximumValue) {
    // A maximum of 15 is scaled to 255, so 15 gives 255 and 7 gives 7 x 255 / 15 = 119.
    auto p2 = Parse("P2\n# grey\n3 1\n15\n0 15 7\n");
    EXPECT_EQ(p2->GetPaletteIndex(0, 0), 0u);
    EXPECT_EQ(p2->GetPaletteIndex(1, 0), 255u);
    EXPECT_EQ(p2->GetPaletteIndex(2, 0), 119u);
    // A maximum above 255 means two bytes per sample, high byte first. 0x03FF = 1023 gives 255,
    // 0x0000 gives 0, and 0x01FF = 511 gives 511 x 255 / 1023 = 127.4, which becomes 127.
    auto p6 = Parse(std::string("P6 1 1 1023\n\x03\xFF\x00\x00\x01\xFF", 18));
    EXPECT_EQ(p6->GetRGB(0, 0), MakeRgb(255, 0, 127));
    // Plain PBM digits may run together without spaces. A 1 is black and is stored as index 0, so
    // (4,1), read from the second row's last "1", is 0.
    auto p1 = Parse("P1\n5 2\n10110\n0 1 0 0 1");
    EXPECT_EQ(p1->GetPaletteIndex(0, 0), 0u); // 1 is black
    EXPECT_EQ(p1->GetPaletteIndex(1, 0), 1u);
    EXPECT_EQ(p1->GetPaletteIndex(4, 1), 0u);
    // The registry picks TPpmGraphic from the .pbm extension alone.
    EXPECT_EQ(NewDibGraphic("x.pbm")->ClassName(), std::string("TPpmGraphic"));
}

TEST(PpmGraphic, WritesFilesThatReadBack) {
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor})
        for (TPpmMode mode : {pmAscii, pmBinary}) {
            TPpmGraphic image;
            image.Assign(*MakePattern(37, 5, f));
            image.PpmMode = mode;
            const std::string text = Save(image);
            // The first three characters are the magic number and its newline. The next 37 are the
            // fixed comment line.
            EXPECT_EQ(text.substr(3, 37), "# Created By Kestrelix Image Library\n");
            auto back = Parse(text);
            EXPECT_EQ(back->PpmMode, mode);
            EXPECT_TRUE(SamePixels(*back, image)) << f << " " << mode;
            // In plain files every line stays at 69 characters or fewer, not counting its newline.
            if (mode == pmAscii) {
                std::size_t start = 0, end;
                while ((end = text.find('\n', start)) != std::string::npos) {
                    EXPECT_LE(end - start, 69u);
                    start = end + 1;
                }
            }
        }
    // A sixteen-grey image is written as P2 with maximum 255, so index 15 comes out as 255 and not
    // 15.
    TPpmGraphic grey;
    grey.NewImage(2, 1, ifGray16, nullptr, 0, 0);
    grey.SetPaletteIndex(1, 0, 15);
    EXPECT_EQ(Save(grey), "P2\n# Created By Kestrelix Image Library\n2 1\n255\n0 255\n");

    // When pamdepth is present, each file written here is passed through netpbm and must read back
    // with the same pixels.
    if (HaveTool("pamdepth")) {
        TempDir dir;
        for (TImageFormat f : {ifBlackWhite, ifGray256, ifTrueColor})
            for (TPpmMode mode : {pmAscii, pmBinary}) {
                TPpmGraphic image;
                image.Assign(*MakePattern(23, 4, f));
                image.PpmMode = mode;
                WriteFileBytes(dir / "ours.pnm", Save(image));
                ASSERT_TRUE(Shell("pamdepth 255 " + dir / "ours.pnm" + " > " + dir / "back.pnm"));
                EXPECT_TRUE(SamePixels(*ReadPnm(dir / "back.pnm"), image)) << f << " " << mode;
            }
    }
}

TEST(PpmGraphic, RefusesDamagedFiles) {
    const std::string bad[] = {"",
                               "Q6 1 1 255\n\x01\x02\x03",
                               "P7 1 1",
                               "P5 2 2 255\n\x01\x02\x03", // raster short by one byte
                               "P6 60000 60000 255\n\x01", // a huge header without pixels
                               "P2 2 2 0\n1 1 1 1",        // maximum 0
                               "P3 1 1 70000\n1 1 1",      // maximum beyond 16 bits
                               "P1 3 1\n1 0"};             // plain raster short
    // Each damaged text must raise EImagingError with the one message. An exception of another
    // type escapes the catch and fails the test, as does a load that returns normally.
    for (const std::string& text : bad) {
        try {
            Parse(text);
            FAIL() << text;
        } catch (const EImagingError& e) {
            EXPECT_EQ(e.Message(), "Not a valid PPM file") << text;
        }
    }
}
