// The gravity link's conductor: its state table, the target states' timer,
// update condition and deferred ray, their answer to "gvl__request_tgt",
// the autoselect flags of a lost target, the conditions without a weapon
// and the obstacle rule of the forced push.
#include <gtest/gtest.h>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/wpn_clip.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "game/gravlink/gvl_conditions.h"
#include "game/gravlink/gvl_conductor.h"
#include "game/gravlink/gvl_operators.h"
#include "game/gravlink/wpn_gravlink.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/ai/ai_game_info_support.h"

namespace {

// The names are compared index by index, so a state that is added, dropped or registered in
// another order fails here.
TEST(GvlConductorTable, ItListsTheComposerAndTheFiveGravityLinkStates)
{
    const std::vector<dsSTRID> kinds = gvlGetConductorRegistry().KindNames();
    const char* expected[] = {"composer_state",
                              "gvl_target_update_state",
                              "gvl_target_update_wln_state",
                              "gvl_target_update_wln_ho_state",
                              "gvl_shooting_state",
                              "gvl_shooting_state_plr"};
    // An assertion rather than an expectation: with more names than expected, the loop below would
    // read past the end of the array.
    ASSERT_EQ(kinds.size(), std::size(expected));
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_STREQ(kinds[i].GetStr(), expected[i]);
    // A description copy carries the two keys.
    psLOADER loader;
    gvlTARGET_STATE_DESC desc;
    desc.Load(loader.ParseText(dsSTRING("queryTimer = 0.5\nupdateCond { condition = \"a & b\" }\n"), "x", "", "mem"),
              "test");
    gvlTARGET_STATE_DESC copy;
    gvlTARGET_STATE_DESC::Copy(desc, copy);
    EXPECT_FLOAT_EQ(copy.queryTimer, 0.5f);
    EXPECT_FALSE(copy.updateCond.IsEmpty());
}

// The fixture gives a player a gravity link and offers both through a controller context. Tests
// then either run a real target state against the weapon or subscribe to its events and answer in
// the state's place.
class GvlTargetState : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        // Must succeed before the "gravlink" description is looked up, since the lookup's result
        // is dereferenced directly below; a failed assertion leaves SetUp at once.
        ASSERT_TRUE(wpnRegisterGravlink());
        m_player = Make("entity", "player");
        ASSERT_NE(m_player, nullptr);
        m_weapon = new wpnGRAVLINK();
        m_weapon->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get()));
        m_weapon->Attach(m_player, propCREATE_CONTEXT{});
        m_player->GetContainer()->AppendPlain(m_weapon);
        m_context.SetValue(gCtrlKeyEntUsable, m_player);
        m_context.SetValue(gCtrlKeyCamera, &m_camera);
    }
    void TearDown() override
    {
        // The state goes first, while the weapon, context and description it was set up with still
        // exist.
        m_state.reset();
        // The global world pointer may refer to m_world, a member that dies with the fixture, so
        // it is cleared before the next test.
        cdtSetWorld(nullptr);
        delete m_player;
        EntityTest::TearDown();
    }
    // Takes a state through its whole start: description parsed from the keys, then init, context
    // and Enter. The description is a member because the state is initialised with its address.
    void Start(const char* keys)
    {
        m_desc.Load(m_loader.ParseText(dsSTRING(keys), "x", "", "mem"), "test");
        m_state = std::make_unique<gvlTARGET_STATE>();
        m_state->InitFromDesc(&m_desc, &gvlGetConductorRegistry());
        fsmCONDUCTOR_CONTEXT record{&m_context};
        m_state->BindContext(&record);
        m_state->Enter();
    }
    // Plays the part of the world's frame: queued rays are run first, then their results are
    // collected, which is when a waiting query changes from status 0 to 1.
    void Frame()
    {
        m_world.RunDeferred();
        m_world.CollectDeferred();
    }
    // The question is an event whose data is the address of a pointer. A subscriber writes its
    // answer there; with no subscriber the pointer stays null.
    entHIT_INFO* Ask()
    {
        entHIT_INFO* answer = nullptr;
        m_weapon->Notify(gvlRequestTargetEventId(), &answer);
        return answer;
    }
    uint32_t Flag(const char* name) { return uint32_t(fsmNameIndex(dsSTRID(name))); }

    psLOADER m_loader;
    entENTITY* m_player = nullptr;
    wpnGRAVLINK* m_weapon = nullptr;
    ctrlCONTEXT m_context;
    m3dCAMERA m_camera;
    gvlTARGET_STATE_DESC m_desc;
    std::unique_ptr<gvlTARGET_STATE> m_state;
    cdtDELAY_WORLD m_world{nullptr};
};

