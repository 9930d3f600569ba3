/*
 * Tests an INI reader that finds values by section and key regardless of case, with the quirks of
 * its format, and a locale object that loads "<program>_<language>.ini" from the program's folder,
 * translates captions with a caller's default as fallback and picks help file names. Each test
 * builds its files in a temporary folder. Load swaps the language of an existing LocaleInfo in
 * place. A Load that finds no file clears the language file, so every later Translate returns its
 * default.
 */
#include "server/LocaleInfo.h"

#include "support/TestSupport.h"

#include <QLocale>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace kx;
using kx::test::TempDir;
using kx::test::WriteFileBytes;

// The same section and key are looked up in three case spellings. A key of the same name in
// another section stays separate.
TEST(IndexedIniData, SectionsAndKeysIgnoreCase) {
    IndexedIniData ini;
    ini.Parse("[frmMain]\nbtnPause=Anhalten\n[Other]\nbtnPause=X\n");
    for (auto [section, key] :
         {std::pair{"frmMain", "btnPause"}, {"FRMMAIN", "BTNPAUSE"}, {"frmmain", "BtnPause"}})
        EXPECT_STREQ(ini.GetValue(section, key, 0), "Anhalten") << section << " " << key;
    EXPECT_STREQ(ini.GetValue("other", "btnpause", 0), "X");
    EXPECT_EQ(ini.GetValue("frmMain", "btnStop", 0), nullptr);
    EXPECT_EQ(ini.GetValue("none", "btnPause", 0), nullptr);
    // "123456789" is the standard CRC-32 check input, whose well-known result is 0xCBF43926.
    EXPECT_EQ(NameCRC32("123456789"), 0xCBF43926u);
}

TEST(IndexedIniData, QuirksOfTheFormat) {
    struct Case {
        const char* Text;
        const char* Section;
        const char* Key;
        // Counts from zero among keys of the same name in the first matching section.
        int N;
        const char* Want; // nullptr: not found
    };
    const Case cases[] = {
        {"[s]\nkey= text\n", "s", "key", 0, " text"},             // values keep their blanks
        {"[s]\nkey = v\n", "s", "key ", 0, " v"},                 // so do keys
        {"[s]\na=1\nnoequals\nb=2\nc=3\n", "s", "b", 0, nullptr}, // a line without "=" swallows the next key
        {"[s]\na=1\nnoequals\nb=2\nc=3\n", "s", "noequals\nb", 0, "2"},
        {"[s]\na=1\nnoequals\nb=2\nc=3\n", "s", "c", 0, "3"},
        {"\xEF\xBB\xBF[s]\nk=v\n", "s", "k", 0, "v"}, // a byte-order mark before the first section
        {"junk k=v\n[s]\nk=w\n", "s", "k", 0, "w"},   // text before the first section is skipped
        {"[s]\nk=1\nk=2\n", "s", "k", 1, "2"},        // the n-th key of a name
        {"[s]\nk=1\nk=2\n", "s", "k", 2, nullptr},
        {"[s]\nk=1\n[S]\nk=2\n", "s", "k", 0, "1"}, // the first section of a name
        {"[s]\nk=1\n[S]\nj=2\n", "s", "j", 0, nullptr},
        {"[s]k=v\n", "s", "k", 0, nullptr}, // the character after "]" is dropped
        {"[s]k=v\n", "s", "", 0, "v"},
        {"[s]\nk=v\n[broken\nj=w\n", "s", "k", 0, "v"}, // an unclosed section ends parsing
        {"[s]\nk=v\n[broken\nj=w\n", "s", "j", 0, nullptr},
        {"[s]\nk=a=b\n", "s", "k", 0, "a=b"},
        {"[s]\nk=", "s", "k", 0, ""},
    };
    // A fresh parser for each case keeps sections of earlier texts out of the lookup.
    for (const Case& c : cases) {
        IndexedIniData ini;
        ini.Parse(c.Text);
        const char* got = ini.GetValue(c.Section, c.Key, c.N);
        if (c.Want)
            EXPECT_STREQ(got, c.Want) << testing::PrintToString(c.Text);
        else
            EXPECT_EQ(got, nullptr) << testing::PrintToString(c.Text);
    }
}

