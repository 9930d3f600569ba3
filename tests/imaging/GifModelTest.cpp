// The GIF file model and its colour maps: what is read, what is written, and which damage is an
// error and which a warning.
#include "GifTestSupport.h"

#include "platform/core/Stream.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using test::LoadGif;
using test::SaveGif;
using test::TGifBytes;

const std::vector<int> OnePixel = {4, 1, 5};

bool Has(const std::vector<std::string>& warnings, const std::string& text) {
    return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
}

TEST(GifModel, SignatureVersionsAndBlocks) {
    struct TCase {
        std::string Prefix, Signature;
    };
    for (const TCase& c :
         {TCase{"", "GIF89a"}, TCase{"abcd", "GIF89a"}, TCase{"", "gif87a"}, TCase{"", "GIF90a"}}) {
        TGifBytes gif;
        gif.Data = c.Prefix + c.Signature;
        gif.Word(1).Word(1).Byte(0x80).Byte(0).Byte(0).Raw(std::string(6, '\x10'));
        gif.Image(0, 0, 1, 1, OnePixel, 2).Trailer();
        auto image = LoadGif(gif.Data);
        EXPECT_EQ(image->Images().Count(), 1) << c.Prefix << c.Signature;
    }
    EXPECT_THROW(LoadGif("PNG89a1234567"), GIFException);
    EXPECT_THROW(LoadGif("GIF8"), GIFException);

    // Zero bytes between blocks are skipped; a missing trailer is no warning.
    TGifBytes zeros;
    zeros.Header(1, 1, 2).Byte(0).Byte(0).Image(0, 0, 1, 1, OnePixel, 2).Byte(0);
    std::vector<std::string> warnings;
    EXPECT_EQ(LoadGif(zeros.Data, &warnings)->Images().Count(), 1);
    EXPECT_TRUE(warnings.empty());

    // A stray byte after a frame: an unknown block, then a bad trailer.
    TGifBytes stray;
    stray.Header(1, 1, 2).Image(0, 0, 1, 1, OnePixel, 2).Byte(0x99).Trailer();
    warnings.clear();
    LoadGif(stray.Data, &warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Unknown GIF block type", "Invalid Image trailer"}));
}

TEST(GifModel, ExtensionsAndFramesWithoutPixels) {
    // A closing comment becomes a frame of extensions only and is written back before the trailer.
    TGifBytes gif;
    gif.Header(2, 1, 2).Image(0, 0, 2, 1, {4, 1, 0, 5}, 2).Comment("the end").Trailer();
    auto image = LoadGif(gif.Data);
    ASSERT_EQ(image->Images().Count(), 2);
    EXPECT_TRUE(image->Images()[1]->Empty());
    const std::string saved = SaveGif(*image);
    EXPECT_NE(saved.find("the end"), std::string::npos);
    EXPECT_EQ(saved.substr(0, 6), "GIF89a");
    EXPECT_EQ(saved.back(), ';');
    EXPECT_EQ(LoadGif(saved)->Images().Count(), 2);

    // Label 0x02 is kept as an unknown extension with a warning; the frame still loads.
    TGifBytes unknown;
    unknown.Header(1, 1, 2).Raw("!\x02\x03xyz").Byte(0).Image(0, 0, 1, 1, OnePixel, 2).Trailer();
    std::vector<std::string> warnings;
    auto kept = LoadGif(unknown.Data, &warnings);
    EXPECT_TRUE(Has(warnings, "Unknown extension type"));
    EXPECT_NE(SaveGif(*kept).find(std::string("!\x02\x03xyz\0", 7)), std::string::npos);

    // Application extension block sizes: 9 fails, 10 is kept as unknown.
    TGifBytes size9;
    size9.Header(1, 1, 2).Raw("!\xFF\x09").Raw("ABCDEFGHIJK").Byte(0).Trailer();
    try {
        LoadGif(size9.Data);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported Application Extension block size");
    }
    TGifBytes size10;
    size10.Header(1, 1, 2)
        .Raw("!\xFF\x0A")
        .Raw("ABCDEFGHIJ")
        .Byte(2)
        .Raw("zz")
        .Byte(0)
        .Image(0, 0, 1, 1, OnePixel, 2);
    size10.Trailer();
    auto ten = LoadGif(size10.Data);
    ASSERT_EQ(ten->Images()[0]->Extensions().Count(), 1);
    EXPECT_NE(dynamic_cast<TGIFUnknownAppExtension*>(ten->Images()[0]->Extensions()[0]), nullptr);

    // A short loop sub-block is invalid data.
    TGifBytes shortLoop;
    shortLoop.Header(1, 1, 2).Raw("!\xFF\x0BNETSCAPE2.0\x02\x01\x05").Byte(0).Trailer();
    EXPECT_THROW(LoadGif(shortLoop.Data), GIFException);

    // Comment lines: 300 characters go out as 255 + 45 and come back as two lines; empty ones vanish.
    TGIFImage built;
    auto frame = std::make_unique<TGIFSubImage>(&built);
    auto comment = std::make_unique<TGIFCommentExtension>(frame.get());
    comment->Text().Add(std::string(300, 'x'));
    comment->Text().Add("");
    frame->Extensions().Add(std::move(comment));
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
    loop->SetLoops(7);
    frame->Extensions().Add(std::move(loop));
    built.Add(std::move(frame));
    auto reread = LoadGif(SaveGif(built));
    auto* text = dynamic_cast<TGIFCommentExtension*>(reread->Images()[0]->Extensions()[0]);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->Text().Count(), 2);
    EXPECT_EQ(text->Text().Strings(0).size(), 255u);
    EXPECT_EQ(text->Text().Strings(1).size(), 45u);
    auto* loops = dynamic_cast<TGIFAppExtNSLoop*>(reread->Images()[0]->Extensions()[1]);
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(loops->Loops(), 7);
}

