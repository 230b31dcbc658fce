/*
 * Turns a turret's yaw and pitch nodes toward a target at a limited rate and lets scripts choose
 * that target. Aim measures the yaw and pitch errors, StepAngles closes part of them within the
 * described ranges, and ApplyAngles writes the angles into the nodes' local matrices on top of the
 * rest poses saved by Init. Update runs the three in that order unless Drive has already done so,
 * and the weapon can ask for an extra Aim through its subscription. The pitch comes from a launch
 * velocity built from the projectile's speed and gravity.
 */
#include "engine/props/tur_turret.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dsp_desc.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

template <bool OWNER_TREE>
turTURRET* TurretTarget(const sslOBJ_REF& self)
{
    return propNativeTarget<turTURRET, OWNER_TREE>(self, propGetKindMask(propKIND_TURRET));
}

template <bool OWNER_TREE>
void SetTargetNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    turTURRET* turret = TurretTarget<OWNER_TREE>(self);
    if (!turret)
        return;
    // A call without an argument passes an empty path, which clears the target and does not bring
    // back the default one.
    const dsSTRING path = count >= 1 && arguments ? arguments[0].AsString() : dsSTRING();
    turret->SetTarget(path.CStr());
}

template <bool OWNER_TREE>
void EndTargetNative(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (turTURRET* turret = TurretTarget<OWNER_TREE>(self))
        turret->EndTarget();
}

template <bool OWNER_TREE>
void SetDefaultTargetNative(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (turTURRET* turret = TurretTarget<OWNER_TREE>(self))
        turret->SetDefaultTarget();
}

template <bool OWNER_TREE>
void SetModeNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    turTURRET* turret = TurretTarget<OWNER_TREE>(self);
    if (!turret || count < 1 || !arguments)
        return;
    const dsSTRING mode = arguments[0].AsString();
    turret->SetMode(mode.CStr());
}

// Whether the turret can aim at the object the path names; false for a
// path that names none.
template <bool OWNER_TREE>
void CanAimNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const turTURRET* turret = TurretTarget<OWNER_TREE>(self);
    bool can = false;
    if (turret && count >= 1 && arguments) {
        const dsSTRING name = arguments[0].AsString();
        gsOBJ_PATH path;
        m3dV point;
        // The order matters: the point is only filled once the path has resolved and given a
        // position.
        can = path.SetByPath(name.CStr()) && path.GetPosition(point) && turret->CanAim(point);
    }
    if (result)
        *result = dsDATA::FromBool(can);
}

void FillTurretNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &SetTargetNative<true>, &SetTargetNative<false>, 0, "SetTarget(name : string = \"\")");
    sslAddNative(list, &EndTargetNative<true>, &EndTargetNative<false>, 0, "EndTarget");
    sslAddNative(list, &SetDefaultTargetNative<true>, &SetDefaultTargetNative<false>, 0, "SetDefaultTarget");
    sslAddNative(list, &SetModeNative<true>, &SetModeNative<false>, 0, "TurretSetMode(mode : string)");
    sslAddNative(list, &CanAimNative<true>, &CanAimNative<false>, 0, "CanAim(name : string) : bool");
    // Listed without native functions: this is an event that PostInit raises on the script object.
    sslAddNative(list, nullptr, nullptr, 0, "OnInitActor()");
}

constinit sslNATIVE_LIST gTurretNatives{&FillTurretNatives};

// A range key: a pair, one element (both ends) or a number (both ends).
void ReadRange(const psSECTION& section, const char* key, float range[2])
{
    psARRAY array;
    // An empty array falls through to the plain number read, and a key that yields neither leaves
    // the range as it was.
    if (section.ReadArray(key, array) && array.Count() > 0) {
        range[0] = array.GetFloat(0, range[0]);
        range[1] = array.Count() > 1 ? array.GetFloat(1, range[1]) : range[0];
        return;
    }
    float value = 0.0f;
    if (section.GetFloat(key, value))
        range[0] = range[1] = value;
}

