// Host election and migration of the event domain: the coordinator's choice
// of host from the members' exec ids, the follower's answers, the states
// that take each message, bad migration messages dropped and counted, and
// seeded runs in which four members lose their host midway and every
// survivor executes one stream with every request once.
#include "tests/mp/mp_event_domain_bus.h"

namespace {

using MIG = mpMIGRATING_EVENT_DOMAIN;

// A coordinator whose peers are played by the test: every send is kept.
class MIGDOM_COORD final : public mpMANAGED_EVENT_DOMAIN {
public:
    struct SENT {
        uint64_t mask;
        std::string id;
        dsDATA payload;
    };
    explicit MIGDOM_COORD(int32_t client) : client(client) { mpRegisterEventDomainRecords(); }
    void Send(const uint64_t* mask, dsSTRID id, const dsDATA* payload) override
    {
        sent.push_back({*mask, id.GetStr(), payload ? *payload : dsDATA()});
    }
    int32_t GetLocalClient() const override { return client; }
    // The masks the message went to, in order.
    std::vector<uint64_t> To(const char* id) const
    {
        std::vector<uint64_t> out;
        for (const SENT& s : sent)
            if (s.id == id)
                out.push_back(s.mask);
        return out;
    }
    int32_t RefOf(const char* id) const
    {
        for (const SENT& s : sent)
            if (s.id == id)
                if (const auto* ref = ds_data::dsDATA_TYPE_IMPL<mpRECORD<CLIENT_REF_MSG>>::RecordOf(s.payload))
                    return ref->client;
        return -2;
    }
    void State(int32_t from, int32_t state, int32_t host)
    {
        const dsDATA payload = Rec(CLIENT_ONLINE_STATE{state, host});
        OnMessage(from, Ids().msgClientState, &payload);
    }
    void Migration(int32_t from, bool online, uint16_t execId)
    {
        const dsDATA payload = Rec(MIGRATION_STATE{uint8_t(online), execId});
        OnMessage(from, Ids().msgMigrationState, &payload);
    }
    int32_t client;
    std::vector<SENT> sent;
};

// Removes member k from the bus and tells every survivor; a new
// coordinator is named when k was the coordinator.
void MigdomKill(EVDOM_SESSION& s, int32_t k, int32_t newCoordinator)
{
    s.bus.nodes.erase(k);
    for (auto it = s.bus.links.begin(); it != s.bus.links.end();)
        it = (it->first.first == k || it->first.second == k) ? s.bus.links.erase(it) : std::next(it);
    for (auto& node : s.nodes) {
        if (node->client == k)
            continue;
        node->OnClientLeft(k);
        if (newCoordinator >= 0)
            node->OnHostChanged(newCoordinator);
    }
}

}   // namespace

// The coordinator (0, not a member) collects members synchronised with a
// host, the host leaves, and the members report their exec ids.
TEST(MpDomainMigration, TheNewHostIsTheMemberWithTheNewestExecIdTheLowerIndexOnATie)
{
    struct CASE {
        const char* name;
        std::vector<int32_t> members;
        int32_t host;
        std::map<int32_t, uint16_t> execIds;   // the survivors' reports
        int32_t expected;
    };
    const std::vector<CASE> cases = {
        {"equal exec ids", {1, 2, 3}, 3, {{1, 10}, {2, 10}}, 1},
        {"1 is newer than 65535", {1, 2, 3}, 1, {{2, 65535}, {3, 1}}, 3},
        {"the newest of three", {1, 2, 3, 4}, 4, {{1, 5}, {2, 7}, {3, 6}}, 2},
        {"across the wrap", {1, 2, 3}, 2, {{1, 65530}, {3, 4}}, 3},
    };
    for (const CASE& c : cases) {
        MIGDOM_COORD coord(0);
        uint64_t all = 1;
        for (int32_t m : c.members)
            all |= uint64_t(1) << m;
        coord.OnStart(0, &all);
        EXPECT_EQ(coord.To("msgCoordinatorRequest"), std::vector<uint64_t>{all & ~uint64_t(1)}) << c.name;
        for (int32_t m : c.members)
            coord.State(m, 2, c.host);
        EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_COLLECTING) << c.name << ": the host is confirmed";
        EXPECT_EQ(coord.GetAssignedHost(), c.host) << c.name;
        coord.OnClientLeft(c.host);
        ASSERT_EQ(coord.GetMigrationState(), MIG::MIGRATION_MIGRATING) << c.name;
        ASSERT_EQ(coord.To("msgMigrationRequest").size(), 1u) << c.name;
        EXPECT_EQ(coord.To("msgMigrationRequest")[0], all & ~uint64_t(1) & ~(uint64_t(1) << c.host)) << c.name;
        for (const auto& [m, execId] : c.execIds)
            coord.Migration(m, true, execId);
        EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_HOST_ASSIGNED) << c.name;
        EXPECT_EQ(coord.GetAssignedHost(), c.expected) << c.name;
        EXPECT_EQ(coord.To("msgResumeHost"), std::vector<uint64_t>{uint64_t(1) << c.expected}) << c.name;
        uint64_t others = 0;
        for (const auto& [m, execId] : c.execIds)
            if (m != c.expected)
                others |= uint64_t(1) << m;
        EXPECT_EQ(coord.To("msgMigrateHost"), std::vector<uint64_t>{others}) << c.name;
        EXPECT_EQ(coord.RefOf("msgMigrateHost"), c.expected) << c.name;
        EXPECT_EQ(coord.GetDropCount(), 0u) << c.name;
    }
}

