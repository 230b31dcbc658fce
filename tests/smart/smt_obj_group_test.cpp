// The group smart object: its places from the members, the whole-group
// answers (a group without places included), the forwarding by name, the
// request without an action, the dotted script calls and the barrier.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actor/prop_find.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/online/gs_player_list.h"
#include "engine/smart/smt_obj_group.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The user needs both properties: the machine is what `User` returns as a `propFSM`, and the
// identity takes part in attaching. The state factory name "common" must match the one `SetUp`
// registers.
constexpr const char kSeatedUser[] =
    "properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"common\"\n"
    "  states { idle { type = \"base\" } } } }\n id { type = \"prop_syncable_entity\" } }\n";

// Each place counts the calls of "Mark" and its logic-sync starts.
constexpr const char kPlaceScript[] = "var marks : int\\nvar starts : int\\n"
                                      "func Mark\\n marks := marks + 1\\nend\\n"
                                      "override OnLogicSyncStart\\n starts := starts + 1\\nend\\n";

// Splices the members into `smtList` in the order given, which later decides the place indexes.
// The group gets a script object of its own through `sslObj`, so the tests of script calls and
// natives have something to call.
std::string GroupClass(const char* members)
{
    return std::string("properties {\n smt {\n  type = \"prop_smt\"\n  smt {\n   type = \"group\"\n"
                       "   sslObj = \"var seen : int\"\n   smtList {\n") +
           members + "   }\n  }\n }\n}\n";
}

// `extra` lands directly in front of `action_list`, so a caller must end it with its own
// separator, as in "isAbstract = true ;". The script sits inside a quoted string of the
// description, which is why its line ends are written as escaped `\n`.
std::string Place(const char* name, const char* extra = "")
{
    return std::string("    ") + name + " { " + extra +
           " action_list { enter = [ { name = \"sit\" } ] } ; sslObj = \"" + kPlaceScript + "\" }\n";
}

// Builds the two-part id, place first and action second. Nothing checks that the place exists, so
// the tests also use it to ask for "nobody".
smtACTION_ID PlaceAction(const char* place, const char* name) { return smtACTION_ID{dsSTRID(place), dsSTRID(name)}; }

class SmtObjGroup : public entity_test::EntityTest {
protected:
    // Registers the property and state machine types first, then derives the classes whose text
    // names them. A failed registration stops the set-up at its assertion.
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        // The library is reached through a global accessor and `TearDown` clears only its
        // descriptions, so the factory may still be there from an earlier test. It is added only
        // when the lookup finds none.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        ASSERT_TRUE(propRegisterSmt());
        Derive("pair", "entity", GroupClass((Place("left") + Place("right")).c_str()));
        Derive("hollow", "entity",
               GroupClass((Place("left", "isAbstract = true ;") + Place("right", "isAbstract = true ;")).c_str()));
        Derive("user", "entity", kSeatedUser);
    }
    // The player list is emptied before the base class tears the entities down, so it does not
    // outlast them with entries. The machine descriptions go last, once the entities that run them
    // have been dealt with.
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        EntityTest::TearDown();
        fsmLibrary().ClearDescs();
    }

    // Gives null when the entity's smart object is not a group. The pointer returned owns nothing:
    // the shared pointer from `smtFromActor` is a temporary, so the result is usable only while
    // the entity keeps the object alive.
    smtOBJ_GROUP* Group(const char* cls, const char* name)
    {
        entENTITY* entity = StartEntity(cls, name);
        return dynamic_cast<smtOBJ_GROUP*>(smtFromActor(entity).Get());
    }
    propFSM* User(const char* name)
    {
        entENTITY* entity = StartEntity("user", name);
        return entity ? dynamic_cast<propFSM*>(propFindFsm(entity->GetContainer())) : nullptr;
    }
    // Null comes back both for a name no place has and for a place that is not a single object.
    // Tests that dereference the result directly rely on the names given to `GroupClass`.
    static smtOBJ_SINGLE* Single(smtOBJ_GROUP& group, const char* name)
    {
        return dynamic_cast<smtOBJ_SINGLE*>(group.FindSub(dsSTRID(name)));
    }
    // Answers -1 when the variable is missing or is not an integer. A result of 0 therefore proves
    // that the script declared the counter and has not raised it yet.
    static int Var(const smtOBJ& smt, const char* name)
    {
        dsDATA value;
        int out = -1;
        if (!smt.GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk() || !value.GetInt(out, 0))
            return -1;
        return out;
    }
};

