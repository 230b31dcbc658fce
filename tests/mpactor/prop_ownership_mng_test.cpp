// The ownership manager as a property of an entity on one machine: its
// units from the class, the state names and the dump, the script functions
// and events under the local policy, and a manager whose init failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// What the script handlers of t_doors reported, in call order. SetUp empties it, so a test can
// compare the whole list, and an empty list means no event was raised.
std::vector<std::string> gOwnershipHeard;

// Bound below as a global script function, so a handler's text lands in the log. A call without
// arguments is kept as "?" and still shows up as an entry instead of reading arguments[0].
void NoteOwnership(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    gOwnershipHeard.push_back(count > 0 ? arguments[0].AsString().CStr() : "?");
}

// Each handler puts its own word before nameUnit, so one log entry shows both which event ran and
// for which unit: a grant of "door" reads "Granted door".
constexpr const char kOwnershipScript[] =
    "#ssl_begin\n"
    "override OnOwnershipGranted\n  NoteOwnership(\"Granted \" + nameUnit)\nend\n"
    "override OnOwnershipDenied\n  NoteOwnership(\"Denied \" + nameUnit)\nend\n"
    "override OnOwnershipRequested\n  NoteOwnership(\"Requested \" + nameUnit)\nend\n"
    "override OnOwnershipReleased\n  NoteOwnership(\"Released \" + nameUnit)\nend\n"
    "#ssl_end\n";

class PropOwnershipMng : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The event manager may already exist. m_ownEvents records that this fixture made it, so
        // TearDown destroys it only then.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(propRegisterOwnershipMng());
        gOwnershipHeard.clear();
        // Registered before the class texts whose handlers call it.
        ASSERT_TRUE(sys->GetGlobalObject()
                        .GetClass()
                        .AddCbFuncEx("NoteOwnership(text : string)", &NoteOwnership, nullptr, nullptr)
                        .IsOk());
        // "door" stands in the list twice on purpose: the three entries have to give two units,
        // door at 0 and lift at 1.
        Derive("t_doors", "entity",
               std::string("properties {\n id { type = \"prop_syncable_entity\" }\n"
                           " own {\n  type = \"prop_ownership_mng\"\n"
                           "  listOwnershipUnits = [\"door\", \"door\", \"lift\"]\n }\n}\n") +
                   kOwnershipScript);
        // Has an identity but lists no units, so its manager starts empty.
        Derive("t_bare", "entity",
               "properties {\n id { type = \"prop_syncable_entity\" }\n own { type = \"prop_ownership_mng\" }\n}\n");
        // Lists a unit but has no prop_syncable_entity, which is what makes its start fail in the
        // last test.
        Derive("t_alone", "entity",
               "properties {\n own {\n  type = \"prop_ownership_mng\"\n  listOwnershipUnits = [\"door\"]\n }\n}\n");
    }
    void TearDown() override
    {
        // The base fixture goes first, so the event manager is still there while it tears down.
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    // Answers null for a null entity, for one without a container, and when the container holds no
    // such property, so callers must check before using it.
    static propOWNERSHIP_MNG* Manager(entENTITY* entity)
    {
        propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
        return container
                   ? dynamic_cast<propOWNERSHIP_MNG*>(propFindByMask(container, propOWNERSHIP_MNG_DESC::s_classMask))
                   : nullptr;
    }
    // A script call on the entity with one string argument.
    static int Call(entENTITY* entity, const char* native, const char* unit)
    {
        dsDATA argument;
        argument.AssignString(dsSTRING(unit));
        dsDATA result;
        // A failed call is reported under the native's name but does not stop the test; the result
        // is still read and returned as the unit's state.
        EXPECT_EQ(entity->GetSslObj().CallFuncByName(dsSTRID(native), &argument, 1, &result).code, 0) << native;
        return result.AsInt();
    }
    bool m_ownEvents = false;
};

TEST_F(PropOwnershipMng, UnitsComeFromTheClassOncePerName)
{
    entENTITY* entity = StartEntity("t_doors", "doors");
    propOWNERSHIP_MNG* manager = Manager(entity);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetPolicy(), nullptr);
    EXPECT_EQ(manager->GetPolicy()->GetKind(), propOWNERSHIP_POLICY_KIND::LOCAL);
    ASSERT_EQ(manager->GetOwnership().Count(), 2);
    EXPECT_EQ(manager->FindUnit(dsSTRID("door")), 0);
    EXPECT_EQ(manager->FindUnit(dsSTRID("lift")), 1);
    // Names match by exact case, so "Door" is not "door".
    EXPECT_EQ(manager->FindUnit(dsSTRID("Door")), -1);
    // Added at run time after the class's units.
    EXPECT_EQ(manager->FindOrAddUnit(dsSTRID("hatch")), 2);
    // Asking for a known name gives back its index and adds nothing; an empty id gets -1 and no
    // unit.
    EXPECT_EQ(manager->FindOrAddUnit(dsSTRID("door")), 0);
    EXPECT_EQ(manager->FindOrAddUnit(dsSTRID()), -1);

    // A unit nobody has asked for yet: available, owner -1 and operation 0.
    const mpOWNERSHIP_UNITS::UNIT& door = manager->GetOwnership().Get(0);
    EXPECT_EQ(door.state, OS_AVAILABLE);
    EXPECT_EQ(door.owner, -1);
    EXPECT_EQ(door.opId, 0);
}

