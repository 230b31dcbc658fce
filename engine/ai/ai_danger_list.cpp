#include "engine/ai/ai_danger_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"

namespace {

aiROCKET_OWNER_FN gRocketOwner = nullptr;

// Drops the entries whose object is that object, or, for null, whose object
// is gone.
template <typename ENTRY>
void UnlinkEntries(dsVECTOR<ENTRY>& list, const iaIACTOR* object)
{
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (list[i].object.Get() == object)
            list.Erase(i);
}

// The centre of the instance's oriented box (its position while the box
// is not valid); false without an instance.
bool InstanceCentre(objINSTANCE* instance, m3dV& out)
{
    if (!instance)
        return false;
    const m3dOBOX box = instance->GetOBox();
    if (box.IsValid())
        box.GetCenter(out);
    else
        instance->GetPos(out);
    return true;
}

// Drops gone objects and refreshes the others' positions (each object an
// entity since its announcement).
template <typename ENTRY>
void RefreshEntries(dsVECTOR<ENTRY>& list)
{
    UnlinkEntries(list, nullptr);
    for (ENTRY& entry : list)
        InstanceCentre(entry.entity->GetInstance(), entry.position);
}

template <typename ENTRY>
const ENTRY* FindEntryById(const dsVECTOR<ENTRY>& list, int32_t id)
{
    for (const ENTRY& entry : list) {
        const iaIACTOR* object = entry.object.Get();
        if (object && object->GetHandle() == id)
            return &entry;
    }
    return nullptr;
}

template <typename ENTRY>
void DumpEntries(const dsVECTOR<ENTRY>& list, dsSTRING& out)
{
    out += dsStrFormat("%d [", list.Count());
    for (const ENTRY& entry : list) {
        const iaIACTOR* object = entry.object.Get();
        out += object ? object->GetName() : dsSTRING("?");
        if (const iaIACTOR* thrower = entry.thrower.Get())
            out += dsStrFormat("(%s)", thrower->GetName().CStr());
        out += ", ";
    }
    out += "]";
}

// The living AI units of the target registry's unit records, in registry
// order.
template <typename FN>
void ForEachLivingUnit(const aiSYSTEM& system, FN&& fn)
{
    for (const aiTARGET_REGISTRY::ENTRY& entry : system.GetTargets().GetEntries()) {
        const aiTARGET* record = entry.record.Get();
        // The registry's records are the AI's own: their units may be told.
        auto* unit = record ? const_cast<aiUNIT*>(record->LiveUnit()) : nullptr;
        if (unit && !unit->IsDead())
            fn(*unit);
    }
}

}   // namespace

bool aiDangerCentre(const iaIACTOR* object, m3dV& out) { return InstanceCentre(entInstanceOf(object), out); }

void aiSetRocketOwnerTest(aiROCKET_OWNER_FN test) { gRocketOwner = test; }

aiDANGER_LIST* aiGetDangerList()
{
    aiSYSTEM* system = aiGetSystem();
    return system ? &system->dangers : nullptr;
}

void aiDANGER_LIST::Clear()
{
    m_grenades.Clear();
    m_fires.Clear();
    m_bombs.Clear();
    while (!m_victims.IsEmpty())
        ReleaseVictim(m_victims.Count() - 1);
    m_rocketAlarm = 0;
}

// --- announcements ---------------------------------------------------------------------------

void aiDANGER_LIST::AddGrenade(iaIACTOR* thrower, iaIACTOR* grenade, const m3dV& launchPoint, const m3dV& throwerPoint)
{
    if (!grenade || !entInstanceOf(grenade))
        return;
    aiGRENADE_DANGER entry;
    entry.thrower.Set(thrower);
    entry.object.Set(grenade);
    entry.entity = dynamic_cast<const entENTITY*>(grenade);
    entry.team = aiGetObjectTeam(thrower);
    entry.launchPoint = launchPoint;
    entry.throwerPoint = throwerPoint;
    m_grenades.Push(entry);
}

void aiDANGER_LIST::RemoveGrenade(iaIACTOR* grenade)
{
    TellUnitsRemoved(grenade);
    UnlinkEntries(m_grenades, grenade);
    TellListeners(grenade);
}

void aiDANGER_LIST::AddFire(iaIACTOR* object, bool permanent)
{
    if (!object || !entInstanceOf(object))
        return;
    aiFIRE_DANGER entry;
    entry.object.Set(object);
    entry.entity = dynamic_cast<const entENTITY*>(object);
    entry.team = gsTeamNeutralId();
    entry.permanent = permanent;
    m_fires.Push(entry);
}

void aiDANGER_LIST::RemoveFire(iaIACTOR* object)
{
    TellListeners(object);
    UnlinkEntries(m_fires, object);
    TellUnitsRemoved(object);
}

