// The gravity-link weapon's manipulator: grab, hold on the aim line, drop,
// push, throw, the wall ray and the fake ray.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_follow.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_object_reports.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/prop_fireable.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/physkit/phys_system.h"
#include "game/fx/dro_sfx_ray.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/services/wpn_gravlink_globals.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// The instance flag a held object's instance carries while held.
constexpr uint32_t kHeldInstanceFlag = 0x4000;
// manipFlags: this weapon set kHeldInstanceFlag.
constexpr uint8_t kSetInstanceFlag = 0x1;
// The user's health states in which a push becomes a drop.
constexpr uint32_t kNoPushHealthStates = 0x2 | 0x4;

// Rows 0 to 2 of a matrix are its axes and row 3 its position.
m3dV Row(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// Leaves the fourth column alone, so a matrix built row by row must start from SetIdentity.
void SetRow(m3dMATR& m, int row, const m3dV& v)
{
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
}

// Null for an invalid target, a missing or dead entity, or one without the property, so callers
// need a single null check.
propGRAVITY* GravityOf(const entHIT_INFO& target)
{
    entENTITY* entity = target.IsValid() ? target.GetEntity() : nullptr;
    return entity && !target.IsEntityDead() ? droFindGravityProperty(entity) : nullptr;
}

bool IsLive(const entHIT_INFO& target) { return target.IsValid() && target.GetEntity() && !target.IsEntityDead(); }

// The node a ray aims at: the node itself when it carries geometry, else
// the first node with geometry among its children, then among theirs,
// level by level down the first children; the node when none has any.
m3dOBJECT* GvlRayGeometryNode(m3dOBJECT* node)
{
    if (!node || node->geom)
        return node;
    // Only the first child of each level is descended: geometry below a later sibling is not
    // found.
    for (m3dOBJECT* level = node->firstChild; level; level = level->firstChild)
        for (m3dOBJECT* sibling = level; sibling; sibling = level->parent->NextChild(sibling))
            if (sibling->geom)
                return sibling;
    return node;
}

using NOTIFY = void (*)(void*, void*);

}   // namespace

// Caps the distance at the standard one, then raises it to the least one, so the least wins if the
// two conflict. AI values count only when above zero. The coefficient comes last and can carry the
// result past both limits: with standard 4, least 2 and coefficient 1.5, a distance of 10 gives 6
// and a distance of 1 gives 3.
float gvlHoldDistance(float distance, const droPHYS_CATEGORY& category, bool aiUser, float coefficient)
{
    const float standard = aiUser && category.manipulatorDefaultDistAI > 0.0f ? category.manipulatorDefaultDistAI
                                                                              : category.manipulatorDefaultDist;
    const float least =
        aiUser && category.manipulatorMinDistAI > 0.0f ? category.manipulatorMinDistAI : category.manipulatorMinDist;
    return std::max(std::min(distance, standard), least) * coefficient;
}

// Finds the point on the aim line that lies holdDist from the focus, by Pythagoras from the
// focus's nearest point on the line. With the focus 3 off the line and holdDist 5, the point is 4
// along from there. The direction must have unit length, or the projection is wrong.
m3dV gvlHoldPoint(const m3dV& focus, const m3dV& origin, const m3dV& direction, float holdDist)
{
    const m3dV closest = origin + direction * m3dV::Dot(focus - origin, direction);
    const float off = (focus - closest).LengthSq();
    // The absolute value keeps the root real when the focus is further from the line than
    // holdDist.
    const float along = std::sqrt(std::fabs(holdDist * holdDist - off));
    return closest + direction * along;
}

// Dresses a wall edge as a collision hit, so that a wall can be stored as a manipulation target
// like any other hit. Missing parts fall back separately: no edge gives the zero point, no record
// gives object index -1, and no owner gives a null instance.
cdtRESULT gvlWallTargetResult(const hoEDGE_HIDEOUT& wall)
{
    const hoEDGE* edge = wall.position.GetEdge();
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    entENTITY* owner = record && record->hasOwner ? record->OwnerEntity() : nullptr;
    m3dV point{0.0f, 0.0f, 0.0f};
    if (edge)
        edge->PointAt(point, wall.position.GetDistance());
    cdtRESULT result;
    result.Clear();
    result.Set(owner ? owner->GetInstance() : nullptr, record ? record->objectIndex : -1, 0.0f, point, 0,
               cdtHIT | cdtKIND_OBJECT);
    return result;
}

