/*
 * Works out where a unit looks and where it shoots. Update refreshes the shared aim state from the
 * tracked enemy, picks a base point, and OnAimPoint carries two copies of it through lead, curve,
 * sway, drift, walk and height; only the shooting copy is deflected at the end. Smoothing history,
 * lead and spread persist in the aim object, while the timers and the remembered point live in the
 * unit's state. The refresh has to come before the point query, which reads the flags and mode it
 * writes.
 */
#include "engine/ai/ai_aim.h"

#include <cmath>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"

namespace {

constexpr float kAimEpsilon = 0.000001f;
constexpr float kDegrees = 0.017453292f;
constexpr float kAimTwoPi = 6.2831853f;
constexpr float kAheadReach = 5000.0f;
// The lead applies from this distance, and beyond the far one only to
// flights of at most the time.
constexpr float kLeadNear = 5.0f;
constexpr float kLeadFar = 65.0f;
constexpr float kLeadFarFlight = 1.2f;

// The normalised vector; (0, 1, 0) for a degenerate one.
m3dV Unit(const m3dV& v)
{
    m3dV out = v;
    if (!out.IsFinite() || !out.Normalize())
        return {0.0f, 1.0f, 0.0f};
    return out;
}

}   // namespace

// --- deviation -----------------------------------------------------------------------------

void aiAIM_DEVIATION::Configure(float m0, float m1, float m2, float m3)
{
    // The squares of the four sizes become cumulative thresholds, so a quadrant is picked in
    // proportion to its area. Configure(0, 5, 5, 0) gives sum 50, t1 = 0, t2 = 0.5 and t3 = 1: an
    // even choice between the second and the third.
    const float sum = m0 * m0 + m1 * m1 + m2 * m2 + m3 * m3;
    const float keptCone = cone;
    // The mode flags are saved across Disable so that a caller can set them before configuring. A
    // near-zero sum leaves the deviation disabled, with only the cone put back.
    const uint32_t kept = flags & (FIXED_MAGNITUDE | FAR);
    Disable();
    cone = keptCone;
    if (sum < kAimEpsilon)
        return;
    flags = ENABLED | kept;
    m[0] = m0;
    m[1] = m1;
    m[2] = m2;
    m[3] = m3;
    t1 = m0 * m0 / sum;
    t2 = t1 + m1 * m1 / sum;
    t3 = t2 + m2 * m2 / sum;
}

void aiAIM_DEVIATION::RandomDir(float& c, float& s, float& magnitude) const
{
    m3dRAND& random = m3dGlobalRand();
    // The angle starts within the first quarter turn and the chosen quadrant rotates it: m[3]
    // covers 90 to 180 degrees, m[2] 180 to 270, m[1] 270 to 360. The highest threshold is tested
    // first because a value above t3 also exceeds t2 and t1.
    float angle = random.NextFloatRange(0.0f, 90.0f);
    const float r = random.NextFloat();
    float chosen = m[0];
    if (r > t3) {
        chosen = m[3];
        angle += 90.0f;
    } else if (r > t2) {
        chosen = m[2];
        angle += 180.0f;
    } else if (r > t1) {
        chosen = m[1];
        angle += 270.0f;
    }
    c = std::cos(angle * kDegrees);
    s = std::sin(angle * kDegrees);
    magnitude = (flags & FIXED_MAGNITUDE) ? chosen : random.NextFloatRange(0.0f, chosen);
}

m3dV aiAIM_DEVIATION::DeviateDirection(const m3dV& dir, const m3dV& up) const
{
    if (!IsEnabled())
        return dir;
    float c = 0.0f, s = 0.0f, magnitude = 0.0f;
    RandomDir(c, s, magnitude);
    // The magnitude is an angle in degrees here: 10 has a tangent of about 0.176, so k stays below
    // that. Without FIXED_MAGNITUDE the size has now been drawn at random twice, which crowds the
    // results towards the centre.
    const float k = m3dGlobalRand().NextFloatRange(0.0f, std::tan(magnitude * kDegrees));
    const m3dV side = Unit(m3dV::Cross(up, dir));
    const m3dV perp = Unit(m3dV::Cross(dir, side));
    return Unit(dir - side * (k * c) + perp * (k * s * cone));
}

