// The unit's weapon user: its strike slots and weapons, the strike machine,
// aim points, lob corrections and the range and readiness questions.
#include "engine/ai/ai_weapon_user.h"

#include <cmath>
#include <cstring>

#include "engine/actor/ent_instance_of.h"
#include "engine/ai/ai_strike.h"
#include "engine/ai/ai_strike_locks.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"

namespace {

// Zero tolerance shared by timers, gravities and squared lengths; a countdown that has fallen
// below it counts as finished.
constexpr float kWeaponUserEpsilon = 0.000001f;
// The aim timer a started strike waits for its weapon.
constexpr float kWeaponUserAimWait = 6.5f;
// The sparse time above which the slot carries aiSLOT_SPARSED.
constexpr float kWeaponUserSparseMark = 0.2f;

// The neutral host of a component without one.
aiWEAPON_HOST& WeaponUserNeutralHost()
{
    // One instance serves every component whose m_host is null, so the methods can call their host
    // without a null test. Anything stored in it would be shared between units.
    static aiWEAPON_HOST neutral;
    return neutral;
}

bool WeaponUserFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The vector without its part along the (unit) axis.
m3dV WeaponUserFlatten(const m3dV& v, const m3dV& axis) { return v - axis * m3dV::Dot(v, axis); }

}   // namespace

// --- the unit's host ----------------------------------------------------------------------

aiWPN_RUNTIME* aiUNIT_WEAPON_HOST::RuntimeOf(const iaIACTOR* weapon) const
{
    // Searches by the runtime's weapon; the test on weapon keeps an expired slot reference from
    // matching a runtime that has no weapon. The list holds raw pointers that are dereferenced
    // here, so a runtime has to leave through UsableDetached before it is destroyed.
    for (aiWPN_RUNTIME* runtime : m_unit.GetWeaponUser().GetRuntimes())
        if (runtime && weapon && runtime->GetWeapon() == weapon)
            return runtime;
    return nullptr;
}

bool aiUNIT_WEAPON_HOST::ShootingPoint(const aiWEAPON_SLOT& slot, m3dV& point, m3dV& direction) const
{
    // Row 3 of the instance's matrix is its translation. Without an instance the point is the
    // unit's position raised by its upper aim height along the unit's own up vector.
    if (objINSTANCE* instance = entInstanceOf(slot.usable.Get())) {
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        point = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    } else {
        float low = 0.0f, high = 0.0f;
        m_unit.GetAimHeights(low, high);
        point = m_unit.GetPosition() + m_unit.GetState().up * high;
    }
    // With aim points the direction is the whole way to the aim point, not a unit vector; AimTest
    // normalises it before measuring an angle.
    direction = m_unit.HasAimPoints() ? m_unit.GetAimPoint() - point : m_unit.GetState().forward;
    // Both outputs are written even when the answer is false, so a caller must test the result
    // before using them.
    return WeaponUserFinite(point) && WeaponUserFinite(direction);
}

m3dV aiUNIT_WEAPON_HOST::LookTarget() const { return m_unit.GetState().lookTarget; }

void aiUNIT_WEAPON_HOST::SetLookTarget(const m3dV& point) { m_unit.SetLookTarget(point, 0); }

float aiUNIT_WEAPON_HOST::ProjectileSpeed(const aiWEAPON_SLOT& slot) const
{
    const aiWPN_RUNTIME* runtime = RuntimeOf(slot.usable.Get());
    const aiSTRIKE_MACHINES* machines = runtime ? runtime->GetMachines() : nullptr;
    return machines ? machines->ProjectileSpeed() : 0.0f;
}

bool aiUNIT_WEAPON_HOST::IsInactive() const { return m_unit.IsDead() || m_unit.GetSuspendMask() != 0; }

int32_t aiUNIT_WEAPON_HOST::WeaponState(const aiWEAPON_SLOT& slot) const
{
    // The -1 for a missing runtime makes RunStrike drop a strike that is still being prepared. A
    // running strike's state 0 reads as ready, 2 as paused and any other number as firing.
    const aiWPN_RUNTIME* runtime = RuntimeOf(slot.usable.Get());
    if (!runtime)
        return -1;
    if (!runtime->IsStrikeRunning())
        return aiWEAPON_IDLE;
    const int32_t state = runtime->StrikeState();
    return state == 0 ? aiWEAPON_READY : (state == 2 ? aiWEAPON_PAUSED : aiWEAPON_FIRING);
}

bool aiUNIT_WEAPON_HOST::StartWeapon(const aiWEAPON_SLOT& slot)
{
    // RunStrike ends the strike at once when this refuses, so it must not answer true without
    // having launched something to wait for.
    aiWPN_RUNTIME* runtime = RuntimeOf(slot.usable.Get());
    if (!runtime || !slot.strike)
        return false;
    runtime->LaunchStrike(*slot.strike);
    return true;
}

void aiUNIT_WEAPON_HOST::StopWeapon(const aiWEAPON_SLOT& slot)
{
    if (aiWPN_RUNTIME* runtime = RuntimeOf(slot.usable.Get()))
        runtime->StopRequest();
}

void aiUNIT_WEAPON_HOST::RestoreWeapon(const aiWEAPON_SLOT& slot)
{
    // EndStrike comes here when the weapon is not idle by the time a strike finishes; this ends
    // the strike on the runtime, where StopWeapon only puts in a stop request.
    aiWPN_RUNTIME* runtime = RuntimeOf(slot.usable.Get());
    if (runtime && slot.strike)
        runtime->EndStrike(*slot.strike);
}

bool aiUNIT_WEAPON_HOST::IsWeaponBusy(const iaIACTOR* weapon) const
{
    const aiWPN_RUNTIME* runtime = RuntimeOf(weapon);
    return runtime && runtime->IsStrikeRunning();
}

