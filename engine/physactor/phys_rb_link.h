// physRB_HKX_LINK: the link through which an entity's rigid-body physics
// drives its body set at the points of the entity's life.
//
// Attach queues the creation of the body set (a breakable made from the
// class's physRB_PARAMS); it is made when the operation is applied, at
// once while physics objects may be touched directly, else at the next
// pass. Update queues the set's frame from a pool of update operations
// when the set needs one (else the owner is marked at rest, physRB_AT_REST);
// Detach queues the set's release. The operations hold the link weakly:
// those applied after the link is gone do nothing.
//
// Save writes chunk 241 with the set's saved state (a breakable's
// physical state, engine/physkit/phys_snapshot.h), then the end marker;
// Load hands chunk 241 to the set and passes over other chunks.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_ref.h"
#include "engine/os/os_stand_in.h"

namespace ds {
class BIT_STREAM;
}
class entENTITY;
class fioFILE;
class objINSTANCE;
class physBODY_SET;
class physMP_RB_OBJECT;
struct physRB_HKX_DESC;

TVX_STAND_IN("physRB_HKX_LINK", "the link without the instance's collision kind, watched boxes, the initial "
                                "random destruction, the hanging-body companion, attaching to an actor, the "
                                "marked scene objects, and no body set reading its transform in ReadSync");

// The owner's entity flag while its physics is at rest: a bit of the
// entity flag word that the entity's own flags leave free (its 0x1000 is
// the hidden flag, which Hide and Show test and the save keeps).
constexpr uint32_t physRB_AT_REST = 0x4000;
// The chunk of the link's saved state.
constexpr uint16_t physRB_CHUNK_BODY_SET = 241;

class physRB_HKX_LINK : public dsWEAK_TARGET {
public:
    // owner: the entity (its instance is the link's); desc: the class's,
    // borrowed for the link's life.
    physRB_HKX_LINK(entENTITY* owner, const physRB_HKX_DESC* desc);
    physRB_HKX_LINK(const physRB_HKX_LINK&) = delete;
    physRB_HKX_LINK& operator=(const physRB_HKX_LINK&) = delete;
    virtual ~physRB_HKX_LINK();

    void Attach();
    void Update(float frameTime);
    void Detach();
    // An activation of every body, in body order; nothing without a set.
    void Activate();
    void Save(fioFILE* file) const;
    void Load(fioFILE* file);
    // Passes over the body set's transform record (a ranged vector in the
    // box of +-1000 on each axis, then 96 bits of angles), so that the
    // stream stays aligned for the records behind it.
    void ReadSync(ds::BIT_STREAM& stream);

    objINSTANCE* GetInstance() const { return m_instance; }
    physBODY_SET* GetBodySet() const;
    // The creation operation's work: the breakable, each body's weight
    // class (3 for a query answer of 0 or 5), and the set's multiplayer
    // object (with a scheduler node when the description has
    // "isMPSyncUpdate").
    void CreateBodySet();
    // The multiplayer object of the body set; null before the set is made.
    physMP_RB_OBJECT* GetMpObject() const { return m_mp.get(); }

private:
    entENTITY* m_owner;
    objINSTANCE* m_instance;
    const physRB_HKX_DESC* m_desc;
    std::unique_ptr<physMP_RB_OBJECT> m_mp;
};

// Whether the set's frame must run: false when terminated or empty-marked;
// true with pending bounds, body checks, body lists, changed bodies or
// followed targets; then by the swing or else the wind range when set,
// else by the timers, swing, attachments, switch-out list and state; an
// empty set unless it may live without bodies; else the follow check
// against the owner (may be null: it follows nothing).
bool physRbNeedsUpdate(const physBODY_SET& set, const entENTITY* owner);

// The pool of update operations: blocks of 1000 records, never returned.
int32_t physRbUpdateBlocks();
int32_t physRbUpdatesLive();
