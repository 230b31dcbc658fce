// Members of one session joining each other over the in-memory network.
#include "engine/net/net_session_trial.h"

#include <memory>
#include <vector>

#include "engine/net/net_mem_physical.h"
#include "engine/net/net_station_context.h"

namespace net {

namespace {

// The simulated clock starts here rather than at 0, so elapsed time is always taken relative to
// it.
constexpr uint32_t kSessionTrialStartMs = 50000;
constexpr uint64_t kSessionTrialId = 0x5E5510A000000042ull;
constexpr uint32_t kSessionTrialHost = 0x7F000001u;
// Member m opens port 7300 + m; with at most 32 members these end at 7331, clear of the forger's
// 7400.
constexpr uint16_t kSessionTrialBasePort = 7300;

// One station: its context, the row its session was opened as, and what Connect returned for each
// other member.
struct SESSION_TRIAL_MEMBER {
    std::unique_ptr<STATION_CONTEXT> context;
    int row = -1;
    std::vector<int> connections;
};

}   // namespace

SESSION_TRIAL_RESULT RunSessionTrial(const SESSION_TRIAL_SETTINGS& settings)
{
    SESSION_TRIAL_RESULT result;
    // Clamped to 1 to 32: 0 runs as 1 and 40 as 32. The loops and the finish test use this value,
    // not the setting.
    const int members = settings.members < 1 ? 1 : (settings.members > 32 ? 32 : settings.members);
    MEM_NETWORK_SETTINGS carried;
    carried.lossPercent = settings.lossPercent;
    carried.delayMs = settings.delayMs;
    carried.seed = settings.seed;
    // The network and the resolver are declared before the stations, so they are destroyed after
    // them; the contexts release their transports in their destructors.
    MEM_NETWORK network(carried, kSessionTrialStartMs);
    auto clock = network.InstallClock();
    MEM_SESSION_RESOLVER resolver(kSessionTrialId, kSessionTrialHost, kSessionTrialBasePort, members);

    std::vector<SESSION_TRIAL_MEMBER> stations(static_cast<size_t>(members));
    for (int m = 0; m < members; ++m) {
        const IP_PORT local(kSessionTrialHost, uint16_t(kSessionTrialBasePort + m));
        MEM_PHYSICAL* transport = network.CreateStation(local);
        transport->SetResolver(&resolver);
        SESSION_TRIAL_MEMBER& member = stations[size_t(m)];
        // The context takes ownership of the transport here and opens it on this member's
        // endpoint.
        member.context = std::make_unique<STATION_CONTEXT>(transport, local);
        // The digit is the last one of the member id: member 12 sends "m2".
        const char hello[] = {'m', char('0' + m % 10)};
        member.row = member.context->GetCommMgr()->OpenSession(m, 1, hello, int(sizeof hello), kSessionTrialId);
    }
    // A second pass, so that all members have opened their row before the first Connect. Three
    // members make two connections each, six in all.
    for (int m = 0; m < members; ++m) {
        COMM_MGR& comm = *stations[size_t(m)].context->GetCommMgr();
        for (int other = 0; other < members; ++other) {
            if (other != m) {
                stations[size_t(m)].connections.push_back(
                    comm.Connect(stations[size_t(m)].row, NET_ADDRESS::SessionMember(kSessionTrialId, other), 255));
            }
        }
    }

    std::unique_ptr<STATION_CONTEXT> forger;
    std::vector<int> forgedRows;
    if (settings.forged > 0) {
        const IP_PORT local(kSessionTrialHost, uint16_t(kSessionTrialBasePort + 100));
        forger = std::make_unique<STATION_CONTEXT>(network.CreateStation(local), local);
        COMM_MGR& comm = *forger->GetCommMgr();
        NET_ADDRESS host = NET_ADDRESS::FromIpPort(IP_PORT(kSessionTrialHost, kSessionTrialBasePort));
        for (int k = 1; k <= settings.forged; ++k) {
            // k starts at 1, so no forged row carries the real session id.
            const int row = comm.OpenSession(-1, 1, nullptr, 0, kSessionTrialId + uint64_t(k));
            forgedRows.push_back(row);
            comm.Connect(row, host, 255);
        }
    }

    // The limit is tested before a tick, so the last one can pass it: with 33 ms ticks and a limit
    // of 120000 the trial stops at 120021.
    while (network.Now() - kSessionTrialStartMs < settings.limitMs) {
        network.Advance(uint32_t(settings.tickMs));
        for (SESSION_TRIAL_MEMBER& member : stations) {
            COMM_MGR& comm = *member.context->GetCommMgr();
            comm.Update();
            // Empties the queue in each tick. Messages other than join requests are taken out and
            // dropped.
            while (COMM_MESSAGE_REF message = comm.PopMessage(member.row)) {
                if (message->kind == COMM_JOIN_REQUEST) {
                    ++result.joinRequests;
                    comm.Accept(message->connection);
                }
            }
        }
        if (forger != nullptr) {
            COMM_MGR& comm = *forger->GetCommMgr();
            comm.Update();
            for (const int row : forgedRows) {
                while (COMM_MESSAGE_REF message = comm.PopMessage(row)) {
                    result.forgedAnswered += message->kind == COMM_CONNECT_FAILED ? 1 : 0;
                }
            }
        }
        // These three describe the present state and are rebuilt each tick; adding to the old
        // values would count the same connection again. joinRequests and forgedAnswered count
        // messages as they are popped, so they are not reset.
        result.membersJoined = 0;
        result.connections = 0;
        result.refused = 0;
        for (const SESSION_TRIAL_MEMBER& member : stations) {
            const COMM_MGR& comm = *member.context->GetCommMgr();
            int joined = 0;
            for (const int c : member.connections) {
                const COMM_CONNECTION* peer = comm.GetConnection(c);
                joined += peer != nullptr && (peer->flags & PEER_IN_USE) && peer->state == PEER_JOINED ? 1 : 0;
            }
            result.connections += joined;
            // A lone member needs no connection (0 == 0) and counts as joined in the first tick.
            result.membersJoined += joined == members - 1 ? 1 : 0;
            result.refused += int(comm.GetDropCounts().refusedJoins);
        }
        if (result.membersJoined == members && result.forgedAnswered >= settings.forged) {
            result.finished = true;
            break;
        }
    }
    result.elapsedMs = network.Now() - kSessionTrialStartMs;
    return result;
}

}   // namespace net
