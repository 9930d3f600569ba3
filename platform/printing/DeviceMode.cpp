/*
 * Translates between device-mode blocks with their numeric paper codes and the scheduler's
 * description of a destination. A fixed paper table maps codes to PWG media names and sizes, and
 * back. DescribeDestination turns libcups' media, source, resolution, colour, sides and copies
 * answers into a TDestinationInfo, which the destination cache calls and keeps. MergeDeviceMode
 * lays a caller's block over that description's defaults, and DocumentProperties and
 * DeviceCapabilities answer the driver calls from the cached description. Paper codes outside the
 * table are DMPAPER_USER + 1 + the index into Media, so PaperCodes, MergeDeviceMode,
 * SaveAsUserDefaults and DC_PAPERS all have to walk the same Media list in the same order.
 */
#include "platform/printing/DeviceMode.h"

#include "platform/core/Exception.h"
#include "platform/printing/CupsHandles_p.h"
#include "platform/printing/DestinationCache_p.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// One fixed paper code with its display name, its PWG media name and its portrait size in tenths
// of a millimetre; A4, for example, is 2100 x 2970.
struct TPaperEntry {
    int Code;
    const char* Name;
    const char* Pwg;
    int Width; // tenths of a millimetre, portrait
    int Length;
};

// The paper codes that have a fixed meaning. Where two codes share one paper (Letter Small,
// A4 Small, Note) the first code of that paper is the one a media name maps back to.
const TPaperEntry PaperTable[] = {
    {1, "Letter 8 1/2 x 11 in", "na_letter_8.5x11in", 2159, 2794},
    {2, "Letter Small 8 1/2 x 11 in", "na_letter_8.5x11in", 2159, 2794},
    {3, "Tabloid 11 x 17 in", "na_ledger_11x17in", 2794, 4318},
    {4, "Ledger 17 x 11 in", "na_ledger_11x17in", 2794, 4318},
    {5, "Legal 8 1/2 x 14 in", "na_legal_8.5x14in", 2159, 3556},
    {6, "Statement 5 1/2 x 8 1/2 in", "na_invoice_5.5x8.5in", 1397, 2159},
    {7, "Executive 7 1/2 x 10 in", "na_executive_7.25x10.5in", 1842, 2667},
    {8, "A3 297 x 420 mm", "iso_a3_297x420mm", 2970, 4200},
    {9, "A4 210 x 297 mm", "iso_a4_210x297mm", 2100, 2970},
    {10, "A4 Small 210 x 297 mm", "iso_a4_210x297mm", 2100, 2970},
    {11, "A5 148 x 210 mm", "iso_a5_148x210mm", 1480, 2100},
    {12, "B4 250 x 354", "iso_b4_250x353mm", 2500, 3530},
    {13, "B5 182 x 257 mm", "jis_b5_182x257mm", 1820, 2570},
    {14, "Folio 8 1/2 x 13 in", "na_foolscap_8.5x13in", 2159, 3302},
    {15, "Quarto 215 x 275 mm", "na_quarto_8.5x10.83in", 2159, 2751},
    {16, "10x14 in", "na_10x14_10x14in", 2540, 3556},
    {17, "11x17 in", "na_ledger_11x17in", 2794, 4318},
    {18, "Note 8 1/2 x 11 in", "na_letter_8.5x11in", 2159, 2794},
    {19, "Envelope #9 3 7/8 x 8 7/8 in", "na_number-9_3.875x8.875in", 984, 2254},
    {20, "Envelope #10 4 1/8 x 9 1/2 in", "na_number-10_4.125x9.5in", 1048, 2413},
    {21, "Envelope #11 4 1/2 x 10 3/8 in", "na_number-11_4.5x10.375in", 1143, 2635},
    {22, "Envelope #12 4 \\276 x 11 in", "na_number-12_4.75x11in", 1207, 2794},
    {23, "Envelope #14 5 x 11 1/2 in", "na_number-14_5x11.5in", 1270, 2921},
    {24, "C size sheet", "na_c_17x22in", 4318, 5588},
    {25, "D size sheet", "na_d_22x34in", 5588, 8636},
    {26, "E size sheet", "na_e_34x44in", 8636, 11176},
    {27, "Envelope DL 110 x 220mm", "iso_dl_110x220mm", 1100, 2200},
    {28, "Envelope C5 162 x 229 mm", "iso_c5_162x229mm", 1620, 2290},
    {31, "Envelope C6 114 x 162 mm", "iso_c6_114x162mm", 1140, 1620},
    {34, "Envelope B5 176 x 250 mm", "iso_b5_176x250mm", 1760, 2500},
    {37, "Envelope Monarch 3.875 x 7.5 in", "na_monarch_3.875x7.5in", 984, 1905},
    {66, "A2 420 x 594 mm", "iso_a2_420x594mm", 4200, 5940},
    {70, "A6 105 x 148 mm", "iso_a6_105x148mm", 1050, 1480},
};

