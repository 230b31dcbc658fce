// The ownership manager between two machines of an in-process session: the
// arbitrated policy's dispatcher messages and the managed policy's events
// in the event domain's order, the script events they raise, a departed
// client's units, and hostile messages from the wire.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/mp/mp_meet_support.h"

namespace {

std::vector<std::string> gOwnershipNetHeard;

void NoteOwnershipNet(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF caller)
{
    const auto* actor = static_cast<const iaIACTOR*>(caller.GetNative());
    gOwnershipNetHeard.push_back(std::string(actor ? actor->GetName().CStr() : "?") + " " +
                                 (count > 0 ? arguments[0].AsString().CStr() : "?"));
}

std::string OwnershipClass(bool managed)
{
    return std::string("properties {\n id {\n  type = \"prop_syncable_entity\"\n") +
           (managed ? "  MPIsManaged = true\n" : "") +
           " }\n own {\n  type = \"prop_ownership_mng\"\n  listOwnershipUnits = [\"seat\", \"lever\"]\n }\n}\n"
           "#ssl_begin\n"
           "override OnOwnershipGranted\n  NoteOwnershipNet(\"Granted \" + nameUnit)\nend\n"
           "override OnOwnershipDenied\n  NoteOwnershipNet(\"Denied \" + nameUnit)\nend\n"
           "override OnOwnershipRequested\n  NoteOwnershipNet(\"Requested \" + nameUnit)\nend\n"
           "override OnOwnershipReleased\n  NoteOwnershipNet(\"Released \" + nameUnit)\nend\n"
           "#ssl_end\n";
}

constexpr int32_t kArbitratedId = 0x00000005;   // made by client 0, the host
constexpr int32_t kManagedId = 0x003F0006;      // the pool of network-managed entities

class PropOwnershipMngNet : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        ASSERT_TRUE(propRegisterOwnershipMng());
        gOwnershipNetHeard.clear();
        ASSERT_TRUE(sys->GetGlobalObject()
                        .GetClass()
                        .AddCbFuncEx("NoteOwnershipNet(text : string)", &NoteOwnershipNet, nullptr, nullptr)
                        .IsOk());
        Derive("t_arbitrated", "entity", OwnershipClass(false));
        Derive("t_managed", "entity", OwnershipClass(true));
        // The manager one container below the entity's own.
        BRAND_KIND* props = propGetBrand();
        ASSERT_NE(props, nullptr);
        ASSERT_NE(props->DeriveDesc("t_own_nest", "prop_container",
                                    Section("properties {\n own {\n  type = \"prop_ownership_mng\"\n"
                                            "  listOwnershipUnits = [\"seat\", \"lever\"]\n }\n}\n")),
                  nullptr);
        Derive("t_nested", "entity",
               "properties {\n id { type = \"prop_syncable_entity\" }\n nest { type = \"t_own_nest\" }\n}\n");
        m_isMp = dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false);
        dsDATA on;
        on.AssignBool(true);
        dsEVENT_MGR::SetVar(m_isMp, on);
        ASSERT_TRUE(mptest::Meet(m_session, m_host, m_client));
    }
    void TearDown() override
    {
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
        }
        dsEVENT_MGR::SetVar(m_isMp, dsDATA());
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // The machine's copy of the entity, registered under the id.
    propOWNERSHIP_MNG* Make(mpMACHINE& machine, const char* cls, const char* name, int32_t netId)
    {
        mpMACHINE_SCOPE scope(machine);
        entENTITY* entity = StartEntity(cls, name);
        EXPECT_NE(entity, nullptr) << name;
        if (!entity)
            return nullptr;
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return dynamic_cast<propOWNERSHIP_MNG*>(
            propFindByMask(entity->GetContainer(), propOWNERSHIP_MNG_DESC::s_classMask));
    }
    // A script call on the manager's entity, on its machine.
    static int Call(mpMACHINE& machine, propOWNERSHIP_MNG* manager, const char* native, const char* unit)
    {
        mpMACHINE_SCOPE scope(machine);
        dsDATA argument;
        argument.AssignString(dsSTRING(unit));
        dsDATA result;
        EXPECT_EQ(manager->GetOwner()->GetSslObj().CallFuncByName(dsSTRID(native), &argument, 1, &result).code, 0);
        return result.AsInt();
    }
    static int32_t State(mpMACHINE& machine, propOWNERSHIP_MNG* manager, int32_t unit)
    {
        mpMACHINE_SCOPE scope(machine);
        return manager->GetUnitState(unit);
    }
    static std::string Heard()
    {
        std::string text;
        for (const std::string& line : gOwnershipNetHeard)
            text += (text.empty() ? "" : "; ") + line;
        gOwnershipNetHeard.clear();
        return text;
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_host;
    mpMACHINE m_client;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    int32_t m_isMp = -1;
    bool m_ownEvents = false;
};

