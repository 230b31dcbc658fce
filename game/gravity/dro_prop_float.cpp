/*
 * Keeps an entity's body hovering around a home pose while its gravity is zero. Update compares
 * the gravity, switches the floating on or off to match, and then runs one Step of a state
 * machine. A FLOATING body only rocks; a DISTURBED one is braked, may be held in FROZEN, is drawn
 * back in PULLED_HOME and eased home in SETTLING until it floats again. SwitchOn saves the pose,
 * inertia and parameters that the steps work from, so it has to come before them. The body is
 * reached through droFLOAT_BODY, whose source can be replaced.
 */
#include "game/gravity/dro_prop_float.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/ps/ps_section.h"
#include "game/gravity/grav_body.h"

dsCLASS_MASK propHO_FLOAT_BASE_DESC::s_classMask;

namespace {

// The damping of a body held still: no velocity survives it.
constexpr float kFloatStillDamping = 2000000.0f;
// The speed sum (linear plus angular) below which a body is at rest.
constexpr float kFloatRestSpeed = 0.1f;
// Near home: every angle below this (degrees), the distance below the next.
constexpr float kFloatHomeAngle = 1.0f;
constexpr float kFloatHomeDistance = 0.1f;
// The moment of inertia that locks the rotation.
constexpr float kFloatLockedInertia = 4e12f;
// The time a disturbed body's first pull home runs with.
constexpr float kFloatPullStartTime = 1e-6f;
// The rocking about x, y and z: periods (seconds) and phases.
constexpr float kFloatPeriods[3] = {8.0f, 10.0f, 7.0f};
// Different phases keep the three axes from swinging in step; with periods of 8, 10 and 7 seconds
// the whole pattern repeats only after 280.
constexpr float kFloatPhases[3] = {0.0f, 1.0f, 2.0f};
constexpr float kFloatTwoPi = 6.28318530717958647692f;

// The main body of the entity's body set.
class FLOAT_PHYS_BODY final : public droFLOAT_BODY {
public:
    // Holds the body weakly, because it can be destroyed while the property still keeps this
    // wrapper; each call looks it up again.
    explicit FLOAT_PHYS_BODY(physBODY* body) : m_body(body) {}

    bool IsAlive() const override { return m_body.Get() != nullptr; }
    // Leaves the output untouched when the body is gone, unlike the velocity getters, which zero
    // it first.
    void GetTransform(m3dMATR& out) const override
    {
        if (physBODY* body = m_body.Get())
            body->GetTransform(out);
    }
    void GetLinearVelocity(m3dV& out) const override
    {
        out = {0.0f, 0.0f, 0.0f};
        if (physBODY* body = m_body.Get())
            body->GetLinearVelocity(out);
    }
    void GetAngularVelocity(m3dV& out) const override
    {
        out = {0.0f, 0.0f, 0.0f};
        if (physBODY* body = m_body.Get())
            body->GetAngularVelocity(out);
    }
    void SetAngularVelocity(const m3dV& velocity) override
    {
        if (physBODY* body = m_body.Get())
            body->SetAngularVelocity(velocity);
    }
    void SetDamping(float linear, float angular) override
    {
        if (physBODY* body = m_body.Get()) {
            body->SetLinearDamping(linear);
            body->SetAngularDamping(angular);
        }
    }
    void GetInertia(m3dMATR3& out) const override
    {
        if (physBODY* body = m_body.Get())
            body->GetInertiaLocal(out);
    }
    void SetInertia(const m3dMATR3& inertia) override
    {
        if (physBODY* body = m_body.Get())
            body->SetInertiaLocal(inertia);
    }
    void DriveTo(const m3dMATR& pose, const droFLOAT_DRIVE& gains) override
    {
        physBODY* body = m_body.Get();
        if (!body)
            return;
        physKEYFRAME_SETTINGS soft;
        soft.linearPosition = gains.linearPosition;
        soft.linearVelocity = gains.linearVelocity;
        soft.angularPosition = gains.angularPosition;
        soft.angularVelocity = gains.angularVelocity;
        body->KeyframeTo(pose, soft);
    }
    void SetFloating(bool floating) override
    {
        physBODY* body = m_body.Get();
        if (!body)
            return;
        body->SetFloating(floating);
        if (floating)
            physSetBits(body->GetLink().flags, physLINK_CLOSED_TO_UNOWNED);
        else
            physClearBits(body->GetLink().flags, physLINK_CLOSED_TO_UNOWNED);
        // Comes last, once the floating state and the link flag both have their new values.
        body->UpdateCollisionFilter();
    }

private:
    dsWEAK_REF<physBODY> m_body;
};

// Answers null when the entity, its instance, the body set or the main body is missing. SwitchOn
// then leaves the property active without a body.
std::unique_ptr<droFLOAT_BODY> MainBodyOf(entENTITY* entity)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    physBODY* main = set ? set->GetMainBody() : nullptr;
    if (!main)
        return nullptr;
    return std::make_unique<FLOAT_PHYS_BODY>(main);
}

