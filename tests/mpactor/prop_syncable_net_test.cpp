// The network identity of a syncable entity over an in-process session:
// ids and authority, the floating host declarations (stale, wrapped and
// tied counters, hosts that leave, locks), placements that cross once, the
// network-wide delayed termination, remote creation and its record, and
// hostile records from the wire.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/app/gs_frame.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mpactor/mp_entity_creation.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/mp/mp_meet_support.h"

namespace {

// Fixture for two machines in one process. Both entity copies live in the same scene and share one
// message manager, while each machine has its own entity map. The active mpMACHINE_SCOPE selects
// whose map a call such as FindObjectByUID reads, so a test opens a scope before it touches either
// side.
class PropSyncableNet : public entity_test::EntityTest {
protected:
    // The order matters: the creation and syncable kinds are registered before
    // mpNumberReplicateKinds gives the kinds their numbers, and prop_syncable_entity must be known
    // before the classes below name it. The template goes into the library under the name that the
    // classes give as nameTpl.
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        mpNumberReplicateKinds();
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("box_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("box_tpl", "", psSECTION(), object);
        // The four classes differ in one switch each: t_float may change its floating host,
        // t_fixed is only created on the other machines, t_noticed leaves out synchronizeCreation
        // and counts two script events, and t_here_only is synchronised but has the class "-" for
        // clients.
        Derive("t_float", "entity",
               "nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
               " synchronizeCreation = true\n MPIsFloating = true\n }\n}\n");
        Derive("t_fixed", "entity",
               "nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
               " synchronizeCreation = true\n }\n}\n");
        Derive("t_noticed", "entity",
               "nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n }\n}\n"
               "#ssl_begin\nvar started : int\nvar ended : int\n"
               "override event OnManagedStartHost\n  started := started + 1\nend\n"
               "override event OnManagedSyncEnd\n  ended := ended + 1\nend\n#ssl_end\n");
        Derive("t_here_only", "entity",
               "nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
               " synchronizeCreation = true\n clientClassName = \"-\"\n }\n}\n");
    }
    // The client leaves before the host, and both leave before their networks stop. Each Stop runs
    // in the scope of its own machine. The template library is shared by the process, so it is
    // emptied here to keep box_tpl out of the next test.
    void TearDown() override
    {
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
        }
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    // Both machines in the session with the world synchronisation running
    // and begun.
    void Meet() { ASSERT_TRUE(mptest::Meet(m_session, m_host, m_client)); }
    // An entity made on the machine as the entity factory makes it.
    entENTITY* Create(mpMACHINE& machine, const char* cls, const char* name, const m3dV& position = {})
    {
        // The scope has to be open before the creation, because the id and the replication come
        // from the network of the current machine. It closes on return, so a caller that goes on
        // to use the entity opens its own.
        mpMACHINE_SCOPE scope(machine);
        entINST_PARAMS params;
        params.name = dsSTRING(name);
        params.matrix.SetIdentity();
        // Row 3 of the matrix holds the translation; the other rows stay identity, so the entity
        // starts unrotated.
        params.matrix.m[3][0] = position.x;
        params.matrix.m[3][1] = position.y;
        params.matrix.m[3][2] = position.z;
        entCREATE_PARAMS creation(cls, nullptr, &params, 0);
        return entCreateFromParams(m_scene, creation, nullptr);
    }
    static propSYNCABLE_ENTITY* Identity(entENTITY* entity) { return mpFindSyncableEntity(entity); }
    // The copy of the entity registered under the id on the machine.
    static propSYNCABLE_ENTITY* CopyOn(mpMACHINE& machine, int32_t id)
    {
        // The same id names a different entity on each machine, so the lookup needs this scope.
        // The result is null when the id is not registered there, and the tests use that to show
        // that a copy was not made or is already gone.
        mpMACHINE_SCOPE scope(machine);
        return mpFindSyncableEntity(propSYNCABLE_ENTITY::FindObjectByUID(id));
    }
    // Runs one step of the manager that both machines share: time moves on first, then the queued
    // messages are delivered, and the purge comes last so that what those messages ended can be
    // cleared in the same step. The entity maps are not pumped here; that is left to the session.
    void Frame()
    {
        iaMANAGER::Get().NextFrame();
        iaMANAGER::Get().DeliverQueued();
        iaMANAGER::Get().Purge();
    }

