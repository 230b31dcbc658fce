// The script sync object over the in-process session: the joined clients
// it answers, the host state, events from two machines run in one order on
// both, and messages reach the script with their sender appended.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_param_list.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_script.h"

namespace {

// Records each script call as "name(key=value,...)" with "!" for a synced
// call.
class SYNC_SCRIPT_LOG final : public mpSYNC_SCRIPT {
public:
    // Kept in call order. Tests compare the whole vector, so a missing, repeated or reordered call
    // fails as surely as a wrong one.
    std::vector<std::string> calls;

protected:
    // Script calls end in this log and no script runs, which is why the tests can attach with an
    // empty sslOBJ_REF.
    void CallScript(dsSTRID name, const dsVECTOR_PARAM_LIST& params, bool synced) override
    {
        std::string line = std::string(name.GetStr()) + (synced ? "!(" : "(");
        for (int32_t i = 0; i < params.Count(); ++i) {
            const dsPARAM& entry = params.Items()[i];
            // Every value is read as an integer and list order is kept, so n=7 followed by
            // clientId=0 is logged as "n=7,clientId=0".
            line += std::string(i ? "," : "") + entry.name.GetStr() + "=" + std::to_string(entry.value.AsInt());
        }
        calls.push_back(line + ")");
    }
};

// Two machines of one process joined by a loopback session. Whatever touches a machine's script
// object or network first selects that machine with mpMACHINE_SCOPE.
class SyncScript : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The client goes before the host, and each detaches its script, leaves the session and
        // then stops its network. This also runs for tests that never called Meet or have already
        // detached, so all three steps must tolerate having nothing to do.
        for (mpMACHINE* machine : {&m_client, &m_host}) {
            {
                mpMACHINE_SCOPE scope(*machine);
                (machine == &m_host ? m_hostScript : m_clientScript).Detach();
            }
            m_session.Leave(*machine);
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
        }
    }
    void Meet()
    {
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            // The second argument is the machine's own client number. 0x3 sets bits 0 and 1, so
            // both sides start out knowing both clients.
            machine->GetNetwork().Start(0, machine == &m_host ? 0 : 1, 0x3);
            (machine == &m_host ? m_hostScript : m_clientScript).Attach(sslOBJ_REF());
        }
        // Delivers whatever the two starts sent, so that it cannot mix with what a test sends
        // afterwards.
        m_session.Pump();
    }
    // AddInt keeps the order given, and that order shows up again in the logged call.
    static dsDATA Params(std::initializer_list<std::pair<const char*, int>> values)
    {
        dsVECTOR_PARAM_LIST list;
        for (const auto& [key, value] : values)
            list.AddInt(dsSTRID(key), value);
        dsDATA data;
        data.AssignTyped(&dsGetParamListType(), &list);
        return data;
    }

    mpMACHINE m_host;
    mpMACHINE m_client;
    mpLOOPBACK_SESSION m_session;
    SYNC_SCRIPT_LOG m_hostScript;
    SYNC_SCRIPT_LOG m_clientScript;
};

TEST_F(SyncScript, TheJoinedClientsAndTheHostStateFollowTheSession)
{
    Meet();
    mpMACHINE_SCOPE scope(m_client);
    mpENTITY_MAP& network = m_client.GetNetwork();
    EXPECT_EQ(m_clientScript.GetListenerId(), 1);
    EXPECT_EQ(m_clientScript.GetLocalClientId(), 1);
    EXPECT_FALSE(m_clientScript.IsManagedHost());
    {
        mpMACHINE_SCOPE hostScope(m_host);
        EXPECT_TRUE(m_hostScript.IsManagedHost());
    }
    struct CASE {
        uint64_t mask;
        int32_t from;
        int32_t next;
        int32_t asInt;
    };
    // The starting client is excluded from the search: with 0x6 (clients 1 and 2), -1 finds 1, 1
    // finds 2, and 2 finds nothing, which is -1. Starts of 63 and -2 also give -1. Clients 40 and
    // 63 are found by the search, yet GetClientMask returns 0 for them because their bits do not
    // fit its 32-bit result.
    const CASE cases[] = {
        {0x6, -1, 1, 0x6},
        {0x6, 1, 2, 0x6},
        {0x6, 2, -1, 0x6},
        {0x6, 63, -1, 0x6},
        {0x6, -2, -1, 0x6},
        {uint64_t(1) << 40, -1, 40, 0},
        {uint64_t(1) << 63, 62, 63, 0},
        {0, -1, -1, 0},
    };
    // The loop overwrites the session's real mask. It is put back because the IsClientJoined check
    // on client 0 needs it.
    const uint64_t kept = network.GetJoinedClientMask();
    for (const CASE& c : cases) {
        network.SetJoinedClientMask(c.mask);
        EXPECT_EQ(m_clientScript.GetNextJoinedClient(c.from), c.next) << c.mask << " from " << c.from;
        EXPECT_EQ(m_clientScript.GetClientMask(), c.asInt) << c.mask;
    }
    network.SetJoinedClientMask(kept);
    EXPECT_TRUE(m_clientScript.IsClientJoined(0));
    // 64 is one past the last bit of the mask. It has to be refused by range, as shifting a 64-bit
    // value by 64 is undefined in C++.
    EXPECT_FALSE(m_clientScript.IsClientJoined(64));
}