// While null, MainBodyOf supplies the body. A change takes effect at the next SwitchOn; a body
// already held stays.
droFLOAT_BODY_SOURCE gFloatBodySource = nullptr;

const droFLOAT_PARAMS kDefaultFloatParams;

// Rows 0 to 2 are the axes and row 3 is the position, which is how Measure uses them.
m3dV FloatRow(const m3dMATR& matrix, int row) { return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

void ReadFloat(const psSECTION& section, const char* key, float& value) { section.GetFloat(key, value); }

}   // namespace

void droSetFloatBodySource(droFLOAT_BODY_SOURCE source) { gFloatBodySource = source; }

const dsCLASS_MASK& propHO_FLOAT_BASE_DESC::GetClassMask() const { return s_classMask; }

void propHO_FLOAT_BASE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    params.isCollidable = section.GetBoolDef("isCollidable", params.isCollidable) != 0;
    ReadFloat(section, "floatMinVel", params.floatMinVel);
    ReadFloat(section, "floatMaxVel", params.floatMaxVel);
    ReadFloat(section, "startLinDamping", params.startLinDamping);
    ReadFloat(section, "startAngDamping", params.startAngDamping);
    ReadFloat(section, "linDamping", params.linDamping);
    ReadFloat(section, "angDamping", params.angDamping);
    ReadFloat(section, "timeWaitCDT", params.timeWaitCDT);
    ReadFloat(section, "humanConnectImpulse", params.humanConnectImpulse);
    ReadFloat(section, "contactSensitivity", params.contactSensitivity);
    ReadFloat(section, "linPosFactor", params.linPosFactor);
    ReadFloat(section, "linVelFactor", params.linVelFactor);
    ReadFloat(section, "angPosFactor", params.angPosFactor);
    ReadFloat(section, "angVelFactor", params.angVelFactor);
    ReadFloat(section, "linMaxDist", params.linMaxDist);
    ReadFloat(section, "angMaxX", params.angMaxX);
    ReadFloat(section, "angMaxY", params.angMaxY);
    ReadFloat(section, "angMaxZ", params.angMaxZ);
    ReadFloat(section, "linFeedbackDamping", params.linFeedbackDamping);
    ReadFloat(section, "angFeedbackDamping", params.angFeedbackDamping);
    ReadFloat(section, "coefForceFeedback", params.coefForceFeedback);
    ReadFloat(section, "coefImpulse", params.coefImpulse);
    isIgnoreUserCameraCdt = section.GetBoolDef("isIgnoreUserCameraCdt", isIgnoreUserCameraCdt) != 0;
}

propHO_FLOAT_BASE::propHO_FLOAT_BASE() { m_home.SetIdentity(); }

propHO_FLOAT_BASE::~propHO_FLOAT_BASE() = default;

// Falls back to the default parameters when the description is of another class, so callers get a
// usable reference in either case.
const droFLOAT_PARAMS& propHO_FLOAT_BASE::DescParams() const
{
    const auto* desc = dynamic_cast<const propHO_FLOAT_BASE_DESC*>(GetDesc());
    return desc ? desc->params : kDefaultFloatParams;
}

bool propHO_FLOAT_BASE::Init()
{
    if (!propENT::Init())
        return false;
    if (m_active)
        SwitchOn();
    if (propGRAVITY* gravity = m_gravity.Get(GetOwner()))
        gravity->SetManipulable(false);
    return true;
}

void propHO_FLOAT_BASE::Term()
{
    // The body gets its own set-up and inertia back.
    if (m_body && !m_body->IsAlive())
        m_body.reset();
    SwitchOff();
    propENT::Term();
}

