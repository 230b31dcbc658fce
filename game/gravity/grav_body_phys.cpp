/*
 * Turns gravity sources, pumps and holds into gravity vectors and velocities for a physics body.
 * Update drives the work: it stores the frame time, looks up a source and applies it through
 * ApplySource, counts down the pending timer and last steers a held body. When the timer runs out,
 * it either performs a stored pump through Pump or completes a smooth source change. The held flag
 * changes the whole path: while it is set, sources are only remembered and the timer stands still.
 */
#include "game/gravity/grav_body_phys.h"

#include <cmath>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "game/gravity/dro_gravity_mng.h"

gravBODY_PHYS::gravBODY_PHYS(droPHYS_CATEGORY* category, dsPTR_MULTIMAP* handlers)
{
    SetCategory(category);
    SetHandlerMap(handlers);
}

gravBODY_PHYS::~gravBODY_PHYS() = default;

// A body still on the default source looks one up first, and a zero source found there sets the
// flag that makes Pump refuse. Manager mode 1 ends the update after that, so the second lookup,
// the pending timer and the steering do not run.
void gravBODY_PHYS::Update(float dt)
{
    // Stored first because Steer, reached at the end of this update, divides by it.
    m_lastDt = dt;
    gravBODY::Update(dt);
    if (GetCurrentSource() == droGetDefaultGravitySource()) {
        droGRAVITY_SOURCE* found = GetGravitySource();
        SetGravitySource(found);
        if (gravIsZeroSource(found))
            SetFlags(gravBODY_ZERO_FOUND);
    }
    const droGRAVITY* manager = droGetGravity();
    if (manager && manager->GetMode() == 1)
        return;
    // An unchanged source makes ApplySource return early, unless one was stored during a hold and
    // still has to be applied.
    SetGravitySource(GetGravitySource());
    AdvancePending(dt);
    SteerToHoldTarget();
}

void gravBODY_PHYS::SteerToHoldTarget()
{
    if ((GetFlags() & gravBODY_HELD) != 0 && m_holdLink && m_holdLink->IsSteering())
        Hold(m_holdLink->GetTargetPosition(), m_holdLink->GetTargetRotation(), m_holdLink->GetStrength());
}

// A negative timer is idle, while 0 is a valid delay that runs out at the next countdown. A start
// of 0.05 with frames of 0.02 goes to 0.03, 0.01 and -0.01 and fires on the third. A held body
// keeps the time it has left.
void gravBODY_PHYS::AdvancePending(float dt)
{
    if ((GetFlags() & gravBODY_HELD) != 0 || m_pendingTimer < 0.0f)
        return;
    m_pendingTimer -= dt;
    if (m_pendingTimer > 0.0f)
        return;
    m_lastDelay = m_pendingStart;
    m_pendingTimer = gravNOT_SET;
    m_pendingStart = gravNOT_SET;
    droGRAVITY_SOURCE* pending = m_pendingSource.Get();
    if (!pending) {
        if (m_delayedPump) {
            m_delayedPump = false;
            // The pumper is held weakly: if the actor is gone by now, the pump is still tried,
            // with its claim flag off.
            Pump(m_delayedAmount, m_delayedPosition, m_delayedPumper.Get());
            m_delayedPumper.Set(nullptr);
        }
    } else if (pending->IsSmoothChange() && IsWeightless()) {
        // ApplySource left the body at zero gravity when the smooth change began. A body that a
        // pump has given weight in the meantime does not get here and keeps that weight.
        m3dV direction;
        float strength = 0.0f;
        gravSourceGravity(pending, direction, strength);
        SetGravity(direction * strength);
        m_pendingSource.Set(nullptr);
    }
}

// With W = 10 and a current magnitude of 10, an amount of -15 gives max(0, -5) = 0, and an amount
// of 5 gives 15. At 15 a further raise is refused. At 0 a raise by 5 gives 5, or 15 for an instant
// category. A refusal leaves magnitude unwritten.
bool gravBODY_PHYS::Admit(float amount, float& magnitude) const
{
    const float world = droWorldGravityStrength();
    const float current = GetGravityMagnitude() == gravNOT_SET ? world : GetGravityMagnitude();
    const droPHYS_CATEGORY* category = GetCategory();
    const bool instant = category && category->isPumpInstant;
    if (amount < 0.0f) {
        if (std::fabs(current) < gravZERO_EPSILON)
            return false;
        magnitude = instant ? 0.0f : std::fmax(0.0f, current + amount);
        return true;
    }
    if (current > world + gravZERO_EPSILON)
        return false;
    magnitude = (instant ? world : current) + amount;
    return true;
}

