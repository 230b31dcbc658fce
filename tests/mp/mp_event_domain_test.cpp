// The event domain over an in-memory bus that carries each message's wire
// form: exec ids and releases, the host's run loop, requests sent again
// after a change of host, joins during publication, listener ids, wrap
// around, bad input dropped and counted, and a seeded property run in
// which every member executes one stream with one replay hash.
#include "tests/mp/mp_event_domain_bus.h"

// Nothing but the session's own start-up is run here. Member 0 ends as host, the others are synced
// to it, and the three joined masks agree.
TEST(MpEventDomain, ASessionMeetsWithTheCoordinatorAsHostAndEveryMemberJoined)
{
    EVDOM_SESSION s(3);
    s.RunAll();
    EXPECT_EQ(s[0].GetState(), mpEVENT_DOMAIN::STATE_HOST);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(s[i].GetState(), mpEVENT_DOMAIN::STATE_SYNCED) << i;
        EXPECT_EQ(s[i].GetHostClient(), 0);
    }
    for (int i = 0; i < 3; ++i) {
        uint64_t joined = 0;
        s[i].GetJoinedMask(&joined);
        EXPECT_EQ(joined, Bits({0, 1, 2})) << i;
        EXPECT_EQ(s[i].log.starts, 1) << i;
        // A zero drop count shows that the start-up exchange contains no message a member would
        // refuse, so later tests can treat any drop as caused by their own input.
        EXPECT_EQ(s[i].GetDropCount(), 0u) << i;
    }
}

TEST(MpEventDomain, TheFirstEventIsZeroAndSyncedClientsReleaseEveryThirtySecondEvent)
{
    EVDOM_SESSION s(2);
    s.RunAll();
    // This is a reference to the live log, which goes on growing, so the number of start-up events
    // has to be taken now.
    const auto& before = s[1].log.executed;
    const size_t skip = before.size();   // the joins
    for (int i = 0; i < 40; ++i)
        s[0].IssueEvent(s[0].log.listenerId, Ev("tick"), nullptr);
    s.RunAll();
    // The joins were the first events: exec ids count from 0 on each member.
    ASSERT_FALSE(s[0].log.executed.empty());
    EXPECT_EQ(s[0].log.executed.front().execId, 0);
    EXPECT_EQ(s[1].log.executed.front().execId, 0);
    // The 40 ticks arrive on top of the joins, with none lost and none run twice.
    EXPECT_EQ(s[1].log.executed.size(), skip + 40);
    // The client reports 0 with its 2nd event, 32 with its 34th.
    EXPECT_EQ(s.bus.SentExecIds(1, Ids().msgClientExecRelease), (std::vector<uint16_t>{0, 32}));
    // The host released 32: the client keeps no executed entry older.
    EXPECT_EQ(s[0].GetLastReleasedExecId(), 32);
    // Without the release the client would still hold the joins and all 40 ticks.
    EXPECT_LT(s[1].GetReceivedEvents().size(), 41u);
}

