// The smart objects between machines: a host and a client of one in-process
// session, each with the bench and the unit under the same network ids. The
// host's attach and detach, logic-sync changes and script events reach the
// client's copy; what the client mirrors goes nowhere.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/smart/smt_mp_sync.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/so_smart_prop.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Both machines register their own copies under these same two ids. A message names an entity by
// its id, and the receiving machine looks the id up in its own map, so the ids must be equal
// across machines and differ within one.
constexpr int32_t kBenchNetId = 0x00000041;
constexpr int32_t kUnitNetId = 0x00000042;

// The bench counts the calls of "Mark" and keeps the last "count".
constexpr const char kSyncedBench[] =
    "properties {\n id { type = \"prop_syncable_entity\" }\n smt {\n  type = \"prop_smt\"\n  smt {\n"
    "   action_list { enter = [ { name = \"sit\" }, { name = \"lie\" } ] }\n"
    "   sslObj = \"var marks : int\\nvar last : int\\nfunc Mark(count : int)\\n marks := marks + 1\\n"
    " last := count\\nend\\n\"\n  }\n }\n}\n";
// The state machine needs just one state to be able to attach. Its factory name, "common", must be
// known to the library before this entity is started, which SetUp sees to.
constexpr const char kSyncedUnit[] =
    "properties {\n fsm { type = \"fsm\"\n descFsm { nameStateFactory = \"common\"\n"
    "  states { idle { type = \"base\" } } } }\n id { type = \"prop_syncable_entity\" } }\n";

// Two machines share one process and one entity manager. An mpMACHINE_SCOPE chooses the machine
// that the code inside it acts for, so sending, registering and attaching are done under the scope
// of the machine meant. Messages wait in the session's queue until Pump delivers them, which lets
// a test count them before the other side changes.
class SmtMpSync : public entity_test::EntityTest {
protected:
    // The pointers are borrowed from the started entities. A lookup that finds nothing leaves its
    // pointer null, so the tests check the ones they need before use.
    struct WORLD {
        entENTITY* bench = nullptr;
        entENTITY* unit = nullptr;
        smtOBJ_SINGLE* smt = nullptr;
        propFSM* user = nullptr;
    };

    void SetUp() override
    {
        EntityTest::SetUp();
        // The result is kept so that TearDown destroys the event manager only if this fixture
        // created it, and leaves one that was already there alone.
        m_ownsEvents = dsEVENT_MGR::Create();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        // TearDown clears the library's descriptions but not its factories, so from the second
        // test on the factory may already be present and must not be added again.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        ASSERT_TRUE(propRegisterSmt());
        smtSyncInterface();
        Derive("synced_bench", "entity", kSyncedBench);
        Derive("synced_unit", "entity", kSyncedUnit);
        // The host joins as client 0 and the other machine as client 1. The 0 comes back below as
        // the host id told to the client's map, and in the attach test as the owner of the unit.
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            // The entity map belongs to the machine in scope. Outside this block the call would
            // not reach the client's map.
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().SetHostClientId(0);
        }
        m_host = Make(m_hostMachine, "host");
        m_client = Make(m_clientMachine, "client");
    }
    void TearDown() override
    {
        // Both machines leave before the entities go, so removing them does not take place in a
        // running session.
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
        fsmLibrary().ClearDescs();
        if (m_ownsEvents)
            dsEVENT_MGR::Destroy();
    }

    WORLD Make(mpMACHINE& machine, const char* prefix)
    {
        // The scope must be open before the entities start and register, since it decides which
        // machine's map takes them. The prefix keeps the names of the two copies apart, for
        // example "host_bench" and "client_bench".
        mpMACHINE_SCOPE scope(machine);
        WORLD world;
        world.bench = StartEntity("synced_bench", (std::string(prefix) + "_bench").c_str());
        world.unit = StartEntity("synced_unit", (std::string(prefix) + "_unit").c_str());
        EXPECT_NE(world.bench, nullptr);
        EXPECT_NE(world.unit, nullptr);
        if (!world.bench || !world.unit)
            return world;
        Register(world.bench, kBenchNetId);
        Register(world.unit, kUnitNetId);
        const auto* property = dynamic_cast<propSMT*>(propFindSmt(world.bench->GetContainer()));
        world.smt = property ? dynamic_cast<smtOBJ_SINGLE*>(property->GetSmt().Get()) : nullptr;
        world.user = dynamic_cast<propFSM*>(propFindFsm(world.unit->GetContainer()));
        return world;
    }
    void Register(entENTITY* entity, int32_t netId)
    {
        // The map is handed a plain pointer, so the record must not move. Holding it through a
        // unique_ptr keeps its address when the vector grows, and as a member of the fixture it
        // outlives TearDown.
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
    }
    // Answers -1 for a variable that is missing or is not an int. The tests expect 0, 1 and 4, so
    // a failed lookup cannot pass for a real value.
    static int Var(const smtOBJ& smt, const char* name)
    {
        dsDATA value;
        int out = -1;
        if (!smt.GetScriptObject().GetVarByName(dsSTRID(name), value).IsOk() || !value.GetInt(out, 0))
            return -1;
        return out;
    }

    bool m_ownsEvents = false;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    WORLD m_host;
    WORLD m_client;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(SmtMpSync, AnAttachOnTheHostReachesTheClientsSmartObject)
{
    ASSERT_NE(m_host.smt, nullptr);
    ASSERT_NE(m_client.smt, nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // "lie" is the second entry action of the bench. Finding it on the client later shows that
        // the chosen action was sent, where "sit" could also be a default to the first one.
        m_host.smt->RequestAttach(m_host.user, smtACTION_ID{dsSTRID(), dsSTRID("lie")}, false, false);
    }
    ASSERT_EQ(m_host.smt->GetUserState(), smtUS_FSM_ATTACHED);
    // The attach, and the host's force of the place's unit: with the
    // session running the bench's units are the host's to decide.
    EXPECT_EQ(m_session.GetQueuedCount(), 2);
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_session.Pump();
    }
    const auto* clientUnits = dynamic_cast<propSMT*>(propFindSmt(m_client.bench->GetContainer()));
    ASSERT_NE(clientUnits, nullptr);
    ASSERT_EQ(clientUnits->GetOwnership().Count(), 1);
    EXPECT_EQ(clientUnits->GetUnitState(0), OS_OCCUPIED);
    // Owner 0 is the client id the host joined with, so the client has recorded the host as the
    // holder and not itself.
    EXPECT_EQ(clientUnits->GetOwnership().Get(0).owner, 0);
    EXPECT_EQ(m_client.smt->GetUserState(), smtUS_FSM_ATTACHED);
    // The user has to be the client's own copy of the unit, found through the shared network id,
    // and not the host's object, although both live in this process.
    EXPECT_EQ(m_client.smt->GetUserFsm(), m_client.user);
    EXPECT_EQ(m_client.smt->GetUserEntry().name, dsSTRID("lie"));
    EXPECT_EQ(m_session.GetQueuedCount(), 0) << "the client's mirror sends nothing back";

    // The stay ends on the host: the client's user leaves too.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.smt->ExitIfAttached(false);
    }
    // Again two messages: the end of the stay, and the release of the unit, which the client shows
    // as OS_AVAILABLE after the pump.
    EXPECT_EQ(m_session.GetQueuedCount(), 2);
    m_session.Pump();
    EXPECT_EQ(clientUnits->GetUnitState(0), OS_AVAILABLE);
    EXPECT_EQ(m_client.smt->GetUserState(), smtUS_UNDEF);
    EXPECT_EQ(m_client.smt->GetUser(), nullptr);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

