// Inline images: the picture found through the root's image lookup, sizes from attributes and the
// picture, the placeholder and error pictures with their alternative text, link boxes, delayed and
// replaced pictures, hover frames of ACTIVE GIFs, hit tests, copies and float indents.
#include "html/document/ImageObj.h"
#include "../images/ImageTestSupport.h"
#include "html/document/FontObj.h"
#include "html/document/IndentManager.h"
#include "html/document/SectionList.h"
#include "html/images/AnimatedGif.h"
#include "html/styles/HtmlDrawing.h"
#include "html/styles/StyleValues.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kx {
namespace {

// A root whose image lookup serves the pictures it was given, by upper-cased name.
class TTestImageRoot : public TSectionList {
public:
    explicit TTestImageRoot(THtmlHost* host = nullptr) : TSectionList(host) {}
    // Checks that the key is the trimmed, upper-cased name and counts each lookup; a key served
    // before reports fromCache, a delayed key sets delay and returns null, an unknown key returns
    // null, and the mask is always null.
    TGraphic* GetTheBitmap(const std::string& bmName, const std::string& key, Transparency&, TBitmap*& aMask,
                           bool& fromCache, bool& delay) override {
        ++Lookups;
        EXPECT_EQ(key, UpperAscii(TrimAscii(bmName)));
        aMask = nullptr;
        fromCache = !Served.insert(key).second;
        delay = Delayed.count(key) > 0;
        const auto it = Pictures.find(key);
        return delay || it == Pictures.end() ? nullptr : it->second.get();
    }
    // Requests decides whether the root reports an image request handler.
    bool ImageRequestAssigned() const override { return Requests; }
    void EnableAnimationTimer() override { ++TimerStarts; }
    bool LinkDrawnAssigned() const override { return true; }
    // Links drawn are always reported; each keeps "url|target" and its rectangle.
    void LinkDrawn(const std::string& url, const std::string& target, const TRect& aRect) override {
        Links.push_back(url + "|" + target);
        LinkRects.push_back(aRect);
    }