TEST_F(SmtObjGroup, ThePlacesAreNamedAfterTheGroupInMemberOrder)
{
    smtOBJ_GROUP* group = Group("pair", "sofa");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSubCount(), 2);
    EXPECT_STREQ(group->GetName().GetStr(), "sofa_smt");
    // The group itself sits in no member list, hence -1, while its places count from 0.
    EXPECT_EQ(group->GetIndex(), -1);
    for (int32_t i = 0; i < 2; ++i) {
        const smtOBJ* place = group->GetSub(i);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->GetIndex(), i);
        EXPECT_EQ(place->GetParent(), group);
        // The place's name is the group's name, an underscore and the member's name: "sofa_smt"
        // and "left" give "sofa_smt_left".
        EXPECT_STREQ(place->GetName().GetStr(), i == 0 ? "sofa_smt_left" : "sofa_smt_right");
    }
    // Two places make 0 and 1 the valid indexes. The neighbours on either side, -1 and 2, must
    // answer null.
    EXPECT_EQ(group->GetSub(-1), nullptr);
    EXPECT_EQ(group->GetSub(2), nullptr);
    EXPECT_EQ(group->GetBarrier().UnitCount(), 2);
    EXPECT_EQ(group->FindSub(dsSTRID("nobody")), nullptr);
}

// Both members of "hollow" are abstract, so neither becomes a place and every whole-group question
// is asked over an empty list.
TEST_F(SmtObjGroup, AGroupOfAbstractMembersHasNoPlaces)
{
    smtOBJ_GROUP* group = Group("hollow", "sofa");
    propFSM* user = User("unit");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSubCount(), 0);
    EXPECT_TRUE(group->IsIdle());
    // An empty name asks about the whole group. With no places the group is idle and busy at the
    // same time, so `IsIdle` must not be read as the opposite of `IsBusy`.
    EXPECT_TRUE(group->IsBusy(dsSTRID()));
    EXPECT_TRUE(group->IsOccupied(dsSTRID(), nullptr));
    EXPECT_FALSE(group->IsAvailable());
    EXPECT_FALSE(group->CheckEnter(user));
    // An empty action id lets the group choose a place. Here it has none to choose, and the
    // request must end without a change.
    group->RequestAttach(user, smtACTION_ID{}, false, false);
    EXPECT_TRUE(group->IsIdle());
    dsVECTOR<smtACTION_ITEM> list;
    group->CollectActions(list, true, nullptr);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(SmtObjGroup, WholeGroupAnswersAndAnswersByName)
{
    smtOBJ_GROUP* group = Group("pair", "sofa");
    propFSM* user = User("unit");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsOccupied(dsSTRID(), nullptr));
    EXPECT_TRUE(group->IsAvailable());
    EXPECT_TRUE(group->CheckEnter(user));
    EXPECT_TRUE(group->CheckEnterAction(user, PlaceAction("left", "sit")));
    // The action "sit" exists on both places, so this refusal comes from the unknown place name
    // alone.
    EXPECT_FALSE(group->CheckEnterAction(user, PlaceAction("nobody", "sit")));
    EXPECT_NE(group->FindAction(PlaceAction("right", "sit")), nullptr);
    EXPECT_EQ(group->FindAction(PlaceAction("nobody", "sit")), nullptr);
    // A name no place has: busy and occupied.
    EXPECT_TRUE(group->IsOccupied(dsSTRID("nobody"), nullptr));
    EXPECT_TRUE(group->IsBusy(dsSTRID("nobody")));

    // One place busy: the group is not, until both are.
    group->SetBusy(true, dsSTRID("left"));
    EXPECT_TRUE(group->IsBusy(dsSTRID("left")));
    EXPECT_FALSE(group->IsBusy(dsSTRID("right")));
    EXPECT_FALSE(group->IsBusy(dsSTRID()));
    // Idle and busy use different thresholds: one busy place is enough to end idleness, while the
    // group counts as busy only when both places are.
    EXPECT_FALSE(group->IsIdle());
    group->SetBusy(true, dsSTRID());
    EXPECT_TRUE(group->IsBusy(dsSTRID()));
    // "left" has been set busy twice by now, once by name and once with the whole group. A single
    // clear frees it, so busy behaves as a flag and not as a count.
    group->SetBusy(false, dsSTRID());
    EXPECT_TRUE(group->IsIdle());

    // The actions carry their place's name.
    dsVECTOR<smtACTION_ITEM> list;
    // With a null user both free places still contribute their action, in member order.
    group->CollectActions(list, true, nullptr);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].id, PlaceAction("left", "sit"));
    EXPECT_EQ(list[1].id, PlaceAction("right", "sit"));
}

