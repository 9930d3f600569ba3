// Pictures drawn on the printer's pages (as HTML and rich-text pages draw theirs) reach the printed
// PDF without loss, through the coder of the image jobs, each picture coded once however often it
// is drawn; a picture that cannot be coded fails its document instead of leaving a hole.
#include "platform/core/AllocationBudget.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/Printer.h"
#include "support/CupsTest.h"
#include "support/PdfPictures.h"

#include <cups/cups.h>
#include <filesystem>

namespace kx {
namespace {

using test::ReadPdfPictures;

// Each test prints to kx-pdf through P, and setup fails if that name is not accepted.
class PagePicturesCups : public test::CupsTest {
protected:
    TPrinter P;
    void SetUp() override {
        CupsTest::SetUp();
        ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    }
};

// Colours the picture pixel by pixel in RGB32, then converts it to the format asked for. A grey or
// indexed case therefore holds only what that conversion keeps.
QImage Filled(int width, int height, QImage::Format format, const std::function<QRgb(int, int)>& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    return image.convertToFormat(format);
}

// Each case names the image kind pdfimages should list for it. The coder picks the smallest form
// that still holds every pixel exactly.
TEST_F(PagePicturesCups, PicturesReachThePdfAsTheirPixelsEachCodedOnce) {
    const QRgb bandColours[] = {qRgb(230, 20, 20), qRgb(20, 200, 40), qRgb(30, 30, 220),
                                qRgb(250, 240, 0), qRgb(0, 0, 0),     qRgb(255, 255, 255)};
    const QImage bands =
        Filled(120, 40, QImage::Format_RGB32, [&](int x, int) { return bandColours[(x / 7) % 6]; });
    const QImage photo =
        Filled(64, 48, QImage::Format_RGB32, [](int x, int y) { return qRgb(x * 4, y * 5, (x * y) % 256); });
    const QImage ramp = Filled(64, 48, QImage::Format_Grayscale8, [](int x, int y) {
        const int g = (x + y) * 2;
        return qRgb(g, g, g);
    });
    const QImage scan = Filled(90, 60, QImage::Format_Grayscale8, [](int x, int y) {
        // An 8-bit grey image that holds only black and white is expected to be coded as 1 bit a
        // pixel.
        return (x / 3 + y / 5) % 4 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    });
    QImage three = Filled(50, 30, QImage::Format_RGB32, [](int x, int y) {
        return (x + y) % 3 == 0 ? qRgb(200, 0, 0) : (x + y) % 3 == 1 ? qRgb(0, 0, 200) : qRgb(0, 150, 0);
    });
    // ThresholdDither maps the three colours onto a palette, and three entries fit in a 2-bit
    // index.
    three = three.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QImage packed =
        Filled(40, 30, QImage::Format_RGB888, [](int x, int y) { return qRgb(x * 6, 255 - y * 8, x * y); });
    struct Case {
        const char* Name;
        QImage Image;
        const char* Kind;
    } cases[] = {
        {"six sharp colour bands", bands, "index 4 image"},
        {"colours of a photograph", photo, "rgb 8 image"},
        {"grey levels", ramp, "gray 8 image"},
        {"black and white kept in 8-bit grey", scan, "gray 1 image"},
        {"three colours kept in 8-bit indexes", three, "index 2 image"},
        {"three bytes a pixel", packed, "rgb 8 image"},
    };
    P.SetTitle("page pictures");
    P.BeginDoc();
    TCanvas& canvas = P.Canvas();
    int top = 100;
    for (const Case& c : cases) {
        // Each picture is drawn at four times its size with its left edge at 100. The pictures are
        // stacked with 50 units between them.
        canvas.DrawImage(Rect(100, top, 100 + c.Image.width() * 4, top + c.Image.height() * 4), c.Image,
                         c.Image.rect(), SRCCOPY);
        top += c.Image.height() * 4 + 50;
    }
    // The bands again, from pixels of their own, and the photograph turned round.
    const QImage again = bands.copy();
    canvas.DrawImage(Rect(1000, 100, 1480, 260), again, again.rect(), SRCCOPY);
    // The left edge, 1256, lies right of the right edge, 1000, so the photograph is drawn reversed
    // left to right at 256 by 192, four times 64 by 48.
    canvas.DrawImage(Rect(1256, 400, 1000, 592), photo, photo.rect(), SRCCOPY);
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);

