// The number texts of numbered paragraphs: a number as letters, Roman numerals or decimal digits,
// and the legal (outline) number with all upper levels.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <functional>
#include <string>

namespace kx {

class TComponent;

// Gives the number text of a numbered paragraph a last change.
using TRteMakeNumberEvent = std::function<void(TComponent* sender, TParagraph* par, std::string& text)>;
// When set, it may change the number text of every numbered paragraph.
extern TRteMakeNumberEvent RteMakeNumber;

// The text of a number in a numbering type: letters (up to two, from the number modulo 702), Roman
// numerals (from the number modulo 100), decimal; empty for none and bullets.
std::string RteMakeNumberText(int number, TRteNumberStyle style);
// The outline number of a paragraph with all upper levels, each part followed by "."; empty for a
// paragraph without outline level.
std::string RteMakeLegalNumberText(const TParagraph* par);

} // namespace kx
