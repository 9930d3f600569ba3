// The rich-text control on the print server's road: formats, the default font, margins, printing a
// control that never had a window, load failures, clearing and files.
#include "../print/PrintTestSupport.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/print/RtePrinterWrapper.h"

#include "richtext/model/store/RteReaderRegistry.h"

#include "richtext/model/store/TextHeader.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace kx {
namespace {

using test::TImageWrapper;

// Three paragraphs with a page break before "three", so the document prints on two pages and page
// 2 holds only "three".
const std::string Rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 one\\par two\\par\\page three\\par}";

// The document's characters as stored, paragraphs separated by a line feed.
std::u32string Text(TRteCustomRtfEdit& e) {
    // Reads the memo's paragraph list directly, taking Len characters from each line, so the
    // checks see the stored text whatever the save format is.
    std::u32string s;
    for (TParagraph* p = e.Memo()->FirstPar; p; p = p->Next) {
        for (TLine* l = p->FirstLine; l; l = l->Next)
            s.append(l->Chars.data(), std::size_t(l->Len));
        s += U'\n';
    }
    return s;
}

// ANSI keeps the RTF control words as text, while AUTO recognises the RTF and keeps only its
// content.
TEST(RteRichText, LoadFormatsDecideHowBytesAreRead) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString(Rtf);
    EXPECT_NE(Text(e).find(U"{\\rtf1"), std::u32string::npos) << "ANSI shows the source literally";
    e.SetLoadFormat("AUTO");
    e.SetAsString(Rtf);
    EXPECT_EQ(Text(e).find(U"rtf1"), std::u32string::npos);
    EXPECT_NE(Text(e).find(U"three"), std::u32string::npos);

    // An unknown reader class name is raised as ERteLoadError, with the name in its message.
    e.SetLoadFormat("TNoSuchReader");
    try {
        e.SetAsString("x");
        FAIL() << "an unknown reader class loads nothing";
    } catch (const ERteLoadError& ex) {
        EXPECT_EQ(ex.Message(), "Text-Reader class not found TNoSuchReader");
    }
}

TEST(RteRichText, EmptyStringClosesTheUpdateBracket) {
    TRteRichText e;
    e.SetAsString("abc");
    e.SetAsString("");
    EXPECT_TRUE(e.Memo()->Empty());
    EXPECT_TRUE(e.GetAsString().empty());
    // A bracket left open would keep the layout locked.
    EXPECT_FALSE(e.Memo()->LayoutLocked);
}

// A reader that gives up on every file, as a reader does on a damaged one.
class TFailingReader : public TRteCustomTextReader {
public:
    // Throws a plain Exception; the test expects the control to turn it into ERteLoadError.
    int Parse(TStream&, TParagraph*&) override { throw Exception("damaged"); }
};

