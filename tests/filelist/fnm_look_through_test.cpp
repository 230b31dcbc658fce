/*
 * Walks a scratch tree with the directory lister and compares the paths it reports, written with
 * backslashes, against the files known to be there. Walk sorts the result by bytes, so '.' comes
 * before capitals and capitals before small letters in the expected lists. The last tests cover
 * deletion, which reaches only the files of its own walk, and a link that leads back up the tree.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/filelist/fnm_look_through.h"
#include "engine/os/os_file.h"

namespace {

// A scratch tree, made the working directory for the test so that walk
// paths are relative, as the engine's are.
class LookThrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fnm_walk_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
        for (const char* f : {"data/a.ps", "data/b.txt", "data/Upper.PS", "data/sub/c.ps", "data/sub/d.txt",
                              "data/sub/deep/e.bin", "data/.hidden/f.ps", "data/.profile", "data/x/y.ps", "top.ps"}) {
            if (!std::filesystem::path(f).parent_path().empty())
                std::filesystem::create_directories(std::filesystem::path(f).parent_path());
            std::ofstream(f) << "x";
        }
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_root);
    }

    static std::vector<std::string> Walk(const char* path, bool recurse, bool* result = nullptr)
    {
        fnmFILE_GET_LIST list;
        const bool ok = list.LookThrough(path, recurse);
        if (result)
            *result = ok;
        std::vector<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetItem(i).CStr());
        std::sort(out.begin(), out.end());   // the platform's listing order is not fixed
        return out;
    }

    std::string m_root;
    std::filesystem::path m_previous;
};

using LIST = std::vector<std::string>;

}   // namespace

TEST_F(LookThrough, MaskSelectsFilesOfTheTopDirectoryOnlyWithoutRecursion)
{
    EXPECT_EQ(Walk("data\\*.ps", false), (LIST{"data\\Upper.PS", "data\\a.ps"}));
    // b.txt passes the *.txt alternative but is dropped by the exclusion after the '~'; masks
    // ignore case, so *.PS takes a.ps too.
    EXPECT_EQ(Walk("data/*.PS|*.txt~b*", false), (LIST{"data\\Upper.PS", "data\\a.ps"}));
    EXPECT_EQ(Walk("data\\*.fsb", false), LIST{});
}

TEST_F(LookThrough, RecursionReportsEveryFileBelowTheTopWhateverTheMask)
{
    // The mask still applies in the top directory, where b.txt is missing, but not below it, where
    // d.txt and e.bin appear; the folder .hidden is not entered.
    EXPECT_EQ(Walk("data\\*.ps", true), (LIST{"data\\Upper.PS", "data\\a.ps", "data\\sub\\c.ps", "data\\sub\\d.txt",
                                              "data\\sub\\deep\\e.bin", "data\\x\\y.ps"}));
}

TEST_F(LookThrough, DirectoryWithoutMaskListsEveryFileIncludingDotFiles)
{
    EXPECT_EQ(Walk("data", false), (LIST{"data\\.profile", "data\\Upper.PS", "data\\a.ps", "data\\b.txt"}));
    EXPECT_EQ(Walk("data\\sub\\", false), (LIST{"data\\sub\\c.ps", "data\\sub\\d.txt"}));
}

TEST_F(LookThrough, PathIsCleanedUpBeforeListing)
{
    EXPECT_EQ(Walk("data/./x//*.ps", false), LIST{"data\\x\\y.ps"});
    EXPECT_EQ(Walk("data\\.\\x\\\\", false), LIST{"data\\x\\y.ps"});
}

// Results carry no directory part when the path had none.
TEST_F(LookThrough, BareMaskListsTheWorkingDirectory) { EXPECT_EQ(Walk("*.ps", false), LIST{"top.ps"}); }

TEST_F(LookThrough, EmptyPathFailsAndMissingDirectorySucceedsEmpty)
{
    bool ok = true;
    EXPECT_EQ(Walk("", true, &ok), LIST{});
    EXPECT_FALSE(ok);
    fnmFILE_GET_LIST list;
    EXPECT_FALSE(list.LookThrough(nullptr, false));
    // ok is false from the empty path above, so the true checked next can come only from this
    // call.
    EXPECT_EQ(Walk("nowhere\\*.ps", true, &ok), LIST{});
    EXPECT_TRUE(ok);
}

TEST_F(LookThrough, WalksAppendAndDeleteFilesRemovesOnlyWhatItsOwnWalkFound)
{
    fnmFILE_GET_LIST list;
    list.LookThrough("*.ps", false);
    const int before = list.GetCount();
    EXPECT_TRUE(list.DeleteFiles("data\\sub"));
    // The earlier walk left top.ps in the list; c.ps, d.txt and e.bin join it, so the count goes
    // from 1 to 4.
    EXPECT_EQ(list.GetCount(), before + 3);
    EXPECT_FALSE(osFileExists("data/sub/c.ps"));
    EXPECT_FALSE(osFileExists("data/sub/deep/e.bin"));
    // Listed by the earlier walk, not by this one.
    EXPECT_TRUE(osFileExists("top.ps"));
    EXPECT_TRUE(osFileExists("data/a.ps"));
}

TEST_F(LookThrough, DeleteFilesOfABareMaskDeletesNothing)
{
    fnmFILE_GET_LIST list;
    EXPECT_FALSE(list.DeleteFiles("*.ps"));
    EXPECT_FALSE(list.DeleteFiles(""));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(osFileExists("top.ps"));
}

TEST_F(LookThrough, LinkLoopsEndAtTheDepthBound)
{
    // The target is resolved from the link's own folder data/x, so loop leads to data, and
    // data/x/loop/x is data/x once more.
    std::filesystem::create_directory_symlink("..", "data/x/loop");
    fnmFILE_GET_LIST list;
    EXPECT_TRUE(list.LookThrough("data\\x", true));
    // y.ps once per level down to the bound, and no more.
    EXPECT_LE(list.GetCount(), fnmFILE_LOOK_THROUGH::MAX_DEPTH * 16);
    // data/x itself holds one file, so a count above 1 shows that the link was followed.
    EXPECT_GT(list.GetCount(), 1);
}
