// The image printer: the six print modes with margins and printing offsets against fixed printer
// metrics, and real prints through the private scheduler whose pages are rendered and looked at,
// and whose pictures are read back from the printed PDF: every pixel as it was, in the picture's
// own depth, no bigger than the picture's file.
#include "imaging/DibGraphicPrinter.h"

#include "CodecTestSupport.h"
#include "imaging/PngGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/printing/Printer.h"
#include "platform/printing/Spooler.h"
#include "support/CupsTest.h"

#include <algorithm>
#include <cups/ipp.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace kx {
namespace {

using namespace kx::test;

struct TPdfImages;

class DibGraphicPrinterCups : public CupsTest {
protected:
    // Prints each picture at its own size on a page of its own, and reads the pictures back from
    // the printed PDF.
    TPdfImages PrintEachOnAPage(const std::string& title,
                                const std::vector<std::unique_ptr<TDibGraphic>>& pictures);
    void SetUp() override {
        CupsTest::SetUp();
        ASSERT_TRUE(Printer().SetPrinterName("kx-pdf"));
        Printer().SetOrientation(poPortrait);
    }
    void TearDown() override { Printer().SetOrientation(poPortrait); }
};

std::unique_ptr<TDibGraphic> Black(int width, int height, int xDpi, int yDpi) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, ifBlackWhite, nullptr, std::uint16_t(xDpi), std::uint16_t(yDpi));
    return image; // every pixel 0: black
}

// Forty lines of text-like strokes on a page of 850 x 1100 pixels, each pixel of them handed to
// ink; sparse strokes leave gaps within the words too.
template <class Ink> void DrawTextStrokes(bool sparse, Ink ink) {
    for (int line = 0; line < 40; ++line)
        for (int x = 60; x < 790; ++x)
            if ((x / 7 + line) % 5 != 0 && (!sparse || (x * 13 + line) % 11 < 6))
                for (int y = 60 + line * 25; y < 72 + line * 25; ++y)
                    ink(x, y);
}

TEST_F(DibGraphicPrinterCups, ModesMarginsAndOffsets) {
    // A 600 dpi page of 8 x 10.67 printable inches whose printable area starts 120 pixels from
    // the paper's left edge and 100 from its top.
    TPrinterMetrics m;
    m.PageWidth = 4800;
    m.PageHeight = 6400;
    m.DpiX = m.DpiY = 600;
    m.LeftOffset = 120;
    m.TopOffset = 100;
    struct TCase {
        const char* Name;
        TImagingPrintMode Mode;
        int Width, Height, XDpi, YDpi;
        double PrintWidth, PrintHeight, Left, Top;
        TRect Expected;
    };
    const TCase cases[] = {
        // 1728 x 2200 at 204 x 196 dpi is 5082 x 6734 device pixels, scaled down to the width.
        {"fax page, original size",
         pmOriginalSize,
         1728,
         2200,
         204,
         196,
         5,
         5,
         0.5,
         0.5,
         {180, 200, 4980, 6560}},
        {"small image, original size", pmOriginalSize, 200, 100, 100, 100, 5, 5, 0, 0, {0, 0, 1200, 600}},
        {"margin inside the offset", pmOriginalSize, 200, 100, 100, 100, 5, 5, 0.1, 0.1, {0, 0, 1200, 600}},
        {"wide image, full page", pmFullPage, 300, 100, 100, 100, 5, 5, 1, 1, {0, 0, 4800, 1600}},
        {"tall image, full page", pmFullPage, 100, 400, 100, 100, 5, 5, 0, 0, {0, 0, 1600, 6400}},
        {"specific width", pmSpecificWidth, 300, 100, 100, 100, 2.5, 5, 1, 1, {480, 500, 1980, 1000}},
        {"specific height", pmSpecificHeight, 300, 100, 100, 100, 5, 2, 0, 0, {0, 0, 3600, 1200}},
        {"specific width and height",
         pmSpecificWidthAndHeight,
         300,
         100,
         100,
         100,
         3,
         2,
         0,
         0,
         {0, 0, 1800, 1200}},
        {"stretch to page", pmStretchToPage, 300, 100, 100, 100, 5, 5, 1, 1, {0, 0, 4799, 6399}},
    };
    TDibGraphicPrinter printer;
    EXPECT_EQ(printer.PrintMode(), pmFullPage);
    EXPECT_EQ(printer.PrintWidth, 5.0);
    EXPECT_TRUE(printer.OwnDocument);
    EXPECT_GT(printer.Metrics().DpiX, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        printer.SetPrintMode(c.Mode);
        printer.PrintWidth = c.PrintWidth;
        printer.PrintHeight = c.PrintHeight;
        printer.LeftMargin = c.Left;
        printer.TopMargin = c.Top;
        const TRect r = printer.CalcPrintRect(*Black(c.Width, c.Height, c.XDpi, c.YDpi), m);
        EXPECT_EQ(r.Left, c.Expected.Left);
        EXPECT_EQ(r.Top, c.Expected.Top);
        EXPECT_NEAR(r.Right, c.Expected.Right, 1); // f x R may land a hair below a whole number
        EXPECT_EQ(r.Bottom, c.Expected.Bottom);
    }
    // A size beyond 32 bits fails before anything is printed.
    printer.SetPrintMode(pmSpecificWidth);
    printer.PrintWidth = 1e7;
    try {
        printer.CalcPrintRect(*Black(10, 10, 100, 100), m);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "EnMisc unit: Error in SafeTrunc.");
    }
}