TEST_F(SmtObjGroup, ARequestWithoutAnActionGoesToTheFirstFreePlaceOnly)
{
    smtOBJ_GROUP* group = Group("pair", "sofa");
    propFSM* first = User("first");
    propFSM* second = User("second");
    propFSM* third = User("third");
    ASSERT_NE(group, nullptr);
    smtOBJ_SINGLE* left = Single(*group, "left");
    smtOBJ_SINGLE* right = Single(*group, "right");
    // The id is empty, so the group picks the place itself: "left" comes first in member order and
    // is free. One request must fill one place, hence the check that "right" stays empty.
    group->RequestAttach(first, smtACTION_ID{}, false, false);
    EXPECT_EQ(left->GetUserFsm(), first);
    EXPECT_EQ(right->GetUserFsm(), nullptr);
    EXPECT_TRUE(group->IsOccupied(dsSTRID("left"), nullptr));
    // A user as second argument narrows the question to whether that user holds the place. "left"
    // is occupied for `first` but not for `second`, although `second` could not sit there now.
    EXPECT_TRUE(group->IsOccupied(dsSTRID("left"), first));
    EXPECT_FALSE(group->IsOccupied(dsSTRID("left"), second));
    group->RequestAttach(second, smtACTION_ID{}, false, false);
    EXPECT_EQ(right->GetUserFsm(), second);
    // The whole group counts as occupied only now, with both places taken.
    EXPECT_TRUE(group->IsOccupied(dsSTRID(), nullptr));
    EXPECT_FALSE(group->IsIdle());
    // Both taken: nothing more.
    group->RequestAttach(third, smtACTION_ID{}, false, false);
    EXPECT_EQ(left->GetUserFsm(), first);
    EXPECT_EQ(right->GetUserFsm(), second);
    // Every place lets its user go.
    group->AbortUser(first, true, false);
    // The abort is sent to the group without a place name, and the user is found on "right" just
    // as `first` was on "left".
    group->AbortUser(second, true, false);
    EXPECT_EQ(left->GetUserFsm(), nullptr);
    EXPECT_EQ(right->GetUserFsm(), nullptr);
    // With an action, only the named place; an unknown one does nothing.
    group->RequestAttach(third, PlaceAction("nobody", "sit"), false, false);
    EXPECT_TRUE(group->IsIdle());
    // Both places are free again, so a request that ignored the name would land on "left". Finding
    // `third` on "right" shows that the name was followed.
    group->RequestAttach(third, PlaceAction("right", "sit"), false, false);
    EXPECT_EQ(right->GetUserFsm(), third);
    EXPECT_EQ(left->GetUserFsm(), nullptr);
}

TEST_F(SmtObjGroup, DottedScriptCallsReachTheNamedPlace)
{
    smtOBJ_GROUP* group = Group("pair", "sofa");
    ASSERT_NE(group, nullptr);
    const smtOBJ& left = *group->FindSub(dsSTRID("left"));
    const smtOBJ& right = *group->FindSub(dsSTRID("right"));
    ASSERT_TRUE(left.GetScriptObject());
    const dsVECTOR_PARAM_LIST none;
    // The part before the dot picks the place and the rest names the function to run there. One
    // call to the left and two to the right give 1 and 2, so a call sent to the wrong place or to
    // both would show.
    group->CallScript("left.Mark", none);
    group->CallScript("right.Mark", none);
    group->CallScript("right.Mark", none);
    EXPECT_EQ(Var(left, "marks"), 1);
    EXPECT_EQ(Var(right, "marks"), 2);
    // An unknown place, a single place asked to walk further, no name.
    group->CallScript("nobody.Mark", none);
    group->CallScript("left.inner.Mark", none);
    group->CallScript(nullptr, none);
    EXPECT_EQ(Var(left, "marks"), 1);
    EXPECT_EQ(Var(right, "marks"), 2);
    // The places see the group's script object.
    dsDATA value;
    ASSERT_TRUE(group->GetScriptObject());
    ASSERT_TRUE(left.GetScriptObject().GetVarByName(dsSTRID("group"), value).IsOk());
    // Compares references, so the place's `group` variable must hold the group's very own script
    // object and not an equal one.
    EXPECT_EQ(dsDataToSslRef(value), group->GetScriptObject());
}

TEST_F(SmtObjGroup, TheBarrierStartsThePlacesOnceTheyAgree)
{
    smtOBJ_GROUP* group = Group("pair", "sofa");
    ASSERT_NE(group, nullptr);
    smtOBJ_SINGLE* left = Single(*group, "left");
    smtOBJ_SINGLE* right = Single(*group, "right");
    // Only the left unit reaches state 4. The barrier has two units, so the next update must not
    // start anybody.
    left->GetSyncUnit().SetSyncState(4, false, -1.0f);
    group->Update(0.1f);
    EXPECT_EQ(Var(*left, "starts"), 0);
    right->GetSyncUnit().SetSyncState(4, false, -1.0f);
    // The barrier is worked through in `Update`; setting the state alone starts nothing. In this
    // second update both units stand at 4, and each place gets exactly one `OnLogicSyncStart`.
    group->Update(0.1f);
    EXPECT_EQ(Var(*left, "starts"), 1);
    EXPECT_EQ(Var(*right, "starts"), 1);
    EXPECT_TRUE(group->GetBarrier().IsInSync());
}

