/*
 * Carries out gravity actions on characters, branching on whether GetActiveRagdoll returns a
 * ragdoll. With one, the common layer works on its bones; without one, it reads the owner's
 * instance and keeps a timed action as a velocity that Update grows. AttachRagdoll is what puts a
 * ragdoll into the shared weak reference, so Update runs it before anything else and an AI push
 * runs it again in mid-frame. The AI, player and remote bodies override the velocity and impulse
 * setters to send state-machine events, and the common code reaches those overrides through
 * virtual calls. The last position, the saved damping and the source before a lookup link one call
 * to the next.
 */
#include "game/gravity/grav_body_char.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_cmd_ragdoll.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system.h"
#include "engine/player/plr_camera.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/dro_prop_gravity_mp.h"
#include "game/gravity/grav_body_actions.h"

namespace {

// The thrown bits a push leaves on the character's instance.
constexpr uint32_t kCharPushedInstanceBits = 0x4800;
// Mass and speed of a character without an active ragdoll.
constexpr float kCharWalkingMass = 100.0f;
// Compared with a squared length, so it stands for a speed of 10 (10 * 10 = 100) without a square
// root.
constexpr float kCharHeldSpeedSq = 100.0f;
// Added to the time step in GetLinearVelocity, so that a step of zero doesn't divide by zero.
constexpr float kCharVelocityEpsilon = 1e-6f;
// The friction torque of a ragdoll's joints in zero gravity and elsewhere
// (a new ragdoll's own).
constexpr float kCharZeroGravityJointFriction = 0.5f;
constexpr float kCharJointFriction = 2.0f;

// Row 3 of the matrix holds the translation; Hold writes its target into the same row.
m3dV CharTranslation(const m3dMATR& m) { return m3dV{m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The owner's state-machine property; null for none.
propFSM* CharFindFsm(const propGRAVITY& property) { return bsmFindFsm(property.GetOwner()); }

// Calls fn with the index and the link of every bone of the ragdoll (both
// halves) that has a link, under the physics lock.
template <typename FN>
void CharForEachBoneLink(physRAGDOLL_BASE* ragdoll, FN fn)
{
    // The cast of a null pointer is null, so callers may pass GetActiveRagdoll() unchecked: with
    // no ragdoll, or one of another class, fn isn't called at all.
    auto* bones = dynamic_cast<physRAGDOLL*>(ragdoll);
    if (!bones)
        return;
    // Held for the whole loop, so every bone changes between the same two physics steps and fn
    // runs with the lock taken. This also meets the lock rule of the goal functions.
    physCRITICAL_GUARD guard;
    for (int32_t bone = 0; bone < bones->GetBoneCount(); ++bone)
        if (physBODY_LINK* link = bones->GetBoneLink(bone))
            fn(bone, *link);
}

entENTITY* CharOwnerEntity(const propGRAVITY& property)
{
    auto* entity = dynamic_cast<entENTITY*>(property.GetOwner());
    return entity && entity->GetInstance() ? entity : nullptr;
}

droPHYS_CATEGORY* CharCategory(propGRAVITY& property)
{
    return dynamic_cast<droPHYS_CATEGORY*>(property.GetCategory());
}

}   // namespace

// --- the state-machine link ---------------------------------------------------------------

gravFSM_LINK::gravFSM_LINK(propFSM* fsm) { m_fsm.Set(fsm); }

propFSM* gravFSM_LINK::Get() const { return m_fsm.Get(); }

// Goes to the machine itself through SendEvent, whereas Notify below only tells the listeners of
// the property. The weak reference is read on each call, so a property that died drops the event.
void gravFSM_LINK::Fire(gravEVENT event, void* record) const
{
    if (propFSM* fsm = m_fsm.Get())
        fsm->SendEvent(gravGetEventId(event), record);
}

void gravFSM_LINK::Notify(gravEVENT event, void* record) const
{
    if (propFSM* fsm = m_fsm.Get())
        fsm->Notify(gravGetEventId(event), record);
}

void gravFSM_LINK::FireVector(gravEVENT event, const m3dV& v) const
{
    // The record parameter is a non-const pointer, so the receiver gets a local copy and can't
    // change the caller's vector. The copy ends with this call; its address must not be kept.
    m3dV copy = v;
    Fire(event, &copy);
}

bool gravFSM_LINK::FireOverMass(gravEVENT event, const m3dV& v, float mass) const
{
    // Refuses before dividing, which covers zero and negative masses too. An impulse of 500 on a
    // mass of 100 is sent as a speed of 5.
    if (mass < gravZERO_EPSILON)
        return false;
    FireVector(event, v * (1.0f / mass));
    // True says that the mass was large enough, not that a machine received the event: without a
    // property it is still true.
    return true;
}

// --- gravBODY_CHAR ------------------------------------------------------------------------

gravBODY_CHAR::gravBODY_CHAR(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner)
    : gravBODY_PHYS(category, gravity ? &gravity->GetHandlerMap() : nullptr)
{
    m_gravity.Set(gravity);
    // Must come before StoreLastPosition, which finds the instance through this reference;
    // otherwise the last position would be the origin and the first velocity a jump from there.
    m_owner.Set(owner);
    StoreLastPosition();
    SetHoldLink(std::make_unique<gravSYNC_ENTRY>(this, mpFindSyncableEntity(owner), gravity));
}

gravBODY_CHAR::~gravBODY_CHAR() = default;

propGRAVITY* gravBODY_CHAR::GetGravity() const { return m_gravity.Get(); }

objINSTANCE* gravBODY_CHAR::GetInstance() const
{
    const entENTITY* owner = m_owner.Get();
    return owner ? owner->GetInstance() : nullptr;
}

// Asks again on every call, because an attached ragdoll can go inactive between two Updates. The
// reference itself stays set until AttachRagdoll drops it.
physRAGDOLL_BASE* gravBODY_CHAR::GetActiveRagdoll() const
{
    physRAGDOLL_BASE* ragdoll = m_ragdoll.Get();
    return ragdoll && ragdoll->IsActive() ? ragdoll : nullptr;
}

void gravBODY_CHAR::StoreLastPosition() { GetPosition(m_lastPosition); }

void gravBODY_CHAR::Update(float dt)
{
    AttachRagdoll();
    // With a duration of 0.5, a rate of (0, 4, 0) and steps of 0.25, the first Update sets an
    // upward velocity of 1, the second 2, and the third only switches the action off. No zero
    // velocity is sent at the end.
    if (m_emulatedTime > 0.0f) {
        m_emulatedTime -= dt;
        m_emulatedVelocity += m_emulatedRate * dt;
        // A virtual call: gravBODY_AI turns it into a state-machine event, while the version of
        // this class writes to the bones of an active ragdoll only.
        SetLinearVelocity(m_emulatedVelocity);
    } else if (m_emulatedTime != gravNO_CHANGE) {
        m_emulatedTime = gravNO_CHANGE;
    }
    gravBODY_PHYS::Update(dt);
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll()) {
        const uint16_t flags = GetFlags();
        // Three cases: use-pushed sets the marker, neither pushed nor held clears it, and held
        // without a use push leaves it as Grab or ReleaseHold set it.
        if ((flags & gravBODY_PUSHED_BY_USE) != 0)
            ragdoll->SetHeldMarker(true);
        else if ((flags & gravBODY_HELD) == 0)
            ragdoll->SetHeldMarker(false);
        ragdoll->AdvanceCollisionWindow(dt);
    }
    // Last, so that until the next Update GetLinearVelocity measures the move made after this
    // point.
    StoreLastPosition();
}

void gravBODY_CHAR::GetPosition(m3dV& out) const
{
    // Stays the result when there is neither an active ragdoll nor an instance.
    out = {0.0f, 0.0f, 0.0f};
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll()) {
        m3dMATR root;
        root.SetIdentity();
        ragdoll->GetBoneTransform(0, root);
        out = CharTranslation(root);
        return;
    }
    if (objINSTANCE* instance = GetInstance())
        instance->GetPos(out);
}

