/*
 * Holds a record per listed client and, on request, runs the scheduler pass that fills the rest of
 * a client's datagram. Starting a session or a local game starts the entity map and builds the
 * list, and Detach undoes both. Serve is where the parts meet: it checks that the client has
 * joined, applies its viewpoint, runs the pass and charges the client with the growth of the
 * dispatcher's byte count. The statistics sink and the current client are set during that call and
 * cleared at its end.
 */
#include "engine/mp/mp_client_updater.h"

#include <algorithm>
#include <cstdio>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_str_sync.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mp/mp_update_scheduler.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/os/os_crash.h"

namespace {

mpCLIENT_UPDATER* gClientUpdater = nullptr;
mpUPDATE_STATS* gClientUpdaterSink = nullptr;

// All three coordinates must equal the marker for a viewpoint to count as unset, so (888.888, 0,
// 0) is taken as a real point.
bool ClientUpdaterHasViewpoint(const m3dV& point)
{
    return !(point.x == mpNO_VIEWPOINT && point.y == mpNO_VIEWPOINT && point.z == mpNO_VIEWPOINT);
}

}   // namespace

void mpUPDATE_STATS::Record(const uint8_t* bytes, uint32_t size)
{
    if (!recording)
        return;
    m_last.assign(bytes, bytes + size);
}

mpCLIENT_UPDATER& mpCLIENT_UPDATER::Create()
{
    if (!gClientUpdater)
        gClientUpdater = new mpCLIENT_UPDATER();
    return *gClientUpdater;
}

mpCLIENT_UPDATER* mpCLIENT_UPDATER::Get() { return gClientUpdater; }

// Afterwards Get answers null until Create makes a new updater, so pointers and references
// obtained earlier must not be kept.
void mpCLIENT_UPDATER::Destroy()
{
    delete gClientUpdater;
    gClientUpdater = nullptr;
}

mpUPDATE_STATS* mpCLIENT_UPDATER::GetCurrentStats() { return gClientUpdaterSink; }

mpCLIENT_UPDATE_REC* mpCLIENT_UPDATER::Find(int32_t client)
{
    for (mpCLIENT_UPDATE_REC& record : m_clients)
        if (record.client == client)
            return &record;
    return nullptr;
}

const mpCLIENT_UPDATE_REC* mpCLIENT_UPDATER::FindClient(int32_t client) const
{
    // The cast lets the const lookup share Find, which changes nothing itself.
    return const_cast<mpCLIENT_UPDATER*>(this)->Find(client);
}

int32_t mpCLIENT_UPDATER::AddClient(int32_t client)
{
    // A repeated add ends here, so the entity map hears of a join only when the client was not
    // listed.
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i].client == client)
            return int32_t(i);
    mpCLIENT_UPDATE_REC record;
    record.client = client;
    m_clients.push_back(record);
    m_clientMask |= mpClientBit(client);
    mpENTITY_MAP::Get().OnClientJoined(client);
    return int32_t(m_clients.size()) - 1;
}

void mpCLIENT_UPDATER::RemoveClient(int32_t client)
{
    m_clientMask &= ~mpClientBit(client);
    const auto listed = std::find_if(m_clients.begin(), m_clients.end(),
                                     [&](const mpCLIENT_UPDATE_REC& record) { return record.client == client; });
    if (listed == m_clients.end())
        return;
    // The record goes before the entity map is told, so a lookup made during OnClientLeft no
    // longer finds the client.
    m_clients.erase(listed);
    mpENTITY_MAP& world = mpENTITY_MAP::Get();
    if (world.IsSyncActive())
        world.OnClientLeft(client);
}

void mpCLIENT_UPDATER::StartSession(int32_t hostClient, int32_t localClient, uint64_t joinMask)
{
    m_clients.clear();
    m_attached = true;
    mpENTITY_MAP::Get().Start(hostClient, localClient, joinMask);
    // The local client takes part even when joinMask leaves it out: joining clients 1 and 2 with
    // local client 0 give records for 0, 1 and 2, in that order.
    m_clientMask = joinMask | mpClientBit(localClient);
    for (int32_t c = 0; c < 64; ++c)
        if (m_clientMask & mpClientBit(c)) {
            mpCLIENT_UPDATE_REC record;
            record.client = c;
            m_clients.push_back(record);
        }
}

void mpCLIENT_UPDATER::StartLocal()
{
    StartSession(0, 0, mpClientBit(0));
    mpENTITY_MAP::Get().SetClientValue(0, -1);
}

void mpCLIENT_UPDATER::Detach()
{
    // The flag guards Stop, so a Detach without a started world, or a second one, leaves the
    // entity map alone.
    if (m_attached)
        mpENTITY_MAP::Get().Stop();
    m_attached = false;
    m_clients.clear();
    m_clientMask = 0;
}