gravBODY* wpnGRAVLINK::GetHeldObject() const { return m_heldObject.Get(); }

entENTITY* wpnGRAVLINK::GetRayEffect() const { return m_rayEffect.Get(); }

// Null when there is no holder or the holder is not an entity.
entENTITY* wpnGRAVLINK::GetUserEntity() const { return dynamic_cast<entENTITY*>(GetHolder()); }

// Reads the category that BeginHold stores and ResetManipulation clears, so it gives 0 outside a
// hold. A push speed of 20 with a coefficient of 0.5 gives 10.
float wpnGRAVLINK::GetPushStrength() const
{
    const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
    return m_heldCategory ? m_heldCategory->pushSpeed * (desc ? desc->pushObjSpeedCoef : 1.0f) : 0.0f;
}

// Empty hands count as droppable, while a held body without a category does not.
bool wpnGRAVLINK::IsCanDropOpject() const
{
    const gravBODY* held = m_heldObject.Get();
    if (!held)
        return true;
    const droPHYS_CATEGORY* category = held->GetCategory();
    return category && category->isDropable;
}

bool wpnGRAVLINK::Init()
{
    if (!wpnWEAPON::Init())
        return false;
    // The lambdas capture nothing, so they convert to plain function pointers; the weapon reaches
    // them as the self pointer given to Subscribe. That pointer must be a wpnGRAVLINK, since each
    // handler casts it back unchecked.
    const struct {
        const char* name;
        NOTIFY handler;
    } handlers[] = {
        {"gvl_manipulator_start", [](void* self, void*) { static_cast<wpnGRAVLINK*>(self)->Grab(); }},
        {"gvl_manipulator_update",
         [](void* self, void*) { static_cast<wpnGRAVLINK*>(self)->Hold(gsFRAME_STATE::GetFrameTime()); }},
        {"gvl_manipulator_drop", [](void* self, void*) { static_cast<wpnGRAVLINK*>(self)->Drop(); }},
        {"gvl_push", [](void* self, void*) { static_cast<wpnGRAVLINK*>(self)->Push(); }},
        {"gvl_wln", [](void* self, void*) { static_cast<wpnGRAVLINK*>(self)->WallGrab(); }},
    };
    for (const auto& entry : handlers)
        Subscribe(dsSTRID(entry.name), entry.handler, this);
    return true;
}

void wpnGRAVLINK::Term()
{
    // The end of the link releases the held body (propGRAVITY::DisconnectManipulatorLink).
    ResetManipulation();
    wpnWEAPON::Term();
}

// Decides which machine steers the held body and sends the stop messages. In a session a holder
// without a sync identity counts as not controlled here.
bool wpnGRAVLINK::ControlsUser() const
{
    // Outside a session this machine drives every character.
    if (!mpENTITY_MAP::Get().IsSessionRunning())
        return true;
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(GetHolder());
    return identity && identity->IsHostedHere();
}

// Needs the body and the target still in place, so callers report before ResetManipulation clears
// them. A line too long for the buffer is cut short by snprintf.
void wpnGRAVLINK::ReportHold(const char* verb) const
{
    const gravBODY* held = m_heldObject.Get();
    const entENTITY* target = IsLive(m_manipTarget) ? m_manipTarget.GetEntity() : nullptr;
    if (!held || !target)
        return;
    const iaIACTOR* user = GetHolder();
    m3dV at;
    held->GetPosition(at);
    char line[256];
    std::snprintf(line, sizeof(line), "gravlink: %s %s %s at (%.2f, %.2f, %.2f)\n", user ? user->GetName().CStr() : "?",
                  verb, target->GetName().CStr(), double(at.x), double(at.y), double(at.z));
    osDebugPrint(line);
}

