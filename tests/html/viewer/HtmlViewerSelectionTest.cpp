// The viewer's search, selection interface and clipboard: matches found either way from the
// caret, and the "HTML Format" data whose header offsets point exactly at its parts.
#include "../document/LayoutSupport.h"
#include "html/viewer/HtmlViewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// The offset that a header line "name:00000123" gives.
int HeaderValue(const std::string& data, const std::string& name) {
    // Finds "name:" and reads the 8 digits after the colon as a decimal number;
    // "StartHTML:00000105" gives 105. A missing name records a failure and gives -1.
    const auto at = data.find(name + ":");
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? -1 : std::stoi(data.substr(at + name.size() + 1, 8));
}

TEST(HtmlViewerSelection, FindGoesOnAfterTheLastMatchAndBackBeforeIt) {
    THTMLViewer viewer;
    TFixedMeasure measure;
    viewer.SectionList().SetTextMeasure(&measure);
    viewer.resize(400, 300);
    viewer.LoadFromString("<p>Alpha beta ALPHA gamma alpha</p>");
    // Selection positions are counted in display positions, so each match offset in the text is
    // added to the position of the document's start.
    const int base = viewer.FindDisplayPos(0, false);
    // Ignoring case, "alpha" starts at 0, 11 and 23 in "Alpha beta ALPHA gamma alpha".
    const int matches[] = {0, 11, 23};
    for (int m : matches) {
        ASSERT_TRUE(viewer.Find(u"alpha", false)) << m;
        EXPECT_EQ(viewer.GetSelStart(), base + m);
        // A negative length means the selection runs back from the caret, so each forward Find
        // starts after the match it just found.
        EXPECT_EQ(viewer.GetSelLength(), -5) << "the caret is at the end of the match";
    }
    EXPECT_FALSE(viewer.Find(u"alpha", false)) << "no more after the last";
    // The first backward search starts with the caret at the end of the last match, so it finds
    // that same match again. From the caret at its start, the next backward search reaches the
    // match at 11.
    ASSERT_TRUE(viewer.FindEx(u"alpha", false, true));
    EXPECT_EQ(viewer.GetSelStart(), base + 23);
    ASSERT_TRUE(viewer.FindEx(u"alpha", false, true));
    EXPECT_EQ(viewer.GetSelStart(), base + 11) << "backwards from the caret at the start of the last match";
    EXPECT_EQ(viewer.GetSelLength(), 5) << "the caret is at the start";
    // The selected text keeps the document's own case.
    EXPECT_EQ(viewer.GetSelText(), u"ALPHA");
    viewer.SetSelStart(0);
    // With case matching on, the search from position 0 skips the lowercase and mixed-case
    // matches.
    EXPECT_TRUE(viewer.Find(u"ALPHA", true));
    EXPECT_EQ(viewer.GetSelStart(), base + 11) << "with matching case only the capitals";
    // An empty search string finds nothing.
    EXPECT_FALSE(viewer.Find(u"", false));
}

TEST(HtmlViewerSelection, TheHtmlClipboardHeaderPointsAtItsParts) {
    THTMLViewer viewer;
    // The default font name and size show up in the style block that the HTML clipboard data adds.
    viewer.DefFontName = "Arial";
    viewer.DefFontSize = 11;
    viewer.LoadFromString("<!DOCTYPE html><html><head><meta name=\"x\" content=\"y\"><title>T</title></head>"
                          "<body><p style=\"page-break-before: always\">Hello <b>bold</b> world</p>"
                          "<p>Next</p></body></html>");
    ASSERT_TRUE(viewer.Find(u"bold", false));
    viewer.CopyToClipboard();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "bold");
    const QByteArray bytes = mime->data(HtmlFormatMime);
    ASSERT_FALSE(bytes.isEmpty());
    // The trailing zero byte is checked here and then left out of data, so the offsets are
    // compared against the text alone.
    EXPECT_EQ(bytes.back(), '\0') << "the data ends with a zero byte";
    const std::string data(bytes.constData(), static_cast<std::size_t>(bytes.size() - 1));
    EXPECT_EQ(data.rfind("Version:1.0\r\n", 0), 0u);
    EXPECT_NE(data.find("\r\nSourceURL:unsaved:///ThtmlViewer.htm\r\n"), std::string::npos);
    const int startHtml = HeaderValue(data, "StartHTML");
    const int endHtml = HeaderValue(data, "EndHTML");
    const int startFragment = HeaderValue(data, "StartFragment");
    const int endFragment = HeaderValue(data, "EndFragment");
    // StartHTML points at the first byte of the markup.
    EXPECT_EQ(data.compare(static_cast<std::size_t>(startHtml), 9, "<!DOCTYPE"), 0);
    // EndHTML equals the length of the data without the zero byte.
    EXPECT_EQ(endHtml, static_cast<int>(data.size()));
    // StartFragment points just past the 20-character "<!--StartFragment-->" marker, and
    // EndFragment points at the 18-character "<!--EndFragment-->" marker.
    EXPECT_EQ(data.substr(static_cast<std::size_t>(startFragment) - 20, 20), "<!--StartFragment-->");
    EXPECT_EQ(data.compare(static_cast<std::size_t>(endFragment), 18, "<!--EndFragment-->"), 0);
    EXPECT_EQ(data.substr(static_cast<std::size_t>(startFragment),
                          static_cast<std::size_t>(endFragment - startFragment)),
              "bold")
        << "the tags after the selected text are dropped";
    // The copied markup has no meta tags and not the document's own doctype line. The "<!DOCTYPE"
    // that StartHTML points at is a different line.
    EXPECT_EQ(data.find("<meta"), std::string::npos);
    EXPECT_EQ(data.find("<!DOCTYPE html>"), std::string::npos);
    // The first letter of "page-break-before" is changed, so no "page-break-" text is left while
    // the rest of the name stays.
    EXPECT_NE(data.find("age-break-before"), std::string::npos);
    EXPECT_EQ(data.find("page-break-"), std::string::npos);
    EXPECT_NE(data.find("<style> body {font-size: 11pt; font-family: \"Arial\"; }</style><head>"),
              std::string::npos);

    // A selection that runs to the end of the document keeps its last text.
    viewer.SelectAll();
    // The same data is built again here without going through the clipboard, this time for the
    // whole document.
    const std::string all = viewer.HtmlClipboardData();
    const int from = HeaderValue(all, "StartFragment"), to = HeaderValue(all, "EndFragment");
    const std::string fragment =
        all.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    // The selection reaches the last paragraph, so the fragment ends with its text "Next".
    EXPECT_EQ(fragment.substr(fragment.size() - 4), "Next") << fragment;
    EXPECT_NE(fragment.find("Hello <b>bold</b> world"), std::string::npos) << fragment;
}

} // namespace
} // namespace kx::test