TEST_F(PropOwnershipMngNet, ArbitratedTheHostDecidesAndCounts)
{
    propOWNERSHIP_MNG* host = Make(m_host, "t_arbitrated", "bench_h", kArbitratedId);
    propOWNERSHIP_MNG* client = Make(m_client, "t_arbitrated", "bench_c", kArbitratedId);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(host->GetPolicy()->GetKind(), propOWNERSHIP_POLICY_KIND::ARBITRATED);
    ASSERT_EQ(client->GetPolicy()->GetKind(), propOWNERSHIP_POLICY_KIND::ARBITRATED);

    // On the arbiter a request is granted at once and counted.
    EXPECT_EQ(Call(m_host, host, "RequestOwnership", "seat"), OS_GRANTED);
    EXPECT_EQ(host->GetOwnership().Get(0).opId, 1);
    EXPECT_EQ(Heard(), "");
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(State(m_client, client, 0), OS_OCCUPIED);
    EXPECT_EQ(client->GetOwnership().Get(0).owner, 0);
    EXPECT_EQ(client->GetOwnership().Get(0).opId, 1);
    EXPECT_EQ(Heard(), "bench_c Requested seat");

    // On the client: pending, a second request sends nothing, the arbiter
    // grants.
    EXPECT_EQ(Call(m_client, client, "RequestOwnership", "lever"), OS_PENDING);
    EXPECT_EQ(Call(m_client, client, "RequestOwnership", "lever"), OS_PENDING);
    EXPECT_EQ(m_session.GetQueuedCount(), 1);
    m_session.Pump();
    EXPECT_EQ(State(m_client, client, 1), OS_GRANTED);
    EXPECT_EQ(State(m_host, host, 1), OS_OCCUPIED);
    EXPECT_EQ(Heard(), "bench_h Requested lever; bench_c Granted lever");

    // The host's seat is held: the client's request is denied.
    EXPECT_EQ(Call(m_client, client, "ReleaseOwnership", "seat"), OS_UNDEF);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    EXPECT_EQ(Call(m_host, host, "ReleaseOwnership", "seat"), OS_AVAILABLE);
    m_session.Pump();
    EXPECT_EQ(Heard(), "bench_c Released seat");
    EXPECT_EQ(State(m_client, client, 0), OS_AVAILABLE);
    EXPECT_EQ(Call(m_host, host, "RequestOwnership", "seat"), OS_GRANTED);
    EXPECT_EQ(Call(m_client, client, "RequestOwnership", "seat"), OS_PENDING);
    m_session.Pump();
    EXPECT_EQ(State(m_client, client, 0), OS_OCCUPIED);
    EXPECT_EQ(Heard(), "bench_c Denied seat");

    // The client releases its lever through the arbiter.
    EXPECT_EQ(Call(m_client, client, "ReleaseOwnership", "lever"), PENDING_RELEASE);
    m_session.Pump();
    EXPECT_EQ(State(m_client, client, 1), OS_AVAILABLE);
    EXPECT_EQ(State(m_host, host, 1), OS_AVAILABLE);
    EXPECT_EQ(Heard(), "bench_h Released lever; bench_c Released lever");

    // A force from the client takes the host's seat; the arbiter confirms.
    EXPECT_EQ(Call(m_client, client, "ForceOwnership", "seat"), OS_GRANTED);
    m_session.Pump();
    EXPECT_EQ(State(m_host, host, 0), OS_OCCUPIED);
    EXPECT_EQ(State(m_client, client, 0), OS_GRANTED);
    EXPECT_EQ(Heard(), "bench_h Requested seat");
}

