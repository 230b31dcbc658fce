// The body state type registries: their rows and order, what replacing and
// looking up a type does, and descriptions that select them by name.
#include "engine/body/bsm_state_registry.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/body/bsm_aim_mng.h"
#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_attack_sync.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_fall_lipsync.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_goal_ctrl.h"
#include "engine/body/bsm_ragdoll_states.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

fsmSTATE* NewPlainState() { return new fsmSTATE(); }
fsmSTATE_DESC* NewPlainDesc() { return new fsmSTATE_DESC(); }

TEST(BsmStateRegistry, RowsAreTheTableInOrderEachWithItsOwnKind)
{
    const auto rows = bfsmStateTypeRows();
    // 43 common rows come first, then the two floor rows. The "body" registry takes the common
    // rows as a prefix, so a new common type belongs before "floor", and the counts in these tests
    // move with it.
    ASSERT_EQ(rows.size(), 45u);
    EXPECT_STREQ(rows[0].name, "base");
    EXPECT_STREQ(rows[42].name, "turret_ctrl");
    EXPECT_STREQ(rows[43].name, "floor");
    EXPECT_STREQ(rows[44].name, "floor_idle");
    std::string names;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NE(rows[i].add, nullptr) << rows[i].name;
        // Numbers start at 1 here while the rows are indexed from 0, so row 42 shows as
        // "43:turret_ctrl". Each entry ends in a space, the last one too.
        names += std::to_string(i + 1) + ":" + rows[i].name + " ";
    }
    EXPECT_EQ(names, "1:base 2:action 3:action_cyclic 4:ragdoll_timed 5:ragdoll 6:ragdoll_2_anim 7:anim 8:place_hld "
                     "9:line_hld 10:radial_hld 11:container 12:esender 13:pos_sync 14:timer 15:fsm_holder "
                     "16:tran_mng 17:group_seq_aimed 18:multiseq 19:anim_manual 20:prop_list 21:group_action "
                     "22:aim_goal_ctrl 23:pos_goal_ctrl 24:pos_aim_ctrl 25:pos_dir_aim_ctrl 26:hit 27:floor_death "
                     "28:floor_wounding 29:tool_event_translator 30:move_sync 31:move_ctrl 32:tool_action 33:aim_mng "
                     "34:mover 35:floor_ho_translator 36:wpn_mng 37:floor_ho 38:roll 39:fly 40:lip_sync "
                     "41:floor_flight 42:attack_sync 43:turret_ctrl 44:floor 45:floor_idle ");
}

TEST(BsmStateRegistry, HumanHasTheFloorStatesAndBodyDoesNot)
{
    // Both factories are local, so the counts below hold whatever other tests registered or
    // removed in the shared ones.
    fsmSTATE_FACTORY human("registry_test_human");
    fsmSTATE_FACTORY body("registry_test_body");
    bfsmRegisterHumanStateTypes(human);
    bfsmRegisterBodyStateTypes(body);
    EXPECT_EQ(human.KindCount(), 45);
    EXPECT_EQ(body.KindCount(), 43);
    for (const char* floor : {"floor", "floor_idle"}) {
        EXPECT_TRUE(human.HasKind(dsSTRID(floor))) << floor;
        EXPECT_FALSE(body.HasKind(dsSTRID(floor))) << floor;
        // An unknown kind gives a null state and a null description, which callers have to expect.
        EXPECT_EQ(body.CreateState(dsSTRID(floor)), nullptr) << floor;
        EXPECT_EQ(body.CreateDesc(dsSTRID(floor), nullptr), nullptr) << floor;
    }
    // The prefix of 43 rows is what "body" must know, and every one has to make both a state and a
    // description.
    for (const bfsmSTATE_TYPE_ROW& row : bfsmStateTypeRows().first(bfsmCOMMON_STATE_TYPE_COUNT)) {
        ASSERT_TRUE(body.HasKind(dsSTRID(row.name))) << row.name;
        const std::unique_ptr<fsmSTATE> state(body.CreateState(dsSTRID(row.name)));
        const std::unique_ptr<fsmSTATE_DESC> desc(body.CreateDesc(dsSTRID(row.name), nullptr));
        ASSERT_NE(state, nullptr) << row.name;
        ASSERT_NE(desc, nullptr) << row.name;
        // The factory stamps the kind on what it makes. Parsing compares these names later to
        // decide whether a parent may be copied.
        EXPECT_EQ(desc->kind, dsSTRID(row.name));
    }
    // The framework's rows make the framework's descriptions.
    const std::unique_ptr<fsmSTATE_DESC> timer(body.CreateDesc(dsSTRID("timer"), nullptr));
    EXPECT_NE(dynamic_cast<fsmTIMER_DESC*>(timer.get()), nullptr);
    const std::unique_ptr<fsmSTATE_DESC> container(body.CreateDesc(dsSTRID("container"), nullptr));
    EXPECT_NE(dynamic_cast<fsmCONTAINER_DESC*>(container.get()), nullptr);
}

