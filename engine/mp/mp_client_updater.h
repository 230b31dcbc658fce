// mpCLIENT_UPDATER: the client update driver, one per process, made at
// start-up (mpCLIENT_UPDATER::Create) and reached through Get.
//
// It knows the clients taking part (a list of mpCLIENT_UPDATE_REC and a
// 64-bit mask) and each client's viewpoint, starts the world
// synchronisation of the current machine's network manager (StartSession,
// or StartLocal for a game without session: Start(0, 0, {client 0})), and,
// each time the session builds a client's outgoing datagram, fills the room
// left with the update scheduler's per-client pass (mpUpdateClientPass,
// mp/mp_update_scheduler.h): nothing is sent while 50 bytes or less remain.
// The pass runs in a string write scope for that client (mp/mp_str_sync.h),
// so the strings its objects write may go as the client's dynamic ids.
// With TVX_DEBUG_OUTPUT the host prints once, for the first pass that had
// something queued for client 1, "mp: first update pass for client 1: Q
// queued, S sent, B bytes left". The
// bytes spent per client add up in a 3,000 ms window; once more than
// 3,000 ms have passed since its start the window restarts at that moment
// and the bytes just added go with the old window.
//
// The visibility viewpoint and the communication manager's world-ready
// byte live above this library: they are reached through hooks their
// owners install (SetHooks).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_vector.h"

// The viewpoint a client record has before one was set.
inline constexpr float mpNO_VIEWPOINT = 888.888f;
inline constexpr uint32_t mpUPDATE_WINDOW_MS = 3000;

struct mpCLIENT_UPDATE_REC {
    int32_t client = -1;
    m3dV viewpoint{mpNO_VIEWPOINT, mpNO_VIEWPOINT, mpNO_VIEWPOINT};
    int32_t bytesInWindow = 0;
    uint32_t windowStart = 0;
    // The client confirmed this machine's world stream.
    bool worldSynchronised = false;
};

// The statistics sink installed around every update: records the last
// packet when recording is on (the debug switch
// "statistics/multiplayer/updates"), nothing otherwise.
class mpUPDATE_STATS {
public:
    virtual ~mpUPDATE_STATS() = default;
    uint32_t budgetAtStart = 0;
    uint32_t budgetNow = 0;
    bool recording = false;
    // Keeps a copy of the bytes (the last packet recorded).
    virtual void Record(const uint8_t* bytes, uint32_t size);
    const std::vector<uint8_t>& GetLastPacket() const { return m_last; }

private:
    std::vector<uint8_t> m_last;
};

// Whether the record's viewpoint was set.
inline bool mpClientHasViewpoint(const mpCLIENT_UPDATE_REC& record)
{
    return !(record.viewpoint.x == mpNO_VIEWPOINT && record.viewpoint.y == mpNO_VIEWPOINT &&
             record.viewpoint.z == mpNO_VIEWPOINT);
}

struct mpCLIENT_UPDATER_HOOKS {
    // The visibility system's viewpoint for the tests that follow.
    void (*setViewpoint)(const m3dV& point) = nullptr;
    // The attached session's and its link's world-ready byte.
    void (*setWorldReady)(bool ready) = nullptr;
};

class mpCLIENT_UPDATER {
public:
    // Makes the process's updater once; later calls answer the same one.
    static mpCLIENT_UPDATER& Create();
    // The updater; null before Create.
    static mpCLIENT_UPDATER* Get();
    static void Destroy();

    // Lists the client (its position when listed already) and gives the
    // network manager the client.
    int32_t AddClient(int32_t client);
    // Unlists the client and clears its mask bit (only the bit for a
    // client not listed); the running manager forgets it.
    void RemoveClient(int32_t client);
    // The session's world starts: the manager's Start with its host and
    // local client and the clients to synchronise, which become the
    // client mask.
    void StartSession(int32_t hostClient, int32_t localClient, uint64_t joinMask);
    // A game without session: Start(0, 0, {client 0}).
    void StartLocal();
    // The session went: the world stops when it was started.
    void Detach();
    bool IsAttached() const { return m_attached; }

    // Stores the client's viewpoint when it is listed.
    void SetClientViewpoint(const m3dV& point, int32_t client);
    // Hands the client's viewpoint (unless never set) to the visibility
    // system and makes the client current.
    void SetViewpoint(int32_t client);
    // Fills the room left in client's datagram: `budgetBytes` is what the
    // session has left. Answers the bytes spent (0 when the world is not
    // joined or the client is not in the manager's joined clients).
    uint32_t SendUpdates(int32_t client, uint32_t budgetBytes, uint32_t nowMs);
    uint32_t SendUpdates(int32_t client, uint32_t budgetBytes);

    // The manager's readiness (false when the world begins: the link's
    // rate starts again) and each client's confirmation.
    void OnWorldReady(bool ready);
    void MarkWorldSynchronised(int32_t client);

    uint64_t GetClientMask() const { return m_clientMask; }
    // The client's record; null when not listed.
    const mpCLIENT_UPDATE_REC* FindClient(int32_t client) const;
    int32_t GetCurrentClient() const { return m_currentClient; }
    mpUPDATE_STATS& GetStats() { return m_stats; }
    // The sink installed during an update; null outside one.
    static mpUPDATE_STATS* GetCurrentStats();
    void SetHooks(const mpCLIENT_UPDATER_HOOKS& hooks) { m_hooks = hooks; }

private:
    mpCLIENT_UPDATE_REC* Find(int32_t client);
    // nowMs stands for every clock read of the pass when fixedClock.
    uint32_t Serve(int32_t client, uint32_t budgetBytes, uint32_t nowMs, bool fixedClock);
    std::vector<mpCLIENT_UPDATE_REC> m_clients;
    mpUPDATE_STATS m_stats;
    mpCLIENT_UPDATER_HOOKS m_hooks;
    uint64_t m_clientMask = 0;
    int32_t m_currentClient = -1;
    bool m_attached = false;
};
