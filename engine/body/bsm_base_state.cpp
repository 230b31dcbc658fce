/*
 * Gives a body state its shared behaviour: parameters read from a section, duties run at each
 * stage of the state's life, and handlers for body events. The handlers mostly store requests in
 * the body's data record (accumulators, targets and flag bits), while Update, ApplyFrame and Poll
 * turn parameters and the mover's condition into flags, properties and events. Enter and Exit form
 * a pair, joined by the bfsmBODY_PARAMS_APPLIED bit that tells Exit to put the body's own
 * collision parameters back. The duties keep only the placed mark themselves, so the same code
 * serves states of different kinds.
 */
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

// A missing mover or animation part gives 0, which callers read as an aim that is neither clamped
// nor to be dropped.
uint32_t AimState(const bfsmMOVER* mover)
{
    const bfsmANIM_PART* part = mover ? bfsmAnimPartOf(mover->anim.Get()) : nullptr;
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

// --- the parameters --------------------------------------------------------------------

void bfsmBASE_PARAMS::Read(psSECTION section)
{
    // Without the section nothing is reset: an inherited hasBodyParams stays true, and its
    // inherited parameters are applied on Enter.
    if (const psSECTION body = section.GetSectionDef("body"); !body.IsNull()) {
        bodyParams.Read(body);
        hasBodyParams = true;
        bodySettings.Read(body);
    }
    static const dsSTRID kClear("~clear~");
    const psARRAY names = section.GetArray("properties");
    // The order of names counts. With "a" inherited, the list "b", "~clear~", "c" first adds b,
    // then drops a and b, and ends with c alone.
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
    // Adds to the inherited entries; unlike "properties", this list has no word that clears what
    // came before.
    for (int i = 0; i < skip.Count(); ++i) {
        if (const dsSTRID name = skip.GetStrId(i, dsSTRID()); !name.IsEmpty())
            skipSyncList.Insert(name, dsSORTED_KEEP);
    }
    // Each boolean passes its current value as the default, so an absent key keeps the inherited
    // setting.
    keepAimed = section.GetBoolDef("keepAimed", keepAimed) != 0;
    isCdtStay = section.GetBoolDef("isCdtStay", isCdtStay) != 0;
    isControlGroupActionClampMode =
        section.GetBoolDef("isControlGroupActionClampMode", isControlGroupActionClampMode) != 0;
}

// The Copy functions of both bfsmBASE_DESC and bfsmBASE_ACTION_DESC hand these parameters over
// through here. A field added to the struct must be added to this list too, or a derived
// description loses its inherited value.
void bfsmBASE_PARAMS::CopyFrom(const bfsmBASE_PARAMS& source)
{
    if (&source == this)
        return;
    bodyParams = source.bodyParams;
    hasBodyParams = source.hasBodyParams;
    bodySettings = source.bodySettings;
    properties.Assign(source.properties);
    propertiesOnFinish.Assign(source.propertiesOnFinish);
    skipSyncList = source.skipSyncList;
    keepAimed = source.keepAimed;
    isCdtStay = source.isCdtStay;
    isControlGroupActionClampMode = source.isControlGroupActionClampMode;
}

bool bfsmBASE_PARAMS::IsSyncSkipped(dsSTRID eventId) const
{
    // Find gives an index, so 0 is a hit and only a negative result means the id is not listed.
    return eventId.IsEmpty() || skipSyncList.Find(eventId) >= 0;
}

const bfsmBASE_PARAMS* bfsmBaseParamsOf(const fsmSTATE& state)
{
    // A cast sideways: the parameters are a second base class beside the description's own, so
    // only a dynamic_cast can reach them from an fsmSTATE_DESC pointer. It gives null for a null
    // description as well as for one without the parameters.
    return dynamic_cast<const bfsmBASE_PARAMS*>(state.GetDescription());
}

// --- the duties ----------------------------------------------------------------------------

void bfsmBASE_DUTIES::Enter(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params)
{
    const bfsmMOVER* mover = state.Mover();
    const cdtCHAR* collision = mover ? mover->collision.Get() : nullptr;
    // Set anew on each activation, so nothing is left over from the last one. A character in the
    // air on entry gives false, and Poll then reports its first placing.
    m_placedReported = collision && collision->IsPlaced();
    if (params && params->hasBodyParams) {
        if (bfsmBODY* body = state.GetBody())
            body->SetCdtParams(params->bodyParams.cdt);
        // Exit looks at this bit, not at the parameters, to decide whether the collision
        // parameters must be put back.
        SetFlag<bfsmBODY_PARAMS_APPLIED, true>(state);
    }
    // The state's own parts become the body's while it runs.
    if (params && !params->bodySettings.IsEmpty())
        if (bfsmBODY* body = state.GetBody())
            body->ApplySettings(params->bodySettings, state.Data() ? state.Data()->states.weaponName : dsSTRID());
}

void bfsmBASE_DUTIES::Exit(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params)
{
    if (bfsmBODY_DATA* data = state.Data()) {
        // The state's body parameters were the body's while it was current:
        // the body's own come back.
        if (data->states.flags & bfsmBODY_PARAMS_APPLIED)
            if (bfsmBODY* body = state.GetBody())
                body->SetCdtParams(body->GetParams().cdt);
        // The mask includes the applied bit, so it may be cleared only after the test above has
        // used it. The group-action clamp joins the mask only in clamp mode; otherwise this state
        // leaves that bit as it found it.
        uint32_t cleared = bfsmBODY_GRAPPLE | bfsmBODY_FORCED_STOP | bfsmBODY_PARAMS_APPLIED;
        if (params && params->isControlGroupActionClampMode)
            cleared |= bfsmBODY_GRP_ACTION_CLAMPED;
        data->states.flags &= ~cleared;
        // Set after the clearing, so the mark outlives this state and is there for whatever runs
        // next on the body.
        if (params && params->keepAimed)
            data->states.flags |= bfsmBODY_KEEP_AIMED;
    }
    if (!params)
        return;
    if (Has(params->properties, gBfsmNameSmoothRagdoll))
        if (objBODY_SET* set = state.AnimationSet())
            if (const int32_t layer = set->FindPartIndexByLayer(gBfsmIdRagdollPose); layer >= 0)
                set->Apply(animCMD_CAPTURE_POSE(layer));
    // Needs only the parameters, so the finish properties are raised even when the state has no
    // data record.
    state.RaiseProperties(params->propertiesOnFinish);
}

void bfsmBASE_DUTIES::Update(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params)
{
    bfsmBODY_DATA* data = state.Data();
    if (!data || !params)
        return;
    const STRID_FLAGS& properties = params->properties;
    const bool clampMode = Has(properties, gBfsmNameAim2DirClamp);
    // The clamp property implies the plain one; clampMode then adds its own condition below.
    bool aimToDirection = clampMode || Has(properties, gBfsmNameAim2Dir);
    // The bits of the second flag word are only set in this method: a property that is absent does
    // not clear a bit set earlier.
    if (Has(properties, gBfsmNameAim2DirProp))
        data->states.flags2 |= bfsmBODY2_AIM_TO_DIR_PROP;
    if (Has(properties, gBfsmNameInheritAngleSpeed))
        data->states.flags2 |= bfsmBODY2_INHERIT_ANGLE_SPEED;
    // The animation can ask for the turn with no property set, but it does not lift the clamp
    // condition when clampMode is on.
    if (PlaysMoveToAim(state.AnimationSet()))
        aimToDirection = true;
    // With "aim_2_dir_clamp" an aim state of 0x0 skips the turn and 0x1 or 0x41 allows it. Without
    // that property the aim state is not looked at.
    if (aimToDirection && (!clampMode || (AimState(state.Mover()) & kAimClamped))) {
        m3dV toTarget = data->states.aimTarget - state.InstancePosition();
        // A target at the body's own position gives no direction; the last aimDirection is then
        // kept.
        if (toTarget.Normalize())
            data->states.aimDirection = toTarget;
    }
    if (Has(properties, gBfsmNameInheritSpeed))
        data->states.flags2 |= bfsmBODY2_INHERIT_SPEED;
}

void bfsmBASE_DUTIES::ApplyFrame(bfsmBODY_STATE& state, const bfsmBASE_PARAMS* params)
{
    if (!params || !state.Data())
        return;
    state.RaiseProperties(params->properties);
    const bfsmMOVER* mover = state.Mover();
    // The two checks exclude each other: a local player never raises the aim property here, and
    // other characters never raise "falling".
    if (state.IsLocalPlayer()) {
        const cdtCHAR* collision = mover ? mover->collision.Get() : nullptr;
        // Without a collision part nothing is known about the ground, so "falling" is not raised.
        if (collision && !collision->IsOnFloor())
            state.RaiseProperty(gFsmNameFalling);
    } else if (!(AimState(mover) & kAimClamped)) {
        // AimState gives 0 without a mover or animation part, so such a character counts as not
        // clamped and raises this too.
        state.RaiseProperty(gBfsmNameFlagIsProcAimNotClamped);
    }
}

// True means that an event with a result was sent. The constrained and stuck events do not count
// and go out on each poll while their condition holds. At most one of the placed and disaim events
// goes out per poll, the placed one first, so a disaim due at the same time waits for a later
// poll.
bool bfsmBASE_DUTIES::Poll(bfsmBODY_STATE& state)
{
    const bfsmMOVER* mover = state.Mover();
    if (!mover || !state.Data())
        return false;
    const cdtCHAR* collision = mover->collision.Get();
    const auto* movement = bfsmMoverPartOf(mover->movement.Get());
    if (collision && collision->IsHeld())
        state.SendEvent(bsmGetMoveConstrainedEventId());
    if (movement && movement->IsStuck())
        state.SendEvent(bsmGetMoveStuckEventId());
    if (!m_placedReported && collision && collision->IsPlaced()) {
        // Marked before the event is sent, so IsPlacedReported already answers true when handlers
        // run.
        m_placedReported = true;
        state.SendEvent(bsmGetMoveFloorPlacedEventId());
        return true;
    }
    // Compared with the whole mask because both bits are needed: 0x01 or 0x40 alone is non-zero
    // after the mask but not equal to 0x41, and sends nothing.
    if ((AimState(mover) & kDisaim) == kDisaim) {
        state.SendEvent(bsmGetAimingDisaimEventId());
        return true;
    }
    return false;
}

// The handlers are static and take the state as an argument, so one table fits any class derived
// from bfsmBODY_STATE. They therefore cannot reach the duties object or its placed mark. Plain
// switches are instances of SetFlag and SetFlag2, with the bit and its direction fixed as template
// arguments.
void bfsmBASE_DUTIES::AddHandlers(fsmEVENT_MAP& map)
{
    using S = bfsmBODY_STATE;
    using D = bfsmBASE_DUTIES;
    map.AddEventHandler(bsmGetPhysApplySpeedEventId(), fsmBindEvent<S, &D::OnApplySpeed>());
    map.AddEventHandler(bsmGetPhysApplyAngSpeedEventId(), fsmBindEvent<S, &D::OnApplyAngularSpeed>());
    map.AddEventHandler(bsmGetPhysApplyAccelEventId(), fsmBindEvent<S, &D::OnApplyAccel>());
    map.AddEventHandler(bsmGetPhysSetSpeedEventId(), fsmBindEvent<S, &D::OnSetSpeed>());
    map.AddEventHandler(bsmGetOrientUpEventId(), fsmBindEvent<S, &D::OnOrientUp>());
    map.AddEventHandler(bsmGetGravityNormalEventId(), fsmBindEvent<S, &D::OnGravity>());
    map.AddEventHandler(bsmGetGravityHighEventId(), fsmBindEvent<S, &D::OnGravity>());
    map.AddEventHandler(bsmGetAimingMinizoomEventId(), fsmBindEvent<S, &D::OnAimTarget>());
    map.AddEventHandler(bsmGetAimingBlindEventId(), fsmBindEvent<S, &D::OnAimTarget>());
    map.AddEventHandler(bsmGetAimingFullEventId(), fsmBindEvent<S, &D::OnAimTarget>());
    map.AddEventHandler(bsmGetMoveSetEventId(), fsmBindEvent<S, &D::OnMoveSet>());
    map.AddEventHandler(bsmGetMoveFloorOnPivotTurnEventId(),
                        fsmBindEvent<S, &D::SetFlag2<bfsmBODY2_PIVOT_TURN, true>>());
    map.AddEventHandler(bsmGetMoveFloorOffPivotTurnEventId(),
                        fsmBindEvent<S, &D::SetFlag2<bfsmBODY2_PIVOT_TURN, false>>());
    map.AddEventHandler(bsmGetHideoutJumpAttackEventId(), fsmBindEvent<S, &D::SetFlag<bfsmBODY_JUMP_ATTACK, true>>());
    map.AddEventHandler(bsmGetHideoutCancelJumpAttackEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_JUMP_ATTACK, false>>());
    // The fast jump and somersault bits mean "off", so the enabling events clear them and the
    // disabling events set them.
    map.AddEventHandler(bsmGetHideoutEnableFastJumpEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_FAST_JUMP_OFF, false>>());
    map.AddEventHandler(bsmGetHideoutDisableFastJumpEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_FAST_JUMP_OFF, true>>());
    map.AddEventHandler(bsmGetHideoutDisableActionJumpEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_ACTION_JUMP_OFF, true>>());
    map.AddEventHandler(bsmGetHideoutDisableSomersaultEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_SOMERSAULT_OFF, true>>());
    map.AddEventHandler(bsmGetHideoutEnableSomersaultEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_SOMERSAULT_OFF, false>>());
    map.AddEventHandler(bsmGetWpnRestartShootingEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_RESTART_SHOOT, true>>());
    map.AddEventHandler(bsmGetWpnRestartReloadingEventId(),
                        fsmBindEvent<S, &D::SetFlag<bfsmBODY_RESTART_RELOAD, true>>());
    map.AddEventHandler(bsmGetMoveFloorStealthOnEventId(), fsmBindEvent<S, &D::SetFlag<bfsmBODY_STEALTH, true>>());
    map.AddEventHandler(bsmGetMoveFloorStealthOffEventId(), fsmBindEvent<S, &D::SetFlag<bfsmBODY_STEALTH, false>>());
    map.AddEventHandler(bsmGetMoveFloorWoundedOnEventId(), fsmBindEvent<S, &D::SetFlag<bfsmBODY_WOUNDED, true>>());
    map.AddEventHandler(bsmGetMoveFloorWoundedOffEventId(), fsmBindEvent<S, &D::SetFlag<bfsmBODY_WOUNDED, false>>());
    map.AddEventHandler(bsmGetMoveFloorGrapModeOnEventId(), fsmBindEvent<S, &D::SetFlag<bfsmBODY_GRAPPLE, true>>());
    map.AddEventHandler(bsmGetMoveFloorGrapModeOffEventId(), fsmBindEvent<S, &D::SetFlag<bfsmBODY_GRAPPLE, false>>());
    map.AddEventHandler(bsmGetBfsmKeepGrpActionClampedOnEventId(), fsmBindEvent<S, &D::OnKeepClampedOn>());
    map.AddEventHandler(bsmGetBfsmKeepGrpActionClampedOffEventId(), fsmBindEvent<S, &D::OnKeepClampedOff>());
    map.AddEventHandler(bsmGetHideoutJumpClearListEventId(), fsmBindEvent<S, &D::OnJumpClearList>());
    map.AddQueryHandler(fsmQueryTypeNumber<hoHANDLE_LIST>(), fsmBindQuery<S, &D::OnQueryHandles>());
}

void bfsmBASE_DUTIES::OnApplySpeed(bfsmBODY_STATE& state, m3dV* velocity)
{
    // Requests add up instead of replacing each other: (1, 0, 0) followed by (0, 2, 0) adds (1, 2,
    // 0) to the accumulator.
    if (bfsmBODY_DATA* data = state.Data(); data && velocity)
        data->move.speedAccumulator = data->move.speedAccumulator + *velocity;
}

void bfsmBASE_DUTIES::OnApplyAngularSpeed(bfsmBODY_STATE& state, m3dV* velocity)
{
    if (bfsmBODY_DATA* data = state.Data(); data && velocity)
        data->move.angularAccumulator = data->move.angularAccumulator + *velocity;
}

void bfsmBASE_DUTIES::OnApplyAccel(bfsmBODY_STATE& state, m3dV* acceleration)
{
    if (bfsmBODY_DATA* data = state.Data(); data && acceleration)
        data->move.accelAccumulator = data->move.accelAccumulator + *acceleration;
}

void bfsmBASE_DUTIES::OnSetSpeed(bfsmBODY_STATE& state, m3dV* velocity)
{
    bfsmBODY_DATA* data = state.Data();
    if (!data || !velocity)
        return;
    // The movement part is optional; without it the velocity is still stored.
    if (bfsmMOVER* mover = state.Mover())
        if (auto* movement = bfsmMoverPartOf(mover->movement.Get()))
            movement->Reset();
    data->move.carriedVelocity = *velocity;
    // Drops acceleration gathered before this event. The speed and angular accumulators are left
    // as they are.
    data->move.accelAccumulator = m3dV{0.0f, 0.0f, 0.0f};
}

void bfsmBASE_DUTIES::OnOrientUp(bfsmBODY_STATE& state, m3dV* up)
{
    bfsmBODY_DATA* data = state.Data();
    if (!data || !up)
        return;
    // Normalises a copy, so the vector that came with the event is not changed.
    m3dV unit = *up;
    if (unit.Normalize())
        data->move.targetUp = unit;
}

void bfsmBASE_DUTIES::OnGravity(bfsmBODY_STATE& state, m3dV* gravity)
{
    // A vector that came with the event is not stored in gravityParams here, so a later event
    // without one still uses the stored value. Both gravity events share this handler and differ
    // only in the data they bring.
    if (bfsmBODY_DATA* data = state.Data())
        bfsmApplyGravity(data->move, gravity ? *gravity : data->states.gravityParams);
}

void bfsmBASE_DUTIES::OnAimTarget(bfsmBODY_STATE& state, m3dV* target)
{
    if (bfsmBODY_DATA* data = state.Data(); data && target)
        data->states.aimTarget = *target;
}

void bfsmBASE_DUTIES::OnMoveSet(bfsmBODY_STATE& state, bfsmMOVE_REQUEST* request)
{
    bfsmBODY_DATA* data = state.Data();
    if (!data || !request)
        return;
    data->states.wantedOrientation = request->orientation;
    data->states.targetVelocity = request->velocity;
    data->states.turnAngle = request->turnAngle;
    // The difference is tested per axis against a small tolerance instead of for exact equality.
    // Each axis must be within 1e-6 to mean "no target"; a difference of (0.5, 0, 0) already makes
    // it a real one.
    const m3dV away = request->target - bfsmNO_POSITION;
    if (m3dAbs(away.x) < 1e-6f && m3dAbs(away.y) < 1e-6f && m3dAbs(away.z) < 1e-6f)
        return;
    // Reached only with a real target. A request without one leaves both the earlier moveTarget
    // and bfsmBODY2_MOVE_FLAG standing, though its orientation, velocity and turn were taken
    // above.
    data->states.moveTarget = request->target;
    if (request->stop != 0)
        data->states.flags2 |= bfsmBODY2_MOVE_FLAG;
    else
        data->states.flags2 &= ~bfsmBODY2_MOVE_FLAG;
}

void bfsmBASE_DUTIES::OnKeepClampedOn(bfsmBODY_STATE& state)
{
    // A static handler is given no parameters, so it finds them through the state's description.
    // This works for both kinds of description that carry them.
    if (const bfsmBASE_PARAMS* params = bfsmBaseParamsOf(state); params && params->isControlGroupActionClampMode)
        SetFlag<bfsmBODY_GRP_ACTION_CLAMPED, true>(state);
}

void bfsmBASE_DUTIES::OnKeepClampedOff(bfsmBODY_STATE& state)
{
    if (const bfsmBASE_PARAMS* params = bfsmBaseParamsOf(state); params && params->isControlGroupActionClampMode)
        SetFlag<bfsmBODY_GRP_ACTION_CLAMPED, false>(state);
}

void bfsmBASE_DUTIES::OnJumpClearList(bfsmBODY_STATE& state)
{
    // Three users become one; an empty list or a single user is left alone.
    if (bfsmBODY_DATA* data = state.Data(); data && data->states.handles.users.Count() > 1)
        data->states.handles.users.Truncate(1);
}

bool bfsmBASE_DUTIES::OnQueryHandles(bfsmBODY_STATE& state, hoHANDLE_LIST* list)
{
    const bfsmBODY_DATA* data = state.Data();
    if (!data || !list)
        return false;
    // The list is not cleared first, so entries already in it stay. The answer is true even when
    // the body has no users to add.
    for (const dsREF_PTR<hoUSER>& user : data->states.handles.users)
        list->users.Push(user);
    return true;
}

// --- the description -----------------------------------------------------------------------

const fsmEVENT_MAP* bfsmBASE_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gBaseMap, &bfsmBODY_STATE_DESC::ClassEventMap, &bfsmBASE_DUTIES::AddHandlers);
}

