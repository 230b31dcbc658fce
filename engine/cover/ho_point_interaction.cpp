/*
 * Answers a body's questions about its cover by passing them on to the movement target and the
 * hideout it holds. Most answers first go through IsValid or a null check, so a missing target or
 * hideout gives a plain negative instead of a failure. GetMatrix is the one source of the frame,
 * from which the point, the axes and both placement forms are taken. Occupy is the link to the
 * occupancy list.
 */
#include "engine/cover/ho_point_interaction.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

// The side test's step along the vector (the cover state flags' probe).
constexpr float kSideProbe = 0.05f;
// Neighbours whose frames turn by less than this (degrees) continue the
// edge straight.
constexpr float kStraightTurn = 1.0f;

const hoEDGE_HIDEOUT* PointHideout(const dsSHARED_PTR<hoMOVER>& point) { return point ? point->GetHideout() : nullptr; }

const hoGEOM_REC* PointRecord(const dsSHARED_PTR<hoMOVER>& point)
{
    const hoEDGE_HIDEOUT* hideout = PointHideout(point);
    const hoEDGE* edge = hideout ? hideout->position.GetEdge() : nullptr;
    return edge ? edge->Owner() : nullptr;
}

}   // namespace

bool hoPOINT_INTERACTION::IsValid() const
{
    const hoEDGE_HIDEOUT* hideout = PointHideout(m_point);
    return hideout && hideout->IsValid();
}

bool hoPOINT_INTERACTION::GetMatrix(m3dMATR& out) const
{
    // The validity test also proves m_point is set, which the next call relies on.
    if (!IsValid())
        return false;
    m_point->GetFrame(out);
    return true;
}

bool hoPOINT_INTERACTION::QueryFrame(m3dV& point, m3dV& direction, m3dV& axis) const
{
    m3dMATR frame;
    if (!GetMatrix(frame))
        return false;
    point = hoMatrixRow(frame, 3);
    direction = hoMatrixRow(frame, 2);
    axis = hoMatrixRow(frame, 1);
    return true;
}

int32_t hoPOINT_INTERACTION::GetSide() const { return m_point && m_point->FacesRight() ? 2 : 1; }

bool hoPOINT_INTERACTION::IsHigh() const
{
    const hoEDGE_HIDEOUT* hideout = PointHideout(m_point);
    // IsValid stands first because hideout may be null; the flags are read only after it has
    // passed.
    return IsValid() && (hideout->flags & hoHIDEOUT_HIGH) != 0;
}

// An invalid point is neither high nor low, so this is not simply the opposite of IsHigh.
bool hoPOINT_INTERACTION::IsLowPoint() const { return IsValid() && !IsHigh(); }

bool hoPOINT_INTERACTION::IsInnerCorner() const
{
    if (!IsValid())
        return false;
    const hoEDGE* edge = PointHideout(m_point)->position.GetEdge();
    const bool right = m_point->FacesRight();
    // EndAt picks the end the target is facing; only the first neighbour linked there is looked
    // at.
    const int32_t end = edge->EndAt(right);
    if (!(edge->endFlags[end] & hoEND_CONNECTED) || edge->neighbours[end].IsEmpty())
        return false;
    m3dMATR mine, theirs;
    edge->FrameAt(mine, 0.0f, nullptr);
    edge->neighbours[end][0]->FrameAt(theirs, 0.0f, nullptr);
    // Ahead of the facing side the neighbour's out axis turns back towards
    // the cover's own: an inner corner.
    const m3dV x = hoMatrixRow(mine, 0) * (right ? 1.0f : -1.0f);
    // With x as (1, 0, 0), a neighbour facing (-1, 0, 0) gives -1, an inner corner; one facing (1,
    // 0, 0) gives +1, an outer one; a straight continuation gives about 0. Negating x for the left
    // side lets one sign test serve both.
    const float turn = m3dV::Dot(hoMatrixRow(theirs, 2), x);
    return turn < -m3dSin(kStraightTurn * 3.14159265f / 180.0f);
}

bool hoPOINT_INTERACTION::TestSide(const m3dV& direction) const
{
    if (!m_point || !m_point->IsActive())
        return false;
    m3dV step = direction;
    if (!step.Normalize())
        return false;
    // Only the direction counts, since the step is normalised and then cut to 0.05.
    return (m_point->ProbeSide(step * kSideProbe) & hoSTEP_ROOM) != 0;
}

bool hoPOINT_INTERACTION::QueryPlacement(gsOBJ_PATH& placement) const
{
    m3dMATR frame;
    // The order matters: GetMatrix has to fill the frame before SetMatrix reads it.
    return m_point && m_point->IsReady() && GetMatrix(frame) && placement.SetMatrix(frame);
}

bool hoPOINT_INTERACTION::GetPlaceRef(gsOBJ_PATH& out) const
{
    m3dMATR frame;
    return GetMatrix(frame) && out.SetMatrix(frame);
}

bool hoPOINT_INTERACTION::CanContinue() const { return m_point && m_point->IsActive(); }

bool hoPOINT_INTERACTION::HasReached() const { return m_point && m_point->IsReached(); }

entENTITY* hoPOINT_INTERACTION::GetOwner() const
{
    const hoGEOM_REC* record = PointRecord(m_point);
    return record && record->hasOwner ? record->OwnerEntity() : nullptr;
}

objINSTANCE* hoPOINT_INTERACTION::GetCoverObject() const
{
    entENTITY* owner = GetOwner();
    return owner ? owner->GetInstance() : nullptr;
}

void hoPOINT_INTERACTION::Occupy(entENTITY* character, float time)
{
    const hoEDGE_HIDEOUT* hideout = PointHideout(m_point);
    if (!character || !hideout || !hideout->IsValid())
        return;
    // The list stores the place as it is at this moment. A later call for the same character
    // replaces it, and the target given here is what hoKeepApart skips as the character's own
    // entry.
    hoOCCUPANCY_LIST::Get().Add(m_point.Get(), hideout->position, character, time);
}

void hoPOINT_INTERACTION::Start()
{
    if (m_point)
        m_point->EnableOwner(true);
}

void hoPOINT_INTERACTION::Stop()
{
    if (m_point)
        m_point->EnableOwner(false);
}

cdtFILTER* hoPOINT_INTERACTION::RefineSphereFilter(cdtFILTER* sphere)
{
    return m_point && sphere ? &m_point->GetRefineFilter(sphere) : sphere;
}
