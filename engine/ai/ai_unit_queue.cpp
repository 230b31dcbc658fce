// The unit's script timers, its queue of parameter lists, the program's
// test parameter store, the hideout notices that raise "OnEnterHO()",
// "OnLeaveHO()" and "OnTowerMan()", and the point of interest it looks at.
#include <cmath>

#include "engine/actor/gs_obj_path.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"

namespace {

// The room QueueReset keeps.
constexpr int32_t kAiQueueRoom = 10;

struct AI_TEST_PARAM_STORE {
    dsVECTOR_PARAM_LIST::REF slots[aiTEST_PARAM_SLOTS];
    int32_t count = 0;
};

AI_TEST_PARAM_STORE& AiTestParamStore()
{
    static AI_TEST_PARAM_STORE store;
    return store;
}

// A new empty list for the answers without a list: a list a script fills
// cannot turn up in a later answer.
dsVECTOR_PARAM_LIST::REF AiEmptyParams() { return dsVECTOR_PARAM_LIST::REF::Create(); }

}   // namespace

// --- the test parameter store --------------------------------------------------------------

void aiTestParamToAi(const dsVECTOR_PARAM_LIST::REF& params)
{
    // A store past its slots keeps what it holds: nothing is written there.
    AI_TEST_PARAM_STORE& store = AiTestParamStore();
    if (store.count >= aiTEST_PARAM_SLOTS)
        return;
    store.slots[store.count++] = params;
}

dsVECTOR_PARAM_LIST::REF aiTestParamFromAi()
{
    const AI_TEST_PARAM_STORE& store = AiTestParamStore();
    return store.count > 0 && !store.slots[0].IsEmpty() ? store.slots[0] : AiEmptyParams();
}

int32_t aiTestParamCount() { return AiTestParamStore().count; }

void aiTestParamClear()
{
    AI_TEST_PARAM_STORE& store = AiTestParamStore();
    for (dsVECTOR_PARAM_LIST::REF& slot : store.slots)
        slot = dsVECTOR_PARAM_LIST::REF();
    store.count = 0;
}

// --- timers --------------------------------------------------------------------------------

int32_t aiUNIT::SetTimer(float duration, bool isCycle)
{
    if (std::isnan(duration))
        return -1;
    const int32_t id = AddTimer(duration > 0.0f ? duration : 0.0f, isCycle);
    if (id < 0)
        return id;
    const auto* stack = dynamic_cast<const bhvSTACK*>(m_subsystems.best.Get());
    m_timers[m_timers.Count() - 1].owner = stack ? stack->HookCaller() : bhvNO_ID;
    return id;
}

void aiUNIT::KillTimer(int32_t id) { RemoveTimer(id); }

// --- the queue -----------------------------------------------------------------------------

void aiUNIT::QueueReset()
{
    m_queue.Clear();
    m_queue.Reserve(kAiQueueRoom);
}

void aiUNIT::QueuePut(const dsVECTOR_PARAM_LIST::REF& params) { m_queue.Push(params); }

dsVECTOR_PARAM_LIST::REF aiUNIT::QueueFront() const
{
    return m_queue.IsEmpty() || m_queue[0].IsEmpty() ? AiEmptyParams() : m_queue[0];
}

void aiUNIT::QueueClearFront()
{
    if (!m_queue.IsEmpty())
        m_queue.Erase(0);
}

// --- hideout notices -----------------------------------------------------------------------

void aiUNIT::NotifyEnterHO()
{
    if (IsBlocked("OnEnterHO()", 0) || (m_state.flags & aiFLAG2_IN_HO))
        return;
    m_state.flags |= aiFLAG2_IN_HO;
    RaiseScriptEvent("OnEnterHO", 0, nullptr);
}

void aiUNIT::NotifyLeaveHO()
{
    if (IsBlocked("OnLeaveHO()", 0) || !(m_state.flags & aiFLAG2_IN_HO))
        return;
    m_state.flags &= ~aiFLAG2_IN_HO;
    RaiseScriptEvent("OnLeaveHO", 0, nullptr);
}

void aiUNIT::NotifyTowerMan()
{
    if (!(m_state.conditionFlags & aiFLAG_REMOVED))
        RaiseScriptEvent("OnTowerMan", 0, nullptr);
}

// --- interest ------------------------------------------------------------------------------

void aiUNIT::SetInterest(const char* point, const char* mode, bool disableIdling)
{
    if (IsBlocked("SetInterest()", 0) || !m_body)
        return;
    // The point is resolved here: the body takes a position, not a name.
    gsOBJ_PATH path;
    m3dMATR matrix;
    if (!path.SetByPath(point) || !path.GetMatrix(matrix))
        return;
    const m3dV at{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    bool idlingOff = false;
    if (m_body->LookAt(at, dsSTRID(mode ? mode : ""), disableIdling, &idlingOff) && idlingOff)
        m_state.stateWord |= aiSTATE_INTEREST;
}

void aiUNIT::EndInterest()
{
    if (IsBlocked("EndInterest()", 0) || !m_body)
        return;
    if (m_body->EndLookAt())
        m_state.stateWord &= ~aiSTATE_INTEREST;
}