TEST(MpDomainMigration, AMemberOnlineButNotSynchronisedIsNoCandidateAndJoinsTheNewHostFromScratch)
{
    MIGDOM_COORD coord(0);
    const uint64_t all = Bits({0, 1, 2, 3});
    coord.OnStart(0, &all);
    coord.State(1, 2, 2);
    coord.State(2, 2, 2);
    coord.State(3, 1, -1);
    // The joiner is sent to the reported host.
    EXPECT_EQ(coord.To("msgAssignHost"), std::vector<uint64_t>{Bits({3})});
    coord.OnClientLeft(2);
    ASSERT_EQ(coord.GetMigrationState(), MIG::MIGRATION_MIGRATING);
    // 3 had not finished joining: it reports not synchronised.
    coord.Migration(3, false, 40000);
    coord.Migration(1, true, 7);
    EXPECT_EQ(coord.GetAssignedHost(), 1);
    EXPECT_EQ(coord.To("msgResumeHost"), std::vector<uint64_t>{Bits({1})});
    EXPECT_TRUE(coord.To("msgMigrateHost").empty()) << "nobody else reconnects";
    const std::vector<uint64_t> assigned = coord.To("msgAssignHost");
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned[1], Bits({3}));
    EXPECT_EQ(coord.sent.back().id, "msgAssignHost");
    EXPECT_EQ(ds_data::dsDATA_TYPE_IMPL<mpRECORD<CLIENT_REF_MSG>>::RecordOf(coord.sent.back().payload)->client, 1);
}

TEST(MpDomainMigration, ElectionTheLoneOnlineCoordinatorHostsElseTheLowestOnlineIndex)
{
    {
        MIGDOM_COORD coord(0);
        const uint64_t own = Bits({0});
        coord.OnStart(0, &own);
        EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_SETTLED) << "nobody online yet";
        coord.Start();
        EXPECT_EQ(coord.GetState(), mpEVENT_DOMAIN::STATE_HOST);
        EXPECT_EQ(coord.GetAssignedHost(), 0);
        EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_HOST_ASSIGNED);
    }
    {
        // An offline coordinator: nobody leaves state 3 until someone
        // reports online, then the lowest online index hosts.
        MIGDOM_COORD coord(0);
        const uint64_t all = Bits({0, 2, 5, 7});
        coord.OnStart(0, &all);
        for (int32_t m : {2, 5, 7})
            coord.State(m, 0, -1);
        EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_SETTLED);
        coord.State(2, 0, -1);
        EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_SETTLED);
        EXPECT_TRUE(coord.To("msgStartHost").empty());
        coord.State(7, 1, -1);
        EXPECT_EQ(coord.GetAssignedHost(), 7);
        EXPECT_EQ(coord.To("msgStartHost"), std::vector<uint64_t>{Bits({7})});
        coord.State(5, 1, -1);
        EXPECT_EQ(coord.GetAssignedHost(), 7);
        EXPECT_EQ(coord.To("msgAssignHost").back(), Bits({5}));
        EXPECT_EQ(coord.GetState(), mpEVENT_DOMAIN::STATE_NONE) << "the offline coordinator takes no part";
    }
    {
        // Several online at once: the lowest index.
        MIGDOM_COORD coord(0);
        const uint64_t all = Bits({0, 3, 4});
        coord.OnStart(0, &all);
        coord.State(4, 1, -1);
        coord.State(3, 1, -1);
        EXPECT_EQ(coord.GetAssignedHost(), 3);
        EXPECT_EQ(coord.To("msgAssignHost"), std::vector<uint64_t>{Bits({3, 4})});
    }
}

