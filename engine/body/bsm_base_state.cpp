#include "engine/body/bsm_base_state.h"

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_names.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/physactor/cdt_char.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gBaseMap = nullptr;

bool Has(const STRID_FLAGS& flags, const fsmNAME_ID& name) { return flags.Test(name.index); }

// The aim state word of the body's animation part: bit 0x1 the aim is
// clamped; 0x41 together ask for the aim to be dropped.
constexpr uint32_t kAimClamped = 0x1;
constexpr uint32_t kDisaim = 0x41;

uint32_t AimState(const bfsmMOVER* mover)
{
    const bfsmANIM_PART* part = mover ? dynamic_cast<const bfsmANIM_PART*>(mover->anim.Get()) : nullptr;
    return part ? part->GetAimFlags() : 0u;
}

// Whether the sequence now on the main layer moves to aim (its MOTION is
// MOVE_2_AIM).
bool PlaysMoveToAim(const objBODY_SET* set)
{
    const animSEQ_PROPS* props = set ? set->GetTemplateProps(set->GetPartKey(0)) : nullptr;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    return props && props->values.GetByte(schema.motion[0]) == uint8_t(schema.motion[5]);
}

fsmSTATE* NewBaseState() { return new bfsmBASE_STATE(); }
fsmSTATE_DESC* NewBaseDesc() { return new bfsmBASE_DESC(); }

}   // namespace

// --- the description -----------------------------------------------------------------------

const fsmEVENT_MAP* bfsmBASE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gBaseMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmBASE_STATE;
        map.AddEventHandler(bsmGetPhysApplySpeedEventId(), fsmBindEvent<S, &S::OnApplySpeed>());
        map.AddEventHandler(bsmGetPhysApplyAngSpeedEventId(), fsmBindEvent<S, &S::OnApplyAngularSpeed>());
        map.AddEventHandler(bsmGetPhysApplyAccelEventId(), fsmBindEvent<S, &S::OnApplyAccel>());
        map.AddEventHandler(bsmGetPhysSetSpeedEventId(), fsmBindEvent<S, &S::OnSetSpeed>());
        map.AddEventHandler(bsmGetOrientUpEventId(), fsmBindEvent<S, &S::OnOrientUp>());
        map.AddEventHandler(bsmGetGravityNormalEventId(), fsmBindEvent<S, &S::OnGravity>());
        map.AddEventHandler(bsmGetGravityHighEventId(), fsmBindEvent<S, &S::OnGravity>());
        map.AddEventHandler(bsmGetAimingMinizoomEventId(), fsmBindEvent<S, &S::OnAimTarget>());
        map.AddEventHandler(bsmGetAimingBlindEventId(), fsmBindEvent<S, &S::OnAimTarget>());
        map.AddEventHandler(bsmGetAimingFullEventId(), fsmBindEvent<S, &S::OnAimTarget>());
        map.AddEventHandler(bsmGetMoveSetEventId(), fsmBindEvent<S, &S::OnMoveSet>());
        map.AddEventHandler(bsmGetMoveFloorOnPivotTurnEventId(), fsmBindEvent<S, &S::OnPivotTurnOn>());
        map.AddEventHandler(bsmGetMoveFloorOffPivotTurnEventId(), fsmBindEvent<S, &S::OnPivotTurnOff>());
        map.AddEventHandler(bsmGetHideoutJumpAttackEventId(), fsmBindEvent<S, &S::OnJumpAttack>());
        map.AddEventHandler(bsmGetHideoutCancelJumpAttackEventId(), fsmBindEvent<S, &S::OnCancelJumpAttack>());
        map.AddEventHandler(bsmGetHideoutEnableFastJumpEventId(), fsmBindEvent<S, &S::OnEnableFastJump>());
        map.AddEventHandler(bsmGetHideoutDisableFastJumpEventId(), fsmBindEvent<S, &S::OnDisableFastJump>());
        map.AddEventHandler(bsmGetHideoutDisableActionJumpEventId(), fsmBindEvent<S, &S::OnDisableActionJump>());
        map.AddEventHandler(bsmGetHideoutDisableSomersaultEventId(), fsmBindEvent<S, &S::OnDisableSomersault>());
        map.AddEventHandler(bsmGetHideoutEnableSomersaultEventId(), fsmBindEvent<S, &S::OnEnableSomersault>());
        map.AddEventHandler(bsmGetWpnRestartShootingEventId(), fsmBindEvent<S, &S::OnRestartShooting>());
        map.AddEventHandler(bsmGetWpnRestartReloadingEventId(), fsmBindEvent<S, &S::OnRestartReloading>());
        map.AddEventHandler(bsmGetMoveFloorStealthOnEventId(), fsmBindEvent<S, &S::OnStealthOn>());
        map.AddEventHandler(bsmGetMoveFloorStealthOffEventId(), fsmBindEvent<S, &S::OnStealthOff>());
        map.AddEventHandler(bsmGetMoveFloorWoundedOnEventId(), fsmBindEvent<S, &S::OnWoundedOn>());
        map.AddEventHandler(bsmGetMoveFloorWoundedOffEventId(), fsmBindEvent<S, &S::OnWoundedOff>());
        map.AddEventHandler(bsmGetMoveFloorGrapModeOnEventId(), fsmBindEvent<S, &S::OnGrappleOn>());
        map.AddEventHandler(bsmGetMoveFloorGrapModeOffEventId(), fsmBindEvent<S, &S::OnGrappleOff>());
        map.AddEventHandler(bsmGetBfsmKeepGrpActionClampedOnEventId(), fsmBindEvent<S, &S::OnKeepClampedOn>());
        map.AddEventHandler(bsmGetBfsmKeepGrpActionClampedOffEventId(), fsmBindEvent<S, &S::OnKeepClampedOff>());
        map.AddEventHandler(bsmGetHideoutJumpClearListEventId(), fsmBindEvent<S, &S::OnJumpClearList>());
        map.AddQueryHandler(fsmQueryTypeNumber<hoHANDLE_LIST>(), fsmBindQuery<S, &S::OnQueryHandles>());
    });
}

