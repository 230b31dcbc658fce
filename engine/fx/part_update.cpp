// The per-frame life of an emitter record: emission, ageing, motion,
// compaction, distance fading, children and the linked emitter.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

#include "engine/fx/part_cdt.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_noise.h"

namespace {

// Twice the tangent of 40 degrees: the near-plane window width over the
// near distance of an 80-degree camera.
constexpr float kReferenceZoom = 1.6782f;
constexpr float kNoCameraDistance = 2000000.0f;
constexpr float kBoxMargin = 2e-6f;
constexpr float kFractionEpsilon = 1e-6f;
constexpr float kFrameOffsetEpsilon = 1e-6f;
constexpr float kNoiseTimeOffset = 0.239f;
constexpr float kSlowTimeFactor = 0.5f;
constexpr float kSlowAgeing = 1.5f;
constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kOneBits = 0x3f800000u;   // 1.0f

// A triple without its curve: value plus a spread draw.
float Draw(m3dRAND& random, const partVALUE& v) { return v.value + random.NextFloatSym(v.disp); }

// A triple with its curve read at t when it has one.
float DrawAt(m3dRAND& random, const partVALUE& v, float t)
{
    return v.spline ? v.spline->Evaluate(t) : Draw(random, v);
}

// v0 at r0, v1 at r1, linear between and held outside (the ends ordered
// first; ends within 1e-6 give the lower end's value).
float Ramp(float d, float r0, float v0, float r1, float v1)
{
    if (r0 > r1) {
        std::swap(r0, r1);
        std::swap(v0, v1);
    }
    if (d <= r0 || r1 - r0 < kFractionEpsilon)
        return v0;
    if (d >= r1)
        return v1;
    return v0 + (v1 - v0) * (d - r0) / (r1 - r0);
}

// Two unit vectors perpendicular to the unit axis and to each other.
void Basis(const m3dV& axis, m3dV& side, m3dV& up)
{
    m3dV::PerpendicularFast(axis, side);
    up = m3dV::Cross(axis, side);
}

// A uniform direction within `degrees` of the unit axis (any direction at
// 180 or more).
m3dV DirectionInCone(m3dRAND& random, const m3dV& axis, float degrees)
{
    if (degrees >= 180.0f) {
        m3dV any;
        random.NextDir(any);
        return any;
    }
    const float cosMax = std::cos(degrees * m3dDEG_TO_RAD);
    const float cosTheta = 1.0f - random.NextFloat() * (1.0f - cosMax);
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = random.NextFloat() * kTwoPi;
    m3dV side, up;
    Basis(axis, side, up);
    return axis * cosTheta + side * (sinTheta * std::cos(phi)) + up * (sinTheta * std::sin(phi));
}

// A random unit vector across the unit axis.
m3dV DirectionAcross(m3dRAND& random, const m3dV& axis)
{
    const float phi = random.NextFloat() * kTwoPi;
    m3dV side, up;
    Basis(axis, side, up);
    return side * std::cos(phi) + up * std::sin(phi);
}

// v turned about the unit axis by `radians`.
m3dV Rotate(const m3dV& v, const m3dV& axis, float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return v * c + m3dV::Cross(axis, v) * s + axis * (m3dV::Dot(axis, v) * (1.0f - c));
}

uint32_t PackChannel(float value) { return uint32_t(std::clamp(value, 0.0f, 255.0f)); }

uint32_t PackColor(const float rgba[4])
{
    return PackChannel(rgba[3]) << 24 | PackChannel(rgba[0]) << 16 | PackChannel(rgba[1]) << 8 | PackChannel(rgba[2]);
}

// The mean of the rate curve over [t0, t1]: the two ends and every key
// strictly between them (across the wrap when t0 > t1).
float MeanRate(const m3dSPL_LINEAR1D& curve, float t0, float t1)
{
    float sum = curve.Evaluate(t0) + curve.Evaluate(t1);
    int32_t values = 2;
    for (int32_t i = 0; i < curve.GetKeyCount(); ++i) {
        const float t = curve.GetKeyTime(i);
        if (t0 <= t1 ? (t > t0 && t < t1) : (t > t0 || t < t1)) {
            sum += curve.Evaluate(t);
            ++values;
        }
    }
    return sum / float(values);
}

}   // namespace

