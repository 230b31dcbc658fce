// The sound front end over a recording sound system: the resume countdown,
// the option events, the suspend bits, the listeners from the cameras, the
// description cache and the loading-screen music.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/ps/ap_config.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/sound/snd_sound_desc.h"
#include "engine/sound/snd_system.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_options_sys.h"
#include "engine/user/gs_user_mng.h"

namespace {

// Drives the sound manager with messages and fired events over a sound system that makes no audio
// and only records the calls it gets. Messages go straight to the manager, while events reach it
// when the event manager processes them, so each check follows one of the two. The fixture creates
// the event manager and the users first, then installs the sound system, and only then makes the
// manager; teardown goes the other way. The last test does without the fixture and goes through
// the start-up functions instead.
struct RECORDED_SOUND final : snd::BUFFER {
    void Play() override { m_flags |= snd::BUFFER_PLAYING; }
    void Stop(bool immediate) override
    {
        // Keeps which kind of stop was asked for; the sound counts as finished at once either way.
        stops.push_back(immediate);
        m_flags = (m_flags & ~snd::BUFFER_PLAYING) | snd::BUFFER_FINISHED;
    }
    void Pause(bool pause) override { pauses.push_back(pause); }
    std::vector<bool> stops;
    std::vector<bool> pauses;
};

struct RECORDING_SYSTEM final : snd::SYSTEM {
    bool SetListener(snd::LISTENER listener) override
    {
        listeners.push_back(listener);
        return true;
    }
    bool UpdateListenersCount(int32_t count) override
    {
        counts.push_back(count);
        return true;
    }
    // Only records the name and leaves `current` alone, so a test that needs GetPreset to follow
    // must set `current` itself.
    void SetPreset(const char* name) override { presets.emplace_back(name ? name : ""); }
    dsSTRING GetPreset() override { return dsSTRING(current.c_str()); }
    // Counts the calls and ignores the value, which makes `options` a measure of how often the
    // options were applied.
    void EnableEAX(bool) override { ++options; }
    void StopAll() override { ++stopAlls; }
    bool GetInfo(dsSTRID id, snd::SOUND_INFO* info, dsVECTOR<dsSTRING>*) override
    {
        // Any other id fails, which is how the tests get a sound without a description.
        if (id != dsSTRID("known") && id != dsSTRID("loading_screen_music"))
            return false;
        info->id = id;
        info->length = 500;
        return true;
    }
    snd::BUFFER* GetBuffer(dsSTRID id, const snd::PLAY_PARAMS* params) override
    {
        if (id != dsSTRID("loading_screen_music"))
            return nullptr;
        // Records -1 when no params came, so a missing block cannot pass for a blocking value of 0
        // or 1.
        blocking.push_back(params ? params->blocking : -1);
        sounds.push_back(std::make_unique<RECORDED_SOUND>());
        // The added reference is the caller's to release. The list owns the object itself, so a
        // test can still read a count of 0 after the manager has let go.
        sounds.back()->AddBufferRef();
        return sounds.back().get();
    }
    std::vector<snd::LISTENER> listeners;
    std::vector<int32_t> counts;
    std::vector<std::string> presets;
    std::string current = "Cave";
    std::vector<int32_t> blocking;
    // Holding pointers keeps each sound at its address when the list grows, as the manager keeps a
    // pointer to one.
    std::vector<std::unique_ptr<RECORDED_SOUND>> sounds;
    int options = 0;
    int stopAlls = 0;
};

class SoundMgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dsEVENT_MGR::Create());
        sslUserMng::Create();
        snd::SetSystem(&m_system);
        m_manager = new gsSOUND_MGR;
        // Events fired before this call would not reach the manager, so it belongs in the set-up.
        m_manager->AttachEvents();
    }
    void TearDown() override
    {
        // The manager goes first, while the sound system, the users and the event manager it works
        // with still exist.
        delete m_manager;
        snd::SetSystem(nullptr);
        gsClearCameras();
        gsFRAME_STATE::SetFrameTime(0.0f);
        // The listener test turns the channel swap on in the user's config, so it is put back
        // while the users still exist.
        if (apCONFIG* config = sslUserMng::GetUserConfig(0))
            config->Set("Sound.SwitchChn", dsDATA::FromBool(false), false);
        sslUserMng::Destroy();
        dsEVENT_MGR::Destroy();
    }
    int Send(int32_t id, intptr_t data = 0) { return m_manager->DefaultMessage(id, data, nullptr); }
    // A null section leaves the parameter out altogether, as for the events about the whole
    // config. ProcessEvents delivers the event before Fire returns, so callers can check at once.
    void Fire(const char* name, int userId, const char* section)
    {
        dsFIXED_PARAM_LIST<2> params;
        params.Add(dsSTRID("userID"), dsDATA(userId));
        if (section)
            params.Add(dsSTRID("section"), dsDATA::FromString(dsSTRING(section)));
        dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(name), &params);
        dsEVENT_MGR::ProcessEvents();
    }

    RECORDING_SYSTEM m_system;
    gsSOUND_MGR* m_manager = nullptr;
};

}   // namespace

