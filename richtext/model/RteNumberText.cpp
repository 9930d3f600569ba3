/*
 * Turns a number into its text in the letter, Roman or digit numbering kinds. It also builds legal
 * outline numbers by counting same-level paragraphs backwards through Prev and recursing into the
 * nearest paragraph of a lower level.
 */
#include "richtext/model/RteNumberText.h"

#include <cctype>

namespace kx {

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int OutlineLevel(const TParagraph* p) {
    // The outline level is the low four bits of NumberLevel; 0 means the paragraph has no outline
    // level.
    return p->NumberLevel & 0x0F;
}

} // namespace

std::string RteMakeNumberText(int number, TRteNumberStyle style) {
    switch (style) {
    case rte_lg_a:
    case rte_a: {
        if (number < 0)
            return {};
        // Example: 27 gives 'a' + 26 / 26 - 1 and 'a' + 26 % 26, "aa"; 701 gives "zy"; 0 and 702
        // fall into neither branch and give empty text.
        const int n = number % 702;
        std::string s;
        if (n >= 1 && n <= 26) {
            s = std::string(1, char('a' + n - 1));
        } else if (n >= 27) {
            s += char('a' + (n - 1) / 26 - 1);
            s += char('a' + (n - 1) % 26);
        }
        return style == rte_lg_a ? Upper(s) : s;
    }
    case rte_lg_i:
    case rte_i: {
        static const char* const Units[10] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
        if (number < 0)
            return {};
        int n = number % 100;
        // Example: 49 gives no l, four x and "ix", which makes "xxxxix".
        std::string s(std::size_t(n / 50), 'l');
        n %= 50;
        s.append(std::size_t(n / 10), 'x');
        s += Units[n % 10];
        return style == rte_lg_i ? Upper(s) : s;
    }
    case rte_1:
        return std::to_string(number);
    default:
        return {};
    }
}

std::string RteMakeLegalNumberText(const TParagraph* par) {
    // Each upper level is found walking back from the paragraph; the depth is at most the nine
    // outline levels.
    if (!par)
        return {};
    const int level = OutlineLevel(par);
    if (level == 0)
        return {};
    int count = 0;
    const TParagraph* stop = par;
    // The walk stops at the first paragraph of a lower level, or at the start. With level-1
    // paragraphs A and B and a level-2 paragraph C, C counts 1 and stops at B; B then counts 2,
    // giving "2.1.".
    for (; stop && OutlineLevel(stop) >= level; stop = stop->Prev)
        if (OutlineLevel(stop) == level && stop->FirstLine && stop->FirstLine->Length > 0)
            ++count;
    if (count == 0)
        return {};
    const std::string own = std::to_string(count) + ".";
    // A stop paragraph with no outline level, or with nothing to count, adds empty text, so the
    // result is only own.
    if (stop && level != 1)
        return RteMakeLegalNumberText(stop) + own;
    return own;
}

} // namespace kx
