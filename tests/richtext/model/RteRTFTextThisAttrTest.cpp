// Applying parts of an attribute to another: SetThisAttr.
#include "richtext/model/RteRTFText.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

TEST_F(TStoreTest, SetThisAttrAppliesTheChosenParts) {
    TAttr a;
    a.Size = 3;
    TAttr src;
    src.Size = 4;
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontDecSize}, src, nullptr);
    EXPECT_EQ(a.Size, 1); // never below 1
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontIncSize}, src, nullptr);
    EXPECT_EQ(a.Size, 5);

    // Font and size mark themselves as set on the character.
    src.Font = 7;
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontNr, awFontSize}, src, nullptr);
    EXPECT_EQ(a.Font, 7);
    EXPECT_EQ(a.Size, 4);
    EXPECT_TRUE(a.Style.Has(afsParStyleFont));
    EXPECT_TRUE(a.Style.Has(afsParStyleSize));

    // 16 colours: text in the low, background in the high four bits.
    TAttr c;
    c.Color = 0x21;
    TAttr colours;
    colours.Color = 0x53;
    E.SetThisAttr(nullptr, c, TAttrWhatSet{awFontColor}, colours, nullptr);
    EXPECT_EQ(c.Color, 0x23);
    E.SetThisAttr(nullptr, c, TAttrWhatSet{awFontBKColor}, colours, nullptr);
    EXPECT_EQ(c.Color, 0x53);
}

TEST_F(TStoreTest, SetThisAttrReplacesAddsAndRemovesStyles) {
    TAttr a = Styled({afsBold, afsHidden, afsProtected});
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontStyleReplaceNormal}, Styled({afsItalic}), nullptr);
    // The normal replacement keeps hidden text and the marks it does not cover.
    EXPECT_EQ(a.Style, Styled({afsItalic, afsHidden, afsProtected}).Style);
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontStyleReplace}, Styled({afsUnderline}), nullptr);
    EXPECT_EQ(a.Style, Styled({afsUnderline, afsProtected}).Style);
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontStyleAdd}, Styled({afsBold}), nullptr);
    EXPECT_TRUE(a.Style.Has(afsBold));
    EXPECT_TRUE(a.Style.Has(afsParStyleBold));
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontStyleSub}, Styled({afsBold}), nullptr);
    EXPECT_FALSE(a.Style.Has(afsBold));
    // Superscript and subscript exclude each other.
    E.SetThisAttr(nullptr, a, TAttrWhatSet{awFontStyleAdd}, Styled({afsSuper, afsSub}), nullptr);
    EXPECT_TRUE(a.Style.Has(afsSuper));
    EXPECT_FALSE(a.Style.Has(afsSub));
}

} // namespace
