// The paper-code table, and the driver's merge of a settings block with what a destination
// offers (DocumentProperties, DeviceCapabilities) on the private scheduler.
#include "platform/printing/DeviceMode.h"
#include "platform/core/Exception.h"
#include "support/CupsTest.h"

#include <algorithm>
#include <cstring>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <map>

namespace kx {
namespace {

// Paper codes 1 to 26 go through the table and back. PwgToPaperCode gives the lowest code of a
// paper, so a code listed in sharedWith comes back as its partner. For example, code 17 names the
// same paper as code 3, so PwgToPaperCode(PaperCodeToPwg(17)) must be 3.
TEST(PaperCodes, TableRoundTripsAndNamesAreFixed) {
    // Codes that share a paper with an earlier code map back to that one.
    const std::map<int, int> sharedWith = {{2, 1}, {4, 3}, {10, 9}, {17, 3}, {18, 1}};
    for (int code = 1; code <= 26; ++code) {
        SCOPED_TRACE(code);
        const std::string pwg = PaperCodeToPwg(code);
        ASSERT_FALSE(pwg.empty());
        const auto shared = sharedWith.find(code);
        EXPECT_EQ(PwgToPaperCode(pwg), shared == sharedWith.end() ? code : shared->second);
        int w = 0, l = 0;
        // PaperCodeSize writes width and length in tenths of a millimetre; dmPaperWidth 2159 for
        // Letter further down uses the same unit.
        ASSERT_TRUE(PaperCodeSize(code, w, l));
        pwg_media_t* media = pwgMediaForPWG(pwg.c_str());
        ASSERT_NE(media, nullptr) << pwg;
        // CUPS gives media sizes in hundredths of a millimetre, so the table's tenths are
        // multiplied by 10, and a tolerance of 100 allows one millimetre.
        EXPECT_NEAR(media->width, w * 10, 100);
        EXPECT_NEAR(media->length, l * 10, 100);
        // Every code in the range has a name of its own, not the fallback text.
        EXPECT_NE(PaperCodeName(code), "Unknown Paper Size");
    }
    EXPECT_EQ(PaperCodeToPwg(DMPAPER_LETTER), "na_letter_8.5x11in");
    EXPECT_EQ(PaperCodeToPwg(DMPAPER_A4), "iso_a4_210x297mm");
    EXPECT_EQ(PaperCodeName(9), "A4 210 x 297 mm");
    EXPECT_EQ(PaperCodeName(22), "Envelope #12 4 \\276 x 11 in");
    // Code 256 has a name but no PWG name, and codes outside 1 to 26 other than 256 get the
    // fallback name.
    EXPECT_EQ(PaperCodeName(256), "User Defined Size");
    EXPECT_EQ(PaperCodeName(0), "Unknown Paper Size");
    EXPECT_EQ(PaperCodeName(27), "Unknown Paper Size");
    EXPECT_EQ(PaperCodeToPwg(256), "");
    // Another name of the same paper finds its code by size; an unknown paper none.
    EXPECT_EQ(PwgToPaperCode("om_a-4-fullbleed_209.9x297.04mm"), 9);
    EXPECT_EQ(PwgToPaperCode("custom_100x150mm_100x150mm"), 0);
    EXPECT_EQ(PwgToPaperCode("rubbish"), 0);
    // CustomMediaName takes tenths of a millimetre and writes millimetres with a decimal only when
    // needed: 1000 becomes 100mm and 2159 becomes 215.9mm.
    EXPECT_EQ(CustomMediaName(1000, 1500), "custom_100x150mm_100x150mm");
    EXPECT_EQ(CustomMediaName(2159, 2794), "custom_215.9x279.4mm_215.9x279.4mm");
}

TEST(DeviceModeMerge, DriverKeepsWhatTheDestinationHonours) {
    TDestinationInfo info;
    info.Name = "test";
    // These media sizes are in hundredths of a millimetre: Letter's 21590 comes out as
    // dmPaperWidth 2159 below.
    info.Media = {{"na_letter_8.5x11in", "Letter", 21590, 27940, 635, 1270, 635, 1270},
                  {"iso_a4_210x297mm", "A4", 21000, 29700, 635, 1270, 635, 1270}};
    info.DefaultMedia = info.Media[0];
    info.Sources = {"auto", "manual"};
    info.DefaultSource = 1;
    info.Resolutions = {{300, 300}, {600, 600}};
    info.DefaultResolution = 600;
    info.MaxCopies = 99;

    // With no settings block, the merge gives the destination's defaults with every field flagged.
    // Because info offers no colour, colour is monochrome.
    const TDeviceMode defaults = MergeDeviceMode(info, nullptr);
    EXPECT_EQ(defaults.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(defaults.dmPaperWidth, 2159);
    EXPECT_EQ(defaults.dmFields, DM_ALLFIELDS);
    EXPECT_EQ(defaults.dmColor, DMCOLOR_MONOCHROME);

    TDeviceMode in;
    // Only fields whose flag is set are read from the block.
    in.dmFields =
        DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_DEFAULTSOURCE | DM_COLOR | DM_DUPLEX | DM_PRINTQUALITY;
    in.dmPaperSize = DMPAPER_A4;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmCopies = 500;
    in.dmDefaultSource = 2;
    in.dmColor = DMCOLOR_COLOR;   // the destination prints no colour
    in.dmDuplex = DMDUP_VERTICAL; // nor both sides
    in.dmPrintQuality = 300;
    TDeviceMode out = MergeDeviceMode(info, &in);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(out.dmPaperLength, 2970);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    // 500 copies are clamped to MaxCopies, giving 99.
    EXPECT_EQ(out.dmCopies, 99);
    EXPECT_EQ(out.dmDefaultSource, 2);
    // Colour and two-sided printing that the destination does not offer become monochrome and
    // simplex.
    EXPECT_EQ(out.dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(out.dmDuplex, DMDUP_SIMPLEX);
    // 300 dpi is one of the destination's resolutions, so it is kept.
    EXPECT_EQ(out.dmPrintQuality, 300);

    // A paper the destination does not have falls back to its default; fields without a flag
    // are not taken; a user size is kept.
    in.dmPaperSize = 24; // C size sheet
    // Only the paper flag is set, so the landscape orientation still held in `in` is ignored and
    // the result is portrait.
    in.dmFields = DM_PAPERSIZE;
    out = MergeDeviceMode(info, &in);
    // Code 24 is not among info.Media, so the paper falls back to DefaultMedia, which is Letter.
    EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(out.dmOrientation, DMORIENT_PORTRAIT);
    in.dmPaperSize = DMPAPER_USER;
    in.dmPaperWidth = 1000;
    in.dmPaperLength = 1500;
    // A user size is taken only with both its width and length flags set.
    in.dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    out = MergeDeviceMode(info, &in);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(out.dmPaperWidth, 1000);
    EXPECT_EQ(out.dmPaperLength, 1500);
    // A side that is not positive makes the user size unusable, so the default paper is used.
    in.dmPaperWidth = -5; // a user size without a usable side stays the default paper
    out = MergeDeviceMode(info, &in);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
}

// Runs against the private scheduler, whose destinations include kx-pdf and kx-ps.
class DeviceModeCups : public kx::test::CupsTest {};

TEST_F(DeviceModeCups, DocumentPropertiesAndCapabilitiesOfADestination) {
    TDeviceMode mode;
    // With no output block and no mode flags, DocumentProperties returns the size a caller must
    // allocate. An unknown destination returns -1.
    EXPECT_EQ(DocumentProperties("kx-pdf", nullptr, nullptr, 0), int(sizeof(TDeviceMode)));
    ASSERT_EQ(DocumentProperties("kx-pdf", &mode, nullptr, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(mode.dmDeviceName, "kx-pdf");
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER); // the PDF printer's default paper
    EXPECT_EQ(mode.dmPrintQuality, 600);
    EXPECT_EQ(DocumentProperties("no-such-printer", &mode, nullptr, DM_OUT_BUFFER), -1);

    TDeviceMode in = mode;
    in.dmPaperSize = 24; // a C size sheet is no paper of the PDF printer
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    // DM_IN_BUFFER merges `in` with the destination, as MergeDeviceMode does above, and
    // DM_OUT_BUFFER writes the result into mode.
    ASSERT_EQ(DocumentProperties("kx-pdf", &mode, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);

    // With a null buffer, DeviceCapabilities returns the count, and the buffers are sized from it.
    // Names fill fixed slots of PaperNameLength chars that need not end in a null, hence the
    // strnlen below.
    const int papers = DeviceCapabilities("kx-pdf", "", DC_PAPERS, nullptr);
    ASSERT_GT(papers, 0);
    std::vector<std::int16_t> codes(static_cast<size_t>(papers));
    std::vector<char> names(size_t(papers) * PaperNameLength);
    std::vector<TPoint> sizes(static_cast<size_t>(papers));
    EXPECT_EQ(DeviceCapabilities("kx-pdf", "", DC_PAPERS, codes.data()), papers);
    EXPECT_EQ(DeviceCapabilities("kx-pdf", "", DC_PAPERNAMES, names.data()), papers);
    EXPECT_EQ(DeviceCapabilities("kx-pdf", "", DC_PAPERSIZE, sizes.data()), papers);
    const auto a4 = std::find(codes.begin(), codes.end(), DMPAPER_A4);
    ASSERT_NE(a4, codes.end());
    const size_t i = size_t(a4 - codes.begin());
    // DC_PAPERSIZE gives sizes in tenths of a millimetre, so A4 is 2100 by 2970.
    EXPECT_NEAR(sizes[i].X, 2100, 1);
    EXPECT_NEAR(sizes[i].Y, 2970, 1);
    EXPECT_NE(std::string(&names[i * PaperNameLength], strnlen(&names[i * PaperNameLength], PaperNameLength)),
              "");

    // kx-ps offers at least two input bins; the first has code 1 and the name "auto". kx-pdf
    // offers no bins, so its count is 0.
    const int bins = DeviceCapabilities("kx-ps", "", DC_BINS, nullptr);
    ASSERT_GE(bins, 2);
    std::vector<std::int16_t> binCodes(static_cast<size_t>(bins));
    std::vector<char> binNames(size_t(bins) * BinNameLength);
    EXPECT_EQ(DeviceCapabilities("kx-ps", "", DC_BINS, binCodes.data()), bins);
    EXPECT_EQ(DeviceCapabilities("kx-ps", "", DC_BINNAMES, binNames.data()), bins);
    EXPECT_EQ(binCodes[0], 1);
    EXPECT_EQ(std::string(binNames.data()), "auto");
    EXPECT_EQ(DeviceCapabilities("kx-pdf", "", DC_BINS, nullptr), 0);

    const int resolutions = DeviceCapabilities("kx-pdf", "", DC_ENUMRESOLUTIONS, nullptr);
    ASSERT_GT(resolutions, 0);
    // Each resolution takes two 32-bit values, so the buffer holds twice the count.
    std::vector<std::int32_t> dpi(size_t(resolutions) * 2);
    DeviceCapabilities("kx-pdf", "", DC_ENUMRESOLUTIONS, dpi.data());
    EXPECT_GE(dpi[0], 72);
    EXPECT_EQ(DeviceCapabilities("kx-pdf", "", DC_DUPLEX, nullptr), 1);
    EXPECT_EQ(DeviceCapabilities("no-such-printer", "", DC_PAPERS, nullptr), -1);
    // A capability code that is not known gives -1, as an unknown destination does.
    EXPECT_EQ(DeviceCapabilities("kx-pdf", "", 9999, nullptr), -1);
}

} // namespace
} // namespace kx