bool gravBODY_PHYS::Pump(float amount, const m3dV& position, iaIACTOR* pumper)
{
    if ((GetFlags() & gravBODY_ZERO_FOUND) != 0)
        return false;
    // A pending smooth change completes on a weightless body, so without this it could overwrite
    // the zero gravity that a lowering pump is about to set.
    if (GetCurrentSource() == droGetDefaultGravitySource())
        m_pendingSource.Set(nullptr);
    if (gravIsZeroSource(GetCurrentSource()))
        return false;
    float magnitude = 0.0f;
    if (!Admit(amount, magnitude))
        return false;
    const bool low = amount < 0.0f;
    gravPUMP_PERFORM_PARAM perform;
    perform.pumper = pumper;
    perform.low = low;
    perform.claim = pumper != nullptr;
    if (dsPTR_MULTIMAP* handlers = GetHandlerMap())
        handlers->Notify(gravEventKey(gravEV_PUMP_PERFORM), &perform);
    // Read before SetGravity, because the lift starts only on the step from weight to
    // weightlessness.
    const bool wasZero = IsWeightless();
    // The delay this pump waited for, when it was a delayed one.
    const float delayUsed = m_lastDelay;
    m_lastDelay = 0.0f;
    SetGravity(GetGravityDirection() * magnitude);
    const droPHYS_CATEGORY* category = GetCategory();
    const uint32_t seed = static_cast<uint32_t>(GetSeed());
    if (magnitude < gravZERO_EPSILON && !wasZero && category) {
        const float range = category->pumpMaxHeightRandRange * 0.5f;
        StartLift(category->pumpMaxHeight + SeededFloatAt(position, seed, -range, range), category->pumpTime);
    }
    if (!category)
        return true;
    float relax = 0.0f;
    if (low) {
        // The wait before a delayed pump is taken off its relax time. With a relax time of 10, a
        // wait of 0.5 and an end draw of 0.3 the timer starts at 9.8, so the effect ends 10.3
        // after the request however long the wait was.
        relax =
            category->pumpRelaxTimeLograv - delayUsed + SeededFloatAt(position, seed, 0.0f, category->pumpEndDelayTime);
        SetFlags(gravBODY_PUMPED_LOW);
    } else {
        relax = category->pumpRelaxTimeHigrav;
        SetFlags(gravBODY_PUMPED_HIGH);
    }
    const float range = category->pumpRelaxTimeRandRange * 0.5f;
    // For a non-zero seed, doubling it keeps this draw apart from the lift and end delay draws
    // made at the same position.
    SetRelaxTimer(relax + SeededFloatAt(position, seed * 2u, -range, range));
    return true;
}

// Admission is not tested here but by Pump when the timer ends, so a stored pump can still be
// refused. There is one slot: a second call replaces the first.
bool gravBODY_PHYS::PumpDelayed(float amount, const m3dV& position, iaIACTOR* pumper)
{
    const droPHYS_CATEGORY* category = GetCategory();
    const float delay = category ? gravRandom().NextFloatMax(category->pumpStartDelayTime) : 0.0f;
    m_pendingTimer = delay;
    m_pendingStart = delay;
    m_delayedAmount = amount;
    m_delayedPosition = position;
    m_delayedPumper.Set(pumper);
    m_delayedPump = true;
    return true;
}

void gravBODY_PHYS::Hold(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    const float stiffness = (GetFlags() & gravBODY_TARGET_REACHED) != 0 ? 52.0f : 2.0f;
    Steer(position, rotation, stiffness, 1.0f, strength, 0.0f, 1.0f, 1.0f);
}