// The client issues first, yet the host's event is expected first on both machines: the common
// order is not the order of issue.
TEST_F(SyncScript, EventsFromTwoMachinesRunInOneOrderOnBothSynced)
{
    Meet();
    m_hostScript.calls.clear();
    m_clientScript.calls.clear();
    {
        mpMACHINE_SCOPE scope(m_client);
        // Without parameters the script still gets a list, holding just the sender's clientId=1.
        m_clientScript.IssueEvent(dsSTRID("evtFromClient"), nullptr);
    }
    {
        mpMACHINE_SCOPE scope(m_host);
        const dsDATA data = Params({{"n", 7}});
        m_hostScript.IssueEvent(dsSTRID("evtFromHost"), &data);
    }
    m_session.Pump();
    const std::vector<std::string> expected = {"evtFromHost!(n=7,clientId=0)", "evtFromClient!(clientId=1)"};
    EXPECT_EQ(m_hostScript.calls, expected);
    EXPECT_EQ(m_clientScript.calls, expected);
}

// Unlike events, messages arrive as unsynced calls, logged without the "!".
TEST_F(SyncScript, AMessageReachesTheScriptWithItsSenderAppended)
{
    Meet();
    m_hostScript.calls.clear();
    {
        mpMACHINE_SCOPE scope(m_client);
        // The caller's own clientId=5 is not replaced. The sender's 1 is added behind it, so the
        // last entry is the one that names the sender.
        const dsDATA data = Params({{"clientId", 5}});
        m_clientScript.SendToHost(dsSTRID("msgHello"), &data);
        // Outside the domain's tables: nothing sent.
        m_clientScript.SendMessage(32, dsSTRID("msgNone"), nullptr);
        m_clientScript.SendMessage(-1, dsSTRID("msgNone"), nullptr);
    }
    m_session.Pump();
    EXPECT_EQ(m_hostScript.calls, (std::vector<std::string>{"msgHello(clientId=5,clientId=1)"}));
    m_clientScript.calls.clear();
    {
        mpMACHINE_SCOPE scope(m_host);
        m_hostScript.SendMessageAll(dsSTRID("msgAll"), nullptr);
    }
    m_session.Pump();
    EXPECT_EQ(m_clientScript.calls, (std::vector<std::string>{"msgAll(clientId=0)"}));
}

// Only the host joins, and the notifications are called by hand with client 1. This tests their
// translation into script calls, not the session that would raise them.
TEST_F(SyncScript, TheDomainsNotificationsBecomeScriptCalls)
{
    ASSERT_TRUE(m_session.Join(m_host, 0, true));
    {
        mpMACHINE_SCOPE scope(m_host);
        m_host.GetNetwork().Start(0, 0, 0x1);
        m_hostScript.Attach(sslOBJ_REF());
        const uint64_t mask = 0x3;
        m_hostScript.OnStart(0, &mask);
        m_hostScript.OnClientJoined(1);
        m_hostScript.OnManagedSyncClient(1);
        m_hostScript.OnHostChanged(1);
        m_hostScript.OnClientLeft(1);
        m_hostScript.OnStop();
    }
    // The log was not cleared after Attach, so the exact match also shows that starting and
    // attaching add no call of their own.
    EXPECT_EQ(m_hostScript.calls,
              (std::vector<std::string>{"OnStartSync(clientId=0,clientList=3)", "onManagedClientJoined(clientId=1)",
                                        "onManagedSyncClient(clientId=1)", "onManagedHostChanged(clientId=1)",
                                        "onManagedClientLeft(clientId=1)", "OnStopSync()"}));
    // Detached, a second object takes the freed id and the first sends
    // nothing.
    mpMACHINE_SCOPE scope(m_host);
    const int32_t id = m_hostScript.GetListenerId();
    m_hostScript.Detach();
    SYNC_SCRIPT_LOG other;
    // Declared after the scope, so this object is destroyed while the host's machine is still the
    // current one.
    other.Attach(sslOBJ_REF());
    EXPECT_EQ(other.GetListenerId(), id);
    m_hostScript.calls.clear();
    m_hostScript.IssueEvent(dsSTRID("evtLost"), nullptr);
    EXPECT_TRUE(m_hostScript.calls.empty());
    EXPECT_FALSE(m_hostScript.IsManagedHost());
}

TEST_F(SyncScript, OutsideASessionTheObjectIsItsOwnHost)
{
    // A machine of the test's own, which TearDown does not know. The test therefore detaches and
    // stops it itself, in the order TearDown uses. No pump is needed: alone, an event runs inside
    // IssueEvent.
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    SYNC_SCRIPT_LOG object;
    object.Attach(sslOBJ_REF());
    EXPECT_TRUE(object.IsManagedHost());
    const dsDATA data = Params({{"n", 3}});
    object.IssueEvent(dsSTRID("evtAlone"), &data);
    object.IssueEvent(dsSTRID("evtAlone"), nullptr);
    EXPECT_EQ(object.calls, (std::vector<std::string>{"evtAlone!(n=3,clientId=0)", "evtAlone!(clientId=0)"}));
    // A session's world takes the domain over with its own local client.
    mpENTITY_MAP& network = alone.GetNetwork();
    network.Start(1, 1, 0x2);
    EXPECT_EQ(network.GetEventDomain().GetLocalClient(), 1);
    EXPECT_FALSE(object.IsManagedHost());
    object.Detach();
    network.Stop();
}

}   // namespace