void aiUNIT_WEAPON_HOST::StrikeStarted(dsSTRID name, bool melee) { aiStrikeStarted(m_unit, name, melee); }

void aiUNIT_WEAPON_HOST::StrikeEnded(dsSTRID name) { aiStrikeEnded(m_unit, name); }

void aiUNIT_WEAPON_HOST::StartSharedSparse(const aiSTRIKE_DESC& strike)
{
    // Without strike locks nothing is recorded and SharedSparseRuns answers false, so SparseOver
    // lets a globally sparse strike through at once.
    if (aiSTRIKE_LOCKS* locks = aiGetStrikeLocks())
        locks->StartSparse(&m_unit, strike);
}

void aiUNIT_WEAPON_HOST::SetSharedSparse(const aiSTRIKE_DESC& strike, float time)
{
    if (aiSTRIKE_LOCKS* locks = aiGetStrikeLocks())
        locks->SetSparse(&m_unit, strike, time);
}

void aiUNIT_WEAPON_HOST::EndSharedSparse(const aiSTRIKE_DESC& strike)
{
    if (aiSTRIKE_LOCKS* locks = aiGetStrikeLocks())
        locks->EndSparse(&m_unit, strike);
}

bool aiUNIT_WEAPON_HOST::SharedSparseRuns(const aiSTRIKE_DESC& strike) const
{
    // The question names the strike but not the unit, so the answer covers holds that other units
    // took on the same strike.
    const aiSTRIKE_LOCKS* locks = aiGetStrikeLocks();
    return locks && locks->SparseRuns(strike);
}

// --- lobs ----------------------------------------------------------------------------------

float aiLobHeight(const m3dV& start, const m3dV& target, const m3dV& up, float speed, float gravity, float scale,
                  bool lowTrajectory)
{
    // Returns how far above the target to aim so that a straight line from start has the launch
    // slope of the parabola. Only the size of gravity counts, not its sign; with none the path is
    // straight and the correction is 0.
    const float g = std::fabs(gravity);
    if (g < kWeaponUserEpsilon)
        return 0.0f;
    const m3dV d = (target - start) * scale;
    const float h = m3dV::Dot(d, up);
    const float x = WeaponUserFlatten(d, up).Length() + 0.01f;
    const float v2 = speed * speed;
    // Discriminant of the launch angle equation for horizontal distance x and height h. With speed
    // 10, gravity 10, x = 8 and h = 0 (leaving out the added 0.01) it is 10000 - 10 * 640 = 3600.
    const float u = v2 * v2 - g * (g * x * x + 2.0f * h * v2);
    // Negative means the speed cannot carry the projectile that far. The fallback aims at 45
    // degrees: x up for x across, less the height the target already has.
    if (u < -kWeaponUserEpsilon)
        return x - h;
    // Near zero both arcs merge into one, and leaving the root out avoids the square root of a
    // slightly negative u.
    if (std::fabs(u) < kWeaponUserEpsilon)
        return v2 / g - h;
    // The two roots are the flat and the high arc. In the example above sqrt(u) is 60, so the low
    // one gives (100 - 60) / 10 = 4 and the high one 16.
    const float s = lowTrajectory ? -1.0f : 1.0f;
    return (v2 + s * std::sqrt(u)) / g - h;
}

void aiParabolicLead(const m3dV& start, const m3dV& target, const m3dV& up, float gravity, float heightMax,
                     float& lobHeight, float& launchSpeed)
{
    // Cleared first, so each early return leaves 0 in both outputs, which LobCorrectionFor reads
    // as no stored lead.
    lobHeight = 0.0f;
    launchSpeed = 0.0f;
    const float g = std::fabs(gravity);
    // A target at exactly the origin counts as no target.
    if (g < kWeaponUserEpsilon || heightMax < kWeaponUserEpsilon ||
        (target.x == 0.0f && target.y == 0.0f && target.z == 0.0f))
        return;
    const m3dV d = target - start;
    const float a = m3dV::Dot(d, up);
    // The top of the arc is heightMax above the start, or the target's own height if that is
    // greater. This keeps b - a from going negative under the square root below.
    const float b = heightMax > a ? heightMax : a;
    const float rise = std::sqrt(2.0f * g * b);
    const float fall = std::sqrt(2.0f * g * (b - a));
    // Time up to the top plus time down to the target. With gravity 10, heightMax 5 and a level
    // target, rise and fall are both 10 and t is 2.
    const float t = (rise + fall) / g;
    // Written as a negated comparison so that a NaN time is refused as well, before the division
    // by t.
    if (!(t > kWeaponUserEpsilon))
        return;
    const float horizontal = WeaponUserFlatten(d, up).Length();
    // Climbing at the rise speed for the whole flight without gravity would end this far above the
    // target, so aiming there gives the launch slope. In the example, 10 away horizontally, the
    // lob is 2 * 10 - 0 = 20 and the speed sqrt(5 * 5 + 10 * 10), about 11.2.
    lobHeight = t * rise - a;
    launchSpeed = std::sqrt((horizontal / t) * (horizontal / t) + rise * rise);
}

void aiWEAPON_SLOT::DescribeFlags(dsSTRING& text) const
{
    // Names the enable bits that are missing, so a fully enabled slot adds nothing. Each part ends
    // in a comma and a space, the last one too.
    if (!(enableFlags & aiSLOT_BY_SCRIPT))
        text += "script-disabled, ";
    if (!(enableFlags & aiSLOT_IN_ZERO_G))
        text += "zerog-disabled, ";
    if (!(enableFlags & aiSLOT_BY_USER))
        text += "ctrl-disabled, ";
}

