// Head elements, style sheets, scripts, image maps and frame sets as the builder handles them.
#include "../document/BuilderSupport.h"
#include "html/document/Block.h"
#include "html/document/Section.h"
#include "html/parser/FrameViewerBase.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

// Finds the last text section in the body. It walks the body cell from its last child backward. A
// direct section wins at once; for a child block it looks only at that block's own last item. It
// expects the root's first item to be the body block.
const TSection* LastText(const TSectionList& root) {
    const auto* body = dynamic_cast<const TBlock*>(root[0]);
    const TCellBasic* cell = body->MyCell.get();
    for (int i = cell->Count() - 1; i >= 0; --i) {
        if (const auto* s = dynamic_cast<const TSection*>((*cell)[i]))
            return s;
        // A block whose last item is not a section, such as a list ending in a nested list, is
        // passed over, and the scan moves to earlier children.
        if (const auto* b = dynamic_cast<const TBlock*>((*cell)[i]); b && b->MyCell->Count() > 0)
            if (const auto* s = dynamic_cast<const TSection*>(b->MyCell->Last()))
                return s;
    }
    // Null when neither the body cell nor any direct child block ends in a section.
    return nullptr;
}

// Gives the colour of the first character of that section, or -1 when there is none; oh is only an
// output of GetFontAt that the tests ignore.
TColor TextColor(const TSectionList& root) {
    const TSection* s = LastText(root);
    int oh = 0;
    // The mask keeps the low 24 bits so the value compares equal to colour constants such as
    // clRed.
    return s ? s->Fonts.GetFontAt(0, oh)->Color() & 0xFFFFFF : -1;
}

// A content-type META with a charset changes how the bytes after it are decoded. A refresh META
// with the same content does not, so its byte stays one character. Every expected text ends in the
// blank that closes a section.
TEST(HtmlHeadParser, MetaContentTypeSwitchesTheDecoding) {
    struct TCase {
        std::string Html;
        std::u16string Text;
    } cases[] = {
        {"<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\xC0\xC1",
         u"\u0410\u0411 "},
        {"<meta http-equiv=content-type content=\"text/html; charset=utf-8\">\xD0\x90", u"\u0410 "},
        {"<meta http-equiv=refresh content=\"text/html; charset=windows-1251\">\xC0", u"\u00C0 "},
    };
    for (const TCase& c : cases) {
        TTestDocument d;
        int metas = 0;
        // The fourth argument is the META handler; it fires once for each META whatever its kind,
        // with the host as sender.
        d.Parse(c.Html, {}, {},
                [&](void* sender, const std::string&, const std::string&, const std::string&) {
                    EXPECT_EQ(sender, &d.Host);
                    ++metas;
                });
        EXPECT_EQ(metas, 1);
        ASSERT_NE(LastText(d.Root), nullptr);
        EXPECT_EQ(LastText(d.Root)->BuffS, c.Text) << c.Html;
    }
}

// ReadMetaRefresh succeeds only for a refresh http-equiv, in any case, whose content starts with a
// number. A delay of 0 comes back as 1. The address after "url=" keeps its case and inner blank.
TEST(HtmlHeadParser, MetaRefreshGivesDelayAndAddress) {
    struct TCase {
        const char* HttpEq;
        const char* Content;
        bool Found;
        int Delay;
        const char* Url;
    } cases[] = {
        {"refresh", "0; url=next.html", true, 1, "next.html"},
        {"Refresh", "5", true, 5, ""},
        {"refresh", "3;URL=A b", true, 3, "A b"},
        {"refresh", "soon", false, 0, ""},
        {"content-type", "0; url=x", false, 0, ""},
    };
    for (const TCase& c : cases) {
        int delay = 0;
        std::string url;
        EXPECT_EQ(ReadMetaRefresh(c.HttpEq, c.Content, delay, url), c.Found) << c.Content;
        // Delay and address are compared only when the META was accepted, since nothing is
        // promised for them otherwise.
        if (c.Found) {
            EXPECT_EQ(delay, c.Delay) << c.Content;
            EXPECT_EQ(url, c.Url) << c.Content;
        }
    }
}

