// nettool peer --bind A [--port P | --join HOST:PORT] --events N [--total T]
//              [--start-with M] [--report K] [--loss P] [--seconds S] [--seed S]
//
// One member of an event domain over a relay session on the game's UDP
// socket. Without --join it hosts the session at A:P (slot 0); with --join
// it joins the session hosted at HOST:PORT. The relay's host is the
// domain's coordinator, its joins, departures and host migration reach the
// domain as they happen, and host migration is on: when the host peer
// dies the others elect a new relay host, and the domain moves to the
// member that executed most.
//
// It prints "domain: synced as client C" once synchronised; once the
// domain has had M members (1 by default) it issues up to N events of its
// own, about one every 10 ms, while the stream holds fewer than T (300 by
// default). Its listener hashes the events it executes (exec id, sender,
// event id text, with zlib's crc32) and counts them; a member that joins
// sends the host listener's count and hash as its snapshot, so a late
// member continues them. With --report K it prints "domain: executed K events" once it has.
// At T it prints
//   domain: executed T events, hash 0x1234abcd
// or, when the domain's host changed since it synchronised,
//   domain: host migrated to client C, executed T events, hash 0x1234abcd
// and stays for the rest of S seconds (60 by default), so that the others
// finish too. Exit 1 when it does not get there or dropped a message, 2 for bad
// options, 3 when the socket does not open (the port is taken). Use
// loopback addresses.
#include "apps/nettool/nettool_domain_peer.h"
#include "apps/nettool/nettool_options.h"

#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_sync_domain.h"
#include "engine/mp/net_relay_comm.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_handshake.h"
#include "engine/net/net_physical_impl.h"
#include "engine/net/net_station_context.h"
#include "engine/online/mp_lossy_physical.h"
#include "engine/os/ds_stopwatch.h"

namespace {

constexpr uint64_t kDomainPeerSession = 0x444F4D4149000001ull;
constexpr const char* kDomainPeerEvent = "peerEvent";

struct DOMAIN_PEER_OPTIONS : NETTOOL_PEER_LINK {
    long events = 100;
    long total = 300;
    long report = -1;
    long startWith = 1;
};

bool DomainPeerParse(int argc, char** argv, DOMAIN_PEER_OPTIONS& options)
{
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "nettool: %s needs a value\n", word.c_str());
            return false;
        }
        const char* text = argv[++i];
        long number = 0;
        bool ok = true;
        if (NettoolPeerLinkOption(word.c_str(), text, options, ok)) {
            // one of the link options every peer verb shares
        } else if (word == "--port") {
            ok = NettoolParseNumber(text, 0, 65535, number);
            options.bind.port = uint16_t(number);
        } else if (word == "--events") {
            ok = NettoolParseNumber(text, 0, 30000, options.events);
        } else if (word == "--total") {
            ok = NettoolParseNumber(text, 1, 30000, options.total);
        } else if (word == "--start-with") {
            ok = NettoolParseNumber(text, 1, kDomainClients, options.startWith);
        } else if (word == "--report") {
            ok = NettoolParseNumber(text, 1, 30000, options.report);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "nettool: unexpected argument or value: %s %s\n", word.c_str(), text);
            return false;
        }
    }
    return true;
}

// The listener: the count and hash of the executed events, sent to a
// joining member as this listener's state.
class DOMAIN_PEER_LOG final : public mpDOMAIN_LISTENER {
public:
    explicit DOMAIN_PEER_LOG(mpEVENT_DOMAIN& domain) : m_domain(domain) {}
    void OnMessage(int32_t sender, dsSTRID id, const dsDATA* data) override
    {
        const int32_t execId = m_domain.GetExecutingExecId();
        if (execId < 0) {
            // The host's state for this joining member.
            const auto* state = data ? ds_data::dsDATA_TYPE_IMPL<mpRECORD<MIGRATE_MSG>>::RecordOf(*data) : nullptr;
            if (state && id == dsSTRID("peerState")) {
                count = uint32_t(state->migrateList >> 32);
                crc = uint32_t(state->migrateList);
                if (count == target)
                    hashAtTarget = crc;
            }
            return;
        }
        if (std::strncmp(id.GetStr(), kDomainPeerEvent, std::strlen(kDomainPeerEvent)) != 0)
            return;
        ++count;
        const uint8_t head[3] = {uint8_t(execId), uint8_t(execId >> 8), uint8_t(sender)};
        uLong next = crc32(crc, head, sizeof(head));
        next = crc32(next, reinterpret_cast<const Bytef*>(id.GetStr()), uInt(std::strlen(id.GetStr())));
        crc = uint32_t(next);
        if (count == target)
            hashAtTarget = crc;
    }
    void OnManagedSyncClient(int32_t client) override
    {
        MIGRATE_MSG state;
        state.migrateList = (uint64_t(count) << 32) | crc;
        dsDATA payload;
        payload.AssignTyped(&mpRecordType<MIGRATE_MSG>(), &state);
        m_domain.SendToClient(client, listenerId, dsSTRID("peerState"), &payload);
    }
    int32_t listenerId = -1;
    // Several events may run in one pump: the hash is kept as it was when
    // the count reached the target.
    uint32_t target = 0;
    uint32_t hashAtTarget = 0;
    uint32_t count = 0;
    uint32_t crc = uint32_t(crc32(0L, Z_NULL, 0));

private:
    mpEVENT_DOMAIN& m_domain;
};