TEST(LocaleInfo, TranslatesFromTheLanguageFile) {
    TempDir dir;
    const std::string program = dir / "kestrelix";
    // The three files end their lines with CRLF, with a lone CR, and with LF after a byte-order
    // mark, so each line-ending style is parsed.
    for (auto [name, text] :
         {std::pair{"kestrelix_English.ini", "[frmMain]\r\nbtnPause=Anhalten\r\nlbl=a\r\n"},
          {"kestrelix_German.ini", "[frmMain]\rbtnPause=Pause!\r"},
          {"kestrelix_Dutch.ini", "\xEF\xBB\xBF[frmMain]\nbtnPause=Pauze\n"}})
        WriteFileBytes(dir / name, text);

    // The folder and base name of the program path give dir/kestrelix_English.ini.
    LocaleInfo locale("English", program);
    EXPECT_TRUE(locale.Loaded());
    // The application folder is returned with a trailing slash.
    EXPECT_EQ(locale.GetAppDir(), dir.Path().string() + "/");
    EXPECT_EQ(locale.GetLanguageFile(), dir / "kestrelix_English.ini");
    EXPECT_EQ(locale.Translate("frmMain", "btnPause", "Pause"), "Anhalten");
    EXPECT_EQ(locale.Translate("FRMMAIN", "BTNPAUSE", "Pause"), "Anhalten");
    EXPECT_EQ(locale.Translate("frmMain", "lbl", "x"), "a"); // no CR left in the value
    EXPECT_EQ(locale.Translate("frmMain", "txtMissing", "Default text"), "Default text");
    EXPECT_EQ(locale.Translate("frmOther", "btnPause", "Pause"), "Pause");

    // Reloading replaces the language. Later Translate calls read only the new file.
    EXPECT_TRUE(locale.Load("German"));
    EXPECT_EQ(locale.Translate("frmMain", "btnPause", "Pause"), "Pause!");
    EXPECT_TRUE(locale.Load("Dutch"));
    EXPECT_EQ(locale.Translate("frmMain", "btnPause", "Pause"), "Pauze");

    // A language without a file leaves every caption at its default.
    EXPECT_FALSE(locale.Load("French"));
    EXPECT_EQ(locale.GetLanguageFile(), "");
    EXPECT_EQ(locale.Translate("frmMain", "btnPause", "Pause"), "Pause");
}

TEST(LocaleInfo, HelpFileNames) {
    TempDir dir;
    const std::string program = dir / "kestrelix";
    LocaleInfo none("English", program);
    EXPECT_FALSE(none.Loaded());
    EXPECT_EQ(none.Translate("frmMain", "btnPause", "Pause"), "Pause");
    // With no language help file the name falls back to the program name plus ".hlp". This is
    // checked by name only.
    EXPECT_EQ(none.GetHelpFile(), dir / "kestrelix.hlp"); // whether or not it exists

    WriteFileBytes(dir / "kestrelix_English.hlp", "help");
    // A help file without an INI file does not count as loaded. Even so, Load picks the language's
    // help file because it exists. German has none, so the name falls back.
    EXPECT_FALSE(none.Load("English"));
    EXPECT_EQ(none.GetHelpFile(), dir / "kestrelix_English.hlp");
    none.Load("German");
    EXPECT_EQ(none.GetHelpFile(), dir / "kestrelix.hlp");
}

TEST(LocaleInfo, ProgramDirectoryAndUserLanguage) {
    TempDir dir;
    // The variable's earlier value is saved and restored right after construction, so the rest of
    // the process sees the environment unchanged.
    const char* old = std::getenv("KESTRELIX_HOME");
    std::string saved = old ? old : "";
    setenv("KESTRELIX_HOME", dir.Path().c_str(), 1);
    // With no program path given, the application folder is taken from KESTRELIX_HOME.
    LocaleInfo locale("English");
    if (old)
        setenv("KESTRELIX_HOME", saved.c_str(), 1);
    else
        unsetenv("KESTRELIX_HOME");
    EXPECT_EQ(locale.GetAppDir(), dir.Path().string() + "/");
    EXPECT_EQ(locale.GetLanguageFile(), ""); // no file there
    EXPECT_EQ(locale.GetHelpFile(), dir / "kx_test_server.hlp");

    // The language name is the English word for the locale's language, regardless of country; the
    // C locale maps to English.
    EXPECT_EQ(LocaleInfo::LanguageName(QLocale(QLocale::German, QLocale::Germany)), "German");
    EXPECT_EQ(LocaleInfo::LanguageName(QLocale(QLocale::English, QLocale::UnitedStates)), "English");
    EXPECT_EQ(LocaleInfo::LanguageName(QLocale::c()), "English");
    // The user's language is the name derived from the system locale.
    EXPECT_EQ(LocaleInfo::GetUserLanguage(), LocaleInfo::LanguageName(QLocale::system()));
    EXPECT_FALSE(LocaleInfo::GetUserLanguage().empty());
}
