/*
 * Runs a character's body frame by frame. Init builds the body, starts the state machine, picks
 * the context its flags go to and prepares the mover. In BodyUpdate the states leave their
 * requests in the shared bfsmBODY_DATA, the mover consumes them, its state word and the
 * animation's marks go out as flags and events, and EndFrame empties the record for the next
 * frame. Term and the destructor undo the weapon-list subscription and the context choice. Around
 * this core the code reads the descriptions, turns sounds into lip-sync lines, passes two AI flags
 * through a bit stream and registers the property classes.
 */
#include "engine/body/bsm_prop.h"

#include <algorithm>
#include <cstring>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_lipsync.h"
#include "engine/body/bsm_names.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/body/bsm_script.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_system.h"
#include "engine/wpn/wpn_list.h"

dsCLASS_MASK propBODY_SYNC_DESC::s_classMask;
dsCLASS_MASK propBODY_SYNC_SERVER_DESC::s_classMask;

namespace {

// Masks are compared whole: equal when each includes the other.
bool SameMask(const dsCLASS_MASK& a, const dsCLASS_MASK& b) { return a.Includes(b) && b.Includes(a); }

void PropReadBool(const psSECTION& section, const char* key, bool& value)
{
    // The current value is also the default, so a section without the key keeps what was there
    // before.
    value = section.GetBoolDef(key, value) != 0;
}

}   // namespace

// --- body_fsm ------------------------------------------------------------------------

const dsCLASS_MASK& propBODY_FSM_DESC::GetClassMask() const { return propGetKindMask(propKIND_BODY_FSM); }

void propBODY_FSM_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFSM_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    psSECTION body;
    if (section.ReadSection("body", body)) {
        bodyParams.Read(body);
        // The table is merged into, not replaced: a section read later changes the kinds it names
        // and leaves the other pairs standing.
        parts.Read(body);
    }
    PropReadBool(section, "isDirectUpdate", isDirectUpdate);
    PropReadBool(section, "enableBlinking", enableBlinking);
    PropReadBool(section, "isDisableCdtOnRag", isDisableCdtOnRag);
}

bool propBODY_FSM_DESC::CompileScripts(const char* context)
{
    if (!propFSM_DESC::CompileScripts(context))
        return false;
    // This method never sets the flag itself; OnCompiled and OnReplaced do. Once it is set, a
    // further call compiles the base's scripts only and does not build the class or bind the body
    // natives again.
    if (m_bodyNativesBound)
        return true;
    BuildClass(false, false);
    return bsmBindBodyNatives(*this);
}

void propBODY_FSM_DESC::OnCompiled()
{
    propFSM_DESC::OnCompiled();
    m_bodyNativesBound = true;
}

// Marks natives as bound according to the class mask handed in. The body's own mask covers both
// levels, so the base is told and the body flag is set; the plain fsm mask covers the base alone,
// and CompileScripts still has the body natives to bind. An empty mask is ruled out before the
// comparison, so it matches nothing.
void propBODY_FSM_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    const dsCLASS_MASK& body = propGetKindMask(propKIND_BODY_FSM);
    const dsCLASS_MASK& fsm = propGetKindMask(propKIND_FSM);
    if (!body.IsEmpty() && SameMask(common, body)) {
        propFSM_DESC::OnReplaced(fsm);
        m_bodyNativesBound = true;
    } else if (!fsm.IsEmpty() && SameMask(common, fsm)) {
        propFSM_DESC::OnReplaced(fsm);
    }
}

int32_t propBODY_FSM_DESC::ProcAnimRotBit() const
{
    // -1 means not looked up yet. The name is added to the owner's description once and its index
    // kept; while the owner is not an iactor the value stays -1 and the next call tries again.
    if (m_procAnimRotBit == -1) {
        if (auto* owner = dynamic_cast<iactor*>(GetOwnerDesc()))
            m_procAnimRotBit = owner->AddStateName("PROC_ANIM_ROT");
    }
    return m_procAnimRotBit;
}

// --- the body property ----------------------------------------------------------------

