// Fax and image jobs printed by the server in this process, headless, on a private PDF printer of
// the test scheduler. What reached paper is measured from the output: the images on each page and
// their size (pdfimages), the page's text (pdftotext) and its raster (pdftoppm).
#include "platform/graphics/GdiConstants.h"
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "components/services/PZListModel.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/JpegGraphic.h"
#include "imaging/MetaFileGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/TransformsGeometry.h"
#include "imaging/codecs/GifImage.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/printing/Printer.h"
#include "support/PdfPictures.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>

namespace kx {
namespace {

using test::DropFile;
using test::FilesIn;
using test::ReadFileBytes;
using test::RunTool;
using test::ServerWorld;

// One image placed on an output page: its pixels and its box in points.
struct TPlaced {
    int Page = 0;
    int Width = 0, Height = 0;
    double BoxWidth = 0, BoxHeight = 0;
    std::string Encoding; // "ccitt", "jpeg", "image" (zlib) ...
};

std::vector<TPlaced> PlacedImages(const std::string& pdf) {
    std::vector<TPlaced> placed;
    std::istringstream lines(RunTool("pdfimages", {"-list", pdf}).Output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.size() < 14 || f[2] != "image")
            continue;
        TPlaced p;
        p.Page = std::stoi(f[0]);
        p.Width = std::stoi(f[3]);
        p.Height = std::stoi(f[4]);
        p.BoxWidth = p.Width * 72.0 / std::stod(f[12]);
        p.BoxHeight = p.Height * 72.0 / std::stod(f[13]);
        p.Encoding = f[8];
        placed.push_back(p);
    }
    return placed;
}

// A page of the output as 8-bit grey pixels.
struct TRaster {
    int Width = 0, Height = 0;
    std::string Pixels;
    bool Dark(int x, int y) const {
        return std::uint8_t(Pixels[size_t(y) * size_t(Width) + size_t(x)]) < 128;
    }
};

// A PGM file's pixels (8-bit grey); empty when it is not one.
TRaster ParsePgm(const std::string& pgm) {
    TRaster r;
    std::istringstream header(pgm);
    std::string magic;
    int maxValue = 0;
    header >> magic >> r.Width >> r.Height >> maxValue;
    const size_t start = size_t(header.tellg()) + 1;
    if (magic == "P5" && pgm.size() >= start + size_t(r.Width) * size_t(r.Height))
        r.Pixels = pgm.substr(start, size_t(r.Width) * size_t(r.Height));
    else
        r.Width = r.Height = 0;
    return r;
}

TRaster RenderPage(const std::string& pdf, int page, int dpi) {
    test::TempDir dir;
    const std::string base = (dir.Path() / "page").string();
    RunTool("pdftoppm", {"-gray", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                         std::to_string(page), "-singlefile", pdf, base});
    return ParsePgm(ReadFileBytes(base + ".pgm"));
}

// The top edge of the first dark run of a column, -1 when the column has none.
int TopEdge(const TRaster& r, int x) {
    for (int y = 0; y < r.Height; ++y)
        if (r.Dark(x, y))
            return y;
    return -1;
}

// ---- fixtures made here ----

// A black-and-white fax page: white, with a black bar 20 lines high across its middle part. A
// skewed page (angle in degrees, positive: rising to the right) is turned about its centre and
// carries lines of "words" below the bar, as a page of text does.
std::unique_ptr<TTiffGraphic> FaxPage(int width, int height, int xDpi, int yDpi, double angle = 0) {
    auto page = std::make_unique<TTiffGraphic>();
    page->NewImage(width, height, ifBlackWhite, nullptr, std::uint16_t(xDpi), std::uint16_t(yDpi));
    page->Fill(CWhiteRgb);
    const double t = std::tan(angle * M_PI / 180);
    auto bar = [&](int top, int thickness, int from, int to) {
        for (int x = from; x < to; ++x) {
            const int shift = int(std::lround((x - width / 2) * t));
            for (int y = top - shift; y < top - shift + thickness; ++y)
                if (y >= 0 && y < height)
                    page->SetPaletteIndex(x, y, 0);
        }
    };
    bar(height / 3, 20, width / 8, width * 7 / 8);
    if (angle != 0) {
        for (int line = height / 3 + 80; line < height - 100; line += 40)
            for (int word = width / 10; word < width * 9 / 10; word += 90)
                bar(line, 10, word, word + 70);
    }
    return page;
}

void WriteFaxTiff(const std::string& path, const std::vector<std::unique_ptr<TTiffGraphic>>& pages) {
    TMemoryStream stream;
    for (const auto& page : pages) {
        page->SetCompression(tcGroup4);
        page->AppendToStream(stream);
    }
    stream.SaveToFile(path);
    test::Settle(path);
}

void WriteFaxTiff(const std::string& path, std::unique_ptr<TTiffGraphic> page) {
    std::vector<std::unique_ptr<TTiffGraphic>> pages;
    pages.push_back(std::move(page));
    WriteFaxTiff(path, pages);
}

// A true-colour picture: a red field with a blue corner, at the resolution given (0: none).
std::unique_ptr<TDibGraphic> Picture(std::unique_ptr<TDibGraphic> image, int width, int height, int dpi) {
    image->NewImage(width, height, ifTrueColor, nullptr, std::uint16_t(dpi), std::uint16_t(dpi));
    if (dpi == 0) {
        image->SetXDotsPerInch(0);
        image->SetYDotsPerInch(0);
    }
    image->Fill(MakeRgb(200, 30, 30));
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            image->SetRGB(x, y, MakeRgb(20, 20, 180));
    return image;
}

std::string Saved(TDibGraphic& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return std::string(static_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
}

std::string GifFile(int width, int height) {
    auto picture = Picture(std::make_unique<TDibGraphic>(), width, height, 0);
    TBitmap bitmap;
    picture->AssignTo(bitmap);
    TGIFImage gif;
    gif.Assign(bitmap);
    TMemoryStream stream;
    gif.SaveToStream(stream);
    return std::string(static_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
}

// SFF pages of blank lines only, told apart by their line counts.
std::string SffFile(const std::vector<int>& lineCounts, int verticalByte) {
    auto le16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    std::string body;
    for (int lines : lineCounts) {
        std::string records;
        int records_count = 0;
        for (int left = lines; left > 0; left -= 37, ++records_count)
            records += char(216 + std::min(left, 37));
        body += std::string("\xFE\x10", 2) + char(verticalByte) + std::string(3, '\0') + le16(1728) +
                le16(records_count) + std::string(8, '\0') + records;
    }
    body += std::string("\xFE\x00", 2);
    return std::string("Sfff\x01\x00", 6) + le16(0) + le16(int(lineCounts.size())) + le16(20) +
           std::string(8, '\0') + body;
}

// ---- the server ----

// The job engine, without a window, remembering the print job each image routine submitted, by the
// file's name.
class RecordingEngine : public JobEngine {
public:
    std::map<std::string, int> Submitted;
    std::map<std::string, bool> Results;

    bool PrintTIFF(const std::string& p, const TJobSettings& s) override {
        return Record(p, JobEngine::PrintTIFF(p, s));
    }
    bool PrintBMP(const std::string& p, const TJobSettings& s) override {
        return Record(p, JobEngine::PrintBMP(p, s));
    }
    bool PrintJPG(const std::string& p, const TJobSettings& s) override {
        return Record(p, JobEngine::PrintJPG(p, s));
    }
    bool PrintPNG(const std::string& p, const TJobSettings& s) override {
        return Record(p, JobEngine::PrintPNG(p, s));
    }
    bool PrintGIF(const std::string& p, const TJobSettings& s) override {
        return Record(p, JobEngine::PrintGIF(p, s));
    }
    bool PrintWMF(const std::string& p, const TJobSettings& s) override {
        return Record(p, JobEngine::PrintWMF(p, s));
    }

private:
    int FLastJob = 0;
    bool Record(const std::string& path, bool printed) {
        const std::string name = ExtractFileName(CleanFileName(path));
        const int job = Printer().JobId();
        Submitted[name] = printed && job != FLastJob ? job : 0;
        FLastJob = job;
        Results[name] = printed;
        return printed;
    }
};

class ImageJobsCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-img");

    // A profile whose image types all print on the test printer on A4 portrait.
    std::map<int, std::string> Profile(const std::string& name, const std::string& folder) const {
        auto p = ServerWorld::Profile(name, folder);
        for (int f : {sfTifPrinter, sfBmpPrinter, sfJpgPrinter, sfPngPrinter, sfGifPrinter, sfWmfPrinter})
            p[f] = Out->Name();
        // The paper (A4 portrait) and fax values of a new profile.
        const int fromDefaults[] = {
            sfTifUsePaperSize, sfTifPaperWidth,  sfTifPaperHeight, //
            sfBmpUsePaperSize, sfBmpPaperWidth,  sfBmpPaperHeight, //
            sfJpgUsePaperSize, sfJpgPaperWidth,  sfJpgPaperHeight, //
            sfPngUsePaperSize, sfPngPaperWidth,  sfPngPaperHeight, //
            sfGifUsePaperSize, sfGifPaperWidth,  sfGifPaperHeight, //
            sfWmfUsePaperSize, sfWmfPaperWidth,  sfWmfPaperHeight, //
            sfFaxWidth,        sfFaxXResolution, sfFaxYResolution, sfTifSkipPages,
        };
        for (int f : fromDefaults)
            p[f] = SettingsFieldDefault(f).value();
        return p;
    }

    // Collects and prints everything queued; the server is made after the profiles were written.
    std::unique_ptr<RecordingEngine> Run(const std::vector<std::map<int, std::string>>& profiles) {
        return test::CollectAndPrint<RecordingEngine>(*World, profiles);
    }

    // The output of the job that printed the file, empty when none printed.
    std::string Output(const RecordingEngine& engine, const std::string& name) {
        const auto it = engine.Submitted.find(name);
        if (it == engine.Submitted.end() || it->second == 0)
            return {};
        EXPECT_NE(WaitForJob(Out->Name(), it->second), 0) << name;
        return Out->OutputPath(it->second);
    }

    // The output of the job that printed the file and the images placed on it; a failure (with
    // the error log) and no output when nothing printed.
    struct TPrinted {
        std::string Pdf;
        std::vector<TPlaced> Placed;
    };
    TPrinted Printed(const RecordingEngine& engine, const std::string& name) {
        TPrinted printed{Output(engine, name), {}};
        EXPECT_FALSE(printed.Pdf.empty()) << name << " did not print\n" << World->ErrorLog();
        if (!printed.Pdf.empty())
            printed.Placed = PlacedImages(printed.Pdf);
        return printed;
    }

    // The printable area of A4 portrait on the test printer, in points.
    std::pair<double, double> PrintableA4(JobEngine& engine) {
        engine.SetPtr(Out->Name(), 0, 210, 297, true, true);
        TPrinter& p = Printer();
        const double w = p.PageWidth() * 72.0 / p.GetDeviceCaps(LOGPIXELSX);
        const double h = p.PageHeight() * 72.0 / p.GetDeviceCaps(LOGPIXELSY);
        engine.ReSetPtr();
        return {w, h};
    }
};

// Six fax pages at 204 x 98 dpi; page n has 100 + 20n lines, page 1 only 80 (under an inch).
int FaxLines(int n) {
    return n == 1 ? 80 : 100 + 20 * n;
}

TEST_F(ImageJobsCups, FaxPagesPrintSelectedInOrderWithLinesDoubledAtFaxWidth) {
    struct TCase {
        const char* Name;
        const char* Skip;
        int Limit; // -1: no limit
        bool Reverse;
        std::vector<int> Pages;
    };
    const TCase cases[] = {
        {"all", "none", -1, false, {1, 2, 3, 4, 5, 6}}, {"limitreverseodd", "odd", 5, true, {4, 2}},
        {"limitreverse", "none", 3, true, {3, 2, 1}},   {"even", "even", -1, false, {1, 3, 5}},
        {"short", "short", -1, true, {6, 5, 4, 3, 2}},
    };
    std::vector<std::unique_ptr<TTiffGraphic>> pages;
    for (int n = 1; n <= 6; ++n)
        pages.push_back(FaxPage(1728, FaxLines(n), 204, 98));
    std::vector<std::map<int, std::string>> profiles;
    for (const TCase& c : cases) {
        const std::string folder = World->Folder(c.Name);
        WriteFaxTiff(folder + "/" + c.Name + ".tif", pages);
        auto p = Profile(c.Name, folder);
        p[sfTifSkipPages] = c.Skip;
        p[sfTifLimitPages] = c.Limit == -1 ? "0" : "1";
        p[sfTifPageLimit] = std::to_string(c.Limit == -1 ? 2 : c.Limit);
        p[sfTifReverseOrder] = c.Reverse ? "1" : "0";
        p[sfTifFixFaxResolution] = "1";
        p[sfTifScaleToFax] = "1";
        p[sfTifFileNameFooter] = "1";
        profiles.push_back(p);
    }
    auto engine = Run(profiles);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [pdf, placed] = Printed(*engine, std::string(c.Name) + ".TIFF");
        ASSERT_EQ(placed.size(), c.Pages.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            // The page's Group 4 data reaches paper as the file codes it; its lines are doubled by
            // the box it is drawn into: full page, the page's width, twice the fax's height.
            EXPECT_EQ(placed[i].Page, int(i + 1));
            EXPECT_EQ(placed[i].Encoding, "ccitt");
            EXPECT_EQ(placed[i].Width, 1728);
            EXPECT_EQ(placed[i].Height, FaxLines(c.Pages[i]));
            EXPECT_NEAR(placed[i].BoxHeight / placed[i].BoxWidth, 2.0 * FaxLines(c.Pages[i]) / 1728, 0.01);
        }
        const std::string footer = World->Folder(c.Name) + "/" + c.Name + ".TIFF";
        EXPECT_NE(ReadPdfText(pdf, 1).find(footer), std::string::npos) << ReadPdfText(pdf, 1);
        EXPECT_NE(ReadPdfText(pdf, int(c.Pages.size())).find(footer), std::string::npos);
    }
    EXPECT_EQ(engine->Jobs().Count(), 0);
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(ImageJobsCups, FaxPageRepairsScaleAndCrop) {
    // Each case prints one page; the size of the image that reached paper tells what was done.
    struct TCase {
        const char* Name;
        int Width, Height, XDpi, YDpi;
        std::map<int, std::string> Settings;
        int OutWidth, OutHeight;
        double BoxWidth = 0; // points; -1: the printable width, 0: not measured
    };
    const TCase cases[] = {
        // Small pages fill the page, unless they must not be scaled up.
        {"upscaled", 200, 100, 300, 300, {}, 200, 100, -1},
        {"noupscale", 200, 100, 300, 300, {{sfTifNoUpscale, "1"}}, 200, 100, 48},
        // Fine fax at another standard: scaled to the fax resolution.
        {"tofax", 1728, 400, 200, 200, {{sfTifScaleToFax, "1"}}, 1728 * 200 / 204, 400 * 200 / 196},
        // Not the fax width: left as it is.
        {"notfaxwidth", 1000, 400, 200, 200, {{sfTifScaleToFax, "1"}}, 1000, 400},
        // Low resolution without the fix: single lines.
        {"nofix", 1728, 300, 204, 98, {}, 1728, 300},
        {"borders",
         1728,
         300,
         204,
         196,
         {{sfTifCropLeft, "100"}, {sfTifCropTop, "10"}, {sfTifCropRight, "28"}, {sfTifCropBottom, "40"}},
         1600,
         250},
        {"rectangle",
         1728,
         300,
         204,
         196,
         {{sfTifCropMode, "1"},
          {sfTifCropLeft, "100"},
          {sfTifCropTop, "10"},
          {sfTifCropRight, "900"},
          {sfTifCropBottom, "210"}},
         800,
         200},
    };
    std::vector<std::map<int, std::string>> profiles;
    for (const TCase& c : cases) {
        const std::string folder = World->Folder(c.Name);
        WriteFaxTiff(folder + "/" + c.Name + ".tif", FaxPage(c.Width, c.Height, c.XDpi, c.YDpi));
        auto p = Profile(c.Name, folder);
        for (const auto& [field, value] : c.Settings)
            p[field] = value;
        profiles.push_back(p);
    }
    // A crop rectangle with nothing in it fails the job, which keeps its file.
    const std::string bad = World->Folder("badcrop");
    {
        WriteFaxTiff(bad + "/bad.tif", FaxPage(1728, 300, 204, 196));
        auto p = Profile("badcrop", bad);
        p[sfTifCropMode] = "1";
        p[sfTifCropLeft] = "500";
        p[sfTifCropRight] = "400";
        p[sfTifCropBottom] = "100";
        profiles.push_back(p);
    }
    auto engine = Run(profiles);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TPlaced> placed = Printed(*engine, std::string(c.Name) + ".TIFF").Placed;
        ASSERT_EQ(placed.size(), 1u);
        // A page that is only scaled keeps its own data, drawn in the scaled page's proportions; a
        // cropped page is printed from its pixels.
        const bool cropped = c.Settings.count(sfTifCropLeft) != 0;
        EXPECT_EQ(placed[0].Encoding, cropped ? "image" : "ccitt");
        EXPECT_EQ(placed[0].Width, cropped ? c.OutWidth : c.Width);
        EXPECT_EQ(placed[0].Height, cropped ? c.OutHeight : c.Height);
        EXPECT_NEAR(placed[0].BoxHeight / placed[0].BoxWidth, double(c.OutHeight) / c.OutWidth, 0.01);
        if (c.BoxWidth != 0) {
            const double box = c.BoxWidth > 0 ? c.BoxWidth : PrintableA4(*engine).first;
            EXPECT_NEAR(placed[0].BoxWidth, box, 1 + box * 0.015);
        }
    }
    EXPECT_FALSE(engine->Results["bad.TIFF"]);
    EXPECT_EQ(FilesIn(bad), std::vector<std::string>{"bad_kx@lk_TIFF"});
    EXPECT_NE(World->ErrorLog().find("Invalid crop parameters (" + bad + "/bad_kx@lk_TIFF)\r\n"),
              std::string::npos)
        << World->ErrorLog();
    EXPECT_EQ(engine->Jobs().Count(), 0);
}

// A fax page looks on paper as its pixels do however the file codes it: each coding of one strip
// goes as the file holds it, a page of several strips is printed from its pixels.
TEST_F(ImageJobsCups, CodedFaxPagesLookAsTheirPixels) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Coding; // tiffcp's options
        const char* Encoding;
    };
    const TCase cases[] = {
        {"strips", {"-c", "g4", "-r", "64"}, "image"},
        {"g4", {"-c", "g4"}, "ccitt"},
        {"g3", {"-c", "g3:1d"}, "ccitt"},
        {"g32d", {"-c", "g3:2d"}, "ccitt"},
        {"g3fill", {"-c", "g3:2d:fill"}, "ccitt"},
        {"lsb", {"-c", "g4", "-f", "lsb2msb"}, "ccitt"},
    };
    test::TempDir dir;
    const std::string source = (dir.Path() / "source.tif").string();
    WriteFaxTiff(source, FaxPage(1728, 1100, 204, 196, 2.0));
    std::vector<std::map<int, std::string>> profiles;
    for (const TCase& c : cases) {
        const std::string folder = World->Folder(c.Name);
        const std::string file = folder + "/" + c.Name + ".tif";
        std::vector<std::string> args = c.Coding;
        args.insert(args.end(), {source, file});
        ASSERT_EQ(RunTool("tiffcp", args).ExitCode, 0) << c.Name;
        test::Settle(file);
        profiles.push_back(Profile(c.Name, folder));
    }
    auto engine = Run(profiles);
    const TRaster pixels = RenderPage(Printed(*engine, "strips.TIFF").Pdf, 1, 100);
    ASSERT_GT(pixels.Width, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [pdf, placed] = Printed(*engine, std::string(c.Name) + ".TIFF");
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].Encoding, c.Encoding);
        const TRaster raster = RenderPage(pdf, 1, 100);
        ASSERT_EQ(raster.Width, pixels.Width);
        ASSERT_EQ(raster.Height, pixels.Height);
        int differ = 0, dark = 0;
        for (int y = 0; y < raster.Height; ++y)
            for (int x = 0; x < raster.Width; ++x) {
                differ += raster.Dark(x, y) != pixels.Dark(x, y);
                dark += pixels.Dark(x, y);
            }
        EXPECT_GT(dark, 1000);
        EXPECT_LT(differ, dark / 100) << differ << " of " << dark;
    }
}