    // Owns the served pictures; images point into it, and the tests declare them after the root so
    // they go first.
    std::map<std::string, std::unique_ptr<TGraphic>> Pictures;
    std::set<std::string> Delayed;
    std::set<std::string> Served;
    bool Requests = false;
    int Lookups = 0;
    int TimerStarts = 0;
    std::vector<std::string> Links;
    std::vector<TRect> LinkRects;
};

// A bitmap of one colour, green by default, which the pixel checks below look for.
std::unique_ptr<TBitmap> Picture(int w, int h, QRgb color = qRgb(0, 128, 0)) {
    auto bitmap = std::make_unique<TBitmap>();
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    bitmap->SetSize(w, h);
    bitmap->AssignImage(image);
    return bitmap;
}

// A GIF of the given number of frames, each filled with another colour index (i % 4), read back
// from memory; the result may be null, which a test asserts against.
std::unique_ptr<htmlgif::TGIFImage> Gif(int frames) {
    std::string bytes = test::GifHeader(2, 2, 4) + test::GifLoop(0);
    for (int i = 0; i < frames; ++i)
        bytes += test::GifControl(1, 10, false, 0) +
                 test::GifImage(0, 0, 2, 2, std::vector<std::uint8_t>(4, std::uint8_t(i % 4)), 2);
    bytes += ";";
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    s.SetPosition(0);
    bool nonAnimated = false;
    return htmlgif::CreateAGifFromStream(nonAnimated, s);
}

struct TAttr {
    Symb Sym;
    std::string Text;
};

// The number of each attribute is atoi of its text, so "50%" gives 50 and "x" or "" give 0; the
// text is kept as it is.
std::unique_ptr<TImageObj> Img(TSectionList* root, const std::vector<TAttr>& attrs, int pos = 0) {
    TAttributeList l;
    for (const TAttr& a : attrs)
        l.Add(std::make_unique<TAttribute>(a.Sym, std::atoi(a.Text.c_str()), "", a.Text));
    return std::make_unique<TImageObj>(root, pos, l);
}

// A 400 x 200 white surface; InkIn counts non-white pixels over [x1, x2) x [y1, y2), alpha masked
// off.
struct TCanvasFixture {
    QImage Surface{400, 200, QImage::Format_RGB32};
    TCanvas Canvas{&Surface, 96, 96};
    TCanvasFixture() { Surface.fill(qRgb(255, 255, 255)); }
    int InkIn(int x1, int y1, int x2, int y2) const {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                n += (Surface.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
};

// Sources name their pictures whatever the case and the blanks around them; a picture written into
// the page is named by all of it, in a short key.
TEST(ImageObj, CacheKeysOfShortAndLongSources) {
    EXPECT_EQ(ImageCacheKey(" pics/a.png\r\n"), "PICS/A.PNG");
    // A 3 MB data source: its key stays under 400 characters, ignores case and blanks around it,
    // and changes with the last character, the length or a cut.
    const std::string data = "data:image/png;base64," + std::string(3000000, 'q');
    const std::string key = ImageCacheKey(data + "a");
    EXPECT_LT(key.size(), 400u);
    EXPECT_EQ(key, ImageCacheKey("  DATA:IMAGE/PNG;BASE64," + std::string(3000000, 'Q') + "A\n"));
    EXPECT_NE(key, ImageCacheKey(data + "b"));
    EXPECT_NE(key, ImageCacheKey(data + "ab"));
    EXPECT_NE(key, ImageCacheKey(data.substr(0, 1500) + "a"));
}

// AW and AH are the space available, W and H the expected size, Known whether the size is final.
TEST(ImageObj, SizesFromAttributesAndPicture) {
    const struct {
        std::vector<TAttr> Attrs;
        int AW, AH, W, H;
        bool Known;
    } cases[] = {
        {{{WidthSy, "50%"}}, 400, 300, 200, 50, false}, // proportional height
        {{{HeightSy, "20"}}, 400, 300, 80, 20, true},   // proportional width of a 40 x 10 picture
        {{{WidthSy, "20"}}, 400, 300, 20, 5, true},
        {{{WidthSy, "30"}, {HeightSy, "7"}}, 400, 300, 30, 7, true},
        {{}, 400, 300, 40, 10, true},
        {{{HeightSy, "50%"}}, 400, 100, 200, 50, false},
        {{{WidthSy, "50%"}, {HeightSy, "25%"}}, 400, 200, 200, 50, false},
        {{{WidthSy, "50%"}, {HeightSy, "12"}}, 400, 200, 200, 12, false},
        {{{WidthSy, "150%"}}, 400, 300, 40, 10, true}, // out of range: ignored
    };
    TCanvasFixture f;
    for (const auto& c : cases) {
        TTestImageRoot root;
        root.Pictures["PIC.PNG"] = Picture(40, 10);
        std::vector<TAttr> attrs = c.Attrs;
        attrs.push_back({SrcSy, "pic.png"});
        auto img = Img(&root, attrs);
        img->DrawLogic(&root, f.Canvas, nullptr, c.AW, c.AH);
        SCOPED_TRACE(c.W);
        // The image uses the root's picture itself.
        EXPECT_EQ(img->Image, root.Pictures["PIC.PNG"].get());
        EXPECT_EQ(img->ObjWidth, c.W);
        EXPECT_EQ(img->ObjHeight, c.H);
        EXPECT_EQ(img->ImageWidth, c.W);
        EXPECT_EQ(img->ImageKnown, c.Known);
    }
    // Percentages follow the space on every pass; the lookup runs once.
    TTestImageRoot root;
    root.Pictures["PIC.PNG"] = Picture(40, 10);
    auto img = Img(&root, {{SrcSy, "pic.png"}, {WidthSy, "50%"}});
    img->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
    // The second pass has 100 available: 50% is 50, and 50 / 4 = 12.5 is cut to 12.
    img->DrawLogic(&root, f.Canvas, nullptr, 100, 300);
    EXPECT_EQ(img->ObjWidth, 50);
    EXPECT_EQ(img->ObjHeight, 12);
    EXPECT_EQ(root.Lookups, 1);
}

TEST(ImageObj, MissingPictureShowsErrorIconAndAltText) {
    TCanvasFixture f;
    TTestImageRoot root;
    auto img = Img(&root, {{SrcSy, "gone.png"}, {AltSy, "Photo"}});
    // No picture of that name: the error picture with LLCorner transparency and room for an icon
    // and the alternative text.
    img->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
    EXPECT_EQ(img->Image, &ErrorBitMap());
    EXPECT_EQ(img->Transparent, LLCorner);
    EXPECT_FALSE(img->ImageKnown);
    EXPECT_GE(img->ObjHeight, 24);
    EXPECT_GT(img->ObjWidth, 24 + 2 + 10);
    // Drawn at x 10, the icon covers 14 to 30 and the text begins past 34.
    img->Draw(f.Canvas, 10, 0, img->ObjHeight, nullptr);
    EXPECT_EQ(img->DrawXX, 10);
    EXPECT_EQ(img->DrawYY, 0);
    EXPECT_GT(f.InkIn(14, 4, 30, 20), 100);                                   // the icon at offset 4
    EXPECT_GT(f.InkIn(34, 2, 10 + img->ObjWidth - 2, img->ObjHeight - 1), 5); // the text from 24 in
    EXPECT_GT(f.InkIn(10, 0, 11, img->ObjHeight), img->ObjHeight / 2);        // the sunken frame

    // A root without an image lookup gives the error picture too; a box below 24 x 24 shows no icon.
    TSectionList plain;
    auto small = Img(&plain, {{SrcSy, "x.png"}, {WidthSy, "10"}, {HeightSy, "10"}});
    small->DrawLogic(&plain, f.Canvas, nullptr, 400, 300);
    EXPECT_EQ(small->Image, &ErrorBitMap());
    EXPECT_EQ(small->ObjWidth, 10);
    EXPECT_TRUE(small->ImageKnown);
    TCanvasFixture g;
    small->Draw(g.Canvas, 100, 50, 60, nullptr);
    EXPECT_EQ(g.InkIn(104, 54, 108, 58), 0); // inside the frame
}

TEST(ImageObj, LinkBoxAndReportedLinks) {
    TCanvasFixture f;
    TTestImageRoot root;
    root.Pictures["PIC.PNG"] = Picture(40, 10);
    // A link font in red with a URL and target.
    TFontObj link(nullptr, nullptr, 0);
    link.UrlTarget.Assign("http://x/", "_top");
    link.TheFont->SetColor(clRed);

    // In a link the picture gets a 1-pixel box on each side: 42 x 12, with the picture at x 21.
    auto boxed = Img(&root, {{SrcSy, "pic.png"}});
    boxed->DrawLogic(&root, f.Canvas, &link, 400, 300);
    EXPECT_TRUE(boxed->HasBlueBox);
    EXPECT_EQ(boxed->ImageWidth, 42);
    EXPECT_EQ(boxed->ImageHeight, 12);
    // The box's bottom is at 40, so its top is 40 - 12 = 28; (20, 30) is on the box's left edge.
    boxed->Draw(f.Canvas, 20, 0, 40, &link);
    EXPECT_EQ(boxed->DrawXX, 21);
    EXPECT_EQ(f.Surface.pixel(20, 30), qRgb(255, 0, 0)); // the box in the link's colour
    EXPECT_EQ(f.Surface.pixel(25, 33), qRgb(0, 128, 0)); // the picture inside it

    // BORDER=0 leaves the box out and the 40-pixel width.
    auto bare = Img(&root, {{SrcSy, "pic.png"}, {BorderSy, "0"}});
    bare->DrawLogic(&root, f.Canvas, &link, 400, 300);
    EXPECT_FALSE(bare->HasBlueBox);
    EXPECT_EQ(bare->ImageWidth, 40);

    // A copy made for device output reports the image's link with its box.
    root.IsCopy = true;
    boxed->Draw(f.Canvas, 20, 0, 40, &link);
    ASSERT_EQ(root.Links.size(), 1u);
    EXPECT_EQ(root.Links[0], "http://x/|_top");
    EXPECT_EQ(root.LinkRects[0], (TRect{20, 28, 62, 40}));
}

TEST(ImageObj, DelayedPicturesWaitAndAreServed) {
    TCanvasFixture f;
    TTestImageRoot root;
    // a and b share a waiting source; c's source is made to wait after it was created.
    root.Delayed.insert("LATE.PNG");
    auto a = Img(&root, {{SrcSy, "late.png"}});
    auto b = Img(&root, {{SrcSy, "late.png"}, {WidthSy, "8"}, {HeightSy, "30"}});
    auto c = Img(&root, {{SrcSy, "other.png"}});
    root.Delayed.insert("OTHER.PNG");
    for (TImageObj* img : {a.get(), b.get(), c.get()}) {
        img->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
        EXPECT_EQ(img->Image, &DefBitMap());
        EXPECT_TRUE(img->Missing);
    }
    // Lookups ran for a and c only; b waits on the request a started.
    EXPECT_EQ(root.Lookups, 2); // the second image of a waiting source asks nothing
    ASSERT_EQ(root.MissingImages.size(), 3u);
    // One entry per image, b's second, under the upper-cased key.
    EXPECT_EQ(root.MissingImages[1].first, "LATE.PNG");

    root.Delayed.clear();
    root.Pictures["LATE.PNG"] = Picture(40, 10);
    bool reformat = false;
    // a had no WIDTH or HEIGHT, so the real picture changes its size and asks for a new layout.
    EXPECT_TRUE(a->InsertImage("late.png", false, reformat));
    EXPECT_TRUE(reformat); // its size was not final
    EXPECT_EQ(a->Image, root.Pictures["LATE.PNG"].get());
    EXPECT_FALSE(a->Missing);
    EXPECT_TRUE(b->InsertImage("late.png", false, reformat));
    EXPECT_FALSE(reformat);                                    // WIDTH and HEIGHT fixed the box already
    EXPECT_FALSE(a->InsertImage("late.png", false, reformat)); // not waiting any more
    // With true the waiting image gets the error picture and its mask.
    EXPECT_TRUE(c->InsertImage("other.png", true, reformat));
    EXPECT_EQ(c->Image, &ErrorBitMap());
    EXPECT_EQ(c->Mask, &ErrorBitmapMask());

    // Images not shown: a placeholder box and no lookup.
    TTestImageRoot hidden;
    // With images hidden no lookup runs and a 24-pixel placeholder is used.
    hidden.ShowImages = false;
    auto h = Img(&hidden, {{SrcSy, "pic.png"}});
    h->DrawLogic(&hidden, f.Canvas, nullptr, 400, 300);
    EXPECT_EQ(hidden.Lookups, 0);
    EXPECT_EQ(h->ObjWidth, 24);
}

TEST(ImageObj, ActiveGifFramesFollowTheMouse) {
    TCanvasFixture f;
    TTestImageRoot root;
    root.Pictures["THREE.GIF"] = Gif(3);
    root.Pictures["FOUR.GIF"] = Gif(4);
    ASSERT_NE(root.Pictures["THREE.GIF"], nullptr);
    // ACTIVE with three frames: hover states select frames and the GIF never joins the animation
    // list.
    auto three = Img(&root, {{SrcSy, "three.gif"}, {ActiveSy, ""}});
    three->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
    auto* gif = dynamic_cast<htmlgif::TGIFImage*>(three->Image);
    ASSERT_NE(gif, nullptr);
    EXPECT_TRUE(root.AGifList.empty()); // a hover picture does not animate
    const struct {
        HoverType State;
        int Frame;
    } steps[] = {{hvOverUp, 2}, {hvOverDown, 3}, {hvOverUp, 2}, {hvOff, 1}};
    for (const auto& s : steps) {
        three->SetHover(s.State);
        EXPECT_EQ(gif->CurrentFrame(), s.Frame);
    }

    // With four frames hovering starts the animation and adds it to the list; leaving stops it and
    // takes it out.
    auto four = Img(&root, {{SrcSy, "four.gif"}, {ActiveSy, ""}});
    four->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
    auto* long4 = dynamic_cast<htmlgif::TGIFImage*>(four->Image);
    four->SetHover(hvOverUp);
    EXPECT_TRUE(long4->Animate());
    ASSERT_EQ(root.AGifList.size(), 1u);
    four->SetHover(hvOff);
    EXPECT_FALSE(long4->Animate());
    EXPECT_TRUE(root.AGifList.empty());

    // Without ACTIVE a cached GIF is copied, so that each image animates on its own.
    auto first = Img(&root, {{SrcSy, "four.gif"}});
    first->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
    EXPECT_NE(first->Image, root.Pictures["FOUR.GIF"].get());
    EXPECT_EQ(root.AGifList.size(), 1u);
    first.reset();
    EXPECT_TRUE(root.AGifList.empty()); // a freed image leaves the list
}

TEST(ImageObj, ReplaceImageTakesStreams) {
    TCanvasFixture f;
    TTestImageRoot root;
    root.Delayed.insert("W.PNG");
    auto img = Img(&root, {{SrcSy, "w.png"}});
    img->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
    ASSERT_TRUE(img->Missing);

    TMemoryStream empty;
    // An empty stream keeps the default picture, and unreadable bytes leave Swapped false.
    img->ReplaceImage(empty);
    EXPECT_EQ(img->Image, &DefBitMap());
    TMemoryStream junk;
    junk.WriteBuffer("not a picture at all, long enough", 33);
    img->ReplaceImage(junk);
    EXPECT_FALSE(img->Swapped);

    const std::string png =
        test::MakePng(test::PngHeaderData(4, 2, 8, 0), "", std::string("\0abcd\0efgh", 10));
    TMemoryStream pngStream;
    pngStream.WriteBuffer(png.data(), std::int64_t(png.size()));
    // A 4-pixel-wide PNG replaces the picture, ends the wait and empties the root's missing list.
    img->ReplaceImage(pngStream);
    EXPECT_TRUE(img->Swapped);
    EXPECT_FALSE(img->Missing);
    EXPECT_TRUE(root.MissingImages.empty());
    ASSERT_NE(img->Image, nullptr);
    EXPECT_EQ(img->Image->Width(), 4);

    // A one-frame GIF becomes a bitmap with the GIF's transparency kind.
    const std::string gif = test::GifHeader(2, 2, 2) + test::GifControl(0, 0, true, 0) +
                            test::GifImage(0, 0, 2, 2, {0, 1, 1, 0}, 1) + ";";
    TMemoryStream gifStream;
    gifStream.WriteBuffer(gif.data(), std::int64_t(gif.size()));
    img->ReplaceImage(gifStream);
    EXPECT_NE(dynamic_cast<TBitmap*>(img->Image), nullptr);
    EXPECT_EQ(img->Transparent, TGif);
    EXPECT_NE(img->Mask, nullptr);
}

TEST(ImageObj, HitTestsAndMaps) {
    TTestImageRoot root;
    auto map = std::make_unique<TMapItem>();
    map->MapName = "NAV";
    TMapItem* nav = map.get();
    root.MapList.Add(std::move(map));
    TImageObjList list;
    // "#nav" finds the map named NAV; the image's source position is 3.
    list.Add(Img(&root, {{SrcSy, "a.png"}, {UseMapSy, "#nav"}}, 3));
    auto* img = static_cast<TImageObj*>(list[0]);
    img->DrawXX = 10;
    img->DrawYY = 100;
    img->ImageWidth = 42;
    img->ImageHeight = 22;
    // A box 42 x 22 at (10, 100) around a 40 x 20 picture.
    img->HasBlueBox = true; // the picture is 40 x 20 inside the box

    int iX = 0, iY = 0, posn = 0;
    bool aMap = true, uMap = false;
    TMapItem* item = nullptr;
    TImageObj* hit = nullptr;
    // (15, 119) gives image coordinates (5, 19) from DrawXX and DrawYY, no ISMAP and a USEMAP.
    ASSERT_TRUE(list.PtInImage(15, 119, iX, iY, posn, aMap, uMap, item, hit));
    EXPECT_EQ(iX, 5);
    EXPECT_EQ(iY, 19);
    EXPECT_EQ(posn, 3);
    EXPECT_FALSE(aMap);
    EXPECT_TRUE(uMap);
    EXPECT_EQ(item, nav);
    EXPECT_EQ(hit, img);
    // x 50 is 40 from the left, just past the 40-pixel picture.
    EXPECT_FALSE(list.PtInImage(50, 110, iX, iY, posn, aMap, uMap, item, hit)); // past the picture
    TFloatingObj* obj = nullptr;
    // The object test counts from the box's corner: (10, 100) hits and (9, 100) does not.
    EXPECT_TRUE(list.PtInObject(10, 100, obj, iX, iY));
    EXPECT_EQ(obj, img);
    EXPECT_FALSE(list.PtInObject(9, 100, obj, iX, iY));
}

TEST(ImageObj, CopiesShareThePicturesAndTheCacheCountsUsers) {
    TCanvasFixture f;
    TStringBitmapList cache;
    // The cache starts with one user of PIC.PNG.
    cache.AddObject("PIC.PNG", std::make_unique<TBitmapItem>(Picture(40, 10), nullptr, NotTransp));
    ASSERT_EQ(cache.Objects(0)->UsageCount, 1);
    TTestImageRoot root;
    root.BitmapList = &cache;
    root.Pictures["PIC.PNG"] = Picture(40, 10);
    TImageObjList list;
    list.Add(Img(&root, {{SrcSy, " pic.png "}, {AltSy, "A"}}));
    auto* img = static_cast<TImageObj*>(list[0]);
    img->DrawLogic(&root, f.Canvas, nullptr, 400, 300);
    // The image's bitmap is not the Image pointer itself and keeps the picture's 40-pixel width.
    ASSERT_NE(img->GetBitmap(), nullptr);
    EXPECT_NE(img->GetBitmap(), img->Image);
    EXPECT_EQ(img->GetBitmap()->Width(), 40);
    {
        TTestImageRoot copyRoot;
        copyRoot.IsCopy = true;
        copyRoot.BitmapList = &cache;
        // The copy shares the picture, size and alternative text, belongs to the copy's root and
        // has no OrigImage.
        TImageObjList copy(&copyRoot, list);
        ASSERT_EQ(copy.Count(), 1);
        auto* twin = static_cast<TImageObj*>(copy[0]);
        EXPECT_EQ(twin->Image, img->Image);
        EXPECT_EQ(twin->ObjWidth, 40);
        EXPECT_EQ(twin->Alt, "A");
        EXPECT_EQ(twin->ParentSectionList, &copyRoot);
        EXPECT_EQ(twin->OrigImage, nullptr);
    }
    EXPECT_EQ(cache.Objects(0)->UsageCount, 1); // the copy never touches the cache
    // Freeing the original image brings the cache's count from 1 to 0.
    list.Clear();
    EXPECT_EQ(cache.Objects(0)->UsageCount, 0); // the source's key is upper-cased and trimmed
}

TEST(ImageObj, FloatingImagesMoveTheIndents) {
    TTestImageRoot root;
    // A left float with HSPACE 5 at y 10 covers 100 + 5 + 5 = 110 for rows 10 to 59, 50 high.
    auto left = Img(&root, {{AlignSy, "left"}, {HSpaceSy, "5"}});
    left->ImageWidth = 100;
    left->ImageHeight = 50;
    // A right float with no HSPACE takes 3 on each side: 60 + 6 = 66, so the right side is 600 -
    // 66 = 534 and its Indent 537.
    auto right = Img(&root, {{AlignSy, "RIGHT"}});
    right->ImageWidth = 60;
    right->ImageHeight = 20;
    auto inline_ = Img(&root, {});
    IndentManager im;
    im.Reset(0, 600);
    im.Update(10, left.get());
    im.Update(10, right.get());
    // An inline image and null add nothing, so each side holds one float.
    im.Update(10, inline_.get());
    im.Update(10, nullptr);
    EXPECT_EQ(left->Indent, 5);
    EXPECT_EQ(im.LeftIndent(10), 110);
    EXPECT_EQ(im.LeftIndent(59), 110);
    EXPECT_EQ(im.LeftIndent(60), 0); // below the image
    EXPECT_EQ(right->HSpaceL, 3);    // a float without HSPACE gets 3 on each side
    EXPECT_EQ(im.RightSide(10), 600 - 66);
    EXPECT_EQ(right->Indent, 600 + 3 - 66);
    EXPECT_EQ(im.L.Count(), 1);
    EXPECT_EQ(im.R.Count(), 1);
}

} // namespace
} // namespace kx
