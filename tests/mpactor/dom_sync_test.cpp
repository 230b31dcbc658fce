// The domains' multiplayer side: a host world and a client world side by
// side, each with its own copy of a domain, joined by an in-process session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/gs_level.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/dom_sync.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Candidate i is inside every domain while gDomCandidates[i] is true: the
// test volumes have no node and contain every point, and an outside
// candidate stands with a horizontal up vector.
std::vector<bool> gDomCandidates;

class CANDIDATE_SYS final : public gsDOMAIN_SYS {
public:
    int32_t GetCandidateCount() override { return int32_t(gDomCandidates.size()); }
    bool GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN*) override
    {
        point = {0.0f, 0.0f, 0.0f};
        up = gDomCandidates[size_t(index)] ? m3dV{0.0f, 0.0f, 0.0f} : m3dV{1.0f, 0.0f, 0.0f};
        return true;
    }
    iaIACTOR* GetCandidateObject(int32_t) override { return nullptr; }
};

// Counters of the domain-level events the scripts see.
const char kDomScript[] = "#ssl_begin\n"
                          "var enters : int\n"
                          "var leaves : int\n"
                          "var locked : int\n"
                          "var unlocked : int\n"
                          "override event OnEnter\n  enters := enters + 1\nend\n"
                          "override event OnLeave\n  leaves := leaves + 1\nend\n"
                          "override event OnLocked\n  locked := locked + 1\nend\n"
                          "override event OnUnlocked\n  unlocked := unlocked + 1\nend\n"
                          "#ssl_end\n";

// The value of "SyncContext" now; "-" when it has none.
std::string SyncContextNow()
{
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
    dsDATA value;
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return "-";
    return value.AsString().CStr();
}

// The synchronised side, noting "SyncContext" each time domain code opens
// a context.
class RECORDING_SYNC final : public gsDOMAIN_SYNC {
public:
    void BeginContext(const gsDOMAIN& domain, gsDOM_CONTEXT context) override
    {
        gsDOMAIN_SYNC::BeginContext(domain, context);
        seen.push_back(SyncContextNow());
    }
    std::vector<std::string> seen;
};

class DomSyncTest : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        gDomCandidates.clear();
        gsSetLevelLoaded(true);
        ASSERT_TRUE(gsDomainInstallSync());
        m_system = gsDomainRegisterWithSystem("domain", "iactor", "domain",
                                              gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN, CANDIDATE_SYS>());
        ASSERT_NE(m_system, nullptr);
        ASSERT_TRUE(m_system->Start());
        for (const char* mode : {"none", "host", "sync", "local_player"}) {
            const std::string name = std::string("t_dom_") + mode;
            Derive(name.c_str(), "domain",
                   std::string(kDomScript) + "isLeaveOnLock = 1\nDOMAIN {\n syncMode = \"" + mode + "\"\n}\n");
        }
        StartLevel();
    }
    void TearDown() override
    {
        IaActorTest::TearDown();
        gsDomainUninstallSync();
        gsSetLevelLoaded(false);
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // A started domain of the class on the machine, in the test system.
    gsDOMAIN* Make(mpMACHINE& machine, const char* cls, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        auto* domain = dynamic_cast<gsDOMAIN*>(iaCreateActorByClass(cls));
        if (!domain)
            return nullptr;
        domain->SetName(dsSTRING(name));
        domain->SetSystem(m_system);
        if (!iaMANAGER::Get().StartObject(domain, 0)) {
            delete domain;
            return nullptr;
        }
        return domain;
    }

    // One update of the domain on its machine (the events raised for it
    // reach its script after the update).
    static void Frame(mpMACHINE& machine, gsDOMAIN* domain)
    {
        mpMACHINE_SCOPE scope(machine);
        iaSendMessage(domain, iaMSG_UPDATE, 0, nullptr);
    }

    void Join()
    {
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
    }

    mpMACHINE m_host;
    mpMACHINE m_client;
    mpMACHINE m_third;
    mpLOOPBACK_SESSION m_session;
    gsDOMAIN_SYS* m_system = nullptr;
    bool m_ownEvents = false;
};

