// The pointer trajectory: its description, the texture scroll along its
// path and the deferred path query.
#include "engine/fx/sfx_pointer_trajectory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_object.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr float kTrajectoryNearStart = 1e-6f;

// Into [0, 1]: above 1 the integer part goes; below 0 the integer part
// toward zero goes and 1 is added.
float TrajectoryWrap(float value)
{
    // A NaN or infinite value would otherwise stay in the scroll through every later addition.
    if (!std::isfinite(value))
        return 0.0f;
    if (value > 1.0f)
        return value - std::trunc(value);
    // -0.25 becomes 0.75, while -2 becomes 1 and not 0; above the range, 2.25 becomes 0.25, and
    // exactly 1 is left as it is.
    if (value < 0.0f)
        return value - std::trunc(value) + 1.0f;
    return value;
}

}   // namespace

// --- the description ------------------------------------------------------------------------

sfxPOINTER_TRAJECTORY_DESC::sfxPOINTER_TRAJECTORY_DESC() { SetTrajectoryDefaults(); }

void sfxPOINTER_TRAJECTORY_DESC::SetTrajectoryDefaults()
{
    pathMaxPoints = 0;
    pathDeltaTime = 0.0f;
    isShowNoCD = false;
}

sfxEFFECT* sfxPOINTER_TRAJECTORY_DESC::CreateEffect(dsSTRID name) { return new sfxPOINTER_TRAJECTORY(this, name); }

void sfxPOINTER_TRAJECTORY_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxPOINTER_TRAJECTORY_DESC*>(&from)) {
        *this = *same;
        return;
    }
    // From the pointer kind (the registration): its keys, the path keys
    // keep this kind's defaults.
    sfxPOINTER_DESC::AssignKeys(from);
    // Has to follow the base call, which may just have copied a pointer description's path keys,
    // such as its defaults 2 and true, over this kind's 0 and false.
    SetTrajectoryDefaults();
}

dsCLASS_MASK& sfxPOINTER_TRAJECTORY_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

bool sfxRegisterPointerTrajectory()
{
    return sfxRegisterKind<sfxPOINTER_TRAJECTORY_DESC>("sfx_pointer_trajectory", "sfx_pointer",
                                                       &sfxPOINTER_DESC::ClassMask());
}

// --- the path query -------------------------------------------------------------------------

bool sfxCastPathSegment(const m3dV& from, const m3dV& to, objINSTANCE* ignored, cdtRESULT& hit)
{
    cdtFILTER filter(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL, ignored);
    hit.Clear();
    return cdtWORLD::CastSegment(from, to, &filter, &hit) && hit.IsHit();
}

void sfxPATH_QUERY::Submit(const std::vector<sfxPATH_POINT>& path, objINSTANCE* ignored)
{
    // The path in flight wins and the new one is dropped, unlike sfxPOINTER_PATH_QUERY::Submit,
    // which replaces the path.
    if (GetState() == QUEUED)
        return;
    m_path.clear();
    for (const sfxPATH_POINT& point : path)
        m_path.push_back(point.position);
    m_ignored = ignored;
    m_ran = false;
    // Stored before the item is handed over or run, so that it cannot overwrite the FINISHED that
    // Publish sets.
    m_state.store(QUEUED, std::memory_order_release);
    if (cdtWORLD* world = cdtGetWorld()) {
        world->AddDeferred(this, true);
        world->SetStateBits(cdtSTATE_QUERIES_QUEUED);
        return;
    }
    Run();
    Publish();
}

void sfxPATH_QUERY::Run()
{
    m_ran = true;
    // The working fields start from "no hit", so a trace that meets nothing, or a path of fewer
    // than two points, publishes segment -1 and not the result of the run before.
    m_working.Clear();
    m_workingSegment = -1;
    m_workingHasEntity = false;
    m_workingEntity.Release();
    for (size_t i = 0; i + 1 < m_path.size(); ++i) {
        cdtRESULT hit;
        hit.Clear();
        // A hit at distance 0 is passed over and the search moves on to the next segment; the same
        // segment is not cast again beyond it.
        if (m_test && m_test(m_path[i], m_path[i + 1], m_ignored, hit) && hit.IsHit() &&
            hit.GetDist() > kTrajectoryNearStart) {
            m_working = hit;
            m_workingSegment = int32_t(i);
            objINSTANCE* instance = hit.GetInstance();
            entENTITY* entity = instance ? instance->GetEntity() : nullptr;
            // When the entity's own instance is a different one, the flag stays false and
            // IsHitValid accepts the hit without looking at any entity.
            if (entity && entity->GetInstance() == instance) {
                m_workingHasEntity = true;
                m_workingEntity.Set(entity);
            }
            return;
        }
    }
}

void sfxPATH_QUERY::Publish()
{
    m_published = m_working;
    m_publishedSegment = m_workingSegment;
    m_publishedHasEntity = m_workingHasEntity;
    m_publishedEntity = m_workingEntity;
    // Stored last with release order: a reader that sees FINISHED through GetState's acquire load
    // also sees the published fields written above.
    m_state.store(FINISHED, std::memory_order_release);
}

