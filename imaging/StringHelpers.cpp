/*
 * Token-list and text helpers built on EnStrGetNextToken, which cuts the trimmed first token off a
 * working copy of a list. The lookup, position and add functions all walk a list that way.
 * EnStrReplace repeats a search-and-replace until no occurrence is left.
 */
#include "imaging/StringHelpers.h"

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"

namespace kx {

bool EnIsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool EnIsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string EnStrGetNextToken(std::string& text, const std::string& separator) {
    // An empty separator finds nothing, so the whole text becomes one token. For example, " a , b"
    // with "," gives "a" and leaves " b".
    const std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) {
        const std::string token = Trim(text);
        text.clear();
        return token;
    }
    const std::string token = Trim(text.substr(0, at));
    text.erase(0, at + separator.size());
    return token;
}

std::string EnStrGetValue(const std::string& list, const std::string& name, const std::string& pairSeparator,
                          const std::string& valueSeparator, const std::string& defaultValue) {
    std::string value = defaultValue;
    std::string rest = list;
    while (!rest.empty()) {
        std::string pair = EnStrGetNextToken(rest, pairSeparator);
        // A pair without the value separator yields its whole text as the name and an empty value.
        // Later pairs override earlier ones: "w=1;W=3" gives "3" for "w".
        const std::string pairName = EnStrGetNextToken(pair, valueSeparator);
        if (SameText(pairName, name))
            value = Trim(pair);
    }
    return value;
}

int EnStrPosInList(const std::string& list, const std::string& separator, const std::string& item) {
    const std::string wanted = Trim(item);
    std::string rest = list;
    for (int n = 1; !rest.empty(); ++n)
        if (EnStrGetNextToken(rest, separator) == wanted)
            return n;
    return 0;
}

std::string EnStrAddToList(const std::string& list, const std::string& separator, const std::string& item) {
    const std::string trimmed = Trim(item);
    // An empty list gives the trimmed item, even when that is empty. An empty item leaves a
    // non-empty list unchanged.
    if (list.empty())
        return trimmed;
    if (trimmed.empty())
        return list;
    return list + separator + trimmed;
}

std::string EnStrAddToListUnique(const std::string& list, const std::string& separator,
                                 const std::string& item, bool unique) {
    if (unique && EnStrPosInList(list, separator, item) > 0)
        return list;
    return EnStrAddToList(list, separator, item);
}

long double EnStrToFloatDef(const std::string& text, long double defaultValue) {
    try {
        return StrToFloat(text);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

std::string EnStrReplace(const std::string& text, const std::string& oldText, const std::string& newText) {
    if (oldText.empty())
        return text;
    std::string s = text;
    // If newText contains oldText, searching again from the start would find the inserted
    // occurrence forever, so the search continues behind each replacement instead.
    bool behind = newText.find(oldText) != std::string::npos;
    // Replacements that keep making new occurrences while the text grows are stopped from
    // feeding themselves once it has grown by this much.
    const std::size_t growthLimit = text.size() + (std::size_t(1) << 24);
    std::size_t from = 0;
    std::size_t at;
    // For example, "aab" with "ab" replaced by "b": the match at 1 gives "ab", the next search
    // starts at 0 and finds "ab" again, giving "b".
    while ((at = s.find(oldText, from)) != std::string::npos) {
        s.replace(at, oldText.size(), newText);
        // Past the growth limit the search switches to continuing behind each replacement, so the
        // loop ends.
        if (s.size() > growthLimit)
            behind = true;
        // Nothing in front of the replacement matched, so a new occurrence can only begin where
        // it overlaps the inserted text: searching from there equals searching from the start.
        from = behind ? at + newText.size() : (at + 1 >= oldText.size() ? at + 1 - oldText.size() : 0);
    }
    return s;
}

} // namespace kx
