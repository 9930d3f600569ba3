// The SFF fax reader: a small SFF writer with its own Modified Huffman coder makes the files;
// pages come from synthetic run patterns and from Ghostscript, and the decoded lines are
// checked against the source and against libtiff's fax2tiff decoding the same codes.
#include "imaging/codecs/Sff.h"
#include "FormatTestSupport.h"
#include "ImagingTestSupport.h"
#include "imaging/codecs/MhTools_p.h"
#include "platform/graphics/Bitmap.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kx;
using namespace kx::test;

namespace {

// Bits, least significant first in each byte, as SFF and fax2tiff's default order have them.
class TBitWriter {
public:
    void Put(const TMHCode& code) {
        ASSERT_GT(code.Length, 0);
        for (int i = 0; i < code.Length; ++i)
            PutBit((code.Code >> i) & 1);
    }
    void PutBit(int bit) {
        if (FBit == 0)
            FBytes.push_back(0);
        if (bit)
            FBytes.back() = char(FBytes.back() | (1 << FBit));
        FBit = (FBit + 1) % 8;
    }
    void Align() { FBit = 0; }
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
    int FBit = 0;
};

// One line as runs, white first (a line starting with black has a white run of 0).
void PutRuns(TBitWriter& w, const std::vector<int>& runs) {
    bool black = false;
    for (int run : runs) {
        while (run > 2623) {
            w.Put(MHMakeUpCode(2560, black));
            run -= 2560;
        }
        if (run >= 64)
            w.Put(MHMakeUpCode(run / 64 * 64, black));
        w.Put(MHTerminationCode(run % 64, black));
        black = !black;
    }
}

// Runs of a row; white(x) tells the colour of a pixel.
std::vector<int> RunsOf(int width, const std::function<bool(int)>& white) {
    std::vector<int> runs;
    bool colourWhite = true;
    int x = 0;
    while (x < width) {
        int n = 0;
        while (x < width && white(x) == colourWhite) {
            ++x;
            ++n;
        }
        runs.push_back(n);
        colourWhite = !colourWhite;
    }
    return runs;
}

std::string Le16(int v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}

struct TPage {
    int Width = 0;
    int VerticalByte = 1;             // 0: 98 lines per inch, 1: 196
    std::vector<std::string> Records; // whole line records, made by the helpers below
};

std::string LineRecord(const std::vector<int>& runs) {
    TBitWriter w;
    PutRuns(w, runs);
    const std::string& bytes = w.Bytes();
    if (bytes.size() >= 1 && bytes.size() <= 216)
        return char(bytes.size()) + bytes;
    return std::string(1, '\0') + Le16(int(bytes.size())) + bytes;
}

// A page from an image: blank rows as blank-line records, others coded.
TPage PageOf(const TDibGraphic& image, int verticalByte) {
    TPage page;
    page.Width = image.Width();
    page.VerticalByte = verticalByte;
    int blank = 0;
    auto flush = [&] {
        while (blank > 0) {
            const int n = std::min(blank, 37);
            page.Records.push_back(std::string(1, char(216 + n)));
            blank -= n;
        }
    };
    for (int y = 0; y < image.Height(); ++y) {
        const std::vector<int> runs =
            RunsOf(image.Width(), [&](int x) { return image.GetPaletteIndex(x, y) != 0; });
        if (runs.size() == 1) {
            ++blank;
            continue;
        }
        flush();
        page.Records.push_back(LineRecord(runs));
    }
    flush();
    return page;
}

std::string SffFile(const std::vector<TPage>& pages) {
    std::string body;
    for (const TPage& p : pages) {
        std::string h = "\xFE\x10";
        h += char(p.VerticalByte);
        h += '\0';                        // 203 dots per inch
        h += '\0';                        // coding
        h += '\0';                        // reserved
        h += Le16(p.Width);               // line length
        h += Le16(int(p.Records.size())); // page length
        h += std::string(8, '\0');        // previous and next page
        body += h;
        for (const std::string& r : p.Records)
            body += r;
    }
    body += std::string("\xFE\x00", 2);
    std::string file = "Sfff";
    file += '\x01';
    file += '\0';
    file += Le16(0);
    file += Le16(int(pages.size()));
    file += Le16(20);
    file += std::string(8, '\0');
    return file + body;
}

// The decoded page as black-and-white image (palette index 0 black).
std::unique_ptr<TDibGraphic> Decoded(TSFFGraphic& page) {
    TBitmap& bitmap = page.GetBitmap();
    auto image = std::make_unique<TDibGraphic>();
    image->Assign(bitmap);
    return image;
}

} // namespace