float gravBODY_CHAR::GetMass() const
{
    const physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    return ragdoll ? ragdoll->GetTotalMass() : kCharWalkingMass;
}

void gravBODY_CHAR::GetLinearVelocity(m3dV& out) const
{
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll()) {
        out = {0.0f, 0.0f, 0.0f};
        ragdoll->GetBoneLinearVelocity(0, out);
        return;
    }
    m3dV position;
    GetPosition(position);
    // A move of 0.5 with a last step of 0.1 gives a speed of about 5. With a step of zero the move
    // is multiplied by a million, so a large value here needn't mean real motion.
    out = (position - m_lastPosition) * (1.0f / (GetLastDt() + kCharVelocityEpsilon));
}

void gravBODY_CHAR::GetBounds(m3dOBOX& out) const
{
    if (objINSTANCE* instance = GetInstance())
        out = instance->GetOBox();
    else
        gravBODY_PHYS::GetBounds(out);
}

void gravBODY_CHAR::SetGravity(const m3dV& gravity)
{
    gravBODY_PHYS::SetGravity(gravity);
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll())
        ApplyRagdollGravity(ragdoll, gravity);
}

void gravBODY_CHAR::ApplyRagdollGravity(physRAGDOLL_BASE* ragdoll, const m3dV& gravity)
{
    // Splits the gravity in two: a factor on the world's downward pull, and `extra`, whatever that
    // pull doesn't cover. With a factor of 1 and gravity straight down at world strength, extra is
    // zero; with a factor of 0, extra is the whole gravity.
    const float factor = gravWorldGravityFactor(gravity);
    const m3dV extra = gravity - m3dV{0.0f, -1.0f, 0.0f} * (droWorldGravityStrength() * factor);
    const bool hasExtra = extra.LengthSq() >= 1e-12f;
    // Loose joints while weightless, the ragdoll's own stiffness otherwise.
    physCmdRagdollJointFriction(ragdoll,
                                gravity.LengthSq() < 1e-12f ? kCharZeroGravityJointFriction : kCharJointFriction);
    CharForEachBoneLink(ragdoll, [&](int32_t bone, physBODY_LINK& link) {
        // Cleared even when nothing is pushed afterwards, so that the force of an earlier gravity
        // neither remains nor adds up over repeated calls.
        link.Forces().Clear();
        if (hasExtra)
            link.Forces().Push(extra * ragdoll->GetBoneMass(bone));
    });
    physCmdRagdollGravityFactor(ragdoll, factor);
    if (GetCurrentSource() != droGetDefaultGravitySource())
        physCmdRagdollActivate(ragdoll);
}

