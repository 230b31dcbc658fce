#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/support/memory_files.h"
#include "tests/support/ps_dump.h"

namespace {

std::string Str(const dsSTRING& s) { return s.CStr(); }

// A temporary directory for script files, registered as the last search
// directory of the global include preprocessor for the test's lifetime.
class LoaderFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ps_loader_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        Directory("common");
        loader.AddSearchDirectory(Dir("common").c_str(), true);
    }

    void TearDown() override
    {
        loader.RemoveSearchDirectory(Dir("common").c_str());
        std::filesystem::remove_all(m_root);
    }

    std::string Dir(const std::string& relative) const { return m_root + "/" + relative; }

    void Directory(const std::string& relative) { std::filesystem::create_directories(Dir(relative)); }

    void Write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path(Dir(relative));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string m_root;
    psLOADER loader;
};

using MEMORY_PREPROCESSOR = tvxtest::MEMORY_FILES;

std::vector<unsigned char> WriteBytes(psLOADER& loader, const psSECTION& section, uint32_t flags = 0)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(1024, fioFLAG_WRITE | flags));
    loader.WriteSection(&file, section);
    std::vector<unsigned char> bytes(file.GetBuffer(), file.GetBuffer() + file.GetSize());
    file.Close();
    return bytes;
}

// Reads a section from a memory file sized exactly to the bytes.
psSECTION ReadBytes(psLOADER& loader, std::vector<unsigned char> bytes, uint32_t flags = 0)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ | flags));
    return loader.ReadSection(&file);
}

void PutInt(std::vector<unsigned char>& bytes, int32_t v)
{
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
}

void PutName(std::vector<unsigned char>& bytes, const char* name)
{
    bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
}

}   // namespace

// --- finding files ----------------------------------------------------------------------------

TEST_F(LoaderFiles, FileAndItsIncludesAreSearchedInItsOwnDirectoryFirst)
{
    Write("levels/a.ps", "from = levels\n#include \"b.ps\"\n#include \"c.ps\"\n");
    Write("common/a.ps", "from = common\n");
    Write("levels/b.ps", "b = levels\n");
    Write("common/b.ps", "b = common\n");
    Write("common/c.ps", "c = common\n");
    Write("common/only.ps", "only = common\n");

    psSECTION s = loader.LoadFile(Dir("levels/a.ps").c_str(), "a", "");
    ASSERT_FALSE(s.IsNull()) << Str(loader.GetError());
    EXPECT_EQ(psTestDumpSection(s), "{from=s'levels' b=s'levels' c=s'common'}");
    EXPECT_EQ(Str(loader.GetError()), "");

    // The file's directory stood first only while it loaded.
    const dsVECTOR<dsSTRING>& dirs = psGetIncludePreprocessor().GetSearchDirectories();
    ASSERT_EQ(dirs.Count(), 1);
    EXPECT_EQ(Str(dirs[0]), Dir("common"));

    // A file missing beside the given directory comes from the configured one.
    s = loader.LoadFile(Dir("levels/only.ps").c_str(), "only", "");
    EXPECT_EQ(psTestDumpSection(s), "{only=s'common'}");
}

TEST_F(LoaderFiles, TheDiskPathFoundIsThatOfTheFileAReadWouldTake)
{
    Write("common/tree.ps", "from = disk\n");
    psINCLUDE_PREPROCESSOR& files = psGetIncludePreprocessor();
    const dsSTRING diskPath = files.FindDiskPath("tree.ps");
    ASSERT_FALSE(diskPath.IsEmpty());

    // A memory record of the name is read ahead of the disk file: no disk
    // path names what was read, unless the file system loads from disk.
    static const char stored[] = "from = record\n";
    fioSYSTEM::Get().AddRecord("tree.ps", stored, int32_t(sizeof stored - 1), 0, false);
    dsSTRING text;
    ASSERT_TRUE(files.ReadFile("tree.ps", text));
    EXPECT_EQ(Str(text), stored);
    EXPECT_TRUE(files.FindDiskPath("tree.ps").IsEmpty());
    fioSetLoadFromDiskOverride(true);
    ASSERT_TRUE(files.ReadFile("tree.ps", text));
    EXPECT_EQ(Str(text), "from = disk\n");
    EXPECT_EQ(Str(files.FindDiskPath("tree.ps")), Str(diskPath));
    fioSetLoadFromDiskOverride(false);
    fioSYSTEM::Get().RemoveSource("tree.ps");
    EXPECT_EQ(Str(files.FindDiskPath("tree.ps")), Str(diskPath));
    EXPECT_TRUE(files.FindDiskPath("nowhere.ps").IsEmpty());
}

TEST_F(LoaderFiles, TheDiskPathOfAFileBelowASearchDirectoryIsTheOneRead)
{
    // A read takes the file below the first directory (through the
    // directory cache) ahead of the same name in the next one.
    Write("first/sub/below.ps", "from = below\n");
    Write("common/below.ps", "from = common\n");
    psINCLUDE_PREPROCESSOR& files = psGetIncludePreprocessor();
    ASSERT_TRUE(files.AddSearchDirectory(Dir("first").c_str(), false));
    ASSERT_TRUE(fioDirCacheAddRoot(Dir("first").c_str()));
    dsSTRING text;
    EXPECT_TRUE(files.ReadFile("below.ps", text));
    const dsSTRING path = files.FindDiskPath("below.ps");
    fioDirCacheFreeAll();
    files.RemoveSearchDirectory(Dir("first").c_str());
    EXPECT_EQ(Str(text), "from = below\n");
    EXPECT_EQ(Str(path), Dir("first/sub/below.ps"));
}

