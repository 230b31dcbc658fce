/*
 * Measures a wave once when it starts, then sweeps a front through the result frame by frame. Init
 * fixes m_origin, m_axis and m_up, and only then can CollectVictims use them to set m_reach and
 * fill m_victims. Update moves m_front towards m_reach and passes the victims it has overtaken to
 * TryHit, erasing those that took damage. Strength is worked out at the moment of the hit, from
 * where the victim stands then.
 */
#include "game/fx/sfx_shockwave_hg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_type.h"
#include "engine/fx/sfx_registration.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "game/fx/dro_fx_registration.h"

dsCLASS_MASK droSFX_SHOCKWAVE::s_classMask;

namespace {

// The reach ray: level geometry and solid objects, not characters, their
// weapons or debris; instances with flag bit 18 (see-through to waves) are
// passed.
constexpr uint32_t kShockwaveReachGroups = 0xFFFF9677u;
constexpr uint32_t kShockwaveSeeThrough = 1u << 18;
// Below this a victim is not hit yet.
constexpr float kShockwaveLeastStrength = 1e-6f;

class SHOCKWAVE_REACH_FILTER : public cdtFILTER {
public:
    SHOCKWAVE_REACH_FILTER() : cdtFILTER(CDTQ_STRICT_HIDDEN, kShockwaveReachGroups, cdtTYPE_MASK_ALL) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance && !(instance->GetFlags() & kShockwaveSeeThrough) && cdtFILTER::AcceptInstance(instance);
    }
};

// The victims: instances whose entity takes damage.
class SHOCKWAVE_VICTIM_FILTER : public cdtFILTER {
public:
    SHOCKWAVE_VICTIM_FILTER() : cdtFILTER(CDTQ_STRICT_HIDDEN, ~0u, cdtTYPE_MASK_ALL) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance && dmgHasReceiver(instance->GetEntity()) && cdtFILTER::AcceptInstance(instance);
    }
};

// Row 0 is read as right, 1 as up and 2 as forward; a scaled matrix gives rows that are not unit
// length.
m3dV ShockwaveRow(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The finite test is there for infinity, which would pass the comparison; NaN fails either way.
bool ShockwaveFinitePositive(float value) { return std::isfinite(value) && value > 0.0f; }

// Null counts as dead, so a weak reference whose actor is gone and an actor flagged dead take the
// same path.
bool ShockwaveActorDead(const iaIACTOR* actor) { return !actor || (actor->GetFlags() & iaFLAG_DEAD); }

}   // namespace

// --- droSFX_SHOCKWAVE_DESC -------------------------------------------------------------

bool droSFX_SHOCKWAVE_DESC::IsUsable() const
{
    // TryHit divides by cylinderRad and radMaxSpread, so neither may be zero.
    return ShockwaveFinitePositive(velSpread) && ShockwaveFinitePositive(cylinderRad) &&
           ShockwaveFinitePositive(radMaxSpread);
}

float droSFX_SHOCKWAVE_DESC::Attenuation(float x) const
{
    // x is a share of radMaxSpread, not of the measured reach: 5 m along with radMaxSpread 10
    // gives 0.5 even if a wall stops the wave at 6 m.
    return distAttenuation ? distAttenuation->Evaluate(x) : 1.0f;
}

bool droSFX_SHOCKWAVE_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    section.GetFloat("velSpread", velSpread);
    section.GetFloat("radMaxSpread", radMaxSpread);
    section.GetFloat("cylinderRad", cylinderRad);
    section.GetFloat("damageAmountMax", damageAmountMax);
    section.GetFloat("damageAmountMin", damageAmountMin);
    section.GetFloat("impulseAmountMax", impulseAmountMax);
    section.GetFloat("impulseAmountMin", impulseAmountMin);
    dmgTypeName = section.GetStringDef("dmgTypeName", dmgTypeName);
    section.GetSpline("dist_attenuation_spline", distAttenuation);
    // Bad sizes do not fail the read; CollectVictims and Update test IsUsable again and do
    // nothing.
    if (!IsUsable())
        std::fprintf(stderr,
                     "sfx_shockwave_hg: %s: velSpread %g, cylinderRad %g and radMaxSpread %g must be above 0; its "
                     "waves hit nothing\n",
                     context ? context : "?", double(velSpread), double(cylinderRad), double(radMaxSpread));
    return true;
}

// --- droSFX_SHOCKWAVE ------------------------------------------------------------------

const droSFX_SHOCKWAVE_DESC& droSFX_SHOCKWAVE::Keys() const
{
    // Stands in when the description is missing or of another class, so callers need no null
    // check.
    static const droSFX_SHOCKWAVE_DESC defaults;
    const auto* keys = dynamic_cast<const droSFX_SHOCKWAVE_DESC*>(GetDesc());
    return keys ? *keys : defaults;
}

