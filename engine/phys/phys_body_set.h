// physBODY_SET: the physics bodies of a 3D instance, in order.
//
// The set owns the bodies it lists (physBODY, phys_body.h) and deletes them
// with itself; a body deleted elsewhere takes itself out of its owner's
// set. A set belongs to the instance it was attached to (physAttachBodySet)
// and is deleted when it is detached or replaced. physTeleport moves an instance
// that has a body: the bodies' new placement is the matrix, and the
// instance follows it.
//
// The bodies' kit bodies come with the physics system; until then the set
// is a list the gameplay code can read and thin out.
//
// Saved state (the entity's physics chunk): the body count (u32), then per
// body the pre-order index of its object in the instance's object tree
// (i32, -1 for none: the body's first node), its flags (u32) and its
// inverse mass (float, the mirror's), each in the file's byte order.
// Loading it into the set of a freshly made instance of the same template
// gives each body found by its object the saved flags and inverse mass,
// and removes the bodies no record names (those thinned out
// before the save).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"
#include "engine/phys/phys_body.h"

class fioFILE;
class m3dOBJECT;
class objINSTANCE;
struct m3dMATR;

// Runtime flag bits of a body set.
enum : uint32_t {
    physSET_CHOOSE_MAIN_BODY = 0x40   // the main body is to be chosen again
};

TVX_STAND_IN("physBODY_SET", "the physics bodies of an instance: a list without the body-set operations");
class physBODY_SET {
public:
    physBODY_SET() = default;
    physBODY_SET(const physBODY_SET&) = delete;
    physBODY_SET& operator=(const physBODY_SET&) = delete;
    // Deletes the bodies (each once, however often listed).
    ~physBODY_SET();

    int32_t Count() const { return m_bodies.Count(); }
    // The body at the index; null out of range.
    physBODY* At(int32_t index) const { return index >= 0 && index < m_bodies.Count() ? m_bodies[index] : nullptr; }
    // Lists the body; the set owns it from then on. Null is not listed.
    void Add(physBODY* body);
    // Takes the body at the index out of the list (the later ones move
    // down) and deletes it; nothing out of range.
    void Remove(int32_t index);
    // Takes every entry of the body out of the list without deleting it and
    // marks the main body to be chosen again (a body being deleted calls
    // it).
    void Forget(const physBODY* body);

    uint32_t GetRuntimeFlags() const { return m_runtimeFlags; }
    void SetRuntimeFlags(uint32_t flags) { m_runtimeFlags = flags; }

    // Whether the set has state to save: at least one body.
    bool HasStateToSave() const { return Count() > 0; }
    // Writes the saved state; `root` is the instance's object tree.
    void SaveState(fioFILE* file, m3dOBJECT* root) const;
    // Reads a saved state that ends at `end` (bytes past it are never
    // read) into the set: each record goes to the first body of its object
    // not given one yet; once every record was read, the bodies no record
    // reached are removed. False, changing nothing, when the count is more
    // than the bytes up to `end` hold.
    bool LoadState(fioFILE* file, int32_t end, m3dOBJECT* root);

private:
    dsVECTOR<physBODY*> m_bodies;
    uint32_t m_runtimeFlags = 0;
};

// The body set of an instance; null when it has none.
physBODY_SET* physGetBodySet(const objINSTANCE* instance);
// Gives the instance the set (null detaches); a previous set is deleted.
void physAttachBodySet(objINSTANCE* instance, physBODY_SET* set);
// Whether the instance has a body set with at least one body.
bool physHasBody(const objINSTANCE* instance);
// Moves the instance's bodies, and the instance with them, to the matrix;
// false when the instance has no body.
bool physTeleport(objINSTANCE* instance, const m3dMATR& matrix);