// --- frame update -----------------------------------------------------------------------

void partEMITTER::Update(const partCAMERA_SET& cameras, float dt)
{
    if (flags2 & partFLAG2_DROP_ALL) {
        particles.Clear();
        flags2 &= uint16_t(~partFLAG2_DROP_ALL);
    }
    dt *= timeScale;
    const bool active = (flags & partFLAG_ACTIVE) != 0;
    if (active || HasParticles()) {
        if (flags & partFLAG_REPOSITION) {
            Reposition();
            flags &= uint16_t(~partFLAG_REPOSITION);
        }
        Follow();
    }
    if (desc && (desc->flags & partDESC_CALC_SPEED) && dt > 0.0f)
        velocity = (position - previousPosition) * (1.0f / dt);
    previousPosition = position;
    previousVelocity = velocity;
    UpdateDegradation(cameras, dt);
    Compact();
    int32_t emitted = 0;
    if (active) {
        const int32_t burst = int32_t(nearDegradation * intensityDegradation * densityScale * float(burstCount));
        emitted = CountToEmit(dt) + burst;
        if (emitted > 0) {
            Emit(emitted, dt, 1.0f);
            peakCount = std::max(peakCount, particles.count);
        }
        burstCount = 0;
        flags |= partFLAG_EMITTED;
    } else {
        flags &= uint16_t(~partFLAG_EMITTED);
    }
    if (linked)
        UpdateLinked(dt, emitted);
    for (partLISTENER* listener : m_listeners)
        listener->Notify(particles, emitted);
    flags &= uint16_t(~partFLAG_JUST_STARTED);
    SettlePosition();
}

void partEMITTER::UpdateDegradation(const partCAMERA_SET& cameras, float dt)
{
    for (partEMITTER* child : flightChildren) {
        child->UpdateDegradation(cameras, dt);
        child->Compact();
    }
    for (partEMITTER* child : eventChildren) {
        child->UpdateDegradation(cameras, dt);
        child->Compact();
    }
    if (desc && !desc->numPartsToEmit.IsZero() && emitterTime <= desc->emitDelay && desc->emitDelay < emitterTime + dt)
        burstCount = int32_t(Draw(random, desc->numPartsToEmit));
    totalTime += dt;
    if (!(flags & partFLAG_ACTIVE) && !HasParticles()) {
        lastUpdateFrame = partGetFrameCounter();
        return;
    }
    m3dV reference = position;
    if (surfaceCount > 0 && desc && (desc->flags & partDESC_AREA_EMISSION))
        reference = surface[0].v[0];
    localMatrix.TransformPoint(reference);
    float d = kNoCameraDistance;
    for (int32_t i = 0; i < std::min(cameras.count, 2); ++i) {
        const m3dCAMERA* camera = cameras.cameras[i];
        if (!camera)
            continue;
        const float nearDistance = camera->GetNear();
        const float zoom = nearDistance > 0.0f ? camera->GetWindowRect()[2] / nearDistance : kReferenceZoom;
        d = std::min(d, (camera->GetPosition() - reference).Length() * zoom / kReferenceZoom);
    }
    if (desc) {
        const sfxDEGRADATION& far = desc->degFar;
        const sfxDEGRADATION& near = desc->degNear;
        sizeDegradation = Ramp(d, far.radStart, 1.0f, far.radEnd, far.scaleSize);
        intensityDegradation = Ramp(d, far.radStart, 1.0f, far.radEnd, far.scaleIntensity);
        nearDegradation = d < 0.0f ? near.scaleIntensity : Ramp(d, 0.0f, near.scaleIntensity, near.radStart, 1.0f);
    }
    emitterTime += dt;
    UpdateParticles(dt);
    lastUpdateFrame = partGetFrameCounter();
}