// While this holds, Drop and Push return at once and the object stays held. ResetManipulation does
// not ask, so Term still releases it.
bool wpnGRAVLINK::IsSuspended() const
{
    const physSYSTEM* physics = physGetSystem();
    if (physics && (physics->GetFlags() & droPHYS_FLAG_KEEP_HELD) != 0)
        return true;
    const iaIACTOR* owner = GetOwner();
    const iaIACTOR* user = GetHolder();
    return (owner && (owner->GetFlags() & iaFLAG_TERM_QUEUED)) || (user && (user->GetFlags() & iaFLAG_TERM_QUEUED));
}

// Picks the body that belongs to the node that was hit, as one entity may have several. Without a
// gravity property the old m_heldObject stays, which is why Grab clears it first.
void wpnGRAVLINK::AttachHeldObject()
{
    propGRAVITY* gravity = IsLive(m_manipTarget) ? GravityOf(m_manipTarget) : nullptr;
    if (gravity)
        m_heldObject.Set(gravity->GetBodyFor(m_manipTarget.GetObject()));
}

void wpnGRAVLINK::Grab()
{
    m_manipTarget.Clear();
    m_heldObject.Set(nullptr);
    // Whoever handles the event points this at its target; if it stays null, nothing is grabbed.
    entHIT_INFO* answer = nullptr;
    Notify(gvlRequestTargetEventId(), &answer);
    if (answer) {
        m_manipTarget = *answer;
        AttachHeldObject();
    }
    if (!m_heldObject.Get())
        return;
    gvlMANIP_START_DATA start;
    start.target = m_manipTarget;
    // Prepared on the copy, so m_manipTarget stays usable for the local hold that begins below.
    start.target.PrepareSend();
    const entHIT_INFO& own = GetTarget();
    if (IsLive(own))
        start.aimPoint = *own.GetPoint();
    wpnGravlinkSendStart(*this, start);
    BeginHold();
}

// Shared by a local Grab and a start from the network. Both must have set m_manipTarget and
// m_heldObject before; without a body it does nothing.
void wpnGRAVLINK::BeginHold()
{
    gravBODY* held = m_heldObject.Get();
    if (!held)
        return;
    objINSTANCE* instance = IsLive(m_manipTarget) ? m_manipTarget.GetInstance() : nullptr;
    // The flag is taken only if nobody has set it yet, and m_manipFlags remembers that.
    // ResetManipulation then clears only a flag this weapon set, not one that was there before.
    if (instance && !(instance->GetFlags() & kHeldInstanceFlag)) {
        instance->SetFlagsOn(kHeldInstanceFlag);
        m_manipFlags |= kSetInstanceFlag;
    }
    if (propGRAVITY* gravity = GravityOf(m_manipTarget))
        gravity->ConnectManipulator(GetHolder(), held);
    m_heldCategory = dsREF_PTR<droPHYS_CATEGORY>(held->GetCategory());
    ReportHold("holds");
    m3dV focus;
    m3dV direction;
    GetFocus(0, focus, direction);
    const float distance = (*m_manipTarget.GetPoint() - focus).Length();
    const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
    const float coefficient = desc ? desc->manipulatorObjDistCoef : 1.0f;
    // The category supplies the limits, so without one the distance at the moment of the grab is
    // kept, merely scaled.
    if (m_heldCategory)
        m_holdDist = gvlHoldDistance(distance, *m_heldCategory, aiIsBrain(GetHolder()), coefficient);
    else
        m_holdDist = distance * coefficient;
    // CreateRay returns the aimed node even when no ray entity is made, so CorrectRay still gets
    // its node.
    CorrectRay(CreateRay(desc ? desc->sfxRay : dsSTRING()));
}

