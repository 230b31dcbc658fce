// The ammunition storage of a weapon list: one reserve per ammunition type,
// shared by reference count between the list and the clips that draw on it.
//
// The descriptions come from the list class's "ammo_storage" section, one
// subsection per ammunition type, named by the type:
//   ammoMax          float, 0: most ammunition the reserve holds
//   ammoInitial      float, -1: the reserve at the start; negative: ammoMax
//   ammoInitialClip  float, -1: what a clip of the type gets when a weapon's
//                    ammunition is initialised; negative: a reload from the
//                    reserve
// A subsection for a type already described re-reads that description.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class psSECTION;

struct wpnAMMO_DESC : dsREF_COUNT {
    float ammoMax = 0.0f;
    float ammoInitial = -1.0f;
    float ammoInitialClip = -1.0f;
    dsSTRID type;

    // "ammoInitial", a negative value read as "ammoMax".
    float InitialAmount() const { return ammoInitial < 0.0f ? ammoMax : ammoInitial; }
};

// The descriptions of one list class, in the order they were first read.
class wpnAMMO_STORAGE_PARAMS : public dsREF_COUNT {
public:
    // Reads the section's subsections (see the top); a null section adds
    // nothing.
    void ReadParams(const psSECTION& section);
    const dsVECTOR<dsREF_PTR<wpnAMMO_DESC>>& GetDescs() const { return m_descs; }

private:
    dsVECTOR<dsREF_PTR<wpnAMMO_DESC>> m_descs;
};

// One reserve.
struct wpnAMMO_RESERVE : dsREF_COUNT {
    dsREF_PTR<wpnAMMO_DESC> desc;
    float amount = 0.0f;
};

class wpnAMMO_STORAGE : public dsREF_COUNT {
public:
    // One reserve per description, in order, each at 0; replaces any built
    // before. Null parameters give none.
    void Init(const wpnAMMO_STORAGE_PARAMS* params);
    // The reserve of the type; null for the null type or an unknown one.
    wpnAMMO_RESERVE* FindEntry(dsSTRID type) const;
    int32_t GetCount() const { return m_reserves.Count(); }
    wpnAMMO_RESERVE* GetEntry(int32_t i) const
    {
        return i >= 0 && i < m_reserves.Count() ? m_reserves[i].Get() : nullptr;
    }

private:
    dsVECTOR<dsREF_PTR<wpnAMMO_RESERVE>> m_reserves;
};