// Three updates of 0.1 s with the condition false, true and false again. The flag is switched
// directly in the context's effective flags, where the condition reads it.
TEST_F(GvlTargetState, AFalseUpdateConditionStopsTheTimerAndTheRay)
{
    Start("queryTimer = 0.2\nupdateCond { condition = \"gvl_test_aiming\" }\n");
    m_state->Update(0.1f);
    EXPECT_FLOAT_EQ(m_state->GetTimer(), 0.0f);
    // The query statuses seen in these tests are -1 for no ray asked yet, 0 for one waiting in the
    // world and 1 for a finished one.
    EXPECT_EQ(m_state->GetQuery().GetStatus(), -1);
    m_context.GetEffectiveFlags().Set(Flag("gvl_test_aiming"));
    m_state->Update(0.1f);
    // Without a collision world the ray runs at once.
    EXPECT_EQ(m_state->GetQuery().GetStatus(), 1);
    // The ray has just reloaded the timer with the full queryTimer.
    EXPECT_NEAR(m_state->GetTimer(), 0.2f, 1e-6f);
    m_context.GetEffectiveFlags().Clear(Flag("gvl_test_aiming"));
    m_state->Update(0.1f);
    // A timer that kept running would stand at 0.1 by now; the false condition holds it at 0.2.
    EXPECT_NEAR(m_state->GetTimer(), 0.2f, 1e-6f);
}

TEST_F(GvlTargetState, ARayWaitsForItsResultAndTheTimerSetsThePace)
{
    struct CASE {
        const char* keys;
        bool rayAfterResult;
    };
    // queryTimer 0 rays in every frame the last one finished; 0.2 with
    // frames of 0.05 does not; an empty condition searches every frame.
    const CASE cases[] = {
        {"queryTimer = 0\n", true}, {"queryTimer = 0.2\n", false}, {"queryTimer = 0\nupdateCond { }\n", true}};
    // With a world set, a ray is queued until Frame instead of finishing inside Update, which
    // makes the waiting status visible.
    cdtSetWorld(&m_world);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        // A fresh description, so that no key of the previous case can carry over into this one.
        m_desc = gvlTARGET_STATE_DESC();
        Start(c.keys);
        m_state->Update(0.05f);
        EXPECT_EQ(m_state->GetQuery().GetStatus(), 0);
        m_state->Update(0.05f);   // still waiting: no second ray
        EXPECT_EQ(m_state->GetQuery().GetStatus(), 0);
        Frame();
        EXPECT_EQ(m_state->GetQuery().GetStatus(), 1);
        m_state->Update(0.05f);
        // Status 0 means a new ray was asked, 1 that the old result still stands. With queryTimer
        // 0.2 at most 0.1 s has passed since the first ray, so the third update must not ask
        // again.
        EXPECT_EQ(m_state->GetQuery().GetStatus(), c.rayAfterResult ? 0 : 1);
        // Finishes a ray the last update may have queued, so that none is pending when its state
        // is destroyed.
        Frame();
        m_state.reset();
    }
}

TEST_F(GvlTargetState, ItAnswersTheTargetQuestionBetweenEnterAndExitAndALostTargetClearsTheAutoselectFlags)
{
    Start("queryTimer = 0\n");
    // The answer is the address of the state's own target, not a copy, so it follows later updates
    // and is valid no longer than the state.
    EXPECT_EQ(Ask(), &m_state->GetTarget());
    STRID_FLAGS& flags = m_context.GetPersistentFlags();
    // Both flags are set by hand, so finding them clear afterwards shows that the update with no
    // target did it.
    flags.Set(Flag("gvl_autoselect_lowg"));
    flags.Set(Flag("gvl_autoselect_hig"));
    m_state->Update(0.05f);   // nothing to find
    EXPECT_FALSE(m_state->GetTarget().IsValid());
    EXPECT_FALSE(flags.Test(Flag("gvl_autoselect_lowg")));
    EXPECT_FALSE(flags.Test(Flag("gvl_autoselect_hig")));
    m_state->Exit();
    EXPECT_EQ(Ask(), nullptr);
}