TEST(MpEventDomain, AnEventOnTheHostRunsOnlyInTheRunLoopInTheClientsOrder)
{
    EVDOM_SESSION s(3);
    s.RunAll();
    // Start-up events are already in the log; comparing from skip onwards leaves just the three
    // events issued below.
    const size_t skip = s[0].log.executed.size();
    s[1].IssueEvent(s[1].log.listenerId, Ev("from1"), nullptr);
    s[0].IssueEvent(s[0].log.listenerId, Ev("from0"), nullptr);
    s[2].IssueEvent(s[2].log.listenerId, Ev("from2"), nullptr);
    // Pump moves messages without calling any member's Run, so the three events wait on the host
    // as unexecuted.
    s.bus.Pump();
    EXPECT_EQ(s[0].log.executed.size(), skip) << "nothing runs outside the run loop";
    EXPECT_EQ(s[0].GetUnexecutedCount(), 3);
    s.RunAll();
    const std::vector<EXECUTED> host(s[0].log.executed.begin() + skip, s[0].log.executed.end());
    ASSERT_EQ(host.size(), 3u);
    for (int i = 1; i < 3; ++i) {
        const std::vector<EXECUTED> client(s[i].log.executed.begin() + ptrdiff_t(skip), s[i].log.executed.end());
        // The comparison covers whole EXECUTED entries, so the clients must agree with the host on
        // more than the order of the names.
        EXPECT_EQ(client, host) << i;
    }
    // A delivery that issues an event on the host has it run in the same call.
    class CHAIN final : public mpDOMAIN_LISTENER {
    public:
        explicit CHAIN(mpEVENT_DOMAIN& d) : d(d) {}
        void OnMessage(int32_t, dsSTRID id, const dsDATA*) override
        {
            // The second event is issued before the first is noted in seen. Were it delivered from
            // inside IssueEvent, the list would read second, first; the expected order shows that
            // it waits for the run loop to come round.
            if (id == dsSTRID("first"))
                d.IssueEvent(self, dsSTRID("second"), nullptr);
            seen.push_back(id.GetStr());
        }
        mpEVENT_DOMAIN& d;
        // The id is known once AddListener has returned, so it is filled in after construction and
        // before the first event is issued.
        int32_t self = -1;
        std::vector<std::string> seen;
    };
    // The host's transport delivers its own events at once here.
    s.bus.localAtOnce = true;
    CHAIN chain(s[0]);
    chain.self = s[0].AddListener(&chain);
    s[0].IssueEvent(chain.self, dsSTRID("first"), nullptr);
    // Even with local delivery at once, issuing an event does not run it; that takes the Run call
    // below.
    EXPECT_TRUE(chain.seen.empty());
    s[0].Run();
    EXPECT_EQ(chain.seen, (std::vector<std::string>{"first", "second"}));
}

TEST(MpEventDomain, SendToClientWithTheOwnIndexDeliversBeforeItReturns)
{
    EVDOM_SESSION s(2);
    s.RunAll();
    for (int i = 0; i < 2; ++i) {
        // No pump or run stands between this call and the checks, so the message must have reached
        // the listener directly. The log writes it as the id, then <, then the sender: self<1 for
        // member 1.
        s[i].SendToClient(i, s[i].log.listenerId, Ev("self"), nullptr);
        ASSERT_FALSE(s[i].log.messages.empty());
        EXPECT_EQ(s[i].log.messages.back(), "self<" + std::to_string(i));
    }
    s[1].SendToHost(s[1].log.listenerId, Ev("ask"), nullptr);
    // The mask includes the sender's own bit. The host must receive its own copy exactly once,
    // next to the request from member 1.
    s[0].SendToMask(Bits({0, 1}), s[0].log.listenerId, Ev("all"), nullptr);
    s.RunAll();
    const auto& host = s[0].log.messages;
    EXPECT_EQ(std::count(host.begin(), host.end(), "ask<1"), 1);
    EXPECT_EQ(std::count(host.begin(), host.end(), "all<0"), 1);
    EXPECT_EQ(s[1].log.messages.back(), "all<0");
}

