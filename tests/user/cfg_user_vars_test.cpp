// The user configuration manager: loading "user.dat" through the storage
// task, the defaults of a fresh user, saves and their follow-up, damaged
// files and what is kept of them, and the payload reader.
#include "engine/user/cfg_user_vars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/fio/gts_task.h"
#include "engine/ps/ap_config.h"
#include "engine/ssl/ds_pipe.h"
#include "tests/user/user_test_support.h"

namespace {

using usertest::EVENT_LOG;
using usertest::SaveFolder;

// Gives an empty string when the file cannot be opened. Binary mode keeps line ends untouched, so
// the tests can compare a damaged file and its kept copy byte for byte.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are on disk before a test starts the manager.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The "showerror" events of the pipe "saveloaderror": "USER ERRNAME".
class ERROR_READER : public dsPIPE_READER {
public:
    bool IsAlive() const override { return true; }
    bool Deliver(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool) override
    {
        // Either parameter may be missing: no user gives -100, which is no user index, and no name
        // gives an empty text, so a badly formed event shows up in the compared line instead of
        // crashing the reader.
        const dsDATA* user = parameters.Find(dsSTRID("userIdx"));
        const dsDATA* name = parameters.Find(dsSTRID("errName"));
        dsSTRING text;
        if (name)
            name->GetString(text, dsCONV_TYPED_READ);
        lines.push_back(std::string(event.GetStr()) + " " + std::to_string(user ? user->AsInt() : -100) + " " +
                        text.CStr());
        return true;
    }
    std::vector<std::string> lines;
};

class UserConfigTest : public usertest::USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        // Files left by an earlier run would be loaded as the user's configuration, so they go
        // before anything can start a load.
        RemoveFiles();
        gtsGetTaskList().Clear();
        dsPipeMgrCreate();
        ASSERT_TRUE(dsGetPipeMgr()->CreatePipe(dsSTRID("saveloaderror")));
        // The pipe and its reader stand before any test starts the manager, so an error raised by
        // the first load is already caught. The reader is borrowed: the fixture owns it, and
        // TearDown destroys the pipe manager while m_errors still lives.
        ASSERT_TRUE(dsGetPipeMgr()->RegisterReader(dsSTRID("saveloaderror"),
                                                   dsPIPE_READER_REF::Wrap(&m_errors, dsREF_BORROWED)));
        // The save counts depend on this language: English turns the subtitles off, which differs
        // from the defaults, so a fresh user is written once.
        apConfigSetLanguage(apLANGUAGE_ENGLISH);
        StartUserLayer();
        ASSERT_TRUE(sslUserMng::Create());
        m_log.Watch({"notifyUserWriteProfileSettings", "gsUserConfigChanged"});
    }
    void TearDown() override
    {
        cfgResetUserConfigs();
        gtsGetTaskList().Clear();
        dsPipeMgrDestroy();
        RemoveFiles();
        USER_FIXTURE::TearDown();
    }
    static void RemoveFiles()
    {
        // Removing a file that does not exist is no error for std::filesystem::remove, so the list
        // can name every file a test might leave.
        for (const char* name : {"user.dat", "user.dat.bad", "user.dat.bad.1"})
            std::filesystem::remove(SaveFolder() / name);
    }
    static std::filesystem::path UserFile() { return SaveFolder() / "user.dat"; }

    // Runs the task list until every storage task of the manager finished;
    // the events delivered meanwhile.
    static std::vector<std::string> Settle()
    {
        std::vector<std::string> events;
        // The limit of eight rounds lets a task that does not finish fail the check below instead
        // of hanging the run.
        for (int i = 0; i < 8 && UserConfigMng::Get()->GetPendingCount() > 0; ++i) {
            gtsGetTaskList().Update();
            for (const std::string& line : EVENT_LOG::Take())
                events.push_back(line);
        }
        EXPECT_EQ(UserConfigMng::Get()->GetPendingCount(), 0);
        // Also collects what was fired when nothing was pending and the loop made no round.
        for (const std::string& line : EVENT_LOG::Take())
            events.push_back(line);
        return events;
    }
    // Counts the lines that equal the bare event name; each true comparison adds 1.
    static int Saves(const std::vector<std::string>& events)
    {
        int saves = 0;
        for (const std::string& line : events)
            saves += line == "notifyUserWriteProfileSettings";
        return saves;
    }
    // Starts the manager and lets it load.
    static std::vector<std::string> StartManager()
    {
        // Create does not finish the load by itself. Settling here means a test sees a loaded
        // configuration, and the returned events include a save made right after the load.
        EXPECT_TRUE(UserConfigMng::Create("user.cfg"));
        return Settle();
    }
    // A "user.dat" the storage accepts, holding `payload` as it is.
    static void WriteUserFile(const std::string& payload)
    {
        // Goes through the real storage task, so the container around the payload is valid and a
        // failed load can only come from the payload. WriteBytes, in contrast, damages the
        // container itself.
        const dsREF_PTR<sysUSER_STORAGE_TASK> task =
            sysCreateUserStorageTask(sslUserMng::Get()->GetUser(0), sysUSER_STORAGE_TASK::OPERATION_SAVE,
                                     sysUSER_STORAGE_TASK::FILE_USER, false);
        // The payload has to be filled before Start, which carries the save out at once: success
        // is checked without running the task list.
        task->GetPayload().Write(payload.data(), static_cast<int32_t>(payload.size()));
        task->Start();
        ASSERT_TRUE(task->IsSucceeded());
    }
    static float Float(int user, const char* key)
    {
        // A key that is not found fails the check with its name, and the -1 left here matches no
        // value the tests expect.
        float value = -1.0f;
        EXPECT_TRUE(cfgGetUserConfig(user)->GetFloat(key, value)) << key;
        return value;
    }

    ERROR_READER m_errors;
};

