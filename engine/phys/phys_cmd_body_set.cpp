/*
 * Turns each call on a body set into an operation object applied to that set at once or at a later
 * pass. A creator captures its arguments by value in a lambda, SubmitSet or SubmitPart wraps that
 * lambda in an operation, and physCMD::SubmitToSet receives it. On application a gone set ends the
 * matter; otherwise the lambda runs on the set, or on the body that the part name resolves to.
 * Bodies, flags and node matrices are therefore read in the state they have when the operation is
 * applied, not when it was submitted.
 */
#include "engine/phys/phys_cmd_body_set.h"

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_destructible.h"

namespace {

// The quality kind physCmdAllLinVel gives.
constexpr int32_t kThrownQuality = 2;

// Rows serve as axes because points are row vectors here. The row is not checked, so callers must
// pass 0, 1 or 2.
m3dV AxisRow(const m3dMATR& m, int row) { return m3dV{m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The axis rule (phys_cmd_body_set.h).
void ApplyAxisRule(physBODY* body, m3dV axis, float value)
{
    // The null test lets physCmdFirstAngAxis pass s.At(0) straight in. The axis is a by-value
    // copy, so normalising it in place leaves the caller's vector alone, and a failure returns
    // before the body is touched.
    if (!body || !axis.Normalize())
        return;
    m3dV w;
    body->GetAngularVelocity(w);
    // With w = (1, 2, 3), axis (0, 1, 0) and value 5 the dot product is 2, so w loses (0, 2, 0),
    // gains (0, 5, 0) and ends as (1, 5, 3).
    w = w - axis * m3dV::Dot(axis, w) + axis * value;
    body->SetAngularVelocity(w);
}

// The third row of the world matrix of the node the path names on the
// set's instance, normalised; (0, 1, 0) when it names none.
m3dV ForwardOf(const physBODY_SET& set, const dsSTRING& path)
{
    objINSTANCE* instance = set.GetInstance();
    // An empty path skips the lookup and shares the fallback with a missing instance and an
    // unknown name.
    m3dOBJECT* node = instance && !path.IsEmpty() ? instance->FindObject(path.CStr()) : nullptr;
    if (!node)
        return m3dV{0.0f, 1.0f, 0.0f};
    m3dMATR world;
    node->GetWorldMatrix(instance, &world);
    m3dV forward = AxisRow(world, 2);
    // Scale in the node's world matrix would lengthen the row; at unit length, the factor a caller
    // multiplies in is the resulting speed.
    forward.NormalizeOrUp();
    return forward;
}

// Three draws in [-0.5, 0.5), normalised (zero when they cannot be).
m3dV RandomSpin()
{
    m3dRAND& random = m3dGlobalRand();
    // Braces fix the evaluation order, so the draws fill x, y and z in turn and every call
    // advances the shared generator by three.
    m3dV axis{random.NextFloat() - 0.5f, random.NextFloat() - 0.5f, random.NextFloat() - 0.5f};
    // A zero result stays harmless for the callers: multiplied by their spin factor it gives no
    // rotation instead of an undefined direction.
    if (!axis.Normalize())
        axis = m3dV{0.0f, 0.0f, 0.0f};
    return axis;
}

// An operation on a set (physCMD::SubmitToSet holds the set weakly).
class SET_CMD : public physCMD {
public:
    // Final, so that no derived operation can get round the null test; derived classes put their
    // work in Work, which may rely on a live set.
    void ApplyToSet(physBODY_SET* set) final
    {
        if (set)
            Work(*set);
    }

protected:
    virtual void Work(physBODY_SET& set) = 0;
};

// An operation on the body of a named part of a set.
class PART_CMD : public SET_CMD {
public:
    // The name is held in a member string, not as the caller's pointer, since the operation may be
    // applied after the caller has returned. A null path becomes an empty one.
    explicit PART_CMD(const char* path) : m_path(path ? path : "") {}

protected:
    void Work(physBODY_SET& set) final
    {
        // The name is resolved at application, so a body that joined or left the set since
        // submission is taken into account. An empty name ends here without asking the set.
        if (physBODY* body = m_path.IsEmpty() ? nullptr : set.FindBodyByName(m_path.CStr()))
            ApplyToPart(set, *body);
    }
    virtual void ApplyToPart(physBODY_SET& set, physBODY& body) = 0;

private:
    dsSTRING m_path;
};

// The operation of a creator: the work is a callable run with the set (or
// with the set and the part's body).
template <class WORK>
class SET_WORK final : public SET_CMD {
public:
    explicit SET_WORK(WORK work) : m_work(work) {}

private:
    void Work(physBODY_SET& set) override { m_work(set); }
    WORK m_work;
};

template <class WORK>
class PART_WORK final : public PART_CMD {
public:
    PART_WORK(const char* path, WORK work) : PART_CMD(path), m_work(work) {}

private:
    void ApplyToPart(physBODY_SET& set, physBODY& body) override { m_work(set, body); }
    WORK m_work;
};

// The set is tested before the allocation, so a null set creates no operation that someone would
// have to delete. Once submitted, the operation no longer belongs to the caller.
template <class WORK>
void SubmitSet(physBODY_SET* set, WORK work)
{
    if (set)
        physCMD::SubmitToSet(set, new SET_WORK<WORK>(work));
}

// As SubmitSet, but an unknown or empty part name is not noticed here; the operation is still
// submitted and finds no body when applied.
template <class WORK>
void SubmitPart(physBODY_SET* set, const char* path, WORK work)
{
    if (set)
        physCMD::SubmitToSet(set, new PART_WORK<WORK>(path, work));
}

}   // namespace

void physCmdPartFreeze(physBODY_SET* set, bool frozen, const char* path)
{
    SubmitPart(set, path, [frozen](physBODY_SET&, physBODY& body) { body.SetFrozenLater(frozen); });
}

void physCmdPartConstraintsOff(physBODY_SET* set, const char* path)
{
    SubmitPart(set, path, [](physBODY_SET&, physBODY& body) { body.SetConstraintsActive(false); });
}

namespace {

void SwitchConstraint(physBODY_SET* set, const char* name, bool enable)
{
    // Unlike a part path, a null or empty constraint name is turned away before anything is
    // submitted.
    if (!name || !*name)
        return;
    // The string is built inside the capture, so the lambda owns its name. Whether the set is
    // breakable is only decided on application, where the cast gives null for other sets.
    SubmitSet(set, [constraint = dsSTRING(name), enable](physBODY_SET& target) {
        if (auto* breakable = dynamic_cast<physDESTRUCTIBLE*>(&target))
            breakable->EnableConstraintByName(constraint.CStr(), enable);
    });
}

}   // namespace

void physCmdConstraintOn(physBODY_SET* set, const char* name) { SwitchConstraint(set, name, true); }
void physCmdConstraintOff(physBODY_SET* set, const char* name) { SwitchConstraint(set, name, false); }

void physCmdPartMarkClear(physBODY_SET* set, const char* path)
{
    SubmitPart(set, path, [](physBODY_SET&, physBODY& body) { body.ClearFlagBits(physBODY_NO_WIND); });
}

void physCmdPartMarkSet(physBODY_SET* set, const char* path)
{
    SubmitPart(set, path, [](physBODY_SET&, physBODY& body) { body.SetFlagBits(physBODY_NO_WIND); });
}

void physCmdPartHideTimer(physBODY_SET* set, const char* path, float seconds, bool whenWatched)
{
    SubmitPart(set, path, [seconds, whenWatched](physBODY_SET& s, physBODY& body) {
        // The bit is cleared first and then added on request, so false also undoes an earlier
        // true: 0x2000 becomes 0xA000 with true and 0x2000 again with false. The flag sits on the
        // set, so the latest call decides for all its parts.
        const uint32_t flags = s.GetRuntimeFlags() & ~physSET_HIDE_WHEN_WATCHED;
        s.SetRuntimeFlags(whenWatched ? flags | physSET_HIDE_WHEN_WATCHED : flags);
        body.StartReleaseTimer(seconds);
    });
}

void physCmdPartRelease(physBODY_SET* set, const char* path)
{
    SubmitPart(set, path, [](physBODY_SET&, physBODY& body) { body.Release(); });
}

void physCmdPartRemove(physBODY_SET* set, const char* path)
{
    SubmitPart(set, path, [](physBODY_SET& s, physBODY& body) {
        // Both conditions must hold for a break request: the body is still held breakable and the
        // set is a physDESTRUCTIBLE. Failing either leaves the pointer null and the body is
        // released.
        auto* breakable = body.IsBreakableHeld() ? dynamic_cast<physDESTRUCTIBLE*>(&s) : nullptr;
        if (!breakable) {
            body.Release();
            return;
        }
        m3dOBOX bounds;
        body.GetWorldBounds(bounds);
        m3dV centre;
        bounds.GetCenter(centre);
        breakable->RequestBreak(&body, centre, m3dV{0.0f, 0.0f, 0.0f});
    });
}

void physCmdPartFollow(physBODY_SET* set, const char* path, int32_t value)
{
    SubmitPart(set, path, [value](physBODY_SET&, physBODY& body) {
        body.GetLink().followTarget = value;
        physSetBits(body.GetLink().flags, physLINK_HIT_BY_ACTOR);
    });
}

void physCmdDynamicFrom(physBODY_SET* set, physBODY* body)
{
    // The body can die before the set does, and the set's own weak hold would not show that. Hence
    // a second weak reference, asked again when the operation is applied.
    const dsWEAK_REF<physBODY> held(body);
    SubmitSet(set, [held](physBODY_SET& s) {
        if (physBODY* live = held.Get())
            s.MakeDynamicFrom(live);
    });
}

void physCmdPartToPhys(physBODY_SET* set, const char* path)
{
    SubmitPart(set, path, [](physBODY_SET&, physBODY& body) {
        // The flag is read on application, so what counts is whether the part is frozen then, not
        // when the call was made.
        if (!(body.GetFlags() & physBODY_FROZEN))
            body.RestoreMotion();
    });
}

void physCmdPartToAnim(physBODY_SET* set, const char* path)
{
    SubmitPart(set, path, [](physBODY_SET&, physBODY& body) {
        if (!(body.GetFlags() & physBODY_FROZEN))
            body.MakeAnimDriven();
    });
}

void physCmdSetMove(physBODY_SET* set, const m3dMATR& m)
{
    SubmitSet(set, [m](physBODY_SET& s) {
        physBODY* only = s.Count() == 1 ? s.At(0) : nullptr;
        m3dOBJECT* node = only ? only->GetLink().GetNode(0) : nullptr;
        if (!node)
            return;
        m3dMATR world;
        m3dMATR inverse;
        node->GetWorldMatrix(s.GetInstance(), &world);
        // This is the last way out before anything is written; a matrix without an inverse leaves
        // the body and the set's flags as they were.
        if (!world.Invert(inverse))
            return;
        // Points are row vectors: the node's frame times the change is m.
        m3dMATR change;
        // An unrotated node at x = 2 with m at x = 5 gives a change of -2 + 5 = +3, and a body at
        // x = 2.5 then lands at 5.5, keeping its 0.5 offset from the node.
        m3dMATR::Mul(inverse, m, change);
        for (int32_t i = 0; i < s.Count(); ++i) {
            physBODY* body = s.At(i);
            m3dMATR placed;
            m3dMATR moved;
            body->GetTransform(placed);
            // The change is a world-space motion, so it multiplies on the right, after the body's
            // own placement. Swapping the factors would apply it in the body's local frame.
            m3dMATR::Mul(placed, change, moved);
            body->SetTransform(moved);
            // Left alone, the old velocities would carry the body away from its new place once it
            // is simulated again.
            body->SetLinearVelocity(m3dV{0.0f, 0.0f, 0.0f});
            body->SetAngularVelocity(m3dV{0.0f, 0.0f, 0.0f});
            body->Deactivate();
            body->SetFlagBits(physBODY_MOVED_BY_SET);
        }
        s.SetRuntimeFlags(s.GetRuntimeFlags() | physSET_BODIES_CHANGED);
    });
}

void physCmdSetAnimated(physBODY_SET* set)
{
    SubmitSet(set, [](physBODY_SET& s) { s.MakeAnimated(); });
}

void physCmdSetPhysical(physBODY_SET* set)
{
    SubmitSet(set, [](physBODY_SET& s) { s.MakePhysical(); });
}

void physCmdOpenWindow(physBODY_SET* set, physBODY* body)
{
    const dsWEAK_REF<physBODY> held(body);
    SubmitSet(set, [held](physBODY_SET& s) {
        if (physBODY* live = held.Get())
            s.OpenActorWindow(live);
    });
}

void physCompoundThrowTimer(physBODY_SET* set)
{
    SubmitSet(set, [](physBODY_SET& s) {
        // The body is fetched before either step, so the window and the thrown mark come together
        // or not at all.
        physBODY* first = s.At(0);
        if (!first)
            return;
        s.OpenActorWindow(first);
        s.SetThrown(true);
    });
}

void physCmdFirstLinVel(physBODY_SET* set, const m3dV& velocity)
{
    // The velocity is captured by value because the reference parameter may be dead by the time
    // the lambda runs.
    SubmitSet(set, [velocity](physBODY_SET& s) {
        if (physBODY* first = s.At(0))
            first->SetLinearVelocity(velocity);
    });
}

void physCmdFirstAngAxis(physBODY_SET* set, const m3dV& axis, float value)
{
    SubmitSet(set, [axis, value](physBODY_SET& s) { ApplyAxisRule(s.At(0), axis, value); });
}

void physCmdFirstAngLocal(physBODY_SET* set, const char* axis, float value)
{
    const char letter = axis ? axis[0] : '\0';
    // Only the first character counts and case matters: "yaw" gives row 1, while "Y", an empty
    // text and null give -1.
    const int row = letter == 'x' ? 0 : letter == 'y' ? 1 : letter == 'z' ? 2 : -1;
    SubmitSet(set, [row, value](physBODY_SET& s) {
        physBODY* first = s.At(0);
        // The row test has to come before AxisRow, which would otherwise index the matrix with -1.
        if (!first || row < 0)
            return;
        m3dMATR placed;
        first->GetTransform(placed);
        ApplyAxisRule(first, AxisRow(placed, row), value);
    });
}

void physCmdAllLinVel(physBODY_SET* set, const m3dV& velocity)
{
    SubmitSet(set, [velocity](physBODY_SET& s) {
        for (int32_t i = 0; i < s.Count(); ++i) {
            s.At(i)->SetLinearVelocity(velocity);
            s.At(i)->SetQuality(kThrownQuality);
        }
    });
}

void physCmdAllFreeze(physBODY_SET* set, bool frozen)
{
    SubmitSet(set, [frozen](physBODY_SET& s) {
        for (int32_t i = 0; i < s.Count(); ++i)
            s.At(i)->SetFrozenLater(frozen);
    });
}

void physCmdPartAngTowards(physBODY_SET* set, const char* path, const char* axisPath, float value)
{
    const dsSTRING axis(axisPath ? axisPath : "");
    // This replaces the whole angular velocity, where the axis rule would keep the part across the
    // axis. With value 3 and no axis node the result is (0, 3, 0).
    SubmitPart(set, path,
               [axis, value](physBODY_SET& s, physBODY& body) { body.SetAngularVelocity(ForwardOf(s, axis) * value); });
}

void physCmdPartVelTowards(physBODY_SET* set, const char* path, const char* dirPath, float speed, float spin)
{
    const dsSTRING direction(dirPath ? dirPath : "");
    SubmitPart(set, path, [direction, speed, spin](physBODY_SET& s, physBODY& body) {
        // The node's direction is read when the operation is applied, so a node that moved since
        // the call steers by its present pose. A negative speed sends the part the opposite way.
        const m3dV linear = ForwardOf(s, direction) * speed;
        const m3dV angular = RandomSpin() * spin;
        body.SetLinearVelocity(linear);
        body.SetAngularVelocity(angular);
    });
}

void physCmdPartVelRandom(physBODY_SET* set, const char* path, int32_t axisMode, float speed, float spin, float spread)
{
    SubmitPart(set, path, [axisMode, speed, spin, spread](physBODY_SET& s, physBODY& body) {
        m3dV base{0.0f, 1.0f, 0.0f};
        // Mode 2 takes row 1 of the instance's matrix. Mode 4, a negative mode or a set without an
        // instance keeps (0, 1, 0).
        if (axisMode >= 1 && axisMode <= 3 && s.GetInstance()) {
            m3dMATR placed;
            s.GetInstance()->GetMatrix(placed);
            base = AxisRow(placed, axisMode - 1);
        }
        m3dV direction;
        // The cone direction is drawn before the spin. Both use the global generator, so swapping
        // them would change the results for a given generator state.
        m3dGlobalRand().NextDirInCone(base, spread, direction);
        const m3dV angular = RandomSpin() * spin;
        body.SetLinearVelocity(direction * speed);
        body.SetAngularVelocity(angular);
    });
}
