// The entity-reference manager across two machines of an in-process
// session: the host decides creations and sets, a client that starts late
// hears each synchronised record once, accepts cancel queued requests and
// repeat harmlessly, and hostile records from the wire change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_ent_ref_mng.h"
#include "engine/mpactor/prop_ent_ref_mng_records.h"
#include "engine/obj/obj_template.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/mp/mp_meet_support.h"

namespace {

// What the owners' scripts heard: "cN: event record [entity]", N the
// hearing machine's client.
std::vector<std::string> gNetRefEvents;

// Native function behind the script call NoteNetRef(what, who). The client number comes from the
// machine that is current while the handler runs, so managers must be driven inside an
// mpMACHINE_SCOPE or the line is credited to the wrong machine.
void NoteNetRef(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    std::string line = "c" + std::to_string(mpENTITY_MAP::Get().GetLocalClientId()) + ": ";
    line += count > 0 ? arguments[0].AsString().CStr() : "?";
    // Started and cleared handlers pass null as the second argument. The type is checked before
    // the cast, and without an object the line simply ends after the record's name.
    const auto* who = count > 1 && arguments[1].GetType() == &dsGetSslObjectType()
                          ? static_cast<const iaIACTOR*>(arguments[1].ToSslRef().GetNative())
                          : nullptr;
    if (who)
        line += std::string(" ") + who->GetName().CStr();
    gNetRefEvents.push_back(line);
}

// Two machines over one loopback session, with managers that are updated only when a test says so.
// That lets each test choose which side starts first and what has been delivered by then.
class PropEntRefMngNet : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterEntRefMng());
        mpNumberReplicateKinds();
        // The log is a global and outlives the fixture, so each test has to empty it first.
        gNetRefEvents.clear();
        ASSERT_TRUE(sys->GetGlobalObject()
                        .GetClass()
                        .AddCbFuncEx("NoteNetRef(what : string, who : object)", &NoteNetRef, nullptr, nullptr)
                        .IsOk());
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName("box_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("box_tpl", "", psSECTION(), object);
        // The lamp has an identity and a synchronised creation, so one made on the host gets a
        // copy on the client under the same id.
        Derive("t_net_lamp", "entity",
               "nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
               " synchronizeCreation = true\n }\n}\n");
        // The tests address the records by position: 0 is "lamp", created when the manager starts,
        // and 1 "pick" and 2 "third" are non-constant and stay empty until something fills them.
        // The script handlers turn each manager event into a line of the log.
        Derive("t_net_owner", "entity",
               "nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
               " synchronizeCreation = true\n }\n"
               " refs {\n type = \"prop_ent_ref_mng\"\n listEntities {\n"
               "  lamp {\n   paramsRec {\n    isCreateOnInit = true\n   }\n"
               "   paramsCreation {\n    nameClass = \"t_net_lamp\"\n    nameEnt = \"net_lamp\"\n   }\n  }\n"
               "  pick {\n   paramsRec {\n    isConst = false\n   }\n  }\n"
               "  third {\n   paramsRec {\n    isConst = false\n   }\n  }\n"
               " }\n }\n}\n"
               "#ssl_begin\n"
               "override OnEntRefMngStarted(*)\n  NoteNetRef(\"started \" + isHost, null)\nend\n"
               "override OnEntRefMngCreated(*)\n  NoteNetRef(\"created \" + nameEntRec, refEntity)\nend\n"
               "override OnEntRefMngSet(*)\n  NoteNetRef(\"set \" + nameEntRec, refEntity)\nend\n"
               "override OnEntRefMngCleared(*)\n  NoteNetRef(\"cleared \" + nameEntRec, null)\nend\n"
               "#ssl_end\n");
    }
    void TearDown() override
    {
        // Both machines leave the session before either network is stopped, and the template
        // library is emptied after that.
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
        }
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }

    void Meet() { ASSERT_TRUE(mptest::Meet(m_session, m_host, m_client)); }
    // Entities of both machines are created in the same m_scene. What makes one belong to the host
    // or the client is the machine selected by the scope.
    entENTITY* Create(mpMACHINE& machine, const char* cls, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        entINST_PARAMS params;
        params.name = dsSTRING(name);
        params.matrix.SetIdentity();
        entCREATE_PARAMS creation(cls, nullptr, &params, 0);
        return entCreateFromParams(m_scene, creation, nullptr);
    }
    // A null entity gives a null manager, so the result of a failed lookup can be passed straight
    // in and checked once afterwards.
    static propENT_REF_MNG* Manager(const entENTITY* entity)
    {
        return entity ? dynamic_cast<propENT_REF_MNG*>(
                            propFindByMask(entity->GetContainer(), propENT_REF_MNG_DESC::s_classMask))
                      : nullptr;
    }
    // Ids are shared between machines while pointers are not. Tests take the host's id and use
    // this to find the client's own copy.
    static entENTITY* On(mpMACHINE& machine, int32_t id)
    {
        mpMACHINE_SCOPE scope(machine);
        return propSYNCABLE_ENTITY::FindObjectByUID(id);
    }
    // In these tests the first update is what starts a manager, so calling this decides when a
    // side starts.
    static void Update(mpMACHINE& machine, propENT_REF_MNG* manager)
    {
        mpMACHINE_SCOPE scope(machine);
        manager->Update();
    }
    // Gives -1 for an entity without an identity. The late-join test depends on that for its local
    // lamp.
    static int32_t IdOf(const entENTITY* entity)
    {
        const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(entity);
        return identity ? identity->GetUniqueId() : -1;
    }

    // The host's owner with its lamp made and sent; the client's copy of
    // the owner, not started.
    void HostStarts()
    {
        // The steps build on each other: the owner is pumped over before the host's manager
        // starts, so the lamp's creation finds the owner's copy already on the client. The
        // client's manager is never updated here, which leaves its start to the test.
        Meet();
        m_hostOwner = Create(m_host, "t_net_owner", "owner");
        ASSERT_NE(m_hostOwner, nullptr);
        m_session.Pump();
        m_hostRefs = Manager(m_hostOwner);
        ASSERT_NE(m_hostRefs, nullptr);
        Update(m_host, m_hostRefs);
        m_session.Pump();
        // Looked up by the host's id. A missing copy shows as a null manager in the assertion
        // below.
        m_clientOwner = On(m_client, IdOf(m_hostOwner));
        m_clientRefs = Manager(m_clientOwner);
        ASSERT_NE(m_clientRefs, nullptr);
    }

    mpMACHINE m_host;
    mpMACHINE m_client;
    mpLOOPBACK_SESSION m_session;
    entENTITY* m_hostOwner = nullptr;
    entENTITY* m_clientOwner = nullptr;
    propENT_REF_MNG* m_hostRefs = nullptr;
    propENT_REF_MNG* m_clientRefs = nullptr;
};

