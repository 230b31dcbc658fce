// The cinematic actor and the game's cinematics system: a level script's
// "StartCine()" reaches the system's start on the host, in a synchronised
// context and never on a client outside one; the actor manager's frame
// updates the system; "AbortCine()" stops it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/anm_cine_store.h"
#include "engine/ds/ds_event.h"
#include "engine/fx/cam_desat_lib.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"
#include "game/cinematics/dro_vavozu_actor.h"
#include "game/cinematics/dro_vavozu_host.h"
#include "game/cinematics/dro_vavozu_sys.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// "starts" counts the runs of the start script, while "order" gathers one digit for each abort or
// end script, so its value shows which ran and in what sequence.
constexpr const char* kCineClass = "#ssl_begin\n"
                                   "var starts : int\n"
                                   "var order : int\n"
                                   "#ssl_end\n";

void SetVar(const char* name, const dsDATA& value)
{
    // RegisterVar gives the variable's index, and a negative one means failure. A failed ASSERT
    // leaves only this helper, so the calling test would go on with the variable unset.
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID(name), false);
    ASSERT_GE(var, 0);
    dsEVENT_MGR::SetVar(var, value);
}

// Registering first yields the slot by name, so this also works after a test that never set the
// variable.
void ClearVar(const char* name) { dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVar(dsSTRID(name), false)); }

class VavozuActorTest : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // Create tells whether this call made the event manager; teardown destroys it only in that
        // case and otherwise leaves it to whoever made it.
        m_ownsEvents = dsEVENT_MGR::Create();
        ASSERT_TRUE(entRegisterEntityClasses());
        ASSERT_TRUE(droRegisterVavozuActor());
        // This makes the cinematics system, so the tests can use GetInstance() without creating
        // one.
        ASSERT_TRUE(droRegisterCinematics());
        Derive("t_cine", "vavozu_actor", kCineClass);
    }
    void TearDown() override
    {
        // Both variables are cleared while the event manager still exists. A manager not made here
        // outlives the test, and a leftover false "IsHost" would turn the next test into a client.
        ClearVar("IsHost");
        ClearVar("SyncContext");
        IaActorTest::TearDown();
        // The base teardown must take the system with it, so that the next SetUp makes a new one.
        EXPECT_EQ(gsGetVavozuSys(), nullptr);
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
    }

    // A started cinematic actor whose instance holds the description.
    vavozu_actor* Cine(const char* name, const std::string& params)
    {
        auto* actor = dynamic_cast<vavozu_actor*>(iaCreateActorByClass("t_cine"));
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a pointer; the null case is handled by hand below.
        EXPECT_NE(actor, nullptr);
        if (!actor)
            return nullptr;
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        instance->SetParams(Section(params));
        // The instance, with its parameters, and the name are set before StartObject, so the actor
        // has its description when it starts.
        actor->SetInstance(instance);
        actor->SetName(dsSTRING(name));
        // An actor that fails to start is still this function's to delete. After a successful
        // start the tests only borrow the pointer and never delete it.
        if (!iaMANAGER::Get().StartObject(actor, 0)) {
            delete actor;
            return nullptr;
        }
        return actor;
    }
    // Runs the script text on the actor's script object, as level code would.
    void Script(vavozu_actor& actor, const char* text)
    {
        sslSTANDALONE_FUNC code;
        // Code 0 means the text compiled. On a compile error the helper returns before the call,
        // so nothing of the script runs.
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        actor.GetSslObj().CallStandalone(code);
    }

    objSCENE m_scene;
    bool m_ownsEvents = false;
};

// Each script appends a digit to "order", 1 for abort and 2 for end. From 0, an end alone gives 0
// * 10 + 2 = 2, and an abort followed by an end gives 1 and then 1 * 10 + 2 = 12; the reverse
// sequence would give 21.
const std::string kScripts = "sslOnStart = \"starts := starts + 1\"\n"
                             "sslOnAbort = \"order := order * 10 + 1\"\n"
                             "sslOnEnd = \"order := order * 10 + 2\"\n";
// Built from kScripts at start-up, so it must stay below it: within one source file such constants
// are initialised in the order they are written.
const std::string kDescription = kScripts + "frames = 20\n";

