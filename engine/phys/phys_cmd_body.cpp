/*
 * Turns calls on a body's mirror into operations that run when the body may be touched. Most
 * creators wrap a lambda in one of two templates: one hands it the body's proxy and does nothing
 * without one, the other hands it the body alone. Step creators take the body instead of the
 * mirror, and their lambdas also get the substep length. Arguments are captured by value, because
 * the caller's may be gone by the time an operation runs.
 */
#include "engine/phys/phys_cmd_body.h"

#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_mirror.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system.h"

namespace {

// An operation on one body that calls its proxy.
class physCMD_PROXY_OP : public physCMD {
public:
    // Run has already made sure that the body lives and its kit body is present, so just the proxy
    // is tested. It is final so that derived operations can't bypass that test; they override
    // ApplyToProxy.
    void ApplyToBody(physBODY* body) final
    {
        if (physBODY_PROXY* proxy = body->GetProxy())
            ApplyToProxy(*body, *proxy);
    }

protected:
    virtual void ApplyToProxy(physBODY& body, physBODY_PROXY& proxy) = 0;
};

// An operation whose whole work is one call on the proxy.
template <class CALL>
class physCMD_CALL : public physCMD_PROXY_OP {
public:
    // The closure is stored inside the operation, so whatever it captures lives exactly as long as
    // the operation does.
    explicit physCMD_CALL(CALL call) : m_call(call) {}

protected:
    void ApplyToProxy(physBODY& body, physBODY_PROXY& proxy) override { m_call(body, proxy); }

private:
    CALL m_call;
};

// Each lambda has its own type and so gets its own operation class. The mirror is tested before
// the allocation, so a null one creates nothing to clean up.
template <class CALL>
void Submit(physBODY_MIRROR* mirror, CALL call)
{
    if (mirror)
        physCMD::SubmitToBody(mirror, new physCMD_CALL<CALL>(call));
}

// An operation on the body itself, with or without a proxy.
template <class CALL>
class physCMD_BODY_CALL : public physCMD {
public:
    explicit physCMD_BODY_CALL(CALL call) : m_call(call) {}
    void ApplyToBody(physBODY* body) override { m_call(*body); }

private:
    CALL m_call;
};

// For work that must also run without a proxy, or that tests for one itself.
template <class CALL>
void SubmitToBodyItself(physBODY_MIRROR* mirror, CALL call)
{
    if (mirror)
        physCMD::SubmitToBody(mirror, new physCMD_BODY_CALL<CALL>(call));
}

// Called after the change has been made, so whoever receives the event finds the new motion state.
// Without a physics system the event is dropped.
void NotifyObject(physBODY& body, int32_t event)
{
    if (physSYSTEM* system = physGetSystem())
        system->OnObjectEvent(&body, event);
}

// Keeps impulse and point in the body's frame and converts them to world space only when applied,
// using the transform the proxy has at that moment.
class physCMD_POINT_IMPULSE : public physCMD_PROXY_OP {
public:
    physCMD_POINT_IMPULSE(const m3dV& localImpulse, const m3dV& localPoint)
        : m_impulse(localImpulse), m_point(localPoint)
    {
    }
    // The only operation here that asks for the clamp; the linear impulse keeps the default and
    // doesn't.
    bool WantsClamp() const override { return true; }

protected:
    void ApplyToProxy(physBODY&, physBODY_PROXY& proxy) override
    {
        m3dMATR now;
        proxy.GetTransform(now);
        m3dV impulse, point;
        // The impulse is a direction and is only rotated, while the point is also moved. For an
        // unrotated body at (10, 0, 0), an impulse (1, 0, 0) stays as it is, but a point (1, 0, 0)
        // becomes (11, 0, 0).
        now.RotateVectorTo(m_impulse, impulse);
        now.TransformPointTo(m_point, point);
        proxy.ApplyPointImpulse(impulse, point);
    }

private:
    m3dV m_impulse;
    m3dV m_point;
};

// A step operation on one body that calls its proxy.
template <class CALL>
class physSTEP_CALL : public physSTEP_CMD {
public:
    physSTEP_CALL(physBODY* body, CALL call) : physSTEP_CMD(body), m_call(call) {}
    void Execute(float dt) override
    {
        // Fetched afresh in every substep; if the body or its proxy goes away partway through the
        // step, the remaining substeps do nothing.
        physBODY* body = GetBody();
        if (physBODY_PROXY* proxy = body ? body->GetProxy() : nullptr)
            m_call(*proxy, dt);
    }

private:
    CALL m_call;
};

// A null body queues nothing. The operation then holds the body weakly, so queuing one doesn't
// keep the body alive.
template <class CALL>
void SubmitStep(physBODY* body, CALL call)
{
    if (body)
        physSTEP_CMD::SubmitStep(new physSTEP_CALL<CALL>(body, call));
}

}   // namespace

void physCmdActivate(physBODY_MIRROR* mirror)
{
    Submit(mirror, [](physBODY&, physBODY_PROXY& p) { p.Activate(); });
}

