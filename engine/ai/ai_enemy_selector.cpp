#include "engine/ai/ai_enemy_selector.h"

#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpgame/mpg_teams.h"

namespace {

constexpr int32_t kSightRequests = 10;
constexpr float kNeverPicked = 888888.9f;

const entENTITY* EntityOf(const aiTARGET* target)
{
    return target ? dynamic_cast<const entENTITY*>(target->GetObject()) : nullptr;
}

bool IsShootable(const aiTARGET* target)
{
    const entENTITY* entity = EntityOf(target);
    return entity && (entity->GetEntityFlags() & entFLAG_SHOOTABLE);
}

bool IsMelee(const aiUNIT& unit) { return (unit.GetState().switchFlags & aiSWITCH_MELEE) != 0; }

float Uniform(float lo, float hi) { return lo + (hi - lo) * m3dGlobalRand().NextFloat(); }

}   // namespace

// --- candidates ----------------------------------------------------------------------------

void aiCANDIDATES::Gather(const aiUNIT& unit)
{
    m_entries.Clear();
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    for (const aiTARGET_REGISTRY::ENTRY& entry : const_cast<aiSYSTEM*>(system)->GetTargets().GetEntries()) {
        aiTARGET* target = entry.record.Get();
        const entENTITY* entity = EntityOf(target);
        if (!entity || target->IsDead())
            continue;
        if (!(entity->GetEntityFlags() & entFLAG_AIMABLE) && (entity->GetEntityFlags() & entFLAG_HIDDEN))
            continue;
        if (target->IsObjectTarget() && !target->IsRegisteredEnemy())
            continue;
        if (target->IsBrainTarget()) {
            const auto* other = dynamic_cast<const aiUNIT*>(entity);
            if (!other || other == &unit || (other->GetState().conditionFlags & aiFLAG_REMOVED))
                continue;
        }
        aiENEMY_CANDIDATE candidate;
        candidate.isPlayer = target->IsPlayerTarget();
        candidate.target = target;
        m_entries.Push(candidate);
    }
}

void aiCANDIDATES::KeepEnemyTeams(const aiUNIT& unit)
{
    const dsSTRID own = aiGetObjectTeam(&unit);
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i)
        if (gsTEAMS::Get().GetRelation(own, m_entries[i].target->GetTeam()) != gsTEAM_ENEMY)
            m_entries.Erase(i);
}

void aiCANDIDATES::PreferShootable()
{
    bool any = false;
    for (const aiENEMY_CANDIDATE& entry : m_entries)
        any = any || IsShootable(entry.target);
    for (int32_t i = m_entries.Count() - 1; any && i >= 0; --i)
        if (!IsShootable(m_entries[i].target))
            m_entries.Erase(i);
}

void aiCANDIDATES::KeepAccepting(const aiUNIT& unit)
{
    if (m_entries.Count() <= 1 && !IsMelee(unit))
        return;
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i)
        if (!m_entries[i].target->CanAcceptAttacker(&unit))
            m_entries.Erase(i);
}

void aiCANDIDATES::KeepInView(const aiUNIT& unit)
{
    const auto* vision = dynamic_cast<const aiVISION_ROOT*>(unit.GetSubsystems().vision.Get());
    if (!vision) {
        m_entries.Clear();
        return;
    }
    const m3dV eye = vision->GetEyePosition();
    for (int32_t i = m_entries.Count() - 1; i >= 0; --i)
        if (!vision->CanSee(eye, aiCandidateViewPoint(*m_entries[i].target)))
            m_entries.Erase(i);
}

void aiCANDIDATES::Score(const aiUNIT& unit)
{
    for (aiENEMY_CANDIDATE& entry : m_entries)
        aiScoreCandidate(entry, unit);
}

void aiCANDIDATES::SortByScore()
{
    auto* begin = m_entries.Count() ? &m_entries[0] : nullptr;
    if (!begin)
        return;
    std::stable_sort(begin, begin + m_entries.Count(),
                     [](const aiENEMY_CANDIDATE& a, const aiENEMY_CANDIDATE& b) { return a.score < b.score; });
}

iaIACTOR* aiCANDIDATES::PickLowest() const
{
    const aiENEMY_CANDIDATE* best = nullptr;
    for (const aiENEMY_CANDIDATE& entry : m_entries)
        if (entry.score < kNeverPicked && (!best || entry.score < best->score))
            best = &entry;
    return best ? best->target->GetObject() : nullptr;
}