TEST_F(SmtObjGroup, TheGroupsNativesReachItsPlaces)
{
    smtOBJ_GROUP* group = Group("pair", "sofa");
    ASSERT_NE(group, nullptr);
    const sslOBJ_REF& script = group->GetScriptObject();
    ASSERT_TRUE(script);
    // Calls one native on the group's script object and returns its result. It uses `EXPECT_TRUE`
    // because gtest's fatal assertions cannot stand in a function that returns a value; after a
    // failed call the test goes on with whatever `result` holds.
    const auto call = [&](const char* name, std::initializer_list<dsDATA> arguments) {
        std::vector<dsDATA> list(arguments);
        dsDATA result;
        EXPECT_TRUE(script.CallFuncByName(dsSTRID(name), list.data(), int(list.size()), &result).IsOk()) << name;
        return result;
    };
    EXPECT_EQ(call("GetSubSmtCount", {}).AsInt(), 2);
    // `SubSmt` looks a place up by name and `GetSubSmt` by index. Both give script objects, so the
    // results are compared with the places' script references.
    EXPECT_EQ(dsDataToSslRef(call("SubSmt", {dsDATA(dsSTRING("right"))})),
              group->FindSub(dsSTRID("right"))->GetScriptObject());
    EXPECT_FALSE(dsDataToSslRef(call("SubSmt", {dsDATA(dsSTRING("nobody"))})));
    struct CASE {
        int index;
        const smtOBJ* expected;
    };
    // A null `expected` stands for an empty script reference. The indexes run one step past both
    // ends, -1 and 2, around the valid 0 and 1.
    for (const CASE& c : {CASE{-1, nullptr}, CASE{0, group->GetSub(0)}, CASE{1, group->GetSub(1)}, CASE{2, nullptr}}) {
        const sslOBJ_REF got = dsDataToSslRef(call("GetSubSmt", {dsMakeIntData(c.index)}));
        EXPECT_EQ(got, c.expected ? c.expected->GetScriptObject() : sslOBJ_REF()) << c.index;
    }
    // Every place takes the forced state (the default fills isNetSync).
    call("ForceLogicSync", {dsMakeIntData(6)});
    EXPECT_EQ(Single(*group, "left")->GetSyncUnit().GetSyncState(), 6);
    EXPECT_EQ(Single(*group, "right")->GetSyncUnit().GetSyncState(), 6);
    // Called without arguments, the native asks about the whole group, and nobody has taken a
    // place here.
    EXPECT_FALSE(call("IsOccupied", {}).AsBool());
}

TEST_F(SmtObjGroup, OwnershipNativesOfAnUnknownActionAreDenied)
{
    smtOBJ_GROUP* group = Group("pair", "sofa");
    ASSERT_NE(group, nullptr);
    const smtOBJ_SINGLE& left = *Single(*group, "left");
    // Taken before the calls, so the later comparison shows that asking about an unknown action
    // adds no ownership unit and releasing one removes none.
    const int units = left.GetProperty()->GetOwnership().Count();
    for (const char* name : {"RequestOwnership", "GetOwnership"}) {
        dsDATA argument(dsSTRING("nowhere"));
        dsDATA result;
        ASSERT_TRUE(left.GetScriptObject().CallFuncByName(dsSTRID(name), &argument, 1, &result).IsOk());
        EXPECT_EQ(result.AsInt(), int(smtAUTH_DENIED)) << name;
    }
    dsDATA argument(dsSTRING("nowhere"));
    // Releasing an unknown action still succeeds as a script call; what matters is that the
    // ownership table keeps its size.
    EXPECT_TRUE(left.GetScriptObject().CallFuncByName(dsSTRID("ReleaseOwnership"), &argument, 1, nullptr).IsOk());
    EXPECT_EQ(left.GetProperty()->GetOwnership().Count(), units);
    // The place's own logic natives.
    dsDATA state[3] = {dsMakeIntData(2), dsDATA(false), dsDATA()};
    state[2].AssignFloat(-1.0f);
    ASSERT_TRUE(left.GetScriptObject().CallFuncByName(dsSTRID("SetLogicSyncState"), state, 3, nullptr).IsOk());
    dsDATA result;
    ASSERT_TRUE(left.GetScriptObject().CallFuncByName(dsSTRID("GetLogicSyncState"), nullptr, 0, &result).IsOk());
    // The state set through one native is read back through the other, so the pair works on the
    // same sync unit.
    EXPECT_EQ(result.AsInt(), 2);
}

}   // namespace