TEST_F(DomSyncTest, SyncModeTwoRaisesOnTheClientOnlyWhenTheHostsMessageArrives)
{
    gsDOMAIN* onHost = Make(m_host, "t_dom_sync", "door");
    gsDOMAIN* onClient = Make(m_client, "t_dom_sync", "door");
    ASSERT_TRUE(onHost && onClient);
    Join();
    // Both copies have the same network id, each on its own machine.
    const int32_t id = gsDOMAIN_SYNC_STATE::Of(*onHost)->GetReplicated().GetNetId();
    EXPECT_NE(id, -1);
    EXPECT_EQ(gsDOMAIN_SYNC_STATE::Of(*onClient)->GetReplicated().GetNetId(), id);

    gDomCandidates = {true};
    Frame(m_host, onHost);
    Frame(m_client, onClient);
    EXPECT_EQ(IntVar(*onHost, "enters"), 1);
    // The client's copy is occupied too, but waits for the host.
    EXPECT_TRUE(onClient->IsAnyoneInside());
    EXPECT_EQ(IntVar(*onClient, "enters"), 0);
    EXPECT_EQ(m_session.GetQueuedCount(), 1);

    EXPECT_EQ(m_session.Pump(), 1);
    Frame(m_client, onClient);
    EXPECT_EQ(IntVar(*onClient, "enters"), 1);

    gDomCandidates = {false};
    Frame(m_host, onHost);
    Frame(m_client, onClient);
    EXPECT_EQ(IntVar(*onHost, "leaves"), 1);
    EXPECT_EQ(IntVar(*onClient, "leaves"), 0);
    m_session.Pump();
    Frame(m_client, onClient);
    EXPECT_EQ(IntVar(*onClient, "leaves"), 1);
    // The host heard nothing of its own messages.
    EXPECT_EQ(IntVar(*onHost, "enters"), 1);
    EXPECT_EQ(IntVar(*onHost, "leaves"), 1);
}

TEST_F(DomSyncTest, OtherSyncModesRaiseWhereTheyDecideAndSendNothing)
{
    struct CASE {
        const char* cls;
        int clientEnters;
    };
    // clang-format off
    const CASE cases[] = {
        {"t_dom_none",         1},   // every machine its own
        {"t_dom_host",         0},   // the host alone
        {"t_dom_local_player", 1},   // every machine its own
    };
    // clang-format on
    Join();
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = "room" + std::to_string(n++);
        gsDOMAIN* onHost = Make(m_host, c.cls, name.c_str());
        gsDOMAIN* onClient = Make(m_client, c.cls, name.c_str());
        ASSERT_TRUE(onHost && onClient) << c.cls;
        gDomCandidates = {true};
        Frame(m_host, onHost);
        Frame(m_client, onClient);
        Frame(m_client, onClient);
        EXPECT_EQ(IntVar(*onHost, "enters"), 1) << c.cls;
        EXPECT_EQ(IntVar(*onClient, "enters"), c.clientEnters) << c.cls;
        gDomCandidates = {false};
        Frame(m_host, onHost);
        Frame(m_client, onClient);
        Frame(m_client, onClient);
        EXPECT_EQ(IntVar(*onHost, "leaves"), 1) << c.cls;
        EXPECT_EQ(IntVar(*onClient, "leaves"), c.clientEnters) << c.cls;
        EXPECT_EQ(m_session.GetQueuedCount(), 0) << c.cls;
    }
}

