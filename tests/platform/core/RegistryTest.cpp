/*
 * Tests TRegistry, which keeps keys and typed values in one text file under
 * $XDG_CONFIG_HOME/kestrelix/registry, one line per value under bracketed key lines. Objects read
 * and change the store through that file, so two objects see each other's writes and damaged lines
 * are dropped when it is read. A save writes a temporary file and then renames it while holding a
 * lock. The fixture gives each test its own config folder and restores the variable afterward.
 */
#include "platform/core/Registry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace kx {
namespace {

// Every test works on a store in its own temporary config folder, never the user's.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // FHadOld tells an unset variable apart from an empty one, so TearDown restores exactly
        // what it found.
        FHadOld = old != nullptr;
        if (old)
            FOld = old;
        setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1);
    }
    void TearDown() override {
        if (FHadOld)
            setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // The path the store file must have, given the folder this test set.
    std::string StorePath() const { return FDir / "kestrelix/registry"; }

    test::TempDir FDir;
    bool FHadOld = false;
    std::string FOld;
};

TEST_F(RegistryTest, StoresTypedValuesUnderTheConfigFolder) {
    EXPECT_EQ(RegistryStorePath(), StorePath());
    TRegistry reg;
    // OpenKey with false fails on a missing key; with true it creates every level.
    ASSERT_FALSE(reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", false));
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true));
    // CurrentPath drops the leading backslash.
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Tervox\\KestrelixPro");

    // The string contains line breaks, a tab, quotes, a backslash, control and high bytes, and an
    // embedded NUL. sizeof - 1 keeps the NUL and the text after it, dropping only the literal's
    // terminator.
    static const char raw[] = "line1\nline2\t\"q\" \\ \x01\xff\xc3\xa9 end\0tail";
    const std::string bytes(raw, sizeof raw - 1);
    const unsigned char blob[] = {0x00, 0x01, 0xfe, 0xff};
    reg.WriteString("ErrorPath", bytes);
    reg.WriteExpandString("Home", "$HOME/x");
    reg.WriteInteger("PollSecs", -7);
    reg.WriteBool("Flag", true);
    reg.WriteBinaryData("Blob", blob, sizeof blob);
    // A zero-length binary value is stored and reads back as 0 bytes.
    reg.WriteBinaryData("Empty", nullptr, 0);

    TRegistry other; // a fresh object reads everything back from the file
    // Key paths match without regard to case.
    ASSERT_TRUE(other.OpenKeyReadOnly("\\software\\TERVOX\\kestrelixpro"));
    EXPECT_EQ(other.ReadString("ErrorPath"), bytes);
    EXPECT_EQ(other.ReadString("Home"), "$HOME/x");
    EXPECT_EQ(other.ReadInteger("PollSecs"), -7);
    EXPECT_TRUE(other.ReadBool("Flag"));
    unsigned char back[8] = {};
    EXPECT_EQ(other.ReadBinaryData("Blob", back, sizeof back), 4);
    EXPECT_EQ(std::memcmp(back, blob, 4), 0);
    EXPECT_EQ(other.ReadBinaryData("Empty", back, sizeof back), 0);
    EXPECT_EQ(other.GetDataType("ErrorPath"), rdString);
    EXPECT_EQ(other.GetDataType("Home"), rdExpandString);
    EXPECT_EQ(other.GetDataType("PollSecs"), rdInteger);
    EXPECT_EQ(other.GetDataType("Blob"), rdBinary);
    EXPECT_EQ(other.GetDataType("Nothing"), rdUnknown);
    EXPECT_EQ(other.GetDataSize("Blob"), 4);
    // Value names come back in the order they were first written.
    EXPECT_EQ(other.GetValueNames(),
              (std::vector<std::string>{"ErrorPath", "Home", "PollSecs", "Flag", "Blob", "Empty"}));
    EXPECT_THROW(other.WriteString("ErrorPath", "x"), ERegistryException); // opened read-only

    // The store is one readable line per value.
    const std::string text = test::ReadFileBytes(StorePath());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Tervox\\KestrelixPro]\n"), std::string::npos);
    // -7 is stored as its 32-bit two's complement, fffffff9.
    EXPECT_NE(text.find("\"PollSecs\"=dword:fffffff9\n"), std::string::npos);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Kestrelix\\TfrmMain", true));
    reg.WriteInteger("pzlCurrent_SortedColumn", 2);
    // A second write under another spelling changes the value but keeps the name as first written.
    reg.WriteInteger("PZLCURRENT_SORTEDCOLUMN", 3); // the same value, its name unchanged
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"pzlCurrent_SortedColumn"});
    EXPECT_EQ(reg.ReadInteger("pzlcurrent_sortedcolumn"), 3);
    EXPECT_TRUE(reg.ValueExists("PzlCurrent_SortedColumn"));

    ASSERT_TRUE(reg.OpenKey("\\KESTRELIX\\TFRMMAIN\\Sub", true));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("\\kestrelix", false));
    // The subkey keeps its first spelling, TfrmMain, although it was later opened as TFRMMAIN.
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"TfrmMain"});
    ASSERT_TRUE(reg.OpenKey("tfrmmain", false)); // relative to the open key
    // CurrentPath keeps the spelling that was used to open the key.
    EXPECT_EQ(reg.CurrentPath(), "kestrelix\\tfrmmain");
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Sub"});
}

