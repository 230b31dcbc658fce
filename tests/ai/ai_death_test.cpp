// The AI unit's death handler, hide removal and the dead unit's reduced
// step; and CACHE8, which keeps the per-player list in step with the
// player list and counts the AI system's timers down.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_cache8.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// A unit that records its script events, alerts and commands.
class RECORDING_UNIT : public aiUNIT {
public:
    // Each event's name is kept, but arguments are read only from an OnDeathDetailed with exactly
    // three: the damage in the first and the player's slot in the last.
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        events.emplace_back(name);
        if (std::string(name) != "OnDeathDetailed" || count != 3)
            return;
        arguments[2].GetInt(playerId, dsCONV_EXPLICIT);
        // Null when the argument holds no simple damage; damageAmount then keeps its start value.
        if (const dmgSIMPLE_DAMAGE* damage = dmgSimpleDamageOf(arguments[0]))
            damageAmount = damage->amount;
    }
    bool OnAlert(const char* kind) override
    {
        alerts.emplace_back(kind);
        return true;
    }
    std::vector<std::string> events;
    std::vector<std::string> alerts;
    // This and the -1 of damageAmount are values no test expects, so an event that never came
    // cannot pass for a right answer.
    int playerId = -100;
    float damageAmount = -1.0f;
};

// Hears message 1252.
struct DEATH_LISTENER : iaOBJECT {
    DEATH_LISTENER() : iaOBJECT(10) {}
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        // Other messages are not recorded, and both kinds still go on to the base handler.
        if (id == aiMSG_UNIT_DIED)
            senders.push_back(sender);
        return iaOBJECT::DefaultMessage(id, data, sender);
    }
    std::vector<iaOBJECT*> senders;
};

// A system that only notes which units were reported as removed, in order. The base UnitRemoved is
// not called, and an actor that is no aiUNIT would show up as null.
struct COUNTING_MANAGER : aiSYSTEM {
    void UnitRemoved(iaIACTOR* unit) override { out.push_back(dynamic_cast<aiUNIT*>(unit)); }
    std::vector<aiUNIT*> out;
};

// Counts the signal that death sends to the top behaviour and the steps the stack gives it, and
// does nothing else.
struct DYING_BEHAVIOUR : bhvBASE {
    using bhvBASE::bhvBASE;
    void TopSignalC() override { ++told; }
    void Update() override { ++steps; }
    int told = 0;
    int steps = 0;
};

// Ignores the kind, so whatever the stack asks this factory for is a DYING_BEHAVIOUR. The cast in
// the fixture's SetUp depends on that.
bhvBASE* MakeDying(int32_t kind, aiUNIT* unit)
{
    (void)kind;
    return new DYING_BEHAVIOUR(unit);
}

// Counts its own destruction.
struct COUNTED_ITEM : aiREMOVAL_RECORD::ITEM {
    explicit COUNTED_ITEM(int* gone) : m_gone(gone) {}
    // The counter is borrowed and has to outlive the item, since it is written at the very end of
    // the item's life.
    ~COUNTED_ITEM() override { ++*m_gone; }
    int* m_gone;
};

class AiDeath : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // The player list is global. It is emptied before and after each test so that slots start
        // afresh.
        gsGetPlayerList().Clear();
        aiSetSystem(&m_manager);
        iaMANAGER::Get().AddListener(aiMSG_UNIT_DIED, &m_listener);
        m_unit.SetUp();
        // The factory has to be in place before PushByParams, which needs it to make the
        // behaviour.
        bhvSetGameFactory(&MakeDying);
        m_stack = new bhvSTACK(&m_unit);
        // The unit's subsystems take over the stack; m_stack is only a way to look at it.
        m_unit.GetSubsystems().best.Reset(m_stack);
        bhvPARAMS params;
        params.kind = bhvSTAY_KIND;
        m_stack->PushByParams(params, true, "patrol");
        // Settle brings the pushed entry into effect. Only then does Top give the behaviour that
        // the next line casts.
        m_stack->Settle();
        m_behaviour = static_cast<DYING_BEHAVIOUR*>(m_stack->Top());
    }
    void TearDown() override
    {
        // The factory, the listener and the system are reached through globals, so all three are
        // undone before the members they refer to are destroyed.
        bhvSetGameFactory(nullptr);
        iaMANAGER::Get().RemoveListener(&m_listener, 0);
        aiSetSystem(nullptr);
        gsGetPlayerList().Clear();
        IaActorTest::TearDown();
    }

    // A started actor listed as a player (local or not); its slot.
    int32_t AddPlayer(iaIACTOR*& entity, bool local)
    {
        entity = Start("iactor", local ? "local_player" : "remote_player");
        gsPLAYER player;
        player.entity = entity;
        player.local = local;
        return gsGetPlayerList().AddPlayerRecord(player);
    }

    // Runs the death handler directly with a full record: a name, a shooter that may be null, and
    // a damage of 35 wrapped as the script value that RECORDING_UNIT later unpacks.
    void Die(iaIACTOR* shooter, const char* name = "rocket")
    {
        aiDEATH_RECORD record;
        record.name = dsSTRING(name);
        record.shooter.Set(shooter);
        dmgSIMPLE_DAMAGE damage;
        damage.amount = 35.0f;
        record.damage = dmgMakeSimpleDamageValue(damage);
        m_unit.GetDeathHandler()->Run(record);
    }

    COUNTING_MANAGER m_manager;
    DEATH_LISTENER m_listener;
    RECORDING_UNIT m_unit;
    // The kind of the stack's top entry.
    int32_t LastKind() const { return m_stack->Entry(m_stack->EntryCount() - 1)->kind; }

    bhvSTACK* m_stack = nullptr;
    DYING_BEHAVIOUR* m_behaviour = nullptr;
};

