// The world synchronisation's event domain over the in-process session:
// the host's and a joining client's domains meet when their worlds start,
// world events issued on either machine execute on both in the host's
// order, and a machine outside a started world executes at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_world_sync.h"

namespace {

// Flattens an event into "name/client/payload size", so one vector comparison checks order, issuer
// and length together. Three bytes from client 1 become "wdomFromClient/1/3"; the byte values
// themselves are not compared.
class WDOM_LISTENER final : public mpENTITY_MAP::EVENT_LISTENER {
public:
    void OnDomainEvent(int32_t client, dsSTRID eventId, const std::vector<uint8_t>& payload) override
    {
        seen.push_back(std::string(eventId.GetStr()) + "/" + std::to_string(client) + "/" +
                       std::to_string(payload.size()));
    }
    std::vector<std::string> seen;
};

class WorldDomain : public ::testing::Test {
protected:
    // Also runs after the test that never joins a session or starts the client, so these calls
    // have to cope with such a machine. The listeners are taken out here because the logs,
    // declared after the machines, are destroyed before them.
    void TearDown() override
    {
        for (mpMACHINE* machine : {&m_client, &m_host}) {
            m_session.Leave(*machine);
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().RemoveEventListener(machine == &m_host ? &m_hostLog : &m_clientLog);
            machine->GetNetwork().Stop();
        }
    }
    // Both worlds start with mask 0x3, the bits of clients 0 and 1, and the logs are attached
    // before Start so that no event is missed. The domains meet during Pump. A failed ASSERT
    // leaves this helper but not the calling test.
    void Meet()
    {
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
        {
            mpMACHINE_SCOPE scope(m_host);
            m_host.GetNetwork().AddEventListener(&m_hostLog);
            m_host.GetNetwork().Start(0, 0, 0x3);
        }
        {
            mpMACHINE_SCOPE scope(m_client);
            m_client.GetNetwork().AddEventListener(&m_clientLog);
            m_client.GetNetwork().Start(0, 1, 0x3);
        }
        m_session.Pump();
    }
    void Issue(mpMACHINE& machine, const char* name, std::vector<uint8_t> payload = {})
    {
        // mpWorldIssueEvent takes no machine, so the scope decides whose world it acts on. Nothing
        // is pumped here, which lets a test queue several events first.
        mpMACHINE_SCOPE scope(machine);
        mpWorldIssueEvent(dsSTRID(name), payload);
    }
    mpEVENT_DOMAIN& Domain(mpMACHINE& machine) { return machine.GetNetwork().GetEventDomain(); }

    mpMACHINE m_host;
    mpMACHINE m_client;
    mpLOOPBACK_SESSION m_session;
    WDOM_LISTENER m_hostLog;
    WDOM_LISTENER m_clientLog;
};

TEST_F(WorldDomain, TheWorldsDomainsMeetWithTheHostHostingAndTheClientSynced)
{
    // The client's sync line is printed during Meet, so the capture must surround that call. The
    // later search stops before the exec id, whose value stays open.
    testing::internal::CaptureStdout();
    Meet();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Domain(m_host).GetState(), mpEVENT_DOMAIN::STATE_HOST);
    EXPECT_EQ(Domain(m_client).GetState(), mpEVENT_DOMAIN::STATE_SYNCED);
    EXPECT_NE(out.find("mp: event domain synced as client 1 at exec id "), std::string::npos) << out;
    uint64_t joined = 0;
    Domain(m_client).GetJoinedMask(&joined);
    EXPECT_EQ(joined, 0x3u);
    // The world synchronisation is the first listener on both.
    EXPECT_EQ(m_host.GetNetwork().GetWorldListenerId(), 0);
    EXPECT_EQ(m_client.GetNetwork().GetWorldListenerId(), 0);
    EXPECT_EQ(Domain(m_host).GetDropCount(), 0u);
    EXPECT_EQ(Domain(m_client).GetDropCount(), 0u);
}

TEST_F(WorldDomain, EventsFromEitherMachineRunOnBothInTheHostsOrder)
{
    Meet();
    // The client issues first, yet its event runs second: its requests wait for Pump to reach the
    // host, while the host's own event takes its place at once. The client's two requests keep
    // their order.
    Issue(m_client, "wdomFromClient", {1, 2, 3});
    Issue(m_host, "wdomFromHost");
    Issue(m_client, "wdomAgain", {9});
    m_session.Pump();
    const std::vector<std::string> expected = {"wdomFromHost/0/0", "wdomFromClient/1/3", "wdomAgain/1/1"};
    EXPECT_EQ(m_hostLog.seen, expected);
    EXPECT_EQ(m_clientLog.seen, m_hostLog.seen);
    EXPECT_TRUE(Domain(m_client).GetPendingRequests().empty());
}

TEST_F(WorldDomain, AnEntitysEventRunsOnBothAndItsMessageOnTheOneClient)
{
    Meet();
    const int32_t id = 0x10005;
    {
        mpMACHINE_SCOPE scope(m_client);
        EXPECT_TRUE(mpWorldIssueEntityEvent(id, "wdomEntityEvent"));
        EXPECT_TRUE(mpWorldSendEntityMessage(0, id, "wdomEntityMessage"));
        // Nothing for an entity without an id, no name, or a client
        // outside the tables.
        EXPECT_FALSE(mpWorldIssueEntityEvent(-1, "wdomNone"));
        EXPECT_FALSE(mpWorldIssueEntityEvent(id, ""));
        EXPECT_FALSE(mpWorldSendEntityMessage(32, id, "wdomNone"));
        // The own index: delivered before the call returns.
        EXPECT_TRUE(mpWorldSendEntityMessage(1, id, "wdomSelf"));
        ASSERT_FALSE(m_clientLog.seen.empty());
        EXPECT_EQ(m_clientLog.seen.back(), "wdomSelf/1/5");
    }
    m_session.Pump();
    // The event was issued before the message, yet the host logs the message first: issue order
    // does not hold between the two kinds.
    EXPECT_EQ(m_hostLog.seen, (std::vector<std::string>{"wdomEntityMessage/1/5", "wdomEntityEvent/1/5"}));
    EXPECT_EQ(m_clientLog.seen, (std::vector<std::string>{"wdomSelf/1/5", "wdomEntityEvent/1/5"}));
}

TEST_F(WorldDomain, OutsideAStartedWorldAnEventRunsAtOnce)
{
    // No Meet and no Pump here, so whatever the log holds ran inside the issuing call.
    mpMACHINE_SCOPE scope(m_host);
    m_host.GetNetwork().AddEventListener(&m_hostLog);
    mpWorldIssueEvent(dsSTRID("wdomAlone"), {7});
    EXPECT_EQ(m_hostLog.seen, (std::vector<std::string>{"wdomAlone/-1/1"}));
    // A local game's domain hosts itself and runs the event before the
    // issue returns.
    m_host.GetNetwork().Start(0, 0, 0x1);
    EXPECT_EQ(Domain(m_host).GetState(), mpEVENT_DOMAIN::STATE_HOST);
    mpWorldIssueEvent(dsSTRID("wdomLocal"), {});
    EXPECT_EQ(m_hostLog.seen.back(), "wdomLocal/0/0");
}

}   // namespace
