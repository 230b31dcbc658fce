// The music system "music": the cross-over of SetMusic, the music option,
// the pause reasons, the timed volume changes and the voice-over ducking,
// the stun it carries, its messages and its script functions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ps/ap_config.h"
#include "engine/sndactor/gs_music_sys.h"
#include "engine/sndactor/gs_sound_mgr.h"
#include "engine/user/gs_user_mng.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/sndactor/snd_sound_fixture.h"

namespace {

using sndactor_test::CONTROL_SYSTEM;

// Each test gets a fresh control system, which records what the music system asks of it; the tests
// read those records instead of listening to sound.
class Music : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // The control system is installed before the music system is created, so that it is in
        // place for whatever the creation does with sound.
        snd::SetSystem(&m_system);
        m_music = gsCreateMusicSystem();
        ASSERT_NE(m_music, nullptr);
    }
    void TearDown() override
    {
        // The pointer is cleared here, not deleted.
        m_music = nullptr;
        // The frame time and the listener stun are global state. Left as they are, they would
        // carry over into the next test.
        gsFRAME_STATE::SetFrameTime(0.0f);
        IaActorTest::TearDown();
        sndGetListenerStun().Reset();
        // m_system dies with the fixture, so the global pointer to it has to be dropped. This
        // comes last, so the base teardown and the stun reset still run with the system installed.
        snd::SetSystem(nullptr);
    }
    // Updates of dt seconds each.
    void Run(int updates, float dt)
    {
        gsFRAME_STATE::SetFrameTime(dt);
        for (int i = 0; i < updates; ++i)
            m_music->Update();
    }
    // Calls a function the way a script does, through its index in the description. The arguments
    // are taken by value, which gives the call a writable array of its own, and a caller that
    // passes no result gets it discarded.
    sslRESULT Call(gsMUSIC_FUNC func, std::vector<dsDATA> arguments, dsDATA* result = nullptr)
    {
        dsDATA ignored;
        const int index = m_music->GetMusicDesc()->GetFuncIndex(func);
        return m_music->GetSslObj().CallFuncByIdx(index, arguments.data(), int(arguments.size()),
                                                  result ? result : &ignored);
    }
    static dsDATA Text(const char* text) { return dsDATA::FromString(dsSTRING(text)); }

    CONTROL_SYSTEM m_system;
    gsMUSIC_SYS* m_music = nullptr;
};

}   // namespace

TEST_F(Music, TheActorIsNamedMusicWithItsDescriptionsPriority)
{
    EXPECT_EQ(m_music->GetName(), dsSTRING("music"));
    EXPECT_EQ(m_music->GetUpdatePriority(), gsMUSIC_PRIORITY);
    // Call uses these indices without checking them, so a function missing from the description is
    // caught here first.
    for (int f = 0; f < gsMUSIC_FUNC_COUNT; ++f)
        EXPECT_GE(m_music->GetMusicDesc()->GetFuncIndex(gsMUSIC_FUNC(f)), 0) << f;
}

TEST_F(Music, AThirdChangeCutsTheOldestTheSecondFadesTheNewPlays)
{
    m_music->SetMusic(dsSTRING("a"), true);
    m_music->SetMusic(dsSTRING("b"), true);
    sndactor_test::TRACK* a = m_system.Last("a");
    ASSERT_NE(a, nullptr);
    // Each entry in stops is one stop request: false lets the track fade out, true cuts it at
    // once.
    EXPECT_EQ(a->stops, std::vector<bool>{false});   // fading out
    m_music->SetMusic(dsSTRING("c"), true);
    // "a" was still fading when "c" arrived, so it gets a second stop, a hard one, while "b" takes
    // over the fading place. At most one old track fades beside the new one.
    EXPECT_EQ(a->stops, (std::vector<bool>{false, true}));   // cut at the third change
    EXPECT_EQ(m_system.Last("b")->stops, std::vector<bool>{false});
    EXPECT_TRUE(m_system.Last("c")->TestFlags(snd::BUFFER_PLAYING));
    EXPECT_EQ(m_music->GetCurrentName(), dsSTRING("c"));

    // The same track while it plays: nothing; without fade: at once.
    const size_t made = m_system.tracks.size();
    // The number of tracks made shows that the playing one was not restarted under the same name.
    m_music->SetMusic(dsSTRING("c"), true);
    EXPECT_EQ(m_system.tracks.size(), made);
    m_music->SetMusic(dsSTRING("d"), false);
    EXPECT_EQ(m_system.Last("c")->stops, std::vector<bool>{true});
}

