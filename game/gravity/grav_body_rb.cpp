/*
 * Carries out the gravity layer's decisions on a group of joined physics bodies, and finds such
 * groups. droMakeRigidGroupBody collects the bodies joined to an instance's main body, drops the
 * fixed and keyframed ones and constructs the object. Gravity, linear velocity, damping and
 * collision then go to the whole group, while velocity reads, angles and spin use the main body
 * alone. Bodies are held by weak references, so the loops skip those that have died. Forces and
 * goals on a body's link are changed under physCRITICAL_GUARD.
 */
#include "game/gravity/grav_body_rb.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/cdt_char_constraints.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_actions.h"
#include "engine/physkit/phys_hold_groups.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"
#include "game/gravity/dro_globals.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/dro_prop_gravity_mp.h"
#include "game/gravity/grav_body_actions.h"

namespace {

// Added once for each Hold call, whatever the frame time: 15 calls give 0.495, and the 16th passes
// kHoldCollisionAfter and brings collision back.
constexpr float kHoldStep = 0.033f;
constexpr float kHoldCollisionAfter = 0.5f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kMinThrowDistance = 5.0f;
constexpr float kMaxThrowStretch = 15.0f;
// The cast of the throw set-up: a thin sphere against the groups and the
// physics-movement collision type.
constexpr float kThrowCastRadius = 0.05f;
constexpr uint32_t kThrowCastGroups = 0xFFFF9777u;
constexpr uint64_t kThrowCastType = 4;
const m3dV kDown = {0.0f, -1.0f, 0.0f};
// Local players nearer than this to the main body take part in its
// camera test (squared).
constexpr float kRbCameraTestRangeSq = 900.0f;

// The hold wobble: one object is held at a time, so every rigid group
// shares it. A Push ends it; the next hold draws new speeds.
struct HOLD_WOBBLE {
    float rotationTime = 0.0f;
    float translationTime = 0.0f;
    float angularSpeed = 0.0f;
    float linearSpeed = 0.0f;
};
HOLD_WOBBLE gWobble;

// One full swing takes period / speed seconds, so a period of 4 at speed 2 repeats every 2
// seconds. The period is a divisor and must not be 0.
float Oscillate(const droOSCILLATOR& o, float speed, float t)
{
    return o.amplitude * std::sin(kTwoPi * speed * t / o.period + o.phase);
}

// A draw in [lo, hi]; below 1e-6 it is no wobble at all.
float DrawSpeed(float lo, float hi)
{
    const float speed = gravRandom().NextFloatRange(lo, hi);
    return speed < gravZERO_EPSILON ? 0.0f : speed;
}

// The translation is in the fourth row of the matrix, not in the fourth column.
m3dV Translation(const m3dMATR& m) { return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]}; }

}   // namespace

// Null bodies are left out, so m_bodies can be shorter than the group passed in, or empty. Only a
// physRIGID_OBJECT gets a step callback, and its handle stays in the entry for the destructor.
// Without a given main body the first kept one takes that role.
gravBODY_RB::gravBODY_RB(droPHYS_CATEGORY* category, dsPTR_MULTIMAP* handlers, const std::vector<physBODY*>& group,
                         physBODY* mainBody, bool manipulable)
    : gravBODY_PHYS(category, handlers)
{
    const auto* system = dynamic_cast<const physSYSTEM_HK*>(physGetSystem());
    const physKIT_WORLD* world = system ? system->GetKitWorld() : nullptr;
    for (physBODY* body : group) {
        if (!body)
            continue;
        ENTRY entry;
        entry.body.Set(body);
        if (auto* rigid = dynamic_cast<physRIGID_OBJECT*>(body)) {
            entry.stepAction = rigid->AddStepCallback(std::make_unique<physBODY_STEP_CALLBACK>(rigid->GetKitBody()));
            // An action joins the world with its body: one made for a body
            // already there joins now.
            if (world && rigid->GetProxy()->IsInWorld())
                rigid->StepActionsJoinWorld(world->GetBulletWorld());
        }
        m_bodies.push_back(entry);
    }
    if (manipulable)
        SetFlags(gravBODY_MANIPULABLE);
    if (!mainBody && !m_bodies.empty())
        mainBody = m_bodies.front().body.Get();
    m_mainBody.Set(mainBody);
    // The physics property of the owner, found once: the pump request byte
    // lives there while it does.
    entENTITY* entity = GetOwnerEntity();
    // The owner is found through m_bodies, so this must come after the loop that fills it.
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    m_physProperty.Set(dynamic_cast<propPHYS*>(propFindPhys(container)));
}

