/*
 * Delivers messages to managed objects at once and keeps each object's suspend mask and sort key.
 * A send tests the target's flag word, marks start or termination there, then runs the
 * pre-handler, default handler and, if asked to continue, the post-handler. Mode changes, Suspend
 * and Resume all meet in ChangeSuspendMask, while priority changes and wakes of objects already
 * listed go through the manager.
 */
#include "engine/actor/ia_object.h"

#include <climits>

#include "engine/actor/ia_manager.h"

bool iaValidMessageData(const void* data)
{
    if (!data)
        return true;
    const auto* header = static_cast<const iaMSG_DATA_HEADER*>(data);
    return header->tag == iaMSG_DATA_TAG && header->size > 0;
}

int32_t iaSortKey(int32_t priority, int32_t subPriority)
{
    // Widened to 64 bits before multiplying: priority 300000000 gives 3000000000, which is then
    // held at 2147483646.
    const int64_t key = static_cast<int64_t>(priority) * 10 + subPriority;
    if (key >= INT32_MAX)
        return INT32_MAX - 1;
    if (key < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(key);
}

iaOBJECT::iaOBJECT(int32_t priority) : m_priority(priority), m_sortKey(iaSortKey(priority, 0)) {}

void iaOBJECT::GetClassMask(dsCLASS_MASK& out) const { out = dsCLASS_MASK(); }

int iaOBJECT::DefaultMessage(int32_t id, intptr_t data, iaOBJECT*)
{
    if (id != iaMSG_MODE_CHANGE)
        return iaREPLY_CONTINUE;
    const auto* change = reinterpret_cast<const iaMODE_CHANGE_DATA*>(data);
    if (change)
        ChangeSuspendMask(change->previousMode, change->newMode);
    return iaREPLY_DONE;
}

int iaOBJECT::PreMessage(int32_t, intptr_t, iaOBJECT*) { return 0; }

void iaOBJECT::PostMessage(int32_t, intptr_t, iaOBJECT*) {}

void iaOBJECT::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    const uint32_t allowed = GetSuspendableMask();
    const uint32_t before = m_suspendMask;
    // With allowed 0x5, a mask of 0x1 and modes going from 0x1 to 0x6, bit 0x4 is added, 0x2 is
    // filtered out and 0x1 is dropped, leaving 0x4. Both masks are non-zero, so no callback runs.
    m_suspendMask = (before | (newMode & allowed & ~previousMode)) & ~(previousMode & ~newMode);
    if (!before && m_suspendMask)
        OnSuspendChanged(true);
    else if (before && !m_suspendMask)
        OnSuspendChanged(false);
}

bool iaOBJECT::DeliverUpdate()
{
    iaSendMessage(this, iaMSG_UPDATE, 0, nullptr);
    return false;
}

void iaOBJECT::WakeUpdate()
{
    if (m_orderSlot >= 0)
        iaMANAGER::Get().Wake(this);
}

void iaOBJECT::SetUpdatePriority(int32_t priority)
{
    m_priority = priority;
    if (m_flags & iaFLAG_BUCKETED)
        iaMANAGER::Get().Reprioritise(this);
    else
        m_sortKey = iaSortKey(priority, 0);
}

void iaOBJECT::Suspend()
{
    // Passing the current mask as the previous mode makes bit 0x1 the sole difference, so mode
    // suspensions stay. The bit is added only if GetSuspendableMask allows it.
    if (!(m_suspendMask & 0x1))
        ChangeSuspendMask(m_suspendMask, m_suspendMask | 0x1);
}

void iaOBJECT::Resume()
{
    if (m_suspendMask & 0x1)
        ChangeSuspendMask(m_suspendMask, m_suspendMask & ~0x1u);
}

int iaSendMessage(iaOBJECT* target, int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (!target)
        return iaSEND_REFUSED;
    const uint32_t flags = target->GetFlags();
    if ((id == iaMSG_INIT && (flags & iaFLAG_STARTED)) || (flags & iaFLAG_DEAD) ||
        ((flags & iaFLAG_TERM_QUEUED) && id != iaMSG_TERM && id != iaMSG_REMOVING))
        return iaSEND_REFUSED;
    // Marked before any handler runs, so a nested iaMSG_INIT is refused; the bit stays even when
    // the handler refuses the start.
    if (id == iaMSG_INIT)
        target->SetFlags(iaFLAG_STARTED);
    else if (id == iaMSG_TERM)
        target->SetFlags(iaFLAG_TERMINATING);
    if (target->PreMessage(id, data, sender))
        return iaSEND_DELIVERED;
    const int reply = target->DefaultMessage(id, data, sender);
    if (reply == iaREPLY_CONTINUE) {
        target->PostMessage(id, data, sender);
        return iaSEND_DELIVERED;
    }
    return reply == iaREPLY_REFUSED ? iaSEND_REFUSED_BY_HANDLER : iaSEND_DELIVERED;
}

int iaSendMessageIfLive(iaOBJECT* target, int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (target && (target->GetFlags() & iaFLAG_TERMINATING))
        return iaSEND_REFUSED;
    return iaSendMessage(target, id, data, sender);
}