    const auto pictures = ReadPdfPictures(JobOutputPath("kx-pdf", P.JobId()));
    // One entry comes per drawing, eight in all. The Object field tells which PDF object each
    // drawing uses.
    ASSERT_EQ(pictures.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(pictures[i].Kind, cases[i].Kind);
        // A difference of 0 means the picture was coded without loss.
        EXPECT_EQ(test::PixelDifference(pictures[i].Pixels, cases[i].Image), 0);
    }
    EXPECT_EQ(pictures[std::size(cases)].Object, pictures[0].Object);
    EXPECT_EQ(test::PixelDifference(pictures.back().Pixels, photo.mirrored(true, false)), 0);
}

// Pictures with transparent or translucent pixels reach the PDF through the same coder, their alpha
// as a soft mask of grey levels, or as a stencil mask of one bit a pixel when every pixel is clear or
// opaque (which a PostScript printer takes as it stands), their colours white where they are clear;
// premultiplied pixels as the colours they stand for; an opaque picture with an alpha channel as an
// opaque one; a picture drawn twice coded once.
TEST_F(PagePicturesCups, PicturesWithTransparencyKeepItAsAStencilOrASoftMask) {
    // soft has alpha at many levels, from (x*11+y)%256. holes is clear or opaque in 5-pixel
    // squares. clear is transparent throughout.
    QImage soft(48, 32, QImage::Format_ARGB32), holes(40, 30, QImage::Format_ARGB32),
        clear(16, 16, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    for (int y = 0; y < soft.height(); ++y)
        for (int x = 0; x < soft.width(); ++x)
            soft.setPixel(x, y, qRgba(x * 5, y * 7, 120, (x * 11 + y) % 256));
    for (int y = 0; y < holes.height(); ++y)
        for (int x = 0; x < holes.width(); ++x)
            holes.setPixel(x, y, qRgba(x * 6, 255 - y * 8, 40, (x / 5 + y / 5) % 2 ? 0 : 255));
    QImage opaque = soft;
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, opaque.pixel(x, y) | 0xFF000000u);
    // Converting back from premultiplied can round the colours, so the expected image is that
    // round trip and not soft.
    const QImage premultiplied = soft.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The colours as they are coded, and the alpha.
    auto colours = [](const QImage& image) {
        QImage out(image.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                out.setPixel(x, y, qAlpha(p) == 0 ? qRgb(255, 255, 255) : p | 0xFF000000u);
            }
        return out;
    };
    // The alpha as an 8-bit grey image, compared with the mask the PDF holds.
    auto alpha = [](const QImage& image) {
        QImage out(image.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                out.scanLine(y)[x] = std::uint8_t(qAlpha(image.pixel(x, y)));
        return out;
    };
    const struct {
        const char* Name;
        QImage Image;
        QImage Expected;
        const char* Kind;
        const char* Mask; // the mask's type as pdfimages lists it, or none
    } cases[] = {
        {"alpha of many levels", soft, soft, "rgb 8 image", "smask"},
        {"clear or opaque", holes, holes, "rgb 8 image", "mask"},
        {"premultiplied", premultiplied, premultiplied.convertToFormat(QImage::Format_ARGB32), "rgb 8 image",
         "smask"},
        {"opaque with an alpha channel", opaque, opaque, "rgb 8 image", ""},
        {"alpha of many levels again", soft, soft, "rgb 8 image", "smask"},
        {"clear throughout (white beneath)", clear, clear, "gray 1 image", "mask"},
    };
    P.SetTitle("pictures with transparency");
    P.BeginDoc();
    const int dpi = P.Canvas().GetDeviceCaps(LOGPIXELSX);
    // The page's pixels at the printer's resolution lie the printable area's offset from the canvas's.
    const QPoint offset(P.Canvas().GetDeviceCaps(PHYSICALOFFSETX), P.Canvas().GetDeviceCaps(PHYSICALOFFSETY));
    std::vector<int> tops;
    int top = 100;
    for (const auto& c : cases) {
        tops.push_back(top);
        P.Canvas().DrawImage(Rect(100, top, 100 + c.Image.width() * 4, top + c.Image.height() * 4), c.Image,
                             c.Image.rect(), SRCCOPY);
        top += c.Image.height() * 4 + 50;
    }
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);
    const std::string pdf = JobOutputPath("kx-pdf", P.JobId());

    // On the page, at the printer's resolution, each picture shows on white paper.
    test::TempDir dir;
    // Renders the page at the printer's own resolution, so that each picture pixel covers 4 by 4
    // page pixels. The height stops just below the last picture.
    test::RunTool("pdftoppm", {"-r", std::to_string(dpi), "-H", std::to_string(offset.y() + top),
                               "-singlefile", "-png", pdf, dir / "page"});
    const QImage page =
        QImage(QString::fromStdString(dir / "page.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(page.height(), offset.y() + top);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const QImage& image = cases[i].Expected;
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y),
                           shown = page.pixel(offset + QPoint(100 + x * 4 + 2, tops[i] + y * 4 + 2));
                const int a = qAlpha(p);
                // Blends a channel over white. For example, c=0 at a=128 gives (0+255*127+127)/255
                // = 127.
                auto onWhite = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                most = std::max({most, std::abs(qRed(shown) - onWhite(qRed(p))),
                                 std::abs(qGreen(shown) - onWhite(qGreen(p))),
                                 std::abs(qBlue(shown) - onWhite(qBlue(p)))});
            }
        // Two levels of difference are allowed for the rendering.
        EXPECT_LE(most, 2);
    }

