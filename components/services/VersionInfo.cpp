/*
 * Fetches the version block for the program or a named file through a replaceable source and feeds
 * its fields to labels and a report list. ReadVersionInfoData is the hub: changing the filename or
 * ForceEXE, or finishing loading, calls it. It fetches the block, wraps the fixed information,
 * builds the translation IDs and fills both version-number holders. Then PopulateControls writes
 * text into whichever labels and list view are attached. String fields come from GetResourceStr,
 * which picks the string table matching the selected translation ID. FFixedInfo points into FData,
 * so the two are always replaced together.
 */
#include "components/services/VersionInfo.h"

#include "KxVersion.h"
#include "platform/core/Application.h"
#include "platform/core/Convert.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <cstdio>

namespace kx {

namespace {

// A function-local static, so the source exists on first use. An empty function means
// DefaultSource is used instead.
TVersionInfoSource& Source() {
    static TVersionInfoSource source;
    return source;
}

// Only a name equal to the executable's gets a block. Any other file, including another spelling
// of the same path, yields no data.
std::optional<TVersionBlock> DefaultSource(const std::string& fileName) {
    if (fileName == Application()->ExeName())
        return ProgramVersionBlock();
    return std::nullopt;
}

// Indexed by TPreDef, so GetVersionInfoString(pdLegalCopyright), which is 4, looks up
// "LegalCopyright". The order must stay in step with that enum.
const char* const PreDefKeys[11] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                                    "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
                                    "ProductVersion", "Comments",        "BuildFlags"};

// Also indexed by TPreDef, giving the first column of the list view rows.
const char* const PreDefCaptions[11] = {"Company Name",      "File Description", "File Version",
                                        "Internal Name",     "Legal Copyright",  "Legal Trademarks",
                                        "Original Filename", "Product Name",     "Product Version",
                                        "Comments",          "Build Flags"};

// Days between the file-time epoch (1601-01-01) and the date epoch (1899-12-30).
constexpr double FileTimeEpochDays = 109205.0;

} // namespace

// Builds no translation table. The reader then has no translation IDs and falls back to
// "040904E4", which is the ID of the one string table pushed here.
TVersionBlock ProgramVersionBlock() {
    TVersionBlock block;
    TFixedFileInfoData fixed;
    // Packs major and minor into the high and low words. Version 2.5.7 gives FileVersionMS
    // 0x00020005 and FileVersionLS 0x00070000, which GetVersionNumber splits back into 2, 5, 7 and
    // 0.
    fixed.FileVersionMS = (uint32_t(KX_VERSION_MAJOR) << 16) | uint32_t(KX_VERSION_MINOR);
    fixed.FileVersionLS = uint32_t(KX_VERSION_PATCH) << 16;
    fixed.ProductVersionMS = fixed.FileVersionMS;
    fixed.ProductVersionLS = fixed.FileVersionLS;
#ifndef NDEBUG
    // Only debug builds carry the debug flag, which BuildFlags then shows as "Debug".
    fixed.FileFlags |= VS_FF_DEBUG;
#endif
    fixed.FileType = 1; // an application
    block.FixedInfo = fixed;
    block.StringTables.push_back({"040904E4",
                                  {{"CompanyName", KX_COMPANY_NAME},
                                   {"FileDescription", KX_PRODUCT_NAME},
                                   {"FileVersion", KX_VERSION_STRING},
                                   {"InternalName", KX_INTERNAL_NAME},
                                   {"OriginalFilename", KX_INTERNAL_NAME},
                                   {"ProductName", KX_PRODUCT_NAME},
                                   {"ProductVersion", KX_VERSION_STRING}}});
    return block;
}

// The old source is moved out before the new one is stored, so the caller can restore it later.
// Passing an empty function restores DefaultSource.
TVersionInfoSource SetVersionInfoSource(TVersionInfoSource source) {
    TVersionInfoSource former = std::move(Source());
    Source() = std::move(source);
    return former;
}

// ---- TFixedFileVersionInfo -----------------------------------------------------------------------

