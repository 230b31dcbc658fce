// A particle's collisions: with the record's planes at once, with the world
// through last frame's answer (part_cdt.h); the end effect of an impact.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fx/part_cdt.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"

namespace {

constexpr float kStoppedSpeed = 1e-6f;
constexpr float kStopSpeedSq = 0.25f;
constexpr float kScorchProbeRadius = 0.1f;
constexpr uint32_t kScorchQueryFlags = 384;
// The object types a scorch mark may land on: the low word's and the high
// word's bits.
constexpr uint64_t kScorchTypeMask = 0x4000FBFull | (192ull << 32);

std::mutex& EndEffectLock()
{
    static std::mutex lock;
    return lock;
}

partEND_EFFECT_HOOK gEndEffectHook = nullptr;

}   // namespace

void partSetEndEffectHook(partEND_EFFECT_HOOK hook)
{
    std::lock_guard<std::mutex> guard(EndEffectLock());
    gEndEffectHook = hook;
}

void partEMITTER::StopParticle(partPARTICLE& particle)
{
    particle.flags |= partPARTICLE_STUCK;
    m3dV v = particle.velocity;
    v.NormalizeOrUp();
    // The velocity shrinks to a length of about 1e-6 instead of zero, so the direction can still
    // be read from it.
    particle.velocity = v * kStoppedSpeed;
    if (desc && (desc->flags & partDESC_UPDATE_PART_DIR))
        particle.direction = v;
}

void partEMITTER::FireCollisionChildren(const partPARTICLE& particle)
{
    for (size_t j = 0; j < eventChildren.size(); ++j) {
        partEMITTER* child = eventChildren[j];
        // The list holds death children as well, and an impact must not fire those. For the others
        // the fraction of the count is cut off: 5 parts at a degradation of 0.5 emit 2.
        if (child->flags2 & partFLAG2_DEATH_CHILD)
            continue;
        child->EmitAt(int32_t(float(eventChildParts[j]) * child->intensityDegradation), particle.position,
                      particle.velocity, particle.velocity);
    }
}

void partEMITTER::LeaveScorch(const m3dV& at, const cdtRESULT* hit)
{
    if (!desc || desc->cdtScorchName.IsEmpty())
        return;
    partEND_EFFECT_REQUEST request;
    request.name = desc->cdtScorchName.CStr();
    request.angle = random.NextFloatRange(0.0f, 360.0f);
    if (hit) {
        request.hit = *hit;
    } else {
        // Without a hit record the surface has to be found first: a sphere of radius 0.1 is cast
        // from the point to itself, and if it meets nothing no mark is left.
        cdtFILTER filter(kScorchQueryFlags, 0, kScorchTypeMask);
        cdtSWEEP_RESULT sweep;
        if (!cdtWORLD::CastSphere(at, at, kScorchProbeRadius, &filter, &sweep))
            return;
        request.hit = sweep;
    }
    request.hit.GetNormal(request.normal);
    // The lock is held through the call, so the hook must not call partSetEndEffectHook, which
    // would wait on the same mutex.
    std::lock_guard<std::mutex> guard(EndEffectLock());
    if (gEndEffectHook)
        gEndEffectHook(request);
}