void partEMITTER::Compact()
{
    partPARTICLE_RING& ring = particles;
    if (desc && desc->maxParticles > 0 && ring.count > desc->maxParticles) {
        int32_t kept = 0;
        for (int32_t i = ring.count - 1; i >= 0; --i) {
            partPARTICLE& particle = ring.At(i);
            if (particle.age > 1.0f)
                continue;
            if (kept < desc->maxParticles)
                ++kept;
            else
                particle.age = partAGE_KILLED;
        }
    }
    int32_t dead = 0;
    while (dead < ring.count && ring.At(dead).age > 1.0f)
        ++dead;
    if (dead == ring.count) {
        ring.Clear();
        return;
    }
    ring.head = (ring.head + dead) % int32_t(ring.items.size());
    ring.count -= dead;
}

// --- emission ---------------------------------------------------------------------------

int32_t partEMITTER::CountToEmit(float dt)
{
    float r = 0.0f;
    if (rateCurve) {
        float t1 = emitterTime;
        float t0 = t1 - dt;
        const int32_t keys = rateCurve->GetKeyCount();
        if (desc && (desc->flags2 & 1u) && keys > 1) {
            const float period = rateCurve->GetKeyTime(keys - 1);
            if (period > 0.0f) {
                t0 = std::fmod(t0, period);
                t1 = std::fmod(t1, period);
                if (t0 < 0.0f)
                    t0 += period;
            }
        }
        r = MeanRate(*rateCurve, t0, t1);
    } else {
        r = rate + random.NextFloatSym(rateSpread);
    }
    float n = intensityDegradation * r * nearDegradation * densityScale;
    if (desc && (desc->flags & partDESC_UNIT_AREA_EMISSION))
        n *= surfaceArea;
    n *= dt;
    if (desc && (desc->flags & partDESC_DETERM_INTENSITY)) {
        n += emissionRemainder;
        emissionRemainder = n - std::trunc(n);
        return int32_t(n);
    }
    emissionRemainder = n;
    int32_t k = int32_t(n);
    if (n - float(k) > kFractionEpsilon && random.NextFloat() < n - float(k))
        ++k;
    return k;
}

