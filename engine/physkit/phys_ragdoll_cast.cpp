// The ragdoll's casts and tests against its bones, their bounds, and the
// whole-ragdoll moves and switches.

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>

#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_ragdoll.h"

namespace {

// A bone whose part carries this flag is left out of the casts.
constexpr uint32_t kPartNoCast = 0x20;

// What one bone's query found, in world space.
struct BONE_HIT {
    // Fraction of the segment that was actually cast. CastAllBones shortens that segment after a
    // hit, so fractions from two bones cannot be compared; distance is measured from the start and
    // can be. A sphere test leaves this at 1.
    float fraction = 1.0f;
    float distance = 0.0f;
    m3dV point{0.0f, 0.0f, 0.0f};
};

void Record(cdtRESULT* out, int32_t bone, const BONE_HIT& hit)
{
    // A caller that only wants the yes or no passes null; the casts still return true for a hit.
    if (!out)
        return;
    out->index = bone;
    out->point = hit.point;
    out->dist = hit.distance;
    // Only the kind bits are replaced. The other flags, and the instance, stay as the caller left
    // them, so the one-bone forms need a result the caller has already set up.
    out->flags = (out->flags & ~cdtKIND_MASK) | cdtKIND_PRIM_LOCAL;
}

// The all-bones form's result: the bone's hit, the ragdoll's instance and
// the hit flag.
void RecordAll(cdtRESULT* out, int32_t bone, const BONE_HIT& hit, objINSTANCE* instance)
{
    if (!out)
        return;
    Record(out, bone, hit);
    out->instance = instance;
    out->flags |= cdtHIT;
}

// The checks on radius and length pair this with comparisons written as !(x > 0), which are also
// true for NaN.
bool Finite(float x) { return std::isfinite(x); }

// The ray from from to to against the body's shape alone.
bool RayAgainst(btRigidBody& body, const m3dV& from, const m3dV& to, BONE_HIT& hit)
{
    const btVector3 a = physToKit(from);
    const btVector3 b = physToKit(to);
    btCollisionWorld::ClosestRayResultCallback result(a, b);
    // rayTestSingle takes the shape and its transform directly, so neither the broadphase nor the
    // world's collision filters have a say. Only the origins of the two transforms matter for a
    // ray, hence the identity rotations.
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), a),
                                    btTransform(btQuaternion::getIdentity(), b), &body, body.getCollisionShape(),
                                    body.getWorldTransform(), result);
    if (!result.hasHit())
        return false;
    hit.fraction = float(result.m_closestHitFraction);
    hit.point = physFromKit(result.m_hitPointWorld);
    // Measured from the start in world space, not as a fraction, so it stays right when the end
    // has been pulled in to an earlier hit.
    hit.distance = float((result.m_hitPointWorld - a).length());
    return true;
}

// A sphere of radius swept from from to to against the body's shape alone;
// the point is the sphere's centre at contact.
bool SphereAgainst(btRigidBody& body, const m3dV& from, const m3dV& to, float radius, BONE_HIT& hit)
{
    const btVector3 a = physToKit(from);
    const btVector3 b = physToKit(to);
    btSphereShape sphere(radius);
    btCollisionWorld::ClosestConvexResultCallback result(a, b);
    // The last argument is the allowed penetration, zero here, so contact counts from the moment
    // the surfaces touch.
    btCollisionWorld::objectQuerySingle(&sphere, btTransform(btQuaternion::getIdentity(), a),
                                        btTransform(btQuaternion::getIdentity(), b), &body, body.getCollisionShape(),
                                        body.getWorldTransform(), result, 0);
    if (!result.hasHit())
        return false;
    hit.fraction = float(result.m_closestHitFraction);
    hit.distance = float((b - a).length()) * hit.fraction;
    // Bullet's own hit point lies on the touched surface. The centre is worked out from the
    // fraction instead, because CastAllBones uses this point as the end of the next sweep. From x
    // = 0 to x = 10 with a fraction of 0.4, the centre is at x = 4.
    hit.point = physFromKit(a + (b - a) * result.m_closestHitFraction);
    return true;
}

}   // namespace

// The casts and the sphere test dereference GetKitBody without a check of their own, so this has
// to pass first. A bone with no bound part is still castable; only a part that carries the flag
// rules it out.
bool physRAGDOLL::IsCastable(int32_t bone) const
{
    const btRigidBody* body = GetKitBody(bone);
    const m3dOBJECT* part = GetBonePart(bone);
    return body && body->getCollisionShape() && !(part && (part->flags & kPartNoCast));
}