TEST_F(LoaderFiles, NamesReadWithTheirExtensionOrPs)
{
    Write("common/noext.ps", "k = 1\n");
    Write("common/conf.cfg", "k = 2\n");
    Write("common/conf.ps", "k = 3\n");
    Write("common/multi.ps", "k = 4\n");
    struct {
        const char* name;
        const char* text;   // null: not found
    } cases[] = {
        {"noext", "k = 1\n"},      {"conf.cfg", "k = 2\n"},
        {"conf", "k = 3\n"},       {"elsewhere\\sub/conf.cfg", "k = 2\n"},   // the directory part takes no part
        {"c:conf.cfg", "k = 2\n"}, {"multi.part.ps", "k = 4\n"},             // the base name ends at the first '.'
        {"noext.cfg", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dsSTRING text;
        const bool ok = psGetIncludePreprocessor().ReadFile(c.name, text);
        if (c.text == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Str(psGetIncludePreprocessor().GetError()), std::string("Can't open file ") + c.name);
        } else {
            EXPECT_TRUE(ok) << Str(psGetIncludePreprocessor().GetError());
            EXPECT_EQ(Str(text), c.text);
        }
    }
}

// A zero byte is read with the rest of the file and reported with its file
// and line when the text is loaded: nothing after it is dropped in silence.
TEST_F(LoaderFiles, ZeroByteIsReportedWithItsFileAndLine)
{
    using namespace std::string_literals;
    Write("common/zero.ps", "a = 1\n\0b = 2\n"s);
    dsSTRING text;
    ASSERT_TRUE(psGetIncludePreprocessor().ReadFile("zero", text));
    EXPECT_EQ(text.Length(), 13);

    Write("common/zero_cr.ps", "a = 1\rb = 2\r\0"s);
    struct {
        const char* top;
        const char* prefix;
    } cases[] = {
        {"zero", " (2) : unexpected NUL byte\n"},
        {"zero_cr", " (3) : unexpected NUL byte\n"},
        {"inc_zero", "zero.ps (2) : unexpected NUL byte\n"},
    };
    Write("common/inc_zero.ps", "x = 1\n#include \"zero.ps\"\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        const std::string path = Dir("common/") + c.top + ".ps";
        psSECTION s = loader.LoadFile(path.c_str(), "x", "");
        EXPECT_TRUE(s.IsNull());
        const std::string error = Str(loader.GetError());
        EXPECT_EQ(error.substr(0, std::strlen(c.prefix)), c.prefix) << error;
        EXPECT_NE(error.find("\nwhile loading file " + path), std::string::npos) << error;
    }
}

// Something other than a file in a script's place is refused at once and
// named with the reason, where a missing file is only "Can't open file";
// a later search folder that holds the file still gives it.
TEST_F(LoaderFiles, FoldersFifosAndDevicesInAFilesPlaceAreNamedWithTheReason)
{
    Directory("common/folder.ps");
    ASSERT_EQ(mkfifo(Dir("common/fifo.ps").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", Dir("common/device.ps"));
    struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"folder", "Is a directory"},
        {"fifo", "not a regular file"},
        {"device", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = "Can't read file " + Dir("common") + "/" + c.name + ".ps: " + c.reason;
        dsSTRING text;
        EXPECT_FALSE(psGetIncludePreprocessor().ReadFile(c.name, text));
        EXPECT_EQ(Str(psGetIncludePreprocessor().GetError()), expected);
        EXPECT_TRUE(loader.LoadFile(Dir(std::string("common/") + c.name + ".ps").c_str(), "x", "hint").IsNull());
        EXPECT_EQ(Str(loader.GetError()).rfind(expected + "\nhint", 0), 0u) << Str(loader.GetError());
        EXPECT_TRUE(loader.LoadPakRecord(c.name, "x", "").IsNull());
        EXPECT_EQ(Str(loader.GetError()), expected);
    }

    Write("levels/fifo.ps", "k = 1\n");
    loader.AddSearchDirectory(Dir("levels").c_str(), true);
    dsSTRING text;
    EXPECT_TRUE(psGetIncludePreprocessor().ReadFile("fifo", text));
    EXPECT_EQ(Str(text), "k = 1\n");
    loader.RemoveSearchDirectory(Dir("levels").c_str());
}

TEST_F(LoaderFiles, LoadFailuresReportTheFileAndHint)
{
    psSECTION s = loader.LoadFile(Dir("levels/none.ps").c_str(), "x", "the hint");
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()), "Can't open file " + Dir("levels/none.ps") + "\nthe hint");

    Write("common/inc_missing.ps", "a = 1\n#include \"nowhere\"\n");
    s = loader.LoadFile(Dir("common/inc_missing.ps").c_str(), "x", "hint");
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()),
              "Can't open file nowhere\n\nHint: hint\nwhile loading file " + Dir("common/inc_missing.ps"));

    s = loader.LoadPakRecord("no_record", "x", "");
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()), "Can't open file no_record");
}

// A preprocessor whose reads fail without saying why.
class SILENT_FAILING_FILES final : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* /*name*/, dsSTRING& /*text*/) override { return false; }
};

