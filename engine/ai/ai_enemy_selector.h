// The enemy selector (the "selectEn" subsystem) and the candidate list it
// chooses from.
//
// The FULL selector, while the unit may choose (not given its enemy by
// script, selection not switched off, the tracker replaceable, a usable
// strike), gathers the registry's targets of enemy teams that accept the
// unit as an attacker and lie in its view, scores them by distance with the
// class's coefficients, and asks the AI query service (kind 1) which of
// the ten best it sees; the answer becomes its enemy. Meanwhile a unit
// without an enemy takes the best-scored candidate unseen.
//
// The candidate list (aiCANDIDATES) is one list shared by every unit and
// kept in the AI system; every gathering rebuilds it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ai/ai_queries.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiTARGET;
class aiENEMY_SIGHT_QUERY;

struct aiENEMY_CANDIDATE {
    float distance = 888.888f;
    float score = 888.888f;
    bool opened = true;
    bool isPlayer = false;
    aiTARGET* target = nullptr;   // a record of the registry, valid while the list is
    // The target's origin as the view test read it (hasOrigin), so that the
    // score need not ask the record's body again.
    bool hasOrigin = false;
    m3dV origin{0.0f, 0.0f, 0.0f};
};

class aiCANDIDATES {
public:
    // The registry's targets with an object, alive, aimable or active, and
    // counting: a plain object while registered as an enemy ("AddEnemy"),
    // a player, another live unit.
    void Gather(const aiUNIT& unit);
    // The targets whose team the unit's own record counts as enemy.
    void KeepEnemyTeams(const aiUNIT& unit);
    // Gather and KeepEnemyTeams in one pass.
    void GatherEnemies(const aiUNIT& unit);
    // With a shootable entry, the entries that are not go.
    void PreferShootable();
    // With more than one entry, or for a melee unit, the entries that do
    // not accept the unit as an attacker go.
    void KeepAccepting(const aiUNIT& unit);
    // The entries whose view point the vision cannot see go.
    void KeepInView(const aiUNIT& unit);
    // ScoreCandidate on every entry.
    void Score(const aiUNIT& unit);
    // Ascending score; the earlier entry first on ties.
    void SortByScore();
    // The object of the lowest score (the first on ties); none from 888,888.9.
    iaIACTOR* PickLowest() const;
    // A kind-1 query over the first ten entries unless the unit has one;
    // reuse, when given, is a finished query refilled instead of a new one.
    void RequestSight(aiUNIT& unit, std::unique_ptr<aiENEMY_SIGHT_QUERY>& reuse) const;

    dsVECTOR<aiENEMY_CANDIDATE>& GetEntries() { return m_entries; }
    const dsVECTOR<aiENEMY_CANDIDATE>& GetEntries() const { return m_entries; }

private:
    void GatherTargets(const aiUNIT& unit, bool enemiesOnly);

    dsVECTOR<aiENEMY_CANDIDATE> m_entries;
    dsVECTOR<aiENEMY_CANDIDATE> m_scratch;   // SortByScore's merge buffer
};

// One entry's score for the unit: its distance times the class's
// coefficient for its kind (a melee unit: "coefFEM_dist_Plr" or
// "coefFEM_dist_AI", a player nearer than "distEnemyPlayerOnly" 0; a ranged
// unit: "coefFER_dist_" Plr or Ai, Opened or Covered). Lower is better.
void aiScoreCandidate(aiENEMY_CANDIDATE& entry, const aiUNIT& unit);
// The view point of a target for the unit: its origin raised by its head
// height along its up axis.
m3dV aiCandidateViewPoint(const aiTARGET& target);

// The kind-1 query: one line-of-sight test per candidate; its answer is the
// first candidate seen, a shootable one seen winning at once; none.
class aiENEMY_SIGHT_QUERY : public aiQUERY {
public:
    struct REQUEST {
        dsWEAK_REF<iaIACTOR> object;
        m3dV eye;
        m3dV point;
    };
    explicit aiENEMY_SIGHT_QUERY(objINSTANCE* unit) : aiQUERY(0.0f), m_unit(unit) {}
    // As newly made for the unit, its request list's storage kept.
    void Reuse(objINSTANCE* unit);
    void Start() override {}
    void Step() override;
    void Add(iaIACTOR* object, const m3dV& eye, const m3dV& point);
    int32_t CountRequests() const { return m_requests.Count(); }

    iaIACTOR* answer = nullptr;

private:
    objINSTANCE* m_unit;
    dsVECTOR<REQUEST> m_requests;
};

// The NULL selector.
class aiENEMY_SELECTOR : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    virtual bool IsNull() const { return true; }
    virtual void Tick(float dt) { (void)dt; }
    virtual void Describe(dsSTRING& text) const { text += "zero"; }
};

class aiENEMY_SELECTOR_FULL : public aiENEMY_SELECTOR {
public:
    using aiENEMY_SELECTOR::aiENEMY_SELECTOR;
    int32_t GetKind() const override;
    bool IsNull() const override { return false; }
    // Both delays count down, then the choice (above).
    void Update(float dt) override;
    void Tick(float dt) override;
    void Describe(dsSTRING& text) const override { text += "full"; }
    // False while the delay runs; true when the best candidate is not the
    // enemy; else the delay restarts.
    bool ReselectDue();
    // Decided: true with the candidate seen (null for none).
    bool FindBest(iaIACTOR*& out);
    void GatherVisibleCandidates();
    void GatherCandidates();
    iaIACTOR* PickCandidate();
    // uniform(0.1, 0.2) x the registry's entry count.
    void RestartReselect();
    float GetReselectDelay() const { return m_reselect; }
    float GetSightDelay() const { return m_sight; }

private:
    bool CanChoose();

    float m_reselect = 0.0f;
    float m_sight = 0.0f;
    // The last answered sight query, refilled for the next request so that
    // a steady search allocates nothing.
    std::unique_ptr<aiENEMY_SIGHT_QUERY> m_spareQuery;
};

// A target the selector may take: it has an object, lives and accepts the
// unit as an attacker.
bool aiAcceptCandidate(aiTARGET& target, aiUNIT& unit);
