// EnPicture: completion, errors, case, auto-fill, repetitions, optional parts and alternatives.
#include "imaging/PictureMask.h"

#include <gtest/gtest.h>

using namespace kx;

// Each row gives a picture, what was typed, whether auto-fill is on, the result EnPicture must
// return and the text it must leave. Letters change case under &, ~ and !. A prefix such as "y" is
// completed from {Yes,No}. Literals such as ")" or "/" are added only with auto-fill. *n repeats
// the next part n times, *# repeats it any number of times, and [..] marks a part that may be left
// out.
TEST(PictureMask, MatchesTheTableOfCases) {
    const struct {
        const char* Picture;
        const char* Input;
        bool AutoFill;
        TEnPictureMask Result;
        const char* After; // the input afterwards
    } cases[] = {
        {"###", "12", false, prIncomplete, "12"},
        {"###", "123", false, prComplete, "123"},
        {"###", "1234", false, prError, "1234"},
        {"###", "12a", false, prError, "12a"},
        {"###", "", false, prEmpty, ""},
        {"", "anything", false, prComplete, "anything"},
        {"&&&", "abc", false, prComplete, "ABC"},
        {"~~", "AB", false, prComplete, "ab"},
        {"!!", "a1", false, prComplete, "A1"},
        {"??", "a1", false, prError, "a1"},
        {"@@", "%x", false, prComplete, "%x"},
        {"{Yes,No}", "yes", false, prComplete, "Yes"},
        {"{Yes,No}", "y", false, prIncomplete, "Y"},
        {"{Yes,No}", "n", true, prComplete, "No"},
        {"{Yes,No}", "x", true, prError, "x"},
        {"(###)###-####", "(555", true, prIncomplete, "(555)"},
        {"(###)###-####", "(555", false, prIncomplete, "(555"},
        {"(###)###-####", "555", false, prError, "555"},
        {"(###)###-####", "(555)123-4567", false, prComplete, "(555)123-4567"},
        {"##/##/####", "12", true, prIncomplete, "12/"},
        {"##/##/####", "1", true, prIncomplete, "1"},
        {"a#", "A1", false, prComplete, "a1"},
        {"a#", " 1", false, prComplete, "a1"},
        {"##", " 1", false, prError, " 1"},
        {"#;##", "1", true, prIncomplete, "1#"},
        {"*3#", "12", false, prIncomplete, "12"},
        {"*3#", "123", false, prComplete, "123"},
        {"*2{##}", "1234", false, prComplete, "1234"},
        {"*2{##}", "123", false, prError, "123"},
        {"*#", "8675309", false, prComplete, "8675309"},
        {"*#", "12a", false, prError, "12a"},
        {"#[#]", "1", false, prComplete, "1"},
        {"#[#]", "12", false, prComplete, "12"},
        {"[#]#", "1", false, prIncomplete, "1"},
        {"#*3[#]", "1", false, prComplete, "1"},
        {"#*3[#]", "1234", false, prComplete, "1234"},
        {"#*3[#]", "12345", false, prError, "12345"},
        {"{#,##}x", "1x", false, prComplete, "1x"},
        {"{##,#}x", "1x", false, prComplete, "1x"},
        {"#;", "1a", false, prError, "1a"},
    };
    for (const auto& c : cases) {
        std::string input = c.Input;
        // EnPicture counts into this variable, as the last test shows, so each case starts from
        // zero.
        int counter = 0;
        EXPECT_EQ(EnPicture(c.Picture, input, c.AutoFill, counter), c.Result)
            << c.Picture << " / " << c.Input;
        // EnPicture can rewrite the input, so the text afterwards is checked as well as the
        // result. For example, "y" against {Yes,No} becomes "Y" even without auto-fill, and "(555"
        // gains ")" only when auto-fill is on.
        EXPECT_EQ(input, c.After) << c.Picture << " / " << c.Input;
    }
}

// The pictures have unclosed or stray brackets, a lone * or ;, a huge repeat count and empty
// alternatives. Each is run with auto-fill against three short inputs. The only demand is that
// EnPicture returns, with a value that compares no greater than prSyntax.
TEST(PictureMask, MalformedPicturesEndWithinThePicture) {
    const char* pictures[] = {"{[#", "#]]}", "*", "*9999999999#", ";", "[*{", "{,,}", "*[]", "*3{}", "##;"};
    for (const char* picture : pictures) {
        for (const char* typed : {"1", "12", "a"}) {
            std::string input = typed;
            int counter = 0;
            const TEnPictureMask r = EnPicture(picture, input, true, counter);
            EXPECT_LE(int(r), int(prSyntax)) << picture;
        }
    }
}

TEST(PictureMask, CountsEveryAcceptedCharacter) {
    std::string input = "1x";
    int counter = 0;
    EXPECT_EQ(EnPicture("{##,#}x", input, false, counter), prComplete);
    EXPECT_EQ(counter, 4); // one, the digit of the abandoned alternative, the digit and the x
    input = "";
    // The counter is not reset here. It held 4, and after "#" meets empty input it holds 1, so the
    // call overwrites it rather than adding to it.
    EnPicture("#", input, false, counter);
    EXPECT_EQ(counter, 1);
}
