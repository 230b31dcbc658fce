/*
 * Drives a level object and a level control through actor messages and checks which loads result,
 * in which frame, and what becomes of the app state bits. The fixture starts both objects in the
 * actor manager, and the level's loader is a recorder that notes each request and reports failure.
 * A load posted to the control reaches the level in the next frame, so tests that post one step a
 * frame before reading the record. App state, pending mode and the filter count are global and
 * outlive a test unless they are put back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/level/gs_level.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/os/os_log_output.h"

namespace {

int gFiltersDeleted = 0;

struct COUNTED_FILTER : gsENTITY_FILTER {
    ~COUNTED_FILTER() override { ++gFiltersDeleted; }
    bool Accepts(entENTITY&) override { return false; }
};

// The level object with its loader replaced by a recorder.
struct RECORDING_LEVEL : gsLEVEL {
    // Returning false sends the filter checks below down the failed-load path. The path is copied
    // into a string because the request need not outlive the call.
    bool LoadLevel(gsLEVEL_REQUEST& request) override
    {
        loads.push_back(request.GetLevelPath());
        notifyAfterStart = request.notifyAfterStart;
        filterActive = request.filterActive;
        filterSeen = request.GetEntityFilter() != nullptr;
        return false;
    }
    std::vector<std::string> loads;
    // This flag and the next start at the opposite of what the load-by-name test expects, so that
    // test passes only if LoadLevel really copied them.
    bool notifyAfterStart = false;
    bool filterActive = true;
    bool filterSeen = false;
};

// Logs the messages it receives.
struct PROBE : iaOBJECT {
    PROBE() : iaOBJECT(50) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        // Lower ids still reach the base class but stay out of the log, which lets EndOfLevel
        // compare the whole list exactly.
        if (id >= 1000)
            ids.push_back(id);
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    std::vector<int32_t> ids;
};

class LevelSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apResetState(0);
        apResetState2(0);
        iaMANAGER::Get().Init();
        // The fixture never deletes these two objects; TearDown leaves them to the manager's
        // RemoveAll.
        m_level = new RECORDING_LEVEL;
        m_control = new gsLEVEL_CONTROL;
        gsSetLevel(m_level);
        gsSetLevelControl(m_control);
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_level, 0));
        ASSERT_TRUE(iaMANAGER::Get().StartObject(m_control, 0));
        gFiltersDeleted = 0;
    }
    void TearDown() override
    {
        iaMANAGER& manager = iaMANAGER::Get();
        manager.RemoveAll();
        manager.ClearQueues();
        // The two global pointers are checked for null only after removal has been followed by
        // this frame step.
        manager.NextFrame();
        manager.GetListenerMap().Clear();
        EXPECT_EQ(gsGetLevel(), nullptr);
        EXPECT_EQ(gsGetLevelControl(), nullptr);
        apResetState(0);
        apResetState2(0);
        gsSetLevelLoaded(false);
    }
    // What the frame does with the messages queued during the last one.
    static void NextFrame()
    {
        // Turning the frame over comes first and delivery second, so a load posted before this
        // call has reached the level when it returns.
        iaMANAGER::Get().NextFrame();
        iaMANAGER::Get().DeliverQueued();
    }
    static void LoadByName(const gsLEVEL_NAME_MSG& msg)
    {
        // The message carries the record's address, so the record must live at least until the
        // send returns.
        iaSendMessage(gsGetLevelControl(), gsMSG_LEVEL_LOAD_BY_NAME, reinterpret_cast<intptr_t>(&msg), nullptr);
    }

    RECORDING_LEVEL* m_level = nullptr;
    gsLEVEL_CONTROL* m_control = nullptr;
};

TEST_F(LevelSystemTest, LoadByNameRunsAtTheNextFrameNotInsideThePostingCall)
{
    apSetState(APP_PLAY_ACTIVE | 0x80000000u | APP_LEVEL_RUNNING);
    gsFRAME_STATE::SetPendingMode(0x2 | 0x4);
    gsLEVEL_NAME_MSG msg;
    std::strcpy(msg.levelPath, "levels\\yard\\yard.lvl");
    LoadByName(msg);

    EXPECT_TRUE(m_level->loads.empty());
    // The post clears these two bits at once, although the load itself waits for the next frame.
    EXPECT_EQ(apGetState() & (APP_PLAY_ACTIVE | 0x80000000u), 0u);
    EXPECT_TRUE(apTestState(APP_LEVEL_RUNNING));
    // Modes 0x2 and 0x4 were pending (0x6); the post takes out 0x2 and leaves 0x4.
    EXPECT_EQ(gsFRAME_STATE::GetPendingMode() & 0x6, 0x4u);

    NextFrame();
    ASSERT_EQ(m_level->loads, std::vector<std::string>{"levels\\yard\\yard.lvl"});
    EXPECT_TRUE(m_level->notifyAfterStart);
    EXPECT_FALSE(m_level->filterActive);
    // The fixture resets the app state words but not the pending mode, so the surviving bit is
    // removed here before another test sees it.
    gsFRAME_STATE::ClearPendingMode(0x4);
}

// The path is read only up to the record's end, and cut to 259 characters.
TEST_F(LevelSystemTest, LoadByNameCopiesABoundedPath)
{
    struct CASE {
        size_t textLength;
        uint16_t recordSize;
        size_t expected;
    };
    // The path starts after 4 header bytes. 260 letters are cut to 259; 40 letters in a record of
    // size 14 leave 14 - 4 = 10 readable; 12 letters in a full record stop at the terminator. The
    // memset writes no terminator, so the last case relies on the rest of the path being zero from
    // construction.
    for (const CASE& c :
         {CASE{260, sizeof(gsLEVEL_NAME_MSG), 259}, CASE{40, 4 + 10, 10}, CASE{12, sizeof(gsLEVEL_NAME_MSG), 12}}) {
        m_level->loads.clear();
        gsLEVEL_NAME_MSG msg;
        std::memset(msg.levelPath, 'a', c.textLength);
        msg.header.size = c.recordSize;
        LoadByName(msg);
        NextFrame();
        ASSERT_EQ(m_level->loads.size(), 1u) << c.textLength;
        EXPECT_EQ(m_level->loads[0], std::string(c.expected, 'a'));
    }
    // A record without room for a path asks for nothing.
    m_level->loads.clear();
    gsLEVEL_NAME_MSG empty;
    empty.header.size = 4;
    LoadByName(empty);
    NextFrame();
    EXPECT_TRUE(m_level->loads.empty());
}

// The filter has one owner wherever the request goes, and is deleted once
// whether the load succeeds or not.
TEST_F(LevelSystemTest, TheRequestsFilterIsDeletedOnceOnEveryPath)
{
    {
        gsLEVEL_REQUEST request;
        request.SetLevelPath("a.lvl");
        request.SetEntityFilter(new COUNTED_FILTER);
        request.SetEntityFilter(new COUNTED_FILTER);
        // Setting a second filter deletes the first, hence 1 while the request is still alive.
        EXPECT_EQ(gFiltersDeleted, 1);
        gsLEVEL_REQUEST moved(std::move(request));
        EXPECT_EQ(request.GetEntityFilter(), nullptr);
        EXPECT_NE(moved.GetEntityFilter(), nullptr);
        EXPECT_STREQ(moved.GetLevelPath(), "a.lvl");
    }
    // Both requests have been destroyed, but the move left the filter with one of them, so the
    // count rises from 1 to 2 and not to 3.
    EXPECT_EQ(gFiltersDeleted, 2);

    // Straight to the level object: the load fails, the filter goes.
    gsLEVEL_REQUEST direct;
    direct.SetEntityFilter(new COUNTED_FILTER);
    gsLEVEL_REQUEST_MSG msg{.request = &direct};
    iaSendMessage(m_level, gsMSG_LEVEL_LOAD, reinterpret_cast<intptr_t>(&msg), nullptr);
    EXPECT_TRUE(m_level->filterSeen);
    // The recorder saw the filter, yet the caller's request, still in scope, no longer holds it,
    // so its destructor has nothing left to delete.
    EXPECT_EQ(direct.GetEntityFilter(), nullptr);
    EXPECT_EQ(gFiltersDeleted, 3);

    // Posted through the level control: held until the next frame's load.
    gsLEVEL_REQUEST posted;
    posted.SetEntityFilter(new COUNTED_FILTER);
    msg.request = &posted;
    iaSendMessage(m_control, gsMSG_LEVEL_LOAD, reinterpret_cast<intptr_t>(&msg), nullptr);
    // The control empties the caller's request during the send, so the filter no longer depends on
    // this local staying alive.
    EXPECT_EQ(posted.GetEntityFilter(), nullptr);
    EXPECT_EQ(gFiltersDeleted, 3);
    NextFrame();
    EXPECT_EQ(gFiltersDeleted, 4);

    // A 1003 whose record is not a request is ignored.
    iaSendMessage(m_level, gsMSG_LEVEL_LOAD, 0, nullptr);
    // The two loads are the direct one and the posted one; the null record adds no third.
    EXPECT_EQ(m_level->loads.size(), 2u);
}

TEST_F(LevelSystemTest, RequestStringsAreCutAndTerminated)
{
    gsLEVEL_REQUEST request;
    const std::string longPath(400, 'p');
    // False reports the cut, but the front of the text is stored all the same.
    EXPECT_FALSE(request.SetLevelPath(longPath.c_str()));
    EXPECT_EQ(std::string(request.GetLevelPath()), longPath.substr(0, gsLEVEL_REQUEST_PATH_MAX));
    EXPECT_FALSE(request.SetAnchorName(longPath.c_str()));
    EXPECT_EQ(std::strlen(request.GetAnchorName()), size_t(gsLEVEL_REQUEST_ANCHOR_MAX));
    // Null counts as an empty string: it succeeds and replaces the long path stored above.
    EXPECT_TRUE(request.SetLevelPath(nullptr));
    EXPECT_STREQ(request.GetLevelPath(), "");
}

TEST_F(LevelSystemTest, EndOfLevel)
{
    auto* probe = new PROBE;
    ASSERT_TRUE(iaMANAGER::Get().StartObject(probe, 0));
    iaMANAGER::Get().Flush();

    // Without a level running only bit 0x20000 is cleared.
    apSetState(APP_LEVEL_ENDING | APP_LEVEL_RUNNING | APP_LEVEL_END);
    gsSetLevelLoaded(true);
    iaSendMessage(m_control, gsMSG_LEVEL_END, 0, nullptr);
    // The exact comparison shows that the other two bits survive.
    EXPECT_EQ(apGetState(), uint32_t(APP_LEVEL_RUNNING | APP_LEVEL_END));
    EXPECT_TRUE(gsIsLevelLoaded());
    EXPECT_TRUE(probe->ids.empty());

    // With a level running: play stops and ends everywhere, the level unloads.
    apSetState(APP_LEVEL_ENDING | APP_PLAY_ACTIVE);
    // Compared with the first half, the test now adds the play-active bit and pending mode 0x2,
    // and the same message runs the full end of level.
    gsFRAME_STATE::SetPendingMode(0x2);
    iaSendMessage(m_control, gsMSG_LEVEL_END, 0, nullptr);
    // Both ids arrive inside the send, with no frame step, once each and with the stop before the
    // end.
    EXPECT_EQ(probe->ids, (std::vector<int32_t>{iaMSG_PLAY_STOPPED, iaMSG_PLAY_ENDED}));
    EXPECT_EQ(apGetState() & (APP_LEVEL_ENDING | APP_PLAY_ACTIVE | APP_LEVEL_RUNNING), 0u);
    EXPECT_EQ(gsFRAME_STATE::GetPendingMode() & 0x2, 0u);
    EXPECT_FALSE(gsIsLevelLoaded());
    EXPECT_EQ(m_level->GetLevelFlags() & gsLEVEL_FLAG_UNLOADING, 0u);
}

TEST_F(LevelSystemTest, LevelMessagesOfThePlayAndTheObjects)
{
    // A non-zero time makes the reset to 0 visible.
    gsFRAME_STATE::SetGameTime(12.5f);
    iaSendMessage(m_level, iaMSG_PLAY_ACTIVE, 0, nullptr);
    EXPECT_EQ(gsFRAME_STATE::GetGameTime(), 0.0f);

    iaSendMessage(m_level, gsMSG_LEVEL_OBJECTS_PENDING, 0, nullptr);
    EXPECT_TRUE(apTestState(APP_LEVEL_END));
}

// The suspended video driver resumes only when the loading screen goes.
TEST_F(LevelSystemTest, DeferredVideoResumeWhenTheLoadingScreenIsHidden)
{
    struct CASE {
        uint32_t previous, next;
        bool cleared;
    };
    // What counts is bit 0x4 leaving: 0x4 to 0x0 and 0x6 to 0x2 drop it and clear the suspension,
    // while 0x4 to 0x4 keeps it and 0x0 to 0x4 raises it.
    for (const CASE& c : {CASE{0x4, 0x0, true}, CASE{0x4, 0x4, false}, CASE{0x0, 0x4, false}, CASE{0x6, 0x2, true}}) {
        // Set again in each round, because a case that clears the bit would otherwise spoil the
        // next one.
        apSetState2(APP_VIDEO_SUSPENDED);
        iaMODE_CHANGE_DATA change{{iaMSG_DATA_TAG, 0, sizeof(iaMODE_CHANGE_DATA)}, c.previous, c.next};
        iaSendMessage(m_control, iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&change), nullptr);
        EXPECT_EQ(!apTestState2(APP_VIDEO_SUSPENDED), c.cleared) << c.previous << " " << c.next;
        // Only suspend bit 0x1 holds the level control.
        EXPECT_EQ(m_control->GetSuspendMask(), 0u);
    }
}

// Lives at namespace scope because the hook lambda below captures nothing.
std::vector<std::string> gLogLines;

TEST(LevelPaths, ConfiguredFoldersAreCutWithALogLine)
{
    gsLEVEL level;
    const osOUTPUT_HOOK previous = osSetLogOutputHook([](const char* text) { gLogLines.emplace_back(text); });
    const std::string longPath(300, 'd');
    level.SetPathDB(longPath.c_str());
    level.SetPathScn("levels\\scn");
    osSetLogOutputHook(previous);
    EXPECT_EQ(std::string(level.GetPathDB()), longPath.substr(0, gsLEVEL_DATA_PATH_MAX));
    EXPECT_STREQ(level.GetPathScn(), "levels\\scn");
    // Two folders were set but one line was logged: the short path fits and stays silent.
    ASSERT_EQ(gLogLines.size(), 1u);
    EXPECT_NE(gLogLines[0].find("pathDB"), std::string::npos);
}

}   // namespace