propBODY_FSM::propBODY_FSM()
{
    Bind(bsmGetBfsmGetHoEnterParamEventId(), this, &propBODY_FSM::OnGetHoEnterParam);
    Bind(bsmGetBfsmGetHoInfoEventId(), this, &propBODY_FSM::OnGetHoInfo);
    Bind(bsmGetBfsmSetPosDirEventId(), this, &propBODY_FSM::OnSetPosDir);
    Bind(bsmGetBfsmRevitalizeBodyEventId(), this, &propBODY_FSM::OnRevitalizeBody);
    Bind(bsmGetBfsmGetCurLinSpeedEventId(), this, &propBODY_FSM::OnGetCurLinSpeed);
    Bind(bsmGetBfsmDbgGetInfoSysEventId(), this, &propBODY_FSM::OnDbgGetInfoSys);
    Bind(bsmGetBfsmDisableHitsEventId(), this, &propBODY_FSM::OnDisableHits);
    Bind(bsmGetBfsmEnableCdtEventId(), this, &propBODY_FSM::OnEnableCdt);
    Bind(bsmGetBfsmSwitchCdtToPhysEventId(), this, &propBODY_FSM::OnSwitchCdtToPhys);
    Bind(fsmGetAttachSubFsmEventId(), this, &propBODY_FSM::OnAttachSubFsm);
    Bind(fsmGetResetEventId(), this, &propBODY_FSM::OnReset);
    Bind(bsmGetBfsmGetCurAimingEventId(), this, &propBODY_FSM::GetCurAiming);
    Bind(bsmGetAimingSetEventId(), this, &propBODY_FSM::OnAimingSet);
}

propBODY_FSM::~propBODY_FSM()
{
    // After Term both this and the context release find nothing left to do; they matter for a
    // property destroyed without it.
    if (wpnLIST_BASE* list = m_weaponList.Get())
        list->Unsubscribe(this);
    ReleaseChosenContext();
    // The machine's states point at the body: they go first.
    m_body = nullptr;
}

const propBODY_FSM_DESC* propBODY_FSM::BodyDesc() const
{
    // The body update asks several times a frame: the cast is made again
    // only for another description.
    propDESC* desc = GetDesc();
    if (desc != m_castDesc.Get()) {
        m_castDesc = desc;
        // A failed cast is remembered as null as well, so callers have to handle null even when
        // the property has a description.
        m_bodyDesc = dynamic_cast<const propBODY_FSM_DESC*>(desc);
    }
    return m_bodyDesc;
}

bool propBODY_FSM::Init()
{
    const propBODY_FSM_DESC* desc = BodyDesc();
    // The body must exist before propFSM::Init, because the attach event sent from there is what
    // gives it to the states. A body that is already set is kept.
    if (!m_body && desc) {
        m_ownBody = std::make_unique<bfsmBODY>(*desc, GetOwner());
        m_body = m_ownBody.get();
    }
    // The machine's Init tells "fsm__attach_sub_fsm" with its active state:
    // every state gets the body there.
    if (!propFSM::Init())
        return false;
    if (dsIsHost())
        if (fsmSTATE* root = GetRoot())
            root->BroadcastEvent(fsmGetServerStartEventId(), nullptr);
    // A machine no controller gave a context raises its flags where the
    // character's controllers and its AI read them: into its use
    // processor's context, else into the property's own.
    if (fsmSTATE* root = GetRoot(); root && !CurrentContext()) {
        const iaIACTOR* owner = GetOwner();
        auto* processor = owner ? dynamic_cast<usePROCESSOR*>(propFindUseProcessor(owner->GetContainer())) : nullptr;
        // Remembered so that ReleaseChosenContext can later tell this choice from a context
        // somebody else has set since.
        m_chosenContext = processor ? &processor->GetContext() : &m_flagContext;
        root->SetContext(m_chosenContext);
    }
    if (m_body) {
        m_body->GetMover().Init(*m_body);
        bfsmMOVER::SetGravity(m_body->state, m3dV{0.0f, -9.81f, 0.0f});
        m_body->state.move.movementScale = 1.0f;
        if (desc)
            m_body->state.states.ragdollValue = desc->isDisableCdtOnRag ? 0x4000 : 128;
        if (m_body->GetParams().flags & bfsmBODY_PARAMS::kMovingHitPart)
            m_body->state.controlFlags |= bfsmCONTROL_MOVING_PART;
    }
    ListenToWeaponList();
    return true;
}

void propBODY_FSM::Update()
{
    const propBODY_FSM_DESC* desc = BodyDesc();
    // With isDirectUpdate nothing runs from here: BodyUpdate then has to be called directly, with
    // its own frame time.
    if (desc && desc->isDirectUpdate)
        return;
    BodyUpdate(gsFRAME_STATE::GetFrameTime());
}