bool partEMITTER::Collide(partPARTICLE& particle, const m3dV& from, float h)
{
    if (!(flags & partFLAG_COLLISIONS) || !(particle.flags & partPARTICLE_COLLIDES)) {
        particle.queryIndex = 0;
        return false;
    }
    if (flags2 & partFLAG2_WORLD_QUERIES)
        return CollideWorld(particle, from, h);
    if (!desc)
        return false;
    const DParticles& d = *desc;
    const bool local = (flags2 & partFLAG2_LOCAL_SPACE) != 0;
    m3dV o = from;
    m3dV now = particle.position;
    m3dV v = particle.velocity;
    // The planes are tested in world space, so a local-space particle is converted for the test
    // and converted back after a hit.
    if (local) {
        localMatrix.TransformPoint(o);
        localMatrix.TransformPoint(now);
        localMatrix.RotateVector(v);
    }
    bool crossed = false;
    for (int32_t i = 0; i < planeCount; ++i) {
        const partPLANE& plane = planes[i];
        const float before = m3dV::Dot(o - plane.point, plane.normal);
        const float after = m3dV::Dot(now - plane.point, plane.normal);
        // A positive product means both ends lie on one side. A product of 0, with an end exactly
        // on the plane, counts as a crossing.
        if (before * after > 0.0f)
            continue;
        crossed = true;
        ++collisionTotal;
        if (particle.collisionCount < 255)
            ++particle.collisionCount;
        if (!(flags2 & partFLAG2_PLANES_COUNT_ONLY)) {
            // The count already includes this hit: with maxNCdt 3 the first two bounce and the
            // third stops the particle.
            if (d.maxNCdt == -1 || particle.collisionCount < d.maxNCdt) {
                // Mirrors the end point: an after of -0.2 moves it 0.4 along the normal, to 0.2 in
                // front. With normal (0, 1, 0), friction 0.5 and resilience 0.25, a velocity of
                // (3, -4, 0) is mirrored to (3, 4, 0) and damped to (1.5, 1, 0). Friction is a
                // plain factor here, while CollideWorld takes it as a rate over time.
                now = now - plane.normal * (2.0f * after);
                v = v - plane.normal * (2.0f * m3dV::Dot(v, plane.normal));
                const m3dV normalPart = plane.normal * m3dV::Dot(v, plane.normal);
                const m3dV tangentPart = v - normalPart;
                v = tangentPart * d.cdtFriction + normalPart * d.cdtResilience;
                const float distance = m3dV::Dot(now - plane.point, plane.normal);
                if (distance < d.cdtRadius)
                    now += plane.normal * (d.cdtRadius - distance);
            } else {
                particle.velocity = v;
                StopParticle(particle);
                v = particle.velocity;
            }
        }
        if (flags2 & partFLAG2_KILL_ON_CDT)
            particle.age = partAGE_KILLED;
        m3dV worldAt = now;
        particle.position = now;
        particle.velocity = v;
        if (local) {
            m3dMATR toLocal;
            if (localMatrix.Invert(toLocal)) {
                toLocal.TransformPoint(particle.position);
                toLocal.RotateVector(particle.velocity);
            }
        }
        FireCollisionChildren(particle);
        LeaveScorch(worldAt, nullptr);
        o = now;
    }
    particle.queryIndex = 0;
    return crossed;
}

bool partEMITTER::CollideWorld(partPARTICLE& particle, const m3dV& from, float h)
{
    const cdtRESULT* answer = nullptr;
    // An index is good for one frame only. If the emitter missed an update, the slot may hold the
    // answer to another query, so it is not read.
    if (particle.queryIndex != 0 && lastUpdateFrame + 1 == partGetFrameCounter())
        answer = partCdtGetResult(particle.queryIndex);
    // Queued before the answer moves the particle, so the segment is the path flown in this step.
    particle.queryIndex = partCdtQueue(from, particle.position);
    if (!answer || !answer->IsHit())
        return false;
    if (answer->GetInstance() && !(answer->flags & cdtKIND_FACE))
        return false;
    const DParticles* d = desc;
    ++collisionTotal;
    if (particle.collisionCount < 255)
        ++particle.collisionCount;
    m3dV n{0.0f, 1.0f, 0.0f};
    answer->GetNormal(n);
    m3dV v = particle.velocity;
    const float along = m3dV::Dot(v, n);
    m3dV t = v - n * along;
    const float tangential = t.Length();
    if (tangential > 0.0f) {
        const float friction = d ? d->cdtFriction : 0.0f;
        // Example: h 0.02, friction 5 and a tangential speed of 2 give 2 - 5 * 0.02 = 1.9; at
        // speed 10 the speed itself is the rate, which gives 9.8. The bound of 0 keeps a long step
        // from reversing the slide.
        const float reduced = std::max(0.0f, tangential - std::max(friction, tangential) * h);
        t *= reduced / tangential;
    }
    const float resilience = d ? d->cdtResilience : 0.0f;
    particle.velocity = t - n * (along * resilience);
    const int32_t maxCount = d ? d->maxNCdt : -1;
    const m3dV hitPoint = *answer->GetPoint();
    // The limit of 0.25 is a squared speed, so a particle slower than 0.5 stops. Only a stopped
    // one is lifted off the surface by cdtRadius.
    if (particle.velocity.LengthSq() < kStopSpeedSq || (maxCount != -1 && particle.collisionCount >= maxCount)) {
        StopParticle(particle);
        particle.position = hitPoint + n * (d ? d->cdtRadius : 0.0f);
    } else {
        particle.position = hitPoint;
    }
    LeaveScorch(hitPoint, answer);
    if (flags2 & partFLAG2_KILL_ON_CDT)
        particle.age = partAGE_KILLED;
    return true;
}