TEST_F(PropOwnershipMngNet, ManagedTheFirstRequestInTheOrderWinsEverywhere)
{
    propOWNERSHIP_MNG* host = Make(m_host, "t_managed", "bench_h", kManagedId);
    propOWNERSHIP_MNG* client = Make(m_client, "t_managed", "bench_c", kManagedId);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(host->GetPolicy()->GetKind(), propOWNERSHIP_POLICY_KIND::MANAGED);
    ASSERT_EQ(client->GetPolicy()->GetKind(), propOWNERSHIP_POLICY_KIND::MANAGED);

    // Both ask in one frame; the client's request travels to the host, the
    // host's is taken at once: the host wins.
    EXPECT_EQ(Call(m_client, client, "RequestOwnership", "seat"), OS_PENDING);
    EXPECT_EQ(Call(m_host, host, "RequestOwnership", "seat"), OS_PENDING);
    m_session.Pump();
    EXPECT_EQ(State(m_host, host, 0), OS_GRANTED);
    EXPECT_EQ(State(m_client, client, 0), OS_OCCUPIED);
    EXPECT_EQ(client->GetOwnership().Get(0).owner, 0);
    const std::string heard = Heard();
    EXPECT_NE(heard.find("bench_h Granted seat"), std::string::npos) << heard;
    EXPECT_NE(heard.find("bench_c Denied seat"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("Requested"), std::string::npos) << heard;

    // Releasing a unit another holds answers 0 and issues nothing.
    EXPECT_EQ(Call(m_client, client, "ReleaseOwnership", "seat"), OS_UNDEF);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);

    // The client forces it: the host, which held it, hears only that.
    EXPECT_EQ(Call(m_client, client, "ForceOwnership", "seat"), OS_GRANTED);
    m_session.Pump();
    EXPECT_EQ(State(m_host, host, 0), OS_OCCUPIED);
    EXPECT_EQ(State(m_client, client, 0), OS_GRANTED);
    EXPECT_EQ(Heard(), "bench_h Requested seat");

    // It gives it back: free on both machines.
    EXPECT_EQ(Call(m_client, client, "ReleaseOwnership", "seat"), PENDING_RELEASE);
    m_session.Pump();
    EXPECT_EQ(State(m_host, host, 0), OS_AVAILABLE);
    EXPECT_EQ(State(m_client, client, 0), OS_AVAILABLE);
    const std::string released = Heard();
    EXPECT_NE(released.find("bench_h Released seat"), std::string::npos) << released;
    EXPECT_NE(released.find("bench_c Released seat"), std::string::npos) << released;
}

TEST_F(PropOwnershipMngNet, ALeavingClientsUnitsAreFreedOnceOnTheOthers)
{
    propOWNERSHIP_MNG* host = Make(m_host, "t_arbitrated", "bench_h", kArbitratedId);
    propOWNERSHIP_MNG* client = Make(m_client, "t_arbitrated", "bench_c", kArbitratedId);
    ASSERT_NE(client, nullptr);
    Call(m_client, client, "RequestOwnership", "seat");
    Call(m_client, client, "ForceOwnership", "lever");
    m_session.Pump();
    ASSERT_EQ(State(m_host, host, 0), OS_OCCUPIED);
    ASSERT_EQ(State(m_host, host, 1), OS_OCCUPIED);
    Heard();
    // Both notices of the departure reach the host's manager.
    {
        mpMACHINE_SCOPE scope(m_host);
        host->OnManagedClientLeft(1);
        host->OnClientLeft(1);
    }
    EXPECT_EQ(State(m_host, host, 0), OS_AVAILABLE);
    EXPECT_EQ(State(m_host, host, 1), OS_AVAILABLE);
    EXPECT_EQ(Heard(), "bench_h Released seat; bench_h Released lever");
}

