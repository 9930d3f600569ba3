/*
 * Checks the number texts of list paragraphs. It covers single numbers in the letter, roman,
 * arabic, bullet and empty styles. It also covers legal numbers, built here from paragraphs that
 * are linked only backward through Prev, where a paragraph's count is prefixed by the counts of
 * its upper levels.
 */
#include "richtext/model/RteNumberText.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

TEST(RteNumberText, NumbersInEveryKind) {
    struct TCase {
        int Number;
        TRteNumberStyle Style;
        const char* Text;
    };
    // Letters run from a to z and then use two letters (27 aa, 53 ba, 701 zy), while 703 comes
    // back to a single a. Roman tens are written by repetition (49 xxxxix, 90 lxxxx), 100 gives an
    // empty text, and the bullet and none styles give no text.
    for (const TCase& c :
         {TCase{1, rte_a, "a"}, TCase{26, rte_a, "z"}, TCase{27, rte_a, "aa"}, TCase{52, rte_a, "az"},
          TCase{53, rte_a, "ba"}, TCase{701, rte_a, "zy"}, TCase{703, rte_a, "a"}, TCase{28, rte_lg_a, "AB"},
          TCase{4, rte_i, "iv"}, TCase{49, rte_i, "xxxxix"}, TCase{90, rte_i, "lxxxx"}, TCase{100, rte_i, ""},
          TCase{14, rte_lg_i, "XIV"}, TCase{3, rte_1, "3"}, TCase{3, rte_bullet, ""}, TCase{3, rte_none, ""}})
        EXPECT_EQ(RteMakeNumberText(c.Number, c.Style), c.Text) << c.Number << " " << int(c.Style);
}

TEST(RteNumberText, LegalNumbersCountTheUpperLevels) {
    // Levels 1, 2, 2, 1, 2 with text, and an empty level-2 paragraph that does not count.
    const int levels[] = {1, 2, 2, 2, 1, 2};
    const bool text[] = {true, true, false, true, true, true};
    // Each of the six paragraphs gets one line whose Length, 1 or 0, marks whether the paragraph
    // has text.
    TParagraph pars[6];
    TLine lines[6];
    for (int i = 0; i < 6; ++i) {
        pars[i].NumberLevel = std::uint8_t(levels[i]);
        lines[i].Length = text[i] ? 1 : 0;
        pars[i].FirstLine = &lines[i];
        pars[i].Prev = i > 0 ? &pars[i - 1] : nullptr;
    }
    EXPECT_EQ(RteMakeLegalNumberText(&pars[0]), "1.");
    EXPECT_EQ(RteMakeLegalNumberText(&pars[1]), "1.1.");
    // pars[2] is the empty level-2 paragraph and does not count, so pars[3] is the second counted
    // child: 1.2.
    EXPECT_EQ(RteMakeLegalNumberText(&pars[3]), "1.2.");
    EXPECT_EQ(RteMakeLegalNumberText(&pars[4]), "2.");
    // A new level-1 paragraph restarts the level-2 count, giving 2.1.
    EXPECT_EQ(RteMakeLegalNumberText(&pars[5]), "2.1.");
    // A default paragraph, with no level set, yields an empty text.
    TParagraph plain;
    EXPECT_EQ(RteMakeLegalNumberText(&plain), "");
}

} // namespace
