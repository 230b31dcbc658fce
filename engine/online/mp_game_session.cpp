/*
 * Runs the game's network session from configuration to teardown. Installing reads the settings
 * and, for a server or client, hooks the level-load event and a frame callback; the first level
 * load then opens the station and creates or joins the session. Each frame updates the
 * communication manager, the session, string sync and LAN replies, while the session's handlers
 * pass joins, leaves and host changes to the game world. One process-wide state holds the station
 * and the session, and the session must go before the station it runs over.
 */
#include "engine/online/mp_game_session.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_str_sync.h"
#include "engine/net/net_station_context.h"
#include "engine/online/gs_session_base.h"
#include "engine/online/mp_game_lan.h"
#include "engine/online/mp_game_session_world.h"
#include "engine/online/mp_lossy_physical.h"
#include "engine/online/mp_session_forms.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ap_config.h"

namespace {

// The game's sessions: one id for every game of this build meeting at an
// address (a browser would hand the joiner the host's own).
constexpr uint64_t kGameSessionIdBase = 0x5456584D50000000ull;
constexpr int32_t kGameSessionMaxLoss = 50;
// A link quiet for longer is said on the debug output; heard again below
// the second.
constexpr int32_t kGameSessionQuietSayMs = int32_t(net::kRelayLinkQuietMs / 2);
constexpr int32_t kGameSessionHeardMs = 1000;

void GameSessionSay(const char* text)
{
    if (osDebugOutputOn())
        osDebugPrint(text);
}

// The game's session: says on the debug output what happens to it.
class GAME_SESSION final : public SESSION_BASE {
public:
    GAME_SESSION(net::COMM_MGR& comm, const uint8_t stationId[16], uint32_t seed, const net::IP_PORT& host)
        : SESSION_BASE(comm, stationId, seed), m_host(host)
    {
    }

    void OnJoined(int32_t slot) override
    {
        GameSessionSay(dsStrFormat("mp: joined %s as slot %d\n", m_host.ToText(), int(slot)).CStr());
        // A client's world starts here, once its slot is known, and not when Join returns.
        mpGameWorldStart(*this);
    }
    void OnJoinFailed(int32_t slot, const dsSTRID& reason) override
    {
        (void)slot;
        std::fprintf(stderr, "mp: joining %s failed (%s)\n", m_host.ToText(), reason.GetStr());
    }
    void OnClientJoined(int32_t slot) override
    {
        GameSessionSay(dsStrFormat("mp: slot %d joined\n", int(slot)).CStr());
        mpGameWorldClientJoined(slot);
    }
    void OnClientLeft(int32_t slot, const dsSTRID& reason) override
    {
        GameSessionSay(dsStrFormat("mp: slot %d left (%s)\n", int(slot), reason.GetStr()).CStr());
        mpGameWorldClientLeft(slot);
    }
    void OnDisconnected(const dsSTRID& reason) override
    {
        GameSessionSay(dsStrFormat("mp: session ended (%s)\n", reason.GetStr()).CStr());
        // Only a flag is set for the session itself: this handler runs inside the session's own
        // Update, so GameSessionFrame destroys the object after that call has returned.
        m_ended = true;
        mpGameWorldStop();
    }
    void OnSessionEvent(int32_t kind, int32_t slot) override
    {
        if (kind == net::kRelayEventHostMigrated) {
            GameSessionSay(dsStrFormat("mp: host migrated to slot %d\n", int(slot)).CStr());
            mpGameWorldHostChanged(*this, slot);
        }
    }
    bool HasEnded() const { return m_ended; }