// Member 1 issues e1, taken by host 0, whose event never reaches 1; the
// host goes, 1 issues e2 and e3 while it has none; 2 resumes as host.
TEST(MpEventDomain, ThreeEventsWhileTheHostIsUnknownOneTakenAreSentAgainAsTwo)
{
    EVDOM_SESSION s(3);
    s.RunAll();
    s[1].IssueEvent(s[1].log.listenerId, Ev("e1"), nullptr);
    s.bus.Step();   // the request reaches the host, which publishes it
    s.bus.Cut(0, 1);
    s.bus.Pump();
    s[2].Run();
    // Member 0 leaves the bus before the others are told, so no message can still reach it or come
    // from it.
    s.bus.nodes.erase(0);
    s[1].OnClientLeft(0);
    s[2].OnClientLeft(0);
    EXPECT_EQ(s[1].GetState(), mpEVENT_DOMAIN::STATE_HOST_LOST);
    s[1].IssueEvent(s[1].log.listenerId, Ev("e2"), nullptr);
    s[1].IssueEvent(s[1].log.listenerId, Ev("e3"), nullptr);
    // e1 counts as pending as well: the host took the request, but member 1 has not seen the
    // resulting event and cannot know.
    EXPECT_EQ(s[1].GetPendingRequests().size(), 3u);
    // Taken after e2 and e3 were issued, so the difference later on counts just what the change of
    // host makes member 1 send.
    const int sentBefore = s.bus.CountSent(1, 2, Ids().msgEventReqMessage);
    // Member 1 rejoins before member 2 has resumed as host. The migration test further down does
    // it the other way round, so both orders have to work.
    s[1].RejoinHost(2);
    const uint64_t migrating = Bits({1, 2});
    s[2].ResumeAsHost(&migrating);
    s.RunAll();
    // Two and not three: member 2 received e1 from the old host, so member 1 learns of it on
    // rejoining and drops it from its pending requests. Sending it again would run e1 twice.
    EXPECT_EQ(s.bus.CountSent(1, 2, Ids().msgEventReqMessage) - sentBefore, 2);
    EXPECT_EQ(s[1].GetState(), mpEVENT_DOMAIN::STATE_SYNCED);
    EXPECT_EQ(s[2].GetState(), mpEVENT_DOMAIN::STATE_HOST);
    EXPECT_TRUE(s[1].GetPendingRequests().empty());
    std::vector<std::string> tail1 = Names(s[1].log.executed), tail2 = Names(s[2].log.executed);
    auto count = [](const std::vector<std::string>& v, const char* name) {
        return std::count(v.begin(), v.end(), name);
    };
    for (const char* name : {"e1", "e2", "e3"}) {
        EXPECT_EQ(count(tail1, name), 1) << name;
        EXPECT_EQ(count(tail2, name), 1) << name;
    }
    // Both end with e2, e3 after the change of host, in one order.
    EXPECT_EQ(tail1.back(), "e3");
    EXPECT_EQ(tail2.back(), "e3");
    EXPECT_EQ(s[1].GetDropCount(), 0u);
    EXPECT_EQ(s[2].GetDropCount(), 0u);
}

