/*
 * Checks path cleaning: slashes become backslashes, runs of them shrink to one and a "." between
 * separators goes, while ".." is kept and not resolved.
 */
#include "engine/filelist/fnm_path.h"

#include <gtest/gtest.h>

TEST(fnmNormalizePath, Table)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/./b//c", "a\\b\\c"},
        {"a\\\\\\\\b", "a\\b"},
        {"..\\x", "..\\x"},
        {"a/../b", "a\\..\\b"},
        {"a\\.\\.\\.\\b", "a\\b"},
        {"a/.//./b", "a\\b"},
        {"data\\levels\\", "data\\levels\\"},
        {".\\x", ".\\x"},   // only a "." between separators goes
        {"a\\.b\\c", "a\\.b\\c"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(fnmNormalizePath(c.in).CStr(), c.out) << c.in;
    // The cast settles the argument's type; a null path gives an empty string.
    EXPECT_STREQ(fnmNormalizePath(static_cast<const char*>(nullptr)).CStr(), "");
    dsSTRING s("x//y");
    EXPECT_STREQ(fnmNormalizePath(s).CStr(), "x\\y");
}