// For a linked style sheet the stream request handler is asked first. When it hands back a stream,
// the rules come from that stream and no file is read.
TEST(HtmlHeadParser, LinkedStyleSheetsLoadThroughTheStreamRequestOrTheFile) {
    TTestDocument d;
    TMemoryStream sheet;
    const std::string css = "p { color: red }";
    sheet.Write(css.data(), static_cast<int64_t>(css.size()));
    std::vector<std::string> asked;
    // The handler answers only for site.css; for any other name it leaves the stream null.
    d.Host.OnhtStreamRequest = [&](void*, const std::string& src, TMemoryStream*& stream) {
        asked.push_back(src);
        stream = src == "site.css" ? &sheet : nullptr;
    };
    std::vector<std::string> links;
    auto onLink = [&](void*, const std::string& rel, const std::string& rev, const std::string& href) {
        links.push_back(rel + "|" + rev + "|" + href);
    };
    d.Parse("<link rel=StyleSheet href=site.css><p>x", {}, {}, {}, onLink);
    // Exactly one request, for the href as written.
    EXPECT_EQ(asked, std::vector<std::string>{"site.css"});
    EXPECT_EQ(TextColor(d.Root), clRed);

    // Without a stream the sheet is read from the file the name expands to; a missing one changes
    // nothing and raises nothing. The link event fires for every LINK.
    TempDir dir;
    // The handler is still set but answers null for local.css, so the sheet is read from a file
    // under this folder.
    d.Host.Folder = dir.Path().string();
    // A newline inside the rule must not stop it applying.
    WriteFileBytes(dir.Path() / "local.css", "p {\n color: #00ff00 }");
    d.Parse("<link rel=stylesheet href=local.css><p>x", {}, {}, {}, onLink);
    EXPECT_EQ(TextColor(d.Root), clLime);
    d.Parse("<link rel=stylesheet href=missing.css rev=made><p>x", {}, {}, {}, onLink);
    // The missing file leaves the default black text.
    EXPECT_EQ(TextColor(d.Root), clBlack);
    // One link event per parse, three in all.
    EXPECT_EQ(links.size(), 3u);
    // The event carries rel, rev and href in that order.
    EXPECT_EQ(links.back(), "stylesheet|made|missing.css");
}

// Only the last TITLE counts, with its run of blanks collapsed to one. BASE gives both the address
// and the target. The BGSOUND loop=forever comes out as 0, and no loop attribute as 1.
TEST(HtmlHeadParser, TitleBaseAndBackgroundSound) {
    TTestDocument d;
    std::vector<std::string> sounds;
    auto onSound = [&](void*, const std::string& src, int loop, bool terminate) {
        sounds.push_back(src + "|" + std::to_string(loop) + "|" + (terminate ? "t" : "f"));
    };
    // The third argument is the background sound handler.
    d.Parse("<title>One</title><title>Two  words</title><base href=\"http://h/d/\" target=top>"
            "<bgsound src=a.wav loop=forever><bgsound src=b.wav>",
            {}, onSound);
    EXPECT_EQ(d.Parser.Title, "Two words");
    EXPECT_EQ(d.Parser.Base, "http://h/d/");
    EXPECT_EQ(d.Parser.BaseTarget, "top");
    EXPECT_EQ(sounds, (std::vector<std::string>{"a.wav|0|f", "b.wav|1|f"}));
}

// With a script handler, script text ends at the first "</script>", even inside a string literal.
// In the second script the end tag split across two literals does not end it. LF becomes CRLF, and
// a bare "<" stays in the text. Name and language are empty when absent.
TEST(HtmlHeadParser, ScriptsEndAtTheirEndTag) {
    TTestDocument d;
    std::vector<std::string> scripts;
    d.Root.ScriptEvent = [&](void*, const std::string& name, const std::string& language,
                             const std::string& text) {
        scripts.push_back(name + "|" + language + "|" + text);
    };
    d.Parse("<script language=js name=n>var a = \"</script>\"; b\r\n</script> c"
            "<script>a = \"</scr\" + \"ipt>\";\nb < 2</script> d");
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], "n|js|var a = \"");
    EXPECT_EQ(scripts[1], "||a = \"</scr\" + \"ipt>\";\r\nb < 2");
    // The rest of the first script's line becomes page text. The stray end tag adds nothing, and
    // the CRLF collapses to one blank.
    EXPECT_EQ(d.Dump(), "body\n  text \"\"; b c d \"\n");

    // Without a handler a script wrapped in a comment is skipped as a comment.
    d.Root.ScriptEvent = nullptr;
    // With no handler, the "<!--" opens a comment, so the "</script>" inside it does not end
    // anything; everything up to the real end tag is dropped.
    d.Parse("<script><!-- document.write(\"</script>\") --></script>after");
    EXPECT_EQ(d.Dump(), "body\n  text \"after \"\n");
}

// A style element is a style sheet wherever it stands: its rules apply to what follows it, and
// none of its text is on the page.
TEST(HtmlHeadParser, StyleElementsAreStyleSheetsWhereverTheyStand) {
    // The rule for .y a only adds more text that must not leak; .x is the rule the check reads.
    const std::string style = "<style>.x { color: #ff0000 } .y a { color:red; }</style>";
    // Each @ stands for a copy of the style element. The places cover list items and the gaps
    // between them, a table row before its cell, inline text, headings, PRE, and two sheets in a
    // row.
    const char* places[] = {
        "<ul><li>One</li><li>@</li></ul>",
        "<ul><li>One</li>@<li>Two</li></ul>",
        "<ol><li>@<li>Two</ol>",
        "<dl><dt>Term<dd>@</dl>",
        "<table><tr><td>@</td></tr></table>",
        "<table><tr>@<td>x</table>",
        "<p>text @ more</p>",
        "<h2>Head @</h2>",
        "<pre>pre @</pre>",
        "<div>@</div>",
        "<blockquote>@</blockquote>",
        "@@",
    };
    for (const char* place : places) {
        std::string html = place;
        // The search restarts from the front each time; the style text holds no @, so the loop
        // ends.
        for (size_t at = html.find('@'); at != std::string::npos; at = html.find('@'))
            html.replace(at, 1, style);
        TTestDocument d;
        d.Parse(html + "<p class=x>RED</p>");
        const std::string dump = d.Dump();
        // Neither rule text nor a tag's ">" may show up anywhere in the dump.
        EXPECT_EQ(dump.find("color"), std::string::npos) << html << "\n" << dump;
        EXPECT_EQ(dump.find('>'), std::string::npos) << html << "\n" << dump;
        // The last section is the RED paragraph, and it must take .x's colour wherever the sheet
        // stood.
        EXPECT_EQ(TextColor(d.Root), 0x0000FF) << html;
    }
}