TEST_F(PropOwnershipMng, StateNamesAndTheDump)
{
    // Indexed by the state's value. Entries 6 and 7 lie past the last state and fall back to
    // OS_UNDEF, as -1 does below. State 5 prints without the "OS_" prefix.
    const char* names[] = {"OS_UNDEF",   "OS_AVAILABLE",    "OS_PENDING", "OS_OCCUPIED",
                           "OS_GRANTED", "PENDING_RELEASE", "OS_UNDEF",   "OS_UNDEF"};
    for (int32_t state = 0; state < 8; ++state)
        EXPECT_STREQ(OwnershipStateName(state).GetStr(), names[state]) << state;
    EXPECT_STREQ(OwnershipStateName(-1).GetStr(), "OS_UNDEF");

    mpOWNERSHIP_UNITS units;
    units.FindOrAdd(dsSTRID("door"));
    // Dump appends to the string it is given, so the text already there has to survive.
    dsSTRING dump("before\n");
    units.Dump(dump);
    EXPECT_STREQ(dump.CStr(), "before\nUnit: door; State: OS_AVAILABLE; Owner: -1; OpId: 0\n");
}

// Outside multiplayer every request succeeds at once and no event is raised.
TEST_F(PropOwnershipMng, ScriptCallsOutsideMultiplayerSucceedAtOnce)
{
    entENTITY* entity = StartEntity("t_doors", "doors");
    ASSERT_NE(Manager(entity), nullptr);
    EXPECT_EQ(Call(entity, "RequestOwnership", "door"), OS_GRANTED);
    EXPECT_EQ(Call(entity, "GetOwnershipState", "door"), OS_GRANTED);
    // Asking again for a unit already granted is no error and gives the same answer; so does
    // forcing it.
    EXPECT_EQ(Call(entity, "RequestOwnership", "door"), OS_GRANTED);
    EXPECT_EQ(Call(entity, "ForceOwnership", "door"), OS_GRANTED);
    EXPECT_EQ(Call(entity, "GetOwnershipState", "door"), OS_GRANTED);
    EXPECT_EQ(Call(entity, "ReleaseOwnership", "door"), OS_AVAILABLE);
    EXPECT_EQ(Call(entity, "GetOwnershipState", "door"), OS_AVAILABLE);
    // Requesting and releasing door has left lift untouched.
    EXPECT_EQ(Call(entity, "GetOwnershipState", "lift"), OS_AVAILABLE);
    // Unknown names, and one that differs in case only, are no unit.
    for (const char* name : {"Door", "DOOR", "window", ""}) {
        for (const char* native : {"RequestOwnership", "ForceOwnership", "ReleaseOwnership", "GetOwnershipState"})
            EXPECT_EQ(Call(entity, native, name), OS_UNDEF) << native << " " << name;
    }
    EXPECT_TRUE(gOwnershipHeard.empty());
}

TEST_F(PropOwnershipMng, NotificationsRaiseTheScriptEventsWithTheName)
{
    entENTITY* entity = StartEntity("t_doors", "doors");
    propOWNERSHIP_MNG* manager = Manager(entity);
    ASSERT_NE(manager, nullptr);
    // The notifications are called directly, since the local policy raises none by itself. The
    // manager turns the index into the unit's name: 0 is door, 1 is lift.
    manager->OnUnitGranted(0);
    manager->OnUnitDenied(1);
    manager->OnUnitRequested(0);
    manager->OnUnitReleased(1);
    // No unit has index 7, so this call raises nothing: five calls, four entries expected.
    manager->OnUnitReleased(7);
    const std::vector<std::string> expected = {"Granted door", "Denied lift", "Requested door", "Released lift"};
    EXPECT_EQ(gOwnershipHeard, expected);
}

TEST_F(PropOwnershipMng, AManagerWithoutUnitsOrWithoutIdentityAnswersZero)
{
    entENTITY* bare = StartEntity("t_bare", "bare");
    ASSERT_NE(Manager(bare), nullptr);
    EXPECT_EQ(Manager(bare)->GetOwnership().Count(), 0);
    for (const char* native : {"RequestOwnership", "ForceOwnership", "ReleaseOwnership", "GetOwnershipState"})
        EXPECT_EQ(Call(bare, native, "door"), OS_UNDEF) << native;

    // An owner without a syncable entity: the init fails, no policy, no
    // units; every operation answers 0.
    entENTITY* alone = Make("t_alone", "alone");
    ASSERT_NE(alone, nullptr);
    // Started by hand because the start is expected to fail.
    EXPECT_FALSE(iaMANAGER::Get().StartObject(alone, 0));
    // Whether the manager can still be found after the failed init is left open; if it can, each
    // operation must cope without a policy.
    if (propOWNERSHIP_MNG* manager = Manager(alone)) {
        EXPECT_EQ(manager->GetPolicy(), nullptr);
        EXPECT_EQ(manager->GetOwnership().Count(), 0);
        EXPECT_EQ(manager->RequestUnit(0), OS_UNDEF);
        EXPECT_EQ(manager->ForceUnit(0), OS_UNDEF);
        EXPECT_EQ(manager->ReleaseUnit(0), OS_UNDEF);
        // There is no result to compare: the call only has to return with no policy behind it.
        manager->OnClientLeft(1);
    }
    delete alone;
}

}   // namespace
