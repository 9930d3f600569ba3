// Metafiles printed through the printer object: the LibreOffice drawings, one per page, reach
// the printer's PDF output with their text extractable.
#include "platform/core/Arith.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/graphics/Metafile.h"
#include "platform/printing/Printer.h"
#include "support/CupsTest.h"
#include "support/TestSupport.h"

#include <cups/cups.h>

namespace kx {
namespace {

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

} // namespace
} // namespace kx