// Takes back the step callbacks that the constructor added. A dead body gives null, and
// dynamic_cast of null is null, so it is skipped like a body of another type.
gravBODY_RB::~gravBODY_RB()
{
    for (const ENTRY& entry : m_bodies)
        if (auto* rigid = dynamic_cast<physRIGID_OBJECT*>(entry.body.Get()))
            rigid->RemoveStepCallback(entry.stepAction);
}

void gravBODY_RB::Update(float dt)
{
    gravBODY_PHYS::Update(dt);
    if ((GetFlags() & gravBODY_CONSTRUCTED) != 0)
        TestMainActionsSeen();
}

// Enables the main goals when a local player within 30 units does not have the body in view, and
// disables them otherwise. The loop stops at the first such player. With no player that near, seen
// stays true and the goals are disabled.
void gravBODY_RB::TestMainActionsSeen()
{
    physBODY* main = m_mainBody.Get();
    if (!main)
        return;
    {
        // The lock covers this test and later the change of the goals, so the bounds and camera
        // work between them runs without it.
        physCRITICAL_GUARD guard;
        if (!gravHasMainGoals(main->GetLink()))
            return;
    }
    m3dOBOX box;
    main->GetWorldBounds(box);
    m3dV corners[8];
    box.GetCorners(corners);
    m3dMATR transform;
    main->GetTransform(transform);
    const m3dV position = Translation(transform);
    bool seen = true;
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; seen && i < players.GetLocalCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        objINSTANCE* instance = player ? entInstanceOf(player->entity) : nullptr;
        if (!instance)
            continue;
        m3dV at;
        instance->GetPos(at);
        if ((at - position).LengthSq() >= kRbCameraTestRangeSq)
            continue;
        // A player without a view sees nothing.
        const m3dCAMERA* camera = gsGetCamera(i);
        seen = camera && !camera->GetFrustum().ArePointsOutside(corners, 8);
    }
    // Woken before its goals are enabled, since Bullet does not move a sleeping body.
    if (!seen && !main->IsActive())
        main->Activate();
    physCRITICAL_GUARD guard;
    gravEnableMainGoals(main->GetLink(), !seen);
}

// The plain mean of the body origins, not the centre of mass: origins at x = 0 and x = 6 give 3
// whatever the masses. Steer and SetUpThrow measure their distances from this point. With no
// living body it is the world origin.
void gravBODY_RB::GetPosition(m3dV& out) const
{
    out = {0.0f, 0.0f, 0.0f};
    int32_t living = 0;
    for (const ENTRY& entry : m_bodies) {
        if (physBODY* body = entry.body.Get()) {
            m3dMATR transform;
            body->GetTransform(transform);
            out += Translation(transform);
            ++living;
        }
    }
    if (living > 0)
        out *= 1.0f / static_cast<float>(living);
}

// Adds up the inverses of the inverse masses: 0.5 and 0.25 give 2 + 4 = 6. One body with an
// inverse mass below 1e-6, in effect immovable, makes the whole result 0, and Share then does
// nothing.
float gravBODY_RB::GetMass() const
{
    float mass = 0.0f;
    for (const ENTRY& entry : m_bodies) {
        physBODY* body = entry.body.Get();
        if (!body)
            continue;
        const float inverse = body->GetInverseMass();
        if (inverse < gravZERO_EPSILON)
            return 0.0f;
        mass += 1.0f / inverse;
    }
    return mass;
}

void gravBODY_RB::GetLinearVelocity(m3dV& out) const
{
    out = {0.0f, 0.0f, 0.0f};
    if (physBODY* main = m_mainBody.Get())
        main->GetLinearVelocity(out);
}

