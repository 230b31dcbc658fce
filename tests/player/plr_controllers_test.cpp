// The player controllers: their registration in order under "ctrl_plain";
// "plr_ctrl_common" publishes the player's cameras in its use processor,
// marks the player's instance and binds the pain
// handlers (the cover scaling only outside multiplayer) until it detaches;
// a hit in cover is scaled by the player's cover user;
// "plr_ctrl_listener" moves the listener of the player's index;
// "plr_ctrl_common" and "plr_ctrl_common_simple" publish the input
// controller, the common one fills the aim slots and reports the target
// under the cursor; "plr_ctrl_debug" runs its commands.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_user.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_body_link.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_controllers.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_cursor_target.h"
#include "engine/player/plr_fireable.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_pain_effects.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_player_effects.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Shared ground for the controller tests. The helpers hang properties on an entity one by one, and
// the tests then create a controller, attach it to a parent context and step it with Process by
// hand. What a controller looks up must be on the entity before that step: the input, for
// instance, is appended before Attach, which publishes it.
class PlrControllers : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The event manager is global and may already exist. m_ownEvents records that this fixture
        // created it, so TearDown destroys it in that case alone.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(useRegisterActionBase());
        plrRegisterControllers();
        gsGetPlayerList().Clear();
        sndResetPlayerEffects();
        // "IsMP" lives in the global event manager, and one test switches it on without switching
        // it back. Resetting it here keeps that value out of the next test.
        SetMp(false);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        // The controllers point at entities as their actors, so the fixture drops its references
        // before the base class takes the scene down and before the controller descriptions are
        // unregistered.
        m_controllers.clear();
        ctrlUnregisterDescriptions();
        // This applies only when a test called Input(), which creates the user manager and
        // registers the input actions on its first call.
        if (m_users) {
            cfgResetUserConfigs();
            sslUserMng::Destroy();
            inpUnregisterInputActions();
        }
        EntityTest::TearDown();
        // The event manager goes last, so it still exists while the base class tears its entities
        // down.
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    static void SetMp(bool on)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA::FromBool(on));
    }
    // Starts an entity and gives it a plain state machine, which is where the pain handlers are
    // later bound and looked up. A test that needs another machine class, such as COVER_FSM, has
    // to build its player by hand.
    entENTITY* Player(const char* name)
    {
        entENTITY* owner = StartEntity("entity", name);
        EXPECT_NE(owner, nullptr);
        auto* fsm = new propFSM();
        fsm->SetDesc(m_fsmDesc.Get());
        owner->GetContainer()->AppendPlain(fsm);
        fsm->Attach(owner, propCREATE_CONTEXT());
        return owner;
    }
    // Creates a controller by its registered class name and gives it its actor, but leaves Attach
    // to the test. The returned pointer is borrowed: m_controllers holds the reference until
    // TearDown.
    ctrlBASE* Controller(const char* cls, entENTITY* owner)
    {
        ctrlBASE* controller = ctrlCreateController(cls);
        EXPECT_NE(controller, nullptr) << cls;
        // ASSERT macros need a void function, so helpers that return a value use EXPECT and then
        // leave with null. The caller has to test the result itself.
        if (!controller)
            return nullptr;
        m_controllers.emplace_back(controller);
        controller->SetActor(owner);
        return controller;
    }
    static propFSM* FsmOf(entENTITY* owner) { return dynamic_cast<propFSM*>(propFindFsm(owner->GetContainer())); }
    // Adds a processor that is neither attached nor initialised here. The tests use it as a place
    // to read from: its context, its user record and its aim slots show what a controller
    // published.
    usePROCESSOR* Processor(entENTITY* owner)
    {
        EXPECT_TRUE(useRegisterProcessor());
        auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
        EXPECT_NE(processor, nullptr);
        if (!processor)
            return nullptr;
        processor->SetDesc(m_processorDesc.Get());
        owner->GetContainer()->AppendPlain(processor);
        return processor;
    }
    // A started input over a context of the commands.
    plrINPUT* Input(entENTITY* owner, std::initializer_list<const char*> commands)
    {
        // The user manager is set up once per test, however many inputs are made. The flag also
        // tells TearDown to undo it.
        if (!m_users) {
            sslUserMng::Create();
            cfgResetUserConfigs();
            EXPECT_TRUE(inpRegisterInputActions());
            m_users = true;
        }
        EXPECT_TRUE(plrRegisterInput());
        auto* input = dynamic_cast<plrINPUT*>(propCreateObject(propGetBrand()->FindDesc("plr_input")));
        EXPECT_NE(input, nullptr);
        if (!input)
            return nullptr;
        input->SetDesc(m_inputDesc.Get());
        owner->GetContainer()->AppendPlain(input);
        input->Attach(owner, propCREATE_CONTEXT());
        EXPECT_TRUE(input->Init());
        gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
        // Press() finds a command by the same name in this context, so a test must list here each
        // command it wants to switch.
        for (const char* name : commands)
            context->AddCmd(dsSTRID(name));
        input->SetContext(context);
        return input;
    }
    // A started player camera of an empty description.
    plrCAMERA* Camera(entENTITY* owner)
    {
        auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        EXPECT_NE(camera, nullptr);
        if (!camera)
            return nullptr;
        // The description is read once from an empty section and shared by later cameras of the
        // same test, so no value in it comes from the text.
        if (!m_cameraDesc) {
            m_cameraDesc = dsREF_PTR<plrCAMERA_DESC>(new plrCAMERA_DESC());
            m_cameraDesc->ReadParams(
                psLOADER::Get()->ParseText(dsSTRING("c {\n}\n"), "x", "", "mem").GetSectionDef("c"), "t");
        }
        camera->SetDesc(m_cameraDesc.Get());
        owner->GetContainer()->AppendPlain(camera);
        camera->Attach(owner, propCREATE_CONTEXT());
        EXPECT_TRUE(camera->Init());
        return camera;
    }
    // The command's state: switched on this frame, held on, or off.
    enum class KEY { JUST_ON, HELD, OFF };
    // Writes the command's value and state directly, in place of a real input device. The test
    // moves the key from one state to the next itself. A missing command ends this function but
    // not the calling test, because ASSERT returns from the function it stands in.
    static void Press(plrINPUT* input, const char* name, KEY key)
    {
        gsiCOMMAND* command = input->GetContext()->GetCmd(dsSTRID(name));
        ASSERT_NE(command, nullptr) << name;
        command->value = key == KEY::OFF ? 0.0f : 1.0f;
        // JUST_ON and HELD both carry gsiCMD_ON and the value 1. The extra gsiCMD_JUST_ON bit is
        // all that separates the first frame of a press from the following ones.
        command->state = key == KEY::JUST_ON ? (gsiCMD_ON | gsiCMD_JUST_ON) : key == KEY::HELD ? gsiCMD_ON : 0u;
    }

    // The helpers hand the descriptions over as bare pointers. These references keep them alive
    // through the whole test, including TearDown, because members are destroyed after it.
    dsREF_PTR<propFSM_DESC> m_fsmDesc{new propFSM_DESC()};
    dsREF_PTR<usePROCESSOR_DESC> m_processorDesc{new usePROCESSOR_DESC()};
    dsREF_PTR<plrINPUT_DESC> m_inputDesc{new plrINPUT_DESC()};
    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    std::vector<dsREF_PTR<ctrlBASE>> m_controllers;
    bool m_ownEvents = false;
    bool m_users = false;
};

