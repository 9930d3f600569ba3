// The editor control's tables and tab stops, font and style numbers, the spelling walk of an
// outside checker, and lines drawn onto another canvas in chunks.
#include "../layout/RecordingCanvas.h"

#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/TextHeader.h"

#include "platform/core/StringList.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::TRecordingDevice;

// Counts the changes the control reports.
struct TChangeCount {
    int Changes = 0;
    explicit TChangeCount(TRteCustomRtfEdit& e) {
        e.OnChange = [this](TComponent*) { ++Changes; };
    }
};

TEST(RteEditTables, ATableIsMadeOutsideTablesOnly) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("before");
    TChangeCount count(e);
    const int widths[] = {50, 205};
    e.CreateTable(2, 2, widths, true);
    TRteRTFTextInput& m = *e.Memo();
    TParagraph* cell = m.FirstPar;
    ASSERT_TRUE(cell->Props.Has(paprIsTable));
    EXPECT_EQ(m.GetTableRowCount(cell), 2);
    EXPECT_EQ(m.GetTableColCount(cell), 2);
    EXPECT_TRUE(cell->Border.Kind.Has(BLBox));
    EXPECT_EQ(count.Changes, 1);

    // Inside the table nothing more is made; refused, nothing at all.
    const int pars = m.GetParCount();
    e.SetCPPosition(0);
    e.CreateTable(3, 3, nullptr, false);
    EXPECT_EQ(m.GetParCount(), pars);
    e.SetReadOnly(true);
    e.SetCPPosition(0xFFFFFF);
    e.CreateTable(3, 3, nullptr, false);
    EXPECT_EQ(m.GetParCount(), pars);
    EXPECT_EQ(count.Changes, 2);

    // The extended table takes its border colour and distance from the paragraph it is made of.
    e.SetReadOnly(false);
    e.CreateExtTable(1, 2, nullptr, true, 567, 0, 3);
    TParagraph* last = m.GetParagraph(pars - 1);
    ASSERT_TRUE(last->Props.Has(paprIsTable));
    EXPECT_EQ(last->Border.ColorLeft, 3);
    EXPECT_EQ(last->Border.Space, 10);
}

TEST(RteEditTables, TabStopsInsideTheTextWidthOnly) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("a\tb");
    TChangeCount count(e);
    TRteRTFTextInput& m = *e.Memo();
    TTextHeader& h = *m.Header();
    EXPECT_TRUE(e.SetTabPos(1440, tkRight, 0));
    ASSERT_NE(m.FirstPar->Tabs, 0u);
    const int slot = h.FindMatchingTab(1440, tkRight, m.FirstPar->Tabs);
    EXPECT_GE(slot, 0);

    // Beyond the text width nothing changes, but the change is still reported.
    const TTabSet before = m.FirstPar->Tabs;
    EXPECT_FALSE(e.SetTabPos(h.GetPageWidth() * 2, tkLeft, 0));
    EXPECT_EQ(m.FirstPar->Tabs, before);
    EXPECT_EQ(count.Changes, 2);

    // tkAll takes every stop off the paragraph.
    EXPECT_TRUE(e.SetTabPos(0, tkAll, 0));
    EXPECT_EQ(m.FirstPar->Tabs, 0u);
}

TEST(RteEditTables, FontAndStyleNumbers) {
    TRteRichText e;
    const int arial = e.GetFontNr("Arial");
    EXPECT_EQ(e.GetFontNr("arial"), arial);
    EXPECT_EQ(e.GetFontName(arial), "Arial");
    EXPECT_EQ(e.GetFontName(100), "");
    EXPECT_EQ(e.GetFontName(-1), "");

    const int heading = e.GetStyleNrForName("Heading 1");
    EXPECT_GT(heading, 0);
    EXPECT_EQ(e.GetStyleNrForName("HEADING 1"), heading) << "names are compared without case";
    EXPECT_EQ(e.GetStyleNrForName("Body"), heading + 1);
    EXPECT_EQ(e.GetStyleNameForNr(heading), "heading 1");
    EXPECT_EQ(e.GetStyleNameForNr(0), "");
    EXPECT_EQ(e.GetStyleNameForNr(heading + 2), "");

    TStringList names;
    e.NewTable("Prices", 16, 0, 0);
    e.GetCellNames(names);
    EXPECT_EQ(names.Count(), 0);
}