void aiDANGER_LIST::AddBomb(iaIACTOR* object, float time)
{
    if (!object || !entInstanceOf(object))
        return;
    aiBOMB_DANGER entry;
    entry.object.Set(object);
    entry.entity = dynamic_cast<const entENTITY*>(object);
    entry.team = gsTeamNeutralId();
    entry.time = time;
    m_bombs.Push(entry);
}

void aiDANGER_LIST::RemoveBomb(iaIACTOR* object)
{
    UnlinkEntries(m_bombs, object);
    TellUnitsRemoved(object);
}

void aiDANGER_LIST::NoticeFlyingRocket(const iaIACTOR* object)
{
    const iaIACTOR* owner = object && gRocketOwner ? gRocketOwner(object) : nullptr;
    if (owner && sysIsLocalPlayer(owner))
        m_rocketAlarm = 2;
}

void aiDANGER_LIST::TellUnitsRemoved(iaIACTOR* object) const
{
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    ForEachLivingUnit(*system, [object](aiUNIT& unit) {
        if (auto* perception = dynamic_cast<aiPERCEPTION_NULL*>(unit.GetSubsystems().perc.Get()))
            perception->DangerGone(object);
    });
}

void aiDANGER_LIST::TellListeners(iaIACTOR* object) const
{
    // A copy: a listener may leave the list while it is told.
    const dsVECTOR<aiDANGER_LISTENER*> listeners = m_listeners;
    for (aiDANGER_LISTENER* listener : listeners)
        listener->OnDangerRemoved(object);
}

void aiDANGER_LIST::AddListener(aiDANGER_LISTENER* listener)
{
    if (listener && m_listeners.FindFrom(listener) < 0)
        m_listeners.Push(listener);
}

void aiDANGER_LIST::RemoveListener(aiDANGER_LISTENER* listener)
{
    const int32_t at = m_listeners.FindFrom(listener);
    if (at >= 0)
        m_listeners.Erase(at);
}

// --- look-ups --------------------------------------------------------------------------------

const aiGRENADE_DANGER* aiDANGER_LIST::FindGrenade(int32_t id) const { return FindEntryById(m_grenades, id); }
const aiFIRE_DANGER* aiDANGER_LIST::FindFire(int32_t id) const { return FindEntryById(m_fires, id); }

const aiDANGER* aiDANGER_LIST::FindDanger(int32_t id) const
{
    if (const aiDANGER* grenade = FindGrenade(id))
        return grenade;
    return FindFire(id);
}

bool aiDANGER_LIST::IsFireListed(const iaIACTOR* object) const
{
    if (!object)
        return false;
    for (const aiFIRE_DANGER& entry : m_fires)
        if (entry.object.Get() == object)
            return true;
    return false;
}

m3dV aiDANGER_LIST::AwayFromBomb(int32_t id, const m3dV& point) const
{
    const aiBOMB_DANGER* bomb = FindEntryById(m_bombs, id);
    if (!bomb)
        return point;
    m3dV away = point - bomb->position;
    away.NormalizeOrUp();
    return point + away * aiBOMB_STEP_AWAY;
}

float aiDANGER_LIST::GrenadeCost(const m3dV& point) const
{
    float cost = 0.0f;
    for (const aiGRENADE_DANGER& entry : m_grenades) {
        const float d = (point - entry.position).Length() + 0.000001f;
        cost += 20.0f / d;
        if (d < aiGRENADE_COST_NEAR)
            cost += (aiGRENADE_COST_NEAR - d) * 50.0f;
    }
    return cost;
}

bool aiDANGER_LIST::MayThrowGrenade(const aiUNIT* unit) const
{
    const aiSYSTEM* system = aiGetSystem();
    iaIACTOR* enemy = unit ? unit->GetEnemy() : nullptr;
    const aiTARGET* target = enemy && system ? system->GetTargets().GetRecord(enemy) : nullptr;
    if (!target || !target->IsValid())
        return false;
    const aiBRAIN_DESC* desc = unit->GetBrainDesc();
    if (!unit->GetState().group || (unit->GetState().flags & aiFLAG2_BOSS))
        return true;
    if (!target->IsInCover())
        return !desc || desc->abilities.abilThrowGrenadeAtOpenEnemy;
    return IsVictim(target);
}

// --- the frame -------------------------------------------------------------------------------

void aiDANGER_LIST::Update()
{
    CleanVictims();
    RefreshEntries(m_grenades);
    RefreshEntries(m_fires);
    RefreshEntries(m_bombs);
    if (!m_grenades.IsEmpty() || !m_fires.IsEmpty() || !m_bombs.IsEmpty())
        NotifyUnits();
    if (m_rocketAlarm > 0)
        --m_rocketAlarm;
}