void bfsmBASE_DESC::Load(psSECTION section, const char* label)
{
    bfsmBODY_STATE_DESC::Load(section, label);
    // The parent class reads its keys first, then the shared parameters are read from the same
    // section.
    Read(section);
}

void bfsmBASE_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto* from = dynamic_cast<const bfsmBASE_DESC*>(&source);
    auto* to = dynamic_cast<bfsmBASE_DESC*>(&destination);
    // Copies only when both sides are of this kind; otherwise the destination is left unchanged.
    if (from && to)
        to->CopyFrom(*from);
}

// --- the state -----------------------------------------------------------------------------

void bfsmBASE_STATE::DescriptionChanged()
{
    bfsmBODY_STATE::DescriptionChanged();
    // The duties are given this kept pointer, so it has to be renewed whenever the description
    // changes. It is null for a description of another kind.
    m_baseDesc = dynamic_cast<const bfsmBASE_DESC*>(GetDescription());
}

void bfsmBASE_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    // Runs after the parent's Enter; Exit reverses the order, so the duties finish before the
    // parent class leaves.
    m_duties.Enter(*this, BaseDesc());
}

void bfsmBASE_STATE::Exit()
{
    m_duties.Exit(*this, BaseDesc());
    bfsmBODY_STATE::Exit();
}

void bfsmBASE_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    m_duties.Update(*this, BaseDesc());
}

void bfsmBASE_STATE::ApplyFrame()
{
    bfsmBODY_STATE::ApplyFrame();
    m_duties.ApplyFrame(*this, BaseDesc());
}

bool bfsmBASE_STATE::Poll()
{
    bfsmBODY_STATE::Poll();
    return m_duties.Poll(*this);
}

bool bfsmBASE_STATE::IsSyncSkipped(dsSTRID eventId) const
{
    const bfsmBASE_DESC* desc = BaseDesc();
    // Without a base description there is no list to search, and only the empty id counts as
    // skipped, as in bfsmBASE_PARAMS.
    return desc ? desc->IsSyncSkipped(eventId) : eventId.IsEmpty();
}

void bfsmAddBaseKind(fsmSTATE_FACTORY& registry)
{
    // Copy is registered with the kind so that a description can start from another's values
    // before Load reads its own keys over them.
    registry.AddKind("base", &NewBaseState, &NewBaseDesc, &bfsmBASE_DESC::Copy);
}