// The collision window is opened on the attached ragdoll without asking whether it is active,
// unlike in the other actions. The instance bits are set with or without a ragdoll.
void gravBODY_CHAR::Push(const m3dV& impulse, const gravPUSH_RECORD& record, const m3dMATR& orientation)
{
    (void)record;
    PushWithSpin(impulse, orientation);
    // A thrown ragdoll collides with actors and continuously for a while.
    if (physRAGDOLL_BASE* ragdoll = m_ragdoll.Get())
        ragdoll->StartCollisionWindow();
    if (objINSTANCE* instance = GetInstance())
        instance->SetFlagsOn(kCharPushedInstanceBits);
}

void gravBODY_CHAR::Hold(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    // Tests the flag left by an earlier Hold, before this call can set it below: collision
    // therefore returns on the first Hold after the one that found the target reached.
    if ((GetFlags() & gravBODY_TARGET_REACHED) != 0)
        EnableCollision(true);
    // Otherwise Update would go on setting the growing velocity and work against the steering.
    m_emulatedTime = gravNO_CHANGE;
    SetHoldTarget(position, rotation, strength);
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll()) {
        // The ragdoll steers itself in the next physics step; here whether
        // its root reached the target.
        m3dMATR root;
        root.SetIdentity();
        ragdoll->GetBoneTransform(0, root);
        // Squared distance, so the target counts as reached within 1 unit of the root bone,
        // measured where the bone is now, before this call's steering has any effect.
        if ((CharTranslation(root) - position).LengthSq() < 1.0f)
            SetFlags(gravBODY_TARGET_REACHED);
        m3dMATR target;
        target.SetIdentity();
        rotation.ToMatrix3(target);
        target.m[3][0] = position.x;
        target.m[3][1] = position.y;
        target.m[3][2] = position.z;
        physStepSteer(ragdoll, target, strength);
        return;
    }
    gravBODY_PHYS::Hold(position, rotation, strength);
}

void gravBODY_CHAR::Grab()
{
    gravBODY_PHYS::Grab();
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll())
        ragdoll->SetHeldMarker(true);
}

void gravBODY_CHAR::ReleaseHold()
{
    gravBODY_PHYS::ReleaseHold();
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll())
        ragdoll->SetHeldMarker(false);
}