TEST_F(UserConfigTest, AFreshUserGetsTheDefaultsWithItsLanguagesSubtitlesAndIsSavedOnce)
{
    const struct {
        int language;
        bool subtitles;
        int saves;   // English differs from the defaults, so it is written
    } cases[] = {{apLANGUAGE_ENGLISH, false, 1}, {apLANGUAGE_FRENCH, true, 0}};
    // French turns the subtitles on, as the defaults have them, so nothing differs, no save
    // happens and no file appears. English differs in that one value and gives one save. The
    // change event comes once in both cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        RemoveFiles();
        apConfigSetLanguage(c.language);
        const std::vector<std::string> events = StartManager();
        EXPECT_EQ(Saves(events), c.saves);
        EXPECT_EQ(std::count(events.begin(), events.end(), "gsUserConfigChanged userID=0"), 1);
        apCONFIG* config = cfgGetUserConfig(0);
        ASSERT_NE(config, cfgGetDefaultUserConfig());
        // Starts as the opposite of the expected value, so a GetBool that leaves it untouched
        // cannot pass.
        bool subtitles = !c.subtitles;
        EXPECT_TRUE(config->GetBool("GameOpt.Subtitles", subtitles));
        EXPECT_EQ(subtitles, c.subtitles);
        EXPECT_NEAR(Float(0, "Sound.VoiceChatOutputDeviceSens"), 0.2f, 1e-6f);
        EXPECT_EQ(std::filesystem::exists(UserFile()), c.saves > 0);
        // Drops the loaded configuration, so the next language meets a fresh user again.
        cfgResetUserConfigs();
    }
}

TEST_F(UserConfigTest, ValuesComeBackFromUserDatWithoutTheHeader)
{
    StartManager();
    ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.5f)));
    ASSERT_TRUE(UserConfigMng::SaveUserConfig(0));
    EXPECT_EQ(Saves(Settle()), 1);
    // Destroying the manager and starting another makes the value come from the file and not from
    // memory.
    UserConfigMng::Destroy();

    const std::vector<std::string> events = StartManager();
    // Loading alone must not write the file back.
    EXPECT_EQ(Saves(events), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "gsUserConfigChanged userID=0"), 1);
    EXPECT_NEAR(Float(0, "Sound.Volume"), 0.5f, 1e-6f);
    EXPECT_NEAR(Float(0, "Sound.Music_Volume"), 1.0f, 1e-6f);   // from the defaults
    psSECTION data;
    // The user data holds the differences from the defaults, not the full configuration. The
    // lookups below stay within the section itself, so a value inherited from elsewhere cannot
    // hide a missing or an extra section.
    ASSERT_TRUE(psDataToSection(sslUserMng::GetUserData(0, dsSTRID("config_data")), data));
    EXPECT_FALSE(data.GetSectionDef("Sound", PS_FIND_OWN_ONLY).IsNull());
    EXPECT_TRUE(data.GetSectionDef("Controls", PS_FIND_OWN_ONLY).IsNull());   // only what differs
    // Two results pass: no header section at all, or one whose base is "user_default".
    EXPECT_TRUE(data.GetSectionDef("cfg_header", PS_FIND_OWN_ONLY).IsNull() ||
                data.GetStringDef("cfg_header.base", dsSTRING(), PS_FIND_OWN_ONLY) == "user_default");
}

