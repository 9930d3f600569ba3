// The version information of the program (or of a named file) and its display in labels and a
// two-column report list. The program's version block is generated at build time from the
// project version; it has the layout of a version resource: fixed file information, a
// translation table and string tables keyed by translation ("040904E4").
#pragma once

#include "platform/core/Component.h"
#include "platform/core/DateTime.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QTreeWidget>

namespace kx {

// Flags of the fixed file information.
constexpr uint32_t VS_FF_DEBUG = 0x01;
constexpr uint32_t VS_FF_PRERELEASE = 0x02;
constexpr uint32_t VS_FF_PATCHED = 0x04;
constexpr uint32_t VS_FF_PRIVATEBUILD = 0x08;
constexpr uint32_t VS_FF_INFOINFERRED = 0x10;
constexpr uint32_t VS_FF_SPECIALBUILD = 0x20;

struct TFixedFileInfoData {
    uint32_t Signature = 0xFEEF04BD;
    uint32_t StrucVersion = 0x00010000;
    uint32_t FileVersionMS = 0, FileVersionLS = 0;
    uint32_t ProductVersionMS = 0, ProductVersionLS = 0;
    uint32_t FileFlagsMask = 0x3F, FileFlags = 0;
    uint32_t FileOS = 0, FileType = 0, FileSubtype = 0;
    uint32_t FileDateMS = 0, FileDateLS = 0;
};

// One file's version data.
struct TVersionBlock {
    std::optional<TFixedFileInfoData> FixedInfo;
    // Language and code page of each translation.
    std::vector<std::pair<uint16_t, uint16_t>> Translations;
    // Per translation identifier ("040904E4"): name and value pairs.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> StringTables;
};

// The program's own block, generated from the project version.
TVersionBlock ProgramVersionBlock();
using TVersionInfoSource = std::function<std::optional<TVersionBlock>(const std::string& fileName)>;
// Replaces where version data comes from (none puts back the default: the program's block for the
// executable, nothing for any other file); returns the former source.
TVersionInfoSource SetVersionInfoSource(TVersionInfoSource source);

// The name of a file whose version data is read; empty stands for the program itself.
using TVersionFilename = std::string;

enum TFixedFileInfoFlag { ffDebug, ffInfoInferred, ffPatched, ffPreRelease, ffPrivateBuild, ffSpecialBuild };
using TFixedFileInfoFlags = uint32_t; // bit 1 << TFixedFileInfoFlag
enum TVersionOperatingSystemFlag {
    vosUnknown,
    vosDOS,
    vosOS2_16,
    vosOS2_32,
    vosNT,
    vosWindows16,
    vosPresentationManager16,
    vosPresentationManager32,
    vosWindows32,
};
using TVersionOperatingSystemFlags = uint32_t; // bit 1 << TVersionOperatingSystemFlag
enum TVersionFileType { vftUnknown, vftApplication, vftDLL, vftDriver, vftFont, vftVXD, vftStaticLib };

class TFixedFileVersionInfo {
public:
    explicit TFixedFileVersionInfo(const TFixedFileInfoData* data = nullptr) : FData(data) {}
    bool Valid() const { return FData != nullptr; }
    uint32_t Signature() const { return FData ? FData->Signature : 0; }
    uint32_t StructureVersion() const { return FData ? FData->StrucVersion : 0; }
    uint32_t FileVersionMS() const { return FData ? FData->FileVersionMS : 0; }
    uint32_t FileVersionLS() const { return FData ? FData->FileVersionLS : 0; }
    uint32_t ProductVersionMS() const { return FData ? FData->ProductVersionMS : 0; }
    uint32_t ProductVersionLS() const { return FData ? FData->ProductVersionLS : 0; }
    TFixedFileInfoFlags ValidFlags() const { return FData ? ToFlags(FData->FileFlagsMask) : 0; }
    TFixedFileInfoFlags Flags() const { return FData ? ToFlags(FData->FileFlags) : 0; }
    TVersionOperatingSystemFlags FileOperatingSystem() const;
    TVersionFileType FileType() const;
    uint32_t FileSubType() const { return FData ? FData->FileSubtype : 0; }
    // The file date as a date and time; 0 when absent.
    TDateTime CreationDate() const;

private:
    static TFixedFileInfoFlags ToFlags(uint32_t bits);
    const TFixedFileInfoData* FData;
};

class TVersionNumberInformation {
public:
    void Set(bool valid, uint32_t ms, uint32_t ls, const std::string& text) {
        FValid = valid;
        FMS = ms;
        FLS = ls;
        FText = text;
    }
    bool Valid() const { return FValid; }
    uint32_t MS() const { return FMS; }
    uint32_t LS() const { return FLS; }
    const std::string& Text() const { return FText; }
    // Parts 0..3: high and low word of MS, high and low word of LS; 0 otherwise.
    int GetVersionNumber(int index) const;
    // Empty when not valid; the string table's text when there is one; else "a.b.c.d".
    std::string GetVersionNumberString() const;

private:
    bool FValid = false;
    uint32_t FMS = 0, FLS = 0;
    std::string FText;
};

class TdfsVersionInfoResource : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Version READ VersionProp WRITE SetVersionProp STORED false)
    Q_PROPERTY(QString Filename READ FilenameProp WRITE SetFilenameProp)
    Q_PROPERTY(bool ForceEXE READ GetForceEXE WRITE SetForceEXE)