void gravBODY_CHAR::ApplyImpulse(const m3dV& impulse)
{
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    if (!ragdoll)
        return;
    // The two halves get equal parts whatever their masses: an impulse of 200 gives 100 to the
    // root and 100 to the upper bone. ApplyForce, in contrast, splits by mass.
    const int32_t upper = ragdoll->GetHalfBone(1);
    // A ragdoll of one bone has no second half: its root takes all.
    if (upper < 0) {
        physCmdRagdollImpulse(ragdoll, 0, impulse);
        return;
    }
    physCmdRagdollImpulse(ragdoll, 0, impulse * 0.5f);
    physCmdRagdollImpulse(ragdoll, upper, impulse * 0.5f);
}

void gravBODY_CHAR::ApplyForce(const m3dV& force)
{
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    // A missing ragdoll counts as mass 0, so the one test below covers both that case and the
    // division by the mass.
    const float mass = ragdoll ? ragdoll->GetTotalMass() : 0.0f;
    if (mass < gravZERO_EPSILON)
        return;
    for (int32_t half = 0; half < 2; ++half) {
        const int32_t bone = ragdoll->GetHalfBone(half);
        // With halves of 30 and 50 in a total of 80, a force of 160 becomes 60 and 100, which
        // gives both halves the same acceleration. A half without a bone is skipped and its share
        // isn't moved to the other.
        if (bone >= 0)
            physStepForce(ragdoll, bone, force * (ragdoll->GetHalfMass(half) / mass));
    }
}

void gravBODY_CHAR::EnableCollision(bool enable)
{
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    // The filters are refreshed only when the bit really changed, so Hold may enable collision
    // repeatedly at little cost.
    if (ragdoll && ragdoll->SetTouchesObjects(enable))
        physCmdRagdollUpdateFilters(ragdoll);
}

void gravBODY_CHAR::ResetToNormalGravity()
{
    gravBODY_PHYS::ResetToNormalGravity();
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    if (ragdoll && GetCurrentSource() != droGetDefaultGravitySource())
        physCmdRagdollActivate(ragdoll);
}

void gravBODY_CHAR::SetGravitySource(droGRAVITY_SOURCE* source)
{
    // AttachRagdoll overwrites the current source with the default one before it calls here, so
    // the comparison needs the source saved earlier. From area A through the default back to A,
    // previous and now are both A and nothing is sent. The optional also keeps "no lookup" apart
    // from a saved null source.
    const droGRAVITY_SOURCE* previous = m_lookupFrom ? *m_lookupFrom : GetCurrentSource();
    // Used for one call only; left set, it would make later changes compare against an outdated
    // source.
    m_lookupFrom.reset();
    gravBODY_PHYS::SetGravitySource(source);
    droGRAVITY_SOURCE* now = GetCurrentSource();
    propGRAVITY* gravity = GetGravity();
    if (now != previous && gravity && droIsGravityAuthoritative(*gravity))
        droSendChangeArea(*gravity, this, now);
}

// The null test matters when the body has no instance: two null pointers would otherwise match.
bool gravBODY_CHAR::Accepts(const void* object) const { return object && object == GetInstance(); }

objINSTANCE* gravBODY_CHAR::GetMainInstance() const { return GetInstance(); }

droGRAVITY_SOURCE* gravBODY_CHAR::FindGravitySource(const domGRAVITY_SYS& domains, bool onDefault)
{
    // Off the default source the base search decides. On it, a single point is looked up, which is
    // the origin when there is no instance.
    if (!onDefault)
        return gravBODY::FindGravitySource(domains, onDefault);
    m3dV at = {0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = GetInstance())
        instance->GetPos(at);
    return domains.FindSourceAtPoint(at);
}

void gravBODY_CHAR::OnMoved(const m3dV& delta, const m3dV& velocity)
{
    FloatAway().start += delta;
    FloatAway().lastVelocity = velocity;
}

void gravBODY_CHAR::AddMainActions(const std::vector<gravACTION>& actions)
{
    // Without an active ragdoll the main actions are dropped; they have no emulated form as
    // AddAction gives.
    CharForEachBoneLink(GetActiveRagdoll(), [&actions](int32_t, physBODY_LINK& link) {
        for (const gravACTION& action : actions)
            gravAddActionGoal(link, action, true);
    });
}

