/*
 * Carries a character through weightless flights between wall hideouts, one phase at a time:
 * push-off, flight, stop and landing. Jump events and sync records end in StartJump, which picks
 * the push-off and queues the targets in m_jump; Poll then runs PhaseStep, Update drives the
 * flight, and PostUpdate looks for the arrival. States hand a jump to one another through the
 * body's hideout block: a point list, whose first entry is normally the point in use, and
 * requestedPhase, both of which the next Enter takes and clears. The shooting state adds aiming
 * and firing on top of the same flight.
 */
#include "game/cover/dro_wln_jump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_unit.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/smart/so_smart_prop.h"
#include "game/cover/dro_wln_states_wln.h"

namespace {

fsmEVENT_MAP* gWlnJumpMap = nullptr;

// PhaseStep scales the root motion only when scale.maximum lies below this value, as it does once
// StartJump has measured a distance. Update also caps flightTime with it.
constexpr float kJumpNoDistance = 2000000.0f;

// The "ZG_START_ENTRY" animation, found once for the program.
animSEQ_REF JumpStartEntry(const objBODY_SET* set)
{
    // The first set that is not null settles the answer, found or not, and every later call
    // returns it whatever set it passes. A null set leaves the search open for the next call.
    static bool looked = false;
    static animSEQ_REF entry{-1, -1};
    if (!looked && set) {
        entry = set->FindKeyByName("ZG_START_ENTRY");
        looked = true;
    }
    return entry;
}

// Rows as used here: 0 is right, 1 up, 2 forward and 3 the position.
m3dV JumpRow(const m3dMATR& matrix, int32_t row) { return hoMatrixRow(matrix, row); }

// The entity owning the point's edge; null for none.
entENTITY* JumpPointOwner(const hoMOVER* point)
{
    const hoEDGE_HIDEOUT* hideout = point ? point->GetHideout() : nullptr;
    const hoEDGE* edge = hideout ? hideout->position.GetEdge() : nullptr;
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    return record ? record->OwnerEntity() : nullptr;
}

}   // namespace

// The orientation error is the largest of the three angles between matching axes. A body turned 10
// degrees about its own up axis has an up error of 0 and 10 on the other two, so 10.0 is printed.
// snprintf cuts the line at 255 characters, so very long names cost the end of it.
std::string bfsmWlnLandingLine(const char* who, const char* where, const m3dMATR& body, const m3dMATR& goal)
{
    float widest = 0.0f;
    for (int32_t row = 0; row < 3; ++row)
        widest = std::max(widest, m3dV::AngleDeg(JumpRow(body, row), JumpRow(goal, row)));
    const m3dV at = JumpRow(body, 3);
    const m3dV facing = JumpRow(body, 2);
    char line[256];
    std::snprintf(line, sizeof line,
                  "ai: %s lands on %s at (%.2f, %.2f, %.2f) facing (%.2f, %.2f, %.2f), %.3f from its goal placement "
                  "and %.1f degrees off its orientation\n",
                  who, where, double(at.x), double(at.y), double(at.z), double(facing.x), double(facing.y),
                  double(facing.z), double((at - JumpRow(goal, 3)).Length()), double(widest));
    return line;
}

// Follows point, hideout, edge, geometry record and object, and returns an empty string at the
// first one that is null. With an owning instance the result is "instance/object", otherwise the
// object's name alone.
std::string bfsmWlnHideoutName(const hoMOVER* point)
{
    const hoEDGE_HIDEOUT* hideout = point ? point->GetHideout() : nullptr;
    const hoEDGE* edge = hideout ? hideout->position.GetEdge() : nullptr;
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    const m3dOBJECT* object = record ? record->Object() : nullptr;
    if (!object)
        return std::string();
    std::string name = object->GetName();
    // The record cannot be null here, because the object was read from it.
    const entENTITY* owner = record->OwnerEntity();
    if (const objINSTANCE* instance = owner ? owner->GetInstance() : nullptr)
        name = std::string(instance->GetName().CStr()) + "/" + name;
    return name;
}

// Entries are tried in index order, and the first one that the user may enter and nobody else
// occupies decides. Its AttachNow result is returned even when false; later entries are not tried
// after that.
bool bfsmWlnStartSmartObject(propBASE& smartObject, iaIACTOR* user)
{
    const auto* property = dynamic_cast<const propSMT*>(&smartObject);
    const dsSHARED_PTR<smtOBJ> object = property ? property->GetSmt() : dsSHARED_PTR<smtOBJ>();
    if (!object || !object->IsValid() || !user)
        return false;
    const bool isPlayer = smtIsPlayerUser(user);
    for (int32_t i = 0; i < object->EntryCount(); ++i) {
        const smtACTION& action = object->Action(i);
        const smtENTRY_ID id{dsSTRID(), action.name};
        if (object->MayEnter(user, action.flags, isPlayer) && !object->IsOccupied(id, user))
            return object->AttachNow(user, id);
    }
    return false;
}

// Null without a body or when its owner is not an actor. The const comes only from the route
// through the state's body pointer; attaching to a smart object needs the actor writable, hence
// the cast.
iaIACTOR* bfsmWlnBodyUser(const bfsmBODY_STATE& state)
{
    const bfsmBODY* body = state.GetBody();
    const auto* owner = body ? dynamic_cast<const iaIACTOR*>(body->GetOwner()) : nullptr;
    return const_cast<iaIACTOR*>(owner);
}