// A fax page whose pixels count from black (white shapes on black) prints as ImageMagick decodes
// it, not as its negative, however it goes to paper: as the file codes it (Group 4, Group 3, bits
// in either order) or from its pixels (several strips); the same data counting from white prints
// as its negative.
TEST_F(ImageJobsCups, FaxPagesOfEitherSensePrintAsImageMagickDecodesThem) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Coding; // tiffcp's options
        const char* Photometric;         // tiffset's value of the tag
        const char* Encoding;
    };
    const TCase cases[] = {
        {"black", {"-c", "g4"}, "1", "ccitt"},
        {"white", {"-c", "g4"}, "0", "ccitt"},
        {"blacklsb", {"-c", "g4", "-f", "lsb2msb"}, "1", "ccitt"},
        {"blackg3", {"-c", "g3:2d"}, "1", "ccitt"},
        {"blackstrips", {"-c", "g4", "-r", "16"}, "1", "image"},
    };
    test::TempDir dir;
    std::vector<std::map<int, std::string>> profiles;
    for (const TCase& c : cases) {
        const std::string file = dir / (std::string(c.Name) + ".tif");
        std::vector<std::string> args = c.Coding;
        args.insert(args.end(), {test::FixturePath("pictures/fax-g4-min-is-black.tif"), file});
        ASSERT_EQ(RunTool("tiffcp", args).ExitCode, 0) << c.Name;
        ASSERT_EQ(RunTool("tiffset", {"-s", "262", c.Photometric, file}).ExitCode, 0) << c.Name;
        const std::string folder = World->Folder(c.Name);
        DropFile(folder + "/" + c.Name + ".tif", ReadFileBytes(file));
        profiles.push_back(Profile(c.Name, folder));
    }
    auto engine = Run(profiles);
    // The picture's place on the page: where the page counting from black is dark (its edges are
    // black all round); every page places it alike.
    const int dpi = 72;
    const TRaster black = RenderPage(Printed(*engine, "black.TIFF").Pdf, 1, dpi);
    int left = black.Width, top = black.Height, right = -1, bottom = -1;
    for (int y = 0; y < black.Height; ++y)
        for (int x = 0; x < black.Width; ++x)
            if (black.Dark(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left + 64);
    ASSERT_GT(bottom, top + 48);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [pdf, placed] = Printed(*engine, std::string(c.Name) + ".TIFF");
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].Encoding, c.Encoding);
        const test::ToolResult decoded =
            RunTool("convert", {dir / (std::string(c.Name) + ".tif"), "-depth", "8", "pgm:-"});
        const TRaster expected = ParsePgm(decoded.Output);
        ASSERT_EQ(expected.Width, 64);
        ASSERT_EQ(expected.Height, 48);
        // Each pixel of the picture, read at the middle of its place on the rendered page.
        const TRaster page = RenderPage(pdf, 1, dpi);
        ASSERT_EQ(page.Width, black.Width);
        int wrong = 0, dark = 0;
        for (int y = 0; y < expected.Height; ++y)
            for (int x = 0; x < expected.Width; ++x) {
                const int px = left + (2 * x + 1) * (right - left + 1) / (2 * expected.Width);
                const int py = top + (2 * y + 1) * (bottom - top + 1) / (2 * expected.Height);
                wrong += page.Dark(px, py) != expected.Dark(x, y);
                dark += expected.Dark(x, y);
            }
        EXPECT_GT(dark, 64 * 48 / 5);
        EXPECT_LT(wrong, 64 * 48 / 100) << wrong << " of " << 64 * 48 << " pixels";
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(ImageJobsCups, SkewedFaxPagePrintsStraightWithDeskew) {
    std::vector<std::map<int, std::string>> profiles;
    for (const char* name : {"skewed", "deskewed"}) {
        const std::string folder = World->Folder(name);
        WriteFaxTiff(folder + "/" + name + ".tif", FaxPage(1728, 2000, 204, 196, 2.0));
        auto p = Profile(name, folder);
        p[sfDeskewMaxAngle] = std::string(name) == "deskewed" ? "5" : "0";
        profiles.push_back(p);
    }
    auto engine = Run(profiles);
    // The bar's top edge near its left and right ends, on the page rendered at 50 dpi: 2 degrees
    // over the bar's length of about 5.5 inches make 10 pixels.
    auto rise = [&](const std::string& name) {
        const TRaster r = RenderPage(Printed(*engine, name + ".TIFF").Pdf, 1, 50);
        EXPECT_GT(r.Width, 0);
        if (r.Width == 0)
            return 0;
        const int left = r.Width / 4, right = r.Width * 3 / 4;
        EXPECT_GE(TopEdge(r, left), 0);
        EXPECT_GE(TopEdge(r, right), 0);
        return TopEdge(r, left) - TopEdge(r, right);
    };
    EXPECT_GE(rise("skewed"), 6);
    EXPECT_LE(std::abs(rise("deskewed")), 1);
}

