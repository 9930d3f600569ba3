// Text helpers of the imaging library's tool unit: token lists whose items stand between
// separators, lists of name and value pairs, a tolerant number conversion and a repeated
// replace. Strings are byte strings; positions count from 1.
#pragma once

#include <string>

namespace kx {

bool EnIsDigit(char c);
// "A" to "Z" and "a" to "z" only.
bool EnIsAlpha(char c);

// The trimmed part of text before the first separator; text loses it and the separator. Without
// a separator the token is the whole text, trimmed, and text becomes empty.
std::string EnStrGetNextToken(std::string& text, const std::string& separator);
// The value of the last pair of the list whose name equals name without regard to case;
// defaultValue when none does.
std::string EnStrGetValue(const std::string& list, const std::string& name, const std::string& pairSeparator,
                          const std::string& valueSeparator, const std::string& defaultValue);
// The 1-based number of the first token equal to the trimmed item (case-sensitive), 0 when none.
int EnStrPosInList(const std::string& list, const std::string& separator, const std::string& item);
std::string EnStrAddToList(const std::string& list, const std::string& separator, const std::string& item);
std::string EnStrAddToListUnique(const std::string& list, const std::string& separator,
                                 const std::string& item, bool unique);
// The text as a number with the process's decimal separator, or defaultValue when it is none.
long double EnStrToFloatDef(const std::string& text, long double defaultValue);
// Replaces the leftmost occurrence of oldText and searches again, until there is none, so that a
// replacement can make a new occurrence. When newText holds oldText the search goes on behind
// each replacement instead, so that it ends.
std::string EnStrReplace(const std::string& text, const std::string& oldText, const std::string& newText);

} // namespace kx
