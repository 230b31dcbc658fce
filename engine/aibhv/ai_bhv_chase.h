// The chase behaviour bhvCHASE (kind 11, descriptor type "d_chase",
// base tag "undef"; no type word makes it: the stack makes it by kind).
// The unit searches for its enemy along the routes of its navigation
// system, waiting between searches. Whenever chase is on top it pushes its
// next sub-behaviour in the background over itself: a search path (40 s at
// most), else a roam (ai_bhv_roam.h), else an SNS wait of 20 s; after a
// search path or a roam it waits 20 s. Its timer ends the sub-behaviour
// that outlives it. While the unit stands on its shooting side (hideout-word
// bit 0x20) chase chooses nothing; once the chase stop flag is raised it
// ends, unless its own search path or roam runs. While its search path runs
// it offers the route's waypoints to the unit's group
// (aiGROUP::GetWPSetFromChaser, through bhvChaserOffer).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"

// The wait chase pushes between its searches.
inline constexpr float bhvCHASE_WAIT = 20.0f;

// The AI manager's global chase stop flag.
void bhvSetChaseStop(bool stop);
bool bhvChaseStop();

class bhvCHASE_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvCHASE_PARAMS() { kind = bhvCHASE_KIND; }
};

class bhvCHASE : public bhvSIMPLE {
public:
    explicit bhvCHASE(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The choice (the stack calls it only while chase is on top).
    void Update() override;
    // Stops moving, then the choice.
    void OnTop() override;
    // The stop flag and the timer end the sub-behaviour (and chase).
    void UpdateBackground() override;
    void Tick(float dt) override;
    const char* DescTypeName() const override { return "d_chase"; }

    void Choose();
    // The kind of the sub-behaviour pushed last (-1 none; 3 roam, 12 wait,
    // 29 search path).
    int32_t SubKind() const { return m_subKind; }
    float Timer() const { return m_timer; }
    // The waypoint ids of the route its search path walks, in order; empty
    // while no search path of its own runs.
    const dsVECTOR<uint16_t>& Offered() const;

private:
    bool PushSearchPath();
    bool PushRoam();
    void PushWait(float seconds);
    void FinishAbove();

    int32_t m_subKind = -1;
    float m_timer = 888888.0f;    // bhvWANDER_NO_TIMER: none runs
    dsVECTOR<uint16_t> m_route;   // the last search path's
};

class aiUNIT;
// The waypoints the unit's chase behaviour (the topmost on its stack)
// offers, in order; none without one.
void bhvChaserOffer(const aiUNIT& unit, dsVECTOR<int16_t>& out);