// Sets velocities that close the gap to the target rather than applying forces. With dt 0.02,
// stiffness 2, and time and gain 1, a is 0.04; a gap of 2 gives a speed of 2 / 0.02 * 0.96 = 96,
// which covers 1.92 of the 2 units in one frame. More stiffness means a smaller share per frame.
void gravBODY_PHYS::Steer(const m3dV& position, const m3dQUAT& rotation, float linearStiffness, float linearTime,
                          float linearGain, float angularStiffness, float angularTime, float angularGain)
{
    const float dt = m_lastDt;
    // Both values are divisors below, and the frame time is still 0 before the first Update.
    if (linearTime * dt < gravZERO_EPSILON || angularTime < gravZERO_EPSILON)
        return;
    m3dV current;
    GetPosition(current);
    const m3dV d = position - current;
    const float distance = d.Length();
    float a = linearStiffness * dt;
    if (a >= 1.0f)
        a = 0.9f;
    m3dV v = d * (linearGain / (linearTime * dt) * (1.0f - a));
    m3dV velocity;
    GetLinearVelocity(velocity);
    const float speed = v.Length();
    const float currentSpeed = velocity.Length();
    // Close enough to overshoot within the frame: creep instead.
    if ((speed > 0.5f && distance < speed * dt) ||
        (speed <= 0.5f && currentSpeed > 0.5f && distance < currentSpeed * dt)) {
        // With gain 2 in place of 1 in such a frame, a gap of 1 would give speed 96 and a step of
        // 1.92, past the target, so the body creeps at 0.01 instead.
        v.NormalizeOrUp();
        v *= 0.01f;
    }
    v.ClampLength(200.0f);
    SetLinearVelocity(v);
    if (distance < 1.0f)
        SetFlags(gravBODY_TARGET_REACHED);

    m3dV angles;
    GetAngles(angles);
    m3dQUAT orientation;
    orientation.SetIdentity();
    orientation.SetEulerDeg(angles.x, angles.y, angles.z, 0);
    m3dQUAT inverse = orientation;
    inverse.Invert();
    m3dQUAT turn;
    // The turn that leads from the current orientation to the wanted one; its axis and angle
    // become the angular velocity.
    m3dQUAT::Mul(rotation, inverse, turn);
    float degrees = 0.0f;
    m3dV axis = {0.0f, 0.0f, 0.0f};
    m3dV w = {0.0f, 0.0f, 0.0f};
    if (turn.GetAxisAngleDeg(degrees, axis))
        w = axis * (degrees * 0.017453292f);
    float b = angularStiffness * dt;
    if (b > 0.95f)
        b = 0.95f;
    SetAngularVelocity(w * (angularGain / angularTime * (1.0f - b)));
}

void gravBODY_PHYS::SetHoldTarget(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    if (m_holdLink)
        m_holdLink->SetHoldTarget(position, rotation, strength);
}

// The current source is made the default one first, so ApplySource does not ask the handlers
// whether the body is pumpable. On a held body the source is only stored.
void gravBODY_PHYS::ResetToNormalGravity()
{
    SetRelaxTimer(0.0f);
    SetCurrentSource(droGetDefaultGravitySource());
    // Applied even when the lookup finds the current source again: the
    // pumped gravity must give way to the source's.
    ApplySource(GetGravitySource(), true);
    ApplyConstGravity();
    ClearFlags(gravBODY_PUMPED_LOW | gravBODY_PUMPED_HIGH);
}

// While the flag is set, ApplySource still tracks the current source but leaves the gravity alone.
void gravBODY_PHYS::ApplyConstGravity()
{
    gravEVENT_PARAM answer;
    if (dsPTR_MULTIMAP* handlers = GetHandlerMap())
        handlers->Notify(gravEventKey(gravEV_GET_CONST_GRAVITY), &answer);
    if (!answer.first) {
        ClearFlags(gravBODY_CONST_GRAVITY);
        return;
    }
    SetFlags(gravBODY_CONST_GRAVITY);
    SetGravity(answer.gravity);
}

void gravBODY_PHYS::CopyStateFrom(const gravBODY& other, bool applyGravity)
{
    gravBODY::CopyStateFrom(other, applyGravity);
    if ((other.GetFlags() & gravBODY_DEFAULT) != 0)
        return;
    SetRelaxTimer(other.GetRelaxTimer());
    if (const auto* phys = dynamic_cast<const gravBODY_PHYS*>(&other)) {
        m_pendingSource.Set(phys->m_pendingSource.Get());
        m_pendingTimer = phys->m_pendingTimer;
        m_pendingStart = phys->m_pendingStart;
    }
    m3dV velocity;
    other.GetLinearVelocity(velocity);
    SetLinearVelocity(velocity);
}

void gravBODY_PHYS::Grab()
{
    // The float-away record ends and the main actions go.
    gravBODY::Grab();
    SetFlags(gravBODY_HELD);
    EnableCollision(false);
    if (!m_holdLink)
        return;
    if (m_holdLink->IsLocallyControlled()) {
        m_holdLink->SetPriority(gravSYNC_HOLD_PRIORITY);
    } else {
        // Drops the target of an earlier hold before the link becomes active.
        m_holdLink->ClearTarget();
        m_holdLink->SetActive(true);
    }
}