TEST(RteEditSpell, TheWalkGivesEveryWordSelectsAndReplacesIt) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("Ths is  fine\r\nsecnd line");
    e.Spell_FromStart();
    std::vector<std::u32string> words;
    std::u32string w;
    while (e.Spell_GetNextWord(w))
        words.push_back(w);
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(words, (std::vector<std::u32string>{U"Ths", U"is", U"fine", U"secnd", U"line"}));

    // The checker replaces a misspelled word and the walk goes on after it.
    e.Spell_FromStart();
    ASSERT_TRUE(e.Spell_GetNextWord(w));
    e.Spell_ReplaceWord(U"This");
    ASSERT_TRUE(e.Spell_GetNextWord(w));
    EXPECT_EQ(w, U"is");
    EXPECT_EQ(e.GetTextBuf().substr(0, 4), U"This");

    // A selected word is typed over, and the next search starts at the cursor.
    while (e.Spell_GetNextWord(w) && w != U"secnd") {
    }
    int x = 0, y = 0;
    e.Spell_SelectWordXY(x, y);
    EXPECT_EQ(e.GetSelText(), U"secnd");
    EXPECT_GT(y, 0);
    EXPECT_EQ(e.Spell_TopPosition(), y);
    e.Spell_ReplaceWord(U"second");
    ASSERT_TRUE(e.Spell_GetNextWord(w));
    EXPECT_EQ(w, U"line");
    EXPECT_EQ(e.GetTextBuf(), U"This is  fine\r\nsecond line");
}

// A twips control of 31 lines (more than its window shows) drawn in chunks onto a recording
// canvas.
class RteEditDraw : public ::testing::Test {
protected:
    RteEditDraw() {
        E.SetScreenResMode(rm1440);
        E.SetLoadFormat("ANSI");
        std::string text;
        for (int i = 0; i < 30; ++i)
            text += "line" + std::to_string(i) + "\r\n";
        text += "last";
        E.SetAsString(text);
    }
    // The texts drawn by one call, and its result.
    int Draw(int start, int end, int height, std::vector<std::string>& texts) {
        TRecordingDevice device(600, 800);
        TCanvas canvas(&device, 96, 96);
        const int result = E.Draw(canvas, 720, 1440, start, end, height);
        canvas.Release();
        for (const TRecordingDevice::TTextRun& run : device.TextRuns())
            if (!run.Text.trimmed().isEmpty())
                texts.push_back(run.Text.trimmed().toStdString());
        return result;
    }
    TRteRichText E;
};

TEST_F(RteEditDraw, ChunksByHeightContinueWhereTheyStopped) {
    const int lineHeight = E.Memo()->FirstPar->FirstLine->Height;
    ASSERT_GT(lineHeight, 0);
    std::vector<std::string> first, second;
    // Four lines fit the height.
    const int next = Draw(0, 0, 4 * lineHeight + lineHeight / 2, first);
    EXPECT_EQ(next, 4);
    EXPECT_EQ(first, (std::vector<std::string>{"line0", "line1", "line2", "line3"}));
    EXPECT_EQ(E.DrawHeight(), 4 * lineHeight);
    EXPECT_EQ(Draw(next, 0, 0, second), 0) << "the rest reaches the end";
    ASSERT_EQ(second.size(), 27u);
    EXPECT_EQ(second.front(), "line4");
    EXPECT_EQ(second.back(), "last");

    // An end index stops before it; a start beyond the text draws nothing.
    std::vector<std::string> some, none;
    EXPECT_EQ(Draw(2, 5, 0, some), 5);
    EXPECT_EQ(some, (std::vector<std::string>{"line2", "line3", "line4"}));
    EXPECT_EQ(Draw(30, 0, 0, none), 0) << "the last line";
    EXPECT_EQ(Draw(31, 0, 0, none), -1);
    EXPECT_EQ(Draw(-1, 0, 0, none), -1);

    // The engine is as it was.
    EXPECT_TRUE(E.Memo()->TwipsMode);
    EXPECT_FALSE(E.Memo()->Printing);
    EXPECT_GT(E.DrawWidth(), 0);
}

TEST_F(RteEditDraw, TheFirstLineLandsAtTheGivenPlace) {
    TRecordingDevice device(600, 800);
    TCanvas canvas(&device, 96, 96);
    E.Draw(canvas, 720, 1440, 0, 1, 0);
    canvas.Release();
    const std::vector<TRecordingDevice::TTextRun> runs = device.TextRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Text.trimmed(), "line0");
    // Half an inch from the left, an inch from the top (96 dpi), the base line below that.
    EXPECT_NEAR(runs[0].X, 48, 2);
    EXPECT_GT(runs[0].Y, 96);
    EXPECT_LT(runs[0].Y, 96 + 30);
}

TEST(RteEditDrawModes, OnlyATwipsEngineDrawsElsewhere) {
    TRteRichText e;
    e.SetName("Memo1");
    e.SetAsString("x");
    QImage image(10, 10, QImage::Format_RGB32);
    TCanvas canvas(&image, 96, 96);
    try {
        e.Draw(canvas, 0, 0, 0);
        FAIL() << "a pixel engine cannot draw elsewhere";
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), "Wrong ScreenResMode in object Memo1");
    }
    EXPECT_EQ(e.GetCompatibleFontSize(12), -(12 * 1440 / e.Memo()->ScreenPPI));
    e.SetCompatibleFontSize(canvas, 12);
    EXPECT_EQ(canvas.Font.Height(), e.GetCompatibleFontSize(12));
    canvas.Release();
}

} // namespace
} // namespace kx