TEST_F(DomSyncTest, LockWhileTheLevelLoadsIsNotSentAndTheUnlockAlwaysIs)
{
    gsDOMAIN* onHost = Make(m_host, "t_dom_sync", "gate");
    gsDOMAIN* onClient = Make(m_client, "t_dom_sync", "gate");
    ASSERT_TRUE(onHost && onClient);
    Join();

    // Every machine runs the level's scripts while it loads: each locks
    // its own copy, and the host sends nothing.
    gsSetLevelLoaded(false);
    {
        mpMACHINE_SCOPE scope(m_host);
        onHost->LockLocal();
    }
    {
        mpMACHINE_SCOPE scope(m_client);
        onClient->LockLocal();
    }
    EXPECT_EQ(onHost->GetLockCount(), 1);
    EXPECT_EQ(onClient->GetLockCount(), 1);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);

    // The host unlocks once the level runs: sent, and the client unlocks.
    gsSetLevelLoaded(true);
    {
        mpMACHINE_SCOPE scope(m_host);
        onHost->UnlockLocal();
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 1);
    m_session.Pump();
    EXPECT_EQ(onClient->GetLockCount(), 0);
    Frame(m_client, onClient);
    EXPECT_EQ(IntVar(*onClient, "unlocked"), 1);

    // A lock in a running level is sent; the client's copy locks on it.
    const int lockedBefore = IntVar(*onClient, "locked");
    {
        mpMACHINE_SCOPE scope(m_host);
        onHost->LockLocal();
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(onClient->GetLockCount(), 1);
    Frame(m_client, onClient);
    EXPECT_EQ(IntVar(*onClient, "locked"), lockedBefore + 1);
}

TEST_F(DomSyncTest, JoiningClientReceivesTheLockCountAndAppliesTheLockOnce)
{
    gsDOMAIN* onHost = Make(m_host, "t_dom_sync", "vault");
    gsDOMAIN* onClient = Make(m_client, "t_dom_sync", "vault");
    ASSERT_TRUE(onHost && onClient);
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    {
        mpMACHINE_SCOPE scope(m_host);
        onHost->LockLocal();
        onHost->LockLocal();
    }
    ASSERT_EQ(onHost->GetLockCount(), 2);

    // Before it joins, the client's copy has an occupant (alone, the
    // machine acts for itself).
    gDomCandidates = {true, true};
    Frame(m_client, onClient);
    ASSERT_EQ(onClient->GetInsideList().Count(), 2);

    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    EXPECT_EQ(onClient->GetLockCount(), 2);
    // The lock applied: the occupants left (isLeaveOnLock), and a locked
    // domain detects nobody.
    EXPECT_TRUE(onClient->GetInsideList().IsEmpty());
    Frame(m_client, onClient);
    EXPECT_TRUE(onClient->GetInsideList().IsEmpty());

    // The host's two unlocks: the first leaves it locked, the second
    // unlocks it once.
    for (int i = 0; i < 2; ++i) {
        mpMACHINE_SCOPE scope(m_host);
        onHost->UnlockLocal();
    }
    EXPECT_EQ(m_session.Pump(), 2);
    EXPECT_EQ(onClient->GetLockCount(), 0);
    Frame(m_client, onClient);
    EXPECT_EQ(IntVar(*onClient, "unlocked"), 1);
    EXPECT_EQ(onClient->GetInsideList().Count(), 2);
}

TEST_F(DomSyncTest, SyncContextNamesWhereDomainCodeRuns)
{
    RECORDING_SYNC recorder;
    gsSetDomainNet(&recorder);
    gsDOMAIN* onHost = Make(m_host, "t_dom_host", "hall");
    ASSERT_NE(onHost, nullptr);
    Join();
    gDomCandidates = {true};
    Frame(m_host, onHost);
    // "OnObjectEnter" runs in "local", the update's scripts in "host".
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"local", "host"}));
    EXPECT_EQ(SyncContextNow(), "-");
    gsDomainInstallSync();

    struct CASE {
        const char* cls;
        const char* context;
    };
    const CASE cases[] = {
        {"t_dom_none", "local"}, {"t_dom_host", "host"}, {"t_dom_sync", "sync"}, {"t_dom_local_player", "local"}};
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = "ctx" + std::to_string(n++);
        gsDOMAIN* domain = Make(m_host, c.cls, name.c_str());
        ASSERT_NE(domain, nullptr);
        gsDomainSetSyncContext(*domain);
        EXPECT_EQ(SyncContextNow(), c.context) << c.cls;
        gsClearSyncContext();
        EXPECT_EQ(SyncContextNow(), "-");
    }
}

