/*
 * Checks the global configuration from start-up through reads, changes and saves to the next
 * start, with real files in a temporary tree. Values come from the program's own layer or else
 * from the base, and a save writes the own layer to "game_local.cfg". Keys of the state list
 * answer from event manager variables once that manager runs. ConfigTest prepares folders, working
 * directory and loader; SettingsFilesTest adds captured stderr, folder snapshots and forced open
 * errors for damaged or unreachable files. The tests share one TREE, so each set-up empties it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <string>
#include <thread>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_types_string.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"
#include "engine/os/os_file.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/support/test_worker.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// One temporary tree per test process: the documents folder (the save
// folder is cached once per process, so it is set before the first use),
// the configuration folder of the settings file, and a working directory
// for "lang.cfg".
struct TREE {
    fs::path root;
    // Not created by the constructor. SetUp lists this folder right after asking osGetSaveFolder
    // for it, so it has to exist once that call returns.
    fs::path saves;
    fs::path settings;
    fs::path work;

    TREE()
    {
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal. It answers null on failure, and the fixed folder is used
        // then.
        char pattern[] = "/tmp/tvx_config_XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "/tmp/tvx_config_fallback";
        fs::create_directories(root / "docs");
        fs::create_directories(root / "config" / "torvexion");
        fs::create_directories(root / "work");
        // The last argument replaces a value that is already set, so the user's own folders are
        // not used even when the environment names them.
        setenv("XDG_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        saves = root / "docs" / "Torvexion Saves";
        settings = root / "config" / "torvexion" / "settings.ini";
        work = root / "work";
    }
    ~TREE()
    {
        // With an error code remove_all does not throw for a failed removal, which would end the
        // program from inside a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// The tree is made by the first call and removed when the process ends, so its paths and the two
// environment variables stay the same for all tests of the run.
TREE& Tree()
{
    static TREE tree;
    return tree;
}

void WriteText(const fs::path& path, const std::string& text)
{
    // Binary mode and the string's own length keep the bytes exact, zero bytes included. The fault
    // tests compare files byte for byte with what was written here.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Works only while the loader exists, that is between SetUp and TearDown. The text passes through
// c_str(), so it ends at the first zero byte.
psSECTION Parse(const std::string& text) { return psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "", "", ""); }

// INT_MIN stands for "no configuration" and for "no such value". Smaller sentinels such as -1
// would not do, since -1 is a real value in the base.
int ReadInt(const char* section, const char* key)
{
    int value = INT_MIN;
    apCONFIG* config = apConfigGetGlobal();
    if (!config || !config->GetInt(section, key, value))
        return INT_MIN;
    return value;
}

// The marker keeps a missing key apart from one that holds an empty string, as
// Multiplayer.ServerIP does in the base.
std::string ReadString(const char* section, const char* key)
{
    dsSTRING value;
    apCONFIG* config = apConfigGetGlobal();
    if (!config || !config->GetString(section, key, value))
        return "<missing>";
    return value.CStr();
}

// Each test starts with an empty save folder and working directory, no settings file, a new loader
// and no global configuration. The event manager is left out too: a test that needs state
// variables calls StartEvents itself, before or after it creates the configuration, because that
// order matters.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TREE& tree = Tree();
        char folder[osMAX_PATH];
        ASSERT_TRUE(osGetSaveFolder(folder, sizeof folder));
        // Never touch a real documents folder.
        ASSERT_EQ(fs::path(folder), tree.saves / "");
        // Runs only after the check above has passed: a failed ASSERT leaves SetUp, so nothing is
        // deleted when the save folder is some other folder.
        for (const fs::path& dir : {tree.saves, tree.work})
            for (const auto& entry : fs::directory_iterator(dir))
                fs::remove_all(entry.path());
        fs::remove(tree.settings);
        // The language tests read "lang.cfg" from the working directory, so the test moves into
        // the tree and TearDown moves back to this directory.
        ASSERT_TRUE(getcwd(previousDirectory, sizeof previousDirectory));
        ASSERT_EQ(chdir(tree.work.c_str()), 0);
        psLoaderCreate();
    }

    // The configuration goes first, while the event manager and the loader it works with still
    // exist. The check for the event manager is needed because many tests never start one.
    void TearDown() override
    {
        apConfigDestroyGlobal();
        if (dsEVENT_MGR::IsCreated())
            dsEVENT_MGR::Destroy();
        psLoaderDestroy();
        EXPECT_EQ(chdir(previousDirectory), 0);
    }

    // The save folder's copy of the local configuration.
    fs::path LocalCopy() const { return Tree().saves / "game_local.cfg"; }

    // Starts the global configuration again, as the next run of the program.
    void Restart()
    {
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    }

    // The event manager with the main thread attached, as the engine's
    // start-up makes it.
    void StartEvents() { ASSERT_TRUE(dsEVENT_MGR::Create()); }

    char previousDirectory[4096] = {};
};

// --- the built-in base ------------------------------------------------------------------

TEST_F(ConfigTest, BuiltinBaseParsesWithHeaderAndDefaults)
{
    // Start-up relies on this text parsing without a fault; if it does not, the loader's error is
    // shown with the failure.
    const psSECTION base = apGetBuiltinConfig();
    ASSERT_FALSE(base.IsNull()) << psLOADER::Get()->GetError().CStr();
    EXPECT_STREQ(base.GetStringDef("cfg_header.type", dsSTRING()).CStr(), "base");
    EXPECT_EQ(base.GetIntDef("cfg_header.version", -1), 8);

    // Strings unescape to one backslash each.
    EXPECT_STREQ(base.GetStringDef("Level.pathPS", dsSTRING()).CStr(), "..\\PREBUILD\\PS");
    EXPECT_STREQ(base.GetStringDef("CONFIG.PathToGFX", dsSTRING()).CStr(), "..\\prebuild\\swf\\");

    // Present and empty, not missing.
    const dsDATA scale = base.GetValue("Video.VIDEO_ScaleCompName");
    // IsEmpty tells that there is no value at all. An empty string is a value with the string
    // type, so both the type and the text are checked.
    ASSERT_FALSE(scale.IsEmpty());
    EXPECT_EQ(scale.GetType(), &dsGetStringType());
    EXPECT_STREQ(scale.AsString().CStr(), "");

    // No real address is configured by default.
    const dsDATA server = base.GetValue("Multiplayer.ServerIP");
    ASSERT_FALSE(server.IsEmpty());
    EXPECT_STREQ(server.AsString().CStr(), "");

    EXPECT_EQ(base.GetIntDef("Video.VIDEO_SizeX", 0), 1280);
    EXPECT_EQ(base.GetIntDef("Video.VIDEO_QualityPreset", 0), -1);
    EXPECT_STREQ(base.GetStringDef("Video.VIDEO_Drv", dsSTRING()).CStr(), "NVIDIA GeForce 7900 GS  DISPLAY1");
    EXPECT_STREQ(base.GetStringDef("Language.russian", dsSTRING()).CStr(), "..\\prebuild\\texts\\strings_russian.str");

    const psARRAY state = base.GetArray("cfg_header.state_list");
    ASSERT_EQ(state.Count(), 3);
    EXPECT_STREQ(state.GetString(1, dsSTRING()).CStr(), "Debug.LoadFromDisk");
    EXPECT_EQ(base.GetArray("cfg_header.update_dirs.to_version_6").Count(), 3);

    // Every use hands out the same section.
    EXPECT_TRUE(apGetBuiltinConfig().IsSame(base));
}

TEST_F(ConfigTest, BuiltinBaseNeedsTheLoader)
{
    // The parsed section is kept between uses, so it is released before the loader goes. The next
    // request then has to parse again and finds no loader.
    apReleaseBuiltinConfig();
    psLoaderDestroy();
    EXPECT_TRUE(apGetBuiltinConfig().IsNull());
    // The text itself needs no loader; only parsing it does.
    EXPECT_FALSE(apGetBuiltinConfigText().IsEmpty());
    // Without a loader there is no base and start-up fails.
    EXPECT_FALSE(apConfigCreateGlobal("game.cfg"));
    EXPECT_EQ(apConfigGetGlobal(), nullptr);
    // The earlier failure is not remembered: with a loader again, the same call parses the base.
    psLoaderCreate();
    EXPECT_FALSE(apGetBuiltinConfig().IsNull());
}

// --- start-up, saving and the next start ---------------------------------------------------

TEST_F(ConfigTest, WithoutLocalCopyTheBaseAnswersAndNothingIsSaved)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    ASSERT_NE(apConfigGetGlobal(), nullptr);
    // The name reported is that of the local copy, made from the "game.cfg" passed in, because
    // that is the file a save writes.
    EXPECT_STREQ(apConfigGetFileName().CStr(), "game_local.cfg");
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1280);
    EXPECT_EQ(ReadString("Level", "File"), "menu_01.lg");
    EXPECT_EQ(ReadString("Multiplayer", "ServerIP"), "");
    EXPECT_EQ(apConfigGetGlobal()->GetBaseVersion(), 8);
    EXPECT_FALSE(fs::exists(LocalCopy()));
    // Nothing differs from the base.
    EXPECT_FALSE(apConfigSaveGlobal());
    EXPECT_FALSE(fs::exists(LocalCopy()));
}

TEST_F(ConfigTest, ChangedValueIsSavedWithoutHeaderAndReadAtTheNextStart)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apConfigSetInt("Video", "VIDEO_SizeX", 1600);
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1600);
    // A change raises the MODIFIED flag and a successful save clears it.
    EXPECT_TRUE(apConfigGetGlobal()->GetFlags() & apCONFIG_MODIFIED);
    ASSERT_TRUE(apConfigSaveGlobal());
    EXPECT_FALSE(apConfigGetGlobal()->GetFlags() & apCONFIG_MODIFIED);

    ASSERT_TRUE(fs::exists(LocalCopy()));
    const std::string text = ReadText(LocalCopy());
    EXPECT_EQ(text.find("cfg_header"), std::string::npos) << text;
    // Parsed alone, without the base beneath it, so a key found here must really be in the file.
    const psSECTION saved = Parse(text);
    EXPECT_EQ(saved.GetIntDef("Video.VIDEO_SizeX", 0), 1600);
    EXPECT_FALSE(saved.HasKey("Video.VIDEO_SizeY"));   // only what the own layer holds

    Restart();
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1600);
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeY"), 1024);   // from the base
    // The flag is clear because this start found a local copy of its own to read.
    EXPECT_EQ(apConfigGetGlobal()->GetFlags() & apCONFIG_FROM_BASE, 0u);
}

// A run that changes nothing writes nothing: the copy stays as it was,
// even when the game sets a value to what it holds.
TEST_F(ConfigTest, ARunThatChangesNothingWritesNothing)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apConfigSetInt("Video", "VIDEO_SizeX", 1600);
    ASSERT_TRUE(apConfigSaveGlobal());
    Restart();
    // Gone from disk: a save would bring it back.
    ASSERT_TRUE(fs::remove(LocalCopy()));
    apConfigSetInt("Video", "VIDEO_SizeX", 1600);
    apConfigSetInt("Video", "VIDEO_SizeY", 1024);   // the base's value
    // Neither call changes what a read answers: 1600 is already in the own layer and 1024 already
    // comes from the base. So the flag stays clear, and the file removed above is not written
    // again.
    EXPECT_FALSE(apConfigGetGlobal()->GetFlags() & apCONFIG_MODIFIED);
    EXPECT_FALSE(apConfigSaveGlobal());
    EXPECT_FALSE(fs::exists(LocalCopy()));
    // A change is still saved.
    apConfigSetInt("Video", "VIDEO_SizeX", 1920);
    EXPECT_TRUE(apConfigSaveGlobal());
    EXPECT_TRUE(fs::exists(LocalCopy()));
}

TEST_F(ConfigTest, ValueSetBackToTheBaseSavesNothingAndDoesNotReturn)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apConfigSetInt("Video", "VIDEO_SizeX", 1600);
    ASSERT_TRUE(apConfigSaveGlobal());

    // 1280 is the base's value, so the own layer no longer differs from the base. The save below
    // answers false because it writes nothing, yet it still has work to do: it removes the old
    // copy.
    apConfigSetInt("Video", "VIDEO_SizeX", 1280);
    apCONFIG* config = apConfigGetGlobal();
    EXPECT_FALSE(config->SaveIfChanged(config->GetOwnName().CStr()));
    // The copy that held 1600 is gone, so the next start reads the base.
    EXPECT_FALSE(fs::exists(LocalCopy()));
    Restart();
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1280);
}

TEST_F(ConfigTest, FailedSaveReportsFailureAndKeepsTheChange)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apConfigSetInt("Video", "VIDEO_SizeY", 900);
    // A folder where the file should be: the write cannot replace it.
    fs::create_directory(LocalCopy());
    EXPECT_FALSE(apConfigSaveGlobal());
    // The flag has to survive a failed save, or the retry below would find nothing to write and
    // 900 would be lost.
    EXPECT_TRUE(apConfigGetGlobal()->GetFlags() & apCONFIG_MODIFIED);

    fs::remove(LocalCopy());
    EXPECT_TRUE(apConfigSaveGlobal());
    EXPECT_FALSE(apConfigGetGlobal()->GetFlags() & apCONFIG_MODIFIED);
    Restart();
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeY"), 900);
}

TEST_F(ConfigTest, UnreadableLocalCopyIsKeptBeforeItIsReplaced)
{
    struct CASE {
        const char* name;
        const char* local;      // the local copy's text
        const char* fallback;   // "game.cfg" in the save folder, or null
        int sizeX;              // Video.VIDEO_SizeX after start-up
    };
    // The first two texts are refused whole, so their 1600 is not used and the built-in 1280
    // answers. In the third the local copy is refused as well, but "game.cfg" in the save folder
    // has the header of a base and takes the place of the built-in one, which gives 800.
    const CASE cases[] = {
        {"parse fault", "Video = {\n  VIDEO_SizeX = 1600\n", nullptr, 1280},
        {"header of a base",
         "cfg_header = {\n  type = \"base\"\n  version = 1\n}\nVideo = {\n  VIDEO_SizeX = 1600\n}\n", nullptr, 1280},
        {"game.cfg as the fallback base", "cfg_header = {\n  type = \"other\"\n}\n",
         "cfg_header = {\n  type = \"base\"\n  version = 3\n}\nVideo = {\n  VIDEO_SizeX = 800\n}\n", 800},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The object of the previous case goes before the folder is emptied, so that each start
        // sees the files of its own case and nothing else.
        apConfigDestroyGlobal();
        for (const auto& entry : fs::directory_iterator(Tree().saves))
            fs::remove_all(entry.path());
        WriteText(LocalCopy(), c.local);
        if (c.fallback)
            WriteText(Tree().saves / "game.cfg", c.fallback);

        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), c.sizeX);
        const fs::path bad = Tree().saves / "game_local.cfg.bad";
        ASSERT_TRUE(fs::exists(bad));
        EXPECT_EQ(ReadText(bad), c.local);

        // A change to another key makes the save replace the refused local copy. The ".bad" file
        // must keep the old text byte for byte, since it is now the one place that still has it.
        apConfigSetInt("Video", "VIDEO_BPP", 16);
        ASSERT_TRUE(apConfigSaveGlobal());
        EXPECT_EQ(ReadText(bad), c.local);
        Restart();
        EXPECT_EQ(ReadInt("Video", "VIDEO_BPP"), 16);
    }
}

TEST_F(ConfigTest, SetWithExistingOnlyNeedsAKeyInEitherLayer)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apCONFIG* config = apConfigGetGlobal();
    // With true as the last argument a set succeeds only if the own layer or the base has the key.
    // This one is in neither, so it is refused and nothing is created.
    EXPECT_FALSE(config->SetInt("Video.NoSuchKey", 5, true));
    EXPECT_TRUE(config->Get("Video.NoSuchKey").IsEmpty());
    EXPECT_TRUE(config->SetInt("Video.VIDEO_BPP", 16, true));   // a key of the base counts

    // The global setter creates the key when it is missing.
    apConfigSetInt("Video", "NoSuchKey", 5);
    EXPECT_EQ(ReadInt("Video", "NoSuchKey"), 5);
    apConfigSetFloat("Video", "Gamma", 1.5f);
    float gamma = 0;
    EXPECT_TRUE(config->Get("Video.Gamma").GetFloat(gamma, dsCONV_TYPED_READ));
    EXPECT_FLOAT_EQ(gamma, 1.5f);
    apConfigSetString("Multiplayer", "ServerIP", "127.0.0.1");
    EXPECT_EQ(ReadString("Multiplayer", "ServerIP"), "127.0.0.1");
}

TEST_F(ConfigTest, TypedReadsConvertOrFail)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apCONFIG* config = apConfigGetGlobal();
    bool flag = false;
    EXPECT_TRUE(config->GetBool("Video", "VIDEO_Show", flag));
    EXPECT_TRUE(flag);
    int value = 7;
    // A string read as int: explicit mode converts the digits.
    config->SetString("Video.Text", "42", false);
    EXPECT_TRUE(config->GetInt("Video", "Text", value));
    EXPECT_EQ(value, 42);
    // Reset to a number the configuration does not hold for this key, so that a failed read that
    // wrote to it would show.
    value = 7;
    EXPECT_FALSE(config->GetInt("Video", "Missing", value));
    EXPECT_EQ(value, 7);
    dsSTRING text("keep");
    EXPECT_FALSE(config->GetString("Nowhere", "Missing", text));
    EXPECT_STREQ(text.CStr(), "keep");
}

// The full-key forms read like the two-part ones; a null name, section or
// key answers false and leaves the out value alone.
TEST_F(ConfigTest, FullKeyReadsAndNullArguments)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apCONFIG* config = apConfigGetGlobal();
    config->SetString("Video.Text", "42", false);
    config->SetFloat("Video.Gamma", 1.5f, false);
    int value = 7;
    EXPECT_TRUE(config->GetInt("Video.Text", value));
    EXPECT_EQ(value, 42);
    float gamma = 0.0f;
    EXPECT_TRUE(config->GetFloat("Video.Gamma", gamma));
    EXPECT_FLOAT_EQ(gamma, 1.5f);
    dsSTRING text;
    EXPECT_TRUE(config->GetString("Video.Text", text));
    EXPECT_STREQ(text.CStr(), "42");

    // The values are put back to known ones before the failing reads; the checks at the end find
    // them unchanged after all of those calls.
    value = 7;
    gamma = 9.0f;
    text = dsSTRING("keep");
    bool flag = true;
    EXPECT_FALSE(config->GetInt("Video.Missing", value));
    EXPECT_FALSE(config->GetInt(nullptr, value));
    EXPECT_FALSE(config->GetFloat(nullptr, gamma));
    EXPECT_FALSE(config->GetString(nullptr, text));
    EXPECT_FALSE(config->GetBool(nullptr, flag));
    EXPECT_FALSE(config->GetInt(nullptr, "Text", value));
    EXPECT_FALSE(config->GetInt("Video", nullptr, value));
    EXPECT_FALSE(config->GetString(nullptr, "Text", text));
    EXPECT_FALSE(config->GetBool(nullptr, "Text", flag));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(gamma, 9.0f);
    EXPECT_STREQ(text.CStr(), "keep");
    EXPECT_TRUE(flag);
}

// --- the state list ------------------------------------------------------------------------

TEST_F(ConfigTest, StateListKeysReadTheirVariables)
{
    // The event manager must run before the configuration is created, or the state list would not
    // be tied to variables at start-up.
    StartEvents();
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apCONFIG* config = apConfigGetGlobal();
    EXPECT_EQ(config->Get("Preload.usePaks").AsInt(), 0);
    // The key was registered at start-up. Registering the same text again answers the index it
    // already has, which the next line compares with the configuration's own.
    const int32_t usePaks = dsEVENT_MGR::RegisterVarByText("Preload.usePaks", false);
    ASSERT_EQ(config->FindStateVar("Preload.usePaks"), usePaks);

    // A script changes the variable: the configuration reads it at once.
    ASSERT_TRUE(dsEVENT_MGR::SetVar(usePaks, dsDATA(1)));
    int value = 0;
    EXPECT_TRUE(config->GetInt("Preload", "usePaks", value));
    EXPECT_EQ(value, 1);

    // Saving commits it into the local copy.
    ASSERT_TRUE(apConfigSaveGlobal());
    // The variable was changed behind the configuration's back, through the event manager. The
    // save still picked up the new value.
    EXPECT_EQ(Parse(ReadText(LocalCopy())).GetIntDef("Preload.usePaks", 0), 1);

    // Setting an existing state key goes to the variable.
    EXPECT_TRUE(config->SetInt("Preload.usePaks", 0, true));
    EXPECT_EQ(dsEVENT_MGR::GetVar(usePaks).AsInt(), 0);
    // A set that ends in a variable still marks the configuration as changed, so it will be saved.
    EXPECT_TRUE(config->GetFlags() & apCONFIG_MODIFIED);
}

TEST_F(ConfigTest, StateListLoadsOnceTheEventManagerRuns)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apCONFIG* config = apConfigGetGlobal();
    // Without an event manager at start-up there is no variable behind the key, so the search
    // answers -1.
    EXPECT_EQ(config->FindStateVar("Preload.usePaks"), -1);
    StartEvents();
    // Start-up is over, so the state list has to be loaded by this call once the manager runs.
    apConfigReloadState();
    const int32_t var = config->FindStateVar("Preload.usePaks");
    ASSERT_GE(var, 0);
    // The new variable begins with the configuration's value, 0, and from then on the variable is
    // what a read answers.
    EXPECT_EQ(dsEVENT_MGR::GetVar(var).AsInt(), 0);
    ASSERT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(1)));
    EXPECT_EQ(config->Get("Preload.usePaks").AsInt(), 1);
}

TEST_F(ConfigTest, DebugSectionNeverReachesTheLocalCopy)
{
    StartEvents();
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    const int32_t var = dsEVENT_MGR::RegisterVarByText("Debug.LoadFromDisk", false);
    ASSERT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(true)));
    apConfigSetInt("Debug", "Other", 1);
    // Gives the save something it may write. The missing Debug keys then show that the section was
    // left out, not that the file was empty.
    apConfigSetInt("Video", "VIDEO_BPP", 16);
    ASSERT_TRUE(apConfigSaveGlobal());
    const psSECTION saved = Parse(ReadText(LocalCopy()));
    EXPECT_FALSE(saved.HasKey("Debug.LoadFromDisk"));
    EXPECT_FALSE(saved.HasKey("Debug.Other"));
    EXPECT_EQ(saved.GetIntDef("Video.VIDEO_BPP", 0), 16);
    // The live value still answers from the variable.
    bool on = false;
    EXPECT_TRUE(apConfigGetGlobal()->GetBool("Debug.LoadFromDisk", on));
    EXPECT_TRUE(on);
}

TEST_F(ConfigTest, FileSystemAsksTheConfigurationAboutLoadingFromDisk)
{
    StartEvents();
    // The same file as a memory record and on disk: which one opens shows
    // the answer of the configuration's query.
    static const char record[] = "record";
    // The size 6 covers "record" without its terminator, so the text read back compares equal to
    // the literal.
    fioSYSTEM::Get().AddRecord("probe.txt", record, 6, 0, false);
    WriteText(Tree().work / "probe.txt", "disk");
    // Opens the same name each time and answers the bytes read, which tells the two sources apart.
    // A size outside 1 to 15 reads nothing, so the 16-byte buffer cannot overflow.
    auto openedText = [] {
        fioFILE* file = fioSYSTEM::Get().Open(Tree().work.c_str(), "probe", "txt", fioFLAG_READ);
        if (!file)
            return std::string("<none>");
        char buffer[16] = {};
        const int32_t size = file->GetSize();
        const int32_t n = size > 0 && size < 16 ? file->Read(buffer, size) : 0;
        fioCloseFile(file);
        return std::string(buffer, n > 0 ? n : 0);
    };

    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    // The base leaves loading from disk off, so the memory record is opened although a file of
    // that name is on disk.
    EXPECT_EQ(openedText(), "record");
    const int32_t var = dsEVENT_MGR::RegisterVarByText("Debug.LoadFromDisk", false);
    ASSERT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(1)));
    EXPECT_EQ(openedText(), "disk");

    // Another thread gets the state-list answer too.
    {
        tvxtest::WORKER worker;
        EXPECT_EQ(worker.Get([&] { return openedText(); }), "disk");
        // DetachThread takes no thread as an argument and works on the calling one, so it has to
        // run on the worker before that thread ends.
        worker.Run([] { dsSTRID_TABLE::Get().DetachThread(); });
    }

    apConfigDestroyGlobal();
    EXPECT_EQ(openedText(), "record");   // no configuration, no query
    // The file system object outlives this test, so a record left behind could answer for
    // "probe.txt" in later tests that open the same name.
    fioSYSTEM::Get().RemoveSource("probe.txt");
}

TEST_F(ConfigTest, QueriesFromAnotherThreadWhileTheStateReloads)
{
    StartEvents();
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    const int32_t var = dsEVENT_MGR::RegisterVarByText("Debug.LoadFromDisk", false);
    ASSERT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(1)));
    WriteText(Tree().work / "probe.txt", "disk");

    constexpr int kRounds = 200;
    // Counts both threads, so neither loop begins before the other thread is ready and the opens
    // and reloads are likely to overlap.
    std::latch start(2);
    // Needs no lock: only the reader writes it while it runs, and it is read here after join.
    int opened = 0;
    std::thread reader([&] {
        start.arrive_and_wait();
        // The file is on disk the whole time, so all 200 opens must succeed whatever the reloading
        // thread is doing at that moment.
        for (int i = 0; i < kRounds; ++i)
            if (fioFILE* file = fioSYSTEM::Get().Open(Tree().work.c_str(), "probe", "txt", fioFLAG_READ)) {
                fioCloseFile(file);
                ++opened;
            }
        dsSTRID_TABLE::Get().DetachThread();
    });
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
        apConfigReloadState();
        EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(1)));
    }
    reader.join();
    EXPECT_EQ(opened, kRounds);
}

// --- language -------------------------------------------------------------------------------

TEST_F(ConfigTest, LanguageComesFromLangCfgElseTheSettingsValue)
{
    struct CASE {
        const char* langCfg;    // text of lang.cfg in the working directory, or null
        const char* settings;   // text of the settings file, or null
        const char* language;
        const char* shortName;
        int osIndex;   // osGetLanguageIndex numbering
    };
    // A valid number in lang.cfg wins: 4 gives Spanish although the settings say 1. The number 7
    // is out of range and "3" in quotes is a string, so the settings decide there, with 2 for
    // Italian and 1 for French. With neither usable, as with 9, the language is English. The last
    // column uses the other numbering, where German is 4 and not 3.
    const CASE cases[] = {
        {nullptr, nullptr, "english", "en", 0},
        {"Language = 3\n", nullptr, "german", "de", 4},
        {"Language = 4\n", "Language=1\n", "spanish", "es", 2},
        {"Language = 7\n", "Language=2\n", "italian", "it", 3},
        {"Language = \"3\"\n", "Language=1\n", "french", "fr", 1},
        {nullptr, "Language=9\n", "english", "en", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.langCfg ? c.langCfg : "-") + " / " + (c.settings ? c.settings : "-"));
        apConfigDestroyGlobal();
        // Both files are removed before each case, so a null in the table really means that the
        // file is absent.
        fs::remove(Tree().work / "lang.cfg");
        fs::remove(Tree().settings);
        if (c.langCfg)
            WriteText(Tree().work / "lang.cfg", c.langCfg);
        if (c.settings)
            WriteText(Tree().settings, c.settings);

        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        EXPECT_EQ(ReadString("Language", "Language"), c.language);
        EXPECT_EQ(ReadString("Language", "LangShort"), c.shortName);
        EXPECT_EQ(osGetLanguageIndex(), c.osIndex);
        EXPECT_STREQ(osGetLanguageText(false), c.language);
    }
}

TEST_F(ConfigTest, LanguageNumberingsConvert)
{
    // In the order of the apLANGUAGE values, since the loop below uses the language as the index.
    const char* const shortNames[] = {"en", "fr", "it", "de", "es"};
    for (int language = apLANGUAGE_ENGLISH; language <= apLANGUAGE_SPANISH; ++language) {
        // Converted to the other numbering and back, a language must give itself: Italian is 2
        // here and 3 there.
        const int os = apConfigLanguageToOsIndex(language);
        EXPECT_EQ(os, osLanguageIndexFromText(shortNames[language])) << language;
        EXPECT_EQ(apConfigLanguageFromOsIndex(os), language);
    }
    // Numbers outside either numbering become English instead of failing.
    EXPECT_EQ(apConfigLanguageToOsIndex(7), 0);
    EXPECT_EQ(apConfigLanguageFromOsIndex(-1), apLANGUAGE_ENGLISH);
}

TEST_F(ConfigTest, LanguageTextsFollowTheConfiguration)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    apConfigSetLanguage(apLANGUAGE_SPANISH);
    EXPECT_STREQ(osGetLanguageText(true), "es");
    EXPECT_EQ(osGetLanguageIndex(), apConfigLanguageToOsIndex(apLANGUAGE_SPANISH));

    // A missing key is written with its default.
    apCONFIG* config = apConfigGetGlobal();
    config->Set("Language.LangShort", dsDATA::FromString(dsSTRING("")), false);
    // An empty short name counts as missing. The default is "en" whatever the language is, so it
    // is not worked out from the Spanish set above, and asking for the text also stores it, as the
    // next line shows.
    EXPECT_STREQ(osGetLanguageText(true), "en");
    EXPECT_EQ(ReadString("Language", "LangShort"), "en");

    // With no configuration to ask, the text falls back to English.
    apConfigDestroyGlobal();
    EXPECT_STREQ(osGetLanguageText(false), "english");
}

// --- names, the global object and the script value ------------------------------------------

TEST(ConfigNames, LocalNameInsertsBeforeTheExtension)
{
    // The suffix goes before the last dot of the file name. A dot in a folder does not count, so
    // "a.dir\\game" gets it at the end, and "game.x.cfg" is split at its second dot.
    const char* const cases[][2] = {
        {"game.cfg", "game_local.cfg"},       {"cfg\\game.cfg", "cfg\\game_local.cfg"}, {"game", "game_local"},
        {"a.dir\\game", "a.dir\\game_local"}, {"game.x.cfg", "game.x_local.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(apConfigLocalName(c[0]).CStr(), c[1]) << c[0];
}

TEST_F(ConfigTest, FilesLiveInTheSaveFolderByTheirFileNamePart)
{
    char16_t path[osMAX_PATH];
    // Folders in the name are dropped, whichever slash separates them, so a configuration name
    // cannot lead out of the save folder.
    ASSERT_TRUE(apCONFIG_FILE::GetSavePath("some\\where/else\\game_local.cfg", path, osMAX_PATH));
    char narrow[osMAX_PATH];
    // The path comes back as UTF-16 and is converted to UTF-8 to compare it as a file system path.
    ASSERT_TRUE(osWideToUtf8(path, narrow, sizeof narrow));
    EXPECT_EQ(fs::path(narrow), Tree().saves / "game_local.cfg");
    // A name that ends in a separator has no file name part, so there is no path to give.
    EXPECT_FALSE(apCONFIG_FILE::GetSavePath("dir\\", path, osMAX_PATH));
    // Too long for the buffer: refused, never cut.
    EXPECT_FALSE(apCONFIG_FILE::GetSavePath("game_local.cfg", path, 8));
}

TEST_F(ConfigTest, BuiltinBaseIsNeverSavedOver)
{
    apCONFIG_PACKED_FILE config;
    psSECTION section;
    section.SetValue("x", dsDATA(1));
    EXPECT_FALSE(config.Save(apBUILTIN_CONFIG_NAME, section));
    psSECTION null;
    // The name is an ordinary one here, so it is the null section that makes the save refuse.
    EXPECT_FALSE(config.Save("other.cfg", null));
    EXPECT_FALSE(fs::exists(Tree().saves / "game_default"));
}

TEST_F(ConfigTest, WithoutAGlobalObjectNothingHappens)
{
    EXPECT_EQ(apConfigGetGlobal(), nullptr);
    EXPECT_FALSE(apConfigSaveGlobal());
    EXPECT_TRUE(apConfigGetFileName().IsEmpty());
    // The setters, the reload and the language call answer nothing, so this shows only that they
    // can be called with no global object. The check of the empty save folder at the end shows
    // that they wrote no file.
    apConfigSetInt("Video", "VIDEO_SizeX", 1);
    apConfigSetString("Video", "VIDEO_Drv", "x");
    apConfigReloadState();
    apConfigSetLanguage(apLANGUAGE_GERMAN);
    EXPECT_FALSE(apConfigInit("game.cfg"));
    EXPECT_TRUE(fs::is_empty(Tree().saves));
}

TEST_F(ConfigTest, RefConfigValueLendsOrOwnsAConfiguration)
{
    const dsDATA_TYPE& type = apGetConfigRefType();
    EXPECT_STREQ(type.GetTypeName(), "refCONFIG");
    EXPECT_EQ(type.GetTypeId(), 0);
    EXPECT_EQ(type.GetTypeIndex(), dsTYPE_INDEX_REF_CONFIG);
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_REF_CONFIG), &type);

    apCONFIG_PACKED_FILE config;
    {
        // Borrowed, because the configuration is a local of this test: a value that owned it would
        // delete an object that was not made with new.
        dsDATA value = apConfigMakeRef(&config, dsREF_BORROWED);
        ASSERT_EQ(value.GetType(), &type);
        EXPECT_EQ(apConfigFromData(value), &config);
        dsDATA copy = value;
        EXPECT_EQ(apConfigFromData(copy), &config);
        dsSTRING text;
        type.ToText(text, value.Word());
        EXPECT_STREQ(text.CStr(), "undef");
        EXPECT_EQ(value.Compare(copy), -1);   // no operator row
    }
    EXPECT_EQ(config.GetBaseVersion(), -1);   // still alive after the values went
    EXPECT_EQ(apConfigFromData(dsDATA(1)), nullptr);
    // A null configuration gives an empty value and not a reference that holds null.
    EXPECT_TRUE(apConfigMakeRef(nullptr, dsREF_BORROWED).IsEmpty());

    // "ref_New" makes a new configuration that the value owns.
    dsDATA empty;
    empty.Reset(&type);
    dsDATA made;
    // Script functions are called on a value's word, so an empty value of the type serves as the
    // object. The new configuration is owned by "made" and goes with it.
    EXPECT_TRUE(type.CallFunction(dsSTRID("ref_New"), empty.Word(), nullptr, 0, &made));
    EXPECT_NE(apConfigFromData(made), nullptr);
    EXPECT_FALSE(type.HasProperty(dsSTRID("Get")));
}

// --- bad settings files ----------------------------------------------------------------

// The stderr lines about the settings are printed whatever the debug
// output's setting: the tests run without it.
class SettingsFilesTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // The text is copied into a string because the pointer from getenv need not stay valid
        // once the variable is unset.
        if (const char* debug = getenv("TVX_DEBUG_OUTPUT"))
            savedDebug = debug, hadDebug = true;
        unsetenv("TVX_DEBUG_OUTPUT");
    }
    void TearDown() override
    {
        // The hook belongs to the whole process; left in place, it would make opens fail in the
        // tests that follow.
        osSetOpenFault(nullptr);
        std::error_code ignored;
        fs::permissions(LocalCopy(), fs::perms::owner_all, ignored);
        // Set again only if it was set before, so an unset variable stays unset.
        if (hadDebug)
            setenv("TVX_DEBUG_OUTPUT", savedDebug.c_str(), 1);
        ConfigTest::TearDown();
    }
    // Starts the configuration again and answers what it said on stderr.
    std::string RestartCapturing()
    {
        // Stopping the previous configuration comes before the capture, so the text returned holds
        // what start-up said and nothing from the old object.
        apConfigDestroyGlobal();
        testing::internal::CaptureStderr();
        const bool started = apConfigCreateGlobal("game.cfg");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(started);
        return said;
    }
    // Every file of the save folder with its bytes (a link as "-> target").
    static std::map<std::string, std::string> Snapshot()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Tree().saves)) {
            const std::string name = entry.path().filename().string();
            // Links are tested first because is_regular_file follows them, and a link to a file
            // would be recorded as the file. Other kinds are only marked and never opened, since
            // reading a FIFO would wait for a writer.
            if (entry.is_symlink())
                files[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                files[name] = ReadText(entry.path());
            else
                files[name] = "<other>";
        }
        return files;
    }
    std::string savedDebug;
    bool hadDebug = false;
};

// The open of the local copy fails as it does for a user without permission
// (the tests may run as root, who reads every file).
int DenyLocalCopy(const char* path, uint32_t mode)
{
    const std::string p = path;
    const std::string name = "/game_local.cfg";
    // Compares the end of the path, slash included, so "game_local.cfg.bad" or a temporary with a
    // longer name is not denied. The size is checked first because the subtraction would wrap
    // round for a shorter path. A result of 0 lets the open go on.
    const bool local = p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
    return local && (mode & osFILE_READ) ? EACCES : 0;
}

TEST_F(SettingsFilesTest, LocalCopyThatCannotBeReadIsNeverSavedOver)
{
    const std::string settings = "Video = {\n  VIDEO_SizeX = 1600\n}\n";
    struct CASE {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing; what
        // they need is passed in.
        void (*make)(const fs::path& local, const std::string& settings);
        std::string reason;
    };
    // The FIFO and /dev/zero have to be refused by their file type: a read of the first would wait
    // for a writer and a read of the second would never reach an end.
    const CASE cases[] = {
        {"no permission",
         [](const fs::path& local, const std::string& text) {
             WriteText(local, text);
             // Permissions do not stop root from reading, so the hook makes the open fail there
             // with the same EACCES.
             if (geteuid() == 0)
                 osSetOpenFault(DenyLocalCopy);
             else
                 fs::permissions(local, fs::perms::none);
         },
         strerror(EACCES)},
        {"folder in its place", [](const fs::path& local, const std::string&) { fs::create_directory(local); },
         strerror(EISDIR)},
        {"FIFO in its place", [](const fs::path& local, const std::string&) { mkfifo(local.c_str(), 0600); },
         "not a regular file"},
        {"link to /dev/zero", [](const fs::path& local, const std::string&) { fs::create_symlink("/dev/zero", local); },
         "not a regular file"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        apConfigDestroyGlobal();
        for (const auto& entry : fs::directory_iterator(Tree().saves))
            fs::remove_all(entry.path());
        c.make(LocalCopy(), settings);
        const auto before = Snapshot();

        const std::string said = RestartCapturing();
        EXPECT_NE(said.find("cannot read " + LocalCopy().string() + ": " + c.reason +
                            "; your settings are kept, defaults used this run\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1280);   // the defaults, this run
        // Gives the save something to write, so its refusal comes from the unreadable copy and not
        // from a lack of changes.
        apConfigSetInt("Video", "VIDEO_SizeY", 900);
        EXPECT_FALSE(apConfigSaveGlobal());
        // The snapshot is compared after the configuration is destroyed, so a write made while it
        // shuts down would be noticed too.
        apConfigDestroyGlobal();
        EXPECT_EQ(Snapshot(), before);

        // Readable again, the settings are all there.
        osSetOpenFault(nullptr);
        // Only this case put real settings in the file; the other entries have no settings to read
        // back.
        if (c.name == std::string("no permission")) {
            fs::permissions(LocalCopy(), fs::perms::owner_all);
            EXPECT_EQ(RestartCapturing(), "");
            EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1600);
        }
    }
}

// A save that fails (here a full disk) says so in one line with the file
// and the reason, and the file keeps what it held.
int FullDisk(const char* path, uint32_t mode)
{
    // A save writes to a temporary whose name begins this way before the real file is replaced.
    // The name goes on after ".tmp", so it is searched for within the path. Failing that open
    // leaves the local copy untouched.
    return (mode & osFILE_WRITE) && std::strstr(path, "game_local.cfg.tmp") ? ENOSPC : 0;
}

TEST_F(SettingsFilesTest, ASaveThatFailsSaysSoAndKeepsTheFile)
{
    RestartCapturing();
    apConfigSetInt("Video", "VIDEO_SizeX", 1600);
    ASSERT_TRUE(apConfigSaveGlobal());
    const std::string before = ReadText(LocalCopy());
    apConfigSetInt("Video", "VIDEO_SizeX", 1700);
    testing::internal::CaptureStderr();
    // Set for this one save only, so that the same change can be saved once the hook is gone.
    osSetOpenFault(FullDisk);
    EXPECT_FALSE(apConfigSaveGlobal());
    osSetOpenFault(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot save " + LocalCopy().string() + ": " + strerror(ENOSPC) + "; the file is left as it was\n");
    EXPECT_EQ(ReadText(LocalCopy()), before);
    // The change is saved by the next save that can be.
    EXPECT_TRUE(apConfigSaveGlobal());
    EXPECT_NE(ReadText(LocalCopy()).find("1700"), std::string::npos);
}

TEST_F(SettingsFilesTest, EveryCorruptCopyIsKeptUnderANewName)
{
    // Seven different corruptions, then the first once more.
    std::vector<std::string> corrupt;
    for (int i = 0; i < 7; ++i)
        corrupt.push_back("Video = {\n  VIDEO_SizeX = " + std::to_string(1000 + i) + "\n");
    // The last text equals the first, to show that a text already kept does not take another name.
    corrupt.push_back(corrupt[0]);
    // The first five texts fill the five names. The sixth and seventh find none free and replace
    // the last, ".bad.4". The eighth is what ".bad" already holds, so that name is reported again.
    const char* const expectedName[] = {".bad", ".bad.1", ".bad.2", ".bad.3", ".bad.4", ".bad.4", ".bad.4", ".bad"};
    for (size_t i = 0; i < corrupt.size(); ++i) {
        SCOPED_TRACE(i);
        WriteText(LocalCopy(), corrupt[i]);
        const std::string said = RestartCapturing();
        const fs::path kept = Tree().saves / (std::string("game_local.cfg") + expectedName[i]);
        // One line: where the file is, why it cannot be used (with the line
        // of the fault), where it was kept.
        EXPECT_EQ(said.rfind(LocalCopy().string() + " cannot be used (line ", 0), 0u) << said;
        EXPECT_TRUE(said.ends_with(": closing '}' not found); it was kept as " + kept.string() +
                                   " and the settings start from the defaults\n"))
            << said;
        // A single line feed means that the whole report is one line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
        EXPECT_EQ(ReadText(kept), corrupt[i]);
        // A change saved over the corrupt copy loses nothing.
        apConfigSetInt("Video", "VIDEO_BPP", 16);
        EXPECT_TRUE(apConfigSaveGlobal());
        // The earliest copies stay as they were.
        for (size_t j = 0; j < std::min<size_t>(i, 4); ++j)
            EXPECT_EQ(ReadText(Tree().saves / (std::string("game_local.cfg") + expectedName[j])), corrupt[j]);
    }
    // Eight corrupt starts leave five copies, so the folder does not grow without end.
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(Tree().saves))
        copies += entry.path().filename().string().find(".bad") != std::string::npos;
    EXPECT_EQ(copies, apCONFIG_FILE::kMaxBadCopies);

    // A local copy of another kind is reported the same way.
    WriteText(LocalCopy(), "cfg_header = {\n  type = \"base\"\n  version = 1\n}\n");
    // This text parses without a fault. It is refused for its header, which says "base" where a
    // local copy is expected.
    const std::string said = RestartCapturing();
    EXPECT_NE(said.find(" cannot be used (its cfg_header is not that of a local copy over a base that loads); "
                        "it was kept as "),
              std::string::npos)
        << said;
}

// A fault the first line of the report shows whole: a zero byte (the text
// is read to its end, never cut there) and a line break as the token.
TEST_F(SettingsFilesTest, FaultsAreReportedWithTheirLineAndTheFileIsKept)
{
    struct CASE {
        const char* name;
        // A std::string and not a pointer, because two of the texts go on after a zero byte.
        std::string local;
        const char* reason;
    };
    // The s suffix keeps the length of the literal past its zero byte. In the second text the
    // literal is split after \0, since "\000" would be read as one octal escape and lose the two
    // digits.
    const CASE cases[] = {
        {"NUL byte", "Video = {\n  VIDEO_SizeX = 1600\n}\n\0\nInput = {\n  x = 1\n}\n"s, "line 4: unexpected NUL byte"},
        {"NUL byte inside a value",
         "Video = {\n  VIDEO_SizeX = 16\0"
         "00\n}\n"s,
         "line 2: unexpected NUL byte"},
        {"line break as the token", "Video = {\n  VIDEO_SizeX = 1600\n}\nbad bad\nSound = {\n}\n",
         "line 4: unexpected token \"\\n\""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        apConfigDestroyGlobal();
        for (const auto& entry : fs::directory_iterator(Tree().saves))
            fs::remove_all(entry.path());
        WriteText(LocalCopy(), c.local);
        // Makes sure that the whole text, zero byte included, is on disk before start-up is judged
        // by it.
        ASSERT_EQ(ReadText(LocalCopy()), c.local);

        const std::string said = RestartCapturing();
        const fs::path bad = Tree().saves / "game_local.cfg.bad";
        EXPECT_EQ(said, LocalCopy().string() + " cannot be used (" + c.reason + "); it was kept as " + bad.string() +
                            " and the settings start from the defaults\n");
        EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1280);
        EXPECT_EQ(ReadText(bad), c.local);
        apConfigSetInt("Video", "VIDEO_BPP", 16);
        ASSERT_TRUE(apConfigSaveGlobal());
        EXPECT_EQ(ReadText(bad), c.local);
    }
}

// Links planted at the names of the copies are passed over and left as they
// are; the copy is never written through one, wherever it leads.
TEST_F(SettingsFilesTest, LinksAtTheNamesOfCopiesAreLeftAlone)
{
    // Beside the save folder, so the clearing done there does not reach it; this test empties and
    // removes it by itself.
    const fs::path outside = Tree().root / "outside";
    fs::create_directories(outside);
    const std::string corrupt = "Video = {\n  VIDEO_SizeX = 1600\n";
    struct CASE {
        const char* name;
        int links;            // the first `links` names are links
        const char* keptAs;   // the name of the copy, or null when none is kept
    };
    // With two links, ".bad" leads to a missing file and ".bad.1" to the victim, so the copy goes
    // to ".bad.2". With links at all the names there is nowhere to keep a copy, and then the
    // corrupt file must not be saved over.
    const CASE cases[] = {
        {"a link that leads nowhere, a link to a file", 2, ".bad.2"},
        {"a link at every name", apCONFIG_FILE::kMaxBadCopies, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        apConfigDestroyGlobal();
        for (const fs::path& dir : {Tree().saves, outside})
            for (const auto& entry : fs::directory_iterator(dir))
                fs::remove_all(entry.path());
        WriteText(outside / "victim", "victim");
        WriteText(LocalCopy(), corrupt);
        for (int i = 0; i < c.links; ++i) {
            const std::string name = i == 0 ? ".bad" : ".bad." + std::to_string(i);
            // Every other one leads nowhere, the others to the victim.
            fs::create_symlink(i % 2 == 0 ? outside / ("made" + std::to_string(i)) : outside / "victim",
                               Tree().saves / ("game_local.cfg" + name));
        }
        auto before = Snapshot();

        const std::string said = RestartCapturing();
        auto after = Snapshot();
        if (c.keptAs) {
            // Kept, the corrupt file itself may go: it holds nothing but the defaults now.
            before.erase("game_local.cfg");
            after.erase("game_local.cfg");
            const fs::path kept = Tree().saves / (std::string("game_local.cfg") + c.keptAs);
            EXPECT_NE(said.find("it was kept as " + kept.string() + " and"), std::string::npos) << said;
            EXPECT_EQ(after[kept.filename().string()], corrupt);
            after.erase(kept.filename().string());
        } else {
            EXPECT_NE(said.find("no copy of it could be kept; it is not saved over this run"), std::string::npos)
                << said;
            // A real change is pending, so the refused save is due to the copy that could not be
            // kept.
            apConfigSetInt("Video", "VIDEO_BPP", 16);
            EXPECT_FALSE(apConfigSaveGlobal());
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(ReadText(outside / "victim"), "victim");
        // Only the victim may be there. A copy written through a link that leads nowhere would
        // have created a second file, such as "made0".
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    }
    fs::remove_all(outside);
}

TEST_F(SettingsFilesTest, LinkedLocalCopyIsWrittenThrough)
{
    const fs::path elsewhere = Tree().root / "dotfiles";
    fs::create_directories(elsewhere);
    WriteText(elsewhere / "torvexion.cfg", "Video = {\n  VIDEO_SizeX = 1600\n}\n");
    fs::create_symlink(elsewhere / "torvexion.cfg", LocalCopy());

    // A link to a regular file is accepted without a message, unlike the link to /dev/zero above.
    EXPECT_EQ(RestartCapturing(), "");
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1600);
    apConfigSetInt("Video", "VIDEO_SizeY", 900);
    ASSERT_TRUE(apConfigSaveGlobal());
    // Replacing the name itself would turn the link into a plain file and leave the linked one out
    // of date. The new value must be in the file the link leads to.
    EXPECT_TRUE(fs::is_symlink(LocalCopy()));
    EXPECT_NE(ReadText(elsewhere / "torvexion.cfg").find("VIDEO_SizeY"), std::string::npos)
        << ReadText(elsewhere / "torvexion.cfg");
    Restart();
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1600);
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeY"), 900);
    fs::remove_all(elsewhere);
}

TEST_F(SettingsFilesTest, StaleTemporariesAreRemovedAtTheNextStart)
{
    // The temporaries are what a save cut short would leave: the copy's name, or that of its
    // ".bad" file, followed by ".tmp" and six characters. The finished files beside them must
    // stay.
    WriteText(LocalCopy(), "Video = {\n  VIDEO_SizeX = 1600\n}\n");
    WriteText(Tree().saves / "game_local.cfg.tmpAbC123", "Video = {\n  VIDEO_Si");
    WriteText(Tree().saves / "game_local.cfg.bad.tmpQwe456", "half");
    WriteText(Tree().saves / "game_local.cfg.bad", "kept");
    EXPECT_EQ(RestartCapturing(), "");
    const auto after = Snapshot();
    EXPECT_EQ(after.count("game_local.cfg.tmpAbC123"), 0u);
    EXPECT_EQ(after.count("game_local.cfg.bad.tmpQwe456"), 0u);
    EXPECT_EQ(after.count("game_local.cfg.bad"), 1u);
    EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), 1600);
}

// A read-only configuration (pstool config) changes no file, whatever it
// finds: a corrupt copy is not kept, a copy equal to the base not removed, a
// temporary not cleaned, and nothing is saved.
TEST_F(SettingsFilesTest, ReadOnlyConfigurationWritesNothing)
{
    struct CASE {
        const char* name;
        const char* local;
        int sizeX;
    };
    // One case for each thing an ordinary start or save would do to the folder: keep a corrupt
    // copy, remove one that adds nothing to the base, or write a change. The third still answers
    // 1600, so the copy is read as usual.
    const CASE cases[] = {
        {"corrupt", "Video = {\n  VIDEO_SizeX = 1600\n", 1280},
        {"same as the base", "Video = {\n  VIDEO_SizeX = 1280\n}\n", 1280},
        {"different", "Video = {\n  VIDEO_SizeX = 1600\n}\n", 1600},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        apConfigDestroyGlobal();
        for (const auto& entry : fs::directory_iterator(Tree().saves))
            fs::remove_all(entry.path());
        WriteText(LocalCopy(), c.local);
        WriteText(Tree().saves / "game_local.cfg.tmpAbC123", "half");
        const auto before = Snapshot();
        // The corrupt case reports on stderr. The text is captured only to keep it out of the test
        // output, and is dropped.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg", true));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadInt("Video", "VIDEO_SizeX"), c.sizeX);
        apConfigSetInt("Video", "VIDEO_SizeY", 900);
        EXPECT_FALSE(apConfigSaveGlobal());
        // Destroyed before the comparison, so that shutting down is covered by it as well.
        apConfigDestroyGlobal();
        EXPECT_EQ(Snapshot(), before);
    }
}

}   // namespace