// Returns the node the ray aims at, or null if neither the target nor the held body's main
// instance gives one. An empty class name makes no ray but still returns the node.
m3dOBJECT* wpnGRAVLINK::CreateRay(const dsSTRING& className)
{
    m3dOBJECT* node = IsLive(m_manipTarget) ? m_manipTarget.GetObject() : nullptr;
    if (!node)
        if (gravBODY* held = m_heldObject.Get())
            if (objINSTANCE* instance = held->GetMainInstance())
                node = instance->GetRootObject();
    if (!node)
        return nullptr;
    node = GvlRayGeometryNode(node);
    if (className.IsEmpty())
        return node;
    entINST_PARAMS params;
    m3dV focus;
    m3dV direction;
    GetFocus(0, focus, direction);
    params.matrix.SetIdentity();
    const m3dV z = Row(m_aimMatrix, 2);
    m3dV up{0.0f, 1.0f, 0.0f};
    // Builds an upright frame around the aim direction. For z = (0, 0, 1) this gives x = (1, 0, 0)
    // and then y = (0, 1, 0).
    m3dV x = m3dV::Cross(up, z);
    // Aiming straight up or down makes the cross product vanish; a fixed x axis avoids dividing by
    // a zero length below.
    if (x.LengthSq() < 1e-12f)
        x = {1.0f, 0.0f, 0.0f};
    x = x * (1.0f / x.Length());
    SetRow(params.matrix, 0, x);
    SetRow(params.matrix, 1, m3dV::Cross(z, x));
    SetRow(params.matrix, 2, z);
    SetRow(params.matrix, 3, focus);
    entENTITY* ray = entCreateEntity(objGetScene(), className.CStr(), nullptr, &params, 0);
    if (!ray)
        return node;
    // The ray starts at the focus node of the current attack and moves with it.
    const wpnATTACK* attack = GetAttacks().GetAttack(0);
    m3dOBJECT* locator = nullptr;
    if (attack && !attack->tips.empty())
        locator = attack->tips[size_t(attack->currentTip) % attack->tips.size()].node;
    if (entENTITY* owner = GetOwnerEntity(); owner && owner != ray) {
        entFOLLOW_LINK& follow = ray->GetFollowLink();
        if (follow.GetLinkedEntity() == owner)
            follow.RefreshIfFollowing();
        else
            follow.FollowEntity(owner, locator, true);
        ray->SetUpdatePriority(owner->GetUpdatePriority() + 2);
    }
    // An entity of another class is still kept and later removed as the ray, but gets no target
    // and ignores MoveRayTarget.
    if (auto* effect = dynamic_cast<droSFX_RAY*>(ray))
        effect->SetTarget(this, m_manipTarget, node);
    // The former ray goes only once its successor exists: a failed creation returns earlier and
    // leaves it in place.
    if (entENTITY* old = m_rayEffect.Get(); old && old != ray)
        iaMANAGER::Get().RemoveObject(old, GetOwner());
    m_rayEffect.Set(ray);
    return node;
}

void wpnGRAVLINK::MoveRayTarget(const m3dV& offset)
{
    if (auto* effect = dynamic_cast<droSFX_RAY*>(m_rayEffect.Get()))
        effect->MoveTip(offset);
}

// Takes the position from the focus but the direction from the aim matrix, as Hold does; the
// focus's own direction is dropped.
void wpnGRAVLINK::GetRayStart(m3dV& start, m3dV& direction) const
{
    m3dV focusDirection;
    GetFocus(0, start, focusDirection);
    direction = Row(m_aimMatrix, 2);
}