TEST_F(SoundMgr, ReactivationResumesOnTheTwelfthUpdate)
{
    // After INIT everything is paused and the countdown reads -1, meaning it is not running; the
    // 20 updates that follow must not start it.
    Send(iaMSG_INIT);
    EXPECT_TRUE(m_manager->GetStateFlags() & gsSOUND_MGR::ALL_PAUSED);
    EXPECT_EQ(m_manager->GetResumeCountdown(), -1);
    // Without re-activation nothing counts.
    for (int i = 0; i < 20; ++i)
        Send(iaMSG_UPDATE);
    EXPECT_TRUE(m_manager->GetStateFlags() & gsSOUND_MGR::ALL_PAUSED);
    Send(gsMSG_APP_REACTIVATED);
    EXPECT_EQ(m_manager->GetResumeCountdown(), 0);
    // The countdown starts at 0, so after 11 updates the sound is still paused, and the twelfth
    // resumes it and sets the countdown back to -1.
    for (int i = 0; i < 11; ++i)
        Send(iaMSG_UPDATE);
    EXPECT_TRUE(m_manager->GetStateFlags() & gsSOUND_MGR::ALL_PAUSED);
    Send(iaMSG_UPDATE);
    EXPECT_FALSE(m_manager->GetStateFlags() & gsSOUND_MGR::ALL_PAUSED);
    EXPECT_EQ(m_manager->GetResumeCountdown(), -1);
}

TEST_F(SoundMgr, OptionEventsOfTheActiveUsersSoundSectionApplyTheOptions)
{
    // `applied` counts EnableEAX calls, two for one application of the options. Another section or
    // another user gives 0, while a change of the primary user applies them whatever the id, here
    // 5.
    const struct {
        const char* event;
        int user;
        const char* section;
        int applied;
    } cases[] = {
        {"gsCfgVarChanged", 0, "Video", 0},     {"gsCfgVarChanged", 1, "Sound", 0},
        {"gsCfgVarChanged", 0, "Sound", 2},     {"gsUserConfigChanged", 3, nullptr, 0},
        {"gsUserConfigChanged", 0, nullptr, 2}, {"gsUserPrimaryChanged", 5, nullptr, 2},
    };
    for (const auto& c : cases) {
        // Compares the growth of the count, so each case stands apart from the ones before it.
        const int before = m_system.options;
        Fire(c.event, c.user, c.section);
        EXPECT_EQ(m_system.options - before, c.applied) << c.event << " " << c.user;
    }
    // Sound switched off: the options are left alone.
    m_manager->SetStateFlags(gsSOUND_MGR::SOUND_DISABLED, true);
    const int before = m_system.options;
    Fire("gsCfgVarChanged", 0, "Sound");
    EXPECT_EQ(m_system.options, before);
}

// The options system's change of the volume reaches the "master" control
// through one application of the options.
TEST_F(SoundMgr, SetVariableOfTheVolumeReachesTheMasterControlOnce)
{
    const dsSTRID master("master");
    // The control has to exist before the options are applied, or there would be nothing for the
    // volume to reach.
    m_system.AddVolumeControl(master, 1.0f, 1.0f);
    int before = m_system.options;
    Fire("gsCfgVarChanged", 0, "Sound");
    // Measures what one application costs instead of fixing a number, so the last check still
    // means "once" if that cost changes.
    const int perApplication = m_system.options - before;
    ASSERT_GT(perApplication, 0);

    before = m_system.options;
    sslOptionsSys::SetVariable(0, "Sound.Volume", dsDATA::FromFloat(0.5f));
    // SetVariable reports the change through an event, so the queue must be worked off before the
    // volume is read.
    dsEVENT_MGR::ProcessEvents();
    EXPECT_NEAR(m_system.GetCategoryVolume(master), 0.5f, 1e-6f);
    EXPECT_EQ(m_system.options - before, perApplication);
    // The volume of 0.5 sits in the user's config and would carry over into later tests.
    cfgResetUserConfigs();
}