TEST_F(PlrControllers, TheFiveClassesAreRegisteredUnderThePlainController)
{
    BRAND_KIND* brand = ctrlGetControllerBrand();
    for (const char* name :
         {"plr_ctrl_common_simple", "plr_ctrl_common", "plr_ctrl_debug", "plr_ctrl_wpn_list", "plr_ctrl_listener"}) {
        const BRAND_ENTRY* entry = brand->FindDesc(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_STREQ(entry->parent->name.CStr(), "ctrl_plain") << name;
    }
    const BRAND_ENTRY* common = brand->FindDesc("plr_ctrl_common");
    // SetUp made the first registration, so this is a repeat. Comparing entry pointers shows that
    // the existing entry stays in place, which a comparison by name would not.
    plrRegisterControllers();
    EXPECT_EQ(brand->FindDesc("plr_ctrl_common"), common) << "a second run keeps the first";
}

TEST_F(PlrControllers, TheCommonControllerBindsThePainHandlersUntilItDetaches)
{
    entENTITY* player = Player("player_1");
    ctrlBASE* common = Controller("plr_ctrl_common", player);
    ASSERT_NE(common, nullptr);
    ctrlCONTEXT parent;
    ASSERT_TRUE(common->Attach(&parent));
    // Just the one bit is tested, because the instance may carry other flags as well.
    EXPECT_NE(player->GetInstance()->GetFlags() & 0x1000u, 0u);
    propFSM* fsm = FsmOf(player);
    EXPECT_TRUE(fsm->HasHandler(dsSTRID("cb_dmg_modifier")));
    EXPECT_TRUE(fsm->HasHandler(dsSTRID("cb_health_changed")));
    EXPECT_TRUE(fsm->HasHandler(dsSTRID("bfsm__dmg_applied")));
    common->Detach();
    EXPECT_FALSE(fsm->HasHandler(dsSTRID("cb_health_changed")));

    // A multiplayer level: no cover scaling, the other two still.
    SetMp(true);
    // The flag is set before this Attach because the handlers are bound there. A fresh player is
    // used so that no handler from the first half can be mistaken for one bound now.
    entENTITY* other = Player("player_2");
    ctrlBASE* mp = Controller("plr_ctrl_common", other);
    ASSERT_TRUE(mp->Attach(&parent));
    EXPECT_FALSE(FsmOf(other)->HasHandler(dsSTRID("cb_dmg_modifier")));
    EXPECT_TRUE(FsmOf(other)->HasHandler(dsSTRID("cb_health_changed")));
    EXPECT_TRUE(FsmOf(other)->HasHandler(dsSTRID("bfsm__dmg_applied")));
    mp->Detach();
}

TEST_F(PlrControllers, TheCommonControllerPublishesThePlayersCameraUntilItDetaches)
{
    ASSERT_TRUE(useRegisterProcessor());
    ASSERT_TRUE(plrRegisterCamera());
    // The camera list is global, so the test empties it before use and again at the end.
    gsClearCameras();
    gsGetCamera(gsAddCamera());
    entENTITY* player = Player("player_1");
    auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
    ASSERT_NE(processor, nullptr);
    dsREF_PTR<usePROCESSOR_DESC> processorDesc(new usePROCESSOR_DESC());
    processor->SetDesc(processorDesc.Get());
    player->GetContainer()->AppendPlain(processor);
    // The camera must be on the player before the controller attaches, since the lookups below
    // follow directly after Attach with no Process between them.
    plrCAMERA* camera = Camera(player);
    ASSERT_NE(camera, nullptr);

    ctrlBASE* common = Controller("plr_ctrl_common", player);
    ctrlCONTEXT parent;
    ASSERT_TRUE(common->Attach(&parent));
    ctrlCONTEXT& context = processor->GetContext();
    EXPECT_EQ(context.Lookup(gPlrKeyCamera), camera);
    // The base class has its own key and is compared after a cast. A base pointer can differ in
    // address from the full object's pointer, so the two entries are not interchangeable.
    EXPECT_EQ(context.Lookup(gPlrKeyCameraBase), static_cast<plrCAMERA_BASE*>(camera));
    EXPECT_EQ(context.Lookup(gCtrlKeyCamera), camera->GetRenderCamera());
    common->Detach();
    EXPECT_EQ(context.Lookup(gPlrKeyCamera), nullptr);
    gsClearCameras();
}

// A machine that reports "hideout" while `inCover`.
class COVER_FSM : public propFSM {
public:
    void ReportFlagsAndTarget(STRID_FLAGS& flags, void* /*target*/) override
    {
        if (inCover)
            flags.Set(uint32_t(fsmNameIndex(dsSTRID("hideout"))));
    }
    bool inCover = true;
};

TEST_F(PlrControllers, AHitInCoverIsScaledByThePlayersCoverUser)
{
    ASSERT_TRUE(useRegisterProcessor());
    entENTITY* player = StartEntity("entity", "player_1");
    // Built by hand because Player() would give the entity a plain propFSM, which has no inCover
    // switch.
    ASSERT_NE(player, nullptr);
    auto* fsm = new COVER_FSM();
    fsm->SetDesc(m_fsmDesc.Get());
    player->GetContainer()->AppendPlain(fsm);
    fsm->Attach(player, propCREATE_CONTEXT());
    auto* processor = dynamic_cast<usePROCESSOR*>(propCreateObject(propGetBrand()->FindDesc("use_processor")));
    ASSERT_NE(processor, nullptr);
    dsREF_PTR<usePROCESSOR_DESC> processorDesc(new usePROCESSOR_DESC());
    processor->SetDesc(processorDesc.Get());
    player->GetContainer()->AppendPlain(processor);
    // Links the processor to the machine by hand, so that the flags the machine reports can reach
    // it.
    processor->GetUser().fsm = fsm;

    plrDMG_SENS_TABLE table;
    table.Push(plrDMG_SENS{dsSTRID("default"), 0.5f, 0.5f, 0.5f});
    plrPAIN_EFFECTS effects;
    // The pain effects are bound directly, without a plr_ctrl_common, so the test controls the
    // table and the lifetime of the binding.
    effects.Bind(player, fsm, &table, false);
    // Cover facing +z with protection 0.5: a hit travelling along +z takes
    // 0.5 × 0.5 + 0.5 of its amount.
    auto* edge = new hoCANDIDATE();
    edge->protection = 0.5f;
    dsREF_PTR<hoUSER> cover = hoHIDEOUT_SYS::GetCoverUser(edge, player);
    // Takes one hit of 10 and returns what is left of it. PreUpdate comes first so that the
    // machine's flags are asked afresh after a change of inCover. The damage is rebuilt for each
    // call because the handler changes hit.amount in place through the record.
    const auto amountAfterHit = [&]() {
        processor->PreUpdate();
        dmgDAMAGE hit(nullptr, 10.0f);
        hit.params.direction = {0.0f, 0.0f, 1.0f};
        plrDMG_MODIFIER record{&hit, 0};
        fsm->Notify(dsSTRID("cb_dmg_modifier"), &record);
        return hit.amount;
    };
    // Scaling needs three things together: a cover user, its ready mark and the machine's
    // "hideout" flag. Each case that expects 10 takes one of them away. With all three the amount
    // is 10 × (0.5 × 0.5 + 0.5) = 7.5. The halves in the table change nothing outside cover.
    EXPECT_EQ(amountAfterHit(), 10.0f) << "the cover user is not ready yet";
    cover->SetReady(true);
    EXPECT_NEAR(amountAfterHit(), 7.5f, 1e-5f);
    fsm->inCover = false;
    EXPECT_EQ(amountAfterHit(), 10.0f) << "the machine reports no cover";
    fsm->inCover = true;
    // Dropping this reference is enough to end the cover use, so nothing on the player's side may
    // keep the cover user alive.
    cover = dsREF_PTR<hoUSER>();
    EXPECT_EQ(amountAfterHit(), 10.0f) << "no cover user";
    // Unbinds while the table, the machine and the effects still exist, since the handlers were
    // bound with pointers to them.
    effects.Unbind();
}

TEST_F(PlrControllers, TheListenerFollowsThePlayerOfItsIndex)
{
    entENTITY* first = Player("player_1");
    entENTITY* second = Player("player_2");
    // The order of adding gives the index: "player_1" gets 0 and "player_2" gets 1, so the second
    // player's position must land in listener[1].
    gsGetPlayerList().AddEntity(first, sslOBJ_REF(), true);
    gsGetPlayerList().AddEntity(second, sslOBJ_REF(), true);
    second->GetInstance()->SetPosition({3.0f, 4.0f, 5.0f});
    ctrlBASE* listener = Controller("plr_ctrl_listener", second);
    ASSERT_NE(listener, nullptr);
    ctrlCONTEXT parent;
    ASSERT_TRUE(listener->Attach(&parent));
    listener->Process();
    EXPECT_EQ(sndGetPlayerEffects().listener[1][0], 3.0f);
    EXPECT_EQ(sndGetPlayerEffects().listener[1][2], 5.0f);
    // Slot 0 was reset in SetUp and must stay untouched. A controller that ignored its player's
    // index would have written 3 here.
    EXPECT_EQ(sndGetPlayerEffects().listener[0][0], 0.0f);
    listener->Detach();
}

// Queries that answer when the test says so.
struct QUERY_LOG {
    // The log is kept outside the fake because the targeting owns the fake and destroys it. The
    // counts stay readable for as long as the test's own log lives.
    int rays = 0;
    int shapes = 0;
    int resets = 0;
    m3dV from{0.0f, 0.0f, 0.0f};
    m3dV to{0.0f, 0.0f, 0.0f};
    float tolerance = 0.0f;
};

// A query is -1 when idle, 0 when asked and 1 when answered. Submitting sets 0 and Reset sets -1,
// but nothing in the fake ever sets 1: the test writes that itself, and so decides on which step
// an answer arrives.
class FAKE_QUERIES : public plrTARGET_QUERIES {
public:
    explicit FAKE_QUERIES(QUERY_LOG& log) : m_log(log) {}
    void SubmitRay(const m3dV& from, const m3dV& to, float tolerance) override
    {
        rayState = 0;
        ++m_log.rays;
        m_log.from = from;
        m_log.to = to;
        m_log.tolerance = tolerance;
    }
    void SubmitShape(const m3dV& /*from*/, const m3dV& /*at*/) override
    {
        shapeState = 0;
        ++m_log.shapes;
    }
    int32_t RayState() const override { return rayState; }
    int32_t ShapeState() const override { return shapeState; }
    bool RayHit(m3dV& point) const override
    {
        // The point is written even for a miss, so the return value alone says whether it counts.
        point = {0.0f, 0.0f, 5.0f};
        return rayHit;
    }
    entENTITY* ShapeEntity() const override { return entity; }
    void Reset() override
    {
        // Reset touches the two states only. rayHit and entity keep their last values, and a test
        // sets them again before each answer.
        rayState = shapeState = -1;
        ++m_log.resets;
    }

    int32_t rayState = -1;
    int32_t shapeState = -1;
    bool rayHit = false;
    entENTITY* entity = nullptr;

private:
    QUERY_LOG& m_log;
};

TEST_F(PlrControllers, TheCursorTargetIsReportedOnceUntilItChangesOrTheMinizoomEnds)
{
    plrRegisterFireable();
    entENTITY* target = StartEntity("entity", "crate");
    ASSERT_NE(target, nullptr);
    // The health property is what makes "crate" a valid target. "wall" goes without one, so that a
    // hit on it counts as no target.
    dsREF_PTR<plrFIREABLE_DESC> healthDesc(new plrFIREABLE_DESC());
    auto* health = new plrFIREABLE();
    health->SetDesc(healthDesc.Get());
    target->GetContainer()->AppendPlain(health);
    health->Attach(target, propCREATE_CONTEXT());
    entENTITY* wall = StartEntity("entity", "wall");
    ASSERT_NE(wall, nullptr);

    QUERY_LOG log;
    plrCURSOR_TARGETING targeting;
    targeting.SetQueries(std::make_unique<FAKE_QUERIES>(log));
    // The targeting owns the fake, and this reference is borrowed. It ends with
    // SetQueries(nullptr) near the end of the test and must not be used after that.
    auto& queries = *static_cast<FAKE_QUERIES*>(targeting.GetQueries());
    const m3dV from{0.0f, 1.0f, 0.0f};
    const m3dV to{0.0f, 1.0f, 100.0f};
    // One look at the entity: the ray, its answer, the shape, its answer.
    const auto lookAt = [&](entENTITY* entity, bool hit) {
        targeting.Step(nullptr, true, from, to);
        queries.rayState = 1;
        queries.rayHit = hit;
        targeting.Step(nullptr, true, from, to);
        queries.shapeState = 1;
        queries.entity = entity;
        targeting.Step(nullptr, true, from, to);
    };

    targeting.Step(nullptr, true, from, to);
    EXPECT_EQ(log.rays, 1) << "an idle ray is asked";
    EXPECT_EQ(log.tolerance, plrTARGET_RAY_TOLERANCE);
    EXPECT_EQ(log.to.z, 100.0f);
    targeting.Step(nullptr, true, from, to);
    EXPECT_EQ(log.rays, 1) << "an asked ray is not asked again";

    // One look and the state expected after it. The reports field is the running total since the
    // start of the test, not the number added by this case.
    struct CASE {
        entENTITY* entity;
        bool rayHit;
        entENTITY* target;
        int reports;
    };
    const CASE cases[] = {
        {target, true, target, 1},                                // the target found
        {target, true, target, 1},                                // the same again: no second call
        {wall, true, nullptr, 2},                                 // no health property: no target
        {wall, true, nullptr, 2},                                 // none again: nothing
        {target, true, target, 3}, {target, false, nullptr, 4},   // the ray missed: no target
    };
    // Case 0 is played by hand because its ray was already asked by the steps above. The loop
    // below therefore starts at 1.
    queries.rayState = 1;
    queries.rayHit = true;
    targeting.Step(nullptr, true, from, to);
    queries.shapeState = 1;
    queries.entity = target;
    targeting.Step(nullptr, true, from, to);
    ASSERT_EQ(targeting.CountReports(), 1);
    // The total grows only when the held target changes: 1 for the crate, still 1 for the crate
    // again, 2 for the wall, still 2, 3 for the crate, and 4 for the missed ray.
    for (size_t i = 1; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const CASE& c = cases[i];
        if (c.rayHit) {
            lookAt(c.entity, true);
        } else {
            // A missed ray gets no shape answer here, so the target has to be dropped on the ray's
            // answer alone. The same step asks the next ray, which leaves the state at 0 rather
            // than -1.
            targeting.Step(nullptr, true, from, to);
            queries.rayState = 1;
            queries.rayHit = false;
            targeting.Step(nullptr, true, from, to);
            EXPECT_EQ(queries.rayState, 0) << "a miss asks the ray again";
        }
        EXPECT_EQ(targeting.GetTarget(), c.target) << "case " << i;
        EXPECT_EQ(targeting.CountReports(), c.reports) << "case " << i;
    }

    // Leaving the minizoom: no target, reported once, and both queries idle.
    lookAt(target, true);
    ASSERT_EQ(targeting.GetTarget(), target);
    const int reports = targeting.CountReports();
    const int rays = log.rays;
    // Two steps outside the minizoom, but one more report: the first clears the target, and the
    // second finds nothing left to change.
    targeting.Step(nullptr, false, from, to);
    targeting.Step(nullptr, false, from, to);
    EXPECT_EQ(targeting.GetTarget(), nullptr);
    EXPECT_EQ(targeting.CountReports(), reports + 1);
    EXPECT_EQ(queries.rayState, -1);
    EXPECT_EQ(queries.shapeState, -1);
    EXPECT_EQ(log.rays, rays) << "no query asked outside the minizoom";

    // Without queries nothing is asked and no target is held.
    lookAt(target, true);
    targeting.SetQueries(nullptr);
    targeting.Step(nullptr, true, from, to);
    EXPECT_EQ(targeting.GetTarget(), nullptr);
}

TEST_F(PlrControllers, TheCursorTargetReachesThePlayersScriptFunction)
{
    plrRegisterFireable();
    // The script counts its calls and stores whether the last target was non-null. Reading these
    // two variables back is how the test sees calls that leave no other trace.
    Derive("aiming_player", "entity",
           "#ssl_begin\nvar colourings : int\nvar onTarget : bool\n"
           "func OnCursorColorizeTarget(target : object)\n"
           "  colourings := colourings + 1\n  onTarget := target != null\nend\n#ssl_end\n");
    entENTITY* player = StartEntity("aiming_player", "player_1");
    ASSERT_NE(player, nullptr);
    entENTITY* target = StartEntity("entity", "crate");
    ASSERT_NE(target, nullptr);
    dsREF_PTR<plrFIREABLE_DESC> healthDesc(new plrFIREABLE_DESC());
    auto* health = new plrFIREABLE();
    health->SetDesc(healthDesc.Get());
    target->GetContainer()->AppendPlain(health);
    health->Attach(target, propCREATE_CONTEXT());
    const auto var = [player](const char* name) {
        dsDATA value;
        EXPECT_TRUE(player->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk()) << name;
        return value;
    };

    plrCURSOR_TARGETING targeting;
    // Report is called directly, so no queries or steps are needed. The calls run crate, crate,
    // null and the count goes 1, 1, 2: the repeated crate does not reach the script.
    targeting.Report(player, target);
    EXPECT_EQ(var("colourings").AsInt(), 1);
    EXPECT_TRUE(var("onTarget").AsBool());
    targeting.Report(player, target);
    EXPECT_EQ(var("colourings").AsInt(), 1) << "the same target again";
    targeting.Report(player, nullptr);
    EXPECT_EQ(var("colourings").AsInt(), 2);
    EXPECT_FALSE(var("onTarget").AsBool());
}

TEST_F(PlrControllers, TheCommonControllersPublishTheInputAndFillTheAimSlots)
{
    entENTITY* player = Player("player_1");
    usePROCESSOR* processor = Processor(player);
    ASSERT_NE(processor, nullptr);
    plrINPUT* input = Input(player, {"use"});
    ASSERT_NE(input, nullptr);
    ASSERT_NE(input->GetActionList(), nullptr);
    ctrlCONTEXT& context = processor->GetContext();

    ctrlBASE* simple = Controller("plr_ctrl_common_simple", player);
    ctrlCONTEXT parent;
    ASSERT_TRUE(simple->Attach(&parent));
    EXPECT_EQ(context.Lookup(gCtrlKeyInputCtrl), input->GetActionList());
    EXPECT_EQ(context.Lookup(gPlrKeyInput), input);
    // The same action list is published twice, under a context key and in the processor's user
    // record. Detach has to clear both, or one of them would keep pointing at it.
    EXPECT_EQ(processor->GetUser().inputTable, input->GetActionList());
    simple->Detach();
    EXPECT_EQ(context.Lookup(gCtrlKeyInputCtrl), nullptr);
    EXPECT_EQ(processor->GetUser().inputTable, nullptr);

    // The simple controller is detached before this one is attached because both publish under the
    // same input key, and a leftover entry would hide a missing one.
    ctrlBASE* base = Controller("plr_ctrl_common", player);
    auto* common = dynamic_cast<plrCTRL_COMMON*>(base);
    ASSERT_NE(common, nullptr);
    ASSERT_TRUE(common->Attach(&parent));
    EXPECT_EQ(context.Lookup(gCtrlKeyInputCtrl), input->GetActionList());
    EXPECT_EQ(processor->GetAimSlots().inputCtrl, input->GetActionList());
    EXPECT_NE(common->GetTargeting().GetQueries(), nullptr) << "queries for the player's instance";

    struct CASE {
        m3dV point;
        m3dV direction;
    };
    // The expected direction is the aim point scaled to length 1: (3, 0, 4) has length 5 and gives
    // (0.6, 0, 0.8). A zero point has no direction, and the result is then +z.
    const CASE cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 1.0f}},
        {{3.0f, 0.0f, 4.0f}, {0.6f, 0.0f, 0.8f}},
    };
    // The player stands away from the origin on purpose. If its position were mixed into the aim
    // point, x would come out 1 too high in each case.
    player->GetInstance()->SetPosition({1.0f, 2.0f, 3.0f});
    for (const CASE& c : cases) {
        input->SetAimPoint(c.point);
        common->Process();
        const m3dV& direction = processor->GetAimSlots().aimDirection;
        EXPECT_NEAR(direction.x, c.direction.x, 1e-6f);
        EXPECT_NEAR(direction.z, c.direction.z, 1e-6f);
        EXPECT_EQ(processor->GetAimSlots().aimPoint.x, c.point.x) << "no camera: the point as it is";
        EXPECT_EQ(processor->GetAimSlots().bodyDirection.z, 1.0f);
    }
    common->Detach();
    EXPECT_EQ(context.Lookup(gCtrlKeyInputCtrl), nullptr);
    EXPECT_EQ(processor->GetAimSlots().inputCtrl, nullptr);
}