// Renders the first page of a PDF in grey at the resolution.
TRefImage RenderPage(const std::string& pdf, int dpi) {
    TempDir dir;
    const ToolResult r =
        RunTool("pdftoppm", {"-r", std::to_string(dpi), "-gray", "-f", "1", "-l", "1", pdf, (dir / "page")});
    EXPECT_EQ(r.ExitCode, 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        return ParsePnm(ReadFileBytes(entry.path()));
    return {};
}

TEST_F(DibGraphicPrinterCups, PrintsAtItsSizeAndPlaceAsABilevelImage) {
    // 300 x 200 pixels at 100 dpi: 3 x 2 inches, 1 inch from the paper's left edge and 1.5 from
    // its top.
    auto image = Black(300, 200, 100, 100);
    TPrinter& p = Printer();
    p.SetTitle("image printer test");
    p.BeginDoc();
    TDibGraphicPrinter printer;
    printer.OwnDocument = false;
    printer.SetPrintMode(pmOriginalSize);
    printer.LeftMargin = 1.0;
    printer.TopMargin = 1.5;
    printer.Print(*image);
    p.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", p.JobId()), IPP_JSTATE_COMPLETED);
    const std::string pdf = JobOutputPath("kx-pdf", p.JobId());
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1);

    const int dpi = 20;
    const TRefImage page = RenderPage(pdf, dpi);
    ASSERT_GT(page.Width, 0);
    auto at = [&](double xInch, double yInch) { return RgbRed(page.At(int(xInch * dpi), int(yInch * dpi))); };
    for (double x : {1.1, 2.5, 3.9})
        for (double y : {1.6, 2.5, 3.4})
            EXPECT_LT(at(x, y), 64) << x << "," << y;
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{0.9, 2.5}, {4.1, 2.5}, {2.5, 1.4}, {2.5, 3.6}})
        EXPECT_GT(at(x, y), 192) << x << "," << y;

    // The PDF holds the image as it is: one bit per pixel.
    const std::string list = RunTool("pdfimages", {"-list", pdf}).Output;
    EXPECT_NE(list.find("   300   200  gray    1   1"), std::string::npos) << list;
}

