// Metafiles printed through the printer object: the LibreOffice drawings, one per page, reach
// the printer's PDF output with their text extractable; icons drawn as a mask and a picture over it
// print as a screen shows them.
#include "MetafileRecords.h"
#include "platform/core/Arith.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Metafile.h"
#include "platform/printing/Printer.h"
#include "support/CupsTest.h"
#include "support/PdfPictures.h"
#include "support/TestSupport.h"

#include <cups/cups.h>

namespace kx {
namespace {

using test::IconEmf;
using test::IconWmf;
using test::MaskBlack;
using test::PictureWhite;
using test::SrcAnd;
using test::SrcInvert;
using test::SrcPaint;

class MetafileCups : public kx::test::CupsTest {
protected:
    TPrinter P;
};

TEST_F(MetafileCups, PrintedMetafilesKeepTheirText) {
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    P.DeviceMode().dmPaperSize = DMPAPER_A4;
    P.DeviceMode().dmOrientation = DMORIENT_PORTRAIT;
    P.SetTitle("metafiles");
    P.BeginDoc();
    const int dpi = P.Canvas().GetDeviceCaps(LOGPIXELSX);
    bool first = true;
    for (const char* name : {"drawing.wmf", "drawing.emf"}) {
        if (!first)
            P.NewPage();
        first = false;
        TMetafile mf;
        mf.LoadFromFile(kx::test::FixturePath(std::string("metafile/") + name));
        // At its own size (8 x 6 cm), one inch from the corner.
        const TRect rect =
            Bounds(dpi, dpi, MulDiv(mf.MMWidth(), dpi, 2540), MulDiv(mf.MMHeight(), dpi, 2540));
        P.Canvas().StretchDraw(rect, mf);
    }
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);
    const std::string out = JobOutputPath("kx-pdf", P.JobId());
    EXPECT_EQ(ReadPdfInfo(out).Pages, 2);
    for (int page : {1, 2}) {
        const std::string text = ReadPdfText(out, page);
        EXPECT_NE(text.find("Kestrel WMF"), std::string::npos) << page << ": " << text;
        EXPECT_NE(text.find("Serif line"), std::string::npos) << page;
    }
}

TEST_F(MetafileCups, IconsDrawnThroughTheirMasksPrintAsOnAScreen) {
    // What each pixel of the icon prints: 'b' black, 'w' white, '-' the grey beneath.
    auto icon = [](int x, int y) { return !MaskBlack(x, y) ? '-' : PictureWhite(x, y) ? 'w' : 'b'; };
    const struct {
        const char* Name;
        std::string Wmf, Emf;
        std::function<char(int, int)> Expected;
    } cases[] = {
        {"mask, then picture with xor", IconWmf(0, SrcInvert), {}, icon},
        {"mask, then picture with or", IconWmf(0, SrcPaint), {}, icon},
        {"an enhanced metafile's mask and picture", {}, IconEmf(), icon},
        // Not a pair: each draws against white paper by itself, as before.
        {"a mask a unit beside its picture",
         IconWmf(1, SrcInvert),
         {},
         [](int x, int y) { return (x >= 1 && MaskBlack(x - 1, y)) || PictureWhite(x, y) ? 'b' : '-'; }},
        {"a picture with xor and no mask",
         IconWmf(-1, SrcInvert),
         {},
         [](int x, int y) { return PictureWhite(x, y) ? 'b' : '-'; }},
    };
    ASSERT_TRUE(P.SetPrinterName("kx-pdf"));
    P.SetTitle("icons");
    P.BeginDoc();
    const int dpi = P.Canvas().GetDeviceCaps(LOGPIXELSX);
    // The page's pixels at the printer's resolution lie the printable area's offset from the canvas's.
    const QPoint offset(P.Canvas().GetDeviceCaps(PHYSICALOFFSETX), P.Canvas().GetDeviceCaps(PHYSICALOFFSETY));
    // Each icon 16 cells of 8 pixels, one beside the other, over a grey square.
    constexpr int cell = 8, side = 16 * cell, top = 200;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TRect dest = Bounds(200 + int(i) * 2 * side, top, side, side);
        P.Canvas().Brush.SetColor(clGray);
        P.Canvas().FillRect(dest);
        if (cases[i].Wmf.empty())
            PlayEmf(P.Canvas(), dest, cases[i].Emf);
        else
            PlayWmf(P.Canvas(), dest, cases[i].Wmf, Rect(0, 0, 16, 16), 96);
    }
    P.EndDoc();
    ASSERT_EQ(WaitForJob("kx-pdf", P.JobId()), IPP_JSTATE_COMPLETED);
    const std::string pdf = JobOutputPath("kx-pdf", P.JobId());

    test::TempDir dir;
    test::RunTool("pdftoppm", {"-r", std::to_string(dpi), "-H", std::to_string(offset.y() + top + side),
                               "-singlefile", "-gray", pdf, dir / "page"});
    const QImage page =
        QImage(QString::fromStdString(dir / "page.pgm")).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_GE(page.height(), offset.y() + top + side);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        std::string printed, expected;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int level =
                    qGray(page.pixel(offset + QPoint(200 + int(i) * 2 * side + x * cell, top + y * cell) +
                                     QPoint(cell, cell) / 2));
                printed += level < 64 ? 'b' : level > 192 ? 'w' : '-';
                expected += cases[i].Expected(x, y);
            }
            printed += '\n';
            expected += '\n';
        }
        EXPECT_EQ(printed, expected);
    }
    // No soft mask in the document: the pairs are pictures with a stencil.
    int stencils = 0;
    for (const auto& picture : test::ReadPdfPictures(pdf)) {
        EXPECT_NE(picture.MaskType, "smask");
        stencils += picture.MaskType == "mask";
    }
    EXPECT_GE(stencils, 1);
}

} // namespace
} // namespace kx
