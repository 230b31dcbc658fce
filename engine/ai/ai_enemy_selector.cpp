#include "engine/ai/ai_enemy_selector.h"

#include <algorithm>
#include <optional>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_game_info.h"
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

const entENTITY* EntityOf(const aiTARGET* target) { return target ? target->GetEntity() : nullptr; }

bool IsShootable(const aiTARGET* target)
{
    const entENTITY* entity = EntityOf(target);
    return entity && (entity->GetEntityFlags() & entFLAG_SHOOTABLE);
}

bool IsMelee(const aiUNIT& unit) { return (unit.GetState().switchFlags & aiSWITCH_MELEE) != 0; }

float Uniform(float lo, float hi) { return lo + (hi - lo) * m3dGlobalRand().NextFloat(); }

void ScoreCandidateWith(aiENEMY_CANDIDATE& entry, const aiUNIT& unit, const aiENEMY_CHOICE_DESC& c, bool melee);

}   // namespace

// --- candidates ----------------------------------------------------------------------------

namespace {

// Whether a target's team is an enemy of the unit's: the relation of each
// object team met is worked out once, as the teams table cannot change
// during one filtering and levels have few teams.
class SELECTOR_TEAM_TEST {
public:
    explicit SELECTOR_TEAM_TEST(const aiUNIT& unit) : m_own(aiGetObjectTeam(&unit)), m_teams(gsTEAMS::Get()) {}

    bool IsEnemy(const aiTARGET& target)
    {
        // A unit's team comes from the game information it keeps; a record
        // whose object is gone names no unit and answers "NEUTRAL".
        const aiUNIT* brain = target.GetBrainUnit();
        const propGAME_INFO_IFACE* info = brain ? const_cast<aiUNIT*>(brain)->GetCachedProp() : nullptr;
        const dsSTRID team = info ? info->GetTeam() : target.GetObjectTeam();
        for (int32_t i = 0; i < m_count; ++i)
            if (m_known[i].team == team)
                return m_known[i].enemy;
        // As aiTARGET::GetTeam: a team the table does not know is neutral.
        const dsSTRID theirs = m_teams.IsKnownTeam(team) ? team : gsTeamNeutralId();
        const bool enemy = m_teams.GetRelation(m_own, theirs) == gsTEAM_ENEMY;
        if (m_count < kKnown)
            m_known[m_count++] = KNOWN{team, enemy};
        return enemy;
    }

private:
    static constexpr int32_t kKnown = 8;
    struct KNOWN {
        dsSTRID team;
        bool enemy = false;
    };
    dsSTRID m_own;
    const gsTEAMS& m_teams;
    KNOWN m_known[kKnown];
    int32_t m_count = 0;
};

}   // namespace

void aiCANDIDATES::Gather(const aiUNIT& unit) { GatherTargets(unit, false); }

void aiCANDIDATES::GatherEnemies(const aiUNIT& unit) { GatherTargets(unit, true); }

void aiCANDIDATES::GatherTargets(const aiUNIT& unit, bool enemiesOnly)
{
    m_entries.Clear();
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    SELECTOR_TEAM_TEST teams(unit);
    for (const aiTARGET_REGISTRY::ENTRY& entry : const_cast<aiSYSTEM*>(system)->GetTargets().GetEntries()) {
        aiTARGET* target = entry.record.Get();
        if (!target)
            continue;
        // The team first: it turns most targets away at the least cost.
        if (enemiesOnly && !teams.IsEnemy(*target))
            continue;
        // A unit's record names its unit directly; other records' objects
        // need the cast.
        const aiUNIT* other = target->IsBrainTarget() ? target->GetBrainUnit() : nullptr;
        const entENTITY* entity = other ? other : EntityOf(target);
        if (!entity || target->IsDead())
            continue;
        if (!(entity->GetEntityFlags() & entFLAG_AIMABLE) && (entity->GetEntityFlags() & entFLAG_HIDDEN))
            continue;
        if (target->IsObjectTarget() && !target->IsRegisteredEnemy())
            continue;
        if (target->IsBrainTarget() &&
            (!other || other == &unit || (other->GetState().conditionFlags & aiFLAG_REMOVED)))
            continue;
        aiENEMY_CANDIDATE candidate;
        candidate.isPlayer = target->IsPlayerTarget();
        candidate.target = target;
        m_entries.Push(candidate);
    }
}

// The filters below keep the order of the entries they keep.

void aiCANDIDATES::KeepEnemyTeams(const aiUNIT& unit)
{
    SELECTOR_TEAM_TEST teams(unit);
    int32_t kept = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (teams.IsEnemy(*m_entries[i].target))
            m_entries[kept++] = m_entries[i];
    m_entries.Truncate(kept);
}

void aiCANDIDATES::PreferShootable()
{
    bool any = false;
    for (const aiENEMY_CANDIDATE& entry : m_entries)
        any = any || IsShootable(entry.target);
    if (!any)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (IsShootable(m_entries[i].target))
            m_entries[kept++] = m_entries[i];
    m_entries.Truncate(kept);
}

void aiCANDIDATES::KeepAccepting(const aiUNIT& unit)
{
    if (m_entries.Count() <= 1 && !IsMelee(unit))
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].target->CanAcceptAttacker(&unit))
            m_entries[kept++] = m_entries[i];
    m_entries.Truncate(kept);
}