void mpCLIENT_UPDATER::SetClientViewpoint(const m3dV& point, int32_t client)
{
    if (mpCLIENT_UPDATE_REC* record = Find(client))
        record->viewpoint = point;
}

void mpCLIENT_UPDATER::SetViewpoint(int32_t client)
{
    const mpCLIENT_UPDATE_REC* record = Find(client);
    // The marker coordinates of an unset viewpoint never reach the hook. The client becomes
    // current below even when it has no record or viewpoint.
    if (record && ClientUpdaterHasViewpoint(record->viewpoint) && m_hooks.setViewpoint)
        m_hooks.setViewpoint(record->viewpoint);
    m_currentClient = client;
}

uint32_t mpCLIENT_UPDATER::SendUpdates(int32_t client, uint32_t budgetBytes)
{
    return Serve(client, budgetBytes, dsGetTimeMs(), false);
}

// The caller's time also replaces the scheduler's clock for the pass, whereas the overload above
// uses its time reading just for the byte window.
uint32_t mpCLIENT_UPDATER::SendUpdates(int32_t client, uint32_t budgetBytes, uint32_t nowMs)
{
    return Serve(client, budgetBytes, nowMs, true);
}

uint32_t mpCLIENT_UPDATER::Serve(int32_t client, uint32_t budgetBytes, uint32_t nowMs, bool fixedClock)
{
    const mpENTITY_MAP& world = mpENTITY_MAP::Get();
    if (!(world.GetSyncFlags() & mpENTITY_MAP::kSyncJoined) || !(world.GetJoinedClientMask() & mpClientBit(client)))
        return 0;
    // Joining is decided by the entity map's mask, so a joined client may have no record yet. It
    // gets one here to hold its viewpoint and byte window.
    if (!Find(client)) {
        mpCLIENT_UPDATE_REC record;
        record.client = client;
        m_clients.push_back(record);
    }
    m_stats.budgetAtStart = m_stats.budgetNow = budgetBytes;
    m_stats.recording = false;
    gClientUpdaterSink = &m_stats;
    SetViewpoint(client);

    // The dispatcher keeps a running total, so the cost of this pass is the difference between
    // this reading and the one taken after it.
    const uint64_t sentBefore = mpDISPATCHER::Instance().GetSentBytes();
    mpUPDATE_SCHEDULER& scheduler = mpUPDATE_SCHEDULER::Instance();
    if (fixedClock)
        scheduler.FixClock(true, nowMs);
    mpUPDATE_PASS_RESULT pass;
    {
        // What the pass writes goes to this client only: its strings may
        // take the client's dynamic ids.
        const mpSTR_SYNC* strings = mpMACHINE::GetCurrent().GetStrSync();
        // Without a string sync the scope gets a null session. The enclosing block ends the scope
        // as soon as the pass returns, before any later code runs.
        const mpSTR_SYNC_PEER_SCOPE peer(mpSTR_SYNC_ROLE::WRITE_FOR, client, strings ? strings->GetSession() : nullptr);
        pass = mpUpdateClientPass(client, budgetBytes);
    }
    scheduler.FixClock(false);
    if (client == 1 && pass.queued > 0 && world.IsHost()) {
        // One line per process: the first pass that had something for the
        // first joining client.
        static bool reported = false;
        if (!reported) {
            reported = true;
            char line[112];
            std::snprintf(line, sizeof line, "mp: first update pass for client 1: %u queued, %u sent, %u bytes left\n",
                          pass.queued, pass.sent, pass.bytesLeft);
            osDebugPrint(line);
        }
    }
    const uint64_t spent64 = mpDISPATCHER::Instance().GetSentBytes() - sentBefore;
    // Capped so that the subtraction below cannot wrap: with a budget of 400 and 430 bytes
    // counted, spent is 400 and budgetNow becomes 0.
    const uint32_t spent = uint32_t(std::min<uint64_t>(spent64, budgetBytes));
    m_stats.budgetNow = budgetBytes - spent;

    // The nodes may have removed clients: the record is looked up again.
    if (mpCLIENT_UPDATE_REC* record = Find(client)) {
        record->bytesInWindow += int32_t(spent);
        // Unsigned subtraction keeps the age right when the millisecond clock wraps: a start of
        // 4294967000 and a time of 3000 give 3296, which restarts the window. An age of exactly
        // 3000 does not.
        if (int32_t(nowMs - record->windowStart) > int32_t(mpUPDATE_WINDOW_MS)) {
            record->bytesInWindow = 0;
            record->windowStart = nowMs;
        }
    }
    gClientUpdaterSink = nullptr;
    m_currentClient = -1;
    return spent;
}

void mpCLIENT_UPDATER::OnWorldReady(bool ready)
{
    if (m_hooks.setWorldReady)
        m_hooks.setWorldReady(ready);
}

void mpCLIENT_UPDATER::MarkWorldSynchronised(int32_t client)
{
    if (mpCLIENT_UPDATE_REC* record = Find(client))
        record->worldSynchronised = true;
}
