// The viewer's loads, layout passes and image lookup, the document root's copy and delayed
// images, background tiling and the bitmap printing helpers, all without a printer.
#include "html/viewer/HtmlViewer.h"
#include "../document/LayoutSupport.h"
#include "html/document/FontObj.h"
#include "html/document/HtmlForm.h"
#include "html/images/PrintBitmap.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/core/Exception.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <fstream>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Encodes a single-color image of w by h pixels as PNG bytes, for writing to files and streams.
std::string PngBytes(int w, int h, QRgb color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(HtmlViewer, LoadFromStreamAtItsEndLoadsTheWholeStreamAndKeepsTheTitle) {
    THTMLViewer viewer;
    TMemoryStream stream;
    const std::string html =
        "<html><head><title>Quarterly report</title></head><body><p>Hello</p></body></html>";
    stream.Write(html.data(), static_cast<int64_t>(html.size()));
    // After the write the stream's position is at its end; the load must still read the whole
    // stream.
    ASSERT_EQ(stream.Position(), static_cast<int64_t>(html.size()));
    viewer.LoadFromStream(stream, "");
    EXPECT_EQ(viewer.GetTitle(), "Quarterly report");
    EXPECT_EQ(viewer.DocumentSource(), html);
    // A load from a stream leaves no current file name.
    EXPECT_TRUE(viewer.GetCurrentFile().empty());
    EXPECT_GT(viewer.SectionList().Count(), 0);
    EXPECT_GT(viewer.DocHeight(), 0);

    // Loading a document without a title clears the title from the previous document.
    viewer.LoadFromString("<p>No title</p>");
    EXPECT_EQ(viewer.GetTitle(), "");
}

TEST(HtmlViewer, MetaRefreshFiresAfterTheLoad) {
    struct Case {
        std::string content;
        int delay; // -1: no event
        std::string url;
    };
    // Content "0; url=next.htm" gives a delay of 1, not 0. Content that starts with no number
    // ("abc") fires no event. A number on its own gives that delay and no URL.
    const Case cases[] = {{"0; url=next.htm", 1, "next.htm"}, {"abc", -1, ""}, {"5", 5, ""}};
    for (const auto& c : cases) {
        THTMLViewer viewer;
        int delay = -1;
        std::string url;
        bool titleKnown = false;
        viewer.OnMetaRefresh = [&](void*, int d, const std::string& u) {
            delay = d;
            url = u;
            // The title is checked inside the handler to show that the document had finished
            // loading when the event fired.
            titleKnown = viewer.GetTitle() == "T";
        };
        viewer.LoadFromString("<html><head><title>T</title><meta http-equiv=\"Refresh\" content=\"" +
                              c.content + "\"></head><body>x</body></html>");
        EXPECT_EQ(delay, c.delay) << c.content;
        EXPECT_EQ(url, c.url) << c.content;
        if (c.delay >= 0) {
            EXPECT_TRUE(titleKnown) << "the event comes once the document is complete";
        }
    }
}

TEST(HtmlViewer, PropertySettersClampTheirValues) {
    THTMLViewer viewer;
    // The print scale is kept between 0.25 and 4.0.
    const std::pair<double, double> scales[] = {{10, 4.0}, {0.1, 0.25}, {1.5, 1.5}};
    for (auto [in, out] : scales) {
        viewer.SetPrintScale(in);
        EXPECT_DOUBLE_EQ(viewer.PrintScale(), out);
    }
    // The image cache count is kept between 0 and 20.
    const std::pair<int, int> counts[] = {{-3, 0}, {50, 20}, {7, 7}};
    for (auto [in, out] : counts) {
        viewer.SetImageCacheCount(in);
        EXPECT_EQ(viewer.ImageCacheCount(), out);
    }
    // The server root is trimmed of spaces and of its trailing slash.
    viewer.SetServerRoot("  /srv/jobs/  ");
    EXPECT_EQ(viewer.ServerRoot(), "/srv/jobs");
}

TEST(HtmlViewer, ClearAndLoadsAreIgnoredWhileALoadRuns) {
    THTMLViewer viewer;
    // This handler runs while the load is still going, so its Clear and its second load are
    // ignored. The title of the first load remains.
    viewer.OnParseEnd = [&](QObject*) {
        viewer.Clear();
        viewer.LoadFromString("<title>Other</title>");
    };
    viewer.LoadFromString("<title>First</title><p>Body text</p>");
    EXPECT_EQ(viewer.GetTitle(), "First");
    EXPECT_GT(viewer.SectionList().Count(), 0);
    viewer.OnParseEnd = nullptr;
    // Once no load is running, Clear empties the title and the sections.
    viewer.Clear();
    EXPECT_EQ(viewer.GetTitle(), "");
    EXPECT_EQ(viewer.SectionList().Count(), 0);
}

TEST(HtmlViewer, ALongSourceIsLaidOutOnceWithRoomForTheBar) {
    // A tall document: the short source needs the bar and is laid out again; the long one once.
    for (const auto& [size, passes] : {std::pair{9999, 2}, std::pair{10000, 1}}) {
        THTMLViewer viewer;
        std::string html = "<p>";
        // Whole words are added until the size is reached, then the string is cut or padded with
        // spaces to exactly that size.
        while (html.size() < static_cast<std::size_t>(size))
            html += "word ";
        html.resize(static_cast<std::size_t>(size), ' ');
        viewer.LoadFromString(html);
        EXPECT_EQ(viewer.SectionList().CycleNumber, passes) << size;
        EXPECT_TRUE(viewer.VScrollBar->isVisibleTo(&viewer)) << size;
    }
}

TEST(HtmlViewer, ScrollToClampsAndThePositionSurvivesARelayout) {
    THTMLViewer viewer;
    viewer.resize(300, 200);
    std::string html;
    for (int i = 0; i < 60; ++i)
        html += "<p>Paragraph " + std::to_string(i) + "</p>";
    viewer.LoadFromString(html);
    const int range = viewer.GetScrollBarRange();
    ASSERT_GT(range, 0);
    // ScrollTo keeps the position between 0 and the scroll range.
    viewer.ScrollTo(range + 500);
    EXPECT_EQ(viewer.GetScrollPos(), range);
    viewer.ScrollTo(-20);
    EXPECT_EQ(viewer.GetScrollPos(), 0);
    viewer.ScrollTo(range / 2);
    // The upper 16 bits of the position give the section, one more than its index in PositionList,
    // so they are never 0 for a section. The lower 16 bits give the offset within it.
    const int pos = viewer.GetPosition();
    EXPECT_NE(pos >> 16, 0) << "encoded by section";
    viewer.SetPosition(pos);
    EXPECT_EQ(viewer.GetScrollPos(), range / 2);
}

TEST(HtmlViewer, ImagesShareOneCacheEntryAndAWaitingImageArrivesLater) {
    TempDir dir;
    {
        std::ofstream f(dir / "dot.png", std::ios::binary);
        f << PngBytes(8, 8, qRgb(255, 0, 0));
    }
    THTMLViewer viewer;
    viewer.SetServerRoot(dir.Path().string());
    int requests = 0;
    // A handler that leaves the stream nil: the root reads the file the name expands to.
    viewer.SetOnImageRequest([&](void*, const std::string&, TMemoryStream*& stream) {
        ++requests;
        stream = nullptr;
    });
    // Spaces are trimmed from the src before it is joined to the directory.
    viewer.SetOnExpandName(
        [&](void*, const std::string& src, std::string& result) { result = dir / TrimAscii(src); });
    // The two src values differ only in case and spaces. The handler is asked once and the bitmap
    // list holds one entry.
    viewer.LoadFromString("<img src=\"dot.png\"> <img src=\" DOT.PNG \">");
    EXPECT_EQ(requests, 1);
    ASSERT_NE(viewer.SectionList().BitmapList, nullptr);
    EXPECT_EQ(viewer.SectionList().BitmapList->Count(), 1);

    // Delayed: the handler asks for a later delivery, which then shows the picture.
    TMemoryStream data;
    const std::string png = PngBytes(40, 30, qRgb(0, 0, 255));
    data.Write(png.data(), static_cast<int64_t>(png.size()));
    viewer.SetOnExpandName(nullptr);
    // The handler hands back WaitStream(), which asks for the image to be delivered later. Until
    // then the image is listed as missing under its upper-case name.
    viewer.SetOnImageRequest(
        [&](void*, const std::string&, TMemoryStream*& stream) { stream = &WaitStream(); });
    viewer.LoadFromString("<img src=\"late.png\">");
    TSectionList& root = viewer.SectionList();
    EXPECT_TRUE(root.IsMissing("LATE.PNG"));
    // InsertImage delivers the data: the name is no longer missing and the picture enters the
    // bitmap list.
    EXPECT_TRUE(viewer.InsertImage("late.png", &data));
    EXPECT_FALSE(root.IsMissing("LATE.PNG"));
    EXPECT_GE(root.BitmapList->IndexOf("LATE.PNG"), 0);
}

TEST(HtmlViewer, ADocumentWithoutBackgroundNeverAsksForOne) {
    THTMLViewer viewer;
    int requests = 0;
    viewer.SetOnImageRequest([&](void*, const std::string&, TMemoryStream*& stream) {
        ++requests;
        stream = nullptr;
    });
    // A page with only a background color creates no background bitmap and never calls the image
    // handler.
    viewer.LoadFromString("<body bgcolor=\"#ffffff\"><p>plain</p></body>");
    EXPECT_EQ(viewer.SectionList().BackgroundBitmap, nullptr);
    EXPECT_EQ(requests, 0);
    int top = 0, index = 0;
    // An empty section list finds no section at any position.
    TSectionList empty;
    EXPECT_EQ(empty.FindSectionAtPosition(100, top, index), nullptr);
}

TEST(HtmlViewer, TheCopyForPrintingLaysOutApartFromTheScreenDocument) {
    THTMLViewer viewer;
    viewer.resize(400, 300);
    viewer.LoadFromString("<p>one two three four five six seven eight nine ten</p>");
    const int screenHeight = viewer.DocHeight();
    // The copy is marked IsCopy and shares the screen document's bitmap list instead of having its
    // own.
    TSectionList copy(viewer.SectionList());
    EXPECT_TRUE(copy.IsCopy);
    EXPECT_EQ(copy.BitmapList, viewer.SectionList().BitmapList);
    QImage image(50, 50, QImage::Format_RGB32);
    TCanvas canvas(&image, 96, 96);
    int sw = 0, curs = 0;
    // The narrow layout of the copy comes out taller than the screen layout, while the viewer's
    // own height stays the same.
    const int narrow = copy.DoLogic(canvas, 0, 40, 100, 0, sw, curs);
    EXPECT_GT(narrow, screenHeight);
    EXPECT_EQ(viewer.DocHeight(), screenHeight);
}

TEST(HtmlViewer, ABackgroundWithoutRepeatAtRightBottomIsDrawnOnceInTheCorner) {
    TempDir dir;
    {
        std::ofstream f(dir / "bg.png", std::ios::binary);
        f << PngBytes(10, 10, qRgb(0, 128, 0));
    }
    THTMLViewer viewer;
    viewer.SetOnExpandName([&](void*, const std::string& src, std::string& result) { result = dir / src; });
    // The 10-by-10 image is drawn once at the bottom right of the 100-by-80 area, covering x 90 to
    // 99 and y 70 to 79.
    viewer.LoadFromString("<body style=\"background: #ffffff url(bg.png) no-repeat right bottom\">x</body>");
    ASSERT_NE(viewer.SectionList().BackgroundBitmap, nullptr);
    QImage image(100, 80, QImage::Format_RGB32);
    {
        TCanvas canvas(&image, 96, 96);
        viewer.DoBackground1(canvas, 0, 100, 80, 80);
    }
    // The point inside the corner is the image's green. The points one pixel left of it and one
    // pixel above it, and a point far away, keep the white background.
    EXPECT_EQ(image.pixel(95, 75) & 0xFFFFFF, 0x008000u);
    EXPECT_EQ(image.pixel(89, 75) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(95, 69) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(PrintBitmap, TransparentPrintingDrawsOnlyWhereTheMaskIsNotWhite) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(4, 4);
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    picture.AssignImage(red);
    TBitmap mask;
    mask.SetPixelFormat(pf24bit);
    mask.SetSize(4, 4);
    QImage m(4, 4, QImage::Format_RGB32);
    m.fill(Qt::white);
    // Black pixels of the mask draw the picture; white pixels leave the page as it was.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            m.setPixel(x, y, qRgb(0, 0, 0)); // the left half is opaque
    mask.AssignImage(m);
    QImage page(40, 40, QImage::Format_RGB32);
    page.fill(qRgb(0, 0, 255));
    {
        TCanvas canvas(&page, 96, 96);
        // The 4-pixel picture is stretched over the 40-pixel area, so its opaque left half covers
        // x 0 to 19 of the page.
        PrintTransparentBitmap3(canvas, 0, 0, 40, 40, picture, mask, 0, 4);
    }
    EXPECT_EQ(page.pixel(5, 20) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(page.pixel(35, 20) & 0xFFFFFF, 0x0000FFu) << "the transparent half keeps what was there";

    TBitmap thin;
    thin.SetPixelFormat(pf24bit);
    thin.SetSize(1, 7);
    // The 1-pixel-wide bitmap comes back 100 pixels wide, and its height of 7 stays the same.
    const auto big = EnlargeBitmap(thin, 500, 3);
    EXPECT_EQ(big->Width(), 100);
    EXPECT_EQ(big->Height(), 7);
}

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// Pages on disk for the loads that go through files, history and anchors.
class HtmlViewerFiles : public ::testing::Test {
protected:
    // Writes a page with the given title, optional extra markup before the paragraphs and an "end"
    // anchor after them. It returns the file's full path.
    std::string Page(const std::string& name, const std::string& title, int paragraphs,
                     const std::string& extra = {}) {
        std::string html = "<html><head><title>" + title + "</title></head><body>" + extra;
        for (int i = 0; i < paragraphs; ++i)
            html += "<p>" + title + " paragraph " + std::to_string(i) + "</p>";
        html += "<p><a name=\"end\">The end</a></p></body></html>";
        WriteFileBytes(Dir.Path() / name, html);
        return Dir / name;
    }

    TempDir Dir;
    THTMLViewer Viewer;
};

TEST_F(HtmlViewerFiles, AnAnchorInTheNameScrollsToItAndAReloadKeepsThePosition) {
    Viewer.resize(300, 200);
    const std::string page = Page("long.htm", "Long", 60);
    // A "#end" suffix on the name scrolls to that anchor. The current file is stored without the
    // suffix.
    Viewer.LoadFromFile(page + "#end");
    const int atEnd = Viewer.GetScrollPos();
    EXPECT_GT(atEnd, 0) << "the anchor near the end is shown";
    EXPECT_EQ(Viewer.GetCurrentFile(), page);

    // Loading the file that is already shown keeps the scroll position.
    Viewer.ScrollTo(120);
    Viewer.LoadFromFile(page);
    EXPECT_EQ(Viewer.GetScrollPos(), 120) << "the same file again keeps its place";

    const std::string other = Page("other.htm", "Other", 60);
    // An anchor that the page does not have is ignored, and the page opens at the top.
    Viewer.LoadFromFile(other + "#nosuch");
    EXPECT_EQ(Viewer.GetScrollPos(), 0) << "an unknown anchor loads as without one";
}

TEST_F(HtmlViewerFiles, HistoryDropsTheOldestAndTheForwardEntriesAndRestoresPositions) {
    Viewer.resize(300, 200);
    Viewer.SetHistoryMaxCount(3);
    int changes = 0;
    Viewer.OnHistoryChange = [&](QObject*) { ++changes; };
    const std::string a = Page("a.htm", "A", 40), b = Page("b.htm", "B", 40), c = Page("c.htm", "C", 40),
                      d = Page("d.htm", "D", 40), e = Page("e.htm", "E", 40);
    Viewer.LoadFromFile(a);
    Viewer.LoadFromFile(b);
    // Scrolling b before leaving it saves that position in the history, and going back restores
    // it.
    Viewer.ScrollTo(100);
    Viewer.LoadFromFile(c);
    Viewer.LoadFromFile(d);
    auto names = [this] {
        std::vector<std::string> v;
        for (int i = 0; i < Viewer.History().Count(); ++i)
            v.push_back(Viewer.History()[i]);
        return v;
    };
    // The list has the newest entry first and holds at most 3 entries, so a is dropped. Each load
    // fires OnHistoryChange, 4 times in all.
    EXPECT_EQ(names(), (std::vector<std::string>{d, c, b})) << "the fourth navigation drops the oldest";
    // TitleHistory runs in parallel with History, so index 1 holds c's title.
    EXPECT_EQ(Viewer.TitleHistory()[1], "C");
    EXPECT_EQ(changes, 4);

    // Index 2 is b: the viewer loads it again with its title and its saved position.
    Viewer.SetHistoryIndex(2);
    EXPECT_EQ(Viewer.GetCurrentFile(), b);
    EXPECT_EQ(Viewer.GetTitle(), "B");
    EXPECT_EQ(Viewer.GetScrollPos(), 100) << "back to where b was left";

    // A new load while back at b drops the entries in front of it, d and c, and puts e at index 0.
    Viewer.LoadFromFile(e);
    EXPECT_EQ(names(), (std::vector<std::string>{e, b})) << "following a new link drops the forward entries";
    EXPECT_EQ(Viewer.HistoryIndex(), 0);

    // A file that is not there changes nothing.
    EXPECT_THROW(Viewer.LoadFromFile(Dir / "missing.htm"), EInOutError);
    EXPECT_EQ(Viewer.GetCurrentFile(), e);
    EXPECT_EQ(names(), (std::vector<std::string>{e, b}));
    try {
        Viewer.LoadFromFile(Dir / "missing.htm");
    } catch (const EInOutError& error) {
        EXPECT_EQ(std::string(error.what()), "Can't locate file: " + Dir / "missing.htm");
    }
}

TEST_F(HtmlViewerFiles, LinksToAnAnchorRecordOneEntryPerJumpAndColourVisitedLinks) {
    Viewer.resize(300, 200);
    Viewer.SetHistoryMaxCount(10);
    const std::string target = Page("target.htm", "Target", 2);
    const std::string page =
        Page("links.htm", "Links", 60, "<p><a href=\"target.htm\">far</a> <a href=\"#end\">down</a></p>");
    Viewer.LoadFromFile(page);
    // The link list holds the two links from the extra paragraph; neither has been visited yet.
    ASSERT_EQ(Viewer.GetLinkList().size(), 2u);
    EXPECT_FALSE(Viewer.GetLinkList()[0]->Visited);

    // A jump to an anchor in the same page adds one history entry. Repeating the jump to the same
    // place adds none.
    Viewer.SetHotSpot("#end", "");
    Viewer.UrlAction();
    EXPECT_GT(Viewer.GetScrollPos(), 0);
    EXPECT_EQ(Viewer.History().Count(), 2);
    Viewer.UrlAction(); // the same place again: nothing new
    EXPECT_EQ(Viewer.History().Count(), 2);
    // The jump is recorded in Visited as the file name with its anchor.
    EXPECT_EQ(Viewer.Visited()[0], page + "#end");

    // A handler that takes the link keeps the viewer where it is.
    Viewer.OnHotSpotClick = [](void*, const std::string&, bool& handled) { handled = true; };
    Viewer.SetHotSpot("target.htm", "");
    Viewer.UrlAction();
    EXPECT_EQ(Viewer.GetCurrentFile(), page);
    Viewer.OnHotSpotClick = nullptr;
    Viewer.UrlAction();
    EXPECT_EQ(Viewer.GetCurrentFile(), target);

    // Back on the first page, the link to the visited file shows as visited.
    Viewer.LoadFromFile(page);
    EXPECT_TRUE(Viewer.GetLinkList()[0]->Visited);
    Viewer.SetVisitedMaxCount(0);
    EXPECT_FALSE(Viewer.GetLinkList()[0]->Visited);
    EXPECT_EQ(Viewer.Visited().Count(), 0);
}

TEST_F(HtmlViewerFiles, AnImageFileBecomesADocumentOfOneImage) {
    const std::string picture = FixturePath("html/small.jpg");
    // An image file gives a document with no HTML source, with the image as its only bitmap.
    Viewer.LoadImageFile(picture);
    EXPECT_EQ(Viewer.CurrentFileType(), ImgType);
    EXPECT_TRUE(Viewer.DocumentSource().empty());
    EXPECT_EQ(Viewer.GetCurrentFile(), picture);
    ASSERT_NE(Viewer.SectionList().BitmapList, nullptr);
    EXPECT_EQ(Viewer.SectionList().BitmapList->Count(), 1) << "the picture was read";
    EXPECT_GT(Viewer.DocHeight(), 10);
}

TEST(HtmlViewer, FormSubmissionReachesTheHandlerFromTheMessageLoop) {
    THTMLViewer viewer;
    viewer.LoadFromString("<form action=\"go.cgi\" method=\"post\" target=\"main\">"
                          "<input type=hidden name=q value=x></form>");
    int calls = 0;
    std::string action, method, target, lines;
    viewer.SetOnFormSubmit([&](void* sender, const std::string& a, const std::string& t, const std::string&,
                               const std::string& m, std::unique_ptr<TStringList> results) {
        // The handler receives the viewer as its sender.
        EXPECT_EQ(sender, &viewer);
        ++calls;
        action = a;
        target = t;
        method = m;
        lines = results ? results->Text() : "";
    });
    ASSERT_EQ(viewer.SectionList().htmlFormList.Count(), 1);
    // SubmitTheForm takes the submit button's name=value pair. The handler is not called at once;
    // it runs when the event loop processes the posted event.
    viewer.SectionList().htmlFormList[0]->SubmitTheForm("go=Send");
    EXPECT_EQ(calls, 0) << "deferred until the click is done";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(action, "go.cgi");
    EXPECT_EQ(target, "main");
    EXPECT_EQ(method, "post");
    // The results list the hidden field first, then the button's pair.
    EXPECT_EQ(lines, "q=x\ngo=Send\n");

    // Removing the handler turns off form submission in the section list.
    viewer.SetOnFormSubmit(nullptr);
    EXPECT_FALSE(viewer.SectionList().SubmitForm) << "without a handler the forms do not submit";
}

TEST(HtmlViewer, ElementsAreFoundAndHiddenByTheirIds) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "dot.png", PngBytes(8, 8, qRgb(255, 0, 0)));
    THTMLViewer viewer;
    viewer.resize(400, 300);
    viewer.SetOnExpandName([&](void*, const std::string& src, std::string& result) { result = dir / src; });
    viewer.LoadFromString("<img id=pic src=\"dot.png\"><div id=box><p>one</p><p>two</p><p>three</p></div>"
                          "<p>after</p>");
    // An img id gives a control with an Image. An unknown id gives a control that tests as false.
    const TIDControl pic = viewer.GetIDControl("pic");
    EXPECT_NE(pic.Image, nullptr);
    EXPECT_FALSE(viewer.GetIDControl("nosuch"));

    EXPECT_TRUE(viewer.GetIDDisplay("box"));
    const int tall = viewer.DocHeight();
    // Hiding the block by its id takes effect only after Layout, which makes the document shorter.
    viewer.SetIDDisplay("box", false);
    viewer.Layout();
    EXPECT_FALSE(viewer.GetIDDisplay("box"));
    EXPECT_LT(viewer.DocHeight(), tall);
    // An id that is not on a block element reports false for display.
    EXPECT_FALSE(viewer.GetIDDisplay("pic")) << "not a block";
}

TEST(HtmlViewer, ScrollBarRequestsMoveByLinesPagesAndToTheEnds) {
    THTMLViewer viewer;
    viewer.resize(300, 200);
    std::string html;
    for (int i = 0; i < 80; ++i)
        html += "<p>Paragraph " + std::to_string(i) + "</p>";
    viewer.LoadFromString(html);
    const int range = viewer.GetScrollBarRange();
    const int page = viewer.VScrollBar->LargeChange;
    ASSERT_GT(range, 3 * page);
    // A page is the paint panel's height less 16, and a line is 16 pixels.
    ASSERT_EQ(page, viewer.PaintPanel->height() - 16);
    struct Step {
        int request, track, expected;
    };
    // Each step starts where the one before it ended. Line and page moves stop at 0 and at the
    // range, and a thumb track to -40 is raised to 0.
    const Step steps[] = {
        {SB_LINEDOWN, 0, 16},    {SB_PAGEDOWN, 0, 16 + page},  {SB_LINEUP, 0, page},    {SB_BOTTOM, 0, range},
        {SB_LINEDOWN, 0, range}, {SB_PAGEUP, 0, range - page}, {SB_THUMBTRACK, 50, 50}, {SB_TOP, 0, 0},
        {SB_LINEUP, 0, 0},       {SB_THUMBTRACK, -40, 0}};
    for (const Step& s : steps) {
        viewer.VScrollBar->CNVScroll(s.request, s.track);
        EXPECT_EQ(viewer.GetScrollPos(), s.expected) << s.request;
        // YOff always matches the scroll bar position.
        EXPECT_EQ(viewer.SectionList().YOff, s.expected) << s.request;
    }
}

TEST(HtmlViewer, TheVerticalBarComesWithTheFirstPixelBeyondTheControlAndStaysWithShowVScroll) {
    THTMLViewer viewer;
    viewer.resize(300, 200);
    viewer.FMarginHeight = 0;
    auto box = [](int height) {
        return "<body style=\"margin:0\"><div style=\"height:" + std::to_string(height) +
               "px\"></div></body>";
    };
    viewer.LoadFromString(box(100));
    // extra is what the layout adds to the box's height, so each box below gives a document
    // exactly 198 or 199 pixels tall.
    const int extra = viewer.DocHeight() - 100;
    // Exactly the available height (the control less its frame) needs no bar: the layout ends at
    // the full width, and the set-up agrees. One pixel more takes the bar and a narrower layout.
    for (const int over : {0, 1}) {
        // 198 is the 200-pixel control less 2 pixels of frame. A document of 198 pixels fits with
        // no bar and keeps the full 298-pixel panel width; 199 brings the bar and makes the panel
        // narrower by its width.
        viewer.LoadFromString(box(198 - extra + over));
        ASSERT_EQ(viewer.DocHeight(), 198 + over);
        EXPECT_EQ(viewer.VScrollBar->isVisibleTo(&viewer), over == 1) << over;
        EXPECT_EQ(viewer.PaintPanel->width(), 298 - (over ? viewer.ScrollBarWidth() : 0)) << over;
    }

    viewer.LoadFromString(box(50));
    EXPECT_FALSE(viewer.VScrollBar->isVisibleTo(&viewer));
    EXPECT_EQ(viewer.PaintPanel->width(), 298);
    // With htShowVScroll set, a short document keeps the bar visible but disabled.
    viewer.SetOptions(viewer.htOptions() | htOpt(htShowVScroll));
    viewer.Layout();
    EXPECT_TRUE(viewer.VScrollBar->isVisibleTo(&viewer)) << "kept visible";
    EXPECT_FALSE(viewer.VScrollBar->isEnabled()) << "but disabled";
}

TEST(HtmlViewer, TheEncodedPositionKeepsItsSectionAtTheTopAfterAWidthChange) {
    THTMLViewer viewer;
    viewer.resize(500, 200);
    std::string html;
    for (int i = 0; i < 40; ++i)
        html +=
            "<p>Paragraph " + std::to_string(i) + " with enough words to wrap when the view is narrow</p>";
    viewer.LoadFromString(html);
    viewer.ScrollTo(viewer.GetScrollBarRange() / 2 + 3);
    const int pos = viewer.GetPosition();
    // The upper half of the position is the section index plus one, and the lower 16 bits are the
    // pixel offset within that section.
    const int index = (pos >> 16) - 1;
    const int shift = pos & 0xFFFF;
    ASSERT_GE(index, 0);
    // Halving the width makes the paragraphs wrap, which moves every section to a new YDraw.
    viewer.resize(250, 200); // the lines wrap: every section moves down
    viewer.SetPosition(pos);
    const TSectionBase& section = *viewer.SectionList().PositionList[static_cast<std::size_t>(index)];
    // After SetPosition, the same section is at the top, moved by the same offset.
    EXPECT_EQ(viewer.GetScrollPos(), section.YDraw + shift);
}

TEST(HtmlViewer, TheFrameFollowsTheBorderStyle) {
    THTMLViewer viewer;
    // htSingle draws a box frame; htNone and htFocused draw no frame.
    const std::pair<THTMLBorderStyle, QFrame::Shape> cases[] = {
        {htSingle, QFrame::Box}, {htNone, QFrame::NoFrame}, {htFocused, QFrame::NoFrame}};
    for (auto [style, shape] : cases) {
        viewer.SetBorderStyle(style);
        EXPECT_EQ(viewer.BorderPanel->frameShape(), shape) << style;
    }
}

} // namespace
} // namespace kx::test