// An unknown name changes nothing and answers false. The switch mayShoot arrives as a number and
// is on above 0.5.
bool aiWEAPON_USER::SetParam(const char* name, float value)
{
    if (!name)
        return false;
    if (std::strcmp(name, "spreadScale") == 0)
        m_spreadScale = value;
    else if (std::strcmp(name, "spreadWln") == 0)
        m_spreadWln = value;
    else if (std::strcmp(name, "mayShoot") == 0)
        m_mayShoot = value > 0.5f;
    else
        return false;
    return true;
}

dsSTRING aiWEAPON_USER::GetParam(const char* name) const
{
    if (!name || std::strcmp(name, "CUR_STRIKE_NAME") != 0)
        return dsSTRING();
    const aiWEAPON_SLOT* slot = Current();
    return dsSTRING(slot ? slot->name.GetStr() : "none");
}

dsSTRID aiWEAPON_USER::CurrentStrikeName() const
{
    const aiWEAPON_SLOT* slot = Current();
    return slot ? slot->name : dsSTRID();
}

const aiWEAPON_SLOT* aiWEAPON_USER::Current() const
{
    // The one place that decides whether a strike is current: the index must be in range and the
    // slot valid. Methods of the strike machine rely on this when they use the slot's strike
    // without a further test.
    if (m_current.slot < 0 || m_current.slot >= m_slots.Count())
        return nullptr;
    const aiWEAPON_SLOT& slot = m_slots[m_current.slot];
    return slot.IsValid() ? &slot : nullptr;
}

int32_t aiWEAPON_USER::AddSlot(int32_t weaponIndex, std::shared_ptr<const aiSTRIKE_DESC> strike, iaIACTOR* usable)
{
    // Refused before the weapon list is touched, so a full slot table leaves both lists as they
    // were.
    if (m_slots.Count() >= aiMAX_STRIKE_SLOTS)
        return -1;
    if (weaponIndex >= 0) {
        // Fills the list up to the index with blank entries, since slots may name weapons out of
        // order. Index 3 on an empty list makes entries 0 to 2 blank; a negative index adds no
        // weapon at all.
        while (m_weapons.Count() <= weaponIndex)
            m_weapons.Push(aiWEAPON_ENTRY());
        m_weapons[weaponIndex].weapon = dsWEAK_REF<iaIACTOR>(usable);
    }
    aiWEAPON_SLOT slot;
    slot.weaponIndex = weaponIndex;
    slot.name = strike ? strike->name : dsSTRID();
    slot.aimThreshold = strike ? strike->coeffAim : slot.aimThreshold;
    // Moved only after the name and the aim threshold were read from it; earlier, those reads
    // would find an empty pointer.
    slot.strike = std::move(strike);
    slot.usable = dsWEAK_REF<iaIACTOR>(usable);
    m_slots.Push(slot);
    return m_slots.Count() - 1;
}

int32_t aiWEAPON_USER::FindWeapon(const iaIACTOR* usable) const
{
    // The test on usable matters because an entry whose weapon is gone also yields null, and a
    // null argument would match it.
    for (int32_t i = 0; i < m_weapons.Count(); ++i)
        if (m_weapons[i].weapon.Get() == usable && usable)
            return i;
    return -1;
}

int32_t aiWEAPON_USER::FindSlot(dsSTRID name) const
{
    // Names need not be unique: the first slot wins, so the script switch and LockSlot act on that
    // one alone.
    for (int32_t i = 0; i < m_slots.Count(); ++i)
        if (m_slots[i].name == name)
            return i;
    return -1;
}

bool aiWEAPON_USER::SetSlotEnabledByScript(dsSTRID name, bool on)
{
    const int32_t at = FindSlot(name);
    if (at < 0)
        return false;
    uint32_t& flags = m_slots[at].enableFlags;
    flags = on ? flags | aiSLOT_BY_SCRIPT : flags & ~aiSLOT_BY_SCRIPT;
    return true;
}

bool aiWEAPON_USER::SetZeroGravityEnable(const aiSTRIKE_TAGS& tags, bool on)
{
    bool matched = false;
    // Unlike the script switch this goes by filter, so one call can change several slots. The
    // answer tells whether some strike accepted the tags, not whether a bit really changed.
    for (aiWEAPON_SLOT& slot : m_slots) {
        if (!slot.strike || !slot.strike->filter.Evaluate(tags))
            continue;
        slot.enableFlags = on ? slot.enableFlags | aiSLOT_IN_ZERO_G : slot.enableFlags & ~aiSLOT_IN_ZERO_G;
        matched = true;
    }
    return matched;
}

void aiWEAPON_USER::SetUserEnable(bool on)
{
    for (aiWEAPON_SLOT& slot : m_slots)
        slot.enableFlags = on ? slot.enableFlags | aiSLOT_BY_USER : slot.enableFlags & ~aiSLOT_BY_USER;
}

bool aiWEAPON_USER::HasUsableStrike(aiSTRIKE_SITUATION& situation) const
{
    // The filters read situation.tags, so the tags have to be rebuilt before the loop; this is why
    // the situation is not const.
    situation.BuildTags();
    for (const aiWEAPON_SLOT& slot : m_slots)
        if (slot.IsUsable() && slot.lockTime <= 1e-6f && slot.strike->filter.Evaluate(situation.tags))
            return true;
    return false;
}

bool aiWEAPON_USER::HasUsableStrikeNamed(dsSTRID name) const
{
    for (const aiWEAPON_SLOT& slot : m_slots)
        if (slot.name == name && slot.IsUsable() && slot.lockTime <= 1e-6f)
            return true;
    return false;
}

