// What the AI system keeps of strikes for every unit at once: the globally
// disabled strike names (the level script's "DisableStrike" and
// "EnableStrike") and the shared sparse tables of the strikes whose
// "typeSparse" is "global".
//
// A disabled name keeps every unit's strike of that name out of the strike
// choice until it is enabled again. A shared sparse table (one per global
// sparse id) holds one time per unit that ended such a strike; while any
// time of the table runs, no unit may start a strike of that table. The
// times count down with the AI system's frame; a time below 1e-6 removes
// the unit's entry. Entries outlive their units until they run out.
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

    // The unit's time in the strike's table (a strike with no global
    // sparse id, or no unit: nothing).
    void SetSparse(const aiUNIT* unit, const aiSTRIKE_DESC& strike, float time);
    // Whether a time of the strike's table runs (false without a table).
    bool SparseRuns(const aiSTRIKE_DESC& strike) const;
    // The unit's time in the table (0 without an entry).
    float SparseTimeOf(const aiUNIT* unit, int32_t table) const;
    int32_t CountSparse() const { return m_sparse.Count(); }

    // Counts the sparse times down; the ones run out leave.
    void Update(float dt);
    // The sparse tables emptied (the disabled names stay).
    void ClearSparse() { m_sparse.Clear(); }

private:
    struct SPARSE {
        int32_t table = -1;
        dsWEAK_REF<aiUNIT> unit;
        float time = 0.0f;
    };
    int32_t FindSparse(const aiUNIT* unit, int32_t table) const;

    dsVECTOR<dsSTRING> m_disabled;
    dsVECTOR<SPARSE> m_sparse;
};

// The AI system's locks; null without an AI system.
aiSTRIKE_LOCKS* aiGetStrikeLocks();
