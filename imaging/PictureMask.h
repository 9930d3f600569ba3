// EnPicture: matches typed input against a picture mask, an input template such as
// (###)###-#### or {Yes,No}. It tells whether the input is complete, a valid beginning or
// wrong, normalises the case of what was typed and can fill in the picture's fixed characters.
//
// Picture characters: # digit, ? letter, & letter (upper-cased), ~ letter (lower-cased),
// ! any character (upper-cased), @ any character, *N item repetition (no N: any number),
// [ ] optional group, { } group, "," between alternatives, ";" makes the next character a
// literal; anything else is a literal, matched without regard to case or by a space.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

enum TEnPictureMask : std::uint8_t {
    prComplete,     // the input matches the whole picture
    prIncomplete,   // the input is a valid beginning of the picture
    prEmpty,        // no input
    prError,        // the input cannot match
    prSyntax,       // the picture is malformed where it was read
    prAmbiguous,    // complete, but more input could still match (only while matching)
    prIncompNoFill, // incomplete, nothing may be filled in (only while matching)
};

// Changes input in place (case of accepted characters, literals, filled-in characters).
// counter is set to 1 and raised for every input character accepted, over all tries.
TEnPictureMask EnPicture(const std::string& picture, std::string& input, bool autoFill, int& counter);

} // namespace kx
