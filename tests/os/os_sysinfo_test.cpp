#include "engine/os/os_sysinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/os/os_thread.h"

namespace {

// Sets environment variables for one test and puts the old values back.
class ENV_GUARD {
public:
    void Set(const char* name, const char* value)
    {
        if (!saved.count(name)) {
            const char* old = getenv(name);
            saved[name] = old ? std::pair<bool, std::string>(true, old) : std::pair<bool, std::string>(false, "");
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ENV_GUARD()
    {
        for (auto& [name, old] : saved) {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::pair<bool, std::string>> saved;
};

std::string TempDir()
{
    char pattern[] = "/tmp/tvx_sysinfo_XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A stand-in configuration: "Language" section keys, missing ones written
// with the default as the real configuration does.
std::map<std::string, std::string> gConfig;
const char* ConfigProvider(bool shortForm, const char* defaultText)
{
    auto [it, inserted] = gConfig.emplace(shortForm ? "LangShort" : "Language", defaultText);
    return it->second.c_str();
}

}   // namespace

TEST(SysInfoLanguage, IndexAndLocaleFromTheConfiguration)
{
    struct CASE {
        const char* langShort;
        int index;
        const char* locale;
    } cases[] = {{"de", 4, "de_de"}, {"pt", 0, "en_us"}, {"fr", 1, "fr_fr"}, {"es", 2, "es_es"},
                 {"it", 3, "it_it"}, {"en", 0, "en_us"}, {"", 0, "en_us"},   {"DE", 0, "en_us"}};
    osLANGUAGE_TEXT_PROVIDER old = osSetLanguageTextProvider(ConfigProvider);
    for (const CASE& c : cases) {
        gConfig = {{"LangShort", c.langShort}};
        osResetLanguageIndex();
        EXPECT_EQ(osGetLanguageIndex(), c.index) << c.langShort;
        EXPECT_STREQ(osGetLocaleCode(), c.locale) << c.langShort;
    }
    // Cached until reset.
    gConfig = {{"LangShort", "de"}};
    EXPECT_EQ(osGetLanguageIndex(), 0);

    // A missing key is written with its default.
    gConfig.clear();
    EXPECT_STREQ(osGetLanguageText(true), "en");
    EXPECT_STREQ(osGetLanguageText(false), "english");
    EXPECT_EQ(gConfig["LangShort"], "en");
    EXPECT_EQ(gConfig["Language"], "english");

    osSetLanguageTextProvider(nullptr);
    osResetLanguageIndex();
    EXPECT_STREQ(osGetLanguageText(true), "en");
    EXPECT_EQ(osGetLanguageIndex(), 0);
    osSetLanguageTextProvider(old);
    osResetLanguageIndex();

    EXPECT_STREQ(osGetLocaleCodeFor(9), "es_mx");
    EXPECT_STREQ(osGetLocaleCodeFor(10), "unknown");
    EXPECT_STREQ(osGetLocaleCodeFor(-1), "unknown");
    EXPECT_STREQ(osGetRegionText(), "other");
}

TEST(SysInfoLanguage, RegistryValueFromTheSettingsFile)
{
    ENV_GUARD env;
    std::string dir = TempDir();
    env.Set("XDG_CONFIG_HOME", dir.c_str());
    EXPECT_EQ(osReadRegistryLanguage(), 0);   // no file: the missing-key answer

    mkdir((dir + "/torvexion").c_str(), 0777);
    struct CASE {
        const char* text;
        int value;
    } cases[] = {
        {"[Torvexion]\nLanguage=3\n", 3},
        {"; comment\nLanguage = 1\r\n", 1},
        {"Other=2\n", 0},
        {"Language=three\n", 0},
        {"LanguageX=4\n", 0},
    };
    for (const CASE& c : cases) {
        std::ofstream(dir + "/torvexion/settings.ini") << c.text;
        EXPECT_EQ(osReadRegistryLanguage(), c.value) << c.text;
    }

    // Without XDG_CONFIG_HOME the file is under $HOME/.config.
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("HOME", dir.c_str());
    EXPECT_EQ(osReadRegistryLanguage(), 0);
    mkdir((dir + "/.config").c_str(), 0777);
    mkdir((dir + "/.config/torvexion").c_str(), 0777);
    std::ofstream(dir + "/.config/torvexion/settings.ini") << "Language=2\n";
    EXPECT_EQ(osReadRegistryLanguage(), 2);
    system(("rm -rf '" + dir + "'").c_str());
}

TEST(SysInfoFolders, DocumentsAndSaveFolder)
{
    ENV_GUARD env;
    std::string home = TempDir();
    env.Set("HOME", home.c_str());
    env.Set("XDG_DOCUMENTS_DIR", nullptr);
    char out[4096];

    // The save folder is built once, on first use, under the documents folder.
    ASSERT_TRUE(osGetSaveFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), home + "/Documents/Torvexion Saves/");
    EXPECT_TRUE(IsDir(home + "/Documents/Torvexion Saves"));
    EXPECT_FALSE(osGetSaveFolder(out, 10));
    EXPECT_STREQ(out, "");

    std::string docs = home + "/MyDocs";
    env.Set("XDG_DOCUMENTS_DIR", docs.c_str());
    ASSERT_TRUE(osGetDocumentsFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), docs + "/");
    EXPECT_TRUE(IsDir(docs));

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_TRUE(osGetCurrentDirectory(out, sizeof out));
    EXPECT_EQ(std::string(out), std::string(cwd) + "/");
    char16_t wide[4096];
    EXPECT_TRUE(osGetCurrentDirectoryW(wide, 4096));

    ASSERT_TRUE(osGetExecutableFolder(out, sizeof out));
    std::string exe = out;
    EXPECT_EQ(exe.back(), '/');
    EXPECT_TRUE(IsDir(exe));
    system(("rm -rf '" + home + "'").c_str());
}

TEST(SysInfoProcessor, CoreWeightsAndScores)
{
    struct CASE {
        int cores;
        double weight;
    } cases[] = {{1, 1.0}, {2, 1.4}, {3, 1.6}, {4, 1.7}, {16, 1.7}, {0, 1.0}};
    for (const CASE& c : cases)
        EXPECT_DOUBLE_EQ(osCoreWeight(c.cores), c.weight) << c.cores;
    EXPECT_DOUBLE_EQ(osCpuMultiCoreScore(2.0, 4, false), 2.0 * 1.7);
    EXPECT_DOUBLE_EQ(osCpuMultiCoreScore(2.0, 2, true), 2.0 * 1.4 * 1.1);
    EXPECT_GT(osCpuBenchmark(), 0.0);
    EXPECT_GT(osGetCpuMhz(), 0);
}

TEST(SysInfoProcessor, TopologyClassification)
{
    struct CASE {
        int logical, cores, packages, logicalPerCore, status;
    } cases[] = {
        {2, 1, 1, 2, osTOPO_SINGLE_HT},    {1, 1, 1, 2, osTOPO_SINGLE_HT_DISABLED},
        {1, 1, 1, 1, osTOPO_SINGLE_NO_HT}, {4, 4, 1, 1, osTOPO_MULTI_NO_HT},
        {8, 4, 1, 2, osTOPO_MULTI_HT},     {4, 4, 1, 2, osTOPO_MULTI_HT_DISABLED},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(osCpuTopologyStatus(c.logical, c.cores, c.packages, c.logicalPerCore), c.status);
    int logical = 0, cores = 0, packages = 0;
    int status = osCpuTopology(&logical, &cores, &packages);
    EXPECT_NE(osCpuTopologyText(status)[0], 0);
    EXPECT_GE(logical, cores);
    EXPECT_GE(cores, packages);
    EXPECT_GE(packages, 1);
}

TEST(SysInfoVersion, VersionCodes)
{
    struct CASE {
        int platform, major, minor, build, code;
    } cases[] = {
        {1, 4, 0, 950, 1},   {1, 4, 0, 1000, 2},  {1, 4, 0, 1100, 3},  {1, 4, 10, 1998, 4},
        {1, 4, 10, 2000, 5}, {1, 4, 10, 2222, 6}, {1, 4, 90, 3000, 7}, {2, 3, 51, 0, 101},
        {2, 4, 0, 0, 102},   {2, 5, 0, 0, 103},   {2, 5, 1, 0, 104},   {2, 5, 2, 0, 105},
        {2, 6, 0, 0, 106},   {2, 6, 1, 0, 0},     {3, 0, 0, 0, 201},   {2, 10, 0, 0, 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(osWindowsVersionCode(c.platform, c.major, c.minor, c.build), c.code)
            << c.platform << " " << c.major << "." << c.minor << " " << c.build;
    EXPECT_FALSE(osIsWindowsXP());
    EXPECT_FALSE(osIsWindowsVista());
    EXPECT_EQ(osGetMultiGpuCount(), 1);
}

TEST(SysInfoPlatform, InitRecordsTheProcessorCount)
{
    ASSERT_TRUE(osPlatformInit());
    EXPECT_EQ(osGetUsedProcessorCount(), osGetProcessorCount());
}

TEST(SysInfoMachine, ComputerNameIsTheHostNameAndNeverOverflows)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);

    char name[256];
    ASSERT_TRUE(osGetComputerName(name, sizeof(name)));
    EXPECT_STREQ(name, host);

    // A buffer one byte short of the name and its terminator is refused
    // and left empty; a zero capacity touches nothing.
    const int length = static_cast<int>(strlen(host));
    std::string small(static_cast<size_t>(length), 'x');
    EXPECT_FALSE(osGetComputerName(small.data(), length));
    EXPECT_EQ(small[0], '\0');
    char untouched = 'x';
    EXPECT_FALSE(osGetComputerName(&untouched, 0));
    EXPECT_EQ(untouched, 'x');
}

// Where the save folder goes: the documents folder when the game can write
// there, else the user's data folder; never the program's own folder. A
// lookup without creating makes nothing.
TEST(SysInfoFolders, SaveFolderFallsBackToTheDataFolder)
{
    struct CASE {
        const char* name;
        bool documentsIsAFile;      // $HOME/Documents is a regular file: nothing can be made in it
        const char* documentsDir;   // XDG_DOCUMENTS_DIR below the home ("" unset, "/proc/..." as is)
        bool dataHome;              // XDG_DATA_HOME set to $HOME/data
        const char* expected;       // below the home, or the absolute path for "/proc/..."
        bool usable;
    };
    const CASE cases[] = {
        {"documents", false, "", false, "/Documents/Torvexion Saves/", true},
        {"XDG documents", false, "/docs", false, "/docs/Torvexion Saves/", true},
        {"documents is a file", true, "", false, "/.local/share/torvexion/", true},
        {"documents is a file, XDG data", true, "", true, "/data/torvexion/", true},
        {"documents under /proc", false, "/proc/self/no-documents", true, "/data/torvexion/", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ENV_GUARD env;
        const std::string home = TempDir();
        env.Set("HOME", home.c_str());
        const std::string docs = c.documentsDir[0] == '/' && strncmp(c.documentsDir, "/proc", 5) == 0
                                     ? c.documentsDir
                                     : home + c.documentsDir;
        env.Set("XDG_DOCUMENTS_DIR", *c.documentsDir ? docs.c_str() : nullptr);
        env.Set("XDG_DATA_HOME", c.dataHome ? (home + "/data").c_str() : nullptr);
        if (c.documentsIsAFile)
            std::ofstream(home + "/Documents") << "not a folder";

        // Looking without creating makes nothing, not even the documents
        // folder, and names the documents place.
        char out[4096];
        EXPECT_FALSE(osLocateSaveFolder(out, sizeof out, false));
        EXPECT_FALSE(IsDir(home + "/Documents"));
        EXPECT_FALSE(IsDir(home + "/.local"));
        EXPECT_FALSE(IsDir(home + "/data"));

        EXPECT_EQ(osLocateSaveFolder(out, sizeof out, true), c.usable);
        EXPECT_EQ(std::string(out), home + c.expected);
        EXPECT_TRUE(IsDir(out));
        // Once made, the lookup without creating finds it.
        char again[4096];
        EXPECT_TRUE(osLocateSaveFolder(again, sizeof again, false));
        EXPECT_STREQ(again, out);
        system(("rm -rf '" + home + "'").c_str());
    }
}

// The cache folder: "torvexion/" in $XDG_CACHE_HOME, else in $HOME/.cache,
// made on first use; a relative XDG path is ignored; without either, none.
TEST(SysInfoFolders, CacheFolder)
{
    ENV_GUARD env;
    const std::string home = TempDir();
    env.Set("HOME", home.c_str());
    const std::string xdg = home + "/xdg-cache";
    const struct {
        const char* xdg;
        std::string want;
    } cases[] = {
        {nullptr, home + "/.cache/torvexion/"},
        {xdg.c_str(), xdg + "/torvexion/"},
        {"relative/cache", home + "/.cache/torvexion/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "unset");
        env.Set("XDG_CACHE_HOME", c.xdg);
        char out[4096];
        ASSERT_TRUE(osGetCacheFolder(out, sizeof out));
        EXPECT_EQ(std::string(out), c.want);
        EXPECT_TRUE(IsDir(c.want));
        EXPECT_FALSE(osGetCacheFolder(out, 8));
        EXPECT_STREQ(out, "");
    }
    env.Set("XDG_CACHE_HOME", nullptr);
    env.Set("HOME", nullptr);
    char out[64] = "x";
    EXPECT_FALSE(osGetCacheFolder(out, sizeof out));
    EXPECT_STREQ(out, "");
    system(("rm -rf '" + home + "'").c_str());
}

// An XDG variable holding a relative path is ignored, as the XDG rules say:
// it would put the save folder or read the settings beside the program (the
// working directory). The folders under $HOME serve instead, and nothing is
// made in the working directory.
TEST(SysInfoFolders, RelativeXdgFoldersAreIgnored)
{
    ENV_GUARD env;
    const std::string home = TempDir();
    const std::string work = TempDir();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    env.Set("HOME", home.c_str());
    for (const char* relative : {"docs", "./docs", "docs/"}) {
        SCOPED_TRACE(relative);
        env.Set("XDG_DOCUMENTS_DIR", relative);
        env.Set("XDG_DATA_HOME", relative);
        env.Set("XDG_CONFIG_HOME", relative);
        char out[4096];
        ASSERT_TRUE(osGetDocumentsFolder(out, sizeof out));
        EXPECT_EQ(std::string(out), home + "/Documents/");
        ASSERT_TRUE(osLocateSaveFolder(out, sizeof out, true));
        EXPECT_EQ(std::string(out), home + "/Documents/Torvexion Saves/");
    }
    // The data folder, when the documents folder cannot serve.
    ASSERT_EQ(system(("rm -rf '" + home + "/Documents'").c_str()), 0);
    std::ofstream(home + "/Documents") << "not a folder";
    char out[4096];
    ASSERT_TRUE(osLocateSaveFolder(out, sizeof out, true));
    EXPECT_EQ(std::string(out), home + "/.local/share/torvexion/");
    // The settings file: the one under $HOME/.config, not the relative one.
    ASSERT_EQ(system("mkdir -p docs/torvexion && echo Language=3 > docs/torvexion/settings.ini"), 0);
    ASSERT_EQ(system(("mkdir -p '" + home + "/.config/torvexion'").c_str()), 0);
    std::ofstream(home + "/.config/torvexion/settings.ini") << "Language=2\n";
    EXPECT_EQ(osReadRegistryLanguage(), 2);
    // The working directory holds only what the test put there.
    ASSERT_EQ(system("rm -r docs"), 0);
    EXPECT_EQ(rmdir(work.c_str()), 0) << "something was made in the working directory";
    ASSERT_EQ(chdir(cwd), 0);
    system(("rm -rf '" + home + "' '" + work + "'").c_str());
}

// A FIFO, a device or a folder in place of the settings file is refused at
// once with a line on stderr; the start-up does not wait on it.
TEST(SysInfoLanguage, SettingsFileThatIsNotAFileIsRefused)
{
    ENV_GUARD env;
    const std::string dir = TempDir();
    env.Set("XDG_CONFIG_HOME", dir.c_str());
    mkdir((dir + "/torvexion").c_str(), 0777);
    const std::string path = dir + "/torvexion/settings.ini";
    struct CASE {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    };
    const CASE cases[] = {
        {"FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"link to /dev/zero", [](const std::string& p) { symlink("/dev/zero", p.c_str()); }, "not a regular file"},
        {"folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }, strerror(EISDIR)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        system(("rm -rf '" + path + "'").c_str());
        c.make(path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(osReadRegistryLanguage(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "cannot read " + path + ": " + c.reason + "; the settings file is ignored\n");
    }
    // A link to a regular file is read through.
    system(("rm -rf '" + path + "'").c_str());
    std::ofstream(dir + "/real.ini") << "Language=4\n";
    ASSERT_EQ(symlink((dir + "/real.ini").c_str(), path.c_str()), 0);
    EXPECT_EQ(osReadRegistryLanguage(), 4);
    system(("rm -rf '" + dir + "'").c_str());
}