TEST_F(ImageJobsCups, SffPagesPrintInReverseWithoutDoublingTwice) {
    const std::string folder = World->Folder("sff");
    DropFile(folder + "/fax.tif", SffFile({200, 300, 400}, 0));
    auto p = Profile("sff", folder);
    p[sfTifIsSff] = "1";
    p[sfTifReverseOrder] = "1";
    p[sfTifFixFaxResolution] = "1";
    p[sfTifScaleToFax] = "1";
    p[sfFaxXResolution] = "203";
    auto engine = Run({p});
    const std::vector<TPlaced> placed = Printed(*engine, "fax.TIFF").Placed;
    ASSERT_EQ(placed.size(), 3u);
    // Lines of 98 dpi pages come doubled from the reader, and only from there.
    EXPECT_EQ(placed[0].Height, 800);
    EXPECT_EQ(placed[1].Height, 600);
    EXPECT_EQ(placed[2].Height, 400);
    EXPECT_EQ(placed[0].Width, 1728);
}

TEST_F(ImageJobsCups, DamagedFilesAreLoggedAndKeptAndTheNextJobPrints) {
    const std::string in = World->Folder("in");
    std::vector<std::unique_ptr<TTiffGraphic>> pages;
    pages.push_back(FaxPage(1728, 400, 204, 196));
    pages.push_back(FaxPage(1728, 400, 204, 196));
    WriteFaxTiff(in + "/cut.tif", pages);
    const std::string tiff = ReadFileBytes(in + "/cut.tif");
    DropFile(in + "/cut.tif", tiff.substr(0, tiff.size() / 2));
    std::string png = Saved(*Picture(std::make_unique<TPngGraphic>(), 60, 40, 100));
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const size_t length = size_t(std::uint8_t(png[idat - 2])) << 8 | std::uint8_t(png[idat - 1]);
    png[idat + 4 + length] = char(png[idat + 4 + length] ^ 0x55); // the chunk's CRC no longer fits
    DropFile(in + "/crc.png", png);
    DropFile(in + "/empty.gif", "");
    // A GIF with its screen but no image in it.
    DropFile(in + "/noimage.gif", std::string("GIF89a\x0A\x00\x0A\x00\x00\x00\x00\x3B", 14));
    // A GIF cut short inside its image data (its last pixels missing); one that lacks only its
    // trailer has every pixel and prints.
    const std::string gif = GifFile(60, 40);
    DropFile(in + "/shortend.gif", gif.substr(0, gif.size() - 8));
    DropFile(in + "/notrailer.gif", gif.substr(0, gif.size() - 1));
    DropFile(in + "/good.jpg", Saved(*Picture(std::make_unique<TJpegGraphic>(), 60, 40, 100)));
    auto engine = Run({Profile("P", in)});

    EXPECT_EQ(engine->Jobs().Count(), 0);
    EXPECT_FALSE(Output(*engine, "good.JPG").empty());
    EXPECT_FALSE(Output(*engine, "notrailer.GIF").empty());
    EXPECT_EQ(FilesIn(in), (std::vector<std::string>{"crc_kx@lk_PNG", "cut_kx@lk_TIFF", "empty_kx@lk_GIF",
                                                     "noimage_kx@lk_GIF", "shortend_kx@lk_GIF"}));
    const std::string log = World->ErrorLog();
    EXPECT_NE(log.find("File open/bad format error. (" + in + "/cut_kx@lk_TIFF)\r\n"), std::string::npos)
        << log;
    for (const char* name : {"crc_kx@lk_PNG", "empty_kx@lk_GIF", "noimage_kx@lk_GIF"})
        EXPECT_NE(log.find(" (" + in + "/" + name + ")\r\n"), std::string::npos) << name << "\n" << log;
    EXPECT_NE(log.find("the file is truncated or damaged (" + in + "/shortend_kx@lk_GIF)\r\n"),
              std::string::npos)
        << log;
    for (const char* name : {"cut.TIFF", "crc.PNG", "empty.GIF", "noimage.GIF", "shortend.GIF"})
        EXPECT_FALSE(engine->Results[name]) << name;
    // Nothing of a failed job reached the printer.
    int jobs = 0;
    for (const auto& [name, job] : engine->Submitted)
        jobs += job != 0;
    EXPECT_EQ(jobs, 2);
}