TEST_F(PlrControllers, TheCommonControllerTargetsAlongTheViewOnlyInTheMinizoom)
{
    ASSERT_TRUE(plrRegisterCamera());
    gsClearCameras();
    gsGetCamera(gsAddCamera());
    entENTITY* player = Player("player_1");
    usePROCESSOR* processor = Processor(player);
    ASSERT_NE(processor, nullptr);
    plrINPUT* input = Input(player, {"use"});
    ASSERT_NE(input, nullptr);
    // The ray's length is 100 times this factor, so 0.5 gives a ray of 50.
    input->SetAimRangeFactor(0.5f);
    plrCAMERA* camera = Camera(player);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->GetRenderCamera(), nullptr);

    auto* common = dynamic_cast<plrCTRL_COMMON*>(Controller("plr_ctrl_common", player));
    ASSERT_NE(common, nullptr);
    ctrlCONTEXT parent;
    ASSERT_TRUE(common->Attach(&parent));
    QUERY_LOG log;
    // Attach makes queries of its own for the player's instance, so the fake has to be put in
    // after it.
    common->GetTargeting().SetQueries(std::make_unique<FAKE_QUERIES>(log));
    // The view at (1, 2, 3) along +x, the camera 2 behind its pivot.
    camera->GetRenderCamera()->SetAxes({1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f});
    // The ray starts at the pivot, not at the camera: x = 1 + 2 = 3. It ends 50 further along +x,
    // at 53. Things between the camera and the pivot are therefore not on the ray.
    camera->GetRig().distance = 2.0f;

    common->Process();
    EXPECT_EQ(log.rays, 0) << "no minizoom: nothing asked";
    // Outside the minizoom the queries are reset even though none was asked.
    EXPECT_EQ(log.resets, 1);
    // The flag is set straight in the processor's context, so no state machine has to report the
    // minizoom.
    processor->GetContext().GetEffectiveFlags().Set(uint32_t(fsmNameIndex(dsSTRID("minizoom"))));
    common->Process();
    ASSERT_EQ(log.rays, 1);
    EXPECT_NEAR(log.from.x, 3.0f, 1e-5f);
    EXPECT_NEAR(log.from.y, 2.0f, 1e-5f);
    EXPECT_NEAR(log.from.z, 3.0f, 1e-5f);
    EXPECT_NEAR(log.to.x, 53.0f, 1e-4f) << "100 times the aim range factor";
    EXPECT_NEAR(log.to.z, 3.0f, 1e-5f);
    EXPECT_NEAR(processor->GetAimSlots().cameraForward.x, 1.0f, 1e-6f);
    common->Detach();
    gsClearCameras();
}

