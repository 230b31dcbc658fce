#include "engine/os/os_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/os/os_heap.h"
#include "tests/support/file_size_limit.h"

namespace {

// Runs each test in a fresh temporary working directory.
class OsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvx_osfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(oldDir.c_str()), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    static void Put(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool IsDir(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    std::string dir, oldDir;
};

}   // namespace

TEST_F(OsFileTest, OpenModes)
{
    EXPECT_EQ(osOpenFile("missing.bin", osFILE_READ), nullptr);
    EXPECT_FALSE(osFileExists("missing.bin"));

    // Writing alone is no open: a file written afresh is a replacement.
    EXPECT_EQ(osOpenFile("missing.bin", osFILE_WRITE), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(osFileExists("missing.bin"));
    osREPLACEMENT r = osBeginReplace("missing.bin", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(osWriteFile(osGetReplaceFile(r), "hello", 5), 5);
    EXPECT_FALSE(osFileExists("missing.bin"));   // not before the commit
    ASSERT_TRUE(osCommitReplace(r));
    EXPECT_EQ(Get("missing.bin"), "hello");
    osFILE_HANDLE h;

    // Append positions at the end of an existing file and creates a missing one.
    h = osOpenFile("missing.bin", osFILE_APPEND);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(osSeekFile(h, 1, 0), 5);
    EXPECT_EQ(osWriteFile(h, "!", 1), 1);
    osCloseFile(h);
    EXPECT_EQ(Get("missing.bin"), "hello!");
    h = osOpenFile("new.bin", osFILE_APPEND);
    ASSERT_NE(h, nullptr);
    osCloseFile(h);
    EXPECT_TRUE(osFileExists("new.bin"));

    // Read and write keeps the bytes.
    h = osOpenFile("missing.bin", osFILE_READ | osFILE_WRITE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(osGetFileSize(h), 6);
    char buf[8] = {};
    EXPECT_EQ(osReadFile(h, buf, 8), 6);
    EXPECT_STREQ(buf, "hello!");
    EXPECT_TRUE(osSetFileSize(h, 2));
    osCloseFile(h);
    EXPECT_EQ(Get("missing.bin"), "he");
    // A replacement given up leaves the old file and no temporary.
    r = osBeginReplace("missing.bin", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(osWriteFile(osGetReplaceFile(r), "lost", 4), 4);
    osAbandonReplace(r);
    EXPECT_EQ(Get("missing.bin"), "he");
    osFIND_DATA e;
    intptr_t f = osFindFirst(".", &e);
    int entries = 0;
    for (bool more = f != -1; more; more = osFindNext(f, &e))
        entries++;
    osFindClose(f);
    EXPECT_EQ(entries, 2);   // missing.bin, new.bin

    // Folders never open as files; no mode opens nothing.
    mkdir("folder", 0777);
    EXPECT_EQ(osOpenFile("folder", osFILE_READ), nullptr);
    EXPECT_EQ(osOpenFile("missing.bin", 0x80), nullptr);
}

TEST_F(OsFileTest, CreateFoldersOnOpenAndDirectoryPaths)
{
    EXPECT_EQ(osOpenFile("a\\b\\c.bin", osFILE_APPEND), nullptr);
    osFILE_HANDLE h = osOpenFile("a\\b\\c.bin", osFILE_APPEND | osFILE_CREATE_FOLDERS);
    ASSERT_NE(h, nullptr);
    osCloseFile(h);
    EXPECT_TRUE(IsDir("a/b"));
    EXPECT_TRUE(osFileExists("a/b/c.bin"));
    // A replacement makes the folders of its file too.
    EXPECT_EQ(osBeginReplace("r\\s\\t.bin", 0), nullptr);
    osREPLACEMENT r = osBeginReplace("r\\s\\t.bin", osFILE_CREATE_FOLDERS);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(osCommitReplace(r));
    EXPECT_TRUE(osFileExists("r/s/t.bin"));

    mkdir("one", 0777);
    EXPECT_TRUE(osCreateDirectoryPath("one\\two\\three"));
    EXPECT_TRUE(IsDir("one/two/three"));
    EXPECT_TRUE(osCreateDirectoryPath("one/two/three/"));   // already there
    EXPECT_TRUE(osCreateDirectoryPathW(u"w1/w2"));
    EXPECT_TRUE(IsDir("w1/w2"));
    EXPECT_FALSE(osCreateDirectoryPath(""));
    EXPECT_FALSE(osCreateDirectoryPath("a/b/c.bin/d"));   // a file is in the way
    EXPECT_TRUE(osCreateDirectoryPath((dir + "/abs/x").c_str()));
    EXPECT_TRUE(IsDir("abs/x"));
}

TEST_F(OsFileTest, EnginePathsResolveWhateverTheCase)
{
    mkdir("Data", 0777);
    mkdir("Data/Sub", 0777);
    Put("Data/Sub/A.ps", "found");

    osFILE_HANDLE h = osOpenFile("data\\sub\\a.PS", osFILE_READ);
    ASSERT_NE(h, nullptr);
    char buf[8] = {};
    EXPECT_EQ(osReadFile(h, buf, 8), 5);
    EXPECT_STREQ(buf, "found");
    osCloseFile(h);
    EXPECT_TRUE(osFileExists("DATA/SUB/a.ps"));

    // A new file goes into the existing folder, not a second one.
    osREPLACEMENT r = osBeginReplace("DATA\\sub\\New\\b.ps", osFILE_CREATE_FOLDERS);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(osCommitReplace(r));
    EXPECT_TRUE(osFileExists("Data/Sub/New/b.ps"));
    EXPECT_FALSE(IsDir("DATA"));

    // An exact name wins over another case.
    Put("Data/Sub/a.ps", "exact");
    EXPECT_EQ(osGetFileSizeByName("Data\\Sub\\a.ps"), 5);
    char out[64];
    ASSERT_TRUE(osResolvePath("data\\Sub\\a.ps", out, sizeof out));
    EXPECT_STREQ(out, "Data/Sub/a.ps");
    EXPECT_FALSE(osResolvePath("data\\Sub\\a.ps", out, 10));
}

TEST_F(OsFileTest, CaselessLookupsSeeAFolderChangeAfterItWasRead)
{
    // A folder whose change time lies in the past has its listing kept by
    // the first caseless lookup; an entry made later, or the folder made
    // anew in its place with the same old time, is still found.
    const auto settle = [](const char* folder) {
        struct timespec old[2] = {};
        clock_gettime(CLOCK_REALTIME, &old[0]);
        old[0].tv_sec -= 60;
        old[1] = old[0];
        return utimensat(AT_FDCWD, folder, old, 0) == 0;
    };
    char out[64];
    mkdir("Old", 0777);
    Put("Old/First.txt", "1");
    ASSERT_TRUE(settle("Old"));
    ASSERT_TRUE(osResolvePath("old/first.txt", out, sizeof out));
    EXPECT_STREQ(out, "Old/First.txt");

    Put("Old/Second.txt", "2");
    ASSERT_TRUE(osResolvePath("old/SECOND.txt", out, sizeof out));
    EXPECT_STREQ(out, "Old/Second.txt");

    ASSERT_TRUE(settle("Old"));
    ASSERT_TRUE(osResolvePath("old/first.txt", out, sizeof out));
    ASSERT_EQ(unlink("Old/First.txt"), 0);
    ASSERT_EQ(unlink("Old/Second.txt"), 0);
    ASSERT_EQ(rmdir("Old"), 0);
    mkdir("Old", 0777);
    Put("Old/Third.txt", "3");
    ASSERT_TRUE(settle("Old"));
    ASSERT_TRUE(osResolvePath("old/third.TXT", out, sizeof out));
    EXPECT_STREQ(out, "Old/Third.txt");
    ASSERT_TRUE(osResolvePath("old/first.txt", out, sizeof out));
    EXPECT_STREQ(out, "Old/first.txt");   // gone: the rest stays as given
}

TEST_F(OsFileTest, OverLongPathsFail)
{
    std::string longName(osMAX_PATH + 10, 'x');
    EXPECT_EQ(osOpenFile(longName.c_str(), osFILE_APPEND | osFILE_CREATE_FOLDERS), nullptr);
    EXPECT_EQ(osBeginReplace(longName.c_str(), osFILE_CREATE_FOLDERS), nullptr);
    EXPECT_FALSE(osCreateDirectoryPath(longName.c_str()));
    osFILE_INFO info;
    Put("f", "1");
    EXPECT_FALSE(osGetFileInfo("f", &info, longName.c_str()));
}

TEST_F(OsFileTest, InfoTimesAndListing)
{
    mkdir("d", 0777);
    Put("d/one.txt", "123");
    Put("d/two.txt", "");
    mkdir("d/sub", 0777);

    osFILE_INFO info = {};
    ASSERT_TRUE(osGetFileInfo("one.txt", &info, "d"));
    EXPECT_EQ(info.size, 3);
    ASSERT_TRUE(osGetFileInfo("d\\one.txt", &info, nullptr));
    EXPECT_FALSE(osGetFileInfo("none.txt", &info, "d\\"));

    // 100-ns units since 1601: 2000-01-01 is 125911584000000000.
    const uint64_t y2000 = 125911584000000000ULL;
    ASSERT_TRUE(osSetFileTime("d/one.txt", y2000));
    uint64_t t = 0;
    ASSERT_TRUE(osGetFileTime("d/one.txt", &t));
    EXPECT_EQ(t, y2000);
    EXPECT_TRUE(osFileIsNewer("d/two.txt", "d/one.txt"));
    EXPECT_FALSE(osFileIsNewer("d/one.txt", "d/two.txt"));
    EXPECT_FALSE(osFileIsNewer("d/one.txt", "nothing"));
    // Within one second the nanoseconds decide.
    ASSERT_TRUE(osSetFileTime("d/two.txt", y2000 + 5));
    EXPECT_TRUE(osFileIsNewer("d/two.txt", "d/one.txt"));
    EXPECT_FALSE(osFileIsNewer("d/one.txt", "d/two.txt"));
    ASSERT_TRUE(osSetFileTime("d/two.txt", y2000));
    EXPECT_FALSE(osFileIsNewer("d/two.txt", "d/one.txt"));

    std::set<std::string> files, folders;
    osFIND_DATA e;
    intptr_t f = osFindFirst("D", &e);
    ASSERT_NE(f, -1);
    do
        (osFindIsDirectory(&e) ? folders : files).insert(osFindGetName(&e));
    while (osFindNext(f, &e));
    osFindClose(f);
    EXPECT_EQ(files, (std::set<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(folders, (std::set<std::string>{"sub"}));
    EXPECT_EQ(osFindFirst("d/sub", &e), -1);
    EXPECT_EQ(osFindFirst("nowhere", &e), -1);

    EXPECT_EQ(osGetFileAttributes("d/sub"), osATTR_DIRECTORY);
    EXPECT_EQ(osGetFileAttributes("d/one.txt"), osATTR_NORMAL);
    EXPECT_EQ(osGetFileAttributes("d/none"), osATTR_INVALID);
    EXPECT_TRUE(osDeleteFile("d/two.txt"));
    EXPECT_FALSE(osDeleteFile("d/two.txt"));
}

TEST_F(OsFileTest, WholeFiles)
{
    Put("z.bin", std::string("ab\0cd", 5));
    int32_t size = -1;
    char* bytes = osReadWholeFileBytes(u"z.bin", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(bytes, 5), std::string("ab\0cd", 5));
    EXPECT_EQ(bytes[5], 0);
    dsFree(bytes);
    EXPECT_EQ(osReadWholeFileBytes(u"none.bin", &size), nullptr);
    EXPECT_EQ(size, 0);

    ASSERT_TRUE(osWriteWholeFile(u"w.bin", "new", 3));
    EXPECT_EQ(Get("w.bin"), "new");
    EXPECT_FALSE(osWriteWholeFile(u"nofolder/w.bin", "x", 1));
}

// A write cut short by the file-size limit reports failure and leaves the
// old file whole, with no temporary file behind.
TEST_F(OsFileTest, WholeFileShortWriteKeepsOldFile)
{
    Put("save.bin", "old contents");
    const std::string big(100, 'n');
    EXPECT_FALSE(tvxtest::WithFileSizeLimit(16, [&] { return osWriteWholeFile(u"save.bin", big.data(), 100); }));
    EXPECT_EQ(Get("save.bin"), "old contents");
    osFIND_DATA e;
    intptr_t f = osFindFirst(".", &e);
    ASSERT_NE(f, -1);
    int count = 1;
    while (osFindNext(f, &e))
        count++;
    osFindClose(f);
    EXPECT_EQ(count, 1);
}

// A new file is made only where nothing is: a file, a link that leads
// nowhere and a link to a file all stay as they were. A write cut short
// leaves nothing behind.
TEST_F(OsFileTest, NewFileIsNeverWrittenOverAnythingNorThroughALink)
{
    Put("taken.bin", "old");
    ASSERT_EQ(symlink("nowhere.bin", "dangling.bin"), 0);
    ASSERT_EQ(symlink("taken.bin", "linked.bin"), 0);
    for (const char16_t* name : {u"taken.bin", u"dangling.bin", u"linked.bin"}) {
        errno = 0;
        EXPECT_FALSE(osWriteNewFile(name, "new", 3));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(Get("taken.bin"), "old");
    EXPECT_FALSE(osFileExists("nowhere.bin"));
    EXPECT_TRUE(osIsLink("dangling.bin"));
    EXPECT_TRUE(osIsLink("linked.bin"));
    EXPECT_FALSE(osIsLink("taken.bin"));
    EXPECT_FALSE(osIsLink("none.bin"));

    ASSERT_TRUE(osWriteNewFile(u"made.bin", "new", 3));
    EXPECT_EQ(Get("made.bin"), "new");

    const std::string big(100, 'n');
    EXPECT_FALSE(tvxtest::WithFileSizeLimit(16, [&] { return osWriteNewFile(u"cut.bin", big.data(), 100); }));
    EXPECT_FALSE(osFileExists("cut.bin"));

    // A link planted while the bytes are written is not replaced at the commit.
    osREPLACEMENT r = osBeginReplace("late.bin", osFILE_NEW_ONLY);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(osWriteFile(osGetReplaceFile(r), "new", 3), 3);
    ASSERT_EQ(symlink("taken.bin", "late.bin"), 0);
    errno = 0;
    EXPECT_FALSE(osCommitReplace(r));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(osIsLink("late.bin"));
    EXPECT_EQ(Get("taken.bin"), "old");
}

TEST_F(OsFileTest, OverlappedRequests)
{
    Put("p.bin", "0123456789");
    osFILE_HANDLE h = osOpenFileOverlapped("p.bin", osFILE_READ);
    ASSERT_NE(h, nullptr);
    osOVERLAPPED_REQUEST r = {};
    r.event = osCreateEvent(true, false);
    char buf[16] = {};
    int32_t n = 0;
    ASSERT_TRUE(osStartRead(h, buf, 4, 4, &r));
    ASSERT_TRUE(osWaitRequest(h, &r, &n));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "4567");

    // At the end of the file the read completes at once with the event set.
    ASSERT_TRUE(osStartRead(h, buf, 10, 8, &r));
    EXPECT_EQ(r.completed, 1);
    EXPECT_EQ(osWaitForObject(r.event, 0), 0);
    ASSERT_TRUE(osPollRequest(h, &r, &n));
    EXPECT_EQ(n, 0);
    osCloseFile(h);
    osCloseHandle(r.event);
    EXPECT_EQ(osOpenFileOverlapped("none.bin", osFILE_READ), nullptr);
}

TEST(OsTextConversion, Utf8AndWide)
{
    // "aé€𝄞": 1 + 2 + 3 + 4 bytes, 1 + 1 + 1 + 2 wide characters.
    const char* utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    char16_t wide[6];
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_FALSE(osUtf8ToWide(utf8, wide, 5));   // one character too short
    for (char16_t c : wide)
        EXPECT_EQ(c, u'#');
    ASSERT_TRUE(osUtf8ToWide(utf8, wide, 6));
    EXPECT_EQ(std::u16string(wide), std::u16string(u"a\u00E9\u20AC\U0001D11E"));

    char back[11];
    memset(back, '#', sizeof back);
    EXPECT_FALSE(osWideToUtf8(wide, back, 10));
    EXPECT_EQ(back[0], '#');
    ASSERT_TRUE(osWideToUtf8(wide, back, 11));
    EXPECT_STREQ(back, utf8);

    // Malformed input becomes U+FFFD rather than being dropped or overread.
    ASSERT_TRUE(osUtf8ToWide("x\xC3", wide, 6));
    EXPECT_EQ(std::u16string(wide), u"x\uFFFD");
    const char16_t lone[] = {0xD800, u'y', 0};
    ASSERT_TRUE(osWideToUtf8(lone, back, 11));
    EXPECT_STREQ(back, "\xEF\xBF\xBDy");
}

// Reading a file whole reads regular files only: a FIFO, a device or a
// folder in its place is refused at once with its reason (a FIFO would
// otherwise wait for a writer, /dev/zero never end or read as empty).
TEST_F(OsFileTest, WholeFileReadRefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
    ASSERT_EQ(symlink("/dev/null", "null"), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    Put("real.cfg", "text");
    ASSERT_EQ(symlink("real.cfg", "link"), 0);
    struct CASE {
        const char16_t* name;
        int error;   // 0: read
    };
    const CASE cases[] = {
        {u"fifo", osERROR_NOT_REGULAR}, {u"zero", osERROR_NOT_REGULAR},
        {u"null", osERROR_NOT_REGULAR}, {u"folder", EISDIR},
        {u"missing", ENOENT},           {u"link", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        int error = -1;
        int32_t size = -1;
        char* bytes = osReadWholeFileBytes(c.name, &size, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bytes != nullptr, c.error == 0);
        if (bytes) {
            EXPECT_EQ(std::string(bytes, size), "text");
        }
        dsFree(bytes);
        // Plain opens refuse the same way.
        osFILE_HANDLE h = osOpenFileW(c.name, osFILE_READ);
        EXPECT_EQ(h != nullptr, c.error == 0);
        osCloseFile(h);
    }
    EXPECT_STREQ(osErrorText(osERROR_NOT_REGULAR), "not a regular file");
    EXPECT_STREQ(osErrorText(EACCES), strerror(EACCES));
}

// A whole-file write through a symbolic link replaces the file the link
// leads to and keeps the link; a device, FIFO or folder at the end of the
// road is refused and left as it was.
TEST_F(OsFileTest, WholeFileWriteFollowsLinksAndRefusesWhatIsNotAFile)
{
    ASSERT_EQ(mkdir("real", 0700), 0);
    Put("real/target.cfg", "old");
    ASSERT_EQ(symlink("real/target.cfg", "direct"), 0);
    ASSERT_EQ(symlink("direct", "chain"), 0);              // a link to a link
    ASSERT_EQ(symlink("real/later.cfg", "dangling"), 0);   // target not made yet
    ASSERT_EQ(symlink("/dev/null", "device"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(symlink("real", "folder"), 0);
    struct CASE {
        const char16_t* name;
        const char* target;   // file that receives the bytes; null: refused
    };
    const CASE cases[] = {
        {u"direct", "real/target.cfg"},
        {u"chain", "real/target.cfg"},
        {u"dangling", "real/later.cfg"},
        {u"device", nullptr},
        {u"fifo", nullptr},
        {u"folder", nullptr},
    };
    for (const CASE& c : cases) {
        const std::string name(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        SCOPED_TRACE(name);
        struct stat before;
        ASSERT_EQ(lstat(name.c_str(), &before), 0);
        const bool written = osWriteWholeFile(c.name, name.data(), static_cast<int32_t>(name.size()));
        EXPECT_EQ(written, c.target != nullptr);
        struct stat after;
        ASSERT_EQ(lstat(name.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);   // a link stays a link, a FIFO a FIFO
        if (c.target) {
            EXPECT_EQ(Get(c.target), name);
        }
    }
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    // No temporary is left anywhere.
    for (const char* folder : {".", "real"}) {
        osFIND_DATA e;
        intptr_t f = osFindFirst(folder, &e);
        for (bool more = f != -1; more; more = osFindNext(f, &e))
            EXPECT_EQ(strstr(e.name, ".tmp"), nullptr) << e.name;
        osFindClose(f);
    }
}

// Where the file system offers unnamed files, a replacement's temporary
// has no name until the commit: a writer killed before it leaves nothing
// in the folder. Committed, only the target is there; abandoned, nothing.
TEST_F(OsFileTest, AReplacementBeingWrittenHasNoName)
{
    const int probe = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "no unnamed files here";
    close(probe);
    const auto names = [] {
        std::set<std::string> found;
        DIR* folder = opendir(".");
        while (const dirent* e = folder ? readdir(folder) : nullptr)
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                found.insert(e->d_name);
        if (folder)
            closedir(folder);
        return found;
    };
    Put("out.bin", "old");
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        osREPLACEMENT r = osBeginReplace("out.bin", 0);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(osWriteFile(osGetReplaceFile(r), "new bytes", 9), 9);
        EXPECT_EQ(names(), std::set<std::string>{"out.bin"});
        if (commit)
            EXPECT_TRUE(osCommitReplace(r));
        else
            osAbandonReplace(r);
        EXPECT_EQ(names(), std::set<std::string>{"out.bin"});
        EXPECT_EQ(Get("out.bin"), commit ? "new bytes" : "old");
    }
    // A new file only where nothing is, a link included.
    ASSERT_EQ(symlink("nowhere", "taken"), 0);
    EXPECT_FALSE(osWriteNewFile(u"taken", "x", 1));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(osWriteNewFile(u"fresh", "x", 1));
    EXPECT_EQ(names(), (std::set<std::string>{"fresh", "out.bin", "taken"}));
}

// Where the temporaries have names, the next write of a file removes the
// stale ones an interrupted write of that same file left, and no other.
TEST_F(OsFileTest, NamedTemporariesLeftByAnInterruptedWriteGoAtTheNextWrite)
{
    osUseUnnamedTemporaries(false);
    for (const char* name : {"out.bin.tmpAb12Cd", "out.bin.tmpZz99zz", "out.bin.bad.tmpAb12Cd", "other.tmpAb12Cd"})
        Put(name, "stale");
    Put("out.bin.tmpBusy12", "x");   // another writer's, locked
    const int busy = open("out.bin.tmpBusy12", O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    const bool written = osWriteWholeFile("out.bin", "new", 3);
    osUseUnnamedTemporaries(true);
    close(busy);
    EXPECT_TRUE(written);
    EXPECT_EQ(Get("out.bin"), "new");
    for (const char* gone : {"out.bin.tmpAb12Cd", "out.bin.tmpZz99zz"})
        EXPECT_NE(access(gone, F_OK), 0) << gone;
    for (const char* kept : {"out.bin.bad.tmpAb12Cd", "other.tmpAb12Cd", "out.bin.tmpBusy12"})
        EXPECT_EQ(access(kept, F_OK), 0) << kept;
}

// The temporaries an interrupted whole-file write leaves ("NAME.tmpXXXXXX")
// are removed by name; nothing else is.
TEST_F(OsFileTest, StaleTemporariesOfOneNameAreRemoved)
{
    struct CASE {
        const char* name;
        bool removed;
    };
    const CASE cases[] = {
        {"game_local.cfg.tmpAb12Cd", true},  {"game_local.cfg.bad.1.tmpXyZ123", true},   // a kept copy's temporary
        {"game_local.cfg", false},           {"game_local.cfg.bad", false},
        {"game_local.cfg.tmp", false},       {"game_local.cfg.tmpAb12C", false},   // five characters
        {"game_local.cfg.tmpAb12C!", false}, {"other.cfg.tmpAb12Cd", false},
    };
    for (const CASE& c : cases)
        Put(c.name, "x");
    ASSERT_EQ(mkdir("game_local.cfg.tmpFolder", 0700), 0);   // not a file: kept
    ASSERT_EQ(symlink("game_local.cfg", "game_local.cfg.tmpLink12"), 0);
    // One being written by another process holds its lock and stays.
    Put("game_local.cfg.tmpBusy12", "x");
    const int busy = open("game_local.cfg.tmpBusy12", O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);
    EXPECT_EQ(osRemoveStaleTemporaries(dir.c_str(), "game_local.cfg"), 2);
    EXPECT_EQ(access("game_local.cfg.tmpBusy12", F_OK), 0);
    close(busy);
    for (const CASE& c : cases)
        EXPECT_EQ(access(c.name, F_OK) != 0, c.removed) << c.name;
    EXPECT_TRUE(IsDir("game_local.cfg.tmpFolder"));
    EXPECT_EQ(osRemoveStaleTemporaries(dir.c_str(), ""), 0);
    EXPECT_EQ(osRemoveStaleTemporaries("no/such/folder", "game_local.cfg"), 0);
}