TEST(BsmStateRegistry, ASecondRegistrationKeepsOneEntryWithTheLaterFunctions)
{
    fsmSTATE_FACTORY body("registry_test_again");
    // "timer" is first given the plain functions. The real registration must take over that entry,
    // so the count is 43 and not 44.
    body.AddKind("timer", &NewPlainState, &NewPlainDesc, nullptr);
    bfsmRegisterBodyStateTypes(body);
    bfsmRegisterBodyStateTypes(body);
    EXPECT_EQ(body.KindCount(), 43);
    const std::unique_ptr<fsmSTATE_DESC> timer(body.CreateDesc(dsSTRID("timer"), nullptr));
    // A plain fsmSTATE_DESC would fail this cast, so passing means the later functions are the
    // ones in use.
    EXPECT_NE(dynamic_cast<fsmTIMER_DESC*>(timer.get()), nullptr);
    // A kind taken out is unknown until registered again.
    EXPECT_TRUE(body.Remove(dsSTRID("timer")));
    // Taking a kind out leaves the other 42 in place.
    EXPECT_EQ(body.CreateState(dsSTRID("timer")), nullptr);
    EXPECT_EQ(body.KindCount(), 42);
}

TEST(BsmStateRegistry, EveryTypeIsMadeLoadedEmptyCopiedAndDestroyed)
{
    fsmSTATE_FACTORY human("registry_test_lifecycle");
    bfsmRegisterHumanStateTypes(human);
    // A created section without keys: every type has to load from it with nothing but its
    // defaults.
    psSECTION empty;
    empty.Create();
    for (const bfsmSTATE_TYPE_ROW& row : bfsmStateTypeRows()) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<fsmSTATE_DESC> desc(human.CreateDesc(dsSTRID(row.name), nullptr));
        const std::unique_ptr<fsmSTATE_DESC> other(human.CreateDesc(dsSTRID(row.name), nullptr));
        ASSERT_NE(desc, nullptr);
        desc->Load(empty, "registry_test");
        // Copying a description onto itself has to succeed for every type, as does copying to a
        // fresh one of the same kind.
        EXPECT_TRUE(human.CopyDesc(*desc, *desc));
        EXPECT_TRUE(human.CopyDesc(*desc, *other));
        const std::unique_ptr<fsmSTATE> state(human.CreateState(dsSTRID(row.name)));
        ASSERT_NE(state, nullptr);
        // The factory only constructs the state; description and parent are given to it by whoever
        // places it in a machine.
        EXPECT_EQ(state->GetDescription(), nullptr) << "a new state has no description";
        EXPECT_EQ(state->GetParent(), nullptr);
    }
    // Two kinds are not copied into each other.
    const std::unique_ptr<fsmSTATE_DESC> anim(human.CreateDesc(dsSTRID("anim"), nullptr));
    const std::unique_ptr<fsmSTATE_DESC> action(human.CreateDesc(dsSTRID("action"), nullptr));
    // The copy is refused with false when the kinds differ.
    EXPECT_FALSE(human.CopyDesc(*anim, *action));
}