void aiDANGER_LIST::NotifyUnits()
{
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    // The living units, in registry order, as arrays of their own: the
    // distance loops read only the positions, the ranges and the open flags.
    // A unit's perception is looked at only once a danger comes within the
    // widest range of its class (its grenade radius is drawn within the
    // class's "grAvoidRadius"): a unit without a full perception, or one
    // that holds a danger, is closed then; a unit told of one danger takes
    // no other (it closes too).
    NOTICE_UNITS& u = m_noticeUnits;
    // Room for every registry entry at once, filled through plain pointers
    // and cut to the units found; the near marks are padded to whole 8-byte
    // words (zero past the last unit) for the word-wise scan below.
    const int32_t most = system->GetTargets().GetEntries().Count();
    u.Size(most);
    aiUNIT** units = u.units.Data();
    float* unitXs = u.xs.Data();
    float* unitYs = u.ys.Data();
    float* unitZs = u.zs.Data();
    float* unitRanges[3] = {u.rangeSq[0].Data(), u.rangeSq[1].Data(), u.rangeSq[2].Data()};
    int32_t found = 0;
    // Units of one class share their description: read once per class run.
    const iactor* lastClass = nullptr;
    const aiPERCEPTION_DESC* lastRanges = nullptr;
    float classSq[3] = {0.0f, 0.0f, 0.0f};
    ForEachLivingUnit(*system, [&](aiUNIT& unit) {
        if (!lastRanges || unit.GetClassDesc() != lastClass) {
            static const aiPERCEPTION_DESC defaults;
            const aiBRAIN_DESC* desc = unit.GetBrainDesc();
            lastClass = unit.GetClassDesc();
            lastRanges = desc ? &desc->perception : &defaults;
            // The widest grenade radius, a little wider for the draw's rounding.
            const float grenade = lastRanges->grAvoidRadius.Max() * 1.001f + 0.001f;
            const float radii[3] = {grenade, lastRanges->radAvoidBonfire, lastRanges->radAvoidBomb};
            for (int32_t kind = 0; kind < 3; ++kind)
                classSq[kind] = radii[kind] * radii[kind];
        }
        const m3dV& at = unit.GetPosition();
        units[found] = &unit;
        unitXs[found] = at.x;
        unitYs[found] = at.y;
        unitZs[found] = at.z;
        for (int32_t kind = 0; kind < 3; ++kind)
            unitRanges[kind][found] = classSq[kind];
        ++found;
    });
    const int32_t count = found;
    if (count == 0) {
        u.Clear();
        return;
    }
    // The unit's perception when it may be told; null (and closed) when not.
    const auto perceptionOf = [&u](int32_t i) -> aiPERCEPTION* {
        if (aiPERCEPTION* known = u.perceptions[i])
            return known;
        aiUNIT_SUBSYSTEM* subsystem = u.units[i]->GetSubsystems().perc.Get();
        aiPERCEPTION* perception = nullptr;
        if (subsystem)   // the full perception itself is by far the most common: no cast search
            perception = typeid(*subsystem) == typeid(aiPERCEPTION) ? static_cast<aiPERCEPTION*>(subsystem)
                                                                    : dynamic_cast<aiPERCEPTION*>(subsystem);
        if (!perception || perception->GetDanger().kind != aiDANGER_NONE) {
            u.open[i] = 0;
            return nullptr;
        }
        const float radius = perception->GetGrenadeRadius();
        u.grenadeSq[i] = radius * radius;
        u.perceptions[i] = perception;
        return perception;
    };
    const dsSTRID neutral = gsTeamNeutralId();
    const auto tell = [&](const aiDANGER& danger, int32_t kind) {
        iaIACTOR* object = danger.object.Get();
        if (!object)
            return;
        const bool teamed = kind == 0 && danger.team != neutral;
        const m3dV at = danger.position;
        const float* __restrict rangeSq = u.rangeSq[kind].Data();
        const float* __restrict xs = u.xs.Data();
        const float* __restrict ys = u.ys.Data();
        const float* __restrict zs = u.zs.Data();
        const int32_t* __restrict open = u.open.Data();
        uint8_t* __restrict near = u.near.Data();
        // First the distance tests alone (a loop without calls or branches,
        // which the compiler vectorises), then the notices to the units in
        // range, found 8 marks at a time. The marks are bytes, which may
        // alias anything: the pointers are restrict and the count is kept
        // from the mark computed, not read back, so the loop stays one the
        // compiler can vectorise.
        const float ax = at.x, ay = at.y, az = at.z;
        int32_t hits = 0;
        for (int32_t i = 0; i < count; ++i) {
            const float dx = xs[i] - ax;
            const float dy = ys[i] - ay;
            const float dz = zs[i] - az;
            const int32_t mark = open[i] & int32_t(dx * dx + dy * dy + dz * dz <= rangeSq[i]);
            near[i] = uint8_t(mark);
            hits += mark;
        }
        const int32_t padded = u.Padded();
        for (int32_t w = 0; hits > 0 && w < padded; w += 8) {
            uint64_t word = 0;
            std::memcpy(&word, near + w, sizeof(word));
            while (word != 0) {
                // Each mark is 0 or 1: the lowest set bit is the first unit
                // in range, and clearing it drops that unit's mark.
                const int32_t i = w + std::countr_zero(word) / 8;
                word &= word - 1;
                --hits;
                aiPERCEPTION* perception = perceptionOf(i);
                if (!perception)
                    continue;
                if (kind == 0) {
                    const m3dV d = {xs[i] - at.x, ys[i] - at.y, zs[i] - at.z};
                    if (d.x * d.x + d.y * d.y + d.z * d.z > u.grenadeSq[i])
                        continue;
                }
                if (teamed) {
                    if (!u.teamRead[i]) {
                        u.teams[i] = aiGetObjectTeam(u.units[i]);
                        u.teamRead[i] = 1;
                    }
                    if (gsTEAMS::Get().GetRelation(danger.team, u.teams[i]) != gsTEAM_ENEMY)
                        continue;
                }
                if (kind == 0)
                    perception->NoticeGrenade(object);
                else if (kind == 1)
                    perception->NoticeBonfire(object);
                else
                    perception->NoticeTimedBomb(object);
                u.open[i] = perception->GetDanger().kind == aiDANGER_NONE ? 1 : 0;
            }
        }
    };
    for (const aiGRENADE_DANGER& entry : m_grenades)
        tell(entry, 0);
    for (const aiFIRE_DANGER& entry : m_fires)
        tell(entry, 1);
    for (const aiBOMB_DANGER& entry : m_bombs)
        tell(entry, 2);
    u.Clear();
}

