/*
 * Matches input against a picture mask with a recursive backtracking matcher. MatchAlternatives
 * tries each comma-separated alternative, and MatchOneAlternative walks one alternative item by
 * item. Groups and repetitions recurse into MatchAlternatives, bounded by the end of their item.
 * Accepted characters are written back into the input, and P is left where matching stopped;
 * EnPicture uses that position to append the picture's fixed characters and match again. Ambiguous
 * and no-fill results exist only while matching and are folded into the public results at the end.
 */
#include "imaging/PictureMask.h"

#include <algorithm>

namespace kx {

namespace {

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// The platform's letter test of the ANSI code page (Windows-1252).
bool IsCharAlphaA(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA:
        return true;
    default:
        return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

char CharLowerA(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char(c + 0x20);
    switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
        return char(c + 0x10);
    case 0x9F:
        return char(0xFF);
    default:
        return ch;
    }
}

// Only ASCII letters change case, so a code-page letter accepted by '&' or '!' is kept as it was
// typed.
char UpperAZ(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// Ambiguous counts as a finished match wherever a step only needs to know whether it may go on.
bool IsComplete(TEnPictureMask r) {
    return r == prComplete || r == prAmbiguous;
}

bool IsIncomplete(TEnPictureMask r) {
    return r == prIncomplete || r == prIncompNoFill;
}

// The backtracking matcher: P walks the picture, Q the input, both from 1. Every sub-match is
// bounded by an end position E of the picture.
class TMatcher {
public:
    TMatcher(const std::string& picture, std::string& input, int& counter)
        : FPic(picture), FIn(input), FCounter(counter) {}

    int P = 1;
    int Q = 1;

    // Returns '\0' outside the picture, so a lookahead past either end sees no picture character.
    char PicAt(int k) const { return k >= 1 && k <= int(FPic.size()) ? FPic[std::size_t(k - 1)] : '\0'; }

    // Each alternative starts from the same input position. The first one that ends incomplete is
    // remembered. A later complete one that takes no more input than it is turned into incomplete,
    // so the remembered one wins. With picture "ab,a" and input "a", "ab" is incomplete at Q 2 and
    // "a" is complete at Q 2. The result is incomplete, with P left on the 'b', where autofill can
    // go on.
    TEnPictureMask MatchAlternatives(int e) {
        int startP = P;
        const int startQ = Q;
        bool haveIncomplete = false;
        int incP = 0, incQ = 0;
        TEnPictureMask result = prError;
        for (;;) {
            TEnPictureMask r = MatchOneAlternative(e);
            if (IsComplete(r) && haveIncomplete && Q <= incQ) {
                r = prIncomplete;
                Q = incQ;
            }
            if (r == prError || r == prIncomplete) {
                result = r;
                if (r == prIncomplete && !haveIncomplete) {
                    haveIncomplete = true;
                    incP = P;
                    incQ = Q;
                }
                P = startP;
                Q = startQ;
                if (!NextAlternative(e)) {
                    if (haveIncomplete) {
                        P = incP;
                        Q = incQ;
                        return prIncomplete;
                    }
                    return result;
                }
                startP = P;
                continue;
            }
            // A complete match after an incomplete one means the input is whole but could still
            // grow into the other alternative.
            if (r == prComplete && haveIncomplete)
                return prAmbiguous;
            return r;
        }
    }

private:
    // Stores the character as accepted (case changed, or the picture's literal) in place of the
    // one typed.
    void Accept(char c) {
        FIn[std::size_t(Q - 1)] = c;
        ++Q;
        ++P;
        ++FCounter;
    }

    // Moves k past one item: a character, a group with its closing character, or a repetition.
    int ItemEnd(int k, int e) const {
        // Counting brackets and braces carries k past a group's closing character: from the '[' of
        // "[ab]c" it returns 5, just after ']'. A ';' also skips the character it makes literal.
        int brackets = 0, braces = 0;
        do {
            if (k >= e)
                break;
            const char c = PicAt(k);
            if (c == '*') {
                ++k;
                while (k < e && IsDigitChar(PicAt(k)))
                    ++k;
                k = ItemEnd(k, e);
                continue;
            }
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '{')
                ++braces;
            else if (c == '}')
                --braces;
            else if (c == ';')
                ++k;
            ++k;
        } while (brackets != 0 || braces != 0);
        // The result never passes e, so an unbalanced group stops at the bound.
        return std::min(k, std::max(e, 1));
    }

    bool NextAlternative(int e) {
        while (P < e && PicAt(P) != ',')
            P = std::max(ItemEnd(P, e), P + 1);
        while (P < e && PicAt(P) == ',')
            ++P;
        return P < e;
    }

    // When the input runs out, the rest of the alternative may consist only of optional groups,
    // counted repetitions of them, or repetitions without a count, which may repeat zero times. In
    // that case the input already matches, and the incomplete result becomes ambiguous.
    TEnPictureMask TailIsOptional(TEnPictureMask r, int e) const {
        if (!IsIncomplete(r))
            return r;
        int k = P;
        while (k < e) {
            const char c = PicAt(k);
            if (c == '[') {
                k = ItemEnd(k, e);
            } else if (c == '*') {
                int d = k + 1;
                if (!IsDigitChar(PicAt(d))) {
                    k = ItemEnd(k, e);
                    continue;
                }
                while (IsDigitChar(PicAt(d)))
                    ++d;
                if (PicAt(d) != '[')
                    break;
                k = ItemEnd(k, e);
            } else {
                break;
            }
        }
        return k >= e ? prAmbiguous : r;
    }
    // A picture alternative with no items still returns complete, since r is only demoted inside
    // the loop.
    TEnPictureMask MatchOneAlternative(int e) {
        TEnPictureMask r = prEmpty;
        while (P < e && PicAt(P) != ',') {
            if (Q > int(FIn.size()))
                return TailIsOptional(r, e);
            const char c = FIn[std::size_t(Q - 1)];
            char p = PicAt(P);
            switch (p) {
            case '#':
                if (!IsDigitChar(c))
                    return prError;
                Accept(c);
                break;
            case '?':
                if (!IsCharAlphaA(c))
                    return prError;
                Accept(c);
                break;
            case '&':
                if (!IsCharAlphaA(c))
                    return prError;
                Accept(UpperAZ(c));
                break;
            case '~':
                if (!IsCharAlphaA(c))
                    return prError;
                Accept(CharLowerA(c));
                break;
            case '!':
                Accept(UpperAZ(c));
                break;
            case '@':
                Accept(c);
                break;
            case '*':
                r = MatchRepeat(e);
                if (!IsComplete(r))
                    return r;
                break;
            case '{':
                r = MatchGroup(e);
                if (!IsComplete(r))
                    return r;
                break;
            case '[':
                r = MatchGroup(e);
                if (IsIncomplete(r))
                    return r;
                if (r == prError)
                    r = prAmbiguous; // the optional part is left out
                break;
            default:
                // A ';' makes the next picture character the literal. The comparison ignores ASCII
                // case, a typed space stands for any literal, and the picture's character is what
                // gets stored.
                if (p == ';') {
                    ++P;
                    p = PicAt(P);
                }
                if (UpperAZ(c) != UpperAZ(p) && c != ' ')
                    return prError;
                Accept(p);
                break;
            }
            // Only the last item decides how the alternative ends: an ambiguous item (such as an
            // optional part left out) makes the ending ambiguous, and any other item makes it
            // complete.
            r = r == prAmbiguous ? prIncompNoFill : prIncomplete;
        }
        return r == prIncompNoFill ? prAmbiguous : prComplete;
    }

    // g is one past the closing character, so the alternatives inside are bounded by the closing
    // character itself. An incomplete match leaves P inside the group, where autofill goes on.
    TEnPictureMask MatchGroup(int e) {
        const int g = ItemEnd(P, e);
        ++P;
        const TEnPictureMask r = MatchAlternatives(g - 1);
        if (!IsIncomplete(r))
            P = g;
        return r;
    }

    TEnPictureMask MatchRepeat(int e) {
        ++P;
        long n = 0;
        while (IsDigitChar(PicAt(P))) {
            // The count stops growing at 2^30, so a long run of digits cannot overflow n.
            n = std::min(n * 10 + (PicAt(P) - '0'), 1L << 30);
            ++P;
        }
        if (P > e)
            return prSyntax;
        const int k = P;
        const int t = ItemEnd(k, e);
        TEnPictureMask r = prComplete;
        // A counted repetition needs all n passes. If the input runs out before a pass, the result
        // is incomplete, or ambiguous when the repeated item is an optional group. Any other
        // failure is an error.
        if (n > 0) {
            for (long i = 0; i < n; ++i) {
                P = k;
                const int q0 = Q;
                r = MatchAlternatives(t);
                if (!IsComplete(r)) {
                    if (r == prEmpty)
                        return PicAt(k) == '[' ? prAmbiguous : prIncomplete;
                    return prError;
                }
                // A pass that takes no input leaves everything as it was: more passes alike.
                if (Q == q0)
                    break;
            }
        } else {
            // Without a count, passes go on while each one is complete and takes input. The pass
            // that ends the run means zero further repeats, so an empty or failed last pass
            // becomes ambiguous.
            int q0;
            do {
                P = k;
                q0 = Q;
                r = MatchAlternatives(t);
            } while (IsComplete(r) && Q != q0);
            if (r == prEmpty || r == prError)
                r = prAmbiguous;
        }
        if (IsComplete(r))
            P = t;
        return r;
    }

    const std::string& FPic;
    std::string& FIn;
    int& FCounter;
};

// Characters that need input or mark structure end autofill, which only ever copies literals.
bool StopsAutoFill(char c) {
    switch (c) {
    case '!':
    case '#':
    case '&':
    case '*':
    case ',':
    case '?':
    case '@':
    case '[':
    case ']':
    case '{':
    case '}':
    case '~':
        return true;
    default:
        return false;
    }
}

} // namespace

TEnPictureMask EnPicture(const std::string& picture, std::string& input, bool autoFill, int& counter) {
    counter = 1;
    if (picture.empty())
        return prComplete;
    if (input.empty())
        return prEmpty;
    const int end = int(picture.size()) + 1;
    TMatcher m(picture, input, counter);
    TEnPictureMask r = m.MatchAlternatives(end);
    // Input left over after an otherwise good match cannot belong to the picture.
    if (r != prError && r != prSyntax && m.Q <= int(input.size()))
        r = prError;
    // With picture "(###)###-####" and input "(555", the match stops incomplete with P on ')'. The
    // loop appends ")" and stops at the next '#'. The input is then matched again from the start
    // by a fresh matcher, while counter keeps counting. A ';' is dropped and the character after
    // it is copied.
    if (r == prIncomplete && autoFill) {
        bool copied = false;
        int p = m.P;
        while (p < end && !StopsAutoFill(m.PicAt(p))) {
            if (m.PicAt(p) == ';') {
                ++p;
                if (p >= end)
                    break;
            }
            input += m.PicAt(p);
            ++p;
            copied = true;
        }
        if (copied) {
            TMatcher again(picture, input, counter);
            r = again.MatchAlternatives(end);
        }
    }
    // Public results carry no ambiguity: ambiguous becomes complete and no-fill becomes
    // incomplete.
    if (r == prAmbiguous)
        return prComplete;
    if (r == prIncompNoFill)
        return prIncomplete;
    return r;
}

} // namespace kx
