// TPcxGraphic and TDcxGraphic: resolution fields, the DCX page table, appending pages up to a
// full table, and files of ImageMagick and netpbm.
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "imaging/DcxGraphic.h"
#include "imaging/GraphicRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

TEST(PcxGraphic, KeepsResolutionAndReadsBackInNetpbm) {
    TPcxGraphic image;
    image.Assign(*MakePattern(31, 9, ifColor256));
    image.SetXDotsPerInch(300);
    image.SetYDotsPerInch(300);
    TMemoryStream stream;
    // Four leading bytes check that saving starts at the current position and that header offsets
    // are taken from the image's start.
    stream.WriteString("lead");
    image.SaveToStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size()); // left after the image
    const auto* b = static_cast<const std::uint8_t*>(stream.Memory()) + 4;
    // The test expects the resolution as little-endian 16-bit values at bytes 12 and 14 of the
    // saved image.
    EXPECT_EQ(b[12] | b[13] << 8, 300);
    EXPECT_EQ(b[14] | b[15] << 8, 300);
    // Reading starts after the four leading bytes, where the image begins.
    stream.SetPosition(4);
    TPcxGraphic back;
    ASSERT_TRUE(back.CanRead(stream));
    back.SingleLoadFromStream(stream, 1);
    EXPECT_EQ(back.GetXDotsPerInch(), 300);
    EXPECT_TRUE(SamePixels(back, image));
    // The class is chosen from the file extension, and ".pcc" maps to the PCX class.
    EXPECT_STREQ(NewDibGraphic("scan.pcc")->ClassName(), "TPcxGraphic");

    if (HaveTool("pcxtoppm") && HaveTool("pamdepth")) {
        TempDir dir;
        SaveAs(image, dir / "a.pcx");
        // pamdepth rescales the tool's output to a maximum value of 255, the only colour depth
        // ReadPnm accepts besides 1.
        ASSERT_TRUE(Shell("pcxtoppm " + dir / "a.pcx" + " | pamdepth 255 > " + dir / "a.ppm"));
        EXPECT_TRUE(SamePixels(*ReadPnm(dir / "a.ppm"), image));
    }
}

TEST(DcxGraphic, PageTableCountsAppendsAndFills) {
    TDcxGraphic page;
    page.Assign(*MakePattern(5, 3, ifBlackWhite));
    TMemoryStream dcx;
    page.SaveToStream(dcx);
    EXPECT_GT(dcx.Size(), 4100 + 128);
    dcx.SetPosition(0);
    EXPECT_TRUE(page.CanRead(dcx));
    EXPECT_EQ(page.GetImageCount(dcx), 1);
    TDcxGraphic loaded;
    dcx.SetPosition(0);
    try {
        // A one-page file has no page 2, and asking for it raises the header error.
        loaded.SingleLoadFromStream(dcx, 2);
        FAIL();
    } catch (const EDcxError& e) {
        EXPECT_EQ(e.Message(), "The DCX file header is not valid");
    }

    TDcxGraphic second;
    second.Assign(*MakePattern(7, 4, ifBlackWhite));
    for (int i = 0; i < 1022; ++i)
        (i == 500 ? second : page).AppendToStream(dcx);
    dcx.SetPosition(0);
    EXPECT_EQ(page.GetImageCount(dcx), 1023);
    try {
        // With 1023 pages the table takes no more, and further appends are refused.
        page.AppendToStream(dcx);
        FAIL();
    } catch (const EDcxError& e) {
        EXPECT_EQ(e.Message(), "The DCX file header is full");
    }
    dcx.SetPosition(0);
    loaded.SingleLoadFromStream(dcx, 502);
    EXPECT_TRUE(SamePixels(loaded, second));
    dcx.SetPosition(0);
    loaded.SingleLoadFromStream(dcx, 1023);
    EXPECT_TRUE(SamePixels(loaded, page));

    // An empty stream gets a new file; a bad magic is refused.
    TMemoryStream fresh;
    // AppendToStream on an empty stream writes a new file holding one page.
    page.AppendToStream(fresh);
    fresh.SetPosition(0);
    EXPECT_EQ(page.GetImageCount(fresh), 1);
    TStringStream bad("\x01\x02\x03\x04 and more");
    EXPECT_THROW(page.GetImageCount(bad), EDcxError);
    // A table entry beyond the stream's end is refused too.
    std::string cut(static_cast<const char*>(fresh.Memory()), 4200);
    cut[5] = char(0x7F);
    TStringStream broken(cut);
    EXPECT_THROW(loaded.SingleLoadFromStream(broken, 1), EDcxError);
}

TEST(DcxGraphic, ReadsAndWritesImageMagickFiles) {
    // The test is skipped when convert is not installed.
    KX_REQUIRE_TOOLS("convert");
    TempDir dir;
    auto a = MakePattern(23, 11, ifColor256);
    auto b = MakePattern(17, 8, ifTrueColor);
    WritePnm(*a, dir / "a.ppm");
    WritePnm(*b, dir / "b.ppm");
    ASSERT_TRUE(Shell("convert " + dir / "a.ppm" + " " + dir / "b.ppm" + " " + dir / "im.dcx"));
    TFileStream file(dir / "im.dcx", fmOpenRead);
    TDcxGraphic dcx;
    EXPECT_EQ(dcx.GetImageCount(file), 2);
    file.SetPosition(0);
    // Multi-load must be on before LoadFromStream to get every page as a frame. Frames are
    // numbered from 1.
    dcx.SetMultiLoad(true);
    dcx.LoadFromStream(file);
    ASSERT_EQ(dcx.GetFrameCount(), 2);
    EXPECT_TRUE(SamePixels(dcx.GetFrame(1), *a));
    EXPECT_TRUE(SamePixels(dcx.GetFrame(2), *b));

    // Our two-page file reads back in ImageMagick.
    TDcxGraphic pa, pb;
    pa.Assign(*a);
    pb.Assign(*b);
    {
        TFileStream out(dir / "ours.dcx", fmCreate);
        pa.SaveToStream(out);
        pb.AppendToStream(out);
    }
    // ImageMagick counts frames from 0, so "[1]" selects the second page, b. "-depth 8" gives the
    // maximum value of 255 that ReadPnm expects.
    ASSERT_TRUE(Shell("convert " + dir / "ours.dcx" + "[1] -depth 8 PPM:" + dir / "p2.ppm"));
    EXPECT_TRUE(SamePixels(*ReadPnm(dir / "p2.ppm"), *b));
}