// The box gets world axes at the first living body and then takes in the corners of each body's
// own box. It encloses them all but need not be the tightest fit. With no living body the base
// class answers.
void gravBODY_RB::GetBounds(m3dOBOX& out) const
{
    bool any = false;
    for (const ENTRY& entry : m_bodies) {
        physBODY* body = entry.body.Get();
        if (!body)
            continue;
        if (!any)
            out.SetAxes({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, nullptr);
        any = true;
        m3dOBOX box;
        body->GetShrunkWorldBounds(box);
        m3dV corners[8];
        box.GetCorners(corners);
        out.AddPoints(corners, 8);
    }
    if (!any)
        gravBODY_PHYS::GetBounds(out);
}

// Splits the gravity into a factor on world gravity and a force for the rest. With W = 10, gravity
// (3, -5, 0) and a factor of 0.5, the rest is (3, 0, 0), and a body of mass 2 gets the force (6,
// 0, 0). The force is scaled by mass so that all bodies accelerate alike.
void gravBODY_RB::SetGravity(const m3dV& gravity)
{
    gravBODY_PHYS::SetGravity(gravity);
    const float factor = gravWorldGravityFactor(gravity);
    const m3dV extra = gravity - kDown * (droWorldGravityStrength() * factor);
    const bool hasExtra = extra.LengthSq() > 1e-12f;
    const bool wake = GetCurrentSource() != droGetDefaultGravitySource();
    physCRITICAL_GUARD guard;
    for (const ENTRY& entry : m_bodies) {
        physBODY* body = entry.body.Get();
        if (!body)
            continue;
        const float inverse = body->GetInverseMass();
        if (inverse < gravZERO_EPSILON)
            continue;
        dsVECTOR<m3dV>& forces = body->GetLink().Forces();
        // Emptied first so that the new force replaces the one from the last gravity change
        // instead of adding to it.
        forces.Clear();
        if (hasExtra)
            forces.Push(extra * (1.0f / inverse));
        body->SetGravityFactor(factor);
        if (wake)
            body->Activate();
    }
    // Reads the gravity that the base call above has stored. This loop also reaches the bodies
    // without finite mass that the first one skips.
    const bool zero = IsWeightless();
    for (ENTRY& entry : m_bodies) {
        physBODY* body = entry.body.Get();
        if (!body)
            continue;
        SetZeroGravityMode(entry, *body, zero);
    }
}

// Acts only on a change, so the entry has to match what SetFloating was last told. Switching the
// mode anywhere else would make a later call return without effect.
void gravBODY_RB::SetZeroGravityMode(ENTRY& entry, physBODY& body, bool on)
{
    if (entry.zeroGravityMode == on)
        return;
    entry.zeroGravityMode = on;
    body.SetFloating(on);
}

void gravBODY_RB::Hold(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    m_holdCounter += kHoldStep;
    EnableCollision(m_holdCounter > kHoldCollisionAfter);
    // The link gets the pose without the wobble. SteerToHoldTarget feeds the link's target back
    // into Hold, so a stored wobble would add up from frame to frame.
    SetHoldTarget(position, rotation, strength);
    if (gWobble.translationTime == 0.0f) {
        const droPHYS_CATEGORY* category = GetCategory();
        const droPHYS_CATEGORY defaults;
        const droPHYS_CATEGORY& c = category ? *category : defaults;
        gWobble.angularSpeed = DrawSpeed(c.manipulatorFloatAngSpeedMin, c.manipulatorFloatAngSpeedMax);
        gWobble.linearSpeed = DrawSpeed(c.manipulatorFloatLinSpeedMin, c.manipulatorFloatLinSpeedMax);
    }
    const float dt = gsFRAME_STATE::GetFrameTime();
    m3dQUAT target = rotation;
    if (gWobble.angularSpeed != 0.0f) {
        gWobble.rotationTime += dt;
        const auto& r = droHOLD_ROTATION_OSCILLATORS;
        m3dQUAT wobble;
        wobble.SetIdentity();
        wobble.SetEulerDeg(Oscillate(r[0], gWobble.angularSpeed, gWobble.rotationTime),
                           Oscillate(r[1], gWobble.angularSpeed, gWobble.rotationTime),
                           Oscillate(r[2], gWobble.angularSpeed, gWobble.rotationTime), 0);
        m3dQUAT::Mul(rotation, wobble, target);
    }
    m3dV at = position;
    if (gWobble.linearSpeed != 0.0f) {
        const float t = gWobble.translationTime + dt;
        gWobble.translationTime = t;
        const auto& o = droHOLD_TRANSLATION_OSCILLATORS;
        at += m3dV{Oscillate(o[0], gWobble.linearSpeed, t), Oscillate(o[1], gWobble.linearSpeed, t),
                   Oscillate(o[2], gWobble.linearSpeed, t)};
    }
    // With a frame of 0.02 the speed is strength / 0.06 * 0.94 for each unit of distance, and the
    // turn keeps 1 - 30 * 0.02 = 0.4 of its rate.
    Steer(at, target, 3.0f, 3.0f, strength, 30.0f, 1.0f, 1.0f);
}

// Splits v by mass, so that each body gets the same change of velocity or the same acceleration. A
// v of 12 on masses 2 and 4 gives them 4 and 8, which is 2 per unit of mass for both. The test on
// the total also keeps the division below from meeting an inverse mass of 0.
void gravBODY_RB::Share(const m3dV& v, bool impulse)
{
    const float total = GetMass();
    if (total < gravZERO_EPSILON)
        return;
    for (const ENTRY& entry : m_bodies) {
        physBODY* body = entry.body.Get();
        // The mass of an animation-driven body still counts in the total, so its part of v is
        // dropped and not spread over the others.
        if (!body || body->IsAnimDriven())
            continue;
        const m3dV share = v * (1.0f / (body->GetInverseMass() * total));
        if (share.LengthSq() < 1e-12f)
            continue;
        if (impulse)
            body->ApplyLinearImpulse(share);
        else
            body->ApplyForce(share);
    }
}

void gravBODY_RB::ApplyImpulse(const m3dV& impulse) { Share(impulse, true); }

void gravBODY_RB::ApplyForce(const m3dV& force) { Share(force, false); }

void gravBODY_RB::EnableCollision(bool enable)
{
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            body->SetObjectCollisions(enable);
}

// SetGravity wakes no body when the current source is the default one, so a sleeping body would
// hang where it is without this loop.
void gravBODY_RB::ResetToNormalGravity()
{
    gravBODY_PHYS::ResetToNormalGravity();
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            body->Activate();
}

bool gravBODY_RB::Accepts(const void* object) const
{
    // Null would otherwise match a body that has no owner.
    if (!object)
        return false;
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get(); body && body->GetOwner() == object)
            return true;
    return false;
}