    // Says when a member's link has heard nothing for half the relay's
    // time-out, and when it hears again: a link that goes silent while
    // both games run shows long before the relay gives up on it.
    void WatchQuietLinks()
    {
        const net::RELAY* relay = GetRelay();
        if (!relay || !relay->IsRunning())
            return;
        for (int32_t slot = 0; slot < net::kRelayMaxSlots; ++slot) {
            const uint32_t bit = 1u << slot;
            const int32_t quiet = relay->GetSlotQuietTime(slot);
            // The slot's bit makes each silence reported once. Between the two limits nothing
            // changes, so a link hovering near one of them does not repeat messages: a marked slot
            // at 1000 ms stays marked, at 999 ms it is said to be heard again. A negative time
            // clears the mark silently.
            if (quiet > kGameSessionQuietSayMs && !(m_quietSlots & bit)) {
                m_quietSlots |= bit;
                GameSessionSay(dsStrFormat("mp: slot %d quiet for %d ms\n", int(slot), int(quiet)).CStr());
            } else if ((m_quietSlots & bit) && quiet >= 0 && quiet < kGameSessionHeardMs) {
                m_quietSlots &= ~bit;
                GameSessionSay(dsStrFormat("mp: slot %d heard again\n", int(slot)).CStr());
            } else if (quiet < 0)
                m_quietSlots &= ~bit;
        }
        // Gives text only when the set of fully linked members differs from the last one reported,
        // so calling it every frame does not repeat the line.
        const std::string linked = TakeLinkedToEveryMember();
        if (!linked.empty())
            GameSessionSay(dsStrFormat("mp: linked to every member: slots %s\n", linked.c_str()).CStr());
    }

private:
    net::IP_PORT m_host;
    bool m_ended = false;
    uint32_t m_quietSlots = 0;
};

struct GAME_SESSION_STATE {
    mpGAME_SESSION_SETTINGS settings;
    std::unique_ptr<net::STATION_CONTEXT> station;
    // Built on a reference to the station's communication manager, so it is reset before
    // `station`.
    std::unique_ptr<GAME_SESSION> session;
    bool installed = false;
    // Set by the first start attempt, successful or not; mpShutdownGameSession clears it.
    bool started = false;
};

// Kept to the end of the process: a session still running then is not
// torn down after the dispatcher it is attached to.
GAME_SESSION_STATE& GameSessionState()
{
    static GAME_SESSION_STATE* state = new GAME_SESSION_STATE;
    return *state;
}

void GameSessionStart()
{
    GAME_SESSION_STATE& state = GameSessionState();
    if (state.started)
        return;
    // Set before anything can fail, so later level loads neither retry a failed open nor start a
    // second session.
    state.started = true;
    const mpGAME_SESSION_SETTINGS& settings = state.settings;
    const net::IP_PORT local(settings.physical.bindAddress, settings.physical.port);
    auto* transport = new mpLOSSY_PHYSICAL(net::PHYSICAL_IMPL::Create(settings.physical), settings.linkLoss,
                                           dsGetTimeMs() ^ settings.physical.bindAddress);
    state.station = std::make_unique<net::STATION_CONTEXT>(transport, local, settings.physical.maxLinkRate);
    if (!state.station->IsOpen()) {
        std::fprintf(stderr, "mp: cannot open the game's socket on %s: no session\n", local.ToText());
        state.station.reset();
        return;
    }
    uint8_t stationId[16];
    static_assert(sizeof(net::STATION::id) == sizeof stationId, "a station id is 16 bytes");
    std::memcpy(stationId, &state.station->GetStation().id, sizeof stationId);
    const bool server = settings.mode == mpGAME_MODE::SERVER;
    // A client contacts the server on the client's own configured port, and the session id is
    // derived from that port too, so both machines must be configured with the same one.
    const net::IP_PORT host =
        server ? state.station->GetLocalAddress() : net::IP_PORT(settings.serverAddress, settings.physical.port);
    // The multiplication binds tighter than ^, so the seed is the scaled clock mixed with the
    // local address. Create draws the host's signature from it; Join draws nothing.
    state.session = std::make_unique<GAME_SESSION>(*state.station->GetCommMgr(), stationId,
                                                   dsGetTimeMs() * 2654435761u ^ local.address, host);
    const uint64_t sessionId = mpGameSessionId(settings.physical.port);
    const bool opened = server ? state.session->Create(sessionId, -1)
                               : state.session->Join(sessionId, -1, net::NET_ADDRESS::FromIpPort(host));
    if (!opened) {
        std::fprintf(stderr, "mp: the session on %s did not open\n", host.ToText());
        state.session.reset();
        state.station.reset();
        return;
    }
    // The relay exists only after Create or Join has succeeded; before that this call would do
    // nothing.
    state.session->SetHostMigration(settings.hostMigration);
    mpSetCurrentSession(state.session.get());
    mpDISPATCHER::Instance().AttachSession(state.session.get());
    if (mpSTR_SYNC* strings = mpSTR_SYNC::GetCurrent())
        strings->Connect(state.session.get());
    // A host announces itself and starts its world at once; a client has only asked to join, and
    // its world waits for OnJoined.
    if (server) {
        GameSessionSay(
            dsStrFormat("mp: hosting %s slot %d\n", host.ToText(), int(state.session->GetLocalSlot())).CStr());
        mpGameLanStart(*state.session, host.port);
        // The host's world starts with the session, alone.
        mpGameWorldStart(*state.session);
    } else
        GameSessionSay(dsStrFormat("mp: joining %s\n", host.ToText()).CStr());
}

void GameSessionOnLevelLoaded(const dsEVENT*)
{
    if (GameSessionState().installed)
        GameSessionStart();
}

void GameSessionFrame()
{
    GAME_SESSION_STATE& state = GameSessionState();
    if (!state.station || !state.session)
        return;
    // The manager goes first so that the session's Update works on what it has just received. The
    // quiet check follows, reading link times from the same frame.
    state.station->GetCommMgr()->Update();
    state.session->Update();
    state.session->WatchQuietLinks();
    if (mpSTR_SYNC* strings = mpSTR_SYNC::GetCurrent())
        strings->Update();
    mpGameLanFrame();
    // The end was flagged during Update above. Whatever still refers to the session, such as the
    // LAN callback's pointer, is released before the reset. The station stays open and `started`
    // stays set, so later frames return early and another level load opens nothing.
    if (state.session->HasEnded()) {
        if (mpSTR_SYNC* strings = mpSTR_SYNC::GetCurrent())
            strings->Disconnect();
        mpGameLanStop();
        mpGameWorldStop();
        mpDISPATCHER::Instance().DetachSession();
        mpSetCurrentSession(nullptr);
        state.session.reset();
    }
}

bool GameSessionAddress(const dsSTRING& text, uint32_t& address)
{
    net::IP_PORT parsed;
    // Refuses empty or unparsable text, the all-zero and all-one addresses, and any text that
    // leaves a port other than 0xFFFF after parsing. `address` is written only on success.
    if (text.Length() == 0 || !parsed.FromText(text.CStr()) || parsed.address == 0xFFFFFFFFu || parsed.address == 0 ||
        parsed.port != 0xFFFF)
        return false;
    address = parsed.address;
    return true;
}

}   // namespace