void aiCANDIDATES::RequestSight(aiUNIT& unit) const
{
    aiSYSTEM* system = aiGetSystem();
    if (!system || !system->GetQueries().HasNoQuery(&unit, aiQUERY_ENEMY_SIGHT))
        return;
    const auto* vision = dynamic_cast<const aiVISION_ROOT*>(unit.GetSubsystems().vision.Get());
    const m3dV eye = vision ? vision->GetEyePosition() : unit.GetPosition();
    auto query = std::make_unique<aiENEMY_SIGHT_QUERY>(unit.GetInstance());
    for (int32_t i = 0; i < std::min(m_entries.Count(), kSightRequests); ++i)
        query->Add(m_entries[i].target->GetObject(), eye, aiCandidateViewPoint(*m_entries[i].target));
    system->GetQueries().Request(&unit, aiQUERY_ENEMY_SIGHT, -1, std::move(query));
}

void aiScoreCandidate(aiENEMY_CANDIDATE& entry, const aiUNIT& unit)
{
    const aiTARGET& target = *entry.target;
    const float d = (target.GetOrigin() - unit.GetPosition()).Length();
    entry.distance = d;
    entry.isPlayer = target.IsPlayerTarget();
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    const aiENEMY_CHOICE_DESC defaults;
    const aiENEMY_CHOICE_DESC& c = desc ? desc->enemyChoice : defaults;
    if (IsMelee(unit)) {
        if (entry.isPlayer)
            entry.score = d < c.distEnemyPlayerOnly ? 0.0f : c.coefFEM_dist_Plr * d;
        else
            entry.score = c.coefFEM_dist_AI * d;
        return;
    }
    entry.opened = !target.IsInCover() || target.IsMinizoom();
    if (entry.isPlayer)
        entry.score = d * (entry.opened ? c.coefFER_dist_PlrOpened : c.coefFER_dist_PlrCovered);
    else
        entry.score = d * (entry.opened ? c.coefFER_dist_AiOpened : c.coefFER_dist_AiCovered);
}

m3dV aiCandidateViewPoint(const aiTARGET& target)
{
    return target.GetOrigin() + target.GetUp() * target.GetHeadHeight();
}

// --- sight query ---------------------------------------------------------------------------

void aiENEMY_SIGHT_QUERY::Add(iaIACTOR* object, const m3dV& eye, const m3dV& point)
{
    REQUEST request;
    request.object.Set(object);
    request.eye = eye;
    request.point = point;
    m_requests.Push(request);
}

void aiENEMY_SIGHT_QUERY::Step()
{
    answer = nullptr;
    for (const REQUEST& request : m_requests) {
        iaIACTOR* object = request.object.Get();
        if (!object)
            continue;
        aiSIGHT_FILTER filter(m_unit, aiInstanceOf(object));
        if (!cdtWORLD::IsSegmentClear(request.eye, request.point, &filter))
            continue;
        const auto* entity = dynamic_cast<const entENTITY*>(object);
        if (entity && (entity->GetEntityFlags() & entFLAG_SHOOTABLE)) {
            answer = object;
            break;
        }
        if (!answer)
            answer = object;
    }
    done = true;
}

// --- selectors -----------------------------------------------------------------------------

int32_t aiENEMY_SELECTOR::GetKind() const { return aiKIND_NULL; }
int32_t aiENEMY_SELECTOR_FULL::GetKind() const { return aiKIND_FULL; }

bool aiAcceptCandidate(aiTARGET& target, aiUNIT& unit)
{
    return !target.IsObject(nullptr) && !target.IsDead() && target.CanAcceptAttacker(&unit);
}

void aiENEMY_SELECTOR_FULL::Tick(float dt)
{
    m_reselect = m_reselect < dt + 0.000001f ? 0.0f : m_reselect - dt;
    m_sight = m_sight < dt + 0.000001f ? 0.0f : m_sight - dt;
}

void aiENEMY_SELECTOR_FULL::RestartReselect()
{
    const aiSYSTEM* system = aiGetSystem();
    const int32_t count = system ? const_cast<aiSYSTEM*>(system)->GetTargets().GetEntries().Count() : 0;
    m_reselect = Uniform(0.1f, 0.2f) * float(count);
}

