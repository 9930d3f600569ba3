/*
 * Checks the text header: the page, margin, colour and font defaults a fresh header starts with,
 * and how orientation, resolution and paper size turn into layout and pixel values. It also covers
 * the font, colour and tab tables the header keeps, and copying a header with Assign. Most tests
 * use a fresh TTextHeader. Pixel values stay zero until a resolution is set and a recalculation
 * such as RecalcLayout, SetLandscape or ReCalculateTabs runs. Change notices go through
 * OnPageInfoChanged, and a full tab table goes through OnTabsFull.
 */
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(TextHeader, Defaults) {
    TTextHeader h;
    EXPECT_EQ(h.GetPageWidth(), 12240);
    EXPECT_EQ(h.GetPageHeight(), 15840);
    EXPECT_EQ(h.GetLeftMargin(), 1880);
    EXPECT_EQ(h.GetRightMargin(), 1880);
    EXPECT_EQ(h.GetTopMargin(), 1440);
    EXPECT_EQ(h.GetBottomMargin(), 1440);
    EXPECT_EQ(h.GetMarginHeader(), 720);
    EXPECT_EQ(h.GetMarginFooter(), 720);
    EXPECT_EQ(h.GetTabDefault(), 254);
    EXPECT_FALSE(h.GetLandscape());
    EXPECT_EQ(h.PageGap, 282);
    EXPECT_EQ(h.LoadFormatName, "AUTO");
    EXPECT_TRUE(h.PrintHeaderFooterInPageMargins);
    EXPECT_EQ(h.PageSize, rte_Custom);
    // Sixteen standard colours in use, every other entry zero and unused.
    const unsigned standard[16] = {0x000000, 0xFF0000, 0x008000, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                   0x800080, 0x800000, 0x00FF00, 0x00FFFF, 0x008080, 0x000080,
                                   0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000};
    // Walks all 256 colour slots: the first 16 must hold the standard colours and be marked used,
    // and every later slot must be zero and unused. The index is streamed into each failure
    // message.
    for (int i = 0; i < 256; ++i) {
        const TRteColorEntry& e = h.ColorTable[i];
        // Packs the entry as 0xRRGGBB so it can be compared with the table above.
        const unsigned rgb = unsigned(e.Red) << 16 | unsigned(e.Green) << 8 | e.Blue;
        EXPECT_EQ(rgb, i < 16 ? standard[i] : 0u) << i;
        EXPECT_EQ(e.Used != 0, i < 16) << i;
    }
    EXPECT_EQ(h.FontCharsets[0], -1);
    // A unit other than centimetres gives a default tab of a quarter inch.
    TTextHeader inch;
    // DefaultTabstop is set to zero before Clear, so the default tab is worked out from the unit
    // alone: 1440 / 4 = 360 twips.
    inch.UsedUnit = UnitIn;
    inch.DefaultTabstop = 0;
    inch.Clear();
    EXPECT_EQ(inch.GetTabDefault(), 360);
}

