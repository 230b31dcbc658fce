// The weapon manager state: its actions by event, the animations by tool,
// the hand-over of a reload, keep-shooting and the change record.
#include "engine/body/bsm_wpn_mng.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_names.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

psSECTION ParseWpnDesc(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    return root;
}

// Under each action stands the tool, and under the tool the lists of sequence names. Only the
// grenade action has an entry for GRENADE, and it has none for ASSAULT_RIFLE, which the tests
// below rely on.
const char kWpnDesc[] = R"(nameSeq = ["shoot"]
animation {
    recharge { ASSAULT_RIFLE { a = ["RELOAD_AR"] } }
    mini_reload { ASSAULT_RIFLE { a = ["MINI_AR"] } }
    melee { ASSAULT_RIFLE { a = ["MELEE_AR"] } }
    melee_stay { ASSAULT_RIFLE { a = ["MELEE_STAY_AR"] } }
    grenade { GRENADE { a = ["GRENADE_THROW"] } }
    shoot { ASSAULT_RIFLE { a = ["RELOAD_AR"] } }
})";

class BsmWpnMng : public ::testing::Test {
protected:
    void SetUp() override
    {
        shoot = set.AddSequence("shoot", 0.0f, 1.0f);
        reload = set.AddSequence("RELOAD_AR", 0.0f, 1.0f);
        mini = set.AddSequence("MINI_AR", 0.0f, 1.0f);
        melee = set.AddSequence("MELEE_AR", 0.0f, 1.0f);
        set.AddSequence("MELEE_STAY_AR", 0.0f, 1.0f);
        throwing = set.AddSequence("GRENADE_THROW", 0.0f, 1.0f);
        desc.Load(ParseWpnDesc(kWpnDesc), "wpn_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetAnimationSet(&set);
        data.states.tool = dsSTRID("ASSAULT_RIFLE");
        // Enter comes last, once the description, the animation set, the body data and the tool
        // are in place. Each test therefore starts in bfsmWPN_NONE with the sequence from nameSeq,
        // shoot.
        state.Enter();
    }
    void TearDown() override { fsmReleaseEventMaps(); }
    void Send(const dsSTRID& id, void* payload = nullptr) { state.HandleEvent(id, payload); }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    objBODY_SET set;
    objBODY_KEY shoot, reload, mini, melee, throwing;
    bfsmWPN_MNG_DESC desc;
    bfsmWPN_MNG state;
};

TEST_F(BsmWpnMng, TheDescriptionKeepsTheFiveTablesAndIgnoresOtherKeys)
{
    // The text has six tables. The one for shoot is left out, so five remain, each marked with the
    // action kind it serves.
    EXPECT_EQ(desc.tables.size(), 5u);
    for (const bfsmWPN_MNG_DESC::TABLE& table : desc.tables)
        EXPECT_TRUE(table.kind >= bfsmWPN_RECHARGE && table.kind <= bfsmWPN_GRENADE) << table.kind;
    // The text names neither flag, so these are the values a description has when the keys are
    // absent.
    EXPECT_TRUE(desc.isForceStopChannelSeqOnExit);
    EXPECT_FALSE(desc.isKeepShooting);
}

// A full reload takes over from shooting but not from a melee or a throw, while a mini reload
// takes over from both. Stopping the shooting leaves a recharge alone, and the end of shooting
// also ends a throw.
TEST_F(BsmWpnMng, EventsByCurrentAction)
{
    // Rows where from equals to are events the state must ignore. The skips are selective: the
    // reload skip ends a recharge but not a mini reload, the recharge skip ends a mini reload but
    // not a melee, and the melee skip ends a standing melee but not a recharge.
    struct CASE {
        const dsSTRID& event;
        int32_t from;
        int32_t to;
    } const cases[] = {
        {bsmGetWpnStartShootingEventId(), bfsmWPN_NONE, bfsmWPN_SHOOTING},
        {bsmGetWpnStartShootingEventId(), bfsmWPN_RECHARGE, bfsmWPN_RECHARGE},
        {bsmGetWpnStopShootingEventId(), bfsmWPN_SHOOTING, bfsmWPN_NONE},
        {bsmGetWpnEndShootingEventId(), bfsmWPN_GRENADE, bfsmWPN_NONE},
        {bsmGetWpnStopShootingEventId(), bfsmWPN_RECHARGE, bfsmWPN_RECHARGE},
        {bsmGetWpnReloadEventId(), bfsmWPN_NONE, bfsmWPN_RECHARGE},
        {bsmGetWpnReloadEventId(), bfsmWPN_SHOOTING, bfsmWPN_RECHARGE},
        {bsmGetWpnReloadEventId(), bfsmWPN_MELEE, bfsmWPN_MELEE},
        {bsmGetWpnReloadEventId(), bfsmWPN_GRENADE, bfsmWPN_GRENADE},
        {bsmGetWpnMiniReloadEventId(), bfsmWPN_MELEE, bfsmWPN_MINI_RELOAD},
        {bsmGetWpnMiniReloadEventId(), bfsmWPN_GRENADE, bfsmWPN_MINI_RELOAD},
        {bsmGetWpnThrowGrenadeEventId(), bfsmWPN_NONE, bfsmWPN_GRENADE},
        {bsmGetWpnThrowGrenadeEventId(), bfsmWPN_SHOOTING, bfsmWPN_SHOOTING},
        {bsmGetWpnReloadSkipEventId(), bfsmWPN_NONE, bfsmWPN_NONE},
        {bsmGetWpnReloadSkipEventId(), bfsmWPN_MINI_RELOAD, bfsmWPN_MINI_RELOAD},
        {bsmGetWpnReloadSkipEventId(), bfsmWPN_RECHARGE, bfsmWPN_NONE},
        {bsmGetWpnSkipMeleeEventId(), bfsmWPN_RECHARGE, bfsmWPN_RECHARGE},
        {bsmGetWpnSkipMeleeEventId(), bfsmWPN_MELEE_STAY, bfsmWPN_NONE},
        {bsmGetWpnSkipRechargeEventId(), bfsmWPN_MELEE, bfsmWPN_MELEE},
        {bsmGetWpnSkipRechargeEventId(), bfsmWPN_MINI_RELOAD, bfsmWPN_NONE},
        {bsmGetWpnMeleeEventId(), bfsmWPN_RECHARGE, bfsmWPN_MELEE},
        {bsmGetWpnMeleeStayEventId(), bfsmWPN_NONE, bfsmWPN_MELEE_STAY},
        // The action state's events are not this state's.
        {bsmGetPlayAnimEventId(), bfsmWPN_NONE, bfsmWPN_NONE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.event.GetStr()) + " from " + std::to_string(c.from));
        // Setting the current kind is refused, so passing through bfsmWPN_NONE makes each case
        // start its action anew, even if the case before ended in it. The results are not checked
        // because a refusal is normal here, for instance when from is bfsmWPN_NONE itself.
        state.SetWeaponAction(bfsmWPN_NONE, false);
        state.SetWeaponAction(c.from, false);
        ASSERT_EQ(state.GetWeaponAction(), c.from);
        Send(c.event);
        EXPECT_EQ(state.GetWeaponAction(), c.to);
    }
}