m3dV aiAIM_DEVIATION::DeviateVector(const m3dV& up, const m3dV& v) const
{
    if (!IsEnabled())
        return v;
    float c = 0.0f, s = 0.0f, magnitude = 0.0f;
    RandomDir(c, s, magnitude);
    const m3dV dir = Unit(v);
    const m3dV side = Unit(m3dV::Cross(up, dir));
    const m3dV perp = Unit(m3dV::Cross(dir, side));
    // Here the magnitude is a length in the units of v, and cone plays no part. The result is not
    // normalised, so its length may differ from that of v.
    return v - side * (magnitude * c) + perp * (magnitude * s);
}

// --- the battle aim ------------------------------------------------------------------------

int32_t aiAIM_BATTLE::GetKind() const { return aiKIND_BATTLE; }

m3dV aiAIM_BATTLE::Smooth(const m3dV& point, float dt) const
{
    if (m_firstSample) {
        m_tracked = point;
        m_firstSample = false;
    }
    // The tracked point may trail by at most one unit before blending. If it is 5 units behind and
    // dt is 0.1, it is first pulled to 1 unit behind, then blended to 0.9. A step of one second or
    // more jumps straight to the point.
    const m3dV delta = point - m_tracked;
    const float distance = delta.Length();
    if (distance * distance > 1.0f)
        m_tracked = point - delta * (1.0f / distance);
    const m3dV out = dt < 1.0f ? m_tracked * (1.0f - dt) + point * dt : point;
    m_tracked = out;
    return out;
}

bool aiAIM_BATTLE::ComputePoint(m3dV& out) const
{
    if (IsActive()) {
        out = GetPosition();
        return true;
    }
    aiSTATE& state = GetUnit()->GetState();
    aiAIM_STATE& aim = state.aim;
    // Without a held target the mode is not consulted. The far point ahead is also recorded
    // through LOOKED_AHEAD, so this const query does change the unit's state.
    if ((aim.flags & aiAIM_STATE::AHEAD) || !(aim.flags & aiAIM_STATE::HOLD)) {
        if (aim.flags & aiAIM_STATE::FIXED_POINT) {
            out = GetUnit()->GetFirstAimPoint();
        } else {
            out = state.position + state.forward * kAheadReach;
            aim.flags |= aiAIM_STATE::LOOKED_AHEAD;
        }
        return true;
    }
    switch (aim.mode) {
    case 0: out = Smooth(aim.aimDist < 3.0f ? aim.enemyNear : aim.enemyFar, m_dt); return true;
    case 1: out = (aim.flags & aiAIM_STATE::TRACKING) ? Smooth(aim.trackedTarget, m_dt) : aim.remembered; return true;
    case 2: out = aim.remembered; return true;
    case 3: out = aim.eye - aim.eyeOffset; return true;
    case 4: out = aim.hasHideout ? aim.hideout : aim.remembered; return true;
    default: return false;
    }
}

bool aiRefreshAimState(aiUNIT& unit)
{
    aiSTATE& state = unit.GetState();
    aiAIM_STATE& aim = state.aim;
    const aiENEMY_GEOMETRY& enemy = state.enemy;
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    // Read before the flag is rewritten: the result is true only on the refresh that gains the
    // target, when Update restarts the smoothing instead of trailing from an older point.
    const bool held = (aim.flags & aiAIM_STATE::HOLD) != 0;
    const bool fights = tracker && tracker->GetEnemy() && !tracker->IsFinished() &&
                        (state.enemyFlags & aiENEMY_KNOWN) && !(state.enemyFlags & aiENEMY_IDLE) &&
                        enemy.aimPoints.valid;
    if (!fights) {
        aim.flags &= ~aiAIM_STATE::HOLD;
        return false;
    }
    aim.flags |= aiAIM_STATE::HOLD;
    aim.aimDist = enemy.distance;
    if (state.enemyFlags & aiENEMY_IN_SIGHT) {
        aim.mode = 0;
        aim.enemyNear = enemy.aimPoints.point[0];
        aim.enemyFar = enemy.aimPoints.point[2];
        aim.remembered = aim.enemyFar;
    } else {
        aim.mode = 2;
        // While the target stays held but unseen, the point last stored in sight is kept. It is
        // taken from the enemy here only when the hold begins out of sight.
        if (!held)
            aim.remembered = enemy.aimPoints.point[2];
    }
    return !held;
}