// A linear search by code, because the table's codes have gaps (29, 30, 32 and others are absent),
// so a code is not an index into the table.
const TPaperEntry* FindPaper(int code) {
    for (const auto& entry : PaperTable)
        if (entry.Code == code)
            return &entry;
    return nullptr;
}

// Within a millimetre, in the units given (hundredths when scale is 100, tenths when 10).
bool Near(int a, int b, int tolerance) {
    return std::abs(a - b) <= tolerance;
}

// Gives an empty string when the attribute is missing or ippGetString yields no string, so callers
// can compare the result without a null check.
std::string Keyword(ipp_attribute_t* attr, int index = 0) {
    const char* s = attr ? ippGetString(attr, index, nullptr) : nullptr;
    return s ? s : "";
}

// Only members of the media-size collection that carry both an x-dimension range and a y-dimension
// range count; fixed sizes are skipped. When several ranges are present, the last one read wins.
// The bounds are in hundredths of a millimetre, which is what TakesCustomSize compares against.
void ReadCustomRange(ipp_attribute_t* sizes, TDestinationInfo& info) {
    if (sizes == nullptr || ippGetValueTag(sizes) != IPP_TAG_BEGIN_COLLECTION)
        return;
    for (int i = 0; i < ippGetCount(sizes); ++i) {
        ipp_t* size = ippGetCollection(sizes, i);
        ipp_attribute_t* x = ippFindAttribute(size, "x-dimension", IPP_TAG_RANGE);
        ipp_attribute_t* y = ippFindAttribute(size, "y-dimension", IPP_TAG_RANGE);
        if (x == nullptr || y == nullptr)
            continue;
        // ippGetRange returns the lower bound and writes the upper bound through the pointer, so
        // one variable serves both axes in turn.
        int upper = 0;
        info.CustomMinWidth = ippGetRange(x, 0, &upper);
        info.CustomMaxWidth = upper;
        info.CustomMinLength = ippGetRange(y, 0, &upper);
        info.CustomMaxLength = upper;
    }
}

// Copies a name into a fixed-width field, NUL-padded, cut at the field's width.
void PutName(char* out, const std::string& name, int width) {
    // The field is cleared first, so a shorter name is NUL-padded; a name of width bytes or more
    // fills the whole field and has no terminating NUL.
    std::memset(out, 0, size_t(width));
    std::memcpy(out, name.data(), std::min(name.size(), size_t(width)));
}

} // namespace

// ---- paper codes ----

std::string PaperCodeName(int code) {
    if (code == DMPAPER_USER)
        return "User Defined Size";
    // Codes 1 to 26 are all present in the table, so FindPaper cannot return null inside this
    // range; a code outside it gets the generic text even when the table lists it.
    if (code >= 1 && code <= 26)
        return FindPaper(code)->Name;
    return "Unknown Paper Size";
}

// Gives an empty string for any code that the table does not hold.
std::string PaperCodeToPwg(int code) {
    const TPaperEntry* entry = FindPaper(code);
    return entry ? entry->Pwg : "";
}

// A match by name comes first, and table order breaks ties between codes that share a name:
// na_letter_8.5x11in gives 1, never 2 or 18.
int PwgToPaperCode(const std::string& pwg) {
    for (const auto& entry : PaperTable)
        if (pwg == entry.Pwg)
            return entry.Code;
    pwg_media_t* media = pwgMediaForPWG(pwg.c_str());
    if (media == nullptr)
        return 0;
    // PWG sizes are hundredths of a millimetre, the table's tenths.
    const int w = (media->width + 5) / 10, l = (media->length + 5) / 10;
    // Either orientation matches, within 10 tenths (1 mm) on each side, and the first entry in the
    // table wins; 0 means that no fixed code fits.
    for (const auto& entry : PaperTable)
        if ((Near(w, entry.Width, 10) && Near(l, entry.Length, 10)) ||
            (Near(l, entry.Width, 10) && Near(w, entry.Length, 10)))
            return entry.Code;
    return 0;
}

