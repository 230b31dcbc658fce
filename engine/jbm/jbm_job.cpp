#include "engine/jbm/jbm_job.h"

jbmJOB::jbmJOB(const char* name, uint32_t mode, int32_t priority) : m_name(name), m_mode(mode), m_priority(priority) {}

void jbmJOB::Interrupt(int) { m_interrupted.store(1, std::memory_order_release); }

void jbmJOB::Resume(int) { m_interrupted.store(0, std::memory_order_release); }

jbmSYNC_JOB::jbmSYNC_JOB(const char* name, uint32_t mode) : jbmJOB(name, mode) {}

jbmSYNC_JOB::~jbmSYNC_JOB()
{
    if (osHANDLE event = m_event.load(std::memory_order_acquire))
        osCloseHandle(event);
}

void jbmSYNC_JOB::OnQueued(int threadIndex)
{
    osHANDLE event = m_event.load(std::memory_order_acquire);
    if (!event) {
        osHANDLE created = osCreateEvent(true, false);
        // Two workers queuing at once: the first event stored wins.
        if (m_event.compare_exchange_strong(event, created, std::memory_order_acq_rel))
            event = created;
        else
            osCloseHandle(created);
    } else {
        osResetEvent(event);
    }
    m_workerIndex.store(threadIndex, std::memory_order_release);
}

// The index is cleared before the event is signalled, so a waiter released
// by the event reads -1.
void jbmSYNC_JOB::OnEnd(int)
{
    m_workerIndex.store(-1, std::memory_order_release);
    if (osHANDLE event = m_event.load(std::memory_order_acquire))
        osSetEvent(event);
}

void jbmSYNC_JOB::Wait()
{
    if (osHANDLE event = m_event.load(std::memory_order_acquire))
        osWaitForObject(event, osINFINITE);
}