bool aiWEAPON_USER::LockSlot(dsSTRID name, float time)
{
    const int32_t at = FindSlot(name);
    if (at < 0)
        return false;
    // A negative time becomes 0, which unlocks the slot; UpdateTimers counts a positive one down.
    m_slots[at].lockTime = time < -1e-6f ? 0.0f : time;
    return true;
}

bool aiWEAPON_USER::SelectStrike(const aiSTRIKE_REQUEST& request)
{
    if (request.slot < 0 || request.slot >= m_slots.Count() || !m_slots[request.slot].strike)
        return false;
    // Only records the choice. The running strike and its timers stay untouched until StartStrike
    // is called.
    m_selected = request;
    return true;
}

bool aiWEAPON_USER::SelectStrikeOf(dsSTRID name)
{
    for (int32_t i = 0; i < m_slots.Count(); ++i)
        if (m_slots[i].strike && m_slots[i].strike->name == name) {
            aiSTRIKE_REQUEST request;
            request.slot = i;
            return SelectStrike(request);
        }
    return false;
}

uint32_t aiWEAPON_USER::FilterEpoch(const aiFILTER_KEY& key, bool exact)
{
    // An unchanged key keeps its epoch, so answers that slots stored under it stay usable. A new
    // key or an inexact one takes the next number, which outdates them all without visiting the
    // slots. Epoch 0 is kept for no answer yet.
    if (exact && m_filterEpoch != 0 && key == m_filterKey)
        return m_filterEpoch;
    m_filterKey = key;
    // After a wrap no slot may keep an answer of the first round.
    if (++m_filterEpoch == 0) {
        for (aiWEAPON_SLOT& slot : m_slots)
            slot.filterEpoch = 0;
        m_filterEpoch = 1;
    }
    return m_filterEpoch;
}

bool aiWEAPON_USER::UsableAttached(aiWPN_RUNTIME* runtime)
{
    if (!runtime)
        return false;
    // Attaching twice is harmless: the runtime stays in the list once and the answer is still
    // true. A second entry would survive the single erase in UsableDetached and dangle.
    for (aiWPN_RUNTIME* held : m_runtimes)
        if (held == runtime)
            return true;
    m_runtimes.Push(runtime);
    return true;
}

bool aiWEAPON_USER::UsableDetached(aiWPN_RUNTIME* runtime)
{
    for (int32_t i = 0; i < m_runtimes.Count(); ++i)
        if (m_runtimes[i] == runtime) {
            m_runtimes.Erase(i);
            return true;
        }
    return false;
}

bool aiWEAPON_USER::StartStrike(const aiSTRIKE_REQUEST& request, uint32_t& strikeFlags)
{
    // A refused request leaves the strike that is already current running and its timers as they
    // were.
    if (request.slot < 0 || request.slot >= m_slots.Count() || !m_slots[request.slot].IsValid())
        return false;
    // Must come before m_current changes, because EndSharedSparse finds the strike to release
    // through Current().
    EndSharedSparse();   // a strike that was current gives its hold back
    m_current = request;
    aiReloadIfLow(m_slots[request.slot].usable.Get(), aiRELOAD_PERCENT);
    strikeFlags |= aiSTRIKE_RUNNING;
    const aiSTRIKE_DESC& strike = *m_slots[request.slot].strike;
    const float t = strike.timeShooting.Value();
    m_elapsed = 0.0f;
    m_shootingTime = t;
    m_reaimTimer = 0.3f;
    m_phase = aiPHASE_PREPARE;
    m_phaseTimer = 0.0f;
    // UpdateTimers counts this down and announces the strike to the host when it runs out, apart
    // from the phases of RunStrike.
    m_startEventTimer = strike.timeForAiming.Value();
    // The shared hold is taken at the start, so other users of the strike are kept off while it
    // runs; StoreSparse later turns it into a timed pause or gives it back.
    if (strike.typeSparse == aiSPARSE_GLOBAL) {
        aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
        host.StartSharedSparse(strike);
    }
    return true;
}

void aiWEAPON_USER::EndSharedSparse()
{
    const aiWEAPON_SLOT* slot = Current();
    if (slot && slot->strike && slot->strike->typeSparse == aiSPARSE_GLOBAL) {
        aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
        host.EndSharedSparse(*slot->strike);
    }
}

void aiWEAPON_USER::CancelCurrent()
{
    EndSharedSparse();
    m_current = aiSTRIKE_REQUEST();
}

void aiWEAPON_USER::EndStrike(uint32_t& strikeFlags)
{
    // Released while m_current still names the slot. This overload reports through the caller's
    // flags and leaves the phase, the weapon and the slot's own pause alone; the one taking a bool
    // does the full shutdown.
    EndSharedSparse();
    m_current = aiSTRIKE_REQUEST();
    strikeFlags |= aiSTRIKE_ENDED;
    strikeFlags &= ~(aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B);
}

// --- the strike machine --------------------------------------------------------------------

float aiWEAPON_USER::Draw(const aiVALUE_RANGE& range)
{
    // One value is taken as it is, two are the ends of a range and any other count gives 0. For 2
    // and 4 a random 0.25 gives 2.5.
    if (range.count == 1)
        return range.first;
    if (range.count == 2)
        return range.first + (range.second - range.first) * m_random.NextFloat();
    return 0.0f;
}

void aiWEAPON_USER::Update(float dt)
{
    aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    // An inactive unit freezes everything here: neither the strike nor locks and pauses advance
    // until it is active again.
    if (host.IsInactive())
        return;
    // Runs before the timers, so a wait set in this call already loses dt in the same frame. It
    // may also end the strike, which is why Current() is asked only afterwards.
    RunStrike(dt);
    UpdateTimers(dt);
    const aiWEAPON_SLOT* slot = Current();
    if (!slot || host.HandlesOwnAim() || (m_strikeBits & aiSTRIKE_BIT_AIM_FROZEN) || AimTest(*slot, host.LookTarget()))
        return;
    // Reached only when the look target fails the aim test; the look is then put well ahead along
    // the weapon's own direction.
    m3dV aim;
    m3dV direction;
    if (ComputeAimPoints(*slot, aim, direction))
        host.SetLookTarget(aim + direction * 10.0f);
}

