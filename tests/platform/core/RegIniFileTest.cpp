/*
 * Tests TRegIniFile, which keeps INI-style sections as subkeys of one registry key and stores
 * every value it writes as text. The fixture points XDG_CONFIG_HOME at a temporary folder so the
 * store is created there, and restores the variable after each test.
 */
#include "platform/core/RegIniFile.h"

#include "platform/core/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace kx;

namespace {

class RegIniFileTest : public testing::Test {
protected:
    // FOld stays empty when the variable was unset, so TearDown unsets it. A variable that was set
    // but empty is also restored as unset.
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            FOld = old;
        setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1);
    }
    void TearDown() override {
        if (FOld.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
    }
    test::TempDir FDir;
    std::string FOld;
};

} // namespace

TEST_F(RegIniFileTest, SectionsAreSubkeysHoldingTextValues) {
    // The key name is relative to the current-user root. Sections and value names match without
    // regard to case, and an empty section names the key itself.
    TRegIniFile ini("kestrelix");
    ini.WriteString("TfrmMain", "Name", "value");
    ini.WriteInteger("TfrmMain", "Count", 42);
    ini.WriteBool("TfrmMain", "Flag", true);
    ini.WriteString("", "Top", "at the key");

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Kestrelix\\TFRMMAIN"));
    // Integers and booleans are written as strings, with true written as 1.
    EXPECT_EQ(reg.GetDataType("Count"), rdString);
    EXPECT_EQ(reg.ReadString("Count"), "42");
    EXPECT_EQ(reg.ReadString("Flag"), "1");

    EXPECT_EQ(ini.ReadString("tfrmmain", "name", "x"), "value");
    EXPECT_EQ(ini.ReadInteger("TfrmMain", "Count", 0), 42);
    EXPECT_TRUE(ini.ReadBool("TfrmMain", "Flag", false));
    EXPECT_EQ(ini.ReadString("", "Top", ""), "at the key");
    // A value that is not a number reads as the default.
    EXPECT_EQ(ini.ReadInteger("TfrmMain", "Name", 7), 7); // not a number: the default
    EXPECT_EQ(ini.ReadString("Missing", "Name", "def"), "def");

    // An integer value written by someone else still reads, as a number and as text.
    reg.CloseKey();
    reg.OpenKey("\\kestrelix\\TfrmMain", false);
    // A value of integer type still reads through both ReadInteger and ReadString.
    reg.WriteInteger("Typed", 5);
    EXPECT_EQ(ini.ReadInteger("TfrmMain", "Typed", 0), 5);
    EXPECT_EQ(ini.ReadString("TfrmMain", "Typed", ""), "5");

    TStringList sections, values;
    ini.WriteString("TfrmMain.Memo1_Lines", "Count", "0");
    ini.ReadSections(sections);
    // Subkeys with dots in their names are listed as sections too.
    EXPECT_EQ(sections.CommaText(), "TfrmMain,TfrmMain.Memo1_Lines");
    ini.ReadSectionValues("TfrmMain", values);
    EXPECT_EQ(values.Values("Count"), "42");

    ini.DeleteKey("TfrmMain", "Name");
    EXPECT_FALSE(ini.ValueExists("TfrmMain", "Name"));
    // EraseSection removes only that subkey, not others whose names begin with it.
    ini.EraseSection("TfrmMain");
    EXPECT_FALSE(ini.SectionExists("TfrmMain"));
    EXPECT_TRUE(ini.SectionExists("TfrmMain.Memo1_Lines"));
}

TEST_F(RegIniFileTest, ReadOnlyOpeningOfAMissingKeyCreatesNothing) {
    // With false the key is opened without being created, so reads return defaults and no store
    // file appears.
    TRegIniFile ini("Software\\nothing", false);
    EXPECT_EQ(ini.ReadString("S", "N", "def"), "def");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(RegistryStorePath()));
}

TEST_F(RegIniFileTest, AnotherRootKeepsItsOwnKeys) {
    TRegIniFile ini("kestrelix", false);
    // SwitchRoot moves this object to another root, and an object on the user root under the same
    // key name does not see the value.
    EXPECT_TRUE(ini.SwitchRoot(HKEY_LOCAL_MACHINE, true));
    ini.WriteString("S", "N", "machine");
    TRegIniFile user("kestrelix");
    EXPECT_EQ(user.ReadString("S", "N", "none"), "none");
    EXPECT_EQ(ini.ReadString("S", "N", ""), "machine");
}