// The segment ends at from + direction * length, so direction need not be a unit vector. The
// recorded distance is the world distance to the hit, not a multiple of direction.
bool physRAGDOLL::RayCastBone(int32_t bone, const m3dV& from, const m3dV& direction, float length, cdtRESULT* out)
{
    if (!IsCastable(bone) || !physIsFinite(from) || !physIsFinite(direction) || !Finite(length))
        return false;
    BONE_HIT hit;
    if (!RayAgainst(*GetKitBody(bone), from, from + direction * length, hit))
        return false;
    Record(out, bone, hit);
    return true;
}

// Unlike RayCastBone, the recorded distance is in units of direction. With a direction of length
// 2, a length of 3 and a fraction of 0.5, the distance is 1.5 and the point is from + direction *
// 1.5, which is 3 world units away.
bool physRAGDOLL::SphereCastBone(int32_t bone, const m3dV& from, const m3dV& direction, float length, float radius,
                                 cdtRESULT* out)
{
    if (!IsCastable(bone) || !physIsFinite(from) || !physIsFinite(direction) || !Finite(length) || !(radius > 0.0f) ||
        !Finite(radius))
        return false;
    BONE_HIT hit;
    if (!SphereAgainst(*GetKitBody(bone), from, from + direction * length, radius, hit))
        return false;
    // The hit point is the sphere's centre at contact along the direction.
    const float travelled = length * hit.fraction;
    // Turns down a contact at the very end of the sweep. It also turns down a zero length (0 < 0)
    // and a negative one: length -2 at fraction 0.5 gives -1, which is not below -2.
    if (!(travelled < length))
        return false;
    hit.distance = travelled;
    hit.point = from + direction * travelled;
    Record(out, bone, hit);
    return true;
}