// The domain over the relay: one relay message type carries each domain
// message as a MSG_PACKAGE; what goes to this machine itself is delivered
// from a queue of its own, in order, outside the send.
class DOMAIN_PEER final : public mpMANAGED_EVENT_DOMAIN {
public:
    DOMAIN_PEER(net::RELAY& relay, int32_t type) : log(*this), m_relay(relay), m_type(type)
    {
        log.listenerId = AddListener(&log);
    }
    void Send(const uint64_t* mask, dsSTRID id, const dsDATA* payload) override
    {
        MSG_PACKAGE package;
        package.id = id;
        if (payload)
            package.data = *payload;
        const uint32_t own = m_slot >= 0 && m_slot < 32 ? (1u << m_slot) : 0;
        const uint32_t others = uint32_t(*mask) & ~own;
        if (uint32_t(*mask) & own)
            m_local.push_back(package);
        if (others) {
            dsDATA wire;
            wire.AssignTyped(&mpRecordType<MSG_PACKAGE>(), &package);
            m_relay.Send(others, m_type, wire);
        }
    }
    int32_t GetLocalClient() const override { return m_slot; }
    void SetSlot(int32_t slot) { m_slot = slot; }
    void Receive(int32_t sender, const MSG_PACKAGE& package)
    {
        OnMessage(sender, package.id, package.data.IsEmpty() ? nullptr : &package.data);
    }
    // Delivers the messages to itself, then runs the received events.
    void Pump()
    {
        while (!m_local.empty()) {
            const MSG_PACKAGE package = m_local.front();
            m_local.pop_front();
            Receive(m_slot, package);
        }
        SetRunPermitted(true);
        RunReceivedEvents();
        SetRunPermitted(false);
    }
    DOMAIN_PEER_LOG log;

private:
    net::RELAY& m_relay;
    int32_t m_type;
    int32_t m_slot = -1;
    std::deque<MSG_PACKAGE> m_local;
};

uint64_t DomainPeerJoinedMask(const net::RELAY& relay)
{
    uint64_t mask = 0;
    for (int32_t slot = 0; slot < kDomainClients; ++slot)
        if (relay.IsSlotJoined(slot) == 1)
            mask |= uint64_t(1) << slot;
    return mask;
}

}   // namespace