void aiDANGER_LIST::NOTICE_UNITS::Size(int32_t n)
{
    const int32_t padded = (n + 7) & ~7;
    if (units.Count() < n) {
        units.Resize(n);
        perceptions.Resize(n);
        xs.Resize(n);
        ys.Resize(n);
        zs.Resize(n);
        for (dsVECTOR<float>& ranges : rangeSq)
            ranges.Resize(n);
        grenadeSq.Resize(n);
        open.Resize(n);
        teams.Resize(n);
        teamRead.Resize(n);
    }
    if (near.Count() < padded)
        near.Resize(padded);
    count = n;
    std::fill_n(perceptions.Data(), n, nullptr);
    std::fill_n(open.Data(), n, 1);
    std::fill_n(teamRead.Data(), n, uint8_t(0));
    std::fill_n(near.Data(), padded, uint8_t(0));
}

void aiDANGER_LIST::Dump(dsSTRING& out) const
{
    out += "Grenades: ";
    DumpEntries(m_grenades, out);
    out += "\r\n\tFires: ";
    DumpEntries(m_fires, out);
    out += "\r\n\tBombs: ";
    DumpEntries(m_bombs, out);
    out += "\r\n\tvictims: [";
    for (const dsSHARED_PTR<aiTARGET>& target : m_victims)
        if (const iaIACTOR* object = target->GetObject())
            out += object->GetName() + ", ";
    out += "]";
}

// --- victims ---------------------------------------------------------------------------------

bool aiDANGER_LIST::AddVictim(iaIACTOR* target)
{
    aiSYSTEM* system = aiGetSystem();
    if (!target || !system)
        return false;
    aiTARGET* record = system->GetTargets().GetRecord(target);
    if (!record || IsVictim(record))
        return false;
    system->GetTargets().Acquire(target);
    m_victims.Push(system->GetTargets().Share(record));
    return true;
}

bool aiDANGER_LIST::IsVictim(const aiTARGET* target) const
{
    for (const dsSHARED_PTR<aiTARGET>& victim : m_victims)
        if (target && victim.Get() == target)
            return true;
    return false;
}

void aiDANGER_LIST::ReleaseVictim(int32_t index)
{
    // The share keeps the record alive until its reference is given back.
    const dsSHARED_PTR<aiTARGET> record = m_victims[index];
    m_victims.Erase(index);
    if (aiSYSTEM* system = aiGetSystem())
        system->GetTargets().ReleaseRecord(record.Get());
}

void aiDANGER_LIST::RemoveVictim(const aiTARGET* target)
{
    for (int32_t i = m_victims.Count() - 1; i >= 0; --i)
        if (m_victims[i].Get() == target)
            ReleaseVictim(i);
}

void aiDANGER_LIST::CleanVictims()
{
    for (int32_t i = m_victims.Count() - 1; i >= 0; --i) {
        const aiTARGET* target = m_victims[i].Get();
        if (!target || !target->IsValid() || !target->IsInCover())
            ReleaseVictim(i);
    }
}