TEST_F(RegistryTest, WrongTypesAndMissingValuesRaise) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true));
    reg.WriteString("PollSecs", "5");
    reg.WriteInteger("Language", 1);

    try {
        // Reading a value as the wrong type raises an exception whose message names the value.
        reg.ReadInteger("PollSecs");
        FAIL() << "string read as integer";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'PollSecs'");
    }
    EXPECT_THROW(reg.ReadBool("PollSecs"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Language"), ERegistryException);
    unsigned char buffer[4];
    EXPECT_THROW(reg.ReadBinaryData("Language", buffer, sizeof buffer), ERegistryException);
    // A missing integer or boolean raises an exception.
    EXPECT_THROW(reg.ReadInteger("MaxInSpoolers"), ERegistryException);
    EXPECT_THROW(reg.ReadBool("MaxInSpoolers"), ERegistryException);
    // A missing string value reads as empty, as the class library has it.
    EXPECT_EQ(reg.ReadString("ErrorPath"), "");

    // DeleteValue matches names without regard to case and returns false when there is nothing to
    // delete.
    EXPECT_TRUE(reg.DeleteValue("pollsecs"));
    EXPECT_FALSE(reg.DeleteValue("PollSecs"));
    EXPECT_FALSE(reg.ValueExists("PollSecs"));
}

TEST_F(RegistryTest, KeyTreeWithSubkeysAndDeleteKey) {
    TRegistry reg;
    EXPECT_TRUE(reg.CreateKey("\\Kestrelix\\TfrmMain\\Columns"));
    EXPECT_TRUE(reg.CreateKey("\\Kestrelix\\TfrmSettings"));
    EXPECT_TRUE(reg.CreateKey("\\Kestrelix\\aFirst"));
    ASSERT_TRUE(reg.OpenKey("\\Kestrelix\\TfrmMain\\Columns", false));
    reg.WriteInteger("Width", 55);

    ASSERT_TRUE(reg.OpenKey("\\Kestrelix", false));
    // Subkeys are listed in name order without regard to case, so aFirst comes before TfrmMain.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"aFirst", "TfrmMain", "TfrmSettings"}));
    EXPECT_TRUE(reg.KeyExists("TfrmMain\\Columns"));
    EXPECT_TRUE(reg.DeleteKey("TfrmMain")); // relative, with its subkey and value
    EXPECT_FALSE(reg.DeleteKey("TfrmMain"));
    EXPECT_FALSE(reg.KeyExists("\\Kestrelix\\TfrmMain\\Columns"));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"aFirst", "TfrmSettings"}));

    // Another root holds its own keys.
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_FALSE(reg.KeyExists("\\Kestrelix"));
    EXPECT_TRUE(reg.CreateKey("\\.html"));
    TRegistry other;
    other.SetRootKey(HKEY_CLASSES_ROOT);
    // A second object sees the key the first one made, whatever its case.
    EXPECT_TRUE(other.KeyExists(".HTML"));
}