// A record that cannot be read leaves the caller's line map empty, whatever
// an earlier load left in it, and the error names what failed.
TEST(Loader, ARecordThatCannotBeReadEmptiesTheLineMapAndSaysSo)
{
    MEMORY_PREPROCESSOR memory;
    memory.files["top"] = "a = 1\n#include \"inc\"\n";
    memory.files["inc"] = "i = 1\n";
    SILENT_FAILING_FILES silent;
    const struct {
        INCLUDE_PREPROCESSOR* preprocessor;
        const char* error;
    } cases[] = {
        {&memory, "Can't open file missing"},            // the preprocessor's reason
        {&silent, "Can't read ps-pak-record missing"},   // none given: the record named
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        psLOADER loader;
        loader.SetIncludePreprocessor(&memory);
        psLINE_MAP lines;
        ASSERT_FALSE(loader.LoadPakRecord("top", "x", "", &lines).IsNull());
        ASSERT_GT(lines.Count(), 1);   // the record and its include
        loader.SetIncludePreprocessor(c.preprocessor);
        EXPECT_TRUE(loader.LoadPakRecord("missing", "x", "", &lines).IsNull());
        EXPECT_EQ(lines.Count(), 0);
        EXPECT_EQ(Str(loader.GetError()), c.error);
        loader.SetIncludePreprocessor(nullptr);
    }
}

// --- fault reports -----------------------------------------------------------------------------

TEST_F(LoaderFiles, FaultInAnIncludedFileNamesThatFileAndLine)
{
    Write("common/inc.ps", "x = 1\ny = 2\nz = ]\nw = 4\n");
    Write("common/mid.ps", "m = 1\n#include \"inc.ps\"\n");
    Write("common/ok.ps", "o = 1\np = 2\n");
    Write("common/ok2.ps", "q = 1\n");
    struct {
        const char* top;
        const char* prefix;
    } cases[] = {
        {"a = 1\n#include \"sub\\inc.ps\"\nb = 2\n", "inc.ps (3) : "},
        {"a = 1\nb = 2\n\n#include \"mid\"\n", "inc.ps (3) : "},
        // Lines of the top file keep their own numbers around includes.
        {"a = 1\n#include \"ok\"\nb = ]\n", " (3) : "},
        {"a = ]\n#include \"ok\"\n", " (1) : "},
        {"#include \"ok\"\n#include \"ok2.ps\"\n\nb = ]\n", " (4) : "},
        // CR-only and CR LF line ends count lines the same way.
        {"a = 1\r#include \"ok\"\rb = ]\r", " (3) : "},
        {"a = 1\r\n#include \"ok_cr\"\r\nb = 2\r\nc = ]\r\n", " (4) : "},
        {"#include \"inc_cr\"\r", "inc_cr (3) : "},
    };
    Write("common/ok_cr.ps", "o = 1\rp = 2\r");
    Write("common/inc_cr.ps", "x = 1\ry = 2\rz = ]\rw = 4\r");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        Write("common/top.ps", c.top);
        psSECTION s = loader.LoadFile(Dir("common/top.ps").c_str(), "top", "");
        EXPECT_TRUE(s.IsNull());
        const std::string error = Str(loader.GetError());
        EXPECT_EQ(error.substr(0, std::strlen(c.prefix)), c.prefix) << error;
        EXPECT_NE(error.find("\nwhile loading file " + Dir("common/top.ps")), std::string::npos) << error;
    }
}

TEST(Loader, ParseFaultReportHasMessageAndExcerpt)
{
    psLOADER loader;
    psSECTION s = loader.ParseText("a = 1\nb = ]\nc = 3\n", "x", "", "mem");
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()), " (2) : no values found\nb = ]\nc = 3");

    s = loader.ParseText("a = 1\n", "x.y.z", "", "mem");
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()), "");
    EXPECT_STREQ(s.GetName().GetStr(), "x_y_z");
}

// --- include expansion -------------------------------------------------------------------------

TEST(IncludeExpansion, LineMapRecordsWhereEachStretchCameFrom)
{
    MEMORY_PREPROCESSOR pre;
    pre.files["b"] = "b1\nb2";
    dsSTRING out;
    psLINE_MAP map;
    ASSERT_TRUE(pre.Process("a\n#include \"b\"\nc\n", out, map, "top"));
    EXPECT_EQ(Str(out), "a\nb1\nb2\nc\n\n");
    ASSERT_EQ(map.Count(), 3);
    const struct {
        int first, last;
        const char* file;
        int fileLine;
    } expected[] = {{0, 0, "top", 0}, {1, 2, "b", 0}, {3, 4, "top", 2}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map[i].firstLine, expected[i].first);
        EXPECT_EQ(map[i].lastLine, expected[i].last);
        EXPECT_EQ(Str(map[i].fileName), expected[i].file);
        EXPECT_EQ(map[i].fileLine, expected[i].fileLine);
    }
}