m3dV Row(const m3dMATR& matrix, int row) { return m3dV{matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

m3dV Normalized(m3dV v)
{
    v.Normalize();
    return v;
}

// The matrix's rotation followed by a turn of `degrees` about the unit
// axis; its position kept.
m3dMATR TurnedAbout(const m3dMATR& matrix, const m3dV& axis, float degrees)
{
    m3dMATR turn;
    turn.SetRotationAround(m3dV{0.0f, 0.0f, 0.0f}, axis, degrees);
    m3dMATR out;
    m3dMATR::Mul(matrix, turn, out);
    // The turn is about the world origin and would swing the position around it, so the original
    // position row is put back.
    for (int i = 0; i < 3; ++i)
        out.m[3][i] = matrix.m[3][i];
    return out;
}

// The wrap of an angle to [-180, 180).
float WrapDegrees(float angle)
{
    // A negative angle is lifted by 360 before the whole turns are removed: -190 becomes 170. A
    // positive one may still be 180 or more and is lowered below: 190 becomes -170.
    float wrapped = angle >= 0.0f ? angle - 360.0f * std::trunc(angle / 360.0f)
                                  : angle + 360.0f - 360.0f * std::trunc((angle + 360.0f) / 360.0f);
    if (wrapped >= 180.0f)
        wrapped -= 360.0f;
    return wrapped;
}

}   // namespace

const dsCLASS_MASK& turTURRET_DESC::GetClassMask() const { return propGetKindMask(propKIND_TURRET); }

sslNATIVE_LIST& turTURRET_DESC::Natives() const { return gTurretNatives; }

void turTURRET_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    section.GetString("nameObjBase", nameObjBase);
    section.GetString("nameObjRotX", nameObjRotX);
    section.GetString("nameObjRotY", nameObjRotY);
    ReadRange(section, "rotAnglesY", rotAnglesY);
    ReadRange(section, "rotAnglesX", rotAnglesX);
    section.GetFloat("speedGainRotX", speedGainRotX);
    section.GetFloat("speedGainRotY", speedGainRotY);
    dsSTRING mode;
    // Only "CURVED" is recognized; another text or an absent key leaves the mode as it was.
    if (section.GetString("fireMode", mode) && mode == "CURVED")
        fireMode = turFIRE_CURVED;
}

float turStepAngle(float angle, float error, float gain, float dt, const float range[2])
{
    const float raw = gain * error * dt;
    // The step never passes the error, so a long frame cannot overshoot: gain 5 and error 10 give
    // a step of 5 at dt 0.1, but 10 rather than 25 at dt 0.5. The bounds swap for a negative error
    // because std::clamp needs the lower one first.
    const float step = error >= 0.0f ? std::clamp(raw, 0.0f, error) : std::clamp(raw, error, 0.0f);
    // The ends may come in either order here. The clamp follows the wrap, so they are compared
    // with an angle in -180 to 180 terms.
    const float low = std::min(range[0], range[1]);
    const float high = std::max(range[0], range[1]);
    return std::clamp(WrapDegrees(angle + step), low, high);
}

bool turLaunchVelocity(const m3dV& origin, const m3dV& target, const m3dV& gravity, float speed, int32_t mode,
                       m3dV& out)
{
    const m3dV d = target - origin;
    const float gg = gravity.LengthSq();
    // Without gravity there is no arc, so only a direct shot has an answer: a straight line at the
    // given speed.
    if (gg == 0.0f) {
        if (mode != turFIRE_DIRECT)
            return false;
        out = Normalized(d) * speed;
        return true;
    }
    const float g = std::sqrt(gg);
    const m3dV u = gravity * (1.0f / g);
    // The length of c is the distance across gravity, and the second cross product gives h, the
    // unit direction of that distance. Together with u it spans the plane of the flight.
    const m3dV c = m3dV::Cross(u, d);
    const m3dV h = Normalized(m3dV::Cross(c, u));
    const float s2 = c.LengthSq();
    const float p = m3dV::Dot(u, d);
    const float b = -(speed * speed + 2.0f * g * p);
    const float disc = b * b - gg * (p * p + s2);
    // Below this there is no usable root, and the caller gets false with out untouched.
    if (disc < 1e-6f)
        return false;
    float x = 0.0f;
    if (mode == turFIRE_DIRECT) {
        // x is the square of the flight time. The direct shot takes the smaller root and the
        // curved one the larger: for a level target 6 away, at speed 10 and gravity 10, these are
        // (100 - 80) / 50 = 0.4 and (100 + 80) / 50 = 3.6. A root near zero is refused because the
        // velocity below divides by it.
        x = (-b - std::sqrt(disc)) / (gg / 2.0f);
        if (x <= 1e-6f)
            return false;
    } else {
        x = (std::sqrt(disc) - b) / (gg / 2.0f);
    }
    const float t = std::sqrt(x);
    out = h * std::sqrt(s2 / x) + u * ((p - 0.5f * g * x) / t);
    return true;
}