// Records the look directions the player's controls give its body.
struct LOOKING_BODY : plrBODY_LINK {
    bool CanMove(iaIACTOR*, const m3dV&) override { return true; }
    void SetBodyFlags(iaIACTOR*, uint32_t) override {}
    void SetLookDirection(iaIACTOR* owner, const m3dV& direction) override
    {
        looks.push_back(direction);
        lookers.push_back(owner);
    }
    std::vector<m3dV> looks;
    std::vector<iaIACTOR*> lookers;
};

TEST_F(PlrControllers, TheCommonControllerGivesTheBodyItsCamerasViewAsTheLook)
{
    ASSERT_TRUE(plrRegisterCamera());
    gsClearCameras();
    gsGetCamera(gsAddCamera());
    entENTITY* player = Player("player_1");
    ASSERT_NE(Processor(player), nullptr);
    auto* common = dynamic_cast<plrCTRL_COMMON*>(Controller("plr_ctrl_common", player));
    ASSERT_NE(common, nullptr);
    ctrlCONTEXT parent;
    ASSERT_TRUE(common->Attach(&parent));
    LOOKING_BODY body;
    // The link is global and body is a local object, so the previous link is kept here to be put
    // back afterwards.
    plrBODY_LINK* kept = plrGetBodyLink();
    plrSetBodyLink(&body);
    common->Process();
    EXPECT_TRUE(body.looks.empty()) << "no camera: no look";

    // The camera is added after Attach, so the second Process has to find it without the
    // controller being attached again.
    plrCAMERA* camera = Camera(player);
    ASSERT_NE(camera, nullptr);
    // The view turned a quarter about up: the look along x.
    camera->GetRig().rotation.SetAxisAngleDeg(90.0f, m3dV{0.0f, 1.0f, 0.0f});
    common->Process();
    // Put back ahead of the ASSERT below, which could leave the test while the global link still
    // pointed at a local object.
    plrSetBodyLink(kept);
    ASSERT_EQ(body.looks.size(), 1u);
    EXPECT_EQ(body.lookers[0], player);
    m3dMATR view;
    camera->GetViewMatrix(view);
    // The first check accepts either sign, since a quarter turn about up takes +z to one end of
    // the x axis. The next two settle the sign against the third row of the camera's view matrix.
    EXPECT_NEAR(std::fabs(body.looks[0].x), 1.0f, 1e-5f);
    EXPECT_NEAR(body.looks[0].x, view.m[2][0], 1e-5f);
    EXPECT_NEAR(body.looks[0].z, view.m[2][2], 1e-5f);
    common->Detach();
    gsClearCameras();
}