TEST(MpDomainMigration, SetOnlineFalseOnTheAssignedHostStartsAMigration)
{
    MIGDOM_COORD coord(0);
    const uint64_t all = Bits({0, 1, 2, 3});
    coord.OnStart(0, &all);
    for (int32_t m : {1, 2, 3})
        coord.State(m, 1, -1);
    ASSERT_EQ(coord.GetAssignedHost(), 1);
    ASSERT_EQ(coord.GetMigrationState(), MIG::MIGRATION_HOST_ASSIGNED);
    coord.State(1, 0, 1);
    EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_MIGRATING);
    EXPECT_EQ(coord.To("msgMigrationRequest"), std::vector<uint64_t>{Bits({2, 3})});
    coord.Migration(2, true, 3);
    EXPECT_EQ(coord.GetMigrationState(), MIG::MIGRATION_MIGRATING) << "3 has not answered";
    coord.OnClientLeft(3);
    EXPECT_EQ(coord.GetAssignedHost(), 2) << "a member that leaves is not awaited";
}

TEST(MpDomainMigration, AFollowerAnswersEachCoordinatorOnceAndOnlyItsCoordinator)
{
    EVDOM_BUS bus;
    mpRegisterEventDomainRecords();
    EVDOM_NODE node(bus, 2);
    const uint64_t all = Bits({0, 1, 2});
    node.OnStart(0, &all);
    node.Start();
    node.OnMessage(0, Ids().msgCoordinatorRequest, nullptr);
    EXPECT_TRUE(node.IsStateSent());
    node.OnMessage(0, Ids().msgCoordinatorRequest, nullptr);
    EXPECT_EQ(node.GetDropCount(), 0u) << "a second request is ignored";
    node.OnMessage(1, Ids().msgCoordinatorRequest, nullptr);
    EXPECT_EQ(node.GetDropCount(), 1u) << "1 is not the coordinator";
    node.OnHostChanged(1);
    EXPECT_FALSE(node.IsStateSent());
    node.OnMessage(1, Ids().msgCoordinatorRequest, nullptr);
    EXPECT_TRUE(node.IsStateSent());
    EXPECT_EQ(node.GetDropCount(), 1u);
}

// Members on the bus: node 1 elected with "msgStartHost" ignores the
// "msgAssignHost" that follows; the others join it.
TEST(MpDomainMigration, TheMachineElectedByStartHostIgnoresTheFollowingAssignHost)
{
    mpRegisterEventDomainRecords();
    EVDOM_BUS bus;
    std::vector<std::unique_ptr<EVDOM_NODE>> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(std::make_unique<EVDOM_NODE>(bus, i));
    const uint64_t all = Bits({0, 1, 2});
    for (auto& node : nodes)
        node->OnStart(0, &all);
    nodes[1]->Start();
    nodes[2]->Start();
    bus.Pump();
    EXPECT_EQ(nodes[0]->GetState(), mpEVENT_DOMAIN::STATE_NONE);
    EXPECT_EQ(nodes[1]->GetState(), mpEVENT_DOMAIN::STATE_HOST);
    EXPECT_EQ(nodes[1]->GetMigrationState(), MIG::MIGRATION_HOST_ASSIGNED);
    EXPECT_EQ(bus.CountSent(0, 1, Ids().msgAssignHost), 1);
    EXPECT_EQ(nodes[1]->GetDropCount(), 0u);
    EXPECT_EQ(nodes[1]->GetAssignedHost(), 1) << "the assignment after the start is not taken";
    EXPECT_EQ(nodes[2]->GetState(), mpEVENT_DOMAIN::STATE_SYNCED);
    EXPECT_EQ(nodes[2]->GetHostClient(), 1);
    EXPECT_EQ(nodes[2]->GetAssignedHost(), 1);
}

TEST(MpDomainMigration, TheCoordinatorWithTheNewestExecIdResumesItself)
{
    // 0 coordinates and hosts; when it leaves, 1 coordinates and, having
    // received every event, resumes as host itself.
    EVDOM_SESSION s(3);
    s.RunAll();
    for (int i = 0; i < 5; ++i)
        s[0].IssueEvent(s[0].log.listenerId, Ev("e" + std::to_string(i)), nullptr);
    s.RunAll();
    // 2 misses the last event.
    s[0].IssueEvent(s[0].log.listenerId, Ev("last"), nullptr);
    s[0].Run();
    s.bus.Cut(0, 2);
    s.bus.Pump();
    s[1].Run();
    MigdomKill(s, 0, 1);
    s.RunAll();
    EXPECT_EQ(s[1].GetState(), mpEVENT_DOMAIN::STATE_HOST);
    EXPECT_EQ(s.bus.CountSent(1, 1, Ids().msgResumeHost), 0) << "no message to itself";
    EXPECT_EQ(s[2].GetState(), mpEVENT_DOMAIN::STATE_SYNCED);
    EXPECT_EQ(s[2].GetHostClient(), 1);
    EXPECT_EQ(Names(s[2].log.executed), Names(s[1].log.executed));
    EXPECT_EQ(s[1].GetDropCount(), 0u);
    EXPECT_EQ(s[2].GetDropCount(), 0u);
}

