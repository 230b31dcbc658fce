/*
 * Resolves melee attacks by choosing where a strike lands and handing it to the base attack's
 * Dispatch. The plain kind strikes at its own origin, while the cone kind gathers instances near
 * the attacker, scores those inside a cone, and checks that the way ahead is open. Both work on a
 * copy of the shot context, moved to the shooter's ROOT object when an offset was configured, so
 * the caller's context is not altered.
 */
#include "engine/attack/atk_melee.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dmg_damage.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// Degrees in one radian (180 / pi): the cone angle is configured in degrees, while sin and acos
// work in radians.
constexpr float kDegrees = 57.295776f;
// Sizes the three parallel arrays in atkMELEE::Dispatch and limits the gather, so further
// instances are not considered.
constexpr int32_t kMaxCandidates = 99;
constexpr float kLineRadius = 0.1f;
// Far above the score of about 1 that a live target at the cone's edge can reach, so a dying or
// dead target is picked only when no live one qualifies.
constexpr float kDownPenalty = 2000000.0f;
// What the cone search and its nearest-surface test see.
constexpr uint32_t kSearchGroups = 0xC58E;
constexpr uint64_t kSearchTypes = cdtTYPE_MASK_ALL;
// The line test's query flags.
constexpr uint32_t kLineQueryFlags = 2;
const char kShieldName[] = "sfx_gravity_armor_shield";

// The line from the apex to a target is blocked by the static world and by
// the instances named here, nothing else.
class cdtINCL_INST_FILTER final : public cdtFILTER {
public:
    cdtINCL_INST_FILTER(objINSTANCE* attacker, const dsVECTOR<dsSTRING>& names)
        : cdtFILTER(kLineQueryFlags, 0, kSearchTypes, attacker), m_names(names)
    {
    }
    bool AcceptInstance(objINSTANCE* instance) override
    {
        if (!AcceptInstanceBase(instance))
            return false;
        const char* name = instance->GetName().CStr();
        return std::any_of(m_names.begin(), m_names.end(),
                           [name](const dsSTRING& listed) { return std::strcmp(listed.CStr(), name) == 0; });
    }

private:
    // Held by reference: the list must outlive the filter, which is why the filter is made on the
    // stack for one query.
    const dsVECTOR<dsSTRING>& m_names;
};

