/*
 * Splits one shot of a weapon into single shots spread around the aim. Attack turns the ammunition
 * taken into a pellet count, draws one seed, sends both on when syncing is enabled, then expands
 * the same record into directions and calls Fire for each. The count and the seed must be fixed
 * before the broadcast, because both sides build their pellets from them.
 */
#include "engine/world/ws_shotgun.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/attack/atk_desc.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/player/ws_plr_weapon_sync.h"
#include "engine/ps/ps_section.h"
#include "engine/world/ws_shared_registrations.h"

void wsATK_SHOTGUN::ReadParams(const psSECTION& section)
{
    wsATK_PLR::ReadParams(section);
    if (section.IsNull())
        return;
    numStgShots = section.GetIntDef("numStgShots", numStgShots);
    isSyncBuckshot = section.GetBoolDef("isSyncBuckshot", isSyncBuckshot) != 0;
}

float wsATK_SHOTGUN::GetSpreadScale(const atkSHOT_CONTEXT& context)
{
    return std::clamp(wsATK_PLR::GetSpreadScale(context), MIN_SPREAD_FACTOR, MAX_SPREAD_FACTOR);
}

int32_t wsATK_SHOTGUN::CountPellets(float ammo) const
{
    if (numStgShots <= 0)
        return 0;
    // A shot never takes more than its attack's ammunition; without a
    // positive cost (or a readable amount) it is a full shot.
    if (!(shootAmmo > 0.0f) || !std::isfinite(shootAmmo) || !std::isfinite(ammo))
        return numStgShots;
    // With 8 pellets and a cost of 2, ammunition of 1 gives 4 pellets and 0.1 gives ceil(0.4) = 1;
    // zero or negative ammunition gives none.
    const float share = std::clamp(ammo, 0.0f, shootAmmo) / shootAmmo;
    return std::clamp(int32_t(std::ceil(float(numStgShots) * share)), 0, numStgShots);
}

bool wsATK_SHOTGUN::Attack(const atkSHOT_CONTEXT& context)
{
    const int32_t pellets = CountPellets(context.ammo);
    const uint8_t seed = uint8_t(m3dGlobalRand().NextInt() & 0xFF);
    if (isSyncBuckshot) {
        // The other machines see the pellets leave the weapon, not the view.
        atkSHOT_CONTEXT sent = context;
        // The flag is a member, so it is put back before the local cast below, which must follow
        // the attack's own setting.
        const bool noCast = noCastFromCamera;
        noCastFromCamera = true;
        CastFromCamera(sent);
        noCastFromCamera = noCast;
        BroadcastBuckshot(sent, pellets, seed);
    }
    atkSHOT_CONTEXT prepared = context;
    CastFromCamera(prepared);
    MP_BUCKSHOT_REC record;
    record.direction = prepared.direction;
    record.spread = GetSpread(prepared);
    // Clamping before the narrowing to a byte makes a large count stop at MAX_COUNT.
    record.count = uint8_t(std::clamp(pellets, 0, MP_BUCKSHOT_REC::MAX_COUNT));
    record.seed = seed;
    dsVECTOR<m3dV> directions;
    wsBuckshotDirections(record, directions);
    for (int32_t i = 0; i < directions.Count(); ++i) {
        atkSHOT_CONTEXT pellet = prepared;
        pellet.direction = directions[i];
        Fire(pellet);
    }
    return true;
}

bool wsRegisterShotgun()
{
    BRAND* attacks = atkGetAttackRegistry();
    return !attacks || RegisterClassBelow<wsATK_SHOTGUN>("atk_shotgun", "atk_plr", attacks);
}
