// TTgaGraphic: the formats it writes, one image per file, and the signature test.
#include "imaging/TgaGraphic.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

TEST(TgaGraphic, WritesEightAndTwentyFourBitsOnly) {
    for (TImageFormat f : {ifGray256, ifColor256, ifTrueColor}) {
        TTgaGraphic image;
        image.Assign(*MakePattern(11, 6, f));
        TMemoryStream stream;
        image.SaveToStream(stream);
        stream.SetPosition(0);
        TTgaGraphic back;
        ASSERT_TRUE(back.CanRead(stream));
        back.SetMultiLoad(true); // a Targa file is one image whatever is asked
        back.LoadFromStream(stream);
        EXPECT_EQ(back.GetFrameCount(), 0);
        EXPECT_TRUE(SamePixels(back, image)) << f;
    }
    for (TImageFormat f : {ifBlackWhite, ifColor16, ifGray16}) {
        TTgaGraphic image;
        image.Assign(*MakePattern(4, 4, f));
        TMemoryStream stream;
        try {
            image.SaveToStream(stream);
            FAIL();
        } catch (const ETgaError& e) {
            EXPECT_EQ(e.Message(), "TARGA image must be true color or 8 bit with palette");
        }
    }
    // Signature: type 2 needs 16, 24 or 32 bits; type 1 a 24-bit map.
    std::string h(18, '\0');
    h[2] = 2;
    h[16] = 8;
    TStringStream bad(h);
    EXPECT_FALSE(TTgaGraphic().CanRead(bad));
    h[16] = 32;
    TStringStream good(h);
    EXPECT_TRUE(TTgaGraphic().CanRead(good));
    EXPECT_EQ(good.Position(), 0);
}
