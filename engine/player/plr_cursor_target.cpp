#include "engine/player/plr_cursor_target.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

class WORLD_TARGET_QUERIES : public plrTARGET_QUERIES {
public:
    explicit WORLD_TARGET_QUERIES(objINSTANCE* ignored) : m_filter(0, 0xFFFFFFFFu, ~0ull)
    {
        m_filter.ignoredInstance = ignored;
    }
    void SubmitRay(const m3dV& from, const m3dV& to, float /*tolerance*/) override
    {
        cdtRESULT result;
        result.Clear();
        m_rayHit.Clear();
        if (cdtWORLD::CastSegment(from, to, &m_filter, &result))
            m_rayHit.SetFromResult(result);
        m_rayState = 1;
    }
    void SubmitShape(const m3dV& from, const m3dV& at) override
    {
        // A short sweep that ends just past the hit, so the sphere reaches
        // the surface the ray touched.
        const m3dV along = at - from;
        const float length = along.Length();
        const m3dV direction = length > 1e-6f ? along * (1.0f / length) : m3dV{0.0f, 0.0f, 1.0f};
        cdtSWEEP_RESULT result;
        result.ClearSweep();
        m_shapeHit.Clear();
        if (cdtWORLD::CastSphere(at - direction * (2.0f * plrTARGET_SHAPE_RADIUS),
                                 at + direction * plrTARGET_SHAPE_RADIUS, plrTARGET_SHAPE_RADIUS, &m_filter, &result))
            m_shapeHit.SetFromResult(result);
        m_shapeState = 1;
    }
    int32_t RayState() const override { return m_rayState; }
    int32_t ShapeState() const override { return m_shapeState; }
    bool RayHit(m3dV& point) const override
    {
        if (!m_rayHit.IsValid())
            return false;
        point = *m_rayHit.GetPoint();
        return true;
    }
    entENTITY* ShapeEntity() const override { return m_shapeHit.IsUsable() ? m_shapeHit.GetEntity() : nullptr; }
    void Reset() override
    {
        m_rayState = m_shapeState = -1;
        m_rayHit.Clear();
        m_shapeHit.Clear();
    }

private:
    cdtFILTER m_filter;
    entHIT_INFO m_rayHit;
    entHIT_INFO m_shapeHit;
    int32_t m_rayState = -1;
    int32_t m_shapeState = -1;
};

}   // namespace

std::unique_ptr<plrTARGET_QUERIES> plrMakeWorldTargetQueries(objINSTANCE* ignored)
{
    return std::make_unique<WORLD_TARGET_QUERIES>(ignored);
}

void plrCURSOR_TARGETING::SetQueries(std::unique_ptr<plrTARGET_QUERIES> queries)
{
    m_queries = std::move(queries);
    m_shapeAsked = false;
}

entENTITY* plrCURSOR_TARGETING::GetTarget() const { return m_hasTarget ? m_target.Get() : nullptr; }

void plrCURSOR_TARGETING::Step(iaIACTOR* player, bool active, const m3dV& from, const m3dV& to)
{
    if (!active || !m_queries) {
        Report(player, nullptr);
        if (m_queries)
            m_queries->Reset();
        m_shapeAsked = false;
        return;
    }
    plrTARGET_QUERIES& queries = *m_queries;
    if (queries.RayState() == -1) {
        queries.SubmitRay(from, to, plrTARGET_RAY_TOLERANCE);
        m_shapeAsked = false;
    }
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
    if (entity && !propFindFireable(entity->GetContainer()))
        entity = nullptr;
    // The target held again, or none again, changes nothing; a target that
    // has ended since is still reported gone.
    if (entity ? (m_hasTarget && m_target.Get() == entity) : !m_hasTarget)
        return;
    m_target.Set(entity);
    m_hasTarget = entity != nullptr;
    ++m_reports;
    if (!player)
        return;
    if (const sslOBJ_REF& object = player->GetSslObj()) {
        dsDATA argument = entity ? entity->GetSslObj().ToData() : sslOBJ_REF().ToData();
        object.HandleEventByName(dsSTRID("OnCursorColorizeTarget"), 1, &argument);
    }
}
