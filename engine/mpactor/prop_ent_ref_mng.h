// The entity-reference manager "prop_ent_ref_mng" (propENT_REF_MNG, parent
// "prop_syncable"): what a property that names entities across machines
// asks of the session: this machine's client id, the clients that have
// joined, and the entity registered under a network entity id (the
// network manager's map, engine/mp/mp_entity_id.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/mpactor/prop_syncable.h"

class entENTITY;

class propENT_REF_MNG_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "prop_ent_ref_mng" (s_classMask).
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

class propENT_REF_MNG : public propSYNCABLE {
public:
    // The session's index of this machine's client; -1 while it has none.
    int32_t GetLocalClientId() const;
    // The clients that have joined, bit n for client n.
    uint64_t GetActiveClientMask() const;
    // The entity registered under the id; null for -1, an id not
    // registered or a record that is no entity's.
    entENTITY* FindEntity(int32_t netId) const;
};

// Registers "prop_ent_ref_mng" under "prop_syncable" (registering that
// first when missing); true when it is there afterwards, and without a
// property registry at all.
bool propRegisterEntRefMng();
