// Aim target selection: the best enemy near the centre of a player's view.
//
// A search (wsAIM_TARGET_SEARCH::Search) collects at most 100 instances in
// the sphere that spans the first half of "maxDist" ahead of the view, keeps
// the first 8, weighs each entity that lies between "minDist" and "maxDist"
// and inside the focus angle allowed at its distance (from
// "minDistFocusAngle" at "minDist" to "maxDistFocusAngle" at "maxDist"):
//   weight = distance / maxDist x distWeight + angle / allowed x angleWeight,
// and walks them lightest first. A visibility entry younger than 1 s decides
// a candidate without a ray; otherwise a ray through the visibility filter
// decides (at most 3 rays a search; then the search stops without a
// target). The first visible candidate is the target, held weakly.
//
// An entity's aim point: with "isTargetShape", the point of its aim segment
// (an AI unit's two aim heights along its up axis) nearest to the view ray
// at the segment's distance; else 0.7 x the lower aim height of an AI unit,
// or the centre of any other entity's instance.
//
// The aim filter accepts enabled instances of entities whose team is the
// searcher's enemy (or marked "always a target") and whose health property
// is neither dead (flag 2) nor dying (flag 4). The visibility filter lets
// rays pass disabled instances and entities flagged "cdt_fl_spec_shield".
//
// Each local player keeps its own visibility cache; plrAgeAimCaches ages
// them all once a frame (entries whose entity ended or older than 3 s go).
// The candidate list and the caches belong to the main thread.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class gsOBJ_PATH;
class objINSTANCE;
class iaIACTOR;
class psSECTION;

// The section "aim_assisted_mode" (or a camera controller's "aim_assist").
struct wsAIM_PARAMS {
    float minDistFocusAngle = 0.0f;   // degrees off the view centre allowed at minDist
    float maxDistFocusAngle = 0.0f;   // ... at maxDist
    float minDist = 0.0f;
    float maxDist = 0.0f;
    float scaleViewMin = 0.0f;   // look-speed factor on the view centre (slow-down)
    float angleWeight = 1.0f;
    float distWeight = 1.0f;
    bool isTargetShape = true;
    bool isSpecGeomIgnore = false;

    // Reads the keys present in the section; the others keep their values.
    void Read(const psSECTION& section);
    // The allowed angle at the distance: linear between the two ends, held
    // beyond them.
    float FocusAngleAt(float distance) const;
};

// Where a search looks from: the eye and the unit view direction.
struct wsAIM_VIEW {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV direction = {0.0f, 0.0f, 1.0f};
};

// The aim filter: query flags 16, groups 407, ignoring the searcher's
// instance; accepts enemies of the searcher's team (see the top).
class wsAIM_FILTER : public cdtFILTER {
public:
    explicit wsAIM_FILTER(iaIACTOR* searcher);
    bool AcceptInstance(objINSTANCE* instance) override;

private:
    iaIACTOR* m_searcher;
};

// The visibility filter: query flags 258, groups 0xFFFF9777, type mask 32.
class wsVISIBILITY_FILTER : public cdtFILTER {
public:
    wsVISIBILITY_FILTER(iaIACTOR* searcher, bool specialGeometryIgnored);
    bool AcceptInstance(objINSTANCE* instance) override;
};

// One local player's visibility results by entity handle.
class wsAIM_VISIBILITY_CACHE {
public:
    struct ENTRY {
        dsWEAK_REF<entENTITY> entity;
        bool visible = false;
        float age = 0.0f;
    };
    // The live entry of the entity; null when none (or it is another
    // entity's that reused the handle).
    const ENTRY* Find(const entENTITY* entity) const;
    void Store(entENTITY* entity, bool visible);
    // Removes entries whose entity ended or whose age is above 3; the
    // others age by dt.
    void Age(float dt);
    void Clear() { m_entries.clear(); }
    int32_t Count() const { return int32_t(m_entries.size()); }

    // The cache of local player 0 or 1 (any other index: player 0's).
    static wsAIM_VISIBILITY_CACHE& ForPlayer(int32_t localIndex);

private:
    std::unordered_map<int32_t, ENTRY> m_entries;
};