turTURRET::turTURRET() : m_node(*this)
{
    // Identity rests let SetDefaultTarget work even when Init finds no instance or description.
    m_pitchRest.SetIdentity();
    m_yawRest.SetIdentity();
}

turTURRET::~turTURRET()
{
    // The subscription made in Init carries this object as its context, so it has to end before
    // the object does.
    if (auto* weapon = dynamic_cast<wpnWEAPON*>(m_weapon.Get()))
        weapon->Unsubscribe(this);
}

objINSTANCE* turTURRET::Instance() const
{
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    return entity ? entity->GetInstance() : nullptr;
}

bool turTURRET::Init()
{
    const bool started = propSYNCABLE::Init();
    const turTURRET_DESC* desc = TurretDesc();
    if (objINSTANCE* instance = Instance(); instance && desc) {
        m3dOBJECT* root = instance->GetRootObject();
        m3dOBJECT* base = desc->nameObjBase.IsEmpty() ? nullptr : m3dOBJECT::FindByName(root, desc->nameObjBase.CStr());
        // Each missing name falls back: the base to the model's root, and the two turning nodes to
        // the base. Pitch and yaw may therefore share one node, which ApplyAngles handles apart.
        m_base = base ? base : root;
        m3dOBJECT* pitch =
            desc->nameObjRotX.IsEmpty() ? nullptr : m3dOBJECT::FindByName(m_base, desc->nameObjRotX.CStr());
        m3dOBJECT* yaw =
            desc->nameObjRotY.IsEmpty() ? nullptr : m3dOBJECT::FindByName(m_base, desc->nameObjRotY.CStr());
        m_pitchNode = pitch ? pitch : m_base;
        m_yawNode = yaw ? yaw : m_base;
        if (m_pitchNode)
            m_pitchRest = m_pitchNode->AllocLocalMatrix();
        if (m_yawNode)
            m_yawRest = m_yawNode->AllocLocalMatrix();
    }
    if (wpnWEAPON* weapon = wpnFindWeapon(GetOwner())) {
        m_weapon.Set(weapon);
        weapon->Subscribe(wpnTargetRequestId(), &turTURRET::OnTargetRequest, this);
    }
    // This comes last because it reads m_base and the rest matrices set above.
    SetDefaultTarget();
    return started;
}

// Aiming at the moment of the request gives the weapon errors and a pitch node matrix that match
// the target now, not those of the last Update.
void turTURRET::OnTargetRequest(void* context, void*) { static_cast<turTURRET*>(context)->Aim(); }

void turTURRET::PostInit()
{
    propSYNCABLE::PostInit();
    if (const sslOBJ_REF object = GetSslObj()) {
        // A script class without the handler gives a negative index and is skipped.
        if (const int index = object.GetClass().FindMember(dsSTRID("OnInitActor")); index >= 0)
            object.HandleEvent(index, 0, nullptr);
    }
}

void turTURRET::OnLevelStart()
{
    propSYNCABLE::OnLevelStart();
    if (auto* weapon = dynamic_cast<wpnWEAPON*>(m_weapon.Get()))
        weapon->SendEvent(dsSTRID("wpn__idle"), nullptr);
}

void turTURRET::Update()
{
    propSYNCABLE::Update();
    const iaIACTOR* owner = GetOwner();
    // A locked owner leaves m_driven as it is, so a Drive made during the lock still holds back
    // the first update after it.
    if (owner && owner->GetLockCount() > 0)
        return;
    // Drive has already stepped the angles; a second step would turn the turret too far for the
    // elapsed time.
    if (!m_driven) {
        Aim();
        StepAngles(gsFRAME_STATE::GetFrameTime());
        ApplyAngles();
    }
    m_driven = false;
}

void turTURRET::SetTarget(const char* path)
{
    // An empty or unresolved path leaves no target at all, and TargetAlive then answers false.
    if (!path || !path[0] || !m_target.SetByPath(path))
        m_target.Reset();
    m_isDefaultTarget = false;
}

void turTURRET::EndTarget()
{
    m_target.Reset();
    SetDefaultTarget();
}

void turTURRET::SetDefaultTarget()
{
    objINSTANCE* instance = Instance();
    m3dMATR baseWorld;
    baseWorld.SetIdentity();
    if (m_base && instance)
        m_base->GetWorldMatrix(instance, &baseWorld);
    m3dMATR yawed;
    m3dMATR aimed;
    m3dMATR::Mul(baseWorld, m_yawRest, yawed);
    m3dMATR::Mul(yawed, m_pitchRest, aimed);
    // The target is a point 100 units along the third axis of the composed rest pose. It is stored
    // as a position, so it stays where it was computed until this is called again.
    m_target.SetPosition(Row(aimed, 3) + Normalized(Row(aimed, 2)) * 100.0f);
    m_isDefaultTarget = true;
}