TEST_F(UserConfigTest, TwoSaveRequestsDuringASaveGiveOneMoreSave)
{
    StartManager();
    ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.25f)));
    // This request starts a save. The two further ones arrive while it is still pending, so they
    // only leave the "cfgPendingSave" mark and still answer true. One running save plus one
    // follow-up gives the 2 counted below, not 3.
    ASSERT_TRUE(UserConfigMng::SaveUserConfig(0));
    ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.5f)));
    ASSERT_TRUE(UserConfigMng::SaveUserConfig(0));
    ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.75f)));
    ASSERT_TRUE(UserConfigMng::SaveUserConfig(0));
    EXPECT_TRUE(sslUserMng::Get()->HasData(0, dsSTRID("cfgPendingSave")));
    EXPECT_EQ(Saves(Settle()), 2);
    EXPECT_FALSE(sslUserMng::Get()->HasData(0, dsSTRID("cfgPendingSave")));

    // The follow-up wrote the last value.
    UserConfigMng::Destroy();
    StartManager();
    // 0.75 was set after the first save began, so it can only have reached the file through the
    // follow-up.
    EXPECT_NEAR(Float(0, "Sound.Volume"), 0.75f, 1e-6f);
}

TEST_F(UserConfigTest, ADamagedFileIsKeptUntilForceSaveConfigThenKeptAsBad)
{
    // The storage layer itself refuses these bytes, unlike the next test, where the container is
    // good and its text is not. Here the user is asked through the error pipe, and saving stays
    // off until the answer.
    const std::string damaged = "not a storage container at all";
    WriteBytes(UserFile(), damaged);
    StartManager();
    EXPECT_EQ(m_errors.lines, (std::vector<std::string>{"showerror 0 ShowConfigCorrupted"}));
    EXPECT_TRUE(sslUserMng::Get()->HasData(0, dsSTRID("cfgErrDlg")));
    // With saving off, the defaults now in memory cannot overwrite a file the user may still want.
    EXPECT_FALSE(UserConfigMng::Get()->IsSavingAllowed());
    EXPECT_NEAR(Float(0, "Sound.Volume"), 1.0f, 1e-6f);

    // Changes and saves leave the file as it was.
    ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.5f)));
    // The refusal is reported by the return value. The changed volume stays in memory, and the
    // forced save below writes it.
    EXPECT_FALSE(UserConfigMng::SaveUserConfig(0));
    EXPECT_EQ(Saves(Settle()), 0);
    EXPECT_EQ(ReadBytes(UserFile()), damaged);

    // "ForceSaveConfig" keeps the damaged bytes beside it, then saves.
    testing::internal::CaptureStderr();
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("userID"), dsDATA(0));
    // Fires the event as an answer to the error would. Its handling and the save that follows
    // happen while Settle runs.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("ForceSaveConfig"), &params);
    EXPECT_EQ(Saves(Settle()), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("user.dat.bad"), std::string::npos) << err;
    EXPECT_EQ(ReadBytes(SaveFolder() / "user.dat.bad"), damaged);
    EXPECT_TRUE(UserConfigMng::Get()->IsSavingAllowed());
    UserConfigMng::Destroy();
    StartManager();
    // The 0.5 set while saving was refused has reached the file. The error count stays at 1, so
    // this last load found nothing wrong.
    EXPECT_NEAR(Float(0, "Sound.Volume"), 0.5f, 1e-6f);
    EXPECT_EQ(m_errors.lines.size(), 1u);
}

