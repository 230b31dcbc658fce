/*
 * Answers whether a strike may start by searching two plain lists: names that are switched off,
 * and entries keyed by unit and table. Starting a strike marks the unit's entry as striking;
 * ending it turns the entry into a rest time or removes it. SparseRuns then looks at the table
 * alone, so one unit's entry blocks the others too. Update ages the entries and closes the gaps.
 */
#include "engine/ai/ai_strike_locks.h"

#include <cstring>

#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"

namespace {

constexpr float kStrikeLockEpsilon = 0.000001f;

}   // namespace

void aiSTRIKE_LOCKS::DisableStrike(const char* name)
{
    if (!name || !*name || IsDisabled(name))
        return;
    m_disabled.Push(dsSTRING(name));
}

void aiSTRIKE_LOCKS::EnableStrike(const char* name)
{
    if (!name)
        return;
    for (int32_t i = 0; i < m_disabled.Count(); ++i)
        if (std::strcmp(m_disabled[i].CStr(), name) == 0) {
            m_disabled.Erase(i);
            return;
        }
}

bool aiSTRIKE_LOCKS::IsDisabled(const char* name) const
{
    if (!name)
        return false;
    for (const dsSTRING& disabled : m_disabled)
        if (std::strcmp(disabled.CStr(), name) == 0)
            return true;
    return false;
}

int32_t aiSTRIKE_LOCKS::FindSparse(const aiUNIT* unit, int32_t table) const
{
    // Callers rule out a null unit first: null would match an entry whose unit is gone, because
    // its weak reference yields null as well.
    for (int32_t i = 0; i < m_sparse.Count(); ++i)
        if (m_sparse[i].table == table && m_sparse[i].unit.Get() == unit)
            return i;
    return -1;
}

aiSTRIKE_LOCKS::SPARSE& aiSTRIKE_LOCKS::SparseEntry(const aiUNIT* unit, int32_t table)
{
    const int32_t at = FindSparse(unit, table);
    if (at >= 0)
        return m_sparse[at];
    SPARSE entry;
    entry.table = table;
    entry.unit = dsWEAK_REF<aiUNIT>(const_cast<aiUNIT*>(unit));
    m_sparse.Push(entry);
    // The reference points into m_sparse, so it must be used before the list changes again.
    return m_sparse[m_sparse.Count() - 1];
}

void aiSTRIKE_LOCKS::StartSparse(const aiUNIT* unit, const aiSTRIKE_DESC& strike)
{
    const int32_t table = strike.globalSparseId;
    if (!unit || table < 0)
        return;
    SparseEntry(unit, table).striking = true;
}

void aiSTRIKE_LOCKS::SetSparse(const aiUNIT* unit, const aiSTRIKE_DESC& strike, float time)
{
    const int32_t table = strike.globalSparseId;
    if (!unit || table < 0)
        return;
    if (time < kStrikeLockEpsilon) {
        const int32_t at = FindSparse(unit, table);
        if (at >= 0)
            m_sparse.Erase(at);
        return;
    }
    SPARSE& entry = SparseEntry(unit, table);
    entry.time = time;
    entry.striking = false;
}

void aiSTRIKE_LOCKS::EndSparse(const aiUNIT* unit, const aiSTRIKE_DESC& strike)
{
    const int32_t at = unit && strike.globalSparseId >= 0 ? FindSparse(unit, strike.globalSparseId) : -1;
    if (at < 0)
        return;
    // A unit that starts again with 2.0 of rest left and ends 0.5 later keeps 1.5 and goes on
    // blocking the table.
    if (m_sparse[at].time > kStrikeLockEpsilon)
        m_sparse[at].striking = false;
    else
        m_sparse.Erase(at);
}

bool aiSTRIKE_LOCKS::SparseRuns(const aiSTRIKE_DESC& strike) const
{
    if (strike.globalSparseId < 0)
        return false;
    for (const SPARSE& entry : m_sparse)
        if (entry.table == strike.globalSparseId && (entry.striking || entry.time > kStrikeLockEpsilon))
            return true;
    return false;
}

float aiSTRIKE_LOCKS::SparseTimeOf(const aiUNIT* unit, int32_t table) const
{
    const int32_t at = unit ? FindSparse(unit, table) : -1;
    return at >= 0 ? m_sparse[at].time : 0.0f;
}

void aiSTRIKE_LOCKS::Update(float dt)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_sparse.Count(); ++i) {
        SPARSE& entry = m_sparse[i];
        // The time also runs while the unit strikes. It may end below zero (0.01 less 0.016 gives
        // -0.006), which counts as run out.
        if (entry.time > 0.0f)
            entry.time -= dt;
        const bool keep = entry.striking ? entry.unit.Get() != nullptr : entry.time > kStrikeLockEpsilon;
        if (keep) {
            // Kept entries slide down in order: when the second of three leaves, the third moves
            // to index 1 and the list is cut to 2.
            if (kept != i)
                m_sparse[kept] = entry;
            ++kept;
        }
    }
    m_sparse.Truncate(kept);
}

aiSTRIKE_LOCKS* aiGetStrikeLocks()
{
    aiSYSTEM* system = aiGetSystem();
    return system ? &system->GetStrikeLocks() : nullptr;
}
