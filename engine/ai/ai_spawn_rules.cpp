/*
 * Turns elapsed time, deaths and an alive count into spawn decisions. MaySpawn compares two
 * growing timers with the waits drawn by BeginSpawn and Killed, and may switch refill mode on,
 * which EndSpawn switches off again. For an allowed spawn, BeginSpawn gives the batch size,
 * Spawned is called for a unit made, and EndSpawn closes the batch. The free functions choose
 * point, facing and name from their arguments; the name counter is the one piece of state they
 * share.
 */
#include "engine/ai/ai_spawn_rules.h"

#include <algorithm>

#include "engine/m3d/m3d_rand.h"

namespace {

constexpr float kWaitSlack = 1e-6f;
constexpr float kTieBreak = 1e-6f;
constexpr float kFullRandom = 100.0f;
constexpr float kUnitWeight = 1.0f;
constexpr float kPlayerWeight = 5.0f;
// Keeps the divisor in Crowding above zero: a unit standing on the point adds 1 / 0.1 = 10, a
// player 50.
constexpr float kDistanceBias = 0.1f;
// Squared lengths below this give no direction.
constexpr float kFacingEpsilon = 1e-6f;

int32_t gSpawnNameCounter = 0;

float DrawDelay(const gsAI_SPAWN_PARAMS& params, m3dRAND& random)
{
    return random.NextFloatRange(params.delayMin, params.delayMax);
}

float Crowding(const m3dV& at, const m3dV* where, int32_t count, float weight)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float dx = where[i].x - at.x;
        const float dy = 2.0f * (where[i].y - at.y);
        const float dz = where[i].z - at.z;
        sum += weight / (dx * dx + dy * dy + dz * dz + kDistanceBias);
    }
    return sum;
}

}   // namespace

void gsAI_SPAWN_RULES::Activate(const gsAI_SPAWN_PARAMS& params)
{
    m_params = params;
    // A threshold above the limit would make limit - threshold negative, and no alive count could
    // start a refill. With limit 4, a threshold of 6 becomes 4, so refilling starts at 0 alive.
    if (m_params.sameDom > 0 && m_params.killSpawn > m_params.sameDom)
        m_params.killSpawn = m_params.sameDom;
    // Forgets the previous class, whose index may not exist under the new class count.
    m_class = -1;
    m_active = 1;
}

void gsAI_SPAWN_RULES::Reset()
{
    m_spawned = 0;
    m_completed = 0;
    m_refill = 0;
    // The next BeginSpawn hands out the first batch again.
    m_first = 1;
}

void gsAI_SPAWN_RULES::Advance(float dt)
{
    m_sinceSpawn += dt;
    m_sinceDeath += dt;
}

bool gsAI_SPAWN_RULES::MaySpawn(int32_t alive, int32_t usablePoints)
{
    if (!m_active || m_suspend > 0 || m_completed)
        return false;
    if (m_params.spawnMax > 0 && m_spawned >= m_params.spawnMax)
        return false;
    // Timers and waits all start at 0, so the first spawn is not held back.
    if (m_sinceSpawn < m_waitSpawn || m_sinceDeath < m_waitDeath - kWaitSlack)
        return false;
    if (usablePoints <= 0)
        return false;
    const int32_t limit = m_params.sameDom;
    if (limit <= 0)
        return true;
    if (alive >= limit)
        return false;
    if (m_params.killSpawn < 2 || m_refill)
        return true;
    // With limit 8 and threshold 3, refilling starts at 5 alive or fewer. Refill mode then lets
    // spawns through at 6 and 7 as well, until EndSpawn sees 8.
    if (alive <= limit - m_params.killSpawn) {
        m_refill = 1;
        return true;
    }
    return false;
}

int32_t gsAI_SPAWN_RULES::BeginSpawn(m3dRAND& random)
{
    m_waitSpawn = DrawDelay(m_params, random);
    // A first batch of 0 or less still gives one unit.
    const int32_t count = m_first ? std::max(1, m_params.spawnFirst) : 1;
    m_first = 0;
    return count;
}

void gsAI_SPAWN_RULES::Spawned()
{
    ++m_spawned;
    m_sinceSpawn = 0.0f;
}

void gsAI_SPAWN_RULES::EndSpawn(int32_t alive)
{
    if (m_params.sameDom > 0 && alive >= m_params.sameDom)
        m_refill = 0;
}

bool gsAI_SPAWN_RULES::Killed(m3dRAND& random)
{
    ++m_kills;
    m_sinceDeath = 0.0f;
    m_waitDeath = DrawDelay(m_params, random);
    // The completed mark makes this true for one death only, until Reset clears it.
    if (m_completed || m_params.killComplete <= 0 || m_kills < m_params.killComplete)
        return false;
    m_completed = 1;
    return true;
}