const fsmEVENT_MAP* bfsmWLN_JUMP_PARAMS::ClassEventMap()
{
    return fsmBuildClassEventMap(gWlnJumpMap, &bfsmBASE_ACTION_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmWLN_JUMP_STATE;
        map.AddEventHandler(dsSTRID("wln_ho__jump"), fsmBindEvent<S, &S::OnJump>());
        map.AddEventHandler(dsSTRID("wln_ho__jump_leave_wln"), fsmBindEvent<S, &S::OnJump>());
        map.AddEventHandler(dsSTRID("wln_ho__jump_enter_wln"), fsmBindEvent<S, &S::OnJumpEnterWln>());
        // Handlers already in the map for this event go first, so that a jump record is applied by
        // OnChangeApply alone.
        map.RemoveEventHandlers(fsmGetChangeApplyEventId());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(fsmGetChangeApplyOfflineEventId(), fsmBindEvent<S, &S::OnChangeApplyOffline>());
        map.AddEventHandler(dsSTRID("hideout__jump_clear_list"), fsmBindEvent<S, &S::OnClearList>());
        map.AddEventHandler(dsSTRID("wln_ho__jump_replace_list"), fsmBindEvent<S, &S::OnReplaceList>());
        map.AddQueryHandler(fsmQueryTypeNumber<bfsmJUMP_TARGETS_QUERY>(), fsmBindQuery<S, &S::OnQueryTargets>());
    });
}

// --- wln_jump ----------------------------------------------------------------------------------

void bfsmWLN_JUMP_STATE::ResetJump()
{
    // The four time and speed limits outlive the reset: Enter reads them from the parameters once,
    // while PhaseStep resets the record in the middle of a state to chain the next jump.
    const bfsmWLN_JUMP_RECORD fresh;
    const float timeMax = m_jump.timeMax, timeMin = m_jump.timeMin;
    const float coefMax = m_jump.coefMax, coefMin = m_jump.coefMin;
    m_jump = fresh;
    m_jump.timeMax = timeMax;
    m_jump.timeMin = timeMin;
    m_jump.coefMax = coefMax;
    m_jump.coefMin = coefMin;
}

// The table is built once. When the parameters are not there yet it stays unbuilt, and Update
// tries again.
void bfsmWLN_JUMP_STATE::BindAnimations(const objBODY_SET& set)
{
    bfsmBASE_ACTION_STATE::BindAnimations(set);
    if (const bfsmWLN_JUMP_PARAMS* params = Params(); params && !m_anims.IsBuilt())
        m_anims.Build(params->animation.Table(), set);
}

dsSHARED_PTR<hoMOVER> bfsmWLN_JUMP_STATE::CurrentPoint() const
{
    const std::shared_ptr<hoINTERACTION> current = bfsmWLN_BODY::Current(*this, m_body.Block(*this));
    const dsSHARED_PTR<hoMOVER>* point = bfsmInteractionPoint(current.get());
    return point ? *point : dsSHARED_PTR<hoMOVER>();
}

// Makes the point the body's current interaction, either held in place or flown to. Asking again
// for the flight already under way changes nothing, so its progress is kept.
void bfsmWLN_JUMP_STATE::AttachPoint(const dsSHARED_PTR<hoMOVER>& point, bool holding)
{
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    std::shared_ptr<hoINTERACTION> interaction;
    if (holding) {
        interaction = std::make_shared<bfsmWLN_POINT_ITRC>(point);
    } else {
        const std::shared_ptr<hoINTERACTION> current = bfsmWLN_BODY::Current(*this, block);
        const auto* flight = dynamic_cast<const bfsmWLN_FLIGHT*>(current.get());
        if (flight && flight->Point() == point)
            return;   // already flying there
        interaction = std::make_shared<bfsmWLN_FLIGHT>(bfsmWLN_BODY::World(*this), point, m_body.SharedBlock(*this));
        // The body's latest jump lands where this flight goes.
        m3dMATR landing;
        // Only a point with a placement updates the landing; otherwise the values of the previous
        // jump stay.
        if (bfsmBODY_DATA* data = Data(); data && bfsmPointMatrix(point.Get(), landing)) {
            data->states.jumpLanding = landing;
            data->states.hasJump = true;
        }
    }
    bfsmWLN_BODY::SetCurrent(*this, block, std::move(interaction));
}

// Written for AI units only. The point's frame is turned about before the comparison, as StartJump
// does for a jump from a point, because the character faces the opposite way to the point.
void bfsmWLN_JUMP_STATE::LogLanding(const hoMOVER* landing) const
{
    const bfsmBODY* body = GetBody();
    const iaOBJECT* owner = body ? body->GetOwner() : nullptr;
    const auto* entity = dynamic_cast<const entENTITY*>(owner);
    m3dMATR frame;
    if (!entity || !aiIsBrain(owner) || !entity->GetInstance() || !bfsmPointMatrix(landing, frame))
        return;
    const std::string line =
        bfsmWlnLandingLine(entity->GetInstance()->GetName().CStr(), bfsmWlnHideoutName(landing).c_str(),
                           bfsmWLN_BODY::World(*this), bfsmTurnedAbout(frame));
    osDebugPrint(line.c_str());
}

// Event names come from the state's parameters and may be left out; an invalid or empty one sends
// nothing.
void bfsmWLN_JUMP_STATE::SendNamed(dsSTRID name)
{
    if (name.IsValid() && !name.IsEmpty())
        SendEvent(name);
}