TEST(BsmStateRegistry, CopiesFollowTheClassTreeAndVectorsTakeTheSourcesSize)
{
    fsmSTATE_FACTORY body("registry_test_copies");
    bfsmRegisterBodyStateTypes(body);
    const std::unique_ptr<fsmSTATE_DESC> made(body.CreateDesc(dsSTRID("action"), nullptr));
    // The cast is unchecked and relies on the "action" row making a bfsmACTION_DESC.
    auto& fresh = static_cast<bfsmACTION_DESC&>(*made);
    EXPECT_TRUE(fresh.isForceStopChannelSeqOnExit);
    EXPECT_FALSE(fresh.isAlwaysSkippable);
    EXPECT_TRUE(fresh.nameSeq.IsEmpty());

    const std::unique_ptr<fsmSTATE_DESC> filled(body.CreateDesc(dsSTRID("action"), nullptr));
    auto& source = static_cast<bfsmACTION_DESC&>(*filled);
    for (const char* name : {"a", "b", "c", "d", "e"})
        source.nameSeq.Push(dsSTRID(name));
    // Both flags are set against their defaults (false and true), so the values found after the
    // copy can only come from the source.
    source.isAlwaysSkippable = true;
    source.isForceStopChannelSeqOnExit = false;
    ASSERT_TRUE(body.CopyDesc(source, fresh));
    EXPECT_EQ(fresh.nameSeq.Count(), 5) << "the anim description's part first";
    EXPECT_TRUE(fresh.isAlwaysSkippable);
    EXPECT_FALSE(fresh.isForceStopChannelSeqOnExit);
    // A copy that emptied its destination before reading the source would lose the five names
    // here.
    ASSERT_TRUE(body.CopyDesc(source, source));
    EXPECT_EQ(source.nameSeq.Count(), 5) << "onto itself: unchanged";

    const std::unique_ptr<fsmSTATE_DESC> emptyDesc(body.CreateDesc(dsSTRID("action"), nullptr));
    // The destination holds five names from the copy before. Taking over an empty list must also
    // give back their storage, not just set the count to 0.
    ASSERT_TRUE(body.CopyDesc(*emptyDesc, fresh));
    EXPECT_EQ(fresh.nameSeq.Count(), 0);
    EXPECT_EQ(fresh.nameSeq.Capacity(), 0) << "no storage beyond the source's";

    const std::unique_ptr<fsmSTATE> ragdoll(body.CreateState(dsSTRID("ragdoll_timed")));
    const auto* timed = dynamic_cast<const bfsmRAGDOLL_TIMED_STATE*>(ragdoll.get());
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->GetLastCentre().x, 2000000.0f);
    EXPECT_EQ(timed->GetLastCentre().y, 2000000.0f);
    EXPECT_EQ(timed->GetLastCentre().z, 2000000.0f);
    const std::unique_ptr<fsmSTATE_DESC> timedDesc(body.CreateDesc(dsSTRID("ragdoll_timed"), nullptr));
    EXPECT_EQ(static_cast<const bfsmRAGDOLL_TIMED_DESC&>(*timedDesc).accCentre, 0.0f);
}

// What a fresh state of the goal controllers and of lip sync starts with.
TEST(BsmStateRegistry, FreshGoalControllersAndLipSyncHoldTheirDefaults)
{
    fsmSTATE_FACTORY body("registry_test_defaults");
    bfsmRegisterBodyStateTypes(body);
    // These four kinds share one base class for their state, and the loop checks the defaults kept
    // there.
    for (const char* name : {"aim_goal_ctrl", "pos_goal_ctrl", "pos_aim_ctrl", "pos_dir_aim_ctrl"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<fsmSTATE> made(body.CreateState(dsSTRID(name)));
        const auto* goal = dynamic_cast<const bfsmGOAL_CTRL_STATE*>(made.get());
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(goal->GetBand(), -1);
        EXPECT_FALSE(goal->IsClient());
        // Only kinds whose state derives from this class have the fixed vector; for the others the
        // check is passed over.
        if (const auto* aim = dynamic_cast<const bfsmPOS_AIM_CTRL_STATE*>(goal)) {
            EXPECT_EQ(aim->GetFixed().x, 0.0f);
            EXPECT_EQ(aim->GetFixed().y, 0.0f);
            EXPECT_EQ(aim->GetFixed().z, 0.0f);
        }
    }
    const std::unique_ptr<fsmSTATE> lip(body.CreateState(dsSTRID("lip_sync")));
    const auto* lipSync = dynamic_cast<const bfsmLIP_SYNC_STATE*>(lip.get());
    ASSERT_NE(lipSync, nullptr);
    EXPECT_EQ(lipSync->GetSampleRate(), 44100);
    EXPECT_TRUE(lipSync->IsCloseOnly());
    EXPECT_FALSE(lipSync->IsExpression());
    EXPECT_EQ(lipSync->GetEntryCount(), 0);
}

TEST(BsmStateRegistry, TheRegistriesAreMadeOnceAndListedOnce)
{
    fsmSTATE_FACTORY& human = bfsmHumanStateRegistry();
    // Two calls give the same object, so pointers to the registry can be compared and kept.
    EXPECT_EQ(&bfsmHumanStateRegistry(), &human);
    bfsmEnterStateRegistries();
    bfsmEnterStateRegistries();
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("human")), &human);
    // Entering the registries twice must not list them twice. If it did, this one removal would
    // leave a second entry to be found.
    fsmLibrary().RemoveFactory(&human);
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("human")), nullptr) << "listed once: one removal takes it out";
    // The library is shared by the whole program, so entering again both shows that a removed
    // registry comes back and leaves the list filled.
    bfsmEnterStateRegistries();
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("human")), &human);
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("no_such_registry")), nullptr);
}