// A member that issues before the coordinator has named a host (its
// word still on the way) keeps the requests: a client sends them after its
// snapshot, the coordinator publishes its own once it hosts, each runs
// once on every member and a member's requests keep their order. A domain
// not started, or stopped, keeps nothing and says it takes nothing.
TEST(MpEventDomain, RequestsIssuedBeforeAHostIsNamedRunOnceInTheirOrder)
{
    EVDOM_SESSION s(3, false);
    ASSERT_EQ(s[1].GetState(), mpEVENT_DOMAIN::STATE_NONE);
    ASSERT_EQ(s[2].GetState(), mpEVENT_DOMAIN::STATE_NONE);
    // Whether member 0 already hosts at this point is left open; the value just goes into a
    // failure message further down.
    const bool hostNamed = s[0].GetState() != mpEVENT_DOMAIN::STATE_NONE;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s[i].TakesRequests()) << i;
    s[1].IssueEvent(s[1].log.listenerId, Ev("a1"), nullptr);
    s[1].IssueEvent(s[1].log.listenerId, Ev("a2"), nullptr);
    s[2].IssueEvent(s[2].log.listenerId, Ev("b1"), nullptr);
    s[0].IssueEvent(s[0].log.listenerId, Ev("h1"), nullptr);
    s.RunAll();
    // Each went to the host once.
    EXPECT_EQ(s.bus.CountSent(1, 0, Ids().msgEventReqMessage), 2);
    EXPECT_EQ(s.bus.CountSent(2, 0, Ids().msgEventReqMessage), 1);
    std::vector<std::string> first;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i].GetState(), i == 0 ? mpEVENT_DOMAIN::STATE_HOST : mpEVENT_DOMAIN::STATE_SYNCED) << i;
        EXPECT_TRUE(s[i].GetPendingRequests().empty()) << i;
        EXPECT_EQ(s[i].GetDropCount(), 0u) << i;
        std::vector<std::string> ours;
        // The log also holds events such as joins, so the four names issued here are picked out
        // before members are compared.
        for (const std::string& name : Names(s[i].log.executed))
            if (name == "a1" || name == "a2" || name == "b1" || name == "h1")
                ours.push_back(name);
        ASSERT_EQ(ours.size(), 4u) << i << " (host named at once: " << hostNamed << ")";
        for (const char* name : {"a1", "a2", "b1", "h1"})
            EXPECT_EQ(std::count(ours.begin(), ours.end(), name), 1) << i << " " << name;
        // Both names were counted once above, so find cannot return end for either and the
        // iterators compare as positions in one vector.
        EXPECT_LT(std::find(ours.begin(), ours.end(), "a1"), std::find(ours.begin(), ours.end(), "a2")) << i;
        if (i == 0)
            first = ours;
        else
            EXPECT_EQ(ours, first) << i;
    }
    // Later requests still take their ordinary path.
    s[1].IssueEvent(s[1].log.listenerId, Ev("a3"), nullptr);
    s.RunAll();
    EXPECT_EQ(Names(s[2].log.executed).back(), "a3");

    EVDOM_BUS bus;
    EVDOM_NODE alone(bus, 1);
    // Before OnStart and Start the node takes no requests, and both sends below vanish without
    // being queued.
    EXPECT_FALSE(alone.TakesRequests());
    alone.IssueEvent(alone.log.listenerId, Ev("lost"), nullptr);
    alone.SendToHost(alone.log.listenerId, Ev("lost"), nullptr);
    EXPECT_TRUE(alone.GetPendingRequests().empty());
    const uint64_t both = Bits({0, 1});
    // Coordinator 0 is not on this bus, so no host gets named and "held" stays pending until Stop
    // clears it.
    alone.OnStart(0, &both);
    alone.Start();
    alone.IssueEvent(alone.log.listenerId, Ev("held"), nullptr);
    EXPECT_EQ(alone.GetPendingRequests().size(), 1u);
    alone.Stop();
    EXPECT_FALSE(alone.TakesRequests());
    EXPECT_TRUE(alone.GetPendingRequests().empty());
}

TEST(MpEventDomain, ASecondClientJoinedChangesNothingAndCallsNobody)
{
    EVDOM_SESSION s(2);
    s.RunAll();
    // These are copies, not references, because the comparison needs the state from before the
    // repeated join.
    const std::vector<int32_t> before = s[1].log.joined;
    const std::vector<int32_t> hostBefore = s[0].log.joined;
    const CLIENT_REF_MSG again{1};
    const dsDATA payload = Rec(again);
    s[0].IssueEvent(-1, Ids().evtDomainClientJoined, &payload);
    s.RunAll();
    // The repeated join is still an ordinary event: it gets its exec id and runs on each member,
    // which keeps the streams alike. What it must not do is call the joined callback again.
    EXPECT_EQ(Names(s[1].log.executed).back(), "evtDomainClientJoined");
    EXPECT_EQ(s[1].log.joined, before);
    EXPECT_EQ(s[0].log.joined, hostBefore);
    // Other events addressed to -1 run but reach no listener.
    const size_t messages = s[1].log.messages.size();
    s[0].IssueEvent(-1, Ev("stray"), nullptr);
    s.RunAll();
    EXPECT_EQ(Names(s[1].log.executed).back(), "stray");
    EXPECT_EQ(s[1].log.messages.size(), messages);
}