void aiCANDIDATES::KeepInView(const aiUNIT& unit)
{
    const auto* vision = dynamic_cast<const aiVISION_ROOT*>(unit.GetSubsystems().vision.Get());
    if (!vision) {
        m_entries.Clear();
        return;
    }
    const m3dV eye = vision->GetEyePosition();
    // The full vision's cone is taken once for every candidate.
    const auto* full = dynamic_cast<const aiVISION*>(vision);
    std::optional<aiSIGHT_CONE> cone;
    if (full)
        cone.emplace(*full, eye);
    int32_t kept = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        aiENEMY_CANDIDATE& entry = m_entries[i];
        m3dV origin, forward, up;
        entry.target->GetBody(origin, forward, up);
        const m3dV head = origin + up * entry.target->GetHeadHeight();
        if (!(cone ? cone->Sees(head) : vision->CanSee(eye, head)))
            continue;
        entry.origin = origin;
        entry.hasOrigin = true;
        m_entries[kept++] = entry;
    }
    m_entries.Truncate(kept);
}

void aiCANDIDATES::Score(const aiUNIT& unit)
{
    // As aiScoreCandidate on each, the class's coefficients read once.
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    const aiENEMY_CHOICE_DESC defaults;
    const aiENEMY_CHOICE_DESC& c = desc ? desc->enemyChoice : defaults;
    const bool melee = IsMelee(unit);
    for (aiENEMY_CANDIDATE& entry : m_entries)
        ScoreCandidateWith(entry, unit, c, melee);
}

void aiCANDIDATES::SortByScore()
{
    const int32_t count = m_entries.Count();
    if (count < 2)
        return;
    // Short lists, nearly in order already (the registry keeps its targets
    // in the order they came), go by insertion; stable either way.
    if (count <= 64) {
        for (int32_t i = 1; i < count; ++i) {
            if (!(m_entries[i].score < m_entries[i - 1].score))
                continue;
            const aiENEMY_CANDIDATE moving = m_entries[i];
            int32_t at = i;
            for (; at > 0 && moving.score < m_entries[at - 1].score; --at)
                m_entries[at] = m_entries[at - 1];
            m_entries[at] = moving;
        }
        return;
    }
    // A merge sort through a kept scratch list: the standard stable sort
    // would take a fresh buffer on every call.
    m_scratch.Resize(count);
    aiENEMY_CANDIDATE* from = &m_entries[0];
    aiENEMY_CANDIDATE* to = &m_scratch[0];
    for (int32_t width = 1; width < count; width *= 2) {
        for (int32_t lo = 0; lo < count; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
            int32_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                to[out++] = from[b].score < from[a].score ? from[b++] : from[a++];
            while (a < mid)
                to[out++] = from[a++];
            while (b < hi)
                to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != &m_entries[0])
        for (int32_t i = 0; i < count; ++i)
            m_entries[i] = from[i];
}

iaIACTOR* aiCANDIDATES::PickLowest() const
{
    const aiENEMY_CANDIDATE* best = nullptr;
    for (const aiENEMY_CANDIDATE& entry : m_entries)
        if (entry.score < kNeverPicked && (!best || entry.score < best->score))
            best = &entry;
    return best ? best->target->GetObject() : nullptr;
}

void aiCANDIDATES::RequestSight(aiUNIT& unit, std::unique_ptr<aiENEMY_SIGHT_QUERY>& reuse) const
{
    aiSYSTEM* system = aiGetSystem();
    if (!system || !system->GetQueries().HasNoQuery(&unit, aiQUERY_ENEMY_SIGHT))
        return;
    const auto* vision = dynamic_cast<const aiVISION_ROOT*>(unit.GetSubsystems().vision.Get());
    const m3dV eye = vision ? vision->GetEyePosition() : unit.GetPosition();
    std::unique_ptr<aiENEMY_SIGHT_QUERY> query = std::move(reuse);
    if (query)
        query->Reuse(unit.GetInstance());
    else
        query = std::make_unique<aiENEMY_SIGHT_QUERY>(unit.GetInstance());
    for (int32_t i = 0; i < std::min(m_entries.Count(), kSightRequests); ++i)
        query->Add(m_entries[i].target->GetObject(), eye, aiCandidateViewPoint(*m_entries[i].target));
    system->GetQueries().Request(&unit, aiQUERY_ENEMY_SIGHT, -1, std::move(query));
}

namespace {

void ScoreCandidateWith(aiENEMY_CANDIDATE& entry, const aiUNIT& unit, const aiENEMY_CHOICE_DESC& c, bool melee)
{
    const aiTARGET& target = *entry.target;
    const float d = ((entry.hasOrigin ? entry.origin : target.GetOrigin()) - unit.GetPosition()).Length();
    entry.distance = d;
    entry.isPlayer = target.IsPlayerTarget();
    if (melee) {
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

}   // namespace

void aiScoreCandidate(aiENEMY_CANDIDATE& entry, const aiUNIT& unit)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    const aiENEMY_CHOICE_DESC defaults;
    ScoreCandidateWith(entry, unit, desc ? desc->enemyChoice : defaults, IsMelee(unit));
}

m3dV aiCandidateViewPoint(const aiTARGET& target)
{
    m3dV origin, forward, up;
    target.GetBody(origin, forward, up);
    return origin + up * target.GetHeadHeight();
}

// --- sight query ---------------------------------------------------------------------------

void aiENEMY_SIGHT_QUERY::Reuse(objINSTANCE* unit)
{
    done = false;
    timeToLive = 1.0f;
    answer = nullptr;
    m_unit = unit;
    m_requests.Clear();
}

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
        aiSIGHT_FILTER filter(m_unit, entInstanceOf(object));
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
    list.GatherEnemies(unit);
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
    list.GatherEnemies(unit);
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
        auto* result = dynamic_cast<aiENEMY_SIGHT_QUERY*>(taken.get());
        out = result ? result->answer : nullptr;
        if (result) {
            taken.release();
            m_spareQuery.reset(result);
        }
        return true;
    }
    list.RequestSight(unit, m_spareQuery);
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