TEST(SffFile, ScansPagesAndDecodesRecords) {
    // Page 1: 98 lines per inch, 1,100 coded lines; page 2: 196 lines per inch, blank and odd records.
    TPage low;
    low.Width = 64;
    low.VerticalByte = 0;
    for (int i = 0; i < 1100; ++i)
        low.Records.push_back(LineRecord({i % 64, 1, 64 - i % 64 - 1}));
    TPage high;
    high.Width = 64;
    high.Records = {std::string(1, char(220)),     // four blank lines
                    LineRecord({0, 10, 54}),       // a line that starts black
                    std::string("\xFF\x03xyz", 5), // user information, skipped
                    LineRecord({30, 100})};        // a run beyond the line's end is cut
    TempDir dir;
    WriteFileBytes(dir / "a.sff", SffFile({low, high, high}));
    TSFFFile file;
    file.SetFilename(dir / "a.sff");
    ASSERT_EQ(file.GetPageCount(), 3);
    EXPECT_EQ(file.GetGraphics(-1), nullptr);
    EXPECT_EQ(file.GetGraphics(3), nullptr);

    TSFFGraphic& p1 = *file.GetGraphics(0);
    EXPECT_EQ(p1.GetResolutionVertical(), 98);
    EXPECT_EQ(p1.GetResolutionHorizontal(), 203);
    EXPECT_EQ(p1.GetLineCount(), 1100);
    EXPECT_EQ(p1.Width(), 64);
    EXPECT_EQ(p1.Height(), 2200);
    auto d1 = Decoded(p1);
    for (int row : {0, 1, 2 * 77, 2 * 77 + 1, 2199}) {
        const int line = row / 2;
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(d1->GetPaletteIndex(x, row), x == line % 64 ? 0u : 1u) << x << "," << row;
    }

    TSFFGraphic& p2 = *file.GetGraphics(1);
    EXPECT_EQ(p2.GetResolutionVertical(), 196);
    EXPECT_EQ(p2.GetLineCount(), 6);
    auto d2 = Decoded(p2);
    ASSERT_EQ(d2->Height(), 6);
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 4; ++y)
            ASSERT_EQ(d2->GetPaletteIndex(x, y), 1u);
        ASSERT_EQ(d2->GetPaletteIndex(x, 4), x < 10 ? 0u : 1u) << x;
        ASSERT_EQ(d2->GetPaletteIndex(x, 5), x < 30 ? 1u : 0u) << x;
    }

    // Pages share their data when assigned; a bitmap takes the decoded page; a true-colour
    // image draws it.
    TSFFGraphic copy;
    copy.Assign(p2);
    EXPECT_EQ(&copy.Image(), &p2.Image());
    TBitmap bitmap;
    copy.AssignTo(bitmap);
    EXPECT_EQ(bitmap.Height(), 6);
    TDibGraphic drawn;
    drawn.Assign(copy);
    EXPECT_EQ(drawn.GetRGB(0, 4), CBlackRgb);
    EXPECT_EQ(drawn.GetRGB(20, 4), CWhiteRgb);

    try {
        TMemoryStream out;
        p2.SaveToStream(out);
        FAIL();
    } catch (const ESFF& e) {
        EXPECT_EQ(e.Message(), "Das Schreiben einer SFF-Graphic wird nicht unterstützt");
    }
    EXPECT_THROW(p2.SetWidth(3), ESFF);
    EXPECT_THROW(p2.LoadFromClipboardFormat(), ESFF);

    // The stored form reads back.
    TMemoryStream stored;
    p2.WriteData(stored);
    stored.SetPosition(0);
    TSFFGraphic again;
    again.ReadData(stored);
    EXPECT_TRUE(SamePixels(*Decoded(again), *d2));
}