// The text after the last directive (all of a text without one) is counted
// for the line map by its line breaks alone: CR LF and LF CR are one break,
// CR or LF alone one each, wherever they fall in the text. The output is the
// text as it came, with a line feed added.
TEST(IncludeExpansion, LineBreaksAfterTheLastDirectiveAreCountedByKind)
{
    const struct {
        std::string text;
        int lines;   // of the text with its line feed added
    } cases[] = {
        {"a", 1},
        {"a\r\nb", 2},
        {"a\n\rb", 2},
        {"a\r\rb", 3},
        {"a\n\nb", 3},
        {"a\r", 1},
        // A pair across the 16 bytes passed at once, and breaks near the end.
        {std::string(15, 'x') + "\r\n" + std::string(20, 'y'), 2},
        {std::string(40, 'x') + "\n" + std::string(16, 'y') + "\r", 2},
        {"\r\n\r\n\n\r\r" + std::string(30, 'x'), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        for (const bool included : {false, true}) {
            MEMORY_PREPROCESSOR pre;
            pre.files["b"] = "b1";
            const std::string top = (included ? "#include \"b\"\r\n" : "") + c.text;
            dsSTRING out;
            psLINE_MAP map;
            ASSERT_TRUE(pre.Process(top.c_str(), out, map, "top")) << Str(pre.GetError());
            EXPECT_EQ(Str(out), (included ? "b1\n" : "") + c.text + "\n");
            ASSERT_GT(map.Count(), 0);
            const psLINE_MAP_ENTRY& last = map[map.Count() - 1];
            EXPECT_EQ(Str(last.fileName), "top");
            EXPECT_EQ(last.fileLine, included ? 1 : 0);
            EXPECT_EQ(last.lastLine - last.firstLine + 1, c.lines);
        }
    }
}

TEST(IncludeExpansion, CommentedDirectivesAreDroppedWithoutReadingOrSwallowingLines)
{
    struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"// #include \"gone\"\na = 1\n", "// \na = 1\n\n"},
        {"x = 1 // #include <gone>\r\na = 1\n", "x = 1 // \r\na = 1\n\n"},
        {"/* #include \"gone\" */\na = 1\n", "/* */\na = 1\n\n"},
        {"/*\n#include \"gone\"\n*/ a = 1\n", "/*\n\n*/ a = 1\n\n"},
        // A "/*" inside a line comment opens nothing.
        {"// see /* here\n#include \"real\"\n", "// see /* here\nr = 1\n\n\n"},
        // A directive without a name goes, its line break stays.
        {"#include\na = 1\n", "\na = 1\n\n"},
        {"/* done */\n#include \"real\"\n", "/* done */\nr = 1\n\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MEMORY_PREPROCESSOR pre;
        pre.files["real"] = "r = 1\n";
        dsSTRING out;
        psLINE_MAP map;
        ASSERT_TRUE(pre.Process(c.text, out, map, "top")) << Str(pre.GetError());
        EXPECT_EQ(Str(out), c.expanded);
        EXPECT_EQ(pre.totalReads, std::strstr(c.expanded, "r = 1") ? 1 : 0);
    }

    // And the parse keeps the line after a commented directive.
    psLOADER loader;
    psSECTION s = loader.ParseText("// #include \"gone\"\na = 1\n", "x", "", "top");
    EXPECT_EQ(psTestDumpSection(s), "{a=i1}");
}

TEST(IncludeExpansion, CyclesAndDeepNestingFailWithTheirOwnMessages)
{
    struct {
        std::map<std::string, std::string> files;
        const char* error;
    } cases[] = {
        {{{"top", "#include \"top\"\n"}}, "Include cycle: file top is already being included"},
        {{{"top", "#include \"a\"\n"}, {"a", "#include \"b\"\n"}, {"b", "x = 1\n#include \"a\"\n"}},
         "Include cycle: file a is already being included"},
        // Names that differ only in case or separators are the same file.
        {{{"top", "#include \"Dir\\A\"\n"}, {"Dir\\A", "#include \"dir/a\"\n"}, {"dir/a", ""}},
         "Include cycle: file dir/a is already being included"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        MEMORY_PREPROCESSOR pre;
        pre.files = c.files;
        dsSTRING out;
        psLINE_MAP map;
        EXPECT_FALSE(pre.Process(c.files.at("top").c_str(), out, map, "top"));
        EXPECT_EQ(Str(pre.GetError()), c.error);
    }

    // A chain of psINCLUDE_MAX_DEPTH nested files expands; one more fails.
    MEMORY_PREPROCESSOR pre;
    for (int i = 0; i < psINCLUDE_MAX_DEPTH + 1; ++i)
        pre.files["f" + std::to_string(i)] = "#include \"f" + std::to_string(i + 1) + "\"\n";
    pre.files["f" + std::to_string(psINCLUDE_MAX_DEPTH)] = "end = 1\n";
    dsSTRING out;
    psLINE_MAP map;
    EXPECT_TRUE(pre.Process(pre.files["f0"].c_str(), out, map, "f0")) << Str(pre.GetError());
    pre.files["f" + std::to_string(psINCLUDE_MAX_DEPTH)] = "#include \"last\"\n";
    pre.files["last"] = "end = 1\n";
    EXPECT_FALSE(pre.Process(pre.files["f0"].c_str(), out, map, "f0"));
    EXPECT_EQ(Str(pre.GetError()), "Includes nested deeper than 32 levels at file last");
}

// No file is being expanded twice, yet the work doubles at every level: the
// expansion stops at its bound on includes or on the bytes they read, each
// named in the message, having read no more than the bound.
TEST(IncludeExpansion, FilesIncludedManyTimesOverEndAtTheBounds)
{
    // A chain of 30 files, each including the next one twice: 2^31 includes unbounded.
    MEMORY_PREPROCESSOR diamond;
    for (int i = 0; i < 30; ++i) {
        const std::string next = "#include \"f" + std::to_string(i + 1) + "\"\n";
        diamond.files["f" + std::to_string(i)] = next + next;
    }
    diamond.files["f30"] = "";
    dsSTRING out;
    psLINE_MAP map;
    EXPECT_FALSE(diamond.Process(diamond.files["f0"].c_str(), out, map, "f0"));
    EXPECT_EQ(Str(diamond.GetError()).rfind("More than 10000 includes in all at file f", 0), 0u)
        << Str(diamond.GetError());
    EXPECT_TRUE(Str(diamond.GetError()).ends_with(" (files included many times over?)")) << Str(diamond.GetError());
    EXPECT_EQ(diamond.totalReads, psINCLUDE_MAX_FILES);

    // One file read again and again, its bytes on a line the expansion drops.
    MEMORY_PREPROCESSOR big;
    big.files["big"] = "// #include \"none\" " + std::string(1 << 20, 'x') + "\n";
    std::string top;
    for (int i = 0; i < 100; ++i)
        top += "#include \"big\"\n";
    EXPECT_FALSE(big.Process(top.c_str(), out, map, "top"));
    EXPECT_EQ(Str(big.GetError()),
              "Included files larger than 67108864 bytes in all at file big (files included many times over?)");
    EXPECT_EQ(big.totalReads, psINCLUDE_MAX_BYTES / static_cast<int>(big.files["big"].size()) + 1);
}

TEST_F(LoaderFiles, IncludeDiamondOnDiskIsRefused)
{
    for (int i = 0; i < 30; ++i) {
        const std::string next = "#include \"d" + std::to_string(i + 1) + ".ps\"\n";
        Write("common/d" + std::to_string(i) + ".ps", "k" + std::to_string(i) + " = 1\n" + next + next);
    }
    Write("common/d30.ps", "end = 1\n");
    psSECTION s = loader.LoadFile(Dir("common/d0.ps").c_str(), "x", "");
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()).rfind("More than 10000 includes in all at file d", 0), 0u)
        << Str(loader.GetError());
}

