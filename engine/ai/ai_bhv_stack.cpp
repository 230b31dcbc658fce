#include "engine/ai/ai_bhv_stack.h"

#include "engine/ai/ai_unit.h"

aiBHV_STACK::~aiBHV_STACK()
{
    for (aiBEHAVIOUR* behaviour : m_behaviours)
        delete behaviour;
}

void aiBHV_STACK::Push(std::unique_ptr<aiBEHAVIOUR> behaviour)
{
    if (!behaviour)
        return;
    behaviour->id = m_nextId;
    m_nextId = m_nextId == INT32_MAX ? 0 : m_nextId + 1;
    m_behaviours.Push(behaviour.release());
}

aiBEHAVIOUR* aiBHV_STACK::Top() const { return m_behaviours.IsEmpty() ? nullptr : m_behaviours.Last(); }

void aiBHV_STACK::OnOwnerDying()
{
    aiBEHAVIOUR* top = Top();
    if (top && !(top->flags & aiBEHAVIOUR::kFinished))
        top->OnOwnerDying();
}

bool aiBHV_STACK::SetByParams(const aiBEHAVIOUR_PARAMS& params, int32_t mode)
{
    (void)mode;
    if (m_null)
        return false;
    ++m_setCount;
    m_lastDeath = params.death;
    m_lastParams = params;
    return true;
}

void aiBHV_STACK::Step()
{
    aiBEHAVIOUR* top = Top();
    if (!top)
        return;
    top->Step();
    if (!(top->flags & aiBEHAVIOUR::kFinished) || !m_unit)
        return;
    // Retired, not deleted: its caller may still hold it this frame.
    m_behaviours.Pop();
    m_unit->GetRemovalRecord().listA.Push(top);
}

bool aiBHV_STACK::IsBusy() const
{
    const aiBEHAVIOUR* top = Top();
    return top && !(top->flags & aiBEHAVIOUR::kFinished);
}

int32_t aiBHV_STACK::CurrentId() const
{
    const aiBEHAVIOUR* top = Top();
    return top ? top->id : -1;
}

dsSTRING aiBHV_STACK::GetParam(const char* name) const
{
    const aiBEHAVIOUR* top = Top();
    return top ? top->GetParam(name) : dsSTRING();
}

void aiBHV_STACK::DeliverTimer(int32_t timer, int32_t owner)
{
    for (aiBEHAVIOUR* behaviour : m_behaviours)
        if (behaviour->id == owner)
            behaviour->OnTimer(timer);
}

bool aiBHV_STACK::CallBhvFuncOnce(const char* prefix, const char* function)
{
    for (int32_t i = m_behaviours.Count() - 1; i >= 0; --i) {
        aiBEHAVIOUR* behaviour = m_behaviours[i];
        if (behaviour && !(behaviour->flags & aiBEHAVIOUR::kFinished) && behaviour->CallFuncOnce(prefix, function))
            return true;
    }
    return false;
}