void aiWEAPON_USER::UpdateTimers(float dt)
{
    aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    // All slots count down, not just the current one, so pauses and locks pass while another
    // strike runs.
    for (aiWEAPON_SLOT& slot : m_slots) {
        m3dCountDown(slot.lockTime, dt);
        m3dCountDown(slot.pathValidity, dt);
        m3dCountDown(slot.pathRefresh, dt);
        m3dCountDown(slot.sparseTime, dt);
    }
    m3dCountDown(m_aimTimer, dt);
    if (!(m_strikeBits & aiSTRIKE_BIT_STARTING))
        return;
    m3dCountDown(m_startEventTimer, dt);
    if (m_startEventTimer > kWeaponUserEpsilon)
        return;
    // Cleared before the announcement so that the host hears of a start once. If the strike is not
    // armed or is gone by now, the bit still goes and nobody is told.
    m_strikeBits &= ~aiSTRIKE_BIT_STARTING;
    const aiWEAPON_SLOT* slot = Current();
    if ((m_strikeBits & aiSTRIKE_BIT_ARMED) && slot)
        host.StrikeStarted(slot->name, !slot->strike->isNotMelee);
}

void aiWEAPON_USER::UpdateLead(aiWEAPON_SLOT& slot) const
{
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    const aiSTRIKE_DESC& strike = *slot.strike;
    if (!strike.Trajectory)
        return;
    const aiPROJECTILE_DATA data = host.ProjectileData(slot);
    // Aim point types other than 1 and 2 fall back to 0.
    const int32_t type = strike.AimPointType == 1 || strike.AimPointType == 2 ? strike.AimPointType : 0;
    if (!data.valid) {
        // Zeroes the lead so that an old one does not outlive the projectile data;
        // LobCorrectionFor then does its own calculation.
        slot.lobHeight = 0.0f;
        slot.launchSpeed = 0.0f;
        return;
    }
    aiParabolicLead(host.LaunchPoint(), host.TargetPoint(type), host.AimFrame().up, data.gravity, strike.heightMax,
                    slot.lobHeight, slot.launchSpeed);
}

void aiWEAPON_USER::UpdatePointer(const aiWEAPON_SLOT& slot, bool on)
{
    aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    if (!slot.strike->UseLaser || !host.HasPointer(slot))
        return;
    // The host is told only about changes, so this can be called every frame of the prepare phase.
    if (on == m_pointerOn)
        return;
    host.SetPointer(slot, on);
    host.SetLaserValue(on ? 0.2f : 0.3f);
    m_pointerOn = on;
}

void aiWEAPON_USER::RunStrike(float dt)
{
    aiWEAPON_SLOT* slot = Current();
    if (!slot)
        return;
    aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    const aiSTRIKE_DESC& strike = *slot->strike;
    // The stopped value is a marker, not a time, and counting it down would destroy it.
    if (m_phaseTimer != aiPHASE_STOPPED)
        m3dCountDown(m_phaseTimer, dt);
    // Refreshed on every frame, as the target and the launch point may move while the strike is
    // prepared.
    UpdateLead(*slot);
    if (strike.isNeedToFreezeAim && host.AimValue() < kWeaponUserEpsilon)
        m_strikeBits |= aiSTRIKE_BIT_AIM_FROZEN;
    const bool checkMovement = !strike.isSkipBodyChecks && !host.IsBodyFree();
    switch (m_phase) {
    case aiPHASE_PREPARE: {
        if (host.WeaponState(*slot) < 0) {
            EndStrike(false);
            return;
        }
        if (host.IsHeld() || (checkMovement && host.MovementState() != 1)) {
            // The bit is up only around EndStrike, so that StoreSparse can tell an interrupted
            // strike from a finished one and may skip the pause.
            m_strikeBits |= aiSTRIKE_BIT_HELD;
            EndStrike(false);
            m_strikeBits &= ~aiSTRIKE_BIT_HELD;
            return;
        }
        UpdatePointer(*slot, !host.AimControllerBusy());
        if (const int32_t option = host.StartOption())
            m_phaseTimer = option == 2 ? aiPHASE_STOPPED : 0.0f;
        // Stays in this phase until the timer has run out; the checks above are repeated on each
        // frame of the wait.
        if (m_phaseTimer >= kWeaponUserEpsilon)
            return;
        // A weapon launched already (a debugging strike) is not told again,
        // nor the unit.
        const bool launched = host.IsWeaponBusy(slot->usable.Get());
        if (!launched && !host.StartWeapon(*slot)) {
            EndStrike(false);
            return;
        }
        const float time = strike.timeShooting.Value();
        if (strike.load > kWeaponUserEpsilon && time > kWeaponUserEpsilon)
            host.RecordShooting(strike.load, time);
        if (!launched)
            m_strikeBits |= aiSTRIKE_RUNNING;
        // Limits the next phase: if the weapon has not become ready or paused within this time,
        // the strike ends, unless it is allowed to hang.
        m_aimTimer = kWeaponUserAimWait;
        m_phase = aiPHASE_WAIT_WEAPON;
        m_phaseTimer = aiPHASE_STOPPED;
        return;
    }
    case aiPHASE_WAIT_WEAPON: {
        const int32_t state = host.WeaponState(*slot);
        // Ready or paused means the weapon has done its part. The pointer goes off, and the delay
        // drawn here is stored in the slot and counted from the next call on.
        if (state == aiWEAPON_READY || state == aiWEAPON_PAUSED) {
            UpdatePointer(*slot, false);
            m_phase = aiPHASE_THROW_DELAY;
            m_phaseTimer = aiPHASE_STOPPED;
            slot->throwDelay = Draw(strike.timeThrow);
            return;
        }
        // An interruption counts here only while the weapon fires, and only movement state 2
        // breaks it off; the prepare phase is stricter and needs state 1.
        if (state == aiWEAPON_FIRING && (host.IsHeld() || (checkMovement && host.MovementState() == 2))) {
            m_strikeBits |= aiSTRIKE_BIT_HELD;
            EndStrike(false);
            m_strikeBits &= ~aiSTRIKE_BIT_HELD;
            return;
        }
        if (!strike.isAllowHang && m_aimTimer <= kWeaponUserEpsilon)
            EndStrike(false);
        return;
    }
    case aiPHASE_THROW_DELAY:
        m3dCountDown(slot->throwDelay, dt);
        if (slot->throwDelay >= kWeaponUserEpsilon)
            return;
        // A paused weapon, or any weapon of a strike that skips the body
        // checks, is stopped first.
        if (host.WeaponState(*slot) == aiWEAPON_PAUSED || strike.isSkipBodyChecks)
            host.StopWeapon(*slot);
        EndStrike(true);
        return;
    default: EndStrike(true); return;
    }
}