bool gStopRequested = false;
bool StopQuery() { return gStopRequested; }

// A long expansion asks, every psINCLUDE_STOP_CHECK includes, whether the
// program is shutting down, and stops when it is.
TEST(IncludeExpansion, StopsWhenTheProgramShutsDown)
{
    MEMORY_PREPROCESSOR pre;
    pre.files["a"] = "";
    std::string top;
    for (int i = 0; i < psINCLUDE_STOP_CHECK + 10; ++i)
        top += "#include \"a\"\n";
    const apLOAD_STOP_QUERY previous = apSetLoadStopQuery(StopQuery);
    dsSTRING out;
    psLINE_MAP map;
    gStopRequested = false;
    EXPECT_TRUE(pre.Process(top.c_str(), out, map, "top")) << Str(pre.GetError());
    gStopRequested = true;
    pre.totalReads = 0;
    EXPECT_FALSE(pre.Process(top.c_str(), out, map, "top"));
    EXPECT_EQ(Str(pre.GetError()), "Includes stopped at file a: the program is shutting down");
    EXPECT_EQ(pre.totalReads, psINCLUDE_STOP_CHECK - 1);
    // A short one never asks.
    EXPECT_TRUE(pre.Process("#include \"a\"\n", out, map, "top"));
    apSetLoadStopQuery(previous);
    gStopRequested = false;
}

TEST_F(LoaderFiles, SelfIncludeThroughOwnDirectoryIsACycle)
{
    Write("levels/self.ps", "a = 1\n#include \"self.ps\"\n");
    psSECTION s = loader.LoadFile(Dir("levels/self.ps").c_str(), "x", "");
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()).rfind("Include cycle: file self.ps is already being included\n", 0), 0u)
        << Str(loader.GetError());
}

// --- the loader's state -------------------------------------------------------------------------

TEST(Loader, MacroReferencesResolveAgainstTheSets)
{
    psLOADER loader;
    psSECTION weapons = loader.ParseText("rifle { damage = 25 }\n", "weapons", "", "w");
    ASSERT_FALSE(weapons.IsNull());
    loader.AddMacroSet(dsSTRID("weapons"), weapons);

    EXPECT_EQ(psTestDump(loader.GetMacro("weapons.rifle.damage")), "i25");
    psSECTION s = loader.ParseText("d = #weapons.rifle.damage\n", "x", "", "top");
    EXPECT_EQ(psTestDumpSection(s), "{d=i25}");

    const char* unresolved[] = {"weapons", "weapons.rifle.none", "nosuchset_xyz.a"};
    for (const char* name : unresolved) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(loader.GetMacro(name).IsEmpty());
        EXPECT_EQ(Str(loader.GetError()), std::string("undefined macro reference '#") + name + "'");
    }
    s = loader.ParseText("d = #weapons\n", "x", "", "top");
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(loader.GetError()), " (1) : undefined macro reference '#weapons'\nd = #weapons\n");

    // An empty set name fails without a message of its own.
    loader.ParseText("ok = 1\n", "x", "", "top");
    EXPECT_TRUE(loader.GetMacro(".a").IsEmpty());
    EXPECT_EQ(Str(loader.GetError()), "");
}

