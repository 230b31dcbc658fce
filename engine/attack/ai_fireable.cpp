/*
 * Decides what a hit does to an AI unit's health and how the unit dies. ApplyDamage drops ignored
 * hits, scales the rest and passes them to the base class, then reports to the statistics and, if
 * the unit survived, to its script, group and perception. OnDamage separately alerts the unit and
 * tells its body. DieFromDamage makes the unit either bleed or die for good, and DieByKind forces
 * a death by routing a killing hit of its own. Once m_ragdoll is set, hits are no longer ignored
 * and bleeding is skipped.
 */
#include "engine/attack/ai_fireable.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/attack/dmg_simple_damage_ref.h"
#include "engine/attack/sps_stat.h"
#include "engine/damage/dmg_type.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"

dsCLASS_MASK aiFIREABLE_DESC::s_classMask;

namespace {

constexpr float kAnonymousLimit = 1000000.0f;
// Scales a hit down to almost nothing without dropping it: 100 becomes 0.0000001 and still runs
// through the base class and the reports.
constexpr float kTinyFactor = 0.000000001f;
constexpr float kRagdollImpulse = 2000000.0f;
constexpr float kKillMargin = 10.0f;
// The shooter's state flag that keeps a team mate's hit.
constexpr uint32_t kShooterForcesHit = 0x4000;

aiWOUND_BODY_HOOK gWoundBodyHook = nullptr;

// Null for a null actor, for one that is no brain and for a dead unit, so callers treat a dead
// shooter like no AI shooter at all.
aiUNIT* LivingUnit(iaIACTOR* actor)
{
    auto* unit = actor && aiIsBrain(actor) ? dynamic_cast<aiUNIT*>(actor) : nullptr;
    return unit && !unit->IsDead() ? unit : nullptr;
}

dsSTRING TypeText(const dmgTYPE* type) { return type ? type->GetName() : dsSTRING(); }

// One row per kind that changes the killing hit or the unit's marks. A kind without a row still
// kills, only unmarked; a mark of 0 adds no bit.
struct KIND_MARK {
    const char* name;
    uint32_t mark;
    bool ragdollImpulse;
};
constexpr KIND_MARK kMarks[] = {{"PIERCE", aiDEATH_PIERCE, false}, {"MIND", aiDEATH_MIND, false},
                                {"KEEP", aiDEATH_KEEP, true},      {"BURN", aiDEATH_BURN, false},
                                {"WATER", aiDEATH_WATER, false},   {"RAGDOLL", 0, true}};

}   // namespace

// --- description ---------------------------------------------------------------------------

const dsCLASS_MASK& aiFIREABLE_DESC::GetClassMask() const { return s_classMask; }

void aiFIREABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFIREABLE_DESC::ReadParams(section, context);
    int level = hitLevel;
    if (section.GetInt("hitLevel", level))
        hitLevel = level;
}

// --- the property --------------------------------------------------------------------------

aiUNIT* aiFIREABLE::GetUnit() const { return dynamic_cast<aiUNIT*>(GetOwner()); }

const aiFIREABLE_DESC* aiFIREABLE::AiDesc() const { return dynamic_cast<const aiFIREABLE_DESC*>(FireableDesc()); }

// Does nothing when the owner is not an AI unit or has no body, so callers need not check.
void aiFIREABLE::SendToBody(const char* event, const void* data) const
{
    const aiUNIT* unit = GetUnit();
    if (aiBODY* body = unit ? unit->GetBody() : nullptr)
        body->SendEvent(dsSTRID(event), data);
}