TEST_F(PropEntRefMngNet, AClientTakesTheHostsEntitiesAndHearsEachRecordOnce)
{
    HostStarts();
    EXPECT_TRUE(m_hostRefs->IsHost());
    EXPECT_TRUE(m_hostRefs->HasSyncable());
    ASSERT_EQ(m_hostRefs->GetState(0), ERS_CREATED);
    entENTITY* hostLamp = m_hostRefs->GetEntity(0);
    const int32_t lampId = IdOf(hostLamp);
    ASSERT_GE(lampId, 0);
    // The host sets "pick" to an entity of its own.
    entENTITY* picked = Create(m_host, "t_net_lamp", "picked");
    // Brings the picked lamp to the client before a set refers to it by id.
    m_session.Pump();
    {
        mpMACHINE_SCOPE scope(m_host);
        m_hostRefs->SetEntityByScript(1, picked);
    }
    m_session.Pump();

    // The client starts: its own request ends, the host's entities arrive.
    Update(m_client, m_clientRefs);
    // This one pump has to carry the client's request to the host and the host's answer back.
    m_session.Pump();
    EXPECT_TRUE(m_clientRefs->IsStarted());
    EXPECT_FALSE(m_clientRefs->IsHost());
    EXPECT_EQ(m_clientRefs->GetState(0), ERS_CREATED);
    // The client must hold its own copy of the lamp, the entity it knows under the host's id.
    EXPECT_EQ(m_clientRefs->GetEntity(0), On(m_client, lampId));
    EXPECT_EQ(m_clientRefs->GetState(1), ERS_SET);
    EXPECT_EQ(m_clientRefs->GetEntity(1), On(m_client, IdOf(picked)));
    // Nothing was ever requested for "third", so the answer must leave it empty.
    EXPECT_EQ(m_clientRefs->GetState(2), ERS_UNDEF);
    // The client made no lamp of its own.
    {
        mpMACHINE_SCOPE scope(m_client);
        EXPECT_EQ(m_clientRefs->GetRecord(0)->creationCount, 1);
    }
    std::vector<std::string> heard;
    // Keeps only lines that begin with "c1: ", in the order heard, since the host's scripts write
    // to the same log.
    for (const std::string& line : gNetRefEvents)
        if (line.rfind("c1: ", 0) == 0)
            heard.push_back(line);
    // The set was announced before the start; the lamp, created before the
    // host started, comes with the answer to the client's request.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"c1: set pick picked", "c1: started false", "c1: created lamp net_lamp"}))
        << "each record once, however often the host told it";

    // A repeated accept changes nothing and raises nothing.
    gNetRefEvents.clear();
    {
        mpMACHINE_SCOPE scope(m_client);
        // The record already holds the entity with this id, so the second accept has nothing left
        // to do.
        m_clientRefs->AcceptCreation(0, lampId, nullptr);
    }
    EXPECT_TRUE(gNetRefEvents.empty());
    // The host's termination reaches the client.
    {
        mpMACHINE_SCOPE scope(m_host);
        m_hostRefs->TermRecord(1);
    }
    m_session.Pump();
    EXPECT_EQ(m_clientRefs->GetState(1), ERS_UNDEF);
    // The host clears its record inside TermRecord and the client only when the message is pumped,
    // hence c0 before c1.
    EXPECT_EQ(gNetRefEvents, (std::vector<std::string>{"c0: cleared pick", "c1: cleared pick"}));
}

