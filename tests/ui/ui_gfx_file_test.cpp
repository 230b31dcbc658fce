// The movie kit's file access: the folders of the configuration, the
// search order of movies, the engine file the kit reads, and the
// translator over the string table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/fio/fio_system.h"
#include "engine/level/loc_localization.h"
#include "engine/ps/ap_config.h"
#include "engine/ui/ui_gfx_file.h"

using namespace ui_new;

namespace {

// Each test works on real files in a scratch folder of its own. Write puts files there, Opener
// points the movie, flash and video folders at its subfolders, and Found turns a lookup into the
// text of the file that was found. A test chooses the text of each file, so the text that comes
// back tells which candidate won the search.
class UiGfxFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::path(::testing::TempDir()) / (std::string("uifile_") + test->name());
        // Files left by a run that ended early would let a lookup find something this test never
        // wrote.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void Write(const std::string& file, const std::string& text) const
    {
        const std::filesystem::path path = m_folder / file;
        // An ofstream does not create folders, so a name such as "gfx/menu/main.gfx" needs its
        // parent made first.
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next lookup. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    // The slash at the end lets a file name be appended directly, as the font test does with
    // Folder("fonts") + "hud.ttf".
    std::string Folder(const char* sub) const { return (m_folder / sub).string() + "/"; }

    // An opener over m_folder/gfx, m_folder/swf and m_folder/video.
    QuarnGFxFileOpener Opener() const
    {
        GFX_FILE_FOLDERS folders;
        folders.movies = Folder("gfx").c_str();
        folders.flash = Folder("swf").c_str();
        folders.videos = Folder("video").c_str();
        return QuarnGFxFileOpener(folders);
    }

    // The text of what the opener finds for name; "-" when nothing.
    static std::string Found(QuarnGFxFileOpener& opener, const char* name)
    {
        std::vector<uint8_t> bytes;
        // Any result but OK becomes "-", so a missing file and a failed read look the same to the
        // tests.
        if (opener.Read(name, 1 << 20, bytes) != pltUI_OPEN_OK)
            return "-";
        return std::string(bytes.begin(), bytes.end());
    }

    std::filesystem::path m_folder;
};

}   // namespace

TEST_F(UiGfxFile, MoviesAreFoundGfxFirstEachWithThePlatformSuffixFirst)
{
    struct CASE {
        std::vector<const char*> files;   // each file's text is its name
        const char* request;
        const char* found;
    };
    // The first row asks for "hud_pc.swf" and expects "gfx/hud.gfx" although a file of exactly the
    // requested name lies in swf: the folder order outranks the name and the extension. A suffix
    // in the request, such as "_xenon", is dropped before the search. A ".png" is refused even
    // when the file exists.
    const CASE cases[] = {
        {{"gfx/hud.gfx", "swf/hud_pc.swf", "swf/hud.swf"}, "hud_pc.swf", "gfx/hud.gfx"},
        {{"gfx/hud_pc.gfx", "gfx/hud.gfx"}, "hud", "gfx/hud_pc.gfx"},
        {{"gfx/hud.gfx"}, "hud_xenon.gfx", "gfx/hud.gfx"},
        {{"gfx/hud.gfx"}, "hud_ps3", "gfx/hud.gfx"},
        {{"swf/hud_pc.swf", "swf/hud.swf"}, "hud.gfx", "swf/hud_pc.swf"},
        {{"swf/hud.swf"}, "hud.gfx", "swf/hud.swf"},
        {{"gfx/menu/main.gfx", "gfx/main.gfx"}, "menu/main.swf", "gfx/menu/main.gfx"},
        {{"gfx/menu/main.gfx"}, "menu\\main", "gfx/menu/main.gfx"},
        {{"gfx/hud.gfx"}, "hud.png", "-"},
        {{"gfx/hud.png"}, "hud.png", "-"},
        {{"gfx/other.gfx"}, "hud", "-"},
    };
    for (const CASE& c : cases) {
        // The folder is emptied for every row, since a file of the row before could answer this
        // request. Write creates it again.
        std::filesystem::remove_all(m_folder);
        for (const char* file : c.files)
            Write(file, file);
        QuarnGFxFileOpener opener = Opener();
        EXPECT_EQ(Found(opener, c.request), c.found) << c.request;
    }
}

