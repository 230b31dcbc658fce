/*
 * Runs the data export on a throwaway folder tree and checks which files arrive, under which names
 * and with what contents. The fixture points the process-wide configuration, level templates,
 * texture manager and running level file at that tree. A test then writes source files, registers
 * the ones in use, names the target folders through the "Export." keys and starts the export,
 * directly or through the page's button. Because that state is global, it is set up anew before a
 * test body and taken down after it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/app/ap_application.h"
#include "engine/devtools/ap_data_export.h"
#include "engine/devtools/ap_page_load_save.h"
#include "engine/level/gs_level_files.h"
#include "engine/os/os_file.h"
#include "engine/ps/ap_config.h"
#include "engine/video/txm_manager.h"
#include "platform/plt_controls.h"
#include "tests/app/shell_test_support.h"

namespace fs = std::filesystem;

namespace {

// An application that gives its configuration name with a folder and a .cfg ending. The copy is
// expected as game.ini directly in the BINPath folder.
class CONFIG_NAMED_APP final : public apAPPLICATION {
public:
    CONFIG_NAMED_APP() : apAPPLICATION(dsSTRING("")) {}
    const char* GetGameConfigName() override { return "cfg\\game.cfg"; }
};

// Returns the file's bytes unchanged. A file that can't be opened gives an empty string, so
// comparing with a non-empty text also proves that the file exists.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent folders are made first because an ofstream doesn't create them. The stream is a
// temporary, so it is closed and its bytes are written out before the caller's next line.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class DataExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        // Drops a configuration left by an earlier test, whose keys would otherwise still count
        // here.
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        // The process id keeps simultaneous runs apart. Tests within one process share the name,
        // so the folder is emptied first.
        root = fs::temp_directory_path() / ("tvx_export_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        gsClearLevelTemplates();
        gsSetTemplateDbFolder((root / "db").c_str());
        gsSetRunningLevelFile("");
        txmSetManager(&textures);
        textures.SetFolders((root / "tex").c_str());
    }
    void TearDown() override
    {
        // The global pointers go back to null because their targets are short-lived: the
        // application is a local of a test body and the texture manager is a member of this
        // fixture.
        apSetApplication(nullptr);
        txmSetManager(nullptr);
        gsClearLevelTemplates();
        gsSetTemplateDbFolder("");
        gsSetRunningLevelFile("");
        apConfigDestroyGlobal();
        pltClearDialogTemplates();
        fs::remove_all(root);
    }
    void Set(const char* name, const std::string& value) { apConfigGetGlobal()->SetString(name, value.c_str(), false); }
    // Fills a template slot by hand, as if a level had claimed it. The name carries no extension:
    // "t1" stands for t1.tpl in the template folder.
    void UseTemplate(int index, const char* name)
    {
        gsGetLevelTemplates()[index].inUse = true;
        gsGetLevelTemplates()[index].name = name;
    }
    fs::path root;
    txmMANAGER textures;
};

TEST_F(DataExportTest, EachStepCopiesItsFilesIntoItsFolder)
{
    Write(root / "db/t1.tpl", "template one");
    Write(root / "db/t2.tpl", "not in use");
    UseTemplate(0, "t1");
    UseTemplate(7, "missing");   // no file: skipped
    // Named but not marked in use. Its file exists, so only the flag can keep t2.tpl out of the
    // export.
    gsGetLevelTemplates()[1].name = "t2";
    Write(root / "tex/wall.pct", "wall picture");
    Write(root / "tex/removed.pct", "destroyed texture");
    textures.GetTexture("wall", 0);
    textures.GetTexture("gone", 0);   // no file: skipped
    // The picture file stays on disk while its texture is destroyed, so a copy would mean the
    // export went by files and not by live textures.
    textures.DestroyTexture(textures.GetTexture("removed", 0));
    Write(root / "maps/mission.lg", "level group");
    // The running level lies outside the scene folder, yet both level groups are expected in
    // SCNPath.
    gsSetRunningLevelFile((root / "maps/mission.lg").c_str());
    Write(root / "scn/ui.lg", "ui group");
    Set("Level.pathScn", (root / "scn").string());
    Write(root / "texts/strings.txt", "texts");
    Write(root / "texts/intro.bik", "intro");
    Set("Language.fileTexts", (root / "texts/strings.txt").string());
    Set("Language.cmsIntro", (root / "texts/intro.bik").string());
    // This file is never written. The step must pass over it without leaving an empty copy.
    Set("Language.cmsOutro", (root / "texts/absent.bik").string());
    // An existing read-only copy is replaced and left writable.
    Write(root / "out/scn/mission.lg", "old");
    fs::permissions(root / "out/scn/mission.lg", fs::perms::owner_read);
    CONFIG_NAMED_APP application;
    apSetApplication(&application);
    // Puts a configuration file on disk, which the BINPath step needs as its source.
    ASSERT_TRUE(apConfigSaveGlobal());
    // These keys are set after the save, so the export has to take them from the live
    // configuration. Each step gets a folder named after its key, which shows which step wrote a
    // file.
    for (const char* key : {"DBPath", "TEXPath", "BINPath", "SCNPath", "TEXTPath"})
        Set((std::string("Export.") + key).c_str(), (root / "out" / key).string());

    apExportAllData();

    const fs::path out = root / "out";
    EXPECT_EQ(Read(out / "DBPath/t1.tpl"), "template one");
    EXPECT_FALSE(fs::exists(out / "DBPath/t2.tpl"));
    EXPECT_EQ(Read(out / "TEXPath/wall.pct"), "wall picture");
    // Exactly one entry: neither "gone" nor "removed" left a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "TEXPath"), fs::directory_iterator()), 1);
    // readlink writes no terminating null; the zeroed buffer and the one byte held back supply it.
    char program[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
    // The program exported is the running one, here this test itself. Its ending is replaced by
    // .exe, or .exe is added if it has none.
    const fs::path programCopy = out / "BINPath" / (fs::path(program).stem().string() + ".exe");
    ASSERT_TRUE(fs::exists(programCopy));
    EXPECT_EQ(fs::file_size(programCopy), fs::file_size(program));
    char16_t configPath[4096];
    char configUtf8[4096];
    // The saved file's place is asked for and not assumed. The path comes back in UTF-16 and is
    // converted for the narrow file functions.
    ASSERT_TRUE(apCONFIG_FILE::GetSavePath(apConfigGetFileName().CStr(), configPath, 4096));
    ASSERT_TRUE(osWideToUtf8(configPath, configUtf8, 4096));
    EXPECT_EQ(Read(out / "BINPath/game.ini"), Read(configUtf8));
    EXPECT_EQ(Read(out / "SCNPath/mission.lg"), "level group");
    EXPECT_EQ(Read(out / "SCNPath/ui.lg"), "ui group");
    EXPECT_TRUE((fs::status(out / "SCNPath/mission.lg").permissions() & fs::perms::owner_write) != fs::perms::none);
    // The text files change their endings on the way: strings.txt becomes strings.str and
    // intro.bik becomes intro.cms.
    EXPECT_EQ(Read(out / "TEXTPath/strings.str"), "texts");
    EXPECT_EQ(Read(out / "TEXTPath/intro.cms"), "intro");
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "TEXTPath"), fs::directory_iterator()), 2);
}

TEST_F(DataExportTest, StepsWithoutAFolderKeyCopyNothing)
{
    Write(root / "db/t1.tpl", "template one");
    UseTemplate(0, "t1");
    Write(root / "texts/strings.txt", "texts");
    Set("Language.fileTexts", (root / "texts/strings.txt").string());
    Set("Export.DBPath", "");   // empty; the other keys are missing
    // A file name joined to an empty folder would be a relative path, so the export runs inside an
    // empty folder where a stray copy would show up. The old folder is restored before TearDown
    // deletes the tree.
    const fs::path previous = fs::current_path();
    fs::create_directories(root / "work");
    fs::current_path(root / "work");
    apExportAllData();
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(root / "work"));
}

// Names from data and configuration give only their file-name part.
TEST_F(DataExportTest, NoNameLeadsOutOfTheExportFolder)
{
    // A path such as maps/../level.lg resolves only if the folder before the ".." exists.
    for (const char* folder : {"db", "tex", "maps"})
        fs::create_directories(root / folder);
    // Seen from the db folder, "..\escape" is this file in the root. It is found there, but its
    // copy must be plain escape.tpl.
    Write(root / "escape.tpl", "template");
    UseTemplate(0, "..\\escape");
    // Two files of the same name with different texts: the text of the copy tells which one was
    // taken.
    Write(root / "up.pct", "outside the texture folder");
    Write(root / "tex/up.pct", "picture");
    textures.GetTexture("../up", 0);   // looked up in the texture folder by its file-name part
    Write(root / "level.lg", "level");
    gsSetRunningLevelFile((root / "maps/../level.lg").c_str());
    Write(root / "texts/strings.txt", "texts");
    Set("Language.fileTexts", (root / "texts/../texts/strings.txt").string());
    // One level deeper than needed: a name that kept its ".." would land in "nest", next to "out",
    // where the last check counts the entries.
    const fs::path out = root / "nest" / "out";
    for (const char* key : {"DBPath", "TEXPath", "SCNPath", "TEXTPath"})
        Set((std::string("Export.") + key).c_str(), out.string());

    apExportAllData();

    EXPECT_EQ(Read(out / "escape.tpl"), "template");
    EXPECT_EQ(Read(out / "up.pct"), "picture");
    EXPECT_EQ(Read(out / "level.lg"), "level");
    EXPECT_EQ(Read(out / "strings.str"), "texts");
    // Nothing landed beside the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "nest"), fs::directory_iterator()), 1);
}

TEST_F(DataExportTest, TheLoadSavePageButtonRunsTheExport)
{
    Write(root / "texts/strings.txt", "texts");
    Set("Language.fileTexts", (root / "texts/strings.txt").string());
    Set("Export.TEXTPath", (root / "out").string());
    // The dialog receives this page's address, so the page is declared first and outlives it.
    apPAGE_LOAD_SAVE page;
    pltDIALOG* dialog =
        pltDIALOG::Create(apLOAD_SAVE_DIALOG_ID, nullptr, &apOptionsPageProc, reinterpret_cast<intptr_t>(&page));
    ASSERT_NE(dialog, nullptr);
    // The export is done when Click returns; the copy is read without any waiting.
    dialog->Click(apLOAD_SAVE_EXPORT_ID);
    pltDestroyDialog(dialog);
    EXPECT_EQ(Read(root / "out/strings.str"), "texts");
}

}   // namespace
