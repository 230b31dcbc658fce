// The body set's states and its operations on all of its bodies.
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"

namespace {

// Bodies that stay as they are when the set changes state: made fixed, or
// refusing (flag 0x800).
constexpr uint32_t kRefusing = physBODY_FIXED | 0x800;
// The moved tests' distance (squared).
constexpr float kMovedSq = 1.0f;

m3dV PlacedPosition(const m3dMATR& m) { return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]}; }

}   // namespace

// State 1 is the animated one. Only a real change of state clears physSET_PHYSICAL_MOVE; a
// repeated call leaves it as it is.
void physBODY_SET::MakeAnimated()
{
    for (physBODY* body : m_bodies)
        if (!(body->GetFlags() & kRefusing))
            body->MakeAnimDriven();
    if (m_state != 1)
        m_runtimeFlags &= ~physSET_PHYSICAL_MOVE;
    m_state = 1;
}

// Bodies are restored even when the set is already in state 0, since single ones can still be
// animation-driven. The start transform is taken only on a change, so a repeated call doesn't
// shift the point TestMoved measures from.
void physBODY_SET::MakePhysical()
{
    for (physBODY* body : m_bodies)
        if (body->IsAnimDriven())
            body->RestoreMotion();
    if (m_state == 0)
        return;
    StoreStartTransform();
    m_state = 0;
}

void physBODY_SET::StoreStartTransform()
{
    if (m_instance)
        m_instance->GetMatrix(m_startTransform);
}

// Sets only the state, the flag and the start transform; no body is switched here, which is the
// work of MakeAnimated and MakePhysical.
void physBODY_SET::ResetToStart(bool checkMotion, bool keep)
{
    m_state = 0;
    const objANIM_SIDE* animation = m_instance ? m_instance->GetAnimSide() : nullptr;
    if (checkMotion && animation && animation->GetPartCount() > 0)
        m_state = 1;
    else if (!keep)
        m_runtimeFlags |= physSET_PHYSICAL_MOVE;
    StoreStartTransform();
}

// Climbs from the part towards the root, so the nearest ancestor with a body wins: for a hand
// under an arm where only the arm has one, the arm's body is returned.
physBODY* physBODY_SET::FindBodyByPart(const m3dOBJECT* part, m3dOBJECT** bodyPart) const
{
    if (bodyPart)
        *bodyPart = nullptr;
    // A tree has no more levels than nodes; the bound ends a looped one.
    const int32_t bound = m_instance ? m_instance->GetObjectCount() + 1 : 1024;
    for (int32_t steps = 0; part && steps <= bound; part = part->parent, ++steps) {
        for (physBODY* body : m_bodies) {
            for (int32_t n = 0; n < 3; ++n) {
                if (body->GetLink().GetNode(n) == part) {
                    if (bodyPart)
                        *bodyPart = body->GetLink().GetNode(n);
                    return body;
                }
            }
        }
    }
    return nullptr;
}

physBODY* physBODY_SET::FindBodyByName(const char* path) const
{
    return m_instance && path ? FindBodyByPart(m_instance->FindObject(path)) : nullptr;
}

// Raises the flag that IsAffected reads and never lowers it, so coming back to the start doesn't
// undo it.
void physBODY_SET::TestMoved(const m3dBOX& bounds)
{
    if (!m_params.Has(physRB_AFFECTED_DYNAMIC) || !(m_runtimeFlags & physSET_UPDATED))
        return;
    m3dV centre;
    bounds.GetCenter(centre);
    if ((centre - PlacedPosition(m_startTransform)).LengthSq() > kMovedSq)
        m_runtimeFlags |= physSET_MOVED;
}

void physBODY_SET::ActivateAll()
{
    for (physBODY* body : m_bodies)
        body->Activate();
}

// The count is tested first, as index 0 needs a body to be there.
bool physBODY_SET::IsEmpty() const { return m_bodies.IsEmpty() || (m_bodies[0]->GetFlags() & physBODY_FROZEN) != 0; }

// The reference moves only on a true result, so slow drift adds up: two steps of 0.6 along one
// axis give 0.36, then 1.44, which passes 1.
bool physBODY_SET::MainBodyMoved()
{
    physBODY* main = GetMainBody();
    if (!main)
        return false;
    m3dMATR transform;
    main->GetTransform(transform);
    const m3dV position = PlacedPosition(transform);
    if ((position - m_reference).LengthSq() <= kMovedSq)
        return false;
    m_reference = position;
    return true;
}

// Appends to out without clearing it. The distance is to the axis-aligned box around the oriented
// one, so a body slightly out of reach can still be listed.
void physBODY_SET::BodiesWithin(float radius, const m3dV& centre, dsVECTOR<physBODY*>& out)
{
    for (physBODY* body : m_bodies) {
        m3dOBOX bounds;
        body->GetWorldBounds(bounds);
        m3dBOX box;
        bounds.GetAABB(box);
        if (box.DistanceSq(centre) <= radius * radius)
            out.Push(body);
    }
}