// Prepares what Hold uses each frame: the slide of the ray's end and the rotation the object keeps
// relative to the aim.
void wpnGRAVLINK::CorrectRay(m3dOBJECT* node)
{
    m_holdRotation.SetIdentity();
    objINSTANCE* instance = IsLive(m_manipTarget) ? m_manipTarget.GetInstance() : nullptr;
    m3dMATR world;
    if (node && node->GetWorldMatrix(instance, &world)) {
        m3dMATR inverse;
        if (world.Invert(inverse)) {
            m3dV centre = Row(world, 3);
            m3dV hit = *m_manipTarget.GetPoint();
            // Both points go into the node's own space, so the offset stays right while the object
            // moves and turns.
            inverse.TransformPoint(centre);
            inverse.TransformPoint(hit);
            m_rayOffset = centre - hit;
            float extent = 0.0f;
            if (instance) {
                const m3dOBOX box = instance->GetOBox();
                extent = m3dV{box.size[0], box.size[1], box.size[2]}.Length();
            }
            // Picks how long the slide lasts, in seconds, and turns the offset into a speed. With
            // an extent of 4, an offset of length 3 is over half, so it takes 0.1 s at speed 30;
            // one of length 1 takes a full second at speed 1. Without an instance the extent is 0,
            // so any real offset takes the short time.
            const float t = m_rayOffset.Length() > 0.5f * extent ? 0.1f : 1.0f;
            m_rayOffset = m_rayOffset * (1.0f / t);
            m_rayOffsetTime = t;
        }
    }
    entENTITY* entity = IsLive(m_manipTarget) ? m_manipTarget.GetEntity() : nullptr;
    propGRAVITY* gravity = GravityOf(m_manipTarget);
    if (entity && gravity && (entity->GetFlags() & entFLAG_GRAVITY_OBJECT)) {
        m3dMATR rotated;
        // The product goes through a temporary because m_holdRotation is both an operand and the
        // destination.
        m3dMATR::Mul(m_holdRotation, gravity->GetRotTriggerMatrix(), rotated);
        m_holdRotation = rotated;
    }
}

// Runs per frame. The ray's slide is played on every machine that has the ray, while the part
// after the ControlsUser check steers the body and runs only where the user is controlled.
void wpnGRAVLINK::Hold(float dt)
{
    if (!IsLive(m_manipTarget))
        return;
    if (m_rayEffect.Get() && m_rayOffsetTime > 0.0f) {
        // The ray's end slides from the grab point towards the node's centre.
        const float step = std::min(dt, m_rayOffsetTime);
        // The last step is cut to the time left, so the steps add up to the whole offset. With 0.1
        // s left and frames of 0.03 s they are 0.03, 0.03, 0.03 and 0.01; the -1 then ends the
        // slide.
        m_rayOffsetTime = dt > m_rayOffsetTime ? -1.0f : m_rayOffsetTime - dt;
        MoveRayTarget(m_rayOffset * step);
    }
    if (!ControlsUser())
        return;
    gravBODY* held = m_heldObject.Get();
    if (!held)
        return;
    m3dV focus;
    m3dV unused;
    GetFocus(0, focus, unused);
    const m3dV direction = Row(m_aimMatrix, 2);
    const m3dV point = gvlHoldPoint(focus, Row(m_aimMatrix, 3), direction, m_holdDist);
    m3dMATR frame;
    frame.SetIdentity();
    // The frame looks back along the aim, so the object's z axis points towards the user, and x
    // follows from y and z to keep the axes consistent.
    const m3dV z = direction * -1.0f;
    const m3dV y = Row(m_aimMatrix, 1);
    SetRow(frame, 0, m3dV::Cross(y, z));
    SetRow(frame, 1, y);
    SetRow(frame, 2, z);
    m3dV position = point;
    if (m_heldCategory) {
        const m3dV& offset = m_heldCategory->manipulatorObjOffset;
        // The offset is measured along the frame's axes: a z offset of 0.5 brings the object half
        // a unit back towards the user.
        position = position + Row(frame, 0) * offset.x + y * offset.y + z * offset.z;
    }
    SetRow(frame, 3, position);
    m3dMATR target;
    // The kept rotation is applied first and the aim frame second, so the object turns with the
    // aim. With an identity rotation the target is the frame itself.
    m3dMATR::Mul(m_holdRotation, frame, target);
    m3dQUAT rotation;
    rotation.SetFromMatrix(target);
    const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
    // This machine steers the body; the body's hold link carries the
    // target to the others.
    held->Hold(Row(target, 3), rotation, desc ? desc->manipulatorObjSpeedCoef : 1.0f);
    // The AI hears where the object is held and how large it is.
    entENTITY* entity = m_manipTarget.GetEntity();
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    // Reports the point on the aim line, before the category's offset is added.
    aiOBJECT_REPORTS::Get().ReportHold(GetHolder(), entity, point, instance ? instance->GetOBox() : m3dOBOX{});
}