TEST(GifModel, VersionsBoundsAndTransparency) {
    TGIFImage empty;
    try {
        SaveGif(empty);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported GIF version");
    }
    TGifBytes plain;
    plain.Header(2, 1, 2, "89a").Image(0, 0, 2, 1, {4, 1, 0, 5}, 2).Trailer();
    EXPECT_EQ(SaveGif(*LoadGif(plain.Data)).substr(0, 6), "GIF87a");

    // A frame of width 0 takes the screen's size.
    TGifBytes zero;
    zero.Header(3, 2, 2).Image(0, 0, 0, 2, {4, 1, 1, 1, 1, 1, 1, 5}, 2).Trailer();
    std::vector<std::string> warnings;
    auto image = LoadGif(zero.Data, &warnings);
    EXPECT_EQ(image->Images()[0]->Width(), 3);
    EXPECT_TRUE(Has(warnings, "Image exceeds Logical Screen size"));

    // A transparent control extension makes its frame transparent until it is destroyed.
    TGifBytes transparent;
    transparent.Header(2, 1, 2).Control(0, 5, true, 1).Image(0, 0, 2, 1, {4, 1, 0, 5}, 2).Trailer();
    auto t = LoadGif(transparent.Data);
    TGIFSubImage* frame = t->Images()[0];
    EXPECT_TRUE(frame->Transparent());
    EXPECT_EQ(frame->Pixels(0, 0), 1);
    frame->Extensions().Delete(0);
    EXPECT_FALSE(frame->Transparent());
    EXPECT_EQ(frame->GraphicControlExtension(), nullptr);

    // Growing frames enlarge the screen with warnings; pixel access is checked.
    warnings.clear();
    t->OnWarning = [&](const void*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
    frame->SetWidth(5);
    EXPECT_EQ(t->Width(), 5);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                  "Image exceeds Logical Screen size"}));
    EXPECT_THROW(frame->Pixels(5, 0), GIFException);
    EXPECT_THROW(frame->Scanline(-1), GIFException);
    EXPECT_THROW(t->SetWidth(4), GIFException);
}