void bfsmBASE_DESC::Load(psSECTION section, const char* label)
{
    bfsmBODY_STATE_DESC::Load(section, label);
    if (const psSECTION body = section.GetSectionDef("body"); !body.IsNull()) {
        bodyParams.Read(body);
        hasBodyParams = true;
    }
    static const dsSTRID kClear("~clear~");
    const psARRAY names = section.GetArray("properties");
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRID name = names.GetStrId(i, dsSTRID());
        if (name == kClear)
            properties.ClearAll();
        else if (!name.IsEmpty())
            properties.SetName(name);
    }
    propertiesOnFinish.ClearAll();
    const psARRAY finish = section.GetArray("propertiesOnFinish");
    for (int i = 0; i < finish.Count(); ++i)
        if (const dsSTRID name = finish.GetStrId(i, dsSTRID()); !name.IsEmpty())
            propertiesOnFinish.SetName(name);
    const psARRAY skip = section.GetArray("skipSyncList");
    for (int i = 0; i < skip.Count(); ++i) {
        if (const dsSTRID name = skip.GetStrId(i, dsSTRID()); !name.IsEmpty())
            skipSyncList.Insert(name, dsSORTED_KEEP);
    }
    keepAimed = section.GetBoolDef("keepAimed", keepAimed) != 0;
    isCdtStay = section.GetBoolDef("isCdtStay", isCdtStay) != 0;
    isControlGroupActionClampMode =
        section.GetBoolDef("isControlGroupActionClampMode", isControlGroupActionClampMode) != 0;
}

void bfsmBASE_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto* from = dynamic_cast<const bfsmBASE_DESC*>(&source);
    auto* to = dynamic_cast<bfsmBASE_DESC*>(&destination);
    if (!from || !to || from == to)
        return;
    to->bodyParams = from->bodyParams;
    to->hasBodyParams = from->hasBodyParams;
    to->properties.Assign(from->properties);
    to->propertiesOnFinish.Assign(from->propertiesOnFinish);
    to->skipSyncList = from->skipSyncList;
    to->keepAimed = from->keepAimed;
    to->isCdtStay = from->isCdtStay;
    to->isControlGroupActionClampMode = from->isControlGroupActionClampMode;
}

bool bfsmBASE_DESC::IsSyncSkipped(dsSTRID eventId) const
{
    return eventId.IsEmpty() || skipSyncList.Find(eventId) >= 0;
}

// --- the state -----------------------------------------------------------------------------

const bfsmBASE_DESC* bfsmBASE_STATE::BaseDesc() const { return dynamic_cast<const bfsmBASE_DESC*>(GetDescription()); }

void bfsmBASE_STATE::SetFlags(uint32_t bits, bool on)
{
    if (bfsmBODY_DATA* data = Data())
        data->states.flags = on ? data->states.flags | bits : data->states.flags & ~bits;
}