TEST_F(DibGraphicPrinterCups, OwnDocumentChoosesOrientationAndFillsThePage) {
    TDibGraphicPrinter printer;
    printer.Title = "wide image";
    printer.Print(*Black(400, 200, 100, 100));
    const int job = Printer().JobId();
    ASSERT_EQ(WaitForJob("kx-pdf", job), IPP_JSTATE_COMPLETED);
    const std::string pdf = JobOutputPath("kx-pdf", job);
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.Pages, 1);
    EXPECT_GT(info.WidthPt, info.HeightPt); // landscape for a wide image
    // Full page: the image spans the printable width and is half as high. (The spool file keeps
    // landscape pages as rotated portrait pages, so the rendering may show them either way.)
    const TRefImage page = RenderPage(pdf, 20);
    ASSERT_GT(page.Width, 0);
    auto blackShare = [&](bool alongRow) {
        const int n = alongRow ? page.Width : page.Height;
        int black = 0;
        for (int i = 0; i < n; ++i)
            black += RgbRed(alongRow ? page.At(i, page.Height / 4) : page.At(page.Width / 4, i)) < 128;
        return double(black) / n;
    };
    const double across = std::max(blackShare(true), blackShare(false));
    const double down = std::min(blackShare(true), blackShare(false));
    EXPECT_GT(across, 0.9);
    // Half the page's long side over its short side: about 0.6 on letter and A4 paper.
    EXPECT_NEAR(down, 0.6, 0.08);
}

// The images of a PDF as pdfimages writes them (PBM, PGM or PPM, in the order of the file), and
// its list: per image its width, height, colour space and bits per component.
struct TPdfImages {
    std::vector<TRefImage> Images;
    std::vector<std::string> Kinds; // "gray 8", "index 4", "rgb 8", ...
};

TPdfImages ReadPdfImages(const std::string& pdf) {
    TPdfImages result;
    TempDir dir;
    EXPECT_EQ(RunTool("pdfimages", {pdf, dir / "image"}).ExitCode, 0);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        result.Images.push_back(ParsePnm(ReadFileBytes(file)));
    // page num type width height color comp bpc enc ...
    std::istringstream list(RunTool("pdfimages", {"-list", pdf}).Output);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc;
        if (fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc &&
            std::isdigit(static_cast<unsigned char>(page[0])))
            result.Kinds.push_back(color + " " + bpc + " " + enc);
    }
    return result;
}

TPdfImages
DibGraphicPrinterCups::PrintEachOnAPage(const std::string& title,
                                        const std::vector<std::unique_ptr<TDibGraphic>>& pictures) {
    TPrinter& p = Printer();
    p.SetTitle(title);
    p.BeginDoc();
    TDibGraphicPrinter printer;
    printer.OwnDocument = false;
    printer.SetPrintMode(pmOriginalSize);
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (i > 0)
            p.NewPage();
        printer.Print(*pictures[i]);
    }
    p.EndDoc();
    EXPECT_EQ(WaitForJob("kx-pdf", p.JobId()), IPP_JSTATE_COMPLETED);
    return ReadPdfImages(JobOutputPath("kx-pdf", p.JobId()));
}

