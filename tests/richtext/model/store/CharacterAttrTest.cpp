/*
 * Tests TCharacterAttr's change reporting: OnChange gets the attribute's mark and whether the
 * change needs a reformat, and it is called only when a value actually changes. Hot settings and
 * Assign never call it. Assign copies most settings but leaves the target's double underline, mark
 * and effect.
 */
#include "richtext/model/store/CharacterAttr.h"

#include <gtest/gtest.h>
#include <vector>

using namespace kx;

TEST(CharacterAttr, ChangesAreReportedOnce) {
    TCharacterAttr a(afsHyperLink);
    EXPECT_TRUE(a.AlsoUseForPrintout());
    std::vector<bool> reformats;
    // The marks passed are always the style given to the constructor.
    a.OnChange = [&](TWrtStyles marks, bool reformat) {
        EXPECT_EQ(marks, TWrtStyles{afsHyperLink});
        reformats.push_back(reformat);
    };
    a.SetBold(tsTRUE);
    a.SetBold(tsTRUE);
    a.SetUnderline(tsFALSE);
    a.SetHidden(true);
    a.SetSubScript(tsTRUE);
    a.SetStrikeOut(tsTRUE);
    // Tracing the calls: bold gives true, the repeated bold gives no call, underline false gives
    // false, hidden and subscript give true, and strikeout gives false.
    EXPECT_EQ(reformats, (std::vector<bool>{true, false, true, true, false}));

    // Colours switch their use flag on; the default colour can be chosen too.
    reformats.clear();
    a.SetTextColor(clBlack);
    EXPECT_TRUE(a.UseTextColor());
    // Setting the same colour again reports nothing, so the total stays at two.
    a.SetTextColor(clBlack);
    a.SetBackgroundColor(clYellow);
    EXPECT_TRUE(a.UseBackgroundColor());
    EXPECT_EQ(reformats.size(), 2u);
    // The underline colour matters only for underlined text.
    a.SetUseUnderlineColor(true);
    // Turning on the underline colour reports nothing while the text is not underlined.
    EXPECT_EQ(reformats.size(), 2u);
    a.SetDoubleUnderline(true);
    EXPECT_EQ(a.Underline(), tsTRUE);
    a.SetUseUnderlineColor(false);
    EXPECT_EQ(reformats.size(), 4u);

    // Hot settings are silent and switch the hot style on.
    a.SetHotTextColor(clRed);
    EXPECT_TRUE(a.UseHotTextColor());
    EXPECT_TRUE(a.HotStyleIsActive());
    a.SetHotEffect(rteeffOutline);
    EXPECT_EQ(a.HotEffectColor(), 65535);
    // Outline and popup effects each bring their own default effect colour.
    a.SetHotEffect(rteeffPopup);
    EXPECT_EQ(a.HotEffectColor(), clBtnFace);
    EXPECT_EQ(reformats.size(), 4u);
}

TEST(CharacterAttr, AssignLeavesDoubleUnderlineAndEffect) {
    TCharacterAttr src(afsBookmark);
    src.SetItalic(tsFALSE);
    src.SetUnderlineColor(clGreen);
    src.SetHotBackgroundColor(clAqua);
    src.SetHotEffect(rteeffOutline);
    src.SetAlsoUseForPrintout(false);
    TCharacterAttr dst(afsHidden);
    dst.SetDoubleUnderline(true);
    int calls = 0;
    dst.OnChange = [&](TWrtStyles, bool) { ++calls; };
    dst.Assign(src);
    EXPECT_EQ(dst.Italic(), tsFALSE);
    EXPECT_EQ(dst.UnderlineColor(), clGreen);
    EXPECT_TRUE(dst.UseUnderlineColor());
    EXPECT_EQ(dst.HotBackgroundColor(), clAqua);
    EXPECT_TRUE(dst.HotStyleIsActive());
    EXPECT_FALSE(dst.AlsoUseForPrintout());
    EXPECT_TRUE(dst.DoubleUnderline());
    EXPECT_EQ(dst.Underline(), tsIgnore);
    EXPECT_EQ(dst.HotEffect(), rteeffNone);
    EXPECT_EQ(dst.Mark(), afsHidden);
    // Underline comes from the source as tsIgnore, while the target keeps its double underline,
    // mark and rteeffNone effect; no change is reported.
    EXPECT_EQ(calls, 0);
}
