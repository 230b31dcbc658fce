// The collision statistics' file: its place in the user's cache folder
// (a level name never leads out of it), the round trip of the counts, and
// hostile files (bad lines, NUL bytes, huge, truncated) read as zeros or
// as what is good in them, with a line on the error output.
#include "engine/physkit/cdt_stat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/cache_home.h"
#include "tests/support/error_capture.h"

namespace {

class CdtStat : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_stat.BindLevelName(nullptr);
        m_stat.SetCounts(cdtSTAT_COUNTS());
    }
    void Write(const std::string& bytes)
    {
        const std::string path = m_stat.GetCachePath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    tvxtest::CACHE_HOME m_cache{"cdt_stat"};
    cdtSTAT m_stat;
};

TEST_F(CdtStat, TheFileLivesInTheCacheFolderWhateverTheLevelName)
{
    const char* const names[] = {"levels/demo.lvl", "demo",        "../../../etc/passwd",
                                 "/abs/level.lvl",  "a\\b\\c.lvl", "we ird*name?.lvl"};
    std::string seen;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        m_stat.BindLevelName(name);
        const std::string path = m_stat.GetCachePath();
        ASSERT_EQ(path.rfind(m_cache.Folder() + "collision_stats/", 0), 0u) << path;
        const std::string file = path.substr(path.find_last_of('/') + 1);
        EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."),
                  std::string::npos)
            << file;
        EXPECT_NE(path, seen);
        seen = path;
    }
    // Two folders with one base name get two files.
    m_stat.BindLevelName("a/demo.lvl");
    const std::string first = m_stat.GetCachePath();
    m_stat.BindLevelName("b/demo.lvl");
    EXPECT_NE(m_stat.GetCachePath(), first);
    m_stat.BindLevelName("");
    EXPECT_EQ(m_stat.GetCachePath(), "");
    EXPECT_FALSE(m_stat.Save());
    EXPECT_FALSE(m_stat.Load());
}

TEST_F(CdtStat, CountsAreWrittenWhenToldAndReadBackForTheLevel)
{
    char name[] = "levels/demo.lvl";
    m_stat.BindLevelName(name);
    EXPECT_FALSE(m_stat.Load());   // no file yet
    EXPECT_EQ(m_stat.GetCounts(), cdtSTAT_COUNTS());
    m_stat.CountBuild(12, false);
    m_stat.CountBuild(14, true);
    EXPECT_EQ(m_stat.GetCounts(), (cdtSTAT_COUNTS{2, 1, 14}));
    ASSERT_TRUE(m_stat.Save());
    m_stat.SetCounts(cdtSTAT_COUNTS());
    ASSERT_TRUE(m_stat.Load());
    EXPECT_EQ(m_stat.GetCounts(), (cdtSTAT_COUNTS{2, 1, 14}));
    // The name's text is referenced: a later level is seen without a new
    // binding, and has its own (missing) file.
    std::snprintf(name, sizeof name, "levels/next.lvl");
    EXPECT_FALSE(m_stat.Load());
    EXPECT_EQ(m_stat.GetCounts(), cdtSTAT_COUNTS());
    // The count saturates instead of wrapping.
    m_stat.SetCounts(cdtSTAT_COUNTS{0x7fffffff, 0x7fffffff, 1});
    m_stat.CountBuild(-3, true);
    EXPECT_EQ(m_stat.GetCounts(), (cdtSTAT_COUNTS{0x7fffffff, 0x7fffffff, 0}));
}

TEST_F(CdtStat, HostileFilesGiveZerosOrTheirGoodLinesWithALine)
{
    m_stat.BindLevelName("levels/demo.lvl");
    const struct {
        const char* name;
        std::string bytes;
        cdtSTAT_COUNTS counts;
        bool complains;
    } cases[] = {
        {"whole", "builds = 3\ncacheBuilds = 2\nobjects = 40\n", {3, 2, 40}, false},
        {"crlf and blanks", "\r\n  builds=3\r\n\n", {3, 0, 0}, false},
        {"unknown key", "builds = 3\nsize = 9\n", {3, 0, 0}, true},
        {"negative", "builds = -1\nobjects = 4\n", {0, 0, 4}, true},
        {"too large", "builds = 2147483648\n", {0, 0, 0}, true},
        {"not a number", "builds = 3x\n", {0, 0, 0}, true},
        {"no equals", "builds 3\n", {0, 0, 0}, true},
        {"NUL bytes", std::string("builds = 3\nobj\0ects = 4\n", 24), {3, 0, 0}, true},
        {"truncated", "builds = 3\ncacheBui", {3, 0, 0}, true},
        {"huge", std::string(cdtSTAT_MAX_FILE + 1, '\n'), {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        tvxtest::ERROR_CAPTURE errors;
        m_stat.SetCounts(cdtSTAT_COUNTS{9, 9, 9});
        m_stat.Load();
        EXPECT_EQ(m_stat.GetCounts(), c.counts);
        std::string said;
        for (const std::string& line : tvxtest::ERROR_CAPTURE::Lines())
            said += line;
        EXPECT_EQ(said.find("collision statistics:") != std::string::npos, c.complains) << said;
    }
    // What Save writes reads back whole.
    const std::string text = cdtFormatStat(cdtSTAT_COUNTS{5, 4, 3});
    cdtSTAT_COUNTS parsed;
    EXPECT_TRUE(cdtParseStat(text.data(), text.size(), parsed, "text"));
    EXPECT_EQ(parsed, (cdtSTAT_COUNTS{5, 4, 3}));
}

}   // namespace