TEST_F(AiDeath, KilledByALocalPlayerRaisesThreeEventsInOrder)
{
    iaIACTOR* other = nullptr;
    iaIACTOR* shooter = nullptr;
    // This player takes the first slot, so the shooter's slot is a later one and a handler that
    // reported the first local player would be caught.
    AddPlayer(other, true);
    const int32_t slot = AddPlayer(shooter, true);
    ASSERT_NE(shooter, nullptr);
    // The alert still has half a second to run. Death delivers it at once and sets the delay to
    // -1, so it cannot come a second time.
    m_unit.pendingAlert = {0.5f, dsSTRING("HEAR")};
    m_unit.GetSubsystems().SetStrategy(std::make_unique<aiSTRATEGY>("attack"));

    Die(shooter);
    // The order matters as much as the names: the killer first, then the completion, and the
    // detailed event with its arguments last.
    EXPECT_EQ(m_unit.events, (std::vector<std::string>{"OnKilledByPlayer", "OnComplete", "OnDeathDetailed"}));
    EXPECT_EQ(m_unit.playerId, slot);
    EXPECT_FLOAT_EQ(m_unit.damageAmount, 35.0f);   // the record's damage, as scripts see it
    EXPECT_EQ(m_unit.alerts, std::vector<std::string>{"HEAR"});
    EXPECT_EQ(m_unit.pendingAlert.delay, -1.0f);
    EXPECT_EQ(m_behaviour->told, 1);
    EXPECT_TRUE(m_unit.IsDead());
    EXPECT_TRUE(m_unit.GetState().conditionFlags & aiFLAG_KILLED_BY_PLAYER);
    EXPECT_TRUE(m_unit.GetState().conditionFlags & aiFLAG_END_REPORTED);
    // The "attack" strategy set above has been replaced; death leaves the unit with none selected.
    EXPECT_EQ(m_unit.GetSubsystems().GetStrategy()->GetName(), dsSTRING("not selected"));
    EXPECT_EQ(m_manager.out, std::vector<aiUNIT*>{&m_unit});
    EXPECT_EQ(m_listener.senders, std::vector<iaOBJECT*>{&m_unit});
    EXPECT_EQ(LastKind(), bhvDEAD);   // the death behaviour is set
    EXPECT_TRUE(m_unit.GetMovement().IsReleased());
}

TEST_F(AiDeath, OtherKillersRaiseOnlyOnComplete)
{
    iaIACTOR* remote = nullptr;
    AddPlayer(remote, false);
    iaIACTOR* stranger = Start("iactor", "stranger");
    // A remote player, an actor who is no player, and no shooter at all. The cast gives the list a
    // single element type.
    for (iaIACTOR* shooter : {remote, stranger, static_cast<iaIACTOR*>(nullptr)}) {
        // A new unit for each killer, because a unit that is already dead ignores a further death.
        RECORDING_UNIT unit;
        unit.SetUp();
        aiDEATH_RECORD record;
        record.shooter.Set(shooter);
        unit.GetDeathHandler()->Run(record);
        EXPECT_EQ(unit.events, std::vector<std::string>{"OnComplete"});
        EXPECT_FALSE(unit.GetState().conditionFlags & aiFLAG_KILLED_BY_PLAYER);
    }
}