void gravBODY_CHAR::ClearMainActions()
{
    CharForEachBoneLink(GetActiveRagdoll(), [](int32_t, physBODY_LINK& link) { gravClearActionGoals(link, true); });
}

void gravBODY_CHAR::AddAction(const gravACTION& action)
{
    if ((GetFlags() & gravBODY_ZERO_FOUND) != 0)
        return;
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll()) {
        CharForEachBoneLink(ragdoll,
                            [&action](int32_t, physBODY_LINK& link) { gravAddActionGoal(link, action, false); });
        return;
    }
    // Replaces a running emulated action and starts again from rest. Only the duration and the
    // vector are taken over; the action's `value` isn't kept, so the time alone ends the growth.
    m_emulatedTime = action.duration;
    m_emulatedRate = action.vector;
    m_emulatedVelocity = {0.0f, 0.0f, 0.0f};
}

void gravBODY_CHAR::ClearActions()
{
    CharForEachBoneLink(GetActiveRagdoll(), [](int32_t, physBODY_LINK& link) { gravClearActionGoals(link, false); });
    m_emulatedTime = gravNO_CHANGE;
}

void gravBODY_CHAR::SetLinearVelocity(const m3dV& v)
{
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    for (int32_t bone = 0; ragdoll && bone < ragdoll->GetBoneCount(); ++bone)
        physCmdRagdollBoneLinearVelocity(ragdoll, bone, v);
}

void gravBODY_CHAR::SetAngularVelocity(const m3dV& w)
{
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    if (!ragdoll)
        return;
    // The bones are written directly here, hence the lock; SetLinearVelocity issues a command for
    // each bone instead.
    physCRITICAL_GUARD guard;
    for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone)
        ragdoll->SetBoneAngularVelocity(bone, w);
}

// Read from the instance even while a ragdoll is active, unlike the position and the velocity.
void gravBODY_CHAR::GetAngles(m3dV& out) const
{
    out = {0.0f, 0.0f, 0.0f};
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    matrix.GetEulerDeg(out.x, out.y, out.z);
}

void gravBODY_CHAR::SaveOwnDamping(physRAGDOLL_BASE* ragdoll)
{
    // The same ragdoll is saved only once, because after SetDamping its bones hold the applied
    // values, and a second save would take those for its own.
    if (!ragdoll || m_dampingOf.Get() == ragdoll)
        return;
    m_dampingOf.Set(ragdoll);
    m_ownDamping.clear();
    for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone)
        m_ownDamping.push_back({ragdoll->GetBoneLinearDamping(bone), ragdoll->GetBoneAngularDamping(bone)});
}

void gravBODY_CHAR::SetDamping(float linear, float angular)
{
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    if (!ragdoll)
        return;
    // Must precede the writes below, so that the bones' own values are known before they are
    // replaced.
    SaveOwnDamping(ragdoll);
    physCRITICAL_GUARD guard;
    const int32_t count = ragdoll->GetBoneCount();
    for (int32_t bone = 0; bone < count && bone < static_cast<int32_t>(m_ownDamping.size()); ++bone) {
        const BONE_DAMPING& own = m_ownDamping[static_cast<size_t>(bone)];
        // For a bone whose own damping is 0.1, a linear value of 0.8 sets 0.8, a later 0 brings
        // back 0.1, and gravNO_CHANGE leaves the bone as it is. The angular value follows the same
        // rule by itself.
        if (linear > gravNO_CHANGE)
            ragdoll->SetBoneLinearDamping(bone, linear > 0.0f ? linear : own.linear);
        if (angular > gravNO_CHANGE)
            ragdoll->SetBoneAngularDamping(bone, angular > 0.0f ? angular : own.angular);
    }
}

uint8_t& gravBODY_CHAR::GetPumpRequest()
{
    // The reference points into the ragdoll or into the body, depending on the moment, so fetch it
    // anew rather than keep it across an Update.
    if (physRAGDOLL_BASE* ragdoll = GetActiveRagdoll())
        return ragdoll->GetPumpRequest();
    return gravBODY_PHYS::GetPumpRequest();
}

