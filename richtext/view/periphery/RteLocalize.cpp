/*
 * Maps the user's POSIX locale to a Windows language id through a fixed table, then to the id's
 * English name, then to a string-table offset chosen by a language word in that name. LocaleOf
 * picks the environment variable the way the C library does, and LanguageAndTerritory strips the
 * code set and modifier. RteAutoLocalize joins these steps to set GlobalLanguage, and sets
 * GlobalValueUnit from the measurement locale.
 */
#include "richtext/view/periphery/RteLocalize.h"

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteStrings.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdlib>
#include <string_view>

namespace kx {

namespace {

// One language row; several rows may share a language, and a few share a name.
struct TLanguage {
    int Id;
    const char* Name;
    // The POSIX locale of the language and territory; empty where none corresponds.
    const char* Locale;
};

// The language names by Windows language id. Within a language the entry of the language's own
// country comes first: it is the one a locale of another territory falls back to.
constexpr std::array<TLanguage, 106> Languages{{
    {0, "Language Neutral", ""},
    {1024, "Process Default Language", ""},
    {1025, "Arabic (Saudi Arabia)", "ar_SA"},
    {1026, "Bulgarian", "bg_BG"},
    {1027, "Catalan", "ca_ES"},
    {1028, "Chinese (Taiwan)", "zh_TW"},
    {1029, "Czech", "cs_CZ"},
    {1030, "Danish", "da_DK"},
    {1031, "German (Standard)", "de_DE"},
    {1032, "Greek", "el_GR"},
    {1033, "English (United States)", "en_US"},
    {1034, "Spanish (Traditional Sort)", ""},
    {1035, "Finnish", "fi_FI"},
    {1036, "French (Standard)", "fr_FR"},
    {1037, "Hebrew", "he_IL"},
    {1038, "Hungarian", "hu_HU"},
    {1039, "Icelandic", "is_IS"},
    {1040, "Italian (Standard)", "it_IT"},
    {1041, "Japanese", "ja_JP"},
    {1042, "Korean", "ko_KR"},
    {1043, "Dutch (Standard)", "nl_NL"},
    {1044, "Norwegian (Bokmal)", "nb_NO"},
    {1045, "Polish", "pl_PL"},
    {1046, "Portuguese (Brazilian)", "pt_BR"},
    {1048, "Romanian", "ro_RO"},
    {1049, "Russian", "ru_RU"},
    {1050, "Croatian", "hr_HR"},
    {1051, "Slovak", "sk_SK"},
    {1052, "Albanian", "sq_AL"},
    {1053, "Swedish", "sv_SE"},
    {1054, "Thai", "th_TH"},
    {1055, "Turkish", "tr_TR"},
    {1057, "Indonesian", "id_ID"},
    {1058, "Ukrainian", "uk_UA"},
    {1059, "Belarusian", "be_BY"},
    {1060, "Slovenian", "sl_SI"},
    {1061, "Estonian", "et_EE"},
    {1062, "Latvian", "lv_LV"},
    {1063, "Lithuanian", "lt_LT"},
    {1065, "Farsi", "fa_IR"},
    {1069, "Basque", "eu_ES"},
    {1078, "Afrikaans", "af_ZA"},
    {1080, "Faeroese", "fo_FO"},
    {2049, "Arabic (Iraq)", "ar_IQ"},
    {2052, "Chinese (PRC)", "zh_CN"},
    {2055, "German (Swiss)", "de_CH"},
    {2057, "English (United Kingdom)", "en_GB"},
    {2058, "Spanish (Mexican)", "es_MX"},
    {2060, "French (Belgian)", "fr_BE"},
    {2064, "Italian (Swiss)", "it_CH"},
    {2066, "Korean (JoHab)", ""},
    {2067, "Dutch (Belgian)", "nl_BE"},
    {2068, "Norwegian (Nynorsk)", "nn_NO"},
    {2070, "Portuguese (Standard)", "pt_PT"},
    {2074, "Serbian", "sr_RS"},
    {2077, "Swedish (Finland)", "sv_FI"},
    {3073, "Arabic (Egypt)", "ar_EG"},
    {3076, "Chinese (Hong Kong)", "zh_HK"},
    {3079, "German (Austrian)", "de_AT"},
    {3081, "English (Australian)", "en_AU"},
    {3082, "Spanish (Modern Sort)", "es_ES"},
    {3084, "French (Canadian)", "fr_CA"},
    {3098, "Serbian", ""},
    {4097, "Arabic (Libya)", "ar_LY"},
    {4100, "Chinese (Singapore)", "zh_SG"},
    {4103, "German (Luxembourg)", "de_LU"},
    {4105, "English (Canadian)", "en_CA"},
    {4106, "Spanish (Guatemala)", "es_GT"},
    {4108, "French (Swiss)", "fr_CH"},
    {5121, "Arabic (Algeria)", "ar_DZ"},
    {5127, "German (Liechtenstein)", "de_LI"},
    {5129, "English (New Zealand)", "en_NZ"},
    {5130, "Spanish (Costa Rica)", "es_CR"},
    {5132, "French (Luxembourg)", "fr_LU"},
    {6145, "Arabic (Morocco)", "ar_MA"},
    {6153, "English (Ireland)", "en_IE"},
    {6154, "Spanish (Panama)", "es_PA"},
    {7169, "Arabic (Tunisia)", "ar_TN"},
    {7177, "English (South Africa)", "en_ZA"},
    {7178, "Spanish (Dominican Republic)", "es_DO"},
    {8193, "Arabic (Oman)", "ar_OM"},
    {8201, "English (Jamaica)", "en_JM"},
    {8202, "Spanish (Venezuela)", "es_VE"},
    {9217, "Arabic (Yemen)", "ar_YE"},
    {9225, "English (Caribbean)", ""},
    {9226, "Spanish (Colombia)", "es_CO"},
    {10241, "Arabic (Syria)", "ar_SY"},
    {10249, "English (Belize)", "en_BZ"},
    {10250, "Spanish (Peru)", "es_PE"},
    {11265, "Arabic (Jordan)", "ar_JO"},
    {11273, "English (Trinidad)", "en_TT"},
    {11274, "Spanish (Argentina)", "es_AR"},
    {12289, "Arabic (Lebanon)", "ar_LB"},
    {12298, "Spanish (Ecuador)", "es_EC"},
    {13313, "Arabic (Kuwait)", "ar_KW"},
    {13322, "Spanish (Chile)", "es_CL"},
    {14337, "Arabic (U.A.E.)", "ar_AE"},
    {14346, "Spanish (Uruguay)", "es_UY"},
    {15361, "Arabic (Bahrain)", "ar_BH"},
    {15370, "Spanish (Paraguay)", "es_PY"},
    {16385, "Arabic (Qatar)", "ar_QA"},
    {16394, "Spanish (Bolivia)", "es_BO"},
    {17418, "Spanish (El Salvador)", "es_SV"},
    {18442, "Spanish (Honduras)", "es_HN"},
    {19466, "Spanish (Nicaragua)", "es_NI"},
    {20490, "Spanish (Puerto Rico)", "es_PR"},
}};

// The language words in the order they are tried; the offset is 200 x (index + 1).
constexpr std::array<std::string_view, 8> LanguageWords{"German",  "French",     "Spanish", "Dutch",
                                                        "Italian", "Portuguese", "Danish",  "Czech"};

// The first of the variables that is set and not empty, as the C library chooses a category's
// locale.
std::string LocaleOf(std::initializer_list<const char*> variables) {
    // An empty variable counts as unset: with LC_ALL empty and LANG "fr_BE", the result is
    // "fr_BE".
    for (const char* name : variables)
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return {};
}

// "de_CH.UTF-8@euro" without its code set and modifier: "de_CH".
std::string LanguageAndTerritory(const std::string& locale) {
    // With neither '.' nor '@' present, find_first_of gives npos and the whole string is kept.
    return locale.substr(0, locale.find_first_of(".@"));
}

} // namespace

std::string RteLanguageName(int languageId) {
    // Returns the first row with the id; the lookup is linear over the table.
    for (const TLanguage& l : Languages)
        if (l.Id == languageId)
            return l.Name;
    return {};
}

int RteLocaleLanguageId(const std::string& locale) {
    const std::string name = LanguageAndTerritory(locale);
    // "C.UTF-8" is trimmed to "C" first, so it also gives -1.
    if (name.empty() || name == "C" || name == "POSIX")
        return -1;
    // The language code before '_': "de" for "de_BE"; a name without '_' is taken whole.
    const std::string language = name.substr(0, name.find('_'));
    // An exact language-and-territory match wins: "de_CH" gives 2055.
    for (const TLanguage& l : Languages)
        if (name == l.Locale)
            return l.Id;
    // Otherwise the first row of the same language is taken: "de_BE" has no row, and "de_DE"
    // (1031) is the first "de" row, so it gives 1031.
    for (const TLanguage& l : Languages) {
        const std::string_view own(l.Locale);
        if (own.substr(0, own.find('_')) == language)
            return l.Id;
    }
    // A name that matches no row by either step, such as "xx_YY", gives 0.
    return 0;
}

std::string RteInstallationLanguage() {
    // The variables are read in the order the C library uses for message texts.
    const int id = RteLocaleLanguageId(LocaleOf({"LC_ALL", "LC_MESSAGES", "LANG"}));
    if (id < 0)
        return "Unknown";
    // A language without an id of its own has no name.
    return id == 0 ? std::string() : RteLanguageName(id);
}

// A substring search in word order: "German (Swiss)" finds "German" at index 0 and gives 200;
// "Portuguese (Brazilian)" finds index 5 and gives 1200; "Swedish (Finland)" finds no word and
// gives 0.
int RteLanguageOffset(const std::string& languageName) {
    for (std::size_t i = 0; i < LanguageWords.size(); ++i)
        if (languageName.find(LanguageWords[i]) != std::string::npos)
            return 200 * int(i + 1);
    return 0;
}

void RteAutoLocalize() {
    // For example, LANG "de_AT.UTF-8" gives id 3079, the name "German (Austrian)", and an offset
    // of 200. "Unknown" and an empty name both give 0.
    GlobalLanguage = RteLanguageOffset(RteInstallationLanguage());
    const std::string measure = LanguageAndTerritory(LocaleOf({"LC_ALL", "LC_MEASUREMENT", "LANG"}));
    const QLocale locale = measure.empty() ? QLocale::c() : QLocale(QString::fromStdString(measure));
    // Only the metric system gives 2, so a locale that reports an imperial system, such as "en_US"
    // or "en_GB", gives 1.
    GlobalValueUnit = locale.measurementSystem() == QLocale::MetricSystem ? 2 : 1;
}

} // namespace kx