// Takes over a jump that another state left in the block. The reset comes first, so nothing of
// this state's previous run mixes with the list, and both list and phase are cleared so that a
// second entry does not replay them.
void bfsmWLN_JUMP_STATE::Enter()
{
    bfsmBASE_ACTION_STATE::Enter();
    ResetJump();
    m_stepDone = false;
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    if (block && !block->targets.IsEmpty() && block->requestedPhase >= 0) {
        const int32_t phase = block->requestedPhase;
        m_jump.phase = phase;
        block->requestedPhase = -1;
        // A copy, since the block's own list is emptied before the entries are used, and StartJump
        // works on the same block.
        bfsmHO_TARGETS list = block->targets;
        block->targets.Clear();
        // For a start the first entry is where the character is, not where it goes: the list A, B,
        // C gives source A, target B and pending C. A list of A alone has no target, and StartJump
        // turns that into the failed phase.
        if (phase == bfsmJUMP_START) {
            m3dHANDLE_LIST request;
            request.source = list[0];
            for (int32_t i = 1; i < list.Count(); ++i)
                request.targets.Push(list[i]);
            // StartJump picks a push-off only from this phase; in any other it would merely queue
            // the targets.
            m_jump.phase = bfsmJUMP_NONE;
            StartJump(&request, false);
        } else {
            // In the other phases the first entry is the point itself: flown to in the fly phase,
            // held in the stop and landed phases. The rest are the jumps still to come.
            const dsSHARED_PTR<hoMOVER> point = list[0];
            for (int32_t i = 1; i < list.Count(); ++i)
                m_jump.pending.Push(list[i]);
            m_jump.target = point;
            AttachPoint(point, phase != bfsmJUMP_FLY);
            if (point)
                point->free = false;   // the character takes its place
        }
    }
    // Read after the reset, which keeps whatever limits were there before.
    if (const bfsmWLN_JUMP_PARAMS* params = Params()) {
        m_jump.timeMax = params->timeMax.Value();
        m_jump.timeMin = params->timeMin.Value();
        m_jump.coefMax = params->coefMax.Value();
        m_jump.coefMin = params->coefMin.Value();
    }
    m_jump.flightTime = 0.0f;
}

// Hands an unfinished flight on: the point being flown to goes first, then the pending ones, which
// is the order Enter expects. Other phases write nothing here, since PhaseStep has already left
// their list in the block.
void bfsmWLN_JUMP_STATE::Exit()
{
    bfsmBASE_ACTION_STATE::Exit();
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    if (block && m_jump.phase == bfsmJUMP_FLY) {
        block->targets = m_jump.pending;
        if (const dsSHARED_PTR<hoMOVER> current = CurrentPoint())
            block->targets.Insert(0, current);
        block->requestedPhase = bfsmJUMP_FLY;
    }
}

std::unique_ptr<fsmSYNC_RECORD> bfsmWLN_JUMP_STATE::CreateChangeRecord()
{
    return std::make_unique<bfsmWLN_JUMP_SYNC>(bfsmWlnHideoutSys());
}

// From the idle phase this takes the first target, chooses the push-off and moves to the start
// phase. In any other phase it only changes the queue. Targets B, C without isAppend give target B
// and pending C when idle, but during a flight the target stays and pending becomes B, C.
void bfsmWLN_JUMP_STATE::StartJump(const m3dHANDLE_LIST* request, bool sync)
{
    if (!request || request->targets.IsEmpty()) {
        // PhaseStep answers this phase by sending the hideout leave event and ending the step.
        m_jump.phase = bfsmJUMP_FAILED;
        return;
    }
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    // A request without a source starts from the hideout the body holds. The handle moves out of
    // the block, so the block no longer holds it once the jump is under way.
    dsSHARED_PTR<hoMOVER> source = request->source;
    if (!source && block) {
        source = block->held;
        block->held.Reset();
    }
    // The record carries the source found above, not the one in the request, which may be empty.
    // Callers that apply a received record or chain a jump pass sync as false, so nothing is
    // raised twice.
    if (sync && SendsSync()) {
        auto record = std::make_unique<bfsmWLN_JUMP_SYNC>(bfsmWlnHideoutSys());
        record->source = source;
        record->targets = request->targets;
        record->isFromBody = request->isFromBody;
        record->isAttack = request->isAttack;
        record->isStartEntry = request->isStartEntry;
        record->isAppend = request->isAppend;
        record->isGrappler = block && (block->flags & bfsmHO_GRAPPLER);
        fsmRaiseChange(*this, std::move(record));
    }
    int32_t first = 0;
    if (m_jump.phase == bfsmJUMP_NONE) {
        const dsSHARED_PTR<hoMOVER> target = request->targets[0];
        first = 1;
        const uint32_t bodyFlags = block ? block->flags : 0u;
        const bfsmWLN_JUMP_PARAMS* params = Params();
        // Entering from gravity has one fixed animation. No kind or direction is worked out and
        // scale.maximum is left alone.
        if (request->isStartEntry) {
            m_jump.start = JumpStartEntry(AnimationSet());
        } else if (m3dMATR frame; bfsmPointMatrix(source.Get(), frame) || request->isFromBody) {
            m3dMATR to;
            const bool hasTarget = bfsmPointMatrix(target.Get(), to);
            const m3dMATR start = request->isFromBody ? bfsmWLN_BODY::World(*this) : bfsmTurnedAbout(frame);
            m3dV way = hasTarget ? JumpRow(to, 3) - JumpRow(start, 3) : m3dV{0.0f, 0.0f, 0.0f};
            // Taken before Normalize, which shortens the vector to unit length.
            const float distance = way.Length();
            const m3dV forward = JumpRow(start, 2);
            const m3dV up = JumpRow(start, 1);
            // No direction remains when the target has no placement or lies at the start. Forward
            // takes its place, which gives an elevation of 90 degrees and a turn and forward angle
            // of 0.
            if (!way.Normalize())
                way = forward;
            const float elevation = m3dV::AngleDeg(way, up);
            const float turn = m3dV::SignedAngleAroundAxisDeg(forward, way, up);
            const float forwardAngle = m3dV::AngleDeg(forward, way);
            const bool low = bfsmPointIsLow(source.Get());
            const bool attackPlayer = source && (source->flags & bfsmPOINT_LAST);
            const float longJump = params ? params->distJumpLong : 9.0f;
            m_jump.startKind = bfsmWlnJumpStartKind(distance, longJump, bodyFlags, request->isFromBody,
                                                    request->isAttack, low, attackPlayer);
            if (request->isAttack)
                m_jump.attackPending = true;
            // The attack flag is used up by a push-off from the body at a low source. bodyFlags
            // was copied earlier, so the choice of the kind above has still seen it.
            if (block && (block->flags & bfsmHO_ATTACK) && request->isFromBody && low)
                block->flags &= ~bfsmHO_ATTACK;
            m_jump.direction =
                bfsmWlnJumpDirection(elevation, turn, forwardAngle, distance, request->isFromBody, LocalPlayer());
            m_jump.start = PickAnim(m_jump.startKind, m_jump.direction);
            // PhaseStep passes this on when it scales the push-off's root motion to the real
            // length of the jump.
            m_jump.scale.maximum = distance;
        }
        m_jump.phase = bfsmJUMP_START;
        m_jump.stepped = false;
        m_jump.target = target;
        m_jump.source = source;
        if (block) {
            block->jumpSource = source;
            block->speedFactor = 1.0f;   // a new flight starts at full speed
        }
    }
    // A request that does not append replaces the queue. The target already taken or being flown
    // to is not part of it.
    if (!request->isAppend)
        m_jump.pending.Clear();
    for (int32_t i = first; i < request->targets.Count(); ++i)
        m_jump.pending.Push(request->targets[i]);
}