// Only the map named nav ends up in the list; the one holding only font tags and no AREA does not.
// The name is stored upper-cased, and text between areas is ignored.
TEST(HtmlHeadParser, ImageMapsAreRegisteredWhenTheyEnd) {
    TTestDocument d;
    d.Parse("<map name=nav><area shape=rect coords=\"0,0,9,9\" href=a>text<area shape=circle coords=20,20,5 "
            "href=c title=T></map><map name=broken><b><i><u><s></map>after");
    ASSERT_EQ(d.Root.MapList.Count(), 1);
    const TMapItem& map = *d.Root.MapList[0];
    EXPECT_EQ(map.MapName, "NAV");
    std::unique_ptr<TUrlTarget> target;
    std::string title;
    // (3,3) lies inside the 0..9 rectangle. (22,18) is about 2.8 from the circle's centre (20,20),
    // within radius 5, and gives that area's title. (50,50) is outside both.
    EXPECT_TRUE(map.GetURL(3, 3, target, title));
    EXPECT_EQ(target->Url, "a");
    EXPECT_TRUE(map.GetURL(22, 18, target, title));
    EXPECT_EQ(target->Url, "c");
    EXPECT_EQ(title, "T");
    EXPECT_FALSE(map.GetURL(50, 50, target, title));
}

// Records each frame viewer callback as a line of text. Frame sets are opaque handles shown as
// integers, so the nesting can be followed in the log.
class TRecordingFrameViewer : public TFrameViewerBase {
public:
    std::vector<std::string> Calls;
    int Sets = 0;
    void AddFrame(void* frameSet, TAttributeList& attributes, const std::string& path) override {
        const TAttribute* src = attributes.Find(SrcSy);
        Calls.push_back("frame " + Name(frameSet) + " " + (src ? src->Text : "") + " " + path);
    }
    void* CreateSubFrameSet(void* frameSet) override {
        Calls.push_back("sub " + Name(frameSet));
        // The first sub frame set is 101, the next 102, and so on, apart from the top handle 1.
        return reinterpret_cast<void*>(static_cast<std::intptr_t>(++Sets + 100));
    }
    void DoAttributes(void* frameSet, TAttributeList& attributes) override {
        Calls.push_back("attributes " + Name(frameSet) + " " + std::to_string(attributes.Count()));
    }
    void EndFrameSet(void* frameSet) override { Calls.push_back("end " + Name(frameSet)); }

private:
    static std::string Name(void* set) { return std::to_string(reinterpret_cast<std::intptr_t>(set)); }
};

// Expected order: the outer set's attributes, frame a with the page path, then the nested set as
// 101 with its own attributes, frame b, and its end before the outer end. The FRAME inside
// NOFRAMES reaches no callback.
TEST(HtmlHeadParser, FrameSetsReachTheFrameViewer) {
    TRecordingFrameViewer viewer;
    THtmlParser parser;
    void* top = reinterpret_cast<void*>(static_cast<std::intptr_t>(1));
    parser.FrameParseString(viewer, top, lsString, "page.html",
                            "<title>Frames</title><frameset cols=\"1,2\"><frame src=a><frameset rows=2>"
                            "<frame src=b></frameset><noframes><frame src=no></noframes></frameset>",
                            {});
    EXPECT_EQ(parser.Title, "Frames");
    EXPECT_EQ(viewer.Calls,
              (std::vector<std::string>{"attributes 1 1", "frame 1 a page.html", "sub 1", "attributes 101 1",
                                        "frame 101 b page.html", "end 101", "end 1"}));

    // The page counts as a frame page when FRAMESET follows only head content. Body text before
    // it, or an empty page, makes it not one.
    EXPECT_TRUE(parser.IsFrameString(lsString, "",
                                     "<html><head><title>t</title><meta name=a></head><frameset>", &viewer));
    EXPECT_FALSE(parser.IsFrameString(lsString, "", "<p>text<frameset>", &viewer));
    EXPECT_FALSE(parser.IsFrameString(lsString, "", "", &viewer));
}

} // namespace
} // namespace kx::test