void aiWEAPON_USER::StoreSparse(const aiWEAPON_SLOT& ended)
{
    aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    const aiSTRIKE_DESC& strike = *ended.strike;
    // An interrupted strike costs no pause unless its description asks for one. The shared hold
    // from StartStrike must still be given back, or the strike would stay blocked for the others.
    if ((m_strikeBits & aiSTRIKE_BIT_HELD) && !strike.isSparsedOnWounded) {
        if (strike.typeSparse == aiSPARSE_GLOBAL)
            host.EndSharedSparse(strike);
        return;
    }
    float time = Draw(strike.timeSparse);
    time = time < 0.0f ? 0.0f : time;
    if (strike.typeSparse == aiSPARSE_GLOBAL) {
        host.SetSharedSparse(strike, time);
        return;
    }
    if (strike.typeSparse != aiSPARSE_BY_CONTROLLER) {
        // Relies on m_current still naming the ended slot, so EndStrike must call this before it
        // resets the request.
        m_slots[m_current.slot].sparseTime = time;
        return;
    }
    // Pauses every slot of the same weapon, and one strike longer: the one named in the
    // description, or the ended one if no name is given. With time 2 and timeOverSparse 3 that
    // slot waits 5 and the rest 2.
    const dsSTRID over = strike.snameOverSparse.IsEmpty() ? ended.name : dsSTRID(strike.snameOverSparse.CStr(), true);
    for (aiWEAPON_SLOT& slot : m_slots)
        if (slot.weaponIndex == ended.weaponIndex)
            slot.sparseTime = time + (slot.name == over ? strike.timeOverSparse : 0.0f);
}

void aiWEAPON_USER::EndStrike(bool restart)
{
    aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    m_phase = m_initialPhase;
    m_phaseTimer = 0.0f;
    aiWEAPON_SLOT* slot = Current();
    if (slot) {
        // Comes before the bits are cleared and m_current is reset, since StoreSparse reads both.
        StoreSparse(*slot);
        UpdatePointer(*slot, false);
        // Only an end by the normal course restores a weapon that is not idle; strikes broken off
        // pass false and just release it.
        if (restart) {
            const int32_t state = host.WeaponState(*slot);
            if (state != aiWEAPON_IDLE && state != aiWEAPON_IDLE_ALT)
                host.RestoreWeapon(*slot);
        }
        host.ReleaseWeapon(*slot);
    }
    // Copied before the reset, because the host is told last. By then no strike is current, so a
    // host that asks back or starts the next one finds a clean state.
    const dsSTRID name = slot ? slot->name : dsSTRID();
    m_current = aiSTRIKE_REQUEST();
    m_strikeBits &= ~aiSTRIKE_BITS_CLEARED;
    m_pointerOn = false;
    if (slot)
        host.StrikeEnded(name);
}

bool aiWEAPON_USER::IsWeaponActive() const
{
    const aiWEAPON_SLOT* slot = Current();
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    return slot && host.WeaponState(*slot) >= 0 && host.WeaponState(*slot) != aiWEAPON_IDLE;
}

bool aiWEAPON_USER::HasPreparedStrike() const
{
    // The throw delay no longer counts as prepared: from then on the weapon has finished and only
    // the end is awaited.
    return Current() && (m_phase == aiPHASE_PREPARE || m_phase == aiPHASE_WAIT_WEAPON);
}

bool aiWEAPON_USER::IsMeleeReady() const
{
    const aiWEAPON_SLOT* slot = Current();
    return slot && !slot->strike->isNotMelee && HasPreparedStrike();
}

bool aiWEAPON_USER::IsWeaponUsable(int32_t weaponIndex) const
{
    // The entry's two switches are not enough: the weapon behind the weak reference must also
    // still exist.
    return weaponIndex >= 0 && weaponIndex < m_weapons.Count() && m_weapons[weaponIndex].enabled &&
           m_weapons[weaponIndex].usable && m_weapons[weaponIndex].weapon.Get();
}

int32_t aiWEAPON_USER::FirstUsableSlot() const
{
    for (int32_t i = 0; i < m_slots.Count(); ++i)
        if (m_slots[i].strike && IsWeaponUsable(m_slots[i].weaponIndex))
            return i;
    return -1;
}

