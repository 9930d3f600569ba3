// The CSS reader: style sheets (STYLE elements and linked sheets) into the document's style list, and
// the STYLE attribute of one element into its properties. It never reports an error: what it cannot
// read it skips.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kx {

class TStyleList;
class TProperties;

// Returns the next character of the source and 0 at its end (and after it).
using TGetCharFunc = std::function<char()>;

// Reads a style sheet into the style list. `ch` holds the first character on entry and, on return,
// the character at which reading stopped, in upper case. A linked sheet (`fromLink`) is read to its
// end; a STYLE element ends at "<". `linkPath` (the folder or URL of a linked sheet) makes relative
// url() references absolute.
void DoStyle(TStyleList& styles, char& ch, const TGetCharFunc& getChar, const std::string& linkPath,
             bool fromLink);

// Reads the text of a STYLE attribute into the properties.
void ParsePropertyStr(const std::string& text, TProperties& props);

// The contextual key of a selector with descendant parts ('div p' -> 'p 1NNdiv '); a selector
// without a space is returned as it is. The sequence number comes from the style list.
std::string ContextualKey(const std::string& selector, TStyleList& styles);

// Splits a shorthand value into at most max + 1 words (quoted parts and "a, b" lists stay one word;
// a slash after the first character starts a new word).
std::vector<std::string> SplitWords(const std::string& value, int max);

} // namespace kx
