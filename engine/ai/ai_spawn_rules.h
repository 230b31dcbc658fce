// The spawning rules of an AI spawn domain ("dom_ai"), apart from the actor:
// when it may spawn, how many, which class, at which point, and under what
// name. The domain actor feeds them its parameters, frame time, alive count
// and deaths, and creates the entities they ask for.
//
// May spawn, in order: active, not suspended, not completed; below the
// spawn count limit (when set); both waits passed (the wait after a death
// less 1e-6); a usable point; then, with an alive limit, fewer alive than
// the limit and either a refill threshold below 2, refill mode, or at most
// limit - threshold alive (which turns refill mode on).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_spawn_cache.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mpgame/dom_spawn.h"

struct m3dRAND;

// The characters an instance name holds in the entity's instance parameters.
inline constexpr int32_t gsAI_SPAWN_NAME_MAX = 63;

struct gsAI_SPAWN_PARAMS {
    int32_t classCount = 0;
    int32_t spawnMax = 0;        // "nSpawn"; 0 or less: unlimited
    int32_t spawnFirst = 1;      // "nSpawnFirst"
    int32_t killComplete = 0;    // "nKillComplete"; 0 or less: never completes
    int32_t killSpawn = 0;       // "nKillSpawn", the refill threshold
    int32_t sameDom = 0;         // "nSameDom", the alive limit; 0 or less: none
    uint8_t ignorePlayers = 0;   // "isIgnorePlayers"
    uint8_t fullRandom = 0;      // "isFullRandom"
    float delayMin = 0.5f;       // "spawnDelay"
    float delayMax = 0.5f;
};

class gsAI_SPAWN_RULES {
public:
    // Takes the parameters: the class picker for their class count, the
    // refill threshold lowered to the alive limit when larger.
    void Activate(const gsAI_SPAWN_PARAMS& params);
    // Spawned count 0, not completed, refill mode off.
    void Reset();
    // Both timers grow by the frame time.
    void Advance(float dt);
    // The conditions above; may turn refill mode on.
    bool MaySpawn(int32_t alive, int32_t usablePoints);
    // Draws the next wait and gives how many to spawn now (the first batch,
    // then 1).
    int32_t BeginSpawn(m3dRAND& random);
    // One unit spawned: the count grows, the time since the last spawn is 0.
    void Spawned();
    // After a spawn: refill mode off once the alive limit is reached.
    void EndSpawn(int32_t alive);
    // A unit of this domain died; true when that completed the domain.
    bool Killed(m3dRAND& random);
    // The class to spawn next: never the previous one with three or more
    // classes, alternating with two, always the one with one; -1 none.
    int32_t PickClass(m3dRAND& random);

    const gsAI_SPAWN_PARAMS& Params() const { return m_params; }
    int32_t SpawnedCount() const { return m_spawned; }
    int32_t KillCount() const { return m_kills; }
    bool IsCompleted() const { return m_completed != 0; }
    bool IsRefilling() const { return m_refill != 0; }
    void SetActive(bool on) { m_active = on ? 1 : 0; }
    bool IsActive() const { return m_active != 0; }
    void SetSuspended(int32_t count) { m_suspend = count; }

private:
    gsAI_SPAWN_PARAMS m_params;
    int32_t m_spawned = 0;
    int32_t m_kills = 0;
    int32_t m_suspend = 0;
    int32_t m_class = -1;
    float m_sinceSpawn = 0.0f;
    float m_sinceDeath = 0.0f;
    float m_waitSpawn = 0.0f;
    float m_waitDeath = 0.0f;
    uint8_t m_active = 0;
    uint8_t m_completed = 0;
    uint8_t m_refill = 0;
    uint8_t m_first = 1;
};

// What the point choice weighs: the AI units' and the players' positions.
struct gsAI_SPAWN_CROWD {
    const m3dV* units = nullptr;
    int32_t unitCount = 0;
    const m3dV* players = nullptr;
    int32_t playerCount = 0;
};

// The point with the smallest weight: a tie-break in [0, 1e-6), or with full
// random placement a random [0, 100]; otherwise 1 / (d² + 0.1) for each unit
// and, unless players are ignored, 5 / (d² + 0.1) for each player, with the
// vertical difference doubled. With areas whose number differs from the
// usable points, each point's area weight (the area's counter) is added.
// Points of disabled areas are skipped. -1 without a point.
int32_t gsChooseSpawnPoint(const dsVECTOR<gsSPAWN_POINT>& points, const dsVECTOR<gsSPAWN_AREA>& areas,
                           int32_t usablePoints, const gsAI_SPAWN_CROWD& crowd, const gsAI_SPAWN_PARAMS& params,
                           m3dRAND& random);

// The facing of a unit spawned at the point: towards the nearest player
// (the crowd's players), else the default forward (0, 0, 1), made
// perpendicular to the up vector and of unit length; when it lies along
// the up vector, the default axes (0, 0, 1), then (1, 0, 0), made
// perpendicular instead.
m3dV gsAiSpawnFacing(const m3dV& at, const m3dV& up, const gsAI_SPAWN_CROWD& crowd);

// The sum of the point counts of the enabled areas; all points without areas.
int32_t gsUsableSpawnPoints(const dsVECTOR<gsSPAWN_POINT>& points, const dsVECTOR<gsSPAWN_AREA>& areas);

// "%s__%s_spwn_%d" with the program-wide counter, which steps once a name.
dsSTRING gsNextAiSpawnName(const char* domain, const char* className);
// Restarts the counter at 0 (a new game, and tests).
void gsResetAiSpawnNames();
