/*
 * Builds the table of profile field defaults at compile time and wraps a field stream in a list
 * entry that reads and writes itself as tag-1 records. SettingsLL reads each profile by appending
 * a fresh entry first and then letting it parse its records. Name lookups scan the list in order,
 * reusing one buffer.
 */
#include "server/SettingsLL.h"

#include <QDir>
#include <array>

namespace kx {

namespace {

// The defaults of a new profile, indexed by field number; nullptr = no fixed default.
constexpr std::array<const char*, SettingsFieldLast + 1> kDefaults = [] {
    // d{} sets all SettingsFieldLast + 1 slots, index 0 included, to nullptr; only the assignments
    // below give a field a default.
    std::array<const char*, SettingsFieldLast + 1> d{};
    d[sfTifMoveFolder] = d[sfRtfMoveFolder] = d[sfTxtMoveFolder] = "";
    d[sfTifReverseOrder] = d[sfTifFixFaxResolution] = "0";
    d[sfTifSkipPages] = "none";
    d[sfTifPageLimit] = "5";
    d[sfTifLimitPages] = "0";
    d[sfTxtResize] = d[sfRtfResize] = "100";
    d[sfFolder] = ""; // the user's folder, see SettingsFieldDefault
    d[sfTifPrinter] = d[sfTxtPrinter] = d[sfRtfPrinter] = "default";
    d[sfTifOrientation] = d[sfRtfOrientation] = d[sfTxtOrientation] = "0";
    d[sfDeskewMaxAngle] = "0";
    d[sfTifPaperWidth] = d[sfRtfPaperWidth] = d[sfTxtPaperWidth] = "210";
    d[sfTifPaperHeight] = d[sfRtfPaperHeight] = d[sfTxtPaperHeight] = "297";
    d[sfTifColor] = d[sfRtfColor] = "1";
    d[sfTxtFontSize] = "10";
    d[sfTxtBold] = d[sfTxtItalic] = "0";
    d[sfTifOriginalSize] = "0";
    d[sfTifPattern] = "*.tif";
    d[sfRtfPattern] = "*.rtf";
    d[sfTxtPattern] = "*.txt";
    d[sfTifScaleToFax] = d[sfTifCropMode] = "0";
    d[sfTifCropLeft] = d[sfTifCropTop] = d[sfTifCropRight] = d[sfTifCropBottom] = "0";
    d[sfFaxWidth] = "1728";
    d[sfFaxXResolution] = "204";
    d[sfFaxYResolution] = "196";
    // The image and HTML types share one layout: width, height, colour, move folder,
    // orientation, printer, pattern.
    struct Group {
        int First;
        const char* Pattern;
    };
    // Each group's seven fields are consecutive numbers starting at its paper width. For example,
    // Bmp 47..53 gets width "210" at 47, printer "default" at 52 and pattern "*.bmp" at 53.
    for (Group g : {Group{sfBmpPaperWidth, "*.bmp"}, Group{sfJpgPaperWidth, "*.jpg"},
                    Group{sfGifPaperWidth, "*.gif"}, Group{sfPngPaperWidth, "*.png"},
                    Group{sfHtmlPaperWidth, "*.htm?"}, Group{sfWmfPaperWidth, "*.wmf"}}) {
        d[g.First] = "210";
        d[g.First + 1] = "297";
        d[g.First + 2] = "1";
        d[g.First + 3] = "";
        d[g.First + 4] = "0";
        d[g.First + 5] = "default";
        d[g.First + 6] = g.Pattern;
    }
    // Image width, height and print mode are consecutive for these five types; for example, Png 85
    // and 86 get "100" and 87 gets "0".
    for (int first : {sfBmpImageWidth, sfPngImageWidth, sfJpgImageWidth, sfGifImageWidth, sfWmfImageWidth}) {
        d[first] = d[first + 1] = "100";
        d[first + 2] = "0";
    }
    // Walks the nine consecutive UsePaperSize fields, 104 to 112.
    for (int n = sfTifUsePaperSize; n <= sfHtmlUsePaperSize; ++n)
        d[n] = "1";
    d[sfMailEnabled] = "0";
    d[sfMailMoveFolder] = "";
    d[sfMailPattern] = "*.eml";
    d[sfMailUseOwnFolder] = "0";
    d[sfMailFolder] = "";
    d[sfHtmlPageText] = "Page:";
    d[sfHtmlMarginTop] = d[sfHtmlMarginLeft] = d[sfHtmlMarginRight] = d[sfHtmlMarginBottom] = "10";
    d[sfMailTextBefore] = "<FONT face=Arial><FONT size=2>";
    d[sfMailTextAfter] = "</FONT></FONT>";
    d[sfAttachmentMoveFolder] = "";
    // Walks the eight consecutive file-name footer flags, 126 to 133.
    for (int n = sfTifFileNameFooter; n <= sfWmfFileNameFooter; ++n)
        d[n] = "0";
    d[sfPdfPrinter] = d[sfDocPrinter] = "default";
    d[sfPdfMoveFolder] = d[sfDocMoveFolder] = "";
    d[sfJobFileMode] = d[sfTifNoUpscale] = d[sfHtmlKeepImages] = "0";
    d[sfHtmlFileText] = "HFile:";
    d[sfHtmlShortFileName] = "0";
    d[sfRtfMarginTop] = d[sfRtfMarginBottom] = "50";
    d[sfRtfMarginLeft] = d[sfRtfMarginRight] = "45";
    d[sfHtmlMinLength] = "-1";
    d[sfMailPrintTitle] = d[sfPrintLog] = d[sfTifIsSff] = "0";
    return d;
}();

} // namespace

std::optional<std::string> SettingsFieldDefault(int number) {
    // Out-of-range numbers and null slots return before the sfFolder case, which passes because
    // its slot is the empty string.
    if (number < 0 || number > SettingsFieldLast || !kDefaults[static_cast<size_t>(number)])
        return std::nullopt;
    // The value is computed from the home directory on each call, not taken from the table.
    if (number == sfFolder) // a folder of the user's own, as a Linux path
        return QDir::homePath().toStdString() + "/kestrelix";
    return std::string(kDefaults[static_cast<size_t>(number)]);
}

// ---- SettingsLLEntry ----

SettingsLLEntry::SettingsLLEntry()
    : FFields(std::make_unique<IDFieldSeparatorStream>(true)),
      FScratch(std::make_unique<DynString>(nullptr, 64)) {}

SettingsLLEntry::~SettingsLLEntry() = default;

void SettingsLLEntry::Write() {
    // Serialises into the shared scratch buffer; Length() + 1 bytes are written so the record
    // carries the NUL.
    FFields->Write(*FScratch);
    WriteRecord(1, FScratch->Data(), FScratch->Length() + 1);
}

void SettingsLLEntry::Read() {
    uint8_t tag = 0;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    while (ReadRecord(tag, data, length)) {
        if (tag != 1)
            throw ServerError(ServerError::Malformed);
        // The text ends at its NUL, and never later than the record's end.
        FFields->Parse(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
    }
}

const char* SettingsLLEntry::GetField(int number, DynString& dest) const {
    return FFields->GetField(number, dest);
}

// Reuses FScratch, which Write also fills, so the returned pointer dies at the next FieldText or
// Write.
const char* SettingsLLEntry::FieldText(int number) {
    return FFields->GetField(number, *FScratch);
}

void SettingsLLEntry::SetField(int number, const char* text) {
    FFields->SetField(number, text);
}

// ---- SettingsLL ----

SettingsLL::SettingsLL() : QLinkList(false, true) {}

SettingsLL::~SettingsLL() = default;

SettingsLLEntry* SettingsLL::FindByName(const std::string& name) const {
    // One buffer serves every comparison; the text GetField returns is compared against name as a
    // string.
    DynString value;
    for (QLinkEntry* e = First(); e; e = e->NextEntry()) {
        auto* profile = static_cast<SettingsLLEntry*>(e);
        if (name == profile->GetField(sfName, value))
            return profile;
    }
    return nullptr;
}

void SettingsLL::ReadEntry() {
    auto entry = std::make_unique<SettingsLLEntry>();
    SettingsLLEntry* e = entry.get();
    // The entry is appended before Read, so a profile that throws ServerError part-way already
    // belongs to the list. Release comes after Append, so an Append that throws still leaves the
    // unique_ptr to delete the entry.
    Append(e);
    entry.release(); // the list owns its profiles
    e->Read();
}

} // namespace kx
