/*
 * Runs the path helpers over small tables of inputs and compares the exact text they produce. The
 * buffer forms write to a caller's array and return false when the result does not fit, while the
 * dsSTRING forms grow as needed. The tests share no state and can run in any order.
 */
#include "engine/fio/fnm_name.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/os/os_sysinfo.h"

namespace {

// The four splitting functions have this shape in common, so a single table can drive them.
typedef bool (*UNARY)(const char*, char*);

struct UNARY_CASE {
    const char* name;
    UNARY fn;
    const char* path;
    const char* expected;
};

}   // namespace

TEST(FileNames, PartsOfAPath)
{
    // A drive colon ends the folder part just as a separator does. The last dot starts the
    // extension, so "a.b.ps" leaves "a.b", and a dot inside a folder name does not count.
    const UNARY_CASE cases[] = {
        {"dir part", fioGetDirPart, "a\\b\\c.ps", "a\\b\\"},
        {"dir part, none", fioGetDirPart, "c.ps", ""},
        {"dir part, trailing separator", fioGetDirPart, "a/b/", "a/b/"},
        {"file name", fioGetFileName, "a\\b/c.ps", "c.ps"},
        {"file name after drive", fioGetFileName, "c:name.ps", "name.ps"},
        {"file name alone", fioGetFileName, "name.ps", "name.ps"},
        {"name without extension", fioGetNameNoExt, "x\\a.b.ps", "a.b"},
        {"extension", fioGetExt, "x\\a.tga", "tga"},
        {"extension of a folder's dot", fioGetExt, "a.b\\c", ""},
        {"no extension", fioGetExt, "abc", ""},
    };
    for (const UNARY_CASE& c : cases) {
        // The old text shows that an empty answer is really written. Finding no folder or
        // extension still returns true.
        char out[fioMAX_PATH] = "garbage";
        EXPECT_TRUE(c.fn(c.path, out)) << c.name;
        EXPECT_STREQ(out, c.expected) << c.name;
    }
    EXPECT_STREQ(fioFileNameStart("a\\b/c.ps"), "c.ps");
    EXPECT_STREQ(fioFileNameStart("/abc"), "/abc");   // the first character is not looked at
}

TEST(FileNames, BuildingNames)
{
    char out[fioMAX_PATH];
    // A backslash is added when the folder lacks a separator, an existing one of either kind is
    // kept, and an empty folder adds none.
    struct JOIN {
        const char* directory;
        const char* expected;
    } joins[] = {{"data\\", "data\\a.ps"}, {"data", "data\\a.ps"}, {"data/", "data/a.ps"}, {"", "a.ps"}};
    for (const JOIN& j : joins) {
        ASSERT_TRUE(fioJoinPath(j.directory, "a.ps", out));
        EXPECT_STREQ(out, j.expected) << j.directory;
    }

    struct EXT {
        const char* path;
        const char* extension;
        const char* expected;
    } exts[] = {
        {"lev.1\\map", "ps", "lev.1\\map.ps"},
        {"a.tga", ".dds", "a.dds"},
        {"a.tga", nullptr, "a"},
        {"a", nullptr, "a"},
        {"a", ".dds", "a.dds"},
    };
    for (const EXT& e : exts) {
        ASSERT_TRUE(fioSetExtension(e.path, e.extension, out));
        EXPECT_STREQ(out, e.expected) << e.path;
    }

    // The last argument decides about the name's own extension: true replaces ".old", false below
    // keeps it and gives "name.old.ps".
    ASSERT_TRUE(fioMakeFileName("dir", "name.old", ".ps", out, true));
    EXPECT_STREQ(out, "dir\\name.ps");
    ASSERT_TRUE(fioMakeFileName(nullptr, "name.old", "ps", out, false));
    EXPECT_STREQ(out, "name.old.ps");

    dsSTRING s;
    fioSetExtensionString(s, dsSTRING("lev.1\\map"), "ps");
    EXPECT_STREQ(s.CStr(), "lev.1\\map.ps");
    fioSetExtensionString(s, dsSTRING(".tga"), nullptr);
    EXPECT_TRUE(s.IsSharedEmpty());
    fioMakeFileNameString(s, dsSTRING(""), dsSTRING("a.tga"), dsSTRING(""), true);
    EXPECT_STREQ(s.CStr(), "a");
    fioMakeFileNameString(s, dsSTRING("d"), dsSTRING("a"), dsSTRING("ps"), false);
    EXPECT_STREQ(s.CStr(), "d\\a.ps");
}