TEST_F(SmtMpSync, LogicSyncPreloadsAndScriptEventsReachTheClient)
{
    ASSERT_NE(m_client.smt, nullptr);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // Only a change made for the network goes out.
        m_host.smt->GetSyncUnit().SetSyncState(2, false, 0.0f);
        EXPECT_EQ(m_session.GetQueuedCount(), 0);
        m_host.smt->GetSyncUnit().SetSyncState(3, true, 0.0f);
        // Two preloads begun and one ended leave 2 - 1 = 1 on the client, so the count has to
        // follow each message and not just hold the last one.
        smtNetSendAnimPreload(*m_host.smt, true);
        smtNetSendAnimPreload(*m_host.smt, true);
        smtNetSendAnimPreload(*m_host.smt, false);
        // The arguments stand in the order smtNetSendEvent takes them: client id, event name,
        // parameter list.
        dsDATA arguments[3];
        arguments[0] = dsDATA(-1);
        arguments[1] = dsDATA::FromString(dsSTRING("Mark"));
        dsVECTOR_PARAM_LIST params;
        params.AddInt(dsSTRID("count"), 4);
        // Reset gives the value storage of the parameter list type. It has to come first, because
        // the cast below relies on that type.
        arguments[2].Reset(&dsGetParamListType());
        *static_cast<dsVECTOR_PARAM_LIST*>(arguments[2].GetData()) = params;
        dsDATA result;
        // The call goes through the script object by name, so the native declaration and its
        // argument conversion are covered along with the sending.
        EXPECT_TRUE(m_host.smt->GetScriptObject().CallFuncByName(dsSTRID("MPSendEvent"), arguments, 3, &result).IsOk());
    }
    m_session.Pump();
    EXPECT_EQ(m_client.smt->GetSyncUnit().GetSyncState(), 3);
    EXPECT_EQ(m_client.smt->GetStreamingPreloadCount(), 1);
    EXPECT_EQ(Var(*m_client.smt, "marks"), 1);
    EXPECT_EQ(Var(*m_client.smt, "last"), 4);
    // The event runs on the receiver only. The host's own script still has its initial 0.
    EXPECT_EQ(Var(*m_host.smt, "marks"), 0);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host.smt->GetSyncUnit().ResetSyncState(true);
    }
    m_session.Pump();
    EXPECT_EQ(m_client.smt->GetSyncUnit().GetSyncState(), -1);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

// Without a session nothing goes out, and nothing comes back to the sender.
TEST_F(SmtMpSync, WithoutASessionNothingIsSent)
{
    // TearDown calls Leave for both machines again, so leaving twice has to be harmless.
    m_session.Leave(m_clientMachine);
    m_session.Leave(m_hostMachine);
    mpMACHINE_SCOPE scope(m_hostMachine);
    // Attaching and leaving still have to work locally, since a game without a session uses the
    // same smart objects.
    m_host.smt->RequestAttach(m_host.user, smtACTION_ID{dsSTRID(), dsSTRID("sit")}, false, false);
    EXPECT_EQ(m_host.smt->GetUserState(), smtUS_FSM_ATTACHED);
    EXPECT_FALSE(smtNetSendEvent(*m_host.smt, -1, dsSTRID("Mark"), dsVECTOR_PARAM_LIST()));
    m_host.smt->ExitIfAttached(false);
    EXPECT_EQ(m_host.smt->GetUserState(), smtUS_UNDEF);
    EXPECT_EQ(Var(*m_host.smt, "marks"), 0);
}

}   // namespace