TEST_F(GvlTargetState, WithoutAWeaponTheTargetConditionsAreFalseAndTheForceConditionsTrue)
{
    // A context without any values leads to no entity and hence to no weapon.
    ctrlCONTEXT bare;
    gvlCOND_TARGET target;
    gvlCOND_TARGET_HO wall;
    gvlCOND_CAN_PUSH canPush;
    gvlCOND_FORCE_DROP drop;
    gvlCOND_FORCE_PUSH push;
    EXPECT_FALSE(target.Evaluate(bare));
    EXPECT_FALSE(wall.Evaluate(bare));
    EXPECT_FALSE(canPush.Evaluate(bare));
    EXPECT_TRUE(drop.Evaluate(bare));
    EXPECT_TRUE(push.Evaluate(bare));
    // With the weapon: a target question nobody answers, nothing held.
    m_context.ClearValue(gCtrlKeyCamera);
    EXPECT_FALSE(target.Evaluate(m_context));
    EXPECT_TRUE(drop.Evaluate(m_context));
    // The forced push changes from true to false once there is a weapon, while the forced drop
    // stays true because nothing is held.
    EXPECT_FALSE(push.Evaluate(m_context));
}

TEST_F(GvlTargetState, TheWallHintIsExitOnExitGeometryJumpOtherwiseAndNoneWithoutAWallTarget)
{
    hoGEOM_REC_WLN record;
    hoEDGE_WLN edge{0, 1, 0};
    m3dMATR frame;
    frame.SetIdentity();
    edge.SetLocalFrame(frame);
    edge.length = 4.0f;
    // The edge refers to the record by pointer, so changing the record's flags in the loop changes
    // the next hint without rebuilding the wall.
    edge.owner = &record;
    hoEDGE_HIDEOUT_WLN wall{hoEDGE_QUERY()};
    wall.position.Set(&edge, 2.0f);
    // Static because the handler is a lambda without captures and could not reach an ordinary
    // local variable.
    static hoEDGE_HIDEOUT* offered = nullptr;
    m_weapon->Subscribe(
        gvlRequestWallTargetEventId(),
        [](void*, void* data) {
            // For a null wall the asker's pointer is left untouched, just as if nobody had
            // answered.
            if (offered)
                *static_cast<hoEDGE_HIDEOUT**>(data) = offered;
        },
        this);
    gvlTRIG_TARGET_HO_HINT hint;
    hint.DeclareFields(
        m_loader.ParseText(dsSTRING("hintJump { name = \"jump\" }\nhintExit { name = \"exit\" }\n"), "x", "", "mem"),
        "test");
    struct CASE {
        hoEDGE_HIDEOUT* wall;
        uint8_t flags;
        const char* shown;
    };
    const CASE cases[] = {{&wall, 0, "jump"}, {&wall, hoREC_EXIT, "exit"}, {nullptr, 0, ""}};
    for (const CASE& c : cases) {
        offered = c.wall;
        record.flags = c.flags;
        useHINT out;
        hint.GetHint(out, m_context);
        // A hint that was not filled in may have a null name, which EXPECT_STREQ does not treat as
        // equal to the empty string.
        EXPECT_STREQ(out.name.GetStr() ? out.name.GetStr() : "", c.shown);
    }
    // The static outlives this test while the wall it points to does not.
    offered = nullptr;
    m_weapon->Unsubscribe(this);
}

TEST_F(GvlTargetState, AFatalityVictimHeldByTheLinkCannotBePushed)
{
    ASSERT_TRUE(useRegisterProcessor());
    entENTITY* victim = Make("entity", "victim");
    ASSERT_NE(victim, nullptr);
    auto* processor = dynamic_cast<usePROCESSOR*>(ai_test::GiveProperty(*victim, "use_processor"));
    ASSERT_NE(processor, nullptr);
    struct ANSWER {
        entHIT_INFO hit;
    } answer;
    answer.hit.Set(m3dV{0.0f, 0.0f, 5.0f}, victim->GetInstance(), nullptr);
    // No target state is started here; this subscriber answers in its place, and Grab takes the
    // victim from that answer.
    m_weapon->Subscribe(
        gvlRequestTargetEventId(),
        [](void* self, void* data) { *static_cast<entHIT_INFO**>(data) = &static_cast<ANSWER*>(self)->hit; }, &answer);
    m_weapon->Grab();
    ASSERT_EQ(m_weapon->GetManipTarget().GetEntity(), victim);
    gvlCOND_CAN_PUSH canPush;
    // True before the flag is set, so the later false can come only from the flag and not from the
    // grab itself.
    EXPECT_TRUE(canPush.Evaluate(m_context));
    // The flag counts from the processor's next update.
    processor->SetProperty("smt_fatality_victim");
    processor->PreUpdate();
    processor->Update();
    ASSERT_TRUE(processor->IsPropertySet("smt_fatality_victim"));
    EXPECT_FALSE(canPush.Evaluate(m_context));
    m_weapon->Unsubscribe(&answer);
    // Lets go of the victim before it is deleted, so the weapon does not keep a target on a
    // destroyed entity.
    m_weapon->ResetManipulation();
    delete victim;
}

