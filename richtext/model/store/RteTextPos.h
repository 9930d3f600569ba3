// Text positions (paragraph, line, index) walked character by character, and a line's character and
// attribute at an index. A paragraph's end is the index after its last line's last character.
#pragma once

#include "richtext/model/store/RteRTFText.h"

namespace kx {

// The next and the previous position; false (the position unchanged) at the text's end or start.
bool RteIncPos(TParagraph*& par, TLine*& line, int& index);
bool RteDecPos(TParagraph*& par, TLine*& line, int& index);
// The character at the index, a carriage return outside the line.
char32_t RteGetChar(const TLine* line, int index);
// The character's attribute, a zeroed one outside the line or without attributes.
TAttr RteGetAttr(const TLine* line, int index);
// Appends source to the zero-terminated dest while it stays below max, each with attr; the new
// length (0 when a buffer is missing).
int RteStrLCatAttr(char32_t* dest, const char32_t* source, TAttr* destAttrs, const TAttr& attr, int max);

} // namespace kx
