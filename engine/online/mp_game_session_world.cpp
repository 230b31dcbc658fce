/*
 * Carries the session's life cycle over to two objects: the mpENTITY_MAP, which holds the local
 * id, the host and the mask of joined clients, and the mpCLIENT_UPDATER, which is started, told of
 * members and detached. gGameWorldRunning gates it all: mpGameWorldStart raises it, and joins,
 * leaves, host changes and stops return at once while it is down. Notifications before a start or
 * after a stop therefore change nothing.
 */
#include "engine/online/mp_game_session_world.h"

#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_client_updater.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/net_relay.h"
#include "engine/online/gs_session_base.h"

namespace {

bool gGameWorldRunning = false;

// The slots the relay has joined, the local one included.
uint64_t GameWorldJoinedSlots(const SESSION_BASE& session, int32_t local, int32_t hostSlot)
{
    // These two bits are set without asking the relay, so the mask names the local slot and the
    // host even when there is no relay.
    uint64_t mask = mpClientBit(local) | mpClientBit(hostSlot);
    if (const net::RELAY* relay = session.GetRelay())
        for (int32_t slot = 0; slot < net::kRelayMaxSlots; ++slot)
            if (relay->IsSlotJoined(slot) == 1)
                mask |= mpClientBit(slot);
    return mask;
}

}   // namespace

void mpGameWorldStart(const SESSION_BASE& session)
{
    mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get();
    const int32_t local = session.GetLocalSlot();
    // A start while a world runs is ignored, so a new session needs mpGameWorldStop first.
    if (gGameWorldRunning || !updater || local < 0)
        return;
    const bool host = session.IsHostedHere();
    const net::RELAY* relay = session.GetRelay();
    const int32_t hostSlot = host ? local : (relay ? relay->GetHostSlot() : 0);
    // The host is alone when it creates the session; a client waits for
    // every member joined before it.
    const uint64_t joined = host ? mpClientBit(local) : GameWorldJoinedSlots(session, local, hostSlot);
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    world.SetLocalClientId(local);
    world.SetHost(host);
    world.SetSessionRunning(true);
    world.SetJoinedClientMask(joined);
    // Raised before StartSession and Begin, so a join or leave reported from inside them would
    // already be handled.
    gGameWorldRunning = true;
    updater->StartSession(hostSlot, local, joined);
    world.Begin();
}

void mpGameWorldClientJoined(int32_t slot)
{
    mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get();
    if (!gGameWorldRunning || !updater)
        return;
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    // Setting a bit twice leaves the mask as it was, but AddClient still runs for a repeated join.
    world.SetJoinedClientMask(world.GetJoinedClientMask() | mpClientBit(slot));
    updater->AddClient(slot);
}

void mpGameWorldClientLeft(int32_t slot)
{
    mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get();
    if (!gGameWorldRunning || !updater)
        return;
    updater->RemoveClient(slot);
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    world.SetJoinedClientMask(world.GetJoinedClientMask() & ~mpClientBit(slot));
}

void mpGameWorldHostChanged(const SESSION_BASE& session, int32_t hostSlot)
{
    if (!gGameWorldRunning)
        return;
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    world.SetHost(hostSlot == session.GetLocalSlot());
    world.SetHostClientId(hostSlot);
    world.GetEventDomain().OnHostChanged(hostSlot);
}

void mpGameWorldStop()
{
    if (!gGameWorldRunning)
        return;
    // Lowered first, so a member or host notification raised while the updater detaches returns at
    // once.
    gGameWorldRunning = false;
    // Without an updater the entity map is still reset.
    if (mpCLIENT_UPDATER* updater = mpCLIENT_UPDATER::Get())
        updater->Detach();
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    world.SetSessionRunning(false);
    world.SetHost(false);
    world.SetJoinedClientMask(0);
    // A machine outside a session has no client index, as at start-up.
    world.SetLocalClientId(-1);
    world.SetHostClientId(-1);
}

bool mpGameWorldRunning() { return gGameWorldRunning; }