TEST(Loader, MacroSetModes)
{
    psLOADER loader;
    psSECTION one = loader.ParseText("v = 1\n", "one", "", "");
    psSECTION two = loader.ParseText("v = 2\n", "two", "", "");
    const dsSTRID name("macro_modes_set");
    // Sets of other names around it, to exercise the sorted insertion.
    for (const char* other : {"mm_a", "mm_b", "mm_c", "mm_d"})
        loader.AddMacroSet(dsSTRID(other), two);

    loader.AddMacroSet(name, one);
    loader.AddMacroSet(name, two);   // an existing set stays
    EXPECT_EQ(psTestDump(loader.GetMacro("macro_modes_set.v")), "i1");
    EXPECT_EQ(loader.AddMacroSet(name, two, 1), 0);
    EXPECT_EQ(psTestDump(loader.GetMacro("macro_modes_set.v")), "i1");
    EXPECT_EQ(loader.AddMacroSet(name, two, 2), -1);
    EXPECT_EQ(loader.AddMacroSet(name, two, 0), 0);
    EXPECT_EQ(psTestDump(loader.GetMacro("macro_modes_set.v")), "i2");
    EXPECT_EQ(loader.AddMacroSet(name, one, 3), 0);   // a second entry, found after the first
    EXPECT_EQ(psTestDump(loader.GetMacro("macro_modes_set.v")), "i2");
    loader.RemoveMacroSet(name);
    EXPECT_EQ(psTestDump(loader.GetMacro("macro_modes_set.v")), "i1");
    loader.RemoveMacroSet(name);
    EXPECT_TRUE(loader.GetMacro("macro_modes_set.v").IsEmpty());
    EXPECT_EQ(psTestDump(loader.GetMacro("mm_c.v")), "i2");
}

TEST(Loader, SymbolsSteerTheConditionalPass)
{
    psLoaderCreate();
    psLOADER* loader = psLOADER::Get();
    ASSERT_NE(loader, nullptr);
    for (const char* symbol : {"TEST", "_PC", "_RETAIL"})
        EXPECT_TRUE(loader->HasSymbol(symbol)) << symbol;

    const dsSTRING text("#ifdef EXTRA\na = 1\n#else\na = 2\n#endif\n");
    EXPECT_EQ(psTestDumpSection(loader->ParseText(text, "x", "", "")), "{a=i2}");
    loader->AddSymbol("EXTRA");
    loader->AddSymbol("EXTRA");
    EXPECT_EQ(psTestDumpSection(loader->ParseText(text, "x", "", "")), "{a=i1}");
    loader->RemoveSymbol("EXTRA");   // the first of the two
    EXPECT_TRUE(loader->HasSymbol("EXTRA"));
    loader->RemoveSymbol("EXTRA");
    EXPECT_FALSE(loader->HasSymbol("EXTRA"));
    psLoaderDestroy();
    EXPECT_EQ(psLOADER::Get(), nullptr);
}

TEST(Loader, SearchDirectoriesAndPreprocessorSelection)
{
    psINCLUDE_PREPROCESSOR& global = psGetIncludePreprocessor();
    EXPECT_TRUE(global.AddSearchDirectory("sd_b", true));
    EXPECT_TRUE(global.AddSearchDirectory("sd_a", false));
    EXPECT_TRUE(global.AddSearchDirectory("sd_c", true));
    EXPECT_FALSE(global.AddSearchDirectory("sd_b", false));
    const dsVECTOR<dsSTRING>& dirs = global.GetSearchDirectories();
    ASSERT_GE(dirs.Count(), 3);
    EXPECT_EQ(Str(dirs[0]), "sd_a");
    EXPECT_EQ(Str(dirs[dirs.Count() - 2]), "sd_b");
    EXPECT_EQ(Str(dirs[dirs.Count() - 1]), "sd_c");

    psLOADER loader;
    MEMORY_PREPROCESSOR memory;
    memory.files["inc"] = "i = 1\n";
    EXPECT_EQ(loader.GetIncludePreprocessor(), &global);
    EXPECT_EQ(loader.SetIncludePreprocessor(&memory), &global);
    // Search directories belong to the global preprocessor alone.
    const int before = dirs.Count();
    loader.AddSearchDirectory("sd_d", true);
    EXPECT_EQ(global.GetSearchDirectories().Count(), before);
    EXPECT_EQ(psTestDumpSection(loader.ParseText("#include \"inc\"\n", "x", "", "")), "{i=i1}");
    EXPECT_EQ(psTestDumpSection(loader.LoadPakRecord("inc", "x", "")), "{i=i1}");
    EXPECT_EQ(loader.SetIncludePreprocessor(nullptr), &memory);
    EXPECT_EQ(loader.GetIncludePreprocessor(), &global);

    for (const char* d : {"sd_a", "sd_b", "sd_c"})
        loader.RemoveSearchDirectory(d);
    EXPECT_EQ(global.GetSearchDirectories().Count(), before - 3);
}

TEST_F(LoaderFiles, SavedFileLoadsBackAndUnwritablePathFails)
{
    psSECTION s = loader.ParseText("a = 1\nb {\n c = \"text\"\n d = [1, 2.5]\n}\n", "x", "", "");
    ASSERT_FALSE(s.IsNull());
    ASSERT_TRUE(loader.SaveFile(s, Dir("common/saved.ps").c_str())) << Str(loader.GetError());
    psSECTION back = loader.LoadFile(Dir("common/saved.ps").c_str(), "x", "");
    EXPECT_EQ(psTestDumpSection(back), psTestDumpSection(s));

    // A directory cannot be opened as a file.
    EXPECT_FALSE(loader.SaveFile(s, Dir("common").c_str()));
    EXPECT_EQ(Str(loader.GetError()), "Can't open file " + Dir("common") + " for writing");
}