bool partEMITTER::Emit(int32_t n, float dt, float sourceSize)
{
    if (!desc || n <= 0)
        return true;
    const DParticles& d = *desc;
    const int32_t needed = particles.count + n;
    if (needed > int32_t(particles.items.size())) {
        // The ring grows by half, and at once to half again the count the
        // full rate keeps alive over the longest life, so that a steady
        // emitter stops growing after its first life time.
        float steady = (std::fabs(rate) + std::fabs(rateSpread)) * (d.timeLife.value + std::fabs(d.timeLife.disp));
        if (d.maxParticles > 0)
            steady = std::min(steady, float(d.maxParticles));
        const int32_t room = std::max(needed, int32_t(std::min(steady, float(partMAX_RING_ESTIMATE))));
        if (!particles.Reserve(room + room / 2))
            return false;
    }
    const float s = 1.0f / colorScale;
    float base[4];
    float spread[4];
    uint32_t curveColor = 0;
    if (d.color.spline) {
        const float fixed[4] = {tint[0] * 255.0f * s, tint[1] * 255.0f * s, tint[2] * 255.0f * s, tint[3] * 255.0f};
        curveColor = PackColor(fixed);
    } else {
        for (int c = 0; c < 4; ++c) {
            base[c] = tint[c] * d.color.value[c];
            spread[c] = tint[c] * d.color.disp[c];
        }
    }
    if (surfaceCount > 0 && (flags & partFLAG_SURFACE_CHANGED))
        RebuildDistribution();
    if (particles.count == 0)
        box.Reset();
    const bool onSurface = surfaceCount > 0 && (d.flags & partDESC_AREA_EMISSION);
    m3dV noisy = direction;
    if (d.noiseFreq > 0.0f) {
        if (const m3dNOISE_GRAD* noise = m3dGlobalNoise()) {
            const float a = noise->Evaluate(m3dV{position.x, emitterTime * d.noiseFreq, -position.z});
            const float b =
                noise->Evaluate(m3dV{position.y, position.z, (emitterTime + kNoiseTimeOffset) * d.noiseFreq});
            const float tilt = (a + 1.0f) * d.angleEmission * 0.5f * m3dDEG_TO_RAD;
            const float azimuth = (180.0f - 360.0f * b) * m3dDEG_TO_RAD;
            m3dV q = m3dV::Cross(direction, m3dV{0.0f, 1.0f, 0.0f});
            if (std::fabs(q.x) < kFractionEpsilon && std::fabs(q.y) < kFractionEpsilon &&
                std::fabs(q.z) < kFractionEpsilon)
                q = m3dV::Cross(direction, m3dV{1.0f, 0.0f, 0.0f});
            q.NormalizeOrUp();
            q = Rotate(q, direction, azimuth);
            noisy = direction * std::cos(tilt) + q * std::sin(tilt);
        }
    }
    const float z = (d.flags & partDESC_USE_SOURCE_SIZE) ? sourceSize : 1.0f;
    const float k = n < 2 ? 1.0f : float(n - 1);
    const bool justStarted = (flags & partFLAG_JUST_STARTED) != 0;
    const bool collides = (flags2 & partFLAG2_COLLIDES) != 0;
    for (int32_t i = 0; i < n; ++i) {
        partPARTICLE* particle = particles.Push();
        if (!particle)
            return false;
        partPARTICLE& p = *particle;
        const float u = float(i) / k;
        float life = Draw(random, d.timeLife);
        if (life <= 0.0f)
            life = d.maxTimeLifePart > 0.0f ? d.maxTimeLifePart : 1.0f;
        p.inverseLife = 1.0f / life;
        p.age = u * dt * p.inverseLife;
        p.angle = Draw(random, d.angleRot);
        p.rotationSpeed = Draw(random, d.speedRot);
        if (d.color.spline) {
            p.color = curveColor;
        } else {
            float rgba[4];
            for (int c = 0; c < 3; ++c)
                rgba[c] = (base[c] + random.NextFloatSym(spread[c])) * s;
            rgba[3] = base[3] + random.NextFloatSym(spread[3]);
            p.color = PackColor(rgba);
        }
        if (d.size.spline && !(d.flags & partDESC_USE_SIZE_SCALE))
            p.size = z;
        else
            p.size = Draw(random, d.size);
        if ((d.flags3 & 1u) && random.NextInt() > 16383)
            p.size = -p.size;
        p.frame = std::floor(random.NextFloatMax(std::max(0.0f, d.frameOffset.disp - kFrameOffsetEpsilon)) +
                             d.frameOffset.value + 0.5f);
        m3dV birth = position;
        m3dV carried = velocity;
        if (!justStarted) {
            if (d.flags & partDESC_INTERPOLATE_POS)
                birth = position * (1.0f - u) + previousPosition * u;
            if ((d.flags & partDESC_INTERPOLATE_SPEED) && (flags2 & partFLAG2_CHILD))
                carried = velocity * (1.0f - u) + previousVelocity * u;
        }
        m3dV normal = direction;
        if (onSurface) {
            const float pick = random.NextFloat();
            const float* keys = surfaceDistribution.get();
            int32_t c = int32_t(std::upper_bound(keys, keys + surfaceCount + 1, pick) - keys) - 1;
            c = std::clamp(c, 0, surfaceCount - 1);
            float tu = 0.0f;
            float tv = 0.0f;
            random.NextTriangleUV(tu, tv);
            const partTRIANGLE& t = surface[size_t(c)];
            birth = t.v[0] + (t.v[2] - t.v[0]) * tu + (t.v[1] - t.v[0]) * tv;
            if ((d.flags & partDESC_CALC_SPEED) && dt > 0.0f) {
                const partTRIANGLE& was = previousSurface[size_t(c)];
                carried = (birth - (was.v[0] + (was.v[2] - was.v[0]) * tu + (was.v[1] - was.v[0]) * tv)) * (1.0f / dt);
            } else {
                carried = m3dV{0.0f, 1.0f, 0.0f};
            }
            normal = surfaceNormals[size_t(c)];
        }
        const float radiusEnd =
            d.areaEmission.spline ? d.areaEmission.spline->Evaluate(emitterTime - u * dt) : d.areaEmission.disp;
        const float radius = random.NextFloatRange(d.areaEmission.value, radiusEnd) * scale;
        if (radius != 0.0f) {
            m3dV away;
            random.NextDir(away);
            birth += away * radius;
        }
        const float sn = DrawAt(random, d.speedNorm, emitterTime);
        const float st = DrawAt(random, d.speedTang, emitterTime);
        const float si = Draw(random, d.speedInherit);
        m3dV nd, td;
        if (onSurface && (d.flags & partDESC_EMIT_BY_NORMAL)) {
            nd = DirectionInCone(random, normal, d.angleEmission);
            m3dV any;
            random.NextDir(any);
            td = any - normal * m3dV::Dot(any, normal);
            td.NormalizeOrUp();
        } else {
            nd = d.noiseFreq > 0.0f ? noisy : DirectionInCone(random, direction, d.angleEmission);
            td = DirectionAcross(random, direction);
        }
        p.velocity = (nd * sn + td * st + carried * si) * scale;
        p.direction = p.velocity;
        p.direction.NormalizeOrUp();
        if (d.initialOffset != 0.0f)
            birth += p.velocity * (d.ratioXY * std::fabs(p.size) * d.initialOffset * 0.5f);
        if (collides && random.NextFloat() < d.cdtFrequency)
            p.flags |= partPARTICLE_COLLIDES;
        p.position = birth;
        if (!(d.flags & partDESC_NO_PHYS_ON_START)) {
            const float h = u * dt;
            p.velocity += (force - p.velocity * drag) * h;
            p.position += p.velocity * h;
            Collide(p, birth, h);
        }
        box.AddPoint(p.position);
    }
    if (particles.count == n)
        box.Inflate(scale * d.maxSize + kBoxMargin);
    return true;
}