void physCmdDeactivate(physBODY_MIRROR* mirror)
{
    Submit(mirror, [](physBODY&, physBODY_PROXY& p) { p.Deactivate(); });
}

void physCmdPointImpulse(physBODY_MIRROR* mirror, const m3dV& localImpulse, const m3dV& localPoint)
{
    if (mirror)
        physCMD::SubmitToBody(mirror, new physCMD_POINT_IMPULSE(localImpulse, localPoint));
}

void physCmdLinearImpulse(physBODY_MIRROR* mirror, const m3dV& impulse)
{
    // Passed on exactly as given: unlike the point impulse, it isn't turned with the body if that
    // rotates before the operation runs.
    Submit(mirror, [impulse](physBODY&, physBODY_PROXY& p) { p.ApplyLinearImpulse(impulse); });
}

void physCmdSpin(physBODY_MIRROR* mirror, const m3dV& spin, bool random)
{
    Submit(mirror, [spin, random](physBODY&, physBODY_PROXY& p) { p.SetSpin(spin, random); });
}

void physCmdSetLinearVelocity(physBODY_MIRROR* mirror, const m3dV& velocity)
{
    Submit(mirror, [velocity](physBODY&, physBODY_PROXY& p) { p.SetLinearVelocity(velocity); });
}

void physCmdSetAngularVelocity(physBODY_MIRROR* mirror, const m3dV& velocity)
{
    Submit(mirror, [velocity](physBODY&, physBODY_PROXY& p) { p.SetAngularVelocity(velocity); });
}

void physCmdSetLinearDamping(physBODY_MIRROR* mirror, float damping)
{
    Submit(mirror, [damping](physBODY&, physBODY_PROXY& p) { p.SetLinearDamping(damping); });
}

void physCmdSetAngularDamping(physBODY_MIRROR* mirror, float damping)
{
    Submit(mirror, [damping](physBODY&, physBODY_PROXY& p) { p.SetAngularDamping(damping); });
}

void physCmdSetTransform(physBODY_MIRROR* mirror, const m3dMATR& transform)
{
    Submit(mirror, [transform](physBODY&, physBODY_PROXY& p) { p.SetTransform(transform); });
}

void physCmdSetGravityFactor(physBODY_MIRROR* mirror, float factor)
{
    Submit(mirror, [factor](physBODY&, physBODY_PROXY& p) { p.SetGravityFactor(factor); });
}

void physCmdUpdateFilter(physBODY_MIRROR* mirror)
{
    Submit(mirror, [](physBODY&, physBODY_PROXY& p) { p.UpdateCollisionFilter(); });
}

void physCmdMakeFixed(physBODY_MIRROR* mirror)
{
    // The event is sent from inside the operation, so a body without a proxy is neither changed
    // nor reported.
    Submit(mirror, [](physBODY& b, physBODY_PROXY& p) {
        p.MakeFixed();
        NotifyObject(b, physEVENT_MOTION_CHANGED);
    });
}

void physCmdMakeKeyframed(physBODY_MIRROR* mirror)
{
    Submit(mirror, [](physBODY& b, physBODY_PROXY& p) {
        p.MakeKeyframed();
        NotifyObject(b, physEVENT_MADE_KEYFRAMED);
    });
}

void physCmdRestoreMotion(physBODY_MIRROR* mirror)
{
    Submit(mirror, [](physBODY& b, physBODY_PROXY& p) {
        p.RestoreMotion();
        NotifyObject(b, physEVENT_MOTION_CHANGED);
    });
}

void physCmdPin(physBODY_MIRROR* mirror)
{
    SubmitToBodyItself(mirror, [](physBODY& b) {
        auto* rigid = dynamic_cast<physRIGID_OBJECT*>(&b);
        physSYSTEM* system = physGetSystem();
        // The pin test has to run here and not in the creator: two pins queued together would both
        // see an unpinned body at submission. A second constraint would overwrite the stored
        // pointer, and unpinning could then destroy only the later one.
        if (b.GetPin() || !rigid || !system)
            return;
        physCONSTRAINT_DESC desc;
        desc.kind = physCONSTRAINT_BALL;
        // The proxy's centre of mass is preferred; the mirror's is used when the body has no
        // proxy.
        if (const physBODY_PROXY* proxy = b.GetProxy())
            proxy->GetCenterOfMassWorld(desc.pivot);
        else if (const physBODY_MIRROR* read = b.GetMirror())
            read->GetCentreOfMass(desc.pivot);
        // The second body is the world.
        physRIGID_OBJECT* const bodies[2] = {rigid, nullptr};
        // The body's stored pin is what physCmdUnpin later destroys and what stops a second pin.
        b.SetPin(system->CreateConstraint(&desc, bodies, nullptr));
    });
}

