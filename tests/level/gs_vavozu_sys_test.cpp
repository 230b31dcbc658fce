// The cinematics system: starting, the frame clock through the updates,
// skipping, aborting, pausing, stopping, owned actors, tracks on body sets,
// sounds, the camera, and descriptions that are wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/level/gs_vavozu_sys.h"
#include "tests/level/gs_vavozu_fake_host.h"

namespace {

using namespace vavozu_test;

// The cinematic's scripts count into the actor's script object: OnStart adds
// to "starts"; OnAbort appends 1 and OnEnd 2 to the digits of "order".
const std::string kScripts = "sslOnStart = \"starts := starts + 1\"\n"
                             "sslOnAbort = \"order := order * 10 + 1\"\n"
                             "sslOnEnd = \"order := order * 10 + 2\"\n";

// Global because the log callback is a plain function with no pointer to the fixture.
std::vector<std::string> gScriptLog;
void CaptureScriptLine(int, const char* text, int) { gScriptLog.push_back(text ? text : ""); }

// Each test gets a fresh script system, host and cinematics system on a clock at zero. Tests add
// actors first, start one with StartLocal, and then move time with UpdateAt or StepTo; nothing
// advances by itself.
class VavozuSys : public ::testing::Test {
protected:
    void SetUp() override
    {
        sslGetSystem()->Init();
        gScriptLog.clear();
        // Installed before the class is parsed, so messages from the parse are captured as well.
        sslSetLogCallback(CaptureScriptLine);
        m_cls = sslGetSystem()->CreateClass(sslCLASS_REF());
        // The tests expect 0 from a variable that no script has touched, which the order digits
        // also build on.
        ASSERT_EQ(m_cls.ParseScript("var starts : int\nvar order : int\nvar hits : int\n", nullptr).code, 0);
        // The frame state is static and outlives a test, so both the current and the pending mode
        // are reset here and again in TearDown.
        gsFRAME_STATE::SetCurrentMode(0);
        gsFRAME_STATE::ClearPendingMode(~0u);
        gFakeTicks = 0;
        // The stop messages reach the instance.
        gsSetVavozuSys(&m_system);
    }
    void TearDown() override
    {
        // Unregistered first, since m_system is destroyed with the fixture after this method.
        gsSetVavozuSys(nullptr);
        // Objects go before their class, and the class before Term. The host's own destructor
        // would be too late for this, because it runs after TearDown, when the script system has
        // already ended.
        for (auto& entity : m_host.entities)
            entity->script.Release();
        m_cls.Release();
        sslSetLogCallback(nullptr);
        gsFRAME_STATE::SetCurrentMode(0);
        gsFRAME_STATE::ClearPendingMode(~0u);
        sslGetSystem()->Term();
    }

    // Use this for an entity whose scripts run or whose variables are read; m_host.Add alone
    // leaves the script reference empty.
    FAKE_ENTITY& Actor(const std::string& name, const std::string& params)
    {
        FAKE_ENTITY& actor = m_host.Add(name, params);
        actor.script = sslGetSystem()->CreateObject(m_cls, name.c_str(), nullptr);
        return actor;
    }
    int Var(FAKE_ENTITY& entity, const char* name)
    {
        dsDATA value;
        EXPECT_EQ(entity.script.GetVarByName(dsSTRID(name), value).code, 0);
        return value.AsInt();
    }
    // The reference carries both pointer and name, because stops are matched by name.
    void StartLocal(FAKE_ENTITY& actor) { m_system.StartLocal({&actor, dsSTRING(actor.name.c_str())}); }
    // Updates with the clock at `frames` frame times after the start.
    void UpdateAt(double frames)
    {
        // The time is absolute, not a step: 10.5 sets the clock to tick 10500 whatever it was
        // before.
        gFakeTicks = static_cast<uint64_t>(frames * 1000.0);
        m_system.Update();
    }
    // Steps the playhead frame by frame up to `frame`.
    void StepTo(int frame)
    {
        // The first update shows frame 1 whatever the clock says and starts the clock, so it is
        // done at tick 0 to make frame n fall due at n frame times.
        if (m_system.GetCurrentFrame() == 0)
            UpdateAt(0);
        // Half a frame past the next due time keeps rounding from mattering: from frame 1 the
        // clock goes to 2.5 and frame 2 is applied. The loop also ends when the cinematic does,
        // but it needs a moving playhead, so it must not be called in a paused mode.
        while (m_system.IsRunning() && m_system.GetCurrentFrame() < frame)
            UpdateAt(m_system.GetCurrentFrame() + 1.5);
    }