// The demo's shape: the host makes the owner and, at its manager's start,
// the lamp while it is alone; a client joins afterwards, receives both with
// the host's world, and its manager starts. Only a synchronised record of
// a class made on every machine holds the host's lamp; otherwise the client
// makes a lamp of its own.
TEST_F(PropEntRefMngNet, AClientJoiningLaterHoldsTheHostsLampOnlyThroughASynchronisedRecord)
{
    // No "id" property, so this lamp has no network identity and no machine can refer to
    // another's.
    Derive("t_local_lamp", "entity", "nameTpl = \"box_tpl\"\n");
    // Derives an owner with a single record, varying just the lamp's class and isSyncRec. It
    // handles only the created event, so the log holds nothing else.
    auto owner = [&](const char* name, const char* lampClass, bool syncRec) {
        Derive(name, "entity",
               std::string("nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
                           " synchronizeCreation = true\n }\n refs {\n type = \"prop_ent_ref_mng\"\n"
                           " listEntities {\n  lamp {\n   paramsRec {\n    isCreateOnInit = true\n    isSyncRec = ") +
                   (syncRec ? "true" : "false") + "\n   }\n   paramsCreation {\n    nameClass = \"" + lampClass +
                   "\"\n    nameEnt = \"net_lamp\"\n   }\n  }\n }\n }\n}\n"
                   "#ssl_begin\n"
                   "override OnEntRefMngCreated(*)\n  NoteNetRef(\"created \" + nameEntRec, refEntity)\nend\n"
                   "#ssl_end\n");
    };
    owner("t_late_owner", "t_net_lamp", true);
    owner("t_late_local_lamp", "t_local_lamp", true);
    owner("t_late_own_record", "t_net_lamp", false);
    struct CASE {
        const char* owner;
        bool hostsLamp;   // the client's record holds the host's lamp
    };
    const CASE cases[] = {
        {"t_late_owner", true},
        {"t_late_local_lamp", false},   // a lamp without an identity: each machine makes its own
        {"t_late_own_record", false},   // a record that is not synchronised
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.owner);
        gNetRefEvents.clear();
        // Each case plays a whole session from the first join to the last leave, beginning with
        // the host on its own.
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        {
            mpMACHINE_SCOPE scope(m_host);
            // 0x1 holds the host's bit only. The client later starts with 0x3, and the host learns
            // of it through OnClientJoined.
            m_host.GetNetwork().Start(0, 0, 0x1);
            m_host.GetNetwork().Begin();
        }
        entENTITY* hostOwner = Create(m_host, c.owner, "owner");
        ASSERT_NE(hostOwner, nullptr);
        propENT_REF_MNG* hostRefs = Manager(hostOwner);
        ASSERT_NE(hostRefs, nullptr);
        // The lamp is made while no client is there to hear of it, so the client can learn of it
        // only from what it receives after joining.
        Update(m_host, hostRefs);
        m_session.Pump();
        ASSERT_TRUE(hostRefs->IsHost());
        ASSERT_EQ(hostRefs->GetState(0), ERS_CREATED);
        entENTITY* hostLamp = hostRefs->GetEntity(0);

        // The client joins: the host's world streams to it.
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
        {
            mpMACHINE_SCOPE scope(m_client);
            m_client.GetNetwork().Start(0, 1, 0x3);
            m_client.GetNetwork().Begin();
        }
        {
            mpMACHINE_SCOPE scope(m_host);
            // The host is told of the newcomer once the client's network has started. The pump
            // that follows must leave a copy of the owner on the client, findable by the host's
            // id.
            m_host.GetNetwork().OnClientJoined(1);
        }
        m_session.Pump();
        entENTITY* clientOwner = On(m_client, IdOf(hostOwner));
        propENT_REF_MNG* clientRefs = Manager(clientOwner);
        ASSERT_NE(clientRefs, nullptr);
        Update(m_client, clientRefs);
        m_session.Pump();
        EXPECT_TRUE(clientRefs->IsStarted());
        EXPECT_FALSE(clientRefs->IsHost());
        ASSERT_EQ(clientRefs->GetState(0), ERS_CREATED);
        entENTITY* clientLamp = clientRefs->GetEntity(0);
        ASSERT_NE(clientLamp, nullptr);
        // The name is the same in all three cases, so it shows that a lamp is held but not whose
        // it is. The ids below settle that.
        EXPECT_STREQ(clientLamp->GetName().CStr(), "net_lamp");
        const int32_t hostLampId = IdOf(hostLamp);
        if (c.hostsLamp) {
            ASSERT_GE(hostLampId, 0);
            EXPECT_EQ(IdOf(clientLamp), hostLampId);
            EXPECT_EQ(clientLamp, On(m_client, hostLampId));
        } else {
            // The two negative cases pass for different reasons: the local lamp has no id at all,
            // while with the unsynchronised record the host's lamp has one and the client's lamp
            // must not share it.
            EXPECT_TRUE(hostLampId < 0 || IdOf(clientLamp) != hostLampId);
        }
        // The created event is expected in every case, whether the client took the host's lamp or
        // made its own.
        const bool heard =
            std::find(gNetRefEvents.begin(), gNetRefEvents.end(), "c1: created lamp net_lamp") != gNetRefEvents.end();
        EXPECT_TRUE(heard);

        m_session.Leave(m_client);
        m_session.Leave(m_host);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
            // The same two machines serve the next case, so they are reset as well as stopped;
            // otherwise entities of this case could be found in the next.
            machine->GetNetwork().Reset();
        }
    }
}

