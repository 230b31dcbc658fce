/*
 * Turns the events a character body receives into changes of its body data, its mover and its
 * object instance, and registers the types and hooks those events rely on. The handlers check the
 * pointers they were given and the body before they write, so an event that comes too early or
 * without data mostly changes nothing. OnRevitalizeBody and OnReset place nothing themselves: they
 * send the caller's record on as a further event, and OnSetPosDir is the code that applies such a
 * record. The weapon handlers run only after ListenToWeaponList has subscribed them, and keep the
 * tool, the next tool and the weapon name in step with the list.
 */
#include "engine/body/bsm_commands.h"

#include <algorithm>
#include <cstddef>

#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_lipsync.h"
#include "engine/attack/ai_fireable.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_script.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_interaction.h"
#include "engine/damage/dmg_damage.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_fireable.h"
#include "engine/wpn/wpn_list.h"

void bsmRegisterCommands()
{
    // The parameter types, then the classes ("body_fsm" derives from "fsm":
    // that class goes into a registry that lacks it), then the part kinds.
    bsmRegisterParamRecords();
    propRegisterFsm();
    bsmRegisterPropertyClasses();
    bfsmRegisterPartKinds();
    bsmInstallCdtHooks();
    // An AI unit's wounds reach its body as the body's hit records.
    aiSetWoundBodyHook(&bsmWoundBody);
    // The state types: "human" first, then "body", both in the library.
    bfsmRegisterHumanStateTypes(bfsmHumanStateRegistry());
    bfsmRegisterBodyStateTypes(bfsmBodyStateRegistry());
    bfsmEnterStateRegistries();
    // The lip-sync state's spline folders.
    animLipSyncSetupFolders();
}

// --- the hit record ------------------------------------------------------------------------

bool bfsmHIT_RECORD::HasStrength(dsSTRID id) const
{
    // The search needs the list sorted by bfsmIdBelow, the order AddStrength keeps. It gives the
    // first id not below the wanted one, so the end test must come before the comparison.
    const auto at = std::lower_bound(strengths.begin(), strengths.end(), id, bfsmIdBelow);
    return at != strengths.end() && *at == id;
}

// Keeps the list sorted and free of duplicates: a new id goes in at the position the search found,
// and an id already there leaves the list as it was.
void bfsmHIT_RECORD::AddStrength(dsSTRID id)
{
    const auto at = std::lower_bound(strengths.begin(), strengths.end(), id, bfsmIdBelow);
    if (at == strengths.end() || *at != id)
        strengths.insert(at, id);
}

// --- the body property's handlers -------------------------------------------------------------

