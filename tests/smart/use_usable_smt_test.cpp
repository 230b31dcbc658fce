// The usable smart object: its binding at level start, the distance limit,
// the occupied object, a group's sub-objects, the user's current smart
// object, the program-wide list and the users it only stores.
#include "engine/smart/use_usable_smt.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"
#include "tests/fsm/use_test_support.h"

namespace {

// A lever: a single smart object with the use point "pull" and its usable.
std::string LeverClass(const char* usableKeys)
{
    // The caller's keys land in the usable section right after its type: "distMax = 3\n" becomes a
    // sibling of type, and an empty string leaves the type alone.
    return std::string(
               "properties {\n smt {\n  type = \"prop_smt\"\n  smt { action_list { enter = [ { name = \"pull\" } ] } }"
               " }\n usable {\n  type = \"usable_smt\"\n") +
           usableKeys + " }\n}\n";
}

// A pair of seats: a group smart object with the places "left" and "right".
std::string SeatsClass(const char* usableKeys)
{
    // The two places differ in one thing: "left" has a placeChecker with alwaysReachable, "right"
    // has none. The reachability test rests on that difference, so keep the rest of the two
    // entries alike.
    return std::string(
               "properties {\n smt {\n  type = \"prop_smt\"\n  smt {\n   type = \"group\"\n   smtList {\n"
               "    left { action_list { enter = [ { name = \"sit\" ; placeChecker { alwaysReachable = true } } ] } }\n"
               "    right { action_list { enter = [ { name = \"sit\" } ] } }\n"
               "   }\n  }\n }\n usable {\n  type = \"usable_smt\"\n") +
           usableKeys + " }\n}\n";
}

class UsableSmt : public usetest::UseTest {
protected:
    void SetUp() override
    {
        UseTest::SetUp();
        // The class texts name the types "prop_smt" and "usable_smt", so registration must come
        // before an entity is started. A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(propRegisterSmt());
    }