void turTURRET::SetMode(const char* mode)
{
    if (!mode)
        return;
    // An unknown word keeps the current mode.
    if (std::strcmp(mode, "UNDEF") == 0)
        m_mode = turMODE_UNDEF;
    else if (std::strcmp(mode, "HOST") == 0)
        m_mode = turMODE_HOST;
    else if (std::strcmp(mode, "CLIENT") == 0)
        m_mode = turMODE_CLIENT;
}

bool turTURRET::TargetAlive() const
{
    // Only targets tied to an instance or a node can die; the remaining kinds, such as a plain
    // position, count as alive.
    switch (m_target.GetKind()) {
    case gsOBJ_PATH::KIND_NONE: return false;
    case gsOBJ_PATH::KIND_INSTANCE:
    case gsOBJ_PATH::KIND_INSTANCE_OFFSET: return m_target.IsInstanceAlive();
    case gsOBJ_PATH::KIND_NODE:
    case gsOBJ_PATH::KIND_NODE_OFFSET: return m_target.IsNodeAlive();
    default: return true;
    }
}

void turTURRET::Projectile(float& speed, float& gravity) const
{
    // The default target is aimed at in a straight line, whatever the weapon fires.
    if (m_isDefaultTarget) {
        speed = 100.0f;
        gravity = 0.0f;
        return;
    }
    speed = 0.0f;
    gravity = 0.0f;
    if (const auto* weapon = dynamic_cast<const wpnWEAPON*>(m_weapon.Get())) {
        atkDISPATCH_INFO info;
        if (weapon->GetAttackInfo(0, info)) {
            speed = info.speed;
            gravity = (info.flags & atkDISPATCH_INFO::HAS_ACCELERATION) ? info.acceleration : 0.0f;
        }
        // A positive throw speed takes precedence over the speed in the attack info.
        if (weapon->GetThrowSpeed() > 0.0f)
            speed = weapon->GetThrowSpeed();
    }
    const turTURRET_DESC* desc = TurretDesc();
    // With zero speed and no gravity the launch velocity would be a zero vector without a
    // direction, so a direct turret uses 1.
    if (speed == 0.0f && (!desc || desc->fireMode == turFIRE_DIRECT))
        speed = 1.0f;
}

bool turTURRET::MeasureErrors(const m3dV& point, float& pitchError, float& yawError) const
{
    objINSTANCE* instance = Instance();
    if (!instance || !m_yawNode || !m_pitchNode)
        return false;
    float speed = 0.0f;
    float gravity = 0.0f;
    Projectile(speed, gravity);
    m3dMATR yawWorld;
    m_yawNode->GetWorldMatrix(instance, &yawWorld);
    const m3dV up = Normalized(Row(yawWorld, 1));
    yawError = m3dV::SignedAngleAroundAxisDeg(Row(yawWorld, 2), Normalized(point - Row(yawWorld, 3)), up);
    m3dMATR pitchWorld;
    m_pitchNode->GetWorldMatrix(instance, &pitchWorld);
    // The pitch is measured as if the yaw error were already closed; otherwise a target off to the
    // side would mix yaw into the pitch angle.
    const m3dMATR turned = TurnedAbout(pitchWorld, up, yawError);
    const turTURRET_DESC* desc = TurretDesc();
    m3dV velocity;
    // Gravity is a positive amount pulling down the world's y axis. When no shot solves, the pitch
    // error is zero, so the pitch holds while the yaw can still turn.
    if (turLaunchVelocity(Row(turned, 3), point, m3dV{0.0f, -gravity, 0.0f}, speed,
                          desc ? desc->fireMode : turFIRE_DIRECT, velocity))
        pitchError = m3dV::SignedAngleAroundAxisDeg(Normalized(Row(turned, 2)), Normalized(velocity),
                                                    Normalized(Row(turned, 0)));
    else
        pitchError = 0.0f;
    return true;
}