// The base has its low 16 bits clear, so the port fills them unchanged: port 5000 (0x1388) gives
// 0x5456584D50001388.
uint64_t mpGameSessionId(uint16_t port) { return kGameSessionIdBase | port; }

mpGAME_SESSION_SETTINGS mpReadGameSessionSettings()
{
    mpGAME_SESSION_SETTINGS settings;
    settings.physical = net::ReadPhysicalSettings();
    const apCONFIG* config = apConfigGetGlobal();
    if (!config)
        return settings;
    dsSTRING mode;
    // Case is ignored in the comparison. A missing key or an unknown word leaves the mode the
    // settings started with.
    if (config->GetString("Multiplayer", "Mode", mode)) {
        if (strcasecmp(mode.CStr(), "Server") == 0)
            settings.mode = mpGAME_MODE::SERVER;
        else if (strcasecmp(mode.CStr(), "Client") == 0)
            settings.mode = mpGAME_MODE::CLIENT;
        else if (strcasecmp(mode.CStr(), "Single") != 0)
            std::fprintf(stderr, "mp: Multiplayer.Mode \"%s\" is not Single, Server or Client; Single is used\n",
                         mode.CStr());
    }
    int loss = 0;
    if (config->GetInt("Multiplayer", "LinkLoss", loss)) {
        // Both ends are accepted: 50 is taken, 51 is reported and not stored.
        if (loss >= 0 && loss <= kGameSessionMaxLoss)
            settings.linkLoss = loss;
        else
            std::fprintf(stderr, "mp: Multiplayer.LinkLoss %d is not 0-%d; 0 is used\n", loss, kGameSessionMaxLoss);
    }
    int migration = 1;
    if (config->GetInt("Multiplayer", "HostMigration", migration))
        settings.hostMigration = migration != 0;
    if (settings.mode == mpGAME_MODE::CLIENT) {
        dsSTRING server;
        // The result can be ignored because a missing key leaves `server` empty, which
        // GameSessionAddress refuses.
        config->GetString("Multiplayer", "ServerIP", server);
        if (!GameSessionAddress(server, settings.serverAddress)) {
            std::fprintf(stderr, "mp: Multiplayer.ServerIP \"%s\" is not a host address; Single is used\n",
                         server.CStr());
            // With the mode back to single, mpInstallGameSession hooks nothing and no session is
            // opened.
            settings.mode = mpGAME_MODE::SINGLE;
        }
    }
    return settings;
}

bool mpInstallGameSession()
{
    GAME_SESSION_STATE& state = GameSessionState();
    if (state.installed)
        return true;
    state.settings = mpReadGameSessionSettings();
    // Single play counts as success but leaves `installed` false, so a later call reads the
    // settings again.
    if (state.settings.mode == mpGAME_MODE::SINGLE)
        return true;
    // The subscription outlives a shut-down (the event manager keeps it);
    // the handler looks at `installed`.
    static bool subscribed = false;
    const int32_t levelLoaded = dsEVENT_MGR::RegisterEventByText("level_loaded");
    // An install after a shutdown reuses the first subscription, so one level load does not call
    // the handler twice. On failure it returns before the frame callback is added, and a later
    // call can try again.
    if (!subscribed && (levelLoaded < 0 || !dsEVENT_MGR::SubscribeFunction(levelLoaded, GameSessionOnLevelLoaded, 0)))
        return false;
    subscribed = true;
    gsFRAME_STATE::AddFrameCallback(GameSessionFrame);
    state.installed = true;
    return true;
}

void mpShutdownGameSession()
{
    GAME_SESSION_STATE& state = GameSessionState();
    // The world, string sync and dispatcher let go while the session still exists. After a session
    // has ended by itself this part is skipped, as GameSessionFrame has already done it.
    if (state.session) {
        mpGameWorldStop();
        if (mpSTR_SYNC* strings = mpSTR_SYNC::GetCurrent())
            strings->Disconnect();
        mpDISPATCHER::Instance().DetachSession();
        mpSetCurrentSession(nullptr);
    }
    mpGameLanStop();
    // Session before station, since the session's relay uses the station's manager.
    state.session.reset();
    state.station.reset();
    if (state.installed)
        gsFRAME_STATE::RemoveFrameCallback(GameSessionFrame);
    state.installed = false;
    // Lets the first level load after a new install open a session again.
    state.started = false;
}