TEST(MpEventDomain, AJoinerDuringPublicationRunsTheEventsAfterTheSnapshot)
{
    EVDOM_SESSION s(2);
    s.RunAll();
    for (int i = 0; i < 5; ++i)
        s[0].IssueEvent(s[0].log.listenerId, Ev("early" + std::to_string(i)), nullptr);
    s.bus.Pump();
    // The five early events are executed on the host here, so they belong to the snapshot. The
    // late ones are pumped with no Run after them and stay in the published list, which is why its
    // size is 3.
    s[0].Run();
    // Published, not yet executed on the host.
    for (int i = 0; i < 3; ++i)
        s[0].IssueEvent(s[0].log.listenerId, Ev("late" + std::to_string(i)), nullptr);
    s.bus.Pump();
    ASSERT_EQ(s[0].GetPublishedEvents().size(), 3u);
    auto joiner = std::make_unique<EVDOM_NODE>(s.bus, 2);
    const uint64_t all = Bits({0, 1, 2});
    // The existing members learn of client 2 before it starts, so that its first messages come
    // from a connected index.
    s[0].OnClientJoined(2);
    s[1].OnClientJoined(2);
    joiner->OnStart(0, &all);
    joiner->Start();
    s.bus.Pump();
    // Pumping is enough to sync the joiner; the host does not have to reach its run loop first.
    EXPECT_EQ(joiner->GetState(), mpEVENT_DOMAIN::STATE_SYNCED);
    s.nodes.push_back(std::move(joiner));
    s.RunAll();
    EVDOM_NODE& n = s[2];
    ASSERT_GE(n.log.snapshotExecId, 0);
    std::vector<std::string> names = Names(n.log.executed);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"late0", "late1", "late2"}));
    // The joiner's stream starts right behind its snapshot: with a snapshot at 6 the first event
    // it runs would be 7, with no gap and no repeat.
    EXPECT_EQ(n.log.executed.front().execId, n.log.snapshotExecId + 1);
    // The joiner did not run the earlier events, so the host's log is hashed from the snapshot on
    // as well.
    EXPECT_EQ(ReplayHash(n.log.executed, n.log.snapshotExecId), ReplayHash(s[0].log.executed, n.log.snapshotExecId));
    uint64_t joined = 0;
    s[1].GetJoinedMask(&joined);
    EXPECT_EQ(joined, all);
}

TEST(MpEventDomain, RemoveListenerThenAddListenerReusesTheId)
{
    EVDOM_BUS bus;
    EVDOM_NODE node(bus, 0);
    EVDOM_LOG a(&node), b(&node), c(&node);
    const int32_t ida = node.AddListener(&a);
    const int32_t idb = node.AddListener(&b);
    EXPECT_EQ(ida, 1);
    EXPECT_EQ(idb, 2);
    // Removing a frees id 1 without moving b, which keeps id 2; c then takes over the free id.
    node.RemoveListener(ida);
    EXPECT_EQ(node.GetListener(idb), &b);
    EXPECT_EQ(node.AddListener(&c), ida);
    // Ids outside the table, above or below, are ignored and leave the count as it was.
    node.RemoveListener(99);
    node.RemoveListener(-1);
    // The three are b, c under id 1, and the listener that was there before a was added.
    EXPECT_EQ(node.GetListenerCount(), 3);
}