TEST(FileNames, OverLongResultsAreRefusedNotCut)
{
    std::string name(fioMAX_PATH - 3, 'n');
    char out[fioMAX_PATH];
    EXPECT_TRUE(fioSetExtension(name.c_str(), "p", out));   // 257 + ".p" = 259 fits
    // 257 characters and ".ps" make 260, which leaves no room for the terminator. The output is
    // emptied, unlike fioAppendRelative below, which keeps its base on failure.
    EXPECT_FALSE(fioSetExtension(name.c_str(), "ps", out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(fioJoinPath("dir", name.c_str(), out));
    EXPECT_FALSE(fioCopyPath(out, std::string(fioMAX_PATH, 'x').c_str()));
    EXPECT_TRUE(fioCopyPath(out, std::string(fioMAX_PATH - 1, 'x').c_str()));

    char base[fioMAX_PATH] = "base";
    EXPECT_FALSE(fioAppendRelative(base, ("./" + name).c_str()));
    EXPECT_STREQ(base, "base");   // unchanged

    // The string forms have no limit.
    dsSTRING s;
    fioSetExtensionString(s, dsSTRING(name.c_str()), "long_extension");
    // The dot and the 14 letters of the extension add 15, giving 272 characters, more than a path
    // buffer holds.
    EXPECT_EQ(s.Length(), static_cast<int>(name.size()) + 15);
}

TEST(FileNames, PrefixesAndConversions)
{
    // A prefix has to end at a separator, so "c:\game" does not cover "c:\gamedata", and a path is
    // not a prefix of itself.
    EXPECT_TRUE(fioIsPathPrefix("c:\\game\\data", "c:\\game"));
    EXPECT_TRUE(fioIsPathPrefix("c:\\game\\data", "c:\\game\\"));
    EXPECT_FALSE(fioIsPathPrefix("c:\\gamedata", "c:\\game"));
    EXPECT_FALSE(fioIsPathPrefix("c:\\game", "c:\\game"));
    EXPECT_STREQ(fioStripPathPrefix("c:\\game\\data", "c:\\game"), "data");
    EXPECT_STREQ(fioStripPathPrefix("c:\\gamedata", "c:\\game"), "c:\\gamedata");
    EXPECT_TRUE(fioHasDrive("c:x"));
    EXPECT_FALSE(fioHasDrive("c"));
    EXPECT_FALSE(fioHasDrive(""));

    char out[8];
    const char* src = "a/b/c";
    // With -1 the copy runs to the terminator, and the result points past it: five characters and
    // the terminator make 6.
    EXPECT_EQ(fioToBackslashes(src, out, -1), src + 6);
    EXPECT_STREQ(out, "a\\b\\c");
    const char* ten = "abcdefghij";
    // With a limit of 8, eight characters are consumed but seven are kept, since the last place in
    // the buffer goes to the terminator.
    EXPECT_EQ(fioToBackslashes(ten, out, 8), ten + 8);
    EXPECT_STREQ(out, "abcdefg");

    char base[fioMAX_PATH] = "root";
    ASSERT_TRUE(fioAppendRelative(base, ".\\x.ps"));
    EXPECT_STREQ(base, "root/x.ps");
    // Without a leading dot and separator the path is not relative to the base and replaces it
    // whole.
    ASSERT_TRUE(fioAppendRelative(base, "other"));
    EXPECT_STREQ(base, "other");
}

TEST(FileNames, RelativePathsResolveUnderTheExecutableFolder)
{
    char folder[fioMAX_PATH], out[fioMAX_PATH];
    ASSERT_TRUE(osGetExecutableFolder(folder, sizeof folder));
    ASSERT_TRUE(fioNormalizePath(out, "./data/a.ps"));
    // The folder is joined with nothing in between, so it must already end in a separator. A path
    // without "./" comes back unchanged below.
    EXPECT_EQ(std::string(out), std::string(folder) + "data/a.ps");
    EXPECT_EQ(std::string(out).find("//"), std::string::npos);
    ASSERT_TRUE(fioNormalizePath(out, "data/a.ps"));
    EXPECT_STREQ(out, "data/a.ps");
}
