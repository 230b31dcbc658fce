// The single smart object and its user: the permission checks with and
// without a script class, a request granted at once or answered late, one
// smart object taking the user from another, the mirror attach, the end of
// a stay, and the action checks with their cached place queries.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Counts each callback's turn: the script keeps, per callback, the step at
// which it last ran (0: never).
constexpr const char kScript[] =
    "var step : int\\nvar requested : int\\nvar entered : int\\nvar denied : int\\nvar ended : int\\n"
    "var aborted : int\\nvar exited : int\\nvar inited : int\\n"
    "override OnInit\\n step := step + 1\\n inited := step\\nend\\n"
    "override OnAttachRequestSmt\\n step := step + 1\\n requested := step\\nend\\n"
    "override OnEnterSmt\\n step := step + 1\\n entered := step\\nend\\n"
    "override OnDenyEnterSmt\\n step := step + 1\\n denied := step\\nend\\n"
    "override OnEndSmt\\n step := step + 1\\n ended := step\\nend\\n"
    "override OnAbortSmt\\n step := step + 1\\n aborted := step\\nend\\n"
    "override OnExitSmt\\n step := step + 1\\n exited := step\\nend\\n"
    "var frames : string\\nvar frameId : int\\nvar animEvent : string\\n"
    "override OnUserActionFrame(*)\\n frames := frames + name + \\\";\\\"\\n frameId := id\\nend\\n"
    "override OnUserAnimEvent(*)\\n animEvent := nameEvent\\nend\\n";

// A user: a state machine and a network identity.
constexpr const char kUser[] = "properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"common\"\n"
                               "  states { idle { type = \"base\" } } } }\n id { type = \"prop_syncable_entity\" } }\n";
// The same machine as `kUser` without the identity property, so a difference in behaviour can come
// only from the missing identity.
constexpr const char kUserWithoutId[] =
    "properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"common\"\n"
    "  states { idle { type = \"base\" } } } } }\n";

// `extra` is placed before `action_list` and must end its own line. The three actions differ on
// purpose: "sit" is plain, "lie" refuses players and queries obstacles within a short reach, and
// "jump" is always reachable. With `scripted` false no `sslObj` is written, so the object has no
// script side.
std::string BenchClass(const char* extra, bool scripted)
{
    return std::string("properties {\n smt {\n  type = \"prop_smt\"\n  smt {\n") + extra +
           "   action_list { enter = [ { name = \"sit\" ; placeChecker { pos = [0, 0, 1] } },\n"
           "                           { name = \"lie\" ; isAllowUserPlayer = false ; placeChecker { pos = [5, 0, 0] "
           "; distReach = 0.5 ; isCheckObstacle2User = true } },\n"
           "                           { name = \"jump\" ; placeChecker { pos = [9, 0, 0] ; alwaysReachable = true } "
           "} ] }\n" +
           (scripted ? std::string("   sslObj = \"") + kScript + "\"\n" : std::string()) + "  }\n }\n}\n";
}

// The place part stays empty, since a single object has no named places to choose from.
smtACTION_ID Action(const char* name) { return smtACTION_ID{dsSTRID(), dsSTRID(name)}; }

