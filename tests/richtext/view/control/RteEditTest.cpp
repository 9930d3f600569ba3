// The one-line edit variant of the rich-text control: its start values, the one-line paint mode
// its window takes, and switching scrolling off (word wrap at the box's width).
#include "richtext/view/control/RteEdit.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(RteEdit, StartsAsAOneLineBoxWhoseWindowPaintsOneLine) {
    TRteEdit e;
    EXPECT_EQ(e.Width(), 150);
    EXPECT_EQ(e.Height(), 22);
    EXPECT_EQ(e.EditBoxModes(), TRteEditBoxModes{rteemLimitTextHeight});
    EXPECT_EQ(e.TextSaveFormat(), "AUTO");
    EXPECT_EQ(e.TextLoadFormat(), "AUTO");
    EXPECT_FALSE(e.NoScrolling());
    e.HandleNeeded();
    EXPECT_TRUE(e.Memo()->PaintMode.Has(prOneLineOnly));
}

TEST(RteEdit, NoScrollingWrapsAtTheBoxAndSurvivesTheWindowsCreation) {
    TRteEdit e;
    e.SetNoScrolling(true);
    EXPECT_TRUE(e.NoScrolling());
    EXPECT_TRUE(e.WordWrap());
    e.HandleNeeded(); // the window takes the modes kept for its creation
    for (TRteOnePaintMode mode : {prNoScrolling, prLimitHorz, prOneLineOnly})
        EXPECT_TRUE(e.Memo()->PaintMode.Has(mode)) << int(mode);

    e.setProperty("NoScrolling", false);
    EXPECT_FALSE(e.NoScrolling());
    EXPECT_FALSE(e.WordWrap());
    EXPECT_FALSE(e.Memo()->PaintMode.Has(prNoScrolling));
    EXPECT_FALSE(e.Memo()->PaintMode.Has(prLimitHorz));
    EXPECT_TRUE(e.Memo()->PaintMode.Has(prOneLineOnly));
}

} // namespace
} // namespace kx
