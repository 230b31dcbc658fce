// physBODY_SET: the physics bodies of a 3D instance, in order.
//
// Each body has its flag word, the scene object it moves and its mass. A
// set belongs to the instance it was attached to (physAttachBodySet) and is
// deleted when it is detached or replaced. physTeleport moves an instance
// that has a body: the bodies' new placement is the matrix, and the
// instance follows it.
//
// The physics engine's rigid bodies come with the physics system; until
// then the set is a plain list the gameplay code can read and thin out.
//
// Saved state (the entity's physics chunk): the body count (u32), then per
// body the pre-order index of its object in the instance's object tree
// (i32, -1 for none), its flags (u32) and its mass (float), each in the
// file's byte order. Loading it into the set of a freshly made instance of
// the same template gives each body found by its object the saved flags
// and mass, and removes the bodies no record names (those thinned out
// before the save).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"

class fioFILE;
class m3dOBJECT;
class objINSTANCE;
struct m3dMATR;

// Body flag bits.
enum : uint32_t {
    physBODY_KEYFRAMED = 0x2000,   // moved by animation, not by the solver
    physBODY_FIXED = 0x4000,       // part of the static world
};

struct physBODY {
    uint32_t flags = 0;
    m3dOBJECT* object = nullptr;
    float mass = 0.0f;
};

TVX_STAND_IN("physBODY_SET", "the physics bodies of an instance: a plain list without rigid bodies");
class physBODY_SET {
public:
    int32_t Count() const { return m_bodies.Count(); }
    physBODY& At(int32_t index) { return m_bodies[index]; }
    const physBODY& At(int32_t index) const { return m_bodies[index]; }
    void Add(const physBODY& body) { m_bodies.Push(body); }
    // Removes the body at the index (the later ones move down); nothing
    // outside the set.
    void Remove(int32_t index);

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
    dsVECTOR<physBODY> m_bodies;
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