// An overlap test with no sweep, run through Bullet's GJK with EPA for the penetrating case. It
// works on convex shapes only, so a bone with a compound or mesh shape reports no hit.
bool physRAGDOLL::SphereTestBone(int32_t bone, const m3dV& centre, float radius, cdtRESULT* out)
{
    if (!IsCastable(bone) || !physIsFinite(centre) || !(radius > 0.0f) || !Finite(radius))
        return false;
    const btRigidBody& body = *GetKitBody(bone);
    const auto* convex = dynamic_cast<const btConvexShape*>(body.getCollisionShape());
    if (!convex)
        return false;
    btSphereShape sphere(radius);
    btVoronoiSimplexSolver simplex;
    // Needed for deep overlap: GJK alone measures separated shapes, and the depth solver supplies
    // the negative distance once they penetrate.
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector detector(convex, &sphere, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = body.getWorldTransform();
    input.m_transformB = btTransform(btQuaternion::getIdentity(), physToKit(centre));
    btPointCollector closest;
    detector.getClosestPoints(input, closest, nullptr);
    // The distance from the centre to the bone's surface.
    const float distance = float(closest.m_distance) + radius;
    // The detector reports the closest points of separated shapes as well, so having a result does
    // not mean touching. With radius 0.5, a gap of -0.2 gives 0.3 and is a hit, while a gap of 0.1
    // gives 0.6 and is not.
    if (!closest.m_hasResult || !(distance < radius))
        return false;
    BONE_HIT hit;
    // A centre inside the bone gives a negative value, which is recorded as zero: radius 0.5 and a
    // gap of -0.7 give -0.2, stored as 0.
    hit.distance = distance < 0.0f ? 0.0f : distance;
    hit.point = physFromKit(closest.m_pointInWorld);
    Record(out, bone, hit);
    return true;
}

namespace {

// Tests every castable bone, each later bone only up to the nearest hit so
// far (`against(bone, end, hit)` tests one); records the nearest (the first
// with firstHitOnly) with the instance.
template <class AGAINST>
bool CastAllBones(const physRAGDOLL& ragdoll, const m3dV& to, cdtRESULT* out, bool firstHitOnly, AGAINST against)
{
    // Stays -1 until a bone is hit, in which case out is not written at all.
    int32_t best = -1;
    BONE_HIT nearest;
    m3dV end = to;
    for (int32_t i = 0; i < ragdoll.GetBoneCount(); ++i) {
        BONE_HIT hit;
        // IsCastable comes first because the callbacks dereference the bone's body.
        if (!ragdoll.IsCastable(i) || !against(i, end, hit))
            continue;
        best = i;
        nearest = hit;
        // On a cast from 0 to 10, a hit on bone 0 at 6 makes bone 1 search 0 to 6 only. If it hits
        // at 4 it becomes the nearest, and a bone 2 lying at 5 is no longer reached. A later hit
        // therefore replaces the earlier one without comparing distances.
        end = hit.point;
        // Gives the lowest-numbered bone that is hit, which need not be the nearest one.
        if (firstHitOnly)
            break;
    }
    if (best < 0)
        return false;
    RecordAll(out, best, nearest, ragdoll.GetInstance());
    return true;
}

}   // namespace

bool physRAGDOLL::RayCast(const m3dV& from, const m3dV& to, cdtRESULT* out, bool firstHitOnly)
{
    if (!physIsFinite(from) || !physIsFinite(to))
        return false;
    // The start stays fixed while CastAllBones moves the end, so the distances from all bones
    // share one origin.
    return CastAllBones(*this, to, out, firstHitOnly, [&](int32_t bone, const m3dV& end, BONE_HIT& hit) {
        return RayAgainst(*GetKitBody(bone), from, end, hit);
    });
}

bool physRAGDOLL::SphereCast(const m3dV& from, const m3dV& to, float radius, cdtRESULT* out, bool firstHitOnly)
{
    if (!physIsFinite(from) || !physIsFinite(to) || !(radius > 0.0f) || !Finite(radius))
        return false;
    return CastAllBones(*this, to, out, firstHitOnly, [&](int32_t bone, const m3dV& end, BONE_HIT& hit) {
        return SphereAgainst(*GetKitBody(bone), from, end, radius, hit);
    });
}

// ---------------------------------------------------------------------------
// Bounds

bool physRAGDOLL::GetBoneBounds(int32_t bone, m3dBOX& out)
{
    const btRigidBody* body = GetKitBody(bone);
    if (!body || !body->getCollisionShape())
        return false;
    btVector3 low;
    btVector3 high;
    // Axis-aligned in world space for the body's current transform, so it can be larger than a
    // turned shape.
    body->getCollisionShape()->getAabb(body->getWorldTransform(), low, high);
    out.min = physFromKit(low);
    out.max = physFromKit(high);
    return true;
}

// The success flag is dropped: when the bone yields no bounds, the box keeps what the caller put
// in it.
void physRAGDOLL::GetBoneBoundsByName(const char* name, m3dBOX& out) { GetBoneBounds(FindBone(name), out); }

void physRAGDOLL::GetBounds(m3dBOX& out)
{
    // The first valid box is copied rather than added, so old contents of out never widen the
    // result. With no valid bone, out is left as it was.
    bool any = false;
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        m3dBOX box;
        if (!GetBoneBounds(i, box))
            continue;
        if (any) {
            out.AddBox(box);
        } else {
            out = box;
            any = true;
        }
    }
}

void physRAGDOLL::TouchBone(int32_t bone)
{
    // The matrix itself is not wanted, hence the null output; a bone the casts skip is left alone.
    if (m3dOBJECT* part = IsCastable(bone) ? GetBonePart(bone) : nullptr)
        part->GetWorldMatrix(GetInstance(), nullptr);
}

// ---------------------------------------------------------------------------
// Whole-ragdoll moves and switches

void physRAGDOLL::MoveBy(const m3dV& offset)
{
    // Checked before the loop so a bad offset moves no bone, rather than some of them.
    if (!physIsFinite(offset))
        return;
    for (int32_t i = 0; i < GetBoneCount(); ++i) {
        if (!GetKitBody(i))
            continue;
        m3dMATR t;
        GetBoneTransform(i, t);
        // Row 3 holds the translation, so adding here shifts the bone and leaves its rotation as
        // it was. As the same offset goes to all bodies, their relative placement, and with it the
        // joints, is kept.
        t.m[3][0] += offset.x;
        t.m[3][1] += offset.y;
        t.m[3][2] += offset.z;
        SetBoneTransform(i, t);
    }
}

void physRAGDOLL::SetConstraintsEnabled(bool enabled)
{
    for (int32_t i = 0; i < GetBoneCount(); ++i)
        if (btTypedConstraint* joint = GetConstraint(i))
            joint->setEnabled(enabled);
}

void physRAGDOLL::SetBoneKeyframedByName(const char* name, bool keyframed)
{
    SetBoneKeyframed(FindBone(name), keyframed);
}