// Width and length are written only when the code is found; on false they keep whatever the caller
// had.
bool PaperCodeSize(int code, int& width, int& length) {
    const TPaperEntry* entry = FindPaper(code);
    if (entry == nullptr)
        return false;
    width = entry->Width;
    length = entry->Length;
    return true;
}

// Takes tenths of a millimetre and writes the size twice in a PWG custom name: 2159 x 2794 gives
// custom_215.9x279.4mm_215.9x279.4mm, and 2100 x 2970 gives custom_210x297mm_210x297mm.
std::string CustomMediaName(int width, int length) {
    auto mm = [](int tenths) {
        char buf[32];
        if (tenths % 10 == 0)
            std::snprintf(buf, sizeof buf, "%d", tenths / 10);
        else
            std::snprintf(buf, sizeof buf, "%d.%d", tenths / 10, tenths % 10);
        return std::string(buf);
    };
    const std::string size = mm(width) + "x" + mm(length) + "mm";
    return "custom_" + size + "_" + size;
}

// ---- what a destination offers ----

const TMediaInfo* TDestinationInfo::FindMedia(const std::string& name) const {
    for (const auto& m : Media)
        if (m.Name == name)
            return &m;
    return nullptr;
}

// Sizes here are in hundredths, as libcups reports them, and 100 is 1 mm. Only portrait is
// compared, with no swap of the sides as PwgToPaperCode does.
const TMediaInfo* TDestinationInfo::FindMediaBySize(int width, int length) const {
    for (const auto& m : Media)
        if (Near(m.Width, width, 100) && Near(m.Length, length, 100))
            return &m;
    return nullptr;
}

// A maximum of zero means that no custom range was read, so every size is refused; the bounds are
// inclusive and in hundredths.
bool TDestinationInfo::TakesCustomSize(int width, int length) const {
    return CustomMaxWidth > 0 && CustomMaxLength > 0 && width >= CustomMinWidth && width <= CustomMaxWidth &&
           length >= CustomMinLength && length <= CustomMaxLength;
}

// Gives one code per Media entry, in the same order, so codes[i] belongs to Media[i]. An entry
// with no fixed code, or whose fixed code an earlier entry already took (two names of one size
// both match by size), gets DMPAPER_USER + 1 + i.
std::vector<int> TDestinationInfo::PaperCodes() const {
    std::vector<int> codes;
    for (size_t i = 0; i < Media.size(); ++i) {
        int code = PwgToPaperCode(Media[i].Name);
        if (code == 0 || std::find(codes.begin(), codes.end(), code) != codes.end())
            code = DMPAPER_USER + 1 + int(i);
        codes.push_back(code);
    }
    return codes;
}

// Returns a copy of the cached description and throws whatever DestinationOffers throws.
TDestinationInfo ReadDestinationInfo(const std::string& name) {
    return *DestinationOffers(name);
}

