/*
 * Builds an index over a small directory tree and looks files up by name within a folder. The
 * fixture makes a new tree under /tmp for each test and also keeps its path in the normalized form
 * that the index returns, from which the expected results are put together. Later tests rebuild
 * one index over nested directories to see which build wins.
 */
#include "engine/fio/fio_file_index.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileIndexTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvx_index_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tmp = pattern;
        // a.ps and b.ps each occur in two folders, so that a lookup has to choose, and top.ps lies
        // outside Data.
        for (const char* rel : {"Data/A.ps", "Data/Sub/b.ps", "Data/Sub/Deeper/a.ps", "Data/Other/b.ps", "top.ps"}) {
            fs::path p = fs::path(tmp) / rel;
            fs::create_directories(p.parent_path());
            std::ofstream(p) << "x";
        }
        low = fioFILE_INDEX::NormalizeDirectory(tmp.c_str()).CStr();
    }
    void TearDown() override { fs::remove_all(tmp); }
    std::string tmp;
    std::string low;   // tmp in the index's form
};

std::string FindInIndex(const fioFILE_INDEX& index, const char* name, const std::string& dir)
{
    return index.Find(name, dir.c_str()).CStr();
}

}   // namespace

TEST_F(FileIndexTest, NormalizedDirectoryForm)
{
    // Letters become lower case, a run of separators becomes one backslash and one backslash
    // closes the path. An empty path stays empty and gets no separator.
    struct CASE {
        const char* in;
        const char* out;
    } cases[] = {
        {"Data/Sub", "data\\sub\\"},
        {"data\\\\sub//", "data\\sub\\"},
        {"C:\\Game\\DATA", "c:\\game\\data\\"},
        {"", ""},
    };
    for (const CASE& c : cases)
        EXPECT_STREQ(fioFILE_INDEX::NormalizeDirectory(c.in).CStr(), c.out) << c.in;
}

TEST_F(FileIndexTest, FindsByNameWithinADirectory)
{
    fioFILE_INDEX index;
    ASSERT_TRUE(index.Build((tmp + "/Data").c_str()));
    EXPECT_EQ(index.GetFileCount(), 4);
    const std::string data = low + "data\\";
    // The folder is matched without regard to case and includes its subfolders. With several hits
    // the first path in order wins: b.ps below Data gives other\b.ps, since "other" sorts before
    // "sub".
    struct CASE {
        const char* name;
        std::string dir;
        std::string expected;
    } cases[] = {
        {"a.ps", tmp + "/DATA", data + "a.ps"},   // first in path order
        {"A.PS", tmp + "/data/sub", data + "sub\\deeper\\a.ps"},
        {"b.ps", tmp + "/Data/Sub", data + "sub\\b.ps"},
        {"b.ps", tmp + "/Data/Other/", data + "other\\b.ps"},
        {"b.ps", tmp + "/Data", data + "other\\b.ps"},
        {"b.ps", "", data + "other\\b.ps"},   // anywhere
        {"b.ps", tmp + "/Data/Su", ""},       // a name prefix is no folder
        {"top.ps", tmp, ""},                  // outside the index
        {"c.ps", tmp + "/Data", ""},
        {"", tmp, ""},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(FindInIndex(index, c.name, c.dir), c.expected) << c.name << " in " << c.dir;
}

TEST_F(FileIndexTest, OverlappingDirectoriesAreIndexedOnce)
{
    fioFILE_INDEX index;
    ASSERT_TRUE(index.Build((tmp + "/Data/Sub").c_str()));
    EXPECT_EQ(index.GetFileCount(), 2);
    ASSERT_TRUE(index.Build((tmp + "/data/sub/deeper").c_str()));   // inside: nothing changes
    EXPECT_EQ(index.GetFileCount(), 2);
    ASSERT_TRUE(index.Build(tmp.c_str()));   // around: replaces it
    // The five files of the whole tree, not 2 + 5: the files of the inner directory are not
    // counted twice.
    EXPECT_EQ(index.GetFileCount(), 5);
    EXPECT_EQ(FindInIndex(index, "top.ps", tmp), low + "top.ps");
    EXPECT_EQ(FindInIndex(index, "a.ps", tmp + "/data/sub"), low + "data\\sub\\deeper\\a.ps");

    EXPECT_FALSE(index.Build((tmp + "/top.ps").c_str()));
    EXPECT_FALSE(index.Build((tmp + "/missing").c_str()));
    EXPECT_FALSE(index.Build(""));
    index.Clear();
    EXPECT_EQ(index.GetFileCount(), 0);
    EXPECT_EQ(FindInIndex(index, "top.ps", ""), "");
}