TEST_F(UserConfigTest, APayloadThatDoesNotReadGetsTheDefaultsAndIsKeptBeforeTheSave)
{
    // The payload may hold plain data only, so script lines, macros and parent links are refused
    // along with text that breaks off. Each text ends with an explicit zero, where the reader
    // stops.
    const struct {
        const char* name;
        std::string payload;
    } cases[] = {
        {"a script", std::string("Sound = { Volume = 0.5 }\n#ssl Log(\"hello\")\n") + '\0'},
        {"a macro", std::string("Sound = { Volume = #Video.VIDEO_Gamma }") + '\0'},
        {"a parent link", std::string("Sound = { #parent Video }") + '\0'},
        {"an unclosed block", std::string("Sound = { Volume = 0.5") + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveFiles();
        WriteUserFile(c.payload);
        // Drops the events of the preparing save, so they are not counted as the manager's own.
        EVENT_LOG::Take();
        // Taken before the manager starts, because its save replaces the file. These are the bytes
        // of the whole container, which the ".bad" copy must match.
        const std::string bytes = ReadBytes(UserFile());
        testing::internal::CaptureStderr();
        // English subtitles differ from the defaults: the fresh configuration
        // is saved at once, after the copy.
        EXPECT_EQ(Saves(StartManager()), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("does not read"), std::string::npos) << err;
        EXPECT_EQ(ReadBytes(SaveFolder() / "user.dat.bad"), bytes);
        EXPECT_NEAR(Float(0, "Sound.Volume"), 1.0f, 1e-6f);
        // No question goes to the user here: the copy is made and saving goes on by itself.
        EXPECT_TRUE(m_errors.lines.empty());
        cfgResetUserConfigs();
    }
}

TEST_F(UserConfigTest, LookupsOutsideTheUsersOrBeforeTheStartAnswerTheDefaults)
{
    // Before the manager: user 0 keeps one in memory.
    EXPECT_NE(cfgGetUserConfig(0), cfgGetDefaultUserConfig());
    EXPECT_EQ(UserConfigMng::GetUserConfig(0), cfgGetDefaultUserConfig());
    StartManager();
    for (const int user : {1, 7, -5})
        EXPECT_EQ(UserConfigMng::GetUserConfig(user), cfgGetDefaultUserConfig()) << user;
    EXPECT_NE(UserConfigMng::GetUserConfig(0), cfgGetDefaultUserConfig());
    // For the free function -1 stands for no user and selects the global configuration, not the
    // user defaults.
    EXPECT_EQ(cfgGetUserConfig(-1), apConfigGetGlobal());
}

TEST_F(UserConfigTest, SignInAndOutReloadTheUsersConfiguration)
{
    StartManager();
    ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.5f)));
    ASSERT_TRUE(UserConfigMng::SaveUserConfig(0));
    Settle();
    // The file says 0.5 and memory 0.125, so reading 0.5 after an event proves a reload.
    ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.125f)));   // not saved
    for (const char* event : {"gsUserSignedOut", "gsUserSignedIn", "ForceLoadConfig"}) {
        SCOPED_TRACE(event);
        dsFIXED_PARAM_LIST<1> params;
        params.Add(dsSTRID("userID"), dsDATA(0));
        dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(event), &params);
        // Delivers the event without running the task list, so the one load it queues can be seen
        // still pending before Settle finishes it.
        dsEVENT_MGR::ProcessEvents();
        EXPECT_EQ(UserConfigMng::Get()->GetPendingCount(), 1);
        const std::vector<std::string> events = Settle();
        EXPECT_EQ(std::count(events.begin(), events.end(), "gsUserConfigChanged userID=0"), 1);
        EXPECT_NEAR(Float(0, "Sound.Volume"), 0.5f, 1e-6f);
        // Makes memory differ from the file again; otherwise the next event would pass without
        // reloading anything.
        ASSERT_TRUE(cfgSetVar(0, "Sound.Volume", dsDATA::FromFloat(0.125f)));
    }
}

TEST_F(UserConfigTest, ThePayloadIsReadAsDataUpToItsZeroOrItsEnd)
{
    // The first zero ends the text. The "#ssl" behind it in the first case does no harm, while the
    // closing brace behind it in the third comes too late and the block counts as unclosed. Empty
    // bytes read as an empty section, so the volume stays at -1.
    const struct {
        const char* name;
        std::string bytes;
        bool reads;
        float volume;   // Sound.Volume when it reads
    } cases[] = {
        {"text then a zero then anything", std::string("Sound = { Volume = 0.5 }") + '\0' + "#ssl x()", true, 0.5f},
        {"no zero: up to the end", "Sound = { Volume = 0.25 }", true, 0.25f},
        {"cut inside a block", std::string("Sound = { Volume = 0.5 ") + '\0' + "}", false, 0.0f},
        {"an include line", "#include \"other\"\nSound = { Volume = 0.5 }", false, 0.0f},
        {"a script block", "#ssl_begin\nx()\n#ssl_end\n", false, 0.0f},
        {"nothing", "", true, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dsSTRING error;
        // The size leaves out the zero that std::string adds by itself, so the second case really
        // has no end mark within its bytes.
        const psSECTION section = cfgReadUserConfigPayload(c.bytes.data(), static_cast<int>(c.bytes.size()), &error);
        EXPECT_EQ(!section.IsNull(), c.reads) << error.CStr();
        if (section.IsNull()) {
            // A refused payload has to say why.
            EXPECT_FALSE(error.IsEmpty());
            continue;
        }
        float volume = -1.0f;
        section.GetFloat("Sound.Volume", volume);
        EXPECT_NEAR(volume, c.volume, 1e-6f);
    }
    // A null pointer gives no entries, even with a size of 5, and the error text may be left out.
    EXPECT_TRUE(cfgReadUserConfigPayload(nullptr, 5).Count() == 0);
}

}   // namespace
