/*
 * Takes a unit to an entry of a smart object and then hands it over to the use behaviour, as a
 * small state machine. ApplyParams settles the object, the entry, the first path and the
 * reservation. StateStep, run from both Update and OnTop, reads those and pushes at most one
 * behaviour per call, then waits to be back on top before it judges the outcome. Tick runs the
 * busy wait down on its own and fails the behaviour when it expires. The reservation belongs to
 * the entry in m_entry, so it has to be released before that entry is replaced.
 */
#include "engine/aibhv/ai_bhv_major_smart.h"

#include <cmath>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_smart_invite.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"
#include "engine/smart/so_smart_prop.h"

namespace {

// How many walks may end short of the entry before it counts as
// unreachable.
constexpr int32_t kMajorSmartWalks = 2;

// A path point standing at the position, named.
navNODE MajorSmartPoint(const char* name, const m3dV& at)
{
    navNODE node{dsSTRING(name)};
    node.SetMatrixAtCenter(at);
    return node;
}

bool MajorSmartEntryAt(const smtOBJ& smt, const smtENTRY_ID& entry, m3dV& at)
{
    gsOBJ_PATH placement;
    return smt.GetPlacement(entry, placement) && placement.GetPosition(at);
}

}   // namespace

bhvPARAMS& bhvMAJOR_SMART_BHV::GetDefaultParams()
{
    static bhvMAJOR_SMART_PARAMS params;
    // The one static block is reset on each call, so values a caller wrote into it do not carry
    // over into the next request.
    params = bhvMAJOR_SMART_PARAMS();
    return params;
}

void bhvMAJOR_SMART_BHV::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    // A block of another type leaves this null: just the base part is applied, and a behaviour
    // without an object then fails the validity test below.
    const auto* request = dynamic_cast<const bhvMAJOR_SMART_PARAMS*>(&params);
    if (request) {
        m_smt = request->smt;
        if (!m_smt && !request->smtName.IsEmpty()) {
            const aiSYSTEM* system = aiGetSystem();
            m_smt = smtFromActor(system ? system->FindSmartObject(request->smtName.CStr()) : nullptr);
        }
        m_typeSpeed = request->typeSpeed.IsValid() ? request->typeSpeed : dsSTRID("AUTO");
        m_waitWhileBusy = request->waitWhileBusy;
        m_invite = request->invite;
    }
    if (!SmtValid()) {
        Fail();
        return;
    }
    if (!m_smt->TakesUsers()) {
        Finish();
        return;
    }
    // A requested entry skips the distance, body and occupancy tests of ChooseEntry, but
    // PreparePath still fails it when it has no placement.
    if (request && request->hasEntry)
        m_entry = request->entry;
    else if (!ChooseEntry(true)) {
        Fail();
        return;
    }
    if (!PreparePath()) {
        Fail();
        return;
    }
    // Reserving comes last, so the failures above leave a new behaviour with nothing to give back
    // in OnEnded.
    if (aiUNIT* unit = GetOwner())
        m_reserved = m_smt->Reserve(m_entry, unit);
}

bool bhvMAJOR_SMART_BHV::ChooseEntry(bool busyToo)
{
    aiUNIT* unit = GetOwner();
    const aiBODY* body = unit ? unit->GetBody() : nullptr;
    if (!unit || !SmtValid())
        return false;
    dsVECTOR<smtENTRY> entries;
    m_smt->CollectEntries(entries, true, unit);
    // With nothing offered every entry is a candidate, each as the body
    // takes it.
    const bool all = entries.IsEmpty();
    if (all)
        m_smt->CollectEntries(entries, false, unit);
    // Starting from the limit makes one comparison do both jobs: an entry at a squared distance of
    // 1000 or more (about 31.6 away) is not taken, and of two equally near ones the earlier stays,
    // as the test is strict.
    float bestSq = bhvMAJOR_SMART_CHOICE_SQ;
    int32_t found = -1;
    for (int32_t i = 0; i < entries.Count(); ++i) {
        m3dV at;
        if (!entries[i].placement.GetPosition(at))
            continue;
        // Without a body the fallback list yields nothing, while offered entries can still be
        // taken.
        if (all && (!body || !body->MayUseSmartEntry(*m_smt, entries[i].id)))
            continue;
        if (!busyToo && m_smt->IsOccupied(entries[i].id, unit))
            continue;
        const float distance = aiDistanceSqTo(*unit, at);
        if (distance < bestSq) {
            bestSq = distance;
            found = i;
        }
    }
    m_entry = found >= 0 ? entries[found].id : smtENTRY_ID();
    return found >= 0;
}