TEST(MpEventDomain, ExecIdsWrapFrom65535ToZeroAndReleasesFollow)
{
    EVDOM_SESSION s(2);
    s.RunAll();
    s[1].log.executed.clear();
    // An exec id has 65536 values, so 65600 events run 64 past a full round, and the joins add to
    // that.
    const int kEvents = 65600;
    for (int i = 0; i < kEvents; ++i) {
        s[0].IssueEvent(s[0].log.listenerId, Ev("w"), nullptr);
        // Running every 512 events lets releases flow back while the loop is still issuing, so the
        // unreleased backlog stays far below half the id range.
        if (i % 512 == 0)
            s.RunAll();
    }
    s.RunAll();
    const std::vector<uint16_t> releases = s.bus.SentExecIds(1, Ids().msgClientExecRelease);
    // One full round of ids gives 65536 / 32 = 2048 releases, so a higher number shows that they
    // go on after the wrap.
    ASSERT_GT(releases.size(), 2048u);
    // The cast makes the step hold across the wrap: from 65504 to 0 the difference is -65504,
    // which is 32 as a uint16_t.
    for (size_t i = 1; i < releases.size(); ++i)
        EXPECT_EQ(uint16_t(releases[i] - releases[i - 1]), 32) << i;
    // The stream went past 65535 and on from 0.
    bool wrapped = false;
    for (size_t i = 1; i < s[1].log.executed.size(); ++i) {
        const auto& prev = s[1].log.executed[i - 1];
        const auto& next = s[1].log.executed[i];
        EXPECT_EQ(uint16_t(next.execId - prev.execId), 1);
        wrapped |= prev.execId == 65535 && next.execId == 0;
    }
    EXPECT_TRUE(wrapped);
    // Newer is judged by distance round the ring: 2 lies 4 steps after 65534, while 65534 lies
    // 65532 steps after 2. A plain comparison would get both wrong.
    EXPECT_TRUE(mpDomainNewer(2, 65534));
    EXPECT_FALSE(mpDomainNewer(65534, 2));
    // History stays bounded: the client keeps at most what was not released.
    EXPECT_LT(s[1].GetReceivedEvents().size(), 1100u);
    EXPECT_EQ(s[1].GetDropCount(), 0u);
}

TEST(MpEventDomain, BadInputIsDroppedCountedAndChangesNothing)
{
    struct CASE {
        const char* name;
        int target;
        int sender;
        dsSTRID id;
        dsDATA payload;
    };
    // The mask names one joined client while the list holds two exec ids. The mismatch is used by
    // the snapshot check at the end.
    SYNC_START_MSG tooMany;
    tooMany.joinMask = Bits({0});
    tooMany.execIds.Push(1);
    tooMany.execIds.Push(2);
    // A row gives the member that receives the message, the claimed sender, the id and the
    // payload. The payload types fit their ids except in the "wrong record" row, so the others
    // have to be refused for who sent them or for the position they name.
    std::vector<CASE> cases = {
        {"outside the connected mask", 0, 5, Ids().msgEventReqMessage, Rec(DOMAIN_MSG{})},
        {"sender 32", 0, 32, Ids().msgClientReady, dsDATA()},
        {"sender 40", 1, 40, Ids().msgEvent, Rec(DOMAIN_EVENT{})},
        {"release ahead of the host", 0, 1, Ids().msgClientExecRelease, Rec(EXEC_ID_REF{500})},
        {"host release from a non-host", 1, 2, Ids().msgHostExecRelease, Rec(EXEC_ID_REF{0})},
        {"event from a non-host", 1, 2, Ids().msgEvent, Rec(DOMAIN_EVENT{})},
        {"wrong record", 0, 1, Ids().msgEventReqMessage, Rec(EXEC_ID_REF{1})},
        {"ready from an unsynced client", 0, 3, Ids().msgClientReady, dsDATA()},
    };
    for (const CASE& c : cases) {
        // Each row gets its own session, so neither a drop nor a changed state carries over to the
        // next.
        EVDOM_SESSION s(3);
        s.RunAll();
        // Client 3 and the high indices are connected but never synced.
        for (int i = 0; i < 3; ++i)
            for (int32_t client : {3, 32, 40})
                s[i].OnClientJoined(client);
        EVDOM_NODE& target = s[c.target];
        const uint64_t drops = target.GetDropCount();
        const uint16_t execId = target.GetExecId();
        const size_t received = target.GetReceivedEvents().size();
        uint64_t joined = 0;
        target.GetJoinedMask(&joined);
        // The message is handed straight to the member, past the bus, because the bus would not
        // produce such senders. An empty payload becomes a null pointer.
        target.OnMessage(c.sender, c.id, c.payload.IsEmpty() ? nullptr : &c.payload);
        s.RunAll();
        // Exactly one more drop, even after everything has run: the message is refused once and
        // sets off nothing that is refused later.
        EXPECT_EQ(target.GetDropCount(), drops + 1) << c.name;
        EXPECT_EQ(target.GetExecId(), execId) << c.name;
        EXPECT_EQ(target.GetReceivedEvents().size(), received) << c.name;
        uint64_t after = 0;
        target.GetJoinedMask(&after);
        EXPECT_EQ(after, joined) << c.name;
    }
    // A joining client given a snapshot that lists more clients than its
    // join mask stays joining.
    EVDOM_BUS bus;
    EVDOM_NODE joiner(bus, 1);
    const uint64_t both = Bits({0, 1});
    joiner.OnStart(0, &both);
    joiner.Start();
    const dsDATA assign = Rec(CLIENT_REF_MSG{0});
    // The joiner first has to accept member 0 as host; otherwise the snapshot would be refused for
    // its sender and not for its content.
    joiner.OnMessage(0, Ids().msgAssignHost, &assign);
    ASSERT_EQ(joiner.GetState(), mpEVENT_DOMAIN::STATE_JOINING);
    const dsDATA snapshot = Rec(tooMany);
    joiner.OnMessage(0, Ids().msgClientFinishSync, &snapshot);
    EXPECT_EQ(joiner.GetState(), mpEVENT_DOMAIN::STATE_JOINING);
    EXPECT_EQ(joiner.GetDropCount(), 1u);
}