TEST_F(BsmWpnMng, ActionsPlayTheirToolsAnimationAndSendOnlyChanges)
{
    machine.ownsSync = true;
    EXPECT_FALSE(state.SetWeaponAction(bfsmWPN_NONE, true)) << "the current kind";
    // 7 lies beyond the highest kind, 6, and is refused without touching the action or the
    // sequence.
    EXPECT_FALSE(state.SetWeaponAction(7, true));
    // Neither refusal leaves a record, so the one counted after the recharge comes from the
    // recharge alone.
    EXPECT_TRUE(machine.changes.empty());
    EXPECT_EQ(state.GetSequence(), shoot);

    ASSERT_TRUE(state.SetWeaponAction(bfsmWPN_RECHARGE, true));
    EXPECT_EQ(state.GetSequence(), reload);
    EXPECT_EQ(state.GetWeaponActionClass(), 2);
    ASSERT_EQ(machine.changes.size(), 1u);
    // The cast is to a reference, so a record of another type throws and fails the test instead of
    // being misread.
    EXPECT_EQ(dynamic_cast<const bfsmWPN_MNG_CHANGE_REC&>(*machine.changes[0]).kind, bfsmWPN_RECHARGE);
    ASSERT_TRUE(state.SetWeaponAction(bfsmWPN_MELEE, false));
    EXPECT_EQ(state.GetSequence(), melee);
    EXPECT_EQ(machine.changes.size(), 1u) << "not asked to send";

    // The grenade table has no entry for this tool: nothing plays, and the
    // action is not finished for it, but it may be left.
    ASSERT_TRUE(state.SetWeaponAction(bfsmWPN_GRENADE, false));
    // The action was accepted all the same. A missing animation does not refuse it but clears the
    // sequence, so the melee's does not stay behind.
    EXPECT_FALSE(state.GetSequence().IsValid());
    EXPECT_FALSE(state.IsDone());
    EXPECT_TRUE(state.IsFinished());
    // Received: the kind taken and played; a kind beyond 6 never comes.
    bfsmWPN_MNG_CHANGE_REC change;
    change.kind = bfsmWPN_MINI_RELOAD;
    // The record carries only the kind, so the receiving state finds the sequence through its own
    // tool: mini_reload for ASSAULT_RIFLE gives MINI_AR. It also replaces the grenade action that
    // was current.
    Send(fsmGetChangeApplyEventId(), &change);
    EXPECT_EQ(state.GetWeaponAction(), bfsmWPN_MINI_RELOAD);
    EXPECT_EQ(state.GetSequence(), mini);
}

