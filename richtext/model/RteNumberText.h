// The texts of paragraph numbers: a number in one of the numbering kinds (digits, letters, Roman
// numerals) and the legal number of an outline paragraph with all its upper levels.
#pragma once

#include "richtext/model/RteTypes.h"

#include <string>

namespace kx {

// The number in the numbering kind: digits; letters a-z, then two letters (aa, ab, ... zy),
// repeating after 701; Roman numerals up to 99 (l and x repeated, then i to ix); upper case for the
// capital kinds; empty for none, bullets and unknown kinds. Letters and Roman numerals are empty
// for numbers they cannot show: negative numbers and multiples of 702 (letters) or 100 (Roman).
std::string RteMakeNumberText(int number, TRteNumberStyle style);

// The outline number of a paragraph with the numbers of its upper levels, each followed by ".":
// "2.1." for the first level-2 paragraph after the second level-1 paragraph. Paragraphs with an
// empty first line are not counted; empty text without an outline level.
std::string RteMakeLegalNumberText(const TParagraph* par);

} // namespace kx