TDestinationInfo DescribeDestination(const std::string& name, cups_dest_t* dest, cups_dinfo_t* dinfo) {
    TDestinationInfo info;
    info.Name = name;
    if (const char* s = cupsGetOption("printer-make-and-model", dest->num_options, dest->options))
        info.MakeAndModel = s;
    if (const char* s = cupsGetOption("device-uri", dest->num_options, dest->options))
        info.DeviceUri = s;

    // CUPS_HTTP_DEFAULT is the thread's default connection, the same one the cache used to read
    // dest and dinfo.
    http_t* http = CUPS_HTTP_DEFAULT;
    const int count = cupsGetDestMediaCount(http, dest, dinfo, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i) {
        cups_size_t size;
        if (!cupsGetDestMediaByIndex(http, dest, dinfo, i, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
        std::string media = size.media;
        // Borderless variants are left out (11 is the length of "_borderless"). For a repeated
        // name, the first entry's size and margins are kept.
        if (media.size() > 11 && media.compare(media.size() - 11, 11, "_borderless") == 0)
            continue;
        if (info.FindMedia(media))
            continue;
        // Text begins as the PWG name and is replaced by libcups' localized name when there is
        // one; sizes and margins are in hundredths.
        TMediaInfo m{media, media, size.width, size.length, size.left, size.top, size.right, size.bottom};
        if (const char* text = cupsLocalizeDestMedia(http, dest, dinfo, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            m.Text = text;
        info.Media.push_back(std::move(m));
    }
    cups_size_t def;
    // When the default media is listed, its entry (with its localized text) is used. Otherwise it
    // is built from libcups' size with the name as its text. With no default at all, the first
    // listed medium is used, and with nothing listed, Letter at 21590 x 27940 hundredths.
    if (cupsGetDestMediaDefault(http, dest, dinfo, CUPS_MEDIA_FLAGS_DEFAULT, &def)) {
        const TMediaInfo* known = info.FindMedia(def.media);
        info.DefaultMedia = known ? *known : TMediaInfo{def.media, def.media, def.width, def.length,
                                                        def.left,  def.top,   def.right, def.bottom};
    } else if (!info.Media.empty()) {
        info.DefaultMedia = info.Media.front();
    } else {
        info.DefaultMedia = TMediaInfo{"na_letter_8.5x11in", "Letter", 21590, 27940, 0, 0, 0, 0};
    }
    ReadCustomRange(cupsFindDestSupported(http, dest, dinfo, "media-size"), info);

    if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, dinfo, "media-source"))
        for (int i = 0; i < ippGetCount(a); ++i)
            info.Sources.push_back(Keyword(a, i));
    // Sources are numbered from 1 in list order. DefaultSource is the 1-based position of the
    // default keyword, or 1 when that keyword is missing or not listed; if a keyword repeats, its
    // last position wins.
    if (!info.Sources.empty()) {
        info.DefaultSource = 1;
        const std::string def = Keyword(cupsFindDestDefault(http, dest, dinfo, "media-source"));
        for (size_t i = 0; i < info.Sources.size(); ++i)
            if (info.Sources[i] == def)
                info.DefaultSource = int(i) + 1;
    }

    if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, dinfo, "printer-resolution"))
        for (int i = 0; i < ippGetCount(a); ++i) {
            int y = 0;
            ipp_res_t units;
            int x = ippGetResolution(a, i, &y, &units);
            // Dots per centimetre become dots per inch: 118 per cm gives lround(299.72) = 300.
            // Only a positive x is kept, and a missing y takes the value of x.
            if (units == IPP_RES_PER_CM) {
                x = int(std::lround(x * 2.54));
                y = int(std::lround(y * 2.54));
            }
            if (x > 0)
                info.Resolutions.push_back(TPoint{x, y > 0 ? y : x});
        }
    if (ipp_attribute_t* a = cupsFindDestDefault(http, dest, dinfo, "printer-resolution")) {
        int y = 0;
        ipp_res_t units;
        int x = ippGetResolution(a, 0, &y, &units);
        if (units == IPP_RES_PER_CM)
            x = int(std::lround(x * 2.54));
        // The default counts only between 72 and 9600 dpi and only its x is read; otherwise
        // DefaultResolution keeps its initial value.
        if (x >= 72 && x <= 9600)
            info.DefaultResolution = x;
    }

    // Colour is supported if any listed mode is "color", and it is the default only when it is
    // supported and the default keyword is "color".
    if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, dinfo, "print-color-mode"))
        for (int i = 0; i < ippGetCount(a); ++i)
            info.ColorSupported = info.ColorSupported || Keyword(a, i) == "color";
    info.ColorDefault =
        info.ColorSupported && Keyword(cupsFindDestDefault(http, dest, dinfo, "print-color-mode")) == "color";
    if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, dinfo, "sides"))
        for (int i = 0; i < ippGetCount(a); ++i)
            info.DuplexSupported = info.DuplexSupported || Keyword(a, i).rfind("two-sided", 0) == 0;
    // Only the upper bound of the copies range is used, capped at 9999; a missing range or an
    // upper bound below 1 leaves MaxCopies unchanged.
    if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, dinfo, "copies")) {
        int upper = 0;
        ippGetRange(a, 0, &upper);
        if (upper >= 1)
            info.MaxCopies = std::min(upper, 9999);
    }
    if (ipp_attribute_t* a = cupsFindDestDefault(http, dest, dinfo, "orientation-requested"))
        info.LandscapeDefault =
            ippGetValueTag(a) == IPP_TAG_ENUM && ippGetInteger(a, 0) == IPP_ORIENT_LANDSCAPE;

    // Settings the user keeps for the destination (lpoptions) stand in for its defaults.
    if (const char* media = cupsGetOption("media", dest->num_options, dest->options))
        if (const TMediaInfo* known = info.FindMedia(media))
            info.DefaultMedia = *known;
    return info;
}