TEST_F(DibGraphicPrinterCups, PicturesPrintPixelForPixelInTheirOwnDepth) {
    // Pictures of every format, drawn one page each into one document.
    std::vector<std::unique_ptr<TDibGraphic>> pictures;
    std::vector<std::string> expected; // the kind each reaches the PDF as
    auto add = [&](TImageFormat format, const TMaxLogPalette* palette, const char* kind) {
        auto image = std::make_unique<TDibGraphic>();
        image->NewImage(37, 23, format, palette, 100, 100);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                image->SetRGB(x, y,
                              MakeRgb(std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t((x ^ y) * 5)));
        pictures.push_back(std::move(image));
        expected.push_back(kind);
    };
    TMaxLogPalette twoColours;
    twoColours.palNumEntries = 2;
    twoColours.palPalEntry[0] = {200, 30, 30, 0};
    twoColours.palPalEntry[1] = {250, 250, 200, 0};
    add(ifBlackWhite, nullptr, "gray 1 image");
    add(ifBlackWhite, &twoColours, "index 1 image");
    add(ifGray16, nullptr, "gray 4 image");
    add(ifGray256, nullptr, "gray 8 image");
    add(ifColor16, nullptr, "index 4 image");
    add(ifColor256, nullptr, "index 8 image");
    add(ifTrueColor, nullptr, "rgb 8 image");

    // ... and the PNG suite's pictures as the PNG reader reads them. Those whose reading equals
    // libpng's own (no gamma or background applied) show that the paper gets the file's pixels.
    std::vector<std::string> suite;
    int asLibpng = 0;
    if (const std::string folder = CorpusFolder("pngsuite"); !folder.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".png")
                suite.push_back(entry.path().string());
        std::sort(suite.begin(), suite.end());
        for (const std::string& path : suite) {
            auto png = LoadImageFile<TPngGraphic>(path);
            asLibpng += MaxDifference(*png, ReferencePng(path)) == 0;
            pictures.push_back(std::move(png));
            expected.push_back("");
        }
    }

    const TPdfImages read = PrintEachOnAPage("pictures pixel for pixel", pictures);
    ASSERT_EQ(read.Images.size(), pictures.size());
    ASSERT_EQ(read.Kinds.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i < expected.size() && !expected[i].empty() ? expected[i] : suite[i - 7]);
        if (read.Kinds[i].rfind("index 1 ", 0) == 0) {
            // pdfimages writes the bits of a two-colour image as they are: they part the pixels as
            // the picture's colours do (a picture of more bits that uses two colours goes one bit
            // a pixel too).
            const TDibGraphic& picture = *pictures[i];
            ASSERT_EQ(read.Images[i].Width, picture.Width());
            int wrong = 0;
            for (int y = 0; y < picture.Height(); ++y)
                for (int x = 0; x < picture.Width(); ++x)
                    wrong += (read.Images[i].At(x, y) == read.Images[i].At(0, 0)) !=
                             (picture.GetRGB(x, y) == picture.GetRGB(0, 0));
            EXPECT_EQ(wrong, 0);
            continue;
        }
        EXPECT_EQ(MaxDifference(*pictures[i], read.Images[i]), 0);
        if (!expected[i].empty()) {
            EXPECT_EQ(read.Kinds[i], expected[i]);
        } else {
            EXPECT_EQ(read.Kinds[i].find("jpeg"), std::string::npos) << read.Kinds[i];
        }
    }
    if (!suite.empty()) {
        EXPECT_GE(asLibpng, 10);
    }
}

TEST_F(DibGraphicPrinterCups, AGreyPictureSpoolsAboutTheSizeOfItsFile) {
    // A grey scan of text-like strokes whose PNG file is a few kilobytes.
    TPngGraphic png;
    png.NewImage(850, 1100, ifGray256, nullptr, 100, 100);
    png.Fill(CWhiteRgb);
    DrawTextStrokes(false, [&](int x, int y) {
        png.SetRGB(x, y, (x + y) % 3 ? MakeRgb(40, 40, 40) : MakeRgb(90, 90, 90));
    });
    TMemoryStream file;
    png.SaveToStream(file);

    TDibGraphicPrinter printer;
    printer.Title = "grey picture";
    printer.Print(png);
    ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    const std::string pdf = JobOutputPath("kx-pdf", Printer().JobId());
    const auto printed = std::filesystem::file_size(pdf);
    EXPECT_LT(printed, std::uintmax_t(file.Size()) + 8000) << "file " << file.Size() << " bytes";
    const TPdfImages read = ReadPdfImages(pdf);
    ASSERT_EQ(read.Kinds.size(), 1u);
    // Three levels: two bits a pixel.
    EXPECT_EQ(read.Kinds[0], "index 2 image");
    EXPECT_EQ(MaxDifference(png, read.Images[0]), 0);
}