public:
    enum TPreDef {
        pdCompanyName,
        pdFileDescription,
        pdFileVersion,
        pdInternalName,
        pdLegalCopyright,
        pdLegalTrademarks,
        pdOriginalFilename,
        pdProductName,
        pdProductVersion,
        pdComments,
        pdBuildFlags,
    };
    using TPreDefs = uint32_t; // bit 1 << TPreDef
    static constexpr TPreDefs AllPreDefs = (1u << 11) - 1;
    static constexpr TPreDefs PreDefBit(TPreDef d) { return 1u << d; }

    explicit TdfsVersionInfoResource(TComponent* owner);
    ~TdfsVersionInfoResource() override;

    void Loaded() override;

    static std::string Version() { return "TdfsVersionInfoResource v2.35"; }
    const TVersionFilename& GetFilename() const { return FFilename; }
    void SetFilename(const TVersionFilename& value);
    bool GetForceEXE() const { return FForceEXE; }
    void SetForceEXE(bool value);
    std::string GetResourceFilename() const;

    std::string CompanyName() const { return GetVersionInfoString(pdCompanyName); }
    std::string FileDescription() const { return GetVersionInfoString(pdFileDescription); }
    std::string InternalName() const { return GetVersionInfoString(pdInternalName); }
    std::string LegalCopyright() const { return GetVersionInfoString(pdLegalCopyright); }
    std::string LegalTrademarks() const { return GetVersionInfoString(pdLegalTrademarks); }
    std::string OriginalFilename() const { return GetVersionInfoString(pdOriginalFilename); }
    std::string ProductName() const { return GetVersionInfoString(pdProductName); }
    std::string Comments() const { return GetVersionInfoString(pdComments); }

    const TVersionNumberInformation& FileVersion() const { return FFileVersion; }
    const TVersionNumberInformation& ProductVersion() const { return FProductVersion; }
    const TFixedFileVersionInfo& FixedInfo() const { return FFixedInfo; }

    QLabel* VersionLabel() const { return FVersionLabel; }
    void SetFileVersionLabel(QLabel* value);
    QLabel* CopyrightLabel() const { return FCopyrightLabel; }
    void SetCopyrightLabel(QLabel* value);
    QLabel* ProductLabel() const { return FProductLabel; }
    void SetProductLabel(QLabel* value);
    QLabel* DescriptionLabel() const { return FDescriptionLabel; }
    void SetDescriptionLabel(QLabel* value);
    QTreeWidget* VersionListView() const { return FVersionListView; }
    void SetVersionListView(QTreeWidget* value);
    TPreDefs ShowResource() const { return FShowResource; }
    void SetShowResource(TPreDefs value);

    // The string-table value of the entry (0..10), empty for another index.
    std::string GetVersionInfoString(int index) const;
    // "\StringFileInfo\<translation>\<name>"; empty when missing.
    std::string GetResourceStr(const std::string& name) const;
    const std::vector<std::string>& GetTranslationIDs() const { return FTranslationIDs; }
    int TranslationIDIndex() const { return FTranslationIDIndex; }
    void SetTranslationIDIndex(int value);
    // The captions of the set build flags, joined by ", ".
    std::string BuildFlags() const;

    void ReadVersionInfoData();
    void PopulateControls();
    void BuildListView();

private:
    QString VersionProp() const { return QString::fromStdString(Version()); }
    void SetVersionProp(const QString&) {}
    QString FilenameProp() const { return QString::fromStdString(FFilename); }
    void SetFilenameProp(const QString& v) { SetFilename(v.toStdString()); }
    void SetLabel(QPointer<QLabel>& slot, QLabel* value, TPreDef entry);

    TVersionFilename FFilename;
    bool FForceEXE = false;
    std::optional<TVersionBlock> FData;
    std::vector<std::string> FTranslationIDs;
    int FTranslationIDIndex = 0;
    TFixedFileVersionInfo FFixedInfo;
    TVersionNumberInformation FFileVersion;
    TVersionNumberInformation FProductVersion;
    QPointer<QLabel> FVersionLabel, FCopyrightLabel, FProductLabel, FDescriptionLabel;
    QPointer<QTreeWidget> FVersionListView;
    TPreDefs FShowResource = AllPreDefs;
};

} // namespace kx
