// The profile store: the ordered profile list SettingsLL and its profiles SettingsLLEntry, whose
// settings are numbered text fields, and the profile file "kestrelixpro.dat" in the program's
// directory, which is the list's record stream: F0 F2, per profile one tag-1 record holding the
// field text and its NUL followed by F3, then F1.
#pragma once

#include "server/FieldStream.h"

#include <optional>
#include <string>

namespace kx {

// The profile's field numbers. Values are text: integers in decimal, flags "1"/"0", indexes into
// fixed choice lists; an absent field reads as empty (0, false). Numbers 1 and 33 are not used.
enum SettingsField : int {
    sfName = 2, // found by exact, case-sensitive comparison with a job row's Settings column
    sfTifMoveFolder = 3,
    sfRtfMoveFolder = 4,
    sfTxtMoveFolder = 5,
    sfTifReverseOrder = 6,
    sfTifFixFaxResolution = 7,
    sfTifSkipPages = 8, // "none", "odd", "even" or "short"
    sfTifPageLimit = 9,
    sfTifLimitPages = 10,
    sfTxtResize = 11,
    sfRtfResize = 12,
    sfFolder = 13,
    sfTifPrinter = 14,
    sfTxtPrinter = 15,
    sfRtfPrinter = 16,
    sfTifOrientation = 17,
    sfRtfOrientation = 18,
    sfTxtOrientation = 19,
    sfDeskewMaxAngle = 20,
    sfTifPaperWidth = 21,
    sfTifPaperHeight = 22,
    sfRtfPaperWidth = 23,
    sfRtfPaperHeight = 24,
    sfTxtPaperWidth = 25,
    sfTxtPaperHeight = 26,
    sfTifColor = 27,
    sfRtfColor = 28,
    sfTxtFontName = 29,
    sfTxtFontSize = 30,
    sfTxtBold = 31,
    sfTxtItalic = 32,
    sfTifOriginalSize = 34,
    sfTifPattern = 35,
    sfRtfPattern = 36,
    sfTxtPattern = 37,
    sfTifScaleToFax = 38,
    sfTifCropMode = 39,
    sfTifCropLeft = 40,
    sfTifCropTop = 41,
    sfTifCropRight = 42,
    sfTifCropBottom = 43,
    sfFaxWidth = 44,
    sfFaxXResolution = 45,
    sfFaxYResolution = 46,
    sfBmpPaperWidth = 47,
    sfBmpPaperHeight = 48,
    sfBmpColor = 49,
    sfBmpMoveFolder = 50,
    sfBmpOrientation = 51,
    sfBmpPrinter = 52,
    sfBmpPattern = 53,
    sfJpgPaperWidth = 54,
    sfJpgPaperHeight = 55,
    sfJpgColor = 56,
    sfJpgMoveFolder = 57,
    sfJpgOrientation = 58,
    sfJpgPrinter = 59,
    sfJpgPattern = 60,
    sfGifPaperWidth = 61,
    sfGifPaperHeight = 62,
    sfGifColor = 63,
    sfGifMoveFolder = 64,
    sfGifOrientation = 65,
    sfGifPrinter = 66,
    sfGifPattern = 67,
    sfPngPaperWidth = 68,
    sfPngPaperHeight = 69,
    sfPngColor = 70,
    sfPngMoveFolder = 71,
    sfPngOrientation = 72,
    sfPngPrinter = 73,
    sfPngPattern = 74,
    sfHtmlPaperWidth = 75,
    sfHtmlPaperHeight = 76,
    sfHtmlColor = 77,
    sfHtmlMoveFolder = 78,
    sfHtmlOrientation = 79,
    sfHtmlPrinter = 80,
    sfHtmlPattern = 81,
    sfBmpImageWidth = 82,
    sfBmpImageHeight = 83,
    sfBmpPrintMode = 84,
    sfPngImageWidth = 85,
    sfPngImageHeight = 86,
    sfPngPrintMode = 87,
    sfJpgImageWidth = 88,
    sfJpgImageHeight = 89,
    sfJpgPrintMode = 90,
    sfGifImageWidth = 91,
    sfGifImageHeight = 92,
    sfGifPrintMode = 93,
    sfWmfPaperWidth = 94,
    sfWmfPaperHeight = 95,
    sfWmfColor = 96,
    sfWmfMoveFolder = 97,
    sfWmfOrientation = 98,
    sfWmfPrinter = 99,
    sfWmfPattern = 100,
    sfWmfImageWidth = 101,
    sfWmfImageHeight = 102,
    sfWmfPrintMode = 103,
    sfTifUsePaperSize = 104,
    sfRtfUsePaperSize = 105,
    sfTxtUsePaperSize = 106,
    sfBmpUsePaperSize = 107,
    sfJpgUsePaperSize = 108,
    sfGifUsePaperSize = 109,
    sfPngUsePaperSize = 110,
    sfWmfUsePaperSize = 111,
    sfHtmlUsePaperSize = 112,
    sfMailEnabled = 113,
    sfMailMoveFolder = 114,
    sfMailPattern = 115,
    sfMailUseOwnFolder = 116, // 1 = look in sfMailFolder, 0 = in the collection folder
    sfMailFolder = 117,
    sfHtmlPageText = 118, // position letter ('H' header, 'F' footer) and label
    sfHtmlMarginTop = 119,
    sfHtmlMarginLeft = 120,
    sfHtmlMarginRight = 121,
    sfHtmlMarginBottom = 122,
    sfMailTextBefore = 123,
    sfMailTextAfter = 124,
    sfAttachmentMoveFolder = 125,
    sfTifFileNameFooter = 126,
    sfRtfFileNameFooter = 127,
    sfTxtFileNameFooter = 128,
    sfBmpFileNameFooter = 129,
    sfGifFileNameFooter = 130,
    sfJpgFileNameFooter = 131,
    sfPngFileNameFooter = 132,
    sfWmfFileNameFooter = 133,
    sfPdfPrinter = 134,
    sfDocPrinter = 135,
    sfPdfMoveFolder = 136,
    sfDocMoveFolder = 137,
    sfJobFileMode = 138,
    sfTifNoUpscale = 139,
    sfHtmlKeepImages = 140,
    sfHtmlFileText = 141, // position letter and label as sfHtmlPageText
    sfHtmlShortFileName = 142,
    sfRtfMarginTop = 143,
    sfRtfMarginLeft = 144,
    sfRtfMarginRight = 145,
    sfRtfMarginBottom = 146,
    sfHtmlMinLength = 147, // negative = no minimum
    sfMailPrintTitle = 148,
    sfPrintLog = 149,
    sfTifIsSff = 150,
};

constexpr int SettingsFieldFirst = 2;
constexpr int SettingsFieldLast = 150;

// The value a new profile gets for the field, or nothing for the fields without a fixed default:
// the unused 1 and 33, the name (entered by the user) and the TXT font name (the first font of the
// printer's font list).
std::optional<std::string> SettingsFieldDefault(int number);

// One printing profile: its settings are an IDFieldSeparatorStream with unique field numbers.
class SettingsLLEntry : public QLinkEntry {
public:
    SettingsLLEntry();
    ~SettingsLLEntry() override;

    // One record of tag 1: the field text and its NUL.
    void Write() override;
    // Reads tag-1 records up to the next marker (the last one wins); another tag throws 99.
    void Read() override;

    // Copies the field's value into the destination (empty when the field is absent).
    const char* GetField(int number, DynString& dest) const;
    // The field's value, valid until the next call on this entry.
    const char* FieldText(int number);
    void SetField(int number, const char* text);
    IDFieldSeparatorStream& Fields() { return *FFields; }

private:
    std::unique_ptr<IDFieldSeparatorStream> FFields;
    std::unique_ptr<DynString> FScratch;
};

// The ordered profile list; destroying it destroys its profiles.
class SettingsLL : public QLinkList {
public:
    SettingsLL();
    ~SettingsLL() override;

    // The first profile whose name equals the text exactly (case-sensitive), or null.
    SettingsLLEntry* FindByName(const std::string& name) const;

protected:
    void ReadEntry() override;
};

} // namespace kx
