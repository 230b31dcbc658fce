/*
 * Carries the common part of the beam effects: it loads the description's keys, keeps the list of
 * live pointers that the draw pass walks, sets texture coordinates and traces a path through the
 * collision world. An update runs the geometry step before the texture step, because u is spread
 * over the vertex count the geometry leaves. The live list and the vertices share one recursive
 * lock, so a method holding it may call another that takes it again. A submitted path waits as a
 * deferred item until Finish hands its result to the completion object.
 */
#include "engine/fx/sfx_pointer.h"

#include <algorithm>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fx/sfx_pointer_trajectory.h"
#include "engine/ps/ps_section.h"

// --- the description ------------------------------------------------------------------------

sfxEFFECT* sfxPOINTER_DESC::CreateEffect(dsSTRID name)
{
    (void)name;
    return nullptr;
}

void sfxPOINTER_DESC::AssignKeys(const sfxDESC& from)
{
    // Only a source of this kind, or derived from it, is copied whole; from other sources the
    // three path keys keep their present values.
    if (const auto* same = dynamic_cast<const sfxPOINTER_DESC*>(&from))
        *this = *same;
    else
        sfxSTATIC_STREAMER_DESC::AssignKeys(from);
}

void sfxPOINTER_DESC::Load(const psSECTION& section)
{
    sfxSTATIC_STREAMER_DESC::Load(section);
    if (section.IsNull())
        return;
    // Each present value serves as the default, so a key missing from the section changes nothing.
    pathMaxPoints = section.GetIntDef("pathMaxPoints", pathMaxPoints);
    pathDeltaTime = section.GetFloatDef("pathDeltaTime", pathDeltaTime);
    isShowNoCD = section.GetBoolDef("isShowNoCD", isShowNoCD) != 0;
}

dsCLASS_MASK& sfxPOINTER_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

// --- the effect -----------------------------------------------------------------------------

namespace {

// The live pointers, under the effects lock.
dsVECTOR<sfxPOINTER*>& PointerLiveList()
{
    // Allocated once and never deleted, so a pointer destroyed during program exit still finds the
    // list.
    static dsVECTOR<sfxPOINTER*>* live = new dsVECTOR<sfxPOINTER*>();
    return *live;
}

}   // namespace

sfxPOINTER::sfxPOINTER(sfxDESC* desc, dsSTRID name)
    : sfxEFFECT(desc, name), m_pointerDesc(dynamic_cast<const sfxPOINTER_DESC*>(desc))
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    PointerLiveList().Push(this);
}

sfxPOINTER::~sfxPOINTER()
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    dsVECTOR<sfxPOINTER*>& live = PointerLiveList();
    for (int32_t i = 0; i < live.Count(); ++i)
        if (live[i] == this) {
            // The last entry fills the gap, so nothing is shifted but the drawing order may
            // change.
            live[i] = live.Last();
            live.Pop();
            break;
        }
}

void sfxDrawPointers(const sfxSTREAMER_PASS& pass, float timeStep)
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    const dsVECTOR<sfxPOINTER*>& live = PointerLiveList();
    for (int32_t i = 0; i < live.Count(); ++i)
        if (live[i]->IsRunning() && !(live[i]->flags & sfxFLAG_SUSPENDED))
            live[i]->DrawIfNeeded(const_cast<sfxSTREAMER_PASS*>(&pass), nullptr, timeStep);
}

void sfxPOINTER::Init(entENTITY* owner)
{
    m_owner.Set(owner);
    m_initialised = true;
}

void sfxPOINTER::Start() { sfxEFFECT::Start(); }

void sfxPOINTER::Stop()
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    sfxEFFECT::Stop();
}

void sfxPOINTER::HideFlare(int32_t view) { (void)view; }

void sfxPOINTER::UpdateVisibility()
{
    UpdateGeometry();
    UpdateTexCoords();
}