// Descriptions that name "human" or "body" as their factory, read after the
// registration (which a library emptied by a shut-down gets back).
class BsmStateRegistryDesc : public entity_test::EntityTest {
protected:
    // The entity fixture has to be set up first. The property, framework and body types follow,
    // because parsing a description looks them all up by name.
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
    }
    // Entities go first, since their machines may still use descriptions and event maps. Then the
    // library is emptied, which is why every set-up has to register again.
    void TearDown() override
    {
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }
    // Turns text into a section and reads it as a description without a parent. The text names its
    // own factory through nameStateFactory.
    fsmDESC_REF Parse(const char* text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "body.ps");
        return fsmLibrary().ParseDesc(root, fsmDESC_REF(), "registry_desc", nullptr);
    }
    // The pointer belongs to the description behind `ref`, so `ref` has to outlive its use. An
    // unknown name gives null.
    static const fsmSTATE_DESC* State(const fsmDESC_REF& ref, const char* name)
    {
        const int index = ref.description->FindState(dsSTRID(name));
        return index < 0 ? nullptr : ref.description->GetState(index).description.Get();
    }
};

TEST_F(BsmStateRegistryDesc, RegistriesAreSelectedByNameAndCopyOnlyTheirOwnType)
{
    // An emptied library stands for one after a shut-down. Registering twice afterwards has to
    // bring back the same two registries with unchanged kind counts.
    fsmLibrary().Clear();
    bsmRegisterCommands();
    bsmRegisterCommands();
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("human")), &bfsmHumanStateRegistry());
    EXPECT_EQ(fsmLibrary().FindFactory(dsSTRID("body")), &bfsmBodyStateRegistry());
    EXPECT_EQ(bfsmHumanStateRegistry().KindCount(), 45);
    EXPECT_EQ(bfsmBodyStateRegistry().KindCount(), 43);

    // Pairs of a parent and a derived state: "sneak", "waitMore" and "swingHard" keep their
    // parent's type, while "boxWait" and "fall" change it.
    const fsmDESC_REF human = Parse(R"(nameStateFactory = "human"; states {
        walk { type = "floor"; timeAiming = [0.5, 1]; translateList = ["wpn__fire", "wpn__reload"]
               animation { stay { ASSAULT_RIFLE { no_aim = ["idle_a", "idle_b"] } } sit { COMMON { no_aim = ["sit"] } } } }
        sneak { parent = "walk"; type = "floor"; useTranPjl = 1 }
        idle { type = "floor_idle" }
        aim { type = "aim_mng" }
        wait { type = "timer"; timeActive = 3 }
        waitMore { parent = "wait"; type = "timer" }
        box { type = "container" }
        boxWait { parent = "box"; type = "timer" }
        swing { type = "action"; nameSeq = ["swing_a", "swing_b"]; isAlwaysSkippable = true }
        swingHard { parent = "swing"; type = "action"; playRate = [2] }
        fall { parent = "swing"; type = "ragdoll_2_anim" }
    })");
    ASSERT_FALSE(human.IsEmpty());
    EXPECT_EQ(human.factory, &bfsmHumanStateRegistry());
    ASSERT_NE(State(human, "walk"), nullptr);
    EXPECT_EQ(State(human, "walk")->kind, dsSTRID("floor"));
    const auto* walkDesc = dynamic_cast<const bfsmFLOOR_MAIN_DESC*>(State(human, "walk"));
    const auto* sneak = dynamic_cast<const bfsmFLOOR_MAIN_DESC*>(State(human, "sneak"));
    ASSERT_NE(walkDesc, nullptr);
    ASSERT_NE(sneak, nullptr);
    // A pair in the text is read as a range, so [0.5, 1] gives 0.5 as the lower end and 1 as the
    // upper.
    EXPECT_FLOAT_EQ(walkDesc->timeAiming.Min(), 0.5f);
    EXPECT_FLOAT_EQ(walkDesc->timeAiming.Max(), 1.0f);
    ASSERT_EQ(walkDesc->translateList.Count(), 2);
    EXPECT_EQ(walkDesc->translateList[1], dsSTRID("wpn__reload"));
    // "sneak" sets useTranPjl for itself, and the parent it was copied from must not change with
    // it.
    EXPECT_FALSE(walkDesc->useTranPjl);
    EXPECT_TRUE(sneak->useTranPjl);
    EXPECT_EQ(sneak->translateList.Count(), 2) << "copied from its parent";
    dsVECTOR<dsSTRID> names;
    // Collecting is not a const method, hence the cast. "sneak" gives no animation of its own, so
    // "idle_a", "idle_b" and "sit" all come from the tables copied from "walk".
    const_cast<bfsmFLOOR_MAIN_DESC*>(sneak)->CollectAnimationNames(names);
    ASSERT_EQ(names.Count(), 3) << "the stay and sit tables";
    EXPECT_EQ(names[0], dsSTRID("idle_a"));
    EXPECT_EQ(names[2], dsSTRID("sit"));
    EXPECT_NE(dynamic_cast<const bfsmFLOOR_IDLE_DESC*>(State(human, "idle")), nullptr);
    EXPECT_NE(dynamic_cast<const bfsmAIM_MNG_DESC*>(State(human, "aim")), nullptr);
    // The descriptions were checked above; these two check that the matching state classes are
    // made under the same names.
    const std::unique_ptr<fsmSTATE> floor(bfsmHumanStateRegistry().CreateState(dsSTRID("floor")));
    EXPECT_NE(dynamic_cast<bfsmFLOOR*>(floor.get()), nullptr);
    const std::unique_ptr<fsmSTATE> aim(bfsmBodyStateRegistry().CreateState(dsSTRID("aim_mng")));
    EXPECT_NE(dynamic_cast<bfsmAIM_MNG*>(aim.get()), nullptr);
    // A parent of the same type is copied; one of another type gives defaults.
    const auto* waitMore = dynamic_cast<const fsmTIMER_DESC*>(State(human, "waitMore"));
    ASSERT_NE(waitMore, nullptr);
    // "waitMore" gives no timeActive, so the 3 is its parent's.
    EXPECT_EQ(waitMore->duration.Value(), 3.0f);
    const auto* boxWait = dynamic_cast<const fsmTIMER_DESC*>(State(human, "boxWait"));
    ASSERT_NE(boxWait, nullptr);
    // A count of 0 means that no duration was given: nothing of the container parent carries over
    // to a timer.
    EXPECT_EQ(boxWait->duration.count, 0);
    const auto* swingHard = dynamic_cast<const bfsmACTION_DESC*>(State(human, "swingHard"));
    ASSERT_NE(swingHard, nullptr);
    EXPECT_EQ(swingHard->nameSeq.Count(), 2) << "copied from its parent";
    EXPECT_TRUE(swingHard->isAlwaysSkippable);
    // The single rate is the derived state's own key, next to the two names and the flag it
    // inherits.
    EXPECT_EQ(swingHard->playRateCount, 1);
    const std::unique_ptr<fsmSTATE> anim(bfsmBodyStateRegistry().CreateState(dsSTRID("anim")));
    EXPECT_NE(dynamic_cast<bfsmANIM_STATE*>(anim.get()), nullptr);
    // The stored type names decide, so an action parent is not a template.
    ASSERT_NE(State(human, "fall"), nullptr);
    EXPECT_EQ(State(human, "fall")->kind, dsSTRID("ragdoll_2_anim"));
    const auto* fall = dynamic_cast<const bfsmACTION_DESC*>(State(human, "fall"));
    // The cast succeeds, so this description derives from the action's. The class tree would allow
    // a copy, yet the differing kind names prevent it and the list stays empty.
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(fall->nameSeq.Count(), 0) << "nothing of the action parent";
    EXPECT_FALSE(fall->isAlwaysSkippable);

    // "body" has no floor state: the section makes none.
    const fsmDESC_REF body =
        Parse(R"(nameStateFactory = "body"; states { walk { type = "floor" } idle { type = "base" } })");
    // One state of an unknown type does not fail the whole description: "walk" is left out and
    // "idle" is still read.
    ASSERT_FALSE(body.IsEmpty());
    EXPECT_EQ(body.factory, &bfsmBodyStateRegistry());
    const fsmSTATE_DESC* walk = State(body, "walk");
    EXPECT_EQ(walk, nullptr);
    ASSERT_NE(State(body, "idle"), nullptr);
}

