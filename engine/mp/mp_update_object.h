// Update objects: the synchronising parts of entities and systems whose
// periodic state the update scheduler (mp/mp_update_scheduler.h) sends to
// each served client.
//
// Every live update object is in one circular doubly-linked ring. A new
// object goes just before the head (last in the forward direction); the
// first one constructed becomes the head. A destroyed object leaves the
// ring; a head that leaves passes the ring to its forward successor, and the
// head is null while the ring is empty.
//
// The scheduler keeps an object for a frame when it has an owner record
// that is registered (its replicated state, when it has one, has registered
// and was not told to go: neither mpSYNC_JUST_CREATED nor
// mpSYNC_TERM_CALLED), its update is enabled and it has an interface
// (mpIsNodeScheduled); for each client it leaves out an object whose
// priority is negative or whose owner has no network id, and orders the
// rest by priority x seconds since the object's last send, highest first.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class mpSYNC_INTERFACE;
struct mpSYNC_RECORD;

// A client's pass goes on while more than this many bytes of its allowance
// are left.
inline constexpr uint32_t mpUPDATE_MIN_BUDGET = 50;

class mpUPDATE_OBJECT {
public:
    // Joins the ring, just before the head.
    mpUPDATE_OBJECT();
    // Leaves the ring; a scheduler list or queue that holds the object
    // forgets it.
    virtual ~mpUPDATE_OBJECT();
    mpUPDATE_OBJECT(const mpUPDATE_OBJECT&) = delete;
    mpUPDATE_OBJECT& operator=(const mpUPDATE_OBJECT&) = delete;

    // The client's turn: the object sends what it has for it.
    virtual void SendUpdate(int32_t client) = 0;
    // A position the object stands for, with an extra value [none: false].
    // The scheduler never asks.
    virtual bool GetPosition(int32_t client, m3dV& position, float& extra);
    // The object's priority for a client; negative leaves it out for that
    // client, 0 queues it behind every positive key [1.0].
    virtual float GetPriority(int32_t client);
    // The owner record: the sync record of the entity the object speaks for
    // [none: the object is never scheduled].
    virtual mpSYNC_RECORD* GetSyncRecord();
    // Whether the object's update is enabled now [true].
    virtual bool IsActive() const;
    // The object's name for reports ["unknown"].
    virtual dsSTRING GetName() const;
    // A flag kept by the object behind this one [nothing here]. The
    // scheduler never calls it.
    virtual void SetUserFlag(bool on);
    // The interface the object sends through; null leaves the object out.
    virtual mpSYNC_INTERFACE* GetInterface() = 0;

    // The time of the object's last send (milliseconds of the scheduler's
    // clock, dsGetTimeMs), 0 before the first.
    uint32_t GetLastSendTime() const { return m_lastSend; }
    void SetLastSendTime(uint32_t ms) { m_lastSend = ms; }

    // The ring: the head (the oldest object still alive, null when empty),
    // the forward and backward links (never null inside the ring).
    static mpUPDATE_OBJECT* GetHead();
    mpUPDATE_OBJECT* GetNext() const { return m_next; }
    mpUPDATE_OBJECT* GetPrev() const { return m_prev; }
    static int32_t GetCount();
    // Changes each time an object joins or leaves the ring.
    static uint32_t GetRingSerial();

private:
    friend class mpUPDATE_SCHEDULER;
    mpUPDATE_OBJECT* m_prev = nullptr;
    mpUPDATE_OBJECT* m_next = nullptr;
    uint32_t m_lastSend = 0;
    // The scheduler's collection that last listed the object (0: none):
    // while it is the list's or the queue's, they may hold the object.
    uint32_t m_listedIn = 0;
};

// Whether the scheduler keeps the object for a frame (owner, registration,
// enabled, interface as above); the priority and id are asked per client.
bool mpIsNodeScheduled(mpUPDATE_OBJECT& object);
// The owner part of it: registered and not told to go.
bool mpIsOwnerScheduled(const mpSYNC_RECORD& owner);

// A direct pass, outside the session's frame: the scheduler collects the
// ring afresh, builds the queue for `client` with the clock standing at
// `nowMs` and sends from its front while more than 50 bytes of
// `budgetBytes` are left (the bytes the current dispatcher hands its
// session meanwhile count). It does not ask whether the world
// synchronisation runs. Answers how many objects were sent. Objects
// destroyed while the pass runs are not sent; a pass started from a
// SendUpdate sends nothing.
int32_t mpSendNodeUpdates(int32_t client, uint32_t budgetBytes, uint32_t nowMs);
// A direct pass without a byte limit at the current time.
int32_t mpSendNodeUpdates(int32_t client);
