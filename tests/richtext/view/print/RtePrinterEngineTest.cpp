// The print engine's page lists and the editing level's fonts, without a printer.
#include "PrintTestSupport.h"
#include "richtext/model/store/RteTextPos.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kx {
namespace {

using test::TTestEdit;

// Keeps the non-empty pairs of the first n elements, in order, dropping each slot whose From and
// To are both zero, so unused slots never show in a comparison.
std::vector<std::pair<int, int>> Elements(const TRteNumberStringElement* e, int n) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i)
        if (e[i].From != 0 || e[i].To != 0)
            out.emplace_back(e[i].From, e[i].To);
    return out;
}

TEST(RtePageList, TokensBecomeElements) {
    // The expected pairs show the token rules: a lone number gives {n, 0}, "5-" keeps only its
    // start, "-5" only its end, and tokens that are not numbers ("x", empty ones) drop out.
    struct TCase {
        const char* Text;
        std::vector<std::pair<int, int>> Want;
    } cases[] = {
        {"1,3-5", {{1, 0}, {3, 5}}}, {"x,2", {{2, 0}}}, {"5-", {{5, 0}}}, {"-5", {{0, 5}}},
        {",,7", {{7, 0}}},           {"2-x", {{2, 0}}},
    };
    for (const TCase& c : cases) {
        TRteNumberStringElement e[RtePageListSize];
        RteBreakNumbersStringUp(c.Text, e, RtePageListSize);
        EXPECT_EQ(Elements(e, RtePageListSize), c.Want) << c.Text;
    }
    // Twenty-one tokens: the first twenty are kept.
    std::string many;
    for (int i = 1; i <= 21; ++i)
        many += std::to_string(i) + ",";
    TRteNumberStringElement e[RtePageListSize];
    // The return value counts the tokens kept: 21 tokens are offered and 20 slots fill, so e[19]
    // holds the twentieth token, 20.
    EXPECT_EQ(RteBreakNumbersStringUp(many, e, RtePageListSize), 20);
    EXPECT_EQ(e[19].From, 20);
}

TEST(RtePageList, FilterClipsRangesToTheRequest) {
    TTestEdit edit;
    TRtePrinterEngine& p = *edit.PrintEngine();
    p.PageRange = rterPageList;
    // Traced against the filter 2 to 6: "5-3" is stored as {3, 5}, "1" and "9" fall outside and
    // vanish, "2-8" is cut to {2, 6}, and "10-12" is expected back unchanged.
    p.PageList = "5-3,1,9,2-8,10-12";
    p.SetPagesFilter(2, 6);
    const auto& l = p.GetPageList();
    EXPECT_EQ(Elements(l.data(), RtePageListSize),
              (std::vector<std::pair<int, int>>{{3, 5}, {2, 6}, {10, 12}}));
    // The reference l, taken before this call, is read again afterwards, so the test relies on
    // GetPageList returning the engine's own list, now the single range of the filter's bounds.
    p.PageRange = rterAllPages;
    p.SetPagesFilter(1, 0xFFFFFF);
    EXPECT_EQ(Elements(l.data(), RtePageListSize), (std::vector<std::pair<int, int>>{{1, 0xFFFFFF}}));
}

TEST(RteEditingFonts, FreshEngineAndDefaultFontAtClear) {
    TRteRTFTextInput e;
    EXPECT_EQ(e.TextFont().Charset, -1);
    EXPECT_EQ(e.DefaultFont().Charset, -1);
    EXPECT_EQ(e.DefaultFont().GetColor(), RteNoColor);
    EXPECT_EQ(e.DefaultFont().GetBKColor(), RteNoColor);
    EXPECT_EQ(e.DefaultFont().GetName(), "Arial");
    EXPECT_EQ(e.DefaultFont().GetSize(), 11);
    EXPECT_TRUE(e.DefaultFont().GetStyle().Empty());

    // The default font reaches the text only at the next Clear.
    const TAttr before = e.ActAttr;
    e.DefaultFont().SetName("Courier New");
    e.DefaultFont().SetSize(10);
    EXPECT_EQ(e.ActAttr.Font, before.Font);
    EXPECT_EQ(e.ActAttr.Size, before.Size);
    e.Clear();
    TStringStream text("one\r\ntwo");
    e.TextLoadFormat = "ANSI";
    e.LoadFromStream(text);
    // AddFontName answers the font's number in the header's table, which is what each character's
    // attribute stores.
    const int courier = e.Header()->AddFontName("Courier New");
    int lines = 0;
    for (TParagraph* p = e.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i, ++lines) {
                // Lines without attributes of their own are read with the engine's current
                // attribute.
                const TAttr a = l->HasAttrs() ? l->Attrs[std::size_t(i)] : e.ActAttr;
                EXPECT_EQ(a.Font, courier);
                EXPECT_EQ(a.Size, 10);
            }
    // Without this check, a load that produced no characters would let the loop pass without
    // testing anything.
    EXPECT_GT(lines, 0);
}