bool sfxPATH_QUERY::IsHitValid() const
{
    if (!m_published.IsHit())
        return false;
    // The flag is needed because an empty weak reference alone could mean either that no entity
    // was hit or that the entity hit is gone.
    if (!m_publishedHasEntity)
        return true;
    const entENTITY* entity = m_publishedEntity.Get();
    return entity && !(entity->GetFlags() & iaFLAG_DEAD);
}

void sfxPATH_QUERY::Finish()
{
    if (!m_ran)
        Run();
    Publish();
}

// --- the effect -----------------------------------------------------------------------------

sfxPOINTER_TRAJECTORY::sfxPOINTER_TRAJECTORY(sfxDESC* desc, dsSTRID name, sfxPATH_SEGMENT_TEST test)
    : sfxPOINTER(desc, name), m_query(test)
{
}

void sfxPOINTER_TRAJECTORY::ScrollTexture(float dt)
{
    const sfxPOINTER_DESC* desc = PointerDesc();
    if (!desc)
        return;
    // With a scroll of 0.9, a speed of 0.5 and a dt of 0.4 the sum is 1.1, which wraps to 0.1.
    m_scrollU = TrajectoryWrap(m_scrollU + desc->speedTexU * dt);
    m_scrollV = TrajectoryWrap(m_scrollV + desc->speedTexV * dt);
    if (desc->pathMaxPoints == 0)
        return;
    // With pathMaxPoints 4 the points get 0, 0.25, 0.5, 0.75 and so on; a path longer than that
    // goes on to 1 and above, as nothing clamps w here.
    for (size_t i = 0; i < m_path.size(); ++i)
        m_path[i].w = float(i) / float(desc->pathMaxPoints);
}

void sfxPOINTER_TRAJECTORY::UpdateGeometry()
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    const int32_t points = int32_t(std::min<size_t>(m_path.size(), size_t(INT32_MAX - 1)));
    const int32_t segment = m_query.IsHitValid() ? m_query.GetSegment() : -1;
    // The hit segment belongs to the path of the previous call: one past
    // this path's end is no hit on it.
    const bool cut = segment >= 0 && segment + 1 < points;
    // For a path of five points hit on segment 1, points 0 and 1 are kept and the hit point
    // follows, three vertices in all; without a cut all five are used.
    const int32_t kept = cut ? segment + 1 : points;
    const int32_t count = kept + (cut ? 1 : 0);
    // The list only grows here. Entries past m_vertexCount are left over from longer paths and are
    // not in use.
    if (m_vertices.Count() < count)
        m_vertices.Resize(count);
    for (int32_t i = 0; i < kept; ++i) {
        m_vertices[i].position = m_path[size_t(i)].position;
        m_vertices[i].alpha = 1.0f;
    }
    if (cut) {
        m_vertices[kept].position = *m_query.GetHit().GetPoint();
        m_vertices[kept].alpha = 1.0f;
    }
    m_vertexCount = count;
}

void sfxPOINTER_TRAJECTORY::UpdateTexCoords()
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    // The base call writes u and v afresh, so the scroll is added once per update and does not
    // pile up. With a scroll inside [0, 1] u can reach 2, since the sum is not wrapped again.
    sfxPOINTER::UpdateTexCoords();
    const int32_t count = std::min(m_vertexCount, m_vertices.Count());
    for (int32_t i = 0; i < count; ++i) {
        m_vertices[i].u += m_scrollU;
        m_vertices[i].v += m_scrollV;
    }
}

m3dV sfxPOINTER_TRAJECTORY::GetFirstPoint() const
{
    return m_path.empty() ? m3dV{0.0f, 0.0f, 0.0f} : m_path.front().position;
}

m3dV sfxPOINTER_TRAJECTORY::GetLastPoint() const
{
    return m_path.empty() ? m3dV{0.0f, 0.0f, 0.0f} : m_path.back().position;
}

bool sfxPOINTER_TRAJECTORY::UpdateTrajectory(cdtRESULT& out, int32_t& segment, objINSTANCE* ignored,
                                             const std::vector<sfxPATH_POINT>* path)
{
    const std::vector<sfxPATH_POINT>& points = path ? *path : m_path;
    // Read once, before Submit below changes the state: the return value has to tell whether an
    // earlier query had finished, not whether this one has.
    const int32_t state = m_query.GetState();
    if (state == sfxPATH_QUERY::QUEUED)
        return false;
    if (state == sfxPATH_QUERY::FINISHED) {
        out.Clear();
        segment = -1;
        if (m_query.IsHitValid()) {
            out = m_query.GetHit();
            segment = m_query.GetSegment();
        }
    }
    // Comes after the answer is read, because without a collision world Submit traces and
    // publishes at once and would replace the previous path's answer.
    m_query.Submit(points, ignored);
    // On the very first call `out` has not been touched and may hold a hit of the caller's, so the
    // IDLE test keeps that from counting as an answer.
    return state != sfxPATH_QUERY::IDLE && out.IsHit();
}