TEST(MpEventDomain, MigrateJoinAtTheEdgeOfTheKeptHistorySendsWhatWasMissed)
{
    EVDOM_SESSION s(3);
    s.RunAll();
    for (int i = 0; i < 4; ++i)
        s[0].IssueEvent(s[0].log.listenerId, Ev("m" + std::to_string(i)), nullptr);
    s.bus.Step();
    // Cut drops what is on its way from 0 to 1 and leaves the link usable, as the later cut from 2
    // to 1 shows, after which member 1 still gets its answers.
    s.bus.Cut(0, 1);
    s.bus.Pump();
    s[2].Run();
    s.bus.nodes.erase(0);
    s[1].OnClientLeft(0);
    s[2].OnClientLeft(0);
    const uint64_t migrating = Bits({1, 2});
    s[2].ResumeAsHost(&migrating);
    // A position older than the kept history is answered with a join from
    // scratch; 1 still migrates. The answer is lost here, so 1 reconnects
    // from its true position.
    const dsDATA old = Rec(EXEC_ID_REF{uint16_t(s[2].GetExecId() - 1000)});
    s[2].OnMessage(1, Ids().msgMigrateJoin, &old);
    // A position that is too old is a legitimate request, so it is answered with a restart and not
    // counted as a drop.
    EXPECT_EQ(s[2].GetDropCount(), 0u);
    EXPECT_EQ(s.bus.CountSent(2, 1, Ids().msgMigrateRestart), 1);
    EXPECT_EQ(s[2].GetMigratingMask(), Bits({1}));
    s.bus.Cut(2, 1);
    s[1].RejoinHost(2);
    s.RunAll();
    EXPECT_EQ(s[1].GetDropCount(), 0u);
    EXPECT_EQ(s[2].GetMigratingMask(), 0u);
    // Hashing from the later of the two snapshots compares a stretch that both logs contain. A
    // snapshot at 65535 lies just before exec id 0, so it is turned into -1, which hashes from the
    // start.
    const int32_t after = std::max(s[1].log.snapshotExecId, s[2].log.snapshotExecId);
    EXPECT_EQ(ReplayHash(s[1].log.executed, after == 65535 ? -1 : after),
              ReplayHash(s[2].log.executed, after == 65535 ? -1 : after));
    // The new host publishes the old host's departure, and member 1 receives it after catching up.
    EXPECT_EQ(Names(s[1].log.executed).back(), "evtDomainClientLeft");
}

