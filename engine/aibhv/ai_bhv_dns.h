// The dynamic search behaviour bhvDNS (descriptor type "d_dns", kind DNS,
// 13; tag "undef"): looks for a lost enemy around where it was last known.
// It waits ("DynamicSNS", an SNS wait of 2 s), walks to a search point
// ("@via_DNS@", a path from "dns_path_from" at the enemy's position to
// "dns_path_to" at the point), waits, walks back to the first point, waits,
// walks to a random other one, and so on.
//
// The first search point is the enemy's position ahead by 0.3 s of its
// motion; the unit's "nPoints" (dnsPoints) more may come. While a wait or
// walk runs over it, the behaviour shares points through the AI system's
// search points (ai_search_points.h): it hands its candidates (made around
// the first point between "distMin" and "distMax") to units waiting around
// the same place, and takes the points they hand it, until it holds all it
// may or has no candidates left.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"

// The wait between walks.
inline constexpr float bhvDNS_WAIT = 2.0f;
// How far ahead along the enemy's motion the first point lies, in seconds.
inline constexpr float bhvDNS_LEAD = 0.3f;

class bhvDNS : public bhvSIMPLE {
public:
    enum PHASE : int32_t { START = 0, WAITING = 1, WALKING = 2 };

    explicit bhvDNS(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // Room for nPoints + 1 points, the first one placed.
    void ApplyParams(const bhvPARAMS& params) override;
    void Update() override;
    void OnTop() override;
    void UpdateBackground() override;
    // Leaves the shared search points (a unit that is gone leaves them by
    // itself).
    void Finish() override;
    const char* DescTypeName() const override { return "d_dns"; }

    int32_t Phase() const { return m_phase; }
    const dsVECTOR<m3dV>& Points() const { return m_points; }
    int32_t Candidates() const { return m_candidates.Count(); }
    bool Enabled() const { return m_enabled; }
    // The point the last walk went to.
    int32_t LastIndex() const { return m_last; }
    const m3dV& WalkFrom() const { return m_walkFrom; }

private:
    void PhaseStep();
    bool PushWait();
    bool Walk();
    void NextCandidate();
    void Generate();
    int32_t DrawIndex();

    int32_t m_phase = START;
    dsVECTOR<m3dV> m_points;
    dsVECTOR<m3dV> m_candidates;
    int32_t m_capacity = 1;
    m3dRAND m_rand;
    int32_t m_previousDraw = -1;
    int32_t m_last = -1;
    bool m_generated = false;
    bool m_enabled = true;
    m3dV m_walkFrom = {0.0f, 0.0f, 0.0f};
};