TFixedFileInfoFlags TFixedFileVersionInfo::ToFlags(uint32_t bits) {
    // Moves each raw flag bit to the bit of its enum position. For example, raw 0x03 (debug and
    // prerelease) becomes bits 0 and 3, that is 0x09.
    TFixedFileInfoFlags flags = 0;
    if (bits & VS_FF_DEBUG)
        flags |= 1u << ffDebug;
    if (bits & VS_FF_INFOINFERRED)
        flags |= 1u << ffInfoInferred;
    if (bits & VS_FF_PATCHED)
        flags |= 1u << ffPatched;
    if (bits & VS_FF_PRERELEASE)
        flags |= 1u << ffPreRelease;
    if (bits & VS_FF_PRIVATEBUILD)
        flags |= 1u << ffPrivateBuild;
    if (bits & VS_FF_SPECIALBUILD)
        flags |= 1u << ffSpecialBuild;
    return flags;
}

// Without data the result is 0, not the vosUnknown bit.
TVersionOperatingSystemFlags TFixedFileVersionInfo::FileOperatingSystem() const {
    if (!FData)
        return 0;
    TVersionOperatingSystemFlags flags = 0;
    // The high word names the base system and the low word the windowing layer, one flag each.
    // FileOS 0x00040004 gives vosNT and vosWindows32. An unmatched word in either half sets
    // vosUnknown, so FileOS 0 gives only that bit.
    switch (FData->FileOS >> 16) {
    case 1:
        flags |= 1u << vosDOS;
        break;
    case 2:
        flags |= 1u << vosOS2_16;
        break;
    case 3:
        flags |= 1u << vosOS2_32;
        break;
    case 4:
        flags |= 1u << vosNT;
        break;
    default:
        flags |= 1u << vosUnknown;
        break;
    }
    switch (FData->FileOS & 0xFFFF) {
    case 1:
        flags |= 1u << vosWindows16;
        break;
    case 2:
        flags |= 1u << vosPresentationManager16;
        break;
    case 3:
        flags |= 1u << vosPresentationManager32;
        break;
    case 4:
        flags |= 1u << vosWindows32;
        break;
    default:
        flags |= 1u << vosUnknown;
        break;
    }
    return flags;
}

TVersionFileType TFixedFileVersionInfo::FileType() const {
    if (!FData)
        return vftUnknown;
    // Value 6 and anything above 7 fall to vftUnknown.
    switch (FData->FileType) {
    case 1:
        return vftApplication;
    case 2:
        return vftDLL;
    case 3:
        return vftDriver;
    case 4:
        return vftFont;
    case 5:
        return vftVXD;
    case 7:
        return vftStaticLib;
    default:
        return vftUnknown;
    }
}

TDateTime TFixedFileVersionInfo::CreationDate() const {
    if (!FData)
        return 0;
    // The date is split into two 32-bit halves and joined here. When both halves are zero the date
    // counts as absent.
    const uint64_t fileTime = (uint64_t(FData->FileDateMS) << 32) | FData->FileDateLS;
    if (fileTime == 0)
        return 0;
    // The quotient counts days since the file-time epoch. Subtracting FileTimeEpochDays rebases it
    // to the date epoch, giving a day count with the time as a fraction.
    return double(fileTime) / 864000000000.0 - FileTimeEpochDays;
}

// ---- TVersionNumberInformation -------------------------------------------------------------------

int TVersionNumberInformation::GetVersionNumber(int index) const {
    if (!FValid)
        return 0;
    // MS 0x00020005 gives 2 for index 0 and 5 for index 1. Indexes outside 0..3 give 0.
    switch (index) {
    case 0:
        return int(FMS >> 16);
    case 1:
        return int(FMS & 0xFFFF);
    case 2:
        return int(FLS >> 16);
    case 3:
        return int(FLS & 0xFFFF);
    default:
        return 0;
    }
}

std::string TVersionNumberInformation::GetVersionNumberString() const {
    if (!FValid)
        return "";
    // The string-table text wins over the numbers. The generated block's "FileVersion" text is
    // therefore shown as it stands rather than as "a.b.c.d".
    if (!FText.empty())
        return FText;
    // Four ints of at most 11 characters each, plus three dots, fit in 64 bytes.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", GetVersionNumber(0), GetVersionNumber(1),
                  GetVersionNumber(2), GetVersionNumber(3));
    return buffer;
}

// ---- TdfsVersionInfoResource ---------------------------------------------------------------------

TdfsVersionInfoResource::TdfsVersionInfoResource(TComponent* owner) : TComponent(owner) {}

TdfsVersionInfoResource::~TdfsVersionInfoResource() {
    Destroying();
}

// Rereads after the base's loading step. While csLoading is set, PopulateControls skips its work.
void TdfsVersionInfoResource::Loaded() {
    TComponent::Loaded();
    ReadVersionInfoData();
}