void partEMITTER::EmitAt(int32_t n, const m3dV& at, const m3dV& dir, const m3dV& speed, float dt, float sourceSize)
{
    SetPlacement(&at, &dir, &speed);
    if (n <= 0)
        return;
    Emit(n, dt, sourceSize);
    peakCount = std::max(peakCount, particles.count);
}

// --- particle update --------------------------------------------------------------------

// Copies of what the particle loop reads of the record and the
// description: its stores into the particles could otherwise alias them,
// which the compiler would then read again for every particle.
struct partSTEP {
    m3dV force{0.0f, 0.0f, 0.0f};
    float drag = 0.0f;
    float dt = 0.0f;
    float speedFrame = 0.0f;
    float frameMax = 0.0f;
    float frictionRot = 0.0f;
    bool cycled = false;
    bool collisions = false;
    bool children = false;
};

template <bool kFriction, bool kAnimated, bool kUpdateDir, bool kChildren>
void partEMITTER::StepParticles(const partSTEP& step, int32_t first, int32_t end, m3dV& low, m3dV& high)
{
    static_assert(offsetof(partPARTICLE, age) == offsetof(partPARTICLE, position) + 12 &&
                      offsetof(partPARTICLE, velocity) == offsetof(partPARTICLE, age) + 4 &&
                      offsetof(partPARTICLE, inverseLife) == offsetof(partPARTICLE, velocity) + 12,
                  "the motion reads position and age, velocity and inverse life as two runs of four floats");
    static_assert(offsetof(partPARTICLE, queryIndex) == offsetof(partPARTICLE, timeFactor) + 4 &&
                      offsetof(partPARTICLE, flags) == offsetof(partPARTICLE, queryIndex) + 2 &&
                      std::endian::native == std::endian::little,
                  "the common particle's test reads the time factor, the query index and the flags as one word");
    partPARTICLE* const items = particles.items.data();
    const float dt = step.dt;
    const float frictionRot = step.frictionRot;
    const float speedFrame = step.speedFrame;
    const float frameMax = step.frameMax;
    const bool cycled = step.cycled;
    // The flags that take a particle off the common path: stuck, and
    // colliding while the record's collision gate is open. One test of
    // them a particle.
    const uint8_t rare = uint8_t(partPARTICLE_STUCK | (step.collisions ? partPARTICLE_COLLIDES : 0));
    // The word of a common particle: a time factor of exactly 1, no query
    // pending, none of the rare flags.
    const uint64_t commonMask = 0xFFFFFFFFull | 0xFFFFull << 32 | uint64_t(rare) << 48;
    // The motion and the ageing four lanes at a time: position and age
    // beside velocity and inverse life. The velocity's fourth lane gains
    // an exact zero (the change is masked there), so it hands the inverse
    // life back bit for bit and the position's fourth lane adds the
    // ageing, age + inverseLife * g, as the plain step does.
    const __m128 force = _mm_setr_ps(step.force.x, step.force.y, step.force.z, 0.0f);
    const __m128 drag = _mm_setr_ps(step.drag, step.drag, step.drag, 0.0f);
    const __m128 axes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    __m128 lo = _mm_setr_ps(low.x, low.y, low.z, 0.0f);
    __m128 hi = _mm_setr_ps(high.x, high.y, high.z, 0.0f);
    // A particle's times: its frame time e in the three axes' lanes, its
    // ageing time g in the fourth; both are dt for the common particle.
    const __m128 timesDt = _mm_set1_ps(dt);
    // A particle that is not stuck: its motion and ageing, its rotation
    // and frame, then its collision (kCollide) or its query index cleared
    // (kQuery: one may be pending); its new position (the age in the
    // fourth lane).
    auto move = [&]<bool kCollide, bool kQuery>(partPARTICLE& p, __m128 at, float e, __m128 times, float g) {
        float* const motion = &p.position.x;
        // v += (force - v * drag) * e; position += v * e; age += inverseLife * g.
        const __m128 from = at;
        const __m128 read = _mm_loadu_ps(motion + 4);
        const __m128 change = _mm_and_ps(_mm_mul_ps(_mm_sub_ps(force, _mm_mul_ps(read, drag)), times), axes);
        const __m128 v = _mm_add_ps(read, change);
        at = _mm_add_ps(from, _mm_mul_ps(v, times));
        _mm_storeu_ps(motion, at);
        _mm_storeu_ps(motion + 4, v);
        if constexpr (kFriction) {
            const float slow = frictionRot * g;
            p.rotationSpeed = p.rotationSpeed > 0.0f ? std::max(0.0f, p.rotationSpeed - slow)
                                                     : std::min(0.0f, p.rotationSpeed + slow);
        }
        p.angle += p.rotationSpeed * g;
        if constexpr (kAnimated) {
            p.frame += speedFrame * g;
            if (p.frame >= frameMax) {
                if (cycled)
                    p.frame -= frameMax;
                else
                    p.age = partAGE_KILLED;
            }
        }
        if constexpr (kCollide) {
            float was[4];
            _mm_storeu_ps(was, from);
            Collide(p, m3dV{was[0], was[1], was[2]}, e);
            at = _mm_loadu_ps(motion);
        } else if (kQuery && p.queryIndex != 0) {
            // Stored only when set: most particles never ask, and the
            // loop is bound by its stores.
            p.queryIndex = 0;
        }
        if constexpr (kUpdateDir) {
            p.direction = p.velocity;
            p.direction.NormalizeOrUp();
        }
        return at;
    };
    for (int32_t slot = first; slot < end; ++slot) {
        partPARTICLE& p = items[slot];
        __m128 at = _mm_loadu_ps(&p.position.x);
        const uint8_t flags = p.flags;
        // The common particle: a time factor of exactly 1, an age from +0
        // to 1 (as bits, so a negative or not-a-number age takes the
        // general form), no query pending, neither stuck nor colliding.
        // Its frame time and its ageing time are dt itself, what the
        // general form works out for it, without the tests and products
        // that find them.
        uint64_t word;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(&p) + offsetof(partPARTICLE, timeFactor), 8);
        if ((word & commonMask) == kOneBits && std::bit_cast<uint32_t>(p.age) <= kOneBits) [[likely]] {
            at = move.template operator()<false, false>(p, at, dt, timesDt, dt);
            lo = _mm_min_ps(lo, at);
            hi = _mm_max_ps(hi, at);
            if constexpr (kChildren)
                FireParticleChildren(p, dt);
            continue;
        }
        // A dead particle no longer moves; a slow one ages by half as
        // much again.
        const float scaled = p.timeFactor * dt;
        const float e = p.age <= 1.0f ? scaled : 0.0f;
        const float g = p.timeFactor >= kSlowTimeFactor ? e : kSlowAgeing * e;
        if (!(flags & rare)) {
            at = move.template operator()<false, true>(p, at, e, _mm_setr_ps(e, e, e, g), g);
        } else if (flags & partPARTICLE_STUCK) {
            p.age += p.inverseLife * g;
            if (p.queryIndex != 0)
                p.queryIndex = 0;
        } else {
            at = move.template operator()<true, true>(p, at, e, _mm_setr_ps(e, e, e, g), g);
        }
        // The box's AddPoint, on the bounds held in registers.
        lo = _mm_min_ps(lo, at);
        hi = _mm_max_ps(hi, at);
        if constexpr (kChildren)
            FireParticleChildren(p, dt);
    }
    float bound[4];
    _mm_storeu_ps(bound, lo);
    low = m3dV{bound[0], bound[1], bound[2]};
    _mm_storeu_ps(bound, hi);
    high = m3dV{bound[0], bound[1], bound[2]};
}