void propBODY_FSM::OnSetPosDir(bfsmPOS_DIR* record)
{
    if (!record)
        return;
    // The direction and the up are normalized as copies, so the sender's record stays unchanged. A
    // direction that cannot be normalized ends the call before anything is written.
    m3dV forward = record->direction;
    if (!forward.Normalize())
        return;
    m3dV up = record->up;
    if (!up.Normalize())
        up = {0.0f, 1.0f, 0.0f};
    // An up along the direction gives no frame: the frame of the direction
    // alone is taken. Otherwise the up is made square to the direction.
    m3dMATR matrix;
    // With forward (0, 0, 1) and up (0, 0.6, 0.8) the side is (0.6, 0, 0), normalized to (1, 0,
    // 0), and the new up is forward x side = (0, 1, 0). The lean of the given up towards the
    // direction is gone, while the direction itself is kept exactly.
    m3dV side = m3dV::Cross(up, forward);
    if (side.Normalize()) {
        // Forward and side are unit vectors at right angles, so their product already has length
        // 1.
        up = m3dV::Cross(forward, side);
        matrix.SetAxes(record->position, &side, &up, &forward);
    } else {
        matrix.SetDirUp(record->position, forward);
    }
    if (m_body) {
        if (objINSTANCE* instance = m_body->GetInstance()) {
            instance->SetMatrix(matrix);
            instance->SetDirty(objDIRTY_BOUNDS);
            instance->Update(objDIRTY_MATRIX);
        }
    }
    if (bfsmBODY_DATA* data = GetBodyData()) {
        // The placement has to be stored before the refresh below, which restarts the mover from
        // it.
        data->states.placement = matrix;
        // The mover starts over at the placement: collision, mover part, fall.
        m_body->GetMover().Refresh(*m_body, data->states.weaponName, bfsmREFRESH_REPLACE);
        // The up is read back from the matrix, not from the local variable: when SetDirUp built
        // the frame, the local one still lies along the direction.
        data->move.up = {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
        data->move.forward = forward;
        data->states.aimDirection = forward;
    }
}

// The player's health sends its revival as its own record (it cannot see
// this one); the body reads that as a position-direction record.
static_assert(sizeof(plrREVITALIZE_BODY) == sizeof(bfsmPOS_DIR) &&
                  offsetof(plrREVITALIZE_BODY, position) == offsetof(bfsmPOS_DIR, position) &&
                  offsetof(plrREVITALIZE_BODY, direction) == offsetof(bfsmPOS_DIR, direction) &&
                  offsetof(plrREVITALIZE_BODY, up) == offsetof(bfsmPOS_DIR, up),
              "the player's revival record is read as the body's position-direction record");

// Resets the body with the record as the new place, unless its owner's health is still dying or
// dead; then the event is dropped. A body without an owner, or whose owner has no damage receiver,
// is reset too.
void propBODY_FSM::OnRevitalizeBody(bfsmPOS_DIR* record)
{
    const auto* owner = GetOwner();
    // The fireable found may be of another type; the cast then gives null, which counts as having
    // no health to ask.
    const auto* health = owner ? dynamic_cast<const dmgRECEIVER*>(propFindFireable(owner->GetContainer())) : nullptr;
    if (!health || (health->GetHealthState() & (dmgHEALTH_DYING | dmgHEALTH_DEAD)) != 0)
        Notify(fsmGetResetEventId(), record);
}

void propBODY_FSM::OnGetHoEnterParam(hoEDGE_QUERY* query)
{
    // Without an owner the second argument is false, so the query is filled as for a body that is
    // not the local player's.
    if (query && m_body)
        m_body->FillCoverParams(*query, GetOwner() && sysIsLocalPlayer(GetOwner()));
}

void propBODY_FSM::OnGetHoInfo(hoBODY_COVER_INFO* info)
{
    if (!info || !m_body)
        return;
    // Cleared first, so that a record used a second time does not keep the interaction of an
    // earlier query when there is no valid one now.
    info->current.reset();
    if (m_body)
        if (const std::shared_ptr<hoINTERACTION>& current = m_body->GetMover().interaction;
            current && current->IsValid())
            info->current = current;
    // The two stored interactions are handed over as they are; only the current one has to pass
    // IsValid.
    info->stored[0] = m_body->state.states.interactions.shared;
    info->stored[1] = m_body->state.states.interactions.second;
}

// Answers zero when there is no body or when its current movement is not a mover part, so the
// caller gets a defined vector in these cases too.
void propBODY_FSM::OnGetCurLinSpeed(m3dV* out)
{
    const auto* part = m_body ? bfsmMoverPartOf(m_body->GetMover().movement.Get()) : nullptr;
    if (out)
        *out = part ? part->GetVelocity() : m3dV{0.0f, 0.0f, 0.0f};
}

void propBODY_FSM::OnDbgGetInfoSys(void** out)
{
    // The receiver gets an untyped pointer to the body's own part set: it must know the type, and
    // it does not own the set.
    if (out)
        *out = m_body ? &m_body->GetPartSet() : nullptr;
}

void propBODY_FSM::OnDisableHits()
{
    if (bfsmBODY_DATA* data = GetBodyData())
        data->controlFlags |= bfsmCONTROL_HITS_OFF;
}

void propBODY_FSM::OnEnableCdt(uint8_t* on)
{
    // The data is one byte, any non-zero value meaning on. Null data leaves the setting alone
    // instead of switching it off.
    bfsmBODY_DATA* data = GetBodyData();
    if (data && on)
        data->states.collisionEnabled = *on != 0;
}

void propBODY_FSM::OnSwitchCdtToPhys(void* /*data*/)
{
    bfsmBODY_DATA* data = GetBodyData();
    if (!data)
        return;
    // The request to go over to physics also takes the body out of character-to-character
    // collision in both directions, as the one that affects and as the one affected.
    data->states.switchCdtToPhys = true;
    data->states.char2charAffect = false;
    data->states.char2charAffected = false;
}

void propBODY_FSM::OnAttachSubFsm(fsmSTATE* state)
{
    // The sub machine's states take the body; the property's own
    // listeners hear of it with the property (the data "bfsm__set_body"
    // carries everywhere).
    if (state)
        state->BroadcastEvent(bsmGetBfsmSetBodyEventId(), this);
    // Sent even when no sub machine state was given, so the listeners of the property hear of the
    // body in either case.
    Notify(bsmGetBfsmSetBodyEventId(), this);
}

// Starts the machine over in a fixed order: old goals, detach, the resets, the new place, the init
// events and last the animation. With a null record the body starts over where it stands.
void propBODY_FSM::OnReset(bfsmPOS_DIR* record)
{
    if (bfsmBODY_DATA* data = GetBodyData()) {
        // The goals go first, so that no state handling the events below can still steer for the
        // old target.
        data->move.goalPosition = {0.0f, 0.0f, 0.0f};
        data->states.moveTarget = {0.0f, 0.0f, 0.0f};
    }
    // These two bytes live on the stack of this call, so a handler must read them at once and not
    // keep the pointer.
    uint8_t detach[2] = {1, 0};
    Notify(smtGetCmdDetachEventId(), detach);
    if (fsmSTATE* root = GetRoot())
        root->HandleEvent(fsmGetResetEventId(), nullptr);
    // The root gets the plain reset, the active state the separate multi reset, and the active
    // state is asked for only after the root has handled its event.
    if (fsmSTATE* active = GetActiveState())
        active->HandleEvent(fsmGetResetMultiEventId(), nullptr);
    // Placed after the resets and before the init events, so that states which initialize
    // themselves already find the body at its new position.
    if (record)
        Notify(bsmGetBfsmSetPosDirEventId(), record);
    if (fsmSTATE* root = GetRoot())
        root->HandleEvent(fsmPropInitId(), nullptr);
    Notify(fsmPropInitId(), nullptr);
    objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr;
    // The animation commands are cleared last, which also covers those the handlers above may have
    // given.
    if (objBODY_SET* set = instance ? anmGetBodySet(instance) : nullptr)
        set->Apply(animCMD_RESET());
}

void propBODY_FSM::OnAimingSet(bfsmAIMING_RECORD* record)
{
    bfsmBODY_DATA* data = GetBodyData();
    if (!record || !data)
        return;
    // A new aim record also lifts an earlier switch-off of aiming; the other control flags stay.
    data->controlFlags &= ~uint32_t(bfsmCONTROL_AIM_OFF);
    // The target is kept in two places, and both must change together.
    data->vector = record->target;
    data->states.aimTarget = record->target;
    data->matrix = record->matrix;
    uint32_t& flags = data->move.flags2;
    // Both marks are written for each record: a false one clears the flag an earlier record set.
    flags = record->shootFirst ? flags | bfsmMOVE2_AIM_SHOOT_FIRST : flags & ~uint32_t(bfsmMOVE2_AIM_SHOOT_FIRST);
    flags = record->shootSecond ? flags | bfsmMOVE2_AIM_SHOOT_SECOND : flags & ~uint32_t(bfsmMOVE2_AIM_SHOOT_SECOND);
    // Also false for a NaN direction.
    if (record->direction.LengthSq() >= 1e-12f) {
        // The limit is a squared length, 1e-12 for a length of 1e-6. A direction of length 1e-5
        // gives 1e-10 and is taken; one of 1e-7 gives 1e-14, and the earlier direction stays. The
        // vector is stored as given, not normalized.
        data->states.aimDirection = record->direction;
        flags |= bfsmMOVE2_AIM_GIVEN;
    }
}

// --- the weapon list ----------------------------------------------------------------------

wpnLIST_BASE* propBODY_FSM::FindWeaponList() const
{
    const auto* owner = GetOwner();
    return owner ? dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(owner->GetContainer())) : nullptr;
}