// Always rereads, even when the name is unchanged.
void TdfsVersionInfoResource::SetFilename(const TVersionFilename& value) {
    FFilename = value;
    ReadVersionInfoData();
}

// An unchanged value skips the reread. The flag itself is not consulted when reading.
void TdfsVersionInfoResource::SetForceEXE(bool value) {
    if (FForceEXE == value)
        return;
    FForceEXE = value;
    ReadVersionInfoData();
}

// Both the default empty name and an explicit empty name resolve to the program.
std::string TdfsVersionInfoResource::GetResourceFilename() const {
    // A program here is one module: the executable.
    return FFilename.empty() ? Application()->ExeName() : FFilename;
}

void TdfsVersionInfoResource::ReadVersionInfoData() {
    // FFixedInfo is reset before FData, because it holds a pointer into FData's fixed information.
    // Resetting FData first would leave that pointer dangling for a moment.
    FTranslationIDs.clear();
    FFixedInfo = TFixedFileVersionInfo();
    FData.reset();
    const std::string fileName = GetResourceFilename();
    // An installed source takes precedence. Otherwise DefaultSource answers for the executable
    // alone.
    FData = Source() ? Source()(fileName) : DefaultSource(fileName);
    // With no data both version holders become invalid, so their strings are empty. The controls
    // are still refreshed, which blanks them.
    if (!FData) {
        FFileVersion.Set(false, 0, 0, "");
        FProductVersion.Set(false, 0, 0, "");
        PopulateControls();
        return;
    }
    if (FData->FixedInfo)
        FFixedInfo = TFixedFileVersionInfo(&*FData->FixedInfo);
    // Binds by reference, so zero languages and code pages are rewritten inside FData itself, not
    // only in the IDs.
    for (auto& [language, codePage] : FData->Translations) {
        if (language == 0)
            language = 1033;
        if (codePage == 0)
            codePage = 1252;
        char id[16];
        // Writes eight lowercase hex digits: language 7 and code page 0x1B give "0007001b".
        // GetResourceStr compares IDs without regard to case, so uppercase table IDs still match.
        std::snprintf(id, sizeof id, "%.4x%.4x", unsigned(language), unsigned(codePage));
        FTranslationIDs.push_back(id);
    }
    // Keeps the selected index valid after the translation list shrinks. With no translations it
    // becomes 0, and lookups fall back to the default ID.
    if (FTranslationIDIndex >= static_cast<int>(FTranslationIDs.size()))
        FTranslationIDIndex = 0;
    // Both holders are marked valid even when the block has no fixed information. The numbers are
    // then 0 and the strings come from the table, if any.
    FFileVersion.Set(true, FFixedInfo.FileVersionMS(), FFixedInfo.FileVersionLS(),
                     GetVersionInfoString(pdFileVersion));
    FProductVersion.Set(true, FFixedInfo.ProductVersionMS(), FFixedInfo.ProductVersionLS(),
                        GetVersionInfoString(pdProductVersion));
    PopulateControls();
}

// Indexes outside 0..10 return empty instead of reading past PreDefKeys.
std::string TdfsVersionInfoResource::GetVersionInfoString(int index) const {
    if (index < 0 || index > 10)
        return "";
    return GetResourceStr(PreDefKeys[index]);
}

std::string TdfsVersionInfoResource::GetResourceStr(const std::string& name) const {
    if (!FData)
        return "";
    // With no translations the fixed ID "040904E4" is used.
    const std::string id = FTranslationIDIndex < static_cast<int>(FTranslationIDs.size())
                               ? FTranslationIDs[static_cast<size_t>(FTranslationIDIndex)]
                               : std::string("040904E4");
    // Names of the version data match without regard to case, as the platform looks them up.
    for (const auto& [tableId, values] : FData->StringTables) {
        // Only the first matching key in a matching table is returned. Later duplicates are never
        // reached.
        if (!SameText(tableId, id))
            continue;
        // The value is cut at its first NUL character. A value without one is returned whole.
        for (const auto& [key, value] : values)
            if (SameText(key, name))
                return value.substr(0, value.find('\0'));
    }
    return "";
}

// Out-of-range values are ignored and the index stays as it was. Nothing is reread or repainted.
void TdfsVersionInfoResource::SetTranslationIDIndex(int value) {
    if (value >= 0 && value < static_cast<int>(FTranslationIDs.size()))
        FTranslationIDIndex = value;
}