bool aiWEAPON_USER::CanStartStrike()
{
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    if (Current() || !m_enabled || host.ForbidsStrikes())
        return false;
    // Despite being a question, this keeps the waiting bit: set when movement forbids the strike
    // and the host asks to wait, cleared once movement allows it.
    if (!host.MovementAllowsStrike()) {
        if (host.AsksToWait())
            m_strikeBits |= aiSTRIKE_BIT_WAITING;
        return false;
    }
    m_strikeBits &= ~aiSTRIKE_BIT_WAITING;
    // One busy usable weapon blocks a new strike, even one that would use another weapon.
    for (int32_t i = 0; i < m_weapons.Count(); ++i)
        if (IsWeaponUsable(i) && host.IsWeaponBusy(m_weapons[i].weapon.Get()))
            return false;
    // An aim override skips the host's permission, but only if the host does not block overrides.
    return (m_aimOverride && !host.BlocksAimOverride()) || host.PermitsStrike();
}

// --- aim -----------------------------------------------------------------------------------

int32_t aiWEAPON_USER::AimKind(const aiWEAPON_SLOT& slot) const
{
    // Kind 4 defers to the weapon's own kind, or to 0 when the slot names no known weapon.
    const int32_t kind = slot.strike->typeIsAimedCheck;
    if (kind != 4)
        return kind;
    const bool known = slot.weaponIndex >= 0 && slot.weaponIndex < m_weapons.Count();
    return known ? m_weapons[slot.weaponIndex].kind : 0;
}

bool aiWEAPON_USER::ComputeAimPoints(const aiWEAPON_SLOT& slot, m3dV& aimPoint, m3dV& directionPoint) const
{
    // Bit 0x1 marks the points stored by RefreshAimPoints as valid; without it they are computed
    // afresh.
    if (slot.aimFlags & 0x1) {
        aimPoint = slot.aimPoint;
        directionPoint = slot.aimDirPoint;
        return true;
    }
    return LiveAimPoints(slot, aimPoint, directionPoint);
}

bool aiWEAPON_USER::LiveAimPoints(const aiWEAPON_SLOT& slot, m3dV& aimPoint, m3dV& directionPoint) const
{
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    const int32_t kind = AimKind(slot);
    // Kinds 0 and 3 take the points from the weapon, kinds 1 and 2 from the unit's frame plus the
    // holder offsets, whose x runs along up, y to the side and z forward.
    if (kind == 0 || kind == 3)
        return host.ShootingPoint(slot, aimPoint, directionPoint);
    if (kind != 1 && kind != 2)
        return false;
    const aiAIM_FRAME frame = host.AimFrame();
    m3dV offsets = host.HolderOffsets(slot);
    if (host.IsCrouched())
        offsets.x += 1.0f;
    aimPoint = frame.position + frame.up * offsets.x + frame.side * offsets.y + frame.forward * offsets.z;
    directionPoint = frame.forward;
    return true;
}

bool aiWEAPON_USER::GetAimPoint(const m3dV& point, m3dV& aimPoint, m3dV& directionPoint) const
{
    (void)point;
    // Without a current strike the first slot with a usable weapon stands in. The point argument
    // has no influence on the answer.
    const aiWEAPON_SLOT* slot = Current();
    if (!slot) {
        const int32_t first = FirstUsableSlot();
        slot = first >= 0 ? &m_slots[first] : nullptr;
    }
    return slot && ComputeAimPoints(*slot, aimPoint, directionPoint);
}

void aiWEAPON_USER::RefreshAimPoints()
{
    for (aiWEAPON_SLOT& slot : m_slots) {
        if (!slot.strike || slot.weaponIndex < 0 || slot.weaponIndex >= m_weapons.Count())
            continue;
        // Cleared first, or ComputeAimPoints would hand back the stored points and they would
        // never change. A failed or non-finite result leaves the bit off, so later calls compute
        // live.
        slot.aimFlags &= ~0x1u;
        m3dV aim;
        m3dV direction;
        if (ComputeAimPoints(slot, aim, direction) && WeaponUserFinite(aim) && WeaponUserFinite(direction)) {
            slot.aimPoint = aim;
            slot.aimDirPoint = direction;
            slot.aimFlags |= 0x1;
        }
    }
}

void aiWEAPON_USER::ResetAimPoints()
{
    for (aiWEAPON_SLOT& slot : m_slots) {
        slot.aimPoint = {0.0f, 0.0f, 0.0f};
        slot.aimDirPoint = {0.0f, 0.0f, 0.0f};
        slot.aimFlags &= ~0x1u;
    }
}

bool aiWEAPON_USER::AimTest(const aiWEAPON_SLOT& slot, const m3dV& point) const
{
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    if (host.AimAlwaysPasses() || m_aimOverride)
        return true;
    const int32_t kind = AimKind(slot);
    // Kind 2 leaves the decision to the host's aim controller and kind 3 passes any point; only 0
    // and 1 measure an angle.
    if (kind == 2)
        return host.AimControllerAccepts(point);
    if (kind == 3)
        return true;
    if (kind != 0 && kind != 1)
        return false;
    m3dV aim;
    m3dV direction;
    // Uses the live points, not the stored ones, so the test follows the weapon as it is now. The
    // length check prevents a division by zero below.
    if (!LiveAimPoints(slot, aim, direction) || direction.LengthSq() < kWeaponUserEpsilon)
        return false;
    direction = direction * (1.0f / direction.Length());
    // The angle is measured from one unit ahead of the aim point.
    m3dV offset = point - (aim + direction);
    // Kind 1 ignores height: both vectors are laid flat, so a target above or below passes if the
    // heading is right.
    if (kind == 1) {
        const m3dV up = host.AimFrame().up;
        offset = WeaponUserFlatten(offset, up);
        direction = WeaponUserFlatten(direction, up);
    }
    const float lengths = offset.Length() * direction.Length();
    if (lengths < kWeaponUserEpsilon)
        return false;
    // The threshold is a cosine, so a larger one is stricter. A point 3 ahead and 4 to the side
    // gives 3 / 5 = 0.6, which passes 0.5 and fails 0.7.
    return m3dV::Dot(offset, direction) / lengths > slot.aimThreshold;
}