TEST(SffFile, LongRunsUseMakeUpAndExtendedCodes) {
    // A white run of 1,800 is the extended make-up code of 1,792 and the terminating code of 8.
    TBitWriter w;
    PutRuns(w, {1800});
    TBitWriter expected;
    expected.Put(MHMakeUpCode(1792, false));
    expected.Put(MHTerminationCode(8, false));
    EXPECT_EQ(w.Bytes(), expected.Bytes());
    EXPECT_EQ(MHMakeUpCode(1792, true).Length, 11);

    // Every run length of both colours, up to beyond 2,623 (two make-up codes), on lines of
    // 5,400 pixels: runs r and 5400 - r - 1 around one pixel of the other colour.
    TPage page;
    page.Width = 5400;
    for (int r = 0; r <= 2700; r += (r < 200 ? 1 : 7))
        page.Records.push_back(LineRecord({r, 5400 - r}));
    for (int r = 1; r <= 2700; r += (r < 200 ? 1 : 7))
        page.Records.push_back(LineRecord({0, r, 5400 - r}));
    TempDir dir;
    WriteFileBytes(dir / "runs.sff", SffFile({page}));
    TSFFFile file;
    file.SetFilename(dir / "runs.sff");
    ASSERT_EQ(file.GetPageCount(), 1);
    auto image = Decoded(*file.GetGraphics(0));
    int row = 0;
    for (int r = 0; r <= 2700; r += (r < 200 ? 1 : 7), ++row) {
        ASSERT_EQ(image->GetPaletteIndex(r ? r - 1 : 0, row), r ? 1u : 0u) << r;
        ASSERT_EQ(image->GetPaletteIndex(r, row), 0u) << r;
    }
    for (int r = 1; r <= 2700; r += (r < 200 ? 1 : 7), ++row) {
        ASSERT_EQ(image->GetPaletteIndex(r - 1, row), 0u) << r;
        ASSERT_EQ(image->GetPaletteIndex(r, row), 1u) << r;
    }
    EXPECT_EQ(row, int(page.Records.size()));

    // libtiff decodes the same codes to the same page.
    if (HaveTool("fax2tiff") && HaveTool("tifftopnm")) {
        TBitWriter g3;
        const TMHCode eol{0x800, 12}; // eleven 0 bits and a 1, first bit first
        int n = 0;
        for (int r = 0; r <= 2700; r += (r < 200 ? 1 : 7), ++n) {
            g3.Put(eol);
            PutRuns(g3, {r, 5400 - r});
        }
        for (int r = 1; r <= 2700; r += (r < 200 ? 1 : 7), ++n) {
            g3.Put(eol);
            PutRuns(g3, {0, r, 5400 - r});
        }
        WriteFileBytes(dir / "runs.g3", g3.Bytes());
        ASSERT_TRUE(Shell("fax2tiff -1 -L -X 5400 -o " + dir / "runs.tif" + " " + dir / "runs.g3"));
        ASSERT_TRUE(Shell("tifftopnm " + dir / "runs.tif" + " > " + dir / "runs.pbm"));
        EXPECT_TRUE(SamePixels(*image, *ReadPnm(dir / "runs.pbm")));
    }
}

