/*
 * Drives the copying of listed sound and package files into a cache directory on a scratch tree,
 * from the scan through the copy to the next start. A search list script names the masks, a saved
 * file list holds the source times of earlier copies, and Start compares those times with the
 * files on disk to decide what is still to be copied. The fixture changes the process's working
 * directory and the two global sound texts, so TearDown has to put them back.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/filelist/fnm_hdd_cache.h"
#include "engine/filelist/fnm_sound_paths.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

// A scratch working directory with a sound folder, a package folder and a
// cache directory.
class HddCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fnm_hdd_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
        std::filesystem::create_directories("cache");
        Write("snd/a.fsb", "aaaa");
        Write("snd/B.FSB", "bbbbbbbb");
        Write("snd/empty.fsb", "");
        Write("snd/en/speech.fsb", "ss");
        Write("paks/initial_x.q3dpak", "iii");
        Write("paks/lvl.q3dpak", "ll");
        Write("paks/notes.txt", "n");
        sndSoundPathText = "snd";
        sndSoundLocaleText = "en";
    }
    void TearDown() override
    {
        sndSoundPathText = dsSTRING();
        sndSoundLocaleText = dsSTRING();
        // Leave the tree before deleting it, or the process would be left in a directory that no
        // longer exists and later relative paths would fail.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_root);
    }

    static void Write(const std::string& path, const std::string& text)
    {
        // A bare name such as hdd_cache_mng.ps has no parent part, so there is no folder to create
        // for it.
        if (!std::filesystem::path(path).parent_path().empty())
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // a test asks for the file's size or time.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteSearchList()
    {
        Write("hdd_cache_mng.ps",
              "PC {\n search_list = [\n \"<sound_path>\\\\*.fsb\",\n \"<sound_path>/<sound_locale>/*.fsb\",\n"
              " \"paks/*.q3dpak\"\n ]\n}\n");
    }
    static const fnmHDD_RECORD* Job(const fnmHDD_CACHE& cache, const char* name)
    {
        for (const fnmHDD_RECORD& r : cache.GetJobs())
            if (r.fileName == name)
                return &r;
        return nullptr;
    }

    std::string m_root;
    std::filesystem::path m_previous;
};

}   // namespace

TEST_F(HddCache, BuiltInSearchTextHasNoPcSectionSoNothingIsCached)
{
    psLOADER loader;
    const psSECTION builtIn = loader.ParseText(dsSTRING(fnmHDD_CACHE::DefaultSearchText()), "", "", "");
    ASSERT_FALSE(builtIn.IsNull()) << loader.GetError().CStr();
    EXPECT_TRUE(builtIn.HasKey("X360"));
    EXPECT_EQ(builtIn.GetArray("PS3.search_list").Count(), 3);
    EXPECT_STREQ(builtIn.GetArray("X360.search_list").GetString(0, dsSTRING()).CStr(), "d:\\paks360\\*_stream.q3dpak");
    EXPECT_FALSE(builtIn.HasKey("PC"));
    const std::string text = fnmHDD_CACHE::DefaultSearchText();
    EXPECT_NE(text.back(), '\n');

    fnmHDD_CACHE cache;
    // No hdd_cache_mng.ps exists in this tree, so the built-in text applies; a start with nothing
    // to cache still succeeds and counts as scanned.
    EXPECT_TRUE(cache.Start(".", "cache"));
    EXPECT_EQ(cache.GetJobs().Count(), 0);
    EXPECT_EQ(cache.GetFlags(), fnmHDD_CACHE::FLAG_STARTED | fnmHDD_CACHE::FLAG_SCANNED);
    EXPECT_TRUE(cache.GetCachedPath("a.fsb").IsEmpty());
}

TEST_F(HddCache, RecordedTimeMakesACopyUpToDateAndAnyOtherTimeNeedsCopying)
{
    WriteSearchList();
    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime("snd/a.fsb", &time));
    dsVECTOR<fnmHDD_FILE_ENTRY> list;
    // The list keeps the 64-bit time as two signed halves: 0x100000002 would be stored as low 2
    // and high 1.
    fnmHDD_CACHE::SetFileTime(list, dsSTRING("a.fsb"), static_cast<int32_t>(time), static_cast<int32_t>(time >> 32));
    fnmHDD_CACHE::SetFileTime(list, dsSTRING("b.fsb"), 1, 2);   // a stale copy
    ASSERT_TRUE(fnmHDD_CACHE::SaveFileList("cache", list));
    Write("cache/b.fsb", "old");

    fnmHDD_CACHE cache;
    ASSERT_TRUE(cache.Start(".", "cache"));
    // No cache/a.fsb was ever written: the matching record alone makes the copy count as present.
    EXPECT_STREQ(cache.GetCachedPath("a.fsb").CStr(), "cache\\a.fsb");
    EXPECT_TRUE(cache.GetCachedPath("b.fsb").IsEmpty());
    EXPECT_TRUE(cache.GetCachedPath("A.FSB").IsEmpty());    // names are stored in lower case
    EXPECT_FALSE(std::filesystem::exists("cache/b.fsb"));   // the stale copy is deleted
    EXPECT_TRUE(cache.IsBusy());
    // b (8) + speech (2) + initial_x (3) + lvl (2); empty.fsb and notes.txt are left out.
    EXPECT_EQ(cache.GetBytesToCopy(), 15);
    // Five jobs for four files to copy, since the up-to-date a.fsb stays in the list and adds no
    // bytes.
    EXPECT_EQ(cache.GetJobs().Count(), 5);
    for (int i = 1; i < cache.GetJobs().Count(); ++i)
        EXPECT_LT(cache.GetJobs()[i - 1].fileName.Compare(cache.GetJobs()[i].fileName), 0);
    ASSERT_NE(Job(cache, "initial_x.q3dpak"), nullptr);
    EXPECT_EQ(Job(cache, "initial_x.q3dpak")->kind, fnmHDD_KIND_INITIAL_PACKAGE);
    EXPECT_EQ(Job(cache, "lvl.q3dpak")->kind, fnmHDD_KIND_PACKAGE);
    EXPECT_EQ(Job(cache, "speech.fsb")->kind, fnmHDD_KIND_WAVEBANK);
    EXPECT_STREQ(Job(cache, "b.fsb")->sourcePath.CStr(), "snd\\B.FSB");

    // A second scan does nothing.
    cache.Scan();
    EXPECT_EQ(cache.GetBytesToCopy(), 15);
}

TEST_F(HddCache, CopyingRecordsTheFilesSoTheNextStartFindsThemUpToDate)
{
    WriteSearchList();
    {
        // The block ends this cache's life before the next one starts, so the second can learn of
        // the copies only from what is on disk.
        fnmHDD_CACHE cache;
        ASSERT_TRUE(cache.Start(".", "cache"));
        EXPECT_EQ(cache.GetProgress(), 0);
        ASSERT_TRUE(cache.CopyPending());
        EXPECT_FALSE(cache.IsBusy());
        // With no earlier list all five files are copied: 4 + 8 + 2 + 3 + 2 bytes.
        EXPECT_EQ(cache.GetBytesCopied(), 19);
        EXPECT_STREQ(cache.GetCachedPath("b.fsb").CStr(), "cache\\b.fsb");
        EXPECT_EQ(Read("cache/b.fsb"), "bbbbbbbb");
        uint64_t source = 0, copy = 0;
        ASSERT_TRUE(osGetFileTime("snd/B.FSB", &source));
        ASSERT_TRUE(osGetFileTime("cache/b.fsb", &copy));
        EXPECT_EQ(copy, source);
    }
    fnmHDD_CACHE again;
    ASSERT_TRUE(again.Start(".", "cache"));
    EXPECT_FALSE(again.IsBusy());
    EXPECT_EQ(again.GetBytesToCopy(), 0);
    EXPECT_STREQ(again.GetCachedPath("speech.fsb").CStr(), "cache\\speech.fsb");

    // A changed source time makes the copy stale again.
    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime("snd/a.fsb", &time));
    // Only the time moves, the four bytes stay the same, and still the whole file is due again.
    ASSERT_TRUE(osSetFileTime("snd/a.fsb", time + 10000000));
    fnmHDD_CACHE changed;
    ASSERT_TRUE(changed.Start(".", "cache"));
    EXPECT_TRUE(changed.GetCachedPath("a.fsb").IsEmpty());
    EXPECT_EQ(changed.GetBytesToCopy(), 4);
}

TEST_F(HddCache, FileListTimesAreSetByExactNameAndBadListsReadEmpty)
{
    dsVECTOR<fnmHDD_FILE_ENTRY> list;
    fnmHDD_CACHE::SetFileTime(list, dsSTRING("a"), 1, 2);
    fnmHDD_CACHE::SetFileTime(list, dsSTRING("A"), 3, 4);
    // Same exact name as the first call, so that entry is overwritten in place and "A" keeps 3 and
    // 4: two entries, not three.
    fnmHDD_CACHE::SetFileTime(list, dsSTRING("a"), -5, 6);
    ASSERT_EQ(list.Count(), 2);
    ASSERT_TRUE(fnmHDD_CACHE::SaveFileList("cache", list));
    dsVECTOR<fnmHDD_FILE_ENTRY> back;
    fnmHDD_CACHE::LoadFileList("cache", back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_STREQ(back[0].fileName.CStr(), "a");
    EXPECT_EQ(back[0].low, -5);
    EXPECT_EQ(back[0].high, 6);

    Write("cache/fileList.ps", "fileList = [ { fileName = \"x\" ");
    dsVECTOR<fnmHDD_FILE_ENTRY> broken;
    fnmHDD_CACHE::LoadFileList("cache", broken);
    EXPECT_EQ(broken.Count(), 0);
    fnmHDD_CACHE::LoadFileList("nowhere", broken);
    EXPECT_EQ(broken.Count(), 0);
}

TEST_F(HddCache, CopyJobThatFailsToOpenHoldsNothing)
{
    fnmHDD_RECORD record;
    record.fileName = "missing.fsb";
    record.sourcePath = "snd\\missing.fsb";
    record.size = 4;
    // The source does not exist, though the record claims 4 bytes; after the failed open the job
    // must refuse to transfer instead of using a file it does not have.
    fnmHDD_COPY job(record);
    EXPECT_FALSE(job.Open(dsSTRING("cache")));
    EXPECT_FALSE(job.IsOpened());
    int32_t copied = 0;
    EXPECT_FALSE(job.Transfer(&copied));
}
