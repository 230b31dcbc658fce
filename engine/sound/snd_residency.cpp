// Event-data residency of the kit-backed sound system: an event's data stays
// while a sound of it is in use and is freed one second after the last one
// went, checked at most every 300 ms.
#include "engine/sound/snd_system_kit.h"

namespace snd {

namespace {

// The spacing of the passes and the time data outlives its last use (ms).
constexpr uint64_t kPassPeriod = 300;
constexpr uint64_t kKeepUnused = 1000;

}   // namespace

void SYSTEM_KIT::MemMarkUsed(int32_t infoIndex)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::MemMarkUsed") || infoIndex < 0 || infoIndex >= m_infos.Count())
        return;
    auto [it, added] = m_residency.try_emplace(infoIndex);
    if (added)
        it->second.unusedSince = Now();
    ++it->second.users;
    if (WAVEBANK* bank = m_infos[infoIndex].bank)
        ++bank->useCount;
}

void SYSTEM_KIT::MemMarkUnused(int32_t infoIndex)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::MemMarkUnused"))
        return;
    auto it = m_residency.find(infoIndex);
    if (it == m_residency.end())
        return;
    --it->second.users;
    if (WAVEBANK* bank = m_infos[infoIndex].bank)
        --bank->useCount;
    if (it->second.users <= 0) {
        it->second.unusedSince = Now();
        m_flags |= SYSTEM_MEMORY_PASS;
    }
}

int32_t SYSTEM_KIT::GetMemUsers(int32_t infoIndex) const
{
    auto it = m_residency.find(infoIndex);
    return it == m_residency.end() ? -1 : it->second.users;
}

unsigned SYSTEM_KIT::GroupState(pltAUDIO_EVENT_GROUP* group)
{
    unsigned state = 0;
    return group && group->GetState(&state) == pltAUDIO_OK ? state : 0;
}

void SYSTEM_KIT::UpdateMemory()
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::UpdateMemory"))
        return;
    const uint64_t now = Now();
    if (!m_memoryTimerStarted) {
        m_memoryTimerStarted = true;
        m_memoryTimer = now;
    }
    if (!(m_flags & SYSTEM_MEMORY_PASS) || now - m_memoryTimer <= kPassPeriod)
        return;
    m_flags &= ~SYSTEM_MEMORY_PASS;
    for (auto it = m_residency.begin(); it != m_residency.end();) {
        USAGE& usage = it->second;
        if (usage.users > 0) {
            ++it;
            continue;
        }
        const INFO& info = m_infos[it->first];
        if ((GroupState(info.group) & pltAUDIO_STATE_LOADING) || now - usage.unusedSince <= kKeepUnused) {
            m_flags |= SYSTEM_MEMORY_PASS;
            ++it;
            continue;
        }
        if (!info.bank || !info.bank->inMemory || info.bank->autoload) {
            // The data goes; the kit's not-ready answer is tried again later.
            pltAUDIO_EVENT* event = nullptr;
            if (info.group->GetEventByIndex(info.eventIndex, pltAUDIO_EVENT_INFOONLY, &event) == pltAUDIO_OK &&
                info.group->FreeEventData(event, false) == pltAUDIO_ERR_NOT_READY) {
                m_flags |= SYSTEM_MEMORY_PASS;
                ++it;
                continue;
            }
        }
        // An in-memory bank that is not autoloaded keeps its data as
        // registered; only the record goes.
        it = m_residency.erase(it);
        m_memoryTimer = now;
    }
}

}   // namespace snd