void wpnGRAVLINK::Drop()
{
    if (IsSuspended())
        return;
    // Must precede the reset, which clears the body and target that the line names.
    ReportHold("drops");
    // Released here first: the end of the link lets the body go without a push.
    ResetManipulation();
    if (ControlsUser())
        wpnGravlinkSendStop(*this, gvlPUSH_INFO{}, false);
}

// Becomes a Drop when the user's health state forbids pushing or no body is held. Otherwise it
// only prepares the record; the push itself is done in Throw, reached through OnStopMessage.
void wpnGRAVLINK::Push()
{
    if (IsSuspended() || !ControlsUser())
        return;
    const auto* health = dynamic_cast<const propFIREABLE*>(propFindFireable(GetHolder()->GetContainer()));
    if ((health && (health->GetHealthState() & kNoPushHealthStates)) || !m_heldObject.Get()) {
        Drop();
        return;
    }
    gvlPUSH_INFO record;
    // The handler fills in the direction and aim data; the speed is added here. Direction (0, 0,
    // 1) with strength 10 gives velocity (0, 0, 10).
    Notify(gvlRequestPushEventId(), &record);
    record.velocity = record.direction * GetPushStrength();
    // Outside a session no transport brings the push back to this machine:
    // it is carried out here, as its receipt would be.
    if (!mpENTITY_MAP::Get().IsSessionRunning()) {
        OnStopMessage(record);
        return;
    }
    wpnGravlinkSendStop(*this, record, true);
}

// Carries out a push record. The velocity comes from the record and is not worked out again, so a
// receiving machine uses the sender's value.
void wpnGRAVLINK::Throw(const gvlPUSH_INFO& record)
{

    propGRAVITY* gravity = IsLive(m_manipTarget) ? GravityOf(m_manipTarget) : nullptr;
    gravBODY* held = m_heldObject.Get();
    if (held && gravity) {
        ReportHold("pushes");
        m3dMATR aim = m_aimMatrix;
        gravPUSH_RECORD push;
        push.throwAtTarget = record.aimAssisted;
        push.target = record.target;
        aiOBJECT_REPORTS::Get().ReportThrow(GetHolder(), m_manipTarget.GetEntity(), record.velocity, record.target,
                                            record.aimAssisted);
        gravity->PushByUse(GetHolder());
        held->Push(record.velocity, push, aim);
    }
    // Comes after the push, since it clears the body and target used above. It also runs when
    // nothing could be thrown, so the hold ends either way.
    ResetManipulation();
}

// Only draws a ray to a wall: no body is attached and BeginHold is not called, so no flag, link or
// hold distance is set. Without a valid wall the target stays cleared.
void wpnGRAVLINK::WallGrab()
{
    m_manipTarget.Clear();
    hoEDGE_HIDEOUT* wall = nullptr;
    Notify(gvlRequestWallTargetEventId(), &wall);
    if (wall && wall->IsValid())
        m_manipTarget.SetFromResult(gvlWallTargetResult(*wall));
    const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
    CreateRay(desc ? desc->sfxRayWall : dsSTRING());
}

void wpnGRAVLINK::StartFromNetwork(const gvlMANIP_START_DATA& start)
{
    m_manipTarget = start.target;
    // Counterpart of PrepareSend in Grab. It must come before AttachHeldObject, which needs the
    // target's entity and node.
    m_manipTarget.Resolve();
    SetTargetPoint(start.aimPoint);
    AttachHeldObject();
    BeginHold();
    // The start arrives late: the ray's end goes where its slide ends, at
    // once, and slides no further.
    if (m_rayEffect.Get() && m_rayOffsetTime > 0.0f) {
        // m_rayOffset is a speed by now, so multiplying by the whole time gives the full offset:
        // 30 for 0.1 s moves the end by 3.
        MoveRayTarget(m_rayOffset * m_rayOffsetTime);
        m_rayOffsetTime = -1.0f;
    }
}

