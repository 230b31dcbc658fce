/*
 * Keeps a search going by pushing one sub-behaviour at a time and choosing the next when chase is
 * on top again. m_subKind remembers the last push, which is how a search comes to be followed by a
 * wait. While something runs above, Tick counts its time and UpdateBackground finishes it once
 * that is out. The stop flag is a single value shared by all chases.
 */
#include "engine/aibhv/ai_bhv_chase.h"

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_roam.h"
#include "engine/aibhv/ai_bhv_sns.h"

namespace {

constexpr float kChaseTimeOut = 1e-6f;
// The timer of a stop or of a choice about to be made.
constexpr float kChaseSoon = 0.1f;

bool gChaseStop = false;

}   // namespace

void bhvSetChaseStop(bool stop) { gChaseStop = stop; }

bool bhvChaseStop() { return gChaseStop; }

bhvPARAMS& bhvCHASE::GetDefaultParams()
{
    static bhvCHASE_PARAMS params;
    params = bhvCHASE_PARAMS();
    return params;
}

void bhvCHASE::Update() { Choose(); }

void bhvCHASE::OnTop()
{
    DropMoveRequest(*this);
    moveFlags = 0;
    Choose();
}

void bhvCHASE::Choose()
{
    aiUNIT* unit = GetOwner();
    // Returning here leaves m_subKind as it was, so the order of search and wait resumes once the
    // bit is clear.
    if (!unit || (unit->GetState().hideoutWord & aiHO_SIDE_OUT))
        return;
    if (gChaseStop) {
        // On top nothing of its own runs: the stop ends the chase here too.
        m_subKind = bhvSNS_KIND;
        m_timer = kChaseSoon;
        Finish();
        return;
    }
    // A search path or a roam came last, so a wait is due. PushWait sets the kind to bhvSNS_KIND,
    // and the choice after it searches again.
    if (m_subKind == bhvROAM_KIND || m_subKind == bhvWANDER_SEARCH_PATH) {
        PushWait(bhvCHASE_WAIT);
        return;
    }
    m_subKind = bhvSNS_KIND;
    m_timer = kChaseSoon;
    if (!PushSearchPath() && !PushRoam())
        PushWait(bhvCHASE_WAIT);
}

bool bhvCHASE::PushSearchPath()
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    if (!unit || !stack)
        return false;
    const bhvWANDER_SERVICES& services = bhvGetWanderServices();
    m_route.Clear();
    // searchRoute must fill the route before pushPath takes it. If either fails, the kind and
    // timer stay untouched and Choose goes on to the roam.
    if (!services.searchRoute(*unit, m_route) || !services.pushPath(*stack, m_route, bhvWANDER_PATH_VALUE, false)) {
        m_route.Clear();
        return false;
    }
    m_subKind = bhvWANDER_SEARCH_PATH;
    m_timer = bhvWANDER_SUB_TIMER;
    return true;
}

bool bhvCHASE::PushRoam()
{
    bhvSTACK* stack = GetStack();
    bhvROAM_PARAMS roam;
    if (!stack || !stack->PushByParams(roam, false, nullptr))
        return false;
    m_subKind = bhvROAM_KIND;
    m_timer = bhvWANDER_SUB_TIMER;
    return true;
}

void bhvCHASE::PushWait(float seconds)
{
    if (bhvSTACK* stack = GetStack()) {
        bhvSNS_PARAMS wait;
        wait.time = seconds;
        stack->PushByParams(wait, false, nullptr);
    }
    m_subKind = bhvSNS_KIND;
    // One second more than the wait itself: a 20 s wait can end by its own time, and the 21 s
    // timer catches one that does not.
    m_timer = seconds + 1.0f;
}

void bhvCHASE::FinishAbove()
{
    bhvSTACK* stack = GetStack();
    if (!stack)
        return;
    // Each step asks for what lies above the entry just finished, so the walk also reaches what a
    // sub-behaviour has over it.
    for (bhvBASE* above = stack->AboveIfBackground(this); above; above = stack->AboveIfBackground(above))
        above->Finish();
}

void bhvCHASE::UpdateBackground()
{
    aiUNIT* unit = GetOwner();
    if (!unit || (unit->GetState().hideoutWord & aiHO_SIDE_OUT))
        return;
    // With the flag up, a search path or a roam runs on to its end or its timer, and the next
    // Choose finishes chase. A wait is cut short at once.
    if (gChaseStop && m_subKind != bhvWANDER_SEARCH_PATH && m_subKind != bhvROAM_KIND) {
        FinishAbove();
        Finish();
    } else if (m_timer < kChaseTimeOut) {
        // Chase itself is not finished here, so it can choose again once it is back on top.
        FinishAbove();
    }
}

void bhvCHASE::Tick(float dt)
{
    if (m_timer != bhvWANDER_NO_TIMER)
        m_timer = m_timer > dt ? m_timer - dt : 0.0f;
}

const dsVECTOR<uint16_t>& bhvCHASE::Offered() const
{
    static const dsVECTOR<uint16_t> kNone;
    // m_route outlives its search path, so the kind decides: during a wait or a roam the old route
    // is not offered.
    return m_subKind == bhvWANDER_SEARCH_PATH ? m_route : kNone;
}

void bhvChaserOffer(const aiUNIT& unit, dsVECTOR<int16_t>& out)
{
    out.Clear();
    const auto* stack = dynamic_cast<const bhvSTACK*>(unit.GetSubsystems().best.Get());
    // Runs from the top entry down and stops at the first chase, even if that one offers nothing.
    // Without a stack it starts at -1 and the loop is skipped.
    for (int32_t i = stack ? stack->EntryCount() - 1 : -1; i >= 0; --i)
        if (const auto* chase = dynamic_cast<const bhvCHASE*>(stack->Entry(i))) {
            for (uint16_t id : chase->Offered())
                out.Push(int16_t(id));
            return;
        }
}