TEST_F(VavozuActorTest, StartUpMakesTheSystemAtPriority36)
{
    auto* system = dynamic_cast<droVAVOZU_SYS*>(gsVAVOZU_SYS::GetInstance());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetUpdatePriority(), 36);
    EXPECT_TRUE(system->GetFlags() & iaFLAG_STARTED);
    // Made once.
    EXPECT_TRUE(droRegisterCinematics());
    EXPECT_EQ(gsVAVOZU_SYS::GetInstance(), system);
}

TEST_F(VavozuActorTest, HostScriptStartsItOnceAndTheFrameEndsIt)
{
    // One frame long: the first update after the start ends it.
    vavozu_actor* actor = Cine("intro", kScripts + "frames = 1\n");
    ASSERT_NE(actor, nullptr);
    // No "IsHost": a game without network is its own host; the message is
    // delivered here.
    Script(*actor, "StartCine()\nStartCine()\n");
    gsVAVOZU_SYS* system = gsVAVOZU_SYS::GetInstance();
    ASSERT_TRUE(system->IsRunning());
    EXPECT_EQ(system->GetCurrentActor(), actor);
    EXPECT_TRUE(actor->IsStarted());
    // The script called StartCine() twice, but the second call found the cinematic running and did
    // not run the start script again.
    EXPECT_EQ(IntVar(*actor, "starts"), 1);
    EXPECT_STREQ(static_cast<droVAVOZU_SYS*>(system)->LastCinematic().CStr(), "intro");
    // The actor manager's frame updates the system.
    RunFrame();
    EXPECT_FALSE(system->IsRunning());
    EXPECT_FALSE(actor->IsStarted());
    // The value 2 means that only the end script ran: reaching the last frame is not an abort.
    EXPECT_EQ(IntVar(*actor, "order"), 2);
}

TEST_F(VavozuActorTest, AClientStartsOnlyInASynchronisedContext)
{
    vavozu_actor* actor = Cine("intro", kDescription);
    ASSERT_NE(actor, nullptr);
    // An unset "IsHost" counts as host, so being a client has to be stated with an explicit false.
    SetVar("IsHost", dsDATA::FromBool(false));
    Script(*actor, "StartCine()\n");
    EXPECT_FALSE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    EXPECT_FALSE(actor->IsStarted());

    dsDATA sync;
    // The context is a string id and not a flag. "IsHost" stays false, so the second StartCine()
    // succeeds through the context alone.
    sync.AssignStrId(dsSTRID("sync"));
    SetVar("SyncContext", sync);
    Script(*actor, "StartCine()\n");
    EXPECT_TRUE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    EXPECT_TRUE(actor->IsStarted());
}

TEST_F(VavozuActorTest, AbortCineStopsOnlyTheRunningActor)
{
    vavozu_actor* actor = Cine("intro", kDescription);
    vavozu_actor* other = Cine("other", kDescription);
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(other, nullptr);
    Script(*actor, "StartCine()\n");
    ASSERT_TRUE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    // The call comes from an actor that is not the current one, so the running cinematic must go
    // on.
    Script(*other, "AbortCine()\n");
    EXPECT_TRUE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    Script(*actor, "AbortCine()\n");
    EXPECT_FALSE(gsVAVOZU_SYS::GetInstance()->IsRunning());
    // The value 12 shows that an abort runs both scripts, first the abort's and then the end's.
    EXPECT_EQ(IntVar(*actor, "order"), 12);
    // Started again after the stop.
    Script(*actor, "StartCine()\n");
    // The count carries over from the first run, so 2 means the start script ran exactly once
    // more.
    EXPECT_EQ(IntVar(*actor, "starts"), 2);
}

}   // namespace