void propHO_FLOAT_BASE::Update()
{
    propENT::Update();
    // The rotation lock was on the body that is gone; clearing the mark keeps the saved inertia
    // from being written to its successor.
    if (m_body && !m_body->IsAlive()) {
        m_body.reset();
        m_locked = false;
    }
    if (propGRAVITY* gravity = m_gravity.Get(GetOwner())) {
        const gravBODY* body = gravity->GetBody0();
        // A missing body counts as -1, so floating stops unless the gravity is known to be exactly
        // zero. Without a gravity property nothing is switched here and the present state goes on.
        const float magnitude = body ? body->GetGravityMagnitude() : -1.0f;
        if (m_active && magnitude != 0.0f)
            SwitchOff();
        else if (magnitude == 0.0f && (!m_active || !m_body))
            SwitchOn();
    }
    // Runs after the switching, so a body switched on in this frame also takes its first step in
    // it.
    if (m_active)
        Step(gsFRAME_STATE::GetFrameTime());
}

// Marks the property active even when no body is found; under zero gravity Update then tries again
// each frame until there is one.
void propHO_FLOAT_BASE::SwitchOn()
{
    m_active = true;
    auto* entity = dynamic_cast<entENTITY*>(GetOwner());
    m_body = gFloatBodySource ? gFloatBodySource(entity) : MainBodyOf(entity);
    if (!m_body)
        return;
    if (propGRAVITY* gravity = m_gravity.Get(GetOwner()))
        if (auto* desc = dynamic_cast<propGRAVITY_DESC*>(gravity->GetDesc()))
            desc->isRestrictFloating = false;
    // Read before any lock is applied, since this is the inertia UnlockRotation gives back.
    m_body->GetInertia(m_savedInertia);
    // Home is wherever the body is at this moment, not a placed position; switching off and on
    // again moves it.
    m_body->GetTransform(m_home);
    const droFLOAT_PARAMS& params = DescParams();
    m_amplitudes.x = gravRandom().NextFloatRange(params.floatMinVel, params.floatMaxVel);
    m_amplitudes.y = gravRandom().NextFloatRange(params.floatMinVel, params.floatMaxVel);
    m_amplitudes.z = gravRandom().NextFloatRange(params.floatMinVel, params.floatMaxVel);
    // The steps use this copy, so a change to the description shows only after the next SwitchOn.
    m_params = params;
    m_body->SetFloating(true);
}

void propHO_FLOAT_BASE::SwitchOff()
{
    m_active = false;
    if (!m_body)
        return;
    // A body left with its rotation locked would never turn again.
    UnlockRotation();
    m_body->SetFloating(false);
    m_body.reset();
}

// Ignores a number outside the range, which relies on FLOATING being the lowest state and FROZEN
// the highest. None of the steps below enters DISTURBED by itself, so a caller sets it here.
void propHO_FLOAT_BASE::SetState(int32_t state)
{
    if (state >= FLOATING && state <= FROZEN)
        m_state = state;
}

