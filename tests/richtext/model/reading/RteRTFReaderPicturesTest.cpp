// Pictures read from RTF: the bytes, kind, sizes and placement handed to the object classes, and
// the objects added to the text.
#include "RtfReaderTest.h"

#include <memory>

namespace kx {
namespace {

using test::TRtfTest;

class RtfPictures : public TRtfTest {
protected:
    std::vector<const TRteReadPicture*> Pictures() const {
        std::vector<const TRteReadPicture*> out;
        for (const TTextObj& e : E.TextObjList)
            if (auto* p = dynamic_cast<const TRteReadPictureObject*>(e.Obj))
                out.push_back(&p->Picture);
        return out;
    }
};

TEST_F(RtfPictures, BytesKindsAndSizes) {
    EXPECT_EQ(
        Load(R"({\rtf1 a{\pict\pngblip\picw6\pich4\picwgoal900\pichgoal600 89504E47}b)"
             R"({\pict\jpegblip\bin4 )" +
             std::string("\xff\xd8{}", 4) +
             R"(}{\pict\wmetafile8\picw100\pich50\picwgoal1000\pichgoal500 0100090000}{\pict\dibitmap0)"
             R"(\wbmbitspixel24\wbmplanes1\wbmwidthbytes4\picscalex50\picscaley200\picwgoal400\pichgoal300 )"
             R"(28000000{\*\blipuid 0102}000000})"),
        "a\x01"
        "b\x01\x01\x01");
    const auto pics = Pictures();
    ASSERT_EQ(pics.size(), 4u);
    EXPECT_EQ(pics[0]->Type, rpPNGBitmap);
    EXPECT_EQ(pics[0]->Data, "\x89PNG");
    EXPECT_EQ(pics[0]->PicW, 6);
    EXPECT_EQ(pics[0]->Extension, ".BMP");
    EXPECT_EQ(pics[1]->Type, rpJPEGBitmap);
    EXPECT_EQ(pics[1]->Data, std::string("\xff\xd8{}", 4));
    // A metafile's data follows 22 bytes kept free for its placeable header.
    EXPECT_EQ(pics[2]->Type, rpWMetafile);
    EXPECT_EQ(pics[2]->MapMode, 8);
    EXPECT_EQ(pics[2]->Data, std::string(22, '\0') + std::string("\x01\x00\x09\x00\x00", 5));
    EXPECT_EQ(pics[2]->Extension, ".WMF");
    EXPECT_EQ(pics[3]->Type, rpDiBitmap);
    EXPECT_EQ(pics[3]->Data, std::string("\x28\0\0\0\0\0\0", 7));
    EXPECT_EQ(pics[3]->BitsPerPixel, 24);
    EXPECT_EQ(pics[3]->BytesPerRow, 4);
    // The shown size applies the scales.
    EXPECT_EQ(pics[3]->WidthTW, 200);
    EXPECT_EQ(pics[3]->HeightTW, 600);
    // Each picture stands in the text as an object character with the number of its entry.
    const TTextObj& first = E.TextObjList.front();
    EXPECT_EQ(first.WidthTW, 900);
    EXPECT_EQ(first.HeightTW, 600);
    EXPECT_TRUE(AttrAt(0, 1).Style.Has(afsIsObject));
    EXPECT_EQ(AttrAt(0, 1).ObjectNo, first.Number);
}

// LibreOffice writes a page-sized picture with its scales: 11905 x 16849 twips at 25 and 7 percent
// are shown 2976 x 1179.
TEST_F(RtfPictures, ScaledPageSizedPicture) {
    Load(R"({\rtf1{\pict\picscalex25\picscaley7\pngblip\picwgoal11905\pichgoal16849 00}})");
    ASSERT_EQ(E.TextObjList.size(), 1u);
    EXPECT_EQ(E.TextObjList.front().WidthTW, 2976);
    EXPECT_EQ(E.TextObjList.front().HeightTW, 1179);
}

TEST_F(RtfPictures, SizesThatFitNoPageAreRefused) {
    EXPECT_EQ(
        Load(R"({\rtf1 a{\pict\pngblip\picwgoal-5\pichgoal100 00}b{\pict\pngblip\picwgoal2000000000 00}c)"
             R"({\pict\pngblip\picscalex-100\picwgoal100 00}d})"),
        "abcd");
    EXPECT_TRUE(E.TextObjList.empty());
}

// A picture given twice is read from the shape picture; the fallback for readers without shapes is
// skipped.
TEST_F(RtfPictures, ShapePictureBeforeItsFallback) {
    EXPECT_EQ(Load(R"({\rtf1 {\*\shppict{\pict{\*\picprop{\sp{\sn x}{\sv 1}}}\pngblip 0102}})"
                   R"({\nonshppict{\pict\wmetafile8 0a0b}}x})"),
              "\x01x");
    const auto pics = Pictures();
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0]->Type, rpPNGBitmap);
    EXPECT_EQ(pics[0]->Data, "\x01\x02");
}