// The order carries the frame. The one-frame marks go first, then the states write their requests,
// the mover uses them up, the published flags are taken from the state word it has just renewed,
// and EndFrame comes after the last reader of the record. Without a body the machine still
// advances and the steps that need the body are passed over.
void propBODY_FSM::BodyUpdate(float dt)
{
    if (bfsmBODY_DATA* data = GetBodyData()) {
        data->states.flags &= ~uint32_t(bfsmBODY_TRAN_PJL);
        // The mover reads the frozen velocity and the weightless mark after
        // this update: they last until the next one.
        data->move.flags2 &= ~uint32_t(bfsmMOVE2_VELOCITY_FROZEN | bfsmMOVE2_WEIGHTLESS);
        if (objINSTANCE* instance = m_body->GetInstance())
            instance->GetMatrix(data->states.centre);
        // A ragdoll that has taken the character over carries its centre:
        // the instance stays where the character fell.
        bfsmRagdollCentre(*m_body, data->states.centre);
        // While the timer runs the velocity counts as frozen, which keeps the mover from starting
        // a fall off the floor. With 0.05 left and a dt of 0.03, this frame sets the bit and
        // leaves 0.02; the next also sets it and ends at 0; the one after leaves it clear.
        if (m_fallOffTime > 1e-6f) {
            m_fallOffTime = std::max(m_fallOffTime - dt, 0.0f);
            data->move.flags2 |= bfsmMOVE2_VELOCITY_FROZEN;
        }
    }
    Advance(dt);
    // Placed before the mover's update so that the face requests are in the record when the
    // animation part plays it; pushed later, they would be cleared by EndFrame unplayed.
    UpdateFace(dt);
    // The mover moves the character by the frame's animation and the
    // motion requests the states left; the body keeps its state word.
    if (GetBodyData()) {
        m_body->Update(dt);
        PublishBodyProperties();
    }
    // The states' work after the frame's animation (sequence ends, layer
    // reports).
    if (fsmSTATE* root = GetRoot())
        root->ApplyFrame();
    // The face shows the line the lip-sync state plays.
    if (bfsmFACE_PLAYER* face = m_body ? m_body->GetMover().face.Get() : nullptr)
        face->Apply(m_body->GetInstance());
    DispatchAnimationFlags();
    RaiseProcAnimRot();
    EndFrame();
    // The own context shows this update's flags only.
    if (CurrentContext() == &m_flagContext) {
        // The effective flags are emptied before the merge, otherwise those of the last update
        // would linger. A context that belongs to a processor or a controller is not touched here.
        m_flagContext.GetEffectiveFlags().ClearAll();
        m_flagContext.MergeFlags();
    }
}

ctrlCONTEXT* propBODY_FSM::CurrentContext() const
{
    // The machine hands its context to its states: the current one holds it.
    const fsmSTATE* root = GetRoot();
    return root ? root->GetCurrentContext() : nullptr;
}

void propBODY_FSM::RaiseProcAnimRot()
{
    const bfsmBODY_DATA* data = GetBodyData();
    const propBODY_FSM_DESC* desc = BodyDesc();
    iaIACTOR* owner = GetOwner();
    if (!data || !desc || !owner || !(m_body->GetParams().flags & bfsmBODY_PARAMS::kProcAnimRot))
        return;
    const uint32_t word = data->states.moverState;
    // 0x80 is the bit PublishBodyProperties raises as gBfsmNameBodyShootingEnd, and 0x1 is
    // bfsmMOVER_SHOOT_PART. A word of 0x80 sets the owner's state bit, 0x81 does not. This method
    // only sets the bit and never clears it.
    if ((word & 0x80) && !(word & 0x1))
        owner->GetStateBits().Set(desc->ProcAnimRotBit());
}

