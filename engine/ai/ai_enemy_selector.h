// The enemy selector (the "selectEn" subsystem).
//
// The FULL selector, while the unit may choose (not given its enemy by
// script, selection not switched off, the tracker replaceable, a usable
// strike), gathers the registry's targets of enemy teams that accept the
// unit as an attacker and lie in its view, scores them by distance with the
// class's coefficients, and asks the AI query service (kind 1) which of
// the ten best it has a clear line of fire to; the answer becomes its
// enemy. Meanwhile a unit
// without an enemy takes the best-scored candidate unseen.
//
// The candidates are the AI system's target candidate list
// (ai_target_candidates.h), the query its fire-line query
// (ai_fire_line_query.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_queries.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiTARGET;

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
    // The full search: collected, by mask, attacker room and view, scored,
    // sorted, then the unit's turret reach.
    void GatherVisibleCandidates();
    // The quick search: collected, by mask, shootable, attacker room,
    // scored, then the unit's turret reach.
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
};

// A target the selector may take: it has an object, lives and accepts the
// unit as an attacker.
bool aiAcceptCandidate(aiTARGET& target, aiUNIT& unit);