// The held hideout is dropped before StartJump, which would otherwise take it as the source of a
// jump that begins in gravity. A source named by the request itself is kept.
void bfsmWLN_JUMP_STATE::OnJumpEnterWln(m3dHANDLE_LIST* request)
{
    if (!request || request->targets.IsEmpty() || !request->targets[0])
        return;
    request->isStartEntry = true;
    if (bfsmBODY_HO_DATA* block = m_body.Block(*this))
        block->held.Reset();
    StartJump(request, true);
}

namespace {

// The grappler mark has no place in a request; OnChangeApply puts it into the block's flags
// instead.
m3dHANDLE_LIST JumpRequestOf(const bfsmWLN_JUMP_SYNC& record)
{
    m3dHANDLE_LIST request;
    request.source = record.source;
    request.targets = record.targets;
    request.isFromBody = record.isFromBody;
    request.isAttack = record.isAttack;
    request.isStartEntry = record.isStartEntry;
    request.isAppend = record.isAppend;
    return request;
}

}   // namespace

// Replays a jump received as a record. The grappler flag is set before StartJump because the
// push-off depends on the block's flags; a record without the mark does not clear it. When a jump
// is already running, the targets only join or replace the queue.
void bfsmWLN_JUMP_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    const auto* jump = dynamic_cast<const bfsmWLN_JUMP_SYNC*>(record);
    if (!jump)
        return;
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    if (block && jump->isGrappler)
        block->flags |= bfsmHO_GRAPPLER;
    if (m_jump.phase == bfsmJUMP_NONE) {
        const m3dHANDLE_LIST request = JumpRequestOf(*jump);
        StartJump(&request, false);
        return;
    }
    if (!jump->isAppend)
        m_jump.pending.Clear();
    for (const dsSHARED_PTR<hoMOVER>& target : jump->targets)
        m_jump.pending.Push(target);
}

// Works on the block's hand-over list and leaves m_jump alone, so the targets wait for the next
// Enter. With A, B in the block and C, D in the record, appending gives A, B, C, D; otherwise the
// result is A, C, D, B, as the new ones go right behind the first entry and keep their order.
void bfsmWLN_JUMP_STATE::OnChangeApplyOffline(fsmSYNC_RECORD* record)
{
    const auto* jump = dynamic_cast<const bfsmWLN_JUMP_SYNC*>(record);
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    if (!jump || !block)
        return;
    if (jump->isAppend || block->targets.IsEmpty()) {
        for (const dsSHARED_PTR<hoMOVER>& target : jump->targets)
            block->targets.Push(target);
        return;
    }
    int32_t at = 1;
    for (const dsSHARED_PTR<hoMOVER>& target : jump->targets)
        block->targets.Insert(at++, target);
}

// Redirects the flight at once to the first entry and queues the others. An empty list is ignored,
// so this event cannot be used to cancel a jump.
void bfsmWLN_JUMP_STATE::OnReplaceList(m3dHANDLE_LIST* list)
{
    if (!list || list->targets.IsEmpty())
        return;
    m_jump.target = list->targets[0];
    AttachPoint(list->targets[0], false);
    m_jump.pending.Clear();
    for (int32_t i = 1; i < list->targets.Count(); ++i)
        m_jump.pending.Push(list->targets[i]);
}

// Lists the points in the order they are visited: current, target, then pending. During a flight
// the current point and the target can be the same one, which then appears twice. The answer is
// true even when the list stays empty.
bool bfsmWLN_JUMP_STATE::OnQueryTargets(bfsmJUMP_TARGETS_QUERY* query)
{
    if (!query)
        return false;
    if (const dsSHARED_PTR<hoMOVER> current = CurrentPoint())
        query->targets.Push(current);
    if (m_jump.target)
        query->targets.Push(m_jump.target);
    for (const dsSHARED_PTR<hoMOVER>& target : m_jump.pending)
        query->targets.Push(target);
    return true;
}