int NettoolDomainPeer(int argc, char** argv)
{
    DOMAIN_PEER_OPTIONS options;
    if (!DomainPeerParse(argc, argv, options))
        return 2;
    dsDataRuntimeInit();
    mp::PACKER_REGISTRY::Instance().Init();
    mpRegisterEventDomainRecords();
    const int32_t type = net::AddMessageType(2, &mpRecordType<MSG_PACKAGE>(), "nettool:DomainPackage");
    net::SetProtocolValue(TVX_VERSION_BUILD);
    net::PHYSICAL_SETTINGS settings;
    settings.bindAddress = options.bind.address;
    settings.port = options.bind.port;
    auto* lossy = new mpLOSSY_PHYSICAL(net::PHYSICAL_IMPL::Create(settings), int(options.loss), uint32_t(options.seed));
    net::STATION_CONTEXT station(lossy, options.bind);
    if (!station.IsOpen()) {
        std::fprintf(stderr, "nettool: cannot bind %s\n", options.bind.ToText());
        return 3;
    }
    std::printf("peer: bound %s\n", station.GetLocalAddress().ToText());
    std::fflush(stdout);
    const uint32_t pid = uint32_t(getpid());
    const uint8_t stationId[16] = {'d',
                                   'o',
                                   'm',
                                   'a',
                                   'i',
                                   'n',
                                   uint8_t(options.bind.address >> 24),
                                   uint8_t(options.bind.address >> 16),
                                   uint8_t(options.bind.address >> 8),
                                   uint8_t(options.bind.address),
                                   uint8_t(pid >> 24),
                                   uint8_t(pid >> 16),
                                   uint8_t(pid >> 8),
                                   uint8_t(pid)};
    net::RELAY_COMM_SESSION session(*station.GetCommMgr(), stationId);
    const bool opened = options.joining
                            ? session.StartJoin(kDomainPeerSession, net::NET_ADDRESS::FromIpPort(options.join))
                            : session.StartHost(kDomainPeerSession, 4321);
    if (!opened) {
        std::fprintf(stderr, "nettool: cannot open the session\n");
        return 1;
    }
    net::RELAY& relay = session.GetRelay();
    relay.SetHostMigration(true);
    DOMAIN_PEER domain(relay, type);
    domain.log.target = uint32_t(options.total);
    bool started = false;
    bool gathered = false;
    int32_t firstHost = -1;
    long issued = 0;
    bool reported = false;
    bool finished = false;
    uint32_t lastIssue = 0;
    const uint32_t start = dsGetTimeMs();
    // The domain starts once this machine holds a joined slot, with the
    // slots joined then; what comes after reaches it.
    auto startDomain = [&] {
        const net::RELAY_CLIENT* self = relay.GetClient(0);
        if (started || !self || self->slot < 0 || relay.IsSlotJoined(self->slot) != 1)
            return;
        started = true;
        domain.SetSlot(self->slot);
        const uint64_t connected = DomainPeerJoinedMask(relay);
        domain.NetStart(relay.GetHostSlot(), &connected);
        domain.Start();
    };
    while (uint32_t(dsGetTimeMs() - start) < uint32_t(options.seconds) * 1000u) {
        station.GetCommMgr()->Update();
        session.Update();
        while (net::RELAY_EVENT_REF event = relay.PopEvent()) {
            if (event->kind == net::kRelayEventStopped) {
                std::fprintf(stderr, "nettool: the relay stopped: %s\n", event->reason.GetStr());
                return 1;
            }
            startDomain();
            if (!started)
                continue;
            if (event->kind == net::kRelayEventClientJoined) {
                domain.NetClientConnected(event->slot);
            } else if (event->kind == net::kRelayEventClientLeft) {
                domain.NetClientDisconnected(event->slot);
            } else if (event->kind == net::kRelayEventHostMigrated) {
                domain.NetCoordinatorChanged(event->slot);
            } else if (event->messageId == type) {
                // A member the relay has joined may speak before its join
                // event is raised here.
                const int32_t from = event->slot;
                if (from >= 0 && from < kDomainClients && !(domain.GetConnectedMask() & (uint64_t(1) << from)) &&
                    relay.IsSlotJoined(from) == 1)
                    domain.NetClientConnected(from);
                if (const MSG_PACKAGE* package = net::RelayRecordOf<MSG_PACKAGE>(event->payload))
                    domain.Receive(from, *package);
                else
                    domain.CountDrop();
            }
        }
        startDomain();
        if (started)
            domain.Pump();
        const int32_t state = domain.GetState();
        const bool synced = state == mpEVENT_DOMAIN::STATE_HOST || state == mpEVENT_DOMAIN::STATE_SYNCED;
        if (synced && firstHost == -1) {
            firstHost = domain.GetHostClient();
            std::printf("domain: synced as client %d\n", int(domain.GetLocalClient()));
            std::fflush(stdout);
        }
        uint64_t joined = 0;
        domain.GetJoinedMask(&joined);
        if (synced && std::popcount(joined) >= options.startWith)
            gathered = true;
        const uint32_t now = dsGetTimeMs();
        if (synced && gathered && issued < options.events && long(domain.log.count) < options.total &&
            uint32_t(now - lastIssue) >= 10u) {
            lastIssue = now;
            const std::string name =
                kDomainPeerEvent + std::to_string(domain.GetLocalClient()) + "_" + std::to_string(issued++);
            domain.IssueEvent(domain.log.listenerId, dsSTRID(name.c_str()), nullptr);
        }
        if (options.report > 0 && !reported && long(domain.log.count) >= options.report) {
            reported = true;
            std::printf("domain: executed %ld events\n", options.report);
            std::fflush(stdout);
        }
        if (!finished && long(domain.log.count) >= options.total) {
            finished = true;
            if (firstHost != -1 && domain.GetHostClient() != firstHost)
                std::printf("domain: host migrated to client %d, executed %ld events, hash 0x%08x\n",
                            int(domain.GetHostClient()), options.total, domain.log.hashAtTarget);
            else
                std::printf("domain: executed %ld events, hash 0x%08x\n", options.total, domain.log.hashAtTarget);
            std::fflush(stdout);
        }
        session.SendDatagrams();
        usleep(1000);
    }
    // Leaving early would make the others lose their host or what they
    // still miss of this machine's messages: a peer stays its S seconds.
    if (finished)
        return domain.GetDropCount() == 0 ? 0 : 1;
    std::fprintf(stderr, "nettool: %u of %ld events executed in %ld s (state %d, host %d, %llu dropped)\n",
                 domain.log.count, options.total, options.seconds, int(domain.GetState()), int(domain.GetHostClient()),
                 static_cast<unsigned long long>(domain.GetDropCount()));
    return 1;
}