// The two ways differ when suspended: Drop then returns without releasing, while Throw does not
// ask.
void wpnGRAVLINK::OnStopMessage(const gvlPUSH_INFO& record)
{
    if (record.IsDrop())
        Drop();
    else
        Throw(record);
}

// Ends a hold from any state; a second call finds nothing left to undo. The flag and the link are
// undone through the target and the body, so those references are cleared last.
void wpnGRAVLINK::ResetManipulation()
{
    if (entENTITY* ray = m_rayEffect.Get())
        iaMANAGER::Get().RemoveObject(ray, GetOwner());
    objINSTANCE* instance = IsLive(m_manipTarget) ? m_manipTarget.GetInstance() : nullptr;
    if (instance && (m_manipFlags & kSetInstanceFlag)) {
        instance->SetFlagsOff(kHeldInstanceFlag);
        m_manipFlags &= uint8_t(~kSetInstanceFlag);
    }
    if (propGRAVITY* gravity = GravityOf(m_manipTarget))
        if (gravBODY* held = m_heldObject.Get())
            gravity->DisconnectManipulatorLink(held);
    m_rayEffect.Set(nullptr);
    m_manipTarget.Clear();
    m_heldObject.Set(nullptr);
    m_heldCategory = dsREF_PTR<droPHYS_CATEGORY>();
}

// Shows the ray on an actor without holding it: no body, instance flag or manipulator link is
// involved. A named node that is missing or has no world matrix returns before the current target
// is touched. Without a name the ray aims at the centre of the actor's box and its root node.
void wpnGRAVLINK::StartFakeManipulator(entENTITY* actor, const char* nodeName)
{
    objINSTANCE* instance = actor ? actor->GetInstance() : nullptr;
    if (!instance)
        return;
    m3dOBJECT* node = nullptr;
    m3dV point{0.0f, 0.0f, 0.0f};
    if (nodeName && *nodeName) {
        node = instance->FindObject(nodeName);
        m3dMATR world;
        if (!node || !node->GetWorldMatrix(instance, &world))
            return;
        point = Row(world, 3);
    } else {
        instance->GetOBox().GetCenter(point);
        node = instance->GetRootObject();
    }
    m_manipTarget.Set(point, instance, node);
    const wpnGRAVLINK_DESC* desc = GetGravlinkDesc();
    CreateRay(desc ? desc->sfxRay : dsSTRING());
}

// Pairs with StartFakeManipulator only. It clears neither the instance flag nor the manipulator
// link, so a real hold must end through ResetManipulation.
void wpnGRAVLINK::StopFakeManipulator()
{
    if (entENTITY* ray = m_rayEffect.Get())
        iaMANAGER::Get().RemoveObject(ray, GetOwner());
    m_rayEffect.Set(nullptr);
    m_manipTarget.Clear();
    m_heldObject.Set(nullptr);
}

// Moves the hold to another body when the object's set of bodies is replaced; data is the new
// list. The first body that accepts the aimed node wins and is grabbed at once. If none accepts
// it, or nothing was held, the weapon's state stays as it is.
void wpnGRAVLINK::OnResetManipObject(void* self, void* data)
{
    auto* weapon = static_cast<wpnGRAVLINK*>(self);
    const auto* bodies = static_cast<const std::vector<propGRAVITY_BODY>*>(data);
    if (!bodies || !weapon->m_heldObject.Get())
        return;
    // The node the ray aims at (none once its entity died); without a ray
    // the held target's.
    const m3dOBJECT* node = nullptr;
    if (const auto* ray = dynamic_cast<const droSFX_RAY*>(weapon->m_rayEffect.Get()))
        node = ray->GetTargetNode();
    else if (IsLive(weapon->m_manipTarget))
        node = weapon->m_manipTarget.GetObject();
    for (const propGRAVITY_BODY& entry : *bodies)
        if (entry.body && entry.body->Accepts(node)) {
            weapon->m_heldObject.Set(entry.body.Get());
            entry.body->Grab();
            return;
        }
}
