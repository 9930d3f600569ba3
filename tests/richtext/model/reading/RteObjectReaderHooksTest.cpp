// RTF read through the engine's load layer: the reader hands pictures, stored objects and fields to
// the object classes, and the text holds objects of the classes registered for them.
#include "richtext/model/objects/RteObjectRegistry.h"

#include "richtext/model/objects/RteOControls.h"
#include "richtext/model/objects/RteOPictures.h"
#include "richtext/model/objects/RteObjectField.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"

#include "../objects/ObjectTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kx;
using kx::test::FixturePath;

namespace {

class TRtfObjects : public ::testing::Test {
protected:
    // Loads the RTF into a new engine, prepared by the caller.
    void Load(const std::string& rtf, const std::function<void(kx::test::TObjectEngine&)>& prepare = {}) {
        E = std::make_unique<kx::test::TObjectEngine>();
        if (prepare)
            prepare(*E);
        TStringStream s(rtf);
        E->TextLoadFormat = "RTF";
        E->LoadFromStream(s);
        ASSERT_EQ(kx::test::CheckStore(*E), "");
    }
    std::vector<TTextObj*> Objects() {
        std::vector<TTextObj*> out;
        for (TTextObj& e : E->TextObjList)
            out.push_back(&e);
        return out;
    }
    // Whether the object paints the quad picture at its size at 96 dpi, on screen and on paper.
    static bool PaintsQuad(TTextObj& e) {
        auto* o = dynamic_cast<TRteObject*>(e.Obj);
        if (!o)
            return false;
        const int w = e.WidthTW * 96 / 1440, h = e.HeightTW * 96 / 1440;
        bool shows = true;
        for (bool paper : {false, true}) {
            QImage image = kx::test::FilledImage(w, h, Qt::gray);
            {
                std::unique_ptr<TCanvas> canvas = paper ? std::make_unique<kx::test::TPaperCanvas>(&image)
                                                        : std::make_unique<TCanvas>(&image);
                o->PaintTo(*canvas, Rect(0, 0, w, h));
            }
            shows = shows && kx::test::ShowsQuad(image, QRect(0, 0, w, h));
        }
        return shows;
    }

    std::unique_ptr<kx::test::TObjectEngine> E;
};

std::string Hex(const std::string& bytes) {
    TStringStream hex;
    kx::test::HexInto(hex)(bytes.data(), int(bytes.size()));
    return hex.DataString();
}

} // namespace

TEST_F(TRtfObjects, PicturesOfWordProcessorsBecomeObjectsOfTheirFormat) {
    // LibreOffice gives each picture twice (PNG or JPEG, and a metafile for older readers), pandoc
    // once; the reader takes the PNG and JPEG pictures, which come out as the objects of those
    // formats at the size the file shows them.
    for (const char* file : {"richtext/pictures-libreoffice.rtf", "richtext/pictures-pandoc.rtf"}) {
        SCOPED_TRACE(file);
        Load(kx::test::ReadFileBytes(FixturePath(file)));
        const auto objects = Objects();
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0]->Obj->ClassName(), "TRteOPNGImage");
        EXPECT_EQ(objects[1]->Obj->ClassName(), "TRteOJpgImage");
        EXPECT_EQ(std::pair(objects[0]->WidthTW, objects[0]->HeightTW), std::pair(1440, 1440));
        EXPECT_EQ(std::pair(objects[1]->WidthTW, objects[1]->HeightTW), std::pair(960, 720));
        for (TTextObj* e : objects) {
            EXPECT_EQ(e->Obj->RTFEngine, E.get());
            EXPECT_TRUE(PaintsQuad(*e)) << e->Obj->ClassName();
        }
        // The PNG object keeps the file's bytes, so its object data carry the picture unchanged.
        const auto* png = dynamic_cast<TRteOPNGImage*>(objects[0]->Obj);
        ASSERT_TRUE(png);
        EXPECT_EQ(png->FileBytes().substr(0, 4), "\x89PNG");
    }
}

