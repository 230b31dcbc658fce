/*
 * Finds the player's cursor target in two stages, a ray and then a small sphere at the ray's hit,
 * through an interface whose answers may arrive on a later frame. Step moves between the stages
 * using the two query states and m_shapeAsked, and hands each outcome to Report. Report drops
 * entities that fail the health check, compares the rest with the target held, and calls the
 * script on a change. The world-backed queries stay private to this file and leave it through the
 * factory function.
 */
#include "engine/player/plr_cursor_target.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/cdt_query_rec.h"
#include "engine/colactor/cdt_sphere_query.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The ray through a cached segment record: its first question is answered
// at once, a later one is queued on the collision world and answered when
// the world's deferred jobs publish it (at once when there is no world).
// The shape through a cached sphere record, which answers at once.
class WORLD_TARGET_QUERIES : public plrTARGET_QUERIES {
public:
    explicit WORLD_TARGET_QUERIES(objINSTANCE* ignored) : m_filter(0, 0xFFFFFFFFu, ~0ull)
    {
        m_filter.ignoredInstance = ignored;
    }
    void SubmitRay(const m3dV& from, const m3dV& to, float /*tolerance*/) override
    {
        cdtSEGMENT_REQUEST request;
        request.from = from;
        request.to = to;
        request.filter.Set(&m_filter);
        entNAME_REF_EX answer;
        if (cdtGetWorld())
            cdtQUERY_REC::Query(&m_ray, request, 0, answer);
        else
            cdtQUERY_REC::RunNow(m_ray, request, answer);
        m_rayIdle = false;
    }
    void SubmitShape(const m3dV& from, const m3dV& at) override
    {
        // A short sweep that ends just past the hit, so the sphere reaches
        // the surface the ray touched.
        const m3dV along = at - from;
        const float length = along.Length();
        // With from at z = 0 and the hit at z = 10 the direction is (0, 0, 1), so a sphere of
        // radius 0.2 sweeps from z = 9.6 to z = 10.2. Ends that nearly coincide take +Z instead,
        // which avoids dividing by a length near zero.
        const m3dV direction = length > 1e-6f ? along * (1.0f / length) : m3dV{0.0f, 0.0f, 1.0f};
        cdtSPHERE_REQUEST request;
        request.from = at - direction * (2.0f * plrTARGET_SHAPE_RADIUS);
        request.to = at + direction * plrTARGET_SHAPE_RADIUS;
        request.radius = plrTARGET_SHAPE_RADIUS;
        request.filter.Set(&m_filter);
        cdtSPHERE_ANSWER answer;
        // Cleared first, so a query that fails leaves no entity from an earlier shape.
        m_shapeHit.Clear();
        if (cdtSPHERE_QUERY_REC::Query(&m_shape, request, answer))
            m_shapeHit.SetFromResult(answer.hit);
        m_shapeIdle = false;
    }
    int32_t RayState() const override
    {
        // The idle flag comes before the record's status because Reset does not touch the record:
        // an old answer may still be in it and must not count as a new one.
        if (m_rayIdle)
            return -1;
        return m_ray.GetStatus() == 0 ? 0 : 1;
    }
    int32_t ShapeState() const override { return m_shapeIdle ? -1 : 1; }
    bool RayHit(m3dV& point) const override
    {
        const entHIT_INFO& hit = m_ray.GetPublished().hit;
        if (!hit.IsValid())
            return false;
        point = *hit.GetPoint();
        return true;
    }
    entENTITY* ShapeEntity() const override { return m_shapeHit.IsUsable() ? m_shapeHit.GetEntity() : nullptr; }
    void Reset() override
    {
        m_rayIdle = m_shapeIdle = true;
        m_shapeHit.Clear();
    }

private:
    cdtFILTER m_filter;
    cdtQUERY_REC m_ray;
    cdtSPHERE_QUERY_REC m_shape;
    entHIT_INFO m_shapeHit;
    bool m_rayIdle = true;
    bool m_shapeIdle = true;
};

}   // namespace

std::unique_ptr<plrTARGET_QUERIES> plrMakeWorldTargetQueries(objINSTANCE* ignored)
{
    return std::make_unique<WORLD_TARGET_QUERIES>(ignored);
}

void plrCURSOR_TARGETING::SetQueries(std::unique_ptr<plrTARGET_QUERIES> queries)
{
    m_queries = std::move(queries);
    // A shape asked of the old queries will get no answer from the new ones. The target held is
    // left as it is until a step reports again.
    m_shapeAsked = false;
}

entENTITY* plrCURSOR_TARGETING::GetTarget() const { return m_hasTarget ? m_target.Get() : nullptr; }

void plrCURSOR_TARGETING::Step(iaIACTOR* player, bool active, const m3dV& from, const m3dV& to)
{
    if (!active || !m_queries) {
        Report(player, nullptr);
        if (m_queries)
            m_queries->Reset();
        // Inactive steps repeat this every frame, but the script hears about the loss once, since
        // Report returns early when no target is held.
        m_shapeAsked = false;
        return;
    }
    plrTARGET_QUERIES& queries = *m_queries;
    if (queries.RayState() == -1) {
        queries.SubmitRay(from, to, plrTARGET_RAY_TOLERANCE);
        m_shapeAsked = false;
    }
    // The state is read again because SubmitRay may have answered at once; ray, shape and report
    // can then all happen in one step. The m_shapeAsked test keeps a waiting shape from being
    // asked again every frame.
    if (queries.RayState() == 1 && !m_shapeAsked) {
        m3dV hit;
        if (queries.RayHit(hit)) {
            queries.SubmitShape(from, hit);
            m_shapeAsked = true;
        } else {
            Report(player, nullptr);
            queries.SubmitRay(from, to, plrTARGET_RAY_TOLERANCE);
        }
    }
    if (m_shapeAsked && queries.ShapeState() == 1) {
        Report(player, queries.ShapeEntity());
        queries.SubmitRay(from, to, plrTARGET_RAY_TOLERANCE);
        m_shapeAsked = false;
    }
}

void plrCURSOR_TARGETING::Report(iaIACTOR* player, entENTITY* entity)
{
    // Something without a health property counts as no target, so moving from an enemy to a wall
    // reports the enemy gone.
    if (entity && !propFindFireable(entity->GetContainer()))
        entity = nullptr;
    // The target held again, or none again, changes nothing; a target that
    // has ended since is still reported gone.
    if (entity ? (m_hasTarget && m_target.Get() == entity) : !m_hasTarget)
        return;
    // Stored before the player is checked, so the held target changes even when there is no script
    // object to tell.
    m_target.Set(entity);
    m_hasTarget = entity != nullptr;
    ++m_reports;
    if (!player)
        return;
    if (const sslOBJ_REF& object = player->GetSslObj()) {
        dsDATA argument = entity ? entity->GetSslObj().ToData() : sslOBJ_REF().ToData();
        object.CallFuncByName(dsSTRID("OnCursorColorizeTarget"), &argument, 1, nullptr);
    }
}
