/*
 * Gathers the targets an AI unit may aim at, narrows them, scores them by weighted distance, and
 * then picks the lowest score or asks which of the leading entries has a clear fire line. The
 * collecting, filtering, scoring and sorting steps all change the caller's list in place, so what
 * one step stores, such as the origin read by the view filter, serves the next. Scoring has to
 * precede sorting and picking, because a collected entry starts with a fixed score unrelated to
 * its distance. The fire-line answer spans calls: one posts the query and a later one collects its
 * result.
 */
#include "engine/ai/ai_target_candidates.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_fire_line_query.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/props/prop_turret_aim.h"

namespace {

// Insertion sort may compare every pair, 4950 for 100 entries, so longer lists go to the heap
// sort.
constexpr int32_t kExchangeSortMax = 100;
// A pick needs a score strictly below this. An unscored entry's 888.888 passes that test too, so
// the bound does not catch a skipped scoring step.
constexpr float kNeverPicked = 888888.9f;

bool IsShootable(const aiTARGET* target)
{
    const entENTITY* entity = target ? target->GetEntity() : nullptr;
    return entity && (entity->GetEntityFlags() & entFLAG_SHOOTABLE);
}

bool IsMelee(const aiUNIT& unit) { return (unit.GetState().switchFlags & aiSWITCH_MELEE) != 0; }

// Removes, keeping the order of the rest, the entries `keep` refuses.
template <typename KEEP>
void KeepWhere(aiTARGET_CANDIDATES& list, KEEP keep)
{
    // The write index never passes the read index, so no untested entry is overwritten. With B
    // refused in A B C D, C moves to slot 1, D to slot 2, and the list is cut to 3. The copy comes
    // after the test, so what `keep` writes into an entry is kept.
    int32_t kept = 0;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (keep(list[i]))
            list[kept++] = list[i];
    list.Truncate(kept);
}

// A unit's team (aiGetObjectTeam) read from the game information it keeps.
dsSTRID UnitTeam(const aiUNIT& unit)
{
    const propGAME_INFO_IFACE* info = const_cast<aiUNIT&>(unit).GetCachedProp();
    return info ? info->GetTeam() : gsTeamNeutralId();
}

// Whether a target's team is an enemy of the unit's: the relation of each
// team met is worked out once, as the teams table cannot change during one
// filtering and levels have few teams.
class TEAM_MASK {
public:
    // Keeps a reference to the teams table and remembers its answers, so a mask should live for
    // one pass only; a kept one would go on giving old relations.
    explicit TEAM_MASK(const aiUNIT& unit) : TEAM_MASK(UnitTeam(unit)) {}
    explicit TEAM_MASK(dsSTRID own) : m_own(own), m_teams(gsTEAMS::Get()) {}

