// The world listener and the collision events it records.
//
// Every rigid body the engine makes carries the world listener
// (physAttachWorldListener). Inside each substep, before Bullet's solver
// works on a pair of touching bodies of which one carries it, the listener
// (physWORLD_LISTENER):
//   - records a collision event (physCOLLISION_EVENT) for each of the two
//     bodies whose link has an owner, with the velocities before the
//     solver changed them;
//   - decides from the links' contact modes and weight classes whether one
//     of the two bodies must not be pushed by the other; the solver then
//     treats that body as an immovable one for this pair's contacts
//     (physCONTACT_SCALE).
// A body the system takes out of the world is released from its body set
// (OnBodyRemoved).
//
// The events wait in per-link lists (physCOLLISION_EVENT_LIST), at most one
// list per link, kept sorted by link address in physCOLLISION_EVENTS, until
// the frame delivers them (physSYSTEM::DeliverCollisionEvents). A list
// holds at most one event per other link and one per other ragdoll. Records
// and lists come from pools that only grow, so once warmed up a step
// allocates nothing.
//
// Main thread only: recording runs inside the kit step, delivery after it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/m3d/m3d_vector.h"

class btRigidBody;
class btCollisionObject;
class btConstraintSolver;
class physBODY_LINK;

// Records and list entries come in blocks of this many.
constexpr int32_t physEVENT_BLOCK_SIZE = 1000;

// One contact between two bodies, as the body it is reported to sees it.
struct physCOLLISION_EVENT {
    int32_t free = 1;                 // 1 free, 0 in use
    physBODY_LINK* link = nullptr;    // the body it is reported to
    physBODY_LINK* other = nullptr;   // the other body
    // The smaller of the two bodies' point velocities along the normal.
    float normalSpeed = 0.0f;
    // The larger of the two point velocities' parts across the normal.
    float tangentSpeed = 0.0f;
    m3dV point = m3dV{0.0f, 0.0f, 0.0f};   // world
    // Points from the other body towards the moving one of the pair (the
    // same in both records of a contact).
    m3dV normal = m3dV{0.0f, 0.0f, 0.0f};
    m3dV velocity = m3dV{0.0f, 0.0f, 0.0f};        // the reported body's
    m3dV otherVelocity = m3dV{0.0f, 0.0f, 0.0f};   // the other body's
    // The next record of its list.
    physCOLLISION_EVENT* next = nullptr;
};

// The pending events of one link, in the order they were recorded: a chain
// through the records, so that no list ever allocates.
struct physCOLLISION_EVENT_LIST {
    int32_t free = 1;
    physBODY_LINK* link = nullptr;
    physCOLLISION_EVENT* first = nullptr;
    physCOLLISION_EVENT* last = nullptr;
    int32_t count = 0;
};

// Event records: a ring of blocks of physEVENT_BLOCK_SIZE records. The
// cursor walks the current block and moves on to the next one at its end,
// back to the first after the last; a record still in use under the
// cursor appends a new block, which becomes the current one.
class physCOLLISION_EVENT_POOL {
public:
    physCOLLISION_EVENT_POOL();
    physCOLLISION_EVENT* Take();
    void Free(physCOLLISION_EVENT* event);
    int32_t CountLive() const { return m_live; }
    int32_t CountBlocks() const { return int32_t(m_blocks.size()); }
    const physCOLLISION_EVENT* GetLastTaken() const { return m_last; }

private:
    std::vector<std::unique_ptr<physCOLLISION_EVENT[]>> m_blocks;
    int32_t m_block = 0;
    int32_t m_cursor = 0;
    int32_t m_live = 0;
    physCOLLISION_EVENT* m_last = nullptr;
};

// Event lists: a table grown by blocks of physEVENT_BLOCK_SIZE entries. The
// cursor takes the next free entry, wrapping at the table's end; with every
// entry in use a block is added.
class physEVENT_LIST_POOL {
public:
    physEVENT_LIST_POOL();
    physCOLLISION_EVENT_LIST* Take();
    void Free(physCOLLISION_EVENT_LIST* list);
    int32_t CountLive() const { return m_live; }
    int32_t CountEntries() const { return int32_t(m_blocks.size()) * physEVENT_BLOCK_SIZE; }
    const physCOLLISION_EVENT_LIST* GetLastTaken() const { return m_last; }

private:
    std::vector<std::unique_ptr<physCOLLISION_EVENT_LIST[]>> m_blocks;
    int32_t m_cursor = -1;
    int32_t m_live = 0;
    physCOLLISION_EVENT_LIST* m_last = nullptr;
};