void partEMITTER::UpdateParticles(float dt)
{
    if (!desc)
        return;
    const DParticles& d = *desc;
    const float magnitude =
        d.gravityMagnitude * (d.gravityMagnitudeSpline ? d.gravityMagnitudeSpline->Evaluate(totalTime) : 1.0f);
    force = gravityDir * magnitude + d.gravity;
    partSTEP step;
    step.force = force;
    step.drag = drag;
    step.dt = dt;
    step.speedFrame = d.speedFrame;
    step.frameMax = float(d.nFrameMax);
    step.frictionRot = d.frictionRot;
    step.cycled = (d.flags & partDESC_ANIM_TEX_FRAME_CYCLE) != 0;
    // The collision gate as the step sees it: open only where something can
    // be struck. With no plane and no world queries the collision of a
    // colliding particle only clears its query index, as the common path
    // does.
    step.collisions = (flags & partFLAG_COLLISIONS) && (planeCount > 0 || (flags2 & partFLAG2_WORLD_QUERIES));
    step.children = !eventChildren.empty() || !flightChildren.empty();
    const bool friction = d.frictionRot != 0.0f;
    const bool animated = (d.flags & partDESC_FRAME_ANIMATION) != 0;
    const bool updateDir = (d.flags & partDESC_UPDATE_PART_DIR) != 0;
    using STEP_FN = void (partEMITTER::*)(const partSTEP&, int32_t, int32_t, m3dV&, m3dV&);
    static constexpr STEP_FN kSteps[16] = {
        &partEMITTER::StepParticles<false, false, false, false>, &partEMITTER::StepParticles<false, false, false, true>,
        &partEMITTER::StepParticles<false, false, true, false>,  &partEMITTER::StepParticles<false, false, true, true>,
        &partEMITTER::StepParticles<false, true, false, false>,  &partEMITTER::StepParticles<false, true, false, true>,
        &partEMITTER::StepParticles<false, true, true, false>,   &partEMITTER::StepParticles<false, true, true, true>,
        &partEMITTER::StepParticles<true, false, false, false>,  &partEMITTER::StepParticles<true, false, false, true>,
        &partEMITTER::StepParticles<true, false, true, false>,   &partEMITTER::StepParticles<true, false, true, true>,
        &partEMITTER::StepParticles<true, true, false, false>,   &partEMITTER::StepParticles<true, true, false, true>,
        &partEMITTER::StepParticles<true, true, true, false>,    &partEMITTER::StepParticles<true, true, true, true>,
    };
    const STEP_FN stepFn =
        kSteps[(friction ? 8 : 0) | (animated ? 4 : 0) | (updateDir ? 2 : 0) | (step.children ? 1 : 0)];
    box.Reset();
    m3dV low = box.min;
    m3dV high = box.max;
    // The ring's live slots in birth order: from the head to the end of
    // the storage, then from its start past the wrap.
    const int32_t size = int32_t(particles.items.size());
    const int32_t count = particles.count;
    const int32_t head = particles.head;
    const int32_t firstEnd = std::min(head + count, size);
    if (count > 0) {
        (this->*stepFn)(step, head, firstEnd, low, high);
        if (head + count > size)
            (this->*stepFn)(step, 0, head + count - size, low, high);
    }
    box.min = low;
    box.max = high;
    if (particles.count > 0)
        box.Inflate(scale * d.maxSize + kBoxMargin);
}