void aiAIM_BATTLE::Update(float dt)
{
    // ComputePoint takes no time step, so its calls to Smooth read this one.
    m_dt = dt;
    if (aiRefreshAimState(*GetUnit()))
        ResetSmoothing();
    m3dV point;
    // With no point to offer, the unit keeps the aim points it already had.
    if (!ComputePoint(point))
        return;
    m3dV look = point, aim = point;
    OnAimPoint(look, aim, dt);
    GetUnit()->SetAimPoints(look, aim);
}

m3dV aiAIM_BATTLE::Lead(const m3dV& look) const
{
    const m3dV none = {0.0f, 0.0f, 0.0f};
    const aiUNIT& unit = *GetUnit();
    const aiSTATE& state = unit.GetState();
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    const float speed = unit.GetWeaponUser().CurrentProjectileSpeed();
    if (IsActive() || !tracker || !(state.aim.flags & aiAIM_STATE::HOLD) || speed < kAimEpsilon)
        return none;
    // Beyond the far distance the flight time decides: 78 units at speed 100 take 0.78 s and are
    // led, at speed 60 they take 1.3 s and are not. The speed test above also keeps this division
    // away from zero.
    const float d = (look - state.position).Length();
    if (d < kLeadNear || (d > kLeadFar && d / speed > kLeadFarFlight))
        return none;
    m3dV predicted = look;
    if (!tracker->LeadPoint(speed, predicted))
        return none;
    m3dV along, across;
    aiSplitByUpAxis(Unit(state.up), predicted - look, along, across);
    return across;
}