// The container's rules on "human" descriptions: inherited children keep
// what a derived section does not give, "remove" takes one out, and
// whatever reaches the container reaches each body child's own map.
TEST_F(BsmStateRegistryDesc, HumanContainersInheritChildrenAndPassEventsToEach)
{
    // "box2" overrides one child, says nothing of "sync" and removes "idle", which covers the
    // three things a derived section can do with an inherited child.
    const fsmDESC_REF human = Parse(R"(nameStateFactory = "human"; states {
        box { type = "container"; states { walk { type = "floor"; timeAiming = 0.5 }
                                           sync { type = "attack_sync" } idle { type = "floor_idle" } } }
        box2 { parent = "box"; type = "container"; states { walk { type = "floor"; useTranPjl = 1 }
                                                            idle { remove = true } } }
        empty { type = "container" }
    })");
    ASSERT_FALSE(human.IsEmpty());
    const auto* box = dynamic_cast<const fsmCONTAINER_DESC*>(State(human, "box"));
    const auto* box2 = dynamic_cast<const fsmCONTAINER_DESC*>(State(human, "box2"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box2, nullptr);
    // Children keep the order of the text: walk 0, sync 1, idle 2. A child that is not there gives
    // -1, and the parent keeps its "idle" although the derived container dropped it.
    EXPECT_EQ(box->FindChild(dsSTRID("idle")), 2);
    EXPECT_EQ(box2->FindChild(dsSTRID("idle")), -1) << "removed";

    fsmSTATE_FACTORY& registry = bfsmHumanStateRegistry();
    std::unique_ptr<fsmSTATE> made(registry.CreateState(dsSTRID("container")));
    auto* container = dynamic_cast<fsmCONTAINER*>(made.get());
    ASSERT_NE(container, nullptr);
    container->SetDescription(box2);
    // The children are made here, by the given registry, from the description's list. Before this
    // call the container has none to ask for.
    container->InitFromDesc(box2, &registry);
    ASSERT_EQ(container->ChildCount(), 2);
    // The names come in child order, so this also shows that "sync" followed along without being
    // mentioned in "box2".
    EXPECT_EQ(container->Describe(), dsSTRING("(walk, sync)"));
    auto* walk = dynamic_cast<bfsmFLOOR*>(container->GetChild(0));
    auto* sync = dynamic_cast<bfsmBODY_STATE*>(container->GetChild(1));
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(sync, nullptr);
    const auto* walkDesc = dynamic_cast<const bfsmFLOOR_MAIN_DESC*>(walk->GetDescription());
    ASSERT_NE(walkDesc, nullptr);
    // The merged child holds both keys: useTranPjl from "box2" and timeAiming from "box".
    EXPECT_TRUE(walkDesc->useTranPjl);
    EXPECT_FLOAT_EQ(walkDesc->timeAiming.Max(), 0.5f) << "kept from the inherited child";
    bfsmBODY_DATA data;
    // Both children write to one record, as the states of one body do. Without a record the flag
    // events below would leave nothing to check.
    walk->SetBodyData(&data);
    sync->SetBodyData(&data);

    // Nothing is sent to a child directly: each event goes to the container, and the effect is
    // read from the child or from the record.
    container->HandleEventId(bsmGetMoveFloorRunEventId());
    EXPECT_EQ(walk->GetMoveMode(), bfsmFLOOR_RUN);
    container->HandleEventId(bsmGetHideoutJumpAttackEventId());
    EXPECT_NE(data.states.flags & bfsmBODY_JUMP_ATTACK, 0u);
    container->HandleEventId(bsmGetMoveFreezeRootEventId());
    EXPECT_EQ(data.move.motionFlags & bfsmMOVE_FROZEN, bfsmMOVE_FROZEN) << "each child's inherited handler";

    std::unique_ptr<fsmSTATE> none(registry.CreateState(dsSTRID("container")));
    auto* empty = static_cast<fsmCONTAINER*>(none.get());
    empty->SetDescription(State(human, "empty"));
    empty->InitFromDesc(State(human, "empty"), &registry);
    // With no child left to wait for, the container is finished at once, and it neither polls true
    // nor holds back a switch.
    EXPECT_TRUE(empty->IsFinished());
    EXPECT_FALSE(empty->Poll());
    EXPECT_FALSE(empty->DefersSwitch(nullptr));
    EXPECT_EQ(empty->Describe(), dsSTRING("()"));
}

