// The language of the rich-text components' texts. The engine's string table holds every text in
// English and, for language L (1 German ... 8 Czech), at the English id + 200 x L; the loader adds
// GlobalLanguage to each id. RteAutoLocalize chooses that offset from the language of the
// installation, which here is the user's locale (LC_ALL, LC_MESSAGES, LANG, as the C library takes
// them for messages): the locale becomes a Windows language id, the id its English language name,
// and the first of the language words that the name contains gives the offset. Nothing in the program calls
// it: an application that wants its component texts in the user's language does.
#pragma once

#include <string>

namespace kx {

// GlobalLanguage from the installation's language; GlobalValueUnit 2 where the user's locale
// measures in metric units (LC_ALL, LC_MEASUREMENT, LANG), 1 otherwise.
void RteAutoLocalize();

// The English name of a Windows language id ("German (Swiss)" for 2055); empty for an id that is
// not in the table.
std::string RteLanguageName(int languageId);

// The Windows language id of a POSIX locale name such as "de_CH.UTF-8" or "fr_BE@euro": the id of
// its language and territory, else the first id of its language; 0 for a language without an id,
// -1 when the name names no language ("", "C", "POSIX").
int RteLocaleLanguageId(const std::string& locale);

// The name of the installation's language: the name of the messages locale's language id;
// "Unknown" when no locale names a language.
std::string RteInstallationLanguage();

// The string-table offset for a language name: 200 x the index of the first language word it
// contains ("German", "French", "Spanish", "Dutch", "Italian", "Portuguese", "Danish", "Czech"),
// 0 for any other name.
int RteLanguageOffset(const std::string& languageName);

} // namespace kx
