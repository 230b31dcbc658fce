// The shield manager: which personal energy shield belongs to which user,
// so that a player's shot from inside his own shield does not hit it.
//
// One actor of the class "dro_shields_manager" (under "iactor"), named
// "shieldsManager", made at start-up and kept for the whole run. Scripts
// tell it through two methods of its class:
//   RegisterShield(par : params)     "shield" and "user": both entities, else
//                                    nothing; the pair is appended (the same
//                                    pair twice is kept twice: the first
//                                    living one answers)
//   UnregisterShield(par : params)   "shield": the first entry of that
//                                    shield (none given: the first entry
//                                    whose shield is gone) leaves
// A value counts only when it is an object of an entity. GetShieldOfUser
// walks the entries in order, drops those whose shield is gone or dead,
// and answers the first living shield of the user.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"

class entENTITY;

inline constexpr const char wsSHIELDS_MANAGER_CLASS[] = "dro_shields_manager";
inline constexpr const char wsSHIELDS_MANAGER_NAME[] = "shieldsManager";

class wsSHIELDS_MANAGER_DESC : public iactor {
public:
    // The actor keys; the two methods bound once per description tree.
    void DeclareFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
};

class wsSHIELDS_MANAGER : public iaIACTOR {
public:
    // Null for either: nothing.
    void RegisterShield(entENTITY* shield, entENTITY* user);
    void UnregisterShield(entENTITY* shield);
    // The user's first living shield; null when none (a null user matches
    // entries whose user is gone).
    entENTITY* GetShieldOfUser(entENTITY* user);
    int32_t Count() const { return m_entries.Count(); }

private:
    struct ENTRY {
        dsWEAK_REF<entENTITY> shield;
        dsWEAK_REF<entENTITY> user;
    };
    dsVECTOR<ENTRY> m_entries;
};

// Registers the class and starts its one actor with update priority 70.
// True without the actor registry (nothing to register in yet) or when the
// actor runs already; false when it cannot be made or started.
bool wsCreateShieldsManager();
// Removes the actor; nothing when there is none.
void wsReleaseShieldsManager();
// The running manager; null without one.
wsSHIELDS_MANAGER* wsGetShieldsManager();