// PhaseStep is called on each poll until it reports the end once; after that it rests until Enter
// clears m_stepDone. The return value is the base class's alone.
bool bfsmWLN_JUMP_STATE::Poll()
{
    const bool fired = bfsmBASE_ACTION_STATE::Poll();
    if (!m_stepDone && PhaseStep())
        m_stepDone = true;
    return fired;
}

bool bfsmWLN_JUMP_STATE::IsFinished()
{
    if (m_stepDone)
        return true;
    // The push-off: over once it has played through, or with none.
    return m_jump.phase == bfsmJUMP_START && m_jump.stepped && (!m_jump.startPlayed || IsDone());
}

// Returns true when the state has done its part and may finish, and false when it should be called
// again. A false can also mean that the jump was chained and the phase has changed inside this
// same state.
bool bfsmWLN_JUMP_STATE::PhaseStep()
{
    const bfsmWLN_JUMP_PARAMS* params = Params();
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    if (!params || !block)
        return false;
    // The parameters can name a phase at which this state stops and gives the jump back. The block
    // then holds the current point, the queue and that phase, so the next state resumes exactly
    // there.
    if (params->phaseEnd != bfsmJUMP_NONE && params->phaseEnd == m_jump.phase) {
        block->targets = m_jump.pending;
        if (const dsSHARED_PTR<hoMOVER> current = CurrentPoint())
            block->targets.Insert(0, current);
        block->requestedPhase = m_jump.phase;
        // Handed back: leaving must not hand the flight on a second time.
        m_jump.phase = bfsmJUMP_NONE;
        SendEvent(dsSTRID("wln_ho__jump_interrupt"));
        return true;
    }
    switch (m_jump.phase) {
    case bfsmJUMP_START: {
        // The start phase acts once. After that IsFinished waits for the push-off animation, or
        // ends the state right away if there was none.
        if (m_jump.stepped)
            return false;
        m_jump.stepped = true;
        m3dMATR to;
        // The target may have lost its placement since the request. The jump is then dropped and
        // the character leaves the hideout.
        if (!m_jump.target || !bfsmPointMatrix(m_jump.target.Get(), to)) {
            ResetJump();
            SendEvent(bsmGetHideoutLeaveEventId());
            return true;
        }
        // The hand-over to the flying state is written now, before the push-off has played. Exit
        // adds nothing later, because m_jump.phase is still the start phase at that time.
        block->targets = m_jump.pending;
        block->targets.Insert(0, m_jump.target);
        block->requestedPhase = bfsmJUMP_FLY;
        SendNamed(params->nameEventHoDetach);
        // StartJump only notes the attack; the shooting events go out with the push-off itself,
        // and clearing the note keeps them to one time per jump.
        if (m_jump.attackPending) {
            m_jump.attackPending = false;
            m_jump.shot = true;
            SendEvent(dsSTRID("jump_start_fast_shooting"));
            SendEvent(dsSTRID("wpn__start_shooting"));
        }
        m_jump.startPlayed = m_jump.start.IsValid();
        if (m_jump.startPlayed)
            Play(m_jump.start, 0, false);
        if (m_jump.scale.maximum < kJumpNoDistance)
            OnScaleRootedTransform(&m_jump.scale);
        AttachPoint(m_jump.target, false);
        if (block->jumpSource)
            block->jumpSource->free = true;   // the flight has begun: the source is let go
        return false;
    }
    case bfsmJUMP_STOP: {
        const dsSHARED_PTR<hoMOVER> landing = CurrentPoint();
        const std::shared_ptr<hoINTERACTION> arrived = bfsmWLN_BODY::Current(*this, block);
        // With isScanSmt, a smart object on the entity that owns the landing edge may take the
        // character over. The jump is then left in the block at the stop phase, so a state entered
        // with it resumes at this point.
        if (params->isScanSmt && landing && arrived && arrived->IsValid()) {
            entENTITY* owner = JumpPointOwner(landing.Get());
            propBASE* smartObject = owner ? propFindSmt(owner->GetContainer()) : nullptr;
            if (smartObject && bfsmWlnStartSmartObject(*smartObject, bfsmWlnBodyUser(*this))) {
                block->targets = m_jump.pending;
                block->targets.Insert(0, landing);
                block->requestedPhase = bfsmJUMP_STOP;
                return true;
            }
        }
        // No stop is wanted, so the queue becomes a new jump starting from the body's placement in
        // flight. The request is filled before ResetJump, which empties the queue along with the
        // rest of the record.
        if (!bfsmWlnJumpStops(block->flags, *params, m_jump.pending.Count())) {
            m3dHANDLE_LIST request;
            request.targets = m_jump.pending;
            request.source = landing;
            request.isFromBody = true;
            request.isAttack = ShotDuringJump();
            ResetJump();
            StartJump(&request, false);
            // The same state goes on with the next start.
            return false;
        }
        // Without a landing placement the body's own frame is used. Up against forward is then 90
        // degrees, which leads to the change branch, and a turn of 0 gives "back".
        m3dMATR l;
        if (!bfsmPointMatrix(landing.Get(), l))
            l = bfsmWLN_BODY::World(*this);
        const m3dMATR b = bfsmWLN_BODY::World(*this);
        const bool low = bfsmPointIsLow(landing.Get());
        const bool attack = (block->flags & bfsmHO_ATTACK) && low;
        dsSTRID kind;
        dsSTRID direction;
        // The body's up axis lies within 45 degrees of the point's forward axis, so the character
        // arrives head or feet along it and has to flip. The side comes from the turn about that
        // axis: 20 gives "front", 90 "left", -90 "right" and 170 "back".
        if (m3dV::AngleDeg(JumpRow(b, 1), JumpRow(l, 2)) < 45.0f) {
            kind = dsSTRID(attack ? "jump_stop_flip_attack" : "jump_stop_flip");
            const float m = m3dV::SignedAngleAroundAxisDeg(JumpRow(b, 2), JumpRow(l, 1), JumpRow(l, 2));
            direction = dsSTRID(std::fabs(m) < 40.0f    ? "front"
                                : std::fabs(m) > 140.0f ? "back"
                                : m > 0.0f              ? "left"
                                                        : "right");
        } else {
            // A flight longer than timeFlyLong gets its own stop, but an attack replaces either of
            // the two.
            kind = dsSTRID(m_jump.flightTime > params->timeFlyLong ? "jump_stop_change_long" : "jump_stop_change");
            if (attack)
                kind = dsSTRID("jump_stop_change_attack");
            // The names run the other way round from the flip branch, because a turn near 0 means
            // that the body faces the same way as the point: 10 gives "back", 170 "front", 90
            // "left" and -90 "right".
            const float t = m3dV::SignedAngleAroundAxisDeg(JumpRow(b, 2), JumpRow(l, 2), JumpRow(l, 1));
            direction = dsSTRID(std::fabs(t) < 45.0f    ? "back"
                                : std::fabs(t) > 135.0f ? "front"
                                : t > 0.0f              ? "left"
                                                        : "right");
        }
        // Cleared once the kind is chosen, so that one attack order shapes one stop only.
        block->flags &= ~bfsmHO_ATTACK;
        m_jump.stopKind = kind;
        m_jump.direction = direction;
        const animSEQ_REF stop = PickAnim(kind, direction);
        // With isClearShared nothing is handed on, and the step ends after the attach event
        // without a stop animation or a held point. Otherwise the landing and the queue go to the
        // next state in the landed phase.
        if (params->isClearShared) {
            block->targets.Clear();
        } else {
            block->targets = m_jump.pending;
            block->targets.Insert(0, landing);
            block->requestedPhase = bfsmJUMP_LANDED;
        }
        // Sent after the block is settled, so that a state change caused by the event finds the
        // right list and phase.
        SendNamed(params->nameEventHoAttach);
        if (params->isClearShared)
            return true;
        if (stop.IsValid())
            Play(stop, 0, false);
        AttachPoint(landing, true);
        return true;
    }
    case bfsmJUMP_LANDED: {
        // The push-off already marked the source free; here the handle is dropped as well.
        if (block->jumpSource) {
            block->jumpSource->free = true;
            block->jumpSource.Reset();
        }
        const dsSHARED_PTR<hoMOVER> landing = CurrentPoint();
        // Without isStayOnEachHo the landing is only a stepping stone: the next jump starts from
        // the point just reached, in this same state.
        if (!params->isStayOnEachHo && !m_jump.pending.IsEmpty()) {
            m3dHANDLE_LIST request;
            request.targets = m_jump.pending;
            request.source = landing;
            ResetJump();
            StartJump(&request, false);
            return false;
        }
        // Here the character settles first. The block gets the landing and the remaining targets
        // in the start phase, which Enter reads as source and targets: landing B with C, D pending
        // later jumps from B to C with D queued.
        if (params->isStayOnEachHo && !m_jump.pending.IsEmpty()) {
            block->targets = m_jump.pending;
            block->targets.Insert(0, landing);
            m_jump.pending.Clear();
            block->requestedPhase = bfsmJUMP_START;
        }
        if (landing)
            landing->flags |= bfsmHO_GRAPPLER;
        // The hideout is held before the enter event goes out, so whoever handles the event finds
        // it in the block.
        bfsmHoldHideout(*block, landing);
        hoHANDLE_LIST none;
        SendEvent(bsmGetHideoutEnterEventId(), &none);
        AttachPoint(landing, true);
        LogLanding(landing.Get());
        return true;
    }
    case bfsmJUMP_FAILED: SendEvent(bsmGetHideoutLeaveEventId()); return true;
    default: return false;
    }
}