void bfsmBASE_STATE::SetFlags2(uint32_t bits, bool on)
{
    if (bfsmBODY_DATA* data = Data())
        data->states.flags2 = on ? data->states.flags2 | bits : data->states.flags2 & ~bits;
}

void bfsmBASE_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    const bfsmMOVER* mover = Mover();
    const cdtCHAR* collision = mover ? mover->collision.Get() : nullptr;
    m_placedReported = collision && collision->IsPlaced();
    const bfsmBASE_DESC* desc = BaseDesc();
    if (desc && desc->hasBodyParams) {
        if (bfsmBODY* body = GetBody())
            body->SetCdtParams(desc->bodyParams.cdt);
        SetFlags(bfsmBODY_PARAMS_APPLIED, true);
    }
}

void bfsmBASE_STATE::Exit()
{
    const bfsmBASE_DESC* desc = BaseDesc();
    bfsmBODY_DATA* data = Data();
    if (data) {
        // The state's body parameters were the body's while it was current:
        // the body's own come back.
        if (data->states.flags & bfsmBODY_PARAMS_APPLIED)
            if (bfsmBODY* body = GetBody())
                body->SetCdtParams(body->GetParams().cdt);
        uint32_t cleared = bfsmBODY_GRAPPLE | bfsmBODY_FORCED_STOP | bfsmBODY_PARAMS_APPLIED;
        if (desc && desc->isControlGroupActionClampMode)
            cleared |= bfsmBODY_GRP_ACTION_CLAMPED;
        data->states.flags &= ~cleared;
        if (desc && desc->keepAimed)
            data->states.flags |= bfsmBODY_KEEP_AIMED;
    }
    if (desc && Has(desc->properties, gBfsmNameSmoothRagdoll))
        if (objBODY_SET* set = AnimationSet())
            if (const int32_t layer = set->FindPartIndexByLayer(gBfsmIdRagdollPose); layer >= 0)
                set->Apply(animCMD_CAPTURE_POSE(layer));
    if (desc)
        RaiseProperties(desc->propertiesOnFinish);
    bfsmBODY_STATE::Exit();
}

void bfsmBASE_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    bfsmBODY_DATA* data = Data();
    const bfsmBASE_DESC* desc = BaseDesc();
    if (!data || !desc)
        return;
    const STRID_FLAGS& properties = desc->properties;
    const bool clampMode = Has(properties, gBfsmNameAim2DirClamp);
    bool aimToDirection = clampMode || Has(properties, gBfsmNameAim2Dir);
    if (Has(properties, gBfsmNameAim2DirProp))
        data->states.flags2 |= bfsmBODY2_AIM_TO_DIR_PROP;
    if (Has(properties, gBfsmNameInheritAngleSpeed))
        data->states.flags2 |= bfsmBODY2_INHERIT_ANGLE_SPEED;
    if (PlaysMoveToAim(AnimationSet()))
        aimToDirection = true;
    if (aimToDirection && (!clampMode || (AimState(Mover()) & kAimClamped))) {
        m3dV toTarget = data->states.aimTarget - InstancePosition();
        if (toTarget.Normalize())
            data->states.aimDirection = toTarget;
    }
    if (Has(properties, gBfsmNameInheritSpeed))
        data->states.flags2 |= bfsmBODY2_INHERIT_SPEED;
}

void bfsmBASE_STATE::ApplyFrame()
{
    bfsmBODY_STATE::ApplyFrame();
    const bfsmBASE_DESC* desc = BaseDesc();
    if (!desc || !Data())
        return;
    RaiseProperties(desc->properties);
    const bfsmMOVER* mover = Mover();
    if (IsLocalPlayer()) {
        const cdtCHAR* collision = mover ? mover->collision.Get() : nullptr;
        if (collision && !collision->IsOnFloor())
            RaiseProperty(gFsmNameFalling);
    } else if (!(AimState(mover) & kAimClamped)) {
        RaiseProperty(gBfsmNameFlagIsProcAimNotClamped);
    }
}

bool bfsmBASE_STATE::Poll()
{
    bfsmBODY_STATE::Poll();
    const bfsmMOVER* mover = Mover();
    if (!mover || !Data())
        return false;
    const cdtCHAR* collision = mover->collision.Get();
    const auto* movement = dynamic_cast<const bfsmCS_PART*>(mover->movement.Get());
    if (collision && collision->IsHeld())
        SendEvent(bsmGetMoveConstrainedEventId());
    if (movement && movement->IsStuck())
        SendEvent(bsmGetMoveStuckEventId());
    if (!m_placedReported && collision && collision->IsPlaced()) {
        m_placedReported = true;
        SendEvent(bsmGetMoveFloorPlacedEventId());
        return true;
    }
    if ((AimState(mover) & kDisaim) == kDisaim) {
        SendEvent(bsmGetAimingDisaimEventId());
        return true;
    }
    return false;
}