void gravBODY_CHAR::AttachRagdoll()
{
    // Makes repeated calls cheap and harmless to a running ragdoll: the lookup and the damping
    // save below happen only when one is newly attached.
    if (GetActiveRagdoll())
        return;
    // A ragdoll that went inactive is dropped with its bones' action goals,
    // so that no spin or lift starts again at its next activation.
    if (physRAGDOLL_BASE* dropped = m_ragdoll.Get()) {
        CharForEachBoneLink(dropped, [](int32_t, physBODY_LINK& link) {
            gravClearActionGoals(link, true);
            gravClearActionGoals(link, false);
        });
        m_ragdoll.Set(nullptr);
    }
    objINSTANCE* instance = GetInstance();
    physRAGDOLL_BASE* ragdoll = instance ? physGetRagdoll(instance) : nullptr;
    if (!ragdoll || !ragdoll->IsActive())
        return;
    // Set before the gravity calls below, so that GetActiveRagdoll already returns this ragdoll to
    // whatever they reach.
    m_ragdoll.Set(ragdoll);
    SaveOwnDamping(ragdoll);
    if (GetRelaxTimer() == 0.0f && LooksUpItsSource()) {
        // No pump running: the place's source again, looked up from the
        // default one; announced only when it differs from the one before.
        m_lookupFrom = GetCurrentSource();
        // Comes after the old source was stored and before GetGravitySource runs, so that the
        // lookup starts from the default source.
        SetCurrentSource(droGetDefaultGravitySource());
        SetGravitySource(GetGravitySource());
    } else {
        // Reached while the relax timer isn't zero, or for a body that looks up no source. The
        // body's gravity stays unchanged; only the new ragdoll has to receive it.
        ApplyRagdollGravity(ragdoll, GetGravityVector());
    }
}

// --- gravBODY_AI --------------------------------------------------------------------------

gravBODY_AI::gravBODY_AI(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner, propFSM* fsm)
    : gravBODY_CHAR(category, gravity, owner), m_fsm(fsm)
{
    // The property keeps `this` as a bare context pointer, so the destructor has to unsubscribe
    // while the property lives.
    if (fsm)
        fsm->Subscribe(gravGetEventId(gravEV_FSM_INIT), &OnFsmInit, this);
}

gravBODY_AI::~gravBODY_AI()
{
    if (propFSM* fsm = m_fsm.Get())
        fsm->Unsubscribe(this);
}

void gravBODY_AI::OnFsmInit(void* self, void* data)
{
    (void)data;
    auto* body = static_cast<gravBODY_AI*>(self);
    m3dV at = {0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = body->GetInstance())
        instance->GetPos(at);
    const droGRAVITY* manager = droGetGravity();
    const float strength = manager ? manager->GetGravityStrengthAt(at) : droWorldGravityStrength();
    // Compares the absolute value, so a negative strength isn't taken for weightlessness: it goes
    // on to the product below and reverses the direction.
    if (std::fabs(strength) < gravZERO_EPSILON) {
        body->m_fsm.Fire(gravEV_GRAVITY_ZERO, nullptr);
        return;
    }
    gravEVENT_PARAM param;
    param.gravity = (manager ? manager->GetGravityDirAt(at) : m3dV{0.0f, -1.0f, 0.0f}) * strength;
    body->m_fsm.Fire(gravEV_GRAVITY_NORMAL, &param);
}

void gravBODY_AI::Push(const m3dV& impulse, const gravPUSH_RECORD& record, const m3dMATR& orientation)
{
    if (impulse.LengthSq() >= 1e-12f) {
        // The order matters: the start event gives the machine the chance to activate the ragdoll,
        // AttachRagdoll then takes it up, and the common Push finds it attached. A push with
        // almost no impulse skips this but still runs the common Push.
        m_fsm.Fire(gravEV_RAGDOLL_START, nullptr);
        gravEVENT_PARAM param;
        param.gravity = impulse;
        param.push = true;
        m_fsm.Notify(gravEV_PRE_PUSH, &param);
        AttachRagdoll();
    }
    gravBODY_CHAR::Push(impulse, record, orientation);
}

bool gravBODY_AI::Pump(float amount, const m3dV& position, iaIACTOR* pumper)
{
    float magnitude = 0.0f;
    // Asked ahead of the physics layer's Pump because the event for a lowering pump has to go out
    // before the pump runs, and a refused pump must send none.
    if (!Admit(amount, magnitude))
        return false;
    if (amount < 0.0f)
        m_fsm.Fire(gravEV_BODY_APPLIED, nullptr);
    if (!gravBODY_PHYS::Pump(amount, position, pumper))
        return false;
    m_fsm.Notify(gravEV_GRAVLINK_PUMP, nullptr);
    // Read after the pump, so it judges the new gravity: at exactly 1.5 times the world strength
    // nothing is fired, above it the event goes out.
    if (GetGravityMagnitude() > 1.5f * droWorldGravityStrength())
        m_fsm.Fire(gravEV_BODY_APPLIED_HIG, nullptr);
    return true;
}