void aiAIM_BATTLE::Walk(m3dV& look, m3dV& aim, float dt)
{
    aiAIM_STATE& record = GetUnit()->GetState().aim;
    aiAIM_STATE::WALK& walk = record.walk;
    // A restart request is looked at only while the walk is enabled and not finished.
    if (!walk.enabled || walk.finished)
        return;
    const aiSTATE& state = GetUnit()->GetState();
    const m3dV up = Unit(state.up);
    const bool ready = (record.flags & aiAIM_STATE::WALK_READY) != 0;
    const bool holds = (record.flags & aiAIM_STATE::HOLD) != 0;   // the unit still holds its target
    const auto add = [&](const m3dV& offset) {
        look = look + offset;
        aim = aim + offset;
    };
    // Measures once how far the remembered point lies from the current aim and starts the blend;
    // later frames reuse that offset.
    const auto end = [&]() {
        walk.state = aiAIM_STATE::WALK::END;
        walk.finalOffset = record.remembered - aim;
        walk.blendTimer = walk.blendTime;
    };
    if (walk.restart) {
        walk.restart = false;
        walk.walked = aim + walk.startOffset;
        walk.elapsed = 0.0f;
        walk.state = aiAIM_STATE::WALK::APPROACH;
    }
    switch (walk.state) {
    case aiAIM_STATE::WALK::APPROACH: {
        walk.elapsed += dt;
        const float step = walk.speed.Evaluate(walk.elapsed) * dt;
        const m3dV to = aim - walk.walked;
        const float distance = to.Length();
        // Snapping to the aim within one step prevents overshoot and lets the arrival test
        // succeed. From 2 units away, a step of 0.5 covers a quarter of the gap.
        walk.walked = distance <= step || distance < kAimEpsilon ? aim : walk.walked + to * (step / distance);
        const bool arrived = (walk.walked - aim).Length() < kAimEpsilon;
        float wave = 0.0f;
        if (walk.wavePeriod > kAimEpsilon)
            wave = walk.wave.Evaluate(walk.elapsed) * std::sin(kAimTwoPi * walk.elapsed / walk.wavePeriod);
        look = aim = walk.walked + up * wave;
        if (!arrived)
            break;
        // A repeating walk waits until WALK_READY is set, or holds if it already is and the target
        // is held. Any other case goes to the end state.
        if (walk.repeat && !ready)
            walk.state = aiAIM_STATE::WALK::WAIT;
        else if (walk.repeat && holds)
            walk.state = aiAIM_STATE::WALK::HOLD;
        else
            end();
        break;
    }
    case aiAIM_STATE::WALK::HOLD:
    case aiAIM_STATE::WALK::WAIT: {
        if (!walk.repeat) {
            end();
            break;
        }
        if (walk.amplitude > kAimEpsilon) {
            const float wraps[3] = {kAimTwoPi, kAimTwoPi, 2.0f * kAimTwoPi};
            for (int32_t i = 0; i < 3; ++i)
                walk.phase[i] = std::fmod(walk.phase[i] + dt, wraps[i]);
            // Both phases advance at the same rate, so their difference fixes the figure: equal
            // phases give a straight diagonal, a quarter turn apart a circle of radius amplitude.
            const float x = walk.amplitude * std::sin(walk.phase[0]);
            const float y = walk.amplitude * std::sin(walk.phase[1]);
            const float turn = walk.phase[2] * 0.5f * kDegrees;
            const float c = std::cos(turn), s = std::sin(turn);
            walk.lissajous = Unit(state.side) * (x * c - y * s) + up * (x * s + y * c);
            add(walk.lissajous);
        }
        // The state changes after this frame's figure has been added, so a new state first acts on
        // the next call. In WAIT, losing the target is tested before readiness and ends the walk.
        if (walk.state == aiAIM_STATE::WALK::HOLD) {
            if (!ready)
                walk.state = aiAIM_STATE::WALK::WAIT;
            else if (record.aimDist > walk.threshold)
                end();
        } else if (!holds) {
            end();
        } else if (ready) {
            walk.state = aiAIM_STATE::WALK::HOLD;
        }
        break;
    }
    default:
        // The end: from the figure to the remembered point, then held there.
        if (walk.blendTimer > kAimEpsilon) {
            m3dCountDown(walk.blendTimer, dt);
            // The weight falls from 1 to 0. With a blend time of 0.5 and 0.2 left, b is 0.4: 40
            // percent of the last figure plus 60 percent of the final offset.
            const float b = walk.blendTime > kAimEpsilon ? walk.blendTimer / walk.blendTime : 0.0f;
            add(walk.lissajous * b + walk.finalOffset * (1.0f - b));
            break;
        }
        look = look + walk.finalOffset + m_leadLook;
        aim = aim + walk.finalOffset + m_leadAim;
        // This timer runs only once the blend is over. The frame that exhausts it still gets the
        // offsets; after that Walk returns early.
        m3dCountDown(walk.finalTimer, dt);
        walk.finished = walk.finalTimer < kAimEpsilon;
        break;
    }
}