// A true-colour picture of few colours reaches the PDF as the palette picture it is: indexes of the
// fewest bits that hold its colours, black and white as one-bit grey, every pixel as it was. When
// its colours change smoothly it codes smaller as colour with predictors, and goes so; grey levels
// go as grey.
TEST_F(DibGraphicPrinterCups, FewColourPicturesSpoolAsIndexesOfTheFewestBits) {
    enum TColours { scattered, ramp, grey };
    struct Case {
        int Colours;
        TColours Kind;
        const char* Spooled;
    } cases[] = {
        {2, scattered, "index 1 image"},  {3, scattered, "index 2 image"},   {16, scattered, "index 4 image"},
        {17, scattered, "index 8 image"}, {256, scattered, "index 8 image"}, {257, scattered, "rgb 8 image"},
        {256, ramp, "rgb 8 image"},       {17, grey, "gray 8 image"},        {256, grey, "gray 8 image"},
        {257, grey, "rgb 8 image"}}; // every grey level and one colour
    std::vector<std::unique_ptr<TDibGraphic>> pictures;
    for (const Case& c : cases) {
        auto image = std::make_unique<TDibGraphic>();
        image->NewImage(61, 47, ifTrueColor, nullptr, 100, 100);
        for (int y = 0; y < 47; ++y)
            for (int x = 0; x < 61; ++x) {
                if (c.Kind == scattered) {
                    // Colours and places without an order predictors could follow, each colour
                    // there at least once.
                    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
                    h = (h ^ h >> 13) * 0x5bd1e995u;
                    const int i = y * 61 + x;
                    const int k = i < c.Colours ? i : int((h ^ h >> 15) % std::uint32_t(c.Colours));
                    image->SetRGB(x, y,
                                  MakeRgb(std::uint8_t(k * 37), std::uint8_t(k * 151), std::uint8_t(k / 2)));
                    continue;
                }
                const int levels = std::min(c.Colours, 256);
                const int k = (x * 3 + y * 61) % levels;
                const std::uint8_t level = std::uint8_t(k * 255 / (levels - 1));
                // The one colour beside 256 grey levels is in the middle row, which is met after
                // every level, rows read from the top or from the bottom.
                const bool colour = c.Colours > levels && x == 60 && y == 23;
                image->SetRGB(x, y,
                              c.Kind == ramp
                                  ? MakeRgb(std::uint8_t(k), std::uint8_t(k / 2), std::uint8_t(255 - k))
                              : colour ? MakeRgb(10, 20, 30)
                                       : MakeRgb(level, level, level));
            }
        pictures.push_back(std::move(image));
    }
    // Black and white only.
    pictures.push_back(std::make_unique<TDibGraphic>());
    pictures.back()->NewImage(61, 47, ifTrueColor, nullptr, 100, 100);
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x)
            pictures.back()->SetRGB(x, y, (x / 3 + y / 2) % 4 ? CWhiteRgb : MakeRgb(0, 0, 0));

    const TPdfImages read = PrintEachOnAPage("few colours", pictures);
    ASSERT_EQ(read.Kinds.size(), pictures.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].Colours) + " colours of kind " + std::to_string(cases[i].Kind));
        EXPECT_EQ(read.Kinds[i], cases[i].Spooled);
        if (cases[i].Colours > 2) {
            EXPECT_EQ(MaxDifference(*pictures[i], read.Images[i]), 0);
            continue;
        }
        // pdfimages writes a two-colour image's bits as they are: they part the pixels as the
        // colours do.
        const TDibGraphic& picture = *pictures[i];
        int same = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                same += (read.Images[i].At(x, y) == read.Images[i].At(0, 0)) ==
                        (picture.GetRGB(x, y) == picture.GetRGB(0, 0));
        EXPECT_EQ(same, picture.Width() * picture.Height());
    }
    EXPECT_EQ(read.Kinds.back(), "gray 1 image");
    EXPECT_EQ(MaxDifference(*pictures.back(), read.Images.back()), 0);
}