// Asks the first living body, which need not be the main one, and returns its owner even when that
// is null. The owner entity, the gravity property and the seed all depend on this answer.
objINSTANCE* gravBODY_RB::GetMainInstance() const
{
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            return body->GetOwner();
    return nullptr;
}

// The counter starts at 0 and the base grab turns collision off; Hold counts up from there until
// collision returns.
void gravBODY_RB::Grab()
{
    m_holdCounter = 0.0f;
    gravBODY_PHYS::Grab();
    MarkHeld(true);
    // The gravity link steers a held body: it leaves its zero-gravity mode.
    for (ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            SetZeroGravityMode(entry, *body, false);
}

// The zero-gravity mode that Grab ended is not restored here. Once a source stored during the hold
// is applied and reaches SetGravity, the mode follows the new gravity.
void gravBODY_RB::ReleaseHold()
{
    gravBODY_PHYS::ReleaseHold();
    MarkHeld(false);
}

void gravBODY_RB::MarkHeld(bool held)
{
    for (ENTRY& entry : m_bodies) {
        physBODY* body = entry.body.Get();
        if (!body)
            continue;
        physLINK_FLAGS& flags = body->GetLink().flags;
        objINSTANCE* instance = body->GetOwner();
        if (held) {
            physSetBits(flags, physLINK_HELD);
            // Only a bit this grab sets is cleared at the release: one a
            // script set stays. Bodies sharing an instance: the first sets it.
            if (instance && (instance->GetFlags2() & cdtINST2_SPECIAL_CONSTRAINT) == 0) {
                instance->SetFlags2On(cdtINST2_SPECIAL_CONSTRAINT);
                entry.setInstanceMark = true;
            }
        } else {
            physClearBits(flags, physLINK_HELD);
            if (instance && entry.setInstanceMark)
                instance->SetFlags2Off(cdtINST2_SPECIAL_CONSTRAINT);
            entry.setInstanceMark = false;
        }
    }
}

entENTITY* gravBODY_RB::GetOwnerEntity() const
{
    objINSTANCE* instance = GetMainInstance();
    return instance ? instance->GetEntity() : nullptr;
}

propGRAVITY* gravBODY_RB::GetGravityProperty() const { return droFindGravityProperty(GetOwnerEntity()); }

// Main actions go on the main body alone, while ClearMainActions removes them from all bodies. The
// last argument tells main goals (true) from those of AddAction (false).
void gravBODY_RB::AddMainActions(const std::vector<gravACTION>& actions)
{
    physBODY* main = m_mainBody.Get();
    if (!main)
        return;
    physCRITICAL_GUARD guard;
    for (const gravACTION& action : actions)
        gravAddActionGoal(main->GetLink(), action, true);
}

void gravBODY_RB::ClearMainActions()
{
    physCRITICAL_GUARD guard;
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            gravClearActionGoals(body->GetLink(), true);
}

// Refused under the same flag that makes Pump refuse. ClearActions has no such test, so goals
// added earlier can still be removed.
void gravBODY_RB::AddAction(const gravACTION& action)
{
    if ((GetFlags() & gravBODY_ZERO_FOUND) != 0)
        return;
    physCRITICAL_GUARD guard;
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            gravAddActionGoal(body->GetLink(), action, false);
}

void gravBODY_RB::ClearActions()
{
    physCRITICAL_GUARD guard;
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            gravClearActionGoals(body->GetLink(), false);
}

// An owner with a float property reports no local gravity, whatever the base class would answer.
bool gravBODY_RB::HasLocalGravity() const
{
    if (droFindFloatProperty(GetOwnerEntity()))
        return false;
    return gravBODY_PHYS::HasLocalGravity();
}

// A negative network id counts as none. Pump feeds the result into its seeded draws, so another
// seed gives the body another lift height and relax time.
int32_t gravBODY_RB::GetSeed() const
{
    const int32_t id = mpGetEntityNetId(GetOwnerEntity());
    return id >= 0 ? id : gravBODY_PHYS::GetSeed();
}

// Returns a reference into the property while that lives and into the base class afterwards. Ask
// for it at each use, since a kept reference would dangle once the property is gone.
uint8_t& gravBODY_RB::GetPumpRequest()
{
    if (propPHYS* phys = m_physProperty.Get())
        return phys->GetPumpRequest();
    return gravBODY_PHYS::GetPumpRequest();
}

// The flag is set at construction; droMakeRigidGroupBody withholds it when a fixed or keyframed
// body was joined to the group.
bool gravBODY_RB::IsManipulable() const
{
    return (GetFlags() & gravBODY_MANIPULABLE) != 0 && gravBODY_PHYS::IsManipulable();
}

// All bodies get the same velocity, so the group moves as one and its joints are not pulled apart.
void gravBODY_RB::SetLinearVelocity(const m3dV& v)
{
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            body->SetLinearVelocity(v);
}

void gravBODY_RB::SetAngularVelocity(const m3dV& w)
{
    if (physBODY* main = m_mainBody.Get())
        main->SetAngularVelocity(w);
}

void gravBODY_RB::GetAngles(m3dV& out) const
{
    physBODY* main = m_mainBody.Get();
    if (!main) {
        out = {0.0f, 1.0f, 0.0f};
        return;
    }
    m3dMATR transform;
    main->GetTransform(transform);
    transform.GetEulerDeg(out.x, out.y, out.z);
}

// A value at or below gravNO_CHANGE leaves that damping alone, another negative value restores the
// body's own, and 0 or more is set as given. The own values are saved at the first call, before
// anything is changed. The zeros from PushWithSpin can therefore be undone later.
void gravBODY_RB::SetDamping(float linear, float angular)
{
    for (ENTRY& entry : m_bodies) {
        physBODY* body = entry.body.Get();
        if (!body)
            continue;
        if (!entry.dampingSaved) {
            entry.ownLinearDamping = body->GetLinearDamping();
            entry.ownAngularDamping = body->GetAngularDamping();
            entry.dampingSaved = true;
        }
        if (linear > gravNO_CHANGE)
            body->SetLinearDamping(linear < 0.0f ? entry.ownLinearDamping : linear);
        if (angular > gravNO_CHANGE)
            body->SetAngularDamping(angular < 0.0f ? entry.ownAngularDamping : angular);
    }
}

void gravBODY_RB::Push(const m3dV& impulse, const gravPUSH_RECORD& record, const m3dMATR& orientation)
{
    m_lastThrowDistance = -1.0f;
    // Drops the velocity left from steering, so the throw depends on the impulse alone.
    SetLinearVelocity({0.0f, 0.0f, 0.0f});
    PushWithSpin(impulse, orientation);
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            body->RestoreMotion();
    // A shorter impulse is a drop, by the same limit as in PushWithSpin: no stretch is set up and
    // no reset time is sent.
    if (impulse.Length() >= gravZERO_EPSILON) {
        // The -1 makes SetUpThrow work out the stretch from the target, while a short throw passes
        // a fixed 5 and needs no cast. With both flags set, the throw at the target wins.
        if (record.throwAtTarget)
            SetUpThrow(record.target, -1.0f);
        else if (record.throwShort)
            SetUpThrow(record.target, kMinThrowDistance);
        if (propGRAVITY* gravity = GetGravityProperty())
            droSendResetTimeThrow(*gravity);
    }
    // The main body was thrown: its set's next contact says so, and the
    // actor window opens.
    if (physBODY* main = m_mainBody.Get()) {
        if (physBODY_SET* set = main->GetOwner() ? physGetBodySet(main->GetOwner()) : nullptr) {
            set->SetThrown(true);
            set->OpenActorWindow(main);
        }
    }
    gWobble.rotationTime = 0.0f;
    gWobble.translationTime = 0.0f;
}

// A negative value asks for a computed stretch; any other value is used as it is. The computed one
// needs a category factor of at least 0.01 and a clear way of at least 5 units, otherwise no hold
// group is submitted.
void gravBODY_RB::SetUpThrow(const m3dV& target, float value)
{
    m3dV position;
    GetPosition(position);
    float stretch = value;
    if (value < 0.0f) {
        const droPHYS_CATEGORY* category = GetCategory();
        const float k = category ? category->noCollisionThrowDist : droPHYS_CATEGORY().noCollisionThrowDist;
        if (k < 0.01f)
            return;
        float distance = (target - position).Length();
        if (distance < kMinThrowDistance)
            return;
        // What stands in the way ends the stretch there.
        cdtFILTER filter(0, kThrowCastGroups, kThrowCastType);
        cdtSWEEP_RESULT hit;
        if (cdtWORLD::CastSphere(position, target, kThrowCastRadius, &filter, &hit)) {
            distance = (*hit.GetPoint() - position).Length();
            if (distance < kMinThrowDistance)
                return;
        }
        // The smallest of three limits: the category's share of the way, the way less its last 5
        // units, and 15. With k = 0.5 a distance of 30 gives min(15, 25, 15) = 15, 12 gives min(6,
        // 7, 15) = 6, and 8 gives min(4, 3, 15) = 3. A k above 1 counts as 1.
        stretch = std::min({std::clamp(k, 0.0f, 1.0f) * distance, distance - kMinThrowDistance, kMaxThrowStretch});
    }
    std::vector<physBODY*> bodies;
    for (const ENTRY& entry : m_bodies)
        if (physBODY* body = entry.body.Get())
            bodies.push_back(body);
    // The bodies get the gravity factor of the place back when the stretch
    // ends; normal gravity there gives 1.
    const droGRAVITY* manager = droGetGravity();
    const float restore = manager ? gravWorldGravityFactor(manager->GetGravityAt(position)) : 1.0f;
    // Keeps the -1 written by Push when one of the returns above was taken.
    m_lastThrowDistance = stretch;
    physSubmitHoldGroup(bodies, stretch, restore);
}

// The list is both the result and the queue: the loop runs on as bodies are appended, so it
// follows chains of any length. From A in a chain A-B-C it adds B, then C, and ends when C brings
// nothing new. The search before each push keeps loops of constraints from running forever. The
// start body comes first, and null gives an empty list.
dsVECTOR<physBODY*> gravConnectedBodies(physBODY* body)
{
    dsVECTOR<physBODY*> joined;
    if (!body)
        return joined;
    joined.Push(body);
    for (int32_t i = 0; i < joined.Count(); ++i) {
        dsVECTOR<physBODY*> next;
        joined[i]->ForConstrainedObjects(next, true);
        for (int32_t j = 0; j < next.Count(); ++j)
            if (next[j] && joined.FindFrom(next[j]) < 0)
                joined.Push(next[j]);
    }
    return joined;
}

namespace {

bool Shares(const std::vector<physBODY*>& group, const dsVECTOR<physBODY*>& set)
{
    for (int32_t i = 0; i < set.Count(); ++i)
        if (std::find(group.begin(), group.end(), set[i]) != group.end())
            return true;
    return false;
}

// Keeps a group free of duplicates and in order of arrival.
void AddOnce(std::vector<physBODY*>& group, physBODY* body)
{
    if (std::find(group.begin(), group.end(), body) == group.end())
        group.push_back(body);
}

}   // namespace

// Sorts bodies into groups that share no member, using the connected set of each body. Null
// entries are skipped. Fixed and keyframed bodies take part in the grouping and are dropped only
// at the end, so two movable bodies linked through a fixed one still share a group.
std::vector<gravRB_GROUP> gravGroupRigidBodies(const std::vector<physBODY*>& bodies, gravCONNECTED_FN connected)
{
    std::vector<std::vector<physBODY*>> groups;
    for (physBODY* body : bodies) {
        if (!body)
            continue;
        const dsVECTOR<physBODY*> set = connected(body);
        bool joined = false;
        for (std::vector<physBODY*>& group : groups) {
            if (Shares(group, set)) {
                // The loop goes on after a match. A body that touches two groups is put into both,
                // and the merge below then finds it in both and joins them.
                AddOnce(group, body);
                joined = true;
            }
        }
        if (!joined) {
            std::vector<physBODY*> group;
            // The body goes in before its set, so it gets a group even when connected returns
            // nothing.
            AddOnce(group, body);
            for (int32_t i = 0; i < set.Count(); ++i)
                if (set[i])
                    AddOnce(group, set[i]);
            groups.push_back(std::move(group));
        }
        // Merge the later of two groups that share a body into the earlier.
        for (size_t a = 0; a < groups.size(); ++a) {
            for (size_t b = a + 1; b < groups.size();) {
                bool shared = false;
                for (physBODY* member : groups[b])
                    shared = shared || std::find(groups[a].begin(), groups[a].end(), member) != groups[a].end();
                if (!shared) {
                    ++b;
                    continue;
                }
                for (physBODY* member : groups[b])
                    AddOnce(groups[a], member);
                groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(b));
                // The grown group can now share a body with one already passed over, so the scan
                // starts again. With {1,2}, {3} and {2,3}, the first scan passes {3} and merges
                // {2,3}; only the restart finds that {3} belongs too.
                b = a + 1;
            }
        }
    }
    std::vector<gravRB_GROUP> out;
    for (const std::vector<physBODY*>& group : groups) {
        gravRB_GROUP kept;
        for (physBODY* member : group) {
            if ((member->GetFlags() & (physBODY_FIXED | physBODY_KEYFRAMED)) != 0)
                kept.manipulable = false;
            else
                kept.bodies.push_back(member);
        }
        // A group made up only of fixed or keyframed bodies yields no entry.
        if (!kept.bodies.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

// Returns null when the owner has no instance, no body set or no body, or when all the joined
// bodies are fixed or keyframed. Otherwise the caller receives a new object and has to delete it.
gravBODY* droMakeRigidGroupBody(propGRAVITY& property)
{
    objINSTANCE* instance = entInstanceOf(property.GetOwner());
    physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    physBODY* main = set ? set->GetMainBody() : nullptr;
    if (!main)
        main = set ? set->At(0) : nullptr;
    if (!main)
        return nullptr;
    const dsVECTOR<physBODY*> joined = gravConnectedBodies(main);
    std::vector<physBODY*> group;
    bool manipulable = true;
    for (int32_t i = 0; i < joined.Count(); ++i) {
        if ((joined[i]->GetFlags() & (physBODY_FIXED | physBODY_KEYFRAMED)) != 0) {
            manipulable = false;
            continue;
        }
        group.push_back(joined[i]);
    }
    if (group.empty())
        return nullptr;
    // The main body may itself have been dropped as fixed or keyframed. Null then makes the
    // constructor take the first body of the group.
    physBODY* groupMain = std::find(group.begin(), group.end(), main) != group.end() ? main : nullptr;
    // The category is null when the property's category is of another type. The handler map is
    // passed by address and not copied, so it must live as long as the body uses it.
    return new gravBODY_RB(dynamic_cast<droPHYS_CATEGORY*>(property.GetCategory()), &property.GetHandlerMap(), group,
                           groupMain, manipulable);
}
