/*
 * Keeps the ring of live update objects and offers a direct pass that drives the shared scheduler
 * outside a session's frame. Construction and destruction relink the ring and bump a serial, by
 * which the scheduler notices that its collected list is out of date. The direct pass fixes the
 * clock, collects, builds one client's queue and sends from it, in that order, then releases the
 * clock.
 */
#include "engine/mp/mp_update_object.h"

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_update_scheduler.h"
#include "engine/os/ds_stopwatch.h"

namespace {

mpUPDATE_OBJECT* gUpdateRingHead = nullptr;
int32_t gUpdateRingCount = 0;
// The count alone would not show a change: one object leaving and another joining gives the same
// count but moves the serial by two.
uint32_t gUpdateRingSerial = 0;
// A direct pass is running: passes do not nest.
bool gUpdateDirectPass = false;

}   // namespace

mpUPDATE_OBJECT::mpUPDATE_OBJECT()
{
    if (gUpdateRingHead) {
        m_next = gUpdateRingHead;
        m_prev = gUpdateRingHead->m_prev;
        m_prev->m_next = this;
        gUpdateRingHead->m_prev = this;
    } else {
        // A lone object links to itself, so neighbours can be followed without null tests; the
        // destructor recognises the last object by this.
        m_next = m_prev = this;
        gUpdateRingHead = this;
    }
    ++gUpdateRingCount;
    ++gUpdateRingSerial;
}

mpUPDATE_OBJECT::~mpUPDATE_OBJECT()
{
    if (m_next == this) {
        gUpdateRingHead = nullptr;
    } else {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        if (gUpdateRingHead == this)
            gUpdateRingHead = m_next;
    }
    --gUpdateRingCount;
    ++gUpdateRingSerial;
    // Forget scans the whole list and queue, so it is skipped for objects that were never listed
    // or whose collection is in neither. Find, unlike Instance, does not build a scheduler just to
    // forget something.
    if (m_listedIn != 0)
        if (mpUPDATE_SCHEDULER* scheduler = mpUPDATE_SCHEDULER::Find())
            if (scheduler->MayHold(m_listedIn))
                scheduler->Forget(this);
}

bool mpUPDATE_OBJECT::GetPosition(int32_t /*client*/, m3dV& /*position*/, float& /*extra*/) { return false; }

float mpUPDATE_OBJECT::GetPriority(int32_t /*client*/) { return 1.0f; }

mpSYNC_RECORD* mpUPDATE_OBJECT::GetSyncRecord() { return nullptr; }

bool mpUPDATE_OBJECT::IsActive() const { return true; }

dsSTRING mpUPDATE_OBJECT::GetName() const { return dsSTRING("unknown"); }

void mpUPDATE_OBJECT::SetUserFlag(bool /*on*/) {}

mpUPDATE_OBJECT* mpUPDATE_OBJECT::GetHead() { return gUpdateRingHead; }

int32_t mpUPDATE_OBJECT::GetCount() { return gUpdateRingCount; }

uint32_t mpUPDATE_OBJECT::GetRingSerial() { return gUpdateRingSerial; }

bool mpIsNodeScheduled(mpUPDATE_OBJECT& object)
{
    if (!object.GetInterface() || !object.IsActive())
        return false;
    const mpSYNC_RECORD* owner = object.GetSyncRecord();
    return owner && mpIsOwnerScheduled(*owner);
}

bool mpIsOwnerScheduled(const mpSYNC_RECORD& owner)
{
    return !owner.state || (owner.state->GetStateBits() & (mpSYNC_JUST_CREATED | mpSYNC_TERM_CALLED)) == 0;
}

int32_t mpSendNodeUpdates(int32_t client, uint32_t budgetBytes, uint32_t nowMs)
{
    if (gUpdateDirectPass)
        return 0;
    gUpdateDirectPass = true;
    mpUPDATE_SCHEDULER& scheduler = mpUPDATE_SCHEDULER::Instance();
    // Has to come before the queue is built: the ages behind the keys and the stamps after each
    // send are both read from this clock.
    scheduler.FixClock(true, nowMs);
    // CollectNow also drops the frame's collected mark, so the next CollectObjects gathers a new
    // list instead of reusing this one, made without the world test.
    scheduler.CollectNow(false);
    scheduler.BuildQueueAnyWorld(client);

    const mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const uint64_t start = dispatcher.GetSentBytes();
    int32_t sent = 0;
    for (;;) {
        const uint64_t spent = dispatcher.GetSentBytes() - start;
        if (spent >= budgetBytes || budgetBytes - spent <= mpUPDATE_MIN_BUDGET)
            break;
        if (!scheduler.SendNext())
            break;
        ++sent;
    }
    scheduler.FixClock(false);
    gUpdateDirectPass = false;
    return sent;
}

int32_t mpSendNodeUpdates(int32_t client) { return mpSendNodeUpdates(client, UINT32_MAX, dsGetTimeMs()); }