    // Declared before m_system, which holds its address; members are destroyed in reverse order,
    // so the host outlives the system.
    FAKE_HOST m_host;
    gsVAVOZU_SYS m_system{&m_host, FakeClock()};
    sslCLASS_REF m_cls;
};

TEST_F(VavozuSys, StartShowsFrameZeroAndTakesTheViewOver)
{
    FAKE_ENTITY& actor = Actor("intro", kScripts + "frames = 10\ncan_interrupt = 0\n");
    StartLocal(actor);
    ASSERT_TRUE(m_system.IsRunning());
    EXPECT_TRUE(gsVavozuIsPlaying());
    EXPECT_EQ(m_system.GetCurrentFrame(), 0);
    // Frame 0 is applied by the start itself, before any update.
    EXPECT_EQ(m_host.actorFrames, std::vector<float>{0.0f});
    EXPECT_EQ(Var(actor, "starts"), 1);
    EXPECT_TRUE(m_host.Logged("script intro sync"));
    EXPECT_TRUE(m_host.Logged("cinameticStart isSkippable=0"));
    EXPECT_TRUE(m_host.Logged("hud uiCinameticStart isSkippable=0"));
    EXPECT_TRUE(m_host.Logged("players hidden"));
    EXPECT_TRUE(m_host.Logged("view cinematic"));
    // The mode is only requested here; tests that need it as the current mode set it themselves.
    EXPECT_TRUE(gsFRAME_STATE::GetPendingMode() & gsMODE_CINEMATIC);
    EXPECT_EQ(m_system.runningSequences, 1);
    // The aspect of the view is set even without a camera node.
    EXPECT_FLOAT_EQ(m_host.aspect, 0.5625f);
}

TEST_F(VavozuSys, ZeroFramesStopsOnTheFirstUpdateNotInterrupted)
{
    FAKE_ENTITY& actor = Actor("short", kScripts + "frames = 0\n");
    StartLocal(actor);
    ASSERT_TRUE(m_system.IsRunning());
    UpdateAt(0);
    EXPECT_FALSE(m_system.IsRunning());
    EXPECT_FALSE(gsVavozuIsPlaying());
    // The digits show both which scripts ran and in what order: 0 * 10 + 2 is 2, while an abort
    // first would give 12.
    EXPECT_EQ(Var(actor, "order"), 2);   // OnEnd alone
    EXPECT_FALSE(actor.started);
    EXPECT_EQ(m_host.actorFrames, std::vector<float>{0.0f});
    EXPECT_TRUE(m_host.Logged("cinameticStop"));
    EXPECT_TRUE(m_host.Logged("hud uiCinameticStop"));
    EXPECT_TRUE(m_host.Logged("players shown"));
    EXPECT_TRUE(m_host.Logged("view normal"));
    EXPECT_FALSE(gsFRAME_STATE::GetPendingMode() & gsMODE_CINEMATIC);
    // -1 stands for no cinematic, as 0 is already the frame shown by a start.
    EXPECT_EQ(m_system.GetCurrentFrame(), -1);
    EXPECT_EQ(m_system.runningSequences, 0);
}

TEST_F(VavozuSys, DueFramesAreAppliedUpToTheEnd)
{
    FAKE_ENTITY& actor = Actor("five", kScripts + "frames = 5\n");
    StartLocal(actor);
    UpdateAt(0);   // frame 1; the clock starts
    ASSERT_EQ(m_system.GetCurrentFrame(), 1);
    // Drops frames 0 and 1, leaving just what the late update applies.
    m_host.actorFrames.clear();
    // Ten frame times later frames 2 to 4 are due, then frame 5 ends it.
    UpdateAt(10.5);
    EXPECT_EQ(m_host.actorFrames, (std::vector<float>{2.0f, 3.0f, 4.0f}));
    EXPECT_FALSE(m_system.IsRunning());
    EXPECT_EQ(Var(actor, "order"), 2);
}

TEST_F(VavozuSys, DelimiterFramesTakeNoTime)
{
    FAKE_ENTITY& actor = Actor("cut", "frames = 100\ndelimiters = [ { pos = 40; width = 3 } 200 -1 ]\n");
    StartLocal(actor);
    // The entry at 40 is kept, while 200, beyond the 100 frames, and -1 are not.
    ASSERT_EQ(m_system.GetDelimiters().size(), 1u);
    StepTo(39);
    ASSERT_EQ(m_system.GetCurrentFrame(), 39);
    // One frame time on: 40, 41 and 42 pass at once and 43 is shown.
    const double now = static_cast<double>(gFakeTicks) / 1000.0;
    // StepTo left the clock at 39.5, so exactly one more frame of time is due at 40.5.
    UpdateAt(now + 1.0);
    EXPECT_EQ(m_system.GetCurrentFrame(), 43);
}

// Every case first tries the skip input, then Interrupt if that did not stop it. With
// can_interrupt = 0 the input fails and only a forced Interrupt works; without that setting the
// input is enough.
TEST_F(VavozuSys, SkipAndAbortFollowCanInterrupt)
{
    struct CASE {
        const char* params;
        bool isForce;
        bool stops;
    } cases[] = {
        {"can_interrupt = 0\nlocal_cin = 1\n", false, false},
        {"can_interrupt = 0\nlocal_cin = 1\n", true, true},
        {"local_cin = 1\n", false, true},
        // Not local: the stop goes out as a message, delivered here.
        {"", false, true},
        {"can_interrupt = 0\n", true, true},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // Each round needs its own name, because earlier actors stay in the host and name lookups
        // return the first match.
        FAKE_ENTITY& actor = Actor("cine" + std::to_string(n++), kScripts + "frames = 50\n" + c.params);
        StartLocal(actor);
        ASSERT_TRUE(m_system.IsRunning());
        // The skip input is never forced.
        m_host.input = gsVAVOZU_INPUT::STOP;
        UpdateAt(0);
        m_host.input = gsVAVOZU_INPUT::NONE;
        const bool skipped = !m_system.IsRunning();
        EXPECT_EQ(skipped, c.stops && !c.isForce) << c.params;
        if (!skipped)
            m_system.Interrupt(&actor, c.isForce);
        EXPECT_EQ(m_system.IsRunning(), !c.stops) << c.params;
        if (c.stops) {
            // From 0, OnAbort gives 1 and OnEnd then makes 1 * 10 + 2 = 12; the other order would
            // give 21.
            EXPECT_EQ(Var(actor, "order"), 12) << c.params;   // OnAbort, then OnEnd
        }
        // Ends the case that is meant to keep running, so the next round starts with nothing
        // playing.
        m_system.OnLevelEnded();
    }
}

TEST_F(VavozuSys, AStopNamingAnotherActorIsIgnored)
{
    FAKE_ENTITY& actor = Actor("mine", kScripts + "frames = 50\nlocal_cin = 1\n");
    FAKE_ENTITY& other = Actor("other", "frames = 50\n");
    StartLocal(actor);
    // The pointer is null throughout, so the name alone decides.
    m_system.StopByRef({nullptr, dsSTRING("other")});
    // Force overrides can_interrupt, not the match of the actor.
    m_system.Interrupt(&other, true);
    EXPECT_TRUE(m_system.IsRunning());
    // Differs from "mine" by case alone.
    m_system.StopByRef({nullptr, dsSTRING("Mine")});
    EXPECT_TRUE(m_system.IsRunning());
    // The empty name matches any cinematic, and the stop counts as interrupted: the order below is
    // 12, not 2.
    m_system.StopByRef({nullptr, dsSTRING("")});
    EXPECT_FALSE(m_system.IsRunning());
    EXPECT_EQ(Var(actor, "order"), 12);
}

TEST_F(VavozuSys, PauseTogglesControllerNineOnlyInSinglePlayer)
{
    FAKE_ENTITY& actor = Actor("p", "frames = 50\n");
    StartLocal(actor);
    gsFRAME_STATE::SetCurrentMode(gsMODE_CINEMATIC);
    m_host.vars["IsMP"] = true;
    m_system.TogglePause();
    EXPECT_FALSE(m_host.Logged("RegisterPauseController idx=9"));

    m_host.vars["IsMP"] = false;
    // From here the toggle comes through Update. The input stays at PAUSE, so the second update
    // below toggles again.
    m_host.input = gsVAVOZU_INPUT::PAUSE;
    UpdateAt(0);
    EXPECT_TRUE(m_host.Logged("RegisterPauseController idx=9"));
    EXPECT_TRUE(m_host.Logged("asShowPausePanel isShow=1"));
    EXPECT_TRUE(m_system.IsPausePanelShown());
    // The update ended with the toggle: the frame stays.
    EXPECT_EQ(m_system.GetCurrentFrame(), 0);

    // The host only logs the pause events, so the test must set the pause mode itself. The update
    // that follows shows that input is still handled while paused.
    gsFRAME_STATE::SetCurrentMode(gsMODE_CINEMATIC | gsMODE_PAUSE);
    UpdateAt(1);
    EXPECT_TRUE(m_host.Logged("ReleasePauseController idx=9"));
    EXPECT_TRUE(m_host.Logged("asShowPausePanel isShow=0"));
    EXPECT_FALSE(m_system.IsPausePanelShown());

    // In "menu" mode the toggle does nothing.
    m_host.log.clear();
    gsFRAME_STATE::SetCurrentMode(gsMODE_CINEMATIC | gsMODE_MENU);
    m_system.TogglePause();
    EXPECT_TRUE(m_host.log.empty());
}

TEST_F(VavozuSys, PausedUpdatesStandStillAndResumeWithoutCatchingUp)
{
    FAKE_ENTITY& actor = Actor("p", "frames = 500\n");
    StartLocal(actor);
    StepTo(10);
    gsFRAME_STATE::SetCurrentMode(gsMODE_PAUSE);
    // Frame 10 was reached at 10.5, so the clock is now nearly 190 frames ahead, yet no frame is
    // applied.
    UpdateAt(200);
    EXPECT_EQ(m_system.GetCurrentFrame(), 10);
    gsFRAME_STATE::SetCurrentMode(0);
    // Leaving pause restarts the clock at 200. The update at 201.5 is then 1.5 frames later and
    // applies frame 11 alone; without the restart all the frames of the pause would be due at
    // once.
    m_system.OnModeChange(gsMODE_PAUSE, 0);
    UpdateAt(201.5);
    EXPECT_EQ(m_system.GetCurrentFrame(), 11);
}

TEST_F(VavozuSys, ASecondStartStopsTheFirstInterrupted)
{
    FAKE_ENTITY& first = Actor("first", kScripts + "frames = 50\n");
    FAKE_ENTITY& second = Actor("second", kScripts + "frames = 50\n");
    StartLocal(first);
    StartLocal(second);
    // Starting the second runs the first one's OnAbort and OnEnd, as an interruption would.
    EXPECT_EQ(Var(first, "order"), 12);
    EXPECT_FALSE(first.started);
    EXPECT_EQ(m_system.GetCurrentActor(), &second);
    EXPECT_EQ(Var(second, "starts"), 1);
    EXPECT_EQ(Var(second, "order"), 0);
}

TEST_F(VavozuSys, AStopDuringAnUnloadRunsNeitherScript)
{
    FAKE_ENTITY& actor = Actor("u", kScripts + "frames = 50\n");
    StartLocal(actor);
    // With the level unloading, the scripts are left out but the rest of the stop still happens:
    // the started flag is cleared and the items are dropped.
    m_host.unloading = true;
    m_system.OnLevelEnded();
    EXPECT_FALSE(m_system.IsRunning());
    EXPECT_EQ(Var(actor, "order"), 0);
    EXPECT_FALSE(actor.started);
    EXPECT_TRUE(m_system.GetItems().empty());
}

TEST_F(VavozuSys, ForbidCinematicsDropsTheStart)
{
    FAKE_ENTITY& actor = Actor("f", kScripts + "frames = 50\n");
    // The variable is read after the players are quieted and before OnStart runs, which is why
    // that log line is present and starts stays 0.
    m_host.vars["ForbidCinematics"] = true;
    StartLocal(actor);
    EXPECT_FALSE(m_system.IsRunning());
    EXPECT_EQ(Var(actor, "starts"), 0);
    // The players were quieted all the same.
    EXPECT_TRUE(m_host.Logged("quiet players"));
}

// Wrong entries and broken scripts must not keep a cinematic from starting, ending or clearing its
// actor's started flag. Script errors have to appear in the script log.
TEST_F(VavozuSys, BadDescriptionsStartAndStopCleanly)
{
    struct CASE {
        const char* params;
        const char* reported;   // a line the script m_system logs, or null
    } cases[] = {
        {"", nullptr},
        {"items = [ 1 2 \"x\" ]\nowned_actors = [ 3 ]\ndelimiters = [ \"a\" ]\n", nullptr},
        {"items = [ { type = \"anim_track\"; events = [ 5 ] } { type = \"actor\" } ]\n", nullptr},
        {"frames = 3\nsslOnStart = \"break\"\n", "vavozu OnStart"},
        {"frames = 3\nsslOnEnd = \"x := := 1\"\n", "vavozu OnEnd"},
        {"frames = 3\nitems = [ { type = \"actor\"; name = \"a\"; childs = [ { type = \"script_track\"; events = [ "
         "{ script = \"((\" } ] } ] } ]\n",
         "cinematec"},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // Emptied for each case, so a report from an earlier one cannot satisfy the search below.
        gScriptLog.clear();
        FAKE_ENTITY& actor = Actor("bad" + std::to_string(n++), c.params);
        // Gives the item named "a" an entity to resolve to, so that its broken track script is
        // reached.
        m_host.Add("a");
        StartLocal(actor);
        EXPECT_TRUE(m_system.IsRunning()) << c.params;
        // The target lies beyond the 3 frames given in some of the cases; the loop stops because
        // the cinematic ends.
        StepTo(10);
        EXPECT_FALSE(m_system.IsRunning()) << c.params;
        EXPECT_FALSE(actor.started) << c.params;
        if (c.reported) {
            bool found = false;
            // Searches for a part of the line, so the rest of the error text may change freely.
            for (const std::string& line : gScriptLog)
                found = found || line.find(c.reported) != std::string::npos;
            EXPECT_TRUE(found) << c.params;
        }
    }
}

// The farmable actor exists from one frame before its event to one after it: for 50 to 80 it is
// created at 49, still there at 81 and removed at 82.
TEST_F(VavozuSys, FarmableOwnedActorLivesAroundItsEvent)
{
    FAKE_ENTITY& actor =
        Actor("farm", "frames = 200\n"
                      "items = [ { type = \"actor\"; name = \"drone\"; childs = [\n"
                      "  { type = \"anim_track\"; events = [ { animName = \"fly\"; start = 50; end = 80 } ] } ] } ]\n"
                      "owned_actors = [ { name = \"drone\"; className = \"npc\"; "
                      "ps = { ANIM_PROP = { isFarmableByAnim = 1 } } }\n"
                      "  { name = \"crate\"; className = \"box\" } { name = \"ghost\" } ]\n");
    StartLocal(actor);
    // The one not farmable is created at the start; no class, no entity.
    EXPECT_TRUE(m_host.Logged("create crate box"));
    // This is the crate. The drone waits for its event, and the ghost has no className, so it is
    // never created.
    EXPECT_EQ(m_system.GetCreatedActors().size(), 1u);
    StepTo(48);
    EXPECT_FALSE(m_host.Logged("create drone npc"));
    StepTo(49);
    EXPECT_TRUE(m_host.Logged("create drone npc"));
    StepTo(81);
    EXPECT_FALSE(m_host.Logged("remove drone"));
    EXPECT_EQ(m_system.GetCreatedActors().size(), 2u);
    StepTo(82);
    EXPECT_TRUE(m_host.Logged("remove drone"));
    EXPECT_EQ(m_system.GetCreatedActors().size(), 1u);
    // Owned actors still alive are cleaned up by the stop: their animations are stopped and their
    // removal is queued.
    m_system.Stop(true);
    EXPECT_TRUE(m_host.Logged("stop anims crate"));
    EXPECT_TRUE(m_host.Logged("remove crate"));
    EXPECT_TRUE(m_system.GetCreatedActors().empty());
}

TEST_F(VavozuSys, TracksDriveTheBodySet)
{
    FAKE_ENTITY& actor =
        Actor("anim", "frames = 300\n"
                      "items = [ { type = \"actor\"; name = \"hero\"; childs = [\n"
                      "  { type = \"anim_track\"; events = [ { animName = \"walk\"; type = \"direct\"; start = 10; "
                      "end = 200 } ] }\n"
                      "  { type = \"anim_track\"; events = [ { animName = \"wave\"; start = 0; end = 30 } ] } ] } ]\n");
    FAKE_ENTITY& hero = m_host.Add("hero");
    hero.body = std::make_unique<FAKE_BODY_SET>();
    // 60 frames are 2 s. The event starts at 10, so frame 40 is 30 frames in: 30 / 60 = 0.5 of the
    // length, or 1.0 s.
    hero.body->AddAnim("walk", 60.0f);
    hero.body->AddAnim("wave", 30.0f);
    StartLocal(actor);
    StepTo(40);
    // Frame 40: walk's phase 0.5 of 2 s on layer 0.
    const auto& changes = hero.body->changes;
    bool walkAt40 = false;
    // The whole record is searched, because the update may add in-between times after the one for
    // frame 40 itself.
    for (const auto& c : changes)
        walkAt40 = walkAt40 || (c.kind == 't' && c.layer == 0 && std::abs(c.value - 1.0f) < 1e-4f);
    EXPECT_TRUE(walkAt40);
    // Track 1 has no event after frame 29: layer 1 is prepared, then
    // released with 0.33; track 0 gets no release.
    ASSERT_GE(changes.size(), 3u);
    const auto& last = changes[changes.size() - 1];
    EXPECT_EQ(last.kind, 'r');
    EXPECT_EQ(last.layer, 1);
    EXPECT_FLOAT_EQ(last.value, 0.33f);
    for (const auto& c : changes)
        EXPECT_FALSE(c.kind == 'r' && c.layer == 0);
}

TEST_F(VavozuSys, FrameZeroSoundsPlayWithFrameOne)
{
    FAKE_ENTITY& actor = Actor("snd", "frames = 50\nlocal_cin = 1\n"
                                      "items = [ { type = \"actor\"; name = \"hero\"; childs = [\n"
                                      "  { type = \"sound_track\"; events = [ { sound = \"vo_hello\"; start = 0 }\n"
                                      "    { sound = \" -vo_hello \"; start = 3 } ] } ] } ]\n");
    m_host.Add("hero");
    StartLocal(actor);
    // The start shows frame 0 but holds its sounds back; the first update plays them.
    EXPECT_FALSE(m_host.Logged("play vo_hello on hero"));
    UpdateAt(0);
    EXPECT_TRUE(m_host.Logged("play vo_hello on hero"));
    StepTo(3);
    EXPECT_TRUE(m_host.Logged("stop vo_hello on hero 0"));
    EXPECT_TRUE(m_host.Logged("subtitle off vo_hello"));
    // An interrupting stop stops the sounds with flag 1.
    m_system.Interrupt(nullptr, false);
    // Sent although frame 3 already stopped this sound; the flag tells the two stops apart, 0 from
    // the track and 1 from the interruption.
    EXPECT_TRUE(m_host.Logged("stop vo_hello on hero 1"));
}

TEST_F(VavozuSys, CameraNodeScaleGivesTheLensAndIsGivenBack)
{
    FAKE_ENTITY& actor = Actor("cam", "frames = 50\n");
    m3dMATR camera;
    // The last three arguments are the scale, and its x value of 55 is what the test expects as
    // the field of view.
    camera.SetPosEulerScale(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 55.0f, 1000.0f, 1.0f);
    actor.nodes["vavozu___camera"] = camera;
    m3dMATR aim;
    aim.SetIdentity();
    aim.SetTranslation(0.0f, 0.0f, 10.0f);
    // Both nodes must be in place before StartLocal, since the start already sets the camera for
    // frame 0.
    actor.nodes["vavozu___aim"] = aim;
    StartLocal(actor);
    EXPECT_NEAR(m_host.fov, 55.0f, 1e-3f);
    // No roll: the camera's x axis stays level.
    EXPECT_NEAR(m_host.placement.m[0][1], 0.0f, 1e-4f);
    // The aim lies 10 units along z from the camera at the origin, so the camera's z axis must
    // point straight at it.
    EXPECT_NEAR(m_host.placement.m[2][2], 1.0f, 1e-4f);
    m_system.Stop(true);
    // The host's values from before the start, 70 and 0.75, have to come back.
    EXPECT_FLOAT_EQ(m_host.fov, 70.0f);
    EXPECT_FLOAT_EQ(m_host.aspect, 0.75f);
}

TEST_F(VavozuSys, ScriptEventsRunSynchronisedOnTheirActorOncePerFrame)
{
    FAKE_ENTITY& actor =
        Actor("ev", "frames = 50\n"
                    "items = [ { type = \"actor\"; name = \"hero\"; childs = [\n"
                    "  { type = \"script_track\"; events = [ { script = \"hits := hits + 1\"; start = 2 }\n"
                    "    { script = \"hits := hits + 1\"; start = 2 } ] } ] } ]\n");
    FAKE_ENTITY& hero = m_host.Add("hero");
    // The event's code runs on the hero's own object, not on the cinematic actor's, so the hero
    // needs one with the hits variable.
    hero.script = sslGetSystem()->CreateObject(m_cls, "hero", nullptr);
    StartLocal(actor);
    StepTo(5);
    // Two events of the track start at frame 2, yet one script runs for that frame: the count is
    // 1, not 2.
    EXPECT_EQ(Var(hero, "hits"), 1);
    EXPECT_TRUE(m_host.Logged("script hero sync"));
    // The context must be cleared again after the script, so later code does not run as
    // synchronised.
    EXPECT_FALSE(m_host.syncContext);
}

}   // namespace