// The captions follow TFixedFileInfoFlag order, matching the bit positions ToFlags produces. Flags
// 0x09 give "Debug, Pre-Release".
std::string TdfsVersionInfoResource::BuildFlags() const {
    static const char* const captions[6] = {"Debug",       "Info Inferred", "Patched",
                                            "Pre-Release", "Private",       "Special"};
    const TFixedFileInfoFlags flags = FFixedInfo.Flags();
    std::string text;
    for (int i = 0; i < 6; ++i)
        if (flags & (1u << i))
            text += (text.empty() ? "" : ", ") + std::string(captions[i]);
    return text;
}

// Attaching a label clears that entry's bit in FShowResource, so the list view stops showing the
// entry. Detaching, by passing null, leaves the bits alone and writes nothing.
void TdfsVersionInfoResource::SetLabel(QPointer<QLabel>& slot, QLabel* value, TPreDef entry) {
    slot = value;
    if (value) {
        FShowResource &= ~PreDefBit(entry);
        PopulateControls();
    }
}

void TdfsVersionInfoResource::SetFileVersionLabel(QLabel* value) {
    SetLabel(FVersionLabel, value, pdFileVersion);
}

void TdfsVersionInfoResource::SetCopyrightLabel(QLabel* value) {
    SetLabel(FCopyrightLabel, value, pdLegalCopyright);
}

void TdfsVersionInfoResource::SetProductLabel(QLabel* value) {
    SetLabel(FProductLabel, value, pdProductName);
}

void TdfsVersionInfoResource::SetDescriptionLabel(QLabel* value) {
    SetLabel(FDescriptionLabel, value, pdFileDescription);
}

// Passing null detaches the view without clearing it.
void TdfsVersionInfoResource::SetVersionListView(QTreeWidget* value) {
    FVersionListView = value;
    if (value)
        PopulateControls();
}

// An unchanged mask skips the repaint.
void TdfsVersionInfoResource::SetShowResource(TPreDefs value) {
    if (FShowResource == value)
        return;
    FShowResource = value;
    PopulateControls();
}

void TdfsVersionInfoResource::PopulateControls() {
    // Nothing is written while the component loads or is being designed. Loaded fills the controls
    // afterwards.
    if (ComponentState() & (csLoading | csDesigning))
        return;
    // The QPointer members turn null when their widget is destroyed, so deleted controls are
    // skipped.
    if (FVersionLabel)
        FVersionLabel->setText(QString::fromStdString(FFileVersion.GetVersionNumberString()));
    if (FCopyrightLabel)
        FCopyrightLabel->setText(QString::fromStdString(LegalCopyright()));
    if (FProductLabel)
        FProductLabel->setText(QString::fromStdString(ProductName()));
    if (FDescriptionLabel)
        FDescriptionLabel->setText(QString::fromStdString(FileDescription()));
    if (FVersionListView)
        BuildListView();
}

// Rebuilds the view from scratch on each call, so repeated calls do not duplicate rows.
void TdfsVersionInfoResource::BuildListView() {
    QTreeWidget* view = FVersionListView;
    if (!view)
        return;
    view->clear();
    view->setColumnCount(2);
    view->setHeaderLabels({"Resource", "Value"});
    view->setRootIsDecorated(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setSectionsClickable(false);
    // Each column starts just wide enough for its header caption plus 16 pixels.
    for (int i = 0; i < 2; ++i) {
        const QString caption = view->headerItem()->text(i);
        view->header()->resizeSection(i, view->fontMetrics().horizontalAdvance(caption) + 16);
    }
    // Skips entries hidden by FShowResource and entries whose value is empty. An entry absent from
    // the block therefore shows no row.
    auto add = [&](TPreDef entry, const std::string& value) {
        if (!(FShowResource & PreDefBit(entry)) || value.empty())
            return;
        new QTreeWidgetItem(view, {PreDefCaptions[entry], QString::fromStdString(value)});
    };
    // Rows appear in this fixed order, not in TPreDef order. Build flags come before comments.
    add(pdProductName, ProductName());
    add(pdProductVersion, FProductVersion.GetVersionNumberString());
    add(pdCompanyName, CompanyName());
    add(pdLegalCopyright, LegalCopyright());
    add(pdLegalTrademarks, LegalTrademarks());
    add(pdFileDescription, FileDescription());
    add(pdFileVersion, FFileVersion.GetVersionNumberString());
    add(pdInternalName, InternalName());
    add(pdOriginalFilename, OriginalFilename());
    add(pdBuildFlags, BuildFlags());
    add(pdComments, Comments());
}

} // namespace kx