// The holder's matrix supplies all three axes first; a camera or a look point then replaces
// forward and right, while up stays the holder's. m_origin must be set before the call, because
// the look direction is taken from it.
bool droSFX_SHOCKWAVE::ViewAxes(iaIACTOR* holder, m3dV& forward, m3dV& up, m3dV& right) const
{
    auto* body = dynamic_cast<entENTITY*>(holder);
    objINSTANCE* instance = body ? body->GetInstance() : nullptr;
    m3dMATR matrix;
    matrix.SetIdentity();
    if (instance)
        instance->GetScaledMatrix(matrix);
    right = ShockwaveRow(matrix, 0);
    up = ShockwaveRow(matrix, 1);
    forward = ShockwaveRow(matrix, 2);
    const int32_t player = sysGetLocalPlayerIndex(holder);
    const m3dCAMERA* camera = player >= 0 ? gsGetCamera(player) : nullptr;
    if (camera) {
        // The camera's direction flattened against the holder's up.
        right = m3dV::Cross(camera->GetDirection(), up);
        // Crossing twice removes the part along up: with up (0, 1, 0) and direction (0.6, -0.8,
        // 0), right is (0, 0, 0.6) and forward (0.6, 0, 0), brought to unit length at the end.
        forward = m3dV::Cross(up, right);
    } else if (const auto* unit = dynamic_cast<const aiUNIT*>(holder)) {
        const m3dV look = unit->GetLookPoint() - m_origin;
        // A look point within a millionth of a metre of the origin gives no direction, so the
        // holder's own rows stay.
        if (look.LengthSq() > 1e-12f) {
            forward = look;
            forward.Normalize();
            right = m3dV::Cross(forward, up);
            forward = m3dV::Cross(up, right);
        }
    }
    // Looking straight along up leaves right and forward with no length, which ends here as false.
    return up.Normalize() && forward.Normalize() && right.Normalize();
}

bool droSFX_SHOCKWAVE::Init(intptr_t data)
{
    // The cast adjusts no pointer, so the caller must have converted to iaIACTOR* before making
    // the integer.
    auto* weaponEntity = reinterpret_cast<iaIACTOR*>(data);
    wpnWEAPON* weapon = weaponEntity ? wpnFindWeapon(weaponEntity) : nullptr;
    if (!weapon) {
        std::fprintf(stderr, "sfx_shockwave_hg: not spawned by a weapon; the wave does not start\n");
        return false;
    }
    // A weapon nobody holds (a gun placed in the level) aims the wave itself.
    iaIACTOR* holder = weapon->GetHolder() ? weapon->GetHolder() : weaponEntity;
    m_holder.Set(holder);
    objINSTANCE* instance = GetInstance();
    if (instance)
        instance->GetPos(m_origin);

    m3dV forward;
    m3dV up;
    m3dV right;
    // Without a direction the wave still starts, but m_reach stays 0 and Update never moves the
    // front.
    if (holder && ViewAxes(holder, forward, up, right)) {
        if (instance) {
            // The wave faces the way it runs; its scale stays its own.
            const m3dV x = right * -1.0f;
            const m3dV z = forward * -1.0f;
            m3dMATR turned;
            turned.SetIdentity();
            turned.SetAxes(m_origin, &x, &up, &z);
            instance->SetMatrix(turned);
        }
        // Kept for the wave's whole life: a holder who turns later does not steer it.
        m_axis = forward;
        m_up = up;
        CollectVictims();
    }
    return entENTITY::Init(data);
}

// m_front is not reset, and the list is built from nothing, so a further call can list entities
// that were already hit.
int32_t droSFX_SHOCKWAVE::CollectVictims()
{
    m_victims.Clear();
    const droSFX_SHOCKWAVE_DESC& keys = Keys();
    if (!keys.IsUsable())
        return 0;
    // Raised by the radius so that the cylinder rests on the origin's level: radius 2 covers
    // heights 0 to 4 along m_up.
    const m3dV start = m_origin + m_up * keys.cylinderRad;
    SHOCKWAVE_REACH_FILTER reachFilter;
    cdtRESULT hit;
    // The full distance stands when the ray meets nothing. The ray has to come before the
    // collection, which runs only as far as m_reach.
    m_reach = keys.radMaxSpread;
    if (cdtWORLD::CastRay(start, m_axis, keys.radMaxSpread, &reachFilter, &hit) && hit.IsHit())
        m_reach = std::clamp(hit.GetDist(), 0.0f, keys.radMaxSpread);

    SHOCKWAVE_VICTIM_FILTER victimFilter;
    objINSTANCE* found[droSHOCKWAVE_MAX_VICTIMS] = {};
    const int32_t count = cdtWORLD::CollectOnSegment(start, start + m_axis * m_reach, keys.cylinderRad, &victimFilter,
                                                     found, droSHOCKWAVE_MAX_VICTIMS, true, false);
    const iaIACTOR* holder = m_holder.Get();
    for (int32_t i = 0; i < count && i < droSHOCKWAVE_MAX_VICTIMS; ++i) {
        entENTITY* entity = found[i] ? found[i]->GetEntity() : nullptr;
        if (!entity || entity == holder || entity == this)
            continue;
        m3dV position;
        found[i]->GetPos(position);
        // Behind the origin plane, or past where the front stops: never hit.
        const float along = m3dV::Dot(position - m_origin, m_axis);
        // An object can touch the cylinder while its position lies outside: with a reach of 6, one
        // positioned at 7 is left out.
        if (along < 0.0f || along > m_reach)
            continue;
        // Several instances may belong to one entity; listing it once keeps it from being hit once
        // per instance.
        bool listed = false;
        for (int32_t k = 0; k < m_victims.Count() && !listed; ++k)
            listed = m_victims[k].Get() == entity;
        if (!listed)
            m_victims.Push(dsWEAK_REF<entENTITY>(entity));
    }
    return m_victims.Count();
}

