/*
 * Tests TIniFile against real files. Reading matches names without regard to case, trims spaces
 * and handles quotes. Writing edits the file in place and keeps comments, blank lines, line
 * endings and permissions. Each read and write goes to the file, so a change made outside the
 * object is seen by the next call.
 */
#include "platform/core/IniFile.h"

#include "platform/core/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

using namespace kx;

namespace {

// Lists the names in a folder; used to show that a write leaves no temporary file next to the INI
// file.
std::set<std::string> FolderNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(IniFile, ReadsAsWindowsDoes) {
    test::TempDir dir;
    const std::string name = dir / "a.ini";
    test::WriteFileBytes(name, "; comment\r\n"
                               "[General]\r\n"
                               "  Path = /var/spool/in  \r\n"
                               "Quoted=\"  spaced  \"\r\n"
                               "Single='x'\r\n"
                               "Half=\"x\r\n"
                               "Empty=\r\n"
                               "Count=42\r\n"
                               "Hex=0x1F\r\n"
                               "Bad=12a\r\n"
                               ";Commented=1\r\n"
                               "[ Other ]\r\n"
                               "Key=\xC3\xA9t\xC3\xA9\r\n"
                               "[general]\r\n"
                               "Path=second\r\n");
    TIniFile ini(name);
    // Section and key names ignore case, and spaces around keys and values are trimmed.
    EXPECT_EQ(ini.ReadString("GENERAL", "path", "d"), "/var/spool/in");
    // Matching quotes at both ends are removed and the spaces inside are kept. A lone opening
    // quote stays part of the value.
    EXPECT_EQ(ini.ReadString("general", "Quoted", "d"), "  spaced  ");
    EXPECT_EQ(ini.ReadString("general", "Single", "d"), "x");
    EXPECT_EQ(ini.ReadString("general", "Half", "d"), "\"x");
    EXPECT_EQ(ini.ReadString("general", "Empty", "d"), "");
    // A line starting with ; is a comment, so this key does not exist.
    EXPECT_EQ(ini.ReadString("general", "Commented", "d"), "d");
    EXPECT_EQ(ini.ReadString("missing", "Path", "d"), "d");
    EXPECT_EQ(ini.ReadString("other", "KEY", "d"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(ini.ReadInteger("General", "Count", 7), 42);
    // ReadInteger accepts a 0x hex prefix and returns the default for text that is not wholly a
    // number.
    EXPECT_EQ(ini.ReadInteger("General", "Hex", 7), 31);
    EXPECT_EQ(ini.ReadInteger("General", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("General", "Missing", 7), 7);
    // ReadBool is true for a nonzero number.
    EXPECT_TRUE(ini.ReadBool("General", "Count", false));
    EXPECT_FALSE(ini.ReadBool("General", "Missing", false));

    TStringList list;
    ini.ReadSections(list);
    // The second [general] section is not listed again and its Path is not read. The first section
    // of a name wins, under its first spelling.
    EXPECT_EQ(list.CommaText(), "General,Other");
    ini.ReadSection("general", list);
    EXPECT_EQ(list.CommaText(), "Path,Quoted,Single,Half,Empty,Count,Hex,Bad");
    ini.ReadSectionValues("Other", list);
    EXPECT_EQ(list.Text(), "Key=\xC3\xA9t\xC3\xA9\n");
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("nope"));
    EXPECT_TRUE(ini.ValueExists("General", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("General", "Commented"));

    // A missing file reads as empty and returns every default.
    TIniFile missing(dir / "none.ini");
    EXPECT_EQ(missing.ReadString("a", "b", "def"), "def");
    missing.ReadSections(list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(IniFile, WritesRoundTripAtomically) {
    test::TempDir dir;
    const std::string name = dir / "settings.ini";
    test::WriteFileBytes(name, "; keep me\n[Main]\nA=1\n\n[Last]\nZ=9\n");
    ::chmod(name.c_str(), 0640);
    {
        TIniFile ini(name);
        // Writing an existing key replaces its value in place, keeping the first spelling of
        // section and key.
        ini.WriteString("main", "a", "2");
        ini.WriteString("Main", "B", "two words");
        ini.WriteInteger("New", "N", -5);
        ini.WriteBool("New", "Flag", true);
        // A value with line breaks is written on one line with the breaks turned into spaces, so
        // it cannot start a new section or key.
        ini.WriteString("New", "Evil", "x\n[Main]\nA=hacked");
    }
    // New keys go after the last key of their section, before its trailing blank line. A new
    // section is added at the end after a blank line.
    EXPECT_EQ(test::ReadFileBytes(name), "; keep me\n[Main]\nA=2\nB=two words\n\n[Last]\nZ=9\n\n"
                                         "[New]\nN=-5\nFlag=1\nEvil=x [Main] A=hacked\n");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // The rewritten file keeps its 0640 mode, and no other file is left in the folder.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderNames(dir.Path()), std::set<std::string>{"settings.ini"});

    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("MAIN", "A", ""), "2");
    EXPECT_EQ(ini.ReadInteger("new", "n", 0), -5);
    EXPECT_TRUE(ini.ReadBool("new", "flag", false));
    ini.DeleteKey("main", "b");
    ini.EraseSection("LAST");
    EXPECT_EQ(test::ReadFileBytes(name),
              "; keep me\n[Main]\nA=2\n\n[New]\nN=-5\nFlag=1\nEvil=x [Main] A=hacked\n");

    // A change made by someone else is seen by the next read.
    test::WriteFileBytes(name, "[Main]\r\nA=changed and longer\r\n");
    EXPECT_EQ(ini.ReadString("Main", "A", ""), "changed and longer");
    ini.WriteString("Main", "C", "3");
    EXPECT_EQ(test::ReadFileBytes(name), "[Main]\r\nA=changed and longer\r\nC=3\r\n");

    // A folder that cannot be written leaves the file as it was and raises.
    TIniFile nowhere(dir / "no/such/folder.ini");
    try {
        nowhere.WriteString("a", "b", "c");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + (dir / "no/such/folder.ini"));
    }
}