// May be called again: when the list found is the one already held, nothing is subscribed a second
// time. When none is found, the list held stays.
void propBODY_FSM::ListenToWeaponList()
{
    wpnLIST_BASE* list = FindWeaponList();
    if (!list || list == m_weaponList.Get())
        return;
    // Stored before subscribing, since OnStartWeaponChange looks up its slot through this
    // reference.
    m_weaponList.Set(list);
    // The lambdas capture nothing and so fit a plain function pointer; the property travels as the
    // context argument and is cast back inside.
    list->Subscribe(
        wpnListEventId("cur_wpn_changed"),
        [](void* self, void* data) { static_cast<propBODY_FSM*>(self)->OnCurWeaponChanged(data); }, this);
    list->Subscribe(
        wpnListEventId("start_wpn_change"),
        [](void* self, void* data) { static_cast<propBODY_FSM*>(self)->OnStartWeaponChange(data); }, this);
    list->Subscribe(
        wpnListEventId("stop_wpn_change"),
        [](void* self, void* data) { static_cast<propBODY_FSM*>(self)->OnStopWeaponChange(data); }, this);
}

// An argument with its flag set is ignored. Null data is not: like an argument without a weapon it
// means empty hands, giving the tool "HOLSTER", an empty weapon name and no weapon held.
void propBODY_FSM::OnCurWeaponChanged(void* data)
{
    const auto* arg = static_cast<const WPN_EVENT_ARG*>(data);
    bfsmBODY_DATA* body = GetBodyData();
    if ((arg && arg->flag) || !body)
        return;
    static const dsSTRID holster("HOLSTER");
    body->states.tool = holster;
    if (arg && arg->weapon) {
        body->states.tool = arg->weapon->GetHolderId();
        body->states.weaponName = arg->weapon->GetTypeName();
        // The refresh is passed the name from the body data, so the name must be assigned first.
        m_body->GetMover().Refresh(*m_body, body->states.weaponName, bfsmREFRESH_WEAPON_HOLDER);
        m_weapon.Set(arg->weapon);
    } else {
        body->states.weaponName = dsSTRID();
        m_weapon.Release();
    }
}

// Notes the holder of the weapon being changed to while the change runs. The current tool stays
// until OnCurWeaponChanged, and OnStopWeaponChange clears the note again.
void propBODY_FSM::OnStartWeaponChange(void* data)
{
    const auto* info = static_cast<const WPN_LIST_EVENT_INFO*>(data);
    wpnLIST_BASE* list = m_weaponList.Get();
    bfsmBODY_DATA* body = GetBodyData();
    if (!info || !list || !body)
        return;
    // A slot the list does not hold, or an empty one, changes nothing.
    if (const wpnWEAPON* weapon = list->FindSlotWeapon(info->slotNameTo))
        body->states.nextTool = weapon->GetHolderId();
}

void propBODY_FSM::OnStopWeaponChange(void* /*data*/)
{
    if (bfsmBODY_DATA* body = GetBodyData())
        body->states.nextTool = dsSTRID();
}