    bool Contains(const aiTARGET& target)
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
        // The relation is asked from the unit's team towards the target's, and only an outright
        // enemy passes; neutral teams are filtered out.
        const bool enemy = m_teams.GetRelation(m_own, theirs) == gsTEAM_ENEMY;
        // Stored under the team as read, before the neutral replacement, so an unknown team is
        // also found next time. From a ninth team on, answers are still right but worked out at
        // each call.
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

// Shared by the single-entry and whole-list scoring, so both give the same numbers. With
// coefficients of 1 for opened and 2 for covered, a covered target at 10 scores 20 and loses to an
// open one at 15.
void ScoreWith(aiTARGET_CANDIDATE& entry, const aiUNIT& unit, const aiENEMY_CHOICE_DESC& c, bool melee)
{
    const aiTARGET& target = *entry.target;
    const float d = ((entry.hasOrigin ? entry.origin : target.GetOrigin()) - unit.GetPosition()).Length();
    entry.distance = d;
    entry.player = target.IsPlayerTarget();
    // Melee scores ignore cover, so `opened` keeps its earlier value here. A player exactly at
    // distEnemyPlayerOnly is already scaled by distance; only a nearer one gets 0.
    if (melee) {
        if (entry.player)
            entry.score = d < c.distEnemyPlayerOnly ? 0.0f : c.coefFEM_dist_Plr * d;
        else
            entry.score = c.coefFEM_dist_AI * d;
        return;
    }
    // A target in cover counts as opened while it is in minizoom.
    entry.opened = !target.IsInCover() || target.IsMinizoom();
    if (entry.player)
        entry.score = d * (entry.opened ? c.coefFER_dist_PlrOpened : c.coefFER_dist_PlrCovered);
    else
        entry.score = d * (entry.opened ? c.coefFER_dist_AiOpened : c.coefFER_dist_AiCovered);
}

// Stable: the registry keeps its targets in the order they came, and a
// short list is often nearly in order already.
void InsertionSort(aiTARGET_CANDIDATES& list)
{
    for (int32_t i = 1; i < list.Count(); ++i) {
        // An entry not below its predecessor is already in place, which makes a nearly sorted list
        // cost about one comparison per entry.
        if (!(list[i].score < list[i - 1].score))
            continue;
        // Copied out first, because the shift below overwrites its slot. The strict comparison
        // stops at an equal score, which keeps ties in order: 5, 7, 3 becomes 3, 5, 7 by shifting
        // 7 and then 5.
        const aiTARGET_CANDIDATE moving = list[i];
        int32_t at = i;
        for (; at > 0 && moving.score < list[at - 1].score; --at)
            list[at] = list[at - 1];
        list[at] = moving;
    }
}

// Moves the entry at `at` down the max-heap of the first `count` entries.
void SiftDown(aiTARGET_CANDIDATES& list, int32_t at, int32_t count)
{
    for (;;) {
        int32_t child = 2 * at + 1;
        if (child >= count)
            return;
        if (child + 1 < count && list[child].score < list[child + 1].score)
            ++child;
        if (!(list[at].score < list[child].score))
            return;
        std::swap(list[at], list[child]);
        at = child;
    }
}

// In place, no buffer taken: the largest goes to the end each round.
void HeapSort(aiTARGET_CANDIDATES& list)
{
    const int32_t count = list.Count();
    // Starts at the last entry that has a child and works back to the root, so the subtrees are
    // heaps before their parent is sifted. For 101 entries that is index 49, with children 99 and
    // 100.
    for (int32_t i = count / 2 - 1; i >= 0; --i)
        SiftDown(list, i, count);
    for (int32_t end = count - 1; end > 0; --end) {
        std::swap(list[0], list[end]);
        // Passing `end` as the count leaves the entries already placed at the tail out of the
        // heap.
        SiftDown(list, 0, end);
    }
}

// Appends the record when it lives and the unit may aim at it.
void PushIfAccepted(aiTARGET_CANDIDATES& list, aiTARGET* target, const aiUNIT_TARGET_PREDICATE& predicate)
{
    if (target->IsDead() || !predicate.Accept(*target))
        return;
    // Only the target and the player flag are filled in here; distance, score and cover state keep
    // their defaults until scoring.
    aiTARGET_CANDIDATE candidate;
    candidate.player = target->IsPlayerTarget();
    candidate.target = target;
    list.Push(candidate);
}

}   // namespace

// --- the per-team enemy lists --------------------------------------------------------------

const std::vector<aiTARGET*>& aiTEAM_ENEMY_LISTS::Get(dsSTRID team, const aiTARGET_REGISTRY& registry)
{
    auto list = std::find_if(m_lists.begin(), m_lists.end(), [team](const LIST& l) { return l.team == team; });
    if (list == m_lists.end()) {
        // Adding a team can reallocate m_lists, so a reference returned earlier for another team
        // must not be used after this call.
        m_lists.push_back(LIST{team, 0, 0, {}});
        list = m_lists.end() - 1;
    }
    const uint64_t standing = gsTEAMS::StandingChanges();
    const uint64_t entries = registry.GetEntryChanges();
    // Both counters must match: a changed relation leaves the registry's entries alone, and a new
    // record need not touch any team.
    if (list->standingAt == standing && list->entriesAt == entries)
        return list->records;
    list->records.clear();
    // Made anew for each rebuild, so no relation remembered from before the change is reused.
    TEAM_MASK mask(team);
    for (const aiTARGET_REGISTRY::ENTRY& entry : registry.GetEntries())
        if (aiTARGET* target = entry.record.Get(); target && mask.Contains(*target))
            list->records.push_back(target);
    list->standingAt = standing;
    list->entriesAt = entries;
    return list->records;
}

// --- predicates and filters ----------------------------------------------------------------

bool aiUNIT_TARGET_PREDICATE::Accept(const aiTARGET& target) const
{
    // A unit's record names its unit directly (null once the unit is gone,
    // when the record is no brain target either); other records' objects
    // need the cast.
    const aiUNIT* other = target.LiveUnit();
    const entENTITY* entity = other ? other : target.GetEntity();
    if (!entity)
        return false;
    // Only hidden and not aimable together refuse; a hidden entity flagged aimable passes.
    if (!(entity->GetEntityFlags() & entFLAG_AIMABLE) && (entity->GetEntityFlags() & entFLAG_HIDDEN))
        return false;
    // Registration alone decides for plain objects, so the unit tests below do not apply to them.
    if (target.IsObjectTarget())
        return target.IsRegisteredEnemy();
    if (!other)
        return true;
    return other != &m_unit && !(other->GetState().conditionFlags & aiFLAG_REMOVED);
}

// The turret is looked up once, here. The pointer is not owned, so the filter must not outlive the
// turret.
aiTURRET_REACH_FILTER::aiTURRET_REACH_FILTER(const aiUNIT& unit)
    : m_turret(dynamic_cast<const propTURRET_REACH*>(propFindTurret(unit.GetContainer())))
{
}

bool aiTURRET_REACH_FILTER::Keep(const aiTARGET_CANDIDATE& entry)
{
    return !m_turret || m_turret->CanAim(entry.target->GetOrigin());
}

// --- the chain -----------------------------------------------------------------------------

void aiCollectTargetCandidates(aiTARGET_CANDIDATES& list, const aiUNIT& unit)
{
    // Emptied before the system check, so that without an AI system the caller gets an empty list,
    // not the last search's entries.
    list.Clear();
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    const aiUNIT_TARGET_PREDICATE predicate(unit);
    for (const aiTARGET_REGISTRY::ENTRY& entry : system->GetTargets().GetEntries())
        if (aiTARGET* target = entry.record.Get())
            PushIfAccepted(list, target, predicate);
}

void aiCollectEnemyCandidates(aiTARGET_CANDIDATES& list, const aiUNIT& unit)
{
    list.Clear();
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return;
    const aiUNIT_TARGET_PREDICATE predicate(unit);
    // The stored list already answers the team question, so only the tests that can change between
    // collections are left to run.
    for (aiTARGET* target : system->GetTeamEnemies().Get(UnitTeam(unit), system->GetTargets()))
        PushIfAccepted(list, target, predicate);
}

void aiFilterCandidatesByMask(const aiUNIT& unit, aiTARGET_CANDIDATES& list)
{
    TEAM_MASK mask(unit);
    KeepWhere(list, [&mask](const aiTARGET_CANDIDATE& entry) { return mask.Contains(*entry.target); });
}

void aiKeepShootableCandidates(aiTARGET_CANDIDATES& list)
{
    // Asked over the whole list before any removal, since an early entry's fate may depend on a
    // later one.
    const bool any = std::any_of(list.begin(), list.end(),
                                 [](const aiTARGET_CANDIDATE& entry) { return IsShootable(entry.target); });
    if (any)
        KeepWhere(list, [](const aiTARGET_CANDIDATE& entry) { return IsShootable(entry.target); });
}

void aiFilterCandidatesByAttackerRoom(aiTARGET_CANDIDATES& list, const aiUNIT& unit)
{
    // The count is read before filtering: a ranged unit keeps a single full target, but with two
    // full targets it ends with none.
    if (list.Count() < 2 && !IsMelee(unit))
        return;
    KeepWhere(list, [&unit](const aiTARGET_CANDIDATE& entry) { return entry.target->CanAcceptAttacker(&unit); });
}

void aiFilterCandidatesInView(aiTARGET_CANDIDATES& list, const aiUNIT& unit)
{
    const auto* vision = dynamic_cast<const aiVISION_ROOT*>(unit.GetSubsystems().vision.Get());
    if (!vision) {
        list.Clear();
        return;
    }
    const m3dV eye = vision->GetEyePosition();
    // The full vision's cone is taken once for every candidate.
    const auto* full = dynamic_cast<const aiVISION*>(vision);
    std::optional<aiSIGHT_CONE> cone;
    // Only a full aiVISION can supply a cone; any other vision root is asked through CanSee for
    // each candidate.
    if (full)
        cone.emplace(*full, eye);
    KeepWhere(list, [&](aiTARGET_CANDIDATE& entry) {
        m3dV origin, forward, up;
        entry.target->GetBody(origin, forward, up);
        const m3dV head = origin + up * entry.target->GetHeadHeight();
        if (!(cone ? cone->Sees(head) : vision->CanSee(eye, head)))
            return false;
        // Kept for scoring, which prefers it to a fresh read. It is a snapshot, so distances refer
        // to where the target stood during this filter.
        entry.origin = origin;
        entry.hasOrigin = true;
        return true;
    });
}

void aiScoreTargetCandidates(aiTARGET_CANDIDATES& list, const aiUNIT& unit)
{
    // As aiScoreTargetCandidate on each, the class's coefficients read once.
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    // A named local, because `c` may refer to it for the whole loop when the unit has no
    // description.
    const aiENEMY_CHOICE_DESC defaults;
    const aiENEMY_CHOICE_DESC& c = desc ? desc->enemyChoice : defaults;
    const bool melee = IsMelee(unit);
    for (aiTARGET_CANDIDATE& entry : list)
        ScoreWith(entry, unit, c, melee);
}

void aiSortTargetCandidates(aiTARGET_CANDIDATES& list)
{
    if (list.Count() <= kExchangeSortMax)
        InsertionSort(list);
    else
        HeapSort(list);
}

void aiFilterTargetCandidates(aiCANDIDATE_FILTER& filter, aiTARGET_CANDIDATES& list)
{
    // A separate loop, so that Keep can judge an entry against everything Prepare has seen, later
    // entries included.
    for (const aiTARGET_CANDIDATE& entry : list)
        filter.Prepare(entry);
    KeepWhere(list, [&filter](const aiTARGET_CANDIDATE& entry) { return filter.Keep(entry); });
}

iaIACTOR* aiPickBestTargetCandidate(const aiTARGET_CANDIDATES& list)
{
    const aiTARGET_CANDIDATE* best = nullptr;
    float bestScore = kNeverPicked;
    // Scans the whole list, so no sort is needed beforehand. For scores 12, 7, 7 the second entry
    // wins, as an equal score does not replace it.
    for (const aiTARGET_CANDIDATE& entry : list)
        if (entry.score < bestScore) {
            best = &entry;
            bestScore = entry.score;
        }
    return best ? best->target->GetObject() : nullptr;
}

void aiRequestFireLineQuery(const aiTARGET_CANDIDATES& list, aiUNIT& unit)
{
    aiSYSTEM* system = aiGetSystem();
    if (!system || list.Count() == 0 || !system->GetQueries().HasNoQuery(&unit, aiQUERY_FIRE_LINE))
        return;
    const auto* vision = dynamic_cast<const aiVISION_ROOT*>(unit.GetSubsystems().vision.Get());
    aiFIRE_LINE_REQUEST request;
    request.unit = &unit;
    // Takes entries from the front, so the list must be sorted for these to be the best ones.
    const int32_t count = std::min(list.Count(), aiFIRE_LINE_MAX_RECORDS);
    request.records.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        const aiTARGET& target = *list[i].target;
        aiFIRE_LINE_RECORD record;
        record.object = target.GetObject();
        record.probe.unit = &unit;
        // Without a vision the line starts at the unit's position instead of its eye.
        record.probe.p1 = vision ? vision->GetEyePosition() : unit.GetPosition();
        record.probe.p2 = m3dV{0.0f, 0.0f, 0.0f};
        record.probe.p3 = aiGetTargetAimPoint(target);
        record.probe.p4 = m3dV{0.0f, 0.0f, 0.0f};
        record.probe.p5 = target.GetObjectVelocity();
        request.records.Push(record);
    }
    // Units keep no query delay of their own: every query lives 1 s.
    auto query = std::make_unique<aiFIRE_LINE_QUERY>(0.0f);
    // Init has to come before Request, which takes ownership and leaves `query` null.
    query->Init(request);
    system->GetQueries().Request(&unit, aiQUERY_FIRE_LINE, -1, std::move(query));
}