TEST_F(UiGfxFile, FontsOpenByTheirNameOrBesideTheMoviesAndVideosFromTheVideoFolder)
{
    // The "fonts" folder is none of the three the opener knows. The full path therefore finds this
    // file, while the bare "hud.ttf" below finds nothing.
    Write("fonts/hud.ttf", "font");
    Write("gfx/sans.ttf", "beside");
    Write("gfx/menu/title.otf", "below");
    Write("video/intro.usm", "video");
    QuarnGFxFileOpener opener = Opener();
    EXPECT_EQ(Found(opener, (Folder("fonts") + "hud.ttf").c_str()), "font");
    EXPECT_EQ(Found(opener, "sans.ttf"), "beside");
    EXPECT_EQ(Found(opener, "menu/title.otf"), "below");
    EXPECT_EQ(Found(opener, "hud.ttf"), "-");
    EXPECT_EQ(Found(opener, "intro.usm"), "video");
}

TEST_F(UiGfxFile, AVideoHeldInMemoryBelowTheLimitIsReadFromThereElseFromDisk)
{
    // Records of the file system, by file name: "held" is in memory only,
    // "both" in memory and on disk; the limit is 8 bytes.
    static const char kSmall[] = "memory";         // 6 bytes
    // Being static, the arrays stay valid for as long as a record could point at them. The sizes
    // given to AddRecord leave out the closing null character.
    static const char kLarge[] = "memory large";   // 12 bytes
    Write("video/disk.usm", "on disk");
    Write("video/menu/both.usm", "on disk");
    Write("video/big.usm", "on disk");
    Write("video/Intro/Clip.usm", "on disk");
    fioSYSTEM& files = fioSYSTEM::Get();
    files.AddRecord("held.usm", kLarge, 12, 0, false);
    files.AddRecord("both.usm", kSmall, 6, 0, false);
    files.AddRecord("big.usm", kLarge, 12, 0, false);
    GFX_FILE_FOLDERS folders;
    folders.videos = Folder("video").c_str();
    // With a limit of 8, the 6 bytes of "both.usm" come from memory, while the 12 bytes of
    // "big.usm" are passed over for the file on disk.
    QuarnGFxFileOpener opener(folders, 8);
    struct CASE {
        const char* name;
        pltUI_OPEN_RESULT result;
        const char* disk;     // the disk file streamed, below m_folder
        const char* memory;   // the bytes decoded from memory
    };
    // "menu/both.usm" is answered by the record "both.usm", because records are matched without
    // the folder.
    const CASE cases[] = {
        {"disk.usm", pltUI_OPEN_OK, "video/disk.usm", nullptr},
        {"held.usm", pltUI_OPEN_OK, nullptr, kLarge},   // large, but nowhere else
        {"menu/both.usm", pltUI_OPEN_OK, nullptr, kSmall},
        {"big.usm", pltUI_OPEN_OK, "video/big.usm", nullptr},
        // The decoder is given the name on disk, not the one asked for.
        {"intro/clip.usm", pltUI_OPEN_OK, "video/Intro/Clip.usm", nullptr},
        {"missing.usm", pltUI_OPEN_MISSING, nullptr, nullptr},
        {"disk.gfx", pltUI_OPEN_MISSING, nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        pltUI_VIDEO_SOURCE source;
        // A leftover path must not survive: for a video from memory, or one that is missing, the
        // path has to come back empty.
        source.path = "stale";
        ASSERT_EQ(opener.OpenVideo(c.name, source), c.result);
        // Both sides are normalised because the opener may join folder and name with different
        // separators or redundant parts than the test does.
        if (c.disk)
            EXPECT_EQ(std::filesystem::path(source.path).lexically_normal(), (m_folder / c.disk).lexically_normal());
        else
            EXPECT_EQ(source.path, "");
        EXPECT_EQ(std::string(source.bytes.begin(), source.bytes.end()), c.memory ? c.memory : "");
    }
    // The file system object is shared by the whole process, so the records would otherwise be
    // found by later tests.
    for (const char* name : {"held.usm", "both.usm", "big.usm"})
        files.RemoveSource(name);
}

TEST(UiGfxFileFolders, TheVideoMemoryLimitIsReadInKibibytes)
{
    // Without a configuration, and also without the key, the limit is 1024 KiB, given in bytes as
    // 1048576.
    EXPECT_EQ(GFX_ReadVideoMemoryLimit(nullptr), 1024 * 1024);
    apCONFIG config;
    EXPECT_EQ(GFX_ReadVideoMemoryLimit(&config), 1024 * 1024);
    ASSERT_TRUE(config.SetInt("CONFIG.GFxVideoFileMemLimitKb", 64, false));
    // The key counts kibibytes and the result bytes: 64 becomes 65536. A negative value such as -5
    // ends at 0 instead of a negative limit.
    EXPECT_EQ(GFX_ReadVideoMemoryLimit(&config), 64 * 1024);
    ASSERT_TRUE(config.SetInt("CONFIG.GFxVideoFileMemLimitKb", -5, false));
    EXPECT_EQ(GFX_ReadVideoMemoryLimit(&config), 0);
}

TEST(UiGfxFileFolders, RelativeFoldersJoinTheWorkingFolder)
{
    struct CASE {
        const char* value;   // null: the key is missing
        const char* folder;
    };
    // A relative value is appended to the working folder as it stands, with its backslashes and
    // ".." untouched. A leading slash or a drive letter marks an absolute folder, which is kept
    // whole. A missing key yields the working folder itself.
    const CASE cases[] = {
        {"..\\prebuild\\swf\\", "/work/bin/..\\prebuild\\swf\\"},
        {"movies/", "/work/bin/movies/"},
        {"/data/movies/", "/data/movies/"},
        {"C:\\movies\\", "C:\\movies\\"},
        {nullptr, "/work/bin/"},
    };
    for (const CASE& c : cases) {
        // A fresh configuration for each row keeps the last one, which sets no key, from seeing
        // the values of the rows before.
        apCONFIG config;
        if (c.value) {
            ASSERT_TRUE(config.SetString("CONFIG.PathToGFX", c.value, false));
            ASSERT_TRUE(config.SetString("CONFIG.PathToSWF", c.value, false));
            ASSERT_TRUE(config.SetString("CONFIG.PathToUSM", c.value, false));
        }
        const GFX_FILE_FOLDERS folders = GFX_ReadFileFolders(&config, "/work/bin/");
        EXPECT_STREQ(folders.movies.CStr(), c.folder) << (c.value ? c.value : "(missing)");
        EXPECT_STREQ(folders.flash.CStr(), c.folder);
        EXPECT_STREQ(folders.videos.CStr(), c.folder);
    }
}

TEST_F(UiGfxFile, TheFileReadsWithinItsLengthAndSeeksFromEachOrigin)
{
    Write("gfx/data.gfx", "0123456789");
    QuarnGFxFileOpener opener = Opener();
    QuarnGFile* file = opener.Open("data");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsValid());
    EXPECT_EQ(file->GetLength(), 10);
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    struct CASE {
        int32_t offset;
        int32_t origin;
        int32_t position;   // -1: refused, the position stays
    };
    // The origins are 0 for the start, 1 for the current position and 2 for the end. From position
    // 4, left by the read above, +2 gives 6, -1 gives 5, and 3 before the end of 10 bytes gives 7.
    // Standing exactly at the end is allowed; one past it, one before the start, and the unknown
    // origin 3 are refused.
    const CASE cases[] = {{2, 1, 6}, {-1, 1, 5}, {-3, 2, 7},  {0, 2, 10},
                          {1, 0, 1}, {1, 2, -1}, {-1, 0, -1}, {0, 3, -1}};
    int32_t at = file->Tell();
    for (const CASE& c : cases) {
        EXPECT_EQ(file->Seek(c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
        // Only an accepted seek moves the expected position, so Tell after a refused one must
        // repeat the old value.
        if (c.position >= 0)
            at = c.position;
        EXPECT_EQ(file->Tell(), at);
    }
    file->Seek(7, 0);
    EXPECT_EQ(file->BytesAvailable(), 3);
    // Asked for 16 bytes with 3 left, Read returns 3, and the error code stays 0: a short read at
    // the end is not an error.
    EXPECT_EQ(file->Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file->GetErrorCode(), 0);
    // The caller owns the file that Open returns.
    delete file;
}

TEST(UiGfxTranslator, TheKeyBeforeTheFirstCommaTakesTheItemsAfterIt)
{
    locSTRING_TABLE table;
    // The string table in use is global. The previous one is put back at the end, because the
    // local table dies with this test.
    locSTRING_TABLE* previous = locGetLocalization();
    locSetLocalization(&table);
    table.AddString(u"Ammo %s1 of %s2", "HUD_AMMO");
    table.AddString(u"%s2 before %s1", "SWAPPED");
    table.AddString(u"Pause", "MENU_PAUSE");
    implGFX_TRANSLATOR translator;
    struct CASE {
        const char* text;
        const char* shown;
    };
    // "SWAPPED,a,b" splits into the key and the items a for %s1 and b for %s2, so "%s2 before %s1"
    // shows "b before a". Keys match in either case, an unknown key shows nothing, and
    // "HUD_AMMO,," supplies two empty items, which leaves only the fixed text.
    const CASE cases[] = {
        {"HUD_AMMO,7,30", "Ammo 7 of 30"},
        {"SWAPPED,a,b", "b before a"},
        {"MENU_PAUSE", "Pause"},
        {"menu_pause", "Pause"},
        {"MISSING,1", ""},
        {"", ""},
        {"HUD_AMMO,,", "Ammo  of "},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(translator.Translate(c.text), c.shown) << c.text;
    locSetLocalization(previous);
}