// The pending events: the live lists sorted by link address.
class physCOLLISION_EVENTS {
public:
    // A record to fill and Add; never null.
    physCOLLISION_EVENT* Take() { return m_events.Take(); }
    // Appends the filled record to its link's list (made when absent). A
    // record naming an other link the list already names, or a ragdoll
    // bone of a ragdoll the list already names, is freed instead; so is any
    // record while delivery runs.
    void Add(physCOLLISION_EVENT* event);
    // Hands every record of every list, list by list in link order, each in
    // the order it was recorded, to deliver, then frees them all. A link
    // removed meanwhile (Remove) has its remaining records dropped unseen.
    template <typename F>
    void Deliver(F&& deliver)
    {
        m_delivering = true;
        for (size_t i = 0; i < m_lists.size(); ++i) {
            for (physCOLLISION_EVENT* event = m_lists[i]->first; event; event = event->next) {
                if (event->link)
                    deliver(event);
            }
        }
        m_delivering = false;
        Discard();
    }
    // Frees every record and list undelivered.
    void Discard();
    // Frees the link's list and every record naming the link.
    void Remove(const physBODY_LINK* link);

    int32_t CountLists() const { return int32_t(m_lists.size()); }
    // The link's list; null when it has none.
    const physCOLLISION_EVENT_LIST* Find(const physBODY_LINK* link) const;
    const physCOLLISION_EVENT_POOL& GetEventPool() const { return m_events; }
    const physEVENT_LIST_POOL& GetListPool() const { return m_listPool; }

private:
    static bool IsDuplicate(const physCOLLISION_EVENT& earlier, const physCOLLISION_EVENT& event);
    physCOLLISION_EVENT_POOL m_events;
    physEVENT_LIST_POOL m_listPool;
    std::vector<physCOLLISION_EVENT_LIST*> m_lists;
    bool m_delivering = false;
};

// How the solver treats one pair's contacts: both bodies as they are, or
// one of them as immovable.
enum physCONTACT_SCALE { physSCALE_NONE, physSCALE_A_IMMOVABLE, physSCALE_B_IMMOVABLE };

// One point of a contact manifold: Bullet's normal on the second body
// points from it towards the first; a distance of 0 or less touches.
struct physCONTACT_POINT {
    m3dV position;
    m3dV normalOnB;
    float distance;
};

class physWORLD_LISTENER {
public:
    // Records into events.
    explicit physWORLD_LISTENER(physCOLLISION_EVENTS& events) : m_events(events) {}

    // A pair the solver is about to work on (a and b Bullet's first and
    // second body) with its points; what the solver is to do with it.
    // Nothing happens unless one of the bodies carries the listener. The
    // first touching point with a finite position is recorded.
    physCONTACT_SCALE OnContacts(const btCollisionObject* a, const btCollisionObject* b,
                                 const physCONTACT_POINT* points, int32_t count);
    // Releases a body of a physics object from its body set.
    static void OnBodyRemoved(const btRigidBody* body);

    // The contact mass scaling of two bodies' links (both present, neither
    // body fixed nor keyframed).
    static physCONTACT_SCALE ScaleContact(const physBODY_LINK& a, const physBODY_LINK& b);

private:
    void Record(const btCollisionObject* a, const btCollisionObject* b, const m3dV& point, const m3dV& normalOnB);
    physCOLLISION_EVENTS& m_events;
};

// The world's solver: Bullet's sequential-impulse solver that shows each
// pair to the listener *listener (when set) before it sets the pair's
// contacts up, and solves a pair with an immovable side against a
// kinematic stand-in of that body (its transform and velocities, no mass).
// The caller owns the solver.
btConstraintSolver* physCreateListeningSolver(physWORLD_LISTENER* const* listener);

// Marks a kit body as carrying the world listener.
void physAttachWorldListener(btRigidBody* body);
bool physHasWorldListener(const btCollisionObject* body);