// A black-and-white scan kept in 8-bit grey (only the levels 0 and 255) spools one bit a pixel,
// smaller than its PNG file.
TEST_F(DibGraphicPrinterCups, ABlackAndWhitePictureInEightBitGreySpoolsSmallerThanItsFile) {
    const std::string path = test::FixturePath("imaging/grey8-black-and-white-page.png");
    auto png = LoadImageFile<TPngGraphic>(path);
    ASSERT_EQ(png->ImageFormat(), ifGray256);
    std::uintmax_t spooled = 0;
    const TJobCreatedHook previous = SetJobCreatedHook(
        [&spooled](int) { spooled = std::filesystem::file_size(Printer().SpoolFileName()); });
    TDibGraphicPrinter printer;
    printer.Title = "black and white in grey";
    printer.Print(*png);
    SetJobCreatedHook(previous);
    EXPECT_GT(spooled, 0u);
    EXPECT_LT(spooled, std::filesystem::file_size(path));
    ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    const TPdfImages read = ReadPdfImages(JobOutputPath("kx-pdf", Printer().JobId()));
    ASSERT_EQ(read.Kinds.size(), 1u);
    EXPECT_EQ(read.Kinds[0], "gray 1 image");
    EXPECT_EQ(MaxDifference(*png, read.Images[0]), 0);
}

// A GIF of black and white, drawn on white paper as a GIF job draws it, spools smaller than its
// file: one bit a pixel.
TEST_F(DibGraphicPrinterCups, ATwoColourGifSpoolsSmallerThanItsFile) {
    // A scanned page of text in two colours.
    TDibGraphic page;
    page.NewImage(850, 1100, ifBlackWhite, nullptr, 100, 100);
    page.Fill(CWhiteRgb);
    DrawTextStrokes(true, [&](int x, int y) { page.SetPaletteIndex(x, y, (x + y) % 4 ? 0 : 1); });
    TBitmap bitmap;
    page.AssignTo(bitmap);
    bitmap.SetPixelFormat(pf1bit);
    TGIFImage written;
    written.Assign(bitmap);
    TMemoryStream file;
    written.SaveToStream(file);

    file.SetPosition(0);
    TGIFImage gif;
    gif.LoadFromStream(file);
    ASSERT_EQ(gif.BitsPerPixel(), 1);
    TDibGraphic drawn;
    drawn.NewImage(gif.Width(), gif.Height(), ifTrueColor, nullptr, 100, 100);
    drawn.Fill(CWhiteRgb);
    gif.Draw(drawn.Canvas(), Rect(0, 0, drawn.Width(), drawn.Height()));

    // The spool file as it goes to the scheduler.
    std::uintmax_t spooled = 0;
    const TJobCreatedHook previous = SetJobCreatedHook(
        [&spooled](int) { spooled = std::filesystem::file_size(Printer().SpoolFileName()); });
    TDibGraphicPrinter printer;
    printer.Title = "two-colour GIF";
    printer.Print(drawn);
    SetJobCreatedHook(previous);
    EXPECT_GT(spooled, 0u);
    EXPECT_LT(spooled, std::uintmax_t(file.Size())) << "GIF file of " << file.Size() << " bytes";
    ASSERT_EQ(WaitForJob("kx-pdf", Printer().JobId()), IPP_JSTATE_COMPLETED);
    const TPdfImages read = ReadPdfImages(JobOutputPath("kx-pdf", Printer().JobId()));
    ASSERT_EQ(read.Kinds.size(), 1u);
    EXPECT_EQ(read.Kinds[0], "gray 1 image");
    EXPECT_EQ(MaxDifference(drawn, read.Images[0]), 0);
}

} // namespace
} // namespace kx
