/*
 * Tests TdfsVersionInfoResource: reading version data, choosing a translation, and filling a
 * QTreeWidget and labels from the entries. With no filename set, it reads the program's own
 * generated block. The fixture replaces the source through SetVersionInfoSource, handing back a
 * built TVersionBlock for other.bin and none for any other name. TearDown restores the default
 * source after each test.
 */
#include "components/services/VersionInfo.h"

#include "KxVersion.h"

#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;

namespace {

// Each top-level row becomes column 0, an equals sign and column 1, so whole lists can be compared
// at once.
std::vector<std::string> Rows(const QTreeWidget& view) {
    std::vector<std::string> rows;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        rows.push_back(view.topLevelItem(i)->text(0).toStdString() + "=" +
                       view.topLevelItem(i)->text(1).toStdString());
    return rows;
}

// Version data of a file of the test's own making.
class VersionInfoTest : public testing::Test {
protected:
    void TearDown() override { SetVersionInfoSource(nullptr); }
    void UseBlock(const TVersionBlock& block) {
        SetVersionInfoSource([block](const std::string& file) -> std::optional<TVersionBlock> {
            if (file == "other.bin")
                return block;
            // Any other file has no version data.
            return std::nullopt;
        });
    }
};

} // namespace

TEST_F(VersionInfoTest, TheVersionPageListsTheGeneratedBlock) {
    TdfsVersionInfoResource info(nullptr);
    QTreeWidget view;
    // Every predefined entry except build flags is shown, so the rows below hold no Build Flags
    // line.
    info.SetShowResource(TdfsVersionInfoResource::AllPreDefs &
                         ~TdfsVersionInfoResource::PreDefBit(TdfsVersionInfoResource::pdBuildFlags));
    info.SetVersionListView(&view);
    info.Loaded();
    EXPECT_TRUE(info.GetTranslationIDs().empty()); // looked up under 040904E4
    EXPECT_EQ(info.ProductName(), "Kestrelix Pro");
    const std::string version = KX_VERSION_STRING;
    EXPECT_EQ(Rows(view),
              (std::vector<std::string>{"Product Name=Kestrelix Pro", "Product Version=" + version,
                                        "Company Name=Kestrelix Pro", "File Description=Kestrelix Pro",
                                        "File Version=" + version, "Internal Name=kestrelix",
                                        "Original Filename=kestrelix"}));
    EXPECT_EQ(view.headerItem()->text(0), "Resource");
    EXPECT_EQ(view.headerItem()->text(1), "Value");
    EXPECT_EQ(info.FileVersion().GetVersionNumber(0), KX_VERSION_MAJOR);
    EXPECT_EQ(info.FixedInfo().FileType(), vftApplication);
    EXPECT_EQ(TdfsVersionInfoResource::Version(), "TdfsVersionInfoResource v2.35");
}

TEST_F(VersionInfoTest, TranslationsTextsLabelsAndFlags) {
    TVersionBlock block;
    TFixedFileInfoData fixed;
    // The high 16 bits hold one version part and the low 16 bits the next, so MS gives 1 and 2 and
    // LS gives 3 and 4, making 1.2.3.4.
    fixed.FileVersionMS = (1u << 16) | 2;
    fixed.FileVersionLS = (3u << 16) | 4;
    fixed.ProductVersionMS = 5u << 16;
    fixed.FileFlags = VS_FF_DEBUG | VS_FF_PATCHED;
    block.FixedInfo = fixed;
    // The zero pair is listed as 040904e4. IDs come out in lower case, while the tables are found
    // whatever the case of their keys.
    block.Translations = {{0, 0}, {0x0407, 0x04E4}};
    block.StringTables = {
        {"040904E4", {{"ProductVersion", "5 beta"}, {"LegalCopyright", "(c) us"}, {"Comments", "note"}}},
        {"040704e4", {{"Comments", "Hinweis"}}}};
    UseBlock(block);

    TdfsVersionInfoResource info(nullptr);
    QTreeWidget view;
    info.SetVersionListView(&view);
    info.SetFilename("other.bin");
    EXPECT_EQ(info.GetTranslationIDs(), (std::vector<std::string>{"040904e4", "040704e4"}));
    EXPECT_EQ(info.Comments(), "note");
    info.SetTranslationIDIndex(2); // not below the count: ignored
    EXPECT_EQ(info.TranslationIDIndex(), 0);
    info.SetTranslationIDIndex(1);
    EXPECT_EQ(info.Comments(), "Hinweis");
    info.SetTranslationIDIndex(0);

    EXPECT_EQ(info.FileVersion().GetVersionNumberString(), "1.2.3.4");
    // The string table's ProductVersion text wins over the fixed numbers.
    EXPECT_EQ(info.ProductVersion().GetVersionNumberString(), "5 beta");
    EXPECT_EQ(info.BuildFlags(), "Debug, Patched");

    QLabel copyright;
    info.SetCopyrightLabel(&copyright);
    // Attaching the label fills it at once from the current translation.
    EXPECT_EQ(copyright.text(), "(c) us");
    info.PopulateControls();
    // Only entries with a value get a row.
    EXPECT_EQ(Rows(view), (std::vector<std::string>{"Product Version=5 beta", "File Version=1.2.3.4",
                                                    "Build Flags=Debug, Patched", "Comments=note"}));
}

TEST_F(VersionInfoTest, AFileWithoutVersionDataGivesNothing) {
    UseBlock(TVersionBlock());
    TdfsVersionInfoResource info(nullptr);
    QTreeWidget view;
    QLabel label("old");
    info.SetFileVersionLabel(&label);
    info.SetVersionListView(&view);
    // Any name other than other.bin has no version data here.
    info.SetFilename("missing.bin");
    EXPECT_EQ(info.CompanyName(), "");
    EXPECT_FALSE(info.FileVersion().Valid());
    EXPECT_EQ(label.text(), "");
    EXPECT_EQ(view.topLevelItemCount(), 0);
    // Even with no rows, the view is given its two columns.
    EXPECT_EQ(view.columnCount(), 2);
    EXPECT_EQ(info.FixedInfo().CreationDate(), 0);
}