// Translates the mover's state word into named flags in the context's pending set. It has to
// follow the mover's update, or the flags would describe the frame before.
void propBODY_FSM::PublishBodyProperties()
{
    const bfsmBODY_DATA* data = GetBodyData();
    ctrlCONTEXT* context = CurrentContext();
    if (!data || !context)
        return;
    STRID_FLAGS& flags = context->GetPendingFlags();
    const auto raise = [&flags](const fsmNAME_ID& name) {
        // A refused name has no flag of its own, so its index must not be used as a position.
        if (name.index != fsmNAME_ID::REFUSED)
            flags.Set(name.index);
    };
    const uint32_t word = data->states.moverState;
    if (word & 0x8u)
        raise(gBfsmNameAfShooting);
    if (word & 0x80u)
        raise(gBfsmNameBodyShootingEnd);
    if (word & 0x100u)
        raise(gBfsmNameBodyShootingStart);
    if (word & bfsmMOVER_SHOOT_ACTION_FRAME)
        raise(gBfsmNameBodyShootingAnim);
    // The next three tests overlap. A word of 0x11 raises gBfsmNameAnimShooting and
    // gBfsmNameShootingAnimApproval; 0x13 swaps the first for gBfsmNameDisabledAnimShooting but
    // keeps the approval, which only 0x20 takes away.
    if ((word & bfsmMOVER_SHOOT_PART) && !(word & bfsmMOVER_SHOOT_DISABLED))
        raise(gBfsmNameAnimShooting);
    if (word & bfsmMOVER_SHOOT_DISABLED)
        raise(gBfsmNameDisabledAnimShooting);
    if ((word & bfsmMOVER_SHOOT_NOW) && !(word & bfsmMOVER_SHOOT_UNDEFINED))
        raise(gBfsmNameShootingAnimApproval);
    static const dsSTRID holster("HOLSTER");
    // A character whose tool was never set counts as holstered too.
    if (!data->states.tool.IsValid() || data->states.tool == holster)
        raise(gBfsmNameHolster);
}

void propBODY_FSM::UpdateFace(float dt)
{
    const propBODY_FSM_DESC* desc = BodyDesc();
    bfsmBODY_DATA* data = GetBodyData();
    objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr;
    const objBODY_SET* set = instance ? anmGetBodySet(instance) : nullptr;
    if (!desc || !desc->enableBlinking || !data || !set)
        return;
    const objBODY_KEY idle = set->FindKeyByName("FACE_IDLE");
    const objBODY_KEY blink = set->FindKeyByName("FACE_BLINK");
    // Both animations are needed: with either missing, no face request is made and the blink timer
    // stands still. The flag limits the log to one line per property, since this point is reached
    // again on each update.
    if (!idle.IsValid() || !blink.IsValid()) {
        if (!m_faceMissingLogged)
            osLogOutput("body_fsm: %s has no \"FACE_IDLE\" or \"FACE_BLINK\" animation: the face stays still",
                        GetOwner() ? GetOwner()->GetName().CStr() : "a character");
        m_faceMissingLogged = true;
        return;
    }
    m3dCountDown(m_blinkTimer, dt);
    // A blink is requested for a single frame, after which the timer is drawn anew between 4 and 8
    // seconds. In the other frames the idle face is requested again each time, because EndFrame
    // empties the request list.
    if (m_blinkTimer < 1e-6f) {
        bfsmPushAnimRequest(blink, -1.0f, *data, 0, 1.0f);
        m_blinkTimer = m3dGlobalRand().NextFloatRange(4.0f, 8.0f);
    } else {
        bfsmPushAnimRequest(idle, -1.0f, *data, 0, 1.0f);
    }
}

void propBODY_FSM::DispatchAnimationFlags()
{
    objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr;
    objBODY_SET* set = instance ? anmGetBodySet(instance) : nullptr;
    if (!set)
        return;
    if (HasHandler(bsmGetBfsmHandleAfEventId())) {
        // A handler may change the marks: this frame's are copied.
        const dsVECTOR<objBODY_EVENTS::MARK> marks = set->GetEventMarks().GetKeyed();
        for (const objBODY_EVENTS::MARK& mark : marks) {
            const m3dANIM_RANGE* range =
                mark.bit < objBODY_EVENT_BITS ? set->FindPart(objBODY_KEY{mark.index, mark.sub}) : nullptr;
            // A mark is passed over when its part is not in the set, its bit lies beyond the
            // part's events, or the event has no text.
            if (!range || mark.bit >= range->events.Count() || range->GetEventText(mark.bit).Length() == 0)
                continue;
            // Handlers get the bit counted from 1: a mark with bit 0 arrives as 1, bit 4 as 5.
            bfsmANIM_FLAG_RECORD record{range->GetEventText(mark.bit), int32_t(mark.bit) + 1};
            Notify(bsmGetBfsmHandleAfEventId(), &record);
        }
    }
    // The named events have a handler of their own and go out after the marks; the list is copied
    // only when somebody listens.
    if (!HasHandler(bsmGetBfsmHandleAnimEventEventId()))
        return;
    // A handler may change the list: the events of this frame are copied.
    const dsVECTOR<dsSTRID> events = set->GetLockedList();
    for (dsSTRID event : events)
        Notify(bsmGetBfsmHandleAnimEventEventId(), &event);
}

