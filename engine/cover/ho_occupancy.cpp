/*
 * Keeps the list of who holds which place on the cover edges and works out how far a character
 * shifts to stand clear of its neighbours. Add enters or replaces a place, and the removal methods
 * close the gaps within the list, keeping its order. hoKeepApart asks the shared list for the
 * nearest occupant on either side, each found by walking the linked edges one way, and turns the
 * two distances into one signed, limited move of the hideout.
 */
#include "engine/cover/ho_occupancy.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/m3d/m3d_rand.h"

namespace {

constexpr float kLimitSlack = 0.1f;
constexpr float kOnTop = 0.01f;
constexpr float kJitter = 0.1f;
constexpr float kLeastMove = 0.000001f;
constexpr float kMostSteps = 3.0f;
// A walk along the chain passes at most this many edges.
constexpr int32_t kMostEdges = 256;

// The along-chain distance from the place to the occupant's place walking
// one way (forward: towards the end side) within reach; hoNO_DISTANCE when
// not reached.
float WalkTo(const hoEDGE_REF& from, const hoEDGE_REF& to, bool forward, float reach)
{
    const hoEDGE* edge = from.GetEdge();
    const hoEDGE* goal = to.GetEdge();
    if (!edge || !goal || edge->Owner() != goal->Owner())
        return hoNO_DISTANCE;
    // On a shared edge the sign tells the side: a goal at 1.0 seen from 1.4 gives -0.4 forward and
    // 0.4 backward, so only the backward walk reaches it. Equal places give 0 both ways.
    if (edge == goal) {
        const float d = forward ? to.GetDistance() - from.GetDistance() : from.GetDistance() - to.GetDistance();
        return d >= 0.0f && d <= reach ? d : hoNO_DISTANCE;
    }
    // Starts with the rest of the first edge. From 1.5 on an edge 2.0 long, a goal 0.3 into the
    // next edge is 0.5 + 0.3 = 0.8 away.
    float walked = forward ? edge->length - from.GetDistance() : from.GetDistance();
    for (int32_t i = 0; i < kMostEdges && walked <= reach; ++i) {
        const int32_t end = edge->EndAt(forward);
        if (!(edge->endFlags[end] & hoEND_CONNECTED) || edge->neighbours[end].IsEmpty())
            return hoNO_DISTANCE;
        edge = edge->neighbours[end][0];
        // Back at the first edge the chain is a closed ring without the goal, so the walk ends
        // here.
        if (edge == from.GetEdge() || edge->Owner() != goal->Owner())
            return hoNO_DISTANCE;
        if (edge == goal) {
            const float d = walked + (forward ? to.GetDistance() : edge->length - to.GetDistance());
            return d <= reach ? d : hoNO_DISTANCE;
        }
        walked += edge->length;
    }
    return hoNO_DISTANCE;
}

}   // namespace

hoOCCUPANCY_LIST& hoOCCUPANCY_LIST::Get()
{
    static hoOCCUPANCY_LIST list;
    return list;
}

void hoOCCUPANCY_LIST::Add(const void* target, const hoEDGE_REF& place, entENTITY* entity, float time)
{
    // With an entity the match is by entity alone, so a character that changes its target still
    // keeps a single entry.
    for (hoOCCUPANT& entry : m_entries)
        if (entity ? entry.entity.Get() == entity : (!entry.entity.Get() && entry.target == target)) {
            entry.target = target;
            entry.place = place;
            entry.time = time;
            return;
        }
    hoOCCUPANT& entry = m_entries[m_entries.Push(hoOCCUPANT{})];
    entry.target = target;
    entry.place = place;
    entry.entity.Set(entity);
    entry.time = time;
}

void hoOCCUPANCY_LIST::RemoveEntity(const entENTITY* entity)
{
    // Kept entries slide down over dropped ones: removing B from A, B, C copies C to slot 1 and
    // truncates to 2.
    int32_t to = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].entity.Get() != entity) {
            if (to != i)
                m_entries[to] = m_entries[i];
            ++to;
        }
    m_entries.Truncate(to);
}

void hoOCCUPANCY_LIST::RemoveTarget(const void* target)
{
    int32_t to = 0;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].target != target) {
            if (to != i)
                m_entries[to] = m_entries[i];
            ++to;
        }
    m_entries.Truncate(to);
}

void hoOCCUPANCY_LIST::RemoveGone()
{
    int32_t to = 0;
    // A reference never set is kept; one that was set but whose character no longer lives is
    // dropped. Both tests are needed to tell them apart.
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].entity.IsNull() || m_entries[i].entity.IsAlive()) {
            if (to != i)
                m_entries[to] = m_entries[i];
            ++to;
        }
    m_entries.Truncate(to);
}

void hoOCCUPANCY_LIST::NearestOccupants(const hoEDGE_REF& place, float width, const void* skipTarget, float& left,
                                        float& right) const
{
    left = right = hoNO_DISTANCE;
    for (const hoOCCUPANT& entry : m_entries) {
        if ((skipTarget && entry.target == skipTarget) || entry.place.IsEmpty())
            continue;
        left = std::min(left, WalkTo(place, entry.place, false, width));
        right = std::min(right, WalkTo(place, entry.place, true, width));
    }
}

bool hoKeepApart(hoEDGE_HIDEOUT& hideout, const void* target, float width, float step, bool blocked[2])
{
    const float limit = width + kLimitSlack;
    float left = hoNO_DISTANCE;
    float right = hoNO_DISTANCE;
    hoOCCUPANCY_LIST::Get().NearestOccupants(hideout.position, limit, target, left, right);
    float move = 0.0f;
    if (left < kOnTop || right < kOnTop) {
        move = m3dGlobalRand().NextFloatSym(kJitter);
    } else {
        // With width 1.0, left 0.6 and right 0.9 the overlaps are 0.4 and 0.1, so the move is
        // +0.15 and both gaps become 0.75.
        const float overlapLeft = width - left;
        const float overlapRight = width - right;
        if (overlapLeft > 0.0f && overlapRight > 0.0f)
            move = (overlapLeft - overlapRight) * 0.5f;
        else if (overlapLeft > 0.0f)
            move = overlapLeft;
        else if (overlapRight > 0.0f)
            move = -overlapRight;
    }
    // Set before the early return, so the caller gets them even when nothing moves. At width 1.0
    // an occupant 1.05 away blocks its side without pushing.
    blocked[0] = left < limit;
    blocked[1] = right < limit;
    if (std::fabs(move) < kLeastMove)
        return false;
    const float most = kMostSteps * std::fabs(step);
    move = std::clamp(move, -most, most);
    hoEDGE_REF moved;
    hideout.Step(move, moved);
    hideout.position = moved;
    hideout.UpdatePlacement();
    return true;
}
