// TIconGraphic: icons of ImageMagick drawn over the background colour, and icons written at
// the system's icon size from the image's top-left corner.
#include "imaging/IconGraphic.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

TEST(IconGraphic, ReadsImageMagickIconsOverTheBackground) {
    KX_REQUIRE_TOOLS("convert");
    TempDir dir;
    auto rgb = MakePattern(32, 32, ifTrueColor);
    WritePnm(*rgb, dir / "a.ppm");
    ASSERT_TRUE(Shell("convert " + dir / "a.ppm" + " " + dir / "a.ico"));
    auto icon = LoadAs<TIconGraphic>(dir / "a.ico");
    EXPECT_EQ(icon->ImageFormat(), ifTrueColor);
    EXPECT_TRUE(SamePixels(*icon, *rgb));
    // A transparent icon shows the background colour.
    ASSERT_TRUE(Shell("convert -size 16x16 xc:none -fill red -draw 'rectangle 0,0 7,15' " + dir / "t.ico"));
    TIconGraphic clear;
    // Blue, so pixels the icon leaves transparent can be told apart from its red rectangle.
    clear.BackgroundColor = MakeRgb(0, 0, 255);
    {
        TFileStream s(dir / "t.ico", fmOpenRead);
        ASSERT_TRUE(clear.CanRead(s));
        clear.SingleLoadFromStream(s, 1);
    }
    // (2, 2) lies inside the drawn rectangle (columns 0 to 7); (12, 2) lies outside it and shows
    // the background.
    EXPECT_EQ(clear.GetRGB(2, 2), MakeRgb(255, 0, 0));
    EXPECT_EQ(clear.GetRGB(12, 2), MakeRgb(0, 0, 255));
}

TEST(IconGraphic, WritesTheTopLeftOfTheImageAtIconSize) {
    auto big = MakePattern(48, 48, ifColor256);
    TIconGraphic image;
    image.Assign(*big);
    TMemoryStream stream;
    image.SaveToStream(stream);
    stream.SetPosition(0);
    TIconGraphic back;
    ASSERT_TRUE(back.CanRead(stream));
    back.SingleLoadFromStream(stream, 1);
    // The 48 x 48 image comes back 32 x 32, holding exactly the top-left 32 x 32 pixels of the
    // source.
    ASSERT_EQ(back.Width(), 32);
    ASSERT_EQ(back.Height(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(back.GetRGB(x, y), big->GetRGB(x, y)) << x << "," << y;
    // Forty equal bytes are no icon: CanRead refuses them and a load throws.
    TStringStream junk(std::string(40, '\x01'));
    EXPECT_FALSE(back.CanRead(junk));
    EXPECT_THROW(back.SingleLoadFromStream(junk, 1), Exception);
}