TEST_F(RegistryTest, TwoObjectsSeeEachOthersWrites) {
    TRegistry a, b;
    ASSERT_TRUE(a.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true));
    ASSERT_TRUE(b.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", false));
    for (int i = 0; i < 20; ++i) { // quick successive writes of equal size
        // Each value is written by one object and read at once by the other. Every rewrite keeps
        // the store the same size, so the check covers changes that leave the file length
        // unchanged.
        a.WriteInteger("PollSecs", i);
        EXPECT_EQ(b.ReadInteger("PollSecs"), i);
        b.WriteInteger("MaxInSpoolers", i);
        EXPECT_EQ(a.ReadInteger("MaxInSpoolers"), i);
    }
    // A key deleted by one object cannot be written through the other.
    EXPECT_TRUE(a.DeleteKey("\\SOFTWARE\\Tervox"));
    // b's open key was removed underneath it, so writing through b raises and reading finds
    // nothing.
    EXPECT_THROW(b.WriteInteger("PollSecs", 1), ERegistryException);
    EXPECT_FALSE(b.ValueExists("MaxInSpoolers"));
}

TEST_F(RegistryTest, DamagedStoreLinesAreSkipped) {
    std::filesystem::create_directories(FDir.Path() / "kestrelix");
    // Under Good only A and E parse: B's dword has too few digits, C has no closing quote, garbage
    // has no known form, and D's hex list is malformed. Keys under an unknown root or with the bad
    // escape %zz are dropped with their values. H's empty hex list at the end of the file is kept.
    test::WriteFileBytes(StorePath(), "KXREG 1 x\n"
                                      "[HKEY_CURRENT_USER\\Good]\n"
                                      "\"A\"=sz:\"kept\"\n"
                                      "\"B\"=dword:12\n"          // too short
                                      "\"C\"=sz:\"unterminated\n" // no closing quote
                                      "garbage\n"
                                      "\"D\"=hex:01,0\n"
                                      "\"E\"=dword:0000002a\n"
                                      "[HKEY_NOWHERE\\Bad]\n"
                                      "\"F\"=sz:\"lost with its key\"\n"
                                      "[HKEY_CURRENT_USER\\Good\\%zz]\n"
                                      "\"G\"=sz:\"lost with its key\"\n"
                                      "[HKEY_CURRENT_USER\\Good\\Sub]\n"
                                      "\"H\"=hex:");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Good", false));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(reg.ReadString("A"), "kept");
    EXPECT_EQ(reg.ReadInteger("E"), 42);
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Sub"});
    ASSERT_TRUE(reg.OpenKey("Sub", false));
    EXPECT_EQ(reg.GetDataType("H"), rdBinary);
    // The write saves the store from what was parsed, so the skipped lines disappear.
    reg.WriteString("New", "value"); // writing rewrites a clean store
    EXPECT_EQ(test::ReadFileBytes(StorePath()).find("garbage"), std::string::npos);
}

TEST_F(RegistryTest, KilledWriterLeavesTheOldStoreIntact) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", true));
        reg.WriteString("ErrorPath", "/srv/errors");
        reg.WriteInteger("PollSecs", 5);
    }
    const std::string before = test::ReadFileBytes(StorePath());

    // The write runs in a child process so that killing it does not end the test itself.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child dies after writing the new store to its temporary file, before the rename.
        SetRegistrySaveHook([] { raise(SIGKILL); });
        TRegistry reg;
        if (reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", false))
            reg.WriteString("ErrorPath", "/changed");
        // This is reached only if the hook never fired, and then the parent fails on WIFSIGNALED.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // The store is byte for byte what it was before the child's write, and its old values still
    // read.
    EXPECT_EQ(test::ReadFileBytes(StorePath()), before);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", false));
    EXPECT_EQ(reg.ReadString("ErrorPath"), "/srv/errors");
    EXPECT_EQ(reg.ReadInteger("PollSecs"), 5);
    reg.WriteInteger("PollSecs", 6); // the lock the child held is free again
    EXPECT_EQ(reg.ReadInteger("PollSecs"), 6);
}

} // namespace
} // namespace kx
