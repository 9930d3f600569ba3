// The settings a job's type reads from its profile before it is printed: printer, orientation,
// paper, colour, footer and move folder, and what the type itself needs.
#include "server/JobEngine.h"

#include "platform/core/Arith.h"
#include "server/JobEngineHelpers_p.h"
#include "server/SettingsLL.h"

namespace kx {

using namespace engine;

namespace {

// An RTF margin of the profile in twips. The profile editor shows these margins in millimetres, so
// they are converted as millimetres (read as hundreds of twips, the default 45 mm would leave a
// column a quarter of the page wide); 0 or less stays as it is: the document keeps its own margin.
int RtfMarginTwips(int millimetres) {
    // One inch is 1440 twips and 25.4 mm, so twips are millimetres times 14400 / 254: the default
    // 45 mm gives 648000 / 254, about 2551 twips.
    return millimetres > 0 ? MulDiv(millimetres, 14400, 254) : millimetres;
}

} // namespace

// The fields common to all types are read first, from the row of the table whose word equals the
// type. The fields of the type itself follow. A type matching no row, such as an unknown one,
// keeps the defaults of a fresh TJobSettings.
TJobSettings JobEngine::GatherSettings(const std::string& type, SettingsLLEntry& p) {
    TJobSettings s;
    // The profile field numbers of one type, where 0 marks a field the type lacks.
    struct TCommon {
        const char* Word;
        int Printer, Orientation, Width, Height, Color, UsePaper, Footer, Move;
    };
    // TXT has no colour field and HTML no footer field; the zeros in those columns make the loop
    // fall back to fixed values.
    static constexpr TCommon commons[] = {
        {"TIFF", sfTifPrinter, sfTifOrientation, sfTifPaperWidth, sfTifPaperHeight, sfTifColor,
         sfTifUsePaperSize, sfTifFileNameFooter, sfTifMoveFolder},
        {"RTF", sfRtfPrinter, sfRtfOrientation, sfRtfPaperWidth, sfRtfPaperHeight, sfRtfColor,
         sfRtfUsePaperSize, sfRtfFileNameFooter, sfRtfMoveFolder},
        {"TXT", sfTxtPrinter, sfTxtOrientation, sfTxtPaperWidth, sfTxtPaperHeight, 0, sfTxtUsePaperSize,
         sfTxtFileNameFooter, sfTxtMoveFolder},
        {"BMP", sfBmpPrinter, sfBmpOrientation, sfBmpPaperWidth, sfBmpPaperHeight, sfBmpColor,
         sfBmpUsePaperSize, sfBmpFileNameFooter, sfBmpMoveFolder},
        {"JPG", sfJpgPrinter, sfJpgOrientation, sfJpgPaperWidth, sfJpgPaperHeight, sfJpgColor,
         sfJpgUsePaperSize, sfJpgFileNameFooter, sfJpgMoveFolder},
        {"PNG", sfPngPrinter, sfPngOrientation, sfPngPaperWidth, sfPngPaperHeight, sfPngColor,
         sfPngUsePaperSize, sfPngFileNameFooter, sfPngMoveFolder},
        {"GIF", sfGifPrinter, sfGifOrientation, sfGifPaperWidth, sfGifPaperHeight, sfGifColor,
         sfGifUsePaperSize, sfGifFileNameFooter, sfGifMoveFolder},
        {"WMF", sfWmfPrinter, sfWmfOrientation, sfWmfPaperWidth, sfWmfPaperHeight, sfWmfColor,
         sfWmfUsePaperSize, sfWmfFileNameFooter, sfWmfMoveFolder},
        {"HTML", sfHtmlPrinter, sfHtmlOrientation, sfHtmlPaperWidth, sfHtmlPaperHeight, sfHtmlColor,
         sfHtmlUsePaperSize, 0, sfHtmlMoveFolder},
    };
    // The words in the table differ from one another, so at most one row is read.
    for (const TCommon& c : commons) {
        if (type != c.Word)
            continue;
        s.Printer = FieldStr(p, c.Printer);
        s.Orientation = FieldInt(p, c.Orientation);
        s.PaperWidth = FieldInt(p, c.Width);
        s.PaperHeight = FieldInt(p, c.Height);
        // Without a colour field the job prints in colour; without a footer field it prints no
        // footer.
        s.Color = c.Color ? FieldBool(p, c.Color) : true;
        s.UsePaperSize = FieldBool(p, c.UsePaper);
        s.Footer = c.Footer ? FieldBool(p, c.Footer) : false;
        s.MoveFolder = FieldStr(p, c.Move);
    }
    if (type == "TIFF") {
        s.SkipPages = FieldStr(p, sfTifSkipPages);
        // -1 stands for no limit: PrintTIFFPages clips the page count only when PageLimit is not
        // -1, whatever the page-limit field holds while limiting is off.
        s.PageLimit = FieldBool(p, sfTifLimitPages) ? FieldInt(p, sfTifPageLimit) : -1;
        s.Reverse = FieldBool(p, sfTifReverseOrder);
        s.FixFaxResolution = FieldBool(p, sfTifFixFaxResolution);
        s.DeskewMaxAngle = FieldInt(p, sfDeskewMaxAngle);
        // The profile stores original size, so scaling to the page is its negation; PrintTIFFPage
        // then picks the full-page mode.
        s.ScaleToPage = !FieldBool(p, sfTifOriginalSize);
        // 1 makes PrintTIFFPage extract the rectangle, 0 makes it remove the borders.
        s.CropMode = FieldBool(p, sfTifCropMode) ? 1 : 0;
        s.CropLeft = FieldInt(p, sfTifCropLeft);
        s.CropTop = FieldInt(p, sfTifCropTop);
        s.CropRight = FieldInt(p, sfTifCropRight);
        s.CropBottom = FieldInt(p, sfTifCropBottom);
        // FaxScaledSize scales only a page whose width equals FaxWidth, and only while both fax
        // resolutions are above 0.
        s.ScaleToFax = FieldBool(p, sfTifScaleToFax);
        s.FaxWidth = FieldInt(p, sfFaxWidth);
        s.FaxXResolution = FieldInt(p, sfFaxXResolution);
        s.FaxYResolution = FieldInt(p, sfFaxYResolution);
        s.NoUpscale = FieldBool(p, sfTifNoUpscale);
        // True reads the file with the SFF reader instead of the TIFF reader.
        s.Sff = FieldBool(p, sfTifIsSff);
    } else if (type == "RTF") {
        s.Resizing = FieldInt(p, sfRtfResize);
        // Each margin goes through RtfMarginTwips, so a value of 0 or less passes through
        // unchanged.
        s.MarginTop = RtfMarginTwips(FieldInt(p, sfRtfMarginTop));
        s.MarginBottom = RtfMarginTwips(FieldInt(p, sfRtfMarginBottom));
        s.MarginLeft = RtfMarginTwips(FieldInt(p, sfRtfMarginLeft));
        s.MarginRight = RtfMarginTwips(FieldInt(p, sfRtfMarginRight));
    } else if (type == "TXT") {
        s.Resizing = FieldInt(p, sfTxtResize);
        s.FontName = FieldStr(p, sfTxtFontName);
        s.FontSize = FieldInt(p, sfTxtFontSize);
        s.Bold = FieldBool(p, sfTxtBold);
        s.Italic = FieldBool(p, sfTxtItalic);
    } else if (type == "BMP" || type == "JPG" || type == "PNG" || type == "GIF" || type == "WMF") {
        static constexpr struct {
            const char* Word;
            int Mode, Width, Height;
        } images[] = {{"BMP", sfBmpPrintMode, sfBmpImageWidth, sfBmpImageHeight},
                      {"JPG", sfJpgPrintMode, sfJpgImageWidth, sfJpgImageHeight},
                      {"PNG", sfPngPrintMode, sfPngImageWidth, sfPngImageHeight},
                      {"GIF", sfGifPrintMode, sfGifImageWidth, sfGifImageHeight},
                      {"WMF", sfWmfPrintMode, sfWmfImageWidth, sfWmfImageHeight}};
        for (const auto& image : images) {
            if (type == image.Word) {
                // SetJobPrintMode maps modes 1 to 5 onto the image printer and treats any other
                // mode as original size. Mode 6 resizes by percent before printing.
                s.PrintMode = FieldInt(p, image.Mode);
                // The width and height are millimetres in modes 2 to 5 and percentages in mode 6;
                // SetJobPrintMode and PercentSize treat values below 1 as 1.
                s.ImageWidth = FieldInt(p, image.Width);
                s.ImageHeight = FieldInt(p, image.Height);
            }
        }
    } else if (type == "HTML") {
        s.MinLength = FieldInt(p, sfHtmlMinLength);
        s.KeepImages = FieldBool(p, sfHtmlKeepImages);
        s.FileNameText = FieldStr(p, sfHtmlFileText);
        s.ShortFileName = FieldBool(p, sfHtmlShortFileName);
    }
    return s;
}

} // namespace kx