// A client's copy of the owner may start before the host's manager: its
// request finds nothing held yet. The host's creation at its start (made
// here, or by the session's creation event for a network-managed class)
// still reaches the client's record.
TEST_F(PropEntRefMngNet, AClientThatAsksBeforeTheHostStartsStillGetsTheHostsLamp)
{
    // The hooks are set through a static function and would stay in place after this test. The
    // guard below puts back empty ones on every way out, including a failed assertion.
    mpSYNC_SCRIPT::InstallSessionHooks();
    struct HOOKS_END {
        ~HOOKS_END() { mpENTITY_MAP::SetSessionScriptHooks(mpSESSION_SCRIPT_HOOKS()); }
    } hooksEnd;
    // This lamp is network-managed and has no synchronizeCreation, so it takes the other route to
    // the client: the session's creation event.
    Derive("t_managed_lamp", "entity",
           "nameTpl = \"box_tpl\"\nproperties {\n id { type = \"prop_syncable_entity\"\n MPIsManaged = true }\n}\n");
    for (const char* lampClass : {"t_net_lamp", "t_managed_lamp"}) {
        // Gives "t_early_t_net_lamp" and "t_early_t_managed_lamp". The second loop builds the same
        // names again, so the prefix must match in both places.
        const std::string ownerClass = std::string("t_early_") + lampClass;
        Derive(ownerClass.c_str(), "entity",
               std::string("nameTpl = \"box_tpl\"\nproperties {\n id {\n type = \"prop_syncable_entity\"\n"
                           " synchronizeCreation = true\n }\n refs {\n type = \"prop_ent_ref_mng\"\n"
                           " listEntities {\n  lamp {\n   paramsRec {\n    isCreateOnInit = true\n   }\n"
                           "   paramsCreation {\n    nameClass = \"") +
                   lampClass +
                   "\"\n    nameEnt = \"net_lamp\"\n   }\n  }\n }\n }\n}\n"
                   "#ssl_begin\n"
                   "override OnEntRefMngCreated(*)\n  NoteNetRef(\"created \" + nameEntRec, refEntity)\nend\n"
                   "#ssl_end\n");
    }
    for (const char* lampClass : {"t_net_lamp", "t_managed_lamp"}) {
        SCOPED_TRACE(lampClass);
        gNetRefEvents.clear();
        Meet();
        entENTITY* hostOwner = Create(m_host, (std::string("t_early_") + lampClass).c_str(), "owner");
        ASSERT_NE(hostOwner, nullptr);
        m_session.Pump();
        propENT_REF_MNG* hostRefs = Manager(hostOwner);
        propENT_REF_MNG* clientRefs = Manager(On(m_client, IdOf(hostOwner)));
        ASSERT_NE(hostRefs, nullptr);
        ASSERT_NE(clientRefs, nullptr);
        // The client first: the host holds nothing yet.
        Update(m_client, clientRefs);
        // Carries the client's request to a host whose manager has not started, so the answer can
        // name no entity.
        m_session.Pump();
        EXPECT_TRUE(clientRefs->IsStarted());
        // The client has started but must not have made a lamp to fill the gap.
        EXPECT_EQ(clientRefs->GetState(0), ERS_UNDEF);
        // Only now does the host make its lamp. The client sends no second request, so the
        // creation itself has to reach its record.
        Update(m_host, hostRefs);
        m_session.Pump();
        ASSERT_EQ(hostRefs->GetState(0), ERS_CREATED);
        const int32_t lampId = IdOf(hostRefs->GetEntity(0));
        ASSERT_GE(lampId, 0);
        EXPECT_EQ(clientRefs->GetState(0), ERS_CREATED);
        EXPECT_EQ(clientRefs->GetEntity(0), On(m_client, lampId));
        // Counted, not merely found: the lamp must be reported to the client's script exactly
        // once, on either route.
        EXPECT_EQ(std::count(gNetRefEvents.begin(), gNetRefEvents.end(), "c1: created lamp net_lamp"), 1);

        m_session.Leave(m_client);
        m_session.Leave(m_host);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
            machine->GetNetwork().Reset();
        }
    }
}

