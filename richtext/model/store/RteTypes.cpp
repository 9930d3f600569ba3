#include "richtext/model/store/RteTypes.h"

#include <cstring>

namespace kx {

void RteSetNumberText(char (&field)[30], const char* text) {
    std::memset(field, 0, sizeof field);
    if (!text)
        return;
    std::size_t n = std::strlen(text);
    if (n > sizeof field - 1) {
        n = sizeof field - 1;
        // Never cut a UTF-8 sequence in two: step back over continuation bytes.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text, n);
}

} // namespace kx