TEST_F(BsmWpnMng, TheThrowShowsTheGrenadeInTheFrameOfItsActionFrame)
{
    // The tool has to change before the action is set, because the sequence is chosen at that
    // moment. With the rifle still in hand the throw would have no sequence.
    data.states.tool = dsSTRID("GRENADE");
    ASSERT_TRUE(state.SetWeaponAction(bfsmWPN_GRENADE, false));
    ASSERT_EQ(state.GetSequence(), throwing);
    // Looks at the pending flags, where PostUpdate raises the name. The test never clears them, so
    // the checks for false have to come before the one for true.
    const auto shown = [this] { return context.GetPendingFlags().Test(gBfsmNameBodyShowGrenade.index); };
    state.PostUpdate();
    EXPECT_FALSE(shown()) << "before its action frame";
    objBODY_PLAY_RECORD other;
    other.key = reload;
    // The event number is the same as for the throw below; only the key differs. The state must
    // compare the key with its own sequence, or a reload's event would show the grenade.
    set.MarkEvent(other, 3);
    state.PostUpdate();
    EXPECT_FALSE(shown()) << "another sequence's event";
    objBODY_PLAY_RECORD played;
    played.key = throwing;
    set.MarkEvent(played, 3);
    state.PostUpdate();
    EXPECT_TRUE(shown());
}

TEST_F(BsmWpnMng, AReloadGoesOverToTheNextStateOnlyInTheSameFrame)
{
    state.SetWeaponAction(bfsmWPN_RECHARGE, false);
    // The counter is set by hand so that this Exit and the Enter of the next state fall in the
    // same frame, 40.
    gsFRAME_STATE::SetFrameCounter(40);
    state.Exit();
    EXPECT_EQ(data.states.rememberedWeaponAction, bfsmWPN_RECHARGE);
    EXPECT_EQ(data.states.rememberedWeaponFrame, 40);

    // The second state shares the body data with the first. That is the way the action reaches it,
    // through the remembered kind and frame.
    bfsmWPN_MNG next;
    next.SetDescription(&desc);
    next.SetParent(&machine);
    next.SetContext(&context);
    next.SetBodyData(&data);
    next.SetAnimationSet(&set);
    next.Enter();
    EXPECT_EQ(next.GetWeaponAction(), bfsmWPN_RECHARGE);
    EXPECT_EQ(data.states.rememberedWeaponFrame, -1) << "forgotten once taken";

    // A frame later it is not resumed.
    next.Exit();
    // The state just left was still recharging in frame 40. Entering in frame 41 finds that action
    // one frame old, so the state starts with none.
    gsFRAME_STATE::SetFrameCounter(41);
    state.Enter();
    EXPECT_EQ(state.GetWeaponAction(), bfsmWPN_NONE);
}

TEST_F(BsmWpnMng, KeepShootingCarriesIntoTheNextStateForOneFrame)
{
    // The flag is set after the state was entered, yet Exit sees it, since the state works on this
    // same description.
    desc.isKeepShooting = true;
    state.SetWeaponAction(bfsmWPN_SHOOTING, false);
    state.Exit();
    EXPECT_NE(data.states.flags & bfsmBODY_KEEP_SHOOTING, 0u);
    // One object plays both the state left and the state entered. Enter finds the flag in the body
    // data and starts shooting without a start event.
    state.Enter();
    EXPECT_EQ(state.GetWeaponAction(), bfsmWPN_SHOOTING);
    EXPECT_TRUE(state.IsKeepShootingPending());
    // Update has to run before PostUpdate: it raises body_shooting for this frame, and PostUpdate
    // then drops the carried action back to none.
    state.Update(0.1f);
    EXPECT_TRUE(context.GetPendingFlags().Test(fsmNAME_ID("body_shooting").index));
    state.PostUpdate();
    EXPECT_FALSE(state.IsKeepShootingPending());
    EXPECT_EQ(state.GetWeaponAction(), bfsmWPN_NONE);
}

TEST(BsmWpnMngRecord, TheChangeRecordCarriesKindsZeroToSixAndDropsSeven)
{
    bsm_test::MACHINE_STUB owner;
    // Three bits hold 0 to 7, one value more than there are kinds, so the reader itself has to
    // turn 7 down.
    for (uint32_t value = 0; value < 8; ++value) {
        ds::BIT_STREAM out(4);
        out.Write(value, 3);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmWPN_MNG_CHANGE_REC read;
        // A preset kind shows what a refused read leaves behind: after 7 the field must still hold
        // bfsmWPN_RECHARGE.
        read.kind = bfsmWPN_RECHARGE;
        EXPECT_EQ(read.Read(in, owner), value <= 6) << value;
        EXPECT_EQ(read.kind, value <= 6 ? int32_t(value) : int32_t(bfsmWPN_RECHARGE)) << value;
    }
    for (int32_t kind = 0; kind <= bfsmWPN_ACTION_MAX; ++kind) {
        bfsmWPN_MNG_CHANGE_REC sent;
        sent.kind = kind;
        ds::BIT_STREAM out(4);
        sent.Write(out);
        // Writing takes exactly the three bits the loop above puts in by hand, so both loops test
        // the same layout.
        EXPECT_EQ(out.GetBitPos(), 3u);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmWPN_MNG_CHANGE_REC read;
        ASSERT_TRUE(read.Read(in, owner));
        EXPECT_EQ(read.kind, kind);
    }
}

}   // namespace