TEST_F(DomSyncTest, MessageNamingAnUnknownIdIsDropped)
{
    gsDOMAIN* onHost = Make(m_host, "t_dom_sync", "door");
    gsDOMAIN* onClient = Make(m_client, "t_dom_sync", "door");
    gsDOMAIN* elsewhere = Make(m_client, "t_dom_sync", "window");
    ASSERT_TRUE(onHost && onClient && elsewhere);
    Join();
    // The client's copy gives up its id: "door" is unknown there now.
    {
        mpMACHINE_SCOPE scope(m_client);
        gsDOMAIN_SYNC_STATE::Of(*onClient)->GetReplicated().ReleaseId();
    }
    gDomCandidates = {true};
    Frame(m_host, onHost);
    EXPECT_EQ(m_session.Pump(), 1);
    Frame(m_client, onClient);
    Frame(m_client, elsewhere);
    EXPECT_EQ(IntVar(*onHost, "enters"), 1);
    EXPECT_EQ(IntVar(*onClient, "enters"), 0);
    EXPECT_EQ(IntVar(*elsewhere, "enters"), 0);
}

TEST_F(DomSyncTest, MessagesGoToEveryClientButTheLocalOneOverSixtyFourBits)
{
    struct CASE {
        bool session;
        int32_t local;
        uint64_t mask;
    };
    // clang-format off
    const CASE cases[] = {
        {false, -1, ~uint64_t(1)},
        {true,  -1, 0},
        {true,   0, ~uint64_t(1)},
        {true,  32, ~(uint64_t(1) << 32)},   // client 0 keeps its bit
        {true,  63, ~(uint64_t(1) << 63)},
    };
    // clang-format on
    for (const CASE& c : cases) {
        mpMACHINE machine;
        mpMACHINE_SCOPE scope(machine);
        machine.GetNetwork().SetSessionRunning(c.session);
        machine.GetNetwork().SetLocalClientId(c.local);
        EXPECT_EQ(gsDomainOtherClients(), c.mask) << c.local;
    }

    // Client 32 hears a host's message; client 0 does too.
    mpMACHINE& far = m_third;
    gsDOMAIN* onHost = Make(m_host, "t_dom_sync", "arch");
    gsDOMAIN* onClient = Make(m_client, "t_dom_sync", "arch");
    gsDOMAIN* onFar = Make(far, "t_dom_sync", "arch");
    ASSERT_TRUE(onHost && onClient && onFar);
    ASSERT_TRUE(m_session.Join(far, 0, true));
    ASSERT_TRUE(m_session.Join(m_host, 32, false));
    ASSERT_TRUE(m_session.Join(m_client, 1, false));
    // "far" is the session's host; the domain's copy on client 32 sends as
    // a host would.
    m_host.GetNetwork().SetHost(true);
    gDomCandidates = {true};
    Frame(m_host, onHost);
    EXPECT_EQ(m_session.Pump(), 2);
    Frame(m_client, onClient);
    Frame(far, onFar);
    EXPECT_EQ(IntVar(*onClient, "enters"), 1);
    EXPECT_EQ(IntVar(*onFar, "enters"), 1);
    m_session.Leave(far);
}

TEST_F(DomSyncTest, TerminationOfARegisteredDomain)
{
    gsDOMAIN* first = Make(m_host, "t_dom_sync", "first");
    gsDOMAIN* second = Make(m_host, "t_dom_sync", "second");
    ASSERT_TRUE(first && second);
    const int32_t firstId = gsDOMAIN_SYNC_STATE::Of(*first)->GetReplicated().GetNetId();
    const int32_t secondId = gsDOMAIN_SYNC_STATE::Of(*second)->GetReplicated().GetNetId();

    // While the synchronised world runs: a destroy request, nothing queued.
    apSetState(APP_SYNC_WORLD);
    {
        mpMACHINE_SCOPE scope(m_host);
        first->Terminate(0.0f);
    }
    const mpENTITY_RECORD* asked = m_host.GetNetwork().FindRecord(firstId);
    EXPECT_TRUE(!asked || (asked->flags & mpENTITY_DESTROY_ANNOUNCED));
    EXPECT_FALSE(first->GetFlags() & iaFLAG_TERM_QUEUED);

    // Otherwise the termination is queued, and queuing releases the id.
    apClearState(APP_SYNC_WORLD);
    {
        mpMACHINE_SCOPE scope(m_host);
        second->Terminate(0.0f);
    }
    EXPECT_TRUE(second->GetFlags() & iaFLAG_TERM_QUEUED);
    EXPECT_TRUE(gsDOMAIN_SYNC_STATE::Of(*second)->GetReplicated().IsReleased());
    EXPECT_EQ(m_host.GetNetwork().FindByUid(secondId), nullptr);
    RunFrame();
}

