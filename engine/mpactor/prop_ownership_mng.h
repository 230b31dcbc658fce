// The ownership units of an ownership manager ("prop_ownership_mng"): named
// claims on parts of an entity (a smart object's place, one of its actions)
// that one machine at a time may hold. A unit is found or added by name and
// then addressed by its index; requesting it answers the state it is in
// afterwards, forcing it takes it whatever its state, releasing it makes it
// available again.
//
// The least form: this machine is the only one, so a request of an
// available unit is granted at once and a held unit stays held by its
// holder (a second request answers OS_GRANTED again). The host's
// authorisation over the network, with OS_PENDING answers that another
// machine settles, comes with the multiplayer records.
//
// The property class "prop_ownership_mng" (propOWNERSHIP_MNG, parent
// "prop_syncable") keeps the units of its entity; the smart-object property
// derives from it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/mpactor/prop_syncable.h"

enum mpOWNERSHIP_STATE : int32_t {
    OS_UNDEF = 0,
    OS_AVAILABLE = 1,
    OS_PENDING = 2,
    OS_OCCUPIED = 3,
    OS_GRANTED = 4,
    PENDING_RELEASE = 5,
};

class mpOWNERSHIP_UNITS {
public:
    struct UNIT {
        dsSTRID name;
        mpOWNERSHIP_STATE state = OS_AVAILABLE;
    };

    // The index of the unit `name`, added (OS_AVAILABLE) when missing; -1
    // for the null name.
    int32_t FindOrAdd(dsSTRID name);
    // The index of the unit; -1 when there is none.
    int32_t Find(dsSTRID name) const;
    // The unit's state; OS_UNDEF for an index that names no unit.
    mpOWNERSHIP_STATE GetState(int32_t index) const;
    // Sets the unit's state (the ownership records of the other machines, and
    // tests, mark a unit occupied); nothing for an index that names no unit.
    void SetState(int32_t index, mpOWNERSHIP_STATE state);

    // The state the unit is in after the request: an available or held unit
    // becomes (stays) OS_GRANTED, an occupied or pending one answers as it
    // is. OS_UNDEF for an index that names no unit.
    mpOWNERSHIP_STATE Request(int32_t index);
    // Takes the unit whatever its state: OS_GRANTED; OS_UNDEF for an index
    // that names no unit.
    mpOWNERSHIP_STATE Force(int32_t index);
    // A granted unit becomes available again; whether it was granted.
    bool Release(int32_t index);

    int32_t Count() const { return m_units.Count(); }
    const UNIT& Get(int32_t index) const { return m_units[index]; }

private:
    dsVECTOR<UNIT> m_units;
};

class propOWNERSHIP_MNG_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "prop_ownership_mng" (s_classMask).
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

class propOWNERSHIP_MNG : public propSYNCABLE {
public:
    mpOWNERSHIP_UNITS& GetOwnership() { return m_ownership; }
    const mpOWNERSHIP_UNITS& GetOwnership() const { return m_ownership; }

private:
    mpOWNERSHIP_UNITS m_ownership;
};

// Registers "prop_ownership_mng" under "prop_syncable" (registering that
// first when missing); true when it is there afterwards, and without a
// property registry at all.
bool propRegisterOwnershipMng();