TEST_F(PropEntRefMngNet, AnAcceptCancelsAQueuedRequest)
{
    HostStarts();
    // A creation queued before the start is not announced: the client's
    // own request still waits.
    EXPECT_EQ(m_clientRefs->GetPending(), (std::vector<int32_t>{0}));
    // The host's answer reaches it before its start: the request is gone
    // and the host's lamp is held.
    {
        mpMACHINE_SCOPE scope(m_host);
        // The host answers client 1 although that client has not asked, which puts the answer
        // ahead of the client's start.
        m_hostRefs->AnswerSyncRequest(1);
    }
    m_session.Pump();
    // Accepting does not start the manager. It fills the record and empties the queue, so the
    // later start has no creation of its own left to make.
    EXPECT_FALSE(m_clientRefs->IsStarted());
    EXPECT_TRUE(m_clientRefs->GetPending().empty());
    EXPECT_EQ(m_clientRefs->GetState(0), ERS_CREATED);
    EXPECT_EQ(m_clientRefs->GetEntity(0), On(m_client, IdOf(m_hostRefs->GetEntity(0))));
    // A creation after the start is announced at once.
    Update(m_client, m_clientRefs);
    {
        mpMACHINE_SCOPE scope(m_host);
        // Record 2 has no creation parameters of its own, so a copy of record 0's is used.
        // Renaming the copy leaves the shared description as it was and makes the new lamp
        // recognisable on the client.
        ENT_REF_CREATION params = m_hostRefs->GetRefDesc()->GetCreation(0);
        params.nameEnt = dsSTRID("third_lamp");
        m_hostRefs->RequestCreate(2, &params);
    }
    m_session.Pump();
    EXPECT_EQ(m_clientRefs->GetState(2), ERS_CREATED);
    ASSERT_NE(m_clientRefs->GetEntity(2), nullptr);
    EXPECT_STREQ(m_clientRefs->GetEntity(2)->GetName().CStr(), "third_lamp");
}