// Clears what the states must write afresh each frame. The mover has already used these values, so
// a speed left in the accumulator, for example, would move the character a second time.
void propBODY_FSM::EndFrame()
{
    bfsmBODY_DATA* data = GetBodyData();
    if (!data)
        return;
    const m3dV zero{0.0f, 0.0f, 0.0f};
    data->move.speedAccumulator = zero;
    data->move.accelAccumulator = zero;
    data->move.angularAccumulator = zero;
    data->move.flags2 &= ~uint32_t(bfsmMOVE2_FRAME_BITS);
    // The frame's scales of the movement back to 1 (a state may change
    // them for a frame).
    data->move.movementScale = 1.0f;
    data->move.integrationScale = 1.0f;
    data->requests.clear();
    data->flags &= ~1u;
    // The lower bound above the upper one makes an empty range, which holds until new bounds are
    // written.
    data->lowerBound = 2000000.0f;
    data->upperBound = -2000000.0f;
    data->states.switchCdtToPhys = false;
    data->states.flags &= ~uint32_t(bfsmBODY_FRAME_BITS);
    // A move controller entered in a later frame starts afresh.
    data->states.moveCtrlPhase = -1;
}

void propBODY_FSM::ChangeSuspendMask(uint32_t previousMask, uint32_t newMask)
{
    propFSM::ChangeSuspendMask(previousMask, newMask);
    // Reacts only to bit 0x10 being switched on: a change from 0x01 to 0x11 resets the blending,
    // while 0x10 to 0x11 or 0x11 to 0x01 does not.
    if ((newMask & 0x10u) && !(previousMask & 0x10u))
        ResetBlending();
}

void propBODY_FSM::OnLevelStart()
{
    if (m_body)
        m_body->GetMover().LevelStart(*m_body);
    propFSM::OnLevelStart();
    // Only a co-op client gets here; the host and a game that is not co-op leave the active
    // state's gravity alone.
    if (dsIsVarTrue("IsCoop") && !dsIsVarTrue("IsHost"))
        if (fsmSTATE* active = GetActiveState())
            active->HandleEventId(bsmGetGravityNormalEventId());
}

void propBODY_FSM::OnLevelEnd()
{
    uint8_t detach[2] = {1, 0};
    Notify(smtGetCmdDetachTermEventId(), detach);
    // This reset carries no placement, unlike the one OnSetMatrix sends, so a state handling the
    // event must accept null data.
    if (fsmSTATE* active = GetActiveState())
        active->HandleEvent(fsmGetResetEventId(), nullptr);
    propFSM::OnLevelEnd();
}

void propBODY_FSM::PreTerm()
{
    uint8_t detach[2] = {1, 0};
    // OnLevelEnd sends the same event, so a receiver may be told to detach twice and has to bear
    // it.
    Notify(smtGetCmdDetachTermEventId(), detach);
    propFSM::PreTerm();
}

void propBODY_FSM::Term()
{
    // The lip-sync release and the context release both work through the machine's states, so they
    // come before propFSM::Term.
    if (fsmSTATE* active = GetActiveState())
        active->HandleEvent(bsmGetLipsyncReleaseEventId(), nullptr);
    if (wpnLIST_BASE* list = m_weaponList.Get())
        list->Unsubscribe(this);
    m_weaponList.Release();
    ReleaseChosenContext();
    propFSM::Term();
}

void propBODY_FSM::ReleaseChosenContext()
{
    // The states outlive the context chosen at Init (the base holds them,
    // the processor may go first): they let go of it.
    if (fsmSTATE* root = GetRoot(); root && m_chosenContext && CurrentContext() == m_chosenContext)
        root->SetContext(nullptr);
    m_chosenContext = nullptr;
}

