// The viewer's loads, layout passes and image lookup, the document root's copy and delayed
// images, background tiling and the bitmap printing helpers, all without a printer.
#include "html/HtmlViewer.h"
#include "LayoutSupport.h"
#include "html/HtmlDrawing.h"
#include "html/PrintBitmap.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <fstream>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Encodes a w by h picture of one colour as PNG bytes in memory, so tests can write image files or
// fill streams without fixtures on disk.
std::string PngBytes(int w, int h, QRgb color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// After Write the stream's position is at its end, as the ASSERT checks. DocumentSource equal to
// the whole html then shows the load read from the start and not from the position. A load from a
// stream sets no current file.
TEST(HtmlViewer, LoadFromStreamAtItsEndLoadsTheWholeStreamAndKeepsTheTitle) {
    THTMLViewer viewer;
    TMemoryStream stream;
    const std::string html =
        "<html><head><title>Quarterly report</title></head><body><p>Hello</p></body></html>";
    stream.Write(html.data(), static_cast<int64_t>(html.size()));
    ASSERT_EQ(stream.Position(), static_cast<int64_t>(html.size()));
    viewer.LoadFromStream(stream, "");
    EXPECT_EQ(viewer.GetTitle(), "Quarterly report");
    EXPECT_EQ(viewer.DocumentSource(), html);
    EXPECT_TRUE(viewer.GetCurrentFile().empty());
    EXPECT_GT(viewer.SectionList().Count(), 0);
    EXPECT_GT(viewer.DocHeight(), 0);

    // A second load replaces the title, and a document without a title element gives an empty one.
    viewer.LoadFromString("<p>No title</p>");
    EXPECT_EQ(viewer.GetTitle(), "");
}

TEST(HtmlViewer, MetaRefreshFiresAfterTheLoad) {
    struct Case {
        std::string content;
        int delay; // -1: no event
        std::string url;
    };
    // A zero delay is reported as 1, text that is no number gives no event, and a bare number
    // gives its delay with an empty url.
    const Case cases[] = {{"0; url=next.htm", 1, "next.htm"}, {"abc", -1, ""}, {"5", 5, ""}};
    for (const auto& c : cases) {
        THTMLViewer viewer;
        int delay = -1;
        std::string url;
        bool titleKnown = false;
        viewer.OnMetaRefresh = [&](void*, int d, const std::string& u) {
            delay = d;
            url = u;
            // Reading the title inside the handler shows whether the head had been parsed
            // completely when the event fired.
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

// The print scale is held in [0.25, 4.0], so 10 gives 4 and 0.1 gives 0.25. The cache count is
// held in [0, 20]. The server root loses surrounding spaces and its trailing slash.
TEST(HtmlViewer, PropertySettersClampTheirValues) {
    THTMLViewer viewer;
    const std::pair<double, double> scales[] = {{10, 4.0}, {0.1, 0.25}, {1.5, 1.5}};
    for (auto [in, out] : scales) {
        viewer.SetPrintScale(in);
        EXPECT_DOUBLE_EQ(viewer.PrintScale(), out);
    }
    const std::pair<int, int> counts[] = {{-3, 0}, {50, 20}, {7, 7}};
    for (auto [in, out] : counts) {
        viewer.SetImageCacheCount(in);
        EXPECT_EQ(viewer.ImageCacheCount(), out);
    }
    viewer.SetServerRoot("  /srv/jobs/  ");
    EXPECT_EQ(viewer.ServerRoot(), "/srv/jobs");
}

// The handler runs while the first load is still going, so its Clear and its nested load are both
// ignored and "First" stays.
TEST(HtmlViewer, ClearAndLoadsAreIgnoredWhileALoadRuns) {
    THTMLViewer viewer;
    viewer.OnParseEnd = [&](QObject*) {
        viewer.Clear();
        viewer.LoadFromString("<title>Other</title>");
    };
    viewer.LoadFromString("<title>First</title><p>Body text</p>");
    EXPECT_EQ(viewer.GetTitle(), "First");
    EXPECT_GT(viewer.SectionList().Count(), 0);
    // The handler is removed first; otherwise the handler would keep intercepting later loads.
    viewer.OnParseEnd = nullptr;
    viewer.Clear();
    EXPECT_EQ(viewer.GetTitle(), "");
    EXPECT_EQ(viewer.SectionList().Count(), 0);
}

// A 9999-byte source is laid out twice, because the first pass finds it needs the scroll bar. A
// source of 10000 bytes or more gets the bar's room up front and is laid out once. CycleNumber
// counts the passes.
TEST(HtmlViewer, ALongSourceIsLaidOutOnceWithRoomForTheBar) {
    // A tall document: the short source needs the bar and is laid out again; the long one once.
    for (const auto& [size, passes] : {std::pair{9999, 2}, std::pair{10000, 1}}) {
        THTMLViewer viewer;
        std::string html = "<p>";
        while (html.size() < static_cast<std::size_t>(size))
            html += "word ";
        // The loop can overshoot by up to four characters, so resize brings the source to exactly
        // the size under test.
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
    // ScrollTo clamps into [0, range], both past the end and below zero.
    viewer.ScrollTo(range + 500);
    EXPECT_EQ(viewer.GetScrollPos(), range);
    viewer.ScrollTo(-20);
    EXPECT_EQ(viewer.GetScrollPos(), 0);
    viewer.ScrollTo(range / 2);
    const int pos = viewer.GetPosition();
    // The position is encoded by section in its upper 16 bits. SetPosition can then restore the
    // same scroll offset even when the layout changes.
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
        // A stream left null makes the root read the file that OnExpandName produced.
        stream = nullptr;
    });
    viewer.SetOnExpandName(
        [&](void*, const std::string& src, std::string& result) { result = dir / TrimAscii(src); });
    // The second src differs only in spaces and case, and one request plus one cache entry show
    // both images share the entry. The key is the upper-cased name, as "LATE.PNG" below shows.
    viewer.LoadFromString("<img src=\"dot.png\"> <img src=\" DOT.PNG \">");
    EXPECT_EQ(requests, 1);
    ASSERT_NE(viewer.SectionList().BitmapList, nullptr);
    EXPECT_EQ(viewer.SectionList().BitmapList->Count(), 1);

    // Delayed: the handler asks for a later delivery, which then shows the picture.
    TMemoryStream data;
    const std::string png = PngBytes(40, 30, qRgb(0, 0, 255));
    data.Write(png.data(), static_cast<int64_t>(png.size()));
    viewer.SetOnExpandName(nullptr);
    viewer.SetOnImageRequest(
        [&](void*, const std::string&, TMemoryStream*& stream) { stream = &WaitStream(); });
    viewer.LoadFromString("<img src=\"late.png\">");
    TSectionList& root = viewer.SectionList();
    EXPECT_TRUE(root.IsMissing("LATE.PNG"));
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
    viewer.LoadFromString("<body bgcolor=\"#ffffff\"><p>plain</p></body>");
    EXPECT_EQ(viewer.SectionList().BackgroundBitmap, nullptr);
    EXPECT_EQ(requests, 0);
    int top = 0, index = 0;
    TSectionList empty;
    // A section list with no sections finds nothing at any position and returns null.
    EXPECT_EQ(empty.FindSectionAtPosition(100, top, index), nullptr);
}

TEST(HtmlViewer, TheCopyForPrintingLaysOutApartFromTheScreenDocument) {
    THTMLViewer viewer;
    viewer.resize(400, 300);
    viewer.LoadFromString("<p>one two three four five six seven eight nine ten</p>");
    const int screenHeight = viewer.DocHeight();
    // The copy shares the original's bitmap list pointer rather than owning one, and IsCopy marks
    // it.
    TSectionList copy(viewer.SectionList());
    EXPECT_TRUE(copy.IsCopy);
    EXPECT_EQ(copy.BitmapList, viewer.SectionList().BitmapList);
    QImage image(50, 50, QImage::Format_RGB32);
    TCanvas canvas(&image, 96, 96);
    int sw = 0, curs = 0;
    // Laying the copy out 40 pixels wide wraps the words into many more lines, so its height
    // exceeds the screen height. The viewer's own layout is left untouched.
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
    viewer.LoadFromString("<body style=\"background: #ffffff url(bg.png) no-repeat right bottom\">x</body>");
    ASSERT_NE(viewer.SectionList().BackgroundBitmap, nullptr);
    QImage image(100, 80, QImage::Format_RGB32);
    {
        TCanvas canvas(&image, 96, 96);
        // A 10 by 10 picture at right bottom of a 100 by 80 area covers x 90 to 99 and y 70 to 79.
        // So (95,75) is green, (89,75) and (95,69) lie just outside it, and (5,5) stays white
        // because nothing repeats.
        viewer.DoBackground1(canvas, 0, 100, 80, 80);
    }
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
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            m.setPixel(x, y, qRgb(0, 0, 0)); // the left half is opaque
    mask.AssignImage(m);
    QImage page(40, 40, QImage::Format_RGB32);
    page.fill(qRgb(0, 0, 255));
    {
        TCanvas canvas(&page, 96, 96);
        // The 4 by 4 picture is stretched over 40 by 40. The mask's black columns 0 and 1 become
        // page columns 0 to 19, which turn red, while white mask columns leave the blue.
        PrintTransparentBitmap3(canvas, 0, 0, 40, 40, picture, mask, 0, 4);
    }
    EXPECT_EQ(page.pixel(5, 20) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(page.pixel(35, 20) & 0xFFFFFF, 0x0000FFu) << "the transparent half keeps what was there";

    TBitmap thin;
    thin.SetPixelFormat(pf24bit);
    thin.SetSize(1, 7);
    // The 1 by 7 bitmap comes back 100 pixels wide with its 7 rows kept.
    const auto big = EnlargeBitmap(thin, 500, 3);
    EXPECT_EQ(big->Width(), 100);
    EXPECT_EQ(big->Height(), 7);
}

} // namespace
} // namespace kx::test