namespace {

TEST_F(VavozuActorTest, ShakeCameraStartsASimpleShakeWithTheGivenTimes)
{
    vavozu_actor* actor = Cine("intro", kDescription);
    ASSERT_NE(actor, nullptr);
    auto* host = dynamic_cast<droVAVOZU_HOST*>(gsVAVOZU_SYS::GetInstance()->GetHost());
    ASSERT_NE(host, nullptr);
    // No cinematic has been started here: the script call alone is enough to add the shake to the
    // host's manager.
    Script(*actor, "ShakeCamera(0.5, 1, 2)\n");
    const camSHAKE_MANAGER& shakes = host->GetShakes();
    ASSERT_EQ(shakes.GetPresetCount(), 1);
    EXPECT_EQ(shakes.GetPreset(0).GetScale(), 1.0f);
    // This advances by exactly the first argument, the growing time, so the envelope should have
    // just reached its full value of 1.
    host->AdvanceShake(0.5f);
    ASSERT_EQ(shakes.GetPresetCount(), 1);
    const camSHAKE_PRESET& shake = shakes.GetPreset(0);
    EXPECT_NEAR(shake.GetLimits().Envelope(shake.GetTime()), 1.0f, 1e-5f) << "grown over 0.5 s";
    // With the 0.5 s before, this makes 3.5 s, the sum of the three times 0.5 + 1 + 2, at which
    // the shake has run out and its preset is removed.
    host->AdvanceShake(3.0f);
    EXPECT_EQ(shakes.GetPresetCount(), 0) << "ended after grow, keep and reduce";
}

// Records the cinematics' start and stop messages.
class CINE_LISTENER final : public iaOBJECT {
public:
    CINE_LISTENER() : iaOBJECT(10) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        if (id == droMSG_CINEMATIC_STARTED || id == droMSG_CINEMATIC_STOPPED)
            heard.push_back(id);
        // The recorded messages go on to the base class as well, so listening does not change how
        // they are handled.
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    std::vector<int32_t> heard;
};

// The game's hooks around a cinematic: post-effects, desaturation,
// listeners and the animation groups of the cinematic store.
class VavozuHooksTest : public VavozuActorTest {
protected:
    void SetUp() override
    {
        VavozuActorTest::SetUp();
        // The post-effects are shared by the whole process. Clearing the flags and the state here
        // means that what a test reads later was set by its own start or stop.
        gsrGetPostProc().SetManagerFlagsOff(~0u);
        gsrGetPostProc().SetState(dsSTRID());
        // A desaturation kind whose records become active once the store
        // updates, and two presets of the library.
        gsrGetPostProc().InstallEffect(PP_DESATURATION, std::make_unique<gsrPP_EFFECT>());
        DesatLibRead(Section("effect_desat_lib { sepia { } grey { } }\n"));
        animSetCineStore(&m_store);
        // "intro" is also the name the tests give their actor, which is how a start finds its
        // group; the other two belong to no actor.
        m_store.ReadGroups(Section("intro { tpl = [] }\nforest { tpl = [] }\ncave { tpl = [] }\n"));
    }
    void TearDown() override
    {
        // The store is a fixture member, so the global pointer to it is dropped before it is
        // destroyed.
        animSetCineStore(nullptr);
        StopDesaturation(-1);
        // The stop above takes effect at an update, so one is run before the effects are removed.
        gsrGetPostProc().Update(0, 0.0f);
        gsrGetPostProc().RemoveEffects();
        gsrGetPostProc().Reset();
        DesatLibRead(psSECTION());
        VavozuActorTest::TearDown();
    }
    bool Preloaded(const char* group) const
    {
        // An unknown group and one without the mark both read as false.
        const animCINE_GROUP* found = m_store.FindGroup(group);
        return found && found->preloaded;
    }
    void PreloadCine(const char* name)
    {
        dsDATA argument = dsDATA::FromString(dsSTRING(name));
        dsDATA result;
        // IsOk only says that the script function could be called; it also holds when the group is
        // left unloaded, as with "cave" below.
        ASSERT_TRUE(
            sslGetSystem()->GetGlobalObject().CallFuncByName(dsSTRID("PreloadCine"), &argument, 1, &result).IsOk());
    }
    gsVAVOZU_SYS* System() { return gsVAVOZU_SYS::GetInstance(); }