m3dV MeleeRow(const m3dMATR& m, int r) { return m3dV{m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The candidate's health property's state: whether it has one, and whether
// it refuses health changes (dying or dead).
void ReadHealth(objINSTANCE* instance, atkMELEE::CANDIDATE& candidate)
{
    entENTITY* entity = instance->GetEntity();
    const dmgRECEIVER* health =
        entity ? dynamic_cast<const dmgRECEIVER*>(propFindFireable(entity->GetContainer())) : nullptr;
    candidate.hasHealth = health != nullptr;
    candidate.healthDown = health && (health->GetHealthState() & (dmgHEALTH_DYING | dmgHEALTH_DEAD)) != 0;
}

}   // namespace

void atkMELEE_BASE::ReadParams(const psSECTION& section)
{
    atkDESC::ReadParams(section);
    if (!section.IsNull() && section.HasKey("orgShootRoot") && section.GetVector("orgShootRoot", orgShootRoot))
        hasShootRoot = true;
}

// Leaves the context as it came when no offset was configured, the shooter has no instance, or
// ROOT or its matrix is missing.
void atkMELEE_BASE::ApplyShootRoot(atkSHOT_CONTEXT& context) const
{
    objINSTANCE* instance = hasShootRoot ? entInstanceOf(context.shooter) : nullptr;
    m3dOBJECT* root = instance ? instance->FindObject("ROOT") : nullptr;
    m3dMATR world;
    if (!root || !root->GetWorldMatrix(instance, &world))
        return;
    context.direction = MeleeRow(world, 2).NormalizeOrUp();
    // The offset is taken through the unscaled axes.
    m3dV axes[3] = {MeleeRow(world, 0), MeleeRow(world, 1), MeleeRow(world, 2)};
    // Normalizing removes the model's scale, so an offset of (0, 1, 0) is one world unit along
    // ROOT's second axis even on a model scaled by 2.
    for (m3dV& axis : axes)
        axis.NormalizeOrUp();
    context.origin =
        axes[0] * orgShootRoot.x + axes[1] * orgShootRoot.y + axes[2] * orgShootRoot.z + MeleeRow(world, 3);
}

void atkMELEE_BASE::Dispatch(atkSHOT_CONTEXT& context)
{
    atkSHOT_CONTEXT strike = context;
    ApplyShootRoot(strike);
    strike.aimResult.SetPoint(strike.origin);
    atkDESC::Dispatch(strike);
}

void atkMELEE::ReadParams(const psSECTION& section)
{
    atkMELEE_BASE::ReadParams(section);
    if (section.IsNull())
        return;
    section.GetFloat("coneDist", coneDist);
    section.GetFloat("coneAngle", coneAngle);
    section.GetFloat("dirShift", dirShift);
    psARRAY names;
    if (section.ReadArray("inclInstList", names) && !names.IsNull())
        for (int i = 0; i < names.Count(); ++i)
            includedInstanceNames.Push(names.GetString(i, dsSTRING("")));
}

int32_t atkMELEE::PickTarget(const CANDIDATE* candidates, int32_t count) const
{
    int32_t best = -1;
    float bestScore = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const CANDIDATE& candidate = candidates[i];
        if (candidate.angle > coneAngle || !candidate.hasHit)
            continue;
        // A shield in reach wins at once, whatever its score and without needing health.
        if (candidate.isShield)
            return i;
        if (!candidate.hasHealth)
            continue;
        float score = candidate.distance / coneDist * 0.6f + candidate.angle / coneAngle * 0.4f;
        if (candidate.healthDown)
            score += kDownPenalty;
        // The strict comparison keeps the earlier candidate on a tie.
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void atkMELEE::Dispatch(atkSHOT_CONTEXT& context)
{
    atkSHOT_CONTEXT strike = context;
    ApplyShootRoot(strike);
    const m3dV direction = strike.direction;
    // Moving the apex back by dirShift lets the cone already have some width at the strike's
    // origin; distances below are measured from the apex.
    const m3dV apex = strike.origin - direction * dirShift;
    const m3dV reach = apex + direction * coneDist;
    objINSTANCE* attacker = entInstanceOf(strike.shooter);

    cdtFILTER search(0, kSearchGroups, kSearchTypes, attacker);
    const float radius = std::max(coneDist, coneDist * std::sin(coneAngle / kDegrees));
    objINSTANCE* found[kMaxCandidates];
    // A coarse gather around the segment; the angle and closest-point tests below narrow it to the
    // cone.
    const int32_t count = cdtWORLD::CollectOnSegment(apex, reach, radius, &search, found, kMaxCandidates, true, false);
    CANDIDATE candidates[kMaxCandidates];
    cdtRESULT hits[kMaxCandidates];
    int32_t gathered = 0;
    for (int32_t i = 0; i < count; ++i) {
        objINSTANCE* instance = found[i];
        CANDIDATE& candidate = candidates[gathered];
        candidate = CANDIDATE{};
        m3dV centre;
        instance->GetCenter(centre);
        const m3dV toCentre = centre - apex;
        const float length = toCentre.Length();
        // A centre exactly on the apex has no direction and counts as straight ahead, which also
        // avoids dividing by zero.
        const float cosine =
            length > 0.0f ? (toCentre.x * direction.x + toCentre.y * direction.y + toCentre.z * direction.z) / length
                          : 1.0f;
        // Rounding can push the cosine slightly past 1, where acos would return NaN. The angle is
        // that of the centre, not of the nearest surface.
        candidate.angle = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * kDegrees;
        if (candidate.angle <= coneAngle) {
            candidate.hasHit = instance->ClosestPointInSphere(apex, coneDist, &search, &hits[gathered]);
            candidate.distance = (hits[gathered].point - apex).Length();
            candidate.isShield = std::strcmp(instance->GetName().CStr(), kShieldName) == 0;
            ReadHealth(instance, candidate);
        }
        // Candidates outside the cone keep their slot too; PickTarget skips them by angle, and
        // candidates and hits stay matched by index.
        ++gathered;
        // The shield stops the search: nothing after it is asked.
        if (candidate.hasHit && candidate.isShield)
            break;
    }
    const int32_t best = PickTarget(candidates, gathered);

    cdtINCL_INST_FILTER line(attacker, includedInstanceNames);
    cdtSWEEP_RESULT blocked;
    if (best >= 0) {
        // The cast runs along the strike direction, not toward the target, for the target's
        // distance: with a target 1.2 away, a wall 1 unit ahead cancels the whole strike.
        if (cdtWORLD::CastSphere(apex, apex + direction * candidates[best].distance, kLineRadius, &line, &blocked))
            return;
        strike.aimResult = hits[best];
    } else {
        // With no target the strike lands on the static world or a listed instance ahead, and does
        // nothing in open air.
        if (!cdtWORLD::CastSphere(apex, reach, kLineRadius, &line, &blocked))
            return;
        strike.aimResult = blocked;
    }
    atkDESC::Dispatch(strike);
}
