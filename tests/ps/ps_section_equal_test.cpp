// Deep equality of parameter sections and arrays.
#include "engine/ps/ps_section_equal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// A parse failure is reported with EXPECT, since a fatal ASSERT needs a function returning void;
// the caller then goes on with whatever was read.
psSECTION Parsed(const char* text)
{
    psSECTION section;
    psPARSER parser;
    EXPECT_TRUE(parser.Parse(text, text + std::strlen(text), section)) << text;
    return section;
}

TEST(PsSectionsEqual, KeysInAnyOrderWithTheSameTypesAndValues)
{
    struct CASE {
        const char* a;
        const char* b;
        bool equal;
    };
    // Key order is ignored but array order counts: two blocks after one "=" make an array, so
    // swapping them gives false. Types must match, so 1 differs from 1.0, and a missing key is
    // unequal even to a value of 0.
    const CASE cases[] = {
        {"a = 1\nb = \"x\"", "b = \"x\"\na = 1", true},
        {"a = 1\nb = 2", "a = 1\nb = 2\nc = 3", false},
        {"a = 1\nb = 2\nc = 3", "a = 1\nb = 2", false},
        {"a = 1", "a = 1.0", false},
        {"a = 1", "a = 2", false},
        {"a = 1", "b = 1", false},
        {"s { x = 1\ny = 2 }", "s { y = 2\nx = 1 }", true},
        {"s { x = 1 }", "s { x = 1\nz = 0 }", false},
        {"a = { b = 1 } { c = 2 }", "a = { b = 1 } { c = 2 }", true},
        {"a = { b = 1 } { c = 2 }", "a = { c = 2 } { b = 1 }", false},
        {"a = { b = 1 } { c = 2 }", "a = { b = 1 } { c = 3 }", false},
        {"x = [1 [2 3]]", "x = [1 [2 3]]", true},
        {"x = [1 [2 3]]", "x = [1 [2 4]]", false},
        {"x = [1 2]", "x = [1 2 3]", false},
        {"x = [1 2]", "x = 1", false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(psSectionsEqual(Parsed(c.a), Parsed(c.b)), c.equal) << c.a << " | " << c.b;
        // The swapped call catches a comparison that walks only the first section's keys: {a, b}
        // against {a, b, c} would pass one way and fail the other.
        EXPECT_EQ(psSectionsEqual(Parsed(c.b), Parsed(c.a)), c.equal) << c.b << " | " << c.a;
    }
}

TEST(PsSectionsEqual, EmptyAndNullSections)
{
    const psSECTION null;
    psSECTION empty;
    // Create gives the section a body without keys, which must equal a handle that has no body.
    empty.Create();
    const psSECTION some = Parsed("a = 1");
    EXPECT_TRUE(psSectionsEqual(null, null));
    EXPECT_TRUE(psSectionsEqual(null, empty));
    EXPECT_TRUE(psSectionsEqual(empty, null));
    EXPECT_FALSE(psSectionsEqual(null, some));
    EXPECT_FALSE(psSectionsEqual(some, null));
}

TEST(PsArraysEqual, ElementByElement)
{
    // x and y are parsed as separate arrays, so their equality has to come from the elements.
    const psSECTION a = Parsed("x = [1 2.5 \"t\"]\ny = [1 2.5 \"t\"]\nz = [1 2.5 \"u\"]");
    EXPECT_TRUE(psArraysEqual(a.GetArray("x"), a.GetArray("y")));
    EXPECT_FALSE(psArraysEqual(a.GetArray("x"), a.GetArray("z")));
    EXPECT_TRUE(psArraysEqual(psARRAY(), psARRAY()));
    EXPECT_FALSE(psArraysEqual(a.GetArray("x"), psARRAY()));
}

}   // namespace