void bfsmWLN_JUMP_STATE::Update(float dt)
{
    bfsmBASE_ACTION_STATE::Update(dt);
    bfsmWLN_BODY::KeepPlaced(*this);
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    const bfsmWLN_JUMP_PARAMS* params = Params();
    bfsmBODY_DATA* data = Data();
    if (!block || !params || !data)
        return;
    // Covers a state whose parameters were missing when BindAnimations ran; the push-off and
    // flight pictures below need the table.
    if (!m_anims.IsBuilt())
        if (const objBODY_SET* set = AnimationSet())
            m_anims.Build(params->animation.Table(), *set);
    if (m_jump.phase == bfsmJUMP_FLY) {
        m_jump.flightTime = std::min(m_jump.flightTime + dt, kJumpNoDistance);
        block->speedFactor = bfsmWlnFlightSpeed(m_jump.flightTime, (block->flags & bfsmHO_GRAPPLER) != 0,
                                                m_jump.timeMax, m_jump.timeMin, m_jump.coefMax, m_jump.coefMin);
        // The plain flying animations play only while no shot belongs to this jump.
        if (!ShotDuringJump()) {
            const std::shared_ptr<hoINTERACTION> current = bfsmWLN_BODY::Current(*this, block);
            if (current && current->IsValid()) {
                m3dMATR to;
                const dsSHARED_PTR<hoMOVER>* point = bfsmInteractionPoint(current.get());
                const float distance =
                    point && bfsmPointMatrix(point->Get(), to) ? (JumpRow(to, 3) - InstancePosition()).Length() : 0.0f;
                static const dsSTRID kFly("jump_fly");
                const objBODY_SET* set = AnimationSet();
                // The push-off animation goes on for as long as it is active in the set; once it
                // has ended, the front flying loop takes over its handle.
                if (!m_jump.start.IsValid() || !set || !set->IsActive(m_jump.start))
                    m_jump.start = PickAnim(kFly, dsSTRID("front"));
                // The extra flight action is for long ways only and never with the grappler. At a
                // distance of at most distAction none is picked, though one chosen earlier stays.
                if (!m_jump.action.IsValid() && !(block->flags & (bfsmHO_GRAPPLER | 0x8u)) &&
                    distance > params->distAction)
                    m_jump.action = PickAnim(kFly, dsSTRID("action"));
                // The action is requested each frame until the set reports it active. From then on
                // the flying animation is requested again, so the action plays once per jump.
                if (m_jump.action.IsValid() && !m_jump.actionStarted) {
                    bfsmPushAnimRequest(m_jump.action, -1.0f, *data, 0, 1.0f);
                    if (set && set->IsActive(m_jump.action))
                        m_jump.actionStarted = true;
                } else if (m_jump.start.IsValid()) {
                    bfsmPushAnimRequest(m_jump.start, -1.0f, *data, 0, 1.0f);
                }
            }
        }
    }
    // Only the jump's own points and flights move the character here.
    if (bfsmInteractionPoint(bfsmWLN_BODY::Current(*this, block).get()))
        bfsmWLN_BODY::HoldCurrent(*this, block, dt);
}