// Turns a new matrix into a reset event instead of writing it to the instance. True tells the
// entity that the placement has been taken over.
bool propBODY_FSM::OnSetMatrix(const m3dMATR& matrix)
{
    // Before the body is built the entity places its instance itself.
    if (!m_body)
        return false;
    bfsmPOS_DIR record;
    // The matrix keeps its axes in rows: row 3 is the position, row 2 the forward direction, row 1
    // the up axis. Row 0 is not passed on. The record lives on the stack, so a handler that needs
    // it later must copy it.
    record.position = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    record.direction = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    record.up = {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    Notify(fsmGetResetEventId(), &record);
    return true;
}

void propBODY_FSM::ResetHandPlacement()
{
    if (m_body)
        m_body->GetMover().Refresh(*m_body, m_body->state.states.weaponName, bfsmREFRESH_WEAPON_HOLDER);
}

// --- the AI flags' record ---------------------------------------------------------------

void propBODY_FSM::WriteAiFlags(ds::BIT_STREAM& stream) const
{
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    const auto* sync =
        entity ? dynamic_cast<const propSYNCABLE_ENTITY*>(propFindSyncableEntity(entity->GetContainer())) : nullptr;
    bool first = false;
    bool second = false;
    // The record is one bit long when there is nothing to tell and three bits otherwise. Flags are
    // sent only for an entity with an active syncable property whose brain supplies them.
    const bool valid = sync && sync->IsActive() && aiGetBrainNetFlags(entity, first, second);
    stream.Write(valid ? 1u : 0u, 1);
    if (valid) {
        stream.Write(first ? 1u : 0u, 1);
        stream.Write(second ? 1u : 0u, 1);
    }
}

// Must take the bits in the order WriteAiFlags puts them. False means the stream gave too little;
// a record marked as not valid is a success that leaves the earlier flags in place.
bool propBODY_FSM::ReadAiFlags(ds::BIT_STREAM& stream)
{
    uint32_t valid = 0;
    if (!stream.Read(valid, 1))
        return false;
    if (!valid)
        return true;
    uint32_t first = 0;
    uint32_t second = 0;
    if (!stream.Read(first, 1) || !stream.Read(second, 1))
        return false;
    // The bits are consumed even without a body, so whatever follows in the stream is still read
    // from the right position.
    if (m_body)
        m_body->GetPartSet().SetAiFlags(first != 0, second != 0);
    return true;
}

// --- the sound callbacks ---------------------------------------------------------------

namespace {

// What a sound's listener holds: the property (weakly: either may go first)
// and the sound's name.
struct BSM_SOUND_LINK {
    dsWEAK_REF<propBODY_FSM> body;
    dsSTRID sound;
};

void BsmSoundHeard(const snd::NOTIFICATION* notification, void* user, bool expression)
{
    auto* link = static_cast<BSM_SOUND_LINK*>(user);
    if (!link || !notification)
        return;
    // Kind 0 leaves the link alive for later notifications, even when the property is already
    // gone. The first other kind frees it, so the same link must not be delivered again after
    // that.
    if (notification->kind != 0) {
        // The sound's stop, or none was made: the listener is done.
        delete link;
        return;
    }
    if (propBODY_FSM* body = link->body.Get()) {
        fsmLIPSYNC_PARAM line;
        line.soundName = bfsmSoundLineName(link->sound.GetStr(), expression);
        line.isExpression = expression ? 1 : 0;
        body->SendEvent(bsmGetLipsyncStartEventId(), &line);
    }
}

void BsmVoiceHeard(const snd::NOTIFICATION* notification, void* user) { BsmSoundHeard(notification, user, false); }
void BsmExpressionHeard(const snd::NOTIFICATION* notification, void* user) { BsmSoundHeard(notification, user, true); }

}   // namespace

// Decides which callback a sound gets. Only a name that contains "_rnd" without starting with
// "vo_" counts as an expression: "step_rnd" gives false, while "vo_step_rnd" and "step" give true.
bool bfsmIsVoiceSound(const char* name)
{
    if (!name)
        return false;
    return !std::strstr(name, "_rnd") || std::strncmp(name, "vo_", 3) == 0;
}

dsSTRING bfsmSoundLineName(const char* name, bool expression)
{
    if (!name)
        return dsSTRING();
    const char* prefix = expression ? "ex_" : "vo_";
    const size_t prefixLength = 3;
    // The prefix is looked for anywhere in the name, and the line starts behind its first
    // occurrence. As a voice, "vo_guard_01.wav" becomes "guard_01"; as an expression it has no
    // "ex_", so the whole name up to the dot, "vo_guard_01", is used.
    const char* at = std::strstr(name, prefix);
    const char* line = at ? at + prefixLength : name;
    size_t length = std::strcspn(line, ".");
    // The line is cut to at most 27 characters, which with its three-letter prefix makes 30.
    length = std::min(length, size_t(30) - prefixLength);
    return dsSTRING(line, int(length));
}

void propBODY_FSM::CollectSoundCallbacks(dsSTRID soundId, propSOUND_CALLBACKS* callbacks)
{
    if (!callbacks || !soundId.IsValid())
        return;
    auto* link = new BSM_SOUND_LINK{dsWEAK_REF<propBODY_FSM>(this), soundId};
    // An accepted link belongs to the callback, which frees it at the sound's end. A refused one
    // will never be notified, so it has to be freed here.
    if (!callbacks->Add(bfsmIsVoiceSound(soundId.GetStr()) ? &BsmVoiceHeard : &BsmExpressionHeard, link))
        delete link;
}

bool propBODY_FSM::GetCurAiming(m3dV* out)
{
    // A null out, a missing body and a current part that is no animation part all end in false,
    // with out left unwritten.
    const auto* part = m_body && out ? bfsmAnimPartOf(m_body->GetMover().anim.Get()) : nullptr;
    if (!part)
        return false;
    part->GetAimDirection(*out);
    return true;
}

// --- the synchronisation descriptions ---------------------------------------------------

const dsCLASS_MASK& propBODY_SYNC_DESC::GetClassMask() const { return s_classMask; }

void propBODY_SYNC_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    if (!section.IsNull())
        nameClientClass = section.GetStringDef("nameClientClass", nameClientClass);
}