// Both games load the level alone and take the seat; then the session
// starts: the host keeps it, the client's own grant becomes its request to
// the session, and the holder the host tells the joining client denies it.
TEST_F(PropOwnershipMngNet, ALocalPolicyChosenBeforeTheSessionMovesToTheNetworkOne)
{
    dsEVENT_MGR::SetVar(m_isMp, dsDATA::FromBool(false));
    const struct {
        const char* cls;
        int32_t netId;
        propOWNERSHIP_POLICY_KIND kind;
    } cases[] = {
        {"t_arbitrated", kArbitratedId, propOWNERSHIP_POLICY_KIND::ARBITRATED},
        {"t_managed", kManagedId + 1, propOWNERSHIP_POLICY_KIND::MANAGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            mpENTITY_MAP::Get().SetSessionRunning(false);
        }
        propOWNERSHIP_MNG* host = Make(m_host, c.cls, "bench_h", c.netId);
        propOWNERSHIP_MNG* client = Make(m_client, c.cls, "bench_c", c.netId);
        ASSERT_NE(host, nullptr);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(host->GetPolicy()->GetKind(), propOWNERSHIP_POLICY_KIND::LOCAL);
        EXPECT_EQ(Call(m_host, host, "RequestOwnership", "seat"), OS_GRANTED);
        EXPECT_EQ(Call(m_client, client, "RequestOwnership", "seat"), OS_GRANTED);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            mpENTITY_MAP::Get().SetSessionRunning(true);
        }
        // The host joins its own world first and makes the move; it keeps
        // its seat.
        {
            mpMACHINE_SCOPE scope(m_host);
            host->OnWorldJoined(0x1);
        }
        EXPECT_EQ(host->GetPolicy()->GetKind(), c.kind);
        EXPECT_EQ(State(m_host, host, 0), OS_GRANTED);
        EXPECT_EQ(host->GetOwnership().Get(0).owner, 0);
        // The client waits for its world join: until then it is alone.
        EXPECT_EQ(Call(m_client, client, "RequestOwnership", "seat"), OS_GRANTED);
        EXPECT_EQ(client->GetPolicy()->GetKind(), propOWNERSHIP_POLICY_KIND::LOCAL);
        EXPECT_EQ(m_session.GetQueuedCount(), 0);
        // The join: the host executes it first and tells the client the
        // holders; the client's own grant becomes a request.
        {
            mpMACHINE_SCOPE scope(m_host);
            host->OnClientSynchronised(1);
        }
        {
            mpMACHINE_SCOPE scope(m_client);
            client->OnWorldJoined(0x3);
        }
        EXPECT_EQ(client->GetPolicy()->GetKind(), c.kind);
        EXPECT_EQ(State(m_client, client, 0), OS_PENDING);
        m_session.Pump();
        m_session.Pump();
        m_session.Pump();
        EXPECT_EQ(Heard(), "bench_c Denied seat");
        EXPECT_EQ(State(m_host, host, 0), OS_GRANTED);
        EXPECT_EQ(State(m_client, client, 0), OS_OCCUPIED);
        EXPECT_EQ(client->GetOwnership().Get(0).owner, 0);
        // Asked again the seat answers as held and nothing is sent.
        EXPECT_EQ(Call(m_client, client, "RequestOwnership", "seat"), OS_OCCUPIED);
        EXPECT_EQ(m_session.GetQueuedCount(), 0);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
    }
}

