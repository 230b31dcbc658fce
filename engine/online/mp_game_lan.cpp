/*
 * Makes a hosted session visible to LAN browsers through one process-wide command processor.
 * Starting opens its socket and installs a callback that describes the session, the frame call
 * lets the processor think, and stopping destroys it. The callback looks at the session whenever
 * it runs, so its player list follows joins and leaves.
 */
#include "engine/online/mp_game_lan.h"

#include <cstdio>
#include <memory>

#include "engine/mp/net_relay.h"
#include "engine/net/net_handshake.h"
#include "engine/online/gs_lan_sessions.h"
#include "engine/online/gs_session_base.h"
#include "engine/online/mp_session_forms.h"

namespace {

struct GAME_LAN_STATE {
    std::unique_ptr<net::COMMAND_PROCESSOR_PC> lan;
    dsSTRING applicationName;
};

GAME_LAN_STATE& GameLanState()
{
    static GAME_LAN_STATE state;
    return state;
}

const char* GameLanAppName() { return GameLanState().applicationName.CStr(); }

}   // namespace

void mpSetLanApplicationName(const char* name) { GameLanState().applicationName = dsSTRING(name ? name : ""); }

int32_t mpLanCompatibility() { return mpCompatibilityValue(GameLanAppName(), net::GetProtocolValue()); }

void mpGameLanStart(SESSION_BASE& session, uint16_t gamePort)
{
    GAME_LAN_STATE& state = GameLanState();
    // An earlier processor goes first, which closes its socket before another is opened.
    mpGameLanStop();
    auto lan = std::make_unique<net::COMMAND_PROCESSOR_PC>(mpLanCompatibility(), net::ReadLanSettings());
    if (!lan->OpenSocket()) {
        std::fprintf(stderr, "mp: the session is not announced on the LAN (port %d)\n", int(lan->GetSettings().port));
        return;
    }
    SESSION_BASE* hosted = &session;
    const dsSTRING description(GameLanAppName());
    // The callback keeps a plain pointer to the session, so mpGameLanStop must run before the
    // session is destroyed. The port and description are copies taken now.
    lan->SetHostedSource([hosted, gamePort, description](std::vector<net::LAN_SESSION_INFO>& sessions) {
        const net::RELAY* relay = hosted->GetRelay();
        if (!relay || !hosted->IsHostedHere())
            return;   // announced only while hosted here
        net::LAN_SESSION_INFO info;
        info.description = description;
        info.gameMode = "coop";
        info.gameState = "playing";
        info.port = gamePort;
        // Slots not joined are skipped: with 0 and 2 joined, the list is "slot 0", "slot 2".
        for (int32_t slot = 0; slot < net::kLanMaxPlayers; ++slot) {
            if (relay->IsSlotJoined(slot) != 1)
                continue;
            info.players.push_back(net::LAN_PLAYER_INFO{dsStrFormat("slot %d", int(slot)), dsSTRING(),
                                                        dsStrFormat("player %d", int(slot))});
        }
        sessions.push_back(std::move(info));
    });
    state.lan = std::move(lan);
}

void mpGameLanFrame()
{
    GAME_LAN_STATE& state = GameLanState();
    if (state.lan)
        state.lan->Think();
}

void mpGameLanStop() { GameLanState().lan.reset(); }