void turTURRET::Aim()
{
    if (!TargetAlive())
        return;
    objINSTANCE* instance = Instance();
    if (!instance)
        return;
    // World matrices have to reflect the last applied angles before the errors are measured
    // against them.
    instance->Update(objDIRTY_TREE);
    m3dV point;
    // Success here also means that both nodes exist, which the lines below rely on.
    if (!m_target.GetPosition(point) || !MeasureErrors(point, m_pitchError, m_yawError))
        return;
    // Readers of the pitch node this frame (the weapon that asked) see the
    // aimed yaw; the next instance update replaces it.
    m3dMATR yawWorld;
    m_yawNode->GetWorldMatrix(instance, &yawWorld);
    m3dMATR& pitchWorld = m_pitchNode->AllocWorldMatrix();
    pitchWorld = TurnedAbout(pitchWorld, Normalized(Row(yawWorld, 1)), m_yawError);
}

void turTURRET::StepAngles(float dt)
{
    const turTURRET_DESC* desc = TurretDesc();
    if (!desc)
        return;
    // Each error is the one from the last Aim and is not reduced here, so a further step needs a
    // fresh Aim and ApplyAngles before it.
    m_pitch = turStepAngle(m_pitch, m_pitchError, desc->speedGainRotX, dt, desc->rotAnglesX);
    m_yaw = turStepAngle(m_yaw, m_yawError, desc->speedGainRotY, dt, desc->rotAnglesY);
}

void turTURRET::ApplyAngles()
{
    objINSTANCE* instance = Instance();
    if (!instance || !m_yawNode || !m_pitchNode)
        return;
    m3dMATR& yawLocal = m_yawNode->AllocLocalMatrix();
    // Starting from the rest pose keeps the turns from piling up, as m_yaw is the whole angle and
    // not an increment.
    yawLocal = m_yawRest;
    yawLocal.RotateYDeg(m_yaw, 1);
    m3dMATR& pitchLocal = m_pitchNode->AllocLocalMatrix();
    // With a shared node both references name the same matrix, and restoring the pitch rest would
    // wipe out the yaw just written.
    if (m_pitchNode == m_yawNode) {
        pitchLocal.RotateXDeg(m_pitch, 1);
    } else {
        pitchLocal = m_pitchRest;
        pitchLocal.RotateXDeg(m_pitch, 1);
    }
    // Marks the tree so that the next instance update rebuilds the world matrices from these local
    // ones.
    instance->SetDirty(objDIRTY_TREE);
}

bool turTURRET::CanAim(const m3dV& point) const
{
    const turTURRET_DESC* desc = TurretDesc();
    float pitchError = 0.0f;
    float yawError = 0.0f;
    if (!desc || !MeasureErrors(point, pitchError, yawError))
        return false;
    // The errors are relative to the current pose, so adding them gives the angles the target
    // needs: at yaw 50 an error of 20 asks for 70, outside a range of -60 to 60.
    const float pitch = m_pitch + pitchError;
    const float yaw = m_yaw + yawError;
    return desc->rotAnglesX[0] <= pitch && pitch <= desc->rotAnglesX[1] && desc->rotAnglesY[0] <= yaw &&
           yaw <= desc->rotAnglesY[1];
}

float turTURRET::YawFraction() const
{
    const turTURRET_DESC* desc = TurretDesc();
    if (!desc)
        return 0.0f;
    const float span = desc->rotAnglesY[1] - desc->rotAnglesY[0];
    // A range of no width would divide by zero and gives 0. Otherwise a yaw of 30 in -60 to 60
    // gives 90 / 120 = 0.75.
    if (std::fabs(span) < 1e-6f)
        return 0.0f;
    return std::clamp((m_yaw - desc->rotAnglesY[0]) / span, 0.0f, 1.0f);
}

float turTURRET::Drive(const m3dV& aimPoint, float dt)
{
    // In client mode the given point is ignored and the turret keeps following the target it
    // already has.
    if (m_mode != turMODE_CLIENT) {
        m_target.SetPosition(aimPoint);
        m_isDefaultTarget = false;
    }
    Aim();
    StepAngles(dt);
    ApplyAngles();
    // Tells the next Update to skip its own aim and step; Update then clears the flag, so Drive
    // has to be called again for each frame it is to control.
    m_driven = true;
    return YawFraction();
}

bool turretRegister()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc("prop_syncable"))
        return false;
    if (brand->FindDesc("turret"))
        return true;
    // The mask passed here is the one GetClassMask returns and the script natives search by, so
    // the three have to stay the same.
    return RegisterKindClass<turTURRET_DESC, turTURRET>("turret", "prop_syncable", brand,
                                                        propGetKindMask(propKIND_TURRET),
                                                        &propGetKindMask(propKIND_SYNCABLE)) != nullptr;
}
