/*
 * Runs MatchesShape over a table of text and shape pairs and compares each verdict with the
 * expected one.
 */
#include "tests/support/text_shape.h"

#include <gtest/gtest.h>

namespace {

// Each hexadecimal place takes only digits of its case, every other place
// only its own character, and the lengths must agree.
TEST(TextShape, MatchesDigitsOfTheirCaseAndEveryOtherCharacterItself)
{
    // The failing rows sit beside matching ones and mostly change one thing: an 'a' in an
    // upper-case place, a 'g', seven digits for eight, or '_' where the shape has '.', which a
    // regular expression's dot would accept.
    const struct {
        const char* text;
        const char* shape;
        bool matches;
    } cases[] = {
        {"{0A1B2C3D-4E5F-6a7b-8C9D-0123456789AB}", "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}", true},
        {"{0a1B2C3D-4E5F-6a7b-8C9D-0123456789AB}", "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}", false},
        {"{0A1B2C3D-4E5F-6A7b-8C9D-0123456789AB}", "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}", false},
        {"glt__0123abcd_ffff0000#00", "glt__xxxxxxxx_xxxxxxxx#00", true},
        {"glt__0123abcg_ffff0000#00", "glt__xxxxxxxx_xxxxxxxx#00", false},
        {"glt__0123abcd_ffff0000#01", "glt__xxxxxxxx_xxxxxxxx#00", false},
        {"level-0123abcd.cdt", "level-xxxxxxxx.cdt", true},
        {"level-0123abc.cdt", "level-xxxxxxxx.cdt", false},
        {"level-0123abcd.cdt.old", "level-xxxxxxxx.cdt", false},
        {"level-0123abcd_cdt", "level-xxxxxxxx.cdt", false},
        {"", "", true},
        {"", "x", false},
    };
    // A failed expectation does not stop the loop, so the message names the pair.
    for (const auto& c : cases)
        EXPECT_EQ(tvxtest::MatchesShape(c.text, c.shape), c.matches) << c.text << " against " << c.shape;
}

}   // namespace
