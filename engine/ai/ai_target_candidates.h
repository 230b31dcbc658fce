// The target candidate list: the list of targets one AI unit's search
// chooses from, kept in the AI system and shared by every unit; every
// collection rebuilds it.
//
// A search runs a chain of the operations below over the list: the full
// search collects, filters by the unit's target mask, by attacker room and
// by view, scores and sorts, then applies the caller's filter and asks for
// the fire line of the best ten (aiFetchOrRequestFireLineTarget); the quick
// search collects, filters by the mask, keeps the shootable ones, filters
// by attacker room and scores, then takes the lowest score
// (aiPickBestTargetCandidate). Filters only remove entries and keep the
// order of the others; only the sort reorders.
//
// Entries point at records of the AI system's target registry: they are
// read only between a collection and the end of that search, while no
// record leaves the registry (the fire-line request holds its entities
// weakly).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiTARGET;
class aiTARGET_REGISTRY;
class aiUNIT;
class iaIACTOR;

struct aiTARGET_CANDIDATE {
    float distance = 888.888f;    // from the unit to the target, once scored
    float score = 888.888f;       // lower is better
    bool opened = true;           // the target stands in the open
    bool player = false;          // the target is a player
    aiTARGET* target = nullptr;   // a record of the registry
    // The target's origin as the view filter read it (hasOrigin), so that
    // the score need not ask the record's body again.
    bool hasOrigin = false;
    m3dV origin{0.0f, 0.0f, 0.0f};
};

using aiTARGET_CANDIDATES = dsVECTOR<aiTARGET_CANDIDATE>;

// Per team, the target registry's records whose team that team counts as
// an enemy, in registry order: what the enemy collection of every unit of
// the team starts from. A team's list is made again once the registry's
// entries have changed (aiTARGET_REGISTRY::GetEntryChanges) or anything a
// team answer reads has (gsTEAMS::StandingChanges: a stored team, the list
// of teams, a relation), so a team changed by one unit's update is seen by
// the next unit's collection. Whether a record lives and whether the unit
// may aim at it are asked on every collection. The pointers hold until the
// registry's entries change.
class aiTEAM_ENEMY_LISTS {
public:
    // The team's list over the registry, which is always the same one (the
    // AI system's that holds these lists).
    const std::vector<aiTARGET*>& Get(dsSTRID team, const aiTARGET_REGISTRY& registry);

private:
    struct LIST {
        dsSTRID team;
        uint64_t standingAt = 0;   // 0: never made
        uint64_t entriesAt = 0;
        std::vector<aiTARGET*> records;
    };
    std::vector<LIST> m_lists;   // one per team asked (levels have few)
};

// A test of target records.
class aiTARGET_PREDICATE {
public:
    virtual ~aiTARGET_PREDICATE() = default;
    virtual bool Accept(const aiTARGET& target) const = 0;
};

// The records a unit may aim at: an entity not hidden unless aimable; a
// plain object only while it is registered as an enemy ("AddEnemy"); any
// player; another unit still in play (not removed).
class aiUNIT_TARGET_PREDICATE final : public aiTARGET_PREDICATE {
public:
    explicit aiUNIT_TARGET_PREDICATE(const aiUNIT& unit) : m_unit(unit) {}
    bool Accept(const aiTARGET& target) const override;

private:
    const aiUNIT& m_unit;
};

// The caller's filter of a search: Prepare sees every entry first, then
// the entries Keep refuses go.
class aiCANDIDATE_FILTER {
public:
    virtual ~aiCANDIDATE_FILTER() = default;
    virtual void Prepare(const aiTARGET_CANDIDATE& entry) { (void)entry; }
    virtual bool Keep(const aiTARGET_CANDIDATE& entry) = 0;
};

// A unit that is a turret keeps the candidates its turret can aim at; a
// unit without a turret keeps every candidate.
class aiTURRET_REACH_FILTER final : public aiCANDIDATE_FILTER {
public:
    explicit aiTURRET_REACH_FILTER(const aiUNIT& unit);
    bool Keep(const aiTARGET_CANDIDATE& entry) override;
    bool HasTurret() const { return m_turret != nullptr; }

private:
    const class propTURRET_REACH* m_turret;
};

// Empties the list and refills it, in registry order, with the registry's
// records that have an entity, are not dead and that aiUNIT_TARGET_PREDICATE
// accepts for the unit (the unit's own record never).
void aiCollectTargetCandidates(aiTARGET_CANDIDATES& list, const aiUNIT& unit);
// The unit's target mask is the set of teams its own counts as enemies:
// the entries of other teams go (all of them for a team without enemies).
void aiFilterCandidatesByMask(const aiUNIT& unit, aiTARGET_CANDIDATES& list);
// aiCollectTargetCandidates then aiFilterCandidatesByMask (the same entries
// in the same order), over the AI system's enemy list of the unit's team
// (aiTEAM_ENEMY_LISTS): the selector's form; the two steps stay as the
// reference its tests compare it with.
void aiCollectEnemyCandidates(aiTARGET_CANDIDATES& list, const aiUNIT& unit);
// With a shootable entry in the list, the entries that are not go;
// without one nothing changes.
void aiKeepShootableCandidates(aiTARGET_CANDIDATES& list);
// With more than one entry, or for a melee unit, the entries that do not
// accept the unit as one more attacker go: a ranged unit keeps a lone
// candidate whatever its attackers.
void aiFilterCandidatesByAttackerRoom(aiTARGET_CANDIDATES& list, const aiUNIT& unit);
// The entries whose aim point the unit's vision cannot see from its eye go
// (all of them for a unit without a vision).
void aiFilterCandidatesInView(aiTARGET_CANDIDATES& list, const aiUNIT& unit);
// aiScoreTargetCandidate on every entry.
void aiScoreTargetCandidates(aiTARGET_CANDIDATES& list, const aiUNIT& unit);
// Ascending score. Up to 100 entries equal scores keep their order; above,
// the entries are sorted in place by a heap.
void aiSortTargetCandidates(aiTARGET_CANDIDATES& list);
// Prepare on every entry in order, then the entries Keep refuses go.
void aiFilterTargetCandidates(aiCANDIDATE_FILTER& filter, aiTARGET_CANDIDATES& list);
// The object of the lowest score below 888,888.9 (the earlier on ties);
// null without one.
iaIACTOR* aiPickBestTargetCandidate(const aiTARGET_CANDIDATES& list);
// Posts a fire-line query (ai_fire_line_query.h) over the first ten
// entries, from the unit's eye to their aim points, unless the unit has one
// pending or running; an empty list posts nothing.
void aiRequestFireLineQuery(const aiTARGET_CANDIDATES& list, aiUNIT& unit);
// With the unit's fire-line query done: its answer taken (null when no
// candidate had a clear line or its entity has gone) and true. Otherwise
// null, aiRequestFireLineQuery and false.
bool aiFetchOrRequestFireLineTarget(aiUNIT& unit, const aiTARGET_CANDIDATES& list, iaIACTOR*& out);

// One entry's score for the unit: its distance times the class's
// coefficient for its kind (a melee unit: "coefFEM_dist_Plr" or
// "coefFEM_dist_AI", a player nearer than "distEnemyPlayerOnly" 0; a ranged
// unit: "coefFER_dist_" Plr or Ai, Opened or Covered). Lower is better.
void aiScoreTargetCandidate(aiTARGET_CANDIDATE& entry, const aiUNIT& unit);
// Where a unit aims at a target: its origin raised by its head height
// along its up axis.
m3dV aiGetTargetAimPoint(const aiTARGET& target);