// A GIF cut before its first image (inside its screen's descriptor, its control extension, the image's
// descriptor or colour table, or between them) holds nothing to print: each is kept with one line and
// makes no job.
// The cut right after the control extension once printed a blank page and wrote no line at all.
TEST_F(ImageJobsCups, GifsCutBeforeTheirFirstImageAreKeptWithALine) {
    const std::string in = World->Folder("in");
    std::string gif = GifFile(60, 40);
    const auto packed = std::uint8_t(gif[10]);
    const std::size_t control = 13 + ((packed & 0x80) ? 3 * (std::size_t(2) << (packed & 7)) : 0);
    ASSERT_EQ(gif[control], ',');
    gif.insert(control, std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
    const std::size_t image = control + 8;
    const auto local = std::uint8_t(gif[image + 9]);
    const std::size_t pixels = image + 10 + ((local & 0x80) ? 3 * (std::size_t(2) << (local & 7)) : 0) + 1;
    std::vector<std::size_t> cuts;
    for (std::size_t at = 6; at < pixels; ++at) // from the screen's descriptor on
        cuts.push_back(at);
    std::vector<std::string> kept;
    for (const std::size_t at : cuts) {
        const std::string name = "cut-" + std::to_string(at);
        DropFile(in + "/" + name + ".gif", gif.substr(0, at));
        kept.push_back(name + "_kx@lk_GIF");
    }
    DropFile(in + "/whole.gif", gif);
    auto engine = Run({Profile("P", in)});

    EXPECT_FALSE(Output(*engine, "whole.GIF").empty());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FilesIn(in), kept);
    const std::string log = World->ErrorLog();
    for (const std::size_t at : cuts) {
        const std::string name = "cut-" + std::to_string(at);
        EXPECT_FALSE(engine->Results[name + ".GIF"]) << name;
        EXPECT_EQ(engine->Submitted[name + ".GIF"], 0) << name;
        const std::string subject = " (" + in + "/" + name + "_kx@lk_GIF)\r\n";
        const std::size_t line = log.find(subject);
        ASSERT_NE(line, std::string::npos) << name << "\n" << log;
        EXPECT_EQ(log.find(subject, line + 1), std::string::npos) << name << ": one line\n" << log;
        // Cut between whole blocks, what was read is sound and holds no image.
        if (at == control || at == image) {
            EXPECT_NE(log.find("The GIF file holds no image" + subject), std::string::npos) << name << "\n"
                                                                                            << log;
        }
    }
}