TEST(TextHeader, LandscapeKeepsThePaperInPortraitTerms) {
    TTextHeader h;
    int notices = 0;
    // Each notice must report a change, and the counter checks how many notices arrive.
    h.OnPageInfoChanged = [&](bool changed) {
        EXPECT_TRUE(changed);
        ++notices;
    };
    h.SetLandscape(true);
    // Pixel sizes stay zero because no pixels-per-inch value has been set.
    EXPECT_EQ(h.PageWidthPixels, 0); // no resolution yet
    EXPECT_TRUE(h.GetLandscape());
    // The layout box swaps: the portrait height of 15840 becomes the layout width, while the page
    // getters still report the portrait 12240 x 15840.
    EXPECT_EQ(h.LayoutWidth, 15840);
    EXPECT_EQ(h.GetPageWidth(), 12240);
    EXPECT_EQ(h.GetPageHeight(), 15840);
    EXPECT_EQ(h.GetLeftMargin(), 1880);
    EXPECT_EQ(notices, 1);
    // Setting the same orientation again leaves the layout alone and sends no second notice.
    h.SetLandscape(true);
    EXPECT_EQ(h.LayoutWidth, 15840);
    EXPECT_EQ(notices, 1);
    // Width and height setters work in portrait terms whatever the orientation.
    h.SetPageWidth(11000);
    // In landscape a new portrait width lands in the layout height.
    EXPECT_EQ(h.LayoutHeight, 11000);
    EXPECT_EQ(h.GetPageWidth(), 11000);
    h.Clear();
    EXPECT_FALSE(h.GetLandscape());
    EXPECT_EQ(h.LayoutWidth, 12240);
    h.DefaultLandscape = true;
    // Clear restores the orientation from DefaultLandscape, so the layout swaps back to landscape
    // here.
    h.Clear();
    EXPECT_TRUE(h.GetLandscape());
    EXPECT_EQ(h.LayoutWidth, 15840);
    // Suspended updates notify once at the end.
    notices = 0;
    h.BeginUpdate();
    h.SetTopMargin(100);
    h.SetBottomMargin(100);
    EXPECT_EQ(notices, 0);
    h.EndUpdate();
    EXPECT_EQ(notices, 1);
    // After EndUpdate, a change to the header margin is expected to send no notice.
    h.SetMarginHeader(900);
    EXPECT_EQ(notices, 1);
}

TEST(TextHeader, PixelValuesFollowResolutionAndOrientation) {
    TTextHeader h;
    h.XPixelsPerInch = 144;
    h.YPixelsPerInch = 72;
    h.SetMarginHeader(100); // raised to 254 by the recalculation
    // RecalcLayout turns twips into pixels at 1440 twips per inch. Width: 12240 * 144 / 1440 =
    // 1224; height: 15840 * 72 / 1440 = 792; left margin: 1880 * 144 / 1440 = 188; top and bottom
    // margins: 1440 * 72 / 1440 = 72 each.
    h.RecalcLayout();
    EXPECT_EQ(h.GetMarginHeader(), 254);
    EXPECT_EQ(h.PageWidthPixels, 1224);
    EXPECT_EQ(h.PageHeightPixels, 792);
    EXPECT_EQ(h.LeftMarginPixels, 188);
    EXPECT_EQ(h.TextWidthPixels, 1224 - 2 * 188);
    EXPECT_EQ(h.TextHeightPixels, 792 - 2 * 72);
    h.SetLandscape(true); // the resolutions are exchanged
    // In landscape the 15840-twip layout width is scaled by the 72 y resolution and the height by
    // the 144 x resolution.
    EXPECT_EQ(h.PageWidthPixels, MulDiv(15840, 72, 1440));
    EXPECT_EQ(h.PageHeightPixels, MulDiv(12240, 144, 1440));
    h.AddTab(1440, tkLeft);
    h.ReCalculateTabs();
    // Tab pixels still use the x resolution of 144 after the landscape switch, so the stop at 1440
    // twips is 144 pixels.
    EXPECT_EQ(h.DefaultTabPixels, MulDiv(254, 144, 1440));
    EXPECT_EQ(h.TabPixels[0], 144);
}