// Starts from the destination's defaults, then takes each field of input that dmFields marks and
// whose value is in range and supported; a rejected field keeps its default. The result always
// claims DM_ALLFIELDS.
TDeviceMode MergeDeviceMode(const TDestinationInfo& info, const TDeviceMode* input) {
    TDeviceMode mode;
    mode.dmDeviceName = info.Name;
    // The destination's defaults.
    const std::vector<int> codes = info.PaperCodes();
    // The code is looked up through codes so that it matches what DC_PAPERS reports. A default
    // medium that is not in Media falls back to the table by name, and a failed lookup ends in
    // DMPAPER_USER. Sizes go from hundredths to tenths with rounding, so 21590 becomes 2159.
    auto setPaperFromMedia = [&](const TMediaInfo& media) {
        int code = 0;
        for (size_t i = 0; i < info.Media.size(); ++i)
            if (info.Media[i].Name == media.Name)
                code = codes[i];
        if (code == 0)
            code = PwgToPaperCode(media.Name);
        mode.dmPaperSize = std::int16_t(code ? code : DMPAPER_USER);
        mode.dmPaperWidth = std::int16_t((media.Width + 5) / 10);
        mode.dmPaperLength = std::int16_t((media.Length + 5) / 10);
    };
    setPaperFromMedia(info.DefaultMedia);
    mode.dmOrientation = info.LandscapeDefault ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode.dmScale = 100;
    mode.dmCopies = 1;
    mode.dmDefaultSource = std::int16_t(info.DefaultSource);
    mode.dmPrintQuality = std::int16_t(info.DefaultResolution);
    mode.dmYResolution = std::int16_t(info.DefaultResolution);
    mode.dmColor = info.ColorDefault ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    mode.dmDuplex = DMDUP_SIMPLEX;
    mode.dmTTOption = DMTT_DOWNLOAD;

    if (input != nullptr) {
        const std::uint32_t f = input->dmFields;
        if ((f & DM_ORIENTATION) &&
            (input->dmOrientation == DMORIENT_PORTRAIT || input->dmOrientation == DMORIENT_LANDSCAPE))
            mode.dmOrientation = input->dmOrientation;
        if (f & DM_PAPERSIZE) {
            const int code = input->dmPaperSize;
            int w = 0, l = 0;
            // A user size is taken in tenths exactly as given, without a check against
            // TakesCustomSize.
            if (code == DMPAPER_USER) {
                w = (f & DM_PAPERWIDTH) ? input->dmPaperWidth : 0;
                l = (f & DM_PAPERLENGTH) ? input->dmPaperLength : 0;
                // A user size needs both sides; without them the paper stays the default.
                if (w > 0 && l > 0) {
                    mode.dmPaperSize = DMPAPER_USER;
                    mode.dmPaperWidth = std::int16_t(w);
                    mode.dmPaperLength = std::int16_t(l);
                }
            } else {
                // A code that codes does not hold leaves the default paper; code 9, for instance,
                // does so when the destination lists no medium that maps to it.
                for (size_t i = 0; i < codes.size(); ++i)
                    if (codes[i] == code)
                        setPaperFromMedia(info.Media[i]);
            }
        } else if ((f & DM_PAPERWIDTH) && (f & DM_PAPERLENGTH) && input->dmPaperWidth > 0 &&
                   input->dmPaperLength > 0) {
            mode.dmPaperSize = DMPAPER_USER;
            mode.dmPaperWidth = input->dmPaperWidth;
            mode.dmPaperLength = input->dmPaperLength;
        }
        if ((f & DM_SCALE) && input->dmScale >= 1 && input->dmScale <= 1000)
            mode.dmScale = input->dmScale;
        // The copy count is clamped to the destination's maximum: 50 copies with a MaxCopies of 10
        // gives 10.
        if ((f & DM_COPIES) && input->dmCopies >= 1)
            mode.dmCopies = std::int16_t(std::min<int>(input->dmCopies, info.MaxCopies));
        // The source is 1-based and may be at most Sources.size(); a destination with no sources
        // rejects every value.
        if ((f & DM_DEFAULTSOURCE) && input->dmDefaultSource >= 1 &&
            input->dmDefaultSource <= int(info.Sources.size()))
            mode.dmDefaultSource = input->dmDefaultSource;
        if (f & DM_PRINTQUALITY) {
            const int q = input->dmPrintQuality;
            // A value in the DMRES_HIGH to DMRES_DRAFT range is kept as a quality setting; any
            // other value is kept only when it equals the x of a listed resolution.
            if (q >= DMRES_HIGH && q <= DMRES_DRAFT)
                mode.dmPrintQuality = std::int16_t(q);
            else
                for (const TPoint& r : info.Resolutions)
                    if (r.X == q)
                        mode.dmPrintQuality = std::int16_t(q);
        }
        // Monochrome is always accepted; colour is accepted only when the destination supports it.
        if ((f & DM_COLOR) && (input->dmColor == DMCOLOR_MONOCHROME ||
                               (input->dmColor == DMCOLOR_COLOR && info.ColorSupported)))
            mode.dmColor = input->dmColor;
        // Simplex is always accepted; the two-sided values are accepted only when the destination
        // lists a two-sided mode.
        if ((f & DM_DUPLEX) && input->dmDuplex >= DMDUP_SIMPLEX && input->dmDuplex <= DMDUP_HORIZONTAL &&
            (input->dmDuplex == DMDUP_SIMPLEX || info.DuplexSupported))
            mode.dmDuplex = input->dmDuplex;
        // Any positive Y resolution is taken, without a check against the listed resolutions.
        if ((f & DM_YRESOLUTION) && input->dmYResolution > 0)
            mode.dmYResolution = input->dmYResolution;
        if ((f & DM_TTOPTION) && input->dmTTOption >= DMTT_BITMAP &&
            input->dmTTOption <= DMTT_DOWNLOAD_OUTLINE)
            mode.dmTTOption = input->dmTTOption;
    }
    mode.dmFields = DM_ALLFIELDS;
    return mode;
}