class SmtObjSingle : public entity_test::EntityTest {
protected:
    // Types are registered before the classes that name them are derived. The bench variants share
    // their actions and differ in one trait each: no script, forced ownership, or a machine of
    // their own.
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        // The check keeps the factory from being added again when an earlier test has already put
        // it into the shared library.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        ASSERT_TRUE(propRegisterSmt());
        Derive("bench", "entity", BenchClass("", true));
        Derive("plain_bench", "entity", BenchClass("", false));
        Derive("forced_bench", "entity", BenchClass("   isForceOwnership = true\n", true));
        // The machine's states "sit" and "lie" carry the names of two of the actions; "jump" has
        // no state here.
        Derive("machine_bench", "entity",
               BenchClass("   fsm { nameStateFactory = \"common\" ; fsm { isSyncBySelf = true } ;\n"
                          "         states { sit { type = \"base\" } lie { type = \"base\" } } }\n",
                          true));
        Derive("user", "entity", kUser);
        Derive("user_without_id", "entity", kUserWithoutId);
    }
    // Player entries go before the entities, and the machine descriptions after them.
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        EntityTest::TearDown();
        fsmLibrary().ClearDescs();
    }

    // The shared pointer lives only inside this function. The raw pointer handed out depends on
    // the entity keeping the object, so it must not be used after the entity is gone.
    smtOBJ_SINGLE* Smt(const char* cls, const char* name)
    {
        entENTITY* entity = StartEntity(cls, name);
        const dsSHARED_PTR<smtOBJ> smt = smtFromActor(entity);
        return dynamic_cast<smtOBJ_SINGLE*>(smt.Get());
    }
    propFSM* User(const char* name, const char* cls = "user")
    {
        entENTITY* entity = StartEntity(cls, name);
        return entity ? dynamic_cast<propFSM*>(propFindFsm(entity->GetContainer())) : nullptr;
    }
    // Gives -1 for a missing or non-integer variable, so a step of 0 reliably means that the
    // callback exists and never ran.
    static int Var(const smtOBJ& smt, const char* name)
    {
        dsDATA value;
        int out = -1;
        if (!smt.GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk() || !value.GetInt(out, 0))
            return -1;
        return out;
    }
    // The "?" keeps a failed lookup apart from a script string that is simply empty.
    static std::string Text(const smtOBJ& smt, const char* name)
    {
        dsDATA value;
        dsSTRING out;
        if (!smt.GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk() || !value.GetString(out, 0))
            return "?";
        return out.CStr();
    }
    // Reads the unit from the property's ownership table. The tests write to the same table to
    // play the part of a pending or foreign owner.
    static mpOWNERSHIP_STATE Unit(smtOBJ_SINGLE& smt)
    {
        return smt.GetProperty()->GetOwnership().GetState(smt.GetGlobalUnit());
    }
};