TEST(MpDomainMigration, BadMigrationMessagesAreDroppedCountedAndChangeNothing)
{
    struct CASE {
        const char* name;
        int target;
        int sender;
        dsSTRID id;
        dsDATA payload;
    };
    const std::vector<CASE> cases = {
        {"resume from a non-coordinator", 2, 1, Ids().msgResumeHost, Rec(MIGRATE_MSG{Bits({1, 2})})},
        {"start from a non-coordinator", 2, 1, Ids().msgStartHost, dsDATA()},
        {"migration state outside state 4", 0, 1, Ids().msgMigrationState, Rec(MIGRATION_STATE{1, 9})},
        {"migrate host from a non-coordinator", 1, 2, Ids().msgMigrateHost, Rec(CLIENT_REF_MSG{2})},
        {"assign host with the wrong record", 2, 0, Ids().msgAssignHost, Rec(EXEC_ID_REF{1})},
        {"client state with a bad state", 0, 1, Ids().msgClientState, Rec(CLIENT_ONLINE_STATE{7, 0})},
        {"client request to a follower", 1, 2, Ids().msgClientRequest, dsDATA()},
    };
    for (const CASE& c : cases) {
        EVDOM_SESSION s(3);
        s.RunAll();
        EVDOM_NODE& target = s[c.target];
        const uint64_t drops = target.GetDropCount();
        const int32_t state = target.GetState();
        const int32_t migration = target.GetMigrationState();
        const int32_t host = target.GetAssignedHost();
        const uint16_t execId = target.GetExecId();
        target.OnMessage(c.sender, c.id, c.payload.IsEmpty() ? nullptr : &c.payload);
        s.RunAll();
        EXPECT_EQ(target.GetDropCount(), drops + 1) << c.name;
        EXPECT_EQ(target.GetState(), state) << c.name;
        EXPECT_EQ(target.GetMigrationState(), migration) << c.name;
        EXPECT_EQ(target.GetAssignedHost(), host) << c.name;
        EXPECT_EQ(target.GetExecId(), execId) << c.name;
    }
}

// Four members issue events on seeded schedules over a shuffled bus; the
// host (and coordinator) is removed after a random number of events, the
// lowest survivor coordinates, and requests issued while the host was lost
// run once.
TEST(MpDomainMigration, SeededRunsAcrossALostHostEndWithOneReplayHashAndEveryRequestOnce)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        EVDOM_SESSION s(4);
        s.bus.shuffled = true;
        s.bus.random.seed(seed);
        std::mt19937 plan(seed * 13 + 5);
        s.RunAll();
        std::set<std::string> issued;
        const int kEvents = 240;
        const int kill = 20 + int(plan() % 180);
        int32_t dead = -1;
        for (int i = 0; i < kEvents; ++i) {
            int who = int(plan() % 4);
            if (who == dead)
                who = 1 + int(plan() % 3);
            EVDOM_NODE& node = s[who];
            const std::string name = "user" + std::to_string(who) + "_" + std::to_string(i);
            node.IssueEvent(node.log.listenerId, Ev(name), nullptr);
            // What the dead host issued itself never reached anyone else.
            if (who != 0 || dead == -1)
                issued.insert(name);
            for (int k = int(plan() % 4); k > 0; --k)
                s.bus.Step();
            if (plan() % 3 == 0) {
                const int r = int(plan() % 4);
                if (r != dead)
                    s[r].Run();
            }
            if (i == kill) {
                // Drop what the host still had to send: the survivors must
                // recover it from each other.
                dead = 0;
                MigdomKill(s, 0, 1);
            }
        }
        s.RunAll();
        int32_t host = -1;
        for (int m = 1; m < 4; ++m)
            if (s[m].GetState() == mpEVENT_DOMAIN::STATE_HOST)
                host = host == -1 ? m : 99;
        ASSERT_TRUE(host >= 1 && host < 4) << seed << ": one new host";
        s[host].IssueEvent(s[host].log.listenerId, Ev("last"), nullptr);
        s.RunAll();
        // Every survivor's event once; the lost host's only where it got out.
        std::multiset<std::string> done;
        for (const EXECUTED& e : s[host].log.executed)
            if (e.id.rfind("user", 0) == 0)
                done.insert(e.id);
        for (const std::string& name : issued) {
            if (name.rfind("user0_", 0) != 0) {
                EXPECT_EQ(done.count(name), 1u) << seed << " " << name << " kill after " << kill;
            }
        }
        const uint32_t hash = ReplayHash(s[host].log.executed, -1);
        for (int m = 1; m < 4; ++m) {
            EXPECT_EQ(ReplayHash(s[m].log.executed, -1), hash) << seed << " member " << m;
            EXPECT_EQ(s[m].GetHostClient(), host) << seed;
            EXPECT_TRUE(s[m].GetPendingRequests().empty()) << seed << " member " << m;
        }
        for (int m = 1; m < 4; ++m)
            EXPECT_EQ(s[m].GetDropCount(), 0u) << seed << " member " << m;
    }
}