    // Gives null when the entity's usable is of another type, so tests assert on the result before
    // they use it.
    static propUSABLE_SMT* UsableSmtOf(const entENTITY* entity)
    {
        return dynamic_cast<propUSABLE_SMT*>(UsableOf(entity));
    }
    // Writes a whole new matrix with y and z at zero. Seen from an object at the origin, the
    // distance is therefore the absolute value of x.
    static void Place(entENTITY* entity, float x)
    {
        m3dMATR matrix;
        matrix.SetTranslation(x, 0.0f, 0.0f);
        entity->GetInstance()->SetMatrix(matrix);
    }
    static propFSM* FsmOf(const entENTITY* entity)
    {
        return dynamic_cast<propFSM*>(propFindFsm(entity->GetContainer()));
    }
};

TEST_F(UsableSmt, TheDistanceLimitHoldsOnlyWhileTheObjectIsNotThisUsersAndOtherUsersMakeItUnavailable)
{
    usePROCESSOR* processor = StartUser("player", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* player = m_user;
    entENTITY* lever = StartDoor("lever", LeverClass("distMax = 3\n"));
    ASSERT_NE(lever, nullptr);
    propUSABLE_SMT* usable = UsableSmtOf(lever);
    ASSERT_NE(usable, nullptr);
    ASSERT_NE(usable->GetSmt(), nullptr);
    EXPECT_EQ(usable->GetSmt()->GetUsable(), usable);
    usable->SetUser(player);
    // Setting a player as user hangs the usable's context below the processor's context. The AI
    // test at the end expects the opposite, a null parent.
    ASSERT_EQ(usable->GetBoundParent(), &processor->GetContext());

    // With distMax = 3 the rows sit just inside and just outside the limit, on both sides of the
    // lever. The last row leaves the player at -3.1, out of reach, and the next step depends on
    // that.
    const struct {
        float at;
        bool available;
    } distances[] = {{0.0f, true}, {2.9f, true}, {3.1f, false}, {-3.1f, false}};
    for (const auto& d : distances) {
        Place(player, d.at);
        EXPECT_EQ(usable->Evaluate(), d.available) << d.at;
    }

    // Inside the object, the user is not held to the limit.
    auto* single = dynamic_cast<smtOBJ_SINGLE*>(usable->GetSmt());
    ASSERT_NE(single, nullptr);
    // The state is asserted after the request, because an attach that did not happen would leave
    // the next Evaluate testing the plain distance rule again.
    single->RequestAttach(FsmOf(player), smtACTION_ID{dsSTRID(), dsSTRID("pull")}, false, false);
    ASSERT_EQ(single->GetUserState(), smtUS_FSM_ATTACHED);
    // The player still stands at -3.1, where the last table row gave false. The attach alone turns
    // the answer to true.
    EXPECT_TRUE(usable->Evaluate());
    single->AbortUser(nullptr, true, false);
    // The smart object's detach took the user from the usable.
    EXPECT_EQ(usable->GetUser(), nullptr);

    // Another user inside: unavailable even at the lever.
    usable->SetUser(player);
    // Standing at zero rules out the distance limit, so the false below can come only from the
    // other user's attach.
    Place(player, 0.0f);
    // The second entity needs a state machine of its own, since RequestAttach takes an FSM and not
    // an entity.
    Derive("other", "entity", std::string("properties {\n") + usetest::kUserFsm + usetest::kUserIdentity + "}\n");
    entENTITY* other = StartEntity("other", "other");
    ASSERT_NE(other, nullptr);
    single->RequestAttach(FsmOf(other), smtACTION_ID{dsSTRID(), dsSTRID("pull")}, false, false);
    ASSERT_EQ(single->GetUserState(), smtUS_FSM_ATTACHED);
    EXPECT_FALSE(usable->Evaluate());
}

TEST_F(UsableSmt, WithoutALimitTheUserMayStandAnywhere)
{
    usePROCESSOR* processor = StartUser("far_player", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    // A missing distMax and an explicit zero must behave alike. The test on keys[0] gives the two
    // levers different names, "lever_none" and "lever_zero".
    for (const char* keys : {"", "distMax = 0\n"}) {
        const std::string name = std::string("lever_") + (keys[0] ? "zero" : "none");
        entENTITY* lever = StartDoor(name.c_str(), LeverClass(keys));
        propUSABLE_SMT* usable = UsableSmtOf(lever);
        ASSERT_NE(usable, nullptr);
        usable->SetUser(m_user);
        Place(m_user, 500.0f);
        EXPECT_TRUE(usable->Evaluate()) << keys;
        // Lets go of this lever before the next one is given the same user.
        usable->SetUser(nullptr);
    }
}

TEST_F(UsableSmt, AnUnboundUsableIsNeverAvailable)
{
    usePROCESSOR* processor = StartUser("seeker", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    // Two ways to end up without a smart object: this entity has no smt section at all, while the
    // seats below name "middle", which is not a place of their group.
    Derive("no_smt", "entity", "properties {\n usable { type = \"usable_smt\" } }\n");
    entENTITY* bare = StartEntity("no_smt", "no_smt");
    bare->LevelStart();
    entENTITY* seats = StartDoor("seats", SeatsClass("nameSubSmt = \"middle\"\n"));
    for (entENTITY* entity : {bare, seats}) {
        propUSABLE_SMT* usable = UsableSmtOf(entity);
        ASSERT_NE(usable, nullptr);
        EXPECT_EQ(usable->GetSmt(), nullptr);
        // A user is set so that the false below is not simply the answer for a usable without one.
        usable->SetUser(m_user);
        EXPECT_FALSE(usable->Evaluate());
        usable->SetUser(nullptr);
    }
}

TEST_F(UsableSmt, AGroupsPlaceNeedsAReachablePlace)
{
    usePROCESSOR* processor = StartUser("sitter", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    const struct {
        const char* place;
        bool available;
    } cases[] = {{"left", true}, {"right", false}};
    for (const auto& c : cases) {
        const std::string name = std::string("seats_") + c.place;
        entENTITY* seats =
            StartDoor(name.c_str(), SeatsClass((std::string("nameSubSmt = \"") + c.place + "\"\n").c_str()));
        propUSABLE_SMT* usable = UsableSmtOf(seats);
        ASSERT_NE(usable->GetSmt(), nullptr) << c.place;
        EXPECT_NE(usable->GetSmt()->GetIndex(), -1);
        usable->SetUser(m_user);
        // The class sets no distMax, so 40 units away is no obstacle in itself. "left" stays
        // available through alwaysReachable and "right" does not.
        Place(m_user, 40.0f);
        EXPECT_EQ(usable->Evaluate(), c.available) << c.place;
        usable->SetUser(nullptr);
    }
}

TEST_F(UsableSmt, TheUsersProcessorReportsTheObjectAndALostUserPutsTheUsableInTheList)
{
    usePROCESSOR* processor = StartUser("reporter", true, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* lever = StartDoor("listed_lever", LeverClass(""));
    propUSABLE_SMT* usable = UsableSmtOf(lever);
    ASSERT_NE(usable->GetSmt(), nullptr);
    EXPECT_EQ(useUSABLE_SYSTEM::Get()->Count(), 0);   // not external

    usable->SetUser(m_user);
    EXPECT_EQ(processor->GetCurSmtObj(), usable->GetSmt()->GetScriptObject());
    ASSERT_NE(processor->GetCurSmtRecord(), nullptr);
    EXPECT_EQ(processor->GetCurSmtRecord()->object, usable->GetSmt());
    usable->SetUser(nullptr);
    EXPECT_EQ(processor->GetCurSmtRecord(), nullptr);
    // Having had a user and lost it is what lists the usable here. Before the first SetUser the
    // count was 0, and taking a user again removes the entry.
    ASSERT_EQ(useUSABLE_SYSTEM::Get()->Count(), 1);
    EXPECT_EQ(useUSABLE_SYSTEM::Get()->GetAt(0), usable);
    usable->SetUser(m_user);
    EXPECT_EQ(useUSABLE_SYSTEM::Get()->Count(), 0);

    // A user that ended is none: the usable is available to nobody.
    iaMANAGER::Get().RemoveObject(m_user, nullptr);
    // No SetUser(nullptr) follows the removal, so the usable has to report the lost user as null
    // by itself.
    iaMANAGER::Get().Purge();
    EXPECT_EQ(usable->GetUser(), nullptr);
    EXPECT_FALSE(usable->Evaluate());
}

TEST_F(UsableSmt, AnAiUserIsOnlyStored)
{
    usePROCESSOR* processor = StartUser("ai_user", false, usetest::kUserIdentity);
    ASSERT_NE(processor, nullptr);
    entENTITY* lever = StartDoor("ai_lever", LeverClass(""));
    propUSABLE_SMT* usable = UsableSmtOf(lever);
    // Taken before SetUser, so the comparison holds however many usables the processor already
    // has.
    const int32_t own = processor->UsableCount();
    usable->SetUser(m_user);
    EXPECT_EQ(usable->GetUser(), m_user);
    EXPECT_EQ(processor->UsableCount(), own);
    EXPECT_EQ(usable->GetBoundParent(), nullptr);
    usable->SetUser(nullptr);
    EXPECT_EQ(usable->GetUser(), nullptr);
}

}   // namespace