// A client that joins after the host took a unit learns the holder from
// the host; the grant it missed while it had no copy does not come again.
TEST_F(PropOwnershipMngNet, TheJoinTellsTheClientWhoHoldsEachUnit)
{
    const struct {
        const char* cls;
        int32_t netId;
    } cases[] = {{"t_arbitrated", kArbitratedId + 2}, {"t_managed", kManagedId + 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        propOWNERSHIP_MNG* host = Make(m_host, c.cls, "bench_h", c.netId);
        ASSERT_NE(host, nullptr);
        Call(m_host, host, "RequestOwnership", "lever");
        m_session.Pump();
        m_session.Pump();
        ASSERT_EQ(State(m_host, host, 1), OS_GRANTED);
        Heard();
        propOWNERSHIP_MNG* client = Make(m_client, c.cls, "bench_c", c.netId);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(State(m_client, client, 1), OS_AVAILABLE);
        {
            mpMACHINE_SCOPE scope(m_host);
            host->OnClientSynchronised(1);
        }
        EXPECT_EQ(m_session.GetQueuedCount(), 1);
        m_session.Pump();
        EXPECT_EQ(Heard(), "bench_c Requested lever");
        EXPECT_EQ(State(m_client, client, 0), OS_AVAILABLE);
        EXPECT_EQ(State(m_client, client, 1), OS_OCCUPIED);
        EXPECT_EQ(client->GetOwnership().Get(1).owner, 0);
        EXPECT_EQ(client->GetOwnership().Get(1).opId, host->GetOwnership().Get(1).opId);
        // The client's request of the held unit goes nowhere; the host's
        // release reaches the client as for any holder.
        EXPECT_EQ(Call(m_client, client, "RequestOwnership", "lever"), OS_OCCUPIED);
        EXPECT_EQ(Call(m_host, host, "ReleaseOwnership", "lever") > 0, true);
        m_session.Pump();
        m_session.Pump();
        EXPECT_EQ(State(m_client, client, 1), OS_AVAILABLE);
        EXPECT_EQ(State(m_host, host, 1), OS_AVAILABLE);
        const std::string released = Heard();
        EXPECT_NE(released.find("bench_c Released lever"), std::string::npos) << released;
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
    }
}

TEST_F(PropOwnershipMngNet, TheIdentitysClientLeftNoticeReachesANestedManager)
{
    propOWNERSHIP_MNG* host = Make(m_host, "t_nested", "nest_h", kArbitratedId);
    propOWNERSHIP_MNG* client = Make(m_client, "t_nested", "nest_c", kArbitratedId);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(client, nullptr);
    {
        mpMACHINE_SCOPE scope(m_client);
        ASSERT_EQ(client->RequestUnit(1), OS_PENDING);
    }
    m_session.Pump();
    ASSERT_EQ(State(m_host, host, 1), OS_OCCUPIED);
    mpMACHINE_SCOPE scope(m_host);
    propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(host->GetOwner());
    ASSERT_NE(identity, nullptr);
    // The notice the identity hands its tree's properties: only the
    // subscription under the manager's interface reaches it down there.
    identity->OnManagedClientLeft(2);
    EXPECT_EQ(host->GetUnitState(1), OS_OCCUPIED) << "another client's notice";
    identity->OnManagedClientLeft(1);
    EXPECT_EQ(host->GetUnitState(1), OS_AVAILABLE);
    EXPECT_EQ(host->GetOwnership().Get(1).owner, -1);
    identity->OnManagedClientLeft(1);
    EXPECT_EQ(host->GetUnitState(1), OS_AVAILABLE);
}

TEST_F(PropOwnershipMngNet, HostileMessagesAreDroppedAndCounted)
{
    propOWNERSHIP_MNG* host = Make(m_host, "t_arbitrated", "bench_h", kArbitratedId);
    propOWNERSHIP_MNG* client = Make(m_client, "t_arbitrated", "bench_c", kArbitratedId);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(client, nullptr);
    auto record = [](int32_t c, int32_t unit, int32_t opId) {
        MP_DATA_OWNERSHIP_UNIT r;
        r.client = c;
        r.idxUnit = unit;
        r.opId = opId;
        ds::BIT_STREAM stream(32u);
        r.Write(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
    };
    const struct CASE {
        const char* what;
        int32_t message;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unit outside the list", propOWNERSHIP_MSG_REQUEST, record(1, 2, 0)},
        {"negative opId", propOWNERSHIP_MSG_REQUEST, record(1, 0, -7)},
        {"huge opId", propOWNERSHIP_MSG_REQUEST, record(1, 0, 0x7FFFFFFF)},
        {"client 40", propOWNERSHIP_MSG_REQUEST, record(40, 0, 0)},
        {"another client's name", propOWNERSHIP_MSG_RELEASE, record(0, 0, 0)},
        {"a grant from a client", propOWNERSHIP_MSG_GRANTED, record(1, 0, 0)},
        {"no record", propOWNERSHIP_MSG_REQUEST, {}},
        {"a cut record", propOWNERSHIP_MSG_REQUEST, {0x01}},
    };
    for (const CASE& c : cases) {
        const uint64_t before = propOwnershipDropCount();
        {
            mpMACHINE_SCOPE scope(m_client);
            mpSendInterfaceRecord(mpClientBit(0), mpTARGET{propOwnershipMngInterface().GetId(), client}, c.message,
                                  c.bytes.data(), uint32_t(c.bytes.size()));
        }
        m_session.Pump();
        EXPECT_EQ(propOwnershipDropCount(), before + 1) << c.what;
        EXPECT_EQ(State(m_host, host, 0), OS_AVAILABLE) << c.what;
        EXPECT_EQ(m_session.GetQueuedCount(), 0) << c.what;
    }
    // A context that resolves to no manager, and a managed event without
    // its record or for an unknown id.
    const uint64_t before = propOwnershipDropCount();
    {
        mpMACHINE_SCOPE scope(m_host);
        MP_DATA_OWNERSHIP_UNIT r;
        r.client = 0;
        r.idxUnit = 0;
        r.opId = 0;
        propExecuteOwnershipEvent(0, propOwnershipEventName(propOWNERSHIP_EVENT::REQUEST),
                                  propWriteOwnershipEvent(0x00000777, r));
        propExecuteOwnershipEvent(0, propOwnershipEventName(propOWNERSHIP_EVENT::REQUEST), {});
    }
    EXPECT_EQ(propOwnershipDropCount(), before + 2);
    EXPECT_TRUE(gOwnershipNetHeard.empty());
}

}   // namespace
