/*
 * Checks that dsStrSplit treats each character of its separator text as a separator, drops empty
 * pieces and appends to the vector it is given.
 */
#include "engine/ds/ds_str_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DsStrSplit, SeparatorsSplitAlikeAndEmptyPiecesAddNothing)
{
    struct CASE {
        const char* text;
        std::vector<std::string> pieces;
    };
    const CASE cases[] = {
        {"a, b", {"a", "b"}}, {"a,b", {"a", "b"}},       {"a b", {"a", "b"}},
        {"a,,b", {"a", "b"}}, {" a ,  b, ", {"a", "b"}}, {"", {}},
        {", ,", {}},          {"one", {"one"}},
    };
    for (const CASE& c : cases) {
        dsVECTOR<dsSTRING> out;
        out.Push(dsSTRING("kept"));   // pieces are appended
        dsStrSplit(dsSTRING(c.text), ", ", out);
        // The extra one is the piece pushed beforehand; a wrong count ends the test before out is
        // indexed beyond its end.
        ASSERT_EQ(out.Count(), int32_t(c.pieces.size()) + 1) << c.text;
        EXPECT_EQ(std::string(out[0].CStr()), "kept");
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(std::string(out[int32_t(i) + 1].CStr()), c.pieces[i]) << c.text;
    }
}