// The debug sink is a plain function pointer and cannot carry a string of its own, so the text is
// gathered here. It is appended, so a report written in several pieces is kept whole.
std::string gReported;
void KeepReported(const char* text) { gReported += text; }

// The kinds either registry marks as run come out once each, in the rows'
// order, and the shut-down line names them.
TEST(BsmStateRegistry, TypesRunAreListedInRowOrderFromBothRegistries)
{
    // Registering again makes sure the kinds are there to be marked, whichever test ran before on
    // these shared registries.
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    bfsmRegisterBodyStateTypes(bfsmBodyStateRegistry());
    // Marked in an order unlike the rows', where hit is 26, aim_mng 33 and floor 44. "hit" is
    // marked in both registries to show that it is listed once.
    bfsmHumanStateRegistry().MarkRun(dsSTRID("floor"));
    bfsmHumanStateRegistry().MarkRun(dsSTRID("hit"));
    bfsmBodyStateRegistry().MarkRun(dsSTRID("hit"));
    bfsmBodyStateRegistry().MarkRun(dsSTRID("aim_mng"));
    // Other tests of this program may have run bodies: only the order of
    // these three and that no name repeats are certain.
    const std::vector<const char*> ran = bfsmStateTypesRun();
    std::vector<std::string> names(ran.begin(), ran.end());
    // A name that is not in the list gives the list's size as its position.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // Once "floor" is known to be in the list, the two comparisons below also prove the others
    // present, since a missing name would have the largest position.
    ASSERT_LT(at("floor"), std::ptrdiff_t(names.size()));
    EXPECT_LT(at("hit"), at("aim_mng"));
    EXPECT_LT(at("aim_mng"), at("floor"));
    // std::unique only finds equal neighbours, so a copy is sorted. `names` keeps its order for
    // the expected line below.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "a kind of both registries once";

    gReported.clear();
    // The earlier sink is kept and put back right after the report, before any check, so later
    // output does not end up in the string.
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink(&KeepReported);
    bfsmReportStateTypesRun();
    osSetDebugOutputSink(previous);
    // The line is built from the list itself, because other tests may have added kinds. With just
    // the three marked here it reads "body: 3 of 45 state types ran: hit, aim_mng, floor",
    // followed by a line break.
    std::string expected = "body: " + std::to_string(names.size()) + " of 45 state types ran";
    for (size_t i = 0; i < names.size(); ++i)
        expected += (i == 0 ? ": " : ", ") + names[i];
    EXPECT_EQ(gReported, expected + "\n");
}

}   // namespace