TEST_F(SoundMgr, SuspendBitsSwitchTheReverbOffAndBack)
{
    // Given as the first argument, 0x4 saves the current preset and sets "Off"; given as the
    // second, it puts the saved one back.
    m_manager->ChangeSuspendMask(0x4, 0x0);
    EXPECT_STREQ(m_manager->GetSavedPreset().CStr(), "Cave");
    ASSERT_EQ(m_system.presets.size(), 1u);
    EXPECT_EQ(m_system.presets.back(), "Off");
    // The recorder does not follow SetPreset, so this is done by hand. With "Off" now current, the
    // "Cave" that comes back can only be the saved preset.
    m_system.current = "Off";
    m_manager->ChangeSuspendMask(0x0, 0x4);
    EXPECT_EQ(m_system.presets.back(), "Cave");
    // Other bits leave the reverb alone; 0x80 going restarts the countdown.
    Send(iaMSG_INIT);
    // INIT has just set the countdown to -1, so the 0 read below comes from this call. The preset
    // count stays at 2, one for each of the two calls above.
    m_manager->ChangeSuspendMask(0x80, 0x0);
    EXPECT_EQ(m_system.presets.size(), 2u);
    EXPECT_EQ(m_manager->GetResumeCountdown(), 0);
}

TEST_F(SoundMgr, ListenersFollowTheCamerasAndAGivenPositionWinsForOneFrame)
{
    const int index = gsAddCamera();
    m3dCAMERA* camera = gsGetCamera(index);
    ASSERT_NE(camera, nullptr);
    camera->SetPosition(1.0f, 2.0f, 3.0f);
    // The roll tilts the axes, so a wrong row or sign shows up in the comparison below.
    camera->Roll(30.0f);
    // A reference to the camera's placement; the camera does not move again, so the rows stay good
    // for the later frames too.
    const m3dMATR& m = camera->GetPlacement();
    gsFRAME_STATE::SetFrameTime(0.5f);
    Send(iaMSG_UPDATE);
    ASSERT_EQ(m_system.counts, std::vector<int32_t>{1});
    ASSERT_EQ(m_system.listeners.size(), 1u);
    snd::LISTENER first = m_system.listeners.back();
    EXPECT_FLOAT_EQ(first.position[0], 1.0f);
    EXPECT_FLOAT_EQ(first.position[2], 3.0f);
    for (int k = 0; k < 3; ++k) {
        // The listener's up is the camera's y row negated and its forward is the z row as it is.
        EXPECT_FLOAT_EQ(first.up[k], -m.m[1][k]);
        EXPECT_FLOAT_EQ(first.forward[k], m.m[2][k]);
    }
    // The channel swap keeps the y row as it is.
    sslUserMng::GetUserConfig(0)->Set("Sound.SwitchChn", dsDATA::FromBool(true), false);
    const float given[3] = {9.0f, 2.0f, 3.0f};
    ASSERT_NE(m_manager->SetListenerPosition(0, given), nullptr);
    // There is only one listener, so index 2 is out of range and gives null instead of a place.
    EXPECT_EQ(m_manager->SetListenerPosition(2, given), nullptr);
    Send(iaMSG_UPDATE);
    snd::LISTENER second = m_system.listeners.back();
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(second.up[k], m.m[1][k]);
    EXPECT_FLOAT_EQ(second.position[0], 9.0f);
    // Velocity is the way moved since the last frame over the frame time: from x = 1 to x = 9 in
    // 0.5 s makes 16.
    EXPECT_FLOAT_EQ(second.velocity[0], (9.0f - 1.0f) / 0.5f);
    // The next frame the camera places it again.
    Send(iaMSG_UPDATE);
    EXPECT_FLOAT_EQ(m_system.listeners.back().position[0], 1.0f);
    // Three updates with one camera, yet the count was sent once: it goes out only when it
    // changes.
    EXPECT_EQ(m_system.counts.size(), 1u);
}

