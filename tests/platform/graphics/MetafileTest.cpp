// TMetafile: loading and saving the placeable, plain and enhanced forms, its sizes, and drawing
// real metafiles made by LibreOffice, compared with LibreOffice's own rendering of the same
// drawing and printed into a PDF whose text can be extracted.
#include "platform/graphics/Metafile.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

namespace kx {
namespace {

std::string Fixture(const std::string& name) {
    return kx::test::FixturePath("metafile/" + name);
}

QImage Render(TMetafile& mf, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image, 96, 96);
    EXPECT_TRUE(mf.Play(canvas, Rect(0, 0, size.width(), size.height())));
    canvas.Release();
    return image;
}

bool Ink(QRgb c) {
    return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200;
}

QRect InkBox(const QImage& image, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Ink(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// LibreOffice's rendering of the drawing, on white.
QImage Reference() {
    const QImage png(QString::fromStdString(Fixture("drawing.png")));
    QImage flat(png.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, png);
    return flat;
}

class MetafileFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MetafileFixture, DrawsLikeTheToolThatMadeIt) {
    const QImage ref = Reference();
    ASSERT_FALSE(ref.isNull());
    TMetafile mf;
    mf.LoadFromFile(Fixture(GetParam()));
    EXPECT_EQ(mf.Width(), ref.width());
    EXPECT_EQ(mf.Height(), ref.height());
    const QImage ours = Render(mf, ref.size());

    int ink = 0, differing = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x) {
            const QRgb a = ref.pixel(x, y), b = ours.pixel(x, y);
            ink += Ink(a);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            differing += d > 64;
        }
    ASSERT_GT(ink, 10000);
    EXPECT_LT(differing, ink / 10) << "pixels differing from the tool's rendering";

    // The two text lines (two fonts) and the photo stand where the tool put them.
    for (const QRect area : {QRect(0, 105, 200, 40), QRect(0, 150, 200, 40), QRect(200, 105, 100, 70)}) {
        const QRect a = InkBox(ref, area), b = InkBox(ours, area);
        ASSERT_FALSE(a.isEmpty());
        EXPECT_NEAR(b.left(), a.left(), 2);
        EXPECT_NEAR(b.top(), a.top(), 2);
        EXPECT_NEAR(b.right(), a.right(), 2);
        EXPECT_NEAR(b.bottom(), a.bottom(), 2);
    }
    // Colours of the filled shapes and the text of the second font.
    EXPECT_EQ(ours.pixel(60, 45) & 0xFFFFFF, ref.pixel(60, 45) & 0xFFFFFF);   // red rectangle
    EXPECT_EQ(ours.pixel(170, 45) & 0xFFFFFF, ref.pixel(170, 45) & 0xFFFFFF); // green ellipse
}

INSTANTIATE_TEST_SUITE_P(Formats, MetafileFixture, ::testing::Values("drawing.wmf", "drawing.emf"));

TEST(Metafile, PropertiesOfTheFileForms) {
    TMetafile wmf;
    wmf.LoadFromFile(Fixture("drawing.wmf"));
    EXPECT_FALSE(wmf.Enhanced());
    EXPECT_EQ(wmf.Inch(), 2540);
    EXPECT_EQ(wmf.Bounds(), Rect(0, 0, 8000, 6000));
    EXPECT_EQ(wmf.MMWidth(), 8000);
    EXPECT_EQ(wmf.MMHeight(), 6000);

    TMetafile emf;
    emf.LoadFromFile(Fixture("drawing.emf"));
    EXPECT_TRUE(emf.Enhanced());
    EXPECT_EQ(emf.Inch(), 0);
    EXPECT_NEAR(emf.MMWidth(), 8000, 1);
    EXPECT_NEAR(emf.MMHeight(), 6000, 1);

    // A new width is kept in hundredths of a millimetre.
    emf.SetWidth(96);
    EXPECT_EQ(emf.MMWidth(), 2540);
    EXPECT_EQ(emf.Width(), 96);
}

TEST(Metafile, SavesWhatItLoaded) {
    for (const char* name : {"drawing.wmf", "drawing.emf"}) {
        const std::string bytes = kx::test::ReadFileBytes(Fixture(name));
        TMetafile mf;
        TStringStream in("xyz" + bytes); // read from the stream's position
        in.SetPosition(3);
        mf.LoadFromStream(in);
        TStringStream out;
        mf.SaveToStream(out);
        EXPECT_EQ(out.DataString(), bytes) << name;

        TMetafile copy;
        copy.Assign(mf);
        TStringStream again;
        copy.SaveToStream(again);
        EXPECT_EQ(again.DataString(), bytes) << name;
    }
}

TEST(Metafile, PlainWmfDrawsLikeThePlaceableOne) {
    const std::string placeable = kx::test::ReadFileBytes(Fixture("drawing.wmf"));
    TMetafile a, b;
    a.LoadFromFile(Fixture("drawing.wmf"));
    TStringStream plain(placeable.substr(22));
    b.LoadFromStream(plain);
    EXPECT_FALSE(b.Enhanced());
    EXPECT_EQ(b.Bounds(), a.Bounds()); // the frame comes from the window
    EXPECT_EQ(b.Inch(), 1440);         // scalable units are taken as twips
    EXPECT_EQ(Render(a, {160, 120}), Render(b, {160, 120}));

    // Written back, it gains a placeable header with a valid checksum.
    TStringStream out;
    b.SaveToStream(out);
    const std::string saved = out.DataString();
    ASSERT_EQ(saved.size(), placeable.size());
    EXPECT_EQ(saved.substr(22), placeable.substr(22));
    auto word = [&](std::size_t i) {
        return unsigned(std::uint8_t(saved[i]) | std::uint8_t(saved[i + 1]) << 8);
    };
    unsigned sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum ^= word(i);
    EXPECT_EQ(word(20), sum);
    EXPECT_EQ(word(14), 1440u);
}

TEST(Metafile, RejectsWhatIsNoMetafile) {
    for (const std::string& bytes :
         {std::string(), std::string("GIF89a...."), std::string("\xD7\xCD\xC6\x9A\0\0", 6),
          std::string("\x01\0\0\0\x6c\0\0\0", 8)}) {
        TMetafile mf;
        TStringStream in(bytes);
        EXPECT_THROW(mf.LoadFromStream(in), EInvalidGraphic);
        EXPECT_TRUE(mf.Empty());
    }
}

TEST(Metafile, PicturesLoadMetafilesByExtension) {
    for (const char* name : {"drawing.wmf", "drawing.emf"}) {
        TPicture picture;
        picture.LoadFromFile(Fixture(name));
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_STREQ(picture.Graphic()->ClassName(), "TMetafile");
        EXPECT_EQ(picture.Width(), 302);
    }
}

TEST(Metafile, PrintedToPdfKeepsItsText) {
    kx::test::TempDir dir;
    for (const char* name : {"drawing.wmf", "drawing.emf"}) {
        const std::string pdf = dir / (std::string(name) + ".pdf");
        {
            QPdfWriter writer(QString::fromStdString(pdf));
            writer.setResolution(600);
            writer.setPageSize(QPageSize(QSizeF(4, 3), QPageSize::Inch));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            TCanvas canvas(&writer);
            TMetafile mf;
            mf.LoadFromFile(Fixture(name));
            canvas.StretchDraw(Rect(300, 300, 300 + 1890, 300 + 1417), mf); // 8 x 6 cm at 600 dpi
            canvas.Release();
        }
        const auto text = kx::test::RunTool("pdftotext", {"-layout", pdf, "-"});
        ASSERT_EQ(text.ExitCode, 0);
        EXPECT_NE(text.Output.find("Kestrel WMF"), std::string::npos) << name << ": " << text.Output;
        EXPECT_NE(text.Output.find("Serif line"), std::string::npos) << name;
    }
}

} // namespace
} // namespace kx