TEST_F(AiDeath, ASecondDeathChangesNothing)
{
    Die(nullptr);
    const uint32_t flags = m_unit.GetState().conditionFlags;
    // Set between the two deaths: if the handler ran again it would put "not selected" in its
    // place.
    m_unit.GetSubsystems().SetStrategy(std::make_unique<aiSTRATEGY>("attack"));
    Die(nullptr);
    EXPECT_EQ(m_unit.events, std::vector<std::string>{"OnComplete"});
    EXPECT_EQ(m_listener.senders.size(), 1u);
    EXPECT_EQ(m_unit.GetState().conditionFlags, flags);
    EXPECT_EQ(m_unit.GetSubsystems().GetStrategy()->GetName(), dsSTRING("attack"));
    EXPECT_EQ(m_behaviour->told, 1);
}

TEST_F(AiDeath, FlagsHoldBackTheDeathBehaviourAndTheFinishing)
{
    m_unit.GetState().conditionFlags |= aiFLAG_NO_DEATH_BEHAVIOUR;
    // A top behaviour that is already finished is not told of the death, which is why `told` stays
    // 0 below.
    m_behaviour->flags |= bhvFINISHED;
    Die(nullptr);
    // Without the flag the top would be bhvDEAD, as in the first test; here the entry pushed by
    // SetUp is still there.
    EXPECT_EQ(LastKind(), bhvSTAY_KIND);
    EXPECT_EQ(m_behaviour->told, 0);

    // While this flag is set Finish has no effect. The refused call leaves nothing behind, so the
    // same call works once the flag is gone.
    m_unit.GetState().conditionFlags |= aiFLAG_NO_FINISH;
    m_unit.GetDeathHandler()->Finish();
    EXPECT_FALSE(m_unit.GetState().conditionFlags & aiFLAG_FINISHED);
    m_unit.GetState().conditionFlags &= ~aiFLAG_NO_FINISH;
    m_unit.GetDeathHandler()->Finish();
    EXPECT_TRUE(m_unit.GetState().conditionFlags & aiFLAG_FINISHED);
}

TEST_F(AiDeath, HideRemovalRunsOnceAndAtOnceWhileSuspended)
{
    // A unit starts only bound to an instance.
    objSCENE scene;
    objSetScene(&scene);
    aiUNIT* unit = new RECORDING_UNIT();
    auto* recording = static_cast<RECORDING_UNIT*>(unit);
    unit->SetInstance(scene.CreateInstance(nullptr, nullptr));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(unit, 0));
    int gone = 0;
    // The item stands for whatever waits on the removal: `gone` becomes 1 only when the removal
    // really runs.
    unit->GetRemovalRecord().listA.Push(new COUNTED_ITEM(&gone));

    aiRequestHideRemoval(*unit, unit->GetRemovalRecord());
    EXPECT_TRUE(unit->GetState().conditionFlags & aiFLAG_HIDE_REMOVAL);
    EXPECT_EQ(gone, 0);   // not suspended: pending
    unit->DoSuspend(true);
    aiRequestHideRemoval(*unit, unit->GetRemovalRecord());
    EXPECT_EQ(gone, 0);   // a second request while pending does nothing
    EXPECT_TRUE(recording->events.empty());

    // Taken off by hand so that the next request counts as a new one. As the unit is suspended by
    // now, it runs at once.
    unit->GetState().conditionFlags &= ~aiFLAG_HIDE_REMOVAL;
    aiRequestHideRemoval(*unit, unit->GetRemovalRecord());
    EXPECT_EQ(recording->events, std::vector<std::string>{"OnComplete"});
    // The mask checks three flags together: the pending one is cleared again, and dead and removed
    // are both set.
    EXPECT_EQ(unit->GetState().conditionFlags & (aiFLAG_HIDE_REMOVAL | aiFLAG_DEAD | aiFLAG_REMOVED),
              aiFLAG_DEAD | aiFLAG_REMOVED);
    EXPECT_EQ(m_manager.out, std::vector<aiUNIT*>{unit});
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(unit->GetRemovalRecord().listA.Count(), 0);
    // The test does not delete the unit. Its termination is only queued, so frames have to run
    // while the scene is still current, and the pointer is not used afterwards.
    RunFrame();   // the queued termination removes it
    RunFrame();
    objSetScene(nullptr);
}