    mpMACHINE m_host;
    mpMACHINE m_client;
    mpLOOPBACK_SESSION m_session;
};

// Registers one identity under several ids without a session. The client comes from bits 16-21 of
// the id: 0x003F0005 gives 0x3F = 63 and 0x00010002 gives 1. Authority needs that client to be the
// local one, so the second id has it for local client 1 and not for 0.
TEST_F(PropSyncableNet, IdsGiveTheCreatingClientAndAuthority)
{
    mpMACHINE_SCOPE scope(m_host);
    mpENTITY_MAP& network = m_host.GetNetwork();
    entENTITY* entity = StartEntity("t_fixed", "plain");
    ASSERT_NE(entity, nullptr);
    propSYNCABLE_ENTITY* identity = Identity(entity);
    ASSERT_NE(identity, nullptr);
    // No world synchronisation: no id.
    EXPECT_EQ(identity->GetUniqueId(), -1);
    EXPECT_EQ(identity->GetClientId(), -1);
    EXPECT_FALSE(identity->IsAuthority());

    struct CASE {
        int32_t id;
        int32_t local;
        int32_t client;
        bool authority;
    };
    const CASE cases[] = {
        {0x003F0005, 0, 63, false},   // the managed range is no machine's
        {0x003F0005, 1, 63, false},
        {0x00010002, 1, 1, true},
        {0x00010002, 0, 1, false},
    };
    for (const CASE& c : cases) {
        network.SetLocalClientId(c.local);
        // The mask has one bit per client, so 0x3 means that clients 0 and 1 are in.
        network.SetJoinedClientMask(0x3);
        ASSERT_TRUE(network.RegisterEntityWithId(&identity->GetSyncRecord(), "plain", c.id)) << std::hex << c.id;
        EXPECT_EQ(identity->GetUniqueId(), c.id);
        EXPECT_EQ(identity->GetClientId(), c.client) << std::hex << c.id;
        EXPECT_EQ(identity->IsAuthority(), c.authority) << std::hex << c.id << " local " << c.local;
        EXPECT_EQ(propSYNCABLE_ENTITY::FindObjectByUID(c.id), entity);
        // The next case registers the same record again, twice even under the same id, so the id
        // must be given back first.
        identity->GetSyncRecord().ReleaseId();
    }
    // Puts back the state without a world, local client -1 and an empty mask, before the fixture
    // takes the machine down.
    network.SetLocalClientId(-1);
    network.SetJoinedClientMask(0);
}

TEST_F(PropSyncableNet, ScriptsAskTheNativesOfTheIdentity)
{
    mpMACHINE_SCOPE scope(m_host);
    mpENTITY_MAP& network = m_host.GetNetwork();
    entENTITY* entity = StartEntity("t_float", "asked");
    ASSERT_NE(entity, nullptr);
    propSYNCABLE_ENTITY* identity = Identity(entity);
    ASSERT_NE(identity, nullptr);
    // The natives are called on the script object of the property if it has one, otherwise on that
    // of its entity.
    const sslOBJ_REF object = identity->GetSslObj() ? identity->GetSslObj() : entity->GetSslObj();
    ASSERT_FALSE(object.IsNull());
    // Calls a native without arguments and hands back its result; code 0 means the call went
    // through. The check is an EXPECT because gtest's ASSERT macros can't be used in a function
    // that returns a value.
    auto ask = [&](const char* native) {
        dsDATA result;
        EXPECT_EQ(object.CallFuncByName(dsSTRID(native), nullptr, 0, &result).code, 0) << native;
        return result;
    };
    EXPECT_EQ(ask("GetUniqueId").AsInt(), -1);
    EXPECT_EQ(ask("GetClientId").AsInt(), -1);
    EXPECT_EQ(ask("GetFloatingHostId").AsInt(), -1);
    EXPECT_FALSE(ask("IsAuthority").AsBool());

    network.SetLocalClientId(2);
    // Bit 2 of the mask stands for client 2, the local client. With the id 0x00020007, whose bits
    // 16-21 are also 2, this gives the identity both its client and its authority.
    network.SetJoinedClientMask(0x4);
    ASSERT_TRUE(network.RegisterEntityWithId(&identity->GetSyncRecord(), "asked", 0x00020007));
    EXPECT_EQ(ask("GetUniqueId").AsInt(), 0x00020007);
    EXPECT_EQ(ask("GetClientId").AsInt(), 2);
    EXPECT_EQ(ask("GetLocalClientId").AsInt(), 2);
    EXPECT_TRUE(ask("IsAuthority").AsBool());
    EXPECT_FALSE(ask("IsMPManaged").AsBool());
    EXPECT_FALSE(ask("IsRemoved").AsBool());
    // Without a session the declaration is taken here at once.
    ask("BecomeFloatingHost");
    EXPECT_EQ(ask("GetFloatingHostId").AsInt(), 2);
    EXPECT_TRUE(ask("IsFloatingHostHere").AsBool());
    dsDATA id;
    id.AssignInt(0x00020007);
    dsDATA found;
    ASSERT_EQ(object.CallFuncByName(dsSTRID("FindObjectByUID"), &id, 1, &found).code, 0);
    // The native answers with the script object of the entity, not with that of the identity
    // property it was asked through.
    EXPECT_EQ(dsDataToSslRef(found), entity->GetSslObj());
    identity->GetSyncRecord().ReleaseId();
    network.SetLocalClientId(-1);
    network.SetJoinedClientMask(0);
}

// The counter is one byte that wraps, so newer is judged by the signed byte difference of own
// minus received. 250 - 3 = 247 reads as -9, so 3 is newer; 130 - 127 = 3 is positive, so 127 is
// stale. A difference of 0 is a tie, and with no host held the declaration is taken.
TEST_F(PropSyncableNet, DeclarationsTakeNewerCountersAndTiesAgreeEverywhere)
{
    mpMACHINE_SCOPE scope(m_host);
    entENTITY* entity = StartEntity("t_float", "floater");
    ASSERT_NE(entity, nullptr);
    propSYNCABLE_ENTITY* identity = Identity(entity);
    ASSERT_NE(identity, nullptr);
    struct COUNTER_CASE {
        uint8_t own;
        uint8_t received;
        bool taken;
    };
    const COUNTER_CASE counters[] = {
        {250, 3, true},      // newer after wrapping (-9)
        {130, 127, false},   // stale
        {4, 5, true},
        {5, 5, true},   // same counter, no host held
    };
    for (const COUNTER_CASE& c : counters) {
        // Both values are set again for each case, because a declaration that was taken leaves its
        // host and counter behind and would decide the next comparison.
        identity->SetFloatingHost(-1);
        identity->SetDeclarationCounter(c.own);
        EXPECT_EQ(identity->OnDeclareHost(2, c.received), c.taken) << int(c.own) << " vs " << int(c.received);
        EXPECT_EQ(identity->GetFloatingHost(), c.taken ? 2 : -1);
        // A declaration that is taken brings its counter along; a refused one leaves both host and
        // counter as they were.
        EXPECT_EQ(identity->GetDeclarationCounter(), c.taken ? c.received : c.own);
    }

    // Clients 1 and 2 both declare counter 5 where every machine has 4:
    // whatever order a machine receives them in, it ends with client 1.
    const int32_t orders[][2] = {{1, 2}, {2, 1}};
    for (const auto& order : orders) {
        // Host 3 with counter 4 loses to the first declaration with 5. The second then ties. In
        // the order 1, 2 the held client 1 stays; in the order 2, 1 the arriving client 1 replaces
        // 2. The lower client wins the tie, so the machines agree without another message.
        identity->SetFloatingHost(3);
        identity->SetDeclarationCounter(4);
        identity->OnDeclareHost(order[0], 5);
        identity->OnDeclareHost(order[1], 5);
        EXPECT_EQ(identity->GetFloatingHost(), 1) << "first " << order[0];
    }
}

// Follows one declaration from the client's copy through the session to the host. The client takes
// the host at once and does not wait for an answer; the pump then brings the host machine to the
// same floating host and counter.
TEST_F(PropSyncableNet, TheFloatingHostIsDeclaredToEveryMachineAndClearedWhenItLeaves)
{
    Meet();
    entENTITY* floater = Create(m_host, "t_float", "floater");
    entENTITY* fixed = Create(m_host, "t_fixed", "fixed");
    ASSERT_NE(floater, nullptr);
    ASSERT_NE(fixed, nullptr);
    m_session.Pump();
    const int32_t id = Identity(floater)->GetUniqueId();
    ASSERT_NE(id, -1);
    propSYNCABLE_ENTITY* copy = CopyOn(m_client, id);
    ASSERT_NE(copy, nullptr) << "streamed to the client";
    EXPECT_TRUE(copy->IsCreatedByNetwork());
    EXPECT_EQ(copy->GetOwnerClientId(), 0);

    // An entity that does not float declares nothing.
    {
        mpMACHINE_SCOPE scope(m_host);
        Identity(fixed)->BecomeFloatingHost();
    }
    // The queue was emptied by the pump above, so a count of 0 shows that the call on the fixed
    // entity sent nothing.
    EXPECT_EQ(m_session.GetQueuedCount(), 0);

    {
        mpMACHINE_SCOPE scope(m_client);
        copy->BecomeFloatingHost();
        EXPECT_EQ(copy->GetFloatingHost(), 1) << "taken here at once";
    }
    // One declaration makes two deliveries, one for each machine, the declaring client included.
    // Hearing its own declaration must not change its state, which is what the checks in the next
    // block show.
    EXPECT_EQ(m_session.Pump(), 2);
    {
        mpMACHINE_SCOPE scope(m_client);
        EXPECT_EQ(copy->GetFloatingHost(), 1);
        EXPECT_TRUE(copy->IsFloatingHostHere());
        EXPECT_EQ(copy->GetDeclarationCounter(), 1);
        // A locked host is kept; unlocked it is dropped.
        copy->LockFloatingHost(true);
        // The drop is refused while the lock is on, so client 1 is still held afterwards.
        copy->DropFloatingHost();
        EXPECT_EQ(copy->GetFloatingHost(), 1);
        copy->LockFloatingHost(false);
    }
    {
        mpMACHINE_SCOPE scope(m_host);
        EXPECT_EQ(Identity(floater)->GetFloatingHost(), 1);
        EXPECT_EQ(Identity(floater)->GetDeclarationCounter(), 1);
        EXPECT_FALSE(Identity(floater)->IsFloatingHostHere());
    }
    // The floating host leaves: the host holds none.
    m_session.Leave(m_client);
    mpMACHINE_SCOPE scope(m_host);
    EXPECT_EQ(Identity(floater)->GetFloatingHost(), -1);
}

// Moves the host's entity and checks that the move arrives as exactly one message. Putting the
// received matrix on the client's copy is itself a placement, and if it were sent on like a local
// one, the two machines would pass it back and forth without end.
TEST_F(PropSyncableNet, APlacementCrossesOnceAndIsNotSentBack)
{
    Meet();
    entENTITY* crate = Create(m_host, "t_fixed", "crate");
    ASSERT_NE(crate, nullptr);
    m_session.Pump();
    const int32_t id = Identity(crate)->GetUniqueId();
    propSYNCABLE_ENTITY* copy = CopyOn(m_client, id);
    ASSERT_NE(copy, nullptr);

    m3dMATR matrix;
    matrix.SetIdentity();
    matrix.m[3][0] = 4.0f;
    matrix.m[3][1] = -2.5f;
    matrix.m[3][2] = 7.0f;
    {
        mpMACHINE_SCOPE scope(m_host);
        entSetWorldMatrix(crate, matrix, false);
        // The flag tells the two sides apart: it stays false where the placement was made and
        // becomes true on the copy that received it.
        EXPECT_FALSE(Identity(crate)->IsTransformFromNetwork());
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(m_session.GetQueuedCount(), 0) << "the client sends nothing back";
    EXPECT_TRUE(copy->IsTransformFromNetwork());
    m3dMATR placed;
    // The copy's own instance is read here. Finding it by name would not do, since both copies
    // stand in one scene under the same name.
    dynamic_cast<entENTITY*>(copy->GetOwner())->GetInstance()->GetMatrix(placed);
    EXPECT_NEAR(placed.m[3][0], 4.0f, 1e-5f);
    EXPECT_NEAR(placed.m[3][1], -2.5f, 1e-5f);
    EXPECT_NEAR(placed.m[3][2], 7.0f, 1e-5f);
    EXPECT_NEAR(placed.m[0][0], 1.0f, 1e-5f);

    // noSync keeps the placement here.
    {
        mpMACHINE_SCOPE scope(m_host);
        entSetWorldMatrix(crate, matrix, true);
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
}

// The termination is queued on the host alone, and the client's copy goes only when the session
// carries the news over. The id must be gone from the host's map before the pump and from the
// client's map after it.
TEST_F(PropSyncableNet, ADelayedTerminationRemovesTheEntityOnBothMachinesOnce)
{
    Meet();
    entENTITY* crate = Create(m_host, "t_fixed", "doomed");
    ASSERT_NE(crate, nullptr);
    m_session.Pump();
    const int32_t id = Identity(crate)->GetUniqueId();
    ASSERT_NE(CopyOn(m_client, id), nullptr);
    {
        mpMACHINE_SCOPE scope(m_host);
        crate->Terminate(0.5f);
        // The entity is still there at this point; only a delayed message waits in the manager.
        EXPECT_EQ(iaMANAGER::Get().GetDelayedCount(), 1);
        // Message 1017 arrives after the delay.
        gsFRAME_STATE::SetFrameTime(1.0f);
        // The frame time of 1.0 lies beyond the delay of 0.5, so this step delivers the waiting
        // message.
        Frame();
        EXPECT_EQ(propSYNCABLE_ENTITY::FindObjectByUID(id), nullptr);
    }
    m_session.Pump();
    {
        mpMACHINE_SCOPE scope(m_client);
        EXPECT_EQ(propSYNCABLE_ENTITY::FindObjectByUID(id), nullptr);
        // The removal reached the client as a message it could use: its network had nothing to
        // throw away.
        EXPECT_EQ(m_client.GetNetwork().GetWorldDropCount(), 0u);
    }
    // These frames finish the removal of the instances that the messages started. Since both
    // copies are called "doomed" in the shared scene, the lookup below returns null only when both
    // are gone.
    Frame();
    Frame();
    EXPECT_EQ(m_scene->FindInstance("doomed"), nullptr) << "removed on both machines";
    EXPECT_EQ(m_session.GetQueuedCount(), 0) << "destroyed once";
}

TEST_F(PropSyncableNet, TheScriptMethodMPRemoveSelfEndsTheEntityOnBothMachines)
{
    Meet();
    entENTITY* crate = Create(m_host, "t_fixed", "leaving");
    ASSERT_NE(crate, nullptr);
    m_session.Pump();
    const int32_t id = Identity(crate)->GetUniqueId();
    ASSERT_NE(CopyOn(m_client, id), nullptr);
    {
        mpMACHINE_SCOPE scope(m_host);
        crate->MPRemoveSelf();
        // There is no delay on this path, so one frame is enough to take the id out of the host's
        // map, without moving the frame time.
        Frame();
        EXPECT_EQ(propSYNCABLE_ENTITY::FindObjectByUID(id), nullptr);
    }
    m_session.Pump();
    {
        mpMACHINE_SCOPE scope(m_client);
        EXPECT_EQ(propSYNCABLE_ENTITY::FindObjectByUID(id), nullptr);
    }
    Frame();
    Frame();
    EXPECT_EQ(m_scene->FindInstance("leaving"), nullptr);
}

TEST_F(PropSyncableNet, AnInterfaceIsFoundByIdOnTheIdentityOrItsTree)
{
    Meet();
    mpMACHINE_SCOPE scope(m_host);
    entENTITY* crate = Create(m_host, "t_fixed", "asked");
    ASSERT_NE(crate, nullptr);
    propSYNCABLE_ENTITY* identity = Identity(crate);
    ASSERT_NE(identity, nullptr);
    mpSYNC_INTERFACE& own = mpSyncableEntityInterface();
    ASSERT_GE(own.GetId(), 0);
    // The two lookups start from different places: mpFindInterface takes the identity itself,
    // mpFindPropInterface a property whose tree it searches. Both must end at the same interface
    // object.
    EXPECT_EQ(mpFindInterface(own.GetId(), *identity), &own);
    EXPECT_EQ(mpFindPropInterface(own.GetId(), identity), &own) << "the tree holds the identity itself";

    // An id no property of the tree speaks through: nothing, and counted.
    const uint64_t before = mpMissingInterfaceCount();
    const int32_t eventId = mpSyncableEntityEventInterface().GetId();
    ASSERT_GE(eventId, 0);
    EXPECT_EQ(mpFindInterface(eventId, *identity), nullptr);
    EXPECT_EQ(mpFindPropInterface(eventId, identity), nullptr);
    EXPECT_EQ(mpFindPropInterface(own.GetId(), nullptr), nullptr);
    // Three lookups failed since the count was read: the event interface by both ways, and a valid
    // id asked of a null property. A miss returns null and adds one, so a null property counts
    // like an unknown id.
    EXPECT_EQ(mpMissingInterfaceCount(), before + 3);
}

// Records the notifications of the syncable entities' handlers. It lives
// for the process: the handler map keeps what was added.
class NOTICE_RECORDER final : public mpNET_EVENT_HANDLER {
public:
    // One notification as the handler saw it. The value -100 lies outside what the tests send, so
    // it can stand for a notification without an integer argument, while -1 stays free as a real
    // value.
    struct NOTICE {
        std::string event;
        int32_t mode = 0;
        int argument = -100;   // -100: none
        bool identity = false;
    };
    void Handle(int32_t, int32_t, const uint8_t*, uint32_t) override {}
    // The parameters arrive as an untyped pointer to a dsDATA and may be null. The argument is
    // noted only if it converts to an integer. The holder is cast back to the property it speaks
    // for, which is compared by address with the target.
    void HandleNamed(mpSYNC_HOLDER& holder, int32_t a, dsSTRID name, void* parameters) override
    {
        NOTICE notice;
        notice.event = name.GetStr();
        notice.mode = a;
        const auto* argument = static_cast<const dsDATA*>(parameters);
        int value = 0;
        if (argument && argument->GetInt(value, dsCONV_EXPLICIT))
            notice.argument = value;
        auto* own = dynamic_cast<propSYNC_NOTICE_HOLDER*>(&holder);
        notice.identity = own && dynamic_cast<propSYNCABLE_ENTITY*>(&own->property) == target;
        notices.push_back(notice);
    }
    // Set by the test and cleared at its end, because the recorder outlives the entity it points
    // to.
    const propSYNCABLE_ENTITY* target = nullptr;
    std::vector<NOTICE> notices;
};

NOTICE_RECORDER& Recorder()
{
    static NOTICE_RECORDER* recorder = new NOTICE_RECORDER();
    return *recorder;
}

TEST_F(PropSyncableNet, WorldEventsReachTheHandlersOfTheSyncablePropertiesAndTheScript)
{
    Meet();
    entENTITY* entity = Create(m_host, "t_noticed", "noticed");
    ASSERT_NE(entity, nullptr);
    propSYNCABLE_ENTITY* identity = Identity(entity);
    ASSERT_NE(identity, nullptr);
    // The scope opens only now because Create brings its own. The entity was made after Meet, so
    // the history of the meeting itself does not show up in the script's counters.
    mpMACHINE_SCOPE scope(m_host);
    const char* names[] = {"onManagedStartHost",    "onManagedHostChanged", "onManagedSyncStart", "onManagedSyncEnd",
                           "onManagedClientJoined", "onManagedClientLeft",  "onDemoNotice"};
    for (const char* name : names)
        mpAddSyncableEntityHandler(dsSTRID(name), &Recorder());
    mpAddSyncableEntityHandler(dsSTRID(names[0]), &Recorder());   // kept once
    Recorder().target = identity;

    struct CASE {
        mpWORLD_HISTORY kind;
        int32_t client;
        const char* event;
        int argument;
    };
    const CASE cases[] = {
        {mpWORLD_HISTORY::DOMAIN_STARTED, -1, "onManagedStartHost", -100},
        {mpWORLD_HISTORY::HOST_CHANGED, 1, "onManagedHostChanged", 1},
        {mpWORLD_HISTORY::PREPARE, -1, "onManagedSyncStart", -100},
        {mpWORLD_HISTORY::FINISH, -1, "onManagedSyncEnd", -100},
        {mpWORLD_HISTORY::CLIENT_JOINED, 3, "onManagedClientJoined", 3},
        {mpWORLD_HISTORY::CLIENT_LEFT, 3, "onManagedClientLeft", 3},
    };
    // Feeds each kind of world history straight into the sync record and expects one notice for
    // it. World events carry the mode -1, and only the kinds that concern a client carry an
    // argument, the client's number. The first case also shows that the handler added twice is
    // called once.
    for (const CASE& c : cases) {
        Recorder().notices.clear();
        identity->GetSyncRecord().OnWorldHistory(c.kind, c.client);
        ASSERT_EQ(Recorder().notices.size(), 1u) << c.event;
        EXPECT_EQ(Recorder().notices[0].event, c.event);
        EXPECT_EQ(Recorder().notices[0].mode, -1) << c.event;
        EXPECT_EQ(Recorder().notices[0].argument, c.argument) << c.event;
        EXPECT_TRUE(Recorder().notices[0].identity) << c.event;
    }
    // A general event keeps its caller's mode, id and argument.
    Recorder().notices.clear();
    dsDATA eventId;
    eventId.AssignString(dsSTRING("onDemoNotice"));
    // The arguments are the mode, the event's name as a string and the event's own argument; here
    // the handler must see 5 and 9 unchanged.
    identity->OnManagedMessage(dsMakeIntData(5), eventId, dsMakeIntData(9));
    ASSERT_EQ(Recorder().notices.size(), 1u);
    EXPECT_EQ(Recorder().notices[0].mode, 5);
    EXPECT_EQ(Recorder().notices[0].argument, 9);
    Recorder().notices.clear();
    Recorder().target = nullptr;

    // The start and the end of the sync raise the script's two events.
    dsDATA started, ended;
    ASSERT_EQ(entity->GetSslObj().GetVarByName(dsSTRID("started"), started).code, 0);
    ASSERT_EQ(entity->GetSslObj().GetVarByName(dsSTRID("ended"), ended).code, 0);
    // DOMAIN_STARTED and FINISH each ran once in the loop, so each script variable stands at 1.
    // The notice to the handlers does not replace the script event.
    EXPECT_EQ(started.AsInt(), 1);
    EXPECT_EQ(ended.AsInt(), 1);
}

// A creation handler of the tests' own record type: the ring takes it at
// its end and lets it go, and a received record of its type runs it.
struct RING_RECORD {
    static constexpr const char* kTypeName = "RING_TEST_RECORD";
    int32_t value = 0;
    // The value travels as its 32 raw bits; the casts to and from uint32_t bring a negative number
    // back unchanged.
    void Write(ds::BIT_STREAM& stream) const { stream.Write(uint32_t(value), 32); }
    bool Read(ds::BIT_STREAM& stream)
    {
        uint32_t bits = 0;
        // A stream that is too short leaves the value untouched and reports failure.
        if (!stream.Read(bits, 32))
            return false;
        value = int32_t(bits);
        return true;
    }
};
int32_t gRingRan = 0;
bool RingCreate(const mpREPLICATE_CONTEXT& context, const mpCREATION_HOLDER& holder)
{
    // Adds the id from the context to the value from the record, so one number proves that both
    // arrived. It is a global because the handler is a plain function without an object to write
    // to.
    gRingRan = static_cast<const RING_RECORD*>(holder.record.GetConstData())->value + context.netId;
    return true;
}
const dsDATA_TYPE& RingType() { return mpRecordType<RING_RECORD>(); }

TEST(CreationHandlerRing, HandlersJoinAtTheEndLeaveCleanlyAndRunByRecordType)
{
    const mpCREATION_HANDLER* head = mpCREATION_HANDLER::GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(mpFindCreationHandler(&mpEntityCreationKind().GetType()), &mpDefaultCreationHandler());
    EXPECT_EQ(mpFindCreationHandler(&RingType()), nullptr);
    {
        // The constructor links the handler into the ring and the destructor takes it out, so the
        // inner block sets how long the type can be found.
        mpCREATION_HANDLER ring("RING_TEST_RECORD", &RingCreate, &RingType);
        EXPECT_EQ(mpCREATION_HANDLER::GetHead(), head);
        // The ring is circular: the head's previous entry is the last one, and the last one's next
        // is the head. The head itself does not change when a handler joins.
        EXPECT_EQ(head->GetPrevious(), &ring) << "linked at the end";
        EXPECT_EQ(ring.GetNext(), head);
        // Joining gives no number yet; -1 stays until the kinds are numbered again, which has to
        // happen before the kind can be written by its index.
        EXPECT_EQ(ring.number, -1);
        EXPECT_EQ(mpFindCreationHandler(&RingType()), &ring);

        RING_RECORD record;
        record.value = 40;
        dsDATA value;
        value.AssignTyped(&RingType(), &record);
        mpCREATION_HOLDER holder;
        // The holder checks the record's type against the handler. An integer is refused and the
        // holder stays empty, so the good record can still be set afterwards.
        EXPECT_FALSE(holder.Set(ring, dsMakeIntData(3))) << "a record of another type";
        EXPECT_FALSE(holder.IsSet());
        ASSERT_TRUE(holder.Set(ring, value));
        // Through the wire form: the kind's index, then the record.
        mpNumberReplicateKinds();
        const dsDATA info = mpMakeCreationInfo(holder);
        ASSERT_EQ(info.GetType(), &mpReplicateInfoType());
        ds::BIT_STREAM stream(64);
        static_cast<const REPLICATE_INFO*>(info.GetConstData())->Write(stream);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        gRingRan = 0;
        // The reader starts at the first bit of the written bytes, takes the kind's index, finds
        // the ring handler and lets it read its record. With the id 2 in the context the handler
        // stores 40 + 2 = 42.
        EXPECT_TRUE(mpApplyReplicateInfo(mpREPLICATE_CONTEXT{2, 1}, reader));
        EXPECT_EQ(gRingRan, 42);
    }
    EXPECT_EQ(mpFindCreationHandler(&RingType()), nullptr);
    EXPECT_EQ(mpCREATION_HANDLER::GetHead(), head);
    EXPECT_NE(head->GetPrevious(), nullptr);
    // The numbering made inside the block still counted the handler that has now left, so the
    // kinds are numbered again for the tests that follow.
    mpNumberReplicateKinds();
}

// A property that makes its owner elsewhere in its own way: the default
// handler with a record of its own.
class OWN_CREATION : public propBASE {
public:
    // The names in the record are fixed and differ from those of the owner, so the test can tell
    // this record from one built from the entity.
    void GetCreationData(mpCREATION_HOLDER& holder) override
    {
        DEFAULT_ENTITY_CREATION_DATA record;
        record.className = dsSTRING("t_fixed");
        record.name = dsSTRING("own_made");
        dsDATA value;
        value.AssignTyped(&mpEntityCreationKind().GetType(), &record);
        holder.Set(mpDefaultCreationHandler(), value);
    }
};

TEST_F(PropSyncableNet, APropertysCreationDataWinsOverTheDefaultRecord)
{
    // Static, so that the mask outlives the test body along with the kind registered with it.
    static dsCLASS_MASK ownMask;
    RegisterKindClass<propDESC, OWN_CREATION>("t_own_creation", "prop_base", propGetBrand(), ownMask,
                                              &propDESC::s_classMask);
    // Neither managed nor synchronised: the default record is none.
    Derive("t_own_made", "entity",
           "nameTpl = \"box_tpl\"\nproperties {\n id { type = \"prop_syncable_entity\" }\n"
           " own { type = \"t_own_creation\" }\n}\n");
    Derive("t_local", "entity", "nameTpl = \"box_tpl\"\nproperties {\n id { type = \"prop_syncable_entity\" }\n}\n");
    mpMACHINE_SCOPE scope(m_host);
    entENTITY* local = StartEntity("t_local", "local");
    entENTITY* own = StartEntity("t_own_made", "own");
    ASSERT_TRUE(local && own);
    mpCREATION_HOLDER holder;
    // With no property offering a record and no synchronised creation, there is nothing to send:
    // the call returns false and the holder stays empty.
    EXPECT_FALSE(mpGetCreationData(*Identity(local), holder));
    EXPECT_FALSE(holder.IsSet());
    ASSERT_TRUE(mpGetCreationData(*Identity(own), holder));
    EXPECT_EQ(holder.handler, &mpDefaultCreationHandler());
    const auto* record = static_cast<const DEFAULT_ENTITY_CREATION_DATA*>(holder.record.GetConstData());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name.CStr(), "own_made");
    EXPECT_STREQ(record->className.CStr(), "t_fixed");
    // The sync record sends it as its replication info.
    dsDATA info;
    ASSERT_TRUE(Identity(own)->GetSyncRecord().FillReplicateInfo(info));
    EXPECT_EQ(info.GetType(), &mpReplicateInfoType());
}

TEST_F(PropSyncableNet, TheDashClassKeepsTheEntityOnItsCreatingMachine)
{
    Meet();
    entENTITY* local = Create(m_host, "t_here_only", "here_only");
    ASSERT_NE(local, nullptr);
    m_session.Pump();
    const int32_t id = Identity(local)->GetUniqueId();
    EXPECT_NE(id, -1) << "the id is kept";
    EXPECT_EQ(CopyOn(m_client, id), nullptr);
    mpMACHINE_SCOPE scope(m_client);
    // Checks the map as well as the entity: no record was registered under the id, not even one
    // without an entity.
    EXPECT_EQ(m_client.GetNetwork().FindByUid(id), nullptr);
}

TEST_F(PropSyncableNet, ACreationRecordReadsBackAcrossByteOrders)
{
    DEFAULT_ENTITY_CREATION_DATA record;
    record.className = dsSTRING("t_fixed");
    record.name = dsSTRING("swapped");
    record.nameTpl = dsSTRING("box_tpl");
    // These numbers have exact binary fractions, so rounding can't hide or cause a difference when
    // they are read back.
    record.position = m3dV{1.5f, -2.0f, 300.25f};
    record.rotation = m3dQUAT{0.5f, 0.5f, -0.5f, 0.5f};
    record.createFromScene = true;
    ds::BIT_STREAM plain(256);
    record.Write(plain);
    ds::BIT_STREAM swapped(256);
    swapped.SetByteSwap(true);
    record.Write(swapped);
    // Swapping changes the order of the bytes but not how many bits are written.
    ASSERT_EQ(plain.GetBitPos(), swapped.GetBitPos());

    for (ds::BIT_STREAM* written : {&plain, &swapped}) {
        ds::BIT_STREAM reader(written->GetData(), written->GetByteSize());
        // The stream does not say how it was written, so the reader has to be given the writer's
        // setting.
        reader.SetByteSwap(written->GetByteSwap());
        DEFAULT_ENTITY_CREATION_DATA back;
        ASSERT_TRUE(back.Read(reader));
        EXPECT_STREQ(back.className.CStr(), "t_fixed");
        EXPECT_STREQ(back.nameTpl.CStr(), "box_tpl");
        EXPECT_FLOAT_EQ(back.position.z, 300.25f);
        EXPECT_FLOAT_EQ(back.position.y, -2.0f);
        EXPECT_FLOAT_EQ(back.rotation.w, 0.5f);
        // The third number of the initialiser comes back as y, so the quaternion is given in the
        // order w, x, y, z.
        EXPECT_FLOAT_EQ(back.rotation.y, -0.5f);
        EXPECT_TRUE(back.createFromScene);
    }
    // A swapping writer's bytes do not read back without the swap.
    ds::BIT_STREAM mixed(swapped.GetData(), swapped.GetByteSize());
    DEFAULT_ENTITY_CREATION_DATA wrong;
    // Reading with the wrong byte order may fail or may yield other values; either is accepted, as
    // long as the right position does not come out.
    EXPECT_FALSE(wrong.Read(mixed) && wrong.position.z == 300.25f);

    // Every cut of the record fails to read.
    for (uint32_t bytes = 0; bytes + 1 < plain.GetByteSize(); ++bytes) {
        // The cuts start at an empty stream. The loop adds 1 to the count instead of subtracting
        // it from the unsigned size, which would wrap at 0.
        ds::BIT_STREAM cut(plain.GetData(), bytes);
        DEFAULT_ENTITY_CREATION_DATA partial;
        EXPECT_FALSE(partial.Read(cut)) << bytes;
    }
}

TEST_F(PropSyncableNet, BadCreationRecordsMakeNothing)
{
    mpMACHINE_SCOPE scope(m_host);
    struct CASE {
        const char* what;
        const char* cls;
        const char* tpl;
        float x;
    };
    const CASE cases[] = {
        {"an unknown class", "no_such_class", "", 0.0f},
        {"an unknown template", "t_fixed", "no_such_tpl", 0.0f},
        {"the dash class", "-", "", 0.0f},
        {"a position that is not finite", "t_fixed", "", std::numeric_limits<float>::quiet_NaN()},
    };
    int32_t serial = 1;
    for (const CASE& c : cases) {
        DEFAULT_ENTITY_CREATION_DATA record;
        record.className = dsSTRING(c.cls);
        record.name = dsSTRING("bad_made");
        record.nameTpl = dsSTRING(c.tpl);
        record.position = m3dV{c.x, 0.0f, 0.0f};
        dsDATA value;
        value.AssignTyped(&mpEntityCreationKind().GetType(), &record);
        // Each case gets a fresh id of client 1, from 0x00010001 to 0x00010004, so an id already
        // in use can't be the reason for a refusal. The result must be false and, as the next
        // check shows, no instance may be left in the scene.
        EXPECT_FALSE(mpRunCreationHandler(mpREPLICATE_CONTEXT{(1 << 16) | serial++, 1}, value)) << c.what;
        EXPECT_EQ(m_scene->FindInstance("bad_made"), nullptr) << c.what;
    }
    // A good one with an empty template takes the class's default.
    DEFAULT_ENTITY_CREATION_DATA good;
    good.className = dsSTRING("t_fixed");
    good.name = dsSTRING("good_made");
    dsDATA value;
    value.AssignTyped(&mpEntityCreationKind().GetType(), &good);
    // The id 0x00010028 is clear of those used in the loop. This record differs from the refused
    // ones only in having nothing wrong, which shows that the refusals come from the bad fields.
    EXPECT_TRUE(mpRunCreationHandler(mpREPLICATE_CONTEXT{(1 << 16) | 40, 1}, value));
    EXPECT_NE(m_scene->FindInstance("good_made"), nullptr);
}

TEST_F(PropSyncableNet, HostileMessagesFromTheWireAreDroppedAndCounted)
{
    Meet();
    entENTITY* crate = Create(m_host, "t_float", "target");
    ASSERT_NE(crate, nullptr);
    m_session.Pump();
    const int32_t id = Identity(crate)->GetUniqueId();
    propSYNCABLE_ENTITY* copy = CopyOn(m_client, id);
    ASSERT_NE(copy, nullptr);

    mpMACHINE_SCOPE scope(m_client);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    // Hands a message to the dispatcher as if it had arrived from the wire: the name gives the
    // local index, the entry there gives the global id, and the bytes go into the payload
    // unchecked.
    auto deliver = [&](const char* message, int32_t netId, std::vector<uint8_t> bytes) {
        const int32_t index = dispatcher.FindIndexByName(message);
        // A failed ASSERT leaves only the lambda, not the test; the drop count in the loop then
        // stays the same and reports the case as well.
        ASSERT_GE(index, 0) << message;
        mpPAYLOAD payload;
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = netId;
        for (uint8_t byte : bytes)
            payload.record.Push(byte);
        dispatcher.OnReceive(0, dispatcher.GetEntry(index)->globalId, payload, 0);
    };
    // Builds a record of ten floats, 10 * 4 = 40 bytes, and puts the given value in place of the
    // second one. With 0 the record is well formed, so in the case of the unknown id only the id
    // can be at fault.
    auto transform = [](float poison) {
        float values[10] = {1, 2, 3, 1, 0, 0, 0, 1, 1, 1};
        values[1] = poison;
        std::vector<uint8_t> bytes(40);
        std::memcpy(bytes.data(), values, 40);
        return bytes;
    };
    struct CASE {
        const char* what;
        const char* message;
        int32_t netId;
        std::vector<uint8_t> bytes;
    };
    const CASE cases[] = {
        {"a declaration for an unknown id", "propSYNCABLE_ENTITY:MP_ENT_DECLARE_HOST", 0x00000777, {9}},
        {"a declaration without its counter", "propSYNCABLE_ENTITY:MP_ENT_DECLARE_HOST", id, {}},
        {"a placement for an unknown id", "propSYNCABLE_ENTITY:MP_TRANSPORT_EVENT", 0x00000777, transform(0.0f)},
        {"a cut placement", "propSYNCABLE_ENTITY:MP_TRANSPORT_EVENT", id, {1, 2, 3}},
        {"a NaN placement", "propSYNCABLE_ENTITY:MP_TRANSPORT_EVENT", id,
         transform(std::numeric_limits<float>::quiet_NaN())},
        {"an infinite placement", "propSYNCABLE_ENTITY:MP_TRANSPORT_EVENT", id,
         transform(std::numeric_limits<float>::infinity())},
    };
    for (const CASE& c : cases) {
        // The count is read anew for each case, so every message must be dropped exactly once,
        // whether it fails on its id, its length or its values.
        const uint64_t drops = mpSyncableEntityDropCount();
        deliver(c.message, c.netId, c.bytes);
        EXPECT_EQ(mpSyncableEntityDropCount(), drops + 1) << c.what;
    }
    // A message that is dropped must not be applied in part: the copy still holds no floating
    // host, and no placement was marked as coming from the network.
    EXPECT_EQ(copy->GetFloatingHost(), -1);
    EXPECT_FALSE(copy->IsTransformFromNetwork());
}

}   // namespace
