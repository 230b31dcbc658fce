// The body set's attachments, explosions and hit responses.
#include <cmath>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/physkit/phys_body_proxy.h"

namespace {

// The damping and the keyframe factors of an attached body.
constexpr float kAttachedDamping = 5.0f;
constexpr float kAttachedKeyframe = 5.0f;
// A squared length, so ApplyHit drops impulses shorter than 1e-6.
constexpr float kLeastImpulseSq = 1e-12f;

// Rows 0 to 2 are read as the axes of a frame and row 3 as its position.
m3dV FrameRow(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

}   // namespace

// The body is held weakly but the part as a plain pointer that FollowAttachments dereferences, so
// the part has to outlive the attachment or DetachAll has to come first. Gravity goes off so that
// it doesn't pull against the keyframing.
void physBODY_SET::Attach(physBODY* body, m3dOBJECT* part)
{
    if (!body || !part)
        return;
    ATTACHMENT attachment;
    attachment.body = dsWEAK_REF<physBODY>(body);
    attachment.part = part;
    m_attachments.Push(attachment);
    body->SetGravityFactor(0.0f);
}

// Gravity comes back at factor 1, whatever it was before Attach.
void physBODY_SET::DetachAll()
{
    for (const ATTACHMENT& attachment : m_attachments)
        if (physBODY* body = attachment.body.Get())
            body->SetGravityFactor(1.0f);
    m_attachments.Clear();
}

void physBODY_SET::FollowAttachments()
{
    physKEYFRAME_SETTINGS soft;
    soft.linearPosition = kAttachedKeyframe;
    soft.linearVelocity = kAttachedKeyframe;
    soft.angularPosition = kAttachedKeyframe;
    soft.angularVelocity = kAttachedKeyframe;
    for (const ATTACHMENT& attachment : m_attachments) {
        physBODY* body = attachment.body.Get();
        if (!body)
            continue;
        body->SetLinearDamping(kAttachedDamping);
        body->SetAngularDamping(kAttachedDamping);
        m3dMATR target;
        attachment.part->GetWorldMatrix(m_instance, &target);
        body->KeyframeTo(target, soft);
    }
}

// Replaces the velocities of all bodies in the set, animation-driven ones included. Without an
// instance, a path or the origin object it returns false before any body is touched.
bool physBODY_SET::Explode(bool fromCentre, float strength, float spread, float spin, const char* originPath)
{
    m3dOBJECT* origin = m_instance && originPath ? m_instance->FindObject(originPath) : nullptr;
    if (!origin)
        return false;
    m3dMATR frame;
    origin->GetWorldMatrix(m_instance, &frame);
    const m3dV centre = FrameRow(frame, 3);
    m3dRAND& random = m3dGlobalRand();
    for (physBODY* body : m_bodies) {
        m3dV direction;
        if (fromCentre) {
            m3dMATR at;
            body->GetTransform(at);
            direction = FrameRow(at, 3) - centre;
            // A body at the origin itself goes up.
            direction.NormalizeOrUp();
        } else {
            // Row 1 of the origin's frame is turned by a random angle about row 2, so the bodies
            // scatter around that axis wherever they stand. The rotation is about the zero point
            // because direction is a vector, not a position.
            m3dMATR turn;
            turn.SetRotationAround(m3dV{0.0f, 0.0f, 0.0f}, FrameRow(frame, 2), random.NextFloat() * 360.0f);
            direction = FrameRow(frame, 1);
            turn.RotateVector(direction);
            direction.NormalizeOrUp();
        }
        // With strength 10, spread 4 and a draw of 0.5 the speed is 10 + 0.5 * 4 = 12.
        body->SetLinearVelocity(direction * (strength + random.NextFloat() * spread));
        // Taking 0.5 off each draw lets the axis point to either side; a vector that can't be
        // normalized gives no spin.
        m3dV axis{random.NextFloat() - 0.5f, random.NextFloat() - 0.5f, random.NextFloat() - 0.5f};
        if (!axis.Normalize())
            axis = m3dV{0.0f, 0.0f, 0.0f};
        body->SetAngularVelocity(axis * spin);
    }
    return true;
}

void physBODY_SET::ApplyHit(physBODY* body, bool explosion, bool noSpin, const m3dV* hitDirection)
{
    if (!body || body->IsAnimDriven())
        return;
    if (!noSpin) {
        m3dV spin = explosion ? m_params.angularAddExpl : m_params.angularAddLin;
        // Without the flag the spin is given in the instance's axes and is turned by its placement
        // first; with the flag the vector is passed on unturned.
        if (m_params.Has(physRB_NO_ANGULAR_AXIS)) {
            body->SetSpin(spin, true);
        } else {
            if (m_instance) {
                m3dMATR placement;
                m_instance->GetMatrix(placement);
                placement.RotateVector(spin);
            }
            body->SetSpin(spin, false);
        }
    }
    if (hitDirection && m_params.preserveDirectImpulse > 0.0f) {
        const m3dV impulse = *hitDirection * m_params.preserveDirectImpulse;
        if (impulse.LengthSq() >= kLeastImpulseSq)
            body->ApplyLinearImpulse(impulse);
    }
    // Comes last so that the limits cover the spin and the impulse just added.
    physCmdLimitVelocities(body->GetMirror(), explosion ? m_params.maxExplLin : m_params.maxDirectLin,
                           explosion ? m_params.maxExplAng : m_params.maxDirectAng,
                           explosion && !noSpin ? m_params.minExplUp : m_params.minDirectUp);
}

void physBODY_SET::BreakPiece(physBODY* piece, const m3dV&)
{
    if (piece)
        piece->Release();
}