// Three members issue events and messages on seeded schedules, the bus
// interleaving links at random; a fourth joins midway.
TEST(MpEventDomain, SeededRunsEndWithOneReplayHashAndEveryRequestOnce)
{
    for (uint32_t seed : {1u, 4u, 9u, 23u}) {
        EVDOM_SESSION s(3);
        s.bus.shuffled = true;
        s.bus.random.seed(seed);
        // The schedule has its own generator, apart from the one that shuffles the bus. Each
        // choice below takes the next number, so adding, removing or reordering a plan() call
        // changes the rest of a seed's run.
        std::mt19937 plan(seed * 7 + 1);
        s.RunAll();
        std::unique_ptr<EVDOM_NODE> late;
        std::set<std::string> issued;
        const int kEvents = 300;
        for (int i = 0; i < kEvents; ++i) {
            // The late member is picked once it has synced; until then the choice is among the
            // first three.
            const int who = int(plan() % (late && late->GetState() == mpEVENT_DOMAIN::STATE_SYNCED ? 4 : 3));
            EVDOM_NODE& node = who == 3 ? *late : s[who];
            // The loop counter makes each name unique, so a name found twice in the log is a
            // request that ran twice.
            const std::string name = "user" + std::to_string(who) + "_" + std::to_string(i);
            node.IssueEvent(node.log.listenerId, Ev(name), nullptr);
            issued.insert(name);
            if (plan() % 4 == 0)
                node.SendToMask(0x7, node.log.listenerId, Ev("msg"), nullptr);
            if (plan() % 5 == 0)
                node.SendToHost(node.log.listenerId, Ev("ask"), nullptr);
            for (int k = int(plan() % 4); k > 0; --k)
                s.bus.Step();
            if (plan() % 3 == 0)
                s[int(plan() % 3)].Run();
            // The late member is not in the session's list during the loop, so it needs its own
            // turns at Run. It is drawn for separately to vary when it falls behind.
            if (late && plan() % 3 == 0)
                late->Run();
            if (i == kEvents / 2) {
                late = std::make_unique<EVDOM_NODE>(s.bus, 3);
                const uint64_t all = Bits({0, 1, 2, 3});
                for (int m = 0; m < 3; ++m)
                    s[m].OnClientJoined(3);
                late->OnStart(0, &all);
                late->Start();
            }
        }
        // After this the late member is s[3] and RunAll covers it too.
        s.nodes.push_back(std::move(late));
        s.RunAll();
        // Host messages are confirmed by the next event.
        s[0].IssueEvent(s[0].log.listenerId, Ev("last"), nullptr);
        s.RunAll();
        const int32_t snap = s[3].log.snapshotExecId;
        // A valid exec id here shows that member 3 really entered through a snapshot; the hash
        // comparison below starts from it.
        ASSERT_GE(snap, 0) << seed;
        const uint32_t hash = ReplayHash(s[0].log.executed, -1);
        const uint32_t tail = ReplayHash(s[0].log.executed, snap);
        std::multiset<std::string> done;
        for (const EXECUTED& e : s[0].log.executed)
            if (e.id.rfind("user", 0) == 0)
                done.insert(e.id);
        // Equal sizes together with the equal sets below mean that each issued request ran once;
        // the loop in between names the culprits when one did not.
        EXPECT_EQ(done.size(), issued.size()) << seed;
        for (const EXECUTED& e : s[0].log.executed)
            if (done.count(e.id) > 1)
                ADD_FAILURE() << "twice " << e.id << " at " << e.execId << " from " << e.sender;
        EXPECT_EQ(std::set<std::string>(done.begin(), done.end()), issued) << seed;
        for (int m = 1; m < 3; ++m)
            EXPECT_EQ(ReplayHash(s[m].log.executed, -1), hash) << seed << " member " << m;
        // Member 3 is compared from its snapshot on, against the same part of the host's log.
        EXPECT_EQ(ReplayHash(s[3].log.executed, snap), tail) << seed;
        for (int m = 0; m < 4; ++m) {
            // Shuffled links may delay and interleave messages, but no member may take the result
            // for bad input, and no request may stay pending.
            EXPECT_EQ(s[m].GetDropCount(), 0u) << seed << " member " << m;
            EXPECT_TRUE(s[m].GetPendingRequests().empty()) << seed << " member " << m;
        }
    }
}