void aiAIM_BATTLE::OnAimPoint(m3dV& look, m3dV& aim, float dt)
{
    aiUNIT& unit = *GetUnit();
    aiSTATE& state = unit.GetState();
    aiAIM_STATE& record = state.aim;
    const m3dV up = Unit(state.up);
    const auto add = [&](const m3dV& offset) {
        look = look + offset;
        aim = aim + offset;
    };

    // The flight-time lead.
    m_leadLook = m_leadAim = Lead(look);
    add(m_leadLook);

    // The distance curve.
    if (record.distanceCurve.spline.GetKeyCount() > 0)
        add(up * record.distanceCurve.Evaluate((look - state.position).Length()));
    if (record.flags & aiAIM_STATE::FIXED_OFFSET)
        add(record.fixedOffset);

    // The hit sway and the drift share the reversed hit direction.
    const m3dV back = record.sway.hitDir * -1.0f;
    m3dV hitDir = back;
    // A zero or non-finite hit direction suppresses both offsets below, while their timers go on
    // counting down.
    const bool hasDir = hitDir.IsFinite() && hitDir.Normalize();
    aiAIM_STATE::SWAY& sway = record.sway;
    if (sway.frequency >= kAimEpsilon) {
        m3dCountDown(sway.timer, dt);
        if (hasDir && sway.timer > kAimEpsilon) {
            // Each term is scaled by the time left, so the sway shrinks to nothing instead of
            // stopping abruptly. The sine completes `frequency` cycles over the duration: 3 gives
            // three side swings.
            const float t = sway.timer;
            const float length = sway.duration > kAimEpsilon ? sway.duration : 1.0f;
            const m3dV side = m3dV::Cross(up, hitDir) * (sway.sign ? -1.0f : 1.0f);
            add(up * (sway.a2 * t) + hitDir * (sway.a1 / length * t) +
                side * (std::sin(t * sway.frequency * kAimTwoPi / length) * (sway.a3 / length) * t));
        }
    }
    aiAIM_STATE::DRIFT& drift = record.drift;
    if (drift.amplitude > kAimEpsilon) {
        m3dCountDown(drift.timer, dt);
        if (hasDir && drift.period > kAimEpsilon) {
            const float tau = drift.timer;
            // Here amplitude counts turns per period, and the radii shrink with the time left.
            // With amplitude 2 and half the period left, phi is a full turn: no upward offset, and
            // radius2 / 2 to the side.
            const float phi = drift.amplitude / drift.period * kAimTwoPi * tau;
            const m3dV upRev = drift.reverseUp ? up * -1.0f : up;
            const m3dV side = m3dV::Cross(upRev, hitDir) * (drift.reverseSide ? -1.0f : 1.0f);
            add(upRev * (drift.radius1 * tau * std::sin(phi) / drift.period) +
                side * (drift.radius2 * tau * std::cos(phi) / drift.period));
        }
    }
    Walk(look, aim, dt);

    // The height offset, higher for a crouched target near by.
    float h = record.heightOffset;
    if ((record.flags & aiAIM_STATE::CROUCHED) && record.aimDist < 3.0f)
        h += 0.5f;
    if (std::fabs(h) > kAimEpsilon)
        add(up * h);
    // Taken before the aim height and the deviation, so neither is part of it.
    m_third = aim;
    add(up * record.aimHeight);

    // The deviation: near aim shoots true; a far one is spread.
    if (record.flags & aiAIM_STATE::TRACKING) {
        if (record.aimDist < 5000.0f) {
            m_deviation.Disable();
        } else if (record.aimDist < 5050.0f) {
            // Reconfigured only when the deviation was off or the band changes. FAR is altered
            // first because Configure carries it over.
            if (!m_deviation.IsEnabled() || (m_deviation.flags & aiAIM_DEVIATION::FAR)) {
                m_deviation.flags &= ~aiAIM_DEVIATION::FAR;
                // The second and third quadrants have no positive sine, so DeviateDirection
                // spreads these shots sideways and downwards, not above the line.
                m_deviation.Configure(0.0f, 10.0f, 10.0f, 0.0f);
            }
        } else if (!m_deviation.IsEnabled() || !(m_deviation.flags & aiAIM_DEVIATION::FAR)) {
            m_deviation.flags |= aiAIM_DEVIATION::FAR;
            m_deviation.Configure(0.0f, 5.0f, 5.0f, 0.0f);
        }
        m_deviation.cone = 3.0f;
    } else if (m_deviation.IsEnabled()) {
        m_deviation.Disable();
    }
    if (m_deviation.IsEnabled()) {
        // The muzzle is raised by the same height as the aim, so the line to be deflected is
        // parallel to the one from the unit's position to m_third. Scaling by the old distance
        // keeps the range; look is left alone.
        const m3dV muzzle = state.position + up * record.aimHeight;
        const m3dV to = aim - muzzle;
        const float distance = to.Length();
        if (distance > kAimEpsilon)
            aim = muzzle + m_deviation.DeviateDirection(to * (1.0f / distance), up) * distance;
    }
}

m3dV aiContourShootingOffset(const aiUNIT& unit)
{
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    if (!tracker || !tracker->GetEnemy())
        return {0.0f, 0.0f, 0.0f};
    const aiSTATE& state = unit.GetState();
    aiAIM_DEVIATION deviation;
    // Set before Configure, which preserves it. The offset then lies on the rim: four contour
    // values of 1 give a length of 1 in a random direction. Four zeros leave the deviation
    // disabled, and the result is zero.
    deviation.flags = aiAIM_DEVIATION::FIXED_MAGNITUDE;
    deviation.Configure(state.aim.contour[0], state.aim.contour[1], state.aim.contour[2], state.aim.contour[3]);
    const m3dV v = unit.GetAimPoint() - state.position;
    return deviation.DeviateVector(Unit(state.up), v) - v;
}
