#include "html/text/HtmlUtil.h"

#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"
#include "html/text/HtmlCharsets.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kx {
namespace {

TCharCollection Collect(const std::string& bytes, int firstIndex) {
    TCharCollection c;
    for (size_t i = 0; i < bytes.size(); ++i)
        c.Add(bytes[i], firstIndex + int(i));
    return c;
}

TEST(TokenObj, AddStringKeepsSourceIndexes) {
    struct TCase {
        int CodePage;
        std::string Bytes;
        std::u16string Text;
        std::vector<int> Indexes;
    } cases[] = {
        {65001,
         "A\xC3\xA9"
         "B",
         u"A\u00e9B",
         {10, 11, 13}},
        {932,
         "\x88\x9F"
         "A",
         u"\u4e9c"
         "A",
         {10, 12}},
        {1252, "a\x96z", u"a\u2013z", {10, 11, 12}},
        {65001, "\xF0\x9F\x98\x80!", u"\U0001F600!", {10, 10, 14}},
        {65001, "\xE9t\xE9", u"\u00e9t\u00e9", {10, 11, 12}}, // not UTF-8: byte-wise Windows-1252
    };
    for (const TCase& c : cases) {
        TokenObj t;
        t.AddString(Collect(c.Bytes, 10), c.CodePage);
        EXPECT_EQ(t.GetString(), c.Text) << c.CodePage;
        ASSERT_EQ(t.Count(), int(c.Indexes.size()));
        for (int i = 0; i < t.Count(); ++i)
            EXPECT_EQ(t.Index(i), c.Indexes[size_t(i)]) << c.CodePage << " unit " << i;
    }
}

TEST(TokenObj, EditingKeepsCacheAndIndexesInStep) {
    TokenObj t;
    for (int i = 0; i < 700; ++i) // grows past its first capacity
        t.AddUnicodeChar(char16_t(u'a' + i % 26), i);
    EXPECT_EQ(t.GetString().size(), 700u);
    t.Remove(1);
    t.Replace(1, u'Z');
    EXPECT_EQ(t.GetString().substr(0, 3), u"Zcd");
    EXPECT_EQ(t.Index(0), 1);
    TokenObj u;
    u.AddUnicodeChar(u'!', 5000);
    t.Concat(u);
    EXPECT_EQ(t.Count(), 700);
    EXPECT_EQ(t.GetString().back(), u'!');
    EXPECT_EQ(t.Index(699), 5000);
    t.Clear();
    EXPECT_EQ(t.GetString(), u"");
}

TEST(AttributeList, LookupsAndStyle) {
    TAttributeList list;
    list.Add(std::make_unique<TAttribute>(ClassSy, 0, "CLASS", "Note"));
    list.Add(std::make_unique<TAttribute>(IDSy, 0, "ID", "Main"));
    list.Add(std::make_unique<TAttribute>(TitleSy, 0, "TITLE", "Hello There"));
    list.Add(std::make_unique<TAttribute>(StyleSy, 0, "STYLE", "color: red; margin-left: 2px"));
    EXPECT_EQ(list.GetClass(), "note");
    EXPECT_EQ(list.GetID(), "main");
    EXPECT_EQ(list.GetID(), "main");
    EXPECT_EQ(list.GetTitle(), "Hello There");
    TProperties* style = list.GetStyle();
    ASSERT_TRUE(style);
    EXPECT_EQ(style->Props[Color].Int(), 0x0000FF);
    EXPECT_EQ(style->Props[MarginLeft].Text(), "2px");
    EXPECT_EQ(list.CreateStringList()->Strings(0), "CLASS=Note");
    list.Clear();
    EXPECT_EQ(list.GetID(), "");
    EXPECT_EQ(list.GetStyle(), nullptr);
}

TEST(UrlTarget, EveryAssignGivesANewIdentity) {
    TUrlTarget a, b;
    a.Assign("x.html", "_top");
    b.Assign("y.html", "");
    EXPECT_NE(a.LinkId, b.LinkId);
    b.Copy(a);
    EXPECT_EQ(b.LinkId, a.LinkId);
    EXPECT_EQ(b.Target, "_top");
    b.Clear();
    EXPECT_EQ(b.LinkId, 0);
    EXPECT_EQ(b.Url, "");
}

class TFakeRoot : public TChPosRoot {
public:
    int FindDocPos(int sourcePos, bool) override { return sourcePos * 2; }
    bool CursorToXY(TCanvas*, int cursor, int& x, int& y) override {
        x = 0;
        y = cursor + 1;
        return true;
    }
};

class TFixedObject : public TIDObject {
public:
    int GetYPosition() override { return 42; }
};

TEST(IDNameList, LastDefinitionWins) {
    TFakeRoot root;
    TIDNameList list(&root);
    list.AddChPosObject("Anchor", 10);
    list.AddChPosObject("ANCHOR", 20);
    TFixedObject block;
    list.AddObject("other", &block);
    ASSERT_EQ(list.Count(), 2);
    const int i = list.IndexOf("anchor");
    ASSERT_GE(i, 0);
    EXPECT_EQ(list.Objects(i)->GetYPosition(), 41);
    list.AddObject("anchor", &block); // replaces (and frees) the position object
    EXPECT_EQ(list.Objects(list.IndexOf("anchor"))->GetYPosition(), 42);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

class TDummyGraphic : public TGraphic {
public:
    explicit TDummyGraphic(int* alive) : FAlive(alive) { ++*FAlive; }
    ~TDummyGraphic() override { --*FAlive; }
    const char* ClassName() const override { return "TDummyGraphic"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return nullptr; }
    int Width() const override { return 1; }
    int Height() const override { return 1; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    bool Empty() const override { return false; }
    void Draw(TCanvas&, const TRect&) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}

private:
    int* FAlive;
};

TEST(StringBitmapList, AgesAndPurges) {
    int alive = 0;
    TStringBitmapList cache;
    auto add = [&](const char* name) {
        cache.AddObject(
            name, std::make_unique<TBitmapItem>(std::make_unique<TDummyGraphic>(&alive), nullptr, NotTransp));
    };
    add("B.GIF");
    add("A.GIF");
    EXPECT_EQ(cache.Strings(0), "A.GIF");
    cache.DecUsage("A.GIF");
    cache.DecUsage("B.GIF");
    cache.IncUsage("B.GIF"); // B is in use
    for (int i = 0; i < 5; ++i)
        cache.BumpAndCheck();
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(cache.Strings(0), "B.GIF");
    cache.DecUsage("B.GIF");
    cache.PurgeCache();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(alive, 0);
}

TEST(IndentManager, FloatsCutIntoTheEdges) {
    IndentManagerBasic im;
    im.Reset(10, 500);
    EXPECT_EQ(im.LeftIndent(0), 10);
    EXPECT_EQ(im.RightSide(0), 500);
    im.UpdateTable(0, 110, 50, JustifyType::Left);   // a left float 100 wide, 50 high
    im.UpdateTable(20, 60, 100, JustifyType::Right); // a right float 60 wide from y 20
    EXPECT_EQ(im.LeftIndent(10), 110);
    EXPECT_EQ(im.LeftIndent(50), 10);
    EXPECT_EQ(im.RightSide(30), 440);
    EXPECT_EQ(im.ImageBottom(), 120);
    int cl = 0, cr = 0;
    im.GetClearY(cl, cr);
    EXPECT_EQ(cl, 51);
    EXPECT_EQ(cr, 121);
    EXPECT_EQ(im.GetNextWiderY(10), 50);
    EXPECT_EQ(im.GetNextWiderY(60), 120);
    EXPECT_EQ(im.GetNextWiderY(200), 200);
    // Records of another owner are not seen.
    int owner = 0;
    im.CurrentID = &owner;
    const int i = im.SetLeftIndent(300, 0);
    EXPECT_EQ(im.LeftIndent(60), 310);
    im.CurrentID = nullptr;
    EXPECT_EQ(im.LeftIndent(60), 10);
    im.FreeLeftIndentRec(i);
    im.Clear();
    EXPECT_EQ(im.ImageBottom(), 0);
}

TEST(TextMeasure, FitTextAndWrapText) {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image, 96, 96);
    canvas.Font.SetName("Courier New");
    canvas.Font.SetHeight(-16);
    const std::u16string s = u"abcdefghij";
    const int w5 = GetXExtent(canvas, s.data(), 5);
    ASSERT_GT(w5, 0);
    int extent = 0;
    EXPECT_EQ(FitText(canvas, s.data(), 10, w5, extent), 5);
    EXPECT_EQ(extent, w5);
    EXPECT_EQ(FitText(canvas, s.data(), 3, 1000, extent), 3);
    EXPECT_EQ(FitText(canvas, s.data(), 10, 0, extent), 0);
    EXPECT_EQ(extent, 0);

    canvas.Font.SetColor(clBlack);
    WrapText(canvas, 0, 0, 200, 100, u"one two three four five six seven eight nine ten");
    canvas.Release();
    int dark = 0;
    for (int y = 40; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0); // the text went onto more than two lines
}

TEST(FileNames, HtmlToDosAndServerRoot) {
    struct TCase {
        const char* Name;
        const char* Root;
        const char* Expected;
    } cases[] = {
        {"a%20b.html", "", "a b.html"},
        {"%41b", "", "%41b"},
        {"x%2541", "", "xA"}, // a decoded "%" starts another escape
        {"file:///home/u/p%20q.gif", "", "/home/u/p q.gif"},
        {"FILE://server/x.gif", "", "server/x.gif"},
        {"/img/a.gif", "/srv/www", "/srv/www/img/a.gif"},
        {"/img/a.gif", "/srv/www/", "/srv/www/img/a.gif"},
        {"/../../etc/passwd", "/srv/www", "/srv/www/etc/passwd"},
        {"  img/a.gif ", "/srv/www", "img/a.gif"},
        {"//host/a.gif", "/srv/www", "//host/a.gif"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HTMLServerToDos(c.Name, c.Root), c.Expected) << c.Name;
}

TEST(WideHelpers, TrimCaseAndPositions) {
    EXPECT_EQ(WideTrim(u" \t\r\n\x01 "), u"");
    EXPECT_EQ(WideTrim(u" a b\t"), u"a b");
    EXPECT_EQ(WidePos(u"b", u"abc"), 2);
    EXPECT_EQ(WidePos(u"x", u"abc"), 0);
    EXPECT_EQ(WideUpperCase1(u"stra\u00dfe \u00e9"), u"STRASSE \u00c9");
    EXPECT_TRUE(WideSameText1(u"\u00c9t\u00e9", u"\u00e9T\u00c9"));
    EXPECT_FALSE(WideSameStr1(u"a", u"A"));
    EXPECT_EQ(WideStringToMultibyte(1252, u"\u20ac\u4e00"), "\x80?");
    EXPECT_EQ(MultibyteToWideString(1251, "\xcf"), u"\u041f");
}

} // namespace
} // namespace kx
