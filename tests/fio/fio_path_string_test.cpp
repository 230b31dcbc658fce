/*
 * Checks how a path is cut into file name and extension, comparing both results for a table of
 * paths.
 */
#include <gtest/gtest.h>

#include "engine/fio/fio_path_string.h"

TEST(PathString, FileNameAndExtensionParts)
{
    struct CASE {
        const char* path;
        const char* name;
        const char* extension;
    };
    // Backslash, slash and colon end the directory part; the extension follows the last dot of the
    // name, so "b.c/file" has none.
    const CASE cases[] = {
        {"snd\\en\\Speech.FSB", "Speech.FSB", "FSB"},
        {"a/b.c/file", "file", ""},
        {"c:name.tar.gz", "name.tar.gz", "gz"},
        {"plain", "plain", ""},
        {"dir\\", "", ""},
        {"", "", ""},
    };
    for (const CASE& c : cases) {
        EXPECT_STREQ(fioGetFileNameString(dsSTRING(c.path)).CStr(), c.name) << c.path;
        EXPECT_STREQ(fioGetExtensionString(dsSTRING(c.path)).CStr(), c.extension) << c.path;
    }
}