// Compares the present pose with home. Fails, and the step is skipped, when the home matrix cannot
// be inverted.
bool propHO_FLOAT_BASE::Measure(DISPLACEMENT& out) const
{
    m3dMATR inverse;
    if (!m_home.Invert(inverse))
        return false;
    m3dMATR current;
    m_body->GetTransform(current);
    m3dMATR relative;
    m3dMATR::Mul(current, inverse, relative);
    const m3dV units[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // Each angle is how far one axis has tilted from its home direction, not a turn about that
    // axis: a relative turn of 10 degrees about z alone gives 10, 10 and 0.
    for (int axis = 0; axis < 3; ++axis)
        out.angles[axis] = m3dV::AngleDeg(FloatRow(relative, axis), units[axis]);
    out.distance = (FloatRow(current, 3) - FloatRow(m_home, 3)).Length();
    return true;
}

// The comparisons are strict, so a body exactly at a limit is outside. The negated form also puts
// an angle that is not a number outside.
bool propHO_FLOAT_BASE::WithinLimits(const DISPLACEMENT& at) const
{
    const float limits[3] = {m_params.angMaxX, m_params.angMaxY, m_params.angMaxZ};
    for (int axis = 0; axis < 3; ++axis)
        if (!(at.angles[axis] < limits[axis]))
            return false;
    return at.distance < m_params.linMaxDist;
}

// Adds two lengths, so 0.06 linear and 0.05 angular give 0.11, which is above the rest speed
// although each part is below it.
float propHO_FLOAT_BASE::SpeedSum() const
{
    m3dV linear, angular;
    m_body->GetLinearVelocity(linear);
    m_body->GetAngularVelocity(angular);
    return linear.Length() + angular.Length();
}

// Overwrites the angular velocity with a sine for each axis, whatever the body had before.
void propHO_FLOAT_BASE::Rock(float dt)
{
    m_rockTime += dt;
    float spin[3];
    const float amplitudes[3] = {m_amplitudes.x, m_amplitudes.y, m_amplitudes.z};
    // The x axis has phase 0 and a period of 8 seconds: its spin is the full amplitude at 2
    // seconds, zero at 4 and the full negative at 6, so the tilt swings back instead of building
    // up.
    for (int axis = 0; axis < 3; ++axis)
        spin[axis] = amplitudes[axis] * std::sin(kFloatTwoPi * m_rockTime / kFloatPeriods[axis] + kFloatPhases[axis]);
    m_body->SetAngularVelocity({spin[0], spin[1], spin[2]});
    // A later FROZEN state then waits its whole time.
    m_timer = 0.0f;
    m_body->SetDamping(1.0f, 1.0f);
}

// Replaces the inertia with a huge diagonal one, so torques hardly turn the body. The mark makes
// repeated calls harmless and tells UnlockRotation that there is something to restore.
void propHO_FLOAT_BASE::LockRotation()
{
    if (m_locked)
        return;
    m3dMATR3 locked{};
    for (int axis = 0; axis < 3; ++axis)
        locked.m[axis][axis] = kFloatLockedInertia;
    m_body->SetInertia(locked);
    m_locked = true;
}

void propHO_FLOAT_BASE::UnlockRotation()
{
    if (!m_locked)
        return;
    m_body->SetInertia(m_savedInertia);
    m_locked = false;
}

// Feedback scales the position gains only. With a coefficient of 0.5 and a linear position factor
// of 0.2 the pull uses 0.1, while the velocity factors go in unchanged.
void propHO_FLOAT_BASE::Drive(bool feedback)
{
    const float gain = feedback ? m_params.coefForceFeedback : 1.0f;
    m_body->DriveTo(m_home, {gain * m_params.linPosFactor, m_params.linVelFactor, gain * m_params.angPosFactor,
                             m_params.angVelFactor});
}

void propHO_FLOAT_BASE::Step(float dt)
{
    if (!m_body || !m_body->IsAlive())
        return;
    // A body that is not collidable rocks in every state, so the states matter only for collidable
    // ones.
    if (!m_params.isCollidable || m_state == FLOATING) {
        Rock(dt);
        return;
    }
    if (m_state == FROZEN) {
        Freeze(dt);
        return;
    }
    DISPLACEMENT at;
    if (!Measure(at))
        return;
    if (m_state == DISTURBED)
        Disturbed(at, dt);
    else if (m_state == PULLED_HOME)
        PullHome(at, dt);
    else
        Settle(at, dt);
}

// Holds the body with extreme damping until the timer reaches timeWaitCDT. With a wait of 1
// second, steps of 0.25 and a timer at 0, four steps hold it and the fifth only changes the state;
// the pull starts on the step after.
void propHO_FLOAT_BASE::Freeze(float dt)
{
    if (m_timer < m_params.timeWaitCDT) {
        m_timer += dt;
        m_body->SetDamping(kFloatStillDamping, kFloatStillDamping);
    } else {
        m_state = PULLED_HOME;
    }
}

void propHO_FLOAT_BASE::Disturbed(const DISPLACEMENT& at, float dt)
{
    // The damping grows without bound towards a limit; at or beyond it the
    // body is held still.
    float linear = kFloatStillDamping;
    // With a linMaxDist of 2 the bracket is 1 at home and 2.5 at a distance of 1.5. The strict
    // test keeps both divisors above zero.
    if (at.distance < m_params.linMaxDist)
        linear = m_params.startLinDamping +
                 m_params.linDamping * (1.0f / (m_params.linMaxDist - at.distance) + 1.0f / m_params.linMaxDist);
    const float limits[3] = {m_params.angMaxX, m_params.angMaxY, m_params.angMaxZ};
    bool beyond = false;
    float growth = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // The three axes add up, but a single one at or past its limit is enough to hold all
        // rotation still.
        if (at.angles[axis] < limits[axis])
            growth += 1.0f / (limits[axis] - at.angles[axis]) + 1.0f / limits[axis];
        else
            beyond = true;
    }
    const float angular = beyond ? kFloatStillDamping : m_params.startAngDamping + m_params.angDamping * growth;
    m_body->SetDamping(linear, angular);

    if (WithinLimits(at)) {
        // The first check inside the limits never counts as rest; it only clears the mark. This
        // lets a body that has hardly begun to move get going before its speed is judged.
        if (SpeedSum() < kFloatRestSpeed && !m_firstCheck) {
            m_state = FROZEN;
            Freeze(dt);
        }
        m_firstCheck = false;
        return;
    }
    LockRotation();
    // Outside the limits a moving body is stopped first, and only one already slow is pulled at
    // once. The lock set above stays on through both, until PullHome finds the body inside the
    // limits.
    if (SpeedSum() > kFloatRestSpeed) {
        m_state = FROZEN;
        Freeze(dt);
        return;
    }
    m_state = PULLED_HOME;
    m_timer = dt;
    PullHome(at, kFloatPullStartTime);
}