TEST(SffFile, GhostscriptPagesMatchTheSourceAndLibtiff) {
    KX_REQUIRE_TOOLS("gs", "fax2tiff", "tifftopnm");
    TempDir dir;
    const std::string ps = dir / "text.ps";
    WriteFileBytes(ps, "/Times-Roman findfont 11 scalefont setfont\n"
                       "40 760 moveto (Fax page with some text, a rule and a box.) show\n"
                       "40 740 moveto (The quick brown fox jumps over the lazy dog 0123456789.) show\n"
                       "40 700 moveto 500 700 lineto 3 setlinewidth stroke\n"
                       "100 200 300 300 rectfill showpage\n");
    ASSERT_TRUE(Shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r204x196 -g1728x2200 -sOutputFile=" +
                      dir / "page.pbm" + " " + ps));
    auto source = ReadPnm(dir / "page.pbm");
    ASSERT_EQ(source->Width(), 1728);
    // The same page at fine (196) and normal (98, every line doubled) resolution.
    TDibGraphic normal;
    normal.NewImage(1728, 1100, ifBlackWhite, nullptr, 0, 0);
    for (int y = 0; y < 1100; ++y)
        std::memcpy(normal.GetScanLine(y), source->GetScanLine(2 * y), std::size_t(normal.RowBytes()));
    WriteFileBytes(dir / "fax.sff", SffFile({PageOf(*source, 1), PageOf(normal, 0)}));
    TSFFFile file;
    file.SetFilename(dir / "fax.sff");
    ASSERT_EQ(file.GetPageCount(), 2);
    auto fine = Decoded(*file.GetGraphics(0));
    EXPECT_TRUE(SamePixels(*fine, *source));
    auto doubled = Decoded(*file.GetGraphics(1));
    ASSERT_EQ(doubled->Height(), 2200);
    for (int y = 0; y < 2200; ++y)
        ASSERT_EQ(0, std::memcmp(doubled->GetScanLine(y), normal.GetScanLine(y / 2),
                                 std::size_t(normal.RowBytes())));

    // libtiff, given the same codes (blank lines as coded white lines), stretches the
    // normal-resolution page the same way.
    TBitWriter g3;
    for (int y = 0; y < 1100; ++y) {
        g3.Put(TMHCode{0x800, 12});
        PutRuns(g3, RunsOf(1728, [&](int x) { return normal.GetPaletteIndex(x, y) != 0; }));
    }
    WriteFileBytes(dir / "normal.g3", g3.Bytes());
    ASSERT_TRUE(Shell("fax2tiff -1 -L -R 98 -s -o " + dir / "normal.tif" + " " + dir / "normal.g3"));
    ASSERT_TRUE(Shell("tifftopnm " + dir / "normal.tif" + " > " + dir / "normal.pbm"));
    EXPECT_TRUE(SamePixels(*doubled, *ReadPnm(dir / "normal.pbm")));
}

TEST(SffFile, DamagedAndTruncatedFilesFailCleanly) {
    TempDir dir;
    TPage page;
    page.Width = 40;
    page.Records = {LineRecord({3, 7, 30}), std::string(1, char(218)), LineRecord({0, 40})};
    const std::string good = SffFile({page, page});

    // A wrong magic is refused by SetFilename with a plain Exception.
    std::string bad = good;
    bad[0] = 'X';
    WriteFileBytes(dir / "bad.sff", bad);
    TSFFFile file;
    try {
        file.SetFilename(dir / "bad.sff");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "SFF-File ist ungültig");
    }

    // The record pair 255, 0 is the illegal line coding marker.
    TPage marked = page;
    marked.Records.push_back(std::string("\xFF\x00", 2));
    WriteFileBytes(dir / "marked.sff", SffFile({marked}));
    try {
        TSFFFile f;
        f.SetFilename(dir / "marked.sff");
        FAIL();
    } catch (const ESFF& e) {
        EXPECT_EQ(e.Message(), "illegal line coding");
    }

    // A line whose bits end before the line is complete makes the page undecodable, and the
    // bitmap stays empty for a later try.
    TPage shortLine;
    shortLine.Width = 40;
    shortLine.Records = {LineRecord({3, 7})};
    WriteFileBytes(dir / "short.sff", SffFile({shortLine}));
    TSFFFile s;
    s.SetFilename(dir / "short.sff");
    ASSERT_EQ(s.GetPageCount(), 1);
    EXPECT_THROW(s.GetGraphics(0)->GetBitmap(), ESFF);
    try {
        s.GetGraphics(0)->GetBitmap();
        FAIL();
    } catch (const ESFF& e) {
        // The reader's own text, and what was wrong.
        EXPECT_EQ(e.Message(), "Vorzeitiges BitStreamEnde (a coded line ends after 10 of its 40 pixels)");
    }

    // Every truncation of a good file either loads some pages or raises an Exception.
    for (std::size_t n = 0; n < good.size(); ++n) {
        WriteFileBytes(dir / "cut.sff", good.substr(0, n));
        TSFFFile f;
        try {
            f.SetFilename(dir / "cut.sff");
            for (int i = 0; i < f.GetPageCount(); ++i)
                (void)f.GetGraphics(i)->Height();
        } catch (const Exception&) {
        }
    }
    WriteFileBytes(dir / "good.sff", good);
    TSFFFile ok;
    ok.SetFilename(dir / "good.sff");
    EXPECT_EQ(ok.GetPageCount(), 2);
    EXPECT_EQ(ok.GetGraphics(1)->Height(), 4);
}