TEST_F(AiDeath, RemovalSendsRemoveToUnitsOutsideTheScene)
{
    objSCENE scene;
    objSetScene(&scene);
    // Two opposite corners: x and z run from 0 to 100 and y from 0 to 20.
    const m3dBOX box = {{0.0f, 0.0f, 0.0f}, {100.0f, 20.0f, 100.0f}};
    scene.SetBounds(&box);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        m3dV at;
        bool removed;
    };
    // Beside the box 40 is still accepted and 60 is not. Above the top at 20, 210 is 190 over and
    // stays, while 230 is 210 over and goes. The 200 holds upwards only, since 60 below is already
    // too far. A NaN compares false with every bound and so counts as outside.
    const CASE cases[] = {
        {{160.0f, 10.0f, 50.0f}, true},    // 60 beside
        {{140.0f, 10.0f, 50.0f}, false},   // 40 beside
        {{50.0f, 210.0f, 50.0f}, false},   // 190 above: within the 200 upwards
        {{50.0f, 230.0f, 50.0f}, true},  {{50.0f, -60.0f, 50.0f}, true}, {{nan, 10.0f, 50.0f}, true},
    };
    for (const CASE& c : cases) {
        // A new unit for each case, so no earlier REMOVE can be left as its last command.
        RECORDING_UNIT unit;
        unit.SetPosition(c.at);
        int gone = 0;
        unit.GetRemovalRecord().listA.Push(new COUNTED_ITEM(&gone));
        unit.GetRemovalRecord().listB.Push(new COUNTED_ITEM(&gone));
        aiRunRemoval(unit.GetRemovalRecord());
        EXPECT_EQ(unit.GetLastCommand() == dsSTRING("REMOVE"), c.removed) << c.at.x << " " << c.at.y;
        // Both lists are emptied in every case, whether or not the command was sent.
        EXPECT_EQ(gone, 2);
        EXPECT_TRUE(unit.GetRemovalRecord().listA.IsEmpty() && unit.GetRemovalRecord().listB.IsEmpty());
    }
    objSetScene(nullptr);
}

TEST_F(AiDeath, DeadUnitsTakeTheReducedStep)
{
    // The flag is set directly and not through Die, so no death behaviour is pushed and
    // m_behaviour stays on top to be stepped.
    m_unit.GetState().conditionFlags |= aiFLAG_DEAD;
    m_unit.GetState().flags = aiFLAG2_ACTIVE;
    // The second argument makes the strategy keep itself; the "attack" below is made without it
    // and is replaced.
    m_unit.GetSubsystems().SetStrategy(std::make_unique<aiSTRATEGY>("guard", true));
    m_unit.GetSubsystems().FrameUpdate(0.0f);
    EXPECT_EQ(m_unit.GetSubsystems().GetStrategy()->GetName(), dsSTRING("guard"));   // it keeps itself
    // The whole word is compared: the active flag is gone and only the mark that the stack was
    // stepped remains.
    EXPECT_EQ(m_unit.GetState().flags, aiFLAG2_STACK_STEPPED);
    EXPECT_EQ(m_behaviour->steps, 1);

    m_unit.GetState().flags |= aiFLAG2_STACK_HELD;
    m_unit.GetSubsystems().SetStrategy(std::make_unique<aiSTRATEGY>("attack"));
    m_unit.GetSubsystems().FrameUpdate(0.0f);
    EXPECT_EQ(m_unit.GetSubsystems().GetStrategy()->GetName(), dsSTRING("not selected"));
    // The held flag stops the stack, so the mark left by the step before is cleared, not set
    // again, and `steps` stays at 1.
    EXPECT_EQ(m_unit.GetState().flags, aiFLAG2_STACK_HELD);
    EXPECT_EQ(m_behaviour->steps, 1);
}

// --- CACHE8 --------------------------------------------------------------------------------

// Accepts the players whose slot is below `limit` and counts its updates.
class TRACKER : public aiPARTICIPANT_TRACKER {
public:
    // Null turns a player down. An accepted entry belongs to the tracker, which gives out a plain
    // pointer and keeps the entry for its own lifetime. Each call makes a new one, even for a slot
    // seen before.
    aiPLAYER_ENTRY* Accept(int32_t index, const gsPLAYER& player) override
    {
        (void)player;
        if (index >= limit)
            return nullptr;
        m_entries.push_back(std::make_unique<ENTRY>());
        return m_entries.back().get();
    }
    void Update(float dt) override { advanced += dt; }
    // More than the players any test here adds, so all are accepted unless a test lowers it.
    int32_t limit = 100;
    float advanced = 0.0f;

private:
    struct ENTRY : aiPLAYER_ENTRY {
        m3dV GetPosition() const override { return {0.0f, 0.0f, 0.0f}; }
    };
    // Held by pointer, so growth of the vector does not move the entries already handed out.
    std::vector<std::unique_ptr<ENTRY>> m_entries;
};