TEST_F(PlrControllers, TheDebugControllerRunsItsCommandsOnTheFrameTheySwitchOn)
{
    plrRegisterFireable();
    entENTITY* player = Player("player_1");
    plrINPUT* input = Input(player, {"dbg_god_mode", "dbg_unlimited_ammo", "dbg_wpn_change", "dbg_switch_path_hint"});
    ASSERT_NE(input, nullptr);
    dsREF_PTR<plrFIREABLE_DESC> healthDesc(new plrFIREABLE_DESC());
    healthDesc->baseHealth = 100.0f;
    auto* health = new plrFIREABLE();
    health->SetDesc(healthDesc.Get());
    player->GetContainer()->AppendPlain(health);
    health->Attach(player, propCREATE_CONTEXT());
    ASSERT_TRUE(health->Init());

    auto* debug = dynamic_cast<plrCTRL_DEBUG*>(Controller("plr_ctrl_debug", player));
    ASSERT_NE(debug, nullptr);
    ctrlCONTEXT parent;
    ASSERT_TRUE(debug->Attach(&parent));

    Press(input, "dbg_god_mode", KEY::JUST_ON);
    debug->Process();
    EXPECT_TRUE(health->IsInvulnerable());
    // The command turns the mode over, so acting again on a held key would switch it off. Staying
    // invulnerable shows that the first frame alone counts.
    Press(input, "dbg_god_mode", KEY::HELD);
    debug->Process();
    EXPECT_TRUE(health->IsInvulnerable()) << "held on: nothing more";
    Press(input, "dbg_god_mode", KEY::OFF);
    debug->Process();
    EXPECT_TRUE(health->IsInvulnerable());

    // Dead: revived first, then god mode turned over.
    health->SetInvulnerable(false);
    health->Die();
    ASSERT_TRUE(health->IsDead());
    Press(input, "dbg_god_mode", KEY::JUST_ON);
    debug->Process();
    EXPECT_FALSE(health->IsDead());
    EXPECT_TRUE(health->IsInvulnerable());
    // Released here so that the Process calls below do not turn god mode over again.
    Press(input, "dbg_god_mode", KEY::OFF);

    Press(input, "dbg_unlimited_ammo", KEY::JUST_ON);
    debug->Process();
    EXPECT_TRUE(debug->IsUnlimitedAmmo());
    Press(input, "dbg_unlimited_ammo", KEY::HELD);
    debug->Process();
    EXPECT_TRUE(debug->IsUnlimitedAmmo());
    // Goes from held to just-on with no OFF between. The just-on bit is what triggers the command,
    // so the flag turns back to false.
    Press(input, "dbg_unlimited_ammo", KEY::JUST_ON);
    debug->Process();
    EXPECT_FALSE(debug->IsUnlimitedAmmo());
    // The scene's "path_hint" hidden, then shown again.
    objINSTANCE* hint = NewInstance("path_hint");
    // Makes sure the scene finds this very instance under the name, since otherwise the flag
    // checks below could be watching the wrong object.
    ASSERT_EQ(m_scene->FindInstance("path_hint"), hint);
    Press(input, "dbg_switch_path_hint", KEY::JUST_ON);
    debug->Process();
    EXPECT_NE(hint->GetFlags() & objINST_DISABLED, 0u);
    Press(input, "dbg_switch_path_hint", KEY::HELD);
    debug->Process();
    EXPECT_NE(hint->GetFlags() & objINST_DISABLED, 0u);
    Press(input, "dbg_switch_path_hint", KEY::JUST_ON);
    debug->Process();
    EXPECT_EQ(hint->GetFlags() & objINST_DISABLED, 0u);
    // Without a weapon list the weapon change does nothing.
    Press(input, "dbg_wpn_change", KEY::JUST_ON);
    // No result is checked here: the step passes if Process gets through with no weapon list to
    // act on.
    debug->Process();
    debug->Detach();
}