    const auto pictures = ReadPdfPictures(pdf);
    ASSERT_EQ(pictures.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const QImage& expected = cases[i].Expected;
        EXPECT_EQ(pictures[i].Kind, cases[i].Kind);
        EXPECT_EQ(test::PixelDifference(pictures[i].Pixels, colours(expected)), 0);
        // Asserted, because the mask comparison below depends on the mask type matching.
        ASSERT_EQ(pictures[i].MaskType, cases[i].Mask);
        if (!pictures[i].Mask.isNull()) {
            EXPECT_EQ(pictures[i].Mask, alpha(expected));
        }
    }
    // Case 4 draws soft again, so it must reuse case 0's PDF object.
    EXPECT_EQ(pictures[4].Object, pictures[0].Object);
}

TEST_F(PagePicturesCups, APictureThatCannotBeCodedFailsItsDocumentWithTheReason) {
    // The process id in the title keeps jobs from other runs from matching the title check below.
    const std::string title = "uncoded picture " + std::to_string(getpid());
    P.SetTitle(title);
    P.BeginDoc();
    // Taken before the failure, so the check below can see that the spool file was removed.
    const std::string spool = P.SpoolFileName();
    P.Canvas().TextOut(100, 100, "text beside the picture");
    const QImage picture =
        Filled(300, 200, QImage::Format_RGB32, [](int x, int y) { return qRgb(x, y, x ^ y); });
    {
        // While the scope lives, image data past this budget throws EAllocationLimit, and the 300
        // by 200 picture needs more than that.
        const TAllocationLimitScope limit(10000);
        EXPECT_THROW(P.Canvas().DrawImage(Rect(100, 300, 400, 500), picture, picture.rect(), SRCCOPY),
                     EAllocationLimit);
    }
    // The failed picture is raised again at EndDoc as an EPrinter whose message begins with the
    // reason; rfind at 0 tests that prefix.
    try {
        P.EndDoc();
        ADD_FAILURE() << "the document was submitted as job " << P.JobId();
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message().rfind(
                      "A picture cannot be printed: Out of memory: image data for the printer needs ", 0),
                  0u)
            << e.Message();
    }
    // The document ends without printing or a spool file, and no job of every state on kx-pdf has
    // its title.
    EXPECT_FALSE(P.Printing());
    EXPECT_FALSE(std::filesystem::exists(spool));
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "kx-pdf", 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(title, jobs[i].title);
    cupsFreeJobs(count, jobs);
    // The next document prints.
    P.BeginDoc();
    P.Canvas().DrawImage(Rect(100, 300, 400, 500), picture, picture.rect(), SRCCOPY);
    P.EndDoc();
    EXPECT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);
}

} // namespace
} // namespace kx