void bfsmWLN_JUMP_STATE::PostUpdate()
{
    bfsmBASE_ACTION_STATE::PostUpdate();
    ArrivalCheck();
}

void bfsmWLN_JUMP_STATE::ArrivalCheck()
{
    if (m_jump.phase != bfsmJUMP_FLY)
        return;
    bfsmBODY_HO_DATA* block = m_body.Block(*this);
    // This handle keeps the old interaction alive while AttachPoint below replaces it; the point
    // passed in is read from that very interaction.
    const std::shared_ptr<hoINTERACTION> current = bfsmWLN_BODY::Current(*this, block);
    if (!current || !current->HasReached() || !current->IsValid())
        return;
    const auto* point = dynamic_cast<bfsmWLN_POINT_ITRC*>(current.get());
    if (!point)
        return;
    const uint32_t flags = point->PointFlags();
    const bfsmWLN_JUMP_PARAMS* params = Params();
    const bool attachEvent = params && params->nameEventHoAttach.IsValid() && !params->nameEventHoAttach.IsEmpty();
    const int32_t next = bfsmWlnArrivalPhase(flags, m_jump.pending.Count(), ShotDuringJump(), attachEvent);
    // The point reached is only passed through: the next target is flown to at once, the phase
    // stays the same and flightTime runs on. This reads pending[0], so the answer must be the fly
    // phase only when a target is pending; the count is passed in for that.
    if (next == bfsmJUMP_FLY) {
        const dsSHARED_PTR<hoMOVER> transit = m_jump.pending[0];
        m_jump.pending.Erase(0);
        m_jump.target = transit;
        AttachPoint(transit, false);
        if (transit)
            transit->free = false;
        return;
    }
    // The point reached is held from here on.
    AttachPoint(point->Point(), true);
    // PhaseStep acts on the new phase at the next Poll, with the point already held.
    m_jump.phase = next;
}

// --- wln_jump_shoot ----------------------------------------------------------------------------

float bfsmWlnTurnTarget(float g, bool r, float length, float y)
{
    // Maps the angle off forward to a frame of the full-turn animation: one side runs from 0 up to
    // the middle, the other from the end down to it. With length 100, g 90 gives 25, or 75 when r
    // is set, and 180 gives 50 for both. The target then shifts by a whole length if that way is
    // shorter: from y 10 to 75 it becomes -25, a step of 35 back instead of 65 on.
    const float half = length * 0.5f;
    const float s = r ? length : 0.0f;
    float target = s + (half - s) * std::clamp(g, 0.0f, 180.0f) / 180.0f;
    if (y < half && half < target && target - y > half)
        target -= length;
    else if (target < half && half < y && y - target > half)
        target += length;
    return target;
}

float bfsmWlnTurnShare(float g)
{
    // Fades the body's roll out near straight ahead and straight behind, where the roll angle
    // swings widely for small aim changes. The share is 0 up to 35 degrees, 0.5 at 40, 1 from 45
    // to 135, 0.5 again at 140 and 0 from 145.
    if (g < 45.0f)
        return std::clamp((g - 35.0f) / 10.0f, 0.0f, 1.0f);
    if (g > 135.0f)
        return std::clamp((145.0f - g) / 10.0f, 0.0f, 1.0f);
    return 1.0f;
}

// Runs after the base entry, which resets the jump record and may already have chosen a push-off.
// In the other phases the start handle is cleared, so the flying animation is picked afresh.
void bfsmWLN_JUMP_SHOOT_STATE::Enter()
{
    bfsmWLN_JUMP_STATE::Enter();
    const bfsmBODY_DATA* data = Data();
    m_fly360 = PickAnim(dsSTRID("jump_fly_360"), data ? data->states.tool : dsSTRID());
    m_jump.shot = false;
    // The flying handle; a start chosen on this entry stays.
    if (m_jump.phase != bfsmJUMP_START)
        m_jump.start = animSEQ_REF{-1, -1};
    m_turnPhase = 0.0f;
    m_shooting = false;
}

// The roll ends with the state, while the mark of a shot stays behind in the block's flags for
// whoever runs next.
void bfsmWLN_JUMP_SHOOT_STATE::Exit()
{
    const bool shot = m_jump.shot;
    bfsmWLN_JUMP_STATE::Exit();
    if (bfsmBODY_HO_DATA* block = Block()) {
        block->flightTurn = 0.0f;
        if (shot)
            block->flags |= bfsmHO_SHOT_LAST_JUMP;
    }
}