// ---- the driver calls ----

namespace {

// Keeps the settings of a block as the user's defaults for a destination.
bool SaveAsUserDefaults(const TDestinationInfo& info, const TDeviceMode& mode) {
    // Reads every destination together with the user's own options, changes the named one in place
    // and writes the whole list back, because cupsSetDests2 stores the user's settings for the
    // entire list; 0 means success.
    TCupsDests dests;
    dests.SetCount(cupsGetDests2(CUPS_HTTP_DEFAULT, dests.Out()));
    cups_dest_t* dest = cupsGetDest(info.Name.c_str(), nullptr, dests.Count(), dests.Data());
    bool ok = false;
    if (dest != nullptr) {
        std::string media;
        // The block's tenths are multiplied by 10 to get hundredths: 2100 x 2970 becomes 21000 x
        // 29700 and finds a listed A4. A size with no listed match becomes a custom name.
        if (mode.dmPaperSize == DMPAPER_USER) {
            const TMediaInfo* m = info.FindMediaBySize(mode.dmPaperWidth * 10, mode.dmPaperLength * 10);
            media = m ? m->Name : CustomMediaName(mode.dmPaperWidth, mode.dmPaperLength);
        } else {
            const std::vector<int> codes = info.PaperCodes();
            for (size_t i = 0; i < codes.size(); ++i)
                if (codes[i] == mode.dmPaperSize)
                    media = info.Media[i].Name;
        }
        if (!media.empty())
            dest->num_options = cupsAddOption("media", media.c_str(), dest->num_options, &dest->options);
        // These are the IPP orientation-requested enum values: 3 for portrait, 4 for landscape.
        dest->num_options =
            cupsAddOption("orientation-requested", mode.dmOrientation == DMORIENT_LANDSCAPE ? "4" : "3",
                          dest->num_options, &dest->options);
        dest->num_options = cupsAddIntegerOption("copies", mode.dmCopies, dest->num_options, &dest->options);
        ok = cupsSetDests2(CUPS_HTTP_DEFAULT, dests.Count(), dests.Data()) == 0;
    }
    return ok;
}

} // namespace