TEST(Loader, LoadFromPakParsesOneStoredString)
{
    psLOADER loader;
    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(256, fioFLAG_WRITE));
    fioWriteString(&out, dsSTRING("a = 1\n"));
    fioWriteString(&out, dsSTRING("a = ]\n"));
    std::vector<unsigned char> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ));
    EXPECT_EQ(psTestDumpSection(loader.LoadFromPak(&in, "x", "")), "{a=i1}");
    EXPECT_TRUE(loader.LoadFromPak(&in, "x", "").IsNull());
    EXPECT_EQ(Str(loader.GetError()), " (1) : no values found\na = ]\n while loading from pak");
    // Nothing left to read is a failure, not an empty section.
    EXPECT_TRUE(loader.LoadFromPak(&in, "x", "").IsNull());
    EXPECT_FALSE(loader.GetError().IsEmpty());
}

// A stored text is read whole: a zero byte in it is a fault with its line,
// not the end of the text (which would load "a = 1" alone as a success); a
// length past the end of the file fails.
TEST(Loader, LoadFromPakReportsAZeroByteInTheStoredText)
{
    using namespace std::string_literals;
    const std::string text = "a = 1\n\0b = 2\n"s;
    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(256, fioFLAG_WRITE));
    fioWriteString(&out, text.data(), static_cast<int32_t>(text.size()));
    fioWriteString(&out, dsSTRING("c = 3\n"));
    const int32_t tooLong = 1000;
    out.WriteSwapped(&tooLong, 4, 4);
    out.WriteSwapped("d = 4\n", 6, 1);
    std::vector<unsigned char> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    psLOADER loader;
    fioFILE_MEM in;
    ASSERT_TRUE(in.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ));
    EXPECT_TRUE(loader.LoadFromPak(&in, "x", "").IsNull());
    const std::string error = Str(loader.GetError());
    EXPECT_EQ(error.substr(0, 26), " (2) : unexpected NUL byte") << error;
    EXPECT_NE(error.find(" while loading from pak"), std::string::npos) << error;
    // The whole stored string was consumed: the next one reads on its own.
    EXPECT_EQ(psTestDumpSection(loader.LoadFromPak(&in, "x", "")), "{c=i3}");
    EXPECT_TRUE(loader.LoadFromPak(&in, "x", "").IsNull());
    EXPECT_EQ(Str(loader.GetError()), "Can't read the text while loading from pak");
}

TEST_F(LoaderFiles, ConfigurationSetsDirectoriesAndSymbols)
{
    Directory("cfg_ps");
    Directory("cfg_common");
    Write("cfg_common/from_config.ps", "k = 7\n");
    apCONFIG config;
    ASSERT_TRUE(config.SetString("Level.pathPS", Dir("cfg_ps").c_str(), false));
    ASSERT_TRUE(config.SetString("Level.pathCommonPS", Dir("cfg_common").c_str(), false));
    ASSERT_TRUE(config.SetInt("CONFIG.isLowViolence", 1, false));
    ASSERT_TRUE(config.SetInt("CONFIG.isLowResParticles", 0, false));

    psLoaderCreate();
    psLoaderSetSearchDirectoriesFromConfig(&config);
    psLoaderAddConfigSymbols(&config);
    const dsVECTOR<dsSTRING>& dirs = psGetIncludePreprocessor().GetSearchDirectories();
    ASSERT_GE(dirs.Count(), 2);
    EXPECT_EQ(Str(dirs[dirs.Count() - 2]), Dir("cfg_ps"));
    EXPECT_EQ(Str(dirs[dirs.Count() - 1]), Dir("cfg_common"));
    EXPECT_EQ(psTestDumpSection(psLOADER::Get()->LoadPakRecord("from_config", "x", "")), "{k=i7}");
    EXPECT_TRUE(psLOADER::Get()->HasSymbol("_LOW_VIOLENCE"));
    EXPECT_FALSE(psLOADER::Get()->HasSymbol("_LR_PARTICLES"));
    psGetIncludePreprocessor().RemoveSearchDirectory(Dir("cfg_ps").c_str());
    psGetIncludePreprocessor().RemoveSearchDirectory(Dir("cfg_common").c_str());
    psLoaderDestroy();
}

// --- binary form --------------------------------------------------------------------------------

TEST(LoaderBinary, SectionsRoundTripEveryKind)
{
    psLOADER loader;
    psSECTION s = loader.ParseText("i = -7\n"
                                   "f = 2.5\n"
                                   "t = TRUE\n"
                                   "n = false\n"
                                   "s = \"text with \\\"quotes\\\"\"\n"
                                   "e = \"\"\n"
                                   "a = [1, [2, \"x\"], { k = 1 }]\n"
                                   "empty = []\n"
                                   "sub { deeper { z = 0.5 } }\n"
                                   "blank { }\n",
                                   "root", "", "");
    ASSERT_FALSE(s.IsNull()) << Str(loader.GetError());
    s.SetValue("old", dsDataFromPsOld(dsSTRING("\"quoted, old\"")));
    // A plain bool is no script value: its key is left out, the next one stays.
    s.SetValue("plain", dsDATA(true));
    s.SetValue("after", dsMakeIntData(9));
    // An array element of another type reads back as an empty element.
    psARRAY mixed;
    mixed.Append(dsMakeIntData(1));
    mixed.Append(dsDATA(false));
    mixed.Append(dsDATA());
    mixed.Append(dsMakeIntData(3));
    s.SetValue("mixed", dsDataFromArray(mixed));

    const std::string expected = "{i=i-7 f=f2.5 t=b1/0 n=b0/0 s=s'text with \"quotes\"' e=s'' "
                                 "a=[i1,[i2,s'x'],{k=i1}] empty=[] sub={deeper={z=f0.5}} blank={} "
                                 "old=o'\"quoted, old\"' after=i9 mixed=[i1,_,_,i3]}";
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        SCOPED_TRACE(flags);
        psSECTION back = ReadBytes(loader, WriteBytes(loader, s, flags), flags);
        ASSERT_FALSE(back.IsNull()) << Str(loader.GetError());
        EXPECT_EQ(psTestDumpSection(back), expected);
        EXPECT_EQ(Str(loader.GetError()), "");
    }

    // Fields pass through the file's byte order.
    psSECTION one = loader.ParseText("k = 1\n", "x", "", "");
    const std::vector<unsigned char> swapped = WriteBytes(loader, one, fioFLAG_SWAP);
    const std::vector<unsigned char> head = {0, 0, 0, 1, 'k', 0, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(swapped, head);
}