void bfsmWLN_JUMP_SHOOT_STATE::Update(float dt)
{
    bfsmBODY_HO_DATA* block = Block();
    const bfsmWLN_JUMP_PARAMS* params = Params();
    bfsmBODY_DATA* data = Data();
    if (m_jump.phase == bfsmJUMP_FLY && block && params && data) {
        fsmSTATE& machine = bfsmWlnMachine(*this);
        bfsmSHOOT_STATE_QUERY shoot;
        machine.Ask(shoot);
        bfsmAIM_TARGET_QUERY aim;
        machine.Ask(aim);
        // Shooting means the aiming pose, firing the shot itself. Shoot state 1 gives both;
        // another state that is not 0, or an aim of kind 3 alone, gives only the pose.
        bool shooting = shoot.state != 0 || aim.kind == 3;
        bool firing = shoot.state == 1;
        const std::shared_ptr<hoINTERACTION> current = bfsmWLN_BODY::Current(*this, block);
        if (current && current->IsValid()) {
            m3dMATR to;
            const dsSHARED_PTR<hoMOVER>* point = bfsmInteractionPoint(current.get());
            const float distance =
                point && bfsmPointMatrix(point->Get(), to) ? (JumpRow(to, 3) - InstancePosition()).Length() : 0.0f;
            // Once a shot belongs to this jump the pose stays to the end of the flight, however
            // near the target is. Before that, closer than distEnableShooting, neither the pose
            // nor firing may begin.
            if (m_jump.shot)
                shooting = true;
            else if (distance < params->distEnableShooting)
                shooting = firing = false;
        }
        m_shooting = shooting;
        if (shooting) {
            m_jump.shot = true;
            const objBODY_SET* set = AnimationSet();
            animSEQ_REF playing{-1, -1};
            // The full-turn animation is for the local player; others, or a tool without one, get
            // the plain aiming pose below.
            if (LocalPlayer() && m_fly360.IsValid()) {
                const m3dMATR world = bfsmWLN_BODY::World(*this);
                const m3dV forward = JumpRow(world, 2);
                const m3dV up = JumpRow(world, 1);
                const m3dV right = JumpRow(world, 0);
                m3dV look = aim.point - JumpRow(world, 3);
                if (!look.Normalize())
                    look = forward;
                // g is how far the aim lies from forward, and k how far it is rolled around the
                // forward axis, measured from up.
                const float g = m3dV::AngleDeg(forward, look);
                const float k = m3dV::SignedAngleAroundAxisDeg(up, look, forward);
                bool r = k < 0.0f;
                // Within 45 degrees of straight ahead or behind, and with a roll under 40, the
                // sign of k would flip at the slightest move. The side is then taken from whether
                // the aim lies above or below the axis.
                if (g < 45.0f && std::fabs(k) < 40.0f)
                    r = m3dV::SignedAngleAroundAxisDeg(look, forward, right) <= 0.0f;
                else if (g > 135.0f && std::fabs(k) < 40.0f)
                    r = m3dV::SignedAngleAroundAxisDeg(look, -forward, right) > 0.0f;
                // The length in frames, whichever way the range runs. At 0, without a set or a
                // range, the turn phase stays where it is.
                float length = 0.0f;
                if (const m3dANIM_RANGE* range = set ? set->FindPart(m_fly360) : nullptr)
                    length = std::fabs(range->endFrame - range->startFrame);
                if (length > 0.0f) {
                    const float y = m_turnPhase;
                    const float target = bfsmWlnTurnTarget(g, r, length, y);
                    // The share of the remaining way covered in this frame, capped at 1 so that a
                    // long frame stops on the target. A speed of 5 with dt 0.1 covers half of it,
                    // with dt 0.5 all.
                    const float rate = std::min(params->speed360AngleTurn * dt, 1.0f);
                    m_turnPhase = y + (target - y) * rate;
                    // A shifted target may lie outside the animation, and fmod keeps the sign of
                    // its input, so a negative phase needs one more length: -20 of 100 becomes 80.
                    m_turnPhase = std::fmod(m_turnPhase, length);
                    if (m_turnPhase < 0.0f)
                        m_turnPhase += length;
                }
                const float f = bfsmWlnTurnShare(g);
                // When r follows the sign of k, the roll comes out positive on either side: k -60
                // with r set and a full share gives 60, the same as k 60 without it.
                const float turn = r ? -f * k : f * k;
                block->flightTurn += (turn - block->flightTurn) * std::min(params->speed360AngleTurn * dt, 1.0f);
                bfsmPushAnimRequest(m_fly360, m_turnPhase, *data, 3, 1.0f);
                playing = m_fly360;
            } else {
                playing = PickAnim(dsSTRID("jump_fly"), dsSTRID("aiming"));
                if (playing.IsValid())
                    bfsmPushAnimRequest(playing, -1.0f, *data, 0, 1.0f);
            }
            // The firing animation waits until the pose beneath it is active in the set, so it
            // does not play over the push-off.
            if (firing && playing.IsValid() && set && set->IsActive(playing)) {
                const animSEQ_REF shot = PickAnim(dsSTRID("jump_fly_shooting"), data->states.tool);
                if (shot.IsValid())
                    bfsmPushAnimRequest(shot, -1.0f, *data, (block->flags & bfsmHO_SHOOT_MODE5) ? 5 : 0, 1.0f);
            }
        }
    }
    bfsmWLN_JUMP_STATE::Update(dt);
}