TEST_F(Music, MusicSwitchedOffStopsAndStartsNothingUntilSwitchedOn)
{
    m_music->SetMusic(dsSTRING("a"), true);
    m_music->EnableMusic(false);
    EXPECT_EQ(m_system.Last("a")->stops, std::vector<bool>{false});
    EXPECT_EQ(m_music->GetCurrentSound(), nullptr);
    m_music->SetMusic(dsSTRING("b"), true);
    EXPECT_EQ(m_system.Last("b"), nullptr);
    EXPECT_EQ(m_music->GetCurrentName(), dsSTRING("b"));   // the name is kept
    m_music->EnableMusic(true);
    EXPECT_EQ(m_system.Last("b"), nullptr);   // switching on restarts nothing
    // The recorded name is already "b", yet this call starts the track: an equal name is skipped
    // when that track is playing, not merely because it was recorded.
    m_music->SetMusic(dsSTRING("b"), true);
    EXPECT_NE(m_system.Last("b"), nullptr);
    // An unknown track records its name and plays nothing.
    m_music->SetMusic(dsSTRING("unknown"), true);
    EXPECT_EQ(m_music->GetCurrentSound(), nullptr);
}

TEST_F(Music, OnlyTransitionsOfThePauseReasonsPauseOrResume)
{
    m_music->SetMusic(dsSTRING("a"), true);
    sndactor_test::TRACK* a = m_system.Last("a");
    // Reasons 0 and 3 overlap. Setting 3 adds no second pause and clearing 0 does not resume,
    // because 3 still holds; the single recorded pause proves both.
    m_music->SetPauseReason(0, true);
    m_music->SetPauseReason(3, true);
    m_music->SetPauseReason(0, false);
    EXPECT_EQ(a->pauses, std::vector<bool>{true});
    m_music->SetPauseReason(3, false);
    m_music->SetPauseReason(7, true);   // no such reason
    EXPECT_EQ(a->pauses, (std::vector<bool>{true, false}));
    // No reason bit is left behind, which also shows that index 7 did not set one.
    EXPECT_EQ(m_music->GetMusicFlags() & gsMUSIC_SYS::PAUSE_REASONS, 0u);
}

TEST_F(Music, ModifyVolumeMapsTheTypeAndFadesLinearlyInGain)
{
    m_music->ModifyVolume(dsSTRING("music"), -6.0f, 0.0f);
    // Decibels become gain as 10^(dB/20), so -6 dB gives 0.501. The type "music" drives the
    // control "mod_music" and leaves the control "music" untouched.
    EXPECT_NEAR(m_system.Volume("mod_music"), 0.501f, 0.001f);
    EXPECT_FLOAT_EQ(m_system.Volume("music"), 1.0f);
    m_music->ModifyVolume(dsSTRING("music"), 0.0f, 2.0f);
    // Ten updates of 0.1 s are 1 s of the 2 s fade, so the gain is the mean of 0.501 and 1, about
    // 0.75. A fade linear in decibels would stand at -3 dB, about 0.708, and fail.
    Run(10, 0.1f);   // halfway
    EXPECT_NEAR(m_system.Volume("mod_music"), (0.501f + 1.0f) * 0.5f, 0.002f);
    Run(10, 0.1f);
    EXPECT_FLOAT_EQ(m_system.Volume("mod_music"), 1.0f);
    // A finished fade is removed from the list.
    EXPECT_TRUE(m_music->GetFades().empty());

    struct CASE {
        const char* type;
        const char* control;
    };
    // "master" keeps its own name, while the other types get the "mod_" prefix. -20 dB is a gain
    // of 0.1, and each control is put back to 0 dB before the next case.
    for (const CASE& c : {CASE{"master", "master"}, CASE{"sfx", "mod_sfx"}, CASE{"voice", "mod_voice"},
                          CASE{"ambient", "mod_ambient"}}) {
        m_music->ModifyVolume(dsSTRING(c.type), -20.0f, 0.0f);
        EXPECT_NEAR(m_system.Volume(c.control), 0.1f, 1e-4f) << c.type;
        m_music->ModifyVolume(dsSTRING(c.type), 0.0f, 0.0f);
    }
}