bool droSFX_SHOCKWAVE::TryHit(const droSFX_SHOCKWAVE_DESC& keys, entENTITY& victim)
{
    objINSTANCE* instance = victim.GetInstance();
    // No name: the registry's default type.
    const dmgTYPE* type =
        keys.dmgTypeName.IsEmpty() ? dmgDAMAGE().type : dmgREGISTRY::Get().FindType(keys.dmgTypeName.CStr());
    dmgRECEIVER* receiver = dmgFindReceiver(&victim);
    if (!instance || !type || !receiver)
        return false;
    // Read anew on each try, so a victim that moves closer to the axis can gain strength later.
    m3dV position;
    instance->GetPos(position);
    const float along = m3dV::Dot(position - m_origin, m_axis);
    const float off = (position - (m_origin + m_axis * along)).Length();
    // With radius 2, 0.5 m off the axis and no spline, strength is 1 - 0.25 = 0.75; the default
    // amounts then give damage 375 and impulse 150.
    const float strength =
        std::clamp(1.0f - off / keys.cylinderRad, 0.0f, 1.0f) * keys.Attenuation(along / keys.radMaxSpread);
    // Written as a negation so that a NaN strength is refused too.
    if (!(strength >= kShockwaveLeastStrength))
        return false;
    // A spline may rise above 1; the cap keeps damage and impulse from passing their Max values.
    const float share = std::min(strength, 1.0f);
    dspPARAMS params;
    params.Set(position, instance, nullptr);
    params.shooter.Set(dynamic_cast<entENTITY*>(m_holder.Get()));
    params.sender.Set(this);
    params.origin = m_origin + m_axis * along;
    // A victim exactly at the origin has no direction, so params keeps the one it was built with.
    m3dV direction = position - m_origin;
    if (direction.Normalize())
        params.direction = direction;
    params.dmgScale = keys.cylinderRad;
    dmgDAMAGE damage(type, keys.damageAmountMin + (keys.damageAmountMax - keys.damageAmountMin) * share, params);
    damage.impulse = keys.impulseAmountMin + (keys.impulseAmountMax - keys.impulseAmountMin) * share;
    receiver->TakeDamage(damage);
    return true;
}

void droSFX_SHOCKWAVE::Update()
{
    entENTITY::Update();
    const droSFX_SHOCKWAVE_DESC& keys = Keys();
    // Tested before the front moves, so the frame that brings it to m_reach still hits victims;
    // later frames do not.
    if (!keys.IsUsable() || ShockwaveActorDead(m_holder.Get()) || m_front >= m_reach)
        return;
    // At velSpread 2 a frame of 0.05 s adds 0.1 m.
    m_front = std::min(m_front + keys.velSpread * gsFRAME_STATE::GetFrameTime(), m_reach);
    // The index advances only when nothing is erased, since Erase puts another entry at i.
    for (int32_t i = 0; i < m_victims.Count();) {
        entENTITY* victim = m_victims[i].Get();
        // A victim removed (or waiting to be destroyed) is dropped.
        bool drop = ShockwaveActorDead(victim);
        if (!drop) {
            m3dV position{0.0f, 0.0f, 0.0f};
            // A victim without an instance is measured at the world's zero point, but TryHit
            // refuses it and it stays listed.
            if (objINSTANCE* instance = victim->GetInstance())
                instance->GetPos(position);
            if (m3dV::Dot(position - m_origin, m_axis) <= m_front)
                drop = TryHit(keys, *victim);
        }
        if (drop)
            m_victims.Erase(i);
        else
            ++i;
    }
}

bool droRegisterShockwave()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // With no actor brand there is nothing to register with, which counts as success.
    if (!brand)
        return true;
    // The parent classes come first, because "sfx_entity" is named as the parent below.
    if (!entRegisterEntityClasses() || !sfxRegisterEntity())
        return false;
    if (!brand->FindDesc("sfx_entity"))
        return false;
    // A repeated call finds the class and does not register it twice.
    if (!brand->FindDesc(droSFX_SHOCKWAVE_CLASS))
        BrandRegisterKindClass(brand, droSFX_SHOCKWAVE_CLASS, "sfx_entity", &BrandCreateDesc<droSFX_SHOCKWAVE_DESC>,
                               &BrandCopyDesc<droSFX_SHOCKWAVE_DESC>, &iaCreateActorObject<droSFX_SHOCKWAVE>,
                               droSFX_SHOCKWAVE::s_classMask, &entity::ClassMask());
    return brand->FindDesc(droSFX_SHOCKWAVE_CLASS) != nullptr;
}