TEST_F(SmtObjSingle, WithoutAScriptClassEveryCheckAnswersNatively)
{
    smtOBJ_SINGLE* smt = Smt("plain_bench", "bench");
    propFSM* user = User("unit");
    ASSERT_NE(smt, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(smt->GetScriptObject());
    EXPECT_STREQ(smt->GetName().GetStr(), "bench_smt");
    EXPECT_TRUE(smt->CheckEnter(user));
    EXPECT_TRUE(smt->IsAvailable());
    EXPECT_TRUE(smt->CheckSlotEnter(dsSTRID("sit"), user));
    // The object is open to the user, so this refusal comes from the unknown action name alone.
    EXPECT_FALSE(smt->CheckSlotEnter(dsSTRID("none"), user));
    // The entity locked (0x01 by default): neither enters nor is available.
    smt->GetEntity()->Lock();
    EXPECT_FALSE(smt->CheckEnter(user));
    EXPECT_FALSE(smt->IsAvailable());
    // Must come before the request below, since a locked entity refuses to let the user enter.
    smt->GetEntity()->Unlock();
    // Without a script object nothing is raised, and the user still enters.
    smt->RequestAttach(user, Action("sit"), false, false);
    EXPECT_EQ(smt->GetUserState(), smtUS_FSM_ATTACHED);
    // Calling a callback by name on an object without a script must pass quietly; there is no
    // result to check beyond reaching the end.
    smt->CallScript("OnEnterSmt", dsVECTOR_PARAM_LIST());
}

TEST_F(SmtObjSingle, TheActionsFlagsJoinThePermissionTest)
{
    smtOBJ_SINGLE* smt = Smt("bench", "bench");
    propFSM* player = User("player");
    propFSM* unit = User("unit");
    ASSERT_NE(smt, nullptr);
    // Being on the player list is what makes this entity a player for the checks. "unit" is never
    // added, which is why it may use "lie" and the player may not.
    gsGetPlayerList().AddEntity(player->GetOwner(), sslOBJ_REF(), true);
    // The property and the description allow players; "lie" does not.
    const struct CASE {
        propFSM* user;
        const char* action;
        bool allowed;
    } cases[] = {
        {player, "sit", true},
        {player, "lie", false},
        {unit, "lie", true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(smt->CheckSlotEnter(dsSTRID(c.action), c.user), c.allowed) << c.action;
    // An owner blocks others only with 0x02 on either side.
    smt->SetOwner(player->GetOwner());
    // The bench has an owner now but not the `isUseOwnerEnt` setting, so a stranger still gets in.
    // The "owned_bench" class below differs by that setting and turns the same stranger away.
    EXPECT_TRUE(smt->CheckEnter(unit));
    Derive("owned_bench", "entity", BenchClass("   isUseOwnerEnt = true\n", false));
    smtOBJ_SINGLE* owned = Smt("owned_bench", "owned");
    owned->SetOwner(player->GetOwner());
    EXPECT_FALSE(owned->CheckEnter(unit));
    EXPECT_TRUE(owned->CheckEnter(player));
}

TEST_F(SmtObjSingle, ARequestGrantedAtOnceEntersInTheSameCall)
{
    smtOBJ_SINGLE* smt = Smt("bench", "bench");
    propFSM* user = User("unit");
    ASSERT_NE(smt, nullptr);
    // `OnInit` has already run as step 1 when the object is handed out. The step numbers in these
    // tests count on from there.
    EXPECT_EQ(Var(*smt, "inited"), 1);
    smt->RequestAttach(user, Action("sit"), false, false);
    EXPECT_EQ(smt->GetUserState(), smtUS_FSM_ATTACHED);
    // Steps 2 and 3 show that the request callback runs before the enter callback, and that both
    // ran inside the one `RequestAttach` call, without an `Update`.
    EXPECT_EQ(Var(*smt, "requested"), 2);
    EXPECT_EQ(Var(*smt, "entered"), 3);
    EXPECT_EQ(smt->GetUser(), user->GetOwner());
    EXPECT_EQ(smt->GetUserFsm(), user);
    EXPECT_EQ(Unit(*smt), OS_GRANTED);
    // Only the current user may enter now; a second request does nothing.
    propFSM* other = User("other");
    EXPECT_FALSE(smt->CheckEnter(other));
    EXPECT_TRUE(smt->CheckEnter(user));
    // "lie" would be open to this user on a free object, so it is the current stay that makes the
    // request fail.
    smt->RequestAttach(other, Action("lie"), false, false);
    EXPECT_EQ(smt->GetUserFsm(), user);

    dsSTRING text;
    smt->GetDebugText(text);
    EXPECT_STREQ(text.CStr(), "Smt Name: bench_smt\nSmt State: FSM_ATTACHED\nSmt User: unit\nSmt entry point: sit\n");

    // The stay ends: "OnEndSmt" then "OnExitSmt"; the unit goes back.
    smt->ExitIfAttached(false);
    EXPECT_EQ(smt->GetUserState(), smtUS_UNDEF);
    EXPECT_EQ(Var(*smt, "ended"), 4);
    // `step` goes up once per callback, so 4 and 5 prove the order of the two as well as that
    // nothing ran in between. `aborted` staying at 0 separates a normal end from an abort.
    EXPECT_EQ(Var(*smt, "exited"), 5);
    EXPECT_EQ(Var(*smt, "aborted"), 0);
    EXPECT_EQ(smt->GetUser(), nullptr);
    // If the unit were kept, the next request for this object would find it taken.
    EXPECT_EQ(Unit(*smt), OS_AVAILABLE);
}

TEST_F(SmtObjSingle, TheUsersActionFramesAndAnimationEventsReachTheScriptWhileInside)
{
    smtOBJ_SINGLE* smt = Smt("bench", "bench");
    propFSM* user = User("unit");
    ASSERT_NE(smt, nullptr);
    // The ids are joined from a group and an event name and must match the ones the smart object
    // listens to, or the notifications below would go unheard.
    const dsSTRID actionFrame = fsmJoinEventId("bfsm", "handle_af");
    const dsSTRID animEvent = fsmJoinEventId("bfsm", "handle_anim_event");
    bfsmANIM_FLAG_RECORD grab{dsSTRING("grab"), 3};
    dsSTRID step("step_left");
    // Nobody listens before the stay.
    EXPECT_FALSE(user->HasHandler(actionFrame));
    smt->RequestAttach(user, Action("sit"), false, false);
    ASSERT_EQ(smt->GetUserState(), smtUS_FSM_ATTACHED);
    user->Notify(actionFrame, &grab);
    bfsmANIM_FLAG_RECORD release{dsSTRING("release"), 1};
    user->Notify(actionFrame, &release);
    user->Notify(animEvent, &step);
    // `frames` is appended to while `frameId` is overwritten. The text thus proves that both
    // records arrived, in order, and the id shows only the last one, 1 from "release".
    EXPECT_EQ(Text(*smt, "frames"), "grab;release;");
    EXPECT_EQ(Var(*smt, "frameId"), 1);
    EXPECT_EQ(Text(*smt, "animEvent"), "step_left");
    // After the stay the user's frames are no longer heard.
    smt->ExitIfAttached(false);
    EXPECT_FALSE(user->HasHandler(actionFrame));
    user->Notify(actionFrame, &grab);
    // The text must still hold two entries; a handler left on the user would have added a second
    // "grab;".
    EXPECT_EQ(Text(*smt, "frames"), "grab;release;");
}

TEST_F(SmtObjSingle, TheDescriptionsMachineRunsInTheUsersUntilItAsksToLeave)
{
    smtOBJ_SINGLE* smt = Smt("machine_bench", "bench");
    propFSM* user = User("unit");
    ASSERT_NE(smt, nullptr);
    // The smart object's machine is attached as a state of the user's root machine, so the test
    // looks into the user and not into the smart object.
    auto* machine = dynamic_cast<fsmMACHINE*>(user->GetRoot());
    ASSERT_NE(machine, nullptr);
    // The attached state is found under the smart object's own name.
    const dsSTRID name("bench_smt");
    // A stay ends by the attached machine's own request: at once, or at the
    // next update when it comes the holder's way (the machine still runs).
    const struct CASE {
        // As the cases show, setting the first flag turns the end into an abort, and setting the
        // second puts the exit off until the next update.
        fsmDETACH_NOTICE notice;
        bool deferred;
        const char* callback;
    } cases[] = {
        {{false, false}, false, "ended"},
        {{true, false}, false, "aborted"},
        {{false, true}, true, "ended"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.callback);
        // Each round attaches the same user to the same object again, so it also checks that the
        // round before left nothing behind.
        smt->RequestAttach(user, Action("sit"), false, false);
        ASSERT_EQ(smt->GetUserState(), smtUS_FSM_ATTACHED);
        const int index = machine->FindState(name);
        ASSERT_GE(index, 0);
        auto* holder = dynamic_cast<fsmHOLDER*>(machine->GetState(index));
        ASSERT_NE(holder, nullptr);
        // The cases are const and `Fire` is given a plain pointer to the notice, so each round
        // works on its own copy.
        fsmDETACH_NOTICE notice = c.notice;
        holder->GetMachine()->GetListenerMap()->Fire(fsmEVENT_ID(smtGetCmdDetachEventId()).Id(), &notice);
        // Read after the event. In the first round the steps are 1 to 3 for init, request and
        // enter, then 4 ended and 5 exited, so `step` is 5 and `ended` is `step - 1`. In the
        // deferred round neither callback has run yet: `step` is 11, and the update brings 12 and
        // 13.
        const int step = Var(*smt, "step");
        if (c.deferred) {
            EXPECT_EQ(smt->GetUserState(), smtUS_EXIT_ATTACHED);
            smt->Update(0.1f);
        }
        EXPECT_EQ(smt->GetUserState(), smtUS_UNDEF);
        EXPECT_EQ(Var(*smt, c.callback), c.deferred ? step + 1 : step - 1);
        EXPECT_EQ(Var(*smt, "exited"), c.deferred ? step + 2 : step);
        // The holder must be gone from the user's machine, otherwise the next round could find the
        // old state under the same name.
        EXPECT_LT(machine->FindState(name), 0);
    }
}

TEST_F(SmtObjSingle, ALateAnswerIsDeniedEvenWhenTheUnitIsGrantedLater)
{
    smtOBJ_SINGLE* smt = Smt("bench", "bench");
    propFSM* user = User("unit");
    ASSERT_NE(smt, nullptr);
    // Marking the unit as pending before the request keeps it from being granted at once, so the
    // object has to wait for an answer.
    smt->GetProperty()->GetOwnership().SetState(smt->GetGlobalUnit(), OS_PENDING);
    smt->RequestAttach(user, Action("sit"), false, true);
    EXPECT_EQ(smt->GetUserState(), smtUS_AWAITING_AUTH);
    EXPECT_EQ(smt->GetAuthAnswer(), smtAUTH_PENDING);
    // The wait is matched on the action as well as on the user; the same user with "lie" is not
    // the one awaited.
    EXPECT_TRUE(smt->IsAwaitingAuth(Action("sit"), user));
    EXPECT_FALSE(smt->IsAwaitingAuth(Action("lie"), user));
    smt->Update(0.1f);   // the same frame: it waits
    EXPECT_EQ(smt->GetUserState(), smtUS_AWAITING_AUTH);
    smt->SetAuthAnswer(Action("sit"), user, true);

    // Within the frame of the request `Update` only waits, so the counter has to advance before
    // the outcome can be seen.
    gsFRAME_STATE::IncrementFrameCounter();
    smt->GetProperty()->GetOwnership().SetState(smt->GetGlobalUnit(), OS_GRANTED);
    smt->Update(0.1f);
    EXPECT_EQ(smt->GetUserState(), smtUS_UNDEF);
    // Step 3 follows init and request directly: the user is denied without ever having entered,
    // although the answer was positive and the unit is granted by now.
    EXPECT_EQ(Var(*smt, "denied"), 3);
    EXPECT_EQ(Var(*smt, "entered"), 0);
    EXPECT_EQ(smt->GetUserFsm(), nullptr);
}

TEST_F(SmtObjSingle, EnteringOneSmartObjectAbortsTheUsersStayInAnother)
{
    smtOBJ_SINGLE* first = Smt("bench", "first");
    smtOBJ_SINGLE* second = Smt("bench", "second");
    propFSM* user = User("unit");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The pending unit holds the first stay at the waiting stage. The test therefore covers a user
    // who is taken away before being inside.
    first->GetProperty()->GetOwnership().SetState(first->GetGlobalUnit(), OS_PENDING);
    first->RequestAttach(user, Action("sit"), false, false);
    ASSERT_EQ(first->GetUserState(), smtUS_AWAITING_AUTH);
    second->RequestAttach(user, Action("sit"), false, false);
    EXPECT_EQ(second->GetUserState(), smtUS_FSM_ATTACHED);
    // The second object's request also cleans up the first one, within the same call and without
    // an update of either.
    EXPECT_EQ(first->GetUserState(), smtUS_UNDEF);
    EXPECT_EQ(first->GetUserFsm(), nullptr);
    EXPECT_GT(Var(*second, "entered"), 0);
    // The forcing request takes a unit held elsewhere.
    smtOBJ_SINGLE* forced = Smt("forced_bench", "forced");
    // Occupied means that somebody else holds the unit. `isForceOwnership` in this class lets the
    // request go through all the same.
    forced->GetProperty()->GetOwnership().SetState(forced->GetGlobalUnit(), OS_OCCUPIED);
    forced->RequestAttach(User("third"), Action("sit"), false, false);
    EXPECT_EQ(forced->GetUserState(), smtUS_FSM_ATTACHED);
}

TEST_F(SmtObjSingle, AttachNowForASecondUserDeniesTheFirst)
{
    smtOBJ_SINGLE* smt = Smt("bench", "bench");
    propFSM* first = User("first");
    propFSM* second = User("second");
    smt->RequestAttach(first, Action("sit"), false, false);
    ASSERT_EQ(smt->GetUserFsm(), first);
    // Unlike `RequestAttach`, which leaves a taken object alone, this call replaces the current
    // user.
    smt->AttachNow(second, Action("lie"));
    EXPECT_EQ(smt->GetUserFsm(), second);
    EXPECT_EQ(smt->GetUserState(), smtUS_FSM_ATTACHED);
    // The first, inside, leaves ("OnAbortSmt", "OnExitSmt") and is denied.
    EXPECT_EQ(Var(*smt, "aborted"), 4);
    EXPECT_EQ(Var(*smt, "exited"), 5);
    EXPECT_EQ(Var(*smt, "denied"), 6);
    // The first user's entry took steps 2 and 3, so leaving and denial are 4 to 6 and the second
    // entry is 7. No number is left over for `OnAttachRequestSmt`: the direct attach does not
    // raise it.
    EXPECT_EQ(Var(*smt, "entered"), 7);
    EXPECT_EQ(smt->GetUserEntry(), Action("lie"));

    // Terminated, the object stays so.
    smt->Terminate();
    EXPECT_EQ(smt->GetUserState(), smtUS_TERMED);
    // The second user was still inside, so terminating aborts that stay as the next step after 7.
    EXPECT_EQ(Var(*smt, "aborted"), 8);
    smt->RequestAttach(first, Action("sit"), false, false);
    smt->AttachNow(first, Action("sit"));
    // Request, direct attach and update are each tried, because any of them could otherwise bring
    // the object back to life.
    smt->Update(0.1f);
    EXPECT_EQ(smt->GetUserState(), smtUS_TERMED);
    EXPECT_EQ(smt->GetUserFsm(), nullptr);
}

TEST_F(SmtObjSingle, AUserWithoutANetworkIdentityChangesNothing)
{
    smtOBJ_SINGLE* smt = Smt("bench", "bench");
    propFSM* user = User("unit", "user_without_id");
    ASSERT_NE(user, nullptr);
    smt->RequestAttach(user, Action("sit"), false, false);
    EXPECT_EQ(smt->GetUserState(), smtUS_UNDEF);
    EXPECT_EQ(smt->GetUserFsm(), nullptr);
    // The request is dropped before the script hears of it. Together with the unit still being
    // available this shows that the refusal comes before any side effect.
    EXPECT_EQ(Var(*smt, "requested"), 0);
    EXPECT_EQ(Unit(*smt), OS_AVAILABLE);
}

TEST_F(SmtObjSingle, TheActionChecks)
{
    smtOBJ_SINGLE* smt = Smt("plain_bench", "bench");
    propFSM* user = User("unit");
    ASSERT_NE(smt, nullptr);
    // No user: every enter action, untested.
    dsVECTOR<smtACTION_ITEM> all;
    smt->CollectActions(all, false, nullptr);
    ASSERT_EQ(all.Count(), 3);
    EXPECT_STREQ(all[1].id.name.GetStr(), "lie");
    // The list item points at the action's own `reach` and holds no copy, so it is good only as
    // long as the action it came from.
    EXPECT_EQ(all[1].checker, &smt->FindAction(Action("lie"))->reach);

    // The user stands far from every place. "lie" queries obstacles: its
    // first check makes the user's record, later ones reuse it.
    static_cast<entENTITY*>(user->GetOwner())->GetInstance()->SetPosition(m3dV{50.0f, 0.0f, 50.0f});
    EXPECT_EQ(smt->PlaceCacheUserCount(), 0);
    smt->CheckPlaceAction(Action("lie"), user, nullptr, false);
    EXPECT_EQ(smt->PlaceCacheUserCount(), 1);
    smt->CheckPlaceAction(Action("lie"), user, nullptr, true);
    smt->CheckPlace(Action("lie"), user, nullptr, 7);
    // The count is of users and not of checks: three checks of "lie" by one user leave one record.
    EXPECT_EQ(smt->PlaceCacheUserCount(), 1);

    // Only "jump" (always reachable) passes, without its checker.
    EXPECT_TRUE(smt->CheckPlaceAction(Action("jump"), user, nullptr, false));
    // "sit" lies at 0, 0, 1 while the user stands at 50, 0, 50, so the place check itself fails
    // here. "none" below fails because no such action exists.
    EXPECT_FALSE(smt->CheckPlaceAction(Action("sit"), user, nullptr, false));
    EXPECT_FALSE(smt->CheckPlaceAction(Action("none"), user, nullptr, false));
    // One passing action is enough, and "jump" provides it.
    EXPECT_TRUE(smt->CheckPlaceAny(user, nullptr, false));
    dsVECTOR<smtACTION_ITEM> open;
    // With a user given and the test switched on, the list shrinks from the three actions
    // collected above to the one that passes.
    smt->CollectActions(open, true, user);
    ASSERT_EQ(open.Count(), 1);
    EXPECT_STREQ(open[0].id.name.GetStr(), "jump");

    // While the unit is occupied elsewhere, no place check passes.
    EXPECT_TRUE(smt->CheckPlace(Action("jump"), user, nullptr, 7));
    smt->GetProperty()->GetOwnership().SetState(smt->GetGlobalUnit(), OS_OCCUPIED);
    // Even the always reachable action fails now. The same call passed just before, and only the
    // unit's state has changed in between.
    EXPECT_FALSE(smt->CheckPlace(Action("jump"), user, nullptr, 7));
}

}   // namespace