TEST(RteEditingFonts, TextFontIsALiveViewOfTheCurrentAttribute) {
    TRteRTFTextInput e;
    e.ActAttr.Size = 14;
    TRteFont& f = e.TextFont();
    f.SetSize(0); // refused: stored, the attribute stays
    EXPECT_EQ(e.ActAttr.Size, 14);
    EXPECT_EQ(f.GetSize(), 14);
    f.SetColor(RteNoColor);
    // RteNoColor is stored as colour number 0 in the attribute.
    EXPECT_EQ(e.ActAttr.TextColorNo, 0);
    f.SetName("Courier New");
    EXPECT_EQ(e.ActAttr.Font, e.Header()->AddFontName("Courier New"));
    EXPECT_EQ(f.GetName(), "Courier New");
    // Sixteen colours: text in the low, background in the high four bits of one byte.
    e.Use256Colors = false;
    f.SetColor(clRed);
    // The text nibble is kept so the background change below can be shown to leave it as it was.
    const int text = e.ActAttr.TextColorNo & 0x0F;
    EXPECT_NE(text, 0);
    f.SetBKColor(clBlue);
    EXPECT_EQ(e.ActAttr.TextColorNo & 0x0F, text);
    EXPECT_NE(e.ActAttr.TextColorNo >> 4, 0);
    // ApplyFont without UseBKColor keeps the background part.
    const int back = e.ActAttr.TextColorNo >> 4;
    e.DefaultFont().SetColor(clRed);
    e.ApplyFont(e.DefaultFont());
    EXPECT_EQ(e.ActAttr.TextColorNo >> 4, back);
}

TEST(RteEditingGeometry, ZoomResizingAndResolutionMode) {
    TRteRTFTextInput e;
    // A zoom or resize of 0 is not taken as such: both fall back to 100.
    e.SetZooming(0);
    e.SetResizing(0);
    EXPECT_EQ(e.Zooming, 100);
    EXPECT_EQ(e.Resizing, 100);
    e.SetScreenHeight(96);
    // Switching to rm1440 sets twips mode and a logical height of 1440, overriding the 96 set just
    // before.
    e.SetScreenResMode(rm1440);
    EXPECT_TRUE(e.TwipsMode);
    EXPECT_EQ(e.LogHeight, 1440);
    EXPECT_EQ(e.GetScreenResMode(), rm1440);
}

TEST(RteEditPrint, TextPositionsAndWrongModes) {
    TTestEdit edit;
    TRteRTFTextInput& m = *edit.Memo();
    m.PutPar(0, U"ab", 2, nullptr);
    m.InsertPar(0, U"cd", 2, nullptr);
    TParagraph* p = m.FirstPar;
    TLine* l = p->FirstLine;
    int i = 1;
    // Index 1 is the last character of a two-character paragraph; one step on reaches index 2,
    // where the paragraph's end reads as a carriage return.
    ASSERT_TRUE(RteIncPos(p, l, i)); // last character: the paragraph's end
    EXPECT_EQ(p, m.FirstPar);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(RteGetChar(l, i), U'\r');
    ASSERT_TRUE(RteIncPos(p, l, i)); // the next paragraph's first character
    EXPECT_EQ(p, m.FirstPar->Next);
    EXPECT_EQ(i, 0);
    // Stepping back from index 0 of the second paragraph lands on the first paragraph's end at
    // index 2, not on its last character.
    ASSERT_TRUE(RteDecPos(p, l, i));
    EXPECT_EQ(p, m.FirstPar);
    EXPECT_EQ(i, 2);

    // Page-on-canvas needs twips; the rectangle printers refuse them.
    TRect r{0, 0, 10, 10};
    QImage img(10, 10, QImage::Format_RGB32);
    TCanvas c(&img, 96, 96);
    EXPECT_THROW(edit.PrintPageOnCanvas(&c, r, 0, TRtePrintPageMode{}), Exception);
    m.SetScreenResMode(rm1440);
    EXPECT_THROW(edit.Print_xywh(&c, 0, 0, 10, 10, 0, rteNormalPrint), Exception);
    // The canvas is released explicitly before img goes out of scope.
    c.Release();
}

} // namespace
} // namespace kx