bool bhvMajorSmartWalkTo(aiUNIT& unit, const m3dV& entry, navPATH& path)
{
    path.Clear();
    const m3dV from = unit.GetPosition();
    const navNODE to = MajorSmartPoint("path_to_smt_to", entry);
    navSYSTEM* system = unit.navAgent ? unit.navAgent->System() : nullptr;
    // A missing agent also leaves system null, so the planning branch may use unit.navAgent
    // without a test of its own.
    if ((entry - from).LengthSq() < bhvMAJOR_SMART_DIRECT * bhvMAJOR_SMART_DIRECT || !system) {
        path.AppendFromNode(MajorSmartPoint("path_to_smt_from", from), -1, 0, -1, -1, -1);
    } else {
        const int16_t local = unit.navAgent->FindNearestNode(&entry);
        if (local < 0)
            return false;
        m3dMATR start;
        start.SetTranslation(from.x, from.y, from.z);
        navQUERY query(aiQueryOwner(&unit));
        query.startMatrixSource = &start;
        query.targetNodeId = local;
        if (!query.FindPath(*system, path) || path.IsEmpty()) {
            // A failed query may have left points behind; callers rely on false meaning an empty
            // path.
            path.Clear();
            return false;
        }
        // The planned end and the entry at the same spot: one point.
        m3dV last;
        path.GetCenterAt(path.Count() - 1, last);
        // The limit is squared, so it means a gap of 0.001. The planned point is the one dropped,
        // because the entry point appended below carries the reach mark and the pass settings.
        if ((last - entry).LengthSq() < 1e-6f)
            path.RemoveLast();
    }
    path.AppendFromNode(to, -1, 0, -1, -1, -1);
    path.SetReachAt(path.Count() - 1);
    // The entry is walked to with the unit's own pass settings: the
    // walk-through mask of its "NavAntiStuck" switches and its agent's node
    // mask (a unit without either keeps the point's defaults).
    navPATH_POINT& last = path.At(path.Count() - 1);
    if (const aiBRAIN_DESC* desc = unit.GetBrainDesc())
        last.edgeMask = uint16_t(desc->modifiers.walkThruMask);
    if (unit.navAgent)
        last.nodeMask = unit.navAgent->nodeMask;
    return true;
}

// Stops at the first entry with a walk, but an object without one costs a path search per placed
// entry. The choice limit of ChooseEntry is not applied, so a distant entry counts here too.
bool bhvMajorSmartCanReach(aiUNIT& unit, const smtOBJ& smt)
{
    dsVECTOR<smtENTRY> entries;
    smt.CollectEntries(entries, false, &unit);
    navPATH walk;
    for (smtENTRY& entry : entries) {
        m3dV at;
        if (entry.placement.GetPosition(at) && bhvMajorSmartWalkTo(unit, at, walk))
            return true;
    }
    return false;
}

bool bhvMAJOR_SMART_BHV::PreparePath()
{
    m_path.Clear();
    m_hasPath = false;
    aiUNIT* unit = GetOwner();
    m3dV entry;
    if (!unit || !SmtValid() || !MajorSmartEntryAt(*m_smt, m_entry, entry))
        return false;
    // Planned from where the unit stands now, so a second walk starts at the spot where the first
    // one stopped.
    m_hasPath = bhvMajorSmartWalkTo(*unit, entry, m_path);
    return m_hasPath;
}

void bhvMAJOR_SMART_BHV::OnEnded()
{
    Complete();
    // An object that has become invalid is not called. The flag is cleared below in either case,
    // so a repeated call releases nothing twice.
    if (SmtValid() && m_entry.IsSet() && m_reserved)
        m_smt->Unreserve(m_entry, GetOwner());
    m_reserved = false;
}

void bhvMAJOR_SMART_BHV::OnLinkedFailed(int32_t failedId, int32_t failedKind)
{
    (void)failedId;
    (void)failedKind;
    if (IsOpen())
        Fail();
}

bool bhvMAJOR_SMART_BHV::EntryReached() const
{
    const aiUNIT* unit = GetOwner();
    m3dV at;
    // Both sides are squared: 1.4 away gives 1.96 against 2.25 and counts as reached. An entry
    // without a readable placement counts as not reached.
    return unit && SmtValid() && MajorSmartEntryAt(*m_smt, m_entry, at) &&
           aiDistanceSqTo(*unit, at) < bhvMAJOR_SMART_REACH * bhvMAJOR_SMART_REACH;
}

void bhvMAJOR_SMART_BHV::PushWalk()
{
    bhvSTACK* stack = GetStack();
    // The first walk after ApplyParams finds m_walks at 0 and a path ready, so nothing is planned;
    // the second finds 1 and plans; a third finds 2 and fails before planning.
    if (m_walks >= kMajorSmartWalks || !stack || ((!m_hasPath || m_walks > 0) && !PreparePath())) {
        Fail();
        return;
    }
    ++m_walks;
    bhvPATH_PARAMS walk;
    walk.path = m_path;
    walk.type = m_typeSpeed;
    // The link is what brings a failure of the walk back to OnLinkedFailed.
    walk.AddLinkedId(id);
    m_hasPath = false;   // taken; a second walk plans afresh
    if (!stack->PushByParams(walk, false, bhvMAJOR_SMART_VIA))
        Fail();
}

bool bhvMAJOR_SMART_BHV::PushUse()
{
    bhvSTACK* stack = GetStack();
    if (!stack)
        return false;
    bhvSMART_PARAMS use;
    use.smt = m_smt;
    use.entry = m_entry;
    use.AddLinkedId(id);
    return stack->PushByParams(use, false, bhvMAJOR_SMART_VIA);
}