TEST(TextHeader, PaperMatching) {
    struct Case {
        int Width, Height;
        TRtePageSettings Index;
        int Paper;
    };
    // Near sizes still match: A4 with a height of 29.6 cm, and 12250 x 15820 for Letter. A
    // landscape Letter and a square page give -1 and rte_Custom.
    for (Case c : {Case{11906, 16838, rte_DinA4, 9}, Case{11906, RteCentimeterToTwips(29.6), rte_DinA4, 9},
                   Case{12240, 15840, rte_Letter, 1}, Case{12250, 15820, rte_Letter, 1},
                   Case{15840, 12240, rte_Custom, -1}, Case{12240, 20160, rte_Legal, 5},
                   Case{5953, 8391, rte_DinA6, 70}, Case{11000, 11000, rte_Custom, -1}}) {
        // The index starts as rte_DinA3 so the check shows RteSelectPaperSize overwrites it in
        // every case, rte_Custom included.
        TRtePageSettings index = rte_DinA3;
        EXPECT_EQ(RteSelectPaperSize(c.Width, c.Height, index), c.Paper) << c.Width << "x" << c.Height;
        EXPECT_EQ(index, c.Index) << c.Width << "x" << c.Height;
    }

    TTextHeader h;
    h.SetPageSize(rte_DinA4);
    EXPECT_EQ(h.PageSize, rte_DinA4);
    EXPECT_EQ(h.GetPageWidth(), 11906);
    EXPECT_EQ(h.GetPageHeight(), 16838);
    // Any explicit width drops the named size back to rte_Custom.
    h.SetPageWidth(12000);
    EXPECT_EQ(h.PageSize, rte_Custom);
    h.SetDefaultPageSize(rte_DinA5);
    EXPECT_EQ(h.DefaultPageWidth, RteCentimeterToTwips(14.8));
    h.Clear();
    EXPECT_EQ(h.GetPageWidth(), RteCentimeterToTwips(14.8));
    // Defaults that leave no room are raised to the margins plus 100 twips.
    h.DefaultPageWidth = 1000;
    h.Clear();
    // A default width of 1000 twips cannot hold margins of 1880 each, so Clear raises it to 1880 +
    // 1880 + 100 = 3860.
    EXPECT_EQ(h.GetPageWidth(), 1880 + 1880 + 100);
}

TEST(TextHeader, FontTable) {
    TTextHeader h;
    const int arial = h.AddFontNameCharset("Arial", 0);
    EXPECT_EQ(arial, 0);
    // Names compare without regard to case, but a new charset gets a slot of its own.
    EXPECT_EQ(h.AddFontNameCharset("Arial", 0), arial);
    EXPECT_EQ(h.AddFontNameCharset("ARIAL", 238), 1);
    EXPECT_EQ(h.FontCharsets[1], 238);
    // A font asked for without a charset takes the first slot of its name, never a new one.
    EXPECT_EQ(h.AddFontName("arial"), arial);
    EXPECT_EQ(h.AddFontNameCharset("Symbol", 0), 2);
    // Symbol fonts are stored with charset 2 whatever charset is asked for; WingDings given 186
    // ends up with 2 as well.
    EXPECT_EQ(h.FontCharsets[2], 2);
    EXPECT_EQ(h.AddFontNameCharset("WingDings", 186), 3);
    EXPECT_EQ(h.FontCharsets[3], 2);
    // A slot stored for any charset matches every charset.
    EXPECT_EQ(h.AddFontName("Times New Roman"), 4);
    EXPECT_EQ(h.AddFontNameCharset("times new roman", 204), 4);
    h.SetFontCharset(4, 204);
    EXPECT_EQ(h.FontCharsets[4], 204);
    // Out-of-range indexes such as 99 and -1 must be ignored without harm.
    h.SetFontCharset(99, 1);
    h.SetFontCharset(-1, 1);
    for (int i = 5; i < 99; ++i)
        EXPECT_EQ(h.AddFontNameCharset("Font" + std::to_string(i), 0), i);
    // With slots up to 98 taken, a further name is answered with 99, and the test expects that
    // slot's name to stay empty.
    EXPECT_EQ(h.AddFontNameCharset("One more", 0), 99);
    EXPECT_EQ(h.FontNames[99], "");
    // Clear empties every slot but the default font.
    h.Clear();
    EXPECT_EQ(h.FontNames[0], "Arial");
    EXPECT_EQ(h.FontNames[1], "");
}

