// What the AI system keeps of strikes for every unit at once: the globally
// disabled strike names (the level script's "DisableStrike" and
// "EnableStrike") and the shared sparse tables of the strikes whose
// "typeSparse" is "global".
//
// A disabled name keeps every unit's strike of that name out of the strike
// choice until it is enabled again. A shared sparse table (one per global
// sparse id) holds one entry per unit that started or ended such a strike:
// a unit striking holds the table from the strike's start until it ends,
// then its rest time; while a unit strikes or any time of the table runs,
// no unit may start a strike of that table. The times count down with the
// AI system's frame; a time below 1e-6 removes the unit's entry. A rest
// time outlives its unit until it runs out; the hold of a unit that is gone
// leaves at the next count-down (its strike can never end).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class aiUNIT;
struct aiSTRIKE_DESC;

class aiSTRIKE_LOCKS {
public:
    // Appends the name unless it is there; an empty name is ignored.
    void DisableStrike(const char* name);
    // Removes the first equal name; an absent one changes nothing.
    void EnableStrike(const char* name);
    bool IsDisabled(const char* name) const;
    int32_t CountDisabled() const { return m_disabled.Count(); }

    // The unit strikes: its entry in the strike's table holds the table
    // (its time kept) until SetSparse or EndSparse (a strike with no global
    // sparse id, or no unit: nothing).
    void StartSparse(const aiUNIT* unit, const aiSTRIKE_DESC& strike);
    // The unit's strike ended with that rest time: its hold goes, the time
    // replaces its entry's (below 1e-6: the entry goes).
    void SetSparse(const aiUNIT* unit, const aiSTRIKE_DESC& strike, float time);
    // The unit's strike ended without a rest: its hold goes, an earlier
    // time still running stays.
    void EndSparse(const aiUNIT* unit, const aiSTRIKE_DESC& strike);
    // Whether a unit holds the strike's table or a time of it runs (false
    // without a table).
    bool SparseRuns(const aiSTRIKE_DESC& strike) const;
    // The unit's time in the table (0 without an entry).
    float SparseTimeOf(const aiUNIT* unit, int32_t table) const;
    int32_t CountSparse() const { return m_sparse.Count(); }

    // Counts the sparse times down; the ones run out and the holds of gone
    // units leave.
    void Update(float dt);
    // The sparse tables emptied (the disabled names stay).
    void ClearSparse() { m_sparse.Clear(); }

private:
    struct SPARSE {
        int32_t table = -1;
        dsWEAK_REF<aiUNIT> unit;
        float time = 0.0f;
        bool striking = false;
    };
    int32_t FindSparse(const aiUNIT* unit, int32_t table) const;
    // The unit's entry of the table, made (time 0, not striking) when it has none.
    SPARSE& SparseEntry(const aiUNIT* unit, int32_t table);

    dsVECTOR<dsSTRING> m_disabled;
    dsVECTOR<SPARSE> m_sparse;
};

// The AI system's locks; null without an AI system.
aiSTRIKE_LOCKS* aiGetStrikeLocks();