void gravBODY_PHYS::ReleaseHold()
{
    ClearFlags(gravBODY_HELD | gravBODY_TARGET_REACHED);
    EnableCollision(true);
    if (!m_holdLink)
        return;
    m_holdLink->SetPriority(gravSYNC_IDLE);
    m_holdLink->SetActive(false);
}

void gravBODY_PHYS::SetGravitySource(droGRAVITY_SOURCE* source) { ApplySource(source, false); }

void gravBODY_PHYS::ApplySource(droGRAVITY_SOURCE* source, bool force)
{
    droGRAVITY_SOURCE* previous = GetCurrentSource();
    if ((GetFlags() & gravBODY_HELD) != 0) {
        // Remembered; the first Update after ReleaseHold applies it.
        SetCurrentSource(source);
        m_sourceUnapplied = true;
        ClearFlags(gravBODY_ZERO_FOUND);
        return;
    }
    const bool apply = force || m_sourceUnapplied;
    m_sourceUnapplied = false;
    if (source) {
        if (source == previous && !apply)
            return;
        // Set before the gravity because the rigid group's SetGravity reads it to decide on waking
        // its bodies. It also stands when the handlers refuse below, so they are asked once on
        // entry and not again at each Update.
        SetCurrentSource(source);
        if ((GetFlags() & gravBODY_CONST_GRAVITY) != 0)
            return;
        m3dV direction;
        float strength = 0.0f;
        gravSourceGravity(source, direction, strength);
        if (previous != droGetDefaultGravitySource() && source->zoneMarker == 1) {
            // With W = 10, a strength of 15 or more needs the high answer and a strength near 0
            // the low one; 14 passes without a question.
            const bool refused = (std::fabs(strength) < gravZERO_EPSILON && !Ask(gravEV_IS_PUMPABLE_LOW)) ||
                                 (strength >= 1.5f * droWorldGravityStrength() && !Ask(gravEV_IS_PUMPABLE_HIGH));
            if (refused)
                return;
        }
        if (source->IsSmoothChange()) {
            // The body floats until the pending timer ends, and AdvancePending then gives it the
            // source's gravity.
            SetGravity({0.0f, 0.0f, 0.0f});
            m_pendingSource.Set(source);
            m_pendingTimer = source->GetSmoothChangeTime();
            m_pendingStart = m_pendingTimer;
        } else {
            SetGravity(direction * strength);
        }
        if (source->IsDirectionFromObject())
            SetDirection(direction);
        return;
    }
    if (!previous && !apply)
        return;
    if ((GetFlags() & gravBODY_CONST_GRAVITY) == 0) {
        const droGRAVITY* manager = droGetGravity();
        const m3dV direction = manager ? manager->GetDefaultDirection() : m3dV{0.0f, -1.0f, 0.0f};
        const float strength = manager ? manager->GetDefaultStrength() : droWorldGravityStrength();
        SetGravity(direction * strength);
    }
    ClearFlags(gravBODY_ZERO_FOUND);
    SetCurrentSource(nullptr);
}

bool gravBODY_PHYS::IsManipulable() const
{
    if ((GetFlags() & gravBODY_NON_MANIP_ZERO) == 0 || (GetFlags() & gravBODY_HELD) != 0)
        return true;
    return !gravIsZeroSource(GetCurrentSource());
}

void gravBODY_PHYS::PushWithSpin(const m3dV& impulse, const m3dMATR& orientation)
{
    // The next relax countdown returns a pumped body to normal gravity.
    SetRelaxTimer(gravZERO_EPSILON);
    const bool pushed = impulse.LengthSq() >= 1e-12f;
    if (!pushed) {
        SetLinearVelocity({0.0f, 0.0f, 0.0f});
    } else {
        const droPHYS_CATEGORY* category = GetCategory();
        const droPHYS_CATEGORY defaults;
        const droPHYS_CATEGORY& c = category ? *category : defaults;
        m3dV axis;
        if (c.pushSpinAxis.LengthSq() > 0.0f) {
            orientation.RotateVectorTo(c.pushSpinAxis, axis);
        } else {
            m3dRAND& rand = gravRandom();
            axis = {rand.NextFloatSym(1.0f), rand.NextFloatSym(1.0f), rand.NextFloatSym(1.0f)};
        }
        axis.NormalizeOrUp();
        axis *= gravRandom().NextFloatRange(c.pushAngSpeedMin, c.pushAngSpeedMax);
        ApplyImpulse(impulse);
        // Set after the impulse, so the drawn spin replaces whatever rotation the body had.
        SetAngularVelocity(axis);
    }
    SetDamping(0.0f, 0.0f);
}