// Where searches collect candidates and cast their visibility rays: the
// collision world (cdtWORLD::CollectOnSegment with from = to, CastSegment),
// or a world a test or a benchmark puts in its place.
class wsAIM_WORLD {
public:
    virtual ~wsAIM_WORLD() = default;
    // At most `capacity` accepted instances inside the sphere; the count.
    virtual int32_t Collect(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out,
                            int32_t capacity) = 0;
    // Whether an accepted instance blocks the segment.
    virtual bool Blocked(const m3dV& from, const m3dV& to, cdtFILTER* filter) = 0;
};
// The world of the searches (not owned); null: the collision world.
void wsSetAimWorld(wsAIM_WORLD* world);

class wsAIM_TARGET_SEARCH {
public:
    static constexpr int32_t MAX_COLLECTED = 100;
    static constexpr int32_t MAX_CANDIDATES = 8;
    static constexpr int32_t MAX_RAYS = 3;

    void SetOwner(iaIACTOR* owner);
    iaIACTOR* GetOwner() const;
    wsAIM_PARAMS params;

    // Replaces the chosen target (see the top). The filter collects the
    // candidates; null: an aim filter for the owner.
    void Search(const wsAIM_VIEW& view, cdtFILTER* filter);
    // A search when either budget is spent (then the budgets are 10 and
    // 0.3), then both budgets fall by the decrements.
    void SearchThrottled(const wsAIM_VIEW& view, float timeDecrement, float lookDecrement, cdtFILTER* filter);
    // The chosen target is set and alive.
    bool HasTarget() const;
    entENTITY* GetTarget() const;
    const m3dV& GetPoint() const { return m_point; }
    float GetWeight() const { return m_weight; }
    float GetAngle() const { return m_angle; }
    float GetDistance() const { return m_distance; }
    float GetLookBudget() const { return m_lookBudget; }
    float GetTimeBudget() const { return m_timeBudget; }
    // Rays cast by the last search.
    int32_t GetRaysCast() const { return m_rays; }
    // The chosen target as an object path: its instance's node nearest to
    // the aim point when it is an AI unit with animated collision boxes,
    // else the aim point. False (nothing written) without a live target.
    bool GetTargetReference(gsOBJ_PATH& out) const;

    // The aim point of an entity for a view; false when it has nothing to
    // aim at (no instance).
    static bool AimPointOf(entENTITY& entity, const wsAIM_VIEW& view, const wsAIM_PARAMS& params, m3dV& point,
                           float& angle, float& distance);

private:
    dsWEAK_REF<iaIACTOR> m_owner;
    dsWEAK_REF<entENTITY> m_target;
    m3dV m_point = {0.0f, 0.0f, 0.0f};
    float m_weight = 0.0f;
    float m_angle = 0.0f;
    float m_distance = 0.0f;
    float m_lookBudget = 0.0f;
    float m_timeBudget = 0.0f;
    int32_t m_rays = 0;
};

// The zoomed look slow-down: while the player's camera watches "minizoom"
// and not "scoped_zoom", the look input over a target is scaled from
// "scaleViewMin" on the view centre to 1 at the allowed angle; off a
// target a strong slow-down wears off at 0.3 a second. Scales dx, dy.
void ApplyLookSlowdown(float& dx, float& dy, iaIACTOR* player, const wsAIM_PARAMS& params);
// Forgets the slow-down's record and last factor (a level's end, tests).
void wsResetLookSlowdown();

// The request a player's look controls send the current weapon for its
// "aim_assisted_mode" parameters ("weapon__request_aim_params"); a shooting
// state of the weapon answers with its own (not owned; null: no answer).
struct wsAIM_PARAMS_REQUEST {
    const wsAIM_PARAMS* params = nullptr;
};
dsSTRID wsAimParamsRequestId();
// The look controls' slow-down of the frame's look input (dx, dy, scaled in
// place): ApplyLookSlowdown with the parameters of the player's current
// weapon, else with `defaults` (the player input's "aimAssist"); unchanged
// without either.
void plrLookControls(float& dx, float& dy, iaIACTOR* player, const wsAIM_PARAMS* defaults = nullptr);

// Ages every local player's visibility cache by the frame time.
void plrAgeAimCaches(float dt);