// A mode of 0 asks only for the block's size. DM_IN_BUFFER merges input, DM_UPDATE stores the
// result as the user's defaults, and DM_OUT_BUFFER copies it out. The result is -1 when the
// destination cannot be read or the settings cannot be saved, and IDOK otherwise.
int DocumentProperties(const std::string& device, TDeviceMode* output, const TDeviceMode* input,
                       unsigned mode) {
    if (mode == 0)
        return int(sizeof(TDeviceMode));
    std::shared_ptr<const TDestinationInfo> offers;
    try {
        offers = DestinationOffers(device);
    } catch (const EPrinter&) {
        return -1;
    }
    const TDestinationInfo& info = *offers;
    const TDeviceMode merged = MergeDeviceMode(info, (mode & DM_IN_BUFFER) ? input : nullptr);
    if (mode & DM_UPDATE) {
        const bool saved = SaveAsUserDefaults(info, merged);
        // The user's settings stand in for the destination's defaults: read them again next time.
        ForgetDestination(device);
        if (!saved)
            return -1;
    }
    if ((mode & DM_OUT_BUFFER) && output != nullptr)
        *output = merged;
    return IDOK;
}

// With a null output, the call returns only the count, which the caller uses to size the buffer
// for a second call; every list uses the same order as the cached description, so entry i of one
// list matches entry i of another.
int DeviceCapabilities(const std::string& device, const std::string& /*port*/, int capability, void* output,
                       const TDeviceMode* /*mode*/) {
    std::shared_ptr<const TDestinationInfo> offers;
    try {
        offers = DestinationOffers(device);
    } catch (const EPrinter&) {
        return -1;
    }
    const TDestinationInfo& info = *offers;
    const int papers = int(info.Media.size());
    switch (capability) {
    case DC_PAPERS: {
        const std::vector<int> codes = info.PaperCodes();
        if (output)
            for (int i = 0; i < papers; ++i)
                static_cast<std::int16_t*>(output)[i] = std::int16_t(codes[size_t(i)]);
        return papers;
    }
    case DC_PAPERNAMES:
        // Each name takes a field of PaperNameLength bytes and is drawn from the localized Text,
        // not the PWG name.
        if (output)
            for (int i = 0; i < papers; ++i)
                PutName(static_cast<char*>(output) + i * PaperNameLength, info.Media[size_t(i)].Text,
                        PaperNameLength);
        return papers;
    case DC_PAPERSIZE:
        // Sizes come out in tenths of a millimetre, rounded from hundredths.
        if (output)
            for (int i = 0; i < papers; ++i)
                static_cast<TPoint*>(output)[i] =
                    TPoint{(info.Media[size_t(i)].Width + 5) / 10, (info.Media[size_t(i)].Length + 5) / 10};
        return papers;
    case DC_BINS:
        // Bins are numbered from 1, matching DefaultSource and the dmDefaultSource values that
        // MergeDeviceMode accepts.
        if (output)
            for (size_t i = 0; i < info.Sources.size(); ++i)
                static_cast<std::int16_t*>(output)[i] = std::int16_t(i + 1);
        return int(info.Sources.size());
    case DC_BINNAMES:
        if (output)
            for (size_t i = 0; i < info.Sources.size(); ++i)
                PutName(static_cast<char*>(output) + i * BinNameLength, info.Sources[i], BinNameLength);
        return int(info.Sources.size());
    case DC_ENUMRESOLUTIONS:
        // Each resolution fills two 32-bit values in a row, x then y, in dots per inch.
        if (output)
            for (size_t i = 0; i < info.Resolutions.size(); ++i) {
                static_cast<std::int32_t*>(output)[2 * i] = info.Resolutions[i].X;
                static_cast<std::int32_t*>(output)[2 * i + 1] = info.Resolutions[i].Y;
            }
        return int(info.Resolutions.size());
    case DC_COPIES:
        return info.MaxCopies;
    case DC_DUPLEX:
        return info.DuplexSupported ? 1 : 0;
    case DC_COLORDEVICE:
        return info.ColorSupported ? 1 : 0;
    case DC_ORIENTATION:
        return 90;
    case DC_FIELDS:
        return int(DM_ALLFIELDS);
    case DC_SIZE:
        return int(sizeof(TDeviceMode));
    default:
        return -1;
    }
}

} // namespace kx
