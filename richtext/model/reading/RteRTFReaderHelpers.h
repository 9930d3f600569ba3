// Small value helpers shared by the sources of the RTF reader.
#pragma once

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kx::rtfread {

inline std::int16_t Clamp16(int v) {
    return std::int16_t(std::clamp(v, -32768, 32767));
}
inline std::uint8_t Clamp8(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
}
inline void AppendUtf8(std::string& target, char32_t ch) {
    target += Utf32ToUtf8(std::u32string(1, ch));
}
// A name as it is compared: lower case (ASCII letters only, as names are compared ignoring case).
inline std::string LowerName(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace kx::rtfread