TEST_F(SoundMgr, DescriptionsAreSharedAndUnknownIdsCacheNothing)
{
    sndSOUND_DESC* a = m_manager->GetSoundDesc(dsSTRID("known"));
    ASSERT_NE(a, nullptr);
    // One reference belongs to the cache and one to the caller; the second request for the same id
    // brings it to 3.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(a->GetLength(), 500);
    sndSOUND_DESC* b = m_manager->GetSoundDesc(dsSTRID("known"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_EQ(m_manager->GetSoundDesc(dsSTRID("unknown")), nullptr);
    // The failed lookup must not leave an empty entry behind, so only "known" is counted.
    EXPECT_EQ(m_manager->GetCachedDescCount(), 1);
    // Level end empties the cache: the callers' references stay.
    Send(iaMSG_LEVEL_ENDED);
    EXPECT_EQ(m_manager->GetCachedDescCount(), 0);
    EXPECT_EQ(m_system.stopAlls, 1);
    // Only the cache's reference goes, from 3 to 2. Both pointers name the same object, so it
    // takes both releases to give it up.
    EXPECT_EQ(a->GetRefCount(), 2);
    a->Release();
    b->Release();
}

TEST_F(SoundMgr, ASecondLoadingScreenStopsTheHeldMusicFirst)
{
    const int32_t var = dsEVENT_MGR::RegisterVarByText("LOADING_SCREEN", false);
    const int32_t update = dsEVENT_MGR::RegisterEventByText("UPDATE_LOADING_SCREEN");
    // The variable says whether the screen is up, and the event makes the manager look at it, so
    // the variable is set first.
    dsEVENT_MGR::SetVar(var, dsDATA::FromBool(true));
    dsEVENT_MGR::FireEvent(update);
    dsEVENT_MGR::ProcessEvents();
    ASSERT_EQ(m_system.sounds.size(), 1u);
    EXPECT_EQ(m_system.blocking, std::vector<int32_t>{1});
    EXPECT_TRUE(m_manager->GetStateFlags() & gsSOUND_MGR::LOADING_MUSIC);
    // The variable is still true, so this asks for music a second time while the first sound is
    // held.
    dsEVENT_MGR::FireEvent(update);
    dsEVENT_MGR::ProcessEvents();
    ASSERT_EQ(m_system.sounds.size(), 2u);
    // The old sound gets one stop, not an immediate one, and its reference is released, so the
    // manager holds only the new sound.
    EXPECT_EQ(m_system.sounds[0]->stops, std::vector<bool>{false});
    EXPECT_EQ(m_system.sounds[0]->GetRefCount(), 0);
    EXPECT_EQ(m_manager->GetLoadingMusic(), m_system.sounds[1].get());
    // With the variable false the same event lets the held music go and clears its flag.
    dsEVENT_MGR::SetVar(var, dsDATA::FromBool(false));
    dsEVENT_MGR::FireEvent(update);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(m_manager->GetLoadingMusic(), nullptr);
    EXPECT_EQ(m_system.sounds[1]->GetRefCount(), 0);
    EXPECT_FALSE(m_manager->GetStateFlags() & gsSOUND_MGR::LOADING_MUSIC);
}

// Start-up row 66 makes the manager once; its hooks reach it (the actors'
// sound sets take what they lack from its description cache).
TEST(SoundFrontEnd, RowSixtySixMakesTheManagerOnce)
{
    ASSERT_TRUE(dsEVENT_MGR::Create());
    RECORDING_SYSTEM system;
    snd::SetSystem(&system);
    // The manager is global, so the test needs to start with none left over; otherwise the check
    // for "once" would prove nothing.
    ASSERT_EQ(gsGetSoundMgr(), nullptr);
    ASSERT_TRUE(gsInitSoundFrontEnd());
    gsSOUND_MGR* manager = gsGetSoundMgr();
    ASSERT_NE(manager, nullptr);
    // A second call still reports success but must keep the manager already made.
    ASSERT_TRUE(gsInitSoundFrontEnd());
    EXPECT_EQ(gsGetSoundMgr(), manager);
    ASSERT_NE(sndGetDescSource(), nullptr);
    // Asks through the hook as an outside caller would. The entry it leaves in this manager's
    // cache proves where the call ended up, and the reference returned is released below.
    sndSOUND_DESC* desc = sndGetDescSource()(dsSTRID("known"));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(manager->GetCachedDescCount(), 1);
    desc->Release();
    // Takes the hook away along with the manager, so nobody can call into one that is gone. It
    // runs while the sound system and the event manager are still there.
    gsReleaseSoundMgr();
    EXPECT_EQ(gsGetSoundMgr(), nullptr);
    EXPECT_EQ(sndGetDescSource(), nullptr);
    snd::SetSystem(nullptr);
    dsEVENT_MGR::Destroy();
}
