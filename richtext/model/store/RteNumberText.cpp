/*
 * Turns paragraph numbers into text: letters, Roman numerals and decimals, and the dotted legal
 * number built by scanning back over earlier paragraphs. The global RteMakeNumber hook may change
 * the result afterwards.
 */
#include "richtext/model/store/RteNumberText.h"

#include <cctype>

namespace kx {

TRteMakeNumberEvent RteMakeNumber;

namespace {

// Example: 27 gives "aa" and 52 gives "az"; multiples of 702 and negative numbers give empty text.
std::string Letters(int number, bool upper) {
    const int n = number % 702;
    if (n <= 0)
        return {};
    const char base = upper ? 'A' : 'a';
    if (n <= 26)
        return std::string(1, char(base + n - 1));
    std::string s;
    s += char(base + (n - 1) / 26 - 1);
    s += char(base + (n - 1) % 26);
    return s;
}

// Fifties and tens are repeated letters; only the units digit uses a table.
std::string Roman(int number, bool upper) {
    static const char* const Units[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
    int n = number % 100;
    if (n <= 0)
        return {};
    std::string s(std::size_t(n / 50), 'l');
    n %= 50;
    s.append(std::size_t(n / 10), 'x');
    s += Units[n % 10];
    if (upper)
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int OutlineLevel(const TParagraph* p) {
    // The outline level is the low four bits of NumberLevel, 0 to 15.
    return p->NumberLevel & 15;
}

bool HasText(const TParagraph* p) {
    return p->FirstLine && p->FirstLine->Len > 0;
}

} // namespace

std::string RteMakeNumberText(int number, TRteNumberStyle style) {
    switch (style) {
    case rte_lg_a:
    case rte_a:
        return Letters(number, style == rte_lg_a);
    case rte_lg_i:
    case rte_i:
        return Roman(number, style == rte_lg_i);
    case rte_1:
        // Negative numbers keep their minus sign.
        return std::to_string(number);
    default:
        return {};
    }
}

// Example: A at level 1, then B and C at level 2, both with text; for C the first pass counts C
// and B and stops at A, giving "2.". The second pass counts A, giving "1.2.".
std::string RteMakeLegalNumberText(const TParagraph* par) {
    std::string text;
    // The parts from the innermost level outwards; each level is at least one lower, so at most 15.
    while (par) {
        const int level = OutlineLevel(par);
        if (level == 0)
            break;
        int count = 0;
        const TParagraph* stop = par;
        // The scan passes over deeper paragraphs and stops at the first shallower one; only
        // paragraphs with text count.
        for (; stop && OutlineLevel(stop) >= level; stop = stop->Prev)
            if (OutlineLevel(stop) == level && HasText(stop))
                ++count;
        if (count == 0)
            break; // this level (and so the whole prefix) has no number
        text = std::to_string(count) + "." + text;
        if (!stop || level == 1)
            break;
        par = stop;
    }
    return text;
}

} // namespace kx