TEST(LoaderBinary, SingleValuesRoundTrip)
{
    psLOADER loader;
    const dsDATA values[] = {dsMakeIntData(5), dsDATA::FromString(dsSTRING("v")), dsDATA(true), dsDATA()};
    const char* dumps[] = {"i5", "s'v'", "_", "_"};
    for (int i = 0; i < 4; ++i) {
        fioFILE_MEM out;
        ASSERT_TRUE(out.OpenWrite(64, fioFLAG_WRITE));
        loader.WriteValue(&out, values[i]);
        std::vector<unsigned char> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        fioFILE_MEM in;
        ASSERT_TRUE(in.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ));
        EXPECT_EQ(psTestDump(loader.ReadValue(&in)), dumps[i]);
        EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
}

TEST(LoaderBinary, BadCountsAndTruncatedDataFailTheRead)
{
    psLOADER loader;
    struct {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* error;
    } cases[] = {
        {"huge key count", {}, "binary section: bad key count 2147483647"},
        {"negative key count", {}, "binary section: bad key count -1"},
        {"huge element count", {}, "binary section: bad element count 1000000"},
        {"empty file", {}, "binary section: the data ends early"},
    };
    PutInt(cases[0].bytes, 0x7fffffff);
    PutInt(cases[1].bytes, -1);
    PutInt(cases[2].bytes, 1);
    PutName(cases[2].bytes, "a");
    PutInt(cases[2].bytes, PS_KIND_ARRAY);
    PutInt(cases[2].bytes, 1000000);
    PutInt(cases[2].bytes, PS_KIND_INT);
    PutInt(cases[2].bytes, 1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ReadBytes(loader, c.bytes).IsNull());
        EXPECT_EQ(Str(loader.GetError()), c.error);
    }

    // Every cut of a valid record fails; none reads outside the bytes.
    psSECTION s = loader.ParseText("a = [1, \"two\", { b = 2.5 }]\nc = yes\nd = \"text\"\n", "x", "", "");
    const std::vector<unsigned char> whole = WriteBytes(loader, s);
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(ReadBytes(loader, std::vector<unsigned char>(whole.begin(), whole.begin() + n)).IsNull());
        EXPECT_FALSE(loader.GetError().IsEmpty());
    }
}

TEST(LoaderBinary, UnknownKindsReadEmptyAndNestingIsBounded)
{
    psLOADER loader;
    std::vector<unsigned char> bytes;
    PutInt(bytes, 2);
    PutName(bytes, "odd");
    PutInt(bytes, 99);
    PutName(bytes, "next");
    PutInt(bytes, PS_KIND_INT);
    PutInt(bytes, 4);
    EXPECT_EQ(psTestDumpSection(ReadBytes(loader, bytes)), "{next=i4}");

    // A name longer than 255 characters is cut; the record after it is intact.
    const std::string longName(300, 'n');
    std::vector<unsigned char> names;
    PutInt(names, 2);
    PutName(names, longName.c_str());
    PutInt(names, PS_KIND_INT);
    PutInt(names, 1);
    PutName(names, "short");
    PutInt(names, PS_KIND_INT);
    PutInt(names, 2);
    EXPECT_EQ(psTestDumpSection(ReadBytes(loader, names)), "{" + longName.substr(0, 255) + "=i1 short=i2}");

    // Arrays nested past the bound fail instead of recursing on.
    std::vector<unsigned char> deep;
    PutInt(deep, 1);
    PutName(deep, "a");
    for (int i = 0; i < psPARSE_MAX_DEPTH + 5; ++i) {
        PutInt(deep, PS_KIND_ARRAY);
        PutInt(deep, 1);
    }
    PutInt(deep, PS_KIND_INT);
    PutInt(deep, 1);
    EXPECT_TRUE(ReadBytes(loader, deep).IsNull());
    EXPECT_EQ(Str(loader.GetError()), "binary section: nesting too deep");

    // A value that holds itself is cut where the reader would refuse it, so
    // what is written always reads back.
    psARRAY loop;
    loop.Append(dsMakeIntData(1));
    loop.Append(dsDataFromArray(loop));
    psSECTION s;
    s.SetValue("loop", dsDataFromArray(loop));
    psSECTION back = ReadBytes(loader, WriteBytes(loader, s));
    EXPECT_FALSE(back.IsNull()) << Str(loader.GetError());
    loop.Clear();   // break the cycle so the array is freed
}