// The five image types in every print mode: mode, width and height values of the profile.
TEST_F(ImageJobsCups, ImagesPrintInEachModeAtTheModesSize) {
    struct TType {
        const char* Ext;
        const char* Word;
        int Printer, Mode, Width, Height, Footer;
    };
    const TType types[] = {
        {"bmp", "BMP", sfBmpPrinter, sfBmpPrintMode, sfBmpImageWidth, sfBmpImageHeight, sfBmpFileNameFooter},
        {"jpg", "JPG", sfJpgPrinter, sfJpgPrintMode, sfJpgImageWidth, sfJpgImageHeight, sfJpgFileNameFooter},
        {"png", "PNG", sfPngPrinter, sfPngPrintMode, sfPngImageWidth, sfPngImageHeight, sfPngFileNameFooter},
        {"gif", "GIF", sfGifPrinter, sfGifPrintMode, sfGifImageWidth, sfGifImageHeight, sfGifFileNameFooter},
        {"wmf", "WMF", sfWmfPrinter, sfWmfPrintMode, sfWmfImageWidth, sfWmfImageHeight, sfWmfFileNameFooter},
    };
    // Files: 300 x 150 pixels at 100 dpi (BMP, PNG, JPEG), without a resolution (GIF), and a
    // metafile drawing.
    const std::map<std::string, std::string> files = {
        {"bmp", Saved(*Picture(std::make_unique<TBitmapGraphic>(), 300, 150, 100))},
        {"jpg", Saved(*Picture(std::make_unique<TJpegGraphic>(), 300, 150, 100))},
        {"png", Saved(*Picture(std::make_unique<TPngGraphic>(), 300, 150, 100))},
        {"gif", GifFile(300, 150)},
        {"wmf", ReadFileBytes(test::FixturePath("metafile/drawing.wmf"))},
    };
    const int modes[] = {0, 1, 2, 3, 4, 5, 6};
    std::vector<std::map<int, std::string>> profiles;
    for (int mode : modes) {
        const std::string folder = World->Folder("mode" + std::to_string(mode));
        auto p = Profile("mode" + std::to_string(mode), folder);
        for (const TType& t : types) {
            DropFile(folder + "/m" + std::to_string(mode) + "." + t.Ext, files.at(t.Ext));
            p[t.Mode] = std::to_string(mode);
            p[t.Width] = "50";
            p[t.Height] = "40";
            p[t.Footer] = mode == 1 ? "1" : "0";
        }
        profiles.push_back(p);
    }
    auto engine = Run(profiles);
    const auto [pageWidth, pageHeight] = PrintableA4(*engine);
    const double mm = 72 / 25.4;
    for (const TType& t : types) {
        // The image as the server loads it: its pixels and resolution (the screen's when none).
        const std::string ext = t.Ext;
        std::unique_ptr<TDibGraphic> image =
            ext == "bmp"   ? std::make_unique<TBitmapGraphic>()
            : ext == "jpg" ? std::unique_ptr<TDibGraphic>(std::make_unique<TJpegGraphic>())
            : ext == "png" ? std::unique_ptr<TDibGraphic>(std::make_unique<TPngGraphic>())
            : ext == "wmf" ? std::unique_ptr<TDibGraphic>(std::make_unique<TMetaFileGraphic>())
                           : nullptr;
        int width = 300, height = 150, xDpi = 96, yDpi = 96;
        if (image) {
            TMemoryStream stream;
            stream.Write(files.at(ext).data(), int64_t(files.at(ext).size()));
            stream.SetPosition(0);
            image->SingleLoadFromStream(stream, 0);
            width = image->GetWidth();
            height = image->GetHeight();
            xDpi = image->GetXDotsPerInch() ? image->GetXDotsPerInch() : 96;
            yDpi = image->GetYDotsPerInch() ? image->GetYDotsPerInch() : 96;
        }
        const double w = width * 72.0 / xDpi, h = height * 72.0 / yDpi;
        const std::map<int, std::pair<double, double>> expected = {
            {0, {w, h}},
            {1, {pageWidth, pageWidth * h / w}},
            {2, {50 * mm, 50 * mm * h / w}},
            {3, {40 * mm * w / h, 40 * mm}},
            {4, {50 * mm, 40 * mm}},
            {5, {pageWidth, pageHeight}},
            {6, {(width * 50 / 100) * 72.0 / xDpi, (height * 40 / 100) * 72.0 / yDpi}},
        };
        for (int mode : modes) {
            SCOPED_TRACE(std::string(t.Word) + " in mode " + std::to_string(mode));
            const std::string name = "m" + std::to_string(mode) + "." + t.Word;
            const auto [pdf, placed] = Printed(*engine, name);
            ASSERT_EQ(placed.size(), 1u);
            const auto [boxWidth, boxHeight] = expected.at(mode);
            EXPECT_NEAR(placed[0].BoxWidth, boxWidth, 1 + boxWidth * 0.015);
            EXPECT_NEAR(placed[0].BoxHeight, boxHeight, 1 + boxHeight * 0.015);
            // A JPEG file reaches paper as it is coded, whatever its size there; the others are
            // printed from their pixels.
            if (ext == "jpg") {
                EXPECT_EQ(placed[0].Encoding, "jpeg");
                EXPECT_EQ(placed[0].Width, width);
            } else if (mode == 6) {
                EXPECT_EQ(placed[0].Width, width * 50 / 100);
            }
            // The footer, asked for in mode 1 only, carries the clean path.
            if (mode == 1) {
                EXPECT_NE(ReadPdfText(pdf).find(World->Folder("mode1") + "/" + name), std::string::npos)
                    << ReadPdfText(pdf);
            } else {
                EXPECT_EQ(ReadPdfText(pdf).find(name), std::string::npos);
            }
        }
    }
    EXPECT_EQ(engine->Jobs().Count(), 0);
    EXPECT_EQ(World->ErrorLog(), "");
}