    animCINE_STORE m_store;
};

TEST_F(VavozuHooksTest, StartAndStopSwitchThePostEffectsAndTellTheListeners)
{
    // The listener is started as an actor and never deleted here. Each message id needs its own
    // AddListener call.
    CINE_LISTENER* listener = new CINE_LISTENER();
    ASSERT_TRUE(iaMANAGER::Get().StartObject(listener, 0));
    iaMANAGER::Get().AddListener(droMSG_CINEMATIC_STARTED, listener);
    iaMANAGER::Get().AddListener(droMSG_CINEMATIC_STOPPED, listener);
    vavozu_actor* actor = Cine("intro", kDescription);
    ASSERT_NE(actor, nullptr);
    Script(*actor, "StartCine()\n");
    ASSERT_TRUE(System()->IsRunning());
    EXPECT_NE(gsrGetPostProc().GetManagerFlags() & gsrPP_MANAGER_CINEMATIC, 0u);
    EXPECT_TRUE(Preloaded("intro")) << "the group named after the actor";
    System()->Stop(true);
    EXPECT_EQ(gsrGetPostProc().GetManagerFlags() & gsrPP_MANAGER_CINEMATIC, 0u);
    EXPECT_EQ(gsrGetPostProc().GetState(), dsSTRID("ingame"));
    EXPECT_FALSE(Preloaded("intro")) << "the marks are cleared";
    // The exact list checks the sequence as well as the count: one start, then one stop.
    EXPECT_EQ(listener->heard, (std::vector<int32_t>{droMSG_CINEMATIC_STARTED, droMSG_CINEMATIC_STOPPED}));
    // A stop with nothing running tells nobody.
    System()->Stop(true);
    EXPECT_EQ(listener->heard.size(), 2u);
}

// The stop applies again the desaturation the start found; one the start
// did not find is left as it is.
TEST_F(VavozuHooksTest, AStopRestoresOnlyTheDesaturationItsStartFound)
{
    const struct {
        const char* before;   // applied before the start; "" none
        const char* during;   // applied while it runs; "" none
        const char* after;
    } cases[] = {{"", "", ""}, {"", "grey", "grey"}, {"sepia", "", "sepia"}, {"sepia", "grey", "sepia"}};
    // One actor serves all the cases, because each pass ends with a stop and it can then be
    // started again.
    vavozu_actor* actor = Cine("intro", kDescription);
    ASSERT_NE(actor, nullptr);
    gsrPOSTPROC& store = gsrGetPostProc();
    for (const auto& c : cases) {
        // Removes what the previous case left active, since some cases end with a preset still
        // applied.
        StopDesaturation(-1);
        store.Update(0, 0.0f);
        if (*c.before)
            CameraDesaturation(c.before, -1);
        // A preset becomes active only at an update, so without this one the start would not find
        // the "before" preset and would have nothing to restore.
        store.Update(0, 0.0f);
        Script(*actor, "StartCine()\n");
        ASSERT_TRUE(System()->IsRunning());
        if (*c.during)
            CameraDesaturation(c.during, -1);
        store.Update(0, 0.0f);
        System()->Stop(true);
        store.Update(0, 0.0f);
        // In the last case "sepia" is active at the start and "grey" replaces it during the run;
        // the stop applies "sepia" again, and the update before this line makes it the active one.
        EXPECT_STREQ(GetActiveDesaturationName().CStr(), c.after) << c.before << " / " << c.during;
    }
}

TEST_F(VavozuHooksTest, PreloadCineLoadsOneGroupAtATime)
{
    PreloadCine("");
    EXPECT_FALSE(Preloaded("forest") || Preloaded("cave") || Preloaded("intro"));
    PreloadCine("forest");
    EXPECT_TRUE(Preloaded("forest"));
    PreloadCine("cave");
    // "forest" still carries its mark, so this request loads nothing, and the test asks for "cave"
    // again after the stop.
    EXPECT_FALSE(Preloaded("cave")) << "waits for the marks to clear";
    // A cinematic's stop clears them.
    vavozu_actor* actor = Cine("intro", kDescription);
    ASSERT_NE(actor, nullptr);
    Script(*actor, "StartCine()\n");
    System()->Stop(true);
    PreloadCine("cave");
    EXPECT_TRUE(Preloaded("cave"));
    // So does the level's end, which forgets the groups too.
    iaSendMessage(dynamic_cast<droVAVOZU_SYS*>(System()), iaMSG_LEVEL_ENDED, 0, nullptr);
    // Preloaded() would read false for cleared marks and for forgotten groups alike, so the group
    // count is checked instead.
    EXPECT_EQ(m_store.GetGroupCount(), 0);
}

}   // namespace