void sfxPOINTER::UpdateTexCoords()
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    const int32_t count = std::min(m_vertexCount, m_vertices.Count());
    for (int32_t i = 0; i < count; ++i) {
        // Five vertices get u 0, 0.25, 0.5, 0.75 and 1; a single vertex gets 0, which avoids a
        // division by zero.
        m_vertices[i].u = count > 1 ? float(i) / float(count - 1) : 0.0f;
        m_vertices[i].v = 0.0f;
    }
}

void sfxPOINTER::UpdateGeometry() {}

void sfxPOINTER::Update(entENTITY* owner, float timeStep)
{
    (void)owner;
    (void)timeStep;
    UpdateVisibility();
}

dsVECTOR<sfxPOINTER_VERTEX> sfxPOINTER::Vertices() const
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    dsVECTOR<sfxPOINTER_VERTEX> copy;
    const int32_t count = std::min(m_vertexCount, m_vertices.Count());
    for (int32_t i = 0; i < count; ++i)
        copy.Push(m_vertices[i]);
    return copy;
}

int32_t sfxPOINTER::VertexCount() const
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    return m_vertexCount;
}

bool sfxPOINTER::CastSegment(const m3dV& from, const m3dV& to, cdtRESULT& hit, cdtFILTER* filter) const
{
    const entENTITY* owner = m_owner.Get();
    cdtFILTER own(0, 0xFFFFFFFFu, cdtTYPE_MASK_ALL, owner ? owner->GetInstance() : nullptr);
    hit.Clear();
    return cdtWORLD::CastSegment(from, to, filter ? filter : &own, &hit) && hit.IsHit();
}

// --- the path query -------------------------------------------------------------------------

bool sfxPOINTER_PATH_QUERY::Submit(const std::vector<sfxPOINTER_PATH_POINT>& path, cdtFILTER* filter,
                                   sfxPOINTER_QUERY_DONE* done)
{
    cdtWORLD* world = cdtGetWorld();
    if (!world)
        return false;
    m_path.clear();
    for (const sfxPOINTER_PATH_POINT& point : path)
        m_path.push_back(point.position);
    m_filter = filter;
    m_done = done;
    m_ran = false;
    // The item is already in the world's list and must not be added twice. The new path, filter
    // and completion are in place by now, and the cleared m_ran makes Finish trace them even if
    // Execute ran on the old path.
    if (m_queued)
        return true;
    m_queued = true;
    world->AddDeferred(this, true);
    world->SetStateBits(cdtSTATE_QUERIES_QUEUED);
    return true;
}

sfxPOINTER_QUERY_RESULT sfxPOINTER_PATH_QUERY::Trace(const std::vector<m3dV>& path, cdtFILTER* filter)
{
    sfxPOINTER_QUERY_RESULT result;
    result.hit.Clear();
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        cdtRESULT hit;
        hit.Clear();
        if (cdtWORLD::CastSegment(path[i], path[i + 1], filter, &hit) && hit.IsHit()) {
            result.hit = hit;
            // A hit between points 2 and 3 gives 3, so a real hit is at least 1 and 0 stays free
            // for "nothing hit".
            result.hitIndex = int32_t(i + 1);
            break;
        }
    }
    return result;
}

void sfxPOINTER_PATH_QUERY::Execute()
{
    m_result = Trace(m_path, m_filter);
    m_ran = true;
}

void sfxPOINTER_PATH_QUERY::Finish()
{
    if (!m_queued)
        return;
    if (!m_ran)
        Execute();
    // Cleared before the completion runs, so that a Submit made from inside Run queues the item
    // again.
    m_queued = false;
    if (m_done)
        m_done->Run(m_result);
}

bool sfxRegisterPointer()
{
    // The && chain registers parents before children and stops at the first failure.
    return sfxRegisterStaticStreamer() &&
           sfxRegisterKind<sfxPOINTER_DESC>("sfx_pointer", "sfx_static_streamer",
                                            &sfxSTATIC_STREAMER_DESC::ClassMask()) &&
           sfxRegisterPointerTrajectory();
}