bool aiWEAPON_USER::CanHitPoint(const m3dV& point) const
{
    // A current strike answers alone; the other slots are tried only when there is none.
    if (const aiWEAPON_SLOT* slot = Current())
        return AimTest(*slot, point);
    for (const aiWEAPON_SLOT& slot : m_slots)
        if (slot.strike && IsWeaponUsable(slot.weaponIndex) && AimTest(slot, point))
            return true;
    return false;
}

float aiWEAPON_USER::LobCorrection() const { return LobCorrectionFor(m_current.slot); }

float aiWEAPON_USER::LobCorrectionFor(int32_t index) const
{
    if (index < 0 || index >= m_slots.Count() || !m_slots[index].strike)
        return 0.0f;
    const aiWEAPON_SLOT& slot = m_slots[index];
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    const aiSTRIKE_DESC& strike = *slot.strike;
    if (host.ForbidsAiming() || !strike.Trajectory)
        return 0.0f;
    // Prefers the lead stored by UpdateLead, which is refreshed only for the current slot; any
    // other slot keeps its last value. A strike without heightMax is solved from the projectile's
    // speed instead.
    if (strike.heightMax > kWeaponUserEpsilon && slot.lobHeight > kWeaponUserEpsilon)
        return slot.lobHeight;
    const aiPROJECTILE_DATA data = host.ProjectileData(slot);
    if (!data.valid || std::fabs(data.gravity) < kWeaponUserEpsilon)
        return 0.0f;
    return aiLobHeight(host.LaunchPoint(), host.TargetPoint(0), host.AimFrame().up, data.speed, data.gravity,
                       strike.bruteUglyHack, strike.LowTrajectory);
}

float aiWEAPON_USER::CurrentProjectileSpeed() const
{
    const aiWEAPON_SLOT* slot = Current();
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    return slot ? host.ProjectileSpeed(*slot) : 0.0f;
}

// --- range and readiness -------------------------------------------------------------------

bool aiWEAPON_USER::IsInRange(dsSTRID name) const
{
    const int32_t at = FindSlot(name);
    if (at < 0 || !m_slots[at].strike)
        return false;
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    const aiSTRIKE_DESC& strike = *m_slots[at].strike;
    if (host.IsOnPath() && !strike.mayUseOnPath)
        return false;
    // Both distance limits are exclusive. The height is signed and has only an upper limit.
    const float distance = host.TargetDistance();
    const float height = m3dV::Dot(host.TargetOffset(), host.AimFrame().up);
    return distance > strike.distMinUsing && distance < strike.distMaxUsing && height < strike.heightDiffMax;
}

bool aiWEAPON_USER::IsReadyAgainst(dsSTRID name)
{
    const int32_t at = FindSlot(name);
    if (at < 0 || !m_slots[at].strike)
        return false;
    // Every enable bit must be set; a single one missing is enough to refuse.
    if ((m_slots[at].enableFlags & aiSLOT_ALL) != aiSLOT_ALL)
        return false;
    return SparseOver(at);
}

bool aiWEAPON_USER::SparseOver(int32_t at)
{
    if (at < 0 || at >= m_slots.Count() || !m_slots[at].strike)
        return false;
    aiWEAPON_SLOT& slot = m_slots[at];
    // A global pause lives with the host, so the slot's own timer and its sparse mark are not
    // touched.
    if (slot.strike->typeSparse == aiSPARSE_GLOBAL) {
        const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
        return !host.SharedSparseRuns(*slot.strike);
    }
    if (slot.sparseTime < kWeaponUserEpsilon) {
        slot.enableFlags &= ~aiSLOT_SPARSED;
        return true;
    }
    // The mark goes away shortly before the pause ends: at 0.3 left it is set, at 0.1 it is
    // cleared, yet the answer is false in both cases.
    if (slot.sparseTime > kWeaponUserSparseMark)
        slot.enableFlags |= aiSLOT_SPARSED;
    else
        slot.enableFlags &= ~aiSLOT_SPARSED;
    return false;
}

// --- the weapon list -----------------------------------------------------------------------

void aiWEAPON_USER::WeaponAdded(iaIACTOR* weapon)
{
    // A weapon already listed is not added again, so its entry keeps its index, which the slots
    // refer to, and its switches.
    if (!weapon || FindWeapon(weapon) >= 0)
        return;
    aiWEAPON_ENTRY entry;
    entry.weapon = dsWEAK_REF<iaIACTOR>(weapon);
    m_weapons.Push(entry);
}

void aiWEAPON_USER::WeaponEnabled(iaIACTOR* weapon)
{
    const int32_t at = FindWeapon(weapon);
    if (at >= 0)
        m_weapons[at].enabled = true;
}

void aiWEAPON_USER::WeaponDisabled(iaIACTOR* weapon)
{
    const int32_t at = FindWeapon(weapon);
    if (at >= 0)
        m_weapons[at].enabled = false;
}

float aiWEAPON_USER::AimScale() const
{
    const aiWEAPON_HOST& host = m_host ? *m_host : WeaponUserNeutralHost();
    // The factor given to SetAimScale is always stored but counts only while the host asks for it.
    return host.UsesAimFactor() ? m_aimScale * m_aimFactor : m_aimScale;
}

void aiWEAPON_USER::SetAimScale(float base, float factor)
{
    m_aimScale = base;
    m_aimFactor = factor;
}