void partEMITTER::FireParticleChildren(partPARTICLE& p, float dt)
{
    const DParticles& d = *desc;
    for (size_t j = 0; j < eventChildren.size(); ++j) {
        partEMITTER* child = eventChildren[j];
        const uint8_t fired = uint8_t(partPARTICLE_DIED_CHILD0 << j);
        if (!(child->flags2 & partFLAG2_DEATH_CHILD) || (p.flags & fired) || p.age <= 1.0f)
            continue;
        p.flags |= fired;
        child->EmitAt(int32_t(float(eventChildParts[j]) * child->intensityDegradation), p.position, p.velocity,
                      p.velocity);
    }
    // A dead particle waits in the ring until the oldest end reaches it:
    // it no longer flies, so it no longer trails its flight children.
    if (p.age > 1.0f)
        return;
    for (partEMITTER* child : flightChildren) {
        const float factor = d.size.spline ? d.size.spline->Evaluate(p.age) : std::fabs(p.size);
        m3dV at = p.position;
        m3dV speed = p.velocity;
        if (flags2 & partFLAG2_LOCAL_SPACE) {
            localMatrix.TransformPoint(at);
            localMatrix.RotateVector(speed);
        }
        child->EmitAt(child->CountToEmit(dt), at, speed, speed, dt, factor);
    }
}

