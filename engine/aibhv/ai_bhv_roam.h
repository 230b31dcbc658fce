// The roam behaviour bhvROAM (kind 3, descriptor type "d_roam", base
// tag "undef"): the unit wanders between the nodes of its navigation
// system. Whenever roam is on top it chooses its next sub-behaviour and
// pushes it as a major one over itself: a path to the unit's smart
// navigation node, then a stay in that node's hideout (a random time in
// ["timerMinHO", "timerMaxHO"], 10 to 15 s) when it is one and the unit's
// class uses hideouts, else an SNS wait of a random time in
// ["timerMinSNS", "timerMaxSNS"] (5 to 10 s). A unit without smart nodes
// and hideouts alternates waits. Roam never ends by itself.
//
// The navigation agent's smart node and routes, and the path behaviour a
// route is walked with, come through bhvWANDER_SERVICES (shared with the
// chase behaviour, ai_bhv_chase.h). By default a route to a node is the
// navigation query over the unit's system from where it stands, and a
// route is walked by a path behaviour over its waypoints with the path
// value on every point and the path type "AUTO"; the unit has no smart node
// and its system no search route.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_vector.h"

class bhvSTACK;

// A roam or chase timer that does not run.
inline constexpr float bhvWANDER_NO_TIMER = 888888.0f;
// The timer of a pushed path or wait.
inline constexpr float bhvWANDER_SUB_TIMER = 40.0f;
// The path value roam and chase give their routes.
inline constexpr float bhvWANDER_PATH_VALUE = 0.1f;
// The kind chase records for its search path.
inline constexpr int32_t bhvWANDER_SEARCH_PATH = 29;

// What roam and chase ask of the unit's navigation and the path behaviour.
struct bhvWANDER_SERVICES {
    // The unit's smart navigation node; bit 15 set for none.
    uint16_t (*smartNode)(aiUNIT& unit);
    // The navigation agent's route to the node; false for none.
    bool (*routeTo)(aiUNIT& unit, uint16_t node, dsVECTOR<uint16_t>& route);
    // A search route in the unit's navigation system; false for none.
    bool (*searchRoute)(aiUNIT& unit, dsVECTOR<uint16_t>& route);
    // Pushes a path behaviour (kind 4) over the route with the path value
    // and the path type "AUTO"; whether the stack took it.
    bool (*pushPath)(bhvSTACK& stack, const dsVECTOR<uint16_t>& route, float value, bool major);
};
// A null entry keeps the default of that entry.
void bhvSetWanderServices(const bhvWANDER_SERVICES& services);
const bhvWANDER_SERVICES& bhvGetWanderServices();

class bhvROAM_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvROAM_PARAMS() { kind = bhvROAM_KIND; }
    // The simple layer's keys, then the four timer keys; a missing key
    // keeps its value.
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;
    float minSns = 5.0f;
    float maxSns = 10.0f;
    float minHo = 10.0f;
    float maxHo = 15.0f;
};

class bhvROAM : public bhvSIMPLE {
public:
    explicit bhvROAM(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    // The choice (the stack calls it only while roam is on top).
    void Update() override;
    // Stops moving, then the choice.
    void OnTop() override;
    // During a wait, outside the shooting side, the background behaviours
    // pushed straight over roam are finished.
    void UpdateBackground() override;
    void Tick(float dt) override;
    const char* DescTypeName() const override { return "d_roam"; }

    // Chooses and pushes the next sub-behaviour.
    void Choose();
    // The kind of the sub-behaviour pushed last (-1 none; 4 path, 12 wait,
    // 14 hideout).
    int32_t SubKind() const { return m_subKind; }
    float Timer() const { return m_timer; }

private:
    bool PushSmartPath();
    bool PushHideoutStay();
    void PushWait();

    float m_minSns = 5.0f;
    float m_maxSns = 10.0f;
    float m_minHo = 10.0f;
    float m_maxHo = 15.0f;
    int32_t m_subKind = -1;
    float m_timer = 0.0f;
    uint16_t m_snsNode = 0xFFFF;
};