int32_t gsAI_SPAWN_RULES::PickClass(m3dRAND& random)
{
    const int32_t n = m_params.classCount;
    if (n <= 0)
        return -1;
    // The argument of NextIndex serves as the highest index wanted. With four classes and 2 the
    // previous one, draws of 0, 1 and 2 give 3, 0 and 1.
    if (n == 1)
        m_class = 0;
    else if (n == 2)
        m_class = m_class < 0 ? random.NextIndex(1) : 1 - m_class;
    else if (m_class < 0)
        m_class = random.NextIndex(n - 1);
    else
        // One of the other n - 1 classes, each as likely.
        m_class = (m_class + 1 + random.NextIndex(n - 2)) % n;
    return m_class;
}

int32_t gsUsableSpawnPoints(const dsVECTOR<gsSPAWN_POINT>& points, const dsVECTOR<gsSPAWN_AREA>& areas)
{
    if (areas.IsEmpty())
        return points.Count();
    int32_t usable = 0;
    for (const gsSPAWN_AREA& area : areas)
        if (area.flag)
            usable += area.pointCount;
    return usable;
}

int32_t gsChooseSpawnPoint(const dsVECTOR<gsSPAWN_POINT>& points, const dsVECTOR<gsSPAWN_AREA>& areas,
                           int32_t usablePoints, const gsAI_SPAWN_CROWD& crowd, const gsAI_SPAWN_PARAMS& params,
                           m3dRAND& random)
{
    const bool areaWeights = !areas.IsEmpty() && areas.Count() != usablePoints;
    int32_t best = -1;
    float bestWeight = 0.0f;
    for (int32_t i = 0; i < points.Count(); ++i) {
        const gsSPAWN_POINT& point = points[i];
        // A point with an area index out of range belongs to no area: it is not skipped and gets
        // no counter added.
        const bool inArea = point.area >= 0 && point.area < areas.Count();
        if (inArea && !areas[point.area].flag)
            continue;
        float weight;
        if (params.fullRandom) {
            weight = random.NextFloatMax(kFullRandom);
        } else {
            // Too small to outweigh a real difference in crowding, but with nobody around it alone
            // makes the choice random.
            weight = random.NextFloat() * kTieBreak;
            weight += Crowding(point.position, crowd.units, crowd.unitCount, kUnitWeight);
            if (!params.ignorePlayers)
                weight += Crowding(point.position, crowd.players, crowd.playerCount, kPlayerWeight);
        }
        if (areaWeights && inArea)
            weight += float(areas[point.area].counter);
        if (best < 0 || weight < bestWeight) {
            best = i;
            bestWeight = weight;
        }
    }
    return best;
}

m3dV gsAiSpawnFacing(const m3dV& at, const m3dV& up, const gsAI_SPAWN_CROWD& crowd)
{
    m3dV axis = up;
    if (!axis.Normalize())
        axis = {0.0f, 1.0f, 0.0f};
    m3dV facing = {0.0f, 0.0f, 1.0f};
    float nearest = -1.0f;
    for (int32_t i = 0; i < crowd.playerCount; ++i) {
        const m3dV toward = crowd.players[i] - at;
        const float d2 = toward.LengthSq();
        // A player on the spawn point itself gives no direction and is passed over.
        if (d2 > kFacingEpsilon && (nearest < 0.0f || d2 < nearest)) {
            nearest = d2;
            facing = toward;
        }
    }
    const m3dV candidates[3] = {facing, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
    for (const m3dV& candidate : candidates) {
        // Takes away the part along the axis: with up (0, 1, 0), a player at offset (3, 4, 0)
        // leaves (3, 0, 0), so the unit faces (1, 0, 0).
        m3dV flat = candidate - axis * m3dV::Dot(candidate, axis);
        if (flat.LengthSq() > kFacingEpsilon && flat.Normalize())
            return flat;
    }
    return {1.0f, 0.0f, 0.0f};
}

dsSTRING gsNextAiSpawnName(const char* domain, const char* className)
{
    dsSTRING name;
    // For example "cave" and "wolf" give "cave__wolf_spwn_0", then "cave__wolf_spwn_1"; a null
    // name counts as empty text.
    name.Format("%s__%s_spwn_%d", domain ? domain : "", className ? className : "", gSpawnNameCounter);
    ++gSpawnNameCounter;
    return name;
}

void gsResetAiSpawnNames() { gSpawnNameCounter = 0; }
