// The target under the player's cursor while the player aims through the
// minizoom ("minizoom" or "hig_smt_minizoom" in the use processor's
// flags), chosen by plr_ctrl_common each frame.
//
// Two queries answer later than they are asked (state -1 idle, 0 asked,
// 1 answered): a ray along the view and a shape question at the ray's hit.
// A step asks the ray when it is idle; an answered ray that hit asks the
// shape at the hit (a miss reports no target and asks the ray again); an
// answered shape reports the entity it accepted, or none, and asks the ray
// again. Only an entity with a health property becomes the target.
// Reporting the target held already does nothing; otherwise the player's
// script function "OnCursorColorizeTarget" is called with the target's
// script object (the null object for none). Without the minizoom a step
// reports no target and puts both queries back to idle; without queries
// it reports no target and asks nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class entENTITY;
class iaIACTOR;
class objINSTANCE;

inline constexpr float plrTARGET_RAY_TOLERANCE = 0.1f;
// The radius of the shape question round the ray's hit.
inline constexpr float plrTARGET_SHAPE_RADIUS = 0.2f;

class plrTARGET_QUERIES {
public:
    virtual ~plrTARGET_QUERIES() = default;
    virtual void SubmitRay(const m3dV& from, const m3dV& to, float tolerance) = 0;
    // The shape question at `at`, reached along the ray from `from`.
    virtual void SubmitShape(const m3dV& from, const m3dV& at) = 0;
    virtual int32_t RayState() const = 0;
    virtual int32_t ShapeState() const = 0;
    // The answered ray's hit point; false for a miss.
    virtual bool RayHit(m3dV& point) const = 0;
    // The entity the answered shape question accepted; null for none.
    virtual entENTITY* ShapeEntity() const = 0;
    // Both idle.
    virtual void Reset() = 0;
};

// The queries over the collision world for the player's instance (which
// they never hit), through the cached query records (engine/colactor): the
// ray's first question is answered at once, each later one when the
// world's deferred jobs have run it (at once without a world); the shape
// is answered when asked.
std::unique_ptr<plrTARGET_QUERIES> plrMakeWorldTargetQueries(objINSTANCE* ignored);

class plrCURSOR_TARGETING {
public:
    // Replaces (and destroys) the queries held; null leaves none.
    void SetQueries(std::unique_ptr<plrTARGET_QUERIES> queries);
    plrTARGET_QUERIES* GetQueries() const { return m_queries.get(); }
    // One frame of targeting for the player (see the top); from and to are
    // the ray's ends.
    void Step(iaIACTOR* player, bool active, const m3dV& from, const m3dV& to);
    // Reports the entity (null: none) as the target, as the top says.
    void Report(iaIACTOR* player, entENTITY* entity);
    entENTITY* GetTarget() const;
    // "OnCursorColorizeTarget" calls made.
    int32_t CountReports() const { return m_reports; }

private:
    std::unique_ptr<plrTARGET_QUERIES> m_queries;
    dsWEAK_REF<entENTITY> m_target;
    bool m_hasTarget = false;
    bool m_shapeAsked = false;
    int32_t m_reports = 0;
};