// The member elected joined after a lagging member's position, so it holds
// none of the events that member missed: the lagging member joins it again
// from scratch, and the request it issued while the host was lost runs once.
TEST(MpDomainMigration, AMemberOlderThanTheNewHostsHistoryJoinsItAgainFromScratch)
{
    EVDOM_SESSION s(3);
    s.RunAll();
    // 2 hears nothing more from the host.
    s.bus.held.insert({0, 2});
    for (int i = 0; i < 10; ++i)
        s[0].IssueEvent(s[0].log.listenerId, Ev("early" + std::to_string(i)), nullptr);
    s.RunAll();
    auto late = std::make_unique<EVDOM_NODE>(s.bus, 3);
    const uint64_t all = Bits({0, 1, 2, 3});
    for (int m = 0; m < 3; ++m)
        s[m].OnClientJoined(3);
    late->OnStart(0, &all);
    late->Start();
    s.nodes.push_back(std::move(late));
    s.RunAll();
    ASSERT_EQ(s[3].GetState(), mpEVENT_DOMAIN::STATE_SYNCED);
    s[0].IssueEvent(s[0].log.listenerId, Ev("shared"), nullptr);
    s.RunAll();
    // Only the late member receives the newest event, so it is elected.
    s.bus.held.insert({0, 1});
    s[0].IssueEvent(s[0].log.listenerId, Ev("newest"), nullptr);
    s.RunAll();
    MigdomKill(s, 0, 1);
    s[2].IssueEvent(s[2].log.listenerId, Ev("lagging"), nullptr);
    s[1].IssueEvent(s[1].log.listenerId, Ev("other"), nullptr);
    s.RunAll();
    ASSERT_EQ(s[3].GetState(), mpEVENT_DOMAIN::STATE_HOST);
    s[3].IssueEvent(s[3].log.listenerId, Ev("last"), nullptr);
    s.RunAll();
    for (int m = 1; m < 4; ++m) {
        EXPECT_EQ(s[m].GetState(), m == 3 ? mpEVENT_DOMAIN::STATE_HOST : mpEVENT_DOMAIN::STATE_SYNCED) << m;
        EXPECT_EQ(s[m].GetHostClient(), 3) << m;
        EXPECT_EQ(s[m].GetDropCount(), 0u) << m;
        EXPECT_TRUE(s[m].GetPendingRequests().empty()) << m;
        ASSERT_FALSE(s[m].log.executed.empty()) << m;
        EXPECT_EQ(s[m].log.executed.back().id, "last") << m;
    }
    EXPECT_TRUE(s[3].GetMigratingMask() == 0);
    const std::vector<std::string> names = Names(s[3].log.executed);
    EXPECT_EQ(std::count(names.begin(), names.end(), "lagging"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "other"), 1);
    // 2 took the new host's snapshot: the events after it are the host's.
    const int32_t snap = s[2].log.snapshotExecId;
    EXPECT_EQ(ReplayHash(s[2].log.executed, snap), ReplayHash(s[3].log.executed, snap));
    EXPECT_EQ(ReplayHash(s[1].log.executed, s[3].log.snapshotExecId),
              ReplayHash(s[3].log.executed, s[3].log.snapshotExecId));
    // A request 2 issues now is confirmed by the next event.
    s[2].IssueEvent(s[2].log.listenerId, Ev("after"), nullptr);
    s.RunAll();
    EXPECT_TRUE(s[2].GetPendingRequests().empty());
    EXPECT_EQ(s[1].log.executed.back().id, "after");
}