// The world's targeting queries against unit cubes: the player's over z
// 0..1, a crate with health over z 5..6, the ray from z -1 along +z.
class PlrControllersWorld : public PlrControllers {
protected:
    physSYSTEM m_physics;   // the shape kit of the cubes' collision, outliving the entities
};

TEST_F(PlrControllersWorld, TheWorldQueriesPassThePlayerAndFindTheEntityAtTheRaysHit)
{
    ASSERT_TRUE(phystest::BuildGrid(*m_scene));
    m_solid = phystest::CubeTemplate(*m_scene, {{0.0f, 0.0f, 0.0f}});
    // The template gets its collision mesh before any entity is started, so that the player and
    // the crate both have a cube that a ray can hit.
    m_solid->collisionMeshes.Push(new cdtMESH());
    entENTITY* player = StartEntity("entity", "player_1");
    entENTITY* crate = StartEntity("entity", "crate");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(crate, nullptr);
    crate->GetInstance()->SetPosition({0.0f, 0.0f, 5.0f});
    // The crate was moved after it was started, so the grid is refreshed to list it at its new
    // place before any ray is cast.
    m_scene->RefreshInstanceGrid();

    // The collision world is a global pointer to a local object here, so the previous one is kept
    // and put back before this one goes out of scope.
    cdtWORLD* previous = cdtGetWorld();
    cdtDELAY_WORLD world{nullptr};
    cdtSetWorld(&world);
    // Declared after the world, so the queries are destroyed before it. The instance passed in is
    // the one the ray has to ignore.
    std::unique_ptr<plrTARGET_QUERIES> queries = plrMakeWorldTargetQueries(player->GetInstance());
    EXPECT_EQ(queries->RayState(), -1);
    // From (0.5, 0.5, -1) along +z the ray first runs through the player's cube at z 0 to 1. The
    // expected hit at z = 5 is the near face of the crate behind it.
    const m3dV from{0.5f, 0.5f, -1.0f};
    queries->SubmitRay(from, {0.5f, 0.5f, 20.0f}, plrTARGET_RAY_TOLERANCE);
    EXPECT_EQ(queries->RayState(), 1) << "the first question is answered at once";
    m3dV hit;
    ASSERT_TRUE(queries->RayHit(hit));
    EXPECT_NEAR(hit.z, 5.0f, 1e-3f) << "the player's own cube is passed";
    queries->SubmitShape(from, hit);
    EXPECT_EQ(queries->ShapeState(), 1);
    EXPECT_EQ(queries->ShapeEntity(), crate);

    // Beside the crate: the ray misses. A later question waits for the
    // world's deferred jobs, the answer before it kept meanwhile.
    queries->SubmitRay({3.0f, 0.5f, -1.0f}, {3.0f, 0.5f, 20.0f}, plrTARGET_RAY_TOLERANCE);
    EXPECT_EQ(queries->RayState(), 0);
    world.RunDeferred();
    world.CollectDeferred();
    EXPECT_EQ(queries->RayState(), 1);
    EXPECT_FALSE(queries->RayHit(hit));
    cdtSetWorld(previous);
    // Without a world a question is answered at once.
    queries->SubmitRay(from, {0.5f, 0.5f, 20.0f}, plrTARGET_RAY_TOLERANCE);
    EXPECT_EQ(queries->RayState(), 1);
    EXPECT_TRUE(queries->RayHit(hit));
    // Besides setting both states to idle, Reset here must forget the entity it found, so that no
    // old answer can be read afterwards.
    queries->Reset();
    EXPECT_EQ(queries->RayState(), -1);
    EXPECT_EQ(queries->ShapeState(), -1);
    EXPECT_EQ(queries->ShapeEntity(), nullptr);
}

}   // namespace