// --- linked emitter ---------------------------------------------------------------------

void partEMITTER::UpdateLinked(float dt, int32_t emitted)
{
    partEMITTER& l = *linked;
    l.totalTime += dt;
    const int32_t c = particles.count;
    const int32_t older = c - emitted;
    partPARTICLE_RING& ring = l.particles;
    // The linked ring keeps the older particles it shares with this one
    // (its own colours and frames); out of step, it takes every one anew.
    int32_t firstNew = older;
    if (ring.count > older) {
        ring.head = (ring.head + ring.count - older) % int32_t(ring.items.size());
        ring.count = older;
    } else if (ring.count < older) {
        ring.Clear();
        firstNew = 0;
    }
    if (!ring.Reserve(c))
        return;
    l.box = box;
    const DParticles* ld = l.desc;
    for (int32_t i = 0; i < ring.count; ++i) {
        const partPARTICLE& from = particles.At(i);
        partPARTICLE& to = ring.At(i);
        to.position = from.position;
        to.velocity = from.velocity;
        to.direction = from.direction;
        to.age = from.age;
        to.size = from.size;
        to.angle = from.angle;
        if (ld && (ld->flags & partDESC_FRAME_ANIMATION)) {
            to.frame += ld->speedFrame * from.timeFactor * dt;
            if (to.frame >= float(ld->nFrameMax)) {
                if (ld->flags & partDESC_ANIM_TEX_FRAME_CYCLE)
                    to.frame -= float(ld->nFrameMax);
                else
                    to.age = partAGE_KILLED;
            }
        }
    }
    const float s = 1.0f / l.colorScale;
    for (int32_t i = firstNew; i < c; ++i) {
        partPARTICLE* to = ring.Push();
        if (!to)
            return;
        *to = particles.At(i);
        if (ld && !ld->color.spline) {
            float rgba[4];
            for (int ch = 0; ch < 4; ++ch)
                rgba[ch] = tint[ch] * (ld->color.value[ch] + l.random.NextFloatSym(ld->color.disp[ch]));
            for (int ch = 0; ch < 3; ++ch)
                rgba[ch] *= s;
            to->color = PackColor(rgba);
        }
    }
    colorScale = l.colorScale;
}