// What "SyncContext" read each time the domain script called
// NoteSyncContext().
std::vector<std::string> gNotedContexts;
void NoteSyncContextNative(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    gNotedContexts.push_back(SyncContextNow());
}

TEST_F(DomSyncTest, MPSendEventCallsTheFunctionOnTheClientsCopyWithItsParameters)
{
    gNotedContexts.clear();
    ASSERT_EQ(
        sys->GetGlobalObject().GetClass().AddCbFuncEx("NoteSyncContext()", &NoteSyncContextNative, "", nullptr).code,
        0);
    Derive("t_dom_bell", "domain",
           "#ssl_begin\n"
           "var pings : int\n"
           "var lastValue : int\n"
           "func OnPing(value : int = -1)\n  pings := pings + 1\n  if value >= 0\n   lastValue := value\n  end\n"
           "  NoteSyncContext()\nend\n"
           "#ssl_end\nDOMAIN {\n syncMode = \"sync\"\n}\n");
    gsDOMAIN* onHost = Make(m_host, "t_dom_bell", "bell");
    gsDOMAIN* onClient = Make(m_client, "t_dom_bell", "bell");
    ASSERT_TRUE(onHost && onClient);
    Join();
    // A script's "params" value (its list shared), and below a plain list.
    dsDATA params;
    params.Reset(&dsGetRefParamListType());
    static_cast<dsVECTOR_PARAM_LIST::REF*>(params.GetData())->Get()->AddInt(dsSTRID("value"), 5);
    const auto send = [&](int32_t client, const char* name, const dsDATA* args) {
        mpMACHINE_SCOPE scope(m_host);
        onHost->MPSendEvent(client, name, args, args ? 1 : 0);
    };

    // To client 1: only its copy runs it, with the value, in the "sync"
    // context.
    send(1, "OnPing", &params);
    EXPECT_EQ(m_session.GetQueuedCount(), 1);
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(IntVar(*onClient, "pings"), 1);
    EXPECT_EQ(IntVar(*onClient, "lastValue"), 5);
    EXPECT_EQ(IntVar(*onHost, "pings"), 0);
    EXPECT_EQ(gNotedContexts, std::vector<std::string>{"sync"});
    EXPECT_EQ(SyncContextNow(), "-");

    // Every client but this one, then every client this one included; no
    // parameters leave the value as it was.
    send(mpSSL_TARGET_OTHERS, "OnPing", nullptr);
    send(mpSSL_TARGET_ALL, "OnPing", &params);
    m_session.Pump();
    EXPECT_EQ(IntVar(*onClient, "pings"), 3);
    EXPECT_EQ(IntVar(*onHost, "pings"), 1);
    EXPECT_EQ(IntVar(*onHost, "lastValue"), 5);

    // Nothing travels for a client that has not joined or an empty or
    // over-long name; a name the class lacks changes nothing where it
    // arrives. A list holding an object travels, the object as its network
    // stand-in.
    dsDATA withObject;
    withObject.Reset(&dsGetParamListType());
    static_cast<dsVECTOR_PARAM_LIST*>(withObject.GetData())->Add(dsSTRID("who"), onHost->GetSslObj().ToData());
    send(2, "OnPing", &params);
    send(1, "", &params);
    send(1, std::string(64, 'x').c_str(), &params);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    send(1, "OnNoSuchFunction", &params);
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(IntVar(*onClient, "pings"), 3);
    send(1, "OnPing", &withObject);
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_EQ(IntVar(*onClient, "pings"), 4);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

}   // namespace