bool aiFIREABLE::IsIgnoredDamage(const dmgSIMPLE_DAMAGE& damage) const
{
    static const dsSTRID explosive("explosive");
    const aiUNIT* unit = GetUnit();
    aiUNIT* shooter = LivingUnit(damage.shooter.Get());
    // These exemptions come before the self and team tests, so a unit's own explosive hit still
    // counts.
    if (m_ragdoll || !shooter || !unit || damage.IsDerivedFrom(explosive) || IsFriendlyFire())
        return false;
    if (shooter == unit)
        return true;
    const dsSTRID team = aiGetObjectTeam(unit);
    // A missing or empty team never matches, otherwise two units without a team would count as
    // mates.
    const bool mates = team.IsValid() && !team.IsEmpty() && aiGetObjectTeam(shooter) == team;
    return mates && !(unit->GetState().flags & aiFLAG2_FRIENDLY_FIRE) &&
           !(shooter->GetState().flags & kShooterForcesHit);
}

// The first matching case decides and the factors never combine: in revitalize mode, for example,
// the attacker's distance curve is not applied.
float aiFIREABLE::ArrivingAmount(const dmgSIMPLE_DAMAGE& damage) const
{
    static const dsSTRID canBleed("can_bleed");
    const aiUNIT* unit = GetUnit();
    iaIACTOR* shooter = damage.shooter.Get();
    // Tested first, so that such a hit keeps its full amount even in revitalize mode. One with a
    // shooter or sender goes on to the cases below.
    if (!shooter && !damage.sender.Get() && damage.amount > kAnonymousLimit)
        return damage.amount;
    if (IsRevitalizeMode() && !m_ragdoll) {
        const aiBODY* body = unit ? unit->GetBody() : nullptr;
        return body && body->HasStateFlag(canBleed) ? damage.amount : damage.amount * kTinyFactor;
    }
    // Only a living attacker has its curve applied: 40 damage at a distance where the factor is
    // 0.5 arrives as 20.
    if (const aiUNIT* attacker = LivingUnit(shooter); attacker && unit)
        return damage.amount * attacker->DamageFactorAt((attacker->GetPosition() - unit->GetPosition()).Length());
    const aiBRAIN_DESC* desc = unit ? unit->GetBrainDesc() : nullptr;
    if (sysIsLocalPlayer(shooter) && desc && desc->abilities.abilIsTinyDamageFromPlayer)
        return damage.amount * kTinyFactor;
    return damage.amount;
}

bool aiFIREABLE::AcceptsHitObject(const dmgTYPE* type, bool directHit, const entHIT_INFO& hit) const
{
    // The base refuses the dead first; a dead unit's body can still be shot.
    dmgDAMAGE test(type, 2000000.0f);
    // Assigns only the entHIT_INFO part of params; the other values set by the constructor stay.
    static_cast<entHIT_INFO&>(test.params) = hit;
    test.params.isDirectHit = directHit ? 1 : 0;
    return HasStrength(test) && IsDamageObject(hit.GetObject());
}

void aiFIREABLE::OnDamage(const dmgDAMAGE& damage)
{
    aiUNIT* unit = GetUnit();
    if (!unit)
        return;
    // The route's compact record; a call from elsewhere builds its own.
    std::optional<dmgSIMPLE_DAMAGE> own;
    // own is declared outside the expression so that the record it may hold lives as long as this
    // reference, to the end of the method.
    const dmgSIMPLE_DAMAGE& simple = RoutedHit() ? *RoutedHit() : own.emplace(damage);
    // Only the alert depends on the hit counting. The body events below go out for ignored hits
    // and dead units too.
    if (!IsIgnoredDamage(simple) && !IsDead())
        if (aiISA* alerts = unit->GetSubsystems().isa.Get())
            alerts->OnDamage(simple.shooter.Get());
    const aiFIREABLE_DESC* desc = AiDesc();
    const int32_t level = desc ? desc->hitLevel : 0;
    if (level >= 2)
        SendToBody("hit__apply", &damage);
    else if (!(unit->GetState().flags & aiFLAG2_NOT_STARTED) && gWoundBodyHook)
        gWoundBodyHook(*unit, simple);
}

