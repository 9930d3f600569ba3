/*
 * Tests TCaret against a fake window control that records each caret call in order. A caret only
 * becomes active when it is visible and the window has a handle and focus. Its width and height
 * have a minimum while active, and twip values are converted to pixels before the window sees
 * them.
 */
#include "richtext/model/store/Caret.h"

#include "StoreChecker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// A window control that notes the caret calls.
class TCaretWindow : public TCaretControl {
public:
    // Tests flip Window and Focus to switch the activation conditions on and off.
    bool HandleAllocated() const override { return Window; }
    bool Focused() const override { return Focus; }
    void CreateCaret(int w, int h) override {
        Calls.push_back("create " + std::to_string(w) + "x" + std::to_string(h));
    }
    void DestroyCaret() override { Calls.push_back("destroy"); }
    void ShowCaret() override { Calls.push_back("show"); }
    void SetCaretPos(int x, int y) override {
        Calls.push_back("at " + std::to_string(x) + "," + std::to_string(y));
    }

    bool Window = true;
    bool Focus = true;
    std::vector<std::string> Calls;
};

TEST(TCaret, ActivatesOnlyWhenVisibleWithAWindowAndFocus) {
    TCaretWindow window;
    TCaret caret(&window);
    caret.SetActive(true);
    // The caret is not visible yet, so the activation is refused.
    EXPECT_FALSE(caret.GetActive());
    caret.SetVisible(true);
    caret.SetPos(5, 6, 3, 16);
    caret.SetActive(true);
    EXPECT_TRUE(caret.GetActive());
    // The window gets the calls in this order: create at the given size, place, then show.
    EXPECT_EQ(window.Calls, (std::vector<std::string>{"create 3x16", "at 5,6", "show"}));

    window.Focus = false;
    caret.SetActive(false);
    caret.SetActive(true);
    EXPECT_FALSE(caret.GetActive());
    // Losing focus blocks reactivation, but the caret stays created until SetDisabled destroys it.
    EXPECT_TRUE(caret.GetCreated());
    caret.SetDisabled(true);
    EXPECT_FALSE(caret.GetCreated());
    window.Focus = true;
    window.Calls.clear();
    caret.SetActive(true);
    EXPECT_EQ(window.Calls, std::vector<std::string>{"show"}); // disabled: neither made nor placed
}

TEST(TCaret, SizesOfAnActiveCaretHaveAMinimum) {
    TCaretWindow window;
    TCaret caret(&window);
    caret.SetPos(0, 0, 3, 2);
    EXPECT_EQ(caret.GetH(), 2); // inactive: as given
    caret.SetPos(0, 0, 3, 16);
    caret.SetVisible(true);
    caret.SetActive(true);
    caret.SetPos(0, 0, 0, 2);
    // Active with width 0 and height 2: width is raised to 1 and height to 4.
    EXPECT_EQ(caret.GetH(), 4);
    EXPECT_EQ(caret.GetW(), 1);
    EXPECT_TRUE(caret.GetActive());
}

TEST(TCaret, TwipsAreConvertedForWidthAndHeightAlike) {
    test::TTestEngine engine;
    engine.TwipsMode = true;
    engine.ScreenPPI = 96;
    engine.TwipsRes = 1440;
    TCaretWindow window;
    TCaret caret(&window, &engine);
    caret.SetPos(150, 300, 30, 240);
    EXPECT_EQ(caret.GetX(), 150);
    EXPECT_EQ(caret.GetH(), 240);
    caret.SetVisible(true);
    caret.SetActive(true);
    // 30 twips at 96 ppi is 30*96/1440 = 2 pixels, and 240 twips is 16 pixels; the getters keep
    // the twip values.
    EXPECT_EQ(window.Calls.front(), "create 2x16");
    caret.SetH(480);
    caret.SetW(1);
    EXPECT_EQ(caret.GetH(), 480);
    // One twip would round to 0 pixels, so the width becomes one pixel, which is 1440/96 = 15
    // twips; 480 twips gives 32 pixels.
    EXPECT_EQ(caret.GetW(), 15); // at least one pixel
    EXPECT_EQ(window.Calls.back(), "create 1x32");
}

} // namespace
} // namespace kx