// Calls Settle only inside the limits, while Settle calls back only outside them. Both judge the
// same measurement, so the two cannot call each other in a loop.
void propHO_FLOAT_BASE::PullHome(const DISPLACEMENT& at, float dt)
{
    if (WithinLimits(at)) {
        m_state = SETTLING;
        // The own inertia has to be back before Settle, which turns the body home as well as
        // moving it.
        UnlockRotation();
        Settle(at, dt);
        return;
    }
    m_body->SetDamping(m_params.linFeedbackDamping, m_params.angFeedbackDamping);
    Drive(true);
    m_timer = 0.0f;
}

// Pulls at full position gain. Leaving the limits again locks the rotation and returns to the
// feedback pull within the same step.
void propHO_FLOAT_BASE::Settle(const DISPLACEMENT& at, float dt)
{
    m_body->SetDamping(m_params.linFeedbackDamping, m_params.angFeedbackDamping);
    Drive(false);
    if (!WithinLimits(at)) {
        LockRotation();
        m_state = PULLED_HOME;
        m_timer = dt;
        PullHome(at, dt);
        return;
    }
    // All four conditions are needed: angles of 0.5 degrees at a distance of 0.2 keep the body
    // settling.
    if (at.angles[0] < kFloatHomeAngle && at.angles[1] < kFloatHomeAngle && at.angles[2] < kFloatHomeAngle &&
        at.distance < kFloatHomeDistance) {
        m_state = FLOATING;
        Rock(dt);
    }
    m_timer = 0.0f;
}

// Searches by the class mask that droRegisterFloatProperty hands to the registration, so the class
// has to be registered first.
propHO_FLOAT_BASE* droFindFloatProperty(const iaIACTOR* entity)
{
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    return dynamic_cast<propHO_FLOAT_BASE*>(propFindByMask(container, propHO_FLOAT_BASE_DESC::s_classMask));
}

bool droIsIgnoredByUserCamera(const iaIACTOR* entity)
{
    const propHO_FLOAT_BASE* property = droFindFloatProperty(entity);
    const auto* desc = property ? dynamic_cast<const propHO_FLOAT_BASE_DESC*>(property->GetDesc()) : nullptr;
    // An entity without the property, or with a description of another class, answers false.
    return desc && desc->isIgnoreUserCameraCdt;
}

bool droIsExcludedFromWallTargets(const iaIACTOR* entity)
{
    const propHO_FLOAT_BASE* property = droFindFloatProperty(entity);
    return property && property->IsExcludedFromWallTargets();
}

bool droRegisterFloatProperty()
{
    BRAND_KIND* brand = propGetBrand();
    // The parent class must be registered already; otherwise this fails without adding anything.
    if (!brand || !brand->FindDesc("prop_ent"))
        return false;
    // A repeated call finds the class and succeeds without registering it twice.
    if (brand->FindDesc(droFLOAT_CLASS_NAME))
        return true;
    return RegisterKindClass<propHO_FLOAT_BASE_DESC, propHO_FLOAT_BASE>(droFLOAT_CLASS_NAME, "prop_ent", brand,
                                                                        propHO_FLOAT_BASE_DESC::s_classMask,
                                                                        &propENT_DESC::s_classMask) != nullptr;
}