void gravBODY_AI::Hold(const m3dV& position, const m3dQUAT& rotation, float strength)
{
    gravBODY_CHAR::Hold(position, rotation, strength);
    // An active ragdoll was already steered by the call above; the events below are for a
    // character moved by its machine.
    if (GetActiveRagdoll())
        return;
    m3dMATR pose;
    rotation.ToMatrix3(pose);
    // Row 1 of the rotation is the up axis. Only the 3x3 part that ToMatrix3 fills is read, so the
    // matrix needs no identity first.
    m3dV up = {pose.m[1][0], pose.m[1][1], pose.m[1][2]};
    m_fsm.Fire(gravEV_ORIENT_UP, &up);
    m3dV velocity;
    GetLinearVelocity(velocity);
    if (velocity.LengthSq() > kCharHeldSpeedSq)
        m_fsm.Fire(gravEV_BODY_APPLIED, nullptr);
}

// Doesn't call the common version, so even an active ragdoll gets its impulse by way of the
// machine. Only the mass differs: the ragdoll's total, or 100 without one.
void gravBODY_AI::ApplyImpulse(const m3dV& impulse) { m_fsm.FireOverMass(gravEV_APPLY_SPEED, impulse, GetMass()); }

void gravBODY_AI::ApplyForce(const m3dV& force) { m_fsm.FireOverMass(gravEV_APPLY_ACCEL, force, GetMass()); }

void gravBODY_AI::EnableCollision(bool enable)
{
    gravBODY_CHAR::EnableCollision(enable);
    // The notice takes a pointer to non-const data, so it gets a local that lives just for this
    // call.
    bool on = enable;
    m_fsm.Notify(gravEV_ENABLE_CDT, &on);
    m_fsm.Notify(gravEV_SWITCH_CDT_TO_PHYS, nullptr);
}

void gravBODY_AI::UpdatePump(float dt, bool authoritative)
{
    (void)authoritative;
    // While the body is held the countdown stands still and resumes with the remaining time. A
    // timer of 0.3 with steps of 0.2 falls to 0.1, then to -0.1, which triggers the reset once.
    if ((GetFlags() & gravBODY_HELD) != 0 || GetRelaxTimer() <= 0.0f)
        return;
    SetRelaxTimer(GetRelaxTimer() - dt);
    if (GetRelaxTimer() <= 0.0f)
        ResetToNormalGravity();
}

void gravBODY_AI::ResetToNormalGravity()
{
    gravBODY_CHAR::ResetToNormalGravity();
    if (propGRAVITY* gravity = GetGravity(); gravity && droIsGravityAuthoritative(*gravity))
        droSendRelaxOff(*gravity);
}

void gravBODY_AI::SetLinearVelocity(const m3dV& v) { m_fsm.FireVector(gravEV_SET_SPEED, v); }

void gravBODY_AI::SetAngularVelocity(const m3dV& w) { m_fsm.FireVector(gravEV_APPLY_ANG_SPEED, w); }

// --- gravBODY_PLAYER ----------------------------------------------------------------------

gravBODY_PLAYER::gravBODY_PLAYER(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner, propFSM* fsm)
    : gravBODY_AI(category, gravity, owner, fsm)
{
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    m_camera.Set(dynamic_cast<plrCAMERA*>(propFindPlayerCamera(container)));
    // Without a camera nothing is subscribed, and the destructor's unsubscribe by context then has
    // nothing of this body to remove.
    if (!m_camera.Get() || !gravity)
        return;
    dsPTR_MULTIMAP& handlers = gravity->GetHandlerMap();
    handlers.Subscribe(gravEventKey(gravEV_GRAVITY_NORMAL), &OnGravityForCamera, this);
    handlers.Subscribe(gravEventKey(gravEV_GRAVITY_HIGH), &OnGravityForCamera, this);
}

gravBODY_PLAYER::~gravBODY_PLAYER()
{
    if (propGRAVITY* gravity = GetGravity())
        gravity->GetHandlerMap().UnsubscribeContext(this);
}