TEST(RteRichText, AFailedLoadRaisesInsteadOfPassingForALoadedDocument) {
    // Registered under the name that is then passed to SetLoadFormat, so it is chosen like any
    // other reader.
    RteRegisterClass("TFailingReader", [] { return std::unique_ptr<TRtePersistent>(new TFailingReader()); });
    struct Case {
        const char* format;
        std::string bytes;
    };
    // A reader that gives up, and an RTF file cut off inside its groups.
    for (const Case& c : {Case{"TFailingReader", "anything"}, Case{"RTF", Rtf.substr(0, Rtf.size() / 2)},
                          Case{"AUTO", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 one\\par {\\b two"}}) {
        // A fresh control for each case: the failing reader, RTF cut at half its length, and an
        // AUTO document whose last group never closes; both load paths must throw, leave the
        // layout unlocked, and let a later ANSI load succeed.
        TRteRichText e;
        e.SetLoadFormat(c.format);
        TStringStream s(c.bytes);
        EXPECT_THROW(e.LoadFromStream(s), ERteLoadError) << c.format;
        EXPECT_THROW(e.SetAsString(c.bytes), ERteLoadError) << c.format;
        EXPECT_FALSE(e.Memo()->LayoutLocked) << "the update bracket closes on the error";
        e.SetLoadFormat("ANSI");
        e.SetAsString("whole");
        EXPECT_NE(Text(e).find(U"whole"), std::u32string::npos) << "the control loads again";
    }
}

TEST(RteRichText, DefaultFontAppliesToTextLoadedAsAnsi) {
    TRteRichText e;
    // Cleared and set to rich-text memory format with ANSI loading, so the loaded text can only
    // take its font name and size from the default font.
    e.Clear();
    e.SetMemoryFormat(fmRichText);
    e.SetLoadFormat("ANSI");
    TRteFont& f = e.GetDefaultFont();
    f.SetName("Courier New");
    f.SetSize(9);
    e.SetAsString("plain text line\r\n");
    // The attribute's Font field is an index into the header's FontNames.
    const TTextHeader& h = *e.GetHeader();
    TParagraph* p = e.GetFirstPar();
    ASSERT_TRUE(p && p->FirstLine && !p->FirstLine->Attrs.empty());
    const TAttr& a = p->FirstLine->Attrs[0];
    EXPECT_EQ(a.Size, 9);
    EXPECT_EQ(h.FontNames[a.Font], "Courier New");
}

TEST(RteRichText, ServerRoadPrintsEveryPageWithoutAWindowAndHonoursLateMargins) {
    TImageWrapper w;
    // The print wrapper is a global; the test swaps in an image wrapper that counts pages and
    // keeps the title, and puts the old pointer back at the end.
    TRtePrinterWrapper* saved = RteTPrinterWrapper;
    RteTPrinterWrapper = &w;
    TRteRichText e;
    e.Clear();
    e.SetLoadFormat("RTF");
    TStringStream s(Rtf);
    e.LoadFromStream(s);
    e.SetResizing(100);
    // No window exists yet, and Print has to create one, as the next check shows.
    EXPECT_FALSE(e.HandleAllocated());
    e.GetPrintEngine()->PrintTitle = "job";
    e.Print();
    EXPECT_TRUE(e.HandleAllocated());
    // Two pages because of the \page in Rtf.
    EXPECT_EQ(w.Pages, 2);
    EXPECT_EQ(w.Title, "job");

    // Margins set after loading: top and bottom so large that each line needs its own page.
    TTextHeader& h = *e.GetHeader();
    // Top and bottom margins of 7700 each, 15400 in all, set after loading, must still take effect
    // on the next print.
    h.SetTopMargin(7700);
    h.SetBottomMargin(7700);
    e.Print();
    EXPECT_GT(w.Pages, 2);
    RteTPrinterWrapper = saved;
}

// A file in a collection folder may give any page, margin and table measures: documents at the ends
// of int still print, on pages of at most 600 cm.
TEST(RteRichText, ServerRoadPrintsDocumentsWithMeasuresAtTheEndsOfInt) {
    TImageWrapper w;
    TRtePrinterWrapper* saved = RteTPrinterWrapper;
    RteTPrinterWrapper = &w;
    // Values at INT_MIN and INT_MAX for paper size, margins, table edges, row offsets and cell
    // edges.
    const char* const documents[] = {
        R"({\rtf1\paperw2147483647\paperh2147483647\margl-2147483648\margr2147483647 a\par})",
        R"({\rtf1\margl-100\margr-100\margt-2147483648\margb2147483647 a\par})",
        R"({\rtf1\paperw2147483647\margl-2147483648\margr-2147483648{\*\kxtable\tblleft-2147483648)"
        R"(\tblright2147483647 T}\trowd\trleft2147483647\trgaph2147483647\cellx2147483647)"
        R"(\cellx-2147483648\intbl a\cell b\cell\row x\par})",
    };
    for (const char* rtf : documents) {
        TRteRichText e;
        e.SetLoadFormat("RTF");
        TStringStream s(rtf);
        e.LoadFromStream(s);
        // LayoutWidth must stay within 340000, whatever the source asks for.
        EXPECT_LE(e.GetHeader()->LayoutWidth, 340000) << rtf;
        // Pages is reset for each document, so each one has to produce at least one page on its
        // own.
        w.Pages = 0;
        e.Print();
        EXPECT_GE(w.Pages, 1) << rtf;
    }
    RteTPrinterWrapper = saved;
}

TEST(RteRichText, ClearLeavesAnUnmodifiedEmptyDocumentAndLoadsAnExistingTemplate) {
    QTemporaryDir dir;
    const std::string tpl = dir.filePath("t.txt").toStdString();
    TRteRichText e;
    // A template that does not exist: Clear then leaves the document empty.
    e.TemplateFileName = dir.filePath("missing.txt").toStdString();
    e.SetAsString("abc");
    int events = 0;
    // The handler is attached after SetAsString, so it can count only what Clear changes.
    e.OnChangeModified = [&](TComponent*) { ++events; };
    e.Clear();
    EXPECT_TRUE(e.Memo()->Empty());
    EXPECT_FALSE(e.Modified());
    EXPECT_EQ(events, 0) << "the reset after clearing is not reported";
    e.OnChangeModified = nullptr;
    EXPECT_EQ(e.GetLastFilename(), "");

    // Now the template exists: Clear loads it, records its name as the last file name and still
    // leaves the document unmodified.
    std::ofstream(tpl) << "template text";
    e.TemplateFileName = tpl;
    e.Clear();
    EXPECT_NE(Text(e).find(U"template text"), std::u32string::npos);
    EXPECT_EQ(e.GetLastFilename(), tpl);
    EXPECT_FALSE(e.Modified());

    // Streams leave the last file name as it was.
    TStringStream s("more");
    e.LoadFromStream(s);
    EXPECT_EQ(e.GetLastFilename(), tpl);
}

TEST(RteRichText, DroppedTextFileReplacesTheDocument) {
    QTemporaryDir dir;
    const std::string name = dir.filePath("drop.TXT").toStdString();
    std::ofstream(name) << "dropped";
    TRteRichText e;
    e.SetAsString("old text");
    // With AcceptFiles off the drop is ignored and the old text stays.
    e.DropFile(name);
    EXPECT_NE(Text(e).find(U"old"), std::u32string::npos) << "AcceptFiles is off";
    e.AcceptFiles = true;
    bool asked = false;
    // The handler receives the dropped name and sets proceed to true, after which the file
    // replaces the whole document.
    e.OnDropFile = [&](TComponent*, const std::string& f, bool& proceed) {
        asked = f == name;
        proceed = true;
    };
    e.DropFile(name);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Text(e).find(U"old"), std::u32string::npos);
    EXPECT_NE(Text(e).find(U"dropped"), std::u32string::npos);
}

TEST(RteRichText, SelTextBufRefusedChangesNothing) {
    TRteRichText e;
    e.SetAsString("keep");
    e.SetReadOnly(true);
    // Read-only makes SetSelTextBuf fail: the memo's LastError holds 4 and none of the text goes
    // in.
    e.SetSelTextBuf("inserted");
    EXPECT_EQ(e.Memo()->LastError, 4);
    EXPECT_EQ(Text(e).find(U"inserted"), std::u32string::npos);
}

TEST(RteRichText, EditBoxModesExcludeEachOther) {
    TRteRichText e;
    // Both modes are requested, but only rteemLimitTextHeight remains.
    e.SetEditBoxModes({rteemLimitTextHeight, rteemCheckTextFlow});
    EXPECT_TRUE(e.EditBoxModes().Has(rteemLimitTextHeight));
    EXPECT_FALSE(e.EditBoxModes().Has(rteemCheckTextFlow));
}

TEST(RteRichText, ViewSettingsAreBoundedAndOnlyChangesAct) {
    TRteRichText e;
    int zoomEvents = 0;
    e.OnChangeZooming = [&](TComponent*) { ++zoomEvents; };
    struct Case {
        int set, zoom, resize;
    };
    // 0 and -5 give 100, 3 is raised to 10 and 250 is kept; zoom starts at 100, so the first two
    // cases change nothing and raise no event.
    for (const Case& c : {Case{0, 100, 100}, Case{-5, 100, 100}, Case{3, 10, 10}, Case{250, 250, 250}}) {
        e.SetZooming(c.set);
        e.SetResizing(c.set);
        EXPECT_EQ(e.Zooming(), c.zoom) << c.set;
        EXPECT_EQ(e.Resizing(), c.resize) << c.set;
    }
    EXPECT_EQ(zoomEvents, 2) << "only the changes to 10 and 250 are reported";

    e.SetLayoutMode(rtelayFullLayout);
    EXPECT_TRUE(e.Memo()->LayoutMargins.Has(rtemaHeader));
    // 77 is no layout mode, so the mode falls back to rtelayNormal and the layout margins are
    // emptied.
    e.SetLayoutMode(TRteLayoutMode(77));
    EXPECT_EQ(e.LayoutMode(), rtelayNormal);
    EXPECT_TRUE(e.Memo()->LayoutMargins.Empty());

    // PageGap becomes twice the offset, 141 × 2 = 282, while YOffset reads back 141.
    e.SetYOffset(141);
    EXPECT_EQ(e.GetHeader()->PageGap, 282);
    EXPECT_EQ(e.YOffset(), 141);

    // Nested update brackets: only the outermost end lets the engine lay out again.
    e.BeginUpdate();
    e.BeginUpdate();
    e.EndUpdate();
    EXPECT_TRUE(e.Memo()->LayoutLocked);
    e.EndUpdate();
    EXPECT_FALSE(e.Memo()->LayoutLocked);
}

TEST(RteRichText, CursorPositions) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("first\r\nsecond\r\n");
    // Negative positions are clamped to 0.
    e.SetCPPosition(-5);
    EXPECT_EQ(e.GetCPPosition(), 0);
    EXPECT_EQ(e.GetPositionOf(1, 2), 8) << "line 1 starts after 'first' and its paragraph end";
    EXPECT_EQ(e.GetPositionOf(99, 0), -1);
    // Position 6 is the first character of "second".
    e.SetCPPosition(6);
    EXPECT_EQ(e.GetCPPar(), U"second");
    e.SetCPosInPar(1000);
    EXPECT_EQ(e.GetCPosInPar(), 6) << "clipped to the end of the paragraph";
    // Column -1 yields 6, the length of "second", which is also the longest paragraph.
    e.SetCursorCol(-1);
    EXPECT_EQ(e.GetCursorCol(), 6);
    EXPECT_EQ(e.GetMaxParLength(), 6);
}

TEST(RteRichText, HeaderAndFooterTexts) {
    TRteRichText e, source;
    source.SetAsString("page top");
    EXPECT_FALSE(e.CheckForHeader(rteraOnAllPages));
    // Copies the source memo's text into e's header; e's body stays empty, yet IsEmpty is false
    // once there is a header.
    e.AssignToHeader(source.Memo());
    EXPECT_TRUE(e.CheckForHeader(rteraOnAllPages));
    EXPECT_FALSE(e.CheckForFooter(rteraOnAllPages));
    EXPECT_FALSE(e.IsEmpty());

    // With the footer as the working text the same call throws Exception; switching back to
    // rteBody lets ClearHeaderFooter remove the header.
    e.SetWorkOnText(rteFooter);
    try {
        e.AssignToHeader(source.Memo());
        FAIL() << "only while the body is edited";
    } catch (const Exception& ex) {
        EXPECT_EQ(ex.Message(), "Currently not editing the text body!");
    }
    e.SetWorkOnText(rteBody);
    e.ClearHeaderFooter();
    EXPECT_FALSE(e.CheckForHeader(rteraOnAllPages));
}

TEST(RteRichText, SelectionStringsWorkOnTheSelectionAndKeepTheRest) {
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetSaveFormat("ANSI");
    e.SetAsString("alpha beta gamma");
    // The text writer ends what it writes with a zero byte.
    auto text = [&] { return std::string(e.GetAsString().c_str()); };
    EXPECT_EQ(e.GetSelectionAsString(), "") << "nothing selected";
    // Position 6 and length 4 select "beta" in "alpha beta gamma".
    e.SetSelPosLen(6, 4);
    EXPECT_EQ(std::string(e.GetSelectionAsString().c_str()), "beta");
    // A zero length clears the selection, so the next string goes in at the cursor instead of
    // replacing anything.
    e.SetSelPosLen(0, 0);
    e.SetCPPosition(6);
    e.SetSelectionAsString("NEW ");
    EXPECT_EQ(text(), "alpha NEW beta gamma") << "goes in at the cursor";
    e.SetSelPosLen(0, 5);
    e.SetSelTextBuf("OMEGA");
    EXPECT_EQ(text(), "OMEGA NEW beta gamma") << "replaces the selection";
    // LoadFromBuffer takes an explicit byte count, here the 6 bytes of "buffer".
    e.LoadFromBuffer("buffer", 6);
    EXPECT_EQ(text(), "buffer");

    e.SetLoadFormat("RTF");
    e.SetAsString(Rtf);
    std::string page;
    // Page 2 holds only the paragraph after \page, so "three" starts the result; page 9 does not
    // exist.
    ASSERT_TRUE(e.GetPagesAsString(2, 2, page, "ANSI"));
    EXPECT_EQ(page.find("three"), 0u) << "the page's own paragraphs";
    EXPECT_EQ(page.find("one"), std::string::npos);
    EXPECT_FALSE(e.GetPagesAsString(9, 9, page, "ANSI")) << "no paragraphs on that page";
}

} // namespace
} // namespace kx
