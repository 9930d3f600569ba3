#include "html/text/UrlSubs.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(UrlSubs, Combine) {
    struct TCase {
        const char* Base;
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"http://host/a/b/", "../c", "http://host/a/c"},
        {"http://host/a/b", "x.gif", "http://host/a/b/x.gif"},
        {"http://host/a/b/", "/root.css", "http://host/root.css"},
        {"http://host/a/", "//other/x", "http://other/x"},
        {"http://host", "/x", "http://host/x"},
        {"http://host/", "../../x", "http://host/x"},
        {"http://host/a/./b/", "./c", "http://host/a/b/c"},
        {"file:///home/u/", "../v/p.css", "file:///home/v/p.css"},
        {"docs/html", "i.gif", "docs/html/i.gif"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Combine(c.Base, c.Path), c.Expected) << c.Base << " + " << c.Path;
}

TEST(UrlSubs, BaseProtocolAndParts) {
    EXPECT_EQ(GetBase("http://host"), "http://host/");
    EXPECT_EQ(GetBase("http://host/a/b.html?x=/y"), "http://host/a/");
    EXPECT_EQ(GetBase("pages/x.html"), "pages/");
    EXPECT_TRUE(IsFullURL("http://x/y"));
    EXPECT_TRUE(IsFullURL("MAILTO:someone@example.org"));
    EXPECT_FALSE(IsFullURL("a/b://c"));
    EXPECT_FALSE(IsFullURL("img/a.gif"));
    EXPECT_EQ(GetProtocol("HTTPS://x/y?a://b"), "https");
    EXPECT_EQ(GetProtocol("x.html"), "");
    EXPECT_EQ(GetURLExtension("http://h/a.jpeg?x=1"), "jpeg");
    EXPECT_EQ(GetURLExtension("http://h/readme"), "");
    EXPECT_EQ(GetURLFilenameAndExt("http://h/dir/pic.png"), "pic.png");
    EXPECT_EQ(GetURLFilenameAndExt("pic.png"), "pic.png");
    EXPECT_EQ(Normalize("www.example.org"), "http://www.example.org/");
    EXPECT_EQ(Normalize("http://h/a/./b?q=./"), "http://h/a/b?q=./");
    EXPECT_EQ(DosToHtmlNoSharp("a#b#c"), "a%23b%23c");
}

TEST(UrlSubs, ParseURL) {
    struct TCase {
        const char* Url;
        const char* Proto;
        const char* User;
        const char* Password;
        const char* Host;
        const char* Port;
        const char* Path;
    } cases[] = {
        {"ftp://joe:secret@files.example.org:2121/pub/x", "ftp", "joe", "secret", "files.example.org", "2121",
         "/pub/x"},
        {"example.org", "", "", "", "example.org", "", ""},
        {"http://h:80", "http", "", "", "h", "80", ""},
        {"http://ann@h/p", "http", "ann", "", "h", "", "/p"},
        {"/local/page.html", "http", "", "", "", "", "/local/page.html"},
        {"mailto:me@there", "mailto", "me", "", "there", "", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const TCase& c : cases) {
        std::string proto = "?", user = "?", password = "?", host = "?", port = "?", path = "?";
        ParseURL(c.Url, proto, user, password, host, port, path);
        EXPECT_EQ(proto, c.Proto) << c.Url;
        EXPECT_EQ(user, c.User) << c.Url;
        EXPECT_EQ(password, c.Password) << c.Url;
        EXPECT_EQ(host, c.Host) << c.Url;
        EXPECT_EQ(port, c.Port) << c.Url;
        EXPECT_EQ(path, c.Path) << c.Url;
    }
}

TEST(UrlSubs, ExpandFilename) {
    EXPECT_EQ(HTMLExpandFilename("http://h/x.gif", "/srv", "", "/docs/p.html"), "http://h/x.gif");
    EXPECT_EQ(HTMLExpandFilename("file:///tmp/a%20b.gif", "", "", "/docs/p.html"), "/tmp/a b.gif");
    EXPECT_EQ(HTMLExpandFilename("/img/x.gif", "/srv/site", "", "/docs/p.html"), "/srv/site/img/x.gif");
    EXPECT_EQ(HTMLExpandFilename("img/../x.gif", "", "", "/docs/p.html"), "/docs/x.gif");
    EXPECT_EQ(HTMLExpandFilename("x.gif", "", "file:///base/dir/index.html", "/docs/p.html"),
              "/base/dir/x.gif");
    EXPECT_EQ(HTMLExpandFilename("img/x.gif", "", "DosPath", "/docs/p.html"), "img/x.gif");
}

} // namespace
} // namespace kx