TEST_F(GvlTargetState, TheEnergyFlagsFollowTheClip)
{
    dsREF_PTR<wpnCLIP_DESC> clipDesc(new wpnCLIP_DESC());
    clipDesc->capacity = 40.0f;
    dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
    clip->Bind(clipDesc.Get());
    clip->capacity = 40.0f;
    m_weapon->GetAttacks().SetAttack(0, wpnATTACK(clip));
    gvlTRIG_FLAGS flags;
    flags.DeclareFields(m_loader.ParseText(dsSTRING("recipient = \"context\"\n"), "x", "", "mem"), "test");
    dsREF_PTR<ctrlPLAIN> controller(new ctrlPLAIN());
    m_context.SetValue(gCtrlKeyCtrl, controller.Get());
    m_context.SetValue(ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_prop")), static_cast<wpnWEAPON*>(m_weapon));
    struct CASE {
        float amount;
        bool empty, full, none;
    };
    // With a capacity of 40, an amount of 0.5 already counts as an empty clip but still as some
    // energy; 0 sets both flags, 40 blocks the reload and 20 sets none.
    for (const CASE& c : {CASE{0.5f, true, false, false}, CASE{40.0f, false, true, false},
                          CASE{0.0f, true, false, true}, CASE{20.0f, false, false, false}}) {
        SCOPED_TRACE(c.amount);
        clip->ammo = c.amount;
        // Starts each amount without flags, so that one set by the previous case cannot pass for a
        // new result.
        m_context.GetEffectiveFlags().ClearAll();
        EXPECT_TRUE(flags.Execute(m_context));
        const STRID_FLAGS& set = m_context.GetEffectiveFlags();
        EXPECT_EQ(set.Test(Flag("wpn_empty_clip")), c.empty);
        EXPECT_EQ(set.Test(Flag("disable_gvl_reload")), c.full);
        EXPECT_EQ(set.Test(Flag("gvl_no_energy")), c.none);
    }
    // The context is a fixture member and outlives the local controller reference, so its pointer
    // is removed first.
    m_context.ClearValue(gCtrlKeyCtrl);
}

// The caller keeps the timer between steps. It is -1 while nothing blocks, and a single clear
// frame puts it back there, so blocked stretches do not add up.
TEST(GvlObstacleRule, APushIsForcedOnlyAfterOneSecondBlockedWithoutABreak)
{
    constexpr float kFrame = 0.05f;
    // 0.9 s blocked, then clear: never.
    float timer = -1.0f;
    // 18 frames of 0.05 s make 0.9 s, just short of the second.
    for (int i = 0; i < 18; ++i)
        EXPECT_FALSE(gvlObstacleStep(true, kFrame, timer));
    EXPECT_FALSE(gvlObstacleStep(false, kFrame, timer));
    EXPECT_FLOAT_EQ(timer, -1.0f);
    // Blocked on: the frame that starts it and twenty more.
    bool pushed = false;
    int frames = 0;
    // The limit of 40 frames ends the loop even if the push never comes.
    while (!pushed && frames < 40) {
        pushed = gvlObstacleStep(true, kFrame, timer);
        ++frames;
    }
    EXPECT_TRUE(pushed);
    // One second is 20 frames of 0.05 s; the range up to 22 leaves room for the starting frame and
    // for rounding in the summed floats.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 22);
    // The push itself also resets the timer, so another one needs a full blocked second again.
    EXPECT_FLOAT_EQ(timer, -1.0f);
}

}   // namespace
