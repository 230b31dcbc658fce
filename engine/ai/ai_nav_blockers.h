// The scene instances that block navigation (NavBlockObj and the two unblock
// commands of the AI system, ai_system.h), with the name of the blocking
// object part and the kinds of blocking they hold.
//
// An entry names its instance by scene slot, scene generation and instance
// name, never by address: an instance that ends leaves an entry that no
// later instance in its slot matches.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class objINSTANCE;

// The blocking kinds an instance holds (the unblock commands remove them
// in pairs: 4 and 8 for placed objects, 6 and 12 for physical ones).
struct aiBLOCKER {
    int32_t slot = -1;         // the instance's scene slot
    uint32_t generation = 0;   // the scene generation it was taken in
    dsSTRING instanceName;
    dsSTRING objectName;
    uint32_t kinds = 0;   // a bit per kind number

    // Whether the entry names this instance.
    bool Names(const objINSTANCE* instance) const;
};

class aiBLOCKERS {
public:
    // The instance blocks navigation (every kind); a second call renews it.
    void Add(objINSTANCE* instance, const char* objectName);
    // Removes the two kinds from the instance's blocking; an entry left
    // with none goes.
    void Remove(objINSTANCE* instance, const char* objectName, int32_t kindA, int32_t kindB);
    // Whether the instance blocks by the kind (any object part).
    bool Blocks(const objINSTANCE* instance, int32_t kind) const;
    // Whether the instance blocks by any kind.
    bool Holds(const objINSTANCE* instance) const;
    int32_t Count() const { return m_blockers.Count(); }
    void Clear() { m_blockers.Clear(); }

private:
    dsVECTOR<aiBLOCKER> m_blockers;
};