TEST(TextHeader, FindMatchingColor) {
    TTextHeader h;
    int index = 99;
    EXPECT_TRUE(h.FindMatchingColor(clBlack, false, false, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(h.FindMatchingColor(clRed, false, false, index));
    EXPECT_EQ(index, 1);
    // Red within a few units of pure red matches the existing red slot instead of taking a new
    // one.
    EXPECT_TRUE(h.FindMatchingColor(RGB(250, 2, 3), false, false, index)); // near enough to red
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(h.FindMatchingColor(clWindowText, false, false, index)); // a system colour by its value
    // 16 colours, all slots used: the nearest is taken.
    EXPECT_TRUE(h.FindMatchingColor(RGB(100, 50, 200), false, false, index));
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 16);
    // With a free slot, a far colour takes the first free slot of 1-15.
    h.ColorTable[9].Used = 0;
    h.ColorTable[13].Used = 0;
    EXPECT_TRUE(h.FindMatchingColor(RGB(100, 50, 200), false, false, index));
    EXPECT_EQ(index, 9);
    EXPECT_EQ(h.ColorTable[9].Red, 100);
    EXPECT_EQ(h.ColorTable[9].Blue, 200);
    EXPECT_EQ(h.ColorTable[9].Used, 1);
    // Only slot 0 free: a new colour cannot be added.
    TTextHeader full;
    // Slot 0 is never handed out to a new colour, so with it as the only free slot the lookup
    // fails.
    full.ColorTable[0].Used = 0;
    EXPECT_FALSE(full.FindMatchingColor(RGB(100, 50, 200), false, false, index));

    // 256 colours: new colours go from slot 17 on; the first 16 always count.
    TTextHeader wide;
    wide.ColorTable[3].Used = 0;
    // Slot 3 is unused but still matches its standard blue, because the first 16 slots always
    // count in 256-colour mode.
    EXPECT_TRUE(wide.FindMatchingColor(clBlue, true, false, index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(wide.FindMatchingColor(RGB(100, 50, 200), true, false, index));
    EXPECT_EQ(index, 17);
    // A blue of 201 is close enough to the colour just stored to reuse slot 17, while a far green
    // opens slot 18.
    EXPECT_TRUE(wide.FindMatchingColor(RGB(100, 50, 201), true, false, index));
    EXPECT_EQ(index, 17);
    EXPECT_TRUE(wide.FindMatchingColor(RGB(1, 250, 100), true, false, index));
    EXPECT_EQ(index, 18);
}

TEST(TextHeader, TabRounding) {
    TTextHeader h;
    h.UsedUnit = UnitIn;
    // With XPixelsPerInch still unset, RoundTwips leaves positions as they are.
    EXPECT_EQ(h.RoundTwips(30), 30); // no resolution yet: unchanged
    h.XPixelsPerInch = 96;
    struct Case {
        int Pos, Rounded;
    };
    // Positions snap to the grid the header derives from the unit and resolution. Negative values
    // round toward zero by the same grid.
    for (Case c : {Case{30, 90}, Case{4, 0}, Case{1000, 990}, Case{8450, 8480}, Case{8530, 8480},
                   Case{8600, 8640}, Case{-100, -90}}) {
        EXPECT_EQ(h.RoundTwips(c.Pos), c.Rounded) << c.Pos;
    }
    h.UsedUnit = UnitCm;
    EXPECT_EQ(h.RoundTwips(100), 144);
    EXPECT_EQ(h.RoundTwips(300), 288);
    // Turning RoundTabs off makes RoundTwips return its input unchanged.
    h.RoundTabs = false;
    EXPECT_EQ(h.RoundTwips(100), 100);
}

TEST(TextHeader, TabTable) {
    TTextHeader h;
    h.UsedUnit = UnitIn;
    h.XPixelsPerInch = 96;
    // Position 0 is refused with -1.
    EXPECT_EQ(h.AddTab(0, tkLeft), -1);
    const int a = h.AddTab(1440, tkLeft);
    const int b = h.AddTab(720, tkRight);
    // TabSet holds one bit per slot. The left stop at 1440 is one of the two set so far, so this
    // line pins down only that the right stop's bit is in the set.
    EXPECT_EQ(h.TabSet, TabBit(b));
    EXPECT_EQ(h.TabOrder[0], b); // sorted by position
    EXPECT_EQ(h.TabOrder[1], a);
    EXPECT_EQ(h.AddTab(1440, tkLeft), a); // the existing stop
    // Looking up a position that is not there rounds it and writes the rounded one back.
    int pos = 1430;
    // FindTab rounds 1430 to 1440 as a lookup would, finds the existing stop, and writes 1440 back
    // through the reference.
    EXPECT_EQ(h.FindTab(pos, tkAll), a);
    EXPECT_EQ(pos, 1440);
    pos = 1430;
    h.NoTabRounding = true;
    EXPECT_EQ(h.FindTab(pos, tkAll), -1);
    EXPECT_EQ(pos, 1430);
    h.NoTabRounding = true;
    // NoTabRounding holds for one AddTab only and is cleared by it, so 1430 is kept exactly. A
    // kind of tkAll is stored as tkLeft.
    const int exact = h.AddTab(1430, tkAll); // rounding off once; kind from the default
    EXPECT_FALSE(h.NoTabRounding);
    EXPECT_EQ(h.TabPos[exact], 1430);
    EXPECT_EQ(h.TabKinds[exact], tkLeft);
    EXPECT_EQ(h.FindMatchingTab(720, tkRight, TabBit(b)), b);
    // The third argument is a mask of slots, so a stop outside it is not found.
    EXPECT_EQ(h.FindMatchingTab(720, tkRight, TabBit(a)), -1);
    EXPECT_EQ(h.AllTabs(), TabBit(a) | TabBit(b) | TabBit(exact));
    // RemoveTab answers with the bits of the removed slots and zeroes their position; an absent
    // stop gives 0.
    EXPECT_EQ(h.RemoveTab(720, tkRight), TabBit(b));
    EXPECT_EQ(h.TabPos[b], 0);
    EXPECT_EQ(h.RemoveTab(5000, tkLeft), 0u);
    h.RemoveAllTabs();
    EXPECT_EQ(h.AllTabs(), 0u);

    // A full table asks for room once, then gives up.
    int asked = 0;
    h.OnTabsFull = [&] { ++asked; };
    // NoTabRounding is set before every add so the positions 10, 20, and so on are kept as given
    // rather than snapped together.
    for (int i = 1; i <= RteTabSlots; ++i) {
        h.NoTabRounding = true;
        ASSERT_GE(h.AddTab(i * 10, tkLeft), 0);
    }
    h.NoTabRounding = true;
    // The first add beyond the table fires OnTabsFull once and returns -1.
    EXPECT_EQ(h.AddTab(9999, tkLeft), -1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(h.TabPos[h.TabOrder[0]], 10);
    EXPECT_EQ(h.TabPos[h.TabOrder[63]], 640);
}

TEST(TextHeader, AssignAndCopyLayoutData) {
    TTextHeader src;
    src.StoreOptions.Include(soNoStyleTable);
    src.AddFontNameCharset("Arial", 0);
    src.AddFontNameCharset("Symbol", 2);
    src.NoTabRounding = true;
    src.AddTab(500, tkCenter);
    src.SetLandscape(true);
    src.SetLeftMargin(100);
    src.ColorTable[40] = TRteColorEntry{1, 2, 3, 1};
    src.DefaultMarginFooter = 999;
    // Title is set to show that Assign does not copy it.
    src.Title = "not copied";

    TTextHeader dst;
    int notices = 0;
    dst.OnPageInfoChanged = [&](bool) { ++notices; };
    dst.Assign(src);
    EXPECT_TRUE(dst.StoreOptions.Has(soNoStyleTable));
    EXPECT_EQ(dst.FontNames[1], "Symbol");
    EXPECT_EQ(dst.FontCharsets[1], 2);
    EXPECT_EQ(dst.TabPos[0], 500);
    EXPECT_EQ(dst.TabKinds[0], tkCenter);
    EXPECT_TRUE(dst.GetLandscape());
    // Orientation is copied, and the portrait width is still reported as 12240.
    EXPECT_EQ(dst.GetPageWidth(), 12240);
    EXPECT_EQ(dst.GetLeftMargin(), 100);
    EXPECT_EQ(dst.ColorTable[40].Blue, 3);
    EXPECT_EQ(dst.DefaultMarginFooter, 999);
    EXPECT_EQ(dst.Title, "");
    EXPECT_GE(notices, 1);
}