void aiFIREABLE::ApplyDamage(const dmgSIMPLE_DAMAGE& damage)
{
    if (IsIgnoredDamage(damage))
        return;
    // Works on a copy, since the caller's record must keep the amount from before scaling.
    dmgSIMPLE_DAMAGE arriving = damage;
    arriving.amount = ArrivingAmount(damage);
    // Read before the base class applies the hit, because afterwards a fresh death looks the same
    // as an old one.
    const bool wasDead = IsDead();
    propFIREABLE::ApplyDamage(arriving);
    ReportHitToStatistics(arriving, wasDead);
    // The unit that dealt the hit hears of it from the route
    // (propFIREABLE::ReportToAttacker).
    aiUNIT* unit = GetUnit();
    // A wound needs a unit alive both before and after the hit; deaths are announced by
    // DieFromDamage.
    if (!unit || wasDead || IsDead())
        return;
    iaIACTOR* shooter = arriving.shooter.Get();
    unit->RaiseScriptEvent("OnWounded", 0, nullptr);
    if (aiSYSTEM* ai = aiGetSystem())
        ai->GetGroups().OnUnitWounded(unit, arriving.amount);
    if (auto* perception = dynamic_cast<aiPERCEPTION_NULL*>(unit->GetSubsystems().perc.Get()))
        perception->Hit(shooter, arriving.amount);
}

void aiFIREABLE::ReportHitToStatistics(const dmgSIMPLE_DAMAGE& damage, bool wasDead) const
{
    spsSTAT* stat = spsGetStat();
    auto* wounded = dynamic_cast<entENTITY*>(GetOwner());
    if (!stat || wasDead || !wounded || !damage.typeGun.IsValid() || damage.typeGun.IsEmpty())
        return;
    spsHIT_REC record;
    record.gunType = damage.typeGun;
    // Valid only after the base class has applied the hit. As wasDead was false, true here means
    // that this hit killed.
    record.killed = IsDead();
    record.shooter.Set(dynamic_cast<entENTITY*>(damage.shooter.Get()));
    record.wounded.Set(wounded);
    stat->Post(spsHitKey(), &record);
}

void aiFIREABLE::DieFromDamage(const dmgSIMPLE_DAMAGE& damage)
{
    if (IsDead())
        return;
    // Set before any event goes out, so scripts and handlers run from here already find the unit
    // dead.
    SetState(propFIREABLE_DEAD, true);
    aiUNIT* unit = GetUnit();
    if (!unit)
        return;
    // Bleeding returns before OnDeath, the death handler and SendDie, and sets only
    // aiFLAG_DEAD_ALT, which Revitalize can take back.
    if (IsRevitalizeMode() && !m_ragdoll) {
        unit->GetState().conditionFlags |= aiFLAG_DEAD_ALT;
        unit->GetWeaponUser().CancelCurrent();
        unit->RaiseScriptEvent("OnBleed", 0, nullptr);
        return;
    }
    dsDATA arguments[2] = {dsDATA::FromString(TypeText(damage.type)), dmgMakeSimpleDamageValue(damage)};
    unit->RaiseScriptEvent("OnDeath", 2, arguments);
    SendToBody("bfsm__die", &damage);
    aiDEATH_RECORD record;
    record.name = TypeText(damage.type);
    record.shooter = damage.shooter;
    record.damage = dmgMakeSimpleDamageValue(damage);
    if (aiDEATH_HANDLER_BASE* handler = unit->GetDeathHandler())
        handler->Run(record);
    // Set after the death handler and before OnAIKill, so listeners to that event see the final
    // mark.
    unit->GetState().conditionFlags |= aiFLAG_DEAD;
    dsDATA kill[2];
    dsDataFromObjectRef(kill[0], unit->GetSslObj());
    kill[1] = dmgMakeSimpleDamageValue(damage);
    unit->RaiseScriptEvent("OnAIKill", 2, kill);
    SendDie(damage);
}

void aiFIREABLE::Revitalize()
{
    propFIREABLE::Revitalize();
    if (aiUNIT* unit = GetUnit())
        unit->GetState().conditionFlags &= ~aiFLAG_DEAD_ALT;
}