bool bfsmBASE_STATE::IsSyncSkipped(dsSTRID eventId) const
{
    const bfsmBASE_DESC* desc = BaseDesc();
    return desc ? desc->IsSyncSkipped(eventId) : eventId.IsEmpty();
}

void bfsmBASE_STATE::OnApplySpeed(m3dV* velocity)
{
    if (bfsmBODY_DATA* data = Data(); data && velocity)
        data->move.speedAccumulator = data->move.speedAccumulator + *velocity;
}

void bfsmBASE_STATE::OnApplyAngularSpeed(m3dV* velocity)
{
    if (bfsmBODY_DATA* data = Data(); data && velocity)
        data->move.angularAccumulator = data->move.angularAccumulator + *velocity;
}

void bfsmBASE_STATE::OnApplyAccel(m3dV* acceleration)
{
    if (bfsmBODY_DATA* data = Data(); data && acceleration)
        data->move.accelAccumulator = data->move.accelAccumulator + *acceleration;
}

void bfsmBASE_STATE::OnSetSpeed(m3dV* velocity)
{
    bfsmBODY_DATA* data = Data();
    if (!data || !velocity)
        return;
    if (bfsmMOVER* mover = Mover())
        if (auto* movement = dynamic_cast<bfsmCS_PART*>(mover->movement.Get()))
            movement->Reset();
    data->move.carriedVelocity = *velocity;
    data->move.accelAccumulator = m3dV{0.0f, 0.0f, 0.0f};
}

void bfsmBASE_STATE::OnOrientUp(m3dV* up)
{
    bfsmBODY_DATA* data = Data();
    if (!data || !up)
        return;
    m3dV unit = *up;
    if (unit.Normalize())
        data->move.targetUp = unit;
}

void bfsmBASE_STATE::OnGravity(m3dV* gravity)
{
    if (bfsmBODY_DATA* data = Data())
        bfsmApplyGravity(data->move, gravity ? *gravity : data->states.gravityParams);
}

void bfsmBASE_STATE::OnAimTarget(m3dV* target)
{
    if (bfsmBODY_DATA* data = Data(); data && target)
        data->states.aimTarget = *target;
}

void bfsmBASE_STATE::OnMoveSet(bfsmMOVE_REQUEST* request)
{
    bfsmBODY_DATA* data = Data();
    if (!data || !request)
        return;
    data->states.wantedOrientation = request->orientation;
    data->states.targetVelocity = request->velocity;
    data->states.turnAngle = request->turnAngle;
    const m3dV away = request->target - bfsmNO_POSITION;
    if (m3dAbs(away.x) < 1e-6f && m3dAbs(away.y) < 1e-6f && m3dAbs(away.z) < 1e-6f)
        return;
    data->states.moveTarget = request->target;
    SetFlags2(bfsmBODY2_MOVE_FLAG, request->stop != 0);
}

void bfsmBASE_STATE::OnKeepClampedOn()
{
    if (const bfsmBASE_DESC* desc = BaseDesc(); desc && desc->isControlGroupActionClampMode)
        SetFlags(bfsmBODY_GRP_ACTION_CLAMPED, true);
}

void bfsmBASE_STATE::OnKeepClampedOff()
{
    if (const bfsmBASE_DESC* desc = BaseDesc(); desc && desc->isControlGroupActionClampMode)
        SetFlags(bfsmBODY_GRP_ACTION_CLAMPED, false);
}

void bfsmBASE_STATE::OnJumpClearList()
{
    if (bfsmBODY_DATA* data = Data(); data && data->states.handles.users.Count() > 1)
        data->states.handles.users.Truncate(1);
}

bool bfsmBASE_STATE::OnQueryHandles(hoHANDLE_LIST* list)
{
    const bfsmBODY_DATA* data = Data();
    if (!data || !list)
        return false;
    for (const dsREF_PTR<hoUSER>& user : data->states.handles.users)
        list->users.Push(user);
    return true;
}

void bfsmAddBaseKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("base", &NewBaseState, &NewBaseDesc, &bfsmBASE_DESC::Copy);
}