class AiCache8 : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        gsGetPlayerList().Clear();
        // The class has to be known before aiStartup, since the CACHE8 searched for below exists
        // only after that call.
        ASSERT_TRUE(aiRegisterCache8());
        m_system = new aiSYSTEM();
        m_system->GetTrackers().Push(&m_tracker);
        ASSERT_TRUE(aiStartup(m_system));
        iaIACTOR_ITERATOR it;
        // The assignment inside the condition is intended: the search stops at the first actor
        // that is a CACHE8. If there is none, m_cache is null and the assertion below ends the
        // test.
        for (it.Start(); it.Get(); it.Next())
            if ((m_cache = dynamic_cast<CACHE8*>(it.Get())))
                break;
        ASSERT_NE(m_cache, nullptr);
        // The time each Update takes off; a quarter has an exact float value.
        gsFRAME_STATE::SetFrameTime(0.25f);
    }
    void TearDown() override
    {
        // Ends what aiStartup began. The fixture never deletes m_system itself, and the next line
        // checks that no system is current any more.
        aiShutdown();
        EXPECT_EQ(aiGetSystem(), nullptr);
        gsGetPlayerList().Clear();
        IaActorTest::TearDown();
    }
    // The reference is empty, but the list still counts the player, and the count is what these
    // tests need.
    void AddPlayer() { gsGetPlayerList().AddPlayer(sslOBJ_REF()); }
    int32_t Entries() const { return m_system->GetPlayerEntries().Count(); }
    bool Stale() const { return (m_system->flags & aiSYS_PLAYERS_STALE) != 0; }

    TRACKER m_tracker;
    aiSYSTEM* m_system = nullptr;
    CACHE8* m_cache = nullptr;
};

TEST_F(AiCache8, AChangedPlayerCountIsRebuiltAtTheNextUpdate)
{
    m_cache->Update();
    EXPECT_FALSE(Stale());
    AddPlayer();
    AddPlayer();
    // One Update compares the counts, 2 players against 0 entries, and only sets the mark. The
    // rebuild waits for the next one.
    m_cache->Update();
    EXPECT_TRUE(Stale());   // noticed now
    EXPECT_EQ(Entries(), 0);
    m_cache->Update();
    EXPECT_FALSE(Stale());   // rebuilt
    EXPECT_EQ(Entries(), 2);
    // Two entries now match two players, so the mark is not set again.
    m_cache->Update();
    EXPECT_FALSE(Stale());
}

TEST_F(AiCache8, ARebuildShortOfPlayersIsMarkedAgain)
{
    // Only slot 0 is accepted, so a rebuild yields one entry for two players.
    m_tracker.limit = 1;
    AddPlayer();
    AddPlayer();
    m_cache->Update();
    m_cache->Update();
    EXPECT_FALSE(Stale());
    EXPECT_EQ(Entries(), 1);
    m_cache->Update();
    // The rebuild cleared the mark although it fell short. The next comparison, 1 against 2, sets
    // it again.
    EXPECT_TRUE(Stale());
}

TEST_F(AiCache8, WithoutPlayersTheRebuildIsTriedAgain)
{
    // Set by hand, as 0 players against 0 entries is no difference that would set it. A rebuild
    // that cleared it here would therefore leave it clear.
    m_system->flags |= aiSYS_PLAYERS_STALE;
    m_cache->Update();
    m_cache->Update();
    EXPECT_TRUE(Stale());
}

TEST_F(AiCache8, TrackersAndTimersAdvanceByTheFrameTime)
{
    // The three timers cover the cases: 1.0 - 0.25 leaves 0.75, 0.1 would go below zero and stops
    // at 0, and one already at 0 stays there.
    m_system->timers[0] = 1.0f;
    m_system->timers[1] = 0.1f;
    m_system->timers[2] = 0.0f;
    m_cache->Update();
    EXPECT_FLOAT_EQ(m_system->timers[0], 0.75f);
    EXPECT_EQ(m_system->timers[1], 0.0f);
    EXPECT_EQ(m_system->timers[2], 0.0f);
    EXPECT_FLOAT_EQ(m_tracker.advanced, 0.25f);

    aiSetSystem(nullptr);   // without the system nothing moves
    m_cache->Update();
    EXPECT_FLOAT_EQ(m_tracker.advanced, 0.25f);
    // Put back so that aiShutdown in TearDown finds the system again.
    aiSetSystem(m_system);
}

}   // namespace