bool aiENEMY_SELECTOR_FULL::CanChoose()
{
    aiUNIT& unit = *GetUnit();
    const aiSTATE& state = unit.GetState();
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    if ((state.enemyFlags & aiENEMY_GIVEN) || (state.switchFlags & aiSWITCH_NO_SELECTION) ||
        (desc && desc->GetKind(aiSUB_ENEMY) == aiKIND_NULL) || (state.actionFlags & 0x3) || !tracker ||
        !tracker->CanBeReplaced() || unit.GetWeaponUser().GetSlots().Count() == 0)
        return false;
    return (state.enemyFlags & aiENEMY_SEARCHING) || tracker->IsFreeToReselect() || ReselectDue();
}

bool aiENEMY_SELECTOR_FULL::ReselectDue()
{
    if (m_reselect > 0.000001f)
        return false;
    iaIACTOR* best = PickCandidate();
    const aiENEMY_TRK* tracker = GetUnit()->GetSubsystems().enemy.Get();
    if (best && tracker && !tracker->IsSame(best))
        return true;
    RestartReselect();
    return false;
}

void aiENEMY_SELECTOR_FULL::GatherVisibleCandidates()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    aiCANDIDATES& list = system->GetCandidates();
    const aiUNIT& unit = *GetUnit();
    list.Gather(unit);
    list.KeepEnemyTeams(unit);
    list.KeepAccepting(unit);
    list.KeepInView(unit);
    list.Score(unit);
    list.SortByScore();
}

void aiENEMY_SELECTOR_FULL::GatherCandidates()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    aiCANDIDATES& list = system->GetCandidates();
    const aiUNIT& unit = *GetUnit();
    list.Gather(unit);
    list.KeepEnemyTeams(unit);
    list.PreferShootable();
    list.KeepAccepting(unit);
    list.Score(unit);
}

iaIACTOR* aiENEMY_SELECTOR_FULL::PickCandidate()
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return nullptr;
    GatherCandidates();
    return system->GetCandidates().PickLowest();
}

bool aiENEMY_SELECTOR_FULL::FindBest(iaIACTOR*& out)
{
    out = nullptr;
    aiSYSTEM* system = aiGetSystem();
    if (!system || m_sight > 0.000001f)
        return false;
    aiUNIT& unit = *GetUnit();
    GatherVisibleCandidates();
    aiCANDIDATES& list = system->GetCandidates();
    if (list.GetEntries().Count() == 0)
        return true;
    if (system->GetQueries().IsReady(&unit, aiQUERY_ENEMY_SIGHT)) {
        std::unique_ptr<aiQUERY> taken = system->GetQueries().TakeResult(&unit, aiQUERY_ENEMY_SIGHT);
        const auto* result = dynamic_cast<const aiENEMY_SIGHT_QUERY*>(taken.get());
        out = result ? result->answer : nullptr;
        return true;
    }
    list.RequestSight(unit);
    if (unit.GetState().enemyFlags & aiENEMY_KNOWN)
        m_sight = Uniform(0.2f, 0.5f);
    return false;
}

void aiENEMY_SELECTOR_FULL::Update(float dt)
{
    Tick(dt);
    aiUNIT& unit = *GetUnit();
    uint32_t& flags = unit.GetState().enemyFlags;
    if (!CanChoose()) {
        flags &= ~aiENEMY_SEARCHING;
        return;
    }
    iaIACTOR* candidate = nullptr;
    if (FindBest(candidate)) {
        flags &= ~aiENEMY_SEARCHING;
        const aiENEMY_TRK* current = unit.GetSubsystems().enemy.Get();
        if (candidate && current && current->IsSame(candidate)) {
            RestartReselect();
            return;
        }
        if (candidate && aiENEMY_CONTROLLER::SetEnemy(unit, candidate, true, &aiAcceptCandidate)) {
            RestartReselect();
            return;
        }
        iaIACTOR* picked = candidate ? nullptr : PickCandidate();
        if (picked && current && current->IsSame(picked)) {
            RestartReselect();
            return;
        }
        if (picked && aiENEMY_CONTROLLER::SetEnemy(unit, picked, false, &aiAcceptCandidate)) {
            RestartReselect();
            return;
        }
        aiENEMY_CONTROLLER::ClearEnemy(unit);
        return;
    }
    flags |= aiENEMY_SEARCHING;
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    if (tracker && tracker->IsSame(nullptr))
        if (iaIACTOR* picked = PickCandidate())
            aiENEMY_CONTROLLER::SetEnemy(unit, picked, false, &aiAcceptCandidate);
}