bool aiFetchOrRequestFireLineTarget(aiUNIT& unit, const aiTARGET_CANDIDATES& list, iaIACTOR*& out)
{
    out = nullptr;
    aiSYSTEM* system = aiGetSystem();
    if (system && system->GetQueries().IsReady(&unit, aiQUERY_FIRE_LINE)) {
        // `taken` owns the query and destroys it at the end of this block, so the result is read
        // out before returning.
        const std::unique_ptr<aiQUERY> taken = system->GetQueries().TakeResult(&unit, aiQUERY_FIRE_LINE);
        const auto* query = dynamic_cast<const aiFIRE_LINE_QUERY*>(taken.get());
        out = query ? query->GetResult() : nullptr;
        // True means the query has finished, not that a target was found. The answer concerns the
        // candidates posted with the query, not the list passed now.
        return true;
    }
    aiRequestFireLineQuery(list, unit);
    return false;
}

// --- one entry -----------------------------------------------------------------------------

void aiScoreTargetCandidate(aiTARGET_CANDIDATE& entry, const aiUNIT& unit)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    const aiENEMY_CHOICE_DESC defaults;
    ScoreWith(entry, unit, desc ? desc->enemyChoice : defaults, IsMelee(unit));
}

// Follows the body's own up axis, not the world's: a target lying on its side with a head height
// of 1.7 is aimed at 1.7 sideways from its origin.
m3dV aiGetTargetAimPoint(const aiTARGET& target)
{
    m3dV origin, forward, up;
    target.GetBody(origin, forward, up);
    return origin + up * target.GetHeadHeight();
}