void physCmdUnpin(physBODY_MIRROR* mirror)
{
    SubmitToBodyItself(mirror, [](physBODY& b) {
        physCONSTRAINT* pin = b.GetPin();
        if (!pin)
            return;
        // The constraint is destroyed before the pointer to it is cleared. The clearing happens
        // even without a physics system, so the body counts as unpinned either way.
        if (physSYSTEM* system = physGetSystem())
            system->DestroyConstraint(pin);
        b.SetPin(nullptr);
    });
}

void physCmdFreezeMass(physBODY_MIRROR* mirror)
{
    Submit(mirror, [](physBODY&, physBODY_PROXY& p) { p.FreezeMass(); });
}

void physCmdRestoreMass(physBODY_MIRROR* mirror)
{
    Submit(mirror, [](physBODY&, physBODY_PROXY& p) { p.RestoreMass(); });
}

void physCmdSetQuality(physBODY_MIRROR* mirror, int32_t kind)
{
    Submit(mirror, [kind](physBODY&, physBODY_PROXY& p) { p.SetQualityClass(kind); });
}

void physCmdSetInertiaDiagonal(physBODY_MIRROR* mirror, float a, float b, float c)
{
    Submit(mirror, [a, b, c](physBODY&, physBODY_PROXY& p) { p.SetInertiaDiagonal(a, b, c); });
}

void physCmdSetInertia(physBODY_MIRROR* mirror, const m3dMATR3& inertia)
{
    Submit(mirror, [inertia](physBODY&, physBODY_PROXY& p) { p.SetInertiaLocal(inertia); });
}

void physCmdSetFloating(physBODY_MIRROR* mirror, bool floating)
{
    Submit(mirror, [floating](physBODY&, physBODY_PROXY& p) { p.SetFloating(floating); });
}

void physCmdFreeze(physBODY_MIRROR* mirror, bool frozen)
{
    // Both freezing and unfreezing send the same event, and neither needs a proxy.
    SubmitToBodyItself(mirror, [frozen](physBODY& b) {
        b.Freeze(frozen);
        NotifyObject(b, physEVENT_MOTION_CHANGED);
    });
}

void physCmdSetLowMaxSpeeds(physBODY_MIRROR* mirror)
{
    // The linear maximum comes first and the angular one second, so the body can still travel but
    // hardly turn.
    SubmitToBodyItself(mirror, [](physBODY& b) { b.SetMaxSpeeds(25.0f, 0.01f); });
}

void physCmdSetDamageMultiplier(physBODY_MIRROR* mirror, float multiplier)
{
    Submit(mirror, [multiplier](physBODY&, physBODY_PROXY& p) { p.SetDamageMultiplier(multiplier); });
}

void physCmdLimitVelocities(physBODY_MIRROR* mirror, float maxLinear, float maxAngular, float minUp)
{
    SubmitToBodyItself(
        mirror, [maxLinear, maxAngular, minUp](physBODY& b) { b.LimitVelocities(maxLinear, maxAngular, minUp); });
}

void physCmdSetImpulseLimit(physBODY_MIRROR* mirror, int32_t value)
{
    // The value works as an "off" switch: 1 or -1 disables the limit, 0 enables it.
    SubmitToBodyItself(mirror, [value](physBODY& b) {
        if (physBREAKABLE_BODY* breakable = b.GetBreakable())
            breakable->SetImpulseLimitOff(value != 0);
    });
}

void physCmdHit(physBODY_MIRROR* mirror, physBODY_SET* set, bool explosion, bool noSpin, const m3dV& direction)
{
    // The operation's own target is the mirror, so the set needs a weak reference of its own in
    // the closure. Either one dying before the operation runs cancels the hit.
    SubmitToBodyItself(mirror, [held = dsWEAK_REF<physBODY_SET>(set), explosion, noSpin, direction](physBODY& b) {
        // The direction pointer refers to the copy inside the closure, which is gone once the
        // operation is deleted, so ApplyHit may use it only during the call.
        if (physBODY_SET* live = held.Get())
            live->ApplyHit(&b, explosion, noSpin, explosion ? nullptr : &direction);
    });
}

void physStepForce(physBODY* body, const m3dV& force)
{
    // Runs once per substep with that substep's length: a step of two substeps of 0.01 calls
    // ApplyForce twice, each time with 0.01.
    SubmitStep(body, [force](physBODY_PROXY& p, float dt) { p.ApplyForce(force, dt); });
}

void physStepDriveToTarget(physBODY* body)
{
    // No target is captured: the proxy uses the one it has when each substep runs, so a change
    // made after submission still counts.
    SubmitStep(body, [](physBODY_PROXY& p, float dt) { p.KeyframeToTarget(dt); });
}

void physStepKeyframe(physBODY* body, const m3dMATR& target, const physKEYFRAME_SETTINGS& settings)
{
    // Here target and settings are copied at submission, so every substep aims at the same
    // transform whatever the caller changes afterwards.
    SubmitStep(body, [target, settings](physBODY_PROXY& p, float dt) { p.KeyframeTo(target, settings, dt); });
}
