// A damage list: the damage dispatchers (dmg_dispatcher.h) that whatever
// deals damage names in its parameters, one section per entry under the
// owner's key ("damage" of an attack, a damaging volume, an explosive):
//
//   damage = [ { dispatcher = "dmg_sphere"  amount = 80  radius = 4 }
//              { dispatcher = "dmg_point"   amount = 20 } ]
//
// Each section's "dispatcher" names a class of the damage registry's brand
// "dispatcher"; the rest are that class's keys. Dispatching the list runs
// every entry's Dispatch in list order with the same parameters, so a
// change one entry makes to them (the sphere's splash factors) is seen by
// the next.
//
// Copies share the dispatchers (counted references).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/damage/dmg_dispatcher.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"

class psARRAY;
class psSECTION;

class dmgDISPATCHER_LIST {
public:
    // The array under `key`: an absent key keeps the list; a present one
    // replaces it by the array's entries, those that are no section or
    // name no registered class left out (the rest keep their order).
    void Read(const psSECTION& section, const char* key);
    // Replaces the list by the array's entries (as above).
    void Read(const psARRAY& array);
    // Dispatch of every entry in order with the parameters.
    void DispatchAll(dspPARAMS& params) const;
    // The largest GetRadius of the entries for the parameters, from 0.
    float MaxRadius(const dspPARAMS& params) const;

    int32_t Count() const { return m_items.Count(); }
    bool IsEmpty() const { return m_items.IsEmpty(); }
    dmgDISPATCHER* Get(int32_t index) const
    {
        return index >= 0 && index < m_items.Count() ? m_items[index].Get() : nullptr;
    }
    void Clear() { m_items.Clear(); }

private:
    dsVECTOR<dsREF_PTR<dmgDISPATCHER>> m_items;
};