TEST_F(TRtfObjects, PicturesThisEngineWritesReadBack) {
    // A bitmap written as "\dibitmap0" and a metafile written as "\wmetafile8" come back as picture
    // objects with the same picture and size.
    std::unique_ptr<TRteObject> quad =
        RteLoadObjectFromFile(nullptr, FixturePath("richtext/quad.png"), false);
    ASSERT_TRUE(quad);
    quad->SetWidthTW(720);
    quad->SetHeightTW(720);
    TRteOImage wmf(nullptr);
    wmf.GetPicture()->LoadFromFile(FixturePath("metafile/drawing.wmf"));
    wmf.SetWidthTW(1440);
    wmf.SetHeightTW(720);
    Load("{\\rtf1 a" + kx::test::WriteRtf(static_cast<TRteOImage&>(*quad)) + "b" + kx::test::WriteRtf(wmf) +
         "}");
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->Obj->ClassName(), "TRteOImage");
    EXPECT_EQ(std::pair(objects[0]->WidthTW, objects[0]->HeightTW), std::pair(720, 720));
    EXPECT_TRUE(PaintsQuad(*objects[0]));
    auto* back = dynamic_cast<TRteOImage*>(objects[1]->Obj);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->CurrentExt(), "WMF");
    EXPECT_EQ(std::pair(objects[1]->WidthTW, objects[1]->HeightTW), std::pair(1440, 720));
}

TEST_F(TRtfObjects, StoredObjectsAndFields) {
    // An object stored as object data comes back with its class and values; a page field becomes one
    // field object shared by every page field; a field whose text no object computes keeps the
    // result the file gives instead of showing "<SEQ>".
    TRteOCheckBox box(nullptr);
    box.SetObjName("agree");
    box.SetChecked(true);
    box.SetText("I agree");
    TStringStream data;
    box.Save(data);
    Load("{\\rtf1 a{\\*\\zeroziv{" + Hex(data.DataString()) +
         "}}{\\pict\\pngblip 00}b"
         "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} of {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 3}}, "
         "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}; Figure {\\field{\\*\\fldinst SEQ Figure \\\\* ARABIC}"
         "{\\fldrslt 4}}}");
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    auto* read = dynamic_cast<TRteOCheckBox*>(objects[0]->Obj);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetObjName(), "agree");
    EXPECT_TRUE(read->GetChecked());
    EXPECT_EQ(read->GetText(), "I agree");
    auto* page = dynamic_cast<TRteObjectField*>(objects[1]->Obj);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetFieldName(), "PAGE");
    EXPECT_EQ(page->GetObjName(), "#PAGEFIELD");
    EXPECT_EQ(page->GetFieldText(false), "1");
    auto* count = dynamic_cast<TRteObjectField*>(objects[2]->Obj);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetFieldName(), "NUMPAGES");
    // The stored object's stand-in picture is skipped; the two page fields share one object.
    std::u32string text;
    for (const TLine* l = E->FirstPar->FirstLine; l; l = l->Next)
        text.append(l->Chars.data(), std::size_t(l->Len));
    EXPECT_EQ(text, U"a\x01"
                    U"b\x01 of \x01, \x01; Figure 4");

    // With the editor's own field texts every field becomes a field object.
    Load("{\\rtf1 Figure {\\field{\\*\\fldinst SEQ Figure}{\\fldrslt 4}}}", [](kx::test::TObjectEngine& e) {
        e.OnTextFieldGetText = [](TComponent*, TRteObjectBase*, bool& done) {
            done = true;
            return std::string("7");
        };
    });
    ASSERT_EQ(Objects().size(), 1u);
    auto* seq = dynamic_cast<TRteObjectField*>(Objects()[0]->Obj);
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->GetFieldName(), "SEQ");
    EXPECT_EQ(seq->GetFieldText(false), "7");
}

TEST_F(TRtfObjects, TheBackgroundPictureBecomesTheTextsBackground) {
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(3, 2);
    const std::string rtf = "{\\rtf1{\\*\\kxbackbmp{" + Hex(picture.SaveToBmp()) + "}}x}";
    // Taken by a text that takes backgrounds from what it loads, and kept for writing back.
    Load(rtf, [](kx::test::TObjectEngine& e) { e.BackgroundLoadFromFile = true; });
    ASSERT_TRUE(E->BackgroundBitmap);
    EXPECT_EQ(E->BackgroundBitmap->Width(), 3);
    EXPECT_EQ(E->BackgroundBitmap->Height(), 2);
    EXPECT_EQ(E->BackgroundKeep, 1);
    EXPECT_EQ(E->FirstPar->FirstLine->Len, 1);
    // Left out by any other text, and when damaged; the text is read all the same.
    for (const std::string& doc : {rtf, std::string("{\\rtf1{\\*\\kxbackbmp{424d0102}}x}")}) {
        Load(doc, [&](kx::test::TObjectEngine& e) { e.BackgroundLoadFromFile = doc != rtf; });
        EXPECT_TRUE(!E->BackgroundBitmap || E->BackgroundBitmap->Empty());
        EXPECT_EQ(E->FirstPar->FirstLine->Len, 1);
    }
}
