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
#include <set>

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

// Where each record of a metafile file begins, the offset of its end record, and the size from
// which the file is known as a metafile.
struct TRecordMap {
    std::vector<std::size_t> Starts;
    std::size_t End = 0;
    std::size_t Known = 0;
};
TRecordMap Records(const std::string& file) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(file[at])) | std::uint32_t(std::uint8_t(file[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(file[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(file[at + 3])) << 24;
    };
    TRecordMap map;
    if (u32(0) == 1) { // EMF: type and size in bytes, from the header record on; its signature at 40
        map.Known = 44;
        for (std::size_t pos = 0; pos < file.size(); pos += u32(pos + 4)) {
            map.Starts.push_back(pos);
            if (u32(pos) == 14)
                map.End = pos;
        }
    } else { // WMF after an optional placeable header: size in words, then the function
        const std::size_t base = u32(0) == 0x9AC6CDD7 ? 22 : 0;
        map.Known = base + 18;
        for (std::size_t pos = base + 18; pos < file.size(); pos += std::size_t(u32(pos)) * 2) {
            map.Starts.push_back(pos);
            if (file[pos + 4] == 0 && file[pos + 5] == 0)
                map.End = pos;
        }
    }
    return map;
}

// A metafile cut short (at a record's start or inside any record, its end record's too) holds less
// than its header gives or ends inside a record, and one with a record of a damaged size stops
// there: it is refused with a line that says so, never played as the part of its picture that
// is there. One that lacks only its end record, or carries
// bytes after what its header gives, holds its whole picture.
TEST(Metafile, RefusesMetafilesCutShortAndTakesThoseThatLackOnlyTheirEnd) {
    const std::string placeable = kx::test::ReadFileBytes(Fixture("drawing.wmf"));
    const std::string blend = kx::test::ReadFileBytes(Fixture("alphablend-coreheader-16x16.emf"));
    const struct {
        const char* Name;
        std::string File;
        bool EveryByte;
    } files[] = {
        {"placeable WMF", placeable, false},
        {"plain WMF", placeable.substr(22), false},
        {"EMF", kx::test::ReadFileBytes(Fixture("drawing.emf")), false},
        {"EMF of a blend", blend, true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        const TRecordMap map = Records(f.File);
        ASSERT_GT(map.End, 0u);
        ASSERT_GE(map.Starts.size(), 3u);
        std::set<std::size_t> cuts;
        for (std::size_t i = 0; i < map.Starts.size(); ++i) {
            const std::size_t start = map.Starts[i],
                              next = i + 1 < map.Starts.size() ? map.Starts[i + 1] : f.File.size();
            for (const std::size_t cut : {start, start + 1, (start + next) / 2, next - 1})
                cuts.insert(cut);
        }
        for (std::size_t cut = 1; f.EveryByte && cut < f.File.size(); ++cut)
            cuts.insert(cut);
        cuts.erase(map.End); // all but the end record: below
        for (const std::size_t cut : cuts) {
            TMetafile mf;
            TStringStream in(f.File.substr(0, cut));
            try {
                mf.LoadFromStream(in);
                ADD_FAILURE() << "cut at " << cut << " of " << f.File.size() << " loads";
            } catch (const EInvalidGraphic& e) {
                // A cut before the header says what the file is leaves no metafile at all.
                if (cut >= map.Known) {
                    EXPECT_NE(std::string(e.what()).find("The metafile is cut short or damaged: "),
                              std::string::npos)
                        << "cut at " << cut << ": " << e.what();
                }
            }
        }
        for (const std::string& whole :
             {f.File, f.File.substr(0, map.End), f.File + std::string(300, '\x5A')}) {
            TMetafile mf;
            TStringStream in(whole);
            mf.LoadFromStream(in);
            Render(mf, {64, 48}); // played to the end
        }
    }

    const auto refused = [](const std::string& bytes) {
        TMetafile mf;
        TStringStream in(bytes);
        try {
            mf.LoadFromStream(in);
        } catch (const EInvalidGraphic& e) {
            return std::string(e.what());
        }
        return std::string("loaded");
    };
    EXPECT_EQ(refused(blend.substr(0, 500)),
              "The metafile is cut short or damaged: it holds 500 of the 1004 bytes its header gives");
    EXPECT_EQ(refused(placeable.substr(0, 9000)),
              "The metafile is cut short or damaged: it holds 9000 of the 18150 bytes its header gives");
    // A record that runs past the end of a file as long as its header gives.
    std::string torn = blend;
    torn[88 + 4] = '\x7F'; // the blend after the header claims 32,639 bytes of the 916 left
    torn[88 + 5] = '\x7F';
    EXPECT_EQ(refused(torn),
              "The metafile is cut short or damaged: its record at byte 88 runs past the end of the file");
    // A size no record has (not a whole number of four-byte units, or less than a record's type and
    // size), where playback stops: the rest of the picture would be missing.
    for (const std::uint32_t size : {894u, 4u}) {
        std::string damaged = blend;
        for (int i = 0; i < 4; ++i)
            damaged[88 + 4 + std::size_t(i)] = char(size >> (8 * i));
        EXPECT_EQ(refused(damaged),
                  "The metafile is cut short or damaged: its record at byte 88 gives a size of " +
                      std::to_string(size) + " bytes, which no record has");
    }
    // A WMF record of fewer words than its size and function (its window origin, before anything is
    // drawn): playback would stop there and print a blank picture. Placeable or plain, the byte named
    // is the file's.
    for (const std::size_t before : {std::size_t(22), std::size_t(0)}) {
        for (const std::uint32_t words : {0u, 2u}) {
            std::string damaged = placeable.substr(22 - before);
            for (int i = 0; i < 4; ++i)
                damaged[10794 + before + std::size_t(i)] = char(words >> (8 * i));
            EXPECT_EQ(refused(damaged), "The metafile is cut short or damaged: its record at byte " +
                                            std::to_string(10794 + before) + " gives a size of " +
                                            std::to_string(words * 2) + " bytes, which no record has");
        }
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