TEST_F(Music, AnImmediateChangeDropsARunningFadeAndASecondFadeRestarts)
{
    m_music->ModifyVolume(dsSTRING("voice"), -20.0f, 1.0f);
    Run(5, 0.1f);
    const float halfway = m_system.Volume("mod_voice");
    // The new fade replaces the one running on the same control, so the list stays at one entry.
    // It starts from the volume reached so far, which avoids a jump.
    m_music->ModifyVolume(dsSTRING("voice"), 0.0f, 1.0f);   // from where it is
    ASSERT_EQ(m_music->GetFades().size(), 1u);
    EXPECT_FLOAT_EQ(m_music->GetFades()[0].current, halfway);
    m_music->ModifyVolume(dsSTRING("voice"), -6.0f, 0.0f);
    EXPECT_TRUE(m_music->GetFades().empty());
    // These updates would pull the volume back towards 1 if the dropped fade were still at work.
    Run(3, 0.1f);
    EXPECT_NEAR(m_system.Volume("mod_voice"), 0.501f, 0.001f);
}

TEST_F(Music, TheVoiceOverDucksTheEffects)
{
    // The configuration's defaults: 0 dB, in over 0.2 s, out over 1 s.
    m_music->ModifyVolume(dsSTRING("sfx"), -10.0f, 0.0f);
    m_music->StopVOEffect();
    ASSERT_EQ(m_music->GetFades().size(), 1u);
    EXPECT_FLOAT_EQ(m_music->GetFades()[0].remaining, 1.0f);
    // Starting the voice-over takes over the fade that the stop began: entry 0 now carries the 0.2
    // s time in place of 1 s.
    m_music->StartVOEffect();
    EXPECT_NEAR(m_music->GetFades()[0].remaining, 0.2f, 1e-6f);
    // The voice volume is in decibels and the fade target is a gain; the factor 0.05 is the
    // division by 20, so 0 dB gives 1.
    EXPECT_FLOAT_EQ(m_music->GetFades()[0].target, std::pow(10.0f, m_music->GetVoiceVolume() * 0.05f));
}

TEST_F(Music, SuspendFreezesTheStunAndLevelsResetIt)
{
    sndSTUN_SETTINGS s;
    s.minParams = {10.0f, 1.0f, -20.0f, 1.0f, -10.0f, 1.0f, 0.0f};
    // The two sets can differ in damageAmount alone, so any blend between them leaves the other
    // parameters the same.
    s.maxParams = s.minParams;
    s.maxParams.damageAmount = 50.0f;
    m_music->GetStun().Start(s, 10.0f);
    Run(5, 0.1f);
    const float muffled = m_system.Volume("stun_mute");
    EXPECT_LT(muffled, 0.8f);
    // The first argument holds the bits to clear, the second the bits to set. Freezing lifts the
    // muffling to full volume but keeps the stun, and updates do not bring the muffling back while
    // the bit is set.
    m_music->ChangeSuspendMask(0, 0x4);
    EXPECT_TRUE(m_music->IsStunFrozen());
    EXPECT_FLOAT_EQ(m_system.Volume("stun_mute"), 1.0f);
    Run(5, 0.1f);
    EXPECT_FLOAT_EQ(m_system.Volume("stun_mute"), 1.0f);
    m_music->ChangeSuspendMask(0x4, 0);
    EXPECT_FALSE(m_music->IsStunFrozen());
    // The stun was kept through the suspension, so the muffling is back after one update.
    Run(1, 0.1f);
    EXPECT_LT(m_system.Volume("stun_mute"), 1.0f);
    // Bits 0x30 newly set: the full reset.
    m_music->ChangeSuspendMask(0, 0x10);
    EXPECT_FALSE(m_music->GetStun().IsActive());
    EXPECT_FLOAT_EQ(m_system.Volume("stun_mute"), 1.0f);

    // A level start: music stopped, fades dropped, every "mod_" control 1.
    m_music->SetMusic(dsSTRING("a"), true);
    // The immediate change leaves no fade behind and the next one leaves a running fade, so the
    // level start has to reset the controls themselves as well as empty the list.
    m_music->ModifyVolume(dsSTRING("ambient"), -20.0f, 0.0f);
    m_music->ModifyVolume(dsSTRING("music"), -20.0f, 5.0f);
    m_music->LevelStart();
    EXPECT_EQ(m_system.Last("a")->stops, std::vector<bool>{true});
    EXPECT_TRUE(m_music->GetFades().empty());
    EXPECT_FLOAT_EQ(m_system.Volume("mod_ambient"), 1.0f);
    m_music->LevelEnd();
    EXPECT_EQ(m_system.stopAlls, 1);
}

