// The language of the component texts chosen from the user's locale: the locale's language id, its
// English name, the offset of the first language word in it, and the measurement unit.
#include "richtext/view/periphery/RteLocalize.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

// Sets the locale variables for the length of a test and puts the previous values back.
class TLocaleEnv {
public:
    TLocaleEnv() {
        for (std::size_t i = 0; i < std::size(Names); ++i)
            if (const char* v = std::getenv(Names[i]))
                FSaved[i] = v;
        Set({});
    }
    ~TLocaleEnv() {
        for (std::size_t i = 0; i < std::size(Names); ++i) {
            if (FSaved[i])
                setenv(Names[i], FSaved[i]->c_str(), 1);
            else
                unsetenv(Names[i]);
        }
        GlobalLanguage = 0;
        GlobalValueUnit = 0;
    }
    TLocaleEnv(const TLocaleEnv&) = delete;
    TLocaleEnv& operator=(const TLocaleEnv&) = delete;

    // Variable names with their values; the other locale variables are unset.
    using TValues = std::vector<std::pair<const char*, const char*>>;
    void Set(const TValues& values) {
        for (const char* name : Names)
            unsetenv(name);
        for (const auto& [name, value] : values)
            setenv(name, value, 1);
    }

private:
    static constexpr const char* Names[] = {"LC_ALL", "LC_MESSAGES", "LC_MEASUREMENT", "LANG"};
    std::optional<std::string> FSaved[std::size(Names)];
};

TEST(RteLocalize, TheUsersLocaleChoosesTheLanguageOffset) {
    struct TCase {
        TLocaleEnv::TValues Env;
        const char* Name;
        int Offset;
    } cases[] = {
        {{{"LANG", "de_CH.UTF-8"}}, "German (Swiss)", 200},
        {{{"LANG", "de_DE.UTF-8"}}, "German (Standard)", 200},
        {{{"LANG", "fr_BE@euro"}}, "French (Belgian)", 400},
        {{{"LANG", "es_ES.UTF-8"}}, "Spanish (Modern Sort)", 600},
        {{{"LANG", "nl_NL"}}, "Dutch (Standard)", 800},
        {{{"LANG", "it_CH.UTF-8"}}, "Italian (Swiss)", 1000},
        {{{"LANG", "pt_BR.UTF-8"}}, "Portuguese (Brazilian)", 1200},
        {{{"LANG", "da_DK.UTF-8"}}, "Danish", 1400},
        {{{"LANG", "cs_CZ.UTF-8"}}, "Czech", 1600},
        {{{"LANG", "de_BE.UTF-8"}}, "German (Standard)", 200}, // a territory without an id of its own
        {{{"LANG", "en_US.UTF-8"}}, "English (United States)", 0},
        {{{"LANG", "ru_RU.UTF-8"}}, "Russian", 0},
        {{{"LANG", "xx_YY"}}, "", 0}, // a language without an id has no name
        {{{"LANG", "C.UTF-8"}}, "Unknown", 0},
        {{}, "Unknown", 0},
        // The messages locale decides, as the C library takes it: LC_ALL, LC_MESSAGES, LANG.
        {{{"LC_MESSAGES", "cs_CZ"}, {"LANG", "de_DE"}}, "Czech", 1600},
        {{{"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "cs_CZ"}, {"LANG", "de_DE"}}, "French (Standard)", 400},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLocaleEnv env;
        env.Set(c.Env);
        EXPECT_EQ(RteInstallationLanguage(), c.Name);
        GlobalLanguage = -1;
        RteAutoLocalize();
        EXPECT_EQ(GlobalLanguage, c.Offset);
    }
}

TEST(RteLocalize, TheOffsetComesFromTheFirstLanguageWordInTheName) {
    struct TCase {
        int Id;
        const char* Name;
        int Offset;
    } cases[] = {
        {2055, "German (Swiss)", 200},
        {1033, "English (United States)", 0},
        {1029, "Czech", 1600},
        {2070, "Portuguese (Standard)", 1200},
        {9999, "", 0},
        {0, "Language Neutral", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(RteLanguageName(c.Id), c.Name);
        EXPECT_EQ(RteLanguageOffset(c.Name), c.Offset);
    }
    // The words are tried in their order: the first one found wins.
    EXPECT_EQ(RteLanguageOffset("Czech German"), 200);
    EXPECT_EQ(RteLanguageOffset("german"), 0);
}

TEST(RteLocalize, TheMeasurementUnitFollowsTheLocale) {
    struct TCase {
        TLocaleEnv::TValues Env;
        int Unit;
    } cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, 2},
        {{{"LANG", "en_US.UTF-8"}}, 1},
        {{{"LC_MEASUREMENT", "en_US"}, {"LANG", "de_DE"}}, 1},
        {{{"LC_ALL", "fr_FR"}, {"LC_MEASUREMENT", "en_US"}}, 2},
    };
    for (const TCase& c : cases) {
        TLocaleEnv env;
        env.Set(c.Env);
        RteAutoLocalize();
        EXPECT_EQ(GlobalValueUnit, c.Unit);
    }
}

TEST(RteLocalize, AChosenLanguageShowsItsTextsAndEnglishWhereItHasNone) {
    TLocaleEnv env;
    env.Set({{"LANG", "de_CH.UTF-8"}});
    RteAutoLocalize();
    EXPECT_EQ(RteString(56529), "Text wurde nicht gefunden");
    EXPECT_EQ(RteString(56525), "Save changed text?");
}

} // namespace
} // namespace kx