TEST_F(RtfPictures, FilesAnchorsAndPlacement) {
    Load(R"({\rtf1 a\par{\pict\ppar\relx100\rely200\picwrap9\pngblip 01}b{\picfile "C:\\\\img\\\\p.png"})"
         R"({\field{\*\fldinst INCLUDEPICTURE "C:\\\\a\\\\b.JPG" \\* MERGEFORMAT}{\fldrslt x}}})");
    const auto pics = Pictures();
    ASSERT_EQ(pics.size(), 3u);
    const TTextObj& anchored = E.TextObjList.front();
    EXPECT_EQ(anchored.Anchor, rteotPar);
    EXPECT_EQ(anchored.AnchorIndex, 1);
    EXPECT_EQ(anchored.XOffset, 100);
    EXPECT_EQ(anchored.YOffset, 200);
    EXPECT_EQ(anchored.Wrap, rtewrNone); // the wrap mode is bounded to 0-3
    EXPECT_EQ(pics[1]->FileName, "C:\\img\\p.png");
    EXPECT_EQ(pics[1]->Extension, ".PNG");
    EXPECT_EQ(pics[2]->FileName, "C:\\a\\b.JPG");
    EXPECT_EQ(pics[2]->Extension, ".JPG");
    // The anchored picture takes no place in the text, the others do; the field's result goes.
    EXPECT_EQ(test::VisibleText(E.FirstPar), "a\nb\x01\x01");
}

TEST_F(RtfPictures, ObjectClassesTakeThePictures) {
    test::TObjectHooksScope hooks;
    std::vector<std::string> seen;
    RteRtfObjectHooks.CreatePicture = [&](TRteRtfReader& reader,
                                          const TRteReadPicture& p) -> TRteObjectBase* {
        seen.push_back(p.Data);
        EXPECT_EQ(reader.Picture.Data, p.Data);
        return p.Type == rpPNGBitmap ? new TRteObjectBase(nullptr) : nullptr;
    };
    int backgrounds = 0;
    RteRtfObjectHooks.LoadBackground = [&](TRteRTFText&, const TRteReadPicture& p) {
        ++backgrounds;
        EXPECT_EQ(p.Type, rpBMPFile);
        throw Exception("damaged");
    };
    RteRtfObjectHooks.ReadObject = [](TRteRtfReader&, const std::string& data, int& tag, std::string& name,
                                      int& w, int& h) -> TRteObjectBase* {
        if (data == "\x01")
            throw Exception("damaged");
        tag = 3;
        name = "obj";
        w = 500;
        h = 400;
        return new TRteObjectBase(nullptr);
    };
    EXPECT_EQ(
        Load(R"({\rtf1 {\pict\pngblip 01}{\pict\jpegblip 02}{\*\kxbackbmp{424d}})"
             R"({\*\zeroziv{01}}{\pict\pngblip 03}{\*\zeroziv{02}}{\pict\pngblip 04}{\*\zeroziv{03}}x})"),
        "\x01\x01\x01\x01x");
    // An engine object's picture for other readers is skipped; an unreadable object is left out
    // and its picture stands instead; objects of the same name are shown by one object.
    EXPECT_EQ(seen, (std::vector<std::string>{"\x01", "\x02", "\x03"}));
    EXPECT_EQ(backgrounds, 1);
    ASSERT_EQ(E.TextObjList.size(), 4u);
    auto it = std::next(E.TextObjList.begin(), 2);
    EXPECT_EQ(it->WidthTW, 500);
    EXPECT_EQ(std::next(it)->Obj, it->Obj);
}

} // namespace
} // namespace kx