TEST_F(Music, TheScriptFunctionsReachTheOperations)
{
    ASSERT_TRUE(Call(gsMUSIC_SET_MUSIC, {Text("a")}).IsOk());
    EXPECT_NE(m_system.Last("a"), nullptr);

    m_system.SetCategoryVolume(dsSTRID("music"), 0.25f);
    dsDATA volume;
    ASSERT_TRUE(Call(gsMUSIC_GET_VOLUME, {Text("music")}, &volume).IsOk());
    EXPECT_FLOAT_EQ(volume.AsFloat(), 0.25f);   // the control named music, unmapped
    // volume still holds 0.25 from the call before, so the 1.0 must have been written by this one.
    // An unknown control is not an error.
    ASSERT_TRUE(Call(gsMUSIC_GET_VOLUME, {Text("no_such")}, &volume).IsOk());
    EXPECT_FLOAT_EQ(volume.AsFloat(), 1.0f);

    ASSERT_TRUE(Call(gsMUSIC_SET_VOLUME, {Text("menu_voice"), dsDATA::FromFloat(0.5f)}).IsOk());
    EXPECT_FLOAT_EQ(m_system.Volume("menu_voice"), 0.5f);
    // A wrong argument type: the script's own error, no control changed.
    EXPECT_FALSE(Call(gsMUSIC_SET_VOLUME, {Text("menu_voice"), Text("loud")}).IsOk());
    EXPECT_FLOAT_EQ(m_system.Volume("menu_voice"), 0.5f);

    // ModifyVolume without a time fades over 0.2 s.
    ASSERT_TRUE(Call(gsMUSIC_MODIFY_VOLUME, {Text("voice"), dsDATA::FromFloat(-10.0f)}).IsOk());
    ASSERT_EQ(m_music->GetFades().size(), 1u);
    EXPECT_FLOAT_EQ(m_music->GetFades()[0].remaining, 0.2f);

    struct CASE {
        const char* blocking;
        bool blocks;
    };
    // Clearing the record makes entry 0 the first preload below: five calls from the loop and one
    // without the second argument give six.
    m_system.loads.clear();
    for (const CASE& c : {CASE{"blocking", true}, CASE{"", false}, CASE{"Blocking", false}, CASE{"BLOCKING", false},
                          CASE{"blocking ", false}})
        ASSERT_TRUE(Call(gsMUSIC_PRELOAD, {Text("bank"), Text(c.blocking)}).IsOk());
    ASSERT_TRUE(Call(gsMUSIC_PRELOAD, {Text("bank")}).IsOk());
    ASSERT_EQ(m_system.loads.size(), 6u);
    // The word must match exactly. Another case, a trailing space, an empty text or no argument at
    // all gives a load that does not block.
    const bool expected[6] = {true, false, false, false, false, false};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(m_system.loads[i].second, expected[i]) << i;
    ASSERT_TRUE(Call(gsMUSIC_UNLOAD, {Text("bank")}).IsOk());
    EXPECT_EQ(m_system.frees, std::vector<std::string>{"bank"});

    // Pause leaves the current music playing.
    ASSERT_TRUE(Call(gsMUSIC_PAUSE, {}).IsOk());
    // "a" has been the current track since the start of this test, so its empty pause record shows
    // that the script call did not reach it.
    EXPECT_TRUE(m_system.Last("a")->pauses.empty());
    for (gsMUSIC_FUNC f : {gsMUSIC_ON_STOP_CINE, gsMUSIC_START_VO_EFFECT, gsMUSIC_STOP_VO_EFFECT})
        EXPECT_TRUE(Call(f, {}).IsOk()) << f;
    EXPECT_TRUE(Call(gsMUSIC_ON_START_CINE, {Text("intro")}).IsOk());
}