TEST(GifModel, TextAndApplicationExtensionsAndBounds) {
    // A plain text extension's grid, cell and colour indexes survive a save and a load.
    TGIFImage built;
    built.ColorMap().Add(clBlack);
    built.ColorMap().Add(clWhite);
    auto frame = std::make_unique<TGIFSubImage>(&built);
    frame->SetBounds(3, 2);
    frame->SetBounds(4, 1);
    auto text = std::make_unique<TGIFTextExtension>(frame.get());
    text->SetLeft(1);
    text->SetTop(2);
    text->SetWidth(300);
    text->SetHeight(40);
    text->SetCharWidth(8);
    text->SetCharHeight(16);
    text->SetForegroundColorIndex(1);
    text->SetBackgroundColor(clBlack);
    text->Text().Add("hello");
    frame->Extensions().Add(std::move(text));
    built.Add(std::move(frame));
    auto reread = LoadGif(SaveGif(built));
    auto* t = dynamic_cast<TGIFTextExtension*>(reread->Images()[0]->Extensions()[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<int>({t->Left(), t->Top(), t->Width(), t->Height(), t->CharWidth(), t->CharHeight(),
                                t->ForegroundColorIndex(), t->BackgroundColorIndex()}),
              std::vector<int>({1, 2, 300, 40, 8, 16, 1, 0}));
    EXPECT_EQ(t->ForegroundColor(), clWhite);

    // Bounds by index 1 to 4; another index reads 0 and changes nothing.
    TGIFSubImage* f = reread->Images()[0];
    f->SetBounds(1, 4);
    f->SetBounds(9, 7);
    EXPECT_EQ(std::vector<int>(
                  {f->GetBounds(1), f->GetBounds(2), f->GetBounds(3), f->GetBounds(4), f->GetBounds(0)}),
              std::vector<int>({4, 0, 2, 1, 0}));

    // An application extension is matched by all 11 bytes of its identification; a registration
    // adds a class for one, and an identification shorter than 11 characters is padded.
    TGifBytes gif;
    gif.Header(1, 1, 2).Raw(std::string("!\xFF\x0BKXLOOPS 1.0\x03\x01\x07\x00\x00", 19));
    gif.Image(0, 0, 1, 1, OnePixel, 2).Trailer();
    auto before = LoadGif(gif.Data);
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(before->Images()[0]->Extensions()[0]);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->Identifier(), "KXLOOPS ");
    EXPECT_EQ(unknown->Authentication(), "1.0");
    TGIFApplicationExtension::RegisterExtension("KXLOOPS", &TGIFAppExtNSLoop::ClassInfo);
    EXPECT_NE(dynamic_cast<TGIFUnknownAppExtension*>(LoadGif(gif.Data)->Images()[0]->Extensions()[0]),
              nullptr);
    TGIFApplicationExtension::RegisterExtension("KXLOOPS 1.0", &TGIFAppExtNSLoop::ClassInfo);
    auto registered = LoadGif(gif.Data);
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(registered->Images()[0]->Extensions()[0]);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Loops(), 7);
    loop->SetIdentifier("AB");
    loop->SetAuthentication("123456");
    EXPECT_EQ(loop->Identifier() + loop->Authentication(), "AB      123");
}

TEST(GifColorMap, CapacitySearchAndFileForm) {
    TGIFColorMap map;
    for (int i = 0; i < 16; ++i)
        map.Add(RGB(i, 0, 0));
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.BitsPerPixel(), 4);
    map.Add(RGB(1, 0, 0));
    EXPECT_EQ(map.Capacity(), 32);
    EXPECT_EQ(map.BitsPerPixel(), 5);
    EXPECT_EQ(map.IndexOf(RGB(1, 0, 0)), 16); // not optimised: the last match
    map.SetOptimized(true);
    EXPECT_EQ(map.IndexOf(RGB(1, 0, 0)), 1);
    EXPECT_EQ(map.IndexOf(RGB(9, 9, 9)), -1);
    while (map.Count() < 256)
        map.Add(clBlack);
    EXPECT_EQ(map.Capacity(), 256);
    EXPECT_THROW(map.Add(clWhite), GIFException);
    EXPECT_THROW(map.Delete(256), GIFException);
    EXPECT_THROW(map.SetColor(-1, clWhite), GIFException);
    EXPECT_EQ(map.GetColor(300), map.GetColor(0)); // a warning, entry 0

    TGIFColorMap five;
    for (int i = 0; i < 5; ++i)
        five.Add(RGB(10 * i + 1, 2, 3));
    TStringStream stream;
    five.SaveToStream(stream);
    EXPECT_EQ(stream.DataString().size(), 24u);
    EXPECT_EQ(stream.DataString().substr(15), std::string(9, '\0'));

    TGIFColorMap none;
    EXPECT_THROW(none.GetColor(0), GIFException);
    EXPECT_EQ(none.ExportPalette(), nullptr);
    const RGBQUAD quad{10, 20, 30, 0};
    none.ImportColorTable(&quad, 1);
    EXPECT_EQ(none.Data(0), (TGIFColor{30, 20, 10}));
    TMaxLogPalette emptyPalette;
    none.ImportPalette(&emptyPalette);
    EXPECT_EQ(none.Count(), 0);
}

} // namespace
} // namespace kx