// The test passes while the fraction of the remaining wait is at most 0.1: 9.05 passes, 9.5 does
// not, and the starting 10.0 passes at once. With short frames several calls in a row fall inside
// that tenth of a second.
bool bhvMAJOR_SMART_BHV::ChooseAgain()
{
    // About once a second while the wait runs.
    if (m_waitTimer - std::floor(m_waitTimer) > 0.1f)
        return false;
    aiUNIT* unit = GetOwner();
    const smtENTRY_ID old = m_entry;
    // Released under the old id first, since ChooseEntry overwrites m_entry.
    if (m_reserved)
        m_smt->Unreserve(old, unit);
    m_reserved = false;
    const bool found = ChooseEntry(false);
    const bool changed = found && !(m_entry.group == old.group && m_entry.name == old.name);
    // ChooseEntry has unset the entry, so the old one is put back and reserved again, and the wait
    // goes on there.
    if (!found)
        m_entry = old;
    m_reserved = m_smt->Reserve(m_entry, unit);
    return changed;
}

bool bhvMAJOR_SMART_BHV::Invite()
{
    // Without invitation bits, or without an invitation at the entry, the answer is true: nothing
    // was refused and the use may go ahead.
    const smtINVITATION* invitation = m_invite ? m_smt->GetInvitation(m_entry) : nullptr;
    aiUNIT* unit = GetOwner();
    if (!invitation || !unit)
        return true;
    const dsSTRID team = invitation->team.IsValid() ? invitation->team : aiGetObjectTeam(unit);
    return aiInviteToSmartObject(*unit, m_smt, invitation->slots, team, (m_invite & aiINVITE_AI) != 0,
                                 (m_invite & aiINVITE_PLAYER) != 0);
}

void bhvMAJOR_SMART_BHV::StateStep()
{
    if (!IsOpen())
        return;
    if (m_smt && !m_smt->IsValid()) {
        Fail();
        return;
    }
    aiUNIT* unit = GetOwner();
    if (m_state == WALKING) {
        if (!m_entry.IsSet()) {
            Fail();
            return;
        }
        // The state stays WALKING under the pushed walk, so this test runs again once the walk is
        // gone. When it holds, control falls through and the use can start in the same step.
        if (!EntryReached()) {
            PushWalk();
            return;
        }
        m_state = AT_ENTRY;
    }
    if (m_state == AT_ENTRY) {
        const aiBODY* body = unit ? unit->GetBody() : nullptr;
        if (m_entry.IsSet() && body && body->MayUseSmartEntry(*m_smt, m_entry) && !m_smt->IsOccupied(m_entry, unit)) {
            if (!Invite() || !PushUse()) {
                Fail();
                return;
            }
            // Back to the idle value, so that a rest of the wait, say 4 s, cannot run out in Tick
            // during the use and fail it.
            m_waitTimer = -1.0f;
            m_state = USING;
            return;
        }
        // A busy object is waited for (10 s at most), or given up.
        if (!m_waitWhileBusy) {
            Fail();
            return;
        }
        // Idle is -1 and a running wait is never negative, so the wait is started once and not
        // restarted by later steps.
        if (m_waitTimer < -0.5f)
            m_waitTimer = bhvMAJOR_SMART_BUSY_WAIT;
        if (ChooseAgain()) {
            // The timer is left running, so the entries tried one after another share a single
            // wait of 10 s.
            m_state = WALKING;
            m_walks = 0;
        }
        return;
    }
    // The use pushed over it has ended well.
    Finish();
}

void bhvMAJOR_SMART_BHV::Update()
{
    StateStep();
    // StateStep may have just ended the behaviour; an ended one must not go on to stand still or
    // run the base step.
    if (!IsOpen())
        return;
    if (m_state != WALKING)
        StandStill(*this);
    bhvSIMPLE::Update();
}

void bhvMAJOR_SMART_BHV::UpdateBackground()
{
    if (IsOpen() && SmtValid() && m_entry.IsSet())
        m_smt->KeepActive(bhvSMART_KEEP_ALIVE);
}

void bhvMAJOR_SMART_BHV::Tick(float dt)
{
    if (m_waitTimer <= 1e-6f)
        return;
    // Clamped to exactly 0: with 0.01 left and a dt of 0.016 the wait expires here, and the next
    // Tick returns at the top, so it fails once.
    m_waitTimer = m_waitTimer > dt ? m_waitTimer - dt : 0.0f;
    if (m_waitTimer <= 1e-6f && IsOpen())
        Fail();
}

void bhvMAJOR_SMART_BHV::OnTop()
{
    StateStep();
    TopSignalB();
}

const char* bhvMAJOR_SMART_BHV::StatusText() const
{
    // Indexed by STATE, so the order has to follow the enum.
    static const char* const kStates[] = {"walking", "at entry", "using"};
    return m_state >= 0 && m_state <= USING ? kStates[m_state] : "";
}