// Transparent parts of PNG, GIF and TIFF pictures print as the paper beneath them: white, not
// black.
TEST_F(ImageJobsCups, TransparentPartsOfPicturesPrintWhite) {
    const std::string in = World->Folder("in");
    // Red on the left, transparent on the right: a PNG with an alpha channel (whose background
    // chunk suggests black for a screen), and a GIF whose right half is its transparent index.
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, qRgb(230, 10, 10));
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    // The background chunk (black, three 16-bit samples) goes right after the 33 bytes of
    // signature and header.
    const std::string background("bKGD\0\0\0\0\0\0", 10);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(background.data()), uInt(background.size()));
    std::string png = pngBytes.toStdString();
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    png.insert(33, std::string("\0\0\0\x06", 4) + background +
                       std::string{char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)});
    DropFile(in + "/alpha.png", png);

    TBitmap holes;
    holes.SetPixelFormat(pf24bit);
    QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            opaque.setPixel(x, y, qRgb(0, 255, 0));
    holes.AssignImage(opaque);
    holes.SetTransparentColor(RGB(0, 255, 0));
    holes.SetTransparent(true);
    TGIFImage gif;
    gif.Assign(holes);
    ASSERT_TRUE(gif.GetTransparent());
    TMemoryStream gifBytes;
    gif.SaveToStream(gifBytes);
    DropFile(in + "/holes.gif",
             std::string(static_cast<const char*>(gifBytes.Memory()), size_t(gifBytes.Size())));

    // TIFFs of the PNG's picture, its alpha associated (the colours multiplied by it) or not.
    for (const char* alpha : {"associated", "unassociated"})
        ASSERT_EQ(RunTool("convert", {in + "/alpha.png", "-define", std::string("tiff:alpha=") + alpha,
                                      in + "/" + alpha + ".tif"})
                      .ExitCode,
                  0);

    auto profile = Profile("P", in);
    profile[sfPngPrintMode] = "1"; // full page: the transparent half covers a good part of it
    profile[sfGifPrintMode] = "1";
    auto engine = Run({profile});
    for (const char* name : {"alpha.PNG", "holes.GIF", "associated.TIFF", "unassociated.TIFF"}) {
        SCOPED_TRACE(name);
        const std::string pdf = Printed(*engine, name).Pdf;
        ASSERT_FALSE(pdf.empty());
        const test::TColours colours = test::CountColours(pdf, 1, 36);
        EXPECT_GT(colours.Red, 5000);
        EXPECT_LT(colours.Black, colours.Red / 100);
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

// TIFFs with alpha, as ImageMagick and tiffcp write them, print as ImageMagick flattens them on
// white: grey of 8 and 16 bits and colour, the alpha associated or not, in tiles of 16 x 16 pixels
// (the soft-edged logo of the fixtures, 40 x 30, leaves part of its last tile column and row past the
// picture), in strips, and in planes. The pictures are the logo and, where the corpus lies, PngSuite's
// grey picture with alpha (32 x 32, whole tiles).
TEST_F(ImageJobsCups, TiffsWithAlphaInTilesStripsAndPlanesPrintOnWhite) {
    const std::string in = World->Folder("in");
    std::map<std::string, std::string> sources = {{"logo", test::FixturePath("pictures/logo-alpha.png")}};
    if (const std::string suite = test::CorpusPath("pngsuite/basn4a16.png"); !suite.empty())
        sources["basn4a16"] = suite;
    const std::vector<std::string> grey8 = {"-type", "GrayscaleMatte", "-depth", "8"};
    const std::vector<std::string> tiles = {"-define", "tiff:tile-geometry=16x16"};
    const std::vector<std::string> associated = {"-define", "tiff:alpha=associated"};
    const std::vector<std::string> unassociated = {"-define", "tiff:alpha=unassociated"};
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        const char* Name;
        std::vector<std::string> Convert; // ImageMagick's options
        std::vector<std::string> Tiffcp;  // tiffcp's options for a copy of it, none: as written
        int Tolerance;                    // levels off ImageMagick's flattening
    } cases[] = {
        {"grey8-tiles-associated", join({grey8, associated, tiles}), {}, 1},
        {"grey8-tiles-unassociated", join({grey8, unassociated, tiles}), {}, 1},
        {"grey8-tiles-planes",
         join({grey8, unassociated}),
         {"-p", "separate", "-t", "-w", "16", "-l", "16"},
         1},
        {"grey8-strips", join({grey8, unassociated}), {}, 1},
        {"grey16-tiles-associated",
         join({{"-type", "GrayscaleMatte", "-depth", "16"}, associated, tiles}),
         {},
         8},
        {"rgb8-tiles-unassociated",
         join({{"-type", "TrueColorAlpha", "-depth", "8"}, unassociated, tiles}),
         {},
         1},
    };
    // Each file, and ImageMagick's reading on white of the file as it wrote it (it takes the alpha
    // plane of a grey picture in planes for colour).
    std::map<std::string, std::pair<QImage, int>> expected;
    for (const auto& [source, path] : sources)
        for (const auto& c : cases) {
            const std::string name = source + "-" + c.Name, tif = in + "/" + name + ".tif";
            const std::string written = c.Tiffcp.empty() ? tif : in + "/" + name + ".written";
            std::vector<std::string> args = {path};
            args.insert(args.end(), c.Convert.begin(), c.Convert.end());
            args.push_back("tiff:" + written);
            ASSERT_EQ(RunTool("convert", args).ExitCode, 0) << name;
            const auto flat =
                RunTool("convert", {"tiff:" + written, "-background", "white", "-flatten", "png24:-"});
            expected[name] = {QImage::fromData(QByteArray::fromStdString(flat.Output), "PNG"), c.Tolerance};
            ASSERT_FALSE(expected[name].first.isNull()) << flat.Output;
            if (!c.Tiffcp.empty()) {
                args = c.Tiffcp;
                args.insert(args.end(), {written, tif});
                ASSERT_EQ(RunTool("tiffcp", args).ExitCode, 0) << name;
                std::filesystem::remove(written);
            }
            test::Settle(tif);
        }
    auto engine = Run({Profile("P", in)});
    for (const auto& [name, picture] : expected) {
        SCOPED_TRACE(name);
        const std::string pdf = Printed(*engine, name + ".TIFF").Pdf;
        ASSERT_FALSE(pdf.empty());
        const std::vector<test::TPdfPicture> pictures = test::ReadPdfPictures(pdf);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_LE(test::PixelDifference(pictures[0].Pixels, picture.first), picture.second)
            << pictures[0].Kind;
    }
    EXPECT_EQ(World->ErrorLog(), "");
}

} // namespace
} // namespace kx