void propBODY_SYNC_DESC::OnCompiled() { m_nativesBound = true; }

void propBODY_SYNC_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    // The masks must be equal: one that merely includes the other leaves the flag as it was.
    if (!s_classMask.IsEmpty() && SameMask(common, s_classMask))
        m_nativesBound = true;
}

const dsCLASS_MASK& propBODY_SYNC_SERVER_DESC::GetClassMask() const { return s_classMask; }

// --- registration -----------------------------------------------------------------------

bool bsmRegisterPropertyClasses()
{
    BRAND_KIND* brand = propGetBrand();
    // Both parent kinds must be registered first, and an existing "body_fsm" means the work is
    // already done, so repeated calls change nothing. The result is true in these cases too and
    // does not tell whether anything was registered.
    if (!brand || !brand->FindDesc("fsm") || !brand->FindDesc("prop_syncable") || brand->FindDesc("body_fsm"))
        return true;
    const dsCLASS_MASK* syncable = &propGetKindMask(propKIND_SYNCABLE);
    // A description class's mask is assigned by its first registration;
    // the later ones keep it, whatever parent they name.
    RegisterKindClass<propBODY_FSM_DESC, propBODY_FSM>("body_fsm", "fsm", brand, propGetKindMask(propKIND_BODY_FSM),
                                                       &propGetKindMask(propKIND_FSM));
    // Parents come before the kinds that name them: "prop_sync_base", then "prop_sync_server",
    // then "prop_mp_server". Keep that order when adding a kind.
    RegisterKindClass<propBODY_SYNC_DESC, propBODY_SYNC>("prop_sync_base", "prop_syncable", brand,
                                                         propBODY_SYNC_DESC::s_classMask, syncable);
    RegisterKindClass<propBODY_SYNC_SERVER_DESC, propBODY_SYNC_SERVER>("prop_sync_server", "prop_sync_base", brand,
                                                                       propBODY_SYNC_SERVER_DESC::s_classMask,
                                                                       &propBODY_SYNC_DESC::s_classMask);
    RegisterKindClass<propBODY_SYNC_SERVER_DESC, propBODY_MP_SERVER>("prop_mp_server", "prop_sync_server", brand,
                                                                     propBODY_SYNC_SERVER_DESC::s_classMask,
                                                                     &propBODY_SYNC_DESC::s_classMask);
    RegisterKindClass<propBODY_SYNC_DESC, propBODY_MP_CLIENT>("prop_mp_client", "prop_syncable", brand,
                                                              propBODY_SYNC_DESC::s_classMask, syncable);
    RegisterKindClass<propBODY_SYNC_DESC, propBODY_MP_SPLIT_SCREEN>("prop_mp_split_screen", "prop_base", brand,
                                                                    propBODY_SYNC_DESC::s_classMask, syncable);
    return true;
}