plrCAMERA* gravBODY_PLAYER::GetCamera() const { return m_camera.Get(); }

void gravBODY_PLAYER::OnGravityForCamera(void* self, void* data)
{
    if (plrCAMERA* camera = static_cast<gravBODY_PLAYER*>(self)->m_camera.Get())
        camera->OnGravityChange(data);
}

void gravBODY_PLAYER::SetGravitySource(droGRAVITY_SOURCE* source)
{
    gravBODY_AI::SetGravitySource(source);
    if (!source)
        return;
    m3dOBOX box;
    GetBounds(box);
    // Tests the source that was passed in, not the one now current. The velocity goes out as a
    // state-machine event and its speed is the length of the source's direction vector.
    if (!source->Accepts(box))
        SetLinearVelocity(source->direction);
}

// --- gravBODY_NET -------------------------------------------------------------------------

gravBODY_NET::gravBODY_NET(droPHYS_CATEGORY* category, propGRAVITY* gravity, entENTITY* owner, propFSM* fsm)
    : gravBODY_CHAR(category, gravity, owner), m_fsm(fsm)
{
    // Done at construction, before any SetDamping can reach the bones, and whether or not the
    // ragdoll is active. SaveOwnDamping ignores a null one.
    if (objINSTANCE* instance = GetInstance())
        SaveOwnDamping(physGetRagdoll(instance));
}

void gravBODY_NET::Update(float dt)
{
    // This Update replaces the common one without calling it, so the step used by
    // GetLinearVelocity has to be stored here. The emulated action and the collision window aren't
    // advanced on this path.
    SetLastDt(dt);
    AdvancePending(dt);
    AttachRagdoll();
    StoreLastPosition();
    const uint16_t flags = GetFlags();
    physRAGDOLL_BASE* ragdoll = GetActiveRagdoll();
    // The common Update's marker rule in one condition: a body that is held but not use-pushed
    // keeps its marker.
    if (ragdoll && ((flags & gravBODY_PUSHED_BY_USE) != 0 || (flags & gravBODY_HELD) == 0))
        ragdoll->SetHeldMarker((flags & gravBODY_PUSHED_BY_USE) != 0);
    SteerToHoldTarget();
}

void gravBODY_NET::ApplyImpulse(const m3dV& impulse)
{
    // The ragdoll start depends on the speed event: with a mass too small to divide by, neither is
    // sent.
    if (m_fsm.FireOverMass(gravEV_APPLY_SPEED, impulse, GetMass()))
        m_fsm.Fire(gravEV_RAGDOLL_START, nullptr);
}

void gravBODY_NET::EnableCollision(bool enable)
{
    gravBODY_CHAR::EnableCollision(enable);
    bool on = enable;
    m_fsm.Notify(gravEV_ENABLE_CDT, &on);
}

void gravBODY_NET::SetLinearVelocity(const m3dV& v) { m_fsm.FireVector(gravEV_SET_SPEED, v); }

void gravBODY_NET::SetAngularVelocity(const m3dV& w) { m_fsm.FireVector(gravEV_APPLY_ANG_SPEED, w); }

// --- the factories ------------------------------------------------------------------------

gravBODY* droMakeCharacterBody(propGRAVITY& property)
{
    // Null when the owner is no entity or has no instance, and then no body is made. Otherwise the
    // factories return a plain new object that the caller has to own; a missing category or state
    // machine is passed on as null.
    entENTITY* owner = CharOwnerEntity(property);
    return owner ? new gravBODY_CHAR(CharCategory(property), &property, owner) : nullptr;
}

gravBODY* droMakeAiBody(propGRAVITY& property)
{
    entENTITY* owner = CharOwnerEntity(property);
    return owner ? new gravBODY_AI(CharCategory(property), &property, owner, CharFindFsm(property)) : nullptr;
}

gravBODY* droMakeRemotePlayerBody(propGRAVITY& property)
{
    entENTITY* owner = CharOwnerEntity(property);
    return owner ? new gravBODY_NET(CharCategory(property), &property, owner, CharFindFsm(property)) : nullptr;
}

gravBODY* droMakeLocalPlayerBody(propGRAVITY& property)
{
    entENTITY* owner = CharOwnerEntity(property);
    return owner ? new gravBODY_PLAYER(CharCategory(property), &property, owner, CharFindFsm(property)) : nullptr;
}
