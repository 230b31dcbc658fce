/*
 * Checks how a folder and a name are joined into a fixed buffer, and how a found entry's size and
 * time are read and compared. The entries are built by hand and hold only a name, so the folder
 * has to reach each call as a separate argument. The second test sets the modification times of
 * its files itself, which makes the comparison independent of the clock.
 */
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/fio/fio_entry.h"

namespace {

void PutWithTime(const std::string& path, const std::string& bytes, time_t modified)
{
    std::ofstream(path, std::ios::binary) << bytes;
    struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

osFIND_DATA Entry(const char* name)
{
    osFIND_DATA e = {};
    std::strncpy(e.name, name, sizeof e.name - 1);
    return e;
}

}   // namespace

TEST(fioEntry, JoinAlwaysAddsTheSeparator)
{
    char out[16];
    EXPECT_TRUE(fioJoinDirName("dir", "a.ps", out, sizeof out));
    EXPECT_STREQ(out, "dir\\a.ps");
    EXPECT_TRUE(fioJoinDirName("dir\\", "a", out, sizeof out));
    EXPECT_STREQ(out, "dir\\\\a");
    // The folder has 16 characters, so with separator, name and closing zero 22 bytes are needed
    // and 16 are there. The join fails and leaves an empty string, not a cut path.
    EXPECT_FALSE(fioJoinDirName("a_long_directory", "name", out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(fioEntry, InfoAndNewerThroughTheFolders)
{
    char pattern[] = "/tmp/tvx_fioentry_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(mkdir((dir + "/new").c_str(), 0755), 0);
    PutWithTime(dir + "/old.bin", "12345", 1000000);
    PutWithTime(dir + "/new/x.bin", "1", 2000000);

    const osFIND_DATA oldEntry = Entry("old.bin");
    const osFIND_DATA newEntry = Entry("x.bin");
    osFILE_INFO info;
    EXPECT_TRUE(fioGetEntryInfo(&oldEntry, &info, dir.c_str()));
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.modifyTime, 1000000);

    // This folder mixes both separators, so the entry functions have to accept a backslash on this
    // system too.
    const std::string newDir = dir + "\\new";
    EXPECT_TRUE(fioIsEntryNewer(&newEntry, newDir.c_str(), &oldEntry, dir.c_str()));
    EXPECT_FALSE(fioIsEntryNewer(&oldEntry, dir.c_str(), &newEntry, newDir.c_str()));
    const osFIND_DATA missing = Entry("missing.bin");
    EXPECT_FALSE(fioIsEntryNewer(&missing, dir.c_str(), &oldEntry, dir.c_str()));
    EXPECT_FALSE(fioGetEntryInfo(&missing, &info, dir.c_str()));

    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}