TEST_F(PropEntRefMngNet, BothContextVariantsAreRegistered)
{
    Meet();
    mpMACHINE_SCOPE scope(m_client);
    mpSYNC_INTERFACE& iface = propEntRefMngInterface();
    ASSERT_GE(iface.GetId(), 0);
    // Seven messages in two variants each: all fourteen must have an id of 0 or more.
    for (int32_t message = 7; message <= 13; ++message)
        for (int variant = 0; variant < 2; ++variant)
            EXPECT_GE(iface.GetMessageId(message, variant), 0) << message << " variant " << variant;
    EXPECT_EQ(iface.GetContextType(1), mpCONTEXT_TYPE::EXTENDED);
}

// Only the client that decides the owner's records (its host, 0) may
// accept, set, clear or terminate them: the same well-formed records from
// client 1, a joined client, change nothing on the host, while the set
// from client 0 takes effect.
TEST_F(PropEntRefMngNet, RecordsFromAClientThatDoesNotDecideChangeNothing)
{
    // Leaves the host holding its lamp in record 0 with records 1 and 2 empty, the state each
    // refused message is checked against.
    HostStarts();
    const int32_t ownerId = IdOf(m_hostOwner);
    entENTITY* hostLamp = m_hostRefs->GetEntity(0);
    const int32_t lampId = IdOf(hostLamp);
    ASSERT_GE(lampId, 0);
    gNetRefEvents.clear();

    // Held to the end of the test, so every delivery and every check happens on the host.
    mpMACHINE_SCOPE scope(m_host);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    // Turns any of the record types into the bytes its own Write produces, so the payloads are
    // well formed.
    auto write = [](auto record) {
        ds::BIT_STREAM stream(512);
        record.Write(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
    };
    // The index is in range and the id belongs to a real lamp, which leaves the sender as the only
    // ground for refusal.
    auto ent = [&](int32_t index) {
        MP_DATA_ENT_REF_MNG_ENT_REC record;
        record.idxEntRec = index;
        record.netId = lampId;
        return write(record);
    };
    auto base = [&](int32_t index) {
        MP_DATA_ENT_REF_MNG_REC_BASE record;
        record.idxEntRec = index;
        return write(record);
    };
    MP_DATA_ENT_REF_MNG_CREATION_REC desc;
    desc.idxEntRec = 2;
    desc.netId = lampId;
    desc.creation = m_hostRefs->GetRefDesc()->GetCreation(0);
    // Sends the record under the message's name from `sender`; the drops
    // it added.
    auto deliver = [&](int32_t sender, const char* message, const std::vector<uint8_t>& record) {
        const std::string name = std::string("propENT_REF_MNG:") + message;
        const int32_t index = dispatcher.FindIndexByName(name.c_str());
        EXPECT_GE(index, 0) << name;
        // An ASSERT cannot be used here because the lambda returns a value. Returning 0 makes the
        // refusal cases, which expect 1, fail too.
        if (index < 0)
            return uint64_t(0);
        mpPAYLOAD payload;
        payload.contextType = mpCONTEXT_TYPE::UID;
        // The owner's id addresses the message to its manager on this machine.
        payload.netId = ownerId;
        for (uint8_t byte : record)
            payload.record.Push(byte);
        const uint64_t drops = propEntRefMngDropCount();
        // Hands the message to the dispatcher directly, which lets the test name any client as the
        // sender.
        dispatcher.OnReceive(sender, dispatcher.GetEntry(index)->globalId, payload, 0);
        return propEntRefMngDropCount() - drops;
    };
    struct CASE {
        const char* message;
        std::vector<uint8_t> record;
    };
    // Each message targets a record where success would show: sets and accepts go to the empty
    // records 1 and 2, clears and terminations to record 0, which holds the lamp.
    const CASE cases[] = {
        {"MP_MSG_ID_ENT_REF_MNG_NM_SET", ent(1)},
        {"MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC", ent(2)},
        {"MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC_DESC", write(desc)},
        {"MP_MSG_ID_ENT_REF_MNG_NM_CLEAR", base(0)},
        {"MP_MSG_ID_ENT_REF_MNG_NM_TERM", base(0)},
        {"MP_MSG_ID_ENT_REF_MNG_NM_TERM_ALL", base(0)},
    };
    for (const CASE& c : cases) {
        // Exactly one drop is expected for each message, and the state is checked at once so that
        // a change is blamed on the right one.
        EXPECT_EQ(deliver(1, c.message, c.record), 1u) << c.message;
        ASSERT_EQ(m_hostRefs->GetRecordCount(), 3) << c.message;
        EXPECT_EQ(m_hostRefs->GetState(0), ERS_CREATED) << c.message;
        EXPECT_EQ(m_hostRefs->GetEntity(0), hostLamp) << c.message;
        EXPECT_EQ(m_hostRefs->GetState(1), ERS_UNDEF) << c.message;
        EXPECT_EQ(m_hostRefs->GetState(2), ERS_UNDEF) << c.message;
    }
    EXPECT_TRUE(gNetRefEvents.empty());
    // The deciding client's set of the same record is carried out.
    EXPECT_EQ(deliver(0, "MP_MSG_ID_ENT_REF_MNG_NM_SET", ent(1)), 0u);
    // The same bytes that were dropped from client 1 now fill record 1, so it was the sender that
    // made the difference.
    EXPECT_EQ(m_hostRefs->GetState(1), ERS_SET);
    EXPECT_EQ(m_hostRefs->GetEntity(1), hostLamp);
}

TEST_F(PropEntRefMngNet, HostileRecordsFromTheWireChangeNothing)
{
    HostStarts();
    // The client is started first so that it holds the host's lamp, giving the bad records
    // something to damage.
    Update(m_client, m_clientRefs);
    m_session.Pump();
    const int32_t ownerId = IdOf(m_hostOwner);
    const int32_t lampId = IdOf(m_hostRefs->GetEntity(0));
    entENTITY* clientLamp = m_clientRefs->GetEntity(0);
    ASSERT_NE(clientLamp, nullptr);
    gNetRefEvents.clear();

    // This time the receiver is the client. Every record is sent as client 0, the one that
    // decides, so a drop must come from the content or the address and not from the sender.
    mpMACHINE_SCOPE scope(m_client);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    auto bytes = [](auto record) {
        ds::BIT_STREAM stream(512);
        record.Write(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
    };
    auto ent = [](int32_t index, int32_t netId) {
        MP_DATA_ENT_REF_MNG_ENT_REC record;
        record.idxEntRec = index;
        record.netId = netId;
        return record;
    };
    // Aims at the empty record 2 with a given class and template name, the two fields the path and
    // length cases spoil.
    auto creation = [](const char* cls, const char* tpl) {
        MP_DATA_ENT_REF_MNG_CREATION_REC record;
        record.idxEntRec = 2;
        record.netId = 0x00000001;
        record.creation.nameClass = dsSTRID(cls);
        record.creation.nameTpl = dsSTRID(tpl);
        return record;
    };
    MP_DATA_ENT_REF_MNG_REC_BASE past;
    // The manager has three records, 0 to 2, so 3 is the first index past the end.
    past.idxEntRec = 3;
    // 300 letters without any path character, so a check for paths cannot be what refuses this
    // name.
    const std::string longName(300, 'k');
    struct CASE {
        const char* what;
        const char* message;
        // The id the message is addressed to. Usually it is the owner's; two cases use an unknown
        // id and the lamp, which exists but has no manager.
        int32_t context;
        std::vector<uint8_t> record;
    };
    const CASE cases[] = {
        {"a set at the record count", "MP_MSG_ID_ENT_REF_MNG_NM_SET", ownerId, bytes(ent(3, lampId))},
        {"a set with a negative index", "MP_MSG_ID_ENT_REF_MNG_NM_SET", ownerId, bytes(ent(-1, lampId))},
        {"a set of id -1", "MP_MSG_ID_ENT_REF_MNG_NM_SET", ownerId, bytes(ent(2, -1))},
        {"a set of an unknown id", "MP_MSG_ID_ENT_REF_MNG_NM_SET", ownerId, bytes(ent(2, 0x00000777))},
        {"an accept for an unknown owner", "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC", 0x00000777,
         bytes(ent(2, lampId))},
        {"an accept for an entity without a manager", "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC", lampId,
         bytes(ent(2, lampId))},
        {"a cut accept", "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC", ownerId, {0x01}},
        {"a termination past the end", "MP_MSG_ID_ENT_REF_MNG_NM_TERM", ownerId, bytes(past)},
        {"a creation with a class path", "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC_DESC", ownerId,
         bytes(creation("../t_net_lamp", ""))},
        {"a creation with a template path", "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC_DESC", ownerId,
         bytes(creation("t_net_lamp", "a/b"))},
        {"a creation with an over-long class", "MP_MSG_ID_ENT_REF_MNG_NM_CREATE_ACCEPT_SYNC_DESC", ownerId,
         bytes(creation(longName.c_str(), ""))},
    };
    for (const CASE& c : cases) {
        const std::string name = std::string("propENT_REF_MNG:") + c.message;
        const int32_t index = dispatcher.FindIndexByName(name.c_str());
        ASSERT_GE(index, 0) << name;
        mpPAYLOAD payload;
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = c.context;
        for (uint8_t byte : c.record)
            payload.record.Push(byte);
        const uint64_t drops = propEntRefMngDropCount();
        dispatcher.OnReceive(0, dispatcher.GetEntry(index)->globalId, payload, 0);
        // One drop for each case shows that the record was noticed and refused, not merely without
        // effect.
        EXPECT_EQ(propEntRefMngDropCount(), drops + 1) << c.what;
    }
    EXPECT_EQ(m_clientRefs->GetEntity(0), clientLamp);
    // Most of the cases aim at record 2, so it would be the one to show a record that got through.
    EXPECT_EQ(m_clientRefs->GetState(2), ERS_UNDEF);
    EXPECT_EQ(m_clientRefs->GetRecordCount(), 3);
    // A named set, whoever sends it, changes nothing.
    mpNET_EVENT_HANDLER* named =
        mpFindNetEventHandler(dsSTRID("MP_MSG_ID_ENT_REF_MNG_M_SET"), propEntRefMngInterface().GetId());
    // Must be found, or the call below would test nothing.
    ASSERT_NE(named, nullptr);
    const std::vector<uint8_t> set = bytes(ent(2, lampId));
    // The record is sound and the sender is the deciding client, yet record 2 must stay empty: by
    // this route even a valid set is not carried out.
    named->Handle(0, ownerId, set.data(), uint32_t(set.size()));
    EXPECT_EQ(m_clientRefs->GetState(2), ERS_UNDEF);
    // Also covers the scripts: neither the dropped records nor the named set may raise an event on
    // either machine.
    EXPECT_TRUE(gNetRefEvents.empty());
}

}   // namespace