void aiFIREABLE::DieByKind(const char* kind)
{
    aiUNIT* unit = GetUnit();
    // A null kind becomes an empty name, which matches no row and gives a plain kill.
    const char* name = kind ? kind : "";
    if (!unit) {
        propFIREABLE::Die();
        return;
    }
    // A reference to the unit's live flags, so changes made by Revitalize or by events during the
    // route show up here too.
    uint32_t& marks = unit->GetState().conditionFlags;
    if (std::strcmp(name, "REMOVE") == 0) {
        if (!(marks & (aiFLAG_HIDE_REMOVAL | aiFLAG_REMOVED))) {
            marks |= aiFLAG_HIDE_REMOVAL;
            unit->Remove();
        }
        return;
    }
    // The routed hit can run scripts that ask for another death; the nested request ends here
    // instead of starting a second kill. Each exit past this point must clear the bit, or later
    // kinds would be ignored.
    if (GetFlags() & aiFIREABLE_APPLYING_KIND)
        return;
    SetState(aiFIREABLE_APPLYING_KIND, true);
    const bool ragdoll = std::strcmp(name, "RAGDOLL") == 0;
    if (ragdoll) {
        // A bleeding unit already counts as dead, and DieFromDamage would return at once. Reviving
        // it lets the hit below kill it a second time, now for good.
        if (IsDead() && (marks & aiFLAG_DEAD_ALT)) {
            Revitalize();
            marks &= ~(aiFLAG_DEAD | aiFLAG_DEAD_ALT);
            marks |= aiDEATH_RAGDOLL_FROM_BLEEDING;
        }
        m_ragdoll = true;
    } else if (std::strcmp(name, "HIDE") == 0) {
        aiRequestHideRemoval(*unit, unit->GetRemovalRecord());
    } else if (IsDead()) {
        SetState(aiFIREABLE_APPLYING_KIND, false);
        return;
    }
    unit->UseBattleSubsystems();

    // Health 35 gives a hit of 45. It names no shooter, so IsIgnoredDamage never drops it.
    dmgDAMAGE kill(dmgREGISTRY::Get().DefaultType(), GetHealthAbs() + kKillMargin);
    for (const KIND_MARK& mark : kMarks)
        if (std::strcmp(name, mark.name) == 0) {
            marks |= mark.mark;
            if (mark.ragdollImpulse)
                kill.impulse = kRagdollImpulse;
        }
    // Sent ahead of the killing hit, so the body hears of the ragdoll before it gets bfsm__die.
    if (ragdoll)
        SendToBody("ragdoll__start", nullptr);

    // From a random point beside and above the unit, towards it.
    const float angle = m3dGlobalRand().NextFloatMax(6.2831853f);
    // At angle 0 the origin is 2 above and 5 along z from the unit, and the direction becomes
    // about (0, -0.37, -0.93).
    const m3dV at = unit->GetPosition();
    const m3dV from = {at.x + 5.0f * std::sin(angle), at.y + 2.0f, at.z + 5.0f * std::cos(angle)};
    m3dV direction = at - from;
    direction.Normalize();
    kill.params.origin = from;
    kill.params.direction = direction;
    // Stored before routing, so code run by the hit can already read it through GetLastKill.
    m_lastKill = kill;
    RouteDamage(kill);
    // The hit may leave the unit alive: in revitalize mode without can_bleed, 45 arrives as
    // 0.000000045. The base class then finishes the death.
    if (!IsDead())
        propFIREABLE::Die();
    SetState(aiFIREABLE_APPLYING_KIND, false);
}

// The previous hook is returned so that a caller can put it back later.
aiWOUND_BODY_HOOK aiSetWoundBodyHook(aiWOUND_BODY_HOOK hook)
{
    const aiWOUND_BODY_HOOK previous = gWoundBodyHook;
    gWoundBodyHook = hook;
    return previous;
}

bool atkRegisterAiFireable()
{
    return atkRegisterFireableSubclass("ai_fireable", [](BRAND_KIND* brand) {
        propRegisterFireableClass<aiFIREABLE_DESC, aiFIREABLE>(
            "ai_fireable", "main", brand, aiFIREABLE_DESC::s_classMask, &propGetKindMask(propKIND_FIREABLE));
    });
}
